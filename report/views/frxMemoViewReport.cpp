// The parts of the report object that text objects use: the published
// current value, the report's styles and the layout object each report keeps
// for its text objects. Kept apart from frxMemoView.cpp, whose other includes
// do not mix with the report's headers.
#include <QVariant>

#include "report/model/frxReport.h"
#include "report/model/frxStyles.h"
#include "report/views/frxGraphicUtils.h"

void frxSetReportDrawText(const TfrxComponent *Report, TfrxDrawText *DrawText);

namespace {

// The text layout object of one report's text objects, attached while the
// report lives: measuring in one report never waits for another's.
class TfrxReportDrawTextPart : public TfrxReportPart
{
public:
    explicit TfrxReportDrawTextPart(const TfrxComponent *Report) : FReport(Report)
    {
        frxSetReportDrawText(FReport, &FDrawText);
    }
    ~TfrxReportDrawTextPart() override { frxSetReportDrawText(FReport, nullptr); }

private:
    const TfrxComponent *FReport;
    TfrxDrawText FDrawText;
};

} // namespace

void frxMemoAddReportPart()
{
    frxReportServices().AddPartMaker(QStringLiteral("TfrxDrawText"), [](TfrxReport *report) {
        return std::unique_ptr<TfrxReportPart>(new TfrxReportDrawTextPart(report));
    });
}

void frxMemoPublishReportValue(TfrxComponent *Report, const QVariant &Value)
{
    if (TfrxReport *report = frx_cast<TfrxReport>(Report))
        report->LocalValue = Value;
}

bool frxMemoFindReportStyle(TfrxComponent *Report, const QString &Name, TColor &Color, const TFont *&Font,
                            const TfrxFrame *&Frame)
{
    const TfrxReport *report = frx_cast<TfrxReport>(Report);
    if (!report || !report->Styles())
        return false;
    const TfrxStyleItem *item = report->Styles()->Find(Name);
    if (!item)
        return false;
    Color = item->Color;
    Font = item->Font();
    Frame = item->Frame();
    return true;
}
