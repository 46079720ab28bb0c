#include "report/model/frxClassDecl.h"

#include "report/model/frxFont.h"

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
    if (c < 128)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return QChar::toCaseFolded(c);
}

template <class Unit, class Fold>
std::uint32_t nameHash(const Unit *s, qsizetype n, Fold fold)
{
    std::uint32_t h = 2166136261u;
    for (qsizetype i = 0; i < n; ++i)
        h = (h ^ std::uint32_t(fold(s[i]))) * 16777619u;
    return h;
}

std::uint32_t hashName(QStringView name)
{
    return nameHash(reinterpret_cast<const char16_t *>(name.utf16()), name.size(), foldUnit);
}

bool sameName(const QString &prop, QStringView name)
{
    if (prop.size() != name.size())
        return false;
    const char16_t *a = reinterpret_cast<const char16_t *>(prop.utf16());
    const char16_t *b = reinterpret_cast<const char16_t *>(name.utf16());
    for (qsizetype i = 0; i < name.size(); ++i)
        if (a[i] != b[i] && foldUnit(a[i]) != foldUnit(b[i]))
            return false;
    return true;
}

bool sameName(const QString &prop, QByteArrayView name)
{
    if (prop.size() != name.size())
        return false;
    const char16_t *a = reinterpret_cast<const char16_t *>(prop.utf16());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t b = char16_t(static_cast<unsigned char>(name[i]));
        if (a[i] != b && foldUnit(a[i]) != foldUnit(b))
            return false;
    }
    return true;
}

} // namespace

void TfrxClassInfo::Reindex()
{
    size_t size = 8;
    while (size < Props.size() * 2)
        size *= 2;
    FSlots.assign(size, -1);
    for (size_t i = 0; i < Props.size(); ++i) {
        size_t at = hashName(Props[i].Name) & (size - 1);
        while (FSlots[at] >= 0)
            at = (at + 1) & (size - 1);
        FSlots[at] = int(i);
    }
}

const TfrxPropInfo *TfrxClassInfo::FindProp(QStringView name) const
{
    if (FSlots.empty())
        return nullptr;
    const size_t mask = FSlots.size() - 1;
    for (size_t at = hashName(name) & mask;; at = (at + 1) & mask) {
        const int i = FSlots[at];
        if (i < 0)
            return nullptr;
        if (sameName(Props[size_t(i)].Name, name))
            return &Props[size_t(i)];
    }
}

const TfrxPropInfo *TfrxClassInfo::FindProp(QByteArrayView name) const
{
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 128)
            return FindProp(QStringView(QString::fromUtf8(name)));
    if (FSlots.empty())
        return nullptr;
    const size_t mask = FSlots.size() - 1;
    const std::uint32_t h = nameHash(name.data(), name.size(), [](char c) { return foldUnit(char16_t(c)); });
    for (size_t at = h & mask;; at = (at + 1) & mask) {
        const int i = FSlots[at];
        if (i < 0)
            return nullptr;
        if (sameName(Props[size_t(i)].Name, name))
            return &Props[size_t(i)];
    }
}

bool TfrxClassInfo::InheritsFrom(const TfrxClassInfo &other) const
{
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

TfrxPropInfo &TfrxClassInfo::AddProp(TfrxPropInfo p)
{
    for (TfrxPropInfo &slot : Props)
        if (sameName(slot.Name, QStringView(p.Name))) {
            slot = std::move(p);
            return slot;
        }
    Props.push_back(std::move(p));
    Reindex();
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
    Kinds = Parent ? Parent->Kinds : 0;
    for (const auto &k : kinds)
        if (ClassName == QLatin1StringView(k.Name))
            Kinds |= k.Kind;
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
    if (!source || source == this)
        return;
    const TfrxClassInfo &mine = ClassInfo();
    for (const TfrxPropInfo &sp : source->ClassInfo().Props) {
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
            if (d && s)
                d->Assign(s);
            break;
        }
        case TfrxPropKind::Reference:
            if (dp->SetRef)
                dp->SetRef(*this, sp.GetRef(*source));
            break;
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
    if (FByName.contains(info.ClassName))
        return;
    FByName.insert(info.ClassName, &info);
    FOrder.append(&info);
}

const TfrxClassInfo *TfrxClassRegistry::Find(QStringView className) const
{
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
