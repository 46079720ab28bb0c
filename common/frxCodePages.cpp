/*
 * Converts between 8-bit text and UTF-16 for a fixed set of code pages. UTF-8 and Latin-1 go
 * through Qt's own conversions. The two Windows pages use a 128-entry table for bytes 0x80..0xFF,
 * and lower bytes pass through as ASCII. Converting back uses a 65536-entry reverse table per
 * page, built once on first use; a character with no byte becomes '?' and the loss is reported
 * through `lossless`. Any other code page raises EfrxError.
 */
#include "common/frxCodePages.h"

#include "common/frxErrors.h"

#include <array>
#include <cstdint>
#include <memory>

namespace {

// Upper halves (bytes 0x80..0xFF) of the built-in Windows code pages.
constexpr std::array<char16_t, 128> kCP1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// In 1252 the bytes 0xA0..0xFF stand for the code points of the same value, so only the first 32
// entries need a list; the second loop fills the rest (index 32 gives 0xA0).
constexpr std::array<char16_t, 128> makeCP1252()
{
    std::array<char16_t, 128> t{};
    constexpr char16_t low[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    for (int i = 0; i < 32; ++i)
        t[i] = low[i];
    for (int i = 32; i < 128; ++i)
        t[i] = char16_t(0x80 + i);
    return t;
}
// Built at compile time from the function above.
constexpr std::array<char16_t, 128> kCP1252 = makeCP1252();

// Null means the page has no byte table: UTF-8, Latin-1 and unknown pages all get null, and
// callers branch on it.
const std::array<char16_t, 128> *upperHalf(int codePage)
{
    switch (codePage) {
    case frxCP_Cyrillic: return &kCP1251;
    case frxCP_Western: return &kCP1252;
    default: return nullptr;
    }
}

// Reverse table of a code page: UTF-16 unit -> byte, 0 = no byte (U+0000
// itself is handled before the lookup).
struct ReverseTable
{
    std::unique_ptr<uint8_t[]> map;
    // One entry per UTF-16 unit, so a lookup indexes directly with no range check. The "()"
    // zero-fills every entry; ASCII 1..127 then maps to itself, and each upper-half code point
    // maps to its byte.
    explicit ReverseTable(const std::array<char16_t, 128> &upper)
        : map(new uint8_t[65536]())
    {
        for (int i = 1; i < 128; ++i)
            map[i] = uint8_t(i);
        for (int i = 0; i < 128; ++i)
            map[upper[i]] = uint8_t(0x80 + i);
    }
};

// Only reached for pages that upperHalf knows, so anything but Cyrillic is Western. Each table is
// a function-local static, built on the first call and kept for the rest of the program.
const uint8_t *reverseTable(int codePage)
{
    if (codePage == frxCP_Cyrillic) {
        static const ReverseTable t(kCP1251);
        return t.map.get();
    }
    static const ReverseTable t(kCP1252);
    return t.map.get();
}

[[noreturn]] void unsupported(int codePage)
{
    throw EfrxError(QStringLiteral("Code page %1 is not supported").arg(codePage));
}

} // namespace

bool frxIsCodePageSupported(int codePage)
{
    return codePage == frxCP_Cyrillic || codePage == frxCP_Western || codePage == frxCP_Latin1
        || codePage == frxCP_UTF8;
}

// Each byte becomes exactly one UTF-16 unit, so the result has as many units as there are bytes,
// with bytes below 0x80 taken as ASCII.
QString frxAnsiToWide(QByteArrayView bytes, int codePage)
{
    if (codePage == frxCP_UTF8)
        return QString::fromUtf8(bytes);
    if (codePage == frxCP_Latin1)
        return QString::fromLatin1(bytes);
    const std::array<char16_t, 128> *upper = upperHalf(codePage);
    if (!upper)
        unsupported(codePage);

    const qsizetype n = bytes.size();
    const auto *src = reinterpret_cast<const unsigned char *>(bytes.data());
    QString result(n, Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(result.data());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = src[i];
        dst[i] = c < 0x80 ? char16_t(c) : (*upper)[c - 0x80];
    }
    return result;
}

QByteArray frxWideToAnsi(QStringView text, int codePage, bool *lossless)
{
    bool exact = true;
    QByteArray result;
    // The conversion itself is left to Qt; this loop only looks for an unpaired surrogate to set
    // `lossless`, and it stops at the first one.
    if (codePage == frxCP_UTF8) {
        for (qsizetype i = 0; i < text.size() && exact; ++i) {
            const QChar c = text[i];
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            else if (c.isSurrogate())
                exact = false;
        }
        result = text.toUtf8();
    } else if (codePage == frxCP_Latin1 || upperHalf(codePage)) {
        // Latin-1 needs no table, because units below 0x100 are their own byte.
        const uint8_t *map = codePage == frxCP_Latin1 ? nullptr : reverseTable(codePage);
        const qsizetype n = text.size();
        const char16_t *src = text.utf16();
        // Sized for one byte per unit. `out` falls behind `i` when a surrogate pair is replaced by
        // a single '?', hence the truncate at the end.
        result.resize(n);
        char *dst = result.data();
        qsizetype out = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = src[i];
            if (c < 0x80) {
                dst[out++] = char(c);
                continue;
            }
            uint8_t b = 0;
            if (map)
                b = map[c];
            else if (c < 0x100)
                b = uint8_t(c);
            // A 0 from the reverse table means no byte, because U+0000 never gets here: the ASCII
            // branch above takes it.
            if (b == 0) {
                exact = false;
                b = '?';
                // A surrogate pair is one character: one replacement.
                if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(src[i + 1]))
                    ++i;
            }
            dst[out++] = char(b);
        }
        result.truncate(out);
    } else {
        unsupported(codePage);
    }
    if (lossless)
        *lossless = exact;
    return result;
}
