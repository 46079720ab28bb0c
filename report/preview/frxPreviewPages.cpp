// The store of prepared pages: construction, the dictionary, the outline,
// the engine's calls, anchors, logical page numbers and page editing.
// Source pages and rebuilding are in frxPreviewPagesBuild.cpp, files in
// frxPreviewPagesFile.cpp, drawing, hit tests and export in
// frxPreviewPagesDraw.cpp.

#include "report/preview/frxPreviewPages.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/frxErrors.h"
#include "common/frxUtils.h"
#include "common/frxXML.h"
#include "report/model/frxBands.h"
#include "report/model/frxComponent.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/model/frxXMLSerializer.h"
#include "report/preview/frxPreviewPagesImpl.h"
#include "report/views/frxMemoView.h"
#include "report/views/frxPictureView.h"
#include "report/views/frxViews.h"

using namespace frxPreviewPagesImpl;

namespace frxPreviewPagesImpl {

bool IsWholePageName(const QString &Name)
{
    return Name.compare(QLatin1String("TfrxReportPage"), Qt::CaseInsensitive) == 0 ||
           Name.compare(QLatin1String("TfrxDMPPage"), Qt::CaseInsensitive) == 0;
}

// True only for names of the form "page" followed by an integer, in any case: "page3" gives 3 and
// "page-1" gives -1, while "page" (too short) and "pageX" (not a number) give false.
bool SourceNumberOf(const QString &Name, int &Number)
{
    if (Name.size() < 5 || !Name.startsWith(QLatin1String("page"), Qt::CaseInsensitive))
        return false;
    bool ok = false;
    Number = QStringView(Name).mid(4).toInt(&ok);
    return ok;
}

// The sum is formed in 64 bits and clamped to the int range, so shifting a stored page or top
// never wraps: INT_MAX shifted by 1 stays INT_MAX.
int ShiftedNumber(int Value, qint64 By)
{
    return int(std::clamp<qint64>(Value + By, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace frxPreviewPagesImpl

namespace {

// A number attribute of an element; Fallback when absent, empty or not a
// number (the engine's own elements always hold numbers).
double attrFloat(const TfrxXMLItem *Item, const QString &Name, double Fallback)
{
    // Prop may throw EfrxError and frxXMLToFloat may throw on bad text; both cases, like an empty
    // value, give Fallback.
    try {
        const QString v = Item->Prop(Name);
        return v.isEmpty() ? Fallback : frxXMLToFloat(v);
    } catch (const EfrxError &) {
        return Fallback;
    }
}

int attrInt(const TfrxXMLItem *Item, const QString &Name, int Fallback)
{
    QString v;
    try {
        v = Item->Prop(Name);
    } catch (const EfrxError &) {
        return Fallback;
    }
    bool ok = false;
    // Blanks around the number are dropped, so " 12 " reads as 12; "1.5" or "abc" give Fallback.
    const int i = v.trimmed().toInt(&ok);
    return ok ? i : Fallback;
}

QString foldText(const QString &s)
{
    // Anchor index keys are folded so that lookups agree with the case-insensitive comparison
    // FindAnchor checks them against.
    return s.toCaseFolded();
}

} // namespace

// ---- TfrxDictionary ----------------------------------------------------------------------

int TfrxDictionary::IndexOf(const QString &Name) const
{
    // FExact holds each entry's current spelling and FFolded its case-folded form, so "Memo1" and
    // "MEMO1" reach the same entry; -1 when neither map knows the name.
    const auto it = FExact.constFind(Name);
    if (it != FExact.constEnd())
        return it.value();
    return FFolded.value(Name.toCaseFolded(), -1);
}

void TfrxDictionary::Add(const QString &Name, const QString &SourceName, TfrxComponent *Obj)
{
    const QString folded = Name.toCaseFolded();
    // Names differing only in case share one entry: Add("Memo1") then Add("MEMO1") leaves a single
    // entry spelled "MEMO1" at the first one's index, and the old spelling is dropped from FExact.
    if (FFolded.contains(folded)) {
        // An alias names one source object: a later entry replaces it.
        TEntry &e = FEntries[FFolded.value(folded)];
        FExact.remove(e.Name);
        e = TEntry{Name, SourceName, Obj};
        FExact.insert(Name, FFolded.value(folded));
        return;
    }
    FEntries.append(TEntry{Name, SourceName, Obj});
    FExact.insert(Name, int(FEntries.size()) - 1);
    FFolded.insert(folded, int(FEntries.size()) - 1);
}

QString TfrxDictionary::CreateUniqueName(const QString &Base)
{
    // Case-insensitive, since Contains goes through the same lookup as IndexOf is assumed to here
    // only by name; the probes below test Base followed by a number.
    auto used = [&](qint64 i) { return Contains(Base + QString::number(i)); };
    qint64 i = 10000;
    // Halving from 10000 stops at the first number in use (or at 1), e.g. 10000, 5000, ..., 4, 2;
    // the result is the first free number above that probe, which need not be the lowest free
    // number: with Base1-Base3 and Base5000 in use the probe stops at 5000 and gives Base5001.
    while (i > 1 && !used(i))
        i /= 2;
    // Upwards to the first free number, skipping runs in use at once.
    QHash<qint64, qint64> &skip = FSkip[Base.toCaseFolded()];
    QList<qint64> visited;
    while (used(i)) {
        visited.append(i);
        // A number visited before jumps straight to the free number found then. Example: after
        // Base2 and Base3 gave Base4 (skip 2→4, 3→4) and Base4 was added, the next call goes 2 → 4
        // → 5 and records 2→5, 4→5.
        i = skip.value(i, i + 1);
    }
    for (qint64 v : visited)
        skip.insert(v, i);
    return Base + QString::number(i);
}

QString TfrxDictionary::AddUnique(const QString &Base, const QString &SourceName, TfrxComponent *Obj)
{
    const QString name = CreateUniqueName(Base);
    Add(name, SourceName, Obj);
    return name;
}

TfrxComponent *TfrxDictionary::GetObject(const QString &Name) const
{
    const int i = IndexOf(Name);
    return i >= 0 ? FEntries[i].Obj : nullptr;
}

QString TfrxDictionary::GetSourceName(const QString &Name) const
{
    const int i = IndexOf(Name);
    return i >= 0 ? FEntries[i].SourceName : QString();
}

QStringList TfrxDictionary::SortedNames() const
{
    QStringList names;
    names.reserve(FEntries.size());
    for (const TEntry &e : FEntries)
        names.append(e.Name);
    // Entries are unique case-insensitively (Add merges such names), so this ordering has no ties.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

void TfrxDictionary::Clear()
{
    FEntries.clear();
    FExact.clear();
    FFolded.clear();
    // The skip tables go too: their targets refer to names that no longer exist.
    FSkip.clear();
}

// ---- TfrxOutline -------------------------------------------------------------------------------

int TfrxOutline::GetCount() const
{
    // FCurItem is the outline node new items go under; with none there is nothing at this level.
    return FCurItem ? FCurItem->Count() : 0;
}

void TfrxOutline::LevelRoot()
{
    FCurItem = FPages->Section(kOutline);
}

void TfrxOutline::AddItem(const QString &Text, int Top)
{
    // AddItem descends into the item it adds, so later items nest under it until LevelUp; the page
    // recorded is CurPage at the time of the call.
    if (!FCurItem)
        LevelRoot();
    TfrxXMLItem *item = FCurItem->Add(QStringLiteral("item"));
    item->SetProp(QStringLiteral("text"), Text);
    item->SetProp(QStringLiteral("page"), QString::number(FPages->CurPage));
    item->SetProp(QStringLiteral("top"), QString::number(Top));
    FCurItem = item;
}

void TfrxOutline::LevelDown(int Index)
{
    if (FCurItem && Index >= 0 && Index < FCurItem->Count())
        FCurItem = FCurItem->Items(Index);
}

void TfrxOutline::LevelUp()
{
    // Never climbs above the outline section itself.
    if (FCurItem && FCurItem->Parent() && FCurItem != FPages->FindSection(kOutline))
        FCurItem = FCurItem->Parent();
}

void TfrxOutline::GetItem(int Index, QString &Text, int &Page, int &Top) const
{
    // Out of range leaves all three outputs unchanged; a missing page or top keeps the value the
    // caller passed in.
    if (!FCurItem || Index < 0 || Index >= FCurItem->Count())
        return;
    const TfrxXMLItem *item = FCurItem->Items(Index);
    try {
        Text = item->Prop(QStringLiteral("text"));
    } catch (const EfrxError &) {
        Text.clear();
    }
    Page = attrInt(item, QStringLiteral("page"), Page);
    Top = attrInt(item, QStringLiteral("top"), Top);
}

TfrxOutlinePosition TfrxOutline::GetCurPosition() const
{
    // The last child at the current level, or null; ShiftItems takes it as the item after which to
    // shift.
    return FCurItem && FCurItem->Count() > 0 ? FCurItem->Items(FCurItem->Count() - 1) : nullptr;
}

void TfrxOutline::ShiftItems(TfrxOutlinePosition From, int NewTop)
{
    if (!From || !From->Parent())
        return;
    TfrxXMLItem *parent = From->Parent();
    const int i = parent->IndexOf(From);
    // Only the single item after From moves, together with its subtree; later siblings are not
    // touched.
    if (i < 0 || i + 1 >= parent->Count())
        return;
    TfrxXMLItem *first = parent->Items(i + 1);
    // The moved item's top becomes NewTop and its subtree keeps its offsets: with top 700 and
    // NewTop 20 the delta is -680, so a child at 720 becomes 40; every item's page goes one down.
    const qint64 delta = qint64(NewTop) - attrInt(first, QStringLiteral("top"), 0);
    // The item and everything under it, without recursion (outlines may be deep).
    QList<TfrxXMLItem *> todo{first};
    while (!todo.isEmpty()) {
        TfrxXMLItem *item = todo.takeLast();
        item->SetProp(QStringLiteral("page"), QString::number(ShiftedNumber(attrInt(item, QStringLiteral("page"), 0), 1)));
        item->SetProp(QStringLiteral("top"), QString::number(ShiftedNumber(attrInt(item, QStringLiteral("top"), 0), delta)));
        for (int k = 0; k < item->Count(); ++k)
            todo.append(item->Items(k));
    }
}

// ---- TfrxPreviewPages: life ---------------------------------------------------------------------

TfrxPreviewPages::TfrxPreviewPages(TfrxReport *Report)
    : FReport(Report), FOutline(std::make_unique<TfrxOutline>(this)),
      FXMLDoc(std::make_unique<TfrxXMLDocument>())
{
    // A new store already has the same root element as one after Clear.
    FXMLDoc->SetAutoIndent(true);
    FXMLDoc->Root()->SetName(QStringLiteral("preparedreport"));
}

TfrxPreviewPages::~TfrxPreviewPages()
{
    FPageCache.clear();
    // The document before the file it may still read from.
    FXMLDoc.reset();
    FLoadedFile.reset();
}

TfrxCustomOutline *TfrxPreviewPages::Outline() const
{
    return FOutline.get();
}

TfrxReportEngine *TfrxPreviewPages::Engine() const
{
    // An engine set on the store itself takes precedence over the report's.
    if (FEngine)
        return FEngine;
    return FReport ? FReport->Engine() : nullptr;
}

bool TfrxPreviewPages::EngineRunning() const
{
    const TfrxReportEngine *e = Engine();
    return e && e->Running();
}

bool TfrxPreviewPages::FinalPassOfDoublePass() const
{
    const TfrxReportEngine *e = Engine();
    // True only in the second pass of a double-pass run; logical page numbers from the first pass
    // are kept then.
    return e && FReport && FReport->EngineOptions()->DoublePass && !e->FirstPass();
}

void TfrxPreviewPages::AddError(const QString &Line) const
{
    if (FReport)
        FReport->AddError(Line);
}

void TfrxPreviewPages::Clear()
{
    ClearPageCache();
    FXMLDoc->Clear();
    // The root gets its element name back after being emptied, as in the constructor.
    FXMLDoc->Root()->SetName(QStringLiteral("preparedreport"));
    FLoadedFile.reset();
    FPagesItem = nullptr;
    FOutline->SetCurItem(nullptr);
    FSourceInfo.clear();
    FSourcePages.clear();
    FDictionary.Clear();
    FPictureCache.Clear();
    FAnchorIndex.clear();
    // -1 so that the first AddPage's increment lands on page 0.
    CurPage = -1;
    FXMLSize = 0;
    FLastY = 0;
    FLogicalPageN = 0;
    FFirstPageIndex = 0;
    FFirstObjectIndex = 0;
    FFirstOutlineIndex = 0;
}

void TfrxPreviewPages::ClearPageCache()
{
    FPageCache.clear();
    FLastObjectOver = nullptr;
}

QList<int> TfrxPreviewPages::CachedPages() const
{
    QList<int> r;
    // A negative Index marks the spare page.
    for (const auto &c : FPageCache)
        if (c->Index >= 0) // not the spare page (see ReleasePage)
            r.append(c->Index);
    return r;
}

// ---- Sections and elements -----------------------------------------------------------------------

TfrxXMLItem *TfrxPreviewPages::Section(const QString &Name)
{
    // Callers use the result without a null check, where the section is then filled; FindSection
    // only looks and gives null when it is missing.
    return FXMLDoc->Root()->FindItem(Name);
}

TfrxXMLItem *TfrxPreviewPages::FindSection(const QString &Name) const
{
    const int i = FXMLDoc->Root()->Find(Name);
    return i >= 0 ? FXMLDoc->Root()->Items(i) : nullptr;
}

int TfrxPreviewPages::GetCount() const
{
    return FPagesItem ? FPagesItem->Count() : 0;
}

TfrxXMLItem *TfrxPreviewPages::PageItem(int Index)
{
    // Null for an index outside the pages or when no page has been added yet; a page unloaded to
    // the temporary file is read back here on first access.
    if (!FPagesItem || Index < 0 || Index >= FPagesItem->Count())
        return nullptr;
    TfrxXMLItem *item = FPagesItem->Items(Index);
    if (!item->Loaded()) {
        try {
            FXMLDoc->LoadItem(item);
        } catch (const EfrxError &e) {
            // What was stored for the page cannot be read back: the page goes
            // on empty rather than taking objects that would be lost again.
            AddError(QStringLiteral("Page %1 cannot be read back: %2").arg(Index + 1).arg(e.Message()));
            item->SetUnloadable(false);
        }
    }
    return item;
}

TfrxXMLItem *TfrxPreviewPages::CurPageItem()
{
    return PageItem(CurPage);
}

TfrxReportPage *TfrxPreviewPages::SourcePage(int Index) const
{
    return Index >= 0 && Index < SourcePageCount() ? FSourcePages[size_t(Index)].get() : nullptr;
}

// ---- Passes ---------------------------------------------------------------------------------------------

void TfrxPreviewPages::Initialize()
{
    // Picture cache and page document both spill to the engine's temporary directory; progress
    // starts before the first page is added.
    if (FReport) {
        FPictureCache.SetUseFileCache(FReport->PreviewOptions()->PictureCacheInFile);
        FPictureCache.SetTempDir(FReport->EngineOptions()->TempDir);
        FXMLDoc->SetTempDir(FReport->EngineOptions()->TempDir);
        FReport->InternalOnProgressStart(ptRunning);
    }
}

void TfrxPreviewPages::BeginPass()
{
    // Marks where this pass begins: the last page already there, how many objects it holds and how
    // many top-level outline items exist, so ClearFirstPassPages can cut back to exactly this
    // point; -1 for an empty store.
    FFirstPageIndex = GetCount() - 1;
    if (FFirstPageIndex >= 0) {
        TfrxXMLItem *page = PageItem(FFirstPageIndex);
        FFirstObjectIndex = page ? page->Count() : 0;
        const TfrxXMLItem *outline = FindSection(kOutline);
        FFirstOutlineIndex = outline ? outline->Count() : 0;
    }
    ResetLogicalPageNumber();
}

void TfrxPreviewPages::ClearFirstPassPages()
{
    ClearPageCache();
    // The pass began on an empty store, so everything else it produced can go.
    if (FFirstPageIndex == -1) {
        // The first pass's anchors and logical numbers serve the final pass.
        TfrxXMLItem *root = FXMLDoc->Root();
        for (int i = 0; i < root->Count(); ++i) {
            TfrxXMLItem *s = root->Items(i);
            if (s->Name().compare(kAnchors, Qt::CaseInsensitive) != 0 &&
                s->Name().compare(kLogicalPageNumbers, Qt::CaseInsensitive) != 0)
                s->Clear();
        }
    } else {
        // Objects the pass appended to its starting page go, then the pages after it, then its
        // outline items, each from the end.
        if (TfrxXMLItem *page = PageItem(FFirstPageIndex))
            while (page->Count() > FFirstObjectIndex)
                delete page->Items(page->Count() - 1);
        while (FPagesItem && FPagesItem->Count() > FFirstPageIndex + 1)
            delete FPagesItem->Items(FPagesItem->Count() - 1);
        if (TfrxXMLItem *outline = FindSection(kOutline))
            while (outline->Count() > FFirstOutlineIndex)
                delete outline->Items(outline->Count() - 1);
    }
    // The current outline item may have gone with the pass.
    FOutline->SetCurItem(FindSection(kOutline));
    ResetLogicalPageNumber();
    // The next AddPage increments this and so reaches the page after the pass's start again.
    CurPage = FFirstPageIndex;
    FXMLSize = 0;
}

// ---- Pages and objects ------------------------------------------------------------------------------------

void TfrxPreviewPages::UnloadCheck()
{
    if (!FReport || !FReport->EngineOptions()->UseFileCache || !FPagesItem)
        return;
    // MaxMemSize is in megabytes: 10 means 10485760 bytes of estimated page text, counted by
    // AddObjectItem since the last unload.
    if (FXMLSize <= qint64(FReport->EngineOptions()->MaxMemSize) * 1048576)
        return;
    FXMLDoc->SetTempDir(FReport->EngineOptions()->TempDir);
    try {
        // From the second-last page backwards (the last one is still being filled), stopping at
        // the first page already unloaded, since those before it went in an earlier round.
        for (int i = FPagesItem->Count() - 2; i >= 0; --i) {
            TfrxXMLItem *item = FPagesItem->Items(i);
            if (!item->Loaded())
                break;
            FXMLDoc->UnloadItem(item);
        }
    } catch (const EfrxError &e) {
        // The pages stay in memory.
        AddError(e.Message());
    }
    // Counting starts again whether or not the unload succeeded.
    FXMLSize = 0;
}

void TfrxPreviewPages::AddPage(TfrxReportPage *Page)
{
    FPagesItem = Section(kPreviewPages);
    UnloadCheck();
    ++CurPage;
    // Stepping onto a page that already exists reuses it unless apAdd was requested; apAdd holds
    // for one page only, as it is reset below.
    if (CurPage >= 0 && CurPage < GetCount() && AddPageAction != apAdd)
        return;
    const TfrxReportPage *source = SourcePageFor(Page);
    // The element is named after the position of its source page in FSourcePages, "page-1" when
    // none matches; SourceNumberOf reads this back.
    int n = -1;
    for (int i = 0; i < SourcePageCount(); ++i)
        if (FSourcePages[size_t(i)].get() == source)
            n = i;
    TfrxXMLItem *item = FPagesItem->Add(QStringLiteral("page") + QString::number(n));
    // Pages from the third on may be unloaded to the temporary file.
    if (GetCount() > 2)
        item->SetUnloadable(true);
    if (FReport)
        FReport->InternalOnProgress(ptRunning, CurPage + 1);
    AddPageAction = apWriteOver;
    CurPage = GetCount() - 1;
    IncLogicalPageNumber();
}

namespace {

// The UTF-8 form, exactly as long as it needs to be: the store keeps one for
// every object of every prepared page, and most are plain ASCII.
QByteArray utf8Of(QStringView s)
{
    // A scan for the first non-ASCII unit decides the path: "Total" is copied one byte per unit
    // with no encoder, while any other text is fully converted and trimmed to its size.
    const char16_t *p = reinterpret_cast<const char16_t *>(s.data());
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n && p[i] < 0x80)
        ++i;
    if (i < n) {
        QByteArray r;
        frxAppendUtf8(r, s);
        r.squeeze();
        return r;
    }
    QByteArray r(n, Qt::Uninitialized);
    char *d = r.data();
    for (qsizetype k = 0; k < n; ++k)
        d[k] = char(p[k]);
    return r;
}

} // namespace

void TfrxPreviewPages::AddObject(TfrxComponent *Obj)
{
    TfrxXMLItem *page = CurPageItem();
    if (!Obj || !page)
        return;
    const TfrxReportEngine *e = Engine();
    // Objects on a whole page are always stored in full; with no engine the objects count as final
    // pass.
    AddObjectItem(Obj, page, IsWholePageName(page->Name()), !e || !e->FirstPass());
}

void TfrxPreviewPages::AddObjectItem(TfrxComponent *Obj, TfrxXMLItem *Parent, bool WholePage, bool FinalPass)
{
    // An object that is hidden or not shown in preview is skipped with all its children.
    if (!Obj->Visible() || !Obj->HasComponentStyle(csPreviewVisible))
        return;
    TfrxComponent *source = Obj->OriginalComponent();
    // Linked only to a source object of this store: a template may still
    // point at the copy of an earlier preparation (compared, never used).
    const bool linked = source && !Obj->AliasName().isEmpty() && FDictionary.GetObject(Obj->AliasName()) == source;
    // The usual text objects (most of what is stored) are no pictures.
    const TfrxClassInfo *cls = &Obj->ClassInfo();
    const bool plainMemo = cls == &TfrxMemoView::StaticClassInfo() || cls == &TfrxSysMemoView::StaticClassInfo();
    TfrxPictureView *picture = plainMemo ? nullptr : frx_cast<TfrxPictureView>(Obj);
    // While the differences are written a picture may register its image with the store's cache;
    // the hook is removed on both the normal and the exception path.
    if (picture)
        picture->OnAddPicture = [this](TfrxPictureView *v) { AddPicture(v); };
    QString name, text;
    // A text object of the usual classes writes its differences as the
    // bytes kept (its text straight from its lines) instead of a text.
    QByteArray memoBytes;
    bool asBytes = false;
    try {
        // Unlinked objects, and every object of a whole page, are written under their class name
        // with all properties; linked ones under their alias with only what differs from their
        // source.
        if (!linked || WholePage) {
            name = Obj->ClassName();
            text = Obj->AllDiff(nullptr);
        } else {
            name = Obj->AliasName();
            // In the first pass only the base component differences are written.
            if (!FinalPass) {
                text = Obj->TfrxComponent::Diff(source); // position, size, visibility, font, tag
            } else if (Obj->HasComponentStyle(csDefaultDiff)) {
                text = Obj->AllDiff(source);
            } else if (plainMemo) {
                static_cast<const TfrxCustomMemoView *>(Obj)->DiffUtf8(source, memoBytes);
                asBytes = true;
            } else {
                text = Obj->Diff(source);
            }
        }
    } catch (...) {
        if (picture)
            picture->OnAddPicture = nullptr;
        throw;
    }
    if (picture)
        picture->OnAddPicture = nullptr;
    TfrxXMLItem *item = Parent->Add(name);
    if (asBytes) {
        if (memoBytes.capacity() != memoBytes.size())
            memoBytes.squeeze(); // exactly as long as it is: the store keeps one per object
        // A rough memory estimate (name, stored bytes, element and a fixed 16) that UnloadCheck
        // compares against MaxMemSize.
        FXMLSize += name.size() + memoBytes.size() + qint64(sizeof(TfrxXMLItem)) + 16;
        item->SetTextBytes(std::move(memoBytes));
    } else {
        // Blanks around the attributes are not kept: the reader drops one at
        // the end of a tag, and the writer puts one after the name.
        const QStringView trimmed = QStringView(text).trimmed();
        item->SetTextBytes(utf8Of(trimmed));
        FXMLSize += name.size() + trimmed.size() + qint64(sizeof(TfrxXMLItem)) + 16;
    }
    // Children are stored as child elements of this one, with the same whole-page and pass
    // settings.
    for (TfrxComponent *c : Obj->Objects())
        AddObjectItem(c, item, WholePage, FinalPass);
}

void TfrxPreviewPages::AddPicture(TfrxComponent *PictureView)
{
    if (TfrxPictureView *v = frx_cast<TfrxPictureView>(PictureView))
        FPictureCache.AddPicture(v);
}

int TfrxPreviewPages::GetCurPosition()
{
    // The number of objects already on the current page; CutObjects takes it as the position from
    // which to cut.
    const TfrxXMLItem *page = CurPageItem();
    return page ? page->Count() : 0;
}

namespace {

QString cutSectionName(int Block)
{
    // Block 0 uses kCutted alone; block 2, for example, uses kCutted followed by "2".
    return Block == 0 ? kCutted : kCutted + QString::number(Block);
}

} // namespace

void TfrxPreviewPages::CutObjects(int Position, int Block)
{
    TfrxXMLItem *page = CurPageItem();
    if (!page || Block < 0)
        return;
    // A negative position cuts the whole page.
    Position = std::max(Position, 0);
    TfrxXMLItem *cut = Section(cutSectionName(Block));
    // The loop ends only because each element moved leaves the page, so objects keep their order
    // in the cut section.
    while (page->Count() > Position)
        cut->AddItem(page->Items(Position));
}

bool TfrxPreviewPages::CutOrigin(int Block, double &X, double &Y)
{
    const TfrxXMLItem *cut = Block >= 0 ? FindSection(cutSectionName(Block)) : nullptr;
    if (!cut || cut->Count() == 0)
        return false;
    // The first cut object's left and top serve as the block's origin for PasteObjects.
    X = attrFloat(cut->Items(0), QStringLiteral("l"), 0);
    Y = attrFloat(cut->Items(0), QStringLiteral("t"), 0);
    return true;
}

void TfrxPreviewPages::PasteObjects(double X, double Y, int Block)
{
    TfrxXMLItem *cut = Block >= 0 ? FindSection(cutSectionName(Block)) : nullptr;
    if (!cut)
        return;
    TfrxXMLItem *page = CurPageItem();
    if (cut->Count() > 0 && page) {
        // Objects are moved so the first lands at (X, Y) and the rest keep their offsets: with the
        // first at l=10, t=500 and Y=40, an object at t=520 goes to 60.
        const double l0 = attrFloat(cut->Items(0), QStringLiteral("l"), 0);
        const double t0 = attrFloat(cut->Items(0), QStringLiteral("t"), 0);
        while (cut->Count() > 0) {
            TfrxXMLItem *c = cut->Items(0);
            c->SetProp(QStringLiteral("l"), frxFloatToXML(attrFloat(c, QStringLiteral("l"), 0) + X - l0));
            c->SetProp(QStringLiteral("t"), frxFloatToXML(attrFloat(c, QStringLiteral("t"), 0) + Y - t0));
            page->AddItem(c);
        }
    }
    // The block's section is deleted whenever it was found, even when nothing could be pasted.
    delete cut;
}

void TfrxPreviewPages::RemoveLastPages(int Count)
{
    if (!FPagesItem)
        return;
    // Only pages of this pass go.
    Count = std::min(Count, GetCount() - std::max(FFirstPageIndex + 1, 0));
    if (Count <= 0)
        return;
    const int newCount = GetCount() - Count;
    while (GetCount() > newCount)
        delete FPagesItem->Items(GetCount() - 1);
    // The first pass's logical page numbers are left alone in the final pass of a double-pass run.
    if (!FinalPassOfDoublePass()) {
        if (TfrxXMLItem *numbers = FindSection(kLogicalPageNumbers)) {
            int removed = 0;
            while (numbers->Count() > newCount) {
                delete numbers->Items(numbers->Count() - 1);
                ++removed;
            }
            FLogicalPageN = std::max(0, FLogicalPageN - removed);
        }
    }
    CurPage = std::min(CurPage, newCount - 1);
    ClearPageCache();
}

double TfrxPreviewPages::GetLastY(double ColumnPosition)
{
    double result = 0;
    if (const TfrxXMLItem *page = CurPageItem()) {
        for (int i = 0; i < page->Count(); ++i) {
            const TfrxXMLItem *item = page->Items(i);
            // Only elements stored under a dictionary name that maps to a band count; page footers
            // and overlays are not part of the used height.
            const TfrxBand *band = frx_cast<TfrxBand>(FDictionary.GetObject(item->Name()));
            if (!band || frx_cast<TfrxPageFooter>(band) || frx_cast<TfrxOverlay>(band))
                continue;
            const double left = attrFloat(item, QStringLiteral("l"), band->Left());
            // With a column position, only bands in that column (within 0.001) count, but page
            // headers and report titles always do; stored l, t, h fall back to the band's own
            // values.
            if (ColumnPosition == 0 || std::fabs(ColumnPosition - left) < 0.001 || frx_cast<TfrxPageHeader>(band) ||
                frx_cast<TfrxReportTitle>(band)) {
                const double bottom = attrFloat(item, QStringLiteral("t"), band->Top()) +
                                      attrFloat(item, QStringLiteral("h"), band->Height());
                result = std::max(result, bottom);
            }
        }
    }
    // A page without bands reports the last Y of a report appended by AddFrom, if any.
    if (result == 0 && FLastY > 0)
        result = FLastY;
    return result;
}

bool TfrxPreviewPages::BandExists(TfrxComponent *Band)
{
    const TfrxXMLItem *page = CurPageItem();
    if (!page || !Band)
        return false;
    const bool pageFooter = frx_cast<TfrxPageFooter>(Band) != nullptr;
    const bool columnFooter = frx_cast<TfrxColumnFooter>(Band) != nullptr;
    // The answer depends on the name alone: a name just found no match (the
    // rows of a list share theirs) is passed over.
    QString passed;
    for (int i = 0; i < page->Count(); ++i) {
        const QString &name = page->Items(i)->Name();
        if (!passed.isNull() && name.constData() == passed.constData() && name.size() == passed.size())
            continue;
        passed = name;
        const TfrxClassInfo *cls = nullptr;
        // An element under a dictionary name is compared by its source's original; an element
        // stored under a class name is matched by class alone, which serves the footer checks.
        if (const TfrxComponent *source = FDictionary.GetObject(name)) {
            if (source->OriginalComponent() == Band)
                return true;
            cls = &source->ClassInfo();
        } else {
            cls = TfrxClassRegistry::Instance().Find(name);
        }
        // For a page or column footer, any element of that kind counts, not only this band.
        if (cls && ((pageFooter && cls->InheritsFrom(TfrxPageFooter::StaticClassInfo())) ||
                    (columnFooter && cls->InheritsFrom(TfrxColumnFooter::StaticClassInfo()))))
            return true;
    }
    return false;
}

// ---- Anchors ------------------------------------------------------------------------------------------------

void TfrxPreviewPages::AddAnchor(const QString &Text)
{
    TfrxXMLItem *anchors = Section(kAnchors);
    TfrxXMLItem *item = anchors->Add(QStringLiteral("item"));
    item->SetProp(QStringLiteral("text"), Text);
    item->SetProp(QStringLiteral("page"), QString::number(CurPage));
    const TfrxReportEngine *e = Engine();
    // Pages are stored from 0 and the top is the engine's current Y, rounded.
    item->SetProp(QStringLiteral("top"), QString::number(frxRound(e ? e->CurY() : 0)));
    // A later anchor of the same text, in any case, replaces the earlier one in the index.
    FAnchorIndex.insert(foldText(Text), anchors->Count() - 1);
}

TfrxXMLItem *TfrxPreviewPages::FindAnchor(const QString &Text)
{
    TfrxXMLItem *anchors = FindSection(kAnchors);
    if (!anchors)
        return nullptr;
    auto textOf = [](const TfrxXMLItem *item) {
        try {
            return item->Prop(QStringLiteral("text"));
        } catch (const EfrxError &) {
            return QString();
        }
    };
    const int i = FAnchorIndex.value(foldText(Text), -1);
    // An index hit is checked against the stored text before it is trusted.
    if (i >= 0 && i < anchors->Count() && textOf(anchors->Items(i)).compare(Text, Qt::CaseInsensitive) == 0)
        return anchors->Items(i);
    // Anchors the index does not know (none are, unless the section was
    // changed behind the store's back): the last one of that text.
    for (int k = anchors->Count() - 1; k >= 0; --k)
        if (textOf(anchors->Items(k)).compare(Text, Qt::CaseInsensitive) == 0)
            return anchors->Items(k);
    return nullptr;
}

int TfrxPreviewPages::GetAnchorPage(const QString &Text)
{
    const TfrxXMLItem *item = FindAnchor(Text);
    // Returns a 1-based page: a stored page 3 gives 4; an unknown anchor gives 1.
    return item ? ShiftedNumber(attrInt(item, QStringLiteral("page"), 0), 1) : 1;
}

int TfrxPreviewPages::GetAnchorCurPosition() const
{
    const TfrxXMLItem *anchors = FindSection(kAnchors);
    // The index of the last anchor, -1 when none; ShiftAnchors shifts those after it.
    return (anchors ? anchors->Count() : 0) - 1;
}

void TfrxPreviewPages::ShiftAnchors(int From, int NewTop)
{
    TfrxXMLItem *anchors = FindSection(kAnchors);
    // Every anchor after From moves one page down and by the same delta as the first of them, as
    // in TfrxOutline::ShiftItems; their order, and so the index, is unchanged.
    const int k = From + 1;
    if (!anchors || k < 0 || k >= anchors->Count())
        return;
    const qint64 delta = qint64(NewTop) - attrInt(anchors->Items(k), QStringLiteral("top"), 0);
    for (int j = k; j < anchors->Count(); ++j) {
        TfrxXMLItem *a = anchors->Items(j);
        a->SetProp(QStringLiteral("page"), QString::number(ShiftedNumber(attrInt(a, QStringLiteral("page"), 0), 1)));
        a->SetProp(QStringLiteral("top"), QString::number(ShiftedNumber(attrInt(a, QStringLiteral("top"), 0), delta)));
    }
}

void TfrxPreviewPages::RebuildAnchorIndex()
{
    FAnchorIndex.clear();
    const TfrxXMLItem *anchors = FindSection(kAnchors);
    if (!anchors)
        return;
    for (int i = 0; i < anchors->Count(); ++i) {
        try {
            // Anchors without a text attribute are left out of the index.
            FAnchorIndex.insert(foldText(anchors->Items(i)->Prop(QStringLiteral("text"))), i);
        } catch (const EfrxError &) {
        }
    }
}

// ---- Logical page numbers ---------------------------------------------------------------------------------

TfrxXMLItem *TfrxPreviewPages::LogicalPageItem(int Index)
{
    TfrxXMLItem *numbers = FindSection(kLogicalPageNumbers);
    return numbers && Index >= 0 && Index < numbers->Count() ? numbers->Items(Index) : nullptr;
}

void TfrxPreviewPages::IncLogicalPageNumber()
{
    if (FinalPassOfDoublePass())
        return;
    ++FLogicalPageN;
    // Each page gets an element with n, its number within the current run, and later a t set by
    // ResetLogicalPageNumber.
    TfrxXMLItem *item = Section(kLogicalPageNumbers)->Add(QStringLiteral("page"));
    item->SetProp(QStringLiteral("n"), QString::number(FLogicalPageN));
}

void TfrxPreviewPages::ResetLogicalPageNumber()
{
    if (FinalPassOfDoublePass())
        return;
    // The run's total is written back from the current page to the run's first page (n = 1), never
    // past the pass's start: pages n = 1, 2, 3 all get t = 3.
    for (int i = CurPage; i > FFirstPageIndex; --i) {
        TfrxXMLItem *item = LogicalPageItem(i);
        if (!item)
            continue;
        item->SetProp(QStringLiteral("t"), QString::number(FLogicalPageN));
        if (attrInt(item, QStringLiteral("n"), 0) == 1)
            break;
    }
    FLogicalPageN = 0;
}

int TfrxPreviewPages::GetLogicalPageNo()
{
    if (const TfrxXMLItem *item = LogicalPageItem(CurPage))
        return attrInt(item, QStringLiteral("n"), 0);
    // Without a stored number the page counts from FirstPage, as does the total from the engine's
    // page count.
    return CurPage - FirstPage + 1;
}

int TfrxPreviewPages::GetLogicalTotalPages()
{
    if (const TfrxXMLItem *item = LogicalPageItem(CurPage))
        return attrInt(item, QStringLiteral("t"), 0);
    const TfrxReportEngine *e = Engine();
    return (e ? e->TotalPages() : 0) - FirstPage;
}

// ---- The end of a run ------------------------------------------------------------------------------------------

void TfrxPreviewPages::Finish()
{
    FLastY = 0;
    ClearPageCache();
    // Template pages may go before the store does.
    for (auto &page : FSourcePages)
        page->SetOriginalComponent(nullptr);
    if (FReport)
        FReport->InternalOnProgressStop(ptRunning);
}

// ---- Editing ------------------------------------------------------------------------------------------------------

void TfrxPreviewPages::AddEmptyPage(int Index)
{
    if (!FPagesItem || Index < 0 || Index >= GetCount())
        return;
    // The new page is inserted before Index and named like it, so it refers to the same source
    // page.
    FPagesItem->InsertItem(Index, new TfrxXMLItem(FPagesItem->Items(Index)->Name()));
    ClearPageCache();
}

void TfrxPreviewPages::DeletePage(int Index)
{
    // The last remaining page is never deleted.
    if (GetCount() < 2 || Index < 0 || Index >= GetCount())
        return;
    delete FPagesItem->Items(Index);
    ClearPageCache();
}

void TfrxPreviewPages::ModifyPage(int Index, TfrxReportPage *Page)
{
    TfrxXMLItem *item = PageItem(Index);
    if (!item || !Page)
        return;
    WritePageWhole(Page, item);
    // Page may be the cached page itself: it is written before it goes.
    ClearPageCache();
}

void TfrxPreviewPages::AddFrom(TfrxReport *Report)
{
    // Nothing is done for a report without a page store or when the store is this one.
    TfrxPreviewPages *other = Report ? dynamic_cast<TfrxPreviewPages *>(Report->PreviewPages()) : nullptr;
    if (!other || other == this)
        return;
    const int first = GetCount();
    FPagesItem = Section(kPreviewPages);
    for (int i = 0; i < other->GetCount(); ++i) {
        // Every page is copied whole; a page that cannot be read becomes an empty report page.
        TfrxXMLItem *item = FPagesItem->Add();
        if (TfrxReportPage *page = other->GetPage(i))
            WritePageWhole(page, item);
        else
            item->SetName(QStringLiteral("TfrxReportPage"));
    }
    if (const TfrxXMLItem *anchors = other->FindSection(kAnchors)) {
        TfrxXMLItem *mine = Section(kAnchors);
        for (int i = 0; i < anchors->Count(); ++i) {
            const TfrxXMLItem *a = anchors->Items(i);
            TfrxXMLItem *copy = mine->Add(a->Name());
            copy->SetText(a->Text());
            // Anchors keep their attributes and top, with pages moved by the number of pages there
            // were before.
            copy->SetProp(QStringLiteral("page"), QString::number(ShiftedNumber(attrInt(a, QStringLiteral("page"), 0), first)));
        }
        RebuildAnchorIndex();
    }
    if (const TfrxXMLItem *outline = other->FindSection(kOutline)) {
        // Walked with an explicit stack: (item, next child to copy).
        FOutline->LevelRoot();
        QList<std::pair<const TfrxXMLItem *, int>> stack{{outline, 0}};
        while (!stack.isEmpty()) {
            auto &[item, next] = stack.last();
            if (next >= item->Count()) {
                stack.removeLast();
                if (!stack.isEmpty())
                    FOutline->LevelUp();
                continue;
            }
            const TfrxXMLItem *child = item->Items(next++);
            QString text;
            try {
                text = child->Prop(QStringLiteral("text"));
            } catch (const EfrxError &) {
            }
            // AddItem records CurPage, so it is set to the item's page shifted past the pages
            // already here.
            CurPage = ShiftedNumber(attrInt(child, QStringLiteral("page"), 0), first);
            FOutline->AddItem(text, attrInt(child, QStringLiteral("top"), 0));
            stack.append({child, 0});
        }
    }
    if (other->GetCount() > 0) {
        // The other store's last page gives the Y that GetLastY falls back on; its current page is
        // restored to -1 afterwards.
        other->CurPage = other->GetCount() - 1;
        FLastY = other->GetLastY(0);
        other->CurPage = -1;
    }
    CurPage = GetCount() - 1;
    ClearPageCache();
}
