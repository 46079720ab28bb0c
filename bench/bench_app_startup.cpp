// Start-up of the certificate window: creating TfmMain (which also creates
// the sample window and decodes its picture) and showing it until the first
// paint is done, on the offscreen platform. The first-ever creation (fonts
// and style loaded on first use) is reported once as "cold".
//
// Figures (13 Dec 2026, 2-core AMD EPYC VM shared with other builds, load ~8,
// debug build, `QT_QPA_PLATFORM=offscreen ./build/bench/bench_app_startup`),
// with the caption fonts ranked through fontconfig and the date field, recent
// files and Qt's Russian catalogue in place:
//   cold start (application object, fonts, first window shown)  185 ms
//   BM_CertificateWindowCreateShow   25.0 ms wall, 10.2 ms CPU
//   BM_SamplePictureDecode           0.74 ms wall, 0.29 ms CPU
#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <benchmark/benchmark.h>
#include <cstdio>

#include "app/main.h"
#include "app/picture.h"
#include "platform/frxFonts.h"

static void createAndShow()
{
    TfmMain window;
    window.show();
    QApplication::processEvents();
    window.grab(); // the first paint of every control
    benchmark::DoNotOptimize(window.windowTitle());
}

static void BM_CertificateWindowCreateShow(benchmark::State &state)
{
    for (auto _ : state)
        createAndShow();
}
BENCHMARK(BM_CertificateWindowCreateShow)->Unit(benchmark::kMillisecond);

static void BM_SamplePictureDecode(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TfmPicture::SampleImage());
}
BENCHMARK(BM_SamplePictureDecode)->Unit(benchmark::kMillisecond);

// The offscreen platform warns on every window shown; keep the output readable.
static void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && !message.contains(QLatin1String("propagateSizeHints")))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietHandler);
    QElapsedTimer cold;
    cold.start();
    QApplication app(argc, argv);
    frxRegisterApplicationFonts();
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    createAndShow();
    std::printf("cold start (application object, fonts, first window shown): %.1f ms\n",
                cold.nsecsElapsed() / 1e6);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
