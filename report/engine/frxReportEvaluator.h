#pragma once

// TfrxReportEvaluator: how a report evaluates its expressions, attached to
// the report as the views' evaluator (frxSetEvaluator) by the report's
// script program (frxReportScript.h), which owns it.
//
// Calc(Expr):
//   1. a plain name (DoGetValue) gives its value;
//   2. otherwise the expression cache compiles the expression once (a
//      wrapper function in the report's language) and calls it;
//   3. an error: "Floating point division by zero" is ignored under
//      EngineOptions.IgnoreDevByZero (the value is Null); otherwise the
//      message, prefixed with the report's CurObject and ": " when that is
//      set, is added to the report's errors and raised (EfrxCalcError). For
//      the script's own Report.Calc it is only raised, as
//      "Error in Calc expression:" followed directly by the message.
//
// DoGetValue(Name), in this order:
//   1. frxFR2Events().OnGetValue;
//   2. a data field Alias."Field" of a source in the report's DataSets
//      (with EngineOptions.ConvertNulls a Null becomes "" for text fields,
//      false for Boolean fields and 0 for numeric and date-time fields);
//   3. the system variables "Date", "Time", "Page", "Page#", "TotalPages",
//      "TotalPages#", "Line", "Line#", "CopyName#" (any letter case);
//   4. the report's OnGetValue and OnNewGetValue; the report's Variables (a
//      text value is itself an expression and is evaluated, unless it holds
//      a line break; a variable met again while it is being evaluated, by
//      itself or round a loop, is the error "Unknown variable or datafield:
//      V" and Null); frxGlobalVariables; a variable of the report's script
//      (not while frxFR2Events().OnGetScriptValue is set).
//
// The script's functions reach it too: Get ("<Name>" in expressions), Set,
// the macro functions IIF (only the chosen branch is evaluated), SUM, AVG,
// MIN, MAX, COUNT (through the engine, frxCustomEngine.h) and the report's
// own functions (TfrxReport::AddFunction, answered by its OnUserFunction).

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include "report/views/frxEvaluator.h"
#include "report/views/frxMemoView.h"
#include "script/fs_ivariant.h"

class TfsHostClass;
struct TfrxClassInfo;

class TfrxDataSet;
class TfrxExpressionCache;
class TfrxReport;
class TfrxVariable;
class TfsCustomVariable;
class TfsMethodHelper;
class TfsScript;

class TfrxReportEvaluator : public TfrxExpressionEvaluator, public TfrxMemoDataHost
{
public:
    TfrxReportEvaluator(TfrxReport *Report, TfsScript *Script, TfrxExpressionCache *Cache);

    // ---- TfrxExpressionEvaluator -------------------------------------------------------
    QVariant Calc(const QString &Expr) override;
    QString ScriptLanguage() const override;
    // The script variable "Self".
    void SetCurrentObject(TfrxComponent *Obj) override;
    bool IsBlobField(TfrxComponent *DataSet, const QString &Field) override;
    QByteArray BlobData(TfrxComponent *DataSet, const QString &Field) override;

    // ---- TfrxMemoDataHost ----------------------------------------------------------------
    QVariant FieldValue(TfrxComponent *DataSet, const QString &Field) override;
    QString FieldDisplayText(TfrxComponent *DataSet, const QString &Field) override;
    bool GlobalVariable(const QString &Name, QVariant &Value) override;
    // The script variable "Value".
    void SetLocalValue(const QVariant &Value) override;

    // ---- The report's expressions, in script values ----------------------------------------
    // Scope: the script whose names are visible (null: the report's).
    Variant CalcValue(const QString &Expr, TfsScript *Scope = nullptr, bool FromScriptMethod = false);
    bool DoGetValue(const QString &Name, Variant &Value);

    // ---- Script callbacks -------------------------------------------------------------------
    // "Get": DoGetValue; an aggregate call text is evaluated; then
    // frxFR2Events().OnGetScriptValue; otherwise "Unknown variable or
    // datafield: Name" goes to the report's errors and the value is Null.
    Variant GetScriptValue(const QString &Name);
    // "Set": the report variable gets the value (created when absent).
    void SetScriptValue(const QString &Name, const Variant &Value);
    // The macro functions IIF, SUM, AVG, MIN, MAX and COUNT; the arguments
    // are the texts of the caller's argument expressions.
    Variant CallMethod(const QString &MethodName, TfsMethodHelper *Caller);
    // A function the report added: its OnUserFunction (Null when unset).
    Variant DoUserFunction(const QString &MethodName, Variant &Params);

    // The script variables "Value" and "Self" (null: none), set by the script
    // program after it prepared them.
    void SetScriptVariables(TfsCustomVariable *Value, TfsCustomVariable *Self);

private:
    // After an evaluation error: the value to give (an ignored division by
    // zero) or the error raised (EfsError for a script's own Calc, else
    // EfrxCalcError after the report's error list got it).
    Variant CalcFailed(QString Error, const Variant &Value, bool FromScriptMethod);
    // A data field's value as a script value (ConvertNulls applied).
    Variant FieldToVariant(TfrxDataSet *DataSet, const QString &Field, QVariant Value);
    bool SystemVariable(const QString &Name, Variant &Value);
    bool ReportVariable(const QString &Name, Variant &Value);
    // The value of a macro argument that names a band or gives flags (a blank text: 0).
    Variant MacroArgument(const Variant &Text, TfsScript *Scope);

    TfrxReport *FReport;
    TfsScript *FScript;
    TfrxExpressionCache *FCache;
    TfsCustomVariable *FValueVar = nullptr;
    TfsCustomVariable *FSelfVar = nullptr;
    // The script class each component class is shown as ("Self"): found once,
    // since the classes a program knows are fixed when it is made.
    QHash<const TfrxClassInfo *, const TfsHostClass *> FSelfClasses;
    const TfrxClassInfo *FLastSelfInfo = nullptr; // the last answer of FSelfClasses
    const TfsHostClass *FLastSelfClass = nullptr;
    // "Alias."Field"" names already taken apart: the data set found for the
    // alias (checked against the report's list on every use) and the field.
    struct TFieldName
    {
        int Index = -1; // in the report's data set list
        TfrxDataSet *DataSet = nullptr;
        QString Alias, Field;
    };
    QHash<QString, TFieldName> FFieldNames;
    // The names last taken apart, by the address of their characters: the
    // expressions of text objects are the same strings row after row.
    struct TFieldSlot
    {
        QString Name; // holds the characters, so that the address stays theirs
        QString UserName; // the data set's name when it was checked
        TFieldName Found;
    };
    static constexpr int kFieldSlots = 64;
    static constexpr int kFieldProbes = 4; // places looked at from a name's own
    TFieldSlot FFieldSlots[kFieldSlots];
    unsigned FFieldSlotTurn = 0;
    // The data set and field a name stands for (false: none).
    bool FieldName(const QString &Name, TfrxDataSet *&DataSet, QString &Field);
    // Report variables being evaluated now, innermost last (one variable
    // has one item whatever letter case names it).
    QList<const TfrxVariable *> FEvaluating;
};
