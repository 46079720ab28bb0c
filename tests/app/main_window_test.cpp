// The certificate window driven headless: layout, menus and buttons, the
// completeness check, clearing, the sample window, exit and the print
// commands' entry points.
#include <QAction>
#include <QFile>
#include <QFontInfo>
#include <QGlyphRun>
#include <QMenu>
#include <QRawFont>
#include <QTabBar>
#include <QTextLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>

#include "app/fonts.h"
#include "app/picture.h"
#include "tests/app/app_fixture.h"
#include "tests/app/test_preview.h"

namespace {

// The six messages follow the order in which the completeness check tests the fields. messages[i]
// in that test pairs with Edits()[i].
const QString msgOffice = "Введите наименование ГИБДД!";
const QString msgSeries = "Введите серию ВУ!";
const QString msgNumber = "Введите номер ВУ!";
const QString msgCategories = "Введите категории ТС!";
const QString msgPosition = "Введите должность!";
const QString msgName = "Введите Фамилию, инициалы!";

// The texts for the six fields. sample[4], the position, is what the window title shows after the
// saved file is opened.
const std::array<QString, 6> sample = {"ГИБДД УВД г. Тулы", "71 АА", "123456", "B, C",
                                       "ст. инспектор", "Петров П.П."};

void pressEscape(QWidget *target)
{
    // Sends only the key press, with no release, straight to the target widget.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

void pressKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              const QString &text = QString())
{
    // Sends the press and then the release. The event queue is then drained, so focus moves and
    // section changes have happened before the caller checks.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
}

void typeText(QWidget *target, const QString &text)
{
    // A space maps to Key_Space and a digit to Key_0 plus its value, so '5' becomes Key_5. The
    // text is meant to hold only digits and spaces. The character itself travels as the event
    // text.
    for (QChar c : text)
        pressKey(target, c == ' ' ? int(Qt::Key_Space) : int(Qt::Key_0) + c.digitValue(), Qt::NoModifier, c);
}

} // namespace

// The toolkit's own way of offering a key press to the shortcuts of the
// window, as a key typed by a user is (declared by the toolkit's test
// library, defined in its GUI library).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject *o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString &text = QString(), bool autorep = false,
                                               ushort count = 1);

namespace {

void pressShortcut(QWidget *target, int key, Qt::KeyboardModifiers modifiers)
{
    // The shortcut-override pass goes first, as it does for a real key. If no shortcut took the
    // key, it is delivered as an ordinary press and release.
    if (!qt_sendShortcutOverrideEvent(target, 0, key, modifiers))
        pressKey(target, key, modifiers);
    QApplication::processEvents();
}

} // namespace

TEST_F(CertificateWindowTest, WindowLayout)
{
    EXPECT_EQ(Window->windowTitle(), QString("Свидетельство о профессии водителя (А6-автошкола)"));
    EXPECT_EQ(Window->Client->size(), QSize(615, 397));
    // The window opens at the desktop's top-left corner.
    EXPECT_EQ(Window->frameGeometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(QFontInfo(Window->font()).family(), QString("Tahoma"));
    EXPECT_EQ(Window->font().pixelSize(), 11);

    EXPECT_EQ(Window->Panel1->height(), 41);
    EXPECT_EQ(Window->Panel1->width(), 615);
    EXPECT_EQ(Window->Panel2->width(), 132);
    EXPECT_EQ(Window->Panel3->width(), 262);
    EXPECT_EQ(Window->Splitter1->handleWidth(), 3);
    EXPECT_EQ(Window->BitBtn1->geometry(), QRect(112, 5, 118, 25));
    EXPECT_EQ(Window->BitBtn1->text(), QString("Выход"));
    EXPECT_FALSE(Window->BitBtn1->icon().isNull());
    EXPECT_EQ(Window->Button4->geometry(), QRect(278, 32, 155, 25));
    EXPECT_EQ(Window->Button4->parentWidget(), Window->Client);
    EXPECT_EQ(Window->Button4->text(), QString("Вид свидетельства"));
    EXPECT_TRUE(Window->Button4->font().bold());

    // The three large buttons share size and font and differ only in caption and top: 12, 115 and
    // 218, each 103 pixels below the one before.
    const struct
    {
        QPushButton *Button;
        const char *Caption;
        int Top;
    } big[] = {{Window->Button1, "ПЕЧАТЬ", 12}, {Window->Button3, "ПЕЧАТЬ ШАБЛОНА", 115}, {Window->Button2, "ОЧИСТИТЬ", 218}};
    for (const auto &b : big) {
        // Captions may break over lines, so line breaks are read as spaces before comparing.
        EXPECT_EQ(b.Button->text().replace('\n', ' '), QString(b.Caption));
        EXPECT_EQ(b.Button->geometry(), QRect(6, b.Top, 115, 97));
        EXPECT_EQ(b.Button->font().pixelSize(), 13);
        EXPECT_TRUE(b.Button->font().bold());
    }
    // The template button's caption takes two lines.
    EXPECT_TRUE(Window->Button3->text().contains('\n'));

    ASSERT_EQ(Window->PageControl1->count(), 1);
    EXPECT_EQ(Window->PageControl1->tabText(0), QString("Свидетельство формата А6 (книжка)"));
    // Everything fits: the scroll box shows no scroll bars at the start size.
    EXPECT_FALSE(Window->ScrollBox1->verticalScrollBar()->isVisible());
    EXPECT_FALSE(Window->ScrollBox1->horizontalScrollBar()->isVisible());

    // Each field's place on the tab sheet, its alignment and its font size. The date picker has no
    // alignment to check.
    const struct
    {
        QWidget *Field;
        QRect Geometry;
        Qt::Alignment Align;
        int Pixels;
        bool Bold;
    } fields[] = {
        {Window->Edit_1, {23, 72, 404, 22}, Qt::AlignHCenter, 12, false},
        {Window->Edit_2, {79, 129, 92, 22}, Qt::AlignHCenter, 12, false},
        {Window->Edit_3, {225, 129, 202, 22}, Qt::AlignHCenter, 12, false},
        {Window->Edit_4, {90, 167, 116, 21}, Qt::AlignLeft, 11, true},
        {Window->Edit_5, {199, 268, 228, 24}, Qt::AlignHCenter, 13, false},
        {Window->Edit_6, {199, 298, 228, 21}, Qt::AlignHCenter, 11, true},
        {Window->DateTimePicker1, {141, 223, 161, 26}, {}, 11, false},
    };
    for (const auto &f : fields) {
        SCOPED_TRACE(f.Field->objectName().toStdString());
        EXPECT_EQ(f.Field->parentWidget(), Window->TabSheet1);
        EXPECT_EQ(f.Field->geometry(), f.Geometry);
        EXPECT_EQ(f.Field->font().pixelSize(), f.Pixels);
        EXPECT_EQ(f.Field->font().bold(), f.Bold);
        // Only line edits are checked for alignment. The test passes when the expected flag is
        // among the edit's flags.
        if (auto *edit = qobject_cast<QLineEdit *>(f.Field)) {
            EXPECT_TRUE(edit->alignment() & f.Align);
        }
    }

    const struct
    {
        const char *Text;
        QPoint At;
    } labels[] = {
        {"Государственной инспекцией безопасности дорожного движения", {23, 52}},
        {"выдано водительское удостоверение", {23, 100}},
        {"серии", {23, 132}},
        {"№", {191, 132}},
        {"категории", {20, 169}},
        {"дата выдачи ВУ", {21, 228}},
        {"Должность инспектора", {21, 268}},
        {"Фамилия И.О. инспектора", {21, 300}},
    };
    // Direct children only, and exactly eight. Labels nested deeper are not counted, and any extra
    // label on the sheet fails the count.
    const QList<QLabel *> onPage = Window->TabSheet1->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(onPage.size(), int(std::size(labels)));
    for (const auto &l : labels) {
        // Labels are matched by text, so their order among the children does not matter.
        auto it = std::find_if(onPage.begin(), onPage.end(), [&](QLabel *q) { return q->text() == l.Text; });
        ASSERT_NE(it, onPage.end()) << l.Text;
        EXPECT_EQ((*it)->pos(), l.At) << l.Text;
        EXPECT_EQ((*it)->font().pixelSize(), 12);
        EXPECT_TRUE((*it)->font().bold());
        // Drawn navy: the darkest pixel of the rendered label is navy.
        const QImage drawn = (*it)->grab().toImage();
        QColor darkest(Qt::white);
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                if (c.lightness() < darkest.lightness())
                    darkest = c;
            }
        EXPECT_LT(darkest.red(), 16) << l.Text;
        EXPECT_LT(darkest.green(), 16) << l.Text;
        EXPECT_NEAR(darkest.blue(), 0x80, 16) << l.Text;
    }
}

TEST_F(CertificateWindowTest, MenusAndTheirStates)
{
    const struct
    {
        QAction *Item;
        const char *Name;
        const char *Caption;
        bool Enabled;
    } items[] = {
        {Window->N1, "N1", "Файл", true},
        {Window->N10, "N10", "Открыть", true},
        {Window->N2, "N2", "Сохранить как...", true},
        {Window->N3, "N3", "Сохранить", false},
        {Window->N4, "N4", "Выход", true},
        {Window->N5, "N5", "Печать", true},
        {Window->N6, "N6", "Очистить форму", true},
        {Window->N7, "N7", "Печать свидетельства", true},
        {Window->N11, "N11", "Печать шаблона", true},
        {Window->N12, "N12", "Просмотр образца свидетельства", true},
        {Window->N13, "N13", "Смещение печати...", true},
        {Window->N8, "N8", "Помощь", true},
        {Window->N9, "N9", "О программе", true},
    };
    // Checks the name, caption and starting state of each item. Only "Сохранить" starts disabled;
    // it is enabled once a file has been opened.
    for (const auto &i : items) {
        EXPECT_EQ(i.Item->objectName(), QString(i.Name));
        EXPECT_EQ(i.Item->text(), QString(i.Caption));
        EXPECT_EQ(i.Item->isEnabled(), i.Enabled) << i.Name;
    }
    // There are three top-level menus, in order: file, print and help.
    const QList<QAction *> bar = Window->menuBar()->actions();
    ASSERT_EQ(bar.size(), 3);
    EXPECT_EQ(bar[0], Window->N1);
    EXPECT_EQ(bar[1], Window->N5);
    EXPECT_EQ(bar[2], Window->N8);
    EXPECT_EQ(Window->N1->menu()->actions(), (QList<QAction *>{Window->N10, Window->N2, Window->N3, Window->N4}));
    // The print offset calibration comes last, after a separator.
    const QList<QAction *> print = Window->N5->menu()->actions();
    // Four print items, a separator and the offset item make six.
    ASSERT_EQ(print.size(), 6);
    EXPECT_EQ(print.mid(0, 4), (QList<QAction *>{Window->N6, Window->N7, Window->N11, Window->N12}));
    EXPECT_TRUE(print[4]->isSeparator());
    EXPECT_EQ(print[5], Window->N13);
    EXPECT_EQ(Window->N8->menu()->actions(), (QList<QAction *>{Window->N9}));

    // "О программе" shows the program's name, version and purpose, and
    // changes nothing.
    Fill(sample);
    Window->N9->trigger();
    ASSERT_EQ(Prompts.Calls.size(), 1u);
    EXPECT_EQ(Prompts.Calls[0].Caption, QString("О программе"));
    EXPECT_EQ(Prompts.Calls[0].Buttons, TfrxMsgButtons(mbOK));
    // The about text has three lines: the program name, a version line and the purpose.
    const QStringList about = Prompts.Calls[0].Text.split('\n');
    ASSERT_EQ(about.size(), 3);
    EXPECT_EQ(about[0], QString("vodcert"));
    EXPECT_EQ(about[1], "Версия " + QString(VODCERT_VERSION));
    EXPECT_TRUE(about[2].contains("свидетельства о профессии водителя"));
    EXPECT_EQ(Texts(), sample);
    EXPECT_TRUE(Window->isVisible());
}

TEST_F(CertificateWindowTest, TabVisitsTheDateOnceThenTheFieldsThenTheButtons)
{
    // The expected Tab order: twelve stops, starting at the date.
    const QList<QWidget *> cycle = {Window->DateTimePicker1, Window->Edit_1, Window->Edit_2,
                                    Window->Edit_3,          Window->Edit_4, Window->Edit_5,
                                    Window->Edit_6,          Window->Button4, Window->Button1,
                                    Window->Button2,         Window->Button3, Window->BitBtn1};
    // Activation puts the focus in the date picker or in one of its inner parts.
    Window->activateWindow();
    QWidget *first = Window->focusWidget();
    EXPECT_TRUE(first == Window->DateTimePicker1 || Window->DateTimePicker1->isAncestorOf(first));

    // Forward twice round, from any part of the date: every stop shows
    // focus and none is visited twice in a round.
    for (int part = 0; part < 3; ++part) {
        // Starting from the day, month or year part must make no difference, because one Tab press
        // leaves the date.
        SCOPED_TRACE(part);
        Window->DateTimePicker1->setFocus(Qt::TabFocusReason);
        Window->DateTimePicker1->setCurrentSectionIndex(part);
        QList<QWidget *> seen;
        // Twenty-four presses record two full rounds. A stop that is visited twice or skipped
        // breaks the equality with cycle + cycle.
        for (int i = 0; i < 2 * cycle.size(); ++i) {
            seen << QApplication::focusWidget();
            pressKey(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(seen, cycle + cycle);
    }

    // Backward the other way round.
    Window->DateTimePicker1->setFocus(Qt::TabFocusReason);
    QList<QWidget *> back;
    for (int i = 0; i < cycle.size(); ++i) {
        // Each backward press moves focus one stop back, reaching BitBtn1 first and the date last.
        // Prepending reverses this, so after twelve presses the list reads in forward order and
        // must equal cycle.
        pressKey(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        back.prepend(QApplication::focusWidget());
    }
    EXPECT_EQ(back, cycle);
}

TEST_F(CertificateWindowTest, ArrowsAndTypingMoveBetweenTheDayMonthAndYear)
{
    QDateEdit *picker = Window->DateTimePicker1;
    Window->activateWindow();
    QApplication::processEvents();
    // The window opens in the date: typing goes into the day.
    ASSERT_EQ(QApplication::focusWidget(), picker);
    // Typing goes into the day, so "15" sets day 15.
    typeText(picker, "15");
    EXPECT_EQ(picker->date().day(), 15);

    // A date set while the day is selected (as Open does), then typed over:
    // the selection of "13" must not become "3 " and refuse the typing.
    pressKey(picker, Qt::Key_Left);
    picker->setDate(QDate(2020, 3, 13));
    ASSERT_EQ(picker->currentSection(), QDateTimeEdit::DaySection);
    picker->setDate(QDate(2020, 3, 3));

    // A complete day goes on to the month, a blank to the next part.
    typeText(picker, "15");
    EXPECT_EQ(picker->currentSection(), QDateTimeEdit::MonthSection);
    EXPECT_EQ(picker->date(), QDate(2020, 3, 15));
    // A space skips from the month to the year.
    typeText(picker, " ");
    EXPECT_EQ(picker->currentSection(), QDateTimeEdit::YearSection);
    // Four digits replace the year and keep the day and month.
    typeText(picker, "2019");
    EXPECT_EQ(picker->date(), QDate(2019, 3, 15));

    // Right stops at the year, Left walks back and stops at the day; Up and
    // Down change the part that is selected.
    pressKey(picker, Qt::Key_Right);
    EXPECT_EQ(picker->currentSection(), QDateTimeEdit::YearSection);
    pressKey(picker, Qt::Key_Left);
    EXPECT_EQ(picker->currentSection(), QDateTimeEdit::MonthSection);
    // Up on the month adds one, turning March 2019 into April.
    pressKey(picker, Qt::Key_Up);
    EXPECT_EQ(picker->date(), QDate(2019, 4, 15));
    // Two presses from the month: the first reaches the day, and the second stays there.
    pressKey(picker, Qt::Key_Left);
    pressKey(picker, Qt::Key_Left);
    EXPECT_EQ(picker->currentSection(), QDateTimeEdit::DaySection);
    pressKey(picker, Qt::Key_Right);
    EXPECT_EQ(picker->currentSection(), QDateTimeEdit::MonthSection);
    // None of this left the field.
    EXPECT_EQ(QApplication::focusWidget(), picker);
}

TEST_F(CertificateWindowTest, ShortcutsFireTheirMenuItems)
{
    const struct
    {
        QAction *Item;
        QKeySequence Keys;
    } items[] = {
        {Window->N10, QKeySequence("Ctrl+O")},
        {Window->N3, QKeySequence("Ctrl+S")},
        {Window->N2, QKeySequence("Ctrl+Shift+S")},
        {Window->N7, QKeySequence("Ctrl+P")},
    };
    // Each menu item carries its key sequence.
    for (const auto &i : items)
        EXPECT_EQ(i.Item->shortcut(), i.Keys) << i.Item->objectName().toStdString();

    Window->activateWindow();
    // Focus is in a line edit, so the shortcuts must work while a field has focus.
    Window->Edit_1->setFocus();
    // Ctrl+P runs the check; Ctrl+O opens the dialog (cancelled here).
    pressShortcut(Window->Edit_1, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(Prompts.Messages(), QStringList{msgOffice});
    // The next file dialog is answered with cancel, so Open changes nothing.
    Prompts.QueueCancel();
    pressShortcut(Window->Edit_1, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Prompts.CallsOf(TfrxTestPrompts::TKind::Open).size(), 1u);
    // Ctrl+S does nothing while "Сохранить" is disabled; Ctrl+Shift+S saves as.
    pressShortcut(Window->Edit_1, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(Prompts.CallsOf(TfrxTestPrompts::TKind::Save).empty());
    // The next dialog answers with this path, and Save As writes to it.
    Prompts.QueueFile(Path("keys.vod"));
    pressShortcut(Window->Edit_1, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QFile::exists(Path("keys.vod")));
}

TEST_F(CertificateWindowTest, CompletenessCheckReportsOnlyTheFirstEmptyField)
{
    const QString messages[6] = {msgOffice, msgSeries, msgNumber, msgCategories, msgPosition, msgName};
    // All empty: only the first message.
    EXPECT_FALSE(Window->CorrectAll());
    EXPECT_EQ(Prompts.Messages(), QStringList{msgOffice});
    EXPECT_EQ(Prompts.Calls[0].Buttons, TfrxMsgButtons(mbOK));

    // Each field empty in turn (Edit_6 last).
    for (int i = 0; i < 6; ++i) {
        // Each round starts clean: prompts are cleared and all six fields refilled before one is
        // emptied.
        Prompts.Clear();
        Fill(sample);
        Edits()[i]->clear();
        EXPECT_FALSE(Window->CorrectAll());
        // For example, i = 3 empties the fourth field and expects only the categories message.
        EXPECT_EQ(Prompts.Messages(), QStringList{messages[i]});
    }

    // Spaces pass; the date is not checked.
    Prompts.Clear();
    // A space counts as filled, so six spaces pass with no message.
    Fill({" ", " ", " ", " ", " ", " "});
    EXPECT_TRUE(Window->CorrectAll());
    EXPECT_TRUE(Prompts.Calls.empty());
}

TEST_F(CertificateWindowTest, PrintCertificateChecksFirst)
{
    TTestPreviewInstaller preview;
    // With empty fields the check fails, so no preview is shown.
    Window->Button1->click();
    EXPECT_EQ(Prompts.Messages(), QStringList{msgOffice});
    EXPECT_EQ(TTestPreview::Shown, 0);

    Prompts.Clear();
    Fill(sample);
    Window->DateTimePicker1->setDate(QDate(2015, 5, 5));
    // The texts that go into the certificate, as pairs of object name and text, checked before
    // printing.
    const QList<QPair<QString, QString>> expected = {
        {"Memo1", sample[0]}, {"Memo2", sample[1]}, {"Memo3", sample[2]},
        {"Memo4", sample[3]}, {"Memo5", sample[4]}, {"Memo6", sample[5]},
        {"Memo_date", "«05»  мая  2015 г."},
    };
    EXPECT_EQ(Window->PreprintTexts(), expected);
    // With the fields filled, the check passes and the preview opens once.
    Window->N7->trigger();
    EXPECT_TRUE(Prompts.Messages().isEmpty()) << Prompts.Messages().join(u'\n').toStdString();
    EXPECT_EQ(TTestPreview::Shown, 1);

    // Print template needs no data.
    Prompts.Clear();
    // Clears the form first, because printing the template needs no data and runs no check.
    Window->N6->trigger();
    Window->Button3->click();
    EXPECT_TRUE(Prompts.Messages().isEmpty());
    EXPECT_EQ(TTestPreview::Shown, 2);
    // The preview received the template report, not the certificate.
    EXPECT_EQ(TTestPreview::LastReport, Window->frxReport_shablon());
}

TEST_F(CertificateWindowTest, ButtonsOnlyClickTheirMenuItems)
{
    // The buttons act only through their menu items. With both items disabled, Print and Clear do
    // nothing, not even the check.
    Window->N7->setEnabled(false);
    Window->N6->setEnabled(false);
    Fill(sample);
    Window->Button1->click();
    Window->Button2->click();
    EXPECT_TRUE(Prompts.Calls.empty());
    EXPECT_EQ(Texts(), sample);
    Window->N6->setEnabled(true);
    // Once re-enabled, Clear empties the fields.
    Window->Button2->click();
    EXPECT_EQ(Window->Edit_1->text(), QString());
}

TEST(CertificateDateText, DayMonthYear)
{
    const struct
    {
        QDate Date;
        const char *Text;
    } cases[] = {
        {{2015, 5, 5}, "«05»  мая  2015 г."},
        {{2014, 1, 1}, "«01»  января  2014 г."},
        {{2014, 2, 9}, "«09»  февраля  2014 г."},
        {{2014, 3, 10}, "«10»  марта  2014 г."},
        {{2020, 12, 31}, "«31»  декабря  2020 г."},
    };
    // The day has two digits, and the month is in the genitive form with two spaces on each side.
    for (const auto &c : cases)
        EXPECT_EQ(TfmMain::DateText(c.Date), QString(c.Text));
    const char *months[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                            "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    // "month" gives the month name as it appears in the date line; "year" gives the four-digit
    // year.
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(TfmMain::Monthstr("month", QDate(2001, m, 1)), QString(months[m - 1]));
    EXPECT_EQ(TfmMain::Monthstr("year", QDate(2001, 1, 1)), QString("2001"));
}

TEST_F(CertificateWindowTest, ClearFormKeepsCaptionAndSave)
{
    // Save As and then Open of the same file, so the window has a current file.
    const QString path = Path("a.vod");
    Fill(sample);
    Prompts.QueueFile(path);
    Window->N2->trigger();
    Prompts.QueueFile(path);
    Window->N10->trigger();
    // After opening, the title shows the position text, sample[4], and Save is enabled.
    ASSERT_EQ(Window->windowTitle(), sample[4]);
    ASSERT_TRUE(Window->N3->isEnabled());
    // A date other than today, to show that Clear resets it.
    Window->DateTimePicker1->setDate(QDate(2001, 1, 1));

    // Clear empties all six fields and resets the date to today. It keeps the title, the enabled
    // Save and the open file's name.
    Window->Button2->click();
    EXPECT_EQ(Texts(), (std::array<QString, 6>{}));
    EXPECT_EQ(Window->DateTimePicker1->date(), QDate::currentDate());
    EXPECT_EQ(Window->windowTitle(), sample[4]);
    EXPECT_TRUE(Window->N3->isEnabled());
    EXPECT_EQ(Window->FileOpenName(), path);
}

TEST_F(CertificateWindowTest, FindComponentIgnoresCase)
{
    // Lookup by object name ignores case, and an unknown name gives null.
    EXPECT_EQ(Window->FindComponent("edit_3"), Window->Edit_3);
    EXPECT_EQ(Window->FindComponent("EDIT_6"), Window->Edit_6);
    EXPECT_EQ(Window->FindComponent("datetimepicker1"), Window->DateTimePicker1);
    EXPECT_EQ(Window->FindComponent("n12"), Window->N12);
    EXPECT_EQ(Window->FindComponent("nothing"), nullptr);
}

TEST_F(CertificateWindowTest, StartDateIsToday)
{
    EXPECT_EQ(Window->DateTimePicker1->date(), QDate::currentDate());
    // The date field opens with a calendar popup.
    EXPECT_TRUE(Window->DateTimePicker1->calendarPopup());
}

TEST_F(CertificateWindowTest, EscapeEndsTheProgram)
{
    // Inside the program's event loop: Esc in a field closes the window and
    // the loop ends.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    safety.start(5000);
    // Runs once the event loop below has started, so Esc arrives from within the loop, as a user's
    // key would.
    QTimer::singleShot(0, Window.get(), [this] {
        Window->Edit_1->setFocus();
        pressEscape(Window->Edit_1);
    });
    // The loop ends with 0 once the window has closed.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(Window->isVisible());

    // Esc reaches the window from the other kinds of control too.
    for (QWidget *focus : {static_cast<QWidget *>(Window->DateTimePicker1), static_cast<QWidget *>(Window->Button1)}) {
        SCOPED_TRACE(focus->objectName().toStdString());
        // Shown again each round. Outside the loop, Esc must still hide the window at once.
        Window->show();
        focus->setFocus();
        pressEscape(focus);
        EXPECT_FALSE(Window->isVisible());
    }
    Window->show();
    // The exit menu item and the exit button close the window too.
    Window->N4->trigger();
    EXPECT_FALSE(Window->isVisible());
    Window->show();
    Window->BitBtn1->click();
    EXPECT_FALSE(Window->isVisible());
    EXPECT_TRUE(Prompts.Calls.empty()); // no question about unsaved data
}

TEST_F(CertificateWindowTest, SampleWindowIsModalAndCloses)
{
    // Two ways to close the sample window, each run inside the modal callback.
    const struct
    {
        const char *How;
        std::function<void(TfmPicture *)> Close;
    } ways[] = {
        {"escape", [](TfmPicture *p) { pressEscape(p); }},
        {"close button", [](TfmPicture *p) { p->BitBtn1->click(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.How);
        bool shown = false;
        // The callback runs while the modal window is up. It checks the window and then closes it,
        // which lets the click below return.
        WhenModal([&](QWidget *modal) {
            auto *picture = qobject_cast<TfmPicture *>(modal);
            ASSERT_NE(picture, nullptr);
            shown = true;
            EXPECT_EQ(picture->windowTitle(), QString("Свидетельство о профессии водителя"));
            EXPECT_EQ(picture->size(), QSize(907, 679));
            // The minimum and maximum sizes are equal, so the window cannot be resized.
            EXPECT_EQ(picture->minimumSize(), picture->maximumSize());
            EXPECT_EQ(picture->frameGeometry().topLeft(), QPoint(0, 0));
            EXPECT_EQ(picture->BitBtn1->text(), QString("Закрыть"));
            EXPECT_EQ(picture->BitBtn1->geometry(), QRect(768, 6, 113, 25));
            // The 41-pixel button panel runs along the bottom, so its top is at 679 - 41 = 638.
            EXPECT_EQ(picture->Panel1->geometry(), QRect(0, 679 - 41, 907, 41));
            EXPECT_EQ(picture->Image1->pos(), QPoint(0, 0));
            way.Close(picture);
        });
        // Opens the sample window modally; the click returns only after the callback has closed
        // it.
        Window->Button4->click();
        // Fails if the callback never ran, meaning no modal window appeared.
        EXPECT_TRUE(shown);
        EXPECT_FALSE(Window->Picture()->isVisible());
        EXPECT_TRUE(Window->isVisible());
    }
}

TEST(SamplePicture, IsA256ColourBitmapOfTheBooklet)
{
    // The sample image is 908 x 640, indexed 8-bit, with at most 256 colours.
    const QImage image = TfmPicture::SampleImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(908, 640));
    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_LE(image.colorCount(), 256);
    // Drawn unscaled: the label shows the picture at its own size.
    TfmPicture picture;
    EXPECT_EQ(picture.Image1->pixmap().size(), QSize(908, 640));
    EXPECT_FALSE(picture.Image1->hasScaledContents());
}

namespace {

// Every caption the window draws, with the font it is drawn in.
QList<QPair<QString, QFont>> captions(TfmMain &window)
{
    // Collects labels and buttons with their own fonts, menu titles with the menu bar's font, and
    // menu items with their menu's font, skipping separators. The single tab's text comes last.
    QList<QPair<QString, QFont>> result;
    for (QLabel *label : window.findChildren<QLabel *>())
        result.append({label->text(), label->font()});
    for (QPushButton *button : window.findChildren<QPushButton *>())
        result.append({button->text(), button->font()});
    for (QMenu *menu : window.findChildren<QMenu *>()) {
        result.append({menu->title(), window.menuBar()->font()});
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                result.append({action->text(), menu->font()});
    }
    result.append({window.PageControl1->tabText(0), window.PageControl1->tabBar()->font()});
    return result;
}

} // namespace

TEST_F(CertificateWindowTest, EveryCaptionCharacterHasAGlyphInTheFaceThatDrawsIt)
{
    const QList<QPair<QString, QFont>> all = captions(*Window);
    // More than twenty captions are required, so an empty collection cannot pass.
    ASSERT_GT(all.size(), 20);
    bool sawNumberSign = false;
    for (const auto &[text, font] : all) {
        SCOPED_TRACE(text.toStdString());
        QString shown = text;
        // The ampersand marks a mnemonic and is not drawn, so it is removed before layout.
        shown.remove('&');
        // Records that the number sign was among the captions checked.
        sawNumberSign |= shown.contains(u'№');
        // Laying out one line yields the glyph runs the toolkit would draw, each carrying the face
        // it actually chose.
        QTextLayout layout(shown, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun &run : layout.glyphRuns()) {
            const QRawFont face = run.rawFont();
            // A font the window chose draws with one of its faces, never with
            // one the toolkit fell back to on its own. (Menus and the sample
            // window keep the desktop's font.)
            if (font.families() != QApplication::font().families()) {
                EXPECT_TRUE(font.families().contains(face.familyName(), Qt::CaseInsensitive))
                    << face.familyName().toStdString();
            }
            // Glyph index 0 is the font's missing-glyph slot, used for a character the face cannot
            // draw.
            for (quint32 glyph : run.glyphIndexes())
                EXPECT_NE(glyph, 0u) << "a character without a glyph in " << face.familyName().toStdString();
            // A bold caption is drawn by a face that is really bold: clearly
            // more ink than the regular face of its family.
            if (font.bold()) {
                // The face must be at least demi-bold. Its ink, as measured by vodInkOf, must also
                // exceed 1.1 times that of the family's normal weight.
                EXPECT_GE(face.weight(), QFont::DemiBold) << face.familyName().toStdString();
                EXPECT_GT(vodInkOf(face.familyName(), QFont::Bold, font.stretch()),
                          1.1 * vodInkOf(face.familyName(), QFont::Normal, font.stretch()))
                    << face.familyName().toStdString();
            }
        }
    }
    // Fails unless some caption carried the number sign, so the glyph check covered that
    // character.
    EXPECT_TRUE(sawNumberSign);
}
