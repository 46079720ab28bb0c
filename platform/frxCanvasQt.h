#pragma once

// Canvas backends over QPainter: any QPaintDevice (widget, QImage, QPrinter,
// QPdfWriter), an owned QImage, and a recording canvas that keeps every text run
// with its device rectangle and font (text search in the preview, tests).

#include "platform/frxCanvas.h"
#include "platform/frxCanvasFonts.h"

#include <QPainter>
#include <memory>

// True when the text holds right-to-left letters (Hebrew, Arabic ...).
bool frxHasRightToLeftLetters(const QChar *s, int n);
// Visual left-to-right order of a right-to-left reading: units (first index,
// length; surrogate pairs are one unit) in the order they stand on the line.
// Left-to-right letters and digits keep their order; neutrals between them too.
void frxRtlVisualOrder(const QChar *s, int n, QVector<QPair<int, int>> &units);

// Draws through a QPainter that the caller has begun on its device. The painter
// may be null: the canvas then only measures (and, in the recording subclass,
// records). The painter's state is owned by the canvas while it draws.
class TfrxPainterCanvas : public TfrxCanvas
{
public:
    TfrxPainterCanvas(QPainter *painter, int ppiX, int ppiY,
                      TfrxCanvasKind kind = TfrxCanvasKind::Screen);
    ~TfrxPainterCanvas() override;

    TfrxCanvasKind Kind() const override { return FKind; }
    int PixelsPerInchX() const override { return FPpiX; }
    int PixelsPerInchY() const override { return FPpiY; }

    void SetFont(const TfrxCanvasFont &font) override;
    const TfrxCanvasFont &Font() const override { return FFont; }
    void SetCharExtra(int pixels) override { FCharExtra = pixels; }
    int CharExtra() const override { return FCharExtra; }
    TfrxTextMetric TextMetric() override;
    void TextExtents(const QString &text, int *extents) override;
    int TextWidth(const QString &text) override;
    int TextHeight(const QString &text) override;
    void TextOut(int x, int y, const QString &text,
                 const TfrxTextOutOptions &options = TfrxTextOutOptions()) override;
    void SetBkMode(TfrxBkMode mode) override { FBkMode = mode; }
    TfrxBkMode BkMode() const override { return FBkMode; }

    void SetPen(const TfrxCanvasPen &pen) override { FPen = pen; }
    const TfrxCanvasPen &Pen() const override { return FPen; }
    void SetBrush(const TfrxCanvasBrush &brush) override { FBrush = brush; }
    const TfrxCanvasBrush &Brush() const override { return FBrush; }

    void MoveTo(int x, int y) override { FPenPos = QPoint(x, y); }
    void LineTo(int x, int y) override;
    QPoint PenPos() const override { return FPenPos; }
    void Polyline(const QVector<QPoint> &points) override;
    void Polygon(const QVector<QPoint> &points) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void RoundRect(int x1, int y1, int x2, int y2, int rx, int ry) override;
    void Ellipse(int x1, int y1, int x2, int y2) override;
    void FillRect(const QRect &r) override;
    void FillRectAlpha(const QRect &r, TColor color, int alpha) override;

    TfrxClipState SaveClip() const override { return FClip; }
    void RestoreClip(const TfrxClipState &state) override;
    void IntersectClipRect(const QRect &r) override;
    void ExcludeClipRect(const QRect &r) override;
    bool RectVisible(const QRect &r) const override;

    void StretchDraw(const QRect &r, const QImage &image, TColor transparentColor = clNone,
                     bool smooth = false) override;
    void DrawPicture(const QRect &r, const QPicture &picture) override;

    QPainter *Painter() override { return FPainter; }

    // On a PDF device (QPdfWriter, a PDF printer) the glyphs of a font whose
    // licence forbids embedding are filled as outlines, so that the file
    // carries no copy of the font program; other devices draw glyphs as
    // always. A print job's spool file, which only the printer reads, turns
    // this off and keeps the text as text.
    void SetOutlineUnembeddableFonts(bool on) { FOutlineUnembeddable = on; }
    bool OutlineUnembeddableFonts() const { return FOutlineUnembeddable; }

    // The face (metrics, advances, glyphs) of the current font at this device's resolution.
    TfrxFontFace *Face();

protected:
    // Hooks for the recording canvas: called after the operation was drawn.
    // rect is the device bounding box of the text cells (rotation included).
    virtual void TextRun(int /*x*/, int /*y*/, const QString & /*text*/, const QRect & /*rect*/,
                         const QVector<int> & /*advances*/, const TfrxTextOutOptions & /*options*/) {}
    virtual void ShapeDrawn(const char * /*op*/, const QRect & /*bounds*/) {}

    void ApplyClip();
    // Draws the glyphs of one TextOut (t: the run's own transform, adv: the
    // advances of the n characters of s, total: their sum).
    void DrawTextRuns(int x, int y, const QTransform &t, int n, const QChar *s, const QVector<int> &adv,
                      int total, const TfrxTextOutOptions &options);

    // Saves the painter and applies the clip; `aliased` switches antialiasing off
    // (shapes keep exact device pixels). The caller restores the painter.
    void SaveClipped(bool aliased);
    bool SetupPen(bool forShape);
    bool SetupBrush();

    QPainter *FPainter;
    int FPpiX, FPpiY;
    TfrxCanvasKind FKind;
    TfrxCanvasFont FFont;
    TfrxFontFace *FFace = nullptr;
    int FCharExtra = 0;
    TfrxBkMode FBkMode = TfrxBkMode::Opaque;
    TfrxCanvasPen FPen;
    TfrxCanvasBrush FBrush;
    QPoint FPenPos;
    TfrxClipState FClip;
    QVector<int> FAdvanceBuf;
    bool FOutlineUnembeddable = true;
};

// A canvas drawing into an image it owns (white background). Resolution explicit.
class TfrxImageCanvas : public TfrxPainterCanvas
{
public:
    TfrxImageCanvas(int width, int height, int ppiX = 96, int ppiY = 96, TColor background = clWhite);
    ~TfrxImageCanvas() override;
    // Ends painting and hands back the image (the canvas cannot draw afterwards).
    const QImage &Image();

private:
    std::unique_ptr<QImage> FImage;
    std::unique_ptr<QPainter> FOwnPainter;
};

// One text run seen by the recording canvas.
struct TfrxTextRecord
{
    QString Text;
    QPoint Origin;              // the point given to TextOut (top-left of the cell)
    QRect Rect;                 // device bounding box of the run's cells
    TfrxCanvasFont Font;        // Height in the device's pixels, Orientation as drawn
    QVector<int> Advances;      // per-character advances used (extra spacing included)
    QRect Clip;                 // clip rectangle given to TextOut, or empty
    bool RightToLeft = false;
};

// A shape or line seen by the recording canvas.
struct TfrxShapeRecord
{
    QString Op;                 // "line", "polyline", "polygon", "rect", "roundrect", "ellipse", "fill", "image", "picture"
    QRect Bounds;               // device pixels, right/bottom exclusive
    TfrxCanvasPen Pen;
    TfrxCanvasBrush Brush;
};

// Records every text run and shape; with a painter it also draws them.
class TfrxRecordingCanvas : public TfrxPainterCanvas
{
public:
    explicit TfrxRecordingCanvas(int ppiX = 96, int ppiY = 96, QPainter *painter = nullptr,
                                 TfrxCanvasKind kind = TfrxCanvasKind::Recording);

    const QVector<TfrxTextRecord> &Texts() const { return FTexts; }
    const QVector<TfrxShapeRecord> &Shapes() const { return FShapes; }
    void Clear();

protected:
    void TextRun(int x, int y, const QString &text, const QRect &rect,
                 const QVector<int> &advances, const TfrxTextOutOptions &options) override;
    void ShapeDrawn(const char *op, const QRect &bounds) override;

private:
    QVector<TfrxTextRecord> FTexts;
    QVector<TfrxShapeRecord> FShapes;
};
