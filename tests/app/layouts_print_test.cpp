// "frx draw --printer": the certificate layout goes to a printer queue of a
// private CUPS server as one A5 landscape page.

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "tests/support/frxCupsFixture.h"

namespace {

QString frxTool()
{
    return QStringLiteral(FRX_BINARY_DIR "/tools/frx/frx");
}

// Merges stderr into the output and returns the exit code, or -1 on timeout or a crash. output
// must not be null.
int runTool(const QStringList &args, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(frxTool(), args);
    if (!p.waitForFinished(120000))
        return -1;
    *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class LayoutsPrint : public ::testing::Test
{
protected:
    // One server serves the whole suite; SetUp skips each test when it failed to start.
    static void SetUpTestSuite()
    {
        Server = new TfrxCupsServer;
        Server->Start();
    }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }
    void SetUp() override
    {
        if (!QFileInfo(frxTool()).isExecutable())
            GTEST_SKIP() << "frx tool not built";
        if (!Server->Running())
            GTEST_SKIP() << "no private CUPS server: " << Server->Why().toStdString();
    }

    // Reads the job record's "options=" line, then the value after name=. It gives an empty string
    // when either is absent. The required start or whitespace keeps "media" from matching a longer
    // option name.
    static QString Option(int jobId, const QString &name)
    {
        const QRegularExpression line(QStringLiteral("^options=(.*)$"), QRegularExpression::MultilineOption);
        const QString options = line.match(Server->RecordInfo(jobId)).captured(1);
        const QRegularExpression re(QStringLiteral("(?:^|\\s)%1=(\\S*)").arg(QRegularExpression::escape(name)));
        return re.match(options).captured(1);
    }

    static inline TfrxCupsServer *Server = nullptr;
};

TEST_F(LayoutsPrint, CertificateReachesThePrinterAsOneA5LandscapePage)
{
    const QString src = QStringLiteral(FRX_SOURCE_DIR "/app/layouts/certificate.fr3");
    // Jobs already queued are subtracted afterwards, so only the job this run adds is counted.
    const QList<int> before = Server->Jobs(QString::fromLatin1(TfrxCupsServer::RecordQueue));
    QString out;
    ASSERT_EQ(runTool({QStringLiteral("draw"), src, QStringLiteral("--printer"),
                       QString::fromLatin1(TfrxCupsServer::RecordQueue)},
                      &out),
              0)
        << out.toStdString();
    QList<int> jobs = Server->Jobs(QString::fromLatin1(TfrxCupsServer::RecordQueue));
    for (int id : before)
        jobs.removeAll(id);
    ASSERT_EQ(jobs.size(), 1);
    const int id = jobs.first();
    ASSERT_EQ(Server->WaitJob(QString::fromLatin1(TfrxCupsServer::RecordQueue), id), int(IPP_JSTATE_COMPLETED));
    EXPECT_EQ(Option(id, QStringLiteral("media")), "iso_a5_148x210mm");
    // In IPP, orientation-requested 4 means landscape.
    EXPECT_EQ(Option(id, QStringLiteral("orientation-requested")), "4");

    // The queue receives the drawn page (as PostScript made from the job's
    // PDF): one page of A5, fed either way round, titled by the file.
    const QString data = QString::fromLatin1(Server->RecordData(id));
    EXPECT_EQ(data.count(QStringLiteral("%%Page: ")), 1);
    EXPECT_TRUE(data.contains(QStringLiteral("%%Title: (certificate.fr3)")));
    const QRegularExpression box(QStringLiteral("%%HiResBoundingBox: ([\\d.]+) ([\\d.]+) ([\\d.]+) ([\\d.]+)"));
    const auto m = box.match(data);
    ASSERT_TRUE(m.hasMatch());
    const double w = m.captured(3).toDouble() - m.captured(1).toDouble();
    const double h = m.captured(4).toDouble() - m.captured(2).toDouble();
    // A5 is about 595 by 420 points. Taking the max and min accepts the page fed either way round.
    EXPECT_NEAR(qMax(w, h), 595, 2);
    EXPECT_NEAR(qMin(w, h), 420, 2);
}

TEST_F(LayoutsPrint, UnknownPrinterIsAnError)
{
    QString out;
    EXPECT_NE(runTool({QStringLiteral("draw"), QStringLiteral(FRX_SOURCE_DIR "/app/layouts/certificate.fr3"),
                       QStringLiteral("--printer"), QStringLiteral("NoSuchQueue")},
                      &out),
              0);
    // A failure must name the unknown queue in its output, not just give a nonzero exit.
    EXPECT_TRUE(out.contains(QStringLiteral("NoSuchQueue"))) << out.toStdString();
}

} // namespace
