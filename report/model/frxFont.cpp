/*
 * Keeps a report font's attributes and converts between its size in points and its stored height
 * in pixels at the font's own pixels-per-inch. Each setter ignores or refuses bad input, returns
 * early when the value is unchanged, and otherwise calls Changed, which forwards to OnChange if
 * one is set. Height is the stored quantity; Size is computed from it on every read, and
 * SetPixelsPerInch recomputes the height so the point size stays put. Assign and operator= copy
 * every attribute but not the handler, and they always notify the target.
 */
#include "report/model/frxFont.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/frxErrors.h"

namespace {

// The pixel height of a size; sizes are bounded (SetSize), so the result fits.
int heightFromSize(int size, int ppi)
{
    // Example: 10 points at 96 ppi is 10 * 96 / 72 = 13.33, rounded to 13, giving -13.
    return -int(std::nearbyint(double(size) * ppi / 72.0));
}

// The largest height in pixels of a font of frxMaxFontSize points.
std::int64_t maxHeight(int ppi)
{
    // Rounded up so the height heightFromSize gives for frxMaxFontSize points still passes
    // SetHeight's check: at 96 ppi, 2000 * 96 / 72 = 2666.67 gives 2667.
    return std::int64_t(std::ceil(double(frxMaxFontSize) * ppi / 72.0));
}

} // namespace

FRX_IMPLEMENT_PERSISTENT(TFont, TfrxPersistent)

void TFont::DeclareProperties(TfrxDeclare<TFont> &d)
{
    d.Ord("Charset", &TFont::Charset, &TFont::SetCharset).Type(QStringLiteral("TFontCharset"));
    d.Color("Color", &TFont::Color, &TFont::SetColor);
    // The height is stored and read back at the font's current PixelsPerInch, which is not itself
    // a declared property.
    d.Ord("Height", &TFont::Height, &TFont::SetHeight);
    d.Str("Name", &TFont::Name, &TFont::SetName).Type(QStringLiteral("TFontName"));
    d.Ord("Pitch", &TFont::Pitch, &TFont::SetPitch).Enum(frxFontPitchType()).Default(fpDefault);
    // The size is derived from the height: readable and writable, never stored.
    d.Ord("Size", &TFont::Size, &TFont::SetSize).Stored([](const TFont &) { return false; });
    d.Ord("Style", &TFont::Style, &TFont::SetStyle).Set(frxFontStyleType(), QStringLiteral("TFontStyles"));
}

const TfrxEnumType &frxFontStyleType()
{
    static const TfrxEnumType t{QStringLiteral("TFontStyle"),
                                {QStringLiteral("fsBold"), QStringLiteral("fsItalic"),
                                 QStringLiteral("fsUnderline"), QStringLiteral("fsStrikeOut")}};
    return t;
}

const TfrxEnumType &frxFontPitchType()
{
    static const TfrxEnumType t{
        QStringLiteral("TFontPitch"),
        {QStringLiteral("fpDefault"), QStringLiteral("fpVariable"), QStringLiteral("fpFixed")}};
    return t;
}

TFont::TFont()
    : FName(QStringLiteral("Arial")), FHeight(heightFromSize(10, 96)), FCharset(DEFAULT_CHARSET), FColor(clBlack),
      FStyle(0), FPitch(fpDefault), FPixelsPerInch(96)
{
}

// OnChange is left empty, so a copy does not report to the original's handler.
TFont::TFont(const TFont &other)
    : TfrxPersistent(), FName(other.FName), FHeight(other.FHeight), FCharset(other.FCharset),
      FColor(other.FColor), FStyle(other.FStyle), FPitch(other.FPitch), FPixelsPerInch(other.FPixelsPerInch)
{
}

TFont &TFont::operator=(const TFont &other)
{
    // Goes through Assign, so the target keeps its own OnChange, which fires once, even on
    // self-assignment.
    Assign(&other);
    return *this;
}

void TFont::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TFont::SetName(const QString &v)
{
    // An empty name is ignored, so a name cannot be cleared.
    if (v.isEmpty() || v == FName)
        return;
    FName = v;
    Changed();
}

int TFont::Size() const
{
    // Inverse of heightFromSize: -13 at 96 ppi gives -(-13 * 72 / 96) = 9.75, rounded to 10.
    return -int(std::nearbyint(double(FHeight) * 72.0 / FPixelsPerInch));
}

void TFont::SetSize(int points)
{
    // Negative sizes down to -frxMaxFontSize are accepted and give a positive height.
    if (points > frxMaxFontSize || points < -frxMaxFontSize)
        throw EfrxError(QStringLiteral("A font of %1 points is larger than the largest, %2 points")
                            .arg(points)
                            .arg(frxMaxFontSize));
    SetHeight(heightFromSize(points, FPixelsPerInch));
}

void TFont::SetHeight(int pixels)
{
    // Compared in 64 bits so std::abs of the most negative int cannot overflow.
    if (std::abs(std::int64_t(pixels)) > maxHeight(FPixelsPerInch))
        throw EfrxError(QStringLiteral("A font %1 pixels high is larger than the largest, %2 points")
                            .arg(pixels)
                            .arg(frxMaxFontSize));
    if (pixels == FHeight)
        return;
    FHeight = pixels;
    Changed();
}

void TFont::SetCharset(std::uint8_t v)
{
    if (v == FCharset)
        return;
    FCharset = v;
    Changed();
}

void TFont::SetColor(TColor v)
{
    if (v == FColor)
        return;
    FColor = v;
    Changed();
}

void TFont::SetStyle(TFontStyles v)
{
    // Only the four style bits are kept, before the comparison.
    v &= 0x0F;
    if (v == FStyle)
        return;
    FStyle = v;
    Changed();
}

void TFont::SetPitch(TFontPitch v)
{
    if (v == FPitch)
        return;
    FPitch = v;
    Changed();
}

void TFont::SetPixelsPerInch(int v)
{
    if (v <= 0 || v == FPixelsPerInch)
        return;
    // The size is taken at the old resolution and clamped, then converted at the new one without
    // SetHeight's check; with the resolution capped at 100000 the height stays within int range
    // (2000 * 100000 / 72 is about 2.8 million).
    const int size = std::clamp(Size(), -frxMaxFontSize, frxMaxFontSize);
    FPixelsPerInch = std::min(v, 100000);
    FHeight = heightFromSize(size, FPixelsPerInch);
    Changed();
}

void TFont::Assign(const TfrxPersistent *source)
{
    const TFont *f = frx_cast<TFont>(source);
    if (!f) {
        TfrxPersistent::Assign(source);
        return;
    }
    // Fields are set directly, so only the one notification below follows; PixelsPerInch travels
    // with the height so the height keeps its meaning.
    if (f != this) {
        FName = f->FName;
        FPixelsPerInch = f->FPixelsPerInch;
        FHeight = f->FHeight;
        FCharset = f->FCharset;
        FColor = f->FColor;
        FStyle = f->FStyle;
        FPitch = f->FPitch;
    }
    Changed();
}

bool TFont::SameAs(const TFont &other) const
{
    // PixelsPerInch is not compared, so equal heights at different resolutions count as the same
    // font.
    return FName == other.FName && FHeight == other.FHeight && FCharset == other.FCharset &&
           FColor == other.FColor && FStyle == other.FStyle && FPitch == other.FPitch;
}
