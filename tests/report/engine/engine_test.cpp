// The engine over small definitions built in code: page breaks, headers and
// footers, groups, keep blocks, columns, subreports, vertical bands,
// stretching, the outline, the error texts, and runs that must end however
// the definition or its script misbehaves.

#include "tests/report/engine/engine_fixture.h"

#include "report/views/frxSubreport.h"
#include "tests/support/frxTestPrompts.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace Qt::StringLiterals;

namespace {

// The memo text that prints field N of DS. The fixture answers N with the record number plus one,
// so rows print 1, 2, 3 and so on.
const QString kN = u"[DS.\"N\"]"_s;

} // namespace

// ---- Page breaks ---------------------------------------------------------------------------------------------

struct TSplitCase
{
    // Height of the page footer in units. Zero means the case adds no footer at all.
    double FooterHeight;
    // Rows of 20 units that fit on the first page. With no footer, 1122.5 / 20 = 56.1 gives 56.
    // With a 50-unit footer, (1122.5 - 50) / 20 = 53.6 gives 53.
    int RowsOnFirstPage;
};

// Runs the same page-break test once for each TSplitCase given to INSTANTIATE_TEST_SUITE_P below.
class RowsSplitAcrossPages : public EngineTest, public ::testing::WithParamInterface<TSplitCase>
{
};

TEST_P(RowsSplitAcrossPages, FillEachPageUpToTheFooterAndGoOnAtTheTopOfTheNext)
{
    const TSplitCase c = GetParam();
    // The band is designed at top 100, yet its first row is expected at 0. The designed top only
    // orders bands on the page; it is not an offset for the rows.
    auto *data = AddData(u"MasterData1"_s, 100, 20);
    AddMemo(data, u"Memo1"_s, kN);
    // The footer's designed top of 500 does not matter either: it is expected at the foot of the
    // printable area.
    if (c.FooterHeight > 0)
        AddMemo(AddBand<TfrxPageFooter>(u"PageFooter1"_s, 500, c.FooterHeight), u"Memo2"_s, u"[Page#]"_s);
    SetRows(100);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    ASSERT_EQ(PageCount(), 2);
    const QList<TfrxPlacedBand> first = Bands(0, u"MasterData1"_s);
    ASSERT_EQ(first.size(), c.RowsOnFirstPage);
    EXPECT_DOUBLE_EQ(first[0].Top, 0);
    // Rows are stacked without gaps, so the last row of the first page sits at 20 times (rows -
    // 1): 1100 for 56 rows, 1040 for 53.
    EXPECT_DOUBLE_EQ(first.last().Top, 20.0 * (c.RowsOnFirstPage - 1));
    const QList<TfrxPlacedBand> second = Bands(1, u"MasterData1"_s);
    ASSERT_EQ(second.size(), 100 - c.RowsOnFirstPage);
    EXPECT_DOUBLE_EQ(second[0].Top, 0);
    // The second page takes the remaining 44 or 47 rows from top 0. Its first row goes on with the
    // next number, 57 or 54.
    EXPECT_EQ(second[0].Texts, QStringList{QString::number(c.RowsOnFirstPage + 1)});
    if (c.FooterHeight > 0)
        for (int p = 0; p < 2; ++p) {
            const QList<TfrxPlacedBand> f = Bands(p, u"PageFooter1"_s);
            ASSERT_EQ(f.size(), 1);
            // The footer sits at 1122.5 minus its height on both pages. Its [Page#] prints 1 and
            // then 2.
            EXPECT_NEAR(f[0].Top, PageH - c.FooterHeight, 1e-6);
            EXPECT_EQ(f[0].Texts, QStringList{QString::number(p + 1)});
        }
}

// Two cases: no footer with 56 rows on the first page, and a 50-unit footer with 53.
INSTANTIATE_TEST_SUITE_P(Engine, RowsSplitAcrossPages,
                         ::testing::Values(TSplitCase{0, 56}, TSplitCase{50, 53}));

TEST_F(EngineTest, EndlessHeightKeepsEveryRowOnOnePageAsTallAsTheRows)
{
    // An endless page grows to hold every row instead of breaking into new pages.
    Page->SetEndlessHeight(true);
    AddMemo(AddData(u"MasterData1"_s, 0, 20), u"Memo1"_s, kN);
    SetRows(100);
    ASSERT_TRUE(Prepare());
    ASSERT_EQ(PageCount(), 1);
    EXPECT_EQ(Bands(0, u"MasterData1"_s).size(), 100);
    // 100 rows of 20 make 2000 units. PaperHeight is multiplied by fr01cm to bring it into units,
    // as PageH is, and 1 unit of tolerance covers rounding.
    EXPECT_NEAR(Store()->GetPage(0)->PaperHeight() * fr01cm, 2000, 1);
}

TEST_F(EngineTest, StartNewPageBreaksBeforeEveryRowButTheFirst)
{
    auto *data = AddData(u"MasterData1"_s, 0, 20);
    // StartNewPage breaks before each row except the first. With 3 rows this gives 3 pages.
    data->SetStartNewPage(true);
    AddMemo(data, u"Memo1"_s, kN);
    // The row keeps its line number across the page header the break shows.
    AddMemo(data, u"Memo2"_s, u"[Line]"_s, 300);
    AddBand<TfrxPageHeader>(u"PageHeader1"_s, 0, 10);
    SetRows(3);
    ASSERT_TRUE(Prepare());
    ASSERT_EQ(PageCount(), 3);
    for (int p = 0; p < 3; ++p) {
        const QList<TfrxPlacedBand> rows = Bands(p, u"MasterData1"_s);
        ASSERT_EQ(rows.size(), 1);
        // On each page the 10-unit page header comes first, so the row sits at top 10.
        EXPECT_DOUBLE_EQ(rows[0].Top, 10);
        // Both memos print the row's number: N from the source and [Line] from the engine's count.
        // So the count is not reset by the page breaks.
        EXPECT_EQ(rows[0].Texts, (QStringList{QString::number(p + 1), QString::number(p + 1)}));
    }
}

TEST_F(EngineTest, PageHeaderAndFooterHonourPrintOnFirstAndLastPage)
{
    auto *header = AddBand<TfrxPageHeader>(u"PageHeader1"_s, 0, 30);
    // The header is left off the first page. The rows there then start at 0 instead of below 30.
    header->SetPrintOnFirstPage(false);
    auto *footer = AddBand<TfrxPageFooter>(u"PageFooter1"_s, 500, 30);
    // The footer is left off the last page. That page can then use its full height for rows.
    footer->SetPrintOnLastPage(false);
    AddMemo(AddData(u"MasterData1"_s, 50, 20), u"Memo1"_s, kN);
    SetRows(100);
    ASSERT_TRUE(Prepare());
    ASSERT_EQ(PageCount(), 2);
    EXPECT_TRUE(Bands(0, u"PageHeader1"_s).isEmpty());
    EXPECT_EQ(Bands(0, u"PageFooter1"_s).size(), 1);
    // The first page has no header but has a 30-unit footer: (1122.5 - 30) / 20 = 54.6 gives 54
    // rows.
    EXPECT_EQ(Bands(0, u"MasterData1"_s).size(), 54);
    EXPECT_DOUBLE_EQ(Bands(0, u"MasterData1"_s)[0].Top, 0);
    ASSERT_EQ(Bands(1, u"PageHeader1"_s).size(), 1);
    EXPECT_DOUBLE_EQ(Bands(1, u"PageHeader1"_s)[0].Top, 0);
    // On the second page the 30-unit header comes first, so the remaining 46 rows start at 30 and
    // no footer follows them.
    EXPECT_DOUBLE_EQ(Bands(1, u"MasterData1"_s)[0].Top, 30);
    EXPECT_TRUE(Bands(1, u"PageFooter1"_s).isEmpty());
}

TEST_F(EngineTest, PageCountRepeatsAPageWithoutData)
{
    // PageCount 3 prints the page three times even though it has no data band. The title's [Page#]
    // shows 1, 2 and 3.
    Page->SetPageCount(3);
    AddMemo(AddBand<TfrxReportTitle>(u"ReportTitle1"_s, 0, 40), u"Memo1"_s, u"[Page#]"_s);
    ASSERT_TRUE(Prepare());
    ASSERT_EQ(PageCount(), 3);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(Texts(p), QStringList{QString::number(p + 1)});
}

TEST_F(EngineTest, TotalPagesIsKnownOnlyInTheSecondPassOfADoublePassRun)
{
    // The same report is prepared once single-pass and once double-pass.
    for (const bool twoPasses : {false, true}) {
        SCOPED_TRACE(twoPasses);
        R->EngineOptions()->DoublePass = twoPasses;
        // The bands are added only on the first turn of the loop, so the second run does not hold
        // two MasterData1 bands.
        if (!R->FindObject(u"MasterData1"_s)) {
            AddMemo(AddData(u"MasterData1"_s, 0, 20), u"Memo1"_s, kN);
            // The footer reads the total page count through an expression. A single pass does not
            // know the total yet, and the test expects 0 there.
            AddMemo(AddBand<TfrxPageFooter>(u"PageFooter1"_s, 500, 20), u"Memo2"_s,
                    u"[Page#] of [<TotalPages#> + 0]"_s);
        }
        SetRows(100);
        ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
        // A 20-unit footer leaves (1122.5 - 20) / 20 = 55 rows per page, so 100 rows need 2 pages
        // in either mode.
        ASSERT_EQ(PageCount(), 2);
        const QString total = twoPasses ? u"2"_s : u"0"_s;
        EXPECT_EQ(Bands(0, u"PageFooter1"_s)[0].Texts, QStringList{u"1 of "_s + total});
        EXPECT_EQ(Bands(1, u"PageFooter1"_s)[0].Texts, QStringList{u"2 of "_s + total});
    }
}

TEST_F(EngineTest, APageWithPrintOnPreviousPageContinuesOnTheLastPage)
{
    AddMemo(AddData(u"MasterData1"_s, 0, 20), u"Memo1"_s, kN);
    auto *page2 = new TfrxReportPage(R.get());
    page2->SetName(u"Page2"_s);
    // PrintOnPreviousPage makes Page2 go on where Page1's output ended, instead of starting a page
    // of its own.
    page2->SetPrintOnPreviousPage(true);
    AddMemo(AddBand<TfrxReportTitle>(u"ReportTitle2"_s, 0, 20, page2), u"Memo2"_s, u"second"_s);
    SetRows(3);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    ASSERT_EQ(PageCount(), 1);
    ASSERT_EQ(Bands(0, u"ReportTitle2"_s).size(), 1);
    // Three rows of 20 end at 60, so Page2's title goes at 60 on the same single page.
    EXPECT_DOUBLE_EQ(Bands(0, u"ReportTitle2"_s)[0].Top, 60);
}

TEST_F(EngineTest, AnOverlayLiesUnderEveryPageAndRowsStartAtTheTop)
{
    // The overlay lies behind each page's content and takes no space from the rows.
    AddMemo(AddBand<TfrxOverlay>(u"Overlay1"_s, 0, 100), u"Back"_s, u"draft"_s);
    AddMemo(AddData(u"MasterData1"_s, 200, 20), u"Memo1"_s, kN);
    SetRows(100);
    ASSERT_TRUE(Prepare());
    ASSERT_EQ(PageCount(), 2);
    for (int p = 0; p < 2; ++p) {
        const QList<TfrxPlacedBand> out = Out(p);
        ASSERT_FALSE(out.isEmpty());
        // The overlay is the first band on each page and sits at 0.
        EXPECT_EQ(out[0].Name, u"Overlay1"_s);
        EXPECT_DOUBLE_EQ(out[0].Top, 0);
        // Rows still start at 0, although the overlay is 100 units tall and the band was designed
        // at 200.
        EXPECT_DOUBLE_EQ(Bands(p, u"MasterData1"_s)[0].Top, 0);
    }
}

TEST_F(EngineTest, SuppressedRepeatsPrintAgainAtTheTopOfANewPage)
{
    auto *m = AddMemo(AddData(u"MasterData1"_s, 0, 20), u"Memo1"_s, u"[DS.\"G\"]"_s);
    m->SetSuppressRepeated(true);
    // Rows 0 and 1 carry A and the other 58 carry B. So 56 rows fill the first page and 4 go to
    // the second.
    for (int i = 0; i < 60; ++i)
        Groups << (i < 2 ? u"A"_s : u"B"_s);
    SetRows(60);
    ASSERT_TRUE(Prepare());
    ASSERT_EQ(PageCount(), 2);
    const QStringList first = Texts(0);
    // A suppressed repeat prints an empty text: A, blank, B, blank.
    EXPECT_EQ(first.mid(0, 4), (QStringList{u"A"_s, QString(), u"B"_s, QString()}));
    // The second page starts with B again, though the row before it also held B. The row after it
    // is suppressed as usual.
    EXPECT_EQ(Texts(1).value(0), u"B"_s);
    EXPECT_EQ(Texts(1).value(1), QString());
}

// ---- Data, aggregates, groups ------------------------------------------------------------------------------------

TEST_F(EngineTest, FooterAggregatesSumAndCountTheRowsOfItsDataBand)
{
    // The header is 20 tall, so the rows follow at 20 and not at their designed 30.
    AddBand<TfrxHeader>(u"Header1"_s, 0, 20);
    auto *data = AddData(u"MasterData1"_s, 30, 20);
    AddMemo(data, u"Memo1"_s, kN);
    auto *footer = AddBand<TfrxFooter>(u"Footer1"_s, 60, 20);
    // SUM adds N over the rows and COUNT counts the data band's rows. For 4 rows this gives
    // 1+2+3+4 = 10 and 4.
    AddMemo(footer, u"Memo2"_s, u"[SUM(<DS.\"N\">)] / [COUNT(MasterData1)]"_s);
    SetRows(4);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    const QList<TfrxPlacedBand> out = Out(0);
    QStringList order;
    for (const TfrxPlacedBand &b : out)
        order << b.Name + u'@' + QString::number(b.Top);
    // Every band is stacked directly below the previous one: header 0, rows 20 to 80, footer 100.
    EXPECT_EQ(order, (QStringList{u"Header1@0"_s, u"MasterData1@20"_s, u"MasterData1@40"_s, u"MasterData1@60"_s,
                                  u"MasterData1@80"_s, u"Footer1@100"_s}));
    EXPECT_EQ(Bands(0, u"Footer1"_s)[0].Texts, QStringList{u"10 / 4"_s});
}

TEST_F(EngineTest, GroupsShowHeaderAndFooterPerValueAndHideSingleRecordFooters)
{
    auto *gh = AddBand<TfrxGroupHeader>(u"GroupHeader1"_s, 0, 20);
    gh->SetCondition(u"<DS.\"G\">"_s);
    AddMemo(gh, u"Memo1"_s, u"[DS.\"G\"]"_s);
    AddMemo(AddData(u"MasterData1"_s, 30, 20), u"Memo2"_s, kN);
    auto *gf = AddBand<TfrxGroupFooter>(u"GroupFooter1"_s, 60, 20);
    // With this flag the group footer is skipped for a group that holds only one record.
    gf->SetHideIfSingleDataRecord(true);
    AddMemo(gf, u"Memo3"_s, u"[SUM(<DS.\"N\">)]"_s);
    Groups = {u"A"_s, u"A"_s, u"B"_s, u"C"_s, u"C"_s};
    SetRows(5);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    // The groups are A (rows 1 and 2), B (row 3) and C (rows 4 and 5). A's footer sums to 3 and
    // C's to 9. B's footer is hidden because B has one record.
    EXPECT_EQ(Texts(0), (QStringList{u"A"_s, u"1"_s, u"2"_s, u"3"_s, u"B"_s, u"3"_s, u"C"_s, u"4"_s, u"5"_s, u"9"_s}));
}

TEST_F(EngineTest, DrillDownGroupsShowTheirRowsOnlyWhenExpanded)
{
    auto *gh = AddBand<TfrxGroupHeader>(u"GroupHeader1"_s, 0, 20);
    gh->SetCondition(u"<DS.\"G\">"_s);
    // A drill-down group prints only its header until it is opened through R->DrillState.
    gh->SetDrillDown(true);
    AddMemo(gh, u"Memo1"_s, u"[DS.\"G\"]"_s);
    AddMemo(AddData(u"MasterData1"_s, 30, 20), u"Memo2"_s, kN);
    Groups = {u"A"_s, u"A"_s, u"B"_s};
    SetRows(3);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    // Everything is collapsed, so only the two group headers print.
    EXPECT_EQ(Texts(0), (QStringList{u"A"_s, u"B"_s}));
    // The first group (its drill name: header name and its number) opened.
    R->DrillState = {u"GroupHeader1.1"_s};
    ASSERT_TRUE(Prepare());
    // Only group A is opened, so its rows 1 and 2 print. B stays closed and its row 3 is not
    // shown.
    EXPECT_EQ(Texts(0), (QStringList{u"A"_s, u"1"_s, u"2"_s, u"B"_s}));
}

TEST_F(EngineTest, AGroupThatKeepsTogetherMovesWholeToTheNextPage)
{
    auto *gh = AddBand<TfrxGroupHeader>(u"GroupHeader1"_s, 0, 20);
    gh->SetCondition(u"<DS.\"G\">"_s);
    gh->SetKeepTogether(true);
    AddMemo(gh, u"Memo1"_s, u"[DS.\"G\"]"_s);
    AddMemo(AddData(u"MasterData1"_s, 30, 20), u"Memo2"_s, kN);
    AddBand<TfrxGroupFooter>(u"GroupFooter1"_s, 60, 20);
    // Group A needs 20 + 50 * 20 + 20 = 1040 units and fits on page 1. Group B needs 20 + 200 + 20
    // = 240 but only 82.5 remain, so B moves whole.
    for (int i = 0; i < 50; ++i)
        Groups << u"A"_s;
    for (int i = 0; i < 10; ++i)
        Groups << u"B"_s;
    SetRows(60);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    ASSERT_EQ(PageCount(), 2);
    EXPECT_FALSE(Texts(0).contains(u"B"_s));
    EXPECT_EQ(Bands(0, u"MasterData1"_s).size(), 50);
    const QList<TfrxPlacedBand> second = Out(1);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(second[0].Name, u"GroupHeader1"_s);
    // On page 2 group B's header starts at the top and its 10 rows follow from 20.
    EXPECT_DOUBLE_EQ(second[0].Top, 0);
    EXPECT_EQ(second[0].Texts, QStringList{u"B"_s});
    EXPECT_EQ(Bands(1, u"MasterData1"_s).size(), 10);
    EXPECT_DOUBLE_EQ(Bands(1, u"MasterData1"_s)[0].Top, 20);
}

TEST_F(EngineTest, KeepFooterTakesTheLastRowAlongToTheNextPage)
{
    auto *data = AddData(u"MasterData1"_s, 0, 20);
    // KeepFooter stops the data footer from printing alone at the top of a page.
    data->SetKeepFooter(true);
    AddMemo(data, u"Memo1"_s, kN);
    AddMemo(AddBand<TfrxFooter>(u"Footer1"_s, 30, 20), u"Memo2"_s, u"[SUM(<DS.\"N\">)]"_s);
    SetRows(56); // exactly one page of rows; the footer does not fit after them
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    ASSERT_EQ(PageCount(), 2);
    // 56 rows fill 1120 units and the 20-unit footer does not fit in the 2.5 left. So row 56 moves
    // to page 2 with the footer, and 55 rows stay.
    EXPECT_EQ(Bands(0, u"MasterData1"_s).size(), 55);
    const QList<TfrxPlacedBand> second = Out(1);
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(second[0].Texts, QStringList{u"56"_s});
    EXPECT_DOUBLE_EQ(second[0].Top, 0);
    EXPECT_EQ(second[1].Name, u"Footer1"_s);
    EXPECT_DOUBLE_EQ(second[1].Top, 20);
    // The footer follows row 56 at 20. Its SUM still covers all rows: 56 * 57 / 2 = 1596.
    EXPECT_EQ(second[1].Texts, QStringList{QString::number(56 * 57 / 2)});
}

TEST_F(EngineTest, ReprintedHeaderAppearsAtTheTopOfEachNewPage)
{
    auto *header = AddBand<TfrxHeader>(u"Header1"_s, 0, 20);
    // ReprintOnNewPage repeats the data header at the top of each later page, ahead of the rows.
    header->SetReprintOnNewPage(true);
    AddMemo(AddData(u"MasterData1"_s, 30, 20), u"Memo1"_s, kN);
    SetRows(100);
    ASSERT_TRUE(Prepare());
    ASSERT_EQ(PageCount(), 2);
    ASSERT_EQ(Bands(1, u"Header1"_s).size(), 1);
    EXPECT_DOUBLE_EQ(Bands(1, u"Header1"_s)[0].Top, 0);
    // The repeated header takes 0 to 20 on page 2, so the continued rows start at 20.
    EXPECT_DOUBLE_EQ(Bands(1, u"MasterData1"_s)[0].Top, 20);
}

TEST_F(EngineTest, ReprintedGroupHeaderAppearsAgainAboveTheRowsOfTheNextPage)
{
    auto *gh = AddBand<TfrxGroupHeader>(u"GroupHeader1"_s, 0, 20);
    gh->SetCondition(u"<DS.\"G\">"_s);
    // The group's header is repeated on each new page while the group is still going.
    gh->SetReprintOnNewPage(true);
    AddMemo(gh, u"Memo1"_s, u"[DS.\"G\"]"_s);
    AddMemo(AddData(u"MasterData1"_s, 30, 20), u"Memo2"_s, kN);
    // All 100 rows share group A, so the group spans both pages.
    for (int i = 0; i < 100; ++i)
        Groups << u"A"_s;
    SetRows(100);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    ASSERT_EQ(PageCount(), 2);
    const QList<TfrxPlacedBand> second = Out(1);
    ASSERT_GE(second.size(), 2);
    EXPECT_EQ(second[0].Name, u"GroupHeader1"_s);
    EXPECT_EQ(second[0].Texts, QStringList{u"A"_s});
    // Page 2 opens with the repeated header showing A, and the first continued row sits at 20
    // below it.
    EXPECT_DOUBLE_EQ(second[1].Top, 20);
}

TEST_F(EngineTest, AnExpressionErrorStopsTheRunAndLeavesTheDefinitionAsItWas)
{
    auto *data = AddData(u"MasterData1"_s, 0, 20);
    auto *ok = AddMemo(data, u"Memo1"_s, kN);
    // The memo's text is an incomplete expression, so evaluating it fails the run.
    auto *bad = AddMemo(data, u"Memo2"_s, u"[1 +]"_s, 0, 25, 200, 20);
    // The failing memo is also set to stretch. The test then checks below that its designed top
    // stays unchanged too.
    bad->SetStretchMode(smActualHeight);
    SetRows(3);
    EXPECT_FALSE(Prepare());
    // The error text begins with the name of the memo whose expression failed.
    EXPECT_TRUE(R->Errors().join(u'\n').startsWith(u"Memo2: "_s)) << R->Errors().join(u'\n').toStdString();
    // After the failed run, texts and tops are still the designed ones, not values the run left
    // behind.
    EXPECT_EQ(ok->Text().trimmed(), kN);
    EXPECT_EQ(bad->Text().trimmed(), u"[1 +]"_s);
    EXPECT_DOUBLE_EQ(bad->Top(), 25);
    EXPECT_DOUBLE_EQ(data->Top(), 0);
}

TEST_F(EngineTest, ChildBandFollowsItsBandAndRowCountNeedsNoSource)
{
    auto *data = AddBand<TfrxMasterData>(u"MasterData1"_s, 0, 20);
    // RowCount 2 prints the band twice without any data set. [Line] numbers the two rows 1 and 2.
    data->SetRowCount(2);
    AddMemo(data, u"Memo1"_s, u"[Line]"_s);
    auto *child = AddBand<TfrxChild>(u"Child1"_s, 40, 10);
    // The child has no place of its own in the band order. It prints right after each row of its
    // parent band.
    data->SetChild(child);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    QStringList order;
    for (const TfrxPlacedBand &b : Out(0))
        order << b.Name + u'@' + QString::number(b.Top);
    // Each 20-unit row is followed by its 10-unit child: 0, 20, 30, 50.
    EXPECT_EQ(order, (QStringList{u"MasterData1@0"_s, u"Child1@20"_s, u"MasterData1@30"_s, u"Child1@50"_s}));
    EXPECT_EQ(Texts(0), (QStringList{u"1"_s, u"2"_s}));
}

TEST_F(EngineTest, OutlineItemsCarryTheRowTextAndTop)
{
    auto *data = AddData(u"MasterData1"_s, 0, 20);
    // Each printed row adds an outline item whose text is this expression's value for that row.
    data->SetOutlineText(u"<DS.\"N\">"_s);
    SetRows(3);
    ASSERT_TRUE(Prepare());
    TfrxCustomOutline *o = Store()->Outline();
    // The item index passed to GetItem counts from the current level, so the test moves to the
    // root level before reading.
    o->LevelRoot();
    ASSERT_EQ(o->GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QString text;
        int page = -1, top = -1;
        o->GetItem(i, text, page, top);
        EXPECT_EQ(text, QString::number(i + 1));
        EXPECT_EQ(page, 0);
        // The items point at page 0 and at each row's top: 0, 20 and 40.
        EXPECT_EQ(top, 20 * i);
    }
}

// ---- Stretching ----------------------------------------------------------------------------------------------------

TEST_F(EngineTest, StretchedMemoMovesTheObjectsBelowByTheirShiftMode)
{
    auto *data = AddData(u"MasterData1"_s, 0, 60);
    // Only a stretched band grows with its contents. The tall memo below stretches to fit its four
    // lines.
    data->SetStretched(true);
    auto *tall = AddMemo(data, u"Tall"_s, u"a\nb\nc\nd"_s, 0, 0, 200, 20);
    tall->SetStretchMode(smActualHeight);
    auto *always = AddMemo(data, u"Always"_s, u"x"_s, 0, 30, 60, 20);
    // Always is pushed down by the full amount the memo above it grew.
    always->SetShiftMode(smAlways);
    auto *never = AddMemo(data, u"Never"_s, u"y"_s, 70, 30, 60, 20);
    // Never keeps its designed top however much the memo grows.
    never->SetShiftMode(smDontShift);
    auto *overlapped = AddMemo(data, u"Overlapped"_s, u"z"_s, 140, 30, 60, 20);
    // Overlapped moves only if the grown memo now reaches over it.
    overlapped->SetShiftMode(smWhenOverlapped);
    // Aside also has smWhenOverlapped, but at left 300 it is outside Tall's span of 0 to 200.
    auto *aside = AddMemo(data, u"Aside"_s, u"w"_s, 300, 30, 60, 20);
    aside->SetShiftMode(smWhenOverlapped);
    SetRows(1);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    TfrxReportPage *p = Store()->GetPage(0);
    const double h = p->FindObject(u"Tall"_s)->Height();
    // Four lines need more than twice the designed height of 20, so h exceeds 40.
    ASSERT_GT(h, 40);
    // Always moves down by Tall's growth, h - 20.
    EXPECT_DOUBLE_EQ(p->FindObject(u"Always"_s)->Top(), 30 + h - 20);
    EXPECT_DOUBLE_EQ(p->FindObject(u"Never"_s)->Top(), 30);
    // Overlapped lies under Tall's horizontal span, so it is placed right at Tall's new bottom, h.
    EXPECT_DOUBLE_EQ(p->FindObject(u"Overlapped"_s)->Top(), h);
    EXPECT_DOUBLE_EQ(p->FindObject(u"Aside"_s)->Top(), 30);
    // The band ends at the lowest bottom among its objects. That is Always's new top plus 20: 30 +
    // h - 20 + 20 = 30 + h.
    EXPECT_DOUBLE_EQ(Bands(0, u"MasterData1"_s)[0].Height, 30 + h);
    // The definition is as it was.
    EXPECT_DOUBLE_EQ(tall->Height(), 20);
    EXPECT_DOUBLE_EQ(always->Top(), 30);
    EXPECT_DOUBLE_EQ(data->Height(), 60);
}

TEST_F(EngineTest, ABandTallerThanThePageIsSplitAcrossPages)
{
    auto *data = AddData(u"MasterData1"_s, 0, 20);
    data->SetStretched(true);
    QStringList lines;
    for (int i = 1; i <= 150; ++i)
        lines << QString::number(i);
    // A single row whose memo holds 150 lines, one number per line.
    auto *m = AddMemo(data, u"Memo1"_s, lines.join(u'\n'), 0, 0, 200, 20);
    m->SetStretchMode(smActualHeight);
    SetRows(1);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    ASSERT_GE(PageCount(), 2);
    QStringList all;
    for (int p = 0; p < PageCount(); ++p)
        for (const QString &t : Texts(p))
            all << t.split(u'\n');
    for (QString &s : all)
        s = s.trimmed();
    all.removeAll(QString());
    // Joined over all pages, the lines come back as 1 to 150 in order and once each. So the split
    // between pages loses and repeats no line.
    EXPECT_EQ(all, lines);
}

// ---- Columns, subreports, vertical bands ---------------------------------------------------------------------------

TEST_F(EngineTest, PageColumnsFillTheFirstColumnThenTheNext)
{
    // With two columns, the rows fill the first column down the page before moving to the second.
    Page->SetColumns(2);
    AddMemo(AddData(u"MasterData1"_s, 0, 20), u"Memo1"_s, kN, 0, 0, 100, 20);
    SetRows(60);
    ASSERT_TRUE(Prepare());
    ASSERT_EQ(PageCount(), 1);
    const QList<TfrxPlacedBand> rows = Bands(0, u"MasterData1"_s);
    ASSERT_EQ(rows.size(), 60);
    // Row index 55, which prints 56, is the last of the 56 rows that fit in the first column.
    EXPECT_DOUBLE_EQ(rows[55].Left, 0);
    // The second column starts 105 * fr01cm units to the right, half of A4's 210 width. Row 57
    // goes back to top 0 there.
    EXPECT_NEAR(rows[56].Left, 105 * fr01cm, 1e-6);
    EXPECT_DOUBLE_EQ(rows[56].Top, 0);
    EXPECT_EQ(rows[56].Texts, QStringList{u"57"_s});
}

TEST_F(EngineTest, ColumnsStartBelowThePageHeaderAndItsChild)
{
    Page->SetColumns(2);
    auto *header = AddBand<TfrxPageHeader>(u"PageHeader1"_s, 0, 30);
    // The header's child prints below the header before the columns begin.
    header->SetChild(AddBand<TfrxChild>(u"Child1"_s, 40, 40));
    AddData(u"MasterData1"_s, 100, 20);
    SetRows(60);
    ASSERT_TRUE(Prepare());
    const QList<TfrxPlacedBand> rows = Bands(0, u"MasterData1"_s);
    ASSERT_EQ(rows.size(), 60);
    // The header and its child take 30 + 40 = 70 units. Then int((1122.5 - 70) / 20) = int(52.6)
    // gives 52 rows per column.
    const int perColumn = int((PageH - 70) / 20);
    EXPECT_DOUBLE_EQ(rows[0].Top, 70);
    // Row index 52 starts the second column at the same top of 70, not at 0.
    EXPECT_DOUBLE_EQ(rows[perColumn].Top, 70);
    EXPECT_GT(rows[perColumn].Left, 0);
}

TEST_F(EngineTest, SubreportRunsItsPageInsideTheBand)
{
    auto *title = AddBand<TfrxReportTitle>(u"ReportTitle1"_s, 0, 40);
    auto *sub = new TfrxSubreport(title);
    sub->SetName(u"Subreport1"_s);
    // The subreport sits at left 50 and top 10 inside the title, which starts at 0.
    sub->SetBounds(50, 10, 200, 20);
    auto *page2 = new TfrxReportPage(R.get());
    page2->SetName(u"Page2"_s);
    // The subreport runs Page2, a page of its own, in place of this object.
    sub->SetPage(page2);
    AddMemo(AddData(u"MasterData2"_s, 0, 20, page2), u"Memo1"_s, kN);
    AddMemo(AddBand<TfrxReportSummary>(u"ReportSummary1"_s, 100, 20), u"Memo2"_s, u"end"_s);
    SetRows(3);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    ASSERT_EQ(PageCount(), 1);
    const QList<TfrxPlacedBand> rows = Bands(0, u"MasterData2"_s);
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Page2's rows start at the subreport's top of 10 and go down in steps of 20: 10, 30, 50.
        // They all take the subreport's left of 50.
        EXPECT_DOUBLE_EQ(rows[i].Top, 10 + 20 * i);
        EXPECT_DOUBLE_EQ(rows[i].Left, 50);
    }
    // The engine goes on below the lowest point the subreport reached.
    EXPECT_DOUBLE_EQ(Bands(0, u"ReportSummary1"_s)[0].Top, 70);
}

TEST_F(EngineTest, SubreportPrintedOnItsParentBecomesPartOfTheBand)
{
    auto *title = AddBand<TfrxReportTitle>(u"ReportTitle1"_s, 0, 40);
    title->SetStretched(true);
    AddMemo(title, u"Caption"_s, u"caption"_s, 0, 0, 40, 10);
    auto *sub = new TfrxSubreport(title);
    sub->SetName(u"Subreport1"_s);
    sub->SetBounds(50, 10, 200, 20);
    // PrintOnParent puts the subreport's output inside the title band itself instead of as bands
    // of its own.
    sub->SetPrintOnParent(true);
    auto *page2 = new TfrxReportPage(R.get());
    page2->SetName(u"Page2"_s);
    sub->SetPage(page2);
    AddMemo(AddData(u"MasterData2"_s, 0, 20, page2), u"Memo1"_s, kN);
    AddMemo(AddBand<TfrxReportSummary>(u"ReportSummary1"_s, 100, 20), u"Memo2"_s, u"end"_s);
    SetRows(3);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    const QList<TfrxPlacedBand> titles = Bands(0, u"ReportTitle1"_s);
    ASSERT_EQ(titles.size(), 1);
    // The rows' memos are added to the title after its own caption, in row order.
    EXPECT_EQ(titles[0].Texts, (QStringList{u"caption"_s, u"1"_s, u"2"_s, u"3"_s}));
    // The title ends at 10 + 3 * 20 = 70, because it is stretched.
    EXPECT_DOUBLE_EQ(titles[0].Height, 70);
    // No separate MasterData2 band appears on the page.
    EXPECT_TRUE(Bands(0, u"MasterData2"_s).isEmpty());
    EXPECT_DOUBLE_EQ(Bands(0, u"ReportSummary1"_s)[0].Top, 70);
    // The band is as it was designed.
    EXPECT_EQ(title->Objects().size(), 2);
}

TEST_F(EngineTest, VerticalBandRepeatsItsCellsAcrossTheRow)
{
    // A second source, Cols, with three records.
    auto cols = std::make_unique<TfrxUserDataSet>(nullptr);
    cols->SetUserName(u"Cols"_s);
    cols->SetFields({u"C"_s});
    cols->SetRangeEnd(reCount);
    cols->SetRangeEndCount(3);
    // The lambda turns the record number 0, 1, 2 into the letters a, b, c. Every field of Cols
    // gets the same value.
    cols->OnGetValue = [&cols](const QString &, QVariant &v) { v = QString(QChar(u'a' + cols->RecNo())); };
    R->DataSets()->Add(cols.get());
    auto *data = AddData(u"MasterData1"_s, 50, 20);
    AddMemo(data, u"RowMemo"_s, kN, 0, 0, 50, 20);
    AddMemo(data, u"Cell"_s, u"[DS.\"N\"][Cols.\"C\"]"_s, 100, 0, 50, 20);
    // The vertical band's left 100 and width 50 match the Cell memo's column. The band has no
    // height of its own.
    auto *vb = AddBand<TfrxMasterData>(u"VBand1"_s, 0, 0);
    vb->SetVertical(true);
    vb->SetLeft(100);
    vb->SetWidth(50);
    vb->SetDataSet(cols.get());
    SetRows(2);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    QStringList texts;
    QList<double> lefts;
    TfrxReportPage *p = Store()->GetPage(0);
    for (TfrxComponent *b : p->Objects())
        for (TfrxComponent *o : b->Objects())
            if (auto *m = frx_cast<TfrxCustomMemoView>(o)) {
                texts << m->Text().trimmed();
                if (m->Name() == u"Cell")
                    lefts << m->Left();
            }
    // Each row prints its RowMemo once and then Cell once per Cols record, joining N with the
    // letter.
    EXPECT_EQ(texts, (QStringList{u"1"_s, u"1a"_s, u"1b"_s, u"1c"_s, u"2"_s, u"2a"_s, u"2b"_s, u"2c"_s}));
    // Cell copies step right by the band's width of 50 (100, 150, 200), and the steps restart for
    // each row.
    EXPECT_EQ(lefts, (QList<double>{100, 150, 200, 100, 150, 200}));
    // The report is reset here while cols still exists. The report lists cols among its data sets,
    // and cols is destroyed at the end of this scope, before TearDown runs.
    R.reset();
}

TEST_F(EngineTest, ShowReportAndExportPrepareThroughTheEngine)
{
    AddMemo(AddData(u"MasterData1"_s, 0, 20), u"Memo1"_s, kN);
    SetRows(3);
    // The preview window opens modally and the report is prepared inside
    // its loop.
    TfrxTestPrompts prompts;
    bool stopped = false;
    // Records whether a progress stop of type ptRunning was reported. The test takes that as the
    // sign that preparing has ended.
    R->OnProgressStop = [&](TfrxReport *, TfrxProgressType t, int) { stopped = stopped || t == ptRunning; };
    // The queued handler runs when the modal preview opens. It pumps events in steps of 20 ms
    // until that stop arrives or 30 s pass, then returns 0 to close the window.
    prompts.QueueModal([&](QDialog *) {
        QElapsedTimer waited;
        waited.start();
        while (!stopped && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return 0;
    });
    R->ShowReport();
    // ShowReport returns only after the window closes, so preparing must have finished inside its
    // loop.
    EXPECT_TRUE(stopped);
    R->OnProgressStop = nullptr;
    EXPECT_EQ(PageCount(), 1);
    EXPECT_EQ(Texts(0), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    // The pages are cleared first, so the count after Export shows that Export prepared the report
    // again.
    R->PreviewPages()->Clear();
    TfrxCustomExportFilter filter(true);
    EXPECT_TRUE(R->Export(&filter));
    EXPECT_EQ(PageCount(), 1);
}

// ---- Errors -------------------------------------------------------------------------------------------------------------

struct TErrorCase
{
    const char *What;
    // Build adds the faulty bands to the fixture. Error must appear as one whole line among the
    // report's errors.
    std::function<void(EngineTest &)> Build;
    QString Error;
};

TEST_F(EngineTest, StructuralErrorsAreListedAndNothingIsPrepared)
{
    const QList<TErrorCase> cases = {
        {"footer without data band",
         [](EngineTest &t) { t.AddBand<TfrxFooter>(u"Footer1"_s, 0, 20); },
         u"Unconnected header/footer Footer1"_s},
        {"group without data band",
         [](EngineTest &t) { t.AddBand<TfrxGroupHeader>(u"GroupHeader1"_s, 0, 20); },
         u"No data band for the group GroupHeader1"_s},
        {"group footer without header",
         [](EngineTest &t) {
             // A data band is present here, so the only fault is the group footer without a group
             // header.
             t.AddData(u"MasterData1"_s, 0, 20);
             t.AddBand<TfrxGroupFooter>(u"GroupFooter1"_s, 30, 20);
         },
         u"No group header for GroupFooter1"_s},
        {"detail without master",
         [](EngineTest &t) { t.AddBand<TfrxDetailData>(u"DetailData1"_s, 0, 20)->SetDataSet(t.DS.get()); },
         u"Incorrect band position: DetailData1"_s},
        {"report and band share a source",
         [](EngineTest &t) {
             // The report and the band are given the same source DS.
             t.R->SetDataSet(t.DS.get());
             t.AddData(u"MasterData1"_s, 0, 20);
         },
         u"Cannot use the same dataset for Report.DataSet and Band.DataSet"_s},
        {"margins cover the paper",
         [](EngineTest &t) {
             // Top and bottom margins of 150 each leave the page no printable height, as the
             // expected error states.
             t.Page->SetTopMargin(150);
             t.Page->SetBottomMargin(150);
         },
         u"Page1: the margins leave no printable height"_s},
    };
    for (const TErrorCase &c : cases) {
        SCOPED_TRACE(c.What);
        // TearDown and SetUp give each case a new report, so bands from earlier cases do not mix
        // in.
        TearDown();
        SetUp();
        SetRows(3);
        c.Build(*this);
        EXPECT_FALSE(Prepare());
        EXPECT_TRUE(R->Errors().contains(c.Error)) << R->Errors().join(u'\n').toStdString();
        // A structural error stops the run before any page is stored.
        EXPECT_EQ(PageCount(), 0);
    }
}

// ---- Runs that must end ---------------------------------------------------------------------------------------------------

TEST_F(EngineTest, SubreportHoldingItsOwnPageEndsWithAnError)
{
    auto *data = AddData(u"MasterData1"_s, 0, 20);
    auto *page2 = new TfrxReportPage(R.get());
    page2->SetName(u"Page2"_s);
    auto *sub = new TfrxSubreport(data);
    sub->SetName(u"Subreport1"_s);
    sub->SetPage(page2);
    auto *data2 = AddData(u"MasterData2"_s, 0, 20, page2);
    auto *back = new TfrxSubreport(data2);
    back->SetName(u"Subreport2"_s);
    back->SetPage(Page); // page2 leads back to Page1
    SetRows(2);
    EXPECT_FALSE(Prepare());
    // The error is expected from the page cycle Page1, Page2, Page1, without the run looping.
    EXPECT_TRUE(R->Errors().join(u'\n').contains(u"holds its own page"_s)) << R->Errors().join(u'\n').toStdString();
}

TEST_F(EngineTest, HeadersTallerThanThePageOrFootersLeavingNoRoomEndTheRun)
{
    struct TCase
    {
        const char *What;
        double HeaderHeight, FooterHeight;
        bool AllowSplit;
    };
    // The cases are a header taller than the whole page, and a footer leaving 0.5 units where no
    // 40-unit row fits, either split or whole.
    for (const TCase c : {TCase{"header taller than the page", 2000, 0, false},
                          TCase{"footer leaves half a unit", 0, PageH - 0.5, true},
                          TCase{"footer leaves half a unit, no split", 0, PageH - 0.5, false}}) {
        SCOPED_TRACE(c.What);
        TearDown();
        SetUp();
        if (c.HeaderHeight > 0)
            AddMemo(AddBand<TfrxPageHeader>(u"PageHeader1"_s, 0, c.HeaderHeight), u"H"_s, u"h"_s);
        if (c.FooterHeight > 0)
            AddBand<TfrxPageFooter>(u"PageFooter1"_s, 900, c.FooterHeight);
        auto *data = AddData(u"MasterData1"_s, 100, 40);
        data->SetAllowSplit(c.AllowSplit);
        AddMemo(data, u"Memo1"_s, kN);
        SetRows(3);
        // Only that the call returns matters here, so its result is not checked.
        Prepare(); // must return
        // At most ten pages shows that the run did not keep adding pages in search of room.
        EXPECT_LE(PageCount(), 10);
        // The run must either print something or list an error. Ending silently empty fails.
        EXPECT_TRUE(PageCount() > 0 || !R->Errors().isEmpty());
    }
}

class EngineScriptTest : public EngineTest
{
protected:
    // The report's script calls these host functions; each reaches the engine or the report.
    void SetUp() override
    {
        EngineTest::SetUp();
        R->AddFunction(u"procedure ShowB(Name: String)"_s);
        R->AddFunction(u"procedure NP"_s);
        R->AddFunction(u"procedure Reload"_s);
        R->AddFunction(u"procedure ClearIt"_s);
        R->AddFunction(u"procedure ShowIt"_s);
        R->AddFunction(u"function Free: Variant"_s);
        // Names are compared without case. The procedures return an empty QVariant; only Free
        // returns a value, the engine's FreeSpace.
        R->OnUserFunction = [this](const QString &Name, QList<QVariant> &Params) -> QVariant {
            if (Name.compare(u"ShowB"_s, Qt::CaseInsensitive) == 0)
                Engine()->ShowBandByName(Params.value(0).toString());
            else if (Name.compare(u"NP"_s, Qt::CaseInsensitive) == 0)
                Engine()->NewPage();
            else if (Name.compare(u"Reload"_s, Qt::CaseInsensitive) == 0)
                R->LoadFromFile(u"/nonexistent.fr3"_s);
            else if (Name.compare(u"ClearIt"_s, Qt::CaseInsensitive) == 0)
                R->Clear();
            else if (Name.compare(u"ShowIt"_s, Qt::CaseInsensitive) == 0)
                R->ShowReport();
            else if (Name.compare(u"Free"_s, Qt::CaseInsensitive) == 0)
                return Engine()->FreeSpace();
            return QVariant();
        };
    }
    void SetScript(const QString &Body)
    {
        // Body becomes the body of procedure Ev(Sender). The script's main block is empty, so
        // bands run Ev only by naming it as an event.
        R->SetScriptText({u"procedure Ev(Sender: Variant);"_s, u"begin"_s, Body, u"end;"_s, u"begin"_s, u"end."_s});
    }
};

TEST_F(EngineScriptTest, ShowBandOrNewPageCalledAgainFromTheBandsOwnEventEndsWithAnError)
{
    struct TCase
    {
        const char *What;
        QString Body;
        bool OnPageHeader;
        QString Error;
    };
    // In each case the band's own before-print event calls back into the engine while that band or
    // page is still being handled.
    const QList<TCase> cases = {
        {"band shows itself", u"ShowB('MasterData1');"_s, false,
         u"MasterData1 is shown again while it is being shown"_s},
        {"page header asks for a new page", u"NP;"_s, true,
         u"NewPage was called while a page was being started or ended"_s},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        TearDown();
        SetUp();
        SetScript(c.Body);
        auto *data = AddData(u"MasterData1"_s, 40, 20);
        AddMemo(data, u"Memo1"_s, kN);
        // For the second case the call comes from the page header, which prints while a page is
        // being started.
        if (c.OnPageHeader)
            AddBand<TfrxPageHeader>(u"PageHeader1"_s, 0, 20)->OnBeforePrint = u"Ev"_s;
        else
            data->OnBeforePrint = u"Ev"_s;
        SetRows(3);
        EXPECT_FALSE(Prepare());
        EXPECT_TRUE(R->Errors().join(u'\n').contains(c.Error)) << R->Errors().join(u'\n').toStdString();
    }
}

TEST_F(EngineScriptTest, AScriptCanBreakPagesAndReadTheFreeSpace)
{
    // An empty page has 1122.5 free, which is not below 1120. After one 20-unit row only 1102.5 is
    // left, so every later row calls NP first.
    SetScript(u"if Free < 1120 then NP;"_s);
    auto *data = AddData(u"MasterData1"_s, 0, 20);
    data->OnBeforePrint = u"Ev"_s;
    AddMemo(data, u"Memo1"_s, kN);
    SetRows(3);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    // The first row finds an empty page; each further one starts a page.
    EXPECT_EQ(PageCount(), 3);
}

TEST_F(EngineScriptTest, TheScriptsEngineObjectBreaksPagesShowsBandsAndStopsTheRun)
{
    struct TCase
    {
        const char *What;
        QString Body;
        int Pages;      // -1: the run fails
        QString Error;
    };
    // The first case repeats the free-space arithmetic through the Engine object. StopReport in
    // the first row's event leaves 1 page.
    const QList<TCase> cases = {
        {"free space and new page", u"if Engine.FreeSpace < 1120 then Engine.NewPage;"_s, 3, {}},
        {"stop after the first row", u"Engine.StopReport;"_s, 1, {}},
        {"a band showing itself", u"Engine.ShowBand(MasterData1);"_s, -1,
         u"MasterData1 is shown again while it is being shown"_s},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        TearDown();
        SetUp();
        SetScript(c.Body);
        auto *data = AddData(u"MasterData1"_s, 0, 20);
        data->OnBeforePrint = u"Ev"_s;
        AddMemo(data, u"Memo1"_s, kN);
        SetRows(3);
        const bool ok = Prepare();
        // A negative Pages marks a case whose run must fail with the given error.
        if (c.Pages < 0) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(R->Errors().join(u'\n').contains(c.Error)) << R->Errors().join(u'\n').toStdString();
        } else {
            ASSERT_TRUE(ok) << R->Errors().join(u'\n').toStdString();
            EXPECT_EQ(PageCount(), c.Pages);
        }
    }
}

TEST_F(EngineScriptTest, LoadingClearingOrShowingTheReportFromItsOwnRunIsRefused)
{
    // Each call is made from the data band's before-print event, while the report is being
    // prepared.
    for (const QString call : {u"Reload;"_s, u"ClearIt;"_s, u"ShowIt;"_s}) {
        SCOPED_TRACE(call.toStdString());
        TearDown();
        SetUp();
        SetScript(call);
        auto *data = AddData(u"MasterData1"_s, 0, 20);
        data->OnBeforePrint = u"Ev"_s;
        AddMemo(data, u"Memo1"_s, kN);
        SetRows(2);
        EXPECT_FALSE(Prepare());
        EXPECT_TRUE(R->Errors().join(u'\n').contains(u"while it is being prepared"_s))
            << R->Errors().join(u'\n').toStdString();
        // The definition is still there.
        EXPECT_NE(R->FindObject(u"MasterData1"_s), nullptr);
    }
}

// ---- Manual builds, dialog pages, scripts changing the layout -----------------------------------------------

TEST_F(EngineScriptTest, AManualBuildShowsTheBandsItAsksForInPlaceOfTheBandTree)
{
    auto *child = AddBand<TfrxChild>(u"Child1"_s, 0, 30);
    // [Line#] followed by x, printed for each time the child is shown.
    AddMemo(child, u"Memo1"_s, u"[Line#]x"_s);
    AddMemo(AddData(u"MasterData1"_s, 40, 20), u"Memo2"_s, kN);
    SetRows(2);
    // The application's builder gets the page.
    TfrxPage *given = nullptr;
    // The manual builder replaces the page's band tree. It gets the page and shows bands itself
    // through the engine.
    R->OnManualBuild = [&](TfrxPage *P) {
        given = P;
        for (int i = 0; i < 3; ++i)
            Engine()->ShowBand(child);
        Engine()->NewPage();
        Engine()->ShowBand(child);
    };
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    EXPECT_EQ(given, Page);
    ASSERT_EQ(PageCount(), 2);
    ASSERT_EQ(Bands(0, u"Child1"_s).size(), 3);
    EXPECT_DOUBLE_EQ(Bands(0, u"Child1"_s)[2].Top, 60);
    // MasterData1 is never shown, though its source has two rows, because the builder never asks
    // for it.
    EXPECT_TRUE(Bands(0, u"MasterData1"_s).isEmpty());
    EXPECT_EQ(Bands(1, u"Child1"_s).size(), 1);

    // Without one, the page's own OnManualBuild procedure builds it.
    R->OnManualBuild = nullptr;
    // The page's OnManualBuild names the script procedure Ev, which shows the child twice on one
    // page.
    SetScript(u"Engine.ShowBand(Child1); Engine.ShowBand(Child1);"_s);
    Page->SetOnManualBuild(u"Ev"_s);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    EXPECT_EQ(PageCount(), 1);
    EXPECT_EQ(Bands(0, u"Child1"_s).size(), 2);
}

TEST_F(EngineScriptTest, BandHeightsChangedByTheScriptDecideWhereBandsGoAndWhatFits)
{
    // The page header grows to 100 when it is shown; the page footer to 500
    // before the page starts; each odd row to 40.
    SetScript(u"if Sender = PageHeader1 then PageHeader1.Height := 100"
              u" else if Sender = Page1 then PageFooter1.Height := 500"
              u" else if (<Line> mod 2) = 1 then MasterData1.Height := 40;"_s);
    auto *ph = AddBand<TfrxPageHeader>(u"PageHeader1"_s, 0, 20);
    ph->OnBeforePrint = u"Ev"_s;
    auto *pf = AddBand<TfrxPageFooter>(u"PageFooter1"_s, 200, 20);
    // The page's before-print event fires before the page starts. The footer is already 500 tall
    // when space for rows is worked out.
    Page->SetOnBeforePrint(u"Ev"_s);
    auto *data = AddData(u"MasterData1"_s, 40, 20);
    data->OnBeforePrint = u"Ev"_s;
    AddMemo(data, u"Memo1"_s, kN);
    SetRows(30);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    const QList<TfrxPlacedBand> rows = Bands(0, u"MasterData1"_s);
    ASSERT_GE(rows.size(), 3);
    // The header shown at 100 tall pushes the first row to 100.
    EXPECT_DOUBLE_EQ(rows[0].Top, 100);
    // Each row starts again from the designed height 20. Odd Line rows grow to 40, even ones stay
    // 20: rows at 100, 140, 160.
    EXPECT_DOUBLE_EQ(rows[1].Top, 140);
    EXPECT_DOUBLE_EQ(rows[2].Top, 160);
    // 1122.5 - 500 - 100 leaves room for 522.5 units: 17 rows (40 + 20 ...).
    double used = 0;
    for (const TfrxPlacedBand &b : rows)
        used += b.Height;
    EXPECT_LE(used, PageH - 500 - 100 + 0.001);
    // The space left after the rows is less than an odd row's 40, so the page was filled before
    // breaking. With 17 rows, 520 are used.
    EXPECT_GT(used + 40, PageH - 500 - 100);
    // The footer sits at the page bottom minus its grown height: 1122.5 - 500 = 622.5.
    EXPECT_DOUBLE_EQ(Bands(0, u"PageFooter1"_s)[0].Top, PageH - 500);
    // The definition keeps its heights.
    EXPECT_DOUBLE_EQ(data->Height(), 20);
    // The heights the script set apply only to the run. The designed header and band keep 20.
    EXPECT_DOUBLE_EQ(ph->Height(), 20);
    (void)pf;
}

TEST_F(EngineScriptTest, OutlineItemsAndAnchorsFromTheScriptTakeThePlaceOfTheBand)
{
    // Each row adds an outline item and steps back up, so the three items are siblings at the
    // root. Each row also adds an anchor named A plus its line.
    SetScript(u"Outline.AddItem('Row ' + IntToStr(<Line>)); Outline.LevelUp; Engine.AddAnchor('A' + IntToStr(<Line>));"_s);
    auto *data = AddData(u"MasterData1"_s, 40, 30);
    data->OnBeforePrint = u"Ev"_s;
    // Each of the three rows starts its own page, so item i belongs to page i.
    data->SetStartNewPage(true);
    AddMemo(data, u"Memo1"_s, kN);
    auto *header = AddBand<TfrxPageHeader>(u"PageHeader1"_s, 0, 25);
    (void)header;
    SetRows(3);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    ASSERT_EQ(PageCount(), 3);
    TfrxCustomOutline *o = Store()->Outline();
    o->LevelRoot();
    ASSERT_EQ(o->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        QString text;
        int page = -1, top = -1;
        o->GetItem(i, text, page, top);
        EXPECT_EQ(text, u"Row %1"_s.arg(i + 1));
        EXPECT_EQ(page, i);
        EXPECT_EQ(top, 25); // below the page header, where the row goes
        // Anchor pages count from 1 while outline pages count from 0, so row i is on anchor page i
        // + 1.
        EXPECT_EQ(Store()->GetAnchorPage(u"A%1"_s.arg(i + 1)), i + 1);
    }
}

TEST_F(EngineTest, DrillDownLeavesTheBandsAsVisibleAsTheyWere)
{
    auto *gh = AddBand<TfrxGroupHeader>(u"GroupHeader1"_s, 0, 20);
    gh->SetCondition(u"<DS.\"G\">"_s);
    gh->SetDrillDown(true);
    AddMemo(gh, u"Memo1"_s, u"[DS.\"G\"]"_s);
    auto *data = AddData(u"MasterData1"_s, 30, 20);
    AddMemo(data, u"Memo2"_s, kN);
    auto *gf = AddBand<TfrxGroupFooter>(u"GroupFooter1"_s, 60, 20);
    AddMemo(gf, u"Memo3"_s, u"end"_s);
    Groups = {u"A"_s, u"B"_s};
    SetRows(2);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    EXPECT_EQ(Texts(0), (QStringList{u"A"_s, u"B"_s}));
    // Collapsing the groups shows only headers, yet the data band and group footer stay visible in
    // the definition afterwards.
    EXPECT_TRUE(data->Visible());
    EXPECT_TRUE(gf->Visible());
    // A band hidden by design stays hidden when its group opens.
    gf->SetVisible(false);
    // Both groups are opened, named by header and group number 1 and 2.
    R->DrillState = {u"GroupHeader1.1"_s, u"GroupHeader1.2"_s};
    ASSERT_TRUE(Prepare());
    // The hidden footer does not print even in opened groups, and it is still hidden after the
    // run.
    EXPECT_EQ(Texts(0), (QStringList{u"A"_s, u"1"_s, u"B"_s, u"2"_s}));
    EXPECT_FALSE(gf->Visible());
}

namespace {

// A dialog page as a report file may hold one: shown by the application
// before the report pages are prepared.
class TfrxDialogPage : public TfrxPage
{
    // Registers TfrxDialogPage as a class derived from TfrxPage for the component system.
    FRX_DECLARE_CLASS(TfrxDialogPage, TfrxPage)
public:
    // Owned by the report like the report pages, so the engine finds it among the report's pages.
    explicit TfrxDialogPage(TfrxComponent *AOwner) : TfrxPage(AOwner) {}
};

} // namespace

// The dialog page declares no properties of its own, so DeclareProperties is empty.
FRX_IMPLEMENT_COMPONENT(TfrxDialogPage, TfrxPage)
void TfrxDialogPage::DeclareProperties(TfrxDeclare<TfrxDialogPage> &) {}

TEST_F(EngineScriptTest, DialogPagesAndOnRunDialogsDecideWhetherTheRunGoesOn)
{
    auto *dialog = new TfrxDialogPage(R.get());
    dialog->SetName(u"DialogPage1"_s);
    auto *control = new TfrxMemoView(dialog);
    control->SetName(u"Edit1"_s);
    auto *empty = new TfrxDialogPage(R.get()); // no controls: never shown
    empty->SetName(u"DialogPage2"_s);
    AddMemo(AddData(u"MasterData1"_s, 0, 20), u"Memo1"_s, kN);
    SetRows(2);

    QList<TfrxComponent *> shown;
    bool answer = false;
    // OnRunDialog is called with each dialog page the engine shows. Its return value decides
    // whether the run goes on.
    Engine()->OnRunDialog = [&](TfrxComponent *P) {
        shown << P;
        return answer;
    };
    // Cancel: no pages, no error.
    EXPECT_FALSE(Prepare());
    // Only the page with a control was shown, and the empty DialogPage2 was not.
    EXPECT_EQ(shown, (QList<TfrxComponent *>{dialog}));
    EXPECT_TRUE(R->Errors().isEmpty()) << R->Errors().join(u'\n').toStdString();
    EXPECT_EQ(PageCount(), 0);
    // OK: the pages follow; a hidden dialog page is passed over.
    answer = true;
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    EXPECT_EQ(PageCount(), 1);
    // A hidden dialog page is passed over, so OnRunDialog is not called and the run proceeds.
    dialog->SetVisible(false);
    shown.clear();
    ASSERT_TRUE(Prepare());
    EXPECT_TRUE(shown.isEmpty());

    // The report's OnRunDialogs procedure decides in place of the dialogs.
    dialog->SetVisible(true);
    shown.clear();
    R->SetScriptText({u"procedure Dialogs(var Result: Boolean);"_s, u"begin"_s, u"  Result := False;"_s, u"end;"_s,
                      u"begin"_s, u"end."_s});
    // The run asks the named script procedure instead. Its Result of False ends the run before any
    // dialog page is shown.
    R->OnRunDialogs = u"Dialogs"_s;
    EXPECT_FALSE(Prepare());
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(PageCount(), 0);
}
