#include "report/model/frxXMLSerializer.h"

#include "report/model/frxComponentUtils.h"

#include <QBuffer>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QVarLengthArray>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <typeinfo>

#include "common/frxCodePages.h"
#include "common/frxErrors.h"
#include "common/frxFormat.h"
#include "common/frxSharedTexts.h"
#include "common/frxUnicodeUtils.h"
#include "common/frxUtils.h"
#include "common/frxXML.h"
#include "report/model/frxCollections.h"
#include "report/model/frxComponent.h"
#include "report/model/frxPropData.h"

// ---- Floats --------------------------------------------------------------------

namespace {
char *floatToXMLChars(double v, char *buf);
} // namespace

QString frxFloatToXML(double v)
{
    char buf[64];
    const char *end = floatToXMLChars(v, buf);
    return QString::fromLatin1(buf, end - buf);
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
    if (!o || !o->ClassInfo().Is(ckCustomMemoView))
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

// A creatable component class of that exact name, or null. Elements of one
// class mostly follow each other: the last class found is tried first.
const TfrxClassInfo *componentClass(const QString &name)
{
    thread_local const TfrxClassInfo *last = nullptr;
    if (last && last->ClassName == name)
        return last;
    const TfrxClassInfo *cls = TfrxClassRegistry::Instance().Find(name);
    if (!cls || !cls->IsComponent || !cls->Create)
        return nullptr;
    last = cls;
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

namespace {

// Attribute text is made as UTF-8 bytes, straight from the property walk.

inline void putAscii(QByteArray &out, QStringView s)
{
    // Names are ASCII identifiers; anything else goes through the encoder.
    for (QChar c : s)
        if (c.unicode() >= 128) {
            frxAppendUtf8(out, s);
            return;
        }
    const qsizetype old = out.size();
    out.resize(old + s.size());
    char *d = out.data() + old;
    for (QChar c : s)
        *d++ = char(c.unicode());
}

// " <prefix><name>=\"" in one step (the pieces are short and many), with
// room for extra bytes after it; answers where they go.
inline char *attrHead(QByteArray &out, QByteArrayView prefix, const QByteArray &name, qsizetype extra)
{
    const qsizetype old = out.size();
    out.resize(old + prefix.size() + name.size() + 3 + extra);
    char *d = out.data() + old;
    *d++ = ' ';
    if (!prefix.isEmpty()) // an empty view may hold no pointer at all
        std::memcpy(d, prefix.data(), size_t(prefix.size()));
    d += prefix.size();
    std::memcpy(d, name.constData(), size_t(name.size()));
    d += name.size();
    *d++ = '=';
    *d++ = '"';
    return d;
}

inline void beginAttr(QByteArray &out, QByteArrayView prefix, const QByteArray &name)
{
    attrHead(out, prefix, name, 0);
}

// The number value * 10^-decimals (value >= 0, minus when negative) written
// into buf without trailing zeros; answers the end.
char *scaledDecimal(long long value, int decimals, bool negative, char *buf)
{
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    int n = int(r.ptr - digits);
    while (decimals > 0 && digits[n - 1] == '0') { // no trailing zeros
        --n;
        --decimals;
    }
    char *d = buf;
    if (negative)
        *d++ = '-';
    if (decimals == 0) {
        std::memcpy(d, digits, size_t(n));
        return d + n;
    }
    if (n <= decimals) {
        *d++ = '0';
        *d++ = '.';
        for (int z = n; z < decimals; ++z)
            *d++ = '0';
        std::memcpy(d, digits, size_t(n));
        return d + n;
    }
    std::memcpy(d, digits, size_t(n - decimals));
    d += n - decimals;
    *d++ = '.';
    std::memcpy(d, digits + n - decimals, size_t(decimals));
    return d + decimals;
}

// The text of v with at most 15 significant digits that reads back as v,
// found by scaling by powers of ten until the value is a whole number (the
// usual coordinates and sizes have a few decimals); null when there is none
// within reach (the caller then takes the general way). Such a text is the
// 15-digit form of v: rounding a double to 15 digits moves it by less than
// half a unit of the 15th digit, so the rounded digits are these.
char *shortDecimal(double v, char *buf)
{
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9, 1e10,
                                        1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
    const double mag = std::fabs(v);
    if (!(mag >= 1e-4 && mag < 1e15))
        return nullptr;
    for (int k = 0; k < 20; ++k) {
        const double m = mag * kPow10[k];
        if (m >= 1e15)
            return nullptr;
        if (m != std::trunc(m) || m / kPow10[k] != mag)
            continue;
        // m * 10^-k, written with k decimals.
        return scaledDecimal(static_cast<long long>(m), k, v < 0, buf);
    }
    return nullptr;
}

// The 15-digit text of v for ordinary magnitudes (1E-4 to 1E14) by scaling
// to 15 whole digits and rounding: sums of coordinates (18.9 * 3 =
// 56.699999999999996) land here. The scaled value is within 1/16 of the
// exact one (it is below 2^50), so the rounding is the exact one unless
// the fraction is near one half: then null, and the caller takes the
// general way.
char *roundedDecimal(double v, char *buf)
{
    static constexpr double kPow10[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                        1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17,
                                        1e18, 1e19};
    const double mag = std::fabs(v);
    if (!(mag >= 1e-4 && mag < 1e14))
        return nullptr;
    // 10^(d-1) <= mag < 10^d
    int d = -3;
    while (mag >= kPow10[d + 4])
        ++d;
    const int k = 15 - d; // decimals: 1 to 19
    const double m = mag * kPow10[k + 4];
    const double whole = std::floor(m);
    const double frac = m - whole;
    if (std::fabs(frac - 0.5) < 0.1)
        return nullptr;
    return scaledDecimal(static_cast<long long>(whole) + (frac > 0.5 ? 1 : 0), k, v < 0, buf);
}

// Significant digits of a number in fixed notation.
int significantDigits(const char *p, const char *end)
{
    int digits = 0;
    bool leading = true;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9')
            continue;
        if (leading && *p == '0')
            continue;
        leading = false;
        ++digits;
    }
    return digits;
}


// The stored form of a float into buf (64 bytes); answers the end. 15
// significant digits (not the shortest form that reads back), fixed
// notation for ordinary magnitudes, "1.5E20" beyond.
char *floatToXMLChars(double v, char *buf)
{
    if (v == 0) {
        *buf = '0';
        return buf + 1;
    }
    if (!std::isfinite(v)) {
        const char *t = std::isnan(v) ? "NAN" : (v < 0 ? "-INF" : "INF");
        const size_t n = std::strlen(t);
        std::memcpy(buf, t, n);
        return buf + n;
    }
    // Whole numbers (most coordinates, sizes and margins) as integers.
    if (std::fabs(v) < 1e15 && v == std::trunc(v))
        return std::to_chars(buf, buf + 64, static_cast<long long>(v)).ptr;
    // Rounding the scaled value serves nearly every ordinary number at once;
    // the search for a short exact text is for the rest.
    if (char *end = roundedDecimal(v, buf))
        return end;
    if (char *end = shortDecimal(v, buf))
        return end;
    // Where the shortest text that reads back has at most 15 significant
    // digits, it is the 15-digit text (as above); the shortest form is
    // cheaper to make than the rounded one.
    const double mag = std::fabs(v);
    if (mag >= 1e-4 && mag < 1e15) {
        const auto r = std::to_chars(buf, buf + 64, v, std::chars_format::fixed);
        if (r.ec == std::errc() && significantDigits(buf, r.ptr) <= 15)
            return r.ptr;
    }
    char *end = std::to_chars(buf, buf + 64, v, std::chars_format::general, 15).ptr;
    char *e = static_cast<char *>(std::memchr(buf, 'e', size_t(end - buf)));
    if (!e)
        return end;
    // 1.5e+20 -> 1.5E20, 1e-05 -> 1E-5
    char *d = e;
    *d++ = 'E';
    const char *p = e + 1;
    if (*p == '-')
        *d++ = '-';
    if (*p == '-' || *p == '+')
        ++p;
    while (*p == '0' && p + 1 < end)
        ++p;
    std::memmove(d, p, size_t(end - p));
    return d + (end - p);
}

// " <prefix><name>=\"<value>\"" in one step, the value as it stands.
inline void putAttr(QByteArray &out, QByteArrayView prefix, const QByteArray &name, const char *value, qsizetype len)
{
    char *d = attrHead(out, prefix, name, len + 1);
    std::memcpy(d, value, size_t(len));
    d[len] = '"';
}

} // namespace

void frxAppendFloatToXML(QByteArray &out, double v)
{
    char buf[64];
    const char *end = floatToXMLChars(v, buf);
    out.append(buf, end - buf);
}

QString TfrxXMLSerializer::ObjToXML(TfrxPersistent *obj, const QString &prefix, TfrxPersistent *ancestor)
{
    return QString::fromUtf8(ObjToXMLUtf8(obj, prefix, ancestor));
}

QByteArray TfrxXMLSerializer::ObjToXMLUtf8(TfrxPersistent *obj, const QString &prefix, TfrxPersistent *ancestor)
{
    QByteArray out;
    if (!obj)
        return out;
    QByteArray p;
    frxAppendUtf8(p, prefix);
    WriteAttributes(out, nullptr, obj, p, ancestor);
    return out;
}

void TfrxXMLSerializer::WriteAttributes(QByteArray &out, TfrxXMLWriter *w, TfrxPersistent *obj,
                                        QByteArrayView prefix, TfrxPersistent *ancestor)
{
    TfrxComponent *comp = obj->ClassInfo().IsComponent ? static_cast<TfrxComponent *>(obj) : nullptr;
    bool wasWriting = false;
    if (comp) {
        wasWriting = comp->IsWriting();
        comp->SetIsWriting(true);
        if (!ancestor && OnGetAncestor)
            ancestor = OnGetAncestor(comp->Name());
    }
    try {
        AppendProps(out, w, obj, prefix, ancestor);
    } catch (...) {
        if (comp)
            comp->SetIsWriting(wasWriting);
        throw;
    }
    if (comp)
        comp->SetIsWriting(wasWriting);
}

namespace {

// The lines of a wide string list written as one escaped attribute value:
// joined by CR LF (no final one), line by line so that a long text is never
// held twice; `w` (when streaming) takes the bytes as they come.
void appendLines(QByteArray &out, TfrxXMLWriter *w, const TfrxWideStrings &lines)
{
    const int count = lines.Count();
    qsizetype whole = 0;
    for (int i = 0; i < count; ++i)
        whole += lines.ItemText(i).size() + (i ? 2 : 0);
    for (int i = 0; i < count; ++i) {
        if (i)
            out.append("&#13;&#10;", 10);
        frxAppendStrToXMLUtf8(out, lines.ItemText(i), whole);
        if (w)
            w->FlushIfFull();
    }
}

} // namespace

void TfrxXMLSerializer::AppendProps(QByteArray &out, TfrxXMLWriter *w, TfrxPersistent *obj, QByteArrayView prefix,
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
            ap = acls == &cls ? &p : acls->FindProp(QStringView(p.Name));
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
            if (write) {
                char buf[64];
                char *end = nullptr;
                if (p.Kind == TfrxPropKind::Enum && p.EnumType && v >= 0 && v < p.EnumType->Members.size()) {
                    // Member names are ASCII identifiers; anything else goes through the encoder.
                    const QString &m = p.EnumType->Members[int(v)];
                    if (m.size() <= qsizetype(sizeof buf)) {
                        end = buf;
                        for (QChar c : m) {
                            if (c.unicode() >= 128) {
                                end = nullptr;
                                break;
                            }
                            *end++ = char(c.unicode());
                        }
                    }
                    if (!end) {
                        beginAttr(out, prefix, p.NameBytes);
                        putAscii(out, m);
                        out.append('"');
                        break;
                    }
                } else {
                    end = std::to_chars(buf, buf + sizeof buf, v).ptr;
                }
                putAttr(out, prefix, p.NameBytes, buf, end - buf);
            }
            break;
        }
        case TfrxPropKind::Float: {
            if (!p.GetFloat)
                break;
            const double v = p.GetFloat(*obj);
            if (!withAncestor || std::fabs(v - ap->GetFloat(*ancestor)) >= 0.000001) {
                char buf[64];
                const char *end = floatToXMLChars(v, buf);
                putAttr(out, prefix, p.NameBytes, buf, end - buf);
            }
            break;
        }
        case TfrxPropKind::String:
        case TfrxPropKind::Event:
        case TfrxPropKind::Variant: {
            if (!p.GetStr)
                break;
            const QString v = p.GetStr(*obj);
            bool write;
            if (p.Kind == TfrxPropKind::Variant)
                write = !withAncestor || v != ap->GetStr(*ancestor);
            else
                write = withAncestor ? v != ap->GetStr(*ancestor) : (!v.isEmpty() || SerializeDefaultValues);
            if (write) {
                beginAttr(out, prefix, p.NameBytes);
                frxAppendStrToXMLUtf8(out, v);
                out.append('"');
            }
            break;
        }
        case TfrxPropKind::StringList: {
            if (!p.GetStr)
                break;
            const QString v = listText(p.GetStr(*obj));
            if (!withAncestor || v != listText(ap->GetStr(*ancestor))) {
                out.append(' ');
                out.append(prefix.data(), prefix.size());
                out.append(p.NameBytes);
                out.append(".Text=\"", 7);
                frxAppendStrToXMLUtf8(out, v);
                out.append('"');
            }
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
                    beginAttr(out, prefix, p.NameBytes);
                    out.append("nil\"", 4);
                    break;
                }
                if (aref && ref->Name().compare(aref->Name(), Qt::CaseInsensitive) == 0)
                    break;
            }
            if (!ref)
                break;
            const QString full = GetFullName(ref);
            if (!full.isEmpty()) {
                beginAttr(out, prefix, p.NameBytes);
                frxAppendStrToXMLUtf8(out, full);
                out.append('"');
            }
            break;
        }
        case TfrxPropKind::Object: {
            TfrxPersistent *sub = p.GetObject ? p.GetObject(*obj) : nullptr;
            if (!sub)
                break;
            TfrxPersistent *asub = withAncestor && ap->GetObject ? ap->GetObject(*ancestor) : nullptr;
            // "<prefix><Name>." on the stack when it fits (it always does
            // for the usual names): no allocation per sub-object.
            char stack[128];
            const qsizetype len = prefix.size() + p.NameBytes.size() + 1;
            if (len <= qsizetype(sizeof stack)) {
                if (!prefix.isEmpty()) // an empty view may hold no pointer at all
                    std::memcpy(stack, prefix.data(), size_t(prefix.size()));
                std::memcpy(stack + prefix.size(), p.NameBytes.constData(), size_t(p.NameBytes.size()));
                stack[len - 1] = '.';
                AppendProps(out, w, sub, QByteArrayView(stack, len), asub);
                break;
            }
            QByteArray subPrefix(prefix.data(), prefix.size());
            subPrefix.append(p.NameBytes);
            subPrefix.append('.');
            AppendProps(out, w, sub, subPrefix, asub);
            break;
        }
        }
    }

    // The lines of a text object, escaped straight into the output (it may be long).
    if (const TfrxPropInfo *tp = memoTextProp(obj)) {
        const TfrxPropInfo *atp = memoTextProp(ancestor);
        if (!atp && tp->Lines) {
            out.append(' ');
            out.append(prefix.data(), prefix.size());
            out.append("Text=\"", 6);
            appendLines(out, w, *tp->Lines(*obj));
            out.append('"');
        } else {
            const QString v = listText(tp->GetStr(*obj));
            if (!atp || v != listText(atp->GetStr(*ancestor))) {
                out.append(' ');
                out.append(prefix.data(), prefix.size());
                out.append("Text=\"", 6);
                frxAppendStrToXMLUtf8(out, v);
                out.append('"');
            }
        }
    }

    // Extra data (not for an object that writes nested elements itself).
    const TfrxComponent *comp = cls.IsComponent ? static_cast<const TfrxComponent *>(obj) : nullptr;
    if (!(comp && comp->HasComponentStyle(csHandlesNestedProperties) && HandleNestedProperties)) {
        TfrxPropDataWriter pw;
        obj->DefineProperties(pw);
        if (!pw.Data().isEmpty()) {
            bool write = true;
            if (ancestor) {
                TfrxPropDataWriter aw;
                ancestor->DefineProperties(aw);
                write = aw.Data() != pw.Data();
            }
            if (write) {
                out.append(' ');
                out.append(prefix.data(), prefix.size());
                out.append("PropData=\"", 10);
                out.append(pw.Data().toHex().toUpper());
                out.append('"');
            }
        }
    }
}

// ---- Applying attribute text -------------------------------------------------------

namespace {

inline char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

inline bool isBlankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

QByteArrayView trimmedBytes(QByteArrayView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlankByte(s[b]))
        ++b;
    while (e > b && isBlankByte(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

inline bool plainAscii(QByteArrayView s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 128 || c == '&')
            return false;
    return true;
}

// A decimal integer read straight from the bytes; false for anything the
// text path must judge (references, other characters, overflow).
bool fastInt(QByteArrayView raw, std::int64_t &out)
{
    if (!plainAscii(raw))
        return false;
    const QByteArrayView s = trimmedBytes(raw);
    if (s.isEmpty())
        return false;
    const char *b = s.data();
    const char *e = b + s.size();
    if (*b == '+' && (++b == e || *b == '-'))
        return false;
    const auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
}

// A float as frxStrToFloat reads it ("." or ",", spaces ignored), within the
// bound of report files; false for anything the text path must judge.
bool fastFloat(QByteArrayView raw, double &out)
{
    char buf[64];
    qsizetype n = 0;
    for (char c : raw) {
        if (c == ' ')
            continue;
        if (n == qsizetype(sizeof buf))
            return false;
        if (c == ',')
            c = '.';
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
        buf[n++] = c;
    }
    // The shape of a decimal number: sign, digits, point, digits, exponent.
    qsizetype i = 0, digits = 0;
    if (i < n && (buf[i] == '+' || buf[i] == '-'))
        ++i;
    while (i < n && buf[i] >= '0' && buf[i] <= '9')
        ++i, ++digits;
    if (i < n && buf[i] == '.') {
        ++i;
        while (i < n && buf[i] >= '0' && buf[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (buf[i] == 'e' || buf[i] == 'E')) {
        ++i;
        if (i < n && (buf[i] == '+' || buf[i] == '-'))
            ++i;
        qsizetype ed = 0;
        while (i < n && buf[i] >= '0' && buf[i] <= '9')
            ++i, ++ed;
        if (ed == 0)
            return false;
    }
    if (i != n)
        return false;
    const char *b = buf[0] == '+' ? buf + 1 : buf;
    const auto r = std::from_chars(b, buf + n, out);
    return r.ec == std::errc() && r.ptr == buf + n && std::isfinite(out) && std::fabs(out) <= frxMaxFileFloat;
}

// The ordinal of an enumeration member named by ASCII bytes (ignoring case); -1 when none.
int enumIndex(const TfrxEnumType *t, QByteArrayView name)
{
    if (!t)
        return -1;
    for (int m = 0; m < t->Members.size(); ++m) {
        const QString &member = t->Members[m];
        if (member.size() != name.size())
            continue;
        bool same = true;
        for (qsizetype k = 0; k < name.size() && same; ++k) {
            const char16_t a = member[k].unicode();
            const char b = name[k];
            same = a < 128 && lowerAscii(char(a)) == lowerAscii(b);
        }
        if (same)
            return m;
    }
    return -1;
}

inline bool sameAscii(QByteArrayView a, const char *b)
{
    const qsizetype n = qsizetype(std::strlen(b));
    if (a.size() != n)
        return false;
    for (qsizetype i = 0; i < n; ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// The decoded text of a short attribute value, shared with the last equal
// value met on this thread: a definition repeats its font names, formats and
// data set names thousands of times, and equal texts then share one string
// instead of one allocation each.
QString sharedText(QByteArrayView raw)
{
    if (raw.size() > 48 || raw.isEmpty())
        return frxXMLToStr(raw);
    struct TEntry
    {
        QByteArray Raw;
        QString Text;
    };
    static thread_local TEntry cache[256];
    std::uint32_t h = 2166136261u; // FNV-1a
    for (char c : raw)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    TEntry &e = cache[(h ^ (h >> 8) ^ (h >> 16)) & 255];
    if (QByteArrayView(e.Raw) == raw)
        return e.Text;
    QString text = frxXMLToStr(raw);
    e.Raw.resize(raw.size()); // the key's buffer is reused once it is large enough
    std::memcpy(e.Raw.data(), raw.data(), size_t(raw.size()));
    e.Text = text;
    return text;
}

QString attrText(QByteArrayView text, qsizetype from)
{
    return QString::fromUtf8(text.sliced(from, std::min<qsizetype>(160, text.size() - from))).left(40);
}

} // namespace

void TfrxXMLSerializer::XMLToObj(const QString &text, TfrxPersistent *obj)
{
    if (!obj)
        return;
    QByteArray bytes;
    frxAppendUtf8(bytes, text);
    XMLToObjUtf8(bytes, obj);
}

void TfrxXMLSerializer::XMLToObjUtf8(QByteArrayView text, TfrxPersistent *obj)
{
    if (!obj)
        return;
    ++FAttrGeneration;
    const char *d = text.data();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // name: up to "=", blanks around it ignored
        while (i < n && isBlankByte(d[i]))
            ++i;
        if (i >= n)
            break;
        const qsizetype nameStart = i;
        while (i < n && d[i] != '=' && d[i] != '"')
            ++i;
        if (i >= n || d[i] != '=') {
            if (i < n)
                AddError(objectLabel(obj) + QStringLiteral(": invalid attribute text: %1").arg(attrText(text, nameStart)));
            break;
        }
        const QByteArrayView name = trimmedBytes(text.sliced(nameStart, i - nameStart));
        ++i; // '='
        while (i < n && isBlankByte(d[i]))
            ++i;
        if (i >= n || d[i] != '"') {
            AddError(objectLabel(obj) + QStringLiteral(": invalid attribute text: %1").arg(attrText(text, nameStart)));
            break;
        }
        ++i;
        const qsizetype valueStart = i;
        const void *q = std::memchr(d + i, '"', size_t(n - i));
        if (!q) {
            AddError(objectLabel(obj) + QStringLiteral(": invalid attribute text: %1").arg(attrText(text, nameStart)));
            break;
        }
        i = static_cast<const char *>(q) - d;
        const QByteArrayView raw = text.sliced(valueStart, i - valueStart);
        ++i; // closing quote
        if (name.isEmpty())
            continue;
        // A bad value names the object and the property it was meant for.
        try {
            ApplyAttribute(obj, name, raw);
        } catch (const EfrxError &e) {
            AddError(objectLabel(obj) + u'.' + QString::fromUtf8(name) + QStringLiteral(": ") + e.Message());
        } catch (const std::exception &e) {
            AddError(objectLabel(obj) + u'.' + QString::fromUtf8(name) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    }
}

void TfrxXMLSerializer::SetMemoText(TfrxPersistent *obj, const TfrxPropInfo &tp, QByteArrayView raw, bool utf8InOldForm)
{
    if (!utf8InOldForm && tp.Lines) {
        // Straight into lines: a long text is never held whole a second time
        // (and its bytes are given back as they are decoded when they are
        // not read again).
        const bool disposable = !FDisposableText.isEmpty() && raw.data() >= FDisposableText.data() &&
                                raw.data() + raw.size() <= FDisposableText.data() + FDisposableText.size();
        TfrxWideStrings lines;
        frxXMLToLines(raw, lines, disposable);
        *tp.Lines(*obj) = std::move(lines);
        return;
    }
    if (tp.SetStr)
        tp.SetStr(*obj, memoTextValue(QString::fromUtf8(raw), utf8InOldForm));
}

const TfrxPropInfo *TfrxXMLSerializer::LookupProp(const TfrxClassInfo &cls, QByteArrayView name)
{
    TPropOrder *order = FLastOrder;
    if (FLastOrderClass != &cls) {
        // (class tables are static objects some hundred bytes apart)
        const std::uintptr_t h = reinterpret_cast<std::uintptr_t>(&cls);
        TOrderSlot &slot = FOrderSlots[(h >> 4 ^ h >> 9) & 15];
        if (slot.Class != &cls) {
            slot.Class = &cls;
            slot.Order = &FPropOrders[&cls]; // (the map's elements stay where they are)
        }
        order = slot.Order;
        FLastOrderClass = &cls;
        FLastOrder = order;
    }
    if (order->Generation != FAttrGeneration) {
        order->Generation = FAttrGeneration;
        order->Next = 0;
    }
    const std::size_t at = order->Next++;
    if (at < order->Seen.size()) {
        auto &[seenName, seenProp] = order->Seen[at];
        if (QByteArrayView(seenName) == name)
            return seenProp;
        seenName = name.toByteArray();
        seenProp = cls.FindProp(name);
        return seenProp;
    }
    // A class with many more names than usual is not remembered further.
    if (order->Seen.size() >= 256)
        return cls.FindProp(name);
    const TfrxPropInfo *p = cls.FindProp(name);
    order->Seen.emplace_back(name.toByteArray(), p);
    return p;
}

void TfrxXMLSerializer::ApplyAttribute(TfrxPersistent *obj, QByteArrayView fullName, QByteArrayView raw)
{
    // Descend through owned sub-objects only (never through a reference).
    QByteArrayView name = fullName;
    for (;;) {
        const void *dotAt = name.isEmpty() ? nullptr : std::memchr(name.data(), '.', size_t(name.size()));
        const qsizetype dot = dotAt ? static_cast<const char *>(dotAt) - name.data() : -1;
        if (dot < 0)
            break;
        const TfrxPropInfo *p = LookupProp(obj->ClassInfo(), name.first(dot));
        const QByteArrayView rest = name.sliced(dot + 1);
        if (p && p->Kind == TfrxPropKind::Object && p->GetObject) {
            TfrxPersistent *sub = p->GetObject(*obj);
            if (!sub)
                return;
            obj = sub;
            name = rest;
            continue;
        }
        // "List.Text": the whole text of a string list.
        if (p && isListKind(p->Kind) && p->SetStr && sameAscii(rest, "Text")) {
            p->SetStr(*obj, frxXMLToStr(raw));
            return;
        }
        return; // not a sub-object: the remaining name is no property here
    }

    const TfrxClassInfo &cls = obj->ClassInfo();
    TfrxComponent *comp = cls.IsComponent ? static_cast<TfrxComponent *>(obj) : nullptr;
    if (comp && name.size() == 1) {
        switch (name[0]) {
        case 'l': comp->SetLeft(frxXMLToBoundedFloat(QString::fromUtf8(raw))); return;
        case 't': comp->SetTop(frxXMLToBoundedFloat(QString::fromUtf8(raw))); return;
        case 'w': comp->SetWidth(frxXMLToBoundedFloat(QString::fromUtf8(raw))); return;
        case 'h': comp->SetHeight(frxXMLToBoundedFloat(QString::fromUtf8(raw))); return;
        case 'x':
        case 'u':
            if (const TfrxPropInfo *tp = memoTextProp(obj)) {
                SetMemoText(obj, *tp, raw, name[0] == 'u' && OldFormat);
                return;
            }
            break;
        default: break;
        }
    }
    if (sameAscii(name, "PropData")) {
        // Malformed extra data is ignored.
        bool hex = raw.size() % 2 == 0;
        for (char c : raw)
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                hex = false;
        if (hex) {
            TfrxPropDataReader r(QByteArray::fromHex(raw.toByteArray()));
            try {
                r.ReadInto(*obj);
            } catch (...) {
            }
        }
        return;
    }
    const TfrxPropInfo *p = LookupProp(cls, name);
    if (comp && !p && sameAscii(name, "Name")) {
        if (comp->IsReportObject())
            return;
        if (raw.data() == FNameAt && !raw.isEmpty()) {
            FNameAt = nullptr;
            comp->SetName(FNameDecoded);
        } else {
            comp->SetName(frxXMLToStr(raw));
        }
        return;
    }
    if (cls.Is(ckCustomMemoView) && sameAscii(name, "Text")) {
        if (const TfrxPropInfo *tp = memoTextProp(obj)) {
            SetMemoText(obj, *tp, raw, OldFormat);
            return;
        }
    }
    if (!p || p->IsReadOnly())
        return;
    SetPropValue(obj, *p, raw);
}

void TfrxXMLSerializer::SetPropValue(TfrxPersistent *obj, const TfrxPropInfo &p, QByteArrayView raw)
{
    // The usual values are read from the bytes; anything unusual (and every
    // fault, for its message) goes the way of the decoded text.
    std::int64_t v = 0;
    switch (p.Kind) {
    case TfrxPropKind::Integer:
    case TfrxPropKind::Int64:
        if (fastInt(raw, v) && v >= INT32_MIN && v <= INT32_MAX) {
            p.SetOrd(*obj, v);
            return;
        }
        break;
    case TfrxPropKind::Char:
        if (fastInt(raw, v) && v >= 0 && v <= 0xFFFF) {
            p.SetOrd(*obj, v);
            return;
        }
        break;
    case TfrxPropKind::Set: {
        const int members = p.EnumType ? int(p.EnumType->Members.size()) : 32;
        const std::int64_t hi = members >= 32 ? std::int64_t(UINT32_MAX) : (std::int64_t(1) << members) - 1;
        if (fastInt(raw, v) && v >= 0 && v <= hi) {
            p.SetOrd(*obj, v);
            return;
        }
        break;
    }
    case TfrxPropKind::Enum: {
        if (!plainAscii(raw))
            break;
        const int members = p.EnumType ? int(p.EnumType->Members.size()) : 0;
        if (fastInt(raw, v)) {
            if (v >= 0 && v < members) {
                p.SetOrd(*obj, v);
                return;
            }
            break;
        }
        const int ord = enumIndex(p.EnumType, trimmedBytes(raw));
        if (ord >= 0) {
            p.SetOrd(*obj, ord);
            return;
        }
        break;
    }
    case TfrxPropKind::Float: {
        double f = 0;
        if (fastFloat(raw, f)) {
            p.SetFloat(*obj, f);
            return;
        }
        break;
    }
    case TfrxPropKind::String:
    case TfrxPropKind::Event:
    case TfrxPropKind::Variant:
        p.SetStr(*obj, sharedText(raw));
        return;
    case TfrxPropKind::StringList:
    case TfrxPropKind::WideStringList:
    case TfrxPropKind::Object:
        return; // only through "<Name>.Text" / "<Name>.<Prop>"
    case TfrxPropKind::Reference:
        FFixups.append(TFixup{obj, &p, frxXMLToStr(raw)});
        return;
    }
    SetPropValueText(obj, p, frxXMLToStr(raw));
}

void TfrxXMLSerializer::SetPropValueText(TfrxPersistent *obj, const TfrxPropInfo &p, const QString &v)
{
    switch (p.Kind) {
    case TfrxPropKind::Integer:
    case TfrxPropKind::Int64:
        p.SetOrd(*obj, readInt(v, INT32_MIN, INT32_MAX));
        return;
    case TfrxPropKind::Char:
        p.SetOrd(*obj, readInt(v, 0, 0xFFFF));
        return;
    case TfrxPropKind::Set: {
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
        p.SetFloat(*obj, frxXMLToBoundedFloat(v));
        return;
    case TfrxPropKind::String:
    case TfrxPropKind::Event:
    case TfrxPropKind::Variant:
        p.SetStr(*obj, v);
        return;
    case TfrxPropKind::StringList:
    case TfrxPropKind::WideStringList:
    case TfrxPropKind::Object:
        return;
    case TfrxPropKind::Reference:
        FFixups.append(TFixup{obj, &p, v});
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
    if (!item && FStream) {
        // A whole document goes to the stream element by element, each
        // object's attributes written as UTF-8 straight from its properties:
        // no tree of the document is built, and a long text passes through
        // a buffer of bounded size.
        TfrxXMLWriter w(FStream);
        w.AutoIndent = true;
        w.WriteHeader();
        StreamObject(w, root, 0, true, saveChildren, streaming);
        w.Flush();
        return;
    }
    std::unique_ptr<TfrxXMLDocument> doc;
    if (!item) {
        doc = std::make_unique<TfrxXMLDocument>();
        doc->SetAutoIndent(true);
        item = doc->Root();
    }
    WriteObject(root, item, true, saveChildren, streaming);
    if (OnSaveCustomData)
        OnSaveCustomData(item->Add(QStringLiteral("FrxCustomData")));
}

namespace {

void appendNameAttr(QByteArray &out, const QString &name)
{
    out.append(" Name=\"", 7);
    frxAppendStrToXMLUtf8(out, name);
    out.append('"');
}

} // namespace

void TfrxXMLSerializer::WriteObject(TfrxComponent *obj, TfrxXMLItem *item, bool isRoot, bool saveChildren,
                                    bool streaming)
{
    item->SetName(obj->IsAncestor() && !streaming ? kInherited : obj->ClassName());
    QByteArray text;
    if (!isRoot)
        appendNameAttr(text, obj->Name());
    WriteAttributes(text, nullptr, obj, {}, nullptr);
    item->SetTextBytes(std::move(text));
    if (HandleNestedProperties && obj->HasComponentStyle(csHandlesNestedProperties))
        obj->WriteNestedProperties(item);
    if (!saveChildren)
        return;
    for (TfrxComponent *c : obj->Objects())
        WriteObject(c, item->Add(), false, true, streaming);
}

void TfrxXMLSerializer::StreamObject(TfrxXMLWriter &w, TfrxComponent *obj, int level, bool isRoot,
                                     bool saveChildren, bool streaming)
{
    const QString name = obj->IsAncestor() && !streaming ? kInherited : obj->ClassName();
    w.BeginElement(name, level);
    if (!isRoot)
        appendNameAttr(w.Buffer(), obj->Name());
    WriteAttributes(w.Buffer(), &w, obj, {}, nullptr);
    // Elements the object writes itself, gathered first (they are few and short).
    TfrxXMLItem nested;
    if (HandleNestedProperties && obj->HasComponentStyle(csHandlesNestedProperties))
        obj->WriteNestedProperties(&nested);
    std::unique_ptr<TfrxXMLItem> custom;
    if (isRoot && OnSaveCustomData) {
        custom = std::make_unique<TfrxXMLItem>(QStringLiteral("FrxCustomData"));
        OnSaveCustomData(custom.get());
    }
    const bool children = saveChildren && !obj->Objects().isEmpty();
    if (nested.Count() == 0 && !children && !custom) {
        w.EndEmptyElement();
        return;
    }
    w.EndStartTag();
    for (int i = 0; i < nested.Count(); ++i)
        w.WriteItem(nested.Items(i), level + 1);
    if (children)
        for (TfrxComponent *c : obj->Objects())
            StreamObject(w, c, level + 1, false, true, streaming);
    if (custom)
        w.WriteItem(custom.get(), level + 1);
    w.CloseElement(name, level);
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
    struct TOwnDocumentGuard
    {
        bool &Flag;
        bool Saved;
        TOwnDocumentGuard(bool &flag, bool value) : Flag(flag), Saved(flag) { Flag = value; }
        ~TOwnDocumentGuard() { Flag = Saved; }
    } ownGuard(FOwnDocument, doc != nullptr);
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
    // In a document of our own, an element's attribute text is read once.
    if (FOwnDocument && item->TextBytes().isDetached())
        FDisposableText = item->TextBytes();
    try {
        XMLToObjUtf8(item->TextBytes(), obj);
    } catch (...) {
        FDisposableText = {};
        throw;
    }
    FDisposableText = {};
    FNameAt = nullptr;
    for (int i = 0; i < item->Count(); ++i) {
        TfrxXMLItem *child = item->Items(i);
        if (!(HandleNestedProperties && obj->HasComponentStyle(csHandlesNestedProperties) &&
              obj->ReadNestedProperty(child)))
            ReadChild(obj, child, loaded);
        // In a document of our own, an element read is emptied at once: the
        // objects made from the elements after it take its memory instead of
        // fresh pages, and the whole document is never held beside them.
        if (FOwnDocument) {
            child->Clear();
            (void)child->TakeTextBytes();
        }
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
    QByteArrayView rawName;
    bool nameDecoded = false;
    if (frxFindAttributeBytes(item->TextBytes(), "Name", rawName)) {
        try {
            objName = frxXMLToStr(rawName);
            nameDecoded = true;
        } catch (const EfrxError &e) {
            AddError(e.Message());
        }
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
    FNameAt = nameDecoded && !rawName.isEmpty() ? rawName.data() : nullptr;
    FNameDecoded = objName;
    try {
        ReadObject(obj, item, loaded);
    } catch (...) {
        FNameAt = nullptr;
        throw;
    }
}

// ---- Copying ---------------------------------------------------------------------------

namespace {

// An ampersand that writing changes: the start of "&quot;" is stored as a
// quotation mark (any other ampersand comes back as it was).
inline bool quotEntityAt(const QString &v, qsizetype i)
{
    return QStringView(v).sliced(i).startsWith(u"&quot;");
}

// A value as writing and reading it again would leave it: most texts come
// back unchanged; those with a NUL, the "&quot;" entity or a surrogate go
// through the escaping and decoding themselves.
bool needsRoundTrip(const QString &v)
{
    const char16_t *const d = reinterpret_cast<const char16_t *>(v.constData());
    const qsizetype n = v.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = d[i];
        if (u > u'&' && u < 0xD800) // the usual characters: none of those below
            continue;
        if (u == 0 || (u == u'&' && quotEntityAt(v, i)) || QChar::isSurrogate(u))
            return true;
    }
    return false;
}

QString roundTripText(const QString &v)
{
    if (!needsRoundTrip(v))
        return v;
    QByteArray b;
    frxAppendStrToXMLUtf8(b, v);
    return frxXMLToStr(QByteArrayView(b));
}

// Whether a line comes back as it is (see plainLines).
bool plainLine(const QString &line)
{
    const char16_t *const d = reinterpret_cast<const char16_t *>(line.constData());
    const qsizetype size = line.size();
    // Below 64 only NUL, CR, LF and '&' need a look: a bit each.
    constexpr std::uint64_t kLook = (std::uint64_t(1) << 0) | (std::uint64_t(1) << '\r') |
                                    (std::uint64_t(1) << '\n') | (std::uint64_t(1) << '&');
    for (qsizetype k = 0; k < size; ++k) {
        const char16_t u = d[k];
        if (u < 64 ? !((kLook >> u) & 1) : u < 0x2028) // the usual characters: none of those below
            continue;
        if (u == 0 || (u == u'&' && quotEntityAt(line, k)) || u == u'\r' || u == u'\n' || u == 0x2028 ||
            QChar::isSurrogate(u))
            return false;
    }
    return true;
}

// Lines that come back as they are from their text joined by CR LF. The
// answer for the lines met lately on this thread is remembered, for lines up
// to 1,024 characters: objects are copied from the same definition again and
// again (a band's objects for each of its rows).
bool plainLines(const TfrxWideStrings &lines)
{
    static thread_local TfrxSeenTexts<bool, 1024> seen;
    const int n = lines.Count();
    if (n > 0 && lines.ItemText(n - 1).isEmpty())
        return false; // a final empty line does not come back
    for (int i = 0; i < n; ++i)
        if (!seen.Get(lines.ItemText(i), plainLine))
            return false;
    return true;
}

bool inSubtree(const TfrxComponent *c, const TfrxComponent *root)
{
    for (const TfrxComponent *p = c; p; p = p->Parent())
        if (p == root)
            return true;
    return false;
}

} // namespace

class TfrxXMLSerializer::TCopier : public TfrxCopyFilter
{
public:
    TfrxXMLSerializer &W; // the writing side (its owner names references)
    TfrxXMLSerializer &R; // the reading side (errors, fixups, owner for names)
    bool Streaming;
    QList<TfrxComponent *> Loaded;
    // Both sides are already the current serializers of their reports for
    // the whole copy (they are different reports): no guard per object.
    bool GuardsHeld = false;

    TCopier(TfrxXMLSerializer &w, TfrxXMLSerializer &r, bool streaming) : W(w), R(r), Streaming(streaming) {}

    // The last class asked about: its creatable class by name, and its text property.
    const TfrxClassInfo *FClassAsked = nullptr;
    const TfrxClassInfo *FClassFound = nullptr;
    const TfrxClassInfo *FTextClass = nullptr;
    const TfrxPropInfo *FTextProp = nullptr;
    // The element the nested properties of each object are written into and read from.
    TfrxXMLItem FNested;
    // The last class whose objects' names were copied, and its Name property (if declared).
    const TfrxClassInfo *FNameClass = nullptr;
    const TfrxPropInfo *FNameProp = nullptr;

    const TfrxClassInfo *CreatableClass(const TfrxComponent *c)
    {
        const TfrxClassInfo *ci = &c->ClassInfo();
        if (ci != FClassAsked) {
            FClassAsked = ci;
            FClassFound = componentClass(ci->ClassName);
        }
        return FClassFound;
    }

    // (`cls` is o's class.)
    const TfrxPropInfo *TextProp(const TfrxPersistent *o, const TfrxClassInfo &cls)
    {
        if (!cls.Is(ckCustomMemoView))
            return nullptr;
        if (&cls != FTextClass) {
            FTextClass = &cls;
            FTextProp = memoTextProp(o);
        }
        return FTextProp;
    }

    // The attribute name prefix of a sub-object ("Font.", "Frame.LeftLine."):
    // a chain on the stack, spelt out only when needed (an error line, a
    // sub-object of another class).
    struct TPrefix
    {
        const TPrefix *Outer;
        const QByteArray &Name;
    };
    static QByteArray spell(const TPrefix *p)
    {
        if (!p)
            return {};
        QByteArray r = spell(p->Outer);
        r += p->Name;
        r += '.';
        return r;
    }

    // One attribute's application, with the reader's error line on failure.
    // (`suffix` completes the attribute's name in the error line.)
    template <class F>
    void Apply(TfrxPersistent *top, const TPrefix *chain, const QString &name, F &&f, const char *suffix = "")
    {
        const auto prefix = [chain] { return spell(chain); };
        try {
            f();
        } catch (const EfrxError &e) {
            R.AddError(objectLabel(top) + u'.' + QString::fromUtf8(prefix()) + name + QLatin1StringView(suffix) +
                       QStringLiteral(": ") + e.Message());
        } catch (const std::exception &e) {
            R.AddError(objectLabel(top) + u'.' + QString::fromUtf8(prefix()) + name + QLatin1StringView(suffix) +
                       QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    }

    // The value's text read back (it is written by name or number, an Int64
    // as its low 32 bits), with the checks of reading it. Most values pass
    // unchanged; the rest (and every error) take OrdChecked.
    std::int64_t Ord(const TfrxPropInfo &p, std::int64_t v) override
    {
        switch (p.Kind) {
        case TfrxPropKind::Integer:
            if (v >= INT32_MIN && v <= INT32_MAX)
                return v;
            break;
        case TfrxPropKind::Set:
            if (p.EnumType && v >= 0 && p.EnumType->Members.size() < 32 &&
                v < (std::int64_t(1) << p.EnumType->Members.size()))
                return v;
            break;
        case TfrxPropKind::Enum:
            if (v == 0 && p.EnumType && !p.EnumType->Members.isEmpty())
                return v;
            if (v > 0 && p.EnumType && v < p.EnumType->Members.size() && FDistinct[distinctSlot(p.EnumType)] == p.EnumType)
                return v;
            break;
        default: break;
        }
        return OrdChecked(p, v);
    }

    static std::size_t distinctSlot(const TfrxEnumType *t) { return (reinterpret_cast<std::uintptr_t>(t) >> 4) & 15; }

    // Whether no two members of `t` have the same name (ignoring case), so
    // that every member reads back as itself; remembered per type.
    const TfrxEnumType *FDistinct[16] = {};
    bool DistinctMembers(const TfrxEnumType *t)
    {
        const TfrxEnumType *&seen = FDistinct[distinctSlot(t)];
        if (seen == t)
            return true;
        const QStringList &m = t->Members;
        for (qsizetype i = 1; i < m.size(); ++i)
            for (qsizetype k = 0; k < i; ++k)
                if (m[k].size() == m[i].size() && m[k].compare(m[i], Qt::CaseInsensitive) == 0)
                    return false;
        seen = t;
        return true;
    }

    [[gnu::noinline]] std::int64_t OrdChecked(const TfrxPropInfo &p, std::int64_t v)
    {
        auto text = [v] { return QString::number(v); };
        switch (p.Kind) {
        case TfrxPropKind::Int64:
            v = std::int32_t(std::uint32_t(std::uint64_t(v)));
            break;
        case TfrxPropKind::Integer:
            if (v < INT32_MIN || v > INT32_MAX)
                throw EfrxError(QStringLiteral("'%1' is not a valid integer value").arg(text()));
            break;
        case TfrxPropKind::Char:
            if (v < 0 || v > 0xFFFF)
                throw EfrxError(QStringLiteral("'%1' is not a valid integer value").arg(text()));
            break;
        case TfrxPropKind::Set: {
            const int members = p.EnumType ? int(p.EnumType->Members.size()) : 32;
            const std::int64_t hi = members >= 32 ? std::int64_t(UINT32_MAX) : (std::int64_t(1) << members) - 1;
            if (v < 0 || v > hi)
                badValue(text());
            break;
        }
        case TfrxPropKind::Enum: {
            const int members = p.EnumType ? int(p.EnumType->Members.size()) : 0;
            if (v < 0 || v >= members)
                badValue(text());
            if (DistinctMembers(p.EnumType))
                break;
            // Read back by name: the first member of that name.
            const QString &name = p.EnumType->Members[int(v)];
            for (int k = 0; k < int(v); ++k) {
                const QString &m = p.EnumType->Members[k];
                if (m.size() == name.size() && m.compare(name, Qt::CaseInsensitive) == 0) {
                    v = k;
                    break;
                }
            }
            break;
        }
        default: break;
        }
        return v;
    }

    // The value the stored text of v (15 significant digits) reads back as;
    // false when that text is no valid value of a file.
    static bool floatBack(double v, double &out)
    {
        if (v == 0) { // "0" for both zeros
            out = 0.0;
            return true;
        }
        // A value whose shortest text has at most 15 significant digits is
        // stored as that text (see frxAppendFloatToXML) and reads back as itself.
        out = v;
        const double mag = std::fabs(v);
        if (mag <= frxMaxFileFloat) {
            if (v == std::trunc(v))
                return true;
            if (mag >= 1e-4) {
                char buf[64];
                if (shortDecimal(v, buf))
                    return true;
                const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
                if (r.ec == std::errc() && significantDigits(buf, r.ptr) <= 15)
                    return true;
            }
        }
        char buf[64];
        const auto w = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
        return w.ec == std::errc() && std::from_chars(buf, w.ptr, out).ec == std::errc() && std::isfinite(out) &&
               std::fabs(out) <= frxMaxFileFloat;
    }

    // The values met lately by the copies of this thread (objects copied
    // together, and the same objects copied again, share their sizes and
    // positions more often than not). What a value reads back as depends on
    // the value alone.
    struct TFloatSeen
    {
        std::uint64_t Bits = 0;
        double Back = 0;
        bool Valid = false;
    };

    double Float(const TfrxPropInfo &p, double v) override
    {
        static thread_local TFloatSeen floats[64];
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        TFloatSeen &seen = floats[(bits ^ (bits >> 29) ^ (bits >> 47)) & 63];
        if (seen.Valid && seen.Bits == bits)
            return seen.Back;
        double r = 0;
        if (floatBack(v, r)) {
            seen = TFloatSeen{bits, r, true};
            return r;
        }
        // No file holds it: the reader's error for its text.
        QByteArray text;
        frxAppendFloatToXML(text, v);
        (void)p;
        return frxXMLToBoundedFloat(QString::fromLatin1(text)); // raises the reader's error
    }

    // The last text that came back as it was. Holding it keeps its data
    // shared, so no one writes into that data in place while it is held: a
    // text with the same data and length is the same text. (Texts copied from
    // object to object share their data: a font name, a style.)
    QString FPlainSeen;

    const QString &Str(const TfrxPropInfo &, const QString &v, QString &changed) override
    {
        if (v.isEmpty())
            return v;
        if (v.constData() == FPlainSeen.constData() && v.size() == FPlainSeen.size())
            return v;
        if (!needsRoundTrip(v)) {
            FPlainSeen = v;
            return v;
        }
        changed = roundTripText(v);
        return changed;
    }

    // The attributes of src applied to dst (of the same class), in the order
    // and with the values the text would give; `top` is the element's object.
    // (`cls` is the class of both.)
    void CopyAttributes(TfrxPersistent *dst, TfrxPersistent *src, const TfrxClassInfo &cls, TfrxPersistent *top,
                        const TPrefix *prefix)
    {
        for (const TfrxPropInfo &p : cls.Props) {
            if (p.IsStoredFn && !p.IsStoredFn(*src))
                continue;
            if (p.Copy) {
                // The usual case: a writable value of a plain kind, copied typed.
                try {
                    p.Copy(p, *dst, *src, *this);
                } catch (...) {
                    Apply(top, prefix, p.Name, [] { throw; });
                }
                continue;
            }
            switch (p.Kind) {
            case TfrxPropKind::Integer:
            case TfrxPropKind::Int64:
            case TfrxPropKind::Char:
            case TfrxPropKind::Set:
            case TfrxPropKind::Enum: {
                if (!p.GetOrd)
                    break;
                const std::int64_t v = p.GetOrd(*src);
                if (!p.IsReadOnly())
                    Apply(top, prefix, p.Name, [&] { p.SetOrd(*dst, Ord(p, v)); });
                break;
            }
            case TfrxPropKind::Float: {
                if (!p.GetFloat)
                    break;
                const double v = p.GetFloat(*src);
                if (!p.IsReadOnly())
                    Apply(top, prefix, p.Name, [&] { p.SetFloat(*dst, Float(p, v)); });
                break;
            }
            case TfrxPropKind::String:
            case TfrxPropKind::Event:
            case TfrxPropKind::Variant: {
                if (!p.GetStr)
                    break;
                const QString v = p.GetStr(*src);
                QString changed;
                if (!p.IsReadOnly())
                    Apply(top, prefix, p.Name, [&] { p.SetStr(*dst, Str(p, v, changed)); });
                break;
            }
            case TfrxPropKind::StringList: {
                if (!p.GetStr)
                    break;
                const QString v = listText(p.GetStr(*src));
                if (p.SetStr)
                    Apply(top, prefix, p.Name, [&] { p.SetStr(*dst, roundTripText(v)); }, ".Text");
                break;
            }
            case TfrxPropKind::WideStringList:
                break;
            case TfrxPropKind::Reference: {
                if (!p.GetRef)
                    break;
                TfrxComponent *ref = p.GetRef(*src);
                if (!ref)
                    break;
                const QString full = W.GetFullName(ref);
                if (!full.isEmpty() && !p.IsReadOnly())
                    R.FFixups.append(TFixup{dst, &p, roundTripText(full)});
                break;
            }
            case TfrxPropKind::Object: {
                TfrxPersistent *sub = p.GetObject ? p.GetObject(*src) : nullptr;
                if (!sub)
                    break;
                TfrxPersistent *dsub = p.GetObject(*dst);
                if (!dsub)
                    break;
                const TPrefix subPrefix{prefix, p.NameBytes};
                const TfrxClassInfo &subClass = sub->ClassInfo();
                // Objects of one type are of one class: most targets need not be asked.
                if (typeid(*dsub) == typeid(*sub) || &dsub->ClassInfo() == &subClass) {
                    CopyAttributes(dsub, sub, subClass, top, &subPrefix);
                } else {
                    // Another kind of object there (a fill of another type):
                    // its attributes as text, applied as the reader applies them.
                    QByteArray t;
                    W.AppendProps(t, nullptr, sub, spell(&subPrefix), nullptr);
                    R.XMLToObjUtf8(t, top);
                }
                break;
            }
            }
        }

        if (const TfrxPropInfo *tp = TextProp(src, cls)) {
            const TfrxPropInfo *dtp = tp; // (the same class)
            static const QString kText = QStringLiteral("Text");
            try {
                if (dtp) {
                    const TfrxWideStrings *lines = tp->Lines ? tp->Lines(*src) : nullptr;
                    if (lines && dtp->Lines && plainLines(*lines)) {
                        *dtp->Lines(*dst) = *lines;
                    } else {
                        QByteArray text;
                        frxAppendStrToXMLUtf8(text, listText(tp->GetStr(*src)));
                        R.SetMemoText(dst, *dtp, text, false);
                    }
                }
            } catch (...) {
                Apply(top, prefix, kText, [] { throw; });
            }
        }

        const TfrxComponent *comp = cls.IsComponent ? static_cast<const TfrxComponent *>(src) : nullptr;
        if (!(comp && comp->HasComponentStyle(csHandlesNestedProperties) && W.HandleNestedProperties)) {
            TfrxPropDataWriter pw;
            src->DefineProperties(pw);
            if (!pw.Data().isEmpty()) {
                TfrxPropDataReader r(pw.Data());
                try {
                    r.ReadInto(*dst);
                } catch (...) {
                }
            }
        }
    }

    // (`roundTripName`: src's name as reading it back gives it, when the caller has it.)
    void CopyElement(TfrxComponent *dst, TfrxComponent *src, bool isRoot, bool children,
                     const QString *roundTripName = nullptr)
    {
        dst->SetIsLoading(true);
        Loaded.append(dst);
        const TfrxClassInfo *dci = &dst->ClassInfo();
        if (!isRoot) {
            static const QString kName = QStringLiteral("Name");
            if (dci != FNameClass) {
                FNameClass = dci;
                FNameProp = dci->FindProp(QStringView(kName));
            }
            if (FNameProp) {
                QByteArray name;
                frxAppendStrToXMLUtf8(name, src->Name());
                Apply(dst, {}, kName, [&] { R.ApplyAttribute(dst, "Name", name); });
            } else if (!dci->Is(ckReport)) {
                // What reading the "Name" attribute does.
                Apply(dst, {}, kName, [&] {
                    if (roundTripName)
                        dst->SetName(*roundTripName);
                    else
                        dst->SetName(roundTripText(src->Name()));
                });
            }
        }
        const bool wasWriting = src->IsWriting();
        src->SetIsWriting(true);
        try {
            if (typeid(*dst) == typeid(*src) || dci == &src->ClassInfo()) {
                CopyAttributes(dst, src, *dci, dst, nullptr);
            } else {
                QByteArray t;
                W.AppendProps(t, nullptr, src, {}, nullptr);
                R.XMLToObjUtf8(t, dst);
            }
        } catch (...) {
            src->SetIsWriting(wasWriting);
            throw;
        }
        src->SetIsWriting(wasWriting);

        if (W.HandleNestedProperties && src->HasComponentStyle(csHandlesNestedProperties)) {
            // One element for all objects: most write nothing into it.
            TfrxXMLItem &nested = FNested;
            struct TEmptied
            {
                TfrxXMLItem &Item;
                ~TEmptied()
                {
                    if (Item.Count() > 0)
                        Item.Clear();
                }
            } emptied{nested};
            {
                TCurrentGuard g(GuardsHeld ? nullptr : W.FOwner ? W.FOwner->Report() : nullptr, &W);
                src->WriteNestedProperties(&nested);
            }
            if (nested.Count() > 0) {
                TCurrentGuard g(GuardsHeld ? nullptr : R.FOwner ? R.FOwner->Report() : nullptr, &R);
                for (int i = 0; i < nested.Count(); ++i) {
                    TfrxXMLItem *child = nested.Items(i);
                    if (R.HandleNestedProperties && dst->HasComponentStyle(csHandlesNestedProperties) &&
                        dst->ReadNestedProperty(child))
                        continue;
                    R.ReadChild(dst, child, Loaded);
                }
            }
        }
        if (!children)
            return;
        const QList<TfrxComponent *> objects = src->Objects();
        for (TfrxComponent *c : objects)
            CopyChild(dst, c);
    }

    void CopyChild(TfrxComponent *parent, TfrxComponent *c)
    {
        const bool inherited = c->IsAncestor() && !Streaming;
        const TfrxClassInfo *cls = nullptr;
        if (!inherited) {
            cls = CreatableClass(c);
            if (!cls) {
                R.AddError(cantFindClass(c->ClassName()));
                return;
            }
        }
        const QString objName = roundTripText(c->Name());
        TfrxComponent *obj = nullptr;
        if (!objName.isEmpty() && R.FOwner)
            obj = R.FOwner->FindComponent(objName);
        if (!obj) {
            if (inherited)
                return;
            try {
                obj = cls->Create(parent);
            } catch (const EfrxError &e) {
                R.AddError(e.Message());
                return;
            }
            if (!obj)
                return;
        }
        CopyElement(obj, c, false, true, &objName);
    }
};

namespace {

// Whether copying through the tables gives what the text gives for sure.
bool canCopyDirectly(TfrxComponent *dst, TfrxComponent *src, bool children, TfrxComponent *readOwner)
{
    if (dst->IsReportObject() || src->IsReportObject() || &dst->ClassInfo() != &src->ClassInfo())
        return false;
    // The text is taken before the target is cleared and read after: a
    // source inside the target, or the other way round, is no longer what
    // the text holds by the time it would be read.
    if (inSubtree(src, dst) || inSubtree(dst, src))
        return false;
    if (!children || !readOwner)
        return true;
    // A child is read into the object of its name in the target's report:
    // when that is part of the source, reading changes what is still to be read.
    // The object found by a name is one the target's report owns: when the
    // source holds none of those (the usual case, a copy from another report
    // or from a template), no name can lead into it.
    const bool owned = src->Owner() == readOwner ||
                       !frxForEachBelow(src, [&](TfrxComponent *c) { return c->Owner() != readOwner; });
    if (!owned)
        return true;
    return frxForEachBelow(src, [&](TfrxComponent *c) {
        if (c->Name().isEmpty())
            return true;
        TfrxComponent *f = readOwner->FindComponent(c->Name());
        return !(f && inSubtree(f, src));
    });
}

} // namespace

void TfrxXMLSerializer::CopyComponentByText(TfrxComponent *dst, TfrxComponent *src, bool children, bool streaming)
{
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    src->SaveToStream(&buf, children, true, streaming);
    buf.seek(0);
    dst->LoadFromStream(&buf);
}

void TfrxXMLSerializer::CopyComponent(TfrxComponent *dst, TfrxComponent *src, bool children, bool streaming)
{
    if (!dst || !src || dst == src)
        return;
    TfrxComponent *readOwner = dst->Report() ? dst->Report() : dst;
    if (!canCopyDirectly(dst, src, children, readOwner)) {
        CopyComponentByText(dst, src, children, streaming);
        return;
    }
    dst->Clear();
    TfrxComponent *report = dst->Report();
    std::unique_lock<std::recursive_mutex> lock(frxCS, std::defer_lock);
    if (report && report->ThreadSafeLoading())
        lock.lock();

    TfrxXMLSerializer w;
    w.SetOwner(src->Report() ? src->Report() : src);
    w.HandleNestedProperties = true;
    w.SerializeDefaultValues = true;
    TfrxXMLSerializer r;
    r.SetOwner(readOwner);
    r.HandleNestedProperties = true;
    TCopier copier(w, r, streaming);
    copier.Loaded.reserve(1 + (children ? src->Objects().size() : 0));
    // Nested elements are written and read with each side the current
    // serializer of its report; when the reports differ that holds for the
    // whole copy at once.
    TfrxComponent *srcReport = w.FOwner ? w.FOwner->Report() : nullptr;
    TfrxComponent *dstReport = r.FOwner ? r.FOwner->Report() : nullptr;
    const bool holdGuards = srcReport != dstReport;
    copier.GuardsHeld = holdGuards;
    auto finish = [&] {
        for (TfrxComponent *c : copier.Loaded)
            c->SetIsLoading(false);
    };
    auto report_errors = [&] {
        if (report && !r.Errors().isEmpty())
            report->AppendLoadErrors(r.Errors());
    };
    try {
        {
            TCurrentGuard writeGuard(holdGuards ? srcReport : nullptr, &w);
            TCurrentGuard readGuard(holdGuards ? dstReport : nullptr, &r);
            copier.CopyElement(dst, src, true, children);
        }
        r.FixupReferences();
    } catch (...) {
        finish();
        report_errors();
        throw;
    }
    finish();
    for (TfrxComponent *c : copier.Loaded)
        if (!c->IsReportObject()) {
            try {
                c->Loaded();
            } catch (const EfrxError &e) {
                r.AddError(e.Message());
            }
        }
    report_errors();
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
                    cs.S->XMLToObjUtf8(child->TextBytes(), existing);
                continue;
            }
        }
        cs.S->XMLToObjUtf8(child->TextBytes(), collection->Add());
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
