// frx resave IN.fr3 OUT.fr3: load a report definition and save it again.
#include <QTextStream>

#include "common/frxErrors.h"
#include "report/model/frxReport.h"
#include "tools/frx/frxCommands.h"

namespace {

// Loads IN with frxCommandLoadReport and saves it to OUT. Exactly two arguments are needed,
// otherwise it is a usage error.
int runResave(const QStringList &args)
{
    QTextStream err(stderr);
    if (args.size() != 2) {
        frxPrintUsageError();
        return frxExitUsage;
    }
    // A null report means the load failed and its messages are already on err, so the save is
    // never attempted.
    std::unique_ptr<TfrxReport> report = frxCommandLoadReport(args[0], err);
    if (!report)
        return frxExitFailed;
    try {
        // Save failures arrive as EfrxError and are reported with OUT as the message prefix.
        report->SaveToFile(args[1]);
    } catch (const EfrxError &e) {
        err << frxMessagePrefix(args[1]) << e.Message() << "\n";
        return frxExitFailed;
    }
    return frxExitOk;
}

const TfrxCommandRegistration reg({"resave", "resave IN.fr3 OUT.fr3", "load a report definition and save it again",
                                   runResave,
                                   "The file is read as the program reads it: a relative ParentReport is\n"
                                   "found next to IN.fr3, and a derived report is written as its differences\n"
                                   "from its ancestor, with the link made relative to OUT.fr3's folder.\n"
                                   "Nothing is written when the load reports an error; OUT.fr3 is replaced\n"
                                   "only once it is written completely.\n",
                                   TfrxCommandStartup::Core});

} // namespace
