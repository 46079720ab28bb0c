// frx prepare IN.fr3 OUT.fp3 [--data Name=file.csv ...] [--var Name=expr ...]:
// runs the engine over a report definition and saves the prepared report.
#include <QTextStream>

#include "common/frxErrors.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPreviewPages.h"
#include "tools/frx/frxCommands.h"
#include "tools/frx/frxPrepareRun.h"

namespace {

int runPrepare(const QStringList &args)
{
    QTextStream err(stderr);
    QStringList files = args;
    TfrxPrepareArgs options;
    QString why;
    // frxTakePrepareOptions removes the --data and --var pairs from files and leaves the other
    // words in place. When a pair is malformed, why holds the reason.
    if (!frxTakePrepareOptions(files, options, why)) {
        err << frxMessagePrefix() << why << "\n";
        frxPrintUsageError();
        return frxExitUsage;
    }
    // Any word still starting with "--" is an option this command does not take. It is checked
    // before the file count so the message can name it.
    for (const QString &f : files)
        if (f.startsWith(u"--")) {
            err << frxMessagePrefix() << "unknown option " << f << "\n";
            frxPrintUsageError();
            return frxExitUsage;
        }
    // The two words left are the input definition and the output file, in that order.
    if (files.size() != 2) {
        frxPrintUsageError();
        return frxExitUsage;
    }
    TfrxPreparedRun run;
    // On failure frxToolPrepareReport has already written its messages to err. On success run
    // holds the report and its prepared pages.
    if (!frxToolPrepareReport(files[0], options, run, err))
        return frxExitFailed;
    // A save failure arrives as EfrxError and is reported with the output file as the message
    // prefix.
    try {
        run.Pages->SaveToFile(files[1]);
    } catch (const EfrxError &e) {
        err << frxMessagePrefix(files[1]) << e.Message() << "\n";
        return frxExitFailed;
    }
    return frxExitOk;
}

const TfrxCommandRegistration reg({"prepare", "prepare IN.fr3 OUT.fp3 [--data Name=file.csv] [--var Name=expr]",
                                   "prepare a report definition into a prepared report", runPrepare,
                                   frxPrepareOptionsHelp});

} // namespace
