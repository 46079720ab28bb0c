/*
 * Keeps an owned, ordered list of items that a factory creates, and names each new item. Insert
 * sets the item's back-pointer, places it, and then calls ItemAdded, which gives the item a free
 * "<ClassName>n" inherited name. After that, OnItemAdded is called. Index and FindByName search
 * the list one item at a time. Assign rebuilds the list by calling Add for each source item and
 * then copying that item.
 */
#include "report/model/frxCollections.h"

#include <algorithm>
#include <vector>

FRX_IMPLEMENT_PERSISTENT(TfrxCollectionItem, TfrxPersistent)

void TfrxCollectionItem::DeclareProperties(TfrxDeclare<TfrxCollectionItem> &d)
{
    d.Str(
         "InheritedName", [](const TfrxCollectionItem &i) { return i.FInheritedName; },
         [](TfrxCollectionItem &i, const QString &v) { i.SetInheritedName(v); })
        .Stored(&TfrxCollectionItem::IsInheritedNameStored);
}

int TfrxCollectionItem::Index() const
{
    // Gives -1 for an item that is not in a collection; otherwise it does a linear search.
    return FCollection ? FCollection->IndexOf(this) : -1;
}

FRX_IMPLEMENT_PERSISTENT(TfrxCollection, TfrxPersistent)

void TfrxCollection::DeclareProperties(TfrxDeclare<TfrxCollection> &)
{
}

TfrxCollection::TfrxCollection(const TfrxClassInfo &itemClass, TItemFactory factory)
    : FItemClass(&itemClass), FFactory(std::move(factory))
{
}

TfrxCollection::~TfrxCollection()
{
    Clear();
}

TfrxCollectionItem *TfrxCollection::Items(int index) const
{
    return index >= 0 && index < Count() ? FItems[size_t(index)].get() : nullptr;
}

int TfrxCollection::IndexOf(const TfrxCollectionItem *item) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == item)
            return int(i);
    return -1;
}

TfrxCollectionItem *TfrxCollection::Add()
{
    return Insert(Count());
}

TfrxCollectionItem *TfrxCollection::Insert(int index)
{
    std::unique_ptr<TfrxCollectionItem> item = FFactory();
    // The back-pointer is set before insertion, so Index() already works inside ItemAdded and
    // OnItemAdded.
    item->FCollection = this;
    TfrxCollectionItem *result = item.get();
    // An index out of range is clamped. With 2 items, Insert(-3) puts the item first and Insert(9)
    // puts it last.
    FItems.insert(FItems.begin() + std::clamp(index, 0, Count()), std::move(item));
    // This runs after insertion, so Count() includes the new item; the n == 1 case means the new
    // item is the only one.
    ItemAdded(result);
    if (OnItemAdded)
        OnItemAdded(result);
    return result;
}

void TfrxCollection::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    FItems.erase(FItems.begin() + index);
}

void TfrxCollection::Clear()
{
    // Items may look at the collection while they are destroyed: detach first.
    std::vector<std::unique_ptr<TfrxCollectionItem>> items;
    items.swap(FItems);
    items.clear();
}

TfrxCollectionItem *TfrxCollection::FindByName(const QString &name) const
{
    for (const auto &item : FItems)
        if (item->GetInheritedName() == name)
            return item.get();
    return nullptr;
}

void TfrxCollection::Assign(const TfrxPersistent *source)
{
    const TfrxCollection *src = frx_cast<TfrxCollection>(source);
    if (!src || src == this)
        return;
    // Each copy first gets a fresh name from Add, and then Assign copies the source item onto it.
    Clear();
    for (int i = 0; i < src->Count(); ++i)
        Add()->Assign(src->Items(i));
}

void TfrxCollection::ItemAdded(TfrxCollectionItem *item)
{
    // The first n from 1 whose "<ClassName>n" no other item uses (letter
    // case ignored). Only numbers up to Count() can be taken by the others,
    // so one pass over the names marks them; no name is copied.
    const int n = Count();
    if (n == 1) {
        // The only item (a text object's display format, a highlight): its
        // name is "<ClassName>1", made once per class and shared.
        thread_local const TfrxClassInfo *firstClass = nullptr;
        thread_local QString firstName;
        const TfrxClassInfo *cls = &item->ClassInfo();
        if (cls != firstClass) {
            firstName = cls->ClassName + u'1';
            firstClass = cls;
        }
        item->SetInheritedName(firstName);
        return;
    }
    const QString base = item->ClassName();
    // Only n-1 other items exist, so at most n-1 of the numbers 1..n are marked. The search at 137
    // therefore stops at some k ≤ n, well inside the size n+2.
    std::vector<bool> used(std::size_t(n) + 2, false);
    for (const auto &it : FItems) {
        if (it.get() == item)
            continue;
        const QString name = it->GetInheritedName();
        if (name.size() <= base.size() || !name.startsWith(base, Qt::CaseInsensitive))
            continue;
        const QStringView digits = QStringView(name).mid(base.size());
        // Names with a leading zero, such as "Foo01", do not take a number.
        if (digits.front() == u'0')
            continue;
        bool ok = false;
        const qlonglong k = digits.toLongLong(&ok);
        // The isDigit check turns away a sign such as "Foo+2", which toLongLong would accept. For
        // example, with Foo1 and Foo3 present, n = 3, so used[1] and used[3] are set and the new
        // item becomes Foo2.
        if (ok && k >= 1 && k <= n + 1 && digits.front().isDigit())
            used[std::size_t(k)] = true;
    }
    int k = 1;
    while (used[std::size_t(k)])
        ++k;
    item->SetInheritedName(base + QString::number(k));
}
