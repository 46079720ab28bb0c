#pragma once

// Bands: the horizontal (or vertical) strips of a report page that hold the
// visual objects. Every band class is listed in frxBands(); its position in
// that list is the band's number. The engine reads the published options and
// keeps its run state in the public runtime fields.

#include <QList>
#include <QString>

#include <memory>

#include "report/model/frxClassDecl.h"
#include "report/model/frxComponent.h"
#include "report/model/frxFrames.h"
#include "report/model/frxPages.h"

class TfrxChild;
class TfrxCanvas;
class TfrxUserDataSet;

// The gaps between a band's edges and its fill object.
class TfrxFillGaps : public TfrxPersistent
{
    FRX_DECLARE_CLASS(TfrxFillGaps, TfrxPersistent)
public:
    int Top = 0;
    int Left = 0;
    int Bottom = 0;
    int Right = 0;
    void SetTop(int v) { Top = v; }
    void SetLeft(int v) { Left = v; }
    void SetBottom(int v) { Bottom = v; }
    void SetRight(int v) { Right = v; }
};

class TfrxBand : public TfrxReportComponent
{
    FRX_DECLARE_CLASS(TfrxBand, TfrxReportComponent)
public:
    explicit TfrxBand(TfrxComponent *AOwner);

    // On a dot-matrix page positions and heights keep to the character grid.
    void SetLeft(double Value) override;
    void SetTop(double Value) override;
    void SetHeight(double Value) override;

    // Class name without "Tfrx" and "Band": "MasterData", "Data4".
    QString GetBandName() const;
    // Position of the band's class in frxBands() (the last entry it is an
    // instance of; 0 when none).
    int BandNumber() const;
    QString GetDescription() const override;

    // In a designer the band paints its fill over its rectangle; outside a
    // designer bands draw nothing themselves.
    void Draw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY) override;

    // Clears the Child link when the child band is destroyed (and the fill
    // object link when that object goes).
    void Notification(TfrxComponent *AComponent, TfrxOperation Operation) override;

    // Called by the engine before the band is output: a band whose fill is
    // not the plain default brush gets a text object, made once and kept as
    // its first child, that carries a copy of the fill and covers the band
    // inside the fill gaps. Null bands and default brushes get none.
    void CreateFillMemo();
    // The object made by CreateFillMemo (null until then): a text object
    // made by class name ("TfrxMemoView"), none when that class is not
    // registered.
    TfrxComponent *FillMemo() const { return FFillMemo; }

    // ---- Published options (each class publishes its own subset) ----------
    TfrxCustomFill *Fill() const { return FFill.get(); }
    // Takes the kind of the given fill, then copies it (null is ignored).
    void SetFill(const TfrxCustomFill *v);
    TfrxFillType FillType() const { return frxGetFillType(FFill.get()); }
    // A different kind replaces the fill by a new default fill of that kind.
    void SetFillType(TfrxFillType v);
    const TfrxFillGaps &FillGap() const { return FFillGap; }
    TfrxFillGaps &FillGap() { return FFillGap; }
    bool Vertical() const { return FVertical; }
    void SetVertical(bool v) { FVertical = v; }
    const QString &OnAfterCalcHeight() const { return FOnAfterCalcHeight; }
    void SetOnAfterCalcHeight(const QString &v) { FOnAfterCalcHeight = v; }

    bool AllowSplit() const { return FAllowSplit; }
    void SetAllowSplit(bool v) { FAllowSplit = v; }
    TfrxChild *Child() const { return FChild; }
    // Refuses a child whose chain leads back to this band ("Circular child
    // reference is not allowed"); the old child stays then.
    void SetChild(TfrxChild *Value);
    bool KeepChild() const { return FKeepChild; }
    void SetKeepChild(bool v) { FKeepChild = v; }
    bool PrintChildIfInvisible() const { return FPrintChildIfInvisible; }
    void SetPrintChildIfInvisible(bool v) { FPrintChildIfInvisible = v; }
    bool StartNewPage() const { return FStartNewPage; }
    void SetStartNewPage(bool v) { FStartNewPage = v; }
    bool Stretched() const { return FStretched; }
    void SetStretched(bool v) { FStretched = v; }

    // ---- Runtime (engine) ---------------------------------------------------
    bool Overflow() const { return FOverflow; }
    void SetOverflow(bool v) { FOverflow = v; }
    QList<TfrxBand *> SubBands;  // child data bands (not owned)
    TfrxBand *Header = nullptr;  // links set by the engine
    TfrxBand *Footer = nullptr;
    TfrxBand *Group = nullptr;
    int LineN = 0;               // row number within the data band
    int LineThrough = 0;         // row number through the whole run
    int OriginalObjectsCount = -1;
    bool HasVBands = false;
    double StretchedHeight = 0;

protected:
    // The value a coordinate keeps on this band's page (grid snapping).
    double SnapX(double v) const;
    double SnapY(double v) const;

private:
    std::unique_ptr<TfrxCustomFill> FFill;
    TfrxComponent *FFillMemo = nullptr; // owned by the band as a component
    TfrxFillGaps FFillGap;
    bool FVertical = false;
    QString FOnAfterCalcHeight;
    bool FAllowSplit = false;
    TfrxChild *FChild = nullptr;
    bool FKeepChild = false;
    bool FPrintChildIfInvisible = false;
    bool FStartNewPage = false;
    bool FStretched = false;
    bool FOverflow = false;
};

// The band the engine makes to carry objects that lie on a page outside any
// band. It is never stored in report files.
class TfrxNullBand : public TfrxBand
{
    FRX_DECLARE_CLASS(TfrxNullBand, TfrxBand)
public:
    explicit TfrxNullBand(TfrxComponent *AOwner) : TfrxBand(AOwner) {}
};

class TfrxReportTitle : public TfrxBand
{
    FRX_DECLARE_CLASS(TfrxReportTitle, TfrxBand)
public:
    explicit TfrxReportTitle(TfrxComponent *AOwner) : TfrxBand(AOwner) {}
};

class TfrxReportSummary : public TfrxBand
{
    FRX_DECLARE_CLASS(TfrxReportSummary, TfrxBand)
public:
    explicit TfrxReportSummary(TfrxComponent *AOwner) : TfrxBand(AOwner) {}
};

class TfrxPageHeader : public TfrxBand
{
    FRX_DECLARE_CLASS(TfrxPageHeader, TfrxBand)
public:
    explicit TfrxPageHeader(TfrxComponent *AOwner);
    bool PrintOnFirstPage() const { return FPrintOnFirstPage; }
    void SetPrintOnFirstPage(bool v) { FPrintOnFirstPage = v; }

private:
    bool FPrintOnFirstPage = true;
};

class TfrxPageFooter : public TfrxBand
{
    FRX_DECLARE_CLASS(TfrxPageFooter, TfrxBand)
public:
    explicit TfrxPageFooter(TfrxComponent *AOwner);
    bool PrintOnFirstPage() const { return FPrintOnFirstPage; }
    void SetPrintOnFirstPage(bool v) { FPrintOnFirstPage = v; }
    bool PrintOnLastPage() const { return FPrintOnLastPage; }
    void SetPrintOnLastPage(bool v) { FPrintOnLastPage = v; }

private:
    bool FPrintOnFirstPage = true;
    bool FPrintOnLastPage = true;
};

class TfrxHeader : public TfrxBand
{
    FRX_DECLARE_CLASS(TfrxHeader, TfrxBand)
public:
    explicit TfrxHeader(TfrxComponent *AOwner) : TfrxBand(AOwner) {}
    bool ReprintOnNewPage() const { return FReprintOnNewPage; }
    void SetReprintOnNewPage(bool v) { FReprintOnNewPage = v; }

private:
    bool FReprintOnNewPage = false;
};

class TfrxFooter : public TfrxBand
{
    FRX_DECLARE_CLASS(TfrxFooter, TfrxBand)
public:
    explicit TfrxFooter(TfrxComponent *AOwner) : TfrxBand(AOwner) {}
};

// The base of the data bands: one band per record of its data source, or
// RowCount times when it has none.
class TfrxDataBand : public TfrxBand
{
    FRX_DECLARE_CLASS(TfrxDataBand, TfrxBand)
public:
    explicit TfrxDataBand(TfrxComponent *AOwner);
    ~TfrxDataBand() override;

    int Columns() const { return FColumns; }
    void SetColumns(int v) { FColumns = v; }
    double ColumnWidth() const { return FColumnWidth; }
    void SetColumnWidth(double v) { FColumnWidth = v; }
    double ColumnGap() const { return FColumnGap; }
    void SetColumnGap(double v) { FColumnGap = v; }
    // The source the band runs over (see TfrxDataSetLink).
    TfrxComponent *DataSet() const { return FDataSetLink.DataSet(); }
    void SetDataSet(TfrxComponent *v) { FDataSetLink.SetDataSet(v); }
    QString DataSetName() const { return FDataSetLink.DataSetName(); }
    void SetDataSetName(const QString &v) { FDataSetLink.SetDataSetName(v); }
    void Notification(TfrxComponent *AComponent, TfrxOperation Operation) override;
    const QString &Filter() const { return FFilter; }
    void SetFilter(const QString &v) { FFilter = v; }
    bool FooterAfterEach() const { return FFooterAfterEach; }
    void SetFooterAfterEach(bool v) { FFooterAfterEach = v; }
    bool KeepFooter() const { return FKeepFooter; }
    void SetKeepFooter(bool v) { FKeepFooter = v; }
    bool KeepHeader() const { return FKeepHeader; }
    void SetKeepHeader(bool v) { FKeepHeader = v; }
    bool KeepTogether() const { return FKeepTogether; }
    void SetKeepTogether(bool v) { FKeepTogether = v; }
    const QString &OutlineText() const { return FOutlineText; }
    void SetOutlineText(const QString &v) { FOutlineText = v; }
    bool PrintIfDetailEmpty() const { return FPrintIfDetailEmpty; }
    void SetPrintIfDetailEmpty(bool v) { FPrintIfDetailEmpty = v; }
    const QString &OnMasterDetail() const { return FOnMasterDetail; }
    void SetOnMasterDetail(const QString &v) { FOnMasterDetail = v; }

    // The row counter: a band without a data source prints RowCount rows.
    int RowCount() const { return FRowCount; }
    void SetRowCount(int Value);
    // The band's own source for RowCount: a user data source with no fields
    // and a counted range of RowCount records (owned by the band, no user
    // name). The engine runs the band over it when the band has no DataSet.
    TfrxUserDataSet *VirtualDataSet() const { return FVirtualDataSet.get(); }

    // Engine: moves the band to page column Value (1-based; values beyond
    // Columns start over at 1, which also resets the row's lowest y).
    int CurColumn() const { return FCurColumn; }
    void SetCurColumn(int Value);
    double MaxY = 0; // lowest y reached by the columns of the current row

private:
    int FColumns = 0;
    double FColumnWidth = 0;
    double FColumnGap = 0;
    TfrxDataSetLink FDataSetLink{this};
    QString FFilter;
    bool FFooterAfterEach = false;
    bool FKeepFooter = false;
    bool FKeepHeader = false;
    bool FKeepTogether = false;
    QString FOutlineText;
    bool FPrintIfDetailEmpty = false;
    int FRowCount = 0;
    std::unique_ptr<TfrxUserDataSet> FVirtualDataSet;
    QString FOnMasterDetail;
    int FCurColumn = 1;
};

class TfrxMasterData : public TfrxDataBand
{
    FRX_DECLARE_CLASS(TfrxMasterData, TfrxDataBand)
public:
    explicit TfrxMasterData(TfrxComponent *AOwner) : TfrxDataBand(AOwner) {}
};

class TfrxDetailData : public TfrxDataBand
{
    FRX_DECLARE_CLASS(TfrxDetailData, TfrxDataBand)
public:
    explicit TfrxDetailData(TfrxComponent *AOwner) : TfrxDataBand(AOwner) {}
};

class TfrxSubdetailData : public TfrxDataBand
{
    FRX_DECLARE_CLASS(TfrxSubdetailData, TfrxDataBand)
public:
    explicit TfrxSubdetailData(TfrxComponent *AOwner) : TfrxDataBand(AOwner) {}
};

class TfrxDataBand4 : public TfrxDataBand
{
    FRX_DECLARE_CLASS(TfrxDataBand4, TfrxDataBand)
public:
    explicit TfrxDataBand4(TfrxComponent *AOwner) : TfrxDataBand(AOwner) {}
};

class TfrxDataBand5 : public TfrxDataBand
{
    FRX_DECLARE_CLASS(TfrxDataBand5, TfrxDataBand)
public:
    explicit TfrxDataBand5(TfrxComponent *AOwner) : TfrxDataBand(AOwner) {}
};

class TfrxDataBand6 : public TfrxDataBand
{
    FRX_DECLARE_CLASS(TfrxDataBand6, TfrxDataBand)
public:
    explicit TfrxDataBand6(TfrxComponent *AOwner) : TfrxDataBand(AOwner) {}
};

class TfrxGroupHeader : public TfrxBand
{
    FRX_DECLARE_CLASS(TfrxGroupHeader, TfrxBand)
public:
    explicit TfrxGroupHeader(TfrxComponent *AOwner) : TfrxBand(AOwner) {}

    // The base differences, then the drill name when DrillDown is set.
    QString Diff(const TfrxComponent *AComponent) const override;

    const QString &Condition() const { return FCondition; }
    void SetCondition(const QString &v) { FCondition = v; }
    bool DrillDown() const { return FDrillDown; }
    void SetDrillDown(bool v) { FDrillDown = v; }
    const QString &DrillName() const { return FDrillName; }
    void SetDrillName(const QString &v) { FDrillName = v; }
    bool ExpandDrillDown() const { return FExpandDrillDown; }
    void SetExpandDrillDown(bool v) { FExpandDrillDown = v; }
    bool KeepTogether() const { return FKeepTogether; }
    void SetKeepTogether(bool v) { FKeepTogether = v; }
    const QString &OutlineText() const { return FOutlineText; }
    void SetOutlineText(const QString &v) { FOutlineText = v; }
    bool ReprintOnNewPage() const { return FReprintOnNewPage; }
    void SetReprintOnNewPage(bool v) { FReprintOnNewPage = v; }
    bool ResetPageNumbers() const { return FResetPageNumbers; }
    void SetResetPageNumbers(bool v) { FResetPageNumbers = v; }
    bool ShowChildIfDrillDown() const { return FShowChildIfDrillDown; }
    void SetShowChildIfDrillDown(bool v) { FShowChildIfDrillDown = v; }
    bool ShowFooterIfDrillDown() const { return FShowFooterIfDrillDown; }
    void SetShowFooterIfDrillDown(bool v) { FShowFooterIfDrillDown = v; }

private:
    QString FCondition;
    bool FDrillDown = false;
    QString FDrillName;
    bool FExpandDrillDown = false;
    bool FKeepTogether = false;
    QString FOutlineText;
    bool FReprintOnNewPage = false;
    bool FResetPageNumbers = false;
    bool FShowChildIfDrillDown = false;
    bool FShowFooterIfDrillDown = false;
};

class TfrxGroupFooter : public TfrxBand
{
    FRX_DECLARE_CLASS(TfrxGroupFooter, TfrxBand)
public:
    explicit TfrxGroupFooter(TfrxComponent *AOwner) : TfrxBand(AOwner) {}
    bool HideIfSingleDataRecord() const { return FHideIfSingleDataRecord; }
    void SetHideIfSingleDataRecord(bool v) { FHideIfSingleDataRecord = v; }

private:
    bool FHideIfSingleDataRecord = false;
};

// Printed right after the band that names it as its Child.
class TfrxChild : public TfrxBand
{
    FRX_DECLARE_CLASS(TfrxChild, TfrxBand)
public:
    explicit TfrxChild(TfrxComponent *AOwner) : TfrxBand(AOwner) {}
};

class TfrxColumnHeader : public TfrxBand
{
    FRX_DECLARE_CLASS(TfrxColumnHeader, TfrxBand)
public:
    explicit TfrxColumnHeader(TfrxComponent *AOwner) : TfrxBand(AOwner) {}
};

class TfrxColumnFooter : public TfrxBand
{
    FRX_DECLARE_CLASS(TfrxColumnFooter, TfrxBand)
public:
    explicit TfrxColumnFooter(TfrxComponent *AOwner) : TfrxBand(AOwner) {}
};

class TfrxOverlay : public TfrxBand
{
    FRX_DECLARE_CLASS(TfrxOverlay, TfrxBand)
public:
    explicit TfrxOverlay(TfrxComponent *AOwner) : TfrxBand(AOwner) {}
    bool PrintOnTop() const { return FPrintOnTop; }
    void SetPrintOnTop(bool v) { FPrintOnTop = v; }

private:
    bool FPrintOnTop = false;
};

// The band classes in band-number order (0 TfrxReportTitle ... 17 TfrxOverlay).
const QList<const TfrxClassInfo *> &frxBands();
