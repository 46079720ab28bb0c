// The print run and the print dialog over a private CUPS server: pages of a
// prepared report reaching the PDF and the recording queues, the dialog's
// state rules, print to file, failures of the queue and no printers at all.
#include <gtest/gtest.h>

#include "report/model/frxBands.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPreviewPages.h"
#include "report/preview/frxPrintDialog.h"
#include "report/print/frxPrinter.h"
#include "report/views/frxMemoView.h"
#include "tests/support/frxCupsFixture.h"
#include "tests/support/frxTestPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <cmath>

namespace {

// One server object serves the whole suite. SetUpTestSuite creates it and TearDownTestSuite
// deletes it; each test skips when it is not running.
TfrxCupsServer *gCups = nullptr;

// A report of `count` pages, each saying "Page N" (one template page per page).
std::unique_ptr<TfrxReport> pagedReport(int count, int paper = 9)
{
    // Each loop step adds its own template page with a title band. So count template pages prepare
    // into count pages, the i-th reading "Page i end", as the first test asserts for 20.
    auto r = std::make_unique<TfrxReport>();
    r->EngineOptions()->NewSilentMode = simSilent;
    for (int i = 1; i <= count; ++i) {
        auto *page = new TfrxReportPage(r.get());
        page->SetName(QStringLiteral("Page%1").arg(i));
        // paper defaults to 9, which the dialog test treats as A4. The recording test passes 11
        // and expects the A5 media name.
        page->SetPaperSize(paper);
        auto *band = new TfrxReportTitle(page);
        band->SetName(QStringLiteral("ReportTitle%1").arg(i));
        band->SetHeight(40);
        auto *memo = new TfrxMemoView(band);
        memo->SetName(QStringLiteral("Memo%1").arg(i));
        memo->SetBounds(0, 0, 300, 30);
        memo->Font()->SetName(QStringLiteral("Liberation Sans"));
        memo->SetText(QStringLiteral("Page %1 end").arg(i));
    }
    return r;
}

TfrxPreviewPages *storeOf(TfrxReport &r)
{
    // GetCount belongs to the concrete preview pages type. It is reached by casting the report's
    // PreviewPages() to that type.
    return dynamic_cast<TfrxPreviewPages *>(r.PreviewPages());
}

QString run(const QString &program, const QStringList &args)
{
    // Waits up to 30 seconds and returns only standard output, decoded as UTF-8. A command that
    // prints nothing yields an empty string.
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPageCount(const QString &file)
{
    // Reads the "Pages:" line from pdfinfo. A missing line gives an empty capture, which toInt
    // turns into 0.
    const QRegularExpression re(QStringLiteral("^Pages: +(\\d+)"), QRegularExpression::MultilineOption);
    return re.match(run(QStringLiteral("pdfinfo"), {file})).captured(1).toInt();
}

// The numbers of the "Page N end" texts in the order the PDF holds them.
QList<int> pdfPageLabels(const QString &file)
{
    QList<int> r;
    const QRegularExpression re(QStringLiteral("Page (\\d+) end"));
    // Passing "-" as the target makes pdftotext write to standard output. Each "Page N end" match
    // is then collected in document order.
    for (auto it = re.globalMatch(run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")})); it.hasNext();)
        r << it.next().captured(1).toInt();
    return r;
}

class CupsPrintRun : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A failed start is not fatal here. The object stays, and SetUp skips each test with the
        // Why() text. FillPrinters runs only after a successful start, so the printer list
        // includes the private queues.
        gCups = new TfrxCupsServer;
        if (gCups->Start())
            frxPrinters().FillPrinters();
    }
    static void TearDownTestSuite()
    {
        delete gCups;
        gCups = nullptr;
        // Refilling after the server is gone removes its queues from the shared printer list.
        frxPrinters().FillPrinters();
    }
    void SetUp() override
    {
        if (!gCups->Running())
            GTEST_SKIP() << "no private CUPS server: " << gCups->Why().toStdString();
        // The printer index is reset to -1 before every test, so a printer chosen by an earlier
        // test does not carry over.
        frxPrinters().SetPrinterIndex(-1);
    }

    // Returns a queue's position in the shared printer list. The dialog test also uses this
    // position as the printer combo index.
    static int Index(const char *name) { return frxPrinters().IndexOf(QString::fromLatin1(name)); }

    // The jobs a queue received since `before`.
    static QList<int> NewJobs(const char *queue, const QList<int> &before)
    {
        // Ids are checked against a snapshot taken before the action, so jobs from earlier tests
        // are ignored.
        QList<int> r;
        for (int id : gCups->Jobs(QString::fromLatin1(queue)))
            if (!before.contains(id))
                r << id;
        return r;
    }
    static QString Option(int jobId, const QString &name)
    {
        const QRegularExpression re(QStringLiteral("^options=(.*)$"), QRegularExpression::MultilineOption);
        // The record holds an "options=" line of space-separated name=value pairs. For "sides",
        // the pair "sides=two-sided-long-edge" gives "two-sided-long-edge". A name followed by no
        // matching pair gives an empty string.
        const QString options = re.match(gCups->RecordInfo(jobId)).captured(1);
        for (const QString &o : options.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (o.startsWith(name + QLatin1Char('=')))
                return o.mid(name.size() + 1);
        return QString();
    }

    TfrxTestPrompts Prompts;
};

} // namespace

TEST_F(CupsPrintRun, PageRangeOfTwentyPagesReachesThePdfQueueInOrder)
{
    auto r = pagedReport(20);
    ASSERT_TRUE(r->PrepareReport()) << r->Errors().join(u'\n').toStdString();
    ASSERT_EQ(storeOf(*r)->GetCount(), 20);
    r->PrintOptions()->ShowDialog = false;
    r->PrintOptions()->Printer = QString::fromLatin1(TfrxCupsServer::PdfQueue);
    // "1,3,5-12" selects page 1, page 3 and pages 5 through 12, ten pages in all. Both the page
    // count and the labels checked below follow from this.
    r->PrintOptions()->PageNumbers = QStringLiteral("1,3,5-12");
    const QList<int> before = gCups->Jobs(QString::fromLatin1(TfrxCupsServer::PdfQueue));
    ASSERT_TRUE(r->Print()) << r->Errors().join(u'\n').toStdString();
    const QList<int> jobs = NewJobs(TfrxCupsServer::PdfQueue, before);
    ASSERT_EQ(jobs.size(), 1);
    // The PDF is read only after the job has reached the completed state.
    ASSERT_EQ(gCups->WaitJob(QString::fromLatin1(TfrxCupsServer::PdfQueue), jobs.first()), int(IPP_JSTATE_COMPLETED));
    const QString pdf = gCups->PdfOf(jobs.first());
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(pdfPageCount(pdf), 10);
    // cups-pdf rebuilds the fonts, so the order is read from the same job
    // written to a file.
    const QString file = gCups->Dir() + QStringLiteral("/range.prn");
    // With PrintToFileName set, Print writes the same page range to the file. The job count
    // checked below shows that no new job reached the queue.
    r->PrintOptions()->PrintToFileName = file;
    ASSERT_TRUE(r->Print()) << r->Errors().join(u'\n').toStdString();
    EXPECT_EQ(pdfPageLabels(file), (QList<int>{1, 3, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(NewJobs(TfrxCupsServer::PdfQueue, before).size(), 1) << "a job printed to a file reaches no queue";
    // The options are the report's again.
    EXPECT_EQ(r->PrintOptions()->PageNumbers, QStringLiteral("1,3,5-12"));
}

TEST_F(CupsPrintRun, RecordingQueueSeesSidesSlotMediaAndTitle)
{
    auto r = pagedReport(2, 11);
    ASSERT_TRUE(r->PrepareReport());
    r->ReportOptions()->Name = QStringLiteral("Roster of May");
    TfrxPrintOptions *o = r->PrintOptions();
    o->ShowDialog = false;
    o->Printer = QString::fromLatin1(TfrxCupsServer::RecordQueue);
    o->Duplex = dmVertical;
    o->Copies = 2;
    o->Collate = false;
    // SelectPrinter makes the named queue current so its bin names can be looked up. The tray
    // number found is then set for first and other pages on every page, and the report is prepared
    // again so the prepared pages carry the tray.
    r->SelectPrinter();
    const int upper = frxPrinters().Printer()->BinNameToNumber(QStringLiteral("Upper Tray"));
    ASSERT_NE(upper, 7);
    for (int i = 0; i < r->PagesCount(); ++i)
        if (auto *p = dynamic_cast<TfrxReportPage *>(r->Pages(i))) {
            p->SetBin(upper);
            p->SetBinOtherPages(upper);
        }
    ASSERT_TRUE(r->PrepareReport());
    const QList<int> before = gCups->Jobs(QString::fromLatin1(TfrxCupsServer::RecordQueue));
    ASSERT_TRUE(r->Print()) << r->Errors().join(u'\n').toStdString();
    const QList<int> jobs = NewJobs(TfrxCupsServer::RecordQueue, before);
    ASSERT_EQ(jobs.size(), 1);
    const int id = jobs.first();
    ASSERT_EQ(gCups->WaitJob(QString::fromLatin1(TfrxCupsServer::RecordQueue), id), int(IPP_JSTATE_COMPLETED));
    // The expected mapping is: Duplex dmVertical becomes two-sided-long-edge, the "Upper Tray" bin
    // becomes InputSlot Upper, paper 11 becomes the A5 media name, the report name becomes the job
    // title, and Copies 2 appears as copies=2.
    EXPECT_EQ(Option(id, QStringLiteral("sides")), QStringLiteral("two-sided-long-edge"));
    EXPECT_EQ(Option(id, QStringLiteral("InputSlot")), QStringLiteral("Upper"));
    EXPECT_EQ(Option(id, QStringLiteral("media")), QStringLiteral("iso_a5_148x210mm"));
    EXPECT_TRUE(gCups->RecordInfo(id).contains(QStringLiteral("title=Roster of May")));
    EXPECT_TRUE(gCups->RecordInfo(id).contains(QStringLiteral("copies=2")));
}

TEST_F(CupsPrintRun, VanishedQueueEndsTheRunWithAnError)
{
    // A temporary queue is added and listed, selected and initialised, then removed before Print.
    // The failure therefore comes from a queue that vanished after it was chosen.
    ASSERT_TRUE(gCups->AddRecordingQueue(QStringLiteral("FrxLeaving")));
    frxPrinters().FillPrinters();
    auto r = pagedReport(1);
    ASSERT_TRUE(r->PrepareReport());
    r->PrintOptions()->ShowDialog = false;
    r->PrintOptions()->Printer = QStringLiteral("FrxLeaving");
    r->SelectPrinter();
    ASSERT_TRUE(frxPrinters().Printer()->Initialized());
    ASSERT_TRUE(gCups->RemoveQueue(QStringLiteral("FrxLeaving")));
    int after = 0;
    r->OnAfterPrintReport = [&after](TfrxReport *) { ++after; };
    EXPECT_FALSE(r->Print());
    ASSERT_FALSE(r->Errors().isEmpty());
    EXPECT_TRUE(r->Errors().join(u' ').contains(QStringLiteral("FrxLeaving"))) << r->Errors().join(u'\n').toStdString();
    // OnAfterPrintReport still runs exactly once, even though Print fails.
    EXPECT_EQ(after, 1);
    // Refilling drops the removed queue from the shared printer list before the next test.
    frxPrinters().FillPrinters();
}

TEST_F(CupsPrintRun, CancelledRunSubmitsNothing)
{
    auto r = pagedReport(4);
    ASSERT_TRUE(r->PrepareReport());
    r->PrintOptions()->ShowDialog = false;
    r->PrintOptions()->Printer = QString::fromLatin1(TfrxCupsServer::RecordQueue);
    // Setting Terminated from the handler at step 2 of four pages stops the run. No job is
    // submitted and no error is recorded, so a cancel is not reported as a failure.
    r->OnProgress = [](TfrxReport *rep, TfrxProgressType, int n) {
        if (n == 2)
            rep->SetTerminated(true);
    };
    const QList<int> before = gCups->Jobs(QString::fromLatin1(TfrxCupsServer::RecordQueue));
    EXPECT_FALSE(r->Print());
    EXPECT_TRUE(NewJobs(TfrxCupsServer::RecordQueue, before).isEmpty());
    EXPECT_TRUE(r->Errors().isEmpty());
}

TEST_F(CupsPrintRun, DialogKeepsTheSheetAcrossPrintersThatHaveIt)
{
    // The dialog notes the current printer when it opens. The reject at the end must put this
    // printer back.
    frxPrinters().SetPrinterIndex(Index(TfrxCupsServer::PdfQueue));
    TfrxPrintDialog d;
    // The default mode leaves the sheet box disabled on "Default".
    EXPECT_FALSE(d.PagPageSizeCB->isEnabled());
    EXPECT_EQ(d.PagPageSizeCB->currentIndex(), 0);
    // Another mode enables it and proposes A4.
    d.PrintModeCB->setCurrentIndex(pmJoin);
    // QComboBox emits activated only on a user choice, not on setCurrentIndex. The test emits it
    // itself so the dialog's handler runs.
    d.PrintModeCB->activated(pmJoin);
    EXPECT_TRUE(d.PagPageSizeCB->isEnabled());
    EXPECT_EQ(d.PagPageSizeCB->currentData().toInt(), 9);

    // A5 is on both queues: kept. A3 is not on the recording queue: "Default".
    d.PagPageSizeCB->setCurrentIndex(d.PagPageSizeCB->findData(11));
    d.PrintersCB->setCurrentIndex(Index(TfrxCupsServer::RecordQueue));
    d.PrintersCB->activated(Index(TfrxCupsServer::RecordQueue));
    EXPECT_EQ(frxPrinters().Printer()->Name(), QString::fromLatin1(TfrxCupsServer::RecordQueue));
    EXPECT_EQ(d.PagPageSizeCB->currentData().toInt(), 11);
    EXPECT_EQ(d.PagPageSizeCB->itemText(0), QStringLiteral("Default"));
    EXPECT_EQ(d.WhereL1->text(), frxPrinters().Printer()->Port());

    d.PrintersCB->setCurrentIndex(Index(TfrxCupsServer::PdfQueue));
    d.PrintersCB->activated(Index(TfrxCupsServer::PdfQueue));
    // Index 0 is "Default", so a positive index confirms that a real A3 entry exists on the PDF
    // queue.
    const int a3 = d.PagPageSizeCB->findData(8);
    ASSERT_GT(a3, 0);
    d.PagPageSizeCB->setCurrentIndex(a3);
    d.PrintersCB->setCurrentIndex(Index(TfrxCupsServer::RecordQueue));
    d.PrintersCB->activated(Index(TfrxCupsServer::RecordQueue));
    // The sheet falls back to "Default" because the recording queue has no A3.
    EXPECT_EQ(d.PagPageSizeCB->currentIndex(), 0);

    // Cancel puts the printer back that was current when the dialog opened.
    d.reject();
    EXPECT_EQ(frxPrinters().PrinterIndex(), Index(TfrxCupsServer::PdfQueue));
}

TEST_F(CupsPrintRun, DialogShowsAndWritesTheOptions)
{
    auto r = pagedReport(1);
    TfrxPrintOptions *o = r->PrintOptions();
    o->Copies = 4;
    o->Collate = false;
    o->PageNumbers = QStringLiteral("2-3");
    o->PrintPages = ppOdd;
    o->Reverse = true;
    o->PrintMode = pmScale;
    o->PrintOnSheet = frxCustomPaperCode;
    {
        TfrxPrintDialog d;
        d.AReport = r.get();
        d.ADuplexMode = dmHorizontal;
        // Init fills the controls from AReport's print options and from ADuplexMode. Going by the
        // expected indexes: ppOdd shows as 1, Reverse as order 1, dmHorizontal as 2 and pmScale as
        // 3.
        d.Init();
        EXPECT_EQ(d.CopiesE->value(), 4);
        EXPECT_FALSE(d.CollateCB->isChecked());
        EXPECT_TRUE(d.PageNumbersRB->isChecked());
        EXPECT_EQ(d.PageNumbersE->text(), QStringLiteral("2-3"));
        EXPECT_EQ(d.PrintPagesCB->currentIndex(), 1);
        EXPECT_EQ(d.OrderCB->currentIndex(), 1);
        EXPECT_EQ(d.DuplexCB->currentIndex(), 2);
        EXPECT_EQ(d.PrintModeCB->currentIndex(), 3);
        // Sheet 256 opens on "Default", so OK without changes keeps the printer's paper.
        EXPECT_EQ(d.PagPageSizeCB->currentIndex(), 0);
        // accept writes the controls back into the options. Controls left unchanged leave their
        // options as they were, including the custom sheet.
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(o->PrintOnSheet, frxCustomPaperCode);
        EXPECT_EQ(o->Copies, 4);
        EXPECT_EQ(o->PageNumbers, QStringLiteral("2-3"));
        EXPECT_EQ(d.ADuplexMode, dmHorizontal);
    }
    {
        // "Current page" prints the page the preview shows.
        TfrxPrintDialog d;
        d.AReport = r.get();
        // When "Current page" is chosen, CurPreviewPage is the number written into PageNumbers,
        // here "4".
        d.CurPreviewPage = 4;
        d.Init();
        d.CurPageRB->setChecked(true);
        d.CopiesE->setValue(2);
        d.CollateCB->setChecked(true);
        d.accept();
        EXPECT_EQ(o->PageNumbers, QStringLiteral("4"));
        EXPECT_EQ(o->Copies, 2);
        EXPECT_TRUE(o->Collate);
    }
}

TEST_F(CupsPrintRun, PrintToFileFromTheDialogWritesAPdfAndSubmitsNothing)
{
    auto r = pagedReport(3);
    ASSERT_TRUE(r->PrepareReport());
    r->PrintOptions()->Printer = QString::fromLatin1(TfrxCupsServer::RecordQueue);
    const QString file = gCups->Dir() + QStringLiteral("/dialog-out.pdf");
    const QString prn = gCups->Dir() + QStringLiteral("/dialog-out.prn");
    // Print opens the print dialog modally, and this queued handler answers it: it selects page 2,
    // ticks print-to-file and accepts. Any other dialog gets 0.
    Prompts.QueueModal([](QDialog *dialog) {
        auto *d = dynamic_cast<TfrxPrintDialog *>(dialog);
        if (!d)
            return 0;
        d->PageNumbersE->setText(QStringLiteral("2"));
        d->PageNumbersRB->setChecked(true);
        d->FileCB->setChecked(true);
        d->accept();
        return d->result();
    });
    // The file question is answered with dialog-out.pdf. The output is nevertheless expected at
    // dialog-out.prn in the same directory.
    Prompts.QueueFile(file);
    const QList<int> before = gCups->Jobs(QString::fromLatin1(TfrxCupsServer::RecordQueue));
    ASSERT_TRUE(r->Print()) << r->Errors().join(u'\n').toStdString();
    EXPECT_TRUE(NewJobs(TfrxCupsServer::RecordQueue, before).isEmpty());
    ASSERT_TRUE(QFile::exists(prn));
    EXPECT_EQ(pdfPageLabels(prn), QList<int>{2});
    // Print to file applies to one run only. Afterwards the printer's file name is empty again.
    EXPECT_TRUE(frxPrinters().Printer()->FileName().isEmpty()) << "the next job goes to the printer again";

    // Cancelling the file question cancels the run.
    Prompts.QueueModal([](QDialog *dialog) {
        auto *d = dynamic_cast<TfrxPrintDialog *>(dialog);
        d->FileCB->setChecked(true);
        d->accept();
        return d->result();
    });
    // Cancelling the file question makes Print return false. No job is added, so the snapshot from
    // the first run still applies.
    Prompts.QueueCancel();
    EXPECT_FALSE(r->Print());
    EXPECT_TRUE(NewJobs(TfrxCupsServer::RecordQueue, before).isEmpty());
}

TEST(PrintWithoutPrinters, SaysNoPrintersAreInstalled)
{
    // A server that does not exist lists no queue.
    const QByteArray old = qgetenv("CUPS_SERVER");
    const bool had = qEnvironmentVariableIsSet("CUPS_SERVER");
    // The environment variable and cupsSetServer are both pointed at a missing socket, so
    // FillPrinters finds no queue. The old value, or its absence, is restored at the end together
    // with the default server.
    qputenv("CUPS_SERVER", "/nonexistent/frx-cups.sock");
    cupsSetServer("/nonexistent/frx-cups.sock");
    frxPrinters().FillPrinters();
    TfrxTestPrompts prompts;
    auto r = pagedReport(1);
    ASSERT_TRUE(r->PrepareReport());
    r->PrintOptions()->ShowDialog = false;
    EXPECT_FALSE(r->Print());
    // With no printers, the run shows this one message and nothing else.
    EXPECT_EQ(prompts.Messages(), QStringList{QStringLiteral("No printers installed on your system")});
    if (had)
        qputenv("CUPS_SERVER", old);
    else
        qunsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
    frxPrinters().FillPrinters();
}
