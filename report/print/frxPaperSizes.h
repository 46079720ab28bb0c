#pragma once

// The built-in table of paper sizes: paper codes (the classic DMPAPER_
// numbering that report files store in PaperSize), portrait sizes in tenths
// of a millimetre, and a name for each.

#include <QtGlobal>

// Paper code of a size given by width and height (no table row).
inline constexpr int frxCustomPaperCode = 256;
// Paper codes that a printer invents for its own sizes start here.
inline constexpr int frxFirstDriverPaperCode = 257;
// Bin code meaning "the printer chooses" (the first entry of every bin list).
inline constexpr int frxDefaultBinCode = 7;

struct TfrxPaperInfo
{
    int Typ;          // paper code
    int X;            // width, tenths of a millimetre (portrait as stored)
    int Y;            // height, tenths of a millimetre
    const char *Name; // English name shown in paper lists
};

inline constexpr int frxPaperCount = 66;
extern const TfrxPaperInfo PaperInfo[frxPaperCount];

// Width and height in millimetres of a table paper; false when the code has
// no row (the values are then left alone).
bool frxGetPaperDimensions(int code, double &width, double &height);

// The table row of a code, or null.
const TfrxPaperInfo *frxFindPaperInfo(int code);

// The code of the first table row whose size, as stored, is within toleranceMm
// of the given size, skipping codes for which `taken` returns true; 0 when
// there is none.
template <typename Taken>
int frxFindPaperCodeBySize(double widthMm, double heightMm, double toleranceMm, Taken taken)
{
    for (const TfrxPaperInfo &p : PaperInfo) {
        const double w = p.X / 10.0, h = p.Y / 10.0;
        const bool fits = (qAbs(w - widthMm) <= toleranceMm && qAbs(h - heightMm) <= toleranceMm);
        if (fits && !taken(p.Typ))
            return p.Typ;
    }
    return 0;
}
