/*
 * Lays a report definition out into prepared pages. Run sets up the data sources, the start stamp
 * and each page's band tree, then runs the pages once, or twice for a double-pass run. RunPage,
 * ShowPage, ShowBandTree and ShowDataBand walk the band tree. ShowBand and DoShow fill, stretch,
 * split and place each band. NewPage and NewColumn end the page or column, reprint the listed
 * headers and move any open keep block along. The walk shares a cursor (FCurX, FCurY), the header
 * list, the keep fields, the vertical-band fields FVBase, FVPageCount and FVPart, and FAggregates:
 * ShowBand feeds it rows and DoShow restarts the footers' totals.
 */
#include "report/engine/frxEngine.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <functional>
#include <cmath>
#include <limits>

#include "common/frxFormat.h"
#include "common/frxRes.h"
#include "report/engine/frxScriptValues.h"
#include "report/model/frxBands.h"
#include "report/model/frxCustomPreviewPages.h"
#include "report/model/frxDataSets.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/views/frxEvaluator.h"
#include "report/views/frxMemoView.h"
#include "report/views/frxSubreport.h"
#include "report/views/frxViews.h"

namespace {

// The tolerance for comparing positions. With it, objects that only touch edge to edge do not
// count as overlapping, and a band whose height equals the free space up to rounding still fits.
constexpr double kEps = 0.0001;
// ShowBand nested deeper than this (a script showing bands from the events
// of the bands it shows) is a fault of the report, not a layout.
constexpr int kMaxShowDepth = 64;
// Page or column breaks in a row that place nothing: the band cannot be
// placed anywhere.
constexpr int kMaxEmptyBreaks = 3;
// Subreports inside subreports.
constexpr int kMaxSubreportDepth = 16;

// Looks a message text up in the resources by its key; the key is given as Latin-1.
QString res(const char *key)
{
    return frxResources().Get(QString::fromLatin1(key));
}

bool isDataBand(const TfrxBand *b)
{
    // True for a band of any class derived from TfrxDataBand, since frx_cast accepts subclasses.
    return frx_cast<TfrxDataBand>(b) != nullptr;
}

// The source a data band runs over: its DataSet (looked up again by name
// when the link is not made yet: a source created after the report was
// loaded), else its own counted source when RowCount is set.
TfrxDataSet *bandDataSet(TfrxDataBand *b)
{
    // A null band gives a null source. CanShow relies on this when it passes the result of a
    // frx_cast that failed.
    if (!b)
        return nullptr;
    TfrxComponent *c = b->DataSet();
    // Setting the name to itself makes the band look the source up again. This links a source that
    // was created after the report was loaded.
    if (!c && !b->DataSetName().isEmpty()) {
        b->SetDataSetName(b->DataSetName());
        c = b->DataSet();
    }
    if (TfrxDataSet *ds = frx_cast<TfrxDataSet>(c))
        return ds;
    // A band with RowCount and no linked source runs over its own counted source, which has
    // RowCount records.
    if (b->RowCount() > 0)
        return b->VirtualDataSet();
    return nullptr;
}

TfrxDataSet *pageDataSet(TfrxReportPage *p)
{
    // Does the same relinking as bandDataSet, for the page's own source.
    TfrxComponent *c = p->DataSet();
    if (!c && !p->DataSetName().isEmpty()) {
        p->SetDataSetName(p->DataSetName());
        c = p->DataSet();
    }
    return frx_cast<TfrxDataSet>(c);
}

TfrxDataSet *reportDataSet(TfrxReport *r)
{
    // Does the same relinking for the report-level source, which repeats every page once per
    // record.
    TfrxComponent *c = r->DataSet();
    if (!c && !r->DataSetName().isEmpty()) {
        r->SetDataSetName(r->DataSetName());
        c = r->DataSet();
    }
    return frx_cast<TfrxDataSet>(c);
}

bool isTrue(const QVariant &v)
{
    // Invalid or null values are false. A string is true only when it is "True" in any letter
    // case, so "1" or "yes" give false; other types go by QVariant::toBool.
    if (!v.isValid() || frxIsNullValue(v))
        return false;
    if (v.typeId() == QMetaType::QString)
        return v.toString().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    return v.toBool();
}

// Band numbers compared as "%9.2f" prints them.
qint64 sortKey(double v)
{
    // Rounds to hundredths: 12.344 gives 1234 and 12.346 gives 1235. Bands whose positions differ
    // by less than this sort as equal, and stable_sort then keeps their order among the page's
    // objects.
    return std::llround(v * 100);
}

bool overlapsV(const TfrxRect &a, const TfrxRect &b)
{
    // A strict overlap: rectangles with a.Bottom equal to b.Top, or nearer than kEps, do not
    // overlap vertically.
    return a.Top < b.Bottom - kEps && b.Top < a.Bottom - kEps;
}

bool overlapsH(const TfrxRect &a, const TfrxRect &b)
{
    return a.Left < b.Right - kEps && b.Left < a.Right - kEps;
}

TfrxRect rectOf(const TfrxComponent *c)
{
    // Rectangle edges are Left, Top, Right and Bottom, so the width and height are added to the
    // origin.
    return TfrxRect{c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()};
}

// What the engine asks of the class of every object of a band on every row,
// found once per class: a band's objects are mostly of one class.
struct TClassFacts
{
    // The class these facts were found for; the facts are found again whenever a different class
    // comes.
    const TfrxClassInfo *Class;
    bool ReportComponent;
    bool Stretcheable;
    bool Subreport;
};

TClassFacts classFacts(const TfrxComponent *c)
{
    // One cache entry per thread. A band whose objects alternate between two classes finds the
    // facts again on each switch, which costs time but gives the same answers.
    thread_local TClassFacts last; // plain data: nothing to initialise on each access
    const TfrxClassInfo *ci = &c->ClassInfo();
    if (ci != last.Class)
        last = TClassFacts{ci, ci->InheritsFrom(TfrxReportComponent::StaticClassInfo()),
                           ci->InheritsFrom(TfrxStretcheable::StaticClassInfo()),
                           ci->InheritsFrom(TfrxSubreport::StaticClassInfo())};
    return last;
}

TfrxReportComponent *reportComponent(TfrxComponent *c)
{
    // The static_cast holds because classFacts checked that the class inherits from
    // TfrxReportComponent; null input gives null.
    return c && classFacts(c).ReportComponent ? static_cast<TfrxReportComponent *>(c) : nullptr;
}

TfrxSubreport *subreport(TfrxComponent *c)
{
    // Is null for null input and for objects whose class does not inherit from TfrxSubreport.
    return c && classFacts(c).Subreport ? static_cast<TfrxSubreport *>(c) : nullptr;
}

TfrxStretcheable *stretcheable(TfrxComponent *c)
{
    // Is null for null input and for objects whose class does not inherit from TfrxStretcheable.
    return c && classFacts(c).Stretcheable ? static_cast<TfrxStretcheable *>(c) : nullptr;
}

// A view's alignment and shift mode (objects that are no views shift always).
TfrxShiftMode shiftModeOf(TfrxComponent *c)
{
    const TfrxView *v = frx_cast<TfrxView>(c);
    return v ? v->ShiftMode() : smAlways;
}

} // namespace

// ---- Keep block and vertical cells ------------------------------------------------------------

TfrxEngine::TfrxEngine(TfrxReport *Report) : FReport(Report), FAggregates(Report) {}

TfrxEngine::~TfrxEngine() = default;

TfrxCustomPreviewPages *TfrxEngine::Pages() const
{
    // Is the preview store attached to the report. Run checks it for null before it changes any
    // state; the other methods assume a store during a run.
    return frxPreviewPagesOf(FReport);
}

bool TfrxEngine::Terminated() const
{
    // Every loop of the layout tests this, so a stop or a Fail unwinds the whole walk.
    return FReport->Terminated();
}

void TfrxEngine::Fail(const QString &Line)
{
    // Records the error line and stops the run. Run then returns false, because the report's error
    // list is no longer empty.
    FReport->AddError(Line);
    FReport->SetTerminated(true);
}

void TfrxEngine::Terminate()
{
    // Outside a run this does nothing, so a stop asked for between runs does not mark the report
    // as terminated.
    if (FRunning)
        FReport->SetTerminated(true);
}

void TfrxEngine::StopReport()
{
    // Unlike Terminate, this marks the report terminated whether or not a run is going on.
    FReport->SetTerminated(true);
}

bool TfrxEngine::DoublePass() const
{
    return FReport->EngineOptions()->DoublePass;
}

// Asks the aggregate list for the item that belongs to the band being shown (FCurBand) and to the
// current vertical column. The list leaves v Null when no item matches the call.
QVariant TfrxEngine::GetAggregateValue(const QString &Name, const QString &Expression, TfrxBand *Band, int Flags)
{
    Variant v;
    FAggregates.GetValue(FCurBand, CurVColumn, v, Flags, Band, Expression, Name);
    return frxToQVariant(v);
}

// ---- Run -------------------------------------------------------------------------------------------------

bool TfrxEngine::Run(bool RunDialogsFlag, bool ClearLastReport, TfrxReportPage *Page)
{
    (void)RunDialogsFlag;
    (void)ClearLastReport;
    // Re-entry, for example from a script event of the running report, is refused before any run
    // state is touched.
    if (FRunning) {
        FReport->AddError(QStringLiteral("The report is already being prepared"));
        return false;
    }
    TfrxCustomPreviewPages *pages = Pages();
    if (!pages) {
        FReport->AddError(QStringLiteral("The prepared pages store is not available"));
        return false;
    }
    FRunning = true;
    // Clears FRunning on every way out of Run, exceptions included.
    struct TRunningReset
    {
        TfrxEngine *E;
        ~TRunningReset() { E->FRunning = false; }
    } runningReset{this};

    bool result = false;
    // started means OnStartReport has fired, so OnStopReport must fire too; dataInitialised means
    // the sources need Finalize during cleanup.
    bool started = false;
    bool dataInitialised = false;
    QList<TfrxDataSet *> extraSources;
    try {
        Initialize();
        // Initialize records structure and source errors. With any error the run skips all events
        // and layout and goes straight to cleanup.
        if (FReport->Errors().isEmpty()) {
            // The sources the run uses that the report does not list.
            QSet<TfrxDataSet *> listed;
            for (int i = 0; i < FReport->DataSets()->Count(); ++i)
                listed.insert(FReport->DataSets()->Items(i)->DataSet());
            auto consider = [&](TfrxDataSet *ds) {
                if (ds && !listed.contains(ds) && !extraSources.contains(ds) && ds != nullptr)
                    extraSources.append(ds);
            };
            consider(reportDataSet(FReport));
            for (int i = 0; i < FReport->PagesCount(); ++i)
                if (TfrxReportPage *p = frx_cast<TfrxReportPage>(FReport->Pages(i))) {
                    consider(pageDataSet(p));
                    // Only the page's top-level objects are searched for data bands.
                    for (TfrxComponent *c : p->Objects())
                        if (TfrxDataBand *b = frx_cast<TfrxDataBand>(c))
                            if (b->DataSet())
                                consider(bandDataSet(b));
                }
            FReport->DataSets()->Initialize();
            for (TfrxDataSet *ds : extraSources) {
                // An unlisted source is told which report it serves before it is initialised.
                ds->SetActiveReport(FReport);
                ds->Initialize();
            }
            dataInitialised = true;
            started = true;
            FReport->DoNotifyEvent(FReport, FReport->OnStartReport);
            // A dialog closed with Cancel, or a stop, leaves result false. The cleanup below still
            // runs and OnStopReport still fires.
            if (!Terminated() && RunDialogs()) {
                for (int i = 0; i < FReport->PagesCount(); ++i) {
                    TfrxReportPage *p = frx_cast<TfrxReportPage>(FReport->Pages(i));
                    // A non-null Page restricts the run to that page; the other pages are neither
                    // registered nor run.
                    if (!p || (Page && p != Page))
                        continue;
                    pages->AddSourcePage(p);
                    // The band trees were built by Initialize, so the aggregate calls of the
                    // footers can be found here. AddVerticalAggregates adds the calls in cells
                    // that vertical footers show.
                    FAggregates.AddItems(p);
                    AddVerticalAggregates(p);
                }
                // FinalPass is false only during the first pass of a double-pass run.
                FinalPass = !DoublePass();
                SetTotalPages(0);
                pages->BeginPass();
                RunReportPages(Page);
                if (DoublePass() && !Terminated()) {
                    // The first pass's page count, counted from where this report's pages begin.
                    // With 3 pages from an earlier report in the store and 10 in all, TotalPages
                    // is 7.
                    SetTotalPages(pages->Count() - pages->FirstPage);
                    pages->ClearFirstPassPages();
                    // The first pass's pages are dropped and every accumulator restarts, running
                    // totals included, so the second pass counts from zero.
                    FAggregates.ClearValues();
                    FinalPass = true;
                    RunReportPages(Page);
                }
                result = true;
            }
        }
    } catch (const EfrxError &e) {
        // Errors thrown by the layout become error lines instead of escaping Run.
        FReport->AddError(e.Message());
        result = false;
    } catch (const std::exception &e) {
        FReport->AddError(QString::fromUtf8(e.what()));
        result = false;
    }

    // OnStopReport has its own try, so an error in it cannot skip the finalising and resetting
    // that follow.
    try {
        if (started)
            FReport->DoNotifyEvent(FReport, FReport->OnStopReport);
    } catch (const EfrxError &e) {
        FReport->AddError(e.Message());
    } catch (const std::exception &e) {
        FReport->AddError(QString::fromUtf8(e.what()));
    }
    // Sources are finalised only when they were initialised, in the same two groups.
    if (dataInitialised) {
        FReport->DataSets()->Finalize();
        for (TfrxDataSet *ds : extraSources)
            ds->Finalize();
    }
    // Gives back the Visible values that drill-down changed, so the definition ends the run as it
    // began.
    for (auto it = FDrillVisible.cbegin(); it != FDrillVisible.cend(); ++it)
        it.key()->SetVisible(it.value());
    FDrillVisible.clear();
    pages->Finish();
    FinalPass = true;
    FCurBand = nullptr;
    FOutputTo = nullptr;
    FShowing.clear();
    FRunningPages.clear();
    FHeaderList.clear();
    // Any error recorded during the run makes the result false, even when the layout itself
    // completed.
    if (!FReport->Errors().isEmpty())
        result = false;
    return result;
}

void TfrxEngine::Initialize()
{
    TfrxCustomPreviewPages *pages = Pages();
    // Each run starts with a store in adding mode. The rest of the per-run state is reset below,
    // before the band trees are built.
    pages->AddPageAction = apAdd;
    pages->Initialize();
    const QDateTime now = QDateTime::currentDateTime();
    // The stamp counts days, with the fraction as the time of day. For 45000.75 the floor gives a
    // StartDate of 45000 and a StartTime of 0.75.
    const double stamp = frxQDateTimeToTDateTime(now);
    StartDate = std::floor(stamp);
    StartTime = stamp - StartDate;
    FAggregates.Clear();
    FVCells.clear();
    FVMasters.clear();
    FKeeping = false;
    FKeepBand = nullptr;
    FKeepFooter = nullptr;
    FKeepHeader = false;
    FShowDepth = 0;
    FEmptyBreaks = 0;
    FDontShowHeaders = false;
    FOutputTo = nullptr;
    FFirstReportPage = true;
    CurVColumn = 0;
    CurLine = CurLineThrough = 0;

    for (int i = 0; i < FReport->PagesCount(); ++i)
        if (TfrxReportPage *p = frx_cast<TfrxReportPage>(FReport->Pages(i))) {
            // The horizontal pass must come first: it sets HasVBands false on every band, and the
            // vertical pass then sets it again for the bands that hold cells of vertical bands.
            PreparePage(p, p->IsSubReport(), false);
            PreparePage(p, p->IsSubReport(), true);
        }

    TfrxDataSet *reportDs = reportDataSet(FReport);
    for (int i = 0; i < FReport->PagesCount(); ++i) {
        TfrxReportPage *p = frx_cast<TfrxReportPage>(FReport->Pages(i));
        if (!p)
            continue;
        // Structure errors are collected here. Run sees the non-empty error list and never starts
        // the layout.
        CheckStructure(p);
        TfrxDataSet *pageDs = pageDataSet(p);
        // A source may serve only one of the three levels (report, page, band), because each level
        // walks it with First and Next on its own.
        if (reportDs && pageDs == reportDs)
            FReport->AddError(QStringLiteral("Cannot use the same dataset for Report.DataSet and Page.DataSet"));
        for (TfrxComponent *c : p->Objects()) {
            TfrxDataBand *b = frx_cast<TfrxDataBand>(c);
            if (!b)
                continue;
            TfrxDataSet *ds = frx_cast<TfrxDataSet>(b->DataSet());
            if (!ds)
                continue;
            if (reportDs && ds == reportDs)
                FReport->AddError(QStringLiteral("Cannot use the same dataset for Report.DataSet and Band.DataSet"));
            if (pageDs && ds == pageDs)
                FReport->AddError(QStringLiteral("Cannot use the same dataset for Page.DataSet and Band.DataSet"));
        }
    }
}

// Faults of a definition that would make a run endless: child chains
// leading back to a band, subreports leading back to their own page, pages
// without printable height or width.
bool TfrxEngine::CheckStructure(TfrxReportPage *Page)
{
    bool ok = true;
    for (TfrxComponent *c : Page->AllObjects()) {
        if (TfrxBand *b = frx_cast<TfrxBand>(c)) {
            // The set starts with the band itself, so a chain that returns to any band already
            // passed stops the walk. Both A→B→A and A→B→B report A's name.
            QSet<const TfrxBand *> seen{b};
            for (const TfrxBand *k = b->Child(); k; k = k->Child()) {
                if (seen.contains(k)) {
                    FReport->AddError(QStringLiteral("Circular child reference: %1").arg(b->Name()));
                    ok = false;
                    break;
                }
                seen.insert(k);
            }
        }
        if (TfrxSubreport *s = frx_cast<TfrxSubreport>(c)) {
            // Follow the subreport pages down; reaching this page again is a loop.
            QSet<const TfrxReportPage *> seen{Page};
            // Used as a stack (takeLast), so the subreport pages are followed depth first.
            QList<TfrxReportPage *> todo;
            if (s->Page())
                todo.append(s->Page());
            int steps = 0;
            // Visits at most 10000 pages, even in a definition of many shared subreport pages.
            while (!todo.isEmpty() && ok && ++steps < 10000) {
                TfrxReportPage *p = todo.takeLast();
                // A page seen before is skipped. Only a return to the starting page is an error,
                // so two subreports of one page pass.
                if (seen.contains(p)) {
                    if (p == Page) {
                        FReport->AddError(QStringLiteral("Subreport %1 holds its own page").arg(s->Name()));
                        ok = false;
                    }
                    continue;
                }
                seen.insert(p);
                for (TfrxComponent *o : p->AllObjects())
                    if (TfrxSubreport *ss = frx_cast<TfrxSubreport>(o); ss && ss->Page())
                        todo.append(ss->Page());
            }
        }
    }
    // Subreport pages and hidden pages are not checked; a subreport page takes its room from the
    // page it is printed on.
    if (!Page->IsSubReport() && Page->Visible()) {
        const double h = (Page->PaperHeight() - Page->TopMargin() - Page->BottomMargin()) * fr01cm;
        const double w = (Page->PaperWidth() - Page->LeftMargin() - Page->RightMargin()) * fr01cm;
        // Written as !(h > 0), so a NaN height counts as no height too. Endless pages take their
        // size from what they hold, so they are exempt.
        if (!(h > 0) && !Page->EndlessHeight()) {
            FReport->AddError(QStringLiteral("%1: the margins leave no printable height").arg(Page->Name()));
            ok = false;
        }
        if (!(w > 0) && !Page->EndlessWidth()) {
            FReport->AddError(QStringLiteral("%1: the margins leave no printable width").arg(Page->Name()));
            ok = false;
        }
    }
    return ok;
}

// Before the pages are prepared: the report's OnRunDialogs procedure
// decides, or else every visible dialog page that holds controls is shown
// in turn; a dialog closed with Cancel ends the run.
bool TfrxEngine::RunDialogs()
{
    if (!FReport->OnRunDialogs.isEmpty()) {
        // The parameter starts as true. The procedure may set it, and isTrue of the value it
        // leaves decides whether the run goes on.
        QList<QVariant> params{true};
        FReport->DoParamEvent(FReport->OnRunDialogs, params);
        return isTrue(params.value(0));
    }
    for (int i = 0; i < FReport->PagesCount() && !Terminated(); ++i) {
        TfrxComponent *p = FReport->Pages(i);
        // Only visible dialog pages that hold objects are shown; empty dialog pages are passed
        // over.
        if (!p || !p->ClassInfo().Is(ckDialogPage) || !p->Visible() || p->Objects().isEmpty())
            continue;
        // Without an OnRunDialog callback no dialog is shown and the run goes on; a callback that
        // returns false ends the run.
        if (OnRunDialog && !OnRunDialog(p))
            return false;
    }
    return !Terminated();
}

void TfrxEngine::RunReportPages(TfrxReportPage *Page)
{
    // Resets the first-page flags and the vertical-band page group at the start of each pass,
    // because both passes start from page one.
    FFirstReportPage = true;
    FFirstPageSet = false;
    FIsFirstPage = true;
    FVBase = -1;
    FVPageCount = 1;
    FVPart = 0;
    auto runAll = [&] {
        for (int i = 0; i < FReport->PagesCount() && !Terminated(); ++i) {
            TfrxReportPage *p = frx_cast<TfrxReportPage>(FReport->Pages(i));
            if (!p || !p->Visible() || p->IsSubReport() || (Page && p != Page))
                continue;
            RunPage(p);
            // After the first page has run, a later page may use PrintOnPreviousPage and continue
            // on the last page.
            FFirstReportPage = false;
        }
    };
    // With a report-level source, all pages run once per record; 3 records and 2 pages give 6 page
    // runs.
    if (TfrxDataSet *ds = reportDataSet(FReport)) {
        ds->First();
        while (!ds->Eof() && !Terminated()) {
            runAll();
            ds->Next();
        }
    } else {
        runAll();
    }
}

void TfrxEngine::RunPage(TfrxReportPage *Page)
{
    // A page already in the running stack is a subreport that holds its own page. More than
    // kMaxSubreportDepth nested pages counts as the same loop, so the run stops.
    if (FRunningPages.contains(Page) || FRunningPages.size() > kMaxSubreportDepth) {
        Fail(QStringLiteral("Subreport %1 holds its own page").arg(Page->SubReport() ? Page->SubReport()->Name()
                                                                                     : Page->Name()));
        return;
    }
    FRunningPages.append(Page);
    // Pops the page on every way out, so that two sibling subreports of the same page may both
    // run.
    struct TPop
    {
        QList<TfrxReportPage *> &L;
        ~TPop() { L.removeLast(); }
    } pop{FRunningPages};

    // A subreport page adds no page of its own. Its bands go onto the current page at the cursor,
    // with FPage swapped so that FindBand and the size checks refer to the subreport page.
    if (Page->IsSubReport()) {
        TfrxReportPage *saved = FPage;
        FPage = Page;
        ShowBandTree(Page);
        FPage = saved;
        return;
    }
    FPage = Page;
    FIsFirstBand = true;
    FReport->DoNotifyEvent(Page, Page->OnBeforePrint());
    // A page with its own source prints once per record; otherwise it prints PageCount times.
    if (TfrxDataSet *ds = pageDataSet(Page)) {
        ds->First();
        while (!ds->Eof() && !Terminated()) {
            ShowPage(Page);
            ds->Next();
        }
    } else {
        for (int i = 0; i < Page->PageCount() && !Terminated(); ++i)
            ShowPage(Page);
    }
    FReport->DoNotifyEvent(Page, Page->OnAfterPrint());
}

bool TfrxEngine::CanShow(TfrxComponent *Obj, bool PrintIfEmpty)
{
    // With PrintIfEmpty the data is not examined. Without it, a page with no top-level data band
    // prints nothing, while a band with no detail bands always prints.
    if (PrintIfEmpty)
        return true;
    QList<TfrxBand *> subs;
    if (TfrxReportPage *p = frx_cast<TfrxReportPage>(Obj)) {
        subs = p->SubBands;
        if (subs.isEmpty())
            return false;
    } else if (TfrxBand *b = frx_cast<TfrxBand>(Obj)) {
        subs = b->SubBands;
        if (subs.isEmpty())
            return true;
    }
    for (TfrxBand *sb : subs) {
        TfrxDataBand *d = frx_cast<TfrxDataBand>(sb);
        TfrxDataSet *ds = bandDataSet(d);
        if (!ds)
            continue;
        // OnMasterDetail lets the detail source follow the current master row. The detail's
        // records are then walked, recursively, until one could be shown. Filters are not
        // evaluated here, and ShowDataBand calls First again, so the position left here does not
        // matter.
        FReport->DoNotifyEvent(d, d->OnMasterDetail());
        ds->First();
        while (!ds->Eof() && !Terminated()) {
            if (CanShow(d, d->PrintIfDetailEmpty()))
                return true;
            ds->Next();
        }
    }
    return false;
}

void TfrxEngine::ShowPage(TfrxReportPage *Page)
{
    // The page is skipped when no data would reach it.
    if (!CanShow(Page, FReport->EngineOptions()->PrintIfEmpty))
        return;
    InitPage();
    // InitPage stops the run when the margins leave no room, and nothing more is shown then.
    if (Terminated())
        return;
    ShowNullBand(Page);

    // The layout comes from a host callback first, then from the page's manual-build script, and
    // only without either from the band tree.
    if (FReport->OnManualBuild)
        FReport->OnManualBuild(Page);
    else if (!Page->OnManualBuild().isEmpty())
        FReport->DoNotifyEvent(Page, Page->OnManualBuild());
    else
        ShowBandTree(Page);

    // FIsLastPage is true only around EndPage. This way the summary and the footers that depend on
    // the last page are decided at the page run's true end.
    FIsLastPage = true;
    UpdateEndlessDimensions();
    EndPage();
    FIsLastPage = false;
}

void TfrxEngine::ShowNullBand(TfrxReportPage *Page)
{
    // Top-level objects that are neither bands nor data sources are shown through a temporary
    // band. The band covers the whole printable area and is placed fixed at the origin.
    QList<TfrxComponent *> loose;
    for (TfrxComponent *c : Page->Objects())
        if (!frx_cast<TfrxBand>(c) && frx_cast<TfrxReportComponent>(c) && !frx_cast<TfrxDataSet>(c))
            loose.append(c);
    if (loose.isEmpty())
        return;
    const double savedY = FCurY;
    const double savedX = FCurX;
    TfrxNullBand band(nullptr);
    band.SetBounds(0, 0, PageWidth, PageHeight);
    band.SetParent(Page);
    // The objects lend themselves to the band while it is shown, and go back
    // to the page, in their places, afterwards.
    QList<qsizetype> places;
    for (TfrxComponent *c : loose)
        places.append(Page->Objects().indexOf(c));
    for (TfrxComponent *c : loose)
        c->SetParent(&band);
    // Runs even when showing the band throws. The objects return to the page and the temporary
    // band leaves the page before it goes out of scope.
    struct TGiveBack
    {
        TfrxReportPage *P;
        TfrxNullBand &B;
        QList<TfrxComponent *> &L;
        QList<qsizetype> &I;
        ~TGiveBack()
        {
            for (qsizetype k = 0; k < L.size(); ++k) {
                L[k]->SetParent(P);
                L[k]->SetIndex(I[k]);
            }
            B.SetParent(nullptr);
        }
    } giveBack{Page, band, loose, places};
    FCurY = 0;
    FCurX = 0;
    const bool fixed = FShowingFixed;
    // Fixed showing means no fitting check and no break; the cursor is moved to the origin and put
    // back afterwards.
    FShowingFixed = true;
    PrepareShiftTree(&band);
    ShowBand(&band);
    FShowingFixed = fixed;
    FCurY = savedY;
    FCurX = savedX;
}

void TfrxEngine::InitPage()
{
    // The header list holds the bands AddPage prints at the top of each new page, in order. The
    // title and the page header are listed in the order the page asks for.
    FHeaderList.clear();
    TfrxBand *title = FPage->FindBand<TfrxReportTitle>();
    TfrxBand *header = FPage->FindBand<TfrxPageHeader>();
    if (FPage->TitleBeforeHeader()) {
        AddToHeaderList(title);
        AddToHeaderList(header);
    } else {
        AddToHeaderList(header);
        AddToHeaderList(title);
    }
    // Listed bands start at the page's left edge, whatever the cursor was when they were listed.
    for (TfrxHeaderListItem &i : FHeaderList)
        i.Left = 0;
    PageHeight = (FPage->PaperHeight() - FPage->TopMargin() - FPage->BottomMargin()) * fr01cm;
    PageWidth = (FPage->PaperWidth() - FPage->LeftMargin() - FPage->RightMargin()) * fr01cm;
    // Written with !(x > 0), so NaN counts as no room. An endless dimension is exempt from the
    // test.
    if ((!(PageHeight > 0) && !FPage->EndlessHeight()) || (!(PageWidth > 0) && !FPage->EndlessWidth())) {
        Fail(QStringLiteral("%1: the margins leave no printable area").arg(FPage->Name()));
        return;
    }
    FCurX = FCurY = 0;
    CurColumn = 1;
    FPageCurX = 0;
    FIsFirstPage = true;
    FSummaryShown = false;
    FTitlePrinted = false;
    FStartNewPageBand = nullptr;
    FLastBandOnPage = nullptr;
    TfrxCustomPreviewPages *pages = Pages();
    if (TfrxCustomOutline *o = pages->Outline())
        o->LevelRoot();
    if (FPage->ResetPageNumbers())
        pages->ResetLogicalPageNumber();
    // With PrintOnPreviousPage the run goes on on the store's last page, below what it holds,
    // instead of adding a page. The title is then shown directly, because AddPage does not run.
    if (pages->Count() > 0 && FPage->PrintOnPreviousPage() && !FFirstReportPage) {
        pages->CurPage = pages->Count() - 1;
        FVBase = pages->CurPage;
        FVPageCount = 1;
        FVHeadEnd.clear();
        FCurY = pages->GetLastY();
        FIsFirstPage = false;
        if (title) {
            ShowBand(title);
            RemoveFromHeaderList(title);
        }
        // The continued page already holds bands, so the count starts at 1 instead of the 0 that
        // AddPage leaves.
        FBandsSinceBreak = 1;
    } else {
        AddPage();
    }
    // Set once per pass, when the pass's first page exists. TotalPages and the first-pass clearing
    // count from FirstPage.
    if (!FFirstPageSet) {
        // Where this report's pages begin in the store (a report may be
        // prepared after another without clearing it).
        pages->FirstPage = std::max(pages->CurPage, 0);
        FFirstPageSet = true;
    }
    // Columns of a multi-column page all start at this height, below the title and the headers.
    FFirstColumnY = FCurY;
    // The column header is shown once here and listed, so AddPage and AddColumn reprint it for
    // each new page and column.
    if (TfrxBand *ch = FPage->FindBand<TfrxColumnHeader>()) {
        ShowBand(ch);
        AddToHeaderList(ch);
    }
    // Whichever way the title was shown, it is never reprinted after this point.
    RemoveFromHeaderList(title);
    AddPageOutline();
}

void TfrxEngine::AddToHeaderList(TfrxBand *Band)
{
    // Null and already listed bands are ignored, so a band that is shown again is listed only
    // once.
    if (!Band)
        return;
    for (const TfrxHeaderListItem &i : FHeaderList)
        if (i.Band == Band)
            return;
    // Records the cursor's X as the band's place for reprints. It also records whether a keep
    // block was open, because AddPage and AddColumn skip headers listed inside a block.
    FHeaderList.append(TfrxHeaderListItem{Band, FCurX, FKeeping});
}

void TfrxEngine::RemoveFromHeaderList(TfrxBand *Band)
{
    for (qsizetype i = 0; i < FHeaderList.size(); ++i)
        if (FHeaderList[i].Band == Band) {
            FHeaderList.removeAt(i);
            return;
        }
}

void TfrxEngine::AddPage(bool Continuation)
{
    TfrxCustomPreviewPages *pages = Pages();
    // FreeSpace uses this footer height while it is non-zero. A new page starts without it.
    FPrevFooterHeight = 0;
    // The next page comes after the pages that carry the vertical bands of this one.
    if (!Continuation && FVBase >= 0 && FVPageCount > 1)
        pages->CurPage = std::max(pages->CurPage, std::min(FVBase + FVPageCount - 1, pages->Count() - 1));
    pages->AddPage(FPage);
    // Continuation pages from AddVPage keep the current vertical group; a fresh page starts a
    // group of one page.
    if (!Continuation) {
        FVBase = pages->CurPage;
        FVPageCount = 1;
        FVHeadEnd.clear();
    }
    FCurY = 0;
    // An overlay that is not printed on top goes first, so the bands placed after it cover it.
    if (TfrxOverlay *ov = frx_cast<TfrxOverlay>(FPage->FindBand<TfrxOverlay>()); ov && !ov->PrintOnTop()) {
        const bool fixed = FShowingFixed;
        FShowingFixed = true;
        const double x = FCurX;
        FCurX = 0;
        ShowBand(ov);
        FCurX = x;
        FShowingFixed = fixed;
    }
    // The overlay moved the cursor, so the page's bands start again at the top.
    FCurY = 0;

    const bool callFromAddPage = FCallFromAddPage;
    // While headers are reprinted, DoShow starts no new page for a StartNewPage band, and NewPage
    // and NewColumn fail instead of recursing.
    FCallFromAddPage = true;
    const double savedX = FCurX;
    // The headers shown take their own line numbers; the band that broke
    // the page gets its own back.
    const int line = CurLine, lineThrough = CurLineThrough;
    // Iterates over a copy, because showing a band may change the list; the title, for one, takes
    // itself off.
    const QList<TfrxHeaderListItem> list = FHeaderList;
    for (const TfrxHeaderListItem &item : list) {
        if (Terminated())
            break;
        TfrxBand *b = item.Band;
        // A band whose own showing broke the page is placed there by itself.
        if (!b || b == FStartNewPageBand || FShowing.contains(b))
            continue;
        const bool isHeader = frx_cast<TfrxHeader>(b) != nullptr;
        // A page header kept off the first page shows only its child, and only with
        // PrintChildIfInvisible. Columns then start below that child.
        if (TfrxPageHeader *ph = frx_cast<TfrxPageHeader>(b); ph && FIsFirstPage && !ph->PrintOnFirstPage()) {
            if (ph->PrintChildIfInvisible() && ph->Child()) {
                FCurX = item.Left;
                ShowBand(ph->Child());
            }
            if (frx_cast<TfrxPageHeader>(b))
                FFirstColumnY = FCurY;
            continue;
        }
        // A data header that opened the keep block being moved, or that was listed while a block
        // was open, is not reprinted: the pasted block already holds it. The exception is when a
        // kept footer is what moves.
        if (isHeader && (FKeepHeader || item.IsInKeepList) && !FKeepFooter)
            continue;
        if (FDontShowHeaders && (isHeader || frx_cast<TfrxGroupHeader>(b)))
            continue;
        // A header that was itself the band that ended the last page is not repeated at the top of
        // the next one.
        if (isHeader && b == FLastBandOnPage)
            continue;
        // The overflow flag is set only for the time of this reprint.
        b->SetOverflow(true);
        // The band shows its own line numbers; the counters of the band that broke the page are
        // put back at the end.
        CurLine = b->LineN;
        CurLineThrough = b->LineThrough;
        FCurX = item.Left;
        FCallFromPHeader = frx_cast<TfrxPageHeader>(b) != nullptr;
        ShowBand(b);
        FCallFromPHeader = false;
        b->SetOverflow(false);
        // The title appears once. It counts as printed only when no other band has been shown yet.
        if (frx_cast<TfrxReportTitle>(b)) {
            if (FIsFirstBand)
                FTitlePrinted = true;
            RemoveFromHeaderList(b);
        }
        if (frx_cast<TfrxPageHeader>(b))
            FFirstColumnY = FCurY;
    }
    FCurX = savedX;
    FCallFromAddPage = callFromAddPage;
    CurLine = line;
    CurLineThrough = lineThrough;
    // The new page holds only its repeated bands, so the count of bands placed since the break
    // starts at zero.
    FBandsSinceBreak = 0;
}

void TfrxEngine::EndColumn()
{
    // Without a column footer band, ending a column adds nothing to the page.
    TfrxBand *cf = FPage ? FPage->FindBand<TfrxColumnFooter>() : nullptr;
    if (!cf)
        return;
    const bool fixed = FShowingFixed;
    // The column footer is placed at the cursor, with no fitting check, so it can never start a
    // break.
    FShowingFixed = true;
    ShowBand(cf);
    FShowingFixed = fixed;
}

void TfrxEngine::ShowPageFooter()
{
    TfrxPageFooter *pf = frx_cast<TfrxPageFooter>(FPage->FindBand<TfrxPageFooter>());
    if (!pf)
        return;
    // PrintOnFirstPage and PrintOnLastPage keep the footer off those pages. On the last page it is
    // shown anyway while EndPage runs for the summary, because that page is then not really the
    // last.
    if (FIsFirstPage && !pf->PrintOnFirstPage())
        return;
    if (FIsLastPage && !pf->PrintOnLastPage() && !FCallFromEndPage)
        return;
    // A footer already placed on the current page is not placed a second time.
    if (Pages()->BandExists(pf))
        return;
    // After the last page's footer, FreeSpace reserves this height until AddPage clears it.
    if (FIsLastPage)
        FPrevFooterHeight = pf->Height();
    // The footer sits at the bottom of the printable height: a page 1000 high with a footer 50
    // high places it at 950. On an endless page the bottom is the content height plus the footers.
    ShowFixedBandAt(pf, GetPageHeight() - pf->Height());
}

void TfrxEngine::EndPage()
{
    // When EndPage runs for a break caused by the summary, the column footer is left out.
    if (!FCallFromEndPage)
        EndColumn();
    // Except at the page run's end, the cursor goes back to the first column for the next page.
    if (!FIsLastPage) {
        FCurX = FPageCurX;
        CurColumn = 1;
    }
    // The summary is shown once per page run. While it is shown, FIsLastPage is false and
    // FCallFromEndPage is true, so a page it breaks gets its page footer but no second column
    // footer.
    if (FIsLastPage && !FSummaryShown) {
        FSummaryShown = true;
        if (TfrxBand *summary = FPage->FindBand<TfrxReportSummary>()) {
            // While the summary is shown this may not be the last page yet.
            FIsLastPage = false;
            FCallFromEndPage = true;
            ShowBand(summary);
            FCallFromEndPage = false;
            FIsLastPage = true;
            if (FPage->EndlessHeight())
                UpdateEndlessDimensions();
        }
    }
    // Continuation pages of vertical bands get their footers first, then this page gets its own
    // page footer and top overlay.
    EndVPages();
    ShowPageFooter();
    ShowTopOverlay();
    FIsFirstPage = false;
}

void TfrxEngine::ShowTopOverlay()
{
    TfrxOverlay *ov = frx_cast<TfrxOverlay>(FPage->FindBand<TfrxOverlay>());
    if (!ov || !ov->PrintOnTop())
        return;
    // A top overlay is placed over everything else on the page, at the page's top.
    ShowFixedBandAt(ov, 0);
}

void TfrxEngine::ShowFixedBandAt(TfrxBand *Band, double Y)
{
    // The cursor and the fixed flag are saved and restored, so the band is placed at Y without
    // moving the flow of the page.
    const double savedY = FCurY, savedX = FCurX;
    const bool fixed = FShowingFixed;
    FCurY = Y;
    FCurX = 0;
    FShowingFixed = true;
    ShowBand(Band);
    FShowingFixed = fixed;
    FCurY = savedY;
    FCurX = savedX;
}

// A page of endless height or width takes the size of what it holds.
void TfrxEngine::UpdateEndlessDimensions()
{
    // Only pages with an endless dimension are resized; ordinary pages keep their paper size.
    if (!FPage || !(FPage->EndlessWidth() || FPage->EndlessHeight()))
        return;
    // The width takes PageWidth, which MakeVParts may have widened, plus the margins.
    const double w = FPage->EndlessWidth()
                         ? FPage->LeftMargin() * fr01cm + PageWidth + FPage->RightMargin() * fr01cm
                         : FPage->PaperWidth() * fr01cm;
    double h = FPage->PaperHeight() * fr01cm;
    if (FPage->EndlessHeight()) {
        // The height is the content plus the footers. With FCurY 700 and footers of 80, PageHeight
        // becomes 780, and the margins are added for the page size.
        PageHeight = FCurY + FooterHeight();
        h = GetPageHeight() + (FPage->TopMargin() + FPage->BottomMargin()) * fr01cm;
    }
    Pages()->UpdatePageDimensions(FPage, w, h);
}

double TfrxEngine::GetPageHeight()
{
    // An endless page is always as high as its content plus the footers.
    if (FPage && FPage->EndlessHeight())
        return FooterHeight() + FCurY;
    return PageHeight;
}

double TfrxEngine::FooterHeight()
{
    if (!FPage)
        return 0;
    double h = 0;
    if (TfrxBand *b = FPage->FindBand<TfrxColumnFooter>())
        h += b->Height();
    if (TfrxBand *b = FPage->FindBand<TfrxPageFooter>())
        h += b->Height();
    return h;
}

double TfrxEngine::HeaderHeight()
{
    if (!FPage)
        return 0;
    double h = 0;
    // Follows each header's child chain. The seen set stops a chain that returns to a band it has
    // passed.
    auto add = [&h](TfrxBand *b) {
        QSet<TfrxBand *> seen;
        for (; b && !seen.contains(b); b = b->Child()) {
            seen.insert(b);
            h += b->Height();
        }
    };
    add(FPage->FindBand<TfrxColumnHeader>());
    add(FPage->FindBand<TfrxPageHeader>());
    return h;
}

double TfrxEngine::FreeSpace()
{
    // An endless page always has room, so bands never trigger a break there.
    if (FPage && FPage->EndlessHeight())
        return 1000000;
    // The printable height minus the footers minus the cursor: 1000 - 80 - 900 leaves 20. After
    // the last page's footer is shown, its recorded height replaces the footer sum.
    return GetPageHeight() - (FPrevFooterHeight > 0 ? FPrevFooterHeight : FooterHeight()) - FCurY;
}

// ---- Page and column breaks ------------------------------------------------------------------------

QList<int> TfrxEngine::VPartPositions()
{
    // Gives one position for each page of the current vertical group: entry 0 is 0 for the current
    // page, and entry k is the current position on the k-th continuation page. The longer list is
    // built only on the base page, while part 0 is shown.
    QList<int> r{0};
    TfrxCustomPreviewPages *pages = Pages();
    if (FVPart != 0 || FVBase < 0 || FVPageCount <= 1 || pages->CurPage != FVBase)
        return r;
    const int cur = pages->CurPage;
    for (int v = 1; v < FVPageCount && FVBase + v < pages->Count(); ++v) {
        pages->CurPage = FVBase + v;
        r.append(pages->GetCurPosition());
    }
    // Reading the positions moved CurPage, so it is put back to the base page.
    pages->CurPage = cur;
    return r;
}

void TfrxEngine::CutKeep(bool &Cut)
{
    Cut = false;
    // FCutParts counts the cut buffers: one for this page, plus one for each continuation page
    // whose share was cut too.
    FCutParts = 0;
    if (!FKeeping)
        return;
    // A kept footer moves with the block. Its data band's last row is taken out of the totals here
    // and added back once the block is pasted.
    if (FKeepFooter)
        FAggregates.DeleteValue(FKeepFooter);
    TfrxCustomPreviewPages *pages = Pages();
    // Removes from the current page everything placed since the keep block started.
    pages->CutObjects(FKeepPosition);
    FCutParts = 1;
    // The block's share of the pages beside this one (the further parts of
    // its vertical bands) goes with it.
    if (FVPart == 0 && FVBase >= 0 && FVBase == FKeepVBase && pages->CurPage == FVBase && FVPageCount > 1) {
        const int cur = pages->CurPage;
        for (int v = 1; v < FVPageCount && FVBase + v < pages->Count(); ++v) {
            pages->CurPage = FVBase + v;
            // Cuts from the position recorded when the block started. On a page made inside the
            // block there is no such position, so the cut starts where its reprinted head ended.
            const int from = v < FKeepVPositions.size() ? FKeepVPositions[v] : FVHeadEnd.value(v, 0);
            pages->CutObjects(from, v);
            FCutParts = v + 1;
        }
        pages->CurPage = cur;
        // Pages made inside the block held only the block.
        const int made = FVPageCount - std::max(FKeepVPageCount, 1);
        if (made > 0 && FVBase + FVPageCount == pages->Count()) {
            pages->RemoveLastPages(made);
            FVPageCount -= made;
            FVHeadEnd.resize(std::min<qsizetype>(FVHeadEnd.size(), FVPageCount));
        }
    }
    Cut = true;
}

void TfrxEngine::PasteKeep(double X)
{
    TfrxCustomPreviewPages *pages = Pages();
    const double y = FCurY;
    double x0 = 0, y0 = 0;
    // The origin of part 0 is the reference point: every further part keeps its offset from it.
    const bool origin = pages->CutOrigin(0, x0, y0);
    pages->PasteObjects(X, y);
    if (TfrxCustomOutline *o = pages->Outline())
        o->ShiftItems(static_cast<TfrxOutlinePosition>(FKeepOutline), int(std::lround(y)));
    pages->ShiftAnchors(FKeepAnchor, int(std::lround(y)));
    // The cursor goes below whatever was pasted into the column at X.
    FCurY = std::max(FCurY, pages->GetLastY(X));
    // The further parts go to the pages beside the new place, as far from
    // its first band as they were (made when the page has none yet).
    const int parts = FCutParts;
    FCutParts = 0;
    const int base = pages->CurPage;
    // Each part is pasted on the page beside the new place, at the same distance from part 0.
    // Origins (10,300) and (10,320), pasted with X 0 and y 40, put part 1 at (0,60).
    for (int v = 1; v < parts; ++v) {
        double xv = 0, yv = 0;
        if (!origin || !pages->CutOrigin(v, xv, yv)) {
            pages->PasteObjects(0, 0, v); // an empty block: only dropped
            continue;
        }
        // A continuation page that does not exist yet is made first, if the block landed on the
        // base page of part 0.
        if (base + v >= pages->Count() && base == FVBase && FVPart == 0 && !Terminated()) {
            AddVPage(v);
            FVPageCount = std::max(FVPageCount, v + 1);
        }
        // A page that could not be made (the run was stopped): the part
        // stays on the page itself rather than being lost.
        pages->CurPage = base + v < pages->Count() ? base + v : base;
        pages->PasteObjects(X + xv - x0, y + yv - y0, v);
        pages->CurPage = base;
    }
    pages->CurPage = base;
    // The kept footer's row is counted again, now that it sits on its new page.
    if (FKeepFooter)
        FAggregates.AddValue(FKeepFooter);
}

void TfrxEngine::NewPage()
{
    // Outside a run, or before a page is set, a script's call to NewPage does nothing.
    if (!FRunning || !FPage)
        return;
    if (FInNewPage || FCallFromAddPage) {
        Fail(QStringLiteral("NewPage was called while a page was being started or ended"));
        return;
    }
    // Breaks on a page that holds nothing count up. The fourth one in a row fails the run, naming
    // the band that cannot be placed.
    if (PageIsFresh() && !FKeeping) {
        // A break on a page that holds nothing yet only makes empty pages.
        if (++FEmptyBreaks > kMaxEmptyBreaks) {
            Fail(QStringLiteral("%1 does not fit on a page").arg(FCurBand ? FCurBand->Name() : FPage->Name()));
            return;
        }
    } else {
        FEmptyBreaks = 0;
    }
    // Marks the break as in progress; the reset clears it on every way out.
    FInNewPage = true;
    struct TReset
    {
        bool &F;
        ~TReset() { F = false; }
    } reset{FInNewPage};

    TfrxCustomPreviewPages *pages = Pages();
    // A keep block that could not fit on any page is given up, and the break happens where the
    // cursor is. The room counted is the page height minus headers and footers: 1000 - 100 - 80
    // leaves 820.
    if (FKeeping && FKeepBand) {
        const double kept = FCurY - FKeepCurY + (FCurBand ? FCurBand->Height() : 0);
        if (kept > GetPageHeight() - HeaderHeight() - FooterHeight())
            BreakAllKeep();
    }
    bool cut = false;
    TfrxBand *removedHeader = nullptr;
    if (FKeeping) {
        CutKeep(cut);
        // When the cut took objects from the page and a data band is current, that band's listed
        // header is kept off the new page's reprint and listed again after the paste.
        if (!(std::fabs(pages->GetLastY() - FCurY) < kEps) && FCurBand && isDataBand(FCurBand)) {
            removedHeader = FCurBand->Header;
            if (removedHeader) {
                bool listed = false;
                for (const TfrxHeaderListItem &i : FHeaderList)
                    listed = listed || i.Band == removedHeader;
                if (listed)
                    RemoveFromHeaderList(removedHeader);
                else
                    removedHeader = nullptr;
            }
        }
    }
    // AddPage and AddColumn skip reprinting a header that was itself the band that ended this
    // page.
    FLastBandOnPage = FCurBand;
    EndPage();
    // The page being left gets its endless size, but PageHeight is restored for the next page.
    if (FPage->EndlessWidth() || FPage->EndlessHeight()) {
        // PageHeight is set again for the next page by the page's own height.
        const double pageHeight = PageHeight;
        UpdateEndlessDimensions();
        PageHeight = pageHeight;
    }
    AddPage();
    if (cut) {
        PasteKeep(0);
        FBandsSinceBreak = 1;
    }
    if (removedHeader)
        AddToHeaderList(removedHeader);
    // The block now sits on the new page, so keeping ends here.
    FKeeping = false;
    FKeepBand = nullptr;
    FKeepFooter = nullptr;
    AddPageOutline();
}

void TfrxEngine::NewColumn()
{
    if (!FRunning || !FPage)
        return;
    // Past the last column the break becomes a page break.
    if (CurColumn >= FPage->Columns()) {
        NewPage();
        return;
    }
    if (FInNewPage || FCallFromAddPage) {
        Fail(QStringLiteral("NewColumn was called while a page was being started or ended"));
        return;
    }
    // Unlike NewPage, a column break does not check whether the block fits a column; it always
    // moves the whole block.
    bool cut = false;
    CutKeep(cut);
    FLastBandOnPage = FCurBand;
    EndColumn();
    AddColumn();
    if (cut) {
        PasteKeep(FCurX);
        FBandsSinceBreak = 1;
    }
    FKeeping = false;
    FKeepBand = nullptr;
    FKeepFooter = nullptr;
}

void TfrxEngine::AddColumn()
{
    // The column's X comes from ColumnPositions when there is an entry for it, otherwise from the
    // index times ColumnWidth. Column 3 with width 60 gives 120, both scaled by fr01cm.
    ++CurColumn;
    const QStringList &positions = FPage->ColumnPositions();
    const double colX = CurColumn - 1 < positions.size() ? positions[CurColumn - 1].toDouble() * fr01cm
                                                         : (CurColumn - 1) * FPage->ColumnWidth() * fr01cm;
    FCurY = FFirstColumnY;
    const bool callFromAddPage = FCallFromAddPage;
    FCallFromAddPage = true;
    const QList<TfrxHeaderListItem> list = FHeaderList;
    for (const TfrxHeaderListItem &item : list) {
        TfrxBand *b = item.Band;
        // Page headers and titles stay above all columns. A column repeats only the other listed
        // bands, and not those of a keep block, those being shown, or the band that ended the
        // previous column.
        if (!b || frx_cast<TfrxPageHeader>(b) || frx_cast<TfrxReportTitle>(b) || b == FLastBandOnPage ||
            item.IsInKeepList || FShowing.contains(b))
            continue;
        if (FDontShowHeaders && (frx_cast<TfrxHeader>(b) || frx_cast<TfrxGroupHeader>(b)))
            continue;
        b->SetOverflow(true);
        FCurX = item.Left + colX;
        ShowBand(b);
        b->SetOverflow(false);
    }
    FCallFromAddPage = callFromAddPage;
    // The cursor goes to the new column's left, at the height where the columns start, below the
    // reprinted headers.
    FCurX = FPageCurX + colX;
    FBandsSinceBreak = 0;
}

// ---- Keep blocks -----------------------------------------------------------------------------------------

void TfrxEngine::StartKeep(TfrxBand *Band, int Position, const QList<int> *VPositions)
{
    // Only one block is open at a time, so a nested StartKeep is ignored. The first band of a page
    // run never opens one, because there is nothing before it to move away from.
    if (FKeeping || FIsFirstBand)
        return;
    TfrxCustomPreviewPages *pages = Pages();
    FKeeping = true;
    FKeepBand = Band;
    FKeepCurY = FCurY;
    // A kept footer passes the position saved before its data band's last row, so that row moves
    // with it; otherwise the block starts at the current position.
    FKeepPosition = Position >= 0 ? Position : pages->GetCurPosition();
    FKeepVBase = FVBase;
    FKeepVPositions = VPositions ? *VPositions : VPartPositions();
    FKeepVPageCount = int(FKeepVPositions.size());
    // The outline and anchor positions let PasteKeep shift only the entries made inside the block.
    FKeepOutline = pages->Outline() ? pages->Outline()->GetCurPosition() : nullptr;
    FKeepAnchor = pages->GetAnchorCurPosition();
    FAggregates.StartKeep();
}

void TfrxEngine::EndKeep(TfrxBand *Band)
{
    // Only the band that opened the block closes it. An EndKeep for a band whose StartKeep was
    // ignored leaves the open block alone.
    if (!FKeeping || FKeepBand != Band)
        return;
    FKeeping = false;
    FKeepBand = nullptr;
    FKeepFooter = nullptr;
    FAggregates.EndKeep();
}

void TfrxEngine::BreakAllKeep()
{
    if (!FKeeping)
        return;
    // Keeping ends without a cut; the rows stay where they were placed, and the page-footer totals
    // take in the rows they held apart.
    FKeeping = false;
    FKeepBand = nullptr;
    FKeepFooter = nullptr;
    FAggregates.EndKeep();
}

// ---- Band tree ------------------------------------------------------------------------------------------

void TfrxEngine::PreparePage(TfrxReportPage *Page, bool IsSubReport, bool Vertical)
{
    (void)IsSubReport;
    // The horizontal pass also aligns the page's children, empties the page's tree and clears
    // HasVBands. The vertical pass only empties the page's list of vertical master bands.
    if (!Vertical) {
        Page->AlignChildren();
        Page->SubBands.clear();
        for (TfrxComponent *c : Page->Objects())
            if (TfrxBand *b = frx_cast<TfrxBand>(c))
                b->HasVBands = false;
    } else {
        FVMasters[Page].clear();
    }
    QList<TfrxBand *> all;
    for (TfrxComponent *c : Page->Objects())
        if (TfrxBand *b = frx_cast<TfrxBand>(c); b && b->Vertical() == Vertical)
            all.append(b);
    for (TfrxBand *b : all) {
        // Each band of this orientation gets a fresh shift tree and loses its old tree links
        // before they are made again.
        PrepareShiftTree(b);
        b->SubBands.clear();
        b->Header = b->Footer = b->Group = nullptr;
    }
    if (Vertical) {
        // Objects of horizontal bands that lie within a vertical band are its
        // cells (an object within two overlapping vertical bands belongs to
        // the first of them).
        FVLeft.remove(Page);
        // The columns of vertical bands start at the left edge of the leftmost vertical band.
        for (TfrxBand *vb : all)
            FVLeft[Page] = FVLeft.contains(Page) ? std::min(FVLeft[Page], vb->Left()) : vb->Left();
        for (TfrxComponent *c : Page->Objects()) {
            TfrxBand *hb = frx_cast<TfrxBand>(c);
            if (!hb || hb->Vertical())
                continue;
            FVCells.remove(hb);
            QSet<TfrxComponent *> taken;
            for (TfrxBand *vb : all) {
                QList<TfrxComponent *> cells;
                // An object is a cell when it lies within the vertical band's width, allowing kEps
                // at each edge. The band's fill memo never counts, and an object already taken by
                // an earlier vertical band stays with that band.
                for (TfrxComponent *o : hb->Objects())
                    if (frx_cast<TfrxReportComponent>(o) && o != hb->FillMemo() && !taken.contains(o) &&
                        o->Left() >= vb->Left() - kEps && o->Left() + o->Width() <= vb->Left() + vb->Width() + kEps)
                        cells.append(o);
                if (!cells.isEmpty()) {
                    for (TfrxComponent *o : cells)
                        taken.insert(o);
                    FVCells[hb].append({vb, cells});
                    hb->HasVBands = true;
                }
            }
        }
    }

    QList<TfrxBand *> list;
    for (TfrxBand *b : all) {
        const int n = b->BandNumber();
        // Only bands with a BandNumber from 4 to 13 take part in the pairing and the tree below.
        if (n >= 4 && n <= 13)
            list.append(b);
    }
    std::stable_sort(list.begin(), list.end(), [Vertical](const TfrxBand *a, const TfrxBand *b) {
        return Vertical ? sortKey(a->Left()) < sortKey(b->Left()) : sortKey(a->Top()) < sortKey(b->Top());
    });

    // Groups: a chain of group headers belongs to the data band after it.
    for (qsizetype i = 0; i < list.size(); ++i) {
        TfrxGroupHeader *g = frx_cast<TfrxGroupHeader>(list[i]);
        if (!g)
            continue;
        qsizetype j = i;
        QList<TfrxBand *> chain;
        while (j < list.size() && frx_cast<TfrxGroupHeader>(list[j]))
            chain.append(list[j++]);
        if (j < list.size() && isDataBand(list[j])) {
            list[j]->Group = g;
            g->SubBands = chain;
        } else {
            FReport->AddError(res("enUnconnGroup") + QStringLiteral(" ") + g->Name());
        }
        i = j - 1;
    }
    // Each group footer pairs with the nearest earlier group header that has no footer yet. For
    // G1, G2, Data, F1, F2: F1 goes to G2 and F2 to G1.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!frx_cast<TfrxGroupFooter>(list[i]))
            continue;
        bool paired = false;
        for (qsizetype k = i - 1; k >= 0 && !paired; --k)
            if (frx_cast<TfrxGroupHeader>(list[k]) && !list[k]->Footer) {
                list[k]->Footer = list[i];
                paired = true;
            }
        if (!paired)
            FReport->AddError(res("enUnconnGFooter") + QStringLiteral(" ") + list[i]->Name());
    }

    // Headers and footers of data bands.
    for (qsizetype i = 0; i < list.size(); ++i) {
        TfrxBand *b = list[i];
        // A header belongs to the first data band after it, skipping group headers. A data band
        // that already has a header, or none found, makes the header an error.
        if (frx_cast<TfrxHeader>(b)) {
            qsizetype j = i + 1;
            while (j < list.size() && frx_cast<TfrxGroupHeader>(list[j]))
                ++j;
            if (j < list.size() && isDataBand(list[j]) && !list[j]->Header)
                list[j]->Header = b;
            else
                FReport->AddError(res("enUnconnHeader") + QStringLiteral(" ") + b->Name());
        } else if (frx_cast<TfrxFooter>(b)) {
            // Looks backwards over data bands, group footers and footers for the nearest data band
            // without a footer, and stops at any other band. For M, D, DF, MF: DF goes to D and MF
            // to M.
            TfrxBand *owner = nullptr;
            for (qsizetype k = i - 1; k >= 0 && !owner; --k) {
                TfrxBand *p = list[k];
                if (isDataBand(p) && !p->Footer)
                    owner = p;
                else if (!isDataBand(p) && !frx_cast<TfrxGroupFooter>(p) && !frx_cast<TfrxFooter>(p))
                    break;
            }
            if (owner)
                owner->Footer = b;
            else
                FReport->AddError(res("enUnconnHeader") + QStringLiteral(" ") + b->Name());
        }
    }

    // The master-detail tree.
    QList<TfrxDataBand *> data;
    for (TfrxBand *b : list)
        if (TfrxDataBand *d = frx_cast<TfrxDataBand>(b))
            data.append(d);
    QSet<TfrxBand *> placed;
    // Consumes the data bands in order. A band numbered exactly one above its parent and having a
    // source becomes its child and gets its own details; other bands are passed over. The walk
    // stops at a band not numbered above the parent, or under a parent numbered 11 or more.
    std::function<void(TfrxDataBand *, qsizetype &)> makeTree = [&](TfrxDataBand *parent, qsizetype &i) {
        const int pn = parent->BandNumber();
        while (i < data.size()) {
            TfrxDataBand *d = data[i];
            const int n = d->BandNumber();
            if (n <= pn || pn >= 11)
                return;
            ++i;
            if (n == pn + 1 && bandDataSet(d)) {
                parent->SubBands.append(d);
                placed.insert(d);
                makeTree(d, i);
            }
        }
    };
    // Each master band with a source roots a tree. Horizontal masters go to the page, vertical
    // ones to FVMasters. For M(n), D1(n+1), D2(n+2), D3(n+1): M gets [D1, D3] and D1 gets [D2].
    for (qsizetype i = 0; i < data.size();) {
        TfrxDataBand *d = data[i++];
        if (frx_cast<TfrxMasterData>(d) && bandDataSet(d)) {
            if (Vertical)
                FVMasters[Page].append(d);
            else
                Page->SubBands.append(d);
            placed.insert(d);
            makeTree(d, i);
        }
    }
    // A data band with a source that no tree took is reported as misplaced.
    for (TfrxDataBand *d : data)
        if (!placed.contains(d) && bandDataSet(d))
            FReport->AddError(res("enBandPos") + QStringLiteral(" ") + d->Name());
}

void TfrxEngine::PrepareShiftTree(TfrxBand *Band)
{
    // Sorted by Top, so every object that can hang from another comes after it.
    QList<TfrxReportComponent *> objs;
    for (TfrxComponent *c : Band->Objects())
        if (TfrxReportComponent *rc = frx_cast<TfrxReportComponent>(c))
            objs.append(rc);
    std::stable_sort(objs.begin(), objs.end(),
                     [](const TfrxReportComponent *a, const TfrxReportComponent *b) { return a->Top() < b->Top(); });
    Band->ShiftChildren().clear();
    QList<TfrxReportComponent *> nodes;
    QList<TfrxRect> rects;
    nodes.append(Band);
    // The band is node 0, a strip one unit high just above its area and as wide as the band.
    // Objects with nothing above them hang from it.
    rects.append(TfrxRect{0, -1, Band->Width(), 0});
    for (TfrxReportComponent *o : objs) {
        o->ShiftChildren().clear();
        nodes.append(o);
        rects.append(rectOf(o));
    }
    for (qsizetype a = 0; a < nodes.size(); ++a)
        for (qsizetype b = a + 1; b < nodes.size(); ++b) {
            const TfrxRect &ra = rects[a], &rb = rects[b];
            // A pair is linked only when b lies wholly below a and the two share some horizontal
            // span.
            if (overlapsV(ra, rb) || rb.Top < ra.Bottom - kEps || !overlapsH(ra, rb))
                continue;
            const TfrxRect common{std::max(ra.Left, rb.Left), 0, std::min(ra.Right, rb.Right), 0};
            bool between = false;
            // b hangs from a only when no object between them in the sorted order lies within
            // their shared span, wholly below a and above b. For A, C and B stacked in one column,
            // A→C and C→B are linked but A→B is not.
            for (qsizetype c = a + 1; c < b && !between; ++c) {
                const TfrxRect &rc = rects[c];
                between = overlapsH(rc, common) && !overlapsV(rc, ra) && !overlapsV(rc, rb) &&
                          rc.Top >= ra.Bottom - kEps && rc.Bottom <= rb.Top + kEps;
            }
            if (!between)
                nodes[a]->ShiftChildren().append(nodes[b]);
        }
}

void TfrxEngine::ShowBandTree(TfrxComponent *Parent)
{
    QList<TfrxBand *> subs;
    if (TfrxReportPage *p = frx_cast<TfrxReportPage>(Parent))
        subs = p->SubBands;
    else if (TfrxBand *b = frx_cast<TfrxBand>(Parent))
        subs = b->SubBands;
    for (TfrxBand *b : subs) {
        if (Terminated())
            return;
        // Unless the engine runs thread-safe, pending UI events are handled between data bands; a
        // stop they request is seen by the check that follows.
        if (!FReport->EngineOptions()->EnableThreadSafe)
            QCoreApplication::processEvents();
        if (Terminated())
            return;
        if (TfrxDataBand *d = frx_cast<TfrxDataBand>(b); d && bandDataSet(d))
            ShowDataBand(d);
    }
}

void TfrxEngine::ShowDataBand(TfrxDataBand *Band)
{
    TfrxDataSet *ds = bandDataSet(Band);
    TfrxCustomPreviewPages *pages = Pages();
    TfrxGroupHeader *group = frx_cast<TfrxGroupHeader>(Band->Group);
    ds->First();
    // Both counters and the column start at 1 each time the band's rows are walked, that is once
    // per master row for a detail band.
    Band->LineN = 1;
    Band->LineThrough = 1;
    Band->SetCurColumn(1);
    // Memos that suppress repeated values forget the last value, so the first row shows it again.
    for (TfrxComponent *c : Band->AllObjects())
        if (TfrxCustomMemoView *m = frx_cast<TfrxCustomMemoView>(c))
            m->ResetSuppress();

    int shown = 0;
    int keepFooterPosition = -1;
    QList<int> keepFooterVPositions{0};
    int columnPosition = 0;
    int rows = 0;
    while (!ds->Eof() && !Terminated()) {
        // With RowCount and a real source, at most RowCount records are read. Rows left out by the
        // filter count too, because rows grows before the filter runs.
        if (Band->RowCount() > 0 && Band->DataSet() && rows >= Band->RowCount())
            break;
        ++rows;
        bool show = true;
        if (!Band->Filter().trimmed().isEmpty()) {
            FReport->CurObject = Band->Name();
            show = isTrue(FReport->Calc(Band->Filter()));
        }
        // Unless the band prints with empty details, a row whose details have no record is
        // skipped.
        if (show)
            show = CanShow(Band, Band->PrintIfDetailEmpty());
        if (!show) {
            ds->Next();
            continue;
        }
        if (shown == 0) {
            // The block is opened before the header is shown, so the header and the first row move
            // to the next page together; it closes after the first row.
            if (Band->KeepHeader() && Band->Header) {
                if (FTitlePrinted)
                    FIsFirstBand = false;
                FKeepHeader = !FIsFirstBand;
                StartKeep(Band);
            }
            if (Band->Header) {
                // Only a header with ReprintOnNewPage is listed for new pages and columns.
                if (frx_cast<TfrxHeader>(Band->Header)->ReprintOnNewPage())
                    AddToHeaderList(Band->Header);
                ShowBand(Band->Header);
            }
            if (Band->KeepTogether())
                StartKeep(Band);
        } else if (Band->KeepTogether() && !group) {
            StartKeep(Band);
        }
        const double rowY0 = FCurY;
        if (group) {
            if (shown == 0)
                InitGroups(Band, group, true, 0);
            else
                CheckGroups(Band, group, rowY0, pages->GetCurPosition());
        }
        // The position before each row. After the last row it is where a kept footer's block
        // starts, so the last row moves with the footer.
        keepFooterPosition = pages->GetCurPosition();
        if (Band->KeepFooter() && FVPageCount > 1)
            keepFooterVPositions = VPartPositions();
        // In a multi-column band, the position at a row in the first column is where
        // CheckBandColumns cuts when that row set must move to a new column.
        if (Band->Columns() > 1 && Band->CurColumn() == 1)
            columnPosition = pages->GetCurPosition();
        const double rowY = FCurY;

        CurLine = Band->LineN;
        CurLineThrough = Band->LineThrough;
        ShowBand(Band);
        FKeepHeader = false;
        // Every object in the notify list hears of each row shown.
        for (TfrxComponent *n : FNotifyList)
            n->OnNotify(Band);
        if (shown == 0 && Band->KeepHeader() && Band->Header)
            EndKeep(Band);

        // Name and line pairs of the data bands being walked; CheckDrill builds drill names from
        // them. They are pushed only while the band's details are shown.
        FHBandNamesTree.append(Band->Name());
        FHBandNamesTree.append(QString::number(Band->LineThrough));
        ++Band->LineN;
        ++Band->LineThrough;
        CheckBandColumns(Band, columnPosition, rowY);
        AddBandOutline(Band);
        ShowBandTree(Band);
        FHBandNamesTree.removeLast();
        FHBandNamesTree.removeLast();
        OutlineUp(Band);
        FIsFirstBand = false;
        if (Band->FooterAfterEach())
            ShowBand(Band->Footer);
        if (Band->KeepTogether() && !group)
            EndKeep(Band);
        ++shown;
        ds->Next();
    }

    // After the last row the band acts as if in its last column, so the cursor moves below the
    // tallest column.
    if (Band->Columns() > 1) {
        Band->SetCurColumn(Band->Columns());
        CheckBandColumns(Band, columnPosition, FCurY);
    }
    // Footers and group footers appear only when at least one row was shown.
    if (shown > 0) {
        if (group)
            ShowGroupFooters(group, 0, Band);
        if (!Band->FooterAfterEach() && Band->Footer) {
            if (Band->KeepFooter()) {
                // FKeepFooter is set only when the block really opened; StartKeep ignores the call
                // while another block is open or on a page run's first band.
                StartKeep(Band, keepFooterPosition, &keepFooterVPositions);
                FKeepFooter = FKeeping ? Band : nullptr;
            }
            ShowBand(Band->Footer);
            if (Band->KeepFooter())
                EndKeep(Band);
        }
        // The header is no longer reprinted once its data band has ended.
        RemoveFromHeaderList(Band->Header);
        if (group && Band->KeepTogether())
            EndKeep(Band);
    }
}

void TfrxEngine::InitGroups(TfrxDataBand *Band, TfrxGroupHeader *Group, bool First, int From)
{
    const QList<TfrxBand *> &chain = Group->SubBands;
    for (qsizetype i = From; i < chain.size(); ++i) {
        TfrxBand *g = chain[i];
        if (First) {
            g->LineN = 1;
            g->LineThrough = 1;
        } else {
            ++g->LineN;
            ++g->LineThrough;
            if (i + 1 < chain.size())
                chain[i + 1]->LineN = 0;
        }
    }
    CheckDrill(Band, Group);
    for (qsizetype i = From; i < chain.size() && !Terminated(); ++i) {
        TfrxGroupHeader *g = frx_cast<TfrxGroupHeader>(chain[i]);
        CurLine = g->LineN;
        CurLineThrough = g->LineThrough;
        FReport->CurObject = g->Name();
        // The condition's value at the group's first row, which CheckGroups compares with later
        // rows.
        FGroupValues[g] = FReport->Calc(g->Condition());
        // A group kept together opens its block at its header; ShowGroupFooters closes it.
        if (g->KeepTogether())
            StartKeep(g);
        ShowBand(g);
        AddBandOutline(g);
        if (g->ReprintOnNewPage())
            AddToHeaderList(g);
    }
}

void TfrxEngine::CheckGroups(TfrxDataBand *Band, TfrxGroupHeader *Group, double RowY, int Position)
{
    (void)Position;
    CheckDrill(Band, Group);
    const QList<TfrxBand *> &chain = Group->SubBands;
    // Levels are checked outermost first. The first changed level closes its footers and all inner
    // ones, then reopens its headers from there, so the loop stops after one change.
    for (qsizetype i = 0; i < chain.size(); ++i) {
        TfrxGroupHeader *g = frx_cast<TfrxGroupHeader>(chain[i]);
        FReport->CurObject = g->Name();
        const QVariant v = FReport->Calc(g->Condition());
        if (v == FGroupValues.value(g))
            continue;
        // A multi-column band finishes its column set before the footers are placed.
        if (Band->Columns() > 1) {
            Band->SetCurColumn(Band->Columns());
            CheckBandColumns(Band, Pages()->GetCurPosition(), RowY);
        }
        // The footers are shown with the finished group's last record. When the source cannot step
        // back and throws, they see the new group's first record instead.
        TfrxDataSet *ds = bandDataSet(Band);
        bool stepped = false;
        try {
            if (ds->RecNo() > 0) {
                ds->Prior();
                stepped = true;
            }
        } catch (const EfrxError &) {
        }
        ShowGroupFooters(Group, int(i), Band);
        if (stepped)
            ds->Next();
        InitGroups(Band, Group, false, int(i));
        // The data band's line number restarts in each group; LineThrough goes on.
        Band->LineN = 1;
        for (TfrxComponent *c : Band->AllObjects())
            if (TfrxCustomMemoView *m = frx_cast<TfrxCustomMemoView>(c))
                m->ResetSuppress();
        break;
    }
}

void TfrxEngine::ShowGroupFooters(TfrxGroupHeader *Group, int From, TfrxDataBand *Band)
{
    const QList<TfrxBand *> &chain = Group->SubBands;
    // Footers go innermost first. Hiding with HideIfSingleDataRecord applies when LineN is under
    // 3: LineN starts at 1 and counts on after each row, so 2 means one row. The hidden footer's
    // totals still restart, so they cannot carry into the next group.
    for (qsizetype i = chain.size() - 1; i >= From; --i) {
        TfrxGroupHeader *g = frx_cast<TfrxGroupHeader>(chain[i]);
        if (TfrxGroupFooter *f = frx_cast<TfrxGroupFooter>(g->Footer)) {
            if (f->HideIfSingleDataRecord() && Band->LineN < 3)
                FAggregates.Reset(f);
            else
                ShowBand(f);
        }
        OutlineUp(g);
        RemoveFromHeaderList(g);
        if (g->KeepTogether())
            EndKeep(g);
    }
}

void TfrxEngine::CheckDrill(TfrxDataBand *Band, TfrxGroupHeader *Group)
{
    const QList<TfrxBand *> &chain = Group->SubBands;
    for (qsizetype i = 0; i < chain.size(); ++i) {
        TfrxGroupHeader *g = frx_cast<TfrxGroupHeader>(chain[i]);
        if (!g->DrillDown())
            continue;
        QString name;
        // The drill name joins each enclosing data band's name and line with the group's name and
        // line, as in "Master1.3.GroupHeader1.2", so each group instance has its own name.
        for (qsizetype k = 0; k + 1 < FHBandNamesTree.size(); k += 2)
            name += FHBandNamesTree[k] + QStringLiteral(".") + FHBandNamesTree[k + 1] + QStringLiteral(".");
        name += g->Name() + QStringLiteral(".") + QString::number(g->LineThrough);
        g->SetDrillName(name);
        // DrillState holds the names of the groups toggled open. With ExpandDrillDown the meaning
        // is inverted, so a listed name means collapsed.
        bool expanded = FReport->DrillState.contains(name);
        if (g->ExpandDrillDown())
            expanded = !expanded;
        if (g->Child() && !g->ShowChildIfDrillDown())
            SetDrillVisible(g->Child(), expanded);
        // A collapsed level hides the inner levels and their footers, the data band, its child
        // unless ShowChildIfDrillDown, and its own footer unless ShowFooterIfDrillDown. Levels
        // inside a collapsed one are not looked at.
        for (qsizetype k = i + 1; k < chain.size(); ++k) {
            SetDrillVisible(chain[k], expanded);
            SetDrillVisible(chain[k]->Footer, expanded);
        }
        SetDrillVisible(Band, expanded);
        if (!g->ShowFooterIfDrillDown())
            SetDrillVisible(g->Footer, expanded);
        if (!expanded)
            break;
    }
}

void TfrxEngine::SetDrillVisible(TfrxBand *Band, bool Visible)
{
    if (!Band)
        return;
    // The design visibility is recorded the first time a band is touched; Run restores it at the
    // end.
    if (!FDrillVisible.contains(Band))
        FDrillVisible.insert(Band, Band->Visible());
    // A band hidden by design stays hidden.
    Band->SetVisible(Visible && FDrillVisible.value(Band));
}

void TfrxEngine::CheckBandColumns(TfrxDataBand *Band, int Position, double RowY)
{
    // Only visible multi-column data bands lay out in columns.
    if (!Band->Visible() || Band->Columns() <= 1)
        return;
    // MaxY holds the lowest bottom reached by any column of the current row set.
    Band->MaxY = std::max(Band->MaxY, FCurY);
    // Before the last column, the next row goes beside this one, at the same top.
    if (Band->CurColumn() < Band->Columns()) {
        FCurY = RowY;
    } else if (FPage->EndlessHeight() || GetPageHeight() - FooterHeight() - Band->MaxY > kEps) {
        FCurY = Band->MaxY;
    } else if (FKeeping) {
        NewColumn();
    } else {
        TfrxCustomPreviewPages *pages = Pages();
        // Otherwise the row set is cut from where its first column began and pasted into the new
        // column. With RowY 400 and MaxY 460, the cursor ends 60 below the paste point.
        pages->CutObjects(Position);
        NewColumn();
        pages->PasteObjects(FCurX, FCurY);
        FCurY += Band->MaxY - RowY;
        FBandsSinceBreak = 1;
    }
    Band->SetCurColumn(Band->CurColumn() + 1);
}

// ---- Showing a band --------------------------------------------------------------------------------------

void TfrxEngine::ShowBand(const TfrxClassInfo &BandClass)
{
    // Shows the first band of that class on the current page, if the page has one.
    if (FPage)
        ShowBand(FPage->FindBand(BandClass));
}

void TfrxEngine::ShowBandByName(const QString &Name)
{
    // A name that finds no band makes frx_cast give null, and ShowBand ignores null.
    ShowBand(frx_cast<TfrxBand>(FReport->FindObject(Name)));
}

void TfrxEngine::ShowBand(TfrxBand *Band)
{
    if (!Band || !FRunning || Terminated())
        return;
    // A band shown again while it is being shown, or nesting deeper than kMaxShowDepth, means a
    // script keeps showing bands from their own events, and the run stops.
    if (FShowing.contains(Band) || FShowDepth >= kMaxShowDepth) {
        Fail(QStringLiteral("%1 is shown again while it is being shown").arg(Band->Name()));
        return;
    }
    FShowing.append(Band);
    ++FShowDepth;
    // Pops the band and the depth on every way out, exceptions included.
    struct TPop
    {
        TfrxEngine *E;
        ~TPop()
        {
            E->FShowing.removeLast();
            --E->FShowDepth;
        }
    } pop{this};

    // KeepChild keeps the band and its child chain in one block.
    if (Band->KeepChild())
        StartKeep(Band);
    DoShow(Band);
    if (TfrxBand *child = Band->Child(); child && (Band->Visible() || Band->PrintChildIfInvisible())) {
        TfrxDataBand *d = frx_cast<TfrxDataBand>(Band);
        // In a multi-column data band, only rows in the first column show the child.
        if (!d || d->Columns() <= 1 || d->CurColumn() == 1)
            ShowBand(child);
    }
    if (Band->KeepChild())
        EndKeep(Band);
    // A data band's row enters the totals after the band and its child are shown, in the current
    // vertical column.
    if (isDataBand(Band))
        FAggregates.AddValue(Band, CurVColumn);
}

void TfrxEngine::DoShow(TfrxBand *Band)
{
    TfrxDataBand *data = frx_cast<TfrxDataBand>(Band);
    const bool multiColumn = data && data->Columns() > 1;
    // StartNewPage breaks before the band, but not while headers are reprinted or while output
    // goes into a subreport. Data bands and group headers break only from their second line, so
    // the first row does not leave an empty page.
    if (Band->Visible() && Band->StartNewPage() && !FCallFromAddPage && !FOutputTo &&
        ((!data && !frx_cast<TfrxGroupHeader>(Band)) || Band->LineN != 1)) {
        if (TfrxGroupHeader *g = frx_cast<TfrxGroupHeader>(Band); g && g->ResetPageNumbers())
            Pages()->ResetLogicalPageNumber();
        FStartNewPageBand = Band;
        NewPage();
        FStartNewPageBand = nullptr;
    }
    if (Terminated())
        return;

    // Cells of vertical bands are shown by the vertical bands.
    QList<TfrxComponent *> hidden;
    // Cells of vertical bands are hidden for the normal showing; the vertical walk shows them, and
    // they are made visible again at the end.
    if (Band->HasVBands)
        for (const auto &entry : FVCells.value(Band))
            for (TfrxComponent *c : entry.second)
                if (c->Visible()) {
                    c->SetVisible(false);
                    hidden.append(c);
                }

    // An error while the band is shown (an expression, a script) leaves the
    // definition as it was.
    struct TRestore
    {
        TfrxEngine *E;
        TfrxBand *B;
        QList<TfrxComponent *> &Hidden;
        bool Armed = true;
        ~TRestore()
        {
            if (!Armed)
                return;
            try {
                E->UnStretch(B);
            } catch (...) {
            }
            for (TfrxComponent *c : Hidden)
                c->SetVisible(true);
        }
    } restore{this, Band, hidden};
    Stretch(Band);
    // The copies of the cells of vertical bands, made before the band is
    // placed: they decide its height.
    TVParts vparts;
    // Frees the cell copies still held. RenderVBand deletes and empties each part it writes, so
    // only parts left unwritten remain.
    struct TFreeParts
    {
        TVParts &P;
        ~TFreeParts()
        {
            for (const QList<TfrxComponent *> &part : std::as_const(P))
                qDeleteAll(part);
        }
    } freeParts{vparts};
    if (Band->HasVBands && Band->Visible() && !FOutputTo && !Terminated()) {
        double bottom = 0;
        const QSet<TfrxComponent *> cells(hidden.begin(), hidden.end());
        // The cell copies are made before the band is placed, because the tallest copy may make a
        // stretched band taller.
        vparts = MakeVParts(Band, cells, bottom);
        if (Band->Stretched())
            Band->SetHeight(std::max(Band->Height(), bottom));
    }
    Band->StretchedHeight = Band->Height();
    bool split = false;
    if (Band->Visible() && !Terminated()) {
        // No fitting check for bands placed by fixed showing, multi-column data bands
        // (CheckBandColumns handles those), overlays, null bands, or output into a subreport.
        const bool fixed = FShowingFixed || multiColumn || frx_cast<TfrxOverlay>(Band) ||
                           frx_cast<TfrxNullBand>(Band) || FOutputTo;
        if (!fixed && FreeSpace() < Band->Height() - kEps) {
            const bool tallerThanPage = Band->Height() > GetPageHeight() - FooterHeight() - HeaderHeight();
            // A band is split when it may split and no block is open, or when it is taller than
            // any page could hold. Bands with vertical cells are never split.
            if (!Band->HasVBands && ((Band->AllowSplit() && !FKeeping) || tallerThanPage)) {
                // A tall band that may not split, on a used page from its second line on, first
                // moves to a new column, where it then splits.
                if (!Band->AllowSplit() && Band->LineThrough > 1 && !Band->StartNewPage() && !PageIsFresh())
                    NewColumn();
                // A split band cannot move as part of a block, so keeping is given up.
                BreakAllKeep();
                DrawSplit(Band);
                split = true;
            } else if (PageIsFresh() && !FKeeping) {
                // Nothing else is on this page: a break would only repeat it.
                // The band is split so that the run moves on (a band with
                // vertical bands is placed as it is).
                if (!Band->HasVBands) {
                    DrawSplit(Band);
                    split = true;
                }
            } else {
                // Before the break, suppressed-repeat memos are reset and the band is filled
                // again, so the first row on the new page shows its values. Inside a block the
                // rows move as they were.
                if (!FKeeping)
                    CheckSuppress(Band);
                // A page header's child shown during AddPage never starts a break.
                if (!(frx_cast<TfrxChild>(Band) && FCallFromPHeader))
                    NewColumn();
            }
        }
        if (!split && !Terminated()) {
            // A multi-column data band keeps its design Left as the offset of its column.
            Band->SetLeft(multiColumn ? FCurX + Band->Left() : FCurX);
            Band->SetTop(FCurY);
            Band->CreateFillMemo();
            TfrxCustomPreviewPages *pages = Pages();
            // For a subreport printed on its parent, copies of the visible views go to the
            // collecting band instead of the pages.
            if (FOutputTo) {
                // Into the band of a subreport printed on its parent: the
                // objects go over as copies at their places on that band.
                for (TfrxComponent *c : Band->Objects()) {
                    if (!c->Visible() || !frx_cast<TfrxView>(c) || frx_cast<TfrxSubreport>(c))
                        continue;
                    // Owned by nobody: the band that receives them frees them (UnStretch).
                    TfrxComponent *copy = c->ClassInfo().Create ? c->ClassInfo().Create(nullptr) : nullptr;
                    if (!copy)
                        continue;
                    copy->Assign(c);
                    copy->SetParent(FOutputTo);
                    copy->SetOriginalComponent(c->OriginalComponent());
                    copy->SetAliasName(c->AliasName());
                    copy->SetLeft(Band->Left() + c->Left());
                    copy->SetTop(Band->Top() + c->Top());
                }
            } else if (Band->HasVBands) {
                // A band with vertical cells is written by RenderVBand, part by part, onto the
                // pages of its vertical group.
                RenderVBand(Band, vparts);
            } else if (!FCallFromAddPage || !pages->BandExists(Band)) {
                pages->AddObject(Band);
            }
            // The cursor moves below the band as placed, with its stretched height.
            FCurY += Band->Height();
            if (!FCallFromAddPage && !FShowingFixed)
                ++FBandsSinceBreak;
        }
    }
    // Keeps the placed top, because UnStretch runs the after-print steps first. The subreports
    // then start below the band's place, and the band's Top returns to its design value.
    const double placedTop = Band->Top();
    restore.Armed = false;
    UnStretch(Band);
    for (TfrxComponent *c : hidden)
        c->SetVisible(true);
    // A page footer shown again on the continuation pages of vertical
    // bands shows the same totals there.
    if (FVPart == 0)
        FAggregates.Reset(Band);
    if (Band->Visible() && !split) {
        Band->SetTop(placedTop);
        CheckSubReports(Band);
        Band->SetTop(Band->OriginalRect().Top);
    }
}

void TfrxEngine::Stretch(TfrxBand *Band)
{
    // The band being filled becomes current, so the aggregate calls and the scripts it runs answer
    // for it.
    FCurBand = Band;
    // The shift tree is built on demand for bands whose tree is empty.
    if (Band->ShiftChildren().isEmpty() && !Band->Objects().isEmpty())
        PrepareShiftTree(Band);
    Band->BeforePrint();
    FReport->DoBeforePrint(Band);

    bool grew = false;
    // Iterates over a copy, because events may add objects to the band.
    const QList<TfrxComponent *> objects = Band->Objects();
    for (TfrxComponent *c : objects) {
        if (Terminated())
            break;
        TfrxReportComponent *rc = reportComponent(c);
        if (!rc || rc == Band->FillMemo())
            continue;
        FReport->CurObject = c->Name();
        rc->BeforePrint();
        // The object's own BeforePrint always runs; the report's event for it only runs when the
        // band is visible.
        if (Band->Visible())
            FReport->DoBeforePrint(rc);
        if (c->Visible()) {
            rc->GetData();
            FReport->DoNotifyEvent(c, rc->OnAfterData);
        }
        TfrxStretcheable *s = stretcheable(c);
        // A growing object records the rounded growth for ShiftObjects: from 40 to 55.4 the shift
        // is 15. With smActualHeight an object may also shrink to its content.
        if (s && c->Visible() && s->StretchMode() != smDontStretch) {
            const double h = s->CalcHeight();
            if (h > c->Height() + kEps) {
                rc->SetShiftAmount(int(std::lround(h - c->Height())));
                c->SetHeight(h);
                grew = true;
            } else {
                rc->SetShiftAmount(0);
                if (s->StretchMode() == smActualHeight)
                    c->SetHeight(h);
            }
        }
    }
    FReport->CurObject.clear();
    if (!Band->Visible())
        return;
    // Objects below the grown ones move down, then the recorded growth is cleared for the next
    // row.
    if (grew) {
        QHash<TfrxComponent *, double> moved;
        ShiftObjects(Band, 0, moved);
        for (TfrxComponent *c : objects)
            if (TfrxReportComponent *rc = frx_cast<TfrxReportComponent>(c))
                rc->SetShiftAmount(0);
    }
    // Subreports printed on the band are laid out before the height is taken, so their copies
    // count.
    DoSubReports(Band);

    double bottom = 0;
    for (TfrxComponent *c : Band->Objects())
        if (c->Visible() && c != Band->FillMemo())
            bottom = std::max(bottom, c->Top() + c->Height());
    // A stretched band takes the bottom of its lowest visible object, and may shrink as well as
    // grow.
    if (Band->Stretched())
        Band->SetHeight(bottom);
    FReport->DoNotifyEvent(Band, Band->OnAfterCalcHeight());
    // MaxHeight objects reach the band's bottom: with a band 100 high, an object at Top 30 becomes
    // 70 high.
    for (TfrxComponent *c : Band->Objects())
        if (TfrxStretcheable *s = stretcheable(c); s && s->StretchMode() == smMaxHeight)
            c->SetHeight(std::max(0.0, (Band->Stretched() ? bottom : Band->Height()) - c->Top()));
}

void TfrxEngine::ShiftObjects(TfrxReportComponent *Parent, double Amount, QHash<TfrxComponent *, double> &Moved)
{
    for (TfrxComponent *c : Parent->ShiftChildren()) {
        TfrxReportComponent *rc = frx_cast<TfrxReportComponent>(c);
        if (!rc)
            continue;
        // Amount is what the parents moved. Moved records the total each object has moved, so an
        // object below two grown parents moves by the larger amount, not by their sum. Under
        // parents grown by 10 and then 15, it moves 10 and then 5 more.
        switch (shiftModeOf(c)) {
        case smAlways: {
            const auto it = Moved.constFind(c);
            const double done = it == Moved.constEnd() ? 0 : it.value();
            if (it != Moved.constEnd() && done >= Amount)
                break;
            c->SetTop(c->Top() + Amount - done);
            Moved[c] = Amount;
            ShiftObjects(rc, Amount + rc->ShiftAmount(), Moved);
            break;
        }
        // Stays put itself, but hands its parent's amount plus its own growth to the objects below
        // it.
        case smDontShift:
            if (Moved.contains(c) && Moved.value(c) >= Amount)
                break;
            Moved[c] = Amount;
            ShiftObjects(rc, Amount + rc->ShiftAmount(), Moved);
            break;
        // Moves only when the parent's new bottom reaches over it, and then to that bottom.
        // Objects hanging from the band itself only pass on their own growth.
        case smWhenOverlapped: {
            const double parentBottom = Parent->Top() + Parent->Height();
            if (Parent == FCurBand || c->Top() >= parentBottom - kEps) {
                ShiftObjects(rc, rc->ShiftAmount(), Moved);
            } else {
                const double move = parentBottom - c->Top();
                c->SetTop(parentBottom);
                ShiftObjects(rc, move + rc->ShiftAmount(), Moved);
            }
            break;
        }
        }
    }
}

void TfrxEngine::UnStretch(TfrxBand *Band)
{
    const QList<TfrxComponent *> objects = Band->Objects();
    // The after-print events go to all objects of a visible band, including the subreport copies
    // added during this showing.
    if (Band->Visible())
        for (TfrxComponent *c : objects)
            if (TfrxReportComponent *rc = reportComponent(c))
                FReport->DoNotifyEvent(c, rc->OnAfterPrint);
    // OriginalObjectsCount marks where the added copies begin, or is -1 when none were added.
    // AfterPrint runs only on the objects of the definition, and the copies are deleted from the
    // end back to that mark.
    const int original = Band->OriginalObjectsCount;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (original >= 0 && i >= original)
            break;
        if (TfrxReportComponent *rc = reportComponent(objects[i]); rc && rc != Band->FillMemo())
            rc->AfterPrint();
    }
    FReport->DoNotifyEvent(Band, Band->OnAfterPrint);
    Band->AfterPrint();
    if (original >= 0) {
        const QList<TfrxComponent *> now = Band->Objects();
        for (qsizetype i = now.size() - 1; i >= original; --i)
            delete now[i];
        Band->OriginalObjectsCount = -1;
    }
}

void TfrxEngine::CheckSuppress(TfrxBand *Band)
{
    bool any = false;
    for (TfrxComponent *c : Band->Objects())
        if (TfrxCustomMemoView *m = frx_cast<TfrxCustomMemoView>(c); m && m->SuppressRepeated()) {
            m->ResetSuppress();
            any = true;
        }
    if (!any)
        return;
    UnStretch(Band);
    // SecondScriptCall tells the scripts that this row is filled a second time.
    SecondScriptCall = true;
    Stretch(Band);
    SecondScriptCall = false;
}

// Places a band that does not fit part by part, each part filling what is
// left of a page or column.
void TfrxEngine::DrawSplit(TfrxBand *Band)
{
    struct TItem
    {
        TfrxComponent *Obj;
        double Top;
        double Height;
        bool Stretch;
        bool Placed = false;
        // WasVisible restores the design visibility. Invisible objects start as placed, so they
        // never hold the split open.
        bool WasVisible;
    };
    QList<TItem> items;
    for (TfrxComponent *c : Band->Objects()) {
        if (frx_cast<TfrxSubreport>(c) || c == Band->FillMemo())
            continue;
        TfrxStretcheable *s = stretcheable(c);
        const bool stretch = s && frx_cast<TfrxCustomMemoView>(c) && c->Visible();
        if (stretch)
            s->InitPart();
        items.append(TItem{c, c->Top(), c->Height(), stretch, !c->Visible(), c->Visible()});
    }
    TfrxCustomPreviewPages *pages = Pages();
    const double bandHeight = Band->Height();
    auto restore = [&] {
        for (TItem &it : items)
            it.Obj->SetVisible(it.WasVisible);
        Band->SetHeight(bandHeight);
    };
    // Bounds the number of parts, so the split ends even when a part never shrinks.
    int guard = 0;
    while (!Terminated()) {
        bool remaining = false;
        for (const TItem &it : items)
            remaining = remaining || !it.Placed;
        if (!remaining)
            break;
        if (++guard > 100000) {
            Fail(QStringLiteral("%1 could not be split across pages").arg(Band->Name()));
            break;
        }
        if (!FReport->EngineOptions()->EnableThreadSafe)
            QCoreApplication::processEvents();
        double F = FreeSpace();
        // On a page that holds nothing yet everything that does not fit is
        // cut at the page's end; with no room at all, the rest is placed as
        // it is so that the run always moves on.
        const bool fresh = PageIsFresh();
        // With no room on a page that holds other bands, the split moves on to a new column first.
        if (F < 1 && !fresh) {
            NewColumn();
            continue;
        }
        // With no room even on an empty page, everything left is placed as it is, so the run
        // always moves on.
        const bool forceAll = F < 1;
        if (forceAll)
            F = std::numeric_limits<double>::max() / 4;

        QList<TItem *> part;
        for (TItem &it : items) {
            if (it.Placed) {
                it.Obj->SetVisible(false);
                continue;
            }
            it.Obj->SetVisible(false);
            // A memo that starts above the cut is clipped to the room left, unless it fits whole
            // with its text still unsplit. With top 100, height 500 and F 300 it gets 200. If
            // DrawPart leaves 20 unused, 180 are used, 320 remain, and the objects it covers move
            // down 20.
            if (it.Stretch && it.Top < F) {
                auto *m = frx_cast<TfrxCustomMemoView>(it.Obj);
                it.Obj->SetTop(it.Top);
                it.Obj->SetHeight(std::min(it.Height, F - it.Top));
                if (it.Top + it.Height <= F + kEps && m->PartMemo() == m->Text()) {
                    it.Obj->SetHeight(it.Height);
                    it.Placed = true;
                    part.append(&it);
                    continue;
                }
                const double unused = m->DrawPart();
                const bool done = m->PartMemo().isEmpty();
                const double used = std::max(0.0, it.Obj->Height() - unused);
                if (done) {
                    it.Obj->SetHeight(used);
                    it.Placed = true;
                    part.append(&it);
                } else if (used > kEps) {
                    it.Obj->SetHeight(used);
                    part.append(&it);
                    it.Height = std::max(0.0, it.Height - used);
                    // The objects below it that it covers move down by what it left unused.
                    for (TItem &o : items)
                        if (&o != &it && !o.Placed && o.Top >= it.Top + kEps &&
                            overlapsH(rectOf(o.Obj), rectOf(it.Obj)))
                            o.Top += unused;
                    it.Top = F;
                } else {
                    it.Top = F;
                }
            } else if (it.Top + it.Height <= F + kEps || forceAll || it.Height > GetPageHeight() - FooterHeight()) {
                it.Obj->SetTop(it.Top);
                it.Obj->SetHeight(it.Height);
                it.Placed = true;
                part.append(&it);
            } else if (it.Top < F) {
                const double push = F - it.Top;
                for (TItem &o : items)
                    if (&o != &it && !o.Placed && o.Top > it.Top + kEps)
                        o.Top += push;
                it.Top = F;
            }
        }
        double partHeight = 0;
        for (TItem *it : part) {
            it->Obj->SetVisible(true);
            partHeight = std::max(partHeight, it->Obj->Top() + it->Obj->Height());
        }
        // When nothing fitted on an empty page, the objects are moved up by the room so the next
        // part starts with them. F becomes 0, so they are not moved again below.
        if (part.isEmpty() && fresh && !forceAll) {
            // Nothing fitted on an empty page: the rest goes as it is next time.
            for (TItem &it : items)
                if (!it.Placed)
                    it.Top = std::max(0.0, it.Top - F);
            F = 0;
        }
        bool last = true;
        for (const TItem &it : items)
            last = last && it.Placed;
        // In the last part, bottom-aligned views sit at the part's bottom.
        if (last)
            for (TItem *it : part)
                if (TfrxView *v = frx_cast<TfrxView>(it->Obj); v && v->GetAlign() == baBottom)
                    it->Obj->SetTop(partHeight - it->Obj->Height());
        // Each non-empty part is placed as a copy of the band at the cursor, as high as its lowest
        // object.
        if (!part.isEmpty()) {
            Band->SetHeight(partHeight);
            Band->SetLeft(FCurX);
            Band->SetTop(FCurY);
            pages->AddObject(Band);
            FCurY += partHeight;
            ++FBandsSinceBreak;
        }
        for (TItem &it : items)
            it.Obj->SetVisible(false);
        if (last)
            break;
        // The design visibility and height come back before the break, because NewColumn may show
        // other bands.
        restore();
        NewColumn();
        if (Terminated())
            break;
        // The rest of the objects keep their places relative to the cut, now measured from the top
        // of the next part.
        if (F > 0)
            for (TItem &it : items)
                if (!it.Placed)
                    it.Top = std::max(0.0, it.Top - F);
    }
    restore();
}

// ---- Subreports ---------------------------------------------------------------------

void TfrxEngine::CheckSubReports(TfrxBand *Band)
{
    QList<TfrxSubreport *> subs;
    for (TfrxComponent *c : Band->Objects())
        if (TfrxSubreport *s = subreport(c); s && s->Visible() && !s->PrintOnParent() && s->Page())
            subs.append(s);
    // Subreports printed in the flow run after the band is placed. Output that already goes into a
    // subreport does not start more of them.
    if (subs.isEmpty() || FOutputTo)
        return;
    TfrxCustomPreviewPages *pages = Pages();
    const int page0 = pages->CurPage;
    const int column0 = CurColumn;
    const double pageCurX0 = FPageCurX, curX0 = FCurX;
    const double bandTop = Band->Top();
    int maxPage = page0, maxColumn = column0;
    double maxY = FCurY;
    TfrxReportPage *savedPage = FPage;
    // The subreport's bands are ordinary bands, even when the band that
    // holds it is a header reprinted by a new page.
    const bool fromAddPage = FCallFromAddPage, fromPHeader = FCallFromPHeader, fixed = FShowingFixed;
    // The subreport's bands lay out as ordinary bands, with fitting and breaks, even inside a
    // reprinted header. The flags are restored afterwards.
    FCallFromAddPage = FCallFromPHeader = FShowingFixed = false;
    for (TfrxSubreport *s : subs) {
        if (Terminated())
            break;
        // Each subreport starts from the same page and column, at the band's top plus its own
        // offset.
        pages->CurPage = page0;
        CurColumn = column0;
        FPageCurX = pageCurX0 + s->Left();
        FCurX = curX0 + s->Left();
        FCurY = bandTop + s->Top();
        RunPage(s->Page());
        FPage = savedPage;
        const int p = pages->CurPage;
        // The flow goes on from the subreport that ended furthest: latest page, then latest
        // column, then lowest Y. One ending on page 5 at 300 and one on page 6 at 100 leave the
        // cursor on page 6 at 100.
        if (p > maxPage || (p == maxPage && CurColumn > maxColumn) ||
            (p == maxPage && CurColumn == maxColumn && FCurY > maxY)) {
            maxPage = p;
            maxColumn = CurColumn;
            maxY = FCurY;
        } else if (p == maxPage && CurColumn == maxColumn) {
            maxY = std::max(maxY, FCurY);
        }
    }
    FCallFromAddPage = fromAddPage;
    FCallFromPHeader = fromPHeader;
    FShowingFixed = fixed;
    pages->CurPage = maxPage;
    CurColumn = maxColumn;
    FCurY = maxY;
    FPageCurX = pageCurX0;
    const QStringList &positions = FPage->ColumnPositions();
    // The cursor's column X comes only from ColumnPositions; without an entry it is the page's
    // left.
    FCurX = FPageCurX + (CurColumn - 1 < positions.size() && CurColumn > 1 ? positions[CurColumn - 1].toDouble() * fr01cm : 0);
}

void TfrxEngine::DoSubReports(TfrxBand *Band)
{
    QList<TfrxSubreport *> subs;
    for (TfrxComponent *c : Band->Objects())
        if (TfrxSubreport *s = subreport(c); s && s->Visible() && s->PrintOnParent() && s->Page())
            subs.append(s);
    if (subs.isEmpty() || FOutputTo)
        return;
    // Records the design object count once, so UnStretch can delete the copies added for this row.
    if (Band->OriginalObjectsCount < 0)
        Band->OriginalObjectsCount = int(Band->Objects().size());
    TfrxBand *curBand = FCurBand;
    for (TfrxSubreport *s : subs) {
        // The subreport runs into a temporary band, starting at the subreport object's place;
        // DoShow copies each band's views into it.
        TfrxNullBand collector(nullptr);
        FOutputTo = &collector;
        const double x = FCurX, y = FCurY;
        FCurX = s->Left();
        FCurY = s->Top();
        TfrxReportPage *saved = FPage;
        RunPage(s->Page());
        FPage = saved;
        FCurX = x;
        FCurY = y;
        FOutputTo = nullptr;
        // The views made become the band's own, where they were placed.
        const QList<TfrxComponent *> made = collector.Objects();
        for (TfrxComponent *c : made) {
            // The copies are laid out already, so they join the band at their places and do not
            // stretch again.
            c->SetParent(Band);
            if (TfrxStretcheable *st = stretcheable(c))
                st->SetStretchMode(smDontStretch);
        }
    }
    // RunPage changed FCurBand, so the band being filled becomes current again.
    FCurBand = curBand;
}

// ---- Vertical bands ----------------------------------------------------------------------------------------
//
// The objects of a horizontal band that lie within a vertical band are its
// cells. When the horizontal band is shown, the vertical band tree is walked
// (data rows, headers, groups, footers, child bands) and every vertical band
// shown contributes a copy of the cells lying within it, placed at the next
// column; the columns begin where the leftmost vertical band stands. A
// column that would pass the page width starts a new part at that place
// again, with the vertical headers shown first. Part 0 goes onto the current
// page; part k onto the k-th page after it, which carries the bands of the
// current page that have vertical bands (page headers and footers too, data
// headers not: the flow writes them itself). The next page of the flow comes
// after all of them. On a page of endless width the page widens instead.

namespace {

bool isFooterKind(const TfrxBand *b)
{
    // Bands that show totals: the summary, page, data, group and column footers.
    return frx_cast<TfrxReportSummary>(b) || frx_cast<TfrxPageFooter>(b) || frx_cast<TfrxFooter>(b) ||
           frx_cast<TfrxGroupFooter>(b) || frx_cast<TfrxColumnFooter>(b);
}

} // namespace

// The state of one walk of the vertical band tree for one horizontal band.
struct TfrxEngine::TVWalk
{
    TfrxBand *HBand = nullptr;
    // The cells of the horizontal band, grouped by the vertical band they lie within.
    QHash<const TfrxBand *, QList<TfrxComponent *>> Cells;
    // The cells that are visible by design (the others are not shown).
    const QSet<TfrxComponent *> *Visible = nullptr;
    double X = 0;  // where the next column goes
    double X0 = 0; // where the columns of each part begin
    double Right = 0;
    bool Endless = false;
    bool PartHasData = false; // the part holds more than reprinted headers
    TVParts Parts;
    QList<TfrxBand *> Headers; // shown again at the start of each part
    // The condition value of each vertical group level, and the rows shown since it last began.
    QHash<const TfrxBand *, QVariant> GroupValues;
    QHash<const TfrxBand *, int> GroupRows;
    // Counts the vertical data rows shown; each counts one on before its cells are copied, so the
    // first is column 1.
    int VColumn = 0;
    // The lowest cell bottom met, which may make the horizontal band taller.
    double Bottom = 0;
};

TfrxEngine::TVParts TfrxEngine::MakeVParts(TfrxBand *HBand, const QSet<TfrxComponent *> &Cells, double &Bottom)
{
    TVWalk W;
    W.HBand = HBand;
    for (const auto &entry : FVCells.value(HBand))
        W.Cells[entry.first] = entry.second;
    W.Visible = &Cells;
    W.X0 = W.X = FVLeft.value(FPage, 0);
    W.Endless = FPage->EndlessWidth();
    // The room to the right of the cursor; a column passing it starts a new part.
    W.Right = PageWidth - FCurX;
    W.Parts.append(QList<TfrxComponent *>());
    // Always restores the current band and column; on an exception it also deletes the copies made
    // so far.
    struct TGuard
    {
        TfrxEngine *E;
        TVWalk &W;
        TfrxBand *Band;
        int VColumn;
        bool Armed = true;
        ~TGuard()
        {
            E->FCurBand = Band;
            E->CurVColumn = VColumn;
            if (Armed)
                for (const QList<TfrxComponent *> &part : std::as_const(W.Parts))
                    qDeleteAll(part);
        }
    } guard{this, W, FCurBand, CurVColumn};
    VShowTree(W, FVMasters.value(FPage));
    // On an endless page the page widens to hold every column.
    if (W.Endless)
        PageWidth = std::max(PageWidth, FCurX + W.X);
    Bottom = W.Bottom;
    guard.Armed = false;
    return std::move(W.Parts);
}

// The aggregate calls in cells that vertical footers show (row totals): the
// cells of the horizontal bands that are no footers themselves.
void TfrxEngine::AddVerticalAggregates(TfrxReportPage *Page)
{
    // Goes down to eight levels of vertical detail bands.
    std::function<void(TfrxBand *, int)> scan = [&](TfrxBand *data, int depth) {
        if (!data || depth > 8)
            return;
        QList<TfrxBand *> footers{data->Footer};
        if (TfrxBand *g = data->Group)
            for (TfrxBand *level : g->SubBands)
                footers.append(level->Footer);
        for (TfrxBand *f : footers) {
            if (!f)
                continue;
            for (auto it = FVCells.cbegin(); it != FVCells.cend(); ++it) {
                // Only horizontal bands of this page that are no footers themselves: their cells
                // in a vertical footer total that footer's data band's rows.
                if (it.key()->Parent() != Page || isFooterKind(it.key()))
                    continue;
                for (const auto &entry : it.value())
                    if (entry.first == f)
                        for (TfrxComponent *c : entry.second)
                            if (TfrxCustomMemoView *m = frx_cast<TfrxCustomMemoView>(c))
                                FAggregates.AddCellItems(m, data, f);
            }
        }
        for (TfrxBand *sub : data->SubBands)
            scan(sub, depth + 1);
    };
    for (TfrxBand *b : FVMasters.value(Page))
        scan(b, 0);
}

void TfrxEngine::VShowTree(TVWalk &W, const QList<TfrxBand *> &Subs)
{
    for (TfrxBand *b : Subs) {
        if (Terminated())
            return;
        if (TfrxDataBand *d = frx_cast<TfrxDataBand>(b))
            VShowData(W, d);
    }
}

void TfrxEngine::VShowData(TVWalk &W, TfrxDataBand *Band)
{
    TfrxDataSet *ds = bandDataSet(Band);
    if (!ds)
        return;
    TfrxGroupHeader *group = frx_cast<TfrxGroupHeader>(Band->Group);
    ds->First();
    int shown = 0;
    int rows = 0;
    while (!ds->Eof() && !Terminated()) {
        // Mirrors ShowDataBand for vertical bands: the same row limit and filter, with columns in
        // place of rows.
        if (Band->RowCount() > 0 && Band->DataSet() && rows >= Band->RowCount())
            break;
        ++rows;
        if (!Band->Filter().trimmed().isEmpty()) {
            FReport->CurObject = Band->Name();
            if (!isTrue(FReport->Calc(Band->Filter()))) {
                ds->Next();
                continue;
            }
        }
        if (shown == 0 && Band->Header) {
            VShow(W, Band->Header);
            W.Headers.append(Band->Header);
        }
        if (group) {
            const QList<TfrxBand *> &chain = group->SubBands;
            // The first row opens every group level; later rows reopen from the first level whose
            // condition changed.
            qsizetype from = shown == 0 ? 0 : -1;
            for (qsizetype i = 0; i < chain.size() && from < 0; ++i) {
                FReport->CurObject = chain[i]->Name();
                if (FReport->Calc(frx_cast<TfrxGroupHeader>(chain[i])->Condition()) != W.GroupValues.value(chain[i]))
                    from = i;
            }
            if (from >= 0) {
                if (shown > 0) {
                    // The footers see the last record of the group.
                    bool stepped = false;
                    try {
                        if (ds->RecNo() > 0) {
                            ds->Prior();
                            stepped = true;
                        }
                    } catch (const EfrxError &) {
                    }
                    VGroupFooters(W, group, int(from));
                    if (stepped)
                        ds->Next();
                }
                for (qsizetype i = from; i < chain.size() && !Terminated(); ++i) {
                    TfrxGroupHeader *g = frx_cast<TfrxGroupHeader>(chain[i]);
                    FReport->CurObject = g->Name();
                    W.GroupValues[g] = FReport->Calc(g->Condition());
                    W.GroupRows[g] = 0;
                    VShow(W, g);
                    if (g->ReprintOnNewPage())
                        W.Headers.append(g);
                }
            }
            // Each level counts the row, so VGroupFooters can hide a footer after a single row.
            for (TfrxBand *g : chain)
                ++W.GroupRows[g];
        }
        ++W.VColumn;
        VShow(W, Band);
        // A horizontal data band's cell totals count this column's row, keeping one total per
        // column. The vertical data band's own items count it too, for row totals.
        if (isDataBand(W.HBand))
            FAggregates.AddValue(W.HBand, W.VColumn);
        FAggregates.AddValue(Band);
        VShowTree(W, Band->SubBands);
        if (Band->FooterAfterEach() && Band->Footer) {
            VShow(W, Band->Footer);
            // A footer's totals restart once it is shown.
            FAggregates.Reset(Band->Footer);
        }
        ++shown;
        ds->Next();
    }
    if (shown > 0) {
        if (group)
            VGroupFooters(W, group, 0);
        if (!Band->FooterAfterEach() && Band->Footer) {
            VShow(W, Band->Footer);
            FAggregates.Reset(Band->Footer);
        }
        W.Headers.removeAll(Band->Header);
    }
}

void TfrxEngine::VGroupFooters(TVWalk &W, TfrxGroupHeader *Group, int From)
{
    const QList<TfrxBand *> &chain = Group->SubBands;
    for (qsizetype i = chain.size() - 1; i >= From; --i) {
        TfrxBand *g = chain[i];
        if (TfrxGroupFooter *f = frx_cast<TfrxGroupFooter>(g->Footer)) {
            // The footer is hidden after a single row, but its totals still restart.
            if (!(f->HideIfSingleDataRecord() && W.GroupRows.value(g) < 2))
                VShow(W, f);
            FAggregates.Reset(f);
        }
        W.Headers.removeAll(g);
    }
}

void TfrxEngine::VNewPart(TVWalk &W)
{
    W.Parts.append(QList<TfrxComponent *>());
    // A new part starts at the first column's X and repeats the listed headers. Reprinting does
    // not mark the part as holding data, so it cannot start another part.
    W.X = W.X0;
    W.PartHasData = false;
    const QList<TfrxBand *> headers = W.Headers;
    for (TfrxBand *h : headers)
        VShow(W, h, true);
}

void TfrxEngine::VShow(TVWalk &W, TfrxBand *Band, bool Reprint, int Depth)
{
    if (!Band || Depth > kMaxShowDepth || Terminated())
        return;
    Band->BeforePrint();
    FReport->DoBeforePrint(Band);
    const bool visible = Band->Visible();
    if (visible) {
        const double width = Band->Width();
        // A part holding only repeated headers is never split off, so a band wider than the room
        // still gets placed.
        if (!Reprint && !W.Endless && W.PartHasData && W.X + width > W.Right + kEps)
            VNewPart(W);
        // Aggregates in the cells: those of a horizontal footer count the
        // rows of its data band in this column; those of a vertical footer
        // the columns of its data band in this row.
        FCurBand = isFooterKind(W.HBand) || !isFooterKind(Band) ? W.HBand : Band;
        // A data band's cells see its column number; headers and footers see column 0.
        CurVColumn = isDataBand(Band) ? W.VColumn : 0;
        for (TfrxComponent *c : W.Cells.value(Band)) {
            TfrxReportComponent *rc = frx_cast<TfrxReportComponent>(c);
            if (!rc || !W.Visible->contains(c) || Terminated())
                continue;
            c->SetVisible(true);
            // Each cell is visible only while it is filled and copied, and is hidden again on
            // every way out.
            struct THide
            {
                TfrxComponent *C;
                ~THide() { C->SetVisible(false); }
            } hide{c};
            FReport->CurObject = c->Name();
            rc->BeforePrint();
            FReport->DoBeforePrint(rc);
            if (c->Visible()) {
                rc->GetData();
                FReport->DoNotifyEvent(c, rc->OnAfterData);
                TfrxStretcheable *s = stretcheable(c);
                if (s && s->StretchMode() != smDontStretch) {
                    const double h = s->CalcHeight();
                    if (h > c->Height() + kEps || s->StretchMode() == smActualHeight)
                        c->SetHeight(h);
                }
                if (TfrxComponent *copy = c->ClassInfo().Create ? c->ClassInfo().Create(nullptr) : nullptr) {
                    W.Parts.last().append(copy);
                    copy->Assign(c);
                    copy->SetOriginalComponent(c->OriginalComponent());
                    copy->SetAliasName(c->AliasName());
                    // The copy keeps its offset within the vertical band: band Left 200, cell Left
                    // 210 and column X 50 give 60.
                    copy->SetLeft(W.X + c->Left() - Band->Left());
                    copy->SetTop(c->Top());
                    W.Bottom = std::max(W.Bottom, c->Top() + c->Height());
                }
            }
            FReport->DoNotifyEvent(c, rc->OnAfterPrint);
            rc->AfterPrint();
        }
        FReport->CurObject.clear();
        W.X += width;
        if (!Reprint)
            W.PartHasData = true;
    }
    FReport->DoNotifyEvent(Band, Band->OnAfterPrint);
    Band->AfterPrint();
    // Child bands follow as in ShowBand, with a depth bound against child loops.
    if (visible || Band->PrintChildIfInvisible())
        VShow(W, Band->Child(), Reprint, Depth + 1);
}

void TfrxEngine::RenderVBand(TfrxBand *HBand, TVParts &Parts)
{
    TfrxCustomPreviewPages *pages = Pages();
    // Moves a part's copies into the band, adds the band to the current page, then deletes the
    // copies and empties the part.
    auto write = [&](QList<TfrxComponent *> &part) {
        for (TfrxComponent *c : part) {
            c->SetParent(HBand);
            TfrxStretcheable *s = stretcheable(c);
            if (s && s->StretchMode() == smMaxHeight)
                c->SetHeight(std::max(0.0, HBand->Height() - c->Top()));
        }
        if (!FCallFromAddPage || !pages->BandExists(HBand))
            pages->AddObject(HBand);
        qDeleteAll(part);
        part.clear();
    };
    if (Parts.isEmpty())
        Parts.append(QList<TfrxComponent *>());
    // A continuation page writes only its own part, and an empty band when the walk made fewer
    // parts.
    if (FVPart > 0) {
        // On a continuation page only its own part.
        if (FVPart < Parts.size()) {
            write(Parts[FVPart]);
        } else {
            QList<TfrxComponent *> none;
            write(none);
        }
        return;
    }
    const int base = pages->CurPage;
    // A band placed on a new base page starts a new vertical group of one page.
    if (FVBase != base) {
        FVBase = base;
        FVPageCount = 1;
    }
    struct TBack
    {
        TfrxCustomPreviewPages *P;
        int Page;
        ~TBack() { P->CurPage = Page; }
    } back{pages, base};
    // Part v goes to the v-th page after the base, which is made when it does not exist yet.
    // CurPage returns to the base afterwards.
    for (qsizetype v = 0; v < Parts.size() && !Terminated(); ++v) {
        if (v > 0) {
            if (base + v < pages->Count())
                pages->CurPage = base + int(v);
            else
                AddVPage(int(v));
            FVPageCount = std::max(FVPageCount, int(v) + 1);
        }
        write(Parts[v]);
    }
}

void TfrxEngine::AddVPage(int Part)
{
    TfrxCustomPreviewPages *pages = Pages();
    // Continuation pages go at the end of the store.
    pages->CurPage = pages->Count() - 1;
    const double y = FCurY, x = FCurX, firstColumnY = FFirstColumnY, prevFooter = FPrevFooterHeight;
    const int bands = FBandsSinceBreak, part = FVPart, line = CurLine, lineThrough = CurLineThrough;
    const bool dontShowHeaders = FDontShowHeaders, fromPHeader = FCallFromPHeader;
    TfrxBand *curBand = FCurBand;
    struct TRestore
    {
        std::function<void()> F;
        ~TRestore() { F(); }
    } restore{[&] {
        FCurY = y;
        FCurX = x;
        FFirstColumnY = firstColumnY;
        FPrevFooterHeight = prevFooter;
        FBandsSinceBreak = bands;
        FVPart = part;
        CurLine = line;
        CurLineThrough = lineThrough;
        FDontShowHeaders = dontShowHeaders;
        FCallFromPHeader = fromPHeader;
        FCurBand = curBand;
    }};
    // Data and group headers are not reprinted on continuation pages: the vertical walk writes
    // them itself.
    FDontShowHeaders = true;
    FVPart = Part;
    AddPage(true);
    if (FVHeadEnd.size() <= Part)
        FVHeadEnd.resize(Part + 1);
    // Where the reprinted head of part Part ends, the cut point for blocks on pages made inside
    // them.
    FVHeadEnd[Part] = pages->GetCurPosition();
}

void TfrxEngine::EndVPages()
{
    // Only the base page's EndPage finishes its continuation pages.
    if (FVPart > 0 || FVPageCount <= 1 || FVBase < 0)
        return;
    TfrxCustomPreviewPages *pages = Pages();
    const int cur = pages->CurPage;
    struct TBack
    {
        TfrxEngine *E;
        TfrxCustomPreviewPages *P;
        int Page;
        ~TBack()
        {
            P->CurPage = Page;
            E->FVPart = 0;
        }
    } back{this, pages, cur};
    for (int v = 1; v < FVPageCount && FVBase + v < pages->Count() && !Terminated(); ++v) {
        pages->CurPage = FVBase + v;
        // Showing with FVPart set makes RenderVBand write that page's own part, and makes DoShow
        // leave the totals, so each footer shows the base page's figures.
        FVPart = v;
        ShowPageFooter();
        ShowTopOverlay();
    }
}

// ---- Outline -----------------------------------------------------------------------------------------------

void TfrxEngine::AddBandOutline(TfrxBand *Band)
{
    QString text;
    if (TfrxDataBand *d = frx_cast<TfrxDataBand>(Band))
        text = d->OutlineText();
    else if (TfrxGroupHeader *g = frx_cast<TfrxGroupHeader>(Band))
        text = g->OutlineText();
    if (text.isEmpty() || !Band->Visible())
        return;
    TfrxCustomOutline *o = Pages()->Outline();
    if (!o)
        return;
    FReport->CurObject = Band->Name();
    const QString value = frxVariantToText(FReport->Calc(text));
    const double h = Band->StretchedHeight > 0 ? Band->StretchedHeight : Band->Height();
    // The outline entry points at the band's top: the cursor minus the band's stretched height.
    // With the cursor at 520 after a band 40 high, the entry is at 480.
    o->AddItem(value, int(std::lround(FCurY - h)));
}

void TfrxEngine::OutlineUp(TfrxBand *Band)
{
    QString text;
    if (TfrxDataBand *d = frx_cast<TfrxDataBand>(Band))
        text = d->OutlineText();
    else if (TfrxGroupHeader *g = frx_cast<TfrxGroupHeader>(Band))
        text = g->OutlineText();
    // Uses the same conditions as AddBandOutline, so each level up matches a level that was added.
    if (text.isEmpty() || !Band->Visible())
        return;
    if (TfrxCustomOutline *o = Pages()->Outline())
        o->LevelUp();
}

void TfrxEngine::AddPageOutline()
{
    if (!FPage || FPage->OutlineText().isEmpty())
        return;
    TfrxCustomOutline *o = Pages()->Outline();
    if (!o)
        return;
    // The page's outline entry sits at the root, at the page's top.
    o->LevelRoot();
    FReport->CurObject = FPage->Name();
    o->AddItem(frxVariantToText(FReport->Calc(FPage->OutlineText())), 0);
}

void TfrxEngine::AddAnchor(const QString &Text)
{
    if (TfrxCustomPreviewPages *pages = Pages())
        pages->AddAnchor(Text);
}

// ---- Registration -----------------------------------------------------------------------------------------

void frxRegisterEngine()
{
    // Makes every report create its engine as a TfrxEngine.
    frxReportServices().CreateEngine = [](TfrxReport *Report) -> std::unique_ptr<TfrxReportEngine> {
        return std::make_unique<TfrxEngine>(Report);
    };
}
