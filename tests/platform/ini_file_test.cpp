// The INI profile file: reading rules, encodings, writes that keep the rest
// of the file, atomic replacement, and files that are not INI text at all.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/frxTestFiles.h"
#include <sys/stat.h>

#include "platform/frxIniFile.h"

namespace {

// Builds UTF-16LE bytes by hand, low byte then high byte for each code unit, so expected file
// contents do not depend on a codec. For example, 'A' (0x41) gives 41 00. A character outside the
// basic plane arrives as two code units, so it gives four bytes. With bom false, the FF FE mark is
// left off.
QByteArray utf16le(const QString &s, bool bom = true)
{
    QByteArray out = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// "[Слева]" and "Иванов" in CP1251, as the 8-bit profile functions write them.
const QByteArray cpSection("[\xD1\xEB\xE5\xE2\xE0]");
const QByteArray cpIvanov("\xC8\xE2\xE0\xED\xEE\xE2");

// Each test gets a new fixture and so its own temporary folder. Path joins a file name onto that
// folder, so files written by one test never meet another test's files.
class IniFileTest : public ::testing::Test
{
protected:
    QString Path(const QString &name) const { return FDir.filePath(name); }
    QTemporaryDir FDir;
};

} // namespace

// One reading case. Text is parsed from its UTF-8 bytes, and Section and Key are then looked up.
// Value is checked only when Found is true.
struct TReadCase
{
    const char *Name;
    const char *Text; // UTF-8 text of the file
    const char *Section;
    const char *Key;
    bool Found;
    const char *Value;
};

class IniReadTest : public ::testing::TestWithParam<TReadCase>
{
};

// Both lookups must agree. Find reports whether the key is present and fills the value. ReadString
// returns that same value, or the default "DEF" when the key is absent.
TEST_P(IniReadTest, FindsValueAsProfileFunctionsDo)
{
    const TReadCase &c = GetParam();
    const TfrxIniFile ini = TfrxIniFile::FromBytes(QByteArray(c.Text));
    QString value;
    EXPECT_EQ(ini.Find(QString::fromUtf8(c.Section), QString::fromUtf8(c.Key), &value), c.Found);
    if (c.Found) {
        EXPECT_EQ(value, QString::fromUtf8(c.Value));
    }
    EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.Section), QString::fromUtf8(c.Key), "DEF"),
              c.Found ? QString::fromUtf8(c.Value) : QString("DEF"));
}

// The cases cover several reading rules. Section and key names match without regard to case,
// Cyrillic included. Blanks and tabs around names and values are trimmed, and one pair of matching
// quotes is stripped while a lone quote stays. The first key and the first section win. Comments,
// keys before any header, and lines without '=' are skipped. CR, LF and CRLF each end a line, and
// a last line needs no line end.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniReadTest,
    ::testing::Values(
        TReadCase{"plain", "[Слева]\r\nedit_1=abc\r\n", "Слева", "edit_1", true, "abc"},
        TReadCase{"section_case_cyrillic", "[СЛЕВА]\r\nedit_1=abc\r\n", "слева", "edit_1", true, "abc"},
        TReadCase{"key_case", "[s]\r\nEDIT_1=abc\r\n", "S", "edit_1", true, "abc"},
        TReadCase{"blanks_around", "  [ s ]  \r\n  key \t=  \t value x \t\r\n", "s", "key", true, "value x"},
        TReadCase{"double_quotes_removed", "[s]\nk=\" a b \"\n", "s", "k", true, " a b "},
        TReadCase{"single_quotes_removed", "[s]\nk='q'\n", "s", "k", true, "q"},
        TReadCase{"unmatched_quote_kept", "[s]\nk=\"q\n", "s", "k", true, "\"q"},
        TReadCase{"empty_value_is_empty", "[s]\nk=\nz=1\n", "s", "k", true, ""},
        TReadCase{"missing_key", "[s]\nk=1\n", "s", "other", false, ""},
        TReadCase{"missing_section", "[t]\nk=1\n", "s", "k", false, ""},
        TReadCase{"key_outside_section", "k=1\n[s]\nz=2\n", "s", "k", false, ""},
        TReadCase{"key_of_next_section", "[s]\na=1\n[t]\nk=2\n", "s", "k", false, ""},
        TReadCase{"first_key_wins", "[s]\nk=first\nK=second\n", "s", "k", true, "first"},
        TReadCase{"first_section_wins", "[s]\nk=first\n[S]\nk=second\n", "s", "k", true, "first"},
        TReadCase{"comment_ignored", "[s]\n;k=commented\nk=real\n", "s", "k", true, "real"},
        TReadCase{"equals_in_value", "[s]\nk=a=b\n", "s", "k", true, "a=b"},
        TReadCase{"cr_only_lines", "[s]\rk=1\rz=2\r", "s", "z", true, "2"},
        TReadCase{"lf_only_lines", "[s]\nk=1\nz=2", "s", "z", true, "2"},
        TReadCase{"line_without_equals", "[s]\nnoequals\nk=1\n", "s", "noequals", false, ""}),
    [](const auto &info) { return std::string(info.param.Name); });

// ReadString cuts both stored values and the default to 2047 characters. In the second part, 2046
// 'a's are followed by an emoji of two code units, so a cut at 2047 would split the pair. The
// whole pair is dropped instead, and 2046 characters remain.
TEST(IniFile, ValueIsCutTo2047Characters)
{
    const QString longValue(5000, QChar(u'ж'));
    const TfrxIniFile ini = TfrxIniFile::FromBytes(utf16le("[s]\r\nk=" + longValue + "\r\n"));
    EXPECT_EQ(ini.ReadString("s", "k", {}), longValue.left(2047));
    EXPECT_EQ(ini.ReadString("s", "missing", longValue).size(), 2047);
    // The cut never leaves half of a surrogate pair.
    const QString pair = QString(2046, 'a') + QString::fromUtf8("😀") + "tail";
    const TfrxIniFile withPair = TfrxIniFile::FromBytes(utf16le("[s]\r\nk=" + pair + "\r\n"));
    EXPECT_EQ(withPair.ReadString("s", "k", {}), QString(2046, 'a'));
}

// One detection case: the raw file bytes, and the encoding Encoding() must report for them.
struct TEncodingCase
{
    const char *Name;
    QByteArray Bytes;
    TfrxIniEncoding Encoding;
};

class IniEncodingTest : public ::testing::TestWithParam<TEncodingCase>
{
};

// Every variant must be detected as its own encoding yet yield the same Cyrillic section, key and
// value.
TEST_P(IniEncodingTest, ReadsCyrillic)
{
    const TEncodingCase &c = GetParam();
    const TfrxIniFile ini = TfrxIniFile::FromBytes(c.Bytes);
    EXPECT_EQ(ini.Encoding(), c.Encoding);
    EXPECT_EQ(ini.ReadString("Слева", "edit_6", "DEF"), QString("Иванов"));
}

// The cases cover a file for each leading mark, plain UTF-8, plain code-page bytes, and the
// irregular files noted below. In the last case, a UTF-8 mark is followed by code-page bytes, and
// it is still expected to read as Cp1251.
INSTANTIATE_TEST_SUITE_P(
    Encodings, IniEncodingTest,
    ::testing::Values(
        TEncodingCase{"utf16le_bom", utf16le("[Слева]\r\nedit_6=Иванов\r\n"), TfrxIniEncoding::Utf16LE},
        TEncodingCase{"utf16be_bom",
                      [] {
                          QByteArray le = utf16le("[Слева]\r\nedit_6=Иванов\r\n");
                          // Swapping each byte pair of the LE text gives big-endian text, and the
                          // same swap turns the FF FE mark into FE FF.
                          for (int i = 0; i + 1 < le.size(); i += 2)
                              std::swap(le[i], le[i + 1]);
                          return le;
                      }(),
                      TfrxIniEncoding::Utf16BE},
        TEncodingCase{"utf8_bom", QByteArray("\xEF\xBB\xBF") + QString("[Слева]\nedit_6=Иванов\n").toUtf8(),
                      TfrxIniEncoding::Utf8Bom},
        TEncodingCase{"utf8_plain", QString("[Слева]\nedit_6=Иванов\n").toUtf8(), TfrxIniEncoding::Utf8},
        TEncodingCase{"cp1251", cpSection + "\r\nedit_6=" + cpIvanov + "\r\n", TfrxIniEncoding::Cp1251},
        // Marks and bytes that stand for no character, as files joined or
        // converted by hand have them.
        TEncodingCase{"utf16le_second_bom", utf16le("\uFEFF[Слева]\r\nedit_6=Иванов\r\n"),
                      TfrxIniEncoding::Utf16LE},
        TEncodingCase{"utf16le_odd_last_byte", utf16le("[Слева]\r\nedit_6=Иванов\r\n") + "A",
                      TfrxIniEncoding::Utf16LE},
        TEncodingCase{"utf8_second_bom", QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF") + QString("[Слева]\nedit_6=Иванов\n").toUtf8(),
                      TfrxIniEncoding::Utf8Bom},
        TEncodingCase{"utf8_bom_then_cp1251", QByteArray("\xEF\xBB\xBF") + cpSection + "\r\nedit_6=" + cpIvanov + "\r\n",
                      TfrxIniEncoding::Cp1251}),
    [](const auto &info) { return std::string(info.param.Name); });

// All 256 byte values are decoded and then encoded back. Getting the same bytes proves that each
// byte maps to its own character and returns to that byte. The spot checks pin letters and signs
// at fixed positions. frxCp1251Fits accepts text made only of table characters and refuses CJK.
TEST(IniFile, Cp1251TableIsCompleteAndReversible)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = frxCp1251ToUnicode(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(frxUnicodeToCp1251(text), all);
    EXPECT_EQ(text[0xC0], QChar(u'А'));
    EXPECT_EQ(text[0xFF], QChar(u'я'));
    EXPECT_EQ(text[0xA8], QChar(u'Ё'));
    EXPECT_EQ(text[0xB8], QChar(u'ё'));
    EXPECT_EQ(text[0xB9], QChar(u'№'));
    EXPECT_EQ(text[0x88], QChar(u'€'));
    EXPECT_TRUE(frxCp1251Fits("Проверка № 1 «ёлка»"));
    EXPECT_FALSE(frxCp1251Fits("漢字"));
}

// A file that did not exist is created as UTF-16LE with the FF FE mark and CRLF line ends, and the
// keys appear in the order given. The read-back uses different letter case for the section and the
// key, so it also checks case-blind lookup on the written file.
TEST_F(IniFileTest, NewFileIsUtf16WithByteOrderMarkAndCrLf)
{
    const QString path = Path("new.ini");
    ASSERT_EQ(frxWritePrivateProfileStrings("Слева", {{"edit_1", "Гос"}, {"date1", "05.05.2015"}}, path),
              TfrxIniStatus::Ok);
    EXPECT_EQ(frxReadFile(path), utf16le("[Слева]\r\nedit_1=Гос\r\ndate1=05.05.2015\r\n"));
    EXPECT_EQ(frxGetPrivateProfileString("слева", "EDIT_1", "", path), QString("Гос"));
}

// The file starts as LF-ended ASCII with comments and blank lines. The section is written as "S"
// and the key as "K", yet the existing "[s]" section and its "k" line are the ones updated. A
// section that does not exist is appended at the end, after a blank line.
TEST_F(IniFileTest, WritesReplaceAppendAndKeepEverythingElse)
{
    const QString path = Path("mixed.ini");
    frxWriteFile(path, "; header comment\n[other]\nx=1\n\n[s]\nk=old\n; note\n\n[tail]\ny=2\n");
    ASSERT_EQ(frxWritePrivateProfileStrings("S", {{"K", "new"}, {"added", "v"}}, path), TfrxIniStatus::Ok);
    ASSERT_TRUE(frxWritePrivateProfileString("fresh", "z", "3", path));
    // Plain ASCII stays 8-bit and keeps its LF line ends; the key keeps its
    // spelling, the new key goes after the section's last line, before the
    // blank separator.
    EXPECT_EQ(frxReadFile(path), QByteArray("; header comment\n[other]\nx=1\n\n[s]\nk=new\n; note\nadded=v\n\n"
                                        "[tail]\ny=2\n\n[fresh]\nz=3\n"));
}

// Each file keeps its encoding when the new text fits it. The Cp1251 file takes a Cyrillic value
// and stays 8-bit with CRLF. The UTF-8 file takes CJK text and stays UTF-8 with LF.
TEST_F(IniFileTest, ExistingEncodingIsKeptWhenTextFits)
{
    const QString cp = Path("cp.ini");
    frxWriteFile(cp, cpSection + "\r\nedit_6=" + cpIvanov + "\r\n");
    ASSERT_EQ(frxWritePrivateProfileStrings("Слева", {{"edit_5", "Инспектор"}}, cp), TfrxIniStatus::Ok);
    // The expected bytes are the appended value in the file's code page, followed by the file's
    // CRLF.
    EXPECT_EQ(frxReadFile(cp), cpSection + "\r\nedit_6=" + cpIvanov + "\r\nedit_5=" +
                               QByteArray("\xC8\xED\xF1\xEF\xE5\xEA\xF2\xEE\xF0") + "\r\n");

    const QString u8 = Path("u8.ini");
    frxWriteFile(u8, QString("[Слева]\nedit_6=Иванов\n").toUtf8());
    ASSERT_EQ(frxWritePrivateProfileStrings("Слева", {{"edit_5", "漢字"}}, u8), TfrxIniStatus::Ok);
    EXPECT_EQ(frxReadFile(u8), QString("[Слева]\nedit_6=Иванов\nedit_5=漢字\n").toUtf8());
}

// Each file carries bytes that stand for no character: a second mark, a dangling last byte, a
// doubled UTF-8 mark, or a UTF-8 mark before code-page text. After a write that adds one key,
// these bytes must come back unchanged, with only the new line added.
TEST_F(IniFileTest, BytesThatStandForNoCharacterSurviveAWrite)
{
    const QByteArray cpPetrov("\xCF\xE5\xF2\xF0\xEE\xE2");
    const struct
    {
        const char *Name;
        QByteArray Before, After;
    } cases[] = {
        {"utf16le_second_bom", utf16le("\uFEFF[Слева]\r\nedit_6=Иванов\r\n"),
         utf16le("\uFEFF[Слева]\r\nedit_6=Иванов\r\nedit_5=Петров\r\n")},
        {"utf16le_odd_last_byte", utf16le("[Слева]\r\nedit_6=Иванов\r\n") + "A",
         utf16le("[Слева]\r\nedit_6=Иванов\r\nedit_5=Петров\r\n") + "A"},
        {"utf8_second_bom", QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF") + QString("[Слева]\nedit_6=Иванов\n").toUtf8(),
         QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF") + QString("[Слева]\nedit_6=Иванов\nedit_5=Петров\n").toUtf8()},
        {"utf8_bom_then_cp1251", QByteArray("\xEF\xBB\xBF") + cpSection + "\r\nedit_6=" + cpIvanov + "\r\n",
         QByteArray("\xEF\xBB\xBF") + cpSection + "\r\nedit_6=" + cpIvanov + "\r\nedit_5=" + cpPetrov + "\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Path(QString(c.Name) + ".ini");
        frxWriteFile(path, c.Before);
        ASSERT_EQ(frxWritePrivateProfileStrings("Слева", {{"edit_5", "Петров"}}, path), TfrxIniStatus::Ok);
        EXPECT_EQ(frxReadFile(path), c.After);
    }
    // A text the file's code page cannot hold rewrites it as UTF-16: the
    // mark that stood before the code-page text goes with the code page.
    const QString path = Path("mark_then_cp.ini");
    frxWriteFile(path, QByteArray("\xEF\xBB\xBF") + cpSection + "\r\nedit_6=" + cpIvanov + "\r\n");
    ASSERT_EQ(frxWritePrivateProfileStrings("Слева", {{"edit_5", "漢字"}}, path), TfrxIniStatus::Ok);
    EXPECT_EQ(frxReadFile(path), utf16le("[Слева]\r\nedit_6=Иванов\r\nedit_5=漢字\r\n"));
}

// A Cp1251 file that is given text outside its code page is rewritten whole as UTF-16LE with a
// mark and CRLF. The old Cyrillic value is carried over into the new encoding and still reads
// back, and the new section follows a blank line.
TEST_F(IniFileTest, TextThatDoesNotFitCp1251RewritesAsUtf16)
{
    const QString cp = Path("cp.ini");
    frxWriteFile(cp, "[other]\r\nx=" + cpIvanov + "\r\n");
    ASSERT_EQ(frxWritePrivateProfileStrings("Слева", {{"edit_1", "漢字"}}, cp), TfrxIniStatus::Ok);
    EXPECT_EQ(frxReadFile(cp), utf16le("[other]\r\nx=Иванов\r\n\r\n[Слева]\r\nedit_1=漢字\r\n"));
    EXPECT_EQ(frxGetPrivateProfileString("other", "x", "", cp), QString("Иванов"));
}

// Each value is written one at a time into the same section and must read back exactly. That
// includes values that reading would otherwise trim or unquote, and the longest readable length of
// 2047.
TEST_F(IniFileTest, ValuesSurviveWriteAndRead)
{
    const QString path = Path("values.ini");
    const QStringList values = {
        "", " ", "  lead", "trail  ", "\"quoted\"", "'single'", "\" both ends \"", "a=b;c",
        "[not a section]", "tab\tinside", QString(3000, QChar(u'щ')).left(2047),
    };
    for (int i = 0; i < values.size(); ++i)
        ASSERT_TRUE(frxWritePrivateProfileString("s", QString("k%1").arg(i), values[i], path));
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(frxGetPrivateProfileString("s", QString("k%1").arg(i), "DEF", path), values[i]) << i;
}

// The CR and LF characters of the value are dropped on write, so the whole value stays on one
// line. The embedded "[s]" and "b=evil" therefore never become a header or a key, and "b" still
// reads as the default.
TEST_F(IniFileTest, LineBreaksInValuesCannotInjectLines)
{
    const QString path = Path("inject.ini");
    ASSERT_TRUE(frxWritePrivateProfileString("s", "a", "x\r\n[s]\r\nb=evil\nc=\rmore", path));
    EXPECT_EQ(frxGetPrivateProfileString("s", "a", "", path), QString("x[s]b=evilc=more"));
    EXPECT_EQ(frxGetPrivateProfileString("s", "b", "DEF", path), QString("DEF"));
}

// WriteString refuses a section name containing ']' or a line break. It also refuses a key that is
// empty or contains '=' or CR. None of these refused writes adds any line to the object.
TEST(IniFile, InvalidNamesAreRefused)
{
    TfrxIniFile ini;
    EXPECT_FALSE(ini.WriteString("a]b", "k", "v"));
    EXPECT_FALSE(ini.WriteString("a\nb", "k", "v"));
    EXPECT_FALSE(ini.WriteString("s", "", "v"));
    EXPECT_FALSE(ini.WriteString("s", "k=1", "v"));
    EXPECT_FALSE(ini.WriteString("s", "k\r", "v"));
    EXPECT_TRUE(ini.Lines().isEmpty());
}

// The hook makes the atomic replacement fail. The result must be WriteFailed with a message, the
// old bytes must stay, and the folder must list only the original file, so no temporary copy is
// left behind. The hook is cleared before the checks, so a failed expectation cannot leave it set
// for later tests.
TEST_F(IniFileTest, FailedWriteLeavesOldFileAndNoTemporaryFile)
{
    const QString path = Path("keep.ini");
    const QByteArray old = utf16le("[Слева]\r\nedit_1=старое\r\n");
    frxWriteFile(path, old);
    frxSetAtomicWriteHook([](const QString &) { return false; });
    QString error;
    const TfrxIniStatus status =
        frxWritePrivateProfileStrings("Слева", {{"edit_1", "новое"}, {"edit_2", "x"}}, path, &error);
    frxSetAtomicWriteHook({});
    EXPECT_EQ(status, TfrxIniStatus::WriteFailed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(frxReadFile(path), old);
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.ini"});
}

// A path under folders that do not exist must fail with WriteFailed and a message.
TEST_F(IniFileTest, WriteIntoMissingFolderFails)
{
    QString error;
    EXPECT_EQ(frxWritePrivateProfileStrings("s", {{"k", "v"}}, Path("no/such/folder/a.ini"), &error),
              TfrxIniStatus::WriteFailed);
    EXPECT_FALSE(error.isEmpty());
}

// The file holds a header and a key plus frxIniMaxFileSize filler bytes, so it is larger than the
// cap by the size of that header text. Loading reports TooLarge and reads as empty, and a write is
// refused without touching the file, which keeps its size.
TEST_F(IniFileTest, OversizedFileIsNeitherReadNorRewritten)
{
    const QString path = Path("huge.ini");
    QByteArray big("[s]\r\nk=1\r\n");
    big.append(QByteArray(frxIniMaxFileSize, 'x'));
    frxWriteFile(path, big);
    TfrxIniFile ini;
    EXPECT_EQ(ini.Load(path), TfrxIniStatus::TooLarge);
    EXPECT_EQ(ini.ReadString("s", "k", "DEF"), QString("DEF"));
    EXPECT_EQ(frxWritePrivateProfileStrings("s", {{"k", "2"}}, path), TfrxIniStatus::TooLarge);
    EXPECT_EQ(QFileInfo(path).size(), big.size());

    // A write whose result would pass the cap is refused too.
    const QString grown = Path("grown.ini");
    EXPECT_EQ(frxWritePrivateProfileStrings("s", {{"k", QString(frxIniMaxFileSize, 'y')}}, grown),
              TfrxIniStatus::TooLarge);
    // The refused write must not create the file at all.
    EXPECT_FALSE(QFile::exists(grown));
}

TEST_F(IniFileTest, FilesThatAreNotIniTextReadAsDefaults)
{
    // Binary bytes, NULs, a lone UTF-16 mark, invalid UTF-8: defaults, no crash.
    const QList<QByteArray> contents = {
        QByteArray("\x00\x01\x02\xFF\xFE\x00[s\x00]=\x00", 12), QByteArray("\xFF\xFE", 2),
        QByteArray("\xFF\xFE\x41", 3), QByteArray("\xEF\xBB\xBF\xC3\x28", 5), QByteArray(100000, '['),
        QByteArray(100000, '\r'),
    };
    // Each bad file goes through the whole profile read, load and lookup together, and the index
    // in the failure message names the case.
    for (int i = 0; i < contents.size(); ++i) {
        const QString path = Path(QString("bad%1.ini").arg(i));
        frxWriteFile(path, contents[i]);
        EXPECT_EQ(frxGetPrivateProfileString("s", "k", "DEF", path), QString("DEF")) << i;
    }
    // A folder and a named pipe are not read (a pipe would block).
    TfrxIniFile ini;
    // Loading the temporary folder itself is Unreadable. A FIFO made with mkfifo is Unreadable
    // both for a load and for a write. A name that does not exist gets the separate Missing
    // status.
    EXPECT_EQ(ini.Load(FDir.path()), TfrxIniStatus::Unreadable);
    const QString fifo = Path("pipe");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_EQ(ini.Load(fifo), TfrxIniStatus::Unreadable);
    EXPECT_EQ(frxWritePrivateProfileStrings("s", {{"k", "v"}}, fifo), TfrxIniStatus::Unreadable);
    EXPECT_EQ(ini.Load(Path("missing.ini")), TfrxIniStatus::Missing);
}

// Sections lists a repeated header once, in its first spelling. Keys and SectionValues take only
// the first block of a section and the first line of each key, so "X=dup" is hidden behind "x=1"
// and "w=4" under the second header is not listed. DeleteKey removes only the first matching line,
// which uncovers the duplicate. EraseSection removes the header and its key lines, and the
// comments stay.
TEST(IniFile, SectionsKeysAndRemovalsFollowTheReadingRules)
{
    TfrxIniFile ini = TfrxIniFile::FromBytes("; c\n[A]\nx=1\n; note\nX=dup\ny = \"q\" \n[b]\nz=3\n[a]\nw=4\n[c]\n");
    EXPECT_EQ(ini.Sections(), QStringList({"A", "b", "c"})); // a repeated header is one section
    EXPECT_EQ(ini.Keys("a"), QStringList({"x", "y"}));      // first occurrence of a key
    const QList<QPair<QString, QString>> values = ini.SectionValues("A");
    ASSERT_EQ(values.size(), 2);
    // The second pair must hold the same unquoted value that ReadString gives for "y".
    EXPECT_EQ(values[1], qMakePair(QString("y"), ini.ReadString("A", "y", "")));
    EXPECT_TRUE(ini.Keys("missing").isEmpty());

    EXPECT_TRUE(ini.DeleteKey("a", "X"));
    EXPECT_EQ(ini.ReadString("A", "x", "gone"), QString("dup")); // the next line of that name is found now
    EXPECT_FALSE(ini.DeleteKey("b", "nothing"));
    EXPECT_FALSE(ini.DeleteKey("nothing", "z"));
    EXPECT_TRUE(ini.EraseSection("B"));
    EXPECT_FALSE(ini.SectionExists("b"));
    EXPECT_FALSE(ini.EraseSection("b"));
    EXPECT_EQ(ini.Lines(), QStringList({"; c", "[A]", "; note", "X=dup", "y = \"q\" ", "[a]", "w=4", "[c]"}));
}

TEST(IniFile, AFileOfManySectionsAndKeysIsListedInOnePass)
{
    // Many names: a listing that compared every name with every
    // other would not finish.
    QByteArray text = "[big]\n";
    // There are 40000 keys in one section and then 40000 empty sections, so the section count
    // includes "[big]" and is 40001.
    for (int i = 0; i < 40000; ++i)
        text += "k" + QByteArray::number(i) + "=v\n";
    for (int i = 0; i < 40000; ++i)
        text += "[s" + QByteArray::number(i) + "]\n";
    const TfrxIniFile ini = TfrxIniFile::FromBytes(text);
    EXPECT_EQ(ini.Sections().size(), 40001);
    EXPECT_EQ(ini.Keys("big").size(), 40000);
}
