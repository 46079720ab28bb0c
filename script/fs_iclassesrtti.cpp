/*
 * Exposes a set of host classes to scripts: TObject, TPersistent, TCollection, TList, TStrings and
 * TStringList, streams, TComponent, and an XML item and document pair. The file and stream helpers
 * at the top cap every read at a size limit and turn each failure into a named script exception
 * through fsRaise. TfsStrings implements the text, name=value and file behaviour on top of a few
 * primitives that TfsStringList supplies. The class descriptors are built once, lazily, in
 * ClassesClasses. The TfsClassesFunctions constructor registers each method and property under a
 * Tag value, and CallMethod, GetProp and SetProp dispatch on that same value; methods that touch
 * files call CheckAccess before opening anything.
 */
#include "script/fs_iclassesrtti.h"
#include "script/fs_ixml.h"

#include "common/frxUnicodeUtils.h"
#include "platform/frxIniFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

// ---- files and streams ----------------------------------------------------------

QByteArray fsReadFileBytes(const QString &fileName, qint64 maxSize)
{
    // The QFileInfo is taken before opening so the error message can tell a path that exists but
    // is not a regular file from an ordinary open failure.
    const QFileInfo info(fileName);
    QFile f(fileName);
    // Only regular files: a device or a pipe could block or never end.
    if (!info.isFile() || !f.open(QIODevice::ReadOnly))
        fsRaise(QStringLiteral("Cannot open file \"%1\". %2")
                    .arg(fileName, info.exists() && !info.isFile() ? QStringLiteral("Not a regular file")
                                                                  : f.errorString()),
                "EFOpenError");
    // This first check rejects an oversized file before any byte is read; f.size() is the size
    // seen at open time.
    if (f.size() > maxSize)
        fsRaise(QStringLiteral("Cannot open file \"%1\". The file is larger than %2 bytes").arg(fileName).arg(maxSize),
                "EFOpenError");
    // Reading maxSize + 1 bytes lets the later comparison catch a file that grew after the size
    // check: with maxSize 100 and a file now 150 bytes long, read returns 101 bytes and the call
    // raises instead of silently truncating.
    QByteArray bytes = f.read(maxSize + 1);
    // A failure while reading raises EReadError, kept apart from the EFOpenError raised for open
    // and size problems.
    if (f.error() != QFileDevice::NoError)
        fsRaise(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, f.errorString()), "EReadError");
    if (bytes.size() > maxSize)
        fsRaise(QStringLiteral("Cannot open file \"%1\". The file is larger than %2 bytes").arg(fileName).arg(maxSize),
                "EFOpenError");
    return bytes;
}

// The write goes through frxWriteFileAtomic, and its reason text is appended to the EFCreateError
// message when it fails.
void fsWriteFileBytes(const QString &fileName, const QByteArray &bytes)
{
    QString reason;
    if (!frxWriteFileAtomic(fileName, bytes, &reason))
        fsRaise(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason), "EFCreateError");
}

// A nil value raises EAccessViolation and an object that is not a QIODevice raises EInvalidCast,
// so callers always get a usable device.
QIODevice *fsStreamOf(const Variant &v)
{
    QObject *obj = fsVariantToQObject(v);
    auto *dev = qobject_cast<QIODevice *>(obj);
    if (!dev)
        fsRaise(obj ? QStringLiteral("Invalid class typecast: a stream is needed")
                    : QStringLiteral("Object reference is nil: a stream is needed"),
                obj ? "EInvalidCast" : "EAccessViolation");
    return dev;
}

QByteArray fsReadRest(QIODevice *stream, qint64 maxSize)
{
    // The read runs from the current position to the end, not from the start. A position past the
    // end clamps the remaining count to 0 and yields an empty array, and a remaining count above
    // maxSize raises before anything is read.
    const qint64 left = std::max<qint64>(0, stream->size() - stream->pos());
    if (left > maxSize)
        fsRaise(QStringLiteral("Stream too large (%1 bytes)").arg(left), "EStreamError");
    return stream->read(left);
}

void fsWriteAll(QIODevice *stream, const QByteArray &bytes)
{
    // A short write counts as a failure just like -1, so a caller never continues after only part
    // of the bytes was stored.
    if (stream->write(bytes) != bytes.size())
        fsRaise(QStringLiteral("Stream write error: %1").arg(stream->errorString()), "EWriteError");
}

TfsMemoryStream::TfsMemoryStream(QObject *parent) : QBuffer(parent)
{
    // The buffer is opened ReadWrite here, so scripts can read, write and seek without opening the
    // stream themselves.
    open(QIODevice::ReadWrite);
}

qint64 TfsMemoryStream::writeData(const char *data, qint64 len)
{
    // A write whose end would pass fsMaxMemoryStream is refused whole and nothing is stored. The
    // -1 makes QIODevice::write fail, which fsWriteAll and Write turn into script errors; for
    // example, at position limit-10 a 20-byte write is rejected entirely.
    if (pos() + len > fsMaxMemoryStream) {
        setErrorString(QStringLiteral("Out of memory while expanding memory stream"));
        return -1;
    }
    return QBuffer::writeData(data, len);
}

namespace {

// The bytes of a text for Write: one byte per character when every one fits.
QByteArray TextBytes(const QString &s)
{
    // A single character above 0xFF switches the whole string to UTF-8; otherwise every character
    // becomes one Latin-1 byte. "é" gives 1 byte, but "€" gives 3, so a script's Count is measured
    // in bytes of this encoding.
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return s.toUtf8();
    return s.toLatin1();
}

void SeekTo(QIODevice *s, qint64 pos)
{
    // Both negative targets and failed seeks raise EStreamError with the same message.
    if (pos < 0)
        fsRaise(QStringLiteral("Invalid stream position %1").arg(pos), "EStreamError");
    // For a memory stream, a target beyond fsMaxMemoryStream is refused before seeking, so seeking
    // cannot reach past the cap that writeData enforces.
    if (qobject_cast<TfsMemoryStream *>(s) && pos > fsMaxMemoryStream)
        fsRaise(QStringLiteral("Out of memory while expanding memory stream"), "EStreamError");
    if (!s->seek(pos))
        fsRaise(QStringLiteral("Invalid stream position %1").arg(pos), "EStreamError");
}

QString DecodeText(const QByteArray &bytes)
{
    // Pairs bytes from start into UTF-16 code units, with le choosing which byte is the low one.
    // Because the loop needs i + 1 < size, an odd trailing byte is dropped: FF FE 41 00 42 decodes
    // to "A".
    auto utf16 = [&](qsizetype start, bool le) {
        QString s;
        s.reserve((bytes.size() - start) / 2);
        for (qsizetype i = start; i + 1 < bytes.size(); i += 2) {
            const char16_t lo = uchar(bytes[i]), hi = uchar(bytes[i + 1]);
            s.append(QChar(le ? char16_t(lo | (hi << 8)) : char16_t(hi | (lo << 8))));
        }
        return s;
    };
    // The byte-order marks are tested before content validation, so a marked buffer never reaches
    // the UTF-8 or code-page paths.
    if (bytes.startsWith("\xFF\xFE"))
        return utf16(2, true);
    if (bytes.startsWith("\xFE\xFF"))
        return utf16(2, false);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // The UTF-8 path is taken only when the whole buffer is valid UTF-8, and pure ASCII qualifies.
    // One invalid sequence sends the entire buffer to the frxCp1251ToUnicode fallback.
    if (QUtf8StringView(bytes).isValidUtf8())
        return QString::fromUtf8(bytes);
    return frxCp1251ToUnicode(bytes);
}

// Reduces any script value to an object reference; anything that is not an object becomes
// Variant(0), the "no object" entry that the lists store.
Variant ObjectRef(const Variant &v)
{
    const Variant r = fsCastToObject(v);
    return r.IsObject() ? r : Variant(0);
}

// Two objects are equal only when their raw handles match, and an object never equals a
// non-object. Two non-objects are always equal, so searching for nil finds the first entry that
// holds no object.
bool SameRef(const Variant &a, const Variant &b)
{
    if (a.IsObject() || b.IsObject())
        return a.IsObject() && b.IsObject() && a.RawHandle() == b.RawHandle();
    return true; // both none
}

[[noreturn]] void ListIndexError(int index)
{
    // Raises EListError with the offending index in the message.
    fsRaise(QStringLiteral("List index out of bounds (%1)").arg(index), "EListError");
}

void CheckCapacity(int count)
{
    // Callers pass the count before inserting, so the insert is refused once the list already
    // holds fsMaxListCount items. With limit L, a count of L-1 is allowed and grows the list to L;
    // a count of L raises.
    if (count >= fsMaxListCount)
        fsRaise(QStringLiteral("List capacity exceeded (%1 items)").arg(fsMaxListCount), "EListError");
}

} // namespace

// ---- string lists -------------------------------------------------------------

Variant TfsStrings::GetObject(int index) const
{
    // TfsStrings stores no objects: GetObject only validates the index and returns 0, and
    // PutObject validates and then discards the value. TfsStringList defines its own versions that
    // keep them.
    CheckIndex(index);
    return Variant(0);
}

void TfsStrings::PutObject(int index, const Variant &)
{
    CheckIndex(index);
}

int TfsStrings::Add(const QString &s, const Variant &obj)
{
    // The old count is both the insert position and the index returned: on a 3-item list, Add
    // inserts at 3 and returns 3.
    const int n = Count();
    Insert(n, s, obj);
    return n;
}

int TfsStrings::IndexOf(const QString &s) const
{
    // This base search is always case-insensitive, whatever case setting a subclass has.
    for (int i = 0, n = Count(); i < n; ++i)
        if (Get(i).compare(s, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TfsStrings::Move(int curIndex, int newIndex)
{
    // Equal indexes return before any index check, so Move(5, 5) on an empty list does nothing.
    if (curIndex == newIndex)
        return;
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    // The string and object are read before Delete, and newIndex then applies to the shortened
    // list: ["a","b","c"] with Move(0, 2) deletes "a", giving ["b","c"], and inserts it at 2,
    // giving ["b","c","a"].
    const QString s = Get(curIndex);
    const Variant obj = GetObject(curIndex);
    Delete(curIndex);
    Insert(newIndex, s, obj);
}

QStringList TfsStrings::Lines() const
{
    // Takes a snapshot of every string through Get, in list order.
    QStringList l;
    const int n = Count();
    l.reserve(n);
    for (int i = 0; i < n; ++i)
        l << Get(i);
    return l;
}

void TfsStrings::SetLines(const QStringList &lines)
{
    // Input that is too large raises here, before Clear, so the existing content is kept.
    if (lines.size() > fsMaxListCount)
        CheckCapacity(int(std::min<qsizetype>(lines.size(), fsMaxListCount)));
    // Every line is re-added with object 0, so replacing the lines drops all stored objects.
    Clear();
    for (const QString &s : lines)
        Add(s, Variant(0));
}

QString TfsStrings::Text() const
{
    // Formatting is delegated to TfrxWideStrings, built from a snapshot of the lines; CommaText
    // below works the same way.
    TfrxWideStrings w;
    w.Assign(Lines());
    return w.Text();
}

void TfsStrings::SetText(const QString &text)
{
    // Parsing is done by TfrxWideStrings and the result goes through SetLines, so objects are
    // cleared here too.
    SetLines(TfrxWideStrings(text).ToStringList());
}

QString TfsStrings::CommaText() const
{
    TfrxWideStrings w;
    w.Assign(Lines());
    return w.CommaText();
}

void TfsStrings::SetCommaText(const QString &text)
{
    TfrxWideStrings w;
    w.SetCommaText(text);
    SetLines(w.ToStringList());
}

QString TfsStrings::Name(int index) const
{
    const QString s = Get(index);
    // The name is the text before the first '=': "a=b=c" gives "a", and a line with no '=' gives
    // an empty name.
    const qsizetype eq = s.indexOf(u'=');
    return eq < 0 ? QString() : s.left(eq);
}

int TfsStrings::IndexOfName(const QString &name) const
{
    for (int i = 0, n = Count(); i < n; ++i) {
        const QString s = Get(i);
        const qsizetype eq = s.indexOf(u'=');
        // The comparison is case-insensitive on the text before the first '=', so "Key=V" matches
        // "key". Lines without '=' never match.
        if (eq >= 0 && QStringView(s).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TfsStrings::Value(const QString &name) const
{
    const int i = IndexOfName(name);
    // Skips name.size() + 1 characters, which equals the matched prefix plus its '=': "Key=a=b"
    // gives "a=b". A missing name also yields an empty string, which looks the same as an empty
    // value.
    return i < 0 ? QString() : Get(i).mid(name.size() + 1);
}

void TfsStrings::SetValue(const QString &name, const QString &value)
{
    const int i = IndexOfName(name);
    // Assigning an empty value deletes the line, when there is one, instead of storing "name=".
    if (value.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    // The new line uses the name as passed, so its case can change: "KEY=1" set through "key"
    // becomes "key=2".
    const QString line = name + u'=' + value;
    if (i >= 0)
        Put(i, line);
    else
        Add(line, Variant(0));
}

int TfsStrings::IndexOfObject(const Variant &obj) const
{
    // The argument is normalised as the stored objects are, so a nil or non-object argument
    // matches the first entry that holds no object.
    const Variant ref = ObjectRef(obj);
    for (int i = 0, n = Count(); i < n; ++i)
        if (SameRef(GetObject(i), ref))
            return i;
    return -1;
}

QByteArray TfsStrings::SaveToBytes() const
{
    // Always writes UTF-8 without a byte-order mark, which DecodeText reads back as UTF-8.
    return Text().toUtf8();
}

void TfsStrings::LoadFromBytes(const QByteArray &bytes)
{
    SetText(DecodeText(bytes));
}

bool TfsStrings::AssignFrom(QObject *source)
{
    // A source that is not a TfsStrings returns false, and the Assign dispatcher then raises
    // EConvertError. Assigning a list to itself is a no-op.
    auto *src = qobject_cast<TfsStrings *>(source);
    if (!src)
        return false;
    if (src == this)
        return true;
    const int n = src->Count();
    std::vector<std::pair<QString, Variant>> items;
    items.reserve(std::size_t(n));
    // Every pair is copied out before Clear, so a read that raises leaves this list untouched.
    // Re-adding goes through this list's own Add, so a sorted target re-sorts and applies its
    // Duplicates rule.
    for (int i = 0; i < n; ++i)
        items.emplace_back(src->Get(i), src->GetObject(i));
    Clear();
    for (const auto &it : items)
        Add(it.first, it.second);
    return true;
}

void TfsStrings::CheckIndex(int index) const
{
    // Valid indexes run from 0 to Count-1, so an empty list rejects every index.
    if (index < 0 || index >= Count())
        ListIndexError(index);
}

int TfsStringList::Compare(const QString &a, const QString &b) const
{
    // Sorting, Find, duplicate detection and the unsorted IndexOf all compare through here, so
    // they all follow CaseSensitive.
    return a.compare(b, FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

QString TfsStringList::Get(int index) const
{
    CheckIndex(index);
    return FItems[index].S;
}

void TfsStringList::Put(int index, const QString &s)
{
    // Overwriting a string in a sorted list is refused, because it could break the order that Find
    // relies on.
    if (FSorted)
        fsRaise(QStringLiteral("Operation not allowed on sorted list"), "EStringListError");
    CheckIndex(index);
    FItems[index].S = s;
}

Variant TfsStringList::GetObject(int index) const
{
    CheckIndex(index);
    return FItems[index].Obj;
}

void TfsStringList::PutObject(int index, const Variant &obj)
{
    CheckIndex(index);
    // Objects are stored normalised, so a non-object value becomes 0.
    FItems[index].Obj = ObjectRef(obj);
}

void TfsStringList::Insert(int index, const QString &s, const Variant &obj)
{
    // Inserting at an explicit index is refused on a sorted list. The index may equal Count, which
    // appends, and capacity is checked only after the index.
    if (FSorted)
        fsRaise(QStringLiteral("Operation not allowed on sorted list"), "EStringListError");
    if (index < 0 || index > Count())
        ListIndexError(index);
    CheckCapacity(Count());
    FItems.insert(index, Item{s, ObjectRef(obj)});
}

void TfsStringList::Delete(int index)
{
    CheckIndex(index);
    FItems.removeAt(index);
}

int TfsStringList::Add(const QString &s, const Variant &obj)
{
    // An unsorted list appends and returns the last index.
    if (!FSorted) {
        CheckCapacity(Count());
        FItems.append(Item{s, ObjectRef(obj)});
        return Count() - 1;
    }
    int index = 0;
    // Find supplies the sorted insert point. dupIgnore returns the existing index without
    // inserting, dupError raises, and dupAccept falls through to insert: ["a","c"] with Add("b")
    // inserts at 1, giving ["a","b","c"], and returns 1.
    if (Find(s, index)) {
        if (Duplicates == dupIgnore)
            return index;
        if (Duplicates == dupError)
            fsRaise(QStringLiteral("String list does not allow duplicates"), "EStringListError");
    }
    CheckCapacity(Count());
    FItems.insert(index, Item{s, ObjectRef(obj)});
    return index;
}

int TfsStringList::IndexOf(const QString &s) const
{
    // Unlike the base class, this linear search follows CaseSensitive; a sorted list uses the
    // binary search instead.
    if (!FSorted) {
        for (int i = 0; i < Count(); ++i)
            if (Compare(FItems[i].S, s) == 0)
                return i;
        return -1;
    }
    int index = 0;
    return Find(s, index) ? index : -1;
}

void TfsStringList::SetLines(const QStringList &lines)
{
    // Oversized input raises before the clear, keeping the old content.
    if (lines.size() >= fsMaxListCount)
        CheckCapacity(fsMaxListCount);
    // The items are filled directly rather than through Add, whose sorted path would do one search
    // per line; the list is then sorted once and, when Duplicates is not dupAccept, deduplicated.
    FItems.clear();
    FItems.reserve(lines.size());
    for (const QString &s : lines)
        FItems.append(Item{s, Variant(0)});
    if (FSorted) {
        Sort();
        if (Duplicates != dupAccept) {
            // The walk goes backwards so that removeAt(i) never shifts an unvisited item. Because
            // the sort is stable, the first of each equal run survives: ["b","a","b"] sorts to
            // ["a","b","b"], and i=2 removes the second "b".
            for (int i = Count() - 1; i > 0; --i)
                if (Compare(FItems[i - 1].S, FItems[i].S) == 0) {
                    if (Duplicates == dupError) {
                        // With dupError, the list is emptied before raising, so a failed
                        // assignment leaves it empty and not half-filled.
                        FItems.clear();
                        fsRaise(QStringLiteral("String list does not allow duplicates"), "EStringListError");
                    }
                    FItems.removeAt(i);
                }
        }
    }
}

// A binary search that assumes the items are sorted by Compare. On exit, index is the insert
// point: ["a","c"] searched for "b" ends with l=1.
bool TfsStringList::Find(const QString &s, int &index) const
{
    bool found = false;
    int l = 0, h = Count() - 1;
    while (l <= h) {
        const int i = (l + h) / 2;
        const int c = Compare(FItems[i].S, s);
        if (c < 0) {
            l = i + 1;
        } else {
            h = i - 1;
            if (c == 0) {
                found = true;
                // Without dupAccept, the search stops at the first match it meets, which can sit
                // inside a run of equal items. With dupAccept it keeps narrowing to the left, so
                // ["a","b","b","c"] searched for "b" returns index 1, the first "b".
                if (Duplicates != dupAccept)
                    l = i;
            }
        }
    }
    index = l;
    return found;
}

void TfsStringList::Sort()
{
    // The stable sort keeps equal strings in their current order, and each object moves with its
    // string because both live in one Item.
    std::stable_sort(FItems.begin(), FItems.end(), [this](const Item &a, const Item &b) { return Compare(a.S, b.S) < 0; });
}

void TfsStringList::SetSorted(bool sorted)
{
    // Only turning Sorted on sorts the list; turning it off keeps the current order. Switching it
    // on does not remove existing duplicates.
    if (sorted && !FSorted)
        Sort();
    FSorted = sorted;
}

void TfsStringList::SetCaseSensitive(bool cs)
{
    if (cs == FCaseSensitive)
        return;
    FCaseSensitive = cs;
    // The order depends on Compare, so a sorted list must be re-sorted when case sensitivity
    // changes.
    if (FSorted)
        Sort();
}

// ---- collections --------------------------------------------------------------

TfsCollection::~TfsCollection()
{
    // Clearing in the destructor deletes every item the collection still holds.
    Clear();
}

TfsCollectionItem *TfsCollection::Add()
{
    // Each item gets the collection as its QObject parent. The destroyed connection removes an
    // item deleted from outside, for example by a script's Free, from FItems.
    auto *item = new TfsCollectionItem(this);
    FItems.append(item);
    connect(item, &QObject::destroyed, this, [this, item] { FItems.removeOne(item); });
    return item;
}

void TfsCollection::Clear()
{
    // The list is moved out first, so that the destroyed handlers fired inside qDeleteAll call
    // removeOne on the now-empty FItems and not on the list being iterated.
    const QList<TfsCollectionItem *> items = std::move(FItems);
    FItems.clear();
    qDeleteAll(items);
}

// ---- host classes -------------------------------------------------------------

namespace {

bool IsIdentifier(const QString &s)
{
    // The name must be non-empty, must not start with a digit, and may contain only letters,
    // digits and underscores, with Unicode letters accepted: "_a1" passes, while "1a" and "a-b"
    // fail.
    if (s.isEmpty() || s[0].isDigit())
        return false;
    for (QChar c : s)
        if (!(c.isLetterOrNumber() || c == u'_'))
            return false;
    return true;
}

void SetComponentName(QObject *obj, const QString &name)
{
    // An unchanged name returns at once, and an empty name is accepted without validation or
    // uniqueness check.
    if (name == obj->objectName())
        return;
    if (!name.isEmpty() && !IsIdentifier(name))
        fsRaise(QStringLiteral("'%1' is not a valid component name").arg(name), "EComponentError");
    // Uniqueness is case-insensitive and only among objects held by the owner's TfsObjectHub. The
    // object itself and cleared pointers are skipped, and with no owner or hub there is no check
    // at all.
    if (!name.isEmpty())
        if (QObject *owner = fsOwnerOf(obj))
            if (TfsObjectHub *hub = TfsObjectHub::Of(owner, false))
                for (const QPointer<QObject> &p : hub->Owned)
                    if (p && p != obj && p->objectName().compare(name, Qt::CaseInsensitive) == 0)
                        fsRaise(QStringLiteral("A component named %1 already exists").arg(name), "EComponentError");
    obj->setObjectName(name);
}

// Holds one descriptor per host class. Each parent pointer refers to a member declared earlier,
// and members are built in declaration order, so the parents already exist when they are used.
struct ClassesClasses
{
    TfsQObjectClass Persistent{QStringLiteral("TPersistent"), fsTObjectClass()};
    TfsQObjectClass CollectionItem{QStringLiteral("TCollectionItem"), &Persistent};
    TfsQObjectClass Collection{QStringLiteral("TCollection"), &Persistent};
    TfsQObjectClass List{QStringLiteral("TList"), fsTObjectClass()};
    TfsQObjectClass Strings{QStringLiteral("TStrings"), &Persistent};
    TfsQObjectClass StringList{QStringLiteral("TStringList"), &Strings};
    TfsQObjectClass Stream{QStringLiteral("TStream"), fsTObjectClass()};
    TfsQObjectClass FileStream{QStringLiteral("TFileStream"), &Stream};
    TfsQObjectClass MemoryStream{QStringLiteral("TMemoryStream"), &Stream};
    TfsQObjectClass Component{QStringLiteral("TComponent"), &Persistent};

    ClassesClasses()
    {
        // Make factories are set for six classes here; TCollectionItem, TStrings, TStream and
        // TFileStream get none, and file streams are created by the tFsCreate branch.
        Persistent.Make = fsMakerOf<TfsPersistent>();
        Collection.Make = fsMakerOf<TfsCollection>();
        List.Make = fsMakerOf<TfsList>();
        StringList.Make = fsMakerOf<TfsStringList>();
        MemoryStream.Make = fsMakerOf<TfsMemoryStream>();
        Component.Make = fsMakerOf<TfsComponent>();
        // CaseSensitive is exposed as a Boolean enum that reads as 0 or 1. The setter hands
        // ToInt32 to a bool parameter, so any non-zero value means true.
        StringList.AddProp({QStringLiteral("CaseSensitive"), TfsPropKind::Enum, QStringLiteral("Boolean"),
                            [](QObject *o) { return Variant(static_cast<TfsStringList *>(o)->CaseSensitive() ? 1 : 0); },
                            [](QObject *o, const Variant &v) { static_cast<TfsStringList *>(o)->SetCaseSensitive(v.ToInt32()); }});
        // Writes to Name go through SetComponentName, which applies the identifier and uniqueness
        // checks.
        Component.AddProp({QStringLiteral("Name"), TfsPropKind::String, QString(),
                           [](QObject *o) { return Variant(o->objectName()); },
                           [](QObject *o, const Variant &v) { SetComponentName(o, v.ToString()); }});
        // Tag lives in a dynamic QObject property, so an object that never had Tag set reads 0.
        Component.AddProp({QStringLiteral("Tag"), TfsPropKind::Integer, QString(),
                           [](QObject *o) { return Variant(o->property("_fsTag").toInt()); },
                           [](QObject *o, const Variant &v) { o->setProperty("_fsTag", v.ToInt32()); }});
    }
};

const ClassesClasses &Classes()
{
    // Built on first use and held in a static pointer that is never deleted, so the descriptor
    // addresses stay valid for the rest of the process.
    static const ClassesClasses *c = new ClassesClasses;
    return *c;
}

// The interpreter's XML tree: not QObjects. An item belongs to its parent
// (or, as a root, to its document); a script frees only what it made and
// nothing else holds.
class TfsXMLItemClass : public TfsHostClass
{
public:
    // The item class marks watched items. HasOwner reports an owner when the item has a parent or
    // is a document root.
    TfsXMLItemClass() : TfsHostClass(QStringLiteral("TfsXMLItem"), fsTObjectClass()) {}
    void Watch(void *obj) const override { static_cast<TfsXMLItem *>(obj)->Watched = true; }
    bool CanDestroy() const override { return true; }
    bool HasOwner(void *obj) const override
    {
        auto *item = static_cast<TfsXMLItem *>(obj);
        return item->Parent() || item->DocumentRoot;
    }
    // Freeing a document root raises. Any other item is detached from its parent before deletion,
    // so the parent keeps no pointer to deleted memory.
    void Destroy(void *obj) const override
    {
        auto *item = static_cast<TfsXMLItem *>(obj);
        if (item->DocumentRoot)
            fsRaise(QStringLiteral("The root of a document cannot be freed"), "EInvalidOperation");
        if (TfsXMLItem *parent = item->Parent())
            parent->Detach(parent->IndexOf(item));
        delete item;
    }
};

class TfsXMLDocumentClass : public TfsHostClass
{
public:
    TfsXMLDocumentClass() : TfsHostClass(QStringLiteral("TfsXMLDocument"), fsTObjectClass()) {}
    void Watch(void *obj) const override { static_cast<TfsXMLDocument *>(obj)->Watched = true; }
    bool CanDestroy() const override { return true; }
    // A document is deleted outright; there is no ownership check.
    void Destroy(void *obj) const override { delete static_cast<TfsXMLDocument *>(obj); }
};

const TfsXMLItemClass *XMLItemClass()
{
    static const TfsXMLItemClass *c = new TfsXMLItemClass;
    return c;
}

const TfsXMLDocumentClass *XMLDocumentClass()
{
    static const TfsXMLDocumentClass *c = new TfsXMLDocumentClass;
    return c;
}

// A nil value returns nullptr and leaves the decision to the caller. Any other class raises, and
// the exact class pointer is compared, so only TfsXMLItem values pass.
TfsXMLItem *ItemOf(const Variant &v)
{
    const TfsInstance inst = fsVariantToObject(v);
    if (!inst)
        return nullptr;
    if (inst.Class != XMLItemClass())
        fsRaise(QStringLiteral("Invalid class typecast: a TfsXMLItem is needed"), "EInvalidCast");
    return static_cast<TfsXMLItem *>(inst.Object);
}

Variant ItemValue(TfsXMLItem *item)
{
    // Uses the two-argument form, unlike the constructors in CallMethod, which pass true and then
    // Track the result.
    return fsObjectToVariant(item, XMLItemClass());
}

// Moving an item under another: never under itself or its own descendants,
// and never a document's root (the document owns it).
void CheckMove(TfsXMLItem *target, TfsXMLItem *item)
{
    // The walk goes from target up through its parents. With A>B>C, moving A under C visits C, B
    // and then A, and raises; moving an item under itself raises on the first step.
    if (!item)
        fsRaise(QStringLiteral("Object reference is nil: an item is needed"), "EAccessViolation");
    if (item->DocumentRoot)
        fsRaise(QStringLiteral("The root of a document cannot be moved"), "EInvalidOperation");
    for (TfsXMLItem *p = target; p; p = p->Parent())
        if (p == item)
            fsRaise(QStringLiteral("An item cannot be moved under itself"), "EInvalidOperation");
}

// Each value names one registered method or property. The constructor's registrations and the
// switch cases in CallMethod, GetProp and SetProp must use the same values.
enum Tag : int {
    tObjCreate, tObjFree, tObjClassName, tPersAssign,
    tCollClear, tCollCount, tCollItems,
    tListAdd, tListClear, tListDelete, tListIndexOf, tListInsert, tListRemove, tListCount, tListItems,
    tStrCreate, tStrAdd, tStrAddObject, tStrClear, tStrDelete, tStrIndexOf, tStrIndexOfName, tStrIndexOfObject,
    tStrInsert, tStrInsertObject, tStrLoadFromFile, tStrLoadFromStream, tStrSaveToFile, tStrMove, tStrSaveToStream,
    tStrCommaText, tStrCount, tStrNames, tStrObjects, tStrValues, tStrStrings, tStrText,
    tSlFind, tSlSort, tSlDuplicates, tSlSorted,
    tStmRead, tStmWrite, tStmSeek, tStmCopyFrom, tStmPosition, tStmSize,
    tFsCreate,
    tMsClear, tMsLoadFromStream, tMsLoadFromFile, tMsSaveToStream, tMsSaveToFile,
    tCmpCreate, tCmpOwner,
    tXiCreate, tXiAddItem, tXiClear, tXiInsertItem, tXiAdd, tXiFind, tXiFindItem, tXiRoot, tXiData, tXiCount,
    tXiItems, tXiProp, tXiName, tXiParent, tXiText,
    tXdCreate, tXdSaveToStream, tXdLoadFromStream, tXdSaveToFile, tXdLoadFromFile, tXdRoot,
};

QString FileWhat(const QString &name)
{
    // Builds the description of a file that CheckAccess receives for a file operation.
    return QStringLiteral("file '%1'").arg(name);
}

} // namespace

const TfsQObjectClass *fsPersistentClass()
{
    // These accessors return addresses inside the singleton, so the pointers remain valid for the
    // whole run.
    return &Classes().Persistent;
}

const TfsQObjectClass *fsComponentClass()
{
    return &Classes().Component;
}

const TfsQObjectClass *fsStringsClass()
{
    return &Classes().Strings;
}

const TfsQObjectClass *fsStringListClass()
{
    return &Classes().StringList;
}

const TfsQObjectClass *fsStreamClass()
{
    return &Classes().Stream;
}

TfsClassesFunctions::TfsClassesFunctions(TfsScript *script) : TfsBridgeModule(script)
{
    const ClassesClasses &k = Classes();
    // fmCreate is 0xFF00, which is the value the tFsCreate branch tests for, and the soFrom values
    // match the origins that Seek accepts.
    Consts("Integer", {{"fmCreate", 0xFF00}, {"fmOpenRead", 0}, {"fmOpenWrite", 1}, {"fmOpenReadWrite", 2},
                       {"fmShareExclusive", 16}, {"fmShareDenyWrite", 32}, {"fmShareDenyNone", 64},
                       {"soFromBeginning", 0}, {"soFromCurrent", 1}, {"soFromEnd", 2}});
    script->AddEnum(QStringLiteral("TDuplicates"), QStringLiteral("dupIgnore, dupAccept, dupError"));
    script->AddEnum(QStringLiteral("TPrinterOrientation"), QStringLiteral("poPortrait, poLandscape"));

    // Each class is registered after the parent it names, starting from TObject, which names none.
    TfsClassVariable *c = AddClass(fsTObjectClass(), "");
    // TObject.Create and TStrings.Create share one construction branch in CallMethod.
    Constructor(c, "constructor Create", tObjCreate);
    Method(c, "procedure Free", tObjFree);
    Method(c, "function ClassName: String", tObjClassName);

    c = AddClass(&k.Persistent, "TObject");
    Method(c, "procedure Assign(Source: TPersistent)", tPersAssign);

    AddClass(&k.CollectionItem, "TPersistent");
    c = AddClass(&k.Collection, "TPersistent");
    Method(c, "procedure Clear", tCollClear);
    Property(c, "Count", "Integer", tCollCount, true);
    IndexProperty(c, "Items", "Integer", "TCollectionItem", tCollItems, true, true);

    c = AddClass(&k.List, "TObject");
    Method(c, "function Add(Item: TObject): Integer", tListAdd);
    Method(c, "procedure Clear", tListClear);
    Method(c, "procedure Delete(Index: Integer)", tListDelete);
    Method(c, "function IndexOf(Item: TObject): Integer", tListIndexOf);
    Method(c, "procedure Insert(Index: Integer; Item: TObject)", tListInsert);
    Method(c, "function Remove(Item: TObject): Integer", tListRemove);
    Property(c, "Count", "Integer", tListCount, true);
    IndexProperty(c, "Items", "Integer", "TObject", tListItems, false, true);

    c = AddClass(&k.Strings, "TPersistent");
    Constructor(c, "constructor Create", tStrCreate);
    Method(c, "function Add(const S: string): Integer", tStrAdd);
    Method(c, "function AddObject(const S: string; AObject: TObject): Integer", tStrAddObject);
    Method(c, "procedure Clear", tStrClear);
    Method(c, "procedure Delete(Index: Integer)", tStrDelete);
    Method(c, "function IndexOf(const S: string): Integer", tStrIndexOf);
    Method(c, "function IndexOfName(const Name: string): Integer", tStrIndexOfName);
    Method(c, "function IndexOfObject(AObject: TObject): Integer", tStrIndexOfObject);
    Method(c, "procedure Insert(Index: Integer; const S: string)", tStrInsert);
    Method(c, "procedure InsertObject(Index: Integer; const S: string; AObject: TObject)", tStrInsertObject);
    Method(c, "procedure LoadFromFile(const FileName: string)", tStrLoadFromFile);
    Method(c, "procedure LoadFromStream(Stream: TStream)", tStrLoadFromStream);
    Method(c, "procedure SaveToFile(const FileName: string)", tStrSaveToFile);
    Method(c, "procedure Move(CurIndex, NewIndex: Integer)", tStrMove);
    Method(c, "procedure SaveToStream(Stream: TStream)", tStrSaveToStream);
    Property(c, "CommaText", "string", tStrCommaText);
    Property(c, "Count", "Integer", tStrCount, true);
    IndexProperty(c, "Names", "Integer", "string", tStrNames, true);
    IndexProperty(c, "Objects", "Integer", "TObject", tStrObjects);
    IndexProperty(c, "Values", "String", "string", tStrValues);
    IndexProperty(c, "Strings", "Integer", "string", tStrStrings, false, true);
    Property(c, "Text", "string", tStrText);

    c = AddClass(&k.StringList, "TStrings");
    Method(c, "function Find(s: String; var Index: Integer): Boolean", tSlFind);
    Method(c, "procedure Sort", tSlSort);
    // Duplicates uses the TDuplicates enum registered above, whose order the SetProp range check
    // relies on.
    Property(c, "Duplicates", "TDuplicates", tSlDuplicates);
    Property(c, "Sorted", "Boolean", tSlSorted);

    c = AddClass(&k.Stream, "TObject");
    Method(c, "function Read(var Buffer: string; Count: Longint): Longint", tStmRead);
    Method(c, "function Write(Buffer: string; Count: Longint): Longint", tStmWrite);
    Method(c, "function Seek(Offset: Longint; Origin: Word): Longint", tStmSeek);
    Method(c, "function CopyFrom(Source: TStream; Count: Longint): Longint", tStmCopyFrom);
    Property(c, "Position", "Longint", tStmPosition);
    Property(c, "Size", "Longint", tStmSize, true);

    c = AddClass(&k.FileStream, "TStream");
    Constructor(c, "constructor Create(Filename: String; Mode: Word)", tFsCreate);

    c = AddClass(&k.MemoryStream, "TStream");
    Method(c, "procedure Clear", tMsClear);
    Method(c, "procedure LoadFromStream(Stream: TStream)", tMsLoadFromStream);
    Method(c, "procedure LoadFromFile(Filename: String)", tMsLoadFromFile);
    Method(c, "procedure SaveToStream(Stream: TStream)", tMsSaveToStream);
    Method(c, "procedure SaveToFile(Filename: String)", tMsSaveToFile);

    c = AddClass(&k.Component, "TPersistent");
    Constructor(c, "constructor Create(AOwner: TComponent)", tCmpCreate);
    Property(c, "Owner", "TComponent", tCmpOwner, true);

    // The XML classes are plain host classes, not QObjects, so their branches below cast
    // inst.Object directly.
    c = AddClass(XMLItemClass(), "TObject");
    Constructor(c, "constructor Create", tXiCreate);
    Method(c, "procedure AddItem(Item: TfsXMLItem)", tXiAddItem);
    Method(c, "procedure Clear", tXiClear);
    Method(c, "procedure InsertItem(Index: Integer; Item: TfsXMLItem)", tXiInsertItem);
    Method(c, "function Add: TfsXMLItem", tXiAdd);
    Method(c, "function Find(const Name: String): Integer", tXiFind);
    Method(c, "function FindItem(const Name: String): TfsXMLItem", tXiFindItem);
    Method(c, "function Root: TfsXMLItem", tXiRoot);
    Property(c, "Data", "Integer", tXiData);
    Property(c, "Count", "Integer", tXiCount, true);
    IndexProperty(c, "Items", "Integer", "TfsXMLItem", tXiItems, true, true);
    IndexProperty(c, "Prop", "String", "String", tXiProp);
    Property(c, "Name", "String", tXiName);
    Property(c, "Parent", "TfsXMLItem", tXiParent, true);
    Property(c, "Text", "String", tXiText);

    c = AddClass(XMLDocumentClass(), "TObject");
    Constructor(c, "constructor Create", tXdCreate);
    Method(c, "procedure SaveToStream(Stream: TStream)", tXdSaveToStream);
    Method(c, "procedure LoadFromStream(Stream: TStream)", tXdLoadFromStream);
    Method(c, "procedure SaveToFile(const FileName: String)", tXdSaveToFile);
    Method(c, "procedure LoadFromFile(const FileName: String)", tXdLoadFromFile);
    Property(c, "Root", "TfsXMLItem", tXdRoot, true);
}

Variant TfsClassesFunctions::CallMethod(int tag, TfsInstance inst, const TfsHostClass *, TfsMethodHelper *m,
                                        bool write)
{
    // p(i) reads the i-th script argument. For a property write, the assigned value follows the
    // index arguments, at position Count().
    auto p = [m](int i) { return m->GetVParam(i); };
    const Variant value = write ? m->GetVParam(m->Count()) : Variant();
    switch (tag) {
    // ---- TObject, TPersistent, TComponent
    case tObjCreate:
    // A bare TObject is swapped for fsPlainObjectClass before construction; the TObject and
    // TStrings constructors pass no owner.
    case tStrCreate: {
        TfsInstance fresh = inst;
        if (fresh.Class == fsTObjectClass())
            fresh.Class = fsPlainObjectClass();
        return Construct(fresh, Variant::Null(), m);
    }
    // TComponent.Create passes AOwner to Construct as the owner.
    case tCmpCreate: return Construct(inst, p(0), m);
    // Free acts on ParentValue, the receiver as the script holds it.
    case tObjFree: fsFreeObject(m->ParentValue); return Variant();
    case tObjClassName: return Variant(inst.Class->ClassName());
    case tPersAssign: {
        auto *dst = fsInstanceAs<QObject>(inst);
        QObject *src = fsVariantToQObject(p(0));
        auto *pers = qobject_cast<TfsPersistent *>(dst);
        // Assign raises EConvertError when the source is nil, the target is not a TfsPersistent,
        // or AssignFrom declines. The message names the source class, or TObject when it has no
        // tag, or nil.
        if (!src || !pers || !pers->AssignFrom(src)) {
            const TfsHostClass *sc = src ? fsTaggedClass(src) : nullptr;
            fsRaise(QStringLiteral("Cannot assign a %1 to a %2")
                        .arg(src ? (sc ? sc->ClassName() : QStringLiteral("TObject")) : QStringLiteral("nil"),
                             inst.Class->ClassName()),
                    "EConvertError");
        }
        return Variant();
    }
    // ---- TCollection
    case tCollClear: fsInstanceAs<TfsCollection>(inst)->Clear(); return Variant();
    case tCollItems: {
        auto *c = fsInstanceAs<TfsCollection>(inst);
        const int i = p(0).ToInt32();
        // The index is checked here, before Item is called, so a bad index raises EListError.
        if (i < 0 || i >= c->Count())
            ListIndexError(i);
        return fsQObjectToVariant(c->Item(i));
    }
    // ---- TList
    case tListAdd: {
        auto *l = fsInstanceAs<TfsList>(inst);
        // Capacity is checked before the append, and the new index is returned: the old size.
        CheckCapacity(int(l->Items.size()));
        l->Items.append(ObjectRef(p(0)));
        return Variant(int(l->Items.size()) - 1);
    }
    case tListClear: fsInstanceAs<TfsList>(inst)->Items.clear(); return Variant();
    case tListDelete: {
        auto *l = fsInstanceAs<TfsList>(inst);
        const int i = p(0).ToInt32();
        if (i < 0 || i >= l->Items.size())
            ListIndexError(i);
        l->Items.removeAt(i);
        return Variant();
    }
    case tListIndexOf:
    case tListRemove: {
        auto *l = fsInstanceAs<TfsList>(inst);
        // IndexOf and Remove share one search. Remove deletes the first match and returns its
        // former index, both return -1 when nothing matches, and a nil argument matches the first
        // nil slot.
        const Variant ref = ObjectRef(p(0));
        for (int i = 0; i < l->Items.size(); ++i)
            if (SameRef(l->Items[i], ref)) {
                if (tag == tListRemove)
                    l->Items.removeAt(i);
                return Variant(i);
            }
        return Variant(-1);
    }
    case tListInsert: {
        auto *l = fsInstanceAs<TfsList>(inst);
        const int i = p(0).ToInt32();
        // An index equal to the size is allowed and appends.
        if (i < 0 || i > l->Items.size())
            ListIndexError(i);
        CheckCapacity(int(l->Items.size()));
        l->Items.insert(i, ObjectRef(p(1)));
        return Variant();
    }
    case tListItems: {
        auto *l = fsInstanceAs<TfsList>(inst);
        const int i = p(0).ToInt32();
        if (i < 0 || i >= l->Items.size())
            ListIndexError(i);
        // Reads and writes share the bounds check, and a write stores the value normalised.
        if (write) {
            l->Items[i] = ObjectRef(value);
            return Variant();
        }
        return l->Items[i];
    }
    // ---- TStrings
    case tStrAdd: return Variant(fsInstanceAs<TfsStrings>(inst)->Add(p(0).ToString(), Variant(0)));
    case tStrAddObject: return Variant(fsInstanceAs<TfsStrings>(inst)->Add(p(0).ToString(), p(1)));
    case tStrClear: fsInstanceAs<TfsStrings>(inst)->Clear(); return Variant();
    case tStrDelete: fsInstanceAs<TfsStrings>(inst)->Delete(p(0).ToInt32()); return Variant();
    case tStrIndexOf: return Variant(fsInstanceAs<TfsStrings>(inst)->IndexOf(p(0).ToString()));
    case tStrIndexOfName: return Variant(fsInstanceAs<TfsStrings>(inst)->IndexOfName(p(0).ToString()));
    case tStrIndexOfObject: return Variant(fsInstanceAs<TfsStrings>(inst)->IndexOfObject(p(0)));
    case tStrInsert: fsInstanceAs<TfsStrings>(inst)->Insert(p(0).ToInt32(), p(1).ToString(), Variant(0)); return Variant();
    case tStrInsertObject: fsInstanceAs<TfsStrings>(inst)->Insert(p(0).ToInt32(), p(1).ToString(), p(2)); return Variant();
    case tStrLoadFromFile: {
        auto *s = fsInstanceAs<TfsStrings>(inst);
        const QString name = p(0).ToString();
        // Access is checked before the file is touched. The read is capped at fsMaxMemoryStream
        // and decoded by DecodeText.
        CheckAccess(m, TfsAccess::Files, FileWhat(name));
        s->LoadFromBytes(fsReadFileBytes(name, fsMaxMemoryStream));
        return Variant();
    }
    case tStrSaveToFile: {
        auto *s = fsInstanceAs<TfsStrings>(inst);
        const QString name = p(0).ToString();
        CheckAccess(m, TfsAccess::Files, FileWhat(name));
        fsWriteFileBytes(name, s->SaveToBytes());
        return Variant();
    }
    case tStrLoadFromStream: {
        auto *s = fsInstanceAs<TfsStrings>(inst);
        // The source is read from its current position, unlike TMemoryStream.LoadFromStream, which
        // first seeks the source to 0.
        s->LoadFromBytes(fsReadRest(fsStreamOf(p(0)), fsMaxMemoryStream));
        return Variant();
    }
    case tStrSaveToStream: fsWriteAll(fsStreamOf(p(0)), fsInstanceAs<TfsStrings>(inst)->SaveToBytes()); return Variant();
    case tStrMove: fsInstanceAs<TfsStrings>(inst)->Move(p(0).ToInt32(), p(1).ToInt32()); return Variant();
    case tStrNames: {
        auto *s = fsInstanceAs<TfsStrings>(inst);
        // The explicit check raises EListError for a bad index before Name runs.
        s->CheckIndex(p(0).ToInt32());
        return Variant(s->Name(p(0).ToInt32()));
    }
    case tStrObjects: {
        auto *s = fsInstanceAs<TfsStrings>(inst);
        if (write) {
            s->PutObject(p(0).ToInt32(), value);
            return Variant();
        }
        return s->GetObject(p(0).ToInt32());
    }
    case tStrValues:
        if (write) {
            // A write goes through SetValue, so assigning an empty string removes the entry.
            fsInstanceAs<TfsStrings>(inst)->SetValue(p(0).ToString(), value.ToString());
            return Variant();
        }
        return Variant(fsInstanceAs<TfsStrings>(inst)->Value(p(0).ToString()));
    case tStrStrings: {
        auto *s = fsInstanceAs<TfsStrings>(inst);
        const int i = p(0).ToInt32();
        if (!write)
            return Variant(s->Get(i));
        // Writing through Put raises on a sorted TStringList.
        s->Put(i, value.ToString());
        return Variant();
    }
    // ---- TStringList
    case tSlFind: {
        int index = 0;
        const bool found = fsInstanceAs<TfsStringList>(inst)->Find(p(0).ToString(), index);
        // The var parameter always receives the index, which is the insert point when the string
        // is missing.
        m->SetVParam(1, Variant(index));
        return Variant(found);
    }
    case tSlSort: fsInstanceAs<TfsStringList>(inst)->Sort(); return Variant();
    // ---- streams
    case tStmRead: {
        QIODevice *s = fsInstanceAs<QIODevice>(inst);
        const qint64 left = std::max<qint64>(0, s->size() - s->pos());
        // Count is clamped to the remaining bytes and to fsMaxStringLength, and negative counts
        // become 0. With 10 bytes left and Count 100, 10 bytes are read and 10 is returned.
        const qint64 count = std::min({std::max<qint64>(0, p(1).ToInt64()), left, qint64(fsMaxStringLength)});
        const QByteArray bytes = count > 0 ? s->read(count) : QByteArray();
        // Each byte becomes one character from 0 to 255 through Latin-1, so binary data survives
        // the round trip to a string.
        m->SetVParam(0, Variant(QString::fromLatin1(bytes)));
        return Variant(int(bytes.size()));
    }
    case tStmWrite: {
        QIODevice *s = fsInstanceAs<QIODevice>(inst);
        const QByteArray bytes = TextBytes(p(0).ToString());
        // Count is clamped to the encoded byte length: "abc" with Count 10 writes 3 bytes, and "€"
        // with Count 1 writes only the first of its three UTF-8 bytes.
        const qint64 count = std::clamp<qint64>(p(1).ToInt64(), 0, bytes.size());
        if (count == 0)
            return Variant(0);
        const qint64 written = s->write(bytes.constData(), count);
        if (written < 0)
            fsRaise(QStringLiteral("Stream write error: %1").arg(s->errorString()), "EWriteError");
        return Variant(int(written));
    }
    case tStmSeek: {
        QIODevice *s = fsInstanceAs<QIODevice>(inst);
        const qint64 offset = p(0).ToInt64();
        qint64 base = 0;
        // Origins 0, 1 and 2 match soFromBeginning, soFromCurrent and soFromEnd, and the new
        // position is returned: Seek(-4, 2) on a 10-byte stream gives 6.
        switch (p(1).ToInt32()) {
        case 0: base = 0; break;
        case 1: base = s->pos(); break;
        case 2: base = s->size(); break;
        default: fsRaise(QStringLiteral("Invalid seek origin %1").arg(p(1).ToInt32()), "EStreamError");
        }
        SeekTo(s, base + offset);
        return Variant::Int(s->pos());
    }
    case tStmCopyFrom: {
        QIODevice *dst = fsInstanceAs<QIODevice>(inst);
        QIODevice *src = fsStreamOf(p(0));
        qint64 count = p(1).ToInt64();
        // A Count of 0 copies the whole source from its start. Any other count copies from the
        // source's current position, in chunks of at most 64 KiB.
        if (count == 0) {
            SeekTo(src, 0);
            count = src->size();
        }
        qint64 copied = 0;
        while (copied < count) {
            const QByteArray chunk = src->read(std::min<qint64>(count - copied, 64 * 1024));
            // An empty chunk ends the copy early, so the result is the number of bytes actually
            // copied. A negative Count copies nothing and returns 0.
            if (chunk.isEmpty())
                break;
            fsWriteAll(dst, chunk);
            copied += chunk.size();
        }
        return Variant::Int(copied);
    }
    case tFsCreate: {
        const QString name = p(0).ToString();
        const int mode = p(1).ToInt32();
        CheckAccess(m, TfsAccess::Files, FileWhat(name));
        QIODevice::OpenMode om;
        // Only a mode whose high byte equals the fmCreate bits creates or truncates the file.
        // Otherwise only the low two bits are read, so share flags are ignored: fmOpenRead or
        // fmShareDenyWrite is 32, and 32 & 3 gives ReadOnly.
        const bool create = (mode & 0xFF00) == 0xFF00;
        if (create)
            om = QIODevice::ReadWrite | QIODevice::Truncate;
        else
            switch (mode & 3) {
            case 0: om = QIODevice::ReadOnly; break;
            case 1: om = QIODevice::WriteOnly; break;
            case 2: om = QIODevice::ReadWrite; break;
            default: fsRaise(QStringLiteral("Invalid stream mode %1").arg(mode), "EStreamError");
            }
        const QFileInfo info(name);
        if (info.exists() && !info.isFile())
            fsRaise(QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(name), "EFOpenError");
        auto file = std::make_unique<QFile>(name);
        // A mode without read access refuses a missing file, because a WriteOnly open of QFile
        // would create it.
        if (!create && !(om & QIODevice::ReadOnly) && !info.exists())
            fsRaise(QStringLiteral("Cannot open file \"%1\". No such file").arg(name), "EFOpenError");
        if (!file->open(om))
            fsRaise(QStringLiteral("Cannot %1 file \"%2\". %3")
                        .arg(create ? QStringLiteral("create") : QStringLiteral("open"), name, file->errorString()),
                    create ? "EFCreateError" : "EFOpenError");
        // The unique_ptr owns the file until fsObjectToVariant takes it, so a raise before that
        // point still deletes it.
        fsTagObject(file.get(), &Classes().FileStream);
        const Variant made = fsObjectToVariant(file.release(), &Classes().FileStream, true);
        // Created objects are registered with Track, as the XML constructors below also are.
        Track(made);
        return made;
    }
    case tMsClear: {
        auto *s = fsInstanceAs<TfsMemoryStream>(inst);
        // The buffer is emptied and the stream rewound. Assigning the buffer directly bypasses
        // writeData, so the loads below rely on their readers' own caps.
        s->buffer().clear();
        s->seek(0);
        return Variant();
    }
    case tMsLoadFromStream: {
        auto *s = fsInstanceAs<TfsMemoryStream>(inst);
        QIODevice *src = fsStreamOf(p(0));
        // The source is rewound first so that its entire contents are copied, and this stream is
        // left at position 0.
        SeekTo(src, 0);
        const QByteArray bytes = fsReadRest(src, fsMaxMemoryStream);
        s->buffer() = bytes;
        s->seek(0);
        return Variant();
    }
    case tMsLoadFromFile: {
        auto *s = fsInstanceAs<TfsMemoryStream>(inst);
        const QString name = p(0).ToString();
        CheckAccess(m, TfsAccess::Files, FileWhat(name));
        s->buffer() = fsReadFileBytes(name, fsMaxMemoryStream);
        s->seek(0);
        return Variant();
    }
    // The whole buffer is written, whatever the current position.
    case tMsSaveToStream: fsWriteAll(fsStreamOf(p(0)), fsInstanceAs<TfsMemoryStream>(inst)->data()); return Variant();
    case tMsSaveToFile: {
        auto *s = fsInstanceAs<TfsMemoryStream>(inst);
        const QString name = p(0).ToString();
        CheckAccess(m, TfsAccess::Files, FileWhat(name));
        fsWriteFileBytes(name, s->data());
        return Variant();
    }
    // ---- XML
    case tXiCreate: {
        const Variant made = fsObjectToVariant(new TfsXMLItem, XMLItemClass(), true);
        Track(made);
        return made;
    }
    case tXiAddItem:
    case tXiInsertItem: {
        auto *item = static_cast<TfsXMLItem *>(inst.Object);
        // AddItem takes the item as argument 0, while InsertItem takes it as argument 1 after the
        // index. CheckMove validates before any change, and it raises for nil.
        TfsXMLItem *child = ItemOf(p(tag == tXiAddItem ? 0 : 1));
        CheckMove(item, child);
        if (tag == tXiAddItem) {
            item->AddItem(child);
        } else {
            // An index equal to Count is allowed and appends.
            const int i = p(0).ToInt32();
            if (i < 0 || i > item->Count())
                ListIndexError(i);
            item->InsertItem(i, child);
        }
        return Variant();
    }
    case tXiClear: static_cast<TfsXMLItem *>(inst.Object)->Clear(); return Variant();
    // The new child is wrapped without Track, in the same way as the other items returned from the
    // tree.
    case tXiAdd: return ItemValue(static_cast<TfsXMLItem *>(inst.Object)->Add());
    case tXiFind: return Variant(static_cast<TfsXMLItem *>(inst.Object)->Find(p(0).ToString()));
    case tXiFindItem: return ItemValue(static_cast<TfsXMLItem *>(inst.Object)->FindItem(p(0).ToString()));
    case tXiRoot: return ItemValue(static_cast<TfsXMLItem *>(inst.Object)->Root());
    case tXiItems: {
        auto *item = static_cast<TfsXMLItem *>(inst.Object);
        const int i = p(0).ToInt32();
        if (i < 0 || i >= item->Count())
            ListIndexError(i);
        return ItemValue(item->Items(i));
    }
    case tXiProp: {
        auto *item = static_cast<TfsXMLItem *>(inst.Object);
        // Prop is an index property keyed by a string, reading and writing named properties of the
        // item.
        if (write) {
            item->SetProp(p(0).ToString(), value.ToString());
            return Variant();
        }
        return Variant(item->Prop(p(0).ToString()));
    }
    case tXdCreate: {
        const Variant made = fsObjectToVariant(new TfsXMLDocument, XMLDocumentClass(), true);
        Track(made);
        return made;
    }
    case tXdSaveToStream: {
        auto *doc = static_cast<TfsXMLDocument *>(inst.Object);
        fsWriteAll(fsStreamOf(p(0)), doc->SaveToBytes());
        return Variant();
    }
    case tXdLoadFromStream: {
        auto *doc = static_cast<TfsXMLDocument *>(inst.Object);
        doc->LoadFromBytes(fsReadRest(fsStreamOf(p(0)), fsMaxMemoryStream));
        return Variant();
    }
    case tXdSaveToFile: {
        auto *doc = static_cast<TfsXMLDocument *>(inst.Object);
        const QString name = p(0).ToString();
        CheckAccess(m, TfsAccess::Files, FileWhat(name));
        fsWriteFileBytes(name, doc->SaveToBytes());
        return Variant();
    }
    case tXdLoadFromFile: {
        auto *doc = static_cast<TfsXMLDocument *>(inst.Object);
        const QString name = p(0).ToString();
        CheckAccess(m, TfsAccess::Files, FileWhat(name));
        doc->LoadFromBytes(fsReadFileBytes(name, fsMaxMemoryStream));
        return Variant();
    }
    }
    return Variant(0);
}

Variant TfsClassesFunctions::GetProp(int tag, TfsInstance inst)
{
    // Unknown tags fall through to Variant(0).
    switch (tag) {
    case tCollCount: return Variant(fsInstanceAs<TfsCollection>(inst)->Count());
    case tListCount: return Variant(int(fsInstanceAs<TfsList>(inst)->Items.size()));
    case tStrCommaText: return Variant(fsInstanceAs<TfsStrings>(inst)->CommaText());
    case tStrCount: return Variant(fsInstanceAs<TfsStrings>(inst)->Count());
    case tStrText: return Variant(fsInstanceAs<TfsStrings>(inst)->Text());
    case tSlDuplicates: return Variant(int(fsInstanceAs<TfsStringList>(inst)->Duplicates));
    case tSlSorted: return Variant(fsInstanceAs<TfsStringList>(inst)->Sorted());
    case tStmPosition: return Variant::Int(fsInstanceAs<QIODevice>(inst)->pos());
    case tStmSize: return Variant::Int(fsInstanceAs<QIODevice>(inst)->size());
    case tCmpOwner: return fsQObjectToVariant(fsOwnerOf(fsInstanceAs<QObject>(inst)));
    // The Data pointer is exposed as an integer, and the tXiData case in SetProp converts it back,
    // so a value round-trips unchanged.
    case tXiData: return Variant::Int(qint64(reinterpret_cast<quintptr>(static_cast<TfsXMLItem *>(inst.Object)->Data)));
    case tXiCount: return Variant(static_cast<TfsXMLItem *>(inst.Object)->Count());
    case tXiName: return Variant(static_cast<TfsXMLItem *>(inst.Object)->Name());
    case tXiParent: return ItemValue(static_cast<TfsXMLItem *>(inst.Object)->Parent());
    case tXiText: return Variant(static_cast<TfsXMLItem *>(inst.Object)->Text());
    case tXdRoot: return ItemValue(static_cast<TfsXMLDocument *>(inst.Object)->Root());
    }
    return Variant(0);
}

void TfsClassesFunctions::SetProp(int tag, TfsInstance inst, const Variant &v)
{
    // Unknown tags are ignored without an error.
    switch (tag) {
    case tStrCommaText: fsInstanceAs<TfsStrings>(inst)->SetCommaText(v.ToString()); break;
    case tStrText: fsInstanceAs<TfsStrings>(inst)->SetText(v.ToString()); break;
    case tSlDuplicates: {
        const int d = v.ToInt32();
        // Only 0 to 2 are accepted, then cast directly, so the order registered for TDuplicates
        // must match TfsStringList::TDuplicates.
        if (d < 0 || d > 2)
            fsRaise(QStringLiteral("Invalid value %1 for Duplicates").arg(d), "ERangeError");
        fsInstanceAs<TfsStringList>(inst)->Duplicates = TfsStringList::TDuplicates(d);
        break;
    }
    case tSlSorted: fsInstanceAs<TfsStringList>(inst)->SetSorted(v.ToBool()); break;
    // Setting Position goes through SeekTo, so negative positions and the memory-stream cap raise
    // EStreamError.
    case tStmPosition: SeekTo(fsInstanceAs<QIODevice>(inst), v.ToInt64()); break;
    case tXiData:
        static_cast<TfsXMLItem *>(inst.Object)->Data = reinterpret_cast<void *>(quintptr(v.ToInt64()));
        break;
    // Name and Text are forwarded to the item's own setters without validation here.
    case tXiName: static_cast<TfsXMLItem *>(inst.Object)->SetName(v.ToString()); break;
    case tXiText: static_cast<TfsXMLItem *>(inst.Object)->SetText(v.ToString()); break;
    }
}
