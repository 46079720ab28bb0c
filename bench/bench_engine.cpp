// The report engine: preparing an A4 list report and drawing it to a PDF.
// No peer: nothing else here prepares report definitions.
//
// The report: A4 portrait, 10 mm margins; a page header (one text), a page
// footer with "[Page#] of [TotalPages#]", a master data band 18.9 units high
// of five text objects bound to a user data source (an integer, two texts,
// a number with a format, a date), one pass. 100,000 rows give about 1,900
// pages.
//
//   prepare/N       PrepareReport over N rows (time per run; the counters
//                   give rows per second and the pages made)
//   prepare_pdf/N   PrepareReport, then every page written to a PDF file by
//                   frxExportPdf, as "frx render" and the preview's "Save" do
//
// Peak memory is the process's peak resident size (ru_maxrss) after the
// benchmark, so run one benchmark per process to read it:
//   ./build/bench/bench_engine --benchmark_filter='prepare/100000$'
//
// Figures, 2026-12-13 (first measurement), one benchmark per process on the
// development machine (2 cores of an AMD EPYC shared with five other builds:
// load average about 9, so wall time is 3-5 times the CPU time; the CPU time
// is the figure that compares), RelWithDebInfo build, command
//   ./build/bench/bench_engine --benchmark_filter='prepare/100000/'  (and so on):
//
//   benchmark            wall       CPU        pages   peak RSS
//   prepare/10000         739 ms     221 ms      193     40 MB
//   prepare/50000        5320 ms    1145 ms      962     85 MB
//   prepare/100000      11073 ms    2215 ms     1924    140 MB
//   prepare_pdf/100000  31790 ms   11418 ms     1924    190 MB   (PDF 11.8 MB)
//
// Later the same day the machine ran slower per CPU second (the same build
// gave 365 ms CPU for prepare/10000), so wall and CPU times of different
// hours do not compare; instruction counts do. valgrind --tool=callgrind on
// prepare/10000, PrepareReport inclusive:
//   before the speed work   1,127.5 M instructions
//   after                     913.0 M instructions (-19 %)
// What went: the evaluator takes "DS."Field"" apart once per name; a memo
// keeps its design lines while printed, expands a one-line text without
// joining and splitting its lines and writes its difference text from the
// line itself; a hyperlink equal to its reference answers at once. Figures
// of the final build at load average about 8:
//   prepare/10000         757 ms     365 ms      193     44 MB
//   prepare/50000        7524 ms    1850 ms      962     95 MB
//   prepare/100000       6374 ms    3275 ms     1924    160 MB
//   prepare_pdf/100000  39024 ms   18865 ms     1924    209 MB   (PDF 11.8 MB)
//
// Time is linear in rows. Where the time goes now (callgrind, prepare/10000,
// per row about 89,000 instructions): the memos' own evaluation (GetData,
// ExpandExpressions and formatting, about 42 %), the store writing each band
// as differences from its source (AddObjectItem and the views' Diff, about
// 37 %; the store lives in report/preview), memory allocation; the engine's
// own walk is a few percent. The PDF run spends most of its time outside
// the preparation: per page about 18 M instructions drawing (each text run
// sets a clip region and saves/restores the painter in
// TfrxPainterCanvas::TextOut, and QPdfEngine writes a graphics state for
// each), about 6 M compressing the page, and about 4 M rebuilding the page
// from its XML (TfrxPreviewPages::GetPage) before it is drawn.
//
// The PDF side, 2026-12-13 later (same machine, one benchmark per process;
// the prepare_pdf run before this work drew through QPdfWriter in memory,
// the later ones write the file through frxExportPdf):
//                                  wall       CPU     PDF      peak RSS  load
//   prepare_pdf/100000 before    29671 ms   15383 ms  11.8 MB  209 MB    8.3
//   prepare_pdf/100000 after     21635 ms    8504 ms   4.7 MB  163 MB    9.7
//   prepare/100000 (same hour)    8295 ms    3435 ms           161 MB    9.7
//   prepare_pdf/10000 after       1988 ms     787 ms   0.5 MB   47 MB    9.6
// so the PDF part went from about 12 s to about 5 s of CPU at that load.
// Instruction counts compare better (valgrind --tool=callgrind on
// prepare_pdf/2000, 39 pages): the whole program 1,256.5 M -> 585.3 M
// instructions; the PDF part per page about 24 M -> 7.1 M. What went: the
// pages are written by the project's own PDF writer (frxPDFWriter: one TJ
// per run, glyph widths from the font, positions corrected only past half
// a device pixel, deflate level 1 for page contents) instead of QPdfEngine,
// whose token-by-token stream writing and default deflate level cost about
// 11 M per page; a text run that fits its clip is written without one (and
// drawn without one on the painter canvas); bands that align nothing skip
// the align sort; rebuilt objects read their differences from the UTF-8
// bytes; the export lets go of each page once written instead of keeping
// fifty (less memory, fewer cache misses: about 7 % at 10,000 rows). Per
// page what remains: rebuilding the page about 2.3 M (object creation, the
// source's properties and the differences), the memos' layout about 2.5 M
// (report/views), the writer's text runs about 1.5 M, compressing about
// 0.6 M.

// Figures, 2026-12-13 afternoon, after the prepared-pages write path and the
// memo evaluation were made cheaper (RelWithDebInfo, one benchmark per
// process, the same shared machine, `uptime` load average 7.1-7.3 while they
// ran; wall time is again a multiple of the CPU time):
//   benchmark            wall       CPU        pages   peak RSS
//   prepare/10000         558 ms     249 ms      193     42 MB
//   prepare/50000        2691 ms    1234 ms      962     83 MB
//   prepare/100000       6015 ms    2552 ms     1924    134 MB
// CPU times under such load wander by 10-15 %, so the build before this
// work (commit 25d1951, built apart) and this one ran prepare/100000 in turn,
// three times each, at load average 6.6-6.9:
//   before   3569, 3309, 3456 ms CPU   161 MB
//   after    2522, 2434, 2211 ms CPU   134 MB      (about 0.70 of before)
// On a quiet machine the build before printed 2810 ms CPU, which puts this
// one near 1.97 s. Instruction counts (callgrind, prepare/10000,
// PrepareReport inclusive; these do not depend on the load):
//   before                903.5 M instructions (about 90,000 per row)
//   after                 597.2 M instructions (about 60,000 per row, -34 %)
// What went: band tops (sums of heights such as 18.9 * 3) are written by
// rounding the scaled value instead of the C library's general float
// format; a frame as designed and fills of one class compare at once; a
// memo's text attribute is written in place; the stored difference text is
// trimmed and encoded to UTF-8 without copies, exactly as long as it is; the
// evaluator, its data host and the script class of the current object are
// remembered between memos instead of being looked up per call; "[" and "]"
// are found by a plain scan; a memo whose text is one expression takes the
// value's text as its line; a number format of a value that is whole in its
// last decimal (12.5 with "%2.2n") is made from the scaled value. Where the
// time goes now: the memos' evaluation (GetData 46 %: the evaluator 14 %,
// the bench's own data source callback 6 %, formatting 6 %), the store
// writing each band (AddObject 32 %: the memos' difference texts 14 %, XML
// elements 9 %), the memos' BeforePrint and AfterPrint about 8 %; memory
// allocation is spread through all of it.
//
// Figures, 2026-12-13 17:11 UTC, main after both the prepare and the PDF work
// were merged, on a quiet machine (`uptime` load 1.0-1.4; RelWithDebInfo):
//   benchmark              CPU                        pages   peak RSS
//   prepare/100000         1851, 1912, 1862 ms        1924    134 MB
//   prepare_pdf/100000     5617 ms (4.7 MB of PDF)    1924    137 MB
// prepare is within its 2 s and 200 MB; prepare plus PDF is not yet within
// 5 s.
//
// The PDF part, 2026-12-13 18:47-19:02 UTC: the build of main (094147a, built
// apart) and this one ran prepare_pdf/100000 in turn on the shared machine
// (`uptime` load average before each run in brackets; RelWithDebInfo):
//   main   7672 (7.1)  8155 (7.5)  7778 (7.8)  8201 (10.3)  8438 (9.5)  7557 (8.4) ms CPU
//   after  6275 (7.2)  6620 (7.8)  6682 (7.9)  6802 (9.5)   6988 (8.9)  6496 (8.1) ms CPU
// about 0.84 of main for prepare and PDF together (prepare/100000 in the same
// hour: main 2468 and 2471 ms, after 2644 and 2678 ms at load 7.3-7.8, as
// before within the noise), so the PDF part is about 0.77 of what it was;
// prepare_pdf/10000: main 761 ms, after 666 ms (load 7.3). On the quiet
// machine of 17:11 that puts prepare plus PDF near 4.7 s. The PDF grew from
// 4.70 to 4.74 MB (the content is 10 % shorter, see below, and compresses a
// little less well). Instruction counts (valgrind --tool=callgrind
// --toggle-collect='frxExportPdf*' on prepare_pdf/2000, 39 pages, the export
// alone): main 287.6 M, after 238.0 M (-17 %).
// What went: a memo's drawing no longer joins its lines and searches them
// for "[TOTALPAGES#]" and "[COPYNAME#]" when no line holds "#]"; a rebuilt
// memo is not given its source's text when its differences give the text
// ("Text", "x" or "u"); a font face keeps its glyphs (index, ink box, the
// font that has them) in pages of 256 characters instead of a hash; the
// layout joins its source lines into one text only when asked for (splitting
// does, drawing does not); no sine and cosine for unrotated text; the PDF
// writer's text run keeps its ink box in four numbers, sorts its glyphs only
// when they are out of order and sets the font again only when it changed
// (the font is part of the graphics state, so a text object keeps it); one
// compressor is reset between pages instead of set up per page, and the page
// content buffer is kept. Where the export's time goes now (per page, of
// about 6.1 M instructions): rebuilding the page 1.9 M (the memos' creation,
// their source properties 0.45 M, their differences 0.6 M, names), letting it
// go 0.5 M, the memos' layout 1.1 M, the writer's text runs 1.1 M,
// compressing 0.55 M.
// Then frxRound (a few hundred calls per drawn object, in the prepare too)
// became inline and rounds without a call to nearbyint; in turn with main at
// 19:28 UTC (load 3.9-4.4): prepare_pdf/100000 main 6513, 7078 ms CPU, after
// 5645, 6092 ms; prepare/100000 main 2584 ms, after 2452 ms.
// The PDF part, 2026-12-13 evening, against the build of abb9bda (where
// that work started, built apart). Instruction counts (valgrind
// --tool=callgrind --toggle-collect='frxExportPdf*' on prepare_pdf/2000, 39
// pages, the export alone; about 10 M of either is the one-time set-up of
// the font's measuring face):
//   before (abb9bda)   232.3 M instructions (about 5.65 M per page)
//   after  (21:20 UTC) 158.3 M instructions (about 3.75 M per page, -32 %)
// In turn, one benchmark per process, 21:20-21:21 UTC, `uptime` load average
// 6.2-6.6 (RelWithDebInfo; the host ran faster than in the afternoon):
//   prepare_pdf/100000  before  3311, 2810, 2773, 2700 ms CPU  137.1 MB  PDF 4.74 MB
//                       after   2363, 2193, 2190, 2337 ms CPU  137.1 MB  PDF 4.67 MB
//   prepare/100000      before  1187, 1155 ms CPU   after  1130, 1271 ms CPU
// so the PDF part went from about 1.7 s to about 1.1 s of CPU at that load
// (about 0.62 of before); the preparation is the same code in both. The
// list's PDF reads and renders the same (pdftotext -bbox and pdftoppm give
// the same words, boxes and pixels); it is 1.3 % smaller.
// What went: a walk over the pages (the export lets go of each page once
// drawn) keeps the page let go as a spare, and the next page built from the
// same source page takes over its page and its objects - bands and plain
// text objects whose old and new differences give only place, size and text
// - giving each its source's place and size and its new differences instead
// of a new object with all its source's properties (creating the objects,
// naming them, giving them all their source's properties and letting them
// go were about 1.6 M per page); the layout hands a line that is
// a whole source line over instead of copying it and keeps its measured
// width for drawing, and keeps the device face between texts; the PDF page
// canvas keeps the face of its font, the PDF font of the last glyph and the
// glyph matrix of Tm while they stay the same, checks an upright run's clip
// without turning its corners, and continues the text object of the run
// before when nothing stands between them. Per page what remains (after):
// rebuilding 0.97 M (the differences read through the serializer 0.5 M: the
// text's UTF-8 and lines, the bands' tops), drawing the memos 2.2 M (their
// layout about 1.1 M, the writer's text runs 0.85 M), compressing 0.55 M.
// All of the day's work merged (main at 2399244) against the build of the
// day's start (6b2abc7), in turn on the machine with nothing else running
// (19:52 UTC, load about 1.0; the host ran slower than at 17:11, the start
// build's prepare/100000 printing 2.6 s instead of 1.85-1.9 s):
//                        start build          all merged
//   prepare/100000       2601, 2607 ms CPU    2605, 2507 ms CPU   134 MB
//   prepare_pdf/100000   7555, 7442 ms CPU    6140, 6043 ms CPU   137 MB
// so prepare plus PDF takes 0.81 of what it took at the day's start; at the
// 17:11 speed of the machine (5.3-5.6 s then) that would be about 4.4 s, but
// no run on a machine that fast has printed it yet.
//
// The preparation, 2026-12-13 evening. Instruction counts (valgrind
// --tool=callgrind --toggle-collect='TfrxReport::PrepareReport*' on
// prepare/10000, so PrepareReport inclusive):
//   before (abb9bda, 20:39 UTC)   598.8 M instructions (about 60,000 per row)
//   after  (21:21 UTC)            430.7 M instructions (about 43,000 per row, -28 %)
// of which the bench's own data source callback is about 4,300 per row. The
// build of abb9bda (built apart) and this one in turn, one benchmark per
// process, on the shared machine (RelWithDebInfo; the host ran faster than
// in the afternoon; `uptime` load average 6.5-6.7 from other builds):
//   prepare/100000      21:21 UTC
//     before   1429, 1166, 1102, 1189 ms CPU   134.5 MB
//     after     811,  780,  737,  750 ms CPU   134.8 MB   (about 0.63 of before)
//   prepare_pdf/100000  21:21 UTC
//     before   2610, 2836, 2629 ms CPU   137.2 MB   (PDF 4.74 MB)
//     after    2508, 2493, 2341 ms CPU   137.2 MB   (PDF 4.74 MB)
// FRX_BENCH_SAVE=file keeps the prepared pages of a prepare run: the saved
// files of prepare/10000 of both builds are the same bytes.
// What went: a memo's one design line is taken apart once (texts,
// expressions, inline formats) and kept while the line and the delimiters
// stay; the printed lines' list is kept from row to row instead
// of the design list being copied; the store takes a memo's differences as
// UTF-8 bytes written straight from its line; the evaluator reads a data
// field at once and gives a Boolean, integer, floating point or text value
// as it is (no round trip through a script value), and finds names it took
// apart before by the address of their characters; a view's report is
// remembered with the chain of parents that led to it; the engine asks each
// class once what it is (report component, stretchable, subreport). Where
// the time goes now (per row): the memos' evaluation about 15,000 (the
// callback 4,300, formatting 3,000, publishing the value to the report and
// the script 2,000), the store about 15,600 (the model's difference texts of
// views and bands, XML elements 2,800), the memos' BeforePrint and
// AfterPrint about 3,400 (the script's Self 1,400).
//
// The evening's preparation and PDF work merged (main at f9a09be) against the
// build of the evening's start (abb9bda), in turn, one benchmark per process,
// 21:36 UTC, `uptime` load average 1.8-2.0 (one other build running):
//   ./build/bench/bench_engine --benchmark_filter='prepare/100000/'  (and 'prepare_pdf/100000')
//                        start build          all merged
//   prepare/100000       1330, 1173 ms CPU     895,  755 ms CPU   134 MB
//   prepare_pdf/100000   2555, 2674 ms CPU    1832, 1743 ms CPU   137 MB  (PDF 4.74 / 4.67 MB)
// about 0.66 of the start for prepare and 0.68 for prepare plus PDF. The host
// ran about three times as fast as at 19:52 (the same start build printed
// 7.4-7.6 s for prepare_pdf/100000 then), so only figures of one hour compare.

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "bench/frxBenchMain.h"
#include "report/frxRegistration.h"
#include "report/model/frxBands.h"
#include "report/model/frxDataSets.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPDFExport.h"
#include "report/preview/frxPreviewPages.h"
#include "report/views/frxMemoView.h"

namespace {

struct ListReport
{
    explicit ListReport(int Rows)
    {
        frxRegisterReportClasses();
        Report.EngineOptions()->NewSilentMode = simSilent;
        Report.EngineOptions()->DestroyForms = false;
        auto *page = new TfrxReportPage(&Report);
        page->SetName(QStringLiteral("Page1"));
        page->SetLeftMargin(10);
        page->SetRightMargin(10);
        page->SetTopMargin(10);
        page->SetBottomMargin(10);
        auto *header = new TfrxPageHeader(page);
        header->SetName(QStringLiteral("PageHeader1"));
        header->SetHeight(30);
        Memo(header, QStringLiteral("Head"), QStringLiteral("List of records"), 0, 400);
        auto *footer = new TfrxPageFooter(page);
        footer->SetName(QStringLiteral("PageFooter1"));
        footer->SetTop(500);
        footer->SetHeight(25);
        Memo(footer, QStringLiteral("PageNo"), QStringLiteral("[Page#] of [TotalPages#]"), 0, 200);
        auto *data = new TfrxMasterData(page);
        data->SetName(QStringLiteral("MasterData1"));
        data->SetTop(100);
        data->SetHeight(18.9);
        const char *texts[] = {"[DS.\"Id\"]", "[DS.\"Name\"]", "[DS.\"City\"]", "[DS.\"Amount\"]", "[DS.\"Date\"]"};
        for (int i = 0; i < 5; ++i) {
            TfrxMemoView *m = Memo(data, QStringLiteral("Memo%1").arg(i + 1), QString::fromLatin1(texts[i]), i * 140, 130);
            if (i == 3) {
                m->DisplayFormat()->Kind = fkNumeric;
                m->DisplayFormat()->FormatStr = QStringLiteral("%2.2n");
            }
        }
        DS.SetUserName(QStringLiteral("DS"));
        DS.SetFields({QStringLiteral("Id"), QStringLiteral("Name"), QStringLiteral("City"), QStringLiteral("Amount"),
                      QStringLiteral("Date")});
        DS.SetRangeEnd(reCount);
        DS.SetRangeEndCount(Rows);
        static const QString cities[] = {QStringLiteral("Moscow"), QStringLiteral("Kazan"), QStringLiteral("Omsk")};
        DS.OnGetValue = [this](const QString &field, QVariant &v) {
            const int n = DS.RecNo();
            if (field == u"Id")
                v = n + 1;
            else if (field == u"Name")
                v = QStringLiteral("Customer %1").arg(n + 1);
            else if (field == u"City")
                v = cities[n % 3];
            else if (field == u"Amount")
                v = (n % 1000) * 12.5;
            else
                v = QStringLiteral("2026-03-%1").arg(1 + n % 28);
        };
        data->SetDataSet(&DS);
        Report.DataSets()->Add(&DS);
    }
    TfrxMemoView *Memo(TfrxComponent *parent, const QString &name, const QString &text, double left, double width)
    {
        auto *m = new TfrxMemoView(parent);
        m->SetName(name);
        m->SetBounds(left, 0, width, 18.9);
        m->SetText(text);
        m->Font()->SetName(QStringLiteral("Liberation Sans"));
        return m;
    }
    TfrxPreviewPages *Pages() { return dynamic_cast<TfrxPreviewPages *>(Report.PreviewPages()); }

    TfrxUserDataSet DS{nullptr};
    TfrxReport Report;
};

double peakMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void BM_Prepare(benchmark::State &state)
{
    const int rows = int(state.range(0));
    ListReport r(rows);
    int pages = 0;
    for (auto _ : state) {
        if (!r.Report.PrepareReport())
            state.SkipWithError("the report did not prepare");
        pages = r.Pages()->Count();
    }
    state.counters["pages"] = pages;
    state.counters["rows/s"] = benchmark::Counter(double(rows) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peakMB();
    // FRX_BENCH_SAVE=file keeps the prepared pages, to compare two builds' output.
    if (const QString file = qEnvironmentVariable("FRX_BENCH_SAVE"); !file.isEmpty()) {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            r.Pages()->SaveToStream(&f);
    }
}
BENCHMARK(BM_Prepare)->Name("prepare")->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PreparePdf(benchmark::State &state)
{
    const int rows = int(state.range(0));
    ListReport r(rows);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    qint64 bytes = 0;
    for (auto _ : state) {
        if (!r.Report.PrepareReport())
            state.SkipWithError("the report did not prepare");
        QString why;
        if (!frxExportPdf(r.Pages(), {}, pdf, why))
            state.SkipWithError(why.toUtf8().constData());
        bytes = QFileInfo(pdf).size();
    }
    state.counters["pdf_MB"] = double(bytes) / 1048576.0;
    state.counters["peak_MB"] = peakMB();
}
BENCHMARK(BM_PreparePdf)->Name("prepare_pdf")->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

FRX_BENCHMARK_MAIN()
