/*
 * Builds and caches font faces. Get looks the face up in a process-wide map keyed by lower-cased
 * name, bold/italic bits and height, and constructs the face on first request. The constructor
 * reads design metrics from the head, OS/2 and hhea tables and derives the pixel em from the
 * requested height. It caps the raw font at kMaxGlyphEm and carries the rest in FGlyphScale. The
 * inline Advance and GlyphFor fall through to the slow paths here, which fill their pages, or the
 * hashes for code points from U+D800 up, and use a fallback font found through Qt's text layout
 * when the face lacks a character.
 */
#include "platform/frxCanvasFonts.h"

#include <QFont>
#include <QGlyphRun>
#include <QMutex>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <unordered_map>

namespace {

// Reads a big-endian 16-bit value; when both bytes do not fit in the table the result is 0, so
// short or missing tables read as zeros.
quint16 be16(const QByteArray &t, int off)
{
    if (off + 2 > t.size())
        return 0;
    return quint16((quint8(t[off]) << 8) | quint8(t[off + 1]));
}

// Metrics in font units; Upem keeps 2048 when head gives no usable units-per-em.
struct DesignMetrics
{
    int Upem = 2048;
    int Ascent = 0;  // font units, positive
    int Descent = 0; // font units, positive
    int ExtLeading = 0;
    int AvgWidth = 0;
    int MaxWidth = 0;
};

// The design metrics as a Windows-style device uses them: usWinAscent and
// usWinDescent of the OS/2 table; the hhea values when the OS/2 table is missing.
DesignMetrics ReadDesign(const QRawFont &raw)
{
    DesignMetrics m;
    const QByteArray head = raw.fontTable("head");
    const QByteArray os2 = raw.fontTable("OS/2");
    const QByteArray hhea = raw.fontTable("hhea");
    // unitsPerEm sits at byte 18 of head; a zero keeps the default, so the divisions by Upem below
    // never see zero.
    if (head.size() >= 20 && be16(head, 18) > 0)
        m.Upem = be16(head, 18);
    int hAsc = 0, hDesc = 0, hGap = 0;
    if (hhea.size() >= 12) {
        // hhea ascender, descender and lineGap are signed, and the descender is stored negative,
        // so it is negated to be positive like Ascent; advanceWidthMax is at byte 10.
        hAsc = qint16(be16(hhea, 4));
        hDesc = -qint16(be16(hhea, 6));
        hGap = qint16(be16(hhea, 8));
        m.MaxWidth = be16(hhea, 10);
    }
    // usWinAscent and usWinDescent sit at OS/2 bytes 74 and 76. External leading is the amount by
    // which hhea's line exceeds the Win box: for example, 1900+500+0 against 1854+434 gives 112.
    if (os2.size() >= 78 && be16(os2, 74) + be16(os2, 76) > 0) {
        m.Ascent = be16(os2, 74);
        m.Descent = be16(os2, 76);
        m.AvgWidth = qint16(be16(os2, 2));
        m.ExtLeading = std::max(0, hAsc + hDesc + hGap - (m.Ascent + m.Descent));
    } else if (hAsc + hDesc > 0) {
        m.Ascent = hAsc;
        m.Descent = hDesc;
        m.ExtLeading = std::max(0, hGap);
    } else {
        // No tables (a bitmap or synthetic font): take what Qt reports at the em.
        const double scale = m.Upem / std::max(1.0, raw.pixelSize());
        m.Ascent = int(raw.ascent() * scale);
        m.Descent = int(raw.descent() * scale);
    }
    // Half an em stands in when OS/2 gave no positive xAvgCharWidth.
    if (m.AvgWidth <= 0)
        m.AvgWidth = m.Upem / 2;
    return m;
}

QFont MakeQFont(const QString &name, unsigned style, int ppem)
{
    QFont f(name);
    // QFont needs a positive pixel size, so tiny or zero ems become 1.
    f.setPixelSize(std::max(1, ppem));
    f.setBold(style & frxFontBold);
    f.setItalic(style & frxFontItalic);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

int Round(double v) { return int(std::nearbyint(v)); }

struct FaceKey
{
    QString Name;
    unsigned Style;
    int Height;
    bool operator==(const FaceKey &o) const
    {
        return Style == o.Style && Height == o.Height && Name == o.Name;
    }
};
struct FaceKeyHash
{
    size_t operator()(const FaceKey &k) const
    {
        return qHash(k.Name) ^ (size_t(k.Style) << 24) ^ size_t(k.Height) * 2654435761u;
    }
};

QMutex &CacheLock()
{
    static QMutex m;
    return m;
}

} // namespace

TfrxFontFace *TfrxFontFace::Get(const QString &name, unsigned style, int height)
{
    static std::unordered_map<FaceKey, std::unique_ptr<TfrxFontFace>, FaceKeyHash> cache;
    // The last face asked for is asked again most of the time.
    static thread_local struct { QString Name; unsigned Style = ~0u; int Height = 0; TfrxFontFace *Face = nullptr; } last;
    style &= frxFontBold | frxFontItalic; // underline and strike-out are drawn, not faces
    // The fast path compares the name as given, so a differently cased spelling misses here but
    // still finds the shared face in the map. The returned pointer stays valid because entries are
    // never erased from the map.
    if (last.Face && last.Style == style && last.Height == height && last.Name == name)
        return last.Face;
    QMutexLocker lock(&CacheLock());
    // The key holds the lower-cased name, so spellings that differ only in case share one face.
    FaceKey key{name.toLower(), style, height};
    auto it = cache.find(key);
    // The face is built while the lock is held, so two threads asking for the same new face build
    // it only once.
    if (it == cache.end())
        it = cache.emplace(key, std::unique_ptr<TfrxFontFace>(new TfrxFontFace(name, style, height))).first;
    last.Name = name;
    last.Style = style;
    last.Height = height;
    last.Face = it->second.get();
    return last.Face;
}

TfrxFontFace::TfrxFontFace(const QString &name, unsigned style, int height)
    : FName(name), FStyle(style)
{
    // Height 0 asks for the default size of the device (as a 12-pixel em).
    int ppem = height < 0 ? -height : height;
    if (height == 0)
        ppem = 12;
    // This probe at the capped em serves first for reading the design metrics.
    QRawFont probe = QRawFont::fromFont(MakeQFont(name, style, std::clamp(ppem, 1, kMaxGlyphEm)));
    DesignMetrics d = ReadDesign(probe);
    // For a cell height the em is height * Upem / (Ascent + Descent). For example, 16 with Upem
    // 2048 and a 1854+434 box gives 14.3, rounded to 14; the clamp keeps huge heights within int.
    if (height > 0 && d.Ascent + d.Descent > 0) // cell height given: find the em that gives it
        ppem = int(std::clamp(std::nearbyint(double(height) * d.Upem / (d.Ascent + d.Descent)), 1.0,
                              double(std::numeric_limits<int>::max())));
    ppem = std::max(ppem, 1);
    // An em of 4096 uses a 1024-pixel raw font with FGlyphScale 4.
    const int rawPpem = std::min(ppem, kMaxGlyphEm);
    FGlyphScale = double(ppem) / rawPpem;
    // The probe is reused when it already has the capped size; otherwise a second raw font is
    // made.
    if (probe.isValid() && Round(probe.pixelSize()) == rawPpem)
        FRaw = probe;
    else
        FRaw = QRawFont::fromFont(MakeQFont(name, style, rawPpem));
    if (FRaw.isValid() && FRaw.pixelSize() != rawPpem)
        FRaw.setPixelSize(rawPpem);
    if (FRaw.isValid()) {
        // What the face file itself is (Qt reports the requested style for synthetic faces).
        const QByteArray head = FRaw.fontTable("head"), os2 = FRaw.fontTable("OS/2");
        // macStyle is at head byte 44 (bit 0 bold, bit 1 italic), fsSelection at OS/2 byte 62
        // (bits 0 and 9 italic or oblique, bit 5 bold), and usWeightClass at OS/2 byte 4. A
        // missing table reads as 0 here.
        const quint16 mac = be16(head, 44), sel = be16(os2, 62), weight = be16(os2, 4);
        const bool fileItalic = (mac & 2) || (sel & (1 | 512));
        const bool fileBold = (mac & 1) || (sel & 32) || weight >= 600;
        FSynthBold = (style & frxFontBold) && !fileBold;
        FSynthItalic = (style & frxFontItalic) && !fileItalic;
    }
    // Metrics use the full ppem, not the capped one. For example, ppem 14 with 1854/434 over 2048
    // gives ascent 13, descent 3, height 16 and internal leading 2.
    const double k = double(ppem) / d.Upem;
    FMetric.EmSize = ppem;
    FMetric.Ascent = Round(d.Ascent * k);
    FMetric.Descent = Round(d.Descent * k);
    FMetric.Height = FMetric.Ascent + FMetric.Descent;
    FMetric.InternalLeading = FMetric.Height - ppem;
    FMetric.ExternalLeading = Round(d.ExtLeading * k);
    FMetric.AveCharWidth = Round(d.AvgWidth * k);
    FMetric.MaxCharWidth = Round(d.MaxWidth * k);
}

// The design advance is in raw-font pixels, so it is multiplied by FGlyphScale to reach the face's
// size; a failed lookup gives 0.
int TfrxFontFace::ScaledAdvance(const QRawFont &f, quint32 glyph)
{
    const QVector<QPointF> adv = f.advancesForGlyphIndexes(QVector<quint32>{glyph},
                                                           QRawFont::UseDesignMetrics);
    return adv.isEmpty() ? 0 : Round(adv[0].x() * FGlyphScale);
}

const QRawFont *TfrxFontFace::FallbackFor(char32_t c)
{
    // A null result is cached too, so a character no font has is searched for only once.
    auto it = FFallbackOf.find(c);
    if (it != FFallbackOf.end())
        return it.value();
    const QRawFont *result = nullptr;
    // Let Qt's font matching find a family that has the character.
    QTextLayout layout(QString::fromUcs4(&c, 1), MakeQFont(FName, FStyle, Round(FMetric.EmSize / FGlyphScale)));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    for (const QGlyphRun &run : runs) {
        const QRawFont rf = run.rawFont();
        // Glyph 0 is notdef, so a run holding it did not find the character.
        if (!rf.isValid() || run.glyphIndexes().isEmpty() || run.glyphIndexes()[0] == 0)
            continue;
        // Qt stands in for characters no font has with boxes drawn by an
        // engine of its own, which is no font file (no tables, no family
        // name: asking for one crashes).
        if (rf.fontTable("head").isEmpty())
            continue;
        // Fallback raw fonts are shared per family and style, so characters served by one family
        // reuse a single copy.
        const QString family = rf.familyName() + QChar('/') + rf.styleName();
        auto f = FFallbacks.find(family);
        if (f == FFallbacks.end()) {
            auto copy = std::make_shared<QRawFont>(rf);
            copy->setPixelSize(FMetric.EmSize / FGlyphScale);
            f = FFallbacks.insert(family, copy);
        }
        // Only the first usable run is considered, and it counts only if that font reports the
        // character.
        if (f.value()->supportsCharacter(c))
            result = f.value().get();
        break;
    }
    FFallbackOf.insert(c, result);
    return result;
}

TfrxFontFace::Glyph TfrxFontFace::SlowGlyphFor(char32_t c)
{
    // Below U+D800 the inline GlyphFor has already checked the page; only code points from U+D800
    // up are looked up in the hash here.
    if (c >= 0xD800) {
        auto it = FGlyphs.find(c);
        if (it != FGlyphs.end())
            return it.value();
    }
    Glyph g{&FRaw, 0};
    if (FRaw.isValid()) {
        const QVector<quint32> idx = FRaw.glyphIndexesForString(QString::fromUcs4(&c, 1));
        if (!idx.isEmpty())
            g.Index = idx[0];
        // Characters below 32 skip the fallback search and keep the face's glyph 0.
        if (g.Index == 0 && c >= 32) {
            if (const QRawFont *fb = FallbackFor(c)) {
                const QVector<quint32> fi = fb->glyphIndexesForString(QString::fromUcs4(&c, 1));
                if (!fi.isEmpty() && fi[0] != 0)
                    g = Glyph{fb, fi[0]};
            }
        }
        if (g.Font->isValid())
            g.Ink = g.Font->boundingRect(g.Index);
    }
    // The stored Font is never null (FRaw or a fallback), which marks the entry as known so
    // GlyphFor no longer comes here.
    if (c < 0xD800) {
        auto &page = FGlyphPages[c >> 8];
        if (!page)
            page.reset(new Glyph[256]); // Font null: not yet known
        page[c & 0xFF] = g;
    } else {
        FGlyphs.insert(c, g);
    }
    return g;
}

int TfrxFontFace::SlowAdvance(const QChar *s, int i, int n)
{
    const QChar ch = s[i];
    char32_t c = ch.unicode();
    if (ch.isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate())
        return 0; // measured with its high surrogate
    // A valid pair is measured as one code point on its high unit, e.g. U+D83D U+DE00 as U+1F600.
    if (ch.isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate())
        c = QChar::surrogateToUcs4(ch, s[i + 1]);
    if (c >= 0xD800) {
        auto it = FOther.find(c);
        if (it != FOther.end())
            return it.value();
    }
    int a = 0;
    // Control characters and faces without a valid raw font advance 0.
    if (c >= 32 && FRaw.isValid()) {
        const Glyph g = GlyphFor(c);
        a = ScaledAdvance(*g.Font, g.Index);
    }
    if (c < 0xD800) {
        auto &page = FPages[c >> 8];
        if (!page) {
            // Pages start at -1, so the inline Advance can tell an unknown entry from a cached 0.
            page.reset(new std::int32_t[256]);
            std::fill(page.get(), page.get() + 256, -1);
        }
        page[c & 0xFF] = a;
    } else
        FOther.insert(c, a);
    return a;
}

// A surrogate pair adds its advance once, because its low unit counts 0.
int TfrxFontFace::Width(const QChar *s, int n)
{
    int w = 0;
    for (int i = 0; i < n; ++i)
        w += Advance(s, i, n);
    return w;
}
