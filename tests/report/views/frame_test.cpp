// Frames: sides by Typ, widths and end points, shadow, line styles, the
// stored form of lines and the difference texts.
#include <gtest/gtest.h>

#include "report/model/frxComponent.h"
#include "report/model/frxFrames.h"
#include "report/model/frxXMLSerializer.h"
#include "tests/report/views/view_fixture.h"

using frxtest::px;
using frxtest::render;

namespace {

// Box 20,20 .. 80,80 on a 100 x 100 image.
QImage drawFrame(const TfrxFrame &f, double scale = 1)
{
    return render(100, 100, [&](TfrxCanvas *c) { f.Draw(c, 20, 20, 80, 80, scale, scale); });
}

} // namespace

// Each case lists the sides that one Typ value should draw. Read from the table, bit 1 is left, 2
// right, 4 top and 8 bottom, so 15 draws all four and 9 draws left plus bottom.
TEST(FrameTest, SidesByTyp)
{
    struct Case
    {
        TfrxFrameTypes Typ;
        bool Left, Right, Top, Bottom;
    };
    const Case cases[] = {
        {0, false, false, false, false},
        {1, true, false, false, false},
        {2, false, true, false, false},
        {4, false, false, true, false},
        {8, false, false, false, true},
        {15, true, true, true, true},
        {9, true, false, false, true},
    };
    for (const Case &c : cases) {
        TfrxFrame f;
        f.SetTyp(c.Typ);
        const QImage img = drawFrame(f);
        // Each side is sampled at the middle of its edge, where x or y is 50. Overlap at the
        // corners therefore cannot make an undrawn side look drawn.
        EXPECT_EQ(px(img, 20, 50) == clBlack, c.Left) << int(c.Typ);
        EXPECT_EQ(px(img, 80, 50) == clBlack, c.Right) << int(c.Typ);
        EXPECT_EQ(px(img, 50, 20) == clBlack, c.Top) << int(c.Typ);
        EXPECT_EQ(px(img, 50, 80) == clBlack, c.Bottom) << int(c.Typ);
        // The centre must stay white because Draw only strokes the edges and fills nothing inside
        // the box.
        EXPECT_EQ(px(img, 50, 50), clWhite);
    }
}

TEST(FrameTest, LinesOfTheirOwn)
{
    TfrxFrame f;
    f.SetTyp(frxAllFrameTypes);
    f.SetColor(clBlue);
    // The frame colour is set first and then the right line gets its own colour. The later
    // per-line setting is what the right edge shows.
    f.RightLine()->SetColor(clRed);
    f.TopLine()->SetWidth(5);
    const QImage img = drawFrame(f);
    EXPECT_EQ(px(img, 20, 50), clBlue);
    EXPECT_EQ(px(img, 80, 50), clRed);
    // A width of 5 centred on the top edge at y = 20 covers rows 20 - 2 to 20 + 2. So rows 18 to
    // 22 are blue, and rows 17 and 23 must stay white.
    for (int y = 18; y <= 22; ++y)
        EXPECT_EQ(px(img, 50, y), clBlue) << y;
    EXPECT_EQ(px(img, 50, 17), clWhite);
    EXPECT_EQ(px(img, 50, 23), clWhite);

    // Nothing with no colour or no width.
    f.SetColor(clNone);
    // SetColor on the frame passes clNone down to every line, as
    // SettingFramePropertiesSetsTheLines checks for the setters. So the left edge is blank after
    // one call.
    EXPECT_EQ(px(drawFrame(f), 20, 50), clWhite);
    f.SetColor(clBlack);
    f.SetWidth(0);
    EXPECT_EQ(px(drawFrame(f), 20, 50), clWhite);
}

// Only left and top are on, at width 3. An end that no other side touches is pulled in. Both sides
// meet at the top-left corner, so neither line is shortened there.
TEST(FrameTest, EndPointsPulledInOnlyWhereNoSideAdjoins)
{
    TfrxFrame f;
    f.SetTyp(frxBit(ftLeft) | frxBit(ftTop));
    f.SetWidth(3);
    const QImage img = drawFrame(f);
    // The left line (columns 19..21) stops one pixel short of the bottom edge.
    EXPECT_EQ(px(img, 20, 79), clBlack);
    // No bottom side adjoins the left line's lower end, so that line ends at row 79 and row 80
    // stays white.
    EXPECT_EQ(px(img, 20, 80), clWhite);
    EXPECT_EQ(px(img, 19, 50), clBlack);
    EXPECT_EQ(px(img, 21, 50), clBlack);
    // The top line reaches the left corner; its right end stops short.
    EXPECT_EQ(px(img, 19, 20), clBlack);
    EXPECT_EQ(px(img, 79, 20), clBlack);
    EXPECT_EQ(px(img, 80, 20), clWhite);

    // With all four sides on, every end has an adjoining side. Both bottom corners at row 80 are
    // therefore drawn.
    f.SetTyp(frxAllFrameTypes);
    const QImage all = drawFrame(f);
    EXPECT_EQ(px(all, 20, 80), clBlack);
    EXPECT_EQ(px(all, 80, 80), clBlack);
}

TEST(FrameTest, Shadow)
{
    TfrxFrame f;
    f.SetDropShadow(true);
    f.SetShadowColor(clGray);
    // Typ empty: only the shadow. Width 4 at X1 = 80: columns 80..83 from Y + 4.
    const QImage img = drawFrame(f);
    // The right shadow strip spans columns 80 to 83, so 81 and 83 are gray and 84 is white.
    EXPECT_EQ(px(img, 81, 50), clGray);
    EXPECT_EQ(px(img, 83, 50), clGray);
    EXPECT_EQ(px(img, 84, 50), clWhite);
    // The strip starts at Y + 4 = 24, which leaves row 23 white.
    EXPECT_EQ(px(img, 81, 23), clWhite);
    EXPECT_EQ(px(img, 81, 24), clGray);
    // The bottom strip lies under the box at row 82 and starts four pixels in from the left, at
    // column 24.
    EXPECT_EQ(px(img, 50, 82), clGray);
    EXPECT_EQ(px(img, 23, 82), clWhite);
    EXPECT_EQ(px(img, 24, 82), clGray);
    // Typ is empty, so no frame side is drawn, only the shadow.
    EXPECT_EQ(px(img, 20, 50), clWhite);
}

TEST(FrameTest, DoubleLinesMeetAtCorners)
{
    TfrxFrame f;
    f.SetTyp(frxAllFrameTypes);
    // The double style turns the default 1-pixel line into two lines one pixel either side of the
    // edge, with the edge pixel left as a gap.
    f.SetStyle(fsDouble);
    const QImage img = drawFrame(f);
    // Left side: lines at 19 and 21, a gap at 20.
    EXPECT_EQ(px(img, 19, 50), clBlack);
    EXPECT_EQ(px(img, 20, 50), clWhite);
    EXPECT_EQ(px(img, 21, 50), clBlack);
    // Outer lines lengthened to the outer corner, inner ones shortened.
    EXPECT_EQ(px(img, 19, 19), clBlack);
    EXPECT_EQ(px(img, 21, 21), clBlack);
    EXPECT_EQ(px(img, 20, 20), clWhite);
}

TEST(FrameTest, DashedAndDottedStyles)
{
    for (TfrxFrameStyle s : {fsDash, fsDot, fsDashDot, fsDashDotDot, fsAltDot, fsSquare}) {
        TfrxFrame f;
        f.SetTyp(frxBit(ftTop));
        f.SetStyle(s);
        const QImage img = drawFrame(f);
        int black = 0, white = 0;
        // The count runs over columns 22 to 77, away from the corners, so each style must show
        // both ink and gaps inside the line itself.
        for (int x = 22; x < 78; ++x)
            (px(img, x, 20) == clBlack ? black : white)++;
        EXPECT_GT(black, 0) << int(s);
        EXPECT_GT(white, 0) << int(s);
        // Row 22 lies outside the 1-pixel line, so no style may bleed below it.
        EXPECT_EQ(px(img, 50, 22), clWhite) << int(s);
    }
    // AltDot one pixel wide: every other pixel.
    TfrxFrame f;
    f.SetTyp(frxBit(ftTop));
    f.SetStyle(fsAltDot);
    const QImage img = drawFrame(f);
    // The pattern starts with ink at the line's start, column 20, and then alternates.
    EXPECT_EQ(px(img, 20, 20), clBlack);
    EXPECT_EQ(px(img, 21, 20), clWhite);
    EXPECT_EQ(px(img, 22, 20), clBlack);
    // Square 4 wide: 4 x 4 squares every 8 pixels.
    f.SetStyle(fsSquare);
    f.SetWidth(4);
    const QImage sq = drawFrame(f);
    // With width 4 the band spans the rows around 20, and row 19 lies inside it. Columns 21 and 29
    // are in consecutive squares and 25 is in the gap between them.
    EXPECT_EQ(px(sq, 21, 19), clBlack);
    EXPECT_EQ(px(sq, 25, 19), clWhite);
    EXPECT_EQ(px(sq, 29, 19), clBlack);
}

TEST(FrameTest, SettingFramePropertiesSetsTheLines)
{
    TfrxFrame f;
    // Each frame-level setter copies its value into all four lines, which the loop checks one side
    // at a time.
    f.SetWidth(2);
    f.SetColor(clRed);
    f.SetStyle(fsDot);
    for (TfrxFrameType s : {ftLeft, ftRight, ftTop, ftBottom}) {
        EXPECT_EQ(f.Line(s)->Width(), 2);
        EXPECT_EQ(f.Line(s)->Color(), clRed);
        EXPECT_EQ(f.Line(s)->Style(), fsDot);
    }
    TfrxFrame g;
    g.Assign(&f);
    EXPECT_EQ(g.TopLine()->Width(), 2);
    // Assign copies the line values but points each copied line back at g, not at f.
    EXPECT_EQ(g.TopLine()->Frame(), &g);
}

TEST(FrameTest, LinesStoredOnlyWhereTheyDiffer)
{
    TfrxXMLSerializer ser;
    TfrxFrame f;
    f.SetTyp(frxAllFrameTypes);
    f.SetWidth(2);
    // With every line equal to the frame, only the frame attributes are written and no attribute
    // with "Line." in its name appears.
    QString text = ser.ObjToXML(&f);
    EXPECT_TRUE(text.contains(QStringLiteral("Typ=\"15\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Width=\"2\""))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Line."))) << text.toStdString();

    f.TopLine()->SetColor(clRed);
    f.BottomLine()->SetWidth(3);
    text = ser.ObjToXML(&f);
    // Only the changed values are stored, under the line's name. The red colour is written as the
    // integer 255.
    EXPECT_TRUE(text.contains(QStringLiteral("TopLine.Color=\"255\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("BottomLine.Width=\"3\""))) << text.toStdString();
    // The left line still matches the frame, so nothing for it is written.
    EXPECT_FALSE(text.contains(QStringLiteral("LeftLine"))) << text.toStdString();

    // Read back: the frame's values first, then the lines that differ.
    TfrxFrame g;
    ser.XMLToObj(text, &g);
    EXPECT_EQ(g.Width(), 2);
    // Nothing was stored for the left line, so its width of 2 can only come from the frame's Width
    // being passed on to the lines on reading.
    EXPECT_EQ(g.LeftLine()->Width(), 2);
    EXPECT_EQ(g.BottomLine()->Width(), 3);
    EXPECT_EQ(g.TopLine()->Color(), clRed);
    EXPECT_EQ(g.LeftLine()->Color(), clBlack);
}

TEST(FrameTest, DiffTexts)
{
    TfrxFrame ref, f;
    // Diff returns an empty string when nothing differs. Otherwise each attribute begins with a
    // space and carries the "Frame." prefix.
    EXPECT_EQ(f.Diff(&ref), QString());
    f.SetTyp(frxBit(ftLeft) | frxBit(ftBottom));
    EXPECT_EQ(f.Diff(&ref), QStringLiteral(R"( Frame.Typ="9")"));

    // Width 2 on the frame: the lines follow it and are not written.
    f.SetWidth(2);
    EXPECT_EQ(f.Diff(&ref), QStringLiteral(R"( Frame.Typ="9" Frame.Width="2")"));
    // Then the top line alone.
    f.TopLine()->SetWidth(3);
    // The top line's width of 3 now differs from the frame's 2, so it gets its own
    // Frame.TopLine.Width entry.
    EXPECT_EQ(f.Diff(&ref), QStringLiteral(R"( Frame.Typ="9" Frame.Width="2" Frame.TopLine.Width="3")"));
    TfrxFrame ref2;
    ref2.Assign(&f);
    ref2.TopLine()->SetWidth(2);
    // ref2 matches f in every frame attribute and differs only in its top line width (2 against
    // 3). So Diff writes only that one entry.
    EXPECT_EQ(f.Diff(&ref2), QStringLiteral(R"( Frame.TopLine.Width="3")"));

    TfrxFrame g;
    g.SetDropShadow(true);
    g.SetShadowWidth(6);
    g.SetShadowColor(clRed);
    g.SetColor(clBlue);
    g.SetStyle(fsDash);
    // The attributes come out in this fixed order, not in the order of the setter calls, and the
    // boolean DropShadow is written as 1.
    EXPECT_EQ(g.Diff(&ref), QStringLiteral(R"( Frame.Color="16711680" Frame.DropShadow="1" Frame.ShadowColor="255")"
                                           R"( Frame.ShadowWidth="6" Frame.Style="1")"));
    // Widths within 0.0001 count as equal.
    TfrxFrame h;
    h.SetWidth(1.00005);
    // 1.00005 differs from the default 1 by 0.00005, which is below 0.0001, so Diff reports
    // nothing.
    EXPECT_EQ(h.Diff(&ref), QString());
}
