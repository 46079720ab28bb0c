// The report module of the script library: report scripts reaching the
// report's objects through the class declaration tables (memo text, fonts,
// frames, children of a page, bands), the members that are no published
// properties (Report.Calc and its error, FindObject, variables, data sets),
// the constants, enumerations and sets, and the date helpers.

#include "report/engine/frxReportRTTI.h"
#include "report/engine/frxReportScript.h"
#include "report/model/frxCustomPreviewPages.h"
#include "report/model/frxFrames.h"
#include "report/model/frxReportCollections.h"
#include "script/fs_iinterpreter.h"
#include "tests/report/engine/standin_engine.h"

#include <cmath>

namespace {

class ReportRTTITest : public StandInReportTest
{
protected:
    void SetUp() override
    {
        StandInReportTest::SetUp();
        // Each inner list is one row of DS. Two rows make RecordCount 2, which the variables test
        // reads.
        SetRows({{10}, {20}});
        Band = AddDataBand();
        // The names matter: the scripts reach these memos as Memo1 and Memo2.
        Memo = AddMemo(Band, QStringLiteral("Memo1"), QStringLiteral("start"));
        Memo2 = AddMemo(Band, QStringLiteral("Memo2"), QString());
    }
    void TearDown() override
    {
        {
            // The global variables are shared by the whole process. Clearing them under their lock
            // keeps a value set by one test's script, such as G, out of the next test.
            std::lock_guard lock(frxGlobalVariablesLock());
            frxGlobalVariables().Clear();
        }
        // The base teardown resets the report, then the data set, and restores the saved services.
        // It comes last so the globals are already empty by then.
        StandInReportTest::TearDown();
    }
    // Runs the main block of a PascalScript program in the report's script;
    // the text of the error it raised (empty: none).
    QString Run(const QStringList &Body)
    {
        // A body starting with its declarations brings its own "begin".
        QStringList lines;
        // A body that declares its own variables must put its own "begin" after the var line, as
        // the stream and collection tests do.
        if (Body.isEmpty() || !Body.first().startsWith(u"var "))
            lines << QStringLiteral("begin");
        lines << Body << QStringLiteral("end.");
        // Language and text are set on every call, so each Run compiles a fresh program from the
        // body it is given.
        R->SetScriptLanguage(QStringLiteral("PascalScript"));
        R->SetScriptText(lines);
        // A compile failure returns the report's errors joined by newlines, and nothing is
        // executed.
        if (!R->PrepareScript())
            return R->Errors().join(u'\n');
        try {
            // Only EfrxError is turned into a message. Any other exception leaves Run and fails
            // the test.
            TfrxReportProgram::Of(R.get())->Execute();
        } catch (const EfrxError &e) {
            return e.Message();
        }
        return QString();
    }
    // Compiles an empty program so the report has a script to evaluate in, then evaluates the
    // expression through the report. EXPECT_TRUE is used because ASSERT_* cannot be used in a
    // function that returns a value.
    QVariant Calc(const QString &Expr)
    {
        R->SetScriptLanguage(QStringLiteral("PascalScript"));
        R->SetScriptText({QStringLiteral("begin"), QStringLiteral("end.")});
        EXPECT_TRUE(R->PrepareScript()) << R->Errors().join(u'\n').toStdString();
        return R->Calc(Expr);
    }

    // The fixture never frees these. A test that deletes one sets its pointer to nullptr.
    TfrxMasterData *Band = nullptr;
    TfrxMemoView *Memo = nullptr;
    TfrxMemoView *Memo2 = nullptr;
};

TEST_F(ReportRTTITest, ScriptReadsAndWritesPublishedPropertiesOfReportObjects)
{
    const QString error = Run({
        QStringLiteral("Memo2.Text := Trim(Memo1.Text) + '/' + IntToStr(Memo1.Font.Size);"),
        QStringLiteral("Memo1.Text := 'Hello';"),
        QStringLiteral("Memo1.Font.Size := 14;"),
        QStringLiteral("Memo1.Left := Memo1.Left + 5;"),
        QStringLiteral("MasterData1.Height := 33;"),
        QStringLiteral("Page1.LeftMargin := 12;"),
        QStringLiteral("Memo1.Visible := False;"),
    });
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The first script line runs before Memo1 is changed, so it still reads "start" and the font
    // size Memo1 was created with.
    EXPECT_EQ(Memo2->Text().trimmed(), QStringLiteral("start/%1").arg(10)); // the default font size
    EXPECT_EQ(Memo->Text().trimmed(), "Hello");
    EXPECT_EQ(Memo->Font()->Size(), 14);
    // AddMemo placed the memo at left 0, so adding 5 gives 5.
    EXPECT_DOUBLE_EQ(Memo->Left(), 5);
    EXPECT_DOUBLE_EQ(Band->Height(), 33);
    EXPECT_DOUBLE_EQ(Page->LeftMargin(), 12);
    EXPECT_FALSE(Memo->Visible());
}

TEST_F(ReportRTTITest, EnumerationsAndSetsMatchTheReportsOwnOrdinals)
{
    // The alignment is set from C++, so the script's comparison with haCenter only holds if both
    // sides use the same ordinal.
    Memo->SetHAlign(haCenter);
    const QString error = Run({
        QStringLiteral("if Memo1.HAlign = haCenter then Memo2.Text := 'centred';"),
        QStringLiteral("Memo1.Frame.Typ := ftLeft + ftTop;"),
        QStringLiteral("Memo1.VAlign := vaBottom;"),
    });
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(Memo2->Text().trimmed(), "centred");
    EXPECT_EQ(int(Memo->Frame()->Typ()), 5); // left and top lines
    EXPECT_EQ(Memo->VAlign(), vaBottom);
}

TEST_F(ReportRTTITest, PageChildrenAndParentsAreObjectsOfTheirOwnClasses)
{
    const QString error = Run({
        QStringLiteral("Memo1.Text := IntToStr(Page1.Objects.Count) + ' ' + IntToStr(MasterData1.Objects.Count) + "
                       "' ' + IntToStr(Page1.AllObjects.Count);"),
        QStringLiteral("Memo2.Text := TfrxComponent(MasterData1.Objects[1]).Name + ' ' + Memo2.Parent.Name + ' ' + "
                       "Memo2.Page.Name;"),
        QStringLiteral("if Page1.Objects[0] is TfrxDataBand then Memo2.TagStr := 'band';"),
    });
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Page1 has only the band as a direct child (1), and the band has the two memos (2).
    // AllObjects counts the band and both memos (3).
    EXPECT_EQ(Memo->Text().trimmed(), "1 2 3");
    // Objects[1] is Memo2 because it was the second memo added to the band.
    EXPECT_EQ(Memo2->Text().trimmed(), "Memo2 MasterData1 Page1");
    EXPECT_EQ(Memo2->TagStr(), "band");
}

TEST_F(ReportRTTITest, FindObjectGivesTheObjectOrZero)
{
    const QString error = Run({
        QStringLiteral("TfrxMemoView(Report.FindObject('Memo1')).Text := 'x';"),
        QStringLiteral("if Report.FindObject('NoSuchObject') = nil then Memo2.Text := 'none';"),
        QStringLiteral("Memo1.SetBounds(1, 2, 30, 40);"),
    });
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(Memo->Text().trimmed(), "x");
    EXPECT_EQ(Memo2->Text().trimmed(), "none");
    // SetBounds takes left, top, width and height, so top becomes 2 and height 40.
    EXPECT_DOUBLE_EQ(Memo->Top(), 2);
    EXPECT_DOUBLE_EQ(Memo->Height(), 40);
}

TEST_F(ReportRTTITest, ReportCalcRaisesTheWrappedErrorAndListsNothing)
{
    const QString error = Run({QStringLiteral("Report.Calc('1 +');")});
    // A bad Calc expression reaches the script only as a raised error with this prefix. The
    // report's error list stays empty.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error in Calc expression:"))) << error.toStdString();
    EXPECT_TRUE(R->Errors().isEmpty());

    // A second Run compiles a new program. Calc returns 42, and IntToStr turns it into text.
    EXPECT_TRUE(Run({QStringLiteral("Memo1.Text := IntToStr(Report.Calc('2 * 21'));")}).isEmpty());
    EXPECT_EQ(Memo->Text().trimmed(), "42");
}

TEST_F(ReportRTTITest, VariablesOfTheReportAndOfTheProgramAreReachable)
{
    // The value is stored as the expression text 'hi', quotes included. Reading it through
    // Report.Variables gives that text back unevaluated, so the memo shows the quotes.
    R->Variables()->SetValue(QStringLiteral("Greeting"), QStringLiteral("'hi'"));
    const QString error = Run({
        QStringLiteral("Memo1.Text := Report.Variables['Greeting'];"),
        QStringLiteral("Report.Variables['Added'] := 7;"),
        QStringLiteral("frxGlobalVariables['G'] := 'global';"),
        QStringLiteral("Memo2.Text := Report.GetDataset('DS').DisplayText['N'] + IntToStr(Report.GetDataset('DS').RecordCount);"),
    });
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(Memo->Text().trimmed(), "'hi'");
    // The display text of N, "10", followed by IntToStr of RecordCount, "2".
    EXPECT_EQ(Memo2->Text().trimmed(), "102");
    EXPECT_EQ(R->Variables()->Value(QStringLiteral("Added")).toInt(), 7);
    // The lock is held while reading the shared global list.
    std::lock_guard lock(frxGlobalVariablesLock());
    EXPECT_EQ(frxGlobalVariables().Value(QStringLiteral("G")).toString(), "global");
}

TEST_F(ReportRTTITest, MemoLinesComeAsAWideStringListAndGoBackByAssignment)
{
    Memo->SetText(QStringLiteral("one\r\ntwo"));
    const QString error = Run({
        QStringLiteral("Memo2.Text := Memo1.Lines[1] + IntToStr(Memo1.Lines.Count);"),
        QStringLiteral("Memo1.Lines := TWideStrings.Create;"),
        QStringLiteral("Memo2.TagStr := IntToStr(Memo1.Lines.Add('a')) + IntToStr(Memo1.Lines.IndexOf('zz'));"),
    });
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The CRLF splits the text into two lines, so Lines[1] is "two" and Count is 2.
    EXPECT_EQ(Memo2->Text().trimmed(), "two2");
    // The lines are the memo's own: adding one changes the memo.
    EXPECT_EQ(Memo->Text().trimmed(), "a");
    // Add on the freshly assigned empty list returns index 0, and IndexOf of a missing string
    // returns -1, giving "0-1".
    EXPECT_EQ(Memo2->TagStr(), "0-1");
}

TEST_F(ReportRTTITest, MemoLinesChangeTheMemoThemselves)
{
    Memo->SetText(QStringLiteral("one\r\ntwo"));
    const QString error = Run({
        QStringLiteral("Memo1.Lines.Add('three');"),
        QStringLiteral("Memo1.Lines.Insert(0, 'zero');"),
        QStringLiteral("Memo1.Lines.Delete(1);"),
        QStringLiteral("Memo1.Lines[0] := 'first';"),
    });
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(Memo->Text(), "first\r\ntwo\r\nthree\r\n");
    // An index past the end raises this message and leaves the three lines as they were.
    EXPECT_EQ(Run({QStringLiteral("Memo1.Lines.Delete(5);")}), "List index out of bounds (5)");
    EXPECT_EQ(Memo->Memo().Count(), 3);
}

TEST_F(ReportRTTITest, ByteTextGivenToAMemoIsReadInTheCodePageOfItsCharacterSet)
{
    struct TCase
    {
        // The font's character set byte, set before each run. It decides how byte characters in
        // the assigned text become Unicode.
        int Charset;
        QString Assigned; // PascalScript expression
        QString Expected;
    };
    const QList<TCase> cases = {
        {204, QStringLiteral("#192#225"), QStringLiteral("\u0410\u0431")}, // Cyrillic code page
        {1, QStringLiteral("#192#225"), QStringLiteral("\u00C0\u00E1")},   // the default character set: as it is
        {204, QStringLiteral("'abc'"), QStringLiteral("abc")},
        {204, QStringLiteral("#$0416 + #192"), QStringLiteral("\u0416\u00C0")}, // Unicode text: as it is
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Assigned.toStdString());
        Memo->Font()->SetCharset(std::uint8_t(c.Charset));
        const QString error = Run({QStringLiteral("Memo1.Text := ") + c.Assigned + QStringLiteral(";")});
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // The memo's text always ends with a CRLF after the assigned line.
        EXPECT_EQ(Memo->Text(), c.Expected + QStringLiteral("\r\n"));
    }
}

TEST_F(ReportRTTITest, TheAggregateFunctionsAreListedWithCategoryAndDescription)
{
    // A bare script with AddRTTI registers the library's functions without any report. Each
    // aggregate is found by name, and its description is that same name.
    TfsScript plain;
    plain.AddRTTI();
    for (const char *name : {"SUM", "AVG", "MIN", "MAX", "COUNT"}) {
        SCOPED_TRACE(name);
        auto *f = dynamic_cast<TfsMethodHelper *>(plain.Find(QString::fromLatin1(name)));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Category, QStringLiteral("ctAggregate"));
        EXPECT_EQ(f->Description, QString::fromLatin1(name));
    }
}

TEST_F(ReportRTTITest, AComponentTravelsThroughAStreamInTheReportFileFormat)
{
    Memo->SetText(QStringLiteral("saved"));
    const QString error = Run({
        QStringLiteral("var s: TMemoryStream;"),
        QStringLiteral("begin"),
        QStringLiteral("  s := TMemoryStream.Create;"),
        QStringLiteral("  Memo1.SaveToStream(s);"),
        QStringLiteral("  Memo1.Text := 'changed';"),
        QStringLiteral("  s.Position := 0;"),
        QStringLiteral("  Memo1.LoadFromStream(s);"),
        QStringLiteral("  s.Free;"),
    });
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(Memo->Text().trimmed(), "saved");
}

TEST_F(ReportRTTITest, AnchorsAndOutlineItemsGoToThePreparedPages)
{
    auto *pages = dynamic_cast<TfrxCustomPreviewPages *>(R->PreviewPages());
    ASSERT_NE(pages, nullptr);
    // CurPage counts from zero, while GetAnchorPage answers 3, counting from one.
    pages->CurPage = 2; // the third page
    const QString error = Run({
        QStringLiteral("Engine.AddAnchor('A');"),
        QStringLiteral("Memo1.Text := IntToStr(Engine.GetAnchorPage('A'));"),
        QStringLiteral("Outline.AddItem('Chapter');"),
        QStringLiteral("Outline.LevelRoot;"),
    });
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(Memo->Text().trimmed(), "3");
    EXPECT_EQ(pages->Outline()->Count(), 1);
    // What only a real engine can do is refused with a clear error.
    EXPECT_EQ(Run({QStringLiteral("Engine.NewPage;")}), "The report engine cannot do NewPage here");
}

TEST_F(ReportRTTITest, ScriptMadeCollectionsAreTheScriptsToFreeButTheReportsAreNot)
{
    const QString error = Run({
        QStringLiteral("var v: TfrxVariables; a: TfrxArray;"),
        QStringLiteral("begin"),
        QStringLiteral("  v := TfrxVariables.Create;"),
        QStringLiteral("  v['k'] := 5;"),
        QStringLiteral("  a := TfrxArray.Create;"),
        QStringLiteral("  a[3] := 'three';"),
        QStringLiteral("  Memo1.Text := IntToStr(v['k']) + a[3];"),
        QStringLiteral("  v.Free;"),
    });
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(Memo->Text().trimmed(), "5three");
    // Freeing the report's own variable list raises an error, and the report still has its list
    // afterwards.
    EXPECT_FALSE(Run({QStringLiteral("Report.Variables.Free;")}).isEmpty());
    EXPECT_NE(R->Variables(), nullptr);
}

TEST_F(ReportRTTITest, EveryLanguageReachesTheSameProperties)
{
    const struct
    {
        const char *Language, *Text;
        int Size;
    } cases[] = {
        {"C++Script", "{ Memo1.Font.Size = 9; Memo1.HAlign = haRight; }", 9},
        {"BasicScript", "Memo1.Font.Size = 11\nMemo1.HAlign = haRight", 11},
        {"JScript", "Memo1.Font.Size = 13; Memo1.HAlign = haRight;", 13},
    };
    for (const auto &c : cases) {
        // HAlign is reset to haLeft each time, so finding haRight proves that this language made
        // the assignment.
        Memo->SetHAlign(haLeft);
        R->SetScriptLanguage(QString::fromLatin1(c.Language));
        // Each newline starts a new script line, which BasicScript needs for its two statements.
        R->SetScriptText(QString::fromLatin1(c.Text).split(u'\n'));
        ASSERT_TRUE(R->PrepareScript()) << c.Language << ": " << R->Errors().join(u'\n').toStdString();
        // Execute is called directly rather than through Run, so any exception it raises fails the
        // test.
        TfrxReportProgram::Of(R.get())->Execute();
        EXPECT_EQ(Memo->Font()->Size(), c.Size) << c.Language;
        EXPECT_EQ(Memo->HAlign(), haRight) << c.Language;
    }
}

TEST_F(ReportRTTITest, ConstantsHaveTheirValuesAndTypes)
{
    // fr1cm * 2 = 75.5906, so fr1cm is about 37.7953 units, and fr01cm is a tenth of that.
    EXPECT_NEAR(Calc(QStringLiteral("fr1cm * 2")).toDouble(), 75.5906, 1e-9);
    const QVariant in = Calc(QStringLiteral("fr1in"));
    EXPECT_EQ(in.typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(in.toDouble(), 96.0);
    EXPECT_DOUBLE_EQ(Calc(QStringLiteral("fr01cm")).toDouble(), 3.77953);
    EXPECT_DOUBLE_EQ(Calc(QStringLiteral("fr1CharY")).toDouble(), 17.0);
    EXPECT_EQ(Calc(QStringLiteral("clTransparent")).toInt(), 536870911);
    // The three cursor constants must sum to 150 + 151 + 152 = 453.
    EXPECT_EQ(Calc(QStringLiteral("crHand + crZoom + crFormat")).toInt(), 150 + 151 + 152);
    EXPECT_EQ(Calc(QStringLiteral("ftBottom")).toInt(), 8);
    EXPECT_EQ(Calc(QStringLiteral("smWhenOverlapped")).toInt(), 2);
    EXPECT_EQ(Calc(QStringLiteral("fftBoolean")).toInt(), 2);
}

TEST_F(ReportRTTITest, DateHelpersTakeTheDateApart)
{
    // 2020 is a leap year, so EncodeDate accepts 29 February.
    EXPECT_EQ(Calc(QStringLiteral("DayOf(EncodeDate(2020, 2, 29))")).toInt(), 29);
    EXPECT_EQ(Calc(QStringLiteral("MonthOf(EncodeDate(2020, 2, 29))")).toInt(), 2);
    EXPECT_EQ(Calc(QStringLiteral("YearOf(EncodeDate(2020, 2, 29))")).toInt(), 2020);
}

TEST_F(ReportRTTITest, ALibraryOnlyScriptKnowsTheNamesButNotTheReportsIIF)
{
    TfsScript plain;
    plain.AddRTTI();
    ASSERT_NE(plain.FindClass(QStringLiteral("TfrxMemoView")), nullptr);
    ASSERT_NE(plain.FindClass(QStringLiteral("TfrxReport")), nullptr);
    plain.Lines = {QStringLiteral("var r: Variant;"), QStringLiteral("begin"), QStringLiteral("  r := IIF(True, 1, 2);"),
                   QStringLiteral("end.")};
    plain.SyntaxType = QStringLiteral("PascalScript");
    ASSERT_TRUE(plain.Compile()) << plain.ErrorMsg.toStdString();
    plain.Execute();
    // The plain script compiles and runs, but r reads 0 there, while the report's Calc evaluates
    // IIF to 1.
    EXPECT_EQ(plain.Find(QStringLiteral("r"))->GetValue().ToInt32(), 0);

    EXPECT_EQ(Calc(QStringLiteral("IIF(True, 1, 2)")).toInt(), 1);
}

TEST_F(ReportRTTITest, ASubObjectHandleGoesStaleWithItsComponent)
{
    // Memo1's font is reached once while the memo is alive. Memo2 is then deleted before the next
    // program is prepared.
    const QString error = Run({QStringLiteral("Memo1.Font.Size := 12;")});
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    delete Memo2;
    Memo2 = nullptr;
    // Keep a font of a component in a variable, then free the component.
    R->SetScriptText({QStringLiteral("var f: TObject;"), QStringLiteral("procedure Keep;"), QStringLiteral("begin"),
                      QStringLiteral("  f := Memo1.Font;"), QStringLiteral("end;"), QStringLiteral("procedure Use;"),
                      QStringLiteral("begin"), QStringLiteral("  TfrxFont(f).Size := 3;"), QStringLiteral("end;"),
                      QStringLiteral("begin"), QStringLiteral("end.")});
    ASSERT_TRUE(R->PrepareScript()) << R->Errors().join(u'\n').toStdString();
    QList<QVariant> none;
    // Keep stores Memo1's font handle in the global f. Memo1 is then deleted, so Use must raise an
    // error rather than write through the stale handle.
    TfrxReportProgram::Of(R.get())->CallProcedure(QStringLiteral("Keep"), none);
    delete Memo;
    Memo = nullptr;
    QString raised;
    try {
        TfrxReportProgram::Of(R.get())->CallProcedure(QStringLiteral("Use"), none);
    } catch (const EfrxError &e) {
        raised = e.Message();
    }
    // Only that some error was raised is checked, not its text.
    EXPECT_FALSE(raised.isEmpty());
}

} // namespace
