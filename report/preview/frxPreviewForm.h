#pragma once

// The preview window: a TfrxPreview under a toolbar and above a status bar,
// the window the report opens for ShowReport / ShowPreparedReport.
//
// Toolbar, in order: Print, Open, Save (a menu: the prepared report file,
// then export filters and PDF), the quick PDF button, Find | Zoom in, the
// zoom box, Zoom out, Full screen | Outline, Thumbnails, Page settings, Edit
// | First, Prior, the page box with "of N", Next, Last, and Close (which
// reads "Cancel" while the report is being prepared). Each is shown only
// when its element is in PreviewOptions.Buttons; the keyboard shortcuts of
// a hidden button do nothing.
//
// The window refuses to close while the report is being prepared and while
// the preview is locked (printing, exporting, saving, loading); Esc then
// cancels the preparation instead.
//
// Two hooks stand for dialogs kept in their own files: PageSettingsDialog
// edits a prepared page (answering whether the report must be prepared
// again), and ExportPdf writes the prepared pages as a PDF file (answering
// why not). New windows take the hooks from DefaultPageSettingsDialog()
// (frxShowPageSettings) and DefaultExportPdf() (frxExportPdf of every page);
// a test may replace either on one window or for all new ones.

#include <QDialog>

#include <functional>

#include "report/model/frxReportInterfaces.h"
#include "report/preview/frxPreview.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QStatusBar;
class QToolBar;
class QToolButton;

class TfrxPreviewForm : public QDialog, public TfrxReportPreviewWindow
{
    Q_OBJECT
public:
    using TPageSettingsDialog = std::function<bool(TfrxReportPage *Page, TfrxReport *Report, bool &NeedRebuild)>;
    using TExportPdf = std::function<bool(TfrxPreviewPages *Pages, const QString &FileName, QString &Why)>;

    explicit TfrxPreviewForm(QWidget *Parent = nullptr);
    ~TfrxPreviewForm() override;

    // ---- What the report asks of its preview window ---------------------------------------------
    void Init(TfrxReport *Report) override;
    void ShowModal() override;
    void ShowModeless(bool OwnTaskbarButton) override;
    // Closes even while locked; when the report lets go of the window (it
    // is being destroyed), the window first detaches from it.
    void Close() override;
    void ProgressStart() override;
    void Progress(int Page) override;
    void ProgressStop() override;
    void SetStatusMessage(const QString &Text) override;
    void SetHintMessage(const QString &Text) override;

    TfrxPreview *Preview() const { return FPreview; }
    TfrxReport *Report() const { return FReport; }

    // ---- Hooks -------------------------------------------------------------------------------------------
    TPageSettingsDialog PageSettingsDialog;
    TExportPdf ExportPdf;
    static TPageSettingsDialog &DefaultPageSettingsDialog();
    static TExportPdf &DefaultExportPdf();

    // ---- Commands (the buttons' actions) -------------------------------------------------------------
    // The zoom box's text (or its page-width / whole-page item) applied; a
    // text that is not a number is ignored and the box shows the zoom again.
    void ApplyZoomText();
    // The page box's number applied (clamped to the pages); an empty box
    // shows the current page again.
    void ApplyPageText();
    // The page settings of the current page; false when cancelled.
    bool PageSetupDlg();
    // Asks for a file name when none is given; errors go through the prompts.
    bool ExportToPdf(const QString &FileName = QString());
    bool ExportWith(TfrxCustomExportFilter *Filter);
    void SetFullScreen(bool On);
    bool IsFullScreen() const { return FFullScreen; }
    // The close button: cancels a preparation, otherwise closes.
    void CancelBClick();
    bool CanClose() const;
    // The window's keys; false for keys it does not handle.
    bool HandleKey(int Key, Qt::KeyboardModifiers Modifiers);
    QString StatusText(int Panel) const;
    void UpdateControls();

    // ---- Controls --------------------------------------------------------------------------------------
    QToolBar *ToolBar;
    QAction *PrintB, *OpenB, *SaveB, *PdfB, *EmailB, *FindB, *Sep1, *ZoomPlusB, *ZoomCBAction, *ZoomMinusB,
        *FullScreenBtn, *Sep2, *OutlineB, *ThumbB, *PageSettingsB, *DesignerB, *Sep5, *FirstB, *PriorB,
        *PageEAction, *OfNLAction, *NextB, *LastB, *CancelB;
    QComboBox *ZoomCB;
    QLineEdit *PageE;
    QLabel *OfNL;
    QMenu *SaveMenu;
    QAction *SaveItem, *ExportSep, *PdfItem;
    QMenu *ContextMenu;
    QAction *CollapseItem, *ExpandItem, *DrillSep;
    QStatusBar *StatusBar;
    QLabel *Panel[3];

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void reject() override;
    void contextMenuEvent(QContextMenuEvent *Event) override;
    // A modal window minimised takes the program's other windows along;
    // the program activated again brings it back.
    void changeEvent(QEvent *Event) override;

private:
    void BuildContextMenu();
    void UpdatePageStatus(int PageNo);
    void UpdateZoomBox();
    bool HasDrillDown() const;
    bool Visible(QAction *Button) const;

    TfrxPreview *FPreview;
    TfrxReport *FReport = nullptr;
    bool FFullScreen = false;
    Qt::WindowStates FSavedState;
    bool FForceClose = false;
    bool FClosed = false;
    bool FMaximized = false;
    QList<std::pair<QAction *, QAction *>> FMenuMirror; // toolbar button, context-menu item
};

// Installs the preview window's factory in the report services; without a
// widget application (command-line tools) the factory makes no window.
void frxRegisterPreviewWindow();
