/*
 * Lays out and draws report text. A tag parser turns each source line into characters with one
 * format record per character. TfrxDrawText measures those characters with font faces at the fixed
 * DefPPI resolution and wraps them into lines, optionally breaking Russian words with a hyphen. It
 * then draws each line on a canvas, stretching or shrinking the device advances so they match the
 * measured width. One TfrxDrawText is shared through frxDrawText(), with Lock/Unlock on the
 * recursive mutex of GraphCS(). SetText reads the font, options, gaps and rectangle, so those
 * setters come first; queries and DrawText read the lines SetText built, and GetOutBoundsText
 * trims them in place.
 */
#include "report/views/frxGraphicUtils.h"

#include "platform/frxCanvasFonts.h"
#include "platform/frxCanvasQt.h"
#include "report/model/frxFont.h"
#include "report/model/frxFrames.h"

#include <QMutex>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Converts report units into measuring units, for example a width of 100 becomes R(100 * K) = 625.
// Dividing by K converts back.
constexpr double K = double(TfrxDrawText::DefPPI) / TfrxDrawText::ScrPPI; // 6.25

// Rounding that saturates (a huge gap or scale gives a huge, not an undefined, number).
int R(double v) { return frxRound(v); }

// Spacings beyond a metre are no text layout; bounding them keeps the sums of
// advances of one line within integers.
constexpr double kMaxGap = 1000; // report units
// A NaN or infinite gap becomes 0, and finite gaps are clamped, so 5000 gives 1000 and -5000 gives
// -1000.
double boundGap(double v)
{
    return std::isfinite(v) ? std::clamp(v, -kMaxGap, kMaxGap) : 0;
}

// The smallest line pitch, in report units: a negative line spacing larger than
// the font never gives a zero or negative pitch.
constexpr double MinPitch = 1.0 / K;

// Compares pat with s starting at i, ignoring case. Only ASCII capitals are lowered, so every
// pattern must be written in lower case. A pattern that runs past n fails, and an empty pattern
// always matches.
bool MatchCI(const QChar *s, int i, int n, const char *pat)
{
    for (int k = 0; pat[k]; ++k) {
        if (i + k >= n)
            return false;
        const char16_t c = s[i + k].unicode();
        char16_t p = char16_t(pat[k]);
        char16_t lc = (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
        if (lc != p)
            return false;
    }
    return true;
}

// Returns the value of one hexadecimal digit, or -1 for any other character; ParseColor uses the
// -1 to reject the whole colour.
int HexVal(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Increment spreading: adds |n| single steps of sign(n) over a[lo..hi].
void IncArray(int *a, int lo, int hi, int n, int step)
{
    // Halves the range and sends n/2 steps left and the rest right. For example, n = 3 over
    // a[0..3] adds one step to a[0], a[2] and a[3]. A one-element range keeps only the half sent
    // to itself, so n must not exceed the range length; Spread keeps to that rule.
    if (n <= 0 || hi < lo)
        return;
    if (n == 1) {
        const int len = hi - lo + 1;
        a[len == 1 ? lo : lo + len / 2 - 1] += step;
        return;
    }
    const int c = std::max(1, (hi - lo + 1) / 2);
    IncArray(a, lo, lo + c - 1, n / 2, step);
    IncArray(a, lo + c, hi, n - n / 2, step);
}

// Spreads a correction over a[0..count-1]: below count by increment spreading,
// otherwise the quotient to each and the remainder spread.
void Spread(int *a, int count, int corr)
{
    // The quotient goes to every element first, so the remainder passed to IncArray is below
    // count. For example, count 4 and corr -6 gives -1 to each element, then -1 more to a[0] and
    // a[2], for a total of -6.
    if (count <= 0 || corr == 0)
        return;
    const int step = corr < 0 ? -1 : 1;
    int m = std::abs(corr);
    if (m >= count) {
        const int q = m / count;
        for (int i = 0; i < count; ++i)
            a[i] += q * step;
        m -= q * count;
    }
    // The recursion halves the range; a very large remainder is spread in rounds.
    IncArray(a, 0, count - 1, m, step);
}

// Counts the ordinary space and the no-break space (160) as the gaps that block alignment widens.
bool IsSpace(QChar c) { return c.unicode() == 32 || c.unicode() == 160; }

// Capital letter sets used only by frxBreakRussianWord; the word is upper-cased before any lookup,
// so no lower-case letters are needed.
const QString kGlasn = QStringLiteral("АЕЁИОУЫЭЮЯ");
const QString kSoglasn = QStringLiteral("БВГДЖЗЙКЛМНПРСТФХЦЧШЩЬЪ");
const QString kZnaks = QStringLiteral("ЬЪ");
const QString kZnaks1 = QStringLiteral("Й");

bool In(const QString &set, QChar c) { return set.contains(c); }

} // namespace

// ---------------------------------------------------------------------------
// Locks and the shared layout object

QRecursiveMutex &GraphCS()
{
    // A function-local static is built on first use under C++'s thread-safe initialisation. Being
    // recursive, it lets a thread that already holds it lock again, provided each lock has a
    // matching unlock.
    static QRecursiveMutex m;
    return m;
}

TfrxDrawText &frxDrawText()
{
    // One layout object serves every caller, and its buffers are reused from one text to the next.
    static TfrxDrawText instance;
    return instance;
}

// ---------------------------------------------------------------------------
// Tag parser

void TfrxHTMLTagsList::SetDefaults(int size, unsigned style, TColor color)
{
    // Replaces both the default format and, through Reset, the current one, so a new text starts
    // from the given size, style and colour.
    FDefault = TfrxHTMLTag();
    FDefault.Size = size;
    FDefault.Style = style;
    FDefault.Color = color;
    Reset();
}

void TfrxHTMLTagsList::Reset()
{
    // Clearing FHavePrev makes the next character compare its format against the defaults rather
    // than against a character of an earlier text.
    FState = FDefault;
    FHavePrev = false;
}

// Accepts a quoted "#RRGGBB", which is 9 characters including both quotes, or a bare colour name.
// For example, "#FF8000" in quotes gives the digits 15,15,8,0,0,0, which become frxRGB(255, 128,
// 0).
bool TfrxHTMLTagsList::ParseColor(const QString &value, TColor &color)
{
    const QString v = value.trimmed();
    // "#RRGGBB" in quotes.
    if (v.size() == 9 && (v[0] == u'"' || v[0] == u'\'') && v[8] == v[0] && v[1] == u'#') {
        int d[6];
        bool ok = true;
        for (int i = 0; i < 6; ++i)
            ok = ok && (d[i] = HexVal(v[2 + i])) >= 0;
        if (ok) {
            color = frxRGB(d[0] * 16 + d[1], d[2] * 16 + d[3], d[4] * 16 + d[5]);
            return true;
        }
        return false;
    }
    // Otherwise a bare name that the colour constants know with "cl" before
    // it ("red", "BtnFace"); a quoted name, one written with its "cl", or an
    // unquoted "#RRGGBB" is no colour and the tag stays text.
    if (v.isEmpty() || v.startsWith(u'"') || v.startsWith(u'\'') || v.startsWith(u'#'))
        return false;
    // "red" is looked up as "clred"; whether the name is known is up to frxColorFromName.
    return frxColorFromName(QString(QStringLiteral("cl") + v), color);
}

// Returns how many characters the tag at i takes and applies it to st, or returns 0 so the "<"
// stays text. At least three characters must follow from i. Tags do not nest: one closing tag
// undoes its style however many times it was opened, and closing either sub or sup restores the
// default size.
int TfrxHTMLTagsList::MatchTag(const QChar *s, int i, int n, TfrxHTMLTag &st) const
{
    if (i + 2 >= n || s[i] != '<')
        return 0;
    const QChar c1 = s[i + 1];
    if (c1 == '/') {
        if (MatchCI(s, i, n, "</b>")) { st.Style &= ~frxFontBold; return 4; }
        if (MatchCI(s, i, n, "</i>")) { st.Style &= ~frxFontItalic; return 4; }
        if (MatchCI(s, i, n, "</u>")) { st.Style &= ~frxFontUnderline; return 4; }
        if (MatchCI(s, i, n, "</strike>")) { st.Style &= ~frxFontStrikeOut; return 9; }
        if (MatchCI(s, i, n, "</sub>") || MatchCI(s, i, n, "</sup>")) {
            st.Size = FDefault.Size;
            st.AddY = 0;
            st.SubType = ssNormal;
            return 6;
        }
        if (MatchCI(s, i, n, "</nowrap>")) { st.DontWRAP = false; return 9; }
        if (MatchCI(s, i, n, "</font>")) { st.Color = FDefault.Color; return 7; }
        return 0;
    }
    if (MatchCI(s, i, n, "<b>")) { st.Style |= frxFontBold; return 3; }
    if (MatchCI(s, i, n, "<i>")) { st.Style |= frxFontItalic; return 3; }
    if (MatchCI(s, i, n, "<u>")) { st.Style |= frxFontUnderline; return 3; }
    if (MatchCI(s, i, n, "<strike>")) { st.Style |= frxFontStrikeOut; return 8; }
    if (MatchCI(s, i, n, "<sub>") || MatchCI(s, i, n, "<sup>")) {
        // The fourth character is "b" for "<sub>" and "p" for "<sup>". AddY 1 later lowers
        // subscripts by one font size in DrawTextLine.
        const bool sub = s[i + 3].toLower() == 'b';
        // Sub- and superscripts shrink to two thirds of the default size, so 10 becomes R(6.67) =
        // 7.
        st.Size = R(FDefault.Size / 1.5);
        st.AddY = sub ? 1 : 0;
        st.SubType = sub ? ssSubscript : ssSuperscript;
        return 5;
    }
    if (MatchCI(s, i, n, "<nowrap>")) { st.DontWRAP = true; return 8; }
    // "<font color" is 11 characters long. Only spaces may come before "=", and the value runs to
    // the next ">". The colour changes only when ParseColor succeeds, and the returned length
    // covers the ">", so `<font color="#FF0000">` takes 22 characters.
    if (MatchCI(s, i, n, "<font color")) {
        int j = i + 11;
        while (j < n && s[j] == ' ')
            ++j;
        if (j >= n || s[j] != '=')
            return 0;
        ++j;
        const int valueStart = j;
        while (j < n && s[j] != '>')
            ++j;
        if (j >= n)
            return 0;
        TColor color;
        if (!ParseColor(QString(s + valueStart, j - valueStart), color))
            return 0;
        st.Color = color;
        return j + 1 - i;
    }
    return 0;
}

// Appends the visible characters of line to text and one format record per character to tags.
// Position is basePos plus the index in the raw line, tags included, so it points into the joined
// source text. FState is kept between calls, so a tag left open carries over into the following
// lines.
void TfrxHTMLTagsList::ExpandHTMLTags(const QString &line, int basePos, bool allowTags,
                                      QString &text, std::vector<TfrxHTMLTag> &tags)
{
    const QChar *s = line.constData();
    const int n = int(line.size());
    const qsizetype before = text.size();
    auto push = [&](QChar c, int pos) {
        TfrxHTMLTag t = FState;
        t.Position = pos;
        t.Small = t.Size != FDefault.Size;
        t.Default = FHavePrev ? FPrev.SameFormat(t) : FDefault.SameFormat(t);
        FPrev = t;
        FHavePrev = true;
        text.append(c);
        tags.push_back(t);
    };
    // All characters share one format. Only the first is compared with the previous character; the
    // others are marked as continuing its run.
    if (!allowTags) {
        // No tags: every character in the default format.
        TfrxHTMLTag t = FState;
        t.Small = t.Size != FDefault.Size;
        t.Default = FHavePrev ? FPrev.SameFormat(t) : FDefault.SameFormat(t);
        text.append(line);
        const size_t at = tags.size();
        // Copies of t fill the new slots, and then each slot gets its own Position.
        tags.resize(at + size_t(n), t);
        for (int i = 0; i < n; ++i) {
            tags[at + size_t(i)].Position = basePos + i;
            if (i > 0)
                tags[at + size_t(i)].Default = true;
        }
        if (n > 0) {
            FPrev = t;
            FHavePrev = true;
        }
    } else {
        for (int i = 0; i < n;) {
            if (s[i] == '<') {
                const int len = MatchTag(s, i, n, FState);
                if (len > 0) {
                    i += len;
                    continue;
                }
            }
            push(s[i], basePos + i);
            ++i;
        }
    }
    // Every source line therefore yields at least one character, which SetText relies on to keep
    // empty lines as lines.
    if (text.size() == before) // an empty line (or one made of tags only) is one space
        push(QChar(' '), basePos);
}

// ---------------------------------------------------------------------------
// Russian hyphenation

std::vector<int> frxBreakRussianWord(const QString &word)
{
    // The word ends at the first of " .,-;", and a word of three letters or fewer gets no breaks.
    // Each result is the count of letters before a break, in ascending order. Both parts must have
    // at least two letters and contain a letter of kGlasn. For example, "МОЛОКО" gives {2, 4}.
    std::vector<int> result;
    int len = 0;
    while (len < word.size() && !QStringLiteral(" .,-;").contains(word[len]))
        ++len;
    if (len <= 3)
        return result;
    const QString w = word.left(len).toUpper();
    auto at = [&](int i) { return i >= 0 && i < len ? w[i] : QChar(0); };
    auto hasVowel = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            if (In(kGlasn, w[i]))
                return true;
        return false;
    };
    // Breaking after letter i leaves i + 1 letters in the first part; the test uses the next one
    // or two letters.
    for (int i = 0; i < len - 1; ++i) { // break after letter i (0-based)
        const QChar c = w[i], c1 = at(i + 1);
        bool cand = false;
        if (In(kSoglasn, c) && !In(kGlasn, c1) && !In(kZnaks, c1))
            cand = true;
        else if (In(kGlasn, c) && !In(kZnaks1, c1)) {
            // A vowel followed by a doubled kSoglasn letter and then a vowel gets no break after
            // the vowel.
            const bool doubled = In(kSoglasn, c1) && at(i + 2) == c1 && In(kGlasn, at(i + 3));
            cand = !doubled;
        }
        if (!cand || c1.isNull())
            continue;
        const int first = i + 1, rest = len - first;
        if (first > 1 && rest > 1 && hasVowel(0, first) && hasVowel(first, len))
            result.push_back(first);
    }
    return result;
}

// ---------------------------------------------------------------------------
// TfrxDrawText

TfrxDrawText::TfrxDrawText() { SetFont(QStringLiteral("Arial"), 10, 0, clBlack); }

TfrxDrawText::~TfrxDrawText() = default;

void TfrxDrawText::Lock() { GraphCS().lock(); }
void TfrxDrawText::Unlock() { GraphCS().unlock(); }

void TfrxDrawText::SetFont(const TFont &font)
{
    SetFont(font.Name(), font.Size(), font.Style(), font.Color(), font.Charset());
}

// h is the font height in pixels at DefPPI, negative as for a character-height font. The measuring
// faces are cached per name and height; the device face is cached per name, style and height.
void TfrxDrawText::SetFont(const QString &name, int sizePoints, unsigned style, TColor color,
                           int charset)
{
    const int h = -R(sizePoints * double(DefPPI) / 72.0);
    const bool sameName = name == FFontName;
    // Measuring faces depend on the font name and height, so they are dropped when either changes.
    // The device face is only dropped on a new name, because DeviceFace compares style and height
    // itself.
    if (!sameName || h != FMeasureHeight)
        std::fill(std::begin(FMeasureFaces), std::end(FMeasureFaces), nullptr);
    if (!sameName) {
        FDevFace = nullptr;
        FFontName = name;
    }
    FFontSize = sizePoints;
    // Style keeps four bits, matching the 16 FMeasureFaces slots that are indexed by style.
    FFontStyle = style & 15u;
    FFontColor = color;
    FCharset = charset;
    FMeasureHeight = h;
}

void TfrxDrawText::SetOptions(bool wordWrap, bool htmlTags, int rotation, bool wysiwyg, bool clipped,
                              bool wordBreak, bool rtlReading)
{
    FWordWrap = wordWrap;
    FHTMLTags = htmlTags;
    // Normalises any angle into 0..359, so -90 gives 270 and 450 gives 90.
    FRotation = ((rotation % 360) + 360) % 360;
    FWysiwyg = wysiwyg;
    FClipped = clipped;
    FWordBreak = wordBreak;
    FRTLReading = rtlReading;
    FOptions = (clipped ? 4 : 0) | (rtlReading ? 128 : 0);
}

void TfrxDrawText::SetGaps(double lineSpacing, double charSpacing, double paragraphGap)
{
    FLineSpacing = boundGap(lineSpacing);
    FCharSpacing = boundGap(charSpacing);
    FParagraphGap = boundGap(paragraphGap);
}

void TfrxDrawText::SetDimensions(double scaleX, double scaleY, double printScale,
                                 const QRect &originalRect, const QRect &scaledRect)
{
    FScaleX = scaleX;
    FScaleY = scaleY;
    FPrintScale = printScale;
    FOriginalRect = originalRect;
    FScaledRect = scaledRect;
}

// Fetches the face for a style on first use and keeps it until SetFont clears the cache.
TfrxFontFace *TfrxDrawText::MeasureFace(unsigned style)
{
    style &= 15u;
    TfrxFontFace *&f = FMeasureFaces[style];
    if (!f)
        f = TfrxFontFace::Get(FFontName, style, FMeasureHeight);
    return f;
}

TfrxFontFace *TfrxDrawText::DeviceFace(unsigned style, int height)
{
    // Lines of one text (and texts one after another) ask for the same face.
    if (!FDevFace || style != FDevStyle || height != FDevHeight) {
        FDevFace = TfrxFontFace::Get(FFontName, style, height);
        FDevStyle = style;
        FDevHeight = height;
    }
    return FDevFace;
}

// Stores each character's advance plus spacing in adv and returns their sum. With tags, a face is
// fetched only when the style changes, and characters marked Small get their advance divided by
// 1.5, so 30 becomes 20. Tag sizes have no other effect on measuring.
int TfrxDrawText::FillCharSpacingArray(const QChar *s, const TfrxHTMLTag *tags, int n, int spacing,
                                       int *adv)
{
    int sum = 0;
    if (!FHTMLTags) {
        TfrxFontFace *f = MeasureFace(FFontStyle);
        for (int i = 0; i < n; ++i) {
            const int a = f->Advance(s, i, n) + spacing;
            adv[i] = a;
            sum += a;
        }
        return sum;
    }
    // ~0u matches no real style, so the first character always fetches a face.
    unsigned style = ~0u;
    TfrxFontFace *f = nullptr;
    for (int i = 0; i < n; ++i) {
        const TfrxHTMLTag &t = tags[i];
        if (t.Style != style) {
            style = t.Style;
            f = MeasureFace(style);
        }
        int a = f->Advance(s, i, n) + spacing;
        if (t.Small)
            a = R(a / 1.5);
        adv[i] = a;
        sum += a;
    }
    return sum;
}

// Appends FSrc[from, to) and its tags to FChars and FTags and records the line. A hyphenated line
// gets a "-" that takes the format of the piece's last character, or of from when the piece is
// empty.
void TfrxDrawText::EmitLine(int from, int to, bool hyphen)
{
    LineRec rec;
    rec.Start = int(FChars.size());
    rec.Length = to - from;
    rec.Hyphen = hyphen;
    // FChars is empty here because rec.Start is 0, so the swap loses no earlier line.
    if (rec.Start == 0 && FTags.empty() && from == 0 && to == FSrc.size() && !hyphen) {
        // The first line is the whole source line (one line that fits, the
        // usual text): its characters and tags change hands instead of
        // being copied. FSrc and FSrcTags are refilled for the next line.
        FChars.swap(FSrc);
        FTags.swap(FSrcTags);
        FLines.push_back(rec);
        return;
    }
    FChars.append(FSrc.constData() + from, to - from);
    FTags.insert(FTags.end(), FSrcTags.begin() + from, FSrcTags.begin() + to);
    if (hyphen) {
        FChars.append(QChar('-'));
        FTags.push_back(FSrcTags[size_t(std::max(from, to - 1))]);
        ++rec.Length;
    }
    FLines.push_back(rec);
}

// Greedy wrapping. Advances accumulate until they pass avail. The piece then breaks after the last
// breakable space, possibly hyphenating the word that follows it, or else mid-word. The first line
// has W1 available and every later line has W.
void TfrxDrawText::WrapTextLine(int /*srcStart*/, int n, int W, int W1)
{
    const QChar *s = FSrc.constData();
    const TfrxHTMLTag *tags = FSrcTags.data();
    FAdv.resize(size_t(n));
    int *adv = FAdv.data();
    // Character spacing in measuring units, so a spacing of 0.8 gives 5.
    const int S = R(FCharSpacing * K);
    const int total = FillCharSpacingArray(s, tags, n, S, adv);
    // A line narrower than W1 stays whole. Equality already goes to wrapping, because the test
    // below is strict.
    int avail = W1;
    if (total < avail) {
        EmitLine(0, n, false);
        // Only unwrapped lines record their sum; for them DrawTextLine skips measuring again.
        FLines.back().Ideal = total; // drawing needs the same sum
        return;
    }
    // The hyphen is measured in the style of the character before the break and shrunk like it
    // when that character is Small.
    auto hyphenWidth = [&](int at) {
        const unsigned style = FHTMLTags ? tags[at].Style : FFontStyle;
        const QChar h('-');
        int a = MeasureFace(style)->Advance(&h, 0, 1) + S;
        if (FHTMLTags && tags[at].Small)
            a = R(a / 1.5);
        return a;
    };
    // The largest break of the word starting at wordStart whose first part plus
    // a hyphen fits after `before` measuring units; 0 when none.
    auto bestBreak = [&](int wordStart, int fit, int before) {
        // Candidates are at least two letters long, so a room of fewer than two letters has no
        // break. The loop keeps the longest candidate whose width, hyphen included, fits. For
        // example, with before 100, advances of 30, a hyphen of 20 and avail 200, k = 2 fits (180)
        // but k = 4 does not (240).
        if (fit < 2)
            return 0;
        // At most max(256, fit + 64) characters are passed; the word itself ends at the first
        // separator anyway.
        const std::vector<int> cands =
            frxBreakRussianWord(QString(s + wordStart, std::min(n - wordStart, std::max(256, fit + 64))));
        int best = 0;
        for (int k : cands) {
            if (k > fit)
                break;
            int w = before;
            for (int j = wordStart; j < wordStart + k; ++j)
                w += adv[j];
            if (w + hyphenWidth(wordStart + k - 1) <= avail)
                best = k;
        }
        return best;
    };

    int pieceStart = 0;
    while (pieceStart < n) {
        int width = 0, lastSpace = -1, i = pieceStart;
        int widthBeforeLastSpace = 0;
        bool broke = false;
        for (; i < n; ++i) {
            // Spaces inside <nowrap> are not break points. widthBeforeLastSpace is the width of
            // the piece before that space.
            if (s[i].unicode() == ' ' && !tags[i].DontWRAP) {
                lastSpace = i;
                widthBeforeLastSpace = width;
            }
            width += adv[i];
            // A character stays on the line while the width is at most avail, so an exact fit does
            // not wrap.
            if (width <= avail)
                continue;
            broke = true;
            int next;
            if (lastSpace < 0) {
                // A single character wider than the line gets its own line, so the scan always
                // moves forward.
                if (i == pieceStart) { // a single character that alone does not fit
                    EmitLine(i, i + 1, false);
                    next = i + 1;
                } else if (FWordBreak) {
                    const int k = bestBreak(pieceStart, i - pieceStart, 0);
                    if (k > 0) {
                        EmitLine(pieceStart, pieceStart + k, true);
                        next = pieceStart + k;
                    } else {
                        EmitLine(pieceStart, i, false);
                        next = i;
                    }
                } else {
                    EmitLine(pieceStart, i, false);
                    next = i;
                }
            } else {
                int k = 0;
                // Hyphenation applies only when at least one character of the word after the space
                // fits; before includes the space's own advance.
                if (FWordBreak && lastSpace < i)
                    k = bestBreak(lastSpace + 1, i - lastSpace - 1,
                                  widthBeforeLastSpace + adv[lastSpace]);
                if (k > 0) {
                    EmitLine(pieceStart, lastSpace + 1 + k, true);
                    next = lastSpace + 1 + k;
                } else if (lastSpace == pieceStart) {
                    // A space that alone does not fit makes no empty line.
                    pieceStart = lastSpace + 1;
                    break;
                } else {
                    // The breaking space belongs to neither line: this line ends before it and the
                    // next one starts after it.
                    EmitLine(pieceStart, lastSpace, false);
                    next = lastSpace + 1;
                }
            }
            pieceStart = next;
            // Every line after the first has the full width W.
            avail = W;
            break;
        }
        if (!broke) {
            // The rest of the source line fits, so it becomes the last line of the paragraph.
            EmitLine(pieceStart, n, false);
            break;
        }
    }
}

// Joins the source lines on demand, each followed by CRLF, matching the +2 per line that SetText
// adds to positions. The result is cached until the next SetText.
const QString &TfrxDrawText::PlainTextRef() const
{
    if (FPlainPending) {
        qsizetype total = 0;
        for (const QString &l : FSourceLines)
            total += l.size() + 2;
        FPlainText.clear();
        FPlainText.reserve(total);
        for (const QString &line : FSourceLines) {
            FPlainText += line;
            FPlainText += QLatin1String("\r\n");
        }
        FPlainPending = false;
    }
    return FPlainText;
}

// For each source line, expands tags, wraps the line when word wrap is on and it has more than one
// character, and sets Flags. Bit 1 marks the first line of a paragraph (indented), bit 2 marks the
// last (not stretched under block alignment), and 3 marks both.
void TfrxDrawText::SetText(const QStringList &lines)
{
    FSourceLines = lines;
    FPlainPending = true;
    // resize(0) keeps the buffer's capacity, unlike assigning a new string.
    FChars.resize(0); // keeps the buffer for the next text
    FTags.clear();
    FLines.clear();
    FTagParser.SetDefaults(FFontSize, FFontStyle, FFontColor);

    // Angles 90..179 and 270..359 measure the line length on the rectangle's height; the others
    // use its width.
    const bool turned = (FRotation >= 90 && FRotation <= 179) || (FRotation >= 270 && FRotation <= 359);
    const int width = turned ? FOriginalRect.height() : FOriginalRect.width();
    const int W = R(width * K);
    // The first line is shorter by the paragraph gap. For example, width 100 and gap 8 give W =
    // 625 and W1 = 575.
    const int W1 = R((width - FParagraphGap) * K);

    int pos = 0;
    for (const QString &line : lines) {
        FSrc.resize(0);
        FSrcTags.clear();
        FTagParser.ExpandHTMLTags(line, pos, FHTMLTags, FSrc, FSrcTags);
        // The 2 counts the CRLF that PlainTextRef puts after each line.
        pos += int(line.size()) + 2;
        const size_t first = FLines.size();
        const int n = int(FSrc.size());
        if (FWordWrap && n > 1)
            WrapTextLine(0, n, W, W1);
        else
            EmitLine(0, n, false);
        if (FLines.size() == first) // nothing but spaces that fit nowhere: keep one
            EmitLine(0, 1, false);
        const size_t count = FLines.size() - first;
        if (count == 1) {
            FLines[first].Flags = 3;
        } else if (count > 1) {
            FLines[first].Flags = 1;
            FLines.back().Flags = 2;
        }
    }
}

// Clearing bit 1 removes the first line's paragraph indent. Clearing bit 2 lets block alignment
// stretch the last line like an inner line.
void TfrxDrawText::SetParaBreaks(bool firstParaBreak, bool lastParaBreak)
{
    if (FLines.empty())
        return;
    if (firstParaBreak)
        FLines.front().Flags &= ~1;
    if (lastParaBreak)
        FLines.back().Flags &= ~2;
}

QString TfrxDrawText::Line(int i) const
{
    return FChars.mid(FLines[size_t(i)].Start, FLines[size_t(i)].Length);
}

// Measures the line again with zero spacing; CalcWidth adds the spacing separately.
int TfrxDrawText::MeasuredLineWidth(int i)
{
    const LineRec &l = FLines[size_t(i)];
    FAdv.resize(size_t(std::max(l.Length, 1)));
    return FillCharSpacingArray(FChars.constData() + l.Start, FTags.data() + l.Start, l.Length,
                                0, FAdv.data());
}

// ---------------------------------------------------------------------------
// Queries

double TfrxDrawText::TextHeight() const { return std::abs(FMeasureHeight) / K; }

// For example, a height of 83 measuring units gives 13.28, and a spacing of -20 would make the
// pitch negative, so MinPitch applies instead.
double TfrxDrawText::PitchReport() const { return std::max(TextHeight() + FLineSpacing, MinPitch); }

double TfrxDrawText::LineHeight() const { return PitchReport(); }

// For example, with a height of 13.28 and a spacing of -2, the pitch is 11.28, and three lines
// give 33.84 plus 2 for the last line, 35.84.
double TfrxDrawText::CalcHeight() const
{
    if (FLines.empty())
        return 0;
    const double h = TextHeight();
    const double pitch = PitchReport();
    double r = pitch * double(FLines.size());
    // A negative spacing still leaves the last line its full height.
    if (FLineSpacing < 0)
        r += std::max(0.0, h - pitch);
    return r;
}

// Adds the spacing of a whole line at once, rounded a single time, and the paragraph gap on first
// lines, then converts back to report units.
double TfrxDrawText::CalcWidth()
{
    double best = 0;
    for (int i = 0; i < LineCount(); ++i) {
        const LineRec &l = FLines[size_t(i)];
        double w = MeasuredLineWidth(i) + R(l.Length * FCharSpacing * K);
        if (l.Flags & 1)
            w += R(FParagraphGap * K);
        best = std::max(best, w);
    }
    return best / K;
}

// The space left below the whole lines that fit. For example, height 39 and pitch 13.28 give H =
// 40, three lines and 0.16 left. An exact fit reports 0.0001 rather than 0, which is returned only
// when no line fits.
double TfrxDrawText::UnusedSpace() const
{
    const double H = FOriginalRect.height() + 1;
    const double pitch = PitchReport();
    const double n = std::trunc(H / pitch);
    if (n <= 0)
        return 0;
    const double r = H - n * pitch;
    return r == 0 ? 0.0001 : r;
}

// Keeps as many lines as UnusedSpace counts and returns the source text from the first character
// of the first dropped line. The kept part is left in FPlainText and FLines. When the cut falls
// inside a paragraph, paraBreak is set and one leading space is dropped.
QString TfrxDrawText::GetOutBoundsText(bool &paraBreak)
{
    paraBreak = false;
    const double H = FOriginalRect.height() + 1;
    const double fit = std::trunc(H / PitchReport());
    // The count is clamped to 0..line count; when every line fits there is nothing to return.
    const int n = int(std::min<double>(std::max(fit, 0.0), double(FLines.size())));
    if (n >= int(FLines.size()))
        return QString();
    const LineRec &cut = FLines[size_t(n)];
    const TfrxHTMLTag first = FTags[size_t(cut.Start)];
    // Fills FPlainText first, because the truncation below works on it.
    PlainTextRef(); // joined before it is cut
    // Position counts tag characters too, so the cut lands in the raw source text, tags included.
    const int pos = std::min<int>(first.Position, int(FPlainText.size()));
    QString out = FPlainText.mid(pos);
    if (n > 0 && !(FLines[size_t(n - 1)].Flags & 2)) {
        paraBreak = true;
        if (out.startsWith(QChar(' ')))
            out.remove(0, 1);
    }
    const bool hyphen = n > 0 && FLines[size_t(n - 1)].Hyphen;
    FPlainText.truncate(pos);
    // A line that ended with a hyphen keeps that hyphen in the remaining text.
    if (hyphen)
        FPlainText += QChar('-');
    FLines.resize(size_t(n));
    if (FHTMLTags) {
        // Restore the formatting in force at the cut.
        QString prefix;
        if (first.SubType == ssSubscript)
            prefix = QStringLiteral("<sub>");
        else if (first.SubType == ssSuperscript)
            prefix = QStringLiteral("<sup>");
        if (first.DontWRAP)
            prefix.prepend(QStringLiteral("<nowrap>"));
        if (first.Style & frxFontStrikeOut)
            prefix.prepend(QStringLiteral("<strike>"));
        if (first.Style & frxFontBold)
            prefix.prepend(QStringLiteral("<b>"));
        if (first.Style & frxFontItalic)
            prefix.prepend(QStringLiteral("<i>"));
        if (first.Style & frxFontUnderline)
            prefix.prepend(QStringLiteral("<u>"));
        const TColor c = frxColorToRGB(first.Color);
        // Because of the prepends, the prefix reads font colour, u, i, b, strike, nowrap, then sub
        // or sup; the colour is always written.
        prefix.prepend(QString::asprintf("<font color=\"#%02X%02X%02X\">", frxGetR(c), frxGetG(c),
                                         frxGetB(c)));
        out.prepend(prefix);
    }
    return out;
}

// Each wrapped line, with its added hyphen if any, is followed by CRLF.
QString TfrxDrawText::GetWrappedText() const
{
    QString r;
    r.reserve(FChars.size() + 2 * qsizetype(FLines.size()));
    for (const LineRec &l : FLines) {
        r.append(FChars.constData() + l.Start, l.Length);
        r += QLatin1String("\r\n");
    }
    return r;
}

QString TfrxDrawText::DeleteTags(const QString &text) const
{
    // A private parser removes the tags, so FTagParser's state is left as it was; a "<" that
    // starts no known tag stays in the text.
    TfrxHTMLTagsList parser;
    parser.SetDefaults(FFontSize, FFontStyle, FFontColor);
    TfrxHTMLTag st = parser.Current();
    QString r;
    r.reserve(text.size());
    const QChar *s = text.constData();
    const int n = int(text.size());
    for (int i = 0; i < n;) {
        if (s[i] == '<') {
            const int len = parser.MatchTag(s, i, n, st);
            if (len > 0) {
                i += len;
                continue;
            }
        }
        r.append(s[i++]);
    }
    return r;
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

// Cosine and sine of a rotation in whole degrees, exact at the right angles;
// unrotated text (nearly all of it) needs no trigonometry.
void rotationCosSin(int rot, double &cs, double &sn)
{
    // cos(90°) computed in doubles is a tiny non-zero value, which would offset coordinates, so
    // the right angles are set exactly.
    if (rot == 0) {
        cs = 1;
        sn = 0;
        return;
    }
    const double rad = rot * M_PI / 180.0;
    cs = std::cos(rad);
    sn = std::sin(rad);
    if (rot == 180)
        sn = 0;
    if (rot == 90 || rot == 270)
        cs = 0;
}

} // namespace

int TfrxDrawText::DeviceFontHeight(const TfrxCanvas *canvas, int sizePoints) const
{
    // A printer uses its vertical pixels per inch times the print scale. The screen uses 96 per
    // inch times FScaleY, so 10 points at scale 1 give -R(13.33) = -13.
    if (IsPrinter(canvas))
        return -R(canvas->PixelsPerInchY() * sizePoints * FPrintScale / 72.0);
    return -R(sizePoints * FScaleY * 96.0 / 72.0);
}

// Saves the canvas font, background mode and character extra and restores them at the end. It
// computes the device pitch and the ideal block height H, spreads the difference over the line
// advances, places the start point for the rotation quadrant, applies vertical alignment and draws
// the lines one by one.
void TfrxDrawText::DrawText(TfrxCanvas *canvas, TfrxHAlign hAlign, TfrxVAlign vAlign)
{
    const int n = LineCount();
    if (n == 0 || !canvas)
        return;
    const TfrxCanvasFont savedFont = canvas->Font();
    const TfrxBkMode savedBk = canvas->BkMode();
    const int savedExtra = canvas->CharExtra();
    canvas->SetBkMode(TfrxBkMode::Transparent);
    canvas->SetCharExtra(0);

    const bool printer = IsPrinter(canvas);
    const int devH = DeviceFontHeight(canvas, FFontSize);
    // For example, 10 points at scale 1 with a spacing of 2 give a pitch of 13 + 2 = 15.
    const int pitch = std::max(1, std::abs(devH) + R(FLineSpacing * FScaleY));
    const double h600 = std::abs(FMeasureHeight);
    int H;
    if (printer) {
        const double ps = FPrintScale > 0 ? FPrintScale : 1;
        const double d = double(DefPPI) / std::max(1, canvas->PixelsPerInchY()) / ps;
        H = R((FLineSpacing * FScaleY * d * n + h600 * n) / d);
    } else {
        // H is n ideal lines converted to screen pixels. For example, 3 lines of height 83 with
        // spacing 2 at scale 1 give (37.5 + 249) / 6.25 = 45.84, so 46.
        H = R((FLineSpacing * K * n + h600 * n) / K * FScaleY);
    }
    // Line advances, with the ideal block height spread over them (Wysiwyg).
    QVarLengthArray<int, 32> lineAdv(std::max(n - 1, 1));
    std::fill(lineAdv.begin(), lineAdv.end(), pitch);
    // Only Wysiwyg text with several lines spreads H - n * pitch. In the example, 46 - 45 = 1 goes
    // to the first advance, giving 16 and 15, and no advance falls below 1.
    if (FWysiwyg && n > 1) {
        Spread(lineAdv.data(), n - 1, H - n * pitch);
        for (int &a : lineAdv)
            a = std::max(a, 1);
    }

    const int L = FScaledRect.left(), T = FScaledRect.top();
    const int Rr = FScaledRect.left() + FScaledRect.width(), B = FScaledRect.top() + FScaledRect.height();
    const int rot = FRotation;
    double cs, sn;
    rotationCosSin(rot, cs, sn);
    const double acs = std::abs(cs), asn = std::abs(sn);
    // For oblique angles, the line length that fits across the rectangle once the block's slant of
    // asn * H is taken off; at right angles it is 0 and unused.
    const int wOblique = acs > 0 ? R((Rr - L - asn * H) / acs) : 0;
    double x = L, y = T;
    int w = Rr - L, ext = B - T;
    // Each branch sets the start of the first line, the line length w and the extent ext across
    // the lines. At 90 lines run upward from the bottom-left, at 180 leftward from the
    // bottom-right, and at 270 downward from the top-right.
    if (rot == 0) {
    } else if (rot < 90) {
        w = wOblique;
        y = T + R(asn * w);
        ext = H + B - int(y) - R(acs * H);
    } else if (rot == 90) {
        x = L; y = B; w = B - T; ext = Rr - L;
    } else if (rot < 180) {
        w = wOblique;
        x = L + R(acs * w);
        y = B;
        ext = H + B - T - R(acs * H + asn * w);
    } else if (rot == 180) {
        x = Rr; y = B; w = Rr - L; ext = B - T;
    } else if (rot < 270) {
        w = wOblique;
        x = Rr;
        y = B - R(asn * w);
        ext = H + int(y) - T - R(acs * H);
    } else if (rot == 270) {
        x = Rr; y = T; w = B - T; ext = Rr - L;
    } else {
        w = wOblique;
        x = L + R(asn * H);
        y = T;
        ext = H + B - T - R(asn * w + acs * H);
    }
    // Moves the start across the lines by the free space ext - H, or half of it when centred. At
    // right angles the move follows the direction in which lines advance; oblique text only moves
    // vertically.
    if (vAlign != vaTop) {
        double amount = ext - H;
        if (vAlign == vaCenter)
            amount /= 2;
        if (rot % 90 == 0) {
            y += R(amount * cs);
            x += R(amount * sn);
        } else if (rot > 90 && rot < 270) {
            y -= R(amount);
        } else {
            y += R(amount);
        }
    }

    const QRect clip = FScaledRect;
    for (int i = 0; i < n; ++i) {
        // Only unrotated clipped text skips lines: drawing stops once a line starts below the clip
        // and skips lines lying wholly above it.
        if (rot == 0 && FClipped && y >= B)
            break; // the rest lies below the clip
        const LineRec &l = FLines[size_t(i)];
        const bool visible = !(rot == 0 && FClipped && y + pitch < T);
        if (visible) {
            int indent = 0;
            // The paragraph indent moves the start along the text direction and shortens the width
            // available to the line.
            if ((l.Flags & 1) && (hAlign == haLeft || hAlign == haBlock))
                indent = R(FParagraphGap * FScaleX);
            TfrxHAlign a = hAlign;
            // The last line of a paragraph is not stretched: it aligns left, or right when reading
            // right to left.
            if (hAlign == haBlock && (l.Flags & 2))
                a = FRTLReading ? haRight : haLeft;
            DrawTextLine(canvas, i, x + indent * cs, y - indent * sn, w - indent, a, clip);
        }
        if (i < n - 1) {
            const int adv = lineAdv[i];
            y += adv * cs;
            x += adv * sn;
        }
    }

    canvas->SetFont(savedFont);
    canvas->SetBkMode(savedBk);
    canvas->SetCharExtra(savedExtra);
}

// f is the measured line width and m the summed device advances, both without the last character's
// spacing. v is the width to reach: m itself without Wysiwyg, otherwise f converted to device
// pixels. Alignment moves the start, and the advances are then corrected so the line spans v, or A
// under block alignment.
void TfrxDrawText::DrawTextLine(TfrxCanvas *canvas, int lineIndex, double x, double y, int A,
                                TfrxHAlign align, const QRect &clipRect)
{
    const LineRec &l = FLines[size_t(lineIndex)];
    const int n = l.Length;
    if (n <= 0)
        return;
    const QChar *s = FChars.constData() + l.Start;
    const TfrxHTMLTag *tags = FTags.data() + l.Start;

    // Ideal (600 ppi) and device advances; a whole source line was measured
    // when it was wrapped, with the same characters and spacing.
    FDevAdv.resize(size_t(n));
    const int s600 = R(FCharSpacing * K);
    int f;
    if (l.Ideal >= 0) {
        // Ideal includes spacing after every character, so one s600 is taken off for the last
        // character.
        f = l.Ideal - s600;
    } else {
        FIdealAdv.resize(size_t(n));
        f = FillCharSpacingArray(s, tags, n, s600, FIdealAdv.data()) - s600;
    }
    const int sd = R(FCharSpacing * FScaleX);
    int m = 0;
    {
        int size = -1;
        unsigned style = ~0u;
        TfrxFontFace *face = nullptr;
        for (int i = 0; i < n; ++i) {
            const int sz = FHTMLTags ? tags[i].Size : FFontSize;
            const unsigned st = FHTMLTags ? tags[i].Style : FFontStyle;
            if (sz != size || st != style) {
                size = sz;
                style = st;
                face = DeviceFace(style, DeviceFontHeight(canvas, size));
            }
            // The second half of a surrogate pair advances 0, so the pair's width is counted once.
            const bool low = s[i].isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate();
            const int a = low ? 0 : face->Advance(s, i, n) + sd;
            FDevAdv[size_t(i)] = a;
            m += a;
        }
        m -= sd;
    }
    const bool printer = IsPrinter(canvas);
    int v;
    if (!FWysiwyg) {
        v = m;
    } else if (printer) {
        const int ppx = canvas->PixelsPerInchX() > 0 ? canvas->PixelsPerInchX() : 96;
        v = R(f * FPrintScale / (double(DefPPI) / ppx));
    } else {
        // For example, f = 1250 at scale 1 gives v = 200 pixels.
        v = R(f / K * FScaleX);
    }

    const int rot = FRotation;
    double cs, sn;
    rotationCosSin(rot, cs, sn);

    int *adv = FDevAdv.data();
    bool spreadChars = true;
    double shift = 0;
    switch (align) {
    case haRight: {
        // The right edge sits one pixel past A - v, then the start is pulled back one pixel, or
        // two for unrotated bold or italic text.
        shift = A - v + 1;
        x += R(shift * cs);
        y -= R(shift * sn);
        shift = 0;
        x -= 1;
        if ((FFontStyle & (frxFontBold | frxFontItalic)) && rot == 0)
            x -= 1;
        break;
    }
    case haCenter:
        shift = (A - v) / 2.0;
        x += R(shift * cs);
        y -= R(shift * sn);
        shift = 0;
        break;
    case haBlock: {
        int spaces = 0;
        for (int i = 0; i < n; ++i)
            spaces += IsSpace(s[i]) ? 1 : 0;
        if (spaces > 0) {
            const int corr = std::abs(A) - m;
            // Truncating division spreads the remainder over the first spaces. For example, corr 7
            // over 3 spaces gives +3, +2, +2, and corr -5 over 2 spaces gives -3, -2.
            const int q = corr / spaces, rem = corr % spaces;
            int seen = 0;
            for (int i = 0; i < n; ++i)
                if (IsSpace(s[i])) {
                    adv[i] += q + (seen < std::abs(rem) ? (rem < 0 ? -1 : 1) : 0);
                    ++seen;
                }
            // Characters keep their device advances; a block line with no spaces falls through to
            // the spreading below.
            spreadChars = false;
        }
        break;
    }
    default:
        break;
    }
    // Makes the advances sum to v, for example m = 198 and v = 200 add 1 to two characters.
    if (spreadChars)
        Spread(adv, n, v - m);

    // Output the runs of equal formatting.
    int total = 0;
    for (int i = 0; i < n; ++i)
        total += adv[i];
    TfrxTextOutOptions opt;
    opt.Clip = FClipped ? &clipRect : nullptr;
    opt.RightToLeft = FRTLReading;
    // Runs follow one another from the right only when the line has right-to-left letters.
    const bool runsFromRight = FRTLReading && FHTMLTags && frxHasRightToLeftLetters(s, n);
    TfrxCanvasFont font;
    font.Name = FFontName;
    font.Charset = FCharset;
    font.Orientation = rot * 10;
    const int plainHeight = FHTMLTags ? 0 : DeviceFontHeight(canvas, FFontSize);
    int offset = 0;
    for (int i = 0; i < n;) {
        // Without tags the whole line is one run.
        int j = FHTMLTags ? i + 1 : n;
        if (FHTMLTags)
            while (j < n && tags[j].SameFormat(tags[i]))
                ++j;
        int runW = 0;
        for (int k = i; k < j; ++k)
            runW += adv[k];
        const TfrxHTMLTag &t = tags[i];
        font.Height = FHTMLTags ? DeviceFontHeight(canvas, t.Size) : plainHeight;
        font.Style = FHTMLTags ? t.Style : FFontStyle;
        font.Color = FHTMLTags ? t.Color : FFontColor;
        canvas->SetFont(font);
        const double along = runsFromRight ? double(total - offset - runW) : double(offset);
        // Subscripts move down by their own size scaled, for example 7 pixels for size 7 at scale
        // 1; superscripts have AddY 0 and do not move.
        const int down = FHTMLTags ? R(t.AddY * t.Size * FScaleY) : 0;
        // along runs in the text direction (cs, -sn) and down runs across it (sn, cs), so runs
        // stay on the rotated baseline.
        const double bx = x + along * cs + down * sn;
        const double by = y - along * sn + down * cs;
        // Each run is drawn with its slice of the corrected advances, so the characters land where
        // the spreading put them.
        opt.Advances = adv + i;
        // A run that is all of the only line is the characters' own string.
        const bool whole = i == 0 && j == n && l.Start == 0 && FChars.size() == n;
        canvas->TextOut(R(bx), R(by), whole ? FChars : QString(s + i, j - i), opt);
        offset += runW;
        i = j;
    }
}
