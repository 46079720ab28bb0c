// Aggregates: the calls found in the memos of footer-type bands, rows taken
// while the stand-in engine walks a data band, values read by the footer's
// memos, running totals across groups, Null rows, vertical columns, keep
// blocks and taking a row back.

#include "report/engine/frxReportScript.h"
#include "tests/report/engine/standin_engine.h"

namespace {

class AggregateTest : public StandInReportTest
{
protected:
    void SetUp() override
    {
        StandInReportTest::SetUp();
        Data = AddDataBand();
        Footer = AddBand<TfrxFooter>(QStringLiteral("Footer1"));
        Data->Footer = Footer;
    }
    // Runs the report (the stand-in engine walks the band) and fails on errors.
    void Run()
    {
        EXPECT_TRUE(R->PrepareReport()) << R->Errors().join(u'\n').toStdString();
    }
    // Prepares the report's script and finds the calls of the page, as a run starts.
    TfrxAggregateList &Scan()
    {
        EXPECT_TRUE(R->PrepareScript()) << R->Errors().join(u'\n').toStdString();
        TfrxAggregateList &list = Engine()->Aggregates;
        // Clear drops the items of any earlier scan. The page's sub-bands are set to just Data
        // before AddItems reads the calls.
        list.Clear();
        Page->SubBands = {Data};
        list.AddItems(Page);
        return list;
    }
    // The value of the first item of the footer with that call text.
    QVariant Value(TfrxAggregateList &List, const QString &Call, int VColumn = 0, TfrxBand *Parent = nullptr)
    {
        Variant v;
        EXPECT_TRUE(List.GetValue(Parent ? Parent : Footer, Call, v, VColumn)) << Call.toStdString();
        return frxToQVariant(v);
    }

    TfrxMasterData *Data = nullptr;
    TfrxFooter *Footer = nullptr;
};

// With rows 1, 2 and 3, SUM is 6, AVG is 6/3 = 2, MIN is 1, MAX is 3 (the lower-case "max" is
// matched too), and COUNT of the band is 3. The five calls give five items.
TEST_F(AggregateTest, SumAvgMinMaxAndCountOverRowsOneToThreeAre6_2_1_3_3)
{
    SetRows({{1}, {2}, {3}});
    AddMemo(Data, QStringLiteral("Row"), QStringLiteral("[Line]: [<DS.\"N\">]"));
    AddMemo(Footer, QStringLiteral("Totals"),
            QStringLiteral("[SUM(<DS.\"N\">)]/[AVG(<DS.\"N\">)]/[MIN(<DS.\"N\">)]/[max(<DS.\"N\">)]/"
                           "[COUNT(MasterData1)]"));
    Run();
    EXPECT_EQ(Shown(QStringLiteral("Row")), (QStringList{"1: 1", "2: 2", "3: 3"}));
    EXPECT_EQ(Shown(QStringLiteral("Totals")), QStringList{QStringLiteral("6/2/1/3/3")});
    EXPECT_EQ(Engine()->Aggregates.Count(), 5);
}

// With ConvertNulls off, the Null row is counted (COUNT 3), but AVG leaves it out: (2+4)/2 = 3.
// With no rows at all, every function shows 0.
TEST_F(AggregateTest, NullRowsCountButAverageIgnoresThemAndNoRowsSumToZero)
{
    R->EngineOptions()->ConvertNulls = false;
    AddMemo(Footer, QStringLiteral("Totals"),
            QStringLiteral("[SUM(<DS.\"N\">)] [AVG(<DS.\"N\">)] [COUNT()] [MIN(<DS.\"N\">)] [MAX(<DS.\"N\">)]"));
    SetRows({{2}, {QVariant()}, {4}});
    Run();
    EXPECT_EQ(Shown(QStringLiteral("Totals")), QStringList{QStringLiteral("6 3 3 2 4")});
    SetRows({});
    Run();
    EXPECT_EQ(Shown(QStringLiteral("Totals")), QStringList{QStringLiteral("0 0 0 0 0")});
}

// The groups are a (1, 2), b (3, 4) and c (5). The plain SUM restarts for each group: 3, 7, 5.
// Flag 2 keeps it running: 3, 10, 15, and the running COUNT gives 2, 4, 5. The master footer sums
// all rows to 15.
TEST_F(AggregateTest, ARunningTotalKeepsGrowingAcrossGroupsWhileAPlainTotalRestarts)
{
    DS->SetFields({QStringLiteral("G"), QStringLiteral("N")});
    SetRows({{"a", 1}, {"a", 2}, {"b", 3}, {"b", 4}, {"c", 5}});
    auto *header = AddBand<TfrxGroupHeader>(QStringLiteral("GroupHeader1"));
    header->SetCondition(QStringLiteral("<DS.\"G\">"));
    auto *groupFooter = AddBand<TfrxGroupFooter>(QStringLiteral("GroupFooter1"));
    header->Footer = groupFooter;
    Engine()->GroupHeader = header;
    AddMemo(groupFooter, QStringLiteral("Group"),
            QStringLiteral("[SUM(<DS.\"N\">)] [SUM(<DS.\"N\">, MasterData1, 2)] [COUNT(MasterData1, 2)]"));
    AddMemo(Footer, QStringLiteral("Total"), QStringLiteral("[SUM(<DS.\"N\">)]"));
    Run();
    EXPECT_EQ(Shown(QStringLiteral("Group")), (QStringList{"3 3 2", "7 10 4", "5 15 5"}));
    EXPECT_EQ(Shown(QStringLiteral("Total")), QStringList{QStringLiteral("15")});
}

// The comparison gives a Boolean for each row, and true adds 1, so rows 2 and 3 give 2.
TEST_F(AggregateTest, ABooleanTrueRowCountsAsOne)
{
    SetRows({{1}, {2}, {3}});
    AddMemo(Footer, QStringLiteral("Big"), QStringLiteral("[SUM(<DS.\"N\"> > 1)]"));
    Run();
    EXPECT_EQ(Shown(QStringLiteral("Big")), QStringList{QStringLiteral("2")});
}

// The SUM inside the data band is not an aggregate and shows empty on each row. The two footer
// memos spell the same call with different case and spacing, and both show 6. Calls inside quoted
// text are printed as written. That leaves two items.
TEST_F(AggregateTest, OnlyCallsInFooterTypeBandsAccumulateAndEqualCallsShareTheirValue)
{
    SetRows({{1}, {2}, {3}});
    AddMemo(Data, QStringLiteral("InRow"), QStringLiteral("[SUM(<DS.\"N\">)]"));
    AddMemo(Footer, QStringLiteral("First"), QStringLiteral("[SUM(<DS.\"N\">)]"));
    AddMemo(Footer, QStringLiteral("Second"), QStringLiteral("[sum( <DS.\"N\"> )]"));
    // Calls inside text literals or other words are no calls.
    AddMemo(Footer, QStringLiteral("Literal"), QStringLiteral("['SUM(1)'] ['(AVG(2))']"));
    Run();
    EXPECT_EQ(Shown(QStringLiteral("InRow")), (QStringList{"", "", ""}));
    EXPECT_EQ(Shown(QStringLiteral("First")), QStringList{QStringLiteral("6")});
    EXPECT_EQ(Shown(QStringLiteral("Second")), QStringList{QStringLiteral("6")});
    EXPECT_EQ(Shown(QStringLiteral("Literal")), QStringList{QStringLiteral("SUM(1) (AVG(2))")});
    EXPECT_EQ(Engine()->Aggregates.Count(), 2);
}

// Variables are expanded during the scan. Total gives the SUM call. Loop gives MAX, and its cycle
// through Back stops the search. Each item records the call text and its memo. ByVariable then
// shows 6 * 10 = 60.
TEST_F(AggregateTest, CallsAreFoundThroughReportVariablesAndAVariableLoopEndsTheSearch)
{
    SetRows({{1}, {2}, {3}});
    R->Variables()->SetValue(QStringLiteral("Total"), QStringLiteral("SUM(<DS.\"N\">) * 10"));
    R->Variables()->SetValue(QStringLiteral("Loop"), QStringLiteral("<Back> + MAX(<DS.\"N\">)"));
    R->Variables()->SetValue(QStringLiteral("Back"), QStringLiteral("<Loop>"));
    AddMemo(Footer, QStringLiteral("ByVariable"), QStringLiteral("[Total]"));
    TfrxMemoView *looping = AddMemo(Footer, QStringLiteral("Looping"), QStringLiteral("[<Loop>]"));
    TfrxAggregateList &list = Scan();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0)->OriginalName(), "SUM(<DS.\"N\">)");
    EXPECT_EQ(list.Items(0)->MemoName(), "ByVariable");
    EXPECT_EQ(list.Items(1)->OriginalName(), "MAX(<DS.\"N\">)");
    // Evaluating the loop is an error of its own (see the expression tests).
    delete looping;
    Run();
    EXPECT_EQ(Shown(QStringLiteral("ByVariable")), QStringList{QStringLiteral("60")});
}

// The arguments are split only at commas outside parentheses and quotes, so "'a,b'" stays whole.
// The band argument picks DetailData1. Flag 3 sets both CountInvisibleBands and DontReset, while
// flag 1 sets only the first. Without a band, Data is used. COUNT given only a band has an empty
// expression.
TEST_F(AggregateTest, ACallIsReadIntoFunctionExpressionBandAndFlags)
{
    auto *other = new TfrxDetailData(Page);
    other->SetName(QStringLiteral("DetailData1"));
    AddMemo(Footer, QStringLiteral("Calls"),
            QStringLiteral("[Avg( <DS.\"N\"> * (1 + 2), DetailData1, 3)] [COUNT(DetailData1, 1)] [Min(IIF(1 > 0, 'a,b', 'c'))]"));
    TfrxAggregateList &list = Scan();
    ASSERT_EQ(list.Count(), 3);
    const TfrxAggregateItem *avg = list.Items(0);
    EXPECT_EQ(avg->Function(), agAvg);
    EXPECT_EQ(avg->Expression(), "<DS.\"N\"> * (1 + 2)");
    EXPECT_EQ(avg->Band(), other);
    EXPECT_TRUE(avg->CountInvisibleBands());
    EXPECT_TRUE(avg->DontReset());
    EXPECT_EQ(avg->ParentBand(), Footer);
    const TfrxAggregateItem *count = list.Items(1);
    EXPECT_EQ(count->Function(), agCount);
    EXPECT_EQ(count->Expression(), "");
    EXPECT_EQ(count->Band(), other);
    EXPECT_TRUE(count->CountInvisibleBands());
    EXPECT_FALSE(count->DontReset());
    const TfrxAggregateItem *min = list.Items(2);
    EXPECT_EQ(min->Function(), agMin);
    EXPECT_EQ(min->Expression(), "IIF(1 > 0, 'a,b', 'c')");
    EXPECT_EQ(min->Band(), Data);
}

// One row of the hidden band is added. The plain SUM stays 0, while the call with flag 1 takes the
// row and shows 1.
TEST_F(AggregateTest, RowsOfAnInvisibleBandCountOnlyWithFlagOne)
{
    SetRows({{1}, {2}, {3}});
    AddMemo(Footer, QStringLiteral("Totals"), QStringLiteral("[SUM(<DS.\"N\">)] [SUM(<DS.\"N\">, MasterData1, 1)]"));
    TfrxAggregateList &list = Scan();
    Data->SetVisible(false);
    DS->First();
    list.AddValue(Data);
    EXPECT_EQ(Value(list, QStringLiteral("SUM(<DS.\"N\">)")), 0);
    EXPECT_EQ(Value(list, QStringLiteral("SUM(<DS.\"N\">, MasterData1, 1)")), 1);
}

// The rows go to vertical columns 1, 2, 1 and 2000. Column 1 holds 1+3 = 4 over 2 rows, column 2
// holds 2, and column 2000 holds 4. Column 3, never used, reads 0. After Reset of the footer,
// column 1 reads 0.
TEST_F(AggregateTest, VerticalColumnsAccumulateApart)
{
    SetRows({{1}, {2}, {3}, {4}});
    AddMemo(Footer, QStringLiteral("Totals"), QStringLiteral("[SUM(<DS.\"N\">)] [COUNT()]"));
    TfrxAggregateList &list = Scan();
    DS->First();
    for (int column : {1, 2, 1, 2000}) {
        list.AddValue(Data, column);
        DS->Next();
    }
    EXPECT_EQ(Value(list, QStringLiteral("SUM(<DS.\"N\">)"), 1), 4);
    EXPECT_EQ(Value(list, QStringLiteral("SUM(<DS.\"N\">)"), 2), 2);
    EXPECT_EQ(Value(list, QStringLiteral("SUM(<DS.\"N\">)"), 2000), 4);
    EXPECT_EQ(Value(list, QStringLiteral("COUNT()"), 1), 2);
    EXPECT_EQ(Value(list, QStringLiteral("SUM(<DS.\"N\">)"), 3), 0);
    list.Reset(Footer);
    EXPECT_EQ(Value(list, QStringLiteral("SUM(<DS.\"N\">)"), 1), 0);
}

// Rows 2 and 3 are added inside a keep block. The footer total takes them at once (6), while the
// page footer still shows 1. The page footer is reset and the block then ended, so the kept rows
// move to it: 2+3 = 5 over 2 rows. Row 4 is added and then taken back, which leaves both totals as
// they were.
TEST_F(AggregateTest, KeptRowsJoinThePageFooterWhenTheBlockEndsAndARowCanBeTakenBack)
{
    SetRows({{1}, {2}, {3}, {4}});
    auto *pageFooter = AddBand<TfrxPageFooter>(QStringLiteral("PageFooter1"));
    AddMemo(pageFooter, QStringLiteral("PageTotal"), QStringLiteral("[SUM(<DS.\"N\">)] [COUNT()]"));
    AddMemo(Footer, QStringLiteral("Total"), QStringLiteral("[SUM(<DS.\"N\">)]"));
    TfrxAggregateList &list = Scan();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_TRUE(list.Items(1)->IsPageFooter());
    EXPECT_EQ(list.Items(1)->Band(), Data);
    DS->First();
    list.AddValue(Data); // 1
    DS->Next();
    list.StartKeep();
    list.AddValue(Data); // 2, kept
    DS->Next();
    list.AddValue(Data); // 3, kept
    EXPECT_EQ(Value(list, QStringLiteral("SUM(<DS.\"N\">)"), 0, pageFooter), 1);
    EXPECT_EQ(Value(list, QStringLiteral("SUM(<DS.\"N\">)")), 6);
    list.Reset(pageFooter); // the page ends before the kept rows
    list.EndKeep();
    EXPECT_EQ(Value(list, QStringLiteral("SUM(<DS.\"N\">)"), 0, pageFooter), 5);
    EXPECT_EQ(Value(list, QStringLiteral("COUNT()"), 0, pageFooter), 2);
    DS->Next();
    list.AddValue(Data); // 4
    list.DeleteValue(Data);
    EXPECT_EQ(Value(list, QStringLiteral("SUM(<DS.\"N\">)")), 6);
    EXPECT_EQ(Value(list, QStringLiteral("SUM(<DS.\"N\">)"), 0, pageFooter), 5);
}

// The running total (flag 2) keeps its value of 1 through a Reset of its footer, but ClearValues
// brings it to 0.
TEST_F(AggregateTest, ClearValuesRestartsRunningTotalsForTheFinalPass)
{
    SetRows({{1}, {2}});
    AddMemo(Footer, QStringLiteral("Running"), QStringLiteral("[SUM(<DS.\"N\">, MasterData1, 2)]"));
    TfrxAggregateList &list = Scan();
    DS->First();
    list.AddValue(Data);
    list.Reset(Footer);
    EXPECT_EQ(Value(list, QStringLiteral("SUM(<DS.\"N\">, MasterData1, 2)")), 1);
    list.ClearValues();
    EXPECT_EQ(Value(list, QStringLiteral("SUM(<DS.\"N\">, MasterData1, 2)")), 0);
}

// The memo with expressions turned off is not scanned at all. In the memo with "<%,%>" delimiters,
// the bracketed part is plain text and the unclosed "<%COUNT(" gives nothing, so only the MAX call
// is found.
TEST_F(AggregateTest, AMemoWithoutExpressionsOrWithOtherDelimitersIsScannedByItsOwnRules)
{
    TfrxMemoView *plain = AddMemo(Footer, QStringLiteral("Plain"), QStringLiteral("[SUM(<DS.\"N\">)]"));
    plain->SetAllowExpressions(false);
    TfrxMemoView *own = AddMemo(Footer, QStringLiteral("Own"), QStringLiteral("[x] <%MAX(<DS.\"N\">)%> <%COUNT("));
    own->SetExpressionDelimiters(QStringLiteral("<%,%>"));
    TfrxAggregateList &list = Scan();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->OriginalName(), "MAX(<DS.\"N\">)");
}

} // namespace
