#include "frxRegistration.h"

#include <mutex>

#include "frxPages.h"
#include "frxReport.h"
#include "report/views/frxMemoView.h"
#include "report/views/frxViews.h"

void frxRegisterReportClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // One line per subsystem, each calling that subsystem's own
        // registration function (declared in its header).
        frxRegisterPageAndBandClasses();
        frxRegisterReportClass();
        frxRegisterViewClasses();
        frxRegisterMemoClasses();
    });
}
