#include "script/fs_istatements.h"
#include "script/fs_idesignator.h"
#include "script/fs_iexpression.h"
#include "script/fs_iinterpreter.h"

#include <QtGlobal>

namespace {

// Number of scripts with a line listener; statements skip the notification
// entirely while it is 0.
std::atomic<int> gRunLineListeners{0};

} // namespace

void fsRunLineListenerAdded(int delta)
{
    gRunLineListeners.fetch_add(delta, std::memory_order_relaxed);
}

TfsStatement::TfsStatement(TfsScript *program, const QString &sourcePos, const QString &unitName)
    : Program(program), SourcePos(sourcePos), UnitName(unitName)
{
}

bool TfsStatement::Notify()
{
    if (gRunLineListeners.load(std::memory_order_relaxed) != 0)
        Program->RunLine(UnitName, SourcePos);
    return !Program->Terminated();
}

void TfsStatement::RunChildren()
{
    TfsScript *p = Program;
    for (TfsItemList *child : FItems) {
        if (p->Stopping())
            return;
        static_cast<TfsStatement *>(child)->Execute();
    }
}

void TfsStatement::Execute()
{
    fsCheckStack();
    RunChildren();
}

// ---- assignments ------------------------------------------------------------

TfsAssignmentStmt::~TfsAssignmentStmt()
{
    delete Designator;
    delete Expression;
}

void TfsAssignmentStmt::Optimize()
{
    Var = Designator;
    if (Designator->Kind == dkVariable && Designator->RefItem)
        Var = Designator->RefItem;
    Expr = Expression->Node() ? static_cast<TfsCustomVariable *>(Expression->Node()) : Expression;
    if (TfsCustomVariable *single = Expression->SingleItem())
        Expr = single;
    FDirect = nullptr;
    if (auto *v = dynamic_cast<TfsVariable *>(Var))
        if (!v->IsReadOnly)
            FDirect = v;
}

void TfsAssignmentStmt::Execute()
{
    if (!Notify())
        return;
    Variant t;
    const Variant &v = Expr->Eval(t);
    if (FDirect) {
        // Values the variable keeps as they are need no conversion.
        const TfsVarType typ = FDirect->Typ;
        if ((typ == fvtInt && v.IsInt32()) || (typ == fvtFloat && v.IsDouble()) ||
            (typ == fvtString && v.IsString()) || (typ == fvtBool && v.IsBool())) {
            *FDirect->Slot() = v;
            return;
        }
    }
    Var->SetValue(v);
}

namespace {

// The variable can take an integer or float result without a conversion.
bool TakesNumbers(TfsVarType t) { return t == fvtInt || t == fvtVariant || t == fvtFloat; }

} // namespace

void TfsAssignPlusStmt::Execute()
{
    if (!Notify())
        return;
    Variant te;
    if (FDirect && !FDirect->OnGetVarValue) {
        Variant *st = FDirect->Slot();
        const Variant &e = Expr->Eval(te);
        const TfsVarType typ = FDirect->Typ;
        if (st->IsInt32() && e.IsInt32() && (typ == fvtInt || typ == fvtVariant)) {
            st->SetInt(std::int64_t(st->RawInt32()) + e.RawInt32());
            return;
        }
        if (st->IsDouble() && (typ == fvtFloat || typ == fvtVariant)) {
            if (e.IsDouble()) {
                st->SetDouble(st->RawDouble() + e.RawDouble());
                return;
            }
            if (e.IsInt32()) {
                st->SetDouble(st->RawDouble() + e.RawInt32());
                return;
            }
        }
        if (st->IsString() && (e.IsString() || StrCat) &&
            (typ == fvtString || typ == fvtChar || typ == fvtVariant)) {
            // In place: appends are linear in the length of the text.
            if (e.IsString())
                st->AppendString(e.StringRef());
            else if (!e.IsNull())
                st->AppendString(e.ToString());
            return;
        }
        Variant cur = *st;
        Var->SetValue(StrCat ? fsVarStrCat(cur, e) : fsVarAdd(cur, e));
        return;
    }
    Variant cur = Var->GetValue();
    const Variant &e = Expr->Eval(te);
    Var->SetValue(StrCat ? fsVarStrCat(cur, e) : fsVarAdd(cur, e));
}

// x op= e for the other operators: the variable's value, then e.
#define FS_OP_ASSIGN(Name, Fast, Op)                                                                                  \
    void Name::Execute()                                                                                              \
    {                                                                                                                 \
        if (!Notify())                                                                                                \
            return;                                                                                                   \
        Variant te;                                                                                                   \
        if (FDirect && !FDirect->OnGetVarValue && TakesNumbers(FDirect->Typ)) {                                       \
            Variant *st = FDirect->Slot();                                                                            \
            const Variant &e = Expr->Eval(te);                                                                        \
            Fast                                                                                                      \
            Variant cur = *st;                                                                                        \
            Var->SetValue(Op(cur, e));                                                                                \
            return;                                                                                                   \
        }                                                                                                             \
        Variant cur = Var->GetValue();                                                                                \
        const Variant &e = Expr->Eval(te);                                                                            \
        Var->SetValue(Op(cur, e));                                                                                    \
    }

FS_OP_ASSIGN(TfsAssignMinusStmt,
             if (st->IsInt32() && e.IsInt32() && FDirect->Typ != fvtFloat) {
                 st->SetInt(std::int64_t(st->RawInt32()) - e.RawInt32());
                 return;
             } if (st->IsDouble() && e.IsDouble() && FDirect->Typ != fvtInt) {
                 st->SetDouble(st->RawDouble() - e.RawDouble());
                 return;
             },
             fsVarSub)
FS_OP_ASSIGN(TfsAssignMulStmt,
             if (st->IsInt32() && e.IsInt32() && FDirect->Typ != fvtFloat) {
                 st->SetInt(std::int64_t(st->RawInt32()) * e.RawInt32());
                 return;
             } if (st->IsDouble() && e.IsDouble() && FDirect->Typ != fvtInt) {
                 st->SetDouble(st->RawDouble() * e.RawDouble());
                 return;
             },
             fsVarMul)
FS_OP_ASSIGN(TfsAssignDivStmt, , fsVarDivFloat)
#undef FS_OP_ASSIGN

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
        Designator->NeedResult = false;
        Designator->GetValue();
        return;
    }
    const Variant v = Designator->GetValue();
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
    Variant t;
    const Variant &v = condition->Node()->Eval(t);
    return v.IsBool() ? v.RawBool() : v.ToBool();
}

} // namespace

void TfsIfStmt::Execute()
{
    if (!Notify())
        return;
    if (Truth(Condition))
        RunChildren();
    else
        ElseStmt->Execute();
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
    const Variant value = Condition->GetValue();
    if (!Notify())
        return;
    for (TfsItemList *child : FItems) {
        auto *sel = static_cast<TfsCaseSelector *>(child);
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
        if (p->Terminated())
            break;
        RunChildren();
        if (p->BreakCalled() || p->ExitCalled())
            break;
        p->SetContinueCalled(false);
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
    const std::int64_t b = BeginValue->GetValue().ToInt64();
    const std::int64_t e = EndValue->GetValue().ToInt64();
    if (!Notify())
        return;
    TfsScript *p = Program;
    // The count is fixed before the first iteration; changing the variable
    // inside the body does not change it.
    const __int128 count = Down ? __int128(b) - e + 1 : __int128(e) - b + 1;
    if (count <= 0) {
        p->SetBreakCalled(false);
        return;
    }
    Variant *st = Variable->Slot();
    std::int64_t i = b;
    for (__int128 k = 0; k < count; ++k) {
        if (p->Terminated())
            break;
        st = Variable->Slot();
        st->SetInt(i);
        RunChildren();
        if (p->BreakCalled() || p->ExitCalled())
            break;
        p->SetContinueCalled(false);
        if (k + 1 < count)
            i += Down ? -1 : 1;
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
    Variant counter = BeginValue->GetValue();
    const Variant end = EndValue->GetValue();
    const Variant step = Step ? Step->GetValue() : Variant(1);
    if (!Notify())
        return;
    TfsScript *p = Program;
    const bool down = fsVarCompare(step, Variant(0)) == TfsCompare::Less;
    for (;;) {
        if (p->Terminated())
            break;
        const TfsCompare c = fsVarCompare(counter, end);
        if (down ? c == TfsCompare::Less : c == TfsCompare::Greater)
            break;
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
    FirstStmt->Execute();
    for (;;) {
        if (p->Terminated() || !Truth(Expression))
            break;
        RunChildren();
        if (p->BreakCalled() || p->ExitCalled())
            break;
        p->SetContinueCalled(false);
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
    p->SetVariables(QStringLiteral("ExceptionClassName"), Variant(className));
    p->SetVariables(QStringLiteral("ExceptionMessage"), Variant(message));
    ExceptStmt->Execute();
}

// ---- transfers and with -----------------------------------------------------

void TfsBreakStmt::Execute()
{
    Program->SetBreakCalled(true);
}

void TfsContinueStmt::Execute()
{
    Program->SetContinueCalled(true);
}

void TfsExitStmt::Execute()
{
    Notify();
    Program->SetExitCalled(true);
}

TfsWithStmt::~TfsWithStmt()
{
    delete Designator;
}

void TfsWithStmt::Execute()
{
    Variable->SetValue(Designator->GetValue());
}
