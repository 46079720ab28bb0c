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

const TfrxPropInfo *TfrxClassInfo::FindProp(QStringView name) const
{
    auto it = FIndex.constFind(name.toString().toCaseFolded());
    return it == FIndex.constEnd() ? nullptr : &Props[size_t(*it)];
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
    const QString key = p.Name.toCaseFolded();
    auto it = FIndex.constFind(key);
    if (it != FIndex.constEnd()) {
        TfrxPropInfo &slot = Props[size_t(*it)];
        slot = std::move(p);
        return slot;
    }
    FIndex.insert(key, int(Props.size()));
    Props.push_back(std::move(p));
    return Props.back();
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

QList<const TfrxClassInfo *> TfrxClassRegistry::Classes() const
{
    return FOrder;
}
