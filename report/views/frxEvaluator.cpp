/*
 * Keeps a process-wide map from report component to its expression evaluator, guarded by one
 * mutex, with a per-thread cache of the last lookup that stays valid until a generation counter
 * moves. Every attach or detach bumps that counter. The rest is text work for expressions: finding
 * a matching bracket while skipping quoted text, turning a QVariant into display text, replacing
 * bracketed expressions in a string by their computed values, and quoting a string as a literal of
 * a script language.
 */
#include "report/views/frxEvaluator.h"

#include <QHash>
#include <QMutex>

#include <atomic>
#include <cmath>
#include <cstdint>

#include "common/frxErrors.h"
#include "common/frxFormat.h"

namespace {

QMutex &evalLock()
{
    static QMutex m;
    return m;
}

QHash<const TfrxComponent *, TfrxExpressionEvaluator *> &evalMap()
{
    static QHash<const TfrxComponent *, TfrxExpressionEvaluator *> m;
    return m;
}

// Every change of the map counts here; a thread's last answer stays good
// while the count has not moved (each memo asks several times per row).
std::atomic<std::uint64_t> evalGeneration{1};

// Plain data, zero at the start of each thread (no initialiser to run on each access).
struct TLastEvaluator
{
    std::uint64_t Generation;
    const TfrxComponent *Report;
    TfrxExpressionEvaluator *Evaluator;
};
// The counter starts at 1 and only grows, so a fresh thread's zero Generation never matches and
// its first lookup always goes to the map.
thread_local TLastEvaluator lastEvaluator;

} // namespace

void frxSetEvaluator(const TfrxComponent *Report, TfrxExpressionEvaluator *Evaluator)
{
    if (!Report)
        return;
    QMutexLocker l(&evalLock());
    if (Evaluator)
        evalMap().insert(Report, Evaluator);
    else
        evalMap().remove(Report);
    // Bumped after the change and before the lock is released, so every thread's cached answer
    // from before the change stops matching.
    evalGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// Changes each time an evaluator is attached or detached (frxViews.cpp
// remembers answers while it has not moved).
std::uint64_t frxEvaluatorGeneration()
{
    return evalGeneration.load(std::memory_order_acquire);
}

TfrxExpressionEvaluator *frxGetEvaluator(const TfrxComponent *Report)
{
    if (!Report)
        return nullptr;
    const std::uint64_t generation = evalGeneration.load(std::memory_order_acquire);
    TLastEvaluator &last = lastEvaluator;
    // A null answer is cached too, so a report with no evaluator keeps getting null without
    // locking until the counter moves.
    if (last.Generation == generation && last.Report == Report)
        return last.Evaluator;
    QMutexLocker l(&evalLock());
    TfrxExpressionEvaluator *e = evalMap().value(Report, nullptr);
    // The generation was read before locking; if a change slipped in between, the stored
    // generation is already old and the next call looks again.
    last = TLastEvaluator{generation, Report, e};
    return e;
}

int frxFindClosingBracket(const QString &S, int Start, QChar Open, QChar Close)
{
    int depth = 0;
    QChar quote;
    // Either quote character opens a run that only the same character ends, and brackets inside it
    // do not count. For S = "[a']'b]" from 0, depth becomes 1 at 0, the ']' at 3 is quoted, and 6
    // is returned. An unbalanced or unterminated input gives -1.
    for (int i = Start; i < S.size(); ++i) {
        const QChar c = S.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == Open) {
            ++depth;
        } else if (c == Close) {
            if (--depth == 0)
                return i;
        }
    }
    return -1;
}

QString frxVariantToText(const QVariant &V)
{
    if (!V.isValid() || V.isNull())
        return QString();
    switch (V.typeId()) {
    // Texts and integers (most field values) as they are held.
    case QMetaType::QString: return *static_cast<const QString *>(V.constData());
    case QMetaType::Int: return QString::number(*static_cast<const int *>(V.constData()));
    case QMetaType::Bool: return V.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = V.toDouble();
        // Whole values print without a fraction, so 3.0 gives "3" while 2.5 gives "2.5". NaN,
        // infinities and magnitudes of 1e15 or more take the 15-digit form.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<long long>(d));
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime: {
        // Dates as the user's settings write them, like the script's own text of a date.
        const QDateTime dt = V.typeId() == QMetaType::QDate   ? QDateTime(V.toDate(), QTime(0, 0))
                             : V.typeId() == QMetaType::QTime ? QDateTime(QDate(1899, 12, 30), V.toTime())
                                                              : V.toDateTime();
        try {
            return FormatDateTime(QString(), frxQDateTimeToTDateTime(dt));
        } catch (const EfrxError &) {
            return V.toString();
        }
    }
    default: return V.toString();
    }
}

QString frxExpandVariables(const QString &Expr, TfrxExpressionEvaluator *Evaluator)
{
    if (!Evaluator)
        return Expr;
    QString s = Expr;
    int i = 0;
    while (i < s.size()) {
        const int open = s.indexOf(u'[', i);
        if (open < 0)
            break;
        const int close = frxFindClosingBracket(s, open);
        if (close < 0)
            break;
        const QString expr = s.mid(open + 1, close - open - 1);
        const QString value = frxVariantToText(Evaluator->Calc(expr));
        s.replace(open, close - open + 1, value);
        // Scanning resumes after the inserted value, so brackets inside a value are not expanded
        // again. For "a[x]b" with x giving "[y]", the result is "a[y]b" and the next search starts
        // at 4. An unmatched bracket stops all further expansion.
        i = open + value.size();
    }
    return s;
}

QString frxQuoteScriptString(const QString &S, const QString &Language)
{
    // PascalScript doubles single quotes, so it's becomes 'it''s'. BasicScript doubles double
    // quotes, and any other language escapes a backslash or double quote with a backslash, so a"b
    // becomes "a\"b".
    if (Language.compare(QLatin1StringView("PascalScript"), Qt::CaseInsensitive) == 0) {
        QString r = S;
        r.replace(u'\'', QLatin1StringView("''"));
        return u'\'' + r + u'\'';
    }
    if (Language.compare(QLatin1StringView("BasicScript"), Qt::CaseInsensitive) == 0) {
        QString r = S;
        r.replace(u'"', QLatin1StringView("\"\""));
        return u'"' + r + u'"';
    }
    QString r;
    r.reserve(S.size() + 2);
    r += u'"';
    for (QChar c : S) {
        if (c == u'\\' || c == u'"')
            r += u'\\';
        r += c;
    }
    r += u'"';
    return r;
}
