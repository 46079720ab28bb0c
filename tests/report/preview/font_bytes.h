#pragma once

// Installed TrueType fonts changed at test time: a family renamed (to make a
// family with one style only, or a second copy of a font), the licence bits
// set, a table field patched. Changes keep every length, and the table
// checksums are brought up to date.

#include <QByteArray>
#include <QFile>
#include <QFontDatabase>
#include <QString>

#include <cstdint>

inline std::uint16_t frxTestBe16(const QByteArray &b, qsizetype at)
{
    return std::uint16_t((std::uint8_t(b[at]) << 8) | std::uint8_t(b[at + 1]));
}

inline std::uint32_t frxTestBe32(const QByteArray &b, qsizetype at)
{
    return (std::uint32_t(frxTestBe16(b, at)) << 16) | frxTestBe16(b, at + 2);
}

inline void frxTestPut16(QByteArray &b, qsizetype at, std::uint16_t v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v & 0xFF);
}

inline void frxTestPut32(QByteArray &b, qsizetype at, std::uint32_t v)
{
    frxTestPut16(b, at, std::uint16_t(v >> 16));
    frxTestPut16(b, at + 2, std::uint16_t(v & 0xFFFF));
}

// The directory entry of a table (its offset in the file), -1 without one.
inline qsizetype frxTestTableEntry(const QByteArray &Font, const char *Tag)
{
    const int n = frxTestBe16(Font, 4);
    for (int i = 0; i < n; ++i)
        if (Font.mid(12 + 16 * i, 4) == QByteArray(Tag, 4))
            return 12 + 16 * i;
    return -1;
}

inline qsizetype frxTestTableAt(const QByteArray &Font, const char *Tag)
{
    const qsizetype e = frxTestTableEntry(Font, Tag);
    return e < 0 ? -1 : qsizetype(frxTestBe32(Font, e + 8));
}

// Recomputes the checksum of every table after a change.
inline void frxTestFixChecksums(QByteArray &Font)
{
    const int n = frxTestBe16(Font, 4);
    for (int i = 0; i < n; ++i) {
        const qsizetype e = 12 + 16 * i;
        const qsizetype at = frxTestBe32(Font, e + 8), len = frxTestBe32(Font, e + 12);
        std::uint32_t sum = 0;
        for (qsizetype k = 0; k < len; k += 4) {
            std::uint32_t v = 0;
            for (int j = 0; j < 4; ++j)
                v = (v << 8) | (k + j < len && at + k + j < Font.size() ? std::uint8_t(Font[at + k + j]) : 0u);
            sum += v;
        }
        if (Font.mid(e, 4) == "head")
            sum -= frxTestBe32(Font, at + 8); // the adjustment is left out of its own sum
        frxTestPut32(Font, e + 4, sum);
    }
}

// Replaces From by To (same length) in every string of the 'name' table,
// single-byte and UTF-16 alike: family, full and PostScript names follow.
inline bool frxTestRenameFamily(QByteArray &Font, const QString &From, const QString &To)
{
    if (From.size() != To.size())
        return false;
    const qsizetype at = frxTestTableAt(Font, "name");
    const qsizetype len = frxTestBe32(Font, frxTestTableEntry(Font, "name") + 12);
    if (at < 0)
        return false;
    QByteArray table = Font.mid(at, len);
    auto utf16 = [](const QString &s) {
        QByteArray r;
        for (const QChar c : s)
            r.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        return r;
    };
    const QByteArray before = table;
    table.replace(From.toLatin1(), To.toLatin1());
    table.replace(utf16(From), utf16(To));
    if (table == before || table.size() != len)
        return false;
    Font.replace(at, len, table);
    frxTestFixChecksums(Font);
    return true;
}

// Sets the licence bits (OS/2 fsType).
inline bool frxTestSetFsType(QByteArray &Font, std::uint16_t FsType)
{
    const qsizetype at = frxTestTableAt(Font, "OS/2");
    if (at < 0)
        return false;
    frxTestPut16(Font, at + 8, FsType);
    frxTestFixChecksums(Font);
    return true;
}

inline QByteArray frxTestReadFile(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Families made at test time from an installed regular face (no bold or
// italic of their own), registered once per run: "Substitute Sans" as the
// face is, "Restricted Sans" with a licence that forbids embedding. False
// when the face is not installed.
inline bool frxTestRegisterFamilies()
{
    static const bool done = [] {
        const QByteArray regular =
            frxTestReadFile(QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
        if (regular.isEmpty())
            return false;
        QByteArray substitute = regular, restricted = regular;
        if (!frxTestRenameFamily(substitute, QStringLiteral("Liberation"), QStringLiteral("Substitute")) ||
            !frxTestRenameFamily(restricted, QStringLiteral("Liberation"), QStringLiteral("Restricted")) ||
            !frxTestSetFsType(restricted, 0x0002))
            return false;
        return QFontDatabase::addApplicationFontFromData(substitute) >= 0 &&
               QFontDatabase::addApplicationFontFromData(restricted) >= 0;
    }();
    return done;
}
