/*
 * Describes and draws the fill and the border of a report object, and writes each as XML
 * attributes that differ from a reference object. Three fill kinds (brush, gradient, glass) share
 * TfrxCustomFill's Draw, Diff, Assign and Clone, and frxCreateFill and frxGetFillType map between
 * a fill and its TfrxFillType. A TfrxFrame owns four TfrxFrameLine objects built with a pointer to
 * it: the frame's Color, Style and Width setters overwrite all four lines, and a line is stored or
 * diffed only where it departs from its frame. Drawing goes through TfrxCanvas in device pixels
 * with right and bottom edges exclusive, and helpers bound loop counts and skip empty boxes.
 */
#include "report/model/frxFrames.h"

#include <QPainter>
#include <QPaintDevice>

#include <QRect>

#include <algorithm>
#include <cmath>
#include <optional>
#include <limits>

#include "platform/frxCanvas.h"
#include "report/model/frxComponent.h"
#include "report/model/frxXMLSerializer.h"

// ---- Helpers --------------------------------------------------------------------------

int frxMulDiv(int a, int b, int c)
{
    // Computes a * b / c in 64 bits and rounds halves away from zero: 15 / 2 = 7.5 gives 8 and -15
    // / 2 gives -8. A zero divisor or a quotient outside int range returns -1.
    if (c == 0)
        return -1;
    const long long n = static_cast<long long>(a) * b;
    const bool neg = (n < 0) != (c < 0);
    const long long an = n < 0 ? -n : n;
    const long long ac = c < 0 ? -static_cast<long long>(c) : c;
    // Rounding works on the magnitudes and the sign is put back afterwards, so negative results
    // round the same way as positive ones.
    long long q = (an + ac / 2) / ac;
    if (neg)
        q = -q;
    if (q > std::numeric_limits<int>::max() || q < std::numeric_limits<int>::min())
        return -1;
    return int(q);
}

namespace {
// Lines wider than this are drawn as the filled band the copies would cover.
constexpr int kMaxLineCopies = 256;
} // namespace


namespace {

// Builds one attribute with a leading space: prefix Frame, name Color and value 0 give `
// Frame.Color="0"`. An empty prefix leaves out the dot, and the value is inserted exactly as
// given.
QString attr(const QString &prefix, const char *name, const QString &value)
{
    QString r;
    r.reserve(prefix.size() + 24 + value.size());
    r += u' ';
    if (!prefix.isEmpty()) {
        r += prefix;
        r += u'.';
    }
    r += QLatin1StringView(name);
    r += QLatin1StringView("=\"");
    r += value;
    r += u'"';
    return r;
}

// Colours are written as their signed 32-bit integer value.
QString colorText(TColor c) { return QString::number(std::int32_t(c)); }

// A device rectangle of corners (x1, y1) .. (x2, y2), right and bottom exclusive.
QRect box(int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)); }

void fillBox(TfrxCanvas *c, int x1, int y1, int x2, int y2, TColor color,
             TfrxBrushStyle style = TfrxBrushStyle::Solid)
{
    // Empty or inverted boxes draw nothing, so callers may pass boxes that have collapsed to zero
    // size.
    if (x2 <= x1 || y2 <= y1)
        return;
    TfrxCanvasBrush b;
    b.Color = color;
    b.Style = style;
    c->SetBrush(b);
    c->FillRect(box(x1, y1, x2, y2));
}

TfrxBrushStyle canvasBrushStyle(TBrushStyle s)
{
    switch (s) {
    case bsSolid: return TfrxBrushStyle::Solid;
    case bsClear: return TfrxBrushStyle::Clear;
    case bsHorizontal: return TfrxBrushStyle::Horizontal;
    case bsVertical: return TfrxBrushStyle::Vertical;
    case bsFDiagonal: return TfrxBrushStyle::FDiagonal;
    case bsBDiagonal: return TfrxBrushStyle::BDiagonal;
    case bsCross: return TfrxBrushStyle::Cross;
    case bsDiagCross: return TfrxBrushStyle::DiagCross;
    }
    // Fallback for any value outside the listed styles.
    return TfrxBrushStyle::Solid;
}

// Colour of step i of n from start to end: per channel s + MulDiv(i, d, n).
TColor stepColor(TColor start, TColor end, int i, int n)
{
    const TColor s = frxColorToRGB(start), e = frxColorToRGB(end);
    // With n = 0 the start colour is used, so frxMulDiv is never called with a zero divisor.
    // Example: a channel going from 0 to 255 at step 127 of 255 gives 0 + 127 = 127. The clamp
    // keeps every channel within 0..255.
    auto ch = [&](int sv, int ev) { return n == 0 ? sv : std::clamp(sv + frxMulDiv(i, ev - sv, n), 0, 255); };
    return frxRGB(ch(frxGetR(s), frxGetR(e)), ch(frxGetG(s), frxGetG(e)), ch(frxGetB(s), frxGetB(e)));
}

} // namespace

// ---- Enumerations ------------------------------------------------------------------------

const TfrxEnumType &frxFillTypeType()
{
    static const TfrxEnumType t = frxMakeEnumType("TfrxFillType", {"ftBrush", "ftGradient", "ftGlass"});
    return t;
}
const TfrxEnumType &frxBrushStyleType()
{
    static const TfrxEnumType t = frxMakeEnumType("TBrushStyle", {"bsSolid", "bsClear", "bsHorizontal", "bsVertical",
                                                           "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"});
    return t;
}
const TfrxEnumType &frxGradientStyleType()
{
    static const TfrxEnumType t = frxMakeEnumType("TfrxGradientStyle", {"gsHorizontal", "gsVertical", "gsElliptic",
                                                                 "gsRectangle", "gsVertCenter", "gsHorizCenter"});
    return t;
}
const TfrxEnumType &frxGlassFillOrientationType()
{
    static const TfrxEnumType t = frxMakeEnumType("TfrxGlassFillOrientation",
                                           {"foVertical", "foHorizontal", "foVerticalMirror", "foHorizontalMirror"});
    return t;
}
const TfrxEnumType &frxFrameStyleType()
{
    static const TfrxEnumType t = frxMakeEnumType("TfrxFrameStyle", {"fsSolid", "fsDash", "fsDot", "fsDashDot",
                                                              "fsDashDotDot", "fsDouble", "fsAltDot", "fsSquare"});
    return t;
}
const TfrxEnumType &frxFrameTypeType()
{
    static const TfrxEnumType t = frxMakeEnumType("TfrxFrameType", {"ftLeft", "ftRight", "ftTop", "ftBottom"});
    return t;
}

// ---- Fills -------------------------------------------------------------------------------

FRX_IMPLEMENT_PERSISTENT(TfrxCustomFill, TfrxPersistent)
void TfrxCustomFill::DeclareProperties(TfrxDeclare<TfrxCustomFill> &) {}

FRX_IMPLEMENT_PERSISTENT(TfrxBrushFill, TfrxCustomFill)
void TfrxBrushFill::DeclareProperties(TfrxDeclare<TfrxBrushFill> &d)
{
    using F = TfrxBrushFill;
    d.Color("BackColor", &F::BackColor, &F::SetBackColor).Default(std::int32_t(clNone));
    d.Color("ForeColor", &F::ForeColor, &F::SetForeColor).Default(std::int32_t(clBlack));
    d.Ord("Style", &F::Style, &F::SetStyle).Enum(frxBrushStyleType()).Default(bsSolid);
}

// A source of another class is ignored, and no base Assign is called.
void TfrxBrushFill::Assign(const TfrxPersistent *Source)
{
    if (const TfrxBrushFill *s = frx_cast<TfrxBrushFill>(Source)) {
        FBackColor = s->FBackColor;
        FForeColor = s->FForeColor;
        FStyle = s->FStyle;
    }
}

void TfrxBrushFill::Draw(TfrxCanvas *Canvas, int X, int Y, int X1, int Y1, double, double) const
{
    if (!Canvas)
        return;
    TfrxCanvasStateGuard g(Canvas);
    // A BackColor of clNone leaves the background unpainted.
    if (FBackColor != clNone)
        fillBox(Canvas, X, Y, X1, Y1, FBackColor);
    // Only the six hatch styles draw ForeColor, so bsSolid and bsClear paint BackColor alone. The
    // hatch box is one pixel larger to the right and bottom, and the transparent background mode
    // lets BackColor show between the hatch lines.
    if (FStyle >= bsHorizontal && FStyle <= bsDiagCross && FForeColor != clNone) {
        Canvas->SetBkMode(TfrxBkMode::Transparent);
        fillBox(Canvas, X, Y, X1 + 1, Y1 + 1, FForeColor, canvasBrushStyle(FStyle));
    }
}

QString TfrxBrushFill::Diff(const TfrxCustomFill *Reference, const QString &Prefix) const
{
    // Without a reference of the same class, every attribute is written.
    const TfrxBrushFill *r = frx_cast<TfrxBrushFill>(Reference);
    QString s;
    if (!r || r->FBackColor != FBackColor)
        s += attr(Prefix, "BackColor", colorText(FBackColor));
    if (!r || r->FForeColor != FForeColor)
        s += attr(Prefix, "ForeColor", colorText(FForeColor));
    if (!r || r->FStyle != FStyle)
        s += attr(Prefix, "Style", QString::number(int(FStyle)));
    return s;
}

std::unique_ptr<TfrxCustomFill> TfrxBrushFill::Clone() const
{
    // Copies through Assign, so the clone carries exactly the attributes Assign copies.
    auto f = std::make_unique<TfrxBrushFill>();
    f->Assign(this);
    return f;
}

FRX_IMPLEMENT_PERSISTENT(TfrxGradientFill, TfrxCustomFill)
void TfrxGradientFill::DeclareProperties(TfrxDeclare<TfrxGradientFill> &d)
{
    using F = TfrxGradientFill;
    d.Color("StartColor", &F::StartColor, &F::SetStartColor).Default(std::int32_t(clWhite));
    d.Color("EndColor", &F::EndColor, &F::SetEndColor).Default(std::int32_t(clBlack));
    d.Ord("GradientStyle", &F::GradientStyle, &F::SetGradientStyle).Enum(frxGradientStyleType()).NoDefault();
}

void TfrxGradientFill::Assign(const TfrxPersistent *Source)
{
    if (const TfrxGradientFill *s = frx_cast<TfrxGradientFill>(Source)) {
        FStartColor = s->FStartColor;
        FEndColor = s->FEndColor;
        FGradientStyle = s->FGradientStyle;
    }
}

TColor TfrxGradientFill::GetColor() const
{
    // The midpoint colour: white to black gives 255 + MulDiv(127, -255, 255) = 255 - 127 = 128 per
    // channel.
    return stepColor(FStartColor, FEndColor, 127, 255);
}

void TfrxGradientFill::Draw(TfrxCanvas *Canvas, int X, int Y, int X1, int Y1, double, double) const
{
    if (!Canvas)
        return;
    const int W = X1 - X, H = Y1 - Y;
    // Empty or inverted rectangles draw nothing.
    if (W <= 0 || H <= 0)
        return;
    TfrxCanvasStateGuard g(Canvas);
    // The clear pen keeps Ellipse from outlining each gradient step.
    TfrxCanvasPen noPen;
    noPen.Style = TfrxPenStyle::Clear;
    Canvas->SetPen(noPen);
    switch (FGradientStyle) {
    case gsHorizontal:
        // There are 256 strips whose edges come from frxMulDiv, so together they tile the width
        // exactly. When W is below 256 many strips are empty, and fillBox skips them. Step 0 gets
        // the start colour and step 255 the end colour.
        for (int i = 0; i < 256; ++i)
            fillBox(Canvas, X + frxMulDiv(i, W, 256), Y, X + frxMulDiv(i + 1, W, 256), Y1,
                    stepColor(FStartColor, FEndColor, i, 255));
        break;
    case gsVertical:
        for (int i = 0; i < 256; ++i)
            fillBox(Canvas, X, Y + frxMulDiv(i, H, 256), X1, Y + frxMulDiv(i + 1, H, 256),
                    stepColor(FStartColor, FEndColor, i, 255));
        break;
    case gsElliptic: {
        // Drawn clipped to the rectangle (the same pixels as an off-screen
        // bitmap of the rectangle's size, and vector output stays vector).
        const TfrxClipState saved = Canvas->SaveClip();
        Canvas->IntersectClipRect(box(X, Y, X1, Y1));
        // There are 156 ellipses. They start from the box widened by a quarter of its size on
        // every side and shrink by 3/4 of the size over 155 steps, reaching the centre. The outer
        // ones run past the box, and the clip hides that part. Step 0 gets the start colour and
        // step 155 the end colour.
        double x1 = -W / 4.0, y1 = -H / 4.0, x2 = W + W / 4.0, y2 = H + H / 4.0;
        const double sx = (3.0 * W / 4.0) / 155.0, sy = (3.0 * H / 4.0) / 155.0;
        for (int i = 0; i < 156; ++i) {
            x1 += sx; y1 += sy; x2 -= sx; y2 -= sy;
            TfrxCanvasBrush b;
            b.Color = stepColor(FStartColor, FEndColor, i, 155);
            Canvas->SetBrush(b);
            Canvas->Ellipse(X + int(x1), Y + int(y1), X + int(x2), Y + int(y2));
        }
        // The clip saved above is put back, so the caller's clip is unchanged.
        Canvas->RestoreClip(saved);
        break;
    }
    case gsRectangle: {
        double x1 = X, y1 = Y, x2 = X1, y2 = Y1;
        // Each nested box is inset by a further W/510 and H/510 per side, from the start colour at
        // the edge towards the end colour in the middle. The innermost steps collapse, and fillBox
        // skips them.
        const double sx = W / 2.0 / 255.0, sy = H / 2.0 / 255.0;
        for (int i = 0; i < 256; ++i) {
            x1 += sx; y1 += sy; x2 -= sx; y2 -= sy;
            fillBox(Canvas, int(x1), int(y1), int(x2), int(y2), stepColor(FStartColor, FEndColor, i, 255));
        }
        break;
    }
    case gsVertCenter: {
        // A box less than two pixels high has only edge rows: start colour.
        const int n = H / 2;
        for (int i = 0; i <= n; ++i) {
            const TColor c = stepColor(FStartColor, FEndColor, i, n);
            if (i < H)
                fillBox(Canvas, X, Y + i, X1, Y + i + 1, c);
            if (H - i - 1 >= 0)
                fillBox(Canvas, X, Y + H - i - 1, X1, Y + H - i, c);
        }
        break;
    }
    case gsHorizCenter: {
        // Same scheme as gsVertCenter, applied to columns.
        const int n = W / 2;
        for (int i = 0; i <= n; ++i) {
            const TColor c = stepColor(FStartColor, FEndColor, i, n);
            if (i < W)
                fillBox(Canvas, X + i, Y, X + i + 1, Y1, c);
            if (W - i - 1 >= 0)
                fillBox(Canvas, X + W - i - 1, Y, X + W - i, Y1, c);
        }
        break;
    }
    }
}

QString TfrxGradientFill::Diff(const TfrxCustomFill *Reference, const QString &Prefix) const
{
    const TfrxGradientFill *r = frx_cast<TfrxGradientFill>(Reference);
    QString s;
    if (!r || r->FStartColor != FStartColor)
        s += attr(Prefix, "StartColor", colorText(FStartColor));
    if (!r || r->FEndColor != FEndColor)
        s += attr(Prefix, "EndColor", colorText(FEndColor));
    if (!r || r->FGradientStyle != FGradientStyle)
        s += attr(Prefix, "GradientStyle", QString::number(int(FGradientStyle)));
    return s;
}

std::unique_ptr<TfrxCustomFill> TfrxGradientFill::Clone() const
{
    auto f = std::make_unique<TfrxGradientFill>();
    f->Assign(this);
    return f;
}

FRX_IMPLEMENT_PERSISTENT(TfrxGlassFill, TfrxCustomFill)
void TfrxGlassFill::DeclareProperties(TfrxDeclare<TfrxGlassFill> &d)
{
    using F = TfrxGlassFill;
    d.Color("Color", &F::Color, &F::SetColor).Default(std::int32_t(clGray));
    d.Float("Blend", &F::Blend, &F::SetBlend);
    d.Bool("Hatch", &F::Hatch, &F::SetHatch).Default(false);
    d.Ord("Orientation", &F::Orientation, &F::SetOrientation).Enum(frxGlassFillOrientationType()).Default(foHorizontal);
}

void TfrxGlassFill::SetBlend(double v)
{
    // NaN and infinities become 0; any other value is clamped to [0, 1].
    if (!std::isfinite(v))
        v = 0;
    FBlend = std::clamp(v, 0.0, 1.0);
}

void TfrxGlassFill::Assign(const TfrxPersistent *Source)
{
    if (const TfrxGlassFill *s = frx_cast<TfrxGlassFill>(Source)) {
        FColor = s->FColor;
        FBlend = s->FBlend;
        FHatch = s->FHatch;
        FOrient = s->FOrient;
    }
}

TColor TfrxGlassFill::LightColor() const
{
    const TColor c = frxColorToRGB(FColor);
    // Moves each channel towards 255 by Blend of the remaining distance: 128 with Blend 0.25 gives
    // 128 + 32, since 127 * 0.25 = 31.75 rounds to 32.
    auto ch = [&](int v) { return std::min(255, v + frxRound((255 - v) * FBlend)); };
    return frxRGB(ch(frxGetR(c)), ch(frxGetG(c)), ch(frxGetB(c)));
}

TColor TfrxGlassFill::HatchColor() const
{
    // Lowered per channel and saturating: subtracting 0x060606 from the whole
    // value would borrow across channels (and below zero turn into a
    // system-colour value).
    const TColor c = LightColor();
    auto ch = [](int v) { return std::max(0, v - 6); };
    return frxRGB(ch(frxGetR(c)), ch(frxGetG(c)), ch(frxGetB(c)));
}

void TfrxGlassFill::Draw(TfrxCanvas *Canvas, int X, int Y, int X1, int Y1, double, double) const
{
    // With clNone nothing is drawn, not even the hatch.
    if (!Canvas || FColor == clNone)
        return;
    TfrxCanvasStateGuard g(Canvas);
    const TColor light = LightColor();
    // The whole box gets the base colour first, then half of it gets the lighter one.
    fillBox(Canvas, X, Y, X1, Y1, frxColorToRGB(FColor));
    switch (FOrient) {
    // Integer halving gives the odd pixel to the lit part: W = 5 lights three of the five columns
    // in both foVertical and foVerticalMirror.
    case foVertical: fillBox(Canvas, X, Y, X1 - (X1 - X) / 2, Y1, light); break;
    case foHorizontal: fillBox(Canvas, X, Y, X1, Y1 - (Y1 - Y) / 2, light); break;
    case foVerticalMirror: fillBox(Canvas, X + (X1 - X) / 2, Y, X1, Y1, light); break;
    case foHorizontalMirror: fillBox(Canvas, X, Y + (Y1 - Y) / 2, X1, Y1, light); break;
    }
    if (FHatch) {
        TfrxCanvasPen noPen;
        noPen.Style = TfrxPenStyle::Clear;
        Canvas->SetPen(noPen);
        Canvas->SetBkMode(TfrxBkMode::Transparent);
        // The hatch covers the whole box in HatchColor, one pixel larger to the right and bottom,
        // and stays transparent between its lines.
        fillBox(Canvas, X, Y, X1 + 1, Y1 + 1, HatchColor(), TfrxBrushStyle::BDiagonal);
    }
}

QString TfrxGlassFill::Diff(const TfrxCustomFill *Reference, const QString &Prefix) const
{
    const TfrxGlassFill *r = frx_cast<TfrxGlassFill>(Reference);
    QString s;
    if (!r || r->FColor != FColor)
        s += attr(Prefix, "Color", colorText(FColor));
    // Blend is compared exactly here, not with FloatDiff.
    if (!r || r->FBlend != FBlend)
        s += attr(Prefix, "Blend", frxFloatToXML(FBlend));
    if (!r || r->FHatch != FHatch)
        s += attr(Prefix, "Hatch", FHatch ? QStringLiteral("1") : QStringLiteral("0"));
    if (!r || r->FOrient != FOrient)
        s += attr(Prefix, "Orientation", QString::number(int(FOrient)));
    return s;
}

std::unique_ptr<TfrxCustomFill> TfrxGlassFill::Clone() const
{
    auto f = std::make_unique<TfrxGlassFill>();
    f->Assign(this);
    return f;
}

std::unique_ptr<TfrxCustomFill> frxCreateFill(TfrxFillType Kind)
{
    switch (Kind) {
    case ftGradient: return std::make_unique<TfrxGradientFill>();
    case ftGlass: return std::make_unique<TfrxGlassFill>();
    // Any other kind, ftBrush included, gives a brush fill.
    default: return std::make_unique<TfrxBrushFill>();
    }
}

TfrxFillType frxGetFillType(const TfrxCustomFill *Fill)
{
    if (frx_cast<TfrxGradientFill>(Fill))
        return ftGradient;
    if (frx_cast<TfrxGlassFill>(Fill))
        return ftGlass;
    // Any fill that is neither gradient nor glass counts as a brush fill.
    return ftBrush;
}

// ---- Frame lines ---------------------------------------------------------------------------

FRX_IMPLEMENT_PERSISTENT(TfrxFrameLine, TfrxPersistent)
void TfrxFrameLine::DeclareProperties(TfrxDeclare<TfrxFrameLine> &d)
{
    using L = TfrxFrameLine;
    d.Color("Color", &L::Color, &L::SetColor).Stored(&L::IsColorStored);
    d.Ord("Style", &L::Style, &L::SetStyle).Enum(frxFrameStyleType()).Stored(&L::IsStyleStored);
    d.Float("Width", &L::Width, &L::SetWidth).Stored(&L::IsWidthStored);
}

void TfrxFrameLine::Assign(const TfrxPersistent *Source)
{
    if (const TfrxFrameLine *s = frx_cast<TfrxFrameLine>(Source)) {
        FColor = s->FColor;
        FStyle = s->FStyle;
        FWidth = s->FWidth;
    }
}

// A line is stored only when it has no frame or departs from the frame's value, because the
// frame's own setters copy their value into all four lines.
bool TfrxFrameLine::IsColorStored() const { return !FFrame || FColor != FFrame->Color(); }
bool TfrxFrameLine::IsStyleStored() const { return !FFrame || FStyle != FFrame->Style(); }
bool TfrxFrameLine::IsWidthStored() const { return !FFrame || FloatDiff(FWidth, FFrame->Width()); }

QString TfrxFrameLine::Diff(const TfrxFrameLine *Reference, const QString &Name, bool ColorChanged,
                            bool StyleChanged, bool WidthChanged) const
{
    QString s;
    // When the frame's attribute changed or there is no reference, the line is compared with its
    // frame, because setting the frame value overwrites every line. Otherwise it is compared with
    // the same line of the reference.
    const bool colorDiff = (ColorChanged || !Reference) ? (!FFrame || FColor != FFrame->Color())
                                                        : FColor != Reference->FColor;
    if (colorDiff)
        s += attr(Name, "Color", colorText(FColor));
    const bool styleDiff = (StyleChanged || !Reference) ? (!FFrame || FStyle != FFrame->Style())
                                                        : FStyle != Reference->FStyle;
    if (styleDiff)
        s += attr(Name, "Style", QString::number(int(FStyle)));
    const bool widthDiff = (WidthChanged || !Reference) ? (!FFrame || FloatDiff(FWidth, FFrame->Width()))
                                                        : FloatDiff(FWidth, Reference->FWidth);
    if (widthDiff)
        s += attr(Name, "Width", frxFloatToXML(FWidth));
    return s;
}

// ---- Frames ----------------------------------------------------------------------------------

FRX_IMPLEMENT_PERSISTENT(TfrxFrame, TfrxPersistent)
void TfrxFrame::DeclareProperties(TfrxDeclare<TfrxFrame> &d)
{
    using F = TfrxFrame;
    d.Color("Color", &F::Color, &F::SetColor).Default(std::int32_t(clBlack));
    d.Bool("DropShadow", &F::DropShadow, &F::SetDropShadow).Default(false);
    d.Color("ShadowColor", &F::ShadowColor, &F::SetShadowColor).Default(std::int32_t(clBlack));
    d.Float("ShadowWidth", &F::ShadowWidth, &F::SetShadowWidth).Stored(&F::IsShadowWidthStored);
    d.Ord("Style", &F::Style, &F::SetStyle).Enum(frxFrameStyleType()).Default(fsSolid);
    d.Ord("Typ", &F::Typ, &F::SetTyp).Set(frxFrameTypeType(), QStringLiteral("TfrxFrameTypes")).Default(0);
    d.Float("Width", &F::Width, &F::SetWidth).Stored(&F::IsWidthStored);
    d.Object("LeftLine", &F::LeftLine);
    d.Object("TopLine", &F::TopLine);
    d.Object("RightLine", &F::RightLine);
    d.Object("BottomLine", &F::BottomLine);
}

TfrxFrame::TfrxFrame()
    : FLeftLine(this), FTopLine(this), FRightLine(this), FBottomLine(this)
{
}

TfrxFrame::~TfrxFrame() = default;

void TfrxFrame::Assign(const TfrxPersistent *Source)
{
    const TfrxFrame *s = frx_cast<TfrxFrame>(Source);
    // Self-assignment and sources of other classes are ignored.
    if (!s || s == this)
        return;
    // Fields are set directly rather than through the setters, which would overwrite the lines.
    // The lines are then copied one by one, so their own values survive.
    FColor = s->FColor;
    FDropShadow = s->FDropShadow;
    FShadowWidth = s->FShadowWidth;
    FShadowColor = s->FShadowColor;
    FStyle = s->FStyle;
    FTyp = s->FTyp;
    FWidth = s->FWidth;
    FLeftLine.Assign(&s->FLeftLine);
    FTopLine.Assign(&s->FTopLine);
    FRightLine.Assign(&s->FRightLine);
    FBottomLine.Assign(&s->FBottomLine);
}

// Hands out a mutable line from a const frame. A value outside the four sides falls back to the
// left line.
TfrxFrameLine *TfrxFrame::Line(TfrxFrameType side) const
{
    switch (side) {
    case ftLeft: return const_cast<TfrxFrameLine *>(&FLeftLine);
    case ftRight: return const_cast<TfrxFrameLine *>(&FRightLine);
    case ftTop: return const_cast<TfrxFrameLine *>(&FTopLine);
    case ftBottom: return const_cast<TfrxFrameLine *>(&FBottomLine);
    }
    return const_cast<TfrxFrameLine *>(&FLeftLine);
}

void TfrxFrame::SetColor(TColor v)
{
    // Overwrites every line's colour, so per-line colours must be set after the frame colour;
    // SetStyle and SetWidth work the same way.
    FColor = v;
    for (TfrxFrameLine *l : {&FLeftLine, &FTopLine, &FRightLine, &FBottomLine})
        l->SetColor(v);
}

void TfrxFrame::SetStyle(TfrxFrameStyle v)
{
    FStyle = v;
    for (TfrxFrameLine *l : {&FLeftLine, &FTopLine, &FRightLine, &FBottomLine})
        l->SetStyle(v);
}

void TfrxFrame::SetWidth(double v)
{
    FWidth = v;
    for (TfrxFrameLine *l : {&FLeftLine, &FTopLine, &FRightLine, &FBottomLine})
        l->SetWidth(v);
}

// Stored only away from the defaults: 4 for the shadow width and 1 for the width.
bool TfrxFrame::IsShadowWidthStored() const { return FloatDiff(FShadowWidth, 4); }
bool TfrxFrame::IsWidthStored() const { return FloatDiff(FWidth, 1); }

void frxDrawThickLine(TfrxCanvas *Canvas, int X, int Y, int X1, int Y1, int Width)
{
    if (!Canvas)
        return;
    // Non-positive widths draw a single pixel.
    if (Width <= 0)
        Width = 1;
    if (Width > kMaxLineCopies) {
        // Too wide for parallel copies: the band they would cover, filled.
        const bool horizontal = std::abs(std::int64_t(X1) - X) > std::abs(std::int64_t(Y1) - Y);
        // The band covers offsets -(Width / 2) up to Width - Width / 2 across the line. It is
        // filled with the pen's colour and has no outline, and the pen and brush are put back
        // afterwards. The pen's dash pattern does not apply to the band.
        const int from = -(Width / 2), to = from + Width;
        QVector<QPoint> band;
        if (horizontal)
            band = {QPoint(X, Y + from), QPoint(X1, Y1 + from), QPoint(X1, Y1 + to), QPoint(X, Y + to)};
        else
            band = {QPoint(X + from, Y), QPoint(X1 + from, Y1), QPoint(X1 + to, Y1), QPoint(X + to, Y)};
        TfrxCanvasPen noPen;
        noPen.Style = TfrxPenStyle::Clear;
        const TfrxCanvasPen pen = Canvas->Pen();
        TfrxCanvasBrush brush;
        brush.Color = pen.Color;
        const TfrxCanvasBrush oldBrush = Canvas->Brush();
        Canvas->SetPen(noPen);
        Canvas->SetBrush(brush);
        Canvas->Polygon(band);
        Canvas->SetPen(pen);
        Canvas->SetBrush(oldBrush);
        return;
    }
    // A line counts as horizontal only when its x extent is the larger one; with equal extents the
    // copies are offset in x.
    const bool horizontal = std::abs(X1 - X) > std::abs(Y1 - Y);
    const int from = -(Width / 2);
    // Copies run at offsets from -(Width / 2): a width of 3 gives -1..1 and a width of 4 gives
    // -2..1. Each copy uses the current pen, so a dash pattern repeats on every copy.
    const int to = (Width % 2) ? Width / 2 : Width / 2 - 1;
    for (int i = from; i <= to; ++i) {
        if (horizontal) {
            Canvas->MoveTo(X, Y + i);
            Canvas->LineTo(X1, Y1 + i);
        } else {
            Canvas->MoveTo(X + i, Y);
            Canvas->LineTo(X1 + i, Y1);
        }
    }
}

namespace {

// At most this many dots of one dotted frame line are drawn.
constexpr int kMaxDots = 1000000;

// The device area the canvas draws on, in its own coordinates (none: unbounded).
std::optional<QRect> canvasArea(TfrxCanvas *c)
{
    QPainter *p = c->Painter();
    // Without a painter or a device the bounds are unknown.
    if (!p || !p->device())
        return std::nullopt;
    const QRect device(0, 0, p->device()->width(), p->device()->height());
    bool invertible = false;
    const QTransform inv = p->transform().inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    // Mapping the device rectangle back through the inverted transform gives the visible area in
    // drawing coordinates.
    return inv.mapRect(device);
}

// Along a line, the first and the last coordinate that can show on the canvas
// (with a margin of the line's width).
int visibleFrom(TfrxCanvas *c, bool vertical, int w)
{
    const std::optional<QRect> a = canvasArea(c);
    if (!a)
        return -frxMaxDeviceCoord;
    return (vertical ? a->top() : a->left()) - w;
}

int visibleTo(TfrxCanvas *c, bool vertical, int w)
{
    const std::optional<QRect> a = canvasArea(c);
    if (!a)
        return frxMaxDeviceCoord;
    // QRect's right and bottom are inclusive, hence the extra 1 for an exclusive end.
    return (vertical ? a->bottom() : a->right()) + w + 1;
}

// A solid line of width w with square ends between a and b (a <= b) along
// one axis at position p across it: along [a - w div 2, b + w div 2), across
// [p - w div 2, p - w div 2 + w). For w = 1 that is a one-pixel line without
// its end point.
void geometricLine(TfrxCanvas *c, bool vertical, int p, int a, int b, int w, TColor color)
{
    if (w < 1)
        w = 1;
    if (b < a)
        std::swap(a, b);
    // Example w = 3, a = 10, b = 20, p = 5, horizontal: fills x 9..21 and y 4..7, both exclusive.
    // The max keeps at least one pixel along the line when a equals b.
    const int s = a - w / 2, e = b + w / 2;
    const int q = p - w / 2;
    if (vertical)
        fillBox(c, q, s, q + w, std::max(e, s + 1), color);
    else
        fillBox(c, s, q, std::max(e, s + 1), q + w, color);
}

} // namespace

void TfrxFrame::DrawLine(TfrxCanvas *Canvas, TfrxFrameType side, int X, int Y, int X1, int Y1, double ScaleX) const
{
    const TfrxFrameLine *line = Line(side);
    const TfrxFrameStyle style = line->Style();
    const TColor color = line->Color();
    if (color == clNone)
        return;
    // Scaled by ScaleX on every side, rounded, and never negative.
    const int w = std::max(0, frxRound(line->Width() * ScaleX));
    // Solid and double lines are filled rectangles of the full width. The other styles repeat a
    // one-pixel pen across the width.
    const bool geometric = style == fsSolid || style == fsDouble;
    const int penWidth = geometric ? w : 1;
    const bool vertical = side == ftLeft || side == ftRight;

    // Position across and the two ends along the line; the sides that adjoin
    // the start and the end.
    int p, a, b;
    TfrxFrameType startSide, endSide;
    switch (side) {
    case ftLeft:
        p = X; a = Y; b = Y1; startSide = ftTop; endSide = ftBottom;
        if (penWidth == 2 && FStyle != fsSolid)
            --a;
        break;
    case ftRight:
        p = X1; a = Y; b = Y1; startSide = ftTop; endSide = ftBottom;
        break;
    case ftTop:
        p = Y; a = X; b = X1; startSide = ftLeft; endSide = ftRight;
        break;
    default:
        p = Y1; a = X; b = X1; startSide = ftLeft; endSide = ftRight;
        if (penWidth == 1 && FStyle != fsSolid)
            ++b;
        break;
    }
    // Whether each neighbouring side is drawn decides whether this line's ends reach it or stop
    // short.
    const bool startJoined = HasSide(startSide), endJoined = HasSide(endSide);

    if (geometric) {
        const int ww = std::max(1, w);
        // Without a neighbour, the end is pulled in by half the width so the square cap ends flush
        // with the corner. With ww = 4, a moves up by 2, and geometricLine then starts at a - 2,
        // the original corner.
        if (!startJoined)
            a += ww / 2;
        if (!endJoined)
            b -= ww / 2;
        if (style == fsSolid) {
            geometricLine(Canvas, vertical, p, a, b, ww, color);
            return;
        }
        // Double: two lines at distance w on either side; where a side
        // adjoins, the outer line is longer by w and the inner one shorter.
        const bool outerIsLow = side == ftLeft || side == ftTop;
        const int pOuter = outerIsLow ? p - ww : p + ww;
        const int pInner = outerIsLow ? p + ww : p - ww;
        const int ao = startJoined ? a - ww : a, bo = endJoined ? b + ww : b;
        const int ai = startJoined ? a + ww : a, bi = endJoined ? b - ww : b;
        geometricLine(Canvas, vertical, pOuter, ao, bo, ww, color);
        // The inner line is left out when shortening it at both ends leaves nothing.
        if (bi > ai)
            geometricLine(Canvas, vertical, pInner, ai, bi, ww, color);
        return;
    }

    const int ww = std::max(1, w);
    if (style == fsAltDot || style == fsSquare) {
        // Dots every 2w along the line: single pixels for thin lines, circles
        // of diameter w (AltDot) or w x w squares (Square).
        const int step = ww <= 1 ? 2 : 2 * ww;
        // Only the dots the canvas can show, keeping their places on the line.
        const int seenFrom = visibleFrom(Canvas, vertical, ww);
        if (seenFrom > a)
            a += (seenFrom - a) / step * step;
        b = std::min(b, visibleTo(Canvas, vertical, ww));
        // Compared in 64 bits, and the number of dots is held to kMaxDots.
        if (std::int64_t(b) - a > std::int64_t(step) * kMaxDots)
            b = a + step * kMaxDots;
        TfrxCanvasPen noPen;
        noPen.Style = TfrxPenStyle::Clear;
        Canvas->SetPen(noPen);
        const int q = p - ww / 2;
        for (int pos = a; pos < b; pos += step) {
            if (ww <= 1) {
                // Thin dots sit at p itself rather than being centred across a width.
                if (vertical)
                    fillBox(Canvas, p, pos, p + 1, pos + 1, color);
                else
                    fillBox(Canvas, pos, p, pos + 1, p + 1, color);
            } else if (style == fsSquare) {
                // Squares are cut off at the line's end.
                const int e = std::min(pos + ww, b);
                if (vertical)
                    fillBox(Canvas, q, pos, q + ww, e, color);
                else
                    fillBox(Canvas, pos, q, e, q + ww, color);
            } else {
                TfrxCanvasBrush br;
                br.Color = color;
                Canvas->SetBrush(br);
                // Circles are centred on pos and have diameter ww.
                const int s = pos - ww / 2;
                if (vertical)
                    Canvas->Ellipse(q, s, q + ww, s + ww);
                else
                    Canvas->Ellipse(s, q, s + ww, q + ww);
            }
        }
        return;
    }

    // Dashed styles: w parallel one-pixel lines with the dashed pen.
    TfrxCanvasPen pen;
    pen.Color = color;
    pen.Width = 1;
    // fsSolid and fsDouble returned above, so the default here covers fsDashDotDot.
    switch (style) {
    case fsDash: pen.Style = TfrxPenStyle::Dash; break;
    case fsDot: pen.Style = TfrxPenStyle::Dot; break;
    case fsDashDot: pen.Style = TfrxPenStyle::DashDot; break;
    default: pen.Style = TfrxPenStyle::DashDotDot; break;
    }
    Canvas->SetPen(pen);
    if (vertical)
        frxDrawThickLine(Canvas, p, a, p, b, ww);
    else
        frxDrawThickLine(Canvas, a, p, b, p, ww);
}

void TfrxFrame::Draw(TfrxCanvas *Canvas, int X, int Y, int X1, int Y1, double ScaleX, double ScaleY) const
{
    if (!Canvas)
        return;
    TfrxCanvasStateGuard g(Canvas);
    // The shadow is two strips offset down and right by their width. The right strip, centred at
    // X1 + s / 2, covers the s columns from X1 and runs from Y + s down to Y1. The bottom strip
    // covers the t rows from Y1 and runs from X + t across. ScaleX sizes the right strip and
    // ScaleY the bottom one.
    if (FDropShadow && FShadowColor != clNone) {
        TfrxCanvasPen pen;
        pen.Color = FShadowColor;
        Canvas->SetPen(pen);
        const int s = frxRound(FShadowWidth * ScaleX);
        const int t = frxRound(FShadowWidth * ScaleY);
        if (s > 0)
            frxDrawThickLine(Canvas, X1 + s / 2, Y + s, X1 + s / 2, Y1, s);
        if (t > 0)
            frxDrawThickLine(Canvas, X + t, Y1 + t / 2, X1 + t, Y1 + t / 2, t);
    }
    // With no sides, clNone or zero width, only the shadow, if any, is drawn.
    if (FTyp == 0 || FColor == clNone || FWidth == 0)
        return;
    TfrxCanvasBrush brush;
    brush.Style = FStyle == fsSolid ? TfrxBrushStyle::Solid : TfrxBrushStyle::Clear;
    Canvas->SetBrush(brush);
    // Sides are drawn left, right, top, bottom; where lines meet at corners, the later one covers
    // the earlier.
    for (TfrxFrameType side : {ftLeft, ftRight, ftTop, ftBottom})
        if (HasSide(side))
            DrawLine(Canvas, side, X, Y, X1, Y1, ScaleX);
}

QString TfrxFrame::Diff(const TfrxFrame *Reference) const
{
    const TfrxFrame *r = Reference;
    QString s;
    // The usual case, a frame as designed, writes nothing.
    auto sameLine = [](const TfrxFrameLine &a, const TfrxFrameLine &b) {
        return a.Color() == b.Color() && a.Style() == b.Style() && !FloatDiff(a.Width(), b.Width());
    };
    if (r && r->FColor == FColor && r->FDropShadow == FDropShadow && r->FShadowColor == FShadowColor &&
        !FloatDiff(r->FShadowWidth, FShadowWidth) && r->FStyle == FStyle && r->FTyp == FTyp &&
        !FloatDiff(r->FWidth, FWidth) && sameLine(FLeftLine, r->FLeftLine) && sameLine(FTopLine, r->FTopLine) &&
        sameLine(FRightLine, r->FRightLine) && sameLine(FBottomLine, r->FBottomLine))
        return s;
    const QString P = QStringLiteral("Frame");
    // This flag and the style and width flags below go to every line's Diff, which then compares
    // each line with the frame rather than the reference line.
    const bool colorChanged = !r || r->FColor != FColor;
    if (colorChanged)
        s += attr(P, "Color", colorText(FColor));
    if (!r || r->FDropShadow != FDropShadow)
        s += attr(P, "DropShadow", FDropShadow ? QStringLiteral("1") : QStringLiteral("0"));
    if (!r || r->FShadowColor != FShadowColor)
        s += attr(P, "ShadowColor", colorText(FShadowColor));
    if (!r || FloatDiff(r->FShadowWidth, FShadowWidth))
        s += attr(P, "ShadowWidth", frxFloatToXML(FShadowWidth));
    const bool styleChanged = !r || r->FStyle != FStyle;
    if (styleChanged)
        s += attr(P, "Style", QString::number(int(FStyle)));
    if (!r || r->FTyp != FTyp)
        s += attr(P, "Typ", QString::number(int(FTyp)));
    const bool widthChanged = !r || FloatDiff(r->FWidth, FWidth);
    if (widthChanged)
        s += attr(P, "Width", frxFloatToXML(FWidth));
    // Line attributes follow the frame's, under names such as Frame.LeftLine.Color.
    s += FLeftLine.Diff(r ? &r->FLeftLine : nullptr, QStringLiteral("Frame.LeftLine"), colorChanged,
                         styleChanged, widthChanged);
    s += FTopLine.Diff(r ? &r->FTopLine : nullptr, QStringLiteral("Frame.TopLine"), colorChanged,
                        styleChanged, widthChanged);
    s += FRightLine.Diff(r ? &r->FRightLine : nullptr, QStringLiteral("Frame.RightLine"), colorChanged,
                          styleChanged, widthChanged);
    s += FBottomLine.Diff(r ? &r->FBottomLine : nullptr, QStringLiteral("Frame.BottomLine"), colorChanged,
                           styleChanged, widthChanged);
    return s;
}

void frxRegisterFrameClasses()
{
    TfrxClassRegistry &r = TfrxClassRegistry::Instance();
    // Only TfrxFrame is registered here.
    r.Register(TfrxFrame::StaticClassInfo());
}
