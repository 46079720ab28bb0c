/*
 * Implements the picture view: it declares the view's stored properties, loads a graphic from raw
 * bytes, a stream, a file or a BLOB field, draws it into the view's pixel rectangle and writes its
 * differences for prepared pages. Each load that replaces the picture ends in PictureChangedNow,
 * through SetBytes, SetPicture or ClearPicture. This keeps the AutoSize resizing and the changed
 * flag in step with the picture. Diff later consumes that flag and hands the picture to
 * OnAddPicture once per change; BeforeStartReport sets the flag again for each run.
 */
#include "report/views/frxPictureView.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRect>

#include <algorithm>

#include "common/frxRes.h"
#include "common/frxUtils.h"
#include "platform/frxCanvas.h"
#include "platform/frxFiles.h"
#include "report/views/frxEvaluator.h"

namespace {

// Appends a space, the name and the value in double quotes; the value goes in as given, so callers
// pass only text that needs no escaping (numbers and 0/1 here).
void appendAttr(QString &s, const char *name, const QString &value)
{
    s += u' ';
    s += QLatin1StringView(name);
    s += QLatin1StringView("=\"");
    s += value;
    s += u'"';
}

// Boolean attributes are written as 1 or 0.
QString boolText(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

FRX_IMPLEMENT_COMPONENT(TfrxPictureView, TfrxView)
void TfrxPictureView::DeclareProperties(TfrxDeclare<TfrxPictureView> &d)
{
    using P = TfrxPictureView;
    frxDeclareViewCursor(d);
    // The defaults of AutoSize, Center, KeepAspectRatio and Stretched match the member
    // initialisers in the header.
    d.Bool("AutoSize", &P::AutoSize, &P::SetAutoSize).Default(false);
    d.Bool("Center", &P::Center, &P::SetCenter).Default(false);
    frxDeclareViewDataField(d);
    frxDeclareViewDataSet(d);
    frxDeclareViewDataSetName(d);
    frxDeclareViewFrame(d);
    // The kind before the fill: reading replaces the fill first.
    frxDeclareViewFillType(d);
    frxDeclareViewFill(d);
    d.Str("FileLink", &P::FileLink, &P::SetFileLink);
    // ImageIndex and Picture are written only while their Is...Stored flags allow it; the initial
    // values store the picture but not the index.
    d.Ord("ImageIndex", &P::ImageIndex, &P::SetImageIndex).Stored(&P::IsImageIndexStored);
    d.Bool("KeepAspectRatio", &P::KeepAspectRatio, &P::SetKeepAspectRatio).Default(true);
    // Picture is reached through FPictureProperty, whose getter and setter lead to FPicture and
    // SetPicture, so reading a report file runs the change handling too.
    d.Object("Picture", [](const P &p) -> const TfrxPictureProperty & { return p.FPictureProperty; })
        .Stored(&P::IsPictureStored);
    d.Bool("Stretched", &P::Stretched, &P::SetStretched).Default(true);
    frxDeclareViewTagStr(d);
    frxDeclareViewURL(d);
    d.Bool("HightQuality", &P::HightQuality, &P::SetHightQuality).NoDefault();
    d.Bool("Transparent", &P::Transparent, &P::SetTransparent).NoDefault();
    d.Color("TransparentColor", &P::TransparentColor, &P::SetTransparentColor).NoDefault();
}

TfrxPictureView::TfrxPictureView(TfrxComponent *AOwner) : TfrxView(AOwner)
{
    // TfrxView's constructor sets csDefaultDiff; the picture view clears it again, as the shape
    // and line views do.
    SetComponentStyle(ComponentStyle() & ~frxBit(csDefaultDiff));
}

QString TfrxPictureView::GetDescription() const { return frxResources().Get(QStringLiteral("obPicture")); }

void TfrxPictureView::DefineProperties(TfrxFiler &filer)
{
    // Files of an earlier form hold the picture as the object's own extra
    // value "Picture.Data"; it is read, and written as "Picture.PropData".
    filer.DefineBinary(
        QStringLiteral("Picture.Data"),
        [this](const QByteArray &data) {
            // A temporary picture takes the stored bytes and then goes through SetPicture, so
            // AutoSize and the changed flag apply as for any other load.
            TfrxPicture pic;
            pic.SetStoredData(data);
            SetPicture(pic);
        },
        [] { return QByteArray(); }, false);
}

// With AutoSize on and an image present, the view takes the picture's pixel size as its width and
// height; the flag makes the next Diff pass the picture to OnAddPicture.
void TfrxPictureView::PictureChangedNow()
{
    if (FAutoSize && FPicture.HasImage()) {
        SetWidth(FPicture.Width());
        SetHeight(FPicture.Height());
    }
    FPictureChanged = true;
}

void TfrxPictureView::SetPicture(const TfrxPicture &v)
{
    FPicture = v;
    PictureChangedNow();
}

void TfrxPictureView::ClearPicture()
{
    FPicture.Clear();
    PictureChangedNow();
}

// Switching AutoSize on resizes at once when there is a picture; switching it off keeps the
// current size.
void TfrxPictureView::SetAutoSize(bool v)
{
    FAutoSize = v;
    if (v && FPicture.HasImage()) {
        SetWidth(FPicture.Width());
        SetHeight(FPicture.Height());
    }
}

std::int32_t TfrxPictureView::LoadPictureFromBytes(const QByteArray &Bytes)
{
    // Input whose kind Sniff cannot tell clears the picture and returns frxE_INVALIDARG.
    if (Bytes.isEmpty())
        return frxS_OK; // an empty stream leaves the picture as it is
    qsizetype pos = 0;
    if (Bytes.size() >= 8) {
        const auto u8 = [&](qsizetype i) { return std::uint32_t(std::uint8_t(Bytes[i])); };
        // Header test: the first two little-endian 16-bit words must be 1 and 256, and the
        // little-endian 32-bit length must equal the byte count after the header. For 108 bytes
        // whose bytes 4..7 read 100, the first 8 bytes are dropped; if the length disagrees, all
        // bytes are taken as the graphic.
        const std::uint32_t w0 = u8(0) | (u8(1) << 8), w1 = u8(2) | (u8(3) << 8);
        const std::uint32_t len = u8(4) | (u8(5) << 8) | (u8(6) << 16) | (u8(7) << 24);
        if (w0 == 1 && w1 == 256 && qint64(len) == qint64(Bytes.size()) - 8)
            pos = 8;
    }
    const QByteArray body = pos ? Bytes.mid(pos) : Bytes;
    const TfrxGraphicKind kind = TfrxPicture::Sniff(body);
    if (kind == TfrxGraphicKind::None) {
        ClearPicture();
        return frxE_INVALIDARG;
    }
    FPicture.SetBytes(kind, body);
    PictureChangedNow();
    return frxS_OK;
}

std::int32_t TfrxPictureView::LoadPictureFromStream(QIODevice *Stream, bool ResetStreamPos)
{
    if (!Stream)
        return frxE_INVALIDARG;
    // Only a random-access device can be rewound; a sequential one is read from where it stands.
    if (ResetStreamPos && !Stream->isSequential())
        Stream->seek(0);
    // For a sequential device the remaining size is not asked and up to frxMaxPictureFileSize
    // bytes are requested; for a seekable one the rest from the current position must fit that
    // limit, or the picture is cleared.
    const qint64 avail = Stream->isSequential() ? frxMaxPictureFileSize : Stream->size() - Stream->pos();
    if (avail > frxMaxPictureFileSize) {
        ClearPicture();
        return frxE_INVALIDARG;
    }
    // The clamp at 0 covers a position past the end, where size minus position is negative;
    // nothing is read, and the empty-input rule leaves the picture as it is.
    const QByteArray bytes = Stream->read(std::max<qint64>(0, std::min<qint64>(avail, frxMaxPictureFileSize)));
    return LoadPictureFromBytes(bytes);
}

bool TfrxPictureView::LoadPictureFromFile(const QString &FileName)
{
    const QFileInfo fi(FileName);
    // Regular files of a bounded size only (no devices, pipes, folders or
    // kernel pseudo-files).
    if (!frxIsPlainFile(FileName) || fi.size() > frxMaxPictureFileSize) {
        ClearPicture();
        return false;
    }
    QFile f(fi.absoluteFilePath());
    if (!f.open(QIODevice::ReadOnly)) {
        ClearPicture();
        return false;
    }
    // Reading one byte over the limit catches a file that grew after the size check; an over-long
    // or empty read clears the picture.
    const QByteArray bytes = f.read(frxMaxPictureFileSize + 1);
    if (bytes.size() > frxMaxPictureFileSize || bytes.isEmpty()) {
        ClearPicture();
        return false;
    }
    // The extension names the kind; bytes that are plainly of another kind
    // (a JPEG file named .png) are taken for what they are.
    TfrxGraphicKind kind = TfrxPicture::KindFromExtension(FileName);
    const TfrxGraphicKind sniffed = TfrxPicture::Sniff(bytes);
    // A sniffed kind other than Icon overrides the extension, while an Icon sniff is used only
    // when the extension names nothing. Example: photo.png holding JPEG bytes loads as JPEG; an
    // unknown extension with unrecognised bytes is rejected.
    if (kind == TfrxGraphicKind::None || (sniffed != TfrxGraphicKind::None && sniffed != TfrxGraphicKind::Icon))
        kind = sniffed == TfrxGraphicKind::None ? kind : sniffed;
    if (kind == TfrxGraphicKind::None) {
        ClearPicture();
        return false;
    }
    FPicture.SetBytes(kind, bytes);
    PictureChangedNow();
    return true;
}

void TfrxPictureView::GetData()
{
    TfrxView::GetData();
    // FileLink wins over a data field, and a name containing '[' is expanded before loading. A
    // bound field that is not a BLOB, or a missing evaluator, leaves the current picture.
    if (!FFileLink.isEmpty()) {
        QString name = FFileLink;
        if (name.contains(u'['))
            ExpandVariables(name);
        LoadPictureFromFile(name);
    } else if (IsDataField()) {
        TfrxExpressionEvaluator *e = Evaluator();
        if (e && e->IsBlobField(DataSet(), DataField()))
            LoadPictureFromBytes(e->BlobData(DataSet(), DataField()));
    }
}

void TfrxPictureView::Draw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY)
{
    // BeginDraw sets FX..FY1, FDX and FDY even when the canvas is null, so the geometry is updated
    // before the null check.
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    if (!Canvas)
        return;
    DrawBackground();
    // The r* values start as the whole view rectangle and are narrowed or moved according to the
    // mode.
    int rl = FX, rt = FY, rr = FX1, rb = FY1;
    if (FPicture.HasImage()) {
        const int pw = FPicture.Width(), ph = FPicture.Height();
        const QImage &img = FPicture.Image();
        TfrxGraphic g;
        g.Image = &img;
        g.IsBitmap = FPicture.Kind() == TfrxGraphicKind::Bitmap;
        if (FStretched) {
            // Keeping the aspect ratio applies the smaller scale factor to both sides. In a
            // 200x100 box, a 400x100 picture gives kx 0.5 and ky 1, so the height becomes 50, and
            // Center moves it down by 25.
            if (FKeepAspectRatio) {
                const double kx = double(FDX) / pw, ky = double(FDY) / ph;
                if (ky > kx)
                    rb = rt + frxRound(ph * kx);
                else
                    rr = rl + frxRound(pw * ky);
                if (FCenter) {
                    const int ox = (FDX - (rr - rl)) / 2, oy = (FDY - (rb - rt)) / 2;
                    rl += ox; rr += ox; rt += oy; rb += oy;
                }
            }
            // A QRect built from two corners includes both corners, hence the right and bottom
            // minus one.
            frxDrawGraphic(*Canvas, QRect(QPoint(rl, rt), QPoint(rr - 1, rb - 1)), g, IsPrinting(), FHightQuality,
                           FTransparent, FTransparentColor);
        } else {
            // Unstretched, the picture is drawn at its pixel size times the canvas scale and
            // clipped to the view; the clip is put back afterwards.
            const TfrxClipState saved = Canvas->SaveClip();
            Canvas->IntersectClipRect(QRect(QPoint(FX, FY), QPoint(FX1 - 1, FY1 - 1)));
            const int sw = frxRound(ScaleX * pw), sh = frxRound(ScaleY * ph);
            // Centring gives negative offsets when the picture is bigger than the box, and the
            // clip then trims both sides evenly.
            if (FCenter) {
                rl += (FDX - sw) / 2;
                rt += (FDY - sh) / 2;
            }
            rr = rl + sw;
            rb = rt + sh;
            frxDrawGraphic(*Canvas, QRect(QPoint(rl, rt), QPoint(rr - 1, rb - 1)), g, IsPrinting(), FHightQuality,
                           FTransparent, FTransparentColor);
            Canvas->RestoreClip(saved);
        }
    }
    DrawFrame();
}

QString TfrxPictureView::Diff(const TfrxComponent *AComponent) const
{
    // FPictureChanged is mutable so this const method can consume it; OnAddPicture gets a
    // non-const pointer and may set ImageIndex before it is written below.
    if (FPictureChanged) {
        TfrxPictureView *self = const_cast<TfrxPictureView *>(this);
        if (OnAddPicture)
            OnAddPicture(self);
        FPictureChanged = false;
    }
    QString s = u' ' + TfrxView::Diff(AComponent);
    appendAttr(s, "ImageIndex", QString::number(FImageIndex));
    // Without a TfrxPictureView reference r is null: Transparent then appears only when true,
    // TransparentColor only when not white, and the options below are skipped.
    const TfrxPictureView *r = frx_cast<TfrxPictureView>(AComponent);
    // Every option that differs from the reference is written, so that a
    // change made while the report runs reaches the prepared page.
    if (FTransparent || (r && r->FTransparent != FTransparent))
        appendAttr(s, "Transparent", boolText(FTransparent));
    if (FTransparentColor != clWhite || (r && r->FTransparentColor != FTransparentColor))
        appendAttr(s, "TransparentColor", QString::number(std::int32_t(FTransparentColor)));
    if (r) {
        if (r->FAutoSize != FAutoSize)
            appendAttr(s, "AutoSize", boolText(FAutoSize));
        if (r->FCenter != FCenter)
            appendAttr(s, "Center", boolText(FCenter));
        if (r->FKeepAspectRatio != FKeepAspectRatio)
            appendAttr(s, "KeepAspectRatio", boolText(FKeepAspectRatio));
        if (r->FStretched != FStretched)
            appendAttr(s, "Stretched", boolText(FStretched));
        if (r->FHightQuality != FHightQuality)
            appendAttr(s, "HightQuality", boolText(FHightQuality));
    }
    return s;
}
