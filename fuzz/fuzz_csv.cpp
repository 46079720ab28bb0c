// CSV data files (the sources `frx prepare --data` binds): the reader on its
// own, then the data source that types the columns. The first byte picks the
// delimiter and the options, the rest is the file.
#include <QByteArray>

#include "common/frxCSV.h"
#include "common/frxErrors.h"
#include "fuzz/frxFuzz.h"
#include "report/model/frxCSVDataSet.h"

FRX_FUZZ_TARGET(csv)
{
    if (Size == 0)
        return;
    const unsigned char mode = Data[0];
    const QByteArray bytes = frxFuzzBytes(Data + 1, Size - 1);
    static const char delimiters[] = {',', ';', '\t', '|'};
    const char delimiter = delimiters[mode & 3];

    TfrxCSVReader reader(bytes, delimiter);
    QStringList fields;
    int lastLine = 0;
    while (reader.ReadRecord(fields)) {
        // Records come in the order of the data, each from a line of it.
        if (reader.RecordLine() < lastLine || reader.RecordLine() < 1)
            __builtin_trap();
        lastLine = reader.RecordLine();
    }
    if (reader.Problems().size() > TfrxCSVReader::MaxKeptProblems)
        __builtin_trap();

    TfrxCSVDataSet source;
    source.Options.Delimiter = delimiter;
    source.Options.DetectTypes = mode & 4;
    source.Options.AllowShortRows = mode & 8;
    try {
        source.LoadFromData(bytes, QStringLiteral("fuzz.csv"));
    } catch (const EfrxError &) {
        return; // bad rows: refused, the source as it was
    }
    for (int row = 0; row < source.RowCount() && row < 64; ++row)
        for (int field = 0; field < 8; ++field) {
            source.CellValue(row, field);
            source.CellText(row, field);
        }
}
