#pragma once

// The store of prepared pages as the engine, the report object and the
// preview see it: the abstract TfrxCustomPreviewPages and its outline,
// TfrxCustomOutline. The one implementation lives in the preview library
// (report/preview/frxPreviewPages.h); the engine sits below that library and
// reaches the store only through this interface:
//
//   TfrxCustomPreviewPages *pp = frxPreviewPagesOf(report);
//   pp->Initialize();
//   pp->AddSourcePage(templatePage);
//   pp->BeginPass();
//   pp->AddPage(templatePage);      // moves onto (or appends) the next page
//   pp->AddObject(band);            // the band and its views, as differences
//   pp->Finish();
//
// Page indexes are 0-based throughout; page numbers handed to people (anchor
// pages, the preview's current page) are 1-based. Outline and anchor
// positions are opaque markers of the store: the engine keeps them only to
// shift what follows them when a block of bands moves to another page.

#include <QPoint>
#include <QString>

#include <cstdint>
#include <memory>

#include "report/model/frxReport.h"

class TfrxCanvas;
class TfrxComponent;
class TfrxReport;
class TfrxReportPage;
class TfrxXMLItem;

// What AddPage does when the page after the current one already exists.
enum TfrxAddPageAction : std::uint8_t { apWriteOver, apAdd };

// The mouse event a hit test of the preview reports.
enum TfrxMouseEvent : std::uint8_t { meClick, meDbClick, meMouseMove, meMouseUp, meMouseDown };

// Mouse pointer shapes a hit test may answer (the values of a view's Cursor).
constexpr std::int16_t crDefault = 0;
constexpr std::int16_t crHandPoint = -21;

// An item of the outline (bookmark tree) as the engine keeps it: a marker
// for ShiftItems. Null means "no item".
using TfrxOutlinePosition = TfrxXMLItem *;

class TfrxCustomOutline
{
public:
    virtual ~TfrxCustomOutline() = default;

    // Children of the current item (0 when there is none).
    virtual int GetCount() const = 0;
    // Adds an item under the current one, on the store's current page, and
    // makes it current; the caller returns with LevelUp.
    virtual void AddItem(const QString &Text, int Top) = 0;
    virtual void LevelDown(int Index) = 0;
    virtual void LevelRoot() = 0;
    virtual void LevelUp() = 0;
    // Child Index of the current item; Page and Top stay as they are when
    // the item does not give them.
    virtual void GetItem(int Index, QString &Text, int &Page, int &Top) const = 0;
    // Moves the item after From (and all under it) onto the next page, its
    // top becoming NewTop and its descendants following.
    virtual void ShiftItems(TfrxOutlinePosition From, int NewTop) = 0;
    // The last child of the current item (none when it has none).
    virtual TfrxOutlinePosition GetCurPosition() const = 0;

    int Count() const { return GetCount(); }
};

class TfrxCustomPreviewPages : public TfrxReportPreviewPages
{
public:
    ~TfrxCustomPreviewPages() override = default;

    // ---- State the engine and the preview set and read --------------------------
    TfrxAddPageAction AddPageAction = apWriteOver;
    // The page AddObject, anchors, outline items and logical numbers refer to.
    int CurPage = -1;
    // 1-based page shown in the preview (exporting "the current page").
    int CurPreviewPage = 0;
    // Index of the first page of the current report inside the store.
    int FirstPage = 0;

    virtual TfrxCustomOutline *Outline() const = 0;
    virtual TfrxReport *Report() const = 0;
    // The engine whose run state the store reads (the report's by default).
    virtual TfrxReportEngine *Engine() const = 0;
    virtual void SetEngine(TfrxReportEngine *Engine) = 0;

    // ---- Pages -------------------------------------------------------------------
    virtual int GetCount() const = 0;
    // The page rebuilt as objects. It belongs to the store's page cache and
    // stays valid until it is evicted or the cache is cleared (any edit,
    // Finish, AddFrom, Clear). Null for an empty store or a bad index.
    virtual TfrxReportPage *GetPage(int Index) = 0;
    // (width, height) in report units, rounded; (0, 0) for a bad index.
    virtual QPoint GetPageSize(int Index) = 0;
    int Count() const override { return GetCount(); }

    // ---- Engine API (in the order of a run) ------------------------------------------
    virtual void Initialize() = 0;
    virtual void AddSourcePage(TfrxReportPage *Page) = 0;
    virtual void AddToSourcePage(TfrxComponent *Obj) = 0;
    virtual void BeginPass() = 0;
    virtual void ClearFirstPassPages() = 0;
    virtual void AddPage(TfrxReportPage *Page) = 0;
    virtual void AddObject(TfrxComponent *Obj) = 0;
    // A picture view's picture into the picture cache; sets its ImageIndex.
    // AddObject does this itself for a picture view whose picture changed
    // since it was last stored (the view's difference text asks for it).
    virtual void AddPicture(TfrxComponent *PictureView) = 0;
    virtual void AddAnchor(const QString &Text) = 0;
    // 1-based page of the last anchor of that text (case ignored); 1 when none.
    virtual int GetAnchorPage(const QString &Text) = 0;
    virtual int GetAnchorCurPosition() const = 0;
    virtual void ShiftAnchors(int From, int NewTop) = 0;
    // Number of object elements on the current page.
    virtual int GetCurPosition() = 0;
    // Moves the objects of the current page from Position on into a cut
    // block; PasteObjects puts a block on the current page with its first
    // object at (X, Y), the others keeping their places relative to it.
    // Blocks are numbered: a block of bands moved to another page takes one
    // per page it spans (0 for the page itself, n for the n-th page after it
    // that carries the further parts of its vertical bands).
    virtual void CutObjects(int Position, int Block = 0) = 0;
    virtual void PasteObjects(double X, double Y, int Block = 0) = 0;
    // Where the first object of a cut block stands (left, top); false when
    // the block holds nothing.
    virtual bool CutOrigin(int Block, double &X, double &Y) = 0;
    // Drops the last Count pages of the current pass with their logical page
    // numbers (pages the engine made and no longer needs).
    virtual void RemoveLastPages(int Count) = 0;
    virtual double GetLastY(double ColumnPosition = 0) = 0;
    virtual bool BandExists(TfrxComponent *Band) = 0;
    virtual void UpdatePageDimensions(TfrxReportPage *Page, double Width, double Height) = 0;
    virtual void IncLogicalPageNumber() = 0;
    virtual void ResetLogicalPageNumber() = 0;
    virtual int GetLogicalPageNo() = 0;
    virtual int GetLogicalTotalPages() = 0;
    virtual void Finish() = 0;

    // ---- Editing ----------------------------------------------------------------------
    virtual void AddEmptyPage(int Index) = 0;
    virtual void DeletePage(int Index) = 0;
    virtual void ModifyPage(int Index, TfrxReportPage *Page) = 0;
    // Appends the pages, anchors and outline of another report's store.
    virtual void AddFrom(TfrxReport *Report) = 0;

    // ---- Drawing and the preview --------------------------------------------------------
    virtual void DrawPage(int Index, TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX,
                          double OffsetY) = 0;
    // The preview's hit test at (X, Y) (device pixels of the workspace).
    // Cursor receives the pointer shape the objects ask for.
    virtual void ObjectOver(int Index, int X, int Y, int Button, std::uint8_t Shift, double Scale, double OffsetX,
                            double OffsetY, std::int16_t &Cursor, TfrxMouseEvent MouseEvent) = 0;

    // ---- Files --------------------------------------------------------------------------
    virtual void LoadFromStream(QIODevice *Stream, bool AllowPartialLoading = false) = 0;
    virtual void SaveToStream(QIODevice *Stream) = 0;
    // Answers whether the file existed; a missing file raises EfrxError only
    // when ExceptionIfNotFound.
    virtual bool LoadFromFile(const QString &FileName, bool ExceptionIfNotFound = false) = 0;
    // Replaces the file only once the new one is complete; raises EfrxError
    // when it cannot be written (the old file then stays).
    virtual void SaveToFile(const QString &FileName) = 0;
};

// The report's store as the full interface (null when the preview library
// has not installed its factory).
inline TfrxCustomPreviewPages *frxPreviewPagesOf(TfrxReport *Report)
{
    return Report ? dynamic_cast<TfrxCustomPreviewPages *>(Report->PreviewPages()) : nullptr;
}
