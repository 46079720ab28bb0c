// Vertical bands: the cells of horizontal bands repeated across the page for
// the rows of a vertical data source, with vertical headers, footers and
// groups, continuation pages when the columns pass the page width, and
// pages of endless width.

#include "tests/report/engine/engine_fixture.h"

using namespace Qt::StringLiterals;

namespace {

// The layout every test starts from (x positions on the page):
//   RowMemo 0..100 (a plain object of the data band, on every page)
//   VHeader1 100..200 | VData1 200..350 (one column per row of Cols) | VFooter1 350..450
class VerticalBandsTest : public EngineTest
{
public:
    void SetUp() override
    {
        EngineTest::SetUp();
        Cols = std::make_unique<TfrxUserDataSet>(nullptr);
        Cols->SetUserName(u"Cols"_s);
        Cols->SetFields({u"C"_s, u"X"_s, u"G"_s});
        Cols->SetRangeEnd(reCount);
        Cols->OnGetValue = [this](const QString &field, QVariant &v) {
            const int row = Cols->RecNo();
            if (field == u"C")
                v = QString(QChar(u'a' + row));
            else if (field == u"X")
                v = row + 1;
            else
                v = ColGroups.value(row);
        };
        R->DataSets()->Add(Cols.get());
    }
    void TearDown() override
    {
        R.reset();
        Cols.reset();
        EngineTest::TearDown();
    }

    template <class B>
    B *AddVBand(const QString &Name, double Left, double Width)
    {
        auto *b = AddBand<B>(Name, 0, 0);
        b->SetVertical(true);
        b->SetLeft(Left);
        b->SetWidth(Width);
        return b;
    }

    // A group header on field G of the rows, kept together with its group,
    // showing the group's name.
    TfrxGroupHeader *AddKeptGroupHeader(double Top)
    {
        auto *gh = AddBand<TfrxGroupHeader>(u"GroupHeader1"_s, Top, 20);
        gh->SetCondition(u"DS.\"G\""_s);
        gh->SetKeepTogether(true);
        AddMemo(gh, u"GroupName"_s, u"G[DS.\"G\"]"_s, 0, 0, 100, 20);
        return gh;
    }

    // Page header, a header row, the data rows and a footer row, with
    // cells in the vertical header, data and footer bands.
    void MakeCrossTab(int Rows, int Columns)
    {
        SetRows(Rows);
        Cols->SetRangeEndCount(Columns);
        auto *ph = AddBand<TfrxPageHeader>(u"PageHeader1"_s, 0, 20);
        AddMemo(ph, u"Head"_s, u"Head [Page#]"_s, 0, 0, 100, 20);
        auto *header = AddBand<TfrxHeader>(u"Header1"_s, 30, 20);
        AddMemo(header, u"Corner"_s, u"Name"_s, 100, 0, 100, 20);
        AddMemo(header, u"Title"_s, u"[Cols.\"C\"]"_s, 200, 0, 150, 20);
        AddMemo(header, u"TotalTitle"_s, u"Total"_s, 350, 0, 100, 20);
        Data = AddData(u"MasterData1"_s, 60, 20);
        AddMemo(Data, u"RowMemo"_s, u"[DS.\"N\"]"_s, 0, 0, 100, 20);
        AddMemo(Data, u"RowLabel"_s, u"R[DS.\"N\"]"_s, 100, 0, 100, 20);
        AddMemo(Data, u"Value"_s, u"[DS.\"N\"][Cols.\"C\"]"_s, 200, 0, 150, 20);
        AddMemo(Data, u"RowTotal"_s, u"[SUM(<Cols.\"X\">, VData1)]"_s, 350, 0, 100, 20);
        auto *footer = AddBand<TfrxFooter>(u"Footer1"_s, 90, 20);
        AddMemo(footer, u"ColumnTotal"_s, u"[SUM(<DS.\"N\">, MasterData1)]"_s, 200, 0, 150, 20);
        AddMemo(footer, u"GrandTotal"_s, u"[SUM(<DS.\"N\">, MasterData1)]"_s, 350, 0, 100, 20);
        AddVBand<TfrxHeader>(u"VHeader1"_s, 100, 100);
        VData = AddVBand<TfrxMasterData>(u"VData1"_s, 200, 150);
        VData->SetDataSet(Cols.get());
        AddVBand<TfrxFooter>(u"VFooter1"_s, 350, 100);
    }

    // The texts of the bands of that name on a page, one list per band.
    QList<QStringList> Rows(int PageIndex, const QString &Name)
    {
        QList<QStringList> r;
        for (const TfrxPlacedBand &b : Bands(PageIndex, Name))
            r << b.Texts;
        return r;
    }
    // The lefts of the memos of that name on a page.
    QList<double> Lefts(int PageIndex, const QString &Name)
    {
        QList<double> r;
        TfrxReportPage *p = Store()->GetPage(PageIndex);
        for (TfrxComponent *b : p->Objects())
            for (TfrxComponent *o : b->Objects())
                if (o->Name() == Name)
                    r << o->Left();
        return r;
    }

    std::unique_ptr<TfrxUserDataSet> Cols;
    QList<QVariant> ColGroups; // field G by row of Cols
    TfrxMasterData *Data = nullptr;
    TfrxMasterData *VData = nullptr;
};

} // namespace

TEST_F(VerticalBandsTest, ColumnsPastThePageWidthContinueOnTheNextPageBesideTheSameRows)
{
    // 793.7 units of width: the header and three columns (100..650) fit; the
    // fourth column (650..800) does not.
    MakeCrossTab(2, 5);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    ASSERT_EQ(PageCount(), 2);

    EXPECT_EQ(Rows(0, u"PageHeader1"_s), (QList<QStringList>{{u"Head 1"_s}}));
    EXPECT_EQ(Rows(0, u"Header1"_s), (QList<QStringList>{{u"Name"_s, u"a"_s, u"b"_s, u"c"_s}}));
    EXPECT_EQ(Rows(0, u"MasterData1"_s),
              (QList<QStringList>{{u"1"_s, u"R1"_s, u"1a"_s, u"1b"_s, u"1c"_s},
                                  {u"2"_s, u"R2"_s, u"2a"_s, u"2b"_s, u"2c"_s}}));
    // Column totals: each column adds up the rows.
    EXPECT_EQ(Rows(0, u"Footer1"_s), (QList<QStringList>{{u"3"_s, u"3"_s, u"3"_s}}));
    EXPECT_EQ(Lefts(0, u"Value"_s), (QList<double>{200, 350, 500, 200, 350, 500}));

    // The second page: the page header again, the vertical header again at
    // the left, the remaining columns and the vertical footer with the row
    // totals (1 + 2 + 3 + 4 + 5).
    EXPECT_EQ(Rows(1, u"PageHeader1"_s), (QList<QStringList>{{u"Head 2"_s}}));
    EXPECT_EQ(Rows(1, u"Header1"_s), (QList<QStringList>{{u"Name"_s, u"d"_s, u"e"_s, u"Total"_s}}));
    EXPECT_EQ(Rows(1, u"MasterData1"_s),
              (QList<QStringList>{{u"1"_s, u"R1"_s, u"1d"_s, u"1e"_s, u"15"_s},
                                  {u"2"_s, u"R2"_s, u"2d"_s, u"2e"_s, u"15"_s}}));
    EXPECT_EQ(Rows(1, u"Footer1"_s), (QList<QStringList>{{u"3"_s, u"3"_s, u"3"_s}}));
    EXPECT_EQ(Lefts(1, u"RowLabel"_s), (QList<double>{100, 100}));
    EXPECT_EQ(Lefts(1, u"Value"_s), (QList<double>{200, 350, 200, 350}));
    EXPECT_EQ(Lefts(1, u"RowTotal"_s), (QList<double>{500, 500}));

    // The rows stand at the same height on both pages.
    for (const QString &band : {u"Header1"_s, u"MasterData1"_s, u"Footer1"_s}) {
        QList<double> tops0, tops1;
        for (const TfrxPlacedBand &b : Bands(0, band))
            tops0 << b.Top;
        for (const TfrxPlacedBand &b : Bands(1, band))
            tops1 << b.Top;
        EXPECT_EQ(tops0, tops1) << band.toStdString();
    }
    // The definition is as it was designed.
    EXPECT_EQ(Data->Objects().size(), 4);
    for (TfrxComponent *c : Data->Objects())
        EXPECT_TRUE(c->Visible());
}

TEST_F(VerticalBandsTest, RowsThatRunPastThePageBottomComeAfterTheContinuationPages)
{
    Page->SetPaperHeight(60); // 226.8 units: page header, footer and nine rows
    MakeCrossTab(15, 5);
    Page->FindBand<TfrxHeader>()->SetVisible(false);
    Page->FindBand<TfrxFooter>()->SetVisible(false);
    auto *pf = AddBand<TfrxPageFooter>(u"PageFooter1"_s, 200, 20);
    AddMemo(pf, u"Foot"_s, u"Foot [Page#]"_s, 0, 0, 100, 20);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    ASSERT_EQ(PageCount(), 4);

    // Rows 1-9 with columns a-c, the same rows with d-e, then rows 10-15.
    const QStringList firstValues{u"1a"_s, u"1d"_s, u"10a"_s, u"10d"_s};
    const QList<int> rowCounts{9, 9, 6, 6};
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        const QList<QStringList> rows = Rows(p, u"MasterData1"_s);
        ASSERT_EQ(rows.size(), rowCounts[p]);
        EXPECT_EQ(rows[0].value(2), firstValues[p]);
        EXPECT_EQ(Rows(p, u"PageHeader1"_s), (QList<QStringList>{{u"Head %1"_s.arg(p + 1)}}));
        EXPECT_EQ(Rows(p, u"PageFooter1"_s), (QList<QStringList>{{u"Foot %1"_s.arg(p + 1)}}));
    }
}

TEST_F(VerticalBandsTest, APageOfEndlessWidthWidensToHoldEveryColumn)
{
    Page->SetEndlessWidth(true);
    MakeCrossTab(2, 8);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    ASSERT_EQ(PageCount(), 1);
    const QList<QStringList> rows = Rows(0, u"MasterData1"_s);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (QStringList{u"1"_s, u"R1"_s, u"1a"_s, u"1b"_s, u"1c"_s, u"1d"_s, u"1e"_s, u"1f"_s, u"1g"_s,
                                    u"1h"_s, u"36"_s}));
    // Vertical header, eight columns of 150 and the footer: up to x 1500.
    EXPECT_NEAR(Store()->GetPageSize(0).x(), 1500, 1);
}

TEST_F(VerticalBandsTest, VerticalGroupsShowAHeaderColumnPerValueAndAFooterColumnWithItsCount)
{
    SetRows(1);
    Cols->SetRangeEndCount(3);
    ColGroups = {u"x"_s, u"x"_s, u"y"_s};
    auto *data = AddData(u"MasterData1"_s, 60, 20);
    AddMemo(data, u"GroupCell"_s, u"[Cols.\"G\"]"_s, 100, 0, 50, 20);
    AddMemo(data, u"Value"_s, u"[Cols.\"C\"]"_s, 150, 0, 50, 20);
    AddMemo(data, u"Count"_s, u"n=[COUNT(VData1)]"_s, 200, 0, 50, 20);
    auto *gh = AddVBand<TfrxGroupHeader>(u"VGroup1"_s, 100, 50);
    gh->SetCondition(u"Cols.\"G\""_s);
    auto *vd = AddVBand<TfrxMasterData>(u"VData1"_s, 150, 50);
    vd->SetDataSet(Cols.get());
    AddVBand<TfrxGroupFooter>(u"VGroupFooter1"_s, 200, 50);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    EXPECT_EQ(Rows(0, u"MasterData1"_s),
              (QList<QStringList>{{u"x"_s, u"a"_s, u"b"_s, u"n=2"_s, u"y"_s, u"c"_s, u"n=1"_s}}));
    EXPECT_EQ(Lefts(0, u"Value"_s), (QList<double>{150, 200, 350}));
}

TEST_F(VerticalBandsTest, AStretchingCellMakesItsRowTaller)
{
    MakeCrossTab(2, 2);
    Data->SetStretched(true);
    auto *tall = frx_cast<TfrxMemoView>(Data->FindObject(u"Value"_s));
    tall->SetText(u"[DS.\"N\"][Cols.\"C\"]\nsecond line\nthird line\nfourth line"_s);
    tall->SetStretchMode(smActualHeight);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    const QList<TfrxPlacedBand> rows = Bands(0, u"MasterData1"_s);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_GT(rows[0].Height, 40);
    EXPECT_DOUBLE_EQ(rows[1].Top, rows[0].Top + rows[0].Height);
    EXPECT_DOUBLE_EQ(Data->Height(), 20);
}

TEST_F(VerticalBandsTest, AGroupKeptTogetherMovesWithItsContinuationPartsToTheNextPages)
{
    // 226.8 units high: page header and footer of 20 leave room for nine
    // bands of 20. Groups of four rows under a header that keeps them
    // together: the second group does not fit under the first, the third
    // not under the second.
    Page->SetPaperHeight(60);
    SetRows(12);
    Groups = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    Cols->SetRangeEndCount(5);
    auto *ph = AddBand<TfrxPageHeader>(u"PageHeader1"_s, 0, 20);
    AddMemo(ph, u"Head"_s, u"Head [Page#]"_s, 0, 0, 100, 20);
    auto *gh = AddKeptGroupHeader(30);
    AddMemo(gh, u"GroupCell"_s, u"G[DS.\"G\"][Cols.\"C\"]"_s, 200, 0, 150, 20);
    Data = AddData(u"MasterData1"_s, 60, 20);
    AddMemo(Data, u"RowMemo"_s, u"[DS.\"N\"]"_s, 0, 0, 100, 20);
    AddMemo(Data, u"Value"_s, u"[DS.\"N\"][Cols.\"C\"]"_s, 200, 0, 150, 20);
    auto *pf = AddBand<TfrxPageFooter>(u"PageFooter1"_s, 200, 20);
    AddMemo(pf, u"Foot"_s, u"Foot [Page#]"_s, 0, 0, 100, 20);
    VData = AddVBand<TfrxMasterData>(u"VData1"_s, 200, 150);
    VData->SetDataSet(Cols.get());
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    ASSERT_EQ(PageCount(), 6);

    // Each group on a page of its own with columns a-c, then the same rows
    // with d-e on the page after it, at the same heights.
    for (int p = 0; p < 6; ++p) {
        SCOPED_TRACE(p);
        const int group = p / 2 + 1;
        const bool further = p % 2 == 1;
        const QString first = further ? u"d"_s : u"a"_s, last = further ? u"e"_s : u"c"_s;
        const QList<TfrxPlacedBand> headers = Bands(p, u"GroupHeader1"_s);
        ASSERT_EQ(headers.size(), 1);
        EXPECT_DOUBLE_EQ(headers[0].Top, 20);
        EXPECT_EQ(headers[0].Texts.value(0), u"G%1"_s.arg(group));
        EXPECT_EQ(headers[0].Texts.value(1), u"G%1%2"_s.arg(group).arg(first));
        EXPECT_EQ(headers[0].Texts.last(), u"G%1%2"_s.arg(group).arg(last));
        const QList<TfrxPlacedBand> rows = Bands(p, u"MasterData1"_s);
        ASSERT_EQ(rows.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const int n = (group - 1) * 4 + i + 1;
            EXPECT_DOUBLE_EQ(rows[i].Top, 40 + 20 * i);
            EXPECT_EQ(rows[i].Texts.value(1), u"%1%2"_s.arg(n).arg(first)) << i;
            EXPECT_EQ(rows[i].Texts.last(), u"%1%2"_s.arg(n).arg(last)) << i;
        }
        EXPECT_EQ(Rows(p, u"PageHeader1"_s), (QList<QStringList>{{u"Head %1"_s.arg(p + 1)}}));
        EXPECT_EQ(Rows(p, u"PageFooter1"_s), (QList<QStringList>{{u"Foot %1"_s.arg(p + 1)}}));
    }
}

TEST_F(VerticalBandsTest, APageBesideMadeOnlyForAMovedBlockGoesWithIt)
{
    // Rows without vertical cells, then a group kept together (its header
    // has no vertical cells) whose rows' columns pass the page width: the
    // block does not fit under the first rows, and the page made beside it
    // for its further columns must not stay behind empty.
    Page->SetPaperHeight(60); // nine bands of 20 between header and footer
    SetRows(5);
    Groups = {1, 1, 1, 1, 1};
    Cols->SetRangeEndCount(5);
    auto *ph = AddBand<TfrxPageHeader>(u"PageHeader1"_s, 0, 20);
    AddMemo(ph, u"Head"_s, u"Head [Page#]"_s, 0, 0, 100, 20);
    auto *plain = AddData(u"MasterData1"_s, 30, 20);
    AddMemo(plain, u"Plain"_s, u"P[DS.\"N\"]"_s, 0, 0, 100, 20);
    AddKeptGroupHeader(60);
    Data = AddData(u"MasterData2"_s, 90, 20);
    AddMemo(Data, u"RowMemo"_s, u"[DS.\"N\"]"_s, 0, 0, 100, 20);
    AddMemo(Data, u"Value"_s, u"[DS.\"N\"][Cols.\"C\"]"_s, 200, 0, 150, 20);
    auto *pf = AddBand<TfrxPageFooter>(u"PageFooter1"_s, 200, 20);
    AddMemo(pf, u"Foot"_s, u"Foot [Page#]"_s, 0, 0, 100, 20);
    VData = AddVBand<TfrxMasterData>(u"VData1"_s, 200, 150);
    VData->SetDataSet(Cols.get());
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    ASSERT_EQ(PageCount(), 3);

    EXPECT_EQ(Bands(0, u"MasterData1"_s).size(), 5);
    EXPECT_TRUE(Bands(0, u"MasterData2"_s).isEmpty());
    EXPECT_TRUE(Bands(0, u"GroupHeader1"_s).isEmpty());
    const QList<TfrxPlacedBand> header = Bands(1, u"GroupHeader1"_s);
    ASSERT_EQ(header.size(), 1);
    EXPECT_DOUBLE_EQ(header[0].Top, 20);
    for (int p = 1; p < 3; ++p) {
        SCOPED_TRACE(p);
        const QList<TfrxPlacedBand> rows = Bands(p, u"MasterData2"_s);
        ASSERT_EQ(rows.size(), 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_DOUBLE_EQ(rows[i].Top, 40 + 20 * i);
            EXPECT_EQ(rows[i].Texts.value(1), u"%1%2"_s.arg(i + 1).arg(p == 1 ? u"a"_s : u"d"_s)) << i;
        }
    }
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(Rows(p, u"PageHeader1"_s), (QList<QStringList>{{u"Head %1"_s.arg(p + 1)}})) << p;
        EXPECT_EQ(Rows(p, u"PageFooter1"_s), (QList<QStringList>{{u"Foot %1"_s.arg(p + 1)}})) << p;
    }
}

TEST_F(VerticalBandsTest, AKeptFooterTakesTheLastRowAlongOnEveryPageBeside)
{
    // 226.8 units high, no page footer: the page header, the header row and
    // nine rows fill it; the footer does not fit and takes row 9 along.
    Page->SetPaperHeight(60);
    MakeCrossTab(9, 5);
    Data->SetKeepFooter(true);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    ASSERT_EQ(PageCount(), 4);

    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        const bool further = p % 2 == 1;
        const QList<TfrxPlacedBand> rows = Bands(p, u"MasterData1"_s);
        const QList<TfrxPlacedBand> footer = Bands(p, u"Footer1"_s);
        if (p < 2) {
            ASSERT_EQ(rows.size(), 8);
            EXPECT_TRUE(footer.isEmpty());
            EXPECT_EQ(rows.last().Texts.value(2), further ? u"8d"_s : u"8a"_s);
            continue;
        }
        ASSERT_EQ(rows.size(), 1);
        EXPECT_DOUBLE_EQ(rows[0].Top, 20);
        EXPECT_EQ(rows[0].Texts.value(2), further ? u"9d"_s : u"9a"_s);
        ASSERT_EQ(footer.size(), 1);
        EXPECT_DOUBLE_EQ(footer[0].Top, 40);
        // The totals count every row, the one that moved too.
        EXPECT_EQ(footer[0].Texts, (QStringList{u"45"_s, u"45"_s, u"45"_s}));
    }
}

// ---- Keep blocks on pages with page columns ----------------------------------------------------------------------

namespace {

// Page columns of 105 mm on a page 60 mm high (226.8 units: page header and
// footer of 20 leave nine bands of 20 per column), rows with vertical cells
// a-c at 200, 250 and 300 inside the column.
class KeptBlocksInPageColumnsTest : public VerticalBandsTest
{
public:
    void SetUp() override
    {
        VerticalBandsTest::SetUp();
        Page->SetPaperHeight(60);
        Page->SetColumns(2);
        Cols->SetRangeEndCount(3);
        auto *ph = AddBand<TfrxPageHeader>(u"PageHeader1"_s, 0, 20);
        AddMemo(ph, u"Head"_s, u"Head [Page#]"_s, 0, 0, 100, 20);
        auto *pf = AddBand<TfrxPageFooter>(u"PageFooter1"_s, 300, 20);
        AddMemo(pf, u"Foot"_s, u"Foot [Page#]"_s, 0, 0, 100, 20);
        VData = AddVBand<TfrxMasterData>(u"VData1"_s, 200, 50);
        VData->SetDataSet(Cols.get());
    }
    void AddRows(double Top)
    {
        Data = AddData(u"MasterData1"_s, Top, 20);
        AddMemo(Data, u"RowMemo"_s, u"[DS.\"N\"]"_s, 0, 0, 100, 20);
        AddMemo(Data, u"Value"_s, u"[DS.\"N\"][Cols.\"C\"]"_s, 200, 0, 50, 20);
    }
    // Row n as placed: its memo and its three cells, at that top and left.
    void ExpectRow(const TfrxPlacedBand &Row, int N, double Top, double Left)
    {
        SCOPED_TRACE(N);
        EXPECT_DOUBLE_EQ(Row.Top, Top);
        EXPECT_NEAR(Row.Left, Left, 1e-6);
        EXPECT_EQ(Row.Texts, (QStringList{QString::number(N), u"%1a"_s.arg(N), u"%1b"_s.arg(N), u"%1c"_s.arg(N)}));
    }
    void ExpectPageBands(int Pages)
    {
        for (int p = 0; p < Pages; ++p) {
            EXPECT_EQ(Rows(p, u"PageHeader1"_s), (QList<QStringList>{{u"Head %1"_s.arg(p + 1)}})) << p;
            EXPECT_EQ(Rows(p, u"PageFooter1"_s), (QList<QStringList>{{u"Foot %1"_s.arg(p + 1)}})) << p;
            EXPECT_EQ(Lefts(p, u"Value"_s).size() % 3, 0);
            for (qsizetype i = 0; i < Lefts(p, u"Value"_s).size(); ++i)
                EXPECT_DOUBLE_EQ(Lefts(p, u"Value"_s)[i], 200 + 50 * (i % 3)) << p << " " << i;
        }
    }
    const double ColumnLeft = 105 * fr01cm;
};

} // namespace

TEST_F(KeptBlocksInPageColumnsTest, AGroupKeptTogetherMovesWholeToTheNextColumnThenToTheNextPage)
{
    // Groups of four rows under a header: one group fills five of the nine
    // places of a column, so each group takes a column of its own.
    SetRows(12);
    Groups = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    AddKeptGroupHeader(30);
    AddRows(60);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    ASSERT_EQ(PageCount(), 2);

    struct TPlace
    {
        int Page;
        double Left;
    };
    const TPlace groups[] = {{0, 0}, {0, ColumnLeft}, {1, 0}};
    QList<int> headersSeen(2, 0);
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE(g + 1);
        const QList<TfrxPlacedBand> headers = Bands(groups[g].Page, u"GroupHeader1"_s);
        const QList<TfrxPlacedBand> rows = Bands(groups[g].Page, u"MasterData1"_s);
        const int first = headersSeen[groups[g].Page]++;
        ASSERT_GT(headers.size(), first);
        EXPECT_DOUBLE_EQ(headers[first].Top, 20);
        EXPECT_NEAR(headers[first].Left, groups[g].Left, 1e-6);
        EXPECT_EQ(headers[first].Texts, QStringList{u"G%1"_s.arg(g + 1)});
        ASSERT_GE(rows.size(), 4 * (first + 1));
        for (int i = 0; i < 4; ++i)
            ExpectRow(rows[4 * first + i], 4 * g + i + 1, 40 + 20 * i, groups[g].Left);
    }
    EXPECT_EQ(Bands(0, u"GroupHeader1"_s).size(), 2);
    EXPECT_EQ(Bands(1, u"GroupHeader1"_s).size(), 1);
    EXPECT_EQ(Bands(0, u"MasterData1"_s).size(), 8);
    EXPECT_EQ(Bands(1, u"MasterData1"_s).size(), 4);
    ExpectPageBands(2);
}

TEST_F(KeptBlocksInPageColumnsTest, ARowThatKeepsItsChildMovesWithItToTheNextColumn)
{
    // A row and its child take 50: three pairs fill 150 of a column's 180;
    // the fourth row would fit under them, its child would not.
    SetRows(5);
    AddRows(30);
    Data->SetKeepChild(true);
    auto *child = AddBand<TfrxChild>(u"Child1"_s, 60, 30);
    AddMemo(child, u"Note"_s, u"note [DS.\"N\"]"_s, 0, 0, 100, 20);
    Data->SetChild(child);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    ASSERT_EQ(PageCount(), 1);

    const QList<TfrxPlacedBand> rows = Bands(0, u"MasterData1"_s), notes = Bands(0, u"Child1"_s);
    ASSERT_EQ(rows.size(), 5);
    ASSERT_EQ(notes.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const bool second = i >= 3;
        const double top = 20 + 50 * (second ? i - 3 : i);
        ExpectRow(rows[i], i + 1, top, second ? ColumnLeft : 0);
        EXPECT_DOUBLE_EQ(notes[i].Top, top + 20) << i;
        EXPECT_NEAR(notes[i].Left, second ? ColumnLeft : 0, 1e-6) << i;
        EXPECT_EQ(notes[i].Texts, QStringList{u"note %1"_s.arg(i + 1)});
    }
    ExpectPageBands(1);
}

TEST_F(KeptBlocksInPageColumnsTest, AGroupTallerThanAColumnIsSplitAcrossTheColumnsAndLosesNoRow)
{
    // Two rows first, then one group of twelve rows under its header:
    // thirteen bands, more than the nine places of a column. Moving it
    // on could not make it fit; it goes on over the next columns.
    SetRows(14);
    Groups = {1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    AddKeptGroupHeader(30);
    AddRows(60);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    ASSERT_LE(PageCount(), 2);
    QStringList numbers;
    for (int p = 0; p < PageCount(); ++p)
        for (const TfrxPlacedBand &row : Bands(p, u"MasterData1"_s))
            numbers << row.Texts.value(0);
    QStringList expected;
    for (int n = 1; n <= 14; ++n)
        expected << QString::number(n);
    EXPECT_EQ(numbers, expected);
    ExpectPageBands(PageCount());
}
