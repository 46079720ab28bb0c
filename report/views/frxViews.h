#pragma once

// The base of every visible object on a band (TfrxView), the base of objects
// whose height grows with their content (TfrxStretcheable), the hyperlink
// record, and the simple views: shapes and lines.
//
// Drawing maps report units to device pixels with (ScaleX, ScaleY, OffsetX,
// OffsetY): BeginDraw computes the device rectangle FX, FY, FX1, FY1 (with
// FX1/FY1 the right and bottom edges, where the right and bottom frame lines
// lie), DrawBackground paints the fill, DrawFrame the frame.

#include <QString>

#include <cstdint>
#include <memory>

#include "report/model/frxComponent.h"
#include "report/model/frxFrames.h"
#include "report/model/frxPages.h" // TfrxDataSetLink
#include "report/model/frxViewInterfaces.h"

class TfrxCanvas;
class TfrxExpressionEvaluator;

enum TfrxShiftMode : std::uint8_t { smDontShift, smAlways, smWhenOverlapped };
enum TfrxStretchMode : std::uint8_t { smDontStretch, smActualHeight, smMaxHeight };
enum TfrxVisibilityType : std::uint8_t { vsPreview, vsExport, vsPrint };
using TfrxVisibilityTypes = std::uint8_t; // bit mask: vsPreview = 1, vsExport = 2, vsPrint = 4
constexpr TfrxVisibilityTypes frxAllVisibility = 7;
enum TfrxHyperlinkKind : std::uint8_t { hkURL, hkAnchor, hkPageNumber, hkDetailReport, hkDetailPage, hkCustom };
enum TfrxShapeKind : std::uint8_t { skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond, skDiagonal1, skDiagonal2 };

const TfrxEnumType &frxShiftModeType();      // smDontShift, smAlways, smWhenOverlapped
const TfrxEnumType &frxStretchModeType();    // smDontStretch, smActualHeight, smMaxHeight
const TfrxEnumType &frxVisibilityType();     // vsPreview, vsExport, vsPrint
const TfrxEnumType &frxHyperlinkKindType();  // hkURL ... hkCustom
const TfrxEnumType &frxShapeKindType();      // skRectangle ... skDiagonal2

// HRESULT-style results of LoadPictureFromStream.
constexpr std::int32_t frxS_OK = 0;
constexpr std::int32_t frxE_INVALIDARG = std::int32_t(0x80070057u);

// ---- TfrxHyperlink ---------------------------------------------------------------

class TfrxHyperlink : public TfrxPersistent
{
    FRX_DECLARE_CLASS(TfrxHyperlink, TfrxPersistent)
public:
    TfrxHyperlink() = default;
    // Copies all eight fields of another hyperlink; anything else is ignored.
    void Assign(const TfrxPersistent *Source) override;
    // " Prefix.Kind=..." ... for every field that differs from Reference (all
    // that differ from a new hyperlink when Reference is null), in the order
    // Kind, DetailReport, DetailPage, ReportVariable, TabCaption, Value,
    // ValuesSeparator. Expression is not written.
    QString Diff(const TfrxHyperlink *Reference, const QString &Prefix) const;

    TfrxHyperlinkKind Kind = hkURL;
    QString DetailReport;
    QString DetailPage;
    QString Expression;
    QString ReportVariable;
    QString Value;
    QString ValuesSeparator = QStringLiteral(";");
    QString TabCaption;
};

// ---- TfrxView --------------------------------------------------------------------

class TfrxView : public TfrxReportComponent, public TfrxFilledView, public TfrxBackgroundView
{
    FRX_DECLARE_CLASS(TfrxView, TfrxReportComponent)
public:
    explicit TfrxView(TfrxComponent *AOwner);
    ~TfrxView() override;

    // ---- What model objects holding a view ask of it ------------------------
    void SetViewFill(const TfrxCustomFill *v) override { SetFill(v); }
    TColor BackgroundColor() const override { return Color(); }
    void SetBackgroundColor(TColor v) override { SetColor(v); }
    TfrxFrame *BackgroundFrame() const override { return Frame(); }
    // A plain view shows no picture.
    const TfrxPicture *BackgroundPicture() const override { return nullptr; }
    void SetBackgroundPicture(const TfrxPicture &v) override { (void)v; }
    void SetStretchedToFit() override {}

    // ---- Drawing -------------------------------------------------------------
    // BeginDraw, DrawBackground, DrawFrame.
    void Draw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY) override;
    // Fills the drawing fields below.
    virtual void BeginDraw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY);
    virtual void DrawBackground();
    virtual void DrawFrame();
    // A line Width device pixels thick as parallel one-pixel lines with the
    // canvas's current pen (frxDrawThickLine).
    void DrawLine(int X, int Y, int X1, int Y1, int Width);

    // ---- Printing --------------------------------------------------------------
    // Saves the bounds, TagStr and the hyperlink value; makes this object the
    // evaluator's current object.
    void BeforePrint() override;
    // Expands TagStr and the hyperlink value, evaluates the hyperlink expression.
    void GetData() override;
    // Restores the bounds, TagStr and the hyperlink value.
    void AfterPrint() override;
    // Replaces every bracketed expression in Expr by its value.
    void ExpandVariables(QString &Expr);
    // The evaluator used by GetData: the one set on the view, else the report's.
    TfrxExpressionEvaluator *Evaluator() const;
    void SetEvaluator(TfrxExpressionEvaluator *E) { FEvaluator = E; }

    // ---- Prepared pages ----------------------------------------------------------
    // The base difference text followed by Align, the frame's text, Cursor,
    // Visibility, TagStr, FillType, the fill's text ("Fill.") and the
    // hyperlink's text ("Hyperlink.").
    QString Diff(const TfrxComponent *AComponent) const override;

    void Notification(TfrxComponent *AComponent, TfrxOperation Operation) override;

    // ---- Preview mouse hooks (nothing in the base) ------------------------------
    virtual void DoMouseMove(int X, int Y) { (void)X; (void)Y; }
    virtual void DoMouseUp(int X, int Y) { (void)X; (void)Y; }
    virtual void DoMouseEnter() {}
    virtual void DoMouseLeave() {}
    virtual void DoMouseClick(bool Double) { (void)Double; }

    // ---- Properties ----------------------------------------------------------------
    TfrxAlign Align() const { return FAlign; }
    void SetAlign(TfrxAlign v) { FAlign = v; }
    TfrxAlign GetAlign() const override { return FAlign; }
    bool IsAlignView() const override { return true; }
    std::int16_t Cursor() const { return FCursor; }
    void SetCursor(std::int16_t v) { FCursor = v; }

    const QString &DataField() const { return FDataField; }
    void SetDataField(const QString &v) { FDataField = v; }
    // The bound data source (not owned; cleared when it is destroyed; a
    // component that is not a data source is not linked). Setting it also
    // sets DataSetName to its user name, or clears it.
    TfrxComponent *DataSet() const;
    void SetDataSet(TfrxComponent *v);
    // The linked source's user name when there is one, else the stored name.
    QString DataSetName() const;
    // Stores the name and looks the source up by it (FindDataSet).
    void SetDataSetName(const QString &v);
    // A data source is bound and DataField is not empty.
    bool IsDataField() const { return DataSet() && !FDataField.isEmpty(); }

    TfrxFrame *Frame() const { return const_cast<TfrxFrame *>(&FFrame); }
    void SetFrame(const TfrxFrame *v) { FFrame.Assign(v); }
    TfrxCustomFill *Fill() const
    {
        return FOtherFill ? FOtherFill.get() : static_cast<TfrxCustomFill *>(const_cast<TfrxBrushFill *>(&FBrushFill));
    }
    // Takes the kind of the given fill, then copies it.
    void SetFill(const TfrxCustomFill *v);
    TfrxFillType FillType() const { return FOtherFill ? frxGetFillType(FOtherFill.get()) : ftBrush; }
    // A different kind replaces the fill by a new default fill of that kind.
    void SetFillType(TfrxFillType v);
    TfrxHyperlink *Hyperlink() const { return const_cast<TfrxHyperlink *>(&FHyperlink); }
    void SetHyperlink(const TfrxHyperlink *v) { FHyperlink.Assign(v); }

    // Brush fill: its background; gradient: its mean colour; else clNone.
    virtual TColor Color() const;
    // Sets the background of a brush fill; other fills are left as they are.
    virtual void SetColor(TColor v);
    // Brush fill: its style; else bsClear.
    TBrushStyle BrushStyle() const;
    void SetBrushStyle(TBrushStyle v);

    TfrxShiftMode ShiftMode() const { return FShiftMode; }
    void SetShiftMode(TfrxShiftMode v) { FShiftMode = v; }
    const QString &TagStr() const { return FTagStr; }
    void SetTagStr(const QString &v) { FTagStr = v; }
    const QString &Hint() const { return FHint; }
    void SetHint(const QString &v) { FHint = v; }
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool v) { FShowHint = v; }
    TfrxVisibilityTypes Visibility() const { return FVisibility; }
    void SetVisibility(TfrxVisibilityTypes v) { FVisibility = TfrxVisibilityTypes(v & frxAllVisibility); }
    bool Printable() const { return frxInSet(FVisibility, vsPrint); }
    void SetPrintable(bool v);
    // Reading gives ""; "@n" makes a page-number link, "#x" an anchor, any
    // other text a URL (values after the sign cut to 255 characters).
    QString URL() const { return QString(); }
    void SetURL(const QString &v);

    QString OnMouseEnter, OnMouseLeave, OnMouseDown, OnMouseMove, OnMouseUp;

    // ---- Drawing fields (valid from BeginDraw to the end of the same Draw) --------
    int X() const { return FX; }
    int Y() const { return FY; }
    int X1() const { return FX1; }
    int Y1() const { return FY1; }

protected:
    // The design values of TagStr and the hyperlink value during a run.
    QString FTempTag, FTempHyperlink;

    int FX = 0, FY = 0, FX1 = 0, FY1 = 0, FDX = 0, FDY = 0, FFrameWidth = 0;
    double FScaleX = 1, FScaleY = 1, FOffsetX = 0, FOffsetY = 0;
    TfrxCanvas *FCanvas = nullptr;

private:
    TfrxAlign FAlign = baNone;
    std::int16_t FCursor = 0;
    QString FDataField;
    TfrxDataSetLink FDataSetLink{this};
    // The frame, the hyperlink and a brush fill live in the view itself
    // (every view has them; a view is made and destroyed per row when
    // reports are copied). A fill of another kind is made on demand and
    // replaces the brush fill while it is set.
    TfrxFrame FFrame;
    TfrxShiftMode FShiftMode = smAlways;
    QString FTagStr;
    QString FHint;
    bool FShowHint = false;
    TfrxHyperlink FHyperlink;
    TfrxBrushFill FBrushFill;
    std::unique_ptr<TfrxCustomFill> FOtherFill;
    TfrxVisibilityTypes FVisibility = frxAllVisibility;
    TfrxExpressionEvaluator *FEvaluator = nullptr;
};

// Declarations of the view properties that TfrxView keeps unpublished and
// its descendants publish (so that every class declares them alike).
template <class C>
void frxDeclareViewColor(TfrxDeclare<C> &d) // never stored: the fill stores it
{
    d.Color("Color", [](const C &v) { return v.Color(); }, [](C &v, TColor c) { v.SetColor(c); })
        .Stored([](const C &) { return false; });
}
template <class C>
void frxDeclareViewCursor(TfrxDeclare<C> &d)
{
    d.Ord("Cursor", [](const C &v) { return v.Cursor(); }, [](C &v, std::int16_t c) { v.SetCursor(c); })
        .Type(QStringLiteral("TCursor")).Default(0);
}
template <class C>
void frxDeclareViewDataField(TfrxDeclare<C> &d)
{
    d.Str("DataField", [](const C &v) { return v.DataField(); }, [](C &v, const QString &s) { v.SetDataField(s); });
}
template <class C>
void frxDeclareViewDataSet(TfrxDeclare<C> &d)
{
    d.Ref("DataSet", [](const C &v) { return v.DataSet(); }, [](C &v, TfrxComponent *c) { v.SetDataSet(c); })
        .Type(QStringLiteral("TfrxDataSet"));
}
template <class C>
void frxDeclareViewDataSetName(TfrxDeclare<C> &d)
{
    d.Str("DataSetName", [](const C &v) { return v.DataSetName(); },
          [](C &v, const QString &s) { v.SetDataSetName(s); });
}
template <class C>
void frxDeclareViewFillType(TfrxDeclare<C> &d)
{
    d.Ord("FillType", [](const C &v) { return v.FillType(); }, [](C &v, TfrxFillType t) { v.SetFillType(t); })
        .Enum(frxFillTypeType()).Default(ftBrush);
}
template <class C>
void frxDeclareViewFill(TfrxDeclare<C> &d)
{
    d.Object("Fill", [](const C &v) { return v.Fill(); });
}
template <class C>
void frxDeclareViewFrame(TfrxDeclare<C> &d)
{
    d.Object("Frame", [](const C &v) { return v.Frame(); });
}
template <class C>
void frxDeclareViewTagStr(TfrxDeclare<C> &d)
{
    d.Str("TagStr", [](const C &v) { return v.TagStr(); }, [](C &v, const QString &s) { v.SetTagStr(s); });
}
template <class C>
void frxDeclareViewURL(TfrxDeclare<C> &d) // never stored
{
    d.Str("URL", [](const C &v) { return v.URL(); }, [](C &v, const QString &s) { v.SetURL(s); })
        .Stored([](const C &) { return false; });
}

// ---- TfrxStretcheable --------------------------------------------------------------

class TfrxStretcheable : public TfrxView
{
    FRX_DECLARE_CLASS(TfrxStretcheable, TfrxView)
public:
    explicit TfrxStretcheable(TfrxComponent *AOwner);

    TfrxStretchMode StretchMode() const { return FStretchMode; }
    void SetStretchMode(TfrxStretchMode v) { FStretchMode = v; }

    // The height the object needs: here its current Height.
    virtual double CalcHeight() { return Height(); }
    // Fits as much of the content as goes into the current height and
    // returns the height of what is left: here 0.
    virtual double DrawPart() { return 0; }
    virtual void InitPart() {}
    virtual bool HasNextDataPart() { return false; }

private:
    TfrxStretchMode FStretchMode = smDontStretch;
};

// ---- TfrxShapeView -----------------------------------------------------------------

class TfrxShapeView : public TfrxView
{
    FRX_DECLARE_CLASS(TfrxShapeView, TfrxView)
public:
    explicit TfrxShapeView(TfrxComponent *AOwner);
    // The palette variant: the shape kind.
    TfrxShapeView(TfrxComponent *AOwner, std::uint16_t Flags);

    void Draw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY) override;
    // The view's text, then " Shape" when it differs, then the properties the
    // stored form has beyond the view's (Curve).
    QString Diff(const TfrxComponent *AComponent) const override;
    QString GetDescription() const override;

    int Curve() const { return FCurve; }
    void SetCurve(int v) { FCurve = v; }
    TfrxShapeKind Shape() const { return FShape; }
    void SetShape(TfrxShapeKind v) { FShape = v; }

private:
    void DrawShape(TfrxCanvas *Canvas, int X, int Y, int X1, int Y1, double ScaleX);

    int FCurve = 0;
    TfrxShapeKind FShape = skRectangle;
};

// ---- Lines -------------------------------------------------------------------------

class TfrxCustomLineView : public TfrxStretcheable
{
    FRX_DECLARE_CLASS(TfrxCustomLineView, TfrxStretcheable)
public:
    explicit TfrxCustomLineView(TfrxComponent *AOwner);
    // The palette variant: Diagonal = Flags != 0, ArrowEnd for 2 and 4,
    // ArrowStart for 3 and 4.
    TfrxCustomLineView(TfrxComponent *AOwner, std::uint16_t Flags);

    void Draw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY) override;
    // The view's text followed by the line's own properties that differ
    // (Color, Diagonal, arrows).
    QString Diff(const TfrxComponent *AComponent) const override;
    QString GetDescription() const override;

    // A line's Color is its own (the area colour of diagonal lines).
    TColor Color() const override { return FColor; }
    void SetColor(TColor v) override { FColor = v; }
    bool Diagonal() const { return FDiagonal; }
    void SetDiagonal(bool v) { FDiagonal = v; }
    bool ArrowEnd() const { return FArrowEnd; }
    void SetArrowEnd(bool v) { FArrowEnd = v; }
    bool ArrowStart() const { return FArrowStart; }
    void SetArrowStart(bool v) { FArrowStart = v; }
    bool ArrowSolid() const { return FArrowSolid; }
    void SetArrowSolid(bool v) { FArrowSolid = v; }
    int ArrowLength() const { return FArrowLength; }
    void SetArrowLength(int v) { FArrowLength = v; }
    int ArrowWidth() const { return FArrowWidth; }
    void SetArrowWidth(int v) { FArrowWidth = v; }

    // The arrow head with its tip at (X2, Y2) on the line from (X1, Y1).
    void DrawArrow(int X1, int Y1, int X2, int Y2);

private:
    void DrawDiagonalLine();

    TColor FColor = clNone;
    bool FDiagonal = false;
    bool FArrowEnd = false;
    int FArrowLength = 20;
    bool FArrowSolid = false;
    bool FArrowStart = false;
    int FArrowWidth = 5;
};

class TfrxLineView : public TfrxCustomLineView
{
    FRX_DECLARE_CLASS(TfrxLineView, TfrxCustomLineView)
public:
    explicit TfrxLineView(TfrxComponent *AOwner) : TfrxCustomLineView(AOwner) {}
    TfrxLineView(TfrxComponent *AOwner, std::uint16_t Flags) : TfrxCustomLineView(AOwner, Flags) {}
};

// Registers the view classes by their class names (frames, fills, views,
// pictures, the subreport).
void frxRegisterViewClasses();
