#pragma once

// What views ask of the running report: evaluating expressions, the script
// language (for quoting text values), the current "self" object of scripts
// and the binary fields of bound data sources.
//
// The report attaches its evaluator with frxSetEvaluator(report, e); a view
// uses its own evaluator when one was set on it (tests, tools), else the
// evaluator attached to its report, else none (expressions stay as they are).

#include <QByteArray>
#include <QString>
#include <QVariant>

class TfrxComponent;

class TfrxExpressionEvaluator
{
public:
    virtual ~TfrxExpressionEvaluator() = default;

    // The value of an expression for the current data row. Errors are the
    // evaluator's to report (it may raise EfrxError).
    virtual QVariant Calc(const QString &Expr) = 0;
    // "PascalScript", "C++Script", "BasicScript" or "JScript".
    virtual QString ScriptLanguage() const { return QStringLiteral("PascalScript"); }
    // The object whose expressions are being evaluated (scripts' Self).
    virtual void SetCurrentObject(TfrxComponent *Obj) { (void)Obj; }

    // Bound data: whether a field of a data source is a binary (BLOB) field
    // and its bytes for the current row.
    virtual bool IsBlobField(TfrxComponent *DataSet, const QString &Field)
    {
        (void)DataSet; (void)Field;
        return false;
    }
    virtual QByteArray BlobData(TfrxComponent *DataSet, const QString &Field)
    {
        (void)DataSet; (void)Field;
        return QByteArray();
    }
};

// The evaluator attached to a report object (null detaches). The report
// detaches before it is destroyed.
void frxSetEvaluator(const TfrxComponent *Report, TfrxExpressionEvaluator *Evaluator);
TfrxExpressionEvaluator *frxGetEvaluator(const TfrxComponent *Report);

// The index of the "]" that closes the "[" at Start: brackets nest, brackets
// inside single- or double-quoted text do not count. -1 when not closed.
int frxFindClosingBracket(const QString &S, int Start, QChar Open = u'[', QChar Close = u']');

// Text of an expression value as inserted into texts: strings as they are,
// whole numbers without decimals, other numbers with up to 15 significant
// digits, booleans "True"/"False", dates and times as FormatDateTime's
// default form, null and empty values as "".
QString frxVariantToText(const QVariant &V);

// Replaces every bracketed expression in Expr by the text of its value,
// scanning left to right; inserted text is not scanned again. An unclosed
// "[" ends the scan. Without an evaluator the text is returned unchanged.
QString frxExpandVariables(const QString &Expr, TfrxExpressionEvaluator *Evaluator);

// A text as a string literal of a script language: "PascalScript" and
// "BasicScript" wrap it in their quote and double the inner quotes (single
// quotes for PascalScript, double for BasicScript); "C++Script", "JScript"
// and any other language put a backslash before each backslash and double
// quote and wrap it in double quotes.
QString frxQuoteScriptString(const QString &S, const QString &Language);
