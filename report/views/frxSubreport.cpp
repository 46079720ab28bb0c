/*
 * Implements the subreport view, which links to a report page in both directions and draws itself
 * as a labelled box. SetPage refuses a page among the view's own parents and replaces any old link
 * with the new one. Unlink undoes both sides of the link, and Notification drops the pointer when
 * the page is removed.
 */
#include "report/views/frxSubreport.h"

#include "common/frxRes.h"
#include "platform/frxCanvas.h"
#include "report/model/frxPages.h"

FRX_IMPLEMENT_COMPONENT(TfrxSubreport, TfrxView)
void TfrxSubreport::DeclareProperties(TfrxDeclare<TfrxSubreport> &d)
{
    using S = TfrxSubreport;
    // Page is stored as a reference to a TfrxReportPage; a component of another class reaches
    // SetPage as the result of frx_cast.
    d.Ref("Page", &S::Page, [](S &s, TfrxComponent *c) { s.SetPage(frx_cast<TfrxReportPage>(c)); },
          &TfrxReportPage::StaticClassInfo());
    d.Bool("PrintOnParent", &S::PrintOnParent, &S::SetPrintOnParent).Default(false);
}

TfrxSubreport::TfrxSubreport(TfrxComponent *AOwner) : TfrxView(AOwner)
{
    Frame()->SetTyp(frxAllFrameTypes);
    TFont f;
    f.SetName(QStringLiteral("Tahoma"));
    f.SetSize(8);
    SetFont(&f);
    SetColor(clSilver);
    SetComponentStyle(ComponentStyle() & ~frxBit(csPreviewVisible));
}

TfrxSubreport::~TfrxSubreport()
{
    // Unlinking removes the notification hook and clears the page's SubReport when it points here.
    Unlink();
}

void TfrxSubreport::Unlink()
{
    // With no page there is nothing to undo, so Unlink can run more than once.
    if (!FPage)
        return;
    FPage->RemoveFreeNotification(this);
    // A page being destroyed is a page no more: only its component part is
    // asked (a subreport lying on the page it shows goes with that page).
    if (!FPage->IsDestroying() && FPage->SubReport() == this)
        FPage->SetSubReport(nullptr);
    FPage = nullptr;
}

void TfrxSubreport::SetPage(TfrxReportPage *Value)
{
    // The same page again changes nothing and registers nothing twice.
    if (FPage == Value)
        return;
    // A subreport shows another page: never the one it lies on.
    for (const TfrxComponent *p = Parent(); Value && p; p = p->Parent())
        if (p == Value)
            throw EfrxError(QStringLiteral("%1 cannot show %2, the page it lies on").arg(Name(), Value->Name()));
    // The parent check runs before any change, so a refused page leaves the old link in place; the
    // old link is undone before the new one is made.
    Unlink();
    FPage = Value;
    if (FPage) {
        // The free notification lets Notification clear FPage when the page is removed.
        FPage->FreeNotification(this);
        FPage->SetSubReport(this);
    }
}

void TfrxSubreport::Notification(TfrxComponent *AComponent, TfrxOperation Operation)
{
    TfrxView::Notification(AComponent, Operation);
    // Only the pointer is dropped: the page is going, so its notification list and SubReport are
    // not touched.
    if (Operation == opRemove && AComponent == FPage)
        FPage = nullptr;
}

QString TfrxSubreport::GetDescription() const { return frxResources().Get(QStringLiteral("obSubRep")); }

void TfrxSubreport::Draw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY)
{
    TfrxView::Draw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    if (!Canvas)
        return;
    const TFont &f = *Font();
    TfrxCanvasFont cf;
    cf.Name = f.Name();
    // The font height is scaled by ScaleY so the label follows the zoom; the canvas font and
    // background mode are restored after the text.
    cf.Height = frxRound(f.Height() * ScaleY);
    cf.Style = f.Style();
    cf.Color = f.Color();
    cf.Charset = f.Charset();
    const TfrxCanvasFont saved = Canvas->Font();
    const TfrxBkMode bk = Canvas->BkMode();
    Canvas->SetFont(cf);
    Canvas->SetBkMode(TfrxBkMode::Transparent);
    Canvas->TextOut(FX + 2, FY + 2, Name());
    Canvas->SetFont(saved);
    Canvas->SetBkMode(bk);
}
