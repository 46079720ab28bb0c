// Printing the prepared pages: the store as the page source of a print run
// (frxPrintRun.h), behind the check that a printer exists at all.

#include "common/frxRes.h"
#include "common/frxUtils.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPreviewPages.h"
#include "report/preview/frxPrintRun.h"
#include "report/print/frxPrinter.h"

#include <functional>

namespace {

class TfrxStorePrintSource : public TfrxPrintSource
{
public:
    TfrxStorePrintSource(TfrxPreviewPages *Pages, std::function<void()> ClearCache)
        : FPages(Pages), FClearCache(std::move(ClearCache))
    {
    }
    int Count() override { return FPages->GetCount(); }
    TfrxReportPage *Page(int Index) override { return FPages->GetPage(Index); }
    void DrawPage(int Index, TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX,
                  double OffsetY) override
    {
        FPages->DrawPage(Index, Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    }
    void ClearPageCache() override { FClearCache(); }
    void SetCopyNo(int Value) override { FPages->SetCopyNo(Value); }
    void SetPrintScale(double Value) override { FPages->SetPrintScale(Value); }
    void Lock() override
    {
        if (TfrxPreviewPagesClient *p = FPages->Preview()) {
            p->Lock();
            p->RepaintWorkspace();
        }
    }
    void Unlock() override
    {
        if (TfrxPreviewPagesClient *p = FPages->Preview())
            p->Unlock();
    }
    int CurPreviewPage() const override { return FPages->CurPreviewPage > 0 ? FPages->CurPreviewPage : 1; }

private:
    TfrxPreviewPages *FPages;
    std::function<void()> FClearCache;
};

} // namespace

bool TfrxPreviewPages::Print()
{
    if (!frxPrinters().HasPhysicalPrinters()) {
        const QString text = frxResources().Get(QStringLiteral("clNoPrinters"));
        if (FReport) {
            FReport->ClearErrors();
            FReport->AddError(text);
        }
        frxErrorMsg(text);
        return false;
    }
    FPrintScale = 1;
    // No dot-matrix export filter is installed in this program, so a
    // dot-matrix report prints as any other.
    if (!FReport)
        return false;
    TfrxStorePrintSource source(this, [this] { ClearPageCache(); });
    return frxPrintReport(FReport, source);
}
