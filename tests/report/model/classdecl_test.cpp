// The declaration tables: order, redeclaration in place, case-insensitive
// lookup, accessors through the real setters, and the generic Assign.
#include <gtest/gtest.h>

#include <memory>

#include "report/model/frxFont.h"

namespace {

// A persistent with fields of several kinds. SetCountCalls goes up on each SetCount call, so a
// check can tell whether a write went through the setter or straight into the field.
class TBaseThing : public TfrxPersistent
{
    FRX_DECLARE_CLASS(TBaseThing, TfrxPersistent)
public:
    int Count = 0;
    int SetCountCalls = 0;
    double Width = 0;
    QString Caption;
    bool Flag = false;
    TFont Font;
    void SetCount(int v) { Count = v; ++SetCountCalls; }
    void SetWidth(double v) { Width = v; }
    void SetCaption(const QString &v) { Caption = v; }
    void SetFlag(bool v) { Flag = v; }
};

// Adds Colour and Flag to the table and redeclares Count. Flag's field lives in the base class,
// but only this class's table declares it.
class TDerivedThing : public TBaseThing
{
    FRX_DECLARE_CLASS(TDerivedThing, TBaseThing)
public:
    TColor Colour = clNone;
    void SetColour(TColor c) { Colour = c; }
};

FRX_IMPLEMENT_PERSISTENT(TBaseThing, TfrxPersistent)
void TBaseThing::DeclareProperties(TfrxDeclare<TBaseThing> &d)
{
    // Default 0 holds for the base table only. The derived table redeclares Count with 5, and the
    // base class info is still expected to report 0.
    d.Ord("Count", &TBaseThing::Count, &TBaseThing::SetCount).Default(0);
    d.Float("Width", &TBaseThing::Width, &TBaseThing::SetWidth);
    d.Str("Caption", &TBaseThing::Caption, &TBaseThing::SetCaption);
    // Declared with a field only, no setter. GetObject and the generic Assign reach the embedded
    // TFont through it.
    d.Object("Font", &TBaseThing::Font);
}

FRX_IMPLEMENT_PERSISTENT(TDerivedThing, TBaseThing)
void TDerivedThing::DeclareProperties(TfrxDeclare<TDerivedThing> &d)
{
    d.Color("Colour", &TDerivedThing::Colour, &TDerivedThing::SetColour);
    // Redeclared with another default: keeps its first position.
    d.Ord("Count", &TDerivedThing::Count, &TDerivedThing::SetCount).Default(5);
    d.Bool("Flag", &TDerivedThing::Flag, &TDerivedThing::SetFlag).Default(false);
}

// Property names in table order, so that order can be compared as one list.
QStringList names(const TfrxClassInfo &c)
{
    QStringList r;
    for (const TfrxPropInfo &p : c.Props)
        r << p.Name;
    return r;
}

} // namespace

TEST(ClassDecl, OrderParentFirstAndRedeclarationInPlace)
{
    const TfrxClassInfo &c = TDerivedThing::StaticClassInfo();
    // Parent properties come first in their own order, then new ones in declaration order. The
    // redeclared Count stays in first place rather than moving after Colour.
    EXPECT_EQ(names(c), (QStringList{"Count", "Width", "Caption", "Font", "Colour", "Flag"}));
    // Lookup ignores case: "count" and "COUNT" find the same entry.
    ASSERT_NE(c.FindProp(u"count"), nullptr);
    EXPECT_EQ(c.FindProp(u"COUNT")->DefaultOrd, 5);
    EXPECT_EQ(TBaseThing::StaticClassInfo().FindProp(u"Count")->DefaultOrd, 0);
    EXPECT_EQ(c.FindProp(u"nope"), nullptr);
    EXPECT_TRUE(c.InheritsFrom(TBaseThing::StaticClassInfo()));
    EXPECT_FALSE(TBaseThing::StaticClassInfo().InheritsFrom(c));
    // A property declared with Bool is expected to have kind Enum, whose member at index 1 is
    // "True".
    EXPECT_EQ(c.FindProp(u"Flag")->Kind, TfrxPropKind::Enum);
    EXPECT_EQ(c.FindProp(u"Flag")->EnumType->Members.value(1), QStringLiteral("True"));
}

TEST(ClassDecl, AccessorsGoThroughRealSetters)
{
    TDerivedThing t;
    const TfrxClassInfo &c = t.ClassInfo();
    // SetOrd has to call SetCount, so the call counter goes from 0 to 1.
    c.FindProp(u"Count")->SetOrd(t, 42);
    EXPECT_EQ(t.Count, 42);
    EXPECT_EQ(t.SetCountCalls, 1);
    // The cast through int32 makes a colour with the high bit set negative before widening. The
    // expected read-back below uses the same cast.
    c.FindProp(u"Colour")->SetOrd(t, std::int64_t(std::int32_t(clBtnFace)));
    EXPECT_EQ(t.Colour, clBtnFace);
    // Colours read back as signed 32-bit values (system colours negative).
    EXPECT_EQ(c.FindProp(u"Colour")->GetOrd(t), std::int64_t(std::int32_t(0xFF00000F)));
    t.Colour = clNone;
    // A colour without the high bit set reads back as a positive value.
    EXPECT_EQ(c.FindProp(u"Colour")->GetOrd(t), 536870911);
    // GetObject is expected to return the address of the member itself, so a change made through
    // the font's own class info shows in t.Font.
    TfrxPersistent *font = c.FindProp(u"Font")->GetObject(t);
    ASSERT_EQ(font, &t.Font);
    font->ClassInfo().FindProp(u"Name")->SetStr(*font, QStringLiteral("Times New Roman"));
    EXPECT_EQ(t.Font.Name(), QStringLiteral("Times New Roman"));
}

TEST(ClassDecl, GenericAssignCopiesSubObjects)
{
    TDerivedThing a, b;
    a.SetCount(7);
    a.SetWidth(12.5);
    a.SetCaption(QStringLiteral("текст"));
    a.Font.SetStyle(fsBoldBit | fsItalicBit);
    a.Font.SetSize(14);
    a.SetFlag(true);
    // Copies property by property through the tables. The Font sub-object has to end up with the
    // same values (SameAs), not just the scalar fields.
    b.Assign(&a);
    EXPECT_EQ(b.Count, 7);
    EXPECT_EQ(b.Width, 12.5);
    EXPECT_EQ(b.Caption, QStringLiteral("текст"));
    EXPECT_TRUE(b.Font.SameAs(a.Font));
    EXPECT_TRUE(b.Flag);
}

// The callables of the class tables: held in place or on the heap, copied,
// moved and emptied without losing or sharing what they hold.
TEST(ClassDecl, TableCallablesCopyMoveAndEmpty)
{
    using TGet = TfrxFn<int(const TBaseThing &)>;
    // The third lambda captures a copy of this pointer. The use count after the loop shows whether
    // copies, moves and emptying freed every heap copy.
    auto token = std::make_shared<int>(0);
    const struct
    {
        const char *Label;
        TGet Fn;
        // With Count 7 and Width 2: the member pointer gives 7, the second lambda gives 7 + 2 = 9,
        // and the third gives 7 + size of "abc" = 10.
        int Expected; // for a thing whose Count is 7
    } cases[] = {
        {"member pointer", TGet(&TBaseThing::Count), 7},
        {"lambda holding member pointers (in place)",
         TGet([get = &TBaseThing::Count, w = &TBaseThing::Width](const TBaseThing &t) { return t.*get + int(t.*w); }), 9},
        {"lambda holding a string and a shared value (on the heap)",
         TGet([text = QStringLiteral("abc"), token](const TBaseThing &t) { return t.Count + int(text.size()); }), 10},
    };
    TBaseThing t;
    t.Count = 7;
    t.Width = 2;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Label);
        ASSERT_TRUE(c.Fn);
        EXPECT_EQ(c.Fn(t), c.Expected);
        TGet copy(c.Fn);
        EXPECT_EQ(copy(t), c.Expected);
        TGet moved(std::move(copy));
        // A moved-from callable must become empty.
        EXPECT_FALSE(copy);
        EXPECT_EQ(moved(t), c.Expected);
        TGet assigned;
        assigned = moved;
        // Emptying the source must not affect the copy assigned from it.
        moved = nullptr;
        EXPECT_FALSE(moved);
        EXPECT_EQ(assigned(t), c.Expected) << "a copy outlives its source";
        assigned = assigned; // (self-assignment keeps it)
        EXPECT_EQ(assigned(t), c.Expected);
    }
    // Every heap copy was freed: only the table above still holds the value.
    EXPECT_EQ(token.use_count(), 2);

    TGet empty;
    EXPECT_FALSE(empty);
    int (*none)(const TBaseThing &) = nullptr;
    EXPECT_FALSE(TGet(none)) << "a null function pointer gives an empty callable";
    // Wraps a member function pointer. The call goes through SetCount, so this fresh object's
    // counter goes from 0 to 1.
    TfrxFn<void(TBaseThing &, int)> set = &TBaseThing::SetCount;
    set(t, 3);
    EXPECT_EQ(t.Count, 3);
    EXPECT_EQ(t.SetCountCalls, 1);
}

// Each ordinal knows which values its text reads back as themselves.
TEST(ClassDecl, OrdinalsKnowTheValuesThatComeBackUnchanged)
{
    // Two names differ only in case. The range check below expects no exact range at all for this
    // type.
    static const TfrxEnumType dup = frxMakeEnumType("TDup", {"one", "Two", "ONE"});
    static const TfrxEnumType three = frxMakeEnumType("TThree", {"a", "b", "c"});
    TfrxClassInfo info;
    TfrxDeclare<TBaseThing> d(info);
    auto get = [](const TBaseThing &t) { return t.Count; };
    auto set = [](TBaseThing &t, int v) { t.Count = v; };
    d.Ord("Int", get, set);
    d.Ord("Big", get, set, TfrxPropKind::Int64);
    d.Ord("Letter", get, set, TfrxPropKind::Char);
    d.Ord("Bits", get, set).Set(three, QStringLiteral("TThrees"));
    d.Ord("Choice", get, set).Enum(three);
    d.Ord("Dup", get, set).Enum(dup);
    d.Bool("Flag", get, set);
    // Computes OrdExactLo and OrdExactHi. It is called again after Width is added, so it can run
    // more than once on a table.
    info.FinishProps();
    const struct
    {
        const char *Name;
        // Lo > Hi marks an ordinal with no exact range.
        std::int64_t Lo, Hi; // Lo > Hi: none
    } cases[] = {
        {"Int", INT32_MIN, INT32_MAX}, {"Big", INT32_MIN, INT32_MAX}, {"Letter", 0, 0xFFFF},
        {"Bits", 0, 7},                {"Choice", 0, 2},              {"Dup", 1, 0},
        {"Flag", 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TfrxPropInfo *p = info.FindProp(QString::fromLatin1(c.Name));
        ASSERT_NE(p, nullptr);
        if (c.Lo > c.Hi) {
            EXPECT_FALSE(p->IsOrdExact(0));
            EXPECT_FALSE(p->IsOrdExact(1));
            continue;
        }
        EXPECT_EQ(p->OrdExactLo, c.Lo);
        EXPECT_EQ(p->OrdExactHi, c.Hi);
        // Just outside each end, a value must not count as exact.
        EXPECT_FALSE(p->IsOrdExact(c.Lo - 1));
        EXPECT_FALSE(p->IsOrdExact(c.Hi + 1));
    }
    // A float or a string has no such range.
    d.Float("Width", &TBaseThing::Width, &TBaseThing::SetWidth);
    info.FinishProps();
    EXPECT_FALSE(info.FindProp(u"Width")->IsOrdExact(0));
}

TEST(Font, SizeHeightAndNotification)
{
    TFont f;
    EXPECT_EQ(f.Name(), QStringLiteral("Arial"));
    EXPECT_EQ(f.Size(), 10);
    // Size 10 corresponds to height -13, and SetHeight(-11) gives size 8.
    EXPECT_EQ(f.Height(), -13);
    int changes = 0;
    f.OnChange = [&](TFont *) { ++changes; };
    f.SetHeight(-11);
    EXPECT_EQ(f.Size(), 8);
    // SetSize(8) leaves the height at -11, so OnChange does not fire again.
    f.SetSize(8); // same height: no change
    EXPECT_EQ(changes, 1);
    f.SetColor(clNavy);
    EXPECT_EQ(changes, 2);
    TFont g;
    g.Assign(&f);
    EXPECT_TRUE(g.SameAs(f));
    EXPECT_FALSE(g.OnChange); // the handler is not copied
    const TfrxClassInfo &c = TFont::StaticClassInfo();
    EXPECT_EQ(names(c), (QStringList{"Charset", "Color", "Height", "Name", "Pitch", "Size", "Style"}));
    // Size is expected never to be stored, though it appears in the table.
    EXPECT_FALSE(c.FindProp(u"Size")->IsStored(f));
}
