// Report files: saving and loading a generated definition of up to 50,000
// objects (loading must grow linearly with the number of objects), and
// copying a band full of text objects with Assign / AssignAll.
//
// The definition is made of the registered report classes when they exist
// (TfrxReportPage, TfrxMasterData, TfrxMemoView); any that is missing is
// replaced by a small class of this program with a similar property set.
//
// BM_LoadSaveTeardownAgainstLibxml2 makes both sides do the same work on the
// same bytes: ours loads the objects, saves them and destroys them; libxml2
// builds its tree of the document and frees it. CPU time of this thread.
// BM_AssignMemoBand/2 is AssignAll's former way (the text round trip).
//
// Figures, 2026-12-13, a 2 x 2.6 GHz virtual machine shared with other
// builds (load average 7 to 9; real time runs 2 to 3 x CPU time, so read
// the CPU column), release build:
//   ./build/bench/bench_report_file
//   SaveReport      5,000 / 20,000 / 50,000 objects: 22.3 / 81.0 / 174 ms CPU (linear)
//   LoadReport      5,000 / 20,000 / 50,000 objects: 22.6 / 97.3 / 257 ms CPU (linear)
//   LoadSaveTeardownAgainstLibxml2/50000 (14.4 MiB): ours 565 to 685 ms,
//                   libxml2 133 to 145 ms, ratio 4.25 to 4.73
//   Assign (band, own properties):                    1.15 to 1.17 us per copy
//   AssignAll (band with 20 memos), through the tables: 4.9 to 6.2 us per memo
//   the same through the text round trip:            15.3 to 18.5 us per memo
//   (3.0 to 3.1 x faster in the same run)
// 2026-12-13 13:40, the same machine (load 8 to 9; libxml2's side took 250
// to 320 ms in these runs against 133 to 145 above, so only ratios within one
// run compare), RelWithDebInfo, medians of 3 repetitions:
//   ./build/bench/bench_report_file --benchmark_filter='LoadSaveTeardown|AssignMemoBand' --benchmark_repetitions=3
//   LoadSaveTeardownAgainstLibxml2/50000: ours 713 ms, libxml2 316 ms,
//                   ratio 2.23 (the three runs 2.00, 2.23, 2.87)
//   Assign (band, own properties):                    1.48 us per copy
//   AssignAll (band with 20 memos), through the tables: 4.93 us per memo
//   the same through the text round trip:            18.4 us per memo
//   (3.7 x faster in the same run; most of what is left is creating and
//   destroying the 20 memos and calling the table's accessors)
// 2026-12-13 16:41, the same machine (load average 8 to 9), RelWithDebInfo,
// after the lighter views, the name tables with hashes, the names of copies
// set directly, float round trips remembered within a copy, the attributes
// written in one step and short texts decoded whole; medians of 3 repetitions:
//   ./build/bench/bench_report_file --benchmark_filter='LoadSaveTeardown|AssignMemoBand' --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//   LoadSaveTeardownAgainstLibxml2/50000: ours 503 ms, libxml2 253 ms, ratio 1.90
//   Assign (band, own properties):                    1.78 us per copy
//   AssignAll (band with 20 memos), through the tables: 3.00 us per memo
//   the same through the text round trip:            19.0 us per memo
//   (6.3 x faster in the same run; the aim is 10 x: each memo still costs
//   some 80 property accessor calls through std::function on each side, its
//   creation and destruction)
// Instruction counts under callgrind of the 2,000 copies of the band:
//   valgrind --tool=callgrind ./build/bench/bench_report_file --benchmark_filter='AssignMemoBand/1/'
//   AssignAll through the tables: 977 M before this work, 734 M after
//   (9,200 per memo); the text round trip (AssignMemoBand/2/): 4,023 M (5.5 x).
// 2026-12-13 18:33, the same machine shared with other builds (uptime load
// average 8.0 to 8.5), RelWithDebInfo, after each property's typed copy
// (getter into setter through the copy filter, one call per property instead
// of a getter and a setter call through the tables), ordinals that read back
// as themselves passed without the checks' slow path, sub-object prefixes
// spelt out only for an error line; medians of 3 repetitions:
//   ./build/bench/bench_report_file --benchmark_filter='AssignMemoBand' --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//   Assign (band, own properties):                    1.72 us per copy
//   AssignAll (band with 20 memos), through the tables: 3.26 us per memo
//   the same through the text round trip:            19.2 us per memo
//   (5.9 x faster in CPU time in the same run, under load)
//   ./build/bench/bench_report_file --benchmark_filter='LoadSaveTeardown' --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//   LoadSaveTeardownAgainstLibxml2/50000: ours 577 ms, libxml2 274 ms, ratio 2.00 (mean 1.95)
// Instruction counts under callgrind (the valgrind command above, /1/ and
// /2/), BM_AssignMemoBand inclusive, 40,000 memos copied: AssignAll through
// the tables 493 M (12,300 per memo; 604 M with the typed copy alone, 734 M
// before it), the text round trip 3,970 M: 8.1 x. Not yet the 10 x aimed at:
// per memo, creating and destroying the object (about 2,400 instructions),
// renaming it into the report's name tables (about 800) and some 145
// properties at about 55 instructions each (the copy call through
// std::function, the filter, the setter).
// 2026-12-13 19:55, main with the day's work merged, nothing else running
// (load 1.2), the same commands: AssignAll 3.07 us per memo against 20.16
// us for the text round trip (6.6 x); LoadSaveTeardownAgainstLibxml2/50000
// ours 565 ms, libxml2 312 ms, ratio 1.82.
// 2026-12-13 21:36-21:37, after the class tables' own light callables
// (instead of std::function), the exact ranges of ordinals (values that
// surely come back as they are no longer ask the copy filter), the child
// list's storage kept over Clear, floats remembered between copies, names
// hashed once and data sources leaving the global list from either end;
// this build and the build of the day's start (abb9bda), in turn, twice
// each, uptime load average 1.6 to 2.1, RelWithDebInfo, medians of 3:
//   ./build/bench/bench_report_file --benchmark_filter='AssignMemoBand|LoadSaveTeardown' --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//   AssignAll through the tables:   1.16 / 1.08 us per memo (start: 1.48 / 1.45)
//   the same through the text round trip: 9.17 / 8.22 us (start: 12.55 / 11.32)
//   ratio within a run: 7.9 / 7.6 x (start: 8.5 / 7.8 x). Both ways got
//   faster by about a quarter (the round trip shares the tables, Clear and
//   the names), so the ratio stayed where it was; not the 10 x aimed at.
//   LoadSaveTeardownAgainstLibxml2/50000: ours 423 / 455 ms, libxml2 169 /
//   174 ms, ratio 2.36 / 2.64 (start: 2.58 / 2.37; the runs vary more than
//   the builds differ here).
// Instruction counts under callgrind (BM_AssignMemoBand inclusive, 40,000
// memos copied), the valgrind command above with /1/ and /2/, 21:00-21:35:
//   AssignAll through the tables 441.8 M (11,000 per memo; start 507.7 M),
//   the text round trip 3,905 M (start 3,954 M): 8.8 x (start 7.8 x).
//   Per memo what is left: the property walk (about 7,000 instructions for
//   the memo and its font, frame, fill and hyperlink, some 240 entries of
//   which about 20 each are the table callable, its getter and setter),
//   creating the memo (1,350), its name (650), destroying it (700).
// 2026-12-13 22:01-22:03, after the lighter copy of each object (the reports
// above an object found once when it is made and named, name hashes and
// plain texts remembered, whether a text line comes back as it is
// remembered for the lines met lately, names looked up in the target's
// report only when the source holds objects that report owns, unused event
// and link texts left without a call, sub-objects of one type not asked for
// their class), instruction counts under callgrind, BM_AssignMemoBand
// inclusive, 40,000 memos copied, the valgrind command above with /1/ and
// /2/ on this build and on the build of the day's start (da6ac88):
//   AssignAll through the tables 376.1 M (9,400 per memo; start 442.2 M),
//   the text round trip 3,885.7 M (start 3,905.9 M): 10.3 x (start 8.8 x).
//   (Between runs the counts move by about 1 %: the caches keyed by
//   addresses meet other collisions from run to run. With the last small
//   changes, 22:05: 378.8 M against 3,885.4 M, 10.3 x.)
// Timed in turn with the start build, twice each, uptime load average 0.8
// to 0.9, RelWithDebInfo, medians of 3:
//   ./build/bench/bench_report_file --benchmark_filter='AssignMemoBand' --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//   AssignAll through the tables:   1.09 / 1.02 us per memo (start: 1.33 / 1.39)
//   the same through the text round trip: 8.38 / 8.91 us (start: 9.06 / 8.14)
//   ratio within a run: 7.7 / 8.7 x (start: 6.8 / 5.9 x); by time the 10 x
//   is not reached (the round trip's own time moved by 10 % between runs).
// AssignAll now against AssignAll before report files and copies were
// made faster (b741b19, where it was the text round trip; built apart), each
// build's BM_AssignMemoBand/1 on the same band of 20 text objects, in turn,
// 22:14 UTC, uptime load average 0.0 to 0.2 (main at 6434e89):
//   b741b19: 15,180 and 16,138 ms for 10,000 copies (75.9 / 80.7 us per memo)
//   main:    1.23 and 1.25 us per memo, the round trip of today 12.30 and
//            10.44 us (10.0 / 8.4 x in the same run)
// so AssignAll takes about a sixtieth of what it took then.
// LoadSaveTeardownAgainstLibxml2 under callgrind (--benchmark_filter=
// 'LoadSaveTeardown', the whole run): destroying the four reports of the
// run (the three rounds' and the one made to be saved first) took 548 M
// before (a report's band sources left the global list looked for from its
// end, quadratic in their number), 338 M now; the three loads 3,277 M ->
// 3,204 M; the three saves 1,809 M -> 1,836 M.
// 2026-12-13 22:45, main at 3076726, uptime load 0.6 to 0.9: perf record of
// the load/save bench put 30 % of the whole run in glibc's malloc_consolidate
// and unlink_chunk, and the call chains (perf --call-graph dwarf) showed
// where: in the first large allocation of OUR load (the XML reader's
// buffer), merging the millions of small blocks xmlFreeDoc had freed just
// before. Our side was paying for libxml2's deferred frees. Each side now
// starts from a settled heap (malloc_trim, not timed), and the bench prints
// both ratios: each side's own work, and that plus settling the heap after
// it (so each pays for merging the blocks its own frees left). Three runs of
//   ./build/bench/bench_report_file --benchmark_filter='LoadSaveTeardown'
//   ours 266 / 325 / 394 ms, libxml2 208 / 269 / 283 ms: ratio 1.28 / 1.21 / 1.39
//   settling after ours 4 / 6 / 7 ms, after libxml2 148 / 191 / 204 ms:
//   ratio_settled 0.76 / 0.72 / 0.82
// (our teardown already merges its blocks as it goes: freeing a page's
// large child list makes glibc merge then). The same build with the old
// order (no settling) printed ours 441 / 447 / 423 ms against libxml2's 187
// / 197 / 190 ms, ratio 2.36 / 2.27 / 2.22.
// 23:08, this bench (the settled start) built on main (dd71cb2) and on the
// session's start (3076726), in turn, twice, uptime load 1.0 to 1.2:
//   main:  ours 292 / 357 ms, libxml2 229 / 288 ms, ratio 1.27 / 1.24,
//          ratio_settled 0.77 / 0.76
//   start: ours 262 / 301 ms, libxml2 207 / 257 ms, ratio 1.27 / 1.17,
//          ratio_settled 0.73 / 0.69
// so in one process the two builds are alike: what moved the ratio from
// 2.3 to 1.2-1.3 is each side starting from a settled heap, not the code.
#include <QApplication>
#include <QBuffer>
#include <benchmark/benchmark.h>

#include "bench/frxBenchMain.h"

#include "common/frxXML.h"
#include "report/frxRegistration.h"
#include "report/model/frxComponent.h"
#include "report/model/frxXMLSerializer.h"

#ifdef FRX_HAVE_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

#include <ctime>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// ---- Stand-ins ------------------------------------------------------------------

class TfrxReport : public TfrxComponent // the root; found by its class name
{
    FRX_DECLARE_CLASS(TfrxReport, TfrxComponent)
public:
    explicit TfrxReport(TfrxComponent *owner = nullptr) : TfrxComponent(owner) {}
};
FRX_IMPLEMENT_COMPONENT(TfrxReport, TfrxComponent)
void TfrxReport::DeclareProperties(TfrxDeclare<TfrxReport> &)
{
}

// A view with the kinds of properties a text object stores.
class TBenchView : public TfrxReportComponent
{
    FRX_DECLARE_CLASS(TBenchView, TfrxReportComponent)
public:
    explicit TBenchView(TfrxComponent *owner) : TfrxReportComponent(owner) {}
    void Draw(TfrxCanvas *, double, double, double, double) override {}
    int HAlign = 0, VAlign = 0, FrameTyp = 0;
    bool WordWrap = true, AutoWidth = false;
    TColor Color = clNone;
    QString DataField, Text;
};
FRX_IMPLEMENT_COMPONENT(TBenchView, TfrxReportComponent)
void TBenchView::DeclareProperties(TfrxDeclare<TBenchView> &d)
{
    static const TfrxEnumType align{QStringLiteral("TBenchAlign"),
                                    {QStringLiteral("haLeft"), QStringLiteral("haRight"), QStringLiteral("haCenter"),
                                     QStringLiteral("haBlock")}};
    d.Float("Left", &TBenchView::Left, &TBenchView::SetLeft);
    d.Float("Top", &TBenchView::Top, &TBenchView::SetTop);
    d.Float("Width", &TBenchView::Width, &TBenchView::SetWidth);
    d.Float("Height", &TBenchView::Height, &TBenchView::SetHeight);
    d.Object("Font", [](const TBenchView &v) { return v.Font(); }).Stored(&TBenchView::IsFontStored);
    d.Bool("ParentFont", &TBenchView::ParentFont, &TBenchView::SetParentFont).Default(true);
    d.Bool("Visible", &TBenchView::Visible, &TBenchView::SetVisible).Default(true);
    d.Bool("AutoWidth", &TBenchView::AutoWidth, [](TBenchView &v, bool x) { v.AutoWidth = x; }).Default(false);
    d.Color("Color", &TBenchView::Color, [](TBenchView &v, TColor x) { v.Color = x; }).Default(clNone);
    d.Str("DataField", &TBenchView::DataField, [](TBenchView &v, const QString &x) { v.DataField = x; });
    d.Ord("FrameTyp", &TBenchView::FrameTyp, [](TBenchView &v, int x) { v.FrameTyp = x; }).Default(0);
    d.Ord("HAlign", &TBenchView::HAlign, [](TBenchView &v, int x) { v.HAlign = x; }).Enum(align).Default(0);
    d.Ord("VAlign", &TBenchView::VAlign, [](TBenchView &v, int x) { v.VAlign = x; }).Default(0);
    d.Bool("WordWrap", &TBenchView::WordWrap, [](TBenchView &v, bool x) { v.WordWrap = x; }).Default(true);
    d.Str("Text", &TBenchView::Text, [](TBenchView &v, const QString &x) { v.Text = x; });
}

class TBenchBox : public TfrxReportComponent // page and band stand-in
{
    FRX_DECLARE_CLASS(TBenchBox, TfrxReportComponent)
public:
    explicit TBenchBox(TfrxComponent *owner) : TfrxReportComponent(owner) {}
    void Draw(TfrxCanvas *, double, double, double, double) override {}
};
FRX_IMPLEMENT_COMPONENT(TBenchBox, TfrxReportComponent)
void TBenchBox::DeclareProperties(TfrxDeclare<TBenchBox> &d)
{
    d.Float("Left", &TBenchBox::Left, &TBenchBox::SetLeft);
    d.Float("Top", &TBenchBox::Top, &TBenchBox::SetTop);
    d.Float("Width", &TBenchBox::Width, &TBenchBox::SetWidth);
    d.Float("Height", &TBenchBox::Height, &TBenchBox::SetHeight);
}

struct TClasses
{
    const TfrxClassInfo *Page, *Band, *Memo;
};

const TClasses &classes()
{
    static const TClasses c = [] {
        frxRegisterReportClasses();
        TfrxClassRegistry &r = TfrxClassRegistry::Instance();
        r.Register(TBenchView::StaticClassInfo());
        r.Register(TBenchBox::StaticClassInfo());
        auto pick = [&](const char *real, const TfrxClassInfo &fallback) {
            const TfrxClassInfo *ci = r.Find(QString::fromLatin1(real));
            return ci && ci->Create ? ci : &fallback;
        };
        TClasses t{pick("TfrxReportPage", TBenchBox::StaticClassInfo()),
                   pick("TfrxMasterData", TBenchBox::StaticClassInfo()),
                   pick("TfrxMemoView", TBenchView::StaticClassInfo())};
        std::fprintf(stderr, "classes: %s, %s, %s\n", qPrintable(t.Page->ClassName), qPrintable(t.Band->ClassName),
                     qPrintable(t.Memo->ClassName));
        return t;
    }();
    return c;
}

void setProp(TfrxComponent *c, const char *name, const QString &value)
{
    TfrxXMLSerializer s;
    s.XMLToObj(QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), frxStrToXML(value)), c);
}

// A band with `memos` text objects, each with its own font and a text.
TfrxComponent *makeBand(TfrxComponent *parent, int memos, int &serial)
{
    TfrxComponent *band = classes().Band->Create(parent);
    band->SetName(QStringLiteral("Band%1").arg(++serial));
    band->SetBounds(0, 20, 718, 40);
    for (int i = 0; i < memos; ++i) {
        TfrxComponent *m = classes().Memo->Create(band);
        m->SetName(QStringLiteral("Memo%1").arg(++serial));
        m->SetBounds(i * 35.5, 0, 34.01574, 18.89765);
        m->Font()->SetName(QStringLiteral("Times New Roman"));
        m->Font()->SetStyle(fsBoldBit);
        setProp(m, "Text", QStringLiteral("[Row.\"Field%1\"] водитель & <x>\r\nline 2").arg(i));
        setProp(m, "HAlign", QStringLiteral("haCenter"));
    }
    return band;
}

// A report of about `objects` objects: pages of 50 bands of 19 text objects.
std::unique_ptr<TfrxReport> makeReport(int objects)
{
    auto report = std::make_unique<TfrxReport>();
    int serial = 0, count = 0;
    while (count < objects) {
        TfrxComponent *page = classes().Page->Create(report.get());
        page->SetName(QStringLiteral("Page%1").arg(++serial));
        ++count;
        for (int b = 0; b < 50 && count < objects; ++b) {
            const int memos = std::min(19, objects - count - 1);
            makeBand(page, memos, serial);
            count += memos + 1;
        }
    }
    return report;
}

QByteArray save(TfrxComponent *root)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    TfrxXMLSerializer s(&buf);
    s.HandleNestedProperties = true;
    s.WriteRootComponent(root);
    return buf.data();
}

void load(TfrxComponent *root, QByteArray &bytes)
{
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    TfrxXMLSerializer s(&buf);
    s.HandleNestedProperties = true;
    s.ReadRootComponent(root);
    if (!s.Errors().isEmpty())
        std::fprintf(stderr, "load errors: %s\n", qPrintable(s.Errors().join(u'\n')));
}

} // namespace

static void BM_SaveReport(benchmark::State &state)
{
    auto report = makeReport(int(state.range(0)));
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = save(report.get()).size();
    state.SetComplexityN(state.range(0));
    state.counters["objects/s"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_SaveReport)->Arg(5000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

static void BM_LoadReport(benchmark::State &state)
{
    QByteArray bytes = save(makeReport(int(state.range(0))).get());
    for (auto _ : state) {
        TfrxReport r;
        load(&r, bytes);
        state.PauseTiming();
        // destroying the tree is not part of loading
        r.Clear();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
    state.counters["objects/s"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_LoadReport)->Arg(5000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

namespace {

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

#ifdef FRX_HAVE_LIBXML2
namespace {

// Gives the heap's free memory back in order: merges the freed blocks glibc
// keeps aside for reuse (it merges them only when a later large request or a
// large free needs it) and returns what it can to the system.
void settleHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

// The same bytes both ways: our load, save and teardown of the objects,
// against libxml2 building its tree of the document and freeing it. The
// ratio is taken on CPU time of this thread. Each side starts from a settled
// heap: otherwise the side that runs second pays, in its first large
// allocation, for merging the blocks the other side freed. "ratio" counts
// each side's own work; "ratio_settled" also counts settling the heap after
// it, so each side pays for the merging its own frees left behind.
static void BM_LoadSaveTeardownAgainstLibxml2(benchmark::State &state)
{
    QByteArray bytes = save(makeReport(int(state.range(0))).get());
    double ours = 0, theirs = 0, oursSettle = 0, theirsSettle = 0;
    for (auto _ : state) {
        settleHeap();
        const double t0 = threadCpuSeconds();
        {
            auto r = std::make_unique<TfrxReport>();
            load(r.get(), bytes);
            benchmark::DoNotOptimize(save(r.get()).size());
        }
        const double t1 = threadCpuSeconds();
        settleHeap();
        const double t2 = threadCpuSeconds();
        xmlDocPtr doc = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr,
                                      XML_PARSE_HUGE | XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
        const double t3 = threadCpuSeconds();
        settleHeap();
        const double t4 = threadCpuSeconds();
        ours += t1 - t0;
        oursSettle += t2 - t1;
        theirs += t3 - t2;
        theirsSettle += t4 - t3;
    }
    const double n = double(state.iterations());
    state.counters["file_MiB"] = double(bytes.size()) / (1024.0 * 1024.0);
    state.counters["ours_ms"] = ours / n * 1000;
    state.counters["libxml2_ms"] = theirs / n * 1000;
    state.counters["ratio"] = ours / theirs;
    state.counters["ours_settle_ms"] = oursSettle / n * 1000;
    state.counters["libxml2_settle_ms"] = theirsSettle / n * 1000;
    state.counters["ratio_settled"] = (ours + oursSettle) / (theirs + theirsSettle);
}
BENCHMARK(BM_LoadSaveTeardownAgainstLibxml2)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

// Assign copies the band's own properties (its children go); AssignAll
// copies the band with its 20 text objects; the third case is AssignAll's
// old way, the text round trip (write with defaults, read back), which stays
// the reference the copy through the tables is tested against.
static void BM_AssignMemoBand(benchmark::State &state)
{
    TfrxReport report;
    TfrxComponent *page = classes().Page->Create(&report);
    page->SetName(QStringLiteral("Page1"));
    int serial = 1;
    TfrxComponent *src = makeBand(page, 20, serial);
    TfrxReport other;
    TfrxComponent *otherPage = classes().Page->Create(&other);
    TfrxComponent *dst = classes().Band->Create(otherPage);
    const int mode = int(state.range(0));
    constexpr int kCopies = 2000;
    double cpu = 0;
    for (auto _ : state) {
        const double t0 = threadCpuSeconds();
        for (int i = 0; i < kCopies; ++i) {
            if (mode == 0)
                dst->Assign(src);
            else if (mode == 1)
                dst->AssignAll(src);
            else
                TfrxXMLSerializer::CopyComponentByText(dst, src, true, false);
        }
        cpu += threadCpuSeconds() - t0;
    }
    state.SetLabel(mode == 0 ? "Assign" : mode == 1 ? "AssignAll, 20 memos" : "text round trip, 20 memos");
    const double copies = double(kCopies) * double(state.iterations());
    state.counters["cpu_us_per_copy"] = cpu / copies * 1e6;
    if (mode != 0)
        state.counters["cpu_us_per_memo"] = cpu / copies / 20 * 1e6;
}
BENCHMARK(BM_AssignMemoBand)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_AssignMemo(benchmark::State &state)
{
    TfrxReport report;
    TfrxComponent *page = classes().Page->Create(&report);
    int serial = 1;
    TfrxComponent *band = makeBand(page, 2, serial);
    TfrxComponent *src = band->Objects()[0];
    TfrxComponent *dst = band->Objects()[1];
    for (auto _ : state)
        dst->Assign(src);
}
BENCHMARK(BM_AssignMemo);

FRX_BENCHMARK_MAIN()
