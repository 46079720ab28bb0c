/*
 * Converts between font pixel heights and point sizes at a given vertical resolution, and turns
 * the current font by selecting a modified copy of it.
 */
#include "platform/frxCanvas.h"

#include <cmath>

int TfrxCanvasFont::PointSize(int ppiY) const
{
    if (ppiY <= 0)
        return 0;
    return int(std::nearbyint(std::abs(double(Height)) * 72.0 / ppiY));
}

void TfrxCanvasFont::SetPointSize(double points, int ppiY)
{
    Height = -int(std::nearbyint(points * ppiY / 72.0));
}

void TfrxCanvas::SetFontOrientation(int tenths)
{
    TfrxCanvasFont f = Font();
    f.Orientation = tenths;
    SetFont(f);
}
