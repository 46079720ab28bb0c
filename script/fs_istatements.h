#pragma once

// Statements of a compiled script. Each obeys the control flags of its
// Program (the script, or a procedure's child program): a statement list
// stops before a child when the program is terminated and after a child
// when break, continue or exit is pending. Every statement but break,
// continue and with first tells the line listeners (OnRunLine), which costs
// nothing while nobody listens. Loops check Terminated on every iteration,
// so Terminate from another thread stops even an empty `while True do;`.

#include "script/fs_iitems.h"

#include <atomic>

class TfsDesignator;
class TfsExpression;

// Number of scripts with a line listener; statements skip the notification
// entirely while it is 0.
extern std::atomic<int> fsRunLineListeners;
class TfsSetExpression;

class TfsStatement : public TfsItemList
{
public:
    TfsStatement(TfsScript *program, const QString &sourcePos, const QString &unitName);
    TfsScript *Program;
    QString SourcePos;
    QString UnitName;

    // Runs the children in order.
    virtual void Execute();
    TfsStatement *Statement(int i) const { return static_cast<TfsStatement *>(ItemAt(i)); }
    // The children in order, as the list's own Execute without its stack
    // check (for a list inside a statement, whose own run asked already).
    [[gnu::always_inline]] inline void RunList();

protected:
    // Line notification; true when the statement may do its work.
    [[gnu::always_inline]] inline bool Notify();
    [[gnu::always_inline]] inline void RunChildren();
};

class TfsAssignmentStmt : public TfsStatement
{
public:
    using TfsStatement::TfsStatement;
    ~TfsAssignmentStmt() override;
    TfsDesignator *Designator = nullptr;
    TfsExpression *Expression = nullptr;
    // What is written and what is read, chosen once the statement is built.
    TfsCustomVariable *Var = nullptr;
    TfsCustomVariable *Expr = nullptr;
    void Optimize();
    void Execute() override;

protected:
    // x op= e; `general` computes what the fast paths do not take.
    template <TfsArithOp Op>
    void ExecuteOp(TfsBinaryOperator general, bool strCat);
    void ExecuteOpOnValues(TfsArithOp op, TfsBinaryOperator general, bool strCat);
    // The target is a variable whose storage can take the value as it is.
    TfsVariable *FDirect = nullptr;
    // The value is likely a number: its side-effect free EvalNum is tried first.
    bool FTryNum = false;
    bool FTryNumOperand = false;
    // The value is a variable read straight from its storage.
    TfsVariable *FSource = nullptr;
    // The value calls nothing (so it cannot change the target while it runs).
    bool FPureExpr = false;
};

class TfsAssignPlusStmt : public TfsAssignmentStmt
{
public:
    using TfsAssignmentStmt::TfsAssignmentStmt;
    // The statement came from x := x & e: the right value is appended as text.
    bool StrCat = false;
    void Execute() override;
};

class TfsAssignMinusStmt : public TfsAssignmentStmt
{
public:
    using TfsAssignmentStmt::TfsAssignmentStmt;
    void Execute() override;
};

class TfsAssignMulStmt : public TfsAssignmentStmt
{
public:
    using TfsAssignmentStmt::TfsAssignmentStmt;
    void Execute() override;
};

class TfsAssignDivStmt : public TfsAssignmentStmt
{
public:
    using TfsAssignmentStmt::TfsAssignmentStmt;
    void Execute() override;
};

class TfsCallStmt : public TfsStatement
{
public:
    using TfsStatement::TfsStatement;
    ~TfsCallStmt() override;
    TfsDesignator *Designator = nullptr;
    QString Modificator; // empty, "+" or "-"
    void Execute() override;
};

class TfsIfStmt : public TfsStatement
{
public:
    TfsIfStmt(TfsScript *program, const QString &sourcePos, const QString &unitName);
    ~TfsIfStmt() override;
    TfsExpression *Condition = nullptr;
    TfsStatement *ElseStmt;
    void Execute() override;
};

class TfsCaseSelector : public TfsStatement
{
public:
    using TfsStatement::TfsStatement;
    ~TfsCaseSelector() override;
    TfsSetExpression *SetExpression = nullptr;
    bool Check(const Variant &value);
};

class TfsCaseStmt : public TfsStatement
{
public:
    TfsCaseStmt(TfsScript *program, const QString &sourcePos, const QString &unitName);
    ~TfsCaseStmt() override;
    TfsExpression *Condition = nullptr;
    TfsStatement *ElseStmt;
    void Execute() override;
};

class TfsRepeatStmt : public TfsStatement
{
public:
    using TfsStatement::TfsStatement;
    ~TfsRepeatStmt() override;
    TfsExpression *Condition = nullptr;
    bool InverseCondition = false;
    void Execute() override;
};

class TfsWhileStmt : public TfsStatement
{
public:
    using TfsStatement::TfsStatement;
    ~TfsWhileStmt() override;
    TfsExpression *Condition = nullptr;
    void Execute() override;
};

class TfsForStmt : public TfsStatement
{
public:
    using TfsStatement::TfsStatement;
    ~TfsForStmt() override;
    TfsVariable *Variable = nullptr;
    TfsExpression *BeginValue = nullptr;
    TfsExpression *EndValue = nullptr;
    bool Down = false;
    void Execute() override;
};

class TfsVbForStmt : public TfsStatement
{
public:
    using TfsStatement::TfsStatement;
    ~TfsVbForStmt() override;
    TfsVariable *Variable = nullptr;
    TfsExpression *BeginValue = nullptr;
    TfsExpression *EndValue = nullptr;
    TfsExpression *Step = nullptr;
    void Execute() override;
};

class TfsCppForStmt : public TfsStatement
{
public:
    TfsCppForStmt(TfsScript *program, const QString &sourcePos, const QString &unitName);
    ~TfsCppForStmt() override;
    TfsStatement *FirstStmt;
    TfsExpression *Expression = nullptr;
    TfsStatement *SecondStmt;
    void Execute() override;
};

class TfsTryStmt : public TfsStatement
{
public:
    TfsTryStmt(TfsScript *program, const QString &sourcePos, const QString &unitName);
    ~TfsTryStmt() override;
    bool IsExcept = false;
    TfsStatement *ExceptStmt;
    void Execute() override;
};

class TfsBreakStmt : public TfsStatement
{
public:
    using TfsStatement::TfsStatement;
    void Execute() override;
};

class TfsContinueStmt : public TfsStatement
{
public:
    using TfsStatement::TfsStatement;
    void Execute() override;
};

class TfsExitStmt : public TfsStatement
{
public:
    using TfsStatement::TfsStatement;
    void Execute() override;
};

class TfsWithStmt : public TfsStatement
{
public:
    using TfsStatement::TfsStatement;
    ~TfsWithStmt() override;
    TfsDesignator *Designator = nullptr;
    TfsVariable *Variable = nullptr;
    void Execute() override;
};
