#pragma once

// The string table of the report engine (TfrxResources, reached through
// frxResources()), its language files, the pictures of the preview toolbar
// and the mouse pointers of the preview.
//
// Every text the engine shows is looked up here by key. The built-in English
// table is an XML document (root "Resources" with a CodePage attribute,
// children "StrRes" with Name and Text); language files "*.frc" in the same
// form, in the program's folder, are loaded over it key by key.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "common/frxErrors.h"
#include "common/frxUnicodeUtils.h"
#include "platform/frxColor.h"

class QCursor;
class QIODevice;
class QObject;

// A stream that is not a valid compressed picture ("Stream decompress error").
class EfrxDecompressError : public EfrxError
{
public:
    using EfrxError::EfrxError;
};

// A list of equally sized pictures, each drawn with its mask colour left out.
class TfrxImageList
{
public:
    TfrxImageList(int width = 16, int height = 16) : FWidth(width), FHeight(height) {}

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Count() const { return int(FBitmaps.size()); }
    void Clear();
    // Appends a copy of Bitmap; pixels of MaskColor are transparent.
    void Add(const QImage &Bitmap, TColor MaskColor);
    // The picture as stored (opaque, 24-bit colours).
    QImage Bitmap(int Index) const;
    TColor MaskColor(int Index) const;
    // The picture with its mask colour made transparent (ARGB32).
    QImage Image(int Index) const;

private:
    int FWidth, FHeight;
    QList<QImage> FBitmaps;
    QList<QImage> FImages;
    QList<TColor> FMasks;
};

// The script interpreter's message texts. Their values before any table is
// loaded are the built-in English ones; UpdateFSResources copies the table's
// texts into them.
struct TfsResourceStrings
{
    QString SLangNotFound = QStringLiteral("Language '%s' not found");
    QString SInvalidLanguage = QStringLiteral("Invalid language definition");
    QString SIdRedeclared = QStringLiteral("Identifier redeclared: ");
    QString SUnknownType = QStringLiteral("Unknown type: ");
    QString SIncompatibleTypes = QStringLiteral("Incompatible types");
    QString SIdUndeclared = QStringLiteral("Undeclared identifier: ");
    QString SClassRequired = QStringLiteral("Class type required");
    QString SIndexRequired = QStringLiteral("Index required");
    QString SStringError = QStringLiteral("Strings do not have properties or methods");
    QString SClassError = QStringLiteral("Class %s does not have a default property");
    QString SArrayRequired = QStringLiteral("Array type required");
    QString SVarRequired = QStringLiteral("Variable required");
    QString SNotEnoughParams = QStringLiteral("Not enough actual parameters");
    QString STooManyParams = QStringLiteral("Too many actual parameters");
    QString SLeftCantAssigned = QStringLiteral("Left side cannot be assigned to");
    QString SForError = QStringLiteral("For loop variable must be numeric variable");
    QString SEventError = QStringLiteral("Event handler must be a procedure");
};
TfsResourceStrings &fsResourceStrings();

// The largest string table (language file) that is read: 4 MB, some hundred
// times the built-in table.
inline constexpr qint64 frxMaxLanguageFileSize = 4 * 1024 * 1024;

class TfrxResources
{
public:
    // Loads the built-in table and lists the language files.
    TfrxResources();
    ~TfrxResources();
    TfrxResources(const TfrxResources &) = delete;
    TfrxResources &operator=(const TfrxResources &) = delete;

    // The text of a key (keys compare without regard to case); an unknown
    // key yields the key itself; a leading "!" of the result is dropped.
    QString Get(const QString &StrName) const;
    // A new key is appended; an existing key gets the new text in place.
    void AddW(const QString &Ref, const QString &Str);
    void Add(const QString &Ref, const QString &Str) { AddW(Ref, Str); }
    // Each line key=text adds a row; lines with an empty key or text, or
    // without "=", are skipped.
    void AddStrings(const QString &Str);
    // Loads a table document held in memory.
    void AddXML(const QByteArray &Str);
    // Loads a table file when it exists; nothing otherwise.
    void LoadFromFile(const QString &FileName);
    // Reads a table document. A malformed document, one larger than
    // frxMaxLanguageFileSize, or a missing or non-numeric CodePage, raises
    // and leaves the table as it was. A root
    // not named "Resources" adds nothing. Then UpdateFSResources.
    void LoadFromStream(QIODevice &Stream);
    // Loads the language file Name + ".frc" (found without regard to case)
    // of the folders the list was built from (the program's data folders,
    // frxProgramDataFolders, by default), the first folder that has one;
    // false when there is none.
    bool LoadLanguage(const QString &Name);
    void Clear();
    int Count() const { return int(FNames.size()); }
    // Keys in the order they were first added.
    QStringList Keys() const { return FKeys; }
    int CodePage() const { return FCP; }

    // Copies the 17 script message texts (fsResourceStrings()) from the
    // table and runs the hooks registered below.
    void UpdateFSResources();
    // Called at the end of every UpdateFSResources; returns an id for
    // RemoveUpdateHook.
    int AddUpdateHook(std::function<void()> hook);
    void RemoveUpdateHook(int id);

    // Names of the "*.frc" files of the folders (the program's data folders
    // by default: its own folder, then its installed data folder): lower
    // case with the first letter upper case, without the extension, sorted,
    // each name once.
    const QStringList &Languages() const { return FLanguages; }
    void BuildLanguagesList();
    void BuildLanguagesList(const QString &Folder);
    void BuildLanguagesList(const QStringList &Folders);

    const QString &HelpFile() const { return FHelpFile; }
    void SetHelpFile(const QString &v) { FHelpFile = v; }
    // The file the help command opens: HelpFile in the first of the program's
    // data folders that has it (the program's folder + HelpFile when none).
    QString HelpPath(const QObject *Sender) const;
    // Opens the help file with the desktop's viewer when it exists.
    void Help(const QObject *Sender);

    // The 25 toolbar pictures of the preview (16 x 16), read from the
    // program resource "PreviewButtons" on first request.
    TfrxImageList &GetPreviewButtonImages();
    TfrxImageList &PreviewButtonImages() { return GetPreviewButtonImages(); }
    // How often the resource was read (once at most, normally).
    int PreviewButtonReads() const { return FPreviewButtonReads; }
    void SetPreviewButtonImages(const QImage &Images, bool Clear = true);
    // Design-time lists; this program holds none of their resources.
    TfrxImageList &MainButtonImages() { return FMainButtonImages; }
    TfrxImageList &DisabledButtonImages() { return FDisabledButtonImages; }
    TfrxImageList &ObjectImages() { return FObjectImages; }
    TfrxImageList &WizardImages() { return FWizardImages; }
    void SetMainButtonImages(const QImage &Images, bool Clear = true);
    void SetObjectImages(const QImage &Images, bool Clear = true);
    void SetWizardImages(const QImage &Images, bool Clear = true);

private:
    void LoadBuiltIn();

    QHash<QString, int> FNames; // case-folded key -> index in FValues
    QStringList FKeys;
    TfrxWideStrings FValues;
    int FCP = 0;
    QStringList FLanguages;
    QStringList FLanguagesFolders;
    QString FHelpFile = QStringLiteral("VUVezi.chm");
    TfrxImageList FPreviewButtonImages;
    TfrxImageList FMainButtonImages;
    TfrxImageList FDisabledButtonImages;
    TfrxImageList FObjectImages;
    TfrxImageList FWizardImages{32, 32};
    int FPreviewButtonReads = 0;
    QList<std::pair<int, std::function<void()>>> FHooks;
    int FNextHookId = 1;
};

// The one table of the program, created on first call.
TfrxResources &frxResources();
// Frees the table (program exit); the next frxResources() makes a new one.
void frxFreeResources();
// frxResources().Get of the decimal text of ID.
QString frxGet(int ID);

// The built-in English table (an XML document, UTF-8).
const char *frxBuiltInStrings();

// ---- Program resources ----------------------------------------------------------

// Raw data resources built into the program, by name (names compare without
// regard to case). Raises EfrxError "Resource NAME not found" for others.
QByteArray frxFindResource(const QString &Name);

// The compressed picture format of the resources: one gzip member whose
// modification-time field holds the Adler-32 checksum of the uncompressed
// data (most significant byte first), optionally with a stored file name.
// frxDecompressStream reads Source from its current position, checks the
// header, the deflate data, the checksum and the trailer, writes the data
// to Dest and returns the stored file name. Anything else (truncated,
// foreign or corrupt data, or more than MaxSize bytes of output) raises
// EfrxDecompressError with the text of "clDecompressError"; nothing is
// written to Dest then.
QString frxDecompressStream(QIODevice &Source, QIODevice &Dest, qint64 MaxSize = 256 * 1024 * 1024);
void frxCompressStream(QIODevice &Source, QIODevice &Dest, const QString &FileName = QString());
QByteArray frxCompressBytes(const QByteArray &Data, const QString &FileName = QString());

// Cuts Bitmap into dx x dy tiles, left to right then row by row, while a
// tile lies inside the bitmap; each is appended to List with its
// bottom-left pixel as mask colour, and a greyed copy to DisabledList when
// given.
void frxAssignImages(const QImage &Bitmap, int dx, int dy, TfrxImageList *DisabledList, TfrxImageList &List);
// Every pixel becomes the grey min(255, round(((r + g + b) div 3) / 3) + 150).
QImage frxMakeDisabledImage(const QImage &Bitmap);

// The artwork of the preview toolbar: 400 x 16, 25 pictures on silver.
QImage frxDrawPreviewButtons();
// The strip as a 24-bit BMP file.
QByteArray frxEncodeBmp24(const QImage &Image);

// ---- Mouse pointers -------------------------------------------------------------

constexpr int crHand = 150;
constexpr int crZoom = 151;
constexpr int crFormat = 152;
// The pointer of a cursor number: crHand, crZoom, crFormat from the
// program's own pictures, the others from Qt's shapes by the host's
// numbering (0 default, -2 cross, -21 hand point, ...).
QCursor frxCursor(int Id);
// The 32 x 32 picture of one of our pointers ("frxHAND", "frxZOOM",
// "frxFORMAT") and its hot spot.
QImage frxCursorImage(int Id, int *HotX = nullptr, int *HotY = nullptr);
