#include "report/model/frxReportCollections.h"

#include "common/frxRes.h"
#include "report/model/frxComponent.h"

namespace {
bool sameAscii(const QString &a, const QString &b)
{
    return frxSameName(a, b);
}
} // namespace

// ---- Data sources ---------------------------------------------------------------------

FRX_IMPLEMENT_PERSISTENT(TfrxDataSetItem, TfrxCollectionItem)

void TfrxDataSetItem::DeclareProperties(TfrxDeclare<TfrxDataSetItem> &d)
{
    d.Ref(
        "DataSet", [](const TfrxDataSetItem &i) { return i.DataSet; },
        [](TfrxDataSetItem &i, TfrxComponent *v) { i.DataSet = v; });
    d.Str(
        "DataSetName", [](const TfrxDataSetItem &i) { return i.DataSetName; },
        [](TfrxDataSetItem &i, const QString &v) { i.DataSetName = v; });
}

TfrxDataSetItem *TfrxReportDataSets::Find(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (sameAscii(Items(i)->DataSetName, Name))
            return Items(i);
    return nullptr;
}

TfrxDataSetItem *TfrxReportDataSets::Find(const TfrxComponent *DataSet) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->DataSet == DataSet)
            return Items(i);
    return nullptr;
}

void TfrxReportDataSets::Remove(const TfrxComponent *DataSet)
{
    for (int i = Count() - 1; i >= 0; --i)
        if (Items(i)->DataSet == DataSet)
            Delete(i);
}

// ---- Variables ----------------------------------------------------------------------------

FRX_IMPLEMENT_PERSISTENT(TfrxVariable, TfrxCollectionItem)

void TfrxVariable::DeclareProperties(TfrxDeclare<TfrxVariable> &d)
{
    d.Str(
        "Name", [](const TfrxVariable &v) { return v.Name; }, [](TfrxVariable &v, const QString &s) { v.Name = s; });
    d.Str(
        "Value", [](const TfrxVariable &v) { return v.Value; },
        [](TfrxVariable &v, const QString &s) { v.Value = s; }, TfrxPropKind::Variant);
}

int TfrxVariables::IndexOf(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name.compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TfrxVariable *TfrxVariables::Find(const QString &Name) const
{
    const int i = IndexOf(Name);
    return i < 0 ? nullptr : Items(i);
}

QString TfrxVariables::Value(const QString &Name) const
{
    const TfrxVariable *v = Find(Name);
    return v ? v->Value : QString();
}

void TfrxVariables::SetValue(const QString &Name, const QString &Value)
{
    TfrxVariable *v = Find(Name);
    if (!v) {
        v = Add();
        v->Name = Name;
    }
    v->Value = Value;
}

// ---- Styles ---------------------------------------------------------------------------------

FRX_IMPLEMENT_PERSISTENT(TfrxStyleItem, TfrxCollectionItem)

void TfrxStyleItem::DeclareProperties(TfrxDeclare<TfrxStyleItem> &d)
{
    d.Str("Name", &TfrxStyleItem::Name, &TfrxStyleItem::SetName);
    d.Color(
         "Color", [](const TfrxStyleItem &s) { return s.Color; }, [](TfrxStyleItem &s, TColor c) { s.Color = c; })
        .NoDefault();
    d.Object("Font", &TfrxStyleItem::Font);
}

TfrxStyleItem::TfrxStyleItem()
{
    FFont.SetColor(TColor(0xFF000008)); // the window-text system colour
}

void TfrxStyleItem::SetName(const QString &Value)
{
    if (TfrxStyles *s = dynamic_cast<TfrxStyles *>(Collection())) {
        TfrxStyleItem *other = s->Find(Value);
        if (other && other != this)
            throw EfrxError(frxResources().Get(QStringLiteral("clDupName")));
    }
    FName = Value;
}

QString TfrxStyleItem::GetInheritedName() const
{
    return FName.isEmpty() ? TfrxCollectionItem::GetInheritedName() : FName;
}

void TfrxStyleItem::Assign(const TfrxPersistent *Source)
{
    const TfrxStyleItem *s = frx_cast<TfrxStyleItem>(Source);
    if (!s || s == this)
        return;
    FName = s->FName;
    Color = s->Color;
    FFont.Assign(&s->FFont);
}

TfrxStyleItem *TfrxStyles::Find(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name().compare(Name, Qt::CaseInsensitive) == 0)
            return Items(i);
    return nullptr;
}

void frxRegisterReportCollectionClasses()
{
    TfrxClassRegistry::Instance().Register(TfrxStyleItem::StaticClassInfo());
}
