// Lines: axis-parallel lines from their frame, diagonals, arrow heads,
// palette variants and the difference text.
#include <gtest/gtest.h>

#include "report/views/frxViews.h"
#include "tests/report/views/view_fixture.h"

using frxtest::px;
using frxtest::render;

namespace {

QImage drawLine(TfrxLineView &l, int w = 200, int h = 200)
{
    return render(w, h, [&](TfrxCanvas *c) { l.Draw(c, 1, 1, 0, 0); });
}

} // namespace

TEST(LineTest, AxisParallel)
{
    TfrxLineView l(nullptr);
    l.SetBounds(50, 20, 10, 10); // width = height: vertical
    QImage img = drawLine(l);
    EXPECT_EQ(l.Width(), 0);
    EXPECT_EQ(l.Frame()->Typ(), frxBit(ftLeft));
    EXPECT_EQ(px(img, 50, 25), clBlack);

    l.SetBounds(20, 50, 100, 5); // wider than high: horizontal
    img = drawLine(l);
    EXPECT_EQ(l.Height(), 0);
    EXPECT_EQ(l.Frame()->Typ(), frxBit(ftTop));
    EXPECT_EQ(px(img, 60, 50), clBlack);
    EXPECT_EQ(px(img, 60, 52), clWhite);
    EXPECT_EQ(px(img, 20, 50), clBlack);
}

TEST(LineTest, ArrowTips)
{
    TfrxLineView l(nullptr);
    l.SetBounds(20, 100, 150, 0);
    l.SetArrowEnd(true);
    l.SetArrowSolid(true);
    QImage img = drawLine(l);
    // Tip at (170, 100), base 20 back, 5 either side.
    EXPECT_EQ(px(img, 168, 100), clBlack);
    EXPECT_EQ(px(img, 152, 96), clBlack);
    EXPECT_EQ(px(img, 152, 104), clBlack);
    EXPECT_EQ(px(img, 152, 107), clWhite);
    EXPECT_EQ(px(img, 25, 96), clWhite); // no arrow at the start

    l.SetArrowEnd(false);
    l.SetArrowStart(true);
    l.SetArrowSolid(false);
    img = drawLine(l);
    // The two sides of the open head, from (40, 95) and (40, 105) to the tip.
    EXPECT_EQ(px(img, 32, 97), clBlack);
    EXPECT_EQ(px(img, 32, 103), clBlack);
    EXPECT_EQ(px(img, 32, 99), clWhite);
    EXPECT_EQ(px(img, 35, 100), clBlack); // the line itself
    EXPECT_EQ(px(img, 160, 95), clWhite);

    // Vertical line: corners left and right of the base.
    TfrxLineView v(nullptr);
    v.SetBounds(100, 20, 0, 150);
    v.SetArrowEnd(true);
    v.SetArrowSolid(true);
    img = drawLine(v);
    EXPECT_EQ(px(img, 100, 168), clBlack);
    EXPECT_EQ(px(img, 96, 152), clBlack);
    EXPECT_EQ(px(img, 104, 152), clBlack);
}

TEST(LineTest, DiagonalWithArrow)
{
    TfrxLineView l(nullptr, 2); // diagonal, arrow at the end
    EXPECT_TRUE(l.Diagonal());
    EXPECT_TRUE(l.ArrowEnd());
    EXPECT_FALSE(l.ArrowStart());
    l.SetArrowSolid(true);
    l.SetBounds(20, 20, 140, 140);
    QImage img = drawLine(l);
    EXPECT_EQ(l.Width(), 140); // a diagonal keeps its size
    EXPECT_EQ(px(img, 60, 60), clBlack);
    EXPECT_EQ(px(img, 150, 150), clBlack); // inside the head near the tip (160,160)
    EXPECT_EQ(px(img, 60, 70), clWhite);

    // Nothing without a frame colour.
    l.Frame()->SetColor(clNone);
    img = drawLine(l);
    EXPECT_EQ(px(img, 60, 60), clWhite);
}

TEST(LineTest, PaletteVariants)
{
    struct Case
    {
        int Flags;
        bool Diagonal, End, Start;
    };
    for (const Case &c : {Case{0, false, false, false}, Case{1, true, false, false}, Case{2, true, true, false},
                          Case{3, true, false, true}, Case{4, true, true, true}}) {
        TfrxLineView l(nullptr, std::uint16_t(c.Flags));
        EXPECT_EQ(l.Diagonal(), c.Diagonal) << c.Flags;
        EXPECT_EQ(l.ArrowEnd(), c.End) << c.Flags;
        EXPECT_EQ(l.ArrowStart(), c.Start) << c.Flags;
    }
}

TEST(LineTest, DiffWritesLineProperties)
{
    TfrxLineView ref(nullptr), l(nullptr);
    EXPECT_FALSE(l.HasComponentStyle(csDefaultDiff));
    l.SetArrowStart(true);
    l.SetArrowLength(30);
    l.SetColor(clRed);
    l.SetDiagonal(true);
    EXPECT_EQ(l.Diff(&ref),
              QStringLiteral(R"( Color="255" Diagonal="1" ArrowLength="30" ArrowStart="1")"));
    EXPECT_EQ(ref.Diff(&ref), QString());
    EXPECT_EQ(l.Color(), clRed); // a line's colour is its own, not the fill's
}
