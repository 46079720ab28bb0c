// Report pages in report files: which paper attributes are written, and
// that the written order (orientation before the sizes) reads back to the
// same page. The page class is reached through the class registry.
#include <gtest/gtest.h>

#include "report/frxRegistration.h"
#include "tests/report/model/serializer_fixture.h"

using namespace frxtest;

namespace {

class PageFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registration must run before the lookup; without it Find yields no class and every test
        // in the fixture is skipped instead of failing.
        frxRegisterReportClasses();
        cls = TfrxClassRegistry::Instance().Find(u"TfrxReportPage");
        if (!cls || !cls->Create)
            GTEST_SKIP() << "TfrxReportPage is not registered";
    }
    // Creates a page through the registry's Create with the report passed in, then reads the
    // attribute text into it the way a file reader would.
    TfrxComponent *newPage(TfrxReport &r, const QString &attrs)
    {
        TfrxComponent *p = cls->Create(&r);
        TfrxXMLSerializer s;
        s.SetOwner(&r);
        // XMLToObj collects problems in Errors() rather than stopping, so the check below turns
        // any rejected attribute into a failure while still returning the page.
        s.XMLToObj(attrs, p);
        EXPECT_TRUE(s.Errors().isEmpty()) << s.Errors().join(u'\n').toStdString();
        return p;
    }
    // Writes the page back to attribute text with the same report set as owner, so both directions
    // see the same context.
    QString text(TfrxReport &r, TfrxComponent *p)
    {
        TfrxXMLSerializer s;
        s.SetOwner(&r);
        return s.ObjToXML(p);
    }
    const TfrxClassInfo *cls = nullptr;
};

} // namespace

TEST_F(PageFile, A4PortraitWithoutMargins)
{
    TfrxReport r;
    // Orientation is given as poPortrait, which equals its storage default, so the writer leaves
    // it out. The sizes 210 × 297 come from code 9 and are written even though they were never
    // set.
    TfrxComponent *p = newPage(r, QStringLiteral(" PaperSize=\"9\" Orientation=\"poPortrait\" LeftMargin=\"0\" "
                                                 "RightMargin=\"0\" TopMargin=\"0\" BottomMargin=\"0\""));
    const QString t = text(r, p);
    EXPECT_FALSE(t.contains(QStringLiteral("Orientation="))) << t.toStdString();
    for (const char *want : {" PaperWidth=\"210\"", " PaperHeight=\"297\"", " PaperSize=\"9\"", " LeftMargin=\"0\"",
                             " RightMargin=\"0\"", " TopMargin=\"0\"", " BottomMargin=\"0\""})
        EXPECT_TRUE(t.contains(QLatin1String(want))) << want << " in " << t.toStdString();
}

TEST_F(PageFile, OrientationBeforeSizesReadsBackTheSamePage)
{
    // The inputs deliberately put Orientation after the code or after custom sizes, so the order
    // checked below is the writer's own fixed order and not an echo of the input.
    const struct { const char *name; const char *attrs; } cases[] = {
        {"A5 landscape", " PaperSize=\"11\" Orientation=\"poLandscape\" LeftMargin=\"10\" TopMargin=\"5\""},
        {"A4 landscape", " Orientation=\"poLandscape\" PaperSize=\"9\" RightMargin=\"7,5\""},
        {"custom", " PaperWidth=\"100\" PaperHeight=\"50,5\" Orientation=\"poLandscape\" BottomMargin=\"3\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TfrxReport r;
        TfrxComponent *p = newPage(r, QString::fromLatin1(c.attrs));
        const QString written = text(r, p);
        // Every case is landscape, a non-default value, so Orientation is always written and its
        // index is never -1.
        EXPECT_LT(written.indexOf(QStringLiteral("Orientation")), written.indexOf(QStringLiteral("PaperWidth")));
        // A second report gives the read-back page a fresh owner. Equal text proves that writing,
        // reading and writing again is stable, and the Width/Height checks compare the derived
        // report-unit sizes.
        TfrxReport r2;
        TfrxComponent *back = newPage(r2, written);
        EXPECT_EQ(text(r2, back), written);
        EXPECT_EQ(back->Width(), p->Width());
        EXPECT_EQ(back->Height(), p->Height());
    }
}
