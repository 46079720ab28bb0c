/*
 * Reads and writes an XML tree kept as TfrxXMLItem nodes, and can leave marked parts of it on disk
 * until they are needed. Each node stores its name and its raw attribute text as UTF-8 bytes. The
 * escaping helpers convert between that text and plain strings. TfrxXMLReader pulls tags from a
 * stream in 4096-byte blocks and builds the nodes. TfrxXMLWriter buffers the output and flushes it
 * to the stream. TfrxXMLDocument ties them together: with partial loading, an element whose tag
 * carries ` ld="0"` keeps only the stream offset of its '<', and LoadItem/UnloadItem later read or
 * store its children through the loaded stream or a temporary file. Those streams must stay open
 * and unchanged while any node refers to them. Every change clears FStoredCopyCurrent on the
 * changed node's ancestors, so UnloadItem knows when an existing stored copy can be reused.
 */
#include "common/frxXML.h"
#include "common/frxUnicodeUtils.h"

#include "common/frxFormat.h"

#include "common/frxCodePages.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <type_traits>
#include <unistd.h>

namespace {

// Bytes read per Fill of the reader; also the size of locate's stack buffer and the extra room the
// writer reserves beyond kFlushSize.
constexpr qsizetype kBlockSize = 4096;
// Number of slots of the reader's direct-mapped name cache; DecodeName picks a slot as hash % 256.
constexpr int kNameCacheSize = 256;
// Written by WriteHeader. Because it contains "standalone", ReadHeader returns false for it, so
// files written here are read back as UTF-8 rather than in the old code-page form.
const char kHeader[] = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>";
// The writer appends this after the text of an unloadable node. The reader cuts out exactly these
// 7 bytes, starting at the position findUnloadMark gives.
const char kUnloadMark[] = " ld=\"0\"";  // 7 characters

// The four XML blank bytes; they end element names and are trimmed from the ends of tags.
inline bool isBlankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Same set as isBlankByte, for UTF-16 text.
inline bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\r' || u == '\n';
}

// Folds only A–Z, so byte comparisons ignore case for ASCII letters only; bytes of 0x80 and above
// are compared as they are.
inline char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// Position of the first ` ld="0"` (ignoring case) in the bytes, or -1.
qsizetype findUnloadMark(const char *data, qsizetype len)
{
    // From '=' to '=' (a few per attribute; memchr passes over the values).
    const char *p = data + 3;
    const char *end = data + len;
    // Starting at data + 3 keeps eq[-3] inside the text, and memchr stops 3 bytes before the end
    // so eq[1..3] are readable. Example: for the 7-byte text ` ld="0"`, the search covers one
    // byte, finds '=' at index 3 and returns 0.
    while (end - p >= 4) {
        const void *q = memchr(p, '=', size_t(end - p - 3));
        if (!q)
            return -1;
        const char *eq = static_cast<const char *>(q);
        // The mark counts only with a space right before "ld"; a tab or the very start of the text
        // does not qualify.
        if (eq[1] == '"' && eq[2] == '0' && eq[3] == '"' && eq[-3] == ' ' && lowerAscii(eq[-2]) == 'l' &&
            lowerAscii(eq[-1]) == 'd')
            return (eq - 3) - data;
        // No match here: go on scanning after this '='.
        p = eq + 1;
    }
    return -1;
}

// Quote-aware search of an attribute in attribute text: Name (ignoring case)
// standing at the start or after a blank, outside any quoted value, followed
// by '=' and '"'. Gives the index of the name, of the value and of the
// closing quote (the text's length when the quote is missing).
bool findAttribute(const QString &text, QStringView name, qsizetype &nameStart,
                   qsizetype &valueStart, qsizetype &valueEnd)
{
    // Works on the decoded text, so offsets are in UTF-16 units; callers convert them to byte
    // offsets.
    const qsizetype n = text.size();
    const qsizetype len = name.size();
    if (len == 0)
        return false;
    const QChar *t = text.constData();
    bool inQuote = false;
    // The bound leaves room for the name, '=' and '"' after position i.
    for (qsizetype i = 0; i + len + 2 <= n; ++i) {
        const QChar c = t[i];
        // Every quotation mark toggles the state, so a name that appears inside a quoted value is
        // never matched.
        if (c == u'"') {
            inQuote = !inQuote;
            continue;
        }
        // A name matches only at the start of the text or right after a blank, so "Left" is not
        // found inside "XLeft".
        if (inQuote || (i > 0 && !isBlank(t[i - 1])))
            continue;
        if (t[i + len] != u'=' || t[i + len + 1] != u'"')
            continue;
        if (QStringView(t + i, len).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        nameStart = i;
        valueStart = i + len + 2;
        // A value without a closing quote runs to the end of the text.
        valueEnd = text.indexOf(u'"', valueStart);
        if (valueEnd < 0)
            valueEnd = n;
        return true;
    }
    return false;
}

} // namespace

TfrxInvalidXMLException::TfrxInvalidXMLException(const TfrxInvalidXMLException &e, int line, int column)
    : EfrxError(QStringLiteral("%1 (line %2, column %3)").arg(e.Message()).arg(line).arg(column)), FLine(line),
      FColumn(column)
{
}

// The plain error for malformed input; ReadRawTag, ReadElementTag and CheckClosing raise it, and
// Load later adds the line and column.
TfrxInvalidXMLException::TfrxInvalidXMLException()
    : EfrxError(QStringLiteral("Invalid file format"))
{
}

// ---------------------------------------------------------------------------
// Escaping

namespace {

// Where the first character that needs a reference stands; n when none does.
qsizetype firstToEscape(const char16_t *src, qsizetype n)
{
    // Every code point that needs a reference is below 63, so most characters are rejected by the
    // first comparison alone.
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t c = src[i];
        if (c < 63 && (c == 0 || c == 10 || c == 13 || c == 34 || c == 38 || c == 60 || c == 62))
            break;
    }
    return i;
}

// Appends s escaped to result; characters before `i` need no reference.
void appendEscaped(QString &result, const char16_t *src, qsizetype n, qsizetype i)
{
    // The prefix before i has nothing to escape and is copied in one piece.
    result.append(QStringView(src, i));
    for (; i < n; ++i) {
        const char16_t c = src[i];
        switch (c) {
        case 0:
            // A character 0 becomes "&#0;" only when the whole text has at most 31 units; in a
            // longer text it becomes a space.
            if (n <= 31)
                result.append(u"&#0;");
            else
                result.append(u' ');
            break;
        case 10: result.append(u"&#10;"); break;
        case 13: result.append(u"&#13;"); break;
        case 34: result.append(u"&#34;"); break;
        case 60: result.append(u"&#60;"); break;
        case 62: result.append(u"&#62;"); break;
        case 38:
            // Text that already holds the quot entity stores a quotation mark.
            if (QStringView(src + i, n - i).startsWith(u"&quot;")) {
                result.append(u"&#34;");
                // Together with the loop's ++i this skips all 6 characters of "&quot;". Example:
                // "a&quot;b" is stored as "a&#34;b".
                i += 5;
            } else {
                result.append(u"&#38;");
            }
            break;
        default:
            result.append(QChar(c));
        }
    }
}

} // namespace

// Returns s itself, shared rather than copied, when no character needs a reference.
QString frxStrToXML(const QString &s)
{
    // Reads the QChar array as raw UTF-16 units.
    const char16_t *src = reinterpret_cast<const char16_t *>(s.constData());
    const qsizetype n = s.size();
    const qsizetype i = firstToEscape(src, n);
    if (i == n)
        return s;
    QString result;
    // Reserves 16 extra units for the references, enough for a few of them.
    result.reserve(n + 16);
    appendEscaped(result, src, n, i);
    return result;
}

void frxAppendStrToXML(QString &out, QStringView s)
{
    const char16_t *src = reinterpret_cast<const char16_t *>(s.data());
    const qsizetype n = s.size();
    // Room for the longest result at once: a reference is at most 5 characters.
    qsizetype grow = 0;
    // Each character that needs a reference adds at most 4 units: one unit becomes a reference of
    // up to 5, such as "&#62;".
    for (qsizetype k = firstToEscape(src, n); k < n; ++k)
        if (src[k] < 63 && (src[k] == 0 || src[k] == 10 || src[k] == 13 || src[k] == 34 || src[k] == 38 ||
                            src[k] == 60 || src[k] == 62))
            grow += 4;
    out.reserve(out.size() + n + grow);
    // The scan for the first escapable character is repeated here, because appendEscaped needs
    // that position.
    appendEscaped(out, src, n, firstToEscape(src, n));
}

QString frxXMLToStr(const QString &s)
{
    // Text without references is shared, not copied.
    if (!s.contains(u'&'))
        return s;
    // Only a text that contains '&' reaches the decoder.
    return frxXMLToStr(QStringView(s));
}

// Decodes decimal references "&#n;" and the four entities quot, amp, lt and gt. Any other '&' is
// kept as it is. Only the pieces between references are copied into the result.
QString frxXMLToStr(QStringView s)
{
    const qsizetype n = s.size();
    qsizetype amp = s.indexOf(u'&');
    if (amp < 0)
        return s.toString();

    const char16_t *src = reinterpret_cast<const char16_t *>(s.data());
    QString result;
    result.reserve(n);
    qsizetype copied = 0;
    // The next ';' at or after a position only moves forward with the scan,
    // so that a text full of "&#" without ';' is still read in one pass.
    qsizetype nextSemi = -2; // -2: not searched yet; -1: there is none
    // An '&' in the last position cannot start a reference and is copied with the tail.
    while (amp >= 0 && amp < n - 1) {
        qsizetype next = amp + 1;
        // "&#" needs at least one more character after it before it can be read as a reference.
        if (src[amp + 1] == u'#' && amp + 2 < n) {
            // A new search for ';' runs only when the cached ';' lies before this reference.
            // Example: in "&#1&#2&#3" the first search returns -1, and no later "&#" searches
            // again.
            if (nextSemi != -1 && nextSemi < amp + 2)
                nextSemi = s.indexOf(u';', amp + 2);
            const qsizetype semi = nextSemi;
            // With no ';' left in the text, "&#" is kept literally.
            if (semi >= 0) {
                const QStringView digits(src + amp + 2, semi - amp - 2);
                // Decimal digits only; the value must name a character.
                quint64 code = 0;
                // "&#;" has no digits and is rejected as an invalid integer.
                bool valid = !digits.isEmpty();
                for (QChar d : digits) {
                    if (d < u'0' || d > u'9') {
                        valid = false;
                        break;
                    }
                    code = code * 10 + quint64(d.unicode() - u'0');
                    // Accumulation stops once the value passes U+10FFFF, so a long run of digits
                    // cannot overflow before the error is raised.
                    if (code > 0x10FFFF)
                        break;
                }
                if (!valid)
                    throw EfrxXMLConvertError(
                        QStringLiteral("'%1' is not a valid integer value").arg(digits));
                if (code > 0x10FFFF)
                    throw EfrxXMLConvertError(
                        QStringLiteral("'%1' is not a valid character code").arg(digits));
                // Copies the literal text between the previous reference and this one.
                result.append(QStringView(src + copied, amp - copied));
                // A value beyond U+FFFF becomes a surrogate pair. Example: "&#128512;" is U+1F600
                // and yields two UTF-16 units.
                if (code > 0xFFFF) {
                    const char32_t ch = char32_t(code);
                    result.append(QChar(QChar::highSurrogate(ch)));
                    result.append(QChar(QChar::lowSurrogate(ch)));
                } else {
                    result.append(QChar(char16_t(code)));
                }
                // Both the copy point and the scan continue after the ';'.
                copied = semi + 1;
                next = semi + 1;
            }
        } else {
            // Named entities are matched case-sensitively. An unknown one leaves len at 0, so the
            // '&' stays in the text and the scan moves on by one character.
            const QStringView rest(src + amp, n - amp);
            QChar ch;
            qsizetype len = 0;
            if (rest.startsWith(u"&quot;")) { ch = u'"'; len = 6; }
            else if (rest.startsWith(u"&amp;")) { ch = u'&'; len = 5; }
            else if (rest.startsWith(u"&lt;")) { ch = u'<'; len = 4; }
            else if (rest.startsWith(u"&gt;")) { ch = u'>'; len = 4; }
            if (len) {
                result.append(QStringView(src + copied, amp - copied));
                result.append(ch);
                copied = amp + len;
                next = amp + len;
            }
        }
        amp = s.indexOf(u'&', next);
    }
    // Copies whatever follows the last reference.
    result.append(QStringView(src + copied, n - copied));
    return result;
}

// ---------------------------------------------------------------------------
// UTF-8 attribute text

namespace {

// Writes one to three bytes for a BMP unit. Surrogates are handled by putChar before this is
// called.
inline char *putUtf8(char *out, char16_t c)
{
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

// Writes the four-byte form for a code point from U+10000 to U+10FFFF.
inline char *putUcs4(char *out, char32_t u)
{
    *out++ = char(0xF0 | (u >> 18));
    *out++ = char(0x80 | ((u >> 12) & 0x3F));
    *out++ = char(0x80 | ((u >> 6) & 0x3F));
    *out++ = char(0x80 | (u & 0x3F));
    return out;
}

// One UTF-16 unit (or a pair) at src[i] as UTF-8; advances i past a pair.
inline char *putChar(char *out, const char16_t *src, qsizetype &i, qsizetype n)
{
    // A high surrogate followed by a low one is combined into one code point, and i moves past the
    // low surrogate.
    const char16_t c = src[i];
    if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(src[i + 1]))
        return putUcs4(out, QChar::surrogateToUcs4(c, src[++i]));
    if (QChar::isSurrogate(c))
        return putUtf8(out, 0xFFFD); // a lone surrogate has no UTF-8 form
    return putUtf8(out, c);
}

// The same set of characters that firstToEscape looks for.
inline bool needsReference(char16_t c)
{
    return c < 63 && (c == 0 || c == 10 || c == 13 || c == 34 || c == 38 || c == 60 || c == 62);
}

// Writes a decimal reference with one or two digits, which is enough because every referenced code
// is below 63. Example: 0 becomes "&#0;", 34 becomes "&#34;".
inline char *putReference(char *out, char16_t c)
{
    *out++ = '&';
    *out++ = '#';
    if (c >= 10)
        *out++ = char('0' + c / 10);
    *out++ = char('0' + c % 10);
    *out++ = ';';
    return out;
}

} // namespace

// Encodes to UTF-8 without escaping anything; used for names and for raw attribute text.
void frxAppendUtf8(QByteArray &out, QStringView s)
{
    const qsizetype n = s.size();
    const char16_t *src = reinterpret_cast<const char16_t *>(s.data());
    const qsizetype old = out.size();
    // Reserves the worst case of 3 bytes per unit; a surrogate pair needs 4 bytes for its 2 units,
    // which still fits. The array is shrunk to the bytes actually written at the end.
    out.resize(old + n * 3);
    char *dst = out.data() + old;
    char *o = dst;
    for (qsizetype i = 0; i < n; ++i) {
        if (src[i] < 0x80) {
            *o++ = char(src[i]);
            continue;
        }
        o = putChar(o, src, i, n);
    }
    out.resize(old + (o - dst));
}

void frxAppendStrToXMLUtf8(QByteArray &out, QStringView s, qsizetype wholeLength)
{
    const qsizetype n = s.size();
    // A character 0 is a reference in a short text and a space in a long one.
    const qsizetype whole = wholeLength < 0 ? n : wholeLength;
    const char16_t *src = reinterpret_cast<const char16_t *>(s.data());
    const qsizetype old = out.size();
    // A reference takes at most 5 bytes for one unit, UTF-8 at most 3.
    out.resize(old + n * 5);
    char *dst = out.data() + old;
    char *o = dst;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i];
        // Characters from 63 up never need a reference; ASCII is copied directly and anything else
        // goes through putChar.
        if (c >= 63 || !needsReference(c)) {
            if (c < 0x80)
                *o++ = char(c);
            else
                o = putChar(o, src, i, n);
            continue;
        }
        if (c == 0) {
            // Applies the same 0-character rule as appendEscaped, but measured on the whole
            // length.
            if (whole <= 31)
                o = putReference(o, 0);
            else
                *o++ = ' ';
        } else if (c == 38 && QStringView(src + i, n - i).startsWith(u"&quot;")) {
            // Text that already holds the quot entity stores a quotation mark.
            o = putReference(o, 34);
            // Skips the remaining 5 bytes of "&quot;"; the loop's ++i skips the sixth.
            i += 5;
        } else {
            o = putReference(o, c);
        }
    }
    out.resize(old + (o - dst));
}

namespace {

// The multi-byte UTF-8 sequence starting with lead byte b at s[i], checked
// strictly (no overlong forms, surrogates or values past U+10FFFF): its
// code point and length, or false.
inline bool utf8Sequence(const unsigned char *s, qsizetype i, qsizetype n, unsigned char b, char32_t &u, qsizetype &len)
{
    // C0 and C1 would always give overlong two-byte forms, and F5 and above would exceed U+10FFFF,
    // so these lead bytes are rejected here.
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        u = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        u = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        u = b & 0x07;
    } else {
        return false;
    }
    // A sequence cut off by the end of the bytes is invalid.
    if (i + len > n)
        return false;
    for (qsizetype k = 1; k < len; ++k) {
        const unsigned char c = s[i + k];
        if ((c & 0xC0) != 0x80)
            return false;
        u = (u << 6) | (c & 0x3F);
    }
    // Rejects overlong three- and four-byte forms, the surrogate range and values past U+10FFFF.
    // Example: E0 80 80 decodes to 0, below 0x800, so it is rejected.
    return !((len == 3 && (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF))) || (len == 4 && (u < 0x10000 || u > 0x10FFFF)));
}

// Decodes escaped UTF-8 attribute text, handing each UTF-16 unit to `put`.
// Returns false, having handed out nothing definite, when the bytes are not
// valid UTF-8 (the caller then goes the long way, through QString's own
// decoder, which replaces bad sequences). Bad character references raise
// EfrxXMLConvertError as frxXMLToStr does.
struct TNoProgress
{
    // With Step 0, nextProgress starts at n, and since i < n inside the loop the progress call
    // never happens.
    static constexpr qsizetype Step = 0; // never called
    void operator()(qsizetype) {}
};

// `progress(i)` is called about every Progress::Step bytes with the position
// of the decoding: nothing before it is read again.
template <class Put, class Progress = TNoProgress>
bool decodeXMLUtf8(const char *p, qsizetype n, Put &&put, Progress &&progress = {})
{
    // Reads the bytes as unsigned so that lead bytes compare correctly with 0x80 and above.
    const unsigned char *s = reinterpret_cast<const unsigned char *>(p);
    qsizetype nextSemi = -2; // -2: not searched yet; -1: there is none
    qsizetype i = 0;
    constexpr qsizetype step = std::remove_reference_t<Progress>::Step;
    // The first progress call is due one step in.
    qsizetype nextProgress = step > 0 ? step : n;
    while (i < n) {
        if (i >= nextProgress) {
            progress(i);
            nextProgress = i + step;
        }
        const unsigned char b = s[i];
        if (b < 0x80) {
            // Plain ASCII, and an '&' in the last byte, go out unchanged.
            if (b != '&' || i >= n - 1) {
                put(char16_t(b));
                ++i;
                continue;
            }
            const qsizetype amp = i;
            // Parses references exactly as the QStringView decoder does, but on bytes, with the
            // same forward-only cache of the next ';'.
            if (s[amp + 1] == '#' && amp + 2 < n) {
                // The next ';' only moves forward with the scan, so that a text
                // full of "&#" without ';' is still read in one pass.
                if (nextSemi != -1 && nextSemi < amp + 2) {
                    const void *q = memchr(s + amp + 2, ';', size_t(n - amp - 2));
                    nextSemi = q ? static_cast<const unsigned char *>(q) - s : -1;
                }
                if (nextSemi >= 0) {
                    const qsizetype semi = nextSemi;
                    quint64 code = 0;
                    // At least one digit must stand between "&#" and ';'.
                    bool valid = semi > amp + 2;
                    for (qsizetype k = amp + 2; k < semi; ++k) {
                        const unsigned char d = s[k];
                        if (d < '0' || d > '9') {
                            valid = false;
                            break;
                        }
                        code = code * 10 + (d - '0');
                        if (code > 0x10FFFF)
                            break;
                    }
                    if (!valid || code > 0x10FFFF) {
                        // The digits are turned into a string only to build the error message.
                        const QString digits = QString::fromUtf8(p + amp + 2, semi - amp - 2);
                        if (!valid)
                            throw EfrxXMLConvertError(QStringLiteral("'%1' is not a valid integer value").arg(digits));
                        throw EfrxXMLConvertError(QStringLiteral("'%1' is not a valid character code").arg(digits));
                    }
                    // A value beyond U+FFFF is handed out as a surrogate pair.
                    if (code > 0xFFFF) {
                        put(QChar::highSurrogate(char32_t(code)));
                        put(QChar::lowSurrogate(char32_t(code)));
                    } else {
                        put(char16_t(code));
                    }
                    i = semi + 1;
                    continue;
                }
                // No ';' anywhere after this point: the '&' is literal text.
                put(u'&');
                ++i;
                continue;
            }
            const QByteArrayView rest(p + amp, n - amp);
            char16_t ch = 0;
            qsizetype len = 0;
            if (rest.startsWith("&quot;")) { ch = u'"'; len = 6; }
            else if (rest.startsWith("&amp;")) { ch = u'&'; len = 5; }
            else if (rest.startsWith("&lt;")) { ch = u'<'; len = 4; }
            else if (rest.startsWith("&gt;")) { ch = u'>'; len = 4; }
            if (len) {
                put(ch);
                i += len;
            } else {
                // An unknown entity keeps its '&', and decoding continues with the next byte.
                put(u'&');
                ++i;
            }
            continue;
        }
        // A multi-byte sequence, checked strictly.
        char32_t u;
        qsizetype len;
        // Units already handed to put stay with the caller; every caller throws away its output on
        // false.
        if (!utf8Sequence(s, i, n, b, u, len))
            return false;
        if (u > 0xFFFF) {
            put(QChar::highSurrogate(u));
            put(QChar::lowSurrogate(u));
        } else {
            put(char16_t(u));
        }
        i += len;
    }
    return true;
}

// Splits decoded text into lines as TfrxWideStrings::SetTextStr does. A line
// is gathered in a buffer that is reused, and handed out as a string of its
// exact size: a text of millions of short lines is held without the slack of
// strings grown a character at a time.
struct TLineSplitter
{
    // The list the lines are appended to; it is not cleared here.
    TfrxWideStrings &Lines;
    // Reused between lines, so its capacity grows only to the longest line seen.
    std::u16string Line;
    bool Open = false; // a line has begun since the last break
    int Skip = 0;      // 1: after CR (LF or U+2028 may follow), 2: after LF (U+2028 may follow)

    void Emit()
    {
        Lines.Add(QString(reinterpret_cast<const QChar *>(Line.data()), qsizetype(Line.size())));
        Line.clear();
    }
    void operator()(char16_t c)
    {
        // The common case: an ordinary character while no break is pending.
        if (Skip == 0 && c != u'\r' && c != u'\n' && c != 0x2028) {
            Line.push_back(c);
            Open = true;
            return;
        }
        // After CR, an LF belongs to the same break and moves the state on to 2.
        if (Skip == 1) {
            if (c == u'\n') {
                Skip = 2;
                return;
            }
            Skip = 0;
            // A U+2028 right after a break is absorbed into that break.
            if (c == 0x2028)
                return;
        } else if (Skip == 2) {
            Skip = 0;
            if (c == 0x2028)
                return;
        }
        // A break ends the line even when the line is empty. Example: "a\n\n" gives the lines "a"
        // and "", and Finish adds nothing more.
        if (c == u'\r' || c == u'\n' || c == 0x2028) {
            Emit();
            Open = false;
            // Remembers which characters may still join this break; a U+2028 break lets none
            // follow.
            Skip = c == u'\r' ? 1 : (c == u'\n' ? 2 : 0);
            return;
        }
        Line.push_back(c);
        Open = true;
    }
    void Finish()
    {
        if (Open)
            Emit();
    }
};

} // namespace

// Bytes without '&' contain no references, so QString's own UTF-8 decoder is used directly.
QString frxXMLToStr(QByteArrayView utf8)
{
    const qsizetype n = utf8.size();
    if (!memchr(utf8.data(), '&', size_t(n)))
        return QString::fromUtf8(utf8);
    // Each input byte yields at most one UTF-16 unit (a four-byte sequence yields two, and a
    // reference is longer than its result), so n units are always enough.
    QString r(n, Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(r.data());
    qsizetype len = 0;
    // On invalid UTF-8, QString's decoder replaces the bad sequences and the string decoder then
    // resolves the references.
    if (!decodeXMLUtf8(utf8.data(), n, [&](char16_t c) { d[len++] = c; }))
        return frxXMLToStr(QString::fromUtf8(utf8));
    // Shrinks the string to the units actually written.
    r.truncate(len);
    return r;
}

namespace {

// Whether decodeXMLUtf8 takes these bytes as UTF-8 (the same strict rules).
bool strictUtf8(const char *p, qsizetype n)
{
    // Applies the same lead-byte and continuation rules as utf8Sequence, without decoding
    // anything.
    const unsigned char *s = reinterpret_cast<const unsigned char *>(p);
    qsizetype i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time.
        while (i + 8 <= n) {
            quint64 w;
            std::memcpy(&w, s + i, 8);
            // Stops the eight-byte fast path as soon as any of the eight bytes has its high bit
            // set.
            if (w & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        char32_t u;
        qsizetype len;
        if (!utf8Sequence(s, i, n, b, u, len))
            return false;
        i += len;
    }
    return true;
}

// Hands the whole pages of decoded bytes back to the system.
struct TGiveBack
{
    // Releases memory about every 4 MiB of decoding.
    static constexpr qsizetype Step = 4 << 20;
    const char *Base;
    quintptr Done; // everything below is given back
    // The system page size; it is a power of two, so masking with ~(Page - 1) rounds down to a
    // page boundary.
    quintptr Page;
    explicit TGiveBack(const char *base)
        : Base(base), Page(quintptr(sysconf(_SC_PAGESIZE)))
    {
        // Done begins at the first page boundary at or after base, so the partial page before base
        // is never released.
        Done = (quintptr(base) + Page - 1) & ~(Page - 1);
    }
    void operator()(qsizetype i)
    {
        // Only whole pages that lie completely before the current decoding position are released;
        // decodeXMLUtf8 never reads bytes behind that position again.
        const quintptr to = quintptr(Base + i) & ~(Page - 1);
        if (to > Done) {
            madvise(reinterpret_cast<void *>(Done), size_t(to - Done), MADV_DONTNEED);
            Done = to;
        }
    }
};

} // namespace

namespace {

// Cuts decoded text into lines by the rules of TLineSplitter: CR, LF, CR LF
// and U+2028 end a line, a U+2028 right after a break belongs to it, and a
// break at the very end opens no empty last line.
void splitDecodedLines(const char16_t *s, qsizetype n, TfrxWideStrings &lines)
{
    // Same states as TLineSplitter, but each line is copied straight out of s from start to the
    // break.
    qsizetype start = 0;
    bool open = false;
    int skip = 0; // as TLineSplitter::Skip
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (skip != 0) {
            if (skip == 1 && c == u'\n') {
                skip = 2;
                // After CR LF, the next line starts after the LF.
                start = i + 1;
                continue;
            }
            skip = 0;
            if (c == 0x2028) {
                start = i + 1;
                continue;
            }
        }
        if (c == u'\r' || c == u'\n' || c == 0x2028) {
            // An empty line between two breaks is added as an empty string.
            lines.Add(QString(reinterpret_cast<const QChar *>(s + start), i - start));
            open = false;
            skip = c == u'\r' ? 1 : (c == u'\n' ? 2 : 0);
            start = i + 1;
            continue;
        }
        open = true;
    }
    // As with Finish, a text that ends with a break adds no empty last line.
    if (open)
        lines.Add(QString(reinterpret_cast<const QChar *>(s + start), n - start));
}

// Texts up to this many bytes are decoded whole on the stack and then cut
// (a decoded text has at most as many UTF-16 units as it has bytes).
constexpr qsizetype kShortLinesText = 2048;

} // namespace

void frxXMLToLines(QByteArrayView utf8, TfrxWideStrings &lines, bool giveBackBytes)
{
    // The list is replaced and not extended.
    lines.Clear();
    // Up to 2048 bytes decode into at most 2048 units, so a 4 KiB stack buffer holds the whole
    // result.
    if (utf8.size() <= kShortLinesText) {
        char16_t decoded[kShortLinesText];
        qsizetype len = 0;
        if (decodeXMLUtf8(utf8.data(), utf8.size(), [&](char16_t c) { decoded[len++] = c; })) {
            splitDecodedLines(decoded, len, lines);
            return;
        }
        // Invalid UTF-8 on the short path: the text goes the long way below.
        lines.Clear();
    }
    // Skip starts at 0 and Open at false.
    TLineSplitter split{lines, {}};
    // Given back only when no second reading can be needed (valid UTF-8)
    // and where it is worth it.
    if (giveBackBytes && utf8.size() >= 2 * TGiveBack::Step && strictUtf8(utf8.data(), utf8.size())) {
        if (!decodeXMLUtf8(utf8.data(), utf8.size(), split, TGiveBack(utf8.data())))
            throw EfrxXMLConvertError(QStringLiteral("Invalid UTF-8 text")); // not reached: checked above
        split.Finish();
        return;
    }
    // On invalid UTF-8, split may already have added lines; they are cleared below.
    if (decodeXMLUtf8(utf8.data(), utf8.size(), split)) {
        split.Finish();
        return;
    }
    // Not valid UTF-8: the bytes are decoded as QString decodes them.
    lines.Clear();
    // The whole text is decoded once more through QString, and the result is split with the same
    // rules.
    const QString text = frxXMLToStr(QString::fromUtf8(utf8));
    TLineSplitter again{lines, {}};
    for (QChar c : text)
        again(c.unicode());
    again.Finish();
}

// Byte form of findAttribute. Names match ignoring ASCII case. On success value points into text,
// so it is valid only as long as text is.
bool frxFindAttributeBytes(QByteArrayView text, QByteArrayView name, QByteArrayView &value)
{
    const qsizetype n = text.size();
    const qsizetype len = name.size();
    if (len == 0)
        return false;
    const char *t = text.data();
    bool inQuote = false;
    for (qsizetype i = 0; i + len + 2 <= n; ++i) {
        const char c = t[i];
        if (c == '"') {
            inQuote = !inQuote;
            continue;
        }
        if (inQuote || (i > 0 && !isBlankByte(t[i - 1])))
            continue;
        if (t[i + len] != '=' || t[i + len + 1] != '"')
            continue;
        bool same = true;
        for (qsizetype k = 0; k < len && same; ++k)
            same = lowerAscii(t[i + k]) == lowerAscii(name[k]);
        if (!same)
            continue;
        const qsizetype vs = i + len + 2;
        // A value without a closing quote runs to the end of the text.
        const void *q = memchr(t + vs, '"', size_t(n - vs));
        const qsizetype ve = q ? static_cast<const char *>(q) - t : n;
        value = QByteArrayView(t + vs, ve - vs);
        return true;
    }
    return false;
}

// Renders a value as XML attribute text. Only strings are escaped; types not listed give an empty
// string.
QString frxValueToXML(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        // Booleans become "1" and "0".
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::Char:
        return QString::number(v.toLongLong());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(v.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        // Uses the invariant format, so the decimal separator does not depend on the locale.
        return frxFloatToInvariantStr(v.toDouble());
    case QMetaType::QDate:
        // Dates use the short format of the current locale, so the text depends on where the
        // program runs.
        return QLocale().toString(v.toDate(), QLocale::ShortFormat);
    case QMetaType::QDateTime:
        // Only the date part of a date-time is written.
        return QLocale().toString(v.toDateTime().date(), QLocale::ShortFormat);
    case QMetaType::QString:
        return frxStrToXML(v.toString());
    default:
        return QString();
    }
}

// ---------------------------------------------------------------------------
// TfrxXMLItem

TfrxXMLItem::TfrxXMLItem() = default;

// The name is stored as given; the node has no parent and no text.
TfrxXMLItem::TfrxXMLItem(const QString &name) : FName(name) {}

TfrxXMLItem::~TfrxXMLItem()
{
    // Children go first. Their parent pointer is cleared before each is deleted, so none of them
    // calls back into this node.
    DeleteChildren();
    // Removes this node from its parent's list, so the parent never holds a deleted pointer.
    if (FParent)
        FParent->DetachChild(this);
}

void TfrxXMLItem::SetName(const QString &value)
{
    // The name is part of the parent's stored copy, so the change is marked from the parent
    // upward.
    FName = value;
    OwnChanged();
}

QString TfrxXMLItem::Text() const
{
    // Decodes the stored UTF-8 on every call; the text is raw attribute text, with references
    // still in it.
    return QString::fromUtf8(FText);
}

void TfrxXMLItem::SetText(const QString &value)
{
    // Stores the text as UTF-8 without escaping anything.
    FText.clear();
    frxAppendUtf8(FText, value);
    OwnChanged();
}

void TfrxXMLItem::SetTextBytes(QByteArray value)
{
    // Takes the bytes as they are, without checking them.
    FText = std::move(value);
    OwnChanged();
}

QByteArray TfrxXMLItem::TakeTextBytes()
{
    // Hands over the bytes and leaves the node with empty text.
    QByteArray r = std::move(FText);
    FText = QByteArray();
    OwnChanged();
    return r;
}

void TfrxXMLItem::DeleteChildren()
{
    // Swapping first means a child's destructor never sees itself in FItems. No change is marked
    // here; callers that need it do so themselves.
    QList<TfrxXMLItem *> items;
    items.swap(FItems);
    for (TfrxXMLItem *item : items) {
        item->FParent = nullptr;
        delete item;
    }
}

// Removes only the first match from the end and clears the child's parent pointer; the child is
// not deleted.
void TfrxXMLItem::DetachChild(TfrxXMLItem *item)
{
    // Children are usually removed from the end.
    for (qsizetype i = FItems.size() - 1; i >= 0; --i) {
        if (FItems[i] == item) {
            FItems.remove(i);
            break;
        }
    }
    item->FParent = nullptr;
    ChildrenChanged();
}

void TfrxXMLItem::ChildrenChanged()
{
    // Every ancestor's stored copy contains this node's children, so each of those copies is
    // marked out of date.
    for (TfrxXMLItem *p = this; p; p = p->FParent)
        p->FStoredCopyCurrent = false;
}

void TfrxXMLItem::OwnChanged()
{
    // A node's own name and text live in its parent's stored copy. LoadItem reads with keepOwnTag,
    // so the node's own copy never replaces them.
    if (FParent)
        FParent->ChildrenChanged();
}

// The new child is owned by this node and is deleted with it.
TfrxXMLItem *TfrxXMLItem::Add()
{
    auto *item = new TfrxXMLItem;
    item->FParent = this;
    FItems.append(item);
    ChildrenChanged();
    return item;
}

TfrxXMLItem *TfrxXMLItem::Add(const QString &name)
{
    TfrxXMLItem *item = Add();
    // Set directly: Add has already marked the change.
    item->FName = name;
    return item;
}

void TfrxXMLItem::AddItem(TfrxXMLItem *item)
{
    // Appends at the end; item becomes owned by this node.
    InsertItem(Count(), item);
}

void TfrxXMLItem::InsertItem(int index, TfrxXMLItem *item)
{
    // Walks the ancestors of this node, so a node cannot be inserted into itself or into one of
    // its own descendants.
    for (TfrxXMLItem *p = this; p; p = p->FParent)
        if (p == item)
            throw EfrxError(QStringLiteral("An XML element cannot be placed inside itself"));
    // An item that belongs to another parent, even in another tree, is taken out of it first.
    if (item->FParent)
        item->FParent->DetachChild(item);
    // An index out of range is clamped: a negative one inserts at the front, a large one appends.
    index = qBound(0, index, Count());
    FItems.insert(index, item);
    item->FParent = this;
    ChildrenChanged();
}

int TfrxXMLItem::Find(const QString &name) const
{
    // Names are compared ignoring case; the first match wins.
    for (qsizetype i = 0; i < FItems.size(); ++i)
        if (FItems[i]->FName.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TfrxXMLItem *TfrxXMLItem::FindItem(const QString &name)
{
    const int i = Find(name);
    // When no child has the name, a new child with that name is added.
    return i >= 0 ? FItems[i] : Add(name);
}

TfrxXMLItem *TfrxXMLItem::Items(int index) const
{
    // Unlike Find, this raises an error for a bad index.
    if (index < 0 || index >= FItems.size())
        throw EfrxError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FItems[index];
}

int TfrxXMLItem::IndexOf(const TfrxXMLItem *item) const
{
    // Gives -1 when item is not a direct child.
    return int(FItems.indexOf(const_cast<TfrxXMLItem *>(item)));
}

TfrxXMLItem *TfrxXMLItem::Root()
{
    TfrxXMLItem *p = this;
    while (p->FParent)
        p = p->FParent;
    return p;
}

void TfrxXMLItem::Clear()
{
    // An unloadable node that is cleared is marked as not loaded.
    DeleteChildren();
    if (FUnloadable)
        FLoaded = false;
    ChildrenChanged();
}

namespace {

// Copies the name into bytes when every character is ASCII. That allows a byte search of FText
// without decoding it; on false, bytes is left partly filled and is not used.
bool isAsciiName(const QString &name, QByteArray &bytes)
{
    bytes.resize(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c >= 128)
            return false;
        bytes[i] = char(c);
    }
    return true;
}

// Byte offsets of an attribute in UTF-8 text, as findAttribute gives them.
bool findAttributeOffsets(const QByteArray &text, const QByteArray &name, qsizetype &nameStart,
                          qsizetype &valueStart, qsizetype &valueEnd)
{
    // Converts the value view back into byte offsets within text.
    QByteArrayView value;
    if (!frxFindAttributeBytes(text, name, value))
        return false;
    valueStart = value.data() - text.constData();
    valueEnd = valueStart + value.size();
    // The value starts after the name and '="'. Example: a name of 4 bytes with its value at byte
    // 10 begins at byte 4.
    nameStart = valueStart - name.size() - 2;
    return true;
}

} // namespace

QString TfrxXMLItem::Prop(const QString &name) const
{
    QByteArray ascii;
    // For an ASCII name, only the value is decoded, not the whole text.
    if (isAsciiName(name, ascii)) {
        QByteArrayView value;
        if (!frxFindAttributeBytes(FText, ascii, value))
            return QString();
        return frxXMLToStr(value);
    }
    // A non-ASCII name is searched in the decoded text.
    const QString text = Text();
    qsizetype at, vs, ve;
    if (!findAttribute(text, name, at, vs, ve))
        return QString();
    return frxXMLToStr(QStringView(text).mid(vs, ve - vs));
}

bool TfrxXMLItem::PropExists(const QString &name) const
{
    QByteArray ascii;
    if (isAsciiName(name, ascii)) {
        QByteArrayView value;
        return frxFindAttributeBytes(FText, ascii, value);
    }
    qsizetype at, vs, ve;
    return findAttribute(Text(), name, at, vs, ve);
}

void TfrxXMLItem::SetProp(const QString &name, const QString &value)
{
    QByteArray attribute;
    // The name is written as UTF-8 without escaping; the value is escaped.
    frxAppendUtf8(attribute, name);
    attribute += "=\"";
    frxAppendStrToXMLUtf8(attribute, value);
    attribute += '"';
    QByteArray ascii;
    qsizetype at = 0, vs = 0, ve = 0;
    bool found = false;
    if (isAsciiName(name, ascii)) {
        found = findAttributeOffsets(FText, ascii, at, vs, ve);
        // When the closing quote is missing, the end lies at the end of the text.
        if (ve >= FText.size())
            ve = FText.size();
    } else {
        // Offsets in characters, turned into offsets in bytes.
        const QString text = Text();
        found = findAttribute(text, name, at, vs, ve);
        if (found) {
            // Converts offsets in UTF-16 units into byte offsets, using the UTF-8 length of the
            // text before them.
            ve = QStringView(text).left(ve).toUtf8().size();
            at = QStringView(text).left(at).toUtf8().size();
        }
    }
    if (found) {
        // Replaces the attribute up to and including its closing quote. Example: in ` Left="1"
        // Top="2"`, SetProp("Top", "5") replaces bytes 10 to 16 with `Top="5"`.
        const qsizetype end = qMin(ve + 1, FText.size());
        FText.replace(at, end - at, attribute);
    } else {
        // A new attribute is separated by a space unless the text already ends with one.
        if (!FText.isEmpty() && FText.back() != ' ')
            FText.append(' ');
        FText.append(attribute);
    }
    // The attributes are part of the parent's stored copy.
    OwnChanged();
}

void TfrxXMLItem::DeleteProp(const QString &name)
{
    QByteArray ascii;
    qsizetype at = 0, vs = 0, ve = 0;
    if (isAsciiName(name, ascii)) {
        if (!findAttributeOffsets(FText, ascii, at, vs, ve))
            return;
    } else {
        const QString text = Text();
        if (!findAttribute(text, name, at, vs, ve))
            return;
        ve = QStringView(text).left(ve).toUtf8().size();
        at = QStringView(text).left(at).toUtf8().size();
    }
    // The attribute and the one character that follows it.
    const qsizetype end = qMin(ve + 2, FText.size());
    // Example: deleting Left from ` Left="1" Top="2"` removes bytes 1 to 9 and leaves ` Top="2"`.
    FText.remove(at, end - at);
    OwnChanged();
}

// ---------------------------------------------------------------------------
// TfrxXMLReader

struct TfrxXMLReader::Tag
{
    // Points either into the reader's block buffer or into FTagBuf, so it is valid only until the
    // next read.
    const char *data = nullptr;
    qsizetype len = 0;
    qint64 start = 0;  // stream position of '<'
};

TfrxXMLReader::TfrxXMLReader(QIODevice *stream)
    : FStream(stream), FBuf(new char[kBlockSize]), FNameCache(new NameCacheEntry[kNameCacheSize])
{
    // FBufStart is the stream position of FBuf[0]. On a sequential stream positions are counted
    // from 0.
    FBufStart = stream->isSequential() ? 0 : stream->pos();
}

TfrxXMLReader::~TfrxXMLReader() = default;

void TfrxXMLReader::RestorePosition()
{
    // Seeks the stream to Position(); a sequential stream cannot seek and is left as it is.
    if (!FStream->isSequential())
        FStream->seek(Position());
}

bool TfrxXMLReader::Fill()
{
    // Must be called only once the block is used up; any unread bytes of the old block would be
    // lost. FBufStart moves past that block.
    FBufStart += FBufLen;
    FBufPos = 0;
    FBufLen = 0;
    const qint64 got = FStream->read(FBuf.get(), kBlockSize);
    // A read error is raised; a read of 0 bytes means the end of the stream and gives false.
    if (got < 0)
        throw EfrxError(QStringLiteral("Read error: %1").arg(FStream->errorString()));
    FBufLen = qsizetype(got);
    return FBufLen > 0;
}

int TfrxXMLReader::GetByte()
{
    // Gives -1 at the end of the stream.
    if (FBufPos >= FBufLen && !Fill())
        return -1;
    return static_cast<unsigned char>(FBuf[FBufPos++]);
}

void TfrxXMLReader::SkipComment()
{
    // The opening "<!--" is consumed; the comment ends at the first '>'
    // preceded by at least two dashes. A comment running to the end of the
    // stream ends there.
    int dashes = 0;
    for (;;) {
        if (FBufPos >= FBufLen && !Fill())
            return;
        const char *p = FBuf.get() + FBufPos;
        const char *end = FBuf.get() + FBufLen;
        for (; p < end; ++p) {
            const char c = *p;
            if (c == '-') {
                ++dashes;
            } else if (c == '>' && dashes >= 2) {
                FBufPos = (p + 1) - FBuf.get();
                return;
            } else {
                dashes = 0;
            }
        }
        FBufPos = FBufLen;
    }
}

// One tag between '<' and '>', comments skipped. False at the end of the
// stream before a tag starts.
bool TfrxXMLReader::ReadRawTag(Tag &tag)
{
    for (;;) {
        // Skip to '<'.
        for (;;) {
            if (FBufPos >= FBufLen && !Fill())
                return false;
            const char *s = FBuf.get() + FBufPos;
            // Any text between tags is skipped unread.
            const void *lt = memchr(s, '<', size_t(FBufLen - FBufPos));
            if (lt) {
                FBufPos = (static_cast<const char *>(lt) - FBuf.get()) + 1;
                break;
            }
            FBufPos = FBufLen;
        }
        // The '<' was the byte just before FBufPos.
        tag.start = FBufStart + FBufPos - 1;
        // A buffer grown beyond 1 MiB is freed, not kept for the next tag.
        if (FTagBuf.capacity() > (1 << 20))
            FTagBuf = QByteArray(); // not kept after a very long tag
        else
            FTagBuf.resize(0);

        // A comment?
        bool comment = false;
        // With at least 3 bytes left in the block, the comment opening is checked in place.
        if (FBufLen - FBufPos >= 3) {
            const char *s = FBuf.get() + FBufPos;
            if (s[0] == '!' && s[1] == '-' && s[2] == '-') {
                FBufPos += 3;
                comment = true;
            }
        } else {
            // The opening may straddle a block boundary: look byte by byte.
            for (int k = 0; k < 3; ++k) {
                const int c = GetByte();
                // The stream ends inside a tag, or another '<' starts before this one closes:
                // invalid input.
                if (c < 0)
                    throw TfrxInvalidXMLException();
                if (c == '<')
                    throw TfrxInvalidXMLException();
                // A tag of up to 3 bytes that ends here, such as "<ab>", is complete and lives in
                // FTagBuf.
                if (c == '>') {
                    tag.data = FTagBuf.data();
                    tag.len = qsizetype(FTagBuf.size());
                    return true;
                }
                FTagBuf.append(char(c));
            }
            comment = FTagBuf == "!--";
        }
        if (comment) {
            SkipComment();
            continue;
        }

        // Collect to '>'.
        for (;;) {
            // The stream ends before the tag's '>'.
            if (FBufPos >= FBufLen && !Fill())
                throw TfrxInvalidXMLException();
            const char *s = FBuf.get() + FBufPos;
            const qsizetype avail = FBufLen - FBufPos;
            const void *gt = memchr(s, '>', size_t(avail));
            const qsizetype m = gt ? static_cast<const char *>(gt) - s : avail;
            // A '<' before the closing '>' is rejected even inside a quoted value. FBufPos is left
            // at it, so Load reports that place.
            if (const void *lt = memchr(s, '<', size_t(m))) {
                FBufPos = static_cast<const char *>(lt) - FBuf.get(); // the place of the fault
                throw TfrxInvalidXMLException();
            }
            if (!gt) {
                // The tag goes on past this block: its bytes are gathered in FTagBuf, up to
                // frxXMLMaxTagLength.
                FTagBuf.append(s, m);
                FBufPos = FBufLen;
                if (qint64(FTagBuf.size()) > frxXMLMaxTagLength)
                    throw TfrxInvalidXMLException(
                        QStringLiteral("Invalid file format: a tag is longer than %1 MB").arg(frxXMLMaxTagLength >> 20));
                continue;
            }
            FBufPos += m + 1;
            // A tag that lies whole in one block is handed out in place, without being copied.
            if (FTagBuf.isEmpty()) {
                tag.data = s;
                tag.len = m;
            } else {
                FTagBuf.append(s, m);
                tag.data = FTagBuf.data();
                tag.len = qsizetype(FTagBuf.size());
            }
            return true;
        }
    }
}

// The next tag that is an element or a closing tag; processing instructions
// and declarations ("<?...>", "<!...>") are passed over.
TfrxXMLReader::TagResult TfrxXMLReader::ReadElementTag(Tag &tag)
{
    for (;;) {
        if (!ReadRawTag(tag))
            return TagResult::Eof;
        // Trailing blanks are dropped, so "<a >" gives the name "a".
        while (tag.len > 0 && isBlankByte(tag.data[tag.len - 1]))
            --tag.len;
        // A tag that is empty, or that starts with a blank such as "< a>", has no name.
        if (tag.len == 0 || isBlankByte(tag.data[0]))
            throw TfrxInvalidXMLException();  // a tag without a name
        const char first = tag.data[0];
        if (first == '?' || first == '!')
            continue;
        if (first == '/') {
            // The closing name runs up to the first blank and is kept in FCloseName for
            // CheckClosing.
            const char *p = tag.data + 1;
            qsizetype len = 0;
            while (len < tag.len - 1 && !isBlankByte(p[len]))
                ++len;
            if (len == 0)
                throw TfrxInvalidXMLException();  // "</>"
            FCloseName = DecodeName(p, len);
            return TagResult::End;
        }
        return TagResult::Element;
    }
}

QString TfrxXMLReader::DecodeName(const char *data, qsizetype len)
{
    // Element names repeat; a small direct-mapped cache shares their strings.
    unsigned h = 2166136261u;
    for (qsizetype i = 0; i < len; ++i)
        h = (h ^ static_cast<unsigned char>(data[i])) * 16777619u;
    NameCacheEntry &e = FNameCache[h % kNameCacheSize];
    // A hit returns the shared string. The extra test makes an empty name in a slot that was never
    // filled get decoded rather than return its null value.
    if (e.key.size() == size_t(len) && memcmp(e.key.data(), data, size_t(len)) == 0
        && !(len == 0 && e.value.isNull()))
        return e.value;
    e.key.assign(data, size_t(len));
    // OldForm files store names in the Cyrillic code page; otherwise they are UTF-8.
    e.value = OldForm ? frxAnsiToWide(QByteArrayView(data, len), frxCP_Cyrillic)
                      : QString::fromUtf8(data, len);
    return e.value;
}

// Always returns UTF-8. Old-form text is converted from the Cyrillic code page.
QByteArray TfrxXMLReader::DecodeText(const char *data, qsizetype len, QByteArray *own) const
{
    if (len == 0)
        return QByteArray();
    if (OldForm) {
        QByteArray r;
        frxAppendUtf8(r, frxAnsiToWide(QByteArrayView(data, len), frxCP_Cyrillic));
        return r;
    }
    // A long tag collected in the reader's buffer is handed over as it is:
    // a second copy of a text of many megabytes is what bounds the memory a
    // load takes.
    constexpr qsizetype kTakeOver = 64 * 1024;
    // Only a text that lies inside *own can take over its bytes.
    if (own && len >= kTakeOver && data >= own->constData() && data + len <= own->constData() + own->size()) {
        const qsizetype from = data - own->constData();
        // FTagBuf becomes empty, so the next long tag starts a fresh buffer.
        QByteArray r = std::move(*own);
        *own = QByteArray();
        // Keeps only the bytes from data to data + len.
        r.truncate(from + len);
        r.remove(0, from);
        // The buffer grew by doubling: up to half of it is slack, given
        // back here (shrinking a block that large moves no bytes).
        r.squeeze();
        return r;
    }
    return QByteArray(data, len);
}

bool TfrxXMLReader::ReadHeader()
{
    Tag tag;
    // The first tag must be "<?xml ...>"; anything else is an invalid file.
    if (!ReadRawTag(tag) || tag.len < 4 || memcmp(tag.data, "?xml", 4) != 0)
        throw TfrxInvalidXMLException();
    const std::string_view header(tag.data, size_t(tag.len));
    const size_t v = header.find("version=\"");
    // Looks at the 3 characters after `version="`.
    const bool v10 = v != std::string_view::npos && header.substr(v + 9, 3) == "1.0";
    // Old form means version 1.0 with no "standalone" in the declaration. A header as kHeader
    // writes it therefore reads as UTF-8.
    return v10 && header.find("standalone") == std::string_view::npos;
}

void TfrxXMLReader::CheckClosing(const QString &name) const
{
    if (FCloseEof)
        return;  // the end of the stream closes every open element
    // The exact comparison comes first; names that differ only in case are also accepted.
    if (FCloseName != name && FCloseName.compare(name, Qt::CaseInsensitive) != 0)
        throw TfrxInvalidXMLException();
}

// With keepOwnTag, the node's name and text stay as they are and only its children are read (used
// by LoadItem). Gives false when no element tag comes next.
bool TfrxXMLReader::ReadItem(TfrxXMLItem *item, bool keepOwnTag)
{
    Tag tag;
    const TagResult r = ReadElementTag(tag);
    if (r != TagResult::Element)
        return false;
    // ReadElementTag has rejected a leading blank, so nameLen is at least 1 and tag.data[nameLen -
    // 1] is valid.
    qsizetype nameLen = 0;
    while (nameLen < tag.len && !isBlankByte(tag.data[nameLen]))
        ++nameLen;
    const char *text = tag.data + nameLen;
    qsizetype textLen = tag.len - nameLen;
    bool empty = false;
    // "<a/>": the '/' ends the name.
    if (tag.data[nameLen - 1] == '/') {
        --nameLen;
        empty = true;
    } else if (textLen > 0 && text[textLen - 1] == '/') {
        --textLen;
        empty = true;
    }
    const QString name = DecodeName(tag.data, nameLen);
    if (!keepOwnTag) {
        item->FName = name;
        // The mark is cut from the stored text. The writer adds it back from FUnloadable.
        const qsizetype mark = findUnloadMark(text, textLen);
        if (mark >= 0) {
            // The text without the mark is built in FMarkBuf before decoding; it is not taken over
            // like FTagBuf.
            FMarkBuf = QByteArray(text, mark);
            FMarkBuf.append(text + mark + 7, textLen - mark - 7);
            item->FText = DecodeText(FMarkBuf.data(), FMarkBuf.size(), nullptr);
        } else {
            item->FText = DecodeText(text, textLen, &FTagBuf);
        }
    }
    // Children are read at depth 2; the root counts as depth 1.
    if (!empty)
        ReadChildren(item, name, 2);
    return true;
}

namespace {

void checkDepth(int depth)
{
    // frxXMLMaxDepth limits the nesting of elements; the recursion of ReadChildren and
    // SkipChildren follows that nesting.
    if (depth > frxXMLMaxDepth)
        throw TfrxInvalidXMLException(
            QStringLiteral("Invalid file format: elements are nested more than %1 levels deep").arg(frxXMLMaxDepth));
}

// Length of the element name at the start of a tag's text (up to the first blank).
qsizetype tagNameLength(const char *data, qsizetype len)
{
    // Stops at the first blank; the '/' of "<a/>" is still included.
    qsizetype n = 0;
    while (n < len && !isBlankByte(data[n]))
        ++n;
    return n;
}

} // namespace

bool TfrxXMLReader::NextChildTag(Tag &tag, const QString &name, int depth)
{
    // A closing tag, or the end of the stream, ends the list of children.
    const TagResult r = ReadElementTag(tag);
    if (r != TagResult::Element) {
        // The end of the stream closes every open element; only a closing tag has its name
        // checked.
        FCloseEof = r == TagResult::Eof;
        CheckClosing(name);
        return false;
    }
    // Each child element is checked against the depth limit before it is read.
    checkDepth(depth);
    return true;
}

void TfrxXMLReader::ReadChildren(TfrxXMLItem *item, const QString &name, int depth)
{
    Tag tag;
    while (NextChildTag(tag, name, depth)) {

        qsizetype nameLen = tagNameLength(tag.data, tag.len);
        const char *text = tag.data + nameLen;
        qsizetype textLen = tag.len - nameLen;
        bool empty = false;
        // Recognises self-closing tags in both forms, as ReadItem does.
        if (tag.data[nameLen - 1] == '/') {
            --nameLen;
            empty = true;
        } else if (textLen > 0 && text[textLen - 1] == '/') {
            --textLen;
            empty = true;
        }

        // The child is linked in directly, without ChildrenChanged.
        auto *child = new TfrxXMLItem;
        child->FParent = item;
        item->FItems.append(child);
        const QString childName = DecodeName(tag.data, nameLen);
        child->FName = childName;

        const qsizetype mark = findUnloadMark(text, textLen);
        if (mark >= 0) {
            FMarkBuf = QByteArray(text, mark);
            FMarkBuf.append(text + mark + 7, textLen - mark - 7);
            child->FText = DecodeText(FMarkBuf.data(), FMarkBuf.size(), nullptr);
        } else {
            child->FText = DecodeText(text, textLen, &FTagBuf);
        }

        // Only with partial loading does a marked element keep its children on disk: they are
        // skipped, and the node remembers where its '<' stands and in which stream. Without
        // partial loading the mark is dropped and the children are read like any others.
        if (mark >= 0 && PartialLoading) {
            if (!empty)
                SkipChildren(childName, depth + 1);
            child->FUnloadable = true;
            child->FLoaded = false;
            child->FOffset = tag.start;
            child->FOffsetStream = StreamKind;
            // The stream still holds exactly what the node contains.
            child->FStoredCopyCurrent = true;
        } else if (!empty) {
            ReadChildren(child, childName, depth + 1);
        }
    }
}

// Reads and discards a subtree, still checking closing names and depth.
void TfrxXMLReader::SkipChildren(const QString &name, int depth)
{
    Tag tag;
    while (NextChildTag(tag, name, depth)) {
        qsizetype nameLen = tagNameLength(tag.data, tag.len);
        // Self-closing children have nothing to skip.
        if (tag.data[nameLen - 1] == '/' || tag.data[tag.len - 1] == '/')
            continue;
        SkipChildren(DecodeName(tag.data, nameLen), depth + 1);
    }
}

// ---------------------------------------------------------------------------
// TfrxXMLWriter

TfrxXMLWriter::TfrxXMLWriter(QIODevice *stream, TfrxXMLDocument *document)
    : FStream(stream), FDocument(document)
{
    // Reserved once, so appends between flushes seldom reallocate.
    FBuf.reserve(kFlushSize + kBlockSize);
}

TfrxXMLWriter::~TfrxXMLWriter() = default;

void TfrxXMLWriter::Flush()
{
    if (FBuf.isEmpty())
        return;
    const qint64 written = FStream->write(FBuf.constData(), qint64(FBuf.size()));
    // A short write is treated as an error.
    if (written != qint64(FBuf.size()))
        throw EfrxError(QStringLiteral("Write error: %1").arg(FStream->errorString()));
    // Keeps the capacity for the next round.
    FBuf.resize(0);
}

inline void TfrxXMLWriter::Put(const char *data, qsizetype len)
{
    FBuf.append(data, len);
}

void TfrxXMLWriter::PutUtf8(QStringView s)
{
    frxAppendUtf8(FBuf, s);
}

void TfrxXMLWriter::PutIndent(int level)
{
    // Two spaces per level, and only when AutoIndent is on.
    if (AutoIndent && level > 0)
        FBuf.append(qsizetype(level) * 2, ' ');
}

void TfrxXMLWriter::PutLineEnd()
{
    // Line ends are CR LF, and written only with AutoIndent; the buffer's fill is checked at every
    // line end.
    if (AutoIndent)
        FBuf.append("\r\n", 2);
    FlushIfFull();
}

void TfrxXMLWriter::BeginElement(QStringView name, int level)
{
    PutIndent(level);
    FBuf.append('<');
    // The name is written as UTF-8 without escaping.
    PutUtf8(name);
}

void TfrxXMLWriter::EndEmptyElement()
{
    Put("/>", 2);
    PutLineEnd();
}

void TfrxXMLWriter::EndStartTag()
{
    FBuf.append('>');
    PutLineEnd();
}

void TfrxXMLWriter::CloseElement(QStringView name, int level)
{
    PutIndent(level);
    Put("</", 2);
    PutUtf8(name);
    FBuf.append('>');
    PutLineEnd();
}

void TfrxXMLWriter::WriteHeader()
{
    Put(kHeader, qsizetype(sizeof(kHeader) - 1));
    PutLineEnd();
}

void TfrxXMLWriter::WriteItem(TfrxXMLItem *item, int level)
{
    // An unloaded node is read back, written with its children, and then emptied again. Its stored
    // copy stays valid because writing changes nothing.
    if (item->FUnloadable && !item->FLoaded && FDocument) {
        // Written from its stored copy, then emptied again.
        FDocument->LoadItem(item);
        WriteItem(item, level);
        item->DeleteChildren();
        item->FLoaded = false;
        return;
    }
    BeginElement(item->FName, level);
    if (!item->FText.isEmpty()) {
        // Text read from a stream starts with the blank that followed the name. Other text gets a
        // separating space.
        if (item->FText.front() != ' ')
            FBuf.append(' ');
        // The buffer is flushed first so that the bytes reach the stream in order.
        if (item->FText.size() > kFlushSize) {
            // A long text goes to the stream as it is, not through the buffer.
            Flush();
            if (FStream->write(item->FText) != item->FText.size())
                throw EfrxError(QStringLiteral("Write error: %1").arg(FStream->errorString()));
        } else {
            FBuf.append(item->FText);
        }
    }
    // The mark follows the text, so a partial load of the result leaves this node unloaded.
    if (item->FUnloadable)
        Put(kUnloadMark, 7);
    // A node without children is written as a single self-closing tag.
    if (item->FItems.isEmpty()) {
        EndEmptyElement();
        return;
    }
    EndStartTag();
    // Children are written one level deeper.
    for (TfrxXMLItem *child : std::as_const(item->FItems))
        WriteItem(child, level + 1);
    CloseElement(item->FName, level);
}

// ---------------------------------------------------------------------------
// TfrxXMLDocument

TfrxXMLDocument::TfrxXMLDocument() : FRoot(new TfrxXMLItem) {}

TfrxXMLDocument::~TfrxXMLDocument()
{
    // Nodes are deleted before the streams they point into are closed.
    FRoot.reset();
    DropTempFile();
    DropBackingStream();
}

void TfrxXMLDocument::Clear()
{
    // No node refers to the old streams any longer, so both are dropped as well.
    FRoot->DeleteChildren();
    FRoot->FName.clear();
    FRoot->FText.clear();
    FRoot->FLoaded = true;
    FRoot->FUnloadable = false;
    FRoot->FOffsetStream = TfrxXMLStreamKind::None;
    FRoot->FStoredCopyCurrent = false;
    DropTempFile();
    DropBackingStream();
}

void TfrxXMLDocument::DropTempFile()
{
    // QTemporaryFile removes its file when it is destroyed.
    FTempFile.reset();  // removes the file
}

void TfrxXMLDocument::DropBackingStream()
{
    // The pointer to a caller's stream is only forgotten; only a file opened by LoadFromFile is
    // closed here.
    FLoadedStream = nullptr;
    FOwnedFile.reset();
}

QString TfrxXMLDocument::TempFileName() const
{
    return FTempFile ? FTempFile->fileName() : QString();
}

QIODevice *TfrxXMLDocument::StreamOf(TfrxXMLStreamKind kind) const
{
    // Maps the stream kind a node records to the stream that holds its stored copy.
    switch (kind) {
    case TfrxXMLStreamKind::Loaded: return FLoadedStream;
    case TfrxXMLStreamKind::Temp: return FTempFile.get();
    default: return nullptr;
    }
}

void TfrxXMLDocument::LoadFromStream(QIODevice *stream, bool allowPartialLoading)
{
    // The earlier content and its streams are dropped first. With partial loading, stream must
    // then stay open and unchanged while nodes refer to it.
    Clear();
    Load(stream, allowPartialLoading);
}

namespace {

// Line and column (both from 1; the column counts characters) of the byte at
// `offset` of a stream whose text starts at `start`. The stream is read again
// from there.
void locate(QIODevice *stream, qint64 start, qint64 offset, int &line, int &column)
{
    line = 1;
    column = 1;
    if (!stream->seek(start))
        return;
    char buf[kBlockSize];
    qint64 left = offset - start;
    while (left > 0) {
        const qint64 got = stream->read(buf, std::min<qint64>(left, kBlockSize));
        if (got <= 0)
            return;
        for (qint64 i = 0; i < got; ++i) {
            const unsigned char c = static_cast<unsigned char>(buf[i]);
            if (c == '\n') {
                ++line;
                column = 1;
            } else if ((c & 0xC0) != 0x80) { // not a UTF-8 continuation byte
                ++column;
            }
        }
        left -= got;
    }
}

} // namespace

void TfrxXMLDocument::Load(QIODevice *stream, bool allowPartialLoading)
{
    // Partial loading needs seeking, so it is turned off for sequential streams.
    const bool partial = allowPartialLoading && !stream->isSequential();
    // -1 marks a stream that cannot be read again to locate an error.
    const qint64 start = stream->isSequential() ? -1 : stream->pos();
    TfrxXMLReader reader(stream);
    try {
        // ReadHeader returns true for the old code-page form.
        FOldVersion = reader.ReadHeader();
        reader.OldForm = FOldVersion;
        reader.PartialLoading = partial;
        reader.StreamKind = TfrxXMLStreamKind::Loaded;
        if (partial)
            FLoadedStream = stream;
        reader.ReadItem(FRoot.get());
    } catch (const TfrxInvalidXMLException &e) {
        // Where the reading stopped, for the person who has to mend the file.
        if (start < 0 || e.Line() > 0)
            throw;
        int line = 0, column = 0;
        // Position() is where the reader stopped; the stream is read again from the start to turn
        // it into a line and a column.
        locate(stream, start, reader.Position(), line, column);
        throw TfrxInvalidXMLException(e, line, column);
    }
}

void TfrxXMLDocument::SaveToStream(QIODevice *stream)
{
    // The writer is given the document, so unloaded nodes are read back while they are written.
    TfrxXMLWriter writer(stream, this);
    writer.AutoIndent = FAutoIndent;
    writer.WriteHeader();
    writer.WriteItem(FRoot.get());
    // Without this final flush, the last buffered bytes would never reach the stream.
    writer.Flush();
}

void TfrxXMLDocument::LoadFromFile(const QString &fileName)
{
    auto file = std::make_unique<QFile>(fileName);
    // The file is opened before Clear, so a failed open leaves the document as it was.
    if (!file->open(QIODevice::ReadOnly))
        throw EfrxError(QStringLiteral("Cannot open file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(fileName), file->errorString()));
    Clear();
    // The document keeps the file as its backing stream.
    FOwnedFile = std::move(file);
    // Documents loaded from files always allow partial loading, and the document owns the file.
    Load(FOwnedFile.get(), true);
}

void TfrxXMLDocument::SaveToFile(const QString &fileName)
{
    // The new content goes to a separate file first; the old file stays readable while unloaded
    // nodes are copied from it.
    const QString tmpName = fileName + QStringLiteral(".tmp");
    {
        QFile out(tmpName);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EfrxError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(tmpName), out.errorString()));
        try {
            SaveToStream(&out);
            // The bytes are forced to disk before the rename makes them the real file.
            if (!out.flush() || ::fsync(out.handle()) != 0)
                throw EfrxError(QStringLiteral("Write error: %1").arg(out.errorString()));
        } catch (...) {
            // On any failure the incomplete file is removed and the error is passed on.
            out.close();
            QFile::remove(tmpName);
            throw;
        }
        out.close();
        // Closing can still report a write error.
        if (out.error() != QFileDevice::NoError) {
            const QString why = out.errorString();
            QFile::remove(tmpName);
            throw EfrxError(QStringLiteral("Write error: %1").arg(why));
        }
    }
    // The new file takes the permissions of the file it replaces.
    if (QFile::exists(fileName))
        QFile::setPermissions(tmpName, QFile::permissions(fileName));
    // The old file is replaced in one step, only now that the new one is
    // complete; the document keeps reading its old streams until then.
    if (std::rename(QFile::encodeName(tmpName).constData(),
                    QFile::encodeName(fileName).constData()) != 0) {
        // The rename failed; the temporary file is removed.
        const QString why = QString::fromLocal8Bit(strerror(errno));
        QFile::remove(tmpName);
        throw EfrxError(QStringLiteral("Cannot create file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(fileName), why));
    }
    // Stored offsets point into the old streams, so the document is read again from the new file.
    LoadFromFile(fileName);
}

void TfrxXMLDocument::LoadItem(TfrxXMLItem *item)
{
    // Does nothing for a null node, a loaded one, or one that cannot be unloaded.
    if (!item || item->FLoaded || !item->FUnloadable)
        return;
    // The node has no stored copy; it counts as loaded with no children.
    if (item->FOffsetStream == TfrxXMLStreamKind::None) {
        // Nothing was ever stored for it: its children are simply gone.
        item->FLoaded = true;
        return;
    }
    QIODevice *stream = StreamOf(item->FOffsetStream);
    // The stream must still be open and the node must belong to this document.
    if (!stream || item->Root() != FRoot.get())
        throw EfrxError(QStringLiteral("The XML element \"%1\" is stored by another document")
                            .arg(item->FName));
    // The stream's position is restored afterwards, on success and on failure alike.
    const qint64 saved = stream->pos();
    if (!stream->seek(item->FOffset))
        throw EfrxError(QStringLiteral("Read error: %1").arg(stream->errorString()));
    // The reader starts at the node's own '<'. keepOwnTag keeps its name and text, and nested
    // marked elements stay unloaded with offsets in the same stream.
    TfrxXMLReader reader(stream);
    // Only the loaded file can be in the old form; the temporary file is always written as UTF-8
    // by TfrxXMLWriter.
    reader.OldForm = item->FOffsetStream == TfrxXMLStreamKind::Loaded && FOldVersion;
    reader.PartialLoading = true;
    reader.StreamKind = item->FOffsetStream;
    try {
        if (!reader.ReadItem(item, true))
            throw TfrxInvalidXMLException();
    } catch (...) {
        // Children read before the failure are removed again.
        item->DeleteChildren();
        stream->seek(saved);
        throw;
    }
    stream->seek(saved);
    item->FLoaded = true;
    // The node's children now match the stored copy, so a later UnloadItem can drop them without
    // writing.
    item->FStoredCopyCurrent = true;
}

void TfrxXMLDocument::CreateTempFile()
{
    QString dir = FTempDir;
    // A missing folder, or one that does not exist, falls back to the system's temporary folder.
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::tempPath();
    // QTemporaryFile replaces the XXXXXX with unique characters.
    auto file = std::make_unique<QTemporaryFile>(QDir(dir).filePath(QStringLiteral("frXXXXXX.tmp")));
    if (!file->open())
        throw EfrxError(QStringLiteral("Cannot create a temporary file in \"%1\". %2")
                            .arg(QDir::toNativeSeparators(dir), file->errorString()));
    FTempFile = std::move(file);
}

void TfrxXMLDocument::UnloadItem(TfrxXMLItem *item)
{
    // Does nothing for a null node, one already unloaded, or one that cannot be unloaded.
    if (!item || !item->FLoaded || !item->FUnloadable)
        return;
    if (item->Root() != FRoot.get())
        throw EfrxError(QStringLiteral("The XML element \"%1\" belongs to another document")
                            .arg(item->FName));
    // Nothing changed since the node was stored, and its stream is still open: dropping the
    // children is enough.
    if (item->FStoredCopyCurrent && StreamOf(item->FOffsetStream)) {
        // Unchanged since it was stored: the stored copy serves again.
        item->DeleteChildren();
        item->FLoaded = false;
        return;
    }
    if (!FTempFile)
        CreateTempFile();
    // Each stored copy is appended at the end of the temporary file, and its start becomes the
    // node's offset.
    const qint64 offset = FTempFile->size();
    if (!FTempFile->seek(offset))
        throw EfrxError(QStringLiteral("Write error: %1").arg(FTempFile->errorString()));
    // The writer is given the document, so unloaded descendants are read back and copied into the
    // new stored copy.
    TfrxXMLWriter writer(FTempFile.get(), this);
    writer.WriteItem(item);
    writer.Flush();
    // Flushed so that a later LoadItem reading the same file sees the bytes.
    if (!FTempFile->flush())
        throw EfrxError(QStringLiteral("Write error: %1").arg(FTempFile->errorString()));
    // The node now points at its new copy in the temporary file.
    item->DeleteChildren();
    item->FLoaded = false;
    item->FOffset = offset;
    item->FOffsetStream = TfrxXMLStreamKind::Temp;
    item->FStoredCopyCurrent = true;
}
