// frx print and frx certificates: pages of a definition sent to the queues
// of a private CUPS server or written to a file, the options standing for
// the print dialog, and batch certificates from a roster with bad rows.
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/frxCupsFixture.h"
#include "tests/support/frxTestFiles.h"
#include "tests/support/frxToolRun.h"

using namespace Qt::StringLiterals;

namespace {

// One A4 page per record of "People": "Person N end".
const QByteArray kPages =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
    "<TfrxReport><TfrxDataPage Name=\"Data\"/><TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" "
    "PaperSize=\"9\" LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">"
    "<TfrxMasterData Name=\"MasterData1\" Top=\"20\" Height=\"20\" DataSetName=\"People\" StartNewPage=\"True\">"
    "<TfrxMemoView Name=\"Memo1\" Width=\"300\" Height=\"18\" Font.Name=\"Liberation Sans\" "
    "Text=\"[People.&#34;Name&#34;] end\"/>"
    "</TfrxMasterData></TfrxReportPage></TfrxReport>";

// Writes one "Person i" row per record after the Name header. With StartNewPage in kPages each row
// gets its own page, so rows is also the page count.
QByteArray people(int rows)
{
    QByteArray csv = "Name\n";
    for (int i = 1; i <= rows; ++i)
        csv += "Person " + QByteArray::number(i) + "\n";
    return csv;
}

// Runs a helper program and returns its stdout as UTF-8, waiting up to 30 seconds. The result is
// empty when the program could not start.
QString tool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads page labels in document order from pdftotext output, taking N from each "Person N end".
// The list shows which pages were printed and in what order.
QList<int> labels(const QString &pdf)
{
    QList<int> r;
    const QRegularExpression re(u"Person (\\d+) end"_s);
    for (auto it = re.globalMatch(tool(u"pdftotext"_s, {pdf, u"-"_s})); it.hasNext();)
        r << it.next().captured(1).toInt();
    return r;
}

// Takes the page count from pdfinfo's "Pages:" line. When pdfinfo fails or the line is missing,
// captured(1) is empty and toInt gives 0.
int pageCount(const QString &pdf)
{
    const QRegularExpression re(u"^Pages: +(\\d+)"_s, QRegularExpression::MultilineOption);
    return re.match(tool(u"pdfinfo"_s, {pdf})).captured(1).toInt();
}

// Shares one private CUPS server among all tests of the suite and gives each test its own
// temporary folder.
class FrxPrintTest : public ::testing::Test
{
protected:
    // cupsd starts once per suite, not once per test. The result of Start is not checked here;
    // SetUp checks Running instead.
    static void SetUpTestSuite()
    {
        Server = new TfrxCupsServer;
        Server->Start();
    }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }
    // Skips every test of this fixture, with the server's reason, when the private server did not
    // come up.
    void SetUp() override
    {
        if (!Server->Running())
            GTEST_SKIP() << "no private CUPS server: " << Server->Why().toStdString();
    }
    QString Path(const QString &name) const { return Dir.filePath(name); }
    QString Write(const QString &name, const QByteArray &bytes)
    {
        frxWriteFile(Path(name), bytes);
        return Path(name);
    }
    // Reads the job id from the tool's "as job N" line. It is 0 when the line is absent, which the
    // tests reject with ASSERT_GT.
    static int JobOf(const QString &out)
    {
        return QRegularExpression(u"as job (\\d+)"_s).match(out).captured(1).toInt();
    }

    // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite.
    static inline TfrxCupsServer *Server = nullptr;
    QTemporaryDir Dir;
};

} // namespace

TEST(FrxPrintNoServer, SaysThatNoPrinterIsInstalled)
{
    QTemporaryDir dir;
    frxWriteFile(dir.filePath(u"p.fr3"_s), kPages);
    frxWriteFile(dir.filePath(u"p.csv"_s), people(2));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Pointing CUPS_SERVER at a socket that does not exist leaves no queue, so print has nowhere
    // to send the job and exits 1.
    env.insert(u"CUPS_SERVER"_s, u"/nonexistent/frx-no-cups.sock"_s);
    const TfrxToolRun r = frxRunTool(
        {u"print"_s, dir.filePath(u"p.fr3"_s), u"--data"_s, u"People="_s + dir.filePath(u"p.csv"_s)}, env);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(u"No printers installed on your system"_s)) << r.err.toStdString();
}

TEST_F(FrxPrintTest, PageRangeCopiesAndTheQueueOptions)
{
    const QString in = Write(u"p.fr3"_s, kPages);
    const QString data = u"People="_s + Write(u"p.csv"_s, people(20));
    // Pages 1, 3 and 5 through 12 of the 20 pages come to 1 + 1 + 8 = 10 pages.
    TfrxToolRun r = frxRunTool({u"print"_s, in, u"--data"_s, data, u"--printer"_s, u"FrxPdf"_s, u"--pages"_s,
                                u"1,3,5-12"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    int id = JobOf(r.out);
    ASSERT_GT(id, 0) << r.out.toStdString();
    // WaitJob returns the job's final IPP state. Any state but completed stops the test here,
    // before the queue's PDF is read.
    ASSERT_EQ(Server->WaitJob(u"FrxPdf"_s, id), int(IPP_JSTATE_COMPLETED));
    // cups-pdf rebuilds the fonts, so the queue's PDF is counted; the order is
    // read from the same job written to a file.
    EXPECT_EQ(pageCount(Server->PdfOf(id)), 10);
    const QString file = Path(u"range.prn"_s);
    r = frxRunTool({u"print"_s, in, u"--data"_s, data, u"--pages"_s, u"1,3,5-12"_s, u"--to-file"_s, file});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The same range written to a file keeps the report's order and leaves out pages 2 and 4.
    EXPECT_EQ(labels(file), (QList<int>{1, 3, 5, 6, 7, 8, 9, 10, 11, 12}));

    r = frxRunTool({u"print"_s, in, u"--data"_s, data, u"--pages"_s, u"1-2"_s, u"--copies"_s, u"2"_s,
                    u"--duplex"_s, u"long"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    id = JobOf(r.out);
    // With no --printer the job is awaited on FrxRecord, whose record lists the options the job
    // carried.
    ASSERT_EQ(Server->WaitJob(u"FrxRecord"_s, id), int(IPP_JSTATE_COMPLETED));
    const QString info = Server->RecordInfo(id);
    EXPECT_TRUE(info.contains(u"copies=2"_s)) << info.toStdString();
    // --duplex long reaches the queue as the IPP value two-sided-long-edge.
    EXPECT_TRUE(info.contains(u"sides=two-sided-long-edge"_s)) << info.toStdString();
    // The job is named after the report's file.
    EXPECT_TRUE(info.contains(QRegularExpression(u"^title=.*/p\\.fr3$"_s, QRegularExpression::MultilineOption)))
        << info.toStdString();
}

TEST_F(FrxPrintTest, PrintToFileAndNothingToPrint)
{
    const QString in = Write(u"p.fr3"_s, kPages);
    const QString data = u"People="_s + Write(u"p.csv"_s, people(4));
    const QString out = Path(u"out.prn"_s);
    // --even keeps pages 2 and 4 of four, and --order reverse sends them last first, giving 4, 2.
    TfrxToolRun r = frxRunTool({u"print"_s, in, u"--data"_s, data, u"--to-file"_s, out, u"--even"_s, u"--order"_s, u"reverse"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(labels(out), (QList<int>{4, 2}));

    // There is no page 25 among four, so nothing is sent and the run fails with exit 1.
    r = frxRunTool({u"print"_s, in, u"--data"_s, data, u"--pages"_s, u"25"_s});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(u"Nothing was printed"_s)) << r.err.toStdString();

    // Join mode takes the sheet size from the printer's papers, and A0 is not among them.
    r = frxRunTool({u"print"_s, in, u"--data"_s, data, u"--mode"_s, u"join"_s, u"--sheet"_s, u"A0"_s});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(u"has no paper \"A0\""_s)) << r.err.toStdString();

    // --copies 0 is a usage error (exit 2), even without --data.
    r = frxRunTool({u"print"_s, in, u"--copies"_s, u"0"_s});
    EXPECT_EQ(r.code, 2);
}

TEST_F(FrxPrintTest, JoinTwoA5PagesOnAnA4Sheet)
{
    // Changes the page to A5 portrait (148 × 210 mm) so that two pages fit on one A4 sheet.
    const QString in = Write(u"p.fr3"_s, QByteArray(kPages).replace("PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\"",
                                                                     "PaperWidth=\"148\" PaperHeight=\"210\" PaperSize=\"11\""));
    const QString data = u"People="_s + Write(u"p.csv"_s, people(4));
    const QString out = Path(u"joined.prn"_s);
    const TfrxToolRun r = frxRunTool({u"print"_s, in, u"--data"_s, data, u"--to-file"_s, out, u"--mode"_s, u"join"_s,
                                      u"--sheet"_s, u"A4"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Four A5 pages at two per A4 sheet give 2 sheets, and the labels stay in the order 1 to 4.
    EXPECT_EQ(pageCount(out), 2);
    EXPECT_EQ(labels(out), (QList<int>{1, 2, 3, 4}));
}

TEST_F(FrxPrintTest, CertificatesFromARosterSkipBadRows)
{
    const QByteArray roster = "edit_1,edit_2,edit_3,edit_4,edit_5,edit_6,date1\n"
                              "ГИБДД № 1,77 АА,111111,B,Инспектор,Иванов И. И.,2015-05-05\n"
                              "ГИБДД № 2,,222222,C,Инспектор,Петров П. П.,2015-05-06\n"
                              "ГИБДД № 3,77 АВ,333333,D,Инспектор,Сидоров С. С.,не дата\n"
                              "ГИБДД № 4,77 АГ,444444,\"B, C\",Инспектор,Смирнов А. А.,31.12.2014\n";
    const QString csv = Write(u"roster.csv"_s, roster);
    const QString pdf = Path(u"certs.pdf"_s);
    TfrxToolRun r = frxRunTool({u"certificates"_s, csv, pdf});
    // Skipped rows make the exit code 1 even though the PDF is written.
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"line 3: edit_2 is empty (row skipped)"_s)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"line 4: date1 \"не дата\" is not a date (row skipped)"_s)) << r.err.toStdString();
    // Progress counts every data row, skipped ones included.
    EXPECT_TRUE(r.err.contains(u"certificate 4 of 4"_s)) << r.err.toStdString();
    // Only the two good rows make pages.
    EXPECT_EQ(pageCount(pdf), 2);
    const QString text = tool(u"pdftotext"_s, {pdf, u"-"_s});
    EXPECT_TRUE(text.contains(u"Иванов И. И."_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Смирнов А. А."_s));
    // The December month name can only come from the 31.12.2014 row. This shows that
    // day.month.year dates are read and printed with the month in words.
    EXPECT_TRUE(text.contains(u"декабря"_s));
    EXPECT_FALSE(text.contains(u"Петров"_s));
    EXPECT_FALSE(text.contains(u"Сидоров"_s));

    // One job on the queue with both good certificates.
    r = frxRunTool({u"certificates"_s, csv, u"--printer"_s, u"FrxPdf"_s});
    // The exit code stays 1 because of the skipped rows, while stdout reports both good
    // certificates sent as one job.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains(u"2 certificate(s) sent to FrxPdf"_s)) << r.out.toStdString() << r.err.toStdString();

    // A roster without the needed columns prints nothing.
    r = frxRunTool({u"certificates"_s, Write(u"bad.csv"_s, "name,date\nx,y\n"), Path(u"none.pdf"_s)});
    EXPECT_EQ(r.code, 1);
    // The missing column is reported and no PDF is created.
    EXPECT_TRUE(r.err.contains(u"has no column edit_1"_s)) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(Path(u"none.pdf"_s)));
}
