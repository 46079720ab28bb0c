// Assign and AssignAll copy property by property through the class tables;
// the text round trip (write with defaults, read back) stays the reference.
// Every registered class, filled with values away from its defaults, must
// come out of both the same.
#include <gtest/gtest.h>

#include <QBuffer>

#include <cmath>
#include <cstdint>

#include "common/frxErrors.h"
#include "report/frxRegistration.h"
#include "report/model/frxClassDecl.h"
#include "report/model/frxComponent.h"
#include "report/model/frxReport.h"
#include "report/model/frxXMLSerializer.h"

namespace {

// Attribute text giving every writable property of `cls` a value other than
// the usual default (sub-objects too, one level down).
QString fillText(const TfrxClassInfo &cls, const QString &prefix, int depth)
{
    QString t;
    for (const TfrxPropInfo &p : cls.Props) {
        if (p.Name.compare(QStringLiteral("Name"), Qt::CaseInsensitive) == 0)
            continue;
        QString v;
        switch (p.Kind) {
        case TfrxPropKind::Integer:
        case TfrxPropKind::Int64:
        case TfrxPropKind::Char: v = QStringLiteral("3"); break;
        case TfrxPropKind::Set: v = QStringLiteral("1"); break;
        case TfrxPropKind::Enum:
            v = p.EnumType && !p.EnumType->Members.isEmpty() ? p.EnumType->Members.last() : QStringLiteral("1");
            break;
        case TfrxPropKind::Float: v = QStringLiteral("12.345678901234567"); break;
        case TfrxPropKind::String:
        case TfrxPropKind::Event:
        case TfrxPropKind::Variant: v = QStringLiteral("a &#38; &#60;b&#62; &#1071;&#13;&#10;c &#38;quot;"); break;
        case TfrxPropKind::StringList:
            t += QStringLiteral(" %1%2.Text=\"x&#13;&#10;y\"").arg(prefix, p.Name);
            continue;
        case TfrxPropKind::WideStringList:
            // (an ampersand comes back as it is; the "&quot;" entity as a quotation mark)
            v = QStringLiteral("line 1&#13;&#10;&#38;line 2&#13;&#10;&#38;quot;3&#13;&#10;");
            break;
        case TfrxPropKind::Object:
            if (depth > 0 && p.ObjectClass)
                t += fillText(*p.ObjectClass, prefix + p.Name + u'.', depth - 1);
            continue;
        case TfrxPropKind::Reference: continue;
        }
        t += QStringLiteral(" %1%2=\"%3\"").arg(prefix, p.Name, v);
    }
    return t;
}

QString allAttributes(TfrxComponent *c)
{
    TfrxXMLSerializer s;
    s.SetOwner(c->Report());
    s.SerializeDefaultValues = true;
    return c->Name() + s.ObjToXML(c);
}

QByteArray wholeTree(TfrxComponent *c)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    c->SaveToStream(&buf, true, true, false);
    return buf.data();
}

// Copies Src into Fast through the tables and into Slow through the text
// round trip: the two give the same tree, and each child the same Prop.
void expectCopiesAlike(TfrxComponent *Fast, TfrxComponent *Slow, TfrxComponent *Src,
                       const TfrxPropInfo *Prop = nullptr)
{
    Fast->AssignAll(Src);
    TfrxXMLSerializer::CopyComponentByText(Slow, Src, true, false);
    EXPECT_EQ(wholeTree(Fast), wholeTree(Slow));
    ASSERT_EQ(Fast->Objects().size(), Slow->Objects().size());
    if (!Prop)
        return;
    for (qsizetype i = 0; i < Fast->Objects().size(); ++i)
        EXPECT_EQ(Prop->GetStr(*Fast->Objects()[i]), Prop->GetStr(*Slow->Objects()[i])) << i;
}

// The text object's class, the report's classes registered first.
const TfrxClassInfo *memoClass()
{
    frxRegisterReportClasses();
    return TfrxClassRegistry::Instance().Find(QStringLiteral("TfrxMemoView"));
}

// A new object of `cls` under `parent`, named "Memo<n>".
TfrxComponent *addMemo(const TfrxClassInfo *cls, TfrxComponent *parent, int n)
{
    TfrxComponent *m = cls->Create(parent);
    m->SetName(QStringLiteral("Memo%1").arg(n));
    return m;
}

// A page with one master data band in `r`, named with `suffix`; the band.
TfrxComponent *pageBand(TfrxReport &r, const QString &suffix = QStringLiteral("1"))
{
    const TfrxClassRegistry &reg = TfrxClassRegistry::Instance();
    TfrxComponent *page = reg.Find(QStringLiteral("TfrxReportPage"))->Create(&r);
    page->SetName(QStringLiteral("Page") + suffix);
    TfrxComponent *band = reg.Find(QStringLiteral("TfrxMasterData"))->Create(page);
    band->SetName(QStringLiteral("Band") + suffix);
    return band;
}

// A component with ordinals and a float of every kind, stored wide so that
// values no file holds can be set.
class TEdgeThing : public TfrxComponent
{
    FRX_DECLARE_CLASS(TEdgeThing, TfrxComponent)
public:
    explicit TEdgeThing(TfrxComponent *owner) : TfrxComponent(owner) {}
    std::int64_t Count = 0, Big = 0, Letter = 0, Bits = 0, Choice = 0, Dup = 0;
    double Size = 0;
};

const TfrxEnumType &threeType()
{
    static const TfrxEnumType t = frxMakeEnumType("TEdgeThree", {"eA", "eB", "eC"});
    return t;
}

const TfrxEnumType &dupType()
{
    static const TfrxEnumType t = frxMakeEnumType("TEdgeDup", {"dOne", "dTwo", "DONE", "dThree"});
    return t;
}

FRX_IMPLEMENT_COMPONENT(TEdgeThing, TfrxComponent)
void TEdgeThing::DeclareProperties(TfrxDeclare<TEdgeThing> &d)
{
    d.Ord("Count", &TEdgeThing::Count, [](TEdgeThing &t, std::int64_t v) { t.Count = v; });
    d.Ord("Big", &TEdgeThing::Big, [](TEdgeThing &t, std::int64_t v) { t.Big = v; }, TfrxPropKind::Int64);
    d.Ord("Letter", &TEdgeThing::Letter, [](TEdgeThing &t, std::int64_t v) { t.Letter = v; }, TfrxPropKind::Char);
    d.Ord("Bits", &TEdgeThing::Bits, [](TEdgeThing &t, std::int64_t v) { t.Bits = v; })
        .Set(threeType(), QStringLiteral("TEdgeThrees"));
    d.Ord("Choice", &TEdgeThing::Choice, [](TEdgeThing &t, std::int64_t v) { t.Choice = v; }).Enum(threeType());
    d.Ord("Dup", &TEdgeThing::Dup, [](TEdgeThing &t, std::int64_t v) { t.Dup = v; }).Enum(dupType());
    d.Float("Size", &TEdgeThing::Size, [](TEdgeThing &t, double v) { t.Size = v; });
}

} // namespace

// Values at the edges of what a file holds, in every ordinal kind and in a
// float: the copy through the tables gives what the text round trip gives,
// value for value and error for error.
TEST(ComponentCopy, AssignGivesWhatTheTextGivesAtTheEdgesOfEachKind)
{
    const std::int64_t i32min = INT32_MIN, i32max = INT32_MAX;
    const struct
    {
        const char *Label;
        std::int64_t Count, Big, Letter, Bits, Choice, Dup;
        double Size;
    } cases[] = {
        {"ordinary values", 5, 6, 65, 5, 2, 1, 12.0},
        {"the ends of each range", i32min, i32max, 0xFFFF, 7, 0, 3, 1e9},
        {"the other ends", i32max, i32min, 0, 0, 2, 0, -1e9},
        {"just beyond", i32max + 1, i32max + 1, 0x10000, 8, 3, 4, 1e9 + 1},
        {"below", i32min - 1, std::int64_t(1) << 40, -1, -1, -1, -1, -1e9 - 1},
        {"a member named like an earlier one", 0, -1, 32, 1, 1, 2, -0.0},
        {"a fraction and whole numbers", 0, 0, 0, 0, 0, 0, 0.1 + 0.2},
        {"a huge whole number", 0, 0, 0, 0, 0, 0, 1e300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Label);
        TfrxReport a, b, r;
        auto *src = new TEdgeThing(&a);
        auto *fast = new TEdgeThing(&b);
        auto *slow = new TEdgeThing(&r);
        src->SetName(QStringLiteral("Src"));
        fast->SetName(QStringLiteral("Fast"));
        slow->SetName(QStringLiteral("Slow"));
        src->Count = c.Count;
        src->Big = c.Big;
        src->Letter = c.Letter;
        src->Bits = c.Bits;
        src->Choice = c.Choice;
        src->Dup = c.Dup;
        src->Size = c.Size;
        fast->Assign(src);
        TfrxXMLSerializer::CopyComponentByText(slow, src, false, false);
        EXPECT_EQ(fast->Count, slow->Count);
        EXPECT_EQ(fast->Big, slow->Big);
        EXPECT_EQ(fast->Letter, slow->Letter);
        EXPECT_EQ(fast->Bits, slow->Bits);
        EXPECT_EQ(fast->Choice, slow->Choice);
        EXPECT_EQ(fast->Dup, slow->Dup);
        EXPECT_EQ(fast->Size, slow->Size);
        EXPECT_EQ(std::signbit(fast->Size), std::signbit(slow->Size));
        QStringList fastErrors = b.Errors();
        fastErrors.replaceInStrings(QStringLiteral("Fast"), QStringLiteral("Slow"));
        EXPECT_EQ(fastErrors, r.Errors());
    }
}

TEST(ComponentCopy, CopyThroughTheTablesGivesWhatTheTextRoundTripGivesForEveryClass)
{
    frxRegisterReportClasses();
    int compared = 0;
    for (const TfrxClassInfo *cls : TfrxClassRegistry::Instance().Classes()) {
        if (!cls->Create || cls->Is(ckReport))
            continue;
        SCOPED_TRACE(cls->ClassName.toStdString());
        TfrxReport a, b, c;
        TfrxComponent *src = nullptr, *fast = nullptr, *slow = nullptr;
        try {
            src = cls->Create(&a);
            fast = cls->Create(&b);
            slow = cls->Create(&c);
        } catch (const EfrxError &) {
            continue; // a class that needs another kind of parent
        }
        src->SetName(QStringLiteral("Src"));
        fast->SetName(QStringLiteral("Fast"));
        slow->SetName(QStringLiteral("Slow"));
        TfrxXMLSerializer fill;
        fill.SetOwner(&a);
        fill.XMLToObj(fillText(*cls, QString(), 1), src);

        fast->Assign(src);
        TfrxXMLSerializer::CopyComponentByText(slow, src, false, false);
        EXPECT_EQ(allAttributes(fast).mid(4), allAttributes(slow).mid(4));
        EXPECT_EQ(fast->Name(), QStringLiteral("Fast")) << "Assign keeps the own name";
        if (cls->FindProp(u"Left")) {
            EXPECT_TRUE(allAttributes(fast).contains(QStringLiteral("Left=\"12.3456789012346\"")))
                << "the source was filled";
        }
        EXPECT_EQ(b.Errors(), c.Errors());
        ++compared;
    }
    EXPECT_GT(compared, 20);
}

TEST(ComponentCopy, AssignAllThroughTheTablesGivesWhatTheTextRoundTripGives)
{
    frxRegisterReportClasses();
    const TfrxClassRegistry &reg = TfrxClassRegistry::Instance();
    TfrxReport a, b, c;
    TfrxComponent *src = pageBand(a, QStringLiteral("A"));
    const QStringList kids = {QStringLiteral("TfrxMemoView"), QStringLiteral("TfrxPictureView"),
                              QStringLiteral("TfrxShapeView"), QStringLiteral("TfrxLineView"),
                              QStringLiteral("TfrxSysMemoView")};
    int n = 0;
    for (const QString &k : kids) {
        const TfrxClassInfo *cls = reg.Find(k);
        ASSERT_TRUE(cls);
        TfrxComponent *o = cls->Create(src);
        o->SetName(QStringLiteral("Obj%1").arg(++n));
        TfrxXMLSerializer fill;
        fill.SetOwner(&a);
        fill.XMLToObj(fillText(*cls, QString(), 1), o);
    }
    // Lines with ampersands but no "&quot;" are copied as they stand.
    TfrxXMLSerializer plain;
    plain.XMLToObj(QStringLiteral(" Text=\"a &#38; b &#38;amp; &#60;c&#62;&#13;&#10;d\""), src->Objects().first());
    // A child of the target that is not in the source goes; one of the same
    // name elsewhere in the target's report receives the values.
    TfrxComponent *fast = pageBand(b, QStringLiteral("B"));
    TfrxComponent *slow = pageBand(c, QStringLiteral("B"));
    const TfrxClassInfo *memo = reg.Find(QStringLiteral("TfrxMemoView"));
    memo->Create(fast)->SetName(QStringLiteral("Gone"));
    memo->Create(slow)->SetName(QStringLiteral("Gone"));
    expectCopiesAlike(fast, slow, src);
    EXPECT_EQ(fast->Objects().size(), kids.size());
    EXPECT_EQ(b.Errors(), c.Errors());
}

// Floats come out of a copy as their stored text reads back, whatever order
// and repetition they come in (one value can land in many objects and in
// different properties), and a value no file can hold gives the reader's
// error for every object that has it.
TEST(ComponentCopy, AssignAllGivesFloatsAsTheirStoredTextReadsBack)
{
    const TfrxClassInfo *memo = memoClass();
    ASSERT_TRUE(memo);
    const double values[] = {1.0 / 3, 0.1 + 0.2, 37.7953, 123456.7890123456, -2.5e-7, 1e300, 1.0 / 3, 1e300, 5e-324};
    TfrxReport a, b, c;
    TfrxComponent *src = pageBand(a);
    int n = 0;
    for (double v : values) {
        TfrxComponent *m = addMemo(memo, src, ++n);
        m->SetLeft(v);
        m->SetWidth(values[(n * 5) % std::size(values)]);
        m->SetHeight(v);
    }
    TfrxComponent *fast = pageBand(b);
    TfrxComponent *slow = pageBand(c);
    expectCopiesAlike(fast, slow, src);
    EXPECT_EQ(b.Errors(), c.Errors());
    EXPECT_FALSE(b.Errors().isEmpty()) << "1e300 is refused";
    ASSERT_EQ(fast->Objects().size(), qsizetype(std::size(values)));
    EXPECT_EQ(fast->Objects()[0]->Left(), 0.333333333333333);
    EXPECT_EQ(fast->Objects()[6]->Left(), 0.333333333333333);
    EXPECT_EQ(fast->Objects()[1]->Left(), 0.3);

    // Copied again (what a value reads back as is remembered between
    // copies): the same values, and the refused one refused again.
    TfrxReport again;
    TfrxComponent *second = pageBand(again);
    second->AssignAll(src);
    EXPECT_EQ(wholeTree(second), wholeTree(slow));
    EXPECT_EQ(again.Errors(), c.Errors());
}

// A colour is stored as a signed 32-bit number: those with the high bit set
// (system colours, -1) come out of a copy as they went in, in the object and
// in its sub-objects, and match the text round trip.
TEST(ComponentCopy, AssignAllKeepsColoursWithTheHighBitSet)
{
    const TfrxClassInfo *memo = memoClass();
    ASSERT_TRUE(memo);
    const char *const colours[] = {"-16777201", "-1", "-2147483648", "536870911", "0", "16777215"};
    for (const char *colour : colours) {
        SCOPED_TRACE(colour);
        TfrxReport a, b, c;
        TfrxComponent *src = pageBand(a);
        TfrxComponent *m = addMemo(memo, src, 1);
        TfrxXMLSerializer fill;
        fill.SetOwner(&a);
        const QString c1 = QString::fromLatin1(colour);
        fill.XMLToObj(QStringLiteral(" ParentFont=\"False\" Font.Color=\"%1\" Frame.Color=\"%1\" Frame.Typ=\"15\"").arg(c1), m);
        ASSERT_TRUE(fill.Errors().isEmpty()) << fill.Errors().join(u'\n').toStdString();
        TfrxComponent *fast = pageBand(b);
        TfrxComponent *slow = pageBand(c);
        expectCopiesAlike(fast, slow, src);
        EXPECT_TRUE(b.Errors().isEmpty()) << b.Errors().join(u'\n').toStdString();
        ASSERT_EQ(fast->Objects().size(), 1);
        const QString copied = allAttributes(fast->Objects().first());
        EXPECT_TRUE(copied.contains(QStringLiteral("Font.Color=\"%1\"").arg(c1))) << copied.toStdString();
        EXPECT_TRUE(copied.contains(QStringLiteral("Frame.Color=\"%1\"").arg(c1))) << copied.toStdString();
    }
}

// Texts come out of a copy as their stored text reads back, however the
// source objects share their characters: one text in many objects, texts
// over the same characters with different lengths (the shorter plain, the
// longer with the "&quot;" entity, which comes back as a quotation mark),
// a NUL, and texts that are null or empty. Font names, hints, event names
// and hyperlink fields each go their own way through the copy.
TEST(ComponentCopy, AssignAllGivesTextsAsTheirStoredTextReadsBackHoweverTheyShareCharacters)
{
    static const char16_t chars[] = u"Arial&quot;Narrow";
    const QString shared = QStringLiteral("Times New Roman");
    const QString texts[] = {
        shared,
        QString::fromRawData(reinterpret_cast<const QChar *>(chars), 5),  // "Arial"
        QString::fromRawData(reinterpret_cast<const QChar *>(chars), 11), // "Arial&quot;"
        shared,
        QString::fromRawData(reinterpret_cast<const QChar *>(chars), 5),
        QString::fromRawData(reinterpret_cast<const QChar *>(chars), 17),
        QStringLiteral("Arial"), // the same characters elsewhere
        QString(),
        QString(QLatin1StringView("")), // empty, not null
        QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
        shared,
    };
    const TfrxClassInfo *memo = memoClass();
    ASSERT_TRUE(memo);
    const TfrxPropInfo *hint = memo->FindProp(u"Hint");
    const TfrxPropInfo *event = memo->FindProp(u"OnBeforePrint");
    const TfrxPropInfo *link = memo->FindProp(u"Hyperlink");
    ASSERT_TRUE(hint && hint->SetStr && event && event->SetStr && link && link->GetObject);
    TfrxReport a, b, c;
    TfrxComponent *src = pageBand(a);
    int n = 0;
    for (const QString &t : texts) {
        TfrxComponent *m = addMemo(memo, src, ++n);
        m->SetParentFont(false);
        m->Font()->SetName(t);
        hint->SetStr(*m, t);
        event->SetStr(*m, texts[(n * 3) % std::size(texts)]);
        TfrxPersistent *h = link->GetObject(*m);
        const TfrxPropInfo *value = h->ClassInfo().FindProp(u"Value");
        ASSERT_TRUE(value && value->SetStr);
        value->SetStr(*h, texts[(n * 5) % std::size(texts)]);
    }
    TfrxComponent *fast = pageBand(b);
    TfrxComponent *slow = pageBand(c);
    expectCopiesAlike(fast, slow, src, hint);
    EXPECT_EQ(b.Errors(), c.Errors());
    ASSERT_EQ(fast->Objects().size(), qsizetype(std::size(texts)));
    EXPECT_EQ(fast->Objects()[1]->Font()->Name(), QStringLiteral("Arial"));
    EXPECT_EQ(fast->Objects()[2]->Font()->Name(), QStringLiteral("Arial\""));
    EXPECT_EQ(fast->Objects()[4]->Font()->Name(), QStringLiteral("Arial"));
    EXPECT_EQ(fast->Objects()[5]->Font()->Name(), QStringLiteral("Arial\"Narrow"));
}

// A copy whose source holds objects the target's report owns (the source in
// the target's report, or an object of the source given to that report)
// reads children into those objects by name, as the text round trip does;
// any other copy creates them. Both ways give what the round trip gives.
TEST(ComponentCopy, AssignAllMatchesTheRoundTripWhenTheSourceHoldsObjectsOfTheTargetsReport)
{
    const TfrxClassInfo *memo = memoClass();
    ASSERT_TRUE(memo);
    enum TWhere { OtherReport, SameReport, ChildGivenToTargetReport };
    const struct
    {
        const char *Label;
        TWhere Where;
    } cases[] = {
        {"the source in another report", OtherReport},
        {"the source in the target's report", SameReport},
        {"a child of the source owned by the target's report", ChildGivenToTargetReport},
    };
    struct TSetup
    {
        std::unique_ptr<TfrxReport> Source = std::make_unique<TfrxReport>();
        std::unique_ptr<TfrxReport> Target = std::make_unique<TfrxReport>();
        TfrxComponent *Src = nullptr, *Dst = nullptr;
    };
    auto setup = [&](TWhere where) {
        TSetup s;
        // The two setups are made some time apart: their reports' dates
        // must not tell them apart.
        for (TfrxReport *r : {s.Source.get(), s.Target.get()})
            r->ReportOptions()->CreateDate = r->ReportOptions()->LastChange = 46000.5;
        s.Src = pageBand(*s.Source, QStringLiteral("S"));
        TfrxReport &target = where == SameReport ? *s.Source : *s.Target;
        s.Dst = pageBand(target, QStringLiteral("T"));
        for (int i = 1; i <= 3; ++i) {
            TfrxComponent *m = addMemo(memo, s.Src, i);
            m->SetLeft(10 * i);
            if (where == ChildGivenToTargetReport && i == 2)
                m->ChangeOwner(&target);
        }
        return s;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Label);
        TSetup fast = setup(c.Where);
        TSetup slow = setup(c.Where);
        fast.Dst->AssignAll(fast.Src);
        TfrxXMLSerializer::CopyComponentByText(slow.Dst, slow.Src, true, false);
        EXPECT_EQ(wholeTree(fast.Source.get()), wholeTree(slow.Source.get()));
        EXPECT_EQ(wholeTree(fast.Target.get()), wholeTree(slow.Target.get()));
        EXPECT_EQ(fast.Dst->Objects().size(), slow.Dst->Objects().size());
        EXPECT_EQ(fast.Src->Objects().size(), slow.Src->Objects().size());
        EXPECT_EQ(fast.Source->Errors(), slow.Source->Errors());
        EXPECT_EQ(fast.Target->Errors(), slow.Target->Errors());
    }
}

// Texts of text objects with characters at the edges of what comes back as
// it is: control characters, the "&quot;" entity and other ampersands, the
// line and paragraph separators, characters around them, and surrogate
// pairs. Copied through the tables they come out as the round trip gives.
TEST(ComponentCopy, AssignAllGivesMemoTextsAsTheRoundTripDoesAtTheEdgesOfPlainCharacters)
{
    const TfrxClassInfo *memo = memoClass();
    ASSERT_TRUE(memo);
    const TfrxPropInfo *text = memo->FindProp(u"Text");
    ASSERT_TRUE(text && text->SetStr);
    const QString texts[] = {
        QStringLiteral("plain text, spaces and \"quotes\" <b>"),
        QStringLiteral("a\tb") + QChar(0x1F) + QStringLiteral("c") + QChar(0x01),
        QStringLiteral("x&quot;y"),
        QStringLiteral("x&amp;y & z&"),
        QStringLiteral("p") + QChar(0x2028) + QStringLiteral("q"),
        QStringLiteral("p") + QChar(0x2027) + QChar(0x2029) + QStringLiteral("q"),
        QStringLiteral("emoji ") + QString::fromUcs4(U"\U0001F600") + QStringLiteral(" end"),
        QStringLiteral("below ") + QChar(0xD7FF) + QStringLiteral(" above ") + QChar(0xE000) + QChar(0xFFFD),
        QStringLiteral("two\r\nlines\r\n"),
        QStringLiteral("nul ") + QChar(0) + QStringLiteral(" inside"),
        QStringLiteral(" "),
    };
    TfrxReport a, b, c;
    TfrxComponent *src = pageBand(a);
    int n = 0;
    for (const QString &t : texts) {
        TfrxComponent *m = addMemo(memo, src, ++n);
        text->SetStr(*m, t);
    }
    TfrxComponent *fast = pageBand(b);
    TfrxComponent *slow = pageBand(c);
    expectCopiesAlike(fast, slow, src, text);
    EXPECT_EQ(b.Errors(), c.Errors());
}

// The same definition copied again and again, its texts changed between the
// copies (a plain text taking an entity and back, a text shortened or made
// longer): every copy gives what the round trip gives at that moment.
TEST(ComponentCopy, AssignAllRepeatedFollowsTextsChangedBetweenCopies)
{
    const TfrxClassInfo *memo = memoClass();
    ASSERT_TRUE(memo);
    const TfrxPropInfo *text = memo->FindProp(u"Text");
    ASSERT_TRUE(text && text->SetStr);
    const char16_t *const rounds[][2] = {
        {u"plain line\r\nsecond", u"x&quot;y\r\nz"},
        {u"plain line\r\nsecond", u"x&quot;y\r\nz"}, // the same again
        {u"x&quot;y\r\nsecond", u"plain line\r\nz"},  // swapped
        {u"plain", u"x&quot;y"},
        {u"plain line, longer\r\nsecond", u"x&quot;y, longer\r\nz"},
        {u"p", u"&"},
    };
    TfrxReport a;
    TfrxComponent *src = pageBand(a);
    TfrxComponent *m1 = addMemo(memo, src, 1);
    TfrxComponent *m2 = addMemo(memo, src, 2);
    TfrxReport b, c;
    TfrxComponent *fast = pageBand(b);
    TfrxComponent *slow = pageBand(c);
    int round = 0;
    for (const auto &r : rounds) {
        SCOPED_TRACE(++round);
        text->SetStr(*m1, QString::fromUtf16(r[0]));
        text->SetStr(*m2, QString::fromUtf16(r[1]));
        for (int again = 0; again < 2; ++again) {
            expectCopiesAlike(fast, slow, src, text);
            ASSERT_EQ(fast->Objects().size(), 2);
        }
    }
    EXPECT_EQ(b.Errors(), c.Errors());
}
