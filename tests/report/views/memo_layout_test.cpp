// Text objects on the page: the text rectangle, measured heights, AutoWidth
// anchoring, drawing with ruled lines, page splitting, prepared-page
// differences and the report file form of formats and highlights.
#include <gtest/gtest.h>

#include <QBuffer>

#include <atomic>
#include <thread>

#include "platform/frxCanvasQt.h"
#include "report/model/frxReport.h"
#include "report/model/frxReportCollections.h"
#include "report/model/frxXMLSerializer.h"
#include "report/views/frxMemoView.h"
#include "tests/report/views/memo_fixture.h"

namespace {

// Text rectangle edges. Right and Bottom are exclusive, one past QRect's inclusive right() and
// bottom().
struct Box
{
    int Left, Top, Right, Bottom;
};

// BeginDraw with a null canvas, the given scales and zero offsets only sets up the geometry, which
// TextRect then reports in device pixels.
Box TextBox(TfrxCustomMemoView &m, double sx, double sy)
{
    m.BeginDraw(nullptr, sx, sy, 0, 0);
    const QRect r = m.TextRect();
    return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

// Four paragraphs of 40 words each, then an empty line and a last paragraph. The number p*100 + w
// makes every word unique, so a word lost or repeated at a part boundary breaks the joined text;
// for example, paragraph 2, word 5 is "слово205".
QString LongText()
{
    QString s;
    for (int p = 0; p < 4; ++p) {
        for (int w = 0; w < 40; ++w)
            s += QStringLiteral("слово%1 ").arg(p * 100 + w);
        s += QStringLiteral("конец\r\n");
    }
    s += QStringLiteral("\r\nпоследний абзац\r\n");
    return s;
}

} // namespace

TEST(MemoGeometry, TextRectangleWithGapsAndFrames)
{
    struct Case
    {
        const char *Name;
        double Scale;
        TfrxFrameTypes Typ;
        double FrameWidth;
        bool Shadow;
        Box Expected;
    };
    // Memo at (10, 20), 100 x 50, GapX 2, GapY 1.
    const Case cases[] = {
        {"no frame", 1, 0, 1, false, {12, 21, 109, 70}},
        // FX 20, FY 40, FX1 220, FY1 140; gaps 4 and 2; (2*3 - 1)/2 = 2.5 -> 2; 2*3/2 = 3.
        {"all sides, width 3, scale 2", 2, frxAllFrameTypes, 3, false, {26, 44, 214, 136}},
        // left: (1 - 1)/2 = 0; bottom: 1/2 = 0.5 -> 0 (halves to even).
        {"left and bottom, width 1", 1, TfrxFrameTypes(frxBit(ftLeft) | frxBit(ftBottom)), 1, false, {12, 21, 109, 70}},
        // top: (4 - 1)/2 = 1.5 -> 2; right: 4/2 = 2.
        {"top and right, width 4", 1, TfrxFrameTypes(frxBit(ftTop) | frxBit(ftRight)), 4, false, {12, 23, 107, 70}},
        // the shadow (4) is taken from the right and the bottom.
        {"shadow", 1, 0, 1, true, {12, 21, 105, 66}},
    };
    // A fresh memo for each case keeps the frame settings of one case out of the next.
    for (const Case &c : cases) {
        TfrxMemoView m(nullptr);
        m.SetBounds(10, 20, 100, 50);
        m.Frame()->SetTyp(c.Typ);
        m.Frame()->SetWidth(c.FrameWidth);
        m.Frame()->SetDropShadow(c.Shadow);
        const Box b = TextBox(m, c.Scale, c.Scale);
        EXPECT_EQ(b.Left, c.Expected.Left) << c.Name;
        EXPECT_EQ(b.Top, c.Expected.Top) << c.Name;
        EXPECT_EQ(b.Right, c.Expected.Right) << c.Name;
        EXPECT_EQ(b.Bottom, c.Expected.Bottom) << c.Name;
    }
}

// The defaults are 2 * GapY = 2 and 2 * GapX = 4. A frame of width 2 on all sides adds the same
// halves as in the text rectangle: (2 - 1)/2 = 0.5 on the leading side and 2/2 = 1 on the trailing
// side.
TEST(MemoGeometry, AdjustedMeasurements)
{
    TfrxMemoView m(nullptr);
    EXPECT_DOUBLE_EQ(m.AdjustCalcHeight(), 2);
    EXPECT_DOUBLE_EQ(m.AdjustCalcWidth(), 4);
    m.Frame()->SetWidth(2);
    m.Frame()->SetTyp(frxAllFrameTypes);
    EXPECT_DOUBLE_EQ(m.AdjustCalcHeight(), 2 + 0.5 + 1);
    EXPECT_DOUBLE_EQ(m.AdjustCalcWidth(), 4 + 0.5 + 1);
    m.Frame()->SetDropShadow(true);
    EXPECT_DOUBLE_EQ(m.AdjustCalcHeight(), 3.5 + 4);
    // The rotation is kept modulo 360 with its sign, so 450 becomes 90 and -370 becomes -10.
    m.SetRotation(450);
    EXPECT_EQ(m.Rotation(), 90);
    m.SetRotation(-370);
    EXPECT_EQ(m.Rotation(), -10);
}

TEST(MemoMeasure, HeightOfOneTwoThreeLines)
{
    // Arial 10 is measured with a height of round(10 * 600 / 72) = 83 units
    // at 600 per inch: 83 / 6.25 = 13.28 report units; a line with the
    // spacing 2 takes 15.28. Gaps add 2 * GapY = 2.
    struct Case
    {
        int Lines;
        double LineSpacing;
        TfrxFrameTypes Frame;
        double Expected;
    };
    const TfrxFrameTypes tb = TfrxFrameTypes(frxBit(ftTop) | frxBit(ftBottom));
    const Case cases[] = {
        {1, 2, 0, 17},  // 15.28 + 2 = 17.28
        {2, 2, 0, 33},  // 30.56 + 2 = 32.56
        {3, 2, 0, 48},  // 45.84 + 2 = 47.84
        {1, 0, 0, 15},  // 13.28 + 2 = 15.28
        {3, 0, 0, 42},  // 39.84 + 2 = 41.84
        {1, 2, tb, 18}, // 17.28 + 0 + 0.5 = 17.78
        {0, 2, 0, 17},  // no text: one empty line still
    };
    for (const Case &c : cases) {
        TfrxMemoView m(nullptr);
        // The height of 10 is below every expected value, so CalcHeight measures the text and does
        // not echo the current height.
        m.SetBounds(0, 0, 300, 10);
        m.SetLineSpacing(c.LineSpacing);
        m.Frame()->SetTyp(c.Frame);
        QStringList lines;
        for (int i = 0; i < c.Lines; ++i)
            lines << QStringLiteral("Line %1").arg(i + 1);
        // With no lines the text is a single "\r\n", the empty memo, which still measures as one
        // line.
        if (c.Lines > 0)
            m.Memo().Assign(lines);
        else
            m.SetText(QStringLiteral("\r\n"));
        // The results are compared exactly with whole numbers, so CalcHeight rounds to the
        // nearest: 32.56 gives 33 and 41.84 gives 42.
        EXPECT_EQ(m.CalcHeight(), c.Expected) << c.Lines << " lines, spacing " << c.LineSpacing;
    }
}

// CalcWidth measures the unwrapped text. Setting the width to it must give one line again, and
// AutoWidth must ignore a narrow width of 20 when measuring height.
TEST(MemoMeasure, WrappedHeightAndUnwrappedWidth)
{
    TfrxMemoView m(nullptr);
    m.SetBounds(0, 0, 60, 10);
    m.SetText(QStringLiteral("aaaa bbbb cccc dddd"));
    const double oneLine = 17;
    EXPECT_GT(m.CalcHeight(), oneLine); // wraps at 60
    const double w = m.CalcWidth();
    m.SetWidth(w);
    EXPECT_EQ(m.CalcHeight(), oneLine); // fits at its own width
    m.SetAutoWidth(true);
    m.SetWidth(20);
    EXPECT_EQ(m.CalcHeight(), oneLine); // AutoWidth measures unwrapped
}

// Drawing an AutoWidth memo shrinks it to the width it needs and keeps one edge fixed: the right
// edge at 100 + 200 = 300 for haRight, the centre at 200 for haCenter, and the left edge at 100
// for haLeft and haBlock.
TEST(MemoAutoWidth, AnchoredByAlignment)
{
    struct Case
    {
        TfrxHAlign Align;
        const char *Name;
    };
    const Case cases[] = {{haLeft, "left"}, {haRight, "right"}, {haCenter, "centre"}, {haBlock, "block"}};
    for (const Case &c : cases) {
        TfrxMemoView m(nullptr);
        m.SetBounds(100, 10, 200, 20);
        m.SetText(QStringLiteral("Hello"));
        m.SetAutoWidth(true);
        m.SetHAlign(c.Align);
        const double need = m.CalcWidth();
        TfrxRecordingCanvas canvas;
        m.Draw(&canvas, 1, 1, 0, 0);
        EXPECT_NEAR(m.Width(), need, 0.5) << c.Name;
        // Below 60 proves the width really shrank from 200 and did not stay at the design width.
        EXPECT_LT(m.Width(), 60) << c.Name;
        switch (c.Align) {
        case haRight: EXPECT_DOUBLE_EQ(m.Left() + m.Width(), 300) << c.Name; break;
        case haCenter: EXPECT_DOUBLE_EQ(m.Left() + m.Width() / 2, 200) << c.Name; break;
        default: EXPECT_DOUBLE_EQ(m.Left(), 100) << c.Name; break;
        }
        ASSERT_EQ(canvas.Texts().size(), 1) << c.Name;
        EXPECT_EQ(canvas.Texts()[0].Text, QStringLiteral("Hello"));
    }
    // A designer shows the design width.
    TfrxMemoView d(nullptr);
    // A memo that is being designed keeps its width of 200 although AutoWidth is on.
    d.SetIsDesigning(true);
    d.SetBounds(100, 10, 200, 20);
    d.SetAutoWidth(true);
    d.SetText(QStringLiteral("Hello"));
    TfrxRecordingCanvas canvas;
    d.Draw(&canvas, 1, 1, 0, 0);
    EXPECT_DOUBLE_EQ(d.Width(), 200);
}

TEST(MemoDraw, TextPlacedInTheTextRectangleAndRuledLines)
{
    TfrxMemoView m(nullptr);
    m.SetBounds(10, 20, 200, 50);
    m.SetText(QStringLiteral("Hello\r\nWorld"));
    m.SetUnderlines(true);
    TfrxRecordingCanvas canvas;
    m.Draw(&canvas, 1, 1, 0, 0);
    ASSERT_EQ(canvas.Texts().size(), 2);
    EXPECT_EQ(canvas.Texts()[0].Text, QStringLiteral("Hello"));
    // The first line starts at Left 10 + GapX 2 = 12 and Top 20 + GapY 1 = 21.
    EXPECT_EQ(canvas.Texts()[0].Origin.x(), 12);
    EXPECT_EQ(canvas.Texts()[0].Origin.y(), 21);
    // The second line lies at least one font height (13.28) lower.
    EXPECT_GT(canvas.Texts()[1].Origin.y(), 21 + 13);
    // Step 15.28; first at 20 + 15.28 + (1 - 2 + 1) = 35.28, then 50.56, 65.84; FY1 = 70.
    QList<int> ys;
    for (const TfrxShapeRecord &s : canvas.Shapes())
        if (s.Op == QLatin1String("line")) {
            ys << s.Bounds.top();
            EXPECT_EQ(s.Bounds.left(), 10);
        }
    // The ruled lines are drawn at rounded positions, 35.28 → 35, 50.56 → 51 and 65.84 → 66, and
    // start at the memo's own left edge of 10, not at the text's.
    EXPECT_EQ(ys, (QList<int>{35, 51, 66}));

    // Rotated: no ruled lines.
    m.SetRotation(90);
    TfrxRecordingCanvas rotated;
    m.Draw(&rotated, 1, 1, 0, 0);
    for (const TfrxShapeRecord &s : rotated.Shapes())
        EXPECT_NE(s.Op, QLatin1String("line"));

    // A designer shows the field reference of a bound memo.
    TMemoTestDataSet ds;
    TfrxMemoView bound(nullptr);
    bound.SetIsDesigning(true);
    bound.SetBounds(0, 0, 300, 20);
    bound.SetDataSet(&ds);
    bound.SetDataField(QStringLiteral("Name"));
    bound.SetText(QStringLiteral("kept"));
    TfrxRecordingCanvas design;
    bound.Draw(&design, 1, 1, 0, 0);
    ASSERT_EQ(design.Texts().size(), 1);
    // The shown text is built from the data set's user name and the field, while the stored text
    // stays "kept".
    EXPECT_EQ(design.Texts()[0].Text, QStringLiteral("[Data.\"Name\"]"));
    EXPECT_EQ(MemoText(bound), QStringLiteral("kept"));
    bound.SetDataSet(nullptr);
}

TEST(MemoDraw, PageCountResolvedWhenDrawn)
{
    TfrxMemoView m(nullptr);
    m.SetBounds(0, 0, 300, 20);
    // The page count in [TotalPages#] is replaced only when the memo is drawn, by the value set
    // with SetTotalPages.
    m.SetText(QStringLiteral("of [TotalPages#]"));
    m.SetTotalPages(9);
    TfrxRecordingCanvas canvas;
    m.Draw(&canvas, 1, 1, 0, 0);
    ASSERT_EQ(canvas.Texts().size(), 1);
    EXPECT_EQ(canvas.Texts()[0].Text, QStringLiteral("of 9"));
}

TEST(MemoSplit, PartsGiveBackTheWholeText)
{
    const QString text = LongText();
    // Three heights give parts of a few lines and of many lines. Each run starts with InitPart,
    // which loads the whole text into PartMemo.
    for (double height : {40.0, 75.0, 200.0}) {
        TfrxMemoView m(nullptr);
        m.SetBounds(0, 0, 150, height);
        m.SetText(text);
        m.InitPart();
        QString joined;
        int parts = 0;
        bool firstBreak = false;
        // Each DrawPart moves the lines that fit into Text and leaves the rest in PartMemo; the
        // cap of 1000 turns a loop that makes no progress into a test failure instead of a hang.
        while (!m.PartMemo().isEmpty() && parts < 1000) {
            const double unused = m.DrawPart();
            EXPECT_GT(unused, 0);
            EXPECT_LE(unused, height);
            QString part = m.Text();
            EXPECT_FALSE(part.isEmpty()) << "height " << height << " part " << parts;
            // A part that ends inside a paragraph gets a closing "\r\n" it did not have in the
            // source, so it is removed before joining.
            if (m.LastParaBreak())
                part.chop(2); // the part ends inside a paragraph
            joined += part;
            // The flags travel with the prepared part.
            const QString diff = m.Diff(&m);
            EXPECT_EQ(diff.contains(QStringLiteral("FirstParaBreak=\"1\"")), firstBreak);
            // After Diff, FirstParaBreak holds this part's LastParaBreak, so the next part's diff
            // must write FirstParaBreak exactly when this part ended inside a paragraph.
            firstBreak = m.FirstParaBreak();
            ++parts;
        }
        EXPECT_GT(parts, 1);
        EXPECT_LT(parts, 1000);
        EXPECT_EQ(joined, text) << "height " << height;
    }
}

TEST(MemoSplit, TooLowForOneLineStillProgresses)
{
    TfrxMemoView m(nullptr);
    m.SetBounds(0, 0, 150, 6); // lower than one line
    m.SetText(QStringLiteral("one\r\ntwo\r\nthree"));
    m.InitPart();
    // The first part may place nothing (the engine then starts a new page);
    // a second part without progress places one line anyway.
    EXPECT_DOUBLE_EQ(m.DrawPart(), 6);
    EXPECT_EQ(m.Text(), QString());
    QStringList placed;
    int calls = 0;
    while (!m.PartMemo().isEmpty() && calls < 20) {
        m.DrawPart();
        if (!m.Text().isEmpty())
            placed << MemoText(m);
        ++calls;
    }
    EXPECT_EQ(placed, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    // Forcing lines in does not grow the memo; its height stays 6.
    EXPECT_DOUBLE_EQ(m.Height(), 6);
}

TEST(MemoDiff, AttributeOrderAndFlags)
{
    TfrxMemoView ref(nullptr);
    TfrxMemoView m(nullptr);
    m.SetAutoWidth(true);
    m.SetCharSpacing(1.5);
    m.SetGapX(3);
    m.SetGapY(0.5);
    m.SetHAlign(haCenter);
    m.SetLineSpacing(4);
    m.SetUseDefaultCharset(true);
    m.SetText(QStringLiteral("a\r\n\"b\""));
    m.SetParagraphGap(7);
    m.SetRotation(90);
    m.SetRTLReading(true);
    m.SetUnderlines(true);
    m.SetVAlign(vaBottom);
    m.SetWordWrap(false);
    m.DisplayFormat()->Kind = fkNumeric;
    m.DisplayFormat()->DecimalSeparator = QStringLiteral(",");
    m.DisplayFormat()->FormatStr = QStringLiteral("%2.2f");
    m.SetFirstParaBreak(true);
    m.SetLastParaBreak(true);
    // Enumerations are written as their numbers, the text goes as u with CR, LF and quote escaped
    // as character references, and the format fields are written as DisplayFormat.* attributes
    // because there is only one format.
    const QString own = QStringLiteral(
        " AutoWidth=\"1\" CharSpacing=\"1.5\" GapX=\"3\" GapY=\"0.5\" HAlign=\"2\" LineSpacing=\"4\""
        " UseDefaultCharset=\"1\" u=\"a&#13;&#10;&#34;b&#34;\" ParagraphGap=\"7\" Rotation=\"90\""
        " RTLReading=\"1\" Underlines=\"1\" VAlign=\"1\" WordWrap=\"0\" DisplayFormat.Kind=\"1\""
        " DisplayFormat.DecimalSeparator=\",\" DisplayFormat.FormatStr=\"%2.2f\" FirstParaBreak=\"1\""
        " LastParaBreak=\"1\"");
    const QString d = m.Diff(&ref);
    EXPECT_TRUE(d.endsWith(own)) << d.toStdString();
    // Diff writes both flags, then moves LastParaBreak into FirstParaBreak and clears
    // LastParaBreak. The second Diff therefore writes only FirstParaBreak and then clears it.
    EXPECT_TRUE(m.FirstParaBreak());
    EXPECT_FALSE(m.LastParaBreak());
    const QString d2 = m.Diff(&ref);
    EXPECT_TRUE(d2.endsWith(QStringLiteral("FormatStr=\"%2.2f\" FirstParaBreak=\"1\""))) << d2.toStdString();
    EXPECT_FALSE(m.FirstParaBreak());

    // Equal memos: only the text; tiny differences are not written.
    TfrxMemoView same(nullptr);
    // A difference of 0.00001 from the default GapX of 2 is too small to be written.
    same.SetGapX(2.00001);
    // The u attribute is always written, even when the text is empty.
    EXPECT_EQ(same.Diff(&ref), QStringLiteral(" u=\"\""));
    same.SetText(QStringLiteral("one line"));
    EXPECT_EQ(same.Diff(&ref), QStringLiteral(" u=\"one line\""));
    // Two formats: no DisplayFormat attributes.
    same.Formats().Add()->Kind = fkNumeric;
    same.Formats().Add();
    // With two formats, DisplayFormat.* would be ambiguous, so nothing of it is written.
    EXPECT_FALSE(same.Diff(&ref).contains(QStringLiteral("DisplayFormat")));
}

TEST(MemoDiff, PreparedFormReadsBack)
{
    // Registers the memo classes before any reading from XML.
    frxRegisterMemoClasses();
    TfrxMemoView ref(nullptr);
    TfrxMemoView m(nullptr);
    m.SetText(QStringLiteral("x & y\r\nz"));
    m.SetHAlign(haRight);
    m.SetGapX(5);
    m.SetFirstParaBreak(true);
    const QString d = m.Diff(&ref);
    TfrxMemoView back(nullptr);
    TfrxXMLSerializer s;
    // The diff string is read back as attributes onto a fresh memo; the "&" in the text must
    // survive its escaping.
    s.XMLToObj(d, &back);
    EXPECT_TRUE(s.Errors().isEmpty()) << s.Errors().join(u'\n').toStdString();
    EXPECT_EQ(MemoText(back), QStringLiteral("x & y\r\nz"));
    EXPECT_EQ(back.HAlign(), haRight);
    EXPECT_DOUBLE_EQ(back.GapX(), 5);
    EXPECT_TRUE(back.FirstParaBreak());
}

TEST(MemoStorage, FormatsAndHighlightsRoundTrip)
{
    frxRegisterMemoClasses();
    struct Case
    {
        int Formats;
        int Highlights;
    };
    // The cases cover one item of each kind, several of each, none, and several formats with no
    // highlights. Kinds cycle through 1, 2 and 3 by 1 + i % 3.
    for (const Case c : {Case{1, 1}, Case{3, 2}, Case{0, 0}, Case{2, 0}}) {
        TfrxMemoView m(nullptr);
        m.SetBounds(1, 2, 100, 20);
        m.SetText(QStringLiteral("[A] [B]\r\nвторая"));
        m.SetExpressionDelimiters(QStringLiteral("<<,>>"));
        m.SetGapX(3);
        for (int i = 0; i < c.Formats; ++i) {
            TfrxFormat *f = m.Formats().Add();
            f->Kind = TfrxFormatKind(1 + i % 3);
            f->FormatStr = QStringLiteral("%2.%1f").arg(i);
            f->DecimalSeparator = QStringLiteral(",");
            f->ThousandSeparator = QStringLiteral(" ");
        }
        for (int i = 0; i < c.Highlights; ++i) {
            TfrxHighlight *h = m.Highlights().Add();
            h->Condition = QStringLiteral("Value > %1").arg(i);
            h->Font()->SetColor(clBlue);
            h->ApplyFrame = true;
            h->Visible = false;
            h->SetFillType(ftGradient);
            frx_cast<TfrxGradientFill>(h->Fill())->SetStartColor(clYellow);
            h->Frame()->SetTyp(frxAllFrameTypes);
        }
        QBuffer buf;
        buf.open(QIODevice::ReadWrite);
        m.SaveToStream(&buf);
        const QByteArray xml = buf.data();
        // More than one item is stored as a nested element; exactly one is stored as flat
        // DisplayFormat.* or Highlight.* attributes; none writes neither form.
        EXPECT_EQ(xml.contains("<Formats>"), c.Formats > 1) << xml.constData();
        EXPECT_EQ(xml.contains("<Highlights>"), c.Highlights > 1) << xml.constData();
        EXPECT_EQ(xml.contains("DisplayFormat."), c.Formats == 1) << xml.constData();
        EXPECT_EQ(xml.contains("Highlight.Condition"), c.Highlights == 1) << xml.constData();

        // Element names in any letter case.
        QByteArray other = xml;
        // The replacement covers opening and closing tags alike, so reading must match element
        // names whatever their letter case.
        other.replace("Formats>", "fORMATS>").replace("Highlights>", "HIGHLIGHTS>");
        QBuffer in(&other);
        in.open(QIODevice::ReadOnly);
        TfrxMemoView back(nullptr);
        back.LoadFromStream(&in);
        EXPECT_EQ(MemoText(back), QStringLiteral("[A] [B]\r\nвторая"));
        EXPECT_EQ(back.ExpressionDelimiters(), QStringLiteral("<<,>>"));
        EXPECT_DOUBLE_EQ(back.GapX(), 3);
        ASSERT_EQ(back.Formats().Count(), c.Formats);
        for (int i = 0; i < c.Formats; ++i) {
            const TfrxFormat *f = back.Formats().Items(i);
            EXPECT_EQ(f->Kind, TfrxFormatKind(1 + i % 3));
            EXPECT_EQ(f->FormatStr, QStringLiteral("%2.%1f").arg(i));
            EXPECT_EQ(f->DecimalSeparator, QStringLiteral(","));
            EXPECT_EQ(f->ThousandSeparator, QStringLiteral(" "));
        }
        ASSERT_EQ(back.Highlights().Count(), c.Highlights);
        for (int i = 0; i < c.Highlights; ++i) {
            const TfrxHighlight *h = back.Highlights().Items(i);
            EXPECT_EQ(h->Condition, QStringLiteral("Value > %1").arg(i));
            EXPECT_EQ(h->Font()->Color(), clBlue);
            EXPECT_TRUE(h->ApplyFrame);
            EXPECT_FALSE(h->Visible);
            ASSERT_EQ(h->FillType(), ftGradient);
            EXPECT_EQ(frx_cast<TfrxGradientFill>(h->Fill())->StartColor(), clYellow);
            EXPECT_EQ(h->Frame()->Typ(), frxAllFrameTypes);
        }
    }
}

TEST(MemoStorage, DefaultsNotWrittenAndSysMemo)
{
    frxRegisterMemoClasses();
    TfrxMemoView m(nullptr);
    TfrxHighlight *h = m.Highlights().Add(); // one highlight without a condition: not stored
    (void)h;
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    m.SaveToStream(&buf);
    const QByteArray xml = buf.data();
    for (const char *name : {"GapX", "GapY", "LineSpacing", "CharSpacing", "ParagraphGap", "ExpressionDelimiters",
                             "Highlight.", "AllowExpressions", "WordWrap", "Color=", "BrushStyle"})
        EXPECT_FALSE(xml.contains(name)) << name << " in " << xml.constData();
    // Text is written even when it is empty, unlike the default-valued properties checked just
    // above.
    EXPECT_TRUE(xml.contains("Text=\"\"")) << xml.constData();

    TfrxSysMemoView s(nullptr);
    // The system memo leaves out AllowExpressions and has HideZeros, so its property list differs
    // from the plain memo's.
    EXPECT_EQ(s.ClassInfo().FindProp(u"AllowExpressions"), nullptr);
    EXPECT_NE(s.ClassInfo().FindProp(u"HideZeros"), nullptr);
    EXPECT_NE(s.GetDescription(), m.GetDescription());
    // FillType stands before Fill, so that reading sets the kind first.
    const auto &props = m.ClassInfo().Props;
    int fillType = -1, fill = -1;
    for (int i = 0; i < int(props.size()); ++i) {
        if (props[size_t(i)].Name == QLatin1String("FillType"))
            fillType = i;
        if (props[size_t(i)].Name == QLatin1String("Fill"))
            fill = i;
    }
    EXPECT_LT(fillType, fill);
}

TEST(MemoStorage, CompactStringsKeepSeveralFormatsAndHighlights)
{
    frxRegisterMemoClasses();
    TfrxMemoView m(nullptr);
    m.SetText(QStringLiteral("x"));
    for (int i = 0; i < 2; ++i) {
        TfrxFormat *f = m.Formats().Add();
        f->Kind = fkNumeric;
        f->FormatStr = QStringLiteral("%2.%1f").arg(i);
        TfrxHighlight *h = m.Highlights().Add();
        h->Condition = QStringLiteral("A = \"%1\"\r\nB").arg(i);
    }
    TfrxXMLSerializer s;
    // In the compact string form, several formats and highlights go into PropData. A condition
    // with quotes and CR LF must read back unchanged.
    const QString text = s.WriteComponentStr(&m);
    EXPECT_TRUE(text.contains(QStringLiteral("PropData="))) << text.toStdString();
    TfrxMemoView owner(nullptr);
    std::unique_ptr<TfrxComponent> back(s.ReadComponentStr(&owner, text));
    auto *b = frx_cast<TfrxMemoView>(back.get());
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Formats().Count(), 2);
    EXPECT_EQ(b->Formats().Items(1)->FormatStr, QStringLiteral("%2.1f"));
    EXPECT_EQ(b->Formats().Items(1)->Kind, fkNumeric);
    ASSERT_EQ(b->Highlights().Count(), 2);
    EXPECT_EQ(b->Highlights().Items(1)->Condition, QStringLiteral("A = \"1\"\r\nB"));
}

TEST(MemoReport, StyleAndPublishedValue)
{
    TfrxReport report;
    TfrxStyleItem *style = report.Styles()->Add();
    style->SetName(QStringLiteral("Warning"));
    style->Color = clYellow;
    style->Font()->SetStyle(fsBoldBit);
    auto *m = new TfrxMemoView(&report);
    // The style name is matched without regard to letter case, so "warning" finds "Warning" and
    // applies its colour and bold font.
    m->SetStyle(QStringLiteral("warning"));
    EXPECT_EQ(m->Color(), clYellow);
    EXPECT_TRUE(m->Font()->HasStyle(fsBold));
    // The name is kept, but the colour from the earlier style stays.
    m->SetStyle(QStringLiteral("absent")); // nothing for an absent style
    EXPECT_EQ(m->Style(), QStringLiteral("absent"));
    EXPECT_EQ(m->Color(), clYellow);

    // The report's own layout object (a report attaches one of its own).
    EXPECT_NE(&m->DrawTextObject(), &frxDrawText());
    TfrxDrawText own;
    frxSetReportDrawText(&report, &own);
    EXPECT_EQ(&m->DrawTextObject(), &own);
    m->SetText(QStringLiteral("a\r\nb"));
    // Two lines at the default font and spacing: 32.56 rounds to 33, as in the height cases above.
    EXPECT_EQ(m->CalcHeight(), 33);
    // Passing null drops the report's override, and the memo falls back to the shared frxDrawText.
    frxSetReportDrawText(&report, nullptr);
    EXPECT_EQ(&m->DrawTextObject(), &frxDrawText());

    TMemoTestEvaluator eval;
    m->SetEvaluator(&eval);
    m->SetText(QStringLiteral("[7]"));
    EXPECT_EQ(RunRow(*m), QStringLiteral("7"));
    EXPECT_EQ(report.LocalValue, QVariant(7.0));
}

TEST(MemoText, WrapTextAndAnsiText)
{
    TfrxMemoView m(nullptr);
    m.SetBounds(0, 0, 60, 100);
    m.SetAllowHTMLTags(true);
    m.SetText(QStringLiteral("<b>aaaa</b> bbbb cccc"));
    // With HTML tags allowed, WrapText(true) breaks the text at the width of 60 and removes the
    // tags. WrapText(false) only removes them, and both leave Text unchanged.
    const QString wrapped = m.WrapText(true);
    EXPECT_GT(wrapped.count(QStringLiteral("\r\n")), 1) << wrapped.toStdString();
    EXPECT_FALSE(wrapped.contains(u'<'));
    EXPECT_EQ(m.WrapText(false), QStringLiteral("aaaa bbbb cccc\r\n"));
    EXPECT_EQ(MemoText(m), QStringLiteral("<b>aaaa</b> bbbb cccc"));
    m.SetAnsiText(QStringLiteral("Текст"));
    // AnsiText reads the text back with the closing line break.
    EXPECT_EQ(m.AnsiText(), QStringLiteral("Текст\r\n"));
}

TEST(MemoReport, FlowToStoredByName)
{
    frxRegisterMemoClasses();
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    {
        TfrxReport report;
        auto *a = new TfrxMemoView(&report);
        a->SetName(QStringLiteral("MemoA"));
        auto *b = new TfrxMemoView(&report);
        b->SetName(QStringLiteral("MemoB"));
        a->SetFlowTo(b);
        report.SaveToStream(&buf);
    }
    // The FlowTo link is stored as the target's name and is resolved to the object again on load.
    EXPECT_TRUE(buf.data().contains("FlowTo=\"MemoB\"")) << buf.data().constData();
    buf.seek(0);
    TfrxReport back;
    back.LoadFromStream(&buf);
    auto *a = frx_cast<TfrxMemoView>(back.FindObject(QStringLiteral("MemoA")));
    auto *b = frx_cast<TfrxMemoView>(back.FindObject(QStringLiteral("MemoB")));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->FlowTo(), b);
    // Deleting the target clears the reference, so FlowTo never points at a deleted memo.
    delete b; // the reference goes with its target
    EXPECT_EQ(a->FlowTo(), nullptr);
}

TEST(MemoMeasure, SharedLayoutObjectIsLockedPerMemo)
{
    // Two memos of different fonts measured at the same time on two threads
    // through the one shared layout object always get their own heights.
    TfrxMemoView small(nullptr), large(nullptr);
    small.SetBounds(0, 0, 100, 10);
    large.SetBounds(0, 0, 100, 10);
    small.SetText(QStringLiteral("a\r\nb"));
    large.SetText(QStringLiteral("a\r\nb\r\nc\r\nd"));
    TFont big;
    big.SetSize(20);
    large.SetFont(&big);
    const double hs = small.CalcHeight(), hl = large.CalcHeight();
    ASSERT_NE(hs, hl);
    // Atomic because both threads count mismatches at the same time.
    std::atomic<int> wrong{0};
    auto run = [&wrong](TfrxMemoView *m, double expected) {
        for (int i = 0; i < 300; ++i)
            if (m->CalcHeight() != expected)
                ++wrong;
    };
    // Each thread measures its memo 300 times. A height from the other memo's font would show up
    // as a mismatch.
    std::thread t1(run, &small, hs), t2(run, &large, hl);
    t1.join();
    t2.join();
    EXPECT_EQ(wrong.load(), 0);
}
