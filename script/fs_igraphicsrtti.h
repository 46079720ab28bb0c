#pragma once

// The graphics module: colour constants, fonts, pens, brushes, canvases,
// bitmaps, metafiles and pictures as scripts see them.
//
// A canvas draws through the platform canvas (platform/frxCanvas.h) at 96
// pixels per inch: a bitmap's canvas (and a form's) paints with QPainter
// into the bitmap's image, one painter per operation, so the image is
// always complete between two operations (Pixels reads what was drawn); a
// metafile canvas records into a picture through the recording canvas, and
// the metafile receives the recording when its canvas is freed, as
// metafiles do. A canvas made on its own (TCanvas.Create) has nothing to
// draw on: it measures text, and drawing raises "Canvas does not allow
// drawing".
//
// Colours are TColor values (0x00BBGGRR) read as signed 32-bit integers, so
// system colours are negative; they are resolved to the classic desktop
// scheme when drawn. Pixels outside a bitmap read -1 and ignore writes.
// Pen modes the drawing surface has no counterpart for draw as pmCopy;
// pmBlack and pmWhite draw black and white, pmNop draws nothing.
//
// Bitmaps hold at most fsMaxBitmapPixels pixels (and 32767 in either
// direction); they read PNG, JPEG, BMP and the other formats the image
// library knows, and save by the file's extension (.png, .jpg/.jpeg,
// otherwise BMP). Metafiles keep their recording in the toolkit's picture
// format, and that is what they load and save.

#include "script/fs_ibridge.h"

#include "platform/frxCanvas.h"

#include <QImage>
#include <QPainter>
#include <QPicture>

#include <functional>
#include <memory>

class TfrxPainterCanvas;
class TfrxRecordingCanvas;

inline constexpr qint64 fsMaxBitmapPixels = qint64(1) << 26;

class TfsFont : public TfsPersistent
{
    Q_OBJECT
public:
    using TfsPersistent::TfsPersistent;
    QString Name = QStringLiteral("Arial");
    int Height = -13; // pixels at 96 per inch: 10 points
    TColor Color = clBlack;
    unsigned Style = 0; // fsBold 1, fsItalic 2, fsUnderline 4, fsStrikeout 8
    int Charset = 1;
    int Pitch = 0;
    int Size() const;
    void SetSize(int points);
    TfrxCanvasFont CanvasFont() const;
    bool AssignFrom(QObject *source) override;
    void Change() { emit Changed(); }
signals:
    void Changed();
};

class TfsPen : public TfsPersistent
{
    Q_OBJECT
public:
    using TfsPersistent::TfsPersistent;
    TColor Color = clBlack;
    int Width = 1;
    int Style = 0; // TPenStyle
    int Mode = 4;  // TPenMode: pmCopy
    TfrxCanvasPen CanvasPen() const;
    bool AssignFrom(QObject *source) override;
};

class TfsBrush : public TfsPersistent
{
    Q_OBJECT
public:
    using TfsPersistent::TfsPersistent;
    TColor Color = clWhite;
    int Style = 0; // TBrushStyle
    TfrxCanvasBrush CanvasBrush() const;
    bool AssignFrom(QObject *source) override;
};

class TfsGraphic;

class TfsCanvas : public TfsPersistent
{
    Q_OBJECT
public:
    explicit TfsCanvas(QObject *parent = nullptr);
    TfsFont *Font;
    TfsPen *Pen;
    TfsBrush *Brush;
    QPoint PenPos;

    // The image the canvas draws on (a bitmap's, a form's); none: nothing.
    std::function<QImage *()> ImageTarget;
    // Called after each drawing operation (a form repaints).
    std::function<void()> OnChanged;

    // Runs a drawing operation on the canvas's surface.
    void Paint(const std::function<void(TfrxCanvas &)> &op);
    int TextWidth(const QString &text);
    int TextHeight(const QString &text);
    void Draw(const QRect &r, TfsGraphic *graphic);
    // -1 outside the image (or without one).
    int Pixel(int x, int y);
    void SetPixel(int x, int y, TColor color);
    bool AssignFrom(QObject *source) override;

protected:
    // A canvas that keeps one painter for its life (a metafile canvas).
    virtual TfrxCanvas *LongLivedCanvas() { return nullptr; }
    void Setup(TfrxCanvas &c) const;
};

class TfsGraphic : public TfsPersistent
{
    Q_OBJECT
public:
    using TfsPersistent::TfsPersistent;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetSize(int width, int height) = 0;
    virtual void DrawOn(TfrxCanvas &canvas, const QRect &r) const = 0;
    virtual void LoadFromBytes(const QByteArray &bytes, const QString &fileName) = 0;
    virtual QByteArray SaveToBytes(const QString &fileName) const = 0;
};

class TfsBitmap : public TfsGraphic
{
    Q_OBJECT
public:
    using TfsGraphic::TfsGraphic;
    // Empty while either side is 0.
    QImage Image;
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    void SetSize(int width, int height) override;
    void DrawOn(TfrxCanvas &canvas, const QRect &r) const override;
    void LoadFromBytes(const QByteArray &bytes, const QString &fileName) override;
    QByteArray SaveToBytes(const QString &fileName) const override;
    bool AssignFrom(QObject *source) override;
    TfsCanvas *Canvas();

private:
    TfsCanvas *FCanvas = nullptr;
    int FWidth = 0, FHeight = 0;
};

class TfsMetafile : public TfsGraphic
{
    Q_OBJECT
public:
    using TfsGraphic::TfsGraphic;
    QPicture Picture;
    int Width() const override;
    int Height() const override;
    void SetSize(int width, int height) override;
    void DrawOn(TfrxCanvas &canvas, const QRect &r) const override;
    void LoadFromBytes(const QByteArray &bytes, const QString &fileName) override;
    QByteArray SaveToBytes(const QString &fileName) const override;
    bool AssignFrom(QObject *source) override;

private:
    int FWidth = 0, FHeight = 0; // 0: the recording's own extent
};

// Records into a metafile; the metafile receives the recording when the
// canvas is freed.
class TfsMetafileCanvas : public TfsCanvas
{
    Q_OBJECT
public:
    explicit TfsMetafileCanvas(TfsMetafile *metafile, QObject *parent = nullptr);
    ~TfsMetafileCanvas() override;

protected:
    TfrxCanvas *LongLivedCanvas() override;

private:
    QPointer<TfsMetafile> FMetafile;
    QPicture FRecording;
    QPainter FPainter;
    std::unique_ptr<TfrxRecordingCanvas> FCanvas;
};

class TfsPicture : public TfsPersistent
{
    Q_OBJECT
public:
    using TfsPersistent::TfsPersistent;
    TfsGraphic *Graphic() const { return FGraphic; }
    // Takes a copy of the graphic (none: the picture becomes empty).
    void SetGraphic(TfsGraphic *graphic);
    // The picture's bitmap, made (empty) when it holds none.
    TfsBitmap *Bitmap();
    void LoadFromBytes(const QByteArray &bytes, const QString &fileName);
    bool AssignFrom(QObject *source) override;

private:
    TfsGraphic *FGraphic = nullptr;
};

const TfsQObjectClass *fsCanvasClass();
const TfsQObjectClass *fsFontClass();

class TfsGraphicsFunctions : public TfsBridgeModule
{
public:
    explicit TfsGraphicsFunctions(TfsScript *script);

protected:
    Variant CallMethod(int tag, TfsInstance inst, const TfsHostClass *classType, TfsMethodHelper *m,
                       bool write) override;
    Variant GetProp(int tag, TfsInstance inst) override;
    void SetProp(int tag, TfsInstance inst, const Variant &value) override;
};
