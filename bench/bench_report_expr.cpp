// Report expressions and aggregates: TfrxReport::Calc of an expression that
// is already compiled (the path every bracketed expression of every memo
// takes on every row), of a plain name, the first compile of distinct
// expressions, and the aggregate intake per data row. No peer: nothing else
// here evaluates report expressions.
//
//   calc "<a> + <b>"   a cached wrapper function calling Get twice; a and b
//                      are report variables holding the numbers 1 and 2
//                      (plain values), or the texts "1" and "2" (each read
//                      is then an expression of its own, itself cached)
//   calc "a"           a report variable resolved as a plain name
//   calc "1 + 2"       a cached wrapper without names
//   compile/N          N distinct expressions compiled from an empty cache
//                      (time per expression)
//   intake             AddValue of one row into five accumulators (SUM, AVG,
//                      MIN, MAX over <DS."N">, COUNT), per row
//
// Figures: see the end of this comment once measured.

#include <benchmark/benchmark.h>

#include "bench/frxBenchMain.h"
#include "report/engine/frxAggregate.h"
#include "report/engine/frxReportScript.h"
#include "report/frxRegistration.h"
#include "report/model/frxBands.h"
#include "report/model/frxDataSets.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/views/frxMemoView.h"

namespace {

struct BenchReport
{
    BenchReport()
    {
        frxRegisterReportClasses();
        Report.EngineOptions()->NewSilentMode = simSilent;
        Page = new TfrxReportPage(&Report);
        Page->SetName(QStringLiteral("Page1"));
        Data = new TfrxMasterData(Page);
        Data->SetName(QStringLiteral("MasterData1"));
        Footer = new TfrxFooter(Page);
        Footer->SetName(QStringLiteral("Footer1"));
        Data->Footer = Footer;
        auto *memo = new TfrxMemoView(Footer);
        memo->SetName(QStringLiteral("Totals"));
        memo->SetText(QStringLiteral("[SUM(<DS.\"N\">)] [AVG(<DS.\"N\">)] [MIN(<DS.\"N\">)] [MAX(<DS.\"N\">)] [COUNT()]"));
        DS.SetUserName(QStringLiteral("DS"));
        DS.SetFields({QStringLiteral("N")});
        DS.SetRangeEnd(reCount);
        DS.SetRangeEndCount(1000000);
        DS.OnGetValue = [this](const QString &, QVariant &v) { v = DS.RecNo() % 100; };
        Data->SetDataSet(&DS);
        Report.DataSets()->Add(&DS);
        Report.PrepareScript();
    }
    TfrxReport Report;
    TfrxReportPage *Page = nullptr;
    TfrxMasterData *Data = nullptr;
    TfrxFooter *Footer = nullptr;
    TfrxUserDataSet DS{nullptr};
};

void calcLoop(benchmark::State &state, TfrxReport &r, const QString &expr)
{
    r.Calc(expr); // compiled once
    for (auto _ : state)
        benchmark::DoNotOptimize(r.Calc(expr));
}

void BM_CalcVarsAsValues(benchmark::State &state)
{
    BenchReport b;
    b.Report.Variables()->SetValue(QStringLiteral("a"), 1);
    b.Report.Variables()->SetValue(QStringLiteral("b"), 2);
    calcLoop(state, b.Report, QStringLiteral("<a> + <b>"));
}
BENCHMARK(BM_CalcVarsAsValues);

void BM_CalcVarsAsExpressions(benchmark::State &state)
{
    BenchReport b;
    b.Report.Variables()->SetValue(QStringLiteral("a"), QStringLiteral("1"));
    b.Report.Variables()->SetValue(QStringLiteral("b"), QStringLiteral("2"));
    calcLoop(state, b.Report, QStringLiteral("<a> + <b>"));
}
BENCHMARK(BM_CalcVarsAsExpressions);

void BM_CalcPlainName(benchmark::State &state)
{
    BenchReport b;
    b.Report.Variables()->SetValue(QStringLiteral("a"), 1);
    calcLoop(state, b.Report, QStringLiteral("a"));
}
BENCHMARK(BM_CalcPlainName);

void BM_CalcConstantExpression(benchmark::State &state)
{
    BenchReport b;
    calcLoop(state, b.Report, QStringLiteral("1 + 2"));
}
BENCHMARK(BM_CalcConstantExpression);

void BM_CompileDistinct(benchmark::State &state)
{
    BenchReport b;
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        b.Report.PrepareScript();
        state.ResumeTiming();
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(b.Report.Calc(QStringLiteral("%1 + 1").arg(i)));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CompileDistinct)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_AggregateIntake(benchmark::State &state)
{
    BenchReport b;
    TfrxAggregateList list(&b.Report);
    b.Page->SubBands = {b.Data};
    list.AddItems(b.Page);
    b.DS.First();
    for (auto _ : state) {
        list.AddValue(b.Data);
        b.DS.Next();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["items"] = list.Count();
}
BENCHMARK(BM_AggregateIntake);

} // namespace

FRX_BENCHMARK_MAIN();
