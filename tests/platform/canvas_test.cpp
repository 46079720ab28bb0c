// Canvas backends: device-pixel semantics, font metrics from the design tables,
// text placement, rotation, clipping and the recording of text runs.
#include <gtest/gtest.h>

#include "platform/frxCanvasFonts.h"
#include "platform/frxCanvasQt.h"

#include <QPicture>

namespace {

TfrxCanvasFont Arial(int height, unsigned style = 0, int orientation = 0)
{
    TfrxCanvasFont f;
    f.Name = QStringLiteral("Arial");
    f.Height = height;
    f.Style = style;
    f.Orientation = orientation;
    return f;
}

bool Dark(const QImage &img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

// Bounding box of the non-white pixels.
QRect Ink(const QImage &img)
{
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 200)
                r = r.united(QRect(x, y, 1, 1));
    return r;
}

} // namespace

TEST(CanvasFont, MetricsComeFromTheDesignTables)
{
    // Liberation Sans (the Arial metric twin): unitsPerEm 2048, win ascent 1854,
    // win descent 434. At an em of 83 pixels: ascent 75, descent 18.
    TfrxFontFace *f = TfrxFontFace::Get(QStringLiteral("Arial"), 0, -83);
    const TfrxTextMetric &m = f->Metric();
    EXPECT_EQ(m.EmSize, 83);
    EXPECT_EQ(m.Ascent, 75);
    EXPECT_EQ(m.Descent, 18);
    EXPECT_EQ(m.Height, 93);
    EXPECT_EQ(m.InternalLeading, 10);
    // A positive height is the cell height: the same face.
    EXPECT_EQ(TfrxFontFace::Get(QStringLiteral("Arial"), 0, 93)->EmSize(), 83);
}

TEST(CanvasFont, AdvancesAreScaledDesignWidthsAndCumulative)
{
    TfrxRecordingCanvas c(600, 600);
    c.SetFont(Arial(-2048)); // one pixel per font unit
    int ext[3];
    c.TextExtents(QStringLiteral("AAW"), ext);
    EXPECT_EQ(ext[0], 1366); // advance width of "A" in Liberation Sans
    EXPECT_EQ(ext[1], 2 * 1366);
    EXPECT_EQ(ext[2] - ext[1], 1933); // "W"
    c.SetCharExtra(10);
    c.TextExtents(QStringLiteral("AAW"), ext);
    EXPECT_EQ(ext[2], 2 * 1366 + 1933 + 30);
    EXPECT_EQ(c.TextWidth(QStringLiteral("AAW")), ext[2]);
    // Bold is wider.
    c.SetCharExtra(0);
    const int regular = c.TextWidth(QStringLiteral("Привет, world"));
    c.SetFont(Arial(-2048, frxFontBold));
    EXPECT_GT(c.TextWidth(QStringLiteral("Привет, world")), regular);
}

TEST(CanvasFont, MissingCharactersComeFromAFallbackFont)
{
    // U+4E2D is not in Liberation Sans; when some installed font has it, the
    // face measures and draws it with that font.
    TfrxFontFace *f = TfrxFontFace::Get(QStringLiteral("Liberation Sans"), 0, -40);
    ASSERT_FALSE(f->Raw().supportsCharacter(char32_t(0x4E2D)));
    const TfrxFontFace::Glyph g = f->GlyphFor(0x4E2D);
    if (g.Font == &f->Raw())
        GTEST_SKIP() << "no installed font has U+4E2D";
    EXPECT_NE(g.Index, 0u);
    const QString s(QChar(0x4E2D));
    EXPECT_GT(f->Width(s.constData(), 1), 20);
}

TEST(Canvas, RectanglesAndLinesFollowDevicePixelRules)
{
    TfrxImageCanvas c(40, 40);
    TfrxCanvasPen pen;
    pen.Color = clBlack;
    c.SetPen(pen);
    TfrxCanvasBrush brush;
    brush.Color = clRed;
    c.SetBrush(brush);
    c.Rectangle(10, 10, 20, 20);
    c.MoveTo(0, 30);
    c.LineTo(10, 30);
    const QImage &img = c.Image();
    EXPECT_TRUE(Dark(img, 10, 10));
    EXPECT_TRUE(Dark(img, 19, 19));             // outline inside the box
    EXPECT_EQ(img.pixel(20, 20), qRgb(255, 255, 255)); // right/bottom exclusive
    EXPECT_EQ(img.pixel(15, 15), qRgb(255, 0, 0));
    EXPECT_TRUE(Dark(img, 9, 30));
    EXPECT_FALSE(Dark(img, 10, 30));            // the end point is not drawn
}

TEST(Canvas, FillRectAndClipping)
{
    TfrxImageCanvas c(40, 40);
    TfrxCanvasBrush b;
    b.Color = clBlack;
    c.SetBrush(b);
    const TfrxClipState saved = c.SaveClip();
    c.IntersectClipRect(QRect(0, 0, 20, 40));
    EXPECT_FALSE(c.RectVisible(QRect(25, 0, 5, 5)));
    EXPECT_TRUE(c.RectVisible(QRect(15, 0, 10, 5)));
    c.FillRect(QRect(10, 0, 20, 10)); // right half clipped away
    c.RestoreClip(saved);
    EXPECT_TRUE(c.RectVisible(QRect(25, 0, 5, 5)));
    c.ExcludeClipRect(QRect(0, 20, 40, 5));
    c.FillRect(QRect(0, 15, 40, 15));
    const QImage &img = c.Image();
    EXPECT_TRUE(Dark(img, 19, 5));
    EXPECT_FALSE(Dark(img, 20, 5));
    EXPECT_TRUE(Dark(img, 5, 19));
    EXPECT_FALSE(Dark(img, 5, 22));
    EXPECT_TRUE(Dark(img, 5, 26));
}

TEST(Canvas, TextIsPlacedByTheTopLeftOfItsCell)
{
    TfrxImageCanvas c(200, 100);
    c.SetFont(Arial(-40));
    const TfrxTextMetric m = c.TextMetric();
    c.TextOut(20, 10, QStringLiteral("HH"));
    const QRect ink = Ink(c.Image());
    ASSERT_TRUE(ink.isValid());
    // "H" stands on the baseline (top + ascent) and rises by the cap height (~0.72 em).
    EXPECT_NEAR(ink.bottom() + 1, 10 + m.Ascent, 1);
    EXPECT_NEAR(ink.top(), 10 + m.Ascent - 0.716 * 40, 2);
    EXPECT_GE(ink.left(), 20);
    EXPECT_LE(ink.right(), 20 + c.TextWidth(QStringLiteral("HH")));
}

TEST(Canvas, TextHonoursAdvancesClipAndColour)
{
    TfrxImageCanvas c(300, 60);
    TfrxCanvasFont f = Arial(-30);
    f.Color = clRed;
    c.SetFont(f);
    c.SetBkMode(TfrxBkMode::Transparent);
    const int adv[3] = {100, 100, 30};
    const QRect clip(0, 0, 150, 60);
    TfrxTextOutOptions o;
    o.Advances = adv;
    o.Clip = &clip;
    c.TextOut(0, 0, QStringLiteral("III"), o);
    const QImage &img = c.Image();
    const QRect ink = Ink(img);
    ASSERT_TRUE(ink.isValid());
    EXPECT_LT(ink.left(), 20);
    EXPECT_GE(ink.right(), 100);   // the second "I" moved to x = 100
    EXPECT_LT(ink.right(), 150);   // the third one (x = 200) is clipped
    const QPoint p = ink.center();
    bool red = false;
    for (int x = ink.left(); x <= ink.right(); ++x) {
        const QRgb px = img.pixel(x, p.y());
        red = red || (qRed(px) > 200 && qGreen(px) < 60 && qBlue(px) < 60);
    }
    EXPECT_TRUE(red);
}

TEST(Canvas, ATextInsideItsClipLooksAsIfClipped)
{
    // A run that fits its clip is drawn without one; it must give the very
    // pixels the clipped drawing gives. The clipped one is made with a clip
    // just around the run's pixels, so that it cuts nothing.
    struct Case
    {
        const char *What;
        unsigned Style;
        bool Opaque;
    } cases[] = {{"plain", 0, false}, {"underlined, struck out", frxFontUnderline | frxFontStrikeOut, false},
                 {"bold on a background", frxFontBold, true}};
    auto draw = [](const Case &k, const QRect &clip) {
        TfrxImageCanvas c(300, 80);
        TfrxCanvasFont f = Arial(-30, k.Style);
        f.Color = clNavy;
        c.SetFont(f);
        TfrxCanvasBrush b;
        b.Color = 0x00FFFF; // yellow
        c.SetBrush(b);
        c.SetBkMode(k.Opaque ? TfrxBkMode::Opaque : TfrxBkMode::Transparent);
        TfrxTextOutOptions o;
        o.Clip = &clip;
        c.TextOut(23, 17, QStringLiteral("Quality Ёж"), o);
        return c.Image();
    };
    auto painted = [](const QImage &img) {
        QRect r;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                    r = r.united(QRect(x, y, 1, 1));
        return r;
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.What);
        const QImage free = draw(k, QRect(0, 0, 300, 80));
        const QRect ink = painted(free);
        ASSERT_TRUE(ink.isValid());
        const QImage clipped = draw(k, ink);
        EXPECT_EQ(painted(clipped), ink);
        EXPECT_TRUE(free == clipped);
    }
}

TEST(Canvas, RotatedTextTurnsAroundItsStartPoint)
{
    struct Case
    {
        int Angle;
    } cases[] = {{900}, {1800}, {2700}, {450}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Angle);
        QImage img(300, 300, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        TfrxRecordingCanvas c(96, 96, &p);
        c.SetFont(Arial(-30, 0, k.Angle));
        c.TextOut(150, 150, QStringLiteral("Hello"));
        p.end();
        ASSERT_EQ(c.Texts().size(), 1);
        const QRect r = c.Texts()[0].Rect;
        const int w = c.TextWidth(QStringLiteral("Hello")), h = c.TextMetric().Height;
        switch (k.Angle) {
        case 900: EXPECT_EQ(r, QRect(150, 150 - w, h, w)); break;
        case 1800: EXPECT_EQ(r, QRect(150 - w, 150 - h, w, h)); break;
        case 2700: EXPECT_EQ(r, QRect(150 - h, 150, h, w)); break;
        default: EXPECT_NEAR(r.width(), (w + h) * 0.7071, 2); break;
        }
        const QRect ink = Ink(img);
        ASSERT_TRUE(ink.isValid());
        EXPECT_TRUE(r.adjusted(-1, -1, 1, 1).contains(ink)) << ink.x() << "," << ink.y();
    }
}

TEST(Canvas, RecordingKeepsRunsAndShapes)
{
    TfrxRecordingCanvas c(300, 300);
    c.SetFont(Arial(-50, frxFontItalic));
    const QRect clip(0, 0, 10, 10);
    TfrxTextOutOptions o;
    o.Clip = &clip;
    o.RightToLeft = true;
    c.TextOut(5, 6, QStringLiteral("abc"), o);
    c.Rectangle(1, 2, 3, 4);
    ASSERT_EQ(c.Texts().size(), 1);
    const TfrxTextRecord &t = c.Texts()[0];
    EXPECT_EQ(t.Text, QStringLiteral("abc"));
    EXPECT_EQ(t.Origin, QPoint(5, 6));
    EXPECT_EQ(t.Font.Style, unsigned(frxFontItalic));
    EXPECT_EQ(t.Clip, clip);
    EXPECT_TRUE(t.RightToLeft);
    EXPECT_EQ(t.Rect.width(), c.TextWidth(QStringLiteral("abc")));
    ASSERT_EQ(c.Shapes().size(), 1);
    EXPECT_EQ(c.Shapes()[0].Op, QStringLiteral("rect"));
    EXPECT_EQ(c.Shapes()[0].Bounds, QRect(1, 2, 2, 2));
}

TEST(Canvas, PicturesAreStretchedWithTransparentColour)
{
    QImage src(2, 1, QImage::Format_RGB32);
    src.setPixel(0, 0, qRgb(255, 0, 0));
    src.setPixel(1, 0, qRgb(0, 0, 255));
    TfrxImageCanvas c(20, 10);
    c.StretchDraw(QRect(0, 0, 20, 10), src, clBlue);
    const QImage &img = c.Image();
    EXPECT_EQ(img.pixel(2, 5), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(17, 5), qRgb(255, 255, 255)); // blue left out
}

TEST(CanvasFont, MissingFacesAreEmulated)
{
    // Tahoma has no italic face: drawing slants the regular one.
    TfrxFontFace *italic = TfrxFontFace::Get(QStringLiteral("Tahoma"), frxFontItalic, -60);
    TfrxFontFace *regular = TfrxFontFace::Get(QStringLiteral("Tahoma"), 0, -60);
    EXPECT_TRUE(italic->SyntheticItalic());
    EXPECT_FALSE(regular->SyntheticItalic());
    EXPECT_FALSE(TfrxFontFace::Get(QStringLiteral("Arial"), frxFontItalic, -60)->SyntheticItalic());
    auto inkWidth = [](unsigned style) {
        TfrxImageCanvas c(100, 100);
        TfrxCanvasFont f;
        f.Name = QStringLiteral("Tahoma");
        f.Height = -60;
        f.Style = style;
        c.SetFont(f);
        c.TextOut(30, 10, QStringLiteral("l"));
        return Ink(c.Image()).width();
    };
    EXPECT_GT(inkWidth(frxFontItalic), inkWidth(0) + 4);
}

TEST(Canvas, RightToLeftReadingOrder)
{
    struct Case
    {
        const char *Logical;
        const char *Visual;
    } cases[] = {
        {"abc", "abc"},
        {"abc.", ".abc"},
        {"אבג", "גבא"},
        {"אב 12", "12 בא"},
        {"שלום world!", "!world םולש"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Logical);
        const QString s = QString::fromUtf8(c.Logical);
        QVector<QPair<int, int>> units;
        frxRtlVisualOrder(s.constData(), int(s.size()), units);
        QString visual;
        for (const auto &u : units)
            visual += s.mid(u.first, u.second);
        EXPECT_EQ(visual, QString::fromUtf8(c.Visual));
    }
}

// A font of a hundred thousand pixels (a report file cannot ask for one, but
// a scale can make one) is drawn from glyphs of a size Qt can keep, scaled:
// the left stem of an "H" still covers the middle of a small image, and its
// advance is the large font's.
TEST(Canvas, HugeTextIsDrawnFromGlyphsOfASaneSize)
{
    TfrxImageCanvas c(200, 200);
    c.SetFont(Arial(-100000));
    const TfrxTextMetric m = c.TextMetric();
    EXPECT_EQ(m.EmSize, 100000);
    TfrxFontFace *face = TfrxFontFace::Get(QStringLiteral("Arial"), 0, -100000);
    EXPECT_LE(face->Raw().pixelSize(), TfrxFontFace::kMaxGlyphEm);
    const QChar h(u'H');
    const int small = TfrxFontFace::Get(QStringLiteral("Arial"), 0, -1000)->Advance(&h, 0, 1);
    EXPECT_NEAR(face->Advance(&h, 0, 1), small * 100, 100);
    // The stem lies at about 8 % to 18 % of the em; the cap height is 0.72 em.
    c.TextOut(-11000, -(m.Ascent - 36000), QStringLiteral("H"));
    EXPECT_TRUE(Dark(c.Image(), 100, 100));
}

// A picture fills the rectangle it is drawn into whatever the resolution of
// the device it was recorded on and of the device it is drawn on.
TEST(Canvas, APictureFillsItsRectangleAtEveryResolution)
{
    QPicture picture;
    {
        QPainter p(&picture);
        p.fillRect(QRect(0, 0, 10, 10), Qt::black);
    }
    picture.setBoundingRect(QRect(0, 0, 20, 20));
    for (int ppi : {96, 150, 300, 600}) {
        SCOPED_TRACE(ppi);
        TfrxImageCanvas c(200, 200, ppi, ppi);
        c.DrawPicture(QRect(20, 20, 100, 100), picture);
        const QImage &img = c.Image();
        EXPECT_EQ(img.pixel(25, 25), qRgb(0, 0, 0));
        EXPECT_EQ(img.pixel(65, 65), qRgb(0, 0, 0));
        EXPECT_EQ(img.pixel(75, 75), qRgb(255, 255, 255));
        EXPECT_EQ(img.pixel(15, 15), qRgb(255, 255, 255));
        EXPECT_EQ(img.pixel(150, 150), qRgb(255, 255, 255));
    }
}

// A clip the picture sets for itself stays inside the canvas's clip.
TEST(Canvas, APictureStaysInsideTheCanvasClip)
{
    QPicture picture;
    {
        QPainter p(&picture);
        p.setClipRect(QRect(0, 0, 20, 20), Qt::ReplaceClip);
        p.fillRect(QRect(0, 0, 20, 20), Qt::black);
    }
    picture.setBoundingRect(QRect(0, 0, 20, 20));
    TfrxImageCanvas c(200, 200, 300, 300);
    c.IntersectClipRect(QRect(0, 0, 70, 200));
    c.DrawPicture(QRect(20, 20, 100, 100), picture);
    const QImage &img = c.Image();
    EXPECT_EQ(img.pixel(60, 60), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(80, 60), qRgb(255, 255, 255));
}
