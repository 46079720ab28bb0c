// Printing the prepared pages. The print dialog and the print run (printer
// selection, page lists, copies, the print modes) are a subsystem of their
// own that is not part of this program yet; until it is, printing reports
// that it is not available, as the report object does when the whole store
// is missing.

#include "report/model/frxReport.h"
#include "report/preview/frxPreviewPages.h"

bool TfrxPreviewPages::Print()
{
    if (FReport) {
        FReport->ClearErrors();
        FReport->AddError(QStringLiteral("The print run is not available"));
        FReport->ReportErrors();
    }
    return false;
}
