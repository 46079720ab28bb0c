/*
 * Shared helpers for the report code: error reporting by silent mode, strict number parsing,
 * page-range and delimited-list splitting, hex and CRC32 handling of streams, rectangle overlap,
 * temporary and program-data files, character-set to code-page mapping, and drawing pictures with
 * a transparent colour. The functions keep no shared state. They mostly stand alone, with a few
 * chains. Page lists are parsed through frxStrToInt, stream text goes through the hex pair,
 * data-file lookup runs through the folder list and the application path, and graphic drawing
 * funnels into frxDrawTransparentBitmap and frxMaskedImage. Bad text raises EConvertError; stream,
 * file and charset failures raise EfrxError.
 */
#include "common/frxUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QPainter>
#include <QPicture>
#include <QTemporaryFile>
#include <charconv>
#include <cmath>
#include <limits>
#include <zlib.h>

#include "common/frxCodePages.h"
#include "common/frxFormat.h"
#include "common/frxRes.h"
#include "platform/frxCanvas.h"
#include "platform/frxPrompts.h"

// ---- Errors -----------------------------------------------------------------

void frxErrorMsg(const QString &Text)
{
    // The box has only an OK button, and its title comes from the "mbError" resource.
    frxMessageBox(Text, frxResources().Get(QStringLiteral("mbError")), TfrxMsgIcon::Error, mbOK, mbOK);
}

void frxCommonErrorHandler(TfrxSilentMode mode, const QString &Msg)
{
    // A mode value outside these three cases falls out of the switch, so the message is dropped
    // like simSilent.
    switch (mode) {
    case simMessageBoxes:
        frxErrorMsg(Msg);
        break;
    case simSilent:
        break;
    case simReThrow:
        throw EfrxError(Msg);
    }
}

// ---- Numbers ----------------------------------------------------------------

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// [sign] digits [. digits] [e [sign] digits], with at least one mantissa digit.
bool isDecimalNumber(const QString &s)
{
    // Accepts forms such as "1.", ".5" and "-3e+2"; rejects ".", "e5", "1e" and "1.2.3".
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && isDigit(s[i]))
        ++i, ++digits;
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && isDigit(s[i]))
            ++i, ++digits;
    }
    // Integer and fraction digits are counted together, so "." alone fails while ".5" and "5."
    // pass.
    if (digits == 0)
        return false;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        qsizetype ed = 0;
        while (i < n && isDigit(s[i]))
            ++i, ++ed;
        if (ed == 0)
            return false;
    }
    // Any leftover character, such as a second dot, makes the whole text invalid.
    return i == n;
}

} // namespace

// All spaces are dropped and commas become points, so "1 234,5" reads as 1234.5, while "1,234.5"
// becomes "1.234.5" and is rejected.
double frxStrToFloat(const QString &S)
{
    QString t;
    t.reserve(S.size());
    for (QChar c : S) {
        if (c == u' ')
            continue;
        t += (c == u',') ? QChar(u'.') : c;
    }
    // Checking the form first keeps out texts that std::from_chars would still accept, such as
    // "inf" or "nan".
    if (!isDecimalNumber(t))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(S));
    QByteArray a = t.toLatin1();
    const char *b = a.constData();
    // std::from_chars does not take a leading plus sign, so it is stepped over after validation.
    if (*b == '+')
        ++b;
    double v = 0;
    auto [ptr, ec] = std::from_chars(b, a.constData() + a.size(), v);
    // A magnitude below 1 is taken as underflow and read as zero; "1e-400" gives 0.0, while
    // "1e400" is infinite and raises.
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is an error.
        bool ok = false;
        const double approx = QLocale::c().toDouble(t.startsWith(u'+') ? t.mid(1) : t, &ok);
        if (std::isfinite(approx) && std::fabs(approx) < 1)
            return 0.0;
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(S));
    }
    // The whole text must be consumed, not just a valid prefix.
    if (ec != std::errc() || ptr != a.constData() + a.size())
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(S));
    return v;
}

QString frxFloatToStr(double d)
{
    // Whole finite numbers go through FloatToStr; fractions, infinities and NaN go through Format
    // with the pattern "%2.2f".
    if (std::isfinite(d) && std::trunc(d) == d)
        return FloatToStr(d);
    return Format(QStringLiteral("%2.2f"), {d});
}

int frxStrToInt(const QString &S)
{
    // Surrounding whitespace is trimmed, at most one sign is allowed, and only ASCII digits
    // follow; an empty text or a lone sign raises.
    const QString t = S.trimmed();
    qsizetype i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        neg = t[i] == u'-';
        ++i;
    }
    if (i >= t.size())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
    qint64 v = 0;
    for (; i < t.size(); ++i) {
        if (!isDigit(t[i]))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
        v = v * 10 + (t[i].unicode() - u'0');
        // Stopping once the value passes INT_MAX + 1 keeps the 64-bit sum from overflowing, yet
        // still lets "-2147483648" through.
        if (v > qint64(std::numeric_limits<int>::max()) + 1)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
    }
    if (neg)
        v = -v;
    // After the sign is applied, "2147483648" is rejected while "-2147483648" fits.
    if (v > std::numeric_limits<int>::max())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
    return int(v);
}

// ---- Lists ------------------------------------------------------------------

void frxParsePageNumbers(const QString &PageNumbers, QStringList &List, int Total)
{
    // With Total 10, "1, 3-5" gives 1, 3, 4, 5, and "8-" becomes "8-10", giving 8, 9, 10.
    List.clear();
    QString s = PageNumbers;
    s.remove(u' ');
    if (s.isEmpty())
        return;
    if (s.endsWith(u'-'))
        s += QString::number(Total);
    // The added comma closes the last piece inside the loop.
    s += u',';

    QStringList result;
    qsizetype pieceStart = 0;
    bool rangePending = false;
    int rangeStart = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c != u'-' && c != u',')
            continue;
        const QString piece = s.mid(pieceStart, i - pieceStart);
        pieceStart = i + 1;
        // Each piece must be an integer, so "1,,2" or a leading "-3" (whose first piece is empty)
        // raises EConvertError and leaves List empty.
        const int n = frxStrToInt(piece);
        if (c == u'-') {
            rangeStart = n;
            rangePending = true;
            continue;
        }
        if (rangePending) {
            // Only pages that exist are listed: a range never runs past 1 .. Total.
            const int from = std::max(rangeStart, 1);
            const int to = std::min(n, Total);
            for (int p = from; p <= to; ++p)
                result.append(QString::number(p));
        } else {
            result.append(QString::number(n));
        }
        rangePending = false;
    }
    List = std::move(result);
}

// No quoting is applied, so "a,,b" gives "a", "", "b" and ",a" gives "", "a".
void frxSetCommaText(const QString &Text, QStringList &List, QChar Comma)
{
    List.clear();
    if (Text.isEmpty())
        return;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text.at(i) == Comma) {
            List.append(Text.mid(start, i - start));
            start = i + 1;
        }
    }
    // A text ending in Comma adds no empty last item, so "a," gives just "a".
    if (start < Text.size())
        List.append(Text.mid(start));
}

// ---- Streams ----------------------------------------------------------------

QString frxBytesToHex(const QByteArray &Bytes)
{
    // Each byte becomes two upper-case digits, high nibble first: byte 0x3C gives "3C".
    static const char digits[] = "0123456789ABCDEF";
    QString r(Bytes.size() * 2, Qt::Uninitialized);
    QChar *d = r.data();
    for (qsizetype i = 0; i < Bytes.size(); ++i) {
        const uchar b = uchar(Bytes.at(i));
        d[2 * i] = QLatin1Char(digits[b >> 4]);
        d[2 * i + 1] = QLatin1Char(digits[b & 15]);
    }
    return r;
}

QByteArray frxHexToBytes(const QString &S)
{
    auto hexValue = [&](qsizetype i) {
        const char16_t c = S.at(i).unicode();
        if (c >= u'0' && c <= u'9')
            return int(c - u'0');
        if (c >= u'A' && c <= u'F')
            return int(c - u'A' + 10);
        if (c >= u'a' && c <= u'f')
            return int(c - u'a' + 10);
        throw EConvertError(QStringLiteral("Invalid hexadecimal text at position %1").arg(i + 1));
    };
    // Either letter case is accepted. With an odd length the last character is ignored, so "ABC"
    // gives one byte, and a bad character raises with its 1-based position.
    const qsizetype n = S.size() / 2;
    QByteArray r(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        r[i] = char((hexValue(2 * i) << 4) | hexValue(2 * i + 1));
    return r;
}

QString frxStreamToString(QIODevice &Stream)
{
    // Both conversions work from position 0 whatever the current position is; reading runs to the
    // end of the device.
    if (!Stream.seek(0))
        throw EfrxError(QStringLiteral("Stream read error"));
    return frxBytesToHex(Stream.readAll());
}

void frxStringToStream(const QString &S, QIODevice &Stream)
{
    const QByteArray bytes = frxHexToBytes(S);
    // A failed seek or a short write raises EfrxError.
    if (!Stream.seek(0) || Stream.write(bytes) != bytes.size())
        throw EfrxError(QStringLiteral("Stream write error"));
}

std::uint32_t frxCRC32(const QByteArray &Bytes)
{
    // Data is fed in chunks of at most 1 GiB because zlib's uInt length can be narrower than
    // qsizetype.
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto *p = reinterpret_cast<const Bytef *>(Bytes.constData());
    qsizetype left = Bytes.size();
    while (left > 0) {
        const uInt chunk = uInt(std::min<qsizetype>(left, 1 << 30));
        crc = crc32(crc, p, chunk);
        p += chunk;
        left -= chunk;
    }
    return std::uint32_t(crc);
}

std::uint32_t frxStreamCRC32(QIODevice &Stream)
{
    // The whole stream from 0 is hashed, and the old position is restored afterwards. A read error
    // ends the loop just as end of data does.
    const qint64 pos = Stream.pos();
    if (!Stream.seek(0))
        throw EfrxError(QStringLiteral("Stream read error"));
    uLong crc = crc32(0L, Z_NULL, 0);
    char buf[65536];
    for (;;) {
        const qint64 got = Stream.read(buf, sizeof buf);
        if (got <= 0)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef *>(buf), uInt(got));
    }
    Stream.seek(pos);
    return std::uint32_t(crc);
}

// ---- Rectangles -------------------------------------------------------------

bool TfrxRectArea::InterceptsX(const TfrxRectArea &A) const
{
    // A 0.0001 tolerance means edges that only touch do not count: [0,10] and [10,20] do not
    // overlap.
    return A.Left < Right - 0.0001 && A.Right > Left + 0.0001;
}

bool TfrxRectArea::InterceptsY(const TfrxRectArea &A) const
{
    return A.Top < Bottom - 0.0001 && A.Bottom > Top + 0.0001;
}

std::optional<TfrxRectArea> TfrxRectArea::InterceptX(const TfrxRectArea &A) const
{
    if (!InterceptsX(A))
        return std::nullopt;
    // Only the horizontal span of the overlap is filled in; the two vertical fields are 0.
    return TfrxRectArea(Max(A.Left, Left), 0, Min(A.Right, Right), 0);
}

std::optional<TfrxRectArea> TfrxRectArea::InterceptY(const TfrxRectArea &A) const
{
    if (!InterceptsY(A))
        return std::nullopt;
    return TfrxRectArea(0, Max(A.Top, Top), 0, Min(A.Bottom, Bottom));
}

// ---- Files ------------------------------------------------------------------

QString frxSystemTempDir()
{
    // A trailing '/' is ensured, so callers can append a file name directly.
    QString d = QDir::tempPath();
    if (!d.endsWith(u'/'))
        d += u'/';
    return d;
}

QString frxCreateTempFile(const QString &TempDir)
{
    QString dir = TempDir;
    // A folder that does not exist falls back to the system's temporary folder.
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = frxSystemTempDir();
    if (!dir.endsWith(u'/'))
        dir += u'/';
    // QTemporaryFile replaces XXXXXX with unique characters.
    QTemporaryFile f(dir + QStringLiteral("frXXXXXX.tmp"));
    // With auto-remove off, the file stays after f is destroyed, so the returned absolute path
    // exists and the caller must delete it.
    f.setAutoRemove(false);
    if (!f.open())
        throw EfrxError(QStringLiteral("Cannot create a temporary file in \"%1\". %2").arg(dir, f.errorString()));
    const QString name = QFileInfo(f.fileName()).absoluteFilePath();
    f.close();
    return name;
}

QString GetAppFileName()
{
    // Without an application object the /proc/self/exe link is resolved; where it does not exist
    // the result is empty.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString GetAppPath()
{
    QString d = QFileInfo(GetAppFileName()).absolutePath();
    if (!d.endsWith(u'/'))
        d += u'/';
    return d;
}

QStringList frxProgramDataFolders()
{
    return frxProgramDataFolders(GetAppPath());
}

QStringList frxProgramDataFolders(const QString &programFolder)
{
    // The candidates are the program folder, then ../share/FRX_DATA_NAME beside it, in search
    // order. Only existing folders are kept, duplicates are dropped, and each ends with '/'.
    QString app = QDir::cleanPath(QFileInfo(programFolder).absoluteFilePath());
    if (!app.endsWith(u'/'))
        app += u'/';
    QStringList result;
    const QStringList candidates = {
        app, QDir::cleanPath(app + QStringLiteral("../share/") + QStringLiteral(FRX_DATA_NAME)) + u'/'};
    for (const QString &c : candidates)
        if (QFileInfo(c).isDir() && !result.contains(c))
            result.append(c);
    return result;
}

QString frxFindProgramDataFile(const QString &relative)
{
    return frxFindProgramDataFile(relative, frxProgramDataFolders());
}

QString frxFindProgramDataFile(const QString &relative, const QStringList &folders)
{
    // Empty, absolute or ".."-containing paths are refused, so a lookup stays inside the given
    // folders; the first regular file found wins, and none gives an empty string.
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) ||
        relative.split(u'/').contains(QStringLiteral("..")))
        return QString();
    for (QString folder : folders) {
        if (!folder.endsWith(u'/'))
            folder += u'/';
        const QString path = folder + relative;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

// ---- Character sets ---------------------------------------------------------

int CharSetToCodePage(int Charset)
{
    switch (Charset) {
    case 1: return frxSystemCodePage;  // default
    case 77: return 2;                 // Macintosh
    case 255: return 1;                // OEM
    case 0: return 1252;               // ANSI
    case 2: return 42;                 // symbol
    case 128: return 932;              // Shift-JIS
    case 129: return 949;              // Hangeul
    case 130: return 1361;             // Johab
    case 134: return 936;              // GB2312
    case 136: return 950;              // Big5
    case 161: return 1253;             // Greek
    case 162: return 1254;             // Turkish
    case 163: return 1258;             // Vietnamese
    case 177: return 1255;             // Hebrew
    case 178: return 1256;             // Arabic
    case 186: return 1257;             // Baltic
    case 204: return 1251;             // Russian
    case 222: return 874;              // Thai
    case 238: return 1250;             // Eastern Europe
    // An unlisted charset raises, so AnsiToUnicode and _UnicodeToAnsi with CodePage 0 and an
    // unknown Charset throw.
    default:
        throw EfrxError(QStringLiteral("Unknown character set %1").arg(Charset));
    }
}

int GetLocalByCharSet(int Charset)
{
    // Listed charsets map to fixed locale ids; any other falls back to the current QLocale
    // language, and unlisted languages give 1033.
    switch (Charset) {
    case 128: return 1041;
    case 129: return 1042;
    case 130: return 2066;
    case 134: return 2052;
    case 136: return 3076;
    case 161: return 1032;
    case 162: return 1055;
    case 163: return 1066;
    case 177: return 1037;
    case 178: return 13313;
    case 186: return 1061;
    case 204: return 1049;
    case 222: return 1054;
    case 238: return 1029;
    default:
        break;
    }
    switch (QLocale().language()) {
    case QLocale::Russian: return 1049;
    case QLocale::Ukrainian: return 1058;
    case QLocale::German: return 1031;
    case QLocale::French: return 1036;
    case QLocale::Spanish: return 3082;
    case QLocale::Italian: return 1040;
    case QLocale::Polish: return 1045;
    default: return 1033;
    }
}

QString AnsiToUnicode(const QByteArray &S, int Charset, int CodePage)
{
    // A nonzero CodePage wins; Charset is consulted only when CodePage is 0.
    const int cp = CodePage != 0 ? CodePage : CharSetToCodePage(Charset);
    return frxAnsiToWide(S, cp);
}

QByteArray _UnicodeToAnsi(const QString &WS, int Charset, int CodePage)
{
    const int cp = CodePage != 0 ? CodePage : CharSetToCodePage(Charset);
    return frxWideToAnsi(WS, cp);
}

// ---- Pictures ---------------------------------------------------------------

QImage frxMaskedImage(const QImage &Bitmap, TColor TransparentColor)
{
    // The image is always converted to ARGB32, even when no colour is masked.
    QImage img = Bitmap.convertToFormat(QImage::Format_ARGB32);
    if (TransparentColor == clNone || img.isNull())
        return img;
    const TColor rgb = frxColorToRGB(TransparentColor);
    const QRgb key = qRgb(frxGetR(rgb), frxGetG(rgb), frxGetB(rgb)) & 0xFFFFFF;
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(line[x]) == 255 && (line[x] & 0xFFFFFF) == key)
                line[x] = 0;
    }
    return img;
}

void frxDrawTransparentBitmap(TfrxCanvas &Canvas, const QRect &ARect, const QImage &Bitmap,
                              TColor TransparentColor, bool UseDIB)
{
    if (Bitmap.isNull() || ARect.isEmpty())
        return;
    // One-bit pictures are scaled without blending (black on white keeps).
    const bool smooth = UseDIB && Bitmap.depth() > 1;
    Canvas.StretchDraw(ARect, frxMaskedImage(Bitmap, TransparentColor), clNone, smooth);
}

void frxDrawGraphic(TfrxCanvas &Canvas, const QRect &ARect, const TfrxGraphic &Graphic, bool IsPrinting,
                    bool Smooth, bool Transparent, TColor TransparentColor)
{
    // The white solid brush stays set on Canvas after return; a metafile is drawn as it is,
    // ignoring Smooth and the transparency arguments.
    TfrxCanvasBrush brush = Canvas.Brush();
    brush.Color = clWhite;
    brush.Style = TfrxBrushStyle::Solid;
    Canvas.SetBrush(brush);
    if (Graphic.Metafile) {
        Canvas.DrawPicture(ARect, *Graphic.Metafile);
        return;
    }
    if (!Graphic.Image || Graphic.Image->isNull() || ARect.isEmpty())
        return;
    const QImage &image = *Graphic.Image;
    // Printing, smoothing, or a transparent non-bitmap picture takes the flattening path; plain
    // cases go straight to the canvas below.
    if (IsPrinting || Smooth || (Transparent && !Graphic.IsBitmap)) {
        // The picture laid on its transparent colour, so that its own
        // transparent parts take that colour and are left out with it.
        QImage flat(image.size(), QImage::Format_RGB32);
        const TColor fill = TransparentColor == clNone ? clWhite : frxColorToRGB(TransparentColor);
        flat.fill(qRgb(frxGetR(fill), frxGetG(fill), frxGetB(fill)));
        {
            // The painter is scoped so that it finishes before flat is used.
            QPainter p(&flat);
            p.drawImage(0, 0, image);
        }
        if (Transparent)
            frxDrawTransparentBitmap(Canvas, ARect, flat, TransparentColor, IsPrinting || Smooth);
        else
            Canvas.StretchDraw(ARect, flat, clNone, true);
        return;
    }
    if (Transparent && Graphic.IsBitmap)
        frxDrawTransparentBitmap(Canvas, ARect, image, TransparentColor, false);
    else
        Canvas.StretchDraw(ARect, image, clNone, false);
}

void frxDrawTransparent(TfrxCanvas &Canvas, int X, int Y, const QImage &Bitmap)
{
    if (Bitmap.isNull())
        return;
    // The bottom-left pixel gives the transparent colour, with its alpha dropped; the bitmap is
    // drawn at its own size without smoothing.
    const QRgb p = Bitmap.pixel(0, Bitmap.height() - 1);
    frxDrawTransparentBitmap(Canvas, QRect(X, Y, Bitmap.width(), Bitmap.height()), Bitmap,
                             frxRGB(qRed(p), qGreen(p), qBlue(p)), false);
}
