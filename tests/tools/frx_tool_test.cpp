// The frx command-line tool, run as a separate process.
#include <gtest/gtest.h>

#include "tests/support/frxToolRun.h"

namespace {

// Every line of a help text fits 80 columns.
void expectNarrow(const QString &text)
{
    // The empty string after a trailing newline passes trivially. size() counts UTF-16 units,
    // which equal columns only for single-width characters.
    for (const QString &line : text.split(u'\n'))
        EXPECT_LE(line.size(), 80) << line.toStdString();
}

} // namespace

TEST(FrxTool, VersionAndHelp)
{
    // Only the "frx " prefix is checked, so the version text itself can change freely.
    TfrxToolRun v = frxRunTool({QStringLiteral("--version")});
    EXPECT_EQ(v.code, 0);
    EXPECT_TRUE(v.out.startsWith(QStringLiteral("frx "))) << v.out.toStdString();

    TfrxToolRun h = frxRunTool({QStringLiteral("--help")});
    EXPECT_EQ(h.code, 0);
    EXPECT_TRUE(h.out.contains(QStringLiteral("Usage: frx"))) << h.out.toStdString();
    EXPECT_TRUE(h.out.contains(QStringLiteral("Exit codes: 0 done; 1 ")));
    expectNarrow(h.out);
}

// Each listed command must print help that starts with its own usage line and names its exit
// codes. "help NAME" must print the same text byte for byte.
TEST(FrxTool, EveryCommandHasItsOwnHelp)
{
    for (const char *cmd : {"resave", "dump", "draw", "printers"}) {
        SCOPED_TRACE(cmd);
        const QString name = QString::fromLatin1(cmd);
        const TfrxToolRun h = frxRunTool({name, QStringLiteral("--help")});
        EXPECT_EQ(h.code, 0);
        EXPECT_TRUE(h.out.startsWith(QStringLiteral("Usage: frx ") + name)) << h.out.toStdString();
        EXPECT_TRUE(h.out.contains(QStringLiteral("Exit codes:")));
        expectNarrow(h.out);
        EXPECT_EQ(frxRunTool({QStringLiteral("help"), name}).out, h.out);
    }
    const TfrxToolRun d = frxRunTool({QStringLiteral("draw"), QStringLiteral("--help")});
    EXPECT_TRUE(d.out.contains(QStringLiteral("--scale S"))) << d.out.toStdString();
}

// Every form of bad argument must end with exit code 2: an unknown command, no command at all, a
// command missing its input, and an out-of-range option value.
TEST(FrxTool, BadArgumentsPrintTheUsageAndExitWithTwo)
{
    TfrxToolRun r = frxRunTool({QStringLiteral("no-such-command")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("unknown command")));
    EXPECT_EQ(frxRunTool({}).code, 2);
    r = frxRunTool({QStringLiteral("dump")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("usage: frx dump IN.fr3\n"))) << r.err.toStdString();
    r = frxRunTool({QStringLiteral("draw"), QStringLiteral("a.fr3"), QStringLiteral("b.png"), QStringLiteral("--scale"),
                    QStringLiteral("0")});
    EXPECT_EQ(r.code, 2);
    // A scale of 0 is refused by the range check, not by number parsing, and the message names the
    // option and the value as given.
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("frx draw: bad value for --scale: 0"))) << r.err.toStdString();
}
