/*
 * Reads TrueType tables through big-endian helpers that check every bound, and writes a subset
 * font program. frxSubsetTrueType drives the work: frxReadTrueTypeTables parses the table
 * directory into a reader closure, ReadOutlines and then ReadRest load and validate the tables,
 * and Subset follows composite glyphs, rebuilds hmtx, loca and glyf, and writes a new directory
 * with checksums. ReadRest must answer Ok before Subset runs, because Subset relies on NumGlyphs,
 * NumHMetrics and loca offsets that never go back. When any step fails, Program stays empty and
 * Why holds the reason.
 */
#include "report/preview/frxTrueTypeSubset.h"
#include "platform/frxFontLicence.h"

#include <algorithm>
#include <cstring>

namespace {

// ---- Big-endian table fields ---------------------------------------------------------------
// Reads past the end give 0: a short table reads as zeros, never as memory
// beyond it.

quint16 u16(const QByteArray &t, qsizetype at)
{
    // Both bytes must lie inside the array, so a field cut off by the end of a table reads as 0 as
    // a whole, not as half a value.
    if (at < 0 || at + 2 > t.size())
        return 0;
    return quint16((quint8(t[at]) << 8) | quint8(t[at + 1]));
}

qint16 s16(const QByteArray &t, qsizetype at) { return qint16(u16(t, at)); }

quint32 u32(const QByteArray &t, qsizetype at)
{
    // The two halves are checked separately: when only the first half fits, the result is its high
    // 16 bits with a zero low half.
    return (quint32(u16(t, at)) << 16) | u16(t, at + 2);
}

void put16(QByteArray &t, qsizetype at, quint16 v)
{
    // There is no bounds check here; every caller writes only inside arrays it has sized itself.
    t[at] = char(v >> 8);
    t[at + 1] = char(v & 0xFF);
}

void put32(QByteArray &t, qsizetype at, quint32 v)
{
    put16(t, at, quint16(v >> 16));
    put16(t, at + 2, quint16(v & 0xFFFF));
}

void append32(QByteArray &t, quint32 v)
{
    t.append(char(v >> 24));
    t.append(char((v >> 16) & 0xFF));
    t.append(char((v >> 8) & 0xFF));
    t.append(char(v & 0xFF));
}

quint32 tableSum(const QByteArray &t)
{
    quint32 sum = 0;
    // The sum adds big-endian 32-bit words, with the last word padded with zeros. For example, a
    // 5-byte table is summed as 8 bytes, two words, where the second word holds one real byte.
    const qsizetype n = (t.size() + 3) & ~qsizetype(3);
    for (qsizetype i = 0; i < n; i += 4) {
        quint32 v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | (i + k < t.size() ? quint8(t[i + k]) : 0u);
        sum += v;
    }
    return sum;
}

} // namespace

// ---- Reading ------------------------------------------------------------------------------------

bool TfrxTrueTypeFont::ReadOutlines(const TfrxFontTableReader &Table)
{
    Head = Table("head");
    Glyf = Table("glyf");
    Loca = Table("loca");
    Hhea = Table("hhea");
    Hmtx = Table("hmtx");
    Maxp = Table("maxp");
    // The minimum sizes cover the fixed fields read later: head at offsets 18 and 50, hhea at 34
    // and maxp at 4.
    return Head.size() >= 54 && !Glyf.isEmpty() && !Loca.isEmpty() && Hhea.size() >= 36 && !Hmtx.isEmpty() &&
           Maxp.size() >= 6;
}

TfrxTrueTypeFont::TRest TfrxTrueTypeFont::ReadRest(const TfrxFontTableReader &Table)
{
    const QByteArray os2 = Table("OS/2");
    // The licence is checked first, so a font that forbids embedding has none of its other tables
    // copied.
    if (frxFontForbidsEmbedding(os2))
        return TRest::NoEmbedding;
    Cvt = Table("cvt ");
    Fpgm = Table("fpgm");
    Prep = Table("prep");
    // Only the header of "post": glyph names are not needed in a PDF and
    // are often the largest table of a font.
    Post = Table("post").left(32);
    if (Post.size() == 32)
        put32(Post, 0, 0x00030000);
    else
        Post.clear();
    Os2 = os2;
    // Units per em are read from head offset 18 and never go below 16.
    Upem = std::max<int>(16, u16(Head, 18));
    // indexToLocFormat: a non-zero value means 32-bit loca entries, and zero means 16-bit entries
    // that hold half the offset.
    LongLoca = s16(Head, 50) != 0;
    NumGlyphs = u16(Maxp, 4);
    // The hhea count is capped by the number of 4-byte entries hmtx can hold, so a count larger
    // than the table cannot send Advance or Subset to metrics that are not there.
    NumHMetrics = std::min<int>(u16(Hhea, 34), int(Hmtx.size() / 4));
    // loca holds one offset per glyph plus one for the end of the last glyph. For example, 100
    // glyphs with short offsets need 202 bytes.
    const qsizetype locaNeed = qsizetype(NumGlyphs + 1) * (LongLoca ? 4 : 2);
    if (NumGlyphs <= 0 || Loca.size() < locaNeed || NumHMetrics <= 0)
        return TRest::Broken;
    // Outlines follow one another: offsets that go back would let a few
    // glyphs claim the whole "glyf" table each, and a subset of them grow
    // without bound.
    for (int g = 0; g < NumGlyphs; ++g)
        if (GlyphOffset(quint32(g) + 1) < GlyphOffset(quint32(g)))
            return TRest::Broken;
    return TRest::Ok;
}

int TfrxTrueTypeFont::Advance(std::uint32_t Glyph) const
{
    if (NumHMetrics <= 0)
        return 0;
    // Glyphs past the long metrics share the last advance. For example, with 3 long metrics glyph
    // 10 reads entry 2, at byte 8.
    const int i = int(std::min<quint32>(Glyph, quint32(NumHMetrics - 1)));
    return u16(Hmtx, qsizetype(i) * 4);
}

std::uint32_t TfrxTrueTypeFont::GlyphOffset(std::uint32_t Glyph) const
{
    // Short loca entries store the offset divided by 2, hence the doubling. An index past the
    // table reads 0 through u16 and u32.
    return LongLoca ? u32(Loca, qsizetype(Glyph) * 4) : quint32(u16(Loca, qsizetype(Glyph) * 2)) * 2;
}

// ---- The subset ---------------------------------------------------------------------------------

QByteArray TfrxTrueTypeFont::Subset(const std::vector<bool> &Used) const
{
    // The used glyphs, glyph 0 and the parts of composite glyphs.
    std::vector<bool> keep = Used;
    // keep is sized to the font's glyph count: entries of Used beyond that count are dropped, and
    // a font that reports 0 glyphs still gets a glyph 0.
    keep.resize(size_t(std::max(NumGlyphs, 1)), false);
    keep[0] = true;
    // A licence that allows embedding only of the whole font: every outline.
    if (u16(Os2, 8) & 0x0100)
        keep.assign(keep.size(), true);
    // A worklist of glyphs whose outlines still have to be scanned for component references; a
    // glyph enters it only when it is first marked as kept.
    std::vector<quint32> todo;
    for (quint32 g = 0; g < keep.size(); ++g)
        if (keep[g])
            todo.push_back(g);
    while (!todo.empty()) {
        const quint32 g = todo.back();
        todo.pop_back();
        const quint32 at = GlyphOffset(g), end = GlyphOffset(g + 1);
        // Skips empty outlines, outlines that lie outside glyf, and simple glyphs (contour count
        // not negative); only composites, which have a negative count, list components.
        if (end <= at || end > quint32(Glyf.size()) || s16(Glyf, at) >= 0)
            continue;
        // Components start after the 10-byte glyph header (contour count and bounding box). Each
        // component begins with 16-bit flags and then a 16-bit glyph index.
        qsizetype p = qsizetype(at) + 10;
        // The guard and the end bound stop a malformed composite from looping forever or reading
        // into the next outline.
        for (int guard = 0; guard < 1000 && p + 4 <= qsizetype(end); ++guard) {
            const quint16 flags = u16(Glyf, p);
            const quint16 part = u16(Glyf, p + 2);
            if (part < keep.size() && !keep[part]) {
                keep[part] = true;
                todo.push_back(part);
            }
            // The argument size depends on ARG_1_AND_2_ARE_WORDS (0x0001): two 16-bit words, or
            // two bytes. The transform follows: one 2.14 scale (0x0008), separate x and y scales
            // (0x0040), or a 2x2 matrix (0x0080).
            p += 4 + ((flags & 0x0001) ? 4 : 2);
            if (flags & 0x0008)
                p += 2;
            else if (flags & 0x0040)
                p += 4;
            else if (flags & 0x0080)
                p += 8;
            // When MORE_COMPONENTS (0x0020) is clear, this component is the last one.
            if (!(flags & 0x0020))
                break;
        }
    }

    // Glyph numbers stay as drawn; the tables end after the last glyph kept,
    // and the metrics of the glyphs left out are zero (they pack to nothing).
    quint32 count = 1;
    for (quint32 g = 0; g < keep.size(); ++g)
        if (keep[g])
            count = g + 1;
    const int longMetrics = std::min<int>(NumHMetrics, int(count));
    // Long metrics take 4 bytes each and the rest 2 bytes. For example, NumHMetrics 3 and count 5
    // give 3*4 + 2*2 = 16 bytes, all zero until filled in.
    QByteArray hmtx(qsizetype(longMetrics) * 4 + qsizetype(count - quint32(longMetrics)) * 2, '\0');
    for (quint32 g = 0; g < count; ++g) {
        if (!keep[g])
            continue;
        if (int(g) < longMetrics) {
            put16(hmtx, qsizetype(g) * 4, u16(Hmtx, qsizetype(g) * 4));
            put16(hmtx, qsizetype(g) * 4 + 2, u16(Hmtx, qsizetype(g) * 4 + 2));
        } else {
            // Past the long metrics (then longMetrics == NumHMetrics): only
            // the side bearing is stored, the advance is the last long one's.
            const qsizetype at = qsizetype(NumHMetrics) * 4 + (qsizetype(g) - NumHMetrics) * 2;
            put16(hmtx, at, u16(Hmtx, at));
        }
    }
    // The last long entry's advance is copied even when that glyph is dropped, because every glyph
    // after it takes its advance from that entry.
    put16(hmtx, qsizetype(longMetrics - 1) * 4, u16(Hmtx, qsizetype(longMetrics - 1) * 4));
    QByteArray hhea = Hhea, maxp = Maxp;
    put16(hhea, 34, quint16(longMetrics));
    // The new glyph count and hhea's numberOfHMetrics match the shortened tables.
    put16(maxp, 4, quint16(count));

    QByteArray glyf, loca;
    for (quint32 g = 0; g < count; ++g) {
        // Each glyph's loca entry is written before its outline is appended, so a dropped glyph
        // gets the same start as the next glyph and therefore a zero-length outline.
        append32(loca, quint32(glyf.size()));
        if (!keep[g])
            continue;
        const quint32 at = GlyphOffset(g), end = GlyphOffset(g + 1);
        if (end > at && end <= quint32(Glyf.size())) {
            glyf.append(Glyf.constData() + at, end - at);
            // Each outline is padded to a multiple of 4 bytes, so every offset in the new loca is
            // a multiple of 4.
            while (glyf.size() % 4)
                glyf.append('\0');
        }
    }
    // A closing entry is needed because count glyphs take count+1 offsets.
    append32(loca, quint32(glyf.size()));
    // Only empty glyphs kept (a text of spaces in a font whose glyph 0 is
    // empty): the table is still written, or the subset would be a font
    // without outlines that readers refuse.
    if (glyf.isEmpty())
        glyf = QByteArray(4, '\0');
    QByteArray head = Head;
    put32(head, 8, 0);     // checkSumAdjustment, set below
    put16(head, 50, 1);    // long offsets

    struct Table
    {
        const char *Tag;
        QByteArray Data;
    };
    // Sorted by tag, as the table directory wants.
    std::vector<Table> tables;
    // Empty tables, such as a missing cvt, fpgm or prep or a dropped post, get no directory entry.
    auto add = [&](const char *tag, const QByteArray &data) {
        if (!data.isEmpty())
            tables.push_back({tag, data});
    };
    add("OS/2", Os2);
    add("cvt ", Cvt);
    add("fpgm", Fpgm);
    add("glyf", glyf);
    add("head", head);
    add("hhea", hhea);
    add("hmtx", hmtx);
    add("loca", loca);
    add("maxp", maxp);
    add("post", Post);
    add("prep", Prep);

    const int n = int(tables.size());
    // power is the largest power of two not above n, and log2 is its exponent. For example, 11
    // tables give 8 and 3, so searchRange is 128 and rangeShift is 11*16 - 128 = 48.
    int power = 1, log2 = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    QByteArray out;
    append32(out, 0x00010000);
    out.append(char(n >> 8)).append(char(n & 0xFF));
    out.append(char((power * 16) >> 8)).append(char((power * 16) & 0xFF));
    out.append(char(log2 >> 8)).append(char(log2 & 0xFF));
    const int range = n * 16 - power * 16;
    out.append(char(range >> 8)).append(char(range & 0xFF));
    // Table data starts after the 12-byte header and one 16-byte entry per table. Each table
    // begins on a 4-byte boundary because of the padding added below.
    quint32 offset = quint32(12 + 16 * n);
    qsizetype headAt = 0;
    for (const Table &t : tables) {
        out.append(t.Tag, 4);
        // head's checksum is taken while its checkSumAdjustment field is still zero, as the
        // standard requires.
        append32(out, tableSum(t.Data));
        append32(out, offset);
        append32(out, quint32(t.Data.size()));
        if (qstrncmp(t.Tag, "head", 4) == 0)
            headAt = offset;
        offset += quint32((t.Data.size() + 3) & ~qsizetype(3));
    }
    for (const Table &t : tables) {
        out.append(t.Data);
        while (out.size() % 4)
            out.append('\0');
    }
    // The standard's checkSumAdjustment is the fixed constant minus the sum of the whole file,
    // computed while the field is still zero; headAt is where head's data starts.
    put32(out, headAt + 8, 0xB1B0AFBAu - tableSum(out));
    return out;
}

// ---- Font files ---------------------------------------------------------------------------------

bool frxReadTrueTypeTables(const QByteArray &File, TfrxFontTableReader &Reader, QString &Why)
{
    qsizetype start = 0;
    const quint32 version = u32(File, 0);
    // A collection header holds the font count at offset 8 and the first font's offset at offset
    // 12; only that first font is read.
    if (version == 0x74746366) { // "ttcf": a collection, its first font
        if (u32(File, 8) == 0) {
            Why = QStringLiteral("the font collection holds no font");
            return false;
        }
        start = qsizetype(u32(File, 12));
    }
    const quint32 sfnt = u32(File, start);
    if (sfnt == 0x4F54544F) { // "OTTO"
        Why = QStringLiteral("the font has PostScript outlines, not TrueType ones");
        return false;
    }
    if (sfnt != 0x00010000 && sfnt != 0x74727565) { // 1.0 or "true"
        Why = QStringLiteral("not a TrueType font file");
        return false;
    }
    const int numTables = u16(File, start + 4);
    // The directory is a 12-byte header plus 16 bytes per table, and it must fit in the file
    // before any entry is read.
    if (start + 12 + qsizetype(numTables) * 16 > File.size()) {
        Why = QStringLiteral("the font's table directory runs past the end of the file");
        return false;
    }
    struct Entry
    {
        char Tag[4];
        qsizetype Offset, Length;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(numTables));
    for (int i = 0; i < numTables; ++i) {
        const qsizetype at = start + 12 + qsizetype(i) * 16;
        Entry e;
        std::memcpy(e.Tag, File.constData() + at, 4);
        e.Offset = qsizetype(u32(File, at + 8));
        e.Length = qsizetype(u32(File, at + 12));
        // The check is written as a subtraction so that a huge offset plus length cannot overflow.
        if (e.Offset > File.size() || e.Length > File.size() - e.Offset) {
            Why = QStringLiteral("the font table \"%1\" runs past the end of the file")
                      .arg(QString::fromLatin1(e.Tag, 4));
            return false;
        }
        entries.push_back(e);
    }
    // The reader captures File and the entries by value, so it stays usable after this call
    // returns. When two entries share a tag, the first one wins.
    Reader = [File, entries = std::move(entries)](const char *Tag) -> QByteArray {
        for (const Entry &e : entries)
            if (std::memcmp(e.Tag, Tag, 4) == 0)
                return QByteArray(File.constData() + e.Offset, e.Length);
        return QByteArray();
    };
    return true;
}

bool frxSubsetTrueType(const QByteArray &File, const std::vector<std::uint32_t> &Glyphs, QByteArray &Program,
                       QString &Why)
{
    Program.clear();
    TfrxFontTableReader reader;
    if (!frxReadTrueTypeTables(File, reader, Why))
        return false;
    TfrxTrueTypeFont font;
    if (!font.ReadOutlines(reader)) {
        Why = QStringLiteral("the font has no TrueType outlines (a table of head, hhea, hmtx, maxp, loca and "
                             "glyf is missing or short)");
        return false;
    }
    switch (font.ReadRest(reader)) {
    case TfrxTrueTypeFont::TRest::Ok:
        break;
    case TfrxTrueTypeFont::TRest::NoEmbedding:
        Why = QStringLiteral("the font's licence does not allow embedding it");
        return false;
    case TfrxTrueTypeFont::TRest::Broken:
        Why = QStringLiteral("the font's loca or hmtx table does not agree with its glyph count, or its "
                             "outlines overlap");
        return false;
    }
    // One flag per glyph of the font; a glyph number at or past the count is refused rather than
    // making the array grow.
    std::vector<bool> used(size_t(font.NumGlyphs), false);
    for (const std::uint32_t g : Glyphs) {
        if (g >= used.size()) {
            Why = QStringLiteral("glyph %1 is not in the font (it has %2 glyphs)").arg(g).arg(font.NumGlyphs);
            return false;
        }
        used[g] = true;
    }
    Program = font.Subset(used);
    return true;
}
