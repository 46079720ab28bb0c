// frx printers: the installed printers with their papers and bins.
#include "platform/frxCupsLibrary.h"
#include "report/print/frxPrinter.h"
#include "tools/frx/frxCommands.h"

#include <QTextStream>

namespace {

// Formats with one decimal; for example, 210 gives "210.0".
QString mm(double v)
{
    return QString::number(v, 'f', 1);
}

// Takes no arguments. It prints each printer in the list, calling Init before its properties are
// read. A printer that fails Init shows its error, and its details are skipped.
int runPrinters(const QStringList &args)
{
    if (!args.isEmpty()) {
        frxPrintUsageError();
        return frxExitUsage;
    }
    QTextStream out(stdout);
    TfrxPrinters &printers = frxPrinters();
    // The default printer's name is read once and compared against each printer's name below.
    const QString def = printers.GetDefaultPrinter();
    if (!printers.HasPhysicalPrinters()) {
        out << "No printers installed; the virtual printer stands in.\n";
        // Say why when it is not the server but its library that is missing.
        if (const TfrxCupsLibrary &cups = frxCupsLibrary(); !cups.Loaded)
            out << cups.Error << ".\n";
        out << "\n";
    }
    for (int i = 0; i < printers.Count(); ++i) {
        TfrxCustomPrinter *p = printers.Items(i);
        // Init comes before Initialized, DPI, papers and bins are read, since those are reported
        // only for an initialized printer.
        p->Init();
        out << "Printer: " << p->Name();
        if (printers.HasPhysicalPrinters() && p->Name() == def)
            out << " (default)";
        if (i == printers.PrinterIndex())
            out << " (current)";
        out << "\n";
        if (!p->Port().isEmpty())
            out << "  Where: " << p->Port() << "\n";
        if (!p->Initialized()) {
            out << "  Not available: " << p->LastError() << "\n\n";
            continue;
        }
        out << "  Resolution: " << p->DPI().x() << " x " << p->DPI().y() << " dpi\n";
        out << "  Default paper: " << p->DefPaper() << ", " << mm(p->DefPaperWidth()) << " x "
            << mm(p->DefPaperHeight()) << " mm, " << (p->DefOrientation() == poLandscape ? "landscape" : "portrait")
            << "; margins " << mm(p->LeftMargin()) << ", " << mm(p->TopMargin()) << ", " << mm(p->RightMargin())
            << ", " << mm(p->BottomMargin()) << " mm\n";
        out << "  Papers:\n";
        // A TfrxPrinter takes the size from its PaperFacts entry with the same code; the last
        // match wins. Other printers look the code up with frxGetPaperDimensions. With no size
        // known, only the code and name are printed.
        for (int k = 0; k < p->Papers().Count(); ++k) {
            const int code = p->Papers().Code(k);
            out << "    " << QString::number(code).rightJustified(4) << "  " << p->Papers().Name(k);
            double w = 0, h = 0;
            bool known = false;
            if (auto *real = dynamic_cast<TfrxPrinter *>(p)) {
                for (const TfrxPrinterPaper &pp : real->PaperFacts())
                    if (pp.Code == code) {
                        w = pp.Width;
                        h = pp.Height;
                        known = true;
                    }
            } else {
                known = frxGetPaperDimensions(code, w, h);
            }
            if (known)
                out << "  " << mm(w) << " x " << mm(h) << " mm";
            out << "\n";
        }
        out << "  Bins:\n";
        // The bin whose code equals DefBin is marked as the default.
        for (int k = 0; k < p->Bins().Count(); ++k)
            out << "    " << QString::number(p->Bins().Code(k)).rightJustified(4) << "  " << p->Bins().Name(k)
                << (p->Bins().Code(k) == p->DefBin() ? "  (default)" : "") << "\n";
        out << "\n";
    }
    return frxExitOk;
}

const TfrxCommandRegistration registration({"printers", "printers",
                                            "list the printers with resolution, papers and bins", runPrinters});

} // namespace
