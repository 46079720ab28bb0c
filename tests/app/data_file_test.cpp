// The certificate data file through the window's Open, Save as and Save
// commands, with scripted dialogs.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/vodfile.h"
#include "platform/frxIniFile.h"
#include "tests/app/app_fixture.h"
#include "tests/support/frxTestFiles.h"

namespace {

const QString readError = "Ошибка при чтении!";
const std::array<QString, 6> cyrillic = {"ГИБДД УВД по Тульской области", "71 ЁЖ", "№ 000123",
                                         "A, B, C", "Старший инспектор", "Щукин Ю.Э."};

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
    EXPECT_EQ(Texts(), (std::array<QString, 6>{}));
    EXPECT_EQ(Window->windowTitle(), QString());
}

TEST_F(DataFileTest, BlanksAndQuotesSurvive)
{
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
    EXPECT_TRUE(saved.startsWith("[\xD1\xEB\xE5\xE2\xE0]\r\nedit_1=\xC3\xC8\xC1\xC4\xC4\r\n"));
    EXPECT_TRUE(saved.contains("edit_6=\xCF\xE5\xF2\xF0\xEE\xE2\r\n"));
}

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

#define E "Ошибка при чтении!"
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
    EXPECT_EQ(Window->Edit_1->text(), QString(2047, QChar(u'ы')));
}

TEST_F(DataFileTest, SaveAsKeepsOtherSections)
{
    const QString path = Path("shared.vod");
    frxWriteFile(path, utf16le("[Настройки]\r\nпринтер=Лазерный\r\n\r\n[Слева]\r\nedit_1=старое\r\nзаметка=своя\r\n"));
    Fill(cyrillic);
    SaveAs(path);
    TfrxIniFile ini;
    ASSERT_EQ(ini.Load(path), TfrxIniStatus::Ok);
    EXPECT_EQ(ini.ReadString("Настройки", "принтер", ""), QString("Лазерный"));
    EXPECT_EQ(ini.ReadString("Слева", "заметка", ""), QString("своя"));
    EXPECT_EQ(ini.ReadString("Слева", "edit_1", ""), cyrillic[0]);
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
    EXPECT_EQ(Prompts.Messages(), QStringList{"Файл сохранен : " + a});
    EXPECT_EQ(frxGetPrivateProfileString("Слева", "edit_1", "", a), QString("для A"));
    EXPECT_EQ(frxGetPrivateProfileString("Слева", "edit_1", "", b), QString("для B"));
}

TEST_F(DataFileTest, SaveBeforeAnyOpenDoesNothing)
{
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
    EXPECT_TRUE(QDir(Dir.path()).isEmpty());
}

TEST_F(DataFileTest, DialogsOptionsAndDefaultExtension)
{
    Fill(cyrillic);
    // A name typed without an extension lands in the dialog's folder with ".vod".
    Prompts.QueueFile("typed");
    Window->N2->trigger();
    const QString appDir = QCoreApplication::applicationDirPath() + "/";
    const QString saved = QDir(appDir).filePath("typed.vod");
    EXPECT_EQ(Prompts.Messages(), QStringList{"Файл сохранен : " + saved});
    EXPECT_TRUE(QFile::exists(saved));
    QFile::remove(saved);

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
    EXPECT_EQ(opens[0].Options.InitialDir, appDir);
    EXPECT_TRUE(opens[0].Options.Filter.isEmpty());
    EXPECT_FALSE(opens[0].Options.MustExist);
    EXPECT_EQ(saves[0].Options.InitialDir, appDir);
    EXPECT_EQ(saves[0].Options.Filter, QString("файл свидетельства о профессии водителя|*.vod"));
    EXPECT_EQ(saves[0].Options.DefaultExt, QString("vod"));
    // The dialog asks before it hands back an existing file.
    EXPECT_TRUE(saves[0].Options.OverwritePrompt);
    EXPECT_EQ(saves[1].Options.InitialDir, Path("sub") + "/");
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
    big.append(QByteArray(frxIniMaxFileSize, 'x'));
    frxWriteFile(path, big);
    Fill(cyrillic);
    Open(path);
    ASSERT_EQ(Prompts.Messages().size(), 1);
    EXPECT_TRUE(Prompts.Messages()[0].contains("4 МБ"));
    EXPECT_TRUE(Prompts.Messages()[0].contains(path));
    EXPECT_EQ(Texts(), cyrillic);
    EXPECT_TRUE(Window->FileOpenName().isEmpty());

    Prompts.Clear();
    SaveAs(path);
    ASSERT_EQ(Prompts.Messages().size(), 1);
    EXPECT_TRUE(Prompts.Messages()[0].startsWith("Unable to write to " + path));
    EXPECT_EQ(QFileInfo(path).size(), big.size());
}

TEST_F(DataFileTest, LineBreaksCannotReachTheFile)
{
    // Set, inserted (as a paste does) or typed: a field stays one line.
    Window->Edit_1->setText("ГИБДД\r\n[Слева]\r\nedit_2=подмена");
    EXPECT_EQ(Window->Edit_1->text(), QString("ГИБДД[Слева]edit_2=подмена"));
    Window->Edit_2->setText("AB");
    Window->Edit_2->setCursorPosition(1);
    Window->Edit_2->insert("\n1\n");
    EXPECT_EQ(Window->Edit_2->text(), QString("A1B"));
    EXPECT_EQ(Window->Edit_2->cursorPosition(), 2);

    const QString path = Path("inject.vod");
    SaveAs(path);
    Open(path);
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
    EXPECT_EQ(vodStrToDate(" 9.1.2014 ", ru), QDate(2014, 1, 9));
    const int yy = QDate::currentDate().year() % 100;
    EXPECT_EQ(vodStrToDate(QString("01.02.%1").arg(yy, 2, 10, QChar('0')), ru),
              QDate(QDate::currentDate().year(), 2, 1));
    for (const char *bad : {"", "abc", "31.02.2015", "2015-05-05", "05.05"})
        EXPECT_FALSE(vodStrToDate(bad, ru).isValid()) << bad;
    // The date field shows the long form without the weekday.
    EXPECT_EQ(vodLongDateFormat(ru), QString("d MMMM yyyy 'г'."));
    EXPECT_EQ(vodLongDateFormat(QLocale(QLocale::English, QLocale::UnitedStates)), QString("MMMM d, yyyy"));
}
