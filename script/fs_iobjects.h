#pragma once

// Host classes and the registry of live host objects.
//
// A script never holds a pointer. When a host object crosses into a Variant
// (an object added to a script, a property or method result), it is entered
// into the process-wide registry and the Variant carries the entry's handle:
// a slot number and a generation, never reused. Turning a Variant back into
// an object looks the handle up; a handle whose object is gone, or an
// integer that is no live handle, raises "invalid object". The host tells
// the registry when an object dies (fsObjectDestroyed, or a class whose
// Watch connects that for it); the same pointer entered again while alive
// gets the same handle, so object values compare equal.
//
// TfsHostClass describes one host class to the interpreter: its name and
// ancestor, its published properties (imported as script properties), how
// its objects are destroyed, whether another object owns them, the
// components they own, and how an event adapter is connected. The report
// side implements it over its class declaration tables; script/ knows
// nothing of report classes.
//
// The `void *` of an object is the pointer the host registered; a class and
// its descendants must agree on the pointer type it stands for (for example
// the root class of the host hierarchy), since callbacks cast it back.

#include "script/fs_ivariant.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TfsCustomEvent;

// Kind of a published property, as the host's type information gives it.
enum class TfsPropKind : std::uint8_t {
    Integer, Int64, Char, WChar, Enum, Set, Float, String, Class, Variant, Method,
};

struct TfsPublishedProp
{
    QString Name;
    TfsPropKind Kind = TfsPropKind::Integer;
    QString TypeName; // enumeration, set or class name; "Boolean" for booleans
    bool ReadOnly = false;
};

class TfsHostClass
{
public:
    TfsHostClass(const QString &name, const TfsHostClass *parent) : FName(name), FParent(parent) {}
    virtual ~TfsHostClass() = default;
    TfsHostClass(const TfsHostClass &) = delete;
    TfsHostClass &operator=(const TfsHostClass &) = delete;

    const QString &ClassName() const { return FName; }
    const TfsHostClass *Parent() const { return FParent; }
    bool InheritsFrom(const TfsHostClass *other) const;

    // The class of an object at run time (a descendant of this class); the
    // registry records it when the object is first entered.
    virtual const TfsHostClass *ClassOf(void *obj) const { (void)obj; return this; }
    // Called once when an object of this class is entered into the
    // registry; a class whose objects can tell of their own death (QObject)
    // connects fsObjectDestroyed here.
    virtual void Watch(void *obj) const { (void)obj; }

    // Published properties, parent's first; reads and writes by index into
    // this list, on an object of this class or a descendant. A class whose
    // ancestors are registered under its script ancestor's name may list its
    // own properties only: member lookup finds the others there. Values cross
    // by kind: ordinals as integers (64-bit ones whole), classes as object
    // values, characters as one-character texts, floats, texts, variants.
    virtual int PublishedCount() const { return 0; }
    virtual TfsPublishedProp Published(int index) const { (void)index; return {}; }
    virtual Variant GetPublished(void *obj, int index) const { (void)obj; (void)index; return Variant::Null(); }
    virtual void SetPublished(void *obj, int index, const Variant &value) const
    {
        (void)obj; (void)index; (void)value;
    }

    // Connects (adapter) or disconnects (nullptr) the script handler of the
    // event property `event` of the object. Returns false when the class
    // has no such event.
    virtual bool SetEventHandler(void *obj, const QString &event, TfsCustomEvent *adapter) const
    {
        (void)obj; (void)event; (void)adapter;
        return false;
    }

    // Disconnects the adapter from the event, but only when it is the one
    // connected now (a later assignment may have replaced it). Called when an
    // adapter is freed while the object lives.
    virtual void RemoveEventHandler(void *obj, const QString &event, TfsCustomEvent *adapter) const
    {
        (void)obj; (void)event; (void)adapter;
    }

    // Destroys an object (the script's Free). The default refuses.
    virtual bool CanDestroy() const { return false; }
    virtual void Destroy(void *obj) const { (void)obj; }
    // The object has an owner that will free it.
    virtual bool HasOwner(void *obj) const { (void)obj; return false; }

    // Components the object owns, by name (none by default).
    struct Component
    {
        void *Object = nullptr;
        const TfsHostClass *Class = nullptr;
        QString Name;
    };
    virtual std::vector<Component> OwnedComponents(void *obj) const { (void)obj; return {}; }
    Component FindOwnedComponent(void *obj, const QString &name) const;
    // The class inherits from one of the form-like classes by name
    // ("TForm", "TDataModule", "TFrame"); empty when none.
    QString FormLikeAncestor() const;

private:
    QString FName;
    const TfsHostClass *FParent;
};

// A host object as a callback receives it.
struct TfsInstance
{
    void *Object = nullptr;
    const TfsHostClass *Class = nullptr;
    explicit operator bool() const { return Object != nullptr; }
    template <class T>
    T *As() const { return static_cast<T *>(Object); }
};

// ---- the registry -----------------------------------------------------------

// A Variant holding the object (Null for a null pointer). Flags: the script
// created the object (it may then always free it).
Variant fsObjectToVariant(void *obj, const TfsHostClass *cls, bool createdByScript = false);
// The object a value stands for: Null, Empty and the integer 0 give no
// object; an object handle or an integer that is a live handle give it;
// anything else raises "invalid object".
TfsInstance fsVariantToObject(const Variant &v);
// The value as an object value: a live handle stays, an integer that is a
// live handle becomes that object, Null/Empty/0 stay as they are; anything
// else raises "invalid object". A type cast goes through here.
Variant fsCastToObject(const Variant &v);
// The host reports the end of an object: its handle goes stale.
void fsObjectDestroyed(void *obj);
// Frees an object for the script: refused (an error) when the script did not
// create it and another object owns it, or when its class cannot destroy.
void fsFreeObject(const Variant &v);
// Records that the script created the object (a constructor's result).
void fsMarkCreatedByScript(const Variant &v);
// A live object's registry entry says the script created it.
bool fsObjectCreatedByScript(const Variant &v);
// The value is a handle of a live object (no error for anything else).
bool fsIsLiveObject(const Variant &v);
// Number of live entries (tests).
int fsLiveObjectCount();

[[noreturn]] void fsRaiseInvalidObject();

// The root of every host class hierarchy: "TObject".
const TfsHostClass *fsTObjectClass();
