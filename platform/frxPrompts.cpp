/*
 * Shows messages, file, password, input, colour, font and print dialogs through a replaceable
 * TfrxPrompts object. The frx* functions send every prompt to frxPrompts(): the object installed
 * with frxSetPrompts, or else a static TfrxQtPrompts built on the toolkit's dialogs.
 * TfrxConsolePrompts writes each message as one line to stderr and answers without asking. Its
 * window calls also only write a line and report that nothing was shown. The base defaults of the
 * optional prompts answer false or 0. The file-dialog wrappers turn a chosen name into a cleaned
 * absolute path, and the save dialog also adds the default extension.
 */
#include "platform/frxPrompts.h"

#include <QColorDialog>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

namespace {

// Built on first use only, that is when no other prompts object has been installed.
TfrxQtPrompts &qtPrompts()
{
    static TfrxQtPrompts prompts;
    return prompts;
}

// Null means the Qt prompts; frxSetPrompts stores the pointer as given and nothing here deletes
// it.
TfrxPrompts *currentPrompts = nullptr;

struct TButtonMap
{
    TfrxMsgButton Our;
    QMessageBox::StandardButton Qt;
};

// One table maps buttons both ways: Our flags to the toolkit's buttons when building a box, and
// the clicked toolkit button back to Our result.
const TButtonMap buttonMap[] = {
    {mbOK, QMessageBox::Ok},         {mbCancel, QMessageBox::Cancel},
    {mbYes, QMessageBox::Yes},       {mbNo, QMessageBox::No},
    {mbAbort, QMessageBox::Abort},   {mbRetry, QMessageBox::Retry},
    {mbIgnore, QMessageBox::Ignore}, {mbYesToAll, QMessageBox::YesToAll},
    {mbNoToAll, QMessageBox::NoToAll}, {mbClose, QMessageBox::Close},
};

// A relative name is made absolute against the initial folder, or the current folder when that is
// empty. For example, "a.txt" with "/tmp/x" gives "/tmp/x/a.txt". Empty and absolute names pass
// unchanged.
QString resolve(const QString &fileName, const QString &initialDir)
{
    if (fileName.isEmpty() || QDir::isAbsolutePath(fileName))
        return fileName;
    const QString base = initialDir.isEmpty() ? QDir::currentPath() : initialDir;
    return QDir(base).absoluteFilePath(fileName);
}

// The toolkit's own dialog (not a native one) opens with columns of fixed
// widths that cut their headings and values, the more so in languages with
// longer words. It is made a little larger, and its columns are sized each
// time a folder is shown: size and date to their headings and the widest
// value they can hold, the type to its heading and values (at most a third
// of the list), the name to the rest.
void fitColumns(QFileDialog &dialog)
{
    // Without a list view named treeView that has at least the four columns sized below, the
    // dialog is left as it is.
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!view || view->header()->count() < 4)
        return;
    // Grows the dialog to at least 760 x 460 but never shrinks it.
    dialog.resize(dialog.size().expandedTo(QSize(760, 460)));
    auto fit = [view] {
        QHeaderView *header = view->header();
        const QFontMetrics fm = view->fontMetrics();
        // Room for the focus frame on both sides plus 12 pixels, added to measured text widths.
        const int pad = 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 12;
        // The values the file model shows, in its own formats.
        const QLocale locale = QLocale::system();
        const QString widestSize = locale.formattedDataSize(qint64(1023.88 * 1024 * 1024));
        const QString widestDate =
            locale.toString(QDateTime(QDate(2000, 12, 28), QTime(22, 22, 22)), QLocale::ShortFormat);
        const int width = view->viewport()->width();
        const int size = qMax(header->sectionSizeHint(1), fm.horizontalAdvance(widestSize) + pad);
        // The type column is as wide as its widest value, but not wider than a third of the
        // visible list, unless its heading needs more.
        const int type = qMax(header->sectionSizeHint(2), qMin(static_cast<QAbstractItemView *>(view)->sizeHintForColumn(2), width / 3));
        const int date = qMax(header->sectionSizeHint(3), fm.horizontalAdvance(widestDate) + pad);
        header->resizeSection(1, size);
        header->resizeSection(2, type);
        header->resizeSection(3, date);
        // The name column takes what remains and never shrinks below its heading.
        header->resizeSection(0, qMax(header->sectionSizeHint(0), width - size - type - date));
    };
    if (auto *model = dialog.findChild<QFileSystemModel *>())
        QObject::connect(model, &QFileSystemModel::directoryLoaded, view, fit, Qt::QueuedConnection);
    QTimer::singleShot(0, view, fit);
}

void setUpDialog(QFileDialog &dialog, const TfrxFileDialogOptions &options)
{
    if (!options.InitialDir.isEmpty())
        dialog.setDirectory(options.InitialDir);
    const QStringList filters = frxFilterToQt(options.Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // FilterIndex counts from 1, so 1 selects the first filter; 0 or a value past the end
        // leaves the dialog's own choice.
        const int index = options.FilterIndex - 1;
        if (index >= 0 && index < filters.size())
            dialog.selectNameFilter(filters[index]);
    }
    if (!options.DefaultExt.isEmpty())
        dialog.setDefaultSuffix(options.DefaultExt);
    if (!options.FileName.isEmpty())
        dialog.selectFile(options.FileName);
    fitColumns(dialog);
}

} // namespace

TfrxMsgButton TfrxQtPrompts::MessageBox(QWidget *parent, const QString &caption,
                                        const QString &text, TfrxMsgIcon icon,
                                        TfrxMsgButtons buttons, TfrxMsgButton defaultButton)
{
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case TfrxMsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case TfrxMsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case TfrxMsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case TfrxMsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case TfrxMsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    // A box without buttons could not be answered, so none means OK.
    if (buttons == mbNone)
        buttons = mbOK;
    QMessageBox::StandardButtons qtButtons;
    for (const TButtonMap &m : buttonMap)
        if (buttons & m.Our)
            qtButtons |= m.Qt;
    box.setStandardButtons(qtButtons);
    // "All" has no standard button of the toolkit.
    QPushButton *all = nullptr;
    // A toolkit button cannot stand for All, so a custom one is added; it is identified by
    // clickedButton below, not by the exec result.
    if (buttons & mbAll)
        all = box.addButton(QMessageBox::tr("All"), QMessageBox::YesRole);
    // A default button is set only when it is also one of the buttons shown.
    for (const TButtonMap &m : buttonMap)
        if (defaultButton == m.Our && (buttons & m.Our))
            box.setDefaultButton(m.Qt);
    if (all && defaultButton == mbAll)
        box.setDefaultButton(all);
    const int result = box.exec();
    if (all && box.clickedButton() == all)
        return mbAll;
    for (const TButtonMap &m : buttonMap)
        if (result == m.Qt)
            return m.Our;
    // Closed without a button: the box's cancelling answer.
    for (TfrxMsgButton b : {mbCancel, mbNo, mbClose, mbOK})
        if (buttons & b)
            return b;
    return mbCancel;
}

bool TfrxQtPrompts::OpenFileDialog(QWidget *parent, const TfrxFileDialogOptions &options,
                                   QString &fileName)
{
    QFileDialog dialog(parent, options.Title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // With MustExist the dialog accepts only an existing file, otherwise any typed name.
    dialog.setFileMode(options.MustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    setUpDialog(dialog, options);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().constFirst();
    return true;
}

bool TfrxQtPrompts::SaveFileDialog(QWidget *parent, const TfrxFileDialogOptions &options,
                                   QString &fileName)
{
    QFileDialog dialog(parent, options.Title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The toolkit's flag is the inverse of OverwritePrompt: asking before overwriting means not
    // setting it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.OverwritePrompt);
    setUpDialog(dialog, options);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().constFirst();
    return true;
}

namespace {

// A key, drawn anew for the password window (32 x 32).
QPixmap keyPicture()
{
    // Transparent background, so only the key is visible on the dialog.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x80, 0x60, 0x00), 1.5));
    p.setBrush(QColor(0xF0, 0xC0, 0x30));
    p.drawEllipse(QRectF(2, 2, 14, 14));
    p.setBrush(QColor(0xFF, 0xF4, 0xD0));
    p.drawEllipse(QRectF(6, 6, 6, 6));
    p.setBrush(QColor(0xF0, 0xC0, 0x30));
    const QPointF shaft[] = {{14, 13}, {29, 28}, {27, 30}, {24, 27}, {22, 29}, {20, 27}, {22, 25}, {12, 15}};
    p.drawPolygon(shaft, 8);
    return pm;
}

// The password window: a picture, the prompt, a masked edit, OK and Cancel,
// placed as the engine's other small dialogs are (client 252 x 92).
class TfrxPasswordForm : public QDialog
{
public:
    TfrxPasswordForm(QWidget *parent, const QString &caption, const QString &prompt, const QString &okText,
                     const QString &cancelText)
        : QDialog(parent)
    {
        setObjectName(QStringLiteral("frxPasswordForm"));
        setWindowTitle(caption);
        QFont font(QStringLiteral("Tahoma"));
        font.setPixelSize(11);
        setFont(font);
        // Fixed size and absolute pixel geometry, with no layout: every widget is placed by hand
        // below.
        setFixedSize(252, 92);
        Image1 = new QLabel(this);
        Image1->setGeometry(8, 8, 32, 32);
        Image1->setPixmap(keyPicture());
        PasswordL = new QLabel(prompt, this);
        PasswordL->setGeometry(88, 8, 157, 16);
        PasswordE = new QLineEdit(this);
        PasswordE->setGeometry(88, 28, 157, 21);
        PasswordE->setEchoMode(QLineEdit::Password);
        // The caller's texts of OK and Cancel, else the toolkit's own.
        const QDialogButtonBox standard(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        OkB = new QPushButton(okText.isEmpty() ? standard.button(QDialogButtonBox::Ok)->text() : okText, this);
        CancelB = new QPushButton(
            cancelText.isEmpty() ? standard.button(QDialogButtonBox::Cancel)->text() : cancelText, this);
        OkB->setGeometry(88, 60, 75, 25);
        CancelB->setGeometry(168, 60, 75, 25);
        OkB->setDefault(true);
        connect(OkB, &QPushButton::clicked, this, &QDialog::accept);
        connect(CancelB, &QPushButton::clicked, this, &QDialog::reject);
        // For right-to-left languages each widget is mirrored horizontally: x becomes 252 - x -
        // width, so OK at 88 with width 75 moves to 89.
        if (QGuiApplication::isRightToLeft())
            for (QWidget *w : {static_cast<QWidget *>(Image1), static_cast<QWidget *>(PasswordL),
                               static_cast<QWidget *>(PasswordE), static_cast<QWidget *>(OkB),
                               static_cast<QWidget *>(CancelB)})
                w->move(width() - w->x() - w->width(), w->y());
        PasswordE->setFocus();
    }

    QLabel *Image1 = nullptr;
    QLabel *PasswordL = nullptr;
    QLineEdit *PasswordE = nullptr;
    QPushButton *OkB = nullptr;
    QPushButton *CancelB = nullptr;
};

} // namespace

bool TfrxQtPrompts::PasswordDialog(QWidget *parent, const QString &caption, const QString &prompt,
                                   const QString &okText, const QString &cancelText, QString &password)
{
    TfrxPasswordForm form(parent, caption, prompt, okText, cancelText);
    if (form.exec() != QDialog::Accepted)
        return false;
    // The form still exists here, so the edit's text can be read after exec returns.
    password = form.PasswordE->text();
    return true;
}

bool TfrxQtPrompts::InputQuery(QWidget *parent, const QString &caption, const QString &prompt, QString &value)
{
    bool ok = false;
    // The current value is offered for editing; on Cancel it is left unchanged.
    const QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok)
        value = text;
    return ok;
}

bool TfrxQtPrompts::ColorDialog(QWidget *parent, TColor &color)
{
    // The dialog returns an invalid colour when it is cancelled.
    const QColor c = QColorDialog::getColor(frxToQColor(frxColorToRGB(color)), parent);
    if (!c.isValid())
        return false;
    color = frxFromQColor(c);
    return true;
}

bool TfrxQtPrompts::FontDialog(QWidget *parent, TfrxFontChoice &font)
{
    QFont f(font.Name);
    f.setPointSize(std::max(1, font.Size));
    // Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out, read here and rebuilt the same way
    // below.
    f.setBold(font.Style & 1u);
    f.setItalic(font.Style & 2u);
    f.setUnderline(font.Style & 4u);
    f.setStrikeOut(font.Style & 8u);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, f, parent);
    if (!ok)
        return false;
    font.Name = chosen.family();
    // pointSize is not positive for a font sized in pixels; the previous size is kept then.
    font.Size = chosen.pointSize() > 0 ? chosen.pointSize() : font.Size;
    font.Style = (chosen.bold() ? 1u : 0u) | (chosen.italic() ? 2u : 0u) | (chosen.underline() ? 4u : 0u) |
                 (chosen.strikeOut() ? 8u : 0u);
    return true;
}

bool TfrxQtPrompts::PrintDialog(QWidget *parent, TfrxPrintChoice &choice)
{
    QPrinter printer;
    // At least one copy is offered, even when the choice holds 0 or less.
    printer.setCopyCount(std::max(1, choice.Copies));
    printer.setCollateCopies(choice.Collate);
    QPrintDialog dialog(&printer, parent);
    QAbstractPrintDialog::PrintDialogOptions options;
    if (choice.AllowPages)
        options |= QAbstractPrintDialog::PrintPageRange;
    if (choice.AllowSelection)
        options |= QAbstractPrintDialog::PrintSelection;
    if (choice.AllowPrintToFile)
        options |= QAbstractPrintDialog::PrintToFile;
    options |= QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize;
    dialog.setOptions(options);
    // Page limits are set only for a range that makes sense and ends above 0.
    if (choice.MaxPage >= choice.MinPage && choice.MaxPage > 0)
        dialog.setMinMax(choice.MinPage, choice.MaxPage);
    if (choice.Range == TfrxPrintChoice::Pages && choice.FromPage > 0) {
        dialog.setPrintRange(QAbstractPrintDialog::PageRange);
        // To is never below From: From 5 and To 3 show as pages 5 to 5.
        dialog.setFromTo(choice.FromPage, std::max(choice.FromPage, choice.ToPage));
    } else if (choice.Range == TfrxPrintChoice::Selection) {
        dialog.setPrintRange(QAbstractPrintDialog::Selection);
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.Copies = printer.copyCount();
    choice.Collate = printer.collateCopies();
    switch (dialog.printRange()) {
    case QAbstractPrintDialog::PageRange:
        choice.Range = TfrxPrintChoice::Pages;
        choice.FromPage = dialog.fromPage();
        choice.ToPage = dialog.toPage();
        break;
    case QAbstractPrintDialog::Selection: choice.Range = TfrxPrintChoice::Selection; break;
    default: choice.Range = TfrxPrintChoice::All; break;
    }
    // Counts as printing to a file only when PDF output and a file name were both chosen in the
    // dialog.
    choice.PrintToFile = printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
    return true;
}

bool TfrxQtPrompts::PrinterSetupDialog(QWidget *parent)
{
    QPrinter printer;
    QPageSetupDialog dialog(&printer, parent);
    // The page setup chosen lives only in this local printer; the caller learns only whether the
    // dialog was accepted.
    return dialog.exec() == QDialog::Accepted;
}

bool TfrxQtPrompts::ShowWindow(QWidget *window)
{
    window->show();
    return true;
}

int TfrxQtPrompts::ExecDialog(QDialog *dialog)
{
    return dialog->exec();
}

// ---- defaults of the optional prompts --------------------------------------------------

bool TfrxPrompts::InputQuery(QWidget *, const QString &, const QString &, QString &)
{
    // These defaults answer false (nothing shown, nothing changed), so a prompts object need not
    // provide every dialog.
    return false;
}

bool TfrxPrompts::ColorDialog(QWidget *, TColor &)
{
    return false;
}

bool TfrxPrompts::FontDialog(QWidget *, TfrxFontChoice &)
{
    return false;
}

bool TfrxPrompts::PrintDialog(QWidget *, TfrxPrintChoice &)
{
    return false;
}

bool TfrxPrompts::PrinterSetupDialog(QWidget *)
{
    return false;
}

bool TfrxPrompts::ShowWindow(QWidget *)
{
    return false;
}

int TfrxPrompts::ExecDialog(QDialog *)
{
    return 0;
}

TfrxPrompts &frxPrompts()
{
    // The installed prompts win; otherwise the Qt prompts answer.
    return currentPrompts ? *currentPrompts : qtPrompts();
}

TfrxPrompts *frxSetPrompts(TfrxPrompts *prompts)
{
    TfrxPrompts *previous = currentPrompts;
    currentPrompts = prompts;
    // Returns the prompts that were installed before, so a caller can put them back; passing null
    // returns to the Qt prompts.
    return previous;
}

QString frxApplicationTitle()
{
    return QGuiApplication::applicationDisplayName();
}

void frxShowMessage(const QString &text, QWidget *parent)
{
    frxPrompts().MessageBox(parent, frxApplicationTitle(), text, TfrxMsgIcon::None, mbOK, mbOK);
}

void frxShowError(const QString &text, QWidget *parent)
{
    frxPrompts().MessageBox(parent, frxApplicationTitle(), text, TfrxMsgIcon::Error, mbOK, mbOK);
}

TfrxMsgButton frxMessageBox(const QString &text, const QString &caption, TfrxMsgIcon icon,
                            TfrxMsgButtons buttons, TfrxMsgButton defaultButton, QWidget *parent)
{
    // An empty caption becomes the application's display name, as the two message helpers above
    // always use.
    return frxPrompts().MessageBox(parent, caption.isEmpty() ? frxApplicationTitle() : caption,
                                   text, icon, buttons, defaultButton);
}

bool frxOpenFileDialog(QWidget *parent, const TfrxFileDialogOptions &options, QString &fileName)
{
    QString chosen;
    // An empty name counts as cancelled, so fileName changes only on a real choice.
    if (!frxPrompts().OpenFileDialog(parent, options, chosen) || chosen.isEmpty())
        return false;
    fileName = QDir::cleanPath(resolve(chosen, options.InitialDir));
    return true;
}

bool frxSaveFileDialog(QWidget *parent, const TfrxFileDialogOptions &options, QString &fileName)
{
    QString chosen;
    if (!frxPrompts().SaveFileDialog(parent, options, chosen) || chosen.isEmpty())
        return false;
    // The extension is added after cleaning the path, so it is judged on the final file name.
    fileName = frxApplyDefaultExt(QDir::cleanPath(resolve(chosen, options.InitialDir)),
                                  options.DefaultExt);
    return true;
}

bool frxPasswordDialog(QWidget *parent, const QString &caption, const QString &prompt,
                       QString &password, const QString &okText, const QString &cancelText)
{
    return frxPrompts().PasswordDialog(parent, caption, prompt, okText, cancelText, password);
}

// Leading dots of ext are dropped, and it is added only when the last path element has no dot. So
// "dir.x/report" with ".pdf" gives "dir.x/report.pdf", while "a.b" stays as it is.
QString frxApplyDefaultExt(const QString &fileName, const QString &ext)
{
    QString e = ext;
    while (e.startsWith(QLatin1Char('.')))
        e.remove(0, 1);
    if (e.isEmpty() || fileName.isEmpty())
        return fileName;
    const QString last = QFileInfo(fileName).fileName();
    if (last.isEmpty() || last.contains(QLatin1Char('.')))
        return fileName;
    return fileName + QLatin1Char('.') + e;
}

// Pairs of description and patterns separated by '|' become toolkit filters.
// "Text|*.txt;*.log|All|*.*" gives "Text (*.txt *.log)" and "All (*)". A pair without patterns,
// and a description with no pattern part after it, are skipped.
QStringList frxFilterToQt(const QString &filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString &p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString t = p.trimmed();
            patterns << (t == QLatin1String("*.*") ? QStringLiteral("*") : t);
        }
        if (patterns.isEmpty())
            continue;
        result << parts[i].trimmed() + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) +
                      QLatin1Char(')');
    }
    return result;
}

// ---- Console prompts ---------------------------------------------------------------------

TfrxMsgButton TfrxConsolePrompts::MessageBox(QWidget *, const QString &caption, const QString &text,
                                             TfrxMsgIcon, TfrxMsgButtons buttons, TfrxMsgButton)
{
    // Line breaks become "; " so a message stays on one stderr line; CR LF is replaced first so it
    // yields one separator rather than two.
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral("; ")).replace(u'\n', QStringLiteral("; "));
    line.replace(u'\r', QStringLiteral("; "));
    if (!caption.isEmpty())
        line = caption + QStringLiteral(": ") + line;
    std::fputs((FPrefix + line + u'\n').toUtf8().constData(), stderr);
    std::fflush(stderr);
    if (buttons == mbNone)
        return mbOK;
    // The answer that changes nothing: "no", else the cancelling button.
    for (TfrxMsgButton b : {mbNo, mbNoToAll, mbCancel, mbAbort, mbClose, mbIgnore, mbOK})
        if (buttons & b)
            return b;
    // With none of those, the lowest button bit up to mbAll that is set.
    for (unsigned b = 1; b <= mbAll; b <<= 1)
        if (buttons & b)
            return TfrxMsgButton(b);
    return mbOK;
}

namespace {

// Writes one stderr line in place of a window, naming its title when it has one.
void consoleWindowLine(const QString &prefix, QWidget *window)
{
    const QString title = window->windowTitle();
    const QString line = prefix + QStringLiteral("a window cannot be shown here") +
                         (title.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(title)) + u'\n';
    std::fputs(line.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

} // namespace

bool TfrxConsolePrompts::ShowWindow(QWidget *window)
{
    consoleWindowLine(FPrefix, window);
    // False tells the caller that no window was shown.
    return false;
}

int TfrxConsolePrompts::ExecDialog(QDialog *dialog)
{
    consoleWindowLine(FPrefix, dialog);
    // 0 is the value QDialog::Rejected has, so callers see a dialog that was cancelled.
    return 0;
}
