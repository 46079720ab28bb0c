// The frx command-line tool, run as a separate process.
#include <gtest/gtest.h>

#include "tests/support/frxToolRun.h"


TEST(FrxTool, VersionAndHelp)
{
    TfrxToolRun v = frxRunTool({QStringLiteral("--version")});
    EXPECT_EQ(v.code, 0);
    EXPECT_TRUE(v.out.startsWith(QStringLiteral("frx "))) << v.out.toStdString();

    TfrxToolRun h = frxRunTool({QStringLiteral("--help")});
    EXPECT_EQ(h.code, 0);
    EXPECT_TRUE(h.out.contains(QStringLiteral("Usage: frx"))) << h.out.toStdString();
}

TEST(FrxTool, UnknownCommandFails)
{
    TfrxToolRun r = frxRunTool({QStringLiteral("no-such-command")});
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("unknown command")));
    EXPECT_NE(frxRunTool({}).code, 0);
}
