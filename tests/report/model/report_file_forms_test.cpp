// Report files as stored files have them: the old 8-bit form of texts,
// pictures as object-valued properties, custom data no host reads, and the
// error lines of an ancestor. Each case reads a small file of tests/data.

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/frxXML.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/views/frxMemoView.h"
#include "report/views/frxPictureView.h"
#include "tests/support/frxTestFiles.h"
#include "tests/support/frxTestPrompts.h"

namespace {

// Fixture files are taken from the report-files folder under the build-defined test data path.
const QString kData = QStringLiteral(FRX_TEST_DATA "/report-files/");

// A report read from a fixture without message boxes; the test fails on
// load errors.
void loadFixture(TfrxReport &r, const QString &name)
{
    // Silent mode keeps load problems from showing message boxes. The ASSERTs stop only this
    // helper, so callers should expect null lookups afterwards.
    r.EngineOptions()->NewSilentMode = simSilent;
    ASSERT_TRUE(r.LoadFromFile(kData + name)) << name.toStdString();
    ASSERT_TRUE(r.Errors().isEmpty()) << r.Errors().join(u'\n').toStdString();
}

QByteArray saved(TfrxReport &r)
{
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    r.SaveToStream(&b);
    return b.data();
}

// Gives 0 for a missing picture or one without an image, so a comparison fails instead of
// dereferencing nothing.
QRgb pixelOf(const TfrxPicture *p)
{
    return p && p->HasImage() ? p->Image().pixel(0, 0) : 0;
}

} // namespace

TEST(ReportFileForms, OldFormTextDecodesUtf8BeforeCharacterReferences)
{
    TfrxReport r;
    loadFixture(r, QStringLiteral("old-form-text.fr3"));
    // In the fixture the text is stored in the old 8-bit form. The expected strings show that its
    // bytes are read as UTF-8 first and the character references are resolved afterwards, so both
    // kinds end up in one Unicode string.
    auto *m1 = frx_cast<TfrxMemoView>(r.FindObject(QStringLiteral("Memo1")));
    auto *m2 = frx_cast<TfrxMemoView>(r.FindObject(QStringLiteral("Memo2")));
    ASSERT_TRUE(m1 && m2);
    ASSERT_EQ(m1->Memo().Count(), 2);
    EXPECT_EQ(m1->Memo()[0], QStringLiteral("Яx Привет"));
    EXPECT_EQ(m1->Memo()[1], QStringLiteral("&"));
    ASSERT_EQ(m2->Memo().Count(), 1);
    EXPECT_EQ(m2->Memo()[0], QStringLiteral("Ёж Я"));
}

TEST(ReportFileForms, PicturesAreReadInBothFormsAndWrittenAsObjectProperties)
{
    // Both fixtures must give the same result: a 4 × 3 picture with a red first pixel, and a page
    // back picture with a blue first pixel.
    for (const char *file : {"pictures-stored-form.fr3", "pictures-earlier-form.fr3"}) {
        SCOPED_TRACE(file);
        TfrxReport r;
        loadFixture(r, QString::fromLatin1(file));
        auto *view = frx_cast<TfrxPictureView>(r.FindObject(QStringLiteral("Picture1")));
        auto *page = frx_cast<TfrxReportPage>(r.FindObject(QStringLiteral("Page1")));
        ASSERT_TRUE(view && page);
        EXPECT_EQ(view->Picture().Width(), 4);
        EXPECT_EQ(view->Picture().Height(), 3);
        EXPECT_EQ(pixelOf(&view->Picture()), qRgb(255, 0, 0));
        EXPECT_EQ(pixelOf(page->BackPicture()), qRgb(0, 0, 255));

        // Written in the stored form: the extra data under the property.
        const QString text = QString::fromUtf8(saved(r));
        // The picture and the back picture are each written under their own property name with the
        // same encoded prefix. No bare PropData attribute may appear.
        EXPECT_TRUE(text.contains(QStringLiteral(" Picture.PropData=\"0444617461"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(" BackPicture.PropData=\"0444617461"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral(" PropData=")));

        // The stored form of the fixture is written back exactly.
        if (QByteArray(file) == "pictures-stored-form.fr3") {
            const QByteArray original = frxReadFile(kData + QString::fromLatin1(file));
            // Cuts from the picture attribute up to the element's closing "/>", keeping the
            // closing quote, and expects that exact slice in the new output.
            const QByteArray pic = original.mid(original.indexOf(" Picture.PropData=\""));
            EXPECT_TRUE(text.contains(QString::fromUtf8(pic.left(pic.indexOf("\"/>") + 1))));
        }
    }
}

TEST(ReportFileForms, CustomDataNoHostReadsIsWrittenBackUnchanged)
{
    TfrxReport r;
    loadFixture(r, QStringLiteral("custom-data.fr3"));
    const QString text = QString::fromUtf8(saved(r));
    // No handler is set, so the unknown element is written back as it was read: same nesting,
    // indentation and CRLF line ends, with &, CR and LF kept as character references, placed last
    // before the report closes.
    EXPECT_TRUE(text.contains(QStringLiteral("  <FrxCustomData Owner=\"host\" Note=\"a&#38;b&#13;&#10;Я\">\r\n"
                                             "    <Entry Key=\"1\"/>\r\n"
                                             "    <Entry Key=\"2\">\r\n"
                                             "      <Detail Value=\"x\"/>\r\n"
                                             "    </Entry>\r\n"
                                             "  </FrxCustomData>\r\n"
                                             "</TfrxReport>")))
        << text.toStdString();

    // A host that reads and writes custom data itself gets it instead.
    TfrxReport host;
    QString seen;
    // The read handler receives the stored element. The write handler fills an empty one, so only
    // its own attribute appears in the output.
    host.OnGetCustomData = [&](TfrxXMLItem *item) { seen = item->Prop(QStringLiteral("Owner")); };
    host.OnSaveCustomData = [](TfrxXMLItem *item) { item->SetProp(QStringLiteral("Mine"), QStringLiteral("1")); };
    loadFixture(host, QStringLiteral("custom-data.fr3"));
    EXPECT_EQ(seen, QStringLiteral("host"));
    const QString hostText = QString::fromUtf8(saved(host));
    EXPECT_TRUE(hostText.contains(QStringLiteral("<FrxCustomData Mine=\"1\"/>"))) << hostText.toStdString();

    // A report read next (or cleared) does not carry the previous file's data.
    r.Clear();
    EXPECT_FALSE(QString::fromUtf8(saved(r)).contains(QStringLiteral("FrxCustomData")));
}

TEST(ReportFileForms, AnAncestorsErrorsAreReportedOnceNamingItsFile)
{
    // The derived file names base.fr3 as its parent. Each file contains one unknown class.
    QTemporaryDir dir;
    frxWriteFile(dir.filePath(QStringLiteral("base.fr3")),
                 "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"
                 "<TfrxReport><TfrxReportPage Name=\"Page1\"><TfrxNoSuch Name=\"X\"/></TfrxReportPage></TfrxReport>");
    frxWriteFile(dir.filePath(QStringLiteral("derived.fr3")),
                 "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"
                 "<inherited ParentReport=\"base.fr3\"><TfrxNoSuchEither/></inherited>");
    // Captures the messages that would otherwise be shown to the user, so the test can count them.
    TfrxTestPrompts prompts;
    TfrxReport r;
    r.LoadFromFile(dir.filePath(QStringLiteral("derived.fr3")));
    // The ancestor's error is prefixed with its file name, while the derived file's own error is
    // not. Both are shown in a single message, and the ancestor's page is still loaded.
    EXPECT_EQ(r.Errors(), (QStringList{"base.fr3: Cannot find class TfrxNoSuch", "Cannot find class TfrxNoSuchEither"}));
    EXPECT_EQ(prompts.Messages().size(), 1);
    EXPECT_NE(r.FindObject(QStringLiteral("Page1")), nullptr);
}
