/*
 * Connects QObject-based host objects to the script interpreter by tagging each object with its
 * class, keeping a per-object hub for ownership and events, and freeing objects either at once or
 * deferred. Class tags and hubs are raw pointers kept in dynamic properties of the object, and
 * fsTaggedClass and TfsObjectHub::Of read them back. A module registers its members through
 * Method, Property, Function and the like. Method calls reach CallMethod through MethodCallback,
 * and properties reach GetProp or SetProp, each with the member's tag. Construct and Track
 * remember what the script made, so the module's destructor can free what is still unowned.
 * fsRegisterScriptBridges fixes the module order once, and fsAddHostModule inserts further modules
 * after forms.
 */
#include "script/fs_ibridge.h"
#include "script/fs_iclassesrtti.h"
#include "script/fs_idialogsrtti.h"
#include "script/fs_iformsrtti.h"
#include "script/fs_igraphicsrtti.h"
#include "script/fs_iinirtti.h"

#include <QHash>
#include <QSet>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <mutex>

// ---- classes ------------------------------------------------------------------

namespace {

// Dynamic property holding the object's TfsHostClass pointer as a quintptr; fsTagObject writes it
// and fsTaggedClass reads it.
const char *const kClassProperty = "_fsClass";
// Dynamic property holding the TfsObjectHub pointer, so Of finds an existing hub without searching
// the object's children.
const char *const kHubProperty = "_fsHub";

} // namespace

const TfsHostClass *fsTaggedClass(const QObject *obj)
{
    if (!obj)
        return nullptr;
    // An invalid QVariant means the property was never set, so the object is untagged; otherwise
    // the stored integer is turned back into the pointer given to fsTagObject.
    const QVariant v = obj->property(kClassProperty);
    return v.isValid() ? reinterpret_cast<const TfsHostClass *>(v.value<quintptr>()) : nullptr;
}

void fsTagObject(QObject *obj, const TfsHostClass *cls)
{
    // Tagging again overwrites the property, so the last class set wins; obj must not be null, as
    // it is not checked.
    obj->setProperty(kClassProperty, QVariant::fromValue(quintptr(cls)));
}

const TfsQObjectClass *fsPlainObjectClass()
{
    // Built once on first call as a function-local static and kept for the whole process; its
    // maker ignores the owner, because Create attaches the owner afterwards.
    static const TfsQObjectClass *cls = [] {
        auto *c = new TfsQObjectClass(QStringLiteral("TObject"), fsTObjectClass());
        c->Make = [](const TfsQObjectClass *, QObject *) { return new QObject; };
        return c;
    }();
    return cls;
}

TfsQObjectClass::TfsQObjectClass(const QString &name, const TfsHostClass *parent) : TfsHostClass(name, parent) {}

const TfsHostClass *TfsQObjectClass::ClassOf(void *obj) const
{
    // A tagged object reports the class it was made as, which may be a descendant of this one; an
    // untagged object falls back to the class asked.
    const TfsHostClass *tagged = fsTaggedClass(static_cast<QObject *>(obj));
    return tagged ? tagged : this;
}

void TfsQObjectClass::Watch(void *obj) const
{
    // No context object is given, so the connection lasts as long as the object; obj is captured
    // as an address and handed to fsObjectDestroyed when destroyed fires.
    QObject::connect(static_cast<QObject *>(obj), &QObject::destroyed, [obj] { fsObjectDestroyed(obj); });
}

TfsPublishedProp TfsQObjectClass::Published(int index) const
{
    // index must lie in 0..PublishedCount()-1 and is not checked; a property with no Set is
    // reported read-only.
    const Prop &p = FProps[std::size_t(index)];
    return {p.Name, p.Kind, p.TypeName, !p.Set};
}

Variant TfsQObjectClass::GetPublished(void *obj, int index) const
{
    return FProps[std::size_t(index)].Get(static_cast<QObject *>(obj));
}

void TfsQObjectClass::SetPublished(void *obj, int index, const Variant &value) const
{
    // Writing a property with no setter is silently ignored rather than raised.
    const Prop &p = FProps[std::size_t(index)];
    if (p.Set)
        p.Set(static_cast<QObject *>(obj), value);
}

bool TfsQObjectClass::HasOwner(void *obj) const
{
    auto *o = static_cast<QObject *>(obj);
    // An object counts as owned when it has a QObject parent or a recorded owner; a widget owned
    // through fsSetOwner may have only the latter.
    return o->parent() != nullptr || fsOwnerOf(o) != nullptr;
}

std::vector<TfsHostClass::Component> TfsQObjectClass::OwnedComponents(void *obj) const
{
    std::vector<Component> result;
    // Passing false keeps this query from creating a hub on objects that own nothing.
    if (TfsObjectHub *hub = TfsObjectHub::Of(static_cast<QObject *>(obj), false))
        for (const QPointer<QObject> &p : hub->Owned)
            if (p && !p->objectName().isEmpty()) {
                const TfsHostClass *cls = fsTaggedClass(p);
                result.push_back({p.data(), cls ? cls : fsPlainObjectClass(), p->objectName()});
            }
    return result;
}

QObject *TfsQObjectClass::Create(QObject *owner) const
{
    // An empty maker marks an abstract class.
    if (!Make)
        fsRaise(QStringLiteral("Cannot create an instance of abstract class %1").arg(ClassName()), "EAbstractError");
    QObject *obj = Make(this, owner);
    // Tagging with this class, not with the maker's, makes ClassOf report the class the script
    // asked for, even when several classes share one maker.
    fsTagObject(obj, this);
    // With a null owner the object stays unowned, and only the script's Free or the module's
    // destructor frees it.
    if (owner)
        fsSetOwner(obj, owner);
    return obj;
}

// ---- object values ------------------------------------------------------------

Variant fsQObjectToVariant(QObject *obj)
{
    // A null pointer becomes the script's Null value rather than an object.
    if (!obj)
        return Variant::Null();
    const TfsHostClass *cls = fsTaggedClass(obj);
    // Untagged objects, such as ones the host made without a bridge, are exposed as plain TObject.
    return fsObjectToVariant(obj, cls ? cls : fsPlainObjectClass());
}

QObject *fsVariantToQObject(const Variant &v)
{
    const TfsInstance inst = fsVariantToObject(v);
    if (!inst)
        return nullptr;
    // An instance of a host class that is not QObject-based cannot be treated as a QObject, so it
    // is refused with EInvalidCast.
    if (!dynamic_cast<const TfsQObjectClass *>(inst.Class))
        fsRaise(QStringLiteral("Invalid class typecast: %1 is not a component of this kind").arg(inst.Class->ClassName()),
                "EInvalidCast");
    return static_cast<QObject *>(inst.Object);
}

bool TfsPersistent::AssignFrom(QObject *)
{
    // The base copies nothing and refuses every assignment; subclasses override this for their own
    // families.
    return false;
}

// ---- hubs and ownership -------------------------------------------------------

TfsObjectHub::TfsObjectHub(QObject *obj) : QObject(obj) {}

TfsObjectHub *TfsObjectHub::Of(QObject *obj, bool create)
{
    if (!obj)
        return nullptr;
    // A valid property means a hub already exists, and its pointer is read back from the stored
    // integer.
    const QVariant v = obj->property(kHubProperty);
    if (v.isValid())
        return reinterpret_cast<TfsObjectHub *>(v.value<quintptr>());
    if (!create)
        return nullptr;
    // The hub is a QObject child of obj, so it is destroyed with obj, and its destructor then
    // frees what obj owns.
    auto *hub = new TfsObjectHub(obj);
    obj->setProperty(kHubProperty, QVariant::fromValue(quintptr(hub)));
    // The filter is installed once, at creation; it only acts once Filter has been set.
    obj->installEventFilter(hub);
    return hub;
}

TfsObjectHub::~TfsObjectHub()
{
    // The owner goes: so do what it owns, wherever the widget tree put them.
    std::vector<QPointer<QObject>> owned = std::move(Owned);
    // Owned is moved out first, so anything reaching this hub during the deletions sees an empty
    // list, not the one being walked; a QPointer already nulled by an earlier deletion deletes
    // nullptr, which does nothing.
    for (const QPointer<QObject> &p : owned)
        delete p.data();
}

bool TfsObjectHub::eventFilter(QObject *watched, QEvent *event)
{
    // With no Filter set, the event passes on unchanged.
    return Filter ? Filter(watched, event) : false;
}

void fsSetOwner(QObject *obj, QObject *owner)
{
    // A null owner is a no-op, so any previous owner stays recorded.
    if (!owner)
        return;
    // Both objects get hubs on demand: the owned one records its owner, and the owner's list
    // records the owned object.
    TfsObjectHub::Of(obj)->Owner = owner;
    TfsObjectHub *ownerHub = TfsObjectHub::Of(owner);
    auto &list = ownerHub->Owned;
    // Forget owned objects that are gone, so the list stays short.
    list.erase(std::remove_if(list.begin(), list.end(), [](const QPointer<QObject> &p) { return !p; }), list.end());
    // There is no duplicate check, so owning the same object twice adds a second entry; both
    // QPointers become null when the object is freed.
    list.emplace_back(obj);
    // Widgets keep the parent their Parent property gives them, because reparenting a widget here
    // would move it in the widget tree.
    if (!obj->isWidgetType())
        obj->setParent(owner);
}

QObject *fsOwnerOf(QObject *obj)
{
    // No hub is created here, so an object that was never given an owner answers nullptr.
    TfsObjectHub *hub = TfsObjectHub::Of(obj, false);
    return hub ? hub->Owner.data() : nullptr;
}

namespace {

QList<QObject *> &BusyObjects()
{
    // Shared by all TfsBusyScope instances; it holds the same object more than once while scopes
    // on it nest.
    static QList<QObject *> busy;
    return busy;
}

// Freeing `obj` frees `other` too (a descendant, or owned through a chain).
bool FreesWith(QObject *other, QObject *obj)
{
    // Walks up QObject parents, falling back to the recorded owner where there is no parent, and
    // the depth cap of 1000 ends the walk on an ownership cycle. Example: when a busy button sits
    // in a panel on a form, freeing the form walks button, panel, form and returns true.
    for (int depth = 0; other && depth < 1000; ++depth) {
        if (other == obj)
            return true;
        QObject *next = other->parent();
        if (!next)
            next = fsOwnerOf(other);
        other = next;
    }
    return false;
}

} // namespace

TfsBusyScope::TfsBusyScope(QObject *obj) : FObj(obj)
{
    // Appended rather than set, so each nested scope on one object holds its own entry.
    BusyObjects().append(obj);
}

TfsBusyScope::~TfsBusyScope()
{
    // removeOne drops a single entry, so with nested scopes the object stays busy until the
    // outermost scope ends.
    BusyObjects().removeOne(FObj);
}

void TfsQObjectClass::Destroy(void *p) const
{
    auto *obj = static_cast<QObject *>(p);
    // If the object being freed is busy, or would take a busy object down with it, deletion is
    // deferred: a widget is hidden at once, and deleteLater frees the object when control returns
    // to the Qt event loop.
    for (QObject *busy : BusyObjects())
        if (FreesWith(busy, obj)) {
            if (obj->isWidgetType())
                static_cast<QWidget *>(obj)->hide();
            obj->deleteLater();
            return;
        }
    // With nothing busy the object is freed immediately, which also destroys its children and,
    // through its hub, its owned objects.
    delete obj;
}

// ---- modules ------------------------------------------------------------------

namespace {

// Signature texts read once per process, by the address of their literal.
const TfsSignature &CachedSignature(const char *syntax, bool constructor)
{
    // One mutex guards both caches, which every module of every script shares.
    static std::mutex mutex;
    static QHash<const void *, TfsSignature> methods, constructors;
    std::lock_guard lock(mutex);
    // Methods and constructors are cached apart, because the same text is parsed differently for
    // each.
    QHash<const void *, TfsSignature> &cache = constructor ? constructors : methods;
    // The key is the literal's address, not its text, so a buffer reused at the same address would
    // return the first parse.
    auto it = cache.constFind(syntax);
    if (it != cache.constEnd())
        return *it;
    const QString text = QString::fromLatin1(syntax);
    // The first use of a text parses it; later registrations of the same literal get the cached
    // result.
    return *cache.insert(syntax, constructor ? fsConstructorSignature(text) : fsParseSignature(text));
}

} // namespace

TfsBridgeModule::TfsBridgeModule(TfsScript *script) : ZevIVORAvirov(script) {}

TfsBridgeModule::~TfsBridgeModule()
{
    // Last made first: a child made after its parent goes before it.
    for (auto it = FMade.rbegin(); it != FMade.rend(); ++it) {
        // Objects already freed, by an owner or by the script, are skipped.
        if (!fsIsLiveObject(*it))
            continue;
        const TfsInstance inst = fsVariantToObject(*it);
        // Objects of permanent classes, and objects that gained an owner after they were made, are
        // left to their owners.
        if (!inst.Class->CanDestroy() || inst.Class->HasOwner(inst.Object))
            continue;
        // The same notice the Watch connection gives on destruction is sent first, and then the
        // class frees the object, possibly deferred while it is busy.
        fsObjectDestroyed(inst.Object);
        inst.Class->Destroy(inst.Object);
    }
}

TfsCallMethodNewEvent TfsBridgeModule::MethodCallback(int tag)
{
    return [this, tag](TfsInstance inst, const TfsHostClass *classType, const QString &name, TfsMethodHelper *m) {
        // write is true only for index methods whose name ends in ".SET", the write half of an
        // indexed property.
        return CallMethod(tag, inst, classType, m, m->IndexMethod && name.endsWith(QLatin1String(".SET")));
    };
}

TfsClassVariable *TfsBridgeModule::AddClass(const TfsHostClass *cls, const char *ancestor)
{
    // The ancestor is passed on by name only.
    return Script->AddClass(cls, QString::fromLatin1(ancestor));
}

void TfsBridgeModule::Method(TfsClassVariable *c, const char *syntax, int tag)
{
    // A null class variable makes each member helper a no-op, so modules can register members
    // without checking every AddClass result.
    if (c)
        c->AddMethod(CachedSignature(syntax, false), MethodCallback(tag))->Tag = tag;
}

void TfsBridgeModule::Constructor(TfsClassVariable *c, const char *syntax, int tag)
{
    if (c)
        c->AddConstructor(CachedSignature(syntax, true), MethodCallback(tag))->Tag = tag;
}

void TfsBridgeModule::Property(TfsClassVariable *c, const char *name, const char *type, int tag, bool readOnly)
{
    if (!c)
        return;
    // An empty setter leaves the property read-only to the interpreter.
    TfsSetValueEvent set;
    if (!readOnly)
        set = [this, tag](TfsInstance inst, const TfsHostClass *, const QString &, const Variant &v) {
            SetProp(tag, inst, v);
        };
    c->AddProperty(QString::fromLatin1(name), QString::fromLatin1(type),
                   [this, tag](TfsInstance inst, const TfsHostClass *, const QString &) { return GetProp(tag, inst); },
                   std::move(set));
}

void TfsBridgeModule::IndexProperty(TfsClassVariable *c, const char *name, const char *indexTypes, const char *type,
                                    int tag, bool readOnly, bool isDefault)
{
    if (!c)
        return;
    TfsMethodHelper *m =
        isDefault ? c->AddDefaultProperty(QString::fromLatin1(name), QString::fromLatin1(indexTypes),
                                          QString::fromLatin1(type), MethodCallback(tag), readOnly)
                  : c->AddIndexProperty(QString::fromLatin1(name), QString::fromLatin1(indexTypes),
                                        QString::fromLatin1(type), MethodCallback(tag), readOnly);
    // The tag reaches CallMethod through MethodCallback and is also stored on the helper.
    m->Tag = tag;
}

void TfsBridgeModule::Function(const char *syntax, int tag, const QString &category)
{
    // A global function belongs to no class, so its helper is added to the script under the name
    // parsed from the signature.
    auto *m = new TfsMethodHelper(CachedSignature(syntax, false), Script);
    m->Category = category;
    m->Tag = tag;
    m->OnCallNew = MethodCallback(tag);
    Script->Add(m->Name, m);
}

void TfsBridgeModule::Consts(const char *type, std::initializer_list<std::pair<const char *, int>> values)
{
    const QString t = QString::fromLatin1(type);
    // Every constant in the list gets the same type name and a plain int value.
    for (const auto &v : values)
        Script->AddConst(QString::fromLatin1(v.first), t, Variant(v.second));
}

void TfsBridgeModule::CheckAccess(TfsMethodHelper *m, TfsAccess access, const QString &what) const
{
    fsCheckAccess(Script, m, access, what);
}

void TfsBridgeModule::Track(const Variant &made)
{
    if (!made.IsObject())
        return;
    // Pruning only at the threshold keeps Track cheap on average, and the next threshold is twice
    // the live count but at least 64. Example: 64 entries with 50 alive leave 50 and the next
    // prune at 100; with 10 alive they leave 10 and the next prune at 64.
    if (FMade.size() >= FPruneAt) {
        FMade.erase(std::remove_if(FMade.begin(), FMade.end(), [](const Variant &v) { return !fsIsLiveObject(v); }),
                    FMade.end());
        FPruneAt = std::max<std::size_t>(64, FMade.size() * 2);
    }
    FMade.push_back(made);
}

Variant TfsBridgeModule::Construct(const TfsInstance &fresh, const Variant &owner, TfsMethodHelper *m)
{
    auto *cls = dynamic_cast<const TfsQObjectClass *>(fresh.Class);
    // Only QObject-based classes can be built here; other host classes are refused as abstract.
    if (!cls)
        fsRaise(QStringLiteral("Cannot create an instance of class %1 here")
                    .arg(fresh.Class ? fresh.Class->ClassName() : QStringLiteral("?")),
                "EAbstractError");
    // A user-interface class needs the permission before anything is made.
    if (cls->UserInterface)
        CheckAccess(m, TfsAccess::UserInterface, QStringLiteral("user interface (%1)").arg(cls->ClassName()));
    QObject *ownerObj = nullptr;
    // A Null or Empty owner means no owner, and an owner value that resolves to no instance also
    // leaves the object ownerless.
    if (!owner.IsNull() && !owner.IsEmpty()) {
        const TfsInstance o = fsVariantToObject(owner);
        if (o) {
            // An owner must itself be a QObject-based object, because ownership is kept in QObject
            // parents and hubs.
            if (!dynamic_cast<const TfsQObjectClass *>(o.Class))
                fsRaise(QStringLiteral("An object of class %1 cannot own a %2").arg(o.Class->ClassName(), cls->ClassName()),
                        "EInvalidCast");
            ownerObj = static_cast<QObject *>(o.Object);
        }
    }
    // Create tags the object and sets its owner; an owned object is still tracked, and the module
    // destructor skips it.
    const Variant made = fsObjectToVariant(cls->Create(ownerObj), cls, true);
    Track(made);
    return made;
}

namespace {

// Where a module of a higher layer goes in the module list: after the forms
// module, before the dialogs module.
std::size_t &HostModuleSlot()
{
    // Position in the module list where the next host module is inserted; fsRegisterScriptBridges
    // sets it and fsAddHostModule advances it.
    static std::size_t slot = 0;
    return slot;
}

} // namespace

void fsRegisterScriptBridges()
{
    static std::once_flag once;
    // call_once means repeated calls, including the one inside fsAddHostModule, add the modules
    // only once.
    std::call_once(once, [] {
        std::vector<TfsRTTIModuleClass> &modules = fsRTTIModules();
        // Classes, graphics and forms are appended first, so any module after them can name their
        // classes as ancestors.
        modules.push_back([](TfsScript *s) -> ZevIVORAvirov * { return new TfsClassesFunctions(s); });
        modules.push_back([](TfsScript *s) -> ZevIVORAvirov * { return new TfsGraphicsFunctions(s); });
        modules.push_back([](TfsScript *s) -> ZevIVORAvirov * { return new TfsFormsFunctions(s); });
        // The report module (the report engine's classes) goes here, through
        // fsAddHostModule.
        HostModuleSlot() = modules.size();
        // No automation helper is registered: it would forward member
        // accesses to objects reached through a dispatch interface, and this
        // system has none, so no value ever holds such an object (the
        // library's CreateOleObject raises).
        modules.push_back([](TfsScript *s) -> ZevIVORAvirov * { return new TfsDialogsFunctions(s); });
        // Ini files come last, after dialogs.
        modules.push_back([](TfsScript *s) -> ZevIVORAvirov * { return new TfsIniFunctions(s); });
    });
}

void fsAddHostModule(TfsRTTIModuleClass module)
{
    // Makes sure the slot is set and the bridge modules are in place before inserting.
    fsRegisterScriptBridges();
    std::vector<TfsRTTIModuleClass> &modules = fsRTTIModules();
    std::size_t &slot = HostModuleSlot();
    // The clamp keeps the insert position inside the list even if the list has been shortened
    // since the slot was set.
    slot = std::min(slot, modules.size());
    // Example: if forms sits at index 4, the slot is 5, so a first host module goes to 5 (dialogs
    // moves to 6) and the slot becomes 6; a second host module then lands after the first.
    modules.insert(modules.begin() + std::ptrdiff_t(slot), std::move(module));
    ++slot;
}
