/*
 * Holds the report engine's string table and the helpers around it: keys are case-folded into a
 * hash that points into a value list, so lookups ignore case while Keys() keeps each key's first
 * spelling. The built-in XML table is loaded first, then language files load over it key by key.
 * Every load ends in UpdateFSResources, which copies the script message texts into the shared
 * fsResourceStrings and runs the registered hooks. The one table lives behind frxResources() until
 * frxFreeResources. The rest supports the preview's pictures: image lists cut from strips, a gzip
 * member that carries an Adler-32 checksum in its time field, and a 24-bit BMP writer.
 */
#include "common/frxRes.h"

#include <QBuffer>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QObject>
#include <QUrl>
#include <cmath>
#include <memory>
#include <zlib.h>

#include "common/frxCodePages.h"
#include "common/frxUtils.h"
#include "common/frxXML.h"

// ---- Image lists ----------------------------------------------------------------

void TfrxImageList::Clear()
{
    FBitmaps.clear();
    FImages.clear();
    FMasks.clear();
}

void TfrxImageList::Add(const QImage &Bitmap, TColor MaskColor)
{
    // The stored bitmap is forced to opaque RGB32. The ARGB32 copy then gets every mask-coloured
    // pixel replaced by 0, which is fully transparent. The test compares only the low 24 bits, so
    // alpha is ignored: with a silver mask (192,192,192), the pixel 0xFFC0C0C0 masks to 0xC0C0C0
    // and is cleared.
    QImage bmp = Bitmap.convertToFormat(QImage::Format_RGB32);
    QImage img = bmp.convertToFormat(QImage::Format_ARGB32);
    const QRgb mask = qRgb(frxGetR(MaskColor), frxGetG(MaskColor), frxGetB(MaskColor));
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (mask & 0xFFFFFF))
                line[x] = 0;
    }
    FBitmaps.append(bmp);
    FImages.append(img);
    FMasks.append(MaskColor);
}

QImage TfrxImageList::Bitmap(int Index) const
{
    // An index outside 0 .. Count()-1 yields a null image rather than failing; MaskColor and Image
    // do the same, MaskColor returning clNone.
    return Index >= 0 && Index < Count() ? FBitmaps.at(Index) : QImage();
}

TColor TfrxImageList::MaskColor(int Index) const
{
    return Index >= 0 && Index < Count() ? FMasks.at(Index) : clNone;
}

QImage TfrxImageList::Image(int Index) const
{
    return Index >= 0 && Index < Count() ? FImages.at(Index) : QImage();
}

// ---- Script message texts ------------------------------------------------------

TfsResourceStrings &fsResourceStrings()
{
    // A function-local static, created on first use. It is shared by every table and outlives
    // frxFreeResources, so it keeps the last texts copied into it.
    static TfsResourceStrings s;
    return s;
}

// ---- The table --------------------------------------------------------------------

TfrxResources::TfrxResources()
{
    // The built-in table goes in first so that a language file loaded later replaces it key by
    // key. Because it passes through LoadFromStream, UpdateFSResources already runs here.
    LoadBuiltIn();
    BuildLanguagesList();
}

TfrxResources::~TfrxResources() = default;

void TfrxResources::LoadBuiltIn()
{
    AddXML(QByteArray(frxBuiltInStrings()));
}

QString TfrxResources::Get(const QString &StrName) const
{
    // Case folding makes "Caption" and "CAPTION" the same row. An unknown key is returned as
    // given, unfolded. Only one "!" is stripped, so a stored "!!x" reads "!x".
    const auto it = FNames.constFind(StrName.toCaseFolded());
    QString r = it == FNames.constEnd() ? StrName : FValues.Get(it.value());
    if (r.startsWith(u'!'))
        r.remove(0, 1);
    return r;
}

void TfrxResources::AddW(const QString &Ref, const QString &Str)
{
    const QString key = Ref.toCaseFolded();
    const auto it = FNames.constFind(key);
    if (it != FNames.constEnd()) {
        FValues.Put(it.value(), Str);
        return;
    }
    // A new key takes the next value index. FKeys keeps the spelling of the first add; a later add
    // with other casing changes only the text.
    FNames.insert(key, FValues.Add(Str));
    FKeys.append(Ref);
}

void TfrxResources::AddStrings(const QString &Str)
{
    const TfrxWideStrings lines(Str);
    for (int i = 0; i < lines.Count(); ++i) {
        const QString line = lines.Get(i);
        const qsizetype eq = line.indexOf(u'=');
        // eq is -1 without "=" and 0 for an empty key; the second test drops "a=". The first "="
        // splits the line, so "a=b=c" gives key "a" and text "b=c".
        if (eq <= 0 || eq == line.size() - 1)
            continue;
        AddW(line.left(eq), line.mid(eq + 1));
    }
}

void TfrxResources::AddXML(const QByteArray &Str)
{
    QBuffer buf;
    buf.setData(Str);
    buf.open(QIODevice::ReadOnly);
    LoadFromStream(buf);
}

void TfrxResources::LoadFromFile(const QString &FileName)
{
    QFile f(FileName);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly))
        throw EfrxError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, f.errorString()));
    LoadFromStream(f);
}

void TfrxResources::LoadFromStream(QIODevice &Stream)
{
    // A string table holds short texts; a larger one is refused before it
    // is parsed, whatever it holds.
    QByteArray bytes = Stream.read(frxMaxLanguageFileSize + 1);
    if (bytes.size() > frxMaxLanguageFileSize)
        throw EfrxError(QStringLiteral("The string table is larger than %1 MB").arg(frxMaxLanguageFileSize >> 20));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TfrxXMLDocument doc;
    doc.LoadFromStream(&buffer);
    TfrxXMLItem *root = doc.Root();
    if (root->Name() == QLatin1String("Resources")) {
        // The code page is read before any row is stored, but FCP is assigned only after every row
        // has been collected, so it changes together with the rows.
        const int cp = frxStrToInt(root->Prop(QStringLiteral("CodePage")));
        // The rows are read completely first, so that a bad row changes nothing.
        QList<std::pair<QString, QString>> rows;
        rows.reserve(root->Count());
        const bool oldForm = doc.OldVersion();
        for (int i = 0; i < root->Count(); ++i) {
            TfrxXMLItem *item = root->Items(i);
            if (item->Name() != QLatin1String("StrRes"))
                continue;
            QString text = item->Prop(QStringLiteral("Text"));
            // Each character is turned back into a byte through the system code page, and the
            // bytes are then decoded as UTF-8.
            if (oldForm) // the characters are the bytes of a UTF-8 text
                text = QString::fromUtf8(frxWideToAnsi(text, frxSystemCodePage));
            rows.append({item->Prop(QStringLiteral("Name")), text});
        }
        // FCP and the rows change only for a "Resources" root. Rows go through AddW, so existing
        // keys keep their place in Keys().
        FCP = cp;
        for (const auto &row : rows)
            AddW(row.first, row.second);
    }
    // This runs for any root, including one that added nothing.
    UpdateFSResources();
}

bool TfrxResources::LoadLanguage(const QString &Name)
{
    const QString wanted = Name + QStringLiteral(".frc");
    // Without a list built from explicit folders, the program data folders are searched. Folders
    // are tried in order and the first matching file wins; an error from LoadFromFile propagates
    // instead of returning false.
    const QStringList folders = FLanguagesFolders.isEmpty() ? frxProgramDataFolders() : FLanguagesFolders;
    for (const QString &folder : folders) {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
        for (const QFileInfo &fi : files) {
            if (fi.fileName().compare(wanted, Qt::CaseInsensitive) == 0) {
                LoadFromFile(fi.absoluteFilePath());
                return true;
            }
        }
    }
    return false;
}

void TfrxResources::Clear()
{
    // FCP, the language list and the hooks are kept, and fsResourceStrings is not refreshed.
    FNames.clear();
    FKeys.clear();
    FValues.Clear();
}

void TfrxResources::UpdateFSResources()
{
    TfsResourceStrings &s = fsResourceStrings();
    s.SLangNotFound = Get(QStringLiteral("SLangNotFound"));
    s.SInvalidLanguage = Get(QStringLiteral("SInvalidLanguage"));
    s.SIdRedeclared = Get(QStringLiteral("SIdRedeclared"));
    s.SUnknownType = Get(QStringLiteral("SUnknownType"));
    s.SIncompatibleTypes = Get(QStringLiteral("SIncompatibleTypes"));
    s.SIdUndeclared = Get(QStringLiteral("SIdUndeclared"));
    s.SClassRequired = Get(QStringLiteral("SClassRequired"));
    s.SIndexRequired = Get(QStringLiteral("SIndexRequired"));
    s.SStringError = Get(QStringLiteral("SStringError"));
    s.SClassError = Get(QStringLiteral("SClassError"));
    s.SArrayRequired = Get(QStringLiteral("SArrayRequired"));
    s.SVarRequired = Get(QStringLiteral("SVarRequired"));
    s.SNotEnoughParams = Get(QStringLiteral("SNotEnoughParams"));
    s.STooManyParams = Get(QStringLiteral("STooManyParams"));
    s.SLeftCantAssigned = Get(QStringLiteral("SLeftCantAssigned"));
    s.SForError = Get(QStringLiteral("SForError"));
    s.SEventError = Get(QStringLiteral("SEventError"));
    // The hooks are copied before they are run, so a hook may add or remove hooks without
    // disturbing this loop; such changes apply from the next call.
    const auto hooks = FHooks;
    for (const auto &h : hooks)
        h.second();
}

int TfrxResources::AddUpdateHook(std::function<void()> hook)
{
    // Ids start at 1 and only grow, so a removed id is never reused.
    const int id = FNextHookId++;
    FHooks.append({id, std::move(hook)});
    return id;
}

void TfrxResources::RemoveUpdateHook(int id)
{
    // Only the first entry with the id is removed; an unknown id does nothing.
    for (qsizetype i = 0; i < FHooks.size(); ++i)
        if (FHooks.at(i).first == id) {
            FHooks.removeAt(i);
            return;
        }
}

void TfrxResources::BuildLanguagesList()
{
    BuildLanguagesList(frxProgramDataFolders());
}

void TfrxResources::BuildLanguagesList(const QString &Folder)
{
    BuildLanguagesList(QStringList{Folder});
}

void TfrxResources::BuildLanguagesList(const QStringList &Folders)
{
    // The folders are remembered for LoadLanguage.
    FLanguagesFolders = Folders;
    FLanguages.clear();
    for (const QString &folder : Folders) {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
        for (const QFileInfo &fi : files) {
            // "GERMAN.FRC" becomes "German". The size test skips a file named just ".frc". Every
            // name is normalised the same way, so the contains check collapses the same language
            // found in several folders.
            QString name = fi.fileName().toLower();
            if (!name.endsWith(QLatin1String(".frc")) || name.size() <= 4)
                continue;
            name.chop(4);
            name[0] = name.at(0).toUpper();
            // A language beside the program hides the same one installed.
            if (!FLanguages.contains(name))
                FLanguages.append(name);
        }
    }
    FLanguages.sort(Qt::CaseInsensitive);
}

QString TfrxResources::HelpPath(const QObject *) const
{
    // No window of this program has a help page of its own: the file opens
    // at its start.
    const QString found = frxFindProgramDataFile(FHelpFile);
    // When no data folder has the file, a path beside the program is returned even if it does not
    // exist; Help checks existence before opening.
    return found.isEmpty() ? GetAppPath() + FHelpFile : found;
}

void TfrxResources::Help(const QObject *Sender)
{
    const QString path = HelpPath(Sender);
    // Nothing opens unless the application object is a QGuiApplication, for example in a console
    // run.
    if (QFileInfo::exists(path) && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

TfrxImageList &TfrxResources::GetPreviewButtonImages()
{
    // The list is loaded lazily whenever it is empty, so a failed load is retried on the next
    // call. The counter grows before decoding, so failed attempts count as well.
    if (FPreviewButtonImages.Count() == 0) {
        const QByteArray packed = frxFindResource(QStringLiteral("PreviewButtons"));
        ++FPreviewButtonReads;
        QBuffer src;
        src.setData(packed);
        src.open(QIODevice::ReadOnly);
        QBuffer dst;
        dst.open(QIODevice::WriteOnly);
        frxDecompressStream(src, dst);
        QImage strip;
        if (!strip.loadFromData(dst.data(), "BMP"))
            throw EfrxDecompressError(Get(QStringLiteral("clDecompressError")));
        // Tiles are 16 x 16, so a 400 x 16 strip yields 25 pictures.
        frxAssignImages(strip, 16, 16, nullptr, FPreviewButtonImages);
    }
    return FPreviewButtonImages;
}

void TfrxResources::SetPreviewButtonImages(const QImage &Images, bool Clear)
{
    if (Clear)
        FPreviewButtonImages.Clear();
    frxAssignImages(Images, 16, 16, nullptr, FPreviewButtonImages);
}

void TfrxResources::SetMainButtonImages(const QImage &Images, bool Clear)
{
    if (Clear) {
        FMainButtonImages.Clear();
        FDisabledButtonImages.Clear();
    }
    // Only the main buttons get a greyed twin list, filled in step with the main list.
    frxAssignImages(Images, 16, 16, &FDisabledButtonImages, FMainButtonImages);
}

void TfrxResources::SetObjectImages(const QImage &Images, bool Clear)
{
    if (Clear)
        FObjectImages.Clear();
    frxAssignImages(Images, 16, 16, nullptr, FObjectImages);
}

void TfrxResources::SetWizardImages(const QImage &Images, bool Clear)
{
    if (Clear)
        FWizardImages.Clear();
    frxAssignImages(Images, 32, 32, nullptr, FWizardImages);
}

namespace {
// frxFreeResources resets this pointer. The next frxResources() builds a fresh table, reloading
// the built-in texts and the language list, while the hooks of the old table are lost.
std::unique_ptr<TfrxResources> &resourcesInstance()
{
    static std::unique_ptr<TfrxResources> instance;
    return instance;
}
} // namespace

TfrxResources &frxResources()
{
    auto &inst = resourcesInstance();
    if (!inst)
        inst = std::make_unique<TfrxResources>();
    return *inst;
}

void frxFreeResources()
{
    resourcesInstance().reset();
}

QString frxGet(int ID)
{
    // frxGet(123) looks up the key "123".
    return frxResources().Get(QString::number(ID));
}

// ---- Compressed resources ---------------------------------------------------------

namespace {

[[noreturn]] void decompressError()
{
    // The message comes through frxResources(), which creates the table again if it was freed.
    throw EfrxDecompressError(frxResources().Get(QStringLiteral("clDecompressError")));
}

} // namespace

QString frxDecompressStream(QIODevice &Source, QIODevice &Dest, qint64 MaxSize)
{
    // The whole member is held in memory; MaxSize bounds only the inflated output.
    const QByteArray data = Source.readAll();
    const auto *b = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype size = data.size();
    // Header (10 bytes) and trailer (8 bytes) at least.
    if (size < 18 || b[0] != 31 || b[1] != 139 || b[2] != 8)
        decompressError();
    const unsigned flags = b[3];
    // The top three flag bits are reserved in gzip; any of them set rejects the data.
    if (flags & 0xE0)
        decompressError();
    // Bytes 4..7 are read most significant first, so 00 01 02 03 gives 0x00010203.
    const uLong checksum = (uLong(b[4]) << 24) | (uLong(b[5]) << 16) | (uLong(b[6]) << 8) | uLong(b[7]);
    // The last 8 bytes are kept out of the deflate input.
    const qsizetype end = size - 8; // the deflate data ends here
    qsizetype pos = 10;
    if (flags & 4) { // extra field
        if (pos + 2 > end)
            decompressError();
        // The extra-field length is little-endian, and the field may not reach into the trailer.
        const qsizetype xlen = b[pos] | (b[pos + 1] << 8);
        pos += 2 + xlen;
        if (pos > end)
            decompressError();
    }
    QString fileName;
    // Scans to the zero byte. A missing terminator before the trailer raises; a kept field is
    // decoded as Latin-1, while the comment (flag 16) is only skipped.
    auto skipZeroTerminated = [&](QString *keep) {
        const qsizetype start = pos;
        while (pos < end && b[pos] != 0)
            ++pos;
        if (pos >= end)
            decompressError();
        if (keep)
            *keep = QString::fromLatin1(data.constData() + start, pos - start);
        ++pos;
    };
    if (flags & 8)
        skipZeroTerminated(&fileName);
    if (flags & 16)
        skipZeroTerminated(nullptr);
    if (flags & 2) {
        // The two-byte header CRC is skipped without checking it.
        pos += 2;
        if (pos > end)
            decompressError();
    }

    z_stream zs{};
    // Negative window bits select raw deflate, with no zlib header or checksum.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        decompressError();
    // The guard calls inflateEnd on every exit, including each throw below.
    std::unique_ptr<z_stream, void (*)(z_stream *)> guard(&zs, [](z_stream *s) { inflateEnd(s); });
    zs.next_in = const_cast<Bytef *>(b + pos);
    zs.avail_in = uInt(end - pos);
    QByteArray out;
    char chunk[65536];
    int ret = Z_OK;
    while (ret != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef *>(chunk);
        zs.avail_out = sizeof chunk;
        ret = inflate(&zs, Z_NO_FLUSH);
        if (ret != Z_OK && ret != Z_STREAM_END)
            decompressError(); // corrupt data, or the input ran out (truncated)
        const qsizetype got = qsizetype(sizeof chunk - zs.avail_out);
        // The size is checked before appending, so output never exceeds MaxSize, while exactly
        // MaxSize is allowed.
        if (out.size() + got > MaxSize)
            decompressError();
        out.append(chunk, got);
        // Z_OK with no output and no input left means the stream was cut short; without this the
        // loop would spin forever.
        if (ret == Z_OK && got == 0 && zs.avail_in == 0)
            decompressError();
    }
    // Stray bytes between the end of the deflate stream and the trailer are rejected.
    if (zs.avail_in != 0) // the deflate data must fill the member up to the trailer
        decompressError();
    uLong adler = adler32(0L, Z_NULL, 0);
    adler = adler32(adler, reinterpret_cast<const Bytef *>(out.constData()), uInt(out.size()));
    if (adler != checksum)
        decompressError();
    // Dest is written only after every check has passed, so a failure leaves it untouched.
    if (Dest.write(out) != out.size())
        throw EfrxError(QStringLiteral("Stream write error"));
    return fileName;
}

QByteArray frxCompressBytes(const QByteArray &Data, const QString &FileName)
{
    QByteArray out;
    const uLong adler = adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(Data.constData()),
                                uInt(Data.size()));
    // Flag 8 marks the stored file name, which is present only when a name is given.
    out.append(char(31)).append(char(139)).append(char(8)).append(char(FileName.isEmpty() ? 0 : 8));
    // The checksum is written most significant byte first, the order frxDecompressStream reads it
    // back in.
    out.append(char(adler >> 24)).append(char(adler >> 16)).append(char(adler >> 8)).append(char(adler));
    // Gzip's XFL byte 2 marks maximum compression, and OS 255 means unknown.
    out.append(char(2)).append(char(255));
    if (!FileName.isEmpty())
        out.append(FileName.toLatin1()).append('\0');

    z_stream zs{};
    // Level 9 with raw deflate (negative window bits), mirroring the inflate settings.
    deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    zs.next_in = const_cast<Bytef *>(reinterpret_cast<const Bytef *>(Data.constData()));
    zs.avail_in = uInt(Data.size());
    char chunk[65536];
    int ret;
    // Z_FINISH is repeated, draining up to 64 KiB per pass, until deflate stops returning Z_OK.
    do {
        zs.next_out = reinterpret_cast<Bytef *>(chunk);
        zs.avail_out = sizeof chunk;
        ret = deflate(&zs, Z_FINISH);
        out.append(chunk, qsizetype(sizeof chunk - zs.avail_out));
    } while (ret == Z_OK);
    deflateEnd(&zs);

    // The gzip trailer holds the CRC-32 and the size modulo 2^32, both little-endian.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(Data.constData()),
                            uInt(Data.size()));
    const quint32 isize = quint32(Data.size());
    for (int i = 0; i < 4; ++i)
        out.append(char(crc >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        out.append(char(isize >> (8 * i)));
    return out;
}

void frxCompressStream(QIODevice &Source, QIODevice &Dest, const QString &FileName)
{
    const QByteArray packed = frxCompressBytes(Source.readAll(), FileName);
    if (Dest.write(packed) != packed.size())
        throw EfrxError(QStringLiteral("Stream write error"));
}

// ---- Pictures -----------------------------------------------------------------------

QImage frxMakeDisabledImage(const QImage &Bitmap)
{
    QImage img = Bitmap.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int avg = (qRed(line[x]) + qGreen(line[x]) + qBlue(line[x])) / 3;
            // For red (255,0,0): avg 85, 85/3 rounds to 28, giving grey 178. White gives 235 and
            // black 150.
            const int g = std::min(255, int(std::nearbyint(avg / 3.0)) + 150);
            line[x] = qRgb(g, g, g);
        }
    }
    return img;
}

void frxAssignImages(const QImage &Bitmap, int dx, int dy, TfrxImageList *DisabledList, TfrxImageList &List)
{
    // Non-positive tile sizes or a null bitmap add nothing.
    if (dx <= 0 || dy <= 0 || Bitmap.isNull())
        return;
    const QImage bmp = Bitmap.convertToFormat(QImage::Format_RGB32);
    // Partial tiles at the right and bottom edges are dropped: a 40-pixel-wide strip with dx 16
    // gives tiles at x 0 and 16 only.
    for (int y = 0; y + dy <= bmp.height(); y += dy) {
        for (int x = 0; x + dx <= bmp.width(); x += dx) {
            const QImage tile = bmp.copy(x, y, dx, dy);
            const QRgb p = tile.pixel(0, dy - 1);
            const TColor mask = frxRGB(qRed(p), qGreen(p), qBlue(p));
            List.Add(tile, mask);
            if (DisabledList) {
                const QImage grey = frxMakeDisabledImage(tile);
                // The greyed tile takes its own bottom-left pixel as mask, which is the grey of
                // the original mask pixel.
                const QRgb g = grey.pixel(0, dy - 1);
                DisabledList->Add(grey, frxRGB(qRed(g), qGreen(g), qBlue(g)));
            }
        }
    }
}

QByteArray frxEncodeBmp24(const QImage &Image)
{
    const QImage img = Image.convertToFormat(QImage::Format_RGB32);
    const int w = img.width(), h = img.height();
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, padded to 16.
    const int rowSize = (w * 3 + 3) & ~3;
    const quint32 pixelBytes = quint32(rowSize) * quint32(h);
    QByteArray out;
    auto u16 = [&](quint32 v) { out.append(char(v)).append(char(v >> 8)); };
    auto u32 = [&](quint32 v) { u16(v & 0xFFFF); u16(v >> 16); };
    out.append("BM");
    // 54 is the 14-byte file header plus the 40-byte info header.
    u32(54 + pixelBytes);
    u32(0);
    u32(54);
    u32(40);
    u32(quint32(w));
    // A positive height means rows are stored bottom-up, which is why the loop below starts at
    // h-1.
    u32(quint32(h));
    u16(1);
    u16(24);
    // Compression 0 is uncompressed RGB.
    u32(0);
    u32(pixelBytes);
    // 3780 pixels per metre is about 96 dots per inch.
    u32(3780);
    u32(3780);
    u32(0);
    u32(0);
    for (int y = h - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < w; ++x)
            out.append(char(qBlue(line[x]))).append(char(qGreen(line[x]))).append(char(qRed(line[x])));
        for (int k = w * 3; k < rowSize; ++k)
            out.append('\0');
    }
    return out;
}
