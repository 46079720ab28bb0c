// Source pages and the rebuilding of prepared pages from their elements.

#include <QCoreApplication>

#include <cstring>

#include "common/frxErrors.h"
#include "common/frxXML.h"
#include "report/model/frxBands.h"
#include "report/model/frxComponent.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/model/frxXMLSerializer.h"
#include "report/preview/frxPreviewPages.h"
#include "report/preview/frxPreviewPagesImpl.h"
#include "report/views/frxMemoView.h"
#include "report/views/frxPictureView.h"

using namespace frxPreviewPagesImpl;

namespace {

// A new object of the class, or null (an abstract class, a failing constructor).
TfrxComponent *createObject(const TfrxClassInfo &Class, TfrxComponent *Owner)
{
    if (!Class.Create)
        return nullptr;
    return Class.Create(Owner);
}

// A new page of the class of Page (a report page when that cannot be made).
std::unique_ptr<TfrxReportPage> newPageLike(const TfrxComponent *Page)
{
    if (Page && frx_cast<TfrxDMPPage>(Page))
        return std::make_unique<TfrxDMPPage>(nullptr);
    return std::make_unique<TfrxReportPage>(nullptr);
}

inline bool blankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Walks the names of well-formed attribute text (name="value" ...), giving
// each to Visit until it answers false. False when the text turns out
// malformed before the walk ends.
template <class F>
bool walkAttributeNames(QByteArrayView Attrs, F Visit)
{
    const char *d = Attrs.data();
    const qsizetype n = Attrs.size();
    qsizetype i = 0;
    for (;;) {
        while (i < n && blankByte(d[i]))
            ++i;
        if (i >= n)
            return true;
        const qsizetype start = i;
        while (i < n && d[i] != '=' && d[i] != '"')
            ++i;
        if (i >= n || d[i] != '=')
            return false;
        qsizetype end = i;
        while (end > start && blankByte(d[end - 1]))
            --end;
        ++i;
        while (i < n && blankByte(d[i]))
            ++i;
        if (i >= n || d[i] != '"')
            return false;
        const void *q = std::memchr(d + i + 1, '"', size_t(n - i - 1));
        if (!q)
            return false;
        if (!Visit(Attrs.sliced(start, end - start)))
            return true;
        i = static_cast<const char *>(q) - d + 1;
    }
}

// Whether well-formed attribute text gives a text object its whole text: an
// attribute named exactly "Text", "x" or "u" (the short forms the store
// writes). Anything malformed before it answers false.
bool givesText(QByteArrayView Attrs)
{
    bool found = false;
    const bool wellFormed = walkAttributeNames(Attrs, [&](QByteArrayView name) {
        found = name == QByteArrayView("Text") || name == QByteArrayView("x") || name == QByteArrayView("u");
        return !found;
    });
    return wellFormed && found;
}

// Whether well-formed attribute text names nothing but an object's place,
// size and text (what the store writes for a printed row as a rule). Each of
// them is among the source's properties, so giving an object its source's
// properties again undoes them. Anything malformed answers false. Text: set
// when it names the whole text of a text object ("Text", "x" or "u").
bool placeAndTextOnly(QByteArrayView Attrs, bool *Text = nullptr)
{
    if (Text)
        *Text = false;
    bool only = true;
    const bool wellFormed = walkAttributeNames(Attrs, [&](QByteArrayView name) {
        bool text = false, place = false;
        switch (name.size()) {
        case 1: {
            const char c = name[0];
            text = c == 'u' || c == 'x';
            place = c == 'l' || c == 't' || c == 'w' || c == 'h';
            break;
        }
        case 3: place = name == QByteArrayView("Top"); break;
        case 4:
            text = name == QByteArrayView("Text");
            place = name == QByteArrayView("Left");
            break;
        case 5: place = name == QByteArrayView("Width"); break;
        case 6: place = name == QByteArrayView("Height"); break;
        default: break;
        }
        if (!text && !place)
            return only = false;
        if (text && Text)
            *Text = true;
        return true;
    });
    return wellFormed && only;
}

// The entry of the spare page in the page cache: the index of the page
// element it was built from, made negative (-2 - index) so that no page
// asked for finds it.
constexpr int spareIndex(int PageIndex) { return -2 - PageIndex; }
constexpr int spareElement(int EntryIndex) { return -2 - EntryIndex; }

QString lowerFirst(const QString &s)
{
    return s.isEmpty() ? QString() : s.left(1).toLower();
}

} // namespace

// ---- Source pages -----------------------------------------------------------------------------

TfrxReportPage *TfrxPreviewPages::SourcePageFor(const TfrxComponent *TemplatePage) const
{
    if (!TemplatePage)
        return nullptr;
    for (const auto &page : FSourcePages)
        if (page->OriginalComponent() == TemplatePage)
            return page.get();
    return nullptr;
}

QString TfrxPreviewPages::StoredText(TfrxComponent *Copy) const
{
    if (Copy->HasComponentStyle(csDefaultDiff))
        return QString(); // such objects are stored whole each time
    TfrxXMLSerializer s;
    return s.ObjToXML(Copy);
}

void TfrxPreviewPages::RegisterSourceObject(TfrxComponent *Copy, int SourceNo, const QString &Base)
{
    const QString sourceName = QStringLiteral("Page") + QString::number(SourceNo) + u'.' + Copy->Name();
    Copy->SetAliasName(FDictionary.AddUnique(Base, sourceName, Copy));
    auto info = std::make_shared<TSourceInfo>();
    info->Class = &Copy->ClassInfo();
    info->Text = StoredText(Copy);
    FSourceInfo.insert(Copy, info);
}

void TfrxPreviewPages::AddSourcePage(TfrxReportPage *Page)
{
    if (!Page)
        return;
    std::unique_ptr<TfrxReportPage> copy = newPageLike(Page);
    copy->Assign(Page);
    try {
        copy->SetName(Page->Name());
    } catch (const EfrxError &e) {
        AddError(e.Message());
    }
    copy->SetOriginalComponent(Page);
    const int number = SourcePageCount();
    TfrxReportPage *sourcePage = copy.get();
    FSourcePages.push_back(std::move(copy));

    // Depth-first, parents before children; an object that is not stored in
    // prepared pages gets no copy and its children are not visited.
    struct TTodo
    {
        TfrxComponent *Template;
        TfrxComponent *CopyParent;
    };
    QList<TTodo> todo;
    for (qsizetype i = Page->Objects().size() - 1; i >= 0; --i)
        todo.append(TTodo{Page->Objects()[i], sourcePage});
    while (!todo.isEmpty()) {
        const TTodo t = todo.takeLast();
        TfrxComponent *c = t.Template;
        TfrxComponent *cc = nullptr;
        if (c->HasComponentStyle(csPreviewVisible)) {
            try {
                cc = createObject(c->ClassInfo(), t.CopyParent);
            } catch (const EfrxError &e) {
                AddError(e.Message());
            }
        }
        if (!cc) {
            c->AddSourceObjects();
            continue;
        }
        cc->Assign(c);
        try {
            cc->SetName(c->Name());
        } catch (const EfrxError &e) {
            AddError(e.Message());
        }
        // The picture travels through the picture cache, never in the source.
        if (TfrxPictureView *pv = frx_cast<TfrxPictureView>(cc))
            pv->ClearPicture();
        if (TfrxCustomMemoView *memo = frx_cast<TfrxCustomMemoView>(cc)) {
            memo->SetDataSet(nullptr);
            memo->SetDataField(QString());
        }
        c->SetOriginalComponent(cc);
        cc->SetOriginalComponent(c);
        RegisterSourceObject(cc, number, frx_cast<TfrxBand>(cc) ? QStringLiteral("b") : lowerFirst(cc->BaseName()));
        c->SetAliasName(cc->AliasName());
        for (qsizetype i = c->Objects().size() - 1; i >= 0; --i)
            todo.append(TTodo{c->Objects()[i], cc});
    }
}

void TfrxPreviewPages::AddToSourcePage(TfrxComponent *Obj)
{
    if (!Obj || FSourcePages.empty())
        return;
    TfrxReportPage *page = FSourcePages.back().get();
    TfrxComponent *cc = nullptr;
    try {
        cc = createObject(Obj->ClassInfo(), page);
    } catch (const EfrxError &e) {
        AddError(e.Message());
    }
    if (!cc)
        return;
    cc->Assign(Obj);
    cc->CreateUniqueName();
    RegisterSourceObject(cc, SourcePageCount() - 1, lowerFirst(cc->BaseName()));
    Obj->SetOriginalComponent(cc);
    Obj->SetAliasName(cc->AliasName());
}

void TfrxPreviewPages::UpdatePageDimensions(TfrxReportPage *Page, double Width, double Height)
{
    TfrxReportPage *source = SourcePageFor(Page);
    if (!source)
        return;
    source->SetPaperSize(frxCustomPaperCode);
    source->SetPaperWidth(Width / fr01cm);
    source->SetPaperHeight(Height / fr01cm);
    FSourceInfo.remove(source); // its properties are read again on the next rebuild
    ClearPageCache();
}

TfrxPreviewPages::TSourceInfo *TfrxPreviewPages::SourceInfo(TfrxComponent *Source)
{
    std::shared_ptr<TSourceInfo> &info = FSourceInfo[Source];
    if (!info) {
        info = std::make_shared<TSourceInfo>();
        info->Class = &Source->ClassInfo();
        if (Source->IsPageObject()) {
            // A rebuilt page is given everything of its source page, defaults
            // included, as copying it would.
            TfrxXMLSerializer s;
            s.SerializeDefaultValues = true;
            s.SetOwner(Source);
            info->Text = s.ObjToXML(Source);
        } else {
            info->Text = StoredText(Source);
        }
    }
    return info.get();
}

// ---- Rebuilding pages ----------------------------------------------------------------------------

TfrxReportPage *TfrxPreviewPages::GetPage(int Index)
{
    if (!FPagesItem || Index < 0 || Index >= GetCount())
        return nullptr;
    if (!EngineRunning()) {
        for (size_t i = 0; i < FPageCache.size(); ++i)
            if (FPageCache[i]->Index == Index) {
                std::swap(FPageCache[i], FPageCache[0]);
                return FPageCache[0]->Page.get();
            }
    }
    TfrxXMLItem *item = PageItem(Index);
    auto entry = std::make_unique<TCachedPage>();
    entry->Index = Index;
    entry->Page = BuildPage(item, Index);
    ++FRebuildCount;
    FPageCache.insert(FPageCache.begin(), std::move(entry));

    const int inCache = FReport ? FReport->PreviewOptions()->PagesInCache : 50;
    if (FPageCache.size() > 1 && qint64(FPageCache.size()) > inCache)
        DropCachedPage(FPageCache.size() - 1);
    return FPageCache[0]->Page.get();
}

void TfrxPreviewPages::DropCachedPage(size_t Pos)
{
    if (Pos >= FPageCache.size())
        return;
    const int evicted = FPageCache[Pos]->Index;
    FPageCache.erase(FPageCache.begin() + std::ptrdiff_t(Pos));
    if (FReport && FReport->EngineOptions()->UseFileCache && evicted >= 0 && evicted < GetCount()) {
        TfrxXMLItem *e = FPagesItem->Items(evicted);
        if (e->Unloadable()) {
            FXMLDoc->SetTempDir(FReport->EngineOptions()->TempDir);
            try {
                FXMLDoc->UnloadItem(e);
            } catch (const EfrxError &err) {
                AddError(err.Message()); // the page stays in memory
            }
        }
    }
    FLastObjectOver = nullptr;
}

void TfrxPreviewPages::ReleasePage(int Index)
{
    for (size_t i = 0; i < FPageCache.size(); ++i)
        if (FPageCache[i]->Index == Index) {
            // A walk over the pages builds one page after another from the
            // same source page, with rows that differ in their place and
            // text only: the page let go stays as the spare, whose objects
            // the next page built takes over (BuildPage). Not with pages
            // moving to the file cache, nor while the engine writes pages.
            if (Index < 0 || EngineRunning() || (FReport && FReport->EngineOptions()->UseFileCache)) {
                DropCachedPage(i);
                return;
            }
            for (size_t k = 0; k < FPageCache.size(); ++k)
                if (FPageCache[k]->Index <= -2) { // one spare at most
                    FPageCache.erase(FPageCache.begin() + std::ptrdiff_t(k));
                    if (k < i)
                        --i;
                    break;
                }
            FPageCache[i]->Index = spareIndex(Index);
            FLastObjectOver = nullptr;
            return;
        }
}

QPoint TfrxPreviewPages::GetPageSize(int Index)
{
    if (!FPagesItem || Index < 0 || Index >= GetCount())
        return QPoint(0, 0);
    // A page prepared from a source page has its size: nothing is rebuilt.
    int number = -1;
    const TfrxReportPage *page = nullptr;
    if (SourceNumberOf(FPagesItem->Items(Index)->Name(), number))
        page = SourcePage(number);
    if (!page)
        page = GetPage(Index);
    return page ? QPoint(frxRound(page->Width()), frxRound(page->Height())) : QPoint(0, 0);
}

std::unique_ptr<TfrxReportPage> TfrxPreviewPages::BuildPage(TfrxXMLItem *Item, int Index)
{
    const int pageNo = Index + 1;
    TfrxXMLSerializer s;
    s.HandleNestedProperties = true;
    s.OldFormat = FXMLDoc->OldVersion();

    // The objects of the spare page under Parent (built from OldItem) serve
    // the elements of NewItem, from the first on, while they stand for the
    // same source objects and both their old and their new differences give
    // their place, size and text only. Such an object differs from its
    // source's properties in place, size and text alone: it is given its
    // source's place and size and its new differences (a text object's new
    // differences always give its text), which leaves it as a new object
    // given all its source's properties and those differences. From the
    // first that cannot serve on, the old objects go and the elements are
    // built anew (so that the objects keep the elements' order). Text
    // objects serve when drawing cannot have changed more than their text:
    // no highlight, no automatic width.
    auto reuse = [&](auto &self, TfrxXMLItem *NewItem, TfrxXMLItem *OldItem, TfrxComponent *Parent, int Depth) -> void {
        if (Depth > frxXMLMaxDepth) {
            s.AddError(QStringLiteral("Objects are nested too deeply"));
            return;
        }
        const QList<TfrxComponent *> olds = Parent->Objects();
        qsizetype k = 0;
        if (olds.size() == OldItem->Count()) {
            for (; k < olds.size() && k < NewItem->Count(); ++k) {
                TfrxXMLItem *ni = NewItem->Items(int(k));
                TfrxXMLItem *oi = OldItem->Items(int(k));
                TfrxComponent *obj = olds[k];
                if (ni->Name() != oi->Name())
                    break;
                TfrxComponent *source = FDictionary.GetObject(ni->Name());
                if (!source || obj->Name() != source->Name())
                    break;
                TSourceInfo *info = SourceInfo(source);
                if (!info->Parsed || &obj->ClassInfo() != info->Class)
                    break;
                const QByteArrayView diff = ni->TextBytes();
                bool text = false;
                if (!placeAndTextOnly(diff, &text) || !placeAndTextOnly(oi->TextBytes()))
                    break;
                TfrxCustomMemoView *memo = nullptr;
                if (info->Class == &TfrxMemoView::StaticClassInfo()) {
                    memo = static_cast<TfrxCustomMemoView *>(obj);
                    if (memo->AutoWidth() || memo->Highlights().Count() > 0 || !text)
                        break;
                } else if (!info->Class->Is(ckBand)) {
                    break;
                }
                try {
                    obj->SetIsLoading(true);
                    // Everything but its place, size and text is as its
                    // source's properties left it.
                    if (!info->Parsed->ApplyPlace(obj, s))
                        info->Parsed->Apply(obj, s, memo != nullptr);
                    s.XMLToObjUtf8(diff, obj);
                    obj->SetIsLoading(false);
                    obj->Loaded();
                    if (memo) {
                        // As a new text object has them before it is drawn.
                        memo->SetTotalPages(0);
                        memo->SetCopyNo(0);
                        memo->SetPrintScale(1);
                    }
                } catch (const EfrxError &e) {
                    obj->SetIsLoading(false);
                    s.AddError(e.Message());
                }
                self(self, ni, oi, obj, Depth + 1);
            }
        }
        for (qsizetype m = olds.size() - 1; m >= k; --m)
            delete olds[m];
        for (int m = int(k); m < NewItem->Count(); ++m) {
            TfrxXMLItem *child = NewItem->Items(m);
            if (TfrxComponent *obj = BuildObject(child, Parent, s))
                BuildObjects(child, obj, s, Depth + 1);
        }
    };
    std::unique_ptr<TfrxReportPage> page;
    int number = -1;
    if (IsWholePageName(Item->Name())) {
        if (Item->Name().compare(QLatin1String("TfrxDMPPage"), Qt::CaseInsensitive) == 0)
            page = std::make_unique<TfrxDMPPage>(nullptr);
        else
            page = std::make_unique<TfrxReportPage>(nullptr);
        s.SetOwner(page.get());
        try {
            s.ReadRootComponent(page.get(), Item);
        } catch (const EfrxError &e) {
            s.AddError(e.Message());
        }
    } else if (SourceNumberOf(Item->Name(), number) && SourcePage(number)) {
        TfrxReportPage *source = SourcePage(number);
        // The spare page, when it was built from an element of the same
        // source page that is still in memory.
        TfrxXMLItem *oldItem = nullptr;
        if (!EngineRunning() && !s.OldFormat)
            for (size_t k = 0; k < FPageCache.size(); ++k) {
                const int element = spareElement(FPageCache[k]->Index);
                if (element < 0)
                    continue;
                if (element < GetCount() && FPagesItem->Items(element)->Loaded() &&
                    FPagesItem->Items(element)->Name() == Item->Name()) {
                    page = std::move(FPageCache[k]->Page);
                    oldItem = FPagesItem->Items(element);
                }
                FPageCache.erase(FPageCache.begin() + std::ptrdiff_t(k));
                break;
            }
        if (!page)
            page = newPageLike(source);
        s.SetOwner(page.get());
        TSourceInfo *info = SourceInfo(source);
        if (!info->Parsed) {
            info->Parsed = std::make_unique<TfrxParsedProps>();
            std::unique_ptr<TfrxReportPage> sample = newPageLike(source);
            info->Parsed->Parse(info->Text, sample.get(), s);
        }
        page->SetIsLoading(true);
        info->Parsed->Apply(page.get(), s);
        page->SetIsLoading(false);
        page->Loaded();
        try {
            page->SetName(source->Name());
        } catch (const EfrxError &e) {
            s.AddError(e.Message());
        }
        if (oldItem)
            reuse(reuse, Item, oldItem, page.get(), 0);
        else
            BuildObjects(Item, page.get(), s, 0);
    } else {
        s.AddError(QStringLiteral("The page names no source page (\"%1\")").arg(Item->Name()));
        page = std::make_unique<TfrxReportPage>(nullptr);
        s.SetOwner(page.get());
        BuildObjects(Item, page.get(), s, 0);
    }
    page->AlignChildren();
    for (const QString &e : s.Errors())
        AddError(QStringLiteral("Page %1: %2").arg(pageNo).arg(e));
    return page;
}

void TfrxPreviewPages::BuildObjects(TfrxXMLItem *Item, TfrxComponent *Parent, TfrxXMLSerializer &S, int Depth)
{
    // The XML reader already refuses deeper documents; this keeps the
    // recursion bounded whatever the tree was built from.
    if (Depth > frxXMLMaxDepth) {
        S.AddError(QStringLiteral("Objects are nested too deeply"));
        return;
    }
    for (int i = 0; i < Item->Count(); ++i) {
        TfrxXMLItem *child = Item->Items(i);
        if (TfrxComponent *obj = BuildObject(child, Parent, S))
            BuildObjects(child, obj, S, Depth + 1);
    }
}

TfrxComponent *TfrxPreviewPages::BuildObject(TfrxXMLItem *Item, TfrxComponent *Parent, TfrxXMLSerializer &S)
{
    TfrxComponent *obj = nullptr;
    TfrxCustomMemoView *memo = nullptr;
    try {
        if (TfrxComponent *source = FDictionary.GetObject(Item->Name())) {
            TSourceInfo *info = SourceInfo(source);
            if (!info->Parsed) {
                info->Parsed = std::make_unique<TfrxParsedProps>();
                std::unique_ptr<TfrxComponent> sample(createObject(*info->Class, nullptr));
                if (sample)
                    info->Parsed->Parse(info->Text, sample.get(), S);
            }
            obj = createObject(*info->Class, Parent);
            if (!obj) {
                S.AddError(QStringLiteral("Cannot create an object of class ") + info->Class->ClassName);
                return nullptr;
            }
            obj->SetIsLoading(true);
            const QByteArrayView diff = Item->TextBytes();
            // A printed text object's text is nearly always among its
            // differences: the source's text would be set only to be replaced.
            memo = frx_cast<TfrxCustomMemoView>(obj);
            const bool textFollows = !S.OldFormat && memo && givesText(diff);
            info->Parsed->Apply(obj, S, textFollows);
            S.XMLToObjUtf8(diff, obj);
            obj->SetIsLoading(false);
            obj->Loaded();
            obj->SetName(source->Name());
        } else {
            // Only what prints stands on a page: a report or a page read
            // here would be a second document inside this one.
            const TfrxClassInfo *cls = TfrxClassRegistry::Instance().Find(Item->Name());
            if (cls && !cls->InheritsFrom(TfrxReportComponent::StaticClassInfo())) {
                S.AddError(QStringLiteral("An object of class %1 cannot stand on a prepared page").arg(Item->Name()));
                return nullptr;
            }
            obj = S.ReadComponentStr(Parent, Item->Name() + u' ' + Item->Text(), true);
            if (!obj)
                return nullptr;
            memo = frx_cast<TfrxCustomMemoView>(obj);
        }
        if (memo)
            memo->ApplyPreviewHighlight();
        else if (TfrxPictureView *pv = frx_cast<TfrxPictureView>(obj)) {
            if (pv->Picture().IsEmpty() && pv->ImageIndex() != 0) {
                if (pv->ImageIndex() < 0 || pv->ImageIndex() > FPictureCache.Count())
                    S.AddError(QStringLiteral("%1: there is no picture %2 in the picture cache")
                                   .arg(obj->Name())
                                   .arg(pv->ImageIndex()));
                FPictureCache.GetPicture(pv);
            }
        }
    } catch (const EfrxError &e) {
        S.AddError(e.Message());
    }
    return obj;
}

// ---- Whole pages -------------------------------------------------------------------------------------

void TfrxPreviewPages::WritePageWhole(TfrxReportPage *Page, TfrxXMLItem *Item)
{
    // A whole page always stays in memory.
    Item->SetUnloadable(false);
    Item->Clear();
    TfrxXMLSerializer s;
    s.HandleNestedProperties = true;
    s.SetOwner(Page);
    s.WriteRootComponent(Page, true, Item);
}
