#pragma once

// The common ground of the class bridges: the library modules that let
// scripts use lists, streams, graphics, forms, dialogs and ini files
// (fs_iclassesrtti, fs_igraphicsrtti, fs_iformsrtti, fs_idialogsrtti,
// fs_iinirtti).
//
// Host objects of the bridges are QObjects (the interpreter's XML tree
// aside). TfsQObjectClass describes one such class to the interpreter: how
// a script makes one, its published properties as a table, and the rules of
// its life. The registry watches every object it hands out, so a reference
// to an object destroyed by its owner (a control freed with its form)
// raises "invalid object" and never reaches freed memory. Every object a
// bridge makes is tagged with its class, so its class is known from the
// object alone.
//
// A class lists its own published properties only; those of its ancestors
// are found through the ancestor's class variable, which the bridges always
// register under the same name. That keeps the members of a deep control
// hierarchy from being copied into every class.
//
// Ownership follows the component model: an object made with an owner is
// freed by the owner (as a QObject child, or through the owner's list of
// owned objects where the widget tree puts the object elsewhere); an object
// the script made without an owner is freed by the script's Free, or when
// the module that made it goes away with its script. An object whose event
// is being handled (a button freed in its own OnClick) is hidden and freed
// once the event is over.
//
// A module (TfsBridgeModule) registers with signature texts read once per
// process, and hands every call of its members to one method callback and
// every property access to one read and one write callback, with the number
// the member was registered under.

#include "script/fs_iclasses.h"
#include "script/fs_iinterpreter.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <type_traits>
#include <vector>

class QEvent;

class TfsQObjectClass : public TfsHostClass
{
public:
    using Maker = std::function<QObject *(const TfsQObjectClass *cls, QObject *owner)>;
    struct Prop
    {
        QString Name;
        TfsPropKind Kind = TfsPropKind::Integer;
        QString TypeName; // enumeration, set or class name; "Boolean" for booleans
        std::function<Variant(QObject *)> Get;
        std::function<void(QObject *, const Variant &)> Set; // none: read-only
    };

    TfsQObjectClass(const QString &name, const TfsHostClass *parent);

    // Set up once, before the class is used.
    Maker Make;                 // none: an abstract class, scripts cannot make one
    bool UserInterface = false; // making one needs the user-interface permission
    bool Permanent = false;     // scripts cannot free its objects
    void AddProp(Prop prop) { FProps.push_back(std::move(prop)); }

    const TfsHostClass *ClassOf(void *obj) const override;
    void Watch(void *obj) const override;
    int PublishedCount() const override { return int(FProps.size()); }
    TfsPublishedProp Published(int index) const override;
    Variant GetPublished(void *obj, int index) const override;
    void SetPublished(void *obj, int index, const Variant &value) const override;
    bool CanDestroy() const override { return !Permanent; }
    void Destroy(void *obj) const override;
    bool HasOwner(void *obj) const override;
    std::vector<Component> OwnedComponents(void *obj) const override;

    // Makes an object of this class for the owner (may be null), tagged and
    // owned; raises for an abstract class.
    QObject *Create(QObject *owner) const;

private:
    std::vector<Prop> FProps;
};

// Table helpers: a maker of objects of one type, and a published property
// over an object of type T (a write of none makes it read-only).
template <class T>
TfsQObjectClass::Maker fsMakerOf()
{
    return [](const TfsQObjectClass *, QObject *) -> QObject * { return new T; };
}

template <class T>
T *fsQObjectAs(QObject *o)
{
    auto *t = qobject_cast<T *>(o);
    if (!t)
        fsRaiseInvalidObject();
    return t;
}

template <class T, class G, class S = std::nullptr_t>
TfsQObjectClass::Prop fsProp(const char *name, TfsPropKind kind, const char *type, G get, S set = nullptr)
{
    TfsQObjectClass::Prop p;
    p.Name = QString::fromLatin1(name);
    p.Kind = kind;
    p.TypeName = QString::fromLatin1(type);
    p.Get = [get](QObject *o) { return Variant(get(fsQObjectAs<T>(o))); };
    if constexpr (!std::is_same_v<S, std::nullptr_t>)
        p.Set = [set](QObject *o, const Variant &v) { set(fsQObjectAs<T>(o), v); };
    return p;
}

// The class an object was tagged with (nullptr when untagged).
const TfsHostClass *fsTaggedClass(const QObject *obj);
void fsTagObject(QObject *obj, const TfsHostClass *cls);
// The object as a script value (Null for nullptr), by its tagged class.
Variant fsQObjectToVariant(QObject *obj);
// The QObject a value stands for (nullptr for nil); raises "invalid object"
// for a stale handle and when the value is an object of another kind.
QObject *fsVariantToQObject(const Variant &v);
// The instance's object as a QObject of type T; raises when it is none.
template <class T>
T *fsInstanceAs(const TfsInstance &inst)
{
    auto *obj = dynamic_cast<const TfsQObjectClass *>(inst.Class) ? static_cast<QObject *>(inst.Object) : nullptr;
    auto *t = qobject_cast<T *>(obj);
    if (!t)
        fsRaiseInvalidObject();
    return t;
}
// A value as an object of type T: nullptr for nil; raises for anything else
// that is not a T.
template <class T>
T *fsVariantAs(const Variant &v)
{
    QObject *obj = fsVariantToQObject(v);
    if (!obj)
        return nullptr;
    auto *t = qobject_cast<T *>(obj);
    if (!t)
        fsRaise(QStringLiteral("Invalid class typecast"), "EInvalidCast");
    return t;
}

// Base of the bridges' own objects: Assign between objects of one family.
class TfsPersistent : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Copies what source holds; false when it cannot be assigned here.
    virtual bool AssignFrom(QObject *source);
};

// Per-object bookkeeping of the bridges, kept as a child of the object: its
// owner, the objects it owns, and the connected script events. Freed with
// the object; freeing it frees the owned objects that are still alive.
class TfsObjectHub : public QObject
{
public:
    static TfsObjectHub *Of(QObject *obj, bool create = true);
    ~TfsObjectHub() override;

    QPointer<QObject> Owner;
    std::vector<QPointer<QObject>> Owned;

    // The script handler connected to one event of the object.
    struct EventSlot
    {
        TfsCustomEvent *Adapter = nullptr;
        QList<QMetaObject::Connection> Connections;
    };
    QHash<QString, EventSlot> Events; // key: event name in upper case
    // Installed as the object's event filter when set (the forms module).
    std::function<bool(QObject *watched, QEvent *event)> Filter;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TfsObjectHub(QObject *obj);
};

// Records the owner of an object (and, for objects that are not widgets,
// makes it the QObject parent). Controls get their widget parent from
// their Parent property instead.
void fsSetOwner(QObject *obj, QObject *owner);
QObject *fsOwnerOf(QObject *obj);

// While an event of the object is handled by a script, freeing it (or an
// object that frees it) is deferred until the event is over.
class TfsBusyScope
{
public:
    explicit TfsBusyScope(QObject *obj);
    ~TfsBusyScope();
    TfsBusyScope(const TfsBusyScope &) = delete;
    TfsBusyScope &operator=(const TfsBusyScope &) = delete;

private:
    QObject *FObj;
};

// "TObject" made by a script (a plain object of no other class).
const TfsQObjectClass *fsPlainObjectClass();

// A library module of the bridges.
class TfsBridgeModule : public ZevIVORAvirov
{
public:
    explicit TfsBridgeModule(TfsScript *script);
    // Frees the objects the script made through this module and neither
    // freed nor gave to an owner.
    ~TfsBridgeModule() override;

protected:
    // The three callbacks every member of the module reaches. `write` marks
    // the write of an indexed property (its value is GetVParam(Count())).
    virtual Variant CallMethod(int tag, TfsInstance inst, const TfsHostClass *classType, TfsMethodHelper *m,
                               bool write) = 0;
    virtual Variant GetProp(int tag, TfsInstance inst) = 0;
    virtual void SetProp(int tag, TfsInstance inst, const Variant &value) = 0;

    TfsClassVariable *AddClass(const TfsHostClass *cls, const char *ancestor);
    // Members: the texts are read once per process (they must be literals).
    void Method(TfsClassVariable *c, const char *syntax, int tag);
    void Constructor(TfsClassVariable *c, const char *syntax, int tag);
    void Property(TfsClassVariable *c, const char *name, const char *type, int tag, bool readOnly = false);
    void IndexProperty(TfsClassVariable *c, const char *name, const char *indexTypes, const char *type, int tag,
                       bool readOnly = false, bool isDefault = false);
    void Function(const char *syntax, int tag, const QString &category);
    void Consts(const char *type, std::initializer_list<std::pair<const char *, int>> values);

    // The policy check of a call: the module's script and the running program.
    void CheckAccess(TfsMethodHelper *m, TfsAccess access, const QString &what) const;
    // A constructor: makes an object of the instance's own class (the class
    // being constructed) for the owner, and remembers it for cleanup.
    Variant Construct(const TfsInstance &fresh, const Variant &owner, TfsMethodHelper *m);
    // Remembers an object the script made (not through Construct).
    void Track(const Variant &made);

private:
    TfsCallMethodNewEvent MethodCallback(int tag);
    std::vector<Variant> FMade;
    std::size_t FPruneAt = 64;
};

// The modules of the bridges, in their order in the module list (the
// function library before them; the report module, which another layer
// adds, belongs between forms and dialogs).
void fsRegisterScriptBridges();
// Puts a module of a higher layer (the report module) into the module list
// where it belongs: after the forms module, so it may name the classes of
// the bridges before it as ancestors, and before the dialogs module. Later
// calls go after earlier ones. Call it at start-up, before any script runs.
void fsAddHostModule(TfsRTTIModuleClass module);
