/*
 * Keeps a process-wide registry that maps host object pointers to 64-bit handles carried by script
 * values, and implements the header's object conversions, freeing and liveness queries on top of
 * it. Registry holds one Entry per slot, a free list of reusable slots and a pointer-to-slot hash,
 * all guarded by one mutex. Each time a slot's object is forgotten, the slot's generation rises,
 * so an old handle fails Lookup instead of reaching a newer object. The exported functions first
 * turn a Variant into a handle with HandleOfValue and then look it up; when either step fails they
 * raise "invalid object".
 */
#include "script/fs_iobjects.h"

#include <QHash>

#include <mutex>

// Walks the parent chain starting at this class, so a class counts as inheriting from itself.
bool TfsHostClass::InheritsFrom(const TfsHostClass *other) const
{
    for (const TfsHostClass *c = this; c; c = c->FParent)
        if (c == other)
            return true;
    return false;
}

TfsHostClass::Component TfsHostClass::FindOwnedComponent(void *obj, const QString &name) const
{
    for (Component &c : OwnedComponents(obj))
        if (c.Name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return {};
}

// Checks this class first and then each ancestor, so the nearest form-like class in the chain
// wins.
QString TfsHostClass::FormLikeAncestor() const
{
    for (const TfsHostClass *c = this; c; c = c->FParent)
        for (const char *n : {"TForm", "TDataModule", "TFrame"})
            if (c->ClassName() == QLatin1String(n))
                return c->ClassName();
    return QString();
}

const TfsHostClass *fsTObjectClass()
{
    static const TfsHostClass root(QStringLiteral("TObject"), nullptr);
    return &root;
}

void fsRaiseInvalidObject()
{
    fsRaise(QStringLiteral("invalid object"), "EInvalidCast");
}

namespace {

// Slot s of generation g has the handle (g << 32) | (s + 1): never 0, always
// positive as a 64-bit integer, and never the same for two objects.
struct Entry
{
    void *Object = nullptr;
    const TfsHostClass *Class = nullptr;
    std::uint32_t Generation = 1;
    bool CreatedByScript = false;
};

class Registry
{
public:
    // A pointer that is already entered keeps its slot, generation and recorded class, so it gets
    // the same handle again; the created flag can only be raised here, never cleared.
    Variant Enter(void *obj, const TfsHostClass *cls, bool created)
    {
        std::unique_lock lock(FMutex);
        auto it = FByPointer.constFind(obj);
        if (it != FByPointer.constEnd()) {
            Entry &e = FEntries[*it];
            if (created)
                e.CreatedByScript = true;
            return Variant::Handle(HandleOf(*it, e));
        }
        std::uint32_t slot;
        if (!FFree.empty()) {
            slot = FFree.back();
            FFree.pop_back();
        } else {
            slot = std::uint32_t(FEntries.size());
            FEntries.emplace_back();
        }
        Entry &e = FEntries[slot];
        e.Object = obj;
        // The run-time class is recorded once, at entry; a null cls enters the object as TObject.
        e.Class = cls ? cls->ClassOf(obj) : fsTObjectClass();
        e.CreatedByScript = created;
        FByPointer.insert(obj, slot);
        ++FLive;
        const std::uint64_t h = HandleOf(slot, e);
        const TfsHostClass *watched = e.Class;
        // The lock is released before Watch runs host code, because std::mutex is not recursive
        // and a Watch that called back into the registry would otherwise deadlock.
        lock.unlock();
        watched->Watch(obj);
        return Variant::Handle(h);
    }

    // Example: handle 0x0000000300000005 gives slot 4 and generation 3, and it is live only while
    // slot 4 still holds an object at generation 3.
    bool Lookup(std::uint64_t handle, TfsInstance &out, bool *created = nullptr)
    {
        // A low half of 0 wraps to 0xFFFFFFFF, which is never below the entry count, so such a
        // value fails.
        const std::uint32_t slot = std::uint32_t(handle & 0xFFFFFFFFu) - 1;
        const std::uint32_t gen = std::uint32_t(handle >> 32);
        std::lock_guard lock(FMutex);
        if (slot >= FEntries.size())
            return false;
        const Entry &e = FEntries[slot];
        if (!e.Object || e.Generation != gen)
            return false;
        out.Object = e.Object;
        out.Class = e.Class;
        if (created)
            *created = e.CreatedByScript;
        return true;
    }

    void Forget(void *obj)
    {
        std::lock_guard lock(FMutex);
        auto it = FByPointer.find(obj);
        if (it == FByPointer.end())
            return;
        Entry &e = FEntries[*it];
        // Clearing the entry and raising the generation make every handle issued for this slot
        // stale; when the slot is reused, its new handles differ from the old ones.
        e.Object = nullptr;
        e.Class = nullptr;
        e.CreatedByScript = false;
        // A generation that would wrap retires the slot for good.
        if (++e.Generation < 0x7FFFFFFFu)
            FFree.push_back(*it);
        FByPointer.erase(it);
        --FLive;
    }

    int Live()
    {
        std::lock_guard lock(FMutex);
        return FLive;
    }

private:
    static std::uint64_t HandleOf(std::uint32_t slot, const Entry &e)
    {
        return (std::uint64_t(e.Generation) << 32) | std::uint64_t(slot + 1);
    }

    std::mutex FMutex;
    std::vector<Entry> FEntries;
    std::vector<std::uint32_t> FFree;
    QHash<void *, std::uint32_t> FByPointer;
    int FLive = 0;
};

Registry &TheRegistry()
{
    static Registry r;
    return r;
}

// Sets h and returns true for object handles and integers; Null, Empty and the integer 0 set
// isNone instead. Every other kind returns false, and the callers treat that as an invalid object.
bool HandleOfValue(const Variant &v, std::uint64_t &h, bool &isNone)
{
    isNone = false;
    switch (v.Kind()) {
    case TfsVariantKind::Object: h = v.RawHandle(); return true;
    case TfsVariantKind::Null:
    case TfsVariantKind::Empty: isNone = true; return true;
    case TfsVariantKind::Int32:
    case TfsVariantKind::Int64: {
        const std::int64_t iv = v.ToInt64();
        isNone = iv == 0;
        h = std::uint64_t(iv);
        return true;
    }
    default: return false;
    }
}

} // namespace

Variant fsObjectToVariant(void *obj, const TfsHostClass *cls, bool createdByScript)
{
    if (!obj)
        return Variant::Null();
    return TheRegistry().Enter(obj, cls, createdByScript);
}

TfsInstance fsVariantToObject(const Variant &v)
{
    std::uint64_t h = 0;
    bool none;
    if (!HandleOfValue(v, h, none))
        fsRaiseInvalidObject();
    TfsInstance inst;
    if (none)
        return inst;
    if (!TheRegistry().Lookup(h, inst))
        fsRaiseInvalidObject();
    return inst;
}

Variant fsCastToObject(const Variant &v)
{
    std::uint64_t h = 0;
    bool none;
    if (!HandleOfValue(v, h, none))
        fsRaiseInvalidObject();
    // Null, Empty and integer 0 are returned unchanged, not converted to Null.
    if (none)
        return v;
    TfsInstance inst;
    if (!TheRegistry().Lookup(h, inst))
        fsRaiseInvalidObject();
    // An integer that names a live handle comes back as an object-kind value.
    return Variant::Handle(h);
}

void fsObjectDestroyed(void *obj)
{
    if (obj)
        TheRegistry().Forget(obj);
}

void fsMarkCreatedByScript(const Variant &v)
{
    TfsInstance inst = fsVariantToObject(v);
    if (inst)
        TheRegistry().Enter(inst.Object, inst.Class, true);
}

bool fsObjectCreatedByScript(const Variant &v)
{
    // Only object-kind values are checked, so an integer handle always gives false here.
    if (!v.IsObject())
        return false;
    TfsInstance inst;
    bool created = false;
    return TheRegistry().Lookup(v.RawHandle(), inst, &created) && created;
}

void fsFreeObject(const Variant &v)
{
    std::uint64_t h = 0;
    bool none;
    if (!HandleOfValue(v, h, none))
        fsRaiseInvalidObject();
    if (none)
        return; // freeing nil does nothing
    TfsInstance inst;
    bool created = false;
    if (!TheRegistry().Lookup(h, inst, &created))
        fsRaiseInvalidObject();
    // The class check comes first, so an object of a class that cannot destroy is refused even
    // when the script created it.
    if (!inst.Class->CanDestroy())
        fsRaise(QStringLiteral("Objects of class %1 cannot be freed by a script").arg(inst.Class->ClassName()),
                "EInvalidOperation");
    if (!created && inst.Class->HasOwner(inst.Object))
        fsRaise(QStringLiteral("Cannot free an object that another object owns"), "EInvalidOperation");
    // Forgetting before Destroy makes the handle stale before the object goes; a destroyed
    // notification raised during Destroy then finds no entry and returns.
    TheRegistry().Forget(inst.Object);
    inst.Class->Destroy(inst.Object);
}

bool fsIsLiveObject(const Variant &v)
{
    TfsInstance inst;
    // Unlike fsVariantToObject, integer values are not accepted as handles here.
    return v.IsObject() && TheRegistry().Lookup(v.RawHandle(), inst);
}

int fsLiveObjectCount()
{
    return TheRegistry().Live();
}
