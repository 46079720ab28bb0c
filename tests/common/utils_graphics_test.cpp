// Pictures drawn with a transparent colour leave the background as it was.
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <gtest/gtest.h>

#include "common/frxUtils.h"
#include "platform/frxCanvasQt.h"

namespace {

// 4 x 4: a blue frame around a 2 x 2 red centre.
QImage framed()
{
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 255));
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 3; ++x)
            img.setPixel(x, y, qRgb(255, 0, 0));
    return img;
}

QImage drawOnGreen(const std::function<void(TfrxCanvas &)> &draw)
{
    TfrxImageCanvas canvas(8, 8, 96, 96, frxRGB(0, 255, 0));
    draw(canvas);
    return canvas.Image().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(UtilsGraphics, TransparentBitmapKeepsTheBackground)
{
    const QImage img = framed();
    const QImage out = drawOnGreen([&](TfrxCanvas &c) {
        frxDrawTransparentBitmap(c, QRect(0, 0, 4, 4), img, clBlue, false);
    });
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 255, 0));  // blue frame left out
    EXPECT_EQ(out.pixel(1, 1), qRgb(255, 0, 0));  // red drawn
    EXPECT_EQ(out.pixel(6, 6), qRgb(0, 255, 0));

    // Scaled twice: the frame is two pixels wide, still left out.
    const QImage big = drawOnGreen([&](TfrxCanvas &c) {
        frxDrawTransparentBitmap(c, QRect(0, 0, 8, 8), img, clBlue, false);
    });
    EXPECT_EQ(big.pixel(1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(big.pixel(3, 3), qRgb(255, 0, 0));
}

TEST(UtilsGraphics, DrawGraphicModes)
{
    const QImage img = framed();
    TfrxGraphic g;
    g.Image = &img;
    // Opaque.
    QImage out = drawOnGreen([&](TfrxCanvas &c) { frxDrawGraphic(c, QRect(0, 0, 4, 4), g, false, false, false, clNone); });
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 0, 255));
    // Transparent, on screen and when printing.
    for (bool printing : {false, true}) {
        out = drawOnGreen([&](TfrxCanvas &c) { frxDrawGraphic(c, QRect(0, 0, 4, 4), g, printing, false, true, clBlue); });
        EXPECT_EQ(out.pixel(0, 0), qRgb(0, 255, 0)) << printing;
        EXPECT_EQ(out.pixel(2, 2), qRgb(255, 0, 0)) << printing;
    }
    // A picture with its own transparent parts (not a bitmap) shows the background there.
    QImage alpha(4, 4, QImage::Format_ARGB32);
    alpha.fill(Qt::transparent);
    alpha.setPixel(1, 1, qRgba(255, 0, 0, 255));
    TfrxGraphic png;
    png.Image = &alpha;
    png.IsBitmap = false;
    out = drawOnGreen([&](TfrxCanvas &c) { frxDrawGraphic(c, QRect(0, 0, 4, 4), png, false, false, true, clWhite); });
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(out.pixel(1, 1), qRgb(255, 0, 0));

    // A metafile is played.
    QPicture pic;
    {
        QPainter p(&pic);
        p.fillRect(0, 0, 10, 10, Qt::black);
    }
    TfrxGraphic meta;
    meta.Metafile = &pic;
    out = drawOnGreen([&](TfrxCanvas &c) { frxDrawGraphic(c, QRect(0, 0, 8, 8), meta, false, false, false, clNone); });
    EXPECT_EQ(out.pixel(4, 4), qRgb(0, 0, 0));

    // The bottom-left colour is the transparent one for frxDrawTransparent.
    out = drawOnGreen([&](TfrxCanvas &c) { frxDrawTransparent(c, 2, 2, img); });
    EXPECT_EQ(out.pixel(2, 2), qRgb(0, 255, 0));
    EXPECT_EQ(out.pixel(3, 3), qRgb(255, 0, 0));
}
