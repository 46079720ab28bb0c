// Text layout: wrapping, hyphenation, tags, alignment, rotation, split queries
// and robustness, checked on the geometry of what is drawn (recording canvas and
// QImage), not on screenshots.
#include <gtest/gtest.h>

#include "platform/frxCanvasFonts.h"
#include "platform/frxCanvasQt.h"
#include "report/model/frxFont.h"
#include "report/views/frxGraphicUtils.h"

#include <QThread>
#include <cmath>
#include <numeric>

// PrintTo overloads placed in Qt's namespace are found by argument-dependent lookup, so googletest
// prints QString and QStringList failures as readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '{';
    for (const QString &s : l)
        *os << '"' << s.toStdString() << "\" ";
    *os << '}';
}
QT_END_NAMESPACE

namespace {

// 600 pixels per inch divided by 96: one report unit at scale 1 is 6.25 measuring units.
constexpr double K = 6.25;

// Width of a text in Arial 10 at 600 pixels per inch (measuring units).
int W600(const QString &s, unsigned style = 0)
{
    // Height -83 is 10 points at 600 ppi: 10 x 600 / 72 = 83.3, truncated. FitWidth divides this
    // width by 6.25, floors it and adds 1 to get the narrowest box that holds the text.
    return TfrxFontFace::Get(QStringLiteral("Arial"), style, -83)->Width(s.constData(), int(s.size()));
}

// The smallest report width in which s fits on one line.
int FitWidth(const QString &s, unsigned style = 0) { return int(std::floor(W600(s, style) / K)) + 1; }

// Holds one layout object and its box. The constructor sets font, options, gaps, dimensions and
// then text. Tests that change the font or options later call SetText again before reading the
// result.
struct Layout
{
    TfrxDrawText dt;
    QRect rect;

    // A box of w x h report units at (10, 20), drawn at scale 1.
    Layout(const QStringList &lines, int w, int h = 1000, bool tags = false, int rotation = 0,
           bool wordBreak = false, double lineSpacing = 2, double paraGap = 0)
    {
        dt.SetFont(QStringLiteral("Arial"), 10, 0, clBlack);
        // The second option is tags, the third the rotation and the sixth WordBreak, as the
        // constructor's parameters pass them.
        dt.SetOptions(true, tags, rotation, true, true, wordBreak, false);
        dt.SetGaps(lineSpacing, 0, paraGap);
        rect = QRect(10, 20, w, h);
        // The report and device rectangles are the same, with scales of 1.
        dt.SetDimensions(1, 1, 1, rect, rect);
        dt.SetText(lines);
    }
    QStringList Lines() const
    {
        QStringList r;
        for (int i = 0; i < dt.LineCount(); ++i)
            r << dt.Line(i);
        return r;
    }
    // Draws on a 96 dpi recording canvas and returns one record per drawn run, with its origin,
    // rect, advances and font.
    QVector<TfrxTextRecord> Draw(TfrxHAlign h = haLeft, TfrxVAlign v = vaTop)
    {
        TfrxRecordingCanvas c(96, 96);
        dt.DrawText(&c, h, v);
        return c.Texts();
    }
};

// Summing a run's advances gives its drawn width in device pixels.
int Sum(const QVector<int> &v) { return std::accumulate(v.begin(), v.end(), 0); }

} // namespace

TEST(TextLayoutWrap, BreaksAtSpacesForGivenWidths)
{
    // Each case width is the narrowest that holds the named prefix, so the next word cannot join
    // that line.
    const QString text = QStringLiteral("Мама мыла раму window");
    struct Case
    {
        int Width;
        QStringList Expected;
    } cases[] = {
        {FitWidth(text), {text}},
        {FitWidth(QStringLiteral("Мама мыла раму")), {QStringLiteral("Мама мыла раму"), QStringLiteral("window")}},
        {FitWidth(QStringLiteral("window")), {QStringLiteral("Мама"), QStringLiteral("мыла"), QStringLiteral("раму"), QStringLiteral("window")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Width);
        Layout l({text}, c.Width);
        EXPECT_EQ(l.Lines(), c.Expected);
    }
}

TEST(TextLayoutWrap, LongWordsAndSingleCharacters)
{
    // A word wider than the box is cut at the last character that fits.
    const QString word = QStringLiteral("abcdefghij");
    Layout l({word}, FitWidth(QStringLiteral("abcd")));
    ASSERT_GE(l.dt.LineCount(), 2);
    EXPECT_EQ(l.dt.Line(0), QStringLiteral("abcd"));
    EXPECT_EQ(l.Lines().join(QString()), word);
    // A character wider than the box stands alone on its line.
    Layout narrow({QStringLiteral("WWW")}, 2);
    EXPECT_EQ(narrow.Lines(), (QStringList{"W", "W", "W"}));
}

TEST(TextLayoutWrap, NoWrapSpansAndParagraphFlags)
{
    // One unit narrower than "aa bb cc" needs, so plain wrapping breaks before "cc". Inside
    // nowrap, "bb cc" moves as one unit.
    const int w = FitWidth(QStringLiteral("aa bb cc")) - 1;
    Layout plain({QStringLiteral("aa bb cc")}, w, 1000, true);
    EXPECT_EQ(plain.Lines(), (QStringList{"aa bb", "cc"}));
    Layout nowrap({QStringLiteral("aa <nowrap>bb cc</nowrap>")}, w, 1000, true);
    EXPECT_EQ(nowrap.Lines(), (QStringList{"aa", "bb cc"}));

    // The empty paragraph becomes a single-space line. The flags show bit 1 on a paragraph's first
    // line and bit 2 on its last, so one-line paragraphs get 3: "one" 1, "two" 0, "three" 2.
    Layout p({QStringLiteral("one two three"), QString(), QStringLiteral("x")}, FitWidth("three"));
    EXPECT_EQ(p.Lines(), (QStringList{"one", "two", "three", " ", "x"}));
    std::vector<int> flags;
    for (int i = 0; i < p.dt.LineCount(); ++i)
        flags.push_back(p.dt.LineFlags(i));
    EXPECT_EQ(flags, (std::vector<int>{1, 0, 2, 3, 3}));
    // With both arguments true, the first line's flag becomes 0 and the last line's becomes 1.
    p.dt.SetParaBreaks(true, true);
    EXPECT_EQ(p.dt.LineFlags(0), 0);
    EXPECT_EQ(p.dt.LineFlags(4), 1);
}

TEST(TextLayoutWrap, FirstLineParagraphGapNarrowsTheFirstLine)
{
    const QString text = QStringLiteral("aa bb aa bb");
    const int w = FitWidth(text);
    Layout none({text}, w);
    EXPECT_EQ(none.dt.LineCount(), 1);
    // A first-line paragraph gap of 10 takes width from the first line, so text that fitted on one
    // line now wraps before its last word.
    Layout gap({text}, w, 1000, false, 0, false, 2, 10);
    EXPECT_EQ(gap.Lines(), (QStringList{"aa bb aa", "bb"}));
}

TEST(TextLayoutHyphen, RussianBreakPoints)
{
    struct Case
    {
        const char *Word;
        std::vector<int> Breaks;
    } cases[] = {
        {"СТРАНА", {4}},      {"страна,", {4}},  {"КАССА", {3}},  {"МОЛОКО", {2, 4}},
        {"ВОЙНА", {3}},       {"ПОДЪЕЗД", {2}},  {"КОТ", {}},     {"window", {}},
        {"переход", {2, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Word);
        EXPECT_EQ(frxBreakRussianWord(QString::fromUtf8(c.Word)), c.Breaks);
    }
}

TEST(TextLayoutHyphen, WordBreakHyphenatesAtASyllable)
{
    const QString word = QStringLiteral("СТРАНА");
    // The width holds "СТРА-" but not the whole word, as the assert checks.
    const int w = FitWidth(QStringLiteral("СТРА-"));
    ASSERT_LT(w, FitWidth(word));
    Layout l({word}, w, 1000, false, 0, true);
    EXPECT_EQ(l.Lines(), (QStringList{"СТРА-", "НА"}));
    Layout s({QStringLiteral("Это страна")}, FitWidth(QStringLiteral("Это стра-")), 1000, false, 0, true);
    EXPECT_EQ(s.Lines(), (QStringList{"Это стра-", "на"}));
    // Without WordBreak the word moves to the next line whole.
    Layout n({QStringLiteral("Это страна")}, FitWidth(QStringLiteral("Это стра-")));
    EXPECT_EQ(n.Lines(), (QStringList{"Это", "страна"}));
}

TEST(TextLayoutAlign, LeftRightCentreAndBlock)
{
    const QString text = QStringLiteral("Мама мыла раму и окно");
    // Five units wider than the first line needs, so "и окно" wraps and each line has slack to
    // align in.
    const int w = FitWidth(QStringLiteral("Мама мыла раму")) + 5;
    const int L = 10, Rr = 10 + w;
    {
        Layout l({text}, w);
        auto t = l.Draw(haLeft);
        ASSERT_EQ(t.size(), 2);
        // Left alignment puts the first run at the box's top-left corner, (10, 20).
        EXPECT_EQ(t[0].Origin, QPoint(L, 20));
        // Wysiwyg: the device width is the 600-ppi width scaled.
        EXPECT_EQ(Sum(t[0].Advances), int(std::nearbyint(W600(l.dt.Line(0)) / K)));
    }
    {
        Layout l({text}, w);
        auto t = l.Draw(haRight);
        for (const auto &r : t)
            EXPECT_EQ(r.Origin.x() + Sum(r.Advances), Rr) << r.Text.toStdString();
    }
    {
        Layout l({text}, w);
        auto t = l.Draw(haCenter);
        for (const auto &r : t) {
            const int v = Sum(r.Advances);
            // Centring halves the slack and rounds it; nearbyint rounds halves to even, so a slack
            // of 7 gives 4 (3.5 rounds up to 4).
            EXPECT_EQ(r.Origin.x(), L + int(std::nearbyint((w - v) / 2.0)));
        }
    }
    {
        // The second paragraph is one long word, which guarantees at least three runs.
        Layout l({text, QStringLiteral("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz")}, w);
        auto t = l.Draw(haBlock);
        ASSERT_GE(t.size(), 3);
        EXPECT_EQ(t[0].Origin.x(), L);
        EXPECT_EQ(Sum(t[0].Advances), w);           // justified to the full width
        EXPECT_LT(Sum(t[1].Advances), w - 20);      // last line of the paragraph is not
        EXPECT_EQ(t[2].Origin.x(), L);              // a line without spaces stays left
        EXPECT_LE(Sum(t[2].Advances), w + 1);
    }
}

TEST(TextLayoutAlign, VerticalAlignment)
{
    // One line of Arial 10 with spacing 2: ideal height round((2*6.25 + 83) / 6.25) = 15.
    const int h = 100, T = 20, B = 20 + h;
    struct Case
    {
        TfrxVAlign V;
        int Y;
    } cases[] = {{vaTop, T}, {vaBottom, B - 15}, {vaCenter, T + int(std::nearbyint((h - 15) / 2.0))}};
    for (const Case &c : cases) {
        Layout l({QStringLiteral("text")}, 200, h);
        auto t = l.Draw(haLeft, c.V);
        ASSERT_EQ(t.size(), 1);
        EXPECT_EQ(t[0].Origin.y(), c.Y) << int(c.V);
    }
}

TEST(TextLayoutRotation, StartPointsAndBoundsForEachQuadrant)
{
    const QStringList text{QStringLiteral("Поворот текста rotated")};
    struct Case
    {
        int Rotation;
        QPoint Start; // of the first run, haLeft / vaTop
    } cases[] = {
        {90, {10, 20 + 300}}, {180, {10 + 200, 20 + 300}}, {270, {10 + 200, 20}}, {30, {-1, -1}},
        {135, {-1, -1}},      {210, {-1, -1}},             {315, {-1, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Rotation);
        Layout l(text, 200, 300, false, c.Rotation);
        auto t = l.Draw();
        ASSERT_FALSE(t.isEmpty());
        // The font orientation is in tenths of a degree.
        EXPECT_EQ(t[0].Font.Orientation, c.Rotation * 10);
        if (c.Start.x() >= 0) {
            EXPECT_EQ(t[0].Origin, c.Start);
        }
        QRect all;
        for (const auto &r : t)
            all = all.united(r.Rect);
        EXPECT_TRUE(l.rect.adjusted(-2, -2, 2, 2).contains(all))
            << all.x() << "," << all.y() << " " << all.width() << "x" << all.height();
    }
    // At 90 degrees lines wrap at the box height.
    Layout tall({QStringLiteral("aa bb cc dd")}, 30, FitWidth(QStringLiteral("aa bb")), false, 90);
    EXPECT_EQ(tall.Lines(), (QStringList{"aa bb", "cc dd"}));
    auto t = tall.Draw();
    ASSERT_EQ(t.size(), 2);
    EXPECT_GT(t[1].Origin.x(), t[0].Origin.x()); // the second line to the right of the first
}

TEST(TextLayoutTags, RunsStylesColoursAndSubscript)
{
    Layout l({QStringLiteral("<b>abc</b>abc<font color=\"#FF0000\"> red</font> <font color=blue>b</font>")},
             500, 100, true);
    auto t = l.Draw();
    // Five runs: bold "abc", plain "abc", red " red", the plain space, and blue "b".
    ASSERT_EQ(t.size(), 5);
    EXPECT_EQ(t[0].Text, QStringLiteral("abc"));
    EXPECT_EQ(t[0].Font.Style, unsigned(frxFontBold));
    EXPECT_GT(Sum(t[0].Advances), Sum(t[1].Advances)); // the bold run is wider
    EXPECT_EQ(t[2].Text, QStringLiteral(" red"));
    EXPECT_EQ(t[2].Font.Color, clRed);
    EXPECT_EQ(t[4].Font.Color, clBlue);
    // Runs follow without a gap: the second starts where the first one's advances end.
    EXPECT_EQ(t[1].Origin.x(), t[0].Origin.x() + Sum(t[0].Advances));

    // The red run really is red on an image.
    QImage img(600, 60, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        TfrxPainterCanvas c(&p, 96, 96);
        // A 24-point layout drawn through a real QPainter. Over 50 strongly red pixels and over 50
        // dark ones show that both runs were painted in their colours.
        Layout big({QStringLiteral("<font color=\"#FF0000\">RED</font> black")}, 500, 40, true);
        big.dt.SetFont(QStringLiteral("Arial"), 24, 0, clBlack);
        big.dt.SetText({QStringLiteral("<font color=\"#FF0000\">RED</font> black")});
        big.dt.DrawText(&c, haLeft, vaTop);
    }
    int red = 0, dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = img.pixel(x, y);
            red += (qRed(px) > 200 && qGreen(px) < 50 && qBlue(px) < 50);
            dark += (qRed(px) < 50 && qGreen(px) < 50 && qBlue(px) < 50);
        }
    EXPECT_GT(red, 50);
    EXPECT_GT(dark, 50);

    // Subscript: smaller and lowered by one size.
    Layout sub({QStringLiteral("H<sub>2</sub>O<sup>3</sup>")}, 500, 100, true);
    auto s = sub.Draw();
    ASSERT_EQ(s.size(), 4);
    EXPECT_EQ(s[1].Text, QStringLiteral("2"));
    // Sub- and superscripts use 7 points: -nearbyint(7 x 96 / 72 = 9.33) = -9. The subscript sits
    // 7 pixels lower; the superscript shares the base run's origin y.
    EXPECT_EQ(s[1].Font.Height, -int(std::nearbyint(7 * 96 / 72.0)));
    EXPECT_EQ(s[1].Origin.y(), s[0].Origin.y() + 7);
    EXPECT_EQ(s[3].Origin.y(), s[0].Origin.y());
    EXPECT_EQ(s[3].Font.Height, s[1].Font.Height);
}

TEST(TextLayoutTags, UnknownTagsStayText)
{
    struct Case
    {
        const char *Source;
        const char *Shown;
    } cases[] = {
        {"<q>x</q>", "<q>x</q>"},
        {"a < b", "a < b"},
        {"<font color=nosuch>x</font>", "<font color=nosuch>x"},
        {"<B>x</B><I>y</i>", "xy"},
        {"<font color=\"#00FF00\">x", "x"},
        {"<", "<"},
        {"<b", "<b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Source);
        Layout l({QString::fromUtf8(c.Source)}, 1000, 100, true);
        // The wrapped text ends every line with CR LF.
        EXPECT_EQ(l.dt.GetWrappedText(), QString::fromUtf8(c.Shown) + "\r\n");
        EXPECT_EQ(l.dt.DeleteTags(QString::fromUtf8(c.Source)), QString::fromUtf8(c.Shown));
    }
    Layout g({QStringLiteral("<font color=\"#00FF00\">x")}, 1000, 100, true);
    EXPECT_EQ(g.dt.LineTags(0)[0].Color, frxRGB(0, 255, 0));
}

TEST(TextLayoutTags, FontColourNamesAreTheColourConstantsWithoutTheirPrefix)
{
    // A name the colour constants know after "cl" is a colour; a quoted name,
    // a name written with its "cl" and an unquoted "#RRGGBB" stay text.
    struct Case
    {
        const char *Value;
        bool IsColour;
        TColor Colour;
    } cases[] = {
        {"red", true, clRed},
        {"RED", true, clRed},
        {"MoneyGreen", true, clMoneyGreen},
        {"medgray", true, clMedGray},
        {"BtnFace", true, clBtnFace},
        {"3DDkShadow", true, cl3DDkShadow},
        {"WindowText", true, clWindowText},
        {"\"#0000FF\"", true, frxRGB(0, 0, 255)},
        {"'#00ff00'", true, frxRGB(0, 255, 0)},
        {"\"red\"", false, 0},
        {"clRed", false, 0},
        {"#FF0000", false, 0},
        {"\"#GG0000\"", false, 0},
        {"nosuch", false, 0},
        {"", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Value);
        // The value is inserted raw, quotes included.
        const QString source = QStringLiteral("<font color=%1>x</font>").arg(QString::fromUtf8(c.Value));
        Layout l({source}, 1000, 100, true);
        if (c.IsColour) {
            EXPECT_EQ(l.dt.GetWrappedText(), QStringLiteral("x\r\n"));
            EXPECT_EQ(l.dt.LineTags(0)[0].Color, c.Colour);
        } else {
            // A refused value leaves the opening tag as text; the closing tag is removed either
            // way.
            EXPECT_EQ(l.dt.GetWrappedText(), QStringLiteral("<font color=%1>x\r\n").arg(QString::fromUtf8(c.Value)));
        }
    }
}

TEST(TextLayoutSplit, InAndOutOfBoundsGiveBackTheWholeText)
{
    const QStringList src{QStringLiteral("Первый абзац текста, который не помещается в одну строку."),
                          QStringLiteral("Второй абзац."), QStringLiteral("Третий абзац и ещё немного слов.")};
    // The whole text as written: paragraphs joined with CR LF and ended with one.
    const QString whole = src.join("\r\n") + "\r\n";
    for (int lines = 1; lines <= 6; ++lines) {
        SCOPED_TRACE(lines);
        // Room for `lines` lines: pitch 15.28 report units.
        const int h = int(std::ceil(lines * (83 / K + 2))) - 1;
        Layout l(src, 120, h);
        const int total = l.dt.LineCount();
        bool paraBreak = false;
        // The call cuts the layout to the lines that fit, as the later LineCount shows. It sets
        // paraBreak when the last kept line is not a paragraph's last.
        const QString out = l.dt.GetOutBoundsText(paraBreak);
        const QString in = l.dt.GetInBoundsText();
        if (lines >= total) {
            EXPECT_TRUE(out.isEmpty());
            EXPECT_EQ(in, whole);
            continue;
        }
        EXPECT_EQ(l.dt.LineCount(), lines);
        EXPECT_EQ(paraBreak, !(l.dt.LineFlags(lines - 1) & 2));
        // The kept part ends with the space at which the paragraph was cut.
        EXPECT_EQ(in + out, whole);
        if (paraBreak) {
            EXPECT_TRUE(in.endsWith(' '));
        }
    }
}

TEST(TextLayoutSplit, TagsAreRestoredAndHyphensKept)
{
    // One pitch rounded down is 15, so only one line fits.
    const int pitchH = int(std::floor(83 / K + 2));
    Layout l({QStringLiteral("<u><b>жирный текст</b></u> дальше"), QStringLiteral("<font color=red>x</font>")},
             FitWidth(QStringLiteral("жирный"), frxFontBold), pitchH, true);
    ASSERT_GE(l.dt.LineCount(), 2);
    bool pb = false;
    const QString out = l.dt.GetOutBoundsText(pb);
    EXPECT_TRUE(pb);
    // The cut part reopens the tags still open at the cut, font colour first and then u and b. The
    // kept part keeps its opening tags but gets no closing ones.
    EXPECT_TRUE(out.startsWith(QStringLiteral("<font color=\"#000000\"><u><b>текст</b></u> дальше")))
        << out.toStdString();
    EXPECT_EQ(l.dt.GetInBoundsText(), QStringLiteral("<u><b>жирный "));

    Layout red({QStringLiteral("<font color=red>один <i>два</i></font>")}, FitWidth(QStringLiteral("один")),
               pitchH, true);
    // The named colour red is written back as "#FF0000".
    EXPECT_EQ(red.dt.GetOutBoundsText(pb), QStringLiteral("<font color=\"#FF0000\"><i>два</i></font>\r\n"));

    Layout h({QStringLiteral("СТРАНА")}, FitWidth(QStringLiteral("СТРА-")), pitchH, false, 0, true);
    const QString rest = h.dt.GetOutBoundsText(pb);
    EXPECT_EQ(h.dt.GetInBoundsText(), QStringLiteral("СТРА-"));
    // A hyphenated cut keeps the hyphen with the kept part; the rest starts the cut part and ends
    // with CR LF.
    EXPECT_EQ(rest, QStringLiteral("НА\r\n"));
}

TEST(TextLayoutQueries, HeightsWidthsAndUnusedSpace)
{
    Layout l({QStringLiteral("abc"), QStringLiteral("Привет")}, 500, 100);
    // Text height is 83 / 6.25 = 13.28 units and line height adds the spacing of 2. CalcHeight is
    // two pitches, and CalcWidth is the widest line.
    EXPECT_DOUBLE_EQ(l.dt.TextHeight(), 83 / K);
    EXPECT_DOUBLE_EQ(l.dt.LineHeight(), 83 / K + 2);
    EXPECT_DOUBLE_EQ(l.dt.CalcHeight(), 2 * (83 / K + 2));
    EXPECT_DOUBLE_EQ(l.dt.CalcWidth(), W600(QStringLiteral("Привет")) / K);
    // H = 101, pitch 15.28: 6 lines fit, 9.32 left.
    EXPECT_NEAR(l.dt.UnusedSpace(), 101 - 6 * (83 / K + 2), 1e-9);
    Layout none({}, 500, 100);
    EXPECT_EQ(none.dt.CalcHeight(), 0);
    EXPECT_EQ(none.dt.CalcWidth(), 0);
    // Exactly filled: never 0.
    Layout exact({QStringLiteral("a")}, 100, 0, false, 0, false, 1 - 83 / K);
    // Spacing 1 - 13.28 makes the pitch exactly 1, and the box of height 0 counts as 1, so it is
    // exactly filled. UnusedSpace reports 0.0001 instead of 0.
    EXPECT_DOUBLE_EQ(exact.dt.UnusedSpace(), 0.0001);
}

TEST(TextLayoutQueries, NegativeLineSpacingNeverBreaksTheArithmetic)
{
    // These spacings make the pitch 0 or negative.
    for (double ls : {-83 / K, -20.0, -1000.0}) {
        SCOPED_TRACE(ls);
        Layout l({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}, 200, 40, false, 0,
                 false, ls);
        // Whatever the spacing, the line height stays positive, the total is at least one text
        // height, and drawn lines still go downwards.
        EXPECT_GT(l.dt.LineHeight(), 0);
        EXPECT_GE(l.dt.CalcHeight(), 83 / K);
        EXPECT_TRUE(std::isfinite(l.dt.UnusedSpace()));
        EXPECT_GE(l.dt.UnusedSpace(), 0);
        bool pb;
        l.dt.GetOutBoundsText(pb);
        EXPECT_GE(l.dt.LineCount(), 0);
        EXPECT_LE(l.dt.LineCount(), 3);
        auto t = l.Draw(haLeft, vaBottom);
        for (int i = 1; i < t.size(); ++i)
            EXPECT_GT(t[i].Origin.y(), t[i - 1].Origin.y());
    }
}

TEST(TextLayoutDevice, PrinterHeightsAndWysiwygSpreading)
{
    TfrxDrawText dt;
    dt.SetFont(QStringLiteral("Arial"), 10, 0, clBlack);
    dt.SetOptions(true, false, 0, true, true, false, false);
    dt.SetGaps(2, 0, 0);
    const QRect orig(0, 0, 300, 200);
    // 600 dpi printer: scale 6.25.
    dt.SetDimensions(K, K, 1, orig, QRect(0, 0, 1875, 1250));
    dt.SetText({QStringLiteral("Строка один"), QStringLiteral("Строка два"), QStringLiteral("Строка три")});
    TfrxRecordingCanvas printer(600, 600, nullptr, TfrxCanvasKind::Printer);
    dt.DrawText(&printer, haLeft, vaTop);
    auto t = printer.Texts();
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t[0].Font.Height, -83); // LOGPIXELSY x size / 72
    // The block height is the ideal one: 3 x (83 + 12.5) = 286.5 -> 287 (first to last top: 2 pitches + spread).
    EXPECT_NEAR(t[2].Origin.y() - t[0].Origin.y(), 2 * 95.5, 1);
    // Each line's width equals its 600-ppi width.
    EXPECT_EQ(Sum(t[0].Advances), W600(QStringLiteral("Строка один")));

    // On a 96 dpi screen at scale 1 the widths follow the 600-ppi measure too.
    dt.SetDimensions(1, 1, 1, orig, orig);
    dt.SetText({QStringLiteral("Строка один")});
    TfrxRecordingCanvas screen(96, 96);
    dt.DrawText(&screen, haLeft, vaTop);
    ASSERT_EQ(screen.Texts().size(), 1);
    EXPECT_EQ(Sum(screen.Texts()[0].Advances), int(std::nearbyint(W600(QStringLiteral("Строка один")) / K)));
}

TEST(TextLayoutText, UnicodeKeptWhateverTheCharsetAndRightToLeft)
{
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetCharset(0); // ANSI: letters still stay letters
    TfrxDrawText dt;
    dt.SetFont(font);
    // The last option true marks the drawn run as right-to-left.
    dt.SetOptions(true, false, 0, true, true, false, true);
    dt.SetGaps(2, 0, 0);
    dt.SetDimensions(1, 1, 1, QRect(0, 0, 300, 50), QRect(0, 0, 300, 50));
    dt.SetText({QStringLiteral("Привет — ёж")});
    TfrxRecordingCanvas c(96, 96);
    dt.DrawText(&c, haLeft, vaTop);
    ASSERT_EQ(c.Texts().size(), 1);
    EXPECT_EQ(c.Texts()[0].Text, QStringLiteral("Привет — ёж"));
    EXPECT_TRUE(c.Texts()[0].RightToLeft);
}

TEST(TextLayoutRobustness, EmptyHugeZeroAndNegativeWidths)
{
    TfrxRecordingCanvas c(96, 96);
    {
        // With no paragraphs there are no lines, block and centre drawing still returns, and there
        // is nothing to cut.
        Layout l({}, 100);
        EXPECT_EQ(l.dt.LineCount(), 0);
        l.dt.DrawText(&c, haBlock, vaCenter);
        bool pb;
        EXPECT_TRUE(l.dt.GetOutBoundsText(pb).isEmpty());
    }
    {
        Layout l({QString()}, 100);
        // An empty paragraph becomes one space line, and a box of width 0 still keeps the spaces
        // on one line.
        EXPECT_EQ(l.Lines(), QStringList{" "});
        Layout spaces({QStringLiteral("   ")}, 0);
        EXPECT_EQ(spaces.dt.LineCount(), 1);
    }
    {
        // A 1 MB line of words.
        QString big;
        // About 1 MB of repeated words. Joining the lines with single spaces must give the text
        // back exactly.
        while (big.size() < 1024 * 1024)
            big += QStringLiteral("слово word ");
        Layout l({big}, 300, 200, true);
        EXPECT_GT(l.dt.LineCount(), 1000);
        QString joined = l.Lines().join(' ');
        EXPECT_EQ(joined, big);
        l.dt.DrawText(&c, haBlock, vaTop);
        EXPECT_GT(l.dt.CalcWidth(), 0);
        // and one without any space, unwrapped
        Layout u({QString(1024 * 1024, QChar('x'))}, 300, 200);
        // Options reset with the first one false and the text set again: the 1 MB word without
        // spaces stays on one line.
        u.dt.SetOptions(false, false, 0, true, true, false, false);
        u.dt.SetText({QString(1024 * 1024, QChar('x'))});
        EXPECT_EQ(u.dt.LineCount(), 1);
        u.dt.DrawText(&c, haRight, vaBottom);
    }
    for (int w : {0, -50}) {
        SCOPED_TRACE(w);
        Layout l({QStringLiteral("ab cd"), QStringLiteral("<zz>")}, w, w, true, 0, true);
        // With a width of 0 or less every character gets its own line, and the unknown tag is
        // broken up as text too.
        EXPECT_EQ(l.Lines(), (QStringList{"a", "b", "c", "d", "<", "z", "z", ">"}));
        l.dt.DrawText(&c, haBlock, vaCenter);
        for (int rot : {90, 45})
            Layout(QStringList{QStringLiteral("xyz")}, w, w, false, rot).Draw(haRight, vaBottom);
        bool pb;
        l.dt.GetOutBoundsText(pb);
        EXPECT_GE(l.dt.UnusedSpace(), 0);
    }
}

TEST(TextLayoutLock, GraphCSIsOneLockForEveryLayoutObject)
{
    TfrxDrawText a, b;
    a.Lock();
    b.Lock(); // the same lock, taken again by the same thread
    bool other = true;
    // While this thread holds the lock twice, another thread's tryLock on GraphCS must fail. After
    // both unlocks it succeeds.
    QThread *t = QThread::create([&] {
        other = GraphCS().tryLock();
        if (other)
            GraphCS().unlock();
    });
    t->start();
    t->wait();
    delete t;
    EXPECT_FALSE(other);
    b.Unlock();
    a.Unlock();
    EXPECT_TRUE(GraphCS().tryLock());
    GraphCS().unlock();
}

// One layout object serves every text of a report one after another: what it
// keeps from text to text (faces, buffers, measured widths) never shows in
// the next text. Each text drawn by a shared object must come out as drawn
// by an object of its own.
TEST(TextLayoutReuse, ASharedLayoutObjectDrawsEachTextAsAFreshOneWould)
{
    struct TCase
    {
        const char *Name;
        QString Font;
        int Size;
        unsigned Style;
        bool Tags;
        double CharSpacing;
        int Width; // report units
        QStringList Lines;
        TfrxHAlign Align;
    };
    // The cases differ in face, size, style, tags, character spacing, width and alignment, so each
    // one changes something its predecessor set.
    const QList<TCase> cases = {
        {"one line that fits", QStringLiteral("Arial"), 10, 0, false, 0, 130, {QStringLiteral("Customer 1")}, haLeft},
        {"another size", QStringLiteral("Arial"), 14, 0, false, 0, 130, {QStringLiteral("Customer 22")}, haLeft},
        {"another face", QStringLiteral("Times New Roman"), 10, 0, false, 0, 130, {QStringLiteral("Kazan")}, haRight},
        {"bold", QStringLiteral("Arial"), 10, frxFontBold, false, 0, 130, {QStringLiteral("Omsk")}, haCenter},
        {"wrapped", QStringLiteral("Arial"), 10, 0, false, 0, 60, {QStringLiteral("Мама мыла раму window")}, haLeft},
        {"two lines, the first fits", QStringLiteral("Arial"), 10, 0, false, 0, 130, {QStringLiteral("12.50"), QStringLiteral("a much longer second line that wraps")}, haBlock},
        {"tags", QStringLiteral("Arial"), 10, 0, true, 0, 200, {QStringLiteral("<b>bold</b> and <i>italic</i>")}, haLeft},
        {"spacing", QStringLiteral("Arial"), 10, 0, false, 2, 200, {QStringLiteral("Spaced out")}, haRight},
        {"a pair of surrogates", QStringLiteral("Arial"), 10, 0, false, 0, 200, {QStringLiteral("a\U0001D11Eb")}, haLeft},
        {"empty", QStringLiteral("Arial"), 10, 0, false, 0, 130, {QString()}, haLeft},
    };
    // Sets every property before drawing on a 600 dpi printer canvas. Anything the object keeps
    // from the previous case must be overwritten by these calls or not show in the output.
    auto draw = [](TfrxDrawText &dt, const TCase &c) {
        dt.SetFont(c.Font, c.Size, c.Style, clBlack);
        dt.SetOptions(true, c.Tags, 0, true, true, false, false);
        dt.SetGaps(1, c.CharSpacing, 0);
        const QRect orig(10, 20, c.Width, 300);
        // The device rect is the report box scaled by 6.25: 10,20 becomes 62,125 (62.5 truncated).
        dt.SetDimensions(K, K, 1, orig, QRect(62, 125, int(c.Width * K), int(300 * K)));
        dt.SetText(c.Lines);
        TfrxRecordingCanvas printer(600, 600, nullptr, TfrxCanvasKind::Printer);
        dt.DrawText(&printer, c.Align, vaTop);
        return std::make_pair(printer.Texts(), dt.GetWrappedText());
    };
    TfrxDrawText shared;
    // Twice through, so that every text follows a different one.
    for (int round = 0; round < 2; ++round)
        for (const TCase &c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (round ? " (second round)" : ""));
            TfrxDrawText own;
            // A fresh object gives the expected output. The shared object has already drawn every
            // earlier case, and in round two the whole list before it.
            const auto want = draw(own, c);
            const auto got = draw(shared, c);
            EXPECT_EQ(got.second, want.second);
            ASSERT_EQ(got.first.size(), want.first.size());
            for (qsizetype i = 0; i < want.first.size(); ++i) {
                const TfrxTextRecord &g = got.first[i], &w = want.first[i];
                EXPECT_EQ(g.Text, w.Text);
                EXPECT_EQ(g.Origin, w.Origin);
                EXPECT_EQ(g.Rect, w.Rect);
                EXPECT_EQ(g.Advances, w.Advances);
                EXPECT_EQ(g.Font.Name, w.Font.Name);
                EXPECT_EQ(g.Font.Height, w.Font.Height);
                EXPECT_EQ(g.Font.Style, w.Font.Style);
                EXPECT_EQ(g.Clip, w.Clip);
            }
        }
}
