#pragma once

// The TrueType fonts the PDF writer embeds: the tables it needs read from a
// font, the licence check on OS/2 fsType, and the subset program (the font
// file cut down to the glyphs a document used).
//
// The subset keeps glyph numbers as drawn (the PDF shows glyphs by number
// through an identity map), so a subset is the original font with the
// outlines and metrics of unused glyphs emptied and the tables ending after
// the last glyph kept; the parts of composite glyphs are kept with them.
// A font whose licence forbids subsetting (fsType 0x0100) keeps every
// outline; one whose licence forbids embedding is refused
// (platform/frxFontLicence.h). Only the tables a PDF reader draws with are written ("post" without its
// glyph names, no "cmap": the PDF maps codes to glyphs itself).
//
// Fonts come from anywhere, files included: every read is bounds-checked,
// and a font whose tables do not hold together is refused, never read past
// its end. Plain bytes in, bytes out; only Qt Core.
//
//   QByteArray program;
//   QString why;
//   if (!frxSubsetTrueType(fileBytes, {36, 72, 81}, program, why))
//       ... why says what is wrong with the font ...

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// Reads a table of a font by its four-letter tag ("glyf", "OS/2");
// empty when the font has none.
using TfrxFontTableReader = std::function<QByteArray(const char *Tag)>;

// The tables of one TrueType font that a PDF needs, and what they say.
struct TfrxTrueTypeFont
{
    QByteArray Head, Hhea, Hmtx, Maxp, Loca, Glyf, Cvt, Fpgm, Prep, Post, Os2;
    int NumGlyphs = 0, Upem = 1000, NumHMetrics = 0;
    bool LongLoca = false;

    // Reading happens in two steps so that a caller can tell two fonts apart
    // by their "head" before reading the rest.
    // First the outline tables; false when the font has no TrueType outlines.
    bool ReadOutlines(const TfrxFontTableReader &Table);
    enum class TRest
    {
        Ok,
        NoEmbedding, // the licence forbids embedding (or allows bitmaps only)
        Broken,      // the tables contradict each other (or the outlines overlap)
    };
    // Then the licence check and the other tables.
    TRest ReadRest(const TfrxFontTableReader &Table);

    // Advance of a glyph in font units (the last long metric past them).
    int Advance(std::uint32_t Glyph) const;
    // Where a glyph's outline starts in "glyf".
    std::uint32_t GlyphOffset(std::uint32_t Glyph) const;
    // The font program with the outlines of the used glyphs only (by glyph
    // number, glyph 0 always kept). Only for a font ReadRest answered Ok for.
    QByteArray Subset(const std::vector<bool> &Used) const;
};

// The tables of a font file (a TrueType file, or the first font of a
// collection) by tag; false and Why when the table directory is damaged.
bool frxReadTrueTypeTables(const QByteArray &File, TfrxFontTableReader &Reader, QString &Why);

// The subset program of a font file for the glyphs given (glyph 0 is always
// kept). False and Why when the file is not a TrueType font with outlines,
// its licence forbids embedding, its tables are damaged or a glyph is not in
// it.
bool frxSubsetTrueType(const QByteArray &File, const std::vector<std::uint32_t> &Glyphs, QByteArray &Program,
                       QString &Why);
