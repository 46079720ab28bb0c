#pragma once

// TfsScript: a compiled program, its symbol table and its execution context
// in one object.
//
// A script is filled with host objects and functions (AddObject,
// AddMethod, AddClass ...), and usually with the registered library
// (AddRTTI), then compiled from source text (Compile: the language front
// end turns it into intermediate XML, the builder into statements) or
// built straight from intermediate XML (SetILCode), and executed any number
// of times. Compiling again adds to what is there. Scripts form a tree
// through Parent: names not found here are looked up in the parent.
//
// Names compare ignoring case (case-folded hash keys); a name added twice is
// found as the one added last.
//
// Errors: compilation never raises (except an unknown language): the
// message, position ("line:column") and unit go to ErrorMsg, ErrorPos and
// ErrorUnit. Run-time errors are EfsError exceptions (or whatever a host
// callback throws) and leave Execute, CallFunction and Evaluate after the
// flags are reset, unless a try/except of the script handles them.
//
// Concurrency: a script is used by one thread at a time, except Terminate,
// which may be called from any thread to stop a running program.
//
// Policy: a report file carries scripts, so opening one is running code. A
// host that runs scripts it does not trust narrows the script's policy: no
// file access (file streams, LoadFromFile/SaveToFile, ini files, include
// units read from disk), no user interface (message and input boxes, forms
// and controls, standard dialogs), and a step budget. A refused access
// raises "Access denied: <what>". The budget counts statements and loop
// turns of one run (from the host's outermost entry: Execute, CallFunction,
// an event handler); when it runs out the program stops as by Terminate,
// and the entry then raises "Step budget exhausted: ...", which no
// try/except of the script can catch. A script obeys its own policy and the
// policies of the scripts above it (Parent); the budget is the nearest one.

#include "script/fs_iclasses.h"
#include "script/fs_iitems.h"

#include <QHash>
#include <QMultiHash>
#include <QStringList>

#include <atomic>
#include <memory>

class TfsStatement;
class TfsXMLDocument;
class QIODevice;

using TfsGetUnitEvent = std::function<void(TfsScript *sender, const QString &unitName, QString &unitText)>;
using TfsRunLineEvent = std::function<void(TfsScript *sender, const QString &unitName, const QString &sourcePos)>;

// Translates source text into intermediate XML for a language; installed by
// the language library. Compile raises "Language '%s' not found" without one.
class TfsLanguageFrontEnd
{
public:
    virtual ~TfsLanguageFrontEnd() = default;
    // Fills `il` from the script's Lines in its SyntaxType (or the language a
    // "#language" line names, given back in `language`); on failure sets
    // ErrorMsg/ErrorPos/ErrorUnit of the script and returns false. Raises for
    // an unknown language.
    virtual bool MakeIL(TfsScript *script, TfsXMLDocument &il, QString &language) = 0;
    // The program of Evaluate: a function fsEvaluateFUNC returning the
    // expression, which must be the whole text (one expression of the
    // script's language, nothing around it).
    virtual bool MakeExpressionIL(TfsScript *script, const QString &expression, TfsXMLDocument &il) = 0;
    // Whether the language requires every variable to be declared.
    virtual bool NeedDeclareVars(const QString &language) const = 0;
};
void fsSetLanguageFrontEnd(TfsLanguageFrontEnd *frontEnd);
TfsLanguageFrontEnd *fsLanguageFrontEnd();

struct TfsScriptPolicy
{
    bool AllowFiles = true;
    bool AllowUserInterface = true;
    // Statements and loop turns one run may take; 0: no limit.
    std::int64_t StepBudget = 0;
};

enum class TfsAccess { Files, UserInterface };

// Number of scripts with a step budget; while it is 0 the step check costs
// one load.
extern std::atomic<int> fsStepBudgetsInUse;

// The AddedBy marker of items added by the registered library.
inline void *const fsLibraryMarker = reinterpret_cast<void *>(1);

class TfsScript
{
public:
    explicit TfsScript(TfsScript *parent = nullptr);
    virtual ~TfsScript();
    TfsScript(const TfsScript &) = delete;
    TfsScript &operator=(const TfsScript &) = delete;

    // ---- published settings ----
    QStringList Lines;
    QString SyntaxType = QStringLiteral("PascalScript");
    TfsGetUnitEvent OnGetILUnit;
    TfsGetUnitEvent OnGetUnit;
    TfsGetVariableValueEvent OnGetVarValue;
    void SetOnRunLine(TfsRunLineEvent handler);
    const TfsRunLineEvent &OnRunLine() const { return FOnRunLine; }

    // ---- state ----
    QString Name;
    TfsScript *Parent = nullptr;
    // The procedure whose child program this is (its locals live in its frames).
    TfsProcVariable *OwnerProc = nullptr;
    TfsScript *ProgRunning = nullptr;
    bool MainProg = false;
    // Set while Execute runs (a procedure's program: see Running).
    bool IsRunning = false;
    // Execute runs, or a call of the procedure whose program this is.
    bool Running() const { return IsRunning || (OwnerProc && OwnerProc->Executing()); }
    // Also the step point of the budget: statements and loop turns ask it.
    bool Terminated() const
    {
        if (FState.load(std::memory_order_relaxed) & StTerminated)
            return true;
        return fsStepBudgetsInUse.load(std::memory_order_relaxed) != 0 && CountStep();
    }
    bool ExitCalled() const { return FState.load(std::memory_order_relaxed) & StExit; }
    bool BreakCalled() const { return FState.load(std::memory_order_relaxed) & StBreak; }
    bool ContinueCalled() const { return FState.load(std::memory_order_relaxed) & StContinue; }
    void SetExitCalled(bool v) { SetFlag(StExit, v); }
    void SetBreakCalled(bool v) { SetFlag(StBreak, v); }
    void SetContinueCalled(bool v) { SetFlag(StContinue, v); }
    void SetTerminated(bool v) { SetFlag(StTerminated, v); }
    // Any flag set (the statement lists' single test).
    bool Stopping() const { return FState.load(std::memory_order_relaxed) != 0; }

    QString ErrorMsg, ErrorPos, ErrorUnit;
    void *AddedBy = nullptr;
    bool RTTIAdded() const { return FRTTIAdded; }
    QStringList IncludePath{QString()};
    // Include units may name any path (absolute, or leaving the IncludePath
    // folders with ".."); off, such names are refused.
    bool IncludeAnyPath = false;
    bool ExtendedCharset = false;
    bool UseClassLateBinding = false;
    bool EvaluteRiseError = false;
    QStringList Macros;

    // ---- policy ----
    const TfsScriptPolicy &Policy() const { return FPolicy; }
    void SetPolicy(const TfsScriptPolicy &policy);
    // Whether this script and every script above it allow the access.
    bool Allows(TfsAccess access) const;
    // Raises "Access denied: <what>" unless Allows(access).
    void CheckAccess(TfsAccess access, const QString &what) const;
    // Raises "Step budget exhausted: ..." when the step budget that applies
    // here ran out in the current run.
    void CheckStepBudget() const;

    // ---- symbol table ----
    void Add(const QString &name, TfsCustomVariable *item);
    void Remove(TfsCustomVariable *item);
    int Count() const { return int(FItems.size()); }
    TfsCustomVariable *Items(int i) const { return FItems[std::size_t(i)]; }
    TfsCustomVariable *FindLocal(const QString &name) const;
    TfsCustomVariable *Find(const QString &name) const;
    TfsClassVariable *FindClass(const QString &name) const;
    // The type code of a type name as the symbol table knows it (unknown names: class).
    TfsVarType StrToVarType(const QString &typeName) const;

    TfsStatement *Statement() const { return FStatement.get(); }

    // ---- compiling and running ----
    bool Compile();
    void Execute();
    bool Run();
    bool GetILCode(QIODevice &stream);
    bool SetILCode(QIODevice &stream);
    // Builds from an intermediate document (SetILCode without the stream).
    bool BuildFromIL(TfsXMLDocument &il, bool needDeclareVars);
    void Clear();
    void ClearItems(void *owner);
    void RemoveItems(void *owner);
    void AddRTTI();
    void ClearRTTI();
    Variant CallFunction(const QString &name, const Variant &params, bool global = false);
    Variant CallFunction1(const QString &name, Variant &params, bool global = false);
    Variant CallFunction2(TfsProcVariable *func, const Variant &params);
    Variant Evaluate(const QString &expression);
    void RunLine(const QString &unitName, const QString &pos);
    Variant Variables(const QString &name) const;
    void SetVariables(const QString &name, const Variant &value);
    void Terminate();
    void AddCodeLine(const QString &unitName, const QString &pos);
    bool IsExecutableLine(int line, const QString &unitName = QString()) const;

    // ---- registration (overridable in a descendant) ----
    virtual TfsClassVariable *AddClass(const TfsHostClass *classRef, const QString &ancestor);
    virtual TfsVariable *AddConst(const QString &name, const QString &typeName, const Variant &value);
    virtual void AddEnum(const QString &typeName, const QString &names);
    virtual void AddEnumSet(const QString &typeName, const QString &names);
    virtual void AddComponent(void *component, const TfsHostClass *cls, const QString &name);
    virtual void AddForm(void *form, const TfsHostClass *cls, const QString &name) { AddComponent(form, cls, name); }
    virtual TfsMethodHelper *AddMethod(const QString &syntax, TfsCallMethodNewEvent callNew, const QString &category = QString(),
                               const QString &description = QString());
    virtual TfsMethodHelper *AddMethod(const QString &syntax, TfsCallMethodEvent call, const QString &category = QString(),
                               const QString &description = QString());
    virtual TfsVariable *AddObject(const QString &name, void *object, const TfsHostClass *cls);
    virtual TfsVariable *AddVariable(const QString &name, const QString &typeName, const Variant &value);
    virtual void AddType(const QString &name, TfsVarType typ);

    // An adapter connected by an event assignment; the script owns it.
    void AddEventAdapter(TfsCustomEvent *adapter);
    // The script procedures declared here (for Terminate).
    void RegisterProc(TfsProcVariable *proc) { FProcs.push_back(proc); }
    void UnregisterProc(TfsProcVariable *proc);

private:
    friend class TfsRunGuard;
    enum : std::uint8_t { StTerminated = 1, StExit = 2, StBreak = 4, StContinue = 8 };
    bool CountStep() const;
    TfsScript *BudgetHolder() const;
    void SetFlag(std::uint8_t f, bool v)
    {
        // Only a change takes the locked operation: clearing a flag that is
        // not set is the common case in every loop and call.
        const std::uint8_t cur = FState.load(std::memory_order_relaxed);
        if (v && (cur & f) != f)
            FState.fetch_or(f, std::memory_order_relaxed);
        else if (!v && (cur & f))
            FState.fetch_and(std::uint8_t(~f), std::memory_order_relaxed);
    }
    void ClearStatements();
    void FreeItem(TfsCustomVariable *item);
    TfsMethodHelper *AddMethodHelper(const QString &syntax, const QString &category, const QString &description);

    friend class TfsProcVariable;
    std::atomic<std::uint8_t> FState{0};
    TfsRunLineEvent FOnRunLine;
    std::vector<TfsCustomVariable *> FItems;
    QMultiHash<QString, TfsCustomVariable *> FIndex; // case-folded name -> items, most recent first
    QHash<TfsCustomVariable *, QString> FKeys;       // item -> its key in FIndex
    std::unique_ptr<TfsStatement> FStatement;
    std::vector<std::unique_ptr<ZevIVORAvirov>> FModules;
    std::vector<std::unique_ptr<TfsCustomEvent>> FEvents;
    std::vector<TfsProcVariable *> FProcs;
    QHash<QString, QList<int>> FUnitLines;
    bool FRTTIAdded = false;
    TfsScriptPolicy FPolicy;
    mutable std::int64_t FStepsLeft = 0;
    mutable bool FBudgetExhausted = false;
    int FRunDepth = 0;
};

// The check of a library callback: raises "Access denied: <what>" unless
// both the script its module was registered in and the program running the
// call (the helper's Program) allow the access; either may be null.
void fsCheckAccess(const TfsScript *moduleScript, const TfsCustomHelper *caller, TfsAccess access,
                   const QString &what);

// One entry of the host into a script (Execute, CallFunction, an event
// handler). The outermost entry under a step budget starts the budget
// afresh; Done raises when the budget ran out during the run.
class TfsRunGuard
{
public:
    explicit TfsRunGuard(TfsScript *script);
    ~TfsRunGuard();
    TfsRunGuard(const TfsRunGuard &) = delete;
    TfsRunGuard &operator=(const TfsRunGuard &) = delete;
    void Done();

private:
    TfsScript *FHolder;
};
