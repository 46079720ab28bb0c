/*
 * Declares the stored properties of every band class and implements TfrxBand's fill, position
 * snapping, child chain and notifications. Each band class builds its table from shared helper
 * templates, so an option held by TfrxBand is declared the same way in every class that publishes
 * it. A band owns its fill object and, through CreateFillMemo, mirrors it into a memo child placed
 * first among the band's objects. FreeNotification, requested in SetChild and CreateFillMemo, lets
 * Notification clear the child and fill-memo pointers when those components are removed. frxBands
 * fixes the order of band classes that BandNumber reports as an index.
 */
#include "report/model/frxBands.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "common/frxRes.h"
#include "platform/frxCanvas.h"
#include "report/model/frxDataSets.h"
#include "report/model/frxPages.h"
#include "report/model/frxViewInterfaces.h"

// ---- Declaration helpers -------------------------------------------------------
//
// The options below are held by TfrxBand, but each band class publishes only
// its own subset; these helpers keep the declarations identical.

namespace {

// C is the class whose table is being built; the getters and setters are TfrxBand members, because
// TfrxBand holds the options for every band class.
template <class C>
void declAllowSplit(TfrxDeclare<C> &d)
{
    d.Bool("AllowSplit", &TfrxBand::AllowSplit, &TfrxBand::SetAllowSplit).Default(false);
}

template <class C>
void declChild(TfrxDeclare<C> &d)
{
    // A reference to a band of another class is not set (as the reader does
    // for any reference of the wrong class).
    auto set = [](C &b, TfrxComponent *v) {
        // A null value clears the child, a TfrxChild sets it, and any other component leaves the
        // current child as it is.
        TfrxChild *child = frx_cast<TfrxChild>(v);
        if (v && !child)
            return;
        b.SetChild(child);
    };
    // TfrxChild's own table is being built while it declares this property,
    // so it cannot name itself as the class; its setter does the check.
    if constexpr (std::is_same_v<C, TfrxChild>)
        d.Ref("Child", &TfrxBand::Child, set).Type(QStringLiteral("TfrxChild"));
    else
        d.Ref("Child", &TfrxBand::Child, set, &TfrxChild::StaticClassInfo());
}

template <class C>
void declKeepChild(TfrxDeclare<C> &d)
{
    d.Bool("KeepChild", &TfrxBand::KeepChild, &TfrxBand::SetKeepChild).Default(false);
}

template <class C>
void declPrintChildIfInvisible(TfrxDeclare<C> &d)
{
    d.Bool("PrintChildIfInvisible", &TfrxBand::PrintChildIfInvisible, &TfrxBand::SetPrintChildIfInvisible)
        .Default(false);
}

template <class C>
void declStartNewPage(TfrxDeclare<C> &d)
{
    d.Bool("StartNewPage", &TfrxBand::StartNewPage, &TfrxBand::SetStartNewPage).Default(false);
}

template <class C>
void declStretched(TfrxDeclare<C> &d)
{
    d.Bool("Stretched", &TfrxBand::Stretched, &TfrxBand::SetStretched).Default(false);
}

// Title, summary and child bands publish the same set.
template <class C>
void declTitleLike(TfrxDeclare<C> &d)
{
    // The six helpers are called in alphabetical property order, matching the order the other band
    // classes use.
    declAllowSplit(d);
    declChild(d);
    declKeepChild(d);
    declPrintChildIfInvisible(d);
    declStartNewPage(d);
    declStretched(d);
}

// Rounds to the nearest multiple of cell in the current rounding mode (ties to even by default):
// for v = 25 and cell = 10, 2.5 rounds to 2 and the result is 20.
double snapTo(double v, double cell)
{
    return std::nearbyint(v / cell) * cell;
}

} // namespace

// ---- TfrxFillGaps ----------------------------------------------------------------

FRX_IMPLEMENT_PERSISTENT(TfrxFillGaps, TfrxPersistent)

void TfrxFillGaps::DeclareProperties(TfrxDeclare<TfrxFillGaps> &d)
{
    // No defaults: all four are always written.
    d.Ord("Top", &TfrxFillGaps::Top, &TfrxFillGaps::SetTop);
    d.Ord("Left", &TfrxFillGaps::Left, &TfrxFillGaps::SetLeft);
    d.Ord("Bottom", &TfrxFillGaps::Bottom, &TfrxFillGaps::SetBottom);
    d.Ord("Right", &TfrxFillGaps::Right, &TfrxFillGaps::SetRight);
}

// ---- TfrxBand ----------------------------------------------------------------------

FRX_IMPLEMENT_ABSTRACT_COMPONENT(TfrxBand, TfrxReportComponent)

void TfrxBand::DeclareProperties(TfrxDeclare<TfrxBand> &d)
{
    using B = TfrxBand;
    // The kind is always written, and stands before the fill so that reading
    // sets the kind first.
    d.Ord("FillType", &B::FillType, &B::SetFillType).Enum(frxFillTypeType()).NoDefault();
    // Fill and FillGap are published as sub-objects through getters alone.
    d.Object("Fill", [](const B &b) { return b.Fill(); });
    d.Object("FillGap", [](const B &b) -> const TfrxFillGaps & { return b.FillGap(); });
    // The font is written only when IsFontStored says so.
    d.Object("Font", &TfrxComponent::Font).Stored(&TfrxComponent::IsFontStored);
    d.Float("Height", &TfrxComponent::Height, &TfrxComponent::SetHeight);
    d.Float("Left", &TfrxComponent::Left, &TfrxComponent::SetLeft);
    d.Bool("ParentFont", &TfrxComponent::ParentFont, &TfrxComponent::SetParentFont).Default(true);
    // Restrictions is written as a set type named TfrxRestrictions; the value 0 is the default and
    // is not written.
    d.Ord("Restrictions", &TfrxComponent::Restrictions, &TfrxComponent::SetRestrictions)
        .Set(frxRestrictionType(), QStringLiteral("TfrxRestrictions"))
        .Default(0);
    d.Float("Top", &TfrxComponent::Top, &TfrxComponent::SetTop);
    d.Bool("Vertical", &B::Vertical, &B::SetVertical).Default(false);
    d.Bool("Visible", &TfrxComponent::Visible, &TfrxComponent::SetVisible).Default(true);
    d.Float("Width", &TfrxComponent::Width, &TfrxComponent::SetWidth);
    d.Event("OnAfterCalcHeight", &B::OnAfterCalcHeight, &B::SetOnAfterCalcHeight);
    d.Event(
        "OnAfterPrint", [](const B &b) { return b.OnAfterPrint; },
        [](B &b, const QString &v) { b.OnAfterPrint = v; });
    d.Event(
        "OnBeforePrint", [](const B &b) { return b.OnBeforePrint; },
        [](B &b, const QString &v) { b.OnBeforePrint = v; });
}

// Every band starts with a brush fill, so FFill is never null.
TfrxBand::TfrxBand(TfrxComponent *AOwner) : TfrxReportComponent(AOwner), FFill(std::make_unique<TfrxBrushFill>())
{
}

void TfrxBand::SetFill(const TfrxCustomFill *v)
{
    // A null fill is ignored, and the band keeps the fill it has.
    if (!v)
        return;
    // The kind is set first so that FFill has the same fill class as v before Assign copies its
    // settings.
    SetFillType(frxGetFillType(v));
    FFill->Assign(v);
}

void TfrxBand::SetFillType(TfrxFillType v)
{
    // The same kind keeps the current fill with its settings; any other kind replaces it with a
    // new fill of that kind, and the old settings are lost.
    if (FillType() == v)
        return;
    FFill = frxCreateFill(v);
}

void TfrxBand::CreateFillMemo()
{
    // A TfrxNullBand never gets a fill memo, and a band whose brush fill is still the default
    // needs none.
    if (frx_cast<TfrxNullBand>(this))
        return;
    if (const TfrxBrushFill *b = frx_cast<TfrxBrushFill>(FFill.get()); b && b->IsDefault())
        return;
    if (!FFillMemo) {
        // The memo is made through the class registry by class name, and anything that is not a
        // TfrxFilledView is deleted again, leaving the band without a memo.
        TfrxComponent *memo = frxCreateByClassName("TfrxMemoView", this);
        if (!memo)
            return;
        if (!dynamic_cast<TfrxFilledView *>(memo)) {
            delete memo;
            return;
        }
        FFillMemo = memo;
        // Lets Notification clear FFillMemo when the memo is removed, so the pointer never
        // outlives it.
        FreeNotification(FFillMemo);
        // The fill object goes under everything else on the band.
        FFillMemo->SetIndex(0);
    }
    // Runs on every call, so a band that already has a memo gets its fill and size refreshed.
    dynamic_cast<TfrxFilledView *>(FFillMemo)->SetViewFill(FFill.get());
    // The fill covers the band inside its four gaps (never a negative size).
    FFillMemo->SetLeft(FFillGap.Left);
    FFillMemo->SetTop(FFillGap.Top);
    // For example, Width 200 with gaps Left 5 and Right 10 gives width 185; Height 20 with gaps
    // Top 15 and Bottom 10 gives max(0, -5) = 0.
    FFillMemo->SetWidth(std::max(0.0, Width() - FFillGap.Left - FFillGap.Right));
    FFillMemo->SetHeight(std::max(0.0, Height() - FFillGap.Top - FFillGap.Bottom));
}

double TfrxBand::SnapX(double v) const
{
    // Only a band whose parent is a TfrxDMPPage snaps to fr1CharX (SnapY uses fr1CharY); on any
    // other parent the value is left unchanged.
    return frx_cast<TfrxDMPPage>(Parent()) ? snapTo(v, fr1CharX) : v;
}

double TfrxBand::SnapY(double v) const
{
    return frx_cast<TfrxDMPPage>(Parent()) ? snapTo(v, fr1CharY) : v;
}

void TfrxBand::SetLeft(double Value)
{
    // Left, Top and Height are snapped, while Width is stored as given.
    TfrxReportComponent::SetLeft(SnapX(Value));
}

void TfrxBand::SetTop(double Value)
{
    TfrxReportComponent::SetTop(SnapY(Value));
}

void TfrxBand::SetHeight(double Value)
{
    TfrxReportComponent::SetHeight(SnapY(Value));
}

QString TfrxBand::GetBandName() const
{
    // Removes the first "Tfrx" and the first "Band": "TfrxPageHeader" gives "PageHeader", and
    // "TfrxNullBand" gives "Null".
    QString s = ClassName();
    qsizetype i = s.indexOf(QLatin1String("Tfrx"));
    if (i >= 0)
        s.remove(i, 4);
    i = s.indexOf(QLatin1String("Band"));
    if (i >= 0)
        s.remove(i, 4);
    return s;
}

int TfrxBand::BandNumber() const
{
    // The result is the index of the last table entry the class inherits from, so TfrxMasterData
    // gives 6; a class matching no entry, such as TfrxNullBand, also gives 0, the index of
    // TfrxReportTitle.
    const QList<const TfrxClassInfo *> &bands = frxBands();
    int result = 0;
    for (int i = 0; i < bands.size(); ++i)
        if (InheritsFrom(*bands[i]))
            result = i;
    return result;
}

QString TfrxBand::GetDescription() const
{
    return frxResources().Get(QStringLiteral("obBand"));
}

void TfrxBand::Draw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY)
{
    // The fill is painted only while the report is being designed.
    if (!IsDesigning() || !Canvas)
        return;
    const double l = AbsLeft(), t = AbsTop();
    // Each corner is offset plus the absolute position times the scale, rounded separately: with
    // left 10, ScaleX 2 and OffsetX 5, the left edge is 25.
    FFill->Draw(Canvas, frxRound(OffsetX + l * ScaleX), frxRound(OffsetY + t * ScaleY),
                frxRound(OffsetX + (l + Width()) * ScaleX), frxRound(OffsetY + (t + Height()) * ScaleY), ScaleX,
                ScaleY);
}

void TfrxBand::SetChild(TfrxChild *Value)
{
    // Setting the current child again returns before the check and requests no new notification.
    if (Value == FChild)
        return;
    // Walk the chain that starts at Value; the visited set also ends a walk
    // through a chain that is already circular (so the check cannot hang).
    QSet<const TfrxBand *> seen;
    // For example, if A's child is B and B's child is C, C.SetChild(A) walks A, B and then meets C
    // itself and throws; FChild has not changed yet, so the old link stays on error. A null Value
    // skips the walk.
    for (const TfrxBand *b = Value; b && !seen.contains(b); b = b->Child()) {
        if (b == this)
            throw EfrxError(frxResources().Get(QStringLiteral("clCirRefNotAllow")));
        seen.insert(b);
    }
    // The old link stays: the old child may refer to this band by another
    // property, and a link without a reference only brings a harmless
    // notification.
    FChild = Value;
    if (FChild)
        FreeNotification(FChild);
}

void TfrxBand::Notification(TfrxComponent *AComponent, TfrxOperation Operation)
{
    TfrxReportComponent::Notification(AComponent, Operation);
    // The removed component is compared with both pointers, so one removal can clear both of them;
    // a null component changes nothing.
    if (Operation == opRemove && AComponent && AComponent == FChild)
        FChild = nullptr;
    if (Operation == opRemove && AComponent && AComponent == FFillMemo)
        FFillMemo = nullptr;
}

// ---- Band classes ------------------------------------------------------------------

FRX_IMPLEMENT_COMPONENT(TfrxNullBand, TfrxBand)
void TfrxNullBand::DeclareProperties(TfrxDeclare<TfrxNullBand> &d)
{
    (void)d;
}

FRX_IMPLEMENT_COMPONENT(TfrxReportTitle, TfrxBand)
void TfrxReportTitle::DeclareProperties(TfrxDeclare<TfrxReportTitle> &d)
{
    declTitleLike(d);
}

FRX_IMPLEMENT_COMPONENT(TfrxReportSummary, TfrxBand)
void TfrxReportSummary::DeclareProperties(TfrxDeclare<TfrxReportSummary> &d)
{
    declTitleLike(d);
}

FRX_IMPLEMENT_COMPONENT(TfrxPageHeader, TfrxBand)
void TfrxPageHeader::DeclareProperties(TfrxDeclare<TfrxPageHeader> &d)
{
    declChild(d);
    declPrintChildIfInvisible(d);
    d.Bool("PrintOnFirstPage", &TfrxPageHeader::PrintOnFirstPage, &TfrxPageHeader::SetPrintOnFirstPage)
        .Default(true);
    declStretched(d);
}

TfrxPageHeader::TfrxPageHeader(TfrxComponent *AOwner) : TfrxBand(AOwner)
{
    // Set in the constructor to match Default(true), so a new header does not write the value; the
    // footer does the same for both of its options.
    FPrintOnFirstPage = true;
}

FRX_IMPLEMENT_COMPONENT(TfrxPageFooter, TfrxBand)
void TfrxPageFooter::DeclareProperties(TfrxDeclare<TfrxPageFooter> &d)
{
    d.Bool("PrintOnFirstPage", &TfrxPageFooter::PrintOnFirstPage, &TfrxPageFooter::SetPrintOnFirstPage)
        .Default(true);
    d.Bool("PrintOnLastPage", &TfrxPageFooter::PrintOnLastPage, &TfrxPageFooter::SetPrintOnLastPage)
        .Default(true);
}

TfrxPageFooter::TfrxPageFooter(TfrxComponent *AOwner) : TfrxBand(AOwner)
{
    FPrintOnFirstPage = true;
    FPrintOnLastPage = true;
}

FRX_IMPLEMENT_COMPONENT(TfrxHeader, TfrxBand)
void TfrxHeader::DeclareProperties(TfrxDeclare<TfrxHeader> &d)
{
    declAllowSplit(d);
    declChild(d);
    declKeepChild(d);
    declPrintChildIfInvisible(d);
    d.Bool("ReprintOnNewPage", &TfrxHeader::ReprintOnNewPage, &TfrxHeader::SetReprintOnNewPage).Default(false);
    declStartNewPage(d);
    declStretched(d);
}

FRX_IMPLEMENT_COMPONENT(TfrxFooter, TfrxBand)
void TfrxFooter::DeclareProperties(TfrxDeclare<TfrxFooter> &d)
{
    declAllowSplit(d);
    declChild(d);
    declKeepChild(d);
    declPrintChildIfInvisible(d);
    declStretched(d);
}

// ---- Data bands --------------------------------------------------------------------

FRX_IMPLEMENT_ABSTRACT_COMPONENT(TfrxDataBand, TfrxBand)

void TfrxDataBand::DeclareProperties(TfrxDeclare<TfrxDataBand> &d)
{
    using D = TfrxDataBand;
    declAllowSplit(d);
    declChild(d);
    d.Ord("Columns", &D::Columns, &D::SetColumns).Default(0);
    d.Float("ColumnWidth", &D::ColumnWidth, &D::SetColumnWidth);
    d.Float("ColumnGap", &D::ColumnGap, &D::SetColumnGap);
    d.Ref("DataSet", &D::DataSet, &D::SetDataSet).Type(QStringLiteral("TfrxDataSet"));
    d.Str("DataSetName", &D::DataSetName, &D::SetDataSetName);
    d.Str("Filter", &D::Filter, &D::SetFilter);
    d.Bool("FooterAfterEach", &D::FooterAfterEach, &D::SetFooterAfterEach).Default(false);
    declKeepChild(d);
    d.Bool("KeepFooter", &D::KeepFooter, &D::SetKeepFooter).Default(false);
    d.Bool("KeepHeader", &D::KeepHeader, &D::SetKeepHeader).Default(false);
    d.Bool("KeepTogether", &D::KeepTogether, &D::SetKeepTogether).Default(false);
    d.Str("OutlineText", &D::OutlineText, &D::SetOutlineText);
    declPrintChildIfInvisible(d);
    d.Bool("PrintIfDetailEmpty", &D::PrintIfDetailEmpty, &D::SetPrintIfDetailEmpty).Default(false);
    // RowCount has no default and is therefore always written.
    d.Ord("RowCount", &D::RowCount, &D::SetRowCount).NoDefault();
    declStartNewPage(d);
    declStretched(d);
    d.Event("OnMasterDetail", &D::OnMasterDetail, &D::SetOnMasterDetail);
}

// Each data band owns its own TfrxUserDataSet, made with no owner and with reCount as its range
// end.
TfrxDataBand::TfrxDataBand(TfrxComponent *AOwner)
    : TfrxBand(AOwner), FVirtualDataSet(std::make_unique<TfrxUserDataSet>(nullptr))
{
    FVirtualDataSet->SetRangeEnd(reCount);
}

TfrxDataBand::~TfrxDataBand() = default;

void TfrxDataBand::Notification(TfrxComponent *AComponent, TfrxOperation Operation)
{
    TfrxBand::Notification(AComponent, Operation);
    // Every notification is also passed to FDataSetLink after the band's own handling.
    FDataSetLink.Notification(AComponent, Operation);
}

void TfrxDataBand::SetRowCount(int Value)
{
    // The count is kept in the band and also handed to the virtual data set as its range-end
    // count.
    FRowCount = Value;
    FVirtualDataSet->SetRangeEndCount(Value);
}

void TfrxDataBand::SetCurColumn(int Value)
{
    // A column past FColumns wraps round to 1, and column 1 resets MaxY.
    if (Value > FColumns)
        Value = 1;
    FCurColumn = Value;
    if (FCurColumn == 1)
        MaxY = 0;
    // For example, with ColumnWidth 100 and ColumnGap 10, column 3 gets Left 220; on a TfrxDMPPage
    // that value is snapped as well.
    SetLeft((FColumnWidth + FColumnGap) * (FCurColumn - 1));
}

// Defines the data band classes that publish only what TfrxDataBand declares.
#define FRX_DATA_BAND(Class)                                           \
    FRX_IMPLEMENT_COMPONENT(Class, TfrxDataBand)                       \
    void Class::DeclareProperties(TfrxDeclare<Class> &d) { (void)d; }

FRX_DATA_BAND(TfrxMasterData)
FRX_DATA_BAND(TfrxDetailData)
FRX_DATA_BAND(TfrxSubdetailData)
FRX_DATA_BAND(TfrxDataBand4)
FRX_DATA_BAND(TfrxDataBand5)
FRX_DATA_BAND(TfrxDataBand6)

#undef FRX_DATA_BAND

// ---- Groups, child, columns, overlay -------------------------------------------------

FRX_IMPLEMENT_COMPONENT(TfrxGroupHeader, TfrxBand)

void TfrxGroupHeader::DeclareProperties(TfrxDeclare<TfrxGroupHeader> &d)
{
    using G = TfrxGroupHeader;
    declAllowSplit(d);
    declChild(d);
    d.Str("Condition", &G::Condition, &G::SetCondition);
    d.Bool("DrillDown", &G::DrillDown, &G::SetDrillDown).Default(false);
    d.Str("DrillName", &G::DrillName, &G::SetDrillName);
    d.Bool("ExpandDrillDown", &G::ExpandDrillDown, &G::SetExpandDrillDown).Default(false);
    declKeepChild(d);
    d.Bool("KeepTogether", &G::KeepTogether, &G::SetKeepTogether).Default(false);
    d.Str("OutlineText", &G::OutlineText, &G::SetOutlineText);
    declPrintChildIfInvisible(d);
    d.Bool("ReprintOnNewPage", &G::ReprintOnNewPage, &G::SetReprintOnNewPage).Default(false);
    d.Bool("ResetPageNumbers", &G::ResetPageNumbers, &G::SetResetPageNumbers).Default(false);
    d.Bool("ShowChildIfDrillDown", &G::ShowChildIfDrillDown, &G::SetShowChildIfDrillDown).Default(false);
    d.Bool("ShowFooterIfDrillDown", &G::ShowFooterIfDrillDown, &G::SetShowFooterIfDrillDown).Default(false);
    declStartNewPage(d);
    declStretched(d);
}

QString TfrxGroupHeader::Diff(const TfrxComponent *AComponent) const
{
    QString r = TfrxBand::Diff(AComponent);
    // DrillName is appended to the base difference only while drill-down is on.
    if (FDrillDown)
        r += QStringLiteral(" DrillName=\"") + FDrillName + QLatin1Char('"');
    return r;
}

FRX_IMPLEMENT_COMPONENT(TfrxGroupFooter, TfrxBand)
void TfrxGroupFooter::DeclareProperties(TfrxDeclare<TfrxGroupFooter> &d)
{
    declAllowSplit(d);
    declChild(d);
    d.Bool("HideIfSingleDataRecord", &TfrxGroupFooter::HideIfSingleDataRecord,
           &TfrxGroupFooter::SetHideIfSingleDataRecord)
        .Default(false);
    declKeepChild(d);
    declPrintChildIfInvisible(d);
    declStretched(d);
}

FRX_IMPLEMENT_COMPONENT(TfrxChild, TfrxBand)
void TfrxChild::DeclareProperties(TfrxDeclare<TfrxChild> &d)
{
    declTitleLike(d);
}

FRX_IMPLEMENT_COMPONENT(TfrxColumnHeader, TfrxBand)
void TfrxColumnHeader::DeclareProperties(TfrxDeclare<TfrxColumnHeader> &d)
{
    declChild(d);
    declStretched(d);
}

FRX_IMPLEMENT_COMPONENT(TfrxColumnFooter, TfrxBand)
void TfrxColumnFooter::DeclareProperties(TfrxDeclare<TfrxColumnFooter> &d)
{
    (void)d;
}

FRX_IMPLEMENT_COMPONENT(TfrxOverlay, TfrxBand)
void TfrxOverlay::DeclareProperties(TfrxDeclare<TfrxOverlay> &d)
{
    d.Bool("PrintOnTop", &TfrxOverlay::PrintOnTop, &TfrxOverlay::SetPrintOnTop).Default(false);
}

// ---- The band table --------------------------------------------------------------------

const QList<const TfrxClassInfo *> &frxBands()
{
    // A function-local static built on the first call; the position of each class here is the
    // number that BandNumber returns, so reordering the table changes those numbers.
    static const QList<const TfrxClassInfo *> bands{
        &TfrxReportTitle::StaticClassInfo(),  &TfrxReportSummary::StaticClassInfo(),
        &TfrxPageHeader::StaticClassInfo(),   &TfrxPageFooter::StaticClassInfo(),
        &TfrxHeader::StaticClassInfo(),       &TfrxFooter::StaticClassInfo(),
        &TfrxMasterData::StaticClassInfo(),   &TfrxDetailData::StaticClassInfo(),
        &TfrxSubdetailData::StaticClassInfo(), &TfrxDataBand4::StaticClassInfo(),
        &TfrxDataBand5::StaticClassInfo(),    &TfrxDataBand6::StaticClassInfo(),
        &TfrxGroupHeader::StaticClassInfo(),  &TfrxGroupFooter::StaticClassInfo(),
        &TfrxChild::StaticClassInfo(),        &TfrxColumnHeader::StaticClassInfo(),
        &TfrxColumnFooter::StaticClassInfo(), &TfrxOverlay::StaticClassInfo(),
    };
    return bands;
}
