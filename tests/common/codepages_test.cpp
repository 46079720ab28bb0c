// 8-bit code page conversion.
#include "common/frxCodePages.h"
#include "common/frxErrors.h"

#include <gtest/gtest.h>

namespace {

struct ByteCase
{
    int codePage;
    unsigned char byte;
    char16_t wide;
};

// Each case is checked both ways. Decoding the one byte must give exactly one UTF-16 unit equal to
// wide, and encoding that unit must give back the same byte with the lossless flag set.
TEST(CodePages, KnownBytesMapBothWays)
{
    const ByteCase cases[] = {
        {1251, 0xC0, u'А'}, {1251, 0xFF, u'я'}, {1251, 0xA8, u'Ё'}, {1251, 0xB8, u'ё'},
        {1251, 0xB9, u'№'}, {1251, 0x88, u'€'}, {1251, 0xA5, u'Ґ'}, {1251, 0x41, u'A'},
        {1252, 0x80, u'€'}, {1252, 0x9F, u'Ÿ'}, {1252, 0xE9, u'é'}, {1252, 0x8A, u'Š'},
        {28591, 0xE9, u'é'}, {28591, 0x80, char16_t(0x80)},
    };
    for (const ByteCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "cp " << c.codePage << " byte " << int(c.byte));
        // Bytes above 0x7F become negative char values here, and QByteArray(1, b) holds the same
        // bits, so the comparison is by byte.
        const char b = char(c.byte);
        const QString wide = frxAnsiToWide(QByteArrayView(&b, 1), c.codePage);
        ASSERT_EQ(wide.size(), 1);
        EXPECT_EQ(wide[0].unicode(), c.wide);
        // The flag starts false, so only a call that sets it true passes.
        bool lossless = false;
        EXPECT_EQ(frxWideToAnsi(wide, c.codePage, &lossless), QByteArray(1, b));
        EXPECT_TRUE(lossless);
    }
}

// All 256 byte values go through each code page in one buffer. Getting 256 units and the same
// buffer back means no two bytes decode to the same character.
TEST(CodePages, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    for (int cp : {1251, 1252, 28591}) {
        SCOPED_TRACE(cp);
        const QString wide = frxAnsiToWide(all, cp);
        ASSERT_EQ(wide.size(), 256);
        bool lossless = false;
        EXPECT_EQ(frxWideToAnsi(wide, cp, &lossless), all);
        EXPECT_TRUE(lossless);
    }
}

TEST(CodePages, CyrillicTextThroughTheSystemCodePage)
{
    // Both calls use their default code page. Each character must take exactly one byte and come
    // back unchanged, which this text needs for its Cyrillic letters, "Ё" and "№".
    const QString text = QStringLiteral("Свидетельство о профессии водителя №1, Ёлка");
    const QByteArray bytes = frxWideToAnsi(text);
    EXPECT_EQ(bytes.size(), text.size());
    EXPECT_EQ(frxAnsiToWide(bytes), text);
}

TEST(CodePages, CharactersWithoutAByteBecomeOneQuestionMark)
{
    struct Case { int cp; QString text; QByteArray expected; };
    const Case cases[] = {
        {1251, QStringLiteral("a日b"), "a?b"},
        {1252, QStringLiteral("Жé"), "?\xE9"},
        {28591, QStringLiteral("€"), "?"},
        {1251, QString::fromUcs4(U"x\U0001F600y"), "x?y"},  // a surrogate pair is one character
    };
    for (const Case &c : cases) {
        // The flag starts true here, so the call must clear it. A character with no byte becomes
        // one '?', and in the last case a surrogate pair counts as one character, not two.
        bool lossless = true;
        EXPECT_EQ(frxWideToAnsi(c.text, c.cp, &lossless), c.expected) << c.cp;
        EXPECT_FALSE(lossless);
    }
}

TEST(CodePages, Utf8)
{
    const QString text = QString::fromUcs4(U"Ж\U0001F600");
    bool lossless = false;
    const QByteArray bytes = frxWideToAnsi(text, 65001, &lossless);
    EXPECT_TRUE(lossless);
    EXPECT_EQ(bytes, text.toUtf8());
    EXPECT_EQ(frxAnsiToWide(bytes, 65001), text);
    // A lone 0xD800 surrogate has no UTF-8 form, so the flag must be cleared even though bytes are
    // still returned.
    frxWideToAnsi(QString(QChar(0xD800)), 65001, &lossless);
    EXPECT_FALSE(lossless);
}

// 866 is not supported. Both directions throw EfrxError, and the message must name the code page
// number.
TEST(CodePages, UnknownCodePageIsAnError)
{
    EXPECT_FALSE(frxIsCodePageSupported(866));
    EXPECT_TRUE(frxIsCodePageSupported(1251));
    EXPECT_THROW(frxAnsiToWide("abc", 866), EfrxError);
    EXPECT_THROW(frxWideToAnsi(u"abc", 866), EfrxError);
    try {
        frxAnsiToWide("abc", 866);
    } catch (const EfrxError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("866"))) << e.what();
    }
}

} // namespace
