#pragma once

// A picture held by a report object: the original bytes of one graphic
// (bitmap, JPEG, PNG, metafile or icon), kept unchanged so that they are
// written back exactly as they were read, and decoded on first use.
//
// Decoding never throws: bytes that do not decode (corrupt, truncated, a
// size beyond the limits below, a kind not drawn yet) give an empty image
// and an error line (DecodeError). Recognised metafiles are kept and
// written back but not drawn yet.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>

#include "report/model/frxClassDecl.h"

class QIODevice;

enum class TfrxGraphicKind : std::uint8_t { None, Bitmap, Jpeg, Png, Metafile, Icon };

// Limits of decoding: larger pictures are refused, not decoded.
constexpr int frxMaxPictureSide = 20000;               // pixels, either side
constexpr std::int64_t frxMaxPicturePixels = 64000000; // width x height
constexpr std::int64_t frxMaxPictureFileSize = 256LL * 1024 * 1024; // bytes read from a file link

// Decoded pictures are kept to be drawn again, within one memory budget for
// all of them (512 MB unless set otherwise): beyond it, the pictures used
// least recently give up their decoded images (their bytes stay; they decode
// again when next used).
inline constexpr std::int64_t frxDefaultDecodedPicturesBudget = 512LL * 1024 * 1024;
std::int64_t frxDecodedPicturesBudget();
// Sets the budget; answers the previous one.
std::int64_t frxSetDecodedPicturesBudget(std::int64_t bytes);
// The bytes the decoded pictures hold now.
std::int64_t frxDecodedPictureBytes();

class TfrxPicture
{
public:
    TfrxPicture() = default;
    // A copy holds the same graphic; it decodes on its first use.
    TfrxPicture(const TfrxPicture &o);
    TfrxPicture &operator=(const TfrxPicture &o);
    ~TfrxPicture();

    // The kind of graphic the bytes start with (the recognition order of
    // picture streams: bitmap, JPEG, PNG, placeable metafile, enhanced
    // metafile, icon); None when not recognised.
    static TfrxGraphicKind Sniff(const QByteArray &Bytes);
    // The kind a file extension names ("bmp", "jpg"/"jpeg"/"jpe", "png",
    // "wmf"/"emf", "ico"); None for any other.
    static TfrxGraphicKind KindFromExtension(const QString &FileName);
    // The class name under which a kind is stored ("TBitmap", "TJPEGImage",
    // "TPngImage", "TMetafile", "TIcon") and back.
    static QString StoredClassName(TfrxGraphicKind Kind);
    static TfrxGraphicKind KindFromClassName(const QString &Name);

    bool IsEmpty() const { return FKind == TfrxGraphicKind::None; }
    TfrxGraphicKind Kind() const { return FKind; }
    // The graphic's bytes as a file of its kind would hold them.
    const QByteArray &Bytes() const { return FBytes; }

    // Takes the bytes of a graphic of the given kind (no decoding yet).
    // Kind None or empty bytes clear the picture.
    void SetBytes(TfrxGraphicKind Kind, const QByteArray &Bytes);
    void Clear();

    // The decoded image (null when empty or not decodable), decoded on first use.
    const QImage &Image() const;
    // Size in pixels of the decoded graphic; 0 x 0 when it does not decode.
    int Width() const;
    int Height() const;
    // True when there is a graphic that can be drawn.
    bool HasImage() const { return !Image().isNull(); }
    // Why the graphic does not decode; empty when it does (or is empty).
    QString DecodeError() const;

    // The stored form (the "Data" of the picture in report files): the class
    // name as one length byte and its bytes, then the graphic's data. Empty
    // for an empty picture. A picture read from a stored form writes back
    // exactly the same bytes.
    QByteArray StoredData() const;
    // Reads a stored form; false (and an empty picture) when it holds no
    // graphic this program knows.
    bool SetStoredData(const QByteArray &Data);

    bool operator==(const TfrxPicture &o) const { return FKind == o.FKind && FBytes == o.FBytes; }

private:
    void Decode() const;
    friend void frxForgetDecoded(const TfrxPicture *p, bool evicted);

    TfrxGraphicKind FKind = TfrxGraphicKind::None;
    QByteArray FBytes;
    QByteArray FStored; // the stored form as read, when read from one
    mutable bool FDecoded = false;
    mutable QImage FImage;
    mutable QString FError;
};

// A picture-valued property in files (a picture object's "Picture", a page's
// "BackPicture"): an owned sub-object whose extra value "Data" is the
// picture's stored form, so that a file holds "Picture.PropData" like every
// other object-valued property. The owner hands over its picture for
// writing and takes the picture read.
class TfrxPictureProperty : public TfrxPersistent
{
    FRX_DECLARE_CLASS(TfrxPictureProperty, TfrxPersistent)
public:
    // `get` answers the picture to write (null: none); `set` takes a picture read.
    TfrxPictureProperty(std::function<const TfrxPicture *()> get, std::function<void(const TfrxPicture &)> set)
        : FGet(std::move(get)), FSet(std::move(set))
    {
    }
    TfrxPictureProperty(const TfrxPictureProperty &) = delete;
    TfrxPictureProperty &operator=(const TfrxPictureProperty &) = delete;

    const TfrxPicture *Picture() const { return FGet ? FGet() : nullptr; }
    void Assign(const TfrxPersistent *Source) override;
    void DefineProperties(TfrxFiler &filer) override;

private:
    std::function<const TfrxPicture *()> FGet;
    std::function<void(const TfrxPicture &)> FSet;
};

// Decoders (also used by the picture cache). They never throw and refuse
// pictures beyond the limits above; Error receives the reason.
QImage frxDecodeJpeg(const QByteArray &Bytes, QString *Error);
QImage frxDecodeWithQt(const QByteArray &Bytes, const char *Format, QString *Error);
