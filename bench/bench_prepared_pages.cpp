// The store of prepared pages at report scale: 10,000 pages of 30 objects
// each (ten rows of a band holding two text objects), written through the
// engine API as the engine writes them, then saved as a prepared report file,
// loaded again, rebuilt page by page and drawn.
//
//   BM_Build/0, /1          the engine's calls for all pages (file cache off / on,
//                           with the default 10 MB limit); counters: time per page,
//                           heap the store holds afterwards (MB)
//   BM_Save                 the whole store to a file; counter: file size (MB)
//   BM_SaveLoaded           the same for a store loaded from such a file, whose
//                           pages from the third on are still in that file
//   BM_Load                 LoadFromFile (pages stay in the file until shown) and
//                           destroying the loaded store
//   BM_Rebuild              GetPage of every page of the loaded file (each a
//                           rebuild; the page cache holds 50)
//   BM_RebuildFromText      the same objects made by reading the source object's
//                           stored text joined with the differences, as a text
//                           reader would: the peer of BM_Rebuild, same objects,
//                           same values, no parsed properties
//   BM_CachedGetPage        GetPage of a page in the cache (no rebuild: checked)
//   BM_Draw                 DrawPage of every page onto a 96 dpi image canvas
//
// BM_Rebuild and BM_RebuildFromText make the same objects with the same
// values from the same elements; they differ only in how the source
// object's properties reach each new object (replayed once parsed, or read
// as text every time).
//
// Figures, 2026-12-13, 2 cores of an AMD EPYC (2.6 GHz) shared with other
// builds (load average 4.4), RelWithDebInfo, ./build/bench/bench_prepared_pages
// (per page = CPU time / 10,000; 30 objects a page):
//   BM_Build/0 (file cache off)  305 ms   30 us per page   60.5 MB of heap held
//   BM_Build/1 (file cache on)   394 ms   39 us per page   14.0 MB of heap held
//   BM_Save                       28 ms   2.8 us per page   file 10.1 MB
//   BM_SaveLoaded                171 ms    17 us per page
//   BM_Load                       14 ms   1.3 us per page
//   BM_Rebuild                   713 ms    71 us per page
//   BM_RebuildFromText          1522 ms   152 us per page  (2.1x the parsed replay)
//   BM_CachedGetPage               5 ns   (no rebuild)
//   BM_Draw                     2188 ms   219 us per page

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <benchmark/benchmark.h>

#include "bench/frxBenchMain.h"

#include "common/frxXML.h"
#include "platform/frxCanvasQt.h"
#include "report/frxRegistration.h"
#include "report/model/frxBands.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/model/frxXMLSerializer.h"
#include "report/preview/frxPreviewPages.h"
#include "report/views/frxMemoView.h"

namespace {

constexpr int kPages = 10000;
constexpr int kRows = 10; // a band and two text objects per row: 30 objects a page

class TBenchEngine : public TfrxReportEngine
{
public:
    bool Run(bool, bool, TfrxReportPage *) override { return false; }
    bool Running() const override { return IsRunning; }
    bool IsRunning = false;
};

// Heap in use, in MB (what was freed before does not hide what is new).
double heapMB()
{
    return double(mallinfo2().uordblks) / 1048576.0;
}

// A report with one template page, and its store.
struct TBenchReport
{
    TfrxReport Report;
    TBenchEngine Engine;
    TfrxPreviewPages *Pages = nullptr;
    TfrxReportPage *Page = nullptr;
    TfrxMasterData *Band = nullptr;
    TfrxMemoView *Name = nullptr;
    TfrxMemoView *Amount = nullptr;

    explicit TBenchReport(bool fileCache, const QString &tempDir = QString())
    {
        frxRegisterReportClasses();
        Report.EngineOptions()->UseFileCache = fileCache;
        Report.EngineOptions()->TempDir = tempDir;
        Pages = dynamic_cast<TfrxPreviewPages *>(Report.PreviewPages());
        Pages->SetEngine(&Engine);
        Page = new TfrxReportPage(&Report);
        Page->SetName(QStringLiteral("Page1"));
        Band = new TfrxMasterData(Page);
        Band->SetName(QStringLiteral("MasterData1"));
        Band->SetHeight(22);
        Name = new TfrxMemoView(Band);
        Name->SetName(QStringLiteral("MemoName"));
        Name->SetBounds(0, 2, 300, 18);
        Name->Frame()->SetTyp(15);
        Amount = new TfrxMemoView(Band);
        Amount->SetName(QStringLiteral("MemoAmount"));
        Amount->SetBounds(320, 2, 120, 18);
        Amount->SetHAlign(haRight);
        Amount->Font()->SetStyle(1);
    }

    void Build()
    {
        Engine.IsRunning = true;
        Pages->Initialize();
        Pages->AddSourcePage(Page);
        Pages->BeginPass();
        for (int p = 0; p < kPages; ++p) {
            Pages->AddPage(Page);
            for (int r = 0; r < kRows; ++r) {
                Band->SetTop(22.0 * r);
                Name->SetText(QStringLiteral("Customer %1, row %2").arg(p).arg(r));
                Amount->SetText(QString::number(p * 10 + r) + QStringLiteral(".00"));
                Pages->AddObject(Band);
            }
        }
        Pages->Finish();
        Engine.IsRunning = false;
    }
};

QTemporaryDir &tempDir()
{
    static QTemporaryDir d;
    return d;
}

QString savedFile()
{
    return tempDir().filePath(QStringLiteral("bench.fp3"));
}

// The file every reading bench starts from, written once.
const QString &ensureSaved()
{
    static const QString name = [] {
        TBenchReport r(false);
        r.Build();
        r.Pages->SaveToFile(savedFile());
        return savedFile();
    }();
    return name;
}

void BM_Build(benchmark::State &state)
{
    const bool fileCache = state.range(0) != 0;
    double added = 0;
    for (auto _ : state) {
        const double before = heapMB();
        auto r = std::make_unique<TBenchReport>(fileCache, tempDir().path());
        r->Build();
        added = heapMB() - before;
        benchmark::DoNotOptimize(r->Pages->GetCount());
        state.PauseTiming(); // destroying the report is not part of the build
        r.reset();
        state.ResumeTiming();
    }
    state.counters["us_per_page"] =
        benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["store_MB"] = added;
}

void BM_Save(benchmark::State &state)
{
    TBenchReport r(false);
    r.Build();
    const QString file = tempDir().filePath(QStringLiteral("save.fp3"));
    for (auto _ : state)
        r.Pages->SaveToFile(file);
    state.counters["us_per_page"] =
        benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["file_MB"] = QFile(file).size() / 1048576.0;
}

void BM_SaveLoaded(benchmark::State &state)
{
    TBenchReport r(false);
    r.Pages->LoadFromFile(ensureSaved(), true);
    const QString file = tempDir().filePath(QStringLiteral("resave.fp3"));
    for (auto _ : state)
        r.Pages->SaveToFile(file);
    state.counters["us_per_page"] =
        benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Load(benchmark::State &state)
{
    const QString file = ensureSaved();
    for (auto _ : state) {
        TBenchReport r(false);
        r.Pages->LoadFromFile(file, true);
        benchmark::DoNotOptimize(r.Pages->GetCount());
    }
    state.counters["us_per_page"] =
        benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Rebuild(benchmark::State &state)
{
    TBenchReport r(false);
    r.Pages->LoadFromFile(ensureSaved(), true);
    for (auto _ : state)
        for (int i = 0; i < kPages; ++i)
            benchmark::DoNotOptimize(r.Pages->GetPage(i));
    state.counters["us_per_page"] =
        benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RebuildFromText(benchmark::State &state)
{
    TBenchReport r(false);
    r.Pages->LoadFromFile(ensureSaved(), true);
    TfrxXMLItem *pages = r.Pages->Document()->Root()->FindItem(QStringLiteral("previewpages"));
    // The stored text of each source object, as a text reader would join it.
    QHash<QString, QString> sourceText;
    TfrxXMLSerializer w;
    for (const QString &alias : r.Pages->Dictionary().SortedNames())
        sourceText.insert(alias, w.WriteComponentStr(r.Pages->GetObject(alias)));
    for (auto _ : state) {
        for (int i = 0; i < kPages; ++i) {
            TfrxXMLItem *item = r.Pages->PageItem(i);
            TfrxReportPage page(nullptr);
            page.Assign(r.Pages->SourcePage(0));
            TfrxXMLSerializer s;
            s.SetOwner(&page);
            for (int b = 0; b < item->Count(); ++b) {
                TfrxXMLItem *bandItem = item->Items(b);
                TfrxComponent *band =
                    s.ReadComponentStr(&page, sourceText.value(bandItem->Name()) + u' ' + bandItem->Text(), true);
                for (int m = 0; m < bandItem->Count(); ++m) {
                    TfrxXMLItem *memoItem = bandItem->Items(m);
                    s.ReadComponentStr(band, sourceText.value(memoItem->Name()) + u' ' + memoItem->Text(), true);
                }
            }
            page.AlignChildren();
            benchmark::DoNotOptimize(page.Objects().size());
        }
    }
    state.counters["us_per_page"] =
        benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CachedGetPage(benchmark::State &state)
{
    TBenchReport r(false);
    r.Pages->LoadFromFile(ensureSaved(), true);
    r.Pages->GetPage(7);
    const qint64 built = r.Pages->RebuildCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(r.Pages->GetPage(7));
    if (r.Pages->RebuildCount() != built)
        state.SkipWithError("a cached page was rebuilt");
}

void BM_Draw(benchmark::State &state)
{
    TBenchReport r(false);
    r.Pages->LoadFromFile(ensureSaved(), true);
    TfrxImageCanvas canvas(794, 1123);
    for (auto _ : state)
        for (int i = 0; i < kPages; ++i)
            r.Pages->DrawPage(i, &canvas, 1, 1, 0, 0);
    state.counters["us_per_page"] =
        benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Build)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SaveLoaded)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RebuildFromText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CachedGetPage);
BENCHMARK(BM_Draw)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

FRX_BENCHMARK_MAIN()
