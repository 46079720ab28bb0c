#pragma once

// The font of a report object: name, size in points / height in pixels,
// character set, colour and style. Heights are pixels at PixelsPerInch (96
// for report objects); a negative height is the character height without
// internal leading, and size = -height * 72 / PixelsPerInch, rounded.

#include <QString>
#include <cstdint>
#include <functional>

#include "platform/frxColor.h"
#include "report/model/frxClassDecl.h"

// Style bits, in this order: bold 1, italic 2, underline 4, strike-out 8.
enum TFontStyle : std::uint8_t { fsBold = 0, fsItalic = 1, fsUnderline = 2, fsStrikeOut = 3 };
using TFontStyles = std::uint8_t; // bit mask
constexpr TFontStyles fsBoldBit = 1, fsItalicBit = 2, fsUnderlineBit = 4, fsStrikeOutBit = 8;

enum TFontPitch : std::uint8_t { fpDefault, fpVariable, fpFixed };

// Character sets used by the system.
constexpr std::uint8_t ANSI_CHARSET = 0;
constexpr std::uint8_t DEFAULT_CHARSET = 1;
constexpr std::uint8_t RUSSIAN_CHARSET = 204;

// The largest font: sizes and heights beyond it are refused (an error line
// when read from a file), so that no drawing ever asks for glyphs of
// absurd sizes.
inline constexpr int frxMaxFontSize = 2000; // points

class TFont : public TfrxPersistent
{
    FRX_DECLARE_CLASS(TFont, TfrxPersistent)
public:
    // "Arial", 10 pt, black, DEFAULT_CHARSET, regular, 96 pixels per inch.
    TFont();
    TFont(const TFont &other);
    TFont &operator=(const TFont &other);

    const QString &Name() const { return FName; }
    void SetName(const QString &v);
    int Size() const;
    // Both raise EfrxError beyond frxMaxFontSize points.
    void SetSize(int points);
    int Height() const { return FHeight; }
    void SetHeight(int pixels);
    std::uint8_t Charset() const { return FCharset; }
    void SetCharset(std::uint8_t v);
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles v);
    bool HasStyle(TFontStyle s) const { return (FStyle >> s) & 1; }
    TFontPitch Pitch() const { return FPitch; }
    void SetPitch(TFontPitch v);
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int v); // keeps the size in points

    // Copies every attribute (not the change handler) and notifies once.
    void Assign(const TfrxPersistent *source) override;
    bool SameAs(const TFont &other) const;

    // Called after every change of an attribute (and once per Assign).
    std::function<void(TFont *)> OnChange;

private:
    void Changed();

    QString FName;
    int FHeight;
    std::uint8_t FCharset;
    TColor FColor;
    TFontStyles FStyle;
    TFontPitch FPitch;
    int FPixelsPerInch;
};

const TfrxEnumType &frxFontStyleType(); // fsBold, fsItalic, fsUnderline, fsStrikeOut
const TfrxEnumType &frxFontPitchType(); // fpDefault, fpVariable, fpFixed
