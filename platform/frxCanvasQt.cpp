/*
 * Implements the Qt painter canvas, which draws shapes, images, recorded pictures and text runs
 * through a QPainter and reports most operations to TextRun or ShapeDrawn, which the recording
 * canvas turns into records. The canvas clip lives in FClip and reaches the painter only inside
 * each draw call, between a save and the matching restore. A text run gets its advances from
 * frxRunAdvances and its x positions from frxGlyphXPositions, which uses frxRtlVisualOrder for
 * right-to-left readings. Its glyphs are grouped by font and drawn by DrawGlyphs, either directly
 * or under a saved transform and clip. On a PDF painter with FOutlineUnembeddable set, fonts whose
 * licence forbids embedding are filled as glyph outlines, cached in a process-wide locked table.
 */
#include "platform/frxCanvasQt.h"
#include "platform/frxCanvasGeometry.h"
#include "platform/frxFontLicence.h"

#include <QGlyphRun>
#include <QHash>
#include <QMutex>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPicture>
#include <QTextLayout>
#include <QTransform>
#include <QVarLengthArray>
#include <cmath>

namespace {

// Rounds to the nearest integer under the current floating-point rounding mode, which by default
// sends halves to the even neighbour (2.5 gives 2).
int Round(double v) { return int(std::nearbyint(v)); }

// Any style not listed, solid included, maps to a solid line; UserStyle becomes a custom dash
// whose pattern SetupPen supplies.
Qt::PenStyle QtPenStyle(TfrxPenStyle s)
{
    switch (s) {
    case TfrxPenStyle::Dash: return Qt::DashLine;
    case TfrxPenStyle::Dot: return Qt::DotLine;
    case TfrxPenStyle::DashDot: return Qt::DashDotLine;
    case TfrxPenStyle::DashDotDot: return Qt::DashDotDotLine;
    case TfrxPenStyle::Clear: return Qt::NoPen;
    case TfrxPenStyle::UserStyle: return Qt::CustomDashLine;
    default: return Qt::SolidLine;
    }
}

// Any style not listed, solid included, maps to a solid fill.
Qt::BrushStyle QtBrushStyle(TfrxBrushStyle s)
{
    switch (s) {
    case TfrxBrushStyle::Clear: return Qt::NoBrush;
    case TfrxBrushStyle::Horizontal: return Qt::HorPattern;
    case TfrxBrushStyle::Vertical: return Qt::VerPattern;
    case TfrxBrushStyle::FDiagonal: return Qt::BDiagPattern; // "/" in device y-down terms
    case TfrxBrushStyle::BDiagonal: return Qt::FDiagPattern;
    case TfrxBrushStyle::Cross: return Qt::CrossPattern;
    case TfrxBrushStyle::DiagCross: return Qt::DiagCrossPattern;
    default: return Qt::SolidPattern;
    }
}

// The fonts drawn into PDF files whose licence keeps them out of a document,
// and the outlines of their glyphs. A raw font compares and hashes by its
// font engine (one per font file and pixel size) and keeps that engine alive,
// so the licence is read once per font and an entry never outlives its font.
// Canvases of several threads may draw at once (one export in the
// background, one on screen): the tables are locked.
class TUnembeddableFonts
{
public:
    // A function-local static, so the one cache is built on first use, and that initialisation is
    // thread-safe under C++11.
    static TUnembeddableFonts &Get()
    {
        static TUnembeddableFonts cache;
        return cache;
    }

    // The first query for a font reads its licence and stores the answer; later queries only look
    // it up.
    bool Forbids(const QRawFont &font)
    {
        QMutexLocker lock(&FLock);
        return EntryOf(font).Forbids;
    }

    // The outlines of the glyphs at their positions, in the raw font's pixels,
    // and again dx to the right when dx is not 0 (synthetic bold).
    QPainterPath Outlines(const QRawFont &font, const QVector<quint32> &glyphs, const QVector<QPointF> &pos,
                          double dx)
    {
        // The one lock covers both the licence lookup and the filling of the glyph cache, so two
        // threads never insert into the same hash at once.
        QMutexLocker lock(&FLock);
        TEntry &e = EntryOf(font);
        QPainterPath run;
        run.setFillRule(Qt::WindingFill);
        // Stops at the shorter of the two vectors, so a position list shorter than the glyph list
        // drops the extra glyphs.
        for (qsizetype i = 0; i < glyphs.size() && i < pos.size(); ++i) {
            auto it = e.Paths.constFind(glyphs[i]);
            // An outline is fetched from the font once per glyph and kept, including empty ones,
            // so a blank glyph is not asked for again.
            if (it == e.Paths.cend())
                it = e.Paths.insert(glyphs[i], font.pathForGlyph(glyphs[i]));
            // Glyphs with no outline, such as a space, add nothing to the run.
            if (it->isEmpty())
                continue;
            run.addPath(it->translated(pos[i]));
            // The second copy, shifted by dx, thickens the strokes for a face that asks for
            // synthetic bold.
            if (dx != 0)
                run.addPath(it->translated(pos[i] + QPointF(dx, 0)));
        }
        return run;
    }

private:
    // Per-font record: the licence answer and the glyph outlines drawn so far for that font.
    struct TEntry
    {
        bool Forbids = false;
        QHash<quint32, QPainterPath> Paths; // only for a font that forbids embedding
    };
    // Callers must hold FLock, because the returned reference points into FFonts and is used only
    // while the lock is held.
    TEntry &EntryOf(const QRawFont &font)
    {
        auto it = FFonts.find(font);
        if (it == FFonts.end())
            it = FFonts.insert(font, TEntry{frxFontForbidsEmbedding(font.fontTable("OS/2")), {}});
        return *it;
    }

    // Guards FFonts and every TEntry inside it.
    QMutex FLock;
    QHash<QRawFont, TEntry> FFonts;
};

// Draws one glyph run at origin, and again emBold to the right; as filled
// outlines when `outlines` is set (the painter's pen colour is the fill).
void DrawGlyphs(QPainter *painter, const QPointF &origin, const QRawFont &font, const QVector<quint32> &glyphs,
                const QVector<QPointF> &pos, double emBold, const QColor &color, bool outlines)
{
    // Outline mode fills the combined path in the given colour and never draws a glyph run, so no
    // font program goes to the device.
    if (outlines) {
        const QPainterPath run = TUnembeddableFonts::Get().Outlines(font, glyphs, pos, emBold);
        if (!run.isEmpty())
            painter->fillPath(run.translated(origin), color);
        return;
    }
    // Text mode hands the glyph indexes and positions to the painter as a real glyph run, in the
    // painter's current pen.
    QGlyphRun gr;
    gr.setRawFont(font);
    gr.setGlyphIndexes(glyphs);
    gr.setPositions(pos);
    painter->drawGlyphRun(origin, gr);
    if (emBold > 0) // emboldened by drawing again a little to the right
        painter->drawGlyphRun(origin + QPointF(emBold, 0), gr);
}

// Replays a recorded picture onto a target painter. The picture plays onto a
// painter of this device, whose engine carries each state change and shape
// over to the target, on top of the target's mapping and inside its clip as
// they stood when the replay began. The device claims the resolution the
// picture was recorded at, so nothing is scaled for the target's resolution:
// the caller's mapping alone puts the picture into its rectangle. With
// `outline` (a target writing a PDF) the texts of fonts whose licence keeps
// them out of a document become filled glyph outlines, as in TextOut.
class TPictureReplay : public QPaintDevice
{
public:
    // Both resolutions are taken from the picture, so metric reports the dpi it was recorded at
    // and playback does not rescale to the target.
    TPictureReplay(QPainter *target, const QPicture &picture, bool outline)
        : FEngine(target, outline), FTarget(target), FDpiX(picture.logicalDpiX()), FDpiY(picture.logicalDpiY())
    {
    }

    // FEngine is mutable because this const override must return a non-const engine.
    QPaintEngine *paintEngine() const override { return &FEngine; }
    int devType() const override { return QInternal::UnknownDevice; }

protected:
    // Size, depth and colour count come from the target device, the resolution from the picture,
    // and the pixel ratio is fixed at 1.
    int metric(PaintDeviceMetric m) const override
    {
        const QPaintDevice *d = FTarget->device();
        switch (m) {
        case PdmWidth: return d->width();
        case PdmHeight: return d->height();
        case PdmWidthMM: return d->widthMM();
        case PdmHeightMM: return d->heightMM();
        case PdmNumColors: return d->colorCount();
        case PdmDepth: return d->depth();
        case PdmDpiX:
        case PdmPhysicalDpiX: return FDpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY: return FDpiY;
        case PdmDevicePixelRatio: return 1;
        // With a pixel ratio of 1, the scaled ratio is simply Qt's scale factor.
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class TEngine : public QPaintEngine
    {
    public:
        // AllFeatures makes Qt hand every primitive to this engine as it is, not break it into
        // simpler calls.
        TEngine(QPainter *target, bool outline) : QPaintEngine(AllFeatures), T(target), Outline(outline) {}

        // Saves the target so that end can restore it, then resets it to a fresh painter's
        // defaults, because the replaying painter reports only changes from those defaults.
        bool begin(QPaintDevice *) override
        {
            T->save();
            // A painter starts from these; the replay's painter tells only
            // what changes.
            T->setPen(QPen());
            T->setBrush(Qt::NoBrush);
            T->setBrushOrigin(QPointF());
            T->setBackground(QBrush(Qt::white));
            T->setBackgroundMode(Qt::TransparentMode);
            T->setFont(QFont());
            T->setOpacity(1);
            T->setCompositionMode(QPainter::CompositionMode_SourceOver);
            // The target's transform and clip at the start of playback are kept; every later
            // transform and clip from the picture is applied on top of them.
            Base = T->worldTransform();
            OuterClipped = T->hasClipping();
            if (OuterClipped)
                OuterClip = T->clipPath();
            return true;
        }
        // Undoes the save made in begin, returning the target to its state before playback.
        bool end() override
        {
            T->restore();
            return true;
        }
        Type type() const override { return User; }

        // Forwards each dirty property to the target. The transform is reapplied on every call,
        // composed as the picture's transform first and then Base.
        void updateState(const QPaintEngineState &s) override
        {
            const DirtyFlags f = s.state();
            if (f & DirtyPen)
                T->setPen(s.pen());
            if (f & DirtyBrush)
                T->setBrush(s.brush());
            if (f & DirtyBrushOrigin)
                T->setBrushOrigin(s.brushOrigin());
            if (f & DirtyBackground)
                T->setBackground(s.backgroundBrush());
            if (f & DirtyBackgroundMode)
                T->setBackgroundMode(s.backgroundMode());
            if (f & DirtyFont)
                T->setFont(s.font());
            if (f & DirtyHints)
                T->setRenderHints(s.renderHints());
            if (f & DirtyCompositionMode)
                T->setCompositionMode(s.compositionMode());
            if (f & DirtyOpacity)
                T->setOpacity(s.opacity());
            // Any clip change rebuilds the clip from scratch: the outer clip first, then the
            // picture painter's current clip intersected with it.
            if (f & (DirtyClipRegion | DirtyClipPath | DirtyClipEnabled)) {
                // The picture's clip as its painter holds it now (in its
                // logical units), inside the clip the replay began with.
                T->setWorldTransform(Base);
                // OuterClip was captured under Base, so Base must be the current transform before
                // it is set again.
                if (OuterClipped)
                    T->setClipPath(OuterClip);
                else
                    T->setClipping(false);
                QPainter *p = s.painter();
                // The clip path comes back in the picture painter's logical units, so it is set
                // under that painter's transform composed with Base, to land where the picture
                // meant it.
                if (p->hasClipping()) {
                    T->setWorldTransform(p->worldTransform() * Base);
                    T->setClipPath(p->clipPath(), OuterClipped ? Qt::IntersectClip : Qt::ReplaceClip);
                }
            }
            // Restores the picture's own transform on top of Base, which also replaces the
            // temporary transforms used for the clip above.
            T->setWorldTransform(s.transform() * Base);
        }

        void drawRects(const QRectF *rects, int n) override { T->drawRects(rects, n); }
        void drawLines(const QLineF *lines, int n) override { T->drawLines(lines, n); }
        void drawEllipse(const QRectF &r) override { T->drawEllipse(r); }
        void drawPath(const QPainterPath &path) override { T->drawPath(path); }
        void drawPoints(const QPointF *points, int n) override { T->drawPoints(points, n); }
        // Maps Qt's polygon modes onto the matching QPainter calls; odd-even fill is the fallback
        // for any other mode.
        void drawPolygon(const QPointF *points, int n, PolygonDrawMode mode) override
        {
            switch (mode) {
            case PolylineMode: T->drawPolyline(points, n); break;
            case ConvexMode: T->drawConvexPolygon(points, n); break;
            case WindingMode: T->drawPolygon(points, n, Qt::WindingFill); break;
            default: T->drawPolygon(points, n, Qt::OddEvenFill); break;
            }
        }
        void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr) override { T->drawPixmap(r, pm, sr); }
        void drawImage(const QRectF &r, const QImage &img, const QRectF &sr, Qt::ImageConversionFlags flags) override
        {
            T->drawImage(r, img, sr, flags);
        }
        void drawTiledPixmap(const QRectF &r, const QPixmap &pm, const QPointF &offset) override
        {
            T->drawTiledPixmap(r, pm, offset);
        }

        // The text is laid out again in its font; each run of glyphs (the
        // font's own and those of fallback fonts) is drawn as text, or as
        // outlines when its font may not be embedded.
        void drawTextItem(const QPointF &at, const QTextItem &item) override
        {
            // The item carries only text and font, so it is laid out again in a single unwrapped
            // line to recover its glyph runs, including those of fallback fonts.
            QTextLayout layout(item.text(), item.font());
            QTextOption o;
            o.setTextDirection((item.renderFlags() & QTextItem::RightToLeft) ? Qt::RightToLeft : Qt::LeftToRight);
            o.setWrapMode(QTextOption::NoWrap);
            layout.setTextOption(o);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            // An empty item yields no valid line, and then nothing is drawn.
            if (!line.isValid()) {
                layout.endLayout();
                return;
            }
            line.setPosition(QPointF(0, 0));
            layout.endLayout();
            // The line is placed at y 0, so its glyph positions are measured from its top; at is
            // the baseline, so moving up by the ascent aligns the two.
            const QPointF origin = at - QPointF(0, line.ascent());
            // The pen colour the target holds, set from the picture's DirtyPen updates, is used as
            // the fill for outlined glyphs.
            const QColor color = T->pen().color();
            for (const QGlyphRun &run : layout.glyphRuns()) {
                const QRawFont font = run.rawFont();
                if (!font.isValid())
                    continue;
                // No synthetic bold here (0), and outlines only when replaying into a PDF and the
                // run's font forbids embedding.
                DrawGlyphs(T, origin, font, run.glyphIndexes(), run.positions(), 0, color,
                           Outline && TUnembeddableFonts::Get().Forbids(font));
            }
        }

    private:
        // The painter being replayed onto, not owned.
        QPainter *T;
        bool Outline;
        // The target's world transform when playback began.
        QTransform Base;
        // Whether the target had a clip when playback began; if it did, OuterClip holds that clip
        // in Base's coordinates.
        bool OuterClipped = false;
        QPainterPath OuterClip;
    };

    // The one engine of this device, which carries the picture's calls over to the target.
    mutable TEngine FEngine;
    QPainter *FTarget;
    // The picture's logical resolution, which metric reports as this device's resolution.
    int FDpiX, FDpiY;
};

// Turns two corner points with exclusive far edges into an inclusive QRect in either order:
// BoxOf(10,20,0,5) gives left 0, top 5, right 9, bottom 19, so 10 by 15. Equal coordinates give
// zero width, an invalid rectangle that the shape methods do not draw.
QRect BoxOf(int x1, int y1, int x2, int y2)
{
    return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                 QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
}

// Visual left-to-right order of the characters of a right-to-left paragraph:
// right-to-left letters at level 1, left-to-right letters and digits at level 2,
// neutrals at the level of equal neighbours (else 1); runs of level 2 keep their
// order, the rest reads from the right. Surrogate pairs stay together.
// Returns the units (first index, length) in visual order.
} // namespace

// With given advances, each is copied as it is, low surrogates included. Otherwise, with face
// advances 7 and 8 and charExtra 1, adv becomes {8, 9} and the sum is 17; the low half of a pair
// gets 0 and no extra spacing.
int frxRunAdvances(TfrxFontFace *face, const QChar *s, int n, const int *given, int charExtra, int *adv)
{
    int total = 0;
    for (int i = 0; i < n; ++i) {
        const bool low = s[i].isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate();
        const int a = given ? given[i] : low ? 0 : face->Advance(s, i, n) + charExtra;
        adv[i] = a;
        total += a;
    }
    return total;
}

// Both rectangles start at x 0 and span the run's total width; the y positions are in the same
// downward units as base.
void frxRunDecorations(TfrxFontFace *face, unsigned style, double glyphScale, double base, int total,
                       QRect &underline, QRect &strikeOut)
{
    underline = strikeOut = QRect();
    if (!(style & (frxFontUnderline | frxFontStrikeOut)))
        return;
    const TfrxTextMetric &tm = face->Metric();
    const QRawFont &rf = face->Raw();
    // Line thickness comes from the raw font scaled to the face, or from EmSize / 14 when there is
    // no raw font (EmSize 28 gives 2), and is never below 1 pixel.
    const int thick = std::max(1, Round(rf.isValid() ? rf.lineThickness() * glyphScale : tm.EmSize / 14.0));
    if (style & frxFontUnderline) {
        // Without a raw font, the underline sits half the descent below the baseline.
        const int uy = Round(base + (rf.isValid() ? rf.underlinePosition() * glyphScale : tm.Descent / 2.0));
        underline = QRect(0, uy, total, thick);
    }
    if (style & frxFontStrikeOut) {
        // The strike sits half an x-height above the baseline; without a usable x-height, half the
        // em is used, so EmSize 20 puts it at base - 5.
        const double xh = rf.isValid() && rf.xHeight() > 0 ? rf.xHeight() * glyphScale : tm.EmSize * 0.5;
        strikeOut = QRect(0, Round(base - xh / 2.0), total, thick);
    }
}

// A region of one rectangle is tested directly. Otherwise, what remains of r after removing the
// region must be empty.
bool frxRegionHolds(const QRegion &region, const QRect &r)
{
    if (region.rectCount() == 1)
        return region.boundingRect().contains(r);
    return QRegion(r).subtracted(region).isEmpty();
}

// In logical order, x simply accumulates the advances. In right-to-left order, x accumulates over
// the units from left to right in visual order, and the characters inside a unit stay in logical
// order.
void frxGlyphXPositions(const QChar *s, int n, const int *adv, bool rightToLeft, int *xpos)
{
    int px = 0;
    if (!rightToLeft) {
        for (int i = 0; i < n; ++i) {
            xpos[i] = px;
            px += adv[i];
        }
        return;
    }
    QVector<QPair<int, int>> units;
    frxRtlVisualOrder(s, n, units);
    // A surrogate pair is one unit, and its low half has advance 0 from frxRunAdvances, so both
    // halves share one x.
    for (const auto &u : units)
        for (int k = u.first; k < u.first + u.second; ++k) {
            xpos[k] = px;
            px += adv[k];
        }
}

// For letters R1 R2, a space, then L1 L2, the levels are 1 1 0 2 2. The space between levels 1 and
// 2 becomes 1. The level-2 run is reversed to R1 R2 sp L2 L1, and the whole list is reversed to L1
// L2 sp R2 R1, read from the left.
void frxRtlVisualOrder(const QChar *s, int n, QVector<QPair<int, int>> &units)
{
    units.clear();
    QVector<int> level;
    for (int i = 0; i < n;) {
        char32_t c = s[i].unicode();
        int len = 1;
        // A valid surrogate pair is classified by its full code point; a lone surrogate is
        // classified as a single unit.
        if (s[i].isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s[i], s[i + 1]);
            len = 2;
        }
        // Level 0 marks a neutral for now; the next pass resolves it.
        int lv = 0;
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL: lv = 1; break;
        case QChar::DirL:
        case QChar::DirEN:
        case QChar::DirAN: lv = 2; break;
        default: lv = 0;
        }
        units.push_back({i, len});
        level.push_back(lv);
        i += len;
    }
    const int m = int(units.size());
    for (int i = 0; i < m;) {
        if (level[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < m && level[j] == 0)
            ++j;
        // Each maximal run of neutrals takes its neighbours' level only when both sides agree; a
        // paragraph edge counts as level 1.
        const int before = i > 0 ? level[i - 1] : 1, after = j < m ? level[j] : 1;
        const int lv = before == after ? before : 1;
        for (int k = i; k < j; ++k)
            level[k] = lv;
        i = j;
    }
    // Each maximal run of level 2 is reversed here, so that the final reversal of the whole list
    // puts it back into reading order.
    for (int i = 0; i < m;) {
        if (level[i] < 2) {
            ++i;
            continue;
        }
        int j = i;
        while (j < m && level[j] >= 2)
            ++j;
        std::reverse(units.begin() + i, units.begin() + j);
        i = j;
    }
    // Reversing the whole list makes the right-to-left units read from the right.
    std::reverse(units.begin(), units.end());
}

// True as soon as one code unit has strong right-to-left direction (R or AL); an empty run gives
// false.
bool frxHasRightToLeftLetters(const QChar *s, int n)
{
    for (int i = 0; i < n; ++i) {
        const QChar::Direction d = s[i].direction();
        if (d == QChar::DirR || d == QChar::DirAL)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------

TfrxPainterCanvas::TfrxPainterCanvas(QPainter *painter, int ppiX, int ppiY, TfrxCanvasKind kind)
    : FPainter(painter), FPpiX(ppiX > 0 ? ppiX : 96), FPpiY(ppiY > 0 ? ppiY : 96), FKind(kind)
{
    // The starting font is 8 points at the canvas's vertical resolution; a resolution of 0 or less
    // has already been replaced by 96.
    FFont.SetPointSize(8, FPpiY);
}

TfrxPainterCanvas::~TfrxPainterCanvas() = default;

// Only name, height and style pick the face, so the cached face survives any other change, such as
// colour or orientation.
void TfrxPainterCanvas::SetFont(const TfrxCanvasFont &font)
{
    if (FFace && (font.Name != FFont.Name || font.Height != FFont.Height || font.Style != FFont.Style))
        FFace = nullptr;
    FFont = font;
}

// The face is looked up lazily and kept until SetFont drops it.
TfrxFontFace *TfrxPainterCanvas::Face()
{
    if (!FFace)
        FFace = TfrxFontFace::Get(FFont);
    return FFace;
}

TfrxTextMetric TfrxPainterCanvas::TextMetric() { return Face()->Metric(); }

// Fills extents with cumulative widths: advances 7 and 8 with FCharExtra 1 give 8 and 17. The
// extra spacing is not added after the low half of a surrogate pair.
void TfrxPainterCanvas::TextExtents(const QString &text, int *extents)
{
    TfrxFontFace *f = Face();
    const QChar *s = text.constData();
    const int n = int(text.size());
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        const int a = f->Advance(s, i, n);
        sum += a;
        // A low surrogate right after a high one gets no extra spacing, so a pair counts the
        // spacing once.
        if (!(s[i].isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate()))
            sum += FCharExtra;
        extents[i] = sum;
    }
}

// The width is the last cumulative extent. FAdvanceBuf is reused between calls instead of
// allocating a buffer each time.
int TfrxPainterCanvas::TextWidth(const QString &text)
{
    if (text.isEmpty())
        return 0;
    // The empty case has already returned, so back() below has an element.
    FAdvanceBuf.resize(text.size());
    TextExtents(text, FAdvanceBuf.data());
    return FAdvanceBuf.back();
}

int TfrxPainterCanvas::TextHeight(const QString &) { return Face()->Metric().Height; }

// Replaces the painter's clip with the canvas region, or turns clipping off; callers wrap this in
// a save so the painter's own clip returns afterwards.
void TfrxPainterCanvas::ApplyClip()
{
    if (!FPainter)
        return;
    if (FClip.Active)
        FPainter->setClipRegion(FClip.Region);
    else
        FPainter->setClipping(false);
}

// Every caller must pair this with FPainter->restore(). aliased turns antialiasing off, which
// shape outlines use.
void TfrxPainterCanvas::SaveClipped(bool aliased)
{
    FPainter->save();
    ApplyClip();
    if (aliased)
        FPainter->setRenderHint(QPainter::Antialiasing, false);
}

// Every non-empty run is recorded through TextRun, with its bounds, even when there is no painter
// to draw on.
void TfrxPainterCanvas::TextOut(int x, int y, const QString &text, const TfrxTextOutOptions &options)
{
    const int n = int(text.size());
    if (n == 0)
        return;
    TfrxFontFace *face = Face();
    const TfrxTextMetric &tm = face->Metric();
    const QChar *s = text.constData();

    // Advances: given, or the font's own plus the extra spacing.
    QVector<int> adv(n);
    // total may be negative when given advances are; the cell below clamps its width at 0.
    const int total = frxRunAdvances(face, s, n, options.Advances, FCharExtra, adv.data());

    // Orientation is in tenths of a degree. The negative angle turns the text counter-clockwise on
    // the y-down device, so 900 rotates it a quarter turn upward.
    const double angle = FFont.Orientation / 10.0;
    QTransform t;
    t.translate(x, y);
    if (FFont.Orientation % 3600 != 0)
        t.rotate(-angle);
    // The cell runs from the top-left origin (x, y) across the advances and down the face's
    // height; the baseline lies Ascent below it.
    const QRect cell(0, 0, std::max(total, 0), tm.Height);
    // Upright text keeps the exact cell; rotated text gets the aligned box around the rotated
    // cell.
    const QRect bounds =
        FFont.Orientation % 3600 == 0 ? cell.translated(x, y) : t.mapRect(QRectF(cell)).toAlignedRect();

    if (FPainter)
        DrawTextRuns(x, y, t, n, s, adv, total, options);
    TextRun(x, y, text, bounds, adv, options);
}

// Draws the run in two ways. When an upright run needs no clip change, it is drawn in place with
// no saved state. Otherwise it is drawn under a saved state, with the canvas and run clip, the
// orientation transform, synthetic italic and glyph scaling applied.
void TfrxPainterCanvas::DrawTextRuns(int x, int y, const QTransform &t, int n, const QChar *s,
                                     const QVector<int> &adv, int total, const TfrxTextOutOptions &options)
{
    TfrxFontFace *face = Face();
    const TfrxTextMetric &tm = face->Metric();
    const QRect cell(0, 0, std::max(total, 0), tm.Height);
    // A background is filled behind the cell only in opaque mode with a visible brush.
    const bool opaque =
        FBkMode == TfrxBkMode::Opaque && FBrush.Style != TfrxBrushStyle::Clear && FBrush.Color != clNone;

    // One glyph run per font (the face's own font and fallbacks).
    struct Run
    {
        const QRawFont *Font;
        QVector<quint32> Glyphs;
        QVector<QPointF> Pos;
    };
    // Two runs are kept inline, so the usual case of one font plus one fallback needs no heap
    // allocation.
    QVarLengthArray<Run, 2> runs;
    const double base = tm.Ascent;
    // A face larger than the glyphs Qt is asked for: its glyphs scaled up.
    const double glyphScale = face->GlyphScale();
    // Synthetic bold shifts a second copy by EmSize / 32, at least 1 pixel: EmSize 48 gives 1.5.
    double emBold = face->SyntheticBold() ? std::max(1.0, tm.EmSize / 32.0) : 0;
    // Ink of the glyphs in the cell's coordinates (before any slant).
    QRectF ink;
    // x of each character: logical order, or the visual order of a right-to-left reading.
    QVarLengthArray<int, 64> xpos(n);
    frxGlyphXPositions(s, n, adv.constData(), options.RightToLeft, xpos.data());
    for (int i = 0; i < n; ++i) {
        char32_t c = s[i].unicode();
        bool skip = false;
        if (s[i].isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(s[i], s[i + 1]);
        else if (s[i].isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate())
            skip = true;
        // Control characters, spaces and no-break spaces get no glyph, but their advances still
        // move the characters after them.
        if (c < 32 || c == 0xA0 || c == 0x20)
            skip = true;
        if (skip)
            continue;
        // GlyphFor may return a fallback font's glyph; glyphs are grouped by the font pointer it
        // returns.
        const TfrxFontFace::Glyph g = face->GlyphFor(c);
        Run *r = nullptr;
        // r points into runs only until the next push_back, which happens only on a later
        // character, after r has been used.
        for (Run &x : runs)
            if (x.Font == g.Font) {
                r = &x;
                break;
            }
        if (!r) {
            runs.push_back(Run{g.Font, {}, {}});
            r = &runs.back();
            // At most the remaining n - i characters can join this run, so reserving that many
            // avoids regrowth.
            r->Glyphs.reserve(n - i);
            r->Pos.reserve(n - i);
        }
        r->Glyphs.push_back(g.Index);
        // Positions are in cell pixels, on the baseline; the scaled path below divides them by
        // glyphScale.
        r->Pos.push_back(QPointF(xpos[i], base));
        // The ink box scales the glyph's bounds by glyphScale and widens them by the bold shift,
        // giving the area the glyphs actually cover in the cell.
        if (!g.Ink.isEmpty()) {
            const QRectF box(xpos[i] + g.Ink.left() * glyphScale, base + g.Ink.top() * glyphScale,
                             g.Ink.width() * glyphScale + emBold, g.Ink.height() * glyphScale);
            ink = ink.isNull() ? box : ink.united(box);
        }
    }

    // Underline and strike-out over the whole run.
    QRect underline, strikeOut;
    frxRunDecorations(face, FFont.Style, glyphScale, base, total, underline, strikeOut);

    // The clip of this run: the canvas clip and the run's own rectangle, in
    // the painter's coordinates (before the run's transform).
    QRegion clip;
    bool clipped = FClip.Active;
    if (clipped)
        clip = FClip.Region;
    // A run clip narrows the canvas clip, or becomes the clip on its own when the canvas has none.
    if (options.Clip) {
        clip = clipped ? clip.intersected(*options.Clip) : QRegion(*options.Clip);
        clipped = true;
    }
    const QColor color = frxToQColor(FFont.Color);
    // A PDF file must not carry the program of a font whose licence forbids
    // it: such glyphs become filled outlines there (the same ink, no text).
    const QPaintEngine *engine = FPainter->paintEngine();
    // Outlining applies only when the option is set and the painter's engine writes PDF; on other
    // devices glyphs are always drawn as text.
    const bool pdf = FOutlineUnembeddable && engine && engine->type() == QPaintEngine::Pdf;
    auto outlined = [pdf](const QRawFont &f) { return pdf && TUnembeddableFonts::Get().Forbids(f); };

    // An upright run whose ink lies inside its clip is drawn as it stands:
    // no clip, no saved state, no transform. Every clip and transform change
    // costs a graphics state on a PDF page, and a clip that cuts nothing
    // changes no pixel. Two device pixels of margin keep antialiased edges.
    if (FFont.Orientation % 3600 == 0 && !face->SyntheticItalic() && glyphScale == 1.0 &&
        !FPainter->hasClipping() && FPainter->compositionMode() == QPainter::CompositionMode_SourceOver) {
        // Everything the run can paint: the ink with a 2-pixel margin, the opaque cell, and the
        // decorations. If this lies inside the clip, the clip can be skipped.
        QRectF all = ink.isNull() ? QRectF() : ink.adjusted(-2, -2, 2, 2);
        if (opaque)
            all = all.isNull() ? QRectF(cell) : all.united(QRectF(cell));
        if (!underline.isNull())
            all = all.isNull() ? QRectF(underline) : all.united(QRectF(underline));
        if (!strikeOut.isNull())
            all = all.isNull() ? QRectF(strikeOut) : all.united(QRectF(strikeOut));
        // Drawn directly when nothing clips, when nothing will be painted, or when the whole
        // painted area lies inside the clip.
        if (!clipped || all.isNull() || frxRegionHolds(clip, all.translated(x, y).toAlignedRect())) {
            if (opaque)
                FPainter->fillRect(cell.translated(x, y), frxToQColor(FBrush.Color));
            // Text antialiasing is forced on for the run and turned off again only if it was off
            // before.
            const bool hinted = FPainter->testRenderHint(QPainter::TextAntialiasing);
            if (!hinted)
                FPainter->setRenderHint(QPainter::TextAntialiasing, true);
            FPainter->setPen(color);
            const QPointF origin(x, y);
            for (Run &r : runs)
                if (r.Font->isValid())
                    DrawGlyphs(FPainter, origin, *r.Font, r.Glyphs, r.Pos, emBold, color, outlined(*r.Font));
            if (!underline.isNull())
                FPainter->fillRect(underline.translated(x, y), color);
            if (!strikeOut.isNull())
                FPainter->fillRect(strikeOut.translated(x, y), color);
            if (!hinted)
                FPainter->setRenderHint(QPainter::TextAntialiasing, false);
            return;
        }
    }

    // From here the clip, transform and composition changes all stay between this save and the
    // restore at the end.
    FPainter->save();
    // The clip is set in device coordinates, before the transform.
    if (clipped)
        FPainter->setClipRegion(clip);
    else
        FPainter->setClipping(false);
    FPainter->setTransform(t, true); // on top of the caller's own mapping
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (opaque)
        FPainter->fillRect(cell, frxToQColor(FBrush.Color));
    FPainter->setPen(color);
    FPainter->setRenderHint(QPainter::TextAntialiasing, true);
    // Slants around the baseline, x' = x - 0.2 * (y - base): a point 10 pixels above the baseline
    // moves 2 pixels to the right.
    if (face->SyntheticItalic()) {
        // Slant around the baseline.
        QTransform shear;
        shear.translate(0, base);
        shear.shear(-0.2, 0);
        shear.translate(0, -base);
        FPainter->setTransform(shear, true);
    }
    // Kept so that the decorations, which are in unscaled cell units, can be drawn after the glyph
    // scaling is removed.
    const QTransform unscaled = FPainter->transform();
    // The glyphs are drawn in the font's own pixels and enlarged by the transform. The bold shift
    // is divided by the scale so it stays the same number of cell pixels after scaling.
    if (glyphScale != 1.0) {
        FPainter->setTransform(QTransform::fromScale(glyphScale, glyphScale), true);
        emBold /= glyphScale;
    }
    for (Run &r : runs) {
        if (!r.Font->isValid())
            continue;
        // Positions go back to glyph units: with glyphScale 2, x 40 becomes 20 and is drawn at 40
        // again.
        if (glyphScale != 1.0)
            for (QPointF &p : r.Pos)
                p /= glyphScale;
        DrawGlyphs(FPainter, QPointF(0, 0), *r.Font, r.Glyphs, r.Pos, emBold, color, outlined(*r.Font));
    }
    // Returns to the orientation and slant transform without the glyph scale, for the underline
    // and strike-out.
    FPainter->setTransform(unscaled);
    if (!underline.isNull())
        FPainter->fillRect(underline, color);
    if (!strikeOut.isNull())
        FPainter->fillRect(strikeOut, color);
    FPainter->restore();
}

// Returns false, with the pen cleared, when no outline should be drawn. The pen mode sets the
// painter's composition mode, which the caller's restore undoes.
bool TfrxPainterCanvas::SetupPen(bool forShape)
{
    if (FPen.Style == TfrxPenStyle::Clear || FPen.Color == clNone) {
        FPainter->setPen(Qt::NoPen);
        return false;
    }
    QPen p(frxToQColor(FPen.Color));
    // A width below 1 is drawn as 1.
    const int w = std::max(1, FPen.Width);
    p.setWidth(w);
    p.setStyle(QtPenStyle(FPen.Style));
    if (FPen.Style == TfrxPenStyle::UserStyle && !FPen.Pattern.isEmpty())
        p.setDashPattern(FPen.Pattern);
    // One-pixel lines leave out their end point; wide lines have round ends and joins.
    if (w <= 1) {
        p.setCapStyle(Qt::FlatCap);
        p.setJoinStyle(Qt::MiterJoin);
    } else {
        // Shapes get square caps and mitred joins so their corners stay sharp; lines and polylines
        // get round ends and joins.
        p.setCapStyle(forShape ? Qt::SquareCap : Qt::RoundCap);
        p.setJoinStyle(forShape ? Qt::MiterJoin : Qt::RoundJoin);
    }
    FPainter->setPen(p);
    switch (FPen.Mode) {
    case TfrxPenMode::Xor:
        FPainter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    case TfrxPenMode::Not:
        FPainter->setCompositionMode(QPainter::RasterOp_NotDestination);
        break;
    default:
        FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    return true;
}

// Returns false, with the brush cleared, when the shape is to have no fill.
bool TfrxPainterCanvas::SetupBrush()
{
    if (FBrush.Style == TfrxBrushStyle::Clear || FBrush.Color == clNone) {
        FPainter->setBrush(Qt::NoBrush);
        return false;
    }
    FPainter->setBrush(QBrush(frxToQColor(FBrush.Color), QtBrushStyle(FBrush.Style)));
    return true;
}

void TfrxPainterCanvas::LineTo(int x, int y)
{
    const QPoint from = FPenPos;
    // The pen position moves even without a painter, so a recording canvas keeps track of it for
    // the next LineTo.
    FPenPos = QPoint(x, y);
    if (FPainter) {
        SaveClipped(true);
        if (SetupPen(false))
            FPainter->drawLine(from, FPenPos);
        FPainter->restore();
    }
    // Records the segment's normalised bounds, whatever the order of its end points.
    ShapeDrawn("line", QRect(from, FPenPos).normalized());
}

void TfrxPainterCanvas::Polyline(const QVector<QPoint> &points)
{
    // Fewer than two points draw and record nothing.
    if (points.size() < 2)
        return;
    if (FPainter) {
        SaveClipped(true);
        if (SetupPen(false))
            FPainter->drawPolyline(points.constData(), int(points.size()));
        FPainter->restore();
    }
    ShapeDrawn("polyline", QPolygon(points).boundingRect());
}

void TfrxPainterCanvas::Polygon(const QVector<QPoint> &points)
{
    if (points.size() < 2)
        return;
    if (FPainter) {
        SaveClipped(true);
        // Return values are ignored: a cleared pen or brush already makes drawPolygon skip that
        // part.
        SetupBrush();
        SetupPen(true);
        FPainter->drawPolygon(points.constData(), int(points.size()), Qt::OddEvenFill);
        FPainter->restore();
    }
    ShapeDrawn("polygon", QPolygon(points).boundingRect());
}

void TfrxPainterCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    const QRect box = BoxOf(x1, y1, x2, y2);
    if (FPainter && box.isValid()) {
        SaveClipped(true);
        // The whole box is filled first and the brush then cleared, so the outline below strokes
        // without filling again.
        if (SetupBrush())
            FPainter->fillRect(box, FPainter->brush());
        FPainter->setBrush(Qt::NoBrush);
        if (SetupPen(true)) {
            const int w = std::max(1, FPen.Width);
            // An aliased one-pixel outline of a QRect covers one more pixel than its width and
            // height, so shrinking by 1 keeps it inside the box.
            if (w <= 1)
                FPainter->drawRect(box.adjusted(0, 0, -1, -1));
            else // the outline stays inside the box
                FPainter->drawRect(QRectF(box.left() + w / 2.0, box.top() + w / 2.0,
                                          box.width() - w, box.height() - w));
        }
        FPainter->restore();
    }
    ShapeDrawn("rect", box);
}

void TfrxPainterCanvas::RoundRect(int x1, int y1, int x2, int y2, int rx, int ry)
{
    const QRect box = BoxOf(x1, y1, x2, y2);
    if (FPainter && box.isValid()) {
        SaveClipped(true);
        SetupBrush();
        SetupPen(true);
        // rx and ry are halved to serve as corner radii: rx 20 gives a radius of 10.
        FPainter->drawRoundedRect(box.adjusted(0, 0, -1, -1), rx / 2.0, ry / 2.0);
        FPainter->restore();
    }
    ShapeDrawn("roundrect", box);
}

void TfrxPainterCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    const QRect box = BoxOf(x1, y1, x2, y2);
    if (FPainter && box.isValid()) {
        SaveClipped(true);
        SetupBrush();
        SetupPen(true);
        FPainter->drawEllipse(box.adjusted(0, 0, -1, -1));
        FPainter->restore();
    }
    ShapeDrawn("ellipse", box);
}

// Fills with the brush, antialiasing left as the painter has it; a cleared brush fills nothing,
// but the rectangle is still recorded.
void TfrxPainterCanvas::FillRect(const QRect &r)
{
    if (FPainter && r.isValid()) {
        SaveClipped(false);
        if (SetupBrush())
            FPainter->fillRect(r, FPainter->brush());
        FPainter->restore();
    }
    ShapeDrawn("fill", r);
}

void TfrxPainterCanvas::FillRectAlpha(const QRect &r, TColor color, int alpha)
{
    if (FPainter && r.isValid() && color != clNone) {
        SaveClipped(false);
        QColor c = frxToQColor(color);
        // alpha is clamped to 0..255, so 300 fills fully opaque.
        c.setAlpha(std::clamp(alpha, 0, 255));
        FPainter->fillRect(r, c);
        FPainter->restore();
    }
    ShapeDrawn("fill", r);
}

// Only the canvas's stored clip changes; the painter receives it at the next draw call.
void TfrxPainterCanvas::RestoreClip(const TfrxClipState &state) { FClip = state; }

// The first clip makes the region exactly r, and later calls narrow it.
void TfrxPainterCanvas::IntersectClipRect(const QRect &r)
{
    if (FClip.Active)
        FClip.Region = FClip.Region.intersected(r);
    else
        FClip.Region = QRegion(r);
    FClip.Active = true;
}

// With no clip yet, starts from the device's area (or a very large area when there is no device)
// and removes r from it.
void TfrxPainterCanvas::ExcludeClipRect(const QRect &r)
{
    if (!FClip.Active) {
        // Everything the device can show (or a very large area) minus r.
        QRect all(-0x3FFFFFF, -0x3FFFFFF, 0x7FFFFFE, 0x7FFFFFE);
        if (FPainter && FPainter->device())
            all = QRect(0, 0, FPainter->device()->width(), FPainter->device()->height());
        FClip.Region = QRegion(all);
        FClip.Active = true;
    }
    FClip.Region = FClip.Region.subtracted(r);
}

// With no clip, every rectangle is visible.
bool TfrxPainterCanvas::RectVisible(const QRect &r) const
{
    if (!FClip.Active)
        return true;
    return FClip.Region.intersects(r);
}

void TfrxPainterCanvas::StretchDraw(const QRect &r, const QImage &image, TColor transparentColor,
                                   bool smooth)
{
    if (FPainter && !image.isNull() && r.isValid()) {
        SaveClipped(false);
        FPainter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        // Pixels whose RGB matches the key colour become fully transparent, whatever their alpha.
        // The work is done on an unpremultiplied ARGB32 copy, so 0 means clear.
        if (transparentColor != clNone) {
            QImage img = image.convertToFormat(QImage::Format_ARGB32);
            const QRgb key = frxToQColor(transparentColor).rgb() & 0xFFFFFF;
            for (int yy = 0; yy < img.height(); ++yy) {
                QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(yy));
                for (int xx = 0; xx < img.width(); ++xx)
                    if ((line[xx] & 0xFFFFFF) == key)
                        line[xx] = 0;
            }
            FPainter->drawImage(r, img);
        } else {
            FPainter->drawImage(r, image);
        }
        FPainter->restore();
    }
    ShapeDrawn("image", r);
}

// Maps the picture's bounding rectangle onto r. With b = (10,10,100,50) and r = (0,0,200,100), the
// scale is 2 by 2: (10,10) lands at (0,0) and (110,60) at (200,100).
void TfrxPainterCanvas::DrawPicture(const QRect &r, const QPicture &picture)
{
    const QRect b = picture.boundingRect();
    if (FPainter && r.isValid() && b.isValid() && !b.isEmpty()) {
        SaveClipped(false);
        FPainter->translate(r.topLeft());
        FPainter->scale(double(r.width()) / b.width(), double(r.height()) / b.height());
        FPainter->translate(-b.topLeft());
        const QPaintEngine *engine = FPainter->paintEngine();
        // Glyph outlining inside the picture follows the same rule as TextOut: the option must be
        // set and the painter must write PDF.
        TPictureReplay replay(FPainter, picture,
                              FOutlineUnembeddable && engine && engine->type() == QPaintEngine::Pdf);
        // Drawing the picture onto a painter of the replay device sends each recorded operation
        // through TEngine to FPainter.
        QPainter p(&replay);
        p.drawPicture(0, 0, picture);
        FPainter->restore();
    }
    ShapeDrawn("picture", r);
}

// ---------------------------------------------------------------------------

TfrxImageCanvas::TfrxImageCanvas(int width, int height, int ppiX, int ppiY, TColor background)
    : TfrxPainterCanvas(nullptr, ppiX, ppiY, TfrxCanvasKind::Image)
{
    // The image is at least 1 by 1 pixel, in premultiplied ARGB32.
    FImage = std::make_unique<QImage>(std::max(width, 1), std::max(height, 1),
                                      QImage::Format_ARGB32_Premultiplied);
    // Pixels per inch become dots per metre: 96 gives 3780.
    FImage->setDotsPerMeterX(Round(FPpiX / 0.0254));
    FImage->setDotsPerMeterY(Round(FPpiY / 0.0254));
    // A background of clNone leaves the image transparent.
    FImage->fill(background == clNone ? QColor(Qt::transparent) : frxToQColor(background));
    // The canvas owns the painter, which draws straight into FImage.
    FOwnPainter = std::make_unique<QPainter>(FImage.get());
    FPainter = FOwnPainter.get();
}

TfrxImageCanvas::~TfrxImageCanvas()
{
    if (FOwnPainter && FOwnPainter->isActive())
        FOwnPainter->end();
}

// Ends painting so the image is complete. FPainter is then null, so later draw calls only record
// and no longer draw.
const QImage &TfrxImageCanvas::Image()
{
    if (FOwnPainter && FOwnPainter->isActive())
        FOwnPainter->end();
    FPainter = nullptr;
    return *FImage;
}

// ---------------------------------------------------------------------------

TfrxRecordingCanvas::TfrxRecordingCanvas(int ppiX, int ppiY, QPainter *painter, TfrxCanvasKind kind)
    : TfrxPainterCanvas(painter, ppiX, ppiY, kind)
{
}

// Drops the recorded texts and shapes.
void TfrxRecordingCanvas::Clear()
{
    FTexts.clear();
    FShapes.clear();
}

// Stores the run with the font, the advances used and its bounds at the time of drawing.
void TfrxRecordingCanvas::TextRun(int x, int y, const QString &text, const QRect &rect,
                                  const QVector<int> &advances, const TfrxTextOutOptions &options)
{
    TfrxTextRecord r;
    r.Text = text;
    r.Origin = QPoint(x, y);
    r.Rect = rect;
    r.Font = FFont;
    r.Advances = advances;
    // A run with no clip is stored with a null rectangle.
    r.Clip = options.Clip ? *options.Clip : QRect();
    r.RightToLeft = options.RightToLeft;
    FTexts.push_back(r);
}

// Stores the operation's name, its bounds and the current pen and brush.
void TfrxRecordingCanvas::ShapeDrawn(const char *op, const QRect &bounds)
{
    FShapes.push_back(TfrxShapeRecord{QString::fromLatin1(op), bounds, FPen, FBrush});
}
