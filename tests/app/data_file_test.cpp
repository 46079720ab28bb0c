// The certificate data file through the window's Open, Save as and Save
// commands, with scripted dialogs.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>

#include "app/vodfile.h"
#include "platform/frxIniFile.h"
#include "tests/app/app_fixture.h"
#include "tests/support/frxTestFiles.h"

namespace {

// What a field shows when its key cannot be read from the file.
const QString readError = "Ошибка при чтении!";
// Six texts with letters such as Ё and Ж and the № sign, one for each field in field order.
const std::array<QString, 6> cyrillic = {"ГИБДД УВД по Тульской области", "71 ЁЖ", "№ 000123",
                                         "A, B, C", "Старший инспектор", "Щукин Ю.Э."};

// A byte-order mark FF FE, then each UTF-16 code unit low byte first; a character outside the
// Basic Multilingual Plane comes out as its two surrogates in order.
QByteArray utf16le(const QString &s)
{
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

class DataFileTest : public CertificateWindowTest
{
protected:
    // Each helper queues the path as the answer to the next file dialog, then triggers the
    // window's command.
    void SaveAs(const QString &path)
    {
        Prompts.QueueFile(path);
        Window->N2->trigger();
    }
    void Open(const QString &path)
    {
        Prompts.QueueFile(path);
        Window->N10->trigger();
    }
};

} // namespace

TEST_F(DataFileTest, RoundTripOfCyrillicTexts)
{
    const QString path = Path("cert.vod");
    Fill(cyrillic);
    Window->DateTimePicker1->setDate(QDate(2014, 12, 9));
    SaveAs(path);
    // Worked example: the first six lines carry edit_1 to edit_6, then the date in the Russian
    // short form, 09.12.2014, each line ended by CR LF.
    EXPECT_EQ(Prompts.Messages(), QStringList{"Файл сохранен : " + path});
    // Save as neither remembers the file nor enables "Сохранить".
    EXPECT_TRUE(Window->FileOpenName().isEmpty());
    EXPECT_FALSE(Window->N3->isEnabled());

    // A new file: UTF-16LE with a byte-order mark, the section, the six
    // texts and the date, CR LF.
    QString expected = "[Слева]\r\n";
    for (int i = 0; i < 6; ++i)
        expected += QString("edit_%1=%2\r\n").arg(i + 1).arg(cyrillic[i]);
    expected += "date1=09.12.2014\r\n";
    EXPECT_EQ(frxReadFile(path), utf16le(expected));

    Prompts.Clear();
    Window->N6->trigger();
    // A title other than what Open sets, so the check below sees that Open sets the title to the
    // fifth text.
    Window->setWindowTitle("x");
    Open(path);
    EXPECT_TRUE(Prompts.Messages().isEmpty());
    EXPECT_EQ(Texts(), cyrillic);
    EXPECT_EQ(Window->windowTitle(), cyrillic[4]);
    EXPECT_EQ(Window->DateTimePicker1->date(), QDate(2014, 12, 9));
    EXPECT_EQ(Window->FileOpenName(), path);
    EXPECT_TRUE(Window->N3->isEnabled());
}

TEST_F(DataFileTest, EmptyFieldsRoundTripAsEmpty)
{
    const QString path = Path("empty.vod");
    SaveAs(path);
    Fill(cyrillic);
    Open(path);
    // Empty fields are written as keys with empty values and read back as empty, unlike missing
    // keys, which give the read-error text.
    EXPECT_EQ(Texts(), (std::array<QString, 6>{}));
    EXPECT_EQ(Window->windowTitle(), QString());
}

TEST_F(DataFileTest, BlanksAndQuotesSurvive)
{
    // Blanks at either end, quotes, "=" and ";" all come back as typed, so the values are neither
    // trimmed nor unquoted nor cut at a semicolon.
    const std::array<QString, 6> odd = {" ", "  в начале", "в конце  ", "\"в кавычках\"", "'x'", "a=b; c"};
    const QString path = Path("odd.vod");
    Fill(odd);
    SaveAs(path);
    Window->N6->trigger();
    Open(path);
    EXPECT_EQ(Texts(), odd);
    // The single-space field still passes the check after the trip.
    EXPECT_TRUE(Window->CorrectAll());
}

TEST_F(DataFileTest, FileOfTheOriginalPlatformOpens)
{
    // CP1251 bytes, CR LF, as the 8-bit profile functions wrote them.
    const QString path = Path("old.vod");
    const QByteArray bytes = "[\xD1\xEB\xE5\xE2\xE0]\r\n"
                             "edit_1=\xC3\xC8\xC1\xC4\xC4\r\n"          // ГИБДД
                             "edit_2=71 \xC0\xC0\r\n"                   // 71 АА
                             "edit_3=123456\r\n"
                             "edit_4=B\r\n"
                             "edit_5=\xC8\xED\xF1\xEF\xE5\xEA\xF2\xEE\xF0\r\n" // Инспектор
                             "edit_6=\xB8\xEB\xEA\xE8\xED \xB9 1\r\n"   // ёлкин № 1
                             "date1=09.12.2014\r\n";
    // Written as raw bytes, bypassing the window's own writer.
    frxWriteFile(path, bytes);
    Open(path);
    EXPECT_EQ(Texts(), (std::array<QString, 6>{"ГИБДД", "71 АА", "123456", "B", "Инспектор", "ёлкин № 1"}));
    EXPECT_EQ(Window->windowTitle(), QString("Инспектор"));
    EXPECT_EQ(Window->DateTimePicker1->date(), QDate(2014, 12, 9));

    // Saving back keeps the file readable by the original platform: still
    // 8-bit, since every text fits.
    Window->Edit_6->setText("Петров");
    Prompts.Clear();
    Window->N3->trigger();
    EXPECT_EQ(Prompts.Messages(), QStringList{"Файл сохранен : " + path});
    const QByteArray saved = frxReadFile(path);
    // The section line and the first key keep their 8-bit bytes after the save.
    EXPECT_TRUE(saved.startsWith("[\xD1\xEB\xE5\xE2\xE0]\r\nedit_1=\xC3\xC8\xC1\xC4\xC4\r\n"));
    EXPECT_TRUE(saved.contains("edit_6=\xCF\xE5\xF2\xF0\xEE\xE2\r\n"));
}

// A file's text and what the six fields and the date must show after opening it; E in a field
// stands for the read-error text.
struct TDefaultsCase
{
    const char *Name;
    const char *Text; // file text, UTF-8
    std::array<const char *, 6> Fields;
    bool DateKept;    // 2014-12-09 read; otherwise today
};

class DataFileDefaultsTest : public DataFileTest, public ::testing::WithParamInterface<TDefaultsCase>
{
};

// The fields and the date are set to other values before opening, so every field must be replaced
// (by its value or the read-error text) and the date must change, to the file's or to today's.
TEST_P(DataFileDefaultsTest, ReadsDefaultsSilently)
{
    const TDefaultsCase &c = GetParam();
    const QString path = Path("case.vod");
    frxWriteFile(path, QByteArray(c.Text));
    Fill(cyrillic);
    Window->DateTimePicker1->setDate(QDate(2001, 1, 1));
    Open(path);
    EXPECT_TRUE(Prompts.Messages().isEmpty());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Edits()[i]->text(), QString::fromUtf8(c.Fields[i])) << i;
    EXPECT_EQ(Window->windowTitle(), QString::fromUtf8(c.Fields[4]));
    EXPECT_EQ(Window->DateTimePicker1->date(), c.DateKept ? QDate(2014, 12, 9) : QDate::currentDate());
    // The open still counts.
    EXPECT_EQ(Window->FileOpenName(), path);
    EXPECT_TRUE(Window->N3->isEnabled());
}

// E is the read-error text, shortened for the table below.
#define E "Ошибка при чтении!"
// Worked examples: "[слева]" and "EDIT_1" match whatever their case, and of two equal keys the
// first wins ("first", and 09.12.2014 rather than 01.01.2001); CR alone or LF alone ends a line; a
// day without a leading zero reads; a wrong section, bad bytes or an empty file give all defaults
// and today.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataFileDefaultsTest,
    ::testing::Values(
        TDefaultsCase{"missing_section", "[Справа]\nedit_1=x\ndate1=09.12.2014\n", {E, E, E, E, E, E}, false},
        TDefaultsCase{"bad_date", "[Слева]\nedit_1=a\nedit_2=b\nedit_3=c\nedit_4=d\nedit_5=e\nedit_6=f\ndate1=abc\n",
                      {"a", "b", "c", "d", "e", "f"}, false},
        TDefaultsCase{"impossible_date", "[Слева]\ndate1=31.02.2015\n", {E, E, E, E, E, E}, false},
        TDefaultsCase{"empty_values", "[Слева]\nedit_1=\nedit_2=\nedit_3=\nedit_4=\nedit_5=\nedit_6=\ndate1=\n",
                      {"", "", "", "", "", ""}, false},
        TDefaultsCase{"some_keys_missing", "[Слева]\nedit_2=b\nedit_6=f\ndate1=9.12.2014\n", {E, "b", E, E, E, "f"}, true},
        TDefaultsCase{"duplicate_keys", "[слева]\nEDIT_1=first\nedit_1=second\ndate1=09.12.2014\ndate1=01.01.2001\n",
                      {"first", E, E, E, E, E}, true},
        TDefaultsCase{"cr_only_lines", "[Слева]\redit_1=a\redit_5=e\rdate1=09.12.2014\r", {"a", E, E, E, "e", E}, true},
        TDefaultsCase{"binary", "\x01\x02\xFF\xFE\x80garbage\x00", {E, E, E, E, E, E}, false},
        TDefaultsCase{"not_a_file_at_all", "", {E, E, E, E, E, E}, false}),
    [](const auto &info) { return std::string(info.param.Name); });
#undef E

TEST_F(DataFileTest, MissingFileReadsAsDefaults)
{
    const QString path = Path("nothing-here.vod");
    // The open dialog does not require the file to exist, so a missing file opens as all defaults,
    // is remembered as the open file, and is not created by opening.
    Open(path);
    EXPECT_EQ(Texts(), (std::array<QString, 6>{readError, readError, readError, readError, readError, readError}));
    EXPECT_EQ(Window->FileOpenName(), path);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(DataFileTest, LongValueIsCutTo2047)
{
    const QString path = Path("long.vod");
    Fill(cyrillic);
    Window->Edit_1->setText(QString(3000, QChar(u'ы')));
    SaveAs(path);
    Open(path);
    // Worked example: 3000 characters go in and the first 2047 come back after the trip through
    // the file.
    EXPECT_EQ(Window->Edit_1->text(), QString(2047, QChar(u'ы')));
}

TEST_F(DataFileTest, SaveAsKeepsOtherSections)
{
    const QString path = Path("shared.vod");
    // Another section before the program's, and an unknown key inside the program's section.
    frxWriteFile(path, utf16le("[Настройки]\r\nпринтер=Лазерный\r\n\r\n[Слева]\r\nedit_1=старое\r\nзаметка=своя\r\n"));
    Fill(cyrillic);
    SaveAs(path);
    TfrxIniFile ini;
    ASSERT_EQ(ini.Load(path), TfrxIniStatus::Ok);
    EXPECT_EQ(ini.ReadString("Настройки", "принтер", ""), QString("Лазерный"));
    EXPECT_EQ(ini.ReadString("Слева", "заметка", ""), QString("своя"));
    EXPECT_EQ(ini.ReadString("Слева", "edit_1", ""), cyrillic[0]);
    // Save as changes the keys of its section where they stand: the other section is kept and
    // stays first, and the unknown key survives.
    EXPECT_EQ(ini.Lines().first(), QString("[Настройки]"));
}

TEST_F(DataFileTest, SaveWritesTheOpenedFileNotTheSavedAsOne)
{
    const QString a = Path("a.vod"), b = Path("b.vod");
    Fill(cyrillic);
    SaveAs(a);
    Open(a);
    Window->Edit_1->setText("для B");
    SaveAs(b);
    Window->Edit_1->setText("для A");
    Prompts.Clear();
    Window->N3->trigger();
    // Save as does not change the opened file, so Save still writes to a.vod, and b.vod keeps what
    // Save as put there.
    EXPECT_EQ(Prompts.Messages(), QStringList{"Файл сохранен : " + a});
    EXPECT_EQ(frxGetPrivateProfileString("Слева", "edit_1", "", a), QString("для A"));
    EXPECT_EQ(frxGetPrivateProfileString("Слева", "edit_1", "", b), QString("для B"));
}

TEST_F(DataFileTest, SaveBeforeAnyOpenDoesNothing)
{
    // Forced on with no file opened: no dialog and no message, nothing at all.
    Window->N3->setEnabled(true);
    Window->N3->trigger();
    EXPECT_TRUE(Prompts.Calls.empty());
}

TEST_F(DataFileTest, CancelledDialogs)
{
    Fill(cyrillic);
    Prompts.QueueCancel();
    Window->N10->trigger();
    EXPECT_TRUE(Prompts.Messages().isEmpty());
    EXPECT_EQ(Texts(), cyrillic);
    EXPECT_TRUE(Window->FileOpenName().isEmpty());
    EXPECT_FALSE(Window->N3->isEnabled());

    Prompts.QueueCancel();
    Window->N2->trigger();
    EXPECT_EQ(Prompts.Messages(), QStringList{"Файл не сохранен!"});
    // A cancelled Save as reports the file as not saved and leaves the test folder empty.
    EXPECT_TRUE(QDir(Dir.path()).isEmpty());
}

TEST_F(DataFileTest, DialogsOptionsAndDefaultExtension)
{
    Fill(cyrillic);
    // A name typed without an extension lands in the dialog's folder (the
    // user's home here, which has no documents folder) with ".vod".
    Prompts.QueueFile("typed");
    Window->N2->trigger();
    const QString homeDir = HomeDir.path() + "/";
    const QString saved = QDir(homeDir).filePath("typed.vod");
    EXPECT_EQ(Prompts.Messages(), QStringList{"Файл сохранен : " + saved});
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_FALSE(QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath("typed.vod")));

    // After an Open the dialogs start in the opened file's folder.
    const QString path = Path("sub/x.vod");
    ASSERT_TRUE(QDir().mkpath(Path("sub")));
    Open(path);
    Prompts.QueueFile("y");
    Window->N2->trigger();
    EXPECT_TRUE(QFile::exists(Path("sub/y.vod")));

    const auto opens = Prompts.CallsOf(TfrxTestPrompts::TKind::Open);
    const auto saves = Prompts.CallsOf(TfrxTestPrompts::TKind::Save);
    ASSERT_EQ(opens.size(), 1u);
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(opens[0].Options.InitialDir, homeDir);
    EXPECT_TRUE(opens[0].Options.Filter.isEmpty());
    // The open dialog takes any file name, existing or not, which is what lets a missing file open
    // as defaults.
    EXPECT_FALSE(opens[0].Options.MustExist);
    EXPECT_EQ(saves[0].Options.InitialDir, homeDir);
    // The filter is a description and a pattern split by "|".
    EXPECT_EQ(saves[0].Options.Filter, QString("файл свидетельства о профессии водителя|*.vod"));
    EXPECT_EQ(saves[0].Options.DefaultExt, QString("vod"));
    // The dialog asks before it hands back an existing file.
    EXPECT_TRUE(saves[0].Options.OverwritePrompt);
    EXPECT_EQ(saves[1].Options.InitialDir, Path("sub") + "/");
}

// Before any file is opened the dialogs start in the user's documents
// folder (from the desktop's user folders, else ~/Documents), or the home
// folder when there is none; never beside the program, whose folder is the
// system's once it is installed.
TEST_F(DataFileTest, DialogsStartInTheUsersDocumentsFolder)
{
    const QString home = HomeDir.path();
    struct Case {
        const char *what;
        QString makeFolder;    // created before the dialog opens
        QByteArray userDirs;   // ~/.config/user-dirs.dirs, when not empty
        QString expected;
    };
    const Case cases[] = {
        {"no documents folder", QString(), QByteArray(), home + "/"},
        {"~/Documents", home + "/Documents", QByteArray(), home + "/Documents/"},
        {"a named documents folder", home + "/Документы",
         "XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n", home + "/Документы/"},
    };
    // The cases share one home folder and run in order, so the third finds both ~/Documents and
    // the named folder, and the user-dirs entry decides; $HOME in that entry is the fixture's
    // home, set in SetUp.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.makeFolder.isEmpty())
            ASSERT_TRUE(QDir().mkpath(c.makeFolder));
        if (!c.userDirs.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(home + "/.config"));
            QFile f(home + "/.config/user-dirs.dirs");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.userDirs);
        }
        Prompts.Clear();
        // Cancelled so nothing is opened; only the folder the dialog was given is checked.
        Prompts.QueueCancel();
        Window->N10->trigger();
        const auto opens = Prompts.CallsOf(TfrxTestPrompts::TKind::Open);
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].Options.InitialDir, c.expected);
        EXPECT_NE(opens[0].Options.InitialDir, QCoreApplication::applicationDirPath() + "/");
    }
}

TEST_F(DataFileTest, FailedSaveKeepsOldFileAndState)
{
    const QString a = Path("a.vod");
    Fill(cyrillic);
    SaveAs(a);
    Open(a);
    const QByteArray before = frxReadFile(a);
    const QString caption = Window->windowTitle();

    Window->Edit_1->setText("новое");
    Prompts.Clear();
    // Every atomic write fails while the hook is set; it is cleared before any assertion, so a
    // failed ASSERT cannot leave it set for later tests.
    frxSetAtomicWriteHook([](const QString &) { return false; });
    Window->N3->trigger();
    SaveAs(Path("b.vod"));
    frxSetAtomicWriteHook({});

    ASSERT_EQ(Prompts.CallsOf(TfrxTestPrompts::TKind::Message).size(), 2u);
    for (const auto &call : Prompts.CallsOf(TfrxTestPrompts::TKind::Message))
        EXPECT_EQ(call.Icon, TfrxMsgIcon::Error);
    EXPECT_EQ(Prompts.Messages(), (QStringList{"Unable to write to " + a, "Unable to write to " + Path("b.vod")}));
    EXPECT_EQ(frxReadFile(a), before);
    EXPECT_FALSE(QFile::exists(Path("b.vod")));
    // Hidden files are listed too: a failed write leaves no stray file beside a.vod.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.vod"});
    EXPECT_EQ(Window->FileOpenName(), a);
    EXPECT_EQ(Window->windowTitle(), caption);
    EXPECT_TRUE(Window->N3->isEnabled());

    // A folder that does not exist fails the same way, without the hook.
    Prompts.Clear();
    SaveAs(Path("missing/c.vod"));
    EXPECT_EQ(Prompts.Messages(), QStringList{"Unable to write to " + Path("missing/c.vod")});
}

TEST_F(DataFileTest, OversizedFileIsRefusedWithAMessage)
{
    const QString path = Path("huge.vod");
    QByteArray big = "[\xD1\xEB\xE5\xE2\xE0]\r\nedit_1=x\r\n";
    // The padding alone is frxIniMaxFileSize bytes, so with the header the file is over the limit.
    big.append(QByteArray(frxIniMaxFileSize, 'x'));
    frxWriteFile(path, big);
    Fill(cyrillic);
    Open(path);
    ASSERT_EQ(Prompts.Messages().size(), 1);
    EXPECT_TRUE(Prompts.Messages()[0].contains("4 МБ"));
    EXPECT_TRUE(Prompts.Messages()[0].contains(path));
    // A refused file changes no field and is not remembered as the open file.
    EXPECT_EQ(Texts(), cyrillic);
    EXPECT_TRUE(Window->FileOpenName().isEmpty());

    Prompts.Clear();
    SaveAs(path);
    ASSERT_EQ(Prompts.Messages().size(), 1);
    EXPECT_TRUE(Prompts.Messages()[0].startsWith("Unable to write to " + path));
    // Save as to the oversized file fails as well, and the file keeps its size.
    EXPECT_EQ(QFileInfo(path).size(), big.size());
}

TEST_F(DataFileTest, LineBreaksCannotReachTheFile)
{
    // Set, inserted (as a paste does) or typed: a field stays one line.
    Window->Edit_1->setText("ГИБДД\r\n[Слева]\r\nedit_2=подмена");
    // The breaks are dropped, not turned into spaces, so the text that looks like a section and a
    // key stays inside edit_1.
    EXPECT_EQ(Window->Edit_1->text(), QString("ГИБДД[Слева]edit_2=подмена"));
    Window->Edit_2->setText("AB");
    Window->Edit_2->setCursorPosition(1);
    Window->Edit_2->insert("\n1\n");
    EXPECT_EQ(Window->Edit_2->text(), QString("A1B"));
    // Worked example: "\n1\n" inserted after "A" in "AB" becomes "1", giving "A1B" with the cursor
    // after the 1, at 2.
    EXPECT_EQ(Window->Edit_2->cursorPosition(), 2);

    const QString path = Path("inject.vod");
    SaveAs(path);
    Open(path);
    // After the trip edit_2 still has its own value, since the text in edit_1 stayed within one
    // line.
    EXPECT_EQ(Window->Edit_1->text(), QString("ГИБДД[Слева]edit_2=подмена"));
    EXPECT_EQ(Window->Edit_2->text(), QString("A1B"));
}

TEST(VodDateText, ShortFormatWithFourDigitYear)
{
    const struct
    {
        QLocale Locale;
        const char *Format;
        const char *Text;
    } cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia), "dd.MM.yyyy", "05.05.2015"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "M/d/yyyy", "5/5/2015"},
        {QLocale(QLocale::German, QLocale::Germany), "dd.MM.yyyy", "05.05.2015"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(vodDateFormat(c.Locale), QString(c.Format));
        EXPECT_EQ(vodDateToStr(QDate(2015, 5, 5), c.Locale), QString(c.Text));
        EXPECT_EQ(vodStrToDate(c.Text, c.Locale), QDate(2015, 5, 5));
    }
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    // Blanks around the text and single-digit day and month are accepted.
    EXPECT_EQ(vodStrToDate(" 9.1.2014 ", ru), QDate(2014, 1, 9));
    // Worked example: a two-digit year equal to this year's last two digits reads as this year's 1
    // February.
    const int yy = QDate::currentDate().year() % 100;
    EXPECT_EQ(vodStrToDate(QString("01.02.%1").arg(yy, 2, 10, QChar('0')), ru),
              QDate(QDate::currentDate().year(), 2, 1));
    // Each is refused: empty, not a date, a day February lacks, ISO order, and no year.
    for (const char *bad : {"", "abc", "31.02.2015", "2015-05-05", "05.05"})
        EXPECT_FALSE(vodStrToDate(bad, ru).isValid()) << bad;
    // The date field shows the long form without the weekday.
    EXPECT_EQ(vodLongDateFormat(ru), QString("d MMMM yyyy 'г'."));
    EXPECT_EQ(vodLongDateFormat(QLocale(QLocale::English, QLocale::UnitedStates)), QString("MMMM d, yyyy"));
}

TEST(VodDateText, TwoDigitYearsAreTakenWithinFiftyYearsOfNow)
{
    // The year is settled before the day is checked: 29 February of "00" is
    // a day of 2000, not of 1900, which had none.
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const struct
    {
        const char *Text;
        QDate Date;
    } cases[] = {
        {"29.02.00", QDate(2000, 2, 29)},
        {"1.3.99", QDate(1999, 3, 1)},
        {"31.12.30", QDate(2030, 12, 31)},
        {"29.02.01", QDate()},
        {"32.01.05", QDate()},
    };
    // The two-digit cases depend on the current year: 99 and 30 are read within fifty years of it,
    // and a day that year lacks (29 February 2001) or no month has (32) gives an invalid date.
    for (const auto &c : cases)
        EXPECT_EQ(vodStrToDate(c.Text, ru), c.Date) << c.Text;
}

TEST_F(DataFileTest, FilesWithOddBytesOrShortYearsReadAsWritten)
{
    const QByteArray cpSection("[\xD1\xEB\xE5\xE2\xE0]");
    const QByteArray cpIvanov("\xC8\xE2\xE0\xED\xEE\xE2");
    const struct
    {
        const char *Name;
        QByteArray Bytes;
    } cases[] = {
        {"short_year_leap_day", QString("[Слева]\nedit_6=Иванов\ndate1=29.02.00\n").toUtf8()},
        {"utf16_second_mark", utf16le("\uFEFF[Слева]\r\nedit_6=Иванов\r\ndate1=29.02.2000\r\n")},
        {"utf8_mark_then_cp1251",
         QByteArray("\xEF\xBB\xBF") + cpSection + "\r\nedit_6=" + cpIvanov + "\r\ndate1=29.02.2000\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Path(QString(c.Name) + ".vod");
        frxWriteFile(path, c.Bytes);
        Open(path);
        EXPECT_EQ(Window->Edit_6->text(), QString("Иванов"));
        EXPECT_EQ(Window->DateTimePicker1->date(), QDate(2000, 2, 29));
    }
}

TEST_F(DataFileTest, LongValuesShowTheirStartAfterOpen)
{
    std::array<QString, 6> longTexts;
    // Worked example: "Начало1 ", eight times "длинного текста " and "конец", far wider than any
    // field.
    for (int i = 0; i < 6; ++i)
        longTexts[i] = QString("Начало%1 ").arg(i + 1) + QString("длинного текста ").repeated(8) + "конец";
    Fill(longTexts);
    const QString path = Path("long.vod");
    SaveAs(path);
    Window->N6->trigger();
    // Whichever field has the focus while the file is read.
    Window->activateWindow();
    // Edit_3 has the focus during the read, so the focused field is checked along with the others.
    Window->Edit_3->setFocus();
    Open(path);
    EXPECT_EQ(Texts(), longTexts);
    for (QLineEdit *edit : Edits()) {
        SCOPED_TRACE(edit->objectName().toStdString());
        ASSERT_GT(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width());
        EXPECT_EQ(edit->cursorPosition(), 0);
        edit->grab(); // the field settles its scrolling when it is drawn
        // The text is scrolled to its start: the cursor stands at the left.
        EXPECT_LT(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), edit->width() / 4);
    }
}

TEST_F(DataFileTest, ExitAsksToSaveOnlyWhatChangedSinceTheLastOpenOrSave)
{
    const QString question = "Сохранить изменения?";
    // Ends through Escape in a field or through the window's command, then tells whether the
    // window closed; it shows the window first, since a previous exit may have hidden it.
    auto exitBy = [this](bool escape) {
        Prompts.Clear();
        Window->show();
        if (escape) {
            Window->Edit_1->setFocus();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(Window->Edit_1, &press);
        } else {
            Window->N4->trigger();
        }
        return !Window->isVisible();
    };

    // Nothing typed: the program ends at once, as it always did.
    EXPECT_TRUE(exitBy(false));
    EXPECT_TRUE(Prompts.Calls.empty());

    // Typed, then Cancel: the window stays with the text.
    Window->Edit_1->setText("ГИБДД");
    Prompts.QueueButton(mbCancel);
    EXPECT_FALSE(exitBy(true));
    ASSERT_EQ(Prompts.Calls.size(), 1u);
    EXPECT_EQ(Prompts.Calls[0].Text, question);
    EXPECT_EQ(Prompts.Calls[0].Icon, TfrxMsgIcon::Question);
    EXPECT_EQ(Prompts.Calls[0].Buttons, TfrxMsgButtons(mbYes | mbNo | mbCancel));
    EXPECT_EQ(Window->Edit_1->text(), QString("ГИБДД"));

    // Yes without an opened file saves as; a cancelled dialog stays.
    Prompts.QueueButton(mbYes);
    Prompts.QueueCancel();
    // Yes with no file opened goes to Save as; its cancelled dialog adds the not-saved message and
    // the window stays.
    EXPECT_FALSE(exitBy(false));
    EXPECT_EQ(Prompts.Messages(), (QStringList{question, "Файл не сохранен!"}));
    const QString fresh = Path("fresh.vod");
    Prompts.QueueButton(mbYes);
    Prompts.QueueFile(fresh);
    EXPECT_TRUE(exitBy(false));
    EXPECT_EQ(Prompts.Messages(), (QStringList{question, "Файл сохранен : " + fresh}));
    EXPECT_EQ(frxGetPrivateProfileString("Слева", "edit_1", "", fresh), QString("ГИБДД"));

    // Saved: no question. The date counts as data too; No drops it.
    EXPECT_TRUE(exitBy(false));
    EXPECT_TRUE(Prompts.Calls.empty());
    Window->DateTimePicker1->setDate(QDate(2001, 1, 1));
    Prompts.QueueButton(mbNo);
    // The changed date alone brings the question; No closes without writing.
    EXPECT_TRUE(exitBy(false));
    EXPECT_EQ(Prompts.Messages(), QStringList{question});

    // Opened: no question until a field changes; Yes then writes to the
    // opened file without a dialog.
    Open(fresh);
    EXPECT_TRUE(exitBy(true));
    EXPECT_TRUE(Prompts.Calls.empty());
    Window->Edit_6->setText("Петров");
    Prompts.QueueButton(mbYes);
    EXPECT_TRUE(exitBy(false));
    EXPECT_EQ(Prompts.Messages(), (QStringList{question, "Файл сохранен : " + fresh}));
    // The opened file is written directly, with no save dialog.
    EXPECT_TRUE(Prompts.CallsOf(TfrxTestPrompts::TKind::Save).empty());
    EXPECT_EQ(frxGetPrivateProfileString("Слева", "edit_6", "", fresh), QString("Петров"));

    // Changed back by hand to what was saved: nothing to lose.
    Window->Edit_6->setText("Сидоров");
    Window->Edit_6->setText("Петров");
    // The form is compared with what was last saved, not flagged on each edit, so restoring the
    // saved text means nothing to lose.
    EXPECT_TRUE(exitBy(false));
    EXPECT_TRUE(Prompts.Calls.empty());

    // A save that fails keeps the window open.
    Window->Edit_6->setText("Иванов");
    QFile::remove(fresh);
    // A folder at the file's path makes the write fail; the window stays and a second message
    // reports it.
    ASSERT_TRUE(QDir().mkpath(fresh)); // a folder where the file was
    Prompts.QueueButton(mbYes);
    EXPECT_FALSE(exitBy(false));
    ASSERT_EQ(Prompts.Messages().size(), 2);
    EXPECT_TRUE(Prompts.Messages()[1].startsWith("Unable to write to " + fresh));
}

TEST_F(DataFileTest, LastFiveFilesAreListedInTheFileMenuAndKeptInTheSettingsStore)
{
    auto menuTexts = [this] {
        QStringList texts;
        for (QAction *a : Window->N1->menu()->actions())
            texts << (a->isSeparator() ? QString("-") : a->text());
        return texts;
    };
    // None yet: the menu is the program's own.
    EXPECT_EQ(menuTexts(), (QStringList{"Открыть", "Сохранить как...", "Сохранить", "Выход"}));

    QStringList paths;
    for (int i = 1; i <= 6; ++i) {
        paths << Path(QString("f%1.vod").arg(i));
        Window->Edit_1->setText(QString::number(i));
        SaveAs(paths.last());
    }
    // Worked example: six saves keep only the last five, newest first (f6, f5, f4, f3, f2);
    // opening f3 lifts it to the top, giving f3, f6, f5, f4, f2.
    Open(paths[2]); // listed already: moves to the top
    const QStringList expected = {paths[2], paths[5], paths[4], paths[3], paths[1]};
    EXPECT_EQ(Window->RecentFiles(), expected);
    const QStringList texts = menuTexts();
    // The program's four items, two separators around the list, and five numbered entries with "&"
    // shortcuts.
    ASSERT_EQ(texts.size(), 4 + 2 + 5);
    EXPECT_EQ(texts.mid(0, 3), (QStringList{"Открыть", "Сохранить как...", "Сохранить"}));
    EXPECT_EQ(texts[3], "-");
    EXPECT_TRUE(texts[4].startsWith("&1 ") && texts[4].endsWith("f3.vod")) << texts[4].toStdString();
    EXPECT_EQ(texts[9], "-");
    EXPECT_EQ(texts[10], "Выход");

    // A new run of the program finds the list; an entry opens its file.
    Window.reset();
    Window = std::make_unique<TfmMain>();
    Window->show();
    EXPECT_EQ(Window->RecentFiles(), expected);
    ASSERT_EQ(Window->RecentActions().size(), 5);
    // Entry 1 is f6: its first field is "6", it becomes the open file and moves to the top, giving
    // f6, f3, f5, f4, f2.
    Window->RecentActions()[1]->trigger();
    EXPECT_EQ(Window->Edit_1->text(), QString("6"));
    EXPECT_EQ(Window->FileOpenName(), paths[5]);
    EXPECT_TRUE(Window->N3->isEnabled());
    EXPECT_EQ(Window->RecentFiles().front(), paths[5]);

    // A file gone since is said so and taken off the list; the form stays.
    QFile::remove(paths[4]);
    Prompts.Clear();
    // Entry 2 is now f5, removed above: a message names it, the form keeps f6's data, and the
    // entry is dropped, leaving four.
    Window->RecentActions()[2]->trigger();
    ASSERT_EQ(Prompts.Messages().size(), 1);
    EXPECT_TRUE(Prompts.Messages()[0].contains(paths[4]));
    EXPECT_EQ(Window->Edit_1->text(), QString("6"));
    EXPECT_FALSE(Window->RecentFiles().contains(paths[4]));
    EXPECT_EQ(Window->RecentActions().size(), 4);

    // The list lives in the user's settings folder, not beside the data.
    EXPECT_TRUE(QFile::exists(SettingsDir.filePath("Software/vodcert.ini")));
    EXPECT_FALSE(QFile::exists(Path("vodcert.ini")));
}
