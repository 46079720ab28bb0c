// The TrueType subsetter on its own: a subset of an installed font draws the
// glyphs it was cut for exactly as the font does; damaged fonts and fonts
// whose licence forbids embedding are refused with the reason.

#include <QPainterPath>
#include <QRawFont>

#include <functional>

#include <gtest/gtest.h>

#include "report/preview/frxTrueTypeSubset.h"
#include "tests/report/preview/font_bytes.h"

using namespace Qt::StringLiterals;

namespace {

// This is a fixed system path. When the file is missing, SetUp skips every test in the fixture
// instead of failing it.
const QString kFontPath = u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"_s;

class TrueTypeSubsetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Font holds the file bytes untouched; each case copies or damages its own copy. Raw is a
        // 48-pixel QRawFont built from the original bytes and serves as the reference.
        Font = frxTestReadFile(kFontPath);
        if (Font.isEmpty())
            GTEST_SKIP() << kFontPath.toStdString() << " is not installed";
        Raw = QRawFont(Font, 48);
        ASSERT_TRUE(Raw.isValid());
    }
    // Maps each character of Text to its glyph index in Raw, so "Aéx7Å" gives five indexes.
    std::vector<std::uint32_t> GlyphsOf(const QString &Text) const
    {
        std::vector<std::uint32_t> r;
        for (const quint32 g : Raw.glyphIndexesForString(Text))
            r.push_back(g);
        return r;
    }
    QByteArray Font;
    QRawFont Raw;
};

} // namespace

TEST_F(TrueTypeSubsetTest, ASubsetDrawsItsGlyphsAsTheFontDoesAndDropsTheOthers)
{
    // "é" and "Å" are composite glyphs in this font: their parts come along.
    const std::vector<std::uint32_t> used = GlyphsOf(u"Aéx7Å"_s);
    ASSERT_EQ(used.size(), 5u);
    QByteArray program;
    QString why;
    ASSERT_TRUE(frxSubsetTrueType(Font, used, program, why)) << why.toStdString();
    // The subset must be smaller than a tenth of the full file. That only holds when the outlines
    // that were not asked for are dropped.
    EXPECT_LT(program.size(), Font.size() / 10);

    const QRawFont subset(program, 48);
    ASSERT_TRUE(subset.isValid());
    for (const std::uint32_t g : used) {
        SCOPED_TRACE(g);
        // Each glyph is compared three ways: path element count, bounding box and advance. A
        // composite glyph that lost its parts would show an empty or different path here.
        const QPainterPath before = Raw.pathForGlyph(g), after = subset.pathForGlyph(g);
        ASSERT_FALSE(before.isEmpty());
        EXPECT_EQ(after.elementCount(), before.elementCount());
        EXPECT_EQ(after.boundingRect(), before.boundingRect());
        const QList<quint32> one{g};
        EXPECT_EQ(subset.advancesForGlyphIndexes(one), Raw.advancesForGlyphIndexes(one));
    }
    // A glyph left out keeps its number but has no outline.
    const std::vector<std::uint32_t> z = GlyphsOf(u"Z"_s);
    ASSERT_EQ(z.size(), 1u);
    EXPECT_FALSE(Raw.pathForGlyph(z[0]).isEmpty());
    // The subset keeps the font's glyph numbering. Z's index is still valid in the subset, but the
    // glyph there has no outline.
    EXPECT_TRUE(subset.pathForGlyph(z[0]).isEmpty());
}

TEST_F(TrueTypeSubsetTest, TheLicenceBitsDecideWhetherAFontIsEmbedded)
{
    struct TCase
    {
        // frxTestSetFsType writes FsType into a copy of the font. Embeds is the return value
        // expected from frxSubsetTrueType.
        std::uint16_t FsType;
        bool Embeds;
    };
    const TCase cases[] = {
        {0x0000, true},  // installable
        {0x0002, false}, // restricted licence
        {0x0004, true},  // preview and print
        {0x0008, true},  // editable
        {0x0200, false}, // bitmaps only
        {0x0204, false},
        {0x0100, true},  // no subsetting: embedded with every outline
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.FsType);
        QByteArray font = Font;
        ASSERT_TRUE(frxTestSetFsType(font, c.FsType));
        QByteArray program;
        QString why;
        EXPECT_EQ(frxSubsetTrueType(font, GlyphsOf(u"A"_s), program, why), c.Embeds);
        // A refused font must leave program empty and an accepted one must fill it, so the
        // emptiness of program always matches the return value.
        EXPECT_EQ(program.isEmpty(), !c.Embeds);
        if (!c.Embeds) {
            EXPECT_TRUE(why.contains(u"licence"_s)) << why.toStdString();
            continue;
        }
        // Only the glyphs drawn, unless the licence wants the whole font.
        const QRawFont embedded(program, 48);
        ASSERT_TRUE(embedded.isValid());
        // With bit 0x0100 set, every outline is kept, so Z still draws even though only A was
        // asked for. Without that bit, Z has no outline.
        EXPECT_EQ(embedded.pathForGlyph(GlyphsOf(u"Z"_s)[0]).isEmpty(), !(c.FsType & 0x0100));
    }
}

TEST_F(TrueTypeSubsetTest, DamagedFontsAreRefusedWithTheirReason)
{
    // These offsets are read once from the intact font. The cases that patch single fields then
    // use them.
    const qsizetype maxp = frxTestTableAt(Font, "maxp");
    const qsizetype glyfEntry = frxTestTableEntry(Font, "glyf");
    const qsizetype loca = frxTestTableAt(Font, "loca");
    // The 16-bit value 50 bytes into head decides whether loca entries are 4 or 2 bytes wide. The
    // "loca going backwards" case relies on it.
    const bool longLoca = frxTestBe16(Font, frxTestTableAt(Font, "head") + 50) != 0;
    struct TCase
    {
        const char *Name;
        std::function<QByteArray(QByteArray)> Damage;
        std::vector<std::uint32_t> Glyphs;
        QString Why;
    };
    const TCase cases[] = {
        {"empty file", [](QByteArray) { return QByteArray(); }, {1}, u"not a TrueType font"_s},
        {"a picture", [](QByteArray) { return QByteArray("\x89PNG\r\n\x1a\n0000000000000000", 24); }, {1},
         u"not a TrueType font"_s},
        {"PostScript outlines",
         [](QByteArray f) {
             f.replace(0, 4, "OTTO");
             return f;
         },
         {1}, u"PostScript outlines"_s},
        {"directory cut short", [](QByteArray f) { return f.left(40); }, {1}, u"table directory"_s},
        {"file cut in half", [](QByteArray f) { return f.left(f.size() / 2); }, {1}, u"past the end of the file"_s},
        {"glyf table longer than the file",
         [&](QByteArray f) {
             // Bytes 12 to 15 of the glyf directory entry get a length close to the largest signed
             // 32-bit value, far past the end of the file.
             frxTestPut32(f, glyfEntry + 12, 0x7FFFFFF0);
             return f;
         },
         {1}, u"\"glyf\" runs past the end"_s},
        {"no glyf table",
         [&](QByteArray f) {
             // Renaming the tag leaves the table's data in place, but no table is named glyf any
             // more.
             f.replace(glyfEntry, 4, "gly_");
             return f;
         },
         {1}, u"no TrueType outlines"_s},
        {"more glyphs than loca holds",
         [&](QByteArray f) {
             // The 16-bit field 4 bytes into maxp becomes 0xFFFF. That claims more glyphs than the
             // loca table has entries for.
             frxTestPut16(f, maxp + 4, 0xFFFF);
             return f;
         },
         {1}, u"loca"_s},
        {"loca going backwards",
         [&](QByteArray f) {
             // Entry 40 is at 40 times the entry width. Zeroing it makes its offset fall below the
             // entry before it.
             const qsizetype at = loca + (longLoca ? 4 : 2) * 40;
             if (longLoca)
                 frxTestPut32(f, at, 0);
             else
                 frxTestPut16(f, at, 0);
             return f;
         },
         {1}, u"outlines overlap"_s},
        {"a glyph past the last", [](QByteArray f) { return f; }, {1, 60000}, u"glyph 60000 is not in the font"_s},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // program starts out non-empty to show that a refusal clears it rather than leaving the
        // old bytes behind.
        QByteArray program = "left over";
        QString why;
        EXPECT_FALSE(frxSubsetTrueType(c.Damage(Font), c.Glyphs, program, why));
        EXPECT_TRUE(program.isEmpty());
        EXPECT_TRUE(why.contains(c.Why)) << why.toStdString();
    }
}
