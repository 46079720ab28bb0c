#pragma once

// A data source read from a CSV file: the first record names the fields,
// every further record is a row. It is a user data source, so a report and
// its expressions use it like any other by its user name:
//
//   auto *customers = new TfrxCSVDataSet(nullptr);
//   customers->LoadFromFile(QStringLiteral("customers.csv"));  // EfrxCSVError on bad data
//   customers->SetUserName(QStringLiteral("Customers"));
//   report.DataSets()->Add(customers);
//   // [Customers."Company"] now reads the Company column of the current row
//
// The text is UTF-8 (with or without a byte order mark) in the quoting of
// RFC 4180 (common/frxCSV.h). Rules of this source:
//   - Header: every column needs a name, and names must differ (letter case
//     ignored), since fields are found by name. An empty file, or one of
//     blank lines only, is an empty source with no fields and no rows; a
//     header alone gives fields and no rows.
//   - Ragged rows: a row with more fields than the header is always an error
//     (its extra values would be lost). A row with fewer fields is an error
//     too, unless Options.AllowShortRows is set; then the missing cells are
//     Null.
//   - Errors: the whole file is read and every bad row is reported with its
//     line number in one EfrxCSVError; the source keeps what it had before.
//   - Values: with Options.DetectTypes (the default) a column whose
//     non-empty cells are all plain decimal numbers ("-12", "3.50", "1e3";
//     no leading "+", no leading zeros as in "007", at most 15 significant
//     digits, integers within 64 bits) is numeric: its cells are integers
//     or floats and its empty cells are Null. Any other column is text: its
//     cells are the strings as written, empty ones "". GetDisplayText gives
//     a cell's text exactly as written in either case.
//   - The host handlers of a user data source still apply: OnGetValue and
//     OnNewGetValue receive the cell's value and may change it.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

#include "common/frxCSV.h"
#include "common/frxErrors.h"
#include "report/model/frxDataSets.h"

// The bad rows of a CSV text; the message names the source and lists the
// first problems with their line numbers.
class EfrxCSVError : public EfrxError
{
public:
    EfrxCSVError(const QString &SourceName, const QList<TfrxCSVProblem> &Problems, int ProblemCount);
    const QList<TfrxCSVProblem> &Problems() const { return FProblems; }
    int ProblemCount() const { return FProblemCount; }

private:
    QList<TfrxCSVProblem> FProblems;
    int FProblemCount;
};

struct TfrxCSVOptions
{
    char Delimiter = ',';
    bool DetectTypes = true;
    bool AllowShortRows = false;
};

class TfrxCSVDataSet : public TfrxUserDataSet
{
    FRX_DECLARE_CLASS(TfrxCSVDataSet, TfrxUserDataSet)
public:
    explicit TfrxCSVDataSet(TfrxComponent *AOwner = nullptr);

    TfrxCSVOptions Options;

    // Replace the content by the file's (or the bytes'); the cursor goes to
    // the first row. Raise EfrxCSVError for bad rows and EfrxError for a
    // file that cannot be read; the content stays as it was then.
    void LoadFromFile(const QString &FileName);
    void LoadFromData(const QByteArray &Data, const QString &SourceName = QString());
    // Where the content came from (the file name, or the name given with the data).
    const QString &SourceName() const { return FSourceName; }

    int RowCount() const { return FRowCount; }
    // The column of a field name (letter case ignored), or -1.
    int FieldIndex(const QString &Name) const;
    // Cells by position: the value (Null outside the table or for a missing
    // cell) and the text as written.
    QVariant CellValue(int Row, int Field) const;
    QString CellText(int Row, int Field) const;

    // The current row's cell, then the host handlers.
    QVariant GetValue(const QString &Index) override;
    QString GetDisplayText(const QString &Index) override;
    // fftNumeric for a numeric column, fftString for any other field.
    TfrxFieldType GetFieldType(const QString &Index) override;
    // The rows of the range: all rows from the first, fewer for a smaller
    // counted range; 0 for a range that begins at the current record.
    int RecordCount() override;

protected:
    // Past the last row, or past the counted range.
    bool EndReached() const override;

private:
    struct TTable;
    void TakeTable(TTable &Table);

    QString FSourceName;
    QHash<QString, int> FFieldIndex; // case-folded name -> column
    QHash<QString, int> FExactIndex; // name as written -> column (no folding on the usual lookup)
    std::vector<QString> FCells;     // row-major, RowCount x FieldCount
    std::vector<int> FRowWidth;      // fields present in each row (short rows)
    std::vector<std::vector<QVariant>> FNumbers; // per column: values of a numeric column, else empty
    int FRowCount = 0;
    int FFieldCount = 0;
};
