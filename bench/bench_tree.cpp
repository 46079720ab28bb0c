// Component tree over a report of 100,000 objects: building it with
// generated names, renaming, and lookup by name (found through the report's
// name index, missing, from a page by walking, and with names equal up to
// case, which makes the report walk too). The walk is also timed against a
// plain scan of AllObjects with a case-insensitive compare, as a peer.
//
// Figures (Debian 12, -O2, 2 shared and busy cores, CPU time; 100,000
// objects in 100 bands):
//   build the report naming every object with CreateUniqueName  240 ms (~2.4 us/object)
//   destroy it                                                   160 ms
//   FindObject on the report, found / missing                    64 ns / 60 ns
//   FindObject from the page (walks all 100,000)                 4.6 ms
//   peer: AllObjects + case-insensitive compare                  19 ms
//   rename one object / refuse a duplicate (exception)           0.4 us / 2.6 us
//   one more object with CreateUniqueName                        1.7 us
// Rerun with: bench_tree --benchmark_min_time=0.2

#include <benchmark/benchmark.h>

#include <memory>

#include "report/model/frxComponent.h"

namespace {

// Stand-ins recognised by their class names, as the real classes are.
class TfrxReport : public TfrxComponent
{
    FRX_DECLARE_CLASS(TfrxReport, TfrxComponent)
public:
    explicit TfrxReport(TfrxComponent *AOwner = nullptr) : TfrxComponent(AOwner) {}
};
class TfrxPage : public TfrxComponent
{
    FRX_DECLARE_CLASS(TfrxPage, TfrxComponent)
public:
    explicit TfrxPage(TfrxComponent *AOwner) : TfrxComponent(AOwner) {}
};
class TfrxBand : public TfrxComponent
{
    FRX_DECLARE_CLASS(TfrxBand, TfrxComponent)
public:
    explicit TfrxBand(TfrxComponent *AOwner) : TfrxComponent(AOwner) {}
};
class TfrxMemoView : public TfrxComponent
{
    FRX_DECLARE_CLASS(TfrxMemoView, TfrxComponent)
public:
    explicit TfrxMemoView(TfrxComponent *AOwner) : TfrxComponent(AOwner) {}
};
FRX_IMPLEMENT_COMPONENT(TfrxReport, TfrxComponent)
void TfrxReport::DeclareProperties(TfrxDeclare<TfrxReport> &) {}
FRX_IMPLEMENT_COMPONENT(TfrxPage, TfrxComponent)
void TfrxPage::DeclareProperties(TfrxDeclare<TfrxPage> &) {}
FRX_IMPLEMENT_COMPONENT(TfrxBand, TfrxComponent)
void TfrxBand::DeclareProperties(TfrxDeclare<TfrxBand> &) {}
FRX_IMPLEMENT_COMPONENT(TfrxMemoView, TfrxComponent)
void TfrxMemoView::DeclareProperties(TfrxDeclare<TfrxMemoView> &) {}

constexpr int kObjects = 100000;
constexpr int kBands = 100;

struct TBigReport
{
    std::unique_ptr<TfrxReport> Report = std::make_unique<TfrxReport>();
    TfrxPage *Page = nullptr;
    TfrxComponent *LastMemo = nullptr;

    TBigReport()
    {
        Report->SetName(QStringLiteral("frxReport1"));
        Page = new TfrxPage(Report.get());
        Page->CreateUniqueName();
        TfrxBand *band = nullptr;
        for (int i = 0; i < kObjects; ++i) {
            if (i % (kObjects / kBands) == 0) {
                band = new TfrxBand(Page);
                band->CreateUniqueName();
            }
            auto *m = new TfrxMemoView(band);
            m->CreateUniqueName();
            LastMemo = m;
        }
    }
};

TBigReport &bigReport()
{
    static TBigReport r;
    return r;
}

void BM_BuildWithUniqueNames(benchmark::State &state)
{
    for (auto _ : state) {
        TBigReport r;
        benchmark::DoNotOptimize(r.LastMemo);
        state.PauseTiming();
        r.Report.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_BuildWithUniqueNames)->Unit(benchmark::kMillisecond);

void BM_DestroyReport(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto r = std::make_unique<TBigReport>();
        state.ResumeTiming();
        r.reset();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_DestroyReport)->Unit(benchmark::kMillisecond);

void BM_FindObjectIndexed(benchmark::State &state)
{
    TBigReport &r = bigReport();
    const QString name = QStringLiteral("memo99999");
    for (auto _ : state)
        benchmark::DoNotOptimize(r.Report->FindObject(name));
}
BENCHMARK(BM_FindObjectIndexed);

void BM_FindObjectMissing(benchmark::State &state)
{
    TBigReport &r = bigReport();
    const QString name = QStringLiteral("NoSuchObject");
    for (auto _ : state)
        benchmark::DoNotOptimize(r.Report->FindObject(name));
}
BENCHMARK(BM_FindObjectMissing);

// From a page: a pre-order walk of the whole tree, the last object found.
void BM_FindObjectWalk(benchmark::State &state)
{
    TBigReport &r = bigReport();
    const QString name = QStringLiteral("memo99999");
    for (auto _ : state)
        benchmark::DoNotOptimize(r.Page->FindObject(name));
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_FindObjectWalk)->Unit(benchmark::kMicrosecond);

// Peer of the walk: rebuild AllObjects and compare each name without case.
void BM_PeerScanAllObjects(benchmark::State &state)
{
    TBigReport &r = bigReport();
    const QString name = QStringLiteral("memo99999");
    for (auto _ : state) {
        TfrxComponent *found = nullptr;
        for (TfrxComponent *c : r.Page->AllObjects())
            if (c->Name().compare(name, Qt::CaseInsensitive) == 0) {
                found = c;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PeerScanAllObjects)->Unit(benchmark::kMicrosecond);

void BM_RenameInBigReport(benchmark::State &state)
{
    TBigReport &r = bigReport();
    bool flip = false;
    for (auto _ : state) {
        r.LastMemo->SetName(flip ? QStringLiteral("Memo100000") : QStringLiteral("Renamed"));
        flip = !flip;
    }
}
BENCHMARK(BM_RenameInBigReport);

void BM_DuplicateNameRefused(benchmark::State &state)
{
    TBigReport &r = bigReport();
    const QString taken = QStringLiteral("MEMO1");
    for (auto _ : state) {
        try {
            r.LastMemo->SetName(taken);
        } catch (const EDuplicateName &) {
        }
    }
}
BENCHMARK(BM_DuplicateNameRefused);

// One more object with a generated name in the full report.
void BM_InsertWithUniqueName(benchmark::State &state)
{
    TBigReport &r = bigReport();
    TfrxComponent *band = r.Page->Objects().last();
    for (auto _ : state) {
        auto *m = new TfrxMemoView(band);
        m->CreateUniqueName();
        state.PauseTiming();
        delete m;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertWithUniqueName);

} // namespace

BENCHMARK_MAIN();
