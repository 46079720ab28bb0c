#pragma once

// The symbol items of a compiled script: variables and constants, type
// names, parameters, script procedures, the array and string indexing
// helpers, and the base of expressions and set constructors.
//
// Values live in a Variant per item, except while a script procedure runs:
// its parameters, locals and Result then live in the frame of the running
// call (TfsProcVariable::Frame), so a recursive call gets its own values
// and nothing is saved or copied per local. An item reads its current
// storage through Storage(); compiled code reads and writes that storage
// directly where no conversion or callback stands between.
//
// Every call starts with fresh locals (each at its type's initial value),
// parameters from the arguments and Result unassigned.

#include "script/fs_ivariant.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TfsScript;
class TfsProcVariable;
class TfsCustomExpression;
class TfsNumCode;

enum TfsVarType : std::uint8_t {
    fvtInt, fvtBool, fvtFloat, fvtChar, fvtString, fvtClass, fvtArray, fvtVariant, fvtEnum,
    fvtConstructor, fvtInt64,
};

// "Integer", "Boolean", "Extended", ...; the class or enumeration name for those.
QString fsFullTypeName(TfsVarType typ, const QString &typeName);
// The initial value of a variable of the type.
Variant fsInitialValue(TfsVarType typ);
// A value converted as a variable of the type stores it.
Variant fsConvertForType(const Variant &v, TfsVarType typ);

using TfsGetVariableValueEvent = std::function<Variant(const QString &varName, TfsVarType varTyp, const Variant &oldValue)>;

// An owned, ordered list of child objects.
class TfsItemList
{
public:
    TfsItemList() = default;
    virtual ~TfsItemList();
    TfsItemList(const TfsItemList &) = delete;
    TfsItemList &operator=(const TfsItemList &) = delete;

    // Frees every child, first to last.
    virtual void Clear();
    int Count() const { return int(FItems.size()); }
    void Add(TfsItemList *item) { FItems.push_back(item); }
    // Takes the item out without freeing it.
    void Remove(TfsItemList *item);
    TfsItemList *ItemAt(int i) const { return FItems[std::size_t(i)]; }

protected:
    std::vector<TfsItemList *> FItems;
};

class TfsParamItem;

class TfsCustomVariable : public TfsItemList
{
public:
    TfsCustomVariable(const QString &name, TfsVarType typ, const QString &typeName);

    QString Name;
    QString UppercaseName;
    TfsVarType Typ;
    QString TypeName;
    bool IsReadOnly = false;
    bool IsMacro = false;
    bool NeedResult = true;
    TfsCustomVariable *RefItem = nullptr;
    QString SourcePos;
    QString SourceUnit;
    void *AddedBy = nullptr;
    TfsGetVariableValueEvent OnGetVarValue;

    virtual void SetValue(const Variant &value);
    virtual Variant GetValue();
    // The value without a copy where one is stored: a reference to the
    // storage, or to `tmp` after filling it. Valid until the next change.
    virtual const Variant &Eval(Variant &tmp);
    // The storage the value lives in (the running call's frame slot for
    // locals); nullptr when the item computes its value.
    virtual Variant *Storage() { return &FValue; }
    // Evaluating the item calls nothing that could change other values.
    virtual bool IsPure() const { return false; }
    // The value as a number, computed without side effects and without a
    // Variant: false when it is no integer or double, or when computing it
    // would need a call, a conversion or an error (Eval then gives it).
    virtual bool EvalNum(TfsNum &) { return false; }
    // The same for a Boolean value.
    virtual bool EvalCond(bool &) { return false; }
    // Whether EvalNum/EvalCond are worth trying first (static types say a
    // number or a Boolean of numbers is likely).
    bool TryNum = false;

    // The stored value itself (Value/PValue).
    Variant &Value() { return *Storage(); }
    // The item's own storage, also while a call of its procedure runs.
    Variant &StaticValue() { return FValue; }

    TfsParamItem *Params(int i) const;
    int ParamCount() const { return Count(); }
    int GetNumberOfRequiredParams() const;
    QString FullTypeName() const { return fsFullTypeName(Typ, TypeName); }

protected:
    Variant FValue;
};

// A declared variable or constant.
class TfsVariable : public TfsCustomVariable
{
public:
    using TfsCustomVariable::TfsCustomVariable;
    void SetValue(const Variant &value) override;
    Variant GetValue() override;
    const Variant &Eval(Variant &tmp) override;
    Variant *Storage() override { return Slot(); }
    inline Variant *Slot();
    bool IsPure() const override { return !OnGetVarValue; }
    bool EvalNum(TfsNum &n) override { return !OnGetVarValue && fsNumOf(*Slot(), n); }
    bool EvalCond(bool &b) override
    {
        const Variant *v = Slot();
        if (OnGetVarValue || !v->IsBool())
            return false;
        b = v->RawBool();
        return true;
    }

    // A local of a procedure: its value lives in slot `slot` of the running call.
    void BindToFrame(TfsProcVariable *proc, int slot) { FFrameProc = proc; FSlot = slot; }
    TfsProcVariable *FrameProc() const { return FFrameProc; }
    int FrameSlot() const { return FSlot; }

protected:
    TfsProcVariable *FFrameProc = nullptr;
    int FSlot = -1;

    friend class TfsProcVariable;
};

// A variable of type Char or String: keeps its value as text.
class TfsStringVariable : public TfsVariable
{
public:
    using TfsVariable::TfsVariable;
    void SetValue(const Variant &value) override;
};

// A type name (AddType).
class TfsTypeVariable : public TfsCustomVariable
{
public:
    using TfsCustomVariable::TfsCustomVariable;
};

class TfsParamItem : public TfsVariable
{
public:
    TfsParamItem(const QString &name, TfsVarType typ, const QString &typeName, bool isOptional, bool isVarParam);
    void SetValue(const Variant &value) override;
    // The argument as the parameter receives it: a var parameter takes a
    // never-assigned variable as its type's empty value, the callee writes it.
    Variant Received(const Variant &arg) const
    {
        return IsVarParam && (arg.IsNull() || arg.IsEmpty()) ? fsInitialValue(Typ) : arg;
    }
    bool IsOptional;
    bool IsVarParam;
    Variant DefValue;
};

// ---- procedures ------------------------------------------------------------

// A script procedure or function. Its locals and body live in its child
// program (Program), whose Parent is the declaring script.
class TfsProcVariable : public TfsCustomVariable
{
public:
    TfsProcVariable(const QString &name, TfsVarType typ, const QString &typeName, TfsScript *parent, bool isFunc);
    ~TfsProcVariable() override;

    bool IsFunc;
    // A call of the procedure is running (its frame is set).
    bool Executing() const { return FFrame != nullptr; }
    TfsScript *Program() const { return FProgram; }

    // Calls with the parameters' own stored values (CallFunction, events).
    Variant GetValue() override;
    // Calls with the given arguments (converted by the parameters' types;
    // missing ones take the defaults). When varOut is given, it receives the
    // parameters' values after the call.
    Variant Call(const Variant *args, int count, std::vector<Variant> *varOut = nullptr);
    // Whether CallWith can take a call with this many arguments: one per
    // parameter, none by reference.
    bool TakesArgumentsInFrame(int count);
    // Calls with argument expressions (one per parameter), evaluated in
    // order straight into the new frame, then converted by the parameters'
    // types. Each is computed as TfsExpression::Eval would.
    const Variant &CallWith(TfsCustomVariable *const *args, int count, Variant &result);

    // Frame layout, filled by the builder: each local (parameters, Result,
    // declared variables, hidden ones) gets a slot with its initial value.
    int AddSlot(TfsVariable *var, const Variant &initial);
    // The "Result" variable of a function (held in RefItem).
    void SetResultVariable(TfsVariable *result);
    Variant *Frame() const { return FFrame; }
    int SlotCount() const { return int(FSlotInit.size()); }

private:
    friend class TfsDesignator;
    friend class TfsNumCode;
    friend struct TfsNumCompiler;
    struct CallScope;
    // Runs the body in the frame; a function's result goes to `result`.
    void Run(Variant *frame, Variant &result);
    // The main program above this one (kept once it is the declaring script).
    TfsScript *MainProgram() { return FMain ? FMain : FindMainProgram(); }
    TfsScript *FindMainProgram();

    TfsScript *FProgram;
    TfsScript *FOwnerScript;
    TfsScript *FMain = nullptr;
    Variant *FFrame = nullptr;
    std::vector<Variant> FSlotInit;
    std::vector<TfsVarType> FSlotTypes;
    int FResultSlot = -1;
    // Slot and type of each parameter, for CallWith.
    struct ParamSlot
    {
        int Slot;
        TfsVarType Typ;
    };
    std::vector<ParamSlot> FParamSlots;
    // No initial slot value is a shared text or array.
    bool FPlainInit = true;
    // The register form of the body (fs_inumcode.h), tried at the first call.
    std::unique_ptr<TfsNumCode> FNum;
    bool FNumTried = false;
    bool FNumCompiling = false;
};

inline Variant *TfsVariable::Slot()
{
    if (FFrameProc && FFrameProc->Frame())
        return FFrameProc->Frame() + FSlot;
    return &FValue;
}

// ---- helpers ---------------------------------------------------------------

// Items whose value depends on the item before them in a designator.
class TfsCustomHelper : public TfsCustomVariable
{
public:
    using TfsCustomVariable::TfsCustomVariable;
    TfsCustomVariable *ParentRef = nullptr;
    Variant ParentValue;
    TfsScript *Program = nullptr;
    Variant *Storage() override { return nullptr; }
};

// Indexing of a Variant array held in ParentRef's storage.
class TfsArrayHelper : public TfsCustomHelper
{
public:
    // dims = -1: three parameters, the second and third optional.
    TfsArrayHelper(const QString &name, int dims, TfsVarType typ, const QString &typeName);
    void SetValue(const Variant &value) override;
    Variant GetValue() override;
};

// Indexing of a text that is not a string variable.
class TfsStringHelper : public TfsCustomHelper
{
public:
    TfsStringHelper();
    void SetValue(const Variant &value) override;
    Variant GetValue() override;
};

// Base of expressions.
class TfsCustomExpression : public TfsCustomVariable
{
public:
    TfsCustomExpression() : TfsCustomVariable(QString(), fvtVariant, QString()) {}
    QString Source;
    Variant *Storage() override { return nullptr; }
};

// Set constructor [a, b, c..d]: a range is three entries (c, none, d).
class TfsSetExpression : public TfsCustomVariable
{
public:
    TfsSetExpression() : TfsCustomVariable(QString(), fvtVariant, QString()) {}
    ~TfsSetExpression() override;
    void AddEntry(TfsCustomVariable *expr) { FEntries.push_back(expr); }
    Variant GetValue() override;
    Variant *Storage() override { return nullptr; }
    bool Check(const Variant &value);
    int EntryCount() const { return int(FEntries.size()); }

private:
    std::vector<TfsCustomVariable *> FEntries; // nullptr for the middle of a range
};

// A TryNum item's value through EvalNum or EvalCond into `tmp`; false when
// that path cannot give it (the item's Eval then does).
[[gnu::always_inline]] inline bool fsEvalTyped(TfsCustomVariable *item, Variant &tmp)
{
    if (item->Typ == fvtBool) {
        bool b;
        if (!item->EvalCond(b))
            return false;
        tmp.SetBool(b);
        return true;
    }
    TfsNum n;
    if (!item->EvalNum(n))
        return false;
    fsNumStore(n, tmp);
    return true;
}

// An expression tree's value as TfsExpression::Eval gives it: the numeric
// path first where it is worth trying.
[[gnu::always_inline]] inline const Variant &fsEvalTree(TfsCustomVariable *tree, Variant &tmp)
{
    if (tree->TryNum && fsEvalTyped(tree, tmp))
        return tmp;
    return tree->Eval(tmp);
}

// ---- run-time guards -------------------------------------------------------

// Lowest native stack address this thread's scripts may use (set by fsInitStackLimit).
extern thread_local constinit char *fsStackLimit;
void fsInitStackLimit();
// Initialises the limit on a thread that has none, raises "Stack overflow" below it.
void fsCheckStackSlow();

// Raises "Stack overflow" when the native stack of this thread runs low;
// in line, since every call and statement list asks.
inline void fsCheckStack()
{
    char probe;
    char *const limit = fsStackLimit;
    if (__builtin_expect(!limit || &probe < limit, 0))
        fsCheckStackSlow();
}
