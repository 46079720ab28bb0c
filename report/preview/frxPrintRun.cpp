/*
 * Plans and sends a report's prepared pages to a printer. frxPrintReport sets up the run: a scope
 * guard saves the print options, then it shows the dialog, picks the printer, sets up the sheet
 * for the non-default modes, parses the page-range text into PageList and calls DoPrint.
 * Afterwards it turns what the run recorded into report errors. DoPrint repeats RunSequence once
 * per copy when collating, and RunSequence hands each pass to the per-page, split or join loop
 * according to the print mode. Every sheet goes through BeginSheet, which opens the printer
 * document lazily, and EndSheet. The FPrev fields keep the last parameters sent, so PrintPage does
 * not resend unchanged ones.
 */
#include "report/preview/frxPrintRun.h"

#include <QApplication>
#include <QCoreApplication>
#include <QRect>

#include <cmath>
#include <memory>

#include "common/frxRes.h"
#include "common/frxUtils.h"
#include "platform/frxPrompts.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPrintDialog.h"
#include "report/print/frxPrinter.h"

namespace {

// Nearest integer, ties to even.
int R(double x)
{
    // std::nearbyint follows the current floating-point rounding mode, which by default rounds to
    // nearest: 2.5 gives 2 and 3.5 gives 4.
    return int(std::nearbyint(x));
}

// Handles pending application events between sheets, unless the engine runs thread-safe. Without
// an application object there is no event loop to run.
void processMessages(TfrxReport *report)
{
    if (!report->EngineOptions()->EnableThreadSafe && QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace

// ---- Piece counts ---------------------------------------------------------------------------

int frxTrySplit(double Big, double Small)
{
    // The tests are written as negations, so a NaN length gives a single piece, just as a zero or
    // negative one does.
    if (!(Small > 0) || !(Big > 0))
        return 1;
    const double ratio = Big / Small;
    const double n = std::floor(ratio);
    // If the last full piece ends within 11 of Big, the ratio is rounded; otherwise a partial
    // piece is added. With Small 297: Big 420 gives n=1 and a gap of 123, so 2 pieces; Big 300
    // gives a gap of 3, so R(1.01)=1; Big 600 gives n=2 and a gap of 6, so R(2.02)=2.
    int count = std::abs(n * Small - Big) < 11 ? R(ratio) : int(n) + 1;
    // A page shorter than the allowance still needs one piece.
    return count < 1 ? 1 : count;
}

void frxSplitPage(double Big1, double Big2, double Small1, double Small2, int &A, int &B, bool &Swapped)
{
    // The pair a, b is the sheet as given, and a2, b2 is the sheet turned. For a 420x594 page over
    // 297x210 sheets: as given, 2 x 3 = 6 pieces; turned, 420/210 gives 2 and 594/297 gives 2, so
    // 4 pieces, and Swapped is set.
    const int a = frxTrySplit(Big1, Small1), b = frxTrySplit(Big2, Small2);
    const int a2 = frxTrySplit(Big1, Small2), b2 = frxTrySplit(Big2, Small1);
    // The products are taken in 64 bits so that large counts cannot overflow. Because the test is
    // strict, a tie keeps the sheet unturned.
    if (qint64(a2) * b2 < qint64(a) * b) {
        A = a2;
        B = b2;
        Swapped = true;
    } else {
        A = a;
        B = b;
        Swapped = false;
    }
}

// ---- The run -----------------------------------------------------------------------------------------

TfrxPrintRun::TfrxPrintRun(TfrxReport *Report, TfrxPrintSource &Pages, TfrxCustomPrinter &Printer)
    : FReport(Report), FPages(Pages), FPrinter(Printer)
{
}

// Counts positions in the run: the entries of PageList, or every page when the list is empty.
int TfrxPrintRun::PageTotal() const
{
    return PageList.isEmpty() ? FPages.Count() : int(PageList.size());
}

// Maps a run position to a 0-based page index. Any position or entry outside the source gives -1,
// and callers skip that position.
int TfrxPrintRun::GetPageIndex(int i) const
{
    const int count = FPages.Count();
    if (PageList.isEmpty())
        return i >= 0 && i < count ? i : -1;
    if (i < 0 || i >= PageList.size())
        return -1;
    bool ok = false;
    // List entries are 1-based text, so "3" gives index 2. Text that is not a number, or a number
    // past Count, gives -1.
    const int n = PageList.at(i).toInt(&ok) - 1;
    return ok && n >= 0 && n < count ? n : -1;
}

TfrxReportPage *TfrxPrintRun::GetNextPage(int &q)
{
    // q is advanced before the lookup, so callers start with q = -1 to get position 0. The
    // position is used up even when no page is returned.
    ++q;
    const int idx = GetPageIndex(q);
    return idx < 0 ? nullptr : FPages.Page(idx);
}

// Records each bin number the first time it is asked about. FBinsUsed lasts the whole run, so
// later collated passes see every bin as already used.
bool TfrxPrintRun::IsBinPrinted(int Bin)
{
    if (FBinsUsed.contains(Bin))
        return true;
    FBinsUsed.insert(Bin);
    return false;
}

// Copies the printer device makes itself. A collated run asks for 1 because DoPrint repeats the
// whole sequence instead. A Copies value of zero or less counts as 1.
int TfrxPrintRun::CopyCount() const
{
    const TfrxPrintOptions *o = FReport->PrintOptions();
    return o->Collate ? 1 : qMax(1, o->Copies);
}

void TfrxPrintRun::DoPrint()
{
    TfrxPrintOptions *o = FReport->PrintOptions();
    // Clears a Terminated flag left by an earlier run, so that it cannot stop this one before its
    // first page.
    FReport->SetTerminated(false);
    FReport->InternalOnProgressStart(ptPrinting);
    FPrinter.SetTitle(!FReport->ReportOptions()->Name.isEmpty() ? FReport->ReportOptions()->Name
                                                               : FReport->FileName());
    const int copies = qMax(1, o->Copies);
    // Copies the device makes itself come out uncollated (1,1,2,2 ...).
    const bool oldCollate = FPrinter.Collate();
    FPrinter.SetCollate(false);
    FDocumentStarted = false;
    FPrevDuplex = dmNone;
    FBlankSheet = false;
    try {
        if (o->Collate) {
            // Each collated pass prints the whole sequence. StartStep hands FCopyNo to the pages,
            // so each pass draws its own copy number.
            for (FCopyNo = 1; FCopyNo <= copies; ++FCopyNo) {
                RunSequence();
                if (FCancelled || FReport->Terminated())
                    break;
                // FBlankSheet is true after an odd number of duplex sheets in a row, so the pass
                // ended on a front side. An empty sheet takes the back side.
                if (FBlankSheet && FDocumentStarted) {
                    // The next copy starts on a sheet of its own.
                    FBlankSheet = false;
                    BeginSheet();
                    EndSheet();
                }
            }
        } else {
            FCopyNo = 1;
            RunSequence();
        }
        // A cancelled run has already aborted the job through Abort, so EndDoc is only sent for a
        // run that finished normally.
        if (FDocumentStarted && !FCancelled)
            FPrinter.EndDoc();
    } catch (...) {
        // On any exception the job is aborted and the collate setting and progress are put back.
        // The exception is then rethrown, and frxPrintReport catches an EfrxError.
        if (FInSheet)
            FInSheet = false;
        FPrinter.Abort();
        FPrinter.SetCollate(oldCollate);
        FReport->InternalOnProgressStop(ptPrinting);
        throw;
    }
    FPrinter.SetCollate(oldCollate);
    FReport->InternalOnProgressStop(ptPrinting);
}

void TfrxPrintRun::RunSequence()
{
    // pmScale and pmDefault both go to PrintPages, and PrintPage tells them apart by checking the
    // mode itself.
    switch (FReport->PrintOptions()->PrintMode) {
    case pmSplit:
        PrintSplittedPages();
        break;
    case pmJoin:
        PrintJoinedPages();
        break;
    default:
        PrintPages();
        break;
    }
}

void TfrxPrintRun::PrintPages()
{
    PrintEachPage(&TfrxPrintRun::PrintPage);
}

void TfrxPrintRun::PrintSplittedPages()
{
    PrintEachPage(&TfrxPrintRun::PrintSplittedPage);
}

// Visits positions in order, or from the end when Reverse is set: with 5 positions, step k=0
// prints position 4. Stops at the first step that answers false, which means a cancelled run.
void TfrxPrintRun::PrintEachPage(bool (TfrxPrintRun::*Print)(int))
{
    const int total = PageTotal();
    const bool reverse = FReport->PrintOptions()->Reverse;
    for (int k = 0; k < total; ++k)
        if (!(this->*Print)(reverse ? total - 1 - k : k))
            return;
}

void TfrxPrintRun::Abort()
{
    FCancelled = true;
    FInSheet = false;
    FPrinter.Abort();
}

// Answers false only when the report was terminated, after aborting the job. Every other reason to
// pass a position (bad index, the odd/even filter, no page) answers true with Skip set.
bool TfrxPrintRun::StartStep(int i, int &Idx, TfrxReportPage *&Page, TfrxDuplexMode &D, bool &Skip)
{
    Skip = true;
    Idx = GetPageIndex(i);
    if (Idx == -1)
        return true;
    const TfrxPrintPages filter = FReport->PrintOptions()->PrintPages;
    // The filter tests the page number, not the run position: page 2 (index 1) is even, so ppOdd
    // skips it even when it is first in the list.
    if ((filter == ppOdd && (Idx + 1) % 2 == 0) || (filter == ppEven && (Idx + 1) % 2 == 1))
        return true;
    if (FReport->Terminated()) {
        Abort();
        return false;
    }
    Page = FPages.Page(Idx);
    if (!Page)
        return true;
    // Pages see the pass number in a collated run. Otherwise they see 1, because the device makes
    // the copies itself.
    const int copyNo = FReport->PrintOptions()->Collate ? FCopyNo : 1;
    FPages.SetCopyNo(copyNo);
    if (FReport->OnPrintPage)
        FReport->OnPrintPage(FReport, copyNo);
    // The handler may have emptied the page cache.
    Page = FPages.Page(Idx);
    if (!Page)
        return true;
    D = DialogDuplex != dmNone ? DialogDuplex : Page->Duplex();
    Skip = false;
    return true;
}

// Rejects a page or sheet whose size is not positive and records a message for the user. It also
// clears the page cache, because AfterPage will not run for a skipped page. The run then goes on
// with the next page.
bool TfrxPrintRun::SizesUsable(int Idx, TfrxReportPage *Page, const char *Mode)
{
    if (Page->PaperWidth() > 0 && Page->PaperHeight() > 0 && SheetWidth > 0 && SheetHeight > 0)
        return true;
    FProblems << QStringLiteral("Page %1 was not printed: a page of %2 x %3 mm cannot be %4 a sheet of %5 x %6 mm")
                     .arg(Idx + 1)
                     .arg(Page->PaperWidth())
                     .arg(Page->PaperHeight())
                     .arg(QString::fromLatin1(Mode))
                     .arg(SheetWidth)
                     .arg(SheetHeight);
    FPages.ClearPageCache();
    return false;
}

void TfrxPrintRun::BeginSheet()
{
    // The document is only opened with its first sheet. A run that prints nothing never calls
    // BeginDoc, and frxPrintReport reports "Nothing was printed" from that.
    if (!FDocumentStarted) {
        FPrinter.BeginDoc();
        FDocumentStarted = true;
    }
    FPrinter.BeginPage();
    FInSheet = true;
    ++FSheets;
}

void TfrxPrintRun::EndSheet()
{
    FInSheet = false;
    FPrinter.EndPage();
}

void TfrxPrintRun::AfterPage(int Progress)
{
    FReport->InternalOnProgress(ptPrinting, Progress);
    processMessages(FReport);
    FPages.ClearPageCache();
}

// SheetWidth and SheetHeight hold the portrait sheet. Landscape exchanges them: 210x297 is sent as
// 297x210.
void TfrxPrintRun::SheetParams(TPrinterOrientation Orientation, int &Code, double &Width, double &Height) const
{
    Code = FSheetCode;
    Width = Orientation == poLandscape ? SheetHeight : SheetWidth;
    Height = Orientation == poLandscape ? SheetWidth : SheetHeight;
}

bool TfrxPrintRun::PrintPage(int i)
{
    int idx = -1;
    TfrxReportPage *page = nullptr;
    TfrxDuplexMode d = dmNone;
    bool skip = false;
    if (!StartStep(i, idx, page, d, skip))
        return false;
    if (skip)
        return true;
    const bool scale = FReport->PrintOptions()->PrintMode == pmScale;
    if (scale && !SizesUsable(idx, page, "scaled onto"))
        return true;

    // The first page taken from a bin uses Bin. Later pages that name an already used bin take
    // BinOtherPages instead.
    const int bin = IsBinPrinted(page->Bin()) ? page->BinOtherPages() : page->Bin();
    // A change of duplex mode restarts the count of duplex sheets, which decides whether a
    // collated pass needs a blank back side.
    if (d != FPrevDuplex)
        FBlankSheet = false;
    if (d == dmVertical || d == dmHorizontal)
        FBlankSheet = !FBlankSheet;

    // The sizes are rounded to whole millimetres for the comparison below, so differences below
    // that do not resend the paper settings.
    const int w = R(page->PaperWidth()), h = R(page->PaperHeight());
    if (!scale) {
        // The default mode sends each page's own paper when the document has not started yet or
        // any setting differs from the previous page.
        if (!FDocumentStarted || page->PaperSize() != FPrevPaper || w != FPrevWidth || h != FPrevHeight
            || bin != FPrevBin || page->Orientation() != FPrevOrientation || d != FPrevDuplex)
            FPrinter.SetPrintParams(page->PaperSize(), page->PaperWidth(), page->PaperHeight(), page->Orientation(),
                                    bin, d, CopyCount());
    } else if (!FDocumentStarted || bin != FPrevBin || page->Orientation() != FPrevOrientation
               || d != FPrevDuplex) {
        int code = 0;
        double sw = 0, sh = 0;
        SheetParams(page->Orientation(), code, sw, sh);
        FPrinter.SetPrintParams(code, sw, sh, page->Orientation(), bin, d, CopyCount());
        // The sheet size is read back as the printer accepted it, so the scale below matches the
        // real paper.
        SheetWidth = FPrinter.PaperWidth();
        SheetHeight = FPrinter.PaperHeight();
        // Keep the portrait sheet for the next change of orientation.
        if (page->Orientation() == poLandscape)
            std::swap(SheetWidth, SheetHeight);
    }
    BeginSheet();

    double kx = 1, ky = 1;
    if (scale) {
        const double sw = page->Orientation() == poLandscape ? SheetHeight : SheetWidth;
        const double sh = page->Orientation() == poLandscape ? SheetWidth : SheetHeight;
        // Each axis gets its own factor. A 297x420 page on a 210x297 sheet gives about 0.707 for
        // both. Text objects are given the smaller factor.
        kx = sw / page->PaperWidth();
        ky = sh / page->PaperHeight();
        FPages.SetPrintScale(qMin(kx, ky));
    }
    const QPoint dpi = FPrinter.DPI();
    // Report units (96 per inch) become device pixels. The margins in millimetres become a
    // negative pixel offset because device pixels count from the printable corner: at 600 dpi a 5
    // mm left margin gives about -118 px.
    FPages.DrawPage(idx, FPrinter.Canvas(), kx * dpi.x() / 96.0, ky * dpi.y() / 96.0,
                    -FPrinter.LeftMargin() * dpi.x() / 25.4, -FPrinter.TopMargin() * dpi.y() / 25.4);
    FPages.SetPrintScale(1);

    FReport->InternalOnProgress(ptPrinting, idx + 1);
    EndSheet();
    processMessages(FReport);
    // The values remembered are the ones sent for this page, and the next page is compared against
    // them.
    FPrevPaper = page->PaperSize();
    FPrevWidth = w;
    FPrevHeight = h;
    FPrevBin = bin;
    FPrevOrientation = page->Orientation();
    FPrevDuplex = d;
    FPages.ClearPageCache();
    return true;
}

bool TfrxPrintRun::PrintSplittedPage(int i)
{
    int idx = -1;
    TfrxReportPage *page = nullptr;
    TfrxDuplexMode d = dmNone;
    bool skip = false;
    if (!StartStep(i, idx, page, d, skip))
        return false;
    if (skip)
        return true;
    if (!SizesUsable(idx, page, "split over"))
        return true;

    // The bin depends on the page index: only index 0 of the report gets Bin, whatever its place
    // in the run.
    const int bin = idx == 0 ? page->Bin() : page->BinOtherPages();
    const double pw = page->PaperWidth(), ph = page->PaperHeight();
    int a = 1, b = 1;
    bool swapped = false;
    frxSplitPage(pw, ph, SheetWidth, SheetHeight, a, b, swapped);
    // The first frxSplitPage call ignores overlaps. Only a direction that needs more than one
    // piece then loses the splice and both margins. The second call, with the reduced sheet,
    // decides the final counts and the orientation.
    double ovA = a > 1 ? Splice + FPrinter.TopMargin() + FPrinter.BottomMargin() : 0;
    double ovB = b > 1 ? Splice + FPrinter.LeftMargin() + FPrinter.RightMargin() : 0;
    if (swapped)
        std::swap(ovA, ovB);
    frxSplitPage(pw, ph, SheetWidth - ovA, SheetHeight - ovB, a, b, swapped);
    const TPrinterOrientation orientation = swapped ? poLandscape : poPortrait;

    // Only the start of the document or a new orientation resends the sheet. A later change of bin
    // or duplex is not sent in this mode.
    if (!FDocumentStarted || orientation != FPrevOrientation) {
        int code = 0;
        double sw = 0, sh = 0;
        SheetParams(orientation, code, sw, sh);
        FPrinter.SetPrintParams(code, sw, sh, orientation, bin, d, CopyCount());
    }
    FPrevOrientation = orientation;

    const QPoint dpi = FPrinter.DPI();
    const double dx = dpi.x() / 25.4, dy = dpi.y() / 25.4;
    const double sheetW = swapped ? SheetHeight * dx : SheetWidth * dx;
    const double sheetH = swapped ? SheetWidth * dy : SheetHeight * dy;
    const double l = FPrinter.LeftMargin() * dx, t = FPrinter.TopMargin() * dy;
    const double rm = FPrinter.RightMargin() * dx, bm = FPrinter.BottomMargin() * dy;
    const double sx = Splice * dx, sy = Splice * dy;
    const double pageW = pw * fr01cm * dpi.x() / 96.0, pageH = ph * fr01cm * dpi.y() / 96.0;
    // Device pixels count from the printable corner of the sheet.
    const double areaW = sheetW - l - rm, areaH = sheetH - t - bm;

    // There are b rows of a pieces, one sheet each. A termination is checked before every piece,
    // so a cancel takes effect part-way through a page.
    for (int r = 0; r < b; ++r)
        for (int c = 0; c < a; ++c) {
            if (FReport->Terminated()) {
                Abort();
                return false;
            }
            const double ox = c == 0 ? 0 : sx, oy = r == 0 ? 0 : sy;
            // Piece c is moved left by c printable widths, minus the splice each time. With areaW
            // 4800 px and sx 240, column 1 is drawn at -l - 4560.
            const double offX = c == 0 ? -l : -l - c * (areaW - sx);
            const double offY = r == 0 ? -t : -t - r * (areaH - sy);
            BeginSheet();
            TfrxCanvas *canvas = FPrinter.Canvas();
            TfrxClipState saved;
            if (canvas) {
                saved = canvas->SaveClip();
                // Each sheet shows its own piece: the overlap with the piece
                // before it and whatever lies beyond the page are not drawn.
                const int right = qMin(R(areaW), R(pageW + offX)) - 1;
                const int bottom = qMin(R(areaH), R(pageH + offY)) - 1;
                canvas->IntersectClipRect(QRect(QPoint(R(ox), R(oy)), QPoint(right, bottom)));
            }
            FPages.DrawPage(idx, canvas, dpi.x() / 96.0, dpi.y() / 96.0, offX, offY);
            if (canvas)
                canvas->RestoreClip(saved);
            EndSheet();
        }

    // Progress and the cache are handled once per page, after all its pieces.
    AfterPage(idx + 1);
    return true;
}

void TfrxPrintRun::PrintJoinedPages()
{
    const TfrxPrintOptions *o = FReport->PrintOptions();
    if (FPages.Count() == 0)
        return;
    const int total = PageTotal();
    // The layout comes from the first page of the sequence that exists.
    int q = -1;
    TfrxReportPage *first = nullptr;
    int firstIdx = -1;
    // Walks forward until a position gives a real page. Its size, duplex and bin are then used for
    // the whole sequence.
    while (q < total - 1 && !first) {
        first = GetNextPage(q);
        firstIdx = GetPageIndex(q);
    }
    if (!first)
        return;
    if (!SizesUsable(firstIdx, first, "joined on"))
        return;
    const double cellW = first->PaperWidth(), cellH = first->PaperHeight();
    const TfrxDuplexMode d = DialogDuplex != dmNone ? DialogDuplex : first->Duplex();
    const int bin = first->Bin();

    int a = 1, b = 1;
    bool swapped = false;
    // The sheet is passed as the large length and the page as the small one, so the piece count
    // becomes the grid. A 210x297 sheet with 105x148 pages gives 2 x 2, because turning it would
    // give 2 x 3.
    frxSplitPage(SheetWidth, SheetHeight, cellW, cellH, a, b, swapped);
    if (swapped)
        std::swap(a, b);
    const TPrinterOrientation orientation = swapped ? poLandscape : poPortrait;
    // The sheet is only set up for the first pass. The copy count is 1 because copies here are
    // extra cells.
    if (!FDocumentStarted) {
        int code = 0;
        double sw = 0, sh = 0;
        SheetParams(orientation, code, sw, sh);
        FPrinter.SetPrintParams(code, sw, sh, orientation, bin, d, 1);
    }
    FPages.ClearPageCache();

    const QPoint dpi = FPrinter.DPI();
    const double stepX = cellW * dpi.x() / 25.4, stepY = cellH * dpi.y() / 25.4;
    // Copies made on the sheet itself; a collated run repeats the whole
    // sequence instead, so each page appears once per pass.
    const int cellsPerPage = o->Collate ? 1 : qMax(1, o->Copies);
    q = -1;
    int k = 1;
    while (q < total - 1) {
        BeginSheet();
        double offY = -FPrinter.TopMargin() * dpi.y() / 25.4;
        bool full = true;
        for (int row = 0; row < b && full; ++row) {
            double offX = -FPrinter.LeftMargin() * dpi.x() / 25.4;
            for (int col = 0; col < a; ++col) {
                // A cell shows the pass number in a collated run. Otherwise it shows k, the copy
                // of the current page that this cell holds.
                FPages.SetCopyNo(o->Collate ? FCopyNo : k);
                TfrxReportPage *page = nullptr;
                // k == 1 starts a new page. Other cells redraw the same page, with the cache
                // cleared so it is rebuilt with the new copy number. With Copies 2 and 2 columns,
                // one row holds page 1 copy 1 and page 1 copy 2.
                if (k == 1) {
                    page = GetNextPage(q);
                } else {
                    FPages.ClearPageCache();
                    const int idx = GetPageIndex(q);
                    page = idx < 0 ? nullptr : FPages.Page(idx);
                }
                // k cycles through 1..cellsPerPage, and returns to 1 when the next cell should
                // take a new page.
                if (++k > cellsPerPage)
                    k = 1;
                if (!page) {
                    // A missing page ends this sheet; the next continues after it.
                    k = 1;
                    full = false;
                    break;
                }
                FPages.DrawPage(GetPageIndex(q), FPrinter.Canvas(), dpi.x() / 96.0, dpi.y() / 96.0, offX, offY);
                offX += stepX;
                // After the last copy of the last position the grid stops early, leaving the rest
                // of the sheet empty.
                if (q >= total - 1 && k == 1) {
                    full = false;
                    break;
                }
            }
            offY += stepY;
        }
        EndSheet();
        // Progress reports q, the last position reached, once per sheet.
        FReport->InternalOnProgress(ptPrinting, q);
        processMessages(FReport);
        if (FReport->Terminated()) {
            Abort();
            return;
        }
        FPages.ClearPageCache();
    }
}

// ---- The whole run ---------------------------------------------------------------------------------

namespace {

// Puts the print options back (the dialog's duplex choice stays) and clears
// the printer's output file, however the run ends.
class TfrxRunFinisher
{
public:
    // Keeps a copy of the print options taken before the dialog can change them. The destructor
    // restores them on every way out of frxPrintReport.
    TfrxRunFinisher(TfrxReport *Report, TfrxPrintSource &Pages) : FReport(Report), FPages(Pages)
    {
        FSaved.Assign(Report->PrintOptions());
    }
    ~TfrxRunFinisher()
    {
        // FStarted is set right after Pages.Lock, so Unlock and the after-print event happen only
        // for runs that got that far.
        if (FStarted) {
            if (FReport->OnAfterPrintReport)
                FReport->OnAfterPrintReport(FReport);
            FPages.Unlock();
        }
        FPages.SetCopyNo(0);
        FPages.SetPrintScale(1);
        FReport->PrintOptions()->Assign(&FSaved);
        // FPrinter is only set once a printer was found, so an early return leaves every file name
        // untouched.
        if (FPrinter)
            FPrinter->SetFileName(QString());
    }
    bool FStarted = false;
    TfrxCustomPrinter *FPrinter = nullptr;

private:
    TfrxReport *FReport;
    TfrxPrintSource &FPages;
    TfrxPrintOptions FSaved;
};

QString describePages(const QString &pageNumbers, int count)
{
    return QStringLiteral("the page numbers \"%1\" name none of the report's %2 page(s)").arg(pageNumbers).arg(count);
}

} // namespace

bool frxPrintReport(TfrxReport *Report, TfrxPrintSource &Pages, TfrxCustomPrinter *Printer)
{
    TfrxPrintOptions *o = Report->PrintOptions();
    TfrxRunFinisher finish(Report, Pages);
    TfrxDuplexMode dialogDuplex = o->Duplex;
    // With no printer given, the report selects its own, and frxPrinters() supplies it after the
    // dialog.
    const bool ownChoice = Printer == nullptr;
    if (ownChoice)
        Report->SelectPrinter();

    bool fileChosen = false;
    if (o->ShowDialog) {
        TfrxPrintDialog dialog(QApplication::activeWindow());
        dialog.AReport = Report;
        dialog.ADuplexMode = dialogDuplex;
        dialog.CurPreviewPage = Pages.CurPreviewPage();
        dialog.Init();
        // A cancelled dialog returns before the pages are locked, so the finisher only restores
        // options and state.
        if (frxPrompts().ExecDialog(&dialog) != QDialog::Accepted) {
            Pages.SetCopyNo(0);
            return false;
        }
        dialogDuplex = dialog.ADuplexMode;
        o->Duplex = dialogDuplex;
        fileChosen = dialog.FileChosen();
    }
    TfrxCustomPrinter *printer = ownChoice ? frxPrinters().Printer() : Printer;
    if (!printer)
        return false;
    finish.FPrinter = printer;
    // The file name from the options applies only when the dialog did not choose one.
    if (!fileChosen)
        printer->SetFileName(o->PrintToFileName);

    TfrxPrintRun run(Report, Pages, *printer);
    run.DialogDuplex = dialogDuplex;
    if (o->PrintMode != pmDefault && printer->Initialized()) {
        // The sheet is set up portrait; 256 (and no choice) is the printer's own paper.
        int sheetCode = o->PrintOnSheet;
        // A zero, negative or custom sheet code falls back to the printer's current paper. A
        // printer without a paper code keeps the custom code with its current size.
        if (sheetCode == frxCustomPaperCode || sheetCode <= 0)
            sheetCode = printer->Paper() > 0 ? printer->Paper() : frxCustomPaperCode;
        if (sheetCode == frxCustomPaperCode) {
            double w = printer->PaperWidth(), h = printer->PaperHeight();
            // The sheet is stored portrait, so a landscape printer's 297x210 becomes 210x297.
            if (printer->Orientation() == poLandscape)
                std::swap(w, h);
            printer->SetViewParams(frxCustomPaperCode, w, h, poPortrait);
        } else {
            printer->SetViewParams(sheetCode, 0, 0, poPortrait);
        }
        run.SetSheetCode(sheetCode);
        // The sizes are read back after SetViewParams, so the run uses what the printer actually
        // set.
        run.SheetWidth = printer->PaperWidth();
        run.SheetHeight = printer->PaperHeight();
        run.Splice = o->SplicingLine;
    }

    if (Report->OnPrintReport)
        Report->OnPrintReport(Report);
    Report->DoNotifyEvent(Report, Report->OnReportPrint, !Report->EngineOptions()->DestroyForms);
    // From here on the finisher unlocks the pages and fires OnAfterPrintReport, even on the error
    // returns below.
    Pages.Lock();
    finish.FStarted = true;

    // The printer is checked only after the print events have run, so those events fire even for
    // an invalid printer.
    if (!printer->Initialized()) {
        const QString text = QStringLiteral("Printer selected is not valid");
        Report->ClearErrors();
        Report->AddError(text + (printer->LastError().isEmpty() ? QString() : QStringLiteral(": ") + printer->LastError()));
        frxErrorMsg(text);
        return false;
    }

    Report->ClearErrors();
    const int count = Pages.Count();
    try {
        // The parser may raise EfrxError for bad range text. The message is reported together with
        // the text the user gave.
        frxParsePageNumbers(o->PageNumbers, run.PageList, count);
    } catch (const EfrxError &e) {
        Report->AddError(QStringLiteral("Pages \"%1\": %2").arg(o->PageNumbers, e.Message()));
        Report->ReportErrors();
        return false;
    }
    // A range text that lists no page means nothing, not "every page".
    if (run.PageList.isEmpty() && !o->PageNumbers.trimmed().isEmpty()) {
        Report->AddError(QStringLiteral("Nothing was printed: ") + describePages(o->PageNumbers, count));
        Report->ReportErrors();
        return false;
    }
    Pages.ClearPageCache();

    bool failed = false;
    try {
        run.DoPrint();
    } catch (const EfrxError &e) {
        Report->AddError(e.Message());
        failed = true;
    }
    for (const QString &p : run.Problems())
        Report->AddError(p);
    // Nothing reached the printer and nothing else explains why, so the likeliest reason is
    // picked: no pages, the odd/even filter, or a range that matches no page.
    if (!failed && !run.Cancelled() && !run.DocumentStarted() && run.Problems().isEmpty()) {
        QString why;
        if (count == 0)
            why = QStringLiteral("the report has no pages");
        else if (o->PrintPages != ppAll)
            why = QStringLiteral("none of the chosen pages is %1").arg(o->PrintPages == ppOdd ? QStringLiteral("odd")
                                                                                              : QStringLiteral("even"));
        else
            why = describePages(o->PageNumbers, count);
        Report->AddError(QStringLiteral("Nothing was printed: ") + why);
    }
    if (!Report->Errors().isEmpty())
        Report->ReportErrors();
    // Success needs a started, uncancelled document and no EfrxError. Problems recorded for
    // skipped pages alone do not make it fail.
    return !failed && !run.Cancelled() && run.DocumentStarted();
}
