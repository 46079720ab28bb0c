#pragma once

// The subreport object: places another report page inside a band. It is
// drawn only in a designer-like view of the definition (a grey box with its
// name); the engine prints the embedded page in its place.

#include "report/views/frxViews.h"

class TfrxReportPage;

class TfrxSubreport : public TfrxView
{
    FRX_DECLARE_CLASS(TfrxSubreport, TfrxView)
public:
    // All four frame sides, font Tahoma 8 pt, silver background; never shown
    // in prepared pages.
    explicit TfrxSubreport(TfrxComponent *AOwner);
    ~TfrxSubreport() override;

    // Draws like a view, then its name 2 pixels right of and below its top-left corner.
    void Draw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY) override;
    QString GetDescription() const override;
    void Notification(TfrxComponent *AComponent, TfrxOperation Operation) override;

    TfrxReportPage *Page() const { return FPage; }
    // Links the page both ways (the page's SubReport becomes this object).
    // Raises EfrxError for the page the subreport lies on.
    void SetPage(TfrxReportPage *Value);
    bool PrintOnParent() const { return FPrintOnParent; }
    void SetPrintOnParent(bool v) { FPrintOnParent = v; }

private:
    void Unlink();

    TfrxReportPage *FPage = nullptr;
    bool FPrintOnParent = false;
};
