#include "report/model/frxXMLSerializer.h"

#include "report/model/frxComponentUtils.h"

#include <QBuffer>
#include <QHash>
#include <QLocale>
#include <QMutex>

#include <cmath>
#include <limits>

#include "common/frxCodePages.h"
#include "common/frxErrors.h"
#include "common/frxFormat.h"
#include "common/frxUtils.h"
#include "common/frxXML.h"
#include "report/model/frxCollections.h"
#include "report/model/frxComponent.h"
#include "report/model/frxPropData.h"

// ---- Floats --------------------------------------------------------------------

QString frxFloatToXML(double v)
{
    return frxFloatToInvariantStr(v);
}

double frxXMLToFloat(const QString &s)
{
    // A decimal number with "." or "," (no "inf", "nan" or hex forms); a
    // value too large for a double is refused as well.
    const double v = frxStrToFloat(s);
    if (!std::isfinite(v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    return v;
}

double frxXMLToBoundedFloat(const QString &s)
{
    const double v = frxXMLToFloat(s);
    if (std::fabs(v) > frxMaxFileFloat)
        throw EConvertError(QStringLiteral("'%1' is beyond the largest value a report file may hold (1E9)").arg(s));
    return v;
}

namespace {

// ---- Small helpers ------------------------------------------------------------

const QString kInherited = QStringLiteral("inherited");

QString quoted(const QString &name, const QString &value)
{
    QString r;
    r.reserve(name.size() + value.size() + 4);
    r += u' ';
    r += name;
    r += u"=\"";
    r += value;
    r += u'"';
    return r;
}

// The same, appended in place (a long value is not copied once more).
void appendQuoted(QString &out, const QString &name, const QString &value)
{
    out.reserve(out.size() + name.size() + value.size() + 4);
    out += u' ';
    out += name;
    out += u"=\"";
    out += value;
    out += u'"';
}

// Strict decimal integer with optional sign and surrounding spaces.
bool parseInt64(QStringView s, std::int64_t &out)
{
    s = s.trimmed();
    if (s.isEmpty())
        return false;
    bool neg = false;
    qsizetype i = 0;
    if (s[0] == u'+' || s[0] == u'-') {
        neg = s[0] == u'-';
        i = 1;
    }
    if (i >= s.size())
        return false;
    unsigned long long v = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + unsigned(c - u'0');
        if (v > (1ull << 63))
            return false;
    }
    if (!neg && v > (unsigned long long)std::numeric_limits<std::int64_t>::max())
        return false;
    out = neg ? -std::int64_t(v - 1) - 1 : std::int64_t(v);
    if (neg && v == 0)
        out = 0;
    return true;
}

std::int64_t readInt(const QString &value, std::int64_t lo, std::int64_t hi)
{
    std::int64_t v = 0;
    if (!parseInt64(value, v) || v < lo || v > hi)
        throw EfrxError(QStringLiteral("'%1' is not a valid integer value").arg(value));
    return v;
}

[[noreturn]] void badValue(const QString &value)
{
    throw EfrxError(QStringLiteral("'%1' is not a valid value here").arg(value));
}

// How an error line names the object whose attribute it is about.
QString objectLabel(const TfrxPersistent *obj)
{
    if (const TfrxComponent *c = frx_cast<TfrxComponent>(obj))
        if (!c->Name().isEmpty())
            return c->Name();
    return obj->ClassName();
}

// Lines joined with CR LF, one final CR LF removed.
QString listText(const QString &s)
{
    if (s.endsWith(QStringLiteral("\r\n")))
        return s.left(s.size() - 2);
    return s;
}

bool isListKind(TfrxPropKind k)
{
    return k == TfrxPropKind::StringList || k == TfrxPropKind::WideStringList;
}

// The text property of a text object (TfrxCustomMemoView and descendants).
const TfrxPropInfo *memoTextProp(const TfrxPersistent *o)
{
    if (!o || !o->InheritsFrom(u"TfrxCustomMemoView"))
        return nullptr;
    const TfrxPropInfo *p = o->ClassInfo().FindProp(u"Text");
    if (p && p->GetStr && (isListKind(p->Kind) || p->Kind == TfrxPropKind::String))
        return p;
    return nullptr;
}

// The text of a text object from its attribute value. In an old-form
// document the value holds the text's UTF-8 bytes read as 8-bit characters:
// those bytes are decoded first and the character references after them, so
// that a reference to a character outside ASCII (&#1071;) survives.
QString memoTextValue(QStringView raw, bool utf8InOldForm)
{
    if (utf8InOldForm)
        return frxXMLToStr(QString::fromUtf8(frxWideToAnsi(raw.toString(), 1251)));
    return frxXMLToStr(raw);
}

QString enumText(const TfrxPropInfo &p, std::int64_t v)
{
    if (p.EnumType && v >= 0 && v < p.EnumType->Members.size())
        return p.EnumType->Members[int(v)];
    return QString::number(v);
}

// Serializers currently reading or writing a report, so that collections and
// nested elements of that report's objects use the same one (and its errors).
QMutex gCurrentLock;
QHash<const TfrxComponent *, TfrxXMLSerializer *> &currentMap()
{
    static QHash<const TfrxComponent *, TfrxXMLSerializer *> m;
    return m;
}

struct TCurrentGuard
{
    const TfrxComponent *Key = nullptr;
    TfrxXMLSerializer *Prev = nullptr;
    bool Active = false;
    TCurrentGuard(const TfrxComponent *key, TfrxXMLSerializer *ser) : Key(key)
    {
        if (!key)
            return;
        QMutexLocker l(&gCurrentLock);
        Prev = currentMap().value(key, nullptr);
        currentMap().insert(key, ser);
        Active = true;
    }
    ~TCurrentGuard()
    {
        if (!Active)
            return;
        QMutexLocker l(&gCurrentLock);
        if (Prev)
            currentMap().insert(Key, Prev);
        else
            currentMap().remove(Key);
    }
};

// Restores the owner after a call that filled it in.
struct TOwnerGuard
{
    TfrxXMLSerializer &S;
    bool Set = false;
    TOwnerGuard(TfrxXMLSerializer &s, TfrxComponent *root) : S(s)
    {
        if (!S.Owner()) {
            S.SetOwner(root);
            Set = true;
        }
    }
    ~TOwnerGuard()
    {
        if (Set)
            S.SetOwner(nullptr);
    }
};

// A creatable component class of that exact name, or null.
const TfrxClassInfo *componentClass(QStringView name)
{
    const TfrxClassInfo *cls = TfrxClassRegistry::Instance().Find(name);
    if (!cls || !cls->IsComponent || !cls->Create)
        return nullptr;
    return cls;
}

QString cantFindClass(const QString &name)
{
    return QStringLiteral("Cannot find class ") + name;
}

} // namespace

// ---- TfrxXMLSerializer ---------------------------------------------------------

TfrxXMLSerializer::TfrxXMLSerializer(QIODevice *stream) : FStream(stream)
{
}

TfrxXMLSerializer::~TfrxXMLSerializer() = default;

void TfrxXMLSerializer::AddError(const QString &line)
{
    auto it = std::lower_bound(FErrors.begin(), FErrors.end(), line);
    if (it != FErrors.end() && *it == line)
        return;
    FErrors.insert(it, line);
}

TfrxXMLSerializer *TfrxXMLSerializer::Current(const TfrxComponent *report)
{
    if (!report)
        return nullptr;
    QMutexLocker l(&gCurrentLock);
    return currentMap().value(report, nullptr);
}

QString TfrxXMLSerializer::GetFullName(const TfrxComponent *c) const
{
    if (!c)
        return QString();
    // Without an owner to name against, the plain name stands.
    return FOwner ? frxGetFullName(FOwner, c) : c->Name();
}

// ---- Writing one object -----------------------------------------------------------

QString TfrxXMLSerializer::ObjToXML(TfrxPersistent *obj, const QString &prefix, TfrxPersistent *ancestor)
{
    QString out;
    if (!obj)
        return out;
    TfrxComponent *comp = frx_cast<TfrxComponent>(obj);
    bool wasWriting = false;
    if (comp) {
        wasWriting = comp->IsWriting();
        comp->SetIsWriting(true);
        if (!ancestor && OnGetAncestor)
            ancestor = OnGetAncestor(comp->Name());
    }
    try {
        AppendProps(out, obj, prefix, ancestor);
    } catch (...) {
        if (comp)
            comp->SetIsWriting(wasWriting);
        throw;
    }
    if (comp)
        comp->SetIsWriting(wasWriting);
    return out;
}

void TfrxXMLSerializer::AppendProps(QString &out, TfrxPersistent *obj, const QString &prefix,
                                    TfrxPersistent *ancestor)
{
    const TfrxClassInfo &cls = obj->ClassInfo();
    const TfrxClassInfo *acls = ancestor ? &ancestor->ClassInfo() : nullptr;
    for (const TfrxPropInfo &p : cls.Props) {
        if (!p.IsStored(*obj))
            continue;
        // The same property of the ancestor, when it has one of that kind.
        const TfrxPropInfo *ap = nullptr;
        if (acls) {
            ap = acls->FindProp(p.Name);
            if (ap && ap->Kind != p.Kind)
                ap = nullptr;
        }
        const bool withAncestor = ap != nullptr;
        switch (p.Kind) {
        case TfrxPropKind::Integer:
        case TfrxPropKind::Int64:
        case TfrxPropKind::Char:
        case TfrxPropKind::Set:
        case TfrxPropKind::Enum: {
            if (!p.GetOrd)
                break;
            std::int64_t v = p.GetOrd(*obj);
            if (p.Kind == TfrxPropKind::Int64)
                v = std::int32_t(std::uint32_t(std::uint64_t(v)));
            bool write;
            if (withAncestor) {
                std::int64_t av = ap->GetOrd(*ancestor);
                if (p.Kind == TfrxPropKind::Int64)
                    av = std::int32_t(std::uint32_t(std::uint64_t(av)));
                write = v != av;
            } else if (acls) {
                write = true;
            } else {
                write = SerializeDefaultValues || !p.HasDefault || v != p.DefaultOrd;
            }
            if (write)
                appendQuoted(out, prefix + p.Name, p.Kind == TfrxPropKind::Enum ? enumText(p, v) : QString::number(v));
            break;
        }
        case TfrxPropKind::Float: {
            if (!p.GetFloat)
                break;
            const double v = p.GetFloat(*obj);
            if (!withAncestor || std::fabs(v - ap->GetFloat(*ancestor)) >= 0.000001)
                appendQuoted(out, prefix + p.Name, frxFloatToXML(v));
            break;
        }
        case TfrxPropKind::String:
        case TfrxPropKind::Event: {
            if (!p.GetStr)
                break;
            const QString v = p.GetStr(*obj);
            bool write = withAncestor ? v != ap->GetStr(*ancestor) : (!v.isEmpty() || SerializeDefaultValues);
            if (write)
                appendQuoted(out, prefix + p.Name, frxStrToXML(v));
            break;
        }
        case TfrxPropKind::Variant: {
            if (!p.GetStr)
                break;
            const QString v = p.GetStr(*obj);
            if (!withAncestor || v != ap->GetStr(*ancestor))
                appendQuoted(out, prefix + p.Name, frxStrToXML(v));
            break;
        }
        case TfrxPropKind::StringList: {
            if (!p.GetStr)
                break;
            const QString v = listText(p.GetStr(*obj));
            if (!withAncestor || v != listText(ap->GetStr(*ancestor)))
                appendQuoted(out, prefix + p.Name + QStringLiteral(".Text"), frxStrToXML(v));
            break;
        }
        case TfrxPropKind::WideStringList:
            break;
        case TfrxPropKind::Reference: {
            if (!p.GetRef)
                break;
            TfrxComponent *ref = p.GetRef(*obj);
            if (withAncestor) {
                TfrxComponent *aref = ap->GetRef(*ancestor);
                if (!ref && !aref)
                    break;
                if (!ref) {
                    appendQuoted(out, prefix + p.Name, QStringLiteral("nil"));
                    break;
                }
                if (aref && ref->Name().compare(aref->Name(), Qt::CaseInsensitive) == 0)
                    break;
            }
            if (!ref)
                break;
            const QString full = GetFullName(ref);
            if (!full.isEmpty())
                appendQuoted(out, prefix + p.Name, frxStrToXML(full));
            break;
        }
        case TfrxPropKind::Object: {
            TfrxPersistent *sub = p.GetObject ? p.GetObject(*obj) : nullptr;
            if (!sub)
                break;
            TfrxPersistent *asub = withAncestor && ap->GetObject ? ap->GetObject(*ancestor) : nullptr;
            AppendProps(out, sub, prefix + p.Name + u'.', asub);
            break;
        }
        }
    }

    // The lines of a text object (escaped straight into the text: it may be long).
    if (const TfrxPropInfo *tp = memoTextProp(obj)) {
        const QString v = listText(tp->GetStr(*obj));
        const TfrxPropInfo *atp = memoTextProp(ancestor);
        if (!atp || v != listText(atp->GetStr(*ancestor))) {
            out += u' ';
            out += prefix;
            out += QStringLiteral("Text=\"");
            frxAppendStrToXML(out, v);
            out += u'"';
        }
    }

    // Extra data (not for an object that writes nested elements itself).
    const TfrxComponent *comp = frx_cast<TfrxComponent>(obj);
    if (!(comp && comp->HasComponentStyle(csHandlesNestedProperties) && HandleNestedProperties)) {
        TfrxPropDataWriter w;
        obj->DefineProperties(w);
        if (!w.Data().isEmpty()) {
            bool write = true;
            if (ancestor) {
                TfrxPropDataWriter aw;
                ancestor->DefineProperties(aw);
                write = aw.Data() != w.Data();
            }
            if (write)
                appendQuoted(out, prefix + QStringLiteral("PropData"), QString::fromLatin1(w.Data().toHex().toUpper()));
        }
    }
}

// ---- Applying attribute text -------------------------------------------------------

void TfrxXMLSerializer::XMLToObj(const QString &text, TfrxPersistent *obj)
{
    if (!obj)
        return;
    const QChar *d = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // name: up to "=", blanks around it ignored
        while (i < n && d[i].isSpace())
            ++i;
        if (i >= n)
            break;
        const qsizetype nameStart = i;
        while (i < n && d[i] != u'=' && d[i] != u'"')
            ++i;
        if (i >= n || d[i] != u'=') {
            if (i < n)
                AddError(objectLabel(obj) + QStringLiteral(": invalid attribute text: %1").arg(text.mid(nameStart, 40)));
            break;
        }
        const QStringView name = QStringView(text).mid(nameStart, i - nameStart).trimmed();
        ++i; // '='
        while (i < n && d[i].isSpace())
            ++i;
        if (i >= n || d[i] != u'"') {
            AddError(objectLabel(obj) + QStringLiteral(": invalid attribute text: %1").arg(text.mid(nameStart, 40)));
            break;
        }
        ++i;
        const qsizetype valueStart = i;
        while (i < n && d[i] != u'"')
            ++i;
        if (i >= n) {
            AddError(objectLabel(obj) + QStringLiteral(": invalid attribute text: %1").arg(text.mid(nameStart, 40)));
            break;
        }
        // A view of the value: a long text is copied once, when decoded.
        const QStringView raw = QStringView(text).mid(valueStart, i - valueStart);
        ++i; // closing quote
        if (name.isEmpty())
            continue;
        // A bad value names the object and the property it was meant for.
        try {
            ApplyAttribute(obj, name, raw);
        } catch (const EfrxError &e) {
            AddError(objectLabel(obj) + u'.' + name.toString() + QStringLiteral(": ") + e.Message());
        } catch (const std::exception &e) {
            AddError(objectLabel(obj) + u'.' + name.toString() + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    }
}

void TfrxXMLSerializer::ApplyAttribute(TfrxPersistent *obj, QStringView fullName, QStringView raw)
{
    // Descend through owned sub-objects only (never through a reference).
    QStringView name = fullName;
    for (;;) {
        const qsizetype dot = name.indexOf(u'.');
        if (dot < 0)
            break;
        const TfrxPropInfo *p = obj->ClassInfo().FindProp(name.left(dot));
        const QStringView rest = name.mid(dot + 1);
        if (p && p->Kind == TfrxPropKind::Object && p->GetObject) {
            TfrxPersistent *sub = p->GetObject(*obj);
            if (!sub)
                return;
            obj = sub;
            name = rest;
            continue;
        }
        // "List.Text": the whole text of a string list.
        if (p && isListKind(p->Kind) && p->SetStr && rest.compare(u"Text", Qt::CaseInsensitive) == 0) {
            p->SetStr(*obj, frxXMLToStr(raw));
            return;
        }
        return; // not a sub-object: the remaining name is no property here
    }

    TfrxComponent *comp = frx_cast<TfrxComponent>(obj);
    if (comp && name.size() == 1) {
        switch (name[0].unicode()) {
        case u'l': comp->SetLeft(frxXMLToBoundedFloat(raw.toString())); return;
        case u't': comp->SetTop(frxXMLToBoundedFloat(raw.toString())); return;
        case u'w': comp->SetWidth(frxXMLToBoundedFloat(raw.toString())); return;
        case u'h': comp->SetHeight(frxXMLToBoundedFloat(raw.toString())); return;
        case u'x':
        case u'u':
            if (const TfrxPropInfo *tp = memoTextProp(obj)) {
                if (tp->SetStr)
                    tp->SetStr(*obj, memoTextValue(raw, name[0] == u'u' && OldFormat));
                return;
            }
            break;
        default: break;
        }
    }
    if (name.compare(u"PropData", Qt::CaseInsensitive) == 0) {
        // Malformed extra data is ignored.
        bool hex = raw.size() % 2 == 0;
        for (QChar c : raw)
            if (!std::isxdigit(c.unicode() < 128 ? int(c.unicode()) : 0))
                hex = false;
        if (hex) {
            TfrxPropDataReader r(QByteArray::fromHex(raw.toLatin1()));
            try {
                r.ReadInto(*obj);
            } catch (...) {
            }
        }
        return;
    }
    if (comp && name.compare(u"Name", Qt::CaseInsensitive) == 0 && !obj->ClassInfo().FindProp(u"Name")) {
        if (!comp->IsReportObject())
            comp->SetName(frxXMLToStr(raw));
        return;
    }
    if (name.compare(u"Text", Qt::CaseInsensitive) == 0) {
        if (const TfrxPropInfo *tp = memoTextProp(obj)) {
            if (tp->SetStr)
                tp->SetStr(*obj, memoTextValue(raw, OldFormat));
            return;
        }
    }
    const TfrxPropInfo *p = obj->ClassInfo().FindProp(name);
    if (!p || p->IsReadOnly())
        return;
    SetPropValue(obj, *p, raw);
}

void TfrxXMLSerializer::SetPropValue(TfrxPersistent *obj, const TfrxPropInfo &p, QStringView raw)
{
    switch (p.Kind) {
    case TfrxPropKind::Integer:
    case TfrxPropKind::Int64:
        p.SetOrd(*obj, readInt(frxXMLToStr(raw), INT32_MIN, INT32_MAX));
        return;
    case TfrxPropKind::Char:
        p.SetOrd(*obj, readInt(frxXMLToStr(raw), 0, 0xFFFF));
        return;
    case TfrxPropKind::Set: {
        const QString v = frxXMLToStr(raw);
        const int members = p.EnumType ? int(p.EnumType->Members.size()) : 32;
        const std::int64_t hi = members >= 32 ? std::int64_t(UINT32_MAX) : (std::int64_t(1) << members) - 1;
        std::int64_t mask = 0;
        if (!parseInt64(v, mask))
            throw EfrxError(QStringLiteral("'%1' is not a valid integer value").arg(v));
        if (mask < 0 || mask > hi)
            badValue(v);
        p.SetOrd(*obj, mask);
        return;
    }
    case TfrxPropKind::Enum: {
        const QString v = frxXMLToStr(raw);
        const int members = p.EnumType ? int(p.EnumType->Members.size()) : 0;
        std::int64_t ord = 0;
        if (parseInt64(v, ord)) {
            if (ord < 0 || ord >= members)
                badValue(v);
        } else {
            ord = p.EnumType ? p.EnumType->IndexOf(QStringView(v).trimmed()) : -1;
            if (ord < 0)
                badValue(v);
        }
        p.SetOrd(*obj, ord);
        return;
    }
    case TfrxPropKind::Float:
        p.SetFloat(*obj, frxXMLToBoundedFloat(frxXMLToStr(raw)));
        return;
    case TfrxPropKind::String:
    case TfrxPropKind::Event:
    case TfrxPropKind::Variant:
        p.SetStr(*obj, frxXMLToStr(raw));
        return;
    case TfrxPropKind::StringList:
    case TfrxPropKind::WideStringList:
    case TfrxPropKind::Object:
        return; // only through "<Name>.Text" / "<Name>.<Prop>"
    case TfrxPropKind::Reference:
        FFixups.append(TFixup{obj, &p, frxXMLToStr(raw)});
        return;
    }
}

// ---- References ----------------------------------------------------------------------

void TfrxXMLSerializer::FixupReferences()
{
    const QList<TFixup> fixups = FFixups;
    FFixups.clear();
    for (const TFixup &f : fixups) {
        if (!f.Obj || !f.Prop || !f.Prop->SetRef)
            continue;
        TfrxComponent *found = nullptr;
        if (f.Name.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0) {
            try {
                f.Prop->SetRef(*f.Obj, nullptr);
            } catch (const EfrxError &e) {
                AddError(e.Message());
            }
            continue;
        }
        if (FOwner && !f.Name.isEmpty()) {
            found = FOwner->FindObject(f.Name);
            // Two- and three-part names address windows of a host program;
            // this program has none, so only undotted names are looked up.
            if (!found && !f.Name.contains(u'.')) {
                found = FOwner->FindComponent(f.Name);
                if (!found && FOwner->IsReportObject() && FOwner->Owner())
                    found = FOwner->Owner()->FindComponent(f.Name);
            }
        }
        // A reference of the wrong class is not set.
        const TfrxClassInfo *want = f.Prop->DeclaredClass();
        if (!found || (want && !found->InheritsFrom(*want)))
            continue;
        try {
            f.Prop->SetRef(*f.Obj, found);
        } catch (const EfrxError &e) {
            AddError(e.Message());
        }
    }
}

void TfrxXMLSerializer::CopyFixupList(QList<TFixup> &list)
{
    list.append(FFixups);
    FFixups.clear();
}

// ---- Trees ----------------------------------------------------------------------------

void TfrxXMLSerializer::WriteRootComponent(TfrxComponent *root, bool saveChildren, TfrxXMLItem *item,
                                           bool streaming)
{
    if (!root)
        return;
    TOwnerGuard og(*this, root);
    TCurrentGuard cg(FOwner ? FOwner->Report() : nullptr, this);
    std::unique_ptr<TfrxXMLDocument> doc;
    if (!item) {
        doc = std::make_unique<TfrxXMLDocument>();
        doc->SetAutoIndent(true);
        item = doc->Root();
    }
    WriteObject(root, item, true, saveChildren, streaming);
    if (OnSaveCustomData)
        OnSaveCustomData(item->Add(QStringLiteral("FrxCustomData")));
    if (doc && FStream)
        doc->SaveToStream(FStream);
}

void TfrxXMLSerializer::WriteObject(TfrxComponent *obj, TfrxXMLItem *item, bool isRoot, bool saveChildren,
                                    bool streaming)
{
    item->SetName(obj->IsAncestor() && !streaming ? kInherited : obj->ClassName());
    if (isRoot)
        item->SetText(ObjToXML(obj));
    else
        item->SetText(quoted(QStringLiteral("Name"), frxStrToXML(obj->Name())) + ObjToXML(obj));
    if (HandleNestedProperties && obj->HasComponentStyle(csHandlesNestedProperties))
        obj->WriteNestedProperties(item);
    if (!saveChildren)
        return;
    for (TfrxComponent *c : obj->Objects())
        WriteObject(c, item->Add(), false, true, streaming);
}

void TfrxXMLSerializer::ReadRootComponent(TfrxComponent *root, TfrxXMLItem *item)
{
    if (!root)
        return;
    std::unique_ptr<TfrxXMLDocument> doc;
    if (!item) {
        doc = std::make_unique<TfrxXMLDocument>();
        if (FStream)
            doc->LoadFromStream(FStream, false);
        OldFormat = doc->OldVersion();
        item = doc->Root();
    }
    TOwnerGuard og(*this, root);
    TCurrentGuard cg(FOwner ? FOwner->Report() : nullptr, this);

    QList<TfrxComponent *> loaded;
    auto finish = [&] {
        for (TfrxComponent *c : loaded)
            c->SetIsLoading(false);
    };
    try {
        const QString &n = item->Name();
        // The root object exists already: its own class name is accepted
        // even when the class is not registered for files.
        const bool inherited = n.compare(kInherited, Qt::CaseInsensitive) == 0;
        const TfrxClassInfo *cls = inherited ? nullptr : TfrxClassRegistry::Instance().Find(n);
        if (!inherited && !cls && !root->InheritsFrom(n)) {
            AddError(cantFindClass(n));
        } else if (cls && !root->InheritsFrom(n) && !cls->InheritsFrom(root->ClassName())) {
            // A page, a band or an object stored on its own is no report.
            AddError(QStringLiteral("The file holds a %1, not a %2").arg(n, root->ClassName()));
        } else {
            ReadObject(root, item, loaded);
        }
        FixupReferences();
    } catch (...) {
        finish();
        throw;
    }
    finish();
    for (TfrxComponent *c : loaded)
        if (!c->IsReportObject()) {
            try {
                c->Loaded();
            } catch (const EfrxError &e) {
                AddError(e.Message());
            }
        }
}

void TfrxXMLSerializer::ReadObject(TfrxComponent *obj, TfrxXMLItem *item, QList<TfrxComponent *> &loaded)
{
    obj->SetIsLoading(true);
    loaded.append(obj);
    XMLToObj(item->Text(), obj);
    for (int i = 0; i < item->Count(); ++i) {
        TfrxXMLItem *child = item->Items(i);
        if (HandleNestedProperties && obj->HasComponentStyle(csHandlesNestedProperties) &&
            obj->ReadNestedProperty(child))
            continue;
        ReadChild(obj, child, loaded);
    }
}

void TfrxXMLSerializer::ReadChild(TfrxComponent *parent, TfrxXMLItem *item, QList<TfrxComponent *> &loaded)
{
    const QString &n = item->Name();
    if (n.compare(QLatin1String("FrxCustomData"), Qt::CaseInsensitive) == 0) {
        if (OnGetCustomData)
            OnGetCustomData(item);
        return;
    }
    const bool inherited = n.compare(kInherited, Qt::CaseInsensitive) == 0;
    const TfrxClassInfo *cls = nullptr;
    if (!inherited) {
        // Only component classes are created here; persistent helpers
        // (frames, highlights, styles) are registered but are no objects.
        cls = componentClass(n);
        if (!cls) {
            AddError(cantFindClass(n));
            return;
        }
    }
    QString objName;
    try {
        objName = item->Prop(QStringLiteral("Name"));
    } catch (const EfrxError &e) {
        AddError(e.Message());
    }
    TfrxComponent *obj = nullptr;
    if (!objName.isEmpty() && FOwner)
        obj = FOwner->FindComponent(objName);
    if (!obj) {
        if (inherited)
            return;
        try {
            obj = cls->Create(parent);
        } catch (const EfrxError &e) {
            AddError(e.Message());
            return;
        }
        if (!obj)
            return;
    }
    ReadObject(obj, item, loaded);
}

// ---- Compact object strings ---------------------------------------------------------

QString TfrxXMLSerializer::WriteComponentStr(TfrxComponent *c)
{
    if (!c)
        return QString();
    return c->ClassName() + ObjToXML(c);
}

void TfrxXMLSerializer::WriteComponent(TfrxComponent *c)
{
    if (!FStream || !c)
        return;
    QByteArray bytes = "<" + WriteComponentStr(c).toUtf8() + "/>";
    if (FStream->write(bytes) != bytes.size())
        throw EfrxError(QStringLiteral("Stream write error"));
}

TfrxComponent *TfrxXMLSerializer::ReadComponentStr(TfrxComponent *root, const QString &text, bool dontFixup)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return nullptr;
    qsizetype sp = t.indexOf(u' ');
    const QString className = sp < 0 ? t : t.left(sp);
    const QString rest = sp < 0 ? QString() : t.mid(sp);
    const TfrxClassInfo *cls = componentClass(className);
    if (!cls) {
        AddError(cantFindClass(className));
        return nullptr;
    }
    TOwnerGuard og(*this, root);
    TfrxComponent *c = cls->Create(root);
    if (!c)
        return nullptr;
    c->SetIsLoading(true);
    XMLToObj(rest, c);
    if (!dontFixup)
        FixupReferences();
    c->SetIsLoading(false);
    if (!c->IsReportObject())
        c->Loaded();
    return c;
}

TfrxComponent *TfrxXMLSerializer::ReadComponent(TfrxComponent *root)
{
    if (!FStream)
        return nullptr;
    TfrxXMLReader reader(FStream);
    reader.OldForm = OldFormat;
    TfrxXMLItem item;
    const bool got = reader.ReadItem(&item);
    reader.RestorePosition();
    if (!got || item.Name().isEmpty())
        return nullptr;
    return ReadComponentStr(root, item.Name() + u' ' + item.Text());
}

void TfrxXMLSerializer::ReadPersistentStr(TfrxComponent *root, TfrxPersistent *obj, const QString &text)
{
    TOwnerGuard og(*this, root);
    XMLToObj(text, obj);
    FixupReferences();
}

// ---- Collections --------------------------------------------------------------------

namespace {

// The serializer of the report owning `owner` while it is being read or
// written; otherwise a fresh one for that report.
struct TCollectionSerializer
{
    std::unique_ptr<TfrxXMLSerializer> Own;
    TfrxXMLSerializer *S = nullptr;
    explicit TCollectionSerializer(TfrxComponent *owner)
    {
        TfrxComponent *report = owner ? owner->Report() : nullptr;
        S = TfrxXMLSerializer::Current(report);
        if (!S) {
            Own = std::make_unique<TfrxXMLSerializer>();
            Own->SetOwner(report ? report : owner);
            S = Own.get();
        }
    }
};

} // namespace

void frxWriteCollection(TfrxCollection *collection, const QString &name, TfrxXMLItem *item, TfrxComponent *owner,
                        TfrxCollection *ancestor)
{
    if (!collection || !item)
        return;
    TCollectionSerializer cs(owner);
    TfrxXMLItem *x = item->Add(name);
    for (int i = 0; i < collection->Count(); ++i) {
        TfrxCollectionItem *ci = collection->Items(i);
        TfrxXMLItem *it = x->Add(QStringLiteral("item"));
        TfrxCollectionItem *anc = ancestor ? ancestor->FindByName(ci->GetInheritedName()) : nullptr;
        QString text;
        if (anc)
            text = quoted(QStringLiteral("InheritedName"), frxStrToXML(ci->GetInheritedName()));
        text += cs.S->ObjToXML(ci, QString(), anc);
        it->SetText(text);
    }
}

void frxReadCollection(TfrxCollection *collection, TfrxXMLItem *item, TfrxComponent *owner,
                       TfrxCollection *ancestor)
{
    if (!collection || !item)
        return;
    TCollectionSerializer cs(owner);
    const bool matchInherited = owner && owner->IsAncestor() && ancestor;
    for (int i = 0; i < item->Count(); ++i) {
        TfrxXMLItem *child = item->Items(i);
        if (matchInherited) {
            QString iname;
            try {
                iname = child->Prop(QStringLiteral("InheritedName"));
            } catch (const EfrxError &e) {
                cs.S->AddError(e.Message());
            }
            if (!iname.isEmpty()) {
                if (TfrxCollectionItem *existing = collection->FindByName(iname))
                    cs.S->XMLToObj(child->Text(), existing);
                continue;
            }
        }
        cs.S->XMLToObj(child->Text(), collection->Add());
    }
    if (cs.Own)
        cs.S->FixupReferences();
}

// ---- Difference texts ----------------------------------------------------------------

QString frxComponentAllDiff(TfrxComponent *c, const TfrxComponent *a)
{
    if (!c)
        return QString();
    TfrxXMLSerializer s;
    s.SetOwner(c->Report());
    QString r = s.ObjToXML(c);
    if (a)
        r += u' ' + c->TfrxComponent::Diff(a); // the base differences, not a view's own
    if (c->InheritsFrom(u"TfrxNullBand"))
        r += quoted(QStringLiteral("l"), frxFloatToXML(c->Left())) + quoted(QStringLiteral("t"), frxFloatToXML(c->Top()));
    return r;
}

// ---- Streams of single objects ---------------------------------------------------------

void frxSaveComponentToStream(TfrxComponent *c, QIODevice *stream, bool saveChildren, bool saveDefaultValues,
                              bool streaming, const std::function<void(TfrxXMLSerializer &)> &configure)
{
    TfrxXMLSerializer s(stream);
    s.SetOwner(c->Report() ? c->Report() : c);
    s.HandleNestedProperties = true;
    s.SerializeDefaultValues = saveDefaultValues;
    if (configure)
        configure(s);
    s.WriteRootComponent(c, saveChildren, nullptr, streaming);
}

void frxLoadComponentFromStream(TfrxComponent *c, QIODevice *stream, QStringList *errors,
                                const std::function<void(TfrxXMLSerializer &)> &configure)
{
    TfrxXMLSerializer s(stream);
    s.SetOwner(c->Report() ? c->Report() : c);
    s.HandleNestedProperties = true;
    if (configure)
        configure(s);
    auto collect = [&] {
        if (errors)
            errors->append(s.Errors());
    };
    try {
        s.ReadRootComponent(c);
    } catch (...) {
        collect();
        throw;
    }
    collect();
}
