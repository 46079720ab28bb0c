/*
 * Implements the class tables declared in the header: case-insensitive property lookup,
 * incremental index upkeep while a table is built, ancestry tests, kind bits, exact ordinal
 * ranges, the table-driven Assign and the class-name registry. Lookup goes through an
 * open-addressing hash of ASCII-folded names (FSlots plus FFolded, kept in step with Props by
 * AddProp and Reindex). Lookup falls back to a linear scan once a non-ASCII name is declared or
 * the name is long. frxBuildClassInfo calls SetKinds, then AddProp for each property, then
 * FinishProps.
 */
#include "report/model/frxClassDecl.h"

#include "report/model/frxFont.h"

#include <cstdint>
#include <cstring>

// Returns the first match, so members that differ only in case all resolve to the lowest ordinal.
int TfrxEnumType::IndexOf(QStringView member) const
{
    for (int i = 0; i < Members.size(); ++i)
        if (QStringView(Members[i]).compare(member, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TfrxEnumType frxMakeEnumType(const char *name, std::initializer_list<const char *> members)
{
    TfrxEnumType t;
    t.Name = QString::fromLatin1(name);
    // Members keep the given order, so a member's position is its ordinal.
    for (const char *m : members)
        t.Members << QString::fromLatin1(m);
    return t;
}

const TfrxEnumType &frxBooleanType()
{
    static const TfrxEnumType t{QStringLiteral("Boolean"), {QStringLiteral("False"), QStringLiteral("True")}};
    return t;
}

namespace {

// Property names are ASCII identifiers; other characters fold as Qt folds them.
inline char16_t foldUnit(char16_t c)
{
    // ASCII fast path: 'H' (72) becomes 'h' (104); other ASCII characters stay as they are.
    if (c < 128)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return QChar::toCaseFolded(c);
}

inline char foldByte(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// FNV-1a over the folded bytes; the final xor-shift mixes high bits into the low bits, which are
// the only ones the slot mask keeps.
inline std::uint32_t hashFolded(const char *s, qsizetype n)
{
    std::uint32_t h = 2166136261u;
    for (qsizetype i = 0; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(s[i])) * 16777619u;
    return h ^ (h >> 16);
}

bool sameName(const QString &prop, QStringView name)
{
    // Units are folded only when they differ, and a fold that would change the length is never
    // considered.
    if (prop.size() != name.size())
        return false;
    const char16_t *a = reinterpret_cast<const char16_t *>(prop.utf16());
    const char16_t *b = reinterpret_cast<const char16_t *>(name.utf16());
    for (qsizetype i = 0; i < name.size(); ++i)
        if (a[i] != b[i] && foldUnit(a[i]) != foldUnit(b[i]))
            return false;
    return true;
}

bool isAscii(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() >= 128)
            return false;
    return true;
}

} // namespace

void TfrxClassInfo::Reindex()
{
    // Smallest power of two that is at least 8 and at least twice the property count (5
    // properties: 10, so 16). The mask then replaces a modulo, and at least half the slots stay
    // empty, so every probe meets an empty slot.
    size_t size = 8;
    while (size < Props.size() * 2)
        size *= 2;
    FSlots.assign(size, TSlot{});
    FFolded.resize(Props.size());
    FWideNames = false;
    for (size_t i = 0; i < Props.size(); ++i) {
        const QString &name = Props[i].Name;
        QByteArray folded(name.size(), Qt::Uninitialized);
        for (qsizetype k = 0; k < name.size(); ++k)
            folded[k] = char(foldUnit(name[k].unicode()));
        if (!isAscii(name))
            FWideNames = true;
        FFolded[i] = folded;
        const std::uint32_t h = hashFolded(folded.constData(), folded.size());
        size_t at = h & (size - 1);
        // Linear probing: the next free slot after the home slot, wrapping around.
        while (FSlots[at].Index >= 0)
            at = (at + 1) & (size - 1);
        FSlots[at] = TSlot{h, int(i)};
    }
}

const TfrxPropInfo *TfrxClassInfo::FindFolded(const char *folded, qsizetype n, std::uint32_t hash) const
{
    const size_t mask = FSlots.size() - 1;
    // The loop ends at the first empty slot, which Reindex and AddProp keep in place by limiting
    // the load to half.
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const TSlot &s = FSlots[at];
        if (s.Index < 0)
            return nullptr;
        // Comparing the stored hash first skips the byte comparison for most colliding slots.
        if (s.Hash != hash)
            continue;
        const QByteArray &f = FFolded[size_t(s.Index)];
        if (f.size() == n && std::memcmp(f.constData(), folded, size_t(n)) == 0)
            return &Props[size_t(s.Index)];
    }
}

const TfrxPropInfo *TfrxClassInfo::FindProp(QStringView name) const
{
    // A table with no properties has no slots, and masking with size 0 would be invalid.
    if (FSlots.empty())
        return nullptr;
    if (!FWideNames) {
        // Fold into ASCII bytes; a character that does not fold to ASCII
        // matches no (ASCII) property name.
        char stack[64];
        // Names up to 64 units are folded on the stack ("HAlign" becomes "halign"); longer names
        // take the linear scan.
        if (name.size() <= qsizetype(sizeof stack)) {
            for (qsizetype i = 0; i < name.size(); ++i) {
                const char16_t c = foldUnit(name[i].unicode());
                if (c >= 128)
                    return nullptr;
                stack[i] = char(c);
            }
            return FindFolded(stack, name.size(), hashFolded(stack, name.size()));
        }
    }
    for (const TfrxPropInfo &p : Props)
        if (sameName(p.Name, name))
            return &p;
    return nullptr;
}

const TfrxPropInfo *TfrxClassInfo::FindProp(QByteArrayView name) const
{
    char stack[64];
    // Wide tables and names over 64 bytes go through the QString overload, which picks the scan.
    if (FWideNames || name.size() > qsizetype(sizeof stack))
        return FindProp(QStringView(QString::fromUtf8(name)));
    if (FSlots.empty())
        return nullptr;
    const char *d = name.data();
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = d[i];
        // A byte of 128 or more begins a multi-byte UTF-8 sequence; decoding it needs the full
        // text form.
        if (static_cast<unsigned char>(c) >= 128)
            return FindProp(QStringView(QString::fromUtf8(name)));
        stack[i] = foldByte(c);
    }
    return FindFolded(stack, n, hashFolded(stack, n));
}

bool TfrxClassInfo::InheritsFrom(const TfrxClassInfo &other) const
{
    // The walk starts at this class, so a class inherits from itself.
    for (const TfrxClassInfo *c = this; c; c = c->Parent)
        if (c == &other)
            return true;
    return false;
}

bool TfrxClassInfo::InheritsFrom(QStringView className) const
{
    for (const TfrxClassInfo *c = this; c; c = c->Parent)
        if (QStringView(c->ClassName).compare(className, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The name bytes are set here, before either branch, so a replacing property gets them too.
TfrxPropInfo &TfrxClassInfo::AddProp(TfrxPropInfo p)
{
    p.NameBytes = p.Name.toUtf8();
    if (const TfrxPropInfo *same = FindProp(QStringView(p.Name))) {
        // The pointer's offset gives the index; the replacement keeps its position, and its folded
        // name and slot stay valid because the names match up to case.
        TfrxPropInfo &slot = Props[size_t(same - Props.data())];
        slot = std::move(p);
        return slot;
    }
    Props.push_back(std::move(p));
    // Every class table is built at start-up, property by property: the
    // index grows by one entry, and is only rebuilt when it has to grow.
    const QString &name = Props.back().Name;
    // The first property (0 slots) and any growth past half load rebuild everything: with 8 slots
    // the fifth property gives 8 < 10, so the table grows to 16. A non-ASCII name also rebuilds,
    // so that Reindex sets FWideNames.
    if (FSlots.size() < Props.size() * 2 || !isAscii(name)) {
        Reindex();
        return Props.back();
    }
    QByteArray folded(name.size(), Qt::Uninitialized);
    for (qsizetype k = 0; k < name.size(); ++k)
        folded[k] = char(foldUnit(name[k].unicode()));
    const std::uint32_t h = hashFolded(folded.constData(), folded.size());
    FFolded.push_back(std::move(folded));
    // Same probing as Reindex; here the new property's index is the last one.
    const size_t mask = FSlots.size() - 1;
    size_t at = h & mask;
    while (FSlots[at].Index >= 0)
        at = (at + 1) & mask;
    FSlots[at] = TSlot{h, int(Props.size() - 1)};
    return Props.back();
}

void TfrxClassInfo::SetKinds()
{
    static const struct
    {
        const char *Name;
        TfrxClassKind Kind;
    } kinds[] = {{"TfrxReport", ckReport},   {"TfrxPage", ckPage}, {"TfrxDialogPage", ckDialogPage},
                 {"TfrxBand", ckBand},       {"TfrxNullBand", ckNullBand}, {"TfrxView", ckView},
                 {"TfrxCustomMemoView", ckCustomMemoView}};
    // The parent table is built before its child, so its bits are final when they are copied; the
    // names below match exactly, case included.
    Kinds = Parent ? Parent->Kinds : 0;
    for (const auto &k : kinds)
        if (ClassName == QLatin1StringView(k.Name))
            Kinds |= k.Kind;
}

namespace {

// Whether every member of `t` reads back as itself (no two share a name up
// to case: reading by name gives the first of them).
bool distinctMembers(const TfrxEnumType &t)
{
    const QStringList &m = t.Members;
    for (qsizetype i = 1; i < m.size(); ++i)
        for (qsizetype k = 0; k < i; ++k)
            if (m[k].size() == m[i].size() && m[k].compare(m[i], Qt::CaseInsensitive) == 0)
                return false;
    return true;
}

} // namespace

void TfrxClassInfo::FinishProps()
{
    // An ordinal is written as a decimal (an Int64 as its low 32 bits, an
    // enumeration by member name) and read back with the checks of its kind.
    for (TfrxPropInfo &p : Props) {
        // An empty range: IsOrdExact fails for every value, so every value goes through the copy
        // filter.
        std::int64_t lo = 1, hi = 0; // none
        switch (p.Kind) {
        case TfrxPropKind::Integer:
        case TfrxPropKind::Int64:
            // Int64 gets the 32-bit range because only the low 32 bits are written.
            lo = INT32_MIN;
            hi = INT32_MAX;
            break;
        case TfrxPropKind::Char:
            lo = 0;
            hi = 0xFFFF;
            break;
        case TfrxPropKind::Set: {
            const qsizetype members = p.EnumType ? p.EnumType->Members.size() : 32;
            lo = 0;
            // With 3 members, hi = 7; with 32 or more members, or no element type, it is the full
            // 32-bit mask.
            hi = members >= 32 ? std::int64_t(UINT32_MAX) : (std::int64_t(1) << members) - 1;
            break;
        }
        case TfrxPropKind::Enum:
            // Only distinct member names read back as their own ordinals; for Boolean that is
            // 0..1.
            if (p.EnumType && !p.EnumType->Members.isEmpty() && distinctMembers(*p.EnumType)) {
                lo = 0;
                hi = p.EnumType->Members.size() - 1;
            }
            break;
        default: break;
        }
        p.OrdExactLo = lo;
        p.OrdExactHi = hi;
    }
}

const TfrxClassInfo &TfrxPersistent::StaticClassInfo()
{
    static const TfrxClassInfo info = [] {
        TfrxClassInfo i;
        i.ClassName = QStringLiteral("TPersistent");
        return i;
    }();
    return info;
}

void TfrxPersistent::Assign(const TfrxPersistent *source)
{
    // No source, or assigning to itself, leaves the object unchanged.
    if (!source || source == this)
        return;
    const TfrxClassInfo &mine = ClassInfo();
    for (const TfrxPropInfo &sp : source->ClassInfo().Props) {
        // Lookup is by name in the target's own table, so objects of different classes exchange
        // the properties that share a name and kind.
        const TfrxPropInfo *dp = mine.FindProp(sp.Name);
        if (!dp || dp->Kind != sp.Kind)
            continue;
        switch (sp.Kind) {
        case TfrxPropKind::Float:
            if (dp->SetFloat)
                dp->SetFloat(*this, sp.GetFloat(*source));
            break;
        case TfrxPropKind::String:
        case TfrxPropKind::Variant:
        case TfrxPropKind::Event:
        case TfrxPropKind::StringList:
        case TfrxPropKind::WideStringList:
            if (dp->SetStr)
                dp->SetStr(*this, sp.GetStr(*source));
            break;
        case TfrxPropKind::Object: {
            TfrxPersistent *d = dp->GetObject(*this);
            const TfrxPersistent *s = sp.GetObject(*source);
            // Sub-objects are never replaced; their contents are assigned recursively.
            if (d && s)
                d->Assign(s);
            break;
        }
        case TfrxPropKind::Reference:
            if (dp->SetRef)
                dp->SetRef(*this, sp.GetRef(*source));
            break;
        // The remaining kinds are the ordinals.
        default:
            if (dp->SetOrd)
                dp->SetOrd(*this, sp.GetOrd(*source));
            break;
        }
    }
}

TfrxClassRegistry &TfrxClassRegistry::Instance()
{
    static TfrxClassRegistry r;
    return r;
}

void TfrxClassRegistry::Register(const TfrxClassInfo &info)
{
    // The first table registered under a name wins; later ones are ignored and do not change the
    // order.
    if (FByName.contains(info.ClassName))
        return;
    FByName.insert(info.ClassName, &info);
    FOrder.append(&info);
}

const TfrxClassInfo *TfrxClassRegistry::Find(QStringView className) const
{
    // The view is copied into a QString because the hash is keyed by QString; the comparison is
    // exact, unlike InheritsFrom.
    return FByName.value(className.toString(), nullptr);
}

const TfrxClassInfo *TfrxClassRegistry::Find(const QString &className) const
{
    return FByName.value(className, nullptr);
}

QList<const TfrxClassInfo *> TfrxClassRegistry::Classes() const
{
    return FOrder;
}
