// TfrxWideStrings: line splitting, the repaired Insert/Put pair, objects,
// comma text and the stream round trip.
#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/frxCodePages.h"
#include "common/frxErrors.h"
#include "common/frxUnicodeUtils.h"

namespace {

// Runs the text through SetTextStr and returns the lines it produced, so each case below checks
// only the splitting rules.
QStringList linesOf(const QString &text)
{
    TfrxWideStrings w;
    w.SetTextStr(text);
    return w.ToStringList();
}

} // namespace

TEST(UtilsWideStrings, TextSplitting)
{
    // Each case pairs an input with the lines it must give. For example, "a\r\nb\nc\r" gives three
    // lines: CR LF, a lone LF and a lone CR each end a line, and a break at the very end opens no
    // empty last line.
    struct Case { QString text; QStringList lines; };
    const Case cases[] = {
        {QStringLiteral("a\r\nb\nc\r"), {"a", "b", "c"}},
        {QString(), {}},
        {QStringLiteral("\r\n"), {""}},
        {QStringLiteral("a"), {"a"}},
        {QStringLiteral("a\n\rb"), {"a", "", "b"}},           // LF CR: a line and an empty one
        {QStringLiteral("a\r\rb"), {"a", "", "b"}},
        {QStringLiteral("a\r\n\r\nb\r\n"), {"a", "", "b"}},
        {QStringLiteral("a\u2028b"), {"a", "b"}},
        {QStringLiteral("a\r\n\u2028b"), {"a", "b"}},         // CR, LF, U+2028 skipped together
        {QStringLiteral("\n\n"), {"", ""}},
    };
    // The input is printed on failure so the failing case can be found.
    for (const Case &c : cases)
        EXPECT_EQ(linesOf(c.text), c.lines) << c.text.toStdString();
}

TEST(UtilsWideStrings, TextReadBack)
{
    TfrxWideStrings w;
    w.SetTextStr(QStringLiteral("a\r\nb\nc\r"));
    // GetTextStr puts CR LF after every line, the last one included, whatever breaks the input
    // used.
    EXPECT_EQ(w.GetTextStr(), QStringLiteral("a\r\nb\r\nc\r\n"));
    w.Clear();
    // An empty list reads back as an empty string, not as a lone CR LF.
    EXPECT_EQ(w.GetTextStr(), QString());
}

TEST(UtilsWideStrings, InsertInsertsAndPutReplaces)
{
    TfrxWideStrings w;
    w.Add("a");
    w.Add("b");
    w.Insert(0, "x");
    EXPECT_EQ(w.ToStringList(), (QStringList{"x", "a", "b"}));
    w.Put(0, "y");
    EXPECT_EQ(w.ToStringList(), (QStringList{"y", "a", "b"}));
    // Insert accepts indexes from 0 up to Count inclusive. Count is 3 here, so index 3 appends;
    // Put at 4, the new Count, also appends.
    w.Insert(3, "end");          // Index = Count appends
    w.Put(4, "after");           // so does Put
    EXPECT_EQ(w.ToStringList(), (QStringList{"y", "a", "b", "end", "after"}));
    // With five lines, index 7 is past Count, and both the exception type and its message text are
    // checked.
    try {
        w.Insert(7, "z");
        FAIL() << "no error";
    } catch (const EfrxError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Wide String Out of Bounds"));
    }
    EXPECT_THROW(w.Insert(-1, "z"), EfrxError);
    EXPECT_THROW(w.Put(9, "z"), EfrxError);
    // The three refused calls left the list at five lines.
    EXPECT_EQ(w.Count(), 5);
}

TEST(UtilsWideStrings, OutOfRangeReadsAndObjects)
{
    TfrxWideStrings w;
    int tag1 = 0, tag2 = 0;
    w.AddObject("a", &tag1);
    w.Add("b");
    // Reads out of range are lenient: Get returns an empty string, GetObject returns nullptr and
    // PutObject does nothing. Delete out of range throws instead.
    EXPECT_EQ(w.Get(-1), QString());
    EXPECT_EQ(w.Get(2), QString());
    EXPECT_EQ(w.GetObject(5), nullptr);
    EXPECT_EQ(w.GetObject(0), &tag1);
    w.PutObject(1, &tag2);
    w.PutObject(7, &tag2); // ignored
    EXPECT_EQ(w.GetObject(1), &tag2);
    w.Insert(0, "new");    // objects move with their lines
    // After the insert at 0, the object attached to "a" is found at index 1, and the new line
    // carries none.
    EXPECT_EQ(w.GetObject(1), &tag1);
    EXPECT_EQ(w.GetObject(0), nullptr);
    EXPECT_THROW(w.Delete(3), EfrxError);
    w.Delete(0);
    // With "new" deleted the list is "a", "b", so "b" is at index 1.
    EXPECT_EQ(w.IndexOf("b"), 1);
    EXPECT_EQ(w.IndexOf("B"), -1); // case matters

    TfrxWideStrings copy;
    copy.AddStrings(w);
    // Appending the list to itself copies its two entries once, giving four. Objects come along,
    // so index 2 holds tag1 again.
    copy.AddStrings(copy); // appending a list to itself doubles it
    EXPECT_EQ(copy.Count(), 4);
    EXPECT_EQ(copy.GetObject(2), &tag1);
}

TEST(UtilsWideStrings, CommaTextAndValues)
{
    TfrxWideStrings w;
    w.Add("plain");
    w.Add("two words");
    w.Add("say \"hi\"");
    w.Add("");
    // Items with a space or a quote are quoted and their inner quotes doubled. The empty last item
    // leaves nothing after the final comma.
    EXPECT_EQ(w.CommaText(), QStringLiteral("plain,\"two words\",\"say \"\"hi\"\"\","));

    TfrxWideStrings r;
    r.SetCommaText(w.CommaText());
    EXPECT_EQ(r.ToStringList(), (QStringList{"plain", "two words", "say \"hi\"", ""}));
    r.SetCommaText(QStringLiteral("a b,c"));   // an unquoted space separates too
    EXPECT_EQ(r.ToStringList(), (QStringList{"a", "b", "c"}));
    r.SetCommaText(QString(QChar(0)) + "x");   // a NUL ends the text, never loops
    EXPECT_LE(r.Count(), 1);

    TfrxWideStrings v;
    // The third line has an empty name and the value "x".
    v.SetTextStr(QStringLiteral("Name=Ivan\nAge=40\n=x"));
    // Values matches the name without regard to case, so "name" finds "Name=Ivan".
    EXPECT_EQ(v.Values("name"), QStringLiteral("Ivan"));
    EXPECT_EQ(v.Names(1), QStringLiteral("Age"));
    v.SetValue("Age", "41");
    v.SetValue("City", "Tula");
    // SetValue replaces an existing pair in place and appends a new one at the end. An empty value
    // removes the pair, so "Name=Ivan" disappears.
    v.SetValue("Name", "");
    EXPECT_EQ(v.ToStringList(), (QStringList{"Age=41", "=x", "City=Tula"}));
}

TEST(UtilsWideStrings, StreamRoundTripKeepsUnicode)
{
    TfrxWideStrings w;
    w.SetTextStr(QStringLiteral("Свидетельство\r\nline 2\r\n"));
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    // SaveToStream starts with the byte order mark FF FE, which is checked below.
    w.SaveToStream(buf);
    const QByteArray bytes = buf.data();
    ASSERT_GE(bytes.size(), 2);
    EXPECT_EQ(uchar(bytes[0]), 0xFF);
    EXPECT_EQ(uchar(bytes[1]), 0xFE);

    buf.seek(0);
    TfrxWideStrings back;
    back.LoadFromStream(buf);
    EXPECT_EQ(back.ToStringList(), w.ToStringList());

    buf.seek(0);
    TfrxWideStrings wide;
    wide.LoadFromWStream(buf); // the mark is skipped
    EXPECT_EQ(wide.ToStringList(), w.ToStringList());

    // An empty list saved and loaded stays empty.
    QBuffer empty;
    empty.open(QIODevice::ReadWrite);
    // An empty list is saved and reloaded into back, which held two lines before.
    TfrxWideStrings().SaveToStream(empty);
    empty.seek(0);
    back.LoadFromStream(empty);
    EXPECT_EQ(back.Count(), 0);
}

TEST(UtilsWideStrings, EightBitStreamsUseTheSystemCodePage)
{
    QBuffer buf;
    // Bytes without a mark are decoded with frxSystemCodePage.
    buf.setData(frxWideToAnsi(QStringLiteral("Привет\r\nмир"), frxSystemCodePage));
    buf.open(QIODevice::ReadOnly);
    TfrxWideStrings w;
    w.LoadFromStream(buf);
    EXPECT_EQ(w.ToStringList(), (QStringList{"Привет", "мир"}));

    // A WStream without a mark, odd trailing byte ignored.
    QByteArray raw("a\0\r\0\n\0b\0X", 9);
    QBuffer wbuf(&raw);
    wbuf.open(QIODevice::ReadOnly);
    w.LoadFromWStream(wbuf);
    EXPECT_EQ(w.ToStringList(), (QStringList{"a", "b"}));
}

TEST(UtilsWideStrings, Files)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("lines.txt");
    TfrxWideStrings w;
    w.SetTextStr(QStringLiteral("один\nдва"));
    w.SaveToFile(name);
    TfrxWideStrings back;
    back.LoadFromFile(name);
    // The comparison covers the whole list, and the file round trip keeps the Cyrillic lines.
    EXPECT_EQ(back, w);
    EXPECT_THROW(back.LoadFromFile(dir.filePath("missing.txt")), EfrxError);
    // Loading a missing file throws and leaves back as it was.
    EXPECT_EQ(back, w); // a failed load changes nothing
    EXPECT_THROW(w.SaveToFile(dir.filePath("no/such/folder/x.txt")), EfrxError);
}

TEST(UtilsWideStrings, ComponentStreamProperties)
{
    TfrxWideStrings w;
    EXPECT_FALSE(w.IsUTF8WStored());
    w.Add("old");
    // ReadUTF8 replaces the earlier content ("old" is gone) and decodes each byte array as UTF-8.
    w.ReadUTF8({QByteArray("\xD0\x9F\xD1\x80\xD0\xB8"), QByteArray("b")});
    EXPECT_EQ(w.ToStringList(), (QStringList{"При", "b"}));
    // ReadStrings also replaces the content; the QString item is taken as it is.
    w.ReadStrings({QByteArray("\xCF\xF0\xE8"), QString("wide")});
    EXPECT_EQ(w.ToStringList(), (QStringList{"При", "wide"}));
    // IsUTF8WStored now reports true, and WriteUTF8W output read back through ReadUTF8W gives an
    // equal list.
    EXPECT_TRUE(w.IsUTF8WStored());
    TfrxWideStrings back;
    back.ReadUTF8W(w.WriteUTF8W());
    EXPECT_EQ(back, w);
}
