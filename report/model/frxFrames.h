#pragma once

// Frames and fills of visible report objects.
//
// Every view (and every band, highlight and style) owns one frame: up to four
// border lines, each with its own colour, style and width, and a drop
// shadow. It also owns one fill of three kinds: a plain or hatched brush, a
// two-colour gradient, or a two-tone "glass" fill. Frames and fills draw
// themselves into a device rectangle (integer pixels, the right and bottom
// coordinates being the far edges) and write their differences from a
// reference copy as prepared-page attribute text.

#include <QString>

#include <cmath>
#include <cstdint>
#include <memory>

#include "platform/frxColor.h"
#include "report/model/frxClassDecl.h"

class TfrxCanvas;

// ---- Enumerations ------------------------------------------------------------

enum TfrxFillType : std::uint8_t { ftBrush, ftGradient, ftGlass };
enum TBrushStyle : std::uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TfrxGradientStyle : std::uint8_t { gsHorizontal, gsVertical, gsElliptic, gsRectangle, gsVertCenter, gsHorizCenter };
enum TfrxGlassFillOrientation : std::uint8_t { foVertical, foHorizontal, foVerticalMirror, foHorizontalMirror };
enum TfrxFrameStyle : std::uint8_t { fsSolid, fsDash, fsDot, fsDashDot, fsDashDotDot, fsDouble, fsAltDot, fsSquare };
// Sides of a frame; the set TfrxFrameTypes holds bit n for member n, so that
// ftLeft = 1, ftRight = 2, ftTop = 4, ftBottom = 8 as a number.
enum TfrxFrameType : std::uint8_t { ftLeft, ftRight, ftTop, ftBottom };
using TfrxFrameTypes = std::uint8_t;
constexpr TfrxFrameTypes frxAllFrameTypes = 0x0F;

const TfrxEnumType &frxFillTypeType();            // ftBrush, ftGradient, ftGlass
const TfrxEnumType &frxBrushStyleType();          // bsSolid ... bsDiagCross
const TfrxEnumType &frxGradientStyleType();       // gsHorizontal ... gsHorizCenter
const TfrxEnumType &frxGlassFillOrientationType(); // foVertical ... foHorizontalMirror
const TfrxEnumType &frxFrameStyleType();          // fsSolid ... fsSquare
const TfrxEnumType &frxFrameTypeType();           // ftLeft, ftRight, ftTop, ftBottom

// Integer arithmetic of the drawing code: a * b / c rounded to the nearest
// integer (halves away from zero); -1 when c is 0.
int frxMulDiv(int a, int b, int c);
// Rounding of device coordinates: to the nearest integer, halves to even,
// saturated at +-frxMaxDeviceCoord (2^29 pixels, far beyond any device), so
// that sums and differences of a few coordinates stay within int.
inline constexpr int frxMaxDeviceCoord = 1 << 29;
inline int frxRound(double v)
{
    constexpr double limit = double(frxMaxDeviceCoord);
    if (v > -limit && v < limit) { // false for NaN
        // Adding and taking away 2^52 rounds v to a whole number by the
        // rounding of the default mode (halves to even), as nearbyint does,
        // without a call: drawing rounds a few hundred times per object.
        constexpr double big = 4503599627370496.0; // 2^52
        return int(v >= 0 ? (v + big) - big : (v - big) + big);
    }
    if (!std::isfinite(v))
        return 0;
    return v > 0 ? frxMaxDeviceCoord : -frxMaxDeviceCoord;
}

// ---- Fills ---------------------------------------------------------------------

class TfrxCustomFill : public TfrxPersistent
{
    FRX_DECLARE_CLASS(TfrxCustomFill, TfrxPersistent)
public:
    // Paints the device rectangle (X, Y) .. (X1, Y1).
    virtual void Draw(TfrxCanvas *Canvas, int X, int Y, int X1, int Y1, double ScaleX, double ScaleY) const = 0;
    // The attributes " Prefix.Name=\"value\"" of every property that differs
    // from Reference (all of them when Reference is null or of another kind).
    virtual QString Diff(const TfrxCustomFill *Reference, const QString &Prefix) const = 0;
    // A new fill of the same kind and values.
    virtual std::unique_ptr<TfrxCustomFill> Clone() const = 0;
};

class TfrxBrushFill : public TfrxCustomFill
{
    FRX_DECLARE_CLASS(TfrxBrushFill, TfrxCustomFill)
public:
    TfrxBrushFill() = default;
    // Copies the values of another brush fill; any other source is ignored.
    void Assign(const TfrxPersistent *Source) override;
    void Draw(TfrxCanvas *Canvas, int X, int Y, int X1, int Y1, double ScaleX, double ScaleY) const override;
    QString Diff(const TfrxCustomFill *Reference, const QString &Prefix) const override;
    std::unique_ptr<TfrxCustomFill> Clone() const override;

    TColor BackColor() const { return FBackColor; }
    void SetBackColor(TColor v) { FBackColor = v; }
    TColor ForeColor() const { return FForeColor; }
    void SetForeColor(TColor v) { FForeColor = v; }
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle v) { FStyle = v; }
    // Background clNone, foreground black, solid: the state of a new fill.
    bool IsDefault() const { return FBackColor == clNone && FForeColor == clBlack && FStyle == bsSolid; }

private:
    TColor FBackColor = clNone;
    TColor FForeColor = clBlack;
    TBrushStyle FStyle = bsSolid;
};

class TfrxGradientFill : public TfrxCustomFill
{
    FRX_DECLARE_CLASS(TfrxGradientFill, TfrxCustomFill)
public:
    TfrxGradientFill() = default;
    void Assign(const TfrxPersistent *Source) override;
    void Draw(TfrxCanvas *Canvas, int X, int Y, int X1, int Y1, double ScaleX, double ScaleY) const override;
    QString Diff(const TfrxCustomFill *Reference, const QString &Prefix) const override;
    std::unique_ptr<TfrxCustomFill> Clone() const override;
    // The mean colour: per channel start + MulDiv(127, end - start, 255).
    TColor GetColor() const;

    TColor StartColor() const { return FStartColor; }
    void SetStartColor(TColor v) { FStartColor = v; }
    TColor EndColor() const { return FEndColor; }
    void SetEndColor(TColor v) { FEndColor = v; }
    TfrxGradientStyle GradientStyle() const { return FGradientStyle; }
    void SetGradientStyle(TfrxGradientStyle v) { FGradientStyle = v; }

private:
    TColor FStartColor = clWhite;
    TColor FEndColor = clBlack;
    TfrxGradientStyle FGradientStyle = gsHorizontal;
};

class TfrxGlassFill : public TfrxCustomFill
{
    FRX_DECLARE_CLASS(TfrxGlassFill, TfrxCustomFill)
public:
    TfrxGlassFill() = default;
    void Assign(const TfrxPersistent *Source) override;
    void Draw(TfrxCanvas *Canvas, int X, int Y, int X1, int Y1, double ScaleX, double ScaleY) const override;
    QString Diff(const TfrxCustomFill *Reference, const QString &Prefix) const override;
    std::unique_ptr<TfrxCustomFill> Clone() const override;

    TColor Color() const { return FColor; }
    void SetColor(TColor v) { FColor = v; }
    double Blend() const { return FBlend; }
    // Kept within 0..1.
    void SetBlend(double v);
    bool Hatch() const { return FHatch; }
    void SetHatch(bool v) { FHatch = v; }
    TfrxGlassFillOrientation Orientation() const { return FOrient; }
    void SetOrientation(TfrxGlassFillOrientation v) { FOrient = v; }

    // The light colour: per channel c + round((255 - c) * Blend), at most 255.
    TColor LightColor() const;
    // The colour of the hatch lines: the light colour lowered by 6 on each
    // channel, no channel below 0.
    TColor HatchColor() const;

private:
    TColor FColor = clGray;
    double FBlend = 0.5;
    bool FHatch = false;
    TfrxGlassFillOrientation FOrient = foHorizontal;
};

// A new default fill of a kind; the kind of a fill (null and any fill that is
// not a gradient or glass fill count as ftBrush).
std::unique_ptr<TfrxCustomFill> frxCreateFill(TfrxFillType Kind);
TfrxFillType frxGetFillType(const TfrxCustomFill *Fill);

// ---- Frames ---------------------------------------------------------------------

class TfrxFrame;

class TfrxFrameLine : public TfrxPersistent
{
    FRX_DECLARE_CLASS(TfrxFrameLine, TfrxPersistent)
public:
    explicit TfrxFrameLine(TfrxFrame *Frame) : FFrame(Frame) {}
    // Copies colour, style and width of another line.
    void Assign(const TfrxPersistent *Source) override;

    TfrxFrame *Frame() const { return FFrame; }
    TColor Color() const { return FColor; }
    void SetColor(TColor v) { FColor = v; }
    TfrxFrameStyle Style() const { return FStyle; }
    void SetStyle(TfrxFrameStyle v) { FStyle = v; }
    double Width() const { return FWidth; }
    void SetWidth(double v) { FWidth = v; }

    // Each is stored only when it differs from the owning frame's value.
    bool IsColorStored() const;
    bool IsStyleStored() const;
    bool IsWidthStored() const;

    // " Name.Color=...", " Name.Style=...", " Name.Width=..." of the values
    // that changed: compared with the own frame's value when the frame's
    // property of that name was itself written as changed, else with the
    // reference line.
    QString Diff(const TfrxFrameLine *Reference, const QString &Name, bool ColorChanged, bool StyleChanged,
                 bool WidthChanged) const;

private:
    TfrxFrame *FFrame;
    TColor FColor = clBlack;
    TfrxFrameStyle FStyle = fsSolid;
    double FWidth = 1;
};

class TfrxFrame : public TfrxPersistent
{
    FRX_DECLARE_CLASS(TfrxFrame, TfrxPersistent)
public:
    TfrxFrame();
    ~TfrxFrame() override;
    TfrxFrame(const TfrxFrame &) = delete;
    TfrxFrame &operator=(const TfrxFrame &) = delete;
    // Copies every field and the four lines of another frame.
    void Assign(const TfrxPersistent *Source) override;

    TfrxFrameLine *LeftLine() const { return const_cast<TfrxFrameLine *>(&FLeftLine); }
    TfrxFrameLine *TopLine() const { return const_cast<TfrxFrameLine *>(&FTopLine); }
    TfrxFrameLine *RightLine() const { return const_cast<TfrxFrameLine *>(&FRightLine); }
    TfrxFrameLine *BottomLine() const { return const_cast<TfrxFrameLine *>(&FBottomLine); }
    // The line of a side.
    TfrxFrameLine *Line(TfrxFrameType side) const;

    TColor Color() const { return FColor; }
    // Colour, style and width set the same value on all four lines.
    void SetColor(TColor v);
    bool DropShadow() const { return FDropShadow; }
    void SetDropShadow(bool v) { FDropShadow = v; }
    double ShadowWidth() const { return FShadowWidth; }
    void SetShadowWidth(double v) { FShadowWidth = v; }
    TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor v) { FShadowColor = v; }
    TfrxFrameStyle Style() const { return FStyle; }
    void SetStyle(TfrxFrameStyle v);
    TfrxFrameTypes Typ() const { return FTyp; }
    void SetTyp(TfrxFrameTypes v) { FTyp = TfrxFrameTypes(v & frxAllFrameTypes); }
    bool HasSide(TfrxFrameType side) const { return (FTyp >> side) & 1u; }
    double Width() const { return FWidth; }
    void SetWidth(double v);

    bool IsShadowWidthStored() const;
    bool IsTypStored() const { return FTyp != 0; }
    bool IsWidthStored() const;

    // Shadow and lines around the device rectangle (X, Y) .. (X1, Y1).
    void Draw(TfrxCanvas *Canvas, int X, int Y, int X1, int Y1, double ScaleX, double ScaleY) const;
    // " Frame.Color=..." ... of the properties that differ from Reference
    // (all when Reference is null), then the lines' texts.
    QString Diff(const TfrxFrame *Reference) const;

private:
    void DrawLine(TfrxCanvas *Canvas, TfrxFrameType side, int X, int Y, int X1, int Y1, double ScaleX) const;

    // Held in the frame itself: a text object has one frame, with four lines.
    TfrxFrameLine FLeftLine, FTopLine, FRightLine, FBottomLine;
    TColor FColor = clBlack;
    bool FDropShadow = false;
    double FShadowWidth = 4;
    TColor FShadowColor = clBlack;
    TfrxFrameStyle FStyle = fsSolid;
    TfrxFrameTypes FTyp = 0;
    double FWidth = 1;
};

// Draws a line Width device pixels thick as Width parallel one-pixel lines
// with the canvas's current pen (a Width of 0 counts as 1): offset
// vertically when the line is wider than high, else horizontally, from
// -(Width div 2) to Width div 2 (odd) or Width div 2 - 1 (even). Each copy
// runs up to, not including, its end point (MoveTo/LineTo).
void frxDrawThickLine(TfrxCanvas *Canvas, int X, int Y, int X1, int Y1, int Width);

// Registers the frame and fill classes (persistent helpers, not created by name).
void frxRegisterFrameClasses();
