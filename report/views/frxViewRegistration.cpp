/*
 * Adds the class information of the picture, shape, line, custom line and subreport views to the
 * shared class registry.
 */
#include "report/views/frxPictureView.h"
#include "report/views/frxSubreport.h"
#include "report/views/frxViews.h"

void frxRegisterViewClasses()
{
    TfrxClassRegistry &r = TfrxClassRegistry::Instance();
    r.Register(TfrxPictureView::StaticClassInfo());
    r.Register(TfrxShapeView::StaticClassInfo());
    r.Register(TfrxLineView::StaticClassInfo());
    r.Register(TfrxCustomLineView::StaticClassInfo());
    r.Register(TfrxSubreport::StaticClassInfo());
}
