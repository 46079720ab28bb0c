// Reading and writing XML documents, attribute editing and the element tree.
#include "common/frxCodePages.h"
#include "tests/common/xml_testutil.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Puts the xmlHeader bytes in front of the body; without them the reader rejects the input, as a
// case further down shows.
QByteArray doc(const QByteArray &body)
{
    return xmlHeader() + body;
}

// Loads the bytes into a new document and returns the dump of its root. On request it also reports
// whether the document was read in the old form.
QString readDump(const QByteArray &bytes, bool *oldVersion = nullptr)
{
    TfrxXMLDocument d;
    QBuffer b;
    xmlLoad(d, b, bytes);
    if (oldVersion)
        *oldVersion = d.OldVersion();
    return xmlDump(d.Root());
}

TEST(XMLRead, WellFormedInput)
{
    // In a dump, attribute text appears raw inside [] with its exact whitespace, and children
    // appear inside {} separated by spaces. For example, <r><b y="2"/><c><d/></c></r> dumps as
    // r{b[ y="2"] c{d}}. Text between elements, comments, DOCTYPE and processing instructions are
    // skipped, and anything after the root element is ignored.
    struct Case { QByteArray body; QString dump; };
    const Case cases[] = {
        {R"(<a x="1"/>)", u"a[ x=\"1\"]"_s},
        {"<a></a>", u"a"_s},
        {"<a/>", u"a"_s},
        {R"(<a x="1" />)", u"a[ x=\"1\" ]"_s},
        {R"(<r><b y="2"/><c><d/></c></r>)", u"r{b[ y=\"2\"] c{d}}"_s},
        {"<r>\r\n  <b/>\r\n</r>\r\n", u"r{b}"_s},
        {"<r>text is ignored<b/>more</r>", u"r{b}"_s},
        {"<r><!-- x --><b/><!-- <y> --></r>", u"r{b}"_s},
        {"<r><!-- a -- b ---><b/></r>", u"r{b}"_s},
        {"<r><!----><b/></r>", u"r{b}"_s},
        {"<!DOCTYPE r><?pi x?><r><b/></r>", u"r{b}"_s},
        {"<R><b></B></r>", u"R{b}"_s},                      // closing tags ignore case
        {"<r><b><c/>", u"r{b{c}}"_s},                        // the end closes open elements
        {R"(<r x="&#1071;"/>)", u"r[ x=\"&#1071;\"]"_s},     // text kept raw
        {"<r\tx=\"1\"\r\n/>", u"r[\tx=\"1\"\r\n]"_s},
        {"", u""_s},
        {"<r><b/></r><ignored/>", u"r{b}"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readDump(doc(c.body)), c.dump) << c.body.constData();
}

TEST(XMLRead, MalformedInputIsInvalidFileFormat)
{
    // Each input must raise TfrxInvalidXMLException. The cases cover a mismatched closing tag, a
    // '<' inside a value, truncation, nameless tags, a missing or misspelled header, and a
    // document holding no element.
    const QByteArray cases[] = {
        doc("<a><b/></c>"),
        doc("<a x=\"<\"/>"),
        doc("<a x=\"1\""),          // end of stream inside a tag
        doc("<a></b></a>"),
        doc("<a>< b/></a>"),        // a tag without a name
        doc("<a><></a>"),
        doc("<a></></a>"),
        "<a/>",                     // no header
        "<?xm version=\"1.0\"?><a/>",
        "",
        "<!-- only a comment -->",
    };
    for (const QByteArray &c : cases) {
        TfrxXMLDocument d;
        QBuffer b;
        try {
            xmlLoad(d, b, c);
            ADD_FAILURE() << "accepted: " << c.constData();
        } catch (const TfrxInvalidXMLException &e) {
            EXPECT_TRUE(e.Message().startsWith(u"Invalid file format (line "_s)) << e.what();
        }
    }
}

TEST(XMLRead, MalformedInputSaysWhereItStops)
{
    // Columns count characters, not bytes.
    const struct { QByteArray bytes; int line, column; } cases[] = {
        {"<?xml version=\"1.0\" standalone=\"no\"?>\r\n<a>\r\n  <b x=\"\xd0\xaf\" <c/>\r\n</a>", 3, 12},
        {"<?xml version=\"1.0\" standalone=\"no\"?>\n<a>\n<b/></c>\n", 3, 9},
        {"<?xml version=\"1.0\" standalone=\"no\"?>\n<a x=\"1\"", 2, 9},
        {"hello", 1, 6},
    };
    for (const auto &c : cases) {
        TfrxXMLDocument d;
        QBuffer b;
        try {
            xmlLoad(d, b, c.bytes);
            ADD_FAILURE() << "accepted: " << c.bytes.constData();
        } catch (const TfrxInvalidXMLException &e) {
            EXPECT_EQ(e.Line(), c.line) << c.bytes.constData();
            EXPECT_EQ(e.Column(), c.column) << c.bytes.constData();
            EXPECT_EQ(e.Message(), u"Invalid file format (line %1, column %2)"_s.arg(c.line).arg(c.column));
        }
    }
}

TEST(XMLRead, NestingDepthIsLimited)
{
    auto nested = [](int depth) {
        QByteArray body;
        for (int i = 0; i < depth; ++i)
            body += "<e>";
        return doc(body);
    };
    TfrxXMLDocument d;
    QBuffer b;
    xmlLoad(d, b, nested(frxXMLMaxDepth));
    // The root counts as level 1, and each step down through the first child adds one level.
    int depth = 1;
    for (TfrxXMLItem *i = d.Root(); i->Count(); i = i->Items(0))
        ++depth;
    EXPECT_EQ(depth, frxXMLMaxDepth);

    // Both one level too many and a far deeper input must fail with the same error, and the
    // message names the limit 512.
    for (int tooDeep : {frxXMLMaxDepth + 1, 200000}) {
        try {
            xmlLoad(d, b, nested(tooDeep));
            ADD_FAILURE() << tooDeep;
        } catch (const TfrxInvalidXMLException &e) {
            EXPECT_TRUE(e.Message().startsWith(u"Invalid file format"_s));
            EXPECT_TRUE(e.Message().contains(u"512"_s)) << e.what();
        }
    }
}

TEST(XMLRead, TagsAndCommentsAcrossBlockBoundaries)
{
    // Put the interesting bytes at every position around the 4096-byte
    // boundary of the reader's blocks.
    for (int shift = 0; shift < 24; ++shift) {
        // doc adds the header, and the body starts with "<r>". The comment therefore starts at
        // byte header + 3 + (4096 − 12 − header − 6 + shift) = 4081 + shift. Over shifts 0 to 23
        // this slides the comment, the tag and the two-byte character across byte 4096.
        const QByteArray pad(4096 - 12 - xmlHeader().size() - 6 + shift, ' ');
        const QByteArray body = "<r>" + pad + "<!-- c<x> --><b t=\"Ж\"/><c/>" + pad + "</r>";
        EXPECT_EQ(readDump(doc(body)), u"r{b[ t=\"Ж\"] c}"_s) << shift;
    }
    // The value holds 20000 two-byte characters, so it spans many blocks and must still come back
    // whole.
    const QString longText = u" v=\""_s + QString(20000, u'я') + u'"';
    const QString dump = readDump(doc("<r" + longText.toUtf8() + "/>"));
    EXPECT_EQ(dump, u"r["_s + longText + u']');
}

TEST(XMLRead, OldFormIsReadInCodePage1251)
{
    // A header without an encoding marks the old form, and the attribute is decoded from code page
    // 1251. A header with encoding utf-8, in either version 1.0 or 1.1, is not the old form.
    const QByteArray cyr = frxWideToAnsi(u"Проверка"_s, 1251);
    bool old = false;
    EXPECT_EQ(readDump("<?xml version=\"1.0\"?><r t=\"" + cyr + "\"/>", &old),
              u"r[ t=\"Проверка\"]"_s);
    EXPECT_TRUE(old);
    EXPECT_EQ(readDump("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><r t=\""
                           + u"Проверка"_s.toUtf8() + "\"/>",
                       &old),
              u"r[ t=\"Проверка\"]"_s);
    EXPECT_FALSE(old);
    readDump("<?xml version=\"1.1\" encoding=\"utf-8\"?><r/>", &old);
    EXPECT_FALSE(old);
}

TEST(XMLWrite, IndentedAndPlainOutput)
{
    TfrxXMLDocument d;
    TfrxXMLItem *r = d.Root();
    r->SetName(u"TfrxReport"_s);
    // Attribute text is written as it is, so already-escaped values such as &#60; stay unchanged.
    r->SetText(u"Version=\"1\""_s);  // a leading space is added on output
    TfrxXMLItem *page = r->Add(u"TfrxReportPage"_s);
    page->SetText(u" Name=\"Page1\""_s);
    page->Add(u"TfrxMemoView"_s)->SetText(u" Text=\"Ж&#60;\""_s);
    r->Add(u"empty"_s);
    TfrxXMLItem *lazy = r->Add(u"p"_s);
    // An unloadable element is written with the attribute ld="0".
    lazy->SetUnloadable(true);

    // With auto-indent on, a CR LF follows the header and every element, and each level adds two
    // spaces. With it off, no breaks or spaces are added.
    d.SetAutoIndent(true);
    EXPECT_EQ(xmlSave(d), xmlHeader() + "\r\n"
              "<TfrxReport Version=\"1\">\r\n"
              "  <TfrxReportPage Name=\"Page1\">\r\n"
              "    <TfrxMemoView Text=\"" + u"Ж"_s.toUtf8() + "&#60;\"/>\r\n"
              "  </TfrxReportPage>\r\n"
              "  <empty/>\r\n"
              "  <p ld=\"0\"/>\r\n"
              "</TfrxReport>\r\n");
    d.SetAutoIndent(false);
    EXPECT_EQ(xmlSave(d), xmlHeader() +
              "<TfrxReport Version=\"1\"><TfrxReportPage Name=\"Page1\"><TfrxMemoView Text=\""
              + u"Ж"_s.toUtf8() + "&#60;\"/></TfrxReportPage><empty/><p ld=\"0\"/></TfrxReport>");
}

TEST(XMLWrite, RoundTripOfALargeTree)
{
    TfrxXMLDocument d;
    d.Root()->SetName(u"root"_s);
    // 300 bands with 5 memos each. The memo values hold quotes, <, &, CR LF and up to 299 'ё'
    // characters.
    for (int i = 0; i < 300; ++i) {
        TfrxXMLItem *band = d.Root()->Add(u"band"_s);
        band->SetProp(u"Name"_s, u"Band"_s + QString::number(i));
        for (int j = 0; j < 5; ++j) {
            TfrxXMLItem *m = band->Add(u"memo"_s);
            m->SetProp(u"Text"_s, u"Строка \"%1\" <&> \r\n"_s.arg(i * 5 + j) + QString(i, u'ё'));
        }
    }
    // For each indent mode, writing what was read must reproduce the bytes exactly. The memo
    // checked is number 299 × 5 + 4 = 1499.
    for (bool indent : {false, true}) {
        d.SetAutoIndent(indent);
        const QByteArray bytes = xmlSave(d);
        TfrxXMLDocument e;
        QBuffer b;
        xmlLoad(e, b, bytes);
        e.SetAutoIndent(indent);
        EXPECT_EQ(xmlSave(e), bytes);
        EXPECT_EQ(e.Root()->Count(), 300);
        EXPECT_EQ(e.Root()->Items(299)->Items(4)->Prop(u"Text"_s),
                  u"Строка \"1499\" <&> \r\n"_s + QString(299, u'ё'));
    }
}

TEST(XMLWrite, WriteErrorIsReported)
{
    TfrxXMLDocument d;
    d.Root()->SetName(u"r"_s);
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    // Saving to a device opened read-only raises EfrxError instead of failing silently.
    EXPECT_THROW(d.SaveToStream(&readOnly), EfrxError);
}

TEST(XMLProps, ReadWriteDelete)
{
    struct Case { QString text; QString op; QString name; QString value; QString result; };
    // Each case gives the starting attribute text, the operation, the name, the value and the
    // expected text. SetProp matches names without regard to case and rewrites them in the given
    // case ("LEFT" becomes "left"). A new attribute is appended after a space unless the text is
    // empty or already ends in one, and values are escaped. Deleting the last attribute leaves the
    // space before it.
    const Case cases[] = {
        {u" Name=\"M\" Left=\"1\""_s, u"set"_s, u"Left"_s, u"2"_s, u" Name=\"M\" Left=\"2\""_s},
        {u""_s, u"set"_s, u"Left"_s, u"2"_s, u"Left=\"2\""_s},
        {u" a=\"1\" "_s, u"set"_s, u"b"_s, u"x<y"_s, u" a=\"1\" b=\"x&#60;y\""_s},
        {u" a=\"1\""_s, u"set"_s, u"b"_s, u"2"_s, u" a=\"1\" b=\"2\""_s},
        {u" LEFT=\"1\" Top=\"3\""_s, u"set"_s, u"left"_s, u"22"_s, u" left=\"22\" Top=\"3\""_s},
        // a name inside another value is not an attribute
        {u" Tag=\"a Left=\" Left=\"5\""_s, u"set"_s, u"Left"_s, u"6"_s, u" Tag=\"a Left=\" Left=\"6\""_s},
        {u" xLeft=\"1\""_s, u"set"_s, u"Left"_s, u"2"_s, u" xLeft=\"1\" Left=\"2\""_s},
        {u" a=\"1\" b=\"2\""_s, u"delete"_s, u"a"_s, u""_s, u" b=\"2\""_s},
        {u" a=\"1\" b=\"2\""_s, u"delete"_s, u"b"_s, u""_s, u" a=\"1\" "_s},
        {u" a=\"1\""_s, u"delete"_s, u"zz"_s, u""_s, u" a=\"1\""_s},
    };
    for (const Case &c : cases) {
        TfrxXMLItem item;
        item.SetText(c.text);
        if (c.op == u"set"_s) {
            item.SetProp(c.name, c.value);
            EXPECT_EQ(item.Prop(c.name), c.value);
        } else {
            item.DeleteProp(c.name);
            EXPECT_FALSE(item.PropExists(c.name));
        }
        EXPECT_EQ(item.Text(), c.result) << c.text.toStdString();
    }

    TfrxXMLItem item;
    // Prop decodes numeric references and reads an unterminated value to the end of the text. A
    // missing name gives an empty string. PropExists matches names only, never values, and a
    // hexadecimal reference raises EfrxXMLConvertError.
    item.SetText(u" Name=\"Memo1\" Text=\"a&#13;&#10;b\" Bad=\"&#x41;\" Open=\"abc"_s);
    EXPECT_EQ(item.Prop(u"name"_s), u"Memo1"_s);
    EXPECT_EQ(item.Prop(u"Text"_s), u"a\r\nb"_s);
    EXPECT_EQ(item.Prop(u"Open"_s), u"abc"_s);
    EXPECT_EQ(item.Prop(u"Missing"_s), QString());
    EXPECT_TRUE(item.PropExists(u"TEXT"_s));
    EXPECT_FALSE(item.PropExists(u"Memo1"_s));
    EXPECT_THROW(item.Prop(u"Bad"_s), EfrxXMLConvertError);
}

TEST(XMLItems, TreeOperations)
{
    TfrxXMLItem root(u"root"_s);
    TfrxXMLItem *a = root.Add(u"Alpha"_s);
    TfrxXMLItem *b = root.Add(u"beta"_s);
    EXPECT_EQ(root.Count(), 2);
    // Find and FindItem ignore case. FindItem with an absent name appends a new child, so gamma
    // becomes index 2.
    EXPECT_EQ(root.Find(u"ALPHA"_s), 0);
    EXPECT_EQ(root.Find(u"gamma"_s), -1);
    EXPECT_EQ(root.FindItem(u"BETA"_s), b);
    TfrxXMLItem *g = root.FindItem(u"gamma"_s);
    EXPECT_EQ(root.IndexOf(g), 2);

    TfrxXMLItem *c = a->Add(u"child"_s);
    EXPECT_EQ(c->Root(), &root);
    EXPECT_EQ(c->Parent(), a);
    // AddItem and InsertItem take the element away from its old parent.
    b->AddItem(c);  // moved, not copied
    EXPECT_EQ(a->Count(), 0);
    EXPECT_EQ(c->Parent(), b);
    root.InsertItem(0, c);
    EXPECT_EQ(b->Count(), 0);
    EXPECT_EQ(root.Items(0), c);
    EXPECT_EQ(xmlDump(&root), u"root{child Alpha beta gamma}"_s);

    // Putting an ancestor under its own descendant is refused, and so is Items with an index past
    // Count.
    EXPECT_THROW(c->AddItem(&root), EfrxError);   // would make a cycle
    EXPECT_THROW(root.Items(9), EfrxError);

    // Deleting a child detaches it from its parent, while Clear empties the children and leaves
    // the root marked Loaded.
    delete g;  // destroying removes it from its parent
    EXPECT_EQ(xmlDump(&root), u"root{child Alpha beta}"_s);
    root.Clear();
    EXPECT_EQ(root.Count(), 0);
    EXPECT_TRUE(root.Loaded());
}

TEST(XMLReader, ReadsSingleElementsAndGivesBackItsPosition)
{
    QBuffer b;
    b.setData("<a x=\"1\"/><b><c/></b>tail");
    b.open(QIODevice::ReadOnly);
    // The reader takes one element at a time from the device. After <a x="1"/>, Position is 10,
    // the byte length of that tag. RestorePosition leaves the device right after the last element
    // read, so "tail" can be read from it directly.
    TfrxXMLReader reader(&b);
    TfrxXMLItem a, bb, none;
    ASSERT_TRUE(reader.ReadItem(&a));
    EXPECT_EQ(xmlDump(&a), u"a[ x=\"1\"]"_s);
    EXPECT_EQ(reader.Position(), 10);
    ASSERT_TRUE(reader.ReadItem(&bb));
    EXPECT_EQ(xmlDump(&bb), u"b{c}"_s);
    reader.RestorePosition();
    EXPECT_EQ(b.read(4), QByteArray("tail"));
}

} // namespace
