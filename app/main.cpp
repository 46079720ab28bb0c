/*
 * Builds the main window in code and carries out its commands: six single-line fields and a date
 * picker for one certificate, a menu whose items the large buttons trigger, and the commands for
 * data files, recent files and printing. FSaved holds the form as it was last loaded or saved, and
 * comparing FormData against it decides whether closing asks to save. Printing runs N7Click →
 * CorrectAll → preprint (certFill into FReport1) → ConfirmFit → ShowLayout, and each step can stop
 * the ones after it. The constructor's order matters: the controls come before the menu that
 * connects to their buttons, the starting date before the saved snapshot, and the layouts before
 * any print command can run.
 */
#include "app/main.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValidator>

#include "app/certificate.h"
#include "app/datepicker.h"
#include "common/frxErrors.h"
#include "app/fonts.h"
#include "app/layouts.h"
#include "app/picture.h"
#include "app/printoffset.h"
#include "app/vodfile.h"
#include "platform/frxColor.h"
#include "platform/frxPrompts.h"
#include "platform/frxSettings.h"
#include "report/model/frxReport.h"
#include "report/views/frxMemoView.h"

// Set by the first window constructed and cleared when that window is destroyed.
TfmMain *fmMain = nullptr;

namespace {

const QString captionMain = QStringLiteral("Свидетельство о профессии водителя (А6-автошкола)");

// Goes through vodFont, so the family list holds faces that really have the weight asked for, not
// Tahoma alone.
QFont tahoma(int pixelSize, bool bold)
{
    return vodFont(QStringLiteral("Tahoma"), pixelSize, bold);
}

QFrame *newPanel(const QString &name, QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    return panel;
}

QPushButton *newButton(const QString &name, const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

// A field holds one line: line breaks typed, pasted or set are removed as
// the text changes (the validator may rewrite the text and the cursor).
class TSingleLineValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Turns any text with line breaks into one without them, so it always answers Acceptable. For
    // "ab\ncd" with the cursor at 5 it gives "abcd" with the cursor at 4.
    State validate(QString &input, int &pos) const override
    {
        if (!input.contains(QLatin1Char('\n')) && !input.contains(QLatin1Char('\r')))
            return Acceptable;
        QString clean;
        clean.reserve(input.size());
        int cursor = pos;
        for (qsizetype i = 0; i < input.size(); ++i) {
            if (input[i] == QLatin1Char('\n') || input[i] == QLatin1Char('\r')) {
                // Only breaks before the cursor move it back; a break after the cursor leaves its
                // position unchanged.
                if (i < pos)
                    --cursor;
                continue;
            }
            clean += input[i];
        }
        input = clean;
        // The result is clamped so the cursor position can never become negative.
        pos = qMax(0, cursor);
        return Acceptable;
    }
};

void keepSingleLine(QLineEdit *edit)
{
    // The validator is parented to the field, so it is destroyed together with the field.
    edit->setValidator(new TSingleLineValidator(edit));
}

} // namespace

TfmMain::TfmMain(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(captionMain);
    // Children that set no font of their own inherit this 11-pixel regular font.
    setFont(tahoma(11, false));
    // The window colour is the button face colour.
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, windowPalette.color(QPalette::Button));
    setPalette(windowPalette);
    // CreateMenu connects to Button1 through BitBtn1, so the controls must exist first.
    CreateControls();
    CreateMenu();
    // Client area 615 x 397 under the menu bar, at the screen's top-left.
    resize(615, 397 + menuBar()->sizeHint().height());
    move(0, 0);
    FormCreate();
    // FormCreate has already set today's date, so the snapshot includes it and a fresh window does
    // not count as modified.
    FSaved = FormData();
    UpdateRecentMenu();
    LoadLayouts();
    if (!fmMain)
        fmMain = this;
    FPicture = new TfmPicture(this);
}

TfmMain::~TfmMain()
{
    if (fmMain == this)
        fmMain = nullptr;
}

// The required names come from certTexts of empty data: Memo1 to Memo6 and Memo_date, the objects
// certFill writes into. The template layout has no required objects. If the first load throws, the
// second is never tried.
void TfmMain::LoadLayouts()
{
    try {
        QStringList fields;
        for (const auto &text : certTexts(TCertificateData()))
            fields << text.first;
        TfrxProgramLayout certificate =
            frxLoadProgramLayout(frxCertificateLayoutPath, QStringLiteral("frxReport1"), fields);
        TfrxProgramLayout blank = frxLoadProgramLayout(frxTemplateLayoutPath, QStringLiteral("frxReport_shablon"));
        FReport1 = std::move(certificate.Report);
        FReportShablon = std::move(blank.Report);
        // A rejected replacement file is reported only after both layouts have been loaded, one
        // message for each layout.
        for (const TfrxProgramLayout *layout : {&certificate, &blank})
            if (!layout->RejectedPath.isEmpty())
                frxShowError(QStringLiteral("Макет %1 не прочитан: %2\nПечатается встроенный макет.")
                                 .arg(layout->RejectedPath, layout->Reason),
                             this);
    } catch (const EfrxError &e) {
        frxShowError(e.Message(), this);
    }
    // Whatever failed above, neither report pointer is left null, because preprint, ConfirmFit and
    // ShowLayout use them without checking.
    if (!FReport1)
        FReport1 = std::make_unique<TfrxReport>();
    if (!FReportShablon)
        FReportShablon = std::make_unique<TfrxReport>();
}

void TfmMain::FormCreate()
{
    DateTimePicker1->setDate(QDate::currentDate());
}

QLabel *TfmMain::AddLabel(const QString &text, int x, int y)
{
    // Placed by absolute coordinates on the tab page, with no layout. adjustSize fits the label to
    // its bold 12-pixel text.
    auto *label = new QLabel(text, TabSheet1);
    label->setFont(tahoma(12, true));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, frxToQColor(clNavy));
    label->setPalette(pal);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QLineEdit *TfmMain::AddEdit(const QString &name, int x, int y, int w, int h, Qt::Alignment align,
                            int pixelSize, bool bold)
{
    // Absolute geometry on TabSheet1, matching the labels placed by AddLabel.
    auto *edit = new QLineEdit(TabSheet1);
    edit->setObjectName(name);
    edit->setGeometry(x, y, w, h);
    edit->setAlignment(align);
    edit->setFont(tahoma(pixelSize, bold));
    keepSingleLine(edit);
    return edit;
}

void TfmMain::CreateControls()
{
    Client = new QWidget(this);
    Client->setObjectName(QStringLiteral("Client"));
    setCentralWidget(Client);
    auto *clientLayout = new QVBoxLayout(Client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);

    // The input area, the splitter and the right panel.
    Splitter1 = new QSplitter(Qt::Horizontal, Client);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    clientLayout->addWidget(Splitter1, 1);

    ScrollBox1 = new QScrollArea(Splitter1);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(true);
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Свидетельство формата А6 (книжка)"));
    ScrollBox1->setWidget(PageControl1);

    Panel2 = newPanel(QStringLiteral("Panel2"), Splitter1);
    Panel2->setMinimumWidth(30);
    Splitter1->addWidget(ScrollBox1);
    Splitter1->addWidget(Panel2);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // 480 + 132 + the 3-pixel handle make the 615-pixel client width set in the constructor.
    Splitter1->setSizes({615 - 132 - 3, 132});

    const QFont bigButtons = tahoma(13, true);
    Button1 = newButton(QStringLiteral("Button1"), QStringLiteral("ПЕЧАТЬ"), Panel2);
    Button3 = newButton(QStringLiteral("Button3"), QStringLiteral("ПЕЧАТЬ\nШАБЛОНА"), Panel2);
    Button2 = newButton(QStringLiteral("Button2"), QStringLiteral("ОЧИСТИТЬ"), Panel2);
    // The three buttons are 97 pixels tall and stacked 103 pixels apart, leaving a 6-pixel gap
    // between them.
    Button1->setGeometry(6, 12, 115, 97);
    Button3->setGeometry(6, 115, 115, 97);
    Button2->setGeometry(6, 218, 115, 97);
    for (QPushButton *b : {Button1, Button2, Button3})
        b->setFont(bigButtons);

    // The bottom panel; its right part holds the exit button.
    Panel1 = newPanel(QStringLiteral("Panel1"), Client);
    Panel1->setFixedHeight(41);
    clientLayout->addWidget(Panel1);
    auto *bottomLayout = new QHBoxLayout(Panel1);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(0);
    // The stretch pushes Panel3, and the exit button inside it, to the right end of the bottom
    // panel.
    bottomLayout->addStretch(1);
    Panel3 = newPanel(QStringLiteral("Panel3"), Panel1);
    Panel3->setFixedWidth(262);
    bottomLayout->addWidget(Panel3);
    BitBtn1 = newButton(QStringLiteral("BitBtn1"), QStringLiteral("Выход"), Panel3);
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    BitBtn1->setGeometry(112, 5, 118, 25);

    // Labels and fields of the tab page.
    AddLabel(QStringLiteral("Государственной инспекцией безопасности дорожного движения"), 23, 52);
    AddLabel(QStringLiteral("выдано водительское удостоверение"), 23, 100);
    AddLabel(QStringLiteral("серии"), 23, 132);
    AddLabel(QStringLiteral("№"), 191, 132);
    AddLabel(QStringLiteral("категории"), 20, 169);
    AddLabel(QStringLiteral("дата выдачи ВУ"), 21, 228);
    AddLabel(QStringLiteral("Должность инспектора"), 21, 268);
    AddLabel(QStringLiteral("Фамилия И.О. инспектора"), 21, 300);

    Edit_1 = AddEdit(QStringLiteral("Edit_1"), 23, 72, 404, 22, Qt::AlignCenter, 12, false);
    Edit_2 = AddEdit(QStringLiteral("Edit_2"), 79, 129, 92, 22, Qt::AlignCenter, 12, false);
    Edit_3 = AddEdit(QStringLiteral("Edit_3"), 225, 129, 202, 22, Qt::AlignCenter, 12, false);
    Edit_4 = AddEdit(QStringLiteral("Edit_4"), 90, 167, 116, 21, Qt::AlignLeft | Qt::AlignVCenter, 11, true);
    Edit_5 = AddEdit(QStringLiteral("Edit_5"), 199, 268, 228, 24, Qt::AlignCenter, 13, false);
    Edit_6 = AddEdit(QStringLiteral("Edit_6"), 199, 298, 228, 21, Qt::AlignCenter, 11, true);
    for (QLineEdit *e : {Edit_1, Edit_2}) {
        QPalette pal = e->palette();
        pal.setColor(QPalette::Text, Qt::black);
        e->setPalette(pal);
    }

    DateTimePicker1 = new TDatePicker(TabSheet1);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setGeometry(141, 223, 161, 26);
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDateRange(QDate(1601, 1, 1), QDate(9999, 12, 31));
    DateTimePicker1->setDisplayFormat(vodLongDateFormat());

    // Everything on the page stays reachable when the window is made small.
    TabSheet1->setMinimumSize(427 + 8, 319 + 8);

    // Over the input area, in client coordinates.
    Button4 = newButton(QStringLiteral("Button4"), QStringLiteral("Вид свидетельства"), Client);
    Button4->setFont(tahoma(11, true));
    Button4->setGeometry(278, 32, 155, 25);
    // Button4 is a child of Client but is not in Client's layout, so it keeps this geometry. raise
    // stacks it above Splitter1, which was created earlier and would otherwise cover it.
    Button4->raise();

    // Tab order: the date first, then the fields, then the buttons. The
    // containers take no stop of their own: the tab header (there is one
    // page) and the scroll box would be stops that show no focus.
    for (QWidget *container : {static_cast<QWidget *>(ScrollBox1), static_cast<QWidget *>(PageControl1),
                               static_cast<QWidget *>(PageControl1->tabBar())})
        container->setFocusPolicy(Qt::NoFocus);
    QWidget *order[] = {DateTimePicker1, Edit_1, Edit_2, Edit_3, Edit_4, Edit_5, Edit_6,
                        Button4, Button1, Button2, Button3, BitBtn1};
    // Chains the twelve widgets pairwise with eleven calls, from DateTimePicker1 to BitBtn1.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    // TDatePicker selects a part when it gets focus this way, so typing at start-up goes straight
    // into the date.
    DateTimePicker1->setFocus();
}

void TfmMain::CreateMenu()
{
    // Each action is reparented to the window, which then owns it.
    auto addItem = [this](QMenu *menu, const QString &name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(name);
        action->setParent(this);
        return action;
    };
    auto addSubmenu = [this](const QString &name, const QString &caption) {
        QMenu *menu = menuBar()->addMenu(caption);
        menu->menuAction()->setObjectName(name);
        return menu;
    };

    QMenu *file = addSubmenu(QStringLiteral("N1"), QStringLiteral("Файл"));
    FFileMenu = file;
    N1 = file->menuAction();
    N10 = addItem(file, QStringLiteral("N10"), QStringLiteral("Открыть"));
    N2 = addItem(file, QStringLiteral("N2"), QStringLiteral("Сохранить как..."));
    N3 = addItem(file, QStringLiteral("N3"), QStringLiteral("Сохранить"));
    N4 = addItem(file, QStringLiteral("N4"), QStringLiteral("Выход"));
    // Only OpenDataFile enables Save, once a file has been opened.
    N3->setEnabled(false);
    N10->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    N3->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    N2->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));

    QMenu *print = addSubmenu(QStringLiteral("N5"), QStringLiteral("Печать"));
    N5 = print->menuAction();
    N6 = addItem(print, QStringLiteral("N6"), QStringLiteral("Очистить форму"));
    N7 = addItem(print, QStringLiteral("N7"), QStringLiteral("Печать свидетельства"));
    N11 = addItem(print, QStringLiteral("N11"), QStringLiteral("Печать шаблона"));
    N12 = addItem(print, QStringLiteral("N12"), QStringLiteral("Просмотр образца свидетельства"));
    N7->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    print->addSeparator();
    N13 = addItem(print, QStringLiteral("N13"), QStringLiteral("Смещение печати..."));

    QMenu *help = addSubmenu(QStringLiteral("N8"), QStringLiteral("Помощь"));
    N8 = help->menuAction();
    N9 = addItem(help, QStringLiteral("N9"), QStringLiteral("О программе"));

    connect(N10, &QAction::triggered, this, &TfmMain::N10Click);
    connect(N2, &QAction::triggered, this, &TfmMain::N2Click);
    connect(N3, &QAction::triggered, this, &TfmMain::N3Click);
    connect(N4, &QAction::triggered, this, &TfmMain::N4Click);
    connect(N6, &QAction::triggered, this, &TfmMain::N6Click);
    connect(N7, &QAction::triggered, this, &TfmMain::N7Click);
    connect(N11, &QAction::triggered, this, &TfmMain::N11Click);
    connect(N12, &QAction::triggered, this, &TfmMain::N12Click);
    connect(N13, &QAction::triggered, this, &TfmMain::N13Click);
    connect(N9, &QAction::triggered, this, &TfmMain::N9Click);

    // The buttons only click their menu items: a disabled item does nothing.
    connect(Button1, &QPushButton::clicked, N7, &QAction::trigger);
    connect(Button3, &QPushButton::clicked, N11, &QAction::trigger);
    connect(Button2, &QPushButton::clicked, N6, &QAction::trigger);
    connect(Button4, &QPushButton::clicked, N12, &QAction::trigger);
    // The exit button calls N4Click directly, which closes the window through closeEvent and its
    // save question.
    connect(BitBtn1, &QPushButton::clicked, this, &TfmMain::N4Click);
}

void TfmMain::keyPressEvent(QKeyEvent *event)
{
    // BitBtn1 is the window's cancel button: Esc clicks it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        BitBtn1->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TfmMain::closeEvent(QCloseEvent *event)
{
    // CanClose may show the save question; the window stays open when it answers false.
    if (CanClose())
        event->accept();
    else
        event->ignore();
}

TfmMain::TFormData TfmMain::FormData() const
{
    return {{Edit_1->text(), Edit_2->text(), Edit_3->text(), Edit_4->text(), Edit_5->text(),
             Edit_6->text()},
            DateTimePicker1->date()};
}

bool TfmMain::IsModified() const
{
    // Any difference in a text or in the date counts as a change, including clearing the form or
    // setting a date back.
    return !(FormData() == FSaved);
}

bool TfmMain::CanClose()
{
    if (!IsModified())
        return true;
    // Yes is the default button. Closing the message box without a choice falls to the default
    // branch and keeps the window open.
    switch (frxMessageBox(QStringLiteral("Сохранить изменения?"), QString(), TfrxMsgIcon::Question,
                          mbYes | mbNo | mbCancel, mbYes, this)) {
    case mbYes:
        // Where "Сохранить" writes when it is enabled, otherwise a new file.
        return FFileOpenName.isEmpty() ? SaveAs() : WriteDataFile(FFileOpenName);
    case mbNo:
        return true;
    default:
        return false;
    }
}

QObject *TfmMain::FindComponent(const QString &name) const
{
    // Without this guard, an empty name would match the first child object that has no name.
    if (name.isEmpty())
        return nullptr;
    const QList<QObject *> all = findChildren<QObject *>();
    // Searches every descendant, case-insensitively, and returns the first match in findChildren
    // order.
    for (QObject *o : all)
        if (o->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return o;
    return nullptr;
}

bool TfmMain::CorrectAll()
{
    const struct
    {
        QLineEdit *Edit;
        const char16_t *Message;
    } checks[] = {
        {Edit_1, u"Введите наименование ГИБДД!"},
        {Edit_2, u"Введите серию ВУ!"},
        {Edit_3, u"Введите номер ВУ!"},
        {Edit_4, u"Введите категории ТС!"},
        {Edit_5, u"Введите должность!"},
        {Edit_6, u"Введите Фамилию, инициалы!"},
    };
    // Stops at the first empty field in field order and shows only that field's message. A field
    // holding only spaces is not empty and passes.
    for (const auto &check : checks) {
        if (check.Edit->text().isEmpty()) {
            frxShowMessage(QString::fromUtf16(check.Message), this);
            return false;
        }
    }
    return true;
}

QString TfmMain::Monthstr(const QString &kind, const QDate &date)
{
    return certMonthstr(kind, date);
}

QString TfmMain::DateText(const QDate &date)
{
    return certDateText(date);
}

TCertificateData TfmMain::CertificateData() const
{
    TCertificateData data;
    // Edit_1 to Edit_6 fill Texts[0] to Texts[5], the order certTexts maps to Memo1 to Memo6.
    const QLineEdit *edits[] = {Edit_1, Edit_2, Edit_3, Edit_4, Edit_5, Edit_6};
    for (int i = 0; i < 6; ++i)
        data.Texts[size_t(i)] = edits[i]->text();
    data.Date = DateTimePicker1->date();
    return data;
}

QList<QPair<QString, QString>> TfmMain::PreprintTexts() const
{
    return certTexts(CertificateData());
}

void TfmMain::preprint()
{
    // Throws EfrxError when the certificate layout lacks one of the text objects; N7Click catches
    // it.
    certFill(FReport1.get(), CertificateData());
}

QString TfmMain::InitialDir() const
{
    if (!FFileOpenName.isEmpty()) {
        // Keeps the folder with its trailing slash: "/home/u/a.vod" gives "/home/u/". A name
        // without a slash gives an empty string.
        const qsizetype slash = FFileOpenName.lastIndexOf(QLatin1Char('/'));
        return slash >= 0 ? FFileOpenName.left(slash + 1) : QString();
    }
    // Never the program's own folder: an installed program's folder is the
    // system's, and nothing of the clerk's belongs beside the program.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when there is no documents folder or it does not exist.
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::homePath();
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

void TfmMain::N10Click()
{
    TfrxFileDialogOptions options;
    options.Title = QStringLiteral("Открыть");
    options.InitialDir = InitialDir();
    QString fileName;
    // A cancelled dialog leaves the form as it was.
    if (!frxOpenFileDialog(this, options, fileName))
        return;
    OpenDataFile(fileName);
}

bool TfmMain::OpenDataFile(const QString &fileName)
{
    const TVodContents contents = vodRead(fileName);
    // A file that is too large is refused before any field is touched.
    if (contents.Status == TfrxIniStatus::TooLarge) {
        // The size limit is shown in megabytes, frxIniMaxFileSize divided by 1 MiB.
        frxShowError(QStringLiteral("Файл не прочитан: он больше %1 МБ.\n%2")
                         .arg(frxIniMaxFileSize / (1024 * 1024))
                         .arg(fileName),
                     this);
        return false;
    }
    QLineEdit *edits[] = {Edit_1, Edit_2, Edit_3, Edit_4, Edit_5, Edit_6};
    for (int i = 0; i < 6; ++i) {
        edits[i]->setText(contents.Texts[i]);
        // A text longer than its field shows its beginning, as it was typed.
        edits[i]->setCursorPosition(0);
        if (i == 4)
            setWindowTitle(contents.Caption);
    }
    const QDate date = contents.Date;
    // A date that is missing, invalid, or outside the picker's 1601 to 9999 range is replaced by
    // today's date.
    if (date.isValid() && date >= DateTimePicker1->minimumDate() &&
        date <= DateTimePicker1->maximumDate())
        DateTimePicker1->setDate(date);
    else
        DateTimePicker1->setDate(QDate::currentDate());

    FFileOpenName = fileName;
    N3->setEnabled(true);
    // The snapshot is taken after filling, so a freshly opened file counts as unmodified.
    FSaved = FormData();
    // Only a file that was read without problems joins the recent list, although any other status
    // still fills the form.
    if (contents.Status == TfrxIniStatus::Ok) {
        FRecent.Add(fileName);
        UpdateRecentMenu();
    }
    return true;
}

void TfmMain::OpenRecent(const QString &fileName)
{
    // A recent file that no longer exists is removed from the list instead of being opened.
    if (!QFileInfo(fileName).isFile()) {
        frxShowError(QStringLiteral("Файл не найден:\n%1").arg(fileName), this);
        FRecent.Remove(fileName);
        UpdateRecentMenu();
        return;
    }
    OpenDataFile(fileName);
}

void TfmMain::UpdateRecentMenu()
{
    // Every call rebuilds the block from scratch: the separators and items inserted last time are
    // deleted first.
    qDeleteAll(FRecentMenuItems);
    FRecentMenuItems.clear();
    FRecentActions.clear();
    const QStringList &files = FRecent.Files();
    if (files.isEmpty())
        return; // the menu stays as it always was
    // Between "Сохранить" and "Выход", set off by a separator on each side.
    auto insert = [this](QAction *action) {
        // Each insertion goes just before Выход (N4), so the block appears in order as separator,
        // files, separator.
        FFileMenu->insertAction(N4, action);
        FRecentMenuItems << action;
    };
    auto separator = [this] {
        auto *action = new QAction(this);
        action->setSeparator(true);
        return action;
    };
    insert(separator());
    const QFontMetrics metrics(FFileMenu->font());
    for (int i = 0; i < files.size(); ++i) {
        // Long paths are shortened in the middle to at most 420 pixels. The full path stays in the
        // action's data and status tip.
        QString shown = metrics.elidedText(QDir::toNativeSeparators(files[i]), Qt::ElideMiddle, 420);
        // A literal '&' is doubled so it is not read as a mnemonic; "&1" to "&n" give the number
        // keys as mnemonics.
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto *action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown), this);
        action->setData(files[i]);
        action->setStatusTip(files[i]);
        // The file name is captured by value, so the item keeps its own path after FRecent
        // changes.
        connect(action, &QAction::triggered, this, [this, file = files[i]] { OpenRecent(file); });
        insert(action);
        FRecentActions << action;
    }
    insert(separator());
}

bool TfmMain::WriteDataFile(const QString &fileName)
{
    const TFormData data = FormData();
    const TfrxIniStatus status = vodWrite(fileName, data.Texts, data.Date);
    // On failure FSaved is left as it was, so the form still counts as modified.
    if (status != TfrxIniStatus::Ok) {
        QString message = QStringLiteral("Unable to write to %1").arg(fileName);
        if (status == TfrxIniStatus::TooLarge)
            message += QStringLiteral("\nРазмер файла больше %1 МБ.")
                           .arg(frxIniMaxFileSize / (1024 * 1024));
        frxShowError(message, this);
        return false;
    }
    FSaved = data;
    FRecent.Add(fileName);
    UpdateRecentMenu();
    frxShowMessage(QStringLiteral("Файл сохранен : ") + fileName, this);
    return true;
}

bool TfmMain::SaveAs()
{
    TfrxFileDialogOptions options;
    options.Title = QStringLiteral("Сохранить как");
    options.InitialDir = InitialDir();
    options.Filter = QStringLiteral("файл свидетельства о профессии водителя|*.vod");
    options.DefaultExt = QStringLiteral("vod");
    // The dialog asks before it hands back a file that exists.
    options.OverwritePrompt = true;
    QString fileName;
    // A cancelled dialog is reported to the clerk and counts as a failed save, which keeps
    // CanClose from closing the window.
    if (!frxSaveFileDialog(this, options, fileName)) {
        frxShowMessage(QStringLiteral("Файл не сохранен!"), this);
        return false;
    }
    return WriteDataFile(fileName);
}

void TfmMain::N2Click()
{
    SaveAs();
}

void TfmMain::N3Click()
{
    // Save does nothing until a file name is known.
    if (FFileOpenName.isEmpty())
        return;
    WriteDataFile(FFileOpenName);
}

void TfmMain::N4Click()
{
    close();
}

void TfmMain::N6Click()
{
    // FindComponent ignores case, so "edit_1" finds Edit_1. FSaved is not reset, so a cleared form
    // counts as modified.
    for (int i = 1; i <= 6; ++i)
        if (auto *edit = qobject_cast<QLineEdit *>(FindComponent(QStringLiteral("edit_%1").arg(i))))
            edit->clear();
    if (auto *picker = qobject_cast<QDateEdit *>(
            FindComponent(QStringLiteral("DateTimePicker") + QStringLiteral("1"))))
        picker->setDate(QDate::currentDate());
}

void TfmMain::ShowLayout(TfrxReport *report)
{
    // The calibrated offset moves the pages of the layout (kept moved
    // between runs; only a change of the offset moves them again).
    TPrintOffset &applied = report == FReport1.get() ? FOffset1 : FOffsetShablon;
    const TPrintOffset wanted = vodReadPrintOffset();
    vodMovePages(report, applied, wanted);
    applied = wanted;
    // The report shows the errors of its preparation itself (the "Error"
    // box); anything else that goes wrong is said here, and the window
    // stays as it was.
    try {
        // Any other exception is turned into an error message, so the window keeps running.
        report->ShowReport(true);
    } catch (const EfrxError &e) {
        frxShowError(e.Message(), this);
    } catch (const std::exception &e) {
        frxShowError(QString::fromUtf8(e.what()), this);
    }
}

void TfmMain::N7Click()
{
    // Order matters: the fields are checked before filling, and certOverflows measures the texts
    // that preprint has just written into FReport1.
    if (!CorrectAll())
        return;
    try {
        preprint();
    } catch (const EfrxError &e) {
        frxShowError(e.Message(), this);
        return;
    }
    if (!ConfirmFit())
        return;
    ShowLayout(FReport1.get());
}

bool TfmMain::ConfirmFit()
{
    const QList<TCertOverflow> overflows = certOverflows(FReport1.get());
    if (overflows.isEmpty())
        return true;
    QString text = overflows.size() == 1
                       ? QStringLiteral("Текст поля не помещается на бланке и будет обрезан:\n")
                       : QStringLiteral("Тексты полей не помещаются на бланке и будут обрезаны:\n");
    QLineEdit *edits[] = {Edit_1, Edit_2, Edit_3, Edit_4, Edit_5, Edit_6};
    for (const TCertOverflow &o : overflows)
        text += QStringLiteral("\n%1: «%2»").arg(certFieldCaption(o.Field), edits[o.Field]->text());
    text += QStringLiteral("\n\nПечатать всё равно?");
    // No is the default button, so pressing Enter does not print an overflowing certificate.
    if (frxMessageBox(text, QStringLiteral("Печать свидетельства"), TfrxMsgIcon::Warning, mbYes | mbNo,
                      mbNo, this) == mbYes)
        return true;
    // Back to the first field to shorten.
    QLineEdit *first = edits[overflows.first().Field];
    first->setFocus();
    first->setCursorPosition(0);
    return false;
}

void TfmMain::N11Click()
{
    ShowLayout(FReportShablon.get());
}

void TfmMain::N13Click()
{
    TfmPrintOffset dialog(vodReadPrintOffset(), this);
    // A cancelled dialog leaves the saved offset unchanged.
    if (frxPrompts().ExecDialog(&dialog) != QDialog::Accepted)
        return;
    // A failed write names the settings file, so the clerk can see which file could not be
    // written.
    if (!vodWritePrintOffset(dialog.Offset()))
        frxShowError(QStringLiteral("Смещение печати не сохранено: нет доступа к файлу настроек.\n%1")
                         .arg(frxSettingsFileName(vodSettingsName)),
                     this);
}

void TfmMain::N12Click()
{
    // The sample picture window opens modally at the screen's top-left corner.
    FPicture->move(0, 0);
    FPicture->exec();
}

QString TfmMain::AboutText()
{
    // VODCERT_VERSION is a macro that the build must define; the text does not compile without it.
    return QStringLiteral("vodcert\nВерсия %1\n"
                          "Заполнение и печать свидетельства о профессии водителя на бланке А6.")
        .arg(QStringLiteral(VODCERT_VERSION));
}

void TfmMain::N9Click()
{
    frxMessageBox(AboutText(), QStringLiteral("О программе"), TfrxMsgIcon::Information, mbOK, mbOK, this);
}
