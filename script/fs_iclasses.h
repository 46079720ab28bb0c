#pragma once

// Class variables and member helpers: how scripts reach host objects.
//
// A TfsClassVariable stands for one registered host class and holds its
// members in registration order: the published properties of the class
// (imported from the host's type information, fs_iobjects.h), then
// properties, methods, constructors, indexed and default properties,
// events and owned components added by a bridge. A member helper receives
// the object it works on at the moment of use (the value of the step before
// it) and turns a read, write or call into a host callback or a published
// property access. Find looks in registration order, then up the ancestors.
//
// Callbacks get the member name in upper case ("GETSTRING"; indexed
// properties add ".GET" / ".SET") and the class the member was registered
// on. New-style callbacks read their arguments with GetVParam(i) and write
// var arguments with SetVParam(i, v); old-style ones get the arguments as a
// Variant array and may change its elements. A callback is only ever given
// an object of the member's class or a descendant: anything else raises.
//
// Reading a class name without arguments gives a pending-construction
// token: only a constructor member completes it (into a new object the
// script then owns); any other member on it raises. A class name with one
// argument is a type cast, checked against the registry of live objects.
//
// Signature texts ("function Copy(s: String; from, count: Integer): String",
// "procedure Inc(var i: Integer; incr: Integer = 1)", "macrofunction ...")
// are read with the lexer; see TfsMethodHelper.

#include "script/fs_iitems.h"
#include "script/fs_iobjects.h"

#include <QHash>

#include <functional>
#include <memory>

class TfsClassVariable;
class TfsMethodHelper;
class TfsPropertyHelper;

using TfsGetValueEvent = std::function<Variant(TfsInstance instance, const TfsHostClass *classType, const QString &propName)>;
using TfsSetValueEvent =
    std::function<void(TfsInstance instance, const TfsHostClass *classType, const QString &propName, const Variant &value)>;
using TfsGetValueNewEvent = std::function<Variant(TfsInstance instance, const TfsHostClass *classType,
                                                  const QString &propName, TfsPropertyHelper *caller)>;
using TfsSetValueNewEvent = std::function<void(TfsInstance instance, const TfsHostClass *classType,
                                               const QString &propName, const Variant &value, TfsPropertyHelper *caller)>;
using TfsCallMethodEvent =
    std::function<Variant(TfsInstance instance, const TfsHostClass *classType, const QString &methodName, Variant &params)>;
using TfsCallMethodNewEvent = std::function<Variant(TfsInstance instance, const TfsHostClass *classType,
                                                    const QString &methodName, TfsMethodHelper *caller)>;

// The object a member works on: ParentValue as an object; raises for a
// pending construction (unless allowed), a stale handle, an object of a
// class that does not descend from the member's class, or no object when
// one is needed.
TfsInstance fsMemberInstance(const TfsCustomHelper *member, const TfsHostClass *classRef, bool needObject,
                             bool allowPending = false);

class TfsPropertyHelper : public TfsCustomHelper
{
public:
    TfsPropertyHelper(const QString &name, TfsVarType typ, const QString &typeName);
    const TfsHostClass *ClassRef = nullptr;
    bool IsPublished = false;
    int PublishedIndex = -1; // into ClassRef's published list
    TfsPropKind PublishedKind = TfsPropKind::Integer;
    TfsGetValueEvent OnGetValue;
    TfsSetValueEvent OnSetValue;
    TfsGetValueNewEvent OnGetValueNew;
    TfsSetValueNewEvent OnSetValueNew;
    Variant GetValue() override;
    void SetValue(const Variant &value) override;
};

// A signature text read into its parts, independent of any script: a module
// that registers the same functions into many scripts reads each text once.
struct TfsSignature
{
    struct Param
    {
        QString Name;
        QString TypeName;
        bool IsVar = false;
        bool HasDefault = false;
        Variant Default = Variant::Null(); // a literal default
        QString DefaultName;               // or a name the script resolves
    };
    QString Syntax;
    QString Name;
    bool IsFunc = false;
    bool IsMacro = false;
    QString ResultType;
    std::vector<Param> Params;
};
TfsSignature fsParseSignature(const QString &syntax, bool extendedCharset = false);
// A constructor's text ("constructor Create(AOwner: TComponent)") read as
// the method AddConstructor makes of it.
TfsSignature fsConstructorSignature(const QString &syntax);

class TfsMethodHelper : public TfsCustomHelper
{
public:
    // Parses the signature text (see the header comment); the script gives
    // type codes and default values.
    TfsMethodHelper(const QString &syntax, TfsScript *script);
    TfsMethodHelper(const TfsSignature &signature, TfsScript *script);
    QString Syntax;
    QString Category;
    QString Description;
    const TfsHostClass *ClassRef = nullptr;
    bool IndexMethod = false;
    // A number the registering module chooses, so its callback can dispatch
    // without comparing names.
    int Tag = 0;
    TfsCallMethodEvent OnCall;
    TfsCallMethodNewEvent OnCallNew;

    Variant GetValue() override;
    // Writing an indexed property.
    void SetValue(const Variant &value) override;
    Variant GetVParam(int i) const;
    void SetVParam(int i, const Variant &value);

private:
    Variant FSetValue;
    Variant FVarArray;
};

class TfsComponentHelper : public TfsCustomHelper
{
public:
    TfsComponentHelper(const TfsHostClass::Component &component);
    TfsHostClass::Component Component;
    Variant GetValue() override;
};

class TfsCustomEvent;
using TfsEventClass = std::function<TfsCustomEvent *(TfsInstance instance, TfsProcVariable *handler)>;

class TfsEventHelper : public TfsCustomHelper
{
public:
    TfsEventHelper(const QString &name, TfsEventClass eventClass);
    const TfsHostClass *ClassRef = nullptr;
    TfsEventClass Event;
    Variant GetValue() override { return Variant(QString()); }
    void SetValue(const Variant &value) override;
};

// Connects one event of one host object to one script procedure. The host
// calls the descendant's own entry (one per event signature), which hands
// the arguments to CallHandler and copies by-reference results back. An
// adapter disconnects itself from a still-living object when it is freed.
class TfsCustomEvent
{
public:
    TfsCustomEvent(TfsInstance instance, TfsProcVariable *handler);
    virtual ~TfsCustomEvent();
    TfsCustomEvent(const TfsCustomEvent &) = delete;
    TfsCustomEvent &operator=(const TfsCustomEvent &) = delete;

    TfsInstance Instance;
    TfsProcVariable *Handler;
    // The event property it is connected to (set when connected).
    QString EventName;
    // Calls the handler with the values (nothing while it is already
    // running); returns the handler's parameter values after the call.
    std::vector<Variant> CallHandler(const std::vector<Variant> &values);

private:
    Variant FHandle; // the instance as a checked handle
};

class TfsClassVariable : public TfsCustomVariable
{
public:
    TfsClassVariable(const TfsHostClass *classRef, const QString &ancestor, TfsScript *program);
    ~TfsClassVariable() override;

    const TfsHostClass *ClassRef;
    QString Ancestor;
    TfsScript *Program;
    TfsMethodHelper *DefProperty = nullptr;

    int MembersCount() const { return int(FMembers.size()); }
    TfsCustomHelper *Members(int i) const { return FMembers[std::size_t(i)].get(); }
    TfsCustomHelper *Find(const QString &name) const;

    TfsMethodHelper *AddConstructor(QString syntax, TfsCallMethodNewEvent callNew, TfsCallMethodEvent call = nullptr);
    TfsMethodHelper *AddMethod(const QString &syntax, TfsCallMethodNewEvent callNew, TfsCallMethodEvent call = nullptr);
    // The same from a signature read once (fsParseSignature, or
    // fsConstructorSignature for a constructor), for modules that register
    // into many scripts.
    TfsMethodHelper *AddMethod(const TfsSignature &signature, TfsCallMethodNewEvent callNew);
    TfsMethodHelper *AddConstructor(const TfsSignature &signature, TfsCallMethodNewEvent callNew);
    TfsPropertyHelper *AddProperty(const QString &name, const QString &typeName, TfsGetValueEvent get,
                                   TfsSetValueEvent set = nullptr);
    TfsPropertyHelper *AddPropertyEx(const QString &name, const QString &typeName, TfsGetValueNewEvent get,
                                     TfsSetValueNewEvent set = nullptr);
    TfsMethodHelper *AddIndexProperty(const QString &name, const QString &indexTypes, const QString &typeName,
                                      TfsCallMethodNewEvent callNew, bool isReadOnly = false,
                                      TfsCallMethodEvent call = nullptr);
    TfsMethodHelper *AddDefaultProperty(const QString &name, const QString &indexTypes, const QString &typeName,
                                        TfsCallMethodNewEvent callNew, bool isReadOnly = false,
                                        TfsCallMethodEvent call = nullptr);
    TfsEventHelper *AddEvent(const QString &name, TfsEventClass eventClass);
    TfsComponentHelper *AddComponent(const TfsHostClass::Component &component);
    void AddPublishedProperties(const TfsHostClass *classRef);

    // A type cast (parameter 0 set) or the pending-construction token.
    Variant GetValue() override;
    Variant *Storage() override { return nullptr; }
    // The pending-construction token of this class.
    Variant PendingToken() const;

private:
    TfsCustomHelper *FindOwn(const QString &name) const;
    std::vector<std::unique_ptr<TfsCustomHelper>> FMembers;
    QHash<QString, TfsCustomHelper *> FIndex; // case-folded name -> first member of that name
    std::unique_ptr<TfsHostClass> FPendingClass;
};

// The class a pending-construction token stands for, or nullptr when the
// value is no such token.
const TfsClassVariable *fsPendingClass(const Variant &v);

// ---- library modules --------------------------------------------------------

// A library module registers its part of the library into a script when it
// is created; the script owns it.
class ZevIVORAvirov
{
public:
    explicit ZevIVORAvirov(TfsScript *script) : Script(script) {}
    virtual ~ZevIVORAvirov() = default;
    TfsScript *Script;
};

using TfsRTTIModuleClass = std::function<ZevIVORAvirov *(TfsScript *script)>;

// The module classes, in the order AddRTTI creates them. Modules are added
// while the program starts (the function library first) and only read
// afterwards.
std::vector<TfsRTTIModuleClass> &fsRTTIModules();
