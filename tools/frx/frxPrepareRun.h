#pragma once

// Preparing a report definition for the frx subcommands (prepare, render):
// the definition is loaded as the program loads it, the CSV files given with
// --data become user data sources under their names, --var sets report
// variables (their text is an expression), and the engine prepares the
// pages into the report's store. Every error is printed as
// "frx CMD: FILE: line".

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "report/model/frxCSVDataSet.h"
#include "report/model/frxReport.h"

class QTextStream;
class TfrxPreviewPages;

struct TfrxPrepareArgs
{
    QList<QPair<QString, QString>> Data; // user name, CSV file
    QList<QPair<QString, QString>> Vars; // variable name, expression
};

// Takes every "--data Name=file.csv" and "--var Name=expr" out of Args.
// False, with the reason in Why, for one without a value or a name.
bool frxTakePrepareOptions(QStringList &Args, TfrxPrepareArgs &Out, QString &Why);

// The sources outlive the report that uses them.
struct TfrxPreparedRun
{
    std::vector<std::unique_ptr<TfrxCSVDataSet>> Sources;
    std::unique_ptr<TfrxReport> Report;
    TfrxPreviewPages *Pages = nullptr;
};

// Loads FileName, binds the sources and variables and prepares. False when
// the load, a CSV file or the run reported any error (all printed to Err).
bool frxToolPrepareReport(const QString &FileName, const TfrxPrepareArgs &Args, TfrxPreparedRun &Run,
                          QTextStream &Err);

// The option lines of "frx prepare --help" and "frx render --help".
extern const char *const frxPrepareOptionsHelp;
