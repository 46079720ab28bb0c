// Start-up cost of the pieces every run pays for: the QApplication on the
// offscreen platform and the font registration.
#include <QApplication>
#include <benchmark/benchmark.h>

#include "frxFonts.h"

static void BM_RegisterFonts(benchmark::State &state)
{
    for (auto _ : state)
        frxRegisterApplicationFonts();
}
BENCHMARK(BM_RegisterFonts);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
