// Report files: load, save again and load that, then draw every page of
// what was loaded onto a small image canvas.
#include <QBuffer>

#include "fuzz/frxFuzz.h"
#include "platform/frxCanvasQt.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"

namespace {

void loadFrom(TfrxReport &r, const QByteArray &bytes)
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    r.LoadFromStream(&b);
}

void drawPages(TfrxReport &r)
{
    for (TfrxComponent *c : r.Objects()) {
        TfrxReportPage *page = frx_cast<TfrxReportPage>(c);
        if (!page)
            continue;
        // A small image whatever the paper: the drawing code still meets the
        // file's coordinates, scaled.
        TfrxImageCanvas canvas(128, 128, 24, 24);
        const double scale = 0.25;
        page->Draw(&canvas, scale, scale, 0, 0);
        for (TfrxComponent *o : page->AllObjects())
            if (TfrxReportComponent *rc = frx_cast<TfrxReportComponent>(o))
                rc->Draw(&canvas, scale, scale, 2, 2);
        canvas.Image();
    }
}

} // namespace

FRX_FUZZ_TARGET(report_file)
{
    TfrxReport r;
    r.EngineOptions()->NewSilentMode = simSilent;
    loadFrom(r, frxFuzzBytes(Data, Size));
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    try {
        r.SaveToStream(&out);
    } catch (const EfrxError &) {
        return; // a refused save is an answer too
    }
    TfrxReport again;
    again.EngineOptions()->NewSilentMode = simSilent;
    loadFrom(again, out.data());
    drawPages(r);
}
