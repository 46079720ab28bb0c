#pragma once

// The drawing surface of every report object, the text layout and the preview.
//
// Device-pixel semantics (the same on every backend):
// - coordinates are integer device pixels; (0, 0) is the top-left pixel;
// - rectangles given as (x1, y1, x2, y2) cover x1..x2-1 and y1..y2-1 (right and
//   bottom edges exclusive); a pen outline of a rectangle or ellipse runs along
//   the inside of that box;
// - MoveTo/LineTo draws from the current point up to, not including, the end point;
// - TextOut(x, y) places the top-left corner of the text cell (the cell is the
//   font's ascent plus descent high) at (x, y); a rotated font turns the cell
//   around that point, counter-clockwise for positive angles;
// - the resolution of the device is explicit (PixelsPerInchX/Y) and never taken
//   from Qt's idea of a screen.
//
// Fonts are given in device pixels: a negative Height is the character height
// (the em size, without internal leading), a positive Height the cell height.

#include "platform/frxColor.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QVector>

class QPainter;
class QPicture;

// Style bits of a font, in the order of the report font's style set.
enum : unsigned {
    frxFontBold = 1u << 0,
    frxFontItalic = 1u << 1,
    frxFontUnderline = 1u << 2,
    frxFontStrikeOut = 1u << 3,
};

// The font a canvas draws and measures with.
struct TfrxCanvasFont
{
    QString Name = QStringLiteral("Arial");
    int Height = -13;          // pixels of the canvas's device; < 0: em height, > 0: cell height
    unsigned Style = 0;        // frxFontBold | frxFontItalic | frxFontUnderline | frxFontStrikeOut
    TColor Color = clBlack;
    int Charset = 1;           // 0 ANSI, 1 default, 204 Cyrillic ...; kept, text stays Unicode
    int Orientation = 0;       // tenths of a degree, counter-clockwise (escapement = orientation)

    // The point size this height gives at ppiY pixels per inch (rounded).
    int PointSize(int ppiY) const;
    // Sets Height = -round(points * ppiY / 72).
    void SetPointSize(double points, int ppiY);

    bool operator==(const TfrxCanvasFont &o) const
    {
        return Height == o.Height && Style == o.Style && Color == o.Color && Charset == o.Charset
               && Orientation == o.Orientation && Name == o.Name;
    }
    bool operator!=(const TfrxCanvasFont &o) const { return !(*this == o); }
};

// Metrics of the selected font in device pixels. Ascent and Descent come from the
// font's design tables (the OS/2 Windows ascent/descent, hhea as a fallback) scaled
// to the em size; Height = Ascent + Descent; InternalLeading = Height - em size.
struct TfrxTextMetric
{
    int Height = 0;
    int Ascent = 0;
    int Descent = 0;
    int InternalLeading = 0;
    int ExternalLeading = 0;
    int AveCharWidth = 0;
    int MaxCharWidth = 0;
    int EmSize = 0; // pixels per em
};

enum class TfrxPenStyle { Solid, Dash, Dot, DashDot, DashDotDot, Clear, InsideFrame, UserStyle };
enum class TfrxPenMode { Copy, Xor, Not };

struct TfrxCanvasPen
{
    TColor Color = clBlack;
    int Width = 1;                       // device pixels; 0 and 1 draw one pixel
    TfrxPenStyle Style = TfrxPenStyle::Solid;
    TfrxPenMode Mode = TfrxPenMode::Copy;
    QVector<qreal> Pattern;              // UserStyle: dash/gap lengths in pen widths
};

enum class TfrxBrushStyle { Solid, Clear, Horizontal, Vertical, FDiagonal, BDiagonal, Cross, DiagCross };

struct TfrxCanvasBrush
{
    TColor Color = clWhite;
    TfrxBrushStyle Style = TfrxBrushStyle::Solid;
};

enum class TfrxBkMode { Transparent, Opaque };

// What kind of device a canvas draws on. The text layout uses the printer rule for
// device font heights on Printer canvases.
enum class TfrxCanvasKind { Screen, Image, Printer, Recording };

// Options of TextOut.
struct TfrxTextOutOptions
{
    const QRect *Clip = nullptr;        // clip the text to this rectangle (device pixels)
    bool RightToLeft = false;           // right-to-left reading order
    const int *Advances = nullptr;      // per-character advances (one per UTF-16 unit), or none
};

// A saved clip, to be selected again later.
struct TfrxClipState
{
    bool Active = false; // false: no clipping
    QRegion Region;
};

class TfrxCanvas
{
public:
    virtual ~TfrxCanvas() = default;

    virtual TfrxCanvasKind Kind() const = 0;
    bool IsPrinter() const { return Kind() == TfrxCanvasKind::Printer; }

    // Device resolution (LOGPIXELSX / LOGPIXELSY).
    virtual int PixelsPerInchX() const = 0;
    virtual int PixelsPerInchY() const = 0;

    // --- text ---
    virtual void SetFont(const TfrxCanvasFont &font) = 0;
    virtual const TfrxCanvasFont &Font() const = 0;
    // A copy of the current font turned by orientation (tenths of a degree), selected.
    void SetFontOrientation(int tenths);
    // Extra space added after every character by TextOut and the measurements.
    virtual void SetCharExtra(int pixels) = 0;
    virtual int CharExtra() const = 0;

    virtual TfrxTextMetric TextMetric() = 0;
    // Cumulative extents: extents[i] = width of text[0..i] (integer advances).
    virtual void TextExtents(const QString &text, int *extents) = 0;
    virtual int TextWidth(const QString &text) = 0;
    // Cell height of the current font (same for every text).
    virtual int TextHeight(const QString &text) = 0;
    virtual void TextOut(int x, int y, const QString &text,
                         const TfrxTextOutOptions &options = TfrxTextOutOptions()) = 0;

    virtual void SetBkMode(TfrxBkMode mode) = 0;   // opaque text uses the brush colour
    virtual TfrxBkMode BkMode() const = 0;

    // --- pens, brushes, shapes ---
    virtual void SetPen(const TfrxCanvasPen &pen) = 0;
    virtual const TfrxCanvasPen &Pen() const = 0;
    virtual void SetBrush(const TfrxCanvasBrush &brush) = 0;
    virtual const TfrxCanvasBrush &Brush() const = 0;

    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    virtual QPoint PenPos() const = 0;
    virtual void Polyline(const QVector<QPoint> &points) = 0;
    virtual void Polygon(const QVector<QPoint> &points) = 0;         // pen outline, brush fill
    virtual void Rectangle(int x1, int y1, int x2, int y2) = 0;     // pen outline, brush fill
    virtual void RoundRect(int x1, int y1, int x2, int y2, int rx, int ry) = 0;
    virtual void Ellipse(int x1, int y1, int x2, int y2) = 0;
    virtual void FillRect(const QRect &r) = 0;                       // brush only, no pen
    // Fills r with colour blended at alpha (0..255) over what is there.
    virtual void FillRectAlpha(const QRect &r, TColor color, int alpha) = 0;

    // --- clipping (device pixels) ---
    virtual TfrxClipState SaveClip() const = 0;
    virtual void RestoreClip(const TfrxClipState &state) = 0;
    virtual void IntersectClipRect(const QRect &r) = 0;
    virtual void ExcludeClipRect(const QRect &r) = 0;
    // False when nothing of r can be seen through the current clip.
    virtual bool RectVisible(const QRect &r) const = 0;

    // --- pictures ---
    // Draws image stretched into r; pixels of transparentColor (unless clNone) are left out.
    virtual void StretchDraw(const QRect &r, const QImage &image, TColor transparentColor = clNone,
                             bool smooth = false) = 0;
    // Plays a recorded picture (a metafile) stretched into r.
    virtual void DrawPicture(const QRect &r, const QPicture &picture) = 0;

    // The painter behind the canvas, or none (recording/measuring only). For the rare
    // drawing the interface does not cover; state set there is not seen by the canvas.
    virtual QPainter *Painter() { return nullptr; }
};

// Puts the canvas's pen, brush and background mode back when the scope ends.
class TfrxCanvasStateGuard
{
public:
    explicit TfrxCanvasStateGuard(TfrxCanvas *c) : C(c), Pen(c->Pen()), Brush(c->Brush()), Bk(c->BkMode()) {}
    ~TfrxCanvasStateGuard()
    {
        C->SetPen(Pen);
        C->SetBrush(Brush);
        C->SetBkMode(Bk);
    }
    TfrxCanvasStateGuard(const TfrxCanvasStateGuard &) = delete;
    TfrxCanvasStateGuard &operator=(const TfrxCanvasStateGuard &) = delete;

private:
    TfrxCanvas *C;
    TfrxCanvasPen Pen;
    TfrxCanvasBrush Brush;
    TfrxBkMode Bk;
};
