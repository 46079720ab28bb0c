#pragma once

// The XML document under every stored format of the report engine: report
// definitions, prepared reports and the string table.
//
// It is a small dialect, not a general XML parser: a tree of elements, each
// holding its attributes as one raw text (escaped values, exactly as they
// stand in the start tag); character data between tags is ignored. The
// reader scans the bytes of a stream in blocks; the writer buffers its output.
// Large subtrees can be kept out of memory (lazy loading): an element marked
// unloadable is read again from a backing stream when it is needed, and can
// be moved out to a temporary file.

#include "common/frxErrors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>

class QIODevice;
class QFile;
class QTemporaryFile;
class TfrxXMLDocument;
class TfrxWideStrings;

// Malformed input met by the reader ("Invalid file format").
class TfrxInvalidXMLException : public EfrxError
{
public:
    TfrxInvalidXMLException();
    explicit TfrxInvalidXMLException(const QString &message) : EfrxError(message) {}
    // The same fault placed in the text: the message gains
    // " (line L, column C)". A document read from a stream that can be read
    // again raises this form.
    TfrxInvalidXMLException(const TfrxInvalidXMLException &e, int line, int column);
    // 1-based; 0 when the place is not known.
    int Line() const { return FLine; }
    int Column() const { return FColumn; }

private:
    int FLine = 0;
    int FColumn = 0;
};

// A value that cannot be converted, such as a numeric character reference
// that is not a decimal number or names no character.
class EfrxXMLConvertError : public EConvertError
{
public:
    using EConvertError::EConvertError;
};

// Deepest element nesting the reader accepts; deeper input is rejected with
// TfrxInvalidXMLException.
inline constexpr int frxXMLMaxDepth = 512;
// Longest tag (an element's name and all its attributes) the reader accepts:
// 256 MB. A longer one is rejected with TfrxInvalidXMLException before it is
// decoded, which bounds the memory one attribute can take.
inline constexpr qint64 frxXMLMaxTagLength = 256LL * 1024 * 1024;

// Attribute value escaping.
QString frxStrToXML(const QString &s);
// The same, appended to `out` (a long text is not copied once more).
void frxAppendStrToXML(QString &out, QStringView s);
// Inverse of frxStrToXML; raises EfrxXMLConvertError for a bad numeric
// character reference.
QString frxXMLToStr(const QString &s);
QString frxXMLToStr(QStringView s);
// Text of a value as stored in attribute text: integers in decimal, floats
// in the general format with a point, dates in the locale's short form,
// strings escaped, booleans "1"/"0", anything else empty.
QString frxValueToXML(const QVariant &v);

// The stream an unloaded element's offset refers to.
enum class TfrxXMLStreamKind : quint8 {
    None,    // not stored anywhere
    Loaded,  // the stream the document was loaded from with partial loading
    Temp,    // the document's temporary file
};

class TfrxXMLItem
{
public:
    TfrxXMLItem();
    explicit TfrxXMLItem(const QString &name);
    // Clears the item and removes it from its parent.
    ~TfrxXMLItem();
    TfrxXMLItem(const TfrxXMLItem &) = delete;
    TfrxXMLItem &operator=(const TfrxXMLItem &) = delete;

    const QString &Name() const { return FName; }
    void SetName(const QString &value);
    // The attribute text is kept as the UTF-8 bytes it has in a file: read
    // and written without conversion, and half the size of UTF-16 for the
    // mostly ASCII texts of report files. Text() decodes it.
    QString Text() const;
    void SetText(const QString &value);
    const QByteArray &TextBytes() const { return FText; }
    void SetTextBytes(QByteArray value);
    // Takes the bytes out of the item (which is left without attributes),
    // for a reader that has no more use for them and would rather not hold
    // a second copy of a large text.
    QByteArray TakeTextBytes();
    TfrxXMLItem *Parent() const { return FParent; }

    bool Loaded() const { return FLoaded; }
    bool Unloadable() const { return FUnloadable; }
    void SetUnloadable(bool value) { FUnloadable = value; }
    qint64 Offset() const { return FOffset; }
    TfrxXMLStreamKind OffsetStream() const { return FOffsetStream; }

    // New child appended at the end.
    TfrxXMLItem *Add();
    TfrxXMLItem *Add(const QString &name);
    // Appends / inserts Item, removing it from its previous parent first.
    void AddItem(TfrxXMLItem *item);
    void InsertItem(int index, TfrxXMLItem *item);
    // Index of the first child named Name (ignoring case), or -1.
    int Find(const QString &name) const;
    // That child, or a new child of that name appended when there is none.
    TfrxXMLItem *FindItem(const QString &name);

    int Count() const { return int(FItems.size()); }
    TfrxXMLItem *Items(int index) const;
    TfrxXMLItem *operator[](int index) const { return Items(index); }
    int IndexOf(const TfrxXMLItem *item) const;
    // Topmost ancestor (the item itself when it has no parent).
    TfrxXMLItem *Root();
    // Destroys all children; an unloadable item becomes not loaded (loading
    // it again brings back the children it had when it was last stored).
    void Clear();

    // Attribute access on Text. Prop raises EfrxXMLConvertError when the
    // stored value holds a bad numeric character reference.
    QString Prop(const QString &name) const;
    void SetProp(const QString &name, const QString &value);
    bool PropExists(const QString &name) const;
    void DeleteProp(const QString &name);

private:
    friend class TfrxXMLDocument;
    friend class TfrxXMLReader;
    friend class TfrxXMLWriter;

    void DeleteChildren();
    void DetachChild(TfrxXMLItem *item);
    void ChildrenChanged();
    void OwnChanged();

    QString FName;
    QByteArray FText; // UTF-8
    TfrxXMLItem *FParent = nullptr;
    QList<TfrxXMLItem *> FItems;
    qint64 FOffset = 0;
    TfrxXMLStreamKind FOffsetStream = TfrxXMLStreamKind::None;
    bool FLoaded = true;
    bool FUnloadable = false;
    // The element stored at FOffset holds exactly the current children.
    bool FStoredCopyCurrent = false;
};

// Reads elements from a stream, 4096 bytes at a time, from its current
// position. Used by the document; the serializer may use it to read single
// elements.
class TfrxXMLReader
{
public:
    explicit TfrxXMLReader(QIODevice *stream);
    ~TfrxXMLReader();

    // Attribute text (and names) are in the old 8-bit form (code page 1251).
    bool OldForm = false;
    // Elements marked ld="0" are left unloaded, their offsets recorded
    // against StreamKind.
    bool PartialLoading = false;
    TfrxXMLStreamKind StreamKind = TfrxXMLStreamKind::Loaded;

    // Reads the "?xml" header; returns whether it announces the old form.
    bool ReadHeader();
    // Reads one element with its children into Item. With KeepOwnTag the item
    // keeps its name and attribute text and only its children are read.
    // Returns false when the stream holds no further element (end of stream
    // or a closing tag).
    bool ReadItem(TfrxXMLItem *item, bool keepOwnTag = false);

    // Stream position just after the last byte consumed.
    qint64 Position() const { return FBufStart + FBufPos; }
    // Moves the stream back to Position() (the reader reads ahead).
    void RestorePosition();

private:
    struct Tag;
    enum class TagResult { Element, End, Eof };

    bool Fill();
    int GetByte();
    void SkipComment();
    bool ReadRawTag(Tag &tag);
    TagResult ReadElementTag(Tag &tag);
    QString DecodeName(const char *data, qsizetype len);
    // The attribute text as UTF-8: the tag's own bytes, or the old form's
    // 8-bit text converted. `own` is the reader's tag buffer when the tag
    // was collected there: it is then taken over rather than copied.
    QByteArray DecodeText(const char *data, qsizetype len, QByteArray *own) const;
    // The next child tag of the element `name`; false (after checking the
    // closing tag) at the end of its children.
    bool NextChildTag(Tag &tag, const QString &name, int depth);
    void ReadChildren(TfrxXMLItem *item, const QString &name, int depth);
    void SkipChildren(const QString &name, int depth);
    void CheckClosing(const QString &name) const;

    QIODevice *FStream;
    std::unique_ptr<char[]> FBuf;
    qsizetype FBufLen = 0;
    qsizetype FBufPos = 0;
    qint64 FBufStart = 0;
    QByteArray FTagBuf;
    QByteArray FMarkBuf;
    QString FCloseName;
    bool FCloseEof = false;
    struct NameCacheEntry { std::string key; QString value; };
    std::unique_ptr<NameCacheEntry[]> FNameCache;
};

// Writes elements to a stream through a buffer.
class TfrxXMLWriter
{
public:
    // Document is needed to write unloaded elements (they are read back
    // from their stream, written and unloaded again).
    TfrxXMLWriter(QIODevice *stream, TfrxXMLDocument *document = nullptr);
    ~TfrxXMLWriter();

    bool AutoIndent = false;

    void WriteHeader();
    void WriteItem(TfrxXMLItem *item, int level = 0);
    // Hands the buffered bytes to the stream; raises EfrxError when the
    // stream refuses them.
    void Flush();

    // Elements made on the fly (the report file writer puts an object's
    // attributes straight into the buffer): "<" + name at `level`; the
    // attributes (UTF-8, each starting with a space) go into Buffer(); then
    // either EndEmptyElement ("/>") or EndStartTag (">") and, after the
    // children, CloseElement ("</" + name + ">").
    void BeginElement(QStringView name, int level);
    void EndEmptyElement();
    void EndStartTag();
    void CloseElement(QStringView name, int level);
    QByteArray &Buffer() { return FBuf; }
    // Flushes when the buffer has grown past a block, so that a long text
    // written in pieces never sits in memory whole.
    void FlushIfFull()
    {
        if (FBuf.size() > kFlushSize)
            Flush();
    }

private:
    static constexpr qsizetype kFlushSize = 64 * 1024;
    void Put(const char *data, qsizetype len);
    void PutUtf8(QStringView s);
    void PutIndent(int level);
    void PutLineEnd();

    QIODevice *FStream;
    TfrxXMLDocument *FDocument;
    QByteArray FBuf;
};

// ---- UTF-8 attribute text -----------------------------------------------------
// Appends s as UTF-8 (a lone surrogate, which has no UTF-8 form, becomes U+FFFD).
void frxAppendUtf8(QByteArray &out, QStringView s);
// Appends s escaped (as frxStrToXML) and encoded as UTF-8, in one pass.
// A NUL is a reference in a text of up to 31 characters and a space in a
// longer one: `wholeLength` gives the length of the whole text when s is
// only a piece of it (-1: s is the whole text).
void frxAppendStrToXMLUtf8(QByteArray &out, QStringView s, qsizetype wholeLength = -1);
// Decodes an escaped UTF-8 attribute value (as frxXMLToStr of its text).
QString frxXMLToStr(QByteArrayView utf8);
// The same, into `lines` (emptied first) split as TfrxWideStrings splits a
// text (at CR, LF or U+2028; CR LF and the like count once; no line after a
// final break), without holding the whole text at once. A bad reference
// raises with `lines` partly filled. With `giveBackBytes` the bytes of
// `utf8` belong to the caller, who never reads them again: the memory pages
// behind the decoding are handed back to the system as it goes, so that a
// long text is not held both as bytes and as lines (the bytes read as zeros
// afterwards; they stay allocated until their owner frees them).
void frxXMLToLines(QByteArrayView utf8, TfrxWideStrings &lines, bool giveBackBytes = false);
// Attribute search in UTF-8 attribute text (ASCII names, compared without
// case, outside quoted values): the bytes of the raw value, or false.
bool frxFindAttributeBytes(QByteArrayView text, QByteArrayView name, QByteArrayView &value);

class TfrxXMLDocument
{
public:
    TfrxXMLDocument();
    ~TfrxXMLDocument();
    TfrxXMLDocument(const TfrxXMLDocument &) = delete;
    TfrxXMLDocument &operator=(const TfrxXMLDocument &) = delete;

    TfrxXMLItem *Root() const { return FRoot.get(); }
    bool AutoIndent() const { return FAutoIndent; }
    void SetAutoIndent(bool value) { FAutoIndent = value; }
    // The last loaded document was in the old 8-bit form.
    bool OldVersion() const { return FOldVersion; }
    // Folder of the temporary file; the system's temporary folder when empty
    // or not an existing folder.
    const QString &TempDir() const { return FTempDir; }
    void SetTempDir(const QString &value) { FTempDir = value; }

    // Empties the root and drops the temporary file and the backing stream.
    void Clear();
    // With partial loading Stream becomes the backing stream of unloaded
    // elements: it must stay open and unchanged while the document uses it
    // (the caller keeps ownership). A sequential stream is read completely.
    void LoadFromStream(QIODevice *stream, bool allowPartialLoading = false);
    void SaveToStream(QIODevice *stream);
    // Opens the file and loads it with partial loading.
    void LoadFromFile(const QString &fileName);
    // Writes FileName + ".tmp" and renames it over FileName only once it is
    // complete; then loads the new file with partial loading.
    void SaveToFile(const QString &fileName);
    // Reads the children of an unloaded element back from the stream its
    // offset belongs to. Raises EfrxError for an element of another document.
    void LoadItem(TfrxXMLItem *item);
    // Drops the children of an unloadable element from memory, storing the
    // element in the temporary file unless it is unchanged since it was last
    // stored.
    void UnloadItem(TfrxXMLItem *item);

    // Path of the temporary file, empty when there is none.
    QString TempFileName() const;

private:
    void Load(QIODevice *stream, bool allowPartialLoading);
    QIODevice *StreamOf(TfrxXMLStreamKind kind) const;
    void CreateTempFile();
    void DropTempFile();
    void DropBackingStream();

    std::unique_ptr<TfrxXMLItem> FRoot;
    bool FAutoIndent = false;
    bool FOldVersion = false;
    QString FTempDir;
    QIODevice *FLoadedStream = nullptr;
    std::unique_ptr<QFile> FOwnedFile;
    std::unique_ptr<QTemporaryFile> FTempFile;
};
