// frx resave, dump and draw on report files: read through the report object
// as the program reads them, with every message naming the command and the
// file.
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/frxTestFiles.h"
#include "tests/support/frxToolRun.h"

namespace {

// Points to the folder of report file fixtures, located through the FRX_TEST_DATA macro.
const QString kData = QStringLiteral(FRX_TEST_DATA "/report-files");

// An A5 landscape page whose LeftMargin and band height use a decimal comma ("5,5" and "12,5").
// The tests expect them to be read as 5.5 and 12.5.
const QByteArray kReport = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
                           "<TfrxReport><TfrxReportPage Name=\"Page1\" Orientation=\"poLandscape\" PaperWidth=\"210\""
                           " PaperHeight=\"148\" PaperSize=\"11\" LeftMargin=\"5,5\">"
                           "<TfrxMasterData Name=\"MasterData1\" Top=\"20\" Height=\"30\"/>"
                           "<TfrxReportTitle Name=\"RT\" Height=\"12,5\"/></TfrxReportPage></TfrxReport>";

// Copies a fixture folder (recursively) into `to`.
void copyTree(const QString &from, const QString &to)
{
    // Creates the target folder and any missing parents before copying into it.
    QDir().mkpath(to);
    const QDir src(from);
    // Files are copied one by one and folders are entered recursively. QFile::copy does not
    // overwrite an existing file, so the target should be fresh, as a new QTemporaryDir is.
    for (const QFileInfo &fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (fi.isDir())
            copyTree(fi.filePath(), to + u'/' + fi.fileName());
        else
            QFile::copy(fi.filePath(), to + u'/' + fi.fileName());
    }
}

// Splits output into lines and drops empty ones, so a trailing newline does not add an entry.
QStringList lines(const QString &text)
{
    return text.split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(FrxReportFile, ResaveAndDumpAReport)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.fr3")), out1 = dir.filePath(QStringLiteral("out1.fr3")),
                  out2 = dir.filePath(QStringLiteral("out2.fr3"));
    frxWriteFile(in, kReport);
    TfrxToolRun r = frxRunTool({QStringLiteral("resave"), in, out1});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QByteArray first = frxReadFile(out1);
    // Resave writes the input's decimal comma as a point.
    EXPECT_TRUE(first.contains("LeftMargin=\"5.5\"")) << first.constData();

    r = frxRunTool({QStringLiteral("resave"), out1, out2});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // Resaving the resaved file gives the same bytes, so the written form is stable.
    EXPECT_EQ(frxReadFile(out2), first);

    r = frxRunTool({QStringLiteral("dump"), out1});
    EXPECT_EQ(r.code, 0);
    // Each dump line gives depth, class, name ("-" when empty), then left, top, width and height.
    // The page is 794 × 559 (210 × 148 mm at 96 per inch). A data page shows at 1000 × 1000
    // although the file has none, and RT's height 12.5 comes from "12,5".
    EXPECT_EQ(lines(r.out), (QStringList{"0 TfrxReport - 0 0 0 0", "1 TfrxDataPage Data 0 0 1000 1000",
                                         "1 TfrxReportPage Page1 0 0 794 559",
                                         "2 TfrxMasterData MasterData1 0 20 0 30", "2 TfrxReportTitle RT 0 0 0 12.5"}))
        << r.out.toStdString();
}

TEST(FrxReportFile, ADerivedReportInAnotherFolderFindsItsAncestor)
{
    // base/base.fr3 and derived/derived.fr3 (ParentReport="../base/base.fr3").
    QTemporaryDir dir;
    // The fixture is copied so that the relative ParentReport link resolves in a folder the test
    // can also write into.
    copyTree(kData + QStringLiteral("/inherit"), dir.path());
    const QString derived = dir.filePath(QStringLiteral("derived/derived.fr3"));

    TfrxToolRun r = frxRunTool({QStringLiteral("dump"), derived});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The ancestor's Heading and Footnote and the derived report's own Extra all appear at depth 3
    // with their positions.
    EXPECT_TRUE(r.out.contains(QStringLiteral("\n3 TfrxMemoView Heading 10 5 300 20\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\n3 TfrxMemoView Footnote 10 30 300 20\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("\n3 TfrxMemoView Extra 320 5 150 20\n")));

    // Resaved into a third folder: still derived, the link follows the new
    // place, and only the differences are written.
    QDir(dir.path()).mkpath(QStringLiteral("out/deeper"));
    const QString resaved = dir.filePath(QStringLiteral("out/deeper/resaved.fr3"));
    // The target folder is two levels deep, so the link to the ancestor has to be rewritten
    // relative to it.
    r = frxRunTool({QStringLiteral("resave"), derived, resaved});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString text = QString::fromUtf8(frxReadFile(resaved));
    // ../../base/base.fr3 is the ancestor's path as seen from out/deeper.
    EXPECT_TRUE(text.contains(QStringLiteral("<inherited ParentReport=\"../../base/base.fr3\""))) << text.toStdString();
    // An inherited object with a changed property is written with just its name and that property.
    EXPECT_TRUE(text.contains(QStringLiteral("<inherited Name=\"Heading\" Text=\"Derivedtitle\"/>")))
        << text.toStdString();
    // Footnote is written as a bare inherited entry, with no properties of its own.
    EXPECT_TRUE(text.contains(QStringLiteral("<inherited Name=\"Footnote\"/>"))) << text.toStdString();
    // An object that is the same as in the ancestor is not written at all.
    EXPECT_FALSE(text.contains(QStringLiteral("Unchanged")));
    // Extra exists only in the derived report, so it is written as a full object.
    EXPECT_TRUE(text.contains(QStringLiteral("<TfrxMemoView Name=\"Extra\"")));

    // ... and reads back whole.
    r = frxRunTool({QStringLiteral("dump"), resaved});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The resaved file still pulls Footnote in from the ancestor through the rewritten link.
    EXPECT_TRUE(r.out.contains(QStringLiteral(" Footnote "))) << r.out.toStdString();

    // draw also resolves the ancestor and writes a picture.
    r = frxRunTool({QStringLiteral("draw"), derived, dir.filePath(QStringLiteral("derived.png"))});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("derived.png"))));
}

TEST(FrxReportFile, ALoadWithErrorsWritesNothingAndNamesCommandFileObjectAndProperty)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.fr3"));
    const QString bad = kData + QStringLiteral("/bad-values.fr3");
    // Each case pairs a command line with the file it would create. The file is empty for dump,
    // which writes only to stdout.
    struct Case
    {
        QStringList Args;
        QString Output;
    } cases[] = {
        {{QStringLiteral("resave"), bad, out}, out},
        {{QStringLiteral("draw"), bad, dir.filePath(QStringLiteral("out.png"))}, dir.filePath(QStringLiteral("out.png"))},
        {{QStringLiteral("draw"), bad, dir.filePath(QStringLiteral("out.pdf"))}, dir.filePath(QStringLiteral("out.pdf"))},
        {{QStringLiteral("dump"), bad}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        const TfrxToolRun r = frxRunTool(c.Args);
        EXPECT_EQ(r.code, 1);
        // Every error line starts with "frx", the command and the input file.
        const QString prefix = QStringLiteral("frx %1: %2: ").arg(c.Args[0], bad);
        // Both bad properties are reported in this order, so loading goes on past the first error.
        // Each line names object.property and the rejected value.
        EXPECT_EQ(lines(r.err), (QStringList{prefix + "Memo1.HAlign: 'haNowhere' is not a valid value here",
                                             prefix + "Memo1.Left: 'abc' is not a valid floating point value"}))
            << r.err.toStdString();
        // stdout stays empty as well, so dump prints no partial listing.
        EXPECT_TRUE(r.out.isEmpty());
        if (!c.Output.isEmpty())
            EXPECT_FALSE(QFile::exists(c.Output));
    }
}

TEST(FrxReportFile, UnreadableInputFailsWithAMessageThatSaysWhere)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.fr3"));
    const QString broken = kData + QStringLiteral("/broken-tag.fr3");
    const QString notXml = dir.filePath(QStringLiteral("notxml.fr3"));
    frxWriteFile(notXml, "hello");
    const QString pageRoot = dir.filePath(QStringLiteral("page.fr3"));
    frxWriteFile(pageRoot, "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><TfrxReportPage/>");
    const QString missing = dir.filePath(QStringLiteral("missing.fr3"));
    // Each case pairs an input with the single error line resave should give for it.
    const struct
    {
        QString In;
        QString Message;
    } cases[] = {
        {broken, QStringLiteral("Invalid file format (line 4, column 41)")},
        {notXml, QStringLiteral("Invalid file format (line 1, column 6)")},
        {pageRoot, QStringLiteral("The file holds a TfrxReportPage, not a TfrxReport")},
        {missing, QStringLiteral("no such file")},
        {dir.path(), QStringLiteral("is a folder, not a report file")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.In.toStdString());
        // resave stands for every command here. Each case must exit 1 without creating the output
        // path.
        const TfrxToolRun r = frxRunTool({QStringLiteral("resave"), c.In, out});
        EXPECT_EQ(r.code, 1);
        // The error is exactly one line: "frx resave: <input>: <message>".
        EXPECT_EQ(lines(r.err), QStringList{QStringLiteral("frx resave: %1: %2").arg(c.In, c.Message)});
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST(FrxReportFile, AFailedWriteGivesTheSystemsReason)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.fr3"));
    frxWriteFile(in, kReport);
    // no-such-folder does not exist, so every write fails and the system's own reason is expected.
    const QString nowhere = dir.filePath(QStringLiteral("no-such-folder/out"));
    for (const char *ext : {".fr3", ".pdf", ".png"}) {
        SCOPED_TRACE(ext);
        const QString out = nowhere + QString::fromLatin1(ext);
        // .fr3 outputs go through resave; .pdf and .png outputs go through draw.
        const QString cmd = QString::fromLatin1(ext) == u".fr3" ? QStringLiteral("resave") : QStringLiteral("draw");
        const TfrxToolRun r = frxRunTool({cmd, in, out});
        EXPECT_EQ(r.code, 1);
        // The message names the output path, not the input.
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("frx %1: %2: ").arg(cmd, out))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("No such file or directory"))) << r.err.toStdString();
    }
}

TEST(FrxReportFile, APasswordIsNeverAskedFor)
{
    // The report's password is "secret" (stored with every code lowered by 10).
    QTemporaryDir dir;
    // The input is a report that carries a stored password.
    const QString in = dir.filePath(QStringLiteral("locked.fr3"));
    frxWriteFile(in, "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
                     "<TfrxReport ReportOptions.Password=\"i[Yh[j\"><TfrxReportPage Name=\"Page1\"/></TfrxReport>");
    const TfrxToolRun r = frxRunTool({QStringLiteral("dump"), in});
    EXPECT_EQ(r.code, 1);
    // The run fails at once with exit 1 and "Invalid password", without waiting for input.
    EXPECT_EQ(lines(r.err), QStringList{QStringLiteral("frx dump: %1: Invalid password").arg(in)});
}

TEST(FrxReportFile, NoQtWarningsWithoutARuntimeFolder)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.fr3"));
    frxWriteFile(in, kReport);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without XDG_RUNTIME_DIR, Qt's standard paths can print a warning. Each command here must
    // still exit 0 and leave stderr empty.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    for (const QStringList &args : {QStringList{QStringLiteral("dump"), in},
                                    QStringList{QStringLiteral("draw"), in, dir.filePath(QStringLiteral("o.png"))},
                                    QStringList{QStringLiteral("draw"), in, dir.filePath(QStringLiteral("o.pdf"))}}) {
        const TfrxToolRun r = frxRunTool(args, env);
        EXPECT_EQ(r.code, 0) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

TEST(FrxReportFile, AnAncestorThatCannotBeReadEndsTheCommandWithAnError)
{
    // Once this waited for ever on a message box nobody could see.
    const QString in = QStringLiteral(FRX_TEST_DATA "/hostile/parent-proc-mem.fr3");
    // The fixture names /proc/self/mem as its ancestor report.
    const TfrxToolRun r = frxRunTool({QStringLiteral("dump"), in});
    EXPECT_EQ(r.code, 1);
    // The run must end with exit 1 and one line naming the ancestor. If it waited instead,
    // frxRunTool would kill it after 120 seconds and report code -1.
    EXPECT_EQ(lines(r.err),
              QStringList{QStringLiteral("frx dump: %1: Cannot find the ancestor report \"/proc/self/mem\"").arg(in)});
}
