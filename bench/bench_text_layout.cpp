// Text layout throughput: 100,000 memos of 1 to 5 lines of mixed Cyrillic and
// Latin text, laid out (wrapped) and measured in a fixed width by TfrxDrawText,
// and the same texts laid out by QTextLayout at the same font size and width
// in the same run. The combined benchmark reports the ratio
// qt_over_ours = QTextLayout time / our time (above 1: we are faster).
//
// Figures on the 2-core build machine (-O2 -DNDEBUG, shared with other builds):
//   BM_DrawTextLayout   162 ms CPU per 100,000 memos (~618k memos/s, 496,681 lines)
//   BM_QTextLayout     2740 ms CPU per 100,000 memos (~36k memos/s, 496,151 lines)
//   qt_over_ours       16.5 (wall clock, alternating runs); DrawText on a
//   recording canvas ~160k memos/s.
//
// The fair peer is BM_QtGreedyWrap: a greedy word wrapper written with Qt's
// containers and string views, with the same advances (cached from the same
// font face) and the same break rules, whose lines are checked equal to ours
// memo by memo before it is timed (the run is refused otherwise).
// QTextLayout, which shapes the text in full, stays as a second figure.
//   2026-12-13 13:40, the same machine (shared, load 8 to 9), RelWithDebInfo,
//   ./build/bench/bench_text_layout --benchmark_filter='Ratio|QtGreedy|DrawTextLayout', CPU time:
//   BM_DrawTextLayout   266 ms per 100,000 memos (496,681 lines)
//   BM_QtGreedyWrap     129 ms per 100,000 memos (496,681 lines, the same lines)
//   BM_RatioGreedyOverOurs: ours 2.42 us, greedy 1.19 us per memo,
//                       greedy_over_ours 0.49 (the greedy wrapper is 2 x faster:
//                       ours also expands tags, keeps the plain text, the
//                       paragraph flags and a copy of every line's characters)
//   BM_RatioQtOverOurs (wall clock): ours 5.36 us, QTextLayout 86.4 us per memo, 16.1 x
#include <QApplication>
#include <QFont>
#include <QHash>
#include <QVarLengthArray>
#include <QTextLayout>
#include <QTextOption>
#include <benchmark/benchmark.h>

#include "bench/frxBenchMain.h"

#include <chrono>
#include <ctime>
#include <string>
#include <random>

#include "platform/frxCanvasFonts.h"
#include "platform/frxCanvasQt.h"
#include "platform/frxFonts.h"
#include "report/views/frxGraphicUtils.h"

namespace {

double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

constexpr int kMemos = 100000;
constexpr int kWidth = 200;          // report units (96 per inch)
constexpr int kPixelSize600 = 83;    // Arial 10 at 600 pixels per inch

const std::vector<QStringList> &Memos()
{
    static std::vector<QStringList> memos = [] {
        const QStringList words = {
            QStringLiteral("Свидетельство"), QStringLiteral("о"), QStringLiteral("профессии"),
            QStringLiteral("водителя"), QStringLiteral("ГИБДД"), QStringLiteral("категории"),
            QStringLiteral("B,"), QStringLiteral("C"), QStringLiteral("серия"), QStringLiteral("77"),
            QStringLiteral("номер"), QStringLiteral("123456"), QStringLiteral("инспектор"),
            QStringLiteral("Иванов"), QStringLiteral("И.И."), QStringLiteral("report"),
            QStringLiteral("engine"), QStringLiteral("driving"), QStringLiteral("school"),
            QStringLiteral("certificate"), QStringLiteral("and"), QStringLiteral("the"),
            QStringLiteral("автошкола"), QStringLiteral("дата"), QStringLiteral("выдачи"),
        };
        std::mt19937 rng(12345);
        std::vector<QStringList> out;
        out.reserve(kMemos);
        for (int m = 0; m < kMemos; ++m) {
            QStringList lines;
            const int n = 1 + int(rng() % 5);
            for (int l = 0; l < n; ++l) {
                QString line;
                const int w = 1 + int(rng() % 9);
                for (int k = 0; k < w; ++k) {
                    if (k)
                        line += QLatin1Char(' ');
                    line += words[int(rng() % words.size())];
                }
                lines << line;
            }
            out.push_back(lines);
        }
        return out;
    }();
    return memos;
}

double OurLayout(const std::vector<QStringList> &memos, int &lines)
{
    TfrxDrawText &dt = frxDrawText();
    const QRect r(0, 0, kWidth, 10000);
    double height = 0;
    lines = 0;
    for (const QStringList &m : memos) {
        dt.Lock();
        dt.SetFont(QStringLiteral("Arial"), 10, 0, clBlack);
        dt.SetOptions(true, false, 0, true, true, false, false);
        dt.SetGaps(2, 0, 0);
        dt.SetDimensions(1, 1, 1, r, r);
        dt.SetText(m);
        height += dt.CalcHeight();
        lines += dt.LineCount();
        dt.Unlock();
    }
    return height;
}

// A greedy word wrapper written with Qt's containers and string views, doing
// what TfrxDrawText does for these memos (word wrap, no word breaking, no
// tags, no character spacing): the same advances (a QHash filled on first use
// from the same font face at 600 pixels per inch), a break at the last space
// that fits, a space that alone overflows makes no line, a word wider than
// the line is cut where it overflows. Its lines are checked against ours.
class TQtGreedyWrapper
{
public:
    TQtGreedyWrapper() : FFace(TfrxFontFace::Get(QStringLiteral("Arial"), 0, -kPixelSize600)) {}

    // The lines of one source line, as views into it.
    void Wrap(QStringView line, int width, QList<QStringView> &out)
    {
        const qsizetype n = line.size();
        if (n <= 1) {
            out.append(line);
            return;
        }
        FAdv.resize(n);
        int total = 0;
        for (qsizetype i = 0; i < n; ++i)
            total += FAdv[i] = Advance(line[i]);
        if (total < width) {
            out.append(line);
            return;
        }
        const qsizetype first = out.size();
        qsizetype start = 0;
        while (start < n) {
            int w = 0;
            qsizetype lastSpace = -1, i = start;
            bool broke = false;
            for (; i < n; ++i) {
                if (line[i] == u' ')
                    lastSpace = i;
                w += FAdv[i];
                if (w <= width)
                    continue;
                broke = true;
                if (lastSpace < 0) {
                    const qsizetype end = i == start ? i + 1 : i;
                    out.append(line.sliced(start, end - start));
                    start = end;
                } else if (lastSpace == start) {
                    start = lastSpace + 1;
                } else {
                    out.append(line.sliced(start, lastSpace - start));
                    start = lastSpace + 1;
                }
                break;
            }
            if (!broke) {
                out.append(line.sliced(start));
                break;
            }
        }
        if (out.size() == first)
            out.append(line.first(1));
    }

private:
    int Advance(QChar c)
    {
        auto it = FCache.constFind(c.unicode());
        if (it != FCache.cend())
            return *it;
        const int a = FFace->Advance(&c, 0, 1);
        FCache.insert(c.unicode(), a);
        return a;
    }

    TfrxFontFace *FFace;
    QHash<char16_t, int> FCache;
    QVarLengthArray<int, 256> FAdv;
};

constexpr int kWidth600 = kWidth * 600 / 96; // the wrapping width in measuring units

double QtGreedyLayout(const std::vector<QStringList> &memos, int &lines)
{
    static TQtGreedyWrapper wrapper;
    const double pitch = 83.0 / 6.25 + 2; // TfrxDrawText's line pitch: text height + spacing
    QList<QStringView> out;
    lines = 0;
    double height = 0;
    for (const QStringList &m : memos) {
        out.clear();
        for (const QString &s : m)
            wrapper.Wrap(s, kWidth600, out);
        lines += int(out.size());
        height += pitch * double(out.size());
    }
    return height;
}

// Memos whose lines differ between the two wrappers (0 expected).
int DifferingMemos(const std::vector<QStringList> &memos)
{
    TQtGreedyWrapper wrapper;
    TfrxDrawText &dt = frxDrawText();
    const QRect r(0, 0, kWidth, 10000);
    QList<QStringView> out;
    int differing = 0;
    for (const QStringList &m : memos) {
        dt.Lock();
        dt.SetFont(QStringLiteral("Arial"), 10, 0, clBlack);
        dt.SetOptions(true, false, 0, true, true, false, false);
        dt.SetGaps(2, 0, 0);
        dt.SetDimensions(1, 1, 1, r, r);
        dt.SetText(m);
        out.clear();
        for (const QString &s : m)
            wrapper.Wrap(s, kWidth600, out);
        bool same = dt.LineCount() == out.size();
        for (int i = 0; same && i < dt.LineCount(); ++i)
            same = dt.Line(i) == out[i];
        dt.Unlock();
        if (!same)
            ++differing;
    }
    return differing;
}

// False (the benchmark skipped with the count) when the two wrappers break
// some memo differently: then they would not be doing the same work.
bool WrappersAgree(benchmark::State &state, const std::vector<QStringList> &memos)
{
    if (const int d = DifferingMemos(memos)) {
        state.SkipWithError(("the wrappers disagree on " + std::to_string(d) + " memos").c_str());
        return false;
    }
    return true;
}

double QtLayout(const std::vector<QStringList> &memos, int &lines)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(kPixelSize600);
    const double width = kWidth * 6.25;
    QTextOption opt;
    opt.setWrapMode(QTextOption::WordWrap);
    double height = 0;
    lines = 0;
    QTextLayout layout;
    layout.setFont(font);
    layout.setTextOption(opt);
    for (const QStringList &m : memos) {
        for (const QString &s : m) {
            layout.setText(s);
            layout.beginLayout();
            for (;;) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(width);
                height += line.height();
                ++lines;
            }
            layout.endLayout();
        }
    }
    return height;
}

void BM_DrawTextLayout(benchmark::State &state)
{
    const auto &memos = Memos();
    int lines = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(OurLayout(memos, lines));
    state.SetItemsProcessed(state.iterations() * kMemos);
    state.counters["lines"] = lines;
}
BENCHMARK(BM_DrawTextLayout)->Unit(benchmark::kMillisecond);

void BM_QTextLayout(benchmark::State &state)
{
    const auto &memos = Memos();
    int lines = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(QtLayout(memos, lines));
    state.SetItemsProcessed(state.iterations() * kMemos);
    state.counters["lines"] = lines;
}
BENCHMARK(BM_QTextLayout)->Unit(benchmark::kMillisecond);

void BM_QtGreedyWrap(benchmark::State &state)
{
    const auto &memos = Memos();
    if (!WrappersAgree(state, memos))
        return;
    int lines = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(QtGreedyLayout(memos, lines));
    state.SetItemsProcessed(state.iterations() * kMemos);
    state.counters["lines"] = lines;
}
BENCHMARK(BM_QtGreedyWrap)->Unit(benchmark::kMillisecond);

// Ours against the Qt greedy wrapper (the same work, lines checked equal),
// alternating in one run, on CPU time; QTextLayout's full shaping beside it.
void BM_RatioGreedyOverOurs(benchmark::State &state)
{
    const auto &memos = Memos();
    if (!WrappersAgree(state, memos))
        return;
    double ours = 0, greedy = 0;
    int l1 = 0, l2 = 0;
    for (auto _ : state) {
        const double t0 = threadCpu();
        benchmark::DoNotOptimize(OurLayout(memos, l1));
        const double t1 = threadCpu();
        benchmark::DoNotOptimize(QtGreedyLayout(memos, l2));
        const double t2 = threadCpu();
        ours += t1 - t0;
        greedy += t2 - t1;
    }
    state.counters["ours_us_per_memo"] = ours * 1e6 / (double(state.iterations()) * kMemos);
    state.counters["greedy_us_per_memo"] = greedy * 1e6 / (double(state.iterations()) * kMemos);
    state.counters["greedy_over_ours"] = ours > 0 ? greedy / ours : 0;
    state.counters["our_lines"] = l1;
    state.counters["greedy_lines"] = l2;
}
BENCHMARK(BM_RatioGreedyOverOurs)->Unit(benchmark::kMillisecond)->Iterations(5);

// Both in one run, alternating, with the ratio as a counter.
void BM_RatioQtOverOurs(benchmark::State &state)
{
    const auto &memos = Memos();
    double ours = 0, qt = 0;
    int l1 = 0, l2 = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(OurLayout(memos, l1));
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(QtLayout(memos, l2));
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        qt += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ours_us_per_memo"] = ours * 1e6 / (double(state.iterations()) * kMemos);
    state.counters["qt_us_per_memo"] = qt * 1e6 / (double(state.iterations()) * kMemos);
    state.counters["qt_over_ours"] = ours > 0 ? qt / ours : 0;
    state.counters["our_lines"] = l1;
    state.counters["qt_lines"] = l2;
}
BENCHMARK(BM_RatioQtOverOurs)->Unit(benchmark::kMillisecond)->Iterations(3);

// Drawing on a 96 dpi recording canvas (measure + Wysiwyg correction + runs).
void BM_DrawTextOnCanvas(benchmark::State &state)
{
    const auto &memos = Memos();
    TfrxRecordingCanvas canvas(96, 96);
    TfrxDrawText &dt = frxDrawText();
    const QRect r(0, 0, kWidth, 10000);
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            dt.Lock();
            dt.SetFont(QStringLiteral("Arial"), 10, 0, clBlack);
            dt.SetOptions(true, false, 0, true, true, false, false);
            dt.SetGaps(2, 0, 0);
            dt.SetDimensions(1, 1, 1, r, r);
            dt.SetText(memos[size_t(i)]);
            dt.DrawText(&canvas, haBlock, vaTop);
            dt.Unlock();
        }
        canvas.Clear();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_DrawTextOnCanvas)->Unit(benchmark::kMillisecond);

} // namespace

FRX_BENCHMARK_MAIN()
