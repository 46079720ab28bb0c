#include "report/preview/frxPDFWriter.h"

#include <QCryptographicHash>
#include <QIODevice>
#include <QImage>
#include <QPolygonF>
#include <QRawFont>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

#include <zlib.h>

#include "platform/frxCanvasQt.h"
#include "platform/frxCanvasGeometry.h"
#include "report/preview/frxTrueTypeSubset.h"

namespace {

// Page contents are long runs of short operators: the fastest deflate level
// keeps most of the gain at a fraction of the time of the default level.
constexpr int kContentLevel = 1;
// Fonts, maps and pictures are written once: the default level.
constexpr int kFontLevel = 6;

// ---- Numbers ------------------------------------------------------------------------------

// Numbers and glyph numbers go out through small buffers: one append each.
template <typename B>
void num(B &b, double v)
{
    char buf[48];
    char *e;
    const double r = std::nearbyint(v);
    if (std::fabs(v - r) < 0.0005 && std::fabs(r) < 1e15) {
        e = std::to_chars(buf, buf + sizeof buf - 1, static_cast<long long>(r)).ptr;
    } else {
        e = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::fixed, 3).ptr;
        while (e > buf && e[-1] == '0')
            --e;
        if (e > buf && e[-1] == '.')
            --e;
    }
    *e++ = ' ';
    b.append(buf, e - buf);
}

template <typename B>
void num(B &b, long long v)
{
    char buf[24];
    char *e = std::to_chars(buf, buf + sizeof buf - 1, v).ptr;
    *e++ = ' ';
    b.append(buf, e - buf);
}

template <typename B>
void hex4(B &b, unsigned v)
{
    static const char digits[] = "0123456789ABCDEF";
    const char buf[4] = {digits[(v >> 12) & 15], digits[(v >> 8) & 15], digits[(v >> 4) & 15], digits[v & 15]};
    b.append(buf, 4);
}

QByteArray deflate(const char *data, qsizetype n, int level)
{
    uLongf size = compressBound(uLong(n));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data), uLong(n),
                  level) != Z_OK)
        return QByteArray();
    out.resize(qsizetype(size));
    return out;
}

// ---- Big-endian table fields ---------------------------------------------------------------

quint16 u16(const QByteArray &t, qsizetype at)
{
    if (at < 0 || at + 2 > t.size())
        return 0;
    return quint16((quint8(t[at]) << 8) | quint8(t[at + 1]));
}

qint16 s16(const QByteArray &t, qsizetype at) { return qint16(u16(t, at)); }

} // namespace

// ---- Fonts --------------------------------------------------------------------------------------

// One TrueType font file (whatever the sizes it was drawn at) and the glyphs
// the document used from it.
struct TfrxPdfDocument::TFont : TfrxTrueTypeFont
{
    QByteArray Name;    // resource name, "F1" ...
    std::string Select; // "/F1 1 Tf"
    int Type0Obj = 0;
    QByteArray PsName;
    std::vector<bool> Used;
    std::vector<int> Widths;            // by glyph; -1: not looked up yet
    std::map<quint32, QString> Unicode; // glyph -> the text it shows

    // Advance of a glyph in thousandths of the em, as written in /W.
    int Width(quint32 g)
    {
        if (g < Widths.size() && Widths[g] >= 0)
            return Widths[g];
        if (NumHMetrics <= 0)
            return 0;
        const int w = int(std::lround(Advance(g) * 1000.0 / Upem));
        if (g < Widths.size())
            Widths[g] = w;
        return w;
    }
    // The first text seen with a glyph is the one a reader gets back.
    void Use(quint32 g, const QChar *Text, int Length)
    {
        if (g >= Used.size() || Used[g])
            return;
        Used[g] = true;
        Unicode.emplace(g, QString(Text, Length));
    }
    // The font file with the outlines of the used glyphs only (glyph numbers kept).
    QByteArray Subset() const { return TfrxTrueTypeFont::Subset(Used); }
};

TfrxPdfDocument::TFont *TfrxPdfDocument::FontFor(const void *RawFont)
{
    if (TFont *f = FFontOfRaw.value(RawFont))
        return f;
    const QRawFont &raw = *static_cast<const QRawFont *>(RawFont);
    auto font = std::make_unique<TFont>();
    const TfrxFontTableReader table = [&raw](const char *Tag) { return raw.fontTable(Tag); };
    if (!font->ReadOutlines(table)) {
        FFontOfRaw.insert(RawFont, nullptr);
        return nullptr; // not TrueType outlines
    }
    // The same font file at another size is the same font.
    const QByteArray key = font->Head + raw.familyName().toUtf8() + '\0' + raw.styleName().toUtf8();
    if (TFont *f = FFontOfKey.value(key)) {
        FFontOfRaw.insert(RawFont, f);
        return f;
    }
    // A font whose licence forbids embedding (or allows bitmaps only) is left
    // to the painter's PDF engine, which draws its texts as outlines.
    if (font->ReadRest(table) != TfrxTrueTypeFont::TRest::Ok) {
        FFontOfRaw.insert(RawFont, nullptr);
        return nullptr;
    }
    font->Used.assign(size_t(font->NumGlyphs), false);
    font->Widths.assign(size_t(font->NumGlyphs), -1);
    // A PostScript-like name: the family and style without spaces.
    QString ps = raw.familyName() + u'-' + raw.styleName();
    QByteArray psName;
    for (const QChar c : ps)
        if (c.unicode() > 32 && c.unicode() < 127 && !QByteArrayView("()<>[]{}/%#").contains(char(c.unicode())))
            psName.append(char(c.unicode()));
    font->PsName = psName.isEmpty() ? QByteArray("Font") : psName;
    font->Name = "F" + QByteArray::number(qsizetype(FFonts.size()) + 1);
    font->Select = ('/' + font->Name + " 1 Tf\n").toStdString();
    font->Type0Obj = NewObject();
    TFont *f = font.get();
    FFonts.push_back(std::move(font));
    FFontOfKey.insert(key, f);
    FFontOfRaw.insert(RawFont, f);
    return f;
}

void TfrxPdfDocument::WriteFont(TFont &Font)
{
    const int cid = NewObject(), desc = NewObject(), file = NewObject(), toUni = NewObject();
    // A subset tag from the glyphs used, so that two subsets never share a name.
    QCryptographicHash h(QCryptographicHash::Md5);
    h.addData(Font.PsName);
    for (size_t g = 0; g < Font.Used.size(); ++g)
        if (Font.Used[g])
            h.addData(QByteArrayView(reinterpret_cast<const char *>(&g), sizeof g));
    const QByteArray digest = h.result();
    QByteArray tag;
    for (int i = 0; i < 6; ++i)
        tag.append(char('A' + quint8(digest[i]) % 26));
    const QByteArray base = tag + '+' + Font.PsName;

    QByteArray d;
    d += "<< /Type /Font /Subtype /Type0 /BaseFont /" + base + " /Encoding /Identity-H /DescendantFonts [" +
         QByteArray::number(cid) + " 0 R] /ToUnicode " + QByteArray::number(toUni) + " 0 R >>";
    BeginObject(Font.Type0Obj);
    Write(d + "\nendobj\n");

    // Widths of the used glyphs, in runs of consecutive numbers.
    QByteArray w;
    for (quint32 g = 0; g < Font.Used.size();) {
        if (!Font.Used[g]) {
            ++g;
            continue;
        }
        num(w, (long long)g);
        w += '[';
        while (g < Font.Used.size() && Font.Used[g]) {
            num(w, (long long)Font.Width(g));
            ++g;
        }
        w += "] ";
    }
    d = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + base +
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
        QByteArray::number(desc) + " 0 R /CIDToGIDMap /Identity /W [" + w + "] >>";
    BeginObject(cid);
    Write(d + "\nendobj\n");

    const double k = 1000.0 / Font.Upem;
    const int ascent = int(std::lround(s16(Font.Hhea, 4) * k));
    const int descent = int(std::lround(s16(Font.Hhea, 6) * k));
    const int capHeight = Font.Os2.size() >= 90 ? int(std::lround(s16(Font.Os2, 88) * k)) : ascent;
    const double italic = Font.Post.size() >= 8 ? s16(Font.Post, 4) + u16(Font.Post, 6) / 65536.0 : 0;
    QByteArray bbox;
    for (int i = 0; i < 4; ++i)
        num(bbox, (long long)std::lround(s16(Font.Head, 36 + 2 * i) * k));
    d = "<< /Type /FontDescriptor /FontName /" + base + " /Flags " + QByteArray(italic != 0 ? "68" : "4") +
        " /FontBBox [" + bbox + "] /ItalicAngle ";
    num(d, italic);
    d += "/Ascent ";
    num(d, (long long)ascent);
    d += "/Descent ";
    num(d, (long long)descent);
    d += "/CapHeight ";
    num(d, (long long)capHeight);
    d += "/StemV 80 /FontFile2 " + QByteArray::number(file) + " 0 R >>";
    BeginObject(desc);
    Write(d + "\nendobj\n");

    const QByteArray program = Font.Subset();
    WriteStream(file, "/Length1 " + QByteArray::number(program.size()), program, kFontLevel);

    QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<quint32, QString>> entries(Font.Unicode.begin(), Font.Unicode.end());
    for (size_t i = 0; i < entries.size(); i += 100) {
        const size_t n = std::min<size_t>(100, entries.size() - i);
        cmap += QByteArray::number(qsizetype(n)) + " beginbfchar\n";
        for (size_t j = i; j < i + n; ++j) {
            cmap += '<';
            hex4(cmap, entries[j].first);
            cmap += "> <";
            for (const QChar c : entries[j].second)
                hex4(cmap, c.unicode());
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    WriteStream(toUni, QByteArray(), cmap, kFontLevel);
}

// ---- Images and transparency ------------------------------------------------------------------

QByteArray TfrxPdfDocument::ImageName(const QImage &Image, unsigned TransparentColor, bool Smooth)
{
    const QByteArray key = QByteArray::number(Image.cacheKey()) + '/' + QByteArray::number(TransparentColor) +
                           (Smooth ? "/s" : "/a");
    const auto it = FImageOfKey.constFind(key);
    if (it != FImageOfKey.constEnd())
        return it.value();
    QImage img = Image.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height();
    // A picture decoded again for each page (a logo in a page header) is a
    // new image each time with the same pixels: written once.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < h; ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(img.constScanLine(y)), qsizetype(w) * 4));
    const QByteArray contentKey = hash.result() + '/' + QByteArray::number(w) + 'x' + QByteArray::number(h) +
                                  '/' + QByteArray::number(TransparentColor) + (Smooth ? "/s" : "/a");
    const auto same = FImageOfKey.constFind(contentKey);
    if (same != FImageOfKey.constEnd()) {
        const QByteArray name = same.value();
        FImageOfKey.insert(key, name);
        return name;
    }
    const QRgb keyColor = frxToQColor(TransparentColor).rgb() & 0xFFFFFF;
    QByteArray rgb, alpha;
    rgb.reserve(qsizetype(w) * h * 3);
    alpha.reserve(qsizetype(w) * h);
    bool anyAlpha = false;
    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            QRgb p = line[x];
            if (TransparentColor != clNone && (p & 0xFFFFFF) == keyColor)
                p = 0;
            rgb.append(char(qRed(p))).append(char(qGreen(p))).append(char(qBlue(p)));
            alpha.append(char(qAlpha(p)));
            anyAlpha = anyAlpha || qAlpha(p) != 255;
        }
    }
    const QByteArray dims = "/Width " + QByteArray::number(w) + " /Height " + QByteArray::number(h) +
                            " /BitsPerComponent 8" + (Smooth ? " /Interpolate true" : "");
    int mask = 0;
    if (anyAlpha) {
        mask = NewObject();
        WriteStream(mask, "/Type /XObject /Subtype /Image " + dims + " /ColorSpace /DeviceGray", alpha, kFontLevel);
    }
    const int obj = NewObject();
    WriteStream(obj,
                "/Type /XObject /Subtype /Image " + dims + " /ColorSpace /DeviceRGB" +
                    (mask ? " /SMask " + QByteArray::number(mask) + " 0 R" : QByteArray()),
                rgb, kFontLevel);
    const QByteArray name = "Im" + QByteArray::number(++FImageCount);
    FImageResources += '/' + name + ' ' + QByteArray::number(obj) + " 0 R ";
    FImageOfKey.insert(key, name);
    FImageOfKey.insert(contentKey, name);
    return name;
}

QByteArray TfrxPdfDocument::AlphaStateName(int Alpha)
{
    Alpha = std::clamp(Alpha, 0, 255);
    const auto it = FAlphaStates.constFind(Alpha);
    if (it != FAlphaStates.constEnd())
        return it.value();
    const QByteArray name = "GA" + QByteArray::number(Alpha);
    QByteArray d = "<< /Type /ExtGState /ca ";
    num(d, Alpha / 255.0);
    d += "/CA ";
    num(d, Alpha / 255.0);
    d += ">>";
    const int obj = NewObject();
    BeginObject(obj);
    Write(d + "\nendobj\n");
    FAlphaResources += '/' + name + ' ' + QByteArray::number(obj) + " 0 R ";
    FAlphaStates.insert(Alpha, name);
    return name;
}

// ---- The page canvas ------------------------------------------------------------------------------

class TfrxPdfDocument::TPageCanvas : public TfrxPainterCanvas
{
public:
    TPageCanvas(TfrxPdfDocument *Doc, int Dpi) : TfrxPainterCanvas(nullptr, Dpi, Dpi, TfrxCanvasKind::Printer), D(Doc)
    {
    }

    std::string Content;

    void TextOut(int x, int y, const QString &text, const TfrxTextOutOptions &options) override;
    void LineTo(int x, int y) override;
    void Polyline(const QVector<QPoint> &points) override;
    void Polygon(const QVector<QPoint> &points) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void RoundRect(int x1, int y1, int x2, int y2, int rx, int ry) override;
    void Ellipse(int x1, int y1, int x2, int y2) override;
    void FillRect(const QRect &r) override;
    void FillRectAlpha(const QRect &r, TColor color, int alpha) override;
    void StretchDraw(const QRect &r, const QImage &image, TColor transparentColor, bool smooth) override;
    void DrawPicture(const QRect &r, const QPicture &picture) override;

private:
    // Colours are remembered at the outer level only (a Q brings them back);
    // inside a q/Q pair every operation sets its own.
    void FillColor(TColor c) { SetColor(c, "rg\n", FFillSet); }
    void StrokeColor(TColor c) { SetColor(c, "RG\n", FStrokeSet); }
    void SetColor(TColor c, const char *op, TColor &outerSet);
    bool BeginClip(const QRegion *Extra = nullptr); // q + clip path when clipped
    void EndClip(bool Pushed);
    bool PenUsable(); // false: no outline (or one this writer cannot draw)
    // The line width, caps, joins and dash of the pen, written when they
    // differ from what the outer level already has.
    void PenState(bool forShape);
    bool BrushUsable();
    void RectPath(double l, double t, double w, double h);
    void EllipsePath(double l, double t, double w, double h);
    void RoundRectPath(double l, double t, double w, double h, double rx, double ry);
    // A closed shape filled with the brush and outlined with the pen, either
    // of them left out when unusable: Path writes the outline's path, the
    // operators paint it (fill and stroke, fill only, stroke only).
    template <class Path>
    void PaintShape(Path path, const char *both, const char *fillOnly, const char *strokeOnly);

    // The face of the canvas font (texts of one page mostly share one font;
    // the layout sets the font of each text anew, which makes the painter
    // canvas look its face up again).
    TfrxFontFace *RunFace();
    // The glyph matrix "a b c d " of Tm for the em size, rotation and slant.
    const std::string &TmScale(double Size, double Ca, double Sa, double Shear);

    TfrxPdfDocument *D;
    TfrxFontFace *FRunFace = nullptr;
    TfrxCanvasFont FRunFaceFont;
    const QRawFont *FLastRaw = nullptr; // the raw font of the last glyph written, and its font
    TFont *FLastFont = nullptr;
    double FTmKey[4] = {0, 0, 0, 0};
    std::string FTmScale;
    // Where the content ended after the last text object's ET: a run that
    // follows with nothing in between continues that text object (every run
    // sets its own matrix, and the font is graphics state either way).
    size_t FTextEnd = std::string::npos;
    TColor FFillSet = clNone, FStrokeSet = clNone;
    const TFont *FFontSet = nullptr; // the font of the outer level
    std::string FPenSet; // the pen state of the outer level
    int FNesting = 0;
};

void TfrxPdfDocument::TPageCanvas::SetColor(TColor c, const char *op, TColor &outerSet)
{
    if (FNesting == 0 && c == outerSet)
        return;
    const QColor q = frxToQColor(c);
    num(Content, q.red() / 255.0);
    num(Content, q.green() / 255.0);
    num(Content, q.blue() / 255.0);
    Content += op;
    if (FNesting == 0)
        outerSet = c;
}

bool TfrxPdfDocument::TPageCanvas::BeginClip(const QRegion *Extra)
{
    QRegion region;
    bool clipped = FClip.Active;
    if (clipped)
        region = FClip.Region;
    if (Extra) {
        region = clipped ? region.intersected(*Extra) : *Extra;
        clipped = true;
    }
    if (!clipped)
        return false;
    Content += "q\n";
    ++FNesting;
    if (region.isEmpty()) {
        Content += "0 0 0 0 re W n\n";
    } else {
        for (const QRect &r : region)
            RectPath(r.x(), r.y(), r.width(), r.height());
        Content += "W n\n";
    }
    return true;
}

void TfrxPdfDocument::TPageCanvas::EndClip(bool Pushed)
{
    if (!Pushed)
        return;
    // The colours of the outer level come back with it.
    Content += "Q\n";
    --FNesting;
}

bool TfrxPdfDocument::TPageCanvas::PenUsable()
{
    if (FPen.Style == TfrxPenStyle::Clear || FPen.Color == clNone)
        return false;
    if (FPen.Mode != TfrxPenMode::Copy) {
        D->SetUnsupported(QStringLiteral("an inverting pen"));
        return false;
    }
    return true;
}

bool TfrxPdfDocument::TPageCanvas::BrushUsable()
{
    if (FBrush.Style == TfrxBrushStyle::Clear || FBrush.Color == clNone)
        return false;
    if (FBrush.Style != TfrxBrushStyle::Solid) {
        D->SetUnsupported(QStringLiteral("a hatched brush"));
        return false;
    }
    return true;
}

void TfrxPdfDocument::TPageCanvas::RectPath(double l, double t, double w, double h)
{
    num(Content, l);
    num(Content, t);
    num(Content, w);
    num(Content, h);
    Content += "re\n";
}

void TfrxPdfDocument::TPageCanvas::EllipsePath(double l, double t, double w, double h)
{
    const double k = 0.5522847498;
    const double rx = w / 2, ry = h / 2, cx = l + rx, cy = t + ry;
    auto pt = [&](double x, double y) {
        num(Content, x);
        num(Content, y);
    };
    pt(cx + rx, cy);
    Content += "m\n";
    pt(cx + rx, cy + k * ry), pt(cx + k * rx, cy + ry), pt(cx, cy + ry);
    Content += "c\n";
    pt(cx - k * rx, cy + ry), pt(cx - rx, cy + k * ry), pt(cx - rx, cy);
    Content += "c\n";
    pt(cx - rx, cy - k * ry), pt(cx - k * rx, cy - ry), pt(cx, cy - ry);
    Content += "c\n";
    pt(cx + k * rx, cy - ry), pt(cx + rx, cy - k * ry), pt(cx + rx, cy);
    Content += "c h\n";
}

void TfrxPdfDocument::TPageCanvas::RoundRectPath(double l, double t, double w, double h, double rx, double ry)
{
    rx = std::min(std::fabs(rx), w / 2);
    ry = std::min(std::fabs(ry), h / 2);
    if (rx <= 0 || ry <= 0) {
        RectPath(l, t, w, h);
        return;
    }
    const double k = 0.5522847498;
    const double r = l + w, b = t + h;
    auto pt = [&](double x, double y) {
        num(Content, x);
        num(Content, y);
    };
    pt(l + rx, t);
    Content += "m\n";
    pt(r - rx, t);
    Content += "l\n";
    pt(r - rx + k * rx, t), pt(r, t + ry - k * ry), pt(r, t + ry);
    Content += "c\n";
    pt(r, b - ry);
    Content += "l\n";
    pt(r, b - ry + k * ry), pt(r - rx + k * rx, b), pt(r - rx, b);
    Content += "c\n";
    pt(l + rx, b);
    Content += "l\n";
    pt(l + rx - k * rx, b), pt(l, b - ry + k * ry), pt(l, b - ry);
    Content += "c\n";
    pt(l, t + ry);
    Content += "l\n";
    pt(l, t + ry - k * ry), pt(l + rx - k * rx, t), pt(l + rx, t);
    Content += "c h\n";
}

namespace {

// Dash lengths of the pen styles, in pen widths.
QVector<qreal> dashOf(const TfrxCanvasPen &pen)
{
    switch (pen.Style) {
    case TfrxPenStyle::Dash: return {4, 2};
    case TfrxPenStyle::Dot: return {1, 2};
    case TfrxPenStyle::DashDot: return {4, 2, 1, 2};
    case TfrxPenStyle::DashDotDot: return {4, 2, 1, 2, 1, 2};
    case TfrxPenStyle::UserStyle: return pen.Pattern;
    default: return {};
    }
}

} // namespace

// Line width, caps, joins and dash of the pen; the painter's rules: one-pixel
// lines have flat ends, wide lines round ends and joins (square and mitred
// for the outlines of shapes).
static void penState(std::string &b, const TfrxCanvasPen &pen, bool forShape)
{
    const int w = std::max(1, pen.Width);
    num(b, (long long)w);
    b += "w ";
    if (w <= 1)
        b += "0 J 0 j ";
    else if (forShape)
        b += "2 J 0 j ";
    else
        b += "1 J 1 j ";
    const QVector<qreal> dash = dashOf(pen);
    b += '[';
    for (const qreal d : dash)
        num(b, double(d) * w);
    b += "] 0 d\n";
}

void TfrxPdfDocument::TPageCanvas::PenState(bool forShape)
{
    std::string state;
    penState(state, FPen, forShape);
    if (FNesting == 0) {
        if (state == FPenSet)
            return;
        FPenSet = state;
    }
    Content += state;
}

void TfrxPdfDocument::TPageCanvas::LineTo(int x, int y)
{
    const QPoint from = FPenPos;
    FPenPos = QPoint(x, y);
    if (!PenUsable())
        return;
    const bool c = BeginClip();
    PenState(false);
    StrokeColor(FPen.Color);
    num(Content, (long long)from.x());
    num(Content, (long long)from.y());
    Content += "m ";
    num(Content, (long long)x);
    num(Content, (long long)y);
    Content += "l S\n";
    EndClip(c);
}

void TfrxPdfDocument::TPageCanvas::Polyline(const QVector<QPoint> &points)
{
    if (points.size() < 2 || !PenUsable())
        return;
    const bool c = BeginClip();
    PenState(false);
    StrokeColor(FPen.Color);
    for (qsizetype i = 0; i < points.size(); ++i) {
        num(Content, (long long)points[i].x());
        num(Content, (long long)points[i].y());
        Content += i == 0 ? "m " : "l ";
    }
    Content += "S\n";
    EndClip(c);
}

template <class Path>
void TfrxPdfDocument::TPageCanvas::PaintShape(Path path, const char *both, const char *fillOnly,
                                              const char *strokeOnly)
{
    const bool fill = BrushUsable(), stroke = PenUsable();
    if (!fill && !stroke)
        return;
    const bool c = BeginClip();
    if (fill)
        FillColor(FBrush.Color);
    if (stroke) {
        PenState(true);
        StrokeColor(FPen.Color);
    }
    path();
    Content += fill && stroke ? both : fill ? fillOnly : strokeOnly;
    EndClip(c);
}

void TfrxPdfDocument::TPageCanvas::Polygon(const QVector<QPoint> &points)
{
    if (points.size() < 2)
        return;
    PaintShape(
        [&] {
            for (qsizetype i = 0; i < points.size(); ++i) {
                num(Content, (long long)points[i].x());
                num(Content, (long long)points[i].y());
                Content += i == 0 ? "m " : "l ";
            }
        },
        "b*\n", "h f*\n", "s\n");
}

namespace {

QRect boxOf(int x1, int y1, int x2, int y2)
{
    return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
}

} // namespace

void TfrxPdfDocument::TPageCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    const QRect box = boxOf(x1, y1, x2, y2);
    if (!box.isValid())
        return;
    const bool fill = BrushUsable(), stroke = PenUsable();
    if (!fill && !stroke)
        return;
    const bool c = BeginClip();
    if (fill) {
        FillColor(FBrush.Color);
        RectPath(box.x(), box.y(), box.width(), box.height());
        Content += "f\n";
    }
    if (stroke) {
        PenState(true);
        StrokeColor(FPen.Color);
        const int w = std::max(1, FPen.Width);
        if (w <= 1) // the painter's outline of box.adjusted(0, 0, -1, -1)
            RectPath(box.x(), box.y(), box.width() - 1, box.height() - 1);
        else // the outline stays inside the box
            RectPath(box.left() + w / 2.0, box.top() + w / 2.0, box.width() - w, box.height() - w);
        Content += "S\n";
    }
    EndClip(c);
}

void TfrxPdfDocument::TPageCanvas::RoundRect(int x1, int y1, int x2, int y2, int rx, int ry)
{
    const QRect box = boxOf(x1, y1, x2, y2);
    if (box.isValid())
        PaintShape([&] { RoundRectPath(box.x(), box.y(), box.width() - 1, box.height() - 1, rx / 2.0, ry / 2.0); },
                   "B\n", "f\n", "S\n");
}

void TfrxPdfDocument::TPageCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    const QRect box = boxOf(x1, y1, x2, y2);
    if (box.isValid())
        PaintShape([&] { EllipsePath(box.x(), box.y(), box.width() - 1, box.height() - 1); }, "B\n", "f\n", "S\n");
}

void TfrxPdfDocument::TPageCanvas::FillRect(const QRect &r)
{
    if (!r.isValid() || !BrushUsable())
        return;
    const bool c = BeginClip();
    FillColor(FBrush.Color);
    RectPath(r.x(), r.y(), r.width(), r.height());
    Content += "f\n";
    EndClip(c);
}

void TfrxPdfDocument::TPageCanvas::FillRectAlpha(const QRect &r, TColor color, int alpha)
{
    if (!r.isValid() || color == clNone)
        return;
    const QByteArray gs = D->AlphaStateName(alpha);
    const bool c = BeginClip();
    Content += ("q\n/" + gs + " gs\n").toStdString();
    ++FNesting;
    FillColor(color);
    RectPath(r.x(), r.y(), r.width(), r.height());
    Content += "f\n";
    EndClip(true);
    EndClip(c);
}

void TfrxPdfDocument::TPageCanvas::StretchDraw(const QRect &r, const QImage &image, TColor transparentColor,
                                               bool smooth)
{
    if (image.isNull() || !r.isValid())
        return;
    const QByteArray name = D->ImageName(image, transparentColor, smooth);
    const bool c = BeginClip();
    Content += "q\n";
    num(Content, (long long)r.width());
    Content += "0 0 ";
    num(Content, (long long)-r.height());
    num(Content, (long long)r.x());
    num(Content, (long long)(r.y() + r.height()));
    Content += ("cm /" + name + " Do\nQ\n").toStdString();
    EndClip(c);
}

void TfrxPdfDocument::TPageCanvas::DrawPicture(const QRect &r, const QPicture &)
{
    if (r.isValid())
        D->SetUnsupported(QStringLiteral("a picture recording"));
}

TfrxFontFace *TfrxPdfDocument::TPageCanvas::RunFace()
{
    // A face depends on the name, the height and the style of the font.
    const TfrxCanvasFont &f = Font();
    const bool sameName = f.Name.constData() == FRunFaceFont.Name.constData() || f.Name == FRunFaceFont.Name;
    if (!FRunFace || f.Height != FRunFaceFont.Height || f.Style != FRunFaceFont.Style || !sameName) {
        FRunFace = Face();
        FRunFaceFont = f;
    }
    return FRunFace;
}

const std::string &TfrxPdfDocument::TPageCanvas::TmScale(double Size, double Ca, double Sa, double Shear)
{
    const double key[4] = {Size, Ca, Sa, Shear};
    if (FTmScale.empty() || !std::equal(key, key + 4, FTmKey)) {
        std::copy(key, key + 4, FTmKey);
        FTmScale.clear();
        num(FTmScale, Size * Ca);
        num(FTmScale, Size * Sa);
        num(FTmScale, Shear * Size * Ca + Size * Sa);
        num(FTmScale, Shear * Size * Sa - Size * Ca);
    }
    return FTmScale;
}

void TfrxPdfDocument::TPageCanvas::TextOut(int x, int y, const QString &text, const TfrxTextOutOptions &options)
{
    const int n = int(text.size());
    if (n == 0)
        return;
    TfrxFontFace *face = RunFace();
    const TfrxTextMetric &tm = face->Metric();
    const QChar *s = text.constData();

    // Advances: given, or the font's own plus the extra spacing (as every canvas measures).
    QVarLengthArray<int, 64> adv(n);
    const int total = frxRunAdvances(face, s, n, options.Advances, FCharExtra, adv.data());
    QVarLengthArray<int, 64> xpos(n);
    frxGlyphXPositions(s, n, adv.data(), options.RightToLeft, xpos.data());

    const double glyphScale = face->GlyphScale();
    const double emBold = face->SyntheticBold() ? std::max(1.0, tm.EmSize / 32.0) : 0;
    const double base = tm.Ascent;
    struct TGlyph
    {
        TFont *Font;
        const QRawFont *Raw;
        quint32 Index;
        int X;
    };
    QVarLengthArray<TGlyph, 64> glyphs;
    // The ink box of the run (left, top, right, bottom), when a glyph has ink.
    bool anyInk = false;
    double inkL = 0, inkT = 0, inkR = 0, inkB = 0;
    // A font already used on this page is valid and has its PDF font.
    const QRawFont *lastRaw = FLastRaw;
    TFont *lastFont = FLastFont;
    for (int i = 0; i < n; ++i) {
        char32_t c = s[i].unicode();
        int len = 1;
        if (s[i].isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s[i], s[i + 1]);
            len = 2;
        } else if (s[i].isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate())
            continue;
        if (c < 32 || c == 0xA0 || c == 0x20)
            continue;
        const TfrxFontFace::Glyph g = face->GlyphFor(c);
        if (g.Font != lastRaw) { // a font already used in this run is valid
            if (!g.Font->isValid())
                continue;
            lastRaw = g.Font;
            lastFont = D->FontFor(g.Font);
        }
        TFont *f = lastFont;
        if (!f) {
            D->SetUnsupported(QStringLiteral("a font without TrueType outlines or that may not be embedded (%1)")
                                  .arg(g.Font->familyName()));
            return;
        }
        f->Use(g.Index, s + i, len);
        FLastRaw = lastRaw;
        FLastFont = lastFont;
        glyphs.append(TGlyph{f, g.Font, g.Index, xpos[i]});
        if (!g.Ink.isEmpty()) {
            const double l = xpos[i] + g.Ink.left() * glyphScale, t = base + g.Ink.top() * glyphScale;
            const double r = l + (g.Ink.width() * glyphScale + emBold), b = t + g.Ink.height() * glyphScale;
            if (!anyInk) {
                anyInk = true;
                inkL = l, inkT = t, inkR = r, inkB = b;
            } else {
                inkL = std::min(inkL, l), inkT = std::min(inkT, t);
                inkR = std::max(inkR, r), inkB = std::max(inkB, b);
            }
        }
    }

    // Underline and strike-out over the whole run, in the run's own coordinates.
    QRect underline, strikeOut;
    frxRunDecorations(face, FFont.Style, glyphScale, base, total, underline, strikeOut);
    const bool opaque =
        FBkMode == TfrxBkMode::Opaque && FBrush.Style != TfrxBrushStyle::Clear && FBrush.Color != clNone;
    const QRect cell(0, 0, std::max(total, 0), tm.Height);

    // The run's frame: local (u, v) -> device (x + u ca - v sa, y + u sa + v ca).
    const bool upright = FFont.Orientation % 3600 == 0;
    const double a = upright ? 0 : -FFont.Orientation / 10.0 * std::numbers::pi / 180.0;
    const double ca = upright ? 1 : std::cos(a), sa = upright ? 0 : std::sin(a);
    auto dev = [&](double u, double v) { return QPointF(x + u * ca - v * sa, y + u * sa + v * ca); };

    // Clip only when the ink (with two pixels of margin) leaves the clip.
    bool needClip = FClip.Active || options.Clip;
    if (needClip) {
        QRectF all = anyInk ? QRectF(QPointF(inkL - 2, inkT - 2), QPointF(inkR + 2, inkB + 2)) : QRectF();
        for (const QRect &r : {opaque ? cell : QRect(), underline, strikeOut})
            if (!r.isNull())
                all = all.isNull() ? QRectF(r) : all.united(QRectF(r));
        if (face->SyntheticItalic() && !all.isNull()) // the slant moves the top right, the bottom left
            all.adjust(-0.2 * (all.bottom() - base), 0, 0.2 * (base - all.top()), 0);
        if (all.isNull()) {
            needClip = false;
        } else if (upright) {
            const QRect box = QRectF(QPointF(x + all.left(), y + all.top()), QPointF(x + all.right(), y + all.bottom()))
                                  .toAlignedRect();
            needClip = !((!options.Clip || options.Clip->contains(box)) &&
                         (!FClip.Active || frxRegionHolds(FClip.Region, box)));
        } else {
            const QPointF c[4] = {dev(all.left(), all.top()), dev(all.right(), all.top()),
                                  dev(all.right(), all.bottom()), dev(all.left(), all.bottom())};
            double l = c[0].x(), r = l, t = c[0].y(), b = t;
            for (const QPointF &p : c) {
                l = std::min(l, p.x());
                r = std::max(r, p.x());
                t = std::min(t, p.y());
                b = std::max(b, p.y());
            }
            const QRect box = QRectF(QPointF(l, t), QPointF(r, b)).toAlignedRect();
            needClip = !((!options.Clip || options.Clip->contains(box)) &&
                         (!FClip.Active || frxRegionHolds(FClip.Region, box)));
        }
    }
    bool pushed = false;
    if (needClip) {
        QRegion clip = FClip.Active ? FClip.Region : QRegion(*options.Clip);
        if (FClip.Active && options.Clip)
            clip = clip.intersected(*options.Clip);
        Content += "q\n";
        ++FNesting;
        pushed = true;
        if (clip.isEmpty())
            Content += "0 0 0 0 re W n\n";
        else {
            for (const QRect &r : clip)
                RectPath(r.x(), r.y(), r.width(), r.height());
            Content += "W n\n";
        }
    }

    const double shear = face->SyntheticItalic() ? 0.2 : 0;
    auto fillLocalRect = [&](const QRect &r) {
        if (upright) {
            RectPath(x + r.x(), y + r.y(), r.width(), r.height());
        } else {
            const QPointF p[4] = {dev(r.left(), r.top()), dev(r.left() + r.width(), r.top()),
                                  dev(r.left() + r.width(), r.top() + r.height()),
                                  dev(r.left(), r.top() + r.height())};
            for (int i = 0; i < 4; ++i) {
                num(Content, p[i].x());
                num(Content, p[i].y());
                Content += i == 0 ? "m " : "l ";
            }
            Content += "h ";
        }
        Content += "f\n";
    };
    if (opaque) {
        FillColor(FBrush.Color);
        fillLocalRect(cell);
    }

    FillColor(FFont.Color);
    if (!glyphs.isEmpty()) {
        // Glyphs of one font in the order they stand on the line.
        // Most runs stand in one font from left to right already.
        const auto inOrder = [](const TGlyph &l, const TGlyph &r) {
            return l.Font != r.Font ? l.Font < r.Font : l.X < r.X;
        };
        if (!std::is_sorted(glyphs.begin(), glyphs.end(), inOrder))
            std::stable_sort(glyphs.begin(), glyphs.end(), inOrder);
        if (Content.size() == FTextEnd)
            Content.resize(FTextEnd - 3); // drop "ET\n": the text object goes on
        else
            Content.append("BT\n", 3);
        for (int pass = 0; pass < (emBold > 0 ? 2 : 1); ++pass) {
            const double du = pass == 0 ? 0 : emBold;
            for (qsizetype i = 0; i < glyphs.size();) {
                qsizetype j = i;
                while (j < glyphs.size() && glyphs[j].Font == glyphs[i].Font && glyphs[j].Raw == glyphs[i].Raw)
                    ++j;
                TFont *f = glyphs[i].Font;
                // The em of the glyphs as drawn, in device pixels.
                const double size = glyphs[i].Raw->pixelSize() * glyphScale;
                // The font is part of the graphics state: a text object
                // keeps the one the last set at the outer level.
                if (FNesting > 0 || f != FFontSet) {
                    Content += f->Select;
                    if (FNesting == 0)
                        FFontSet = f;
                }
                const QPointF o = dev(glyphs[i].X + du, base);
                Content += TmScale(size, ca, sa, shear);
                num(Content, o.x());
                num(Content, o.y());
                Content.append("Tm\n[<", 5);
                // TJ moves by the glyph's width; a number moves back by
                // thousandths of the em: place each glyph where the layout put
                // it. The layout's advances are whole device pixels, the
                // font's are not: a drift below half a device pixel (1/1200
                // inch at 600 dpi) is left to accumulate until it is not.
                double at = glyphs[i].X; // where the next glyph would stand
                for (qsizetype k = i; k < j; ++k) {
                    const double want = glyphs[k].X;
                    if (k > i && std::fabs(at - want) >= 0.5) {
                        const long long g = std::llround((at - want) * 1000.0 / size);
                        if (g != 0) {
                            Content += "> ";
                            num(Content, g);
                            Content += '<';
                            at -= g * size / 1000.0;
                        }
                    }
                    hex4(Content, glyphs[k].Index);
                    at += f->Width(glyphs[k].Index) * size / 1000.0;
                }
                Content += ">] TJ\n";
                i = j;
            }
        }
        Content.append("ET\n", 3);
        FTextEnd = Content.size();
    }
    if (!underline.isNull())
        fillLocalRect(underline);
    if (!strikeOut.isNull())
        fillLocalRect(strikeOut);
    EndClip(pushed);
}

// ---- The document -----------------------------------------------------------------------------------

// One compressor for the contents of every page: reset between pages instead
// of set up (and its quarter megabyte of tables allocated) each time; the
// bytes are those compress2 gives.
struct TfrxPdfDocument::TDeflater
{
    z_stream Z{};
    bool Ready = false;
    ~TDeflater()
    {
        if (Ready)
            deflateEnd(&Z);
    }
    TDeflater() = default;
    TDeflater(const TDeflater &) = delete;
    TDeflater &operator=(const TDeflater &) = delete;

    // Out: Data compressed; false (Out undefined) when it cannot be.
    bool Compress(const char *Data, size_t N, QByteArray &Out)
    {
        if (N > std::numeric_limits<uInt>::max() / 2)
            return false;
        if (!Ready) {
            if (deflateInit(&Z, kContentLevel) != Z_OK)
                return false;
            Ready = true;
        } else if (deflateReset(&Z) != Z_OK) {
            return false;
        }
        const uLong bound = deflateBound(&Z, uLong(N));
        if (bound > std::numeric_limits<uInt>::max())
            return false;
        Out.resize(qsizetype(bound));
        Z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Data));
        Z.avail_in = uInt(N);
        Z.next_out = reinterpret_cast<Bytef *>(Out.data());
        Z.avail_out = uInt(bound);
        if (::deflate(&Z, Z_FINISH) != Z_STREAM_END)
            return false;
        Out.resize(qsizetype(Z.total_out));
        return true;
    }
};

TfrxPdfDocument::TfrxPdfDocument(QIODevice *Out, int Dpi) : FOut(Out), FDpi(Dpi > 0 ? Dpi : 600)
{
    FOffsets.assign(5, 0); // 0 unused, 1 catalog, 2 page tree, 3 resources, 4 information
    FResourcesObj = 3;
    Write(QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
}

TfrxPdfDocument::~TfrxPdfDocument() = default;

int TfrxPdfDocument::NewObject()
{
    FOffsets.push_back(0);
    return int(FOffsets.size()) - 1;
}

void TfrxPdfDocument::BeginObject(int Number)
{
    FOffsets[size_t(Number)] = FPos;
    Write(QByteArray::number(Number) + " 0 obj\n");
}

void TfrxPdfDocument::Write(const QByteArray &Bytes)
{
    if (FWriteFailed)
        return;
    if (FOut->write(Bytes) != Bytes.size()) {
        FWriteFailed = true;
        return;
    }
    FPos += Bytes.size();
}

void TfrxPdfDocument::WriteStream(int Number, const QByteArray &Dict, const QByteArray &Data, int Level)
{
    QByteArray body = deflate(Data.constData(), Data.size(), Level);
    const bool flate = !body.isEmpty();
    if (!flate)
        body = Data;
    BeginObject(Number);
    Write("<< " + Dict + (Dict.isEmpty() ? "" : " ") + "/Length " + QByteArray::number(body.size()) +
          (flate ? " /Filter /FlateDecode" : "") + " >>\nstream\n");
    Write(body);
    Write("\nendstream\nendobj\n");
}

TfrxCanvas *TfrxPdfDocument::BeginPage(double WidthMM, double HeightMM)
{
    FPageW = WidthMM / 25.4 * 72;
    FPageH = HeightMM / 25.4 * 72;
    FCanvas = std::make_unique<TPageCanvas>(this, FDpi);
    // Device pixels, y downwards, to points from the bottom-left corner.
    std::string &c = FCanvas->Content;
    c.swap(FSpareContent); // the last page's buffer, grown to a page's size already
    c.clear();
    const double k = 72.0 / FDpi;
    num(c, k);
    c += "0 0 ";
    num(c, -k);
    c += "0 ";
    num(c, FPageH);
    c += "cm\n";
    return FCanvas.get();
}

void TfrxPdfDocument::EndPage()
{
    if (!FCanvas)
        return;
    const int contents = NewObject();
    // The page's content stream, written with the fast level (see kContentLevel).
    std::string &content = FCanvas->Content;
    if (!FDeflater)
        FDeflater = std::make_unique<TDeflater>();
    const bool flate = FDeflater->Compress(content.data(), content.size(), FDeflated);
    const QByteArray body =
        flate ? QByteArray::fromRawData(FDeflated.constData(), FDeflated.size())
              : QByteArray::fromRawData(content.data(), qsizetype(content.size()));
    BeginObject(contents);
    Write("<< /Length " + QByteArray::number(body.size()) + (flate ? " /Filter /FlateDecode" : "") +
          " >>\nstream\n");
    Write(body);
    Write("\nendstream\nendobj\n");
    // A buffer of an ordinary page is kept for the next; a huge one is let go.
    constexpr size_t kKeptContent = size_t(8) << 20;
    if (content.capacity() <= kKeptContent)
        FSpareContent.swap(content);
    FCanvas.reset();

    const int page = NewObject();
    QByteArray d = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    num(d, FPageW);
    num(d, FPageH);
    d += "] /Resources " + QByteArray::number(FResourcesObj) + " 0 R /Contents " + QByteArray::number(contents) +
         " 0 R >>";
    BeginObject(page);
    Write(d + "\nendobj\n");
    FPages.push_back(page);
}

bool TfrxPdfDocument::Finish(QString &Why)
{
    EndPage();
    for (const auto &f : FFonts)
        WriteFont(*f);

    QByteArray r = "<< /ProcSet [/PDF /Text /ImageB /ImageC]";
    if (!FFonts.empty()) {
        r += " /Font << ";
        for (const auto &f : FFonts)
            r += '/' + f->Name + ' ' + QByteArray::number(f->Type0Obj) + " 0 R ";
        r += ">>";
    }
    if (!FImageResources.isEmpty())
        r += " /XObject << " + FImageResources + ">>";
    if (!FAlphaResources.isEmpty())
        r += " /ExtGState << " + FAlphaResources + ">>";
    r += " >>";
    BeginObject(FResourcesObj);
    Write(r + "\nendobj\n");

    QByteArray kids;
    for (const int p : FPages)
        kids += QByteArray::number(p) + " 0 R ";
    BeginObject(2);
    Write("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qsizetype(FPages.size())) +
          " >>\nendobj\n");
    BeginObject(1);
    Write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    BeginObject(4);
    Write("<< /Creator (frx) /Producer (frx) >>\nendobj\n");

    const qint64 xref = FPos;
    QByteArray x = "xref\n0 " + QByteArray::number(qsizetype(FOffsets.size())) + "\n0000000000 65535 f \n";
    for (size_t i = 1; i < FOffsets.size(); ++i) {
        char line[24];
        std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(FOffsets[i]));
        x += line;
    }
    x += "trailer\n<< /Size " + QByteArray::number(qsizetype(FOffsets.size())) +
         " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    Write(x);
    if (FWriteFailed) {
        Why = FOut->errorString().isEmpty() ? QStringLiteral("the PDF file cannot be written") : FOut->errorString();
        return false;
    }
    return true;
}
