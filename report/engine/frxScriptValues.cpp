/*
 * Converts values between Qt's QVariant and the interpreter's Variant, and maps report components
 * to script objects. A component gets the first script class its own class ancestry finds
 * registered in the given script, or else a member-less TfrxComponent class. Every component made
 * into a script object is watched, and the hook installed by frxInstallComponentWatch reports its
 * destruction to the script registry. Object variants come back as components only when their
 * class descends from TfrxComponent.
 */
#include "report/engine/frxScriptValues.h"

#include <QDateTime>
#include <QStringList>

#include <limits>

#include "common/frxFormat.h"
#include "report/model/frxComponent.h"
#include "report/model/frxDataSets.h"
#include "script/fs_iclasses.h"
#include "script/fs_iinterpreter.h"

namespace {

// Dates are counted in days from this base, so 1900-01-01 becomes 2.0.
const QDate kBaseDate(1899, 12, 30);

// The fallback class of report components: no members, but its objects are
// watched so that their handles go stale with them.
class TfrxComponentScriptClass : public TfsHostClass
{
public:
    // Registered under the name TfrxComponent with the TObject class as parent, so
    // isComponentClass accepts it.
    TfrxComponentScriptClass() : TfsHostClass(QStringLiteral("TfrxComponent"), fsTObjectClass()) {}
    void Watch(void *obj) const override
    {
        // A null object is ignored.
        if (obj)
            static_cast<TfrxComponent *>(obj)->WatchDestruction();
    }
};

bool isComponentClass(const TfsHostClass *c)
{
    // Walks up the parent chain comparing names case-insensitively, so any class descending from
    // TfrxComponent counts.
    for (; c; c = c->Parent())
        if (c->ClassName().compare(QLatin1StringView("TfrxComponent"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void componentDestroyed(TfrxComponent *c)
{
    fsObjectDestroyed(c);
}

Variant listToArray(const QVariantList &list, const TfsScript *script)
{
    // An empty list gives an array with bounds 0..-1, which has no elements, rather than Null.
    if (list.isEmpty())
        return Variant::NewArray(0, -1);
    // Elements are converted one by one, so nested lists become nested arrays.
    Variant a = Variant::NewArray(0, int(list.size()) - 1);
    for (int i = 0; i < list.size(); ++i)
        a.ArrayAt(&i, 1) = frxToVariant(list.at(i), script);
    return a;
}

} // namespace

Variant frxToVariant(const QVariant &Value, const TfsScript *Script)
{
    // Null values are recognised before the type switch.
    if (frxIsNullValue(Value))
        return Variant::Null();
    switch (Value.typeId()) {
    // A text (most field values) as it is held.
    case QMetaType::QString: return Variant(*static_cast<const QString *>(Value.constData()));
    case QMetaType::Bool: return Variant(Value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return Variant(Value.toInt());
    // UInt and wider signed types go to a 64-bit integer, so 3000000000 is kept exactly.
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong: return Variant::Int(Value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = Value.toULongLong();
        // Values above the int64 maximum become double; for 2^63 the result is approximate beyond
        // 53 bits.
        if (u > qulonglong(std::numeric_limits<std::int64_t>::max()))
            return Variant(double(u));
        return Variant::Int(std::int64_t(u));
    }
    case QMetaType::Double:
    case QMetaType::Float: return Variant(Value.toDouble());
    case QMetaType::QDateTime: return Variant::Date(frxQDateTimeToTDateTime(Value.toDateTime()));
    case QMetaType::QDate: return Variant::Date(double(kBaseDate.daysTo(Value.toDate())));
    // A time becomes a day fraction: 12:00 is 43200000 ms, giving 0.5.
    case QMetaType::QTime: return Variant::Date(double(Value.toTime().msecsSinceStartOfDay()) / 86400000.0);
    case QMetaType::QChar: return Variant(QString(Value.toChar()));
    // Bytes are decoded as UTF-8 text.
    case QMetaType::QByteArray: return Variant(QString::fromUtf8(Value.toByteArray()));
    case QMetaType::QVariantList: return listToArray(Value.toList(), Script);
    case QMetaType::QStringList: {
        QVariantList l;
        for (const QString &s : Value.toStringList())
            l << s;
        return listToArray(l, Script);
    }
    case QMetaType::VoidStar:
        // A raw pointer is taken as a component; a null pointer gives Null through
        // frxComponentToVariant.
        return frxComponentToVariant(static_cast<TfrxComponent *>(Value.value<void *>()), Script);
    default: break;
    }
    // A TfrxScriptObject carries an existing script handle, which passes through unchanged.
    if (Value.canConvert<TfrxScriptObject>() && Value.userType() == qMetaTypeId<TfrxScriptObject>())
        return Variant::Handle(Value.value<TfrxScriptObject>().Handle);
    // Any other type is handed over as its text.
    return Variant(Value.toString());
}

QVariant frxToQVariant(const Variant &Value)
{
    switch (Value.Kind()) {
    case TfsVariantKind::Empty: return QVariant();
    // Null maps to the report's null value, while Empty maps to an invalid QVariant.
    case TfsVariantKind::Null: return frxNullValue();
    case TfsVariantKind::Bool: return Value.RawBool();
    case TfsVariantKind::Int32: return Value.RawInt32();
    case TfsVariantKind::Int64: return qlonglong(Value.RawInt64());
    case TfsVariantKind::Double: return Value.RawDouble();
    // Currency is held as an integer scaled by 10000: a raw 123450 gives 12.345.
    case TfsVariantKind::Currency: return double(Value.RawInt64()) / 10000.0;
    case TfsVariantKind::Date: return frxTDateTimeToQDateTime(Value.RawDouble());
    case TfsVariantKind::String: return Value.StringRef();
    // Objects leave as TfrxScriptObject handles, which frxToVariant turns back into the same
    // handle.
    case TfsVariantKind::Object: return QVariant::fromValue(TfrxScriptObject{Value.RawHandle()});
    case TfsVariantKind::Array: {
        QVariantList l;
        const std::int64_t n = Value.ArrayElementCount();
        // Only one-dimensional arrays are converted; others give an empty list. Indexing starts at
        // the low bound, so bounds 1..3 read 1, 2 and 3.
        if (Value.ArrayDimCount() == 1) {
            const int low = Value.ArrayLowBound(1);
            for (std::int64_t i = 0; i < n; ++i) {
                const int idx = low + int(i);
                l << frxToQVariant(Value.ArrayGet(&idx, 1));
            }
        }
        return l;
    }
    }
    return QVariant();
}

const TfsHostClass *frxComponentScriptClass()
{
    // One shared fallback class is used for all scripts.
    static const TfrxComponentScriptClass c;
    return &c;
}

const TfsHostClass *frxScriptClassOf(const TfrxComponent *Component, const TfsScript *Script)
{
    // The first ancestor whose name the script registers wins; a null component or script gives
    // the fallback class.
    if (Component && Script)
        for (const TfrxClassInfo *ci = &Component->ClassInfo(); ci; ci = ci->Parent)
            if (TfsClassVariable *cv = Script->FindClass(ci->ClassName); cv && cv->ClassRef)
                return cv->ClassRef;
    return frxComponentScriptClass();
}

Variant frxComponentToVariant(TfrxComponent *Component, const TfsScript *Script)
{
    if (!Component)
        return Variant::Null();
    // Every component handed to a script is watched, so its handle goes stale on destruction.
    Component->WatchDestruction();
    return fsObjectToVariant(Component, frxScriptClassOf(Component, Script));
}

TfrxComponent *frxVariantToComponent(const Variant &Value)
{
    if (!Value.IsObject())
        return nullptr;
    const TfsInstance inst = fsVariantToObject(Value);
    // Objects whose class does not descend from TfrxComponent give null.
    if (!inst || !isComponentClass(inst.Class))
        return nullptr;
    return inst.As<TfrxComponent>();
}

void frxInstallComponentWatch()
{
    // Destroyed components are forwarded to fsObjectDestroyed through componentDestroyed.
    frxSetComponentDestroyedHook(&componentDestroyed);
}
