#pragma once

// The classes module: the base classes, lists, string lists, streams,
// components and the interpreter's XML tree as scripts see them.
//
// The objects behind the classes:
//   TObject, TComponent, TDataModule  plain QObjects / TfsComponent
//   TList                             TfsList (object references, not owned)
//   TCollection, TCollectionItem      TfsCollection with its items
//   TStrings                          TfsStrings: the interface every string
//                                     list offers (a TStringList, the lines
//                                     of a memo, the items of a list box)
//   TStringList                       TfsStringList
//   TStream, TFileStream,             QIODevice, QFile, TfsMemoryStream
//   TMemoryStream
//   TfsXMLItem, TfsXMLDocument        the interpreter's own XML tree
//
// Streams exchange bytes with texts one to one: Read gives a text with one
// character per byte read (binary safe); Write writes a text whose
// characters all fit in a byte as those bytes, and any other text as its
// UTF-8 bytes; Count never reaches past the text, and a negative Count
// reads and writes nothing. String lists write their files as UTF-8 (lines
// ended by CR LF) and read UTF-16 and UTF-8 (by their byte-order mark, or
// UTF-8 that is valid) or else the Cyrillic 8-bit code page. Every file a
// script saves is replaced atomically. Memory streams stop growing at
// fsMaxMemoryStream bytes.
//
// Attached objects (TStrings.Objects, TList.Items) are kept as checked
// references: a list never owns them, and one that is freed meanwhile
// reads as an invalid object, never as freed memory.

#include "script/fs_ibridge.h"

#include <QBuffer>
#include <QList>
#include <QStringList>

inline constexpr qint64 fsMaxMemoryStream = qint64(256) << 20;
// Most lines of one string list, and items of one list.
inline constexpr int fsMaxListCount = 1 << 24;

class TfsComponent : public TfsPersistent
{
    Q_OBJECT
public:
    using TfsPersistent::TfsPersistent;
};

// TStrings: lines, each with an attached object reference (0 for none).
// Names and texts compare ignoring letter case, as string lists do.
class TfsStrings : public TfsPersistent
{
    Q_OBJECT
public:
    using TfsPersistent::TfsPersistent;

    virtual int Count() const = 0;
    virtual QString Get(int index) const = 0;
    virtual void Put(int index, const QString &s) = 0;
    virtual Variant GetObject(int index) const;
    virtual void PutObject(int index, const Variant &obj);
    virtual void Insert(int index, const QString &s, const Variant &obj) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    // Appends (a sorted list puts it in order); the line's index.
    virtual int Add(const QString &s, const Variant &obj);
    virtual int IndexOf(const QString &s) const;
    void Move(int curIndex, int newIndex);

    QStringList Lines() const;
    // Replaces every line (objects none).
    virtual void SetLines(const QStringList &lines);
    QString Text() const;
    void SetText(const QString &text);
    QString CommaText() const;
    void SetCommaText(const QString &text);
    QString Name(int index) const;
    QString Value(const QString &name) const;
    void SetValue(const QString &name, const QString &value);
    int IndexOfName(const QString &name) const;
    int IndexOfObject(const Variant &obj) const;

    QByteArray SaveToBytes() const;
    void LoadFromBytes(const QByteArray &bytes);

    bool AssignFrom(QObject *source) override;
    // Raises "List index out of bounds (n)" unless 0 <= index < Count.
    void CheckIndex(int index) const;
};

class TfsStringList : public TfsStrings
{
    Q_OBJECT
public:
    enum TDuplicates { dupIgnore, dupAccept, dupError };
    using TfsStrings::TfsStrings;

    int Count() const override { return int(FItems.size()); }
    QString Get(int index) const override;
    void Put(int index, const QString &s) override;
    Variant GetObject(int index) const override;
    void PutObject(int index, const Variant &obj) override;
    void Insert(int index, const QString &s, const Variant &obj) override;
    void Delete(int index) override;
    void Clear() override { FItems.clear(); }
    int Add(const QString &s, const Variant &obj) override;
    int IndexOf(const QString &s) const override;
    void SetLines(const QStringList &lines) override;

    // Binary search of a sorted list: whether s is present; index receives
    // its position, or where it would be inserted.
    bool Find(const QString &s, int &index) const;
    void Sort();
    bool Sorted() const { return FSorted; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates = dupIgnore;
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool cs);

private:
    struct Item
    {
        QString S;
        Variant Obj = Variant(0);
    };
    int Compare(const QString &a, const QString &b) const;
    QList<Item> FItems;
    bool FSorted = false;
    bool FCaseSensitive = false;
};

class TfsList : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    QList<Variant> Items; // object references, 0 for none
};

class TfsCollectionItem : public TfsPersistent
{
    Q_OBJECT
public:
    using TfsPersistent::TfsPersistent;
};

class TfsCollection : public TfsPersistent
{
    Q_OBJECT
public:
    using TfsPersistent::TfsPersistent;
    ~TfsCollection() override;
    int Count() const { return int(FItems.size()); }
    TfsCollectionItem *Item(int index) const { return FItems[index]; }
    TfsCollectionItem *Add();
    void Clear();

private:
    QList<TfsCollectionItem *> FItems;
};

// A memory stream that refuses to grow past fsMaxMemoryStream.
class TfsMemoryStream : public QBuffer
{
    Q_OBJECT
public:
    explicit TfsMemoryStream(QObject *parent = nullptr);

protected:
    qint64 writeData(const char *data, qint64 len) override;
};

// Files read and written for scripts: a regular file only, no larger than
// maxSize; raise "Cannot open file ..." / "Cannot create file ..." with the
// system's reason. Writing replaces the file atomically.
QByteArray fsReadFileBytes(const QString &fileName, qint64 maxSize);
void fsWriteFileBytes(const QString &fileName, const QByteArray &bytes);
// The stream a value stands for; raises unless it is a stream.
QIODevice *fsStreamOf(const Variant &v);
// Reads what is left of a stream (at most maxSize bytes; raises beyond).
QByteArray fsReadRest(QIODevice *stream, qint64 maxSize);
void fsWriteAll(QIODevice *stream, const QByteArray &bytes);

// The host classes of the module, for the other modules that build on them.
const TfsQObjectClass *fsPersistentClass();
const TfsQObjectClass *fsComponentClass();
const TfsQObjectClass *fsStringsClass();
const TfsQObjectClass *fsStringListClass();
const TfsQObjectClass *fsStreamClass();

class TfsClassesFunctions : public TfsBridgeModule
{
public:
    explicit TfsClassesFunctions(TfsScript *script);

protected:
    Variant CallMethod(int tag, TfsInstance inst, const TfsHostClass *classType, TfsMethodHelper *m,
                       bool write) override;
    Variant GetProp(int tag, TfsInstance inst) override;
    void SetProp(int tag, TfsInstance inst, const Variant &value) override;
};
