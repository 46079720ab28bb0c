#include "report/model/frxComponent.h"

#include <QBuffer>
#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "common/frxFormat.h"
#include "common/frxRes.h"
#include "common/frxSharedTexts.h"
#include "common/frxXML.h"
#include "report/model/frxComponentUtils.h"
#include "report/model/frxViewInterfaces.h"
#include "report/model/frxXMLSerializer.h"

std::uint8_t frxCharset = DEFAULT_CHARSET;
std::recursive_mutex frxCS;

namespace {

std::atomic<TfrxComponentDestroyedHook> gDestroyedHook{nullptr};

// Set by frxDesignCreate while the object's constructors run.
thread_local bool tlsDesignCreating = false;

// Texts of the string table used here. The built-in table has no "prDupl",
// so that message is the key itself.
QString textDuplicateName()
{
    return frxResources().Get(QStringLiteral("prDupl"));
}

QString textCantRename(const QString &name)
{
    return Format(frxResources().Get(QStringLiteral("clCantRen")), {TfrxFormatArg(name)});
}

void appendAttr(QString &r, QLatin1StringView name, const QString &value)
{
    r.reserve(r.size() + name.size() + value.size() + 4);
    r += QLatin1Char(' ');
    r += name;
    r += QLatin1String("=\"");
    r += value;
    r += QLatin1Char('"');
}

inline char16_t foldChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

} // namespace

// ---- Free functions ------------------------------------------------------------

bool FloatDiff(double a, double b)
{
    return std::fabs(a - b) > 0.0001;
}

double Round8(double x)
{
    // nearbyint rounds half to even in the default rounding mode.
    return std::nearbyint(x * 1e8) / 1e8;
}

QString frxFoldName(const QString &name)
{
    QString r = name;
    char16_t *d = reinterpret_cast<char16_t *>(r.data());
    for (qsizetype i = 0, n = r.size(); i < n; ++i)
        d[i] = foldChar(d[i]);
    return r;
}

bool frxSameName(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    for (qsizetype i = 0, n = a.size(); i < n; ++i)
        if (pa[i] != pb[i] && foldChar(pa[i]) != foldChar(pb[i]))
            return false;
    return true;
}

std::uint32_t frxNameHash(QStringView name)
{
    std::uint32_t h = 2166136261u;
    const char16_t *p = name.utf16();
    for (qsizetype i = 0, n = name.size(); i < n; ++i)
        h = (h ^ foldChar(p[i])) * 16777619u;
    // FNV leaves the low bits of names that differ in their last digit close
    // together; the table takes its slot from the low bits.
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h;
}

namespace {

// The hashes of the names hashed lately on this thread (a copy looks each
// name up before it gives it to the new object).
std::uint32_t nameHashOf(const QString &name)
{
    static thread_local TfrxSeenTexts<std::uint32_t> seen;
    return seen.Get(name, [](const QString &n) { return frxNameHash(n); });
}

} // namespace

bool frxIsValidIdent(QStringView name)
{
    if (name.isEmpty())
        return false;
    // Most names are ASCII: judged without decoding, by a table of what
    // each character may be (1: a digit, 2: a letter or '_').
    static constexpr auto kinds = [] {
        std::array<std::uint8_t, 128> t{};
        for (int c = '0'; c <= '9'; ++c)
            t[size_t(c)] = 1;
        for (int c = 'a'; c <= 'z'; ++c)
            t[size_t(c)] = t[size_t(c - 32)] = 2;
        t['_'] = 2;
        return t;
    }();
    const char16_t *d = name.utf16();
    const qsizetype n = name.size();
    if (d[0] < 128 && kinds[d[0]] != 2)
        return false; // (an ASCII first character must be a letter or '_')
    qsizetype i = 0;
    for (; i < n && d[i] < 128; ++i)
        if (kinds[d[i]] == 0)
            return false;
    if (i == n)
        return true;
    bool first = true;
    for (char32_t c : name.toUcs4()) {
        const bool letter = c == U'_' || QChar::isLetter(c);
        const bool digit = c >= U'0' && c <= U'9';
        if (first ? !letter : !(letter || digit))
            return false;
        first = false;
    }
    return true;
}

const TfrxEnumType &frxRestrictionType()
{
    static const TfrxEnumType t{QStringLiteral("TfrxRestriction"),
                                {QStringLiteral("rfDontModify"), QStringLiteral("rfDontSize"),
                                 QStringLiteral("rfDontMove"), QStringLiteral("rfDontDelete"),
                                 QStringLiteral("rfDontEdit")}};
    return t;
}

const TfrxEnumType &frxComponentStyleType()
{
    static const TfrxEnumType t{QStringLiteral("TfrxComponentStyle"),
                                {QStringLiteral("csContainer"), QStringLiteral("csPreviewVisible"),
                                 QStringLiteral("csDefaultDiff"), QStringLiteral("csHandlesNestedProperties")}};
    return t;
}

const TfrxEnumType &frxPrintOnType()
{
    static const TfrxEnumType t{QStringLiteral("TfrxPrintOnType"),
                                {QStringLiteral("ptFirstPage"), QStringLiteral("ptLastPage"),
                                 QStringLiteral("ptOddPages"), QStringLiteral("ptEvenPages"),
                                 QStringLiteral("ptRepeatedBand")}};
    return t;
}

const TfrxEnumType &frxAlignType()
{
    static const TfrxEnumType t{QStringLiteral("TfrxAlign"),
                                {QStringLiteral("baNone"), QStringLiteral("baLeft"), QStringLiteral("baRight"),
                                 QStringLiteral("baCenter"), QStringLiteral("baWidth"), QStringLiteral("baBottom"),
                                 QStringLiteral("baClient")}};
    return t;
}

// ---- Name index of a report ----------------------------------------------------
//
// Holds every named descendant of the report by its folded name, and, per
// folded base name, a number below which CreateUniqueName knows all names
// to be taken (so that naming many objects of one kind stays linear).

// ---- Name tables ----------------------------------------------------------------

void TfrxComponent::TNameTable::Grow()
{
    std::vector<TSlot> old;
    old.swap(Slots);
    Slots.assign(old.empty() ? 16 : old.size() * 2, TSlot{});
    const size_t mask = Slots.size() - 1;
    for (const TSlot &s : old)
        if (s.C) {
            size_t at = s.Hash & mask;
            while (Slots[at].C)
                at = (at + 1) & mask;
            Slots[at] = s;
        }
}

void TfrxComponent::TNameTable::Insert(TfrxComponent *c)
{
    if (Suspended)
        return;
    if (size_t(Count + 1) * 2 > Slots.size())
        Grow();
    const size_t mask = Slots.size() - 1;
    size_t at = c->FNameHash & mask;
    while (Slots[at].C)
        at = (at + 1) & mask;
    Slots[at] = TSlot{c, c->FNameHash};
    ++Count;
}

void TfrxComponent::TNameTable::Remove(TfrxComponent *c)
{
    if (Suspended || Slots.empty())
        return;
    const size_t mask = Slots.size() - 1;
    size_t at = c->FNameHash & mask;
    while (Slots[at].C && Slots[at].C != c)
        at = (at + 1) & mask;
    if (!Slots[at].C)
        return;
    // Backward shift: later members of the run move up into the gap when
    // their home slot does not lie between the gap and where they stand.
    size_t gap = at;
    for (size_t next = (gap + 1) & mask; Slots[next].C; next = (next + 1) & mask) {
        const size_t home = Slots[next].Hash & mask;
        if (((next - home) & mask) >= ((next - gap) & mask)) {
            Slots[gap] = Slots[next];
            gap = next;
        }
    }
    Slots[gap] = TSlot{};
    --Count;
}

template <class F>
void TfrxComponent::TNameTable::ForEach(QStringView name, std::uint32_t hash, F f) const
{
    if (Slots.empty())
        return;
    const size_t mask = Slots.size() - 1;
    for (size_t at = hash & mask; Slots[at].C; at = (at + 1) & mask) {
        const TSlot &s = Slots[at];
        if (s.Hash == hash && frxSameName(s.C->FName, name) && f(s.C))
            return;
    }
}

bool TfrxComponent::TNameTable::Contains(QStringView name) const
{
    bool found = false;
    ForEach(name, frxNameHash(name), [&](TfrxComponent *) { return found = true; });
    return found;
}

// ---- Name index of a report ----------------------------------------------------
//
// Holds every named descendant of the report by its name, and, per folded
// base name, a number below which CreateUniqueName knows all names to be
// taken (so that naming many objects of one kind stays linear).

namespace {

// The reports at and above `start`, nearest first: the name indexes a
// component's name is kept in are those of the reports above its parent
// (normally just one).
template <class F>
void forEachReportAbove(const TfrxComponent *start, F f)
{
    for (const TfrxComponent *p = start; p; p = p->Parent())
        if (p->ClassInfo().Is(ckReport)) // (IsReportObject, without a call per level)
            f(const_cast<TfrxComponent *>(p));
}

} // namespace

struct TfrxComponent::TNameIndex
{
    TNameTable Names;
    QHash<QString, qint64> Marks;

    void Add(TfrxComponent *c)
    {
        if (!c->FName.isEmpty())
            Names.Insert(c);
    }

    void Remove(TfrxComponent *c)
    {
        if (c->FName.isEmpty())
            return;
        Names.Remove(c);
        if (Marks.isEmpty())
            return;
        // The name may be <base><n> for any split inside its trailing digits:
        // a freed number lowers the mark of that base.
        const QString key = frxFoldName(c->FName);
        qsizetype digitsStart = key.size();
        while (digitsStart > 0 && key[digitsStart - 1].isDigit() && key[digitsStart - 1].unicode() < 128)
            --digitsStart;
        for (qsizetype i = digitsStart; i < key.size(); ++i) {
            if (key[i] == QLatin1Char('0') || key.size() - i > 18)
                continue;
            auto it = Marks.find(key.left(i));
            if (it == Marks.end())
                continue;
            const qint64 n = key.mid(i).toLongLong();
            if (n < *it)
                *it = n;
        }
    }

    // The reports at and above a component, nearest first (normally one).
    using TReports = QVarLengthArray<TfrxComponent *, 4>;

    // What SetNameRaw does, the hash of `v` given.
    static void Rename(TfrxComponent *c, const QString &v, std::uint32_t hash);
    // The same, with the reports above c's parent already at hand.
    static void Rename(TfrxComponent *c, const QString &v, std::uint32_t hash, const TReports &reports);
    // SetParent once the checks are done, with the reports at and above
    // `value` already at hand.
    static void Reparent(TfrxComponent *c, TfrxComponent *value, const TReports &newReports);

    // A component other than `self` with this name.
    bool HasOther(QStringView name, std::uint32_t hash, const TfrxComponent *self) const
    {
        bool found = false;
        Names.ForEach(name, hash, [&](TfrxComponent *c) { return found = c != self; });
        return found;
    }
};

// ---- TfrxComponent -------------------------------------------------------------

FRX_IMPLEMENT_ABSTRACT_COMPONENT(TfrxComponent, TfrxPersistent)

void TfrxComponent::DeclareProperties(TfrxDeclare<TfrxComponent> &d)
{
    d.Ord("Tag", &TfrxComponent::Tag, &TfrxComponent::SetTag).Default(0);
}

bool TfrxComponent::IsPageObject() const
{
    return ClassInfo().Is(ckPage);
}

bool TfrxComponent::IsReportObject() const
{
    return ClassInfo().Is(ckReport);
}

TfrxComponent::TfrxComponent(TfrxComponent *AOwner)
{
    FIsDesigning = tlsDesignCreating;
    // The reports at and above the owner, found once: the nearest owns the
    // new object, and all of them index it once it is placed under the owner.
    TNameIndex::TReports reports;
    if (AOwner) {
        forEachReportAbove(AOwner, [&](TfrxComponent *r) { reports.append(r); });
        if (!reports.isEmpty())
            reports.front()->OwnerInsert(this);
    }
    FFont.SetCharset(frxCharset);
    FFont.OnChange = [this](TFont *f) { FontChanged(f); };
    FVisible = true;
    SetParentFont(true);
    // SetParent(AOwner) as seen from here (virtual calls reach this class's
    // own), without its checks: nothing is above a new object yet.
    if (AOwner)
        TNameIndex::Reparent(this, AOwner, reports);
}

void frxSetComponentDestroyedHook(TfrxComponentDestroyedHook Hook)
{
    gDestroyedHook.store(Hook);
}

TfrxComponent::~TfrxComponent()
{
    if (FWatched)
        if (TfrxComponentDestroyedHook hook = gDestroyedHook.load(std::memory_order_relaxed))
            hook(this);
    FDestroying = true;
    TfrxComponent::SetParent(nullptr);
    TfrxComponent::Clear();
    FFont.OnChange = nullptr;

    // Tell the objects that asked for it, and drop their links to us.
    const QList<TfrxComponent *> notifies = FFreeNotifies;
    FFreeNotifies.clear();
    for (TfrxComponent *c : notifies) {
        c->FFreeNotifies.removeAll(this);
        c->Notification(this, opRemove);
    }

    // Owned components that are still alive (those outside this tree).
    while (FOwnedFirst)
        delete FOwnedFirst;
    if (FOwner)
        FOwner->OwnerRemove(this);
}

// ---- Owner ---------------------------------------------------------------------

void TfrxComponent::OwnerInsert(TfrxComponent *c)
{
    c->FOwner = this;
    c->FOwnedPrev = FOwnedLast;
    c->FOwnedNext = nullptr;
    if (FOwnedLast)
        FOwnedLast->FOwnedNext = c;
    else
        FOwnedFirst = c;
    FOwnedLast = c;
    ++FOwnedCount;
    if (!c->FName.isEmpty())
        FOwnedNames.Insert(c);
}

void TfrxComponent::OwnerRemove(TfrxComponent *c)
{
    if (c->FOwner != this)
        return;
    if (c->FOwnedPrev)
        c->FOwnedPrev->FOwnedNext = c->FOwnedNext;
    else
        FOwnedFirst = c->FOwnedNext;
    if (c->FOwnedNext)
        c->FOwnedNext->FOwnedPrev = c->FOwnedPrev;
    else
        FOwnedLast = c->FOwnedPrev;
    c->FOwnedPrev = c->FOwnedNext = nullptr;
    c->FOwner = nullptr;
    --FOwnedCount;
    if (!c->FName.isEmpty())
        FOwnedNames.Remove(c);
}

QList<TfrxComponent *> TfrxComponent::Components() const
{
    QList<TfrxComponent *> r;
    r.reserve(FOwnedCount);
    for (TfrxComponent *c = FOwnedFirst; c; c = c->FOwnedNext)
        r.append(c);
    return r;
}

TfrxComponent *TfrxComponent::FindComponent(const QString &AName) const
{
    if (AName.isEmpty())
        return nullptr;
    // Several can share a name only when names were set around the checks;
    // the one given to this owner first wins.
    TfrxComponent *best = nullptr;
    int found = 0;
    if (!FOwnedNames.Suspended) {
        FOwnedNames.ForEach(AName, nameHashOf(AName), [&](TfrxComponent *c) {
            best = c;
            return ++found > 1;
        });
        if (found <= 1)
            return best;
    }
    for (TfrxComponent *c = FOwnedFirst; c; c = c->FOwnedNext)
        if (frxSameName(c->FName, AName))
            return c;
    return nullptr;
}

void TfrxComponent::ChangeOwner(TfrxComponent *NewOwner)
{
    if (NewOwner == FOwner)
        return;
    if (NewOwner && !FName.isEmpty() && NewOwner->FindComponent(FName))
        throw EComponentError(QStringLiteral("A component named %1 already exists").arg(FName));
    if (FOwner)
        FOwner->OwnerRemove(this);
    if (NewOwner)
        NewOwner->OwnerInsert(this);
}

void TfrxComponent::FreeNotification(TfrxComponent *AComponent)
{
    if (!AComponent || AComponent == this)
        return;
    if (!FFreeNotifies.contains(AComponent))
        FFreeNotifies.append(AComponent);
    if (!AComponent->FFreeNotifies.contains(this))
        AComponent->FFreeNotifies.append(this);
}

void TfrxComponent::RemoveFreeNotification(TfrxComponent *AComponent)
{
    if (!AComponent)
        return;
    FFreeNotifies.removeAll(AComponent);
    AComponent->FFreeNotifies.removeAll(this);
}

void TfrxComponent::Notification(TfrxComponent *AComponent, TfrxOperation Operation)
{
    (void)AComponent;
    (void)Operation;
}

// ---- Names ---------------------------------------------------------------------

QString TfrxComponent::BaseName() const
{
    if (FBaseNameSet)
        return FBaseName;
    QString s = ClassName();
    qsizetype i = s.indexOf(QLatin1String("Tfrx"));
    if (i >= 0)
        s.remove(i, 4);
    i = s.indexOf(QLatin1String("View"));
    if (i >= 0)
        s.remove(i, 4);
    return s;
}

TfrxComponent::TNameIndex *TfrxComponent::OwnIndex()
{
    if (!FNameIndex) {
        FNameIndex = std::make_unique<TNameIndex>();
        // Normally empty at this point; index whatever is already below.
        for (TfrxComponent *c : AllObjects())
            FNameIndex->Add(c);
    }
    return FNameIndex.get();
}

void TfrxComponent::IndexSubtreeAdd(TNameIndex *idx)
{
    idx->Add(this);
    frxForEachBelow(this, [idx](TfrxComponent *c) { idx->Add(c); });
}

void TfrxComponent::IndexSubtreeRemove(TNameIndex *idx)
{
    idx->Remove(this);
    frxForEachBelow(this, [idx](TfrxComponent *c) { idx->Remove(c); });
}

TfrxComponent::TNameIndex *TfrxComponent::ReportIndex() const
{
    for (TfrxComponent *p = FParent; p; p = p->FParent)
        if (p->IsReportObject())
            return p->OwnIndex();
    return nullptr;
}

void TfrxComponent::TNameIndex::Rename(TfrxComponent *c, const QString &v, std::uint32_t hash)
{
    // The reports above, found once for taking the name out and putting it back.
    TReports reports;
    forEachReportAbove(c->FParent, [&](TfrxComponent *r) { reports.append(r); });
    Rename(c, v, hash, reports);
}

void TfrxComponent::TNameIndex::Rename(TfrxComponent *c, const QString &v, std::uint32_t hash,
                                       const TReports &reports)
{
    for (TfrxComponent *r : reports)
        r->OwnIndex()->Remove(c);
    if (c->FOwner && !c->FName.isEmpty())
        c->FOwner->FOwnedNames.Remove(c);
    c->FName = v;
    c->FNameHash = hash;
    if (c->FOwner && !c->FName.isEmpty())
        c->FOwner->FOwnedNames.Insert(c);
    for (TfrxComponent *r : reports)
        r->OwnIndex()->Add(c);
}

void TfrxComponent::SetNameRaw(const QString &v)
{
    TNameIndex::Rename(this, v, nameHashOf(v));
}

void TfrxComponent::SetName(const QString &Value)
{
    // A change of letter case only is no rename.
    if (frxSameName(Value, FName))
        return;
    const std::uint32_t hash = nameHashOf(Value);
    // The reports above, found once: for the checks (Report() is this object
    // itself or the nearest of them) and for the name indexes.
    TNameIndex::TReports reports;
    forEachReportAbove(FParent, [&](TfrxComponent *r) { reports.append(r); });
    if (!Value.isEmpty()) {
        if (TfrxComponent *report = IsReportObject() ? this : reports.isEmpty() ? nullptr : reports.front()) {
            if (report->OwnIndex()->HasOther(Value, hash, this))
                throw EDuplicateName(textDuplicateName());
            if (FAncestor)
                throw EComponentError(textCantRename(FName));
        }
        if (!frxIsValidIdent(Value))
            throw EComponentError(QStringLiteral("'%1' is not a valid component name").arg(Value));
        if (FOwner) {
            // FindComponent(Value) without hashing the name once more.
            TfrxComponent *other = nullptr;
            int found = 0;
            FOwner->FOwnedNames.ForEach(Value, hash, [&](TfrxComponent *c) {
                other = c;
                return ++found > 1;
            });
            if (found > 1 || FOwner->FOwnedNames.Suspended)
                other = FOwner->FindComponent(Value);
            if (other && other != this)
                throw EComponentError(QStringLiteral("A component named %1 already exists").arg(Value));
        }
    }
    TNameIndex::Rename(this, Value, hash, reports); // SetNameRaw with the hash and reports at hand
}

void TfrxComponent::CreateUniqueName()
{
    const QString base = BaseName();
    const QString fbase = frxFoldName(base);
    auto taken = [this](const QString &name) {
        return FOwner && FOwner->FindComponent(name) && FOwner->FindComponent(name) != this;
    };
    if (TfrxComponent *report = Report()) {
        TNameIndex *idx = report->OwnIndex();
        qint64 n = idx->Marks.value(fbase, 1);
        // Every base<k> with k < mark is known to be taken.
        while (idx->Names.Contains(fbase + QString::number(n)))
            ++n;
        idx->Marks.insert(fbase, n);
        while (taken(base + QString::number(n)) || idx->Names.Contains(fbase + QString::number(n)))
            ++n;
        SetName(base + QString::number(n));
        return;
    }
    QSet<QString> names;
    if (FParent)
        for (TfrxComponent *c : FParent->AllObjects())
            if (!c->FName.isEmpty())
                names.insert(frxFoldName(c->FName));
    qint64 n = 1;
    while (names.contains(fbase + QString::number(n)) || taken(base + QString::number(n)))
        ++n;
    SetName(base + QString::number(n));
}

// ---- Tree ----------------------------------------------------------------------

void TfrxComponent::SetParent(TfrxComponent *Value)
{
    if (Value == FParent)
        return;
    for (TfrxComponent *p = Value; p; p = p->FParent)
        if (p == this)
            throw EfrxError(QStringLiteral("Cannot place %1 inside itself").arg(FName.isEmpty() ? ClassName() : FName));

    // Normally one report above, or none: no allocation for them.
    TNameIndex::TReports newReports;
    forEachReportAbove(Value, [&](TfrxComponent *r) { newReports.append(r); });
    TNameIndex::Reparent(this, Value, newReports);
}

void TfrxComponent::TNameIndex::Reparent(TfrxComponent *c, TfrxComponent *Value, const TReports &newReports)
{
    TReports oldReports;
    forEachReportAbove(c->FParent, [&](TfrxComponent *r) { oldReports.append(r); });

    if (TfrxComponent *parent = c->FParent) {
        QList<TfrxComponent *> &siblings = parent->FObjects;
        const qsizetype i = siblings.lastIndexOf(c);
        if (i >= 0) {
            siblings.removeAt(i);
        } else if (parent->FClearPending) {
            const qsizetype j = parent->FClearPending->indexOf(c);
            if (j >= 0)
                (*parent->FClearPending)[j] = nullptr;
        }
    }
    c->FParent = Value;
    if (Value)
        Value->FObjects.append(c);

    if (oldReports != newReports) {
        for (TfrxComponent *r : oldReports)
            if (!newReports.contains(r))
                c->IndexSubtreeRemove(r->OwnIndex());
        for (TfrxComponent *r : newReports)
            if (!oldReports.contains(r))
                c->IndexSubtreeAdd(r->OwnIndex());
    }

    if (c->FParent && !c->FDestroying)
        c->SetParentFont(c->FParentFont);
}

void TfrxComponent::SetIndex(qsizetype index)
{
    if (!FParent)
        return;
    QList<TfrxComponent *> &siblings = FParent->FObjects;
    const qsizetype from = siblings.lastIndexOf(this);
    if (from < 0)
        return;
    siblings.move(from, std::clamp<qsizetype>(index, 0, siblings.size() - 1));
}

const QList<TfrxComponent *> &TfrxComponent::AllObjects() const
{
    FAllObjects.clear();
    frxForEachBelow(this, [this](TfrxComponent *c) { FAllObjects.append(c); });
    return FAllObjects;
}

TfrxComponent *TfrxComponent::FindObject(const QString &AName) const
{
    // An empty name names nothing (unnamed objects are not found by it).
    if (AName.isEmpty())
        return nullptr;
    if (FNameIndex && IsReportObject()) {
        // A report knows the names of all its descendants.
        TfrxComponent *only = nullptr;
        int found = 0;
        FNameIndex->Names.ForEach(AName, nameHashOf(AName), [&](TfrxComponent *c) {
            only = c;
            return ++found > 1;
        });
        if (found == 0)
            return nullptr;
        if (found == 1)
            return only;
        // Several names equal up to case: the first in pre-order wins.
    }
    QList<const TfrxComponent *> stack;
    stack.reserve(64);
    for (auto it = FObjects.crbegin(); it != FObjects.crend(); ++it)
        stack.append(*it);
    while (!stack.isEmpty()) {
        const TfrxComponent *c = stack.takeLast();
        if (frxSameName(c->FName, AName))
            return const_cast<TfrxComponent *>(c);
        for (auto it = c->FObjects.crbegin(); it != c->FObjects.crend(); ++it)
            stack.append(*it);
    }
    return nullptr;
}

TfrxComponent *TfrxComponent::Page() const
{
    for (const TfrxComponent *p = this; p; p = p->FParent)
        if (p->IsPageObject())
            return const_cast<TfrxComponent *>(p);
    return nullptr;
}

TfrxComponent *TfrxComponent::Report() const
{
    for (const TfrxComponent *p = this; p; p = p->FParent)
        if (p->ClassInfo().Is(ckReport)) // (IsReportObject, without a call per level)
            return const_cast<TfrxComponent *>(p);
    return nullptr;
}

void TfrxComponent::Clear()
{
    // Nothing below and no name index to drop (most objects destroyed):
    // nothing to do.
    if (FObjects.isEmpty() && !FNameIndex)
        return;
    QList<TfrxComponent *> pending;
    pending.swap(FObjects);
    QList<TfrxComponent *> *savedPending = FClearPending;
    FClearPending = &pending;

    QList<TfrxComponent *> reports;
    if (!FDestroying)
        forEachReportAbove(this, [&](TfrxComponent *r) { reports.append(r); });
    // A report emptied whole (the usual case: a load, or its destruction)
    // drops its name index at once rather than name by name; what stays
    // (ancestor children) is indexed again. A report that never needed its
    // index does not build one here just to take the objects out of it.
    const bool whole = reports.size() == 1 && reports[0] == this;
    TNameIndex *wholeIndex = whole ? FNameIndex.get() : nullptr;
    if (whole) {
        reports.clear();
        if (wholeIndex) {
            wholeIndex->Names.Clear();
            wholeIndex->Marks.clear();
        }
        // The same for the table of the owned components: the objects go
        // without taking themselves out of it one by one, and those that
        // stay are entered again at the end.
        FOwnedNames.Clear();
        FOwnedNames.Suspended = true;
    }
    auto reindexOwned = [&] {
        if (!whole)
            return;
        FOwnedNames.Clear();
        for (TfrxComponent *c = FOwnedFirst; c; c = c->FOwnedNext)
            if (!c->FName.isEmpty())
                FOwnedNames.Insert(c);
    };

    try {
        for (qsizetype i = 0; i < pending.size(); ++i) {
            TfrxComponent *c = pending[i];
            if (!c)
                continue; // went away while an earlier child was destroyed
            // Ancestor children stay, emptied; but an object being destroyed
            // takes all its children with it (they would be left with a
            // dangling parent otherwise).
            if (c->FAncestor && !FDestroying) {
                FObjects.append(c);
                pending[i] = nullptr;
                c->Clear();
                if (wholeIndex)
                    c->IndexSubtreeAdd(wholeIndex);
                continue;
            }
            pending[i] = nullptr;
            for (TfrxComponent *r : reports)
                c->IndexSubtreeRemove(r->OwnIndex());
            c->FParent = nullptr;
            delete c;
        }
    } catch (...) {
        // Keep whatever was not handled yet in the tree.
        for (TfrxComponent *c : pending)
            if (c) {
                FObjects.append(c);
                if (wholeIndex)
                    c->IndexSubtreeAdd(wholeIndex);
            }
        reindexOwned();
        FClearPending = savedPending;
        throw;
    }
    reindexOwned();
    FClearPending = savedPending;
    // The storage stays for the children to come (a copy or a load refills
    // the object at once).
    if (FObjects.isEmpty() && !FDestroying) {
        pending.clear();
        FObjects.swap(pending);
    }
}

// ---- Geometry ------------------------------------------------------------------

void TfrxComponent::SetLeft(double Value)
{
    if (!FIsDesigning || !frxInSet(FRestrictions, rfDontMove))
        FLeft = Value;
}

void TfrxComponent::SetTop(double Value)
{
    if (!FIsDesigning || !frxInSet(FRestrictions, rfDontMove))
        FTop = Value;
}

void TfrxComponent::SetWidth(double Value)
{
    if (!FIsDesigning || !frxInSet(FRestrictions, rfDontSize))
        FWidth = Value;
}

void TfrxComponent::SetHeight(double Value)
{
    if (!FIsDesigning || !frxInSet(FRestrictions, rfDontSize))
        FHeight = Value;
}

void TfrxComponent::SetBounds(double ALeft, double ATop, double AWidth, double AHeight)
{
    SetLeft(ALeft);
    SetTop(ATop);
    SetWidth(AWidth);
    SetHeight(AHeight);
}

double TfrxComponent::AbsLeft() const
{
    double r = 0;
    for (const TfrxComponent *c = this; c; c = c->FParent) {
        r += c->FLeft;
        if (!c->FParent || c->FParent->ClassInfo().Is(ckDialogPage))
            break;
    }
    return r;
}

double TfrxComponent::AbsTop() const
{
    double r = 0;
    for (const TfrxComponent *c = this; c; c = c->FParent) {
        r += c->FTop;
        if (!c->FParent || c->FParent->ClassInfo().Is(ckDialogPage))
            break;
    }
    return r;
}

void TfrxComponent::SetVisible(bool Value)
{
    FVisible = Value;
}

// ---- Font ----------------------------------------------------------------------

void TfrxComponent::SetFont(const TFont *Value)
{
    if (Value)
        FFont.Assign(Value);
    FParentFont = false;
}

void TfrxComponent::SetParentFont(bool Value)
{
    if (Value && FParent)
        SetFont(FParent->Font());
    FParentFont = Value;
}

void TfrxComponent::FontChanged(TFont *Sender)
{
    (void)Sender;
    FParentFont = false;
    for (TfrxComponent *c : std::as_const(FObjects))
        if (c->FParentFont)
            c->SetParentFont(true);
}

// ---- Alignment -----------------------------------------------------------------

bool TfrxComponent::IsAlignView() const
{
    return ClassInfo().Is(ckView);
}

TfrxAlign TfrxComponent::GetAlign() const
{
    const TfrxPropInfo *p = ClassInfo().FindProp(u"Align");
    if (!p || !p->IsOrdinal() || !p->GetOrd)
        return baNone;
    const std::int64_t v = p->GetOrd(*this);
    return v >= baNone && v <= baClient ? TfrxAlign(v) : baNone;
}

namespace {

QString alignKey(double left)
{
    char buf[64];
    if (left >= 0)
        std::snprintf(buf, sizeof buf, "1%9.2f", left);
    else
        std::snprintf(buf, sizeof buf, "0%9.2f", -left);
    return QString::fromLatin1(buf);
}

} // namespace

void TfrxComponent::AlignChildren()
{
    struct Item
    {
        TfrxComponent *View;
        QString Key;
    };
    // Most bands align nothing: leave before the sort keys are made (prepared
    // pages are rebuilt through here page after page).
    bool any = false;
    for (const TfrxComponent *c : std::as_const(FObjects))
        if (c->IsAlignView() && c->GetAlign() != baNone) {
            any = true;
            break;
        }
    if (!any)
        return;
    // Views with equal keys end up in reverse order of Objects: sort the
    // reversed list stably. Keys hold only digits, spaces, '.' and the
    // leading group digit, for which the locale order is the code order.
    std::vector<Item> list;
    for (auto it = FObjects.crbegin(); it != FObjects.crend(); ++it)
        if ((*it)->IsAlignView())
            list.push_back({*it, alignKey((*it)->Left())});
    std::stable_sort(list.begin(), list.end(), [](const Item &a, const Item &b) { return a.Key < b.Key; });

    const qsizetype count = qsizetype(list.size());
    auto alignView = [&](TfrxComponent *v, qsizetype n, int dir) {
        const TfrxAlign va = v->GetAlign();
        TfrxComponent *nb = nullptr;
        for (qsizetype j = n; j >= 0 && j < count; j -= dir) {
            TfrxComponent *c = list[size_t(j)].View;
            if (c == v)
                continue;
            const bool overlap = c->AbsTop() < v->AbsTop() + v->Height() - 0.0001 &&
                                 v->AbsTop() < c->AbsTop() + c->Height() - 0.0001;
            if (!overlap)
                continue;
            if (va == baWidth) {
                if (dir == 1 && c->Left() > v->Left())
                    continue;
                if (dir == -1 && c->Left() + c->Width() < v->Left() + v->Width())
                    continue;
            }
            nb = c;
            break;
        }
        if (dir == 1 && (va == baLeft || va == baWidth))
            v->SetLeft(nb ? nb->Left() + nb->Width() : 0);
        else if (va == baRight)
            v->SetLeft(nb ? nb->Left() - v->Width() : Width() - v->Width());
        else if (dir == -1 && va == baWidth)
            v->SetWidth(nb ? nb->Left() - v->Left() : Width() - v->Left());
    };

    for (qsizetype i = 0; i < count; ++i) {
        TfrxComponent *v = list[size_t(i)].View;
        const TfrxAlign a = v->GetAlign();
        if (a == baLeft || a == baWidth)
            alignView(v, i, 1);
    }
    for (qsizetype i = count - 1; i >= 0; --i) {
        TfrxComponent *v = list[size_t(i)].View;
        const TfrxAlign a = v->GetAlign();
        if (a == baRight || a == baWidth)
            alignView(v, i, -1);
    }
    const QList<TfrxComponent *> objects = FObjects;
    for (TfrxComponent *v : objects) {
        if (!v->IsAlignView())
            continue;
        switch (v->GetAlign()) {
        case baCenter:
            v->SetLeft((Width() - v->Width()) / 2);
            break;
        case baBottom:
            v->SetTop(Height() - v->Height());
            break;
        case baClient:
            v->SetLeft(0);
            v->SetTop(0);
            v->SetWidth(Width());
            v->SetHeight(Height());
            break;
        default:
            break;
        }
    }
}

// ---- Copying, storing, differences ---------------------------------------------

void TfrxComponent::Assign(const TfrxPersistent *Source)
{
    const TfrxComponent *src = frx_cast<TfrxComponent>(Source);
    if (!src || src == this)
        return;
    // What a round trip through the report file form gives: all published
    // properties (defaults included), no children; the own Name stays (the
    // root element carries none).
    TfrxXMLSerializer::CopyComponent(this, const_cast<TfrxComponent *>(src), false, false);
}

void TfrxComponent::AssignAll(const TfrxComponent *Source, bool Streaming)
{
    if (!Source || Source == this)
        return;
    TfrxXMLSerializer::CopyComponent(this, const_cast<TfrxComponent *>(Source), true, Streaming);
}

void TfrxComponent::LoadFromStream(QIODevice *Stream)
{
    Clear();
    // The read's error lines go to the list of the report the object is in
    // (a report object's own override connects its callbacks and does the same).
    TfrxComponent *report = Report();
    QStringList errors;
    std::unique_lock<std::recursive_mutex> lock(frxCS, std::defer_lock);
    if (report && report->ThreadSafeLoading())
        lock.lock();
    try {
        frxLoadComponentFromStream(this, Stream, &errors);
    } catch (...) {
        if (report && !errors.isEmpty())
            report->AppendLoadErrors(errors);
        throw;
    }
    if (report && !errors.isEmpty())
        report->AppendLoadErrors(errors);
}

void TfrxComponent::SaveToStream(QIODevice *Stream, bool SaveChildren, bool SaveDefaultValues, bool Streaming)
{
    frxSaveComponentToStream(this, Stream, SaveChildren, SaveDefaultValues, Streaming);
}

QString TfrxComponent::Diff(const TfrxComponent *AComponent) const
{
    QString r;
    if (!AComponent)
        return r;
    const TfrxComponent *a = AComponent;
    if (FloatDiff(a->Left(), Left()))
        appendAttr(r, QLatin1StringView("l"), frxFloatToXML(Left()));
    if (ClassInfo().Is(ckBand) || FloatDiff(a->Top(), Top()))
        appendAttr(r, QLatin1StringView("t"), frxFloatToXML(Top()));
    bool autoWidth = false;
    if (ClassInfo().Is(ckCustomMemoView)) {
        // Every shown memo asks: the property of its class is looked up once.
        thread_local const TfrxClassInfo *lastClass = nullptr;
        thread_local const TfrxPropInfo *lastProp = nullptr;
        if (lastClass != &ClassInfo()) {
            lastProp = ClassInfo().FindProp(u"AutoWidth");
            lastClass = &ClassInfo();
        }
        if (lastProp && lastProp->GetOrd)
            autoWidth = lastProp->GetOrd(*this) != 0;
    }
    if (!autoWidth && FloatDiff(a->Width(), Width()))
        appendAttr(r, QLatin1StringView("w"), frxFloatToXML(Width()));
    if (FloatDiff(a->Height(), Height()))
        appendAttr(r, QLatin1StringView("h"), frxFloatToXML(Height()));
    if (a->Visible() != Visible())
        appendAttr(r, QLatin1StringView("Visible"), Visible() ? QStringLiteral("1") : QStringLiteral("0"));
    if (!ParentFont()) {
        const TFont &f = *Font();
        const TFont &af = *a->Font();
        if (af.Name() != f.Name())
            appendAttr(r, QLatin1StringView("Font.Name"), frxStrToXML(f.Name()));
        if (af.Size() != f.Size())
            appendAttr(r, QLatin1StringView("Font.Size"), QString::number(f.Size()));
        if (af.Color() != f.Color())
            appendAttr(r, QLatin1StringView("Font.Color"), QString::number(std::int32_t(f.Color())));
        if (af.Style() != f.Style())
            appendAttr(r, QLatin1StringView("Font.Style"), QString::number(f.Style()));
        if (af.Charset() != f.Charset())
            appendAttr(r, QLatin1StringView("Font.Charset"), QString::number(f.Charset()));
    }
    if (a->ParentFont() != ParentFont())
        appendAttr(r, QLatin1StringView("ParentFont"), ParentFont() ? QStringLiteral("1") : QStringLiteral("0"));
    if (a->Tag() != Tag())
        appendAttr(r, QLatin1StringView("Tag"), QString::number(Tag()));
    return r;
}

TfrxComponent *TfrxComponent::FindDataSet(TfrxComponent *DataSet, const QString &DSName) const
{
    if (TfrxComponent *report = Report())
        return report->FindDataSetInReport(DataSet, DSName);
    // No report to search: an empty name gives none, any other leaves the source as it is.
    return DSName.isEmpty() ? nullptr : DataSet;
}

TfrxComponent *TfrxComponent::FindDataSetInReport(TfrxComponent *DataSet, const QString &DSName) const
{
    return DSName.isEmpty() ? nullptr : DataSet;
}

QString TfrxComponent::AllDiff(const TfrxComponent *AComponent) const
{
    return frxComponentAllDiff(const_cast<TfrxComponent *>(this), AComponent);
}

void TfrxComponent::WriteNestedProperties(TfrxXMLItem *Item)
{
    (void)Item;
}

bool TfrxComponent::ReadNestedProperty(TfrxXMLItem *Item)
{
    (void)Item;
    return false;
}

TfrxComponent *frxDesignCreate(const TfrxClassInfo &Class, TfrxComponent *AOwner, int Flags)
{
    (void)Flags;
    if (!Class.Create)
        return nullptr;
    struct Restore
    {
        bool Saved = tlsDesignCreating;
        ~Restore() { tlsDesignCreating = Saved; }
    } restore;
    tlsDesignCreating = true;
    return Class.Create(AOwner);
}

TfrxComponent *frxCreateByClassName(const char *ClassName, TfrxComponent *AOwner)
{
    const TfrxClassInfo *c = TfrxClassRegistry::Instance().Find(QString::fromLatin1(ClassName));
    return c && c->Create ? c->Create(AOwner) : nullptr;
}

// ---- TfrxReportComponent -------------------------------------------------------

FRX_IMPLEMENT_ABSTRACT_COMPONENT(TfrxReportComponent, TfrxComponent)

void TfrxReportComponent::DeclareProperties(TfrxDeclare<TfrxReportComponent> &d)
{
    d.Str("Description", &TfrxReportComponent::Description, &TfrxReportComponent::SetDescription);
}

TfrxReportComponent::TfrxReportComponent(TfrxComponent *AOwner) : TfrxComponent(AOwner)
{
}

void TfrxReportComponent::BeforePrint()
{
    SetOriginalRect(TfrxRect{Left(), Top(), Width(), Height()});
}

void TfrxReportComponent::AfterPrint()
{
    const TfrxRect &r = OriginalRect();
    SetBounds(r.Left, r.Top, r.Right, r.Bottom);
}

TfrxRect TfrxReportComponent::GetRealBounds()
{
    const double l = AbsLeft();
    const double t = AbsTop();
    return TfrxRect{l, t, l + Width(), t + Height()};
}
