#pragma once

// Font faces for the canvases and the text layout: a font at one pixel size, with
// its design metrics, a cached advance table and per-character fallback to a font
// that has the character. Faces are cached for the life of the program and shared;
// use them from one thread at a time (the text layout's lock covers its use).

#include "platform/frxCanvas.h"

#include <QHash>
#include <QRawFont>
#include <QString>
#include <QVector>
#include <array>
#include <memory>

class TfrxFontFace
{
public:
    // The face for a font name, style and pixel height (negative: em height,
    // positive: cell height), unrotated. Never null.
    static TfrxFontFace *Get(const QString &name, unsigned style, int height);
    static TfrxFontFace *Get(const TfrxCanvasFont &font) { return Get(font.Name, font.Style, font.Height); }

    const TfrxTextMetric &Metric() const { return FMetric; }
    int EmSize() const { return FMetric.EmSize; }

    // Integer advance of one UTF-16 unit at this size (design advance scaled and
    // rounded; a low surrogate counts 0, its pair is measured on the high one).
    int Advance(const QChar *s, int i, int n)
    {
        const char16_t c = s[i].unicode();
        if (c < 0xD800) {
            if (const std::int32_t *page = FPages[c >> 8].get()) {
                const std::int32_t a = page[c & 0xFF];
                if (a >= 0)
                    return a;
            }
        }
        return SlowAdvance(s, i, n);
    }
    // Sum of the advances of s[0..n-1].
    int Width(const QChar *s, int n);

    // Glyph drawing support: the raw font that has character c (the face's own font
    // or a fallback), its glyph index, and the glyph's ink box in the raw font's
    // pixels relative to the origin on the baseline (y grows downwards; empty for
    // a blank glyph). The canvas uses the box to leave out a clip that would cut
    // nothing.
    struct Glyph
    {
        const QRawFont *Font = nullptr;
        quint32 Index = 0;
        QRectF Ink = QRectF();
    };
    Glyph GlyphFor(char32_t c)
    {
        if (c < 0xD800) {
            if (const Glyph *page = FGlyphPages[c >> 8].get()) {
                const Glyph &g = page[c & 0xFF];
                if (g.Font)
                    return g;
            }
        }
        return SlowGlyphFor(c);
    }
    // The raw fonts (Raw() and those of GlyphFor) are at most kMaxGlyphEm
    // pixels: a font engine asked for glyphs of a hundred thousand pixels
    // rasterises or caches them at that size (gigabytes for one character),
    // and Qt refuses such sizes anyway. A larger face draws its glyphs from
    // the raw font scaled by GlyphScale(); Raw()'s own metrics are in the
    // raw font's pixels too.
    static constexpr int kMaxGlyphEm = 1024;
    const QRawFont &Raw() const { return FRaw; }
    double GlyphScale() const { return FGlyphScale; }
    bool Bold() const { return FStyle & frxFontBold; }
    bool Italic() const { return FStyle & frxFontItalic; }
    // The style was asked for but the family has no such face: drawing emulates it.
    bool SyntheticBold() const { return FSynthBold; }
    bool SyntheticItalic() const { return FSynthItalic; }

private:
    TfrxFontFace(const QString &name, unsigned style, int height);
    int SlowAdvance(const QChar *s, int i, int n);
    Glyph SlowGlyphFor(char32_t c);
    const QRawFont *FallbackFor(char32_t c);
    int ScaledAdvance(const QRawFont &f, quint32 glyph);

    QString FName;
    unsigned FStyle;
    QRawFont FRaw;
    double FGlyphScale = 1; // em of the face / em of FRaw
    bool FSynthBold = false, FSynthItalic = false;
    TfrxTextMetric FMetric;
    // Advances of U+0000..U+D7FF in pages of 256, allocated on first use; -1 = not yet known.
    std::array<std::unique_ptr<std::int32_t[]>, 0xD8> FPages;
    QHash<char32_t, int> FOther;          // advances of other code points
    // Glyphs of U+0000..U+D7FF in pages of 256, allocated on first use (a null
    // Font: not yet known); other code points in the hash.
    std::array<std::unique_ptr<Glyph[]>, 0xD8> FGlyphPages;
    QHash<char32_t, Glyph> FGlyphs;
    QHash<QString, std::shared_ptr<QRawFont>> FFallbacks; // by family name
    QHash<char32_t, const QRawFont *> FFallbackOf;
};
