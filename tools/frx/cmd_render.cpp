// frx render IN.fp3|IN.fr3 OUT.pdf|OUT.png [--page N] [--data ...] [--var ...]:
// draws prepared pages (a definition is prepared first) through
// the store's own page drawing, each page at its own paper size. A PDF
// holds all pages (its text stays text) and shows what a printer prints; a
// PNG shows one page as the preview does (several pages give OUT-1.png,
// OUT-2.png ...).
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <cmath>

#include "platform/frxCanvasQt.h"
#include "report/model/frxComponent.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPDFExport.h"
#include "report/preview/frxPreviewPages.h"
#include "tools/frx/frxCommands.h"
#include "tools/frx/frxPreparedFile.h"
#include "tools/frx/frxPrepareRun.h"

namespace {

// Largest width or height in pixels that renderPng will draw; a larger page is refused.
constexpr double kMaxPngSide = 20000;

// The prepared pages of the input, chosen by its extension: a prepared
// report is loaded, a definition is prepared (Run keeps its sources).
TfrxPreparedFile loadInput(const QString &file, const TfrxPrepareArgs &options, TfrxPreparedRun &run,
                           QStringList &errors, bool &printed)
{
    // printed becomes true only on the definition path: the preparation then writes its own
    // messages to stderr, so the caller must not repeat them.
    printed = false;
    const QString ext = QFileInfo(file).suffix().toLower();
    if (ext == u"fp3")
        return frxToolLoadPrepared(file, errors);
    if (ext == u"fr3") {
        QTextStream err(stderr);
        printed = true;
        if (!frxToolPrepareReport(file, options, run, err)) {
            // Adds a generic entry, so errors is not empty, and returns no report; the detailed
            // messages have already gone to stderr.
            errors << QStringLiteral("the report could not be prepared");
            return {};
        }
        TfrxPreparedFile r;
        r.Report = std::move(run.Report);
        r.Pages = run.Pages;
        return r;
    }
    errors << QStringLiteral("the input must be a prepared report (.fp3) or a report definition (.fr3)");
    return {};
}

// For each index, the pixel size is the page's paper size times fr01cm, rounded. The page is drawn
// onto an image of that size and saved as PNG. A missing page is skipped, and the first size or
// write failure stops the loop with why set.
bool renderPng(TfrxPreviewPages *pages, const QList<int> &indexes, const QString &out, QString &why)
{
    for (const int i : indexes) {
        const TfrxReportPage *page = pages->GetPage(i);
        if (!page)
            continue;
        const double w = std::round(page->PaperWidth() * fr01cm), h = std::round(page->PaperHeight() * fr01cm);
        // Written as a negated conjunction so that a NaN size fails as well.
        if (!(w >= 1 && h >= 1 && w <= kMaxPngSide && h <= kMaxPngSide)) {
            why = QStringLiteral("page %1 would be %2 x %3 pixels; that is not a size this tool draws").arg(i + 1).arg(w).arg(h);
            return false;
        }
        TfrxImageCanvas canvas{int(w), int(h)};
        // Scale 1 with no offset draws one report unit per pixel, which matches the image size
        // computed above.
        pages->DrawPage(i, &canvas, 1, 1, 0, 0);
        QString name = out;
        // With several pages, each file gets "-N" (N from 1) added before the suffix, in the same
        // folder. For example, out/r.png gives out/r-2.png for page 2, and a.b.png gives a.b-2.png
        // because completeBaseName keeps the inner dot.
        if (indexes.size() > 1) {
            const QFileInfo fi(out);
            name = fi.path() + u'/' + fi.completeBaseName() + u'-' + QString::number(i + 1) + u'.' + fi.suffix();
        }
        // QSaveFile replaces the target only on commit, so a failed open, save or commit leaves
        // any existing file as it was.
        QSaveFile file(name);
        if (!file.open(QIODevice::WriteOnly) || !canvas.Image().save(&file, "PNG") || !file.commit()) {
            why = QStringLiteral("%1: %2").arg(name, file.errorString());
            return false;
        }
    }
    return true;
}

// Parses the arguments, gets the prepared pages, picks one page or all of them, and writes a PDF
// or PNG. Usage errors exit with 2. Load and write failures exit with 1, and so do messages raised
// along the way.
int runRender(const QStringList &rawArgs)
{
    QTextStream err(stderr);
    const char *usage =
        "usage: frx render IN.fp3|IN.fr3 OUT.pdf|OUT.png [--page N] [--data Name=file.csv] [--var Name=expr]\n";
    QStringList files;
    int pageNo = 0;
    QStringList args = rawArgs;
    TfrxPrepareArgs options;
    QString bad;
    if (!frxTakePrepareOptions(args, options, bad)) {
        err << "frx render: " << bad << "\n" << usage;
        return 2;
    }
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--page") {
            bool ok = false;
            // When --page is the last word, ok stays false and the value is reported as empty. A
            // non-number or a value below 1 is rejected too.
            pageNo = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
            if (!ok || pageNo < 1) {
                err << "frx render: bad value for --page: " << args.value(i + 1) << "\n" << usage;
                return 2;
            }
            ++i;
        } else if (args[i].startsWith(u"--")) {
            err << "frx render: unknown option " << args[i] << "\n" << usage;
            return 2;
        } else {
            files << args[i];
        }
    }
    if (files.size() != 2) {
        err << usage;
        return 2;
    }
    const QString &in = files[0], &out = files[1];
    const QString outExt = QFileInfo(out).suffix().toLower();
    // The output type comes from the extension, compared case-insensitively.
    if (outExt != u"pdf" && outExt != u"png") {
        err << "frx render: " << out << ": the output must be a .pdf or .png file\n";
        return 2;
    }

    QStringList errors;
    TfrxPreparedRun run;
    bool printed = false;
    TfrxPreparedFile prepared = loadInput(in, options, run, errors, printed);
    // seen holds the messages already shown. For a definition the preparation printed the report's
    // errors itself, so those are added to seen, and frxToolNewErrors reports only errors raised
    // after this point.
    QStringList seen = errors;
    if (printed && prepared.Report)
        seen << prepared.Report->Errors();
    // loadInput's messages are printed here only when nothing printed them already, that is for a
    // .fp3 input or an unknown extension.
    if (!printed)
        for (const QString &e : errors)
            err << "frx render: " << in << ": " << e << "\n";
    // A missing report, including one with the wrong input extension, exits with 1.
    if (!prepared.Report)
        return 1;
    TfrxPreviewPages *pages = prepared.Pages;
    if (pages->GetCount() == 0) {
        err << "frx render: " << in << ": the prepared report has no pages\n";
        return 1;
    }
    QList<int> indexes;
    // --page picks the single index pageNo - 1; without --page (pageNo 0) every page is drawn.
    if (pageNo > 0) {
        if (pageNo > pages->GetCount()) {
            err << "frx render: " << in << ": there is no page " << pageNo << " (the report has " << pages->GetCount()
                << ")\n";
            return 1;
        }
        indexes << pageNo - 1;
    } else {
        for (int i = 0; i < pages->GetCount(); ++i)
            indexes << i;
    }

    QString why;
    // A PDF gets every chosen page in one file; a PNG gets one file per page.
    const bool written = outExt == u"pdf" ? frxExportPdf(pages, indexes, out, why) : renderPng(pages, indexes, out, why);
    // Messages that drawing added to the report are reported even when the file was written.
    const QStringList late = frxToolNewErrors(*prepared.Report, seen);
    for (const QString &e : late)
        err << "frx render: " << in << ": " << e << "\n";
    if (!written) {
        err << "frx render: cannot write " << out << ": " << why << "\n";
        return 1;
    }
    // Even with the output written, any load or drawing message gives exit code 1.
    return errors.isEmpty() && late.isEmpty() ? 0 : 1;
}

const TfrxCommandRegistration reg({"render", "render IN.fp3|IN.fr3 OUT.pdf|OUT.png [--page N] [options]",
                                   "draw the pages of a prepared report to a PDF or PNG file", runRender,
                                   "A definition (.fr3) is prepared first, with these options:\n"
                                   "  --data Name=file.csv  a CSV file as the data source Name\n"
                                   "  --var Name=expr       sets the report variable Name to expr\n"});

} // namespace
