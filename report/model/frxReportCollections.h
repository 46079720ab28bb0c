#pragma once

// The collections a report owns besides its pages: the data sources it may
// use (DataSets, EnabledDataSets), its variables and its styles. They are
// stored as the report's nested "Datasets", "Variables" and "Styles"
// elements. This file holds their stored form and the lookups the report
// object needs; evaluating variables and applying styles belong to the
// engine and the text objects.

#include <QString>
#include <QStringList>

#include "platform/frxColor.h"
#include "report/model/frxCollections.h"
#include "report/model/frxFont.h"

class TfrxComponent;

// ---- Data sources --------------------------------------------------------------

class TfrxDataSetItem : public TfrxCollectionItem
{
    FRX_DECLARE_CLASS(TfrxDataSetItem, TfrxCollectionItem)
public:
    TfrxDataSetItem() = default;
    // The data source (not owned) and its user name.
    TfrxComponent *DataSet = nullptr;
    QString DataSetName;
};

class TfrxReportDataSets : public TfrxTypedCollection<TfrxDataSetItem>
{
public:
    explicit TfrxReportDataSets(TfrxComponent *report = nullptr) : FReport(report) {}
    TfrxComponent *Report() const { return FReport; }
    // The item whose DataSetName equals the name (ASCII letters without case), or null.
    TfrxDataSetItem *Find(const QString &Name) const;
    // The item that refers to the data source, or null.
    TfrxDataSetItem *Find(const TfrxComponent *DataSet) const;
    // Removes every item that refers to the data source.
    void Remove(const TfrxComponent *DataSet);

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

// ---- Styles --------------------------------------------------------------------------

class TfrxStyles;

class TfrxStyleItem : public TfrxCollectionItem
{
    FRX_DECLARE_CLASS(TfrxStyleItem, TfrxCollectionItem)
public:
    TfrxStyleItem();
    const QString &Name() const { return FName; }
    // Raises EfrxError ("Duplicate name") when another item of the
    // collection has that name (letter case ignored); the old name stays.
    void SetName(const QString &Value);
    TColor Color = clNone;
    TFont *Font() const { return const_cast<TFont *>(&FFont); }
    QString GetInheritedName() const override;
    void Assign(const TfrxPersistent *Source) override;

private:
    QString FName;
    TFont FFont;
};

class TfrxStyles : public TfrxTypedCollection<TfrxStyleItem>
{
public:
    explicit TfrxStyles(TfrxComponent *report = nullptr) : FReport(report) {}
    TfrxComponent *Report() const { return FReport; }
    QString Name;
    // The style of that name (letter case ignored), or null.
    TfrxStyleItem *Find(const QString &Name) const;

private:
    TfrxComponent *FReport;
};

// Registers TfrxStyleItem (the one collection item class report files may name).
void frxRegisterReportCollectionClasses();
