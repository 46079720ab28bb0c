#pragma once

// Pages of a report definition.
//
// TfrxPage is the base of every page. TfrxReportPage is a printable sheet:
// paper size and orientation in millimetres, margins, page columns and the
// print options the engine reads; its Width and Height (report units) always
// cover the whole sheet. TfrxDataPage holds the report's data components and
// is never printed. TfrxDMPPage is the page of a dot-matrix report: a report
// page on which bands snap to the character grid.

#include <QString>
#include <QStringList>

#include <memory>

#include "platform/frxPrintTypes.h"
#include "report/model/frxClassDecl.h"
#include "report/model/frxComponent.h"
#include "report/model/frxPictures.h"
#include "report/print/frxPaperSizes.h" // paper codes and the paper table

class TfrxBackgroundView;
class TfrxBand;
class TfrxCanvas;
class TfrxFrame;

const TfrxEnumType &frxPrinterOrientationType(); // poPortrait, poLandscape
const TfrxEnumType &frxDuplexModeType();         // dmNone, dmVertical, dmHorizontal, dmSimplex

// String lists as property text: every line followed by CR LF; reading
// splits at CR LF, CR or LF (a final line break adds no empty line).
QString frxStringListText(const QStringList &lines);
QStringList frxStringListFromText(const QString &text);

// Data sources are components whose class derives from TfrxDataSet; their
// published UserName is the name reports use for them.
bool frxIsDataSet(const TfrxComponent *c);
QString frxDataSetUserName(const TfrxComponent *ds);

// The link of a page or a data band to its data source. Setting the source
// also stores its user name; setting a name looks the source up (through the
// holder's FindDataSet); reading the name gives the linked source's user
// name, else the stored name. The holder forwards its Notification so that a
// destroyed source is unlinked.
class TfrxDataSetLink
{
public:
    explicit TfrxDataSetLink(TfrxComponent *holder) : FHolder(holder) {}
    TfrxComponent *DataSet() const { return FDataSet; }
    // A component that is not a data source is not linked.
    void SetDataSet(TfrxComponent *Value);
    QString DataSetName() const;
    void SetDataSetName(const QString &Value);
    void Notification(TfrxComponent *AComponent, TfrxComponent::TfrxOperation Operation);

private:
    void Link(TfrxComponent *Value);

    TfrxComponent *FHolder;
    TfrxComponent *FDataSet = nullptr;
    QString FDataSetName;
};

// Upper bound of TfrxReportPage::Columns: beyond it every column would be a
// fraction of a millimetre wide (and the position list would be huge).
constexpr int frxMaxPageColumns = 1000;

class TfrxPage : public TfrxComponent
{
    FRX_DECLARE_CLASS(TfrxPage, TfrxComponent)
public:
    explicit TfrxPage(TfrxComponent *AOwner);
};

class TfrxReportPage : public TfrxPage
{
    FRX_DECLARE_CLASS(TfrxReportPage, TfrxPage)
public:
    // A4 portrait (code 9, 210 x 297 mm), no margins, bins 7, one run per report.
    explicit TfrxReportPage(TfrxComponent *AOwner);
    ~TfrxReportPage() override;

    // ---- Paper -------------------------------------------------------------
    TPrinterOrientation Orientation() const { return FOrientation; }
    // Swaps the paper sides and rotates the margins when the orientation changes.
    void SetOrientation(TPrinterOrientation Value);
    double PaperWidth() const { return FPaperWidth; }
    double PaperHeight() const { return FPaperHeight; }
    int PaperSize() const { return FPaperSize; }
    // Width/height make the size custom (code 256).
    virtual void SetPaperHeight(double Value);
    virtual void SetPaperWidth(double Value);
    // A code below 256 found in the paper table takes its size (swapped in
    // landscape); an unknown code is stored and the size stays.
    virtual void SetPaperSize(int Value);
    // Margins 10 mm, paper and orientation from the current printer's
    // defaults (A4 portrait when the printer could not be initialised).
    virtual void SetDefaults();
    // Sets code and size at once, without looking the code up.
    void SetSizeAndDimensions(int ASize, double AWidth, double AHeight);
    // Width/Height := the sheet in whole report units.
    void UpdateDimensions();

    double LeftMargin() const { return FLeftMargin; }
    double RightMargin() const { return FRightMargin; }
    double TopMargin() const { return FTopMargin; }
    double BottomMargin() const { return FBottomMargin; }
    void SetLeftMargin(double v) { FLeftMargin = v; }
    void SetRightMargin(double v) { FRightMargin = v; }
    void SetTopMargin(double v) { FTopMargin = v; }
    void SetBottomMargin(double v) { FBottomMargin = v; }
    bool MirrorMargins() const { return FMirrorMargins; }
    void SetMirrorMargins(bool v) { FMirrorMargins = v; }

    // ---- Page columns ------------------------------------------------------
    int Columns() const { return FColumns; }
    // Divides the printable width evenly and lists the column offsets (mm).
    // Raises EfrxError for more than frxMaxPageColumns columns.
    void SetColumns(int Value);
    double ColumnWidth() const { return FColumnWidth; }
    void SetColumnWidth(double v) { FColumnWidth = v; }
    const QStringList &ColumnPositions() const { return FColumnPositions; }
    void SetColumnPositions(const QStringList &v) { FColumnPositions = v; }

    // ---- Printing options --------------------------------------------------
    int Bin() const { return FBin; }
    void SetBin(int v) { FBin = v; }
    int BinOtherPages() const { return FBinOtherPages; }
    void SetBinOtherPages(int v) { FBinOtherPages = v; }
    bool BackPictureVisible() const { return FBackPictureVisible; }
    void SetBackPictureVisible(bool v) { FBackPictureVisible = v; }
    bool BackPicturePrintable() const { return FBackPicturePrintable; }
    void SetBackPicturePrintable(bool v) { FBackPicturePrintable = v; }
    int PageCount() const { return FPageCount; }
    void SetPageCount(int v); // values <= 0 are ignored
    // The page background: the back picture object's colour when that
    // object is a view (as it is from creation).
    TColor Color() const;
    void SetColor(TColor v);
    // The border around the printable area: the back picture object's frame
    // when it is a view, else one of the page's own.
    TfrxFrame *Frame() const;
    // The picture drawn behind the content: the back picture object's picture
    // when it is a picture object, else none.
    const TfrxPicture *BackPicture() const;
    void SetBackPicture(const TfrxPicture &v);
    // Reads the back picture of files of an earlier form (the extra value
    // "BackPicture.Data"); it is stored as the property BackPicture.
    void DefineProperties(TfrxFiler &filer) override;
    // The source the page is repeated for (see TfrxDataSetLink).
    TfrxComponent *DataSet() const { return FDataSetLink.DataSet(); }
    void SetDataSet(TfrxComponent *v) { FDataSetLink.SetDataSet(v); }
    QString DataSetName() const { return FDataSetLink.DataSetName(); }
    void SetDataSetName(const QString &v) { FDataSetLink.SetDataSetName(v); }
    TfrxDuplexMode Duplex() const { return FDuplex; }
    void SetDuplex(TfrxDuplexMode v) { FDuplex = v; }
    bool EndlessHeight() const { return FEndlessHeight; }
    void SetEndlessHeight(bool v) { FEndlessHeight = v; }
    bool EndlessWidth() const { return FEndlessWidth; }
    void SetEndlessWidth(bool v) { FEndlessWidth = v; }
    bool LargeDesignHeight() const { return FLargeDesignHeight; }
    void SetLargeDesignHeight(bool v) { FLargeDesignHeight = v; }
    const QString &OutlineText() const { return FOutlineText; }
    void SetOutlineText(const QString &v) { FOutlineText = v; }
    bool PrintIfEmpty() const { return FPrintIfEmpty; }
    void SetPrintIfEmpty(bool v) { FPrintIfEmpty = v; }
    bool PrintOnPreviousPage() const { return FPrintOnPreviousPage; }
    void SetPrintOnPreviousPage(bool v) { FPrintOnPreviousPage = v; }
    bool ResetPageNumbers() const { return FResetPageNumbers; }
    void SetResetPageNumbers(bool v) { FResetPageNumbers = v; }
    bool TitleBeforeHeader() const { return FTitleBeforeHeader; }
    void SetTitleBeforeHeader(bool v) { FTitleBeforeHeader = v; }
    const QStringList &HGuides() const { return FHGuides; }
    void SetHGuides(const QStringList &v) { FHGuides = v; }
    const QStringList &VGuides() const { return FVGuides; }
    void SetVGuides(const QStringList &v) { FVGuides = v; }
    void ClearGuides();
    const QString &OnAfterPrint() const { return FOnAfterPrint; }
    void SetOnAfterPrint(const QString &v) { FOnAfterPrint = v; }
    const QString &OnBeforePrint() const { return FOnBeforePrint; }
    void SetOnBeforePrint(const QString &v) { FOnBeforePrint = v; }
    const QString &OnManualBuild() const { return FOnManualBuild; }
    void SetOnManualBuild(const QString &v) { FOnManualBuild = v; }

    // ---- Runtime -----------------------------------------------------------
    // The subreport object that embeds this page (set by the subreport).
    TfrxComponent *SubReport() const { return FSubReport; }
    void SetSubReport(TfrxComponent *v) { FSubReport = v; }
    bool IsSubReport() const { return FSubReport != nullptr; }
    // Top-level data bands of the page (filled by the engine).
    QList<TfrxBand *> SubBands;

    // The first child band of the class (or a class derived from it).
    TfrxBand *FindBand(const TfrxClassInfo &BandClass) const;
    template <class B>
    B *FindBand() const { return static_cast<B *>(FindBand(B::StaticClassInfo())); }

    // The printable area in report units (not rounded).
    double PrintableWidth() const;
    double PrintableHeight() const;

    // Sizes the bands to the printable area (column width for multi-column
    // pages), aligns their objects, then restores the sheet size.
    void AlignChildren() override;

    // The back picture: an object drawn over the printable area behind the
    // content; from creation a picture object (background clTransparent, no
    // kept aspect ratio) that holds Color, Frame and BackPicture. The page
    // owns it (it is not one of its children); an object given here leaves
    // its parent and owner.
    TfrxReportComponent *BackPictureObject() const { return FBackPictureObject; }
    // The back picture object as a background (null when it is none).
    TfrxBackgroundView *Background() const;
    void SetBackPictureObject(TfrxReportComponent *obj);
    // Whether Draw paints the back picture now (visible, and printable when
    // the page belongs to prepared pages).
    bool BackPictureShown() const;
    // Draws the back picture over the printable area.
    void Draw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY);

    QString GetDescription() const override;
    void Notification(TfrxComponent *AComponent, TfrxOperation Operation) override;

private:
    void RotateMargins(TPrinterOrientation to);

    TPrinterOrientation FOrientation = poPortrait;
    double FPaperWidth = 0;
    double FPaperHeight = 0;
    int FPaperSize = 0;
    double FLeftMargin = 0, FRightMargin = 0, FTopMargin = 0, FBottomMargin = 0;
    bool FMirrorMargins = false;
    int FColumns = 0;
    double FColumnWidth = 0;
    QStringList FColumnPositions;
    int FBin = frxDefaultBinCode;
    int FBinOtherPages = frxDefaultBinCode;
    bool FBackPictureVisible = true;
    bool FBackPicturePrintable = true;
    int FPageCount = 1;
    TColor FColor = clTransparent;
    TfrxDataSetLink FDataSetLink{this};
    TfrxDuplexMode FDuplex = dmNone;
    bool FEndlessHeight = false;
    bool FEndlessWidth = false;
    bool FLargeDesignHeight = false;
    QString FOutlineText;
    bool FPrintIfEmpty = true;
    bool FPrintOnPreviousPage = false;
    bool FResetPageNumbers = false;
    bool FTitleBeforeHeader = true;
    QStringList FHGuides, FVGuides;
    QString FOnAfterPrint, FOnBeforePrint, FOnManualBuild;
    TfrxComponent *FSubReport = nullptr;
    TfrxReportComponent *FBackPictureObject = nullptr;
    std::unique_ptr<TfrxFrame> FOwnFrame;
    TfrxPictureProperty FBackPictureProperty{[this] { return BackPicture(); },
                                             [this](const TfrxPicture &v) { SetBackPicture(v); }};
};

// The page of a dot-matrix report: a report page whose bands keep to the
// character grid (fr1CharX x fr1CharY).
class TfrxDMPPage : public TfrxReportPage
{
    FRX_DECLARE_CLASS(TfrxDMPPage, TfrxReportPage)
public:
    explicit TfrxDMPPage(TfrxComponent *AOwner);
};

class TfrxDataPage : public TfrxPage
{
    FRX_DECLARE_CLASS(TfrxDataPage, TfrxPage)
public:
    // 1000 x 1000 report units.
    explicit TfrxDataPage(TfrxComponent *AOwner);
    QString GetDescription() const override;
};

// Registers the page and band classes by their class names, so that report
// files can name them.
void frxRegisterPageAndBandClasses();
