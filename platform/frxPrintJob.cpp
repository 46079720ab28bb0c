/*
 * Draws pages into temporary PDFs and, at End, either writes the single PDF to a file or submits
 * each PDF to a CUPS queue. BeginPage opens a SubJob (temporary file, QPdfWriter, QPainter) when
 * none is open and, in queue mode, closes the current one first when the job options differ.
 * CloseSubJob keeps only sub-jobs that hold pages, in FDone. End reads each of them back and
 * delivers them in order, cancelling the earlier submissions when a later one is refused. Begin,
 * Discard and the destructor drop every sub-job, and with them their temporary files.
 */
#include "platform/frxPrintJob.h"

#include "platform/frxCupsBackend.h"
#include "platform/frxIniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>

#include <cmath>

bool TfrxPrintJobSetup::SameJobOptions(const TfrxPrintJobSetup &o) const
{
    // Sizes within 0.05 mm count as equal, so 210.0 and 210.04 do not split the job. The origin is
    // not compared, so moving it never starts a new sub-job.
    auto same = [](double a, double b) { return std::fabs(a - b) < 0.05; };
    return same(PaperWidth, o.PaperWidth) && same(PaperHeight, o.PaperHeight) && Landscape == o.Landscape
           && Media == o.Media && InputSlot == o.InputSlot && Sides == o.Sides && Copies == o.Copies
           && Collate == o.Collate;
}

// The pages of one CUPS job: a temporary PDF and the options they share.
struct TfrxPrintJob::SubJob
{
    TfrxPrintJobSetup Setup;
    // The XXXXXX part is replaced by a unique name when the file is opened; the file goes away
    // when the SubJob is destroyed.
    QTemporaryFile File{QDir::tempPath() + QStringLiteral("/frXXXXXX.pdf")};
    std::unique_ptr<QPdfWriter> Writer;
    QPainter Painter;
    int Pages = 0;
};

namespace {

// Zero margins, so the painter can reach the whole sheet, and BeginPage applies the printable-area
// origin as a translation.
QPageLayout layoutFor(const TfrxPrintJobSetup &s)
{
    const QPageSize size(QSizeF(s.PaperWidth, s.PaperHeight), QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    return QPageLayout(size, s.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

TfrxCupsJobOptions optionsFor(const TfrxPrintJobSetup &s, const QString &title)
{
    TfrxCupsJobOptions o;
    o.Title = title;
    // With no IPP keyword given, the media is derived from the paper size in millimetres.
    o.Media = s.Media.isEmpty() ? frxCupsMediaForSize(s.PaperWidth, s.PaperHeight) : s.Media;
    o.Landscape = s.Landscape;
    o.Copies = s.Copies;
    o.Collate = s.Collate;
    o.Sides = s.Sides;
    o.InputSlot = s.InputSlot;
    return o;
}

} // namespace

// A resolution of zero or less falls back to 300 dpi.
TfrxPrintJob::TfrxPrintJob(const QString &queue, int dpiX, int dpiY)
    : FQueue(queue), FDpiX(dpiX > 0 ? dpiX : 300), FDpiY(dpiY > 0 ? dpiY : 300)
{
}

TfrxPrintJob::~TfrxPrintJob()
{
    Discard();
}

bool TfrxPrintJob::Begin(const QString &title, QString *error)
{
    // Any unfinished pages of an earlier job are thrown away, and the ids of the last submission
    // are forgotten.
    Discard();
    FSubmitted.clear();
    if (FFileName.isEmpty() && FQueue.isEmpty()) {
        if (error)
            *error = QStringLiteral("No printer and no output file were given");
        return false;
    }
    FTitle = title;
    FActive = true;
    FPageCount = 0;
    return true;
}

void TfrxPrintJob::SetSetup(const TfrxPrintJobSetup &setup)
{
    // Takes effect with the next page.
    FSetup = setup;
}

QPainter *TfrxPrintJob::BeginPage(QString *error)
{
    if (!FActive || FInPage) {
        if (error)
            *error = QStringLiteral("No page can be started now");
        return nullptr;
    }
    // A file holds every page in one document; a queue needs one job per set
    // of job options.
    if (FCurrent && FFileName.isEmpty() && !FCurrent->Setup.SameJobOptions(FSetup))
        CloseSubJob();
    const QPageLayout layout = layoutFor(FSetup);
    if (!FCurrent) {
        auto sub = std::make_unique<SubJob>();
        sub->Setup = FSetup;
        // On failure the half-built sub-job is destroyed and FCurrent stays null while the job
        // stays active, so a later BeginPage can try again.
        if (!sub->File.open()) {
            if (error)
                *error = QStringLiteral("Cannot create a temporary file: %1").arg(sub->File.errorString());
            return nullptr;
        }
        sub->Writer = std::make_unique<QPdfWriter>(&sub->File);
        // The writer works at the vertical resolution; the horizontal one is matched by the scale
        // applied further down.
        sub->Writer->setResolution(FDpiY);
        sub->Writer->setTitle(FTitle);
        sub->Writer->setCreator(QStringLiteral("vodcert"));
        sub->Writer->setPageLayout(layout);
        if (!sub->Painter.begin(sub->Writer.get())) {
            if (error)
                *error = QStringLiteral("Cannot start drawing the pages");
            return nullptr;
        }
        FCurrent = std::move(sub);
    } else {
        // A layout set before newPage applies to the new page, so each page in one PDF can have
        // its own size or orientation.
        FCurrent->Writer->setPageLayout(layout);
        FCurrent->Writer->newPage();
    }
    QPainter &p = FCurrent->Painter;
    // The painter is shared by every page of a sub-job, so whatever transform or clip the previous
    // page left is cleared before the save that EndPage restores.
    p.resetTransform();
    p.setClipping(false);
    p.save();
    // Makes one x unit equal one device pixel at FDpiX. With 600 x 300 dpi the scale is 0.5, so
    // 600 units = 300 writer pixels = 1 inch; an OriginX of 10 mm gives 236.2 units = 118.1 writer
    // pixels = 10 mm.
    if (FDpiX != FDpiY)
        p.scale(double(FDpiY) / FDpiX, 1.0);
    p.translate(FSetup.OriginX * FDpiX / 25.4, FSetup.OriginY * FDpiY / 25.4);
    FInPage = true;
    return &p;
}

QPainter *TfrxPrintJob::Painter() const
{
    return FInPage && FCurrent ? &FCurrent->Painter : nullptr;
}

void TfrxPrintJob::EndPage()
{
    if (!FInPage)
        return;
    // Undoes the scale and translation saved in BeginPage.
    FCurrent->Painter.restore();
    ++FCurrent->Pages;
    ++FPageCount;
    FInPage = false;
}

void TfrxPrintJob::CloseSubJob()
{
    if (!FCurrent)
        return;
    // The painter must end before the writer it paints on is destroyed; flushing afterwards makes
    // the whole PDF readable from the file.
    if (FCurrent->Painter.isActive())
        FCurrent->Painter.end();
    FCurrent->Writer.reset();
    FCurrent->File.flush();
    if (FCurrent->Pages > 0)
        FDone.append(std::shared_ptr<SubJob>(FCurrent.release()));
    FCurrent.reset();
}

void TfrxPrintJob::Discard()
{
    if (FCurrent && FCurrent->Painter.isActive())
        FCurrent->Painter.end();
    FCurrent.reset();
    FDone.clear();
    FActive = false;
    FInPage = false;
}

bool TfrxPrintJob::End(QString *error)
{
    if (!FActive)
        return true;
    if (FInPage)
        EndPage();
    CloseSubJob();
    // The copy keeps the sub-jobs and their files alive while FDone is cleared.
    const QList<std::shared_ptr<SubJob>> parts = FDone;
    FDone.clear();
    FActive = false;
    auto fail = [&](const QString &what) {
        if (error)
            *error = what;
        return false;
    };
    QList<QByteArray> data;
    for (const auto &part : parts) {
        part->File.seek(0);
        data.append(part->File.readAll());
        // A PDF with at least one page is never empty, so no bytes means the file could not be
        // read.
        if (data.last().isEmpty())
            return fail(QStringLiteral("The printed pages could not be read back from the temporary file"));
    }
    if (!FFileName.isEmpty()) {
        if (data.isEmpty())
            return true;
        // BeginPage never splits the pages while a file name is set, so the first PDF holds them
        // all; a job without pages writes no file.
        return frxWritePrinterFile(FFileName, data.first(), error);
    }
    for (int i = 0; i < parts.size(); ++i) {
        QString why;
        const int id = frxCupsSubmit(FQueue, optionsFor(parts[i]->Setup, FTitle), data[i], &why);
        // Jobs already queued are cancelled, so the queue never holds part of this job.
        if (id <= 0) {
            for (int done : std::as_const(FSubmitted))
                frxCupsCancel(FQueue, done);
            FSubmitted.clear();
            return fail(why);
        }
        FSubmitted.append(id);
    }
    return true;
}

void TfrxPrintJob::Abort()
{
    Discard();
}

bool frxWritePrinterFile(const QString &fileName, const QByteArray &data, QString *error)
{
    QString why;
    if (frxWriteFileAtomic(fileName, data, &why))
        return true;
    if (error)
        *error = QStringLiteral("Cannot write \"%1\": %2").arg(fileName, why);
    return false;
}
