#pragma once

// A thin layer over libcups: the queues the print server offers, the facts of
// one queue (papers, resolution, input slots, duplex), and the submission of
// one document as a job with explicit options. Nothing here knows the report
// engine; all lengths are millimetres.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One queue as the server lists it.
struct TfrxCupsQueue
{
    QString Name;
    QString Location;   // printer-location, may be empty
    QString DeviceUri;  // device-uri without user name or password
    bool IsDefault = false;
};

// The queues of the current print server (CUPS_SERVER or the default one).
// An unreachable server gives an empty list.
QList<TfrxCupsQueue> frxCupsQueues();

// One paper a queue offers, as a driver describes it (portrait).
struct TfrxCupsPaper
{
    QString Keyword;     // the driver's name of the size ("A4", "Letter", "om_small-photo_100x150mm")
    QString Text;        // the name shown to the user
    QString Media;       // the IPP "media" keyword for a job (a PWG name when one is known)
    double Width = 0;    // mm
    double Height = 0;   // mm
    double Left = 0;     // non-printable borders, mm
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
};

// A choice of a driver option (InputSlot, Duplex).
struct TfrxCupsChoice
{
    QString Keyword;
    QString Text;
};

// Everything the printer layer needs to know about one queue.
struct TfrxCupsQueueFacts
{
    QString Name;
    int DpiX = 0;
    int DpiY = 0;
    QList<TfrxCupsPaper> Papers;
    QString DefaultPaper;               // keyword of the default paper
    bool DefaultLandscape = false;
    QList<TfrxCupsChoice> InputSlots;   // empty: the queue has no choice of bins
    QString DefaultInputSlot;
    QList<TfrxCupsChoice> DuplexModes;  // driver keywords (None, DuplexNoTumble, DuplexTumble)
    QString DefaultSides;               // "one-sided", "two-sided-long-edge", "two-sided-short-edge"
};

// Reads the facts of a queue. False with a message in *error when the queue
// does not exist or tells nothing usable about its papers.
bool frxCupsQueueFacts(const QString &queue, TfrxCupsQueueFacts &facts, QString *error);

// The IPP media keyword for a paper size (a PWG self-describing name when the
// size is not a known one).
QString frxCupsMediaForSize(double widthMm, double heightMm);

// Options of one submitted job. Empty strings and zero values are not sent.
struct TfrxCupsJobOptions
{
    QString Title;
    QString Media;          // IPP media keyword
    bool Landscape = false; // orientation-requested 4 instead of 3
    int Copies = 1;
    bool Collate = true;    // meaningful with Copies > 1
    QString Sides;          // "one-sided", "two-sided-long-edge", "two-sided-short-edge"
    QString InputSlot;      // driver keyword of the bin
    bool Raw = false;       // the data go to the device unchanged (no options but the title, copies)
};

// Submits the bytes of one document (PDF, or raw device data with Raw) to a
// queue as one job. Returns the job id, or 0 with a message in *error: the
// job is then cancelled on the server if it had been created.
int frxCupsSubmit(const QString &queue, const TfrxCupsJobOptions &options, const QByteArray &data,
                  QString *error);

// Cancels a job that was submitted before. False when the server refuses.
bool frxCupsCancel(const QString &queue, int jobId, QString *error = nullptr);
