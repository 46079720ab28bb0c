#include "tests/report/model/serializer_fixture.h"

#include <mutex>

namespace frxtest {

const TfrxEnumType &TestAlignType()
{
    // Built once on the first call and then kept, so every caller gets the same object; the
    // members are listed in the same order as the TTestAlign values.
    static const TfrxEnumType t{QStringLiteral("TTestAlign"),
                                {QStringLiteral("taLeft"), QStringLiteral("taRight"), QStringLiteral("taCenter"),
                                 QStringLiteral("taBlock")}};
    return t;
}

const TfrxEnumType &TestFlagType()
{
    // Three members only, so a set value that needs a fourth bit, such as 8, is out of range.
    static const TfrxEnumType t{QStringLiteral("TTestFlag"),
                                {QStringLiteral("tfOne"), QStringLiteral("tfTwo"), QStringLiteral("tfThree")}};
    return t;
}

FRX_IMPLEMENT_PERSISTENT(TTestFrame, TfrxPersistent)
void TTestFrame::DeclareProperties(TfrxDeclare<TTestFrame> &d)
{
    // Default(0) keeps Typ out of the output when it is 0; Width has no default and is always
    // written, as "Frame.Width".
    d.Ord("Typ", &TTestFrame::Typ, [](TTestFrame &f, int v) { f.Typ = v; }).Default(0);
    d.Float("Width", &TTestFrame::FrameWidth, [](TTestFrame &f, double v) { f.FrameWidth = v; });
    d.Color("Color", &TTestFrame::Color, [](TTestFrame &f, TColor v) { f.Color = v; }).Default(clBlack);
}

FRX_IMPLEMENT_PERSISTENT(TTestItem, TfrxCollectionItem)
void TTestItem::DeclareProperties(TfrxDeclare<TTestItem> &d)
{
    d.Str("Name", &TTestItem::Name, [](TTestItem &i, const QString &v) { i.Name = v; });
    d.Ord("Value", &TTestItem::Value, [](TTestItem &i, int v) { i.Value = v; }).Default(0);
    d.Object("Font", &TTestItem::Font);
}

FRX_IMPLEMENT_COMPONENT(TfrxReport, TfrxComponent)
void TfrxReport::DeclareProperties(TfrxDeclare<TfrxReport> &d)
{
    d.Str("Title", &TfrxReport::Title, [](TfrxReport &r, const QString &v) { r.Title = v; });
}

TfrxReport::TfrxReport(TfrxComponent *owner) : TfrxComponent(owner)
{
    // The flag is what lets the serializer hand the "Items" element to the two methods below.
    SetComponentStyle(ComponentStyle() | frxBit(csHandlesNestedProperties));
}

void TfrxReport::WriteNestedProperties(TfrxXMLItem *item)
{
    // An empty collection writes no element; with AncestorCopy set, items are written against the
    // ancestor's items.
    if (Items.Count() > 0)
        frxWriteCollection(&Items, QStringLiteral("Items"), item, this, AncestorCopy ? &AncestorCopy->Items : nullptr);
}

bool TfrxReport::ReadNestedProperty(TfrxXMLItem *item)
{
    // Any other nested element returns false and stays with the serializer; the name is matched
    // ignoring case.
    if (item->Name().compare(QLatin1String("Items"), Qt::CaseInsensitive) != 0)
        return false;
    frxReadCollection(&Items, item, this, AncestorCopy ? &AncestorCopy->Items : nullptr);
    return true;
}

FRX_IMPLEMENT_COMPONENT(TTestPage, TfrxComponent)
void TTestPage::DeclareProperties(TfrxDeclare<TTestPage> &d)
{
    // Stored lets IsFontStored decide whether the font's attributes are written at all.
    d.Object("Font", [](const TTestPage &p) { return p.Font(); }).Stored(&TTestPage::IsFontStored);
    d.Bool("Visible", &TTestPage::Visible, &TTestPage::SetVisible).Default(true);
}

TTestPage::TTestPage(TfrxComponent *owner) : TfrxComponent(owner)
{
}

FRX_IMPLEMENT_COMPONENT(TTestView, TfrxReportComponent)
void TTestView::DeclareProperties(TfrxDeclare<TTestView> &d)
{
    d.Float("Left", &TTestView::Left, &TTestView::SetLeft);
    d.Float("Top", &TTestView::Top, &TTestView::SetTop);
    d.Float("Width", &TTestView::Width, &TTestView::SetWidth);
    d.Float("Height", &TTestView::Height, &TTestView::SetHeight);
    d.Object("Font", [](const TTestView &v) { return v.Font(); }).Stored(&TTestView::IsFontStored);
    d.Bool("ParentFont", &TTestView::ParentFont, &TTestView::SetParentFont).Default(true);
    d.Bool("Visible", &TTestView::Visible, &TTestView::SetVisible).Default(true);
    d.Ord("Count", &TTestView::Count, [](TTestView &v, int x) { v.Count = x; }).Default(0);
    d.Ord("Big", &TTestView::Big, [](TTestView &v, std::int64_t x) { v.Big = x; }, TfrxPropKind::Int64).Default(0);
    // Held in an int but declared as a Char property, which limits the values accepted on read.
    d.Ord("Ch", &TTestView::Ch, [](TTestView &v, int x) { v.Ch = x; }, TfrxPropKind::Char).Default(0);
    d.Ord("Align", &TTestView::Align, [](TTestView &v, TTestAlign x) { v.Align = x; })
        .Enum(TestAlignType())
        .Default(taLeft);
    // A Set over the flag type, written as its number.
    d.Ord("Flags", &TTestView::Flags, [](TTestView &v, std::uint8_t x) { v.Flags = x; })
        .Set(TestFlagType(), QStringLiteral("TTestFlags"))
        .Default(0);
    d.Color("Color", &TTestView::Color, [](TTestView &v, TColor x) { v.Color = x; }).Default(clNone);
    d.Bool("Flag", &TTestView::Flag, [](TTestView &v, bool x) { v.Flag = x; }).Default(false);
    d.Str("Caption", &TTestView::Caption, [](TTestView &v, const QString &x) { v.Caption = x; });
    d.Str("Value", &TTestView::Value, [](TTestView &v, const QString &x) { v.Value = x; }, TfrxPropKind::Variant);
    d.Str("Lines", &TTestView::Lines, [](TTestView &v, const QString &x) { v.Lines = x; }, TfrxPropKind::StringList);
    d.Event("OnBeforePrint", [](const TTestView &v) { return v.OnBeforePrint; },
            [](TTestView &v, const QString &x) { v.OnBeforePrint = x; });
    // The class info and type name given here restrict what Link may point to, which is what the
    // static_cast in the setter assumes.
    d.Ref("Link", &TTestView::Link, [](TTestView &v, TfrxComponent *c) { v.Link = static_cast<TTestView *>(c); },
          &TTestView::StaticClassInfo, QStringLiteral("TTestView"));
    d.Object("Frame", &TTestView::Frame);
}

TTestView::TTestView(TfrxComponent *owner) : TfrxReportComponent(owner)
{
}

FRX_IMPLEMENT_COMPONENT(TfrxCustomMemoView, TTestView)
void TfrxCustomMemoView::DeclareProperties(TfrxDeclare<TfrxCustomMemoView> &d)
{
    d.Bool("AutoWidth", &TfrxCustomMemoView::AutoWidth, [](TfrxCustomMemoView &m, bool v) { m.AutoWidth = v; })
        .Default(false);
    d.Str("Text", &TfrxCustomMemoView::Text, [](TfrxCustomMemoView &m, const QString &v) { m.Text = v; },
          TfrxPropKind::WideStringList);
}

FRX_IMPLEMENT_COMPONENT(TTestMemo, TfrxCustomMemoView)
void TTestMemo::DeclareProperties(TfrxDeclare<TTestMemo> &)
{
}

FRX_IMPLEMENT_COMPONENT(TTestData, TfrxReportComponent)
void TTestData::DeclareProperties(TfrxDeclare<TTestData> &)
{
}

void TTestData::DefineProperties(TfrxFiler &filer)
{
    // The last argument decides whether each value is written: Pos only when nonzero, Blob only
    // when non-empty.
    filer.DefineInteger(
        QStringLiteral("pLeft"), [this](std::int64_t v) { Pos = v; }, [this] { return Pos; }, Pos != 0);
    filer.DefineBinary(
        QStringLiteral("Blob"), [this](const QByteArray &b) { Blob = b; }, [this] { return Blob; }, !Blob.isEmpty());
}

void RegisterTestClasses()
{
    static std::once_flag once;
    // call_once lets every test's SetUp call this while registering only on the first call.
    std::call_once(once, [] {
        TfrxClassRegistry &r = TfrxClassRegistry::Instance();
        r.Register(TTestFrame::StaticClassInfo());
        r.Register(TTestPage::StaticClassInfo());
        r.Register(TTestView::StaticClassInfo());
        r.Register(TTestMemo::StaticClassInfo());
        r.Register(TTestData::StaticClassInfo());
    });
}

QByteArray SaveTree(TfrxComponent *root, bool saveChildren, bool defaults)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    TfrxXMLSerializer s(&buf);
    s.HandleNestedProperties = true;
    s.SerializeDefaultValues = defaults;
    s.WriteRootComponent(root, saveChildren);
    return buf.data();
}

QStringList LoadTree(TfrxComponent *root, const QByteArray &bytes)
{
    // QBuffer needs a modifiable array to point at, so the const input is copied first.
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    TfrxXMLSerializer s(&buf);
    s.HandleNestedProperties = true;
    s.ReadRootComponent(root);
    // Value errors come back in this list; broken XML can still throw EfrxError, as the truncation
    // test allows for.
    return s.Errors();
}

} // namespace frxtest
