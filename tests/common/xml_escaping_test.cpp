// Escaping of attribute values and the text of values.
#include "common/frxXML.h"
#include "common/frxUnicodeUtils.h"

#include <QDate>
#include <QLocale>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <iterator>

using namespace Qt::StringLiterals;

namespace {

struct Case
{
    QString plain;
    QString xml;
};

TEST(XMLEscaping, StrToXML)
{
    const Case cases[] = {
        {u"a<b"_s, u"a&#60;b"_s},
        {u"a & b"_s, u"a &#38; b"_s},
        {u"1\r\n2"_s, u"1&#13;&#10;2"_s},
        {u"say \"hi\" > x"_s, u"say &#34;hi&#34; &#62; x"_s},
        // text already holding the quot entity stores a quotation mark
        {u"&quot;x&quot;"_s, u"&#34;x&#34;"_s},
        {u"&quo"_s, u"&#38;quo"_s},
        {u"Привет 'мир'"_s, u"Привет 'мир'"_s},
        {u"a"_s + QChar(0) + u"b"_s, u"a&#0;b"_s},
        // code 0 in a text longer than 31 characters becomes a space
        {QString(40, u'x') + QChar(0), QString(40, u'x') + QChar(u' ')},
        {QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(frxStrToXML(c.plain), c.xml) << c.plain.toStdString();
}

TEST(XMLEscaping, XMLToStr)
{
    const Case cases[] = {
        {u"Я"_s, u"&#1071;"_s},
        {u"&lt;"_s, u"&amp;lt;"_s},  // one pass only
        {u"&nbsp;"_s, u"&nbsp;"_s},
        {u"\"&<>"_s, u"&quot;&amp;&lt;&gt;"_s},
        {u"a&"_s, u"a&"_s},          // '&' in the last position stays
        {u"a&#"_s, u"a&#"_s},
        {u"&#65"_s, u"&#65"_s},      // no semicolon: not a reference
        {u"x & y"_s, u"x & y"_s},
        {QString::fromUcs4(U"\U0001F600"), u"&#128512;"_s},  // above U+FFFF: a surrogate pair
        {QString::fromUcs4(U"\U0010FFFF"), u"&#1114111;"_s},
        {u"A1"_s, u"&#0065;1"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(frxXMLToStr(c.xml), c.plain) << c.xml.toStdString();
}

TEST(XMLEscaping, BadNumericReferencesAreConversionErrors)
{
    const QString bad[] = {u"&#x41;"_s, u"&#;"_s, u"&#12a;"_s, u"&#-5;"_s, u"&#$41;"_s,
                           u"&#1114112;"_s, u"&#99999999999999999999;"_s, u"ok &#4294967361;"_s};
    for (const QString &s : bad)
        EXPECT_THROW(frxXMLToStr(s), EfrxXMLConvertError) << s.toStdString();
}

TEST(XMLEscaping, RoundTripOfArbitraryText)
{
    QRandomGenerator rng(1234);
    const char16_t alphabet[] = u"ab &<>\"';#\r\nЖя01\t";
    for (int round = 0; round < 500; ++round) {
        QString s;
        const int len = int(rng.bounded(60));
        for (int i = 0; i < len; ++i)
            s += QChar(alphabet[rng.bounded(int(std::size(alphabet)) - 1)]);
        if (s.contains(u"&quot;"))
            continue;  // stored as a quotation mark by design
        EXPECT_EQ(frxXMLToStr(frxStrToXML(s)), s) << s.toStdString();
        EXPECT_FALSE(frxStrToXML(s).contains(u'"'));
    }
}

TEST(XMLEscaping, ValueToXML)
{
    const QDate date(2024, 3, 9);
    struct VCase { QVariant value; QString text; };
    const VCase cases[] = {
        {QVariant(42), u"42"_s},
        {QVariant(short(-7)), u"-7"_s},
        {QVariant::fromValue<uchar>(200), u"200"_s},
        {QVariant(qint64(5000000000)), u"5000000000"_s},
        {QVariant(true), u"1"_s},
        {QVariant(false), u"0"_s},
        {QVariant(12.5), u"12.5"_s},
        {QVariant(1.0 / 3), u"0.333333333333333"_s},
        {QVariant(0.00001), u"1E-5"_s},
        {QVariant(1e15), u"1E15"_s},
        {QVariant(123456789012345.0), u"123456789012345"_s},
        {QVariant(u"a<b"_s), u"a&#60;b"_s},
        {QVariant(), QString()},
        {QVariant::fromValue(QList<int>{1}), QString()},
        {QVariant(date), QLocale().toString(date, QLocale::ShortFormat)},
    };
    for (const VCase &c : cases)
        EXPECT_EQ(frxValueToXML(c.value), c.text) << c.value.typeName();
}

} // namespace

// A long text decoded into lines while its bytes are handed back to the
// system gives the same lines as one decoded the ordinary way; text that is
// not valid UTF-8, or holds a bad reference, behaves as it always did.
TEST(XMLEscaping, LongTextGivenBackWhileDecodedGivesTheSameLines)
{
    QByteArray text;
    const QByteArray pieces[] = {"plain ASCII words ", "\xD0\x96\xD1\x8F \xD0\xB2\xD0\xBE\xD0\xB4\xD0\xB8\xD1\x82\xD0\xB5\xD0\xBB\xD1\x8C",
                                 "&#13;&#10;", "&amp;&lt;x&gt;", "&#10;", "\r\n", "&#13;", "&#8232;", "&#128512;"};
    for (int i = 0; text.size() < (12 << 20); ++i)
        text += pieces[(i * 7) % std::size(pieces)];
    auto decode = [](QByteArray bytes, bool giveBack) {
        TfrxWideStrings lines;
        frxXMLToLines(bytes, lines, giveBack);
        return lines;
    };
    const TfrxWideStrings expected = decode(text, false);
    EXPECT_GT(expected.Count(), 100000);
    EXPECT_TRUE(decode(text, true) == expected);

    QByteArray broken = text;
    broken[broken.size() / 2] = char(0xFF); // not UTF-8: decoded as QString decodes it
    EXPECT_TRUE(decode(broken, true) == decode(broken, false));

    QByteArray badReference = text;
    badReference.append("&#12a;tail");
    auto message = [&](bool giveBack) {
        try {
            decode(badReference, giveBack);
        } catch (const EfrxXMLConvertError &e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_FALSE(message(false).isEmpty());
    EXPECT_EQ(message(true), message(false));
}

// A short text is decoded whole and then cut into lines; a long one is cut
// while it is decoded. Both follow the same rules: CR, LF, CR LF and U+2028
// end a line, a U+2028 right after a break belongs to that break, and a
// break at the end opens no empty last line.
TEST(XMLEscaping, ShortAndLongTextsAreCutIntoTheSameLines)
{
    const struct
    {
        const char *text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"a", {u"a"_s}},
        {"a&#13;&#10;b", {u"a"_s, u"b"_s}},
        {"a&#13;&#10;", {u"a"_s}},
        {"&#13;", {QString()}},
        {"a&#13;&#10;&#13;&#10;b", {u"a"_s, QString(), u"b"_s}},
        {"a&#10;&#13;b", {u"a"_s, QString(), u"b"_s}},
        {"a&#13;b&#10;c", {u"a"_s, u"b"_s, u"c"_s}},
        {"a&#13;&#8232;b", {u"a"_s, u"b"_s}},
        {"a&#13;&#10;&#8232;b", {u"a"_s, u"b"_s}},
        {"a&#8232;b", {u"a"_s, u"b"_s}},
        {"a&#8232;&#8232;b", {u"a"_s, QString(), u"b"_s}},
        {"\xD0\xB2\xD0\xBE\xD0\xB4 &#38; &#60;x&#62;&#13;&#10;line 2", {u"вод & <x>"_s, u"line 2"_s}},
        {"&#128512;&#10;", {QString::fromUtf8("\xF0\x9F\x98\x80")}},
        {"a\xFF" "b", {QString::fromUtf8("a\xFF" "b")}}, // not UTF-8: as QString decodes it
    };
    const QByteArray longStart(3000, 'x');
    for (const auto &c : cases) {
        TfrxWideStrings lines;
        frxXMLToLines(QByteArray(c.text), lines, false);
        QStringList got;
        for (int i = 0; i < lines.Count(); ++i)
            got << lines.ItemText(i);
        EXPECT_EQ(got, c.lines) << c.text;

        // The same text behind a long first line takes the other way.
        TfrxWideStrings longLines;
        frxXMLToLines(longStart + c.text, longLines, false);
        QStringList expected = c.lines;
        if (expected.isEmpty())
            expected << QString();
        expected[0].prepend(QString::fromLatin1(longStart));
        QStringList gotLong;
        for (int i = 0; i < longLines.Count(); ++i)
            gotLong << longLines.ItemText(i);
        EXPECT_EQ(gotLong, expected) << c.text;
    }
    TfrxWideStrings bad;
    EXPECT_THROW(frxXMLToLines(QByteArray("a&#12a;b"), bad, false), EfrxXMLConvertError);
}
