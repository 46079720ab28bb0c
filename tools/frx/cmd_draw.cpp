// frx draw IN.fr3 OUT.pdf|OUT.png [--page N] [--scale S] [--printer NAME]:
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

#include <cmath>
#include <memory>

#include "platform/frxCanvasQt.h"
#include "report/model/frxComponent.h"
#include "report/model/frxPages.h"
#include "report/print/frxPrinter.h"
#include "report/views/frxPictureView.h"
#include "tools/frx/frxCommands.h"
#include "tools/frx/frxDefinitionFile.h"

namespace {

constexpr int kPdfResolution = 600;
constexpr int kMaxImageSide = 20000;

// The report pages of a definition (the root itself when it is one).
QList<TfrxReportPage *> reportPages(TfrxComponent *root)
{
    QList<TfrxReportPage *> pages;
    if (TfrxReportPage *p = frx_cast<TfrxReportPage>(root))
        pages.append(p);
    for (TfrxComponent *c : root->Objects())
        if (TfrxReportPage *p = frx_cast<TfrxReportPage>(c))
            pages.append(p);
    return pages;
}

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
              double paperX = 0, double paperY = 0)
{
    page->Draw(&canvas, scaleX, scaleY, paperX, paperY);
    const double ox = paperX + page->LeftMargin() * fr01cm * scaleX;
    const double oy = paperY + page->TopMargin() * fr01cm * scaleY;
    const QList<TfrxComponent *> all = page->AllObjects();
    for (TfrxComponent *c : all) {
        TfrxReportComponent *rc = frx_cast<TfrxReportComponent>(c);
        if (!rc || !shownWithAncestors(c, page))
            continue;
        if (const TfrxPictureView *pv = frx_cast<TfrxPictureView>(c)) {
            const QString why = pv->Picture().DecodeError();
            if (!why.isEmpty())
                err << c->Name() << ": " << why << "\n";
        }
        rc->Draw(&canvas, scaleX, scaleY, ox, oy);
    }
}

// Sends the pages to an installed printer as one document, each page with
// its own paper size, orientation and bin.
int printPages(const QList<TfrxReportPage *> &pages, const QString &printerName, const QString &title,
               QTextStream &err)
{
    TfrxPrinters &printers = frxPrinters();
    const int index = printers.HasPhysicalPrinters() ? printers.IndexOf(printerName) : -1;
    if (index < 0) {
        err << "frx draw: there is no printer named " << printerName << "\n";
        return 1;
    }
    printers.SetPrinterIndex(index);
    TfrxCustomPrinter *printer = printers.Printer();
    if (!printer || !printer->Initialized()) {
        err << "frx draw: the printer " << printerName << " cannot be used"
            << (printer && !printer->LastError().isEmpty() ? QStringLiteral(": ") + printer->LastError() : QString())
            << "\n";
        return 1;
    }
    printer->SetTitle(title);
    try {
        for (int i = 0; i < pages.size(); ++i) {
            TfrxReportPage *p = pages[i];
            printer->SetPrintParams(p->PaperSize(), p->PaperWidth(), p->PaperHeight(), p->Orientation(),
                                    i == 0 ? p->Bin() : p->BinOtherPages(), p->Duplex(), 1);
            if (i == 0)
                printer->BeginDoc();
            printer->BeginPage();
            const QPoint dpi = printer->DPI();
            TfrxCanvas *canvas = printer->Canvas();
            if (!canvas)
                throw EfrxError(QStringLiteral("the printer gave no drawing surface"));
            drawPage(p, *canvas, dpi.x() / 96.0, dpi.y() / 96.0, err, -printer->LeftMargin() * dpi.x() / 25.4,
                     -printer->TopMargin() * dpi.y() / 25.4);
            printer->EndPage();
        }
        printer->EndDoc();
    } catch (const EfrxError &e) {
        try {
            if (printer->Printing())
                printer->Abort();
        } catch (const EfrxError &) {
        }
        err << "frx draw: printing on " << printerName << " failed: " << e.Message() << "\n";
        return 1;
    }
    return 0;
}

int runDraw(const QStringList &args)
{
    QTextStream err(stderr);
    const char *usage = "usage: frx draw IN.fr3 [OUT.pdf|OUT.png] [--page N] [--scale S] [--printer NAME]\n";
    QStringList files;
    int pageNo = 0;
    double scale = 1;
    bool scaleGiven = false;
    QString printerName;
    bool toPrinter = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--printer") {
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                err << usage;
                return 2;
            }
            printerName = args[++i];
            toPrinter = true;
        } else if (a == u"--page" || a == u"--scale") {
            if (i + 1 >= args.size()) {
                err << usage;
                return 2;
            }
            bool ok = false;
            if (a == u"--page") {
                pageNo = args[++i].toInt(&ok);
                ok = ok && pageNo >= 1;
            } else {
                scale = args[++i].toDouble(&ok);
                scaleGiven = true;
                ok = ok && std::isfinite(scale) && scale > 0 && scale <= 64;
            }
            if (!ok) {
                err << "frx draw: bad value for " << a << ": " << args[i] << "\n";
                return 2;
            }
        } else if (a.startsWith(u"--")) {
            err << "frx draw: unknown option " << a << "\n" << usage;
            return 2;
        } else {
            files.append(a);
        }
    }
    // With --printer the output file is optional.
    if (files.size() != 2 && !(toPrinter && files.size() == 1)) {
        err << usage;
        return 2;
    }
    if (toPrinter && scaleGiven) {
        err << "frx draw: --scale does not apply to printing; a printed page has its own paper size\n";
        return 2;
    }
    const QString out = files.value(1);
    const QString ext = QFileInfo(out).suffix().toLower();
    if (!out.isEmpty() && ext != u"pdf" && ext != u"png") {
        err << "frx draw: the output must be a .pdf or .png file\n";
        return 2;
    }

    bool hadErrors = false;
    std::unique_ptr<TfrxComponent> root = frxCommandLoadDefinition(files[0], err, hadErrors);
    if (!root)
        return 1;
    QList<TfrxReportPage *> pages = reportPages(root.get());
    if (pages.isEmpty()) {
        err << "frx draw: the definition has no report pages\n";
        return 1;
    }
    if (pageNo > 0) {
        if (pageNo > pages.size()) {
            err << "frx draw: there is no page " << pageNo << " (the definition has " << pages.size() << ")\n";
            return 1;
        }
        pages = {pages[pageNo - 1]};
    }

    if (toPrinter) {
        const int rc = printPages(pages, printerName, QFileInfo(files[0]).fileName(), err);
        if (rc != 0)
            return rc;
        if (out.isEmpty())
            return hadErrors ? 1 : 0;
    }

    if (ext == u"pdf") {
        QSaveFile file(out);
        if (!file.open(QIODevice::WriteOnly)) {
            err << "frx draw: cannot write " << out << ": " << file.errorString() << "\n";
            return 1;
        }
        QPdfWriter writer(&file);
        writer.setResolution(kPdfResolution);
        writer.setCreator(QStringLiteral("frx"));
        QPainter painter;
        for (int i = 0; i < pages.size(); ++i) {
            TfrxReportPage *p = pages[i];
            const QPageSize size(QSizeF(p->PaperWidth() * scale, p->PaperHeight() * scale), QPageSize::Millimeter);
            writer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
            if (i == 0) {
                if (!painter.begin(&writer)) {
                    err << "frx draw: cannot start the PDF document\n";
                    return 1;
                }
            } else {
                writer.newPage();
            }
            TfrxPainterCanvas canvas(&painter, kPdfResolution, kPdfResolution, TfrxCanvasKind::Printer);
            drawPage(p, canvas, scale * kPdfResolution / 96.0, scale * kPdfResolution / 96.0, err);
        }
        painter.end();
        if (!file.commit()) {
            err << "frx draw: cannot write " << out << ": " << file.errorString() << "\n";
            return 1;
        }
        return hadErrors ? 1 : 0;
    }

    // PNG: one file per page; several pages get "-N" before the extension.
    for (int i = 0; i < pages.size(); ++i) {
        TfrxReportPage *p = pages[i];
        const double w = p->PaperWidth() / 25.4 * 96 * scale, h = p->PaperHeight() / 25.4 * 96 * scale;
        if (!(w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide)) {
            err << "frx draw: page " << (i + 1) << " would be " << w << " x " << h << " pixels; "
                << "that is not a size this tool draws\n";
            return 1;
        }
        TfrxImageCanvas canvas(int(std::lround(w)), int(std::lround(h)), qRound(96 * scale), qRound(96 * scale));
        drawPage(p, canvas, scale, scale, err);
        QString name = out;
        if (pages.size() > 1) {
            const QFileInfo fi(out);
            name = fi.path() + u'/' + fi.completeBaseName() + u'-' + QString::number(i + 1) + u'.' + fi.suffix();
        }
        QSaveFile file(name);
        if (!file.open(QIODevice::WriteOnly) || !canvas.Image().save(&file, "PNG") || !file.commit()) {
            err << "frx draw: cannot write " << name << "\n";
            return 1;
        }
    }
    return hadErrors ? 1 : 0;
}

const TfrxCommandRegistration reg({"draw", "draw IN.fr3 [OUT.pdf|OUT.png] [--page N] [--scale S] [--printer NAME]",
                                   "draw the objects of a definition's pages as they stand, to a file or a printer",
                                   runDraw});

} // namespace
