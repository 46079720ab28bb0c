// Fills: brush, gradient and glass drawn into an image and checked by
// pixel; their difference texts; kind changes.
#include <limits>

#include <gtest/gtest.h>

#include "report/model/frxFrames.h"
#include "tests/report/views/view_fixture.h"

using frxtest::px;
using frxtest::render;

TEST(FillTest, MulDivRoundsToNearest)
{
    // frxMulDiv gives a * b / c rounded to the nearest integer. For example, 1 * 1 / 2 = 0.5
    // becomes 1, and -0.5 becomes -1.
    EXPECT_EQ(frxMulDiv(127, 255, 255), 127);
    EXPECT_EQ(frxMulDiv(1, 1, 2), 1);    // half away from zero
    EXPECT_EQ(frxMulDiv(-1, 1, 2), -1);
    EXPECT_EQ(frxMulDiv(127, -255, 255), -127);
    // A zero divisor gives -1 instead of trapping.
    EXPECT_EQ(frxMulDiv(5, 3, 0), -1);
    // Nearest whole number, halves to even, saturated; not a number gives 0.
    const struct
    {
        // 0.49999999999999994 is the largest double below 0.5; rounding by adding 0.5 and flooring
        // would give 1 there, so it checks a true nearest rule. Values past the limit clamp to
        // plus or minus frxMaxDeviceCoord, and both infinities give 0 like not a number.
        double v;
        int want;
    } rounds[] = {{2.5, 2},
                  {3.5, 4},
                  {-2.5, -2},
                  {-3.5, -4},
                  {-0.5, 0},
                  {0.49999999999999994, 0},
                  {2.4999999, 2},
                  {-7.6, -8},
                  {1e9, frxMaxDeviceCoord},
                  {-1e300, -frxMaxDeviceCoord},
                  {frxMaxDeviceCoord - 0.5, frxMaxDeviceCoord},
                  {-(frxMaxDeviceCoord - 1.5), -(frxMaxDeviceCoord - 2)},
                  {std::numeric_limits<double>::infinity(), 0},
                  {-std::numeric_limits<double>::infinity(), 0},
                  {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto &c : rounds)
        EXPECT_EQ(frxRound(c.v), c.want) << c.v;
}

TEST(FillTest, BrushFill)
{
    TfrxBrushFill f; // clNone, solid: nothing painted
    QImage img = render(40, 40, [&](TfrxCanvas *c) { f.Draw(c, 10, 10, 30, 30, 1, 1); });
    // Every third pixel of the whole image is sampled, and all must still be white.
    for (int y = 0; y < 40; y += 3)
        for (int x = 0; x < 40; x += 3)
            ASSERT_EQ(px(img, x, y), clWhite) << x << "," << y;

    f.SetBackColor(clRed);
    img = render(40, 40, [&](TfrxCanvas *c) { f.Draw(c, 10, 10, 30, 30, 1, 1); });
    // A solid box from 10,10 to 30,30 fills pixels 10 to 29: the right and bottom edges are
    // exclusive, so column 30 and column 9 stay white.
    EXPECT_EQ(px(img, 10, 10), clRed);
    EXPECT_EQ(px(img, 29, 29), clRed);
    EXPECT_EQ(px(img, 30, 20), clWhite);
    EXPECT_EQ(px(img, 9, 20), clWhite);

    // A hatch in the foreground colour over the background, reaching one pixel further.
    f.SetStyle(bsHorizontal);
    f.SetForeColor(clBlue);
    img = render(40, 40, [&](TfrxCanvas *c) { f.Draw(c, 10, 10, 30, 30, 1, 1); });
    // Column 20 is sampled down through row 30, where the hatch still reaches; row 31 must be
    // white.
    int blue = 0, red = 0;
    for (int y = 10; y <= 30; ++y) {
        blue += px(img, 20, y) == clBlue;
        red += px(img, 20, y) == clRed;
    }
    EXPECT_GT(blue, 0);
    EXPECT_GT(red, 0);
    EXPECT_EQ(px(img, 20, 31), clWhite);
}

TEST(FillTest, GradientColumnsAndRows)
{
    TfrxGradientFill f;
    f.SetStartColor(clBlack);
    f.SetEndColor(clWhite);
    f.SetGradientStyle(gsHorizontal);
    // Across 512 pixels from black to white, column 2i should hold grey level i, so each level is
    // two pixels wide; for example, x = 128 gives level 64.
    QImage img = render(512, 10, [&](TfrxCanvas *c) { f.Draw(c, 0, 0, 512, 10, 1, 1); });
    for (int i : {0, 1, 64, 127, 128, 200, 255})
        EXPECT_EQ(px(img, 2 * i, 5), frxRGB(i, i, i)) << i;

    f.SetGradientStyle(gsVertical);
    f.SetStartColor(clRed);
    f.SetEndColor(clBlue);
    // Down 256 rows from red to blue, row i holds red 255 - i and blue i.
    img = render(10, 256, [&](TfrxCanvas *c) { f.Draw(c, 0, 0, 10, 256, 1, 1); });
    for (int i : {0, 100, 255})
        EXPECT_EQ(px(img, 5, i), frxRGB(255 - i, 0, i)) << i;

    // Centre styles: start colour at the edges, end colour in the middle.
    f.SetStartColor(clBlack);
    f.SetEndColor(clWhite);
    f.SetGradientStyle(gsVertCenter);
    img = render(10, 100, [&](TfrxCanvas *c) { f.Draw(c, 0, 0, 10, 100, 1, 1); });
    EXPECT_EQ(px(img, 5, 0), clBlack);
    EXPECT_EQ(px(img, 5, 99), clBlack);
    EXPECT_EQ(px(img, 5, 50), clWhite);
    // The expected value is computed with frxMulDiv, so it rounds the same way the drawing does:
    // row 25 is 25 of 50 steps toward white. Row 74 mirrors it from the bottom edge (99 - 25).
    const int v25 = frxMulDiv(25, 255, 50);
    EXPECT_EQ(px(img, 5, 25), frxRGB(v25, v25, v25));
    EXPECT_EQ(px(img, 5, 74), frxRGB(v25, v25, v25));

    f.SetGradientStyle(gsHorizCenter);
    img = render(100, 10, [&](TfrxCanvas *c) { f.Draw(c, 0, 0, 100, 10, 1, 1); });
    EXPECT_EQ(px(img, 0, 5), clBlack);
    EXPECT_EQ(px(img, 99, 5), clBlack);
    EXPECT_EQ(px(img, 50, 5), clWhite);

    // Boxes too small to divide: no crash, edge rows in the start colour.
    f.SetGradientStyle(gsVertCenter);
    // The box is only one pixel tall, so it cannot be split into halves.
    img = render(10, 10, [&](TfrxCanvas *c) { f.Draw(c, 0, 0, 10, 1, 1, 1); });
    EXPECT_EQ(px(img, 5, 0), clBlack);
}

TEST(FillTest, GradientRectangleAndEllipse)
{
    TfrxGradientFill f;
    f.SetStartColor(clBlack);
    f.SetEndColor(clWhite);
    // Each style must be darkest at the box corner, near white at the centre, untouched outside,
    // and grow lighter toward the centre along row 40.
    for (TfrxGradientStyle s : {gsRectangle, gsElliptic}) {
        f.SetGradientStyle(s);
        const QImage img = render(120, 80, [&](TfrxCanvas *c) { f.Draw(c, 10, 10, 110, 70, 1, 1); });
        EXPECT_LT(frxGetR(px(img, 10, 10)), 60) << int(s);   // the outermost steps
        EXPECT_GT(frxGetR(px(img, 60, 40)), 230) << int(s);  // near the end colour
        EXPECT_EQ(px(img, 5, 5), clWhite) << int(s);         // nothing outside
        EXPECT_EQ(px(img, 115, 75), clWhite) << int(s);
        EXPECT_LT(frxGetR(px(img, 20, 40)), frxGetR(px(img, 40, 40))) << int(s);
    }
}

TEST(FillTest, GradientMeanColour)
{
    TfrxGradientFill f; // white to black
    // The mean depends on which colour comes first: start 255 with end 0 gives 128, while start 0
    // with end 255 gives 127, as the red and blue channels below show.
    EXPECT_EQ(f.GetColor(), frxRGB(128, 128, 128));
    f.SetStartColor(frxRGB(0, 100, 255));
    f.SetEndColor(frxRGB(255, 100, 0));
    EXPECT_EQ(f.GetColor(), frxRGB(127, 100, 128));
}

TEST(FillTest, GlassHalves)
{
    // For each orientation, a point expected in the light half and a point expected in the dark
    // half.
    struct Case
    {
        TfrxGlassFillOrientation Orient;
        QPoint Light, Dark;
    };
    // Box 0,0 .. 100,60.
    const Case cases[] = {
        {foHorizontal, {50, 10}, {50, 50}},
        {foHorizontalMirror, {50, 50}, {50, 10}},
        {foVertical, {10, 30}, {90, 30}},
        {foVerticalMirror, {90, 30}, {10, 30}},
    };
    for (const Case &c : cases) {
        // Grey 128 blended halfway to white gives 128 + 127 * 0.5 = 191.5, which becomes 192 in
        // the light half. The dark half keeps 128.
        TfrxGlassFill f; // grey 0x808080, blend 0.5
        f.SetOrientation(c.Orient);
        const QImage img = render(100, 60, [&](TfrxCanvas *cv) { f.Draw(cv, 0, 0, 100, 60, 1, 1); });
        EXPECT_EQ(px(img, c.Light.x(), c.Light.y()), frxRGB(192, 192, 192)) << int(c.Orient);
        EXPECT_EQ(px(img, c.Dark.x(), c.Dark.y()), frxRGB(128, 128, 128)) << int(c.Orient);
    }
    // Top half ends at Y1 - (Y1 - Y) div 2.
    TfrxGlassFill f;
    // With 61 rows, 61 - 61 div 2 = 31, so rows 0 to 30 are light and row 31 is the first dark
    // one.
    QImage img = render(100, 61, [&](TfrxCanvas *cv) { f.Draw(cv, 0, 0, 100, 61, 1, 1); });
    EXPECT_EQ(frxGetR(px(img, 5, 30)), 192);
    EXPECT_EQ(frxGetR(px(img, 5, 31)), 128);

    // A blend of 0 leaves the light half at the colour itself, and a blend of 1 makes it white.
    f.SetBlend(0);
    img = render(100, 60, [&](TfrxCanvas *cv) { f.Draw(cv, 0, 0, 100, 60, 1, 1); });
    EXPECT_EQ(px(img, 50, 10), frxRGB(128, 128, 128));
    f.SetBlend(1);
    img = render(100, 60, [&](TfrxCanvas *cv) { f.Draw(cv, 0, 0, 100, 60, 1, 1); });
    EXPECT_EQ(px(img, 50, 10), clWhite);
    EXPECT_EQ(px(img, 50, 50), frxRGB(128, 128, 128));

    // With clNone nothing is painted and the white background shows through.
    f.SetColor(clNone);
    img = render(100, 60, [&](TfrxCanvas *cv) { f.Draw(cv, 0, 0, 100, 60, 1, 1); });
    EXPECT_EQ(px(img, 50, 50), clWhite);
}

TEST(FillTest, GlassHatchColourSaturatesPerChannel)
{
    struct Case
    {
        TColor Color;
        double Blend;
        TColor Hatch;
    };
    // The hatch is each channel of the light colour less 6, floored at zero. For (3, 200, 10) at
    // blend 0 this gives (0, 194, 4); grey at 0.5 gives 192 - 6 = 186; white gives 255 - 6 = 249.
    const Case cases[] = {
        {clBlack, 0, clBlack},                          // never below zero: no system colour
        {frxRGB(3, 200, 10), 0, frxRGB(0, 194, 4)},     // no borrow between channels
        {clGray, 0.5, frxRGB(186, 186, 186)},
        {clWhite, 0.5, frxRGB(249, 249, 249)},
    };
    for (const Case &c : cases) {
        TfrxGlassFill f;
        f.SetColor(c.Color);
        f.SetBlend(c.Blend);
        EXPECT_EQ(f.HatchColor(), c.Hatch) << std::hex << c.Color;
        EXPECT_FALSE(frxIsSysColor(f.HatchColor()));
    }
    // Drawn: hatch lines over the two halves.
    TfrxGlassFill f;
    f.SetColor(clBlack);
    f.SetBlend(0);
    f.SetHatch(true);
    // Black at blend 0 makes the halves and the hatch all black, so the centre must stay black
    // with hatching on.
    const QImage img = render(60, 60, [&](TfrxCanvas *cv) { f.Draw(cv, 0, 0, 50, 50, 1, 1); });
    EXPECT_EQ(px(img, 25, 25), clBlack);
}

TEST(FillTest, KindsAndAssign)
{
    // frxCreateFill returns an owning pointer; only the raw pointer is passed in. A null fill
    // counts as a brush.
    EXPECT_EQ(frxGetFillType(frxCreateFill(ftBrush).get()), ftBrush);
    EXPECT_EQ(frxGetFillType(frxCreateFill(ftGradient).get()), ftGradient);
    EXPECT_EQ(frxGetFillType(frxCreateFill(ftGlass).get()), ftGlass);
    EXPECT_EQ(frxGetFillType(nullptr), ftBrush);

    TfrxBrushFill b;
    b.SetBackColor(clRed);
    TfrxGradientFill g;
    b.Assign(&g); // another kind: nothing happens
    EXPECT_EQ(b.BackColor(), clRed);
    TfrxBrushFill b2;
    // Assign copies only between fills of the same kind.
    b2.Assign(&b);
    EXPECT_EQ(b2.BackColor(), clRed);
}

TEST(FillTest, DiffTexts)
{
    TfrxBrushFill ref, b;
    // Diff lists each property that differs from the reference as a space followed by
    // Prefix.Name="value". With no differences it gives an empty string; with a null reference it
    // lists every property.
    EXPECT_EQ(b.Diff(&ref, QStringLiteral("Fill")), QString());
    b.SetBackColor(clRed);
    b.SetStyle(bsCross);
    EXPECT_EQ(b.Diff(&ref, QStringLiteral("Fill")), QStringLiteral(R"( Fill.BackColor="255" Fill.Style="6")"));
    EXPECT_EQ(TfrxBrushFill().Diff(nullptr, QStringLiteral("Fill")),
              QStringLiteral(R"( Fill.BackColor="536870911" Fill.ForeColor="0" Fill.Style="0")"));

    TfrxGradientFill g;
    g.SetGradientStyle(gsElliptic);
    // A reference of another kind: everything.
    EXPECT_EQ(g.Diff(&ref, QStringLiteral("Fill")),
              QStringLiteral(R"( Fill.StartColor="16777215" Fill.EndColor="0" Fill.GradientStyle="2")"));
    TfrxGradientFill gref;
    EXPECT_EQ(g.Diff(&gref, QStringLiteral("Fill")), QStringLiteral(R"( Fill.GradientStyle="2")"));

    TfrxGlassFill gl, glref;
    gl.SetBlend(0.25);
    gl.SetHatch(true);
    gl.SetOrientation(foVerticalMirror);
    EXPECT_EQ(gl.Diff(&glref, QStringLiteral("Fill")),
              QStringLiteral(R"( Fill.Blend="0.25" Fill.Hatch="1" Fill.Orientation="2")"));
    // A glass fill compared against a gradient lists all four of its properties.
    EXPECT_EQ(glref.Diff(&g, QStringLiteral("Fill")),
              QStringLiteral(R"( Fill.Color="8421504" Fill.Blend="0.5" Fill.Hatch="0" Fill.Orientation="1")"));
}
