// Drawing prepared pages, the preview's hit test with its hyperlinks, and
// the export walk.

#include <QCoreApplication>
#include <QUrl>

#include <cmath>

#include "common/frxErrors.h"
#include "common/frxUtils.h"
#include "common/frxXML.h"
#include "platform/frxCanvas.h"
#include "platform/frxShell.h"
#include "report/model/frxBands.h"
#include "report/model/frxComponent.h"
#include "report/model/frxFrames.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPreviewPages.h"
#include "report/preview/frxPreviewPagesImpl.h"
#include "report/views/frxMemoView.h"
#include "report/views/frxPictureView.h"
#include "report/views/frxViews.h"

using namespace frxPreviewPagesImpl;

namespace {

// The device rectangle (L, T) - (R, B), right and bottom edges excluded.
QRect edgeRect(int L, int T, int R, int B)
{
    // QRect built from two corner points includes both corners, so subtracting 1 makes the right
    // and bottom edges exclusive. For example, edgeRect(0, 0, 10, 5) covers x 0..9 and y 0..4,
    // which is 10 by 5 pixels.
    return QRect(QPoint(L, T), QPoint(R - 1, B - 1));
}

// The object and all its parents up to the page are visible.
bool shown(const TfrxComponent *c, const TfrxComponent *page)
{
    // Walks up the Parent chain and stops at the page without checking the page's own Visible
    // flag. A chain that ends in a null parent before reaching the page also counts as shown.
    for (; c && c != page; c = c->Parent())
        if (!c->Visible())
            return false;
    return true;
}

// Swaps a page's left and right margins while it lives (mirrored margins of
// every second page).
class TMirror
{
public:
    // The constructor swaps and the destructor swaps back, so the margins are restored on every
    // exit from the scope, including an exception. Copying is deleted so that a copy cannot swap
    // the same page a second time.
    TMirror(TfrxReportPage *Page, bool On) : P(Page), On(On) { Swap(); }
    ~TMirror() { Swap(); }
    TMirror(const TMirror &) = delete;
    TMirror &operator=(const TMirror &) = delete;

private:
    void Swap()
    {
        if (!On)
            return;
        const double l = P->LeftMargin();
        P->SetLeftMargin(P->RightMargin());
        P->SetRightMargin(l);
    }
    TfrxReportPage *P;
    bool On;
};

// The two parts of a hint "short|long" (without a bar both are the whole).
QString shortHint(const QString &h)
{
    // For example, "Save|Saves the report" gives "Save" here and "Saves the report" from longHint.
    // Only the first bar splits, so "a|b|c" gives "a" and "b|c".
    const qsizetype bar = h.indexOf(u'|');
    return bar < 0 ? h : h.left(bar);
}

QString longHint(const QString &h)
{
    const qsizetype bar = h.indexOf(u'|');
    return bar < 0 ? h : h.mid(bar + 1);
}

// Only web and mail addresses are opened: a report must not be able to
// start programs or open local files through the desktop.
bool openableUrl(const QString &value)
{
    // Any other scheme, including file and custom schemes, gives false. A mailto address needs a
    // non-empty path, and http and https need a host. The trimmed value is parsed in strict mode,
    // so a malformed address is rejected outright.
    const QUrl url(value.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

} // namespace

// ---- Drawing --------------------------------------------------------------------------------------------

void TfrxPreviewPages::DrawPage(int Index, TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX,
                                double OffsetY)
{
    if (!Canvas)
        return;
    TfrxReportPage *page = GetPage(Index);
    if (!page)
        return;
    // Kept for the whole call, so on odd indexes (the second, fourth, … page) of a page with
    // mirrored margins, everything below reads left and right margins swapped.
    const TMirror mirror(page, page->MirrorMargins() && Index % 2 == 1);
    const bool printer = Canvas->IsPrinter();
    TfrxClipState clip;
    // On screen, drawing is clipped to the scaled paper rectangle so that objects cannot paint
    // beyond the sheet. Printing leaves the clip untouched, and the clip is restored at the end.
    if (!printer) {
        clip = Canvas->SaveClip();
        Canvas->IntersectClipRect(edgeRect(frxRound(OffsetX), frxRound(OffsetY),
                                           frxRound(page->PaperWidth() * fr01cm * ScaleX + OffsetX) - 1,
                                           frxRound(page->PaperHeight() * fr01cm * ScaleY + OffsetY) - 1));
    }
    page->SetIsPrinting(printer);
    page->Draw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    // The page itself is drawn at the raw offsets. Objects are positioned inside the printable
    // area, so the offsets then move by the left margin (the right one when mirrored) and the top
    // margin.
    OffsetX += page->LeftMargin() * fr01cm * ScaleX;
    OffsetY += page->TopMargin() * fr01cm * ScaleY;
    const int ox = frxRound(OffsetX), oy = frxRound(OffsetY);
    // A recording canvas receives every object. On other canvases, an object is skipped when its
    // box, grown by 20 device pixels on each side, does not touch the visible region.
    const bool everything = Canvas->Kind() == TfrxCanvasKind::Recording;
    // Objects whose Visibility set lacks the target (print or preview) are skipped, as are objects
    // with a hidden ancestor.
    const TfrxVisibilityType wanted = printer ? vsPrint : vsPreview;

    const QList<TfrxComponent *> all = page->AllObjects();
    for (TfrxComponent *c : all) {
        TfrxView *v = frx_cast<TfrxView>(c);
        if (!v || !frxInSet(v->Visibility(), wanted) || !shown(v, page))
            continue;
        if (!everything) {
            const double l = v->AbsLeft(), t = v->AbsTop();
            const QRect r = edgeRect(frxRound(l * ScaleX) - 20, frxRound(t * ScaleY) - 20,
                                     frxRound((l + v->Width()) * ScaleX + 20), frxRound((t + v->Height()) * ScaleY + 20));
            if (!Canvas->RectVisible(r.translated(ox, oy)))
                continue;
        }
        // Memo views get the page count, copy number and print scale just before drawing, so text
        // that depends on them is current.
        if (TfrxCustomMemoView *memo = frx_cast<TfrxCustomMemoView>(v)) {
            memo->SetTotalPages(GetCount());
            memo->SetCopyNo(FCopyNo);
            memo->SetPrintScale(FPrintScale);
        }
        // The printing flag is set only around this object's own Draw and cleared right after; the
        // page's flag is handled the same way around the whole loop.
        v->SetIsPrinting(printer);
        v->Draw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
        v->SetIsPrinting(false);
    }
    page->SetIsPrinting(false);
    if (!printer)
        Canvas->RestoreClip(clip);
}

// ---- The preview's hit test ------------------------------------------------------------------------------

void TfrxPreviewPages::ObjectOver(int Index, int X, int Y, int Button, std::uint8_t Shift, double Scale,
                                  double OffsetX, double OffsetY, std::int16_t &Cursor, TfrxMouseEvent MouseEvent)
{
    // No hit test is done while the engine is running or for an index outside the prepared pages.
    if (Index < 0 || Index >= GetCount() || EngineRunning())
        return;
    TfrxReportPage *page = GetPage(Index);
    if (!page)
        return;
    const bool mirrored = page->MirrorMargins() && Index % 2 == 1;
    // The page is not swapped here as it is in DrawPage, so the mirrored case reads RightMargin
    // directly. This gives the same object offset that drawing used.
    OffsetX += (mirrored ? page->RightMargin() : page->LeftMargin()) * fr01cm * Scale;
    OffsetY += page->TopMargin() * fr01cm * Scale;
    const int ox = frxRound(OffsetX), oy = frxRound(OffsetY);
    // Both progress lines (link and hint) are cleared first, so they stay empty unless an object
    // under the mouse sets them again.
    if (FReport) {
        FReport->SetProgressMessage(QString(), false);
        FReport->SetProgressMessage(QString(), true);
    }
    const bool reportHints = FPreview && FPreview->UseReportHints();
    // Tests the component's box, scaled by Scale and shifted by the margin offsets, against the
    // mouse point, with the right and bottom edges excluded.
    auto under = [&](const TfrxComponent *c) {
        const double l = c->AbsLeft(), t = c->AbsTop();
        const QRect r = edgeRect(frxRound(l * Scale), frxRound(t * Scale), frxRound((l + c->Width()) * Scale),
                                 frxRound((t + c->Height()) * Scale));
        return r.translated(ox, oy).contains(X, Y);
    };
    auto drillHeader = [](TfrxComponent *c) -> TfrxGroupHeader * {
        TfrxGroupHeader *g = frx_cast<TfrxGroupHeader>(c);
        return g && g->DrillDown() ? g : nullptr;
    };

    bool refresh = false;
    TfrxGroupHeader *drill = nullptr;
    TfrxView *hit = nullptr;
    const QList<TfrxComponent *> all = page->AllObjects();
    // Walks from the last object to the first so that the topmost one is met first; the loop ends
    // at the first view under the mouse. Non-view components are checked only as drill-down
    // headers. Each view passed before the hit hides the hint when report hints are on.
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        TfrxComponent *c = all[i];
        const bool isUnder = under(c);
        if (isUnder && drillHeader(c))
            drill = drillHeader(c);
        TfrxView *v = frx_cast<TfrxView>(c);
        if (!v)
            continue;
        if (!isUnder) {
            if (v->ShowHint() && reportHints)
                FPreview->HideHint();
            continue;
        }
        hit = v;
        // FLastObjectOver persists between calls, so enter fires once per object rather than on
        // every move. The previous object always gets its leave event before the new one gets
        // enter.
        if (FLastObjectOver && FLastObjectOver != v && FReport)
            FReport->DoMouseLeave(FLastObjectOver, refresh);
        if (FLastObjectOver != v) {
            if (FReport)
                FReport->DoMouseEnter(v, refresh);
            FLastObjectOver = v;
        }
        // A view inside a drill-down group header also marks that header. The click then toggles
        // the group instead of following the view's hyperlink.
        if (TfrxGroupHeader *g = drillHeader(v->Parent()))
            drill = g;
        if (v->Cursor() != crDefault)
            Cursor = v->Cursor();
        const QString link = v->Hyperlink()->Value;
        if (!link.isEmpty()) {
            if (FReport)
                FReport->SetProgressMessage(link, false);
            // A hyperlink switches to the hand cursor only when the view has no cursor of its own.
            if (v->Cursor() == crDefault)
                Cursor = crHandPoint;
        }
        // The long part of the hint goes to the progress line and the short part is shown at the
        // mouse point.
        if (!v->Hint().isEmpty() && v->ShowHint() && reportHints) {
            if (FReport)
                FReport->SetProgressMessage(longHint(v->Hint()), true);
            FPreview->ShowHint(shortHint(v->Hint()), X, Y);
        }
        v->DoMouseMove(X, Y);
        if (MouseEvent == meMouseUp && FReport)
            FReport->DoMouseUp(v, X, Y, Button, Shift, refresh);

        if (MouseEvent == meClick || MouseEvent == meDbClick) {
            // Click handlers run on clicks only, not on every move of the mouse.
            bool modified = false;
            if (FReport)
                FReport->DoPreviewClick(v, Button, Shift, modified, MouseEvent == meDbClick);
            v->DoMouseClick(MouseEvent == meDbClick);
            // Hyperlinks are followed only when no drill-down header is under the mouse, so a
            // header click never also opens a link.
            if (!drill) {
                const TfrxHyperlink *h = v->Hyperlink();
                switch (h->Kind) {
                case hkURL:
                    if (openableUrl(h->Value))
                        frxOpenUrl(QUrl(h->Value.trimmed()));
                    break;
                case hkAnchor:
                    if (const TfrxXMLItem *a = FindAnchor(h->Value); a && FPreview) {
                        int anchorPage = 0, anchorTop = 0;
                        // When an attribute cannot be read, its value stays 0 and the preview
                        // still moves.
                        try {
                            anchorPage = a->Prop(QStringLiteral("page")).toInt();
                            anchorTop = a->Prop(QStringLiteral("top")).toInt();
                        } catch (const EfrxError &) {
                        }
                        FPreview->SetPosition(ShiftedNumber(anchorPage, 1), anchorTop);
                    }
                    break;
                case hkPageNumber: {
                    bool ok = false;
                    // The value must be a whole integer once trimmed; anything else leaves the
                    // page as it is.
                    const int n = h->Value.trimmed().toInt(&ok);
                    if (ok && FPreview)
                        FPreview->SetPageNo(n);
                    break;
                }
                case hkDetailReport:
                case hkDetailPage:
                    if (FPreview)
                        FPreview->OpenDetail(v);
                    break;
                case hkCustom: break;
                }
            }
            // ModifyPage takes the page out of the cache. Nulling page and hit keeps the leave
            // handling and OnMouseOverObject below from touching it, and the remembered object is
            // forgotten.
            if (modified) {
                ModifyPage(Index, page); // the page leaves the cache: not used below
                page = nullptr;
                hit = nullptr;
                if (FPreview)
                    FPreview->RepaintWorkspace();
                FLastObjectOver = nullptr;
            }
        }
        // OnMouseOverObject runs for moves and mouse-ups, and for clicks only when a drill-down
        // header is under the mouse.
        if ((MouseEvent != meClick && MouseEvent != meDbClick) || drill) {
            if (FReport && FReport->OnMouseOverObject && hit) {
                bool modified = false;
                FReport->OnMouseOverObject(hit, Button, Shift, modified);
            }
        }
        break;
    }

    // When no view was hit, the previous object gets its leave event. This is skipped when a
    // modification dropped the page.
    if (!hit && page && FLastObjectOver) {
        if (FReport)
            FReport->DoMouseLeave(FLastObjectOver, refresh);
        FLastObjectOver = nullptr;
    }
    if (refresh && FPreview)
        FPreview->RepaintWorkspace();
    // A drill-down header always forces the hand cursor. Only a left click (Button 1) toggles the
    // group, by its drill name.
    if (drill) {
        Cursor = crHandPoint;
        if (MouseEvent == meClick && Button == 1) {
            const QString name = drill->DrillName();
            FLastObjectOver = nullptr;
            if (FPreview)
                FPreview->ToggleDrillDown(name);
        }
    }
}

// ---- Export -----------------------------------------------------------------------------------------------

bool TfrxPreviewPages::Export(TfrxCustomExportFilter *Filter)
{
    if (!Filter)
        return false;
    // The copy number is reset, and the filter receives the creation time and report before its
    // dialog runs. Cancelling the dialog returns false before anything is started.
    FCopyNo = 0;
    Filter->CreationTime = frxNowDateTime();
    Filter->Report = FReport;
    if (Filter->ShowDialog && !Filter->ShowModal())
        return false;

    bool locked = false;
    bool progress = false;
    bool result = true;
    try {
        // With CurPage, only the current preview page is exported, or page 1 when there is no
        // preview. Otherwise the filter's page-number text is used. An empty parsed list means
        // every page, and entries outside 1..count are dropped. For example, "2" and "5" with
        // three pages give index 1 only.
        const QString numbers = Filter->CurPage ? QString::number(FPreview ? CurPreviewPage : 1) : Filter->PageNumbers;
        QStringList list;
        frxParsePageNumbers(numbers, list, GetCount());
        QList<int> pages;
        if (list.isEmpty()) {
            for (int i = 0; i < GetCount(); ++i)
                pages.append(i);
        } else {
            for (const QString &n : list) {
                const int i = n.toInt() - 1;
                if (i >= 0 && i < GetCount())
                    pages.append(i);
            }
        }
        // A filter that refuses to start ends the export before the preview is locked or progress
        // is started, so nothing needs undoing.
        if (!Filter->Start())
            return false;
        if (FPreview) {
            FPreview->Lock();
            locked = true;
        }
        if (Filter->ShowProgress && FReport) {
            FReport->InternalOnProgressStart(ptExporting);
            progress = true;
        }
        // Unless the engine runs thread-safe, pending events are processed after each page.
        const bool threadSafe = FReport && FReport->EngineOptions()->EnableThreadSafe;
        for (qsizetype k = 0; k < pages.size(); ++k) {
            if (FReport && FReport->Terminated())
                break;
            const int i = pages[k];
            TfrxReportPage *page = GetPage(i);
            if (!page)
                continue;
            Filter->StartPage(page, i);

            // A picture view stands in for the page background: printable size, page color, frame,
            // and the back picture when that is visible. It is exported before the bands so
            // filters receive it first.
            TfrxPictureView background(nullptr);
            background.SetName(QStringLiteral("_pagebackground"));
            background.SetBounds(0, 0, page->PrintableWidth(), page->PrintableHeight());
            background.SetColor(page->Color());
            background.SetFrame(page->Frame());
            if (const TfrxPicture *pic = page->BackPicture(); pic && page->BackPictureVisible())
                background.SetPicture(*pic);
            Filter->ExportObject(&background);

            for (TfrxComponent *c : page->Objects()) {
                TfrxBand *band = frx_cast<TfrxBand>(c);
                if (!band)
                    continue;
                // With suppression, a page header is kept only on the first prepared page and a
                // footer only on the last. The test uses the index among all pages, not the
                // position in the export list.
                if (Filter->SuppressPageHeadersFooters &&
                    ((frx_cast<TfrxPageHeader>(band) && i > 0) || (frx_cast<TfrxPageFooter>(band) && i < GetCount() - 1)))
                    continue;
                if (Filter->DataOnly && !frx_cast<TfrxDataBand>(band))
                    continue;
                Filter->ExportObject(band);
                for (TfrxComponent *o : band->AllObjects()) {
                    const TfrxView *v = frx_cast<TfrxView>(o);
                    // Non-view components are always passed to the filter; views must include
                    // export in their visibility.
                    if (v && !frxInSet(v->Visibility(), vsExport))
                        continue;
                    Filter->ExportObject(o);
                }
            }
            Filter->FinishPage(page, i);
            // Progress is reported as i + 1, the 1-based number of the page just exported.
            if (progress)
                FReport->InternalOnProgress(ptExporting, i + 1);
            if (!threadSafe)
                QCoreApplication::processEvents();
        }
        Filter->Finish();
    } catch (const std::exception &e) {
        result = false;
        if (FReport) {
            const EfrxError *fe = dynamic_cast<const EfrxError *>(&e);
            FReport->AddError(fe ? fe->Message() : QString::fromUtf8(e.what()));
        }
    }
    if (progress)
        FReport->InternalOnProgressStop(ptExporting);
    if (locked)
        FPreview->Unlock();
    if (!result && FReport)
        FReport->ReportErrors();
    return result;
}
