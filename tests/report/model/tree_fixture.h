/*
 * Builds a small component tree for the model tests from classes that register with the component
 * class tables through FRX_DECLARE_CLASS and FRX_IMPLEMENT_COMPONENT, each with its own
 * DeclareProperties body. A view is recognised in two ways: TfrxView and its memo subclass declare
 * Align as an enumerated property defaulting to baNone, while TTestHookView derives from a
 * non-view and overrides IsAlignView and GetAlign. TReportFixture then creates a named report, two
 * pages, two bands and three memos, each with its parent as owner.
 */
#pragma once

// Small stand-ins for the report classes the component tree recognises by
// their class tables (report, pages, bands, views), so that the tree is
// tested on its own. Each test file gets its own copies (internal linkage).

#include <memory>

#include "report/model/frxComponent.h"

namespace {

// Lines passed to AppendLoadErrors are added to Errors; ThreadSafeLoading reports
// EnableThreadSafe, which is false unless a test sets it.
class TfrxReport : public TfrxComponent
{
    FRX_DECLARE_CLASS(TfrxReport, TfrxComponent)
public:
    explicit TfrxReport(TfrxComponent *AOwner = nullptr) : TfrxComponent(AOwner) {}
    QStringList Errors;
    bool EnableThreadSafe = false;
    void AppendLoadErrors(const QStringList &Lines) override { Errors += Lines; }
    bool ThreadSafeLoading() const override { return EnableThreadSafe; }
};

class TfrxPage : public TfrxComponent
{
    FRX_DECLARE_CLASS(TfrxPage, TfrxComponent)
public:
    explicit TfrxPage(TfrxComponent *AOwner) : TfrxComponent(AOwner) {}
};

class TfrxDialogPage : public TfrxPage
{
    FRX_DECLARE_CLASS(TfrxDialogPage, TfrxPage)
public:
    explicit TfrxDialogPage(TfrxComponent *AOwner) : TfrxPage(AOwner) {}
};

class TfrxBand : public TfrxReportComponent
{
    FRX_DECLARE_CLASS(TfrxBand, TfrxReportComponent)
public:
    explicit TfrxBand(TfrxComponent *AOwner) : TfrxReportComponent(AOwner) {}
    // Draw does nothing; the band only serves as a parent whose children are aligned or looked up.
    void Draw(TfrxCanvas *, double, double, double, double) override {}
};

// A view whose Align is a declared property: found by the default hooks.
class TfrxView : public TfrxReportComponent
{
    FRX_DECLARE_CLASS(TfrxView, TfrxReportComponent)
public:
    explicit TfrxView(TfrxComponent *AOwner) : TfrxReportComponent(AOwner) {}
    void Draw(TfrxCanvas *, double, double, double, double) override {}
    // Getter and setter registered as the Align property in DeclareProperties below.
    TfrxAlign Align() const { return FAlign; }
    void SetAlign(TfrxAlign v) { FAlign = v; }

private:
    // Starts at baNone, the same value declared as the property default, so a view whose alignment
    // is never set counts as unaligned.
    TfrxAlign FAlign = baNone;
};

class TfrxMemoView : public TfrxView
{
    FRX_DECLARE_CLASS(TfrxMemoView, TfrxView)
public:
    explicit TfrxMemoView(TfrxComponent *AOwner) : TfrxView(AOwner) {}
};

// A printable object that is not a view: never aligned, never a neighbour.
class TTestShape : public TfrxReportComponent
{
    FRX_DECLARE_CLASS(TTestShape, TfrxReportComponent)
public:
    explicit TTestShape(TfrxComponent *AOwner) : TfrxReportComponent(AOwner) {}
    void Draw(TfrxCanvas *, double, double, double, double) override {}
};

// A view that answers through the virtual hooks instead of the table.
class TTestHookView : public TTestShape
{
    FRX_DECLARE_CLASS(TTestHookView, TTestShape)
public:
    TTestHookView(TfrxComponent *AOwner, TfrxAlign a) : TTestShape(AOwner), FAlign(a) {}
    // Both hooks are overridden because the base TTestShape is not a view; FAlign is fixed by the
    // constructor and has no setter.
    bool IsAlignView() const override { return true; }
    TfrxAlign GetAlign() const override { return FAlign; }

private:
    TfrxAlign FAlign;
};

FRX_IMPLEMENT_COMPONENT(TfrxReport, TfrxComponent)
void TfrxReport::DeclareProperties(TfrxDeclare<TfrxReport> &) {}
FRX_IMPLEMENT_COMPONENT(TfrxPage, TfrxComponent)
void TfrxPage::DeclareProperties(TfrxDeclare<TfrxPage> &) {}
FRX_IMPLEMENT_COMPONENT(TfrxDialogPage, TfrxPage)
void TfrxDialogPage::DeclareProperties(TfrxDeclare<TfrxDialogPage> &) {}
FRX_IMPLEMENT_COMPONENT(TfrxBand, TfrxReportComponent)
void TfrxBand::DeclareProperties(TfrxDeclare<TfrxBand> &) {}
FRX_IMPLEMENT_COMPONENT(TfrxView, TfrxReportComponent)
void TfrxView::DeclareProperties(TfrxDeclare<TfrxView> &d)
{
    d.Ord("Align", &TfrxView::Align, &TfrxView::SetAlign).Enum(frxAlignType()).Default(baNone);
}
FRX_IMPLEMENT_COMPONENT(TfrxMemoView, TfrxView)
void TfrxMemoView::DeclareProperties(TfrxDeclare<TfrxMemoView> &) {}
FRX_IMPLEMENT_COMPONENT(TTestShape, TfrxReportComponent)
void TTestShape::DeclareProperties(TfrxDeclare<TTestShape> &) {}
// Registered with the abstract form of the macro; its constructor takes the alignment as well as
// the owner.
FRX_IMPLEMENT_ABSTRACT_COMPONENT(TTestHookView, TTestShape)
void TTestHookView::DeclareProperties(TfrxDeclare<TTestHookView> &) {}

// report -> pages -> bands -> memos, all named.
struct TReportFixture
{
    // Only the report is held by unique_ptr; the other members point to objects created by make
    // with their parent as owner.
    std::unique_ptr<TfrxReport> Report = std::make_unique<TfrxReport>();
    TfrxPage *Page1 = nullptr, *Page2 = nullptr;
    TfrxBand *Band1 = nullptr, *Band2 = nullptr;
    TfrxMemoView *Memo1 = nullptr, *Memo2 = nullptr, *Memo3 = nullptr;

    // Creation order gives the pre-order walk Page1, MasterData1, Memo1, Memo2, Page2,
    // PageHeader1, Memo3, so Memo3 is the only memo on Page2.
    TReportFixture()
    {
        Report->SetName(QStringLiteral("frxReport1"));
        Page1 = make<TfrxPage>(Report.get(), "Page1");
        Band1 = make<TfrxBand>(Page1, "MasterData1");
        Memo1 = make<TfrxMemoView>(Band1, "Memo1");
        Memo2 = make<TfrxMemoView>(Band1, "Memo2");
        Page2 = make<TfrxPage>(Report.get(), "Page2");
        Band2 = make<TfrxBand>(Page2, "PageHeader1");
        Memo3 = make<TfrxMemoView>(Band2, "Memo3");
    }

    template <class T>
    static T *make(TfrxComponent *parent, const char *name)
    {
        T *c = new T(parent);
        // The name goes through SetName, so each name given here must be a valid identifier not
        // yet used in the report, or the exception leaves the fixture constructor.
        c->SetName(QString::fromUtf8(name));
        return c;
    }
};

} // namespace
