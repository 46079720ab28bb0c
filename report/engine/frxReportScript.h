#pragma once

// TfrxReportProgram: the report's script program, the implementation of
// TfrxReportScript (report/model/frxReportInterfaces.h) that the report
// object reaches through TfrxReportServices::CreateScript. It owns
//   - the script (TfsScript, extended identifier characters on, the
//     registered library added: AddRTTI),
//   - the expression cache (frxVariables.h), whose own script has this
//     script as its parent,
//   - the report's evaluator (frxReportEvaluator.h), attached to the report
//     for its views while the program lives.
//
// The report prepares it (TfrxReport::PrepareScript): ClearItems, SetParent
// (an ancestor report's program), AddObject for each object, AddHostObject
// for "Report", "Engine" and "Outline", AddVariable for "Value" and "Self",
// AddMethod for Get, Set, IIF, SUM, AVG, MIN, MAX, COUNT and the report's
// own functions, then Compile. Method calls are dispatched by name to the
// evaluator; any other declared function goes to the report's
// OnUserFunction.
//
// The report class bridge registers the report classes into every script
// through the library (AddRTTI): report objects then get their own class
// (frxScriptValues.h). Script() gives the script itself for anything else
// the bridge needs.

#include <memory>

#include "report/engine/frxReportEvaluator.h"
#include "report/engine/frxVariables.h"
#include "report/model/frxReportInterfaces.h"
#include "script/fs_iinterpreter.h"

class TfrxReport;

class TfrxReportProgram : public TfrxReportScript
{
public:
    explicit TfrxReportProgram(TfrxReport *Report);
    ~TfrxReportProgram() override;

    // The report's program (null when its script is something else).
    static TfrxReportProgram *Of(TfrxReport *Report);

    // ---- TfrxReportScript ------------------------------------------------------------------
    // Also forgets every compiled expression and makes this the main program.
    void ClearItems(const void *Adder) override;
    void SetParent(TfrxReportScript *Parent) override;
    void AddObject(const QString &Name, TfrxComponent *Obj) override;
    void AddHostObject(const QString &Name, void *Obj, const QString &TypeName) override;
    void AddVariable(const QString &Name, const QString &TypeName) override;
    void AddMethod(const QString &Declaration) override;
    // An unknown language fails like a syntax error (ErrorMsg says which).
    bool Compile(const QStringList &Lines, const QString &Language) override;
    QString ErrorPos() const override { return FScript->ErrorPos; }
    QString ErrorMsg() const override { return FScript->ErrorMsg; }
    bool HasMainStatements() const override;
    void Execute() override;
    // A script procedure found by name here or in the parent scripts;
    // nothing when there is none. By-reference parameters come back in Args.
    void CallProcedure(const QString &Name, QList<QVariant> &Args) override;
    void Terminate() override;
    QVariant Calc(const QString &Expr, TfrxReportScript *Scope, bool FromScriptMethod) override;
    bool GetValue(const QString &Name, QVariant &Value) override;

    TfsScript *Script() const { return FScript.get(); }
    TfrxExpressionCache &ExpressionCache() { return *FCache; }
    TfrxReportEvaluator &Evaluator() { return *FEvaluator; }

private:
    TfrxReport *FReport;
    std::unique_ptr<TfsScript> FScript;
    std::unique_ptr<TfrxExpressionCache> FCache;
    std::unique_ptr<TfrxReportEvaluator> FEvaluator;
    // Objects entered into the script registry that are no report components
    // (their handles go stale with the program).
    QList<void *> FHostObjects;
};

// Installs the report's script program (TfrxReportServices::CreateScript)
// and the watch that makes the handles of destroyed components stale.
// Called by frxRegisterReportClasses().
void frxRegisterReportScript();
