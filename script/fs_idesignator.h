#pragma once

// Designators: chains of names, indexes and calls (`Report.Pages[1].Name`,
// `Copy(s, 1, 2)`, `a[i, j]`). Each step refers to a symbol item and owns
// its argument expressions. Reading walks the steps with a running value;
// writing writes through the last step.
//
// The builder picks a specialised form where it can: one variable
// (TfsVariableDesignator), an indexed string variable (TfsStringDesignator),
// an indexed array variable (TfsArrayDesignator), and a direct call of a
// script procedure, which evaluates its arguments straight into the frame
// of the call.
//
// A designator whose names could only be known at run time keeps its
// intermediate XML and is built at its first use (late binding).

#include "script/fs_iitems.h"

#include <memory>

class TfsXMLItem;
class TfsMethodHelper;

enum TfsDesignatorKind : std::uint8_t { dkOther, dkVariable, dkStringArray, dkArray };

class TfsDesignatorItem : public TfsItemList
{
public:
    TfsCustomVariable *Ref = nullptr;
    QString SourcePos;
    bool Flag = false; // the step was already used for indexing
    int ArgCount() const { return Count(); }
    TfsCustomVariable *Arg(int i) const { return static_cast<TfsCustomVariable *>(ItemAt(i)); }

    // What Ref is, found once instead of by a cast at every step.
    enum class RefKind : std::uint8_t { Unknown, Designator, Proc, Helper, Other };
    RefKind Kind = RefKind::Unknown;
    bool HasVarParams = false; // Ref takes a parameter by reference
    void Classify();
};

class TfsDesignator : public TfsCustomVariable
{
public:
    explicit TfsDesignator(TfsScript *program);
    ~TfsDesignator() override;

    TfsDesignatorKind Kind = dkOther;
    TfsScript *Program;
    TfsScript *MainProg;
    TfsCustomVariable *Ref1 = nullptr;
    TfsCustomVariable *Ref2 = nullptr;
    // Pending late binding: the designator's intermediate XML.
    std::unique_ptr<TfsXMLItem> LateBindingXmlSource;

    int ItemCount() const { return Count(); }
    TfsDesignatorItem *Items(int i) const { return static_cast<TfsDesignatorItem *>(ItemAt(i)); }
    TfsDesignatorItem *AddItem();
    // Sets type, type name, read-only flag and kind from the last step.
    void Finalize();

    Variant GetValue() override;
    void SetValue(const Variant &value) override;
    const Variant &Eval(Variant &tmp) override;
    Variant *Storage() override { return nullptr; }
    bool IsPure() const override { return false; }

    // Takes over the steps, kind, references, type and read-only flag of another designator.
    void TakeOver(TfsDesignator *other);

    // Eval without the virtual call, for an operand that is a designator:
    // a call of a script procedure goes straight into its frame.
    const Variant &EvalOperand(Variant &tmp)
    {
        if (FCallDirect == CallPlan::Direct && FCallFast && !LateBindingXmlSource) [[likely]]
            return FCallProc->CallWith(FCallArgs.data(), int(FCallArgs.size()), tmp);
        return Eval(tmp);
    }
    // The designator is one call of a script procedure (EvalOperand's quick case).
    bool IsProcCall() const { return FCallFast; }

protected:
    void ResolveLateBinding();
    Variant Walk(bool writing, const Variant *value);

private:
    // A call of a script procedure (FCallFast): straight into its frame when it can.
    const Variant &Call(Variant &result);
    void CallGeneral(Variant &result);
    void PlanCall();
    // A call of a host function (FHostCall): arguments straight into its
    // parameters, then its callback, without the general walk.
    const Variant &CallHost(Variant &result);
    enum class CallPlan : std::uint8_t { Unknown, Direct, General };
    bool FCallFast = false;
    CallPlan FCallDirect = CallPlan::Unknown;
    std::vector<TfsCustomVariable *> FCallArgs;
    TfsProcVariable *FCallProc = nullptr;
    // The one step is a global host function taking its arguments by value
    // (no method of an object, no macro, no indexed property).
    TfsMethodHelper *FHostCall = nullptr;
    // The trees of its argument expressions (found at the first call).
    std::vector<TfsCustomVariable *> FHostArgs;
};

// One variable: reads and writes it directly.
class TfsVariableDesignator : public TfsDesignator
{
public:
    using TfsDesignator::TfsDesignator;
    Variant GetValue() override { return RefItem->GetValue(); }
    void SetValue(const Variant &value) override { RefItem->SetValue(value); }
    const Variant &Eval(Variant &tmp) override { return RefItem->Eval(tmp); }
    bool IsPure() const override { return RefItem->IsPure(); }
};

// s[i] of a string variable.
class TfsStringDesignator : public TfsDesignator
{
public:
    using TfsDesignator::TfsDesignator;
    Variant GetValue() override;
    void SetValue(const Variant &value) override;
    const Variant &Eval(Variant &tmp) override { tmp = GetValue(); return tmp; }
    bool IsPure() const override;
};

// a[i, j] of an array variable.
class TfsArrayDesignator : public TfsDesignator
{
public:
    using TfsDesignator::TfsDesignator;
    Variant GetValue() override { Variant t; return Eval(t); }
    void SetValue(const Variant &value) override;
    const Variant &Eval(Variant &tmp) override;
    bool EvalNum(TfsNum &n) override;
    bool IsPure() const override;

private:
    int Indexes(int *out);
    // The single index's expression tree and the array variable, for the
    // one-dimensional fast paths (set at the first use).
    void Prepare();
    bool FPrepared = false;
    TfsCustomVariable *FIndex = nullptr;
    TfsVariable *FArray = nullptr;
};
