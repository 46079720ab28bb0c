// libcups opened on first use: the table of its functions, and the print
// backend when the library cannot be had.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "platform/frxCupsBackend.h"
#include "platform/frxCupsLibrary.h"

#include <cstdio>
#include <dlfcn.h>

namespace {

// Whether the process has libcups mapped, without loading it.
bool cupsMapped()
{
    void *h = dlopen(frxCupsLibraryName, RTLD_LAZY | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

struct ChildRun
{
    int ExitCode = -1;
    QString Output;
};

// The process's table is made once, on first use; the tests of it run in a
// fresh process of this program (the DISABLED_ tests of CupsLibraryChild,
// which a plain run skips) with FRX_CUPS_LIBRARY as given (a null string:
// not set).
ChildRun runChild(const QString &test, const QString &library)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("FRX_CUPS_LIBRARY"));
    if (!library.isNull())
        env.insert(QStringLiteral("FRX_CUPS_LIBRARY"), library);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_also_run_disabled_tests"),
             QStringLiteral("--gtest_filter=CupsLibraryChild.DISABLED_") + test});
    ChildRun run;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        run.Output = QStringLiteral("the child did not finish: ") + QString::fromLocal8Bit(p.readAll());
        return run;
    }
    run.Output = QString::fromLocal8Bit(p.readAll());
    run.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (!run.Output.contains(QStringLiteral("[  PASSED  ] 1 test")))
        run.ExitCode = run.ExitCode ? run.ExitCode : -2; // the filter ran nothing
    return run;
}

} // namespace

TEST(CupsLibrary, TableIsWholeOrEmpty)
{
    const struct
    {
        QString File;
        bool Loaded;
        const char *Error; // part of the message when not loaded
    } cases[] = {
        {QString::fromLatin1(frxCupsLibraryName), true, ""},
        {QStringLiteral("/nonexistent/libcups.so.2"), false,
         "The printing system's library (/nonexistent/libcups.so.2) could not be loaded: "},
        // A library that is there but is not libcups.
        {QStringLiteral("libz.so.1"), false, "The printing system's library (libz.so.1) lacks the function cupsAddOption"},
        {QString(), false, "could not be loaded: no file name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        const TfrxCupsLibrary lib = frxLoadCupsLibrary(c.File);
        EXPECT_EQ(lib.Loaded, c.Loaded);
        EXPECT_TRUE(lib.Error.contains(QString::fromUtf8(c.Error))) << lib.Error.toStdString();
        EXPECT_EQ(lib.Error.isEmpty(), c.Loaded);
        int resolved = 0, functions = 0;
#define FRX_COUNT(name)                                                                                         \
    ++functions;                                                                                                \
    resolved += lib.name != nullptr;
        FRX_CUPS_FUNCTIONS(FRX_COUNT)
#undef FRX_COUNT
        EXPECT_EQ(resolved, c.Loaded ? functions : 0);
    }
}

// Without libcups (missing, or a library without its functions) the backend
// acts as with an unreachable server: no queues, every request refused with
// the loader's reason, nothing crashes.
TEST(CupsLibrary, BackendWithoutTheLibraryFailsWithItsReason)
{
    const struct
    {
        QString Library;
        const char *Reason;
    } cases[] = {
        {QStringLiteral("/nonexistent/libcups.so.2"),
         "The printing system's library (/nonexistent/libcups.so.2) could not be loaded: "},
        {QStringLiteral("libz.so.1"), "The printing system's library (libz.so.1) lacks the function cupsAddOption"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Library.toStdString());
        const ChildRun run = runChild(QStringLiteral("BackendWithoutLibrary"), c.Library);
        EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
        EXPECT_TRUE(run.Output.contains(QString::fromUtf8(c.Reason))) << run.Output.toStdString();
    }
}

// A program that never prints does not load libcups (nor what it needs).
TEST(CupsLibrary, OpenedOnFirstUse)
{
    const ChildRun run = runChild(QStringLiteral("OpenedOnFirstUse"), QString());
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
}

TEST(CupsLibraryChild, DISABLED_BackendWithoutLibrary)
{
    const QString library = qEnvironmentVariable("FRX_CUPS_LIBRARY");
    ASSERT_FALSE(library.isEmpty());
    EXPECT_TRUE(frxCupsQueues().isEmpty());

    const QString reason = frxCupsLibrary().Error;
    EXPECT_FALSE(frxCupsLibrary().Loaded);
    EXPECT_TRUE(reason.startsWith(QStringLiteral("The printing system's library (") + library + QLatin1Char(')')))
        << reason.toStdString();
    std::printf("reason: %s\n", qPrintable(reason));

    const QString unavailable = QStringLiteral("The printer \"FrxRecord\" is not available: ") + reason;
    TfrxCupsQueueFacts facts;
    QString error = QStringLiteral("old");
    EXPECT_FALSE(frxCupsQueueFacts(QStringLiteral("FrxRecord"), facts, &error));
    EXPECT_EQ(error, unavailable);
    EXPECT_TRUE(facts.Papers.isEmpty());
    EXPECT_FALSE(frxCupsQueueFacts(QStringLiteral("FrxRecord"), facts, nullptr));

    error = QStringLiteral("old");
    TfrxCupsJobOptions options;
    options.Media = QStringLiteral("iso_a4_210x297mm");
    EXPECT_EQ(frxCupsSubmit(QStringLiteral("FrxRecord"), options, QByteArray("%PDF-1.4\n"), &error), 0);
    EXPECT_EQ(error, unavailable);
    EXPECT_EQ(frxCupsSubmit(QStringLiteral("FrxRecord"), options, QByteArray(), nullptr), 0);

    error = QStringLiteral("old");
    EXPECT_FALSE(frxCupsCancel(QStringLiteral("FrxRecord"), 12, &error));
    EXPECT_EQ(error, reason);
    EXPECT_FALSE(frxCupsCancel(QStringLiteral("FrxRecord"), 12));

    EXPECT_TRUE(frxCupsMediaForSize(210, 297).isEmpty());
}

TEST(CupsLibraryChild, DISABLED_OpenedOnFirstUse)
{
    EXPECT_FALSE(cupsMapped()) << "libcups is loaded before anything printed";
    // The first call that needs libcups opens it.
    EXPECT_EQ(frxCupsMediaForSize(210, 297), QStringLiteral("iso_a4_210x297mm"));
    EXPECT_TRUE(frxCupsLibrary().Loaded) << frxCupsLibrary().Error.toStdString();
    EXPECT_TRUE(cupsMapped());
    EXPECT_TRUE(frxCupsMediaForSize(123, 77).startsWith(QStringLiteral("custom_")));
    // The name is read once: the table stays.
    const TfrxCupsLibrary *first = &frxCupsLibrary();
    qputenv("FRX_CUPS_LIBRARY", "/nonexistent/libcups.so.2");
    EXPECT_EQ(&frxCupsLibrary(), first);
    EXPECT_EQ(frxCupsMediaForSize(210, 297), QStringLiteral("iso_a4_210x297mm"));
}
