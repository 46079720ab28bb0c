#pragma once

// The component tree of a report definition.
//
// Every element of a report (the report itself, pages, bands, views, data
// sources) is a TfrxComponent. A component has
//   - an owner, which frees it and keeps it in its owned-components list
//     (names are unique among the components of one owner). The owner of a
//     component created with a component as AOwner is that component's
//     report (none when it has no report);
//   - a place in the tree: Parent and the ordered child list Objects. The
//     tree does not own through Objects, but destroying a parent destroys
//     its children (Clear);
//   - a name, unique within its report (EDuplicateName), looked up with
//     FindObject ignoring the case of the Latin letters A-Z only;
//   - a font that follows the parent's font while ParentFont is true;
//   - geometry in report units (pixels at 96 per inch), relative to the
//     parent.
//
// Stored properties: TfrxComponent declares only `Tag` (Integer, default 0);
// TfrxReportComponent adds `Description`. `Name` is deliberately NOT in the
// property table: the report file writes it as the first attribute of every
// non-root element and the root element carries none, so the serializer
// handles it itself (via Name()/SetName()). Descendants declare their own
// geometry, font (stored when IsFontStored()) and flags.
//
// Every report keeps an index of the names of the objects of its tree
// (case-folded on the Latin letters), so that the duplicate check on
// renaming and CreateUniqueName do not walk the report. FindObject walks the
// subtree once (linear).

#include <QList>
#include <QMultiHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/frxErrors.h"
#include "platform/frxColor.h"
#include "report/model/frxClassDecl.h"
#include "report/model/frxFont.h"

class QIODevice;
class TfrxCanvas;
class TfrxXMLItem;
class TfrxComponent;

// ---- Report units ----------------------------------------------------------

constexpr double fr01cm = 3.77953;  // 1 mm (deliberately not 96/25.4)
constexpr double fr1cm = 37.7953;   // 1 cm
constexpr double fr01in = 9.6;      // 0.1 inch
constexpr int fr1in = 96;           // 1 inch
constexpr double fr1CharX = 9.6;    // width of a character-grid cell
constexpr int fr1CharY = 17;        // height of a character-grid cell

// The character set given to the font of every new component (DEFAULT_CHARSET).
extern std::uint8_t frxCharset;

// The global lock taken around reading an object from a stream when the
// report's EnableThreadSafe option is set.
extern std::recursive_mutex frxCS;

// True when a and b differ by more than 0.0001.
bool FloatDiff(double a, double b);
// x rounded to 8 decimals (x * 1e8 rounded to the nearest integer, ties to even, / 1e8).
double Round8(double x);

// Bit n of a set held as a bit mask is the n-th member of the enumeration.
template <class E>
constexpr unsigned frxBit(E e)
{
    return 1u << unsigned(e);
}
template <class E>
constexpr bool frxInSet(unsigned set, E e)
{
    return (set >> unsigned(e)) & 1u;
}

// ---- Enumerations and sets -------------------------------------------------

enum TfrxRestriction : std::uint8_t { rfDontModify, rfDontSize, rfDontMove, rfDontDelete, rfDontEdit };
using TfrxRestrictions = std::uint8_t; // bit mask of TfrxRestriction

enum TfrxComponentStyle : std::uint8_t { csContainer, csPreviewVisible, csDefaultDiff, csHandlesNestedProperties };
using TfrxComponentStyles = std::uint8_t; // bit mask of TfrxComponentStyle

enum TfrxPrintOnType : std::uint8_t { ptFirstPage, ptLastPage, ptOddPages, ptEvenPages, ptRepeatedBand };
using TfrxPrintOnTypes = std::uint8_t; // bit mask of TfrxPrintOnType

enum TfrxAlign : std::uint8_t { baNone, baLeft, baRight, baCenter, baWidth, baBottom, baClient };

// Member names for property tables: "rfDontModify"..., "csContainer"..., "ptFirstPage"..., "baNone"...
const TfrxEnumType &frxRestrictionType();
const TfrxEnumType &frxComponentStyleType();
const TfrxEnumType &frxPrintOnType();
const TfrxEnumType &frxAlignType();

// ---- Rectangles ------------------------------------------------------------

struct TfrxRect
{
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TfrxRect &) const = default;
};

// ---- Errors ----------------------------------------------------------------

// A name already used by another object of the same report ("prDupl").
class EDuplicateName : public EfrxError
{
public:
    using EfrxError::EfrxError;
};

// The component errors: an invalid identifier as a name, a name already used
// among the components of the same owner, renaming an ancestor object.
class EComponentError : public EfrxError
{
public:
    using EfrxError::EfrxError;
};

// Latin-letter-only case folding of names: 'a'..'z' become 'A'..'Z', every
// other character stays as it is.
QString frxFoldName(const QString &name);
bool frxSameName(QStringView a, QStringView b);
// A hash of a name that agrees with frxSameName (equal names, equal hashes).
std::uint32_t frxNameHash(QStringView name);
// Letters, digits 0-9 and '_', not starting with a digit, not empty.
bool frxIsValidIdent(QStringView name);

// ---- TfrxComponent ---------------------------------------------------------

class TfrxComponent : public TfrxPersistent
{
    FRX_DECLARE_CLASS(TfrxComponent, TfrxPersistent)
public:
    // Registers with the owner (AOwner's report when AOwner is given), sets
    // up the font and, when AOwner is given, becomes its last child.
    explicit TfrxComponent(TfrxComponent *AOwner);
    ~TfrxComponent() override;
    TfrxComponent(const TfrxComponent &) = delete;
    TfrxComponent &operator=(const TfrxComponent &) = delete;

    // ---- Owner (platform component) ----------------------------------------
    TfrxComponent *Owner() const { return FOwner; }
    int ComponentCount() const { return FOwnedCount; }
    // The owned components in the order they were given to this owner.
    QList<TfrxComponent *> Components() const;
    // The owned component of that name (Latin letters compared without
    // case); null when none. O(1).
    TfrxComponent *FindComponent(const QString &AName) const;
    // Moves this component to another owner (null: no owner). Raises
    // EComponentError when the new owner already owns a component of this
    // component's name.
    void ChangeOwner(TfrxComponent *NewOwner);

    // Free notification: AComponent's Notification(this, opRemove) is called
    // when this object is destroyed, and the other way round. Used by objects
    // that keep references to others.
    enum TfrxOperation { opInsert, opRemove };
    void FreeNotification(TfrxComponent *AComponent);
    void RemoveFreeNotification(TfrxComponent *AComponent);
    virtual void Notification(TfrxComponent *AComponent, TfrxOperation Operation);
    // The component tells the destroyed hook (frxSetComponentDestroyedHook)
    // when it is destroyed: a script that holds it by handle learns that
    // the handle went stale.
    void WatchDestruction() { FWatched = true; }

    // ---- Name --------------------------------------------------------------
    const QString &Name() const { return FName; }
    // See the rules in the source: a case-only change is ignored; a name used
    // by another object of the report raises EDuplicateName; an ancestor
    // object cannot be renamed; a non-empty name must be an identifier not
    // used among the owner's components (EComponentError).
    virtual void SetName(const QString &Value);
    // BaseName followed by the first n = 1, 2, ... that makes a name not used
    // in the report (or, without a report, among the parent's AllObjects).
    void CreateUniqueName();
    // The stem of generated names: unless set, the class name without its
    // first "Tfrx" and then its first "View" (TfrxMemoView gives "Memo").
    QString BaseName() const;
    void SetBaseName(const QString &v) { FBaseName = v; FBaseNameSet = true; }
    const QString &AliasName() const { return FAliasName; }
    void SetAliasName(const QString &v) { FAliasName = v; }
    int Tag() const { return FTag; }
    void SetTag(int v) { FTag = v; }
    const QString &Description() const { return FDescription; }
    void SetDescription(const QString &v) { FDescription = v; }

    // ---- Tree ----------------------------------------------------------------
    TfrxComponent *Parent() const { return FParent; }
    // Moves the object to the end of Value's Objects. Raises EfrxError when
    // Value is the object itself or one of its descendants.
    virtual void SetParent(TfrxComponent *Value);
    const QList<TfrxComponent *> &Objects() const { return FObjects; }
    // Moves the object to position `index` among its parent's Objects (the
    // drawing and writing order); clamped to the list. Nothing without a parent.
    void SetIndex(qsizetype index);
    // All descendants in pre-order, rebuilt on each call (the object itself
    // is not in it).
    const QList<TfrxComponent *> &AllObjects() const;
    virtual const QList<TfrxComponent *> &GetContainerObjects() const { return FObjects; }
    // The first descendant in pre-order named AName (Latin letters compared
    // without case); never this object itself; none for an empty name.
    // Linear in the subtree size at worst (a report answers from its index
    // unless several of its objects share the name up to case).
    TfrxComponent *FindObject(const QString &AName) const;
    // The object itself or its nearest ancestor that is a page / a report.
    TfrxComponent *Page() const;
    TfrxComponent *Report() const;
    // Class tests through the class tables (TfrxPage, TfrxReport, TfrxDialogPage, TfrxBand).
    bool IsPageObject() const;
    bool IsReportObject() const;

    // Destroys every child that is not an ancestor object; ancestor children
    // stay and are cleared themselves.
    virtual void Clear();

    // ---- Geometry ------------------------------------------------------------
    double Left() const { return FLeft; }
    double Top() const { return FTop; }
    double Width() const { return FWidth; }
    double Height() const { return FHeight; }
    // Ignored in a designer when Restrictions hold rfDontMove / rfDontSize.
    virtual void SetLeft(double Value);
    virtual void SetTop(double Value);
    virtual void SetWidth(double Value);
    virtual void SetHeight(double Value);
    void SetBounds(double ALeft, double ATop, double AWidth, double AHeight);
    double AbsLeft() const;
    double AbsTop() const;

    // ---- Font ----------------------------------------------------------------
    TFont *Font() const { return const_cast<TFont *>(&FFont); }
    // Copies Value into the own font; ParentFont becomes false.
    virtual void SetFont(const TFont *Value);
    bool ParentFont() const { return FParentFont; }
    virtual void SetParentFont(bool Value);
    // The font is stored only when it does not follow the parent.
    bool IsFontStored() const { return !FParentFont; }

    // ---- Flags ---------------------------------------------------------------
    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool Value);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int v) { FGroupIndex = v; }
    TfrxRestrictions Restrictions() const { return FRestrictions; }
    void SetRestrictions(TfrxRestrictions v) { FRestrictions = v; }
    TfrxComponentStyles ComponentStyle() const { return FComponentStyle; } // frComponentStyle
    void SetComponentStyle(TfrxComponentStyles v) { FComponentStyle = v; }
    bool HasComponentStyle(TfrxComponentStyle s) const { return frxInSet(FComponentStyle, s); }

    bool IsDesigning() const { return FIsDesigning; }
    void SetIsDesigning(bool v) { FIsDesigning = v; }
    bool IsLoading() const { return FIsLoading; }
    // The object is being destroyed: what derives from this class is gone
    // already, only the component itself may still be used.
    bool IsDestroying() const { return FDestroying; }
    void SetIsLoading(bool v) { FIsLoading = v; }
    bool IsPrinting() const { return FIsPrinting; }
    void SetIsPrinting(bool v) { FIsPrinting = v; }
    bool IsWriting() const { return FIsWriting; }
    void SetIsWriting(bool v) { FIsWriting = v; }
    // The object comes from an ancestor (template) report.
    bool IsAncestor() const { return FAncestor; }
    void SetAncestor(bool v) { FAncestor = v; }

    // ---- Prepared pages ------------------------------------------------------
    TfrxComponent *OriginalComponent() const { return FOriginalComponent; }
    void SetOriginalComponent(TfrxComponent *v) { FOriginalComponent = v; }
    TfrxComponent *OriginalBand() const { return FOriginalBand; }
    void SetOriginalBand(TfrxComponent *v) { FOriginalBand = v; }
    const TfrxRect &OriginalRect() const { return FOriginalRect; }
    void SetOriginalRect(const TfrxRect &v) { FOriginalRect = v; }

    // ---- Alignment -------------------------------------------------------------
    // Aligns the child views by their Align (see the source for the passes).
    virtual void AlignChildren();
    // Hooks used by AlignChildren. By default an object takes part when its
    // class derives from TfrxView, and its alignment is its "Align" property
    // from the class table; views may override both.
    virtual bool IsAlignView() const;
    virtual TfrxAlign GetAlign() const;

    // ---- Copying and storing ---------------------------------------------------
    // A round trip through the report file form (children not copied; the own
    // Name kept). Sources that are not components are ignored.
    void Assign(const TfrxPersistent *Source) override;
    // The same, children included.
    void AssignAll(const TfrxComponent *Source, bool Streaming = false);
    virtual void LoadFromStream(QIODevice *Stream);
    virtual void SaveToStream(QIODevice *Stream, bool SaveChildren = true, bool SaveDefaultValues = false,
                              bool Streaming = false);
    // The attribute text of the differences from AComponent (l, t, w, h,
    // Visible, Font.*, ParentFont, Tag).
    virtual QString Diff(const TfrxComponent *AComponent) const;
    // The compact string of the object followed by its differences from AComponent.
    QString AllDiff(const TfrxComponent *AComponent) const;
    // Nested elements of objects with csHandlesNestedProperties.
    virtual void WriteNestedProperties(TfrxXMLItem *Item);
    virtual bool ReadNestedProperty(TfrxXMLItem *Item);
    // The "loaded" notification, run by the reader after all references are resolved.
    virtual void Loaded() {}
    // Hooks of the report object for LoadFromStream of any object inside it:
    // the error lines of a read are handed to the report's error list, and
    // the read holds frxCS while the report asks for thread-safe loading
    // (its EnableThreadSafe option). Defaults: errors dropped, no lock.
    virtual void AppendLoadErrors(const QStringList &Lines) { (void)Lines; }
    virtual bool ThreadSafeLoading() const { return false; }

    // ---- Data sources --------------------------------------------------------
    // The data source of that user name for this object: asks the object's
    // report (FindDataSetInReport); without a report an empty name gives none
    // and any other name gives DataSet unchanged.
    TfrxComponent *FindDataSet(TfrxComponent *DataSet, const QString &DSName) const;
    // Overridden by the report object (its DataSets list or the global list,
    // by its UseGlobalDataSetList option). Default: as without a report.
    virtual TfrxComponent *FindDataSetInReport(TfrxComponent *DataSet, const QString &DSName) const;

    // ---- Other hooks -------------------------------------------------------
    virtual QString GetDescription() const { return ClassName(); }
    virtual void FontChanged(TFont *Sender);
    virtual void AddSourceObjects() {}
    virtual void BeforeStartReport() {}
    virtual void OnNotify(TfrxComponent *Sender) { (void)Sender; }
    virtual void OnPaste() {}
    virtual bool ContainerAdd(TfrxComponent *Obj) { (void)Obj; return false; }
    virtual bool ContainerMouseDown(TfrxComponent *Sender, int X, int Y) { (void)Sender; (void)X; (void)Y; return false; }
    virtual void ContainerMouseMove(TfrxComponent *Sender, int X, int Y) { (void)Sender; (void)X; (void)Y; }
    virtual void ContainerMouseUp(TfrxComponent *Sender, int X, int Y) { (void)Sender; (void)X; (void)Y; }

protected:
    // Raw setters for the reader of the name (no checks); used by subclasses
    // that must bypass SetName.
    void SetNameRaw(const QString &v);

private:
    // Components by name (Latin letters without case), several per name
    // allowed: open addressing over the components and the hashes of their
    // names, so that nothing is allocated per entry, growing never hashes a
    // name again and probing reads no component but the one it finds.
    struct TNameTable
    {
        struct TSlot
        {
            TfrxComponent *C = nullptr; // null: free
            std::uint32_t Hash = 0;
        };
        std::vector<TSlot> Slots; // the size is 0 or a power of two
        qsizetype Count = 0;
        // While set (a report emptied whole), entering and removing do
        // nothing and lookups must walk the owned components instead.
        bool Suspended = false;
        void Insert(TfrxComponent *c);
        void Remove(TfrxComponent *c);
        void Clear()
        {
            Slots = {};
            Count = 0;
            Suspended = false;
        }
        // The components of that name, in no particular order; `f` returns
        // true to stop.
        template <class F>
        void ForEach(QStringView name, std::uint32_t hash, F f) const;
        bool Contains(QStringView name) const;

    private:
        void Grow();
    };
    struct TNameIndex;
    friend struct TNameIndex;
    TNameIndex *ReportIndex() const; // the index of the report this object is in, or null
    TNameIndex *OwnIndex();          // created on first use (reports only)
    void IndexSubtreeAdd(TNameIndex *idx);
    void IndexSubtreeRemove(TNameIndex *idx);
    void OwnerInsert(TfrxComponent *c);
    void OwnerRemove(TfrxComponent *c);

    // owner
    TfrxComponent *FOwner = nullptr;
    TfrxComponent *FOwnedFirst = nullptr, *FOwnedLast = nullptr;
    TfrxComponent *FOwnedPrev = nullptr, *FOwnedNext = nullptr;
    int FOwnedCount = 0;
    TNameTable FOwnedNames; // the owned components by name
    QList<TfrxComponent *> FFreeNotifies;

    // tree
    TfrxComponent *FParent = nullptr;
    QList<TfrxComponent *> FObjects;
    mutable QList<TfrxComponent *> FAllObjects;
    std::unique_ptr<TNameIndex> FNameIndex;

    QString FName;
    QString FBaseName;
    QString FAliasName;
    QString FDescription;
    int FTag = 0;
    TFont FFont; // held in the object: every component has one
    double FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FParentFont = true;
    int FGroupIndex = 0;
    bool FIsDesigning = false;
    bool FIsLoading = false;
    bool FIsPrinting = false;
    bool FIsWriting = false;
    bool FVisible = true;
    bool FAncestor = false;
    bool FDestroying = false;
    bool FBaseNameSet = false;
    bool FWatched = false;
    QList<TfrxComponent *> *FClearPending = nullptr; // the children being cleared, during Clear
    std::uint32_t FNameHash = 0; // frxNameHash(FName)
    TfrxRestrictions FRestrictions = 0;
    TfrxComponentStyles FComponentStyle = frxBit(csPreviewVisible);
    TfrxComponent *FOriginalComponent = nullptr;
    TfrxRect FOriginalRect;
    TfrxComponent *FOriginalBand = nullptr;
};

// The one function told of the destruction of every component that asked
// for it (WatchDestruction), installed by the script side at start-up; it is
// called first thing in the destructor.
using TfrxComponentDestroyedHook = void (*)(TfrxComponent *);
void frxSetComponentDestroyedHook(TfrxComponentDestroyedHook Hook);

// Creates an object of a registered class as a designer does: IsDesigning is
// already set while its constructor runs. Null for a class that cannot be
// created by name.
TfrxComponent *frxDesignCreate(const TfrxClassInfo &Class, TfrxComponent *AOwner, int Flags = 0);

// ---- TfrxReportComponent ---------------------------------------------------

// The base of every object the engine prints (views and bands).
class TfrxReportComponent : public TfrxComponent
{
    FRX_DECLARE_CLASS(TfrxReportComponent, TfrxComponent)
public:
    explicit TfrxReportComponent(TfrxComponent *AOwner);

    virtual void Draw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY) = 0;
    // Saves Left, Top, Width, Height into OriginalRect (Right = Width, Bottom = Height).
    virtual void BeforePrint();
    virtual void GetData() {}
    // Restores the bounds saved by BeforePrint.
    virtual void AfterPrint();
    virtual QString GetComponentText() { return QString(); }
    // (AbsLeft, AbsTop, AbsLeft + Width, AbsTop + Height).
    virtual TfrxRect GetRealBounds();

    // Script procedures run at these moments (published by views and bands).
    QString OnAfterData, OnAfterPrint, OnBeforePrint, OnPreviewClick, OnPreviewDblClick;

    TfrxPrintOnTypes PrintOn() const { return FPrintOn; }
    void SetPrintOn(TfrxPrintOnTypes v) { FPrintOn = v; }
    int ShiftAmount() const { return FShiftAmount; }
    void SetShiftAmount(int v) { FShiftAmount = v; }
    // Objects shifted together with this one (not owned).
    QList<TfrxComponent *> &ShiftChildren() { return FShiftChildren; }
    const QList<TfrxComponent *> &ShiftChildren() const { return FShiftChildren; }

private:
    TfrxPrintOnTypes FPrintOn = 0;
    int FShiftAmount = 0;
    QList<TfrxComponent *> FShiftChildren;
};
