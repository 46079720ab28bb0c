// Text objects while the report runs: bracketed expressions, display and
// inline formats, HideZeros, highlights, SuppressRepeated, FlowTo, the page
// count and copy name markers, and hostile texts.
#include <gtest/gtest.h>

#include <QDate>
#include <QElapsedTimer>

#include "platform/frxCanvasQt.h"
#include "report/views/frxMemoView.h"
#include "tests/report/views/memo_fixture.h"

namespace {

// The members are built in declaration order: english first, then eval, then the memo that uses
// eval.
struct Fixture
{
    TEnglishFormats english;
    TMemoTestEvaluator eval;
    TfrxMemoView memo{nullptr};
    Fixture()
    {
        // The memo keeps a pointer to this fixture's own eval. A copied Fixture would therefore
        // still evaluate through the original's evaluator.
        memo.SetEvaluator(&eval);
        memo.SetBounds(0, 0, 300, 100);
    }
    // Run sets the design text and runs one data row through RunRow, which returns the text the
    // memo produced.
    QString Run(const QString &text)
    {
        memo.SetText(text);
        return RunRow(memo);
    }
};

} // namespace

TEST(MemoInlineFormat, EveryFamilyByHand)
{
    struct Case
    {
        const char *Text;
        QVariant Value;
        const char *Expected;
    };
    const TDateTime dec9 = 41982.6347830324; // 9 December 2014, 15:14
    const Case cases[] = {
        {"[X #n%2,2f]", 1234.5, "1234,50"},
        {"[X #n%2.2f]", 1234.5, "1234.50"},
        {"[X #n%2-2f]", 1234.5, "1234-50"},
        {"[X #n%d]", 1234.5, "1234"},
        {"[X #N%.1f]", 2.25, "2.3"},
        {"[X #n0.00]", 3.14159, "3.14"},
        {"[X #bДа,Нет]", true, "Да"},
        {"[X #bДа,Нет]", false, "Нет"},
        {"[X #BYes]", true, ""},
        {"[X #BYes]", false, "Yes"},
        {"[X #ddd.mm.yyyy]", dec9, "09.12.2014"},
        {"[X #thh:nn]", dec9, "15:14"},
        {"[X #Tyyyy]", dec9, "2014"},
        {"[X #xyz]", 1234.5, "1234.5"},
        {"[X #n%2.2f]", QStringLiteral("abc"), "abc"},
        {"[X #n%q]", 1234.5, "1234.5"},
        {"[X #n%2.2f%s]", 1234.5, "1234.5"},
        {"[X #]", 7, "7"},
        {"a [X #n%2.2f] b", 1.0, "a 1.00 b"},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.eval.Vars[QStringLiteral("X")] = c.Value;
        EXPECT_EQ(f.Run(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Expected)) << c.Text;
        // The evaluator receives only "X", so the format suffix is removed before evaluation.
        EXPECT_EQ(f.eval.Calls.value(0), QStringLiteral("X")) << c.Text;
    }
}

TEST(MemoInlineFormat, ParsedFormats)
{
    TfrxFormat f;
    // For "n%2,2f" the parser stores "," as DecimalSeparator and normalises the pattern to
    // "%2.2f".
    frxParseInlineFormat(QStringLiteral("n%2,2f"), f);
    EXPECT_EQ(f.Kind, fkNumeric);
    EXPECT_EQ(f.DecimalSeparator, QStringLiteral(","));
    EXPECT_EQ(f.FormatStr, QStringLiteral("%2.2f"));
    // For "ddd.mm.yyyy" the first "d" is the kind letter, which leaves "dd.mm.yyyy". The separator
    // from the previous parse is cleared even though f is reused.
    frxParseInlineFormat(QStringLiteral("ddd.mm.yyyy"), f);
    EXPECT_EQ(f.Kind, fkDateTime);
    EXPECT_EQ(f.FormatStr, QStringLiteral("dd.mm.yyyy"));
    EXPECT_TRUE(f.DecimalSeparator.isEmpty());
    frxParseInlineFormat(QStringLiteral("bДа,Нет"), f);
    EXPECT_EQ(f.Kind, fkBoolean);
    EXPECT_EQ(f.FormatStr, QStringLiteral("Да,Нет"));
    // An empty format string gives the text kind.
    frxParseInlineFormat(QString(), f);
    EXPECT_EQ(f.Kind, fkText);
}

TEST(MemoInlineFormat, ClosingParenthesisBelongsToTheExpression)
{
    Fixture f;
    // The " #n" sits inside a quoted argument, before the closing parenthesis. The whole text is
    // therefore one expression, evaluated once with no format applied.
    f.eval.Vars[QStringLiteral("IIF(A, 'x #n', 'y')")] = QStringLiteral("x #n");
    EXPECT_EQ(f.Run(QStringLiteral("[IIF(A, 'x #n', 'y')]")), QStringLiteral("x #n"));
    EXPECT_EQ(f.eval.Calls, QStringList{QStringLiteral("IIF(A, 'x #n', 'y')")});
}

TEST(MemoDisplayFormats, NthExpressionUsesNthFormatAndTheLastOneBeyond)
{
    Fixture f;
    TfrxFormat *a = f.memo.Formats().Add();
    a->Kind = fkNumeric;
    a->FormatStr = QStringLiteral("%2.1f");
    TfrxFormat *b = f.memo.Formats().Add();
    b->Kind = fkNumeric;
    b->FormatStr = QStringLiteral("%2.3f");
    // The first bracket uses the first format and the second uses the second. Any later bracket
    // reuses the last one: 1 gives "1.0", "1.000", "1.000".
    EXPECT_EQ(f.Run(QStringLiteral("[1] [1] [1]")), QStringLiteral("1.0 1.000 1.000"));
}

TEST(MemoDisplayFormats, SeparatorsRewritten)
{
    struct Case
    {
        const char *Fmt;
        const char *Dec;
        const char *Thousand;
        double Value;
        const char *Expected;
    };
    // The English output "1,234,567.89" gets its separators rewritten, so "," and " " give "1 234
    // 567,89". A separator longer than one character leaves the English result unchanged.
    const Case cases[] = {
        {"%2.2n", ",", " ", 1234567.891, "1 234 567,89"},
        {"%2.2n", ",", ".", 1234567.891, "1.234.567,89"},
        {"%2.2n", ".", ",", 1234567.891, "1,234,567.89"}, // same as the system: unchanged
        {"%2.2n", ",,", "", 1234.5, "1,234.50"},          // not one character: ignored
        {"#,##0.00", ",", "'", 98765.4321, "98'765,43"},
        {"%d", ",", " ", 12345.0, "12345"},
    };
    for (const Case &c : cases) {
        TEnglishFormats english;
        TfrxFormat fmt;
        fmt.Kind = fkNumeric;
        fmt.FormatStr = QString::fromUtf8(c.Fmt);
        fmt.DecimalSeparator = QString::fromUtf8(c.Dec);
        fmt.ThousandSeparator = QString::fromUtf8(c.Thousand);
        EXPECT_EQ(frxFormatValue(c.Value, &fmt), QString::fromUtf8(c.Expected)) << c.Fmt << " " << c.Dec;
    }
}

TEST(MemoDisplayFormats, NullAndUnsuitableValues)
{
    TEnglishFormats english;
    TfrxFormat num;
    num.Kind = fkNumeric;
    num.FormatStr = QStringLiteral("%2.2f");
    // A null value gives an empty string. A string is converted when it reads as a number ("12.5"
    // becomes "12.50") and returned as it is when it does not.
    EXPECT_EQ(frxFormatValue(QVariant(), &num), QString());
    EXPECT_EQ(frxFormatValue(QStringLiteral("12.5"), &num), QStringLiteral("12.50"));
    EXPECT_EQ(frxFormatValue(QStringLiteral("twelve"), &num), QStringLiteral("twelve"));
    num.FormatStr = QStringLiteral("%d");
    EXPECT_EQ(frxFormatValue(1e12, &num), QStringLiteral("1000000000000")); // beyond 32 bits: plain text
    TfrxFormat date;
    date.Kind = fkDateTime;
    date.FormatStr = QStringLiteral("dd.mm.yyyy");
    EXPECT_EQ(frxFormatValue(QStringLiteral("no date"), &date), QStringLiteral("no date"));
    // 1e9 cannot be shown as a date here, so it comes back as plain digits. A real QDate is
    // formatted.
    EXPECT_EQ(frxFormatValue(1e9, &date), QStringLiteral("1000000000"));
    EXPECT_EQ(frxFormatValue(QDate(2014, 12, 9), &date), QStringLiteral("09.12.2014"));
}

TEST(MemoHideZeros, NumbersHiddenTextsKept)
{
    struct Case
    {
        QVariant Value;
        bool HideZeros;
        const char *Expected;
    };
    // HideZeros blanks numeric zeros, both int and double, but keeps the string "0". A null value
    // is empty in any case. The angle brackets show that the whole substitution is empty, not just
    // trimmed.
    const Case cases[] = {
        {0, true, ""},         {0.0, true, ""},      {QStringLiteral("0"), true, "0"},
        {0, false, "0"},       {5, true, "5"},       {QVariant(), true, ""},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.memo.SetHideZeros(c.HideZeros);
        f.eval.Vars[QStringLiteral("V")] = c.Value;
        EXPECT_EQ(f.Run(QStringLiteral("<[V]>")), QStringLiteral("<%1>").arg(QString::fromUtf8(c.Expected)))
            << c.Value.toString().toStdString();
    }
}

TEST(MemoDataField, BoundFieldWithFormatAndHideZeros)
{
    Fixture f;
    TMemoTestDataSet ds;
    // With a dataset and field set, the text comes from the field, not from bracketed expressions.
    // The test evaluator's Local then holds the field value 12.5.
    f.memo.SetDataSet(&ds);
    f.memo.SetDataField(QStringLiteral("Price"));
    f.eval.Fields[QStringLiteral("Price")] = 12.5;
    EXPECT_EQ(RunRow(f.memo), QStringLiteral("12.5"));
    EXPECT_EQ(f.eval.Local, QVariant(12.5));
    f.memo.DisplayFormat()->Kind = fkNumeric;
    f.memo.DisplayFormat()->FormatStr = QStringLiteral("%2.2f");
    // DisplayFormat and HideZeros also apply to the field value: 12.5 gives "12.50" and 0 gives
    // nothing.
    EXPECT_EQ(RunRow(f.memo), QStringLiteral("12.50"));
    f.eval.Fields[QStringLiteral("Price")] = 0;
    f.memo.SetHideZeros(true);
    EXPECT_EQ(RunRow(f.memo), QString());

    // A binary field: its content becomes the text (UTF-16 with its mark, or 8-bit text).
    f.memo.SetDataField(QStringLiteral("Notes"));
    const QString notes = QStringLiteral("Заметка\r\nвторая");
    QByteArray utf16("\xFF\xFE", 2);
    // The content is the two mark bytes followed by the raw UTF-16 code units. It must decode back
    // to the same text, CR LF included.
    utf16.append(reinterpret_cast<const char *>(notes.utf16()), notes.size() * 2);
    f.eval.Blobs[QStringLiteral("Notes")] = utf16;
    EXPECT_EQ(RunRow(f.memo), notes);
    f.eval.Blobs[QStringLiteral("Notes")] = QByteArray("plain text");
    EXPECT_EQ(RunRow(f.memo), QStringLiteral("plain text"));
    // The memo is detached so it no longer refers to ds, which is destroyed at the end of the
    // test.
    f.memo.SetDataSet(nullptr);
}

TEST(MemoDelimiters, CustomEmptyAndMalformed)
{
    struct Case
    {
        const char *Delimiters;
        const char *Text;
        const char *Expected;
    };
    // Delimiters are given as "open,close". Without a comma, or with either side empty, no
    // expression is found and the text stays as written. Text after an opener with no closer is
    // also kept.
    const Case cases[] = {
        {"<%,%>", "<%A%> [A]", "1 [A]"},
        {"<%,%>", "<%<%A%>%>", ""},            // nested: the inner text is the expression
        {"%,%", "%A% and %A%", "1 and 1"},      // identical delimiters do not nest
        {"", "[A]", "[A]"},
        {"[", "[A]", "[A]"},
        {"[]", "[A]", "[A]"},
        {",", "[A]", "[A]"},
        {",]", "[A]", "[A]"},
        {"[,", "[A]", "[A]"},
        {"[,]", "[A] [unclosed", "1 [unclosed"},
        {"[,]", "[\"]\" A]", ""},               // a quoted bracket does not close
        {"[,]", "it's [A]", "it's 1"},
        {"[,]", "[A", "[A"},
        {"[,]", "]]] [[A]]", "]]] "},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.eval.Vars[QStringLiteral("A")] = 1;
        f.memo.SetExpressionDelimiters(QString::fromUtf8(c.Delimiters));
        EXPECT_EQ(f.Run(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Expected))
            << c.Delimiters << " " << c.Text;
    }
}

TEST(MemoDelimiters, FindDelimited)
{
    const QString s = QStringLiteral("x [a [b] 'c]' \"d]\"] y");
    // The result is the position of the last character of the matching closer. In s, "[b]" closes
    // at 7 and the quoted "]" at 11 and 16 are skipped, so 18 is returned.
    EXPECT_EQ(frxFindDelimited(s, 2, QStringLiteral("["), QStringLiteral("]")), 18);
    // Position 0 holds "x", not an opener, so nothing matches and -1 is returned.
    EXPECT_EQ(frxFindDelimited(s, 0, QStringLiteral("["), QStringLiteral("]")), -1);
    EXPECT_EQ(frxFindDelimited(QStringLiteral("[abc"), 0, QStringLiteral("["), QStringLiteral("]")), -1);
    // The closer ">>" occupies positions 3 and 4, and 4 is returned.
    EXPECT_EQ(frxFindDelimited(QStringLiteral("<<a>>"), 0, QStringLiteral("<<"), QStringLiteral(">>")), 4);
    // One character opening and closing alike: no nesting, quotes still hide it.
    EXPECT_EQ(frxFindDelimited(QStringLiteral("|a 'b|' c| d"), 0, QStringLiteral("|"), QStringLiteral("|")), 9);
    // A double quote inside single quotes opens nothing.
    EXPECT_EQ(frxFindDelimited(QStringLiteral("[a '\"' ]"), 0, QStringLiteral("["), QStringLiteral("]")), 7);
    EXPECT_EQ(frxFindDelimited(QStringLiteral("[a \"'\" ]"), 0, QStringLiteral("["), QStringLiteral("]")), 7);
    // Nested to the end without closing.
    EXPECT_EQ(frxFindDelimited(QStringLiteral("[a [b]"), 0, QStringLiteral("["), QStringLiteral("]")), -1);
}

TEST(MemoHighlights, AppliedAndRestored)
{
    Fixture f;
    f.eval.Vars[QStringLiteral("Hot")] = true;
    f.eval.Vars[QStringLiteral("Cold")] = false;
    // The highlights are tried in list order: one with no condition, Cold, Hot, then a second Hot.
    TfrxHighlight *none = f.memo.Highlights().Add(); // empty condition: skipped
    (void)none;
    TfrxHighlight *cold = f.memo.Highlights().Add();
    cold->Condition = QStringLiteral("Cold");
    cold->Font()->SetColor(clGreen);
    TfrxHighlight *hot = f.memo.Highlights().Add();
    hot->Condition = QStringLiteral("Hot");
    hot->Font()->SetColor(clBlue);
    hot->SetColor(clYellow);
    hot->ApplyFrame = true;
    hot->Frame()->SetTyp(frxAllFrameTypes);
    hot->Visible = false;
    TfrxHighlight *later = f.memo.Highlights().Add();
    later->Condition = QStringLiteral("Hot");
    later->Font()->SetColor(clRed);

    f.memo.SetColor(clWhite);
    f.memo.SetText(QStringLiteral("x"));
    // BeforePrint, then GetData, applies the highlight. AfterPrint puts back every value the
    // highlight changed.
    f.memo.BeforePrint();
    f.memo.GetData();
    EXPECT_TRUE(f.memo.HighlightActivated());
    EXPECT_EQ(f.memo.Font()->Color(), clBlue);
    EXPECT_EQ(f.memo.Color(), clYellow);
    EXPECT_EQ(f.memo.Frame()->Typ(), frxAllFrameTypes);
    EXPECT_FALSE(f.memo.Visible());
    // Applying a highlight font also clears ParentFont, which AfterPrint sets again.
    EXPECT_FALSE(f.memo.ParentFont());
    f.memo.AfterPrint();
    EXPECT_FALSE(f.memo.HighlightActivated());
    EXPECT_EQ(f.memo.Font()->Color(), clBlack);
    EXPECT_EQ(f.memo.Color(), clWhite);
    EXPECT_EQ(f.memo.Frame()->Typ(), 0);
    EXPECT_TRUE(f.memo.Visible());
    EXPECT_TRUE(f.memo.ParentFont());
    // The empty condition is never evaluated, and the search stops at the first true one. The
    // later Hot highlight is neither evaluated nor applied.
    EXPECT_EQ(f.eval.Calls, (QStringList{QStringLiteral("Cold"), QStringLiteral("Hot")}));
}

TEST(MemoHighlights, PreviewHighlightAndCopy)
{
    TfrxMemoView m(nullptr);
    TfrxHighlight *h = m.Highlights().Add();
    h->Font()->SetColor(clBlue);
    h->ApplyFill = false;
    // ApplyPreviewHighlight uses a highlight only while it is Active, so the first call leaves the
    // font black.
    m.ApplyPreviewHighlight();
    EXPECT_EQ(m.Font()->Color(), clBlack);
    h->Active = true;
    m.ApplyPreviewHighlight();
    EXPECT_EQ(m.Font()->Color(), clBlue);

    TfrxHighlight copy;
    copy.Active = false;
    // Assign copies the font and the Apply flags but not Active, which keeps the copy's own false.
    copy.Assign(h);
    EXPECT_FALSE(copy.Active);
    EXPECT_FALSE(copy.ApplyFill);
    EXPECT_EQ(copy.Font()->Color(), clBlue);
    TfrxHighlight fresh;
    EXPECT_EQ(fresh.Font()->Name(), QStringLiteral("Arial"));
    EXPECT_EQ(fresh.Font()->Size(), 10);
    EXPECT_EQ(fresh.Font()->Color(), clRed);
    EXPECT_TRUE(fresh.ApplyFont && fresh.ApplyFill && !fresh.ApplyFrame && fresh.Visible);
    fresh.SetFillType(ftGradient);
    EXPECT_EQ(fresh.Color(), clNone);
    // SetColor changes nothing while the fill is a gradient, and the fill type stays ftGradient.
    fresh.SetColor(clRed); // only a brush fill takes it
    EXPECT_EQ(fresh.FillType(), ftGradient);
}

TEST(MemoErrors, DesignStateComesBackWhenEvaluationFails)
{
    Fixture f;
    f.memo.SetTagStr(QStringLiteral("[1]"));
    f.memo.SetText(QStringLiteral("[1] [Boom] x"));
    f.memo.BeforePrint();
    EXPECT_THROW(f.memo.GetData(), EfrxError);
    // When evaluation throws, the text and TagStr come back to their design values, and "[1]" in
    // TagStr is not expanded.
    EXPECT_EQ(MemoText(f.memo), QStringLiteral("[1] [Boom] x"));
    EXPECT_EQ(f.memo.TagStr(), QStringLiteral("[1]"));
    f.memo.AfterPrint();
    EXPECT_EQ(MemoText(f.memo), QStringLiteral("[1] [Boom] x"));

    // A highlight condition that fails after another highlight's state was saved.
    Fixture g;
    g.eval.Vars[QStringLiteral("Hot")] = true;
    TfrxHighlight *bad = g.memo.Highlights().Add();
    bad->Condition = QStringLiteral("Boom");
    g.memo.SetText(QStringLiteral("[1]"));
    g.memo.BeforePrint();
    // Here the failing condition is a highlight's, and the memo text still returns to "[1]".
    EXPECT_THROW(g.memo.GetData(), EfrxError);
    EXPECT_EQ(MemoText(g.memo), QStringLiteral("[1]"));
    g.memo.AfterPrint();
    EXPECT_EQ(g.memo.Font()->Color(), clBlack);
}

TEST(MemoSuppressRepeated, RepeatedValuesPrintOnce)
{
    Fixture f;
    f.memo.SetSuppressRepeated(true);
    const char *rows[] = {"A", "A", "B", "B", "A"};
    QStringList got;
    for (const char *v : rows) {
        f.eval.Vars[QStringLiteral("V")] = QString::fromUtf8(v);
        got << f.Run(QStringLiteral("[V]"));
    }
    // Each value is compared only with the previous row. The A after the Bs therefore prints
    // again.
    EXPECT_EQ(got, (QStringList{QStringLiteral("A"), QString(), QStringLiteral("B"), QString(), QStringLiteral("A")}));
    f.memo.ResetSuppress();
    // ResetSuppress forgets the last value, so the same A prints once more, and the design text is
    // back afterwards.
    EXPECT_EQ(f.Run(QStringLiteral("[V]")), QStringLiteral("A"));
    EXPECT_EQ(MemoText(f.memo), QStringLiteral("[V]")); // design text back
}

TEST(MemoMacros, PageCountAndCopyName)
{
    Fixture f;
    f.eval.Globals[QStringLiteral("CopyName2")] = QStringLiteral("Копия");
    // The markers survive the run and are resolved at drawing time.
    f.memo.SetText(QStringLiteral("[Page#] of [TotalPages#], [copyname#]"));
    f.eval.Vars[QStringLiteral("Page#")] = 3;
    f.memo.BeforePrint();
    f.memo.GetData();
    // GetData resolves Page# through the evaluator but keeps TotalPages# and the copy-name marker.
    // The marker is rewritten as "[CopyName#]" whatever its case.
    EXPECT_EQ(MemoText(f.memo), QStringLiteral("3 of [TotalPages#], [CopyName#]"));
    f.memo.SetTotalPages(12);
    f.memo.SetCopyNo(2);
    f.memo.ExtractMacros();
    // For copy 2, ExtractMacros takes the name from the global CopyName2 and the total from
    // SetTotalPages.
    EXPECT_EQ(MemoText(f.memo), QStringLiteral("3 of 12, Копия"));
    f.memo.AfterPrint();

    f.memo.SetText(QStringLiteral("[COPYNAME#][TOTALPAGES#]"));
    f.memo.SetCopyNo(5); // no such variable: nothing
    f.memo.ExtractMacros();
    // Markers match in any case. Copy 5 has no CopyName5 global, so its marker gives nothing.
    EXPECT_EQ(MemoText(f.memo), QStringLiteral("12"));

    // A marker on a later line, and lines with a "#" that ends no marker.
    f.memo.SetText(QStringLiteral("# of pages#\r\n[TotalPages#]#\r\n#"));
    f.memo.ExtractMacros();
    EXPECT_EQ(MemoText(f.memo), QStringLiteral("# of pages#\r\n12#\r\n#"));

    f.memo.SetText(QStringLiteral("[TOTALPAGES#]"));
    f.memo.SetAllowExpressions(false);
    // With AllowExpressions off, ExtractMacros leaves the markers untouched.
    f.memo.ExtractMacros();
    EXPECT_EQ(MemoText(f.memo), QStringLiteral("[TOTALPAGES#]"));

    f.memo.SetAllowExpressions(true);
    f.memo.SetText(QStringLiteral("Pages: [totalpages] [TOTALPAGES]"));
    // GetComponentText replaces only the lower-case "[totalpages]", and the upper-case form stays.
    EXPECT_EQ(f.memo.GetComponentText(), QStringLiteral("Pages: 12 [TOTALPAGES]"));
}

TEST(MemoFlowTo, OverflowGoesToTheTargetAndCyclesAreIgnored)
{
    TEnglishFormats english;
    TMemoTestEvaluator eval;
    TfrxMemoView a(nullptr), b(nullptr), c(nullptr);
    for (TfrxMemoView *m : {&a, &b, &c}) {
        m->SetEvaluator(&eval);
        m->SetBounds(0, 0, 200, 40); // two lines of Arial 10
    }
    a.SetText(QStringLiteral("one\r\ntwo\r\nthree\r\nfour"));
    a.SetFlowTo(&b);
    a.BeforePrint();
    // a holds two lines, so the rest moves to b. b's AllowExpressions is turned off so the moved
    // text is not evaluated again.
    a.GetData();
    EXPECT_EQ(MemoText(a), QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(MemoText(b), QStringLiteral("three\r\nfour"));
    EXPECT_FALSE(b.AllowExpressions());
    a.AfterPrint();

    // Itself, and a cycle through another memo: ignored.
    for (int variant = 0; variant < 2; ++variant) {
        a.SetText(QStringLiteral("one\r\ntwo\r\nthree\r\nfour"));
        b.SetText(QStringLiteral("b"));
        if (variant == 0) {
            a.SetFlowTo(&a);
        } else {
            a.SetFlowTo(&b);
            b.SetFlowTo(&c);
            c.SetFlowTo(&a);
        }
        // In both layouts IsFlowToCycle detects the loop. Nothing flows then, a keeps all four
        // lines and b keeps its own text.
        EXPECT_TRUE(a.IsFlowToCycle());
        a.BeforePrint();
        a.GetData();
        EXPECT_EQ(MemoText(a), QStringLiteral("one\r\ntwo\r\nthree\r\nfour"));
        EXPECT_EQ(MemoText(b), QStringLiteral("b"));
        a.AfterPrint();
    }
    // A destroyed target is forgotten.
    {
        TfrxMemoView d(nullptr);
        c.SetFlowTo(&d);
    }
    // Destroying d resets c's FlowTo to null.
    EXPECT_EQ(c.FlowTo(), nullptr);
    // The remaining links are cleared before the memos themselves go out of scope.
    a.SetFlowTo(nullptr);
    b.SetFlowTo(nullptr);
}

TEST(MemoHostile, HugeTextsAndManyExpressions)
{
    Fixture f;
    f.eval.Vars[QStringLiteral("A")] = QStringLiteral("ab");
    QString text;
    for (int i = 0; i < 50000; ++i)
        text += QStringLiteral("x[A]");
    QElapsedTimer t;
    t.start();
    const QString r = f.Run(text);
    // Each "x[A]" becomes "xab", three characters, so 50000 copies give 150000.
    EXPECT_EQ(r.size(), 50000 * 3);
    EXPECT_TRUE(r.startsWith(QStringLiteral("xabxab")));

    // A megabyte of opening brackets without a closing one.
    f.eval.Calls.clear();
    const QString open(1 << 20, u'[');
    EXPECT_EQ(f.Run(open).size(), open.size());
    // With no closer anywhere, the text comes back unchanged and the evaluator is never called.
    EXPECT_TRUE(f.eval.Calls.isEmpty());

    // Bad format strings of every kind fall back to plain text.
    const char *formats[] = {"%", "%*", "%99999999999f", "%.99999999f", "%s%s%s", "%-", "%1:", "#'", ";;;", "0E+", "%x"};
    for (const char *fs : formats) {
        TfrxFormat fmt;
        fmt.Kind = fkNumeric;
        fmt.FormatStr = QString::fromUtf8(fs);
        const QString s = frxFormatValue(1.5, &fmt);
        // The numeric result must stay under 10000 characters. The date and boolean calls are only
        // required to return.
        EXPECT_LT(s.size(), 10000) << fs;
        fmt.Kind = fkDateTime;
        (void)frxFormatValue(1.5, &fmt);
        fmt.Kind = fkBoolean;
        (void)frxFormatValue(true, &fmt);
    }
}

TEST(MemoHostile, HugeTextsMeasuredDrawnAndSplit)
{
    TfrxMemoView m(nullptr);
    m.SetBounds(0, 0, 150, 300);
    QString words;
    for (int i = 0; i < 20000; ++i)
        words += QStringLiteral("слово ");
    const QString noSpaces(1 << 17, u'ж');
    for (const QString &text : {words, noSpaces}) {
        m.SetText(text);
        // 20000 words, or 131072 letters with no space, in a 150-wide memo must need more than its
        // 300 height.
        EXPECT_GT(m.CalcHeight(), 300);
        TfrxRecordingCanvas canvas;
        m.Draw(&canvas, 1, 1, 0, 0);
        m.SetText(text);
        m.InitPart();
        int parts = 0;
        qsizetype placed = 0;
        // Each DrawPart moves the next part into Text() and leaves the rest in PartMemo(). The
        // 100000 limit stops the loop if no progress is made.
        while (!m.PartMemo().isEmpty() && parts < 100000) {
            m.DrawPart();
            placed += m.Text().size();
            ++parts;
        }
        EXPECT_TRUE(m.PartMemo().isEmpty());
        // The bound allows one character per part, such as a space at a break, to be dropped.
        EXPECT_GE(placed, text.size() - parts);
    }
}
