// frx draw of a definition with text objects: their words stand in the PDF
// where the text rectangles put them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// One word as pdftotext reports it, with its box in PDF points; Y grows downward, as the expected
// values below show by adding to the top margin.
struct Word
{
    QString Text;
    double X0, Y0, X1, Y1; // points
};

// The frx tool of the same build tree.
QString frxTool()
{
    // The path is taken relative to the directory of the running test binary, so the tool is found
    // only in the build tree layout; the tests skip when it is not there.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/frx/frx");
}

// Runs pdftotext with -bbox and "-" as the output, so the HTML word list arrives on stdout and is
// parsed with one regular expression. If pdftotext fails or runs past 60 s, the output is empty
// and so is the list; each later find then returns null and the ASSERT_NE stops the test.
QList<Word> pdfWords(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // Captures 1 to 4 are xMin, yMin, xMax and yMax, and capture 5 is the word text; the regex is
    // static, so it is compiled once for all calls.
    static const QRegularExpression re(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<Word> words;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // The brace list follows Word's field order: text first, then X0, Y0, X1 and Y1 from
        // captures 1 to 4.
        words.append({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                      m.captured(4).toDouble()});
    }
    return words;
}

// Returns the first word whose text matches exactly. The pointer points into the list, so it is
// valid only while that list lives unchanged.
const Word *find(const QList<Word> &words, const QString &text)
{
    for (const Word &w : words)
        if (w.Text == text)
            return &w;
    return nullptr;
}

} // namespace

// Writes a one-band report with three memos, draws it to PDF with the frx tool and checks where
// pdftotext finds their words, converted from report units to points.
TEST(MemoFrxDraw, WordsAtTheirPlaces)
{
    if (!QFileInfo::exists(frxTool()))
        GTEST_SKIP() << "frx is not built in this tree";
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // The temporary directory and the files in it are removed when it goes out of scope.
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("memos.fr3"));
    const QString out = dir.filePath(QStringLiteral("memos.pdf"));
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Margins of 10 mm = 37.7953 px; the band lies 20 px below them.
        f.write("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
                "<TfrxReport><TfrxReportPage Name=\"Page1\" Orientation=\"poLandscape\" PaperWidth=\"210\" PaperHeight=\"148\" PaperSize=\"11\""
                " LeftMargin=\"10\" TopMargin=\"10\">"
                "<TfrxMasterData Name=\"MasterData1\" Top=\"20\" Width=\"700\" Height=\"300\">"
                "<TfrxMemoView Name=\"Memo1\" Left=\"10\" Top=\"10\" Width=\"300\" Height=\"20\""
                " Text=\"Первая строка\"/>"
                "<TfrxMemoView Name=\"Memo2\" Left=\"400\" Top=\"100\" Width=\"200\" Height=\"40\" HAlign=\"haRight\""
                " Text=\"Right side&#13;&#10;second line\"/>"
                "<TfrxMemoView Name=\"Memo3\" Left=\"100\" Top=\"200\" Width=\"200\" Height=\"40\" HAlign=\"haCenter\""
                " GapY=\"10\" Text=\"Centred\"/>"
                "</TfrxMasterData></TfrxReportPage></TfrxReport>");
    }
    QProcess p;
    p.start(frxTool(), {QStringLiteral("draw"), in, out});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QList<Word> words = pdfWords(out);

    // Report units are pixels at 96 per inch (10 mm = 37.7953 px), and points are 72 per inch, so
    // 72 / 96 = 0.75.
    const double pt = 0.75; // points per report unit
    const double left = 37.7953, top = 37.7953 + 20;
    const Word *first = find(words, QStringLiteral("Первая"));
    ASSERT_NE(first, nullptr);
    // Text rectangle of Memo1: (10 + GapX 2, 10 + GapY 1) inside the band.
    EXPECT_NEAR(first->X0, (left + 12) * pt, 1.5);
    EXPECT_NEAR(first->Y0, (top + 11) * pt, 2);
    const Word *second = find(words, QStringLiteral("строка"));
    ASSERT_NE(second, nullptr);
    // Both words of Memo1 share one baseline, and the second starts after the first ends, so they
    // are drawn left to right on one line.
    EXPECT_NEAR(second->Y0, first->Y0, 0.5);
    EXPECT_GT(second->X0, first->X1);

    // Memo2 is right-aligned: both lines end at 400 + 200 - GapX 2.
    const Word *side = find(words, QStringLiteral("side"));
    const Word *line = find(words, QStringLiteral("line"));
    ASSERT_NE(side, nullptr);
    ASSERT_NE(line, nullptr);
    // (37.7953 + 598) * 0.75 ≈ 476.85 pt, the right edge of both lines of Memo2.
    EXPECT_NEAR(side->X1, (left + 598) * pt, 2);
    EXPECT_NEAR(line->X1, (left + 598) * pt, 2);
    EXPECT_NEAR(side->Y0, (top + 101) * pt, 2);
    // The second line follows one line pitch (15.28 px) lower.
    EXPECT_NEAR(line->Y0 - side->Y0, 15.28 * pt, 1);

    // Memo3 is centred in its text rectangle and starts GapY lower.
    const Word *centred = find(words, QStringLiteral("Centred"));
    ASSERT_NE(centred, nullptr);
    // The centre is Left 100 plus half the width of 200, which is 200 inside the band; the gaps
    // are the same on both sides, so they cancel.
    EXPECT_NEAR((centred->X0 + centred->X1) / 2, (left + 200) * pt, 2);
    // The word starts at Top 200 plus GapY 10, which is 210 inside the band.
    EXPECT_NEAR(centred->Y0, (top + 210) * pt, 2);
}

// Draws the same stored report at scale 1 and at scale 2, and expects every word's place and size
// in the PDF to double.
TEST(MemoFrxDraw, TextGrowsWithTheScaleInPdfAsInPng)
{
    if (!QFileInfo::exists(frxTool()))
        GTEST_SKIP() << "frx is not built in this tree";
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const QString in = QStringLiteral(FRX_TEST_DATA "/report-files/scaled-text.fr3");
    // Indexed by the scale itself, so at[1] and at[2] hold the two runs and at[0] stays empty.
    QList<Word> at[3];
    for (int s : {1, 2}) {
        const QString out = dir.filePath(QStringLiteral("scaled-%1.pdf").arg(s));
        QProcess p;
        p.start(frxTool(), {QStringLiteral("draw"), in, out, QStringLiteral("--scale"), QString::number(s)});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        at[s] = pdfWords(out);
    }
    for (const char *text : {"Large", "small"}) {
        const Word *a = find(at[1], QString::fromLatin1(text));
        const Word *b = find(at[2], QString::fromLatin1(text));
        ASSERT_NE(a, nullptr) << text;
        ASSERT_NE(b, nullptr) << text;
        // Everything doubles: the place, the height and the width of the word.
        EXPECT_NEAR(b->X0, 2 * a->X0, 1.5) << text;
        EXPECT_NEAR(b->Y0, 2 * a->Y0, 1.5) << text;
        EXPECT_NEAR(b->Y1 - b->Y0, 2 * (a->Y1 - a->Y0), 1) << text;
        EXPECT_NEAR(b->X1 - b->X0, 2 * (a->X1 - a->X0), 2) << text;
    }
}
