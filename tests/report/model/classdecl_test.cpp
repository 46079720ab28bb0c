// The declaration tables: order, redeclaration in place, case-insensitive
// lookup, accessors through the real setters, and the generic Assign.
#include <gtest/gtest.h>

#include "report/model/frxFont.h"

namespace {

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
    d.Ord("Count", &TBaseThing::Count, &TBaseThing::SetCount).Default(0);
    d.Float("Width", &TBaseThing::Width, &TBaseThing::SetWidth);
    d.Str("Caption", &TBaseThing::Caption, &TBaseThing::SetCaption);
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
    EXPECT_EQ(names(c), (QStringList{"Count", "Width", "Caption", "Font", "Colour", "Flag"}));
    ASSERT_NE(c.FindProp(u"count"), nullptr);
    EXPECT_EQ(c.FindProp(u"COUNT")->DefaultOrd, 5);
    EXPECT_EQ(TBaseThing::StaticClassInfo().FindProp(u"Count")->DefaultOrd, 0);
    EXPECT_EQ(c.FindProp(u"nope"), nullptr);
    EXPECT_TRUE(c.InheritsFrom(TBaseThing::StaticClassInfo()));
    EXPECT_FALSE(TBaseThing::StaticClassInfo().InheritsFrom(c));
    EXPECT_EQ(c.FindProp(u"Flag")->Kind, TfrxPropKind::Enum);
    EXPECT_EQ(c.FindProp(u"Flag")->EnumType->Members.value(1), QStringLiteral("True"));
}

TEST(ClassDecl, AccessorsGoThroughRealSetters)
{
    TDerivedThing t;
    const TfrxClassInfo &c = t.ClassInfo();
    c.FindProp(u"Count")->SetOrd(t, 42);
    EXPECT_EQ(t.Count, 42);
    EXPECT_EQ(t.SetCountCalls, 1);
    c.FindProp(u"Colour")->SetOrd(t, std::int64_t(std::int32_t(clBtnFace)));
    EXPECT_EQ(t.Colour, clBtnFace);
    // Colours read back as signed 32-bit values (system colours negative).
    EXPECT_EQ(c.FindProp(u"Colour")->GetOrd(t), std::int64_t(std::int32_t(0xFF00000F)));
    t.Colour = clNone;
    EXPECT_EQ(c.FindProp(u"Colour")->GetOrd(t), 536870911);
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
    b.Assign(&a);
    EXPECT_EQ(b.Count, 7);
    EXPECT_EQ(b.Width, 12.5);
    EXPECT_EQ(b.Caption, QStringLiteral("текст"));
    EXPECT_TRUE(b.Font.SameAs(a.Font));
    EXPECT_TRUE(b.Flag);
}

TEST(Font, SizeHeightAndNotification)
{
    TFont f;
    EXPECT_EQ(f.Name(), QStringLiteral("Arial"));
    EXPECT_EQ(f.Size(), 10);
    EXPECT_EQ(f.Height(), -13);
    int changes = 0;
    f.OnChange = [&](TFont *) { ++changes; };
    f.SetHeight(-11);
    EXPECT_EQ(f.Size(), 8);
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
    EXPECT_FALSE(c.FindProp(u"Size")->IsStored(f));
}
