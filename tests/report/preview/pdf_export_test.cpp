// The PDF drawing of prepared pages: one PDF page per prepared page at its
// own paper size, text kept as text with embedded fonts, and a file that is
// either written whole or left as it was.

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "report/preview/frxPDFExport.h"
#include "tests/report/preview/preview_fixture.h"

using namespace Qt::StringLiterals;

namespace {

QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// "W x H" in whole points of every page, from pdfinfo.
QStringList pageSizes(const QString &pdf)
{
    const QString info = runTool(u"pdfinfo"_s, {u"-f"_s, u"1"_s, u"-l"_s, u"999"_s, pdf});
    QStringList r;
    static const QRegularExpression re(u"Page\\s+\\d+ size:\\s+([0-9.]+) x ([0-9.]+) pts"_s);
    for (auto it = re.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        r << u"%1 x %2"_s.arg(qRound(m.captured(1).toDouble())).arg(qRound(m.captured(2).toDouble()));
    }
    return r;
}

QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PdfExportTest : public PreviewPagesTest
{
protected:
    void SetUp() override
    {
        PreviewPagesTest::SetUp();
        if (QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty() ||
            QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) is not installed";
    }

    // Page 1 A4 portrait, page 2 A5 landscape (from a second template
    // page), page 3 A4 portrait; each with one row reading "page N".
    void PrepareMixedSizes()
    {
        auto *page2 = new TfrxReportPage(&R);
        page2->SetName(u"Page2"_s);
        page2->SetPaperSize(11);
        page2->SetOrientation(poLandscape);
        auto *band2 = new TfrxMasterData(page2);
        band2->SetName(u"MasterData2"_s);
        band2->SetTop(40);
        band2->SetHeight(20);
        auto *memo2 = new TfrxMemoView(band2);
        memo2->SetName(u"Memo2"_s);
        memo2->SetBounds(0, 0, 200, 18);
        memo2->Font()->SetName(u"Liberation Sans"_s);
        memo2->SetText(u"page 2"_s);

        E.IsRunning = true;
        P->Initialize();
        P->AddSourcePage(Page1);
        P->AddSourcePage(page2);
        P->BeginPass();
        for (int p = 1; p <= 3; ++p) {
            if (p == 2) {
                P->AddPage(page2);
                P->AddObject(band2);
            } else {
                P->AddPage(Page1);
                AddRow(u"page %1"_s.arg(p), 40);
            }
        }
        P->Finish();
        E.IsRunning = false;
    }

    // The names in the folder besides `keep`: a failed write leaves no
    // temporary file behind.
    QStringList Leftovers() const { return QDir(Dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot); }
};

} // namespace

TEST_F(PdfExportTest, EveryPageAtItsOwnSizeWithItsTextAndEmbeddedFonts)
{
    PrepareMixedSizes();
    const QString pdf = Dir.filePath(u"all.pdf"_s);
    QString why;
    ASSERT_TRUE(frxExportPdf(P, {}, pdf, why)) << why.toStdString();
    EXPECT_TRUE(why.isEmpty());
    // A4 portrait 595 x 842 pt, A5 landscape 595 x 420 pt.
    EXPECT_EQ(pageSizes(pdf), (QStringList{u"595 x 842"_s, u"595 x 420"_s, u"595 x 842"_s}));
    const QString text = runTool(u"pdftotext"_s, {pdf, u"-"_s});
    const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 3) << text.toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(pages[i].contains(u"page %1"_s.arg(i + 1))) << pages[i].toStdString();
    if (!QStandardPaths::findExecutable(u"pdffonts"_s).isEmpty()) {
        // name type encoding emb sub uni object ID: every font embedded.
        const QStringList lines = runTool(u"pdffonts"_s, {pdf}).split(u'\n', Qt::SkipEmptyParts).mid(2);
        ASSERT_FALSE(lines.isEmpty());
        for (const QString &l : lines)
            EXPECT_TRUE(l.contains(u" yes "_s)) << l.toStdString();
    }
}

TEST_F(PdfExportTest, ChosenPagesAreWrittenInTheOrderGiven)
{
    PrepareMixedSizes();
    const QString pdf = Dir.filePath(u"some.pdf"_s);
    QString why;
    ASSERT_TRUE(frxExportPdf(P, {1, 0}, pdf, why)) << why.toStdString();
    EXPECT_EQ(pageSizes(pdf), (QStringList{u"595 x 420"_s, u"595 x 842"_s}));
    const QStringList pages = runTool(u"pdftotext"_s, {pdf, u"-"_s}).split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains(u"page 2"_s));
    EXPECT_TRUE(pages[1].contains(u"page 1"_s));
}

TEST_F(PdfExportTest, AFailedWriteLeavesThePreviousFileAndNoTemporaryFile)
{
    Prepare(2, 1);
    const QString pdf = Dir.filePath(u"keep.pdf"_s);
    const QByteArray before = "previous contents";
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    // A page index outside the store, and a page of an absurd size (after a
    // good first page, so the PDF is half drawn when it fails).
    QString why;
    EXPECT_FALSE(frxExportPdf(P, {0, 5}, pdf, why));
    EXPECT_TRUE(why.contains(u"there is no page 6 (the report has 2)"_s)) << why.toStdString();

    auto *wide = new TfrxReportPage(&R);
    wide->SetName(u"Wide"_s);
    wide->SetPaperWidth(9000);
    P->Clear();
    E.IsRunning = true;
    P->Initialize();
    P->AddSourcePage(Page1);
    P->AddSourcePage(wide);
    P->BeginPass();
    P->AddPage(Page1);
    AddRow(u"fine"_s, 40);
    P->AddPage(wide);
    P->Finish();
    E.IsRunning = false;
    why.clear();
    EXPECT_FALSE(frxExportPdf(P, {}, pdf, why));
    EXPECT_TRUE(why.contains(u"page 2 is 9000 x 297 mm"_s)) << why.toStdString();
    EXPECT_EQ(readAll(pdf), before);
    EXPECT_EQ(Leftovers(), QStringList{u"keep.pdf"_s});

    // A folder that does not exist, and an empty store.
    why.clear();
    EXPECT_FALSE(frxExportPdf(P, {}, Dir.filePath(u"no/such/folder/x.pdf"_s), why));
    EXPECT_FALSE(why.isEmpty());
    P->Clear();
    why.clear();
    EXPECT_FALSE(frxExportPdf(P, {}, pdf, why));
    EXPECT_EQ(why, u"the prepared report has no pages"_s);
    EXPECT_EQ(readAll(pdf), before);
    EXPECT_EQ(Leftovers(), QStringList{u"keep.pdf"_s});
}

TEST_F(PdfExportTest, TheExportKeepsThePagesThePreviewHadRebuiltAndNoOthers)
{
    Prepare(5, 1);
    P->GetPage(3);
    P->GetPage(1);
    const QString pdf = Dir.filePath(u"walk.pdf"_s);
    QString why;
    ASSERT_TRUE(frxExportPdf(P, {}, pdf, why)) << why.toStdString();
    QList<int> kept = P->CachedPages(); // in the order of their last use
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (QList<int>{1, 3}));
    EXPECT_EQ(pageSizes(pdf).size(), 5);
}
