#pragma once

// The store of prepared pages: TfrxPreviewPages, its outline TfrxOutline and
// its alias dictionary TfrxDictionary.
//
// Everything lives in one XML tree whose root "preparedreport" holds
// sections, each found by name and made at first use:
//
//   report              the report's class element (DotMatrixReport, outline
//                       options, name) - written on save
//   sourcepages         the source pages with their objects - written on save
//   dictionary          alias -> "PageN.ObjectName" - written on save
//   picturecache        the cached pictures as hexadecimal - written on save
//   previewpages        one element per prepared page
//   outline             nested "item" elements: text, page, top
//   anchors             "item" elements: text, page, top
//   logicalpagenumbers  one "page" element per page: n (number), t (total)
//   cutted              objects cut away while the engine moves a block
//
// A source page is a copy of a template page made once per preparation;
// each of its objects gets an alias (m1, b1 ...). A prepared page element is
// named "page" + the source page's number, and each of its object elements
// is named by the alias of its source object and holds only the attributes
// that differ from it (objects without a source object are named by their
// class and hold all their properties; a page written back whole by
// ModifyPage or AddFrom is named by its class). Rebuilding a page (GetPage)
// gives every object the source object's properties, parsed once, and then
// its differences.
//
// Pages from the third on are marked unloadable: with the report's file
// cache on they move to a temporary file when the XML grows past
// EngineOptions.MaxMemSize megabytes, and when a rebuilt page leaves the
// page cache. Every operation on a page element loads it first.
//
// Errors met while rebuilding pages or reading a prepared report file (an
// unknown class, an alias the dictionary lacks, a bad number, malformed
// picture data ...) never stop the store: the object or value is skipped and
// a line goes to the report's error list.

#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "report/model/frxCustomPreviewPages.h"
#include "report/preview/frxPictureCache.h"

class QIODevice;
class TfrxCanvas;
class TfrxComponent;
class TfrxParsedProps;
class TfrxPictureView;
class TfrxPreviewPages;
class TfrxReport;
class TfrxReportPage;
class TfrxView;
class TfrxXMLDocument;
class TfrxXMLItem;
class TfrxXMLSerializer;

// ---- The alias dictionary ---------------------------------------------------------

// Aliases (compared without case) of the source objects, each with its
// source name: "Page" + the source page's number + "." + the object's name.
class TfrxDictionary
{
public:
    void Add(const QString &Name, const QString &SourceName, TfrxComponent *Obj);
    // Adds under CreateUniqueName(Base) and answers the alias made.
    QString AddUnique(const QString &Base, const QString &SourceName, TfrxComponent *Obj);
    // Base followed by a number no alias uses yet: the number is searched
    // from 10000 halving down to the first one in use (or 1), then upwards
    // to the first one free (no aliases: "m1"; m1 to m3 in use: "m4").
    QString CreateUniqueName(const QString &Base);
    // The source object of an alias; null when absent.
    TfrxComponent *GetObject(const QString &Name) const;
    QString GetSourceName(const QString &Name) const;
    bool Contains(const QString &Name) const { return IndexOf(Name) >= 0; }
    int Count() const { return int(FEntries.size()); }
    // The aliases sorted without case (the order they are saved in).
    QStringList SortedNames() const;
    void Clear();

private:
    struct TEntry
    {
        QString Name;
        QString SourceName;
        TfrxComponent *Obj = nullptr;
    };
    int IndexOf(const QString &Name) const;

    QList<TEntry> FEntries;
    QHash<QString, int> FExact;  // alias as given -> entry
    QHash<QString, int> FFolded; // alias case-folded -> entry
    // Per folded base: number -> a larger number such that every number in
    // between is in use (the upward search skips runs in one step).
    QHash<QString, QHash<qint64, qint64>> FSkip;
};

// ---- The preview's side -----------------------------------------------------------------

// What the store asks of the preview window that shows its pages, for the
// hit test and the export. The preview window implements it; every call
// does nothing by default.
class TfrxPreviewPagesClient
{
public:
    virtual ~TfrxPreviewPagesClient() = default;
    // The preview shows the hints of report objects.
    virtual bool UseReportHints() const { return true; }
    virtual void ShowHint(const QString &Text, int X, int Y) { (void)Text; (void)X; (void)Y; }
    virtual void HideHint() {}
    // Moves to a 1-based page and a top position (report units).
    virtual void SetPosition(int PageNo, int Top) { (void)PageNo; (void)Top; }
    virtual void SetPageNo(int PageNo) { (void)PageNo; }
    virtual void RepaintWorkspace() {}
    // A drill-down group header was clicked: its name goes into or out of
    // the report's drill-down state and the report is prepared again.
    virtual void ToggleDrillDown(const QString &DrillName) { (void)DrillName; }
    // A hyperlink that opens a detail report or a detail page.
    virtual void OpenDetail(TfrxView *View) { (void)View; }
    virtual void Lock() {}
    virtual void Unlock() {}
};

// ---- The outline ------------------------------------------------------------------------------

class TfrxOutline : public TfrxCustomOutline
{
public:
    explicit TfrxOutline(TfrxPreviewPages *Pages) : FPages(Pages) {}

    int GetCount() const override;
    void AddItem(const QString &Text, int Top) override;
    void LevelDown(int Index) override;
    void LevelRoot() override;
    void LevelUp() override;
    void GetItem(int Index, QString &Text, int &Page, int &Top) const override;
    void ShiftItems(TfrxOutlinePosition From, int NewTop) override;
    TfrxOutlinePosition GetCurPosition() const override;

    // The current item (the outline section at the root level); none until
    // the first LevelRoot or AddItem.
    TfrxXMLItem *CurItem() const { return FCurItem; }
    void SetCurItem(TfrxXMLItem *Item) { FCurItem = Item; }

private:
    TfrxPreviewPages *FPages;
    TfrxXMLItem *FCurItem = nullptr;
};

// ---- The store ----------------------------------------------------------------------------------

class TfrxPreviewPages : public TfrxCustomPreviewPages
{
public:
    explicit TfrxPreviewPages(TfrxReport *Report);
    ~TfrxPreviewPages() override;

    TfrxCustomOutline *Outline() const override;
    TfrxOutline *OutlineImpl() const { return FOutline.get(); }
    TfrxReport *Report() const override { return FReport; }
    TfrxReportEngine *Engine() const override;
    void SetEngine(TfrxReportEngine *Engine) override { FEngine = Engine; }
    // The preview showing the pages (not owned), or none.
    TfrxPreviewPagesClient *Preview() const { return FPreview; }
    void SetPreview(TfrxPreviewPagesClient *Preview) { FPreview = Preview; }

    // ---- TfrxReportPreviewPages ----------------------------------------------------------------
    void Clear() override;
    bool Print() override;
    bool Export(TfrxCustomExportFilter *Filter) override;

    // ---- Pages -------------------------------------------------------------------------------------
    int GetCount() const override;
    TfrxReportPage *GetPage(int Index) override;
    QPoint GetPageSize(int Index) override;

    // ---- Engine API ----------------------------------------------------------------------------------
    void Initialize() override;
    void AddSourcePage(TfrxReportPage *Page) override;
    void AddToSourcePage(TfrxComponent *Obj) override;
    void BeginPass() override;
    void ClearFirstPassPages() override;
    void AddPage(TfrxReportPage *Page) override;
    void AddObject(TfrxComponent *Obj) override;
    void AddPicture(TfrxComponent *PictureView) override;
    void AddAnchor(const QString &Text) override;
    int GetAnchorPage(const QString &Text) override;
    // The anchor element of that text (the last one), or none.
    TfrxXMLItem *FindAnchor(const QString &Text);
    int GetAnchorCurPosition() const override;
    void ShiftAnchors(int From, int NewTop) override;
    int GetCurPosition() override;
    void CutObjects(int Position, int Block = 0) override;
    void PasteObjects(double X, double Y, int Block = 0) override;
    bool CutOrigin(int Block, double &X, double &Y) override;
    void RemoveLastPages(int Count) override;
    double GetLastY(double ColumnPosition = 0) override;
    bool BandExists(TfrxComponent *Band) override;
    void UpdatePageDimensions(TfrxReportPage *Page, double Width, double Height) override;
    void IncLogicalPageNumber() override;
    void ResetLogicalPageNumber() override;
    int GetLogicalPageNo() override;
    int GetLogicalTotalPages() override;
    void Finish() override;

    // ---- Editing ------------------------------------------------------------------------------------
    void AddEmptyPage(int Index) override;
    void DeletePage(int Index) override;
    void ModifyPage(int Index, TfrxReportPage *Page) override;
    void AddFrom(TfrxReport *Report) override;

    // ---- Drawing and the preview ---------------------------------------------------------------------
    void DrawPage(int Index, TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX,
                  double OffsetY) override;
    void ObjectOver(int Index, int X, int Y, int Button, std::uint8_t Shift, double Scale, double OffsetX,
                    double OffsetY, std::int16_t &Cursor, TfrxMouseEvent MouseEvent) override;
    // The view the mouse was over at the last hit test, or none.
    TfrxView *LastObjectOver() const { return FLastObjectOver; }

    // ---- Files ---------------------------------------------------------------------------------------------
    void LoadFromStream(QIODevice *Stream, bool AllowPartialLoading = false) override;
    void SaveToStream(QIODevice *Stream) override;
    bool LoadFromFile(const QString &FileName, bool ExceptionIfNotFound = false) override;
    void SaveToFile(const QString &FileName) override;

    // ---- For printing and tests ---------------------------------------------------------------------
    int CopyNo() const { return FCopyNo; }
    void SetCopyNo(int Value) { FCopyNo = Value; }
    double PrintScale() const { return FPrintScale; }
    void SetPrintScale(double Value) { FPrintScale = Value; }
    TfrxPictureCache &PictureCache() { return FPictureCache; }
    TfrxDictionary &Dictionary() { return FDictionary; }
    // The source object of an alias, or none.
    TfrxComponent *GetObject(const QString &Alias) const { return FDictionary.GetObject(Alias); }
    int SourcePageCount() const { return int(FSourcePages.size()); }
    TfrxReportPage *SourcePage(int Index) const;
    TfrxXMLDocument *Document() const { return FXMLDoc.get(); }
    // The element of a page (loaded), or none for a bad index.
    TfrxXMLItem *PageItem(int Index);
    // Rebuilt pages held in the page cache, most recent first.
    QList<int> CachedPages() const;
    // Lets go of the rebuilt page (a walk over every page, such as an
    // export, needs each page once: keeping the last fifty costs memory and
    // time). The page is rebuilt when it is asked for again.
    void ReleasePage(int Index);
    // How many pages were rebuilt so far (cache hits do not count).
    qint64 RebuildCount() const { return FRebuildCount; }

private:
    friend class TfrxOutline;
    struct TCachedPage;
    struct TSourceInfo;

    TfrxXMLItem *Section(const QString &Name);
    TfrxXMLItem *FindSection(const QString &Name) const;
    TfrxXMLItem *CurPageItem();
    TfrxXMLItem *LogicalPageItem(int Index);
    bool EngineRunning() const;
    bool FinalPassOfDoublePass() const;
    void AddError(const QString &Line) const;
    void ClearPageCache();
    // Removes the cache entry at Pos; its element goes to the file cache
    // when that is on.
    void DropCachedPage(size_t Pos);
    void UnloadCheck();

    // Source pages and rebuilding (frxPreviewPagesBuild.cpp).
    void RegisterSourceObject(TfrxComponent *Copy, int SourceNo, const QString &Base);
    QString StoredText(TfrxComponent *Copy) const;
    TSourceInfo *SourceInfo(TfrxComponent *Source);
    TfrxReportPage *SourcePageFor(const TfrxComponent *TemplatePage) const;
    std::unique_ptr<TfrxReportPage> BuildPage(TfrxXMLItem *Item, int Index);
    void BuildObjects(TfrxXMLItem *Item, TfrxComponent *Parent, TfrxXMLSerializer &S, int Depth);
    TfrxComponent *BuildObject(TfrxXMLItem *Item, TfrxComponent *Parent, TfrxXMLSerializer &S);
    void AddObjectItem(TfrxComponent *Obj, TfrxXMLItem *Parent, bool WholePage, bool FinalPass);
    void WritePageWhole(TfrxReportPage *Page, TfrxXMLItem *Item);

    // Files (frxPreviewPagesFile.cpp).
    void LoadInternal(QIODevice *Stream, bool AllowPartialLoading, std::unique_ptr<QIODevice> Keep);
    void ReadDocument(QStringList &Errors);
    void ReadSourcePages(QStringList &Errors);
    void ReadDictionary(QStringList &Errors);
    void RebuildAnchorIndex();
    void WriteDocument();

    TfrxReport *FReport;
    TfrxReportEngine *FEngine = nullptr;
    TfrxPreviewPagesClient *FPreview = nullptr;
    std::unique_ptr<TfrxOutline> FOutline;
    std::unique_ptr<TfrxXMLDocument> FXMLDoc;
    TfrxXMLItem *FPagesItem = nullptr;
    std::vector<std::unique_ptr<TfrxReportPage>> FSourcePages;
    QHash<const TfrxComponent *, std::shared_ptr<TSourceInfo>> FSourceInfo;
    TfrxDictionary FDictionary;
    std::vector<std::unique_ptr<TCachedPage>> FPageCache;
    TfrxPictureCache FPictureCache;
    QHash<QString, int> FAnchorIndex; // case-folded text -> index of its last anchor
    qint64 FXMLSize = 0;
    int FFirstPageIndex = 0;
    int FFirstObjectIndex = 0;
    int FFirstOutlineIndex = 0;
    int FLogicalPageN = 0;
    double FLastY = 0;
    TfrxView *FLastObjectOver = nullptr;
    int FCopyNo = 0;
    double FPrintScale = 1;
    qint64 FRebuildCount = 0;
    // The file a prepared report was loaded from: the backing stream of its
    // page elements that are not in memory.
    std::unique_ptr<QIODevice> FLoadedFile;
};

// Installs the store's factory in the report services, so that every report
// made afterwards keeps its prepared pages here.
void frxRegisterPreviewPages();
