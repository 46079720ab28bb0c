#pragma once

#include <QStringList>
#include <functional>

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
