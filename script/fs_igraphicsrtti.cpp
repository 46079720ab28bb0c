/*
 * Gives scripts the graphics classes TFont, TPen, TBrush, TCanvas, TGraphic, TBitmap, TMetafile,
 * TMetafileCanvas and TPicture, backed by Qt images and pictures. GraphicsClasses builds the class
 * descriptors once, with their property accessors, and TfsGraphicsFunctions registers them with
 * the script along with color constants and enumerations; each remaining method and property
 * reaches CallMethod, GetProp or SetProp through its tag. Each drawing call goes through
 * TfsCanvas::Paint, which copies the font, pen, brush and pen position onto a TfrxCanvas, runs the
 * operation and reads the pen position back. A bitmap's canvas paints into the bitmap's QImage
 * through a short-lived painter, while a metafile canvas keeps one recording canvas alive and
 * hands its QPicture to the metafile when it is destroyed. A picture always holds its own copy of
 * a graphic, never the one it was given.
 */
#include "script/fs_igraphicsrtti.h"
#include "script/fs_iclassesrtti.h"

#include "platform/frxCanvasQt.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>

namespace {

// Raised when a canvas has neither a long-lived canvas nor an image target, so there is nothing to
// paint into.
[[noreturn]] void NoDrawing()
{
    fsRaise(QStringLiteral("Canvas does not allow drawing"), "EInvalidOperation");
}

void NeedGui()
{
    // Fonts and text metrics need a QGuiApplication; a plain QCoreApplication is refused here
    // rather than left to fail inside the painter.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        fsRaise(QStringLiteral("Text needs a window system: the program has no graphical application object"),
                "EInvalidOperation");
}

TColor ColorOf(const Variant &v)
{
    // Goes through a 64-bit integer and truncates to 32 bits, so a negative script value such as
    // -1 becomes 0xFFFFFFFF.
    return TColor(std::uint32_t(v.ToInt64()));
}

Variant ColorValue(TColor c)
{
    // The inverse of ColorOf: colors with the top bit set come back to the script as negative
    // Integers, so a read followed by a write keeps the same bits.
    return Variant(int(std::int32_t(c)));
}

// A bitmap's size within the limits.
void CheckBitmapSize(int w, int h)
{
    // The pixel count is multiplied in 64 bits, so two sides near 32767 cannot overflow int before
    // the product is compared with the limit; negative sides are refused, zero sides are allowed.
    if (w < 0 || h < 0 || w > 32767 || h > 32767 || qint64(w) * h > fsMaxBitmapPixels)
        fsRaise(QStringLiteral("Bitmap size %1 x %2 is not allowed").arg(w).arg(h), "EOutOfResources");
}

} // namespace

// ---- fonts, pens, brushes ------------------------------------------------------

int TfsFont::Size() const
{
    // Treats Height as pixels at 96 per inch, whatever its sign: Height -16 and Height 16 both
    // give 16 * 72 / 96 = 12 points.
    return Height < 0 ? int(std::lround(-Height * 72.0 / 96)) : int(std::lround(Height * 72.0 / 96));
}

void TfsFont::SetSize(int points)
{
    // Always stores a negative Height: 12 points gives -lround(16.0) = -16, and a negative size
    // flips the sign, so -12 stores 16 and still reads back as 12.
    Height = -int(std::lround(points * 96.0 / 72));
    Change();
}

TfrxCanvasFont TfsFont::CanvasFont() const
{
    TfrxCanvasFont f;
    f.Name = Name;
    f.Height = Height;
    // Only the four style bits named by TFontStyles are passed on.
    f.Style = Style & 15u;
    f.Color = Color;
    f.Charset = Charset;
    return f;
}

// Returns false for anything that is not a font, so the caller can report the wrong type; Change
// is raised once after all fields are copied.
bool TfsFont::AssignFrom(QObject *source)
{
    auto *f = qobject_cast<TfsFont *>(source);
    if (!f)
        return false;
    Name = f->Name;
    Height = f->Height;
    Color = f->Color;
    Style = f->Style;
    Charset = f->Charset;
    Pitch = f->Pitch;
    Change();
    return true;
}

TfrxCanvasPen TfsPen::CanvasPen() const
{
    TfrxCanvasPen p;
    p.Color = Color;
    p.Width = Width;
    // Styles 0 to 6 are the seven TPenStyle names in order; anything else falls back to a solid
    // line.
    p.Style = Style >= 0 && Style <= 6 ? TfrxPenStyle(Style) : TfrxPenStyle::Solid;
    // Only the modes handled here alter drawing; pmCopy and every other mode draws as a normal
    // copy.
    switch (Mode) {
    case 0: p.Color = clBlack; break;        // pmBlack
    case 1: p.Color = clWhite; break;        // pmWhite
    case 2: p.Style = TfrxPenStyle::Clear; break; // pmNop
    // Cases 3, 14 and 15 are pmNot, pmXor and pmNotXor in the TPenMode order; both 14 and 15 draw
    // as Xor.
    case 3: p.Mode = TfrxPenMode::Not; break;
    case 14:
    case 15: p.Mode = TfrxPenMode::Xor; break;
    default: break;
    }
    return p;
}

// Unlike the font, a pen raises no change notification when it is assigned or edited.
bool TfsPen::AssignFrom(QObject *source)
{
    auto *p = qobject_cast<TfsPen *>(source);
    if (!p)
        return false;
    Color = p->Color;
    Width = p->Width;
    Style = p->Style;
    Mode = p->Mode;
    return true;
}

TfrxCanvasBrush TfsBrush::CanvasBrush() const
{
    TfrxCanvasBrush b;
    b.Color = Color;
    // Styles 0 to 7 are the eight TBrushStyle names in order; anything else falls back to solid.
    b.Style = Style >= 0 && Style <= 7 ? TfrxBrushStyle(Style) : TfrxBrushStyle::Solid;
    return b;
}

bool TfsBrush::AssignFrom(QObject *source)
{
    auto *b = qobject_cast<TfsBrush *>(source);
    if (!b)
        return false;
    Color = b->Color;
    Style = b->Style;
    return true;
}

// ---- classes -----------------------------------------------------------------

namespace {


// One descriptor per script class; Metafile and Bitmap derive from Graphic and MetafileCanvas from
// Canvas, so methods registered on the base class apply to them too.
struct GraphicsClasses
{
    TfsQObjectClass Font{QStringLiteral("TFont"), fsPersistentClass()};
    TfsQObjectClass Pen{QStringLiteral("TPen"), fsPersistentClass()};
    TfsQObjectClass Brush{QStringLiteral("TBrush"), fsPersistentClass()};
    TfsQObjectClass Canvas{QStringLiteral("TCanvas"), fsPersistentClass()};
    TfsQObjectClass Graphic{QStringLiteral("TGraphic"), fsPersistentClass()};
    TfsQObjectClass Picture{QStringLiteral("TPicture"), fsPersistentClass()};
    TfsQObjectClass Metafile{QStringLiteral("TMetafile"), &Graphic};
    TfsQObjectClass MetafileCanvas{QStringLiteral("TMetafileCanvas"), &Canvas};
    TfsQObjectClass Bitmap{QStringLiteral("TBitmap"), &Graphic};

    // Every class except Graphic and MetafileCanvas gets a maker, so those two cannot be built
    // through Make; a metafile canvas is built by its own constructor tag in CallMethod.
    GraphicsClasses()
    {
        Font.Make = fsMakerOf<TfsFont>();
        Pen.Make = fsMakerOf<TfsPen>();
        Brush.Make = fsMakerOf<TfsBrush>();
        Canvas.Make = fsMakerOf<TfsCanvas>();
        Picture.Make = fsMakerOf<TfsPicture>();
        Metafile.Make = fsMakerOf<TfsMetafile>();
        Bitmap.Make = fsMakerOf<TfsBitmap>();

        // Each font setter calls Change after writing, so whatever listens to the font hears of
        // every edit; pen and brush setters have no such call.
        auto fontChanged = [](TfsFont *f) { f->Change(); };
        // The charset keeps only its low eight bits, so 300 is stored as 44.
        Font.AddProp(fsProp<TfsFont>("Charset", TfsPropKind::Integer, "TFontCharset",
                                   [](TfsFont *f) { return Variant(f->Charset); },
                                   [=](TfsFont *f, const Variant &v) { f->Charset = v.ToInt32() & 0xFF; fontChanged(f); }));
        Font.AddProp(fsProp<TfsFont>("Color", TfsPropKind::Integer, "TColor", [](TfsFont *f) { return ColorValue(f->Color); },
                                   [=](TfsFont *f, const Variant &v) { f->Color = ColorOf(v); fontChanged(f); }));
        Font.AddProp(fsProp<TfsFont>("Height", TfsPropKind::Integer, "Integer",
                                   [](TfsFont *f) { return Variant(f->Height); },
                                   [=](TfsFont *f, const Variant &v) {
                                       // Height is held within plus or minus 4000 before it is
                                       // stored.
                                       f->Height = std::clamp(v.ToInt32(), -4000, 4000);
                                       fontChanged(f);
                                   }));
        Font.AddProp(fsProp<TfsFont>("Name", TfsPropKind::String, "TFontName", [](TfsFont *f) { return Variant(f->Name); },
                                   [=](TfsFont *f, const Variant &v) { f->Name = v.ToString(); fontChanged(f); }));
        Font.AddProp(fsProp<TfsFont>("Pitch", TfsPropKind::Enum, "TFontPitch", [](TfsFont *f) { return Variant(f->Pitch); },
                                   [=](TfsFont *f, const Variant &v) { f->Pitch = std::clamp(v.ToInt32(), 0, 2); fontChanged(f); }));
        // Size writes through SetSize, which already calls Change; the clamp keeps points * 96 /
        // 72 within the Height range of plus or minus 4000.
        Font.AddProp(fsProp<TfsFont>("Size", TfsPropKind::Integer, "Integer", [](TfsFont *f) { return Variant(f->Size()); },
                                   [](TfsFont *f, const Variant &v) { f->SetSize(std::clamp(v.ToInt32(), -3000, 3000)); }));
        // Bits above the four TFontStyles members are dropped, so 31 is stored as 15.
        Font.AddProp(fsProp<TfsFont>("Style", TfsPropKind::Set, "TFontStyles", [](TfsFont *f) { return Variant(int(f->Style)); },
                                   [=](TfsFont *f, const Variant &v) { f->Style = unsigned(v.ToInt32()) & 15u; fontChanged(f); }));

        Pen.AddProp(fsProp<TfsPen>("Color", TfsPropKind::Integer, "TColor", [](TfsPen *p) { return ColorValue(p->Color); },
                                 [](TfsPen *p, const Variant &v) { p->Color = ColorOf(v); }));
        // Out-of-range values are clamped to the last enumeration member rather than refused: Mode
        // 20 becomes 15 and Style 9 becomes 6.
        Pen.AddProp(fsProp<TfsPen>("Mode", TfsPropKind::Enum, "TPenMode", [](TfsPen *p) { return Variant(p->Mode); },
                                 [](TfsPen *p, const Variant &v) { p->Mode = std::clamp(v.ToInt32(), 0, 15); }));
        Pen.AddProp(fsProp<TfsPen>("Style", TfsPropKind::Enum, "TPenStyle", [](TfsPen *p) { return Variant(p->Style); },
                                 [](TfsPen *p, const Variant &v) { p->Style = std::clamp(v.ToInt32(), 0, 6); }));
        Pen.AddProp(fsProp<TfsPen>("Width", TfsPropKind::Integer, "Integer", [](TfsPen *p) { return Variant(p->Width); },
                                 [](TfsPen *p, const Variant &v) { p->Width = std::clamp(v.ToInt32(), 0, 10000); }));

        Brush.AddProp(fsProp<TfsBrush>("Color", TfsPropKind::Integer, "TColor", [](TfsBrush *b) { return ColorValue(b->Color); },
                                     [](TfsBrush *b, const Variant &v) { b->Color = ColorOf(v); }));
        Brush.AddProp(fsProp<TfsBrush>("Style", TfsPropKind::Enum, "TBrushStyle", [](TfsBrush *b) { return Variant(b->Style); },
                                     [](TfsBrush *b, const Variant &v) { b->Style = std::clamp(v.ToInt32(), 0, 7); }));

        // Setting Canvas.Brush, Font or Pen copies the values into the canvas's own object instead
        // of replacing it; a nil or wrong-class value raises EConvertError.
        auto assignTo = [](QObject *dst, const Variant &v) {
            QObject *src = fsVariantToQObject(v);
            if (!src || !static_cast<TfsPersistent *>(dst)->AssignFrom(src))
                fsRaise(QStringLiteral("Invalid property value"), "EConvertError");
        };
        // Reading returns the canvas's own sub-object, so script changes to it act on the canvas
        // directly.
        Canvas.AddProp(fsProp<TfsCanvas>("Brush", TfsPropKind::Class, "TBrush",
                                       [](TfsCanvas *c) { return fsQObjectToVariant(c->Brush); },
                                       [=](TfsCanvas *c, const Variant &v) { assignTo(c->Brush, v); }));
        Canvas.AddProp(fsProp<TfsCanvas>("Font", TfsPropKind::Class, "TFont",
                                       [](TfsCanvas *c) { return fsQObjectToVariant(c->Font); },
                                       [=](TfsCanvas *c, const Variant &v) { assignTo(c->Font, v); }));
        Canvas.AddProp(fsProp<TfsCanvas>("Pen", TfsPropKind::Class, "TPen",
                                       [](TfsCanvas *c) { return fsQObjectToVariant(c->Pen); },
                                       [=](TfsCanvas *c, const Variant &v) { assignTo(c->Pen, v); }));

        // Reading Bitmap converts the picture to a bitmap if it held something else; writing
        // stores a copy through SetGraphic.
        Picture.AddProp(fsProp<TfsPicture>("Bitmap", TfsPropKind::Class, "TBitmap",
                                         [](TfsPicture *p) { return fsQObjectToVariant(p->Bitmap()); },
                                         [](TfsPicture *p, const Variant &v) { p->SetGraphic(fsVariantAs<TfsBitmap>(v)); }));
        Picture.AddProp(fsProp<TfsPicture>("Graphic", TfsPropKind::Class, "TGraphic",
                                         [](TfsPicture *p) { return fsQObjectToVariant(p->Graphic()); },
                                         [](TfsPicture *p, const Variant &v) { p->SetGraphic(fsVariantAs<TfsGraphic>(v)); }));
    }
};

// Built on first use and never deleted, so the descriptor pointers handed out stay valid for the
// rest of the program, including during shutdown.
const GraphicsClasses &G()
{
    static const GraphicsClasses *g = new GraphicsClasses;
    return *g;
}

} // namespace

const TfsQObjectClass *fsCanvasClass()
{
    return &G().Canvas;
}

const TfsQObjectClass *fsFontClass()
{
    return &G().Font;
}

// ---- canvases -----------------------------------------------------------------

TfsCanvas::TfsCanvas(QObject *parent)
    : TfsPersistent(parent), Font(new TfsFont(this)), Pen(new TfsPen(this)), Brush(new TfsBrush(this))
{
    // Font, Pen and Brush are children of the canvas and die with it; tagging them lets scripts
    // see them as TFont, TPen and TBrush.
    fsTagObject(Font, &G().Font);
    fsTagObject(Pen, &G().Pen);
    fsTagObject(Brush, &G().Brush);
}

// Reapplied before each operation because the image path paints through a new TfrxCanvas every
// time; the pen position goes with it so a MoveTo made between calls still takes effect.
void TfsCanvas::Setup(TfrxCanvas &c) const
{
    c.SetFont(Font->CanvasFont());
    c.SetPen(Pen->CanvasPen());
    c.SetBrush(Brush->CanvasBrush());
    // Brush style 1 is bsClear, which makes text and pattern backgrounds transparent.
    c.SetBkMode(Brush->Style == 1 ? TfrxBkMode::Transparent : TfrxBkMode::Opaque);
    c.MoveTo(PenPos.x(), PenPos.y());
}

void TfsCanvas::Paint(const std::function<void(TfrxCanvas &)> &op)
{
    NeedGui();
    // A long-lived canvas, as in a metafile canvas, takes precedence over the image target.
    if (TfrxCanvas *lasting = LongLivedCanvas()) {
        Setup(*lasting);
        op(*lasting);
        // The pen position is read back after each operation so LineTo chains work across separate
        // script calls.
        PenPos = lasting->PenPos();
    } else {
        // ImageTarget is asked again on each call, so it always yields the bitmap's current Image
        // even after SetSize has replaced it.
        QImage *image = ImageTarget ? ImageTarget() : nullptr;
        if (!image)
            NoDrawing();
        if (image->isNull())
            return; // an empty bitmap: nothing to draw on, and nothing wrong
        QPainter painter(image);
        // The painter ends when it leaves scope at the end of this branch, before OnChanged runs.
        TfrxPainterCanvas c(&painter, 96, 96, TfrxCanvasKind::Image);
        Setup(c);
        op(c);
        PenPos = c.PenPos();
    }
    // OnChanged is skipped when painting raised an error, and also on the empty-bitmap return
    // above.
    if (OnChanged)
        OnChanged();
}

int TfsCanvas::TextWidth(const QString &text)
{
    NeedGui();
    // A canvas without a painter, used only to measure text in the current font; nothing is drawn
    // and no target is needed.
    TfrxPainterCanvas c(nullptr, 96, 96, TfrxCanvasKind::Image);
    c.SetFont(Font->CanvasFont());
    return c.TextWidth(text);
}

int TfsCanvas::TextHeight(const QString &text)
{
    NeedGui();
    TfrxPainterCanvas c(nullptr, 96, 96, TfrxCanvasKind::Image);
    c.SetFont(Font->CanvasFont());
    return c.TextHeight(text);
}

void TfsCanvas::Draw(const QRect &r, TfsGraphic *graphic)
{
    if (!graphic)
        return;
    // A bitmap drawn onto its own canvas is drawn from a copy.
    auto *bitmap = qobject_cast<TfsBitmap *>(graphic);
    if (bitmap && ImageTarget && ImageTarget() == &bitmap->Image) {
        const QImage copy = bitmap->Image.copy();
        Paint([&](TfrxCanvas &c) { c.StretchDraw(r, copy); });
        return;
    }
    Paint([&](TfrxCanvas &c) { graphic->DrawOn(c, r); });
}

int TfsCanvas::Pixel(int x, int y)
{
    // Reading a pixel only works with an image target; a metafile canvas or a point outside the
    // image gives -1.
    QImage *image = ImageTarget ? ImageTarget() : nullptr;
    if (!image || !image->valid(x, y))
        return -1;
    const QRgb p = image->pixel(x, y);
    // Qt's red, green and blue components are repacked into a TColor through frxRGB.
    return int(frxRGB(qRed(p), qGreen(p), qBlue(p)));
}

void TfsCanvas::SetPixel(int x, int y, TColor color)
{
    // A long-lived canvas has no pixels to write, so the pixel is drawn as a 1 by 1 rectangle
    // filled with a brush of that color.
    if (LongLivedCanvas()) {
        Paint([&](TfrxCanvas &c) {
            TfrxCanvasBrush b;
            b.Color = color;
            c.SetBrush(b);
            c.FillRect(QRect(x, y, 1, 1));
        });
        return;
    }
    QImage *image = ImageTarget ? ImageTarget() : nullptr;
    if (!image)
        NoDrawing();
    if (!image->valid(x, y))
        return;
    // System colors are resolved first; clNone and clDefault leave the pixel unchanged.
    const TColor rgb = frxColorToRGB(color);
    if (rgb == clNone || rgb == clDefault)
        return;
    image->setPixel(x, y, qRgb(frxGetR(rgb), frxGetG(rgb), frxGetB(rgb)));
    if (OnChanged)
        OnChanged();
}

// Copies only font, pen and brush settings; the target, pen position and drawing stay as they are.
bool TfsCanvas::AssignFrom(QObject *source)
{
    auto *c = qobject_cast<TfsCanvas *>(source);
    if (!c)
        return false;
    Font->AssignFrom(c->Font);
    Pen->AssignFrom(c->Pen);
    Brush->AssignFrom(c->Brush);
    return true;
}

TfsMetafileCanvas::TfsMetafileCanvas(TfsMetafile *metafile, QObject *parent) : TfsCanvas(parent), FMetafile(metafile)
{
    // All drawing on this canvas goes to FRecording until the canvas is destroyed.
    FPainter.begin(&FRecording);
    FCanvas = std::make_unique<TfrxRecordingCanvas>(96, 96, &FPainter);
}

TfsMetafileCanvas::~TfsMetafileCanvas()
{
    // The recording canvas uses FPainter, so it is dropped before the painter ends, and the
    // painter must end before FRecording is complete enough to copy.
    FCanvas.reset();
    FPainter.end();
    if (FMetafile) {
        // The size is read before Picture is replaced, as SetSize below may follow either the old
        // size or the drawing.
        const int w = FMetafile->Width(), h = FMetafile->Height();
        const bool sized = w > 0 && h > 0;
        FMetafile->Picture = FRecording;
        const QRect b = FRecording.boundingRect();
        // A metafile that already had a size keeps it; otherwise it takes the drawing's extent, so
        // content reaching right 99 and bottom 49 gives 100 by 50.
        if (sized)
            FMetafile->SetSize(w, h);
        else
            FMetafile->SetSize(std::max(0, b.right() + 1), std::max(0, b.bottom() + 1));
    }
}

TfrxCanvas *TfsMetafileCanvas::LongLivedCanvas()
{
    return FCanvas.get();
}

// ---- graphics -----------------------------------------------------------------

void TfsBitmap::SetSize(int width, int height)
{
    // Checked first so a refused size leaves the bitmap unchanged.
    CheckBitmapSize(width, height);
    if (width == FWidth && height == FHeight)
        return;
    FWidth = width;
    FHeight = height;
    // A zero side gives a null image; Paint then draws nothing and Pixel returns -1, while Width
    // and Height still report the values set.
    if (width == 0 || height == 0) {
        Image = QImage();
        return;
    }
    // The new image starts white and the old one is drawn at its top-left corner: growing 10 by 10
    // to 20 by 5 keeps the old top five rows, with white to the right.
    QImage next(width, height, QImage::Format_RGB32);
    next.fill(Qt::white);
    if (!Image.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, Image);
    }
    Image = next;
}

void TfsBitmap::DrawOn(TfrxCanvas &canvas, const QRect &r) const
{
    canvas.StretchDraw(r, Image);
}

void TfsBitmap::LoadFromBytes(const QByteArray &bytes, const QString &fileName)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // The size from the header is checked before decoding, so oversized dimensions are refused
    // without decoding the image.
    const QSize size = reader.size();
    if (size.isValid())
        CheckBitmapSize(size.width(), size.height());
    QImage img = reader.read();
    if (img.isNull())
        fsRaise(QStringLiteral("Cannot load picture \"%1\": %2").arg(fileName, reader.errorString()), "EInvalidGraphic");
    // Checked again on the decoded image, whose size is known even when the header gave none.
    CheckBitmapSize(img.width(), img.height());
    // Stored as RGB32 like images made by SetSize, so pixel access and drawing see one format.
    Image = img.convertToFormat(QImage::Format_RGB32);
    FWidth = Image.width();
    FHeight = Image.height();
}

QByteArray TfsBitmap::SaveToBytes(const QString &fileName) const
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    // The format follows the extension, without regard to case: "a.JPG" gives JPEG, while "a.gif"
    // or no extension gives BMP.
    const char *format = ext == u"png" ? "PNG" : (ext == u"jpg" || ext == u"jpeg") ? "JPEG" : "BMP";
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, format);
    // An empty bitmap is saved as one white pixel: image files cannot be empty.
    QImage img = Image;
    if (img.isNull()) {
        img = QImage(1, 1, QImage::Format_RGB32);
        img.fill(Qt::white);
    }
    if (!writer.write(img))
        fsRaise(QStringLiteral("Cannot save picture \"%1\": %2").arg(fileName, writer.errorString()), "EInvalidGraphic");
    return bytes;
}

bool TfsBitmap::AssignFrom(QObject *source)
{
    // A bitmap copy shares the image data through QImage's implicit sharing until one side is
    // changed.
    if (auto *b = qobject_cast<TfsBitmap *>(source)) {
        Image = b->Image;
        FWidth = b->FWidth;
        FHeight = b->FHeight;
        return true;
    }
    // A picture holding a metafile gives false through the recursive call, because a bitmap
    // accepts only a bitmap.
    if (auto *p = qobject_cast<TfsPicture *>(source)) {
        if (!p->Graphic())
            SetSize(0, 0);
        else
            return AssignFrom(p->Graphic());
        return true;
    }
    return false;
}

TfsCanvas *TfsBitmap::Canvas()
{
    // Made on first use and owned by the bitmap; the target lambda returns the address of the
    // Image member, so the canvas follows every later replacement of Image.
    if (!FCanvas) {
        FCanvas = new TfsCanvas(this);
        fsTagObject(FCanvas, &G().Canvas);
        FCanvas->ImageTarget = [this] { return &Image; };
    }
    return FCanvas;
}

int TfsMetafile::Width() const
{
    return FWidth;
}

int TfsMetafile::Height() const
{
    return FHeight;
}

void TfsMetafile::SetSize(int width, int height)
{
    // Sides are clamped to 0 through 32767 instead of raising; the recorded picture's bounds
    // follow the new size.
    FWidth = std::clamp(width, 0, 32767);
    FHeight = std::clamp(height, 0, 32767);
    if (!Picture.isNull())
        Picture.setBoundingRect(QRect(0, 0, FWidth, FHeight));
}

void TfsMetafile::DrawOn(TfrxCanvas &canvas, const QRect &r) const
{
    if (!Picture.isNull())
        canvas.DrawPicture(r, Picture);
}

void TfsMetafile::LoadFromBytes(const QByteArray &bytes, const QString &fileName)
{
    QPicture pic;
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    // Only data starting with the QPIC signature is accepted; anything else, or a QPicture that
    // fails to load, raises EInvalidGraphic.
    if (!bytes.startsWith("QPIC") || !pic.load(&buf))
        fsRaise(QStringLiteral("Cannot load metafile \"%1\": unknown format").arg(fileName), "EInvalidGraphic");
    Picture = pic;
    const QRect b = pic.boundingRect();
    // The size is the drawing's extent: a bounding rect with right 99 and bottom 49 gives 100 by
    // 50.
    FWidth = std::clamp(b.right() + 1, 0, 32767);
    FHeight = std::clamp(b.bottom() + 1, 0, 32767);
}

QByteArray TfsMetafile::SaveToBytes(const QString &) const
{
    // The file name is ignored; the bytes are always the QPicture's own data, which LoadFromBytes
    // recognises by its signature.
    return QByteArray(Picture.data(), Picture.size());
}

bool TfsMetafile::AssignFrom(QObject *source)
{
    auto *m = qobject_cast<TfsMetafile *>(source);
    if (!m)
        return false;
    Picture = m->Picture;
    FWidth = m->FWidth;
    FHeight = m->FHeight;
    return true;
}

// ---- pictures -----------------------------------------------------------------

void TfsPicture::SetGraphic(TfsGraphic *graphic)
{
    // Setting the graphic the picture already holds does nothing; this also keeps the copy below
    // from reading a graphic that is about to be deleted.
    if (graphic == FGraphic)
        return;
    TfsGraphic *copy = nullptr;
    if (graphic) {
        // Any graphic that is not a bitmap is copied as a metafile.
        const TfsQObjectClass *cls = qobject_cast<TfsBitmap *>(graphic) ? &G().Bitmap : &G().Metafile;
        copy = static_cast<TfsGraphic *>(cls->Create(nullptr));
        copy->AssignFrom(graphic);
        copy->setParent(this);
    }
    // The old graphic is deleted only after the copy is made; a null argument clears the picture.
    delete FGraphic;
    FGraphic = copy;
}

TfsBitmap *TfsPicture::Bitmap()
{
    // A picture holding a metafile, or nothing, has its graphic replaced by a new empty bitmap,
    // and the metafile is lost.
    if (auto *b = qobject_cast<TfsBitmap *>(FGraphic))
        return b;
    delete FGraphic;
    FGraphic = static_cast<TfsBitmap *>(G().Bitmap.Create(nullptr));
    FGraphic->setParent(this);
    return static_cast<TfsBitmap *>(FGraphic);
}

void TfsPicture::LoadFromBytes(const QByteArray &bytes, const QString &fileName)
{
    // The kind is chosen by signature: QPIC data loads as a metafile, anything else goes to the
    // image reader.
    const bool meta = bytes.startsWith("QPIC");
    // Held in a unique_ptr until loading succeeds, so a failed load frees the new graphic and
    // leaves the current one in place.
    std::unique_ptr<TfsGraphic> g(static_cast<TfsGraphic *>((meta ? G().Metafile : G().Bitmap).Create(nullptr)));
    g->LoadFromBytes(bytes, fileName);
    delete FGraphic;
    FGraphic = g.release();
    FGraphic->setParent(this);
}

bool TfsPicture::AssignFrom(QObject *source)
{
    if (auto *p = qobject_cast<TfsPicture *>(source)) {
        SetGraphic(p->Graphic());
        return true;
    }
    if (auto *g = qobject_cast<TfsGraphic *>(source)) {
        SetGraphic(g);
        return true;
    }
    return false;
}

// ---- the module ---------------------------------------------------------------

namespace {

// Tags shared by CallMethod, GetProp and SetProp; the registrations in the constructor tie each
// script member to one of them.
enum Tag : int {
    tCreate, tCnvDraw, tCnvEllipse, tCnvLineTo, tCnvMoveTo, tCnvRectangle, tCnvRoundRect, tCnvStretchDraw,
    tCnvTextHeight, tCnvTextOut, tCnvTextWidth, tCnvPixels,
    tGrLoadFromFile, tGrSaveToFile, tGrHeight, tGrWidth,
    tPicLoadFromFile, tPicSaveToFile, tPicHeight, tPicWidth,
    tMcCreate, tBmpCanvas,
};

// The box of two corners, right and bottom edges exclusive.
QRect Box(int x1, int y1, int x2, int y2)
{
    // The corners may come in any order: Box(10, 20, 5, 8) gives left 5, top 8, right 9, bottom
    // 19, so 5 pixels wide and 12 high.
    return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
}

} // namespace

TfsGraphicsFunctions::TfsGraphicsFunctions(TfsScript *script) : TfsBridgeModule(script)
{
    const GraphicsClasses &k = G();
    // Each named color becomes an Integer constant with the same signed value ColorValue gives for
    // property reads.
    for (const TfrxColorName &c : frxColorNames())
        script->AddConst(QString::fromLatin1(c.Name), QStringLiteral("Integer"), ColorValue(c.Color));
    script->AddEnumSet(QStringLiteral("TFontStyles"), QStringLiteral("fsBold, fsItalic, fsUnderline, fsStrikeout"));
    script->AddEnum(QStringLiteral("TFontPitch"), QStringLiteral("fpDefault, fpVariable, fpFixed"));
    // The order of the names sets their values, and the setters above clamp to these ranges: seven
    // pen styles, sixteen pen modes, eight brush styles.
    script->AddEnum(QStringLiteral("TPenStyle"),
                    QStringLiteral("psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame"));
    script->AddEnum(QStringLiteral("TPenMode"),
                    QStringLiteral("pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, "
                                   "pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor"));
    script->AddEnum(QStringLiteral("TBrushStyle"),
                    QStringLiteral("bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, "
                                   "bsDiagCross"));

    Constructor(AddClass(&k.Font, "TPersistent"), "constructor Create", tCreate);
    Constructor(AddClass(&k.Pen, "TPersistent"), "constructor Create", tCreate);
    Constructor(AddClass(&k.Brush, "TPersistent"), "constructor Create", tCreate);

    TfsClassVariable *c = AddClass(&k.Canvas, "TPersistent");
    Constructor(c, "constructor Create", tCreate);
    Method(c, "procedure Draw(X, Y: Integer; Graphic: TGraphic)", tCnvDraw);
    Method(c, "procedure Ellipse(X1, Y1, X2, Y2: Integer)", tCnvEllipse);
    Method(c, "procedure LineTo(X, Y: Integer)", tCnvLineTo);
    Method(c, "procedure MoveTo(X, Y: Integer)", tCnvMoveTo);
    Method(c, "procedure Rectangle(X1, Y1, X2, Y2: Integer)", tCnvRectangle);
    Method(c, "procedure RoundRect(X1, Y1, X2, Y2, X3, Y3: Integer)", tCnvRoundRect);
    Method(c, "procedure StretchDraw(X1, Y1, X2, Y2: Integer; Graphic: TGraphic)", tCnvStretchDraw);
    Method(c, "function TextHeight(const Text: string): Integer", tCnvTextHeight);
    Method(c, "procedure TextOut(X, Y: Integer; const Text: string)", tCnvTextOut);
    Method(c, "function TextWidth(const Text: string): Integer", tCnvTextWidth);
    // Pixels is an indexed property whose reads and writes both arrive in CallMethod, told apart
    // by the write flag.
    IndexProperty(c, "Pixels", "Integer, Integer", "TColor", tCnvPixels);

    c = AddClass(&k.Graphic, "TPersistent");
    Constructor(c, "constructor Create", tCreate);
    Method(c, "procedure LoadFromFile(const Filename: string)", tGrLoadFromFile);
    Method(c, "procedure SaveToFile(const Filename: string)", tGrSaveToFile);
    Property(c, "Height", "Integer", tGrHeight);
    Property(c, "Width", "Integer", tGrWidth);

    // TPicture is registered without a constructor here.
    c = AddClass(&k.Picture, "TPersistent");
    Method(c, "procedure LoadFromFile(const Filename: string)", tPicLoadFromFile);
    Method(c, "procedure SaveToFile(const Filename: string)", tPicSaveToFile);
    Property(c, "Height", "Integer", tPicHeight, true);
    Property(c, "Width", "Integer", tPicWidth, true);

    // TMetafile adds nothing of its own and uses TGraphic's members; its canvas comes only from
    // the TMetafileCanvas constructor below.
    AddClass(&k.Metafile, "TGraphic");
    c = AddClass(&k.MetafileCanvas, "TCanvas");
    Constructor(c, "constructor Create(AMetafile: TMetafile; ReferenceDevice: Integer)", tMcCreate);

    c = AddClass(&k.Bitmap, "TGraphic");
    Property(c, "Canvas", "TCanvas", tBmpCanvas, true);
}

Variant TfsGraphicsFunctions::CallMethod(int tag, TfsInstance inst, const TfsHostClass *, TfsMethodHelper *m,
                                         bool write)
{
    // Reads parameter k as a 32-bit integer.
    auto i = [m](int k) { return m->GetVParam(k).ToInt32(); };
    switch (tag) {
    case tCreate: return Construct(inst, Variant::Null(), m);
    case tMcCreate: {
        // The canvas records until it is destroyed, and only then does the metafile receive the
        // drawing and, if it had none, a size.
        auto *meta = fsVariantAs<TfsMetafile>(m->GetVParam(0));
        if (!meta)
            fsRaise(QStringLiteral("Object reference is nil: a metafile is needed"), "EAccessViolation");
        auto *canvas = new TfsMetafileCanvas(meta);
        fsTagObject(canvas, &G().MetafileCanvas);
        const Variant made = fsObjectToVariant(canvas, &G().MetafileCanvas, true);
        Track(made);
        return made;
    }
    case tCnvDraw: {
        auto *g = fsVariantAs<TfsGraphic>(m->GetVParam(2));
        // Draw uses the graphic's own size at X, Y; a nil graphic draws nothing.
        if (g)
            fsInstanceAs<TfsCanvas>(inst)->Draw(QRect(i(0), i(1), g->Width(), g->Height()), g);
        return Variant();
    }
    case tCnvStretchDraw:
        // StretchDraw fits the graphic into the box of the two corners, given in any order.
        fsInstanceAs<TfsCanvas>(inst)->Draw(Box(i(0), i(1), i(2), i(3)), fsVariantAs<TfsGraphic>(m->GetVParam(4)));
        return Variant();
    case tCnvEllipse:
    case tCnvRectangle: {
        const int x1 = i(0), y1 = i(1), x2 = i(2), y2 = i(3);
        fsInstanceAs<TfsCanvas>(inst)->Paint([&](TfrxCanvas &c) {
            if (tag == tCnvEllipse)
                c.Ellipse(x1, y1, x2, y2);
            else
                c.Rectangle(x1, y1, x2, y2);
        });
        return Variant();
    }
    case tCnvRoundRect: {
        const int x1 = i(0), y1 = i(1), x2 = i(2), y2 = i(3), x3 = i(4), y3 = i(5);
        fsInstanceAs<TfsCanvas>(inst)->Paint([&](TfrxCanvas &c) { c.RoundRect(x1, y1, x2, y2, x3, y3); });
        return Variant();
    }
    case tCnvLineTo: {
        const int x = i(0), y = i(1);
        fsInstanceAs<TfsCanvas>(inst)->Paint([&](TfrxCanvas &c) { c.LineTo(x, y); });
        return Variant();
    }
    // MoveTo draws nothing; the position is applied by Setup at the next drawing call.
    case tCnvMoveTo: fsInstanceAs<TfsCanvas>(inst)->PenPos = QPoint(i(0), i(1)); return Variant();
    case tCnvTextOut: {
        const int x = i(0), y = i(1);
        const QString text = m->GetVParam(2).ToString();
        auto *canvas = fsInstanceAs<TfsCanvas>(inst);
        canvas->Paint([&](TfrxCanvas &c) { c.TextOut(x, y, text); });
        // The pen moves to the end of the text: TextOut(10, 5, 'abc') with a text width of 18
        // leaves the pen at 28, 5.
        canvas->PenPos = QPoint(x + canvas->TextWidth(text), y);
        return Variant();
    }
    case tCnvTextWidth: return Variant(fsInstanceAs<TfsCanvas>(inst)->TextWidth(m->GetVParam(0).ToString()));
    case tCnvTextHeight: return Variant(fsInstanceAs<TfsCanvas>(inst)->TextHeight(m->GetVParam(0).ToString()));
    case tCnvPixels: {
        auto *canvas = fsInstanceAs<TfsCanvas>(inst);
        if (write) {
            canvas->SetPixel(i(0), i(1), ColorOf(m->GetVParam(2)));
            return Variant();
        }
        // Reading gives -1 outside the image or on a canvas without pixels.
        return Variant(canvas->Pixel(i(0), i(1)));
    }
    case tGrLoadFromFile:
    case tPicLoadFromFile: {
        const QString name = m->GetVParam(0).ToString();
        // File access is checked before anything is read; reading is limited to fsMaxMemoryStream
        // bytes.
        CheckAccess(m, TfsAccess::Files, QStringLiteral("file '%1'").arg(name));
        const QByteArray bytes = fsReadFileBytes(name, fsMaxMemoryStream);
        if (tag == tGrLoadFromFile)
            fsInstanceAs<TfsGraphic>(inst)->LoadFromBytes(bytes, name);
        else
            fsInstanceAs<TfsPicture>(inst)->LoadFromBytes(bytes, name);
        return Variant();
    }
    case tGrSaveToFile:
    case tPicSaveToFile: {
        const QString name = m->GetVParam(0).ToString();
        CheckAccess(m, TfsAccess::Files, QStringLiteral("file '%1'").arg(name));
        // A picture saves whatever graphic it holds; one with no graphic raises instead of writing
        // a file.
        TfsGraphic *g = tag == tGrSaveToFile ? fsInstanceAs<TfsGraphic>(inst) : fsInstanceAs<TfsPicture>(inst)->Graphic();
        if (!g)
            fsRaise(QStringLiteral("Cannot save picture \"%1\": the picture is empty").arg(name), "EInvalidGraphic");
        fsWriteFileBytes(name, g->SaveToBytes(name));
        return Variant();
    }
    }
    // Tags not handled here give 0.
    return Variant(0);
}

Variant TfsGraphicsFunctions::GetProp(int tag, TfsInstance inst)
{
    switch (tag) {
    case tGrHeight: return Variant(fsInstanceAs<TfsGraphic>(inst)->Height());
    case tGrWidth: return Variant(fsInstanceAs<TfsGraphic>(inst)->Width());
    case tPicHeight:
    case tPicWidth: {
        TfsGraphic *g = fsInstanceAs<TfsPicture>(inst)->Graphic();
        // An empty picture reports 0 for both Height and Width.
        return Variant(!g ? 0 : tag == tPicHeight ? g->Height() : g->Width());
    }
    case tBmpCanvas: return fsQObjectToVariant(fsInstanceAs<TfsBitmap>(inst)->Canvas());
    }
    return Variant(0);
}

void TfsGraphicsFunctions::SetProp(int tag, TfsInstance inst, const Variant &value)
{
    // Only TGraphic's Width and Height arrive here; each keeps the other side, and a bitmap raises
    // on a refused size while a metafile clamps it.
    auto *g = fsInstanceAs<TfsGraphic>(inst);
    const int v = value.ToInt32();
    if (tag == tGrHeight)
        g->SetSize(g->Width(), v);
    else if (tag == tGrWidth)
        g->SetSize(v, g->Height());
}
