/*
 * Runs and manages a script's symbol table, its compiling and its execution. Names are stored
 * case-folded in a per-script index, and lookups walk the Parent chain, so a child script sees
 * every name of its ancestors. Compile asks the global language front end for an intermediate XML
 * program, which TfsILBuilder then turns into statements under FStatement. A policy limits file
 * and user-interface access and can set a step budget. That budget lives in the nearest ancestor
 * that has one, and TfsRunGuard resets it only for the outermost run. Two global counters track
 * how many scripts hold a budget and how many have a run-line handler.
 */
#include "script/fs_iinterpreter.h"
#include "script/fs_iilbuilder.h"
#include "script/fs_istatements.h"
#include "script/fs_ixml.h"

#include <QBuffer>

#include <algorithm>

// Receives +1 when a script gains a run-line handler and -1 when it loses one.
void fsRunLineListenerAdded(int delta); // fs_istatements.cpp

namespace {

// Shared by every script. While it is null, Compile, GetILCode and Evaluate raise.
TfsLanguageFrontEnd *gFrontEnd = nullptr;

} // namespace

// Counts the scripts whose policy has a positive step budget. SetPolicy and the destructor keep it
// in balance. Relaxed ordering suffices because only the count matters.
std::atomic<int> fsStepBudgetsInUse{0};

void fsSetLanguageFrontEnd(TfsLanguageFrontEnd *frontEnd)
{
    gFrontEnd = frontEnd;
}

TfsLanguageFrontEnd *fsLanguageFrontEnd()
{
    return gFrontEnd;
}

TfsScript::TfsScript(TfsScript *parent) : Parent(parent), FStatement(new TfsStatement(this, QString(), QString())) {}

TfsScript::~TfsScript()
{
    if (FPolicy.StepBudget > 0)
        fsStepBudgetsInUse.fetch_sub(1, std::memory_order_relaxed);
    // Clearing the handler here gives the global listener count its -1.
    SetOnRunLine(nullptr);
    FEvents.clear();
    FStatement.reset();
    // Items are deleted in the reverse of their adding order.
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        delete *it;
    FItems.clear();
    FModules.clear();
}

void TfsScript::SetOnRunLine(TfsRunLineEvent handler)
{
    const bool had = bool(FOnRunLine);
    FOnRunLine = std::move(handler);
    // Only gaining or losing a handler changes the count. Replacing one handler with another
    // leaves it alone.
    if (had != bool(FOnRunLine))
        fsRunLineListenerAdded(FOnRunLine ? 1 : -1);
}

// ---- policy -----------------------------------------------------------------

void TfsScript::SetPolicy(const TfsScriptPolicy &policy)
{
    const bool had = FPolicy.StepBudget > 0, has = policy.StepBudget > 0;
    FPolicy = policy;
    // A negative budget becomes 0, which means no budget. The counter moves only when a script
    // crosses between having a budget and not having one.
    if (FPolicy.StepBudget < 0)
        FPolicy.StepBudget = 0;
    if (had != has)
        fsStepBudgetsInUse.fetch_add(has ? 1 : -1, std::memory_order_relaxed);
    FStepsLeft = FPolicy.StepBudget;
    FBudgetExhausted = false;
}

bool TfsScript::Allows(TfsAccess access) const
{
    // Every script up the chain must allow the access, so any one ancestor that denies it denies
    // it for all. Any access other than Files is checked against AllowUserInterface.
    for (const TfsScript *s = this; s; s = s->Parent)
        if (!(access == TfsAccess::Files ? s->FPolicy.AllowFiles : s->FPolicy.AllowUserInterface))
            return false;
    return true;
}

void TfsScript::CheckAccess(TfsAccess access, const QString &what) const
{
    if (!Allows(access))
        fsRaise(QStringLiteral("Access denied: %1").arg(what), "EAccessDenied");
}

void fsCheckAccess(const TfsScript *moduleScript, const TfsCustomHelper *caller, TfsAccess access,
                   const QString &what)
{
    // Both the script that registered the module and the calling program must allow the access.
    if (moduleScript)
        moduleScript->CheckAccess(access, what);
    if (caller && caller->Program)
        caller->Program->CheckAccess(access, what);
}

void TfsScript::CheckStepBudget() const
{
    const TfsScript *h = BudgetHolder();
    if (h && h->FBudgetExhausted)
        fsRaise(QStringLiteral("Step budget exhausted: the script was stopped after %1 steps").arg(h->FPolicy.StepBudget),
                "EStepBudget");
}

TfsScript *TfsScript::BudgetHolder() const
{
    // The nearest script in the chain with a positive budget holds the count for the whole chain.
    for (const TfsScript *s = this; s; s = s->Parent)
        if (s->FPolicy.StepBudget > 0)
            return const_cast<TfsScript *>(s);
    return nullptr;
}

// Returns true when the run must stop. With a budget of 3, the first two calls leave 2 and then 1
// and return false. The third call reaches 0, marks the budget exhausted, terminates the run and
// returns true.
bool TfsScript::CountStep() const
{
    TfsScript *h = BudgetHolder();
    if (!h)
        return false;
    if (h->FBudgetExhausted)
        return true;
    if (--h->FStepsLeft > 0)
        return false;
    // Stop everything of the run, as Terminate does; the entry raises.
    h->FBudgetExhausted = true;
    h->Terminate();
    return true;
}

TfsRunGuard::TfsRunGuard(TfsScript *script) : FHolder(script->BudgetHolder())
{
    // Only the outermost guard, the one taking the depth from 0 to 1, refills the budget and
    // clears the stop flags. Nested calls therefore share what is left.
    if (!FHolder || FHolder->FRunDepth++ > 0)
        return;
    FHolder->FStepsLeft = FHolder->FPolicy.StepBudget;
    FHolder->FBudgetExhausted = false;
    FHolder->SetFlag(TfsScript::StTerminated | TfsScript::StExit, false);
}

TfsRunGuard::~TfsRunGuard()
{
    if (FHolder)
        --FHolder->FRunDepth;
}

void TfsRunGuard::Done()
{
    // Only the outermost run raises EStepBudget. Nested calls return quietly and let it stop.
    if (FHolder && FHolder->FRunDepth == 1)
        FHolder->CheckStepBudget();
}

// ---- symbol table -----------------------------------------------------------

void TfsScript::Add(const QString &name, TfsCustomVariable *item)
{
    FItems.push_back(item);
    item->AddedBy = AddedBy;
    // An unnamed item is owned and kept in FItems but cannot be found by name. Add does not reject
    // duplicates; the Add* registration helpers check Find first. Folding makes "Foo" and "FOO"
    // the same key.
    if (!name.isEmpty()) {
        const QString key = name.toCaseFolded();
        FIndex.insert(key, item);
        FKeys.insert(item, key);
    }
}

// Unlinks an item without deleting it. An item that is absent is ignored.
void TfsScript::Remove(TfsCustomVariable *item)
{
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it == FItems.end())
        return;
    FItems.erase(it);
    auto k = FKeys.find(item);
    if (k != FKeys.end()) {
        FIndex.remove(*k, item);
        FKeys.erase(k);
    }
}

TfsCustomVariable *TfsScript::FindLocal(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    auto it = FIndex.constFind(name.toCaseFolded());
    return it == FIndex.constEnd() ? nullptr : *it;
}

TfsCustomVariable *TfsScript::Find(const QString &name) const
{
    // The script's own names are searched before its parents', so a local name hides an inherited
    // one.
    for (const TfsScript *s = this; s; s = s->Parent)
        if (TfsCustomVariable *item = s->FindLocal(name))
            return item;
    return nullptr;
}

TfsClassVariable *TfsScript::FindClass(const QString &name) const
{
    return dynamic_cast<TfsClassVariable *>(Find(name));
}

TfsVarType TfsScript::StrToVarType(const QString &typeName) const
{
    if (TfsCustomVariable *item = Find(typeName))
        return item->Typ;
    // A name that is not found is treated as a class.
    return fvtClass;
}

void TfsScript::FreeItem(TfsCustomVariable *item)
{
    Remove(item);
    delete item;
}

void TfsScript::ClearStatements()
{
    // Starts over with an empty root statement and forgets which lines are executable.
    FStatement.reset(new TfsStatement(this, QString(), QString()));
    FUnitLines.clear();
}

// ---- compiling and running --------------------------------------------------

bool TfsScript::Compile()
{
    // The front end or the builder reports errors through ErrorMsg. ErrorPos is cleared only when
    // compiling succeeds.
    ErrorMsg.clear();
    if (!gFrontEnd)
        fsRaise(QStringLiteral("Language '%1' not found").arg(SyntaxType));
    TfsXMLDocument il;
    QString language;
    if (gFrontEnd->MakeIL(this, il, language) && ErrorMsg.isEmpty())
        BuildFromIL(il, gFrontEnd->NeedDeclareVars(language));
    if (ErrorMsg.isEmpty())
        ErrorPos.clear();
    return ErrorMsg.isEmpty();
}

bool TfsScript::BuildFromIL(TfsXMLDocument &il, bool needDeclareVars)
{
    fsInitStackLimit();
    TfsILBuilder builder(this);
    builder.NeedDeclareVars = needDeclareVars;
    return builder.ParseILScript(il);
}

bool TfsScript::GetILCode(QIODevice &stream)
{
    ErrorMsg.clear();
    if (!gFrontEnd)
        fsRaise(QStringLiteral("Language '%1' not found").arg(SyntaxType));
    TfsXMLDocument il;
    QString language;
    if (!gFrontEnd->MakeIL(this, il, language) || !ErrorMsg.isEmpty())
        return false;
    // The intermediate program is saved without being built.
    il.SaveToStream(stream);
    ErrorPos.clear();
    return true;
}

bool TfsScript::SetILCode(QIODevice &stream)
{
    ErrorMsg.clear();
    ErrorPos.clear();
    ErrorUnit.clear();
    TfsXMLDocument il;
    try {
        // A load error is returned through ErrorMsg rather than raised. Without a front end,
        // declared variables are assumed to be required.
        il.LoadFromStream(stream);
    } catch (const EfrxError &e) {
        ErrorMsg = e.Message();
        return false;
    }
    return BuildFromIL(il, gFrontEnd ? gFrontEnd->NeedDeclareVars(SyntaxType) : true);
}

namespace {

// Resets the run flags however Execute ends.
struct ExecuteScope
{
    TfsScript *S;
    // Runs when the scope ends, including when a statement raises, so flags from one run cannot
    // leak into the next.
    ~ExecuteScope()
    {
        S->SetExitCalled(false);
        S->SetTerminated(false);
        S->SetBreakCalled(false);
        S->SetContinueCalled(false);
        S->IsRunning = false;
    }
};

} // namespace

void TfsScript::Execute()
{
    fsInitStackLimit();
    TfsRunGuard guard(this);
    // A stray break or continue of an earlier run must not stop this one.
    FState.store(0, std::memory_order_relaxed);
    IsRunning = true;
    MainProg = true;
    {
        ExecuteScope scope{this};
        FStatement->Execute();
    }
    // Called after the flags are reset, so an exhausted budget raises only once the script has
    // stopped. If the statements raise, this call is skipped, but the guard's destructor still
    // lowers the depth.
    guard.Done();
}

bool TfsScript::Run()
{
    const bool ok = Compile();
    if (ok)
        Execute();
    return ok;
}

void TfsScript::Clear()
{
    FEvents.clear();
    ClearStatements();
    // The loop counts down so that removing an item does not shift any index still to be visited.
    // Items tagged by fsLibraryMarker survive.
    for (int i = Count() - 1; i >= 0; --i)
        if (Items(i)->AddedBy != fsLibraryMarker)
            FreeItem(Items(i));
    ErrorMsg.clear();
    ErrorPos.clear();
    ErrorUnit.clear();
}

void TfsScript::RemoveItems(void *owner)
{
    for (int i = Count() - 1; i >= 0; --i)
        if (Items(i)->AddedBy == owner)
            FreeItem(Items(i));
}

void TfsScript::ClearItems(void *owner)
{
    FEvents.clear();
    RemoveItems(owner);
    ClearStatements();
}

void TfsScript::AddRTTI()
{
    if (FRTTIAdded)
        return;
    void *saved = AddedBy;
    // Everything the modules register is tagged as library, so Clear keeps it and ClearRTTI
    // removes it. If a module raises, the previous owner is restored and the flag stays false, so
    // AddRTTI can run again.
    AddedBy = fsLibraryMarker;
    try {
        for (const TfsRTTIModuleClass &make : fsRTTIModules())
            FModules.emplace_back(make(this));
    } catch (...) {
        AddedBy = saved;
        throw;
    }
    AddedBy = nullptr;
    FRTTIAdded = true;
}

void TfsScript::ClearRTTI()
{
    if (!FRTTIAdded)
        return;
    FEvents.clear();
    // Library items are removed before the modules themselves are destroyed.
    RemoveItems(fsLibraryMarker);
    FModules.clear();
    FRTTIAdded = false;
}

namespace {

std::vector<Variant> ArgsOf(const Variant &params)
{
    std::vector<Variant> args;
    // An array with bounds 0 to 2 gives three arguments. An empty value gives none, and any other
    // value gives one.
    if (params.IsArray()) {
        const int low = params.ArrayLowBound(1), high = params.ArrayHighBound(1);
        for (int i = low; i <= high; ++i)
            args.push_back(params.ArrayGet(&i, 1));
    } else if (!params.IsEmpty()) {
        args.push_back(params);
    }
    return args;
}

} // namespace

Variant TfsScript::CallFunction2(TfsProcVariable *func, const Variant &params)
{
    if (!func)
        return Variant::Null();
    fsInitStackLimit();
    // The budget used is that of the function's own program, which may differ from this script's.
    TfsRunGuard guard(func->Program());
    const std::vector<Variant> args = ArgsOf(params);
    Variant result = func->Call(args.data(), int(args.size()));
    guard.Done();
    return result;
}

Variant TfsScript::CallFunction(const QString &name, const Variant &params, bool global)
{
    return CallFunction2(dynamic_cast<TfsProcVariable *>(global ? Find(name) : FindLocal(name)), params);
}

Variant TfsScript::CallFunction1(const QString &name, Variant &params, bool global)
{
    auto *func = dynamic_cast<TfsProcVariable *>(global ? Find(name) : FindLocal(name));
    if (!func)
        return Variant::Null();
    fsInitStackLimit();
    TfsRunGuard guard(func->Program());
    const std::vector<Variant> args = ArgsOf(params);
    std::vector<Variant> after;
    Variant result = func->Call(args.data(), int(args.size()), &after);
    guard.Done();
    // Var-parameter results are copied back. Array element low+i takes the i-th result, and a
    // scalar is replaced by the first result.
    if (params.IsArray()) {
        const int low = params.ArrayLowBound(1);
        for (std::size_t i = 0; i < args.size() && i < after.size(); ++i) {
            const int idx = low + int(i);
            params.ArrayAt(&idx, 1) = after[i];
        }
    } else if (!params.IsEmpty() && !after.empty()) {
        params = after[0];
    }
    return result;
}

Variant TfsScript::Evaluate(const QString &expression)
{
    EvaluteRiseError = false;
    // The temporary script is a child of the running program, so the expression sees that
    // program's names.
    TfsScript *scope = ProgRunning ? ProgRunning : this;
    TfsScript temp(scope);
    temp.OnGetVarValue = scope->OnGetVarValue;
    bool hasLibrary = false;
    for (TfsScript *s = scope; s; s = s->Parent)
        hasLibrary = hasLibrary || s->FRTTIAdded;
    // The library is added only if no script in the chain has it, which avoids registering it
    // twice.
    if (!hasLibrary)
        temp.AddRTTI();
    struct Suspend
    {
        TfsScript *S;
        TfsRunLineEvent Saved;
        ~Suspend() { S->SetOnRunLine(std::move(Saved)); }
    } suspend{this, FOnRunLine};
    // The handler is paused so that evaluation steps are not reported as lines. The Suspend
    // destructor restores it, even if evaluation raises.
    SetOnRunLine(nullptr);
    temp.SyntaxType = SyntaxType;
    for (QString line : expression.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        temp.Lines << line;
    }
    if (!gFrontEnd)
        fsRaise(QStringLiteral("Language '%1' not found").arg(SyntaxType));
    // The expression is parsed on its own and wrapped as a function in the
    // intermediate program, so no text of it can close the wrapper and add
    // code around it.
    TfsXMLDocument il;
    if (gFrontEnd->MakeExpressionIL(&temp, expression, il) &&
        temp.BuildFromIL(il, gFrontEnd->NeedDeclareVars(SyntaxType)))
        return temp.CallFunction(QStringLiteral("fsEvaluateFUNC"), Variant());
    // A failed parse returns the error text as the value, and the flag tells the caller that it is
    // an error.
    EvaluteRiseError = true;
    return Variant(temp.ErrorMsg);
}

void TfsScript::RunLine(const QString &unitName, const QString &pos)
{
    for (TfsScript *s = this; s; s = s->Parent)
        if (s->FOnRunLine) {
            // Only the nearest handler runs, and it is given the running script, not the script
            // that owns the handler.
            s->FOnRunLine(this, unitName, pos);
            return;
        }
}

Variant TfsScript::Variables(const QString &name) const
{
    if (TfsCustomVariable *item = Find(name))
        return item->GetValue();
    return Variant::Null();
}

void TfsScript::SetVariables(const QString &name, const Variant &value)
{
    if (TfsCustomVariable *item = Find(name))
        item->SetValue(value);
    else
        AddVariable(name, QStringLiteral("Variant"), value);
}

void TfsScript::Terminate()
{
    SetFlag(StExit | StTerminated, true);
    // Termination spreads to the programs of the registered procedures.
    for (TfsProcVariable *p : FProcs)
        p->Program()->Terminate();
}

void TfsScript::UnregisterProc(TfsProcVariable *proc)
{
    FProcs.erase(std::remove(FProcs.begin(), FProcs.end(), proc), FProcs.end());
}

void TfsScript::AddCodeLine(const QString &unitName, const QString &pos)
{
    // The line number is the text before the first colon, so "12:5" gives 12. Each unit keeps a
    // sorted list without duplicates, which is what allows IsExecutableLine's binary search.
    const int line = pos.section(u':', 0, 0).toInt();
    QList<int> &lines = FUnitLines[unitName];
    auto it = std::lower_bound(lines.begin(), lines.end(), line);
    if (it == lines.end() || *it != line)
        lines.insert(it, line);
}

bool TfsScript::IsExecutableLine(int line, const QString &unitName) const
{
    auto it = FUnitLines.constFind(unitName);
    return it != FUnitLines.constEnd() && std::binary_search(it->begin(), it->end(), line);
}

// ---- registration -----------------------------------------------------------

TfsClassVariable *TfsScript::AddClass(const TfsHostClass *classRef, const QString &ancestor)
{
    // Returns null if the name is already taken anywhere in the chain. The new class inherits its
    // ancestor's default property.
    if (Find(classRef->ClassName()))
        return nullptr;
    auto *cv = new TfsClassVariable(classRef, ancestor, this);
    if (TfsClassVariable *anc = FindClass(ancestor))
        cv->DefProperty = anc->DefProperty;
    Add(cv->Name, cv);
    return cv;
}

TfsVariable *TfsScript::AddConst(const QString &name, const QString &typeName, const Variant &value)
{
    if (Find(name))
        return nullptr;
    auto *v = new TfsVariable(name, StrToVarType(typeName), typeName);
    v->SetValue(value);
    v->IsReadOnly = true;
    Add(name, v);
    return v;
}

void TfsScript::AddEnum(const QString &typeName, const QString &names)
{
    // Values count up from 0, and each name is trimmed, so "a, b" gives a=0 and b=1.
    Add(typeName, new TfsVariable(typeName, fvtEnum, typeName));
    int value = 0;
    for (const QString &n : names.split(u',')) {
        auto *v = new TfsVariable(n.trimmed(), fvtEnum, typeName);
        v->SetValue(Variant(value++));
        v->IsReadOnly = true;
        Add(v->Name, v);
    }
}

void TfsScript::AddEnumSet(const QString &typeName, const QString &names)
{
    Add(typeName, new TfsVariable(typeName, fvtEnum, typeName));
    // Each name gets the next power of two, 1, 2, 4 and so on, in 64 bits so that the values can
    // be combined as set flags.
    std::int64_t value = 1;
    for (const QString &n : names.split(u',')) {
        auto *v = new TfsVariable(n.trimmed(), fvtEnum, typeName);
        v->SetValue(Variant::Int(value));
        value *= 2;
        v->IsReadOnly = true;
        Add(v->Name, v);
    }
}

void TfsScript::AddComponent(void *component, const TfsHostClass *cls, const QString &name)
{
    TfsClassVariable *cv = FindClass(cls->ClassName());
    if (!cv) {
        const QString ancestor = cls->FormLikeAncestor();
        // An unknown class with no form-like ancestor is not registered, and then neither is the
        // object.
        if (ancestor.isEmpty())
            return;
        cv = AddClass(cls, ancestor);
        if (!cv)
            return;
    }
    for (const TfsHostClass::Component &c : cls->OwnedComponents(component))
        cv->AddComponent(c);
    AddObject(name, component, cls);
}

TfsMethodHelper *TfsScript::AddMethodHelper(const QString &syntax, const QString &category,
                                            const QString &description)
{
    auto *m = new TfsMethodHelper(syntax, this);
    m->Category = category;
    // An empty description falls back to the method's name.
    m->Description = description.isEmpty() ? m->Name : description;
    Add(m->Name, m);
    return m;
}

TfsMethodHelper *TfsScript::AddMethod(const QString &syntax, TfsCallMethodNewEvent callNew, const QString &category,
                                      const QString &description)
{
    TfsMethodHelper *m = AddMethodHelper(syntax, category, description);
    m->OnCallNew = std::move(callNew);
    return m;
}

TfsMethodHelper *TfsScript::AddMethod(const QString &syntax, TfsCallMethodEvent call, const QString &category,
                                      const QString &description)
{
    TfsMethodHelper *m = AddMethodHelper(syntax, category, description);
    m->OnCall = std::move(call);
    return m;
}

TfsVariable *TfsScript::AddObject(const QString &name, void *object, const TfsHostClass *cls)
{
    return AddVariable(name, cls ? cls->ClassName() : QStringLiteral("TObject"), fsObjectToVariant(object, cls));
}

TfsVariable *TfsScript::AddVariable(const QString &name, const QString &typeName, const Variant &value)
{
    // An existing name is left untouched and null is returned.
    if (Find(name))
        return nullptr;
    auto *v = new TfsVariable(name, StrToVarType(typeName), typeName);
    v->SetValue(value);
    v->OnGetVarValue = OnGetVarValue;
    Add(name, v);
    return v;
}

void TfsScript::AddType(const QString &name, TfsVarType typ)
{
    if (Find(name))
        return;
    Add(name, new TfsTypeVariable(name, typ, name));
}

void TfsScript::AddEventAdapter(TfsCustomEvent *adapter)
{
    // The script owns the adapter. Clear, ClearItems, ClearRTTI and the destructor release it.
    FEvents.emplace_back(adapter);
}
