// The report file serializer: value spellings, reading rules and their
// errors, trees (name reuse, "inherited", unknown classes, references),
// collections, extra data, compact strings and malformed input.
#include <gtest/gtest.h>

#include <QBuffer>
#include <cmath>
#include <cstring>
#include <vector>
#include <limits>

#include "common/frxFormat.h"
#include "report/frxRegistration.h"
#include "report/model/frxPropData.h"
#include "report/model/frxStyles.h"
#include "tests/report/model/serializer_fixture.h"

using namespace frxtest;

namespace {

// Gives each test a report with one page, Page1, plus helpers: view adds a named TTestView, attrs
// writes one object's attributes as text, and apply reads such text into an object and returns the
// errors.
class Serializer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frxRegisterReportClasses();
        RegisterTestClasses();
        report = std::make_unique<TfrxReport>();
        page = new TTestPage(report.get());
        page->SetName(QStringLiteral("Page1"));
    }
    TTestView *view(const QString &name, TfrxComponent *parent = nullptr)
    {
        auto *v = new TTestView(parent ? parent : page);
        v->SetName(name);
        return v;
    }
    QString attrs(TfrxPersistent *obj, bool defaults = false)
    {
        // With the report as owner, a reference such as Link is written and read as the target's
        // name within that report.
        TfrxXMLSerializer s;
        s.SetOwner(report.get());
        s.SerializeDefaultValues = defaults;
        return s.ObjToXML(obj);
    }
    QStringList apply(TfrxPersistent *obj, const QString &text)
    {
        TfrxXMLSerializer s;
        s.SetOwner(report.get());
        s.XMLToObj(text, obj);
        // References are resolved only by this call, so without it a Link read from text stays
        // unset.
        s.FixupReferences();
        return s.Errors();
    }

    std::unique_ptr<TfrxReport> report;
    TTestPage *page = nullptr;
};

} // namespace

TEST(SerializerFloat, GeneralTextWithPoint)
{
    const struct { double v; const char *text; } cases[] = {
        {12.5, "12.5"},       {11.33859, "11.33859"}, {210, "210"},       {0, "0"},
        {-0.0, "0"},          {-7.25, "-7.25"},       {1.0 / 3, "0.333333333333333"},
        {0.0001, "0.0001"},   {0.00001, "1E-5"},      {1e15, "1E15"},     {123456789012345, "123456789012345"},
        {1.5e20, "1.5E20"},   {37.7953, "37.7953"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(frxFloatToXML(c.v), QString::fromLatin1(c.text)) << c.text;
}

// The writer takes shortcuts for whole numbers and short decimals; both
// its forms must still be the stored 15-digit form, as the general format
// of the C library spells it (frxFloatToInvariantStr), for every kind of
// value.
TEST(SerializerFloat, ByteAndTextFormsAgreeWithTheGeneralFormat)
{
    // Edge values come first: a sum whose last digit is off, numbers on either side of the switch
    // to exponent form, the smallest subnormal and the largest finite double.
    std::vector<double> values = {0.1 + 0.2, 1e-4, 9.99999999999999e-5, 999999999999999, 1e15 - 0.5,
                                  123456.7890123456, -0.000123, 5e-324, 1.7976931348623157e308, 2.5e-5,
                                  100000000000000.5, 0.30000000000000004};
    // A fixed seed with the xorshift steps below makes the pseudo-random values, and so any
    // failure, repeat from run to run.
    std::uint64_t seed = 88172645463325252ull;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    double sum = 0, tenth = 0;
    // Each round adds five or six values, the random-bit one only when it is finite.
    for (int i = 0; i < 20000; ++i) {
        values.push_back(i * 37.7953);                               // coordinates on a grid
        sum += 18.9;
        values.push_back(sum);                                       // band tops summed row by row
        tenth += 0.1;
        values.push_back(-tenth / 1000);
        // A whole number in [-1000000, 999999] over a power of ten from 1 to 10^8 gives short
        // decimals with up to eight places.
        values.push_back(double(std::int64_t(next() % 2000000) - 1000000) / std::pow(10.0, double(next() % 9)));
        double bits;
        const std::uint64_t raw = next();
        std::memcpy(&bits, &raw, sizeof bits);
        // Random bits are read as a double; isfinite drops the NaN and infinity patterns, which
        // the reader rejects anyway.
        if (std::isfinite(bits))
            values.push_back(bits);                                  // anything at all
        // The divisor runs from 1 to 997, so it is never zero.
        values.push_back(double(next() % 1000000007) / double(1 + next() % 997)); // long fractions
    }
    int wrong = 0;
    for (double v : values) {
        QByteArray bytes;
        frxAppendFloatToXML(bytes, v);
        const QString general = frxFloatToInvariantStr(v);
        // ++wrong runs only on a mismatch, so every mismatch is counted but only the first ten are
        // printed.
        if ((QString::fromLatin1(bytes) != general || frxFloatToXML(v) != general) && ++wrong <= 10)
            ADD_FAILURE() << qPrintable(general) << " written as " << bytes.constData() << " and as "
                          << qPrintable(frxFloatToXML(v));
    }
    EXPECT_EQ(wrong, 0);
}

TEST(SerializerFloat, ReadsPointOrCommaAndRejectsTheRest)
{
    // Comma and point both serve as the decimal mark, and spaces anywhere are dropped, so " 1 2 .
    // 5 " reads as 12.5.
    EXPECT_EQ(frxXMLToFloat(QStringLiteral("12,5")), 12.5);
    EXPECT_EQ(frxXMLToFloat(QStringLiteral("12.5")), 12.5);
    EXPECT_EQ(frxXMLToFloat(QStringLiteral(" 1 2 . 5 ")), 12.5);
    EXPECT_EQ(frxXMLToFloat(QStringLiteral("-1E-5")), -1e-5);
    // Each bad text throws EfrxError; "1e999" is out of range and "1,2,3" has more than one mark.
    for (const char *bad : {"", "abc", "nan", "NaN", "inf", "-inf", "1e999", "1.2.3", "0x10", "1,2,3"})
        EXPECT_THROW(frxXMLToFloat(QString::fromLatin1(bad)), EfrxError) << bad;
}

TEST_F(Serializer, DefaultsAreNotWrittenAndOrderFollowsTheTable)
{
    TTestView *v = view(QStringLiteral("View1"));
    // Floats, variants and string lists have no default: always written.
    // Everything else is at its default.
    EXPECT_EQ(attrs(v), QStringLiteral(" Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\" Value=\"\" Lines.Text=\"\" "
                                       "Frame.Width=\"1\""));
    // With SerializeDefaultValues every stored property is written, in table order.
    const QString all = attrs(v, true);
    // Tag and Description come from the base class's table, ahead of the view's own properties.
    const QStringList expectOrder = {"Tag=", "Description=", "Left=", "Top=", "Width=", "Height=", "ParentFont=",
                                     "Visible=", "Count=", "Big=", "Ch=", "Align=", "Flags=", "Color=", "Flag=",
                                     "Caption=", "Value=", "Lines.Text=", "OnBeforePrint=", "Frame.Typ=",
                                     "Frame.Width=", "Frame.Color="};
    qsizetype pos = 0;
    for (const QString &a : expectOrder) {
        // Each search starts past the previous hit, so the list must appear in this order; the
        // leading space stops "Width=" from matching inside "Frame.Width=".
        const qsizetype at = all.indexOf(u' ' + a, pos);
        ASSERT_GE(at, 0) << a.toStdString() << " in " << all.toStdString();
        pos = at + 1;
    }
    EXPECT_FALSE(all.contains(QStringLiteral("Font."))) << "ParentFont: the font is not stored";
    EXPECT_FALSE(all.contains(QStringLiteral("Link="))) << "no reference, nothing written";
}

// A document the reader makes itself is emptied element by element as it is
// read; one the caller hands in is left as it was.
TEST_F(Serializer, ACallersDocumentIsLeftWhole)
{
    view(QStringLiteral("View1"))->SetBounds(1, 2, 3, 4);
    // View2 inside Box gives the document nested elements, not only a flat page.
    view(QStringLiteral("View2"), view(QStringLiteral("Box")));
    const QByteArray bytes = SaveTree(report.get());
    TfrxXMLDocument doc;
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    doc.LoadFromStream(&b);
    // Lists the tree depth-first in document order: children are pushed last to first so they pop
    // first to last, and each line holds the indent, the name and the text bytes.
    const auto shape = [](TfrxXMLItem *root) {
        QStringList out;
        QList<std::pair<TfrxXMLItem *, int>> stack{{root, 0}};
        while (!stack.isEmpty()) {
            const auto [item, depth] = stack.takeLast();
            out << QString(depth, u' ') + item->Name() + u'|' + QString::fromUtf8(item->TextBytes());
            for (int i = item->Count() - 1; i >= 0; --i)
                stack.append({item->Items(i), depth + 1});
        }
        return out;
    };
    const QStringList before = shape(doc.Root());
    // More than four lines shows the document is not empty, so the unchanged comparison below
    // means something.
    ASSERT_GT(before.size(), 4);
    TfrxReport r;
    TfrxXMLSerializer s;
    s.HandleNestedProperties = true;
    // Passing doc.Root() makes this the caller's document, which must come out unchanged.
    s.ReadRootComponent(&r, doc.Root());
    EXPECT_TRUE(s.Errors().isEmpty()) << s.Errors().join(u'\n').toStdString();
    EXPECT_EQ(shape(doc.Root()), before);
    ASSERT_NE(r.FindObject(QStringLiteral("View1")), nullptr);
    EXPECT_EQ(static_cast<TTestView *>(r.FindObject(QStringLiteral("View1")))->Height(), 4);
    EXPECT_NE(r.FindObject(QStringLiteral("View2")), nullptr);
    // The same bytes read through the reader's own document give the same tree.
    TfrxReport again;
    EXPECT_TRUE(LoadTree(&again, bytes).isEmpty());
    // Both reading paths must build trees that save to the same bytes.
    EXPECT_EQ(SaveTree(&again), SaveTree(&r));
}

TEST_F(Serializer, ValueSpellings)
{
    TTestView *target = view(QStringLiteral("Target"));
    TTestView *v = view(QStringLiteral("View1"));
    v->SetLeft(12.5);
    v->Count = -3;
    v->Big = (std::int64_t(1) << 32) + 5; // written as its low 32 bits
    v->Ch = 65;
    v->Align = taCenter;
    // Bits 1 and 2 give 2 + 4 = 6.
    v->Flags = frxBit(1) | frxBit(2);
    // 0xFF00000F read as a signed 32-bit value is 4278190095 - 4294967296 = -16777201.
    v->Color = TColor(0xFF00000F);
    v->Flag = true;
    // <, & and " become &#60;, &#38; and &#34;.
    v->Caption = QStringLiteral("a<b & \"c\"");
    // The final CR LF is dropped on write, so only the inner one shows, as &#13;&#10;.
    v->Lines = QStringLiteral("one\r\ntwo\r\n");
    v->OnBeforePrint = QStringLiteral("View1OnBeforePrint");
    v->Link = target;
    // Changing the font makes ParentFont false and stores the font, so both Font.Style and
    // ParentFont="False" appear.
    v->Font()->SetStyle(fsItalicBit | fsUnderlineBit);
    v->Frame.Typ = 15;
    const QString a = attrs(v);
    for (const char *want :
         {" Left=\"12.5\"", " ParentFont=\"False\"", " Count=\"-3\"", " Big=\"5\"", " Ch=\"65\"",
          " Align=\"taCenter\"", " Flags=\"6\"", " Color=\"-16777201\"", " Flag=\"True\"",
          " Caption=\"a&#60;b &#38; &#34;c&#34;\"", " Lines.Text=\"one&#13;&#10;two\"",
          " OnBeforePrint=\"View1OnBeforePrint\"", " Link=\"Target\"", " Font.Style=\"6\"", " Frame.Typ=\"15\""})
        EXPECT_TRUE(a.contains(QLatin1String(want))) << want << "\n in " << a.toStdString();
    // clNone as its signed decimal
    EXPECT_TRUE(attrs(target, true).contains(QStringLiteral(" Color=\"536870911\"")));
}

TEST_F(Serializer, ReadingValues)
{
    TTestView *v = view(QStringLiteral("View1"));
    // Align accepts the number 2, Flag accepts "1", and a Left with a decimal comma reads like one
    // with a point.
    EXPECT_TRUE(apply(v, QStringLiteral(" Left=\"12,5\" Top=\"7.25\" Align=\"2\" Flag=\"1\" Font.Style=\"3\" "
                                        "Flags=\"5\" Caption=\"x&#38;y\" Lines.Text=\"a&#13;&#10;b\" "
                                        "Color=\"-16777201\" Ch=\"66\" Value=\"v&#60;\""))
                    .isEmpty());
    EXPECT_EQ(v->Left(), 12.5);
    EXPECT_EQ(v->Top(), 7.25);
    EXPECT_EQ(v->Align, taCenter);
    EXPECT_TRUE(v->Flag);
    EXPECT_EQ(v->Font()->Style(), fsBoldBit | fsItalicBit);
    EXPECT_FALSE(v->ParentFont()) << "setting the font turns ParentFont off";
    EXPECT_EQ(v->Flags, 5);
    EXPECT_EQ(v->Caption, QStringLiteral("x&y"));
    EXPECT_EQ(v->Lines, QStringLiteral("a\r\nb"));
    EXPECT_EQ(v->Color, TColor(0xFF00000F));
    EXPECT_EQ(v->Ch, 66);
    EXPECT_EQ(v->Value, QStringLiteral("v<"));
    // Enum names ignore case; unknown attributes and read-only names are ignored.
    EXPECT_TRUE(apply(v, QStringLiteral(" align=\"TABLOCK\" NoSuch=\"1\" Font.NoSuch=\"2\" Caption.Text=\"z\""))
                    .isEmpty());
    EXPECT_EQ(v->Align, taBlock);
    EXPECT_EQ(v->Caption, QStringLiteral("x&y"));
    // One-letter geometry.
    apply(v, QStringLiteral(" l=\"1\" t=\"2,5\" w=\"3\" h=\"4\""));
    EXPECT_EQ(v->Left(), 1);
    EXPECT_EQ(v->Top(), 2.5);
    EXPECT_EQ(v->Width(), 3);
    EXPECT_EQ(v->Height(), 4);
}

TEST_F(Serializer, BadValuesGiveOneErrorLineEachAndAreNotStored)
{
    // Align 4 is one past taBlock; the two Count values lie one past each end of a 32-bit int;
    // Flags 8 needs a fourth member; Color 4294967295 does not fit the signed form in which colors
    // are written.
    const struct { const char *attr; } cases[] = {
        {" Align=\"4\""},         {" Align=\"-1\""},          {" Align=\"taNope\""},     {" Flag=\"2\""},
        {" Left=\"nan\""},        {" Left=\"inf\""},          {" Left=\"1e400\""},       {" Left=\"abc\""},
        {" Count=\"2147483648\""}, {" Count=\"-2147483649\""}, {" Count=\"1.5\""},        {" Count=\"\""},
        {" Big=\"99999999999\""}, {" Ch=\"70000\""},          {" Ch=\"-1\""},            {" Flags=\"8\""},
        {" Flags=\"-1\""},        {" Font.Style=\"16\""},     {" Caption=\"&#xZ;\""},    {" Color=\"4294967295\""},
    };
    for (const auto &c : cases) {
        // Unnamed, and deleted at the end of each round, so every case starts from a fresh view.
        TTestView *v = view(QString());
        // Writing every attribute, defaults included, before and after the read catches any value
        // the bad attribute might have half-stored; SetTag(0) first removes the Tag that was meant
        // to change.
        const QString before = attrs(v, true);
        const QString text = QString::fromLatin1(c.attr) + QStringLiteral(" Tag=\"9\"");
        const QStringList errors = apply(v, text);
        EXPECT_EQ(errors.size(), 1) << c.attr;
        EXPECT_EQ(v->Tag(), 9) << "reading goes on after " << c.attr;
        v->SetTag(0);
        EXPECT_EQ(attrs(v, true), before) << "nothing stored from " << c.attr;
        delete v;
    }
}

TEST_F(Serializer, DottedNamesDescendOnlyIntoOwnedSubObjects)
{
    TTestView *target = view(QStringLiteral("Target"));
    TTestView *v = view(QStringLiteral("View1"));
    v->Link = target;
    // Link is a reference, not an owned object, so Link.Caption and Link.Frame.Typ are ignored
    // without an error; Frame is owned, so Frame.Typ is applied.
    EXPECT_TRUE(apply(v, QStringLiteral(" Link.Caption=\"changed\" Link.Frame.Typ=\"3\" Frame.Typ=\"4\"")).isEmpty());
    EXPECT_EQ(target->Caption, QString());
    EXPECT_EQ(target->Frame.Typ, 0);
    EXPECT_EQ(v->Frame.Typ, 4);
    EXPECT_EQ(v->Link, target);
}

TEST_F(Serializer, TextObjectText)
{
    auto *m = new TTestMemo(page);
    m->SetName(QStringLiteral("Memo1"));
    m->Text = QStringLiteral("мемо 1\r\nline 2\r\n");
    // Text is written last, after the inherited view attributes, with its final CR LF dropped; the
    // Cyrillic text is kept as it is.
    const QString a = attrs(m);
    EXPECT_TRUE(a.endsWith(QStringLiteral(" Text=\"мемо 1&#13;&#10;line 2\""))) << a.toStdString();
    auto *m2 = new TTestMemo(page);
    apply(m2, a);
    EXPECT_EQ(m2->Text, QStringLiteral("мемо 1\r\nline 2"));
    // "x" and "u" are short names that a text object reads into Text.
    apply(m2, QStringLiteral(" x=\"a&#13;&#10;b\""));
    EXPECT_EQ(m2->Text, QStringLiteral("a\r\nb"));
    apply(m2, QStringLiteral(" u=\"c\""));
    EXPECT_EQ(m2->Text, QStringLiteral("c"));
    // "x" and "Text" mean nothing to objects that are not text objects.
    TTestView *v = view(QStringLiteral("View1"));
    EXPECT_TRUE(apply(v, QStringLiteral(" x=\"a\" Text=\"b\"")).isEmpty());
}

TEST_F(Serializer, TreeRoundTripWithForwardReferences)
{
    TTestView *a = view(QStringLiteral("A"));
    TTestView *b = view(QStringLiteral("B"));
    TTestView *child = view(QStringLiteral("Child"), b);
    // Child stands later in the file than A, so A's Link can only be resolved after the whole tree
    // is read.
    a->Link = child; // stands later in the file
    child->Link = a;
    child->SetLeft(3.5);
    report->Title = QStringLiteral("T");
    const QByteArray bytes = SaveTree(report.get());
    // The exact head: the declaration line, CR LF line ends, two spaces of indent per level, and
    // Title as the root's attribute.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<TfrxReport Title=\"T\">\r\n"
                                 "  <TTestPage Name=\"Page1\">\r\n    <TTestView Name=\"A\""))
        << bytes.constData();

    TfrxReport r2;
    EXPECT_TRUE(LoadTree(&r2, bytes).isEmpty());
    EXPECT_EQ(r2.Title, QStringLiteral("T"));
    auto *a2 = static_cast<TTestView *>(r2.FindObject(QStringLiteral("A")));
    auto *c2 = static_cast<TTestView *>(r2.FindObject(QStringLiteral("Child")));
    ASSERT_TRUE(a2 && c2);
    EXPECT_EQ(a2->Link, c2);
    EXPECT_EQ(c2->Link, a2);
    EXPECT_EQ(c2->Parent()->Name(), QStringLiteral("B"));
    EXPECT_EQ(c2->Left(), 3.5);
    // Loaded runs once per object, and the loading state is cleared afterwards.
    EXPECT_EQ(c2->LoadedCalls, 1);
    EXPECT_FALSE(c2->IsLoading());
    EXPECT_EQ(SaveTree(&r2), bytes) << "a second save is byte-identical";
}

TEST_F(Serializer, UnknownAndNonComponentClassesAreSkippedWithTheirContent)
{
    // TTestFrame is registered but is not a component, TFont is not registered, and TfrxNoSuch is
    // unknown; each is skipped with everything inside it.
    const QByteArray doc = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"
                           "<TfrxReport><TTestPage Name=\"P\">"
                           "<TfrxNoSuch Name=\"X\"><TTestView Name=\"Inside\"/></TfrxNoSuch>"
                           "<TTestFrame Name=\"F\"/><TFont Name=\"G\"/>"
                           "<TTestView Name=\"After\"/></TTestPage></TfrxReport>";
    TfrxReport r;
    const QStringList errors = LoadTree(&r, doc);
    // The list is compared as a whole, so its order counts; it is not the order in which the
    // elements stand.
    EXPECT_EQ(errors, (QStringList{"Cannot find class TFont", "Cannot find class TTestFrame",
                                   "Cannot find class TfrxNoSuch"}));
    EXPECT_EQ(r.FindObject(QStringLiteral("Inside")), nullptr);
    EXPECT_NE(r.FindObject(QStringLiteral("After")), nullptr);
    // Only After lands on the page; Inside went with its unknown parent.
    EXPECT_EQ(r.FindObject(QStringLiteral("P"))->Objects().size(), 1);
}

TEST_F(Serializer, NameReuseIgnoresCaseAndEmptyNamesNeverMatch)
{
    TTestView *existing = view(QStringLiteral("Memo1"));
    auto *unnamed = new TTestView(page);
    // PAGE1 and MEMO1 match Page1 and Memo1 ignoring case; the two elements without a usable name
    // create new views instead of taking the unnamed one.
    const QByteArray doc = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"
                           "<TfrxReport><TTestPage Name=\"PAGE1\">"
                           "<TTestView Name=\"MEMO1\" Count=\"5\"/>"
                           "<TTestView Count=\"6\"/><TTestView Name=\"\" Count=\"7\"/>"
                           "</TTestPage></TfrxReport>";
    const QStringList errors = LoadTree(report.get(), doc);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(existing->Count, 5);
    EXPECT_EQ(existing->Name(), QStringLiteral("Memo1")) << "a case-only rename is ignored";
    EXPECT_EQ(unnamed->Count, 0);
    // The order is the existing view, the unnamed one, then the two new views, so indexes 2 and 3
    // hold Count 6 and 7.
    ASSERT_EQ(page->Objects().size(), 4);
    EXPECT_EQ(static_cast<TTestView *>(page->Objects()[2])->Count, 6);
    EXPECT_EQ(static_cast<TTestView *>(page->Objects()[3])->Count, 7);
    EXPECT_EQ(report->Objects().size(), 1) << "no second page";
}

TEST_F(Serializer, InheritedElements)
{
    // The ancestor: a report with the same objects.
    TfrxReport ancestor;
    auto *ap = new TTestPage(&ancestor);
    ap->SetName(QStringLiteral("Page1"));
    auto *av = new TTestView(ap);
    av->SetName(QStringLiteral("V"));
    av->Count = 4;
    av->SetLeft(10);

    TTestView *v = view(QStringLiteral("V"));
    v->Count = 4;
    v->SetLeft(10);
    v->Caption = QStringLiteral("own");
    page->SetAncestor(true);
    v->SetAncestor(true);
    TTestView *added = view(QStringLiteral("Added"));

    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    TfrxXMLSerializer s(&buf);
    s.OnGetAncestor = [&](const QString &name) -> TfrxComponent * {
        // An unnamed object gets no ancestor; a named one takes the ancestor's object of the same
        // name.
        return name.isEmpty() ? nullptr : ancestor.FindObject(name);
    };
    s.WriteRootComponent(report.get());
    const QString text = QString::fromUtf8(buf.data());
    // Page1 and V are marked as ancestor objects, so they are written as "inherited" elements
    // carrying only what differs: V's Count and Left match the ancestor and are left out.
    EXPECT_TRUE(text.contains(QStringLiteral("<TfrxReport>\r\n  <inherited Name=\"Page1\">"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<inherited Name=\"V\" Caption=\"own\"/>"))) << text.toStdString();
    // Added has no ancestor mark and is written in full, under its class name.
    EXPECT_TRUE(text.contains(QStringLiteral("<TTestView Name=\"Added\" Left=\"0\""))) << text.toStdString();
    (void)added;

    // Reading: an inherited element applies to the object of that name; one
    // without a match is ignored with its content.
    const QByteArray doc = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"
                           "<TfrxReport><inherited Name=\"Page1\">"
                           "<inherited Name=\"v\" Count=\"8\"/>"
                           "<inherited Name=\"Gone\"><TTestView Name=\"Lost\"/></inherited>"
                           "<inherited Count=\"9\"/>"
                           "</inherited></TfrxReport>";
    // "v" finds V ignoring case; Gone finds nothing, so it and Lost are dropped; the nameless
    // inherited element changes nothing.
    EXPECT_TRUE(LoadTree(report.get(), doc).isEmpty());
    EXPECT_EQ(v->Count, 8);
    EXPECT_EQ(report->FindObject(QStringLiteral("Lost")), nullptr);
    EXPECT_EQ(report->FindObject(QStringLiteral("Gone")), nullptr);
}

TEST_F(Serializer, CustomDataIsTheLastChild)
{
    view(QStringLiteral("V"));
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    TfrxXMLSerializer s(&buf);
    // The handler fills a FrxCustomData element, which is written after every other child of the
    // root.
    s.OnSaveCustomData = [](TfrxXMLItem *item) { item->SetProp(QStringLiteral("Data"), QStringLiteral("42")); };
    s.WriteRootComponent(report.get());
    const QByteArray bytes = buf.data();
    EXPECT_TRUE(bytes.contains("  <FrxCustomData Data=\"42\"/>\r\n</TfrxReport>")) << bytes.constData();

    TfrxReport r;
    QByteArray copy = bytes;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    TfrxXMLSerializer rs(&in);
    QString got;
    // The reader hands that element to this handler instead of reading it as a component, so no
    // error is reported.
    rs.OnGetCustomData = [&](TfrxXMLItem *item) { got = item->Prop(QStringLiteral("Data")); };
    rs.ReadRootComponent(&r);
    EXPECT_EQ(got, QStringLiteral("42"));
    EXPECT_TRUE(rs.Errors().isEmpty());
}

// A collection's first item is "<ClassName>1" after its own class, whatever
// the class of the first item made before it; later items take the next
// free number.
TEST(CollectionItemNames, TheFirstItemIsNamedAfterItsOwnClass)
{
    // Two rounds show that the names do not depend on anything left over from earlier collections.
    for (int round = 0; round < 2; ++round) {
        TfrxTypedCollection<TTestItem> tests;
        TfrxTypedCollection<TfrxStyleItem> styles;
        EXPECT_EQ(tests.Add()->GetInheritedName(), QStringLiteral("TTestItem1"));
        EXPECT_EQ(styles.Add()->GetInheritedName(), QStringLiteral("TfrxStyleItem1"));
        EXPECT_EQ(tests.Add()->GetInheritedName(), QStringLiteral("TTestItem2"));
        tests.Delete(0);
        // After the first item is deleted, the number 1 is free again and the next item takes it.
        EXPECT_EQ(tests.Add()->GetInheritedName(), QStringLiteral("TTestItem1"));
        TfrxTypedCollection<TTestItem> more;
        // A new collection of the same class starts at 1 again.
        EXPECT_EQ(more.Add()->GetInheritedName(), QStringLiteral("TTestItem1"));
    }
}

TEST_F(Serializer, Collections)
{
    TTestItem *i1 = report->Items.Add();
    i1->Name = QStringLiteral("Title");
    i1->Value = 3;
    TTestItem *i2 = report->Items.Add();
    i2->Value = 4;
    // "TTestItem1" is free again: the first item answers its own name.
    EXPECT_EQ(i2->GetInheritedName(), QStringLiteral("TTestItem1"));
    const QByteArray bytes = SaveTree(report.get());
    // The collection is written as an "Items" element holding one "item" element per entry.
    EXPECT_TRUE(bytes.contains("  <Items>\r\n    <item Name=\"Title\" Value=\"3\" Font.Charset=\"1\""))
        << bytes.constData();
    // InheritedName is written only against an ancestor, as below.
    EXPECT_FALSE(bytes.contains("InheritedName"));

    TfrxReport r;
    EXPECT_TRUE(LoadTree(&r, bytes).isEmpty());
    ASSERT_EQ(r.Items.Count(), 2);
    EXPECT_EQ(r.Items.Items(0)->Name, QStringLiteral("Title"));
    EXPECT_EQ(r.Items.Items(1)->Value, 4);
    EXPECT_TRUE(r.Items.Items(0)->Font.SameAs(i1->Font));

    // Against an ancestor: matched items carry InheritedName and differences only.
    TfrxReport anc;
    TTestItem *a1 = anc.Items.Add();
    a1->Name = QStringLiteral("Title");
    a1->Value = 3;
    report->AncestorCopy = &anc;
    // 5 now differs from the ancestor's 3, so Value is the only attribute written for the matched
    // item.
    i1->Value = 5;
    const QByteArray derived = SaveTree(report.get());
    EXPECT_TRUE(derived.contains("<item InheritedName=\"Title\" Value=\"5\"/>")) << derived.constData();

    // Reading into an ancestor-derived report: InheritedName matches existing items.
    TfrxReport target;
    TTestItem *t1 = target.Items.Add();
    t1->Name = QStringLiteral("Title");
    target.SetAncestor(true);
    target.AncestorCopy = &anc;
    // "Nope" matches no existing item and is dropped with its value; the item with its own Name is
    // added, giving two items.
    const QByteArray doc = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><TfrxReport><Items>"
                           "<item InheritedName=\"Title\" Value=\"7\"/><item InheritedName=\"Nope\" Value=\"8\"/>"
                           "<item Name=\"New\" Value=\"9\"/></Items></TfrxReport>";
    EXPECT_TRUE(LoadTree(&target, doc).isEmpty());
    ASSERT_EQ(target.Items.Count(), 2);
    EXPECT_EQ(t1->Value, 7);
    EXPECT_EQ(target.Items.Items(1)->Name, QStringLiteral("New"));
    // anc is a local, so the pointer is cleared before anc goes out of scope.
    report->AncestorCopy = nullptr;
}

TEST_F(Serializer, ExtraDataFormsAreExact)
{
    // The values sit on either side of the signed 8-, 16- and 32-bit limits, plus one past 32
    // bits, so each width of the value encoding is written and read back.
    const struct { std::int64_t v; const char *hex; } ints[] = {
        {5, "0205"},          {-128, "0280"},         {127, "027F"},
        {128, "038000"},    {-32768, "030080"},     {40000, "04409C0000"},
        {-40000, "04C063FFFF"}, {std::int64_t(1) << 40, "130000000000010000"},
    };
    for (const auto &c : ints) {
        auto *d = new TTestData(page);
        d->Pos = c.v;
        const QString a = attrs(d);
        // name "pLeft": length 5 and the UTF-8 bytes
        EXPECT_EQ(a, QStringLiteral(" PropData=\"05704C656674") + QString::fromLatin1(c.hex) + u'"') << c.v;
        auto *back = new TTestData(page);
        EXPECT_TRUE(apply(back, a).isEmpty());
        EXPECT_EQ(back->Pos, c.v);
    }
    auto *d = new TTestData(page);
    // A blob that holds a zero byte and 0xFF must come back byte for byte.
    d->Blob = QByteArray("\x00\x01\xFF", 3);
    EXPECT_EQ(attrs(d), QStringLiteral(" PropData=\"04426C6F620A030000000001FF\""));
    auto *back = new TTestData(page);
    apply(back, attrs(d));
    EXPECT_EQ(back->Blob, d->Blob);
    // Malformed extra data is ignored: odd length, not hex, truncated, unknown tag.
    for (const char *bad : {"0", "ZZ", "05704C6566", "05704C656674", "05704C65667404FF", "05704C6566746301"}) {
        auto *x = new TTestData(page);
        EXPECT_TRUE(apply(x, QStringLiteral(" PropData=\"%1\"").arg(QLatin1String(bad))).isEmpty()) << bad;
        EXPECT_EQ(x->Pos, 0) << bad;
    }
}

TEST_F(Serializer, CompactStringsAndDifferences)
{
    TTestView *v = view(QStringLiteral("V"));
    v->SetBounds(1, 2, 3, 4);
    v->Count = 2;
    TfrxXMLSerializer s;
    s.SetOwner(report.get());
    const QString str = s.WriteComponentStr(v);
    // The compact form starts with the class name and leaves out Name.
    EXPECT_TRUE(str.startsWith(QStringLiteral("TTestView Left=\"1\" Top=\"2\""))) << str.toStdString();
    EXPECT_FALSE(str.contains(QStringLiteral("Name=")));
    // An attribute appended later overrides an earlier one, so l="9" wins over Left="1".
    TfrxComponent *c = s.ReadComponentStr(page, str + QStringLiteral(" l=\"9\""));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ClassName(), QStringLiteral("TTestView"));
    EXPECT_EQ(c->Left(), 9) << "later attributes override";
    EXPECT_EQ(static_cast<TTestView *>(c)->Count, 2);
    EXPECT_EQ(static_cast<TTestView *>(c)->LoadedCalls, 1);
    // Blank text and a class that is not a component both give nullptr; the second also records an
    // error.
    EXPECT_EQ(s.ReadComponentStr(page, QStringLiteral("   ")), nullptr);
    EXPECT_EQ(s.ReadComponentStr(page, QStringLiteral("TTestFrame Typ=\"1\"")), nullptr);
    EXPECT_TRUE(s.Errors().contains(QStringLiteral("Cannot find class TTestFrame")));

    // Reads attributes straight into a non-component held by a view.
    s.ReadPersistentStr(report.get(), &v->Frame, QStringLiteral(" Typ=\"3\""));
    EXPECT_EQ(v->Frame.Typ, 3);

    // AllDiff: the compact string without class name, then the differences.
    TTestView *other = view(QStringLiteral("W"));
    other->SetBounds(1, 5, 3, 4);
    const QString all = v->AllDiff(other);
    EXPECT_TRUE(all.startsWith(QStringLiteral(" Left=\"1\" Top=\"2\""))) << all.toStdString();
    // Top differs, 2 against 5, and is written under its short name t after two spaces.
    EXPECT_TRUE(all.endsWith(QStringLiteral("  t=\"2\""))) << all.toStdString();
    // With nothing to compare against, AllDiff is exactly the plain attribute text.
    EXPECT_EQ(v->AllDiff(nullptr), attrs(v));

    // WriteComponent / ReadComponent through a stream.
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    TfrxXMLSerializer ws(&buf);
    ws.SetOwner(report.get());
    ws.WriteComponent(v);
    ws.WriteComponent(other);
    // Writing left the buffer at its end, so reading must start again from the beginning.
    buf.seek(0);
    TfrxComponent *r1 = ws.ReadComponent(page);
    TfrxComponent *r2 = ws.ReadComponent(page);
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(r1->Top(), 2);
    EXPECT_EQ(r2->Top(), 5);
    // A third read, past the two components, gives nullptr.
    EXPECT_EQ(ws.ReadComponent(page), nullptr);
}

TEST_F(Serializer, AssignIsARoundTripKeepingTheName)
{
    TTestView *src = view(QStringLiteral("Src"));
    src->SetBounds(1, 2, 3, 4);
    src->Font()->SetName(QStringLiteral("Times New Roman"));
    src->Caption = QStringLiteral("c");
    TTestView *dst = view(QStringLiteral("Dst"));
    view(QStringLiteral("DstChild"), dst);
    dst->Count = 5; // at src's default: Assign writes defaults too
    dst->Assign(src);
    EXPECT_EQ(dst->Name(), QStringLiteral("Dst"));
    EXPECT_EQ(dst->Left(), 1);
    EXPECT_EQ(dst->Height(), 4);
    EXPECT_EQ(dst->Font()->Name(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(dst->Caption, QStringLiteral("c"));
    EXPECT_EQ(dst->Count, 0);
    // dst ends up with src's children, of which there are none yet, so DstChild is gone.
    EXPECT_TRUE(dst->Objects().isEmpty());

    TTestView *copy = view(QStringLiteral("Copy"));
    view(QStringLiteral("Kid"), src)->SetLeft(6);
    TfrxReport other;
    auto *holder = new TTestPage(&other);
    auto *target = new TTestView(holder);
    // AssignAll also copies children, here Kid with its Left of 6, into a view in another report.
    target->AssignAll(src);
    ASSERT_EQ(target->Objects().size(), 1);
    EXPECT_EQ(target->Objects()[0]->Left(), 6);
    (void)copy;
}

TEST_F(Serializer, MalformedInputNeverCrashes)
{
    TTestView *a = view(QStringLiteral("A"));
    a->Caption = QStringLiteral("текст & <x>");
    a->Link = view(QStringLiteral("B"));
    auto *m = new TTestMemo(page);
    m->SetName(QStringLiteral("M"));
    m->Text = QStringLiteral("line\r\n");
    report->Items.Add()->Name = QStringLiteral("S");
    const QByteArray full = SaveTree(report.get());
    // Every truncation either loads what stands before the cut or raises the
    // XML error; nothing crashes or hangs.
    for (qsizetype cut = 0; cut < full.size(); cut += 7) {
        TfrxReport r;
        try {
            LoadTree(&r, full.left(cut));
        } catch (const EfrxError &) {
        }
    }
    // Broken attribute text.
    for (const char *text : {" Left=\"1", " Left=1\"", " =\"1\"", " Left", " Left=\"1\"Top=\"2\"", "\"\"\"",
                             " Link=\"\"", " Link=\"Page1\"", " Link=\"nil\"", " Lines.Text=\"&#99999999;\""}) {
        TTestView *v = view(QString());
        apply(v, QString::fromLatin1(text));
        EXPECT_TRUE(v->Link == nullptr) << text;
        delete v;
    }
}

// A round trip over every registered component class and every stored
// property set to a value other than its default.
namespace {

void setNonDefault(TfrxPersistent *obj, int depth = 0)
{
    // Depths 0 to 4 are changed; anything deeper is left as it is.
    if (depth > 4)
        return;
    for (const TfrxPropInfo &p : obj->ClassInfo().Props) {
        // Read-only properties are skipped, except objects, whose own properties can still be set.
        if (p.IsReadOnly() && p.Kind != TfrxPropKind::Object)
            continue;
        try {
            switch (p.Kind) {
            case TfrxPropKind::Integer:
            case TfrxPropKind::Int64:
                // Three past the default, or past the current value when there is no default, is
                // never the default.
                p.SetOrd(*obj, (p.HasDefault ? p.DefaultOrd : p.GetOrd(*obj)) + 3);
                break;
            case TfrxPropKind::Char: p.SetOrd(*obj, 'A'); break;
            case TfrxPropKind::Enum: {
                const int n = p.EnumType ? int(p.EnumType->Members.size()) : 1;
                const std::int64_t base = p.HasDefault ? p.DefaultOrd : p.GetOrd(*obj);
                // Takes the next member and wraps to the first, so Align goes from taLeft to
                // taRight; std::max guards the modulo when an enum has no members.
                p.SetOrd(*obj, (base + 1) % std::max(n, 1));
                break;
            }
            // Flipping bit 0 always changes the set.
            case TfrxPropKind::Set: p.SetOrd(*obj, p.GetOrd(*obj) ^ 1); break;
            case TfrxPropKind::Float: p.SetFloat(*obj, p.GetFloat(*obj) + 1.25); break;
            case TfrxPropKind::String:
                // Name gets "N" plus the depth so that it stays a plain name; other strings carry
                // characters that need escaping and a line break.
                p.SetStr(*obj, p.Name == QLatin1String("Name") ? QStringLiteral("N%1").arg(depth)
                                                                : QStringLiteral("s<&\"é\r\nz"));
                break;
            case TfrxPropKind::Event: p.SetStr(*obj, QStringLiteral("Proc1")); break;
            case TfrxPropKind::Variant: p.SetStr(*obj, QStringLiteral("v1")); break;
            case TfrxPropKind::StringList:
            case TfrxPropKind::WideStringList: p.SetStr(*obj, QStringLiteral("a\r\nb\r\n")); break;
            case TfrxPropKind::Object:
                if (TfrxPersistent *sub = p.GetObject(*obj))
                    setNonDefault(sub, depth + 1);
                break;
            // References are left alone, since there is no second object to point at.
            case TfrxPropKind::Reference: break;
            }
        } catch (const std::exception &) {
            // a setter refusing the value keeps the old one: still a valid state
        }
    }
}

} // namespace

TEST_F(Serializer, EveryRegisteredClassRoundTrips)
{
    int tested = 0;
    for (const TfrxClassInfo *cls : TfrxClassRegistry::Instance().Classes()) {
        // Skips non-components, classes without a factory, and the report class itself, which is
        // the root.
        if (!cls->IsComponent || !cls->Create || cls->ClassName == QLatin1String("TfrxReport"))
            continue;
        SCOPED_TRACE(cls->ClassName.toStdString());
        TfrxReport src;
        TfrxComponent *obj = cls->Create(&src);
        ASSERT_NE(obj, nullptr);
        obj->SetName(QStringLiteral("Obj"));
        // Every stored value is now away from its default, so any loss shows as a difference
        // below.
        setNonDefault(obj);
        const QByteArray bytes = SaveTree(&src);
        TfrxReport dst;
        const QStringList errors = LoadTree(&dst, bytes);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        TfrxComponent *back = dst.FindObject(QStringLiteral("Obj"));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->ClassName(), cls->ClassName);
        TfrxXMLSerializer s;
        s.SerializeDefaultValues = true;
        // Each object's attributes are written within its own report, with defaults included so
        // that every property is compared.
        s.SetOwner(&src);
        const QString want = s.ObjToXML(obj);
        s.SetOwner(&dst);
        EXPECT_EQ(s.ObjToXML(back), want);
        EXPECT_EQ(SaveTree(&dst), bytes) << "second save differs";
        ++tested;
    }
    // The fixture's own four component classes already make four: TTestPage, TTestView, TTestMemo
    // and TTestData.
    EXPECT_GE(tested, 4);
    std::printf("round trip over %d registered component classes\n", tested);
}

TEST_F(Serializer, OldFormTextIsUtf8InsideThe8BitForm)
{
    // An old-form document (no standalone attribute): attribute text is 8-bit
    // (code page 1251); a text object's Text and "u" hold UTF-8 bytes in it.
    QByteArray doc = "<?xml version=\"1.0\"?><TfrxReport Title=\"\xDF\"><TTestPage Name=\"P\">"
                     "<TTestMemo Name=\"M\" Caption=\"\xDF\" Text=\"\xD0\xAF\"/>"
                     "<TTestMemo Name=\"N\" u=\"\xD0\xAF\"/></TTestPage></TfrxReport>";
    TfrxReport r;
    // Caption and Title hold the letter as one 8-bit byte, Text and u as two UTF-8 bytes, and all
    // four read back as the same letter.
    EXPECT_TRUE(LoadTree(&r, doc).isEmpty());
    EXPECT_EQ(r.Title, QStringLiteral("Я"));
    auto *m = static_cast<TTestMemo *>(r.FindObject(QStringLiteral("M")));
    auto *n = static_cast<TTestMemo *>(r.FindObject(QStringLiteral("N")));
    ASSERT_TRUE(m && n);
    EXPECT_EQ(m->Caption, QStringLiteral("Я"));
    EXPECT_EQ(m->Text, QStringLiteral("Я"));
    EXPECT_EQ(n->Text, QStringLiteral("Я"));
}
