#include "frxPictureView.h"
#include "frxSubreport.h"
#include "frxViews.h"

void frxRegisterViewClasses()
{
    frxRegisterFrameClasses();
    TfrxClassRegistry &r = TfrxClassRegistry::Instance();
    r.Register(TfrxPictureView::StaticClassInfo());
    r.Register(TfrxShapeView::StaticClassInfo());
    r.Register(TfrxLineView::StaticClassInfo());
    r.Register(TfrxCustomLineView::StaticClassInfo());
    r.Register(TfrxSubreport::StaticClassInfo());
}
