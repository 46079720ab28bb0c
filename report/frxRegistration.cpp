#include "report/frxRegistration.h"

#include <mutex>

#include "report/engine/frxEngine.h"
#include "report/engine/frxReportRTTI.h"
#include "report/engine/frxReportScript.h"
#include "report/model/frxDataSets.h"
#include "report/model/frxFrames.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPreviewForm.h"
#include "report/preview/frxPreviewPages.h"
#include "report/preview/frxProgress.h"
#include "report/views/frxMemoView.h"
#include "report/views/frxViews.h"
#include "script/fs_isysrtti.h"

void frxRegisterReportClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // One line per subsystem, each calling that subsystem's own
        // registration function (declared in its header).
        frxRegisterFrameClasses();
        frxRegisterPageAndBandClasses();
        frxRegisterReportClass();
        frxRegisterDataSetClasses();
        frxRegisterViewClasses();
        frxRegisterMemoClasses();
        frxRegisterReportScript();
        frxRegisterEngine();
        frxRegisterReportRTTI();
        frxRegisterPreviewPages();
        frxRegisterProgressWindow();
        frxRegisterPreviewWindow();
        // The script languages and the function library every report script receives.
        fsRegisterScriptLibrary();
    });
}
