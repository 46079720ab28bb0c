#pragma once

// A register form for numeric routines. A script routine whose parameters
// (all by value), locals and Result are all Integer or Extended, and whose
// body is made only of statement lists, if, plain assignments and exit,
// over expressions of + - * div mod, comparisons, constants, its own locals
// and calls of such routines, is compiled once into a flat list of
// instructions over typed registers (64-bit integers or doubles, one per
// frame slot plus temporaries) and run by one dispatch loop: no Variant, no
// virtual call, no native call per operator.
//
// It keeps the trees' rules: every statement tells the line listeners and
// asks Terminated (so Terminate and the step budget stop it) and every list
// stops once a flag is set, exactly where the trees do; Integer results
// stay 64-bit integers and a 64-bit overflow raises "Integer overflow";
// div and mod by zero raise "Division by zero"; each call checks the native
// stack ("Stack overflow"); a call from the trees gets its parameters'
// final values back in its frame. Anything else keeps the tree.
//
// While line listeners are attached when a call starts, the call runs on
// the trees (a listener may read the locals from the frame).

#include "script/fs_ivariant.h"

#include <memory>
#include <vector>

class TfsProcVariable;

class TfsNumCode
{
public:
    ~TfsNumCode();
    // The register form of the routine, or nullptr when its body or its
    // slots are not all of the kinds above.
    static std::unique_ptr<TfsNumCode> Compile(TfsProcVariable *proc);

    // Runs a call whose frame the trees filled (parameters converted);
    // false when a slot holds a value of another kind (the trees run it).
    bool Run(Variant *frame, Variant &result) const;

    union Reg {
        std::int64_t I;
        double D;
    };
    struct Ins;

private:
    TfsNumCode() = default;
    friend struct TfsNumCompiler;
    friend struct TfsNumRunner;
    // Runs one activation with its registers filled; the result register's value.
    Reg Activate(Reg *regs) const;

    TfsProcVariable *FProc = nullptr;
    std::vector<Ins> FCode;
    std::vector<Reg> FInit;      // initial value of each slot register
    std::vector<bool> FIsFloat;  // per slot register
    std::vector<int> FParamRegs; // register of each parameter
    std::vector<bool> FParamFloat;
    int FSlots = 0;
    int FRegs = 0;
    int FResultReg = -1;
    bool FResultFloat = false;
};
