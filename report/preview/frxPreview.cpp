/*
 * Implements the report preview widget. TfrxPreviewWorkspace is a scroll area: it lays out page
 * rectangles in centred rows at its own zoom, paints the visible pages through the page store, and
 * turns mouse input into hit tests on report objects. TfrxPreview owns one such area for the pages
 * and one for thumbnails, together with an outline tree, a tab bar and a message panel. It drives
 * navigation, zoom, search, file commands, tabs and the progress of a preparation. Several pieces
 * of state are shared. FFollowingScroll stops scroll moves made by the preview from being read
 * back as a page change. FLocked, a nesting counter, blanks painting and delays layout. FRunning
 * marks a preparation in progress, and FInHitTest defers work that must wait until the store's hit
 * test returns.
 */
#include "report/preview/frxPreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "common/frxErrors.h"
#include "common/frxRes.h"
#include "platform/frxCanvasQt.h"
#include "platform/frxColor.h"
#include "platform/frxPrompts.h"
#include "report/model/frxBands.h"
#include "report/model/frxFrames.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/preview/frxSearchDialog.h"
#include "report/views/frxViews.h"

namespace {

// Looks up a translated string in the resource table by its key.
QString res(const char *Key)
{
    return frxResources().Get(QString::fromLatin1(Key));
}

int sign(int v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// The name with its extension replaced by (or given) ".fp3".
QString withFp3Extension(const QString &Name)
{
    // A dot is taken as an extension only when it comes after the last slash or backslash. So
    // "dir.v2/report" becomes "dir.v2/report.fp3", while "out.txt" becomes "out.fp3".
    const qsizetype slash = std::max(Name.lastIndexOf(u'/'), Name.lastIndexOf(u'\\'));
    const qsizetype dot = Name.lastIndexOf(u'.');
    const QString base = dot > slash ? Name.left(dot) : Name;
    return base + QStringLiteral(".fp3");
}

// Shift state of a mouse event as the report's click handlers read it.
std::uint8_t shiftOf(Qt::KeyboardModifiers m, Qt::MouseButtons b, bool dbl = false)
{
    // Bits: Shift 1, Alt 2, Ctrl 4, left button 8, right 16, middle 32, double click 64. For
    // example, Ctrl with the left button gives 4 + 8 = 12.
    std::uint8_t s = 0;
    if (m & Qt::ShiftModifier)
        s |= 1;
    if (m & Qt::AltModifier)
        s |= 2;
    if (m & Qt::ControlModifier)
        s |= 4;
    if (b & Qt::LeftButton)
        s |= 8;
    if (b & Qt::RightButton)
        s |= 16;
    if (b & Qt::MiddleButton)
        s |= 32;
    if (dbl)
        s |= 64;
    return s;
}

// Left 0, right 1, middle 2.
int buttonOf(Qt::MouseButton b)
{
    return b == Qt::RightButton ? 1 : (b == Qt::MiddleButton ? 2 : 0);
}

} // namespace

// ==== The workspace =======================================================================================

TfrxPreviewWorkspace::TfrxPreviewWorkspace(TfrxPreview *Preview, bool Thumbnail, QWidget *Parent)
    : QAbstractScrollArea(Parent), FPreview(Preview), FThumbnail(Thumbnail)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(frxCursor(crHand));
    horizontalScrollBar()->setSingleStep(8);
    verticalScrollBar()->setSingleStep(8);
    // Thumbnails always draw at a tenth of the size; UpdatePages sets that zoom again each time it
    // runs.
    FZoom = Thumbnail ? 0.1 : 1;
}

void TfrxPreviewWorkspace::SetPageNo(int Value)
{
    // Repaints only on a real change; both workspaces get the same page from SetPageNoInternal.
    if (Value == FPageNo)
        return;
    FPageNo = Value;
    viewport()->update();
}

void TfrxPreviewWorkspace::FillPageList(TfrxCustomPreviewPages *Pages, int Count, bool Append)
{
    // While pages are being added only the new ones are measured (the sizes
    // of the others cannot have changed at the same zoom).
    const int from = Append && FListZoom == FZoom ? std::min(int(FPageList.size()), Count) : 0;
    // Growing keeps the measured entries and adds new ones; shrinking drops the entries from Count
    // on. In append mode at an unchanged zoom only the new entries are measured. For example, 10
    // listed pages and Count 15 give from = 10. After a zoom change every page is measured again,
    // from 0.
    FPageList.resize(size_t(std::max(0, Count)));
    FListZoom = FZoom;
    for (int i = from; i < Count; ++i) {
        const QPoint sz = Pages ? Pages->GetPageSize(i) : QPoint();
        FPageList[size_t(i)].Width = frxRound(FZoom * sz.x());
        FPageList[size_t(i)].Height = frxRound(FZoom * sz.y());
    }
}

int TfrxPreviewWorkspace::ClientWidth() const
{
    // Layout width leaves room for a vertical scroll bar plus a margin of 26 pixels, whether or
    // not the bar is shown. The rows therefore do not shift when the bar appears.
    return width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 26;
}

int TfrxPreviewWorkspace::ViewWidth() const
{
    return viewport()->width();
}

int TfrxPreviewWorkspace::ViewHeight() const
{
    return viewport()->height();
}

void TfrxPreviewWorkspace::LayoutRows()
{
    // Fills rows left to right with a 10-pixel gap after each page. A page that would pass W
    // starts a new row, but each row keeps at least its first page, however wide. Rows are stacked
    // 10 pixels apart, starting at y = 10.
    const int W = ClientWidth();
    const int n = int(FPageList.size());
    int y = 10, x = 0, rowStart = 0, rowHeight = 0;
    FMaxWidth = 0;
    int bottom = 0;
    auto finishRow = [&](int from, int to) {
        // x already includes the trailing gap of 10. Worked example: W = 1000 and one page 600
        // wide give x = 610, shift = (1000 - 610 + 10) / 2 = 200, and the page moves right by 210.
        // A row wider than W only gets the 10-pixel margin.
        const int shift = (W - x + 10) / 2;
        const int add = shift < 0 ? 10 : shift + 10;
        for (int k = from; k < to; ++k)
            FPageList[size_t(k)].OffsetX += add;
        FMaxWidth = std::max(FMaxWidth, x);
    };
    for (int i = 0; i < n; ++i) {
        TfrxPageItem &p = FPageList[size_t(i)];
        if (i > rowStart && x + p.Width > W) {
            finishRow(rowStart, i);
            y += rowHeight + 10;
            x = 0;
            rowStart = i;
            rowHeight = 0;
        }
        p.OffsetX = x;
        p.OffsetY = y;
        x += p.Width + 10;
        rowHeight = std::max(rowHeight, p.Height);
        bottom = std::max(bottom, y + p.Height);
    }
    if (n > 0)
        finishRow(rowStart, n);
    const int rangeX = n > 0 ? FMaxWidth + 10 : 0;
    const int rangeY = n > 0 ? bottom + 10 : 0;
    // The scroll position is read before the ranges change and set again afterwards. QScrollBar
    // clamps it into the new range, so a shrinking layout cannot leave it out of bounds.
    const int sx = ScrollX(), sy = ScrollY();
    horizontalScrollBar()->setRange(0, std::max(0, rangeX - ViewWidth()));
    horizontalScrollBar()->setPageStep(std::max(1, ViewWidth()));
    verticalScrollBar()->setRange(0, std::max(0, rangeY - ViewHeight()));
    verticalScrollBar()->setPageStep(std::max(1, ViewHeight()));
    SetScrollPos(sx, sy);
    viewport()->update();
}

QRect TfrxPreviewWorkspace::PageRect(int Index) const
{
    if (Index < 0 || Index >= int(FPageList.size())) {
        // With no listed page, such as FPageNo - 1 being -1, a fixed default page size scaled by
        // the zoom is returned. It is centred in the client width, or placed at x = 10 when wider.
        const int w = frxRound(794 * FZoom), h = frxRound(1123 * FZoom);
        const int cw = ClientWidth();
        const int left = w <= cw ? frxRound((cw - w) / 2.0) : 10;
        return QRect(left, frxRound(10 * FZoom), w, h);
    }
    const TfrxPageItem &p = FPageList[size_t(Index)];
    // Right-to-left mirrors each row inside the client width; OffsetX itself is always measured
    // from the left.
    const int left = FRTL ? ClientWidth() - p.Width - p.OffsetX : p.OffsetX;
    return QRect(left, p.OffsetY, p.Width, p.Height);
}

int TfrxPreviewWorkspace::FirstPageAtOrAbove(int Y) const
{
    // Rows are placed top down: offsets never decrease.
    auto it = std::upper_bound(FPageList.begin(), FPageList.end(), Y,
                               [](int y, const TfrxPageItem &p) { return y < p.OffsetY; });
    // upper_bound finds the first page whose top lies below Y; one before it is the last page
    // whose row starts at or above Y. Example: rows at y 10 and 500, with Y = 300, give the last
    // page of the first row, not its first page. That is why callers scan some pages back from
    // this index.
    const int i = int(it - FPageList.begin()) - 1;
    return std::max(0, i);
}

int TfrxPreviewWorkspace::PageAt(const QPoint &Pt) const
{
    const int n = int(FPageList.size());
    if (n == 0)
        return -1;
    const int first = FirstPageAtOrAbove(Pt.y());
    // Pt is in content coordinates (viewport point plus scroll). Only 20 pages on each side of the
    // found row are tested, and -1 means the point is on no page.
    for (int i = std::max(0, first - 20); i <= std::min(n - 1, first + 20); ++i)
        if (PageRect(i).contains(Pt))
            return i;
    return -1;
}

int TfrxPreviewWorkspace::ScrollX() const
{
    return horizontalScrollBar()->value();
}

int TfrxPreviewWorkspace::ScrollY() const
{
    return verticalScrollBar()->value();
}

void TfrxPreviewWorkspace::SetScrollPos(int X, int Y)
{
    horizontalScrollBar()->setValue(X);
    verticalScrollBar()->setValue(Y);
}

void TfrxPreviewWorkspace::paintEvent(QPaintEvent *Event)
{
    QPainter p(viewport());
    const QRect area = Event->rect();
    TfrxCustomPreviewPages *pages = FPreview->PreviewPages();
    const int n = int(FPageList.size());
    // While locked or empty only the background is painted, so no page is drawn from a store that
    // is being changed.
    if (!pages || n == 0 || FPreview->Locked()) {
        p.fillRect(area, frxToQColor(BackColor));
        return;
    }
    const int sx = ScrollX(), sy = ScrollY();
    const int first = FirstPageAtOrAbove(sy);
    // Draws from 60 pages before the top row to 340 after it, and stops at the first page whose
    // top lies below the area. The background is painted through a region with the visible page
    // rectangles cut out, so the pages are not painted over before they are drawn.
    const int lo = std::max(0, first - 60), hi = std::min(n - 1, first + 340);
    QRegion back(area);
    QList<int> visible;
    for (int i = lo; i <= hi; ++i) {
        const QRect r = PageRect(i).translated(-sx, -sy);
        if (r.top() > area.bottom())
            break;
        if (r.intersects(area)) {
            back -= r;
            visible << i;
        }
    }
    p.setClipRegion(back);
    p.fillRect(area, frxToQColor(BackColor));
    p.setClipping(false);

    // The frame of the current page.
    {
        // The current page's frame is drawn with a 2-pixel pen just outside its rectangle, before
        // the pages, so a page never covers it.
        const QRect r = PageRect(FPageNo - 1).translated(-sx, -sy);
        const int L = r.left(), T = r.top(), R = r.left() + r.width(), B = r.top() + r.height();
        QPen pen(frxToQColor(ActiveFrameColor), 2);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        const QPoint pts[] = {{L - 1, T - 1}, {R + 1, T - 1}, {R + 1, B + 1}, {L - 1, B + 1}, {L - 1, T - 2}};
        p.drawPolyline(pts, 5);
    }

    for (int i : visible) {
        const QRect r = PageRect(i).translated(-sx, -sy);
        const int L = r.left(), T = r.top(), R = r.left() + r.width(), B = r.top() + r.height();
        p.save();
        p.setPen(frxToQColor(FrameColor));
        p.setBrush(Qt::white);
        p.drawRect(QRect(QPoint(L, T), QPoint(R - 1, B - 2)));
        p.restore();
        {
            // The canvas is clipped to the area being repainted. DrawPage gets the zoom on both
            // axes and the page's top-left corner in viewport pixels.
            TfrxPainterCanvas canvas(&p, 96, 96, TfrxCanvasKind::Screen);
            canvas.IntersectClipRect(area);
            pages->DrawPage(i, &canvas, FZoom, FZoom, L, T);
        }
        p.setClipping(false);
        if (FThumbnail) {
            QFont f(QStringLiteral("Arial"));
            f.setPixelSize(11);
            p.setFont(f);
            const QString text = QStringLiteral(" %1 ").arg(i + 1);
            const QRect tr = p.fontMetrics().boundingRect(text);
            const QRect box(L + 1, T + 1, tr.width() + 2, p.fontMetrics().height());
            p.fillRect(box, frxToQColor(BackColor));
            p.setPen(Qt::white);
            p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        // HitRect is in page pixels at zoom 1, which is how SearchPage recorded it, so here it is
        // scaled by FZoom. The XOR fill inverts the found text and stays readable on any colour.
        if (i == HitPage && !FThumbnail && HitRect.isValid()) {
            const QRect h(L + frxRound(HitRect.left() * FZoom) - 1, T + frxRound(HitRect.top() * FZoom),
                          frxRound(HitRect.width() * FZoom) + 2, std::max(1, frxRound(HitRect.height() * FZoom)));
            p.save();
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.fillRect(h, Qt::white);
            p.restore();
        }
        if (OnPageDrawn)
            OnPageDrawn(i);
    }
}

void TfrxPreviewWorkspace::resizeEvent(QResizeEvent *Event)
{
    // Thumbnails lay themselves out again. The main area goes through UpdatePages, because the
    // whole-page and page-width zooms depend on its size.
    QAbstractScrollArea::resizeEvent(Event);
    if (FThumbnail) {
        if (!FPreview->Locked())
            LayoutRows();
    } else {
        FPreview->UpdatePages();
    }
}

void TfrxPreviewWorkspace::scrollContentsBy(int DX, int DY)
{
    (void)DX;
    // Every scroll repaints the whole viewport. In the main area a vertical move lets the preview
    // choose the current page from the new position.
    viewport()->update();
    if (!FThumbnail && DY != 0)
        FPreview->ScrolledTo(ScrollY());
}

void TfrxPreviewWorkspace::mousePressEvent(QMouseEvent *Event)
{
    if (FPreview->Locked() || FPageList.empty())
        return;
    if (Event->button() == Qt::LeftButton) {
        // A left press starts hand scrolling. Later moves scroll by the opposite of the pointer's
        // motion, so the page follows the hand.
        FDragging = true;
        FLastPoint = Event->position().toPoint();
    }
}

void TfrxPreviewWorkspace::mouseMoveEvent(QMouseEvent *Event)
{
    if (FPreview->Locked() || FPageList.empty())
        return;
    const QPoint pt = Event->position().toPoint();
    if (FDragging) {
        const QPoint d = pt - FLastPoint;
        FLastPoint = pt;
        ScrollBy(-d.x(), -d.y());
        return;
    }
    // Hover without a drag is passed to the report's objects as a mouse-move hit test, which also
    // sets the cursor.
    HitTest(pt, 0, shiftOf(Event->modifiers(), Event->buttons()), meMouseMove);
}

void TfrxPreviewWorkspace::mouseReleaseEvent(QMouseEvent *Event)
{
    FDragging = false;
    if (FPreview->Locked() || FPageList.empty())
        return;
    const QPoint pt = Event->position().toPoint();
    // A release on a page makes it current. Only a release in the thumbnails scrolls the main area
    // to that page.
    const int page = PageAt(pt + QPoint(ScrollX(), ScrollY()));
    if (page >= 0)
        FPreview->SetPageNoInternal(page + 1, FThumbnail);
    // Thumbnails and the right button get no report mouse events on release.
    if (FThumbnail || Event->button() == Qt::RightButton)
        return;
    const int button = buttonOf(Event->button());
    const std::uint8_t shift = shiftOf(Event->modifiers(), Event->button());
    // The report's handlers run inside HitTest and could destroy this widget. If they did, the
    // guard stops any use of its members afterwards.
    QPointer<TfrxPreviewWorkspace> self(this);
    HitTest(pt, button, shift, meMouseUp);
    if (!self)
        return;
    // Click and double click are told apart by the time between releases. A second release within
    // the double-click interval sends meDbClick with bit 64 set and clears the timer, so a third
    // release starts a new click.
    if (!FLastClick.isValid() || FLastClick.elapsed() > QApplication::doubleClickInterval()) {
        FLastClick.start();
        HitTest(pt, button, shift, meClick);
    } else {
        FLastClick.invalidate();
        HitTest(pt, button, shiftOf(Event->modifiers(), Event->button(), true), meDbClick);
    }
}

void TfrxPreviewWorkspace::mouseDoubleClickEvent(QMouseEvent *Event)
{
    // Qt sends a double-click event in place of the second press. It is handled as a press so that
    // dragging and the release still work, and OnDblClick then fires for the main area.
    mousePressEvent(Event);
    if (!FThumbnail && FPreview->OnDblClick)
        FPreview->OnDblClick();
}

void TfrxPreviewWorkspace::wheelEvent(QWheelEvent *Event)
{
    const QPoint a = Event->angleDelta();
    // A wheel event counts as horizontal only when it has no vertical part. Ctrl zooms only in the
    // main area.
    const bool horz = a.y() == 0 && a.x() != 0;
    const int delta = horz ? a.x() : a.y();
    if (delta == 0)
        return;
    FPreview->MouseWheelScroll(delta, horz, (Event->modifiers() & Qt::ControlModifier) && !FThumbnail);
    Event->accept();
}

void TfrxPreviewWorkspace::keyPressEvent(QKeyEvent *Event)
{
    if (FPreview->HandleKey(Event->key(), Event->modifiers()))
        Event->accept();
    else
        Event->ignore();
}

void TfrxPreviewWorkspace::HitTest(const QPoint &ViewPt, int Button, std::uint8_t Shift, TfrxMouseEvent Event)
{
    TfrxCustomPreviewPages *pages = FPreview->PreviewPages();
    const int page = PageAt(ViewPt + QPoint(ScrollX(), ScrollY()));
    // Off the pages, with no store, or in the thumbnails, there is no object hit test; the cursor
    // is just the hand.
    if (!pages || page < 0 || FThumbnail) {
        viewport()->setCursor(frxCursor(crHand));
        return;
    }
    const QRect r = PageRect(page).translated(-ScrollX(), -ScrollY());
    std::int16_t cursor = crDefault;
    QPointer<TfrxPreview> preview(FPreview);
    // While the flag is set, SetPosition defers itself. The preview is guarded because a handler
    // could delete it, and then the flag must not be written.
    FPreview->FInHitTest = true;
    try {
        pages->ObjectOver(page, ViewPt.x(), ViewPt.y(), Button, Shift, FZoom, r.left(), r.top(), cursor, Event);
    } catch (const EfrxError &e) {
        frxShowError(e.Message(), this);
    }
    if (preview)
        preview->FInHitTest = false;
    // crDefault means no object chose a cursor, so the workspace's hand cursor is kept.
    viewport()->setCursor(frxCursor(cursor == crDefault ? crHand : cursor));
}

// ==== The preview ==========================================================================================

TfrxPreview::TfrxPreview(QWidget *Parent) : QWidget(Parent)
{
    // Vertical stack: the tab bar, hidden until a second tab exists, above a splitter. The
    // splitter holds a side panel and the page workspace. The side panel shows the outline or the
    // thumbnails, one at a time.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FTabBar = new QTabBar(this);
    FTabBar->setFixedHeight(22);
    FTabBar->setTabsClosable(true);
    FTabBar->hide();
    layout->addWidget(FTabBar);
    // User tab changes arrive here. Programmatic changes are made under a QSignalBlocker, so
    // SwitchToTabIndex does not run twice.
    connect(FTabBar, &QTabBar::currentChanged, this, [this](int i) {
        if (i >= 0 && i != FCurTab)
            SwitchToTabIndex(i);
    });
    // RemoveTab refuses index 0, so the first tab cannot be closed.
    connect(FTabBar, &QTabBar::tabCloseRequested, this, [this](int i) { RemoveTab(i); });

    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setHandleWidth(4);
    FSplitter->setChildrenCollapsible(false);
    layout->addWidget(FSplitter, 1);

    auto *side = new QWidget(FSplitter);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    FOutline = new QTreeWidget(side);
    FOutline->setHeaderHidden(true);
    FOutline->setColumnCount(1);
    FOutline->setContextMenuPolicy(Qt::ActionsContextMenu);
    {
        auto *collapse = new QAction(frxGet(601), FOutline);
        connect(collapse, &QAction::triggered, FOutline, &QTreeWidget::collapseAll);
        auto *expand = new QAction(frxGet(600), FOutline);
        connect(expand, &QAction::triggered, FOutline, &QTreeWidget::expandAll);
        FOutline->addAction(collapse);
        FOutline->addAction(expand);
    }
    connect(FOutline, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { OutlineClicked(item); });
    FThumbnails = new TfrxPreviewWorkspace(this, true, side);
    sideLayout->addWidget(FOutline);
    sideLayout->addWidget(FThumbnails);
    FThumbnails->hide();
    side->hide();
    FWorkspace = new TfrxPreviewWorkspace(this, false, FSplitter);
    FSplitter->addWidget(side);
    FSplitter->addWidget(FWorkspace);
    FSplitter->setStretchFactor(0, 0);
    FSplitter->setStretchFactor(1, 1);
    // Moving the splitter changes the workspace width, which the layout and the fit zoom modes
    // depend on.
    connect(FSplitter, &QSplitter::splitterMoved, this, [this] { UpdatePages(); });

    // The message panel is a child of the preview but not part of the layout. ShowMessage places
    // it by hand over the pages.
    FMessagePanel = new QFrame(this);
    static_cast<QFrame *>(FMessagePanel)->setFrameShape(QFrame::Panel);
    static_cast<QFrame *>(FMessagePanel)->setFrameShadow(QFrame::Raised);
    FMessagePanel->setAutoFillBackground(true);
    FMessagePanel->resize(260, 75);
    FMessageLabel = new QLabel(FMessagePanel);
    FMessageLabel->setGeometry(4, 20, 255, 20);
    FMessageLabel->setAlignment(Qt::AlignCenter);
    FMessagePanel->hide();
    setFocusProxy(FWorkspace);
}

TfrxPreview::~TfrxPreview()
{
    // Every store still pointing at this preview is detached. A store that now belongs to another
    // preview is left alone.
    for (const TfrxPreviewTabItem &t : FTabs)
        if (auto *p = dynamic_cast<TfrxPreviewPages *>(t.PreviewPages); p && p->Preview() == this)
            p->SetPreview(nullptr);
    if (auto *p = dynamic_cast<TfrxPreviewPages *>(FPages); p && p->Preview() == this)
        p->SetPreview(nullptr);
}

void TfrxPreview::Attach(TfrxReport *Report, TfrxCustomPreviewPages *Pages)
{
    // The old store is detached only if it still points here. The search canvas is dropped because
    // it was recorded from the old store.
    if (auto *p = dynamic_cast<TfrxPreviewPages *>(FPages); p && p->Preview() == this)
        p->SetPreview(nullptr);
    FReport = Report;
    FPages = Pages;
    if (auto *p = dynamic_cast<TfrxPreviewPages *>(FPages))
        p->SetPreview(this);
    FCachedPage = -1;
    FCachedCanvas.reset();
}

void TfrxPreview::Init(TfrxReport *Report)
{
    Attach(Report, frxPreviewPagesOf(Report));
    // Init starts again with a single tab for Report. That tab has no close buttons, since
    // RemoveTab would refuse to close it anyway.
    FTabs.clear();
    while (FTabBar->count() > 0)
        FTabBar->removeTab(0);
    FTabBar->hide();
    FindTextClear();
    if (Report) {
        TfrxPreviewTabItem tab;
        tab.Name = QFileInfo(Report->FileName()).fileName();
        tab.Caption = tab.Name;
        tab.Report = Report;
        tab.PreviewPages = FPages;
        FTabs.push_back(tab);
        {
            const QSignalBlocker block(FTabBar);
            FTabBar->addTab(tab.Caption);
            FTabBar->setTabButton(0, QTabBar::RightSide, nullptr);
            FTabBar->setTabButton(0, QTabBar::LeftSide, nullptr);
        }
        FCurTab = 0;
        const TfrxPreviewOptions *o = Report->PreviewOptions();
        SetOutlineWidth(o->OutlineWidth);
        FWorkspace->SetRightToLeft(o->RTLPreview);
        FThumbnails->SetRightToLeft(o->RTLPreview);
        FOutlineVisible = o->OutlineVisible;
        // Outline and thumbnails share one side panel; when both options are on, the outline wins.
        FThumbnailVisible = o->ThumbnailVisible && !o->OutlineVisible;
        PlacePanels();
        FZoom = std::clamp(o->Zoom, MinZoom, MaxZoom);
        FZoomMode = o->ZoomMode;
    }
    FInitialized = true;
    UpdatePages();
    UpdateOutline();
    FPageNo = 0;
    SetPageNo(1);
    emit zoomChanged();
}

void TfrxPreview::UnInit(TfrxCustomPreviewPages *Pages)
{
    FInitialized = false;
    // Called when a store goes away. Later tabs using it are removed from the end, so the indexes
    // still to be visited do not shift. If the first tab used it, every tab is dropped.
    for (int i = int(FTabs.size()) - 1; i >= 1; --i)
        if (FTabs[size_t(i)].PreviewPages == Pages)
            RemoveTab(i);
    if (!FTabs.empty() && FTabs[0].PreviewPages == Pages) {
        FTabs.clear();
        const QSignalBlocker block(FTabBar);
        while (FTabBar->count() > 0)
            FTabBar->removeTab(0);
        FCurTab = -1;
    }
    // If it was the shown store, the views are emptied and the running and lock state are reset,
    // so the preview is usable again.
    if (FPages == Pages) {
        Attach(nullptr, nullptr);
        FWorkspace->FillPageList(nullptr, 0);
        FThumbnails->FillPageList(nullptr, 0);
        FOutline->clear();
        FRunning = false;
        FLocked = 0;
        FWorkspace->viewport()->update();
    }
}

int TfrxPreview::PageCount() const
{
    return FPages ? FPages->Count() : 0;
}

// ---- Navigation --------------------------------------------------------------------------------------------

void TfrxPreview::SetPageNo(int Value)
{
    SetPageNoInternal(Value, true);
}

void TfrxPreview::SetPageNoInternal(int Value, bool Scroll)
{
    const int n = PageCount();
    // Clamped to the page count, and to 1 when there are no pages.
    Value = std::clamp(Value, 1, std::max(1, n));
    FPageNo = Value;
    FWorkspace->SetPageNo(Value);
    FThumbnails->SetPageNo(Value);
    // Moving the scroll bars here calls ScrolledTo, which would pick the current page from the
    // scroll position and override Value. The flag blocks that. The old value is restored so that
    // callers which set the flag themselves keep it set.
    const bool was = FFollowingScroll;
    FFollowingScroll = true;
    if (Scroll) {
        // The page's top is placed 10 pixels below the top of the view, the same gap as between
        // rows.
        FWorkspace->SetScrollPos(FWorkspace->ScrollX(), FWorkspace->PageRect(Value - 1).top() - 10);
    }
    if (FThumbnailVisible) {
        const QRect r = FThumbnails->PageRect(Value - 1);
        const int sy = FThumbnails->ScrollY();
        // The thumbnails scroll only when told to or when the current thumbnail is outside their
        // view.
        if (Scroll || r.top() < sy || r.bottom() > sy + FThumbnails->ViewHeight())
            FThumbnails->SetScrollPos(FThumbnails->ScrollX(), r.top() - 10);
    }
    FFollowingScroll = was;
    UpdatePageNumbers();
}

void TfrxPreview::UpdatePageNumbers()
{
    if (OnPageChanged)
        OnPageChanged(FPageNo);
}

void TfrxPreview::ScrolledTo(int Y)
{
    // Chooses the last page whose top lies above Y plus a fifth of that page's height. Example:
    // page tops 10 and 1010, page height 1000. Y = 800 keeps the first page, since 1010 > 800 +
    // 200, while Y = 815 gives the second, since 1010 ≤ 815 + 200.
    if (FFollowingScroll || Locked() || FWorkspace->PageListCount() == 0)
        return;
    const int n = FWorkspace->PageListCount();
    const int first = FWorkspace->FirstPageAtOrAbove(Y);
    int found = -1;
    for (int i = std::max(0, first - 1); i < n && i <= first + 340; ++i) {
        const QRect r = FWorkspace->PageRect(i);
        if (r.top() <= Y + frxRound(r.height() / 5.0))
            found = i;
        else if (r.top() > Y)
            break;
    }
    if (found >= 0 && found + 1 != FPageNo)
        SetPageNoInternal(found + 1, false);
}

void TfrxPreview::SetPosition(int PageN, int Top)
{
    if (FInHitTest) {
        // An anchor clicked: the store is still walking the page it
        // rebuilt, which must not leave its page cache before it is done.
        QPointer<TfrxPreview> self(this);
        QTimer::singleShot(0, this, [self, PageN, Top] {
            if (self)
                self->SetPosition(PageN, Top);
        });
        return;
    }
    const int n = PageCount();
    if (n == 0)
        return;
    PageN = std::clamp(PageN, 1, n);
    // Top is measured from the page's top margin in page units. A non-zero Top adds the margin
    // times fr01cm and then scales the sum by the zoom; Top 0 scrolls to the page's top edge.
    int offset = 0;
    if (Top != 0) {
        double topMargin = 0;
        if (TfrxReportPage *page = FPages->GetPage(PageN - 1))
            topMargin = page->TopMargin();
        offset = frxRound((topMargin * fr01cm + Top) * FZoom);
    }
    FFollowingScroll = true;
    FWorkspace->SetScrollPos(FWorkspace->ScrollX(), FWorkspace->PageRect(PageN - 1).top() + offset - 10);
    FFollowingScroll = false;
    SetPageNoInternal(PageN, false);
}

int TfrxPreview::GetTopPosition() const
{
    double topMargin = 0;
    if (FPages && FPageNo >= 1 && FPageNo <= PageCount())
        if (TfrxReportPage *page = FPages->GetPage(FPageNo - 1))
            topMargin = page->TopMargin();
    // The inverse of SetPosition: the distance from the page top to the view top, plus the
    // 10-pixel gap, unzoomed, minus the margin. Example: zoom 2, page top 1000, scroll 1190, no
    // margin gives (1190 - 1000 + 10) / 2 = 100.
    return frxRound((FWorkspace->ScrollY() - FWorkspace->PageRect(FPageNo - 1).top() + 10) / FZoom
                    - topMargin * fr01cm);
}

bool TfrxPreview::HandleKey(int Key, Qt::KeyboardModifiers Modifiers)
{
    // Answers whether the key was used; Ctrl with PageUp or PageDown changes the page instead of
    // scrolling.
    const bool ctrl = Modifiers & Qt::ControlModifier;
    switch (Key) {
    case Qt::Key_Up: FWorkspace->ScrollBy(0, -8); return true;
    case Qt::Key_Down: FWorkspace->ScrollBy(0, 8); return true;
    case Qt::Key_Left: FWorkspace->ScrollBy(-8, 0); return true;
    case Qt::Key_Right: FWorkspace->ScrollBy(8, 0); return true;
    case Qt::Key_PageUp:
        if (ctrl)
            Prior();
        else
            FWorkspace->ScrollBy(0, -300);
        return true;
    case Qt::Key_PageDown:
        if (ctrl)
            Next();
        else
            FWorkspace->ScrollBy(0, 300);
        return true;
    case Qt::Key_Home: First(); return true;
    case Qt::Key_End: Last(); return true;
    default: return false;
    }
}

// ---- Zoom and layout -----------------------------------------------------------------------------------------

void TfrxPreview::SetZoom(double Value)
{
    // A non-finite value is ignored. Any explicit zoom leaves the fit modes.
    if (!std::isfinite(Value))
        return;
    const double old = FZoom;
    FZoom = std::clamp(Value, MinZoom, MaxZoom);
    FZoomMode = zmDefault;
    RelayKeepingPlace(old);
    emit zoomChanged();
}

void TfrxPreview::SetZoomMode(TfrxZoomMode Value)
{
    const double old = FZoom;
    FZoomMode = Value;
    RelayKeepingPlace(old);
    emit zoomChanged();
}

void TfrxPreview::RelayKeepingPlace(double OldZoom)
{
    // The current page keeps the part of it that was at the top of the view.
    const bool list = FWorkspace->PageListCount() > 0 && FPageNo >= 1;
    const int page = FPageNo;
    // inside is how far into the page the view's top was, in unzoomed pixels. Example: old zoom 1,
    // scroll 1500, page top 1010 gives 490. At zoom 2 with the page top now 2020, the scroll
    // becomes 2020 + 980 = 3000.
    const double inside = list ? (FWorkspace->ScrollY() - FWorkspace->PageRect(page - 1).top()) / OldZoom : 0;
    FFollowingScroll = true;
    UpdatePages();
    // Skipped for whole-page mode, because UpdatePages itself scrolls to the page top there.
    if (list && FZoomMode != zmWholePage && !Locked() && FWorkspace->PageListCount() > 0)
        FWorkspace->SetScrollPos(FWorkspace->ScrollX(), FWorkspace->PageRect(page - 1).top() + frxRound(inside * FZoom));
    FFollowingScroll = false;
}

void TfrxPreview::MouseWheelScroll(int Delta, bool Horz, bool Zoom)
{
    if (Delta == 0)
        return;
    // A notch is 120 units, with at least one counted. Zoom moves 0.1 per notch and never goes
    // below 0.3, so -240 at zoom 0.4 gives 0.3. Scrolling moves 20 pixels per notch, and a
    // positive delta scrolls up.
    const int notches = std::max(1, std::abs(Delta) / 120);
    if (Zoom) {
        double z = FZoom + sign(Delta) * notches / 10.0;
        if (z < 0.3)
            z = 0.3;
        SetZoom(z);
    } else if (Horz) {
        FWorkspace->ScrollBy(-sign(Delta) * 20 * notches, 0);
    } else {
        FWorkspace->ScrollBy(0, -sign(Delta) * 20 * notches);
    }
}

void TfrxPreview::UpdatePages()
{
    const int n = PageCount();
    if (Locked() || !FPages || n == 0)
        return;
    // The search hit and the recorded page are dropped, since their positions belong to the old
    // layout.
    FAllowFindNext = false;
    FWorkspace->HitPage = -1;
    FCachedPage = -1;
    FCachedCanvas.reset();
    if (FZoomMode == zmWholePage || FZoomMode == zmPageWidth) {
        // The fit zooms are computed from the current page's size. Whole page fits the height when
        // the page is relatively taller than the view. Example: a page of 800 by 1000 in a client
        // of 900 by 600 gives 1000/600 ≥ 800/900, so z = 0.6. Page width gives 900/800 = 1.125.
        const QPoint sz = FPages->GetPageSize(std::clamp(FPageNo, 1, n) - 1);
        const int w = std::max(1, sz.x()), h = std::max(1, sz.y());
        const int cw = FWorkspace->ClientWidth();
        const int ch = FWorkspace->height() - 26;
        double z;
        if (FZoomMode == zmWholePage && double(h) / std::max(1, ch) >= double(w) / std::max(1, cw))
            z = double(ch) / h;
        else
            z = double(cw) / w;
        // A fit zoom may go down to 0.01, below MinZoom, so a whole page always fits.
        FZoom = std::clamp(z, 0.01, MaxZoom);
    }
    FWorkspace->SetZoom(FZoom);
    FThumbnails->SetZoom(0.1);
    FWorkspace->FillPageList(FPages, n);
    // During a preparation the thumbnails are left empty; Progress fills only the main list.
    if (!FRunning)
        FThumbnails->FillPageList(FPages, n);
    FWorkspace->LayoutRows();
    FThumbnails->LayoutRows();
    if (FZoomMode == zmWholePage) {
        FFollowingScroll = true;
        FWorkspace->SetScrollPos(FWorkspace->ScrollX(), FWorkspace->PageRect(FPageNo - 1).top() - 10);
        FFollowingScroll = false;
    }
}

// ---- Commands ------------------------------------------------------------------------------------------------

void TfrxPreview::Print()
{
    if (FRunning || !FPages || PageCount() == 0)
        return;
    // The store is told the current page before printing. The view stays locked for the whole
    // print, and the lock is released before any error is shown.
    FPages->CurPreviewPage = FPageNo;
    Lock();
    try {
        FPages->Print();
    } catch (const EfrxError &e) {
        Unlock();
        frxShowError(e.Message(), this);
        return;
    }
    Unlock();
}

bool TfrxPreview::SaveToFile(const QString &FileName)
{
    if (FRunning || !FPages)
        return false;
    QString name = FileName;
    // With no name given, a dialog asks for one and the extension is forced to .fp3.
    if (name.isEmpty()) {
        TfrxFileDialogOptions o;
        o.Filter = res("clFP3files") + QStringLiteral(" (*.fp3)|*.fp3");
        o.DefaultExt = QStringLiteral("fp3");
        o.OverwritePrompt = true;
        if (!frxSaveFileDialog(this, o, name))
            return false;
        name = withFp3Extension(name);
    }
    Lock();
    ShowMessage(res("clSaving"));
    QString error;
    try {
        FPages->SaveToFile(name);
    } catch (const EfrxError &e) {
        error = e.Message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // The error is shown only after Unlock has hidden the saving message.
    Unlock();
    if (!error.isEmpty()) {
        frxShowError(error, this);
        return false;
    }
    return true;
}

bool TfrxPreview::LoadFromFile(const QString &FileName)
{
    if (FRunning || !FPages)
        return false;
    QString name = FileName;
    if (name.isEmpty()) {
        TfrxFileDialogOptions o;
        o.Filter = res("clFP3files") + QStringLiteral(" (*.fp3)|*.fp3");
        o.DefaultExt = QStringLiteral("fp3");
        o.MustExist = true;
        if (!frxOpenFileDialog(this, o, name))
            return false;
    }
    Lock();
    ShowMessage(res("clLoading"));
    QString error;
    try {
        if (!FPages->LoadFromFile(name, true))
            error = QStringLiteral("Cannot open file %1").arg(name);
    } catch (const EfrxError &e) {
        error = e.Message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // The view is reset to the first page whether or not the load succeeded.
    FPageNo = 1;
    FindTextClear();
    Unlock();
    UpdateOutline();
    SetPageNo(1);
    StateChanged();
    if (!error.isEmpty()) {
        frxShowError(error, this);
        return false;
    }
    return true;
}

bool TfrxPreview::Find()
{
    if (FRunning || PageCount() == 0)
        return false;
    TfrxSearchDialog dlg(this);
    if (frxPrompts().ExecDialog(&dlg) != QDialog::Accepted)
        return false;
    dlg.Accept();
    return FindText(dlg.TextE->text(), dlg.TopCB->isChecked(), dlg.CaseCB->isChecked());
}

bool TfrxPreview::FindText(const QString &Text, bool FromTop, bool CaseSensitive)
{
    if (Text.isEmpty() || !FPages)
        return false;
    FFindText = Text;
    FFindCase = CaseSensitive;
    // The search starts at the first page or at the current one. FFindRecord -1 means before the
    // page's first text.
    FFindPage = FromTop ? 0 : std::max(0, FPageNo - 1);
    FFindRecord = -1;
    FAllowFindNext = true;
    return DoSearch();
}

bool TfrxPreview::FindNext()
{
    if (!FAllowFindNext || FFindText.isEmpty())
        return false;
    return DoSearch();
}

bool TfrxPreview::DoSearch()
{
    const int n = PageCount();
    // Searches from the page and text record reached last time. Each page without a hit resets the
    // record, so the next page is searched from its start.
    for (int page = FFindPage; page < n; ++page) {
        if (SearchPage(page, FFindText, FFindCase)) {
            FFindPage = page;
            ShowHit();
            return true;
        }
        FFindRecord = -1;
    }
    // With nothing found, FFindPage is set past the end, so FindNext finds nothing until FindText
    // starts a new search.
    FFindPage = n;
    FWorkspace->HitPage = -1;
    FWorkspace->viewport()->update();
    frxShowMessage(res("clStrNotFound"), this);
    return false;
}

bool TfrxPreview::SearchPage(int Index, const QString &Text, bool CaseSensitive)
{
    // The page is drawn once, at zoom 1 and origin 0, into a recording canvas that is kept.
    // FindNext on the same page then continues without drawing it again.
    if (FCachedPage != Index || !FCachedCanvas) {
        FCachedCanvas = std::make_unique<TfrxRecordingCanvas>(96, 96);
        FPages->DrawPage(Index, FCachedCanvas.get(), 1, 1, 0, 0);
        FCachedPage = Index;
    }
    const QVector<TfrxTextRecord> &texts = FCachedCanvas->Texts();
    const Qt::CaseSensitivity cs = CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Texts are searched in drawing order, from the one after the last hit.
    for (int k = FFindRecord + 1; k < texts.size(); ++k) {
        if (texts[k].Text.contains(Text, cs)) {
            FFindRecord = k;
            FWorkspace->HitPage = Index;
            FWorkspace->HitRect = texts[k].Rect;
            return true;
        }
    }
    return false;
}

void TfrxPreview::ShowHit()
{
    const int page = FWorkspace->HitPage;
    const QRect pr = FWorkspace->PageRect(page);
    const QRect &h = FWorkspace->HitRect;
    const QRect hr(pr.left() + frxRound(h.left() * FZoom), pr.top() + frxRound(h.top() * FZoom),
                   frxRound(h.width() * FZoom), frxRound(h.height() * FZoom));
    int sx = FWorkspace->ScrollX(), sy = FWorkspace->ScrollY();
    const int vw = FWorkspace->ViewWidth(), vh = FWorkspace->ViewHeight();
    // The view moves only when the hit is outside it, and then it puts the hit's bottom or right
    // edge 20 pixels inside the view. Example: view height 500 and a hit ending at 1200 give sy =
    // 720.
    if (hr.top() < sy || hr.top() + hr.height() > sy + vh)
        sy = hr.top() + hr.height() + 20 - vh;
    if (hr.left() < sx || hr.left() + hr.width() > sx + vw)
        sx = hr.left() + hr.width() + 20 - vw;
    FFollowingScroll = true;
    FWorkspace->SetScrollPos(sx, sy);
    FFollowingScroll = false;
    if (page + 1 != FPageNo)
        SetPageNoInternal(page + 1, false);
    FWorkspace->viewport()->update();
}

void TfrxPreview::FindTextClear()
{
    FAllowFindNext = false;
    FFindRecord = -1;
    FWorkspace->HitPage = -1;
    FCachedPage = -1;
    FCachedCanvas.reset();
    FWorkspace->viewport()->update();
}

void TfrxPreview::AddPage()
{
    if (FRunning || !FPages || PageCount() == 0)
        return;
    // The store's AddEmptyPage is given the 0-based index of the current page.
    FPages->AddEmptyPage(FPageNo - 1);
    UpdatePages();
    UpdatePageNumbers();
}

void TfrxPreview::DeletePage()
{
    // The last page is never deleted. After the deletion the current number is clamped again.
    if (FRunning || !FPages || PageCount() < 2)
        return;
    FPages->DeletePage(FPageNo - 1);
    UpdatePages();
    SetPageNoInternal(FPageNo, false);
}

void TfrxPreview::ClearView()
{
    // ClearView empties only the views and the search state; the store's pages are not touched.
    FWorkspace->FillPageList(nullptr, 0);
    FThumbnails->FillPageList(nullptr, 0);
    FWorkspace->LayoutRows();
    FThumbnails->LayoutRows();
    FOutline->clear();
    FindTextClear();
    FPageNo = 1;
    FWorkspace->SetPageNo(1);
    FThumbnails->SetPageNo(1);
}

void TfrxPreview::Clear()
{
    if (FRunning || !FPages)
        return;
    FPages->Clear();
    ClearView();
    UpdatePageNumbers();
    StateChanged();
}

void TfrxPreview::RefreshReport()
{
    if (!FReport || FRunning || FRefreshing)
        return;
    // The scroll position and page are saved so that the view returns to them after preparing
    // again. FRefreshing makes ProgressStart and ProgressStop leave the view alone meanwhile.
    const int sx = FWorkspace->ScrollX(), sy = FWorkspace->ScrollY();
    const int page = FPageNo;
    Lock();
    FRefreshing = true;
    try {
        FReport->PrepareReport();
    } catch (const EfrxError &e) {
        // A preparation error is added to the report's own error list instead of being shown here.
        FReport->AddError(e.Message());
    }
    FRefreshing = false;
    Unlock();
    const int n = PageCount();
    // The old page is kept unless the new report is shorter, in which case the view returns to
    // page 1.
    FPageNo = page > n ? 1 : page;
    UpdatePages();
    UpdateOutline();
    FFollowingScroll = true;
    FWorkspace->SetScrollPos(sx, sy);
    FFollowingScroll = false;
    SetPageNoInternal(FPageNo, false);
    FWorkspace->viewport()->update();
    StateChanged();
}

void TfrxPreview::Cancel()
{
    if ((FRunning || FRefreshing) && FReport)
        FReport->SetTerminated(true);
}

void TfrxPreview::ExpandAll(bool Expand)
{
    if (!FReport || FRunning)
        return;
    // Every drill-down group header is set to the same state. DrillState is cleared so that
    // earlier single toggles do not override it.
    for (TfrxComponent *c : FReport->AllObjects())
        if (auto *g = frx_cast<TfrxGroupHeader>(c); g && g->DrillDown())
            g->SetExpandDrillDown(Expand);
    FReport->DrillState.clear();
    RefreshReport();
    if (!Expand)
        First();
}

// ---- Locking and the message ------------------------------------------------------------------------------

void TfrxPreview::Lock()
{
    // Locks nest. While any lock is held, the workspaces paint only their background.
    ++FLocked;
    FWorkspace->viewport()->update();
    FThumbnails->viewport()->update();
    StateChanged();
}

void TfrxPreview::Unlock()
{
    // Only the release of the last lock hides the message and lays the pages out again.
    if (FLocked > 0)
        --FLocked;
    if (FLocked > 0)
        return;
    HideMessage();
    UpdatePages();
    FWorkspace->viewport()->update();
    FThumbnails->viewport()->update();
    StateChanged();
}

void TfrxPreview::ShowMessage(const QString &Text)
{
    FMessageLabel->setText(Text);
    // Centred horizontally and a third of the way down. repaint paints at once, so the text shows
    // before the blocking work that follows.
    FMessagePanel->move((width() - 260) / 2, (height() - 75) / 3);
    FMessagePanel->show();
    FMessagePanel->raise();
    FMessagePanel->repaint();
}

void TfrxPreview::HideMessage()
{
    FMessagePanel->hide();
}

QString TfrxPreview::MessageText() const
{
    return FMessageLabel->text();
}

bool TfrxPreview::MessageVisible() const
{
    return !FMessagePanel->isHidden();
}

// ---- Panels -------------------------------------------------------------------------------------------------

int TfrxPreview::OutlineWidth() const
{
    // The outline's width is the width of the side panel holding it.
    return FOutline->parentWidget()->width();
}

void TfrxPreview::SetOutlineWidth(int Value)
{
    const int w = std::max(20, Value);
    // At least 20 pixels wide. The total is made at least 100 pixels larger, so the split still
    // works before the splitter has its size.
    const int total = std::max(FSplitter->width(), w + 100);
    FSplitter->setSizes({w, total - w});
}

void TfrxPreview::PlacePanels()
{
    QWidget *side = FOutline->parentWidget();
    FOutline->setVisible(FOutlineVisible);
    FThumbnails->setVisible(FThumbnailVisible);
    side->setVisible(FOutlineVisible || FThumbnailVisible);
    if (FThumbnailVisible) {
        // During a preparation the thumbnails get an empty list.
        FThumbnails->FillPageList(FPages, FRunning ? 0 : PageCount());
        FThumbnails->LayoutRows();
    }
    if (OnPanelsChanged)
        OnPanelsChanged();
}

void TfrxPreview::SetOutlineVisible(bool Value)
{
    FOutlineVisible = Value;
    // Outline and thumbnails exclude each other, since they share the side panel.
    if (Value)
        FThumbnailVisible = false;
    PlacePanels();
    UpdatePages();
}

void TfrxPreview::SetThumbnailVisible(bool Value)
{
    FThumbnailVisible = Value;
    if (Value)
        FOutlineVisible = false;
    PlacePanels();
    UpdatePages();
    if (Value)
        SetPageNoInternal(FPageNo, false);
}

void TfrxPreview::UpdateOutline()
{
    FOutline->clear();
    if (!FPages)
        return;
    TfrxCustomOutline *outline = FPages->Outline();
    if (!outline)
        return;
    // The outline is read through a level cursor. GetCount and GetItem refer to the current level,
    // so each child is read between LevelDown and LevelUp. The cursor is set back to the root
    // afterwards, so that other readers find it there.
    std::function<void(QTreeWidgetItem *)> build = [&](QTreeWidgetItem *parent) {
        for (int i = 0; i < outline->GetCount(); ++i) {
            QString text;
            int page = 0, top = 0;
            outline->GetItem(i, text, page, top);
            auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(FOutline);
            node->setText(0, text);
            // The stored page is 0-based; OutlineClicked adds 1 for SetPosition. Top is stored
            // next to it.
            node->setData(0, Qt::UserRole, page);
            node->setData(0, Qt::UserRole + 1, top);
            outline->LevelDown(i);
            build(node);
            outline->LevelUp();
        }
    };
    outline->LevelRoot();
    build(nullptr);
    outline->LevelRoot();
    if (FReport && FReport->PreviewOptions()->OutlineExpand)
        FOutline->expandAll();
}

void TfrxPreview::OutlineClicked(QTreeWidgetItem *Item)
{
    if (!Item)
        return;
    SetPosition(Item->data(0, Qt::UserRole).toInt() + 1, Item->data(0, Qt::UserRole + 1).toInt());
    FWorkspace->setFocus();
}

// ---- Tabs ----------------------------------------------------------------------------------------------------

void TfrxPreview::SaveTab()
{
    if (FCurTab < 0 || FCurTab >= int(FTabs.size()))
        return;
    TfrxPreviewTabItem &t = FTabs[size_t(FCurTab)];
    // The tab's view state is saved here and read back by SwitchToTabIndex.
    t.Zoom = FZoom;
    t.Left = FWorkspace->ScrollX();
    t.Top = FWorkspace->ScrollY();
    t.PageNo = FPageNo;
}

void TfrxPreview::AddPreviewTab(TfrxReport *Report, const QString &TabName, const QString &TabCaption,
                                std::shared_ptr<TfrxReport> Owned, std::shared_ptr<TfrxReportPreviewPages> OwnedPages)
{
    if (!Report)
        return;
    TfrxPreviewTabItem t;
    t.Name = TabName;
    t.Caption = TabCaption.isEmpty() ? TabName : TabCaption;
    t.Report = Report;
    // A tab keeps an owned report or store alive through its shared pointers. Without an owned
    // store it shows the report's own store.
    t.PreviewPages = OwnedPages ? dynamic_cast<TfrxCustomPreviewPages *>(OwnedPages.get()) : frxPreviewPagesOf(Report);
    t.Zoom = FZoom;
    t.PageNo = 1;
    t.Owned = std::move(Owned);
    t.OwnedPages = std::move(OwnedPages);
    FTabs.push_back(t);
    {
        const QSignalBlocker block(FTabBar);
        FTabBar->addTab(t.Caption);
    }
    // The tab bar appears only once there are two tabs.
    FTabBar->setVisible(FTabs.size() >= 2);
    SwitchToTabIndex(int(FTabs.size()) - 1);
}

bool TfrxPreview::HasTab(const QString &TabName) const
{
    return std::any_of(FTabs.begin(), FTabs.end(), [&](const TfrxPreviewTabItem &t) { return t.Name == TabName; });
}

void TfrxPreview::SwitchToTab(const QString &TabName)
{
    for (int i = 0; i < int(FTabs.size()); ++i)
        if (FTabs[size_t(i)].Name == TabName) {
            SwitchToTabIndex(i);
            return;
        }
}

void TfrxPreview::SwitchToTabIndex(int Index)
{
    // Refused during a preparation. The current tab's view state is saved before another store is
    // attached.
    if (Index < 0 || Index >= int(FTabs.size()) || FRunning)
        return;
    SaveTab();
    const TfrxPreviewTabItem &t = FTabs[size_t(Index)];
    Attach(t.Report, t.PreviewPages);
    FCurTab = Index;
    {
        const QSignalBlocker block(FTabBar);
        FTabBar->setCurrentIndex(Index);
    }
    FZoom = t.Zoom;
    FZoomMode = zmDefault;
    FindTextClear();
    FPageNo = std::clamp(t.PageNo, 1, std::max(1, PageCount()));
    // The pages are laid out before the saved scroll is set, so the new ranges can hold it.
    UpdatePages();
    FFollowingScroll = true;
    FWorkspace->SetScrollPos(t.Left, t.Top);
    FFollowingScroll = false;
    SetPageNoInternal(FPageNo, false);
    UpdateOutline();
    emit zoomChanged();
    StateChanged();
}

void TfrxPreview::RemoveTab(int Index)
{
    // The first tab can never be removed. If the current tab is removed, the previous one is shown
    // first, so the store is switched before its tab disappears.
    if (Index <= 0 || Index >= int(FTabs.size()) || FRunning)
        return;
    if (Index == FCurTab)
        SwitchToTabIndex(Index - 1);
    else if (Index < FCurTab)
        --FCurTab;
    FTabs.erase(FTabs.begin() + Index);
    {
        const QSignalBlocker block(FTabBar);
        FTabBar->removeTab(Index);
        FTabBar->setCurrentIndex(FCurTab);
    }
    FTabBar->setVisible(FTabs.size() >= 2);
}

// ---- Progress of a preparation ---------------------------------------------------------------------------

void TfrxPreview::ProgressStart()
{
    // A refresh keeps its view, so only a new preparation clears it. Drill state is reset, and the
    // relayout interval starts at 20 pages.
    if (FRefreshing)
        return;
    ClearView();
    if (FReport)
        FReport->DrillState.clear();
    FRunning = true;
    FFirstPageTime.invalidate();
    FRefreshInterval = 20;
    UpdatePageNumbers();
    StateChanged();
}

void TfrxPreview::Progress(int Page)
{
    if (!FPages)
        return;
    const int n = PageCount();
    // During a refresh only the page number is updated, every 50 pages.
    if (FRefreshing) {
        if (Page % 50 == 0)
            UpdatePageNumbers();
        return;
    }
    if (!FRunning)
        return;
    TfrxReportEngine *engine = FReport ? FReport->Engine() : nullptr;
    // The first of two passes lays out nothing; it only reports the page count.
    if (engine && engine->FirstPass()) {
        if (OnFirstPass)
            OnFirstPass(n);
        return;
    }
    bool relay = false;
    // The time from page 0 to page 1 chooses how often to lay out again. 4 ms or less gives every
    // 50 pages, more than 9 ms every 5, and otherwise every 20. The first 50 pages are always laid
    // out.
    if (Page == 0) {
        FFirstPageTime.start();
    } else if (Page == 1 && FFirstPageTime.isValid()) {
        const qint64 ms = FFirstPageTime.elapsed();
        FRefreshInterval = ms <= 4 ? 50 : (ms > 9 ? 5 : 20);
    }
    if (Page < 50 || (FRefreshInterval > 0 && Page % FRefreshInterval == 0))
        relay = true;
    if (relay) {
        FWorkspace->SetZoom(FZoom);
        // Append mode measures only the pages added since the last relayout.
        FWorkspace->FillPageList(FPages, n, true);
        FWorkspace->LayoutRows();
        // When the first page arrives, the view scrolls to it.
        if (Page == 0)
            SetPageNoInternal(1, true);
        else
            UpdatePageNumbers();
    }
}

void TfrxPreview::ProgressStop()
{
    if (FRefreshing)
        return;
    FRunning = false;
    // Full relayout, including the thumbnails skipped while running, with the current page clamped
    // to the final count.
    UpdatePages();
    UpdateOutline();
    SetPageNoInternal(std::clamp(FPageNo, 1, std::max(1, PageCount())), false);
    StateChanged();
}

void TfrxPreview::StateChanged()
{
    if (OnStateChanged)
        OnStateChanged();
}

// ---- The store's client ---------------------------------------------------------------------------------

void TfrxPreview::ShowHint(const QString &Text, int X, int Y)
{
    FHint = Text;
    // X and Y are in viewport coordinates; no tooltip is shown while the preview is hidden.
    if (!Text.isEmpty() && isVisible())
        QToolTip::showText(FWorkspace->viewport()->mapToGlobal(QPoint(X, Y)), Text, FWorkspace->viewport());
}

void TfrxPreview::HideHint()
{
    FHint.clear();
    QToolTip::hideText();
}

void TfrxPreview::RepaintWorkspace()
{
    FWorkspace->viewport()->update();
}

void TfrxPreview::ToggleDrillDown(const QString &DrillName)
{
    if (!FReport)
        return;
    // The store is in the middle of its hit test: the report is prepared
    // again once it has returned.
    QPointer<TfrxPreview> self(this);
    // Deferred with a guard: the name is added to DrillState if absent and removed if present, and
    // then the report is prepared again.
    QTimer::singleShot(0, this, [self, DrillName] {
        if (!self || !self->FReport)
            return;
        QStringList &state = self->FReport->DrillState;
        if (state.contains(DrillName))
            state.removeAll(DrillName);
        else
            state.append(DrillName);
        self->RefreshReport();
    });
}

void TfrxPreview::OpenDetail(TfrxView *View)
{
    if (!View || !View->Hyperlink() || !FReport)
        return;
    // The hyperlink is copied so the deferred call does not read it from View.
    const TfrxHyperlink link = *View->Hyperlink();
    QPointer<TfrxPreview> self(this);
    QTimer::singleShot(0, this, [self, link] {
        if (!self || !self->FReport)
            return;
        // A tab already named after the link's value is shown instead of opening another.
        if (self->HasTab(link.Value)) {
            self->SwitchToTab(link.Value);
            return;
        }
        TfrxReport *master = self->FReport;
        if (link.Kind == hkDetailPage) {
            self->OpenDetailPage(link);
            return;
        }
        if (link.Kind != hkDetailReport)
            return;
        auto detail = std::make_shared<TfrxReport>();
        detail->EngineOptions()->NewSilentMode = master->EngineOptions()->NewSilentMode;
        QString fileName = link.DetailReport;
        // A relative detail file name is resolved against the folder of the master report's file.
        if (QFileInfo(fileName).isRelative() && !master->FileName().isEmpty())
            fileName = QFileInfo(master->FileName()).absoluteDir().filePath(fileName);
        try {
            if (master->OnLoadDetailTemplate)
                master->OnLoadDetailTemplate(detail.get(), link.DetailReport);
            else if (!detail->LoadFromFile(fileName))
                throw EfrxError(QStringLiteral("Cannot open file %1").arg(link.DetailReport));
            // The value is set as a quoted string with each quote doubled, so it's becomes
            // 'it''s'. A variable the report lacks is skipped.
            if (!link.ReportVariable.isEmpty() && detail->Variables()->IndexOf(link.ReportVariable) >= 0) {
                QString quoted = link.Value;
                quoted.replace(u'\'', QStringLiteral("''"));
                detail->Variables()->SetValue(link.ReportVariable, QStringLiteral("'%1'").arg(quoted));
            }
            // A preparation that answers false opens no tab; the shared pointer then frees the
            // detail report.
            if (!detail->PrepareReport())
                return;
        } catch (const EfrxError &e) {
            frxShowError(e.Message(), self);
            return;
        }
        // The tab owns the detail report and keeps it alive for as long as it exists.
        self->AddPreviewTab(detail.get(), link.Value, link.TabCaption, detail);
    });
}

void TfrxPreview::OpenDetailPage(const TfrxHyperlink &Link)
{
    TfrxReport *master = FReport;
    if (!master || !frxReportServices().CreatePreviewPages)
        return;
    TfrxReportPage *page = nullptr;
    // The page is found by name without regard to case.
    for (int i = 0; i < master->PagesCount() && !page; ++i)
        if (auto *p = frx_cast<TfrxReportPage>(master->Pages(i)); p && p->Name().compare(Link.DetailPage, Qt::CaseInsensitive) == 0)
            page = p;
    if (!page) {
        frxShowError(QStringLiteral("The report has no page named \"%1\".").arg(Link.DetailPage), this);
        return;
    }
    if (!Link.ReportVariable.isEmpty() && master->Variables()->IndexOf(Link.ReportVariable) >= 0) {
        QString quoted = Link.Value;
        quoted.replace(u'\'', QStringLiteral("''"));
        master->Variables()->SetValue(Link.ReportVariable, QStringLiteral("'%1'").arg(quoted));
    }
    // The page is prepared into a store of its own, with the preview
    // detached (its progress is not this window's); the report gets its
    // own store back afterwards.
    TfrxReportPreviewWindow *attached = master->Preview();
    master->SetPreview(nullptr);
    std::unique_ptr<TfrxReportPreviewPages> own = master->ExchangePreviewPages(frxReportServices().CreatePreviewPages(master));
    bool ok = false;
    QString error;
    try {
        ok = master->PreparePage(page);
    } catch (const EfrxError &e) {
        error = e.Message();
    }
    // The report gets its own store back. The detail store, now shared, is owned by the new tab,
    // which shows the master report through it.
    std::shared_ptr<TfrxReportPreviewPages> detail(master->ExchangePreviewPages(std::move(own)));
    master->SetPreview(attached);
    // After the exchange, the shown store is pointed at this preview again.
    if (auto *p = dynamic_cast<TfrxPreviewPages *>(FPages))
        p->SetPreview(this);
    if (!error.isEmpty()) {
        frxShowError(error, this);
        return;
    }
    if (ok)
        AddPreviewTab(master, Link.Value, Link.TabCaption, nullptr, detail);
}
