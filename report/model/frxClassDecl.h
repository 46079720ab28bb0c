#pragma once

// Class and property declarations of the report classes.
//
// Every report class (components and the persistent helpers they own: fonts,
// frames, fills, option objects, collection items) declares its stored
// properties once, in a static table. File writing and reading, Assign (a
// round trip through the attribute text), the difference texts of prepared
// pages and the script's view of report classes are all driven by these
// tables; nothing of that is hand-written per class.
//
// Besides the type-erased accessors, each writable property of a plain kind
// (ordinal, float, string) gets a typed copy function from the same template:
// the source's getter handed straight to the target's setter, the value
// passed through a TfrxCopyFilter on its way. Copying objects of one class
// (AssignAll) runs on these instead of a getter and a setter call apiece.
//
// A table lists the properties in declaration order, the parent class's
// properties first; a class that redeclares a property replaces it in place
// (it keeps its first position). Lookup by name ignores case and is O(1).
//
// The declared default is only the *storage* default (a value equal to it is
// not written). The value an object has at creation is whatever its
// constructor sets; the two are separate facts.
//
// Declaring a class:
//
//   // header
//   class TfrxMemoView : public TfrxCustomMemoView
//   {
//       FRX_DECLARE_CLASS(TfrxMemoView, TfrxCustomMemoView)
//   public:
//       ...
//   };
//
//   // source
//   FRX_IMPLEMENT_COMPONENT(TfrxMemoView, TfrxCustomMemoView)   // creatable by name
//   void TfrxMemoView::DeclareProperties(TfrxDeclare<TfrxMemoView> &d)
//   {
//       d.Bool("AutoWidth", &TfrxMemoView::AutoWidth, &TfrxMemoView::SetAutoWidth).Default(false);
//       d.Ord("HAlign", &TfrxMemoView::HAlign, &TfrxMemoView::SetHAlign).Enum(frxHAlignType()).Default(haLeft);
//       d.Float("Left", &TfrxMemoView::Left, &TfrxMemoView::SetLeft);
//       d.Str("Hint", &TfrxMemoView::Hint, &TfrxMemoView::SetHint);
//       d.Object("Font", &TfrxMemoView::Font).Stored(&TfrxMemoView::IsFontStored);
//   }
//
// Getters and setters may be member functions, data members or any callable
// taking (const C &) / (C &, value); setters are the real setters, so their
// side effects run in the order the attributes are applied.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class TfrxPersistent;
class TfrxComponent;
class TfrxWideStrings;
struct TfrxClassInfo;
struct TfrxPropInfo;

// The callables of the class tables: one indirect call to a function that
// is handed the stored callable. A small callable that is trivially copyable
// (a member pointer, a lambda holding member pointers) is held in place, any
// other on the heap. Unlike std::function a call does not check for an empty
// callable: callers test an optional accessor before calling it.
template <class Sig, std::size_t N = 16>
class TfrxFn;

template <class R, class... A, std::size_t N>
class TfrxFn<R(A...), N>
{
    template <class F>
    static constexpr bool kInPlace = sizeof(F) <= N && alignof(F) <= alignof(void *) &&
                                     std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>;
    template <class F>
    using TAccepts = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<F>, TfrxFn> &&
                                          !std::is_same_v<std::remove_cvref_t<F>, std::nullptr_t> &&
                                          std::is_invocable_r_v<R, const std::remove_cvref_t<F> &, A...>,
                                      int>;

public:
    TfrxFn() noexcept = default;
    TfrxFn(std::nullptr_t) noexcept {}
    template <class F, TAccepts<F> = 0>
    TfrxFn(F &&f)
    {
        Init(std::forward<F>(f));
    }
    TfrxFn(const TfrxFn &o) { CopyFrom(o); }
    TfrxFn(TfrxFn &&o) noexcept { MoveFrom(o); }
    ~TfrxFn() { Reset(); }
    TfrxFn &operator=(const TfrxFn &o)
    {
        if (this != &o) {
            TfrxFn t(o);
            Reset();
            MoveFrom(t);
        }
        return *this;
    }
    TfrxFn &operator=(TfrxFn &&o) noexcept
    {
        if (this != &o) {
            Reset();
            MoveFrom(o);
        }
        return *this;
    }
    TfrxFn &operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }
    template <class F, TAccepts<F> = 0>
    TfrxFn &operator=(F &&f)
    {
        TfrxFn t(std::forward<F>(f));
        Reset();
        MoveFrom(t);
        return *this;
    }

    explicit operator bool() const noexcept { return FCall != nullptr; }
    R operator()(A... a) const { return FCall(FBuf, std::forward<A>(a)...); }

private:
    using TCall = R (*)(const void *, A...);
    // Copies the heap callable of `src` into `dst`, or (src null) frees dst's.
    using TManage = void (*)(void *dst, const void *src);

    template <class F>
    static R CallInPlace(const void *d, A... a)
    {
        return static_cast<R>(std::invoke(*static_cast<const F *>(d), std::forward<A>(a)...));
    }
    template <class F>
    static R CallOnHeap(const void *d, A... a)
    {
        return static_cast<R>(std::invoke(**static_cast<F *const *>(d), std::forward<A>(a)...));
    }
    template <class F>
    static void ManageHeap(void *dst, const void *src)
    {
        if (src)
            *static_cast<F **>(dst) = new F(**static_cast<F *const *>(src));
        else
            delete *static_cast<F **>(dst);
    }

    template <class G>
    void Init(G &&g)
    {
        using F = std::remove_cvref_t<G>;
        if constexpr (std::is_pointer_v<F> || std::is_member_pointer_v<F>)
            if (g == nullptr)
                return;
        if constexpr (kInPlace<F>) {
            ::new (static_cast<void *>(FBuf)) F(std::forward<G>(g));
            FCall = &CallInPlace<F>;
        } else {
            F *heap = new F(std::forward<G>(g));
            std::memcpy(FBuf, &heap, sizeof heap);
            FCall = &CallOnHeap<F>;
            FManage = &ManageHeap<F>;
        }
    }
    void CopyFrom(const TfrxFn &o)
    {
        if (o.FManage)
            o.FManage(FBuf, o.FBuf);
        else
            std::memcpy(FBuf, o.FBuf, N);
        FCall = o.FCall;
        FManage = o.FManage;
    }
    void MoveFrom(TfrxFn &o) noexcept
    {
        std::memcpy(FBuf, o.FBuf, N);
        FCall = o.FCall;
        FManage = o.FManage;
        o.FCall = nullptr;
        o.FManage = nullptr;
    }
    void Reset() noexcept
    {
        if (FManage)
            FManage(FBuf, nullptr);
        FCall = nullptr;
        FManage = nullptr;
    }

    TCall FCall = nullptr;
    TManage FManage = nullptr;
    alignas(void *) unsigned char FBuf[N < sizeof(void *) ? sizeof(void *) : N] = {};
};

// What a copy of one object onto another does to each value on its way: what
// writing the value to the file text and reading it back would do (a float
// rounded to its stored digits, an enumeration read back by member name, a
// string through its entities). Each may raise EfrxError, the error reading
// the text would give; then the target keeps its value.
//
// Values that surely come back as they are do not reach the filter: an
// ordinal within its property's OrdExactLo..OrdExactHi, a whole float within
// +-1E9 (the largest a file holds; -0 comes back as 0) and an empty string.
class TfrxCopyFilter
{
public:
    virtual ~TfrxCopyFilter() = default;
    virtual std::int64_t Ord(const TfrxPropInfo &p, std::int64_t v) = 0;
    virtual double Float(const TfrxPropInfo &p, double v) = 0;
    // `v` itself, or `changed` holding what comes back when that differs.
    virtual const QString &Str(const TfrxPropInfo &p, const QString &v, QString &changed) = 0;
};

// Extra data of an object that is not a published property (a picture's
// image, the position of a non-visual component). An object lists it in
// DefineProperties; the report file stores it as the "PropData" attribute, a
// list of named integer and binary values. Writing calls `write` for each
// value whose `hasData` is true; reading calls `read` when a stored value of
// that name and form is met.
class TfrxFiler
{
public:
    virtual ~TfrxFiler() = default;
    virtual bool IsWriting() const = 0;
    virtual void DefineInteger(const QString &name, const std::function<void(std::int64_t)> &read,
                               const std::function<std::int64_t()> &write, bool hasData) = 0;
    virtual void DefineBinary(const QString &name, const std::function<void(const QByteArray &)> &read,
                              const std::function<QByteArray()> &write, bool hasData) = 0;
};

// What kind of value a property holds; decides how it is written and read.
enum class TfrxPropKind : std::uint8_t {
    Integer,        // signed 32-bit decimal (colours too: clNone is "536870911")
    Int64,          // written as its low 32 bits, read likewise
    Char,           // a character code, written as a decimal
    Enum,           // written by member name ("True", "poLandscape"); read by name or ordinal
    Set,            // bit mask, bit n for member n; written as a decimal
    Float,          // report units, dates: general float text, "." or "," on reading
    String,         // escaped text; written when not empty
    Variant,        // text of the value
    StringList,     // attribute "<Name>.Text", lines joined with CR LF, final CR LF removed
    WideStringList, // not written by the general rule (a memo writes its own Text)
    Object,         // an owned sub-object: its properties with the prefix "<Name>."
    Reference,      // another component, by (full) name; resolved after loading
    Event,          // name of a script procedure (a string in files; not a script property)
};

// Names of the members of an enumeration or of the elements of a set type.
struct TfrxEnumType
{
    QString Name;          // "TfrxHAlign", "Boolean", "TFontStyles" ...
    QStringList Members;   // in ordinal order ("haLeft", "haRight", ...)
    int IndexOf(QStringView member) const; // case-insensitive; -1 when absent
};

// An enumeration type from Latin-1 names, for the static type tables.
TfrxEnumType frxMakeEnumType(const char *name, std::initializer_list<const char *> members);

// The boolean enumeration: members "False", "True".
const TfrxEnumType &frxBooleanType();

struct TfrxPropInfo
{
    QString Name;
    // The name as it stands in a file (names are ASCII identifiers), set
    // when the property is added to its class.
    QByteArray NameBytes;
    TfrxPropKind Kind = TfrxPropKind::Integer;
    QString TypeName;                          // "Integer", "TColor", "Extended", "String" ...
    const TfrxEnumType *EnumType = nullptr;    // Enum and Set
    const TfrxClassInfo *ObjectClass = nullptr; // Object and Reference: the declared class, when known
    // The same, looked up on first use: a class may refer to its own class
    // (a band's Child, a memo's FlowTo), whose table is still being built.
    const TfrxClassInfo &(*ObjectClassFn)() = nullptr;
    const TfrxClassInfo *DeclaredClass() const { return ObjectClass ? ObjectClass : (ObjectClassFn ? &ObjectClassFn() : nullptr); }

    // Storage default: only ordinal kinds have one (Integer, Int64, Char, Enum, Set).
    // Strings are "default" when empty; floats, variants and objects have none.
    bool HasDefault = false;
    std::int64_t DefaultOrd = 0;

    // Accessors; which ones are set depends on Kind.
    //   ordinal kinds:            GetOrd / SetOrd
    //   Float:                    GetFloat / SetFloat
    //   String, Variant, Event,
    //   StringList, WideStringList: GetStr / SetStr (lists: the whole text, lines
    //                             ending with CR LF)
    //   Object:                   GetObject (the owned sub-object; never null)
    //   Reference:                GetRef / SetRef
    TfrxFn<std::int64_t(const TfrxPersistent &)> GetOrd;
    TfrxFn<void(TfrxPersistent &, std::int64_t)> SetOrd;
    TfrxFn<double(const TfrxPersistent &)> GetFloat;
    TfrxFn<void(TfrxPersistent &, double)> SetFloat;
    TfrxFn<QString(const TfrxPersistent &)> GetStr;
    TfrxFn<void(TfrxPersistent &, const QString &)> SetStr;
    TfrxFn<TfrxPersistent *(const TfrxPersistent &)> GetObject;
    TfrxFn<TfrxComponent *(const TfrxPersistent &)> GetRef;
    TfrxFn<void(TfrxPersistent &, TfrxComponent *)> SetRef;

    // Ordinal, Float, String, Variant and Event kinds with a setter: the
    // typed copy from `src` to `dst` (objects of the declaring class or a
    // descendant), the getter's value through the filter into the setter,
    // so the setter's side effects run as they do on reading. Empty for the
    // other kinds and for read-only properties.
    TfrxFn<void(const TfrxPropInfo &, TfrxPersistent &dst, const TfrxPersistent &src, TfrxCopyFilter &), 40> Copy;

    // Ordinal kinds: the values that their text reads back as themselves
    // (OrdExactLo > OrdExactHi: none known), set when the class table is
    // finished (TfrxClassInfo::FinishProps).
    std::int64_t OrdExactLo = 1;
    std::int64_t OrdExactHi = 0;
    bool IsOrdExact(std::int64_t v) const { return v >= OrdExactLo && v <= OrdExactHi; }

    // The stored predicate (Is...Stored); empty means always stored.
    TfrxFn<bool(const TfrxPersistent &)> IsStoredFn;

    // WideStringList kinds held as a line list: the list itself, so that a
    // long text is read and written line by line instead of as one string
    // (GetStr / SetStr still give and take the whole text). May be empty.
    TfrxFn<TfrxWideStrings *(const TfrxPersistent &)> Lines;

    bool IsOrdinal() const
    {
        return Kind == TfrxPropKind::Integer || Kind == TfrxPropKind::Int64 || Kind == TfrxPropKind::Char ||
               Kind == TfrxPropKind::Enum || Kind == TfrxPropKind::Set;
    }
    bool IsStored(const TfrxPersistent &obj) const { return !IsStoredFn || IsStoredFn(obj); }
    bool IsReadOnly() const
    {
        switch (Kind) {
        case TfrxPropKind::Float: return !SetFloat;
        case TfrxPropKind::Object: return true; // sub-objects are changed through their own properties
        case TfrxPropKind::Reference: return !SetRef;
        case TfrxPropKind::String:
        case TfrxPropKind::Variant:
        case TfrxPropKind::Event:
        case TfrxPropKind::StringList:
        case TfrxPropKind::WideStringList: return !SetStr;
        default: return !SetOrd;
        }
    }
};

// Returned by the declaring helpers to refine the property just declared:
//   d.Ord("HAlign", ...).Enum(HAlignType).Default(haLeft);
//   d.Object("Font", ...).Stored(&TfrxView::IsFontStored);
template <class C>
class TfrxPropChain
{
public:
    explicit TfrxPropChain(TfrxPropInfo &p) : P(p) {}
    TfrxPropChain &Default(std::int64_t v) { P.HasDefault = true; P.DefaultOrd = v; return *this; }
    TfrxPropChain &NoDefault() { P.HasDefault = false; return *this; }
    TfrxPropChain &Enum(const TfrxEnumType &t)
    {
        P.Kind = TfrxPropKind::Enum; P.EnumType = &t; P.TypeName = t.Name; return *this;
    }
    TfrxPropChain &Set(const TfrxEnumType &elements, const QString &setTypeName)
    {
        P.Kind = TfrxPropKind::Set; P.EnumType = &elements; P.TypeName = setTypeName; return *this;
    }
    TfrxPropChain &Type(const QString &typeName) { P.TypeName = typeName; return *this; }
    TfrxPropChain &ObjectClass(const TfrxClassInfo &c) { P.ObjectClass = &c; return *this; }
    // The line list behind a WideStringList property: a callable taking
    // (const C &) and returning a reference to the list.
    template <class L>
    TfrxPropChain &Lines(L get)
    {
        P.Lines = [get](const TfrxPersistent &o) -> TfrxWideStrings * {
            return const_cast<TfrxWideStrings *>(&std::invoke(get, static_cast<const C &>(o)));
        };
        return *this;
    }
    // The stored predicate: a member function or a callable taking (const C &).
    template <class Pred>
    TfrxPropChain &Stored(Pred pred)
    {
        P.IsStoredFn = [pred](const TfrxPersistent &o) { return bool(std::invoke(pred, static_cast<const C &>(o))); };
        return *this;
    }
    TfrxPropInfo &Info() { return P; }

private:
    TfrxPropInfo &P;
};

// Creates an object of a registered component class with the given owner.
using TfrxComponentFactory = TfrxComponent *(*)(TfrxComponent *owner);

// Base classes that the model and the serializer ask about often; a class
// table knows at once which of them it derives from (no walk comparing names).
enum TfrxClassKind : std::uint32_t {
    ckReport = 1u << 0,         // TfrxReport
    ckPage = 1u << 1,           // TfrxPage
    ckDialogPage = 1u << 2,     // TfrxDialogPage
    ckBand = 1u << 3,           // TfrxBand
    ckNullBand = 1u << 4,       // TfrxNullBand
    ckView = 1u << 5,           // TfrxView
    ckCustomMemoView = 1u << 6, // TfrxCustomMemoView
};

struct TfrxClassInfo
{
    QString ClassName;
    const TfrxClassInfo *Parent = nullptr;
    bool IsComponent = false;              // derives from TfrxComponent
    TfrxComponentFactory Create = nullptr; // set for creatable component classes
    std::uint32_t Kinds = 0;               // TfrxClassKind bits of this class and its ancestors

    // Declaration order, the parent's first; a redeclared property keeps its place.
    std::vector<TfrxPropInfo> Props;

    // Case-insensitive lookup, without allocating; null when absent. The
    // byte form takes a name as it stands in a file (UTF-8).
    const TfrxPropInfo *FindProp(QStringView name) const;
    const TfrxPropInfo *FindProp(QByteArrayView name) const;
    bool InheritsFrom(const TfrxClassInfo &other) const;
    bool InheritsFrom(QStringView className) const;
    bool Is(TfrxClassKind kind) const { return (Kinds & kind) != 0; }

    // Used while building: appends, or replaces an existing property of the same name in place.
    TfrxPropInfo &AddProp(TfrxPropInfo p);
    // Sets Kinds from the class name and the parent's kinds.
    void SetKinds();
    // Completes what the declarations leave open (each ordinal's exact range).
    void FinishProps();

private:
    void Reindex();
    const TfrxPropInfo *FindFolded(const char *folded, qsizetype n, std::uint32_t hash) const;
    // Open addressing over the case-folded names: the hash of the name and
    // the index into Props (-1: empty).
    struct TSlot
    {
        std::uint32_t Hash = 0;
        int Index = -1;
    };
    std::vector<TSlot> FSlots;
    // Props[i]'s name folded to lower case (ASCII), for the lookup.
    std::vector<QByteArray> FFolded;
    // A name that is not ASCII was declared: lookups take the slow way.
    bool FWideNames = false;
};

// The base of every object that has a property table.
class TfrxPersistent
{
public:
    virtual ~TfrxPersistent() = default;
    virtual const TfrxClassInfo &ClassInfo() const = 0;
    QString ClassName() const { return ClassInfo().ClassName; }
    bool InheritsFrom(const TfrxClassInfo &c) const { return ClassInfo().InheritsFrom(c); }
    bool InheritsFrom(QStringView className) const { return ClassInfo().InheritsFrom(className); }

    // Copies the stored properties of `source` by walking the property table
    // (sub-objects recursively, references as references). Components
    // override this with the round trip through the attribute text.
    virtual void Assign(const TfrxPersistent *source);

    // Lists the extra (non-published) data of the object; see TfrxFiler.
    virtual void DefineProperties(TfrxFiler &filer) { (void)filer; }

    // The property table of the root of the hierarchy: nothing declared.
    static const TfrxClassInfo &StaticClassInfo();
};

// Safe down-cast by class table (no RTTI needed): null when `obj` is not a T.
template <class T>
T *frx_cast(TfrxPersistent *obj)
{
    return obj && obj->InheritsFrom(T::StaticClassInfo()) ? static_cast<T *>(obj) : nullptr;
}
template <class T>
const T *frx_cast(const TfrxPersistent *obj)
{
    return obj && obj->InheritsFrom(T::StaticClassInfo()) ? static_cast<const T *>(obj) : nullptr;
}

// The declaring side: typed helpers that turn member pointers or lambdas into
// the type-erased accessors of TfrxPropInfo.
template <class C>
class TfrxDeclare
{
public:
    explicit TfrxDeclare(TfrxClassInfo &info) : FInfo(info) {}
    TfrxClassInfo &Info() { return FInfo; }

    // An ordinal property (integer, enum, set, boolean, char, colour). The
    // getter's result type is what the setter receives (static_cast from the
    // stored 64-bit value). Kind defaults to Integer; refine with .Enum()/.Set().
    template <class G, class S>
    TfrxPropChain<C> Ord(const QString &name, G get, S set, TfrxPropKind kind = TfrxPropKind::Integer)
    {
        using T = std::decay_t<std::invoke_result_t<G, const C &>>;
        TfrxPropInfo p;
        p.Name = name;
        p.Kind = kind;
        p.TypeName = kind == TfrxPropKind::Int64 ? QStringLiteral("Int64") : QStringLiteral("Integer");
        p.GetOrd = [get](const TfrxPersistent &o) -> std::int64_t {
            return static_cast<std::int64_t>(std::invoke(get, static_cast<const C &>(o)));
        };
        if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            p.SetOrd = [set](TfrxPersistent &o, std::int64_t v) {
                std::invoke(set, static_cast<C &>(o), static_cast<T>(v));
            };
            p.Copy = OrdCopy<T>(get, set, [](T v) { return static_cast<std::int64_t>(v); });
        }
        return TfrxPropChain<C>(FInfo.AddProp(std::move(p)));
    }

    // A boolean (an enumeration with members False/True).
    template <class G, class S>
    TfrxPropChain<C> Bool(const QString &name, G get, S set)
    {
        return Ord(name, get, set).Enum(frxBooleanType());
    }

    // A colour (TColor, written as a signed 32-bit decimal).
    template <class G, class S>
    TfrxPropChain<C> Color(const QString &name, G get, S set)
    {
        TfrxPropChain<C> c = Ord(name, get, set);
        c.Info().GetOrd = [get](const TfrxPersistent &o) -> std::int64_t {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::invoke(get, static_cast<const C &>(o))));
        };
        if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            using T = std::decay_t<std::invoke_result_t<G, const C &>>;
            c.Info().Copy = OrdCopy<T>(get, set, [](T v) -> std::int64_t {
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
            });
        }
        c.Info().TypeName = QStringLiteral("TColor");
        return c;
    }

    template <class G, class S>
    TfrxPropChain<C> Float(const QString &name, G get, S set)
    {
        TfrxPropInfo p;
        p.Name = name;
        p.Kind = TfrxPropKind::Float;
        p.TypeName = QStringLiteral("Extended");
        p.GetFloat = [get](const TfrxPersistent &o) -> double {
            return static_cast<double>(std::invoke(get, static_cast<const C &>(o)));
        };
        if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            p.SetFloat = [set](TfrxPersistent &o, double v) { std::invoke(set, static_cast<C &>(o), v); };
            p.Copy = [get, set](const TfrxPropInfo &pi, TfrxPersistent &d, const TfrxPersistent &s, TfrxCopyFilter &f) {
                const double v = static_cast<double>(std::invoke(get, static_cast<const C &>(s)));
                // A whole number within the file's range is written as it is.
                const bool exact = v == std::trunc(v) && std::fabs(v) <= 1e9;
                std::invoke(set, static_cast<C &>(d), exact ? v + 0.0 : f.Float(pi, v));
            };
        }
        return TfrxPropChain<C>(FInfo.AddProp(std::move(p)));
    }

    // String-valued kinds: String (default), Variant, Event, StringList, WideStringList.
    template <class G, class S>
    TfrxPropChain<C> Str(const QString &name, G get, S set, TfrxPropKind kind = TfrxPropKind::String)
    {
        TfrxPropInfo p;
        p.Name = name;
        p.Kind = kind;
        p.TypeName = kind == TfrxPropKind::StringList || kind == TfrxPropKind::WideStringList
                         ? QStringLiteral("TStrings")
                         : (kind == TfrxPropKind::Variant ? QStringLiteral("Variant") : QStringLiteral("String"));
        p.GetStr = [get](const TfrxPersistent &o) -> QString {
            return QString(std::invoke(get, static_cast<const C &>(o)));
        };
        if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            p.SetStr = [set](TfrxPersistent &o, const QString &v) { std::invoke(set, static_cast<C &>(o), v); };
            // (a list is copied as its joined text, with the list's own rules)
            if (kind == TfrxPropKind::String || kind == TfrxPropKind::Variant || kind == TfrxPropKind::Event)
                p.Copy = [get, set](const TfrxPropInfo &pi, TfrxPersistent &d, const TfrxPersistent &s,
                                    TfrxCopyFilter &f) {
                    auto &&v = std::invoke(get, static_cast<const C &>(s));
                    QString changed;
                    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>, QString>) {
                        std::invoke(set, static_cast<C &>(d), v.isEmpty() ? v : f.Str(pi, v, changed));
                    } else {
                        const QString text(v);
                        std::invoke(set, static_cast<C &>(d), text.isEmpty() ? text : f.Str(pi, text, changed));
                    }
                };
        }
        return TfrxPropChain<C>(FInfo.AddProp(std::move(p)));
    }

    template <class G, class S>
    TfrxPropChain<C> Event(const QString &name, G get, S set)
    {
        return Str(name, get, set, TfrxPropKind::Event);
    }

    // An owned sub-object; `get` returns a pointer or reference to it.
    template <class G>
    TfrxPropChain<C> Object(const QString &name, G get)
    {
        TfrxPropInfo p;
        p.Name = name;
        p.Kind = TfrxPropKind::Object;
        p.GetObject = [get](const TfrxPersistent &o) -> TfrxPersistent * {
            return frxAsPointer(std::invoke(get, static_cast<const C &>(o)));
        };
        // The declared class is the one the getter returns (scripts type the
        // property by it).
        using T = std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<std::invoke_result_t<G, const C &>>>>;
        if constexpr (requires { T::StaticClassInfo(); })
            p.ObjectClassFn = &T::StaticClassInfo;
        return TfrxPropChain<C>(FInfo.AddProp(std::move(p)));
    }

    // A reference to another component (not owned) whose class is given by
    // its StaticClassInfo function, resolved on first use: pass
    // &TfrxChild::StaticClassInfo (not called) to refer to the class being declared.
    template <class G, class S>
    TfrxPropChain<C> Ref(const QString &name, G get, S set, const TfrxClassInfo &(*cls)(), const QString &typeName)
    {
        TfrxPropChain<C> c = Ref(name, get, set, static_cast<const TfrxClassInfo *>(nullptr));
        c.Info().ObjectClassFn = cls;
        c.Info().TypeName = typeName;
        return c;
    }

    // A reference to another component (not owned).
    template <class G, class S>
    TfrxPropChain<C> Ref(const QString &name, G get, S set, const TfrxClassInfo *cls = nullptr)
    {
        TfrxPropInfo p;
        p.Name = name;
        p.Kind = TfrxPropKind::Reference;
        p.ObjectClass = cls;
        if (cls)
            p.TypeName = cls->ClassName;
        p.GetRef = [get](const TfrxPersistent &o) -> TfrxComponent * {
            return frxAsComponent(std::invoke(get, static_cast<const C &>(o)));
        };
        if constexpr (!std::is_same_v<S, std::nullptr_t>)
            p.SetRef = [set](TfrxPersistent &o, TfrxComponent *v) { std::invoke(set, static_cast<C &>(o), v); };
        return TfrxPropChain<C>(FInfo.AddProp(std::move(p)));
    }

private:
    // The typed copy of an ordinal: `toOrd` gives the stored 64-bit form of
    // the getter's value (as GetOrd does), the setter receives it back as T.
    template <class T, class G, class S, class ToOrd>
    static auto OrdCopy(G get, S set, ToOrd toOrd)
    {
        return [get, set, toOrd](const TfrxPropInfo &pi, TfrxPersistent &d, const TfrxPersistent &s,
                                 TfrxCopyFilter &f) {
            const std::int64_t v = toOrd(static_cast<T>(std::invoke(get, static_cast<const C &>(s))));
            std::invoke(set, static_cast<C &>(d), static_cast<T>(pi.IsOrdExact(v) ? v : f.Ord(pi, v)));
        };
    }

    template <class T>
    static TfrxPersistent *frxAsPointer(T *p) { return const_cast<std::remove_const_t<T> *>(p); }
    template <class T>
    static TfrxPersistent *frxAsPointer(T &p) { return const_cast<std::remove_const_t<T> *>(&p); }
    template <class T>
    static TfrxComponent *frxAsComponent(T *p);

    TfrxClassInfo &FInfo;
};

// Reference getters return some component type; the conversion to the
// TfrxComponent base needs the complete type, so it is done where used.
template <class C>
template <class T>
TfrxComponent *TfrxDeclare<C>::frxAsComponent(T *p)
{
    return const_cast<std::remove_const_t<T> *>(p);
}

// Building a class table once: the parent's properties, then the class's own.
template <class C>
TfrxClassInfo frxBuildClassInfo(const char *name, const TfrxClassInfo *parent, bool isComponent,
                                TfrxComponentFactory create)
{
    TfrxClassInfo info;
    info.ClassName = QString::fromLatin1(name);
    info.Parent = parent;
    info.IsComponent = isComponent;
    info.Create = create;
    info.SetKinds();
    if (parent)
        for (const TfrxPropInfo &p : parent->Props)
            info.AddProp(p);
    TfrxDeclare<C> d(info);
    C::DeclareProperties(d);
    info.FinishProps();
    return info;
}

// In the class body.
#define FRX_DECLARE_CLASS(Class, ParentClass)                                            \
public:                                                                                  \
    static const TfrxClassInfo &StaticClassInfo();                                       \
    const TfrxClassInfo &ClassInfo() const override { return Class::StaticClassInfo(); } \
    static void DeclareProperties(TfrxDeclare<Class> &d);                                \
                                                                                         \
private:

// In the source file, for persistent helpers (fonts, frames, items ...).
#define FRX_IMPLEMENT_PERSISTENT(Class, ParentClass)                                                 \
    const TfrxClassInfo &Class::StaticClassInfo()                                                    \
    {                                                                                                \
        static const TfrxClassInfo info =                                                            \
            frxBuildClassInfo<Class>(#Class, &ParentClass::StaticClassInfo(), false, nullptr);       \
        return info;                                                                                 \
    }

// For component classes that cannot be created by name (abstract bases).
#define FRX_IMPLEMENT_ABSTRACT_COMPONENT(Class, ParentClass)                                         \
    const TfrxClassInfo &Class::StaticClassInfo()                                                    \
    {                                                                                                \
        static const TfrxClassInfo info =                                                            \
            frxBuildClassInfo<Class>(#Class, &ParentClass::StaticClassInfo(), true, nullptr);        \
        return info;                                                                                 \
    }

// For component classes created by name (the factory calls `new Class(owner)`).
#define FRX_IMPLEMENT_COMPONENT(Class, ParentClass)                                                  \
    const TfrxClassInfo &Class::StaticClassInfo()                                                    \
    {                                                                                                \
        static const TfrxClassInfo info = frxBuildClassInfo<Class>(                                  \
            #Class, &ParentClass::StaticClassInfo(), true,                                           \
            [](TfrxComponent *owner) -> TfrxComponent * { return new Class(owner); });               \
        return info;                                                                                 \
    }

// The registry of class names that report files may name. Registration is
// explicit (static initialisers in static libraries may be dropped by the
// linker): each subsystem has a registration function, and
// frxRegisterReportClasses() (see the report library's start-up) calls them.
class TfrxClassRegistry
{
public:
    static TfrxClassRegistry &Instance();
    void Register(const TfrxClassInfo &info); // idempotent
    // Exact class name; null when not registered.
    const TfrxClassInfo *Find(QStringView className) const;
    const TfrxClassInfo *Find(const QString &className) const;
    QList<const TfrxClassInfo *> Classes() const; // in registration order

private:
    QHash<QString, const TfrxClassInfo *> FByName;
    QList<const TfrxClassInfo *> FOrder;
};
