// The prepared pages of a fixed report, saved as a prepared report file,
// are compared byte for byte with a file kept beside the tests. The report
// touches what the store writes per band: positions and heights that
// change, texts, formatted numbers, highlights, objects a script changes or
// hides for some rows (and the rows after them, which must not keep the
// change unless the object does), stretching, groups with totals, page
// numbers of a double pass, shapes and lines.
//
// The file is written anew (and the test then passes) when the environment
// has FRX_UPDATE_GOLDEN=1: do that only for a change that means to alter
// the stored pages, and look at the difference before committing it.

#include <QBuffer>
#include <QDir>

#include "report/views/frxViews.h"
#include "tests/report/engine/engine_fixture.h"
#include "tests/support/frxTestFiles.h"

using namespace Qt::StringLiterals;

namespace {

class PreparedOutputTest : public EngineTest
{
public:
    // A5 portrait, 10 mm margins; rows grouped by tens.
    void MakeReport(int Rows)
    {
        Page->SetPaperWidth(148);
        Page->SetPaperHeight(210);
        Page->SetLeftMargin(10);
        Page->SetRightMargin(10);
        Page->SetTopMargin(10);
        Page->SetBottomMargin(10);
        R->EngineOptions()->DoublePass = true;
        SetRows(Rows);
        for (int i = 0; i < Rows; ++i)
            Groups << (i / 10) + 1;

        auto *ph = AddBand<TfrxPageHeader>(u"PageHeader1"_s, 0, 30);
        AddMemo(ph, u"Head"_s, u"Page [Page#] of [TotalPages#]"_s, 0, 0, 300, 20);
        auto *line = new TfrxLineView(ph);
        line->SetName(u"HeadLine"_s);
        line->SetBounds(0, 25, 450, 0);

        auto *gh = AddBand<TfrxGroupHeader>(u"GroupHeader1"_s, 50, 22);
        gh->SetCondition(u"DS.\"G\""_s);
        TfrxMemoView *gm = AddMemo(gh, u"GroupTitle"_s, u"Group [DS.\"G\"]"_s, 0, 0, 200, 20);
        gm->Frame()->SetTyp(1u << ftBottom);
        gm->SetColor(0xE0E0E0);

        auto *data = AddData(u"MasterData1"_s, 80, 20);
        data->SetStretched(true);
        data->OnBeforePrint = u"DataBefore"_s;
        data->OnAfterPrint = u"DataAfter"_s;
        AddMemo(data, u"Num"_s, u"[DS.\"N\"]"_s, 0, 0, 40, 20)->SetHAlign(haRight);
        TfrxMemoView *amount = AddMemo(data, u"Amount"_s, u"[<DS.\"N\"> * 12.5]"_s, 45, 0, 90, 20);
        amount->DisplayFormat()->Kind = fkNumeric;
        amount->DisplayFormat()->FormatStr = u"%2.2n"_s;
        TfrxMemoView *marked = AddMemo(data, u"Marked"_s, u"Row [DS.\"N\"]"_s, 140, 0, 100, 20);
        TfrxHighlight *h = marked->Highlights().Add();
        h->Condition = u"<DS.\"N\"> mod 2 = 0"_s;
        h->Font()->SetColor(0x0000FF);
        h->SetColor(0x00FFFF);
        AddMemo(data, u"Styled"_s, u"Styled [DS.\"N\"]"_s, 245, 0, 100, 20);
        AddMemo(data, u"Hidden"_s, u"Shown [DS.\"N\"]"_s, 350, 0, 80, 20);
        TfrxMemoView *tall =
            AddMemo(data, u"Tall"_s, u"[IIF(<DS.\"N\"> mod 4 = 0, 'one' + #13#10 + 'two', 'one')]"_s, 0, 20, 120, 0);
        tall->SetStretchMode(smActualHeight);
        auto *mark = new TfrxShapeView(data);
        mark->SetName(u"Mark"_s);
        mark->SetBounds(435, 4, 12, 12);

        auto *gf = AddBand<TfrxGroupFooter>(u"GroupFooter1"_s, 120, 22);
        AddMemo(gf, u"GroupSum"_s, u"Sum [SUM(<DS.\"N\">, MasterData1)]"_s, 0, 0, 200, 20);

        auto *pf = AddBand<TfrxPageFooter>(u"PageFooter1"_s, 400, 20);
        AddMemo(pf, u"Foot"_s, u"[Page#]"_s, 0, 0, 100, 20);

        // Script changes to objects for some rows: a colour, a style, a
        // frame, an object hidden; the definition gets its own back after
        // each row.
        R->SetScriptLanguage(u"PascalScript"_s);
        R->SetScriptText({
            u"procedure DataBefore(Sender: TfrxComponent);"_s,
            u"begin"_s,
            u"  if <DS.\"N\"> mod 3 = 0 then Styled.Font.Style := fsBold;"_s,
            u"  if <DS.\"N\"> mod 5 = 0 then Styled.Color := clYellow;"_s,
            u"  Hidden.Visible := <DS.\"N\"> mod 7 <> 0;"_s,
            u"  if <DS.\"N\"> mod 6 = 0 then Num.Frame.Typ := 15;"_s,
            u"end;"_s,
            u"procedure DataAfter(Sender: TfrxComponent);"_s,
            u"begin"_s,
            u"  Styled.Font.Style := 0;"_s,
            u"  Styled.Color := clNone;"_s,
            u"  Hidden.Visible := True;"_s,
            u"  Num.Frame.Typ := 0;"_s,
            u"end;"_s,
            u"begin"_s,
            u"end."_s,
        });
    }

    QByteArray Saved()
    {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        Store()->SaveToStream(&out);
        return out.data();
    }
};

} // namespace

TEST_F(PreparedOutputTest, APreparedListIsStoredExactlyAsTheKeptFile)
{
    MakeReport(45);
    ASSERT_TRUE(Prepare()) << R->Errors().join(u'\n').toStdString();
    EXPECT_TRUE(R->Errors().isEmpty()) << R->Errors().join(u'\n').toStdString();
    ASSERT_GE(PageCount(), 3);
    const QByteArray saved = Saved();
    const QString golden = QStringLiteral(FRX_TEST_DATA "/engine/prepared-list.fp3");
    if (qEnvironmentVariable("FRX_UPDATE_GOLDEN") == u"1"_s) {
        QDir().mkpath(QStringLiteral(FRX_TEST_DATA "/engine"));
        frxWriteFile(golden, saved);
        return;
    }
    const QByteArray expected = frxReadFile(golden);
    ASSERT_FALSE(expected.isEmpty()) << "missing " << golden.toStdString();
    if (saved != expected) {
        // The first line that differs says more than two long arrays.
        const QList<QByteArray> a = saved.split('\n'), b = expected.split('\n');
        for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
            if (a.value(i) != b.value(i)) {
                ADD_FAILURE() << "line " << i + 1 << "\n  now:      " << a.value(i).left(400).toStdString()
                              << "\n  expected: " << b.value(i).left(400).toStdString();
                break;
            }
    }
}

TEST_F(PreparedOutputTest, PreparingTwiceStoresTheSameBytes)
{
    // What the store keeps from one run (remembered differences of objects)
    // must not leak into the next.
    MakeReport(25);
    ASSERT_TRUE(Prepare());
    const QByteArray first = Saved();
    ASSERT_TRUE(Prepare());
    EXPECT_EQ(Saved(), first);
}
