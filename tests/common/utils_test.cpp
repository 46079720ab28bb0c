// Page ranges, separated lists, numbers, hexadecimal and CRC-32 streams,
// rectangle areas, temporary files, character sets, error helpers.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>

#include "common/frxFormat.h"
#include "common/frxUtils.h"
#include "tests/support/frxTestPrompts.h"

namespace {

// Pins the English number settings for the tests of this file.
class UtilsTest : public ::testing::Test
{
protected:
    // Saves the current number format and sets the English one. TearDown restores the saved
    // format, so a test that changes the decimal separator does not affect later tests.
    void SetUp() override
    {
        saved = frxFormatSettings();
        frxSetFormatSettings(TFormatSettings::English());
    }
    void TearDown() override { frxSetFormatSettings(saved); }
    TFormatSettings saved;
};

// The list starts as {"stale"}, so every case also checks that frxParsePageNumbers empties the
// list before filling it.
QStringList pages(const QString &text, int total)
{
    QStringList list{"stale"};
    frxParsePageNumbers(text, list, total);
    return list;
}

} // namespace

// Pages come back as text, in written order, with duplicates kept. "5-" runs up to Total; a
// reversed range gives nothing; in "1-3-5" only the last two numbers count, giving 3 to 5. Spaces
// around numbers and dashes are ignored.
TEST(UtilsPageNumbers, Ranges)
{
    struct Case { const char *text; int total; QStringList expected; };
    const Case cases[] = {
        {"1,3,5-12", 20, {"1", "3", "5", "6", "7", "8", "9", "10", "11", "12"}},
        {"5-", 7, {"5", "6", "7"}},
        {"7-3", 10, {}},
        {"", 10, {}},
        {"   ", 10, {}},
        {"3,1,1", 10, {"3", "1", "1"}},
        {"1-3-5", 10, {"3", "4", "5"}},
        {" 2 , 4 - 5 ", 10, {"2", "4", "5"}},
        // A range is expanded only within 1 .. Total; single pages stay as written.
        {"8-12", 10, {"8", "9", "10"}},
        {"0-2", 10, {"1", "2"}},
        {"15", 10, {"15"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pages(QString::fromUtf8(c.text), c.total), c.expected) << c.text;
}

// With Total 3 the range must finish within a second, so it has to be clipped to 1 .. Total before
// it is expanded.
TEST(UtilsPageNumbers, HugeRangeIsInstant)
{
    const auto start = std::chrono::steady_clock::now();
    const QStringList list = pages("1-2000000000", 3);
    EXPECT_EQ(list, (QStringList{"1", "2", "3"}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// Empty pieces, a leading dash, letters, a doubled dash, a number too big for int, and decimals
// each raise EConvertError.
TEST(UtilsPageNumbers, MalformedPiecesRaise)
{
    for (const char *bad : {"1,,3", "-5", "a", "1-b", "2,x-", ",", "1--3", "99999999999", "1.5"}) {
        QStringList list{"kept?"};
        EXPECT_THROW(frxParsePageNumbers(QString::fromUtf8(bad), list, 10), EConvertError) << bad;
    }
}

// frxSetCommaText replaces the list. Empty text gives no items, and a trailing separator adds no
// empty item, so ";" gives one empty item; leading and inner empty pieces are kept.
TEST(UtilsCommaText, Pieces)
{
    struct Case { QString text; QChar sep; QStringList expected; };
    const Case cases[] = {
        {"a;;b", u';', {"a", "", "b"}},
        {"a;", u';', {"a"}},
        {";a", u';', {"", "a"}},
        {"", u';', {}},
        {";", u';', {""}},
        {"HP,Canon", u',', {"HP", "Canon"}},
    };
    for (const Case &c : cases) {
        QStringList list{"old"};
        frxSetCommaText(c.text, list, c.sep);
        EXPECT_EQ(list, c.expected) << c.text.toStdString();
    }
}

// Either "." or "," is read as the decimal point, and spaces inside are ignored, so "1 5 . 2"
// gives 15.2. An underflow such as 1e-400 gives 0, while 1e999, inf, nan, hex and a second
// separator raise.
TEST_F(UtilsTest, StrToFloat)
{
    struct Case { const char *text; double value; };
    const Case cases[] = {{"1.5", 1.5}, {"1,5", 1.5}, {"1 5 . 2", 15.2}, {"-3", -3}, {"+2", 2},
                          {"1e3", 1000}, {".5", 0.5}, {"5.", 5}, {"1e-400", 0}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(frxStrToFloat(QString::fromUtf8(c.text)), c.value) << c.text;
    for (const char *bad : {"", " ", "abc", "1.2.3", "1,2.3", "1e", "--1", "0x10", "inf", "nan", "1e999"})
        EXPECT_THROW(frxStrToFloat(QString::fromUtf8(bad)), EConvertError) << bad;
}

// A value with a fraction gets two decimals, so 0.125 rounds up to 0.13. A whole value gets none,
// and 1e20 is written in exponent form.
TEST_F(UtilsTest, FloatToStr)
{
    EXPECT_EQ(frxFloatToStr(2.5), QStringLiteral("2.50"));
    EXPECT_EQ(frxFloatToStr(3.0), QStringLiteral("3"));
    EXPECT_EQ(frxFloatToStr(-7), QStringLiteral("-7"));
    EXPECT_EQ(frxFloatToStr(210.0), QStringLiteral("210"));
    EXPECT_EQ(frxFloatToStr(0.125), QStringLiteral("0.13"));
    EXPECT_EQ(frxFloatToStr(1e20), QStringLiteral("1E20"));
    TFormatSettings ru = TFormatSettings::English();
    ru.DecimalSeparator = u',';
    frxSetFormatSettings(ru);
    EXPECT_EQ(frxFloatToStr(2.5), QStringLiteral("2,50"));
    // A comma written by frxFloatToStr is read back by frxStrToFloat.
    EXPECT_DOUBLE_EQ(frxStrToFloat(frxFloatToStr(2.5)), 2.5);
}

TEST(UtilsStreams, HexAndCrc)
{
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    buf.write(QByteArray("\x00\xAB", 2));
    // Upper-case hex of the whole buffer, even though the position is at the end after the write.
    EXPECT_EQ(frxStreamToString(buf), QStringLiteral("00AB"));

    QBuffer crcBuf;
    crcBuf.open(QIODevice::ReadWrite);
    crcBuf.write("123456789");
    crcBuf.seek(4);
    // The CRC covers the whole buffer, not just from position 4; 0xCBF43926 is the standard CRC-32
    // check value of "123456789".
    EXPECT_EQ(frxStreamCRC32(crcBuf), 0xCBF43926u);
    EXPECT_EQ(crcBuf.pos(), 4); // position restored

    QBuffer out;
    out.open(QIODevice::ReadWrite);
    // Hex digits of either case are accepted.
    frxStringToStream(QStringLiteral("00abFF7"), out); // odd last digit ignored
    EXPECT_EQ(out.data(), QByteArray("\x00\xAB\xFF", 3));
    QBuffer untouched;
    untouched.open(QIODevice::ReadWrite);
    // An invalid digit raises before any byte is written.
    EXPECT_THROW(frxStringToStream(QStringLiteral("0G"), untouched), EConvertError);
    EXPECT_TRUE(untouched.data().isEmpty());
}

// Edges that only touch do not intercept. The X intercept of 0..10 and 5..15 is 5..10 with Top and
// Bottom 0; the Y intercept of 0..10 and 8..30 is 8..10 with Left 0.
TEST(UtilsRectArea, Intercepts)
{
    const TfrxRectArea a(0, 0, 10, 10), touching(10, 10, 20, 20), overlapping(5, 8, 15, 30);
    EXPECT_FALSE(a.InterceptsX(touching));
    EXPECT_FALSE(a.InterceptsY(touching));
    EXPECT_FALSE(a.InterceptX(touching).has_value());
    ASSERT_TRUE(a.InterceptX(overlapping).has_value());
    const TfrxRectArea x = *a.InterceptX(overlapping);
    EXPECT_EQ(x.Left, 5);
    EXPECT_EQ(x.Right, 10);
    EXPECT_EQ(x.Top, 0);
    EXPECT_EQ(x.Bottom, 0);
    const TfrxRectArea y = *a.InterceptY(overlapping);
    EXPECT_EQ(y.Top, 8);
    EXPECT_EQ(y.Bottom, 10);
    EXPECT_EQ(y.Left, 0);
    EXPECT_FALSE(a.InterceptsX(TfrxRectArea(10.00005, 0, 20, 1))); // within the 0.0001 tolerance
}

TEST(UtilsFiles, TempFile)
{
    QTemporaryDir dir;
    // The created file is empty, its name starts with "fr", and it sits in the given folder.
    const QString name = frxCreateTempFile(dir.path());
    QFileInfo fi(name);
    EXPECT_TRUE(fi.exists());
    EXPECT_EQ(fi.size(), 0);
    EXPECT_TRUE(fi.fileName().startsWith("fr"));
    EXPECT_EQ(fi.absolutePath(), QDir(dir.path()).absolutePath());
    QFile::remove(name);

    // A folder that does not exist falls back to the system's temporary folder.
    const QString fallback = frxCreateTempFile(dir.filePath("missing/folder"));
    EXPECT_TRUE(QFileInfo::exists(fallback));
    EXPECT_EQ(QFileInfo(fallback).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    QFile::remove(fallback);
    // An empty folder name also uses the system temporary folder.
    const QString sys = frxCreateTempFile(QString());
    EXPECT_TRUE(QFileInfo(sys).fileName().startsWith("fr"));
    QFile::remove(sys);

    EXPECT_TRUE(GetAppPath().endsWith('/'));
    EXPECT_TRUE(QFileInfo(GetAppFileName()).isFile());
}

// The data of an installed program lives in ../share/vodcert/ beside its
// folder; a copy in the program's own folder (a build tree) comes first.
TEST(UtilsProgramData, FoldersAndLookup)
{
    // bin stands for the program's folder and share for the installed data folder beside it.
    QTemporaryDir root;
    const QString bin = root.filePath("bin");
    const QString share = root.filePath("share/vodcert");
    ASSERT_TRUE(QDir().mkpath(bin));
    auto write = [](const QString &path) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };

    // Only folders that exist are searched.
    EXPECT_EQ(frxProgramDataFolders(bin), QStringList{bin + "/"});
    ASSERT_TRUE(QDir().mkpath(share));
    const QStringList folders = frxProgramDataFolders(bin);
    EXPECT_EQ(folders, (QStringList{bin + "/", share + "/"}));
    // A trailing slash on the given folder gives the same list; each entry ends in "/".
    EXPECT_EQ(frxProgramDataFolders(bin + "/"), folders);

    write(share + "/layouts/certificate.fr3");
    write(share + "/layouts/template.fr3");
    write(bin + "/layouts/template.fr3");
    write(root.filePath("secret.txt"));
    // A folder named like a layout file, so that lookup is shown to accept only regular files.
    ASSERT_TRUE(QDir().mkpath(share + "/layouts/folder.fr3"));

    struct Case {
        const char *relative;
        QString expected;
    };
    const Case cases[] = {
        {"layouts/certificate.fr3", share + "/layouts/certificate.fr3"}, // installed only
        {"layouts/template.fr3", bin + "/layouts/template.fr3"},         // the program's folder first
        {"layouts/missing.fr3", QString()},
        {"layouts/folder.fr3", QString()}, // a folder is no file
        {"../secret.txt", QString()},      // never out of the data folders
        {"layouts/../../../secret.txt", QString()},
        {"", QString()},
    };
    // Each lookup returns the first folder holding a regular file at the relative path. Climbing
    // out with "..", an absolute path or empty text all give an empty result.
    for (const Case &c : cases)
        EXPECT_EQ(frxFindProgramDataFile(c.relative, folders), c.expected) << c.relative;
    EXPECT_TRUE(frxFindProgramDataFile(root.filePath("secret.txt"), folders).isEmpty());

    // The running program's own folder always comes first.
    ASSERT_FALSE(frxProgramDataFolders().isEmpty());
    EXPECT_EQ(frxProgramDataFolders().first(), GetAppPath());
}

TEST(UtilsCharsets, CodePages)
{
    // CharSetToCodePage maps charset numbers to code pages, such as 204 to 1251 and 0 to 1252; an
    // unknown charset such as 99 raises EfrxError.
    EXPECT_EQ(CharSetToCodePage(204), 1251);
    EXPECT_EQ(CharSetToCodePage(0), 1252);
    EXPECT_EQ(CharSetToCodePage(1), 1251); // the system code page
    EXPECT_EQ(CharSetToCodePage(77), 2);
    EXPECT_EQ(CharSetToCodePage(255), 1);
    EXPECT_THROW(CharSetToCodePage(99), EfrxError);
    // GetLocalByCharSet gives a locale number for each charset.
    EXPECT_EQ(GetLocalByCharSet(204), 1049);
    EXPECT_EQ(GetLocalByCharSet(178), 13313);

    EXPECT_EQ(AnsiToUnicode(QByteArray("\xCF\xF0\xE8", 3), 204), QStringLiteral("При"));
    EXPECT_EQ(_UnicodeToAnsi(QStringLiteral("Äx"), 0), QByteArray("\xC4x"));
    // An explicit code page argument wins over the charset: 0xC4 read as 1252 is Ä.
    EXPECT_EQ(AnsiToUnicode(QByteArray("\xC4", 1), 204, 1252), QStringLiteral("Ä")); // code page wins
    EXPECT_THROW(AnsiToUnicode("x", 128), EfrxError); // 932 has no table
}

// Under simMessageBoxes exactly one prompt is recorded, with caption "Error", the text and the
// error icon; simSilent records none. simReThrow raises EfrxError carrying the text.
TEST(UtilsErrors, CommonErrorHandler)
{
    TfrxTestPrompts prompts;
    frxCommonErrorHandler(simMessageBoxes, "boom");
    frxCommonErrorHandler(simSilent, "quiet");
    try {
        frxCommonErrorHandler(simReThrow, "again");
        ADD_FAILURE() << "no exception";
    } catch (const EfrxError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("again"));
    }
    ASSERT_EQ(prompts.Calls.size(), 1u);
    EXPECT_EQ(prompts.Calls[0].Caption, QStringLiteral("Error"));
    EXPECT_EQ(prompts.Calls[0].Text, QStringLiteral("boom"));
    EXPECT_EQ(prompts.Calls[0].Icon, TfrxMsgIcon::Error);
}
