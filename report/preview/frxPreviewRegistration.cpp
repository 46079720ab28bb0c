/*
 * Installs the factory through which the report services create a TfrxPreviewPages store for a
 * report.
 */
#include "report/model/frxReport.h"
#include "report/preview/frxPreviewPages.h"

void frxRegisterPreviewPages()
{
    frxReportServices().CreatePreviewPages = [](TfrxReport *Report) -> std::unique_ptr<TfrxReportPreviewPages> {
        return std::make_unique<TfrxPreviewPages>(Report);
    };
}
