/*
 * Translates a script function's body into a flat register program and runs it without Variants.
 * This applies only to routines whose every slot is an Integer or an Extended and whose body uses
 * compound, if, exit and assignment statements over locals, integer or double constants, +, -, *,
 * div, mod, comparisons, and calls of functions that translate too. TfsNumCompiler walks the
 * statement and expression trees and throws Fail at the first thing it cannot take, so Compile
 * returns nullptr and the trees keep running that routine. Registers 0 to FSlots-1 mirror the
 * frame's slots and temporaries follow. Run copies a frame in, Activate interprets the
 * instructions, and Run writes the slots back.
 */
#include "script/fs_inumcode.h"
#include "script/fs_idesignator.h"
#include "script/fs_iexpression.h"
#include "script/fs_iinterpreter.h"
#include "script/fs_istatements.h"

#include <typeinfo>

namespace {

// Most registers one activation uses (they live on the native stack).
constexpr int MaxRegs = 48;

// Dst, A and B are register indices, except for jumps, where Dst is an instruction index. Stmt's B
// is patched after the statement's code is emitted, to the index just past it.
enum class NOp : std::uint8_t {
    Stmt,   // P: the statement; stops when a flag is set, skips to B when Notify says no
    Exit,   // P: the statement
    IConst, // Dst := K
    FConst, // Dst := KD
    Mov,    // Dst := A
    I2F,    // Dst := double(A)
    IAdd, ISub, IMul, IDiv, IMod, FAdd, FSub, FMul,
    IAddK, ISubK, // Dst := A +- K
    JI,     // unless A Cond B (integers): jump to Dst
    JF,     // the same on doubles
    Jmp,    // to Dst
    Call,   // Dst := call of P with the registers A .. A + B - 1
    Ret,
};

// JI and JF jump when the condition does not hold. For example, a < b compiles to JI Lt, which
// falls through into the then-branch when a is 3 and b is 5.
enum class NCond : std::uint8_t { Lt, Le, Gt, Ge, Eq, Ne };

} // namespace

// One instruction. K and KD share storage: IConst, IAddK and ISubK read K, while FConst reads KD.
// P is the statement for Stmt and Exit and the callee TfsProcVariable for Call.
struct TfsNumCode::Ins
{
    NOp Op;
    NCond Cond = NCond::Eq;
    std::int32_t Dst = 0;
    std::int32_t A = 0;
    std::int32_t B = 0;
    union {
        std::int64_t K;
        double KD;
    };
    void *P = nullptr;
    Ins(NOp op) : Op(op), K(0) {}
};

namespace {

// Applies comparison c to x and y. The final return is reached only for a value outside the six
// enumerators.
template <class T>
inline bool Holds(NCond c, T x, T y)
{
    switch (c) {
    case NCond::Lt: return x < y;
    case NCond::Le: return x <= y;
    case NCond::Gt: return x > y;
    case NCond::Ge: return x >= y;
    case NCond::Eq: return x == y;
    case NCond::Ne: return x != y;
    }
    return false;
}

// The statement's line notification and terminate/step check, as the trees make it.
[[gnu::always_inline]] inline bool Notify(TfsStatement *s)
{
    if (fsRunLineListeners.load(std::memory_order_relaxed) != 0) [[unlikely]]
        s->Program->RunLine(s->UnitName, s->SourcePos);
    // The check follows RunLine, so a termination that happens during the notification already
    // counts. A false result makes the Stmt instruction skip its whole statement.
    return !s->Program->Terminated();
}

} // namespace

// ---- the compiler -------------------------------------------------------------

struct TfsNumCompiler
{
    // Reg is a register index. IsFloat says whether the register holds a double (Reg::D) rather
    // than an int64 (Reg::I).
    struct Operand
    {
        int Reg;
        bool IsFloat;
    };
    // Thrown by Refuse to abandon the whole translation. Only Compile catches it.
    struct Fail
    {
    };

    TfsProcVariable *Proc;
    TfsNumCode *Code;
    // The next free temporary. Statement resets it to FSlots, so temporaries are reused from one
    // statement to the next and never overwrite a slot register.
    int NextTemp = 0;

    [[noreturn]] static void Refuse() { throw Fail{}; }

    // The returned reference is valid only until the next Emit, since the vector may reallocate.
    // Each caller fills the instruction's fields before emitting again.
    TfsNumCode::Ins &Emit(NOp op)
    {
        Code->FCode.emplace_back(op);
        return Code->FCode.back();
    }
    // The index the next instruction will get, used as a jump target.
    int Here() const { return int(Code->FCode.size()); }

    // Refusing here keeps every register index the code uses below MaxRegs, the size of each
    // activation's array.
    int Temp()
    {
        if (NextTemp >= MaxRegs)
            Refuse();
        return NextTemp++;
    }

    // The register of a local of this routine, with its kind.
    Operand Local(TfsVariable *v)
    {
        // Only a variable bound to a slot of this routine can be a register. Globals, locals of
        // other routines and variables with an OnGetVarValue callback, whose reads must go through
        // that callback, are refused. The register number is the frame slot.
        if (v->FrameProc() != Proc || v->OnGetVarValue || v->FrameSlot() < 0 || v->FrameSlot() >= Code->FSlots)
            Refuse();
        return {v->FrameSlot(), Code->FIsFloat[std::size_t(v->FrameSlot())]};
    }

    // Converts through I2F into a fresh temporary, leaving the integer register unchanged.
    Operand AsFloat(Operand o)
    {
        if (o.IsFloat)
            return o;
        TfsNumCode::Ins &i = Emit(NOp::I2F);
        i.Dst = Temp();
        i.A = o.Reg;
        return {i.Dst, true};
    }

    // Emits the code for the item into temporaries and returns the register holding its value and
    // its kind.
    Operand Expression(TfsCustomVariable *item)
    {
        auto *node = dynamic_cast<TfsExpressionNode *>(item);
        if (!node) {
            // A single-item expression: the variable or designator itself.
            if (auto *v = dynamic_cast<TfsVariable *>(item))
                return Local(v);
            // The exact-type test refuses subclasses of TfsDesignator.
            if (typeid(*item) == typeid(TfsDesignator) && static_cast<TfsDesignator *>(item)->IsProcCall())
                return Call(static_cast<TfsDesignator *>(item));
            Refuse();
        }
        const std::type_info &t = typeid(*node);
        if (t == typeid(TfsOperandNode)) {
            const Variant &c = static_cast<TfsOperandNode *>(node)->Constant();
            if (c.IsInteger()) {
                TfsNumCode::Ins &i = Emit(NOp::IConst);
                i.Dst = Temp();
                i.K = c.RawInteger();
                return {i.Dst, false};
            }
            if (c.IsDouble()) {
                TfsNumCode::Ins &i = Emit(NOp::FConst);
                i.Dst = Temp();
                i.KD = c.RawDouble();
                return {i.Dst, true};
            }
            Refuse();
        }
        if (t == typeid(TfsDesignatorNode)) {
            auto *dn = static_cast<TfsDesignatorNode *>(node);
            if (TfsVariable *v = dn->Plain())
                return Local(v);
            if (typeid(*dn->Var()) == typeid(TfsDesignator) && dn->Designator()->IsProcCall())
                return Call(dn->Designator());
            Refuse();
        }
        // A node lacking either operand, such as a unary one, is refused.
        if (!node->Left || !node->Right)
            Refuse();
        NOp iop, fop;
        if (t == typeid(TPlusNode)) {
            iop = NOp::IAdd;
            fop = NOp::FAdd;
        } else if (t == typeid(TMinusNode)) {
            iop = NOp::ISub;
            fop = NOp::FSub;
        } else if (t == typeid(TMulNode)) {
            iop = NOp::IMul;
            fop = NOp::FMul;
        } else if (t == typeid(TDivIntNode)) {
            // div and mod use the same instruction for both kinds. A double operand is refused
            // further down.
            iop = fop = NOp::IDiv;
        } else if (t == typeid(TModNode)) {
            iop = fop = NOp::IMod;
        } else {
            Refuse();
        }
        // A constant right operand of + and - on integers: one instruction.
        auto *rc = typeid(*node->Right) == typeid(TfsOperandNode) ? static_cast<TfsOperandNode *>(node->Right) : nullptr;
        const Operand l = Expression(node->Left);
        if (!l.IsFloat && rc && rc->Constant().IsInteger() && (iop == NOp::IAdd || iop == NOp::ISub)) {
            TfsNumCode::Ins &i = Emit(iop == NOp::IAdd ? NOp::IAddK : NOp::ISubK);
            i.Dst = Temp();
            i.A = l.Reg;
            i.K = rc->Constant().RawInteger();
            return {i.Dst, false};
        }
        const Operand r = Expression(node->Right);
        // Mixed operands are promoted. For example, i + 1.5 emits I2F i, FConst 1.5 and FAdd.
        if (!l.IsFloat && !r.IsFloat) {
            TfsNumCode::Ins &i = Emit(iop);
            i.Dst = Temp();
            i.A = l.Reg;
            i.B = r.Reg;
            return {i.Dst, false};
        }
        if (fop == NOp::IDiv || fop == NOp::IMod)
            Refuse(); // div and mod of a double: the Variant rules, not here
        const Operand fl = AsFloat(l), fr = AsFloat(r);
        TfsNumCode::Ins &i = Emit(fop);
        i.Dst = Temp();
        i.A = fl.Reg;
        i.B = fr.Reg;
        return {i.Dst, true};
    }

    // A call of a routine that has (or gets) the register form.
    Operand Call(TfsDesignator *d)
    {
        if (d->LateBindingXmlSource || d->ItemCount() != 1)
            Refuse();
        TfsDesignatorItem *item = d->Items(0);
        auto *callee = dynamic_cast<TfsProcVariable *>(item->Ref);
        if (!callee || !callee->IsFunc || item->ArgCount() != callee->Count())
            Refuse();
        const TfsNumCode *code = Code;
        if (callee != Proc) {
            if (callee->FNumCompiling)
                Refuse(); // mutual recursion: left to the trees
            // FNumTried is set before compiling, so a routine that fails to translate is not tried
            // again at later call sites.
            if (!callee->FNumTried) {
                callee->FNumTried = true;
                callee->FNum = TfsNumCode::Compile(callee);
            }
            code = callee->FNum.get();
            if (!code)
                Refuse();
        }
        // The arguments, each converted to its parameter's kind, in
        // consecutive registers.
        std::vector<Operand> args;
        // Every argument is evaluated before any is moved. A later argument's temporaries may land
        // after an earlier one's register, so the Movs afterwards gather the values into
        // consecutive registers A to A+B-1.
        for (int j = 0; j < item->ArgCount(); ++j) {
            auto *e = dynamic_cast<TfsExpression *>(item->Arg(j));
            if (!e || !e->Node())
                Refuse();
            Operand a = Expression(e->Node());
            // An integer argument to an Extended parameter is widened; a double argument to an
            // Integer parameter is refused.
            const bool wantFloat = code->FParamFloat[std::size_t(j)];
            if (a.IsFloat && !wantFloat)
                Refuse(); // a double to an Integer parameter rounds: the Variant rules
            if (wantFloat)
                a = AsFloat(a);
            args.push_back(a);
        }
        // The call's result register follows the argument block.
        const int base = NextTemp;
        for (const Operand &a : args) {
            TfsNumCode::Ins &m = Emit(NOp::Mov);
            m.Dst = Temp();
            m.A = a.Reg;
        }
        TfsNumCode::Ins &c = Emit(NOp::Call);
        c.P = callee;
        c.A = base;
        c.B = int(args.size());
        c.Dst = Temp();
        return {c.Dst, code->FResultFloat};
    }

    // Emits a jump taken when the condition does not hold; returns its index.
    int ConditionFalseJump(TfsExpressionNode *node)
    {
        const std::type_info &t = typeid(*node);
        NCond c;
        if (t == typeid(TLessNode))
            c = NCond::Lt;
        else if (t == typeid(TLessEqNode))
            c = NCond::Le;
        else if (t == typeid(TGreatNode))
            c = NCond::Gt;
        else if (t == typeid(TGreatEqNode))
            c = NCond::Ge;
        else if (t == typeid(TEqNode))
            c = NCond::Eq;
        else if (t == typeid(TNonEqNode))
            c = NCond::Ne;
        else
            Refuse();
        if (!node->Left || !node->Right)
            Refuse();
        Operand l = Expression(node->Left);
        Operand r = Expression(node->Right);
        const bool f = l.IsFloat || r.IsFloat;
        if (f) {
            l = AsFloat(l);
            r = AsFloat(r);
        }
        TfsNumCode::Ins &j = Emit(f ? NOp::JF : NOp::JI);
        j.Cond = c;
        j.A = l.Reg;
        j.B = r.Reg;
        return Here() - 1;
    }

    void List(TfsStatement *s)
    {
        for (int i = 0; i < s->Count(); ++i)
            Statement(s->Statement(i));
    }

    // A compound statement emits no Stmt of its own, and exit emits only Exit. Every other
    // statement starts with a Stmt whose B is patched to its end, so a failed Notify skips nested
    // branches too.
    void Statement(TfsStatement *s)
    {
        NextTemp = Code->FSlots;
        const std::type_info &t = typeid(*s);
        if (t == typeid(TfsStatement)) {
            // A compound statement: its children, each with its own checks.
            List(s);
            return;
        }
        if (t == typeid(TfsExitStmt)) {
            Emit(NOp::Exit).P = s;
            return;
        }
        const int head = Here();
        Emit(NOp::Stmt).P = s;
        // The layout is Stmt, a jump to the else part when false, the then statements, Jmp to the
        // end, the else statements, then the end. With no else statements, both jumps land on the
        // same index.
        if (t == typeid(TfsIfStmt)) {
            auto *i = static_cast<TfsIfStmt *>(s);
            if (!i->Condition || !i->Condition->Node())
                Refuse();
            const int jumpElse = ConditionFalseJump(i->Condition->Node());
            List(s);
            const int jumpEnd = Here();
            Emit(NOp::Jmp);
            Code->FCode[std::size_t(jumpElse)].Dst = Here();
            List(i->ElseStmt);
            Code->FCode[std::size_t(jumpEnd)].Dst = Here();
        } else if (t == typeid(TfsAssignmentStmt)) {
            // The target must be a writable local of this routine. A value of either kind goes to
            // an Extended target, since an integer is widened.
            auto *a = static_cast<TfsAssignmentStmt *>(s);
            auto *target = dynamic_cast<TfsVariable *>(a->Var);
            if (!target || target->IsReadOnly || !a->Expr)
                Refuse();
            const Operand to = Local(target);
            Operand v = Expression(a->Expr);
            if (v.IsFloat && !to.IsFloat)
                Refuse(); // a double to an Integer rounds: the Variant rules
            if (to.IsFloat)
                v = AsFloat(v);
            TfsNumCode::Ins &m = Emit(NOp::Mov);
            m.Dst = to.Reg;
            m.A = v.Reg;
        } else {
            Refuse();
        }
        Code->FCode[std::size_t(head)].B = Here();
    }
};

TfsNumCode::~TfsNumCode() = default;

// Returns nullptr when there is no body, when there are more than 24 slots, or when a slot is
// neither Integer nor Extended with an initial value of that kind (parameters excepted). It also
// returns nullptr for a var parameter, for a function without a Result slot, or when any construct
// is refused.
std::unique_ptr<TfsNumCode> TfsNumCode::Compile(TfsProcVariable *proc)
{
    TfsStatement *body = proc->Program()->Statement();
    if (!body)
        return nullptr;
    std::unique_ptr<TfsNumCode> code(new TfsNumCode);
    code->FProc = proc;
    // Every slot an Integer or an Extended starting as a value of its kind.
    const int slotCount = proc->SlotCount();
    if (slotCount > MaxRegs / 2)
        return nullptr;
    code->FSlots = slotCount;
    std::vector<bool> isParam(std::size_t(slotCount), false);
    for (int i = 0; i < proc->Count(); ++i) {
        const TfsParamItem *p = proc->Params(i);
        if (p->FrameProc() == proc && p->FrameSlot() >= 0 && p->FrameSlot() < slotCount)
            isParam[std::size_t(p->FrameSlot())] = true;
    }
    for (int k = 0; k < slotCount; ++k) {
        const Variant &init = proc->FSlotInit[std::size_t(k)];
        const TfsVarType typ = proc->FSlotTypes[std::size_t(k)];
        // A parameter's slot is always filled by the call.
        const bool param = isParam[std::size_t(k)];
        Reg r{};
        // A parameter's initial value may be of another kind, since the call overwrites it, so its
        // register starts at zero.
        if (typ == fvtInt && (init.IsInt32() || param))
            r.I = init.IsInt32() ? init.RawInt32() : 0;
        else if (typ == fvtFloat && (init.IsDouble() || param))
            r.D = init.IsDouble() ? init.RawDouble() : 0.0;
        else
            return nullptr;
        code->FInit.push_back(r);
        code->FIsFloat.push_back(typ == fvtFloat);
    }
    // FParamRegs lists the parameters' registers in declaration order. The Call instruction places
    // argument j into register FParamRegs[j].
    for (int i = 0; i < proc->Count(); ++i) {
        const TfsParamItem *p = proc->Params(i);
        if (p->IsVarParam || p->FrameProc() != proc || p->FrameSlot() < 0)
            return nullptr;
        code->FParamRegs.push_back(p->FrameSlot());
        code->FParamFloat.push_back(code->FIsFloat[std::size_t(p->FrameSlot())]);
    }
    if (proc->IsFunc) {
        if (proc->FResultSlot < 0)
            return nullptr;
        code->FResultReg = proc->FResultSlot;
        code->FResultFloat = code->FIsFloat[std::size_t(proc->FResultSlot)];
    }
    // While the body translates, Call refuses this routine from another routine's translation,
    // which is what stops mutual recursion. A self-call is checked before this flag.
    proc->FNumCompiling = true;
    TfsNumCompiler c{proc, code.get()};
    bool ok = true;
    try {
        for (int i = 0; i < body->Count(); ++i)
            c.Statement(body->Statement(i));
        c.Emit(NOp::Ret);
    } catch (const TfsNumCompiler::Fail &) {
        ok = false;
    }
    proc->FNumCompiling = false;
    if (!ok)
        return nullptr;
    code->FRegs = MaxRegs;
    return code;
}

// ---- running ------------------------------------------------------------------

namespace {

// What a call changes and restores, also when it raises (as the trees' call has it).
struct NumCallScope
{
    TfsScript *P;
    TfsScript *Main;
    TfsScript *OldProgRunning;
    ~NumCallScope()
    {
        if (P->Stopping()) [[unlikely]] {
            P->SetExitCalled(false);
            P->SetBreakCalled(false);
            P->SetContinueCalled(false);
        }
        if (Main)
            Main->ProgRunning = OldProgRunning;
    }
};

} // namespace

// The caller fills r with the slots before calling. Returns the Result register, or a zeroed Reg
// for a procedure.
TfsNumCode::Reg TfsNumCode::Activate(Reg *r) const
{
    TfsScript *p = FProc->Program();
    TfsScript *main = FProc->MainProgram();
    NumCallScope scope{p, main, main ? main->ProgRunning : nullptr};
    if (main)
        main->ProgRunning = p;
    // A stray flag left by an earlier run must not stop this one.
    if (p->Stopping()) {
        p->SetTerminated(false);
        p->SetExitCalled(false);
        p->SetBreakCalled(false);
        p->SetContinueCalled(false);
    }
    const Ins *code = FCode.data();
    const Ins *pc = code;
    for (;;) {
        switch (pc->Op) {
        // A flag that is already set ends the activation before this statement runs.
        case NOp::Stmt: {
            if (p->Stopping())
                goto done;
            if (!Notify(static_cast<TfsStatement *>(pc->P))) {
                pc = code + pc->B;
                continue;
            }
            break;
        }
        // The result is whatever Result holds when exit is reached.
        case NOp::Exit:
            if (p->Stopping())
                goto done;
            Notify(static_cast<TfsStatement *>(pc->P));
            goto done;
        case NOp::IConst: r[pc->Dst].I = pc->K; break;
        case NOp::FConst: r[pc->Dst].D = pc->KD; break;
        case NOp::Mov: r[pc->Dst] = r[pc->A]; break;
        case NOp::I2F: r[pc->Dst].D = double(r[pc->A].I); break;
        // The int64 arithmetic is overflow-checked and raises instead of wrapping; the double
        // operations below are not checked.
        case NOp::IAdd:
            if (__builtin_add_overflow(r[pc->A].I, r[pc->B].I, &r[pc->Dst].I))
                fsRaiseIntOverflow();
            break;
        case NOp::ISub:
            if (__builtin_sub_overflow(r[pc->A].I, r[pc->B].I, &r[pc->Dst].I))
                fsRaiseIntOverflow();
            break;
        case NOp::IMul:
            if (__builtin_mul_overflow(r[pc->A].I, r[pc->B].I, &r[pc->Dst].I))
                fsRaiseIntOverflow();
            break;
        case NOp::IAddK:
            if (__builtin_add_overflow(r[pc->A].I, pc->K, &r[pc->Dst].I))
                fsRaiseIntOverflow();
            break;
        case NOp::ISubK:
            if (__builtin_sub_overflow(r[pc->A].I, pc->K, &r[pc->Dst].I))
                fsRaiseIntOverflow();
            break;
        case NOp::IDiv:
        // C++ leaves INT64_MIN / -1 and INT64_MIN % -1 undefined, so a divisor of -1 is handled
        // apart. Other values truncate toward zero: -7 div 2 is -3 and -7 mod 2 is -1.
        case NOp::IMod: {
            const std::int64_t x = r[pc->A].I, y = r[pc->B].I;
            const bool mod = pc->Op == NOp::IMod;
            if (y == 0)
                fsRaiseDivByZero();
            if (y == -1) {
                // x mod -1 is 0 for every x; only MinInt64 div -1 leaves the range.
                if (!mod && x == INT64_MIN)
                    fsRaiseIntOverflow();
                r[pc->Dst].I = mod ? 0 : -x;
            } else {
                r[pc->Dst].I = mod ? x % y : x / y;
            }
            break;
        }
        case NOp::FAdd: r[pc->Dst].D = r[pc->A].D + r[pc->B].D; break;
        case NOp::FSub: r[pc->Dst].D = r[pc->A].D - r[pc->B].D; break;
        case NOp::FMul: r[pc->Dst].D = r[pc->A].D * r[pc->B].D; break;
        case NOp::JI:
            if (!Holds(pc->Cond, r[pc->A].I, r[pc->B].I)) {
                pc = code + pc->Dst;
                continue;
            }
            break;
        case NOp::JF:
            if (!Holds(pc->Cond, r[pc->A].D, r[pc->B].D)) {
                pc = code + pc->Dst;
                continue;
            }
            break;
        case NOp::Jmp: pc = code + pc->Dst; continue;
        // Each nested call uses another MaxRegs array of stack, so deep recursion is checked here.
        // The callee's registers start from its initial slot values with the arguments overwriting
        // its parameter registers. Only the result comes back.
        case NOp::Call: {
            fsCheckStack();
            const TfsNumCode *callee = static_cast<TfsProcVariable *>(pc->P)->FNum.get();
            Reg regs[MaxRegs];
            for (int k = 0; k < callee->FSlots; ++k)
                regs[k] = callee->FInit[std::size_t(k)];
            for (int j = 0; j < pc->B; ++j)
                regs[callee->FParamRegs[std::size_t(j)]] = r[pc->A + j];
            r[pc->Dst] = callee->Activate(regs);
            break;
        }
        case NOp::Ret: goto done;
        }
        ++pc;
    }
done:
    return FResultReg >= 0 ? r[FResultReg] : Reg{};
}

// Returns false before anything runs when a slot's Variant is not of its register's kind, leaving
// the frame as it was.
bool TfsNumCode::Run(Variant *frame, Variant &result) const
{
    Reg regs[MaxRegs];
    for (int k = 0; k < FSlots; ++k) {
        const Variant &v = frame[k];
        if (FIsFloat[std::size_t(k)]) {
            if (!v.IsDouble())
                return false;
            regs[k].D = v.RawDouble();
        } else {
            if (!v.IsInteger())
                return false;
            regs[k].I = v.RawInteger();
        }
    }
    const Reg res = Activate(regs);
    // The frame gets the final values (a caller may read its parameters back).
    for (int k = 0; k < FSlots; ++k) {
        if (FIsFloat[std::size_t(k)])
            frame[k].SetDouble(regs[k].D);
        else
            frame[k].SetInt(regs[k].I);
    }
    // A procedure's result is Null.
    if (FResultReg < 0)
        result = Variant::Null();
    else if (FResultFloat)
        result = Variant(res.D);
    else
        result = Variant::Int(res.I);
    return true;
}
