#pragma once

// A print job made of pages. Each page is drawn with a QPainter whose unit is
// one device pixel at the job's resolution and whose origin is the top-left
// corner of the printable area (as on a printer's own device). The pages go
// into a temporary PDF; at End the PDF is submitted to a CUPS queue with the
// options of its pages, or written to a file.
//
// Paper, orientation, bin, duplex and copies are options of a whole CUPS job,
// so a change of any of them between pages closes the pages so far as one
// sub-job and starts another. Nothing reaches the queue before End: Abort
// throws every page away and submits nothing. When a later sub-job is
// refused, the sub-jobs of this job that were already submitted are
// cancelled, so a job is either printed whole or reported as failed.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class QPainter;

// The setup of the pages that follow.
struct TfrxPrintJobSetup
{
    double PaperWidth = 210;   // mm, portrait
    double PaperHeight = 297;  // mm, portrait
    bool Landscape = false;
    QString Media;             // IPP media keyword; empty: derived from the size
    QString InputSlot;         // driver keyword of the bin; empty: the queue's own choice
    QString Sides;             // "one-sided", "two-sided-long-edge", "two-sided-short-edge"; empty: not sent
    int Copies = 1;
    bool Collate = true;
    double OriginX = 0;        // mm from the left edge of the page (as oriented) to the printable area
    double OriginY = 0;        // mm from the top edge

    bool SameJobOptions(const TfrxPrintJobSetup &o) const;
};

class TfrxPrintJob
{
public:
    // queue: the CUPS queue the pages go to (ignored when printing to a file).
    TfrxPrintJob(const QString &queue, int dpiX, int dpiY);
    ~TfrxPrintJob();
    TfrxPrintJob(const TfrxPrintJob &) = delete;
    TfrxPrintJob &operator=(const TfrxPrintJob &) = delete;

    // When not empty, End writes one PDF with every page to this file instead
    // of submitting anything. Set before Begin.
    void SetFileName(const QString &fileName) { FFileName = fileName; }
    const QString &FileName() const { return FFileName; }

    bool Begin(const QString &title, QString *error = nullptr);
    void SetSetup(const TfrxPrintJobSetup &setup);
    const TfrxPrintJobSetup &Setup() const { return FSetup; }

    // Starts a page with the current setup; the painter is valid until EndPage.
    QPainter *BeginPage(QString *error = nullptr);
    QPainter *Painter() const;
    void EndPage();

    // Finishes and submits (or writes) the job. False with a message when any
    // part of it could not be delivered.
    bool End(QString *error = nullptr);
    // Throws away every page; nothing is submitted.
    void Abort();

    bool Active() const { return FActive; }
    int PageCount() const { return FPageCount; }
    // Ids of the CUPS jobs the last End submitted, in order.
    const QList<int> &SubmittedJobs() const { return FSubmitted; }

private:
    struct SubJob;
    void CloseSubJob();
    void Discard();

    QString FQueue;
    int FDpiX;
    int FDpiY;
    QString FFileName;
    QString FTitle;
    TfrxPrintJobSetup FSetup;
    bool FActive = false;
    bool FInPage = false;
    int FPageCount = 0;
    std::unique_ptr<SubJob> FCurrent;
    QList<std::shared_ptr<SubJob>> FDone;
    QList<int> FSubmitted;
};

// Writes the bytes of a printer file (atomically: a failure leaves no
// half-written file). False with a message naming the file when it cannot.
bool frxWritePrinterFile(const QString &fileName, const QByteArray &data, QString *error);
