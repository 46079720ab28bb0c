// The frx command-line tool, run as a separate process.
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct Result
{
    int code;
    QString out;
    QString err;
};

Result runFrx(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(FRX_TOOL_PATH), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST(FrxTool, VersionAndHelp)
{
    Result v = runFrx({QStringLiteral("--version")});
    EXPECT_EQ(v.code, 0);
    EXPECT_TRUE(v.out.startsWith(QStringLiteral("frx "))) << v.out.toStdString();

    Result h = runFrx({QStringLiteral("--help")});
    EXPECT_EQ(h.code, 0);
    EXPECT_TRUE(h.out.contains(QStringLiteral("Usage: frx"))) << h.out.toStdString();
}

TEST(FrxTool, UnknownCommandFails)
{
    Result r = runFrx({QStringLiteral("no-such-command")});
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("unknown command")));
    EXPECT_NE(runFrx({}).code, 0);
}
