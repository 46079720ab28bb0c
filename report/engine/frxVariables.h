#pragma once

// Expressions of a report: finding a bracketed expression in a text, the
// application hooks of frxFR2Events and the expression cache, which compiles
// every distinct expression once into a wrapper function of the report's
// script language and calls it afterwards.
//
// How a report evaluates an expression (the evaluator, frxReportEvaluator.h):
// first as a plain name (data field, system variable, report variable,
// global variable, script variable), otherwise through the cache:
//
//   "a + 1" in PascalScript becomes, as the cache's N-th expression,
//     function fr3fN: Variant; begin Result := a + 1 end; begin end.
//
// compiled into the cache's own script, whose parent is the report's script
// (so the expression sees the report's objects, functions and variables).
// Before the wrapper is compiled the expression is parsed alone, as one
// expression of the language: a text that would close the wrapper and add
// code of its own ("1 end; procedure P; begin ... end; function f: Variant;
// begin Result := 1") is refused as an error in the expression.

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

#include "common/frxErrors.h"
#include "script/fs_ivariant.h"

class TfrxReport;
class TfsProcVariable;
class TfsScript;

// ---- Bracketed expressions ------------------------------------------------------------

// The expression delimited by Open ... Close that starts at Start (a 0-based
// index where Open must stand): delimiters nest (unless Open equals Close),
// delimiters inside single- or double-quoted text do not count (an
// apostrophe inside double quotes and a double quote inside single quotes
// are plain characters). Found: true, Expr is the text between the
// delimiters and End the index of the last character of the closing
// delimiter. Not found (no opening delimiter at Start, or the text ends
// before the expression is closed): false, End = Start, Expr empty; an
// unclosed expression is thereby left to the caller as literal text.
bool frxGetBrackedVariableW(const QString &Text, const QString &Open, const QString &Close, int Start, int &End,
                            QString &Expr);

// ---- Errors ---------------------------------------------------------------------------------

// An expression error that the report has already added to its error list:
// an enclosing evaluation passes it on as it is.
class EfrxCalcError : public EfrxError
{
public:
    using EfrxError::EfrxError;
};

// ---- Application hooks ---------------------------------------------------------------------

// Optional hooks of the host application, all unset by default. Set them at
// start-up, before reports run.
struct TfrxFR2Events
{
    // Asked first for every plain name; a value it assigns (a valid QVariant,
    // Null included) resolves the name.
    std::function<void(const QString &Name, QVariant &Value)> OnGetValue;
    // Asked for a name in angle brackets that nothing resolves (Params holds
    // the name); while it is set, script variables are not looked up as
    // plain names.
    std::function<void(const QVariantList &Params, QVariant &Value)> OnGetScriptValue;
    // Called before a report's script is compiled.
    std::function<void(TfrxReport *Report)> OnPrepareScript;
};
TfrxFR2Events &frxFR2Events();

// ---- The expression cache -----------------------------------------------------------------

class TfrxExpressionCache
{
public:
    // MainScript: the report's script, the parent of the cache's own script.
    explicit TfrxExpressionCache(TfsScript *MainScript);
    ~TfrxExpressionCache();
    TfrxExpressionCache(const TfrxExpressionCache &) = delete;
    TfrxExpressionCache &operator=(const TfrxExpressionCache &) = delete;

    // The value of the expression, with the names of Scope visible (null:
    // the main script). On failure ErrorMsg says why and the value is Null:
    // a compile error as "Error in expression '<Expr>': <message>", a
    // run-time error as its message. An EfrxCalcError raised inside passes
    // through. Expressions are cached by their exact text.
    Variant Calc(const QString &Expr, QString &ErrorMsg, TfsScript *Scope = nullptr);
    // Forgets every compiled expression (the report prepares its script again).
    void Clear();
    int Count() const { return int(FExpressions.size()); }

    // The language of the wrappers: "PascalScript", "C++Script",
    // "BasicScript" or "JScript"; any other name is taken as PascalScript.
    QString ScriptLanguage = QStringLiteral("PascalScript");
    // The wrapper text of the N-th expression in a language.
    static QString WrapperText(const QString &Language, int N, const QString &Expr);
    // The script the wrappers are compiled into.
    TfsScript *Script() const { return FScript.get(); }

private:
    TfsProcVariable *Compile(const QString &Expr, QString &ErrorMsg);

    TfsScript *FMainScript;
    std::unique_ptr<TfsScript> FScript;
    QHash<QString, TfsProcVariable *> FExpressions;
};
