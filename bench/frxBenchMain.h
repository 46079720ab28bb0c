#pragma once

// The usual entry point of a benchmark program: a QApplication on the
// offscreen platform (text layout needs a GUI application), the application
// fonts, then Google Benchmark.
#include <QApplication>
#include <benchmark/benchmark.h>

#include "platform/frxFonts.h"

inline int frxRunBenchmarks(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    frxRegisterApplicationFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

#define FRX_BENCHMARK_MAIN() \
    int main(int argc, char **argv) { return frxRunBenchmarks(argc, argv); }
