/*
 * Implements a configurable tokenizer over a QString, with 1-based positions that run from 1 to
 * FSize. Clear sets the defaults: "//" line comments, "{ }" and "(* *)" blocks, "$" hex, a quote
 * as the string delimiter, ASCII letters, digits and underscore in identifiers. SetText loads the
 * text and, when UseY is set, a table of line-feed positions. Each Get method optionally skips
 * spaces, comments and continuation characters, then reads one token and advances FPosition. On no
 * match it returns an empty string and, in most cases, puts the position back. PositionToLineCol
 * and GetPlainPosition translate positions through the line table.
 */
#include "script/fs_iparser.h"

#include <algorithm>

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHexDigit(char16_t c)
{
    return IsDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}
bool IsPunct(char16_t c)
{
    // The ASCII printable characters that are neither letters nor digits.
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}
bool IsLineEnd(char16_t c) { return c == 13 || c == 10; }

} // namespace

TfsParser::TfsParser()
{
    Clear();
}

void TfsParser::Clear()
{
    // Every option is reset here, and so is the keyword list.
    CaseSensitive = false;
    CommentLine1 = QStringLiteral("//");
    CommentLine2.clear();
    SetCommentBlock1(QStringLiteral("{,}"));
    SetCommentBlock2(QStringLiteral("(*,*)"));
    HexSequence = QStringLiteral("$");
    IdentifierCharset.reset();
    for (char16_t c = u'0'; c <= u'9'; ++c)
        IdentifierCharset.set(c);
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        IdentifierCharset.set(c);
    for (char16_t c = u'a'; c <= u'z'; ++c)
        IdentifierCharset.set(c);
    IdentifierCharset.set(u'_');
    StringQuotes = QStringLiteral("'");
    SpecStrChar = false;
    SkipEOL = true;
    SkiPChar.clear();
    SkipSpace = true;
    ClearKeywords();
}

namespace {

// Example: "(*,*)" gives "(*" and "*)"; text without a comma becomes the opener with an empty
// closer.
void SplitBlock(const QString &t, QString &open, QString &close)
{
    const qsizetype comma = t.indexOf(u',');
    if (comma < 0) {
        open = t;
        close.clear();
    } else {
        open = t.left(comma);
        close = t.mid(comma + 1);
    }
}

} // namespace

void TfsParser::SetCommentBlock1(const QString &t) { SplitBlock(t, FBlock1Open, FBlock1Close); }
void TfsParser::SetCommentBlock2(const QString &t) { SplitBlock(t, FBlock2Open, FBlock2Close); }

void TfsParser::ConstructCharset(const QString &chars)
{
    IdentifierCharset.reset();
    // Only the low 8 bits of each character are used, so a character above 255 sets the bit of its
    // low byte.
    for (QChar c : chars)
        IdentifierCharset.set(c.unicode() & 0xFF);
}

void TfsParser::AddKeyword(const QString &word)
{
    // A word is skipped only when its exact spelling is already present, so the same word in
    // another case is appended to FKeywords again.
    if (FKeywordsFolded.contains(word.toCaseFolded()) && FKeywordsExact.contains(word))
        return;
    FKeywords.append(word);
    std::sort(FKeywords.begin(), FKeywords.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    FKeywordsFolded.insert(word.toCaseFolded());
    FKeywordsExact.insert(word);
}

void TfsParser::ClearKeywords()
{
    FKeywords.clear();
    FKeywordsFolded.clear();
    FKeywordsExact.clear();
}

void TfsParser::SetText(const QString &text)
{
    FText = text;
    // Capping the size leaves room for FSize + 1 and FSize + 2 in int, which the position
    // arithmetic and the lookahead reach.
    FSize = int(std::min<qsizetype>(text.size(), INT32_MAX - 2));
    FPosition = FLastPosition = 1;
    FYList.clear();
    FYList.push_back(0);
    if (UseY)
        for (int i = 1; i <= FSize; ++i)
            if (FText[i - 1] == u'\n')
                FYList.push_back(i);
}

bool TfsParser::IsSpace(char16_t c) const
{
    if (c > 32)
        return false;
    // Any code up to 32 counts as space, except that CR and LF are kept as tokens when SkipEOL is
    // off.
    if (!SkipEOL && IsLineEnd(c))
        return false;
    return true;
}

bool TfsParser::At(const QString &s) const
{
    // An empty marker never matches, so an unset comment or block marker is simply ignored.
    if (s.isEmpty() || FPosition + s.size() - 1 > FSize)
        return false;
    return QStringView(FText).mid(FPosition - 1, s.size()) == s;
}

bool TfsParser::AtCommentWord(const QString &s) const
{
    // A comment marker that is a word ("rem") starts a comment only as a
    // whole word, in any case unless the language is case-sensitive:
    // "REM note" is a comment, "remainder = 1" is not.
    if (s.isEmpty() || !InIdentSet(s[0].unicode()))
        return At(s);
    if (FPosition + s.size() - 1 > FSize)
        return false;
    const QStringView word = QStringView(FText).mid(FPosition - 1, s.size());
    if (CaseSensitive ? word != s : word.compare(s, Qt::CaseInsensitive) != 0)
        return false;
    const int after = FPosition + int(s.size());
    return after > FSize || !InIdentSet(Ch(after));
}

void TfsParser::SkipPlainSpaces()
{
    while (FPosition <= FSize && IsSpace(Ch(FPosition)))
        ++FPosition;
}

bool TfsParser::SkipComment()
{
    if (FPosition >= FSize)
        return false;
    if (At(CommentLine1) || AtCommentWord(CommentLine2)) {
        const bool atLineStart = FPosition == 1 || IsLineEnd(Ch(FPosition - 1));
        // With SkipEOL on, the line feed left after the comment is skipped later as ordinary
        // space.
        if (!SkipEOL && !atLineStart) {
            // The line end stays for the grammar.
            while (FPosition <= FSize && !IsLineEnd(Ch(FPosition)))
                ++FPosition;
        } else {
            while (FPosition <= FSize && Ch(FPosition) != u'\n')
                ++FPosition;
            // A comment filling a whole line vanishes with its line end.
            if (!SkipEOL && FPosition <= FSize)
                ++FPosition;
        }
        return true;
    }
    const QString *close = nullptr;
    if (At(FBlock1Open))
        close = &FBlock1Close;
    else if (At(FBlock2Open))
        close = &FBlock2Close;
    if (!close)
        return false;
    // A block with no closer runs to the end of the text; the final position is capped at FSize +
    // 1.
    FPosition += int(std::max<qsizetype>(close->size(), 1));
    while (FPosition <= FSize && !At(*close))
        ++FPosition;
    FPosition = std::min(FPosition + int(close->size()), FSize + 1);
    return true;
}

void TfsParser::SkipSpaces()
{
    for (;;) {
        SkipPlainSpaces();
        // SkiPChar acts as a line continuation: the character, any spaces after it and the
        // following line ends are all dropped, then skipping starts over.
        if (!SkiPChar.isEmpty() && FPosition <= FSize && Ch(FPosition) == SkiPChar[0].unicode()) {
            ++FPosition;
            SkipPlainSpaces();
            while (FPosition <= FSize && IsLineEnd(Ch(FPosition)))
                ++FPosition;
            continue;
        }
        if (SkipComment())
            continue;
        break;
    }
    // FLastPosition marks where the next token starts.
    FLastPosition = FPosition;
}

bool TfsParser::GetEOL()
{
    SkipSpaces();
    if (FPosition <= FSize && IsLineEnd(Ch(FPosition))) {
        // A run such as "\r\n\r\n" is consumed as one line end.
        while (FPosition <= FSize && IsLineEnd(Ch(FPosition)))
            ++FPosition;
        return true;
    }
    return false;
}

QString TfsParser::Ident()
{
    if (SkipSpace)
        SkipSpaces();
    const int start = FPosition;
    const char16_t c = Ch(FPosition);
    // An identifier may not begin with a digit; on failure the position stays after the skipped
    // spaces.
    if (FPosition > FSize || !InIdentSet(c) || IsDigit(c))
        return QString();
    while (FPosition <= FSize && InIdentSet(Ch(FPosition)))
        ++FPosition;
    return FText.mid(start - 1, FPosition - start);
}

bool TfsParser::IsKeyWord(const QString &s) const
{
    if (CaseSensitive)
        return FKeywordsExact.contains(s);
    return FKeywordsFolded.contains(s.toCaseFolded());
}

QString TfsParser::GetIdent()
{
    const int start = FPosition;
    QString s = Ident();
    if (!s.isEmpty() && IsKeyWord(s)) {
        // Going back to the start and skipping spaces again leaves the keyword unread, so the
        // caller can take it with GetWord.
        FPosition = start;
        SkipSpaces();
        return QString();
    }
    return s;
}

QString TfsParser::GetWord()
{
    return Ident();
}

QString TfsParser::GetChar()
{
    // No spaces are skipped here, so the caller must already stand on the character.
    if (FPosition <= FSize && IsPunct(Ch(FPosition))) {
        ++FPosition;
        return QString(QChar(Ch(FPosition - 1)));
    }
    return QString();
}

bool TfsParser::ReadQuotedPart(QString &out)
{
    const char16_t quote = StringQuotes.isEmpty() ? u'\'' : StringQuotes[0].unicode();
    if (FPosition > FSize || Ch(FPosition) != quote)
        return false;
    const int start = FPosition;
    QString part;
    int i = FPosition + 1;
    for (;;) {
        const char16_t c = Ch(i);
        // Reaching the end of the text, or any control character other than tab, leaves the string
        // unterminated: the position goes back to the quote and the part fails.
        if (i > FSize || (c < 32 && c != 9)) {
            FPosition = start;
            return false;
        }
        // With SpecStrChar, a backslash escapes the next character: \n and \r give LF and CR, \x
        // takes up to 8 hex digits, and any other character stands for itself. A \x with no digits
        // adds nothing.
        if (SpecStrChar && c == u'\\') {
            const char16_t n = Ch(i + 1);
            if (i + 1 > FSize) {
                FPosition = start;
                return false;
            }
            if (n == u'n') {
                part.append(QChar(10));
                i += 2;
            } else if (n == u'r') {
                part.append(QChar(13));
                i += 2;
            } else if (n == u'x') {
                i += 2;
                uint code = 0;
                int digits = 0;
                while (i <= FSize && IsHexDigit(Ch(i)) && digits < 8) {
                    const char16_t h = Ch(i);
                    code = code * 16 + uint(IsDigit(h) ? h - u'0' : (h | 0x20) - u'a' + 10);
                    ++i;
                    ++digits;
                }
                if (digits > 0) {
                    // Codes from 0x10000 to 0x10FFFF become a surrogate pair; any other code keeps
                    // only its low 16 bits.
                    if (code > 0xFFFF && code <= 0x10FFFF)
                        part.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1));
                    else
                        part.append(QChar(char16_t(code & 0xFFFF)));
                }
            } else {
                part.append(QChar(n));
                i += 2;
            }
            continue;
        }
        if (c == quote) {
            // Without escapes, a doubled quote stands for one quote. Example: 'it''s' reads as
            // it's.
            if (!SpecStrChar && Ch(i + 1) == quote && i + 1 <= FSize) {
                part.append(QChar(quote));
                i += 2;
                continue;
            }
            FPosition = i + 1;
            out.append(part);
            return true;
        }
        part.append(QChar(c));
        ++i;
    }
}

bool TfsParser::ReadUnsignedInt(QString &out)
{
    const int start = FPosition;
    // A hex prefix must be followed by at least one hex digit, or the position goes back before
    // the prefix. The returned text keeps the prefix.
    if (At(HexSequence)) {
        FPosition += int(HexSequence.size());
        const int digits = FPosition;
        while (FPosition <= FSize && IsHexDigit(Ch(FPosition)))
            ++FPosition;
        if (FPosition == digits) {
            FPosition = start;
            return false;
        }
    } else {
        while (FPosition <= FSize && IsDigit(Ch(FPosition)))
            ++FPosition;
        if (FPosition == start)
            return false;
    }
    out = FText.mid(start - 1, FPosition - start);
    return true;
}

bool TfsParser::ReadControlPart(QString &out)
{
    if (FPosition > FSize || Ch(FPosition) != u'#')
        return false;
    const int start = FPosition;
    ++FPosition;
    QString digits;
    if (!ReadUnsignedInt(digits)) {
        FPosition = start;
        return false;
    }
    bool ok = false;
    uint code;
    if (!HexSequence.isEmpty() && digits.startsWith(HexSequence))
        code = digits.mid(HexSequence.size()).toUInt(&ok, 16);
    else
        code = digits.toUInt(&ok, 10);
    // A number too large for uint becomes U+FFFD, and so does a code above 0x10FFFF. Example:
    // #13#10 gives CR and LF.
    if (!ok)
        code = 0xFFFD;
    if (code > 0xFFFF && code <= 0x10FFFF)
        out.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1));
    else
        out.append(QChar(char16_t(code > 0xFFFF ? 0xFFFD : code)));
    return true;
}

QString TfsParser::GetString()
{
    if (SkipSpace)
        SkipSpaces();
    QString text;
    bool any = false;
    // Adjacent parts join into one text, so 'a'#13#10'b' is a single string. The result is wrapped
    // in single quotes whatever StringQuotes is, and quotes inside it are not doubled.
    while (ReadQuotedPart(text) || ReadControlPart(text))
        any = true;
    if (!any)
        return QString();
    return u'\'' + text + u'\'';
}

QString TfsParser::GetNumber()
{
    if (SkipSpace)
        SkipSpaces();
    const int start = FPosition;
    QString part;
    if (!ReadUnsignedInt(part)) {
        FPosition = start;
        return QString();
    }
    const bool hex = !HexSequence.isEmpty() && part.startsWith(HexSequence);
    if (!hex) {
        // A dot counts as part of the number only when a digit follows it, so "1..5" stops after
        // the 1. An exponent counts only when digits follow the e and its optional sign.
        if (Ch(FPosition) == u'.' && FPosition + 1 <= FSize && IsDigit(Ch(FPosition + 1))) {
            FPosition += 2;
            while (FPosition <= FSize && IsDigit(Ch(FPosition)))
                ++FPosition;
        }
        if (Ch(FPosition) == u'e' || Ch(FPosition) == u'E') {
            int p = FPosition + 1;
            if (Ch(p) == u'+' || Ch(p) == u'-')
                ++p;
            if (p <= FSize && IsDigit(Ch(p))) {
                while (p <= FSize && IsDigit(Ch(p)))
                    ++p;
                FPosition = p;
            }
        }
    }
    QString result = FText.mid(start - 1, FPosition - start);
    // Other hex prefixes are rewritten as "$". Example: with "0x", the text 0x1F comes back as
    // $1F.
    if (HexSequence != QLatin1String("$") && !HexSequence.isEmpty())
        result.replace(HexSequence, QStringLiteral("$"));
    return result;
}

QString TfsParser::GetFRString()
{
    const int start = FPosition;
    // Depth starts at 1 because the opening bracket was already read. Example: a<b>c] returns
    // a<b>c and leaves the position on the ]. Inside double or single quotes, brackets are not
    // counted.
    int depth = 1;
    bool inDouble = false, inSingle = false;
    while (FPosition <= FSize) {
        const char16_t c = Ch(FPosition);
        if (c == u'"' && !inSingle)
            inDouble = !inDouble;
        else if (c == u'\'' && !inDouble)
            inSingle = !inSingle;
        else if (!inDouble && !inSingle) {
            if (c == u'<' || c == u'[')
                ++depth;
            else if (c == u'>' || c == u']') {
                if (--depth == 0)
                    break;
            }
        }
        ++FPosition;
    }
    return FText.mid(start - 1, FPosition - start);
}

void TfsParser::PositionToLineCol(int position, int &line, int &col) const
{
    // Entries below the position: a line feed belongs to the line it ends.
    const auto it = std::lower_bound(FYList.begin(), FYList.end(), position);
    line = int(it - FYList.begin());
    if (line < 1)
        line = 1;
    col = position - FYList[std::size_t(line - 1)];
}

QString TfsParser::PositionToXY(int position) const
{
    int line, col;
    PositionToLineCol(position, line, col);
    return QString::number(line) + u':' + QString::number(col);
}

int TfsParser::GetPlainPosition(int x, int y) const
{
    // This is the inverse of PositionToLineCol: with {0, 3}, x = 1 and y = 2 give 4. A line
    // outside the table gives -1.
    if (y - 1 < 0 || y - 1 >= int(FYList.size()))
        return -1;
    return FYList[std::size_t(y - 1)] + x;
}
