/*
 * TRecordingPrinter and TRecordingSource are linked through a reference: on each DrawPage the
 * source reads the printer's Sheets counter, so each recorded draw shows which sheet it landed on.
 * The printer appends to Calls in the order the run makes its calls, and Ops and Of read that log
 * back. Setting FailOn makes BeginPage or EndDoc throw EfrxPrintError after the call has been
 * logged, which lets error paths be tested. The source owns its pages, and stamps each draw with
 * the copy number and print scale last passed to SetCopyNo and SetPrintScale. The printer must
 * outlive any source built on it.
 */
#pragma once

// A printer that keeps every call a print run makes (parameters, document
// and page brackets, abort) and draws on a recording canvas at 600 dpi, and
// a page source of bare report pages that records every page drawn with its
// scale, offset, copy number, print scale and clip. Together they show the
// plan of a run without a spooler.

#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "platform/frxCanvasQt.h"
#include "report/model/frxPages.h"
#include "report/preview/frxPrintRun.h"
#include "report/print/frxPrinter.h"

class TRecordingPrinter : public TfrxCustomPrinter
{
public:
    // Only "params" entries fill the numeric fields; the other entries keep these defaults.
    struct TCall
    {
        QString Op; // "params", "begindoc", "beginpage", "endpage", "enddoc", "abort"
        int Paper = 0;
        double Width = 0, Height = 0;
        TPrinterOrientation Orientation = poPortrait;
        int Bin = 0;
        int Duplex = 0;
        int Copies = 0;
    };

    // The margin is applied to all four sides on every SetViewParams, and the constructor runs
    // Init so a new recorder is usable at once.
    explicit TRecordingPrinter(double Margin = 0) : TfrxCustomPrinter(QStringLiteral("Recorder"), QStringLiteral("rec:/")),
                                                    FMargin(Margin)
    {
        Init();
    }

    void Init() override
    {
        FDPI = QPoint(600, 600);
        // The lists are reset first, then A3, A4 and A5 are appended under codes 8, 9 and 11. Init
        // ends by selecting A4 in portrait, so a fresh recorder starts on code 9.
        ResetLists();
        for (int code : {8, 9, 11})
            FPapers.Add(code == 8 ? QStringLiteral("A3") : code == 9 ? QStringLiteral("A4") : QStringLiteral("A5"), code);
        FInitialized = true;
        SetViewParams(9, 0, 0, poPortrait);
    }
    void SetViewParams(int paperSize, double paperWidth, double paperHeight, TPrinterOrientation orientation) override
    {
        double w = paperWidth, h = paperHeight;
        // A table paper takes its stored size and swaps it for landscape. For example, if the
        // table holds 11 as 148 x 210, landscape gives 210 x 148. The custom code, or a code the
        // table lacks, keeps the width and height given. FPaper keeps the code as passed, even one
        // absent from the table.
        if (paperSize != frxCustomPaperCode && frxGetPaperDimensions(paperSize, w, h)) {
            if (orientation == poLandscape)
                std::swap(w, h);
        }
        FPaper = paperSize;
        FPaperWidth = w;
        FPaperHeight = h;
        FOrientation = orientation;
        FLeftMargin = FTopMargin = FRightMargin = FBottomMargin = FMargin;
    }
    void SetPrintParams(int paperSize, double paperWidth, double paperHeight, TPrinterOrientation orientation, int bin,
                        int duplex, int copies) override
    {
        SetViewParams(paperSize, paperWidth, paperHeight, orientation);
        TCall c;
        c.Op = QStringLiteral("params");
        c.Paper = paperSize;
        // Width and height are read back from the fields SetViewParams just set, so the log holds
        // the size after rotation, not the arguments.
        c.Width = FPaperWidth;
        c.Height = FPaperHeight;
        c.Orientation = orientation;
        c.Bin = bin;
        c.Duplex = duplex;
        c.Copies = copies;
        Calls.append(c);
    }
    void BeginDoc() override { Record("begindoc"); }
    void BeginPage() override
    {
        // The call is logged before the throw, so a failed page still shows as "beginpage" in Ops.
        // In that case Sheets is not counted and no canvas is made.
        Record("beginpage");
        if (FailOn == QLatin1String("beginpage"))
            throw EfrxPrintError(QStringLiteral("The printer went away"));
        ++Sheets;
        // Each page gets a fresh 600 dpi recording canvas; EndPage and Abort drop it.
        FCanvas = std::make_unique<TfrxRecordingCanvas>(600, 600, nullptr, TfrxCanvasKind::Printer);
    }
    void EndPage() override
    {
        FCanvas.reset();
        Record("endpage");
    }
    void EndDoc() override
    {
        Record("enddoc");
        // "enddoc" is already in the log when the refusal is thrown.
        if (FailOn == QLatin1String("enddoc"))
            throw EfrxPrintError(QStringLiteral("The job was refused"));
    }
    void Abort() override
    {
        FCanvas.reset();
        Record("abort");
    }
    // Raw-document calls do nothing and leave no trace in Calls.
    void BeginRAWDoc() override {}
    void EndRAWDoc() override {}
    void WriteRAWDoc(const QByteArray &) override {}
    bool PropertiesDlg() override { return false; }

    // Returns the calls of one op, in the order they were made.
    QList<TCall> Of(const QString &op) const
    {
        QList<TCall> r;
        for (const TCall &c : Calls)
            if (c.Op == op)
                r.append(c);
        return r;
    }
    QStringList Ops() const
    {
        QStringList r;
        for (const TCall &c : Calls)
            r << c.Op;
        return r;
    }

    QList<TCall> Calls;
    // Counts the pages BeginPage started without throwing. The source copies it into each TDraw.
    int Sheets = 0;
    // "beginpage" or "enddoc" makes that call throw; any other value has no effect.
    QString FailOn;

private:
    void Record(const char *op)
    {
        TCall c;
        c.Op = QString::fromLatin1(op);
        Calls.append(c);
    }
    double FMargin;
};

class TRecordingSource : public TfrxPrintSource
{
public:
    struct TDraw
    {
        int Page = 0; // 1-based
        // Holds the printer's Sheets value at draw time, that is, the number of the sheet being
        // filled.
        int Sheet = 0;
        double ScaleX = 0, ScaleY = 0, OffsetX = 0, OffsetY = 0;
        int CopyNo = 0;
        double PrintScale = 0;
        QRect Clip; // empty: no clip
    };

    // The printer is held by reference, not copied, so later sheet counts are seen.
    TRecordingSource(TRecordingPrinter &Printer) : FPrinter(Printer) {}

    // Adds pages of a paper code (or 256 with the size given) and orientation.
    void Add(int count, int paper = 9, TPrinterOrientation o = poPortrait, double w = 0, double h = 0)
    {
        for (int i = 0; i < count; ++i) {
            // Pages are made with no owner and are kept alive only by Pages.
            auto p = std::make_unique<TfrxReportPage>(nullptr);
            p->SetOrientation(o);
            if (paper == frxCustomPaperCode)
                p->SetSizeAndDimensions(paper, w, h);
            else
                p->SetPaperSize(paper);
            Pages.push_back(std::move(p));
        }
    }

    int Count() override { return int(Pages.size()); }
    TfrxReportPage *Page(int Index) override
    {
        // An index out of range gives nullptr rather than failing.
        return Index >= 0 && Index < int(Pages.size()) ? Pages[size_t(Index)].get() : nullptr;
    }
    void DrawPage(int Index, TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY) override
    {
        TDraw d;
        d.Page = Index + 1;
        d.Sheet = FPrinter.Sheets;
        d.ScaleX = ScaleX;
        d.ScaleY = ScaleY;
        d.OffsetX = OffsetX;
        d.OffsetY = OffsetY;
        d.CopyNo = FCopyNo;
        d.PrintScale = FPrintScale;
        // The clip is stored as the bounding rectangle of an active clip region. With no canvas,
        // or no active clip, it stays empty.
        if (Canvas) {
            const TfrxClipState s = Canvas->SaveClip();
            if (s.Active)
                d.Clip = s.Region.boundingRect();
        }
        Draws.append(d);
        // The hook runs after the draw is recorded and receives the 0-based index.
        if (OnDraw)
            OnDraw(Index);
    }
    void SetCopyNo(int Value) override { FCopyNo = Value; }
    void SetPrintScale(double Value) override { FPrintScale = Value; }
    // Reports whatever a test put in Current, which is 1 unless changed.
    int CurPreviewPage() const override { return Current; }

    QList<int> DrawnPages() const
    {
        QList<int> r;
        for (const TDraw &d : Draws)
            r << d.Page;
        return r;
    }

    std::vector<std::unique_ptr<TfrxReportPage>> Pages;
    QList<TDraw> Draws;
    std::function<void(int)> OnDraw;
    int Current = 1;
    // Stays -1 until the run sets a copy number; the print scale starts at 1.
    int FCopyNo = -1;
    double FPrintScale = 1;

private:
    TRecordingPrinter &FPrinter;
};
