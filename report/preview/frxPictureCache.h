#pragma once

// The pictures of prepared pages, kept outside their XML tree.
//
// Every picture printed is appended once; the picture object keeps only its
// 1-based ImageIndex, and a rebuilt page reads the picture back by that
// index. The bytes lie one after another in segments, held in memory or, in
// file mode, in temporary files ("frPic..." in TempDir or the system's
// temporary folder, deleted with the cache). A picture's length is not
// stored: it runs to the next item's offset in the same segment, or to the
// segment's end. In the prepared report file the cache is the element
// "picturecache" with one "item" per picture whose attribute "stream" holds
// the picture's bytes as upper-case hexadecimal.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTemporaryFile;
class TfrxPictureView;
class TfrxXMLItem;

class TfrxPictureCache
{
public:
    // A segment is closed once it reaches this size: every offset stays far
    // inside the 32-bit range.
    static constexpr qint64 SegmentLimit = 1789569706;

    TfrxPictureCache();
    ~TfrxPictureCache();
    TfrxPictureCache(const TfrxPictureCache &) = delete;
    TfrxPictureCache &operator=(const TfrxPictureCache &) = delete;

    // Appends the view's picture (in its own format) and sets ImageIndex to
    // its 1-based index; a view without a picture gets ImageIndex 0 and
    // nothing is added. Raises EfrxError when a temporary file cannot be
    // made or written.
    void AddPicture(TfrxPictureView *Picture);
    // Gives the view the picture its ImageIndex names; an index that names
    // no picture empties the view's picture. Answers false when the index
    // names no picture or its bytes cannot be read back.
    bool GetPicture(TfrxPictureView *Picture) const;
    // The bytes of picture Index (1-based); empty for a bad index.
    QByteArray Bytes(int Index) const;
    int Count() const { return int(FItems.size()); }

    // Replaces Item's children by one "item" element per picture.
    void SaveToXML(TfrxXMLItem *Item) const;
    // Clears the cache and adds one picture per child element of Item.
    // Malformed hexadecimal is reported in Errors (one line per bad item);
    // such an item is kept empty, so that later indexes stay right.
    void LoadFromXML(TfrxXMLItem *Item, QStringList *Errors = nullptr);

    // Frees every segment (deleting the temporary files) and every item.
    void Clear();

    // Segments in temporary files instead of memory. Both settings take
    // effect only while the cache has no segment.
    bool UseFileCache() const { return FUseFileCache; }
    void SetUseFileCache(bool Value);
    const QString &TempDir() const { return FTempDir; }
    void SetTempDir(const QString &Value);
    // The names of the temporary files, in segment order.
    const QStringList &TempFiles() const { return FTempFiles; }

private:
    struct TItem
    {
        int Segment = 0;
        qint64 Offset = 0;
    };
    struct TSegment;

    // Starts an item at the end of the last segment (a new segment first
    // when there is none or the last one is full).
    void StartItem();
    void AppendBytes(const QByteArray &Bytes);
    qint64 ItemLength(int Index) const; // 0-based
    qint64 SegmentSize(int Segment) const;

    std::vector<TItem> FItems;
    std::vector<std::unique_ptr<TSegment>> FSegments;
    QStringList FTempFiles;
    bool FUseFileCache = false;
    QString FTempDir;
};
