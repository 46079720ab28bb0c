/*
 * Builds and runs the report preview window: a dialog holding a toolbar, a TfrxPreview viewer and
 * a status bar with three panels. The constructor creates every action and routes the viewer's
 * callbacks (page change, state change, first pass, panel toggles, double click) back into the
 * form. Init then binds a report, shows or hides toolbar items from the report's button set and
 * copies the visible toolbar commands into a context menu. UpdateControls recomputes enabled and
 * visible state on each viewer state change, and the mirrored menu items copy it. Closing is
 * refused while the viewer runs or is locked, unless Close forces it.
 */
#include "report/preview/frxPreviewForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "common/frxErrors.h"
#include "common/frxFormat.h"
#include "common/frxRes.h"
#include "common/frxUtils.h"
#include "platform/frxPrompts.h"
#include "report/model/frxBands.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPDFExport.h"
#include "report/preview/frxPageSettings.h"

namespace {

QString res(const char *Key)
{
    return frxResources().Get(QString::fromLatin1(Key));
}

bool has(TfrxPreviewButtons Set, TfrxPreviewButton B)
{
    // Tests bit B of the button set: for B = 3 the set is shifted right by three and its lowest
    // bit is kept.
    return (Set >> unsigned(B)) & 1u;
}

QIcon buttonIcon(int Index)
{
    TfrxImageList &images = frxResources().PreviewButtonImages();
    // An index outside the image list gives an empty icon, so a missing image leaves the button
    // without an icon instead of failing.
    if (Index < 0 || Index >= images.Count())
        return QIcon();
    return QIcon(QPixmap::fromImage(images.Image(Index)));
}

} // namespace

TfrxPreviewForm::TPageSettingsDialog &TfrxPreviewForm::DefaultPageSettingsDialog()
{
    // A function-local static: every form copies this hook in its constructor, so assigning
    // through the returned reference changes the default only for forms built afterwards.
    static TPageSettingsDialog hook = frxShowPageSettings;
    return hook;
}

TfrxPreviewForm::TExportPdf &TfrxPreviewForm::DefaultExportPdf()
{
    // The default PDF export passes an empty options value, leaving every setting to frxExportPdf.
    static TExportPdf hook = [](TfrxPreviewPages *Pages, const QString &FileName, QString &Why) {
        return frxExportPdf(Pages, {}, FileName, Why);
    };
    return hook;
}

TfrxPreviewForm::TfrxPreviewForm(QWidget *Parent) : QDialog(Parent)
{
    // Each form keeps its own copies of the hooks; an empty hook hides the PDF commands in Init
    // and disables page setup in UpdateControls.
    PageSettingsDialog = DefaultPageSettingsDialog();
    ExportPdf = DefaultExportPdf();
    setWindowTitle(frxGet(100));
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(800, 600);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar = new QToolBar(this);
    ToolBar->setIconSize(QSize(16, 16));
    layout->addWidget(ToolBar);
    FPreview = new TfrxPreview(this);
    layout->addWidget(FPreview, 1);
    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    // Panel 0 has a fixed width and shows the page position or first-pass count; panels 1 and 2
    // stretch and hold the status message and the hint.
    for (int i = 0; i < 3; ++i) {
        Panel[i] = new QLabel(StatusBar);
        if (i == 0)
            Panel[i]->setFixedWidth(200);
        StatusBar->addWidget(Panel[i], i == 0 ? 0 : 1);
    }
    layout->addWidget(StatusBar);
    if (logicalDpiY() > 96)
        StatusBar->setFixedHeight(24);

    // Caption 0 means no caption; the icon text then falls back to the hint, so text-beside-icon
    // mode still shows a label. Slot is generic so it can take lambdas with or without the checked
    // argument.
    auto button = [this](int Caption, int Hint, int Image, auto Slot) {
        auto *a = new QAction(buttonIcon(Image), Caption ? frxGet(Caption) : QString(), this);
        a->setToolTip(frxGet(Hint));
        a->setStatusTip(frxGet(Hint));
        a->setIconText(Caption ? frxGet(Caption) : frxGet(Hint));
        connect(a, &QAction::triggered, this, Slot);
        ToolBar->addAction(a);
        return a;
    };
    PrintB = button(101, 102, 2, [this] { FPreview->Print(); });
    OpenB = button(103, 104, 0, [this] { FPreview->LoadFromFile(); });
    // Triggering this action itself does nothing; its commands come from the menu attached below.
    SaveB = button(105, 106, 1, [] {});
    SaveMenu = new QMenu(this);
    SaveItem = SaveMenu->addAction(res("clFP3files") + QStringLiteral("..."), this, [this] { FPreview->SaveToFile(); });
    ExportSep = SaveMenu->addSeparator();
    // One menu entry per registered export filter; each lambda keeps the filter pointer for
    // ExportWith.
    for (TfrxCustomExportFilter *f : frxExportFilters())
        SaveMenu->addAction(f->GetDescription() + QStringLiteral("..."), this, [this, f] { ExportWith(f); });
    PdfItem = SaveMenu->addAction(frxGet(151) + QStringLiteral("..."), this, [this] { ExportToPdf(); });
    SaveB->setMenu(SaveMenu);
    // InstantPopup makes a click open the menu at once instead of triggering the empty action.
    if (auto *tb = qobject_cast<QToolButton *>(ToolBar->widgetForAction(SaveB)))
        tb->setPopupMode(QToolButton::InstantPopup);
    PdfB = button(0, 151, 24, [this] { ExportToPdf(); });
    EmailB = button(0, 152, 23, [] {});
    FindB = button(109, 110, 4, [this] { FPreview->Find(); });
    Sep1 = ToolBar->addSeparator();
    // Each step adds 0.25 to the zoom factor, e.g. 1.0 becomes 1.25 (125%).
    ZoomPlusB = button(124, 125, 15, [this] { FPreview->SetZoom(FPreview->Zoom() + 0.25); });
    ZoomCB = new QComboBox(ToolBar);
    ZoomCB->setEditable(true);
    // NoInsert keeps typed text out of the list, so indexes 6 and 7 stay the page-width and
    // whole-page entries that ApplyZoomText compares against.
    ZoomCB->setInsertPolicy(QComboBox::NoInsert);
    ZoomCB->setToolTip(frxGet(119));
    ZoomCB->addItems({QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                      QStringLiteral("150%"), QStringLiteral("200%"), res("zmPageWidth"), res("zmWholePage")});
    ZoomCB->setMinimumContentsLength(10);
    ZoomCBAction = ToolBar->addWidget(ZoomCB);
    connect(ZoomCB, &QComboBox::activated, this, [this] { ApplyZoomText(); });
    connect(ZoomCB->lineEdit(), &QLineEdit::returnPressed, this, [this] { ApplyZoomText(); });
    ZoomMinusB = button(126, 127, 16, [this] { FPreview->SetZoom(FPreview->Zoom() - 0.25); });
    FullScreenBtn = button(0, 150, 22, [this] { SetFullScreen(!FFullScreen); });
    Sep2 = ToolBar->addSeparator();
    // Checkable: the slot receives the new checked state and passes it to the viewer.
    OutlineB = button(128, 129, 12, [this](bool on) { FPreview->SetOutlineVisible(on); });
    OutlineB->setCheckable(true);
    ThumbB = button(130, 131, 5, [this](bool on) { FPreview->SetThumbnailVisible(on); });
    ThumbB->setCheckable(true);
    PageSettingsB = button(120, 121, 7, [this] { PageSetupDlg(); });
    DesignerB = button(132, 133, 21, [] {});
    Sep5 = ToolBar->addSeparator();
    FirstB = button(134, 135, 8, [this] { FPreview->First(); });
    PriorB = button(136, 137, 9, [this] { FPreview->Prior(); });
    PageE = new QLineEdit(ToolBar);
    PageE->setToolTip(frxGet(142));
    // Only digits, including the empty text, can be typed; ApplyPageText handles the empty case.
    PageE->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), PageE));
    PageE->setFixedWidth(48);
    PageEAction = ToolBar->addWidget(PageE);
    connect(PageE, &QLineEdit::returnPressed, this, [this] { ApplyPageText(); });
    OfNL = new QLabel(ToolBar);
    OfNL->setContentsMargins(4, 0, 4, 0);
    OfNLAction = ToolBar->addWidget(OfNL);
    NextB = button(138, 139, 10, [this] { FPreview->Next(); });
    LastB = button(140, 141, 11, [this] { FPreview->Last(); });
    // The close button is text-only; UpdateControls relabels it as cancel while the report is
    // running.
    CancelB = new QAction(res("clClose"), this);
    connect(CancelB, &QAction::triggered, this, [this] { CancelBClick(); });
    ToolBar->addAction(CancelB);
    if (auto *tb = qobject_cast<QToolButton *>(ToolBar->widgetForAction(CancelB)))
        tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Hidden until Init reads the report's button set.
    PdfB->setVisible(false);
    EmailB->setVisible(false);

    // The collapse, expand and separator items stay in the menu for good; BuildContextMenu appends
    // the mirrored commands after them.
    ContextMenu = new QMenu(this);
    CollapseItem = ContextMenu->addAction(frxGet(601), this, [this] { FPreview->ExpandAll(false); });
    ExpandItem = ContextMenu->addAction(frxGet(600), this, [this] { FPreview->ExpandAll(true); });
    DrillSep = ContextMenu->addSeparator();

    FPreview->OnPageChanged = [this](int PageNo) { UpdatePageStatus(PageNo); };
    FPreview->OnStateChanged = [this] { UpdateControls(); };
    FPreview->OnFirstPass = [this](int Count) {
        Panel[0]->setText(res("clFirstPass").trimmed() + QStringLiteral(" ") + QString::number(Count));
    };
    FPreview->OnPanelsChanged = [this] {
        OutlineB->setChecked(FPreview->OutlineVisible());
        ThumbB->setChecked(FPreview->ThumbnailVisible());
    };
    FPreview->OnDblClick = [this] {
        if (FFullScreen)
            SetFullScreen(false);
    };
    connect(FPreview, &TfrxPreview::zoomChanged, this, [this] { UpdateZoomBox(); });
    // When the program becomes active again while this modal form is minimized, the form is
    // restored and activated; changeEvent minimizes the other windows when it is minimized.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState State) {
        if (State == Qt::ApplicationActive && isModal() && isVisible() && (windowState() & Qt::WindowMinimized)) {
            setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            activateWindow();
        }
    });
    // Initial state before any report is bound: page 1 of zero pages.
    UpdateZoomBox();
    UpdatePageStatus(1);
    UpdateControls();
}

TfrxPreviewForm::~TfrxPreviewForm()
{
    // FReport is cleared before the notification, so any call back into this form during it finds
    // no report.
    if (FReport) {
        TfrxReport *r = FReport;
        FReport = nullptr;
        r->PreviewWindowDestroyed(this);
    }
}

// ---- The report's side -------------------------------------------------------------------------------------

void TfrxPreviewForm::Init(TfrxReport *Report)
{
    // A null report resets the viewer and leaves the toolbar as it was.
    FReport = Report;
    FClosed = false;
    FPreview->Init(Report);
    if (!Report)
        return;
    const TfrxPreviewOptions *o = Report->PreviewOptions();
    FMaximized = o->Maximized;
    const TfrxPreviewButtons b = o->Buttons;
    ToolBar->setToolButtonStyle(o->ShowCaptions ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    PrintB->setVisible(has(b, pbPrint));
    OpenB->setVisible(has(b, pbLoad));
    // The save button shows when either saving or exporting is allowed; the menu entries below are
    // filtered one by one.
    SaveB->setVisible(has(b, pbSave) || has(b, pbExport));
    SaveItem->setVisible(has(b, pbSave));
    ExportSep->setVisible(has(b, pbExport) && has(b, pbSave));
    for (QAction *a : SaveMenu->actions())
        if (a != SaveItem && a != ExportSep)
            a->setVisible(has(b, pbExport) && (a != PdfItem || bool(ExportPdf)));
    PdfB->setVisible(has(b, pbExportQuick) && bool(ExportPdf));
    EmailB->setVisible(false);
    FindB->setVisible(has(b, pbFind));
    const bool zoom = has(b, pbZoom);
    ZoomPlusB->setVisible(zoom);
    ZoomCBAction->setVisible(zoom);
    ZoomMinusB->setVisible(zoom);
    // Full screen needs the zoom bit and the absence of pbNoFullScreen.
    FullScreenBtn->setVisible(zoom && !has(b, pbNoFullScreen));
    Sep1->setVisible(zoom);
    OutlineB->setVisible(has(b, pbOutline));
    ThumbB->setVisible(has(b, pbOutline));
    PageSettingsB->setVisible(has(b, pbPageSetup));
    DesignerB->setVisible(has(b, pbEdit));
    // The separator shows only when something in its group is visible.
    Sep2->setVisible(PageSettingsB->isVisible() || DesignerB->isVisible());
    const bool nav = has(b, pbNavigator);
    for (QAction *a : {FirstB, PriorB, PageEAction, OfNLAction, NextB, LastB, Sep5})
        a->setVisible(nav);
    CancelB->setVisible(!has(b, pbNoClose));
    setWindowTitle(Report->ReportOptions()->Name.isEmpty() ? frxGet(100) : Report->ReportOptions()->Name);
    OutlineB->setChecked(FPreview->OutlineVisible());
    ThumbB->setChecked(FPreview->ThumbnailVisible());
    // Must follow the visibility settings above, because BuildContextMenu copies only actions
    // visible at this point.
    BuildContextMenu();
    UpdateZoomBox();
    UpdatePageStatus(FPreview->PageNo());
    UpdateControls();
}

void TfrxPreviewForm::ShowModal()
{
    setModal(true);
    if (FMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    frxPrompts().ExecDialog(this);
}

// The program's multiple-document area: the central widget of its active
// main window, else of the first main window that has one.
static QMdiArea *programMdiArea()
{
    // Gives null for a window that is not a main window, or whose central widget is not a document
    // area.
    auto areaOf = [](QWidget *w) {
        auto *main = qobject_cast<QMainWindow *>(w);
        return main ? qobject_cast<QMdiArea *>(main->centralWidget()) : nullptr;
    };
    if (QMdiArea *a = areaOf(QApplication::activeWindow()))
        return a;
    // Only visible top-level windows are considered after the active one.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (QMdiArea *a = w->isVisible() ? areaOf(w) : nullptr)
            return a;
    return nullptr;
}

void TfrxPreviewForm::ShowModeless(bool OwnTaskbarButton)
{
    setModal(false);
    // A modeless form frees itself when closed.
    setAttribute(Qt::WA_DeleteOnClose);
    // Not a window of its own: a child of the program's document area, when
    // it has one (else an ordinary window).
    if (!OwnTaskbarButton && !parentWidget())
        if (QMdiArea *area = programMdiArea()) {
            // addSubWindow wraps the form in a frame inside the area; the frame is freed on close
            // as well.
            QMdiSubWindow *sub = area->addSubWindow(this);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            if (FMaximized)
                sub->setWindowState(sub->windowState() | Qt::WindowMaximized);
            // The form is shown only when the prompts layer reports that the frame was shown.
            if (frxPrompts().ShowWindow(sub))
                show();
            return;
        }
    if (FMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    frxPrompts().ShowWindow(this);
}

void TfrxPreviewForm::Close()
{
    // When the report no longer names this form as its preview form or preview, the viewer drops
    // its pages and the form forgets the report before closing.
    if (FReport && FReport->PreviewForm() != this && FReport->Preview() != this) {
        // The report is going away: nothing of it may be touched any more.
        FPreview->UnInit(FPreview->PreviewPages());
        FReport = nullptr;
    }
    // The flag lets CanClose pass even while running or locked, and is reset so later user closes
    // are checked again.
    FForceClose = true;
    close();
    FForceClose = false;
}

void TfrxPreviewForm::ProgressStart()
{
    FPreview->ProgressStart();
}

void TfrxPreviewForm::Progress(int Page)
{
    FPreview->Progress(Page);
}

void TfrxPreviewForm::ProgressStop()
{
    FPreview->ProgressStop();
    // Clears the status message left by progress reporting.
    Panel[1]->clear();
}

void TfrxPreviewForm::SetStatusMessage(const QString &Text)
{
    Panel[1]->setText(Text);
}

void TfrxPreviewForm::SetHintMessage(const QString &Text)
{
    Panel[2]->setText(Text);
}

QString TfrxPreviewForm::StatusText(int Index) const
{
    // An index outside 0 to 2 gives an empty string.
    return Index >= 0 && Index < 3 ? Panel[Index]->text() : QString();
}

// ---- State of the controls -------------------------------------------------------------------------------------

bool TfrxPreviewForm::HasDrillDown() const
{
    if (!FReport)
        return false;
    // Scans every object of the report for a group header with drill-down on; this runs on each
    // UpdateControls.
    for (TfrxComponent *c : FReport->AllObjects())
        if (auto *g = frx_cast<TfrxGroupHeader>(c); g && g->DrillDown())
            return true;
    return false;
}

void TfrxPreviewForm::UpdateControls()
{
    const bool running = FPreview->Running();
    const bool locked = FPreview->Locked();
    const bool pages = FPreview->PageCount() > 0;
    // Commands that read the prepared pages need a finished, unlocked run with at least one page.
    const bool ready = !running && !locked && pages;
    for (QAction *a : {PrintB, SaveB, PdfB, EmailB, FindB, PageSettingsB})
        a->setEnabled(ready);
    OpenB->setEnabled(!running && !locked);
    // Set again after the loop because page setup also needs a dialog hook.
    PageSettingsB->setEnabled(ready && bool(PageSettingsDialog));
    DesignerB->setEnabled(!running && FReport && FReport->PreviewOptions()->AllowEdit);
    const bool drill = !running && HasDrillDown();
    CollapseItem->setVisible(drill);
    ExpandItem->setVisible(drill);
    DrillSep->setVisible(drill);
    CancelB->setText(running ? res("clCancel") : res("clClose"));
    // Each mirrored menu item copies the enabled and visible state of its toolbar action.
    for (const auto &m : FMenuMirror) {
        m.second->setEnabled(m.first->isEnabled());
        m.second->setVisible(m.first->isVisible());
    }
}

void TfrxPreviewForm::BuildContextMenu()
{
    // Qt removes a deleted action from every widget it was added to, so the second loop finds only
    // the old separators and removes them.
    for (const auto &m : FMenuMirror)
        delete m.second;
    FMenuMirror.clear();
    for (QAction *a : ContextMenu->actions())
        if (a != CollapseItem && a != ExpandItem && a != DrillSep)
            delete a;
    int separators = 0;
    // Copies toolbar actions up to the second separator, hidden or not: Print, Open, Save, PDF,
    // Email and Find, a menu separator for Sep1, then zoom in, zoom out and full screen, stopping
    // at Sep2.
    for (QAction *a : ToolBar->actions()) {
        if (a->isSeparator()) {
            if (++separators == 2)
                break;
            ContextMenu->addSeparator();
            continue;
        }
        // Hidden, checkable, tooltip-less and widget-based actions (zoom box, page edit, page
        // count) are skipped; actions hidden now stay out until the next rebuild.
        if (!a->isVisible() || a->isCheckable() || a->toolTip().isEmpty() || qobject_cast<QWidgetAction *>(a))
            continue;
        if (a == CancelB)
            continue;
        auto *item = new QAction(a->icon(), a->toolTip(), ContextMenu);
        // The save entry shares the toolbar's save menu as a submenu; other entries forward their
        // trigger to the toolbar action.
        if (a->menu())
            item->setMenu(a->menu());
        else
            connect(item, &QAction::triggered, a, &QAction::trigger);
        ContextMenu->addAction(item);
        FMenuMirror.append(std::make_pair(a, item));
    }
}

void TfrxPreviewForm::changeEvent(QEvent *Event)
{
    QDialog::changeEvent(Event);
    // Only a modal form that becomes minimized takes the other visible windows down with it.
    if (Event->type() != QEvent::WindowStateChange || !isModal() || !(windowState() & Qt::WindowMinimized))
        return;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->isWindow() && !(w->windowState() & Qt::WindowMinimized))
            w->setWindowState(w->windowState() | Qt::WindowMinimized);
}

void TfrxPreviewForm::contextMenuEvent(QContextMenuEvent *Event)
{
    ContextMenu->popup(Event->globalPos());
}

void TfrxPreviewForm::UpdatePageStatus(int PageNo)
{
    const int count = FPreview->PageCount();
    // Fills the page-of text from the resource format, e.g. page 3 and count 10 give that pair in
    // the resource's wording.
    Panel[0]->setText(Format(res("clPageOf"), {PageNo, count}));
    OfNL->setText(Format(res("clOf"), {count}));
    PageE->setText(QString::number(PageNo));
    // Keeps the page store's current page in step with the viewer.
    if (FReport && FPreview->PreviewPages())
        FPreview->PreviewPages()->CurPreviewPage = PageNo;
}

void TfrxPreviewForm::UpdateZoomBox()
{
    // Shows the zoom as a rounded percentage, e.g. 1.254 shows as "125%".
    ZoomCB->setEditText(QString::number(frxRound(FPreview->Zoom() * 100)) + QStringLiteral("%"));
}

bool TfrxPreviewForm::Visible(QAction *Button) const
{
    return Button->isVisible();
}

// ---- Commands -----------------------------------------------------------------------------------------------------

void TfrxPreviewForm::ApplyZoomText()
{
    const QString text = ZoomCB->currentText();
    // Compares with list entries 6 and 7, the page-width and whole-page texts.
    if (text == ZoomCB->itemText(6)) {
        FPreview->SetZoomMode(zmPageWidth);
    } else if (text == ZoomCB->itemText(7)) {
        FPreview->SetZoomMode(zmWholePage);
    } else {
        QString s = text;
        // The first '%' becomes a space and then all spaces go, so " 150 % " becomes "150" and a
        // zoom of 1.5.
        const qsizetype pct = s.indexOf(u'%');
        if (pct >= 0)
            s[pct] = u' ';
        s.remove(u' ');
        if (!s.isEmpty()) {
            try {
                FPreview->SetZoom(frxStrToFloat(s) / 100);
            } catch (const EfrxError &) {
                // Not a number: the box shows the zoom again.
            }
        }
    }
    // Always rewrites the box, so after any entry it shows the zoom actually in effect.
    UpdateZoomBox();
}

void TfrxPreviewForm::ApplyPageText()
{
    bool ok = false;
    // Parsed as 64-bit before the int cast, so a long number is clamped instead of overflowing:
    // "99999999999" with 10 pages goes to page 10, "0" to page 1; empty text only refreshes the
    // display.
    const qlonglong n = PageE->text().toLongLong(&ok);
    if (ok)
        FPreview->SetPageNo(int(std::clamp<qlonglong>(n, 1, std::max(1, FPreview->PageCount()))));
    UpdatePageStatus(FPreview->PageNo());
}

bool TfrxPreviewForm::PageSetupDlg()
{
    TfrxCustomPreviewPages *pages = FPreview->PreviewPages();
    if (FPreview->Running() || FPreview->Locked() || !PageSettingsDialog || !pages || !FReport
        || FPreview->PageCount() == 0)
        return false;
    // Converts the 1-based page number to the store's 0-based index.
    const int index = FPreview->PageNo() - 1;
    // The page belongs to the store's page cache: while the dialog is open
    // the cache must not let it go.
    TfrxPreviewOptions *o = FReport->PreviewOptions();
    const int keep = o->PagesInCache;
    // Raised cache size, restored on every exit, including the error path.
    o->PagesInCache = std::max(keep, 100000);
    TfrxReportPage *page = pages->GetPage(index);
    bool rebuild = false;
    bool ok = false;
    try {
        ok = page && PageSettingsDialog(page, FReport, rebuild);
    } catch (const EfrxError &e) {
        o->PagesInCache = keep;
        frxShowError(e.Message(), this);
        return false;
    }
    o->PagesInCache = keep;
    if (!ok)
        return false;
    // A rebuild copies the edited page's paper and margins to every report page and prepares the
    // report again; otherwise only the one prepared page is replaced, with the viewer locked.
    if (rebuild) {
        for (int i = 0; i < FReport->PagesCount(); ++i) {
            auto *p = frx_cast<TfrxReportPage>(FReport->Pages(i));
            if (!p)
                continue;
            p->SetOrientation(page->Orientation());
            p->SetPaperWidth(page->PaperWidth());
            p->SetPaperHeight(page->PaperHeight());
            p->SetPaperSize(page->PaperSize());
            p->SetLeftMargin(page->LeftMargin());
            p->SetRightMargin(page->RightMargin());
            p->SetTopMargin(page->TopMargin());
            p->SetBottomMargin(page->BottomMargin());
        }
        FPreview->RefreshReport();
    } else {
        FPreview->Lock();
        pages->ModifyPage(index, page);
        FPreview->Unlock();
    }
    UpdatePageStatus(FPreview->PageNo());
    return true;
}

bool TfrxPreviewForm::ExportToPdf(const QString &FileName)
{
    // The PDF hook needs a TfrxPreviewPages store; any other kind of store turns the export off.
    auto *pages = dynamic_cast<TfrxPreviewPages *>(FPreview->PreviewPages());
    if (!ExportPdf || !pages || FPreview->Running() || FPreview->Locked() || FPreview->PageCount() == 0)
        return false;
    QString name = FileName;
    // An empty name opens a save dialog; cancelling it returns false without exporting.
    if (name.isEmpty()) {
        TfrxFileDialogOptions o;
        o.Filter = QStringLiteral("PDF (*.pdf)|*.pdf");
        o.DefaultExt = QStringLiteral("pdf");
        o.OverwritePrompt = true;
        if (!frxSaveFileDialog(this, o, name))
            return false;
    }
    pages->CurPreviewPage = FPreview->PageNo();
    // While locked, CanClose refuses ordinary closing; Unlock runs on every path after the export.
    FPreview->Lock();
    QString why;
    bool ok = false;
    try {
        ok = ExportPdf(pages, name, why);
    } catch (const EfrxError &e) {
        why = e.Message();
    } catch (const std::exception &e) {
        why = QString::fromUtf8(e.what());
    }
    FPreview->Unlock();
    if (!ok)
        frxShowError(why.isEmpty() ? QStringLiteral("The PDF file %1 was not written.").arg(name) : why, this);
    return ok;
}

bool TfrxPreviewForm::ExportWith(TfrxCustomExportFilter *Filter)
{
    TfrxCustomPreviewPages *pages = FPreview->PreviewPages();
    // Unlike the PDF export, an empty page count does not stop this export.
    if (!Filter || !pages || FPreview->Running() || FPreview->Locked())
        return false;
    pages->CurPreviewPage = FPreview->PageNo();
    bool ok = false;
    try {
        ok = pages->Export(Filter);
    } catch (const EfrxError &e) {
        frxShowError(e.Message(), this);
    }
    return ok;
}

void TfrxPreviewForm::SetFullScreen(bool On)
{
    // Repeating the current mode does nothing, so FSavedState is not overwritten.
    if (On == FFullScreen)
        return;
    FFullScreen = On;
    ToolBar->setVisible(!On);
    StatusBar->setVisible(!On);
    if (On) {
        // The window state from before full screen is saved and restored on leaving it.
        FSavedState = windowState();
        setWindowState(Qt::WindowFullScreen);
    } else {
        setWindowState(FSavedState);
    }
}

bool TfrxPreviewForm::CanClose() const
{
    return FForceClose || (!FPreview->Running() && !FPreview->Locked());
}

void TfrxPreviewForm::CancelBClick()
{
    // While a run is in progress the button cancels it; otherwise it closes the form.
    if (FPreview->Running())
        FPreview->Cancel();
    else
        close();
}

void TfrxPreviewForm::reject()
{
    // Escape through QDialog cancels a running report instead of closing the form at once.
    CancelBClick();
}

void TfrxPreviewForm::closeEvent(QCloseEvent *Event)
{
    if (!CanClose()) {
        Event->ignore();
        return;
    }
    Event->accept();
    // FClosed makes OnClosePreview fire only once per Init, however many close events arrive.
    if (!FClosed) {
        FClosed = true;
        if (FReport && FReport->OnClosePreview)
            FReport->OnClosePreview(FReport);
    }
    // Ends a modal exec with the Rejected result.
    QDialog::done(QDialog::Rejected);
    // Inside a document area the frame around the window goes too (it owns
    // the window and frees both).
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()); frame && frame->isVisible())
        QMetaObject::invokeMethod(frame, &QWidget::close, Qt::QueuedConnection);
}

bool TfrxPreviewForm::HandleKey(int Key, Qt::KeyboardModifiers Modifiers)
{
    // Each Ctrl shortcut below consumes its key even when the command is hidden or disabled.
    const bool ctrl = Modifiers & Qt::ControlModifier;
    if (ctrl) {
        switch (Key) {
        case Qt::Key_P:
            if (Visible(PrintB) && PrintB->isEnabled())
                PrintB->trigger();
            return true;
        case Qt::Key_S:
            // Saves straight to file, skipping the menu, and only when the save entry is offered.
            if (Visible(SaveB) && SaveItem->isVisible() && SaveB->isEnabled())
                FPreview->SaveToFile();
            return true;
        case Qt::Key_F:
            if (Visible(FindB) && FindB->isEnabled())
                FindB->trigger();
            return true;
        case Qt::Key_O:
            if (Visible(OpenB) && OpenB->isEnabled())
                OpenB->trigger();
            return true;
        default: break;
        }
    }
    switch (Key) {
    case Qt::Key_Escape: CancelBClick(); return true;
    case Qt::Key_F11: SetFullScreen(!FFullScreen); return true;
    case Qt::Key_F1: frxResources().Help(this); return true;
    case Qt::Key_F3:
        if (Visible(FindB))
            FPreview->FindNext();
        return true;
    default: break;
    }
    // Keys not handled here go to the viewer, whose answer decides whether the event is consumed.
    return FPreview->HandleKey(Key, Modifiers);
}

void TfrxPreviewForm::keyPressEvent(QKeyEvent *Event)
{
    // Return and Enter are swallowed so the dialog never acts on a default button; the zoom box
    // and page edit handle them themselves.
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        Event->accept();
        return;
    }
    if (HandleKey(Event->key(), Event->modifiers()))
        Event->accept();
    else
        QDialog::keyPressEvent(Event);
}

// ---- Registration ----------------------------------------------------------------------------------------------

void frxRegisterPreviewWindow()
{
    // Replaces the report services' factory so that reports create this form as their preview
    // window.
    frxReportServices().CreatePreviewWindow = [](TfrxReport *) -> TfrxReportPreviewWindow * {
        // No window in a program without widgets, nor under prompts that
        // never show one (a command-line tool): the report is then prepared
        // and says that there is no preview window.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()) ||
            dynamic_cast<TfrxConsolePrompts *>(&frxPrompts()))
            return nullptr;
        return new TfrxPreviewForm();
    };
}
