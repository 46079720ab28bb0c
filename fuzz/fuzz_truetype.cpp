// The TrueType subsetter of the PDF writer, from font file bytes: the table
// directory, the tables it reads, composite glyphs and the subset written.
// The first byte is the number of glyph ids that follow (two bytes each, big
// endian), the rest is the font file.
//
// Built from the subsetter's own source and Qt Core only (see
// FuzzTargets.cmake), so ./fuzz.sh truetype is a small build.
#include <QByteArray>
#include <QString>

#include <vector>

#include "fuzz/frxFuzz.h"
#include "report/preview/frxTrueTypeSubset.h"

namespace {

// The outline of a glyph as stored, empty when it has none.
QByteArray outline(const TfrxTrueTypeFont &Font, quint32 Glyph)
{
    const quint32 at = Font.GlyphOffset(Glyph), end = Font.GlyphOffset(Glyph + 1);
    if (end <= at || end > quint32(Font.Glyf.size()))
        return QByteArray();
    return Font.Glyf.mid(at, end - at);
}

bool read(const QByteArray &File, TfrxTrueTypeFont &Font)
{
    TfrxFontTableReader reader;
    QString why;
    return frxReadTrueTypeTables(File, reader, why) && Font.ReadOutlines(reader) &&
           Font.ReadRest(reader) == TfrxTrueTypeFont::TRest::Ok;
}

} // namespace

FRX_FUZZ_TARGET(truetype)
{
    if (Size == 0)
        return;
    const std::size_t count = Data[0];
    if (Size < 1 + 2 * count)
        return;
    std::vector<std::uint32_t> glyphs;
    for (std::size_t i = 0; i < count; ++i)
        glyphs.push_back(std::uint32_t(Data[1 + 2 * i]) << 8 | Data[2 + 2 * i]);
    const QByteArray file = frxFuzzBytes(Data + 1 + 2 * count, Size - 1 - 2 * count);

    QByteArray program;
    QString why;
    if (!frxSubsetTrueType(file, glyphs, program, why)) {
        if (why.isEmpty() || !program.isEmpty())
            __builtin_trap(); // a failure says why and gives nothing
        return;
    }
    // The subset reads back as a font, glyph numbers kept, and every glyph
    // asked for has its outline (padded to four bytes at most) and its
    // advance unchanged.
    TfrxTrueTypeFont source, subset;
    if (!read(file, source) || !read(program, subset))
        __builtin_trap();
    if (subset.NumGlyphs > source.NumGlyphs)
        __builtin_trap();
    for (const std::uint32_t g : glyphs) {
        if (int(g) >= subset.NumGlyphs)
            __builtin_trap();
        const QByteArray before = outline(source, g), after = outline(subset, g);
        if (!after.startsWith(before) || after.size() > before.size() + 3 ||
            QByteArrayView(after).sliced(before.size()).count('\0') != after.size() - before.size())
            __builtin_trap();
        if (subset.Advance(g) != source.Advance(g))
            __builtin_trap();
    }
}
