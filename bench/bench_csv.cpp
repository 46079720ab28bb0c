// CSV data: reading records, loading a CSV data source (records, the row
// checks, type detection of the columns, destroying what was built) and
// walking the loaded source as the engine does (First/Next/Eof and three
// field values by name per row). The text is 100,000 generated rows of six
// columns: an integer, a name quoted with a comma and doubled quotes on
// every third row, a Cyrillic city, a decimal amount, a note with an
// embedded line break on every tenth row and a plain date text (6,446,820
// bytes of UTF-8). No peer: no other CSV reader is part of the project.
//
// Figures (2026-12-13, Debian 12, -O2 RelWithDebInfo, 2 cores shared with
// other builds, load average about 4; CPU time, median of 3):
//   read records (TfrxCSVReader)                 25 ms   (~246 MB/s, 4.0 M rows/s)
//   load the data source (with type detection)   64 ms   (~96 MB/s, 1.57 M rows/s)
//   walk the source, 3 values by name per row   34 ms   (3.0 M rows/s, ~110 ns per value)
// Command: bench_csv --benchmark_min_time=0.5 --benchmark_repetitions=3
//          --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QStringList>

#include "common/frxCSV.h"
#include "report/model/frxCSVDataSet.h"

namespace {

constexpr int kRows = 100000;

const QByteArray &csvText()
{
    static const QByteArray text = [] {
        QByteArray t = "Id,Name,City,Amount,Note,Date\r\n";
        const char *cities[] = {"Тверь", "Казань", "Новосибирск", "Omsk"};
        for (int i = 0; i < kRows; ++i) {
            t += QByteArray::number(i + 1);
            t += ',';
            if (i % 3 == 0)
                t += "\"Smith, \"\"J\"\" " + QByteArray::number(i) + "\"";
            else
                t += "Customer " + QByteArray::number(i);
            t += ',';
            t += cities[i % 4];
            t += ',';
            t += QByteArray::number(i % 1000) + "." + QByteArray::number(10 + i % 90);
            t += ',';
            if (i % 10 == 0)
                t += "\"first line\r\nsecond line\"";
            else
                t += "no note";
            t += ",2024-05-" + QByteArray::number(10 + i % 19);
            t += "\r\n";
        }
        return t;
    }();
    return text;
}

void BM_ReadRecords(benchmark::State &state)
{
    const QByteArray &text = csvText();
    qint64 fields = 0;
    for (auto _ : state) {
        TfrxCSVReader reader(text);
        QStringList record;
        while (reader.ReadRecord(record))
            fields += record.size();
    }
    benchmark::DoNotOptimize(fields);
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters["rows/s"] = benchmark::Counter(double(state.iterations()) * kRows, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);

void BM_LoadDataSet(benchmark::State &state)
{
    const QByteArray &text = csvText();
    for (auto _ : state) {
        TfrxCSVDataSet ds(nullptr);
        ds.LoadFromData(text);
        benchmark::DoNotOptimize(ds.RowCount());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters["rows/s"] = benchmark::Counter(double(state.iterations()) * kRows, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadDataSet)->Unit(benchmark::kMillisecond);

void BM_WalkValues(benchmark::State &state)
{
    TfrxCSVDataSet ds(nullptr);
    ds.LoadFromData(csvText());
    const QString id = QStringLiteral("Id"), name = QStringLiteral("name"), amount = QStringLiteral("AMOUNT");
    double sum = 0;
    for (auto _ : state) {
        for (ds.First(); !ds.Eof(); ds.Next()) {
            sum += ds.GetValue(id).toDouble() + ds.GetValue(amount).toDouble();
            benchmark::DoNotOptimize(ds.GetValue(name));
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["rows/s"] = benchmark::Counter(double(state.iterations()) * kRows, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkValues)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
