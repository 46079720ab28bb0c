// frx draw IN.fr3 [OUT.pdf|OUT.png] [--page N] [--scale S] [--printer P]:
// draws the objects of a report definition's pages as they stand (no
// preparation, no expressions) at each page's paper size, into a file and/or
// onto an installed printer (each page with its own paper and orientation).
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/frxCanvasQt.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/print/frxPrinter.h"
#include "report/views/frxPictureView.h"
#include "tools/frx/frxCommands.h"

namespace {

// PDF output uses 600 dpi. It is multiplied by --scale for the canvas and the drawing factor.
constexpr int kPdfResolution = 600;
// Either side of a PNG page above this many pixels is refused before any image is allocated.
constexpr int kMaxImageSide = 20000;

// The report pages of a definition, in order.
QList<TfrxReportPage *> reportPages(TfrxReport *report)
{
    // Only top-level objects that cast to report pages count; other top-level objects are left
    // out. The definition's order is kept, so --page N counts in that order.
    QList<TfrxReportPage *> pages;
    for (TfrxComponent *c : report->Objects())
        if (TfrxReportPage *p = frx_cast<TfrxReportPage>(c))
            pages.append(p);
    return pages;
}

// Each ancestor is checked up to the page but not the page itself, so an object inside a hidden
// band is skipped. A chain that ends in null before reaching the page still counts as shown.
bool shownWithAncestors(const TfrxComponent *c, const TfrxComponent *page)
{
    for (; c && c != page; c = c->Parent())
        if (!c->Visible())
            return false;
    return true;
}

// Draws one page's back picture and objects; scaleX/scaleY map report units
// to device pixels; (paperX, paperY) is the paper's corner on the canvas in
// device pixels (a printer's canvas starts at its printable area).
void drawPage(TfrxReportPage *page, TfrxCanvas &canvas, double scaleX, double scaleY, QTextStream &err,
              const QString &fileName, double paperX = 0, double paperY = 0)
{
    // The page itself draws its back picture at the paper corner. Objects are then offset by the
    // margins, converted with fr01cm to report units and scaled to device pixels.
    page->Draw(&canvas, scaleX, scaleY, paperX, paperY);
    const double ox = paperX + page->LeftMargin() * fr01cm * scaleX;
    const double oy = paperY + page->TopMargin() * fr01cm * scaleY;
    // AllObjects also reaches nested objects. Each is drawn with the page's origin, not its
    // parent's, and is filtered by its own visibility and that of its ancestors.
    const QList<TfrxComponent *> all = page->AllObjects();
    for (TfrxComponent *c : all) {
        TfrxReportComponent *rc = frx_cast<TfrxReportComponent>(c);
        if (!rc || !shownWithAncestors(c, page))
            continue;
        // A picture that fails to decode is reported with its object name but still drawn.
        if (const TfrxPictureView *pv = frx_cast<TfrxPictureView>(c)) {
            const QString why = pv->Picture().DecodeError();
            if (!why.isEmpty())
                err << frxMessagePrefix(fileName) << c->Name() << ": " << why << "\n";
        }
        rc->Draw(&canvas, scaleX, scaleY, ox, oy);
    }
}

// Sends the pages to an installed printer as one document, each page with
// its own paper size, orientation and bin.
int printPages(const QList<TfrxReportPage *> &pages, const QString &printerName, const QString &fileName,
               QTextStream &err)
{
    TfrxPrinters &printers = frxPrinters();
    // With no physical printers the index is -1, which gives the same "no printer named" message
    // as an unknown name.
    const int index = printers.HasPhysicalPrinters() ? printers.IndexOf(printerName) : -1;
    if (index < 0) {
        err << frxMessagePrefix() << "there is no printer named " << printerName << "\n";
        return frxExitFailed;
    }
    printers.SetPrinterIndex(index);
    TfrxCustomPrinter *printer = printers.Printer();
    if (!printer || !printer->Initialized()) {
        err << frxMessagePrefix() << "the printer " << printerName << " cannot be used"
            << (printer && !printer->LastError().isEmpty() ? QStringLiteral(": ") + printer->LastError() : QString())
            << "\n";
        return frxExitFailed;
    }
    // The print job is titled after the input file name, without its folder.
    printer->SetTitle(QFileInfo(fileName).fileName());
    try {
        for (int i = 0; i < pages.size(); ++i) {
            TfrxReportPage *p = pages[i];
            // Paper, orientation and bin are set before each page. The first page uses its own bin
            // and later pages use BinOtherPages.
            printer->SetPrintParams(p->PaperSize(), p->PaperWidth(), p->PaperHeight(), p->Orientation(),
                                    i == 0 ? p->Bin() : p->BinOtherPages(), p->Duplex(), 1);
            // BeginDoc comes after the first page's parameters are set, so the document opens with
            // that page's paper.
            if (i == 0)
                printer->BeginDoc();
            printer->BeginPage();
            const QPoint dpi = printer->DPI();
            TfrxCanvas *canvas = printer->Canvas();
            if (!canvas)
                throw EfrxError(QStringLiteral("the printer gave no drawing surface"));
            // The printer canvas starts at the printable area, so the paper corner lies at minus
            // the margin in device pixels. For example, 5 mm at 300 dpi gives 5 × 300 / 25.4 ≈ −59
            // pixels.
            drawPage(p, *canvas, dpi.x() / 96.0, dpi.y() / 96.0, err, fileName, -printer->LeftMargin() * dpi.x() / 25.4,
                     -printer->TopMargin() * dpi.y() / 25.4);
            printer->EndPage();
        }
        printer->EndDoc();
    } catch (const EfrxError &e) {
        // Exceptions from Abort are swallowed, so the error reported is the one that stopped
        // printing.
        try {
            if (printer->Printing())
                printer->Abort();
        } catch (const EfrxError &) {
        }
        err << frxMessagePrefix() << "printing on " << printerName << " failed: " << e.Message() << "\n";
        return frxExitFailed;
    }
    return frxExitOk;
}

int runDraw(const QStringList &args)
{
    QTextStream err(stderr);
    QStringList files;
    int pageNo = 0;
    double scale = 1;
    bool scaleGiven = false;
    QString printerName;
    bool toPrinter = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--printer") {
            // An empty printer name is refused here, not looked up.
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                frxPrintUsageError();
                return frxExitUsage;
            }
            printerName = args[++i];
            toPrinter = true;
        } else if (a == u"--page" || a == u"--scale") {
            if (i + 1 >= args.size()) {
                frxPrintUsageError();
                return frxExitUsage;
            }
            bool ok = false;
            if (a == u"--page") {
                // The value is parsed after i has moved to it, so the message below quotes the
                // value, not the option.
                pageNo = args[++i].toInt(&ok);
                ok = ok && pageNo >= 1;
            } else {
                scale = args[++i].toDouble(&ok);
                scaleGiven = true;
                // Accepted scales run from just above 0 up to 64. NaN and infinity are refused.
                ok = ok && std::isfinite(scale) && scale > 0 && scale <= 64;
            }
            if (!ok) {
                err << frxMessagePrefix() << "bad value for " << a << ": " << args[i] << "\n";
                return frxExitUsage;
            }
        } else if (a.startsWith(u"--")) {
            err << frxMessagePrefix() << "unknown option " << a << "\n";
            frxPrintUsageError();
            return frxExitUsage;
        } else {
            files.append(a);
        }
    }
    // With --printer the output file is optional.
    if (files.size() != 2 && !(toPrinter && files.size() == 1)) {
        frxPrintUsageError();
        return frxExitUsage;
    }
    // --scale is refused with --printer even when a file is written too, because the two outputs
    // would differ in size.
    if (toPrinter && scaleGiven) {
        err << frxMessagePrefix() << "--scale does not apply to printing; a printed page has its own paper size\n";
        return frxExitUsage;
    }
    const QString in = files[0];
    const QString out = files.value(1);
    // With no output file the suffix is empty, and the check below is skipped.
    const QString ext = QFileInfo(out).suffix().toLower();
    if (!out.isEmpty() && ext != u"pdf" && ext != u"png") {
        err << frxMessagePrefix(out) << "the output must be a .pdf or .png file\n";
        return frxExitUsage;
    }

    std::unique_ptr<TfrxReport> report = frxCommandLoadReport(in, err);
    if (!report)
        return frxExitFailed;
    QList<TfrxReportPage *> pages = reportPages(report.get());
    if (pages.isEmpty()) {
        err << frxMessagePrefix(in) << "the definition has no report pages\n";
        return frxExitFailed;
    }
    // Pages are numbered from 1. The list shrinks to the chosen page, so the PDF and PNG outputs
    // below hold only that page.
    if (pageNo > 0) {
        if (pageNo > pages.size()) {
            err << frxMessagePrefix(in) << "there is no page " << pageNo << " (the definition has " << pages.size()
                << ")\n";
            return frxExitFailed;
        }
        pages = {pages[pageNo - 1]};
    }

    if (toPrinter) {
        // Printing comes first. A printing failure stops the command before any file is written.
        const int rc = printPages(pages, printerName, in, err);
        if (rc != frxExitOk || out.isEmpty())
            return rc;
    }

    if (ext == u"pdf") {
        QSaveFile file(out);
        if (!file.open(QIODevice::WriteOnly)) {
            err << frxMessagePrefix(out) << file.errorString() << "\n";
            return frxExitFailed;
        }
        QPdfWriter writer(&file);
        writer.setResolution(kPdfResolution);
        writer.setCreator(QStringLiteral("frx"));
        // The canvas presents itself as a printer whose resolution carries the
        // scale: text is sized by that resolution, so it grows with the page.
        const int canvasDpi = std::max(1, int(std::lround(kPdfResolution * scale)));
        QPainter painter;
        for (int i = 0; i < pages.size(); ++i) {
            TfrxReportPage *p = pages[i];
            // Paper sizes in millimetres are multiplied by the scale. Portrait with the page's own
            // width and height keeps landscape pages landscape.
            const QPageSize size(QSizeF(p->PaperWidth() * scale, p->PaperHeight() * scale), QPageSize::Millimeter);
            writer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
            if (i == 0) {
                if (!painter.begin(&writer)) {
                    file.cancelWriting();
                    err << frxMessagePrefix(out) << "the PDF document cannot be started\n";
                    return frxExitFailed;
                }
            } else {
                writer.newPage();
            }
            TfrxPainterCanvas canvas(&painter, canvasDpi, canvasDpi, TfrxCanvasKind::Printer);
            // At scale 1 each report pixel becomes 600 / 96 = 6.25 PDF device pixels.
            drawPage(p, canvas, scale * kPdfResolution / 96.0, scale * kPdfResolution / 96.0, err, in);
        }
        painter.end();
        if (!file.commit()) {
            err << frxMessagePrefix(out) << file.errorString() << "\n";
            return frxExitFailed;
        }
        return frxExitOk;
    }

    // PNG: one file per page; several pages get "-N" before the extension.
    for (int i = 0; i < pages.size(); ++i) {
        TfrxReportPage *p = pages[i];
        // Millimetres become pixels at 96 dpi times the scale. An A4 width of 210 mm at scale 1
        // gives 793.7, so the image is 794 pixels wide.
        const double w = p->PaperWidth() / 25.4 * 96 * scale, h = p->PaperHeight() / 25.4 * 96 * scale;
        // The condition is written negated, so NaN sizes fail it as well.
        if (!(w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide)) {
            err << frxMessagePrefix(in) << "page " << (i + 1) << " would be " << w << " x " << h << " pixels; "
                << "that is not a size this tool draws\n";
            return frxExitFailed;
        }
        // The image canvas runs at 96 dpi times the scale, so the drawing factor is the scale
        // itself.
        TfrxImageCanvas canvas(int(std::lround(w)), int(std::lround(h)), qRound(96 * scale), qRound(96 * scale));
        drawPage(p, canvas, scale, scale, err, in);
        QString name = out;
        if (pages.size() > 1) {
            const QFileInfo fi(out);
            // completeBaseName keeps inner dots, so "a.b.png" with three pages gives "a.b-1.png"
            // to "a.b-3.png". A bare name gets the folder ".".
            name = fi.path() + u'/' + fi.completeBaseName() + u'-' + QString::number(i + 1) + u'.' + fi.suffix();
        }
        QSaveFile file(name);
        if (!file.open(QIODevice::WriteOnly)) {
            err << frxMessagePrefix(name) << file.errorString() << "\n";
            return frxExitFailed;
        }
        if (!canvas.Image().save(&file, "PNG")) {
            file.cancelWriting();
            // A write error is reported as the file's own error. Otherwise the encoder is named as
            // the cause.
            err << frxMessagePrefix(name) << (file.error() != QFileDevice::NoError ? file.errorString()
                                                                                   : QStringLiteral("the image cannot be encoded"))
                << "\n";
            return frxExitFailed;
        }
        // Each page is committed on its own, so pages already saved remain when a later page
        // fails.
        if (!file.commit()) {
            err << frxMessagePrefix(name) << file.errorString() << "\n";
            return frxExitFailed;
        }
    }
    return frxExitOk;
}

// This namespace-scope object hands the command's name, usage, summary, entry point and help text
// to TfrxCommandRegistration.
const TfrxCommandRegistration reg({"draw", "draw IN.fr3 [OUT.pdf|OUT.png] [--page N] [--scale S] [--printer P]",
                                   "draw a definition's pages as they stand, to a file or printer", runDraw,
                                   "The objects are drawn as they stand in the definition: nothing is\n"
                                   "prepared and no expression is evaluated.\n"
                                   "  OUT.pdf          one PDF page per report page, at its paper size\n"
                                   "  OUT.png          one image per page (several: OUT-1.png, OUT-2.png ...)\n"
                                   "  --page N         only the N-th report page\n"
                                   "  --scale S        page and everything on it S times larger (0 < S <= 64)\n"
                                   "  --printer P      print on the installed printer P (OUT is then optional)\n"});

} // namespace
