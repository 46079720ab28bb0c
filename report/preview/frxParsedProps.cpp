/*
 * Parses an object's attribute text once against a sample object into steps, each either a decoded
 * value set through a property setter or the raw attribute handed to the serializer's XMLToObj, so
 * that the same text can be replayed on further objects without parsing it again. Parse applies
 * every step to the sample as it goes, so bad values are reported through the serializer as the
 * reader reports them. A step records the sub-object path and the class it was parsed against;
 * ApplyStep falls back to the raw text when a target's class differs. ApplyPlace replays only
 * Left, Top, Width and Height, while Apply replays every step.
 */
#include "report/preview/frxParsedProps.h"

#include <QStringList>

#include <cstdint>
#include <limits>

#include "common/frxErrors.h"
#include "common/frxXML.h"
#include "report/model/frxClassDecl.h"
#include "report/model/frxComponent.h"
#include "report/model/frxPropData.h"
#include "report/model/frxXMLSerializer.h"

namespace {

bool isListKind(TfrxPropKind k)
{
    // The kinds that are written as a whole through "<Name>.Text".
    return k == TfrxPropKind::StringList || k == TfrxPropKind::WideStringList;
}

// The lines property of a text object, which takes the attribute "Text" whole.
const TfrxPropInfo *memoTextProp(const TfrxPersistent *o)
{
    // Only descendants of the memo view class take "Text" this way.
    if (!o->InheritsFrom(u"TfrxCustomMemoView"))
        return nullptr;
    const TfrxPropInfo *p = o->ClassInfo().FindProp(u"Text");
    if (p && p->GetStr && (isListKind(p->Kind) || p->Kind == TfrxPropKind::String))
        return p;
    return nullptr;
}

// A decimal integer in [lo, hi], spaces around it allowed.
bool decodeInt(const QString &text, std::int64_t lo, std::int64_t hi, std::int64_t &out)
{
    bool ok = false;
    // The text is trimmed, then read in base 10: " 42 " is accepted, "0x2A" is not, and a value
    // outside [lo, hi] is rejected.
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    if (!ok || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// The value of an ordinal property as the reader would set it; false when
// the text is not one the reader accepts (it then reports it itself).
bool decodeOrd(const TfrxPropInfo &p, const QString &value, std::int64_t &out)
{
    switch (p.Kind) {
    case TfrxPropKind::Integer:
    case TfrxPropKind::Int64:
        // Int64 is held to the 32-bit range too; a value outside it keeps the step as raw text.
        return decodeInt(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                         out);
    case TfrxPropKind::Char: return decodeInt(value, 0, 0xFFFF, out);
    case TfrxPropKind::Set: {
        // A set is a bit mask with one bit per member: with 3 members it runs 0 to 7, and with 32
        // or more, or no enum type, it runs up to 0xFFFFFFFF.
        const int members = p.EnumType ? int(p.EnumType->Members.size()) : 32;
        const std::int64_t hi = members >= 32 ? std::int64_t(UINT32_MAX) : (std::int64_t(1) << members) - 1;
        return decodeInt(value, 0, hi, out);
    }
    case TfrxPropKind::Enum: {
        // An enum is a member index first, then a member name; without an enum type the range is
        // [0, -1] and the name lookup gives -1, so both fail.
        const int members = p.EnumType ? int(p.EnumType->Members.size()) : 0;
        if (decodeInt(value, 0, members - 1, out))
            return true;
        const int index = p.EnumType ? p.EnumType->IndexOf(QStringView(value).trimmed()) : -1;
        if (index < 0)
            return false;
        out = index;
        return true;
    }
    default: return false;
    }
}

bool isHex(const QString &s)
{
    // Hex digits come in pairs, so an odd length is rejected before any digit is looked at.
    if (s.size() % 2 != 0)
        return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    return true;
}

} // namespace

bool TfrxParsedProps::MakeStep(QStringView Name, const QString &Raw, TfrxPersistent *Sample, bool OldFormat,
                               TStep &Step) const
{
    // The single attribute rebuilt, so that any fallback gives the reader exactly this one
    // attribute.
    Step.Raw = QStringLiteral(" %1=\"%2\"").arg(Name, Raw);
    Step.Kind = TKind::Text;
    TfrxPersistent *obj = Sample;
    QStringView name = Name;
    // A dotted name is walked one part at a time: "A.B.C" steps into the object of A, then into
    // that of B, adding each to Path, and leaves C as the property name.
    for (;;) {
        const qsizetype dot = name.indexOf(u'.');
        if (dot < 0)
            break;
        const TfrxPropInfo *p = obj->ClassInfo().FindProp(name.left(dot));
        const QStringView rest = name.mid(dot + 1);
        if (p && p->Kind == TfrxPropKind::Object && p->GetObject) {
            TfrxPersistent *sub = p->GetObject(*obj);
            // A null sub-object drops the attribute: it is neither applied nor stored.
            if (!sub)
                return false;
            Step.Path.push_back(p);
            obj = sub;
            name = rest;
            continue;
        }
        if (p && isListKind(p->Kind) && p->SetStr && rest.compare(u"Text", Qt::CaseInsensitive) == 0) {
            Step.Target = &obj->ClassInfo();
            Step.Prop = p;
            try {
                Step.Str = frxXMLToStr(Raw);
                Step.Kind = TKind::Str;
            } catch (const EfrxError &) {
                // Kind stays Text, so the raw attribute goes to the reader, which reports the bad
                // value.
                Step.Path.clear(); // the reader reports it
            }
            return true;
        }
        return false; // no such sub-object: the reader ignores the attribute
    }
    Step.Target = &obj->ClassInfo();

    const bool component = frx_cast<TfrxComponent>(obj) != nullptr;
    // The one-letter forms, names and old-form texts are rare here: the
    // reader handles them each time.
    if (component && name.size() == 1)
        return true;
    if (name.compare(u"PropData", Qt::CaseInsensitive) == 0) {
        if (!isHex(Raw))
            return false; // malformed extra data is ignored
        Step.Kind = TKind::PropData;
        // Decoded once here instead of on every apply.
        Step.Data = QByteArray::fromHex(Raw.toLatin1());
        return true;
    }
    if (component && name.compare(u"Name", Qt::CaseInsensitive) == 0 && !obj->ClassInfo().FindProp(u"Name"))
        return true;
    if (name.compare(u"Text", Qt::CaseInsensitive) == 0) {
        if (const TfrxPropInfo *tp = memoTextProp(obj)) {
            if (!tp->SetStr)
                return false;
            // Old-format memo texts stay raw for the reader.
            if (OldFormat)
                return true;
            try {
                Step.Str = frxXMLToStr(Raw);
            } catch (const EfrxError &) {
                return true;
            }
            Step.Kind = TKind::Str;
            Step.Prop = tp;
            // Marked only for the object's own Text and not for a sub-object's, so that Apply with
            // TextFollows can skip it.
            Step.MemoText = Step.Path.empty();
            return true;
        }
    }
    const TfrxPropInfo *p = obj->ClassInfo().FindProp(name);
    // An unknown or read-only property drops the attribute.
    if (!p || p->IsReadOnly())
        return false;
    Step.Prop = p;
    try {
        switch (p->Kind) {
        case TfrxPropKind::Integer:
        case TfrxPropKind::Int64:
        case TfrxPropKind::Char:
        case TfrxPropKind::Set:
        case TfrxPropKind::Enum:
            // When decodeOrd fails, Kind stays Text and the reader meets the raw value.
            if (decodeOrd(*p, frxXMLToStr(Raw), Step.Ord))
                Step.Kind = TKind::Ord;
            return true;
        case TfrxPropKind::Float:
            Step.Float = frxXMLToFloat(frxXMLToStr(Raw));
            Step.Kind = TKind::Float;
            return true;
        case TfrxPropKind::String:
        case TfrxPropKind::Event:
        case TfrxPropKind::Variant:
            Step.Str = frxXMLToStr(Raw);
            Step.Kind = TKind::Str;
            return true;
        case TfrxPropKind::StringList:
        case TfrxPropKind::WideStringList:
        case TfrxPropKind::Object:
            return false; // only through "<Name>.Text" / "<Name>.<Prop>"
        case TfrxPropKind::Reference:
            // References of rebuilt objects are never resolved: the objects
            // they named are not on the rebuilt page.
            return false;
        }
    } catch (const EfrxError &) {
        Step.Kind = TKind::Text; // the reader reports the bad value
    }
    return true;
}

void TfrxParsedProps::ApplyStep(const TStep &Step, TfrxPersistent *Obj, TfrxXMLSerializer &S)
{
    if (Step.Kind == TKind::Text) {
        // The reader gets the whole attribute, dotted name included, and resolves any sub-object
        // on its own.
        S.XMLToObj(Step.Raw, Obj);
        return;
    }
    TfrxPersistent *target = Obj;
    for (const TfrxPropInfo *p : Step.Path) {
        // The path is walked again on each object; a null sub-object skips the step without an
        // error.
        target = p->GetObject(*target);
        if (!target)
            return;
    }
    // The class is compared by identity of its class info, not by name.
    if (&target->ClassInfo() != Step.Target) {
        // A sub-object of another class than when parsed: read it as text.
        S.XMLToObj(Step.Raw, Obj);
        return;
    }
    try {
        switch (Step.Kind) {
        case TKind::Ord: Step.Prop->SetOrd(*target, Step.Ord); break;
        case TKind::Float: Step.Prop->SetFloat(*target, Step.Float); break;
        case TKind::Str: Step.Prop->SetStr(*target, Step.Str); break;
        case TKind::PropData: {
            // Errors from reading the extra data are swallowed and not reported.
            TfrxPropDataReader r(Step.Data);
            try {
                r.ReadInto(*target);
            } catch (...) {
            }
            break;
        }
        case TKind::Text: break;
        }
    } catch (const EfrxError &e) {
        // A setter's error is reported and the other steps still run.
        S.AddError(e.Message());
    }
}

void TfrxParsedProps::Parse(const QString &Text, TfrxPersistent *Sample, TfrxXMLSerializer &S)
{
    FSteps.clear();
    FPlaceApplies = false;
    if (!Sample)
        return;
    // A hand-written scanner: skip spaces, read a name up to '=' or '"', then expect '=', optional
    // spaces and a quoted value that runs to the next '"'.
    const QChar *d = Text.constData();
    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && d[i].isSpace())
            ++i;
        if (i >= n)
            break;
        const qsizetype start = i;
        while (i < n && d[i] != u'=' && d[i] != u'"')
            ++i;
        qsizetype valueStart = -1;
        if (i < n && d[i] == u'=') {
            const QStringView name = QStringView(Text).mid(start, i - start).trimmed();
            qsizetype j = i + 1;
            while (j < n && d[j].isSpace())
                ++j;
            if (j < n && d[j] == u'"') {
                valueStart = j + 1;
                qsizetype k = valueStart;
                while (k < n && d[k] != u'"')
                    ++k;
                if (k < n) {
                    i = k + 1;
                    // An attribute with an empty name is skipped without a step.
                    if (name.isEmpty())
                        continue;
                    TStep step;
                    // When MakeStep answers false the attribute is neither applied nor stored.
                    if (MakeStep(name, Text.mid(valueStart, k - valueStart), Sample, S.OldFormat, step)) {
                        ApplyStep(step, Sample, S);
                        // Placement covers only decoded Float values of a component's own Left,
                        // Top, Width and Height.
                        step.Place = step.Kind == TKind::Float && step.Path.empty() && step.Prop &&
                                     frx_cast<TfrxComponent>(Sample) &&
                                     (step.Prop->Name == u"Left" || step.Prop->Name == u"Top" ||
                                      step.Prop->Name == u"Width" || step.Prop->Name == u"Height");
                        FSteps.push_back(std::move(step));
                    }
                    continue;
                }
            }
        }
        // Malformed from here on: the reader reports it, each time.
        TStep rest;
        // Everything from the bad name onwards becomes one Text step, so the same error is
        // reported again on each apply.
        rest.Raw = Text.mid(start);
        S.XMLToObj(rest.Raw, Sample);
        FSteps.push_back(std::move(rest));
        break;
    }
    QStringList places;
    bool values = true;
    for (const TStep &step : FSteps) {
        values = values && step.Kind != TKind::Text;
        if (step.Place && !places.contains(step.Prop->Name))
            places << step.Prop->Name;
    }
    // Needs every step decoded and all four names present: text with Left, Top and Width but no
    // Height gives false.
    FPlaceApplies = values && places.size() == 4;
}

bool TfrxParsedProps::ApplyPlace(TfrxPersistent *Obj, TfrxXMLSerializer &S) const
{
    // False (nothing applied) when there is no object or the placement could not be fully decoded.
    if (!Obj || !FPlaceApplies)
        return false;
    for (const TStep &step : FSteps)
        if (step.Place)
            ApplyStep(step, Obj, S);
    return true;
}

void TfrxParsedProps::Apply(TfrxPersistent *Obj, TfrxXMLSerializer &S, bool TextFollows) const
{
    if (!Obj)
        return;
    for (const TStep &step : FSteps)
        if (!(TextFollows && step.MemoText))
            ApplyStep(step, Obj, S);
}
