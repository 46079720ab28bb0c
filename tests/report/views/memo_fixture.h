#pragma once

// A small evaluator for text object tests: names map to values, numbers
// evaluate to themselves, "Boom" raises an error; it also serves fields,
// global variables and the published value.

#include <QHash>
#include <QStringList>
#include <QVariant>

#include <ostream>

#include "common/frxErrors.h"
#include "common/frxFormat.h"
#include "report/model/frxDataSets.h"
#include "report/views/frxEvaluator.h"
#include "report/views/frxMemoView.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// A data source for bound memos, under the user name "Data".
class TMemoTestDataSet : public TfrxUserDataSet
{
public:
    explicit TMemoTestDataSet(TfrxComponent *AOwner = nullptr) : TfrxUserDataSet(AOwner)
    {
        SetUserName(QStringLiteral("Data"));
    }
};

} // namespace

class TMemoTestEvaluator : public TfrxExpressionEvaluator, public TfrxMemoDataHost
{
public:
    QHash<QString, QVariant> Vars;
    QHash<QString, QVariant> Globals;
    QHash<QString, QVariant> Fields;
    QStringList Calls;
    QVariant Local;

    QVariant Calc(const QString &Expr) override
    {
        Calls << Expr;
        if (Expr == QLatin1String("Boom"))
            throw EfrxError(QStringLiteral("Error in expression Boom"));
        auto it = Vars.constFind(Expr);
        if (it != Vars.constEnd())
            return *it;
        bool ok = false;
        const double d = Expr.toDouble(&ok);
        if (ok)
            return d;
        return QVariant();
    }
    QHash<QString, QByteArray> Blobs;

    bool IsBlobField(TfrxComponent *, const QString &Field) override { return Blobs.contains(Field); }
    QByteArray BlobData(TfrxComponent *, const QString &Field) override { return Blobs.value(Field); }
    QVariant FieldValue(TfrxComponent *, const QString &Field) override { return Fields.value(Field); }
    QString FieldDisplayText(TfrxComponent *, const QString &Field) override
    {
        return Fields.value(Field).toString();
    }
    bool GlobalVariable(const QString &Name, QVariant &Value) override
    {
        auto it = Globals.constFind(Name);
        if (it == Globals.constEnd())
            return false;
        Value = *it;
        return true;
    }
    void SetLocalValue(const QVariant &Value) override { Local = Value; }
};

// Pins the number and date formatting to the English settings for a test.
class TEnglishFormats
{
public:
    TEnglishFormats() : FSaved(frxFormatSettings()) { frxSetFormatSettings(TFormatSettings::English()); }
    ~TEnglishFormats() { frxSetFormatSettings(FSaved); }

private:
    TFormatSettings FSaved;
};

// The text of a memo without its final line break.
inline QString MemoText(const TfrxCustomMemoView &m)
{
    QString s = m.Text();
    if (s.endsWith(QLatin1String("\r\n")))
        s.chop(2);
    return s;
}

// One run of a memo for the current row: BeforePrint, GetData; the text;
// then AfterPrint.
inline QString RunRow(TfrxCustomMemoView &m)
{
    m.BeforePrint();
    m.GetData();
    const QString t = MemoText(m);
    m.AfterPrint();
    return t;
}
