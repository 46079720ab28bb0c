// A memo's printed text through a whole run when scripts change its text,
// its delimiters or its formats for some rows: what a memo keeps from row
// to row (its line taken apart, the list of printed lines) must follow.

#include "tests/report/engine/engine_fixture.h"

using namespace Qt::StringLiterals;

namespace {

class PrintPathRunTest : public EngineTest
{
public:
    // Memo1's texts on the first page, one per row.
    QStringList Printed()
    {
        QStringList r;
        for (const TfrxPlacedBand &b : Bands(0, u"MasterData1"_s))
            r << b.Texts.value(0);
        return r;
    }
};

} // namespace

TEST_F(PrintPathRunTest, AScriptChangingAMemoForSomeRowsShowsInThoseRowsOnly)
{
    const struct
    {
        const char *What;
        QString Body; // of the memo's OnBeforePrint
        QStringList Expected;
    } cases[] = {
        {"its text", u"if <DS.\"N\"> mod 2 = 0 then Memo1.Text := 'even [DS.\"N\"]';"_s,
         {u"1"_s, u"even 2"_s, u"3"_s, u"even 4"_s, u"5"_s}},
        {"its text to the same characters", u"Memo1.Text := '[DS.\"N\"]';"_s,
         {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}},
        // Delimiters and formats are no design state put back after a row.
        {"its delimiters", u"if <DS.\"N\"> = 2 then Memo1.ExpressionDelimiters := '<,>';"_s,
         {u"1"_s, u"[DS.\"N\"]"_s, u"[DS.\"N\"]"_s, u"[DS.\"N\"]"_s, u"[DS.\"N\"]"_s}},
        {"its delimiters and back", u"Memo1.ExpressionDelimiters := IIF(<DS.\"N\"> = 2, '<,>', '[,]');"_s,
         {u"1"_s, u"[DS.\"N\"]"_s, u"3"_s, u"4"_s, u"5"_s}},
        {"its format", u"if <DS.\"N\"> = 3 then Memo1.DisplayFormat.Kind := fkNumeric;"_s,
         {u"1"_s, u"2"_s, u"3.00"_s, u"4.00"_s, u"5.00"_s}},
        {"its text to two lines", u"if <DS.\"N\"> = 2 then Memo1.Text := '[DS.\"N\"]' + #13#10 + 'x';"_s,
         {u"1"_s, u"2\r\nx"_s, u"3"_s, u"4"_s, u"5"_s}},
    };
    for (const auto &c : cases) {
        SetUp();
        SetRows(5);
        auto *data = AddData(u"MasterData1"_s, 0, 40);
        TfrxMemoView *m = AddMemo(data, u"Memo1"_s, u"[DS.\"N\"]"_s, 0, 0, 200, 40);
        m->DisplayFormat()->FormatStr = u"%2.2f"_s;
        m->OnBeforePrint = u"MemoBefore"_s;
        R->SetScriptLanguage(u"PascalScript"_s);
        R->SetScriptText({u"procedure MemoBefore(Sender: TfrxComponent);"_s, u"begin"_s, c.Body, u"end;"_s,
                          u"begin"_s, u"end."_s});
        ASSERT_TRUE(Prepare()) << c.What << ": " << R->Errors().join(u'\n').toStdString();
        EXPECT_TRUE(R->Errors().isEmpty()) << c.What << ": " << R->Errors().join(u'\n').toStdString();
        EXPECT_EQ(Printed(), c.Expected) << c.What;
        TearDown();
    }
}
