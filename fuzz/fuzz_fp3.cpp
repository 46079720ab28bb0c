// Prepared report files (fp3): loaded into the store of prepared pages as a
// preview loads them, every page rebuilt (GetPage), measured and drawn onto a
// small image as a preview and as a printer draws it, the outline walked,
// each page hit-tested with the mouse passing over it and clicking, pages
// edited as the preview edits them, and the store saved to memory, that
// loaded again and saved again, which must give the same bytes.
//
// The file cache is on with a page cache of two pages, so pages leave memory
// and are read back while the input is used; inputs of odd length keep the
// picture cache in temporary-file segments, even ones in memory.
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

#include "common/frxErrors.h"
#include "fuzz/frxFuzz.h"
#include "platform/frxCanvasQt.h"
#include "platform/frxShell.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPreviewPages.h"

namespace {

// Enough pages to cycle the page cache many times; a file of thousands of
// tiny pages adds nothing but time per input.
constexpr int kMaxPagesUsed = 64;

TfrxPreviewPages *storeOf(TfrxReport &r, bool picturesInFile)
{
    r.EngineOptions()->NewSilentMode = simSilent;
    r.EngineOptions()->UseFileCache = true;
    r.PreviewOptions()->PagesInCache = 2;
    r.PreviewOptions()->PictureCacheInFile = picturesInFile;
    auto *pages = dynamic_cast<TfrxPreviewPages *>(r.PreviewPages());
    if (pages) {
        pages->Initialize(); // takes the picture cache's place from the options
        // A preview that hears of hints and hyperlinks and does nothing.
        static TfrxPreviewPagesClient preview;
        pages->SetPreview(&preview);
    }
    return pages;
}

void useEveryPage(TfrxPreviewPages *pages)
{
    const int count = pages->GetCount();
    for (int i = 0; i < count; ++i)
        pages->GetPageSize(i);
    for (int i = 0; i < count && i < kMaxPagesUsed; ++i) {
        if (TfrxReportPage *page = pages->GetPage(i))
            page->AllObjects();
        // As frx render draws: a PNG through the preview's canvas, a PDF
        // through a printer canvas (print-only objects, no culling), both
        // shrunk to a small image.
        TfrxImageCanvas canvas(64, 96, 24, 24);
        pages->DrawPage(i, &canvas, 0.1, 0.1, 0, 0);
        canvas.Image();
        QImage paper(64, 96, QImage::Format_RGB32);
        QPainter painter(&paper);
        TfrxPainterCanvas printer(&painter, 600, 600, TfrxCanvasKind::Printer);
        pages->DrawPage(i, &printer, 0.1, 0.1, 0, 0);
        // The mouse passes over the page and clicks: hyperlinks are followed
        // (links to the web go nowhere).
        std::int16_t cursor = 0;
        for (int xy = 0; xy < 800; xy += 100) {
            pages->ObjectOver(i, xy, xy, 0, 0, 1, 0, 0, cursor, meMouseMove);
            pages->ObjectOver(i, xy, xy, 0, 0, 1, 0, 0, cursor, meClick);
        }
    }
    TfrxCustomOutline *outline = pages->Outline();
    outline->LevelRoot();
    for (int i = 0; i < outline->GetCount() && i < kMaxPagesUsed; ++i) {
        QString text;
        int page = 0, top = 0;
        outline->GetItem(i, text, page, top);
    }
}

// The edits a preview makes: a page changed and written back whole, a page
// added and one deleted, and the pages of another prepared report (the same
// file, loaded fully) appended with their anchors and outline.
void editPages(TfrxPreviewPages *pages, TfrxReport &other, const QByteArray &bytes, bool picturesInFile)
{
    const int count = pages->GetCount();
    if (count == 0)
        return;
    pages->ModifyPage(count - 1, pages->GetPage(count - 1));
    pages->AddEmptyPage(0);
    pages->DeletePage(count / 2);
    TfrxPreviewPages *otherPages = storeOf(other, picturesInFile);
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    otherPages->LoadFromStream(&in, false);
    if (otherPages->GetCount() <= kMaxPagesUsed)
        pages->AddFrom(&other);
}

} // namespace

FRX_FUZZ_TARGET(fp3)
{
    static const TfrxUrlOpener noBrowser = frxSetUrlOpener([](const QUrl &) { return true; });
    const bool picturesInFile = Size % 2 == 1;
    QByteArray saved;
    {
        TfrxReport r;
        TfrxPreviewPages *pages = storeOf(r, picturesInFile);
        if (!pages)
            return;
        // Partial loading: pages marked unloadable stay in the input until
        // they are asked for, as they stay in a file.
        QBuffer in;
        in.setData(frxFuzzBytes(Data, Size));
        in.open(QIODevice::ReadOnly);
        pages->LoadFromStream(&in, true);
        useEveryPage(pages);
        TfrxReport other;
        editPages(pages, other, frxFuzzBytes(Data, Size), picturesInFile);
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        try {
            pages->SaveToStream(&out);
        } catch (const EfrxError &) {
            return; // a refused save is an answer too
        }
        saved = out.data();
    }
    TfrxReport again;
    TfrxPreviewPages *pages = storeOf(again, picturesInFile);
    QBuffer in;
    in.setData(saved);
    in.open(QIODevice::ReadOnly);
    pages->LoadFromStream(&in, false);
    if (pages->GetCount() > 0)
        pages->GetPage(0);
    // What was saved once is saved again unchanged: nothing is lost or
    // altered by a load and a save (the unloadable marks aside, which only
    // partial loading keeps).
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    pages->SaveToStream(&out);
    if (out.data() != QByteArray(saved).replace(" ld=\"0\"", "")) {
        std::fprintf(stderr, "fuzz_fp3: a saved file changed when loaded and saved again\n--- saved\n%s\n--- again\n%s\n",
                     saved.constData(), out.data().constData());
        std::abort();
    }
}
