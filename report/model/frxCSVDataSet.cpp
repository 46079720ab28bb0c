/*
 * Turns CSV bytes into an in-memory table and serves its cells as a user data source. LoadFromFile
 * reads the bytes and passes them to LoadFromData. LoadFromData parses them with TfrxCSVReader
 * into a local TTable, collecting every header and row problem. It raises EfrxCSVError before any
 * member changes, and only then does TakeTable move the table into the members. Lookups go from
 * field name to column through FieldIndex, then through CellValue or CellText at RecNo(). A
 * column's FNumbers vector is either empty (text) or has one parsed value per row.
 */
#include "report/model/frxCSVDataSet.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Problems listed in an error message; the rest are counted.
constexpr int kListedProblems = 10;

// Lists at most kListedProblems entries and counts the rest from ProblemCount, which may exceed
// Problems.size(). For example, 13 problems give 10 "line" entries plus "... and 3 more".
QString csvErrorText(const QString &SourceName, const QList<TfrxCSVProblem> &Problems, int ProblemCount)
{
    QString text = QStringLiteral("Cannot read the CSV data of \"%1\":").arg(SourceName);
    for (int i = 0; i < Problems.size() && i < kListedProblems; ++i)
        text += QStringLiteral("\nline %1: %2").arg(Problems[i].Line).arg(Problems[i].Text);
    if (ProblemCount > kListedProblems)
        text += QStringLiteral("\n... and %1 more").arg(ProblemCount - kListedProblems);
    return text;
}

// A plain decimal number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?,
// integers within 64 bits, other numbers with at most 15 significant
// digits (so that the value reads back as written).
bool parseNumber(const QString &Text, QVariant &Value)
{
    const QChar *p = Text.constData();
    const qsizetype n = Text.size();
    qsizetype i = 0;
    auto digit = [&](qsizetype k) { return k < n && p[k] >= u'0' && p[k] <= u'9'; };
    if (i < n && p[i] == u'-')
        ++i;
    if (!digit(i))
        return false;
    // Leading zeros of a fraction are not significant, but later zeros are. For "0.00120" the
    // integer "0" and the first two fraction zeros are skipped, leaving 3 significant digits.
    // Exponent digits are never counted.
    int significant = 0;
    bool leading = true; // still in the zeros before the first significant digit
    // A zero integer part must stand alone, so "0.5" passes and "05" fails.
    if (p[i] == u'0') {
        ++i;
        if (digit(i))
            return false; // "007" is a code, not a number
    } else {
        while (digit(i)) {
            ++significant;
            leading = false;
            ++i;
        }
    }
    bool integral = true;
    if (i < n && p[i] == u'.') {
        integral = false;
        ++i;
        if (!digit(i))
            return false;
        while (digit(i)) {
            if (p[i] != u'0' || !leading) {
                ++significant;
                leading = false;
            }
            ++i;
        }
    }
    if (i < n && (p[i] == u'e' || p[i] == u'E')) {
        integral = false;
        ++i;
        if (i < n && (p[i] == u'+' || p[i] == u'-'))
            ++i;
        if (!digit(i))
            return false;
        while (digit(i))
            ++i;
    }
    if (i != n)
        return false;
    // The grammar above is ASCII, so the text converts byte for byte.
    char buf[64];
    // Text of 64 characters or more is rejected. buf has no terminator because from_chars takes an
    // explicit range.
    if (n >= qsizetype(sizeof buf))
        return false;
    for (qsizetype k = 0; k < n; ++k)
        buf[k] = char(p[k].unicode());
    // from_chars fails for integers outside long long. Values that fit an int stay int, so
    // "3000000000" becomes qlonglong and "42" becomes int.
    if (integral) {
        long long v = 0;
        const auto r = std::from_chars(buf, buf + n, v);
        if (r.ec != std::errc() || r.ptr != buf + n)
            return false; // beyond 64 bits
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            Value = int(v);
        else
            Value = qlonglong(v);
        return true;
    }
    // "1.234567890123456" has 16 significant digits and is rejected, which makes its whole column
    // text.
    if (significant > 15)
        return false;
    double v = 0;
    const auto r = std::from_chars(buf, buf + n, v);
    // Exponent overflow such as "1e999" fails here, so no infinity reaches a cell.
    if (r.ec != std::errc() || r.ptr != buf + n || !std::isfinite(v))
        return false;
    Value = v;
    return true;
}

} // namespace

EfrxCSVError::EfrxCSVError(const QString &SourceName, const QList<TfrxCSVProblem> &Problems, int ProblemCount)
    : EfrxError(csvErrorText(SourceName, Problems, ProblemCount)), FProblems(Problems), FProblemCount(ProblemCount)
{
}

// ---- TfrxCSVDataSet ---------------------------------------------------------------------------

FRX_IMPLEMENT_ABSTRACT_COMPONENT(TfrxCSVDataSet, TfrxUserDataSet)

void TfrxCSVDataSet::DeclareProperties(TfrxDeclare<TfrxCSVDataSet> &)
{
}

// Cells is row-major with every row padded to the header width. RowWidth keeps each row's real
// field count. Numbers holds one value per stored row for each column still being typed.
struct TfrxCSVDataSet::TTable
{
    QStringList Header;
    std::vector<QString> Cells;
    std::vector<int> RowWidth;
    std::vector<std::vector<QVariant>> Numbers;
    int Rows = 0;
};

TfrxCSVDataSet::TfrxCSVDataSet(TfrxComponent *AOwner) : TfrxUserDataSet(AOwner)
{
}

// Open and read failures raise before any parsing, so the content stays as it was.
void TfrxCSVDataSet::LoadFromFile(const QString &FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EfrxError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, f.errorString()));
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw EfrxError(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, f.errorString()));
    LoadFromData(data, FileName);
}

void TfrxCSVDataSet::LoadFromData(const QByteArray &Data, const QString &SourceName)
{
    const QString source = SourceName.isEmpty() ? QStringLiteral("CSV data") : SourceName;
    TfrxCSVReader reader(Data, Options.Delimiter);
    TTable t;
    QStringList fields;
    // The first record is the header. When there is no record at all, the header is empty and
    // width is 0.
    if (reader.ReadRecord(fields)) {
        // A broken first line would make the next line the header.
        if (reader.ProblemCount() > 0)
            throw EfrxCSVError(source, reader.Problems(), reader.ProblemCount());
        t.Header = fields;
        QHash<QString, int> seen;
        for (int i = 0; i < t.Header.size(); ++i) {
            const QString &name = t.Header[i];
            // Problems are only recorded here, so every bad header column is reported at once.
            if (name.trimmed().isEmpty()) {
                reader.AddProblem(reader.RecordLine(), QStringLiteral("column %1 of the header has no name").arg(i + 1));
                continue;
            }
            // Names are compared case-folded, so "Name" in column 1 and "NAME" in column 3 report
            // column 3 repeating column 1.
            const QString key = name.toCaseFolded();
            if (seen.contains(key))
                reader.AddProblem(reader.RecordLine(), QStringLiteral("column %1 repeats the field name \"%2\" of column %3")
                                                           .arg(i + 1)
                                                           .arg(name)
                                                           .arg(seen.value(key) + 1));
            else
                seen.insert(key, i);
        }
    }
    const int width = int(t.Header.size());
    // Column types are decided while the rows come in, when their text is
    // still in the cache: a column stays a candidate for numbers until a
    // cell is neither empty nor a number.
    std::vector<char> candidate(size_t(width), Options.DetectTypes ? 1 : 0);
    std::vector<char> hasNumber(size_t(width), 0);
    t.Numbers.resize(size_t(width));
    while (reader.ReadRecord(fields)) {
        const int got = int(fields.size());
        // Rejected rows are not stored, so stored rows stay numbered without gaps.
        if (got > width || (got < width && !Options.AllowShortRows)) {
            reader.AddProblem(reader.RecordLine(),
                              QStringLiteral("%1 fields, the header has %2").arg(got).arg(width));
            continue;
        }
        // Only columns that are still candidates are examined. A cell past a short row's end
        // counts as empty and yields Null.
        for (int c = 0; c < width; ++c) {
            if (!candidate[size_t(c)])
                continue;
            std::vector<QVariant> &numbers = t.Numbers[size_t(c)];
            QVariant v = frxNullValue();
            if (c < got && !fields[c].isEmpty()) {
                if (!parseNumber(fields[c], v)) {
                    // The first non-number makes the column text for good. The swap frees the
                    // numbers already gathered.
                    candidate[size_t(c)] = 0;
                    std::vector<QVariant>().swap(numbers);
                    continue;
                }
                hasNumber[size_t(c)] = 1;
            }
            // This keeps a candidate column's vector the same length as the stored rows, with Null
            // for empty cells.
            numbers.push_back(std::move(v));
        }
        for (QString &f : fields)
            t.Cells.push_back(std::move(f));
        // Padding keeps the index Row * width + Field valid for short rows.
        for (int i = got; i < width; ++i)
            t.Cells.emplace_back();
        t.RowWidth.push_back(got);
        ++t.Rows;
    }
    // The throw comes before any member is set, which is what keeps the previous content.
    if (reader.ProblemCount() > 0)
        throw EfrxCSVError(source, reader.Problems(), reader.ProblemCount());
    // A column of empty cells only is text.
    for (int c = 0; c < width; ++c)
        if (!hasNumber[size_t(c)])
            std::vector<QVariant>().swap(t.Numbers[size_t(c)]);
    FSourceName = source;
    TakeTable(t);
}

// Duplicate or blank names cannot reach here because such headers raise earlier. Each folded key
// therefore names one column. The cursor then returns to the first row.
void TfrxCSVDataSet::TakeTable(TTable &Table)
{
    FFieldCount = int(Table.Header.size());
    FRowCount = Table.Rows;
    FCells = std::move(Table.Cells);
    FRowWidth = std::move(Table.RowWidth);
    FNumbers = std::move(Table.Numbers);
    FFieldIndex.clear();
    FExactIndex.clear();
    for (int i = 0; i < FFieldCount; ++i) {
        FFieldIndex.insert(Table.Header[i].toCaseFolded(), i);
        FExactIndex.insert(Table.Header[i], i);
    }
    SetFields(Table.Header);
    SetRecNo(0);
}

// An exact spelling is tried first and case-folded matching second. An unknown name gives -1.
int TfrxCSVDataSet::FieldIndex(const QString &Name) const
{
    const auto exact = FExactIndex.constFind(Name);
    if (exact != FExactIndex.cend())
        return exact.value();
    return FFieldIndex.value(Name.toCaseFolded(), -1);
}

// A missing cell of a short row is Null even in a text column. A numeric column returns its parsed
// value, and any other column returns the written string.
QVariant TfrxCSVDataSet::CellValue(int Row, int Field) const
{
    if (Row < 0 || Row >= FRowCount || Field < 0 || Field >= FFieldCount || Field >= FRowWidth[size_t(Row)])
        return frxNullValue();
    const std::vector<QVariant> &numbers = FNumbers[size_t(Field)];
    if (!numbers.empty())
        return numbers[size_t(Row)];
    return FCells[size_t(Row) * size_t(FFieldCount) + size_t(Field)];
}

// RowWidth is not checked here, because padded cells hold an empty string.
QString TfrxCSVDataSet::CellText(int Row, int Field) const
{
    if (Row < 0 || Row >= FRowCount || Field < 0 || Field >= FFieldCount)
        return QString();
    return FCells[size_t(Row) * size_t(FFieldCount) + size_t(Field)];
}

// An unknown field gives index -1 and therefore Null, which the handlers still receive.
QVariant TfrxCSVDataSet::GetValue(const QString &Index)
{
    QVariant v = CellValue(RecNo(), FieldIndex(Index));
    CallValueHandlers(Index, v);
    return v;
}

QString TfrxCSVDataSet::GetDisplayText(const QString &Index)
{
    return HandlersDisplayText(Index, CellText(RecNo(), FieldIndex(Index)));
}

// Fields unknown to the table keep the base class's type.
TfrxFieldType TfrxCSVDataSet::GetFieldType(const QString &Index)
{
    const int c = FieldIndex(Index);
    if (c < 0)
        return TfrxUserDataSet::GetFieldType(Index);
    return FNumbers[size_t(c)].empty() ? fftString : fftNumeric;
}

// A range not starting at the first record counts 0. A counted range is clamped to the table, so a
// count of 50 over 20 rows gives 20 and a negative count gives 0.
int TfrxCSVDataSet::RecordCount()
{
    if (RangeBegin() != rbFirst)
        return 0;
    return RangeEnd() == reCount ? std::clamp(RangeEndCount(), 0, FRowCount) : FRowCount;
}

// The base class's end, such as the end of a counted range, or a cursor past the last stored row.
bool TfrxCSVDataSet::EndReached() const
{
    return TfrxUserDataSet::EndReached() || RecNo() >= FRowCount;
}
