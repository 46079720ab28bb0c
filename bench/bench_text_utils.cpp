// Text and number utilities: the wide line list's Text on large texts (it
// must stay linear), our number and date formatting against Qt's own
// conversions on the same values, and string-table lookups.
//
// Figures of 12 Dec 2026 (2-core VM under load, CPU time, -O2):
//   SetTextStr 1 MB 1.59 ms, 10 MB 22.3 ms (~0.9-1.2 GB/s, linear);
//   GetTextStr 1 MB 0.37 ms, 10 MB 4.8 ms (~4-5 GB/s).
//   Per 1024 values: FormatFloat "0.00" 286 us vs QString::number 'f' 2
//   72 us (4.0x slower); "#,##0.00" 310 us vs QLocale::toString 152 us
//   (2.0x); Format "%.2f" 280 us; FormatDateTime "dd.mm.yyyy hh:nn:ss"
//   432 us vs QDateTime::toString 539 us (0.8x, faster).
//   String table: 235 lookups 19 us (12 M/s); a missing key 83 ns; loading
//   the built-in table 153 us.
#include <QApplication>
#include <QDateTime>
#include <QString>
#include <benchmark/benchmark.h>

#include "bench/frxBenchMain.h"

#include "common/frxFormat.h"
#include "common/frxRes.h"
#include "common/frxUnicodeUtils.h"

namespace {

// Repeats one CR LF terminated line until the size reaches at least chars, so the result can
// overshoot by up to one line; reserving chars plus one line keeps that last append from
// reallocating.
QString bigText(qsizetype chars)
{
    const QString line = QStringLiteral("Свидетельство о профессии водителя, строка текста 0123456789\r\n");
    QString s;
    s.reserve(chars + line.size());
    while (s.size() < chars)
        s += line;
    return s;
}

// Builds 1024 values from the fixed recurrence x = 7.31x + 0.113, so every run formats the same
// numbers; for example, 0.37 becomes 2.8177 and, at the even index 0, is stored as -0.9392.
QList<double> sampleValues()
{
    QList<double> v;
    double x = 0.37;
    for (int i = 0; i < 1024; ++i) {
        x = x * 7.31 + 0.113;
        // Dividing by 9999 once x passes 1e7 keeps the magnitudes bounded across all 1024 steps,
        // so the digits do not grow without end.
        if (x > 1e7)
            x /= 9999.0;
        // Odd indices store x and even indices store -x/3, so half the values are negative and the
        // formatters also handle the sign.
        v.append(i % 2 ? x : -x / 3);
    }
    return v;
}

// The whole days advance 13.37 per step and (i % 97) / 97 adds a fraction that keeps changing, so
// the dates and the times of day vary; for example, i = 1 gives 30013.37 + 1/97.
QList<TDateTime> sampleDates()
{
    QList<TDateTime> v;
    for (int i = 0; i < 1024; ++i)
        v.append(30000.0 + i * 13.37 + (i % 97) / 97.0);
    return v;
}

} // namespace

static void BM_WideStringsSetText(benchmark::State &state)
{
    // Shifting the argument by 20 asks for that many Mi characters; Arg(1) and Arg(10) differ
    // tenfold, so the two timings show whether the cost grows linearly.
    const QString text = bigText(state.range(0) << 20);
    TfrxWideStrings w;
    for (auto _ : state) {
        w.SetTextStr(text);
        benchmark::DoNotOptimize(w.Count());
    }
    // Each character is one UTF-16 unit of 2 bytes, so the byte rate counts twice the character
    // count.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_WideStringsSetText)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

static void BM_WideStringsGetText(benchmark::State &state)
{
    // The list is filled once, outside the loop, so only GetTextStr building the joined text is
    // timed.
    TfrxWideStrings w(bigText(state.range(0) << 20));
    qsizetype size = 0;
    for (auto _ : state) {
        const QString t = w.GetTextStr();
        size = t.size();
        benchmark::DoNotOptimize(t.constData());
    }
    // size comes from the last iteration; every iteration joins the same list, so the figure is
    // the same each time.
    state.SetBytesProcessed(state.iterations() * size * 2);
}
BENCHMARK(BM_WideStringsGetText)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

static void BM_FormatFloat(benchmark::State &state)
{
    const QList<double> values = sampleValues();
    const TFormatSettings fs = TFormatSettings::English();
    const QString pattern = QStringLiteral("0.00");
    for (auto _ : state)
        for (double v : values)
            benchmark::DoNotOptimize(FormatFloat(pattern, v, fs));
    state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(BM_FormatFloat);

static void BM_FormatFloatGrouped(benchmark::State &state)
{
    const QList<double> values = sampleValues();
    const TFormatSettings fs = TFormatSettings::English();
    const QString pattern = QStringLiteral("#,##0.00");
    for (auto _ : state)
        for (double v : values)
            benchmark::DoNotOptimize(FormatFloat(pattern, v, fs));
    state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(BM_FormatFloatGrouped);

static void BM_FormatPrintfFixed(benchmark::State &state)
{
    const QList<double> values = sampleValues();
    const TFormatSettings fs = TFormatSettings::English();
    const QString pattern = QStringLiteral("%.2f");
    for (auto _ : state)
        for (double v : values) {
            // A one-element span over a local argument passes the single value without building a
            // container on each call.
            const TfrxFormatArg a(v);
            benchmark::DoNotOptimize(Format(pattern, std::span<const TfrxFormatArg>(&a, 1), fs));
        }
    state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(BM_FormatPrintfFixed);

static void BM_QtNumberFixed(benchmark::State &state)
{
    const QList<double> values = sampleValues();
    for (auto _ : state)
        for (double v : values)
            benchmark::DoNotOptimize(QString::number(v, 'f', 2));
    state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(BM_QtNumberFixed);

static void BM_QtLocaleGrouped(benchmark::State &state)
{
    const QList<double> values = sampleValues();
    // A fixed locale makes the output independent of the machine's settings while it groups
    // thousands for the comparison with the #,##0.00 pattern.
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    for (auto _ : state)
        for (double v : values)
            benchmark::DoNotOptimize(en.toString(v, 'f', 2));
    state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(BM_QtLocaleGrouped);

static void BM_FormatDateTime(benchmark::State &state)
{
    const QList<TDateTime> values = sampleDates();
    const TFormatSettings fs = TFormatSettings::English();
    const QString pattern = QStringLiteral("dd.mm.yyyy hh:nn:ss");
    for (auto _ : state)
        for (TDateTime v : values)
            benchmark::DoNotOptimize(FormatDateTime(pattern, v, fs));
    state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(BM_FormatDateTime);

static void BM_QtDateTimeToString(benchmark::State &state)
{
    const QList<TDateTime> values = sampleDates();
    QList<QDateTime> dts;
    // Offsets from 1899-12-30 turn the day counts into QDateTime values; the + 0.5 rounds to the
    // nearest millisecond, so 30000.5 days becomes 30000 * 86400000 + 43200000 ms.
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    for (TDateTime v : values)
        dts.append(base.addMSecs(qint64(v * 86400000.0 + 0.5)));
    // Qt's letters MM for the month and mm for the minutes give the same layout as the other
    // benchmark's pattern.
    const QString pattern = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    for (auto _ : state)
        for (const QDateTime &d : dts)
            benchmark::DoNotOptimize(d.toString(pattern));
    state.SetItemsProcessed(state.iterations() * dts.size());
}
BENCHMARK(BM_QtDateTimeToString);

static void BM_ResourcesGet(benchmark::State &state)
{
    TfrxResources &r = frxResources();
    // The keys are read once, before timing, so the loop times only Get over every key in the
    // table.
    const QStringList keys = r.Keys();
    for (auto _ : state)
        for (const QString &k : keys)
            benchmark::DoNotOptimize(r.Get(k));
    state.SetItemsProcessed(state.iterations() * keys.size());
}
BENCHMARK(BM_ResourcesGet);

static void BM_ResourcesGetMissing(benchmark::State &state)
{
    TfrxResources &r = frxResources();
    // The same single key is looked up on every iteration, so the figure is the cost of one Get.
    const QString key = QStringLiteral("obText");
    for (auto _ : state)
        benchmark::DoNotOptimize(r.Get(key));
}
BENCHMARK(BM_ResourcesGetMissing);

static void BM_ResourcesLoadBuiltIn(benchmark::State &state)
{
    for (auto _ : state) {
        // A fresh object is made on each iteration, so each iteration pays for building the table;
        // Count keeps that work from being optimised away.
        TfrxResources r;
        benchmark::DoNotOptimize(r.Count());
    }
}
BENCHMARK(BM_ResourcesLoadBuiltIn)->Unit(benchmark::kMicrosecond);

FRX_BENCHMARK_MAIN()
