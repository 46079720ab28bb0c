#include "report/model/frxReportCollections.h"

#include "report/model/frxComponent.h"
#include "report/model/frxDataSets.h"

// ---- Data sources ---------------------------------------------------------------------

FRX_IMPLEMENT_PERSISTENT(TfrxDataSetItem, TfrxCollectionItem)

void TfrxDataSetItem::DeclareProperties(TfrxDeclare<TfrxDataSetItem> &d)
{
    d.Ref(
        "DataSet", [](const TfrxDataSetItem &i) -> TfrxComponent * { return i.FDataSet; },
        [](TfrxDataSetItem &i, TfrxComponent *v) { i.SetDataSet(frx_cast<TfrxDataSet>(v)); },
        &TfrxDataSet::StaticClassInfo, QStringLiteral("TfrxDataSet"));
    d.Str("DataSetName", &TfrxDataSetItem::DataSetName, &TfrxDataSetItem::SetDataSetName);
}

TfrxComponent *TfrxDataSetItem::ListReport() const
{
    const TfrxReportDataSets *list = dynamic_cast<const TfrxReportDataSets *>(Collection());
    return list ? list->Report() : nullptr;
}

void TfrxDataSetItem::SetDataSet(TfrxDataSet *Value)
{
    FDataSet = Value;
    FDataSetName = Value ? Value->UserName() : QString();
    // The report drops the entry when the source is destroyed.
    if (TfrxComponent *report = ListReport(); report && Value)
        report->FreeNotification(Value);
}

QString TfrxDataSetItem::DataSetName() const
{
    return FDataSet ? FDataSet->UserName() : FDataSetName;
}

void TfrxDataSetItem::SetDataSetName(const QString &Value)
{
    FDataSetName = Value;
    if (Value.isEmpty()) {
        FDataSet = nullptr;
        return;
    }
    TfrxComponent *report = ListReport();
    if (!report)
        return;
    FDataSet = frx_cast<TfrxDataSet>(report->FindDataSet(FDataSet, Value));
    if (FDataSet)
        report->FreeNotification(FDataSet);
}

TfrxDataSetItem *TfrxReportDataSets::Add(TfrxDataSet *DataSet)
{
    TfrxDataSetItem *item = Add();
    item->SetDataSet(DataSet);
    return item;
}

TfrxDataSetItem *TfrxReportDataSets::Find(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (const TfrxDataSet *ds = Items(i)->DataSet(); ds && frxSameName(ds->UserName(), Name))
            return Items(i);
    return nullptr;
}

TfrxDataSetItem *TfrxReportDataSets::Find(const TfrxDataSet *DataSet) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->DataSet() == DataSet)
            return Items(i);
    return nullptr;
}

TfrxDataSetItem *TfrxReportDataSets::FindByDataSetName(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (frxSameName(Items(i)->DataSetName(), Name))
            return Items(i);
    return nullptr;
}

void TfrxReportDataSets::Delete(const QString &Name)
{
    if (TfrxDataSetItem *item = Find(Name))
        Delete(item->Index());
}

void TfrxReportDataSets::Remove(const TfrxComponent *DataSet)
{
    for (int i = Count() - 1; i >= 0; --i)
        if (Items(i)->DataSet() == DataSet)
            Delete(i);
}

void TfrxReportDataSets::Relink()
{
    for (int i = 0; i < Count(); ++i)
        if (TfrxDataSetItem *item = Items(i); !item->DataSet())
            item->SetDataSetName(item->DataSetName());
}

void TfrxReportDataSets::Initialize()
{
    for (int i = 0; i < Count(); ++i)
        if (TfrxDataSet *ds = Items(i)->DataSet()) {
            ds->SetActiveReport(FReport);
            ds->Initialize();
        }
}

void TfrxReportDataSets::Finalize()
{
    for (int i = 0; i < Count(); ++i)
        if (TfrxDataSet *ds = Items(i)->DataSet())
            ds->Finalize();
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

void frxRegisterReportCollectionClasses()
{
    TfrxClassRegistry::Instance().Register(TfrxStyleItem::StaticClassInfo());
}
