// frx printers: the virtual printer when no server answers, the queues of a
// private CUPS server otherwise.
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "tests/support/frxCupsFixture.h"
#include "tests/support/frxToolRun.h"

TEST(FrxPrinters, NoServerShowsTheVirtualPrinter)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), QStringLiteral("/nonexistent/frx-no-cups.sock"));
    const TfrxToolRun r = frxRunTool({QStringLiteral("printers")}, env);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Printer: Virtual"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("600 x 600 dpi")));
    // Papers carry their codes and sizes, A5 among them.
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("\\b11\\s+A5\\s+148\\.0 x 210\\.0 mm"))))
        << r.out.toStdString();
}

// Without the printing system's library the virtual printer stands in too,
// and the listing says why.
TEST(FrxPrinters, AMissingPrintingLibraryIsNamed)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FRX_CUPS_LIBRARY"), QStringLiteral("/nonexistent/libcups-missing.so"));
    const TfrxToolRun r = frxRunTool({QStringLiteral("printers")}, env);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Printer: Virtual"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("The printing system's library (/nonexistent/libcups-missing.so) "
                                              "could not be loaded")))
        << r.out.toStdString();
    // With the library there, no such line.
    env.remove(QStringLiteral("FRX_CUPS_LIBRARY"));
    env.insert(QStringLiteral("CUPS_SERVER"), QStringLiteral("/nonexistent/frx-no-cups.sock"));
    const TfrxToolRun plain = frxRunTool({QStringLiteral("printers")}, env);
    EXPECT_FALSE(plain.out.contains(QStringLiteral("could not be loaded"))) << plain.out.toStdString();
}

TEST(FrxPrinters, PrivateServerQueuesAreListed)
{
    TfrxCupsServer server;
    if (!server.Start())
        GTEST_SKIP() << "private cupsd not available: " << server.Why().toStdString();
    const TfrxToolRun r = frxRunTool({QStringLiteral("printers")});
    server.Stop();
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String(TfrxCupsServer::RecordQueue))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("Printer: Virtual")));
}
