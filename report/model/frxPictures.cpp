/*
 * Decodes report pictures from their stored bytes and keeps the decoded images within one shared
 * memory budget. TfrxPicture holds a graphic's kind and raw bytes; Image, Width, Height and
 * DecodeError decode lazily through Decode, which uses libjpeg for JPEG and a Qt image reader for
 * the other drawable kinds. Each successful decode is entered in a process-wide
 * least-recently-used record, and when the counted bytes pass the budget, older pictures drop
 * their images and decode again on next use. StoredData and SetStoredData convert to and from the
 * stored form: a one-byte name length, a class name, an optional byte count, then the graphic's
 * bytes. TfrxPictureProperty exposes a component's picture to the filer through getter and setter
 * callbacks.
 */
#include "report/model/frxPictures.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMutex>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// Reads a little-endian 16-bit value at `at`; the caller must ensure two bytes exist there.
// Example: bytes 0x34, 0x12 give 0x1234.
std::uint16_t word16(const QByteArray &b, qsizetype at)
{
    return std::uint16_t(std::uint8_t(b[at]) | (std::uint8_t(b[at + 1]) << 8));
}

std::uint32_t word32(const QByteArray &b, qsizetype at)
{
    return std::uint32_t(std::uint8_t(b[at])) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 16) | (std::uint32_t(std::uint8_t(b[at + 3])) << 24);
}

// A size passes only when both sides are positive, neither exceeds frxMaxPictureSide and the pixel
// count stays within frxMaxPicturePixels; the product is taken in 64 bits. On refusal the reason
// goes to error when one is given.
bool sizeAllowed(qint64 w, qint64 h, QString *error)
{
    if (w <= 0 || h <= 0) {
        if (error)
            *error = QStringLiteral("The picture has no size");
        return false;
    }
    if (w > frxMaxPictureSide || h > frxMaxPictureSide || w * h > frxMaxPicturePixels) {
        if (error)
            *error = QStringLiteral("The picture is too large (%1 x %2 pixels)").arg(w).arg(h);
        return false;
    }
    return true;
}

// libjpeg's default error handler ends the process; this one raises an
// exception that the decoder below catches.
struct TJpegError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// libjpeg must not get control back from this handler, so the formatted message is thrown and
// unwinds through the library to the catch block in frxDecodeJpeg.
[[noreturn]] void jpegErrorExit(j_common_ptr cinfo)
{
    char buf[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, buf);
    throw TJpegError(buf);
}

// Discards the text the library would otherwise print.
void jpegOutputMessage(j_common_ptr) {}

// Warnings go on, except the end of the data before the end of the picture:
// a truncated JPEG is refused rather than decoded at its full declared size.
void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    // A negative level marks a warning; all other warnings and all trace messages are ignored.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        jpegErrorExit(cinfo);
}

} // namespace

// Decodes into an RGB32 image. The header is read first so the size limits and the length check
// run before any pixel buffer exists; every library error becomes an exception, and the catch
// block destroys the decompressor (when it was created) and returns an empty image with the
// message in Error.
QImage frxDecodeJpeg(const QByteArray &Bytes, QString *Error)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    std::memset(&cinfo, 0, sizeof cinfo);
    // The handlers are installed before jpeg_create_decompress, so an error during creation
    // already throws instead of ending the process.
    cinfo.err = jpeg_std_error(&jerr);
    jerr.error_exit = jpegErrorExit;
    jerr.output_message = jpegOutputMessage;
    jerr.emit_message = jpegEmitMessage;
    QImage result;
    bool created = false;
    try {
        jpeg_create_decompress(&cinfo);
        // Tells the catch block whether there is a decompressor to destroy.
        created = true;
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(Bytes.constData()),
                     static_cast<unsigned long>(Bytes.size()));
        jpeg_read_header(&cinfo, TRUE);
        if (!sizeAllowed(cinfo.image_width, cinfo.image_height, Error)) {
            jpeg_destroy_decompress(&cinfo);
            return QImage();
        }
        // Every 8 x 8 block takes at least a bit: data far shorter than that
        // is a truncated (or forged) picture, refused before anything of its
        // declared size is allocated.
        const qint64 blocks = (qint64(cinfo.image_width) + 7) / 8 * ((qint64(cinfo.image_height) + 7) / 8);
        // Example: a 1000 x 800 picture has 125 x 100 = 12500 blocks; 1562 bytes give 12496 bits
        // and are refused, 1563 bytes give 12504 and pass.
        if (qint64(Bytes.size()) * 8 < blocks) {
            if (Error)
                *Error = QStringLiteral("JPEG error: the data is too short for a %1 x %2 picture")
                             .arg(cinfo.image_width)
                             .arg(cinfo.image_height);
            jpeg_destroy_decompress(&cinfo);
            return QImage();
        }
        // Colour conversion to RGB by the library (CMYK is converted below).
        if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK)
            cinfo.out_color_space = JCS_CMYK;
        else
            cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        const int w = int(cinfo.output_width), h = int(cinfo.output_height);
        const int comps = cinfo.output_components;
        QImage img(w, h, QImage::Format_RGB32);
        // A null image here means the pixel buffer could not be allocated.
        if (img.isNull())
            throw TJpegError("out of memory");
        // One decoded row: w times 3 bytes for RGB, 4 for CMYK, 1 for grey.
        std::vector<unsigned char> row(size_t(w) * size_t(comps));
        while (cinfo.output_scanline < cinfo.output_height) {
            const int y = int(cinfo.output_scanline);
            JSAMPROW rp = row.data();
            // A call that yields no row ends the loop early.
            if (jpeg_read_scanlines(&cinfo, &rp, 1) != 1)
                break;
            QRgb *out = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const unsigned char *p = row.data() + size_t(x) * size_t(comps);
                if (comps == 3) {
                    out[x] = qRgb(p[0], p[1], p[2]);
                } else if (comps == 4) {
                    // Adobe CMYK JPEGs are stored inverted.
                    const int k = p[3];
                    // Each inverted channel is scaled by the inverted black. Example: p[0] = 128
                    // and k = 128 give red 128 * 128 / 255 = 64.
                    out[x] = qRgb(p[0] * k / 255, p[1] * k / 255, p[2] * k / 255);
                } else {
                    // Any other component count is read as one grey channel.
                    out[x] = qRgb(p[0], p[0], p[0]);
                }
            }
        }
        // The result is taken only after the library has finished and been released.
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        result = img;
    } catch (const std::exception &e) {
        if (created)
            jpeg_destroy_decompress(&cinfo);
        if (Error)
            *Error = QStringLiteral("JPEG error: %1").arg(QString::fromLocal8Bit(e.what()));
        return QImage();
    }
    return result;
}

// Reads with the format the caller names instead of one guessed from the content, so bytes are
// decoded only as their declared kind. The size is checked before reading when the reader can
// report it without decoding, and again afterwards for readers that cannot.
QImage frxDecodeWithQt(const QByteArray &Bytes, const char *Format, QString *Error)
{
    QBuffer buf;
    buf.setData(Bytes);
    if (!buf.open(QIODevice::ReadOnly)) {
        if (Error)
            *Error = QStringLiteral("The picture cannot be read");
        return QImage();
    }
    QImageReader reader(&buf, Format);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (size.isValid() && !sizeAllowed(size.width(), size.height(), Error))
        return QImage();
    QImage img;
    if (!reader.read(&img) || img.isNull()) {
        if (Error)
            *Error = QStringLiteral("The picture cannot be decoded: %1").arg(reader.errorString());
        return QImage();
    }
    if (!sizeAllowed(img.width(), img.height(), Error))
        return QImage();
    return img;
}

// ---- The budget of decoded pictures --------------------------------------------------------

void frxForgetDecoded(const TfrxPicture *p, bool evicted);

namespace {

// Order runs from least to most recently used; Where maps each picture to its place in Order and
// the byte size counted for it; Bytes is the sum of those sizes. Lock guards every field.
struct TDecodedPictures
{
    QMutex Lock;
    std::list<const TfrxPicture *> Order; // least recently used first
    QHash<const TfrxPicture *, std::pair<std::list<const TfrxPicture *>::iterator, std::int64_t>> Where;
    std::int64_t Bytes = 0;
    std::int64_t Budget = frxDefaultDecodedPicturesBudget;
};

TDecodedPictures &decodedPictures()
{
    // Never destroyed: pictures in static storage may go after it at exit.
    static TDecodedPictures *d = new TDecodedPictures;
    return *d;
}

// Notes that `p` holds a decoded image of `bytes` (or was used again), and
// drops the decoded images of others beyond the budget.
void noteDecoded(const TfrxPicture *p, std::int64_t bytes)
{
    TDecodedPictures &d = decodedPictures();
    std::vector<const TfrxPicture *> evict;
    {
        QMutexLocker l(&d.Lock);
        // A picture already listed only moves to the end; its counted size stays as first noted,
        // so the 0 Decode passes on reuse changes nothing.
        auto it = d.Where.find(p);
        if (it != d.Where.end()) {
            d.Order.splice(d.Order.end(), d.Order, it->first);
            return;
        }
        d.Order.push_back(p);
        d.Where.insert(p, {std::prev(d.Order.end()), bytes});
        d.Bytes += bytes;
        // Eviction starts at the oldest entry and stops at p, so the picture just noted is never
        // evicted, even when it alone exceeds the budget. Example: budget 100, A with 60 listed, B
        // with 50 added: total 110, A is evicted, total 50.
        for (auto o = d.Order.begin(); d.Bytes > d.Budget && *o != p;) {
            const TfrxPicture *victim = *o;
            d.Bytes -= d.Where.value(victim).second;
            d.Where.remove(victim);
            o = d.Order.erase(o);
            evict.push_back(victim);
        }
    }
    // Victims are reset after the lock is released; they are already out of the record, and the
    // evicted path of frxForgetDecoded takes no lock.
    for (const TfrxPicture *v : evict)
        frxForgetDecoded(v, true);
}

} // namespace

// With evicted true the record entry is already gone, so only the picture's decoded state is reset
// and the next Decode runs again. With evicted false only the record entry is removed and its
// bytes subtracted; the caller resets the picture's own fields.
void frxForgetDecoded(const TfrxPicture *p, bool evicted)
{
    if (evicted) {
        p->FDecoded = false;
        p->FImage = QImage();
        p->FError.clear();
        return;
    }
    TDecodedPictures &d = decodedPictures();
    QMutexLocker l(&d.Lock);
    auto it = d.Where.find(p);
    if (it == d.Where.end())
        return;
    d.Bytes -= it->second;
    d.Order.erase(it->first);
    d.Where.erase(it);
}

std::int64_t frxDecodedPicturesBudget()
{
    TDecodedPictures &d = decodedPictures();
    QMutexLocker l(&d.Lock);
    return d.Budget;
}

// A negative budget becomes 0; the old budget is returned. Lowering it evicts nothing at once: the
// next newly noted picture triggers eviction.
std::int64_t frxSetDecodedPicturesBudget(std::int64_t bytes)
{
    TDecodedPictures &d = decodedPictures();
    QMutexLocker l(&d.Lock);
    const std::int64_t old = d.Budget;
    d.Budget = std::max<std::int64_t>(bytes, 0);
    return old;
}

std::int64_t frxDecodedPictureBytes()
{
    TDecodedPictures &d = decodedPictures();
    QMutexLocker l(&d.Lock);
    return d.Bytes;
}

// ---- TfrxPicture --------------------------------------------------------------------------

TfrxPicture::TfrxPicture(const TfrxPicture &o) : FKind(o.FKind), FBytes(o.FBytes), FStored(o.FStored) {}

// Copies the bytes and stored form but not the decoded image; dropping this picture's own record
// entry first keeps the counted bytes matching the images that exist.
TfrxPicture &TfrxPicture::operator=(const TfrxPicture &o)
{
    if (this == &o)
        return *this;
    frxForgetDecoded(this, false);
    FKind = o.FKind;
    FBytes = o.FBytes;
    FStored = o.FStored;
    FDecoded = false;
    FImage = QImage();
    FError.clear();
    return *this;
}

// Removes the record entry so the budget holds no pointer to a destroyed picture.
TfrxPicture::~TfrxPicture()
{
    frxForgetDecoded(this, false);
}

// Guesses the kind from signatures at fixed offsets, each tested only when the data is long enough
// for the bytes it reads. The last test, on the value at offset 2, is the loosest, so it runs
// after the others.
TfrxGraphicKind TfrxPicture::Sniff(const QByteArray &b)
{
    const qsizetype n = b.size();
    if (n > 13 && word16(b, 0) == 0x4D42)
        return TfrxGraphicKind::Bitmap;
    if (n > 1 && std::uint8_t(b[0]) == 0xFF && std::uint8_t(b[1]) == 0xD8)
        return TfrxGraphicKind::Jpeg;
    static const char pngSig[8] = {char(0x89), 'P', 'N', 'G', '\r', '\n', char(0x1A), '\n'};
    if (n > 7 && std::memcmp(b.constData(), pngSig, 8) == 0)
        return TfrxGraphicKind::Png;
    if (n > 21 && word32(b, 0) == 0x9AC6CDD7u)
        return TfrxGraphicKind::Metafile;
    if (n > 107 && word32(b, 40) == 0x464D4520u)
        return TfrxGraphicKind::Metafile;
    if (n > 5 && word16(b, 2) < 2)
        return TfrxGraphicKind::Icon;
    return TfrxGraphicKind::None;
}

TfrxGraphicKind TfrxPicture::KindFromExtension(const QString &FileName)
{
    // Comparison ignores case; a name without a suffix gives None.
    const QString ext = QFileInfo(FileName).suffix().toLower();
    if (ext == u"bmp" || ext == u"dib")
        return TfrxGraphicKind::Bitmap;
    if (ext == u"jpg" || ext == u"jpeg" || ext == u"jpe" || ext == u"jfif")
        return TfrxGraphicKind::Jpeg;
    if (ext == u"png")
        return TfrxGraphicKind::Png;
    if (ext == u"wmf" || ext == u"emf")
        return TfrxGraphicKind::Metafile;
    if (ext == u"ico")
        return TfrxGraphicKind::Icon;
    return TfrxGraphicKind::None;
}

QString TfrxPicture::StoredClassName(TfrxGraphicKind Kind)
{
    switch (Kind) {
    case TfrxGraphicKind::Bitmap: return QStringLiteral("TBitmap");
    case TfrxGraphicKind::Jpeg: return QStringLiteral("TJPEGImage");
    case TfrxGraphicKind::Png: return QStringLiteral("TPngImage");
    case TfrxGraphicKind::Metafile: return QStringLiteral("TMetafile");
    case TfrxGraphicKind::Icon: return QStringLiteral("TIcon");
    default: return QString();
    }
}

TfrxGraphicKind TfrxPicture::KindFromClassName(const QString &Name)
{
    const QString n = Name.toLower();
    if (n == u"tbitmap")
        return TfrxGraphicKind::Bitmap;
    if (n == u"tjpegimage")
        return TfrxGraphicKind::Jpeg;
    if (n == u"tpngimage" || n == u"tpngobject")
        return TfrxGraphicKind::Png;
    if (n == u"tmetafile")
        return TfrxGraphicKind::Metafile;
    if (n == u"ticon")
        return TfrxGraphicKind::Icon;
    return TfrxGraphicKind::None;
}

// A None kind or empty bytes clear the picture instead of storing it. FStored is emptied so
// StoredData rebuilds the stored form from the new bytes.
void TfrxPicture::SetBytes(TfrxGraphicKind Kind, const QByteArray &Bytes)
{
    if (Kind == TfrxGraphicKind::None || Bytes.isEmpty()) {
        Clear();
        return;
    }
    frxForgetDecoded(this, false);
    FKind = Kind;
    FBytes = Bytes;
    FStored.clear();
    FDecoded = false;
    FImage = QImage();
    FError.clear();
}

void TfrxPicture::Clear()
{
    frxForgetDecoded(this, false);
    FKind = TfrxGraphicKind::None;
    FBytes.clear();
    FStored.clear();
    FDecoded = false;
    FImage = QImage();
    FError.clear();
}

void TfrxPicture::Decode() const
{
    if (FDecoded) {
        if (!FImage.isNull())
            noteDecoded(this, 0); // used again: the last to give up its image
        return;
    }
    // Marks that decoding was tried, whether or not it succeeds, so a failed picture is not
    // decoded again on each call until its bytes change.
    FDecoded = true;
    FImage = QImage();
    FError.clear();
    switch (FKind) {
    case TfrxGraphicKind::None: return;
    case TfrxGraphicKind::Bitmap: FImage = frxDecodeWithQt(FBytes, "bmp", &FError); break;
    case TfrxGraphicKind::Jpeg: FImage = frxDecodeJpeg(FBytes, &FError); break;
    case TfrxGraphicKind::Png: FImage = frxDecodeWithQt(FBytes, "png", &FError); break;
    case TfrxGraphicKind::Icon: FImage = frxDecodeWithQt(FBytes, "ico", &FError); break;
    case TfrxGraphicKind::Metafile:
        // The image stays null and only the message is set, so metafiles never enter the budget.
        FError = QStringLiteral("Metafile pictures are not drawn");
        break;
    }
    if (!FImage.isNull())
        noteDecoded(this, FImage.sizeInBytes());
}

const QImage &TfrxPicture::Image() const
{
    Decode();
    return FImage;
}

int TfrxPicture::Width() const { return Image().width(); }
int TfrxPicture::Height() const { return Image().height(); }

QString TfrxPicture::DecodeError() const
{
    Decode();
    return FError;
}

// Returns the loaded data unchanged when SetStoredData kept it; otherwise builds the stored form.
// Example: a 1000-byte JPEG named TJPEGImage gives 1 + 10 + 4 + 1000 = 1015 bytes.
QByteArray TfrxPicture::StoredData() const
{
    if (IsEmpty())
        return QByteArray();
    if (!FStored.isEmpty())
        return FStored;
    const QByteArray name = StoredClassName(FKind).toUtf8();
    QByteArray r;
    r.reserve(1 + name.size() + 4 + FBytes.size());
    r.append(char(name.size()));
    r.append(name);
    // Bitmaps, JPEG pictures and metafiles carry their byte count first; PNG
    // pictures and icons are stored as their files are.
    if (FKind == TfrxGraphicKind::Bitmap || FKind == TfrxGraphicKind::Jpeg || FKind == TfrxGraphicKind::Metafile) {
        const std::uint32_t n = std::uint32_t(FBytes.size());
        const char len[4] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char((n >> 24) & 0xFF)};
        r.append(len, 4);
    }
    r.append(FBytes);
    return r;
}

// Clear runs first, so refused input leaves the picture empty. The kind comes from the bytes'
// signature; the class name decides only when sniffing finds nothing or only the loose icon match.
bool TfrxPicture::SetStoredData(const QByteArray &Data)
{
    Clear();
    if (Data.isEmpty())
        return false;
    const int nameLen = std::uint8_t(Data[0]);
    if (Data.size() < 1 + nameLen)
        return false;
    const QString name = QString::fromUtf8(Data.constData() + 1, nameLen);
    QByteArray body = Data.mid(1 + nameLen);
    // A byte count in front of the graphic's bytes, when it matches them.
    if (body.size() >= 4 && qsizetype(word32(body, 0)) == body.size() - 4)
        body = body.mid(4);
    TfrxGraphicKind kind = Sniff(body);
    const TfrxGraphicKind named = KindFromClassName(name);
    if (kind == TfrxGraphicKind::None || (named != TfrxGraphicKind::None && kind == TfrxGraphicKind::Icon))
        kind = named;
    if (kind == TfrxGraphicKind::None || body.isEmpty())
        return false;
    SetBytes(kind, body);
    // Set after SetBytes, which empties FStored; keeping the input lets saving write it back byte
    // for byte.
    FStored = Data;
    return true;
}

// ---- TfrxPictureProperty -------------------------------------------------------------------

FRX_IMPLEMENT_PERSISTENT(TfrxPictureProperty, TfrxPersistent)

void TfrxPictureProperty::DeclareProperties(TfrxDeclare<TfrxPictureProperty> &)
{
}

// Goes through the setter so the owner's own handling runs; a source without a picture assigns an
// empty one.
void TfrxPictureProperty::Assign(const TfrxPersistent *Source)
{
    const TfrxPictureProperty *s = frx_cast<TfrxPictureProperty>(Source);
    if (!s || s == this || !FSet)
        return;
    const TfrxPicture *p = s->Picture();
    FSet(p ? *p : TfrxPicture());
}

// Registers the binary value "Data". Reading parses into a temporary picture and passes it to the
// setter even when parsing fails, which then gives an empty picture; writing happens only when a
// non-empty picture exists at definition time.
void TfrxPictureProperty::DefineProperties(TfrxFiler &filer)
{
    const TfrxPicture *shown = Picture();
    filer.DefineBinary(
        QStringLiteral("Data"),
        [this](const QByteArray &data) {
            TfrxPicture pic;
            pic.SetStoredData(data);
            if (FSet)
                FSet(pic);
        },
        [shown]() { return shown ? shown->StoredData() : QByteArray(); }, shown && !shown->IsEmpty());
}
