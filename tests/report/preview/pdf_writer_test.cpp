// The document's own PDF writer: texts where the layout put them, in
// embedded subset fonts that a reader can map back to text; shapes, fills
// and clips that a renderer draws where the canvas was told; what it cannot
// write is reported, and the export then goes through the painter.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <functional>

#include "platform/frxCanvasQt.h"
#include "report/model/frxFrames.h"
#include "report/preview/frxPDFExport.h"
#include "report/preview/frxPDFWriter.h"
#include "tests/report/preview/font_bytes.h"
#include "tests/report/preview/preview_fixture.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kDpi = 600;

struct TTool
{
    QString Out, Err;
    int Code = -1;
};

TTool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return TTool{QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()),
                 p.exitCode()};
}

bool havePoppler()
{
    for (const char *t : {"pdftotext", "pdffonts", "pdftoppm", "pdfinfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(t)).isEmpty())
            return false;
    return true;
}

// An A4 page drawn by Draw on the writer's canvas, written to Path.
template <typename F>
bool writePage(const QString &Path, F Draw, QString *Unsupported = nullptr)
{
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    TfrxPdfDocument doc(&f, kDpi);
    Draw(doc.BeginPage(210, 297));
    doc.EndPage();
    if (Unsupported)
        *Unsupported = doc.UnsupportedWhat();
    QString why;
    return doc.Finish(why);
}

// The page rendered at Dpi dots per inch (72: one pixel per point), in grey or in colour.
QImage render(const QString &Pdf, const QString &Dir, bool Colour = false, int Dpi = 72)
{
    const QString stem = QDir(Dir).filePath(u"r"_s);
    QStringList args{u"-r"_s, QString::number(Dpi), u"-singlefile"_s, u"-png"_s, Pdf, stem};
    if (!Colour)
        args.prepend(u"-gray"_s);
    const TTool t = run(u"pdftoppm"_s, args);
    EXPECT_EQ(t.Err, QString()) << "the renderer complained";
    const QImage img(stem + u".png"_s);
    return Colour ? img.convertToFormat(QImage::Format_RGB32) : img.convertToFormat(QImage::Format_Grayscale8);
}

struct TWord
{
    QString Text;
    double XMin, XMax;
};

// The words pdftotext finds, with their left and right edges in points.
QList<TWord> words(const QString &Pdf)
{
    const TTool t = run(u"pdftotext"_s, {u"-bbox"_s, Pdf, u"-"_s});
    static const QRegularExpression re(u"<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"_s);
    QList<TWord> r;
    for (auto it = re.globalMatch(t.Out); it.hasNext();) {
        const auto m = it.next();
        r << TWord{m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble()};
    }
    return r;
}

// The words of a one-page PDF are the recorded texts, each where its
// recorded cell is, to half a point: from the first glyph's origin to the
// last glyph's advance, which is the cell less the spacing after the last
// letter (`trailing`, none when empty).
void expectWordsInCells(const QString &Pdf, const TfrxRecordingCanvas &rec, const QStringList &texts,
                        const QList<int> &trailing = {})
{
    const QList<TWord> found = words(Pdf);
    ASSERT_EQ(found.size(), texts.size()) << run(u"pdftotext"_s, {Pdf, u"-"_s}).Out.toStdString();
    const double pt = 72.0 / kDpi;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        EXPECT_EQ(found[i].Text, texts[i]); // glyphs of the font they were looked up in
        const QRect cell = rec.Texts()[i].Rect;
        const int extra = i < trailing.size() ? trailing[i] : 0;
        EXPECT_NEAR(found[i].XMin, cell.left() * pt, 0.5);
        EXPECT_NEAR(found[i].XMax, (cell.left() + cell.width() - extra) * pt, 0.5);
    }
}

class PdfWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!havePoppler())
            GTEST_SKIP() << "poppler-utils (pdftotext, pdffonts, pdftoppm, pdfinfo) is not installed";
        ASSERT_TRUE(Dir.isValid());
        Pdf = Dir.filePath(u"t.pdf"_s);
    }
    QTemporaryDir Dir;
    QString Pdf;
};

} // namespace

TEST_F(PdfWriterTest, TextsStandWhereTheLayoutPutThemInEmbeddedSubsetFonts)
{
    struct TCase
    {
        QString Font;
        unsigned Style;
        QString Text;
        int CharExtra;
    };
    const QList<TCase> cases = {
        {u"Liberation Sans"_s, 0, u"Customer"_s, 0},
        {u"Liberation Sans"_s, frxFontBold, u"Wide"_s, 40},           // extra spacing between letters
        {u"Liberation Serif"_s, frxFontItalic, u"Привет"_s, 0},        // Cyrillic
        {u"Liberation Mono"_s, frxFontUnderline, u"x=1;y=2"_s, 0},
        {u"Liberation Sans"_s, frxFontBold | frxFontItalic, u"Ärger€"_s, 0},
    };
    // What the layout decided: the same runs on a recording canvas.
    TfrxRecordingCanvas rec(kDpi, kDpi);
    auto draw = [&](TfrxCanvas *c) {
        for (qsizetype i = 0; i < cases.size(); ++i) {
            TfrxCanvasFont font;
            font.Name = cases[i].Font;
            font.Style = cases[i].Style;
            font.SetPointSize(14, kDpi);
            c->SetFont(font);
            c->SetCharExtra(cases[i].CharExtra);
            c->TextOut(600, 600 + int(i) * 300, cases[i].Text);
        }
    };
    draw(&rec);
    ASSERT_TRUE(writePage(Pdf, draw));

    QStringList texts;
    QList<int> extras;
    for (const auto &c : cases) {
        texts << c.Text;
        extras << c.CharExtra;
    }
    expectWordsInCells(Pdf, rec, texts, extras);

    // name type encoding emb sub uni: every font embedded as a subset, with a Unicode map.
    const QStringList lines = run(u"pdffonts"_s, {Pdf}).Out.split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &l : lines) {
        EXPECT_TRUE(l.contains(u"CID TrueType"_s)) << l.toStdString();
        EXPECT_TRUE(l.contains(QRegularExpression(u"yes\\s+yes\\s+yes"_s))) << l.toStdString();
        EXPECT_TRUE(l.contains(QRegularExpression(u"^[A-Z]{6}\\+"_s))) << l.toStdString();
    }
    // The glyphs are there: the page renders ink where the texts are.
    const QImage img = render(Pdf, Dir.path());
    ASSERT_FALSE(img.isNull());
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            dark += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(dark, 200);
}

// A page whose texts go back and forth between fonts and sizes (the layout
// sets the font of every text anew): each text keeps its own font, size and
// place, whichever text came before it.
TEST_F(PdfWriterTest, TextsThatGoBackToAnEarlierFontKeepTheirOwnFontSizeAndPlace)
{
    struct TCase
    {
        QString Font;
        unsigned Style;
        int Points;
        QString Text;
    };
    const QList<TCase> cases = {
        {u"Liberation Sans"_s, 0, 14, u"Alpha"_s},
        {u"Liberation Serif"_s, 0, 14, u"Beta"_s},
        {u"Liberation Sans"_s, 0, 14, u"Gamma"_s},  // the first font again
        {u"Liberation Sans"_s, 0, 24, u"Delta"_s},  // the same face, larger
        {u"Liberation Sans"_s, 0, 14, u"Epsilon"_s}, // and back
        {u"Liberation Serif"_s, frxFontBold, 14, u"Zeta"_s},
        {u"Liberation Serif"_s, frxFontUnderline, 14, u"Eta"_s}, // a line drawn after the text
        {u"Liberation Serif"_s, 0, 14, u"Omega"_s},
    };
    TfrxRecordingCanvas rec(kDpi, kDpi);
    auto draw = [&](TfrxCanvas *c) {
        for (qsizetype i = 0; i < cases.size(); ++i) {
            if (i == 2) { // a fill between two texts, away from both
                TfrxCanvasBrush brush;
                brush.Color = clSilver;
                c->SetBrush(brush);
                c->FillRect(QRect(4000, 300, 200, 200));
            }
            TfrxCanvasFont font;
            font.Name = cases[i].Font;
            font.Style = cases[i].Style;
            font.SetPointSize(cases[i].Points, kDpi);
            c->SetFont(font);
            c->TextOut(600 + int(i % 2) * 1200, 600 + int(i) * 300, cases[i].Text);
        }
    };
    draw(&rec);
    ASSERT_TRUE(writePage(Pdf, draw));

    QStringList texts;
    for (const auto &c : cases)
        texts << c.Text;
    expectWordsInCells(Pdf, rec, texts);
    // Three faces: the sans, the serif and the bold serif, each embedded once.
    const QStringList lines = run(u"pdffonts"_s, {Pdf}).Out.split(u'\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
}

TEST_F(PdfWriterTest, ShapesFillsAndClipsLandOnTheirPixels)
{
    // Device pixels at 600 dpi; the render is one pixel per point (x 72/600).
    ASSERT_TRUE(writePage(Pdf, [](TfrxCanvas *c) {
        TfrxCanvasBrush b;
        b.Color = clBlack;
        c->SetBrush(b);
        c->FillRect(QRect(600, 600, 600, 300)); // 72..144 x 72..108 pt
        TfrxCanvasPen p;
        p.Width = 50; // 6 pt
        c->SetPen(p);
        c->MoveTo(600, 1500);
        c->LineTo(1800, 1500); // y 180 pt
        p.Width = 1;           // a hairline after it keeps nothing of the wide pen
        c->SetPen(p);
        c->MoveTo(600, 2000);
        c->LineTo(1800, 2000); // y 240 pt
        // A long text clipped to a narrow box: nothing right of the box.
        TfrxCanvasFont f;
        f.Name = u"Liberation Sans"_s;
        f.SetPointSize(30, kDpi);
        c->SetFont(f);
        const QRect clip(600, 2400, 400, 400); // 72..120 x 288..336 pt
        TfrxTextOutOptions o;
        o.Clip = &clip;
        c->TextOut(600, 2400, u"MMMMMMMMMMMM"_s, o);
        // A canvas clip keeps a fill to its part.
        const TfrxClipState s = c->SaveClip();
        c->IntersectClipRect(QRect(3000, 600, 300, 300));
        c->FillRect(QRect(2700, 600, 1200, 300)); // only 360..400 pt shows
        c->RestoreClip(s);
    }));
    const QImage img = render(Pdf, Dir.path());
    // A4 is 595.3 x 841.9 points; the renderer rounds the page up or down.
    ASSERT_NEAR(img.width(), 595, 1);
    ASSERT_NEAR(img.height(), 842, 1);
    auto grey = [&](int x, int y) { return qGray(img.pixel(x, y)); };
    struct TPixel
    {
        int X, Y;
        bool Dark;
        const char *What;
    };
    const TPixel pixels[] = {
        {100, 90, true, "inside the fill"},       {60, 90, false, "left of the fill"},
        {150, 90, false, "right of the fill"},    {100, 115, false, "below the fill"},
        {120, 180, true, "on the wide line"},     {120, 190, false, "beside the wide line"},
        {70, 180, true, "at the line's start"},   {230, 180, false, "past the line's end"},
        {120, 242, false, "beside the hairline"},
        {380, 90, true, "the clipped fill"},      {345, 90, false, "left of the fill's clip"},
        {420, 90, false, "right of the fill's clip"},
    };
    for (const TPixel &p : pixels)
        EXPECT_EQ(grey(p.X, p.Y) < 128, p.Dark) << p.What << " (" << p.X << ", " << p.Y << ")";
    int textInside = 0, textOutside = 0;
    for (int y = 288; y < 336; ++y) {
        for (int x = 72; x < 118; ++x)
            textInside += grey(x, y) < 128;
        for (int x = 123; x < 400; ++x)
            textOutside += grey(x, y) < 128;
    }
    EXPECT_GT(textInside, 50);
    EXPECT_EQ(textOutside, 0);
}

TEST_F(PdfWriterTest, PicturesTranslucentFillsAndTurnedTextsLandWhereDrawn)
{
    // A 2 x 1 picture, red and green; green is the transparent colour.
    QImage pic(2, 1, QImage::Format_RGB32);
    pic.setPixel(0, 0, qRgb(255, 0, 0));
    pic.setPixel(1, 0, qRgb(0, 255, 0));
    TfrxRecordingCanvas rec(kDpi, kDpi);
    auto draw = [&](TfrxCanvas *c) {
        c->StretchDraw(QRect(600, 600, 1200, 300), pic);                                  // 72..216 x 72..108 pt
        c->StretchDraw(QRect(600, 1200, 1200, 300), pic, 0x00FF00 /* green */);           // y 144..180 pt
        c->FillRectAlpha(QRect(600, 1800, 600, 300), clBlack, 128);                       // y 216..252 pt
        TfrxCanvasFont f;
        f.Name = u"Liberation Sans"_s;
        f.SetPointSize(24, kDpi);
        f.Orientation = 900; // reads upwards from its point
        c->SetFont(f);
        c->TextOut(3000, 4000, u"Upwards"_s);
    };
    draw(&rec);
    ASSERT_TRUE(writePage(Pdf, draw));
    const QImage img = render(Pdf, Dir.path(), true);
    ASSERT_FALSE(img.isNull());
    struct TPixel
    {
        int X, Y;
        QRgb Colour;
        const char *What;
    };
    const TPixel pixels[] = {
        {100, 90, qRgb(255, 0, 0), "left half of the picture"},
        {190, 90, qRgb(0, 255, 0), "right half of the picture"},
        {100, 162, qRgb(255, 0, 0), "left half of the keyed picture"},
        {190, 162, qRgb(255, 255, 255), "the transparent half"},
        {100, 234, qRgb(127, 127, 127), "the half-covered fill"},
        {100, 260, qRgb(255, 255, 255), "below the fill"},
    };
    for (const TPixel &p : pixels) {
        const QRgb got = img.pixel(p.X, p.Y);
        EXPECT_LE(std::abs(qRed(got) - qRed(p.Colour)) + std::abs(qGreen(got) - qGreen(p.Colour)) +
                      std::abs(qBlue(got) - qBlue(p.Colour)),
                  12)
            << p.What << ": " << std::hex << got;
    }
    // The turned run's ink stays inside the box the layout gave it.
    const QRect cell = rec.Texts()[0].Rect;
    const QRect box(cell.left() * 72 / kDpi - 1, cell.top() * 72 / kDpi - 1, cell.width() * 72 / kDpi + 3,
                    cell.height() * 72 / kDpi + 3);
    ASSERT_GT(box.height(), box.width()) << "an upright text box";
    int inside = 0, outside = 0;
    for (int y = 300; y < 600; ++y)
        for (int x = 300; x < 500; ++x)
            if (qGray(img.pixel(x, y)) < 128)
                ++(box.contains(x, y) ? inside : outside);
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(run(u"pdftotext"_s, {Pdf, u"-"_s}).Out.contains(u"Upwards"_s));
}

TEST_F(PdfWriterTest, APictureDrawnOnEveryPageIsStoredOnce)
{
    if (QStandardPaths::findExecutable(u"pdfimages"_s).isEmpty())
        GTEST_SKIP() << "pdfimages is not installed";
    QFile f(Pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    {
        TfrxPdfDocument doc(&f, kDpi);
        for (int page = 0; page < 3; ++page) {
            // Decoded anew for each page, as a picture view does: equal pixels, another image.
            QImage logo(8, 8, QImage::Format_RGB32);
            logo.fill(qRgb(10, 20, 200));
            logo.setPixel(page == 2 ? 1 : 0, 0, qRgb(255, 255, 255)); // the third page's differs
            doc.BeginPage(210, 297)->StretchDraw(QRect(600, 600, 600, 600), logo);
            doc.EndPage();
        }
        QString why;
        ASSERT_TRUE(doc.Finish(why)) << why.toStdString();
    }
    f.close();
    // "page num type ..." rows: three uses, two images.
    const QStringList rows = run(u"pdfimages"_s, {u"-list"_s, Pdf}).Out.split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_EQ(rows.size(), 3);
    QSet<QString> objects;
    for (const QString &r : rows)
        objects.insert(r.simplified().section(u' ', 10, 10)); // the object number
    EXPECT_EQ(objects.size(), 2);
}

TEST_F(PdfWriterTest, WhatItCannotWriteIsNamed)
{
    struct TCase
    {
        const char *What;
        std::function<void(TfrxCanvas *)> Draw;
    };
    const QList<TCase> cases = {
        {"a hatched brush",
         [](TfrxCanvas *c) {
             TfrxCanvasBrush b;
             b.Style = TfrxBrushStyle::Cross;
             c->SetBrush(b);
             c->FillRect(QRect(0, 0, 100, 100));
         }},
        {"an inverting pen",
         [](TfrxCanvas *c) {
             TfrxCanvasPen p;
             p.Mode = TfrxPenMode::Xor;
             c->SetPen(p);
             c->MoveTo(0, 0);
             c->LineTo(100, 100);
         }},
        {"a picture recording",
         [](TfrxCanvas *c) {
             QPicture pic;
             QPainter p(&pic);
             p.drawLine(0, 0, 10, 10);
             p.end();
             c->DrawPicture(QRect(0, 0, 100, 100), pic);
         }},
        {"", [](TfrxCanvas *c) { c->FillRect(QRect(0, 0, 100, 100)); }},
    };
    for (const TCase &t : cases) {
        QString what;
        ASSERT_TRUE(writePage(Pdf, t.Draw, &what));
        EXPECT_EQ(what, QString::fromLatin1(t.What));
    }
}

TEST_F(PdfWriterTest, ADeviceThatRefusesToWriteIsAFailure)
{
    QBuffer b;
    b.open(QIODevice::ReadOnly);
    TfrxPdfDocument doc(&b, kDpi);
    doc.BeginPage(210, 297)->FillRect(QRect(0, 0, 10, 10));
    QString why;
    EXPECT_FALSE(doc.Finish(why));
    EXPECT_FALSE(why.isEmpty());
}

class PdfExportFallbackTest : public PreviewPagesTest
{
};

TEST_F(PdfExportFallbackTest, PagesWithAHatchedFillAreDrawnThroughThePainter)
{
    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    auto *fill = dynamic_cast<TfrxBrushFill *>(Memo->Fill());
    ASSERT_NE(fill, nullptr);
    fill->SetStyle(bsCross);
    fill->SetBackColor(clWhite);
    fill->SetForeColor(clBlack);
    Prepare(2, 2);
    const QString pdf = Dir.filePath(u"hatched.pdf"_s);
    QString why;
    ASSERT_TRUE(frxExportPdf(P, {}, pdf, why)) << why.toStdString();
    const QString text = run(u"pdftotext"_s, {pdf, u"-"_s}).Out;
    for (const char *row : {"1.1", "1.2", "2.1", "2.2"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(row))) << row;
    // The painter's PDF names its producer after Qt; the writer's own does not.
    EXPECT_TRUE(run(u"pdfinfo"_s, {pdf}).Out.contains(u"Qt"_s));
}

TEST_F(PdfExportFallbackTest, PlainPagesGoThroughTheWriter)
{
    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    Prepare(2, 2);
    const QString pdf = Dir.filePath(u"plain.pdf"_s);
    QString why;
    ASSERT_TRUE(frxExportPdf(P, {}, pdf, why)) << why.toStdString();
    const TTool info = run(u"pdfinfo"_s, {pdf});
    EXPECT_TRUE(info.Out.contains(QRegularExpression(u"Producer:\\s+frx"_s))) << info.Out.toStdString();
    EXPECT_TRUE(info.Out.contains(QRegularExpression(u"Pages:\\s+2"_s)));
    const QString text = run(u"pdftotext"_s, {pdf, u"-"_s}).Out;
    for (const char *row : {"1.1", "1.2", "2.1", "2.2"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(row))) << row;
}

namespace {

// Whether pdffonts lists a font whose name contains Name as embedded (the
// "emb" column, fifth from the right).
bool embedded(const QString &PdfFonts, const QString &Name)
{
    for (const QString &line : PdfFonts.split(u'\n')) {
        const QStringList cols = line.split(u' ', Qt::SkipEmptyParts);
        if (cols.size() >= 6 && cols[0].contains(Name) && cols[cols.size() - 5] == u"yes"_s)
            return true;
    }
    return false;
}

int darkPixels(const QImage &Page)
{
    int n = 0;
    for (int y = 0; y < Page.height(); ++y) {
        const uchar *line = Page.constScanLine(y);
        for (int x = 0; x < Page.width(); ++x)
            n += line[x] < 128;
    }
    return n;
}

// The dark pixels of Page inside Area.
int inkIn(const QImage &Page, const QRect &Area)
{
    int n = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            n += qGray(Page.pixel(x, y)) < 128;
    return n;
}

// Pixels dark in one page and light in the other (pages of one size).
int inkDifference(const QImage &A, const QImage &B)
{
    int n = 0;
    for (int y = 0; y < A.height(); ++y) {
        const uchar *a = A.constScanLine(y), *b = B.constScanLine(y);
        for (int x = 0; x < A.width(); ++x)
            n += (a[x] < 128) != (b[x] < 128);
    }
    return n;
}

// How far the ink of Page in rows [From, To) sits right of the ink of Base in
// the same rows: the shift that best lines up their column profiles.
int inkShift(const QImage &Base, const QImage &Page, int From, int To)
{
    auto profile = [&](const QImage &img) {
        std::vector<int> p(size_t(img.width()), 0);
        for (int y = From; y < To; ++y) {
            const uchar *line = img.constScanLine(y);
            for (int x = 0; x < img.width(); ++x)
                p[size_t(x)] += line[x] < 128;
        }
        return p;
    };
    const std::vector<int> a = profile(Base), b = profile(Page);
    int best = 0;
    long long bestScore = -1;
    for (int shift = -30; shift <= 30; ++shift) {
        long long score = 0;
        for (int x = 0; x < int(a.size()); ++x)
            if (x + shift >= 0 && x + shift < int(b.size()))
                score += (long long)a[size_t(x)] * b[size_t(x + shift)];
        if (score > bestScore) {
            bestScore = score;
            best = shift;
        }
    }
    return best;
}

// The first and last rows with ink.
std::pair<int, int> inkRows(const QImage &Page)
{
    int first = -1, last = -1;
    for (int y = 0; y < Page.height(); ++y) {
        const uchar *line = Page.constScanLine(y);
        for (int x = 0; x < Page.width(); ++x)
            if (line[x] < 128) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    }
    return {first, last + 1};
}

class PdfFontStyleTest : public PreviewPagesTest
{
protected:
    void SetUp() override
    {
        PreviewPagesTest::SetUp();
        if (!havePoppler())
            GTEST_SKIP() << "poppler-utils is not installed";
        if (!frxTestRegisterFamilies())
            GTEST_SKIP() << "Liberation Sans Regular is not installed";
        Memo->SetBounds(0, 0, 600, 60);
        Memo->Font()->SetSize(28);
    }
    // One page with one memo in that family and style, exported to PDF.
    QString Export(const QString &Family, TFontStyles Style, const QString &Text)
    {
        Memo->Font()->SetName(Family);
        Memo->Font()->SetStyle(Style);
        E.IsRunning = true;
        P->Clear();
        P->Initialize();
        P->AddSourcePage(Page1);
        P->BeginPass();
        P->AddPage(Page1);
        AddRow(Text, 40);
        P->Finish();
        E.IsRunning = false;
        const QString pdf = Dir.filePath(Family + QString::number(Style) + u".pdf"_s);
        EXPECT_EQ(P->Count(), 1);
        QString why;
        EXPECT_TRUE(frxExportPdf(P, {}, pdf, why)) << why.toStdString();
        return pdf;
    }
    QImage Render(const QString &Pdf) { return render(Pdf, Dir.path(), false, 150); }
};

} // namespace

TEST_F(PdfFontStyleTest, BoldAndItalicMadeFromARegularFaceAreEmbeddedTextDrawnThickerAndSlanted)
{
    const QString text = u"Wagon Hill 1234"_s;
    struct TCase
    {
        const char *Name;
        TFontStyles Style;
        QImage Page;
    };
    TCase cases[] = {{"regular", 0, {}}, {"bold", fsBoldBit, {}}, {"italic", fsItalicBit, {}}};
    for (TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString pdf = Export(u"Substitute Sans"_s, c.Style, text);
        EXPECT_TRUE(run(u"pdfinfo"_s, {pdf}).Out.contains(QRegularExpression(u"Producer:\\s+frx"_s)))
            << "drawn by the writer, not the painter";
        EXPECT_TRUE(run(u"pdftotext"_s, {pdf, u"-"_s}).Out.contains(text));
        const QString fonts = run(u"pdffonts"_s, {pdf}).Out;
        EXPECT_TRUE(fonts.contains(QRegularExpression(
            u"[A-Z]{6}\\+SubstituteSans\\S*\\s+CID TrueType\\s+Identity-H\\s+yes\\s+yes\\s+yes"_s)))
            << fonts.toStdString();
        c.Page = Render(pdf);
        ASSERT_FALSE(c.Page.isNull());
    }
    const QImage &regular = cases[0].Page, &bold = cases[1].Page, &italic = cases[2].Page;
    const int dark = darkPixels(regular);
    ASSERT_GT(dark, 500);
    EXPECT_GT(darkPixels(bold), dark * 1.15) << "bold is drawn thicker";
    EXPECT_NEAR(darkPixels(italic), dark, dark * 0.1) << "italic is the same ink, slanted";
    // The slant moves the tops of the letters right of their feet; bold
    // leans no more than regular.
    const auto [top, bottom] = inkRows(regular);
    ASSERT_GT(bottom - top, 20);
    const int h = bottom - top;
    auto slant = [&](const QImage &page) {
        return inkShift(regular, page, top, top + h / 4) - inkShift(regular, page, top + h / 2, top + 3 * h / 4);
    };
    EXPECT_GE(slant(italic), 3);
    EXPECT_LE(std::abs(slant(bold)), 1);
}

TEST_F(PdfFontStyleTest, AFontWhoseLicenceForbidsEmbeddingIsLeftToThePainterWhichDrawsItsOutlinesOnly)
{
    const QString text = u"Wagon Hill 1234"_s, other = u"Depot Road 5678"_s;
    // A second memo in a font that may be embedded, on the same page.
    auto *memo2 = new TfrxMemoView(Band);
    memo2->SetName(u"Memo2"_s);
    memo2->SetBounds(0, 80, 600, 40);
    memo2->Font()->SetName(u"Liberation Sans"_s);
    memo2->Font()->SetSize(20);
    memo2->SetText(other);
    const QString pdf = Export(u"Restricted Sans"_s, 0, text);
    // The writer refused the page (its fonts carry a subset tag); the
    // painter drew it.
    EXPECT_TRUE(run(u"pdfinfo"_s, {pdf}).Out.contains(QRegularExpression(u"Producer:\\s+Qt"_s)));
    // No copy of the restricted font in the file, not even a whole one; the
    // other font is embedded as usual and its text can be read and found.
    const QString fonts = run(u"pdffonts"_s, {pdf}).Out;
    EXPECT_FALSE(fonts.contains(u"Restricted"_s)) << fonts.toStdString();
    EXPECT_TRUE(embedded(fonts, u"LiberationSans"_s)) << fonts.toStdString();
    const QString found = run(u"pdftotext"_s, {pdf, u"-"_s}).Out;
    EXPECT_TRUE(found.contains(other)) << found.toStdString();
    EXPECT_FALSE(found.contains(u"Wagon"_s)) << "outlines are not text";
    // The restricted text is the same ink as the same face that may be
    // embedded, in the same place.
    // (The painter's page and the writer's may differ by a pixel in size.)
    QImage restricted = Render(pdf);
    QImage allowed = Render(Export(u"Substitute Sans"_s, 0, text));
    ASSERT_LE(std::abs(restricted.width() - allowed.width()), 1);
    ASSERT_LE(std::abs(restricted.height() - allowed.height()), 1);
    const QRect common = QRect(QPoint(0, 0), restricted.size()).intersected(QRect(QPoint(0, 0), allowed.size()));
    restricted = restricted.copy(common);
    allowed = allowed.copy(common);
    const int dark = darkPixels(allowed);
    ASSERT_GT(dark, 500);
    EXPECT_NEAR(darkPixels(restricted), dark, dark * 0.05);
    // The painter and the writer may place a page a pixel apart: the ink
    // lines up to that (the canvas test below compares pixel by pixel).
    const auto [top, bottom] = inkRows(allowed);
    const auto [rTop, rBottom] = inkRows(restricted);
    EXPECT_NEAR(rTop, top, 2);
    EXPECT_NEAR(rBottom, bottom, 2);
    EXPECT_NEAR(inkShift(allowed, restricted, top, bottom), 0, 2);
}

namespace {

// A page drawn by Draw on a painter canvas over a QPdfWriter, the way the
// export fallback, `frx draw` and the certificates write PDF files.
template <typename F>
bool writePainterPage(const QString &Path, bool Outline, F Draw)
{
    QPdfWriter writer(Path);
    writer.setResolution(kDpi);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    TfrxPainterCanvas canvas(&painter, kDpi, kDpi, TfrxCanvasKind::Printer);
    canvas.SetOutlineUnembeddableFonts(Outline);
    Draw(&canvas);
    return painter.end();
}

} // namespace

// Every way the canvas draws a run: as it stands, with a clip through it,
// underlined, slanted or emboldened from a regular face, turned, and larger
// than the glyphs the font engine is asked for. The outlines give the ink the
// canvas draws on an image at the same resolution.
TEST_F(PdfWriterTest, OnAPdfDeviceTheCanvasFillsTheOutlinesOfAFontThatMayNotBeEmbedded)
{
    if (!frxTestRegisterFamilies())
        GTEST_SKIP() << "Liberation Sans Regular is not installed";
    struct TCase
    {
        const char *Name;
        QString Text;
        unsigned Style;
        int Orientation;
        double Points;
        bool Clipped;
    };
    const TCase cases[] = {
        {"regular", u"Wagon Hill"_s, 0, 0, 30, false},
        {"clipped", u"Wagon Hill"_s, 0, 0, 30, true},
        {"underlined", u"Wagon Hill"_s, frxFontUnderline, 0, 30, false},
        {"synthetic bold", u"Wagon Hill"_s, frxFontBold, 0, 30, false},
        {"synthetic italic", u"Wagon Hill"_s, frxFontItalic, 0, 30, false},
        {"turned", u"Wagon Hill"_s, 0, 900, 30, false},
        {"larger than the font engine's glyphs", u"Hill"_s, 0, 0, 150, false},
    };
    const QString other = u"Depot Road"_s;
    // The part of the page compared, in device pixels (600 dpi).
    const QRect area(1000, 1000, 3000, 2800);
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The run, then a line in a font that may be embedded (below the
        // compared area), shifted by Shift.
        auto draw = [&](const QString &Family, QPoint Shift) {
            return [&c, Family, Shift, &other](TfrxCanvas *canvas) {
                TfrxCanvasFont f;
                f.Name = Family;
                f.Style = c.Style;
                f.Orientation = c.Orientation;
                f.SetPointSize(c.Points, kDpi);
                canvas->SetFont(f);
                const QRect clip = QRect(1200, 1200, 1000, 250).translated(Shift); // through the letters
                TfrxTextOutOptions o;
                if (c.Clipped)
                    o.Clip = &clip;
                const QPoint at = QPoint(1200, c.Orientation ? 3600 : 1200) + Shift;
                canvas->TextOut(at.x(), at.y(), c.Text, o);
                TfrxCanvasFont plain;
                plain.Name = u"Liberation Sans"_s;
                plain.SetPointSize(20, kDpi);
                canvas->SetFont(plain);
                canvas->TextOut(1200 + Shift.x(), 5000 + Shift.y(), other);
            };
        };
        const QString restrictedPdf = Dir.filePath(u"restricted.pdf"_s), spoolPdf = Dir.filePath(u"spool.pdf"_s);
        ASSERT_TRUE(writePainterPage(restrictedPdf, true, draw(u"Restricted Sans"_s, QPoint())));
        ASSERT_TRUE(writePainterPage(spoolPdf, false, draw(u"Restricted Sans"_s, QPoint())));

        // No copy of the font in the document; the other font's text reads.
        const QString fonts = run(u"pdffonts"_s, {restrictedPdf}).Out;
        EXPECT_FALSE(fonts.contains(u"Restricted"_s)) << fonts.toStdString();
        EXPECT_TRUE(embedded(fonts, u"LiberationSans"_s)) << fonts.toStdString();
        const QString found = run(u"pdftotext"_s, {restrictedPdf, u"-"_s}).Out;
        EXPECT_TRUE(found.contains(other)) << found.toStdString();
        EXPECT_FALSE(found.contains(u"Hill"_s)) << found.toStdString();
        // A print job's spool file keeps the restricted font as text.
        EXPECT_TRUE(embedded(run(u"pdffonts"_s, {spoolPdf}).Out, u"RestrictedSans"_s));
        EXPECT_TRUE(run(u"pdftotext"_s, {spoolPdf, u"-"_s}).Out.contains(u"Hill"_s));

        // The ink the canvas draws on an image, in the same place.
        TfrxImageCanvas image(area.width(), area.height(), kDpi, kDpi);
        draw(u"Restricted Sans"_s, -area.topLeft())(&image);
        const QImage screen = image.Image().convertToFormat(QImage::Format_Grayscale8);
        const QString stem = Dir.filePath(u"area"_s);
        run(u"pdftoppm"_s, {u"-gray"_s, u"-r"_s, QString::number(kDpi), u"-x"_s, QString::number(area.x()), u"-y"_s,
                            QString::number(area.y()), u"-W"_s, QString::number(area.width()), u"-H"_s,
                            QString::number(area.height()), u"-singlefile"_s, u"-png"_s, restrictedPdf, stem});
        const QImage page = QImage(stem + u".png"_s).convertToFormat(QImage::Format_Grayscale8);
        ASSERT_EQ(page.size(), screen.size());
        const int dark = darkPixels(screen);
        ASSERT_GT(dark, 20000);
        EXPECT_NEAR(darkPixels(page), dark, dark * 0.05);
        EXPECT_LT(inkDifference(screen, page), dark / 10);
    }
}

// Screens and images draw glyphs whatever the licence: a restricted font
// gives the very pixels of the same font that may be embedded.
TEST(CanvasFontLicence, OnAnImageARestrictedFontDrawsTheSamePixelsAsItsFreeTwin)
{
    if (!frxTestRegisterFamilies())
        GTEST_SKIP() << "Liberation Sans Regular is not installed";
    struct TCase
    {
        const char *Name;
        unsigned Style;
        int Orientation;
    };
    const TCase cases[] = {{"regular", 0, 0}, {"synthetic bold", frxFontBold, 0},
                           {"synthetic italic", frxFontItalic, 0}, {"turned", 0, 900}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        auto draw = [&c](const QString &Family) {
            TfrxImageCanvas canvas(400, 400, 150, 150);
            TfrxCanvasFont f;
            f.Name = Family;
            f.Style = c.Style;
            f.Orientation = c.Orientation;
            f.SetPointSize(24, 150);
            canvas.SetFont(f);
            canvas.TextOut(20, c.Orientation ? 380 : 20, u"Wagon Hill"_s);
            return canvas.Image().copy();
        };
        const QImage free = draw(u"Substitute Sans"_s), restricted = draw(u"Restricted Sans"_s);
        int ink = 0;
        for (int y = 0; y < free.height(); ++y)
            for (int x = 0; x < free.width(); ++x)
                ink += qGray(free.pixel(x, y)) < 128;
        EXPECT_GT(ink, 200);
        EXPECT_TRUE(free == restricted);
    }
}

// Texts recorded in a picture (a script's metafile, a loaded recording) are
// replayed onto the page: on a PDF a restricted font's glyphs become outlines
// there too, while a font that may be embedded stays text. Shapes, clips,
// turns and colours of the recording come out as a plain replay draws them.
TEST_F(PdfWriterTest, APictureReplayedOnAPdfOutlinesTheTextOfARestrictedFont)
{
    if (!frxTestRegisterFamilies())
        GTEST_SKIP() << "Liberation Sans Regular is not installed";
    QPicture picture;
    {
        QPainter p(&picture);
        p.fillRect(QRect(5, 5, 30, 20), QColor(0, 0, 0));
        QImage square(8, 8, QImage::Format_RGB32);
        square.fill(Qt::black);
        p.drawImage(QRect(350, 5, 40, 40), square);
        p.setPen(QPen(Qt::black, 3));
        p.drawLine(QPoint(5, 140), QPoint(390, 140));
        QFont restricted(u"Restricted Sans"_s);
        restricted.setPixelSize(12);
        p.setFont(restricted);
        p.drawText(QPointF(40, 25), u"Wagon Hill"_s);
        p.save();
        p.translate(20, 130);
        p.rotate(-90);
        p.drawText(QPointF(0, 0), u"Hill"_s);
        p.restore();
        p.save();
        p.setClipRect(QRect(40, 40, 40, 30)); // through the letters
        p.drawText(QPointF(40, 60), u"Wagon Hill"_s);
        p.restore();
        QFont free(u"Liberation Sans"_s);
        free.setPixelSize(12);
        p.setFont(free);
        p.setPen(Qt::black);
        p.drawText(QPointF(40, 100), u"Depot Road"_s);
    }
    picture.setBoundingRect(QRect(0, 0, 400, 150));
    const QString pdf = Dir.filePath(u"picture.pdf"_s), plain = Dir.filePath(u"plain.pdf"_s);
    auto draw = [&](TfrxCanvas *canvas) { canvas->DrawPicture(QRect(600, 600, 3200, 1200), picture); };
    ASSERT_TRUE(writePainterPage(pdf, true, draw));
    ASSERT_TRUE(writePainterPage(plain, false, draw));

    const QString fonts = run(u"pdffonts"_s, {pdf}).Out;
    EXPECT_FALSE(fonts.contains(u"Restricted"_s)) << fonts.toStdString();
    EXPECT_TRUE(embedded(fonts, u"LiberationSans"_s)) << fonts.toStdString();
    const QString found = run(u"pdftotext"_s, {pdf, u"-"_s}).Out;
    EXPECT_TRUE(found.contains(u"Depot Road"_s)) << found.toStdString();
    EXPECT_FALSE(found.contains(u"Hill"_s)) << found.toStdString();

    // The ink Qt's own replay of the picture gives on an image of the page
    // (the image claims the picture's resolution, so only the mapping scales).
    const QImage outlined = render(pdf, Dir.path(), false, 150), asText = render(plain, Dir.path(), false, 150);
    QImage reference(outlined.size(), QImage::Format_RGB32);
    reference.fill(Qt::white);
    reference.setDotsPerMeterX(picture.logicalDpiX() * 10000 / 254);
    reference.setDotsPerMeterY(picture.logicalDpiY() * 10000 / 254);
    {
        QPainter p(&reference);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(150, 150);
        p.scale(2, 2);
        p.drawPicture(0, 0, picture);
    }
    const QImage expected = reference.convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(outlined.size(), expected.size());
    const int dark = darkPixels(expected);
    ASSERT_GT(dark, 5000);
    for (const QImage &drawn : {outlined, asText}) {
        EXPECT_NEAR(darkPixels(drawn), dark, dark * 0.1);
        EXPECT_LT(inkDifference(expected, drawn), dark / 10);
        // Page pixels are 150 + 2 units of the picture. The clipped line keeps
        // only the letters inside its clip; the turned word, the image and
        // the filled rectangle stand where they were recorded.
        EXPECT_GT(inkIn(drawn, QRect(230, 240, 76, 40)), 200);
        EXPECT_EQ(inkIn(drawn, QRect(320, 236, 140, 48)), 0);
        EXPECT_GT(inkIn(drawn, QRect(162, 340, 34, 72)), 100);
        EXPECT_EQ(inkIn(drawn, QRect(200, 380, 40, 32)), 0);
        EXPECT_EQ(inkIn(drawn, QRect(852, 162, 76, 76)), 76 * 76);
        EXPECT_EQ(inkIn(drawn, QRect(162, 162, 56, 36)), 56 * 36);
    }
}
