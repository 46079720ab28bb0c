#pragma once

// Data sources: where bands and objects take their records and field values.
//
//   TfrxDialogComponent     the base of non-visual report components (a 28 x 28
//                           box on a design surface; its position is stored as
//                           the extra data "pLeft"/"pTop", not as properties)
//   TfrxDataSet             the abstract source: a record cursor (RecNo) with a
//                           range (RangeBegin/RangeEnd/RangeEndCount), fields
//                           read by name, and a user name by which reports and
//                           expressions refer to it
//   TfrxUserDataSet         field values from host callbacks; also the private
//                           row counter of every data band (a counted range with
//                           no fields)
//   TfrxCustomDBDataSet     the abstract database source (field aliases)
//   TfrxCustomDatabase      the abstract database connection
//
// How the engine walks a source:
//
//   ds->First();
//   while (!ds->Eof()) {
//       QVariant v = ds->GetValue(QStringLiteral("Company"));
//       ...
//       ds->Next();
//   }
//
// Eof follows the range: with RangeEnd = reCount the source ends after
// RangeEndCount records; with reLast or reCurrent the base source never ends
// by itself and a host decides through OnCheckEOF (a source that knows its own
// rows, such as the CSV source, ends after its last row).
//
// Field values are QVariant. Null (a field without a value) is a QVariant
// holding std::nullptr_t (frxNullValue); an invalid QVariant() is the
// unassigned value, which no source gives for a field. GetFieldType tells an
// expression how to replace a Null when the report converts nulls.
//
// Every live source is in one process-wide list (frxGlobalDataSets), in
// creation order. Adding, removing, looking up by name, listing and changing
// a user name or the Enabled flag take the list's lock, so reports on several
// threads may create, destroy and find sources at once. The cursor (RecNo and
// the end flag) belongs to the one run that walks the source and is not locked.
//
// Host handlers (OnFirst, OnCheckEOF, OnGetValue ...) are std::function
// members: never stored in files and not script event names. Exceptions they
// raise pass to the caller.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "report/model/frxComponent.h"

class QIODevice;
class TfrxDataSet;

// ---- Values ------------------------------------------------------------------------------

// The Null of field values, and the test for it (an unassigned QVariant counts
// as Null too, so a handler that forgets to assign gives Null).
QVariant frxNullValue();
bool frxIsNullValue(const QVariant &Value);
// The text form of a field value: Null "", booleans "True"/"False", floats in
// the general format with the user's decimal separator, anything else as Qt
// converts it to text.
QString frxValueToText(const QVariant &Value);

// ---- Enumerations ----------------------------------------------------------------------------

enum TfrxRangeBegin : std::uint8_t { rbFirst, rbCurrent };
enum TfrxRangeEnd : std::uint8_t { reLast, reCurrent, reCount };
enum TfrxFieldType : std::uint8_t { fftNumeric, fftString, fftBoolean, fftDateTime };

const TfrxEnumType &frxRangeBeginType(); // rbFirst, rbCurrent
const TfrxEnumType &frxRangeEndType();   // reLast, reCurrent, reCount

// ---- TfrxDialogComponent ---------------------------------------------------------------------

// A non-visual component: not copied into prepared pages, 28 x 28 on a design
// surface. Left and Top are stored rounded (halves to even) as the extra
// integers "pLeft" and "pTop" while the component belongs to a report.
class TfrxDialogComponent : public TfrxReportComponent
{
    FRX_DECLARE_CLASS(TfrxDialogComponent, TfrxReportComponent)
public:
    explicit TfrxDialogComponent(TfrxComponent *AOwner);

    // The design-surface picture: a raised button-face box of 28 x 28 at
    // (Left, Top) and the component's name centred below it in Tahoma 8.
    void Draw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY) override;
    void DefineProperties(TfrxFiler &Filer) override;
};

// ---- TfrxDataSet -----------------------------------------------------------------------------

class TfrxDataSet : public TfrxDialogComponent
{
    FRX_DECLARE_CLASS(TfrxDataSet, TfrxDialogComponent)
public:
    // Appends the source to the global list.
    explicit TfrxDataSet(TfrxComponent *AOwner);
    // Leaves the global list first, so that no lookup finds a source being torn down.
    ~TfrxDataSet() override;

    // ---- Stored properties ---------------------------------------------------------------
    // A disabled source is left out of frxGetDataSetList.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    TfrxRangeBegin RangeBegin() const { return FRangeBegin; }
    void SetRangeBegin(TfrxRangeBegin Value) { FRangeBegin = Value; }
    TfrxRangeEnd RangeEnd() const { return FRangeEnd; }
    void SetRangeEnd(TfrxRangeEnd Value) { FRangeEnd = Value; }
    int RangeEndCount() const { return FRangeEndCount; }
    void SetRangeEndCount(int Value) { FRangeEndCount = Value; }
    // The name reports and expressions use. A blank value (only blanks) is
    // refused with EfrxError "prInvProp" and the old name stays; any other
    // value is stored as given, blanks included.
    const QString &UserName() const { return FUserName; }
    virtual void SetUserName(const QString &Value);
    // Renames the component; a source without a user name takes the new
    // name as its user name (a later rename leaves the user name alone).
    void SetName(const QString &Value) override;
    // Kept for database sources (published by TfrxCustomDBDataSet).
    bool OpenDataSource = true;
    bool CloseDataSource = false;

    // ---- Cursor ------------------------------------------------------------------------------
    int RecNo() const { return FRecNo; }
    // RecNo 0, end flag off, then OnFirst.
    virtual void First();
    // RecNo + 1; with reCount, passing RangeEndCount stays on the last record
    // of the range and sets the end flag instead (OnNext is then not called).
    virtual void Next();
    // RecNo - 1, then OnPrior.
    virtual void Prior();
    // True past a counted range (EndReached); OnCheckEOF may overrule it.
    virtual bool Eof();
    // RangeEndCount for rbFirst with reCount, else 0.
    virtual int RecordCount();

    // ---- Life in a run -------------------------------------------------------------------
    // Called by TfrxReportDataSets at the start and the end of a run.
    virtual void Initialize() {}
    virtual void Finalize() {}
    // OnOpen / OnClose when set.
    virtual void Open();
    virtual void Close();
    // The report that initialised the source for its run (null before and
    // after that report is gone).
    TfrxComponent *ActiveReport() const { return FActiveReport; }
    void SetActiveReport(TfrxComponent *Report);

    // ---- Fields ------------------------------------------------------------------------------
    // Base answers: empty text, width 10, fftNumeric, Null, no fields, no blobs.
    virtual QString GetDisplayText(const QString &Index);
    virtual int GetDisplayWidth(const QString &Index);
    virtual TfrxFieldType GetFieldType(const QString &Index);
    virtual QVariant GetValue(const QString &Index);
    virtual int FieldsCount();
    virtual bool IsBlobField(const QString &Name);
    // Writes the content of a large binary field to Stream (nothing in the base).
    virtual void AssignBlobTo(const QString &Name, QIODevice *Stream);
    // Replaces List by the field names.
    virtual void GetFieldList(QStringList &List);
    // Whether GetFieldList holds Name, ignoring letter case.
    bool HasField(const QString &Name);

    // ---- Host handlers -----------------------------------------------------------------------
    std::function<void(TfrxDataSet *Sender, bool &Eof)> OnCheckEOF;
    std::function<void(TfrxDataSet *Sender)> OnFirst, OnNext, OnPrior, OnOpen, OnClose;

    void Notification(TfrxComponent *AComponent, TfrxOperation Operation) override;

protected:
    // The range test of Eof before OnCheckEOF: with reCount, RecNo at or past
    // RangeEndCount or the end flag set. Sources that know their rows add
    // their own end.
    virtual bool EndReached() const;
    void SetRecNo(int Value) { FRecNo = Value; }
    bool EndFlag() const { return FEndFlag; }

private:
    QString FUserName;
    TfrxComponent *FActiveReport = nullptr;
    int FRangeEndCount = 0;
    int FRecNo = 0;
    TfrxRangeBegin FRangeBegin = rbFirst;
    TfrxRangeEnd FRangeEnd = reLast;
    bool FEnabled = true;
    bool FEndFlag = false;
};

// ---- TfrxUserDataSet -------------------------------------------------------------------------

// Field names in Fields; values from the host: OnGetValue first, then
// OnNewGetValue with what the first left. With no handlers every value is
// Null, which makes a counted user source a plain row counter.
class TfrxUserDataSet : public TfrxDataSet
{
    FRX_DECLARE_CLASS(TfrxUserDataSet, TfrxDataSet)
public:
    explicit TfrxUserDataSet(TfrxComponent *AOwner);

    const QStringList &Fields() const { return FFields; }
    void SetFields(const QStringList &Value) { FFields = Value; }

    std::function<void(const QString &VarName, QVariant &Value)> OnGetValue;
    std::function<void(TfrxUserDataSet *Sender, const QString &VarName, QVariant &Value)> OnNewGetValue;

    // Null handed to the handlers in turn.
    QVariant GetValue(const QString &Index) override;
    // Each handler gets a fresh Null; the text of what the last one set wins.
    QString GetDisplayText(const QString &Index) override;
    int FieldsCount() override { return int(FFields.size()); }
    void GetFieldList(QStringList &List) override { List = FFields; }

protected:
    // Hands Value to OnGetValue and then OnNewGetValue (those that are set).
    void CallValueHandlers(const QString &Index, QVariant &Value);
    // The display text by the rule of GetDisplayText; Text is the answer
    // when no handler is set.
    QString HandlersDisplayText(const QString &Index, const QString &Text);

private:
    QStringList FFields;
};

// ---- Database sources (abstract) ------------------------------------------------------------

// No concrete database source exists in this program; these are the
// interfaces one would implement.
class TfrxCustomDBDataSet : public TfrxDataSet
{
    FRX_DECLARE_CLASS(TfrxCustomDBDataSet, TfrxDataSet)
public:
    explicit TfrxCustomDBDataSet(TfrxComponent *AOwner);

    // Lines "FieldName=Alias".
    const QStringList &FieldAliases() const { return FFieldAliases; }
    void SetFieldAliases(const QStringList &Value) { FFieldAliases = Value; }
    // The field name of an alias (the first line whose alias equals Name,
    // letter case ignored), else Name itself.
    QString ConvertAlias(const QString &Name) const;
    // The alias of a field name (the first line whose field equals Name),
    // else Name itself.
    QString GetAlias(const QString &Name) const;

    // The number of names GetFieldList delivers.
    int FieldsCount() override;
    void GetFieldList(QStringList &List) override { List = FFieldNames; }

protected:
    // For subclasses: adds a field name, keeping the list sorted (letter case
    // ignored) and without duplicates.
    void AddFieldName(const QString &Name);
    void ClearFieldNames() { FFieldNames.clear(); }

private:
    QStringList FFieldAliases;
    QStringList FFieldNames;
};

// The abstract database connection: every setter does nothing, every getter
// answers false or empty.
class TfrxCustomDatabase : public TfrxDialogComponent
{
    FRX_DECLARE_CLASS(TfrxCustomDatabase, TfrxDialogComponent)
public:
    explicit TfrxCustomDatabase(TfrxComponent *AOwner);

    virtual void SetConnected(bool Value) { (void)Value; }
    virtual void SetDatabaseName(const QString &Value) { (void)Value; }
    virtual void SetLoginPrompt(bool Value) { (void)Value; }
    virtual void SetParams(const QStringList &Value) { (void)Value; }
    virtual bool GetConnected() { return false; }
    virtual QString GetDatabaseName() { return QString(); }
    virtual bool GetLoginPrompt() { return false; }
    virtual QStringList GetParams() { return QStringList(); }
    virtual QString ToString() { return QString(); }
    virtual void FromString(const QString &Connection) { (void)Connection; }
    virtual void SetLogin(const QString &Login, const QString &Password) { (void)Login; (void)Password; }
};

// Describes one family of database components (none exists here).
class TfrxDBComponents
{
public:
    virtual ~TfrxDBComponents() = default;
    virtual QString GetDescription() { return QString(); }
};

// ---- The process-wide list -------------------------------------------------------------------

// A user name with its source, as the list builders deliver them.
struct TfrxDataSetEntry
{
    QString Name;
    TfrxDataSet *DataSet = nullptr;
};
using TfrxDataSetList = QList<TfrxDataSetEntry>;

// Every live TfrxDataSet in creation order, behind one recursive lock. Made
// on first use and never destroyed, so that sources destroyed late in the
// program's shutdown still find it.
class TfrxGlobalDataSetList
{
public:
    void Lock() { FLock.lock(); }
    void Unlock() { FLock.unlock(); }
    // Hold the lock while using Count/Items.
    int Count() const { return int(FList.size()); }
    TfrxDataSet *Items(int Index) const { return FList.value(Index); }
    // A copy taken under the lock.
    QList<TfrxDataSet *> Snapshot();

private:
    friend class TfrxDataSet;
    void Add(TfrxDataSet *DataSet);
    void Remove(TfrxDataSet *DataSet);

    std::recursive_mutex FLock;
    QList<TfrxDataSet *> FList;
};

TfrxGlobalDataSetList &frxGlobalDataSets();

// Holds the global list's lock for a scope.
class TfrxGlobalDataSetsLock
{
public:
    TfrxGlobalDataSetsLock() { frxGlobalDataSets().Lock(); }
    ~TfrxGlobalDataSetsLock() { frxGlobalDataSets().Unlock(); }
    TfrxGlobalDataSetsLock(const TfrxGlobalDataSetsLock &) = delete;
    TfrxGlobalDataSetsLock &operator=(const TfrxGlobalDataSetsLock &) = delete;
};

// ---- Name resolution -------------------------------------------------------------------------

// The first live source, in creation order, whose user name equals Name
// (letter case ignored), skipping sources of another report when Owner is a
// report. An empty Name gives none; no Owner, or no match, gives DataSet
// unchanged.
TfrxDataSet *frxFindDataSet(TfrxDataSet *DataSet, const QString &Name, const TfrxComponent *Owner);
// Every enabled live source with a user name, in creation order.
void frxGetDataSetList(TfrxDataSetList &List);
// The report a source belongs to: its report in the tree, else its owner
// when that is a report; null for a source of no report.
TfrxComponent *frxDataSetReport(const TfrxDataSet *DataSet);

// Registers the class tables of the data sources by name (for lookups by
// class name and the script's view). None of them is creatable by name: a
// report file cannot make a data source, it names one by its user name.
void frxRegisterDataSetClasses();
