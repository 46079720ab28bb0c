// The print run over a recording printer: the page list, filters and order,
// copies, duplex blanks, bins, parameters sent only on change, the four
// print modes, cancellation, printer failures, events and the options put
// back afterwards.
#include <gtest/gtest.h>

#include "report/model/frxReport.h"
#include "report/preview/frxPrintDialog.h"
#include "report/preview/frxPrintRun.h"
#include "tests/report/print/recording_printer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <cmath>

namespace {

// Fixture giving each test a fresh report, recording printer and recording source. Tests that need
// clean recorded state start a local printer and source pair and call frxPrintReport on those
// instead.
class PrintRun : public ::testing::Test
{
protected:
    // Members are initialised in declaration order. Printer is declared before Source, so it
    // already exists when Source is built on it.
    PrintRun() : Source(Printer)
    {
        // Silent mode plus ShowDialog false let frxPrintReport run straight through without
        // showing any dialog.
        Report.EngineOptions()->NewSilentMode = simSilent;
        Report.PrintOptions()->ShowDialog = false;
    }
    // Prints the fixture's own source to the fixture's printer and returns frxPrintReport's
    // success flag.
    bool Print() { return frxPrintReport(&Report, Source, &Printer); }
    TfrxPrintOptions *Options() { return Report.PrintOptions(); }

    TfrxReport Report;
    TRecordingPrinter Printer;
    TRecordingSource Source;
};

// Inclusive on both ends, so range(5, 8) gives 5, 6, 7, 8. When from is greater than to it gives
// an empty list.
QList<int> range(int from, int to)
{
    QList<int> r;
    for (int i = from; i <= to; ++i)
        r << i;
    return r;
}

} // namespace

// Page strings keep the order they are written in and keep duplicates: " 2 , 2 " prints page 2
// twice. A descending range such as "7-3" adds nothing. Numbers past the page count are dropped,
// so "3,25,1" over 20 pages prints 3 then 1. An empty string means every page. The odd/even filter
// runs before Reverse, so "1-5" filtered to even and reversed gives 4, 2.
TEST_F(PrintRun, PageListFiltersAndOrderChooseThePages)
{
    const struct
    {
        const char *Pages;
        int Count;
        TfrxPrintPages Filter;
        bool Reverse;
        QList<int> Expected;
    } cases[] = {
        {"1,3,5-12", 20, ppAll, false, QList<int>{1, 3} + range(5, 12)},
        {"5-", 8, ppAll, false, range(5, 8)},
        {" 2 , 2 ", 5, ppAll, false, {2, 2}},
        {"7-3,1", 10, ppAll, false, {1}},
        {"", 3, ppAll, false, {1, 2, 3}},
        {"", 3, ppAll, true, {3, 2, 1}},
        {"1-5", 9, ppEven, false, {2, 4}},
        {"1-5", 9, ppEven, true, {4, 2}},
        {"1-5", 9, ppOdd, false, {1, 3, 5}},
        {"3,25,1", 20, ppAll, false, {3, 1}},
    };
    // Each case records into its own printer. The options live on the shared Report, though, so
    // every case sets all three fields to keep the previous case's values from leaking in.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Pages);
        TRecordingPrinter printer;
        TRecordingSource source(printer);
        source.Add(c.Count);
        Options()->PageNumbers = QString::fromLatin1(c.Pages);
        Options()->PrintPages = c.Filter;
        Options()->Reverse = c.Reverse;
        EXPECT_TRUE(frxPrintReport(&Report, source, &printer)) << Report.Errors().join(u'\n').toStdString();
        EXPECT_EQ(source.DrawnPages(), c.Expected);
        EXPECT_EQ(printer.Of(QStringLiteral("begindoc")).size(), 1);
        EXPECT_EQ(printer.Of(QStringLiteral("enddoc")).size(), 1);
        // With one copy and no duplex, each drawn page is exactly one sheet.
        EXPECT_EQ(printer.Sheets, c.Expected.size());
    }
}

// A selection that resolves to no page returns false before the printer is touched, and adds
// exactly one error beginning "Nothing was printed: " that gives the reason.
TEST_F(PrintRun, NoPageToPrintStartsNoJobAndSaysWhy)
{
    const struct
    {
        const char *Pages;
        TfrxPrintPages Filter;
        const char *Why;
    } cases[] = {
        {"25", ppAll, "\"25\" name none of the report's 20 page(s)"},
        {"7-3", ppAll, "\"7-3\" name none of the report's 20 page(s)"},
        {"1", ppEven, "none of the chosen pages is even"},
    };
    // The 20 pages are added once, and the shared printer's calls are cleared on each pass, so the
    // emptiness check covers only the current case.
    Source.Add(20);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Pages);
        Printer.Calls.clear();
        Options()->PageNumbers = QString::fromLatin1(c.Pages);
        Options()->PrintPages = c.Filter;
        EXPECT_FALSE(Print());
        EXPECT_TRUE(Printer.Calls.isEmpty()) << Printer.Ops().join(u' ').toStdString();
        ASSERT_EQ(Report.Errors().size(), 1);
        EXPECT_TRUE(Report.Errors().first().startsWith(QStringLiteral("Nothing was printed: ")));
        EXPECT_TRUE(Report.Errors().first().contains(QString::fromUtf8(c.Why))) << Report.Errors().first().toStdString();
    }
}

// A token that is not a number becomes a single report error and a false return, with no printer
// call. The run does not let the parse failure escape as an exception.
TEST_F(PrintRun, BadPageRangeIsAnErrorNotAnException)
{
    Source.Add(3);
    Options()->PageNumbers = QStringLiteral("1,x");
    EXPECT_FALSE(Print());
    EXPECT_TRUE(Printer.Calls.isEmpty());
    ASSERT_EQ(Report.Errors().size(), 1);
    EXPECT_TRUE(Report.Errors().first().contains(QStringLiteral("'x' is not a valid integer value")));
    // The options are back as they were.
    EXPECT_EQ(Options()->PageNumbers, QStringLiteral("1,x"));
}

// Collated copies are produced by the run itself: 2 pages times 3 copies gives 6 draws with copy
// numbers 1,1,2,2,3,3, and the device is told Copies 1. Uncollated copies draw each page once with
// copy number 1 and hand the count of 3 to the device.
TEST_F(PrintRun, CollatedCopiesRepeatTheSequenceUncollatedAskTheDevice)
{
    Source.Add(2);
    Options()->Copies = 3;
    Options()->Collate = true;
    ASSERT_TRUE(Print());
    EXPECT_EQ(Source.DrawnPages(), (QList<int>{1, 2, 1, 2, 1, 2}));
    QList<int> copyNos;
    for (const auto &d : Source.Draws)
        copyNos << d.CopyNo;
    EXPECT_EQ(copyNos, (QList<int>{1, 1, 2, 2, 3, 3}));
    ASSERT_EQ(Printer.Of(QStringLiteral("params")).size(), 1);
    EXPECT_EQ(Printer.Of(QStringLiteral("params")).first().Copies, 1);

    // The same Source is reused, so both its draws and the printer's calls are cleared before the
    // second run.
    Printer.Calls.clear();
    Source.Draws.clear();
    Options()->Copies = 3;
    Options()->Collate = false;
    ASSERT_TRUE(Print());
    EXPECT_EQ(Source.DrawnPages(), (QList<int>{1, 2}));
    for (const auto &d : Source.Draws)
        EXPECT_EQ(d.CopyNo, 1);
    ASSERT_EQ(Printer.Of(QStringLiteral("params")).size(), 1);
    EXPECT_EQ(Printer.Of(QStringLiteral("params")).first().Copies, 3);
    // Outside a run the copy number is 0 again.
    EXPECT_EQ(Source.FCopyNo, 0);
}

// With vertical duplex and 2 collated copies, a 3-page copy gets a blank fourth sheet so the next
// copy begins on a fresh sheet. That gives 2 x (3 + 1) = 8 sheets. A 4-page copy already fills 4
// sheets, which again gives 8. Blank sheets are never drawn, so draws stay at pages x 2.
TEST_F(PrintRun, CollatedDuplexAddsABlankSheetAfterAnOddCopy)
{
    for (int pages : {3, 4}) {
        SCOPED_TRACE(pages);
        TRecordingPrinter printer;
        TRecordingSource source(printer);
        source.Add(pages);
        Options()->Copies = 2;
        Options()->Collate = true;
        Options()->Duplex = dmVertical;
        ASSERT_TRUE(frxPrintReport(&Report, source, &printer));
        // Both page counts come to 8 sheets, as worked out above.
        EXPECT_EQ(printer.Sheets, 8);
        EXPECT_EQ(source.Draws.size(), pages * 2);
        if (pages == 3) {
            // Sheets 4 and 8 are the blanks.
            QList<int> sheets;
            for (const auto &d : source.Draws)
                sheets << d.Sheet;
            EXPECT_EQ(sheets, (QList<int>{1, 2, 3, 5, 6, 7}));
        }
        // The duplex mode reaches the device through the first parameters call.
        EXPECT_EQ(printer.Of(QStringLiteral("params")).first().Duplex, int(dmVertical));
    }
}

// Parameters are sent only when a page differs from the one before it. Four pages alternating
// portrait and landscape change on every page, so there are 4 sends. Four identical pages send
// once.
TEST_F(PrintRun, ParametersAreSentOnlyWhenAPageDiffers)
{
    Source.Add(1, 9, poPortrait);
    Source.Add(1, 9, poLandscape);
    Source.Add(1, 9, poPortrait);
    Source.Add(1, 9, poLandscape);
    ASSERT_TRUE(Print());
    const auto params = Printer.Of(QStringLiteral("params"));
    ASSERT_EQ(params.size(), 4);
    EXPECT_EQ(params[1].Orientation, poLandscape);
    EXPECT_EQ(params[2].Orientation, poPortrait);

    TRecordingPrinter same;
    TRecordingSource pages(same);
    pages.Add(4);
    ASSERT_TRUE(frxPrintReport(&Report, pages, &same));
    EXPECT_EQ(same.Of(QStringLiteral("params")).size(), 1);
    // Parameters come before the document starts, pages after it.
    EXPECT_EQ(same.Ops().mid(0, 3), (QStringList{QStringLiteral("params"), QStringLiteral("begindoc"),
                                                 QStringLiteral("beginpage")}));
}

// Page 1 sends its Bin and page 2 switches to BinOtherPages. Page 3 matches page 2, so it sends
// nothing, which leaves 2 sends for 3 pages.
TEST_F(PrintRun, FirstPageTakesItsBinLaterPagesTheOtherBin)
{
    Source.Add(3);
    for (auto &p : Source.Pages) {
        p->SetBin(1);
        p->SetBinOtherPages(2);
    }
    ASSERT_TRUE(Print());
    const auto params = Printer.Of(QStringLiteral("params"));
    ASSERT_EQ(params.size(), 2);
    EXPECT_EQ(params[0].Bin, 1);
    EXPECT_EQ(params[1].Bin, 2);
}

// frxTrySplit counts how many pieces of Small are needed to cover Big. 5 mm over one sheet (215
// over 210) still counts as 1 piece, but 15 mm over (225) needs 2. 425 is 5 mm over two sheets, so
// it is 2 as well. A Small of 0 gives 1 instead of dividing by zero.
TEST(PrintSplit, PieceCountsFollowTheElevenMillimetreRule)
{
    const struct
    {
        double Big, Small;
        int Count;
    } cases[] = {{215, 210, 1}, {225, 210, 2}, {425, 210, 2}, {210, 210, 1}, {5, 210, 1}, {297, 0, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(frxTrySplit(c.Big, c.Small), c.Count) << c.Big << " over " << c.Small;

    // A 297 x 420 page on a 210 x 297 sheet turns the sheet (swapped) and comes out as 1 across by
    // 2 down. Equal sizes give a single piece with no turn.
    int a = 0, b = 0;
    bool swapped = false;
    frxSplitPage(297, 420, 210, 297, a, b, swapped);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_TRUE(swapped);
    frxSplitPage(210, 297, 210, 297, a, b, swapped);
    EXPECT_EQ(a * b, 1);
    EXPECT_FALSE(swapped);
}

// dx is device dots per millimetre at 600 dpi. ScaleX of 600/96 = 6.25 maps 96-dpi page units onto
// the device.
TEST_F(PrintRun, SplitA3OntoA4GivesTwoLandscapeSheets)
{
    Source.Add(1, 8);
    Options()->PrintMode = pmSplit;
    Options()->PrintOnSheet = 9;
    Options()->SplicingLine = 3;
    ASSERT_TRUE(Print()) << Report.Errors().join(u'\n').toStdString();
    EXPECT_EQ(Printer.Sheets, 2);
    const auto params = Printer.Of(QStringLiteral("params"));
    ASSERT_EQ(params.size(), 1);
    EXPECT_EQ(params[0].Paper, 9);
    EXPECT_EQ(params[0].Orientation, poLandscape);
    ASSERT_EQ(Source.Draws.size(), 2);
    // 600 / 25.4 is about 23.62 dots per millimetre.
    const double dx = 600 / 25.4;
    // One column, two rows: the second row starts a sheet height less the splice further down.
    EXPECT_DOUBLE_EQ(Source.Draws[0].OffsetX, 0);
    EXPECT_DOUBLE_EQ(Source.Draws[0].OffsetY, 0);
    EXPECT_DOUBLE_EQ(Source.Draws[1].OffsetX, 0);
    // The second row starts (210 - 3) mm = 207 mm further up the page, which is about 4889.8 dots.
    EXPECT_NEAR(Source.Draws[1].OffsetY, -(210 * dx - 3 * dx), 1e-6);
    EXPECT_DOUBLE_EQ(Source.Draws[0].ScaleX, 600 / 96.0);
    // Each sheet is clipped to its own piece; the second leaves the overlap out.
    EXPECT_EQ(Source.Draws[0].Clip.top(), 0);
    // The overlap is 3 mm = 70.87 dots, which rounds to 71, so the second sheet's clip starts at
    // row 71.
    EXPECT_EQ(Source.Draws[1].Clip.top(), int(std::nearbyint(3 * dx)));
    // 297 mm = 7015.75 dots, which rounds to 7016. The clip's right edge is the last pixel inside
    // it, 7015.
    EXPECT_EQ(Source.Draws[0].Clip.right(), int(std::nearbyint(297 * dx)) - 1);
}

// Join puts two pages on each turned sheet, so 4 pages fill 2 sheets. The second cell is 210 mm
// (about 4960.6 dots) to the right of the first, on the same row.
TEST_F(PrintRun, JoinPutsTwoA4PagesOnEachA3Sheet)
{
    Source.Add(4);
    Options()->PrintMode = pmJoin;
    Options()->PrintOnSheet = 8;
    ASSERT_TRUE(Print()) << Report.Errors().join(u'\n').toStdString();
    EXPECT_EQ(Printer.Sheets, 2);
    const auto params = Printer.Of(QStringLiteral("params"));
    ASSERT_EQ(params.size(), 1);
    EXPECT_EQ(params[0].Paper, 8);
    EXPECT_EQ(params[0].Orientation, poLandscape);
    ASSERT_EQ(Source.Draws.size(), 4);
    EXPECT_EQ(Source.Draws[0].Sheet, 1);
    EXPECT_EQ(Source.Draws[1].Sheet, 1);
    EXPECT_EQ(Source.Draws[2].Sheet, 2);
    EXPECT_NEAR(Source.Draws[1].OffsetX - Source.Draws[0].OffsetX, 210 * 600 / 25.4, 1e-6);
    EXPECT_DOUBLE_EQ(Source.Draws[1].OffsetY, Source.Draws[0].OffsetY);

    // Uncollated copies fill cells in a row; collated ones repeat the sequence.
    for (bool collate : {false, true}) {
        SCOPED_TRACE(collate);
        TRecordingPrinter printer;
        TRecordingSource source(printer);
        source.Add(2);
        Options()->Copies = 2;
        Options()->Collate = collate;
        ASSERT_TRUE(frxPrintReport(&Report, source, &printer));
        EXPECT_EQ(source.DrawnPages(), collate ? (QList<int>{1, 2, 1, 2}) : (QList<int>{1, 1, 2, 2}));
        EXPECT_EQ(printer.Sheets, 2);
        EXPECT_EQ(printer.Of(QStringLiteral("begindoc")).size(), 1);
    }
}

// Scale divides the target sheet by the page size on each axis: 297/210 and 420/297 are both about
// 1.414. PrintScale reports that factor.
TEST_F(PrintRun, ScaleEnlargesA4OntoA3)
{
    Source.Add(1);
    Options()->PrintMode = pmScale;
    Options()->PrintOnSheet = 8;
    ASSERT_TRUE(Print());
    ASSERT_EQ(Source.Draws.size(), 1);
    const auto &d = Source.Draws.first();
    EXPECT_NEAR(d.ScaleX / (600 / 96.0), 297.0 / 210, 1e-9);
    EXPECT_NEAR(d.ScaleY / (600 / 96.0), 420.0 / 297, 1e-9);
    EXPECT_NEAR(d.PrintScale, 1.414, 0.001);
    EXPECT_EQ(Printer.Of(QStringLiteral("params")).first().Paper, 8);
}

// A custom-paper page with zero width has no size, so every sheet mode skips it and reports "Page
// 1 was not printed". Scale and split carry on with page 2 and succeed. Join takes its layout from
// the first page, so it prints nothing and returns false.
TEST_F(PrintRun, SheetModesSkipAPageWithoutASizeAndSayWhy)
{
    for (TfrxPrintMode mode : {pmScale, pmSplit, pmJoin}) {
        SCOPED_TRACE(int(mode));
        TRecordingPrinter printer;
        TRecordingSource source(printer);
        source.Add(1, frxCustomPaperCode, poPortrait, 0, 297);
        source.Add(1);
        Options()->PrintMode = mode;
        Options()->PrintOnSheet = 8;
        const bool ok = frxPrintReport(&Report, source, &printer);
        ASSERT_FALSE(Report.Errors().isEmpty());
        EXPECT_TRUE(Report.Errors().first().startsWith(QStringLiteral("Page 1 was not printed"))) << Report.Errors().first().toStdString();
        if (mode != pmJoin) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(source.DrawnPages(), QList<int>{2});
        } else {
            // The first page decides the layout of a joined run.
            EXPECT_FALSE(ok);
            EXPECT_TRUE(source.Draws.isEmpty());
        }
    }
}

TEST_F(PrintRun, CancelAbortsAndSubmitsNothing)
{
    Source.Add(5);
    // Setting Terminated in the progress handler after page 2 stops the run. The printer then gets
    // one abort and no enddoc. Cancelling adds no error, but the run still returns false.
    Report.OnProgress = [](TfrxReport *r, TfrxProgressType, int n) {
        if (n == 2)
            r->SetTerminated(true);
    };
    EXPECT_FALSE(Print());
    EXPECT_EQ(Source.DrawnPages(), (QList<int>{1, 2}));
    EXPECT_EQ(Printer.Of(QStringLiteral("abort")).size(), 1);
    EXPECT_TRUE(Printer.Of(QStringLiteral("enddoc")).isEmpty());
    EXPECT_TRUE(Report.Errors().isEmpty());
}

// A printer failure either mid-page or at enddoc aborts the job and leaves exactly one error. The
// after-print event still fires once.
TEST_F(PrintRun, PrinterFailureAbortsAndAnswersFalse)
{
    for (const char *failOn : {"beginpage", "enddoc"}) {
        SCOPED_TRACE(failOn);
        TRecordingPrinter printer;
        TRecordingSource source(printer);
        source.Add(2);
        printer.FailOn = QString::fromLatin1(failOn);
        int after = 0;
        // The handler captures a per-iteration local by reference, so it is cleared after the loop
        // instead of being left on the report.
        Report.OnAfterPrintReport = [&after](TfrxReport *) { ++after; };
        EXPECT_FALSE(frxPrintReport(&Report, source, &printer));
        EXPECT_EQ(printer.Of(QStringLiteral("abort")).size(), 1);
        ASSERT_EQ(Report.Errors().size(), 1);
        EXPECT_TRUE(Report.Errors().first().contains(QStringLiteral("The ")));
        EXPECT_EQ(after, 1);
    }
    Report.OnAfterPrintReport = nullptr;
}

// The page event carries the copy number. Two pages over two copies giving page1, page1, page2,
// page2 shows the copies were run collated. After the run, the copies, duplex and page string hold
// their earlier values, and the printer's file name is empty again.
TEST_F(PrintRun, EventsComeInOrderAndOptionsAreRestored)
{
    Source.Add(2);
    QStringList events;
    Report.OnPrintReport = [&events](TfrxReport *) { events << QStringLiteral("start"); };
    Report.OnPrintPage = [&events](TfrxReport *, int copy) { events << QStringLiteral("page%1").arg(copy); };
    Report.OnAfterPrintReport = [&events](TfrxReport *) { events << QStringLiteral("end"); };
    Options()->Copies = 2;
    Options()->Duplex = dmHorizontal;
    Options()->PageNumbers = QStringLiteral("1-2");
    Report.ReportOptions()->Name = QStringLiteral("Roster");
    ASSERT_TRUE(Print());
    EXPECT_EQ(events, (QStringList{QStringLiteral("start"), QStringLiteral("page1"), QStringLiteral("page1"),
                                   QStringLiteral("page2"), QStringLiteral("page2"), QStringLiteral("end")}));
    // The job title comes from the report's Name.
    EXPECT_EQ(Printer.Title(), QStringLiteral("Roster"));
    EXPECT_EQ(Options()->Copies, 2);
    EXPECT_EQ(Options()->PageNumbers, QStringLiteral("1-2"));
    EXPECT_EQ(Options()->Duplex, dmHorizontal);
    EXPECT_TRUE(Printer.FileName().isEmpty());
}

// PrintToFileName is on the printer while the run is going, as seen from OnPrintReport, and
// cleared once it ends.
TEST_F(PrintRun, OutputFileOfTheOptionsIsUsedForOneRunOnly)
{
    Source.Add(1);
    QString seen;
    Report.OnPrintReport = [this, &seen](TfrxReport *) { seen = Printer.FileName(); };
    Options()->PrintToFileName = QStringLiteral("/tmp/out.prn");
    ASSERT_TRUE(Print());
    EXPECT_EQ(seen, QStringLiteral("/tmp/out.prn"));
    EXPECT_TRUE(Printer.FileName().isEmpty());
}

// Checks the dialog's captions, combo lists, default selections, copy limit, and the sizes of its
// collate and print-mode pictures.
TEST(PrintDialog, CaptionsAndListsComeFromTheStringTable)
{
    TfrxPrintDialog d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Print"));
    EXPECT_EQ(d.size(), QSize(557, 333));
    EXPECT_EQ(d.OkB->text(), QStringLiteral("OK"));
    EXPECT_EQ(d.CancelB->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(d.FileCB->text(), QStringLiteral("Print to file"));
    EXPECT_EQ(d.DescrL->text(),
              QStringLiteral("Enter page numbers and/or page ranges, separated by commas. For example, 1,3,5-12"));
    // Collects a combo box's item texts in display order.
    auto items = [](QComboBox *c) {
        QStringList r;
        for (int i = 0; i < c->count(); ++i)
            r << c->itemText(i);
        return r;
    };
    EXPECT_EQ(items(d.PrintPagesCB), (QStringList{QStringLiteral("All pages"), QStringLiteral("Odd pages"),
                                                  QStringLiteral("Even pages")}));
    EXPECT_EQ(items(d.OrderCB), (QStringList{QStringLiteral("Direct (1-9)"), QStringLiteral("Reverse (9-1)")}));
    EXPECT_EQ(items(d.DuplexCB), (QStringList{QStringLiteral("Default"), QStringLiteral("Vertical"),
                                              QStringLiteral("Horizontal"), QStringLiteral("Simplex")}));
    EXPECT_EQ(items(d.PrintModeCB), (QStringList{QStringLiteral("Default"), QStringLiteral("Split big pages"),
                                                 QStringLiteral("Join small pages"), QStringLiteral("Scale")}));
    EXPECT_TRUE(d.AllRB->isChecked());
    EXPECT_TRUE(d.CollateCB->isChecked());
    EXPECT_EQ(d.CopiesE->value(), 1);
    EXPECT_EQ(d.CopiesE->maximum(), 1000);
    EXPECT_EQ(TfrxPrintDialog::CollatePicture(true).size(), QSize(74, 53));
    EXPECT_EQ(TfrxPrintDialog::CollatePicture(false).size(), QSize(92, 40));
    EXPECT_EQ(TfrxPrintDialog::PrintModePicture(pmJoin).size(), QSize(64, 32));
}
