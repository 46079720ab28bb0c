#pragma once

// The collections a report owns besides its pages: the data sources it may
// use (DataSets, EnabledDataSets), its variables and its styles. They are
// stored as the report's nested "Datasets", "Variables" and "Styles"
// elements. This file holds their stored form and the lookups the report
// object needs; evaluating variables belongs to the engine. The styles are
// in frxStyles.h, the data sources themselves in frxDataSets.h.

#include <QString>
#include <QStringList>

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

class TfrxVariable : public TfrxCollectionItem
{
    FRX_DECLARE_CLASS(TfrxVariable, TfrxCollectionItem)
public:
    TfrxVariable() = default;
    QString Name;
    // The value as stored (an expression or a literal text).
    QString Value;
};

class TfrxVariables : public TfrxTypedCollection<TfrxVariable>
{
public:
    // The index of the variable of that name, letter case ignored; -1 when absent.
    int IndexOf(const QString &Name) const;
    TfrxVariable *Find(const QString &Name) const;
    // Read: the stored value (empty when absent); write: creates the variable when absent.
    QString Value(const QString &Name) const;
    void SetValue(const QString &Name, const QString &Value);
};

// Registers TfrxStyleItem (the one collection item class report files may name).
void frxRegisterReportCollectionClasses();
