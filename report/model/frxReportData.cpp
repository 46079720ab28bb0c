// The report object's operations on its data sources and its styles. Kept
// apart from frxReport.cpp: the report only delegates to the lists here.
#include "common/frxRes.h"
#include "report/model/frxDataSets.h"
#include "report/model/frxReport.h"
#include "report/model/frxStyles.h"

TfrxDataSet *TfrxReport::GetDataset(const QString &Alias) const
{
    // Find searches only this report's own data set list, so an alias the report does not list
    // gives null, and so does an item that holds no data set.
    TfrxDataSetItem *item = DataSets()->Find(Alias);
    return item ? item->DataSet() : nullptr;
}

void TfrxReport::GetDatasetAndField(const QString &ComplexName, TfrxDataSet *&DataSet, QString &Field) const
{
    DataSet = nullptr;
    Field.clear();
    // The name must have the form Alias."Field", split at the first ." found: Customers."Name"
    // gives alias Customers and field Name. Without ." the data set stays null and the field stays
    // empty.
    const qsizetype i = ComplexName.indexOf(QLatin1String(".\""));
    if (i < 0)
        return;
    // An unknown alias still leaves the data set null while the field text is filled in below.
    DataSet = GetDataset(ComplexName.left(i));
    // The closing quotation mark is taken off without being checked.
    Field = ComplexName.mid(i + 2);
    Field.chop(1);
}

QString TfrxReport::GetAlias(const TfrxDataSet *DataSet) const
{
    if (!DataSet)
        return QString();
    // A data set that is not in this report's list is not named by its own name but by the
    // resource text "clDSNotIncl".
    if (DataSets()->Find(DataSet))
        return DataSet->UserName();
    return frxResources().Get(QStringLiteral("clDSNotIncl"));
}

namespace {
void listSources(const TfrxReportDataSets *Sources, TfrxDataSetList &List, bool OnlyDB)
{
    List.clear();
    for (int i = 0; i < Sources->Count(); ++i) {
        TfrxDataSet *ds = Sources->Items(i)->DataSet();
        // Items without a data set are skipped; with OnlyDB, every data set that frx_cast finds to
        // be a TfrxUserDataSet is left out as well.
        if (!ds || (OnlyDB && frx_cast<TfrxUserDataSet>(ds)))
            continue;
        List.append({ds->UserName(), ds});
    }
}
} // namespace

void TfrxReport::GetDataSetList(TfrxDataSetList &List, bool OnlyDB) const
{
    listSources(DataSets(), List, OnlyDB);
}

void TfrxReport::GetActiveDataSetList(TfrxDataSetList &List) const
{
    // OnlyDB filtering does not happen in either branch here; the global list fully replaces the
    // report's enabled data sets when the option is set.
    if (EngineOptions()->UseGlobalDataSetList)
        frxGetDataSetList(List);
    else
        listSources(EnabledDataSets(), List, false);
}

void TfrxReport::SetStyles(const TfrxStyles *Value)
{
    TfrxStyles *own = Styles();
    if (!Value) {
        own->Clear();
        return;
    }
    // The early return keeps the copy from emptying its own source, since the loop below clears
    // the list before it reads the source.
    if (Value == own)
        return;
    // Each style is copied into a freshly added item, and Apply runs once after the whole list is
    // rebuilt.
    own->Clear();
    for (int i = 0; i < Value->Count(); ++i)
        own->Add()->Assign(Value->Items(i));
    own->Apply();
}
