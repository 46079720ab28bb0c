// What a memo does for every row it prints, as the engine drives it: its
// line taken apart once and evaluated row after row (taken apart again when
// its text or delimiters change; display formats are read for each row),
// the list of printed lines kept between rows, the report a view is in,
// the evaluator's quick way to data fields, and the differences the store
// keeps written as bytes. Each must give what the general way gives.

#include <QDate>

#include "common/frxXML.h"
#include "report/engine/frxReportScript.h"
#include "report/engine/frxScriptValues.h"
#include "report/views/frxEvaluator.h"
#include "tests/report/engine/standin_engine.h"

namespace {

class PrintPathTest : public StandInReportTest
{
protected:
    void SetUp() override
    {
        StandInReportTest::SetUp();
        SetRows({{10}, {20}, {30}, {40}});
        Memo = AddMemo(AddDataBand(), QStringLiteral("Memo1"), QString());
    }
    void Prepare()
    {
        R->SetScriptLanguage(QStringLiteral("PascalScript"));
        R->SetScriptText({QStringLiteral("begin"), QString(), QStringLiteral("end.")});
        ASSERT_TRUE(R->PrepareScript()) << R->Errors().join(u'\n').toStdString();
        DS->First();
    }
    TfrxExpressionEvaluator *Eval() { return frxGetEvaluator(R.get()); }

    // One row as the engine prints it: the memo's text while printed, its
    // line's object while printed; afterwards the design text must be back.
    struct TPrinted
    {
        QString Text;
        void *Object = nullptr;
    };
    TPrinted PrintRow()
    {
        const QString design = Memo->Text();
        R->CurObject = Memo->Name();
        Memo->BeforePrint();
        Memo->GetData();
        TPrinted p{Memo->Text(), Memo->Memo().GetObject(0)};
        Memo->AfterPrint();
        EXPECT_EQ(Memo->Text(), design) << "the design text is not back";
        if (p.Text.endsWith(QStringLiteral("\r\n")))
            p.Text.chop(2);
        return p;
    }

    TfrxMemoView *Memo = nullptr;
};

// ---- The printed line -------------------------------------------------------------------

TEST_F(PrintPathTest, APrintedLineFollowsItsDesignLineDelimitersAndFormatsFromRowToRow)
{
    Prepare();
    int marker = 0;
    // Each step changes what it says (nothing: the same memo prints the
    // next row), then one row is printed.
    const struct
    {
        const char *Step;
        QString Text;      // null: the line stays as it is
        QString Delimiters; // null: as they are
        int Formats;        // more display formats than one (0: as they are)
        QString Expected;
    } steps[] = {
        {"one expression", QStringLiteral("[DS.\"N\"]"), {}, 0, QStringLiteral("10")},
        {"the next row", {}, {}, 0, QStringLiteral("20")},
        {"text around it", QStringLiteral("N=[DS.\"N\"]!"), {}, 0, QStringLiteral("N=30!")},
        {"the next row again", {}, {}, 0, QStringLiteral("N=40!")},
        {"other delimiters, old text", {}, QStringLiteral("<%,%>"), 0, QStringLiteral("N=[DS.\"N\"]!")},
        {"other delimiters, their text", QStringLiteral("N=<%DS.\"N\"%>"), {}, 0, QStringLiteral("N=40")},
        {"the usual ones again", {}, QStringLiteral("[,]"), 0, QStringLiteral("N=<%DS.\"N\"%>")},
        {"an inline format", QStringLiteral("[DS.\"N\" #n%2.1f]"), {}, 0, QStringLiteral("40.0")},
        {"two expressions, one format", QStringLiteral("[DS.\"N\"]/[<DS.\"N\"> + 1]"), {}, 0, QStringLiteral("40/41")},
        {"two expressions, two formats", {}, {}, 2, QStringLiteral("40/41.00")},
        {"an unclosed bracket", QStringLiteral("a [DS.\"N\"] b [DS"), {}, 0, QStringLiteral("a 40 b [DS")},
        {"a macro for the page", QStringLiteral("[DS.\"N\"] of [TotalPages#]"), {}, 0,
         QStringLiteral("40 of [TotalPages#]")},
        {"no expression", QStringLiteral("plain"), {}, 0, QStringLiteral("plain")},
        {"an empty value", QStringLiteral("['']"), {}, 0, QString()},
        {"a value of two lines", QStringLiteral("[IIF(True, 'a' + #13#10 + 'b', '')]"), {}, 0,
         QStringLiteral("a\r\nb")},
        {"two design lines", QStringLiteral("[DS.\"N\"]\r\n[<DS.\"N\"> * 2]"), {}, 0, QStringLiteral("40\r\n80.00")},
    };
    for (const auto &s : steps) {
        if (!s.Text.isNull()) {
            Memo->SetText(s.Text);
            Memo->Memo().PutObject(0, &marker);
        }
        if (!s.Delimiters.isNull())
            Memo->SetExpressionDelimiters(s.Delimiters);
        if (s.Formats > 0) {
            while (Memo->Formats().Count() < s.Formats)
                Memo->Formats().Add();
            Memo->Formats().Items(1)->Kind = fkNumeric;
            Memo->Formats().Items(1)->FormatStr = QStringLiteral("%2.2f");
        }
        const TPrinted p = PrintRow();
        EXPECT_EQ(p.Text, s.Expected) << s.Step;
        // A printed line replaces the line (a text of several lines is set anew).
        if (!s.Expected.contains(u'\n') && (s.Text.isNull() || !s.Text.contains(u'\n'))) {
            EXPECT_EQ(p.Object, &marker) << s.Step << ": the printed line lost its object";
        }
        if (DS->RecNo() < 3)
            DS->Next();
    }
    EXPECT_TRUE(R->Errors().isEmpty()) << R->Errors().join(u'\n').toStdString();
}

TEST_F(PrintPathTest, ALineChangedOrSetToEqualTextPrintsWhatItNowSays)
{
    Prepare();
    Memo->SetText(QStringLiteral("[DS.\"N\"]"));
    EXPECT_EQ(PrintRow().Text, "10");
    // The same characters in another string.
    Memo->Memo().Put(0, QString::fromUtf16(u"[DS.\"N\"]"));
    EXPECT_EQ(PrintRow().Text, "10");
    // One character changed in a copy of the line.
    QString line = Memo->Memo().ItemText(0);
    Memo->Memo().Put(0, line.replace(u'N', u'X'));
    DS->SetFields({QStringLiteral("X")});
    EXPECT_EQ(PrintRow().Text, "10");
    DS->SetFields({QStringLiteral("N")});
    Memo->Memo().Put(0, QStringLiteral("[DS.\"N\"]+"));
    EXPECT_EQ(PrintRow().Text, "10+");
}

// ---- The report a view is in ----------------------------------------------------------------

TEST_F(PrintPathTest, AViewAsksTheEvaluatorOfTheReportItIsInNowWhereverItWasMoved)
{
    Prepare();
    TfrxExpressionEvaluator *first = Eval();
    ASSERT_NE(first, nullptr);
    auto other = std::make_unique<TfrxReport>();
    auto *otherPage = new TfrxReportPage(other.get());
    otherPage->SetName(QStringLiteral("Page1"));
    auto *otherBand = new TfrxMasterData(otherPage);
    otherBand->SetName(QStringLiteral("MasterData1"));
    other->SetScriptLanguage(QStringLiteral("PascalScript"));
    other->SetScriptText({QStringLiteral("begin"), QString(), QStringLiteral("end.")});
    ASSERT_TRUE(other->PrepareScript());
    TfrxExpressionEvaluator *second = frxGetEvaluator(other.get());
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);

    TfrxBand *band = frx_cast<TfrxBand>(Memo->Parent());
    ASSERT_NE(band, nullptr);
    // Each step moves something, then the memo asks (twice: the second
    // answer may be a remembered one).
    const struct
    {
        const char *Step;
        std::function<void()> Move;
        TfrxExpressionEvaluator *Expected;
    } steps[] = {
        {"where it was made", [] {}, first},
        {"the memo to the other report's band", [&] { Memo->SetParent(otherBand); }, second},
        {"back", [&] { Memo->SetParent(band); }, first},
        {"its band to the other report's page", [&] { band->SetParent(otherPage); }, second},
        {"its band back", [&] { band->SetParent(Page); }, first},
        {"out of every report", [&] { Memo->SetParent(nullptr); }, nullptr},
        {"into its band again", [&] { Memo->SetParent(band); }, first},
        {"the page out of the report", [&] { Page->SetParent(nullptr); }, nullptr},
        {"the page back", [&] { Page->SetParent(R.get()); }, first},
    };
    for (const auto &st : steps) {
        st.Move();
        EXPECT_EQ(Memo->Evaluator(), st.Expected) << st.Step;
        EXPECT_EQ(Memo->Evaluator(), st.Expected) << st.Step << ", asked again";
        EXPECT_EQ(Memo->Report(), st.Expected == first    ? static_cast<TfrxComponent *>(R.get())
                                  : st.Expected == second ? static_cast<TfrxComponent *>(other.get())
                                                          : nullptr)
            << st.Step;
    }
    // The other report goes: its evaluator with it.
    Memo->SetParent(otherBand);
    EXPECT_EQ(Memo->Evaluator(), second);
    Memo->SetParent(band);
    other.reset();
    EXPECT_EQ(Memo->Evaluator(), first);
}

// ---- Data fields ------------------------------------------------------------------------

TEST_F(PrintPathTest, AFieldValueComesBackAsItsScriptValueWouldGiveIt)
{
    // The quick way gives some types as they are: each must equal what the
    // round trip through a script value gives, type included.
    const QList<QVariant> values = {
        QVariant(7),
        QVariant(-2.5),
        QVariant(QStringLiteral("text")),
        QVariant(QString()),
        QVariant(true),
        QVariant(QDate(2026, 3, 1)),
        QVariant(QDateTime(QDate(2026, 3, 1), QTime(12, 30))),
        QVariant(uint(4000000000u)),
        QVariant(qlonglong(1) << 40),
        QVariant(float(1.5f)),
        QVariant(QByteArray("bytes")),
        QVariant(QChar(u'x')),
        QVariant(),
        frxNullValue(),
    };
    QList<QVariantList> rows;
    for (const QVariant &v : values)
        rows << QVariantList{v};
    SetRows(rows);
    Prepare();
    for (const bool convert : {false, true}) {
        R->EngineOptions()->ConvertNulls = convert;
        DS->First();
        for (const QVariant &v : values) {
            const std::string what = (v.isValid() ? v.typeName() : "invalid") + std::string(convert ? ", nulls converted" : "");
            QVariant expected = v;
            if (frxIsNullValue(v) && convert)
                expected = 0; // a numeric field
            expected = frxToQVariant(frxToVariant(expected, nullptr));
            const QVariant got = Eval()->Calc(QStringLiteral("DS.\"N\""));
            EXPECT_EQ(got.typeId(), expected.typeId()) << what;
            if (frxIsNullValue(expected))
                EXPECT_TRUE(frxIsNullValue(got)) << what;
            else
                EXPECT_EQ(got, expected) << what;
            DS->Next();
        }
    }
}

// Also a fault mended: a field name asked while its data set was not there
// (renamed, not yet added) stayed no field for the rest of the run.
TEST_F(PrintPathTest, ANameTakenApartBeforeFollowsItsDataSetRenamedRemovedOrReplaced)
{
    Prepare();
    // One string for every call, as a memo's expression is.
    const QString expr = QStringLiteral("DS.\"N\"");
    auto isField = [&] {
        QVariant v;
        return R->DoGetValue(expr, v) && v == QVariant(10);
    };
    auto calcText = [&]() -> QString {
        try {
            return frxVariantToText(Eval()->Calc(expr));
        } catch (const EfrxError &e) {
            return QStringLiteral("error");
        }
    };
    EXPECT_EQ(calcText(), "10");
    EXPECT_TRUE(isField());

    DS->SetUserName(QStringLiteral("Other"));
    EXPECT_NE(calcText(), "10") << "a renamed data set still answers to its old name";
    EXPECT_FALSE(isField());
    DS->SetUserName(QStringLiteral("ds")); // names are compared without case
    EXPECT_EQ(calcText(), "10");
    DS->SetUserName(QStringLiteral("DS"));
    EXPECT_EQ(calcText(), "10");

    R->DataSets()->Clear();
    EXPECT_NE(calcText(), "10") << "a data set out of the report's list still answers";

    // Another data set under the name in the same place of the list.
    TfrxTestDataSet other(nullptr);
    other.SetUserName(QStringLiteral("DS"));
    other.SetFields({QStringLiteral("N")});
    other.SetRangeEnd(reCount);
    other.SetRangeEndCount(1);
    other.OnGetValue = [](const QString &, QVariant &v) { v = 99; };
    R->DataSets()->Add(&other);
    other.First();
    EXPECT_EQ(calcText(), "99");
    R->DataSets()->Clear();
    R->DataSets()->Add(DS.get());
    EXPECT_EQ(calcText(), "10");
    EXPECT_TRUE(isField());
    R->ClearErrors();
}

TEST_F(PrintPathTest, AFailingDataSetIsAnErrorOfTheMemoLikeAnyOther)
{
    Prepare();
    DS->OnGetValue = [](const QString &, QVariant &) { throw EfrxError(QStringLiteral("the row is gone")); };
    Memo->SetText(QStringLiteral("[DS.\"N\"]"));
    QString raised;
    try {
        PrintRow();
    } catch (const EfrxError &e) {
        raised = e.Message();
        Memo->AfterPrint();
    }
    EXPECT_EQ(raised, "Memo1: the row is gone");
    EXPECT_EQ(R->Errors(), QStringList{raised});
    EXPECT_EQ(Memo->Text(), QStringLiteral("[DS.\"N\"]\r\n"));
}

// ---- The store's bytes ------------------------------------------------------------------------

TEST_F(PrintPathTest, AMemosStoredBytesAreItsDifferenceTextTrimmedInUtf8)
{
    auto *source = new TfrxMemoView(Page);
    source->SetName(QStringLiteral("Source"));
    source->SetBounds(10, 10, 100, 20);
    const QString longNul = QStringLiteral("0123456789012345678901234567890123") + QChar(0) + u'x';
    const struct
    {
        const char *What;
        QString Text;
        std::function<void(TfrxMemoView *)> Change;
    } cases[] = {
        {"plain text", QStringLiteral("Customer 1"), nullptr},
        {"an empty line", QString(), nullptr},
        {"blanks around", QStringLiteral("  x  "), nullptr},
        {"quotes and markup", QStringLiteral("a \"b\" & <c> 'd'"), nullptr},
        {"a NUL in a short text", QStringLiteral("a") + QChar(0) + u'b', nullptr},
        {"a NUL in a long text", longNul, nullptr},
        {"letters beyond ASCII", QStringLiteral("Казань, 東京"), nullptr},
        {"a pair of surrogates", QStringLiteral("x \U0001F600 y"), nullptr},
        {"a lone surrogate", QStringLiteral("x") + QChar(0xD800) + u'y', nullptr},
        {"line breaks", QStringLiteral("one\r\ntwo\r\n"), nullptr},
        {"a control character", QStringLiteral("a\tb\x01"), nullptr},
        {"moved", QStringLiteral("m"), [](TfrxMemoView *m) { m->SetLeft(33); }},
        {"aligned", QStringLiteral("m"), [](TfrxMemoView *m) { m->SetHAlign(haRight); }},
        {"tagged beyond ASCII", QStringLiteral("m"), [](TfrxMemoView *m) { m->SetTagStr(QStringLiteral("Ω ")); }},
        {"aligned down", QStringLiteral("m"), [](TfrxMemoView *m) { m->SetVAlign(vaBottom); }},
        {"not wrapped", QStringLiteral("m \"q\""), [](TfrxMemoView *m) { m->SetWordWrap(false); }},
        {"formatted", QStringLiteral("m"),
         [](TfrxMemoView *m) {
             m->DisplayFormat()->Kind = fkNumeric;
             m->DisplayFormat()->FormatStr = QStringLiteral("%2.2n");
         }},
        {"paragraph breaks", QStringLiteral("m"),
         [](TfrxMemoView *m) {
             m->SetFirstParaBreak(true);
             m->SetLastParaBreak(true);
         }},
        {"everything", QStringLiteral("Ü"),
         [](TfrxMemoView *m) {
             m->SetTop(5);
             m->SetGapX(4);
             m->SetRotation(90);
             m->SetLastParaBreak(true);
         }},
    };
    for (const auto &c : cases) {
        // Two equal memos: one gives its text, the other its bytes.
        TfrxMemoView a(nullptr), b(nullptr);
        for (TfrxMemoView *m : {&a, &b}) {
            m->Assign(source);
            m->Memo().Clear();
            if (!c.Text.isNull())
                m->SetText(c.Text);
            if (c.Change)
                c.Change(m);
        }
        QByteArray expected;
        frxAppendUtf8(expected, QStringView(a.Diff(source)).trimmed());
        QByteArray got;
        b.DiffUtf8(source, got);
        EXPECT_EQ(got, expected) << c.What;
        EXPECT_EQ(b.FirstParaBreak(), a.FirstParaBreak()) << c.What;
        EXPECT_EQ(b.LastParaBreak(), a.LastParaBreak()) << c.What;
    }
    // Appended to what is there.
    TfrxMemoView m(nullptr);
    m.Assign(source);
    m.SetText(QStringLiteral("Customer 1"));
    QByteArray out("x");
    m.DiffUtf8(source, out);
    EXPECT_EQ(out, QByteArray("xu=\"Customer 1\""));
    m.SetHAlign(haRight);
    out = "x";
    m.DiffUtf8(source, out);
    EXPECT_EQ(out, QByteArray("xHAlign=\"1\" u=\"Customer 1\""));
}

} // namespace
