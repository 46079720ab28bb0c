#pragma once

#include <QStringList>
#include <functional>
#include <memory>

// One subcommand of the frx tool. `run` gets the arguments after the
// subcommand's name and returns the process exit code; it prints its own
// errors to stderr.
struct TfrxCommand
{
    const char *name;
    const char *usage;    // e.g. "resave IN.fr3 OUT.fr3"
    const char *summary;  // one line for --help
    std::function<int(const QStringList &args)> run;
};

// Every subcommand registers itself with a static TfrxCommandRegistration in
// its own file; the dispatcher lists them in name order.
QList<const TfrxCommand *> &frxCommands();

struct TfrxCommandRegistration
{
    explicit TfrxCommandRegistration(const TfrxCommand &cmd);
};

class QTextStream;
class TfrxComponent;

// Loads a report definition for a subcommand, printing every load error to
// `err`. Null when nothing could be loaded; `hadErrors` tells whether the
// load reported anything (the subcommand then exits with 1).
std::unique_ptr<TfrxComponent> frxCommandLoadDefinition(const QString &fileName, QTextStream &err,
                                                        bool &hadErrors);
