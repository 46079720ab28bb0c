#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// One subcommand of the frx tool. `run` gets the arguments after the
// subcommand's name and returns the process exit code (frxExit...); it prints
// its own errors to stderr, each line starting with frxMessagePrefix().
// What a subcommand needs of Qt before it runs. Commands that only read and
// write files start without a GUI (faster, no platform plugin, no fonts);
// the rest get the widget application and the program's fonts.
enum class TfrxCommandStartup {
    Widgets, // QApplication, application fonts registered
    Core,    // QCoreApplication: draws, measures and prints nothing
};

struct TfrxCommand
{
    const char *name;
    const char *usage;    // e.g. "resave IN.fr3 OUT.fr3"
    const char *summary;  // one line for --help, at most 60 characters
    std::function<int(const QStringList &args)> run;
    // Further lines of "frx NAME --help" (options, what is written), each
    // ending with "\n" and at most 80 columns wide; may be null.
    const char *details = nullptr;
    TfrxCommandStartup startup = TfrxCommandStartup::Widgets;
};

// Exit codes of every subcommand.
enum : int {
    frxExitOk = 0,     // done
    frxExitFailed = 1, // the input had errors or an output could not be written
    frxExitUsage = 2,  // bad arguments
};

// Every subcommand registers itself with a static TfrxCommandRegistration in
// its own file; the dispatcher lists them in name order.
QList<const TfrxCommand *> &frxCommands();

struct TfrxCommandRegistration
{
    explicit TfrxCommandRegistration(const TfrxCommand &cmd);
};

// The subcommand being run ("draw"), set by the dispatcher.
QString frxCurrentCommand();
// The start of every message of a subcommand: "frx draw: ", or with a file
// "frx draw: FILE: ".
QString frxMessagePrefix(const QString &fileName = QString());
// Prints the usage of the current subcommand to stderr (bad arguments).
void frxPrintUsageError();

class QTextStream;
class TfrxComponent;
class TfrxReport;

// Loads a report file through the report object, as a program would
// (LoadFromFile: its folder resolves a relative ParentReport, an ancestor is
// connected), with errors collected rather than shown. Every error line is
// printed as "frx CMD: FILE: line" to `err`; null when the file could not be
// read or the load reported any error.
std::unique_ptr<TfrxReport> frxCommandLoadReport(const QString &fileName, QTextStream &err);

// The same for callers that handle errors themselves: the report (null only
// when the file could not be read) and whether the load reported errors.
std::unique_ptr<TfrxComponent> frxCommandLoadDefinition(const QString &fileName, QTextStream &err,
                                                        bool &hadErrors);
