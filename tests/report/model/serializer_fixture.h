#pragma once

// Small report classes of the serializer tests: a stand-in report root with
// a nested collection, a container, a view with one property of every kind,
// a text object and an object with extra data. They are registered under
// names of their own ("TTest...") so that they never clash with the real
// classes; the stand-ins for TfrxReport and TfrxCustomMemoView are known to
// the serializer only through their class names and are not registered.

#include <QBuffer>
#include <QString>

#include "common/frxXML.h"
#include "report/model/frxCollections.h"
#include "report/model/frxComponent.h"
#include "report/model/frxXMLSerializer.h"

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace frxtest {

enum TTestAlign : std::uint8_t { taLeft, taRight, taCenter, taBlock };
const TfrxEnumType &TestAlignType();
const TfrxEnumType &TestFlagType(); // tfOne, tfTwo, tfThree

// A persistent helper owned by a view ("Frame." attributes); registered, but
// not a component.
class TTestFrame : public TfrxPersistent
{
    FRX_DECLARE_CLASS(TTestFrame, TfrxPersistent)
public:
    int Typ = 0;
    double FrameWidth = 1;
    TColor Color = clBlack;
};

class TTestItem : public TfrxCollectionItem
{
    FRX_DECLARE_CLASS(TTestItem, TfrxCollectionItem)
public:
    QString Name;
    int Value = 0;
    TFont Font;
    QString GetInheritedName() const override { return Name.isEmpty() ? TfrxCollectionItem::GetInheritedName() : Name; }
};

// Stands in for the report: class name "TfrxReport", handles its nested
// "Items" element itself.
class TfrxReport : public TfrxComponent
{
    FRX_DECLARE_CLASS(TfrxReport, TfrxComponent)
public:
    explicit TfrxReport(TfrxComponent *owner = nullptr);
    QString Title;
    TfrxTypedCollection<TTestItem> Items;
    TfrxReport *AncestorCopy = nullptr; // the ancestor report for Items
    void WriteNestedProperties(TfrxXMLItem *item) override;
    bool ReadNestedProperty(TfrxXMLItem *item) override;
};

class TTestPage : public TfrxComponent
{
    FRX_DECLARE_CLASS(TTestPage, TfrxComponent)
public:
    explicit TTestPage(TfrxComponent *owner);
};

class TTestView : public TfrxReportComponent
{
    FRX_DECLARE_CLASS(TTestView, TfrxReportComponent)
public:
    explicit TTestView(TfrxComponent *owner);
    void Draw(TfrxCanvas *, double, double, double, double) override {}
    void Loaded() override { ++LoadedCalls; }

    int Count = 0;
    std::int64_t Big = 0;
    int Ch = 0;
    TTestAlign Align = taLeft;
    std::uint8_t Flags = 0;
    TColor Color = clNone;
    bool Flag = false;
    QString Caption;
    QString Value; // a variant, held as its text
    QString Lines; // a string list, held as its text with CR LF line ends
    TTestView *Link = nullptr;
    TTestFrame Frame;
    int LoadedCalls = 0;
};

// Stands in for the text objects: class name "TfrxCustomMemoView" (not
// registered); TTestMemo derives from it and is registered.
class TfrxCustomMemoView : public TTestView
{
    FRX_DECLARE_CLASS(TfrxCustomMemoView, TTestView)
public:
    explicit TfrxCustomMemoView(TfrxComponent *owner) : TTestView(owner) {}
    QString Text; // lines ending with CR LF
    bool AutoWidth = false;
};

class TTestMemo : public TfrxCustomMemoView
{
    FRX_DECLARE_CLASS(TTestMemo, TfrxCustomMemoView)
public:
    explicit TTestMemo(TfrxComponent *owner) : TfrxCustomMemoView(owner) {}
};

// Extra data: an integer position and a binary blob.
class TTestData : public TfrxReportComponent
{
    FRX_DECLARE_CLASS(TTestData, TfrxReportComponent)
public:
    explicit TTestData(TfrxComponent *owner) : TfrxReportComponent(owner) {}
    void Draw(TfrxCanvas *, double, double, double, double) override {}
    void DefineProperties(TfrxFiler &filer) override;
    std::int64_t Pos = 0;
    QByteArray Blob;
};

// Registers the test classes (once).
void RegisterTestClasses();

// Whole-document helpers.
QByteArray SaveTree(TfrxComponent *root, bool saveChildren = true, bool defaults = false);
// Reads into `root` with a serializer owned by root; returns its errors.
QStringList LoadTree(TfrxComponent *root, const QByteArray &bytes);

} // namespace frxtest
