// frx pages and frx render on prepared report files.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/frxTestFiles.h"
#include "tests/support/frxToolRun.h"

using namespace Qt::StringLiterals;

namespace {

// Two pages of A4 portrait and a third of A5 landscape (written whole),
// each with a band holding a text.
QByteArray prepared(const QByteArray &thirdPage = {})
{
    // Builds a prepared report of three pages. The first two use the A4 source page (210 by 297
    // mm) through the dictionary aliases b1 and m1. The third is either a whole A5 landscape page
    // or the given bytes. A non-empty thirdPage swaps only that page, so a test can feed one
    // broken page while the first two stay valid.
    return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<preparedreport>"
           "<sourcepages><TfrxReportPage PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" LeftMargin=\"10\" "
           "TopMargin=\"10\"><TfrxMasterData Name=\"MasterData1\" Height=\"20\">"
           "<TfrxMemoView Name=\"Memo1\" Width=\"300\" Height=\"18\" Font.Name=\"Liberation Sans\" "
           "ParentFont=\"False\"/></TfrxMasterData></TfrxReportPage></sourcepages>"
           "<dictionary><b1 name=\"Page0.MasterData1\"/><m1 name=\"Page0.Memo1\"/></dictionary>"
           "<previewpages>"
           "<page0><b1 t=\"0\"><m1 u=\"Первая страница\"/></b1></page0>"
           "<page0><b1 t=\"0\"><m1 u=\"Second page\"/></b1></page0>" +
           (thirdPage.isEmpty()
                ? QByteArray("<TfrxReportPage Orientation=\"poLandscape\" PaperWidth=\"210\" PaperHeight=\"148\" "
                             "PaperSize=\"11\"><TfrxMemoView Name=\"M\" Left=\"20\" Top=\"20\" Width=\"300\" "
                             "Height=\"20\" Text=\"Third page\"/></TfrxReportPage>")
                : thirdPage) +
           "</previewpages></preparedreport>";
}

// Gives each test its own temporary folder, which is removed together with the fixture.
class FrxPreparedTest : public ::testing::Test
{
protected:
    QString Path(const QString &name) const { return Dir.filePath(name); }
    // Writes the bytes under the test's folder and returns the full path, so a test can pass it
    // straight to the tool.
    QString Write(const QString &name, const QByteArray &bytes)
    {
        frxWriteFile(Path(name), bytes);
        return Path(name);
    }
    QTemporaryDir Dir;
};

// Returns the text pdftotext prints for the whole file, with each page ended by a form feed. The
// wait is at most 30 seconds, and the result is empty when the program is missing or fails.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(u"pdftotext"_s, {pdf, u"-"_s});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST_F(FrxPreparedTest, PagesListsNumberSizeAndObjects)
{
    const QString in = Write(u"report.fp3"_s, prepared());
    TfrxToolRun r = frxRunTool({u"pages"_s, in});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // Each line gives the page number, width, height and object count. 794 × 1123 matches 210 ×
    // 297 mm at 96 per inch (210 / 25.4 × 96 ≈ 793.7), and 559 matches 148 mm. Pages one and two
    // count the band plus its memo.
    EXPECT_EQ(r.out.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{u"1 794 1123 2"_s, u"2 794 1123 2"_s, u"3 794 559 1"_s}));
}

TEST_F(FrxPreparedTest, PagesAndRenderReportBrokenInput)
{
    const QString missing = Path(u"missing.fp3"_s);
    TfrxToolRun r = frxRunTool({u"pages"_s, missing});
    // A missing input is a failure of the run (exit 1), as opposed to the exit 2 given for wrong
    // arguments below.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(u"frx pages: "_s + missing + u": "_s)) << r.err.toStdString();

    // An object the file does not know: the page is listed without it, and
    // the error names the command and the file.
    const QString odd = Write(u"odd.fp3"_s, prepared("<page0><b1><m7 u=\"x\"/></b1></page0>"));
    r = frxRunTool({u"pages"_s, odd});
    EXPECT_EQ(r.code, 1);
    // The third page keeps the A4 source page and its band but drops m7, so it counts one object
    // instead of two. The listing still reaches stdout although the exit code is 1.
    EXPECT_TRUE(r.out.contains(u"3 794 1123 1\n"_s)) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(u"frx pages: "_s + odd + u": Page 3: Cannot find class m7"_s)) << r.err.toStdString();

    const QString garbage = Write(u"garbage.fp3"_s, "not xml at all");
    r = frxRunTool({u"render"_s, garbage, Path(u"out.pdf"_s)});
    EXPECT_EQ(r.code, 1);
    // Text that is not XML fails before any output is opened, so no PDF is left behind.
    EXPECT_TRUE(r.err.contains(u"frx render: "_s + garbage + u": Invalid file format"_s)) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(Path(u"out.pdf"_s)));

    const QString definition = Write(u"report.fr3"_s, "<?xml version=\"1.0\"?><TfrxReport/>");
    r = frxRunTool({u"render"_s, definition, Path(u"out.pdf"_s)});
    EXPECT_EQ(r.code, 1);
    // A report definition is not a prepared report, so render refuses it. Only the prefix naming
    // the command and file is checked.
    EXPECT_TRUE(r.err.contains(u"frx render: "_s + definition + u": "_s)) << r.err.toStdString();

    // Usage errors exit with 2: render with no files, an output extension the tool does not render
    // to, page 0 (pages count from 1), and pages with no file.
    for (const QStringList &args : {QStringList{u"render"_s}, QStringList{u"render"_s, garbage, Path(u"out.txt"_s)},
                                    QStringList{u"render"_s, garbage, Path(u"o.png"_s), u"--page"_s, u"0"_s},
                                    QStringList{u"pages"_s}})
        EXPECT_EQ(frxRunTool(args).code, 2) << args.join(u' ').toStdString();
}

TEST_F(FrxPreparedTest, RenderDrawsEveryPageAtItsOwnSize)
{
    const QString in = Write(u"report.fp3"_s, prepared());
    const QString pdf = Path(u"report.pdf"_s);
    TfrxToolRun r = frxRunTool({u"render"_s, in, pdf});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The tool makes the PDF by itself; only reading its text back needs pdftotext, so the skip
    // comes after the render has been checked.
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(u"Первая страница"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Second page"_s));
    EXPECT_TRUE(text.contains(u"Third page"_s));
    // pdftotext ends every page with a form feed, so three form feeds mean three pages.
    EXPECT_EQ(text.count(u'\f'), 3);

    // One page as a picture, at the page's own size.
    r = frxRunTool({u"render"_s, in, Path(u"third.png"_s), u"--page"_s, u"3"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QImage third(Path(u"third.png"_s));
    // A single page drawn as PNG takes that page's own pixel size (A5 landscape here), not the A4
    // size of the first pages.
    EXPECT_EQ(third.size(), QSize(794, 559));
    r = frxRunTool({u"render"_s, in, Path(u"x.png"_s), u"--page"_s, u"4"_s});
    // Page 4 is past the last of three pages, so the run exits 1 with a message naming the page.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(u"there is no page 4"_s)) << r.err.toStdString();
}
