/*
 * Reads and edits Windows-style INI text while keeping the file's bytes as close to the original
 * as it can. FromBytes picks the encoding (UTF-16 by its mark, UTF-8 with or without mark,
 * otherwise CP1251), splits the text into lines and notes the most common line end. Readers and
 * writers then work on that line list, finding sections and keys case-insensitively by scanning it
 * again on each call. ToBytes joins the lines, falls back to UTF-16LE when the text no longer fits
 * the old encoding, and Save passes the bytes to frxWriteFileAtomic, which writes through
 * QSaveFile so a failure leaves the old file in place.
 */
#include "platform/frxIniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

namespace {

// Bytes 0x80..0xBF of CP1251; 0xC0..0xFF are U+0410..U+044F in order.
const char16_t cp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

// The CP1251 byte of a character, or -1.
int cp1251Byte(char16_t ch)
{
    // Below 0x80 the code page agrees with ASCII, so the character is its own byte; U+0410..U+044F
    // maps linearly onto 0xC0..0xFF (U+0411 gives 0xC1); any other character needs the table scan,
    // and one not found gives -1.
    if (ch < 0x80)
        return ch;
    if (ch >= 0x0410 && ch <= 0x044F)
        return ch - 0x0410 + 0xC0;
    for (int i = 0; i < 64; ++i)
        if (cp1251High[i] == ch)
            return 0x80 + i;
    return -1;
}

std::function<bool(const QString &)> &atomicWriteHook()
{
    // One process-wide hook that frxWriteFileAtomic consults just before committing; while it is
    // empty no check is made.
    static std::function<bool(const QString &)> hook;
    return hook;
}

// A byte-order mark inside the text (a second one after the file's own, or
// one where two files were joined) is an invisible character: it counts as a
// blank, so the line it starts is still read.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0xFEFF);
}

QStringView trimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    // Only the two ends are trimmed; blanks inside stay. The result is a view into s and lives
    // only as long as s's data.
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// A section header's name, or a null view when the line is not a header.
QStringView headerName(const QString &line)
{
    const QStringView t = trimBlanks(line);
    if (t.isEmpty() || t[0] != QLatin1Char('['))
        return {};
    // The last ']' closes the name, so "[a]b]" gives "a]b" and any text after it is ignored;
    // without a ']' the line is no header.
    const qsizetype close = t.lastIndexOf(QLatin1Char(']'));
    if (close < 1)
        return {};
    QStringView name = trimBlanks(t.mid(1, close - 1));
    // Callers read a null view as "not a header", so a null result becomes an empty non-null view
    // and "[]" stays a header with an empty name.
    return name.isNull() ? QStringView(u"") : name;
}

// Splits "key=value"; false for lines that hold no key.
bool splitKeyLine(const QString &line, QStringView *key, QStringView *value)
{
    // The first '=' splits the line, so a value may hold '=': "a=b=c" gives key "a" and value
    // "b=c".
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    const QStringView k = trimBlanks(QStringView(line).left(eq));
    // A ';' start marks a comment and a '[' start a header even when the line holds '='; "=x" has
    // an empty key and is skipped too.
    if (k.isEmpty() || k[0] == QLatin1Char(';') || k[0] == QLatin1Char('['))
        return false;
    *key = k;
    *value = trimBlanks(QStringView(line).mid(eq + 1));
    return true;
}

QString decodeValue(QStringView v)
{
    // One pair of matching quotes, single or double, around the whole value is removed; a value
    // such as 'x" keeps both ends since they differ.
    if (v.size() >= 2 && isQuote(v[0]) && v.back() == v[0])
        v = v.mid(1, v.size() - 2);
    QString result = v.toString();
    // Values are capped at frxIniMaxValueLength UTF-16 units; a high surrogate left alone at the
    // cut is dropped too, so no half character remains.
    if (result.size() > frxIniMaxValueLength) {
        result.truncate(frxIniMaxValueLength);
        if (result.back().isHighSurrogate())
            result.chop(1);
    }
    return result;
}

// The text stored after '=' so that decodeValue gives the value back.
QString encodeValue(const QString &value)
{
    // Line breaks are dropped because a value must stay on one line. A value with blanks at either
    // end, or already wrapped in matching quotes, gets one more pair of double quotes, so
    // decodeValue strips only those: the three characters 'a' are stored as "'a'" and read back as
    // 'a'.
    QString v = value;
    v.remove(QLatin1Char('\r'));
    v.remove(QLatin1Char('\n'));
    if (v.isEmpty())
        return v;
    const bool blanks = isBlank(v.front()) || isBlank(v.back());
    const bool quoted = v.size() >= 2 && isQuote(v.front()) && v.back() == v.front();
    if (blanks || quoted)
        return QLatin1Char('"') + v + QLatin1Char('"');
    return v;
}

bool equalNames(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString decodeUtf16(const QByteArray &bytes, qsizetype start, bool littleEndian)
{
    // An odd last byte is not counted: 7 bytes from start 2 give 2 characters, and FromBytes keeps
    // the seventh byte in FTail.
    const qsizetype n = (bytes.size() - start) / 2;
    QString s(n, Qt::Uninitialized);
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData()) + start;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t lo = p[2 * i], hi = p[2 * i + 1];
        // Each pair is joined in the mark's byte order without checking surrogates, so unpaired
        // ones pass through unchanged.
        s[i] = QChar(littleEndian ? char16_t(lo | (hi << 8)) : char16_t(hi | (lo << 8)));
    }
    return s;
}

QByteArray encodeUtf16(const QString &s, bool littleEndian)
{
    QByteArray out;
    out.reserve(2 + s.size() * 2);
    // The mark for the chosen byte order always comes first, so FromBytes recognises the file
    // again.
    out.append(littleEndian ? "\xFF\xFE" : "\xFE\xFF", 2);
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const char lo = char(u & 0xFF), hi = char(u >> 8);
        if (littleEndian) {
            out.append(lo);
            out.append(hi);
        } else {
            out.append(hi);
            out.append(lo);
        }
    }
    return out;
}

bool isAscii(const QByteArray &bytes)
{
    for (char c : bytes)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

bool decodeUtf8(QByteArrayView bytes, QString *text)
{
    // A mark at the start of `bytes` (a second one after the file's own)
    // stays in the text, so a save writes it back.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString s = decoder.decode(bytes);
    // On invalid UTF-8 *text is left untouched and the caller falls back to the code page.
    if (decoder.hasError())
        return false;
    *text = std::move(s);
    return true;
}

} // namespace

QString frxCp1251ToUnicode(const QByteArray &bytes)
{
    // One byte gives one character and every byte value maps to something, so this decoding cannot
    // fail.
    QString s(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        char16_t ch = b;
        if (b >= 0xC0)
            ch = char16_t(0x0410 + (b - 0xC0));
        else if (b >= 0x80)
            ch = cp1251High[b - 0x80];
        s[i] = QChar(ch);
    }
    return s;
}

QByteArray frxUnicodeToCp1251(const QString &text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = cp1251Byte(text[i].unicode());
        // A character outside the code page becomes '?', one per UTF-16 unit, so a surrogate pair
        // becomes two '?'.
        out[i] = char(b < 0 ? '?' : b);
    }
    return out;
}

bool frxCp1251Fits(const QString &text)
{
    for (QChar c : text)
        if (cp1251Byte(c.unicode()) < 0)
            return false;
    return true;
}

// ---------------------------------------------------------------------------

TfrxIniFile TfrxIniFile::FromBytes(const QByteArray &bytes)
{
    // Empty input returns before FNew is cleared, so it stays as a default-constructed object has
    // it.
    TfrxIniFile ini;
    if (bytes.isEmpty())
        return ini;
    ini.FNew = false;
    QString text;
    const bool utf16le = bytes.startsWith("\xFF\xFE"), utf16be = bytes.startsWith("\xFE\xFF");
    if (utf16le || utf16be) {
        ini.FEncoding = utf16le ? TfrxIniEncoding::Utf16LE : TfrxIniEncoding::Utf16BE;
        text = decodeUtf16(bytes, 2, utf16le);
        // A last byte without its pair is no character; it is kept as it
        // was for the next save.
        if (bytes.size() % 2 != 0)
            ini.FTail = bytes.right(1);
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        if (decodeUtf8(QByteArrayView(bytes).sliced(3), &text)) {
            ini.FEncoding = TfrxIniEncoding::Utf8Bom;
        } else {
            // A UTF-8 mark before text that is not UTF-8: an editor put the
            // mark in front of code-page text. The text is read in the code
            // page and the mark kept in front of it.
            ini.FEncoding = TfrxIniEncoding::Cp1251;
            ini.FLead = bytes.left(3);
            text = frxCp1251ToUnicode(bytes.sliced(3));
        }
    } else if (!isAscii(bytes) && decodeUtf8(bytes, &text)) {
        ini.FEncoding = TfrxIniEncoding::Utf8;
    } else {
        // Plain ASCII counts as the 8-bit code page, as the profile functions
        // would keep writing it.
        ini.FEncoding = TfrxIniEncoding::Cp1251;
        text = frxCp1251ToUnicode(bytes);
    }

    // Lines end with CR LF, LF or a lone CR; the most common end is kept
    // for writing.
    qsizetype crlf = 0, lf = 0, cr = 0, start = 0;
    const qsizetype n = text.size();
    const QChar *d = text.constData();
    ini.FLines.reserve(64);
    // The CR branch consumes a following LF with ++i, so "a\r\nb" gives lines "a" and "b" with
    // crlf 1 and lf 0.
    for (qsizetype i = 0; i < n; ++i) {
        if (d[i] == QLatin1Char('\n')) {
            ++lf;
            ini.FLines.append(text.mid(start, i - start));
            start = i + 1;
        } else if (d[i] == QLatin1Char('\r')) {
            ini.FLines.append(text.mid(start, i - start));
            if (i + 1 < n && d[i + 1] == QLatin1Char('\n')) {
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
            start = i + 1;
        }
    }
    // start == n means the text ended right after a line end; the last line then holds no text and
    // none is appended.
    ini.FFinalEol = start == n;
    if (start < n)
        ini.FLines.append(text.mid(start));
    // FEol changes only when LF or lone CR strictly outnumbers CR LF, LF also needing at least as
    // many as CR: 2 LF and 2 CR pick LF, while 2 CR LF and 2 LF keep FEol as it was.
    if (lf > crlf && lf >= cr)
        ini.FEol = QStringLiteral("\n");
    else if (cr > crlf && cr > lf)
        ini.FEol = QStringLiteral("\r");
    return ini;
}

TfrxIniStatus TfrxIniFile::Load(const QString &fileName)
{
    *this = TfrxIniFile();
    const QFileInfo info(fileName);
    if (!info.exists())
        return info.isSymLink() ? TfrxIniStatus::Unreadable : TfrxIniStatus::Missing;
    // Only regular files: a device or a pipe could block or never end.
    if (!info.isFile())
        return TfrxIniStatus::Unreadable;
    if (info.size() > frxIniMaxFileSize)
        return TfrxIniStatus::TooLarge;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return TfrxIniStatus::Unreadable;
    // Reading one byte past the limit catches a file that grew after the size check without
    // reading all of it.
    const QByteArray bytes = file.read(frxIniMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return TfrxIniStatus::Unreadable;
    if (bytes.size() > frxIniMaxFileSize)
        return TfrxIniStatus::TooLarge;
    *this = FromBytes(bytes);
    return TfrxIniStatus::Ok;
}

TfrxIniEncoding TfrxIniFile::SaveEncoding() const
{
    if (FNew)
        return TfrxIniEncoding::Utf16LE;
    switch (FEncoding) {
    case TfrxIniEncoding::Utf16LE:
    case TfrxIniEncoding::Utf16BE:
        return FEncoding;
    case TfrxIniEncoding::Utf8:
    case TfrxIniEncoding::Utf8Bom:
        // isValidUtf16 fails on an unpaired surrogate, which UTF-8 cannot carry, so such text is
        // saved as UTF-16LE, which writes the raw units.
        for (const QString &line : FLines)
            if (!QStringView(line).isValidUtf16())
                return TfrxIniEncoding::Utf16LE;
        return FEncoding;
    case TfrxIniEncoding::Cp1251:
        // A single character outside the code page moves the whole file to UTF-16LE rather than
        // losing that character to '?'.
        for (const QString &line : FLines)
            if (!frxCp1251Fits(line))
                return TfrxIniEncoding::Utf16LE;
        return FEncoding;
    }
    return TfrxIniEncoding::Utf16LE;
}

QByteArray TfrxIniFile::ToBytes() const
{
    QString text = FLines.join(FEol);
    // The last line end is restored only when there are lines; an empty list gives empty text.
    if (FFinalEol && !FLines.isEmpty())
        text += FEol;
    const TfrxIniEncoding encoding = SaveEncoding();
    QByteArray body;
    switch (encoding) {
    case TfrxIniEncoding::Utf16LE: body = encodeUtf16(text, true); break;
    case TfrxIniEncoding::Utf16BE: body = encodeUtf16(text, false); break;
    case TfrxIniEncoding::Utf8: body = text.toUtf8(); break;
    case TfrxIniEncoding::Utf8Bom: body = QByteArray("\xEF\xBB\xBF") + text.toUtf8(); break;
    case TfrxIniEncoding::Cp1251: body = frxUnicodeToCp1251(text); break;
    }
    // The bytes around the text that no character stands for go back where
    // they were, unless the file changes its encoding.
    if (encoding == FEncoding && !FNew)
        return FLead + body + FTail;
    return body;
}

int TfrxIniFile::FindSection(const QString &section) const
{
    // The first header with the name, compared trimmed and without case, wins; a later section of
    // the same name is never reached by reads or writes.
    const QStringView wanted = trimBlanks(section);
    for (int i = 0; i < FLines.size(); ++i) {
        const QStringView name = headerName(FLines[i]);
        if (!name.isNull() && equalNames(name, wanted))
            return i;
    }
    return -1;
}

int TfrxIniFile::SectionEnd(int sectionLine) const
{
    int i = sectionLine + 1;
    // A section runs to the next header or the end; comments and blank lines inside belong to it.
    while (i < FLines.size() && headerName(FLines[i]).isNull())
        ++i;
    return i;
}

int TfrxIniFile::FindKey(int sectionLine, const QString &key) const
{
    const QStringView wanted = trimBlanks(key);
    const int end = SectionEnd(sectionLine);
    // Only the first key with the name counts, as SectionValues also keeps the first.
    for (int i = sectionLine + 1; i < end; ++i) {
        QStringView k, v;
        if (splitKeyLine(FLines[i], &k, &v) && equalNames(k, wanted))
            return i;
    }
    return -1;
}

bool TfrxIniFile::SectionExists(const QString &section) const
{
    return FindSection(section) >= 0;
}

bool TfrxIniFile::Find(const QString &section, const QString &key, QString *value) const
{
    const int s = FindSection(section);
    if (s < 0)
        return false;
    const int k = FindKey(s, key);
    if (k < 0)
        return false;
    if (value) {
        QStringView name, v;
        // FindKey already matched this line, so splitting it again succeeds.
        splitKeyLine(FLines[k], &name, &v);
        *value = decodeValue(v);
    }
    return true;
}

QStringList TfrxIniFile::Sections() const
{
    // A set of folded names keeps a file of many sections linear.
    QStringList names;
    QSet<QString> seen;
    for (const QString &line : FLines) {
        const QStringView name = headerName(line);
        // The first spelling is listed: "[Main]" followed by "[MAIN]" gives only "Main".
        if (!name.isNull() && !seen.contains(name.toString().toCaseFolded())) {
            seen.insert(name.toString().toCaseFolded());
            names << name.toString();
        }
    }
    return names;
}

QList<QPair<QString, QString>> TfrxIniFile::SectionValues(const QString &section) const
{
    QList<QPair<QString, QString>> result;
    const int s = FindSection(section);
    if (s < 0)
        return result;
    const int end = SectionEnd(s);
    QSet<QString> seen;
    for (int i = s + 1; i < end; ++i) {
        QStringView k, v;
        if (!splitKeyLine(FLines[i], &k, &v))
            continue;
        const QString folded = k.toString().toCaseFolded();
        // Later keys of the same folded name are skipped, matching what Find returns for them.
        if (!seen.contains(folded)) {
            seen.insert(folded);
            result.append({k.toString(), decodeValue(v)});
        }
    }
    return result;
}

QStringList TfrxIniFile::Keys(const QString &section) const
{
    QStringList keys;
    for (const auto &kv : SectionValues(section))
        keys << kv.first;
    return keys;
}

bool TfrxIniFile::DeleteKey(const QString &section, const QString &key)
{
    const int s = FindSection(section);
    const int k = s < 0 ? -1 : FindKey(s, key);
    if (k < 0)
        return false;
    // Only the first matching line goes; a duplicate further down then becomes the one Find
    // returns.
    FLines.removeAt(k);
    return true;
}

bool TfrxIniFile::EraseSection(const QString &section)
{
    const int s = FindSection(section);
    if (s < 0)
        return false;
    // Removes the header and every line up to the next header, comments and blank lines included.
    FLines.remove(s, SectionEnd(s) - s);
    return true;
}

QString TfrxIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    QString value;
    if (Find(section, key, &value))
        return value;
    // The default obeys the same length limit as stored values, so both come back capped alike.
    return def.left(frxIniMaxValueLength);
}

bool TfrxIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const QString sec = trimBlanks(section).toString();
    const QString k = trimBlanks(key).toString();
    auto hasBreak = [](const QString &s) {
        return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
    };
    // Refuses names that would read back differently: ']' in a section ends its header early, '='
    // in a key moves the split, and a key starting ';' or '[' reads as a comment or header.
    if (sec.contains(QLatin1Char(']')) || hasBreak(sec) || k.isEmpty() ||
        k.contains(QLatin1Char('=')) || hasBreak(k) || k.startsWith(QLatin1Char(';')) ||
        k.startsWith(QLatin1Char('[')))
        return false;

    const int s = FindSection(sec);
    if (s < 0) {
        // A blank line separates the new section from the text above unless the last line is
        // already blank.
        if (!FLines.isEmpty() && !trimBlanks(FLines.constLast()).isEmpty())
            FLines.append(QString());
        FLines.append(QLatin1Char('[') + sec + QLatin1Char(']'));
        FLines.append(k + QLatin1Char('=') + encodeValue(value));
        // Two lines now means the file held nothing before, so a fresh file gets a final line end
        // while an existing one keeps its own choice.
        if (FLines.size() == 2)
            FFinalEol = true;
        return true;
    }
    const int line = FindKey(s, k);
    if (line >= 0) {
        QStringView name, v;
        splitKeyLine(FLines[line], &name, &v);
        // The stored key's spelling is kept; only the value is rewritten.
        FLines[line] = name.toString() + QLatin1Char('=') + encodeValue(value);
        return true;
    }
    // After the section's last non-blank line, so blank separators stay
    // before the next section.
    int insertAt = SectionEnd(s);
    // With lines "[a]", "x=1", "", "[b]" the section ends at 3, the blank moves the point to 2,
    // and the new key follows "x=1".
    while (insertAt - 1 > s && trimBlanks(FLines[insertAt - 1]).isEmpty())
        --insertAt;
    FLines.insert(insertAt, k + QLatin1Char('=') + encodeValue(value));
    return true;
}

TfrxIniStatus TfrxIniFile::Save(const QString &fileName, QString *errorText) const
{
    const QByteArray bytes = ToBytes();
    // Checked before writing, so a result Load would later refuse never replaces the file.
    if (bytes.size() > frxIniMaxFileSize) {
        if (errorText)
            *errorText = QStringLiteral("the file would be larger than %1 bytes").arg(frxIniMaxFileSize);
        return TfrxIniStatus::TooLarge;
    }
    return frxWriteFileAtomic(fileName, bytes, errorText) ? TfrxIniStatus::Ok
                                                          : TfrxIniStatus::WriteFailed;
}

// ---------------------------------------------------------------------------

QString frxGetPrivateProfileString(const QString &section, const QString &key, const QString &def,
                                   const QString &fileName)
{
    TfrxIniFile ini;
    // Load's status is ignored: any failure leaves an empty object, and ReadString returns the
    // default.
    ini.Load(fileName);
    return ini.ReadString(section, key, def);
}

bool frxWritePrivateProfileString(const QString &section, const QString &key, const QString &value,
                                  const QString &fileName)
{
    // One pair goes through the bulk writer; only Ok counts as success.
    return frxWritePrivateProfileStrings(section, {{key, value}}, fileName) == TfrxIniStatus::Ok;
}

TfrxIniStatus frxWritePrivateProfileStrings(const QString &section,
                                            const QList<QPair<QString, QString>> &values,
                                            const QString &fileName, QString *errorText)
{
    TfrxIniFile ini;
    const TfrxIniStatus loaded = ini.Load(fileName);
    // Missing is let through, so writing creates the file from scratch.
    if (loaded == TfrxIniStatus::TooLarge || loaded == TfrxIniStatus::Unreadable) {
        // Rewriting a file we could not read would lose what it holds.
        if (errorText)
            *errorText = loaded == TfrxIniStatus::TooLarge
                             ? QStringLiteral("the file is larger than %1 bytes").arg(frxIniMaxFileSize)
                             : QStringLiteral("the existing file cannot be read");
        return loaded;
    }
    for (const auto &kv : values) {
        // A rejected name stops before saving, so no pair from this call reaches the file.
        if (!ini.WriteString(section, kv.first, kv.second)) {
            if (errorText)
                *errorText = QStringLiteral("invalid section or key name");
            return TfrxIniStatus::InvalidName;
        }
    }
    return ini.Save(fileName, errorText);
}

void frxSetAtomicWriteHook(std::function<bool(const QString &)> hook)
{
    // The new hook applies to every later atomic write in the process.
    atomicWriteHook() = std::move(hook);
}

bool frxWriteFileAtomic(const QString &fileName, const QByteArray &bytes, QString *errorText)
{
    return frxWriteFileAtomic(
        fileName,
        [&](QIODevice *d) { d->write(bytes); },
        errorText);
}

bool frxWriteFileAtomic(const QString &fileName, const std::function<void(QIODevice *)> &write,
                        QString *errorText)
{
    QSaveFile file(fileName);
    // Without the fallback, open fails when no temporary file can be made beside the target,
    // instead of writing the target in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    // A write the device refused is reported with the device's own reason.
    auto failed = [&] {
        if (errorText)
            *errorText = file.errorString();
        file.cancelWriting();
        return false;
    };
    // If the writer throws while the device already reports an error, the call returns false;
    // otherwise the temporary file is dropped and the exception goes on to the caller.
    try {
        write(&file);
    } catch (...) {
        if (file.error() != QFileDevice::NoError)
            return failed();
        file.cancelWriting();
        throw;
    }
    if (file.error() != QFileDevice::NoError)
        return failed();
    // The hook sees the target's name after all data is written and before commit, and its false
    // vetoes the replacement.
    if (atomicWriteHook() && !atomicWriteHook()(fileName)) {
        if (errorText)
            *errorText = QStringLiteral("write refused");
        file.cancelWriting();
        // commit after cancelWriting does not replace the target, so the old file stays as it was.
        file.commit();
        return false;
    }
    // commit replaces the target with the temporary file; on failure the old file stays and the
    // reason is reported.
    if (!file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    return true;
}
