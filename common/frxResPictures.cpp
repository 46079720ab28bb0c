// The program's own pictures: the preview toolbar strip (drawn here and kept
// compressed in frxResButtons.cpp) and the three mouse pointers of the
// preview. All drawing is without antialiasing so that the pixels are the
// same on every machine.
#include <QCursor>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include "common/frxRes.h"

// The compressed toolbar strip from frxResButtons.cpp and its length in bytes.
extern const unsigned char frxPreviewButtonsData[];
extern const int frxPreviewButtonsSize;

// Only the name "PreviewButtons" is known, matched ignoring case, and any other name throws with
// the name in the message. fromRawData does not copy, so the array points straight at the static
// bytes, still compressed.
QByteArray frxFindResource(const QString &Name)
{
    if (Name.compare(QLatin1String("PreviewButtons"), Qt::CaseInsensitive) == 0)
        return QByteArray::fromRawData(reinterpret_cast<const char *>(frxPreviewButtonsData),
                                       frxPreviewButtonsSize);
    throw EfrxError(QStringLiteral("Resource %1 not found").arg(Name));
}

namespace {

// Fixed RGB values so the pictures do not depend on the system palette; silver is both the toolbar
// background and the mask colour of the strip.
const QColor kSilver(192, 192, 192);
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kGray(128, 128, 128);
const QColor kNavy(0, 0, 128);
const QColor kBlue(0, 0, 255);
const QColor kYellow(255, 255, 0);
const QColor kOlive(128, 128, 0);
const QColor kRed(255, 0, 0);
const QColor kMaroon(128, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kTeal(0, 128, 128);

// Fills the whole rectangle with the line colour, then the inside with the fill, giving a 1-pixel
// border. box(p, 4, 1, 8, 6, ...) covers x 4..11 and y 1..6 with its inside at x 5..10, y 2..5.
// With w or h of 2 or less the rectangle is solid line colour.
void box(QPainter &p, int x, int y, int w, int h, const QColor &fill, const QColor &line = kBlack)
{
    p.fillRect(x, y, w, h, line);
    if (w > 2 && h > 2)
        p.fillRect(x + 1, y + 1, w - 2, h - 2, fill);
}

// Both ends are included: hline(p, 2, 13, ...) paints 12 pixels. Using fillRect avoids pen caps
// and pen width.
void hline(QPainter &p, int x1, int x2, int y, const QColor &c) { p.fillRect(x1, y, x2 - x1 + 1, 1, c); }
void vline(QPainter &p, int x, int y1, int y2, const QColor &c) { p.fillRect(x, y1, 1, y2 - y1 + 1, c); }

// Pen and brush stay set after the call, so later drawLine calls in a tile set their own pen
// first.
void poly(QPainter &p, std::initializer_list<QPoint> pts, const QColor &fill, const QColor &line = kBlack)
{
    p.setPen(line);
    p.setBrush(fill);
    p.drawPolygon(QPolygon(QList<QPoint>(pts)));
}

// A page with a folded corner, occupying x 2..12, y 0..14.
void page(QPainter &p)
{
    // The outline cuts the top-right corner from (9,0) to (12,3), and the two lines draw the fold.
    poly(p, {{2, 0}, {9, 0}, {12, 3}, {12, 14}, {2, 14}}, kWhite);
    p.setPen(kBlack);
    p.drawLine(9, 0, 9, 3);
    p.drawLine(9, 3, 12, 3);
}

// Paints every second row from y1 to y2 inclusive: rows 5 to 12 give rows 5, 7, 9 and 11.
void textLines(QPainter &p, int x1, int x2, int y1, int y2, const QColor &c)
{
    for (int y = y1; y <= y2; y += 2)
        hline(p, x1, x2, y, c);
}

// The lens fills x and y 1..10, and the handle is four 2x2 squares stepping down-right from
// (10,10). A positive sign adds the vertical bar that turns the minus into a plus.
void magnifier(QPainter &p, int sign)
{
    p.setPen(kBlack);
    p.setBrush(kWhite);
    p.drawEllipse(1, 1, 9, 9);
    p.fillRect(9, 9, 2, 2, kBlack);
    for (int i = 0; i < 4; ++i)
        p.fillRect(10 + i, 10 + i, 2, 2, kMaroon);
    hline(p, 3, 8, 5, kBlack);
    if (sign > 0)
        vline(p, 5, 3, 8, kBlack);
}

// Each triangle is 6 pixels wide and 11 tall, from y to y+10, the same rows as the 11-pixel bars
// of the first and last tiles.
void triangleLeft(QPainter &p, int x, int y) { poly(p, {{x + 5, y}, {x, y + 5}, {x + 5, y + 10}}, kNavy, kNavy); }
void triangleRight(QPainter &p, int x, int y) { poly(p, {{x, y}, {x + 5, y + 5}, {x, y + 10}}, kNavy, kNavy); }

// Coordinates are local, 0..15 on both axes, because the caller translates and clips. Indexes 6,
// 18 and any without a case leave the tile as plain background. Cases may leave pen and brush
// changed, which the caller's restore undoes.
void drawTile(QPainter &p, int index)
{
    switch (index) {
    case 0: // open folder
        poly(p, {{1, 3}, {5, 3}, {6, 4}, {12, 4}, {12, 13}, {1, 13}}, kYellow, kBlack);
        poly(p, {{3, 7}, {15, 7}, {12, 13}, {1, 13}}, kOlive, kBlack);
        p.setPen(kBlack);
        p.drawLine(10, 0, 13, 2);
        p.drawLine(13, 2, 14, 5);
        break;
    case 1: // disk
        box(p, 1, 1, 14, 14, kTeal);
        box(p, 4, 1, 8, 6, kWhite);
        box(p, 4, 9, 8, 6, kSilver);
        p.fillRect(5, 10, 2, 4, kNavy);
        break;
    case 2: // printer
        box(p, 4, 1, 8, 6, kWhite);
        box(p, 1, 6, 14, 6, kSilver);
        hline(p, 2, 13, 8, kWhite);
        p.fillRect(11, 9, 2, 1, kGreen);
        box(p, 3, 11, 10, 4, kWhite);
        break;
    case 3: // page with a downward arrow
        page(p);
        p.fillRect(6, 3, 3, 5, kGreen);
        poly(p, {{3, 8}, {11, 8}, {7, 12}}, kGreen, kGreen);
        break;
    case 4: // binoculars
        box(p, 1, 5, 6, 9, kGray);
        box(p, 9, 5, 6, 9, kGray);
        box(p, 6, 6, 4, 4, kBlack);
        box(p, 2, 2, 4, 4, kBlack);
        box(p, 10, 2, 4, 4, kBlack);
        p.fillRect(2, 10, 4, 3, kBlue);
        p.fillRect(10, 10, 4, 3, kBlue);
        break;
    case 5: // window with a side panel
        box(p, 1, 1, 14, 13, kWhite);
        p.fillRect(2, 2, 12, 2, kNavy);
        vline(p, 6, 4, 12, kBlack);
        for (int y = 5; y <= 11; y += 3)
            box(p, 2, y, 4, 2, kGray, kGray);
        break;
    case 6: // empty
    case 18:
        break;
    case 7: // wrench on a page
        page(p);
        p.setPen(kGray);
        p.setBrush(kGray);
        p.drawRect(5, 7, 2, 6);
        poly(p, {{3, 4}, {5, 6}, {7, 6}, {9, 4}, {9, 7}, {7, 8}, {5, 8}, {3, 7}}, kGray, kBlack);
        break;
    case 8: // first
        p.fillRect(3, 3, 2, 11, kNavy);
        triangleLeft(p, 6, 3);
        break;
    case 9: // prior
        triangleLeft(p, 5, 3);
        break;
    case 10: // next
        triangleRight(p, 6, 3);
        break;
    case 11: // last
        triangleRight(p, 5, 3);
        p.fillRect(11, 3, 2, 11, kNavy);
        break;
    case 12: // page with lines (outline)
        page(p);
        textLines(p, 4, 10, 5, 12, kNavy);
        break;
    case 13: // upward arrow with lines
        poly(p, {{7, 1}, {12, 6}, {2, 6}}, kGreen, kGreen);
        p.fillRect(6, 6, 3, 3, kGreen);
        textLines(p, 2, 13, 10, 14, kBlack);
        break;
    case 14: // downward arrow with lines
        textLines(p, 2, 13, 1, 5, kBlack);
        p.fillRect(6, 7, 3, 3, kGreen);
        poly(p, {{2, 9}, {12, 9}, {7, 14}}, kGreen, kGreen);
        break;
    case 15: // magnifier with plus
        magnifier(p, 1);
        break;
    case 16: // magnifier with minus
        magnifier(p, -1);
        break;
    case 17: // small cross
        p.setPen(kBlack);
        // Two crossing diagonals, each made of six 2x1 steps over rows 5..10.
        for (int i = 0; i < 6; ++i) {
            p.fillRect(5 + i, 5 + i, 2, 1, kBlack);
            p.fillRect(10 - i, 5 + i, 2, 1, kBlack);
        }
        break;
    case 19: // page with a star
        page(p);
        poly(p, {{8, 5}, {9, 8}, {12, 8}, {10, 10}, {11, 13}, {8, 11}, {5, 13}, {6, 10}, {4, 8}, {7, 8}},
             kYellow, kOlive);
        break;
    case 20: // page with a red cross
        page(p);
        for (int i = 0; i < 7; ++i) {
            p.fillRect(5 + i, 6 + i, 2, 1, kRed);
            p.fillRect(11 - i, 6 + i, 2, 1, kRed);
        }
        break;
    case 21: // page with a pencil
        page(p);
        poly(p, {{13, 4}, {15, 6}, {8, 13}, {6, 13}, {6, 11}}, kYellow, kBlack);
        p.fillRect(6, 12, 2, 2, kBlack);
        break;
    case 22: // window (full screen)
        box(p, 1, 1, 14, 13, kWhite);
        p.fillRect(2, 2, 12, 2, kNavy);
        break;
    case 23: // envelope
        box(p, 1, 3, 14, 10, kWhite);
        p.setPen(kBlack);
        p.drawLine(1, 3, 8, 9);
        p.drawLine(14, 3, 7, 9);
        break;
    case 24: // PDF export: a page with a red band and the letters P, D, F
        page(p);
        // The band covers x 3..11 and y 6..12, and the three letters are cut into it in white.
        p.fillRect(3, 6, 9, 7, kRed);
        // P
        vline(p, 4, 7, 11, kWhite);
        hline(p, 4, 5, 7, kWhite);
        hline(p, 4, 5, 9, kWhite);
        p.fillRect(5, 8, 1, 1, kWhite);
        // D
        vline(p, 7, 7, 11, kWhite);
        hline(p, 7, 8, 7, kWhite);
        hline(p, 7, 8, 11, kWhite);
        vline(p, 9, 8, 10, kWhite);
        // F
        vline(p, 10, 7, 11, kWhite);
        hline(p, 10, 11, 7, kWhite);
        p.fillRect(11, 9, 1, 1, kWhite);
        break;
    default:
        break;
    }
}

} // namespace

// 25 tiles of 16x16 side by side make 400 pixels; tile i starts at x = 16*i, so tile 10 spans x
// 160..175. RGB32 has no alpha, so transparency rests on the silver mask colour.
QImage frxDrawPreviewButtons()
{
    QImage img(400, 16, QImage::Format_RGB32);
    img.fill(kSilver);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    // save, translate, clip and restore around each tile keep its drawing from spilling into the
    // next tile and its pen and brush from carrying over.
    for (int i = 0; i < 25; ++i) {
        p.save();
        p.translate(i * 16, 0);
        p.setClipRect(0, 0, 16, 16);
        drawTile(p, i);
        p.restore();
        // The bottom-left pixel of every tile is the mask colour.
        p.fillRect(i * 16, 15, 1, 1, kSilver);
    }
    // The painter is ended before the image is returned.
    p.end();
    return img;
}

// ---- Mouse pointers -----------------------------------------------------------------

QImage frxCursorImage(int Id, int *HotX, int *HotY)
{
    // A 32x32 image with an alpha channel on a transparent background, so only the drawn pixels
    // show. Either hot-spot pointer may be null. An unknown Id gives an empty image with the hot
    // spot at (0,0).
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    int hx = 0, hy = 0;
    switch (Id) {
    case crHand: {
        // An open hand, palm down, fingers up.
        poly(p, {{8, 9}, {10, 8}, {11, 9}, {11, 4}, {13, 3}, {14, 4}, {14, 3}, {16, 2}, {17, 3},
                 {17, 4}, {19, 3}, {20, 4}, {20, 6}, {22, 5}, {23, 6}, {23, 15}, {21, 20}, {12, 20},
                 {8, 14}, {6, 11}},
             kWhite, kBlack);
        p.setPen(kBlack);
        p.drawLine(14, 4, 14, 11);
        p.drawLine(17, 4, 17, 11);
        p.drawLine(20, 6, 20, 11);
        // The hot spot (15,11) lies in the palm, at the foot of the finger lines.
        hx = 15;
        hy = 11;
        break;
    }
    case crZoom: {
        // The lens spans 1..13 and its handle is six 3x3 squares from (12,12) down to
        // (17..19,17..19). The crosshair runs 4..10 on both axes, so its centre (7,7) is the hot
        // spot.
        p.setPen(QPen(kBlack, 1));
        p.setBrush(kWhite);
        p.drawEllipse(1, 1, 12, 12);
        for (int i = 0; i < 6; ++i)
            p.fillRect(12 + i, 12 + i, 3, 3, kBlack);
        hline(p, 4, 10, 7, kBlack);
        vline(p, 7, 4, 10, kBlack);
        hx = 7;
        hy = 7;
        break;
    }
    case crFormat: {
        // A paint brush: handle up, bristles down-left.
        poly(p, {{14, 1}, {18, 1}, {18, 10}, {14, 10}}, kWhite, kBlack);
        poly(p, {{11, 10}, {21, 10}, {21, 14}, {11, 14}}, kWhite, kBlack);
        poly(p, {{11, 14}, {21, 14}, {20, 22}, {12, 22}}, kWhite, kBlack);
        p.setPen(kBlack);
        for (int x = 13; x <= 19; x += 2)
            p.drawLine(x, 15, x, 21);
        // The hot spot is the bottom of the bristles, at the middle of their x range 11..21.
        hx = 16;
        hy = 22;
        break;
    }
    default:
        break;
    }
    p.end();
    if (HotX)
        *HotX = hx;
    if (HotY)
        *HotY = hy;
    return img;
}

// The three custom pointers are drawn by frxCursorImage with their hot spots. The listed negative
// numbers map to standard Qt shapes, -1 gives a blank pointer, and every other value, 0 included,
// gives the arrow.
QCursor frxCursor(int Id)
{
    switch (Id) {
    case crHand:
    case crZoom:
    case crFormat: {
        int hx = 0, hy = 0;
        const QImage img = frxCursorImage(Id, &hx, &hy);
        return QCursor(QPixmap::fromImage(img), hx, hy);
    }
    case -2: return QCursor(Qt::CrossCursor);
    case -3: return QCursor(Qt::IBeamCursor);
    case -6: return QCursor(Qt::SizeBDiagCursor);
    case -7: return QCursor(Qt::SizeVerCursor);
    case -8: return QCursor(Qt::SizeFDiagCursor);
    case -9: return QCursor(Qt::SizeHorCursor);
    case -11: return QCursor(Qt::WaitCursor);
    case -12: return QCursor(Qt::DragMoveCursor);
    case -18: return QCursor(Qt::ForbiddenCursor);
    case -19: return QCursor(Qt::BusyCursor);
    case -21: return QCursor(Qt::PointingHandCursor);
    case -22: return QCursor(Qt::SizeAllCursor);
    case -1: return QCursor(Qt::BlankCursor);
    default: return QCursor(Qt::ArrowCursor);
    }
}
