// The view base: device rectangle and background, URL forms, tag and
// hyperlink expressions during a run, derived properties, data binding,
// the stored form and the difference text; the evaluator helpers.
#include <gtest/gtest.h>

#include <QBuffer>

#include <memory>

#include "report/model/frxFrames.h"
#include "report/model/frxPages.h"
#include "report/model/frxXMLSerializer.h"
#include "report/views/frxPictureView.h"
#include "report/views/frxSubreport.h"
#include "report/views/frxViews.h"
#include "tests/report/views/view_fixture.h"

using frxtest::px;
using frxtest::render;

namespace {

// The simplest concrete view: the base drawing.
class TTestView : public TfrxView
{
public:
    // Forwards the owner to TfrxView; the three accessors below expose the protected device-space
    // fields that BeginDraw fills, so the tests can read what it computed.
    explicit TTestView(TfrxComponent *owner = nullptr) : TfrxView(owner) {}
    int DX() const { return FDX; }
    int DY() const { return FDY; }
    int FrameWidth() const { return FFrameWidth; }
};

} // namespace

// BeginDraw maps each edge of the bounds to device pixels as coordinate * scale + offset, rounded:
// the right edge 10 + 30.4 = 40.4 gives 40.4 * 2 + 5 = 85.8, which becomes 86.
TEST(ViewTest, BeginDrawMapsToDevicePixels)
{
    TTestView v;
    v.SetBounds(10, 20, 30.4, 40);
    TfrxImageCanvas c(200, 200);
    v.BeginDraw(&c, 2, 1.5, 5, 7);
    EXPECT_EQ(v.X(), 25);   // 10 * 2 + 5
    EXPECT_EQ(v.Y(), 37);   // 20 * 1.5 + 7
    EXPECT_EQ(v.X1(), 86);  // 40.4 * 2 + 5 = 85.8
    EXPECT_EQ(v.Y1(), 97);  // 60 * 1.5 + 7
    // 61 equals X1 - X, that is 86 - 25.
    EXPECT_EQ(v.DX(), 61);
    EXPECT_EQ(v.FrameWidth(), 2);

    // A shadow makes the object smaller on the right and at the bottom.
    v.Frame()->SetDropShadow(true);
    // BeginDraw recomputes every edge from the bounds on each call, so this second call sees the
    // shadow. X1 drops by 8 pixels at scale 2 and Y1 by 6 at scale 1.5, the same 4 object units in
    // both directions.
    v.BeginDraw(&c, 2, 1.5, 5, 7);
    EXPECT_EQ(v.X1(), 78);
    EXPECT_EQ(v.Y1(), 91);
}

// With no frame sides the fill spans the bounds exactly: left 20 and width 60 give pixels 20..79.
// With sides it grows by half the frame width, 4 / 2 = 2, to 18..81, so it meets the middle of
// each frame line.
TEST(ViewTest, BackgroundReachesTheMiddleOfTheFrame)
{
    TTestView v;
    v.SetBounds(20, 20, 60, 60);
    v.SetColor(clRed);
    v.Frame()->SetColor(clBlue);
    v.Frame()->SetWidth(4);
    // Without frame sides the fill covers 20..79.
    QImage img = render(100, 100, [&](TfrxCanvas *c) { v.Draw(c, 1, 1, 0, 0); });
    EXPECT_EQ(px(img, 20, 20), clRed);
    EXPECT_EQ(px(img, 79, 79), clRed);
    EXPECT_EQ(px(img, 80, 50), clWhite);
    EXPECT_EQ(px(img, 19, 50), clWhite);
    // With sides the fill grows under them; the frame is drawn over it.
    v.Frame()->SetTyp(frxAllFrameTypes);
    v.Frame()->SetColor(clNone);
    img = render(100, 100, [&](TfrxCanvas *c) { v.Draw(c, 1, 1, 0, 0); });
    EXPECT_EQ(px(img, 18, 50), clRed);
    EXPECT_EQ(px(img, 17, 50), clWhite);
    EXPECT_EQ(px(img, 81, 50), clRed);
    EXPECT_EQ(px(img, 82, 50), clWhite);
    // With a visible colour the frame line is drawn over the fill at x 20, while the inside keeps
    // the fill colour.
    v.Frame()->SetColor(clBlue);
    img = render(100, 100, [&](TfrxCanvas *c) { v.Draw(c, 1, 1, 0, 0); });
    EXPECT_EQ(px(img, 20, 50), clBlue);
    EXPECT_EQ(px(img, 50, 50), clRed);
}

// A thick horizontal line is spread across Width rows around its y. For an even width the extra
// row goes on the negative side, so width 4 covers y-2..y+1, and a width of 0 draws like a width
// of 1.
TEST(ViewTest, DrawLineOffsets)
{
    // Width 4: offsets -2 .. +1; width 3: -1 .. +1; width 0 counts as 1.
    struct Case
    {
        int Width, First, Last;
    };
    for (const Case &c : {Case{4, -2, 1}, Case{3, -1, 1}, Case{0, 0, 0}, Case{1, 0, 0}}) {
        // Each case renders a fresh image, so rows left by an earlier width cannot leak into the
        // next check.
        const QImage img = render(60, 60, [&](TfrxCanvas *cv) { frxDrawThickLine(cv, 10, 30, 50, 30, c.Width); });
        // This loop probes four rows on each side of y = 30 at x = 30. A pixel must be black
        // exactly when its offset lies in First..Last.
        for (int d = -4; d <= 4; ++d)
            EXPECT_EQ(px(img, 30, 30 + d) == clBlack, d >= c.First && d <= c.Last) << c.Width << " " << d;
        EXPECT_EQ(px(img, 50, 30), clWhite); // the end point is not drawn
    }
    // Higher than wide: offsets across.
    const QImage img = render(60, 60, [&](TfrxCanvas *cv) { frxDrawThickLine(cv, 30, 10, 30, 50, 2); });
    // The vertical line has width 2, so its offsets run across x instead. They are -1 and 0 around
    // x = 30, which makes columns 29 and 30 black and 31 white.
    EXPECT_EQ(px(img, 29, 20), clBlack);
    EXPECT_EQ(px(img, 30, 20), clBlack);
    EXPECT_EQ(px(img, 31, 20), clWhite);
}

// SetURL turns its text into hyperlink data. A leading '@' gives a page number and '#' an anchor,
// and the prefix is dropped from Value. Any other text becomes a URL, kept whole including any '#'
// inside it.
TEST(ViewTest, UrlForms)
{
    struct Case
    {
        QString Url;
        TfrxHyperlinkKind Kind;
        QString Value;
    };
    // The last case shows the page-number text being cut to 255 characters: 300 digits go in and
    // 255 come out.
    const Case cases[] = {
        {QStringLiteral("@5"), hkPageNumber, QStringLiteral("5")},
        {QStringLiteral("#chapter"), hkAnchor, QStringLiteral("chapter")},
        {QStringLiteral("http://x.org/a#b"), hkURL, QStringLiteral("http://x.org/a#b")},
        {QStringLiteral("@") + QString(300, u'1'), hkPageNumber, QString(255, u'1')},
    };
    for (const Case &c : cases) {
        TTestView v;
        v.SetURL(c.Url);
        EXPECT_EQ(v.Hyperlink()->Kind, c.Kind) << c.Url.toStdString();
        EXPECT_EQ(v.Hyperlink()->Value, c.Value);
        // URL only writes into Hyperlink and stores nothing itself, so it always reads back empty
        // here.
        EXPECT_EQ(v.URL(), QString());
    }
}

// BeforePrint makes the view the evaluator's current object. GetData then replaces every bracketed
// expression in TagStr and Hyperlink.Value with its value, and AfterPrint puts back the texts the
// view had before the run.
TEST(ViewTest, TagAndHyperlinkDuringARun)
{
    frxtest::TTableEvaluator ev;
    ev.Values.insert(QStringLiteral("1+1"), 2);
    ev.Values.insert(QStringLiteral("Name"), QStringLiteral("[not again]"));
    TTestView v;
    v.SetEvaluator(&ev);
    v.SetTagStr(QStringLiteral("a[1+1]b"));
    v.Hyperlink()->Value = QStringLiteral("x[Name]y");
    v.BeforePrint();
    EXPECT_EQ(ev.Current, &v);
    v.GetData();
    EXPECT_EQ(v.TagStr(), QStringLiteral("a2b"));
    EXPECT_EQ(v.Hyperlink()->Value, QStringLiteral("x[not again]y")); // inserted text is not scanned again
    v.AfterPrint();
    EXPECT_EQ(v.TagStr(), QStringLiteral("a[1+1]b"));
    EXPECT_EQ(v.Hyperlink()->Value, QStringLiteral("x[Name]y"));
}

// When Hyperlink.Expression is set, GetData evaluates it and stores the result as a string literal
// of the evaluator's script language. PascalScript uses single quotes and doubles any inner quote.
// C++Script and JScript use double quotes with backslash escapes for quotes and backslashes.
// BasicScript doubles an inner double quote.
TEST(ViewTest, HyperlinkExpressionQuotedByScriptLanguage)
{
    struct Case
    {
        QString Language, Text, Expected;
    };
    const Case cases[] = {
        {QStringLiteral("PascalScript"), QStringLiteral("a\"b"), QStringLiteral("'a\"b'")},
        {QStringLiteral("PascalScript"), QStringLiteral("it's"), QStringLiteral("'it''s'")},
        {QStringLiteral("C++Script"), QStringLiteral("a\"b"), QStringLiteral("\"a\\\"b\"")},
        {QStringLiteral("JScript"), QStringLiteral("c:\\x\""), QStringLiteral("\"c:\\\\x\\\"\"")},
        {QStringLiteral("BasicScript"), QStringLiteral("a\"b"), QStringLiteral("\"a\"\"b\"")},
    };
    for (const Case &c : cases) {
        frxtest::TTableEvaluator ev;
        ev.Language = c.Language;
        ev.Values.insert(QStringLiteral("E"), c.Text);
        TTestView v;
        v.SetEvaluator(&ev);
        v.Hyperlink()->Expression = QStringLiteral("E");
        v.BeforePrint();
        v.GetData();
        EXPECT_EQ(v.Hyperlink()->Value, c.Expected) << c.Language.toStdString();
        // Value was empty before the run, so AfterPrint empties it again.
        v.AfterPrint();
        EXPECT_EQ(v.Hyperlink()->Value, QString());
    }
    // A number is not quoted.
    frxtest::TTableEvaluator ev;
    // A numeric result is written as plain text without quotes. This part calls GetData without
    // BeforePrint, so the evaluation does not depend on it.
    ev.Values.insert(QStringLiteral("N"), 12);
    TTestView v;
    v.SetEvaluator(&ev);
    v.Hyperlink()->Expression = QStringLiteral("N");
    v.GetData();
    EXPECT_EQ(v.Hyperlink()->Value, QStringLiteral("12"));
}

// frxExpandVariables replaces each bracketed span with the evaluator's value as text. The closing
// bracket is found by frxFindClosingBracket, which counts nested brackets and skips brackets
// inside quotes. An unclosed bracket, or a null evaluator, leaves the text as it is.
TEST(ViewTest, ExpandVariablesBrackets)
{
    frxtest::TTableEvaluator ev;
    ev.Values.insert(QStringLiteral("a[1]"), QStringLiteral("X"));
    ev.Values.insert(QStringLiteral("'x]'"), QStringLiteral("Q"));
    EXPECT_EQ(frxExpandVariables(QStringLiteral("<[a[1]]>"), &ev), QStringLiteral("<X>"));   // nesting
    EXPECT_EQ(frxExpandVariables(QStringLiteral("<['x]']>"), &ev), QStringLiteral("<Q>"));   // quotes
    EXPECT_EQ(frxExpandVariables(QStringLiteral("open [a"), &ev), QStringLiteral("open [a")); // unclosed
    EXPECT_EQ(frxExpandVariables(QStringLiteral("[a][b]"), nullptr), QStringLiteral("[a][b]"));
    // In [\"]\"] the ']' at index 2 lies inside double quotes and is skipped, so the match is the
    // final ']' at index 4.
    EXPECT_EQ(frxFindClosingBracket(QStringLiteral("[\"]\"]"), 0), 4);
    // frxVariantToText writes a whole double without a decimal part and true as True. A null
    // variant gives empty text.
    EXPECT_EQ(frxVariantToText(QVariant(2.0)), QStringLiteral("2"));
    EXPECT_EQ(frxVariantToText(QVariant(2.5)), QStringLiteral("2.5"));
    EXPECT_EQ(frxVariantToText(QVariant(true)), QStringLiteral("True"));
    EXPECT_EQ(frxVariantToText(QVariant()), QString());
}

TEST(ViewTest, EvaluatorAttachedToAnObject)
{
    TTestView holder, v;
    frxtest::TTableEvaluator ev;
    // With no report and no evaluator set, GetData has nothing to evaluate with, so the bracketed
    // tag stays as written.
    EXPECT_EQ(v.Evaluator(), nullptr); // no report, none set: expressions stay
    v.SetTagStr(QStringLiteral("[x]"));
    v.GetData();
    EXPECT_EQ(v.TagStr(), QStringLiteral("[x]"));
    // frxSetEvaluator attaches an evaluator to the given object, and passing null detaches it
    // again.
    frxSetEvaluator(&holder, &ev);
    EXPECT_EQ(frxGetEvaluator(&holder), &ev);
    frxSetEvaluator(&holder, nullptr);
    EXPECT_EQ(frxGetEvaluator(&holder), nullptr);
}

// Color and BrushStyle are read through the current fill. A brush fill gives its own values. A
// gradient reads back gray 128,128,128 whatever Color is set to, and a glass fill reads clNone.
TEST(ViewTest, DerivedProperties)
{
    TTestView v;
    EXPECT_EQ(v.FillType(), ftBrush);
    EXPECT_EQ(v.Color(), clNone);
    v.SetColor(clRed);
    EXPECT_EQ(v.Color(), clRed);
    v.SetBrushStyle(bsCross);
    EXPECT_EQ(v.BrushStyle(), bsCross);

    v.SetFillType(ftGradient);
    EXPECT_EQ(v.FillType(), ftGradient);
    EXPECT_EQ(v.Color(), frxRGB(128, 128, 128));
    EXPECT_EQ(v.BrushStyle(), bsClear);
    v.SetColor(clBlue); // ignored by a gradient
    EXPECT_EQ(v.Color(), frxRGB(128, 128, 128));

    TfrxGlassFill glass;
    glass.SetColor(clRed);
    // The fill type follows the fill object passed to SetFill, here glass.
    v.SetFill(&glass);
    EXPECT_EQ(v.FillType(), ftGlass);
    EXPECT_EQ(static_cast<TfrxGlassFill *>(v.Fill())->Color(), clRed);
    EXPECT_EQ(v.Color(), clNone);

    // Back to a brush: a new one, not the brush set before the gradient.
    v.SetFillType(ftBrush);
    EXPECT_EQ(v.FillType(), ftBrush);
    EXPECT_EQ(v.Color(), clNone);
    // The fresh brush starts solid with a black fore colour and no background colour.
    EXPECT_EQ(v.BrushStyle(), bsSolid);
    EXPECT_EQ(static_cast<TfrxBrushFill *>(v.Fill())->ForeColor(), clBlack);

    EXPECT_TRUE(v.Printable());
    // Printable is kept as the print bit of Visibility. Clearing it leaves the preview and export
    // bits, and setting it again restores all bits.
    v.SetPrintable(false);
    EXPECT_EQ(v.Visibility(), frxBit(vsPreview) | frxBit(vsExport));
    v.SetPrintable(true);
    EXPECT_EQ(v.Visibility(), frxAllVisibility);

    v.SetAlign(baClient);
    EXPECT_EQ(v.GetAlign(), baClient);
    EXPECT_TRUE(v.HasComponentStyle(csDefaultDiff));
}

namespace {

// A data source as far as views are concerned: a component of a class named
// TfrxDataSet with a published UserName.
class TTestDataSet : public TfrxComponent
{
public:
    explicit TTestDataSet(TfrxComponent *owner = nullptr) : TfrxComponent(owner) {}
    QString UserName;
    // Views recognise a data source by its class info. It names this class TfrxDataSet, derives it
    // from TfrxComponent and declares UserName as a string property.
    static const TfrxClassInfo &StaticClassInfo()
    {
        static const TfrxClassInfo info = [] {
            TfrxClassInfo i;
            i.ClassName = QStringLiteral("TfrxDataSet");
            i.Parent = &TfrxComponent::StaticClassInfo();
            i.IsComponent = true;
            TfrxDeclare<TTestDataSet> d(i);
            d.Str("UserName", [](const TTestDataSet &s) { return s.UserName; },
                  [](TTestDataSet &s, const QString &v) { s.UserName = v; });
            return i;
        }();
        return info;
    }
    // ClassInfo returns the same static info, so a lookup through a base pointer sees the
    // TfrxDataSet name.
    const TfrxClassInfo &ClassInfo() const override { return StaticClassInfo(); }
};

} // namespace

// With a source and a field set, IsDataField is true. After the source is destroyed, DataSet
// becomes null and IsDataField false, while the name read earlier remains.
TEST(ViewTest, DataSetLink)
{
    TTestView v;
    auto ds = std::make_unique<TTestDataSet>();
    ds->UserName = QStringLiteral("Customers");
    v.SetDataSet(ds.get());
    v.SetDataField(QStringLiteral("Photo"));
    EXPECT_EQ(v.DataSetName(), QStringLiteral("Customers"));
    EXPECT_TRUE(v.IsDataField());
    ds.reset(); // the link is cleared when the source goes
    EXPECT_EQ(v.DataSet(), nullptr);
    EXPECT_FALSE(v.IsDataField());
    EXPECT_EQ(v.DataSetName(), QStringLiteral("Customers"));

    // Something that is not a data source is not linked.
    TTestView other;
    v.SetDataSet(&other);
    EXPECT_EQ(v.DataSet(), nullptr);
}

// Diff lists only the properties that differ from the reference, in a fixed order, as name="value"
// pairs each led by a space. Text is escaped as numeric entities, so '<' becomes &#60;. Nested
// Frame, Fill and Hyperlink values use dotted names, and the set Hyperlink.Expression is not
// written.
TEST(ViewTest, DiffOrder)
{
    TTestView ref, v;
    v.SetAlign(baRight);
    v.Frame()->SetTyp(frxBit(ftTop));
    v.SetCursor(-21);
    v.SetVisibility(frxBit(vsPreview));
    v.SetTagStr(QStringLiteral("a<b"));
    v.SetFillType(ftGlass);
    v.Hyperlink()->Kind = hkAnchor;
    v.Hyperlink()->Value = QStringLiteral("top");
    v.Hyperlink()->Expression = QStringLiteral("ignored");
    EXPECT_EQ(v.Diff(&ref),
              QStringLiteral(R"( Align="2" Frame.Typ="4" Cursor="-21" Visibility="1" TagStr="a&#60;b" FillType="2")"
                             R"( Fill.Color="8421504" Fill.Blend="0.5" Fill.Hatch="0" Fill.Orientation="1")"
                             R"( Hyperlink.Kind="1" Hyperlink.Value="top")"));
    // A view compared with itself gives an empty string, with no leading space.
    EXPECT_EQ(ref.Diff(&ref), QString());
}

// The stored form leaves out URL, Color and Printable, which are read through other properties.
// The fill, hyperlink and shift mode are written as their own attributes, and reading the text
// into a fresh view brings them back.
TEST(ViewTest, StoredFormRoundTrip)
{
    TfrxShapeView v(nullptr);
    v.SetFillType(ftGradient);
    static_cast<TfrxGradientFill *>(v.Fill())->SetStartColor(clRed);
    v.Hyperlink()->ValuesSeparator = QStringLiteral(",");
    v.SetShiftMode(smWhenOverlapped);
    v.SetURL(QStringLiteral("#x"));
    TfrxXMLSerializer ser;
    const QString text = ser.ObjToXML(&v);
    // The leading space makes this check match only a top-level Color attribute, not a dotted one
    // such as Fill.Color.
    EXPECT_FALSE(text.contains(QStringLiteral("URL="))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral(" Color="))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Printable"))) << text.toStdString();
    TfrxShapeView w(nullptr);
    ser.XMLToObj(text, &w);
    EXPECT_TRUE(ser.Errors().isEmpty()) << ser.Errors().join(u'\n').toStdString();
    EXPECT_EQ(w.FillType(), ftGradient);
    EXPECT_EQ(static_cast<TfrxGradientFill *>(w.Fill())->StartColor(), clRed);
    EXPECT_EQ(w.Hyperlink()->ValuesSeparator, QStringLiteral(","));
    EXPECT_EQ(w.Hyperlink()->Kind, hkAnchor);
    EXPECT_EQ(w.ShiftMode(), smWhenOverlapped);
    // Writing the read-back view gives identical text, so a round trip loses nothing for these
    // properties.
    EXPECT_EQ(ser.ObjToXML(&w), text);
}

// A subreport and its page point at each other. SetPage registers the subreport with the page, and
// destroying either one clears the other's pointer.
TEST(ViewTest, Subreport)
{
    auto page = std::make_unique<TfrxReportPage>(nullptr);
    auto sub = std::make_unique<TfrxSubreport>(nullptr);
    EXPECT_EQ(sub->Frame()->Typ(), frxAllFrameTypes);
    EXPECT_EQ(sub->Color(), clSilver);
    EXPECT_EQ(sub->Font()->Name(), QStringLiteral("Tahoma"));
    EXPECT_EQ(sub->Font()->Size(), 8);
    EXPECT_FALSE(sub->HasComponentStyle(csPreviewVisible));
    sub->SetPage(page.get());
    EXPECT_EQ(page->SubReport(), sub.get());
    sub.reset();
    EXPECT_EQ(page->SubReport(), nullptr);

    sub = std::make_unique<TfrxSubreport>(nullptr);
    sub->SetPage(page.get());
    page.reset();
    EXPECT_EQ(sub->Page(), nullptr);

    sub->SetBounds(10, 10, 100, 40);
    // At scale 1 the inside shows the default silver colour, and x 10, the left edge, is the black
    // frame line.
    const QImage img = render(150, 80, [&](TfrxCanvas *c) { sub->Draw(c, 1, 1, 0, 0); });
    EXPECT_EQ(px(img, 50, 30), clSilver);
    EXPECT_EQ(px(img, 10, 30), clBlack);
}

// A new report page is transparent, has no frame sides, and holds an empty back picture. That
// picture lives in a picture view that does not keep the aspect ratio.
TEST(ViewTest, ReportPageBackgroundFrameAndPicture)
{
    TfrxReportPage page(nullptr);
    EXPECT_EQ(page.Color(), clTransparent);
    EXPECT_EQ(page.Frame()->Typ(), 0);
    ASSERT_NE(page.BackPicture(), nullptr);
    EXPECT_TRUE(page.BackPicture()->IsEmpty());
    EXPECT_FALSE(static_cast<TfrxPictureView *>(page.BackPictureObject())->KeepAspectRatio());

    page.SetColor(clYellow);
    page.Frame()->SetTyp(frxAllFrameTypes);
    // The back picture is a real PNG encoded in memory. Its bytes travel in the PropData attribute
    // and come back unchanged after reading.
    QImage png(40, 30, QImage::Format_RGB32);
    png.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    png.save(&buf, "PNG");
    TfrxPicture pic;
    pic.SetBytes(TfrxGraphicKind::Png, bytes);
    page.SetBackPicture(pic);

    TfrxXMLSerializer ser;
    const QString text = ser.ObjToXML(&page);
    EXPECT_TRUE(text.contains(QStringLiteral(R"( Color="65535")"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(R"( Frame.Typ="15")"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("PropData="))) << text.toStdString();
    TfrxReportPage back(nullptr);
    ser.XMLToObj(text, &back);
    EXPECT_EQ(back.Color(), clYellow);
    EXPECT_EQ(back.Frame()->Typ(), frxAllFrameTypes);
    EXPECT_EQ(back.BackPicture()->Bytes(), bytes);

    // Drawn over the printable area: a 10 mm margin on a 50 x 40 mm sheet.
    back.SetPaperWidth(50);
    back.SetPaperHeight(40);
    // Page sizes are in millimetres, and the canvas uses 96 pixels per inch, so a 10 mm margin is
    // 10 / 25.4 * 96 = 37.8 pixels. That puts x 30 in the white margin and x 50 inside the yellow
    // area.
    back.SetLeftMargin(10);
    back.SetTopMargin(10);
    // The picture is cleared before drawing, so the checked pixels show only the colour and the
    // frame.
    back.SetBackPicture(TfrxPicture());
    const QImage img = render(200, 160, [&](TfrxCanvas *c) { back.Draw(c, 1, 1, 0, 0); });
    EXPECT_EQ(px(img, 50, 50), clYellow);
    EXPECT_EQ(px(img, 30, 50), clWhite);
    EXPECT_EQ(px(img, 38, 50), clBlack); // the frame's left line at 37.8
}
