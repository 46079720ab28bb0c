/*
 * Makes report objects usable from scripts. A catalog built once per process turns the report
 * class tables into script host classes with their published properties, and adds engine, outline
 * and sub-object helper classes. TfrxReportFunctions registers these classes with each script,
 * together with constants, enums and bindings tagged by Tag values, and answers the bindings in
 * CallMethod, GetProp and SetProp. Several process-wide tables, each behind its own mutex, tie
 * script values to report objects. Sub-objects and memo line lists are released through
 * ComponentGone, only collections a script created are freed by Destroy, and engines map to
 * reports through frxSetScriptEngineReport.
 */
#include "report/engine/frxReportRTTI.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <cmath>
#include <memory>
#include <mutex>

#include "common/frxFormat.h"
#include "common/frxUtils.h"
#include "report/engine/frxScriptValues.h"
#include "report/model/frxBands.h"
#include "report/model/frxCustomPreviewPages.h"
#include "report/model/frxDataSets.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/model/frxReportCollections.h"
#include "report/model/frxReportOptions.h"
#include "report/model/frxStyles.h"
#include "report/views/frxMemoView.h"
#include "report/views/frxPictureView.h"
#include "report/views/frxViews.h"
#include "script/fs_ibridge.h"
#include "script/fs_iclassesrtti.h"

namespace {

// ---- the script classes of report objects ----------------------------------------------------

// A report class as scripts see it. Its objects are TfrxPersistent pointers
// (components, their sub-objects, collections). `Info` is the declaration
// table; none for the classes this system has no table for (they serve type
// checks only).
class TfrxScriptClass : public TfsHostClass
{
public:
    // Events and properties the ancestor's table already has are left out, so each class publishes
    // only what it adds. FOwn and FDeclared grow together, so an index means the same property in
    // both, and FDeclared holds a class only for Object and Reference kinds.
    TfrxScriptClass(const QString &name, const TfsHostClass *parent, const TfrxClassInfo *info,
                    const TfrxClassInfo *ancestorInfo)
        : TfsHostClass(name, parent), Info(info)
    {
        if (!info)
            return;
        for (const TfrxPropInfo &p : info->Props) {
            if (p.Kind == TfrxPropKind::Event || (ancestorInfo && ancestorInfo->FindProp(p.Name)))
                continue;
            FOwn.push_back(Describe(p));
            FDeclared.push_back(p.Kind == TfrxPropKind::Object || p.Kind == TfrxPropKind::Reference ? p.DeclaredClass()
                                                                                                    : nullptr);
        }
    }

    // Null for a class without a table; FOwn is then empty.
    const TfrxClassInfo *Info;

    const TfsHostClass *ClassOf(void *obj) const override;
    // Only components are put under destruction watch; other persistent objects pass without
    // effect.
    void Watch(void *obj) const override
    {
        if (auto *c = frx_cast<TfrxComponent>(static_cast<TfrxPersistent *>(obj)))
            c->WatchDestruction();
    }
    int PublishedCount() const override { return int(FOwn.size()); }
    TfsPublishedProp Published(int index) const override;
    Variant GetPublished(void *obj, int index) const override;
    void SetPublished(void *obj, int index, const Variant &value) const override;
    // Report objects belong to their report; only collections a script made
    // (TfrxVariables.Create ...) are the script's to free.
    bool HasOwner(void *obj) const override;
    // CanDestroy always answers true, and Destroy itself decides: it deletes only objects
    // ScriptMade recorded.
    bool CanDestroy() const override { return true; }
    void Destroy(void *obj) const override;

private:
    static TfsPublishedProp Describe(const TfrxPropInfo &p);
    std::vector<TfsPublishedProp> FOwn;
    std::vector<const TfrxClassInfo *> FDeclared; // of class-typed properties (else null)
};

// Turns a table property into a script property description. Char becomes WChar, Object and
// Reference become Class typed by the declared class's name, and every kind the switch does not
// name is described as a String.
TfsPublishedProp TfrxScriptClass::Describe(const TfrxPropInfo &p)
{
    TfsPublishedProp d;
    d.Name = p.Name;
    d.ReadOnly = p.IsReadOnly();
    d.TypeName = p.TypeName;
    switch (p.Kind) {
    case TfrxPropKind::Integer: d.Kind = TfsPropKind::Integer; break;
    case TfrxPropKind::Int64: d.Kind = TfsPropKind::Int64; break;
    case TfrxPropKind::Char: d.Kind = TfsPropKind::WChar; break;
    case TfrxPropKind::Enum:
        d.Kind = TfsPropKind::Enum;
        // The tables keep Booleans as an enum; the type name Boolean is what scripts then see
        // instead of the enum's name.
        if (p.EnumType == &frxBooleanType())
            d.TypeName = QStringLiteral("Boolean");
        break;
    case TfrxPropKind::Set: d.Kind = TfsPropKind::Set; break;
    case TfrxPropKind::Float: d.Kind = TfsPropKind::Float; break;
    case TfrxPropKind::Variant: d.Kind = TfsPropKind::Variant; break;
    case TfrxPropKind::Object:
    case TfrxPropKind::Reference:
        d.Kind = TfsPropKind::Class;
        if (const TfrxClassInfo *c = p.DeclaredClass())
            d.TypeName = c->ClassName;
        break;
    default: d.Kind = TfsPropKind::String; d.TypeName = QStringLiteral("String"); break;
    }
    return d;
}

// Every script class of the module, made once per process (the class
// tables are complete by then).
struct TfrxScriptCatalog
{
    // A class paired with the script name of its ancestor. Order keeps these pairs in registration
    // order, which TfrxReportFunctions replays when it registers them.
    struct Entry
    {
        const TfsHostClass *Class;
        QString Ancestor;
    };
    // Owns every class made here. The catalog is held through a pointer that is never deleted, so
    // the classes remain for the whole process.
    std::vector<std::unique_ptr<TfsHostClass>> Owned;
    std::vector<Entry> Order; // registration order
    // Holds the first script class made for each table. Later names that share a table, as the
    // three collection classes share TfrxCollection's, do not replace it.
    QHash<const TfrxClassInfo *, const TfrxScriptClass *> ByInfo;
    QHash<QString, const TfsHostClass *> ByName; // case-folded
    const TfrxScriptClass *Variables = nullptr;
    const TfrxScriptClass *Styles = nullptr;
    const TfrxScriptClass *Array = nullptr;
    const TfsHostClass *Engine = nullptr;
    const TfsHostClass *Outline = nullptr;
    TfsQObjectClass *WideStrings = nullptr;
};

// Classes of this system that scripts name by the names they know.
const TfrxClassInfo *FindInfo(const QHash<QString, const TfrxClassInfo *> &all, const QString &name)
{
    // The lookup ignores letter case; a name without a table gives null, and the class is then
    // made without one.
    return all.value(name.toCaseFolded(), nullptr);
}

// Walks a class and its parents, and recursively the declared classes of its Object properties. It
// stops at any name already collected, so shared ancestors and classes that refer to each other
// are visited once.
void CollectInfo(QHash<QString, const TfrxClassInfo *> &all, const TfrxClassInfo *c)
{
    for (; c && !all.contains(c->ClassName.toCaseFolded()); c = c->Parent) {
        all.insert(c->ClassName.toCaseFolded(), c);
        for (const TfrxPropInfo &p : c->Props)
            if (p.Kind == TfrxPropKind::Object)
                CollectInfo(all, p.DeclaredClass());
    }
}

const TfrxScriptCatalog &Catalog();

// The table the nearest registered ancestor (by script ancestor name) has.
const TfrxClassInfo *AncestorInfo(const TfrxScriptCatalog &k, const QString &ancestor)
{
    // Starts at the ancestor's name and climbs host parents to the first TfrxScriptClass that has
    // a table. A name the catalog does not hold, such as TComponent or TPersistent, gives null,
    // and then no property counts as inherited.
    for (const TfsHostClass *c = k.ByName.value(ancestor.toCaseFolded(), nullptr); c; c = c->Parent())
        if (auto *s = dynamic_cast<const TfrxScriptClass *>(c); s && s->Info)
            return s->Info;
    return nullptr;
}

TfrxScriptCatalog *BuildCatalog()
{
    auto *k = new TfrxScriptCatalog;
    QHash<QString, const TfrxClassInfo *> all;
    // The tables reachable from the registry are collected, plus four further classes named here,
    // under names folded to one case.
    for (const TfrxClassInfo *c : TfrxClassRegistry::Instance().Classes())
        CollectInfo(all, c);
    for (const TfrxClassInfo *c : {&TfrxReport::StaticClassInfo(), &TfrxVariable::StaticClassInfo(),
                                   &TfrxStyleItem::StaticClassInfo(), &TfrxEngineOptions::StaticClassInfo()})
        CollectInfo(all, c);

    auto add = [&](const char *name, const char *ancestor, const TfrxClassInfo *info = nullptr) {
        const QString n = QString::fromLatin1(name), a = QString::fromLatin1(ancestor);
        if (!info)
            info = FindInfo(all, n);
        // Host classes of other modules (TComponent ...) hold QObjects, never
        // report objects: the host chain of report classes starts at TObject,
        // so no member of those classes is ever handed a report object.
        const TfsHostClass *parent = k->ByName.value(a.toCaseFolded(), fsTObjectClass());
        // The ancestor becomes the host parent only if it is already in ByName; otherwise the
        // parent is TObject, as for TPersistent and TComponent. AncestorInfo is likewise read
        // before this class is added.
        auto *c = new TfrxScriptClass(n, parent, info, AncestorInfo(*k, a));
        k->Owned.emplace_back(c);
        k->Order.push_back({c, a});
        k->ByName.insert(n.toCaseFolded(), c);
        // The first class made for a table keeps its place in ByInfo.
        if (info && !k->ByInfo.contains(info))
            k->ByInfo.insert(info, c);
        return c;
    };
    auto addMany = [&](std::initializer_list<const char *> names, const char *ancestor) {
        for (const char *n : names)
            add(n, ancestor);
    };

    // Order matters below. add reads the ancestor's class and table at the moment it runs, so each
    // ancestor is added before the classes that name it.
    add("TfrxHyperlink", "TPersistent");
    add("TfrxCustomFill", "TPersistent");
    addMany({"TfrxBrushFill", "TfrxGradientFill", "TfrxGlassFill"}, "TfrxCustomFill");
    add("TfrxDataSet", "TComponent");
    addMany({"TfrxUserDataSet", "TfrxCustomDBDataSet"}, "TfrxDataSet");
    add("TfrxComponent", "TComponent");
    add("TfrxReportComponent", "TfrxComponent");
    addMany({"TfrxDialogComponent", "TfrxDialogControl"}, "TfrxReportComponent");
    addMany({"TfrxFrameLine", "TfrxFrame"}, "TPersistent");
    add("TfrxView", "TfrxReportComponent");
    addMany({"TfrxShapeView", "TfrxStretcheable"}, "TfrxView");
    addMany({"TfrxHighlight", "TfrxFormat"}, "TPersistent");
    add("TfrxCustomMemoView", "TfrxStretcheable");
    addMany({"TfrxMemoView", "TfrxSysMemoView", "TfrxDMPMemoView"}, "TfrxCustomMemoView");
    add("TfrxCustomLineView", "TfrxStretcheable");
    addMany({"TfrxLineView", "TfrxDMPLineView"}, "TfrxCustomLineView");
    addMany({"TfrxDMPCommand", "TfrxPictureView", "TfrxSubreport"}, "TfrxView");
    add("TfrxBand", "TfrxReportComponent");
    addMany({"TfrxDataBand", "TfrxHeader", "TfrxFooter"}, "TfrxBand");
    addMany({"TfrxMasterData", "TfrxDetailData", "TfrxSubdetailData", "TfrxDataBand4", "TfrxDataBand5",
             "TfrxDataBand6"},
            "TfrxDataBand");
    addMany({"TfrxPageHeader", "TfrxPageFooter", "TfrxColumnHeader", "TfrxColumnFooter", "TfrxGroupHeader",
             "TfrxGroupFooter", "TfrxReportTitle", "TfrxReportSummary", "TfrxChild", "TfrxOverlay"},
            "TfrxBand");
    add("TfrxPage", "TfrxComponent");
    add("TfrxReportPage", "TfrxPage");
    add("TfrxDialogPage", "TfrxPage");
    add("TfrxDMPPage", "TfrxReportPage");
    add("TfrxDataPage", "TfrxPage");
    addMany({"TfrxEngineOptions", "TfrxPrintOptions", "TfrxPreviewOptions", "TfrxReportOptions"}, "TPersistent");
    add("TfrxVariable", "TCollectionItem");
    // The three collection classes share TfrxCollection's table and are told apart in ClassOf by
    // dynamic_cast; TfrxVariables comes first and so is the class ByInfo holds for that table.
    k->Variables = add("TfrxVariables", "TCollection", &TfrxCollection::StaticClassInfo());
    add("TfrxStyleItem", "TCollectionItem");
    k->Styles = add("TfrxStyles", "TCollection", &TfrxCollection::StaticClassInfo());
    k->Array = add("TfrxArray", "TCollection", &TfrxCollection::StaticClassInfo());
    add("TfrxReport", "TfrxComponent");

    // The engine and the outline are no persistent objects: classes of their own.
    auto *engine = new TfsHostClass(QStringLiteral("TfrxCustomEngine"), fsTObjectClass());
    auto *engine2 = new TfsHostClass(QStringLiteral("TfrxEngine"), engine);
    auto *outline = new TfsHostClass(QStringLiteral("TfrxCustomOutline"), fsTObjectClass());
    auto *outline2 = new TfsHostClass(QStringLiteral("TfrxOutline"), outline);
    // These four host classes have no table. They are entered by hand into Owned, Order and ByName
    // but not ByInfo, so ClassOf never gives them for a persistent object.
    for (auto [c, a] : {std::pair<TfsHostClass *, const char *>{engine, "TPersistent"}, {engine2, "TfrxCustomEngine"},
                        {outline, "TPersistent"}, {outline2, "TfrxCustomOutline"}}) {
        k->Owned.emplace_back(c);
        k->Order.push_back({c, QString::fromLatin1(a)});
        k->ByName.insert(c->ClassName().toCaseFolded(), c);
    }
    k->Engine = engine2;
    k->Outline = outline2;

    // Sub-object classes the list above does not name (fonts and the other
    // helpers of this system): registered so their properties are reachable
    // (Memo1.Font.Size).
    for (const TfrxClassInfo *c : all) {
        // Components, tables without properties, and tables already given a class above are
        // skipped.
        if (k->ByInfo.contains(c) || c->IsComponent || c->Props.empty())
            continue;
        // Their own ancestors first, so each lists only what it adds.
        std::vector<const TfrxClassInfo *> chain;
        // The chain climbs until a table already has a class or has no properties. For a class C
        // whose new parent B has a registered parent A, the chain is C, B; B is added first and
        // then C, whose ancestor is found in ByInfo.
        for (const TfrxClassInfo *p = c; p && !k->ByInfo.contains(p) && !p->Props.empty(); p = p->Parent)
            chain.push_back(p);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const TfrxClassInfo *p = *it;
            const TfrxScriptClass *anc = p->Parent ? k->ByInfo.value(p->Parent, nullptr) : nullptr;
            // Helpers named like the toolkit's own classes (TFont) would clash
            // with the graphics module's classes of that name: they take the
            // report prefix (TfrxFont).
            const QString name = p->ClassName.startsWith(u"Tfrx") ? p->ClassName
                                                                     : QStringLiteral("Tfrx") + p->ClassName.mid(1);
            // add takes C strings, so the name passes through Latin-1. With no class for the
            // parent, the ancestor is TPersistent and add finds no table to leave out.
            add(name.toLatin1().constData(),
                anc ? anc->ClassName().toLatin1().constData() : "TPersistent", p);
        }
    }
    return k;
}

const TfrxScriptCatalog &Catalog()
{
    // A function-local static is built on first use, and the language makes that first build
    // happen once even with concurrent callers.
    static const TfrxScriptCatalog *k = BuildCatalog();
    return *k;
}

// Sub-objects handed to scripts, by the component whose death ends them.
struct SubObjects
{
    // One lock guards both maps, which are kept in step: each sub-object in Root is also in its
    // component's list in ByComponent.
    std::mutex Lock;
    QHash<void *, TfrxComponent *> Root;              // sub-object -> owning component
    QHash<TfrxComponent *, QList<void *>> ByComponent; // component -> its sub-objects handed out
};

SubObjects &Subs()
{
    // Allocated once and never deleted, so no destructor runs for it at exit.
    static SubObjects *s = new SubObjects;
    return *s;
}

// The root of a sub-object is the owner itself when that is a component, else the root already
// recorded for the owner; Memo1.Font and an object reached from that font both map to Memo1. An
// owner with no known root, or a sub-object already recorded, changes nothing.
void RememberSubObject(TfrxPersistent *owner, TfrxPersistent *sub)
{
    SubObjects &s = Subs();
    std::lock_guard lock(s.Lock);
    TfrxComponent *root = frx_cast<TfrxComponent>(owner);
    if (!root)
        root = s.Root.value(owner, nullptr);
    if (!root || s.Root.contains(sub))
        return;
    s.Root.insert(sub, root);
    s.ByComponent[root].append(sub);
}

// A memo's Lines as scripts see them: the memo's own lines, so that
// Memo1.Lines.Add('x') changes the memo. Once the memo is gone the list
// is empty and refuses changes.
class TfrxMemoLines : public TfsStrings
{
public:
    // Memo is the only state; every call reads the memo's lines anew, so the script always sees
    // the memo's current text.
    explicit TfrxMemoLines(TfrxCustomMemoView *memo) : Memo(memo) {}

    // Count is 0 once Memo is null, while Get, Put, Insert, Delete and SetLines raise through
    // Check.
    int Count() const override { return Memo ? Memo->Memo().Count() : 0; }
    QString Get(int index) const override
    {
        Check(index, Count());
        return Memo->Memo().Get(index);
    }
    void Put(int index, const QString &s) override
    {
        Check(index, Count());
        Memo->Memo().Put(index, s);
    }
    void Insert(int index, const QString &s, const Variant &) override
    {
        // Insert accepts an index equal to Count, which appends: on 3 lines index 3 is accepted
        // and 4 raises.
        Check(index, Count() + 1);
        // Past fsMaxListCount lines Insert raises an out-of-memory script error instead of growing
        // the memo.
        if (Count() >= fsMaxListCount)
            fsRaise(QStringLiteral("Out of memory"), "EOutOfMemory");
        Memo->Memo().Insert(index, s);
    }
    void Delete(int index) override
    {
        Check(index, Count());
        Memo->Memo().Delete(index);
    }
    void Clear() override
    {
        // Clear on lines whose memo is gone does nothing instead of raising.
        if (Memo)
            Memo->Memo().Clear();
    }
    void SetLines(const QStringList &lines) override
    {
        // Check(0, 1) only tests that the memo still exists; its index test always passes.
        Check(0, 1);
        Memo->Memo().Clear();
        Memo->Memo().AddStrings(lines);
    }

    // ComponentGone sets this to null when the memo is destroyed.
    TfrxCustomMemoView *Memo;

private:
    // The missing-memo test comes first, so a vanished memo reports that instead of a bounds
    // error.
    void Check(int index, int limit) const
    {
        if (!Memo)
            fsRaise(QStringLiteral("The memo of these lines no longer exists"), "EInvalidOperation");
        if (index < 0 || index >= limit)
            fsRaise(QStringLiteral("List index out of bounds (%1)").arg(index), "EStringListError");
    }
};

// A text a script gives a memo. Text made of byte characters (one
// character per byte, as streams read them: none above 0xFF, some above
// 0x7F) is read through the code page of the memo's character set, unless
// that is the default character set; any other text is taken as it is.
QString MemoTextFromScript(const QString &text, int charset)
{
    if (charset == DEFAULT_CHARSET)
        return text;
    // "abc" has no character above 0x7F and is returned as it is. Text with a character above 0xFF
    // is already wide and is returned too, so only text whose characters are all at most 0xFF with
    // some above 0x7F is converted.
    bool high = false;
    for (QChar ch : text) {
        if (ch.unicode() > 0xFF)
            return text;
        high = high || ch.unicode() > 0x7F;
    }
    if (!high)
        return text;
    // toLatin1 loses nothing here, since every character is at most 0xFF.
    try {
        return AnsiToUnicode(text.toLatin1(), charset);
    } catch (const EfrxError &) {
        return text; // a character set without a code page of its own
    }
}

// The line lists handed out, by memo (one per memo and script).
std::mutex &MemoLinesLock()
{
    static std::mutex m;
    return m;
}
// Keeps several entries per memo, one for each TfrxReportFunctions that handed out its Lines. A
// QPointer turns null once its list object is deleted, and such entries are skipped.
QMultiHash<TfrxComponent *, QPointer<TfrxMemoLines>> &MemoLines()
{
    static auto *h = new QMultiHash<TfrxComponent *, QPointer<TfrxMemoLines>>;
    return *h;
}

// First, under their lock, the line lists of the component are detached, so any later script
// access raises instead of reaching the destroyed memo. Then the component and every sub-object
// recorded for it are reported with fsObjectDestroyed. The sub-object list is taken out under the
// lock, and those reports are made after the lock is released.
void ComponentGone(TfrxComponent *c)
{
    {
        std::lock_guard lock(MemoLinesLock());
        for (const QPointer<TfrxMemoLines> &l : MemoLines().values(c))
            if (l)
                l->Memo = nullptr;
        MemoLines().remove(c);
    }
    fsObjectDestroyed(c);
    QList<void *> subs;
    {
        SubObjects &s = Subs();
        std::lock_guard lock(s.Lock);
        subs = s.ByComponent.take(c);
        for (void *p : subs)
            s.Root.remove(p);
    }
    for (void *p : subs)
        fsObjectDestroyed(p);
}

std::mutex &MadeLock()
{
    static std::mutex m;
    return m;
}
// Addresses of collections made through a script constructor; HasOwner and Destroy read the set
// under MadeLock.
QSet<void *> &MadeByScripts()
{
    static auto *s = new QSet<void *>;
    return *s;
}

// A collection made by a script, as a script value the script owns.
Variant ScriptMade(TfrxPersistent *obj, const TfsHostClass *cls)
{
    {
        std::lock_guard lock(MadeLock());
        MadeByScripts().insert(obj);
    }
    return fsObjectToVariant(obj, cls, true);
}

// Any object not in the set counts as owned by its report, so a script never frees it.
bool TfrxScriptClass::HasOwner(void *obj) const
{
    std::lock_guard lock(MadeLock());
    return !MadeByScripts().contains(obj);
}

// The address is removed under the lock before the delete. A second Destroy for the same address
// then finds nothing and returns, and an object the script did not make is never deleted.
void TfrxScriptClass::Destroy(void *obj) const
{
    {
        std::lock_guard lock(MadeLock());
        if (!MadeByScripts().remove(obj))
            return;
    }
    delete static_cast<TfrxPersistent *>(obj);
}

TfsPublishedProp TfrxScriptClass::Published(int index) const
{
    TfsPublishedProp d = FOwn[std::size_t(index)];
    // A class-typed property is typed by the script class of its declared
    // class (its nearest registered ancestor), known once the catalog is made.
    const TfrxScriptCatalog &k = Catalog();
    for (const TfrxClassInfo *c = FDeclared[std::size_t(index)]; c; c = c->Parent)
        if (const TfrxScriptClass *s = k.ByInfo.value(c, nullptr)) {
            d.TypeName = s->ClassName();
            break;
        }
    // A class-typed property whose declared class, and each of its ancestors, has no script class,
    // or that declares none, is typed TObject.
    if (d.Kind == TfsPropKind::Class && d.TypeName.isEmpty())
        d.TypeName = QStringLiteral("TObject");
    return d;
}

// The three collection kinds are tested first, since they share one table that ByInfo maps to
// TfrxVariables. Otherwise the nearest registered class of the object's table is used only when it
// is this class or a descendant; any other answer gives this class itself.
const TfsHostClass *TfrxScriptClass::ClassOf(void *obj) const
{
    auto *p = static_cast<TfrxPersistent *>(obj);
    const TfrxScriptCatalog &k = Catalog();
    if (dynamic_cast<TfrxArray *>(p))
        return k.Array;
    if (dynamic_cast<TfrxVariables *>(p))
        return k.Variables;
    if (dynamic_cast<TfrxStyles *>(p))
        return k.Styles;
    for (const TfrxClassInfo *c = &p->ClassInfo(); c; c = c->Parent)
        if (const TfrxScriptClass *s = k.ByInfo.value(c, nullptr))
            return s->InheritsFrom(this) ? s : this;
    return this;
}

// The object as a script value of its own class.
Variant PersistentToVariant(TfrxPersistent *obj)
{
    if (!obj)
        return Variant::Null();
    const TfrxScriptCatalog &k = Catalog();
    for (const TfrxClassInfo *c = &obj->ClassInfo(); c; c = c->Parent)
        if (const TfrxScriptClass *s = k.ByInfo.value(c, nullptr))
            return fsObjectToVariant(obj, s->ClassOf(obj));
    return fsObjectToVariant(obj, k.Variables->ClassOf(obj));
}

Variant TfrxScriptClass::GetPublished(void *obj, int index) const
{
    auto *o = static_cast<TfrxPersistent *>(obj);
    // The index picks a name from this class's FOwn, and that name is looked up in the object's
    // own table; a name the table lacks gives Null.
    const TfrxPropInfo *p = o->ClassInfo().FindProp(FOwn[std::size_t(index)].Name);
    if (!p)
        return Variant::Null();
    switch (p->Kind) {
    case TfrxPropKind::Integer:
    case TfrxPropKind::Enum:
    // A missing getter gives 0, 0.0 or empty text according to the kind, instead of raising.
    case TfrxPropKind::Set: return p->GetOrd ? Variant(int(p->GetOrd(*o))) : Variant(0);
    case TfrxPropKind::Int64: return p->GetOrd ? Variant::Int(p->GetOrd(*o)) : Variant(0);
    // A Char is read as an ordinal and given back as a one-character string.
    case TfrxPropKind::Char: return Variant(p->GetOrd ? QString(QChar(char16_t(p->GetOrd(*o)))) : QString());
    case TfrxPropKind::Float: return Variant(p->GetFloat ? p->GetFloat(*o) : 0.0);
    // The sub-object is recorded under its owner's root before it is handed out, so it is reported
    // destroyed together with that component.
    case TfrxPropKind::Object: {
        TfrxPersistent *sub = p->GetObject ? p->GetObject(*o) : nullptr;
        if (sub)
            RememberSubObject(o, sub);
        return PersistentToVariant(sub);
    }
    case TfrxPropKind::Reference: return PersistentToVariant(p->GetRef ? p->GetRef(*o) : nullptr);
    // Events read as empty text.
    case TfrxPropKind::Event: return Variant(QString());
    default: return Variant(p->GetStr ? p->GetStr(*o) : QString());
    }
}

void TfrxScriptClass::SetPublished(void *obj, int index, const Variant &value) const
{
    auto *o = static_cast<TfrxPersistent *>(obj);
    const TfrxPropInfo *p = o->ClassInfo().FindProp(FOwn[std::size_t(index)].Name);
    // Unknown or read-only properties are ignored without an error.
    if (!p || p->IsReadOnly())
        return;
    switch (p->Kind) {
    case TfrxPropKind::Integer:
    case TfrxPropKind::Enum:
    case TfrxPropKind::Set:
    case TfrxPropKind::Int64: p->SetOrd(*o, value.ToInt64()); break;
    case TfrxPropKind::Char: {
        const QString s = value.ToString();
        // Only the first character is stored; empty text stores 0.
        p->SetOrd(*o, s.isEmpty() ? 0 : s[0].unicode());
        break;
    }
    case TfrxPropKind::Float: p->SetFloat(*o, value.ToDouble()); break;
    case TfrxPropKind::Reference: p->SetRef(*o, frxVariantToComponent(value)); break;
    // Assigning an object-valued property through this path has no effect.
    case TfrxPropKind::Object: break;
    default:
        // A memo's Text goes through MemoTextFromScript with the font's character set; every other
        // string property is set to the text as given.
        if (auto *memo = frx_cast<TfrxCustomMemoView>(o); memo && p->Name == u"Text")
            memo->SetText(MemoTextFromScript(value.ToString(), memo->Font()->Charset()));
        else
            p->SetStr(*o, value.ToString());
        break;
    }
}

// ---- the module ------------------------------------------------------------------------------

enum Tag : int {
    // TWideStrings
    tWsCreate, tWsAdd, tWsAddObject, tWsClear, tWsDelete, tWsIndexOf, tWsInsert, tWsLoadFromFile,
    tWsLoadFromStream, tWsSaveToFile, tWsSaveToStream, tWsCount, tWsObjects, tWsStrings, tWsText,
    // TfrxDataSet
    tDsOpen, tDsClose, tDsFirst, tDsNext, tDsPrior, tDsEof, tDsFieldsCount, tDsHasField, tDsIsBlobField,
    tDsRecordCount, tDsGetFieldList, tDsRecNo, tDsDisplayText, tDsDisplayWidth, tDsFieldType, tDsValue,
    // TfrxComponent
    tCClear, tCFindObject, tCLoadFromStream, tCSaveToStream, tCSetBounds, tCObjects, tCAllObjects, tCParent,
    tCPage, tCAbsLeft, tCAbsTop, tCName,
    // views, bands, pages, options
    tDlgSetFocus, tVTagStr, tStCalcHeight, tMCalcWidth, tMText, tMAnsiText, tMLines, tMValue, tPicLoadFromFile,
    tBOverflow, tDpShowModal, tDpModalResult, tEoDestroyForms,
    // collections
    tVarCreate, tVarVariables, tStyCreate, tStyItems, tStyAdd, tStyFind, tStyApply, tStyGetList, tStyLoadFromFile,
    tStyLoadFromStream, tStySaveToFile, tStySaveToStream, tArrCreate, tArrVariables,
    // TfrxReport
    tRCalc, tRGetDataset, tRLoadFromFile, tRSaveToFile, tRShowReport, tRTerminated, tRVariables, tRStyles,
    // engine, outline
    tEAddAnchor, tENewPage, tENewColumn, tEShowBand, tEStopReport, tEFreeSpace, tEGetAnchorPage, tOAddItem,
    tOLevelRoot, tOLevelUp,
    // global functions
    tDayOf, tMonthOf, tYearOf, tNoOp,
};

// Binds the catalog's classes to one script. The constructor registers names, each binding
// carrying a Tag, and CallMethod, GetProp and SetProp switch on that tag, with inst as the object
// the script called on.
class TfrxReportFunctions : public TfsBridgeModule
{
public:
    explicit TfrxReportFunctions(TfsScript *script);

protected:
    // Indexed properties are answered here as well: the index is parameter 0, and when write is
    // set the new value is parameter 1.
    Variant CallMethod(int tag, TfsInstance inst, const TfsHostClass *classType, TfsMethodHelper *m,
                       bool write) override;
    Variant GetProp(int tag, TfsInstance inst) override;
    void SetProp(int tag, TfsInstance inst, const Variant &value) override;

private:
    void RegisterWideStrings();
    // One list object per component and kind, refilled on every read, so a
    // loop over Page1.Objects makes no new object per step.
    Variant ChildList(TfrxComponent *c, bool all);
    // Keyed by component and by whether all descendants are wanted. An entry whose QPointer turned
    // null gets a fresh list on the next read.
    QHash<QPair<TfrxComponent *, bool>, QPointer<TfsList>> FLists;
    // One lines object per memo for this script, reused while it still points at that memo.
    QHash<TfrxCustomMemoView *, QPointer<TfrxMemoLines>> FLines;
};

// Maps each engine to its report. frxSetScriptEngineReport and frxForgetScriptEngines change it,
// and the engine and outline bindings read it, always under EngineReportsLock.
QHash<const TfrxReportEngine *, TfrxReport *> &EngineReports()
{
    static auto *m = new QHash<const TfrxReportEngine *, TfrxReport *>;
    return *m;
}
std::mutex &EngineReportsLock()
{
    static std::mutex m;
    return m;
}

TfrxReport *ReportOfEngine(const TfrxReportEngine *e)
{
    std::lock_guard lock(EngineReportsLock());
    return EngineReports().value(e, nullptr);
}

// Raises a script error when the engine has no report mapped or the report's pages are not custom
// preview pages.
TfrxCustomPreviewPages *PagesOfEngine(const TfrxReportEngine *e)
{
    TfrxReport *r = ReportOfEngine(e);
    auto *pages = r ? dynamic_cast<TfrxCustomPreviewPages *>(r->PreviewPages()) : nullptr;
    if (!pages)
        fsRaise(QStringLiteral("The report has no prepared pages"));
    return pages;
}

// An engine that does not implement TfrxEngineScriptAPI raises with the operation's name, such as
// "The report engine cannot do NewPage here".
TfrxEngineScriptAPI *ScriptAPI(TfsInstance inst, const char *what)
{
    auto *api = dynamic_cast<TfrxEngineScriptAPI *>(inst.As<TfrxReportEngine>());
    if (!api)
        fsRaise(QStringLiteral("The report engine cannot do %1 here").arg(QLatin1StringView(what)));
    return api;
}

// Casts the instance to the wanted report class, raising an invalid-object error when it is null
// or of another class.
template <class T>
T *Obj(TfsInstance inst)
{
    auto *t = frx_cast<T>(inst.As<TfrxPersistent>());
    if (!t)
        fsRaiseInvalidObject();
    return t;
}

TfrxReportFunctions::TfrxReportFunctions(TfsScript *script) : TfsBridgeModule(script)
{
    TfsScript *s = Script;
    s->AddConst(QStringLiteral("fr01cm"), QStringLiteral("Extended"), Variant(3.77953));
    s->AddConst(QStringLiteral("fr1cm"), QStringLiteral("Extended"), Variant(37.7953));
    s->AddConst(QStringLiteral("fr01in"), QStringLiteral("Extended"), Variant(9.6));
    s->AddConst(QStringLiteral("fr1in"), QStringLiteral("Extended"), Variant(96.0));
    s->AddConst(QStringLiteral("fr1CharX"), QStringLiteral("Extended"), Variant(9.6));
    s->AddConst(QStringLiteral("fr1CharY"), QStringLiteral("Extended"), Variant(17.0));
    Consts("Integer", {{"clTransparent", 0x1FFFFFFF}, {"crHand", 150}, {"crZoom", 151}, {"crFormat", 152}});

    static const std::pair<const char *, const char *> enums[] = {
        {"TfrxStretchMode", "smDontStretch, smActualHeight, smMaxHeight"},
        {"TfrxShiftMode", "smDontShift, smAlways, smWhenOverlapped"},
        {"TfrxDuplexMode", "dmNone, dmVertical, dmHorizontal, dmSimplex"},
        {"TfrxAlign", "baNone, baLeft, baRight, baCenter, baWidth, baBottom, baClient"},
        {"TfrxFrameStyle", "fsSolid, fsDash, fsDot, fsDashDot, fsDashDotDot, fsDouble"},
        {"+TfrxFrameTypes", "ftLeft, ftRight, ftTop, ftBottom"},
        {"TfrxHAlign", "haLeft, haRight, haCenter, haBlock"},
        {"TfrxVAlign", "vaTop, vaBottom, vaCenter"},
        {"+TfrxRestrictions", "rfDontModify, rfDontSize, rfDontMove, rfDontDelete"},
        {"TfrxShapeKind", "skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond, skDiagonal1, skDiagonal2"},
        {"+TfrxPreviewButtons", "pbPrint, pbLoad, pbSave, pbExport, pbZoom, pbFind, pbTree, pbPageSetup, pbRefresh, "
                                "pbTools, pbEdit, pbNavigator, pbExportQuick"},
        {"TfrxZoomMode", "zmDefault, zmWholePage, zmPageWidth, zmManyPages"},
        {"TfrxPrintPages", "ppAll, ppOdd, ppEven"},
        {"+TfrxDMPFontStyles",
         "fsxBold, fsxItalic, fsxUnderline, fsxSuperScript, fsxSubScript, fsxCondensed, fsxWide, fsx12cpi, fsx15cpi"},
        {"TfrxRangeBegin", "rbFirst, rbCurrent"},
        {"TfrxRangeEnd", "reLast, reCurrent, reCount"},
        {"TfrxFieldType", "fftNumeric, fftString, fftBoolean"},
        {"TfrxFormatKind", "fkText, fkNumeric, fkDateTime, fkBoolean"},
        {"TfrxFillType", "ftBrush, ftGradient, ftGlass"},
    };
    // A leading + marks a set type, registered with AddEnumSet under the name without the +; the
    // other entries are plain enums.
    for (const auto &[type, names] : enums) {
        if (type[0] == '+')
            s->AddEnumSet(QString::fromLatin1(type + 1), QString::fromLatin1(names));
        else
            s->AddEnum(QString::fromLatin1(type), QString::fromLatin1(names));
    }

    const TfrxScriptCatalog &k = Catalog();
    const TfsClassVariable *graphic = s->FindClass(QStringLiteral("TGraphic"));
    // The picture classes are added only when the script knows TGraphic. Being function statics,
    // they outlive each script.
    if (graphic && graphic->ClassRef) {
        // The host's picture classes: plain graphics as far as scripts go.
        static TfsQObjectClass jpeg(QStringLiteral("TJPEGImage"), graphic->ClassRef);
        static TfsQObjectClass png(QStringLiteral("TPngImage"), graphic->ClassRef);
        AddClass(&jpeg, "TGraphic");
        AddClass(&png, "TGraphic");
    }
    QHash<QString, TfsClassVariable *> cv;
    // TWideStrings is registered when TfrxDataSet is reached in the order, and only if the script
    // knows TPersistent, its ancestor.
    for (const TfrxScriptCatalog::Entry &e : k.Order) {
        if (e.Class->ClassName() == u"TfrxDataSet" && s->FindClass(QStringLiteral("TPersistent")))
            RegisterWideStrings();
        // cv keeps each class's script class variable by name for the bindings below.
        cv.insert(e.Class->ClassName(), AddClass(e.Class, e.Ancestor.toLatin1().constData()));
        // The program-wide variables come right before the report class.
        if (e.Class == k.Array)
            s->AddObject(QStringLiteral("frxGlobalVariables"), &frxGlobalVariables(), k.Variables);
    }
    // A name missing from the catalog gives null.
    auto C = [&](const char *name) { return cv.value(QString::fromLatin1(name), nullptr); };

    TfsClassVariable *c = C("TfrxDataSet");
    Method(c, "procedure Open", tDsOpen);
    Method(c, "procedure Close", tDsClose);
    Method(c, "procedure First", tDsFirst);
    Method(c, "procedure Next", tDsNext);
    Method(c, "procedure Prior", tDsPrior);
    Method(c, "function Eof: Boolean", tDsEof);
    Method(c, "function FieldsCount: Integer", tDsFieldsCount);
    Method(c, "function HasField(const fName: String): Boolean", tDsHasField);
    Method(c, "function IsBlobField(const fName: String): Boolean", tDsIsBlobField);
    Method(c, "function RecordCount: Integer", tDsRecordCount);
    Method(c, "procedure GetFieldList(List: TStrings)", tDsGetFieldList);
    // A true last argument goes with the properties SetProp has no case for, such as RecNo,
    // Objects and Value.
    Property(c, "RecNo", "Integer", tDsRecNo, true);
    // DisplayText, DisplayWidth, FieldType and Value take the field name as index and are answered
    // in CallMethod.
    IndexProperty(c, "DisplayText", "String", "String", tDsDisplayText, true);
    IndexProperty(c, "DisplayWidth", "String", "Integer", tDsDisplayWidth, true);
    IndexProperty(c, "FieldType", "String", "TfrxFieldType", tDsFieldType, true);
    IndexProperty(c, "Value", "String", "Variant", tDsValue, true);

    c = C("TfrxComponent");
    Method(c, "procedure Clear", tCClear);
    Method(c, "function FindObject(s: String): TfrxComponent", tCFindObject);
    Method(c, "procedure LoadFromStream(Stream: TStream)", tCLoadFromStream);
    Method(c, "procedure SaveToStream(Stream: TStream; SaveChildren: Boolean = True)", tCSaveToStream);
    Method(c, "procedure SetBounds(ALeft, ATop, AWidth, AHeight: Extended)", tCSetBounds);
    // The name is stored apart from the table; the toolkit's own Name of
    // TComponent cannot serve report objects.
    Property(c, "Name", "String", tCName);
    Property(c, "Objects", "TList", tCObjects, true);
    Property(c, "AllObjects", "TList", tCAllObjects, true);
    Property(c, "Parent", "TfrxComponent", tCParent);
    Property(c, "Page", "TfrxPage", tCPage, true);
    Property(c, "AbsLeft", "Extended", tCAbsLeft, true);
    Property(c, "AbsTop", "Extended", tCAbsTop, true);

    Method(C("TfrxDialogControl"), "procedure SetFocus", tDlgSetFocus);
    Property(C("TfrxView"), "TagStr", "String", tVTagStr);
    Method(C("TfrxStretcheable"), "function CalcHeight: Extended", tStCalcHeight);
    c = C("TfrxCustomMemoView");
    Method(c, "function CalcWidth: Extended", tMCalcWidth);
    Property(c, "Text", "String", tMText);
    Property(c, "AnsiText", "String", tMAnsiText);
    Property(c, "Lines", "TWideStrings", tMLines);
    Property(c, "Value", "Variant", tMValue, true);
    Method(C("TfrxPictureView"), "procedure LoadFromFile(filename: String)", tPicLoadFromFile);
    Property(C("TfrxBand"), "Overflow", "Boolean", tBOverflow, true);
    Property(C("TfrxEngineOptions"), "DestroyForms", "Boolean", tEoDestroyForms);

    c = C("TfrxVariables");
    Constructor(c, "constructor Create", tVarCreate);
    IndexProperty(c, "Variables", "String", "Variant", tVarVariables, false, true);
    c = C("TfrxStyles");
    Constructor(c, "constructor Create(AReport: TfrxReport)", tStyCreate);
    IndexProperty(c, "Items", "Integer", "TfrxStyleItem", tStyItems, false, true);
    Method(c, "function Add: TfrxStyleItem", tStyAdd);
    Method(c, "function Find(const Name: String): TfrxStyleItem", tStyFind);
    Method(c, "procedure Apply", tStyApply);
    Method(c, "procedure GetList(List: TStrings)", tStyGetList);
    Method(c, "procedure LoadFromFile(const FileName: String)", tStyLoadFromFile);
    Method(c, "procedure LoadFromStream(Stream: TStream)", tStyLoadFromStream);
    Method(c, "procedure SaveToFile(const FileName: String)", tStySaveToFile);
    Method(c, "procedure SaveToStream(Stream: TStream)", tStySaveToStream);
    c = C("TfrxArray");
    Constructor(c, "constructor Create", tArrCreate);
    IndexProperty(c, "Variables", "Variant", "Variant", tArrVariables, false, true);

    c = C("TfrxReport");
    Method(c, "function Calc(const Expr: String): Variant", tRCalc);
    Method(c, "function GetDataset(const Alias: String): TfrxDataset", tRGetDataset);
    Method(c, "function LoadFromFile(const FileName: String): Boolean", tRLoadFromFile);
    Method(c, "procedure SaveToFile(const FileName: String)", tRSaveToFile);
    Method(c, "procedure ShowReport", tRShowReport);
    Property(c, "Terminated", "Boolean", tRTerminated);
    Property(c, "Variables", "TfrxVariables", tRVariables, true);
    Property(c, "Styles", "TfrxStyles", tRStyles, true);

    c = C("TfrxCustomEngine");
    Method(c, "procedure AddAnchor(const Text: String)", tEAddAnchor);
    Method(c, "procedure NewPage", tENewPage);
    Method(c, "procedure NewColumn", tENewColumn);
    Method(c, "procedure ShowBand(Band: TfrxBand)", tEShowBand);
    Method(c, "procedure StopReport", tEStopReport);
    Method(c, "function FreeSpace: Extended", tEFreeSpace);
    Method(c, "function GetAnchorPage(const Text: String): Integer", tEGetAnchorPage);
    c = C("TfrxCustomOutline");
    Method(c, "procedure AddItem(const Text: String)", tOAddItem);
    Method(c, "procedure LevelRoot", tOLevelRoot);
    Method(c, "procedure LevelUp", tOLevelUp);

    const QString date = QStringLiteral("ctDate"), other = QStringLiteral("ctOther"),
                  aggregate = QStringLiteral("ctAggregate");
    Function("function DayOf(Date: TDateTime): Integer", tDayOf, date);
    Function("function MonthOf(Date: TDateTime): Integer", tMonthOf, date);
    Function("function YearOf(Date: TDateTime): Integer", tYearOf, date);
    // The report's script adds working versions of these under the same
    // names; here they only make the names known with their signatures.
    Function("function IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant", tNoOp, other);
    Function("function SUM(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant", tNoOp, aggregate);
    Function("function AVG(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant", tNoOp, aggregate);
    Function("function MIN(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant", tNoOp, aggregate);
    Function("function MAX(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant", tNoOp, aggregate);
    Function("function COUNT(Band: Variant = 0; Flags: Integer = 0): Variant", tNoOp, aggregate);
}

const TfsQObjectClass *WideStringsClass()
{
    // Made once and never freed; its maker is set to build a TfsStringList.
    static const TfsQObjectClass *c = [] {
        auto *w = new TfsQObjectClass(QStringLiteral("TWideStrings"), fsPersistentClass());
        w->Make = fsMakerOf<TfsStringList>();
        return w;
    }();
    return c;
}

void TfrxReportFunctions::RegisterWideStrings()
{
    TfsClassVariable *c = AddClass(WideStringsClass(), "TPersistent");
    Constructor(c, "constructor Create", tWsCreate);
    Method(c, "function Add(const S: string): Integer", tWsAdd);
    Method(c, "function AddObject(const S: string; AObject: TObject): Integer", tWsAddObject);
    Method(c, "procedure Clear", tWsClear);
    Method(c, "procedure Delete(Index: Integer)", tWsDelete);
    Method(c, "function IndexOf(const S: string): Integer", tWsIndexOf);
    Method(c, "procedure Insert(Index: Integer; const S: string)", tWsInsert);
    Method(c, "procedure LoadFromFile(const FileName: string)", tWsLoadFromFile);
    Method(c, "procedure LoadFromStream(Stream: TStream)", tWsLoadFromStream);
    Method(c, "procedure SaveToFile(const FileName: string)", tWsSaveToFile);
    Method(c, "procedure SaveToStream(Stream: TStream)", tWsSaveToStream);
    Property(c, "Count", "Integer", tWsCount, true);
    IndexProperty(c, "Objects", "Integer", "TObject", tWsObjects);
    IndexProperty(c, "Strings", "Integer", "string", tWsStrings, false, true);
    Property(c, "Text", "string", tWsText);
}

Variant TfrxReportFunctions::ChildList(TfrxComponent *c, bool all)
{
    QPointer<TfsList> &list = FLists[qMakePair(c, all)];
    if (!list) {
        list = new TfsList;
        // The first list is tracked with the script and handed over as owned; later reads reuse
        // it.
        Track(fsObjectToVariant(list.data(), Script->FindClass(QStringLiteral("TList"))->ClassRef, true));
    }
    // Refilling drops the previous contents, so a list a script kept from an earlier read also
    // shows the current children.
    list->Items.clear();
    for (TfrxComponent *child : all ? c->AllObjects() : c->Objects())
        list->Items << frxComponentToVariant(child, Script);
    return fsQObjectToVariant(list.data());
}

// Converts the script's TDateTime number to a calendar date; part 0 gives the day, 1 the month,
// and any other value the year.
int DatePart(const Variant &v, int part)
{
    const QDate d = frxTDateTimeToQDateTime(v.ToDouble()).date();
    return part == 0 ? d.day() : part == 1 ? d.month() : d.year();
}

Variant TfrxReportFunctions::CallMethod(int tag, TfsInstance inst, const TfsHostClass *classType,
                                        TfsMethodHelper *m, bool write)
{
    (void)classType;
    auto str = [m](int i) { return m->GetVParam(i).ToString(); };
    switch (tag) {
    case tDayOf: return Variant(DatePart(m->GetVParam(0), 0));
    case tMonthOf: return Variant(DatePart(m->GetVParam(0), 1));
    case tYearOf: return Variant(DatePart(m->GetVParam(0), 2));
    // IIF and the aggregates registered by this module answer 0 here.
    case tNoOp: return Variant(0);

    case tWsCreate: {
        // A new, empty list whatever class the constructor was called on.
        const Variant made = fsObjectToVariant(WideStringsClass()->Create(nullptr), WideStringsClass(), true);
        Track(made);
        return made;
    }
    case tWsAdd: return Variant(fsInstanceAs<TfsStrings>(inst)->Add(str(0), Variant(0)));
    case tWsAddObject: return Variant(fsInstanceAs<TfsStrings>(inst)->Add(str(0), m->GetVParam(1)));
    case tWsClear: fsInstanceAs<TfsStrings>(inst)->Clear(); break;
    case tWsDelete: {
        auto *l = fsInstanceAs<TfsStrings>(inst);
        // CheckIndex raises for an index out of range before Delete runs.
        l->CheckIndex(m->GetVParam(0).ToInt32());
        l->Delete(m->GetVParam(0).ToInt32());
        break;
    }
    case tWsIndexOf: return Variant(fsInstanceAs<TfsStrings>(inst)->IndexOf(str(0)));
    case tWsInsert: fsInstanceAs<TfsStrings>(inst)->Insert(m->GetVParam(0).ToInt32(), str(1), Variant(0)); break;
    case tWsLoadFromFile:
        // The script needs file access for this; the check raises before the file is touched, and
        // the read passes fsMaxMemoryStream as its limit.
        CheckAccess(m, TfsAccess::Files, QStringLiteral("file reading (%1)").arg(str(0)));
        fsInstanceAs<TfsStrings>(inst)->LoadFromBytes(fsReadFileBytes(str(0), fsMaxMemoryStream));
        break;
    case tWsSaveToFile:
        CheckAccess(m, TfsAccess::Files, QStringLiteral("file writing (%1)").arg(str(0)));
        fsWriteFileBytes(str(0), fsInstanceAs<TfsStrings>(inst)->SaveToBytes());
        break;
    case tWsLoadFromStream:
        fsInstanceAs<TfsStrings>(inst)->LoadFromBytes(fsReadRest(fsStreamOf(m->GetVParam(0)), fsMaxMemoryStream));
        break;
    case tWsSaveToStream: fsWriteAll(fsStreamOf(m->GetVParam(0)), fsInstanceAs<TfsStrings>(inst)->SaveToBytes()); break;
    case tWsObjects:
    case tWsStrings: {
        auto *l = fsInstanceAs<TfsStrings>(inst);
        const int i = m->GetVParam(0).ToInt32();
        l->CheckIndex(i);
        // write is set when a script assigns the indexed property, with the new value in parameter
        // 1.
        if (write) {
            if (tag == tWsObjects)
                l->PutObject(i, m->GetVParam(1));
            else
                l->Put(i, m->GetVParam(1).ToString());
            return Variant();
        }
        return tag == tWsObjects ? l->GetObject(i) : Variant(l->Get(i));
    }

    case tDsOpen: Obj<TfrxDataSet>(inst)->Open(); break;
    case tDsClose: Obj<TfrxDataSet>(inst)->Close(); break;
    case tDsFirst: Obj<TfrxDataSet>(inst)->First(); break;
    case tDsNext: Obj<TfrxDataSet>(inst)->Next(); break;
    case tDsPrior: Obj<TfrxDataSet>(inst)->Prior(); break;
    case tDsEof: return Variant(Obj<TfrxDataSet>(inst)->Eof());
    case tDsFieldsCount: return Variant(Obj<TfrxDataSet>(inst)->FieldsCount());
    case tDsHasField: return Variant(Obj<TfrxDataSet>(inst)->HasField(str(0)));
    case tDsIsBlobField: return Variant(Obj<TfrxDataSet>(inst)->IsBlobField(str(0)));
    case tDsRecordCount: return Variant(Obj<TfrxDataSet>(inst)->RecordCount());
    case tDsGetFieldList: {
        // The list the script passes is filled with SetLines; anything that is not a string list
        // raises instead.
        auto *list = fsVariantAs<TfsStrings>(m->GetVParam(0));
        if (!list)
            fsRaise(QStringLiteral("Object reference is nil: a string list is needed"), "EAccessViolation");
        QStringList fields;
        Obj<TfrxDataSet>(inst)->GetFieldList(fields);
        list->SetLines(fields);
        break;
    }
    case tDsDisplayText: return Variant(Obj<TfrxDataSet>(inst)->GetDisplayText(str(0)));
    case tDsDisplayWidth: return Variant(Obj<TfrxDataSet>(inst)->GetDisplayWidth(str(0)));
    case tDsFieldType: return Variant(int(Obj<TfrxDataSet>(inst)->GetFieldType(str(0))));
    case tDsValue: return frxToVariant(Obj<TfrxDataSet>(inst)->GetValue(str(0)), Script);

    case tCClear: Obj<TfrxComponent>(inst)->Clear(); break;
    case tCFindObject: {
        TfrxComponent *found = Obj<TfrxComponent>(inst)->FindObject(str(0));
        // An object that is not found gives the integer 0 instead of an object.
        return found ? frxComponentToVariant(found, Script) : Variant(0);
    }
    case tCLoadFromStream: Obj<TfrxComponent>(inst)->LoadFromStream(fsStreamOf(m->GetVParam(0))); break;
    case tCSaveToStream:
        // Default values are never forced into the text.
        Obj<TfrxComponent>(inst)->SaveToStream(fsStreamOf(m->GetVParam(0)), m->GetVParam(1).ToBool(), false);
        break;
    case tStyLoadFromStream:
        dynamic_cast<TfrxStyles *>(inst.As<TfrxPersistent>())->LoadFromStream(fsStreamOf(m->GetVParam(0)));
        break;
    case tStySaveToStream:
        dynamic_cast<TfrxStyles *>(inst.As<TfrxPersistent>())->SaveToStream(fsStreamOf(m->GetVParam(0)));
        break;
    case tCSetBounds:
        Obj<TfrxComponent>(inst)->SetBounds(m->GetVParam(0).ToDouble(), m->GetVParam(1).ToDouble(),
                                            m->GetVParam(2).ToDouble(), m->GetVParam(3).ToDouble());
        break;
    case tDlgSetFocus: break; // no dialog controls are windowed here
    case tStCalcHeight: return Variant(Obj<TfrxStretcheable>(inst)->CalcHeight());
    case tMCalcWidth: return Variant(Obj<TfrxCustomMemoView>(inst)->CalcWidth());
    case tPicLoadFromFile: {
        CheckAccess(m, TfsAccess::Files, QStringLiteral("file reading (%1)").arg(str(0)));
        // A load that fails raises EInvalidGraphic naming the file.
        if (!Obj<TfrxPictureView>(inst)->LoadPictureFromFile(str(0)))
            fsRaise(QStringLiteral("Cannot load the picture \"%1\"").arg(str(0)), "EInvalidGraphic");
        break;
    }

    case tVarCreate: {
        // New collections are recorded as script-made, so Destroy may delete them, and are tracked
        // with the script.
        const Variant made = ScriptMade(new TfrxVariables, Catalog().Variables);
        Track(made);
        return made;
    }
    case tArrCreate: {
        const Variant made = ScriptMade(new TfrxArray, Catalog().Array);
        Track(made);
        return made;
    }
    case tStyCreate: {
        const Variant made =
            ScriptMade(new TfrxStyles(frx_cast<TfrxReport>(frxVariantToComponent(m->GetVParam(0)))), Catalog().Styles);
        Track(made);
        return made;
    }
    case tVarVariables:
    case tArrVariables: {
        auto *vars = dynamic_cast<TfrxVariables *>(inst.As<TfrxPersistent>());
        if (!vars)
            fsRaiseInvalidObject();
        // The program-wide variables are shared between scripts, so their recursive lock is held
        // for the read or the write. Any other collection leaves the lock empty.
        std::unique_lock<std::recursive_mutex> lock;
        if (vars == &frxGlobalVariables())
            lock = std::unique_lock(frxGlobalVariablesLock());
        // A TfrxArray is keyed by any value, and TfrxVariables by the name text.
        auto *arr = tag == tArrVariables ? dynamic_cast<TfrxArray *>(vars) : nullptr;
        if (write) {
            const QVariant v = frxToQVariant(m->GetVParam(1));
            if (arr)
                arr->SetValue(frxToQVariant(m->GetVParam(0)), v);
            else
                vars->SetValue(str(0), v);
            return Variant();
        }
        return frxToVariant(arr ? arr->Value(frxToQVariant(m->GetVParam(0))) : vars->Value(str(0)), Script);
    }
    case tStyItems: {
        // Assigning Items has no effect.
        if (write)
            return Variant();
        auto *st = dynamic_cast<TfrxStyles *>(inst.As<TfrxPersistent>());
        const int i = m->GetVParam(0).ToInt32();
        // An index out of range raises EListError.
        if (!st || i < 0 || i >= st->Count())
            fsRaise(QStringLiteral("List index out of bounds (%1)").arg(i), "EListError");
        return PersistentToVariant(st->Items(i));
    }
    case tStyAdd: return PersistentToVariant(dynamic_cast<TfrxStyles *>(inst.As<TfrxPersistent>())->Add());
    case tStyFind: {
        TfrxStyleItem *it = dynamic_cast<TfrxStyles *>(inst.As<TfrxPersistent>())->Find(str(0));
        // A name no style has gives 0.
        return it ? PersistentToVariant(it) : Variant(0);
    }
    case tStyApply: dynamic_cast<TfrxStyles *>(inst.As<TfrxPersistent>())->Apply(); break;
    case tStyGetList: {
        auto *list = fsVariantAs<TfsStrings>(m->GetVParam(0));
        if (!list)
            fsRaise(QStringLiteral("Object reference is nil: a string list is needed"), "EAccessViolation");
        QStringList names;
        dynamic_cast<TfrxStyles *>(inst.As<TfrxPersistent>())->GetList(names);
        list->SetLines(names);
        break;
    }
    case tStyLoadFromFile:
        CheckAccess(m, TfsAccess::Files, QStringLiteral("file reading (%1)").arg(str(0)));
        dynamic_cast<TfrxStyles *>(inst.As<TfrxPersistent>())->LoadFromFile(str(0));
        break;
    case tStySaveToFile:
        CheckAccess(m, TfsAccess::Files, QStringLiteral("file writing (%1)").arg(str(0)));
        dynamic_cast<TfrxStyles *>(inst.As<TfrxPersistent>())->SaveToFile(str(0));
        break;

    case tRCalc: return frxToVariant(Obj<TfrxReport>(inst)->CalcFromScript(str(0)), Script);
    case tRGetDataset: {
        TfrxDataSet *ds = Obj<TfrxReport>(inst)->GetDataset(str(0));
        return ds ? frxComponentToVariant(ds, Script) : Variant(0);
    }
    case tRLoadFromFile:
        CheckAccess(m, TfsAccess::Files, QStringLiteral("file reading (%1)").arg(str(0)));
        return Variant(Obj<TfrxReport>(inst)->LoadFromFile(str(0), false));
    case tRSaveToFile:
        CheckAccess(m, TfsAccess::Files, QStringLiteral("file writing (%1)").arg(str(0)));
        Obj<TfrxReport>(inst)->SaveToFile(str(0));
        break;
    case tRShowReport: Obj<TfrxReport>(inst)->ShowReport(true); break;

    // Anchors live in the prepared pages of the engine's report; an engine with no report mapped
    // raises.
    case tEAddAnchor: PagesOfEngine(inst.As<TfrxReportEngine>())->AddAnchor(str(0)); break;
    case tEGetAnchorPage: return Variant(PagesOfEngine(inst.As<TfrxReportEngine>())->GetAnchorPage(str(0)));
    case tENewPage: ScriptAPI(inst, "NewPage")->NewPage(); break;
    case tENewColumn: ScriptAPI(inst, "NewColumn")->NewColumn(); break;
    case tEShowBand: {
        auto *band = frx_cast<TfrxBand>(frxVariantToComponent(m->GetVParam(0)));
        if (!band)
            fsRaise(QStringLiteral("ShowBand needs a band"), "EInvalidCast");
        ScriptAPI(inst, "ShowBand")->ShowBand(band);
        break;
    }
    case tEStopReport: {
        // StopReport prefers the script API and otherwise terminates the engine.
        auto *engine = inst.As<TfrxReportEngine>();
        if (auto *api = dynamic_cast<TfrxEngineScriptAPI *>(engine))
            api->StopReport();
        else
            engine->Terminate();
        break;
    }
    case tEFreeSpace: return Variant(ScriptAPI(inst, "FreeSpace")->FreeSpace());
    case tOAddItem: {
        // Items are placed at the output position of the engine working for
        // the outline's report.
        double top = 0;
        {
            std::lock_guard lock(EngineReportsLock());
            // Each mapped engine whose report's preview pages use this outline is checked. When
            // several match, the last one visited sets top, and with none top stays 0; the value
            // is rounded before AddItem.
            for (auto it = EngineReports().cbegin(); it != EngineReports().cend(); ++it)
                if (auto *pages = dynamic_cast<TfrxCustomPreviewPages *>(it.value()->PreviewPages());
                    pages && pages->Outline() == inst.As<TfrxCustomOutline>())
                    top = it.key()->CurY();
        }
        inst.As<TfrxCustomOutline>()->AddItem(str(0), int(std::lround(top)));
        break;
    }
    case tOLevelRoot: inst.As<TfrxCustomOutline>()->LevelRoot(); break;
    case tOLevelUp: inst.As<TfrxCustomOutline>()->LevelUp(); break;
    default: break;
    }
    // Procedures, and tags without a case, answer 0.
    return Variant(0);
}

Variant TfrxReportFunctions::GetProp(int tag, TfsInstance inst)
{
    switch (tag) {
    case tWsCount: return Variant(fsInstanceAs<TfsStrings>(inst)->Count());
    case tWsText: return Variant(fsInstanceAs<TfsStrings>(inst)->Text());
    case tMLines: {
        // The memo's own lines; assigning a list copies its lines.
        TfrxCustomMemoView *memo = Obj<TfrxCustomMemoView>(inst);
        QPointer<TfrxMemoLines> &list = FLines[memo];
        // A new lines object is made when none exists, when the old one was deleted, or when
        // ComponentGone cleared its memo. The memo is put under destruction watch, and the list is
        // entered in MemoLines, where ComponentGone will clear it.
        if (!list || list->Memo != memo) {
            list = new TfrxMemoLines(memo);
            fsTagObject(list.data(), WideStringsClass());
            memo->WatchDestruction();
            {
                std::lock_guard lock(MemoLinesLock());
                MemoLines().insert(memo, list);
            }
            Track(fsObjectToVariant(list.data(), WideStringsClass(), true));
        }
        return fsQObjectToVariant(list.data());
    }
    case tDsRecNo: return Variant(Obj<TfrxDataSet>(inst)->RecNo());
    case tCObjects: return ChildList(Obj<TfrxComponent>(inst), false);
    case tCAllObjects: return ChildList(Obj<TfrxComponent>(inst), true);
    case tCParent: return frxComponentToVariant(Obj<TfrxComponent>(inst)->Parent(), Script);
    case tCPage: return frxComponentToVariant(Obj<TfrxComponent>(inst)->Page(), Script);
    case tCAbsLeft: return Variant(Obj<TfrxComponent>(inst)->AbsLeft());
    case tCAbsTop: return Variant(Obj<TfrxComponent>(inst)->AbsTop());
    case tCName: return Variant(Obj<TfrxComponent>(inst)->Name());
    case tVTagStr: return Variant(Obj<TfrxView>(inst)->TagStr());
    case tMText:
    // Text and AnsiText read the same text; they differ only when assigned.
    case tMAnsiText: return Variant(Obj<TfrxCustomMemoView>(inst)->Text());
    case tMValue: return frxToVariant(Obj<TfrxCustomMemoView>(inst)->Value(), Script);
    case tBOverflow: return Variant(Obj<TfrxBand>(inst)->Overflow());
    case tEoDestroyForms: return Variant(Obj<TfrxEngineOptions>(inst)->DestroyForms);
    case tRTerminated: return Variant(Obj<TfrxReport>(inst)->Terminated());
    // PersistentToVariant types the collections through ClassOf, so Variables is seen as
    // TfrxVariables and Styles as TfrxStyles.
    case tRVariables: return PersistentToVariant(Obj<TfrxReport>(inst)->Variables());
    case tRStyles: return PersistentToVariant(Obj<TfrxReport>(inst)->Styles());
    default: return Variant(0);
    }
}

void TfrxReportFunctions::SetProp(int tag, TfsInstance inst, const Variant &value)
{
    switch (tag) {
    case tCParent: Obj<TfrxComponent>(inst)->SetParent(frxVariantToComponent(value)); break;
    case tCName: Obj<TfrxComponent>(inst)->SetName(value.ToString()); break;
    case tWsText: fsInstanceAs<TfsStrings>(inst)->SetText(value.ToString()); break;
    case tMLines: {
        auto *list = fsVariantAs<TfsStrings>(value);
        // Assigning a list copies its text into the memo; a value that is not a string list
        // empties the memo.
        Obj<TfrxCustomMemoView>(inst)->SetText(list ? list->Text() : QString());
        break;
    }
    case tVTagStr: Obj<TfrxView>(inst)->SetTagStr(value.ToString()); break;
    case tMText: {
        TfrxCustomMemoView *memo = Obj<TfrxCustomMemoView>(inst);
        // Text is read through the font's character set, while AnsiText hands the text to
        // SetAnsiText unchanged.
        memo->SetText(MemoTextFromScript(value.ToString(), memo->Font()->Charset()));
        break;
    }
    case tMAnsiText: Obj<TfrxCustomMemoView>(inst)->SetAnsiText(value.ToString()); break;
    case tEoDestroyForms: Obj<TfrxEngineOptions>(inst)->DestroyForms = value.ToBool(); break;
    case tRTerminated: Obj<TfrxReport>(inst)->SetTerminated(value.ToBool()); break;
    default: break;
    }
}

} // namespace

// A null engine is ignored, and a null report removes the engine's entry.
void frxSetScriptEngineReport(const TfrxReportEngine *Engine, TfrxReport *Report)
{
    if (!Engine)
        return;
    std::lock_guard lock(EngineReportsLock());
    if (Report)
        EngineReports().insert(Engine, Report);
    else
        EngineReports().remove(Engine);
}

// Removes every engine entry that points at this report.
void frxForgetScriptEngines(TfrxReport *Report)
{
    std::lock_guard lock(EngineReportsLock());
    EngineReports().removeIf([Report](auto it) { return it.value() == Report; });
}

void frxRegisterReportRTTI()
{
    // call_once lets repeated calls pass: the destruction hook is installed and the module maker
    // added once per process.
    static std::once_flag once;
    std::call_once(once, [] {
        frxSetComponentDestroyedHook(&ComponentGone);
        // The maker builds one TfrxReportFunctions for the script it is given.
        fsAddHostModule([](TfsScript *s) -> ZevIVORAvirov * { return new TfrxReportFunctions(s); });
    });
}
