// frx resave and frx dump on report definition files.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/frxTestFiles.h"

#include "tests/support/frxToolRun.h"

namespace {

const QByteArray kPage = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
                         "<TfrxReportPage Orientation=\"poLandscape\" PaperWidth=\"210\" PaperHeight=\"148\" "
                         "PaperSize=\"11\" LeftMargin=\"5,5\">"
                         "<TfrxMasterData Name=\"MasterData1\" Top=\"20\" Height=\"30\"/>"
                         "<TfrxNoSuch Name=\"X\"><TfrxMasterData Name=\"Hidden\"/></TfrxNoSuch>"
                         "<TfrxReportTitle Name=\"RT\" Height=\"12,5\"/></TfrxReportPage>";

} // namespace

TEST(FrxReportFile, ResaveReportsErrorsAndASecondResaveIsIdentical)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.fr3")), out1 = dir.filePath(QStringLiteral("out1.fr3")),
                  out2 = dir.filePath(QStringLiteral("out2.fr3"));
    frxWriteFile(in, kPage);
    TfrxToolRun r = frxRunTool({QStringLiteral("resave"), in, out1});
    EXPECT_EQ(r.code, 1) << "the load reported an error";
    EXPECT_TRUE(r.err.contains(QStringLiteral("Cannot find class TfrxNoSuch"))) << r.err.toStdString();
    const QByteArray first = frxReadFile(out1);
    EXPECT_TRUE(first.contains("LeftMargin=\"5.5\"")) << first.constData();
    EXPECT_FALSE(first.contains("Hidden"));

    r = frxRunTool({QStringLiteral("resave"), out1, out2});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(frxReadFile(out2), first);

    r = frxRunTool({QStringLiteral("dump"), out1});
    EXPECT_EQ(r.code, 0);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("0 TfrxReportPage - 0 0 ")));
    EXPECT_EQ(lines[1], QStringLiteral("1 TfrxMasterData MasterData1 0 20 0 30"));
    EXPECT_EQ(lines[2], QStringLiteral("1 TfrxReportTitle RT 0 0 0 12.5"));
}

TEST(FrxReportFile, BrokenInputFailsWithoutWriting)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.fr3"));
    const struct { const char *name; QByteArray bytes; } cases[] = {
        {"truncated.fr3", kPage.left(kPage.indexOf("Height=\"30\"") + 3)}, // ends inside a tag
        {"notxml.fr3", QByteArray("hello")},
        {"unknownroot.fr3", QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><TfrxNope/>")},
    };
    for (const auto &c : cases) {
        const QString in = dir.filePath(QString::fromLatin1(c.name));
        frxWriteFile(in, c.bytes);
        TfrxToolRun r = frxRunTool({QStringLiteral("resave"), in, out});
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_FALSE(r.err.isEmpty()) << c.name;
    }
    TfrxToolRun r = frxRunTool({QStringLiteral("resave"), dir.filePath(QStringLiteral("missing.fr3")), out});
    EXPECT_EQ(r.code, 1);
    QFile::remove(out);
    frxRunTool({QStringLiteral("resave"), dir.filePath(QStringLiteral("notxml.fr3")), out});
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_NE(frxRunTool({QStringLiteral("dump")}).code, 0);
}
