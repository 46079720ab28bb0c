#pragma once

// The preview control: TfrxPreview shows the prepared pages of a report
// (report/preview/frxPreviewPages.h) in a scrolled workspace, with a
// thumbnail workspace and the outline tree beside it and a strip of tabs
// for detail reports above it.
//
// Layout. Every page gets its zoomed size (page size in report units times
// the zoom, rounded half to even) and is placed in rows: a row holds pages
// left to right, 10 pixels apart, as long as they fit the client width
// (workspace width - scroll bar width - 26); each row is centred and starts
// 10 pixels below the tallest page of the row above. In right-to-left mode
// the rows are mirrored. The whole-page and page-width zoom modes compute
// the zoom from the current page on every re-lay (so on every resize).
//
// Drawing goes through the store's DrawPage onto a canvas over the widget's
// painter: only the pages that reach into the view are drawn, and of those
// only the objects inside the repainted area. On a high-density screen the
// painter draws at device resolution, so pages stay sharp.
//
// While the engine prepares, the store reports every page added
// (Progress): the first pages appear at once, later ones refresh the page
// counter at an interval chosen from how fast pages come. Cancel sets the
// report's Terminated flag; the engine stops before the next band.
//
// Every operation is reachable without a display (tests drive it on the
// offscreen platform); every message and dialog goes through the prompts
// object (platform/frxPrompts.h).

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "report/model/frxReportOptions.h"
#include "report/preview/frxPreviewPages.h"

class QLabel;
class QSplitter;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;
class TfrxPreview;
class TfrxHyperlink;
class TfrxRecordingCanvas;

// One page as the workspace places it: zoomed size and offset, in pixels of
// the workspace (before scrolling and mirroring).
struct TfrxPageItem
{
    int Width = 0;
    int Height = 0;
    int OffsetX = 0;
    int OffsetY = 0;
};

// A scrolled surface of pages: the main workspace or the thumbnails.
class TfrxPreviewWorkspace : public QAbstractScrollArea
{
    Q_OBJECT
public:
    TfrxPreviewWorkspace(TfrxPreview *Preview, bool Thumbnail, QWidget *Parent = nullptr);

    double Zoom() const { return FZoom; }
    void SetZoom(double Value) { FZoom = Value; }
    bool IsThumbnail() const { return FThumbnail; }
    bool RightToLeft() const { return FRTL; }
    void SetRightToLeft(bool Value) { FRTL = Value; }
    TColor BackColor = 0x808080;
    TColor FrameColor = 0x606060;
    TColor ActiveFrameColor = 0x3CC7FF;

    // The 1-based current page (its frame is drawn in ActiveFrameColor).
    int PageNo() const { return FPageNo; }
    void SetPageNo(int Value);

    // ---- Layout -----------------------------------------------------------------
    // Takes the sizes of the first Count pages of the store at the zoom;
    // with Append only those of pages not listed yet.
    void FillPageList(TfrxCustomPreviewPages *Pages, int Count, bool Append = false);
    int PageListCount() const { return int(FPageList.size()); }
    const TfrxPageItem &PageItem(int Index) const { return FPageList[size_t(Index)]; }
    // Places the pages in rows and sets the scroll ranges.
    void LayoutRows();
    // The width rows are laid out in.
    int ClientWidth() const;
    int MaxWidth() const { return FMaxWidth; }
    // The page's rectangle in workspace pixels (unscrolled, mirrored in
    // right-to-left mode); a zoomed A4 box for an index outside the list.
    QRect PageRect(int Index) const;
    // The page under a workspace point (unscrolled), or -1.
    int PageAt(const QPoint &Pt) const;
    // The last page whose top is at or above y (0 when none).
    int FirstPageAtOrAbove(int Y) const;

    // ---- Scrolling ----------------------------------------------------------------
    int ScrollX() const;
    int ScrollY() const;
    void SetScrollPos(int X, int Y);
    void ScrollBy(int DX, int DY) { SetScrollPos(ScrollX() + DX, ScrollY() + DY); }
    int ViewWidth() const;
    int ViewHeight() const;

    // ---- Search highlight ---------------------------------------------------------------
    // The page (0-based, -1: none) and rectangle of the last hit, in report
    // units of the page at zoom 1.
    int HitPage = -1;
    QRect HitRect;

    // Test and bench hook: called after a page was drawn.
    std::function<void(int Index)> OnPageDrawn;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void scrollContentsBy(int DX, int DY) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    friend class TfrxPreview;
    void HitTest(const QPoint &ViewPt, int Button, std::uint8_t Shift, TfrxMouseEvent Event);

    TfrxPreview *FPreview;
    bool FThumbnail;
    bool FRTL = false;
    double FZoom = 1;
    double FListZoom = 0; // the zoom the page list was measured at
    int FPageNo = 1;
    int FMaxWidth = 0;
    std::vector<TfrxPageItem> FPageList;
    bool FDragging = false;
    QPoint FLastPoint;
    QElapsedTimer FLastClick;
};

// One tab of the preview: a report and the store it shows.
struct TfrxPreviewTabItem
{
    QString Name;
    QString Caption;
    TfrxReport *Report = nullptr;
    TfrxCustomPreviewPages *PreviewPages = nullptr;
    double Zoom = 1;
    int Left = 0;
    int Top = 0;
    int PageNo = 1;
    // Detail reports opened from a hyperlink belong to their tab.
    std::shared_ptr<TfrxReport> Owned;
    std::shared_ptr<TfrxReportPreviewPages> OwnedPages;
};

class TfrxPreview : public QWidget, public TfrxPreviewPagesClient
{
    Q_OBJECT
public:
    explicit TfrxPreview(QWidget *Parent = nullptr);
    ~TfrxPreview() override;

    // ---- Attachment ---------------------------------------------------------------------
    // Binds the preview to the report and its store (tab 0), applies the
    // preview options, lays the pages out and goes to page 1.
    void Init(TfrxReport *Report);
    // Detaches from a store: every tab showing it goes.
    void UnInit(TfrxCustomPreviewPages *Pages);
    TfrxReport *Report() const { return FReport; }
    TfrxCustomPreviewPages *PreviewPages() const { return FPages; }
    bool Initialized() const { return FInitialized; }

    // ---- Navigation ---------------------------------------------------------------------
    int PageNo() const { return FPageNo; }
    void SetPageNo(int Value) override;
    int PageCount() const;
    void First() { SetPageNo(1); }
    void Prior() { SetPageNo(FPageNo - 1); }
    void Next() { SetPageNo(FPageNo + 1); }
    void Last() { SetPageNo(PageCount()); }
    // Scrolls so that the report-unit position Top of page PageN (1-based)
    // is near the top of the view.
    void SetPosition(int PageN, int Top) override;
    int GetTopPosition() const;

    // ---- Zoom --------------------------------------------------------------------------------
    double Zoom() const { return FZoom; }
    // Clamped to [frxMinZoom, frxMaxZoom]; the mode becomes zmDefault.
    void SetZoom(double Value);
    TfrxZoomMode ZoomMode() const { return FZoomMode; }
    void SetZoomMode(TfrxZoomMode Value);
    static constexpr double MinZoom = 0.25;
    static constexpr double MaxZoom = 20;
    // The wheel: with Zoom the zoom changes by a tenth per notch (never below
    // 0.3), otherwise the view scrolls by 20 pixels per notch.
    void MouseWheelScroll(int Delta, bool Horz, bool Zoom);

    // ---- Commands -----------------------------------------------------------------------
    void Print();
    // With an empty name a save (open) dialog asks for it. False when
    // nothing was saved (loaded); a failure is shown through the prompts.
    bool SaveToFile(const QString &FileName = QString());
    bool LoadFromFile(const QString &FileName = QString());
    // The search dialog, then a search; false when cancelled or not found.
    bool Find();
    bool FindNext();
    bool FindText(const QString &Text, bool FromTop, bool CaseSensitive);
    bool FindTextFound() const { return FAllowFindNext; }
    void FindTextClear();
    bool CanFindNext() const { return FAllowFindNext; }
    void AddPage();
    void DeletePage();
    void Clear();
    void RefreshReport();
    // While preparing: asks the report to stop.
    void Cancel();
    void ExpandAll(bool Expand);

    // ---- Locking ----------------------------------------------------------------------------
    void Lock() override;
    void Unlock() override;
    bool Locked() const { return FLocked > 0; }
    bool Running() const { return FRunning; }
    bool Refreshing() const { return FRefreshing; }
    void ShowMessage(const QString &Text);
    void HideMessage();
    QString MessageText() const;
    bool MessageVisible() const;

    // ---- Panels ------------------------------------------------------------------------------
    bool OutlineVisible() const { return FOutlineVisible; }
    void SetOutlineVisible(bool Value);
    bool ThumbnailVisible() const { return FThumbnailVisible; }
    void SetThumbnailVisible(bool Value);
    int OutlineWidth() const;
    void SetOutlineWidth(int Value);
    void UpdateOutline();
    // Moves to the page and top of an outline node.
    void OutlineClicked(QTreeWidgetItem *Item);

    // ---- Tabs ----------------------------------------------------------------------------------
    // Appends a tab for the report (its current store) and switches to it.
    // Owned / OwnedPages: a detail report or a detail page's store that
    // belongs to the tab (the tab shows OwnedPages when given).
    void AddPreviewTab(TfrxReport *Report, const QString &TabName, const QString &TabCaption,
                       std::shared_ptr<TfrxReport> Owned = nullptr,
                       std::shared_ptr<TfrxReportPreviewPages> OwnedPages = nullptr);
    bool HasTab(const QString &TabName) const;
    void SwitchToTab(const QString &TabName);
    void SwitchToTabIndex(int Index);
    void RemoveTab(int Index);
    int TabCount() const { return int(FTabs.size()); }
    int CurrentTab() const { return FCurTab; }
    const TfrxPreviewTabItem &Tab(int Index) const { return FTabs[size_t(Index)]; }

    // ---- Progress of a preparation ---------------------------------------------------------
    void ProgressStart();
    void Progress(int Page);
    void ProgressStop();

    // ---- The store's client -----------------------------------------------------------------
    bool UseReportHints() const override { return FUseReportHints; }
    void SetUseReportHints(bool Value) { FUseReportHints = Value; }
    void ShowHint(const QString &Text, int X, int Y) override;
    void HideHint() override;
    QString HintText() const { return FHint; }
    void RepaintWorkspace() override;
    void ToggleDrillDown(const QString &DrillName) override;
    void OpenDetail(TfrxView *View) override;

    // ---- Parts ---------------------------------------------------------------------------------------
    TfrxPreviewWorkspace *Workspace() const { return FWorkspace; }
    TfrxPreviewWorkspace *Thumbnails() const { return FThumbnails; }
    QTreeWidget *OutlineTree() const { return FOutline; }
    QTabBar *TabBar() const { return FTabBar; }
    // Re-lays both workspaces (zoom modes recomputed).
    void UpdatePages();
    // The navigation keys of the workspace; false for other keys.
    bool HandleKey(int Key, Qt::KeyboardModifiers Modifiers);

    // Host callbacks.
    std::function<void(int PageNo)> OnPageChanged;
    std::function<void()> OnDblClick;
    // Asked for the state of the window's controls to be refreshed.
    std::function<void()> OnStateChanged;
    // The running first pass of a double-pass report (the page count so far).
    std::function<void(int)> OnFirstPass;
    // The outline or thumbnails were shown or hidden.
    std::function<void()> OnPanelsChanged;

signals:
    void zoomChanged();

private:
    friend class TfrxPreviewWorkspace;
    void SetPageNoInternal(int Value, bool Scroll);
    void UpdatePageNumbers();
    void ScrolledTo(int Y);
    void RelayKeepingPlace(double OldZoom);
    void StateChanged();
    bool SearchPage(int Index, const QString &Text, bool CaseSensitive);
    void ShowHit();
    void SaveTab();
    void ClearView();
    bool DoSearch();
    void OpenDetailPage(const TfrxHyperlink &Link);
    void Attach(TfrxReport *Report, TfrxCustomPreviewPages *Pages);
    void PlacePanels();

    TfrxReport *FReport = nullptr;
    TfrxCustomPreviewPages *FPages = nullptr;
    TfrxPreviewWorkspace *FWorkspace;
    TfrxPreviewWorkspace *FThumbnails;
    QTreeWidget *FOutline;
    QSplitter *FSplitter;
    QTabBar *FTabBar;
    QWidget *FMessagePanel;
    QLabel *FMessageLabel;
    std::vector<TfrxPreviewTabItem> FTabs;
    int FCurTab = -1;
    int FPageNo = 1;
    double FZoom = 1;
    TfrxZoomMode FZoomMode = zmDefault;
    int FLocked = 0;
    bool FRunning = false;
    bool FRefreshing = false;
    bool FInitialized = false;
    bool FUseReportHints = true;
    bool FOutlineVisible = false;
    bool FThumbnailVisible = false;
    bool FFollowingScroll = false;
    bool FInHitTest = false; // the store's hit test is running
    QString FHint;
    // Progressive display.
    QElapsedTimer FFirstPageTime;
    int FRefreshInterval = 20;
    // Search.
    bool FAllowFindNext = false;
    QString FFindText;
    bool FFindCase = false;
    int FFindPage = 0;      // page searched next (0-based)
    int FFindRecord = -1;   // last hit's record on that page
    int FCachedPage = -1;   // page whose text runs are cached
    std::unique_ptr<TfrxRecordingCanvas> FCachedCanvas;
};
