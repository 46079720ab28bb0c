#pragma once

#include <QColor>
#include <QStringView>

#include <cstdint>
#include <span>

// A colour as stored in report files and used by every drawing operation:
// 0x00BBGGRR (red in the low byte). A value whose high byte is 0xFF names a
// system colour by its index in the low byte. clNone / clTransparent mean
// "no colour": the fill or background is not painted.
using TColor = std::uint32_t;

constexpr TColor frxSysColor(int index) { return 0xFF000000u | TColor(index & 0xFF); }
constexpr bool frxIsSysColor(TColor c) { return (c & 0xFF000000u) == 0xFF000000u; }
constexpr TColor frxRGB(int r, int g, int b)
{
    return TColor(r & 0xFF) | (TColor(g & 0xFF) << 8) | (TColor(b & 0xFF) << 16);
}
constexpr int frxGetR(TColor c) { return int(c & 0xFF); }
constexpr int frxGetG(TColor c) { return int((c >> 8) & 0xFF); }
constexpr int frxGetB(TColor c) { return int((c >> 16) & 0xFF); }

// Plain colours, in the order of the host's colour-name table.
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;

// Not colours: "no colour" and "the default".
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clTransparent = clNone;
constexpr TColor clDefault = 0x20000000;

// System colours (index in the low byte).
constexpr TColor clScrollBar = frxSysColor(0);
constexpr TColor clBackground = frxSysColor(1);
constexpr TColor clActiveCaption = frxSysColor(2);
constexpr TColor clInactiveCaption = frxSysColor(3);
constexpr TColor clMenu = frxSysColor(4);
constexpr TColor clWindow = frxSysColor(5);
constexpr TColor clWindowFrame = frxSysColor(6);
constexpr TColor clMenuText = frxSysColor(7);
constexpr TColor clWindowText = frxSysColor(8);
constexpr TColor clCaptionText = frxSysColor(9);
constexpr TColor clActiveBorder = frxSysColor(10);
constexpr TColor clInactiveBorder = frxSysColor(11);
constexpr TColor clAppWorkSpace = frxSysColor(12);
constexpr TColor clHighlight = frxSysColor(13);
constexpr TColor clHighlightText = frxSysColor(14);
constexpr TColor clBtnFace = frxSysColor(15);
constexpr TColor clBtnShadow = frxSysColor(16);
constexpr TColor clGrayText = frxSysColor(17);
constexpr TColor clBtnText = frxSysColor(18);
constexpr TColor clInactiveCaptionText = frxSysColor(19);
constexpr TColor clBtnHighlight = frxSysColor(20);
constexpr TColor cl3DDkShadow = frxSysColor(21);
constexpr TColor cl3DLight = frxSysColor(22);
constexpr TColor clInfoText = frxSysColor(23);
constexpr TColor clInfoBk = frxSysColor(24);
constexpr TColor clHotLight = frxSysColor(26);
constexpr TColor clGradientActiveCaption = frxSysColor(27);
constexpr TColor clGradientInactiveCaption = frxSysColor(28);
constexpr TColor clMenuHighlight = frxSysColor(29);
constexpr TColor clMenuBar = frxSysColor(30);

// The plain RGB value of a colour: system colours resolve to the classic
// desktop scheme (fixed, so output does not depend on the user's theme);
// clNone and clDefault resolve to themselves.
TColor frxColorToRGB(TColor c);

// A QColor for drawing; clNone gives an invalid QColor (nothing to paint).
QColor frxToQColor(TColor c);

// Back from a QColor (alpha ignored).
TColor frxFromQColor(const QColor &c);

// The named colour constants of the system, in the order of the host's
// colour-name table (52 entries: the 20 plain colours, then the system
// colours with clDefault and clNone among them, alphabetically). Text tags
// (<font color=red>) and the script's graphics constants both read this one
// list.
struct TfrxColorName
{
    const char *Name; // with its "cl" prefix: "clRed", "clBtnFace"
    TColor Color;
};
std::span<const TfrxColorName> frxColorNames();

// The colour named `name` ("clRed", letter case ignored); false when no
// constant has that name.
bool frxColorFromName(QStringView name, TColor &color);
