// Pictures: recognition of the kinds, byte-exact round trips of the stored
// form, AutoSize, the BLOB header, file links, drawing modes, colour-key
// transparency, limits, corrupt and truncated input, the difference text.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/frxUtils.h"
#include "report/model/frxXMLSerializer.h"
#include "report/views/frxPictureView.h"
#include "tests/report/views/view_fixture.h"

using frxtest::px;
using frxtest::render;

namespace {

// Solid red RGB32 image used as the reference picture. The decoding checks sample one pixel and
// only require red above 240 and green below 20, so a lossy encoding such as JPEG still passes.
QImage redImage(int w = 40, int h = 30)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(255, 0, 0));
    return img;
}

// Encodes the image in memory with Qt's writer for the named format. A failed save is recorded as
// a non-fatal failure tagged with the format, and whatever bytes were written are still returned.
QByteArray encode(const QImage &img, const char *format)
{
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buf, format)) << format;
    return b;
}

// Writes v little-endian into the four bytes starting at `at`. The array must already be long
// enough, because indexing does not grow it. Example: v = 0x01020304 at 0 gives the bytes 04 03 02
// 01.
void put32(QByteArray &b, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// A 40-byte zero buffer with only its leading 32-bit word set. allFormats expects Sniff to
// classify it as Metafile. The decoding test expects it to load but give no image.
QByteArray placeableMetafile()
{
    QByteArray b(40, '\0');
    put32(b, 0, 0x9AC6CDD7u);
    return b;
}

// 120 zero bytes with one word set at offset 0 and another at offset 40. Like the other metafile
// sample, it only has to be recognised, not decoded.
QByteArray enhancedMetafile()
{
    QByteArray b(120, '\0');
    put32(b, 0, 1);
    put32(b, 40, 0x464D4520u);
    return b;
}

// One sample graphic: the label printed with failures, the kind Sniff must report for it, and its
// encoded bytes.
struct Format
{
    const char *Name;
    TfrxGraphicKind Kind;
    QByteArray Bytes;
};

// Six samples, two of which (wmf and emf) share the Metafile kind. The icon is encoded from a
// square 32 x 32 image, while the other raster samples use the default 40 x 30.
std::vector<Format> allFormats()
{
    return {
        {"png", TfrxGraphicKind::Png, encode(redImage(), "PNG")},
        {"bmp", TfrxGraphicKind::Bitmap, encode(redImage(), "BMP")},
        {"jpeg", TfrxGraphicKind::Jpeg, encode(redImage(), "JPG")},
        {"ico", TfrxGraphicKind::Icon, encode(redImage(32, 32), "ICO")},
        {"wmf", TfrxGraphicKind::Metafile, placeableMetafile()},
        {"emf", TfrxGraphicKind::Metafile, enhancedMetafile()},
    };
}

} // namespace

TEST(PictureTest, KindsRecognisedAndDecoded)
{
    // Each sample must be classified from its bytes alone and keep that kind after loading through
    // the view. Raster kinds must decode to red at (5, 5). Metafiles load successfully but carry
    // no image and a non-empty decode error.
    for (const Format &f : allFormats()) {
        EXPECT_EQ(TfrxPicture::Sniff(f.Bytes), f.Kind) << f.Name;
        TfrxPictureView v(nullptr);
        EXPECT_EQ(v.LoadPictureFromBytes(f.Bytes), frxS_OK) << f.Name;
        EXPECT_EQ(v.Picture().Kind(), f.Kind) << f.Name;
        if (f.Kind == TfrxGraphicKind::Metafile) {
            EXPECT_FALSE(v.Picture().HasImage()) << f.Name;
            EXPECT_FALSE(v.Picture().DecodeError().isEmpty()) << f.Name;
        } else {
            // ASSERT ends the test on an undecoded raster picture, before Image() is sampled; the
            // message carries the decoder's reason.
            ASSERT_TRUE(v.Picture().HasImage()) << f.Name << " " << v.Picture().DecodeError().toStdString();
            const QRgb c = v.Picture().Image().pixel(5, 5);
            EXPECT_GT(qRed(c), 240) << f.Name;
            EXPECT_LT(qGreen(c), 20) << f.Name;
        }
    }
    TfrxPictureView v(nullptr);
    // Plain text matches no kind, so the load returns frxE_INVALIDARG and the picture stays empty.
    EXPECT_EQ(v.LoadPictureFromBytes("hello world, this is not a picture"), frxE_INVALIDARG);
    EXPECT_TRUE(v.Picture().IsEmpty());
}

TEST(PictureTest, StoredFormRoundTripsByteForByte)
{
    // For each sample: write the view to XML, which must contain a PropData attribute, then read
    // that XML into a fresh view. The copy must have the same kind and identical bytes.
    for (const Format &f : allFormats()) {
        TfrxPictureView v(nullptr);
        ASSERT_EQ(v.LoadPictureFromBytes(f.Bytes), frxS_OK);
        TfrxXMLSerializer ser;
        const QString text = ser.ObjToXML(&v);
        ASSERT_TRUE(text.contains(QStringLiteral("PropData="))) << f.Name;
        TfrxPictureView w(nullptr);
        ser.XMLToObj(text, &w);
        EXPECT_TRUE(ser.Errors().isEmpty()) << f.Name;
        EXPECT_EQ(w.Picture().Kind(), f.Kind) << f.Name;
        EXPECT_EQ(w.Picture().Bytes(), f.Bytes) << f.Name;
        // Writing the copy again must give exactly the first text, so nothing is normalised on the
        // way through.
        EXPECT_EQ(ser.ObjToXML(&w), text) << f.Name;
    }
    // A stored form written by another program is written back unchanged,
    // with or without a byte count before the graphic.
    const QByteArray bmp = encode(redImage(), "BMP");
    // Builds a stored form by hand: a length byte 7, the class name "TBitmap", an optional 32-bit
    // little-endian byte count, then the BMP. Bytes() must return only the BMP, while StoredData()
    // returns the whole input unchanged.
    for (bool counted : {true, false}) {
        QByteArray stored;
        stored.append(char(7));
        stored.append("TBitmap");
        if (counted) {
            QByteArray n(4, '\0');
            put32(n, 0, std::uint32_t(bmp.size()));
            stored.append(n);
        }
        stored.append(bmp);
        TfrxPicture p;
        ASSERT_TRUE(p.SetStoredData(stored));
        EXPECT_EQ(p.Bytes(), bmp);
        EXPECT_EQ(p.StoredData(), stored);
        EXPECT_TRUE(p.HasImage());
    }
    TfrxPicture p;
    // A length byte of 5 followed by "TJunk" and filler. The unknown class name makes
    // SetStoredData return false and leaves the picture empty.
    EXPECT_FALSE(p.SetStoredData(QByteArray("\x05TJunkxxxxxxxx", 14)));
    EXPECT_TRUE(p.IsEmpty());
    // An empty picture stores nothing.
    TfrxPictureView e(nullptr);
    TfrxXMLSerializer ser;
    EXPECT_FALSE(ser.ObjToXML(&e).contains(QStringLiteral("PropData")));
}

TEST(PictureTest, AutoSize)
{
    TfrxPictureView v(nullptr);
    // With AutoSize on, loading a 40 x 30 picture replaces the 100 x 100 bounds with the picture's
    // pixel size and sets PictureChanged.
    v.SetBounds(0, 0, 100, 100);
    v.SetAutoSize(true);
    v.LoadPictureFromBytes(encode(redImage(40, 30), "PNG"));
    EXPECT_EQ(v.Width(), 40);
    EXPECT_EQ(v.Height(), 30);
    EXPECT_TRUE(v.PictureChanged());

    TfrxPictureView w(nullptr);
    // Without AutoSize a load leaves the width at 0. Turning AutoSize on afterwards applies the
    // size of the picture already loaded.
    w.LoadPictureFromBytes(encode(redImage(20, 10), "BMP"));
    EXPECT_EQ(w.Width(), 0);
    w.SetAutoSize(true);
    EXPECT_EQ(w.Width(), 20);
    EXPECT_EQ(w.Height(), 10);
}

TEST(PictureTest, BlobHeader)
{
    const QByteArray png = encode(redImage(), "PNG");
    // The last four header bytes hold the 32-bit length of what follows. When that length equals
    // the size of the graphic behind it, the header is dropped and Bytes() is the bare PNG.
    QByteArray header(8, '\0');
    header[0] = 1;
    header[3] = 1; // words 1 and 256
    put32(header, 4, std::uint32_t(png.size()));
    TfrxPictureView v(nullptr);
    EXPECT_EQ(v.LoadPictureFromBytes(header + png), frxS_OK);
    EXPECT_EQ(v.Picture().Bytes(), png);

    // A length that does not match is not a header.
    put32(header, 4, std::uint32_t(png.size() + 1));
    // With the length off by one the load returns frxE_INVALIDARG. The picture loaded just before
    // is cleared as well.
    EXPECT_EQ(v.LoadPictureFromBytes(header + png), frxE_INVALIDARG);
    EXPECT_TRUE(v.Picture().IsEmpty());

    // From the stream's position.
    QByteArray data = QByteArray("xyz") + png;
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    buf.seek(3);
    // Reading starts at the buffer's current position 3, so "xyz" is skipped and, with false, the
    // PNG is taken as it is.
    EXPECT_EQ(v.LoadPictureFromStream(&buf, false), frxS_OK);
    EXPECT_EQ(v.Picture().Bytes(), png);
    buf.seek(3);
    // The same headerless bytes with true as the second argument return frxE_INVALIDARG.
    EXPECT_EQ(v.LoadPictureFromStream(&buf, true), frxE_INVALIDARG);
}

TEST(PictureTest, FileLink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("pic.png"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encode(redImage(), "PNG"));
    }
    // The table evaluator answers [Dir] in the link with the temporary folder's path, so GetData
    // reads dir/pic.png.
    frxtest::TTableEvaluator ev;
    ev.Values.insert(QStringLiteral("Dir"), dir.path());
    TfrxPictureView v(nullptr);
    v.SetEvaluator(&ev);
    v.SetFileLink(QStringLiteral("[Dir]/pic.png"));
    v.GetData();
    EXPECT_EQ(v.Picture().Kind(), TfrxGraphicKind::Png);
    EXPECT_EQ(v.Picture().Width(), 40);

    // A JPEG file named .png is read as the JPEG it is.
    const QString misnamed = dir.filePath(QStringLiteral("photo.png"));
    {
        QFile f(misnamed);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encode(redImage(), "JPG"));
    }
    // An absolute path without brackets. The kind is taken from the content, not from the .png
    // name.
    v.SetFileLink(misnamed);
    v.GetData();
    EXPECT_EQ(v.Picture().Kind(), TfrxGraphicKind::Jpeg);
    EXPECT_TRUE(v.Picture().HasImage());

    // Missing files, folders and devices give an empty picture.
    for (const QString &name : {dir.filePath(QStringLiteral("missing.png")), dir.path(), QStringLiteral("/dev/zero")}) {
        // A picture is loaded before each case, so the check shows GetData clears it for a missing
        // file, a folder or a device rather than keeping the old one.
        v.LoadPictureFromBytes(encode(redImage(), "PNG"));
        v.SetFileLink(name);
        v.GetData();
        EXPECT_TRUE(v.Picture().IsEmpty()) << name.toStdString();
    }
}

TEST(PictureTest, DrawingModes)
{
    // One drawing case: the three mode flags, and the first and last red column expected on row
    // Row.
    struct Case
    {
        bool Stretched, Keep, Center;
        int RedFrom, RedTo; // columns of the picture on row 45
        int Row;
    };
    // Object 20,20 160 x 60; picture 40 x 30.
    const Case cases[] = {
        {true, true, false, 20, 99, 45},   // full height, 80 wide
        {true, true, true, 60, 139, 45},   // centred horizontally
        {true, false, false, 20, 179, 45}, // the whole box
        {true, false, true, 20, 179, 45},  // Center has no effect
        {false, true, false, 20, 59, 45},  // own size
        {false, true, true, 80, 119, 45},  // centred: x + 60, y + 15
    };
    // Worked numbers. Stretched with aspect kept: scale min(160/40, 60/30) = 2 gives 80 x 60 at
    // columns 20..99, and centring adds (160 - 80) / 2 = 40, giving 60..139. Own size centred:
    // (160 - 40) / 2 = 60, giving 80..119.
    for (const Case &c : cases) {
        TfrxPictureView v(nullptr);
        v.SetBounds(20, 20, 160, 60);
        v.LoadPictureFromBytes(encode(redImage(), "PNG"));
        v.SetStretched(c.Stretched);
        v.SetKeepAspectRatio(c.Keep);
        v.SetCenter(c.Center);
        // Draws at scale 1 with no offset on a 200 x 100 white image; the lambda captures the view
        // by reference.
        const QImage img = render(200, 100, [&](TfrxCanvas *cv) { v.Draw(cv, 1, 1, 0, 0); });
        // The failure tag packs the flags as decimal digits, e.g. stretched, kept, not centred
        // gives 110.
        const int tag = c.Stretched * 100 + c.Keep * 10 + c.Center;
        EXPECT_EQ(px(img, c.RedFrom, c.Row), clRed) << tag;
        EXPECT_EQ(px(img, c.RedTo, c.Row), clRed) << tag;
        // The white-neighbour checks run only where the red span stops short of the object's first
        // column 20 or last column 179, proving the span ends exactly there.
        if (c.RedFrom > 20) {
            EXPECT_EQ(px(img, c.RedFrom - 1, c.Row), clWhite) << tag;
        }
        if (c.RedTo < 179) {
            EXPECT_EQ(px(img, c.RedTo + 1, c.Row), clWhite) << tag;
        }
    }
    // Not stretched and larger than the object: clipped to it.
    TfrxPictureView v(nullptr);
    // A 20 x 20 object at 20,20 holding the 40 x 30 picture unstretched. Red must reach column and
    // row 39, the object's last, and be white at 41 on both axes.
    v.SetBounds(20, 20, 20, 20);
    v.SetStretched(false);
    v.LoadPictureFromBytes(encode(redImage(), "PNG"));
    const QImage img = render(100, 100, [&](TfrxCanvas *cv) { v.Draw(cv, 1, 1, 0, 0); });
    EXPECT_EQ(px(img, 39, 39), clRed);
    EXPECT_EQ(px(img, 41, 30), clWhite);
    EXPECT_EQ(px(img, 30, 41), clWhite);
}

TEST(PictureTest, ColourKeyTransparency)
{
    // Left half red and right half (columns 20..39) white. BMP is lossless, so both colours stay
    // exact.
    QImage pic = redImage(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 20; x < 40; ++x)
            pic.setPixel(x, y, qRgb(255, 255, 255));
    TfrxPictureView v(nullptr);
    v.SetBounds(0, 0, 40, 30);
    v.SetColor(clBlue);
    v.LoadPictureFromBytes(encode(pic, "BMP"));
    // Opaque drawing shows the white right half as it is.
    QImage img = render(50, 50, [&](TfrxCanvas *cv) { v.Draw(cv, 1, 1, 0, 0); });
    EXPECT_EQ(px(img, 30, 15), clWhite);
    // Transparent with no key colour set: the white pixels are left out, so the blue object colour
    // shows at (30, 15) while red stays.
    v.SetTransparent(true);
    img = render(50, 50, [&](TfrxCanvas *cv) { v.Draw(cv, 1, 1, 0, 0); });
    EXPECT_EQ(px(img, 30, 15), clBlue);
    EXPECT_EQ(px(img, 10, 15), clRed);
    // Setting red as the key swaps the roles: red pixels show the blue background and white ones
    // are drawn.
    v.SetTransparentColor(clRed);
    img = render(50, 50, [&](TfrxCanvas *cv) { v.Draw(cv, 1, 1, 0, 0); });
    EXPECT_EQ(px(img, 30, 15), clWhite);
    EXPECT_EQ(px(img, 10, 15), clBlue);
}

TEST(PictureTest, CorruptAndTruncatedInputOfEveryKind)
{
    // Variants per sample: truncations to fixed lengths, to half and to all but one byte (only
    // lengths strictly between 0 and the full size); a copy with every seventh byte from offset 16
    // inverted; and a copy with bytes 2..39 zeroed.
    for (const Format &f : allFormats()) {
        const qsizetype n = f.Bytes.size();
        std::vector<QByteArray> variants;
        for (qsizetype len : {qsizetype(2), qsizetype(8), qsizetype(14), qsizetype(22), qsizetype(60), n / 2, n - 1})
            if (len > 0 && len < n)
                variants.push_back(f.Bytes.left(len));
        QByteArray flipped = f.Bytes;
        for (qsizetype i = 16; i < n; i += 7)
            flipped[i] = char(~flipped[i]);
        variants.push_back(flipped);
        QByteArray zeroed = f.Bytes;
        for (qsizetype i = 2; i < std::min<qsizetype>(n, 40); ++i)
            zeroed[i] = 0;
        variants.push_back(zeroed);
        for (const QByteArray &b : variants) {
            TfrxPictureView v(nullptr);
            v.SetBounds(0, 0, 50, 50);
            v.SetAutoSize(true);
            // A full frame is drawn so the check at (0, 25) has a known target: the black left
            // frame line must appear whatever the input turned into.
            v.Frame()->SetTyp(frxAllFrameTypes);
            v.LoadPictureFromBytes(b);
            // Whatever was recognised: drawing works, and an undecodable
            // graphic draws as an empty picture with a reason.
            const QImage img = render(60, 60, [&](TfrxCanvas *cv) { v.Draw(cv, 1, 1, 0, 0); });
            EXPECT_EQ(px(img, 0, 25), clBlack) << f.Name << " " << b.size();
            if (!v.Picture().IsEmpty() && !v.Picture().HasImage()) {
                EXPECT_FALSE(v.Picture().DecodeError().isEmpty()) << f.Name;
            }
            TfrxPicture p;
            // SetBytes with the sample's kind skips sniffing, so each reader also receives input
            // it would not otherwise be given. The result of Width() is discarded; the call only
            // has to return.
            p.SetBytes(f.Kind, b); // also with the kind forced
            (void)p.Width();
        }
    }
}

TEST(PictureTest, GiantDimensionsRefused)
{
    // PNG header claiming 100000 x 100000.
    QByteArray png = encode(redImage(), "PNG");
    // The width field at 16..19 ends up holding big-endian 0x000186A0 after the byte-by-byte
    // writes on the next line.
    put32(png, 16, 0);
    png[16] = 0; png[17] = 0x01; png[18] = 0x86; png[19] = char(0xA0); // width, big-endian
    png[20] = 0; png[21] = 0x01; png[22] = 0x86; png[23] = char(0xA0); // height
    // PNG chunks carry a CRC-32 over the chunk type and data. For IHDR that is 4 + 13 = 17 bytes
    // from offset 12, stored big-endian at 29..32. The patched header therefore passes its
    // checksum, and it is the size that gets refused.
    const std::uint32_t crc = frxCRC32(png.mid(12, 17));
    png[29] = char(crc >> 24); png[30] = char(crc >> 16); png[31] = char(crc >> 8); png[32] = char(crc);
    // BMP header claiming 60000 x 60000.
    QByteArray bmp = encode(redImage(), "BMP");
    // In the BMP info header the width is at offset 18 and the height at 22, both little-endian.
    put32(bmp, 18, 60000);
    put32(bmp, 22, 60000);
    // JPEG frame header claiming 60000 x 60000.
    QByteArray jpg = encode(redImage(), "JPG");
    // FF C0 starts a baseline frame header. The two-byte segment length and the one-byte precision
    // follow it, so the height is at +5..+6 and the width at +7..+8, both big-endian.
    const qsizetype sof = jpg.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    jpg[sof + 5] = char(0xEA); jpg[sof + 6] = char(0x60);
    jpg[sof + 7] = char(0xEA); jpg[sof + 8] = char(0x60);

    const QByteArray all[] = {png, bmp, jpg};
    for (int i = 0; i < 3; ++i) {
        const QByteArray &b = all[i];
        TfrxPicture p;
        // The kind comes from Sniff, so each patched file goes to its own reader. Every one must
        // end with no image and a non-empty reason.
        p.SetBytes(TfrxPicture::Sniff(b), b);
        EXPECT_FALSE(p.HasImage());
        EXPECT_FALSE(p.DecodeError().isEmpty());
        // PNG and JPEG readers report the size before any pixel is decoded.
        if (i != 1) {
            EXPECT_TRUE(p.DecodeError().contains(QStringLiteral("too large"))) << p.DecodeError().toStdString();
        }
    }
}

TEST(PictureTest, DiffWritesPictureOptions)
{
    TfrxPictureView ref(nullptr), v(nullptr);
    // Without csDefaultDiff, Diff writes ImageIndex even against an identical reference, with two
    // leading spaces.
    EXPECT_FALSE(v.HasComponentStyle(csDefaultDiff));
    EXPECT_EQ(v.Diff(&ref), QStringLiteral(R"(  ImageIndex="0")"));
    v.SetTransparent(true);
    v.SetTransparentColor(clRed);
    v.SetStretched(false);
    v.SetImageIndex(3);
    // The attributes come in a fixed order: ImageIndex, Transparent, TransparentColor, Stretched.
    // TransparentColor is written as a number, 255 for clRed.
    EXPECT_EQ(v.Diff(&ref),
              QStringLiteral(R"(  ImageIndex="3" Transparent="1" TransparentColor="255" Stretched="0")"));
    // A change made on a reference that had it set is written too.
    ref.SetTransparent(true);
    v.SetTransparent(false);
    EXPECT_TRUE(v.Diff(&ref).contains(QStringLiteral(R"(Transparent="0")")));

    // A changed picture goes to the picture store once per change.
    int added = 0;
    // The hook runs from Diff after the picture has changed and here stores index 7, which Diff
    // then writes. The second Diff call must not call it again, so added stays 1.
    v.OnAddPicture = [&](TfrxPictureView *p) {
        ++added;
        p->SetImageIndex(7);
    };
    v.LoadPictureFromBytes(encode(redImage(), "PNG"));
    EXPECT_TRUE(v.Diff(&ref).contains(QStringLiteral(R"(ImageIndex="7")")));
    v.Diff(&ref);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(v.GetDescription(), QStringLiteral("obPicture"));
}
