// The string table (built-in rows, language files, malformed tables), the
// compressed picture format and the preview pictures.
#include <QBuffer>
#include <QCursor>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include "common/frxRes.h"
#include "common/frxUtils.h"
#include "common/frxXML.h"

namespace {

// Builds a resource table document from the header, the root element with its attributes, the rows
// and a closing tag. The closing tag is the root's first word, so "Resources CodePage=\"1251\"" is
// closed with </Resources>. The default root carries code page 1251, so tests can see CodePage
// change away from the built-in 1252.
QByteArray table(const QString &rows, const char *header = "<?xml version=\"1.1\" encoding=\"utf-8\"?>",
                 const char *root = "Resources CodePage=\"1251\"")
{
    // split(' ').first() drops the attributes, so only the element name is closed; a root with no
    // space, such as "Resources", is closed as written.
    return QByteArray(header) + "\n<" + root + ">\n" + rows.toUtf8() + "\n</" +
           QByteArray(root).split(' ').first() + ">\n";
}

// The default name "1" is the one that unpack must hand back in the round-trip test.
QByteArray packed(const QByteArray &data, const QString &name = QStringLiteral("1"))
{
    return frxCompressBytes(data, name);
}

// Runs frxDecompressStream between two in-memory buffers and returns the name stored in the
// stream. When out is given, the decompressed bytes are copied into it. The default limit is 1 <<
// 20 = 1048576 output bytes; the limit test passes 1000 instead. Exceptions are not caught here.
QString unpack(const QByteArray &bytes, QByteArray *out = nullptr, qint64 maxSize = 1 << 20)
{
    QBuffer src;
    src.setData(bytes);
    src.open(QIODevice::ReadOnly);
    QBuffer dst;
    dst.open(QIODevice::WriteOnly);
    const QString name = frxDecompressStream(src, dst, maxSize);
    if (out)
        *out = dst.data();
    return name;
}

// Returns true only when decompression throws EfrxDecompressError with the message "Stream
// decompress error". A successful run, or the same exception with another message, gives false;
// other exception types pass through to the test. written receives whatever reached the output
// before the throw, and the truncation test requires that to be empty.
bool unpackFails(const QByteArray &bytes, QByteArray *written = nullptr)
{
    QBuffer src;
    src.setData(bytes);
    src.open(QIODevice::ReadOnly);
    QBuffer dst;
    dst.open(QIODevice::WriteOnly);
    try {
        frxDecompressStream(src, dst);
    } catch (const EfrxDecompressError &e) {
        if (written)
            *written = dst.data();
        return e.Message() == QStringLiteral("Stream decompress error");
    }
    return false;
}

} // namespace

// The built-in table has 239 rows and code page 1252. Lookups ignore the case of the key, as
// poReverse and POREVERSE show. An unknown key comes back as itself, with a leading "!" removed.
TEST(ResTable, BuiltInRows)
{
    TfrxResources r;
    EXPECT_EQ(r.Count(), 239);
    EXPECT_EQ(r.CodePage(), 1252);
    struct Case { const char *key; const char *text; };
    const Case cases[] = {
        {"mberror", "Error"},
        {"207", "Other"},
        {"poReverse", "Reverse (9-1)"},
        {"POREVERSE", "Reverse (9-1)"},
        {"clDSNotExist", "Dataset \"%s\" does not exist"},
        {"clErrors", "The following error(s) have occured:"},
        {"9", "Enter page numbers and/or page ranges, separated by commas. For example, 1,3,5-12"},
        {"510", "Printer file (*.prn)|*.prn"},
        {"clDecompressError", "Stream decompress error"},
        {"SLangNotFound", "Language '%s' not found"},
        {"Code39 Extended", "Code39 Extended"},
        {"MasterData", "MasterData"},
        {"uInch", "in"},
        {"!poDirect", "poDirect"}, // unknown key: the key, its "!" dropped
    };
    for (const Case &c : cases)
        EXPECT_EQ(r.Get(QString::fromUtf8(c.key)), QString::fromUtf8(c.text)) << c.key;
    // Keys the built-in table must not hold: each one returns unchanged.
    for (const char *absent : {"obBand", "obDataBand", "obDataPage", "obDlgPage", "obLine", "obPicture",
                               "obRepPage", "obReport", "obShape", "obSubRep", "obSysText", "obText", "obDMPCmd",
                               "obDMPLine", "obDMPText", "prDupl", "prInvProp", "clDecryptError",
                               "Invalid password", "6000", "6001", "6002", "6003"})
        EXPECT_EQ(r.Get(QString::fromUtf8(absent)), QString::fromUtf8(absent));
    // frxGet looks up a number by its decimal text, so 101 finds "Print" and the absent 6000
    // returns "6000".
    EXPECT_EQ(frxGet(6000), QStringLiteral("6000"));
    EXPECT_EQ(frxGet(101), QStringLiteral("Print"));
}

// AddXML replaces only the rows it names and adds no row here, so the count stays 239. The table
// also takes its code page from the root's CodePage attribute, here 1251 from table().
TEST(ResTable, OverlayReplacesOnlyItsKeys)
{
    TfrxResources r;
    const QString before102 = r.Get("102");
    r.AddXML(table("<StrRes Name=\"101\" Text=\"Печать\"/>"));
    EXPECT_EQ(r.Get("101"), QStringLiteral("Печать"));
    EXPECT_EQ(r.Get("102"), before102);
    EXPECT_EQ(r.Count(), 239);
    EXPECT_EQ(r.CodePage(), 1251);

    // A key that differs only in case overwrites the existing row rather than adding one.
    r.AddW("MBERROR", "Ошибка"); // an existing key keeps its place
    EXPECT_EQ(r.Count(), 239);
    EXPECT_EQ(r.Get("mbError"), QStringLiteral("Ошибка"));
    // A new key appends a row, taking the count from 239 to 240; the text "!Shown" reads back
    // without its leading "!".
    r.Add("newKey", "!Shown");
    EXPECT_EQ(r.Count(), 240);
    EXPECT_EQ(r.Get("NEWKEY"), QStringLiteral("Shown"));

    // Other children and escaped texts.
    r.AddXML(table("<Other Name=\"1\" Text=\"x\"/><StrRes Name=\"q\" Text=\"a&#34;b&amp;c\"/>"));
    // Children other than StrRes are skipped, so row "1" keeps its built-in "OK".
    EXPECT_EQ(r.Get("1"), QStringLiteral("OK"));
    // Character references and entities in Text are decoded: &#34; becomes a quote and &amp; an
    // ampersand.
    EXPECT_EQ(r.Get("q"), QStringLiteral("a\"b&c"));
}

// AddStrings splits its input at CRLF or LF, then splits each line at its first "=", so "a=b=c"
// gives key a with value "b=c". Lines with an empty key ("=x"), an empty value ("y=") or no "="
// ("noeq") are dropped. Because Clear emptied the table first, only a and k remain.
TEST(ResTable, AddStrings)
{
    TfrxResources r;
    r.Clear();
    r.AddStrings("a=b=c\r\n=x\ny=\nnoeq\nk=v");
    EXPECT_EQ(r.Keys(), (QStringList{"a", "k"}));
    EXPECT_EQ(r.Get("a"), QStringLiteral("b=c"));
}

// Each malformed document must throw EfrxError and leave row 101 at its built-in "Print": an
// unclosed element, plain text and an empty document.
TEST(ResTable, MalformedTablesChangeNothing)
{
    TfrxResources r;
    const char *bad[] = {
        "<?xml version=\"1.1\"?>\n<Resources CodePage=\"1252\"><StrRes Name=\"101\" Text=\"X\"",
        "not xml at all",
        "",
    };
    for (const char *doc : bad) {
        EXPECT_THROW(r.AddXML(QByteArray(doc)), EfrxError) << doc;
        EXPECT_EQ(r.Get("101"), QStringLiteral("Print"));
    }
    // CodePage missing or not a number.
    EXPECT_THROW(r.AddXML(table("<StrRes Name=\"101\" Text=\"X\"/>", "<?xml version=\"1.1\"?>", "Resources")),
                 EConvertError);
    // "12a" is refused as a whole and is not read as 12.
    EXPECT_THROW(r.AddXML(table("<StrRes Name=\"101\" Text=\"X\"/>", "<?xml version=\"1.1\"?>",
                                "Resources CodePage=\"12a\"")),
                 EConvertError);
    // A bad character reference in a later row: the earlier rows are not taken either.
    EXPECT_THROW(r.AddXML(table("<StrRes Name=\"101\" Text=\"X\"/><StrRes Name=\"102\" Text=\"&#zz;\"/>")),
                 EfrxError);
    // After all the failed loads, the count and code page are unchanged. So neither the rows nor
    // the root's code page are applied until the whole document has been read.
    EXPECT_EQ(r.Get("101"), QStringLiteral("Print"));
    EXPECT_EQ(r.Count(), 239);
    EXPECT_EQ(r.CodePage(), 1252);

    // A root in another case adds nothing and raises nothing.
    EXPECT_NO_THROW(r.AddXML(table("<StrRes Name=\"101\" Text=\"X\"/>", "<?xml version=\"1.1\"?>",
                                   "resources CodePage=\"1252\"")));
    EXPECT_EQ(r.Get("101"), QStringLiteral("Print"));
}

TEST(ResTable, OldFormTextIsUtf8Bytes)
{
    TfrxResources r;
    // version 1.0 without standalone: the Text characters are the bytes of UTF-8.
    r.AddXML(table("<StrRes Name=\"1\" Text=\"Привет\"/>", "<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    EXPECT_EQ(r.Get("1"), QStringLiteral("Привет"));
}

// BuildLanguagesList takes files ending in .frc in any case and names each by its base name, first
// letter upper and the rest lower, so "RUSSIAN.FRC" becomes "Russian". notes.txt is left out, and
// the list reads German then Russian. LoadLanguage returns false for a name that is not listed.
TEST(ResTable, LanguageFiles)
{
    QTemporaryDir dir;
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("RUSSIAN.FRC", table("<StrRes Name=\"2\" Text=\"Отмена\"/>"));
    write("german.frc", table("<StrRes Name=\"2\" Text=\"Abbrechen\"/>"));
    write("notes.txt", "x");
    TfrxResources r;
    r.BuildLanguagesList(dir.path());
    EXPECT_EQ(r.Languages(), (QStringList{"German", "Russian"}));
    EXPECT_TRUE(r.LoadLanguage("Russian"));
    EXPECT_EQ(r.Get("2"), QStringLiteral("Отмена"));
    EXPECT_FALSE(r.LoadLanguage("French"));
    // A missing file raises nothing and leaves the loaded language in place.
    EXPECT_NO_THROW(r.LoadFromFile(dir.filePath("missing.frc")));
    EXPECT_EQ(r.Get("2"), QStringLiteral("Отмена"));
    EXPECT_EQ(r.HelpFile(), QStringLiteral("VUVezi.chm"));
    // GetAppPath ends in "/", so the help file name is appended directly.
    EXPECT_EQ(r.HelpPath(nullptr), GetAppPath() + "VUVezi.chm");
}

// The program's folder and its installed data folder are both searched;
// a language in the first hides the same language in the second.
TEST(ResTable, LanguageFilesOfSeveralFolders)
{
    QTemporaryDir first, second;
    auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(first.filePath("russian.frc"), table("<StrRes Name=\"2\" Text=\"Отмена\"/>"));
    write(second.filePath("Russian.frc"), table("<StrRes Name=\"2\" Text=\"Отменить\"/>"));
    write(second.filePath("german.frc"), table("<StrRes Name=\"2\" Text=\"Abbrechen\"/>"));
    TfrxResources r;
    // The same language is matched across folders regardless of case: russian.frc in the first
    // folder hides Russian.frc in the second.
    r.BuildLanguagesList(QStringList{first.path(), second.path()});
    EXPECT_EQ(r.Languages(), (QStringList{"German", "Russian"}));
    EXPECT_TRUE(r.LoadLanguage("Russian"));
    EXPECT_EQ(r.Get("2"), QStringLiteral("Отмена"));
    // Language names given to LoadLanguage are matched regardless of case.
    EXPECT_TRUE(r.LoadLanguage("GERMAN"));
    EXPECT_EQ(r.Get("2"), QStringLiteral("Abbrechen"));
    EXPECT_FALSE(r.LoadLanguage("French"));
}

// After a successful AddXML, each hook runs once and fsResourceStrings().SIdUndeclared takes the
// table's text. A failed load runs no hook. Building a fresh table afterwards restores the English
// text and must not reach the removed hook, so calls stays 1.
TEST(ResTable, ScriptMessagesFollowTheTable)
{
    int calls = 0;
    {
        TfrxResources r;
        // The returned id is what RemoveUpdateHook takes; the hook is removed before r is
        // destroyed.
        const int id = r.AddUpdateHook([&] { ++calls; });
        r.AddXML(table("<StrRes Name=\"SIdUndeclared\" Text=\"Неизвестный идентификатор: \"/>"));
        EXPECT_EQ(fsResourceStrings().SIdUndeclared, QStringLiteral("Неизвестный идентификатор: "));
        EXPECT_EQ(calls, 1);
        EXPECT_THROW(r.AddXML("broken <"), EfrxError); // no update after a failed load
        EXPECT_EQ(calls, 1);
        r.RemoveUpdateHook(id);
    }
    TfrxResources fresh; // the built-in table sets the English texts again
    EXPECT_EQ(fsResourceStrings().SIdUndeclared, QStringLiteral("Undeclared identifier: "));
    EXPECT_EQ(calls, 1);
}

// 5000 bytes of i*7 mod 251 (i = 40 gives 280 - 251 = 29) must come back unchanged with the name
// "1". An empty payload with an empty name gives an empty name and no output.
TEST(ResDecompress, RoundTripAndName)
{
    QByteArray data;
    for (int i = 0; i < 5000; ++i)
        data.append(char(i * 7 % 251));
    QByteArray out;
    EXPECT_EQ(unpack(packed(data, "1"), &out), QStringLiteral("1"));
    EXPECT_EQ(out, data);
    EXPECT_EQ(unpack(packed(QByteArray(), QString()), &out), QString());
    EXPECT_TRUE(out.isEmpty());
}

// Every proper prefix of a good stream, from 0 bytes up to one byte short, must fail and write
// nothing, so no output may reach dst until the whole stream has checked out.
TEST(ResDecompress, TruncatedForeignOrCorruptStreamsFail)
{
    const QByteArray data = QByteArray("picture bytes ").repeated(200);
    const QByteArray good = packed(data);
    for (qsizetype n = 0; n < good.size(); ++n) {
        QByteArray written;
        EXPECT_TRUE(unpackFails(good.left(n), &written)) << "length " << n;
        EXPECT_TRUE(written.isEmpty());
    }
    QByteArray badAdler = good;
    // Byte 7 lies in bytes 4..7, which the plain-gzip case below treats as holding the Adler-32; a
    // one-bit change there must be caught.
    badAdler[7] = char(badAdler[7] ^ 1);
    EXPECT_TRUE(unpackFails(badAdler));
    QByteArray flipped = good;
    flipped[20] = char(flipped[20] ^ 0x55);
    EXPECT_TRUE(unpackFails(flipped));
    QByteArray garbageAfter = good;
    // Four bytes inserted just before the last 8 must be refused, so nothing may sit between the
    // compressed data and the trailer.
    garbageAfter.insert(good.size() - 8, "junk");
    EXPECT_TRUE(unpackFails(garbageAfter));
    QByteArray reservedFlag = good;
    // Byte 3 set to 0x80 must make the stream fail.
    reservedFlag[3] = char(0x80);
    EXPECT_TRUE(unpackFails(reservedFlag));
    // A stream with another signature is refused with the same error.
    EXPECT_TRUE(unpackFails(QByteArray("\x89PNG\r\n\x1a\n0123456789abcdef", 24)));
    // An unterminated file name.
    QByteArray noEnd("\x1f\x8b\x08\x08\0\0\0\0\x02\xff", 10);
    // Twenty 'n' bytes follow the ten header bytes with no terminating zero.
    noEnd += QByteArray(20, 'n');
    EXPECT_TRUE(unpackFails(noEnd));
    // A plain gzip member has no Adler-32 in its time field.
    QByteArray plain(64, 'x');
    EXPECT_TRUE(unpackFails([&] {
        QByteArray g = packed(plain, QString());
        // Zeroing bytes 4..7 removes the Adler-32, and the stream must then be refused.
        g[4] = g[5] = g[6] = g[7] = 0;
        return g;
    }()));
    // Output beyond the limit.
    EXPECT_THROW(unpack(packed(QByteArray(100000, 'a')), nullptr, 1000), EfrxDecompressError);
}

// The first GetPreviewButtonImages call decodes the stored strip into 25 images. Later calls
// return the same list, and PreviewButtonReads shows that only one decode happened.
TEST(ResPictures, PreviewButtonsDecodeOnce)
{
    TfrxResources r;
    TfrxImageList &list = r.GetPreviewButtonImages();
    ASSERT_EQ(list.Count(), 25);
    EXPECT_EQ(&r.GetPreviewButtonImages(), &list);
    EXPECT_EQ(r.PreviewButtonReads(), 1);

    // The stored strip is exactly our artwork.
    const QImage drawn = frxDrawPreviewButtons();
    // 400 x 16 holds 25 tiles of 16 pixels; tile i starts at x = 16 * i, so tile 6 starts at x =
    // 96.
    ASSERT_EQ(drawn.size(), QSize(400, 16));
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(list.MaskColor(i), clSilver) << i;
        EXPECT_EQ(list.Bitmap(i), drawn.copy(i * 16, 0, 16, 16).convertToFormat(QImage::Format_RGB32)) << i;
        int opaque = 0;
        // Image(i) carries alpha: tiles 6 and 18 must have no opaque pixel, and every other tile
        // more than 10.
        const QImage img = list.Image(i);
        EXPECT_EQ(img.size(), QSize(16, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                opaque += qAlpha(img.pixel(x, y)) != 0;
        if (i == 6 || i == 18)
            EXPECT_EQ(opaque, 0) << i;
        else
            EXPECT_GT(opaque, 10) << i;
    }
}

// frxAssignImages cuts the 40 x 20 strip into 16 x 16 tiles. 40 / 16 gives 2 whole tiles; the 8
// leftover columns and 4 leftover rows are dropped. Each tile's mask colour is its bottom-left
// pixel, so tile 1 takes the white pixel at (16, 15).
TEST(ResPictures, AssignImagesAndDisabledCopies)
{
    QImage strip(40, 20, QImage::Format_RGB32);
    strip.fill(qRgb(10, 20, 30));
    strip.setPixel(16, 15, qRgb(255, 255, 255)); // bottom-left of the second tile
    TfrxImageList list, disabled;
    frxAssignImages(strip, 16, 16, &disabled, list);
    ASSERT_EQ(list.Count(), 2); // tiles that do not fit are left out
    ASSERT_EQ(disabled.Count(), 2);
    EXPECT_EQ(list.MaskColor(0), frxRGB(10, 20, 30));
    EXPECT_EQ(list.MaskColor(1), frxRGB(255, 255, 255));
    // (10+20+30) div 3 = 20; 20/3 -> 7; + 150
    EXPECT_EQ(disabled.Bitmap(0).pixel(3, 3), qRgb(157, 157, 157));
    // For white, (255 * 3) div 3 = 255, 255 / 3 gives 85, and adding 150 gives 235. The disabled
    // copy's mask colour is its own converted bottom-left pixel.
    EXPECT_EQ(disabled.Bitmap(1).pixel(0, 15), qRgb(235, 235, 235));
    EXPECT_EQ(disabled.MaskColor(1), frxRGB(235, 235, 235));

    TfrxResources r;
    // One call fills both the main list and the disabled copies.
    r.SetMainButtonImages(strip);
    EXPECT_EQ(r.MainButtonImages().Count(), 2);
    EXPECT_EQ(r.DisabledButtonImages().Count(), 2);
    // Resource names match regardless of case, as "previewbuttons" shows; "DesgnButtons" is not
    // present and raises EfrxError.
    EXPECT_THROW(frxFindResource("DesgnButtons"), EfrxError);
    EXPECT_NO_THROW(frxFindResource("previewbuttons"));
}

// Each cursor is a 32 x 32 picture, and its hotspot or the pixel just above it must be visible.
// frxCursor builds a bitmap cursor from it, while id -21 gives Qt's pointing hand.
TEST(ResPictures, Cursors)
{
    for (int id : {crHand, crZoom, crFormat}) {
        int hx = -1, hy = -1;
        const QImage img = frxCursorImage(id, &hx, &hy);
        EXPECT_EQ(img.size(), QSize(32, 32));
        EXPECT_GT(qAlpha(img.pixel(hx, hy)) + qAlpha(img.pixel(hx, hy - 1)), 0) << id;
        EXPECT_EQ(frxCursor(id).shape(), Qt::BitmapCursor);
    }
    EXPECT_EQ(frxCursor(-21).shape(), Qt::PointingHandCursor);
}

// Writes common/frxResButtons.cpp from the artwork. Run by hand after the
// artwork changes: test_common --gtest_also_run_disabled_tests
//   --gtest_filter=ResPictures.DISABLED_WritePreviewButtonsResource
TEST(ResPictures, DISABLED_WritePreviewButtonsResource)
{
    // Compressed under the name "1", the same name the round-trip test expects back.
    const QByteArray bytes = packed(frxEncodeBmp24(frxDrawPreviewButtons()), "1");
    QByteArray src = "// The program resource \"PreviewButtons\": the toolbar strip of\n"
                     "// frxDrawPreviewButtons() as a 24-bit BMP file, compressed with\n"
                     "// frxCompressBytes(data, \"1\"). Written by the test\n"
                     "// ResPictures.DISABLED_WritePreviewButtonsResource.\n"
                     "extern const unsigned char frxPreviewButtonsData[] = {";
    // Writes each byte as a decimal value followed by a comma, 16 to a line; the byte count is
    // written as a separate constant.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0)
            src += "\n   ";
        src += " " + QByteArray::number(uchar(bytes[i])) + ",";
    }
    src += "\n};\nextern const int frxPreviewButtonsSize = " + QByteArray::number(bytes.size()) + ";\n";
    // FRX_SOURCE_DIR must expand to a string literal, since it is pasted in front of the path. The
    // file is truncated and rewritten whole.
    QFile f(QStringLiteral(FRX_SOURCE_DIR "/common/frxResButtons.cpp"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(src);
}

// Flipping bit 0 or bit 7 of any byte of a stream holding 1024 payload bytes must either raise
// EfrxDecompressError or yield exactly the original data; any other exception or output fails the
// test.
TEST(ResDecompress, EveryFlippedByteIsSafe)
{
    const QByteArray data = QByteArray("0123456789abcdef").repeated(64);
    const QByteArray good = packed(data);
    for (qsizetype i = 0; i < good.size(); ++i) {
        for (int bit : {0x01, 0x80}) {
            QByteArray bad = good;
            bad[i] = char(bad[i] ^ bit);
            QByteArray out;
            try {
                unpack(bad, &out);
                EXPECT_EQ(out, data) << i; // only the ignored trailer or header bytes
            } catch (const EfrxDecompressError &) {
            }
        }
    }
}
