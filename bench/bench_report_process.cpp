// Report files as whole processes: `frx resave IN OUT` (start, load, save,
// teardown, exit) against `xmllint --noout IN` (start, libxml2's tree build
// of the same file, free, exit), on a generated definition of pages of 50
// bands of 19 text objects, each with its own font, a frame, a display
// format and a two-line text. Both sides read the same bytes from the page
// cache; frx also writes the copy (to a file in the same temporary folder).
// The figure that matters is frx/xmllint on CPU time (user + system of the
// child, as the machine may be shared), the ratio of the medians of 7 runs
// each; wall time is printed beside it.
//
// The second case is the memory of one huge text: a memo whose Text holds
// N MiB of lines, resaved by frx, the peak resident memory of the process
// against the size of the file (xmllint --huge on the same file beside it).
//
// Figures, 2026-12-13, a 2 x 2.6 GHz virtual machine shared with other
// builds (load average 8 to 13, so wall times are loose; CPU ratios hold
// within about 0.3), release build (-O2), frx of the same build:
//   ./build/bench/bench_report_process
// branch file-speed at the UTF-8 property walk (the first commit):
//   objects  file MiB  frx CPU ms  xmllint CPU ms  CPU ratio  wall ratio  frx / xmllint peak MiB
//   12,500      4.7        211          75           2.81       2.76       76 / 68
//   50,000     18.9        903         348           2.59       2.57      222 / 212
//  100,000     37.8      1,988         772           2.57       2.48      409 / 420
//   huge text  64 MiB: frx peak 360 MiB (5.63 x the file)
//   huge text 200 MiB: frx peak 1,021 MiB (5.11 x), xmllint --huge 2.84 x
// (those peaks were measured with the files made in this process, which
// inflates small children's peaks; the 200 MiB one is frx's own)
// after the streamed save, exact-size lines and the tag buffer's slack given
// back (inputs made in a child):
//   12,500      4.7        216         103           2.11       2.09       71 / 57
//   50,000     18.9        858         349           2.46       2.57      194 / 212
//  100,000     37.8      2,087         843           2.47       2.51      359 / 420
//   huge text  64 MiB: frx peak 253 MiB (3.95 x the file), xmllint --huge 2.89 x
//   huge text 200 MiB: frx peak 740 MiB (3.70 x the file), xmllint --huge 2.84 x
// The text is 2.36 million lines of 79 characters: held as UTF-16 strings,
// one per line, the memo's text alone takes 2.3 x the file; the file's own
// bytes (1 x) are still held while the lines are made.
// 2026-12-13 13:30, the same machine shared with other builds (load 8 to 9),
// RelWithDebInfo, after the name tables, the folded property lookup, short
// floats and the text's bytes given back while its lines are made; medians
// of 3 repetitions of 3 runs:
//   ./build/bench/bench_report_process --benchmark_repetitions=3
//   objects  file MiB  frx CPU ms  xmllint CPU ms  CPU ratio  wall ratio  frx / xmllint peak MiB
//   12,500      4.7        206         116           1.78       1.82       69 / 57
//   50,000     18.9        801         481           1.66       1.69      187 / 213
//  100,000     37.8      1,661         996           1.62       1.78      345 / 420
//   huge text  64 MiB: frx peak 194 MiB (3.03 x the file), xmllint --huge 2.89 x
//   huge text 200 MiB: frx peak 565 MiB (2.82 x the file), xmllint --huge 2.84 x
// (frx's start-up, a GUI application with its fonts registered, is about
// 20 ms of the 12,500-object figure.)
// 2026-12-13 14:24, the machine quieter (load average about 2), RelWithDebInfo,
// after resave starting a core application (no GUI, no fonts) and the
// per-class memory of attribute order; medians of 3 repetitions of 3 runs
// (`--benchmark_repetitions=3 --benchmark_report_aggregates_only=true`):
//   12,500      4.7        200         119           1.62       1.67       65 / 57
//   50,000     18.9        669         469           1.42       1.46      183 / 212
//  100,000     37.8      1,461         958           1.56       1.59      341 / 420
//   huge text  64 MiB: frx peak 189 MiB (2.95 x the file), xmllint --huge 2.89 x
//   huge text 200 MiB: frx peak 560 MiB (2.80 x the file), xmllint --huge 2.84 x
// Not yet at 1.5x for every size (the CPU ratio moves by about 0.1 between
// repetitions).
// 2026-12-13 16:40, the same machine shared with other builds (load average
// 8 to 9), RelWithDebInfo, after the frame, hyperlink and brush fill held in
// the view, name tables keeping each name's hash, the owner table of a report
// emptied whole dropped at once, short string values shared while loading,
// attributes written in one step and short texts decoded whole before being
// cut into lines; medians of 3 repetitions of 3 runs
// (`--benchmark_filter=ResaveAgainstXmllint --benchmark_repetitions=3
// --benchmark_report_aggregates_only=true`):
//   12,500      4.7        180         118           1.52       1.64       64 / 57
//   50,000     18.9        648         443           1.47       1.49      179 / 212
//  100,000     37.8      1,095         777           1.41       1.52      332 / 420
// (the same build an hour earlier at load 9 to 10 without the last step:
// 1.52, 1.47, 1.50.) The smallest file is still just above 1.5x: frx's
// start-up (dynamic linking, the class tables) weighs most there.
// Instruction counts of the same runs under callgrind (stable under load),
// 12,500 objects, whole processes:
//   valgrind --tool=callgrind ./build/tools/frx/frx resave objects-12500.fr3 out.fr3
//   valgrind --tool=callgrind xmllint --noout objects-12500.fr3
//   frx resave before this work 634.5 M, after 561.7 M; xmllint 518.5 M (1.08 x)
// 2026-12-13 17:12, main with every branch of the day merged, quiet machine
// (load average 1.1), the same command, CPU ratio frx resave / xmllint:
//   12,500 objects 1.53 (180 / 120 ms), 50,000 1.49 (601 / 417 ms),
//   100,000 1.48 (1,108 / 726 ms); wall ratios 1.57, 1.54, 1.52.
// 2026-12-13 18:34, the machine shared with other builds (uptime load average
// 10 to 11), RelWithDebInfo, branch file-speed after the class tables built
// without re-indexing per property and the element classes found without a
// string per element; the same command, medians of 3 repetitions of 3 runs:
//   objects  file MiB  frx CPU ms  xmllint CPU ms  CPU ratio  wall ratio  frx / xmllint peak MiB
//   12,500      4.7        159         107           1.46       1.50       65 / 57
//   50,000     18.9        616         437           1.40       1.39      179 / 212
//  100,000     37.8      1,353         975           1.39       1.36      332 / 420
// main's build run right after it (load 9 to 11): 1.56 (195 / 126 ms), 1.44,
// 1.37. Instruction counts (callgrind, whole processes, 12,500 objects):
// main 570.4 M, this branch 556.8 M, xmllint 518.5 M; of frx's, the start-up
// of a one-memo file went from 46.0 M to 36.8 M (the class tables 13.1 M to
// 4.1 M), 28 M of it the dynamic loader binding the symbols of the GUI,
// printing and CUPS libraries (and theirs) that frx links.
// 2026-12-13 19:54, main with the day's work merged, nothing else running
// (load 1.0-1.2), the same command: CPU ratio 1.47 (185 / 126 ms), 1.38
// (693 / 502 ms), 1.39 (1,400 / 1,004 ms); wall ratios 1.52, 1.37, 1.47.
// 2026-12-13 22:51 to 23:04, branch cups-lazy (libcups opened when printing
// first needs it instead of linked: frx no longer loads it, nor the TLS,
// Kerberos and crypto libraries behind it, at start) against a build of the
// branch's start, in turn, RelWithDebInfo, uptime load average 0.6 to 1.6:
//   perf stat -r 20 -e task-clock ./build/tools/frx/frx resave tiny.fr3 out.fr3
//   (tiny.fr3 an empty TfrxReport), 10 rounds each, alternating (23:02,
//   load 0.9 to 1.0): task-clock median 18.8 ms before (16.3 to 26.1),
//   13.9 ms after (11.9 to 16.2); xmllint --noout tiny.fr3 2.8 ms
//   (perf stat -r 100, the same minute).
//   valgrind --tool=callgrind, whole processes: tiny.fr3 35.9 M instructions
//   before, 25.6 M after; objects-12500.fr3 541.8 M before, 531.3 M after,
//   xmllint 518.6 M.
//   This benchmark, --benchmark_filter='ResaveAgainstXmllint/(12500|50000)/'
//   --benchmark_repetitions=3 --benchmark_report_aggregates_only=true, three
//   rounds of each build in turn (23:03, load 1.0 to 1.6), medians, before / after:
//   12,500 objects CPU ratio 1.70 / 1.72, 1.66 / 1.87, 1.52 / 1.52
//                  (frx 147 / 150, 157 / 162, 143 / 132 ms)
//   50,000 objects CPU ratio 1.68 / 1.64, 1.56 / 1.57, 1.52 / 1.51
//                  (frx 543 / 530, 573 / 511, 543 / 465 ms)
//   frx peak 64.4 -> 60.9 MiB (12,500), 179.7 -> 176.2 MiB (50,000).
// The 5 ms saved at start are within the spread between rounds at these
// sizes; the lower peak is steady.
// 2026-12-13 23:06-23:08, main (dd71cb2: libcups opened on first use, glibc's
// fast bins off in frx, the report's name tables given back and its walks
// without the list of all objects) against the build of the session's
// start (3076726), in turn, twice, uptime load 1.0, medians of 3 repetitions:
//   ./build/bench/bench_report_process --benchmark_filter='ResaveAgainstXmllint/(12500|50000)/' --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//   objects  frx CPU ms (main / start)  xmllint CPU ms  CPU ratio main / start  wall ratio main / start
//   12,500   111 / 130, 114 / 132       81 to 92        1.28 / 1.61, 1.21 / 1.53  1.36 / 1.72, 1.27 / 1.62
//   50,000   426 / 543, 428 / 489       307 to 335      1.34 / 1.59, 1.23 / 1.65  1.39 / 1.66, 1.29 / 1.72
//  100,000   865 / 947 (once each)      544 to 737      1.21 / 1.60               1.28 / 1.68
//   frx peak 60.1 / 64.4 MiB (12,500), 170.7 / 179.7 MiB (50,000), 320.7 / 333.2 MiB (100,000).
// Turning glibc's fast bins off is most of the step: alternating runs of
// the same build with and without GLIBC_TUNABLES=glibc.malloc.mxfast=0 (the
// same setting, 22:59, 20 runs of 12,500 objects, 8 of 50,000, task-clock
// medians) gave frx 162.5 -> 146.8 ms and 583.3 -> 498.7 ms, while
// xmllint stayed where it was (91.7 -> 90.0 ms, 334.8 -> 334.4 ms): the
// gain is in how frx's blocks are freed (objects of 2 KiB with small blocks
// between them), not in the allocator as such.
// 23:19-23:20, main at 8f08dd7 (the reader's own document emptied element by
// element as it is read), the same command with /100000/ too, twice, uptime
// load 1.1 to 1.3, medians of 3:
//   12,500   frx 134 / 116 ms, xmllint 95 / 84 ms: CPU ratio 1.37 / 1.42 (wall 1.42 / 1.49)
//   50,000   frx 421 / 405 ms, xmllint 353 / 336 ms: CPU ratio 1.27 / 1.15 (wall 1.33 / 1.20)
//  100,000   frx 707 / 809 ms, xmllint 554 / 620 ms: CPU ratio 1.28 / 1.27 (wall 1.35 / 1.32)
//   frx peak 54.2 MiB (12,500), 147.1 MiB (50,000), 273.6 MiB (100,000);
//   xmllint's at 22:45 56.8 MiB (12,500) and 212.5 MiB (50,000).
// The smallest file moves most between runs (1.21 to 1.42 this evening):
// frx's start-up, about 12 ms against xmllint's 3, weighs most there.
// Single runs of either program spread widely on this machine (30 runs in
// turn at 12,500 objects, 23:32: frx 87 to 138 ms, median about 101;
// xmllint 66 to 100 ms, median about 79), and a cpu_ratio made from the
// sums of 3 runs moved between 1.26 and 1.66 in consecutive runs of the
// same build. From 23:33 the bench runs each side 7 times and cpu_ratio is
// the ratio of the medians (cpu_ratio_mean, of the means, beside it).
// 23:33, main at 7de4a37, three runs of
//   ./build/bench/bench_report_process --benchmark_filter='ResaveAgainstXmllint/(12500|50000)/'
//   uptime load 0.8 to 0.9:
//   12,500   cpu_ratio 1.36 / 1.31 / 1.32 (of the means 1.30 / 1.46 / 1.36)
//   50,000   cpu_ratio 1.11 / 1.42 / 1.23 (of the means 1.07 / 1.35 / 1.24)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QBuffer>
#include <QFileInfo>
#include <benchmark/benchmark.h>

#include "bench/frxBenchMain.h"
#include "bench/frxChildProcess.h"

#include "common/frxXML.h"
#include "report/frxRegistration.h"
#include "report/model/frxClassDecl.h"
#include "report/model/frxComponent.h"
#include "report/model/frxReport.h"
#include "report/model/frxXMLSerializer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <vector>

namespace {

QTemporaryDir &tempDir()
{
    static QTemporaryDir dir = [] {
        QTemporaryDir d;
        // FRX_BENCH_KEEP=1 keeps the generated files (for a profiler).
        if (qEnvironmentVariableIsSet("FRX_BENCH_KEEP")) {
            d.setAutoRemove(false);
            std::fprintf(stderr, "files in %s\n", qPrintable(d.path()));
        }
        return d;
    }();
    return dir;
}

QString frxProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/frx/frx");
}

TfrxComponent *create(const char *cls, TfrxComponent *owner)
{
    const TfrxClassInfo *ci = TfrxClassRegistry::Instance().Find(QString::fromLatin1(cls));
    if (!ci || !ci->Create) {
        std::fprintf(stderr, "class %s is not registered\n", cls);
        std::abort();
    }
    return ci->Create(owner);
}

void setProps(TfrxComponent *c, const QString &text)
{
    TfrxXMLSerializer s;
    s.XMLToObj(text, c);
    if (!s.Errors().isEmpty())
        std::fprintf(stderr, "generator: %s\n", qPrintable(s.Errors().join(u'\n')));
}

// Writes the definition of about `objects` objects to `path`.
void writeDefinition(int objects, const QString &path)
{
    frxRegisterReportClasses();
    TfrxReport report;
    int serial = 0, count = 0;
    while (count < objects) {
        TfrxComponent *page = create("TfrxReportPage", &report);
        page->SetName(QStringLiteral("Page%1").arg(++serial));
        ++count;
        for (int b = 0; b < 50 && count < objects; ++b) {
            TfrxComponent *band = create("TfrxMasterData", page);
            band->SetName(QStringLiteral("MasterData%1").arg(++serial));
            band->SetBounds(0, 20 + b * 20, 718, 18.89765);
            ++count;
            const int memos = std::min(19, objects - count);
            for (int i = 0; i < memos; ++i) {
                TfrxComponent *m = create("TfrxMemoView", band);
                m->SetName(QStringLiteral("Memo%1").arg(++serial));
                m->SetBounds(i * 37.7953, 0, 37.7953, 18.89765);
                m->Font()->SetName(QStringLiteral("Times New Roman"));
                m->Font()->SetStyle(fsBoldBit);
                setProps(m, QStringLiteral(" Frame.Typ=\"15\" Frame.Width=\"0.5\" HAlign=\"haRight\""
                                           " DisplayFormat.FormatStr=\"%2.2n\" DisplayFormat.Kind=\"fkNumeric\""
                                           " Text=\"[Row.&#34;Field%1&#34;] водитель &#38; &#60;x&#62;&#13;&#10;line 2\"")
                                .arg(i));
                ++count;
            }
        }
    }
    report.SaveToFile(path);
}

// The files are made by a child process (this program started again): the
// peak memory the kernel reports for a child starts from the high-water mark
// of the process that started it, so this one must stay small.
QString generated(const char *kind, int size)
{
    const QString path = tempDir().filePath(QStringLiteral("%1-%2.fr3").arg(QLatin1String(kind)).arg(size));
    if (QFile::exists(path))
        return path;
    const TfrxChildRun r = frxRunChild(QCoreApplication::applicationFilePath(),
                                       {QStringLiteral("--generate"), QLatin1String(kind), QString::number(size), path});
    if (r.code != 0 || !QFile::exists(path)) {
        std::fprintf(stderr, "generating %s failed\n", qPrintable(path));
        std::abort();
    }
    return path;
}

QString definition(int objects)
{
    return generated("objects", objects);
}

double fileMiB(const QString &path)
{
    return double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

} // namespace

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

// frx and xmllint run in turn on the same file. cpu_ratio is the ratio of
// the medians of their runs' CPU times, so that a run the shared machine
// slowed down does not move it; cpu_ratio_mean is that of the means.
static void BM_ResaveAgainstXmllint(benchmark::State &state)
{
    const QString in = definition(int(state.range(0)));
    const QString out = tempDir().filePath(QStringLiteral("out.fr3"));
    std::vector<double> frxCpu, frxWall, xmlCpu, xmlWall;
    long long frxPeak = 0, xmlPeak = 0;
    for (auto _ : state) {
        const TfrxChildRun f = frxRunChild(frxProgram(), {QStringLiteral("resave"), in, out});
        const TfrxChildRun x = frxRunChild(QStringLiteral("xmllint"), {QStringLiteral("--noout"), in});
        if (f.code != 0 || x.code != 0) {
            state.SkipWithError("frx resave or xmllint failed");
            return;
        }
        frxCpu.push_back(f.cpuSec);
        frxWall.push_back(f.wallSec);
        xmlCpu.push_back(x.cpuSec);
        xmlWall.push_back(x.wallSec);
        frxPeak = std::max(frxPeak, f.peakKb);
        xmlPeak = std::max(xmlPeak, x.peakKb);
        state.SetIterationTime(f.wallSec);
    }
    const auto sum = [](const std::vector<double> &v) { return std::accumulate(v.begin(), v.end(), 0.0); };
    state.counters["file_MiB"] = fileMiB(in);
    state.counters["frx_cpu_ms"] = median(frxCpu) * 1000;
    state.counters["xmllint_cpu_ms"] = median(xmlCpu) * 1000;
    state.counters["cpu_ratio"] = median(frxCpu) / median(xmlCpu);
    state.counters["cpu_ratio_mean"] = sum(frxCpu) / sum(xmlCpu);
    state.counters["wall_ratio"] = median(frxWall) / median(xmlWall);
    state.counters["frx_peak_MiB"] = double(frxPeak) / 1024;
    state.counters["xmllint_peak_MiB"] = double(xmlPeak) / 1024;
}
BENCHMARK(BM_ResaveAgainstXmllint)
    ->Arg(12500)
    ->Arg(50000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

namespace {

// A report with one memo whose Text holds `mib` MiB of 79-character lines.
void writeHugeText(int mib, const QString &path)
{
    frxRegisterReportClasses();
    TfrxReport report;
    TfrxComponent *page = create("TfrxReportPage", &report);
    page->SetName(QStringLiteral("Page1"));
    TfrxComponent *memo = create("TfrxMemoView", page);
    memo->SetName(QStringLiteral("Memo1"));
    memo->SetBounds(10, 10, 300, 20);
    setProps(memo, QStringLiteral(" Text=\"@@TEXT@@\""));
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    report.SaveToStream(&buf);
    const QByteArray doc = buf.data();
    const qsizetype at = doc.indexOf("@@TEXT@@");
    QFile f(path);
    if (at < 0 || !f.open(QIODevice::WriteOnly))
        std::abort();
    f.write(doc.left(at));
    QByteArray line = QByteArray(79, 'x');
    line.append("&#13;&#10;");
    QByteArray block;
    while (block.size() < (1 << 20))
        block.append(line);
    for (qint64 written = 0; written < qint64(mib) << 20; written += block.size())
        f.write(block);
    f.write("end");
    f.write(doc.mid(at + 8));
}

QString hugeTextFile(int mib)
{
    return generated("text", mib);
}

} // namespace

static void BM_ResaveHugeText(benchmark::State &state)
{
    const QString in = hugeTextFile(int(state.range(0)));
    const QString out = tempDir().filePath(QStringLiteral("out-text.fr3"));
    TfrxChildRun f, x;
    for (auto _ : state) {
        f = frxRunChild(frxProgram(), {QStringLiteral("resave"), in, out});
        x = frxRunChild(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--huge"), in});
        if (f.code != 0) {
            state.SkipWithError("frx resave failed");
            return;
        }
        state.SetIterationTime(f.wallSec);
    }
    const double mib = fileMiB(in);
    state.counters["file_MiB"] = mib;
    state.counters["frx_peak_MiB"] = double(f.peakKb) / 1024;
    state.counters["frx_peak_per_file"] = double(f.peakKb) / 1024 / mib;
    state.counters["xmllint_peak_per_file"] = double(x.peakKb) / 1024 / mib;
    state.counters["frx_cpu_ms"] = f.cpuSec * 1000;
}
BENCHMARK(BM_ResaveHugeText)->Arg(64)->Arg(200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--generate") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const QString path = QString::fromLocal8Bit(argv[4]);
        if (std::strcmp(argv[2], "objects") == 0)
            writeDefinition(std::atoi(argv[3]), path);
        else
            writeHugeText(std::atoi(argv[3]), path);
        return 0;
    }
    return frxRunBenchmarks(argc, argv);
}
