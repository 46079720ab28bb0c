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
#include <QApplication>
#include <QFont>
#include <QTextLayout>
#include <QTextOption>
#include <benchmark/benchmark.h>

#include "bench/frxBenchMain.h"

#include <chrono>
#include <random>

#include "platform/frxCanvasQt.h"
#include "platform/frxFonts.h"
#include "report/views/frxGraphicUtils.h"

namespace {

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
