/*
 * Writes the chosen prepared pages into one PDF file. frxExportPdf checks the page store and every
 * index first, then tries the document's own writer. Only when that writer reports an unsupported
 * drawing does it start the whole file again with Qt's painter. Both writers build the file in a
 * QSaveFile, cancel it on every failure and commit it only at the end. Pages rebuilt just for the
 * export are released after they are drawn.
 */
#include "report/preview/frxPDFExport.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <exception>

#include "common/frxErrors.h"
#include "platform/frxCanvasQt.h"
#include "report/preview/frxPDFWriter.h"
#include "report/model/frxPages.h"
#include "report/preview/frxPreviewPages.h"

namespace {

// Device resolution of the PDF canvas: fine enough that text positions and
// hairlines land where a printer puts them.
constexpr int kPdfDpi = 600;
// Endless pages can be long, but a side beyond 5 m is a broken page.
constexpr double kMaxPdfSideMM = 5000;

// A missing page counts as 210 x 297 mm. Each side must lie between 1 and 5000 mm, and NaN fails
// every comparison. For example, an endless page at index 2 that is 210 x 6000 mm fails with "page
// 3 is 210 x 6000 mm".
bool paperOf(TfrxPreviewPages *Pages, int Index, QSizeF &MM, QString &Why)
{
    const TfrxReportPage *page = Pages->GetPage(Index);
    MM = page ? QSizeF(page->PaperWidth(), page->PaperHeight()) : QSizeF(210, 297);
    if (MM.width() >= 1 && MM.height() >= 1 && MM.width() <= kMaxPdfSideMM && MM.height() <= kMaxPdfSideMM)
        return true;
    Why = QStringLiteral("page %1 is %2 x %3 mm; that is not a paper size a PDF page can have")
              .arg(Index + 1)
              .arg(MM.width())
              .arg(MM.height());
    return false;
}

// Unsupported is returned with the file already cancelled, so the caller can write it again
// another way.
enum class TDirect { Written, Failed, Unsupported };

// The document's own PDF writer: page contents straight from the canvas.
TDirect writeDirect(TfrxPreviewPages *Pages, const QList<int> &indexes, const QString &FileName, QString &Why)
{
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly)) {
        Why = file.errorString();
        return TDirect::Failed;
    }
    // Pages the preview had rebuilt stay; those rebuilt for the export go
    // as soon as they are written.
    const QList<int> cached = Pages->CachedPages();
    try {
        // Built inside the try, so errors from its construction or from any page's drawing reach
        // the catch blocks below.
        TfrxPdfDocument doc(&file, kPdfDpi);
        for (const int index : indexes) {
            QSizeF mm;
            if (!paperOf(Pages, index, mm, Why)) {
                file.cancelWriting();
                return TDirect::Failed;
            }
            TfrxCanvas *canvas = doc.BeginPage(mm.width(), mm.height());
            // Both scale factors are 600 / 96 = 6.25, with no offset.
            Pages->DrawPage(index, canvas, kPdfDpi / 96.0, kPdfDpi / 96.0, 0, 0);
            doc.EndPage();
            if (!cached.contains(index))
                Pages->ReleasePage(index);
            // Checked after every page, so pages that follow are not drawn in vain once the
            // painter route is certain.
            if (doc.Unsupported()) {
                file.cancelWriting();
                return TDirect::Unsupported;
            }
        }
        // Finish writes the fonts, resources and cross-reference table, and fails when any earlier
        // write to the file failed.
        if (!doc.Finish(Why)) {
            file.cancelWriting();
            return TDirect::Failed;
        }
    } catch (const EfrxError &e) {
        Why = e.Message();
        file.cancelWriting();
        return TDirect::Failed;
    } catch (const std::exception &e) {
        Why = QString::fromUtf8(e.what());
        file.cancelWriting();
        return TDirect::Failed;
    }
    // Only the commit replaces the target; until then it stays as it was.
    if (!file.commit()) {
        Why = file.errorString();
        return TDirect::Failed;
    }
    return TDirect::Written;
}

// Qt's PDF engine under the painter canvas: everything a canvas can draw.
bool writeWithPainter(TfrxPreviewPages *Pages, const QList<int> &indexes, const QString &FileName, QString &Why)
{
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly)) {
        Why = file.errorString();
        return false;
    }
    // Declared after the file so that they are gone before it: an early
    // return ends the painting and the unfinished temporary file is removed.
    QPdfWriter writer(&file);
    writer.setResolution(kPdfDpi);
    writer.setCreator(QStringLiteral("frx"));
    QPainter painter;
    const QList<int> cached = Pages->CachedPages();
    try {
        for (qsizetype k = 0; k < indexes.size(); ++k) {
            QSizeF mm;
            if (!paperOf(Pages, indexes[k], mm, Why)) {
                if (painter.isActive())
                    painter.end();
                file.cancelWriting();
                return false;
            }
            writer.setPageLayout(
                QPageLayout(QPageSize(mm, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()));
            // The first page starts the painter with the layout set just above. Later pages open
            // with newPage, which takes that page's own size.
            if (k == 0 ? !painter.begin(&writer) : !writer.newPage()) {
                Why = QStringLiteral("the PDF document cannot be started");
                if (painter.isActive())
                    painter.end();
                file.cancelWriting();
                return false;
            }
            // A canvas is made for each page on the one painter that runs across all pages.
            TfrxPainterCanvas canvas(&painter, kPdfDpi, kPdfDpi, TfrxCanvasKind::Printer);
            Pages->DrawPage(indexes[k], &canvas, kPdfDpi / 96.0, kPdfDpi / 96.0, 0, 0);
            if (!cached.contains(indexes[k]))
                Pages->ReleasePage(indexes[k]);
        }
    } catch (const EfrxError &e) {
        Why = e.Message();
        if (painter.isActive())
            painter.end();
        file.cancelWriting();
        return false;
    } catch (const std::exception &e) {
        Why = QString::fromUtf8(e.what());
        if (painter.isActive())
            painter.end();
        file.cancelWriting();
        return false;
    }
    // Ending the painter completes the PDF; a failure here still cancels the file.
    if (!painter.end()) {
        Why = QStringLiteral("the PDF document cannot be finished");
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        Why = file.errorString();
        return false;
    }
    return true;
}

} // namespace

bool frxExportPdf(TfrxPreviewPages *Pages, const QList<int> &PageIndexes, const QString &FileName, QString &Why)
{
    if (!Pages) {
        Why = QStringLiteral("there are no prepared pages");
        return false;
    }
    const int count = Pages->GetCount();
    // An empty list stands for every page, in store order. A store with no pages then gives the
    // "no pages" error.
    QList<int> indexes = PageIndexes;
    if (indexes.isEmpty())
        for (int i = 0; i < count; ++i)
            indexes << i;
    if (indexes.isEmpty()) {
        Why = QStringLiteral("the prepared report has no pages");
        return false;
    }
    for (const int i : indexes)
        if (i < 0 || i >= count) {
            // Shown 1-based: index 5 in a three-page store reads "there is no page 6 (the report
            // has 3)".
            Why = QStringLiteral("there is no page %1 (the report has %2)").arg(i + 1).arg(count);
            return false;
        }
    switch (writeDirect(Pages, indexes, FileName, Why)) {
    case TDirect::Written: return true;
    // A real failure of the own writer ends the export; only Unsupported falls through to the
    // painter.
    case TDirect::Failed: return false;
    case TDirect::Unsupported: break;
    }
    // Cleared so that Why carries only the painter route's own failure, if there is one.
    Why.clear();
    return writeWithPainter(Pages, indexes, FileName, Why);
}
