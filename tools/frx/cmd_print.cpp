// frx print IN.fr3|IN.fp3 [options]: prints a prepared report (a definition
// is prepared first) through the print run the preview's print button uses,
// without its dialog: the options below stand for the dialog's choices.
#include <QFileInfo>
#include <QTextStream>

#include "report/model/frxReport.h"
#include "report/preview/frxPreviewPages.h"
#include "report/print/frxPrinter.h"
#include "tools/frx/frxCommands.h"
#include "tools/frx/frxPreparedFile.h"
#include "tools/frx/frxPrepareRun.h"

namespace {

// The usage text registered for the command. Its options are exactly the ones parseArgs accepts.
const char *const kUsage =
    "print IN.fr3|IN.fp3 [--printer NAME] [--pages LIST] [--copies N] [--collate] [--duplex long|short|none]\n"
    "      [--odd|--even] [--order reverse] [--mode default|scale|split|join [--sheet PAPER]] [--splice MM]\n"
    "      [--to-file OUT.prn] [--data Name=file.csv] [--var Name=expr]";

// The parsed choices. The defaults match running without options: one copy, no collation, all
// pages, direct order, the default mode and a 3 mm splice. Duplex starts as dmNone, which is not
// the dmSimplex that "--duplex none" selects.
struct TPrintArgs
{
    QString In;
    QString Printer;
    QString Pages;
    int Copies = 1;
    bool Collate = false;
    TfrxDuplexMode Duplex = dmNone;
    TfrxPrintPages Filter = ppAll;
    bool Reverse = false;
    TfrxPrintMode Mode = pmDefault;
    QString Sheet;
    int Splice = 3;
    QString ToFile;
};

// args is taken by value because frxTakePrepareOptions strips the prepare options from it. It
// returns false with why set at the first problem. Options that take a value consume the following
// word, and plain words collect as input files.
bool parseArgs(QStringList args, TPrintArgs &a, TfrxPrepareArgs &prep, QString &why)
{
    if (!frxTakePrepareOptions(args, prep, why))
        return false;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        const QString &o = args[i];
        // Reads the word after the option into out and advances i past it. It fails when the
        // option is the last word.
        auto value = [&](QString &out) {
            if (i + 1 >= args.size()) {
                why = o + QStringLiteral(" needs a value");
                return false;
            }
            out = args[++i];
            return true;
        };
        QString v;
        if (o == u"--printer") {
            if (!value(a.Printer))
                return false;
        } else if (o == u"--pages") {
            if (!value(a.Pages))
                return false;
        } else if (o == u"--copies" || o == u"--splice") {
            if (!value(v))
                return false;
            bool ok = false;
            const int n = v.toInt(&ok);
            if (!ok || n < (o == u"--copies" ? 1 : 0) || n > 1000) {
                why = QStringLiteral("bad value for %1: %2").arg(o, v);
                return false;
            }
            (o == u"--copies" ? a.Copies : a.Splice) = n;
        } else if (o == u"--collate") {
            a.Collate = true;
        } else if (o == u"--duplex") {
            if (!value(v))
                return false;
            // "long" maps to dmVertical, "short" to dmHorizontal and "none" to dmSimplex.
            if (v == u"long")
                a.Duplex = dmVertical;
            else if (v == u"short")
                a.Duplex = dmHorizontal;
            else if (v == u"none")
                a.Duplex = dmSimplex;
            else {
                why = QStringLiteral("bad value for --duplex: %1 (long, short or none)").arg(v);
                return false;
            }
        } else if (o == u"--odd" || o == u"--even") {
            // --odd and --even overwrite each other, so the last one given wins.
            a.Filter = o == u"--odd" ? ppOdd : ppEven;
        } else if (o == u"--order") {
            // Not "--reverse": the toolkit takes that one for itself.
            if (!value(v))
                return false;
            // "direct" is accepted too and simply leaves Reverse false.
            if (v != u"reverse" && v != u"direct") {
                why = QStringLiteral("bad value for --order: %1 (direct or reverse)").arg(v);
                return false;
            }
            a.Reverse = v == u"reverse";
        } else if (o == u"--mode") {
            if (!value(v))
                return false;
            // The position in this list becomes the TfrxPrintMode value through the cast below:
            // default 0, split 1, join 2, scale 3. So this order must match the enum, not the
            // order of the help text.
            const QStringList modes{QStringLiteral("default"), QStringLiteral("split"), QStringLiteral("join"),
                                    QStringLiteral("scale")};
            const int m = int(modes.indexOf(v));
            if (m < 0) {
                why = QStringLiteral("bad value for --mode: %1 (default, scale, split or join)").arg(v);
                return false;
            }
            a.Mode = TfrxPrintMode(m);
        } else if (o == u"--sheet") {
            if (!value(a.Sheet))
                return false;
        } else if (o == u"--to-file") {
            if (!value(a.ToFile))
                return false;
        } else if (o.startsWith(u"--")) {
            why = QStringLiteral("unknown option ") + o;
            return false;
        } else {
            files << o;
        }
    }
    if (files.size() != 1) {
        why = QStringLiteral("one input file is expected");
        return false;
    }
    // Checked after the loop, so the order of --sheet and --mode on the command line does not
    // matter.
    if (!a.Sheet.isEmpty() && a.Mode == pmDefault) {
        why = QStringLiteral("--sheet goes with --mode scale, split or join");
        return false;
    }
    a.In = files.first();
    return true;
}

// Parses the options, checks the printers, gets the prepared pages (loading or preparing them),
// fills the report's print options and prints. Usage problems exit with frxExitUsage and other
// failures with frxExitFailed.
int runPrint(const QStringList &rawArgs)
{
    QTextStream err(stderr), out(stdout);
    TPrintArgs a;
    TfrxPrepareArgs prep;
    QString why;
    if (!parseArgs(rawArgs, a, prep, why)) {
        err << frxMessagePrefix() << why << "\n";
        frxPrintUsageError();
        return frxExitUsage;
    }

    // Checked before the input is loaded, so no report is prepared when nothing could be printed.
    TfrxPrinters &printers = frxPrinters();
    if (!printers.HasPhysicalPrinters()) {
        err << frxMessagePrefix() << "No printers installed on your system\n";
        return frxExitFailed;
    }
    // A named printer must be one of the installed ones; the message lists them all.
    if (!a.Printer.isEmpty() && printers.IndexOf(a.Printer) < 0) {
        err << frxMessagePrefix() << "there is no printer \"" << a.Printer << "\" (installed: "
            << printers.Printers().join(QStringLiteral(", ")) << ")\n";
        return frxExitFailed;
    }

    // The input: a prepared report, or a definition prepared here.
    TfrxPreparedFile prepared;
    // run stays in scope until the function ends, and prepared.Pages is set from run.Pages below.
    // The prepared pages therefore come from a run that is still alive while they print.
    TfrxPreparedRun run;
    // The input's extension, compared case-insensitively, decides the path: .fp3 is loaded, .fr3
    // is prepared, and anything else is a usage error.
    const QString ext = QFileInfo(a.In).suffix().toLower();
    if (ext == u"fp3") {
        QStringList errors;
        prepared = frxToolLoadPrepared(a.In, errors);
        for (const QString &e : errors)
            err << frxMessagePrefix(a.In) << e << "\n";
        // Any load message stops the print, even when a report was loaded.
        if (!prepared.Report || !errors.isEmpty())
            return frxExitFailed;
    } else if (ext == u"fr3") {
        if (!frxToolPrepareReport(a.In, prep, run, err))
            return frxExitFailed;
        // The report's ownership moves from run into prepared, and the pages pointer is shared, so
        // both inputs reach the printing code in the same shape.
        prepared.Report = std::move(run.Report);
        prepared.Pages = run.Pages;
    } else {
        err << frxMessagePrefix(a.In) << "the input must be a prepared report (.fp3) or a report definition (.fr3)\n";
        return frxExitUsage;
    }
    TfrxReport *report = prepared.Report.get();
    // A report without a file name gets the input's file name, without its folder.
    if (report->FileName().isEmpty())
        report->SetFileName(QFileInfo(a.In).fileName());

    TfrxPrintOptions *o = report->PrintOptions();
    // The print run below uses these options without asking.
    o->ShowDialog = false;
    // IndexOf was checked above, so at() is given an index within the list.
    if (!a.Printer.isEmpty())
        o->Printer = printers.Printers().at(printers.IndexOf(a.Printer));
    // SelectPrinter runs after Printer is set and before printers.Printer() is read, so the paper
    // lookup below uses the chosen printer.
    report->SelectPrinter();
    TfrxCustomPrinter *printer = printers.Printer();
    o->PageNumbers = a.Pages;
    o->Copies = a.Copies;
    o->Collate = a.Collate;
    o->Duplex = a.Duplex;
    o->PrintPages = a.Filter;
    o->Reverse = a.Reverse;
    o->PrintMode = a.Mode;
    o->SplicingLine = a.Splice;
    // frxCustomPaperCode stays in place unless --sheet names one of the printer's papers.
    o->PrintOnSheet = frxCustomPaperCode;
    if (!a.Sheet.isEmpty()) {
        // The paper is looked up by name on the selected printer. The error text lists the names
        // from the second entry on (mid(1)).
        const int i = printer->Papers().IndexOfName(a.Sheet);
        if (i < 0) {
            err << frxMessagePrefix() << "the printer \"" << printer->Name() << "\" has no paper \"" << a.Sheet
                << "\" (it has: " << printer->Papers().Names().mid(1).join(QStringLiteral(", ")) << ")\n";
            return frxExitFailed;
        }
        o->PrintOnSheet = printer->Papers().Code(i);
    }
    // The output path is made absolute against the current folder before the print run receives
    // it.
    if (!a.ToFile.isEmpty())
        o->PrintToFileName = QFileInfo(a.ToFile).absoluteFilePath();

    // Runs the engine in silent mode for this print.
    report->EngineOptions()->NewSilentMode = simSilent;
    const bool printed = prepared.Pages->Print();
    // The report's errors are shown whether or not printing succeeded.
    for (const QString &e : report->Errors())
        err << frxMessagePrefix(a.In) << e << "\n";
    if (!printed)
        return frxExitFailed;
    if (!a.ToFile.isEmpty()) {
        out << "written to " << a.ToFile << "\n";
    } else if (auto *real = dynamic_cast<TfrxPrinter *>(printer)) {
        QStringList ids;
        for (int id : real->SubmittedJobs())
            ids << QString::number(id);
        out << "sent to " << printer->Name() << " as job " << ids.join(QStringLiteral(", ")) << "\n";
    }
    return frxExitOk;
}

const TfrxCommandRegistration reg(
    {"print", kUsage, "print a prepared report or a definition, or print to a file", runPrint,
     "  --printer NAME      the printer (default: the system's default printer)\n"
     "  --pages LIST        page numbers and ranges, e.g. \"1,3,5-12\" or \"5-\" (default: all)\n"
     "  --copies N          copies (1 to 1000); --collate prints whole sets, otherwise\n"
     "                      the printer repeats each page\n"
     "  --duplex MODE       long, short (two-sided, flipped on that edge) or none\n"
     "  --odd, --even       only the odd or the even pages\n"
     "  --order reverse     last page first (default: direct)\n"
     "  --mode MODE         default (each page on its own paper), scale (each page\n"
     "                      stretched onto the sheet), split (big pages over several\n"
     "                      sheets) or join (small pages side by side on one sheet)\n"
     "  --sheet PAPER       the sheet of scale/split/join by the printer's paper name,\n"
     "                      e.g. A3 (default: the printer's own paper)\n"
     "  --splice MM         overlap of split pieces in millimetres (default 3)\n"
     "  --to-file OUT.prn   write the job (PDF) to a file instead of the printer\n"
     "A definition (.fr3) is prepared first, with these options:\n"
     "  --data Name=file.csv  a CSV file as the data source Name\n"
     "  --var Name=expr       sets the report variable Name to expr\n"
     "What was printed is said on standard output (the job numbers of the queue).\n"});

} // namespace
