// Start-up cost of the pieces every run pays for: the QApplication on the
// offscreen platform and the font registration.
#include <QApplication>
#include <benchmark/benchmark.h>

#include "bench/frxBenchMain.h"

#include "platform/frxFonts.h"

static void BM_RegisterFonts(benchmark::State &state)
{
    for (auto _ : state)
        frxRegisterApplicationFonts();
}
BENCHMARK(BM_RegisterFonts);

FRX_BENCHMARK_MAIN()
