/*
 * Runs the statement tree of a compiled script: each TfsStatement runs its children in order
 * through RunChildren, which stops as soon as the Program reports Stopping. Most statements first
 * call Notify, which reports the line only while some script has a line listener and then tells
 * whether the program was terminated. Break, continue and exit statements only set flags on the
 * Program; the lists around them stop, and the nearest loop clears continue after each turn and
 * break when it ends, leaving exit pending. Assignments choose direct storage and numeric paths
 * once in Optimize and fall back to Variant evaluation and SetValue.
 */
#include "script/fs_istatements.h"
#include "script/fs_idesignator.h"
#include "script/fs_iexpression.h"
#include "script/fs_iinterpreter.h"

#include <QtGlobal>

// A count shared by all scripts; the relaxed load in Notify is only a cheap gate before RunLine,
// with no ordering against other data.
std::atomic<int> fsRunLineListeners{0};

// A negative delta removes listeners; each addition needs a matching removal or Notify keeps
// calling RunLine for every statement.
void fsRunLineListenerAdded(int delta)
{
    fsRunLineListeners.fetch_add(delta, std::memory_order_relaxed);
}

TfsStatement::TfsStatement(TfsScript *program, const QString &sourcePos, const QString &unitName)
    : Program(program), SourcePos(sourcePos), UnitName(unitName)
{
}

inline bool TfsStatement::Notify()
{
    // Terminated is read after RunLine, so a stop requested during the notification already keeps
    // this statement from doing its work.
    if (fsRunLineListeners.load(std::memory_order_relaxed) != 0) [[unlikely]]
        Program->RunLine(UnitName, SourcePos);
    return !Program->Terminated();
}

inline void TfsStatement::RunChildren()
{
    TfsScript *p = Program;
    for (TfsItemList *child : FItems) {
        // Checked before each child, so a flag left by the previous child stops the rest of the
        // list; an empty list does nothing.
        if (p->Stopping())
            return;
        static_cast<TfsStatement *>(child)->Execute();
    }
}

void TfsStatement::Execute()
{
    // Each list run through Execute checks the stack depth; RunList skips this for lists inside a
    // statement that has already checked.
    fsCheckStack();
    RunChildren();
}

inline void TfsStatement::RunList()
{
    RunChildren();
}

// ---- assignments ------------------------------------------------------------

TfsAssignmentStmt::~TfsAssignmentStmt()
{
    delete Designator;
    delete Expression;
}

// For a plain variable whose designator has a RefItem, writes go straight to that item instead of
// through the designator.
void TfsAssignmentStmt::Optimize()
{
    Var = Designator;
    if (Designator->Kind == dkVariable && Designator->RefItem)
        Var = Designator->RefItem;
    Expr = Expression->Node() ? static_cast<TfsCustomVariable *>(Expression->Node()) : Expression;
    // A one-item expression is read through that item, which can make it a variable that FSource
    // then picks up.
    if (TfsCustomVariable *single = Expression->SingleItem())
        Expr = single;
    FDirect = nullptr;
    // Read-only variables get no FDirect, so their writes always go through SetValue.
    if (auto *v = dynamic_cast<TfsVariable *>(Var))
        if (!v->IsReadOnly)
            FDirect = v;
    FSource = dynamic_cast<TfsVariable *>(Expr);
    FPureExpr = Expr->IsPure();
    // Only operator trees: a bare variable is copied as it is (an Int64
    // keeps its kind, which EvalNum does not tell).
    FTryNum = FDirect && Expr->TryNum && Expr->Typ != fvtBool && Expr->IsPure();
    // x op= e takes e as a number when it is one; its result is computed anew.
    FTryNumOperand = FDirect && Expr->IsPure() &&
                     (Expr->TryNum || Expr->Typ == fvtInt || Expr->Typ == fvtInt64 || Expr->Typ == fvtFloat);
}

namespace {

// Stores a number the way assigning its Variant would (see fsConvertForType);
// false where that needs a conversion this does not make.
[[gnu::always_inline]] inline bool StoreNumber(Variant &st, TfsVarType typ, const TfsNum &r)
{
    // Returns false instead of converting: a float result of 2.5 for an fvtInt or fvtInt64
    // variable makes the caller take the Variant path, where SetValue converts; fvtFloat takes
    // integer results as doubles.
    switch (typ) {
    case fvtVariant: fsNumStore(r, st); return true;
    case fvtInt:
        if (r.IsFloat)
            return false;
        st.SetInt(r.I);
        return true;
    case fvtFloat: st.SetDouble(fsNumAsDouble(r)); return true;
    case fvtInt64:
        if (r.IsFloat)
            return false;
        st = Variant(r.I);
        return true;
    default: return false;
    }
}

} // namespace

void TfsAssignmentStmt::Execute()
{
    if (!Notify())
        return;
    // A variable with OnGetVarValue is not read or written through its raw slot.
    if (FTryNum && !FDirect->OnGetVarValue) {
        TfsNum r;
        if (Expr->EvalNum(r) && StoreNumber(*FDirect->Slot(), FDirect->Typ, r))
            return;
    }
    Variant t;
    // A variable source is read from its slot without a copy; anything else is evaluated into t.
    const Variant &v = FSource && !FSource->OnGetVarValue ? *FSource->Slot() : fsEvalTree(Expr, t);
    if (FDirect) {
        // Values the variable keeps as they are need no conversion.
        const TfsVarType typ = FDirect->Typ;
        // An fvtInt variable given a 32-bit integer is stored as it is; an Int64 value, or any
        // other mismatch, goes through SetValue for conversion.
        if ((typ == fvtInt && v.IsInt32()) || (typ == fvtFloat && v.IsDouble()) ||
            (typ == fvtString && v.IsString()) || (typ == fvtBool && v.IsBool())) {
            *FDirect->Slot() = v;
            return;
        }
    }
    Var->SetValue(v);
}

namespace {

// A result the variable keeps as it is, without a conversion.
inline bool KeepsAsItIs(TfsVarType typ, const Variant &v)
{
    // fvtInt accepts any integer here, where Execute's direct store needs a 32-bit one.
    return typ == fvtVariant || (typ == fvtInt && v.IsInteger()) || (typ == fvtFloat && v.IsDouble());
}

} // namespace

// The operator is a template argument so the numeric path is compiled per operator; general
// computes every case the fast paths decline.
template <TfsArithOp op>
void TfsAssignmentStmt::ExecuteOp(TfsBinaryOperator general, bool strCat)
{
    if (!Notify())
        return;
    if (FTryNumOperand && !FDirect->OnGetVarValue) {
        // Side-effect free numbers: no Variant on the way.
        TfsNum x, y, r;
        Variant *st = FDirect->Slot();
        // All four steps must succeed: a variable holding text fails fsNumOf, and a float result
        // for an fvtInt variable fails StoreNumber, so both reach the Variant path.
        if (fsNumOf(*st, x) && Expr->EvalNum(y) && fsNumArith(op, x, y, r) && StoreNumber(*st, FDirect->Typ, r))
            return;
    }
    ExecuteOpOnValues(op, general, strCat);
}

void TfsAssignmentStmt::ExecuteOpOnValues(TfsArithOp op, TfsBinaryOperator general, bool strCat)
{
    // Targets without direct storage read through GetValue and write through SetValue.
    if (!FDirect || FDirect->OnGetVarValue) {
        Variant cur = Var->GetValue();
        Variant te;
        const Variant &e = Expr->Eval(te);
        Var->SetValue(general(cur, e));
        return;
    }
    // The variable's value is taken before e runs, as in x := x op e: a call
    // in e may change the variable. Without calls the storage is read as it
    // stands afterwards (and no reference is taken).
    Variant cur;
    // A copy is taken only when e calls something; a pure e cannot change the variable, so the
    // slot is read after evaluation.
    if (!FPureExpr)
        cur = *FDirect->Slot();
    Variant te;
    const Variant &e = Expr->Eval(te);
    Variant *st = FDirect->Slot();
    const Variant &x = FPureExpr ? *st : cur;
    const TfsVarType typ = FDirect->Typ;
    // In-place append needs text in x, an addition with text on the right (or a string
    // concatenation), a target type that holds text, and, for an impure e, a variable still
    // holding the value read before e ran.
    if (x.IsString() && op == TfsArithOp::Add && (e.IsString() || strCat) &&
        (typ == fvtString || typ == fvtChar || typ == fvtVariant) && (FPureExpr || st->IsSameValue(cur))) {
        // In place, so that appends stay linear in the length of the text:
        // drop the reference taken above first.
        cur = Variant();
        // When e refers to the storage itself, it is copied first, since appending would change
        // the text while it is being read.
        if (&e == st)
            st->AppendString(QString(e.StringRef())); // s := s + s
        else if (e.IsString())
            st->AppendString(e.StringRef());
        else if (!e.IsNull())
            st->AppendString(e.ToString());
        return;
    }
    Variant r;
    // Division uses the float fast path, other operators fsArithFast; when either declines,
    // general computes the result.
    if (op == TfsArithOp::Div ? !fsDivFloatFast(x, e, r) : !fsArithFast(op, x, e, r))
        r = general(x, e);
    if (KeepsAsItIs(typ, r))
        *st = std::move(r);
    else
        Var->SetValue(r);
}

void TfsAssignPlusStmt::Execute()
{
    // StrCat picks the string concatenation operator and lets non-text right values be appended in
    // place.
    ExecuteOp<TfsArithOp::Add>(StrCat ? fsVarStrCat : fsVarAdd, StrCat);
}

void TfsAssignMinusStmt::Execute()
{
    ExecuteOp<TfsArithOp::Sub>(fsVarSub, false);
}

void TfsAssignMulStmt::Execute()
{
    ExecuteOp<TfsArithOp::Mul>(fsVarMul, false);
}

void TfsAssignDivStmt::Execute()
{
    // Division here is always float division.
    ExecuteOp<TfsArithOp::Div>(fsVarDivFloat, false);
}

// ---- calls ------------------------------------------------------------------

TfsCallStmt::~TfsCallStmt()
{
    delete Designator;
}

void TfsCallStmt::Execute()
{
    if (!Notify())
        return;
    if (Modificator.isEmpty()) {
        // No modificator: a plain call, whose result is not needed.
        Designator->NeedResult = false;
        Designator->GetValue();
        return;
    }
    const Variant v = Designator->GetValue();
    // x++ and x-- read the designator, add or subtract 1, and write the result back through the
    // same designator.
    Designator->SetValue(Modificator == u"+" ? fsVarAdd(v, Variant(1)) : fsVarSub(v, Variant(1)));
}

// ---- if and case ------------------------------------------------------------

TfsIfStmt::TfsIfStmt(TfsScript *program, const QString &sourcePos, const QString &unitName)
    : TfsStatement(program, sourcePos, unitName), ElseStmt(new TfsStatement(program, sourcePos, unitName))
{
}

TfsIfStmt::~TfsIfStmt()
{
    delete Condition;
    delete ElseStmt;
}

namespace {

bool Truth(TfsExpression *condition)
{
    TfsExpressionNode *node = condition->Node();
    bool b;
    // Side-effect free boolean evaluation first; otherwise the value's own bool, or ToBool for
    // other kinds.
    if (node->TryNum && node->Typ == fvtBool && node->EvalCond(b))
        return b;
    Variant t;
    const Variant &v = node->Eval(t);
    return v.IsBool() ? v.RawBool() : v.ToBool();
}

} // namespace

void TfsIfStmt::Execute()
{
    if (!Notify())
        return;
    TfsExpressionNode *cond = Condition->Node();
    bool b;
    // The fast path is tried inline; when it fails, Truth tries it once more before evaluating a
    // Variant.
    if (cond->TryNum && cond->Typ == fvtBool && cond->EvalCond(b) ? b : Truth(Condition))
        RunChildren();
    else
        ElseStmt->RunList(); // a plain list: no virtual call
}

TfsCaseSelector::~TfsCaseSelector()
{
    delete SetExpression;
}

bool TfsCaseSelector::Check(const Variant &value)
{
    return SetExpression->Check(value);
}

TfsCaseStmt::TfsCaseStmt(TfsScript *program, const QString &sourcePos, const QString &unitName)
    : TfsStatement(program, sourcePos, unitName), ElseStmt(new TfsStatement(program, sourcePos, unitName))
{
}

TfsCaseStmt::~TfsCaseStmt()
{
    delete Condition;
    delete ElseStmt;
}

void TfsCaseStmt::Execute()
{
    // The selector value is computed before Notify, once, and is shared by all selectors.
    const Variant value = Condition->GetValue();
    if (!Notify())
        return;
    for (TfsItemList *child : FItems) {
        auto *sel = static_cast<TfsCaseSelector *>(child);
        // The first selector whose set matches runs; later ones are not checked.
        if (sel->Check(value)) {
            sel->Execute();
            return;
        }
    }
    ElseStmt->Execute();
}

// ---- loops ------------------------------------------------------------------

TfsRepeatStmt::~TfsRepeatStmt()
{
    delete Condition;
}

void TfsRepeatStmt::Execute()
{
    if (!Notify())
        return;
    TfsScript *p = Program;
    for (;;) {
        // The body runs at least once; Terminated is checked before each turn.
        if (p->Terminated())
            break;
        RunChildren();
        if (p->BreakCalled() || p->ExitCalled())
            break;
        // Continue is cleared before the condition, so continue goes on to the test.
        p->SetContinueCalled(false);
        // With InverseCondition false the loop ends when the condition is true; with it true the
        // loop ends once the condition is false.
        if (Truth(Condition) != InverseCondition)
            break;
    }
    p->SetBreakCalled(false);
}

TfsWhileStmt::~TfsWhileStmt()
{
    delete Condition;
}

void TfsWhileStmt::Execute()
{
    if (!Notify())
        return;
    TfsScript *p = Program;
    // The condition is evaluated before every turn, after the Terminated check.
    while (!p->Terminated() && Truth(Condition)) {
        RunChildren();
        if (p->BreakCalled() || p->ExitCalled())
            break;
        p->SetContinueCalled(false);
    }
    p->SetBreakCalled(false);
}

TfsForStmt::~TfsForStmt()
{
    delete BeginValue;
    delete EndValue;
}

void TfsForStmt::Execute()
{
    // Both bounds are evaluated once, before Notify.
    const std::int64_t b = BeginValue->GetValue().ToInt64();
    const std::int64_t e = EndValue->GetValue().ToInt64();
    if (!Notify())
        return;
    TfsScript *p = Program;
    // The count is fixed before the first iteration; changing the variable
    // inside the body does not change it.
    if (Down ? b < e : e < b) {
        p->SetBreakCalled(false);
        return;
    }
    // Iterations after the first (up to 2^64 - 1, so it fits).
    std::uint64_t more = Down ? std::uint64_t(b) - std::uint64_t(e) : std::uint64_t(e) - std::uint64_t(b);
    const std::int64_t step = Down ? -1 : 1;
    // A body of one statement runs without the list around it.
    TfsStatement *single = Count() == 1 ? Statement(0) : nullptr;
    const bool countTurns = Count() == 0 && fsStepBudgetsInUse.load(std::memory_order_relaxed) != 0;
    std::int64_t i = b;
    for (;;) {
        // Continue was cleared below, so any flag set here is Terminated.
        // An empty body counts its turns against a step budget here (a body
        // with statements counts them as they run).
        if (p->Stopping() || (countTurns && p->Terminated()))
            break;
        // The counter is written from i on each turn, so a change to the variable in the body does
        // not alter the next value.
        Variable->Slot()->SetInt(i);
        if (single)
            single->Execute();
        else
            RunChildren();
        if (p->Stopping()) {
            // Break, exit or termination ends the loop; only continue lets it go on.
            if (p->BreakCalled() || p->ExitCalled() || p->Terminated())
                break;
            p->SetContinueCalled(false);
        }
        // Tested before stepping, so i never moves past e and cannot overflow at the type's
        // limits.
        if (more == 0)
            break;
        --more;
        i += step;
    }
    p->SetBreakCalled(false);
}

TfsVbForStmt::~TfsVbForStmt()
{
    delete BeginValue;
    delete EndValue;
    delete Step;
}

void TfsVbForStmt::Execute()
{
    // Counter, end and step are evaluated once; the step defaults to 1.
    Variant counter = BeginValue->GetValue();
    const Variant end = EndValue->GetValue();
    const Variant step = Step ? Step->GetValue() : Variant(1);
    if (!Notify())
        return;
    TfsScript *p = Program;
    // A negative step counts down, stopping once the counter is below end.
    const bool down = fsVarCompare(step, Variant(0)) == TfsCompare::Less;
    for (;;) {
        if (p->Terminated())
            break;
        const TfsCompare c = fsVarCompare(counter, end);
        if (down ? c == TfsCompare::Less : c == TfsCompare::Greater)
            break;
        // Values that cannot be compared end the loop.
        if (c == TfsCompare::Unordered)
            break;
        *Variable->Slot() = counter;
        RunChildren();
        if (p->BreakCalled() || p->ExitCalled())
            break;
        p->SetContinueCalled(false);
        counter = fsVarAdd(counter, step);
    }
    p->SetBreakCalled(false);
}

TfsCppForStmt::TfsCppForStmt(TfsScript *program, const QString &sourcePos, const QString &unitName)
    : TfsStatement(program, sourcePos, unitName), FirstStmt(new TfsStatement(program, sourcePos, unitName)),
      SecondStmt(new TfsStatement(program, sourcePos, unitName))
{
}

TfsCppForStmt::~TfsCppForStmt()
{
    delete FirstStmt;
    delete Expression;
    delete SecondStmt;
}

void TfsCppForStmt::Execute()
{
    if (!Notify())
        return;
    TfsScript *p = Program;
    // The initial statement runs once; the condition is tested before every turn.
    FirstStmt->Execute();
    for (;;) {
        if (p->Terminated() || !Truth(Expression))
            break;
        RunChildren();
        if (p->BreakCalled() || p->ExitCalled())
            break;
        p->SetContinueCalled(false);
        // Runs after every turn that was not left by break or exit, including one ended by
        // continue.
        SecondStmt->Execute();
    }
    p->SetBreakCalled(false);
}

// ---- try --------------------------------------------------------------------

TfsTryStmt::TfsTryStmt(TfsScript *program, const QString &sourcePos, const QString &unitName)
    : TfsStatement(program, sourcePos, unitName), ExceptStmt(new TfsStatement(program, sourcePos, unitName))
{
}

TfsTryStmt::~TfsTryStmt()
{
    delete ExceptStmt;
}

namespace {

// The finally part runs with exit, break and continue cleared; what the
// protected part left pending is restored afterwards (unless the finally
// part raised).
void RunFinally(TfsScript *p, TfsStatement *finallyPart)
{
    const bool exitCalled = p->ExitCalled(), breakCalled = p->BreakCalled(), continueCalled = p->ContinueCalled();
    p->SetExitCalled(false);
    p->SetBreakCalled(false);
    p->SetContinueCalled(false);
    // If the finally part raises, the flags stay cleared and the exception propagates.
    finallyPart->Execute();
    if (exitCalled)
        p->SetExitCalled(true);
    if (breakCalled)
        p->SetBreakCalled(true);
    if (continueCalled)
        p->SetContinueCalled(true);
}

} // namespace

void TfsTryStmt::Execute()
{
    if (!Notify())
        return;
    TfsScript *p = Program;
    // Finally form: the finally part runs after normal completion and after any exception, which
    // is then rethrown.
    if (!IsExcept) {
        try {
            RunChildren();
        } catch (...) {
            RunFinally(p, ExceptStmt);
            throw;
        }
        RunFinally(p, ExceptStmt);
        return;
    }
    // Except form: only these three error kinds are caught, tried in order; any other exception
    // propagates without running the except part.
    QString className, message;
    try {
        RunChildren();
        return;
    } catch (const EfsError &e) {
        className = QLatin1String(e.ClassName());
        message = e.Message();
    } catch (const EConvertError &e) {
        className = QStringLiteral("EConvertError");
        message = e.Message();
    } catch (const EfrxError &e) {
        className = QStringLiteral("Exception");
        message = e.Message();
    }
    // The script reads the caught error through these two variables inside the except part.
    p->SetVariables(QStringLiteral("ExceptionClassName"), Variant(className));
    p->SetVariables(QStringLiteral("ExceptionMessage"), Variant(message));
    ExceptStmt->Execute();
}

// ---- transfers and with -----------------------------------------------------

void TfsBreakStmt::Execute()
{
    // Break and continue do not notify; they only set the flag the lists and loops act on.
    Program->SetBreakCalled(true);
}

void TfsContinueStmt::Execute()
{
    Program->SetContinueCalled(true);
}

void TfsExitStmt::Execute()
{
    // Exit sets its flag even when Notify reports termination.
    Notify();
    Program->SetExitCalled(true);
}

TfsWithStmt::~TfsWithStmt()
{
    delete Designator;
}

void TfsWithStmt::Execute()
{
    // The designator is evaluated once and its value stored in the with-variable; no notification.
    Variable->SetValue(Designator->GetValue());
}
