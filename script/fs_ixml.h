#pragma once

// The interpreter's own small XML tree: grammars and intermediate programs
// (IL) are kept in it. An item has a name, attributes, an untyped Data word
// and owned children. Attributes are kept decoded, in their order; Text()
// gives them as the raw attribute text of a start tag (name="escaped value"
// separated by spaces) and SetText() reads such a text.
//
// Reading accepts only what the writer produces plus comments: the first
// tag must be "<?xml ...?>", text between tags is ignored, every element is
// closed by a tag of its name (compared ignoring case) or by "/>".
// Malformed input raises EfsXMLError "Invalid file format"; nesting deeper
// than fsMaxXMLDepth is refused the same way.

#include "common/frxErrors.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QIODevice;

class EfsXMLError : public EfrxError
{
public:
    EfsXMLError() : EfrxError(QStringLiteral("Invalid file format")) {}
};

inline constexpr int fsMaxXMLDepth = 1000;

class TfsXMLItem
{
public:
    TfsXMLItem() = default;
    explicit TfsXMLItem(const QString &name) : FName(name) {}
    ~TfsXMLItem();
    TfsXMLItem(const TfsXMLItem &) = delete;
    TfsXMLItem &operator=(const TfsXMLItem &) = delete;

    const QString &Name() const { return FName; }
    void SetName(const QString &name) { FName = name; }
    TfsXMLItem *Parent() const { return FParent; }
    void *Data = nullptr;
    // A script holds a reference to the item: its end is told to the
    // registry of live objects (fs_iobjects.h).
    bool Watched = false;
    // The root of a document, which owns it (it has no parent item).
    bool DocumentRoot = false;

    QString Text() const;
    void SetText(const QString &rawAttributes);
    // Attribute value (unescaped); empty when absent.
    QString Prop(const QString &name) const;
    const QString *FindProp(const QString &name) const;
    void SetProp(const QString &name, const QString &value);
    bool PropExists(const QString &name) const { return FindProp(name) != nullptr; }
    const std::vector<std::pair<QString, QString>> &Props() const { return FProps; }

    int Count() const { return int(FItems.size()); }
    TfsXMLItem *Items(int i) const { return FItems[std::size_t(i)].get(); }
    TfsXMLItem *operator[](int i) const { return Items(i); }
    TfsXMLItem *Add();
    TfsXMLItem *Add(const QString &name);
    // Re-parents the item (taking it from its old parent).
    void AddItem(TfsXMLItem *item);
    void InsertItem(int index, TfsXMLItem *item);
    // Takes a child out without freeing it; the caller owns it.
    TfsXMLItem *Detach(int index);
    int IndexOf(const TfsXMLItem *item) const;
    int Find(const QString &name) const;
    TfsXMLItem *FindItem(const QString &name);
    void Assign(const TfsXMLItem *source);
    void Clear();
    TfsXMLItem *Root();

private:
    friend class TfsXMLDocument;
    QString FName;
    TfsXMLItem *FParent = nullptr;
    std::vector<std::pair<QString, QString>> FProps;
    std::vector<std::unique_ptr<TfsXMLItem>> FItems;
};

class TfsXMLDocument
{
public:
    TfsXMLDocument();
    ~TfsXMLDocument();
    TfsXMLDocument(const TfsXMLDocument &) = delete;
    TfsXMLDocument &operator=(const TfsXMLDocument &) = delete;
    bool Watched = false; // as TfsXMLItem::Watched
    TfsXMLItem *Root() const { return FRoot.get(); }
    bool AutoIndent = false;

    void Clear();
    void LoadFromBytes(const QByteArray &bytes);
    void LoadFromStream(QIODevice &stream);
    QByteArray SaveToBytes() const;
    void SaveToStream(QIODevice &stream) const;
    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName) const;

private:
    std::unique_ptr<TfsXMLItem> FRoot;
};

// Attribute escaping of the tree: line ends, quotes, "&", "<" and ">" as
// numeric character references.
QString fsStrToXML(const QString &s);
QString fsXMLToStr(const QString &s);
