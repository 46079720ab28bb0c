// Hostile report files (tests/data/hostile): each once made the program hang,
// run out of memory or run into undefined behaviour. Each is read, written
// again and drawn as the fuzz target does; what it must give is checked here.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/frxRes.h"
#include "common/frxXML.h"
#include "platform/frxCanvasQt.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/views/frxMemoView.h"
#include "report/views/frxPictureView.h"
#include "report/views/frxSubreport.h"
#include "tests/support/frxTestFiles.h"
#include "tests/support/frxTestPrompts.h"

namespace {

// The path ends in a slash, so file names can be appended directly.
const QString kHostile = QStringLiteral(FRX_TEST_DATA "/hostile/");

// Loads a hostile file (no window: test prompts count what would be shown),
// draws its pages on a small image and answers the error lines.
QStringList loadAndDraw(TfrxReport &r, const QString &file)
{
    // Drawing follows loading, so a file that loads but would fail when painted still fails the
    // test.
    r.LoadFromFile(file);
    for (TfrxComponent *c : r.Objects()) {
        TfrxReportPage *page = frx_cast<TfrxReportPage>(c);
        if (!page)
            continue;
        // A 200-by-150 image at 48 dots per inch, drawn at half scale, keeps each drawing small.
        TfrxImageCanvas canvas(200, 150, 48, 48);
        page->Draw(&canvas, 0.5, 0.5, 0, 0);
        for (TfrxComponent *o : page->AllObjects())
            if (TfrxReportComponent *rc = frx_cast<TfrxReportComponent>(o))
                rc->Draw(&canvas, 0.5, 0.5, 0, 0);
        // Asks for the finished image, so any work left until the image is needed also runs.
        canvas.Image();
    }
    // The error lines are read after drawing, so lines added while drawing are included.
    return r.Errors();
}

// A sequential device of `size` bytes: a header, "<a x=\"", then 'a' up to
// the end, made as it is read (no memory of that size is needed).
class TLongTagDevice : public QIODevice
{
public:
    // The device opens itself read-only when made, so it can be handed straight to a loader.
    explicit TLongTagDevice(qint64 size) : FSize(size) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        static const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><a x=\"";
        qint64 n = 0;
        // Until the header is used up, its bytes are copied. After that every byte is 'a', and
        // FPos carries the place across calls. The attribute's quote is never closed, so the tag
        // runs to the end of the device.
        for (; n < max && FPos < FSize; ++n, ++FPos)
            data[n] = FPos < head.size() ? head[FPos] : 'a';
        return n;
    }
    // Writing always fails with -1.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 FSize;
    qint64 FPos = 0;
};

} // namespace

TEST(HostileFiles, AnAncestorThatCannotBeReadIsAnErrorNotAWait)
{
    QTemporaryDir dir;
    for (const char *name : {"parent-proc-mem.fr3", "parent-self.fr3", "parent-loop.fr3"})
        QFile::copy(kHostile + QString::fromLatin1(name), dir.filePath(QString::fromLatin1(name)));
    // The link named loop.fr3 points at itself, so opening it can never reach a file.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("loop.fr3")), dir.filePath(QStringLiteral("loop.fr3"))));
    const struct
    {
        const char *File;
        QString Error;
    } cases[] = {
        {"parent-proc-mem.fr3", QStringLiteral("Cannot find the ancestor report \"/proc/self/mem\"")},
        // Read once as its own ancestor, whose link is then refused.
        {"parent-self.fr3",
         QStringLiteral("parent-self.fr3: The ancestor report \"parent-self.fr3\" refers back to itself")},
        {"parent-loop.fr3", QStringLiteral("Cannot find the ancestor report \"loop.fr3\"")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        // Each case gets fresh prompts, so the count of shown messages covers that file alone.
        TfrxTestPrompts prompts;
        TfrxReport r;
        const QStringList errors = loadAndDraw(r, dir.filePath(QString::fromLatin1(c.File)));
        EXPECT_TRUE(errors.contains(c.Error)) << errors.join(u'\n').toStdString();
        EXPECT_EQ(prompts.Messages().size(), 1); // reported once, all together
        // Loading goes on past the bad ancestor, and the page in the file is still there.
        EXPECT_NE(r.FindObject(QStringLiteral("Page1")), nullptr);
    }
}

TEST(HostileFiles, AbsurdFontsAndGeometryAreErrorLinesAndDrawSafely)
{
    const struct
    {
        const char *File;
        QStringList Errors;
    } cases[] = {
        {"font-height.fr3", {"Memo1.Font.Height: A font -100000 pixels high is larger than the largest, 2000 points"}},
        {"overflowing-values.fr3",
         {"Memo1.Font.Size: A font of 2147483647 points is larger than the largest, 2000 points",
          "Memo2.Left: '-1e308' is beyond the largest value a report file may hold (1E9)",
          "Memo3.Top: '12345678901234567890123456789012345678901' is beyond the largest value a report file may "
          "hold (1E9)",
          "Memo4.CharSpacing: '1e308' is beyond the largest value a report file may hold (1E9)",
          "Memo5.Font.Height: A font 2147483647 pixels high is larger than the largest, 2000 points",
          "Page1.LeftMargin: '-1e300' is beyond the largest value a report file may hold (1E9)"}},
        {"shadow-width.fr3",
         {"Memo1.Frame.ShadowWidth: '4294967296' is beyond the largest value a report file may hold (1E9)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        TfrxTestPrompts prompts;
        TfrxReport r;
        // The whole error list is compared, in order: one line for each out-of-range value.
        EXPECT_EQ(loadAndDraw(r, kHostile + QString::fromLatin1(c.File)), c.Errors);
    }
}

TEST(HostileFiles, TruncatedJpegsAreRefusedBeforeTheirDeclaredSizeIsAllocated)
{
    TfrxTestPrompts prompts;
    TfrxReport r;
    // The load leaves no error lines; the problem is kept on the picture instead.
    EXPECT_TRUE(loadAndDraw(r, kHostile + QStringLiteral("jpeg-truncated-8000.fr3")).isEmpty());
    auto *p = frx_cast<TfrxPictureView>(r.FindObject(QStringLiteral("Picture1")));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->Picture().HasImage());
    EXPECT_TRUE(p->Picture().DecodeError().startsWith(QStringLiteral("JPEG error")))
        << p->Picture().DecodeError().toStdString();
}

TEST(HostileFiles, DecodedPicturesKeepToOneBudget)
{
    // A budget of three pictures of 1 MB: the ones used least recently give
    // up their images.
    const std::int64_t old = frxSetDecodedPicturesBudget(3 * 1024 * 1024 + 1024);
    QImage big(512, 512, QImage::Format_RGB32);
    big.fill(Qt::red);
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        big.save(&b, "PNG");
    }
    // The count of bytes held by pictures outside this test, which must be reached again at the
    // end.
    const std::int64_t before = frxDecodedPictureBytes();
    std::vector<std::unique_ptr<TfrxPicture>> pictures;
    for (int i = 0; i < 8; ++i) {
        pictures.push_back(std::make_unique<TfrxPicture>());
        pictures.back()->SetBytes(TfrxGraphicKind::Png, png);
        ASSERT_TRUE(pictures.back()->HasImage());
        // Eight pictures are decoded, but the held total never passes the budget, so older images
        // are let go as new ones arrive.
        EXPECT_LE(frxDecodedPictureBytes(), frxDecodedPicturesBudget());
    }
    // The first decodes again when used again.
    EXPECT_EQ(pictures.front()->Image().pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_LE(frxDecodedPictureBytes(), frxDecodedPicturesBudget());
    pictures.clear();
    // Destroying the pictures releases every byte they held.
    EXPECT_EQ(frxDecodedPictureBytes(), before);
    frxSetDecodedPicturesBudget(old);
}

TEST(HostileFiles, ASubreportShowingItsOwnPageIsRefusedAndGoesWithIt)
{
    TfrxTestPrompts prompts;
    auto r = std::make_unique<TfrxReport>();
    EXPECT_EQ(loadAndDraw(*r, kHostile + QStringLiteral("subreport-own-page.fr3")),
              QStringList{"Subreport1 cannot show Page1, the page it lies on"});
    auto *s = frx_cast<TfrxSubreport>(r->FindObject(QStringLiteral("Subreport1")));
    ASSERT_NE(s, nullptr);
    // The refused subreport is left with no page.
    EXPECT_EQ(s->Page(), nullptr);

    // Set up behind the check's back, destruction is still safe.
    auto *page = frx_cast<TfrxReportPage>(r->FindObject(QStringLiteral("Page1")));
    ASSERT_NE(page, nullptr);
    // This builds the cycle by hand, and then the report is destroyed with it in place.
    page->SetSubReport(s);
    r.reset();
}

TEST(HostileFiles, CharacterReferencesWithoutSemicolonsAreKeptAsText)
{
    TfrxTestPrompts prompts;
    TfrxReport r;
    EXPECT_TRUE(loadAndDraw(r, kHostile + QStringLiteral("char-refs-without-semicolon.fr3")).isEmpty());
    const TfrxComponent *m = r.FindObject(QStringLiteral("Memo1"));
    ASSERT_NE(m, nullptr);
    // The text is read through the class's property table, as a file writer would read it.
    const QString text = m->ClassInfo().FindProp(u"Text")->GetStr(*m);
    EXPECT_TRUE(text.startsWith(QStringLiteral("&#&#&#")));
    EXPECT_EQ(text.trimmed().size(), 2 * 131072);
}

TEST(HostileFiles, OversizedTagsAndLanguageFilesAreRefused)
{
    // The device runs 8192 bytes past the longest tag allowed, so it must be refused at the limit.
    TLongTagDevice tag(frxXMLMaxTagLength + 8192);
    TfrxXMLDocument doc;
    try {
        doc.LoadFromStream(&tag);
        ADD_FAILURE() << "a tag of more than 256 MB was read";
    } catch (const TfrxInvalidXMLException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid file format: a tag is longer than 256 MB"));
    }

    QByteArray frc = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><Resources CodePage=\"1251\">"
                     "<StrRes Name=\"x\" Text=\"";
    // The text alone is frxMaxLanguageFileSize bytes, so with the markup around it the file is
    // over the limit.
    frc.append(QByteArray(frxMaxLanguageFileSize, 'y'));
    frc.append("\"/></Resources>");
    QBuffer b(&frc);
    b.open(QIODevice::ReadOnly);
    TfrxResources table;
    const int before = table.Count();
    EXPECT_THROW(table.LoadFromStream(b), EfrxError);
    // A refused file adds no entries to the table.
    EXPECT_EQ(table.Count(), before);
}

TEST(HostileFiles, MemosFlowingIntoEachOtherForgetEachOtherWhenOneGoes)
{
    TfrxTestPrompts prompts;
    auto r = std::make_unique<TfrxReport>();
    // The file makes Memo1 and Memo2 flow into each other.
    loadAndDraw(*r, kHostile + QStringLiteral("flowto-cycle.fr3"));
    auto *m1 = frx_cast<TfrxCustomMemoView>(r->FindObject(QStringLiteral("Memo1")));
    auto *m2 = frx_cast<TfrxCustomMemoView>(r->FindObject(QStringLiteral("Memo2")));
    ASSERT_TRUE(m1 && m2);
    ASSERT_EQ(m1->FlowTo(), m2);
    ASSERT_EQ(m2->FlowTo(), m1);
    // Deleting Memo1 clears the link Memo2 held to it.
    delete m1;
    EXPECT_EQ(m2->FlowTo(), nullptr);
    r.reset(); // the rest of the cycle goes cleanly too
}
