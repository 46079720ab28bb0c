/*
 * Keeps picture bytes outside the page tree and hands them back by a 1-based index. AddPicture and
 * LoadFromXML each call StartItem, then AppendBytes. StartItem records where the next picture
 * begins: a segment number and an offset. AppendBytes then writes the bytes at the end of that
 * same last segment. Bytes works out a picture's length from where the next item begins, so items
 * must stay in order and each segment may only ever grow at its end. Clear drops the items, the
 * segments and the list of temporary file names together.
 */
#include "report/preview/frxPictureCache.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include "common/frxErrors.h"
#include "common/frxUtils.h"
#include "common/frxXML.h"
#include "report/views/frxPictureView.h"

// A segment: bytes in memory, or a temporary file opened for reading and writing.
struct TfrxPictureCache::TSegment
{
    // The bytes of the segment when it is kept in memory; unused while File is set.
    QByteArray Memory;
    std::unique_ptr<QTemporaryFile> File;

    // The size of a segment is also where the next item starts, so StartItem and ItemLength both
    // read it.
    qint64 Size() const { return File ? File->size() : Memory.size(); }
};

TfrxPictureCache::TfrxPictureCache() = default;

TfrxPictureCache::~TfrxPictureCache() = default;

void TfrxPictureCache::SetUseFileCache(bool Value)
{
    // Ignored once a segment exists, so one cache never mixes memory segments and file segments.
    if (FSegments.empty())
        FUseFileCache = Value;
}

void TfrxPictureCache::SetTempDir(const QString &Value)
{
    if (FSegments.empty())
        FTempDir = Value;
}

void TfrxPictureCache::Clear()
{
    FItems.clear();
    FSegments.clear(); // a temporary file is deleted with its segment
    FTempFiles.clear();
}

qint64 TfrxPictureCache::SegmentSize(int Segment) const
{
    return FSegments[size_t(Segment)]->Size();
}

void TfrxPictureCache::StartItem()
{
    // A new segment is opened only when the last one has reached SegmentLimit. One large picture
    // can therefore push a segment past the limit, but the next picture starts a new one.
    if (FSegments.empty() || FSegments.back()->Size() >= SegmentLimit) {
        auto seg = std::make_unique<TSegment>();
        if (FUseFileCache) {
            QString dir = FTempDir;
            // A TempDir that is empty or not a directory falls back to the system temporary
            // folder.
            if (dir.isEmpty() || !QFileInfo(dir).isDir())
                dir = frxSystemTempDir();
            seg->File = std::make_unique<QTemporaryFile>(QDir(dir).filePath(QStringLiteral("frPicXXXXXX")));
            if (!seg->File->open())
                throw EfrxError(QStringLiteral("Cannot create a temporary file in \"%1\". %2")
                                    .arg(QDir::toNativeSeparators(dir), seg->File->errorString()));
            FTempFiles.append(seg->File->fileName());
        }
        FSegments.push_back(std::move(seg));
    }
    // The new item starts at the current end of the last segment, which is where AppendBytes will
    // write.
    FItems.push_back(TItem{int(FSegments.size()) - 1, FSegments.back()->Size()});
}

void TfrxPictureCache::AppendBytes(const QByteArray &Bytes)
{
    TSegment &seg = *FSegments.back();
    if (!seg.File) {
        seg.Memory.append(Bytes);
        return;
    }
    // Seeks to the end before writing because Bytes may have moved the file position while
    // reading.
    if (!seg.File->seek(seg.File->size()) || seg.File->write(Bytes) != Bytes.size())
        throw EfrxError(QStringLiteral("Cannot write the picture cache file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(seg.File->fileName()), seg.File->errorString()));
}

void TfrxPictureCache::AddPicture(TfrxPictureView *Picture)
{
    if (!Picture)
        return;
    // An empty picture takes no item; index 0 names no picture in Bytes.
    if (Picture->Picture().IsEmpty()) {
        Picture->SetImageIndex(0);
        return;
    }
    StartItem();
    try {
        AppendBytes(Picture->Picture().Bytes());
    } catch (...) {
        // If the write fails, the item StartItem added is dropped, so Count and every later index
        // stay consistent.
        FItems.pop_back();
        throw;
    }
    // The index is the 1-based count after the push, so the first picture is 1.
    Picture->SetImageIndex(int(FItems.size()));
}

qint64 TfrxPictureCache::ItemLength(int Index) const
{
    const TItem &it = FItems[size_t(Index)];
    // Worked example: items at offsets 0 and 100 in segment 0 of size 250. Item 0 ends where item
    // 1 starts, so its length is 100. Item 1 is the last in its segment, so its length is 250 -
    // 100 = 150.
    if (size_t(Index) + 1 < FItems.size() && FItems[size_t(Index) + 1].Segment == it.Segment)
        return FItems[size_t(Index) + 1].Offset - it.Offset;
    return SegmentSize(it.Segment) - it.Offset;
}

QByteArray TfrxPictureCache::Bytes(int Index) const
{
    // Index is 1-based; 0, negative values and values past Count give an empty result.
    if (Index <= 0 || Index > Count())
        return QByteArray();
    const TItem &it = FItems[size_t(Index) - 1];
    const qint64 len = ItemLength(Index - 1);
    const TSegment &seg = *FSegments[size_t(it.Segment)];
    if (!seg.File)
        return seg.Memory.mid(it.Offset, len);
    if (!seg.File->seek(it.Offset))
        return QByteArray();
    QByteArray bytes = seg.File->read(len);
    // A short read counts as a failure and gives nothing rather than part of a picture.
    return bytes.size() == len ? bytes : QByteArray();
}

bool TfrxPictureCache::GetPicture(TfrxPictureView *Picture) const
{
    if (!Picture)
        return false;
    const QByteArray bytes = Bytes(Picture->ImageIndex());
    // Empty bytes mean either a bad index or a failed read; in both cases the view's picture is
    // cleared.
    if (bytes.isEmpty()) {
        Picture->ClearPicture();
        return false;
    }
    return Picture->LoadPictureFromBytes(bytes) == frxS_OK;
}

void TfrxPictureCache::SaveToXML(TfrxXMLItem *Item) const
{
    if (!Item)
        return;
    Item->Clear();
    for (int i = 1; i <= Count(); ++i) {
        TfrxXMLItem *x = Item->Add(QStringLiteral("item"));
        // Hexadecimal needs no escaping: the attribute is written directly.
        x->SetText(QStringLiteral(" stream=\"") + frxBytesToHex(Bytes(i)) + u'"');
    }
}

void TfrxPictureCache::LoadFromXML(TfrxXMLItem *Item, QStringList *Errors)
{
    Clear();
    if (!Item)
        return;
    for (int i = 0; i < Item->Count(); ++i) {
        QByteArray bytes;
        try {
            const QString hex = Item->Items(i)->Prop(QStringLiteral("stream"));
            // An odd digit count is reported but still loaded; the digits frxHexToBytes reads are
            // kept.
            if (hex.size() % 2 != 0 && Errors)
                Errors->append(QStringLiteral("Picture %1 of the picture cache: the hexadecimal text has an odd "
                                              "number of digits; the last one is ignored")
                                   .arg(i + 1));
            bytes = frxHexToBytes(hex);
        } catch (const EfrxError &e) {
            bytes.clear();
            if (Errors)
                Errors->append(QStringLiteral("Picture %1 of the picture cache is left empty: %2").arg(i + 1).arg(e.Message()));
        }
        // The item is added even when decoding failed, so picture i + 1 keeps index i + 1.
        StartItem();
        AppendBytes(bytes);
    }
}
