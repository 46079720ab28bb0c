// Shapes: outlines and fills of every kind, hatch passes, double outlines,
// diagonals, palette variants and the difference text.
#include <gtest/gtest.h>

#include "report/views/frxViews.h"
#include "tests/report/views/view_fixture.h"

using frxtest::px;
using frxtest::render;

namespace {

// A shape at 20,20 size 60 x 60 (device 20..80) on a 100 x 100 image.
QImage drawShape(TfrxShapeView &s)
{
    // Always replaces the shape's bounds with 20,20 60 x 60 before drawing, so any bounds a test
    // set are lost.
    s.SetBounds(20, 20, 60, 60);
    return render(100, 100, [&](TfrxCanvas *c) { s.Draw(c, 1, 1, 0, 0); });
}

} // namespace

TEST(ShapeTest, KindsOutlineAndFill)
{
    // Each case gives a point expected on the default black outline, one inside filled red, and
    // one outside left white.
    struct Case
    {
        TfrxShapeKind Kind;
        QPoint Outline, Inside, Outside;
    };
    // The rectangle is checked at both edges 20 and 80 and one pixel past each. The corner points
    // for the rounded rectangle, ellipse, triangle and diamond fall outside their curves or slopes
    // and must stay white.
    const Case cases[] = {
        {skRectangle, {20, 50}, {50, 50}, {19, 50}},
        {skRectangle, {80, 50}, {79, 79}, {81, 50}},
        {skRoundRectangle, {20, 50}, {50, 50}, {20, 20}},
        {skEllipse, {50, 20}, {50, 50}, {22, 22}},
        {skTriangle, {50, 80}, {50, 60}, {25, 30}},
        {skDiamond, {20, 50}, {50, 50}, {25, 25}},
    };
    for (const Case &c : cases) {
        TfrxShapeView s(nullptr);
        s.SetShape(c.Kind);
        s.SetColor(clRed);
        const QImage img = drawShape(s);
        EXPECT_EQ(px(img, c.Outline.x(), c.Outline.y()), clBlack) << int(c.Kind);
        EXPECT_EQ(px(img, c.Inside.x(), c.Inside.y()), clRed) << int(c.Kind);
        EXPECT_EQ(px(img, c.Outside.x(), c.Outside.y()), clWhite) << int(c.Kind);
    }
    // No colour: a clear brush.
    TfrxShapeView s(nullptr);
    // A default shape has no colour, so its interior stays white.
    EXPECT_EQ(px(drawShape(s), 50, 50), clWhite);
    // No frame colour: no outline.
    s.SetColor(clRed);
    s.Frame()->SetColor(clNone);
    // With the frame colour set to clNone nothing is stroked, so the edge pixel takes the fill
    // colour.
    EXPECT_EQ(px(drawShape(s), 20, 50), clRed);
}

TEST(ShapeTest, HatchOverBackground)
{
    TfrxShapeView s(nullptr);
    s.SetColor(clYellow);
    s.SetBrushStyle(bsVertical);
    s.Frame()->SetColor(clBlue);
    const QImage img = drawShape(s);
    // Counts along row 50 inside the outline. More than 2 blue and more than 20 yellow pixels show
    // that the hatch, in the frame colour, lies over the colour fill and does not replace it.
    int blue = 0, yellow = 0;
    for (int x = 22; x < 78; ++x) {
        blue += px(img, x, 50) == clBlue;
        yellow += px(img, x, 50) == clYellow;
    }
    EXPECT_GT(blue, 2);
    EXPECT_GT(yellow, 20);
    EXPECT_EQ(px(img, 20, 50), clBlue);
}

TEST(ShapeTest, DiagonalsAndWidths)
{
    TfrxShapeView s(nullptr);
    s.SetShape(skDiagonal2); // (20,20) to (80,80)
    QImage img = drawShape(s);
    EXPECT_EQ(px(img, 50, 50), clBlack);
    EXPECT_EQ(px(img, 51, 50), clWhite);
    s.SetShape(skDiagonal1); // (20,80) to (80,20)
    img = drawShape(s);
    EXPECT_EQ(px(img, 50, 50), clBlack);
    EXPECT_EQ(px(img, 40, 40), clWhite);
    // Width 4: copies offset -2 .. +1 across.
    s.SetShape(skDiagonal2);
    s.Frame()->SetWidth(4);
    img = drawShape(s);
    // On row 50 the line crosses x = 50, so columns 48..51 are black and 47 and 52 white.
    EXPECT_EQ(px(img, 48, 50), clBlack);
    EXPECT_EQ(px(img, 51, 50), clBlack);
    EXPECT_EQ(px(img, 47, 50), clWhite);
    EXPECT_EQ(px(img, 52, 50), clWhite);
    // Width 0 draws one pixel.
    s.Frame()->SetWidth(0);
    img = drawShape(s);
    EXPECT_EQ(px(img, 50, 50), clBlack);
    EXPECT_EQ(px(img, 49, 50), clWhite);
}

TEST(ShapeTest, DoubleOutline)
{
    TfrxShapeView s(nullptr);
    s.Frame()->SetStyle(fsDouble);
    s.Frame()->SetWidth(2);
    const QImage img = drawShape(s);
    // Outer rectangle at 20 (2 pixels inside the box), inner one 2w = 4 further in.
    EXPECT_EQ(px(img, 20, 50), clBlack);
    EXPECT_EQ(px(img, 21, 50), clBlack);
    EXPECT_EQ(px(img, 22, 50), clWhite);
    EXPECT_EQ(px(img, 24, 50), clBlack);
    EXPECT_EQ(px(img, 26, 50), clWhite);
    EXPECT_EQ(s.Frame()->Style(), fsDouble);

    // Diagonals: the second line shifted right by 2w.
    TfrxShapeView d(nullptr);
    d.SetShape(skDiagonal2);
    d.Frame()->SetStyle(fsDouble);
    const QImage dimg = drawShape(d);
    // At the default width the two lines cross row 50 at x = 50 and x = 52, with a white gap at
    // 51.
    EXPECT_EQ(px(dimg, 50, 50), clBlack);
    EXPECT_EQ(px(dimg, 52, 50), clBlack);
    EXPECT_EQ(px(dimg, 51, 50), clWhite);
}

TEST(ShapeTest, ShadowShrinksTheShape)
{
    TfrxShapeView s(nullptr);
    s.Frame()->SetDropShadow(true);
    const QImage img = drawShape(s);
    // With a drop shadow the outline moves in: black at 76 and nothing at 80, the box's right
    // edge.
    EXPECT_EQ(px(img, 76, 50), clBlack);
    EXPECT_EQ(px(img, 80, 50), clWhite); // the shape does not draw its frame's shadow
}

TEST(ShapeTest, PaletteVariantAndDiff)
{
    // The second constructor argument presets the shape kind.
    TfrxShapeView e(nullptr, skEllipse);
    EXPECT_EQ(e.Shape(), skEllipse);
    EXPECT_FALSE(e.HasComponentStyle(csDefaultDiff));
    EXPECT_EQ(e.GetDescription(), QStringLiteral("obShape"));

    TfrxShapeView ref(nullptr), s(nullptr);
    s.SetShape(skDiamond);
    s.SetCurve(3);
    s.SetColor(clRed);
    // Diff writes only changed values, with Fill.BackColor first and Shape as its enum number. A
    // shape compared with itself gives empty text, unlike the picture view.
    EXPECT_EQ(s.Diff(&ref), QStringLiteral(R"( Fill.BackColor="255" Shape="4" Curve="3")"));
    EXPECT_EQ(ref.Diff(&ref), QString());
}
