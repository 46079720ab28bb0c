/*
 * Implements the report's collections: the list that binds a report to its data sources, the
 * variables with their category headers and XML file form, and the program-wide global variables.
 * A data source entry keeps both a pointer and a user name, so a file read before its source
 * exists can be linked later by name through Relink. Variables form one flat, ordered list in
 * which a name with a leading space opens a category, so the category operations work on ranges of
 * indices. Loading runs stream, then XML document, then LoadFromXMLItem, which reads into a
 * temporary collection and assigns it only when the serializer reported no error.
 */
#include "report/model/frxReportCollections.h"

#include <QBuffer>
#include <QFile>

#include "common/frxXML.h"
#include "platform/frxIniFile.h"
#include "report/model/frxComponent.h"
#include "report/model/frxDataSets.h"
#include "report/model/frxXMLSerializer.h"

// ---- Data sources ---------------------------------------------------------------------

FRX_IMPLEMENT_PERSISTENT(TfrxDataSetItem, TfrxCollectionItem)

void TfrxDataSetItem::DeclareProperties(TfrxDeclare<TfrxDataSetItem> &d)
{
    // The setter goes through SetDataSet, so the stored name always follows the user name of the
    // source that was read.
    d.Ref(
        "DataSet", [](const TfrxDataSetItem &i) -> TfrxComponent * { return i.FDataSet; },
        [](TfrxDataSetItem &i, TfrxComponent *v) { i.SetDataSet(frx_cast<TfrxDataSet>(v)); },
        &TfrxDataSet::StaticClassInfo, QStringLiteral("TfrxDataSet"));
    // The name is stored beside the reference, so a file whose reference cannot be resolved still
    // carries a name that SetDataSetName can look up.
    d.Str("DataSetName", &TfrxDataSetItem::DataSetName, &TfrxDataSetItem::SetDataSetName);
}

// The report is reached only when the item sits in a TfrxReportDataSets; in any other collection,
// or in none, this gives null and no lookup or notification happens.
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
    // The name is kept even when the lookup below fails, so Relink can try it again later.
    FDataSetName = Value;
    if (Value.isEmpty()) {
        FDataSet = nullptr;
        return;
    }
    TfrxComponent *report = ListReport();
    if (!report)
        return;
    // The current source is passed together with the name; a failed lookup leaves FDataSet null,
    // while FDataSetName keeps the text.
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

// Entries whose source is still null are skipped, so a name read from a file but not yet linked is
// not found here; FindByDataSetName finds those entries.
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
    // Walks backwards, so a deletion does not shift the indices still to be visited; every
    // matching entry goes, not only the first.
    for (int i = Count() - 1; i >= 0; --i)
        if (Items(i)->DataSet() == DataSet)
            Delete(i);
}

void TfrxReportDataSets::Relink()
{
    // Feeding each unlinked entry its own stored name reruns the lookup; an entry whose source is
    // still unknown stays unlinked.
    for (int i = 0; i < Count(); ++i)
        if (TfrxDataSetItem *item = Items(i); !item->DataSet())
            item->SetDataSetName(item->DataSetName());
}

void TfrxReportDataSets::Initialize()
{
    for (int i = 0; i < Count(); ++i)
        if (TfrxDataSet *ds = Items(i)->DataSet()) {
            // The source learns the report before Initialize runs.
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

QString frxVariableValueText(const QVariant &Value)
{
    // Null is checked before the switch and gives the empty text, which the Value setter turns
    // back into Null.
    if (frxIsNullValue(Value))
        return QString();
    switch (Value.typeId()) {
    case QMetaType::Bool: return Value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    // The 'g' format with 15 digits gives 0.1 as "0.1" and 1e20 as "1e+20".
    case QMetaType::Float: return QString::number(Value.toDouble(), 'g', 15);
    default: return Value.toString();
    }
}

FRX_IMPLEMENT_PERSISTENT(TfrxVariable, TfrxCollectionItem)

void TfrxVariable::DeclareProperties(TfrxDeclare<TfrxVariable> &d)
{
    d.Str(
        "Name", [](const TfrxVariable &v) { return v.Name; }, [](TfrxVariable &v, const QString &s) { v.Name = s; });
    d.Str(
        "Value", [](const TfrxVariable &v) { return frxVariableValueText(v.Value); },
        // An empty text is never written: reading one gives back a Null.
        [](TfrxVariable &v, const QString &s) { v.Value = s.isEmpty() ? frxNullValue() : QVariant(s); },
        TfrxPropKind::Variant);
}

TfrxVariable::TfrxVariable() : Value(frxNullValue()) {}

void TfrxVariable::Assign(const TfrxPersistent *Source)
{
    TfrxCollectionItem::Assign(Source);
    if (const TfrxVariable *v = frx_cast<TfrxVariable>(Source))
        Value = v->Value;
}

int TfrxVariables::IndexOf(const QString &Name) const
{
    // A linear search that returns the first match when names repeat with different case.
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

QVariant TfrxVariables::Value(const QString &Name) const
{
    const TfrxVariable *v = Find(Name);
    return v ? v->Value : frxNullValue();
}

// A missing variable is appended at the very end, so it joins the last category: in [" A", "x", "
// B"], SetValue("y", 1) appends y under B.
void TfrxVariables::SetValue(const QString &Name, const QVariant &Value)
{
    TfrxVariable *v = Find(Name);
    if (!v) {
        v = Add();
        v->Name = Name;
    }
    v->Value = Value;
}

int TfrxVariables::CategoryIndex(const QString &Category) const
{
    // "Sales" is looked up as " Sales".
    return IndexOf(u' ' + Category);
}

void TfrxVariables::GetCategoriesList(QStringList &List, bool ClearList) const
{
    if (ClearList)
        List.clear();
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->IsCategory())
            List << Items(i)->Name.mid(1);
}

void TfrxVariables::GetVariablesList(const QString &Category, QStringList &List) const
{
    List.clear();
    int i = 0;
    // With an empty category the scan starts at 0 and stops at the first header. An unknown
    // category returns with List already emptied.
    if (!Category.isEmpty()) {
        i = CategoryIndex(Category);
        if (i < 0)
            return;
        ++i;
    }
    for (; i < Count() && !Items(i)->IsCategory(); ++i)
        List << Items(i)->Name;
}

void TfrxVariables::DeleteCategory(const QString &Name)
{
    const int i = CategoryIndex(Name);
    if (i < 0)
        return;
    // In [" A", "x", "y", " B"], deleting A gives i = 0 and end = 3, and entries 2, 1 and 0 are
    // removed backwards.
    int end = i + 1;
    while (end < Count() && !Items(end)->IsCategory())
        ++end;
    for (int k = end - 1; k >= i; --k)
        Delete(k);
}

void TfrxVariables::DeleteVariable(const QString &Name)
{
    const int i = IndexOf(Name);
    if (i >= 0)
        Delete(i);
}

void TfrxVariables::AddVariable(const QString &Category, const QString &Name, const QVariant &Value)
{
    int i = CategoryIndex(Category);
    if (i < 0)
        return;
    // An existing variable keeps its place, even when it sits in another category.
    if (TfrxVariable *v = Find(Name)) {
        v->Value = Value;
        return;
    }
    // Moves past the category's last variable: adding z to A in [" A", "x", " B"] gives i = 2, so
    // the result is [" A", "x", "z", " B"].
    ++i;
    while (i < Count() && !Items(i)->IsCategory())
        ++i;
    TfrxVariable *v = Insert(i);
    v->Name = Name;
    v->Value = Value;
}

namespace {

const QString kVariablesRoot = QStringLiteral("variables");
const QString kVariableItem = QStringLiteral("item");

} // namespace

void TfrxVariables::SaveToXMLItem(TfrxXMLItem *Item) const
{
    if (!Item)
        return;
    // The element is renamed, so LoadFromXMLItem accepts what this writes.
    Item->SetName(kVariablesRoot);
    TfrxXMLSerializer s;
    for (int i = 0; i < Count(); ++i)
        Item->Add(kVariableItem)->SetText(s.ObjToXML(Items(i)));
}

void TfrxVariables::SaveToStream(QIODevice *Stream) const
{
    TfrxXMLDocument doc;
    doc.SetAutoIndent(true);
    SaveToXMLItem(doc.Root());
    doc.SaveToStream(Stream);
}

void TfrxVariables::SaveToFile(const QString &FileName) const
{
    // The document is built in memory first, so the file is touched only once, through
    // frxWriteFileAtomic.
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    SaveToStream(&buf);
    QString error;
    if (!frxWriteFileAtomic(FileName, buf.data(), &error))
        throw EfrxError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, error));
}

void TfrxVariables::LoadFromXMLItem(TfrxXMLItem *Item)
{
    if (!Item || Item->Name().compare(kVariablesRoot, Qt::CaseInsensitive) != 0)
        return;
    // Read into a loose collection first: nothing changes unless the whole
    // element could be read.
    TfrxVariables loaded;
    TfrxXMLSerializer s;
    for (int i = 0; i < Item->Count(); ++i) {
        TfrxXMLItem *child = Item->Items(i);
        if (child->Name().compare(kVariableItem, Qt::CaseInsensitive) == 0)
            s.XMLToObj(child->Text(), loaded.Add());
    }
    // All serializer errors are reported together, joined by CR LF.
    if (!s.Errors().isEmpty())
        throw EfrxError(s.Errors().join(QStringLiteral("\r\n")));
    Assign(&loaded);
}

void TfrxVariables::LoadFromStream(QIODevice *Stream)
{
    TfrxXMLDocument doc;
    doc.LoadFromStream(Stream);
    LoadFromXMLItem(doc.Root());
}

void TfrxVariables::LoadFromFile(const QString &FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EfrxError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, f.errorString()));
    // The error is raised again with the file name in front, keeping its type, so callers that
    // catch TfrxInvalidXMLException still see it.
    try {
        LoadFromStream(&f);
    } catch (const TfrxInvalidXMLException &e) {
        throw TfrxInvalidXMLException(FileName + QStringLiteral(": ") + e.Message());
    } catch (const EfrxError &e) {
        throw EfrxError(FileName + QStringLiteral(": ") + e.Message());
    }
}

QString TfrxArray::KeyText(const QVariant &Key)
{
    return frxVariableValueText(Key);
}

TfrxVariables &frxGlobalVariables()
{
    // Never destroyed: reports destroyed late in the program's shutdown may still look in it.
    static TfrxVariables *v = new TfrxVariables;
    return *v;
}

std::recursive_mutex &frxGlobalVariablesLock()
{
    // Allocated once and never freed, like the collection it guards. Because it is recursive, a
    // thread that already holds it can still call the two helpers.
    static std::recursive_mutex *m = new std::recursive_mutex;
    return *m;
}

bool frxGetGlobalVariable(const QString &Name, QVariant &Value)
{
    std::lock_guard lock(frxGlobalVariablesLock());
    const TfrxVariable *v = frxGlobalVariables().Find(Name);
    if (!v)
        return false;
    // The value is copied while the lock is held, so the caller's copy is unaffected by later
    // changes.
    Value = v->Value;
    return true;
}

void frxSetGlobalVariable(const QString &Name, const QVariant &Value)
{
    std::lock_guard lock(frxGlobalVariablesLock());
    frxGlobalVariables().SetValue(Name, Value);
}

void frxRegisterReportCollectionClasses()
{
    // TfrxStyleItem is the only class this registers.
    TfrxClassRegistry::Instance().Register(TfrxStyleItem::StaticClassInfo());
}
