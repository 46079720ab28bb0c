// Draws the sample picture of the certificate window: the two inner pages of
// a blank driver's profession certificate booklet, 908 x 640 pixels with a
// 256-colour palette, saved as a Windows bitmap.
//
// Build and run (from this folder):
//   g++ -std=c++20 -fPIC samplegen.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/samplegen
//   QT_QPA_PLATFORM=offscreen /tmp/samplegen ../sample.bmp
// It uses the Liberation fonts (fonts-liberation2).

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>

namespace {

// W and H span both open pages, and PageW (454) is one page. The right page begins at x = 454, and
// the per-page helpers take that left edge as x0.
constexpr int W = 908, H = 640, PageW = W / 2;
const QColor paper(0xF4, 0xF1, 0xE4);
const QColor ink(0x1E, 0x1E, 0x28);
const QColor green(0x5E, 0x9A, 0x6E);
const QColor red(0x8C, 0x2B, 0x22);

// Blends two colours channel by channel, so t = 0 gives a and t = 1 gives b, each rounded to the
// nearest integer. For example, the red channel of paper and ink at t = 0.5 is 244 + (30 - 244) *
// 0.5 = 137.
QRgb mix(const QColor &a, const QColor &b, double t)
{
    return qRgb(int(std::lround(a.red() + (b.red() - a.red()) * t)),
                int(std::lround(a.green() + (b.green() - a.green()) * t)),
                int(std::lround(a.blue() + (b.blue() - a.blue()) * t)));
}

// The ramps are 96 steps from paper to ink (entry 0 is paper, entry 95 is ink), then 48 towards
// green and 48 towards red. The green and red ramps start at i = 1 so paper is not listed twice.
// The last 64 entries are greys from 0 to 255 (i = 63 gives 63 * 255 / 63 = 255). That makes 96 +
// 48 + 48 + 64 = 256 entries, the size of an 8-bit colour table.
QList<QRgb> palette()
{
    QList<QRgb> p;
    for (int i = 0; i < 96; ++i)
        p << mix(paper, ink, i / 95.0);
    for (int i = 1; i <= 48; ++i)
        p << mix(paper, green, i / 48.0);
    for (int i = 1; i <= 48; ++i)
        p << mix(paper, red, i / 48.0);
    for (int i = 0; i < 64; ++i)
        p << qRgb(i * 255 / 63, i * 255 / 63, i * 255 / 63);
    return p; // 256 entries
}

// Sizes are in pixels, so the text keeps its size on the fixed-size image whatever the screen
// resolution.
QFont font(const char *family, int pixelSize, bool bold = false, bool italic = false)
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// Draws 14 wavy lines with baselines from 40 to 40 + 13 * 42 = 586. Each line is the sum of two
// sines with amplitudes 9 and 5, so it swings at most 14 px around its baseline. It is sampled
// every 2 px from the inner frame's left edge (x0 + 20). The k terms shift the phase so
// neighbouring lines do not run in step.
void guilloche(QPainter &p, int x0)
{
    QColor c = green;
    // Alpha 60 of 255 lets the paper show through, so the pattern stays faint under the text drawn
    // later.
    c.setAlpha(60);
    p.setPen(QPen(c, 1));
    for (int k = 0; k < 14; ++k) {
        QPainterPath path;
        const double baseY = 40 + k * 42;
        for (int x = 0; x <= PageW - 40; x += 2) {
            const double y = baseY + 9 * std::sin((x + k * 17) / 23.0) + 5 * std::sin(x / 61.0 + k);
            if (x == 0)
                path.moveTo(x0 + 20 + x, y);
            else
                path.lineTo(x0 + 20 + x, y);
        }
        p.drawPath(path);
    }
}

// The thick outer border is 14 px in from the page edge and the thin inner one 20 px in. The inner
// one starts where the guilloche lines start.
void frame(QPainter &p, int x0)
{
    p.setPen(QPen(green, 3));
    p.drawRect(x0 + 14, 14, PageW - 28, H - 28);
    p.setPen(QPen(green, 1));
    p.drawRect(x0 + 20, 20, PageW - 40, H - 40);
}

// A label followed by an underline to the right margin (or up to `right`).
void lineWithLabel(QPainter &p, int x, int y, const QString &label, int right, int pixelSize = 13)
{
    p.setFont(font("Liberation Serif", pixelSize));
    p.setPen(ink);
    p.drawText(x, y, label);
    // An empty label starts the underline at x itself. Otherwise it starts 4 px past the label's
    // width, measured with the font set just above.
    const int start = label.isEmpty() ? x : x + p.fontMetrics().horizontalAdvance(label) + 4;
    p.setPen(QPen(ink, 1));
    p.drawLine(start, y + 2, right, y + 2);
}

void caption(QPainter &p, int x, int y, const QString &text)
{
    p.setFont(font("Liberation Serif", 9, false, true));
    p.setPen(ink);
    p.drawText(x, y, text);
}

// Measures with the painter's current font, so callers set the font first. A 100 px text on the
// left page starts at 0 + (454 - 100) / 2 = 177.
void centred(QPainter &p, int x0, int y, const QString &text)
{
    const int w = p.fontMetrics().horizontalAdvance(text);
    p.drawText(x0 + (PageW - w) / 2, y, text);
}

void leftPage(QPainter &p)
{
    // The 40 px margins keep the text inside the inner frame at 20 px.
    const int x0 = 0, l = 40, r = PageW - 40;
    p.setPen(ink);
    p.setFont(font("Liberation Sans", 11, true));
    centred(p, x0, 58, QStringLiteral("РОССИЙСКАЯ ФЕДЕРАЦИЯ"));
    p.setPen(red);
    p.setFont(font("Liberation Serif", 30, true));
    centred(p, x0, 104, QStringLiteral("СВИДЕТЕЛЬСТВО"));
    p.setFont(font("Liberation Serif", 17, true));
    centred(p, x0, 130, QStringLiteral("О ПРОФЕССИИ ВОДИТЕЛЯ"));

    p.setFont(font("Liberation Serif", 14, true));
    p.setPen(ink);
    p.drawText(150, 166, QStringLiteral("Серия"));
    p.drawLine(200, 168, 250, 168);
    p.drawText(262, 166, QStringLiteral("№"));
    p.drawLine(280, 168, 360, 168);

    // y is the baseline of the current row. After a row that carries a caption at y + 12, the gap
    // grows from 26 to 36 so the caption fits.
    int y = 206;
    lineWithLabel(p, l, y, QStringLiteral("Выдано"), r);
    y += 26;
    lineWithLabel(p, l, y, QString(), r);
    caption(p, 170, y + 12, QStringLiteral("(фамилия, имя, отчество)"));
    y += 36;
    lineWithLabel(p, l, y, QStringLiteral("Дата рождения"), r);
    y += 30;
    // Two fields share this row: the first underline stops at 190 and the second label starts at
    // 196.
    lineWithLabel(p, l, y, QStringLiteral("в том, что он(а) с"), 190);
    lineWithLabel(p, 196, y, QStringLiteral("по"), r);
    y += 26;
    lineWithLabel(p, l, y, QStringLiteral("прошел(а) обучение в"), r);
    y += 26;
    lineWithLabel(p, l, y, QString(), r);
    caption(p, 140, y + 12, QStringLiteral("(наименование образовательного учреждения)"));
    y += 36;
    lineWithLabel(p, l, y, QStringLiteral("по программе подготовки водителей категории"), r);
    y += 30;
    lineWithLabel(p, l, y, QStringLiteral("Государственной инспекцией безопасности"), r, 12);
    y += 22;
    lineWithLabel(p, l, y, QStringLiteral("дорожного движения"), r, 12);
    y += 26;
    lineWithLabel(p, l, y, QStringLiteral("выдано водительское удостоверение серии"), 340, 12);
    lineWithLabel(p, 346, y, QStringLiteral("№"), r, 12);
    y += 26;
    lineWithLabel(p, l, y, QStringLiteral("категории"), 200, 12);
    lineWithLabel(p, 210, y, QStringLiteral("«"), 240, 12);
    lineWithLabel(p, 244, y, QStringLiteral("»"), 330, 12);
    lineWithLabel(p, 334, y, QStringLiteral("20"), 370, 12);
    p.drawText(374, y, QStringLiteral("г."));
    y += 40;
    lineWithLabel(p, l, y, QStringLiteral("Руководитель"), 260);
    caption(p, 150, y + 12, QStringLiteral("(подпись)"));
    p.setFont(font("Liberation Serif", 14, true));
    p.drawText(300, y, QStringLiteral("М.П."));
    y += 34;
    lineWithLabel(p, l, y, QStringLiteral("Дата выдачи  «"), 170);
    lineWithLabel(p, 172, y, QStringLiteral("»"), 290);
    lineWithLabel(p, 292, y, QStringLiteral("20"), 330);
    p.drawText(334, y, QStringLiteral("г."));
}

void rightPage(QPainter &p)
{
    // Right-page coordinates are absolute (x0 = PageW), with 34 px margins.
    const int x0 = PageW, l = x0 + 34, r = W - 34;
    p.setPen(red);
    p.setFont(font("Liberation Serif", 16, true));
    centred(p, x0, 58, QStringLiteral("РЕЗУЛЬТАТЫ ОБУЧЕНИЯ"));

    const QStringList subjects = {
        QStringLiteral("Основы законодательства в сфере дорожного движения"),
        QStringLiteral("Психофизиологические основы деятельности водителя"),
        QStringLiteral("Основы управления транспортными средствами"),
        QStringLiteral("Первая помощь при дорожно-транспортном происшествии"),
        QStringLiteral("Устройство и техническое обслуживание транспортных средств"),
        QStringLiteral("Основы управления транспортными средствами категории"),
        QStringLiteral("Организация и выполнение перевозок"),
        QStringLiteral("Вождение транспортных средств"),
    };
    // The table starts at y = 78 with a 34 px header and 34 px rows. cNo and cMark are the x
    // positions of the two column rules. With eight subjects the bottom is 78 + 34 + 8 * 34 = 384.
    const int top = 78, head = 34, row = 34, cNo = l + 28, cMark = r - 78;
    const int bottom = top + head + row * int(subjects.size());
    p.setPen(QPen(ink, 1));
    p.drawRect(l, top, r - l, bottom - top);
    p.drawLine(cNo, top, cNo, bottom);
    p.drawLine(cMark, top, cMark, bottom);
    p.drawLine(l, top + head, r, top + head);
    p.setFont(font("Liberation Sans", 12, true));
    p.drawText(QRect(l, top, cNo - l, head), Qt::AlignCenter, QStringLiteral("№"));
    p.drawText(QRect(cNo, top, cMark - cNo, head), Qt::AlignCenter,
               QStringLiteral("Наименование предметов"));
    p.drawText(QRect(cMark, top, r - cMark, head), Qt::AlignCenter, QStringLiteral("Оценка"));
    p.setFont(font("Liberation Serif", 11));
    for (int i = 0; i < subjects.size(); ++i) {
        const int y = top + head + row * i;
        // The first row's top border is the header rule already drawn, so it is skipped here.
        if (i > 0)
            p.drawLine(l, y, r, y);
        p.drawText(QRect(l, y, cNo - l, row), Qt::AlignCenter, QString::number(i + 1));
        // The text box starts 6 px right of the rule and ends 4 px before the mark column, so long
        // subject names wrap inside their cell.
        p.drawText(QRect(cNo + 6, y, cMark - cNo - 10, row),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, subjects[i]);
    }

    // The exam section starts 34 px below the table, at y = 418 with eight subjects.
    int y = bottom + 34;
    p.setPen(red);
    p.setFont(font("Liberation Serif", 14, true));
    centred(p, x0, y, QStringLiteral("КВАЛИФИКАЦИОННЫЙ ЭКЗАМЕН"));
    y += 28;
    lineWithLabel(p, l, y, QStringLiteral("Теоретический экзамен"), r);
    y += 26;
    lineWithLabel(p, l, y, QStringLiteral("Практический экзамен"), r);
    y += 34;
    lineWithLabel(p, l, y, QStringLiteral("Дополнительные сведения"), r);
    y += 26;
    lineWithLabel(p, l, y, QString(), r);
    y += 40;
    lineWithLabel(p, l, y, QStringLiteral("Председатель экзаменационной комиссии"), r, 12);
    caption(p, l + 300, y + 12, QStringLiteral("(подпись)"));
}

} // namespace

int main(int argc, char **argv)
{
    // The application object must exist before fonts are looked up or text is drawn.
    QGuiApplication app(argc, argv);
    // The output path is the first argument, or sample.bmp in the current folder.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("sample.bmp");

    // Everything is drawn in 32-bit colour so antialiasing can blend freely. It is reduced to the
    // palette only at the end.
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(paper);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        // The backgrounds go first because each later step paints over the earlier ones: guilloche
        // and frame on both pages, then the fold, then the text.
        for (int x0 : {0, PageW}) {
            guilloche(p, x0);
            frame(p, x0);
        }
        // The fold between the pages.
        QLinearGradient fold(PageW - 10, 0, PageW + 10, 0);
        fold.setColorAt(0, paper);
        // The fold is a 20 px band centred on the page join. It darkens to a quarter of the way
        // from paper to ink at its middle and fades back to paper at both sides.
        fold.setColorAt(0.5, mix(paper, ink, 0.25));
        fold.setColorAt(1, paper);
        p.fillRect(PageW - 10, 0, 20, H, fold);
        leftPage(p);
        rightPage(p);
    }
    // Each pixel is mapped to an entry of the fixed palette. The flags ask for threshold dithering
    // and for none at all where it can be avoided, so flat paper and ink areas stay free of dither
    // noise.
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, palette(),
                                                 Qt::ThresholdDither | Qt::AvoidDither);
    // A failed write prints the path to stderr and exits with status 1.
    if (!indexed.save(out, "BMP")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
