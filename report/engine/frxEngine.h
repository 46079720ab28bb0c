#pragma once

// TfrxEngine: turns a report definition into prepared pages. For every
// report page it builds the band tree (headers, footers, groups, the
// master-detail tree), walks the data sources of the data bands, evaluates
// and stretches each band's objects, places the band on the page, breaks
// pages and columns, reprints headers, keeps blocks of bands together,
// splits bands that do not fit, runs subreports and keeps the aggregates.
// With EngineOptions.DoublePass the pages are prepared twice so that the
// second pass knows the page count ("TotalPages#").
//
// The engine writes into the store of prepared pages through
// TfrxCustomPreviewPages (report/model/frxCustomPreviewPages.h); the store
// itself lives in a library above this one.
//
// Coordinates are report units; CurX/CurY are measured from the top-left
// corner of the printable area of the page being prepared.
//
// What never happens, whatever the definition or its script does: a run
// that does not end. Child chains that lead back to a band, subreports that
// lead back to their own page, ShowBand/NewPage called again from the
// events of the band being shown, a printable area of no height, headers
// taller than the page: each ends the run (or the offending band) with a
// line in the report's error list, or is placed as it is so that the run
// moves on.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

#include "report/engine/frxAggregate.h"
#include "report/engine/frxCustomEngine.h"
#include "report/engine/frxReportRTTI.h"

class TfrxBand;
class TfrxComponent;
class TfrxCustomPreviewPages;
class TfrxDataBand;
class TfrxDataSet;
class TfrxGroupHeader;
class TfrxNullBand;
class TfrxReport;
class TfrxReportPage;
class TfrxReportComponent;
struct TfrxClassInfo;

// A band shown again at the top of each new page or column.
struct TfrxHeaderListItem
{
    TfrxBand *Band = nullptr;
    double Left = 0;
    bool IsInKeepList = false;
};

class TfrxEngine : public TfrxCustomEngine, public TfrxEngineScriptAPI
{
public:
    explicit TfrxEngine(TfrxReport *Report);
    ~TfrxEngine() override;

    // ---- TfrxReportEngine -----------------------------------------------------------
    // Prepares every report page (or only Page). False when nothing was
    // prepared: structural errors (in the report's error list), a dialog
    // cancelled, or a run that is already going on for this report.
    bool Run(bool RunDialogs, bool ClearLastReport, TfrxReportPage *Page) override;
    bool Running() const override { return FRunning; }
    void ClearNotifyList() override { FNotifyList.clear(); }
    void Terminate() override;
    bool FirstPass() const override { return FRunning && !FinalPass; }
    double CurY() const override { return FCurY; }

    QVariant GetAggregateValue(const QString &Name, const QString &Expression, TfrxBand *Band,
                               int Flags) override;

    // ---- The script API ------------------------------------------------------------------
    // Shows a band now (its child and aggregates too); nothing for null.
    void ShowBand(TfrxBand *Band) override;
    // The first band of that class on the page being run.
    void ShowBand(const TfrxClassInfo &BandClass);
    // The band of that name in the report.
    void ShowBandByName(const QString &Name);
    void NewPage() override;
    void NewColumn() override;
    // Height left on the page for bands (page footer excluded).
    double FreeSpace() override;
    // Stops the run at the next check.
    void StopReport() override;
    // Closes any open keep block.
    void BreakAllKeep();
    // An anchor at the current position (a hyperlink may jump to it).
    void AddAnchor(const QString &Text);
    double HeaderHeight();
    double FooterHeight();
    // Printable height of the current page (on an endless page, what is used so far).
    double GetPageHeight();
    // Shows a dialog page of the report before the pages are prepared:
    // true to go on (the dialog was closed with OK), false to end the run
    // without pages. Without it dialog pages are passed over: this system
    // has no window for them.
    std::function<bool(TfrxComponent *DialogPage)> OnRunDialog;
    // An object told about every data row (its OnNotify).
    void AddNotify(TfrxComponent *Obj) { FNotifyList.append(Obj); }

    // ---- Run state (read by scripts and tests) ------------------------------------------------
    double CurX() const { return FCurX; }
    void SetCurX(double Value) { FCurX = Value; }
    void SetCurY(double Value) { FCurY = Value; }
    double PageHeight = 0;
    double PageWidth = 0;
    bool DoublePass() const;
    TfrxAggregateList &Aggregates() { return FAggregates; }

    // Builds the band tree of a page (horizontal bands, or the vertical
    // ones); structural errors go to the report's error list.
    void PreparePage(TfrxReportPage *Page, bool IsSubReport, bool Vertical = false);

private:
    struct TKeep;
    struct TVCell;

    TfrxCustomPreviewPages *Pages() const;
    bool Terminated() const;
    void Fail(const QString &Line);

    // Run.
    void Initialize();
    bool CheckStructure(TfrxReportPage *Page);
    bool RunDialogs();
    void RunReportPages(TfrxReportPage *Page);
    void RunPage(TfrxReportPage *Page);
    void ShowPage(TfrxReportPage *Page);
    bool CanShow(TfrxComponent *Obj, bool PrintIfEmpty);
    void InitPage();
    // Continuation: a page that carries the further parts of vertical
    // bands of the current page (headers suppressed).
    void AddPage(bool Continuation = false);
    void EndPage();
    void ShowTopOverlay();
    // Shows a band that does not move the cursor (page footer, overlay) at
    // (0, Y), putting the cursor and the fixed-band state back afterwards.
    void ShowFixedBandAt(TfrxBand *Band, double Y);
    void UpdateEndlessDimensions();
    void AddColumn();
    void EndColumn();
    void ShowNullBand(TfrxReportPage *Page);
    void ShowPageFooter();

    // Band tree.
    void PrepareShiftTree(TfrxBand *Band);
    void ShowBandTree(TfrxComponent *Parent);
    void ShowDataBand(TfrxDataBand *Band);
    void InitGroups(TfrxDataBand *Band, TfrxGroupHeader *Group, bool First, int From);
    void CheckGroups(TfrxDataBand *Band, TfrxGroupHeader *Group, double RowY, int Position);
    void ShowGroupFooters(TfrxGroupHeader *Group, int From, TfrxDataBand *Band);
    void CheckDrill(TfrxDataBand *Band, TfrxGroupHeader *Group);
    // Shows or hides a band for a drill-down group; the run gives every
    // band its own visibility back when it ends.
    void SetDrillVisible(TfrxBand *Band, bool Visible);
    void CheckBandColumns(TfrxDataBand *Band, int Position, double RowY);
    void AddToHeaderList(TfrxBand *Band);
    void RemoveFromHeaderList(TfrxBand *Band);

    // Bands.
    void DoShow(TfrxBand *Band);
    void Stretch(TfrxBand *Band);
    void UnStretch(TfrxBand *Band);
    void ShiftObjects(TfrxReportComponent *Parent, double Amount, QHash<TfrxComponent *, double> &Moved);
    void DrawSplit(TfrxBand *Band);
    void CheckSuppress(TfrxBand *Band);
    void CheckSubReports(TfrxBand *Band);
    void DoSubReports(TfrxBand *Band);
    // Vertical bands.
    struct TVWalk;
    using TVParts = QList<QList<TfrxComponent *>>;
    // Walks the vertical band tree for a horizontal band: the copies of its
    // cells, part by part (one part per page width). Bottom: the lowest
    // bottom of a copy.
    TVParts MakeVParts(TfrxBand *HBand, const QSet<TfrxComponent *> &Cells, double &Bottom);
    void VShowTree(TVWalk &W, const QList<TfrxBand *> &Subs);
    void VShowData(TVWalk &W, TfrxDataBand *Band);
    void VShow(TVWalk &W, TfrxBand *Band, bool Reprint = false, int Depth = 0);
    void VNewPart(TVWalk &W);
    void VGroupFooters(TVWalk &W, TfrxGroupHeader *Group, int From);
    // Writes the band once per part: part 0 on the current page, each
    // further part on the page after it (made when needed).
    void RenderVBand(TfrxBand *HBand, TVParts &Parts);
    void AddVPage(int Part);
    void EndVPages();
    void AddVerticalAggregates(TfrxReportPage *Page);
    void AddBandOutline(TfrxBand *Band);
    void OutlineUp(TfrxBand *Band);
    void AddPageOutline();
    bool PageIsFresh() const { return FBandsSinceBreak == 0; }

    // Keep blocks. VPositions: where the block begins on the pages that
    // carry the further parts of vertical bands (index = part, 0 unused), as
    // VPartPositions gave them; by default where they end now.
    void StartKeep(TfrxBand *Band, int Position = -1, const QList<int> *VPositions = nullptr);
    void EndKeep(TfrxBand *Band);
    void CutKeep(bool &Cut);
    void PasteKeep(double X);
    // The store positions of the current page's continuation pages (index =
    // part, 0 unused).
    QList<int> VPartPositions();

    TfrxReport *FReport;
    TfrxAggregateList FAggregates;
    QList<TfrxComponent *> FNotifyList;
    bool FRunning = false;

    double FCurX = 0;
    double FCurY = 0;
    TfrxReportPage *FPage = nullptr;
    TfrxBand *FCurBand = nullptr;
    TfrxBand *FLastBandOnPage = nullptr;
    TfrxBand *FStartNewPageBand = nullptr;
    QList<TfrxHeaderListItem> FHeaderList;
    QStringList FHBandNamesTree;
    bool FCallFromAddPage = false;
    bool FCallFromEndPage = false;
    bool FCallFromPHeader = false;
    bool FInNewPage = false;
    bool FShowingFixed = false; // page/column footers and overlays: no fit check
    bool FDontShowHeaders = false;
    bool FFirstReportPage = false;
    bool FFirstPageSet = false;
    double FFirstColumnY = 0;
    bool FIsFirstBand = false;
    bool FIsFirstPage = false;
    bool FIsLastPage = false;
    bool FSummaryShown = false;
    bool FTitlePrinted = false;
    double FPrevFooterHeight = 0;
    double FPageCurX = 0;
    int FBandsSinceBreak = 0;
    int FEmptyBreaks = 0;
    int FShowDepth = 0;
    QList<TfrxBand *> FShowing;
    QList<TfrxReportPage *> FRunningPages;
    TfrxNullBand *FOutputTo = nullptr;

    // The open keep block.
    TfrxBand *FKeepBand = nullptr;
    bool FKeeping = false;
    double FKeepCurY = 0;
    int FKeepPosition = 0;
    void *FKeepOutline = nullptr;
    int FKeepAnchor = -1;
    TfrxBand *FKeepFooter = nullptr;
    bool FKeepHeader = false;
    // The open keep block on the continuation pages of vertical bands: where
    // it begins on each (index = part) and how many pages the current page
    // spanned when it opened; the pages made after that hold only the block.
    QList<int> FKeepVPositions;
    int FKeepVPageCount = 1;
    int FKeepVBase = -1;
    // Cut blocks waiting to be pasted (one per page the block spanned).
    int FCutParts = 0;

    // Vertical bands: per horizontal band, the objects that lie within each vertical band.
    QHash<TfrxBand *, QList<QPair<TfrxBand *, QList<TfrxComponent *>>>> FVCells;
    QHash<TfrxReportPage *, QList<TfrxBand *>> FVMasters;
    // Per page, where the columns of vertical bands begin (the leftmost vertical band).
    QHash<TfrxReportPage *, double> FVLeft;
    // The store page of the current page and how many pages it spans with
    // the further parts of its vertical bands.
    int FVBase = -1;
    int FVPageCount = 1;
    // Bands shown on a continuation page write only this part of their vertical bands.
    int FVPart = 0;
    // Per continuation page (index = part, 0 unused): the store position
    // after what AddPage put on it (page header, overlay).
    QList<int> FVHeadEnd;
    // Bands whose visibility drill-down groups changed, with their own.
    QHash<TfrxBand *, bool> FDrillVisible;
    // Group headers: the last value of their condition.
    QHash<TfrxBand *, QVariant> FGroupValues;
};

// Installs the engine (TfrxReportServices::CreateEngine). Called by
// frxRegisterReportClasses().
void frxRegisterEngine();
