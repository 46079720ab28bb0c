// The parts of the report object that text objects use: the published
// current value and the report's styles. Kept apart from frxMemoView.cpp,
// whose other includes do not mix with the report's headers.
#include <QVariant>

#include "frxReport.h"
#include "frxReportCollections.h"

void frxMemoPublishReportValue(TfrxComponent *Report, const QVariant &Value)
{
    if (TfrxReport *report = frx_cast<TfrxReport>(Report))
        report->LocalValue = Value;
}

bool frxMemoFindReportStyle(TfrxComponent *Report, const QString &Name, TColor &Color, const TFont *&Font)
{
    const TfrxReport *report = frx_cast<TfrxReport>(Report);
    if (!report || !report->Styles())
        return false;
    const TfrxStyleItem *item = report->Styles()->Find(Name);
    if (!item)
        return false;
    Color = item->Color;
    Font = item->Font();
    return true;
}
