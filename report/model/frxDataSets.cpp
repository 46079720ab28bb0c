/*
 * Defines the data sources that reports read records from, the base of non-visual report
 * components, and one process-wide list of live sources with its lookups. Each TfrxDataSet adds
 * itself to that list when built and removes itself when destroyed; name lookups, listing and the
 * setters of the user name and Enabled flag all take the list's recursive lock. The base cursor
 * only counts RecNo against a counted range and defers to host handlers for moves, end tests and
 * values. User sources take values from callbacks, and database sources keep sorted field names
 * and "field=alias" lines.
 */
#include "report/model/frxDataSets.h"

#include <QMetaType>

#include <algorithm>
#include <cmath>

#include "common/frxFormat.h"
#include "common/frxRes.h"
#include "platform/frxCanvas.h"
#include "report/model/frxCSVDataSet.h"
#include "report/model/frxPages.h"

// ---- Values ------------------------------------------------------------------------------

QVariant frxNullValue()
{
    return QVariant::fromValue(nullptr);
}

bool frxIsNullValue(const QVariant &Value)
{
    // Counts both the unassigned QVariant and one holding nullptr as Null, so frxValueToText gives
    // "" for either.
    return !Value.isValid() || Value.isNull();
}

QString frxValueToText(const QVariant &Value)
{
    if (frxIsNullValue(Value))
        return QString();
    // Booleans give the fixed words "True"/"False" rather than Qt's "true"/"false"; an int 5 falls
    // to the default branch and gives "5".
    switch (Value.typeId()) {
    case QMetaType::Bool: return Value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: return FloatToStr(Value.toDouble());
    default: return Value.toString();
    }
}

const TfrxEnumType &frxRangeBeginType()
{
    // Built once on first call, thread-safe as a function-local static; the names follow the order
    // of the enumerators in the header.
    static const TfrxEnumType t = frxMakeEnumType("TfrxRangeBegin", {"rbFirst", "rbCurrent"});
    return t;
}

const TfrxEnumType &frxRangeEndType()
{
    static const TfrxEnumType t = frxMakeEnumType("TfrxRangeEnd", {"reLast", "reCurrent", "reCount"});
    return t;
}

// ---- TfrxDialogComponent ---------------------------------------------------------------------

FRX_IMPLEMENT_ABSTRACT_COMPONENT(TfrxDialogComponent, TfrxReportComponent)

void TfrxDialogComponent::DeclareProperties(TfrxDeclare<TfrxDialogComponent> &)
{
    // The position is extra data (DefineProperties), not a property.
}

namespace {
// The side of the design-surface box, used for both width and height.
constexpr int kDialogBox = 28;
}

TfrxDialogComponent::TfrxDialogComponent(TfrxComponent *AOwner) : TfrxReportComponent(AOwner)
{
    // Clears only the csPreviewVisible bit and keeps every other inherited style bit.
    SetComponentStyle(ComponentStyle() & TfrxComponentStyles(~frxBit(csPreviewVisible)));
    SetWidth(kDialogBox);
    SetHeight(kDialogBox);
}

void TfrxDialogComponent::DefineProperties(TfrxFiler &Filer)
{
    // Base data first, then the two position integers.
    TfrxReportComponent::DefineProperties(Filer);
    // Only a component of a report has a place on its data page worth keeping.
    const bool ofReport = Report() || (Owner() && Owner()->IsReportObject());
    // The getter rounds with std::nearbyint, which under the default rounding mode goes to the
    // nearest even value on halves: Left 12.5 is written as 12, 13.5 as 14. ofReport is passed to
    // both definitions.
    Filer.DefineInteger(
        QStringLiteral("pLeft"), [this](std::int64_t v) { SetLeft(double(v)); },
        [this] { return std::int64_t(std::nearbyint(Left())); }, ofReport);
    Filer.DefineInteger(
        QStringLiteral("pTop"), [this](std::int64_t v) { SetTop(double(v)); },
        [this] { return std::int64_t(std::nearbyint(Top())); }, ofReport);
}

void TfrxDialogComponent::Draw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY)
{
    (void)ScaleX;
    (void)ScaleY;
    (void)OffsetX;
    (void)OffsetY;
    // Width and height are reset on every draw, so a box resized elsewhere shows at 28 x 28 again.
    SetWidth(kDialogBox);
    SetHeight(kDialogBox);
    if (!Canvas)
        return;
    // The corners are rounded once, and every line below is placed relative to them; x2 and y2 lie
    // one past the box.
    const int x1 = int(std::nearbyint(Left())), y1 = int(std::nearbyint(Top()));
    const int x2 = int(std::nearbyint(Left() + kDialogBox)), y2 = int(std::nearbyint(Top() + kDialogBox));

    // The caller's canvas state is saved here and put back at the end, so drawing a component
    // leaves pen, brush, font and background mode as it found them.
    const TfrxCanvasPen savedPen = Canvas->Pen();
    const TfrxCanvasBrush savedBrush = Canvas->Brush();
    const TfrxCanvasFont savedFont = Canvas->Font();
    const TfrxBkMode savedBk = Canvas->BkMode();

    Canvas->SetBrush(TfrxCanvasBrush{clBtnFace, TfrxBrushStyle::Solid});
    // QRect from two points includes both corners, so (x1, y1) to (x2 - 1, y2 - 1) covers exactly
    // 28 x 28 pixels.
    Canvas->FillRect(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)));
    // A raised edge: light outer and inner lines top and left, dark ones
    // bottom and right.
    auto line = [Canvas](TColor c, int ax, int ay, int bx, int by) {
        TfrxCanvasPen pen;
        pen.Color = c;
        Canvas->SetPen(pen);
        Canvas->MoveTo(ax, ay);
        Canvas->LineTo(bx, by);
    };
    line(cl3DLight, x1, y2 - 1, x1, y1);
    line(cl3DLight, x1, y1, x2 - 1, y1);
    line(cl3DDkShadow, x2 - 1, y1, x2 - 1, y2 - 1);
    line(cl3DDkShadow, x2 - 1, y2 - 1, x1 - 1, y2 - 1);
    // The inner ring sits one pixel inside the outer one; together they give the two-pixel raised
    // edge.
    line(clBtnHighlight, x1 + 1, y2 - 2, x1 + 1, y1 + 1);
    line(clBtnHighlight, x1 + 1, y1 + 1, x2 - 2, y1 + 1);
    line(clBtnShadow, x2 - 2, y1 + 1, x2 - 2, y2 - 2);
    line(clBtnShadow, x2 - 2, y2 - 2, x1, y2 - 2);
    // No picture is registered for any component class here, so the box
    // stays empty inside.

    TfrxCanvasFont font;
    font.Name = QStringLiteral("Tahoma");
    font.SetPointSize(8, Canvas->PixelsPerInchY());
    font.Color = clBlack;
    Canvas->SetFont(font);
    Canvas->SetBrush(TfrxCanvasBrush{clWindow, TfrxBrushStyle::Solid});
    Canvas->SetBkMode(TfrxBkMode::Opaque);
    const int w = Canvas->TextWidth(Name());
    // Centres the name under the box: for a text 40 pixels wide, x = x1 - 6, so it spans x1 - 6 to
    // x1 + 34 around the box centre x1 + 14. It starts 4 pixels below the box.
    Canvas->TextOut(x1 - (w - kDialogBox) / 2, y2 + 4, Name());

    Canvas->SetPen(savedPen);
    Canvas->SetBrush(savedBrush);
    Canvas->SetFont(savedFont);
    Canvas->SetBkMode(savedBk);
}

// ---- The global list -------------------------------------------------------------------------

TfrxGlobalDataSetList &frxGlobalDataSets()
{
    // Deliberately never destroyed (see the header).
    static TfrxGlobalDataSetList *list = new TfrxGlobalDataSetList();
    return *list;
}

QList<TfrxDataSet *> TfrxGlobalDataSetList::Snapshot()
{
    // Returns a copy, so the caller can walk it without holding the lock.
    std::lock_guard<std::recursive_mutex> l(FLock);
    return FList;
}

void TfrxGlobalDataSetList::Add(TfrxDataSet *DataSet)
{
    std::lock_guard<std::recursive_mutex> l(FLock);
    FList.append(DataSet);
}

void TfrxGlobalDataSetList::Remove(TfrxDataSet *DataSet)
{
    std::lock_guard<std::recursive_mutex> l(FLock);
    // Sources go the other way round from their making (one by one) or in
    // the same order (a report destroyed whole): looked for from both ends,
    // either way is found at once and taken out without moving the rest.
    for (qsizetype i = 0, j = FList.size() - 1; i <= j; ++i, --j) {
        if (FList[j] == DataSet) {
            FList.removeAt(j);
            return;
        }
        if (FList[i] == DataSet) {
            FList.removeAt(i);
            return;
        }
    }
}

TfrxComponent *frxDataSetReport(const TfrxDataSet *DataSet)
{
    if (!DataSet)
        return nullptr;
    // The source's report in the tree wins; the owner counts only when it is itself a report.
    if (TfrxComponent *r = DataSet->Report())
        return r;
    TfrxComponent *owner = DataSet->Owner();
    return owner && owner->IsReportObject() ? owner : nullptr;
}

TfrxDataSet *frxFindDataSet(TfrxDataSet *DataSet, const QString &Name, const TfrxComponent *Owner)
{
    if (Name.isEmpty())
        return nullptr;
    // Without an owner no lookup happens and the caller's source comes back, even when Name
    // matches another source.
    if (!Owner)
        return DataSet;
    const bool ownerIsReport = Owner->IsReportObject();
    // The whole walk holds the lock, so Count and Items stay consistent while sources are made or
    // destroyed on other threads.
    TfrxGlobalDataSetsLock lock;
    TfrxGlobalDataSetList &list = frxGlobalDataSets();
    for (int i = 0; i < list.Count(); ++i) {
        TfrxDataSet *ds = list.Items(i);
        if (ds->UserName().compare(Name, Qt::CaseInsensitive) != 0)
            continue;
        if (ownerIsReport) {
            const TfrxComponent *r = frxDataSetReport(ds);
            // A source that belongs to no report is still accepted for a report owner; only a
            // source of a different report is skipped.
            if (r && r != Owner)
                continue;
        }
        return ds;
    }
    return DataSet;
}

void frxGetDataSetList(TfrxDataSetList &List)
{
    TfrxGlobalDataSetsLock lock;
    // The result replaces List, and the names are copied under the lock.
    List.clear();
    TfrxGlobalDataSetList &list = frxGlobalDataSets();
    for (int i = 0; i < list.Count(); ++i) {
        TfrxDataSet *ds = list.Items(i);
        if (!ds->UserName().isEmpty() && ds->Enabled())
            List.append({ds->UserName(), ds});
    }
}

// ---- TfrxDataSet -----------------------------------------------------------------------------

FRX_IMPLEMENT_ABSTRACT_COMPONENT(TfrxDataSet, TfrxDialogComponent)

void TfrxDataSet::DeclareProperties(TfrxDeclare<TfrxDataSet> &d)
{
    using D = TfrxDataSet;
    d.Bool("Enabled", &D::Enabled, &D::SetEnabled).Default(true);
    d.Ord("RangeBegin", &D::RangeBegin, &D::SetRangeBegin).Enum(frxRangeBeginType()).Default(rbFirst);
    d.Ord("RangeEnd", &D::RangeEnd, &D::SetRangeEnd).Enum(frxRangeEndType()).Default(reLast);
    d.Ord("RangeEndCount", &D::RangeEndCount, &D::SetRangeEndCount).Default(0);
    d.Str("UserName", &D::UserName, [](D &ds, const QString &v) { ds.SetUserName(v); });
    // OnCheckEOF, OnFirst, OnNext and OnPrior are host handlers, never stored.
}

TfrxDataSet::TfrxDataSet(TfrxComponent *AOwner) : TfrxDialogComponent(AOwner)
{
    // The source is in the global list, and so findable by name, from construction on.
    frxGlobalDataSets().Add(this);
}

TfrxDataSet::~TfrxDataSet()
{
    // Leaving the list before dropping the report link means no lookup can reach the source while
    // it is torn down.
    frxGlobalDataSets().Remove(this);
    SetActiveReport(nullptr);
}

void TfrxDataSet::SetEnabled(bool Value)
{
    TfrxGlobalDataSetsLock lock;
    // Changed under the list's lock so that frxGetDataSetList, which reads Enabled while holding
    // that lock, never sees it mid-change.
    FEnabled = Value;
}

void TfrxDataSet::SetUserName(const QString &Value)
{
    // Checked before the lock is taken; a refused value throws and leaves FUserName as it was.
    if (Value.trimmed().isEmpty())
        throw EfrxError(frxResources().Get(QStringLiteral("prInvProp")));
    TfrxGlobalDataSetsLock lock;
    FUserName = Value;
}

void TfrxDataSet::SetName(const QString &Value)
{
    TfrxDialogComponent::SetName(Value);
    // Runs after the base rename, and only while the user name is still empty, so the first
    // non-empty name becomes the user name.
    if (!Value.isEmpty() && FUserName.isEmpty())
        SetUserName(Value);
}

void TfrxDataSet::SetActiveReport(TfrxComponent *Report)
{
    // Setting the same report again does nothing, which avoids dropping and re-registering the
    // notification.
    if (Report == FActiveReport)
        return;
    if (FActiveReport)
        RemoveFreeNotification(FActiveReport);
    FActiveReport = Report;
    if (FActiveReport)
        FreeNotification(FActiveReport);
}

void TfrxDataSet::Notification(TfrxComponent *AComponent, TfrxOperation Operation)
{
    TfrxDialogComponent::Notification(AComponent, Operation);
    // Clears only the pointer; no notification is removed, since the report is already leaving.
    if (Operation == opRemove && AComponent == FActiveReport)
        FActiveReport = nullptr;
}

void TfrxDataSet::First()
{
    FRecNo = 0;
    FEndFlag = false;
    if (OnFirst)
        OnFirst(this);
}

void TfrxDataSet::Next()
{
    FEndFlag = false;
    ++FRecNo;
    // With RangeEndCount 3: RecNo 2 moves to 3, which is not below 3, so RecNo goes back to 2, the
    // end flag is set and OnNext is skipped. With RangeEndCount 0 the first Next leaves RecNo at
    // -1.
    if (FRangeEnd == reCount && FRecNo >= FRangeEndCount) {
        FRecNo = FRangeEndCount - 1;
        FEndFlag = true;
        return;
    }
    if (OnNext)
        OnNext(this);
}

void TfrxDataSet::Prior()
{
    // No range check: RecNo may go below zero, and the end flag is left as it is.
    --FRecNo;
    if (OnPrior)
        OnPrior(this);
}

bool TfrxDataSet::EndReached() const
{
    // With reLast or reCurrent this is always false. With reCount and RangeEndCount 0 it is
    // already true right after First.
    return FRangeEnd == reCount && (FRecNo >= FRangeEndCount || FEndFlag);
}

bool TfrxDataSet::Eof()
{
    bool result = EndReached();
    // The handler gets the range answer by reference and may change it either way.
    if (OnCheckEOF)
        OnCheckEOF(this, result);
    return result;
}

int TfrxDataSet::RecordCount()
{
    // Only a range starting at the first record and counted knows its size: rbFirst with reCount 5
    // gives 5, while rbCurrent with reCount 5 gives 0.
    return FRangeBegin == rbFirst && FRangeEnd == reCount ? FRangeEndCount : 0;
}

void TfrxDataSet::Open()
{
    if (OnOpen)
        OnOpen(this);
}

void TfrxDataSet::Close()
{
    if (OnClose)
        OnClose(this);
}

QString TfrxDataSet::GetDisplayText(const QString &Index)
{
    (void)Index;
    return QString();
}

int TfrxDataSet::GetDisplayWidth(const QString &Index)
{
    (void)Index;
    return 10;
}

TfrxFieldType TfrxDataSet::GetFieldType(const QString &Index)
{
    (void)Index;
    return fftNumeric;
}

QVariant TfrxDataSet::GetValue(const QString &Index)
{
    (void)Index;
    return frxNullValue();
}

int TfrxDataSet::FieldsCount()
{
    return 0;
}

bool TfrxDataSet::IsBlobField(const QString &Name)
{
    (void)Name;
    return false;
}

void TfrxDataSet::AssignBlobTo(const QString &Name, QIODevice *Stream)
{
    (void)Name;
    (void)Stream;
}

void TfrxDataSet::GetFieldList(QStringList &List)
{
    List.clear();
}

bool TfrxDataSet::HasField(const QString &Name)
{
    QStringList fields;
    // Goes through the virtual GetFieldList, so a subclass's own field list decides.
    GetFieldList(fields);
    return fields.contains(Name, Qt::CaseInsensitive);
}

// ---- TfrxUserDataSet -------------------------------------------------------------------------

FRX_IMPLEMENT_ABSTRACT_COMPONENT(TfrxUserDataSet, TfrxDataSet)

void TfrxUserDataSet::DeclareProperties(TfrxDeclare<TfrxUserDataSet> &d)
{
    using U = TfrxUserDataSet;
    // The Fields list is stored as text and written only when it holds at least one name.
    d.Str(
        "Fields", [](const U &u) { return frxStringListText(u.FFields); },
        [](U &u, const QString &v) { u.FFields = frxStringListFromText(v); }, TfrxPropKind::StringList)
        .Stored([](const U &u) { return !u.FFields.isEmpty(); });
    // OnGetValue and OnNewGetValue are host handlers, never stored.
}

TfrxUserDataSet::TfrxUserDataSet(TfrxComponent *AOwner) : TfrxDataSet(AOwner)
{
}

void TfrxUserDataSet::CallValueHandlers(const QString &Index, QVariant &Value)
{
    if (OnGetValue)
        OnGetValue(Index, Value);
    if (OnNewGetValue)
        OnNewGetValue(this, Index, Value);
}

QVariant TfrxUserDataSet::GetValue(const QString &Index)
{
    // Starts from Null, so with no handler set, or handlers that assign nothing, the value is
    // Null.
    QVariant v = frxNullValue();
    CallValueHandlers(Index, v);
    return v;
}

QString TfrxUserDataSet::HandlersDisplayText(const QString &Index, const QString &Text)
{
    QString result = Text;
    // Unlike GetValue, each handler starts from a fresh Null: if OnGetValue sets 5 and
    // OnNewGetValue is set but assigns nothing, the result is "", not "5".
    if (OnGetValue) {
        QVariant v = frxNullValue();
        OnGetValue(Index, v);
        result = frxValueToText(v);
    }
    if (OnNewGetValue) {
        QVariant v = frxNullValue();
        OnNewGetValue(this, Index, v);
        result = frxValueToText(v);
    }
    return result;
}

QString TfrxUserDataSet::GetDisplayText(const QString &Index)
{
    // With no handler set, the answer is the empty text passed here.
    return HandlersDisplayText(Index, QString());
}

// ---- TfrxCustomDBDataSet ---------------------------------------------------------------------

FRX_IMPLEMENT_ABSTRACT_COMPONENT(TfrxCustomDBDataSet, TfrxDataSet)

void TfrxCustomDBDataSet::DeclareProperties(TfrxDeclare<TfrxCustomDBDataSet> &d)
{
    using D = TfrxCustomDBDataSet;
    // NoDefault is given where OpenDataSource below gets Default(true), which matches the member's
    // initial value.
    d.Bool(
         "CloseDataSource", [](const D &s) { return s.CloseDataSource; },
         [](D &s, bool v) { s.CloseDataSource = v; })
        .NoDefault();
    // Alias lines are stored as text, and only when there is at least one.
    d.Str(
        "FieldAliases",
        [](const D &s) { return frxStringListText(s.FFieldAliases); },
        [](D &s, const QString &v) { s.FFieldAliases = frxStringListFromText(v); }, TfrxPropKind::StringList)
        .Stored([](const D &s) { return !s.FFieldAliases.isEmpty(); });
    d.Bool(
         "OpenDataSource", [](const D &s) { return s.OpenDataSource; },
         [](D &s, bool v) { s.OpenDataSource = v; })
        .Default(true);
    // OnClose and OnOpen are host handlers, never stored.
}

TfrxCustomDBDataSet::TfrxCustomDBDataSet(TfrxComponent *AOwner) : TfrxDataSet(AOwner)
{
}

namespace {
// The parts of an alias line around its first "=".
bool splitAlias(const QString &line, QStringView &field, QStringView &alias)
{
    // Splits at the first "=" only: "CUST=Name=X" gives field "CUST" and alias "Name=X". A line
    // without "=" matches nothing.
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    // The views point into line, which stays alive in FFieldAliases for the whole loop that uses
    // them.
    field = QStringView(line).left(eq);
    alias = QStringView(line).mid(eq + 1);
    return true;
}
} // namespace

QString TfrxCustomDBDataSet::ConvertAlias(const QString &Name) const
{
    for (const QString &line : FFieldAliases) {
        QStringView field, alias;
        // With the line "CUST_NAME=Customer", ConvertAlias("customer") gives "CUST_NAME", and
        // GetAlias("cust_name") below gives "Customer".
        if (splitAlias(line, field, alias) && alias.compare(Name, Qt::CaseInsensitive) == 0)
            return field.toString();
    }
    return Name;
}

QString TfrxCustomDBDataSet::GetAlias(const QString &Name) const
{
    for (const QString &line : FFieldAliases) {
        QStringView field, alias;
        if (splitAlias(line, field, alias) && field.compare(Name, Qt::CaseInsensitive) == 0)
            return alias.toString();
    }
    return Name;
}

int TfrxCustomDBDataSet::FieldsCount()
{
    QStringList list;
    // Counts through the virtual GetFieldList, so a subclass that overrides it is counted by its
    // own list.
    GetFieldList(list);
    return int(list.size());
}

void TfrxCustomDBDataSet::AddFieldName(const QString &Name)
{
    auto less = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    // The binary search needs FFieldNames sorted by the same case-insensitive order, which holds
    // as long as names go in only through this method.
    auto it = std::lower_bound(FFieldNames.begin(), FFieldNames.end(), Name, less);
    // With the list ["Age", "Name"], adding "city" puts it between the two, while adding "NAME"
    // changes nothing.
    if (it != FFieldNames.end() && it->compare(Name, Qt::CaseInsensitive) == 0)
        return;
    FFieldNames.insert(it, Name);
}

// ---- TfrxCustomDatabase ----------------------------------------------------------------------

FRX_IMPLEMENT_ABSTRACT_COMPONENT(TfrxCustomDatabase, TfrxDialogComponent)

void TfrxCustomDatabase::DeclareProperties(TfrxDeclare<TfrxCustomDatabase> &)
{
}

TfrxCustomDatabase::TfrxCustomDatabase(TfrxComponent *AOwner) : TfrxDialogComponent(AOwner)
{
}

// ---- Registration ----------------------------------------------------------------------------

void frxRegisterDataSetClasses()
{
    // The global list is created here, before any source exists, rather than at the first
    // construction.
    frxGlobalDataSets();
    TfrxClassRegistry &r = TfrxClassRegistry::Instance();
    r.Register(TfrxDialogComponent::StaticClassInfo());
    r.Register(TfrxDataSet::StaticClassInfo());
    r.Register(TfrxUserDataSet::StaticClassInfo());
    r.Register(TfrxCustomDBDataSet::StaticClassInfo());
    r.Register(TfrxCustomDatabase::StaticClassInfo());
    r.Register(TfrxCSVDataSet::StaticClassInfo());
}
