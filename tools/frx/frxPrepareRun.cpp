/*
 * Parses the --data and --var options and prepares a report for the prepare and render
 * subcommands. frxTakePrepareOptions strips those options from the arguments; frxToolPrepareReport
 * then loads each CSV file into a data set, loads the definition, adds the data sets and variables
 * to the report and runs the engine. The data sets are added to the report by pointer;
 * TfrxPreparedRun declares Sources before Report, so the report is destroyed first.
 */
#include "tools/frx/frxPrepareRun.h"

#include <QTextStream>

#include "common/frxErrors.h"
#include "report/model/frxCSVDataSet.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPreviewPages.h"
#include "tools/frx/frxCommands.h"

const char *const frxPrepareOptionsHelp =
    "  --data Name=file.csv  a CSV file (UTF-8, header row = field names) as the\n"
    "                        data source Name; a data band names it by DataSetName\n"
    "  --var Name=expr       sets the report variable Name to the expression expr\n"
    "Both may be given several times. The report's errors are printed and the\n"
    "exit code is 1 when the run reports any.\n";

bool frxTakePrepareOptions(QStringList &Args, TfrxPrepareArgs &Out, QString &Why)
{
    // Other arguments keep their order; Args is replaced only at the end, so a call that fails
    // leaves it unchanged.
    QStringList rest;
    for (qsizetype i = 0; i < Args.size(); ++i) {
        const QString &a = Args[i];
        if (a != u"--data" && a != u"--var") {
            rest << a;
            continue;
        }
        // An option given as the last argument has no value to take.
        if (i + 1 >= Args.size()) {
            Why = a + QStringLiteral(" needs Name=value");
            return false;
        }
        const QString v = Args[++i];
        const qsizetype eq = v.indexOf(u'=');
        // eq is -1 without '=' and 0 for an empty name ("=x"); the last position means an empty
        // value. "Sales=data.csv" gives eq 5, name "Sales", file "data.csv"; only the first '='
        // splits, so "X=a=b" gives value "a=b".
        if (eq <= 0 || eq == v.size() - 1) {
            Why = QStringLiteral("bad value for %1: %2 (expected Name=value)").arg(a, v);
            return false;
        }
        (a == u"--data" ? Out.Data : Out.Vars).append({v.left(eq), v.mid(eq + 1)});
    }
    Args = rest;
    return true;
}

bool frxToolPrepareReport(const QString &FileName, const TfrxPrepareArgs &Args, TfrxPreparedRun &Run,
                          QTextStream &Err)
{
    bool ok = true;
    // Every CSV file is tried even after one fails, so all bad files are reported before giving
    // up.
    for (const auto &[name, file] : Args.Data) {
        auto ds = std::make_unique<TfrxCSVDataSet>(nullptr);
        try {
            ds->LoadFromFile(file);
            ds->SetUserName(name);
        } catch (const EfrxError &e) {
            Err << frxMessagePrefix(file) << QString(e.Message()).replace(QStringLiteral("\r\n"), QStringLiteral("; "))
                << "\n";
            ok = false;
            continue;
        }
        Run.Sources.push_back(std::move(ds));
    }
    if (!ok)
        return false;

    Run.Report = frxCommandLoadReport(FileName, Err);
    if (!Run.Report)
        return false;
    TfrxReport *r = Run.Report.get();
    Run.Pages = dynamic_cast<TfrxPreviewPages *>(r->PreviewPages());
    if (!Run.Pages) {
        Err << frxMessagePrefix(FileName) << "the store of prepared pages is not available\n";
        return false;
    }
    r->DataSets()->Relink();
    // A source already in the report's list is not added again.
    for (const auto &ds : Run.Sources)
        if (!r->DataSets()->Find(ds.get()))
            r->DataSets()->Add(ds.get());
    for (const auto &[name, expr] : Args.Vars)
        r->Variables()->SetValue(name, expr);
    // The run leaves the definition as it was; no copy is needed.
    r->EngineOptions()->DestroyForms = false;

    bool prepared = false;
    try {
        prepared = r->PrepareReport();
    } catch (const EfrxError &e) {
        // A thrown error is added to the report's own list, so it is printed with the others and
        // makes the result false.
        r->AddError(e.Message());
    }
    for (const QString &line : r->Errors())
        Err << frxMessagePrefix(FileName) << QString(line).replace(QStringLiteral("\r\n"), QStringLiteral("; ")) << "\n";
    // Success needs both a prepared report and an empty error list, so even errors that did not
    // stop the run give false.
    return prepared && r->Errors().isEmpty();
}
