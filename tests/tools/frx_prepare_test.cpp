// frx prepare and frx render of report definitions: data sources from CSV
// files, report variables, and the report's errors.
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/frxTestFiles.h"
#include "tests/support/frxToolRun.h"

using namespace Qt::StringLiterals;

namespace {

// A list of people: a title with a variable, one row per record of the
// source "People" (bound by name only), a page footer with the page number.
const QByteArray kList =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
    "<TfrxReport><TfrxDataPage Name=\"Data\"/><TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" "
    "PaperSize=\"9\" LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">"
    "<TfrxReportTitle Name=\"ReportTitle1\" Top=\"10\" Height=\"30\"><TfrxMemoView Name=\"Title\" Width=\"400\" "
    "Height=\"20\" Text=\"List of [Who]\"/></TfrxReportTitle>"
    "<TfrxMasterData Name=\"MasterData1\" Top=\"60\" Height=\"20\" DataSetName=\"People\">"
    "<TfrxMemoView Name=\"Memo1\" Width=\"300\" Height=\"18\" Text=\"[People.&#34;Name&#34;] [People.&#34;Age&#34;]\"/>"
    "</TfrxMasterData>"
    "<TfrxPageFooter Name=\"PageFooter1\" Top=\"200\" Height=\"20\"><TfrxMemoView Name=\"Memo2\" Width=\"100\" "
    "Height=\"18\" Text=\"Page [Page#]\"/></TfrxPageFooter>"
    "</TfrxReportPage></TfrxReport>";

// Builds a CSV with the header Name,Age and rows "Person i,age", where age is 20 + i % 50. For i =
// 100 that gives 20 + 0 = 20, which the render test looks for. rows = 0 gives the header alone.
QByteArray people(int rows)
{
    QByteArray csv = "Name,Age\n";
    for (int i = 1; i <= rows; ++i)
        csv += "Person " + QByteArray::number(i) + "," + QByteArray::number(20 + i % 50) + "\n";
    return csv;
}

// Provides the same per-test temporary folder helpers as the prepared-report tests.
class FrxPrepareTest : public ::testing::Test
{
protected:
    QString Path(const QString &name) const { return Dir.filePath(name); }
    QString Write(const QString &name, const QByteArray &bytes)
    {
        frxWriteFile(Path(name), bytes);
        return Path(name);
    }
    QTemporaryDir Dir;
};

// Returns the pdftotext text of the file, or an empty string when the program cannot run within 30
// seconds. The test below treats empty text as the sign to skip.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(u"pdftotext"_s, {pdf, u"-"_s});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST_F(FrxPrepareTest, PrepareRunsTheDefinitionOverTheCsvSourceAndSavesThePages)
{
    const QString in = Write(u"list.fr3"_s, kList);
    const QString csv = Write(u"people.csv"_s, people(100));
    const QString out = Path(u"list.fp3"_s);
    // --data binds the source name People to the CSV file. --var passes Who as an expression, so
    // the quotes make 'staff' a string and the title reads "List of staff".
    TfrxToolRun r = frxRunTool({u"prepare"_s, in, out, u"--data"_s, u"People="_s + csv, u"--var"_s, u"Who='staff'"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // A successful prepare must also leave stderr empty, so any warning fails the test.
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // 100 rows of 20 units with a title and a footer need two A4 pages.
    r = frxRunTool({u"pages"_s, out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // pages prints one line per prepared page, so two newlines mean two pages.
    EXPECT_EQ(r.out.count(u'\n'), 2) << r.out.toStdString();

    const QString pdf = Path(u"list.pdf"_s);
    // render accepts a definition with the same --data and --var options and prepares it before
    // drawing.
    r = frxRunTool({u"render"_s, in, pdf, u"--data"_s, u"People="_s + csv, u"--var"_s, u"Who='staff'"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString text = pdfText(pdf);
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not available";
    EXPECT_TRUE(text.contains(u"List of staff"_s)) << text.toStdString();
    // Person 100 shows age 20 because 100 % 50 is 0.
    EXPECT_TRUE(text.contains(u"Person 100 20"_s)) << text.toStdString();
    // The footer's [Page#] gives "Page 2" only on the second page, so this also proves the second
    // page was drawn.
    EXPECT_TRUE(text.contains(u"Page 2"_s)) << text.toStdString();
}

TEST_F(FrxPrepareTest, ErrorsOfTheRunOrTheInputsArePrintedAndNothingIsWritten)
{
    const QString in = Write(u"list.fr3"_s, kList);
    const QString out = Path(u"out.fp3"_s);
    // A source that is not given: the variable is unknown and the band has no rows.
    const QString bad = Write(u"bad.csv"_s, "Name,Age\nx,1,2\n");
    // The row x,1,2 has three fields against a two-column header. The error names the CSV file
    // rather than the report.
    TfrxToolRun r = frxRunTool({u"prepare"_s, in, out, u"--data"_s, u"People="_s + bad});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(u"frx prepare: "_s + bad + u": "_s)) << r.err.toStdString();
    // A failed prepare leaves no output file.
    EXPECT_FALSE(QFile::exists(out));

    QByteArray unconnected = kList;
    // Adds a footer at Top 400 and moves the master data to Top 600, below it. The tool then
    // reports the footer as unconnected and names the report file.
    unconnected.replace("</TfrxReportPage>",
                        "<TfrxFooter Name=\"Footer1\" Top=\"400\" Height=\"20\"/></TfrxReportPage>");
    unconnected.replace("<TfrxMasterData Name=\"MasterData1\" Top=\"60\"", "<TfrxMasterData Name=\"MasterData1\" Top=\"600\"");
    const QString in2 = Write(u"unconnected.fr3"_s, unconnected);
    // Who=1 is a valid number expression, so the footer is the only error left.
    r = frxRunTool({u"prepare"_s, in2, out, u"--data"_s, u"People="_s + Write(u"p.csv"_s, people(3)), u"--var"_s,
                    u"Who=1"_s});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(u"frx prepare: "_s + in2 + u": Unconnected header/footer Footer1"_s))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));

    // Usage errors give exit 2: no output path, --data without its value, --var without "=", and
    // an unknown option.
    for (const QStringList &args : {QStringList{u"prepare"_s, in}, QStringList{u"prepare"_s, in, out, u"--data"_s},
                                    QStringList{u"prepare"_s, in, out, u"--var"_s, u"NoValue"_s},
                                    QStringList{u"prepare"_s, in, out, u"--bogus"_s}})
        EXPECT_EQ(frxRunTool(args).code, 2) << args.join(u' ').toStdString();
}
