// frx pages IN.fp3: the pages of a prepared report, one line per page:
// number (from 1), width and height (report units, rounded) and the number
// of objects on the page.
#include <QTextStream>

#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPreviewPages.h"
#include "tools/frx/frxCommands.h"
#include "tools/frx/frxPreparedFile.h"

namespace {

int runPages(const QStringList &args)
{
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << "usage: frx pages IN.fp3\n";
        return 2;
    }
    const QString &file = args[0];
    QStringList errors;
    TfrxPreparedFile prepared = frxToolLoadPrepared(file, errors);
    QStringList seen = errors;
    for (const QString &e : errors)
        err << "frx pages: " << file << ": " << e << "\n";
    if (!prepared.Report)
        return 1;
    QTextStream out(stdout);
    TfrxPreviewPages *pages = prepared.Pages;
    for (int i = 0; i < pages->GetCount(); ++i) {
        const QPoint size = pages->GetPageSize(i);
        const TfrxReportPage *page = pages->GetPage(i);
        out << (i + 1) << ' ' << size.x() << ' ' << size.y() << ' ' << (page ? page->AllObjects().size() : 0) << '\n';
    }
    const QStringList late = frxToolNewErrors(*prepared.Report, seen);
    for (const QString &e : late)
        err << "frx pages: " << file << ": " << e << "\n";
    return errors.isEmpty() && late.isEmpty() ? 0 : 1;
}

const TfrxCommandRegistration reg({"pages", "pages IN.fp3",
                                   "list the pages of a prepared report (number width height objects)", runPages,
                                   nullptr, TfrxCommandStartup::Core});

} // namespace
