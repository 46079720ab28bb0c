#pragma once

// The print run: the prepared pages of a report sent to a printer.
//
// frxPrintReport is the whole run behind TfrxPreviewPages::Print: the
// printer chosen by the report's PrintOptions, the print dialog, the page
// list from the page-range text, the events, and the options put back
// afterwards. TfrxPrintRun is the part that decides the sheets: which page
// goes on which sheet, with which paper, bin, orientation, duplex and copy
// count, at which scale and offset, in the four print modes:
//
//   pmDefault  each page on a sheet of its own paper;
//   pmScale    each page stretched onto the chosen sheet;
//   pmSplit    a page larger than the sheet cut into pieces, one per sheet,
//              the pieces overlapping by the splicing line;
//   pmJoin     several pages side by side on one sheet.
//
// Both work on any printer (TfrxCustomPrinter) and any page source
// (TfrxPrintSource), so the plan of a run can be checked with a recording
// printer and no spooler.
//
// Lengths: paper and margins in millimetres, page objects in report units
// (96 per inch), drawing in device pixels of the printer's resolution.
//
// Failures never leave a half-sent job: a printer error aborts the job and
// the run answers false with the reason in the report's error list; a
// cancelled run (the report's Terminated) aborts and submits nothing.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "platform/frxPrintTypes.h"

class TfrxCanvas;
class TfrxCustomPrinter;
class TfrxReport;
class TfrxReportPage;

// Where the run takes its pages from (the prepared pages store, or a test's
// own pages).
class TfrxPrintSource
{
public:
    virtual ~TfrxPrintSource() = default;
    virtual int Count() = 0;
    // The page at a 0-based index, rebuilt (valid until ClearPageCache), or none.
    virtual TfrxReportPage *Page(int Index) = 0;
    virtual void DrawPage(int Index, TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX,
                          double OffsetY) = 0;
    virtual void ClearPageCache() {}
    // The copy being printed (0 outside printing) and the scale handed to
    // text objects.
    virtual void SetCopyNo(int Value) { (void)Value; }
    virtual void SetPrintScale(double Value) { (void)Value; }
    // The preview showing the pages is locked during the run.
    virtual void Lock() {}
    virtual void Unlock() {}
    // The 1-based page the preview shows ("Current page" of the dialog).
    virtual int CurPreviewPage() const { return 1; }
};

// One direction of a split: how many pieces of length Small cover Big. A
// remainder below 11 mm is absorbed by rounding instead of costing a sheet.
int frxTrySplit(double Big, double Small);
// Pieces across (A) and down (B) of a Big1 x Big2 page over Small1 x Small2
// sheets, trying the sheet both ways round; Swapped when turning the sheet
// needs fewer pieces (ties keep the sheet as given).
void frxSplitPage(double Big1, double Big2, double Small1, double Small2, int &A, int &B, bool &Swapped);

class TfrxPrintRun
{
public:
    TfrxPrintRun(TfrxReport *Report, TfrxPrintSource &Pages, TfrxCustomPrinter &Printer);

    // Decimal 1-based page numbers; empty: every page.
    QStringList PageList;
    // Overrides every page's duplex unless dmNone.
    TfrxDuplexMode DialogDuplex = dmNone;
    // The sheet of the non-default modes (mm, portrait) and the overlap of split pieces.
    double SheetWidth = 0;
    double SheetHeight = 0;
    double Splice = 0;
    // The paper code sent for that sheet (a real code, or 256 with the size above).
    void SetSheetCode(int Code) { FSheetCode = Code; }

    // Sends the pages (Algorithm "DoPrint"). Raises EfrxPrintError when the
    // printer fails (the job is aborted first).
    void DoPrint();

    bool DocumentStarted() const { return FDocumentStarted; }
    bool Cancelled() const { return FCancelled; }
    // Sheets begun (blank separator sheets included).
    int SheetCount() const { return FSheets; }
    // Pages skipped for a reason the user should hear (bad sizes).
    const QStringList &Problems() const { return FProblems; }

private:
    int PageTotal() const;
    int GetPageIndex(int i) const;
    TfrxReportPage *GetNextPage(int &q);
    bool IsBinPrinted(int Bin);
    int CopyCount() const;
    void RunSequence();
    void PrintPages();
    void PrintSplittedPages();
    // Every page of the list in print order (reversed when asked), until
    // one fails.
    void PrintEachPage(bool (TfrxPrintRun::*Print)(int));
    void PrintJoinedPages();
    // The common start of a page step: false to stop the run, Skip to go on
    // to the next position.
    bool StartStep(int i, int &Idx, TfrxReportPage *&Page, TfrxDuplexMode &D, bool &Skip);
    bool PrintPage(int i);
    bool PrintSplittedPage(int i);
    void BeginSheet();
    void EndSheet();
    void Abort();
    void AfterPage(int Progress);
    bool SizesUsable(int Idx, TfrxReportPage *Page, const char *Mode);
    // The paper code and size to send for the sheet of the non-default
    // modes, as oriented.
    void SheetParams(TPrinterOrientation Orientation, int &Code, double &Width, double &Height) const;

    TfrxReport *FReport;
    TfrxPrintSource &FPages;
    TfrxCustomPrinter &FPrinter;
    QSet<int> FBinsUsed;
    bool FDocumentStarted = false;
    bool FCancelled = false;
    int FCopyNo = 1;
    int FSheets = 0;
    bool FInSheet = false;
    // The parameters sent for the previous page.
    int FPrevPaper = -1;
    int FPrevWidth = -1;
    int FPrevHeight = -1;
    int FPrevBin = -1;
    TPrinterOrientation FPrevOrientation = poPortrait;
    TfrxDuplexMode FPrevDuplex = dmNone;
    bool FBlankSheet = false;
    int FSheetCode = 0;
    QStringList FProblems;
};

// The whole print run of a report over a page source (TfrxPreviewPages::Print
// without the printer-list check). Printer: the printer to use; null takes
// the report's printer (PrintOptions.Printer) from the installed printers,
// and the print dialog may choose another. Answers true when the job was
// handed to the spooler or written to its file; false when the dialog was
// cancelled, the run was cancelled, nothing was printed, or the printer
// failed (the reason is in the report's error list and was reported by the
// report's NewSilentMode).
bool frxPrintReport(TfrxReport *Report, TfrxPrintSource &Pages, TfrxCustomPrinter *Printer = nullptr);
