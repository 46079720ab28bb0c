/*
 * Implements the base report view and the shape and line views. TfrxView::BeginDraw turns the
 * absolute position, size, scale and offset into the pixel fields that DrawBackground, DrawFrame
 * and the subclasses' drawing read, so each Draw here runs it first. The Diff methods chain from
 * TfrxReportComponent down, each appending attributes that differ from a reference object. During
 * printing, BeforePrint saves TagStr and the hyperlink value, GetData expands them, and AfterPrint
 * restores the templates. frxViewReport caches the owning report per thread.
 */
#include "report/views/frxViews.h"

#include <QRect>

#include <algorithm>
#include <cstdint>
#include <cmath>

#include "common/frxRes.h"
#include "common/frxSharedTexts.h"
#include "common/frxXML.h"
#include "platform/frxCanvas.h"
#include "report/model/frxPages.h"
#include "report/model/frxXMLSerializer.h"
#include "report/views/frxEvaluator.h"

namespace {

// Writes a leading space, the name, and the value in double quotes; callers escape text values
// with frxStrToXML.
void appendAttr(QString &s, const QString &name, const QString &value)
{
    s += u' ';
    s += name;
    s += QLatin1StringView("=\"");
    s += value;
    s += u'"';
}

QString boolText(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }

// Maps frame styles to pen styles. fsDouble yields Clear, so the double-frame drawers swap it for
// fsSolid first; a value outside the switch falls back to Solid.
TfrxPenStyle penStyleOf(TfrxFrameStyle s)
{
    switch (s) {
    case fsSolid: return TfrxPenStyle::Solid;
    case fsDash: return TfrxPenStyle::Dash;
    case fsDot: return TfrxPenStyle::Dot;
    case fsDashDot: return TfrxPenStyle::DashDot;
    case fsDashDotDot: return TfrxPenStyle::DashDotDot;
    case fsDouble: return TfrxPenStyle::Clear;
    case fsAltDot: return TfrxPenStyle::InsideFrame;
    case fsSquare: return TfrxPenStyle::UserStyle;
    }
    return TfrxPenStyle::Solid;
}

// clNone always gives a Clear pen whatever the style; UserStyle pens, from fsSquare, get a one-on
// one-off dash pattern.
TfrxCanvasPen makePen(TColor color, int width, TfrxFrameStyle style)
{
    TfrxCanvasPen p;
    p.Color = color;
    p.Width = width;
    p.Style = color == clNone ? TfrxPenStyle::Clear : penStyleOf(style);
    if (p.Style == TfrxPenStyle::UserStyle)
        p.Pattern = {1, 1};
    return p;
}

} // namespace

// Each enum descriptor is built once, on first use, as a function-local static and shared by every
// declaration that names it.
const TfrxEnumType &frxShiftModeType()
{
    static const TfrxEnumType t = frxMakeEnumType("TfrxShiftMode", {"smDontShift", "smAlways", "smWhenOverlapped"});
    return t;
}
const TfrxEnumType &frxStretchModeType()
{
    static const TfrxEnumType t = frxMakeEnumType("TfrxStretchMode", {"smDontStretch", "smActualHeight", "smMaxHeight"});
    return t;
}
const TfrxEnumType &frxVisibilityType()
{
    static const TfrxEnumType t = frxMakeEnumType("TfrxVisibilityType", {"vsPreview", "vsExport", "vsPrint"});
    return t;
}
const TfrxEnumType &frxHyperlinkKindType()
{
    static const TfrxEnumType t = frxMakeEnumType("TfrxHyperlinkKind", {"hkURL", "hkAnchor", "hkPageNumber",
                                                                 "hkDetailReport", "hkDetailPage", "hkCustom"});
    return t;
}
const TfrxEnumType &frxShapeKindType()
{
    static const TfrxEnumType t = frxMakeEnumType("TfrxShapeKind", {"skRectangle", "skRoundRectangle", "skEllipse",
                                                             "skTriangle", "skDiamond", "skDiagonal1", "skDiagonal2"});
    return t;
}

// ---- TfrxHyperlink -------------------------------------------------------------------------

FRX_IMPLEMENT_PERSISTENT(TfrxHyperlink, TfrxPersistent)
void TfrxHyperlink::DeclareProperties(TfrxDeclare<TfrxHyperlink> &d)
{
    using H = TfrxHyperlink;
    d.Ord("Kind", [](const H &h) { return h.Kind; }, [](H &h, TfrxHyperlinkKind k) { h.Kind = k; })
        .Enum(frxHyperlinkKindType())
        .Default(hkURL);
    // Declares one string property bound to a QString member and returns the declaration so
    // ValuesSeparator can add its Stored rule; values are assigned through frxAssignText.
    auto str = [&d](const char *name, QString H::*field) {
        return d.Str(QString::fromLatin1(name), [field](const H &h) -> const QString & { return h.*field; },
                     [field](H &h, const QString &v) { frxAssignText(h.*field, v); });
    };
    str("DetailReport", &H::DetailReport);
    str("DetailPage", &H::DetailPage);
    str("Expression", &H::Expression);
    str("ReportVariable", &H::ReportVariable);
    str("TabCaption", &H::TabCaption);
    str("Value", &H::Value);
    // ValuesSeparator is written only when it is not exactly the single character ';'.
    str("ValuesSeparator", &H::ValuesSeparator).Stored([](const H &h) {
        return !(h.ValuesSeparator.size() == 1 && h.ValuesSeparator.front() == u';');
    });
}

void TfrxHyperlink::Assign(const TfrxPersistent *Source)
{
    const TfrxHyperlink *s = frx_cast<TfrxHyperlink>(Source);
    // Sources of another class and self-assignment are ignored.
    if (!s || s == this)
        return;
    Kind = s->Kind;
    DetailReport = s->DetailReport;
    DetailPage = s->DetailPage;
    Expression = s->Expression;
    ReportVariable = s->ReportVariable;
    Value = s->Value;
    ValuesSeparator = s->ValuesSeparator;
    TabCaption = s->TabCaption;
}

QString TfrxHyperlink::Diff(const TfrxHyperlink *Reference, const QString &Prefix) const
{
    // With no reference, differences are taken against a default hyperlink built once.
    static const TfrxHyperlink def;
    const TfrxHyperlink *r = Reference ? Reference : &def;
    QString s;
    if (Kind == r->Kind && frxSameText(DetailReport, r->DetailReport) && frxSameText(DetailPage, r->DetailPage) &&
        frxSameText(ReportVariable, r->ReportVariable) && frxSameText(TabCaption, r->TabCaption) &&
        frxSameText(Value, r->Value) && frxSameText(ValuesSeparator, r->ValuesSeparator))
        return s; // the common case: nothing differs
    // A non-empty prefix qualifies each name, so Prefix Hyperlink gives Hyperlink.Kind,
    // Hyperlink.Value and so on; Kind is written as its number and the texts are escaped.
    const QString p = Prefix.isEmpty() ? QString() : Prefix + u'.';
    if (Kind != r->Kind)
        appendAttr(s, p + QStringLiteral("Kind"), QString::number(int(Kind)));
    if (DetailReport != r->DetailReport)
        appendAttr(s, p + QStringLiteral("DetailReport"), frxStrToXML(DetailReport));
    if (DetailPage != r->DetailPage)
        appendAttr(s, p + QStringLiteral("DetailPage"), frxStrToXML(DetailPage));
    if (ReportVariable != r->ReportVariable)
        appendAttr(s, p + QStringLiteral("ReportVariable"), frxStrToXML(ReportVariable));
    if (TabCaption != r->TabCaption)
        appendAttr(s, p + QStringLiteral("TabCaption"), frxStrToXML(TabCaption));
    if (Value != r->Value)
        appendAttr(s, p + QStringLiteral("Value"), frxStrToXML(Value));
    if (ValuesSeparator != r->ValuesSeparator)
        appendAttr(s, p + QStringLiteral("ValuesSeparator"), frxStrToXML(ValuesSeparator));
    return s;
}

// ---- TfrxView ------------------------------------------------------------------------------

FRX_IMPLEMENT_ABSTRACT_COMPONENT(TfrxView, TfrxReportComponent)
void TfrxView::DeclareProperties(TfrxDeclare<TfrxView> &d)
{
    using V = TfrxView;
    d.Ord("Align", &V::Align, &V::SetAlign).Enum(frxAlignType()).Default(baNone);
    // Printable is never stored on its own: it only sets or clears the vsPrint bit of Visibility,
    // which is stored.
    d.Bool("Printable", &V::Printable, &V::SetPrintable).Stored([](const V &) { return false; });
    d.Ord("ShiftMode", &V::ShiftMode, &V::SetShiftMode).Enum(frxShiftModeType()).Default(smAlways);
    d.Float("Left", &TfrxComponent::Left, &TfrxComponent::SetLeft);
    d.Float("Top", &TfrxComponent::Top, &TfrxComponent::SetTop);
    d.Float("Width", &TfrxComponent::Width, &TfrxComponent::SetWidth);
    d.Float("Height", &TfrxComponent::Height, &TfrxComponent::SetHeight);
    d.Ord("GroupIndex", &TfrxComponent::GroupIndex, &TfrxComponent::SetGroupIndex).Default(0);
    d.Ord("Restrictions", &TfrxComponent::Restrictions, &TfrxComponent::SetRestrictions)
        .Set(frxRestrictionType(), QStringLiteral("TfrxRestrictions"))
        .Default(0);
    d.Bool("Visible", &TfrxComponent::Visible, &TfrxComponent::SetVisible).Default(true);
    // There are two helpers because the event texts are members of different classes: ev for
    // TfrxReportComponent's, evv for TfrxView's.
    auto ev = [&d](const char *name, QString TfrxReportComponent::*field) {
        d.Event(QString::fromLatin1(name), [field](const V &v) -> const QString & { return v.*field; },
                [field](V &v, const QString &s) { frxAssignText(v.*field, s); });
    };
    auto evv = [&d](const char *name, QString TfrxView::*field) {
        d.Event(QString::fromLatin1(name), [field](const V &v) -> const QString & { return v.*field; },
                [field](V &v, const QString &s) { frxAssignText(v.*field, s); });
    };
    ev("OnAfterData", &TfrxReportComponent::OnAfterData);
    ev("OnAfterPrint", &TfrxReportComponent::OnAfterPrint);
    ev("OnBeforePrint", &TfrxReportComponent::OnBeforePrint);
    evv("OnMouseEnter", &TfrxView::OnMouseEnter);
    evv("OnMouseLeave", &TfrxView::OnMouseLeave);
    evv("OnMouseDown", &TfrxView::OnMouseDown);
    evv("OnMouseMove", &TfrxView::OnMouseMove);
    evv("OnMouseUp", &TfrxView::OnMouseUp);
    ev("OnPreviewClick", &TfrxReportComponent::OnPreviewClick);
    ev("OnPreviewDblClick", &TfrxReportComponent::OnPreviewDblClick);
    d.Object("Hyperlink", &V::Hyperlink);
    d.Str("Hint", &V::Hint, &V::SetHint);
    d.Bool("ShowHint", &V::ShowHint, &V::SetShowHint).Default(false);
    // Visibility is stored as a set of vsPreview, vsExport and vsPrint bits.
    d.Ord("Visibility", &V::Visibility, &V::SetVisibility)
        .Set(frxVisibilityType(), QStringLiteral("TfrxVisibilityTypes"))
        .Default(frxAllVisibility);
}

TfrxView::TfrxView(TfrxComponent *AOwner)
    : TfrxReportComponent(AOwner)
{
    // csDefaultDiff is on for views in general; the picture, shape and line views clear it in
    // their own constructors.
    SetComponentStyle(ComponentStyle() | frxBit(csDefaultDiff));
}

TfrxView::~TfrxView() = default;

void TfrxView::Draw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY)
{
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    DrawBackground();
    DrawFrame();
}

void TfrxView::BeginDraw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY)
{
    FCanvas = Canvas;
    FScaleX = ScaleX;
    FScaleY = ScaleY;
    FOffsetX = OffsetX;
    FOffsetY = OffsetY;
    // Example: AbsLeft 10, Width 50, ScaleX 2 and OffsetX 5 give FX 25 and FX1 125, so FDX is 100.
    const double l = AbsLeft(), t = AbsTop();
    FX = frxRound(l * ScaleX + OffsetX);
    FY = frxRound(t * ScaleY + OffsetY);
    FX1 = frxRound((l + Width()) * ScaleX + OffsetX);
    FY1 = frxRound((t + Height()) * ScaleY + OffsetY);
    // With a drop shadow, the right and bottom edges move in by the scaled shadow width.
    if (FFrame.DropShadow()) {
        FX1 -= frxRound(FFrame.ShadowWidth() * ScaleX);
        FY1 -= frxRound(FFrame.ShadowWidth() * ScaleY);
    }
    FDX = FX1 - FX;
    FDY = FY1 - FY;
    // The frame width is scaled by ScaleX only, also for horizontal sides.
    FFrameWidth = frxRound(FFrame.Width() * ScaleX);
}

void TfrxView::DrawBackground()
{
    if (!FCanvas)
        return;
    // The fill is widened under half the scaled frame width on each side that has a frame. Right
    // and bottom also add that width modulo 2, so they gain one pixel more for odd widths.
    int x = FX, y = FY, x1 = FX1, y1 = FY1;
    const double w = FFrame.Width();
    if (FFrame.HasSide(ftLeft))
        x -= frxRound(w * FScaleX / 2);
    if (FFrame.HasSide(ftTop))
        y -= frxRound(w * FScaleY / 2);
    if (FFrame.HasSide(ftRight))
        x1 += frxRound(w * FScaleX / 2) + frxRound(w * FScaleX) % 2;
    if (FFrame.HasSide(ftBottom))
        y1 += frxRound(w * FScaleY / 2) + frxRound(w * FScaleY) % 2;
    Fill()->Draw(FCanvas, x, y, x1, y1, FScaleX, FScaleY);
}

void TfrxView::DrawFrame()
{
    if (FCanvas)
        FFrame.Draw(FCanvas, FX, FY, FX1, FY1, FScaleX, FScaleY);
}

// Uses the canvas stored by the last BeginDraw.
void TfrxView::DrawLine(int X, int Y, int X1, int Y1, int Width)
{
    frxDrawThickLine(FCanvas, X, Y, X1, Y1, Width);
}

std::uint64_t frxEvaluatorGeneration(); // frxEvaluator.cpp

// The report a view is in (its first ancestor, itself included, that is a
// report object; null when none), as Report() finds it. A printed view asks
// several times per row: the answer is remembered per thread with the
// chain of parents that led to it, and stands while that chain is the same
// and no evaluator was attached or detached since (a report detaches its
// evaluator before it goes).
TfrxComponent *frxViewReport(const TfrxComponent *View)
{
    // Up to 64 views per thread are remembered, each with a parent chain of at most 8 components;
    // deeper chains are still resolved but not cached.
    static constexpr int kDepth = 8, kEntries = 64;
    // Plain data, zero at the start of each thread (no initialiser to run on each access).
    struct TEntry
    {
        const TfrxComponent *Chain[kDepth];
        int Length; // the report is the last of the chain
        std::uint64_t Generation;
    };
    thread_local TEntry table[kEntries];
    if (!View)
        return nullptr;
    const std::uint64_t generation = frxEvaluatorGeneration();
    // The slot is the top 6 bits of the pointer times the constant, a number from 0 to 63; views
    // that share a slot replace each other's entry.
    TEntry &e = table[(quint64(reinterpret_cast<quintptr>(View)) * 0x9E3779B97F4A7C15ull) >> 58];
    // An entry counts only for the same evaluator generation and the same view, and only while
    // every parent in its chain is unchanged; a view that moved falls through to a fresh walk.
    if (e.Generation == generation && e.Length > 0 && e.Chain[0] == View) {
        const TfrxComponent *p = View;
        int i = 0;
        while (i < e.Length && p == e.Chain[i]) {
            p = p->Parent();
            ++i;
        }
        if (i == e.Length)
            return const_cast<TfrxComponent *>(e.Chain[e.Length - 1]);
    }
    // Length is cleared first, so a walk that finds no report or runs deeper than 8 leaves the
    // slot unused.
    e.Length = 0;
    int n = 0;
    for (const TfrxComponent *p = View; p; p = p->Parent()) {
        if (n < kDepth)
            e.Chain[n] = p;
        ++n;
        if (p->IsReportObject()) {
            // Example: view, band, page and report give Length 4, with the report as Chain[3].
            if (n <= kDepth) {
                e.Length = n;
                e.Generation = generation;
            }
            return const_cast<TfrxComponent *>(p);
        }
    }
    // With no report object above, the result is null and nothing is cached.
    return nullptr;
}

TfrxExpressionEvaluator *TfrxView::Evaluator() const
{
    // A view's own evaluator wins over the report's.
    return FEvaluator ? FEvaluator : frxGetEvaluator(frxViewReport(this));
}

void TfrxView::BeforePrint()
{
    TfrxReportComponent::BeforePrint();
    // The templates are kept so that AfterPrint can restore them after GetData writes expanded
    // values into the same fields.
    FTempTag = FTagStr;
    FTempHyperlink = FHyperlink.Value;
    if (TfrxExpressionEvaluator *e = Evaluator())
        e->SetCurrentObject(this);
}

void TfrxView::ExpandVariables(QString &Expr)
{
    Expr = frxExpandVariables(Expr, Evaluator());
}

void TfrxView::GetData()
{
    // Mostly both are empty.
    if (!FTagStr.isEmpty() && FTagStr.contains(u'['))
        ExpandVariables(FTagStr);
    if (!FHyperlink.Value.isEmpty() && FHyperlink.Value.contains(u'['))
        ExpandVariables(FHyperlink.Value);
    // Expression overrides Value: a string or char result is quoted for the evaluator's script
    // language, and any other value is converted to text. Without an evaluator Value stays as it
    // was.
    if (!FHyperlink.Expression.isEmpty()) {
        if (TfrxExpressionEvaluator *e = Evaluator()) {
            const QVariant v = e->Calc(FHyperlink.Expression);
            if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar)
                FHyperlink.Value = frxQuoteScriptString(v.toString(), e->ScriptLanguage());
            else
                FHyperlink.Value = frxVariantToText(v);
        }
    }
}

void TfrxView::AfterPrint()
{
    TfrxReportComponent::AfterPrint();
    // Restoring the templates lets the next row expand them afresh.
    FTagStr = FTempTag;
    FHyperlink.Value = FTempHyperlink;
}

QString TfrxView::Diff(const TfrxComponent *AComponent) const
{
    QString s = TfrxReportComponent::Diff(AComponent);
    const TfrxView *r = frx_cast<TfrxView>(AComponent);
    // Without a TfrxView reference, only the base attributes are returned.
    if (!r)
        return s;
    if (FAlign != r->FAlign)
        appendAttr(s, QStringLiteral("Align"), QString::number(int(FAlign)));
    // The frame, fill and hyperlink append their own attribute texts; fill names take the prefix
    // Fill, hyperlink names Hyperlink.
    s += FFrame.Diff(&r->FFrame);
    if (FCursor != r->FCursor)
        appendAttr(s, QStringLiteral("Cursor"), QString::number(FCursor));
    if (FVisibility != r->FVisibility)
        appendAttr(s, QStringLiteral("Visibility"), QString::number(int(FVisibility)));
    if (!frxSameText(FTagStr, r->FTagStr))
        appendAttr(s, QStringLiteral("TagStr"), frxStrToXML(FTagStr));
    // Fills of one class are of one type: the type is asked only otherwise.
    if (&Fill()->ClassInfo() != &r->Fill()->ClassInfo() && FillType() != r->FillType())
        appendAttr(s, QStringLiteral("FillType"), QString::number(int(FillType())));
    s += Fill()->Diff(r->Fill(), QStringLiteral("Fill"));
    s += FHyperlink.Diff(&r->FHyperlink, QStringLiteral("Hyperlink"));
    return s;
}

void TfrxView::Notification(TfrxComponent *AComponent, TfrxOperation Operation)
{
    TfrxReportComponent::Notification(AComponent, Operation);
    FDataSetLink.Notification(AComponent, Operation);
}

TfrxComponent *TfrxView::DataSet() const { return FDataSetLink.DataSet(); }
void TfrxView::SetDataSet(TfrxComponent *v) { FDataSetLink.SetDataSet(v); }
QString TfrxView::DataSetName() const { return FDataSetLink.DataSetName(); }
void TfrxView::SetDataSetName(const QString &v) { FDataSetLink.SetDataSetName(v); }

void TfrxView::SetFill(const TfrxCustomFill *v)
{
    // Null is ignored; the kind is switched first so that Assign copies into a fill of the
    // source's kind.
    if (!v)
        return;
    SetFillType(frxGetFillType(v));
    Fill()->Assign(v);
}

void TfrxView::SetFillType(TfrxFillType v)
{
    // The same kind keeps the current fill and its settings.
    if (FillType() == v)
        return;
    if (v == ftBrush) {
        // Back to a new brush fill, as a change of kind gives.
        FOtherFill.reset();
        const TfrxBrushFill fresh;
        FBrushFill.Assign(&fresh);
        return;
    }
    // Any other kind puts a new fill from frxCreateFill into FOtherFill, dropping the settings of
    // the previous one.
    FOtherFill = frxCreateFill(v);
}

TColor TfrxView::Color() const
{
    // A brush fill gives its back colour, a gradient fill its GetColor value, and any other fill
    // clNone.
    if (const TfrxBrushFill *b = frx_cast<TfrxBrushFill>(Fill()))
        return b->BackColor();
    if (const TfrxGradientFill *g = frx_cast<TfrxGradientFill>(Fill()))
        return g->GetColor();
    return clNone;
}

void TfrxView::SetColor(TColor v)
{
    // Only a brush fill takes the colour; other fills ignore it.
    if (TfrxBrushFill *b = frx_cast<TfrxBrushFill>(Fill()))
        b->SetBackColor(v);
}

TBrushStyle TfrxView::BrushStyle() const
{
    if (const TfrxBrushFill *b = frx_cast<TfrxBrushFill>(Fill()))
        return b->Style();
    // Non-brush fills report bsClear and ignore SetBrushStyle.
    return bsClear;
}

void TfrxView::SetBrushStyle(TBrushStyle v)
{
    if (TfrxBrushFill *b = frx_cast<TfrxBrushFill>(Fill()))
        b->SetStyle(v);
}

void TfrxView::SetPrintable(bool v)
{
    if (v)
        FVisibility = TfrxVisibilityTypes(FVisibility | frxBit(vsPrint));
    else
        FVisibility = TfrxVisibilityTypes(FVisibility & ~frxBit(vsPrint));
}

void TfrxView::SetURL(const QString &v)
{
    // '@12' gives hkPageNumber with Value 12, and '#top' gives hkAnchor with top; the marker is
    // dropped and at most 255 characters follow. Anything else is a URL kept whole.
    if (v.startsWith(u'@')) {
        FHyperlink.Kind = hkPageNumber;
        FHyperlink.Value = v.mid(1, 255);
    } else if (v.startsWith(u'#')) {
        FHyperlink.Kind = hkAnchor;
        FHyperlink.Value = v.mid(1, 255);
    } else {
        FHyperlink.Kind = hkURL;
        FHyperlink.Value = v;
    }
}

// ---- TfrxStretcheable ----------------------------------------------------------------------

FRX_IMPLEMENT_ABSTRACT_COMPONENT(TfrxStretcheable, TfrxView)
void TfrxStretcheable::DeclareProperties(TfrxDeclare<TfrxStretcheable> &d)
{
    using S = TfrxStretcheable;
    d.Ord("StretchMode", &S::StretchMode, &S::SetStretchMode).Enum(frxStretchModeType()).Default(smDontStretch);
}

TfrxStretcheable::TfrxStretcheable(TfrxComponent *AOwner) : TfrxView(AOwner) {}

// ---- TfrxShapeView -------------------------------------------------------------------------

FRX_IMPLEMENT_COMPONENT(TfrxShapeView, TfrxView)
void TfrxShapeView::DeclareProperties(TfrxDeclare<TfrxShapeView> &d)
{
    using S = TfrxShapeView;
    frxDeclareViewColor(d);
    frxDeclareViewCursor(d);
    d.Ord("Curve", &S::Curve, &S::SetCurve).Default(0);
    frxDeclareViewFillType(d);
    frxDeclareViewFill(d);
    frxDeclareViewFrame(d);
    d.Ord("Shape", &S::Shape, &S::SetShape).Enum(frxShapeKindType()).Default(skRectangle);
    frxDeclareViewTagStr(d);
    frxDeclareViewURL(d);
}

TfrxShapeView::TfrxShapeView(TfrxComponent *AOwner) : TfrxView(AOwner)
{
    SetComponentStyle(ComponentStyle() & ~frxBit(csDefaultDiff));
}

// Flags above skDiagonal2 leave the shape as the plain constructor set it.
TfrxShapeView::TfrxShapeView(TfrxComponent *AOwner, std::uint16_t Flags) : TfrxShapeView(AOwner)
{
    if (Flags <= skDiagonal2)
        FShape = TfrxShapeKind(Flags);
}

QString TfrxShapeView::GetDescription() const { return frxResources().Get(QStringLiteral("obShape")); }

void TfrxShapeView::DrawShape(TfrxCanvas *Canvas, int X, int Y, int X1, int Y1, double ScaleX)
{
    const int DX = X1 - X, DY = Y1 - Y;
    switch (FShape) {
    case skRectangle: Canvas->Rectangle(X, Y, X1 + 1, Y1 + 1); break;
    case skRoundRectangle: {
        // The round corner is Curve times ScaleX times 10, or a quarter of the shorter side when
        // Curve is 0. Curve 2 at scale 1 gives 20; a 100x40 box with Curve 0 gives 10.
        const int c = FCurve != 0 ? frxRound(FCurve * ScaleX * 10) : std::min(DX, DY) / 4;
        Canvas->RoundRect(X, Y, X1 + 1, Y1 + 1, c, c);
        break;
    }
    case skEllipse: Canvas->Ellipse(X, Y, X1 + 1, Y1 + 1); break;
    // The triangle's apex is at the top centre and its base runs along the bottom edge.
    case skTriangle: Canvas->Polygon({QPoint(X1, Y1), QPoint(X, Y1), QPoint(X + DX / 2, Y)}); break;
    case skDiamond:
        Canvas->Polygon({QPoint(X + DX / 2, Y), QPoint(X1, Y + DY / 2), QPoint(X + DX / 2, Y1), QPoint(X, Y + DY / 2)});
        break;
    case skDiagonal1:
    case skDiagonal2: {
        TfrxCanvasPen p = Canvas->Pen();
        p.Width = 1;
        Canvas->SetPen(p);
        // Diagonal1 runs bottom-left to top-right and Diagonal2 top-left to bottom-right; the pen
        // is set to width 1 and the thickness comes from FFrameWidth.
        if (FShape == skDiagonal1)
            frxDrawThickLine(Canvas, X, Y1, X1, Y, FFrameWidth);
        else
            frxDrawThickLine(Canvas, X, Y, X1, Y1, FFrameWidth);
        break;
    }
    }
}

void TfrxShapeView::Draw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY)
{
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    if (!Canvas)
        return;
    TfrxCanvasStateGuard g(Canvas);
    const TfrxFrame *f = Frame();
    // A double frame is drawn as two solid outlines, the second inset by the code after the first
    // pass.
    const bool isDouble = f->Style() == fsDouble;
    const TfrxFrameStyle style = isDouble ? fsSolid : f->Style();
    const TColor color = Color();

    auto pass = [&](int X, int Y, int X1, int Y1) {
        Canvas->SetBkMode(TfrxBkMode::Opaque);
        Canvas->SetPen(makePen(f->Color(), FFrameWidth, style));
        TfrxCanvasBrush b;
        // With a patterned brush, the fill colour is painted first with no outline; the hatch in
        // the frame colour then goes over it on a transparent background, drawing the outline.
        // With a solid brush there is one drawing in the colour, hollow when the colour is clNone.
        if (BrushStyle() != bsSolid) {
            if (color != clNone) {
                TfrxCanvasPen keep = Canvas->Pen();
                TfrxCanvasPen none;
                none.Style = TfrxPenStyle::Clear;
                Canvas->SetPen(none);
                b.Color = color;
                Canvas->SetBrush(b);
                DrawShape(Canvas, X, Y, X1, Y1, ScaleX);
                Canvas->SetPen(keep);
            }
            b.Color = f->Color();
            switch (BrushStyle()) {
            case bsClear: b.Style = TfrxBrushStyle::Clear; break;
            case bsHorizontal: b.Style = TfrxBrushStyle::Horizontal; break;
            case bsVertical: b.Style = TfrxBrushStyle::Vertical; break;
            case bsFDiagonal: b.Style = TfrxBrushStyle::FDiagonal; break;
            case bsBDiagonal: b.Style = TfrxBrushStyle::BDiagonal; break;
            case bsCross: b.Style = TfrxBrushStyle::Cross; break;
            default: b.Style = TfrxBrushStyle::DiagCross; break;
            }
            Canvas->SetBkMode(TfrxBkMode::Transparent);
            Canvas->SetBrush(b);
            DrawShape(Canvas, X, Y, X1, Y1, ScaleX);
        } else {
            if (color == clNone) {
                b.Style = TfrxBrushStyle::Clear;
            } else {
                b.Color = color;
            }
            Canvas->SetBrush(b);
            DrawShape(Canvas, X, Y, X1, Y1, ScaleX);
        }
    };

    pass(FX, FY, FX1, FY1);
    if (!isDouble)
        return;
    // The second outline inside the first.
    const double w = f->Width();
    // Insets are in report units: by default 2w on each side, 4w off the width and height. With w
    // 1 and width 100, the inner outline starts 2 in and is 96 wide; triangles and diamonds go
    // deeper, and diagonals only move right by 2w.
    double dl = 2 * w, dt = 2 * w, dw = 4 * w, dh = 4 * w;
    switch (FShape) {
    case skTriangle: dl = 4 * w; dt = 4 * w; dw = 8 * w; dh = 6 * w; break;
    case skDiamond: dl = 3 * w; dt = 3 * w; dw = 6 * w; dh = 6 * w; break;
    case skDiagonal1:
    case skDiagonal2: dl = 2 * w; dt = 0; dw = 0; dh = 0; break;
    default: break;
    }
    const double l = AbsLeft() + dl, t = AbsTop() + dt;
    const double wd = Width() - dw, ht = Height() - dh;
    int x = frxRound(l * ScaleX + OffsetX), y = frxRound(t * ScaleY + OffsetY);
    int x1 = frxRound((l + wd) * ScaleX + OffsetX), y1 = frxRound((t + ht) * ScaleY + OffsetY);
    // The inner outline loses the same shadow strip that BeginDraw takes off.
    if (f->DropShadow()) {
        x1 -= frxRound(f->ShadowWidth() * ScaleX);
        y1 -= frxRound(f->ShadowWidth() * ScaleY);
    }
    pass(x, y, x1, y1);
}

QString TfrxShapeView::Diff(const TfrxComponent *AComponent) const
{
    QString s = TfrxView::Diff(AComponent);
    const TfrxShapeView *r = frx_cast<TfrxShapeView>(AComponent);
    if (!r)
        return s;
    if (FShape != r->FShape)
        appendAttr(s, QStringLiteral("Shape"), QString::number(int(FShape)));
    if (FCurve != r->FCurve)
        appendAttr(s, QStringLiteral("Curve"), QString::number(FCurve));
    return s;
}

// ---- Lines -----------------------------------------------------------------------------------

FRX_IMPLEMENT_COMPONENT(TfrxCustomLineView, TfrxStretcheable)
void TfrxCustomLineView::DeclareProperties(TfrxDeclare<TfrxCustomLineView> &d)
{
    using L = TfrxCustomLineView;
    d.Color("Color", [](const L &l) { return l.Color(); }, [](L &l, TColor c) { l.SetColor(c); })
        .Default(std::int32_t(clNone));
    frxDeclareViewTagStr(d);
}

TfrxCustomLineView::TfrxCustomLineView(TfrxComponent *AOwner) : TfrxStretcheable(AOwner)
{
    SetComponentStyle(ComponentStyle() & ~frxBit(csDefaultDiff));
}

TfrxCustomLineView::TfrxCustomLineView(TfrxComponent *AOwner, std::uint16_t Flags) : TfrxCustomLineView(AOwner)
{
    // Flags: 0 is a straight line and any other value a diagonal; 2 adds an end arrow, 3 a start
    // arrow, 4 both, 1 none.
    FDiagonal = Flags != 0;
    FArrowEnd = Flags == 2 || Flags == 4;
    FArrowStart = Flags == 3 || Flags == 4;
}

QString TfrxCustomLineView::GetDescription() const { return frxResources().Get(QStringLiteral("obLine")); }

void TfrxCustomLineView::Draw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY)
{
    // A straight line collapses to one axis before BeginDraw, so the rectangle uses the new size.
    // A height at least as large as the width gives a vertical line drawn by the left frame side,
    // otherwise a horizontal one by the top side; a 1x50 view becomes 0x50.
    if (!FDiagonal) {
        if (Height() >= Width()) {
            SetWidth(0);
            Frame()->SetTyp(frxBit(ftLeft));
        } else {
            SetHeight(0);
            Frame()->SetTyp(frxBit(ftTop));
        }
    }
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    if (!Canvas)
        return;
    if (!FDiagonal) {
        DrawFrame();
        TfrxCanvasStateGuard g(Canvas);
        // DrawArrow puts the tip at its last point, so the start arrow points at (FX, FY) and the
        // end arrow at (FX1, FY1).
        if (FArrowStart)
            DrawArrow(FX1, FY1, FX, FY);
        if (FArrowEnd)
            DrawArrow(FX, FY, FX1, FY1);
    } else {
        DrawDiagonalLine();
    }
}

void TfrxCustomLineView::DrawDiagonalLine()
{
    const TfrxFrame *f = Frame();
    // With no frame colour or a zero width nothing is drawn, arrows included.
    if (f->Color() == clNone || f->Width() == 0)
        return;
    TfrxCanvasStateGuard g(FCanvas);
    TfrxCanvasBrush b;
    // The brush uses Color, or is hollow for clNone.
    if (FColor == clNone)
        b.Style = TfrxBrushStyle::Clear;
    else
        b.Color = FColor;
    FCanvas->SetBrush(b);
    // A double frame style draws as solid here.
    FCanvas->SetPen(makePen(f->Color(), 1, f->Style() == fsDouble ? fsSolid : f->Style()));
    DrawLine(FX, FY, FX1, FY1, FFrameWidth);
    if (FArrowStart)
        DrawArrow(FX1, FY1, FX, FY);
    if (FArrowEnd)
        DrawArrow(FX, FY, FX1, FY1);
}

void TfrxCustomLineView::DrawArrow(int X1, int Y1, int X2, int Y2)
{
    if (!FCanvas)
        return;
    // The arrow length and width are both scaled by ScaleX, whatever the line's direction.
    const double L = FArrowLength * FScaleX;
    const double W = FArrowWidth * FScaleX;
    double x3, y3, cx1, cy1, cx2, cy2;
    auto between = [](double v, double a, double b) { return v >= std::min(a, b) && v <= std::max(a, b); };
    // When the ends are more than 8 pixels apart across, the base point lies on y = kx + b at
    // distance L from the tip along the line (dx = L/sqrt(1+k²)), on the side between the ends, or
    // beyond the tip if that falls outside. The wings lie W either side, perpendicular to the
    // line. Example: (0,0) to (100,0) with L 20 gives base (80,0) and wings (80,-W) and (80,W).
    if (std::abs(X2 - X1) > 8) {
        const double k = double(Y2 - Y1) / double(X2 - X1);
        const double b = Y2 - k * X2;
        const double dx = L / std::sqrt(1 + k * k);
        x3 = X2 - dx;
        if (!between(x3, X1, X2))
            x3 = X2 + dx;
        y3 = k * x3 + b;
        if (Y1 != Y2) {
            const double a = std::atan(k);
            cx1 = x3 + W * std::sin(a); cy1 = y3 - W * std::cos(a);
            cx2 = x3 - W * std::sin(a); cy2 = y3 + W * std::cos(a);
        } else {
            cx1 = x3; cy1 = y3 - W;
            cx2 = x3; cy2 = y3 + W;
        }
    } else {
        // For a near-vertical line, the base is L above or below the tip and the wings spread W
        // left and right.
        x3 = X2;
        y3 = Y2 - L;
        if (!between(y3, Y1, Y2))
            y3 = Y2 + L;
        cx1 = x3 - W; cy1 = y3;
        cx2 = x3 + W; cy2 = y3;
    }
    const QPoint tip(X2, Y2), c1(frxRound(cx1), frxRound(cy1)), c2(frxRound(cx2), frxRound(cy2));
    const TColor color = Frame()->Color();
    // A solid arrow is a filled triangle with a 1-pixel outline; an open one is two strokes at the
    // frame's scaled width.
    if (FArrowSolid) {
        TfrxCanvasBrush b;
        b.Color = color;
        FCanvas->SetBrush(b);
        FCanvas->SetPen(makePen(color, 1, fsSolid));
        FCanvas->Polygon({tip, c1, c2});
    } else {
        FCanvas->SetPen(makePen(color, frxRound(Frame()->Width() * FScaleX), fsSolid));
        FCanvas->Polyline({c1, tip, c2});
    }
}

QString TfrxCustomLineView::Diff(const TfrxComponent *AComponent) const
{
    // The line options are compared only against another line view.
    QString s = TfrxView::Diff(AComponent);
    const TfrxCustomLineView *r = frx_cast<TfrxCustomLineView>(AComponent);
    if (!r)
        return s;
    if (FColor != r->FColor)
        appendAttr(s, QStringLiteral("Color"), QString::number(std::int32_t(FColor)));
    if (FDiagonal != r->FDiagonal)
        appendAttr(s, QStringLiteral("Diagonal"), boolText(FDiagonal));
    if (FArrowEnd != r->FArrowEnd)
        appendAttr(s, QStringLiteral("ArrowEnd"), boolText(FArrowEnd));
    if (FArrowLength != r->FArrowLength)
        appendAttr(s, QStringLiteral("ArrowLength"), QString::number(FArrowLength));
    if (FArrowSolid != r->FArrowSolid)
        appendAttr(s, QStringLiteral("ArrowSolid"), boolText(FArrowSolid));
    if (FArrowStart != r->FArrowStart)
        appendAttr(s, QStringLiteral("ArrowStart"), boolText(FArrowStart));
    if (FArrowWidth != r->FArrowWidth)
        appendAttr(s, QStringLiteral("ArrowWidth"), QString::number(FArrowWidth));
    return s;
}

FRX_IMPLEMENT_COMPONENT(TfrxLineView, TfrxCustomLineView)
void TfrxLineView::DeclareProperties(TfrxDeclare<TfrxLineView> &d)
{
    using L = TfrxLineView;
    d.Bool("ArrowEnd", &L::ArrowEnd, &L::SetArrowEnd).Default(false);
    // The default arrow is 20 long and 5 wide, before DrawArrow scales both by ScaleX.
    d.Ord("ArrowLength", &L::ArrowLength, &L::SetArrowLength).Default(20);
    d.Bool("ArrowSolid", &L::ArrowSolid, &L::SetArrowSolid).Default(false);
    d.Bool("ArrowStart", &L::ArrowStart, &L::SetArrowStart).Default(false);
    d.Ord("ArrowWidth", &L::ArrowWidth, &L::SetArrowWidth).Default(5);
    d.Bool("Diagonal", &L::Diagonal, &L::SetDiagonal).Default(false);
    frxDeclareViewFrame(d);
}
