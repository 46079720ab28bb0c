// Real printers through a private CUPS server: queue facts, jobs reaching a
// cups-pdf queue and a recording queue, print to file, abort and failures.
#include <gtest/gtest.h>

#include "report/print/frxPrinter.h"
#include "platform/frxCanvasQt.h"
#include "tests/report/preview/font_bytes.h"
#include "tests/support/frxCupsFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <cmath>

namespace {

// Shared by every test in the suite. It is started once in SetUpTestSuite and deleted in
// TearDownTestSuite, and SetUp skips each test when it is not running.
TfrxCupsServer *gServer = nullptr;

// Page sizes as pdfinfo reports them, in points, turned by the page's rotation.
struct PdfPage
{
    int Width = 0;
    int Height = 0;
};

// Runs pdfinfo over pages 1 to 99 and appends each "Page N size" line in the order it appears,
// rounding points to integers. It then swaps width and height for every page whose rotation is 90
// or 270. When text is asked for, pdftotext writes the whole document to standard output. Each
// tool gets up to 30 seconds.
QList<PdfPage> pdfPages(const QString &file, QString *text = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                        QStringLiteral("99"), file});
    p.waitForFinished(30000);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    QList<PdfPage> pages;
    const QRegularExpression size(QStringLiteral("^Page +(\\d+) size: +([\\d.]+) x ([\\d.]+) pts"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpression rot(QStringLiteral("^Page +(\\d+) rot: +(\\d+)"), QRegularExpression::MultilineOption);
    for (auto it = size.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        pages.append({int(std::lround(m.captured(2).toDouble())), int(std::lround(m.captured(3).toDouble()))});
    }
    for (auto it = rot.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        const int i = m.captured(1).toInt() - 1;
        // 270 % 180 is also 90, so both quarter turns swap, while 0 and 180 leave the page as it
        // is. Indexes from the rot lines are range-checked before use.
        if (i >= 0 && i < pages.size() && (m.captured(2).toInt() % 180) == 90)
            std::swap(pages[i].Width, pages[i].Height);
    }
    if (text) {
        QProcess t;
        t.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
        t.waitForFinished(30000);
        *text = QString::fromUtf8(t.readAllStandardOutput());
    }
    return pages;
}

// Draws a label in large type on the current page.
void drawLabel(TfrxCustomPrinter &p, const QString &label)
{
    // A failed ASSERT here returns only from drawLabel; the calling test goes on. The text sits
    // half an inch across and one inch down, measured in the device's own DPI on each axis.
    QPainter *c = p.Painter();
    ASSERT_NE(c, nullptr);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSize(24);
    c->setFont(f);
    c->drawText(QPointF(p.DPI().x() * 0.5, p.DPI().y() * 1.0), label);
}

class CupsPrinters : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        gServer = new TfrxCupsServer;
        gServer->Start();
    }
    static void TearDownTestSuite()
    {
        delete gServer;
        gServer = nullptr;
    }
    void SetUp() override
    {
        if (!gServer->Running())
            GTEST_SKIP() << "no private CUPS server: " << gServer->Why().toStdString();
    }

    // Builds a printer for the named queue and calls Init. Callers check Initialized themselves,
    // because Init failing is a case some tests expect.
    static std::unique_ptr<TfrxPrinter> Printer(const char *queue)
    {
        auto p = std::make_unique<TfrxPrinter>(QString::fromLatin1(queue), QString());
        p->Init();
        return p;
    }

    // A printer on the record queue writing to `file`, its first A4 portrait
    // page begun; null when the queue cannot be reached.
    static std::unique_ptr<TfrxPrinter> FilePageJob(const QString &file)
    {
        // The queue can be unreachable, and then the helper returns null, so callers assert on the
        // pointer before using it.
        auto p = Printer(TfrxCupsServer::RecordQueue);
        if (!p->Initialized())
            return nullptr;
        p->SetFileName(file);
        // Bin 7 is the value DefBin reports for these queues; it stands for the queue's default
        // bin.
        p->SetPrintParams(9, 0, 0, poPortrait, 7, dmNone, 1);
        p->BeginDoc();
        p->BeginPage();
        return p;
    }

    // Waits for every job the printer submitted last and expects them printed.
    static void ExpectPrinted(const TfrxPrinter &p)
    {
        // Blocks until the server reports a state for each job submitted in the last document, and
        // expects every one of them completed.
        for (int id : p.SubmittedJobs())
            EXPECT_EQ(gServer->WaitJob(p.Name(), id), int(IPP_JSTATE_COMPLETED)) << "job " << id;
    }

    // Reads the "options=" line that the recording queue stores for a job. Options are separated
    // by spaces.
    static QString Options(int jobId)
    {
        const QString info = gServer->RecordInfo(jobId);
        const QRegularExpression re(QStringLiteral("^options=(.*)$"), QRegularExpression::MultilineOption);
        return re.match(info).captured(1);
    }
    // Returns the text after "name=" on the matching line of the job's record, or an empty string
    // when there is no such line.
    static QString Field(int jobId, const QString &name)
    {
        const QRegularExpression re(QStringLiteral("^%1=(.*)$").arg(name), QRegularExpression::MultilineOption);
        return re.match(gServer->RecordInfo(jobId)).captured(1);
    }
    // Returns the value of one option, or an empty string when it was not sent. The cases compare
    // that empty string against "" for options a job must not carry.
    static QString Option(int jobId, const QString &name)
    {
        for (const QString &o : Options(jobId).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (o.startsWith(name + QLatin1Char('=')))
                return o.mid(name.size() + 1);
        return QString();
    }
};

// FrxRecord is the default and the current printer. IndexOf also finds FrxPdf written in lower
// case. Only the current printer is initialised until SetPrinterIndex selects another one, which
// initialises it.
TEST_F(CupsPrinters, ListDefaultAndPort)
{
    TfrxPrinters printers;
    EXPECT_TRUE(printers.HasPhysicalPrinters());
    EXPECT_TRUE(printers.Printers().contains(QStringLiteral("FrxPdf")));
    EXPECT_TRUE(printers.Printers().contains(QStringLiteral("FrxRecord")));
    EXPECT_EQ(printers.GetDefaultPrinter(), QStringLiteral("FrxRecord"));
    ASSERT_NE(printers.Printer(), nullptr);
    EXPECT_EQ(printers.Printer()->Name(), QStringLiteral("FrxRecord"));
    EXPECT_TRUE(printers.Printer()->Initialized());
    const int pdf = printers.IndexOf(QStringLiteral("frxpdf"));
    ASSERT_GE(pdf, 0);
    EXPECT_EQ(printers.Items(pdf)->Port(), QStringLiteral("Test room"));
    EXPECT_FALSE(printers.Items(pdf)->Initialized()) << "only the selected printer is initialised";
    printers.SetPrinterIndex(pdf);
    EXPECT_EQ(printers.PrinterIndex(), pdf);
    EXPECT_TRUE(printers.Items(pdf)->Initialized());
}

// A system default that names no listed printer still leaves a current printer.
TEST_F(CupsPrinters, DefaultNotListedFallsBackToTheFirstPrinter)
{
    // LPDEST points at a missing queue only while TfrxPrinters is being built, and is restored
    // straight after so later tests see the old value. The current printer then falls back to
    // index 0, and SetPrinterIndex(-1) leaves it there.
    const QByteArray old = qgetenv("LPDEST");
    qputenv("LPDEST", "FrxNoSuchQueue");
    TfrxPrinters printers;
    if (old.isEmpty())
        qunsetenv("LPDEST");
    else
        qputenv("LPDEST", old);
    ASSERT_TRUE(printers.HasPhysicalPrinters());
    EXPECT_EQ(printers.PrinterIndex(), 0);
    ASSERT_NE(printers.Printer(), nullptr);
    EXPECT_EQ(printers.Printer()->Name(), printers.Printers().value(0));
    EXPECT_TRUE(printers.Printer()->Initialized());
    printers.SetPrinterIndex(-1);
    EXPECT_EQ(printers.PrinterIndex(), 0);
}

// The cups-pdf queue reports 300 dpi and code 9 by default at 210 x 297 mm. Custom, with code 256,
// is always the first paper.
TEST_F(CupsPrinters, PdfQueueFacts)
{
    auto p = Printer(TfrxCupsServer::PdfQueue);
    ASSERT_TRUE(p->Initialized()) << p->LastError().toStdString();
    EXPECT_EQ(p->DPI(), QPoint(300, 300));
    EXPECT_EQ(p->DefPaper(), 9);
    EXPECT_EQ(p->Paper(), 9);
    EXPECT_EQ(p->Orientation(), poPortrait);
    EXPECT_DOUBLE_EQ(p->PaperWidth(), 210);
    EXPECT_DOUBLE_EQ(p->PaperHeight(), 297);
    EXPECT_DOUBLE_EQ(p->DefPaperWidth(), 210);
    EXPECT_DOUBLE_EQ(p->DefPaperHeight(), 297);
    EXPECT_EQ(p->Papers().Name(0), QStringLiteral("Custom"));
    EXPECT_EQ(p->Papers().Code(0), 256);
    EXPECT_EQ(p->Papers().Name(p->PaperIndex(9)), QStringLiteral("A4"));
    EXPECT_EQ(p->Papers().Name(p->PaperIndex(11)), QStringLiteral("A5"));
    EXPECT_EQ(p->Papers().Name(p->PaperIndex(1)), QStringLiteral("US Letter"));
    EXPECT_EQ(p->PaperNameToNumber(QStringLiteral("A3")), 8);

    // Codes are unique; sizes the table lacks get codes of their own from 257.
    QSet<int> codes;
    int own = 0;
    for (int i = 0; i < p->Papers().Count(); ++i) {
        codes.insert(p->Papers().Code(i));
        if (p->Papers().Code(i) >= 257)
            ++own;
    }
    EXPECT_EQ(codes.size(), p->Papers().Count());
    EXPECT_GT(own, 0);
    EXPECT_GE(p->PaperNameToNumber(QStringLiteral("A0")), 257);
    EXPECT_EQ(p->Bins().Count(), 1);
    EXPECT_EQ(p->DefBin(), 7);
    EXPECT_EQ(p->DefDuplex(), 1);

    // The driver's A5 is 421 x 595 pt, 148.5 mm across: 149 in whole millimetres.
    p->SetViewParams(11, 0, 0, poLandscape);
    EXPECT_EQ(p->Paper(), 11);
    EXPECT_EQ(p->Orientation(), poLandscape);
    EXPECT_DOUBLE_EQ(p->PaperWidth(), 210);
    EXPECT_DOUBLE_EQ(p->PaperHeight(), 149);
    // Code 256 takes the width and height passed in, here 100 x 50 mm.
    p->SetViewParams(256, 100, 50, poPortrait);
    EXPECT_EQ(p->Paper(), 256);
    EXPECT_DOUBLE_EQ(p->PaperWidth(), 100);
    EXPECT_DOUBLE_EQ(p->PaperHeight(), 50);
    // A code that is neither listed nor in the table changes nothing.
    p->SetViewParams(48, 0, 0, poLandscape);
    EXPECT_EQ(p->Paper(), 256);
    EXPECT_EQ(p->Orientation(), poPortrait);
    EXPECT_DOUBLE_EQ(p->PaperWidth(), 100);
}

// Printable area in whole millimetres, rounded from device dots as a device
// reports them; the resolution differs across and down.
TEST_F(CupsPrinters, RecordingQueueFacts)
{
    auto p = Printer(TfrxCupsServer::RecordQueue);
    ASSERT_TRUE(p->Initialized()) << p->LastError().toStdString();
    EXPECT_EQ(p->DPI(), QPoint(1200, 600));
    EXPECT_EQ(p->Paper(), 9);
    EXPECT_DOUBLE_EQ(p->PaperWidth(), 210);
    EXPECT_DOUBLE_EQ(p->PaperHeight(), 297);
    EXPECT_DOUBLE_EQ(p->LeftMargin(), 6);
    EXPECT_DOUBLE_EQ(p->TopMargin(), 13);
    EXPECT_DOUBLE_EQ(p->RightMargin(), 7);
    EXPECT_DOUBLE_EQ(p->BottomMargin(), 12);
    EXPECT_EQ(p->PaperNameToNumber(QStringLiteral("Index Card")), 257);

    const QStringList bins = p->Bins().Names();
    EXPECT_EQ(bins, (QStringList{QStringLiteral("Default"), QStringLiteral("Upper Tray"), QStringLiteral("Lower Tray"),
                                 QStringLiteral("Manual Feed"), QStringLiteral("Tray 5")}));
    EXPECT_EQ(p->BinNameToNumber(QStringLiteral("Upper Tray")), 1);
    EXPECT_EQ(p->BinNameToNumber(QStringLiteral("Lower Tray")), 2);
    EXPECT_EQ(p->BinNameToNumber(QStringLiteral("Manual Feed")), 4);
    EXPECT_GE(p->BinNameToNumber(QStringLiteral("Tray 5")), 256);
    EXPECT_EQ(p->DefBin(), 7);
    EXPECT_EQ(p->DefDuplex(), 1);
    EXPECT_TRUE(p->CanDuplex());
}

// Two pages of different paper reach cups-pdf as two jobs, each page with its size.
TEST_F(CupsPrinters, PagesOfDifferentPaperReachThePdfQueue)
{
    auto p = Printer(TfrxCupsServer::PdfQueue);
    ASSERT_TRUE(p->Initialized());
    p->SetTitle(QStringLiteral("two papers"));
    p->SetPrintParams(11, 210, 148, poLandscape, 7, dmNone, 1);
    p->BeginDoc();
    EXPECT_TRUE(p->Printing());
    p->BeginPage();
    drawLabel(*p, QStringLiteral("FIRST A5 PAGE"));
    p->EndPage();
    p->SetPrintParams(9, 210, 297, poPortrait, 7, dmNone, 1);
    EXPECT_DOUBLE_EQ(p->PaperWidth(), 210);
    EXPECT_DOUBLE_EQ(p->PaperHeight(), 297);
    p->BeginPage();
    drawLabel(*p, QStringLiteral("SECOND A4 PAGE"));
    p->EndPage();
    p->EndDoc();
    EXPECT_FALSE(p->Printing());
    ASSERT_EQ(p->SubmittedJobs().size(), 2);
    ExpectPrinted(*p);

    // The queue prints a landscape page across a sheet fed portrait, so the
    // sheet's size is compared either way round. (cups-pdf rebuilds the fonts,
    // so the text is not compared here.)
    struct Expect
    {
        int Short, Long;
    };
    // In points, A5 is about 420 x 595 and A4 about 595 x 842, each within 1 pt.
    const Expect expect[] = {{420, 595}, {595, 842}};
    for (int i = 0; i < 2; ++i) {
        const QString pdf = gServer->PdfOf(p->SubmittedJobs().at(i));
        ASSERT_FALSE(pdf.isEmpty()) << "no output of job " << p->SubmittedJobs().at(i);
        const QList<PdfPage> pages = pdfPages(pdf);
        ASSERT_EQ(pages.size(), 1) << pdf.toStdString();
        EXPECT_NEAR(qMin(pages[0].Width, pages[0].Height), expect[i].Short, 1) << i;
        EXPECT_NEAR(qMax(pages[0].Width, pages[0].Height), expect[i].Long, 1) << i;
    }
}

// One recording-queue job per row. The first seven fields say what to set; the last five give the
// values expected in the job's record.
struct OptionCase
{
    const char *Name;
    int Paper;
    TPrinterOrientation Orientation;
    const char *BinName; // nullptr: "Default"
    int Duplex;
    int Copies;
    bool Collate;
    const char *Media;
    const char *OrientationRequested;
    const char *InputSlot; // "" : none sent
    const char *Sides;
    const char *Handling; // multiple-document-handling, "" : none sent
};

TEST_F(CupsPrinters, RecordingQueueReceivesTheJobOptions)
{
    // Orientation-requested follows IPP: 3 for portrait, 4 for landscape. Only the rows with more
    // than one copy expect multiple-document-handling. The custom row expects the page's 100 x 50
    // mm to be sent as a 50 x 100 mm medium with landscape orientation.
    const OptionCase cases[] = {
        {"a5 landscape, tray 5, short edge, 3 uncollated", 11, poLandscape, "Tray 5", dmHorizontal, 3, false,
         "iso_a5_148x210mm", "4", "Tray5", "two-sided-short-edge", "separate-documents-uncollated-copies"},
        {"a4 portrait, lower, long edge, 2 collated", 9, poPortrait, "Lower Tray", dmVertical, 2, true,
         "iso_a4_210x297mm", "3", "Lower", "two-sided-long-edge", "separate-documents-collated-copies"},
        {"letter, default bin, simplex", 1, poPortrait, nullptr, dmSimplex, 1, true, "na_letter_8.5x11in", "3",
         "Auto", "one-sided", ""},
        {"printer's own duplex", 9, poPortrait, "Manual Feed", dmNone, 1, true, "iso_a4_210x297mm", "3", "Manual",
         "one-sided", ""},
        {"custom size, landscape", 256, poLandscape, nullptr, dmNone, 1, true, "custom_50x100mm_50x100mm", "4", "Auto",
         "one-sided", ""},
    };
    for (const OptionCase &c : cases) {
        SCOPED_TRACE(c.Name);
        auto p = Printer(TfrxCupsServer::RecordQueue);
        ASSERT_TRUE(p->Initialized());
        p->SetTitle(QString::fromLatin1(c.Name));
        p->SetCollate(c.Collate);
        // Bin numbers are looked up on the printer, since Tray 5's number is assigned by the
        // queue. A null name uses the default bin, 7.
        const int bin = c.BinName ? p->BinNameToNumber(QString::fromLatin1(c.BinName)) : 7;
        // The custom size is given as the page stands (100 x 50 mm landscape).
        p->SetPrintParams(c.Paper, 100, 50, c.Orientation, bin, c.Duplex, c.Copies);
        p->BeginDoc();
        p->BeginPage();
        drawLabel(*p, QStringLiteral("options"));
        p->EndPage();
        p->EndDoc();
        ASSERT_EQ(p->SubmittedJobs().size(), 1);
        const int id = p->SubmittedJobs().first();
        ASSERT_EQ(gServer->WaitJob(p->Name(), id), int(IPP_JSTATE_COMPLETED));
        EXPECT_EQ(Field(id, QStringLiteral("title")), QString::fromLatin1(c.Name));
        EXPECT_EQ(Field(id, QStringLiteral("copies")), QString::number(c.Copies)) << Options(id).toStdString();
        EXPECT_EQ(Option(id, QStringLiteral("media")), QString::fromLatin1(c.Media)) << Options(id).toStdString();
        EXPECT_EQ(Option(id, QStringLiteral("orientation-requested")), QString::fromLatin1(c.OrientationRequested));
        EXPECT_EQ(Option(id, QStringLiteral("InputSlot")), QString::fromLatin1(c.InputSlot)) << Options(id).toStdString();
        EXPECT_EQ(Option(id, QStringLiteral("sides")), QString::fromLatin1(c.Sides)) << Options(id).toStdString();
        EXPECT_EQ(Option(id, QStringLiteral("multiple-document-handling")), QString::fromLatin1(c.Handling))
            << Options(id).toStdString();
    }
}

// Pages that share their job options stay in one job; a change of bin or
// duplex starts the next.
TEST_F(CupsPrinters, JobOptionChangesSplitTheJob)
{
    // A job closes whenever the bin or duplex of the next page differs. The five steps change at
    // page 3 (bin) and page 5 (duplex), giving jobs of 2, 2 and 1 pages.
    auto p = Printer(TfrxCupsServer::RecordQueue);
    ASSERT_TRUE(p->Initialized());
    const int lower = p->BinNameToNumber(QStringLiteral("Lower Tray"));
    struct Step
    {
        int Bin;
        int Duplex;
    };
    const Step steps[] = {{7, dmNone}, {7, dmNone}, {lower, dmNone}, {lower, dmNone}, {lower, dmVertical}};
    p->BeginDoc();
    for (const Step &s : steps) {
        p->SetPrintParams(9, 0, 0, poPortrait, s.Bin, s.Duplex, 1);
        p->BeginPage();
        drawLabel(*p, QStringLiteral("page"));
        p->EndPage();
    }
    p->EndDoc();
    ASSERT_EQ(p->SubmittedJobs().size(), 3);
    ExpectPrinted(*p);
    const int pages[] = {2, 2, 1};
    const char *inputSlots[] = {"Auto", "Lower", "Lower"};
    const char *sides[] = {"one-sided", "one-sided", "two-sided-long-edge"};
    for (int i = 0; i < 3; ++i) {
        const int id = p->SubmittedJobs().at(i);
        // Each printed page leaves one "%%Page: " marker in the recorded data, so the count is the
        // number of pages in that job.
        EXPECT_EQ(gServer->RecordData(id).count("%%Page: "), pages[i]) << i;
        EXPECT_EQ(Option(id, QStringLiteral("InputSlot")), QLatin1String(inputSlots[i])) << i;
        EXPECT_EQ(Option(id, QStringLiteral("sides")), QLatin1String(sides[i])) << i;
    }
}

// The bin and duplex chosen in the settings dialog serve the next job only.
TEST_F(CupsPrinters, SettingsDialogChoicesLastOneJob)
{
    auto p = Printer(TfrxCupsServer::RecordQueue);
    ASSERT_TRUE(p->Initialized());
    // PropertiesDlg blocks in a modal loop. The zero-delay timer runs once that loop is processing
    // events, then picks Lower Tray and vertical duplex and accepts the dialog.
    QTimer::singleShot(0, [] {
        auto *dlg = qobject_cast<TfrxPrinterPropertiesDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->BinCB->currentText(), QStringLiteral("Default"));
        EXPECT_TRUE(dlg->DuplexCB->isEnabled());
        dlg->BinCB->setCurrentIndex(dlg->BinCB->findText(QStringLiteral("Lower Tray")));
        dlg->DuplexCB->setCurrentIndex(dlg->DuplexCB->findData(int(TfrxCustomPrinter::DuplexVertical)));
        dlg->accept();
    });
    ASSERT_TRUE(p->PropertiesDlg());
    EXPECT_EQ(p->Bin(), 2);
    EXPECT_EQ(p->Duplex(), 2);

    // The first job after the dialog carries Lower and long-edge duplex, and then Bin and Duplex
    // drop back to -1. The second job, with nothing chosen, gets Auto and one-sided.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        p->SetPrintParams(9, 0, 0, poPortrait, 7, dmNone, 1);
        p->BeginDoc();
        p->BeginPage();
        p->EndPage();
        p->EndDoc();
        ASSERT_EQ(p->SubmittedJobs().size(), 1);
        const int id = p->SubmittedJobs().first();
        ASSERT_EQ(gServer->WaitJob(p->Name(), id), int(IPP_JSTATE_COMPLETED));
        EXPECT_EQ(Option(id, QStringLiteral("InputSlot")), run == 0 ? QStringLiteral("Lower") : QStringLiteral("Auto"));
        EXPECT_EQ(Option(id, QStringLiteral("sides")),
                  run == 0 ? QStringLiteral("two-sided-long-edge") : QStringLiteral("one-sided"));
        EXPECT_EQ(p->Bin(), -1);
        EXPECT_EQ(p->Duplex(), -1);
    }

    // A duplex left as it was is no choice; the bin always is.
    QTimer::singleShot(0, [] {
        if (auto *dlg = qobject_cast<TfrxPrinterPropertiesDialog *>(QApplication::activeModalWidget())) {
            dlg->BinCB->setCurrentIndex(dlg->BinCB->findText(QStringLiteral("Upper Tray")));
            dlg->accept();
        }
    });
    ASSERT_TRUE(p->PropertiesDlg());
    EXPECT_EQ(p->Bin(), 1);
    EXPECT_EQ(p->Duplex(), -1);
    p->Abort();
    EXPECT_EQ(p->Bin(), -1);

    // Cancelling changes nothing.
    QTimer::singleShot(0, [] {
        if (auto *dlg = qobject_cast<TfrxPrinterPropertiesDialog *>(QApplication::activeModalWidget())) {
            dlg->BinCB->setCurrentIndex(1);
            dlg->reject();
        }
    });
    EXPECT_FALSE(p->PropertiesDlg());
    EXPECT_EQ(p->Bin(), -1);
}

// With a file name set, both pages, each on a different paper, go into one PDF file. No job is
// submitted and the queue's job list is unchanged.
TEST_F(CupsPrinters, PrintToFileWritesOnePdfAndSubmitsNothing)
{
    auto p = Printer(TfrxCupsServer::RecordQueue);
    ASSERT_TRUE(p->Initialized());
    const QList<int> before = gServer->Jobs(p->Name());
    const QString file = gServer->Dir() + QStringLiteral("/out.prn");
    p->SetFileName(file);
    p->SetPrintParams(11, 0, 0, poLandscape, 7, dmNone, 1);
    p->BeginDoc();
    p->BeginPage();
    drawLabel(*p, QStringLiteral("FILE PAGE ONE"));
    p->EndPage();
    p->SetPrintParams(9, 0, 0, poPortrait, 7, dmNone, 1);
    p->BeginPage();
    drawLabel(*p, QStringLiteral("FILE PAGE TWO"));
    p->EndPage();
    p->EndDoc();
    EXPECT_TRUE(p->SubmittedJobs().isEmpty());
    EXPECT_EQ(gServer->Jobs(p->Name()), before);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
    QString text;
    const QList<PdfPage> pages = pdfPages(file, &text);
    ASSERT_EQ(pages.size(), 2);
    // The first page is A5 landscape, about 595 x 420 pt; the second is A4 portrait, 595 x 842.
    EXPECT_NEAR(pages[0].Width, 595, 1);
    EXPECT_NEAR(pages[0].Height, 420, 1);
    EXPECT_NEAR(pages[1].Width, 595, 1);
    EXPECT_NEAR(pages[1].Height, 842, 1);
    EXPECT_TRUE(text.contains(QLatin1String("FILE PAGE ONE")));
    EXPECT_TRUE(text.indexOf(QLatin1String("FILE PAGE TWO")) > text.indexOf(QLatin1String("FILE PAGE ONE")));
}

// A document in a font whose licence forbids embedding it is still printed
// in that font: the spool file goes to the printer, not to a reader, so the
// printer's canvas keeps the glyphs as text (a PDF export draws outlines).
TEST_F(CupsPrinters, PrintJobKeepsTheTextOfAFontThatMayNotBeEmbedded)
{
    // Skips when the test font families cannot be registered.
    if (!frxTestRegisterFamilies())
        GTEST_SKIP() << "Liberation Sans Regular is not installed";
    const QString file = gServer->Dir() + QStringLiteral("/restricted.prn");
    auto p = FilePageJob(file);
    ASSERT_TRUE(p);
    TfrxCanvas *c = p->Canvas();
    ASSERT_NE(c, nullptr);
    TfrxCanvasFont f;
    f.Name = QStringLiteral("Restricted Sans");
    f.SetPointSize(24, c->PixelsPerInchY());
    c->SetFont(f);
    c->TextOut(600, 600, QStringLiteral("Wagon Hill"));
    p->EndPage();
    p->EndDoc();

    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {file});
    fonts.waitForFinished(30000);
    const QString list = QString::fromUtf8(fonts.readAllStandardOutput());
    // Needs a pdffonts line for RestrictedSans with "yes" somewhere after the name. pdftotext must
    // then still find the words as text.
    EXPECT_TRUE(list.contains(QRegularExpression(QStringLiteral("RestrictedSans\\S*\\s.*\\syes\\s"))))
        << list.toStdString();
    QString text;
    ASSERT_EQ(pdfPages(file, &text).size(), 1);
    EXPECT_TRUE(text.contains(QLatin1String("Wagon Hill"))) << text.toStdString();
}

// Pages drawn at the device origin land at the printable area's corner.
TEST_F(CupsPrinters, CanvasOriginIsThePrintableCorner)
{
    // The recording queue runs at 1200 dpi across and 600 dpi down, so a 1200 x 600 dot rectangle
    // is one inch square.
    const QString file = gServer->Dir() + QStringLiteral("/origin.prn");
    auto p = FilePageJob(file);
    ASSERT_TRUE(p);
    TfrxCanvas *c = p->Canvas();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->IsPrinter());
    EXPECT_EQ(c->PixelsPerInchX(), 1200);
    EXPECT_EQ(c->PixelsPerInchY(), 600);
    // One device pixel across is 1/1200 inch, down 1/600 inch: a one-inch square.
    TfrxCanvasBrush brush;
    brush.Color = clBlack;
    c->SetBrush(brush);
    c->FillRect(QRect(0, 0, 1200, 600));
    p->EndPage();
    p->EndDoc();

    QProcess r;
    r.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), file, gServer->Dir() + QStringLiteral("/origin")});
    // Renders the file to origin.png at 72 dpi, so pixels are points.
    r.waitForFinished(30000);
    QImage img(gServer->Dir() + QStringLiteral("/origin.png"));
    ASSERT_FALSE(img.isNull());
    // At 72 dpi: the printable corner is 18 pt across and 36 pt down; the box is 72 x 72.
    EXPECT_EQ(qGray(img.pixel(18 + 36, 36 + 36)), 0);
    EXPECT_GT(qGray(img.pixel(10, 10)), 200);
    EXPECT_GT(qGray(img.pixel(18 + 36, 30)), 200);
    EXPECT_GT(qGray(img.pixel(14, 36 + 36)), 200);
    EXPECT_GT(qGray(img.pixel(18 + 76, 36 + 36)), 200);
}

TEST_F(CupsPrinters, AbortSubmitsNothing)
{
    // After Abort the printer is no longer printing, its canvas and painter are null, and no job
    // has gone out. The 300 ms wait gives the server time to show any job that slipped through.
    // The printer can still run a normal job afterwards.
    auto p = Printer(TfrxCupsServer::RecordQueue);
    ASSERT_TRUE(p->Initialized());
    const QList<int> before = gServer->Jobs(p->Name());
    p->SetPrintParams(11, 0, 0, poLandscape, 7, dmNone, 1);
    p->BeginDoc();
    p->BeginPage();
    p->EndPage();
    // A change of paper closes the first part of the job, which still must not be sent.
    p->SetPrintParams(9, 0, 0, poPortrait, 7, dmNone, 1);
    p->BeginPage();
    p->EndPage();
    p->Abort();
    EXPECT_FALSE(p->Printing());
    EXPECT_EQ(p->Canvas(), nullptr);
    EXPECT_EQ(p->Painter(), nullptr);
    EXPECT_TRUE(p->SubmittedJobs().isEmpty());
    QThread::msleep(300);
    EXPECT_EQ(gServer->Jobs(p->Name()), before);

    // The printer is ready for the next job.
    p->BeginDoc();
    p->BeginPage();
    p->EndPage();
    p->EndDoc();
    ASSERT_EQ(p->SubmittedJobs().size(), 1);
    ExpectPrinted(*p);
}

TEST_F(CupsPrinters, VanishedQueueIsAnError)
{
    // The queue is removed after Init succeeded. EndDoc then throws EfrxPrintError naming the
    // queue and leaves the printer idle with nothing submitted.
    ASSERT_TRUE(gServer->AddRecordingQueue(QStringLiteral("FrxGone")));
    auto p = Printer("FrxGone");
    ASSERT_TRUE(p->Initialized()) << p->LastError().toStdString();
    ASSERT_TRUE(gServer->RemoveQueue(QStringLiteral("FrxGone")));
    p->BeginDoc();
    p->BeginPage();
    p->EndPage();
    try {
        p->EndDoc();
        FAIL() << "printing to a removed queue reported success";
    } catch (const EfrxPrintError &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("FrxGone"))) << e.what();
    }
    EXPECT_FALSE(p->Printing());
    EXPECT_TRUE(p->SubmittedJobs().isEmpty());

    // A printer that vanished before it was first used stays uninitialised.
    TfrxPrinter gone(QStringLiteral("FrxGone"), QString());
    gone.Init();
    EXPECT_FALSE(gone.Initialized());
    EXPECT_FALSE(gone.LastError().isEmpty());
    EXPECT_THROW(gone.BeginDoc(), EfrxPrintError);
}

// A refused part of a job takes back the parts already sent.
TEST_F(CupsPrinters, RefusedQueueCancelsWhatWasSent)
{
    // cupsreject makes the queue refuse jobs, so EndDoc throws and no submitted job is left
    // listed. The queue is removed afterwards.
    ASSERT_TRUE(gServer->AddRecordingQueue(QStringLiteral("FrxRefusing")));
    auto p = Printer("FrxRefusing");
    ASSERT_TRUE(p->Initialized());
    ASSERT_EQ(gServer->Tool(QStringLiteral("cupsreject"), {QStringLiteral("FrxRefusing")}), 0);
    p->BeginDoc();
    p->BeginPage();
    p->EndPage();
    EXPECT_THROW(p->EndDoc(), EfrxPrintError);
    EXPECT_TRUE(p->SubmittedJobs().isEmpty());
    gServer->RemoveQueue(QStringLiteral("FrxRefusing"));
}

TEST_F(CupsPrinters, RawJobArrivesUnchanged)
{
    auto p = Printer(TfrxCupsServer::RecordQueue);
    ASSERT_TRUE(p->Initialized());
    p->SetTitle(QStringLiteral("raw job"));
    // The explicit length of 16 keeps every byte of the literal. The 70000 filler bytes make a
    // large job, which is written in two parts (the first 100 bytes, then the rest) and must
    // arrive byte for byte.
    QByteArray bytes("\x1b@ESC/P test\r\n\x0c", 16);
    bytes.append(QByteArray(70000, 'x'));
    p->BeginRAWDoc();
    p->WriteRAWDoc(bytes.left(100));
    p->WriteRAWDoc(bytes.mid(100));
    p->EndRAWDoc();
    EXPECT_FALSE(p->Printing());
    ASSERT_EQ(p->SubmittedJobs().size(), 1);
    const int id = p->SubmittedJobs().first();
    ASSERT_EQ(gServer->WaitJob(p->Name(), id), int(IPP_JSTATE_COMPLETED));
    EXPECT_EQ(gServer->RecordData(id), bytes);
    EXPECT_EQ(Field(id, QStringLiteral("title")), QStringLiteral("raw job"));

    // With a file name set, the same bytes go to the file instead and must read back identically.
    const QString file = gServer->Dir() + QStringLiteral("/raw.prn");
    p->SetFileName(file);
    p->BeginRAWDoc();
    p->WriteRAWDoc(bytes);
    p->EndRAWDoc();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
}

} // namespace
