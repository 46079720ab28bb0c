// The CSV data source: rows walked by the cursor, values and texts by field
// name, column types, ragged rows, empty files and header-only files, bad
// data reported by line with the content kept, and the source used by a
// report under its user name.

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "report/model/frxBands.h"
#include "report/model/frxCSVDataSet.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"

// Gives gtest a printer for QString, so a failed comparison shows the text in quotes rather than
// its raw bytes.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The options are set before LoadFromData because they steer that load: AllowShortRows changes
// which rows count as errors and DetectTypes decides the column types. "test.csv" is the name that
// error messages quote and that SourceName returns. A load error leaves this helper as an
// EfrxCSVError.
std::unique_ptr<TfrxCSVDataSet> load(const QByteArray &data, TfrxCSVOptions options = {})
{
    auto ds = std::make_unique<TfrxCSVDataSet>(nullptr);
    ds->Options = options;
    ds->LoadFromData(data, QStringLiteral("test.csv"));
    return ds;
}

// The values of one field over all rows, as the engine would read them.
QList<QVariant> column(TfrxCSVDataSet &ds, const QString &field)
{
    QList<QVariant> values;
    // Rewinding first lets one source be read column after column. On return the cursor is past
    // the last row, so a caller that then reads one row must call First again.
    ds.First();
    while (!ds.Eof()) {
        values.append(ds.GetValue(field));
        ds.Next();
    }
    return values;
}

// Three data rows on five physical lines, because one quoted cell holds a line break. The rows use
// a quoted comma, doubled quotes that read as one quote, and a last row whose City and Balance
// cells are empty. Lines end in CRLF.
const QByteArray kCustomers = "Company,City,Balance\r\n"
                              "\"Acme, Inc.\",Tver,12.50\r\n"
                              "\"The \"\"Best\"\" Shop\",\"Kazan\nCentre\",-3\r\n"
                              "Nord,,\r\n";

} // namespace

TEST(CSVDataSet, RowsAreWalkedAndFieldsReadByName)
{
    auto ds = load(kCustomers);
    EXPECT_EQ(ds->Fields(), (QStringList{"Company", "City", "Balance"}));
    EXPECT_EQ(ds->FieldsCount(), 3);
    EXPECT_EQ(ds->RowCount(), 3);
    EXPECT_EQ(ds->RecordCount(), 3);
    // The lower-case "company" finds the field Company, so field lookup ignores case.
    EXPECT_EQ(column(*ds, QStringLiteral("company")),
              (QList<QVariant>{QStringLiteral("Acme, Inc."), QStringLiteral("The \"Best\" Shop"), QStringLiteral("Nord")}));
    EXPECT_EQ(column(*ds, QStringLiteral("City")),
              (QList<QVariant>{QStringLiteral("Tver"), QStringLiteral("Kazan\nCentre"), QString(QLatin1String(""))}));
    const QList<QVariant> balance = column(*ds, QStringLiteral("Balance"));
    ASSERT_EQ(balance.size(), 3);
    // "12.50" is read as the double 12.5, and "-3" as an integer.
    EXPECT_EQ(balance[0], QVariant(12.5));
    EXPECT_EQ(balance[1], QVariant(-3));
    EXPECT_TRUE(frxIsNullValue(balance[2])) << "an empty cell of a numeric column has no value";
    EXPECT_EQ(ds->GetFieldType(QStringLiteral("Balance")), fftNumeric);
    EXPECT_EQ(ds->GetFieldType(QStringLiteral("City")), fftString);

    // Texts stay as written; an unknown field is Null.
    ds->First();
    // The display text is the cell exactly as written, not the converted value.
    EXPECT_EQ(ds->GetDisplayText(QStringLiteral("Balance")), QStringLiteral("12.50"));
    EXPECT_TRUE(frxIsNullValue(ds->GetValue(QStringLiteral("Country"))));
    EXPECT_EQ(ds->GetDisplayText(QStringLiteral("Country")), QString());
    // Past the last row the source has ended and has no values.
    ds->Next();
    ds->Next();
    ds->Next();
    EXPECT_TRUE(ds->Eof());
    EXPECT_TRUE(frxIsNullValue(ds->GetValue(QStringLiteral("Company"))));
}

TEST(CSVDataSet, ColumnsOfPlainNumbersAreNumericAndOthersStayText)
{
    struct TCase
    {
        const char *Title;
        QByteArray Cells; // one cell per line
        bool Numeric;
        QVariant First;
    };
    // Read together, the cases give the rule. A column is numeric only if every non-empty cell is
    // plain: an optional minus, no plus sign, no leading zero except a lone zero, no spaces, and a
    // dot as the decimal point. The cell must also fit in 64 bits or have at most 15 significant
    // digits, so the 16 digits of 0.1234567890123456 keep it text. One word makes the whole column
    // text. Integers read as int, or qlonglong past 32 bits. Decimals and exponents read as
    // double.
    const TCase cases[] = {
        {"integers", "12\n-7\n", true, QVariant(12)},
        {"decimals and exponents", "1e3\n2.5\n-0.125E-2\n", true, QVariant(1000.0)},
        {"zero and negative zero", "0\n-0\n0.5\n", true, QVariant(0)},
        {"beyond 32 bits", "3000000000\n", true, QVariant(qlonglong(3000000000LL))},
        {"codes with leading zeros", "007\n12\n", false, QVariant(QStringLiteral("007"))},
        {"a plus sign", "+5\n", false, QVariant(QStringLiteral("+5"))},
        {"beyond 64 bits", "12345678901234567890\n", false, QVariant(QStringLiteral("12345678901234567890"))},
        {"more than 15 significant digits", "0.1234567890123456\n", false,
         QVariant(QStringLiteral("0.1234567890123456"))},
        {"a word among numbers", "1\nabc\n", false, QVariant(QStringLiteral("1"))},
        {"a comma as separator", "\"1,5\"\n", false, QVariant(QStringLiteral("1,5"))},
        {"spaces", "\" 1\"\n", false, QVariant(QStringLiteral(" 1"))},
        {"only empty cells", "\"\"\n\"\"\n", false, QVariant(QString(QLatin1String("")))},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title);
        auto ds = load("Value\n" + c.Cells);
        EXPECT_EQ(ds->GetFieldType(QStringLiteral("Value")), c.Numeric ? fftNumeric : fftString);
        ds->First();
        EXPECT_EQ(ds->GetValue(QStringLiteral("Value")), c.First);
    }
    // Without detection every column is text.
    TfrxCSVOptions asText;
    asText.DetectTypes = false;
    auto ds = load("Value\n12\n", asText);
    EXPECT_EQ(ds->GetFieldType(QStringLiteral("Value")), fftString);
    EXPECT_EQ(ds->GetValue(QStringLiteral("Value")), QVariant(QStringLiteral("12")));
}

TEST(CSVDataSet, RaggedRowsAreErrorsUnlessShortRowsAreAllowed)
{
    const QByteArray data = "a,b,c\n1,2,3\n4,5\n6,7,8,9\n\"x\ny\",z\n10,11,12\n";
    try {
        load(data);
        ADD_FAILURE() << "ragged rows were taken";
    } catch (const EfrxCSVError &e) {
        QList<int> lines;
        for (const TfrxCSVProblem &p : e.Problems())
            lines.append(p.Line);
        EXPECT_EQ(lines, (QList<int>{3, 4, 5}));
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot read the CSV data of \"test.csv\":\n"
                                              "line 3: 2 fields, the header has 3\n"
                                              "line 4: 4 fields, the header has 3\n"
                                              "line 5: 2 fields, the header has 3"));
    }
    TfrxCSVOptions shortRows;
    shortRows.AllowShortRows = true;
    try {
        load(data, shortRows);
        ADD_FAILURE() << "a long row was taken";
    } catch (const EfrxCSVError &e) {
        ASSERT_EQ(e.Problems().size(), 1) << "long rows stay errors";
        EXPECT_EQ(e.Problems()[0].Line, 4);
    }
    // Row two holds only "4", so b and c are missing. Row three has three empty cells.
    auto ds = load("a,b,c\n1,2,3\n4\n,,\n", shortRows);
    EXPECT_EQ(ds->RowCount(), 3);
    ds->First();
    ds->Next();
    EXPECT_EQ(ds->GetValue(QStringLiteral("a")), QVariant(4));
    EXPECT_TRUE(frxIsNullValue(ds->GetValue(QStringLiteral("b")))) << "a missing cell has no value";
    EXPECT_TRUE(frxIsNullValue(ds->GetValue(QStringLiteral("c"))));
    EXPECT_EQ(ds->GetDisplayText(QStringLiteral("c")), QString());
}

TEST(CSVDataSet, EmptyFilesAreEmptySourcesAndAHeaderAloneGivesFields)
{
    // No bytes, a lone UTF-8 byte order mark, and a file of line ends alone each give no fields
    // and no rows. First then lands straight on Eof.
    for (const QByteArray &empty : {QByteArray(), QByteArray("\xEF\xBB\xBF"), QByteArray("\r\n\n\r\n")}) {
        auto ds = load(empty);
        EXPECT_EQ(ds->FieldsCount(), 0);
        EXPECT_EQ(ds->RowCount(), 0);
        ds->First();
        EXPECT_TRUE(ds->Eof());
    }
    auto ds = load("\xEF\xBB\xBFName,Total\r\n");
    EXPECT_EQ(ds->Fields(), (QStringList{"Name", "Total"})) << "the byte order mark is not part of the first name";
    EXPECT_EQ(ds->RowCount(), 0);
    ds->First();
    EXPECT_TRUE(ds->Eof());
}

TEST(CSVDataSet, BadDataIsReportedByLineAndTheSourceKeepsItsRows)
{
    struct TProblem
    {
        int Line;
        const char *Part;
    };
    struct TCase
    {
        const char *Title;
        QByteArray Data;
        QList<TProblem> Problems;
    };
    const TCase cases[] = {
        {"a header without a name", "a,,c\n1,2,3\n", {{1, "column 2 of the header has no name"}}},
        {"a repeated name", "Name,City,NAME\n", {{1, "column 3 repeats the field name \"NAME\" of column 1"}}},
        {"a broken header", "a\"b,c\nd,e\n", {{1, "a quotation mark inside the unquoted field 1"}}},
        {"quoting and encoding", "a,b\n\"x\"y,1\n2,\xFF\n3,\"open\n",
         {{2, "text after the closing quotation mark"}, {3, "not UTF-8"}, {4, "not closed"}}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title);
        // Good data is loaded first, so the checks after the catch can show that a failed load
        // keeps the earlier fields, rows and source name, "test.csv" and not "bad.csv".
        auto ds = load(kCustomers);
        try {
            ds->LoadFromData(c.Data, QStringLiteral("bad.csv"));
            ADD_FAILURE() << "bad data was taken";
        } catch (const EfrxCSVError &e) {
            ASSERT_EQ(e.Problems().size(), c.Problems.size()) << e.Message().toStdString();
            for (int i = 0; i < c.Problems.size(); ++i) {
                EXPECT_EQ(e.Problems()[i].Line, c.Problems[i].Line);
                // Only a fragment is compared, so the wording around it is free to change.
                EXPECT_TRUE(e.Problems()[i].Text.contains(QString::fromUtf8(c.Problems[i].Part)))
                    << e.Problems()[i].Text.toStdString();
            }
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot read the CSV data of \"bad.csv\":")));
        }
        EXPECT_EQ(ds->RowCount(), 3);
        EXPECT_EQ(ds->Fields(), (QStringList{"Company", "City", "Balance"}));
        EXPECT_EQ(ds->SourceName(), QStringLiteral("test.csv"));
    }
}

TEST(CSVDataSet, LongListsOfProblemsAreShortenedInTheMessage)
{
    QByteArray data = "a,b\n";
    for (int i = 0; i < 25; ++i)
        data += "1\n";
    try {
        load(data);
        ADD_FAILURE();
    } catch (const EfrxCSVError &e) {
        EXPECT_EQ(e.ProblemCount(), 25);
        EXPECT_EQ(e.Message().count(u'\n'), 11);
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("line 11: 1 fields, the header has 2\n... and 15 more")));
    }
}

TEST(CSVDataSet, FilesAreReadAndAMissingFileChangesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("customers.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kCustomers);
    f.close();
    TfrxCSVDataSet ds(nullptr);
    ds.LoadFromFile(path);
    EXPECT_EQ(ds.RowCount(), 3);
    // A source loaded from a file takes the full path as its name.
    EXPECT_EQ(ds.SourceName(), path);
    try {
        ds.LoadFromFile(dir.filePath(QStringLiteral("missing.csv")));
        ADD_FAILURE();
    } catch (const EfrxError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot open file"))) << e.Message().toStdString();
    }
    // The failed open left the rows of the earlier load in place.
    EXPECT_EQ(ds.RowCount(), 3);
}

TEST(CSVDataSet, RangesAndHostHandlersApplyAsToAnyUserSource)
{
    auto ds = load("n\n1\n2\n3\n4\n5\n");
    ds->SetRangeEnd(reCount);
    // A count range limits both the rows the cursor visits and RecordCount.
    ds->SetRangeEndCount(2);
    EXPECT_EQ(column(*ds, QStringLiteral("n")), (QList<QVariant>{1, 2}));
    EXPECT_EQ(ds->RecordCount(), 2);
    // A count above the number of rows gives just the five rows.
    ds->SetRangeEndCount(50);
    EXPECT_EQ(column(*ds, QStringLiteral("n")).size(), 5);
    EXPECT_EQ(ds->RecordCount(), 5);
    ds->SetRangeBegin(rbCurrent);
    EXPECT_EQ(ds->RecordCount(), 0);

    // The ranges are reset so the handler check reads all five rows.
    ds->SetRangeBegin(rbFirst);
    ds->SetRangeEnd(reLast);
    // The handler gets each value after it is read and may replace it, so 1 to 5 come out as 10 to
    // 50. Field names given as "N" still match "n".
    ds->OnGetValue = [](const QString &, QVariant &v) { v = v.toInt() * 10; };
    EXPECT_EQ(column(*ds, QStringLiteral("N")), (QList<QVariant>{10, 20, 30, 40, 50}));
    EXPECT_TRUE(ds->HasField(QStringLiteral("N")));
}

TEST(CSVDataSet, AReportReadsTheSourceByItsUserName)
{
    TfrxReport r;
    auto ds = load(kCustomers);
    ds->SetUserName(QStringLiteral("Customers"));
    r.DataSets()->Add(ds.get());
    TfrxDataSet *found = nullptr;
    QString field;
    // The name is split into the source's user name and the field, with the quotes around the
    // field removed, so the field reads back as Company.
    r.GetDatasetAndField(QStringLiteral("Customers.\"Company\""), found, field);
    ASSERT_EQ(found, ds.get());
    found->First();
    EXPECT_EQ(found->GetValue(field), QVariant(QStringLiteral("Acme, Inc.")));
    // A data band named after the source is linked to it.
    auto *page = new TfrxReportPage(&r);
    auto *band = new TfrxMasterData(page);
    // The band names the source in lower case and still finds it, so this lookup also ignores
    // case.
    band->SetDataSetName(QStringLiteral("customers"));
    EXPECT_EQ(band->DataSet(), ds.get());
    TfrxDataSetList list;
    r.GetDataSetList(list, true);
    EXPECT_TRUE(list.isEmpty()) << "a CSV source is a user data source";
}

TEST(CSVDataSet, AReportFileNamingTheSourceFindsItBeforeOrAfterLoading)
{
    // Saved with the source listed; the file keeps its user name.
    QByteArray file;
    {
        TfrxReport r;
        auto ds = load(kCustomers);
        ds->SetUserName(QStringLiteral("Customers"));
        r.DataSets()->Add(ds.get());
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        r.SaveToStream(&b);
        file = b.data();
    }
    // The saved report refers to the source only by its user name.
    ASSERT_TRUE(file.contains("DataSetName=\"Customers\""));
    // Each call loads the same saved bytes into the report it is given.
    auto read = [&](TfrxReport &r) {
        QBuffer b;
        b.setData(file);
        b.open(QIODevice::ReadOnly);
        r.LoadFromStream(&b);
    };
    // A source that exists when the report is read is linked at once.
    {
        // The source is never added to the report. It is found while loading only through its user
        // name "Customers".
        auto ds = load(kCustomers);
        ds->SetUserName(QStringLiteral("Customers"));
        TfrxReport r;
        read(r);
        ASSERT_EQ(r.DataSets()->Count(), 1);
        EXPECT_EQ(r.DataSets()->Items(0)->DataSet(), ds.get());
    }
    // One made afterwards is linked by Relink.
    TfrxReport r;
    read(r);
    ASSERT_EQ(r.DataSets()->Count(), 1);
    // When no source of that name exists yet, the loaded entry keeps the name but has no data set.
    EXPECT_EQ(r.DataSets()->Items(0)->DataSet(), nullptr);
    auto ds = load(kCustomers);
    ds->SetUserName(QStringLiteral("Customers"));
    // Relink matches entries against the sources that exist now, so the source made after loading
    // is linked.
    r.DataSets()->Relink();
    EXPECT_EQ(r.DataSets()->Items(0)->DataSet(), ds.get());
    EXPECT_EQ(r.GetDataset(QStringLiteral("Customers")), ds.get());
}
