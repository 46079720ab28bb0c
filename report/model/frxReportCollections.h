#pragma once

// The collections a report owns besides its pages: the data sources it may
// use (DataSets, EnabledDataSets), its variables and its styles. They are
// stored as the report's nested "Datasets", "Variables" and "Styles"
// elements. This file holds their stored form and the lookups the report
// object needs; evaluating variables belongs to the engine. The styles are
// in frxStyles.h, the data sources themselves in frxDataSets.h.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <mutex>

#include "report/model/frxCollections.h"
#include "report/model/frxStyles.h"

class TfrxComponent;
class TfrxDataSet;

// ---- Data sources --------------------------------------------------------------

// One entry of a report's list of data sources: the source (not owned) and
// its user name. The name is what the report file keeps; the source is found
// again by that name when the file is read.
class TfrxDataSetItem : public TfrxCollectionItem
{
    FRX_DECLARE_CLASS(TfrxDataSetItem, TfrxCollectionItem)
public:
    TfrxDataSetItem() = default;
    TfrxDataSet *DataSet() const { return FDataSet; }
    // Stores the source and takes its user name as the stored name.
    void SetDataSet(TfrxDataSet *Value);
    // The source's user name when there is a source, else the stored name.
    QString DataSetName() const;
    // Stores the name; an empty name drops the source, any other name looks
    // the source up for the list's report (TfrxComponent::FindDataSet).
    void SetDataSetName(const QString &Value);

private:
    TfrxComponent *ListReport() const;
    TfrxDataSet *FDataSet = nullptr;
    QString FDataSetName;
};

class TfrxReportDataSets : public TfrxTypedCollection<TfrxDataSetItem>
{
public:
    explicit TfrxReportDataSets(TfrxComponent *report = nullptr) : FReport(report) {}
    TfrxComponent *Report() const { return FReport; }
    using TfrxTypedCollection<TfrxDataSetItem>::Add;
    // Appends an item for the source.
    TfrxDataSetItem *Add(TfrxDataSet *DataSet);
    // The first item whose source has that user name (ASCII letters compared
    // without case), or null; items without a source are not found.
    TfrxDataSetItem *Find(const QString &Name) const;
    // The first item that refers to the source, or null.
    TfrxDataSetItem *Find(const TfrxDataSet *DataSet) const;
    // The first item whose DataSetName is that name (ASCII letters compared
    // without case), whether or not its source was found, or null.
    TfrxDataSetItem *FindByDataSetName(const QString &Name) const;
    // Destroys the item Find(Name) gives; nothing when there is none.
    void Delete(const QString &Name);
    using TfrxTypedCollection<TfrxDataSetItem>::Delete;
    // Removes every item that refers to the source (it is being destroyed).
    void Remove(const TfrxComponent *DataSet);
    // Looks the source of every item without one up again by its name: for
    // sources a host creates after loading a report that names them.
    void Relink();
    // The start and the end of a run: each listed source learns the report
    // and is initialised, in order; then finalised.
    void Initialize();
    void Finalize();

private:
    TfrxComponent *FReport;
};

// ---- Variables -------------------------------------------------------------------
//
// A report variable's value is usually a text that the report evaluates as an
// expression when the variable is read (a literal text is written quoted
// inside it: 'text'); a text with a line break is returned as it is, and a
// value of any other type (set by a host or a script) is returned as it is.
// The values of frxGlobalVariables are plain values, never evaluated.
//
// An item whose name begins with a space is a category header: " Sales"
// heads the category "Sales", and the variables after it, up to the next
// header, belong to it. Names compare without regard to letter case.
//
// The file form is an XML document with the root "variables" and one "item"
// element per entry, its properties as attributes:
//   <variables><item Name=" Sales"/><item Name="Total" Value="1 + 2"/></variables>

class TfrxXMLItem;
class QIODevice;

class TfrxVariable : public TfrxCollectionItem
{
    FRX_DECLARE_CLASS(TfrxVariable, TfrxCollectionItem)
public:
    TfrxVariable();
    // The stored properties, and the value as it is (not through its text).
    void Assign(const TfrxPersistent *Source) override;
    QString Name;
    // Null for a new item. Stored as its text.
    QVariant Value;
    bool IsCategory() const { return Name.startsWith(u' '); }
};

class TfrxVariables : public TfrxTypedCollection<TfrxVariable>
{
public:
    // The index of the variable of that name, letter case ignored; -1 when absent.
    int IndexOf(const QString &Name) const;
    TfrxVariable *Find(const QString &Name) const;
    // Read: the value (Null when absent); write: creates the variable at the
    // end when absent.
    QVariant Value(const QString &Name) const;
    void SetValue(const QString &Name, const QVariant &Value);

    // ---- Categories -------------------------------------------------------------
    // Names of the category headers without their leading space; the list is
    // emptied first when ClearList.
    void GetCategoriesList(QStringList &List, bool ClearList = true) const;
    // Replaces List by the names of the variables of the category (empty
    // category: those before the first header).
    void GetVariablesList(const QString &Category, QStringList &List) const;
    // The header and its variables.
    void DeleteCategory(const QString &Name);
    void DeleteVariable(const QString &Name);
    // Nothing when the category does not exist; an existing variable of that
    // name (in any category) gets the value; otherwise a new variable is
    // inserted at the end of the category.
    void AddVariable(const QString &Category, const QString &Name, const QVariant &Value);

    // ---- File form -----------------------------------------------------------------
    // Loading replaces the whole collection, and only once the whole element
    // has been read; an element with another name than "variables" is
    // ignored. Malformed XML raises TfrxInvalidXMLException and a file that
    // cannot be read or written raises EfrxError, naming the file; the
    // collection then stays as it was.
    void LoadFromXMLItem(TfrxXMLItem *Item);
    void LoadFromStream(QIODevice *Stream);
    void LoadFromFile(const QString &FileName);
    void SaveToXMLItem(TfrxXMLItem *Item) const;
    void SaveToStream(QIODevice *Stream) const;
    // Replaces the file atomically.
    void SaveToFile(const QString &FileName) const;

private:
    // Index of the category header, -1 when absent.
    int CategoryIndex(const QString &Category) const;
};

// The same kind of collection keyed by any value: the key's text is the name.
class TfrxArray : public TfrxVariables
{
public:
    static QString KeyText(const QVariant &Key);
    QVariant Value(const QVariant &Key) const { return TfrxVariables::Value(KeyText(Key)); }
    void SetValue(const QVariant &Key, const QVariant &Value) { TfrxVariables::SetValue(KeyText(Key), Value); }
};

// The program's global variables (plain values, never evaluated). Reports
// read them while they run, possibly on several threads: hold
// frxGlobalVariablesLock() around any use of the collection itself, or use
// the two helpers, which take it.
TfrxVariables &frxGlobalVariables();
std::recursive_mutex &frxGlobalVariablesLock();
bool frxGetGlobalVariable(const QString &Name, QVariant &Value);
void frxSetGlobalVariable(const QString &Name, const QVariant &Value);

// The text a value is stored as: numbers with "." and up to 15 significant
// digits, booleans "True"/"False", Null "", anything else as Qt converts it.
QString frxVariableValueText(const QVariant &Value);

// Registers TfrxStyleItem (the one collection item class report files may name).
void frxRegisterReportCollectionClasses();
