#pragma once

// The persistent collection base shared by the report's styles and variables
// and by the formats and highlights of text objects: an owned, ordered list
// of items of one class. Each item carries an inherited name that matches it
// with the item of an ancestor report's collection when a derived report is
// saved (only differences are written) and loaded.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "report/model/frxClassDecl.h"

class TfrxCollection;

class TfrxCollectionItem : public TfrxPersistent
{
    FRX_DECLARE_CLASS(TfrxCollectionItem, TfrxPersistent)
public:
    TfrxCollectionItem() = default;

    TfrxCollection *Collection() const { return FCollection; }
    int Index() const;

    // The name used to match the item with an ancestor's item; by default
    // the stored inherited name (descendants may answer their own name).
    virtual QString GetInheritedName() const { return FInheritedName; }
    virtual void SetInheritedName(const QString &v) { FInheritedName = v; }
    // The published InheritedName is never written by the general rules.
    virtual bool IsInheritedNameStored() const { return false; }

private:
    friend class TfrxCollection;
    TfrxCollection *FCollection = nullptr;
    QString FInheritedName;
};

class TfrxCollection : public TfrxPersistent
{
    FRX_DECLARE_CLASS(TfrxCollection, TfrxPersistent)
public:
    using TItemFactory = std::function<std::unique_ptr<TfrxCollectionItem>()>;

    // `itemClass` is the class of the items, `factory` creates one.
    TfrxCollection(const TfrxClassInfo &itemClass, TItemFactory factory);
    ~TfrxCollection() override;
    TfrxCollection(const TfrxCollection &) = delete;
    TfrxCollection &operator=(const TfrxCollection &) = delete;

    const TfrxClassInfo &ItemClass() const { return *FItemClass; }
    int Count() const { return int(FItems.size()); }
    TfrxCollectionItem *Items(int index) const; // null outside 0..Count-1
    int IndexOf(const TfrxCollectionItem *item) const;

    // Appends a new item; it gets a fresh inherited name (class name + n).
    TfrxCollectionItem *Add();
    // A new item at `index` (clamped to 0..Count), named like Add's.
    TfrxCollectionItem *Insert(int index);
    void Delete(int index);
    void Clear();

    // The first item whose GetInheritedName equals `name` exactly, or null.
    TfrxCollectionItem *FindByName(const QString &name) const;

    // Empties this collection and adds a copy (Assign) of every item of `source`.
    void Assign(const TfrxPersistent *source) override;

    // Called after an item was appended and named.
    std::function<void(TfrxCollectionItem *)> OnItemAdded;

protected:
    // Gives `item` the first "<ClassName>n" not used as an inherited name.
    virtual void ItemAdded(TfrxCollectionItem *item);

private:
    const TfrxClassInfo *FItemClass;
    TItemFactory FFactory;
    std::vector<std::unique_ptr<TfrxCollectionItem>> FItems;
};

// A collection of items of class T (T derives from TfrxCollectionItem, has a
// default constructor and a StaticClassInfo()).
template <class T>
class TfrxTypedCollection : public TfrxCollection
{
public:
    TfrxTypedCollection()
        : TfrxCollection(T::StaticClassInfo(), [] { return std::unique_ptr<TfrxCollectionItem>(new T()); })
    {
    }
    T *Add() { return static_cast<T *>(TfrxCollection::Add()); }
    T *Insert(int index) { return static_cast<T *>(TfrxCollection::Insert(index)); }
    T *Items(int index) const { return static_cast<T *>(TfrxCollection::Items(index)); }
};
