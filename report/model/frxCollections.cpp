#include "report/model/frxCollections.h"

#include <QSet>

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
    std::unique_ptr<TfrxCollectionItem> item = FFactory();
    item->FCollection = this;
    FItems.push_back(std::move(item));
    TfrxCollectionItem *result = FItems.back().get();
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
    Clear();
    for (int i = 0; i < src->Count(); ++i)
        Add()->Assign(src->Items(i));
}

void TfrxCollection::ItemAdded(TfrxCollectionItem *item)
{
    // The first free <class name><n>; most collections hold a few items,
    // looked through without building a set of their names.
    const QString base = item->ClassName();
    auto taken = [&](const QString &candidate) {
        for (const auto &it : FItems)
            if (it->GetInheritedName().compare(candidate, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (FItems.size() <= 16) {
        for (int n = 1;; ++n) {
            const QString candidate = base + QString::number(n);
            if (!taken(candidate)) {
                item->SetInheritedName(candidate);
                return;
            }
        }
    }
    QSet<QString> used;
    for (const auto &it : FItems)
        used.insert(it->GetInheritedName().toCaseFolded());
    for (int n = 1;; ++n) {
        const QString candidate = base + QString::number(n);
        if (!used.contains(candidate.toCaseFolded())) {
            item->SetInheritedName(candidate);
            return;
        }
    }
}
