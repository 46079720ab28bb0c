// frx: a command-line front to the report engine.
#include <QApplication>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <memory>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/frxFonts.h"
#include "platform/frxPrompts.h"
#include "tools/frx/frxCommands.h"

namespace {

QString gCurrentCommand;

const TfrxCommand *findCommand(const QString &name)
{
    for (const TfrxCommand *c : frxCommands())
        if (name == QLatin1String(c->name))
            return c;
    return nullptr;
}

const char kExitCodes[] = "Exit codes: 0 done; 1 the input had errors or an output could not be\n"
                          "written (the messages say why); 2 bad arguments.\n";

void printHelp(FILE *to)
{
    QTextStream out(to);
    out << "Usage: frx COMMAND [ARGS...]\n"
           "       frx COMMAND --help\n"
           "       frx --version | --help\n\n"
           "A command-line front to the report engine. It never opens a window.\n\n"
           "Commands:\n";
    auto cmds = frxCommands();
    std::sort(cmds.begin(), cmds.end(),
              [](const TfrxCommand *a, const TfrxCommand *b) { return qstrcmp(a->name, b->name) < 0; });
    for (const TfrxCommand *c : cmds)
        out << "  " << QString::fromUtf8(c->name).leftJustified(10) << " " << c->summary << "\n";
    if (cmds.isEmpty())
        out << "  (none yet)\n";
    out << "\n" << kExitCodes;
}

void printCommandHelp(const TfrxCommand &c, FILE *to)
{
    QTextStream out(to);
    out << "Usage: frx " << c.usage << "\n\n" << c.summary << ".\n";
    if (c.details)
        out << "\n" << c.details;
    out << "\n" << kExitCodes;
}

// Qt's own diagnostics (a missing XDG_RUNTIME_DIR, font configuration) are
// not the user's business in a command-line tool; serious ones still show.
void quietQtMessages(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg)
        return;
    std::fputs(("frx: " + msg + u'\n').toUtf8().constData(), stderr);
}

} // namespace

QList<const TfrxCommand *> &frxCommands()
{
    static QList<const TfrxCommand *> list;
    return list;
}

TfrxCommandRegistration::TfrxCommandRegistration(const TfrxCommand &cmd)
{
    frxCommands().append(new TfrxCommand(cmd));
}

QString frxCurrentCommand()
{
    return gCurrentCommand;
}

QString frxMessagePrefix(const QString &fileName)
{
    QString p = QStringLiteral("frx");
    if (!gCurrentCommand.isEmpty())
        p += u' ' + gCurrentCommand;
    p += QStringLiteral(": ");
    if (!fileName.isEmpty())
        p += fileName + QStringLiteral(": ");
    return p;
}

void frxPrintUsageError()
{
    if (const TfrxCommand *c = findCommand(gCurrentCommand))
        QTextStream(stderr) << "usage: frx " << c->usage << "\n(try frx " << c->name << " --help)\n";
}

int main(int argc, char **argv)
{
#ifdef __GLIBC__
    // A command reads a whole report (thousands of objects of a few kilobytes
    // with small blocks between them) and frees it at once at the end. glibc
    // keeps freed small blocks apart in its fast bins and merges all of them
    // whenever a larger free leaves much free space together, which with
    // objects of this size happens again and again over the whole heap.
    // Without fast bins small blocks merge as they are freed: `frx resave`
    // of 12,500 and 50,000 objects took 10 to 15 % less time.
    mallopt(M_MXFAST, 0);
#endif
    qInstallMessageHandler(quietQtMessages);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The command named first decides how much of Qt starts. Anything else
    // (help, a Qt option such as -platform) gets the full application, which
    // also takes Qt's own options out of the arguments.
    const TfrxCommand *named = argc > 1 ? findCommand(QString::fromLocal8Bit(argv[1])) : nullptr;
    std::unique_ptr<QCoreApplication> app;
    if (named && named->startup == TfrxCommandStartup::Core) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        app = std::make_unique<QApplication>(argc, argv);
        frxRegisterApplicationFonts();
    }
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        printHelp(stderr);
        return frxExitUsage;
    }
    const QString first = args.first();
    if (first == QLatin1String("--version") || first == QLatin1String("-V")) {
        QTextStream(stdout) << "frx " << FRX_VERSION << "\n";
        return frxExitOk;
    }
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        if (args.size() > 1)
            if (const TfrxCommand *c = findCommand(args[1])) {
                printCommandHelp(*c, stdout);
                return frxExitOk;
            }
        printHelp(stdout);
        return frxExitOk;
    }
    const TfrxCommand *c = findCommand(first);
    if (!c) {
        QTextStream(stderr) << "frx: unknown command \"" << first << "\" (try frx --help)\n";
        return frxExitUsage;
    }
    const QStringList rest = args.mid(1);
    if (rest.contains(QLatin1String("--help")) || rest.contains(QLatin1String("-h"))) {
        printCommandHelp(*c, stdout);
        return frxExitOk;
    }
    gCurrentCommand = first;
    // Whatever the engine would ask in a window is written to stderr and
    // answered "no": the tool never waits for a user.
    TfrxConsolePrompts prompts(frxMessagePrefix());
    frxSetPrompts(&prompts);
    const int rc = c->run(rest);
    frxSetPrompts(nullptr);
    return rc;
}
