#pragma once

// Small services shared by the whole report engine: error helpers,
// locale-independent reading of numbers, the page-range parser, separated
// lists, hexadecimal and CRC-32 handling of streams, rectangle areas,
// temporary files, the program's folder and character sets.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "common/frxErrors.h"
#include "platform/frxColor.h"

class QIODevice;
class QImage;
class QPicture;
class QRect;
class TfrxCanvas;

// ---- Errors -----------------------------------------------------------------

// How a report reports the errors of a load or a run.
enum TfrxSilentMode : std::uint8_t { simMessageBoxes, simSilent, simReThrow };

// Modal message box with Text, the caption of string-table key "mbError" and
// an error icon, shown through the program's prompts object (frxPrompts.h).
void frxErrorMsg(const QString &Text);

// simMessageBoxes -> frxErrorMsg(Msg); simSilent -> nothing; simReThrow ->
// raises EfrxError(Msg). The report passes its EngineOptions.NewSilentMode.
void frxCommonErrorHandler(TfrxSilentMode mode, const QString &Msg);

// ---- Numbers ----------------------------------------------------------------

// Every "," and "." is a decimal separator, every space is removed; then the
// text must be a decimal number ([sign] digits [sep digits] [e [sign] digits]).
// Raises EConvertError "'S' is not a valid floating point value" otherwise.
double frxStrToFloat(const QString &S);
// A whole number as its shortest decimal text ("3", "-7", "1E20"); any other
// value with two decimals ("2.50"), with the decimal separator of the format
// settings (frxFormat.h).
QString frxFloatToStr(double d);

// Strict decimal integer ([+|-]digits, surrounding spaces allowed). Raises
// EConvertError "'S' is not a valid integer value".
int frxStrToInt(const QString &S);

// ---- Lists ------------------------------------------------------------------

// Page-range text such as "1,3,5-12" into decimal page numbers, in the order
// written, duplicates kept. Spaces are ignored; an empty text gives an empty
// list (all pages); a trailing "-" runs to Total. Ranges are expanded only
// within 1 .. Total. A piece that is not a decimal integer raises
// EConvertError.
void frxParsePageNumbers(const QString &PageNumbers, QStringList &List, int Total);

// The pieces of Text between Comma characters. An empty piece between two
// separators or at the start is kept; a separator at the end adds no piece;
// an empty text gives no pieces.
void frxSetCommaText(const QString &Text, QStringList &List, QChar Comma = u';');

// ---- Streams ----------------------------------------------------------------

// The whole stream from its start as hexadecimal, two upper-case digits per
// byte. The stream is left at its end.
QString frxStreamToString(QIODevice &Stream);
// length(S) div 2 bytes decoded from hexadecimal, written at the start of
// the stream. Raises EConvertError for a character that is not a hex digit
// (nothing is written then).
void frxStringToStream(const QString &S, QIODevice &Stream);
QByteArray frxHexToBytes(const QString &S);
QString frxBytesToHex(const QByteArray &Bytes);

// CRC-32 (IEEE 802.3) of all bytes from the start of the stream to its end;
// the stream position is restored.
std::uint32_t frxStreamCRC32(QIODevice &Stream);
std::uint32_t frxCRC32(const QByteArray &Bytes);

// ---- Rectangles -------------------------------------------------------------

class TfrxRectArea
{
public:
    double Left = 0, Top = 0, Right = 0, Bottom = 0;

    TfrxRectArea() = default;
    TfrxRectArea(double ALeft, double ATop, double ARight, double ABottom)
        : Left(ALeft), Top(ATop), Right(ARight), Bottom(ABottom) {}
    // From a report component: absolute left and top, absolute left + width,
    // absolute top + height.
    template <class C>
    static TfrxRectArea FromComponent(const C &c)
    {
        return TfrxRectArea(c.AbsLeft(), c.AbsTop(), c.AbsLeft() + c.Width(), c.AbsTop() + c.Height());
    }

    // True when the horizontal extents overlap by more than 0.0001 (areas
    // that only touch do not intercept).
    bool InterceptsX(const TfrxRectArea &A) const;
    bool InterceptsY(const TfrxRectArea &A) const;
    // The common horizontal extent (Top = Bottom = 0), or none.
    std::optional<TfrxRectArea> InterceptX(const TfrxRectArea &A) const;
    // The common vertical extent (Left = Right = 0), or none.
    std::optional<TfrxRectArea> InterceptY(const TfrxRectArea &A) const;

    static double Max(double a, double b) { return a > b ? a : b; }
    static double Min(double a, double b) { return a < b ? a : b; }
};

// ---- Files ------------------------------------------------------------------

// Creates a new empty file whose name begins with "fr" in TempDir, or in the
// system's temporary folder when TempDir is empty or does not exist; returns
// its full name. Raises EfrxError when no file can be created.
QString frxCreateTempFile(const QString &TempDir);
// The system's temporary folder, with a trailing separator.
QString frxSystemTempDir();

// The full file name of the running program; its folder with a trailing
// path separator.
QString GetAppFileName();
QString GetAppPath();

// Folders that hold the program's read-only data (layouts, language files,
// help), each with a trailing separator, in the order they are searched: the
// program's own folder (a build tree, or a copy unpacked in one folder),
// then "../share/<project>/" beside it, where an installed program finds
// its data (/usr/bin/frx -> /usr/share/vodcert/). Only folders that exist.
QStringList frxProgramDataFolders();
// The same for a program whose folder is `programFolder`.
QStringList frxProgramDataFolders(const QString &programFolder);
// The first of those folders holding the regular file `relative` (a path
// such as "layouts/certificate.fr3"): its full name, or empty when none has
// it. Names that climb out of the folder ("..") are refused.
QString frxFindProgramDataFile(const QString &relative);
// The same search through `folders`.
QString frxFindProgramDataFile(const QString &relative, const QStringList &folders);

// ---- Character sets ---------------------------------------------------------

// Font character set -> code page: 1 (default) -> the system code page,
// 77 (Macintosh) -> 2, 255 (OEM) -> 1, the others by the character-set
// table (0 -> 1252, 204 -> 1251, 238 -> 1250, ...). An unknown character set
// raises EfrxError.
int CharSetToCodePage(int Charset);
// Locale identifier of a character set (1049 for 204, ...); any other
// character set gives the locale identifier of the current locale.
int GetLocalByCharSet(int Charset);
// 8-bit text <-> UTF-16 through CodePage, or through
// CharSetToCodePage(Charset) when CodePage is 0. A code page without a
// conversion table raises EfrxError.
QString AnsiToUnicode(const QByteArray &S, int Charset, int CodePage = 0);
QByteArray _UnicodeToAnsi(const QString &WS, int Charset, int CodePage = 0);

// ---- Pictures ---------------------------------------------------------------

// A picture to draw: an image (bitmaps, and pictures decoded from JPEG or
// PNG, with IsBitmap false for the latter) or a metafile.
struct TfrxGraphic
{
    const QImage *Image = nullptr;
    const QPicture *Metafile = nullptr;
    bool IsBitmap = true;
};

// The image with every pixel of TransparentColor made fully transparent
// (ARGB32); clNone leaves it opaque as it is.
QImage frxMaskedImage(const QImage &Bitmap, TColor TransparentColor);
// Draws Graphic stretched into ARect. A metafile is played into ARect. An
// image is drawn smoothly when printing or Smooth; with Transparent, the
// pixels of TransparentColor are left out (by an alpha mask, so the result
// is the same on screen, printer and PDF). The canvas brush becomes white.
void frxDrawGraphic(TfrxCanvas &Canvas, const QRect &ARect, const TfrxGraphic &Graphic, bool IsPrinting,
                    bool Smooth, bool Transparent, TColor TransparentColor);
// Bitmap stretched into ARect without its pixels of TransparentColor.
// UseDIB (printing) scales smoothly.
void frxDrawTransparentBitmap(TfrxCanvas &Canvas, const QRect &ARect, const QImage &Bitmap,
                              TColor TransparentColor, bool UseDIB);
// Bitmap unscaled at (X, Y), without the pixels of the colour of its
// bottom-left pixel.
void frxDrawTransparent(TfrxCanvas &Canvas, int X, int Y, const QImage &Bitmap);
