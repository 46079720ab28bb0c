#pragma once

// The licence a TrueType font carries in its OS/2 table (the fsType bits):
// whether a document may carry the font program. The PDF writer refuses to
// embed such a font, and a canvas drawing into a PDF draws its glyphs as
// outlines instead. Plain bytes in; only Qt Core, so that programs built
// from a few sources (the font fuzz target) can use it.
//
//   if (frxFontForbidsEmbedding(rawFont.fontTable("OS/2")))
//       ... draw the glyphs as filled outlines ...

#include <QByteArray>

// True when the fsType of an OS/2 table forbids embedding the font in a
// document: a restricted licence (the low four bits are exactly 2), or
// bitmap embedding only (0x0200), which a document of outlines cannot
// honour. A missing or short table allows embedding (reads as 0).
bool frxFontForbidsEmbedding(const QByteArray &Os2);
