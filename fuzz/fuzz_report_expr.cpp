// Report expressions: bracket extraction over any text, with any pair of
// delimiters, then every expression found evaluated through TfrxReport::Calc
// in the report's language, as a memo's text would be; and the same text as
// the memo of a data band's footer, searched for aggregate calls, which then
// take two rows.
//
// Input: the first byte chooses the script language (bits 0-1) and the
// delimiters (bits 2-3: "[" "]", "<" ">", "{" "}" or the two-character pair
// "[%" "%]"); the rest is UTF-8 text. A line "V=..." in the text becomes the
// value of the report variable V, which may name itself, other variables or
// aggregates; the variables a and b hold the expressions 1 and 2, and the
// source DS (fields N and S) has two rows.
//
// Holds for every input: the extraction stays inside the text and gives
// back exactly what stands between the delimiters; Calc either answers or
// raises EfrxError; nothing crashes, loops without end or overflows the stack.
#include <cstdlib>

#include "fuzz/frxFuzz.h"
#include "report/engine/frxAggregate.h"
#include "report/engine/frxVariables.h"
#include "report/model/frxBands.h"
#include "report/model/frxDataSets.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/views/frxMemoView.h"

namespace {

const char *const kLanguages[] = {"PascalScript", "C++Script", "BasicScript", "JScript"};
const char *const kEmptyPrograms[] = {"begin end.", "{}", "Dim Unused", ""};
const char *const kDelimiters[][2] = {{"[", "]"}, {"<", ">"}, {"{", "}"}, {"[%", "%]"}};

// Bounds that keep one input fast: expressions evaluated, text scanned.
constexpr int kMaxExpressions = 32;
constexpr int kMaxTextLength = 16384;

void check(bool Holds)
{
    if (!Holds)
        std::abort();
}

} // namespace

FRX_FUZZ_TARGET(report_expr)
{
    if (Size < 1)
        return;
    const int language = Data[0] & 3;
    const QString open = QString::fromLatin1(kDelimiters[(Data[0] >> 2) & 3][0]);
    const QString close = QString::fromLatin1(kDelimiters[(Data[0] >> 2) & 3][1]);
    const QString text = QString::fromUtf8(frxFuzzBytes(Data + 1, Size - 1)).left(kMaxTextLength);

    // Extraction first: every position, found or not, must give a sound answer.
    QStringList found;
    for (int start = 0; start < text.size(); ++start) {
        int end = -1;
        QString expr;
        const bool ok = frxGetBrackedVariableW(text, open, close, start, end, expr);
        if (!ok) {
            check(end == start && expr.isEmpty());
            continue;
        }
        check(text.mid(start, open.size()) == open);
        check(end >= start + int(open.size() + close.size()) - 1 && end < text.size());
        check(text.mid(end - close.size() + 1, close.size()) == close);
        check(expr == text.mid(start + open.size(), end - close.size() + 1 - start - open.size()));
        if (found.size() < kMaxExpressions)
            found << expr;
        start = end; // the next expression starts after this one, as in a memo
    }

    // The source outlives the report that lists it.
    TfrxUserDataSet ds(nullptr);
    ds.SetUserName(QStringLiteral("DS"));
    ds.SetFields({QStringLiteral("N"), QStringLiteral("S")});
    ds.SetRangeEnd(reCount);
    ds.SetRangeEndCount(2);
    ds.OnGetValue = [&ds](const QString &Field, QVariant &Value) {
        Value = Field == u"N" ? QVariant(ds.RecNo() + 1) : QVariant(QStringLiteral("row"));
    };
    TfrxReport r;
    r.EngineOptions()->NewSilentMode = simSilent;
    r.SetScriptLanguage(QString::fromLatin1(kLanguages[language]));
    r.SetScriptText({QString::fromLatin1(kEmptyPrograms[language])});
    r.Variables()->SetValue(QStringLiteral("a"), QStringLiteral("1"));
    r.Variables()->SetValue(QStringLiteral("b"), QStringLiteral("2"));
    for (const QString &line : text.split(u'\n'))
        if (line.size() > 2 && line.at(1) == u'=' && line.at(0).isLetter())
            r.Variables()->SetValue(line.left(1), line.mid(2));

    r.DataSets()->Add(&ds);
    auto *page = new TfrxReportPage(&r);
    page->SetName(QStringLiteral("Page1"));
    auto *data = new TfrxMasterData(page);
    data->SetName(QStringLiteral("MasterData1"));
    data->SetDataSet(&ds);
    auto *footer = new TfrxFooter(page);
    footer->SetName(QStringLiteral("Footer1"));
    data->Footer = footer;
    page->SubBands = {data};
    auto *memo = new TfrxMemoView(footer);
    memo->SetName(QStringLiteral("Memo1"));
    memo->SetExpressionDelimiters(open + u',' + close);
    memo->SetText(text);
    if (!r.PrepareScript())
        return;

    ds.First();
    for (const QString &expr : std::as_const(found)) {
        r.CurObject = memo->Name();
        try {
            r.Calc(expr);
        } catch (const EfrxError &) {
            // an error in the expression is an answer too
        }
    }

    TfrxAggregateList aggregates(&r);
    aggregates.AddItems(page);
    for (ds.First(); !ds.Eof(); ds.Next()) {
        try {
            aggregates.AddValue(data);
        } catch (const EfrxError &) {
            // a row whose expression fails is reported, not taken
        }
    }
    for (int i = 0; i < aggregates.Count(); ++i) {
        try {
            aggregates.Items(i)->Value(0);
        } catch (const EfrxError &) {
            // the average of texts has no value: an error of the footer's expression
        }
    }
}
