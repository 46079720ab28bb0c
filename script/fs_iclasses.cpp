/*
 * Turns script reads, writes and calls on host-class members into host callbacks or
 * published-property accesses. Each helper first gets its object from fsMemberInstance, which
 * reads the helper's ParentValue and checks it against the helper's ClassRef; a
 * pending-construction token from TfsClassVariable::PendingToken gets through only for
 * constructors. fsParseSignature reads a signature text into a TfsSignature, and TfsMethodHelper
 * turns that into parameter items. Old-style callbacks get the arguments as an array that is
 * copied in and back; new-style ones read them with GetVParam and write them with SetVParam.
 * TfsClassVariable owns every helper in FMembers, and Find falls back to the ancestors, looked up
 * through the script.
 */
#include "script/fs_iclasses.h"
#include "script/fs_iexpression.h"
#include "script/fs_iinterpreter.h"
#include "script/fs_iparser.h"

namespace {

// The registry class of pending-construction tokens: the token's object is
// the class variable itself, so nothing is allocated and nothing can leak.
class TfsPendingTokenClass : public TfsHostClass
{
public:
    // A token's class is named "<pending ClassName>"; Cls is the class variable it stands for,
    // which also owns this object through FPendingClass.
    explicit TfsPendingTokenClass(const TfsClassVariable *cls)
        : TfsHostClass(QStringLiteral("<pending %1>").arg(cls->Name), nullptr), Cls(cls)
    {
    }
    const TfsClassVariable *Cls;
};

// Raised when anything other than a constructor is used on a pending-construction token.
[[noreturn]] void RaiseNotConstructed(const QString &className)
{
    fsRaise(QStringLiteral("An object of class %1 has not been created: call its constructor").arg(className),
            "EInvalidOperation");
}

} // namespace

// A token is recognised by the dynamic type of its class object, not by its name.
const TfsClassVariable *fsPendingClass(const Variant &v)
{
    if (!v.IsObject())
        return nullptr;
    const TfsInstance inst = fsVariantToObject(v);
    auto *p = dynamic_cast<const TfsPendingTokenClass *>(inst.Class);
    return p ? p->Cls : nullptr;
}

// The order matters: a pending token carries a non-null object (its class variable), so it has to
// be caught before the nil check.
TfsInstance fsMemberInstance(const TfsCustomHelper *member, const TfsHostClass *classRef, bool needObject,
                             bool allowPending)
{
    if (!classRef)
        return {};
    const TfsInstance inst = fsVariantToObject(member->ParentValue);
    if (auto *pending = dynamic_cast<const TfsPendingTokenClass *>(inst.Class)) {
        if (!allowPending)
            RaiseNotConstructed(pending->Cls->Name);
        // A constructor gets an instance that has no object and whose class is the token's class,
        // not necessarily the member's classRef, so constructing a descendant through an inherited
        // constructor sees the descendant.
        TfsInstance fresh;
        fresh.Class = pending->Cls->ClassRef;
        return fresh;
    }
    // With no object and none needed, the instance still carries the member's class so the
    // callback knows which class it serves.
    if (!inst) {
        if (needObject)
            fsRaise(QStringLiteral("Object reference is nil: cannot use %1").arg(member->Name), "EAccessViolation");
        TfsInstance none;
        none.Class = classRef;
        return none;
    }
    // Guards callbacks against objects outside the member's hierarchy, e.g. a TButton member used
    // on a value that holds a TFont.
    if (!inst.Class->InheritsFrom(classRef))
        fsRaise(QStringLiteral("An object of class %1 has no member %2 of class %3")
                    .arg(inst.Class->ClassName(), member->Name, classRef->ClassName()),
                "EInvalidCast");
    return inst;
}

// ---- properties -------------------------------------------------------------

TfsPropertyHelper::TfsPropertyHelper(const QString &name, TfsVarType typ, const QString &typeName)
    : TfsCustomHelper(name, typ, typeName)
{
}

// Published properties tolerate a nil object and read as Null; callback properties pass needObject
// and raise on nil instead.
Variant TfsPropertyHelper::GetValue()
{
    const TfsInstance inst = fsMemberInstance(this, ClassRef, !IsPublished);
    Variant result = Variant::Null();
    if (IsPublished) {
        if (!inst)
            return result;
        result = ClassRef->GetPublished(inst.Object, PublishedIndex);
    } else if (OnGetValue) {
        result = OnGetValue(inst, ClassRef, UppercaseName);
    } else if (OnGetValueNew) {
        result = OnGetValueNew(inst, ClassRef, UppercaseName, this);
    }
    // Non-bool results of a Boolean property are coerced: 5 becomes true, while 0, Null and Empty
    // become false.
    if (Typ == fvtBool && !result.IsBool())
        result = Variant(!result.IsNull() && !result.IsEmpty() && !fsVarEquals(result, Variant(0)));
    return result;
}

// Writes to read-only properties are dropped silently rather than raised.
void TfsPropertyHelper::SetValue(const Variant &value)
{
    if (IsReadOnly)
        return;
    const TfsInstance inst = fsMemberInstance(this, ClassRef, !IsPublished);
    if (IsPublished) {
        if (!inst)
            return;
        Variant v;
        // The value is converted to the storage kind before SetPublished, since the host stores
        // raw property types.
        switch (PublishedKind) {
        case TfsPropKind::Integer:
        case TfsPropKind::Enum:
        case TfsPropKind::Set:
            // Only a real Variant true gives 1 here; the integer 5 written to a Boolean property
            // stores 0.
            if (Typ == fvtBool)
                v = Variant(value.IsBool() && value.RawBool() ? 1 : 0);
            else
                v = Variant(value.ToInt32());
            break;
        case TfsPropKind::Int64:
            // 64-bit properties take the whole value.
            v = Variant(value.ToInt64());
            break;
        case TfsPropKind::Class: v = fsCastToObject(value); break;
        case TfsPropKind::Char:
        case TfsPropKind::WChar: {
            const QString s = value.ToString();
            // Only the first character is kept: "abc" stores "a", and "" stores an empty string.
            v = Variant(s.isEmpty() ? QString() : QString(s[0]));
            break;
        }
        case TfsPropKind::Float: v = Variant(value.ToDouble()); break;
        case TfsPropKind::String: v = Variant(value.ToString()); break;
        default: v = value; break;
        }
        ClassRef->SetPublished(inst.Object, PublishedIndex, v);
    } else if (OnSetValue) {
        OnSetValue(inst, ClassRef, UppercaseName, value);
    } else if (OnSetValueNew) {
        OnSetValueNew(inst, ClassRef, UppercaseName, value, this);
    }
}

// ---- methods ----------------------------------------------------------------

namespace {

// The identifier after the last colon of a signature (its result type).
QString ResultTypeOf(const QString &syntax)
{
    // For "function F(a: Integer): String" the last colon comes before the result, so the result
    // is "String".
    const qsizetype colon = syntax.lastIndexOf(u':');
    if (colon < 0)
        return QString();
    qsizetype i = colon + 1;
    while (i < syntax.size() && syntax[i].isSpace())
        ++i;
    const qsizetype start = i;
    while (i < syntax.size() && (syntax[i].isLetterOrNumber() || syntax[i] == u'_'))
        ++i;
    return syntax.mid(start, i - start);
}

// A default value as written: a literal, or a name looked up when the
// signature is given to a script.
void ReadDefault(TfsParser &p, TfsSignature::Param &param)
{
    // Tries, in order, a number, a quoted string (quotes stripped, 'abc' gives abc), and a minus
    // sign followed by a number ("-1" gives -1). Anything else rewinds to start and is kept as a
    // name for the script to resolve later.
    param.HasDefault = true;
    const int start = p.Position();
    QString t = p.GetNumber();
    if (!t.isEmpty()) {
        param.Default = fsParserStringToVariant(t);
        return;
    }
    t = p.GetString();
    if (!t.isEmpty()) {
        param.Default = Variant(t.mid(1, t.size() - 2));
        return;
    }
    p.SkipSpaces();
    if (p.GetChar() == u"-") {
        t = p.GetNumber();
        if (!t.isEmpty()) {
            param.Default = fsVarNeg(fsParserStringToVariant(t));
            return;
        }
    }
    // Rewinding matters because the failed GetChar for "-" may have consumed the first character
    // of the name.
    p.SetPosition(start);
    param.DefaultName = p.GetWord();
}

} // namespace

// Reads "[macro]function|procedure Name(group; group ...): Result". Each group is optional
// var/const, comma-separated names, then ": Type" with an optional "= default".
TfsSignature fsParseSignature(const QString &syntax, bool extendedCharset)
{
    TfsSignature sig;
    sig.Syntax = syntax;
    TfsParser p;
    // Characters 128..255 become identifier characters so names in extended charsets read as
    // single words.
    if (extendedCharset)
        for (int c = 128; c < 256; ++c)
            p.IdentifierCharset.set(std::size_t(c));
    p.SetText(syntax);
    QString kind = p.GetWord();
    // "macrofunction" leaves "function" after the five letters are cut; "macro function" leaves
    // nothing, so the next word is read.
    if (kind.startsWith(QLatin1String("macro"), Qt::CaseInsensitive)) {
        sig.IsMacro = true;
        kind = kind.mid(5);
        if (kind.isEmpty())
            kind = p.GetWord();
    }
    // Any kind other than "function" is treated as a procedure, so "procedure" and "constructor"
    // both give IsFunc false.
    sig.IsFunc = kind.compare(QLatin1String("function"), Qt::CaseInsensitive) == 0;
    sig.Name = p.GetWord();
    p.SkipSpaces();
    if (p.Ch(p.Position()) == u'(') {
        p.SetPosition(p.Position() + 1);
        for (;;) {
            const int groupStart = p.Position();
            p.SkipSpaces();
            // Stops at the closing parenthesis or past the end of the text, so an unclosed list
            // still ends.
            if (p.Ch(p.Position()) == u')' || p.Position() > p.Size())
                break;
            bool isVar = false;
            QString w = p.GetWord();
            if (w.compare(QLatin1String("var"), Qt::CaseInsensitive) == 0) {
                isVar = true;
                w = p.GetWord();
            } else if (w.compare(QLatin1String("const"), Qt::CaseInsensitive) == 0) {
                w = p.GetWord();
            }
            QStringList names;
            if (!w.isEmpty())
                names << w;
            p.SkipSpaces();
            while (p.GetChar() == u",") {
                w = p.GetWord();
                if (!w.isEmpty())
                    names << w;
                p.SkipSpaces();
            }
            // Steps back over the character that ended the name list, since it was not a comma.
            p.SetPosition(p.LastPosition());
            p.SkipSpaces();
            QString type;
            TfsSignature::Param last;
            if (p.GetChar() == u":") {
                type = p.GetWord();
                p.SkipSpaces();
                if (p.GetChar() == u"=")
                    ReadDefault(p, last);
                else
                    p.SetPosition(p.LastPosition());
            } else {
                p.SetPosition(p.LastPosition());
            }
            // A group without a type adds no parameters at all.
            if (!type.isEmpty()) {
                for (int i = 0; i < names.size(); ++i) {
                    // The default belongs only to the group's last name: "a, b: Integer = 1" gives
                    // a no default and b the default 1.
                    TfsSignature::Param param = i == names.size() - 1 ? last : TfsSignature::Param();
                    param.Name = names[i];
                    param.TypeName = type;
                    param.IsVar = isVar;
                    sig.Params.push_back(std::move(param));
                }
            }
            p.SkipSpaces();
            const QString sep = p.GetChar();
            // Besides a missing ";", a group that consumed nothing also ends the loop, so
            // malformed text cannot loop forever.
            if (sep != u";" || p.Position() == groupStart)
                break;
        }
    }
    if (sig.IsFunc)
        sig.ResultType = ResultTypeOf(syntax);
    return sig;
}

TfsMethodHelper::TfsMethodHelper(const QString &syntax, TfsScript *script)
    : TfsMethodHelper(fsParseSignature(syntax, script && script->ExtendedCharset), script)
{
}

// Named defaults are looked up once, here, taking the item's value at this moment. Without a
// script, or when the name is not found, the default stays Null.
TfsMethodHelper::TfsMethodHelper(const TfsSignature &sig, TfsScript *script)
    : TfsCustomHelper(sig.Name, fvtVariant, QString()), Syntax(sig.Syntax)
{
    IsMacro = sig.IsMacro;
    UppercaseName = Name.toUpper();
    Description = Name;
    for (const TfsSignature::Param &p : sig.Params) {
        Variant def = Variant::Null();
        if (p.HasDefault) {
            if (!p.DefaultName.isEmpty()) {
                if (script)
                    if (TfsCustomVariable *item = script->Find(p.DefaultName))
                        def = item->GetValue();
            } else {
                def = p.Default;
            }
        }
        const TfsVarType typ = script ? script->StrToVarType(p.TypeName) : fvtVariant;
        // An unresolved default name passes the same arguments as no default at all, because both
        // leave def Null.
        auto *param = new TfsParamItem(p.Name, typ, p.TypeName, !def.IsNull(), p.IsVar);
        param->DefValue = def;
        Add(param);
    }
    if (sig.IsFunc) {
        TypeName = sig.ResultType;
        Typ = script ? script->StrToVarType(TypeName) : fvtVariant;
    }
    // FVarArray is sized once (0..Count-1) and reused on every OnCall; with no parameters it is
    // never made an array, which is why the copy-back checks IsArray.
    if (Count() > 0)
        FVarArray = Variant::NewArray(0, Count() - 1);
}

// Constructors accept a pending token and need no object; all other methods need one. When both
// callbacks are set, OnCall is used.
Variant TfsMethodHelper::GetValue()
{
    const bool ctor = Typ == fvtConstructor;
    const TfsInstance inst = fsMemberInstance(this, ClassRef, !ctor, ctor);
    // The plain name by reference: a copy costs two locked count updates per call.
    const QString getName = IndexMethod ? UppercaseName + QLatin1String(".GET") : QString();
    const QString &name = IndexMethod ? getName : UppercaseName;
    Variant result(0);
    if (OnCall) {
        // Var parameters are copied back only for the old-style path, whose callback may change
        // array elements; new-style callbacks write through SetVParam.
        for (int i = 0; i < Count(); ++i)
            FVarArray.ArrayAt(&i, 1) = Params(i)->StaticValue();
        result = OnCall(inst, ClassRef, name, FVarArray);
        for (int i = 0; i < Count(); ++i)
            if (Params(i)->IsVarParam && FVarArray.IsArray() && i <= FVarArray.ArrayHighBound(1))
                Params(i)->SetValue(FVarArray.ArrayGet(&i, 1));
    } else if (OnCallNew) {
        result = OnCallNew(inst, ClassRef, name, this);
    }
    // A constructor's result is registered as created by the script, which then owns it.
    if (ctor && result.IsObject())
        fsMarkCreatedByScript(result);
    return result;
}

// Writes to plain methods, and to read-only indexed properties, are ignored.
void TfsMethodHelper::SetValue(const Variant &value)
{
    if (!IndexMethod || IsReadOnly)
        return;
    const TfsInstance inst = fsMemberInstance(this, ClassRef, true);
    const QString name = UppercaseName + QLatin1String(".SET");
    if (OnCall) {
        // The old-style array has one more element than there are indexes and holds the written
        // value last: with two indexes, arr[0..1] are the indexes and arr[2] is the value.
        Variant arr = Variant::NewArray(0, Count());
        for (int i = 0; i < Count(); ++i)
            arr.ArrayAt(&i, 1) = Params(i)->StaticValue();
        const int n = Count();
        arr.ArrayAt(&n, 1) = value;
        OnCall(inst, ClassRef, name, arr);
    } else if (OnCallNew) {
        // New-style callbacks read the written value as GetVParam(Count()). It is cleared on both
        // the normal and the exception path, so a later call never sees a stale value.
        FSetValue = value;
        try {
            OnCallNew(inst, ClassRef, name, this);
        } catch (...) {
            FSetValue = Variant::Null();
            throw;
        }
        FSetValue = Variant::Null();
    }
}

// Index Count() is the value of an indexed-property write, and Null outside one. Only indexes
// below 0 or above Count() raise.
Variant TfsMethodHelper::GetVParam(int i) const
{
    if (i == Count())
        return FSetValue;
    if (i < 0 || i > Count())
        fsRaise(QStringLiteral("Parameter index %1 out of range in %2").arg(i).arg(Name), "ERangeError");
    return Params(i)->StaticValue();
}

// Unlike GetVParam, index Count() is rejected here: the written value cannot be changed.
void TfsMethodHelper::SetVParam(int i, const Variant &value)
{
    if (i < 0 || i >= Count())
        fsRaise(QStringLiteral("Parameter index %1 out of range in %2").arg(i).arg(Name), "ERangeError");
    Params(i)->SetValue(value);
}

// ---- components and events --------------------------------------------------

TfsComponentHelper::TfsComponentHelper(const TfsHostClass::Component &component)
    : TfsCustomHelper(component.Name, fvtClass, component.Class ? component.Class->ClassName() : QString()),
      Component(component)
{
    // Owned components can be read but not reassigned from scripts.
    IsReadOnly = true;
}

Variant TfsComponentHelper::GetValue()
{
    return fsObjectToVariant(Component.Object, Component.Class);
}

TfsEventHelper::TfsEventHelper(const QString &name, TfsEventClass eventClass)
    : TfsCustomHelper(name, fvtString, QString()), Event(std::move(eventClass))
{
}

// The text "0" disconnects the event. Any other text must name a procedure of the script, and the
// adapter built by the event factory is connected to it.
void TfsEventHelper::SetValue(const Variant &value)
{
    const TfsInstance inst = fsMemberInstance(this, ClassRef, true);
    const QString text = value.ToString();
    if (text == u"0") {
        inst.Class->SetEventHandler(inst.Object, Name, nullptr);
        return;
    }
    auto *proc = Program ? dynamic_cast<TfsProcVariable *>(Program->Find(text)) : nullptr;
    if (!proc)
        fsRaise(QStringLiteral("Event handler must be a procedure"));
    TfsCustomEvent *adapter = Event(inst, proc);
    adapter->EventName = Name;
    // The adapter is registered with the program before the host accepts it, so it is already held
    // there if the raise for an unknown event follows.
    Program->AddEventAdapter(adapter);
    if (!inst.Class->SetEventHandler(inst.Object, Name, adapter))
        fsRaise(QStringLiteral("Class %1 has no event %2").arg(inst.Class->ClassName(), Name));
}

// FHandle keeps the instance as a checked handle so the destructor can tell whether the object
// still exists.
TfsCustomEvent::TfsCustomEvent(TfsInstance instance, TfsProcVariable *handler)
    : Instance(instance), Handler(handler), FHandle(fsObjectToVariant(instance.Object, instance.Class))
{
}

TfsCustomEvent::~TfsCustomEvent()
{
    // Disconnect from an object that outlives the script, so it never calls a freed adapter.
    if (!FHandle.IsObject() || EventName.isEmpty())
        return;
    // Resolving the handle raises EfsError once the object is gone; that case is swallowed below.
    try {
        const TfsInstance inst = fsVariantToObject(FHandle);
        if (inst)
            inst.Class->RemoveEventHandler(inst.Object, EventName, this);
    } catch (const EfsError &) {
        // The object is gone already.
    }
}

// With no handler, or while the handler is already running, the input values come back unchanged,
// so an event fired from inside its own handler does not re-enter it.
std::vector<Variant> TfsCustomEvent::CallHandler(const std::vector<Variant> &values)
{
    if (!Handler || Handler->Executing())
        return values;
    TfsRunGuard guard(Handler->Program());
    std::vector<Variant> after;
    // Extra values are dropped: three values for a two-parameter handler pass two.
    Handler->Call(values.data(), int(std::min<std::size_t>(values.size(), std::size_t(Handler->Count()))), &after);
    // Done is reached only when Call returns without raising.
    guard.Done();
    return after;
}

// ---- class variables --------------------------------------------------------

TfsClassVariable::TfsClassVariable(const TfsHostClass *classRef, const QString &ancestor, TfsScript *program)
    : TfsCustomVariable(classRef->ClassName(), fvtClass, classRef->ClassName()), ClassRef(classRef),
      Ancestor(ancestor), Program(program)
{
    // Parameter 0 holds the type-cast argument that GetValue consumes.
    Add(new TfsParamItem(QString(), fvtVariant, QString(), true, false));
    // Published properties are added before any bridge members, so on a name clash they are the
    // ones the index finds.
    AddPublishedProperties(classRef);
}

TfsClassVariable::~TfsClassVariable()
{
    // A token's object is this class variable itself, so the object registry is told it is gone
    // and tokens still held no longer resolve to it.
    if (FPendingClass)
        fsObjectDestroyed(const_cast<TfsClassVariable *>(this));
}

// Case-folded, so "caption" and "Caption" find the same member.
TfsCustomHelper *TfsClassVariable::FindOwn(const QString &name) const
{
    return FIndex.value(name.toCaseFolded(), nullptr);
}

// Own members come first, then the ancestor chain by name. The depth limit ends a cyclic chain
// (A's ancestor is B, B's is A) after 256 steps with nullptr.
TfsCustomHelper *TfsClassVariable::Find(const QString &name) const
{
    const TfsClassVariable *c = this;
    for (int depth = 0; c && depth < 256; ++depth) {
        if (TfsCustomHelper *m = c->FindOwn(name))
            return m;
        if (c->Ancestor.isEmpty() || !c->Program)
            return nullptr;
        c = c->Program->FindClass(c->Ancestor);
    }
    return nullptr;
}

namespace {

// Members is always given ownership, but only the first member of a name is indexed; a later
// duplicate is reachable through Members(i) and not through Find.
template <class T>
T *AddMember(std::vector<std::unique_ptr<TfsCustomHelper>> &members, QHash<QString, TfsCustomHelper *> &index, T *m)
{
    members.emplace_back(m);
    const QString key = m->Name.toCaseFolded();
    if (!index.contains(key))
        index.insert(key, m);
    return m;
}

} // namespace

TfsMethodHelper *TfsClassVariable::AddMethod(const QString &syntax, TfsCallMethodNewEvent callNew,
                                             TfsCallMethodEvent call)
{
    auto *m = new TfsMethodHelper(syntax, Program);
    m->ClassRef = ClassRef;
    m->OnCallNew = std::move(callNew);
    m->OnCall = std::move(call);
    return AddMember(FMembers, FIndex, m);
}

namespace {

// Replaces the first word whatever it is: "constructor Create(AOwner: TComponent)" becomes
// "function Create(AOwner: TComponent): Constructor".
QString ConstructorAsFunction(const QString &syntax)
{
    const QString t = syntax.trimmed();
    qsizetype firstEnd = 0;
    while (firstEnd < t.size() && !t[firstEnd].isSpace())
        ++firstEnd;
    return QStringLiteral("function") + t.mid(firstEnd) + QStringLiteral(": Constructor");
}

// Typ is set after parsing, so the constructor marking does not depend on how the script maps the
// type name "Constructor".
TfsMethodHelper *MarkConstructor(TfsMethodHelper *m)
{
    m->Typ = fvtConstructor;
    m->TypeName = QStringLiteral("Constructor");
    return m;
}

} // namespace

// Same text rewrite as AddConstructor, parsed without extended charset.
TfsSignature fsConstructorSignature(const QString &syntax)
{
    return fsParseSignature(ConstructorAsFunction(syntax));
}

TfsMethodHelper *TfsClassVariable::AddConstructor(QString syntax, TfsCallMethodNewEvent callNew,
                                                  TfsCallMethodEvent call)
{
    return MarkConstructor(AddMethod(ConstructorAsFunction(syntax), std::move(callNew), std::move(call)));
}

TfsMethodHelper *TfsClassVariable::AddMethod(const TfsSignature &signature, TfsCallMethodNewEvent callNew)
{
    auto *m = new TfsMethodHelper(signature, Program);
    m->ClassRef = ClassRef;
    m->OnCallNew = std::move(callNew);
    return AddMember(FMembers, FIndex, m);
}

TfsMethodHelper *TfsClassVariable::AddConstructor(const TfsSignature &signature, TfsCallMethodNewEvent callNew)
{
    return MarkConstructor(AddMethod(signature, std::move(callNew)));
}

// A property with no setter is read-only.
TfsPropertyHelper *TfsClassVariable::AddProperty(const QString &name, const QString &typeName, TfsGetValueEvent get,
                                                 TfsSetValueEvent set)
{
    auto *p = new TfsPropertyHelper(name, Program ? Program->StrToVarType(typeName) : fvtVariant, typeName);
    p->ClassRef = ClassRef;
    p->IsReadOnly = !set;
    p->OnGetValue = std::move(get);
    p->OnSetValue = std::move(set);
    return AddMember(FMembers, FIndex, p);
}

TfsPropertyHelper *TfsClassVariable::AddPropertyEx(const QString &name, const QString &typeName,
                                                   TfsGetValueNewEvent get, TfsSetValueNewEvent set)
{
    auto *p = new TfsPropertyHelper(name, Program ? Program->StrToVarType(typeName) : fvtVariant, typeName);
    p->ClassRef = ClassRef;
    p->IsReadOnly = !set;
    p->OnGetValueNew = std::move(get);
    p->OnSetValueNew = std::move(set);
    return AddMember(FMembers, FIndex, p);
}

// Builds a function signature from the index types: "Items", "Integer, String", "Variant" gives
// "function Items(p0: Integer; p1: String): Variant". Empty parts are skipped, so "" gives
// "function Items(): Variant".
TfsMethodHelper *TfsClassVariable::AddIndexProperty(const QString &name, const QString &indexTypes,
                                                    const QString &typeName, TfsCallMethodNewEvent callNew,
                                                    bool isReadOnly, TfsCallMethodEvent call)
{
    QStringList params;
    const QStringList types = indexTypes.split(u',', Qt::SkipEmptyParts);
    for (int i = 0; i < types.size(); ++i)
        params << QStringLiteral("p%1: %2").arg(i).arg(types[i].trimmed());
    TfsMethodHelper *m = AddMethod(
        QStringLiteral("function %1(%2): %3").arg(name, params.join(QLatin1String("; ")), typeName),
        std::move(callNew), std::move(call));
    m->IndexMethod = true;
    m->IsReadOnly = isReadOnly;
    return m;
}

// Only one default property is kept; a later call replaces the earlier one.
TfsMethodHelper *TfsClassVariable::AddDefaultProperty(const QString &name, const QString &indexTypes,
                                                      const QString &typeName, TfsCallMethodNewEvent callNew,
                                                      bool isReadOnly, TfsCallMethodEvent call)
{
    TfsMethodHelper *m = AddIndexProperty(name, indexTypes, typeName, std::move(callNew), isReadOnly, std::move(call));
    DefProperty = m;
    return m;
}

TfsEventHelper *TfsClassVariable::AddEvent(const QString &name, TfsEventClass eventClass)
{
    auto *e = new TfsEventHelper(name, std::move(eventClass));
    e->ClassRef = ClassRef;
    return AddMember(FMembers, FIndex, e);
}

TfsComponentHelper *TfsClassVariable::AddComponent(const TfsHostClass::Component &component)
{
    return AddMember(FMembers, FIndex, new TfsComponentHelper(component));
}

// Method-kind properties become no member at all. Enums typed Boolean or bool become fvtBool with
// an empty type name, and unlisted kinds become fvtInt.
void TfsClassVariable::AddPublishedProperties(const TfsHostClass *classRef)
{
    const int n = classRef->PublishedCount();
    for (int i = 0; i < n; ++i) {
        const TfsPublishedProp prop = classRef->Published(i);
        TfsVarType typ;
        switch (prop.Kind) {
        case TfsPropKind::Method: continue;
        case TfsPropKind::Char:
        case TfsPropKind::WChar: typ = fvtChar; break;
        case TfsPropKind::Enum:
            typ = prop.TypeName.compare(QLatin1String("Boolean"), Qt::CaseInsensitive) == 0 ||
                          prop.TypeName.compare(QLatin1String("bool"), Qt::CaseInsensitive) == 0
                      ? fvtBool
                      : fvtEnum;
            break;
        case TfsPropKind::Set: typ = fvtEnum; break;
        case TfsPropKind::Float: typ = fvtFloat; break;
        case TfsPropKind::String: typ = fvtString; break;
        case TfsPropKind::Class: typ = fvtClass; break;
        case TfsPropKind::Variant: typ = fvtVariant; break;
        case TfsPropKind::Int64: typ = fvtInt64; break;
        default: typ = fvtInt; break;
        }
        auto *p = new TfsPropertyHelper(prop.Name, typ, typ == fvtBool ? QString() : prop.TypeName);
        p->ClassRef = classRef;
        p->IsPublished = true;
        p->PublishedIndex = i;
        p->PublishedKind = prop.Kind;
        p->IsReadOnly = prop.ReadOnly;
        AddMember(FMembers, FIndex, p);
    }
}

// The token class is made once on first use and reused for every token; the token's object is this
// class variable.
Variant TfsClassVariable::PendingToken() const
{
    auto *self = const_cast<TfsClassVariable *>(this);
    if (!self->FPendingClass)
        self->FPendingClass = std::make_unique<TfsPendingTokenClass>(this);
    return fsObjectToVariant(self, self->FPendingClass.get());
}

// Parameter 0 is set by a cast call such as TButton(x). It is moved out and reset to Null so that
// the next bare read yields the pending token again.
Variant TfsClassVariable::GetValue()
{
    Variant &p0 = Params(0)->StaticValue();
    if (!p0.IsNull()) {
        Variant cast = std::move(p0);
        p0 = Variant::Null();
        return fsCastToObject(cast);
    }
    return PendingToken();
}

// ---- modules ----------------------------------------------------------------

std::vector<TfsRTTIModuleClass> &fsRTTIModules()
{
    // A function-local static, created on first use and so ready for modules that register during
    // program start.
    static std::vector<TfsRTTIModuleClass> modules;
    return modules;
}
