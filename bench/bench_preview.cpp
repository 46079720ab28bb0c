// The preview window on a 2,000-page report (A5 landscape pages, four rows of
// one text each), on the offscreen platform. No peer: the figures are the
// time a user waits.
//
// - FirstPageShownWhilePreparing: ShowReport opens the (modeless) window and
//   prepares inside its loop; the time runs from the moment the store holds
//   the first complete page (the engine begins the second) to the moment the
//   workspace has drawn it. The run is then
//   cancelled. Target: under 100 ms.
// - FirstPageShownOfPreparedReport: a window opened over the 2,000 prepared
//   pages (layout of every page size included) until page 1 is drawn.
// - Repaint/<mode>: one full repaint of the workspace (1200 x 900) at 100 %,
//   page width, whole page, and 25 % with many pages in a row.
//
// Run: build/bench/bench_preview --benchmark_min_time=0.2
//
// Figures of 2026-12-13, RelWithDebInfo, 2 shared cores (load average ~9):
//   FirstPageShownWhilePreparing   3.74 ms
//   FirstPageShownOfPreparedReport 16.6 ms
//   Repaint mode 0 (100 %)         1.33 ms, 2 pages drawn
//   Repaint mode 1 (page width)    1.21 ms, 2 pages
//   Repaint mode 2 (whole page)    1.36 ms, 2 pages
//   Repaint mode 3 (25 %, many)    4.69 ms, 30 pages

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/frxBenchMain.h"
#include "report/frxRegistration.h"
#include "report/model/frxBands.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPreview.h"
#include "report/preview/frxPreviewForm.h"
#include "report/views/frxMemoView.h"

namespace {

constexpr int kPages = 2000;

std::unique_ptr<TfrxReport> makeReport()
{
    frxRegisterReportClasses();
    auto r = std::make_unique<TfrxReport>();
    r->EngineOptions()->NewSilentMode = simSilent;
    r->PreviewOptions()->Maximized = false;
    auto *page = new TfrxReportPage(r.get());
    page->SetName(QStringLiteral("Page1"));
    page->SetOrientation(poLandscape);
    page->SetPaperWidth(210);
    page->SetPaperHeight(148);
    page->SetLeftMargin(10);
    page->SetTopMargin(10);
    page->SetRightMargin(10);
    page->SetBottomMargin(10);
    auto *band = new TfrxMasterData(page);
    band->SetName(QStringLiteral("MasterData1"));
    band->SetHeight(100);
    band->SetRowCount(kPages * 4);
    auto *memo = new TfrxMemoView(band);
    memo->SetName(QStringLiteral("Memo1"));
    memo->SetBounds(10, 10, 300, 30);
    memo->Font()->SetName(QStringLiteral("Liberation Sans"));
    memo->SetText(QStringLiteral("Row [Line]"));
    return r;
}

TfrxReport &preparedReport()
{
    static std::unique_ptr<TfrxReport> r = [] {
        auto p = makeReport();
        p->PrepareReport();
        return p;
    }();
    return *r;
}

void BM_FirstPageShownWhilePreparing(benchmark::State &state)
{
    for (auto _ : state) {
        auto r = makeReport();
        r->PreviewOptions()->Modal = false;
        QElapsedTimer sinceFirst;
        qint64 ns = -1;
        bool stopped = false;
        r->OnProgress = [&](TfrxReport *, TfrxProgressType t, int p) {
            // Page 2 begun: page 1 is complete in the store.
            if (t == ptRunning && p == 2 && !sinceFirst.isValid())
                sinceFirst.start();
        };
        r->OnPreview = [&](TfrxReport *rep) {
            auto *form = dynamic_cast<TfrxPreviewForm *>(rep->PreviewForm());
            form->resize(1200, 900);
            form->Preview()->Workspace()->OnPageDrawn = [&, rep](int i) {
                if (i == 0 && ns < 0 && sinceFirst.isValid()) {
                    ns = sinceFirst.nsecsElapsed();
                    rep->SetTerminated(true);
                }
            };
        };
        r->OnProgressStop = [&](TfrxReport *, TfrxProgressType, int) { stopped = true; };
        r->ShowReport();
        QElapsedTimer guard;
        guard.start();
        while (!stopped && guard.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (ns < 0) {
            state.SkipWithError("the first page was not drawn during the preparation");
            break;
        }
        state.SetIterationTime(double(ns) / 1e9);
        r.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_FirstPageShownWhilePreparing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FirstPageShownOfPreparedReport(benchmark::State &state)
{
    TfrxReport &r = preparedReport();
    for (auto _ : state) {
        TfrxPreviewForm form;
        bool drawn = false;
        form.Preview()->Workspace()->OnPageDrawn = [&](int i) { drawn = drawn || i == 0; };
        form.Init(&r);
        form.resize(1200, 900);
        form.show();
        QCoreApplication::processEvents();
        form.Preview()->Workspace()->viewport()->repaint();
        if (!drawn)
            state.SkipWithError("page 1 was not drawn");
    }
}
BENCHMARK(BM_FirstPageShownOfPreparedReport)->Unit(benchmark::kMillisecond);

void BM_Repaint(benchmark::State &state)
{
    TfrxReport &r = preparedReport();
    TfrxPreviewForm form;
    form.Init(&r);
    form.resize(1200, 900);
    form.show();
    QCoreApplication::processEvents();
    TfrxPreview *p = form.Preview();
    switch (state.range(0)) {
    case 0: p->SetZoom(1); break;
    case 1: p->SetZoomMode(zmPageWidth); break;
    case 2: p->SetZoomMode(zmWholePage); break;
    default:
        p->SetZoom(0.25);
        p->SetZoomMode(zmManyPages);
        break;
    }
    p->SetPageNo(1000);
    QCoreApplication::processEvents();
    int drawn = 0;
    p->Workspace()->OnPageDrawn = [&](int) { ++drawn; };
    for (auto _ : state)
        p->Workspace()->viewport()->repaint();
    state.counters["pages_drawn"] = benchmark::Counter(double(drawn), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Repaint)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->ArgNames({"mode"})->Unit(benchmark::kMillisecond);

} // namespace

FRX_BENCHMARK_MAIN()
