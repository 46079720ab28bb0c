#pragma once

#include <QChar>
#include <QRect>
#include <QRegion>

class TfrxFontFace;

// Small pieces of text-run and clip geometry that every canvas drawing a
// text run needs (the painter canvas and the PDF writer's page canvas).

// The advances of a text run into adv (n values): the given ones, or the
// face's own plus the extra character spacing; the low half of a surrogate
// pair advances 0. Answers their sum.
int frxRunAdvances(TfrxFontFace *face, const QChar *s, int n, const int *given, int charExtra, int *adv);

// The x of each character of a text run from its advances: in logical order,
// or in the visual order of a right-to-left reading (units of
// frxRtlVisualOrder). xpos holds n values.
void frxGlyphXPositions(const QChar *s, int n, const int *adv, bool rightToLeft, int *xpos);

// The underline and strike-out of a text run (as the font style asks) in the
// run's own coordinates: base is the baseline, total the run's width,
// glyphScale the scale of the face's glyphs. Null rectangles when not asked.
void frxRunDecorations(TfrxFontFace *face, unsigned style, double glyphScale, double base, int total,
                       QRect &underline, QRect &strikeOut);

// True when the rectangle lies wholly inside the region.
bool frxRegionHolds(const QRegion &region, const QRect &r);
