// frx: a command-line front to the report engine.
#include <QApplication>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

#include "platform/frxFonts.h"
#include "tools/frx/frxCommands.h"

QList<const TfrxCommand *> &frxCommands()
{
    static QList<const TfrxCommand *> list;
    return list;
}

TfrxCommandRegistration::TfrxCommandRegistration(const TfrxCommand &cmd)
{
    frxCommands().append(new TfrxCommand(cmd));
}

static void printHelp(FILE *to)
{
    QTextStream out(to);
    out << "Usage: frx COMMAND [ARGS...]\n"
           "       frx --version\n"
           "       frx --help\n\n"
           "A command-line front to the report engine.\n\n"
           "Commands:\n";
    auto cmds = frxCommands();
    std::sort(cmds.begin(), cmds.end(),
              [](const TfrxCommand *a, const TfrxCommand *b) { return qstrcmp(a->name, b->name) < 0; });
    for (const TfrxCommand *c : cmds)
        out << "  " << QString::fromUtf8(c->usage).leftJustified(44) << " " << c->summary << "\n";
    if (cmds.isEmpty())
        out << "  (none yet)\n";
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    frxRegisterApplicationFonts();
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        printHelp(stderr);
        return 2;
    }
    const QString first = args.first();
    if (first == QLatin1String("--version") || first == QLatin1String("-V")) {
        QTextStream(stdout) << "frx " << FRX_VERSION << "\n";
        return 0;
    }
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        printHelp(stdout);
        return 0;
    }
    for (const TfrxCommand *c : frxCommands())
        if (first == QLatin1String(c->name))
            return c->run(args.mid(1));
    QTextStream(stderr) << "frx: unknown command \"" << first << "\" (try frx --help)\n";
    return 2;
}
