/*
 * Converts page properties to and from their stored text, links pages to datasets, and models
 * report and data pages. TfrxDataSetLink keeps a dataset pointer and a name side by side, and
 * registers with its holder for free notification so the pointer is cleared when the dataset goes
 * away. TfrxReportPage keeps paper size, orientation and margins in millimetres and recomputes its
 * pixel Width and Height from them after each change. It also routes its colour, frame and back
 * picture through an owned background view when one could be made. Column and guide lists are
 * stored as CR LF text.
 */
#include "report/model/frxPages.h"

#include "report/model/frxFrames.h"

#include <cmath>

#include "common/frxRes.h"
#include "platform/frxCanvas.h"
#include "report/model/frxBands.h"
#include "report/model/frxPictures.h"
#include "report/model/frxViewInterfaces.h"
#include "report/print/frxPrinter.h"

namespace {

// The general float text of property values: at most 15 significant digits,
// no trailing zeros, a point as decimal separator.
QString generalFloatText(double v)
{
    // Qt writes large or small values with a lower-case exponent such as "1.5e-07"; the steps
    // below turn that into "1.5E-7", while plain values such as "95" or "0.5" pass through
    // unchanged.
    QString s = QString::number(v, 'g', 15);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        QString mant = s.left(e);
        QString exp = s.mid(e + 1);
        const bool neg = exp.startsWith(QLatin1Char('-'));
        // A '+' sign is dropped and a '-' sign is kept for the rebuilt exponent; leading zeros go
        // next, but one digit always stays.
        if (neg || exp.startsWith(QLatin1Char('+')))
            exp.remove(0, 1);
        while (exp.size() > 1 && exp.startsWith(QLatin1Char('0')))
            exp.remove(0, 1);
        s = mant + QLatin1Char('E') + (neg ? QStringLiteral("-") : QString()) + exp;
    }
    return s;
}

} // namespace

// Every line, the last included, is followed by CR LF, so an empty list gives an empty string and
// a list holding one empty line gives "\r\n".
QString frxStringListText(const QStringList &lines)
{
    QString r;
    for (const QString &l : lines) {
        r += l;
        r += QLatin1String("\r\n");
    }
    return r;
}

// Splits at CR, LF or a CR LF pair, so "a\r\n\r\nb" gives "a", "", "b"; a final break adds no
// empty item, which makes this the inverse of frxStringListText for lines without breaks.
QStringList frxStringListFromText(const QString &text)
{
    QStringList r;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype j = i;
        while (j < n && text[j] != u'\r' && text[j] != u'\n')
            ++j;
        r.append(text.mid(i, j - i));
        // Only CR followed by LF counts as one break; "\n\r" counts as two and yields an extra
        // empty line.
        if (j < n && text[j] == u'\r')
            ++j;
        if (j < n && text[j] == u'\n')
            ++j;
        i = j;
    }
    return r;
}

bool frxIsDataSet(const TfrxComponent *c)
{
    // Checked by class-name inheritance; a null component is not a dataset.
    return c && c->InheritsFrom(QStringView(u"TfrxDataSet"));
}

QString frxDataSetUserName(const TfrxComponent *ds)
{
    if (!ds)
        return QString();
    // The name is read through the reflected UserName property; a class without that property or
    // its getter gives an empty name.
    const TfrxPropInfo *p = ds->ClassInfo().FindProp(u"UserName");
    return p && p->GetStr ? p->GetStr(*ds) : QString();
}

void TfrxDataSetLink::Link(TfrxComponent *Value)
{
    // Relinking the same dataset would otherwise remove and re-add the same notification for
    // nothing.
    if (Value == FDataSet)
        return;
    // The old dataset's notification is removed before the pointer changes, so the holder never
    // stays registered with a dataset it no longer links.
    if (FDataSet)
        FHolder->RemoveFreeNotification(FDataSet);
    FDataSet = Value;
    if (FDataSet)
        FHolder->FreeNotification(FDataSet);
}

void TfrxDataSetLink::SetDataSet(TfrxComponent *Value)
{
    // A component that is not a dataset is ignored entirely: the old link and name stay; null
    // unlinks and empties the name.
    if (Value && !frxIsDataSet(Value))
        return;
    Link(Value);
    FDataSetName = frxDataSetUserName(Value);
}

QString TfrxDataSetLink::DataSetName() const
{
    // While linked, the live user name wins, so renaming the dataset shows here; unlinked, the
    // stored name is returned, which keeps a name whose dataset was not found.
    return FDataSet ? frxDataSetUserName(FDataSet) : FDataSetName;
}

void TfrxDataSetLink::SetDataSetName(const QString &Value)
{
    // The name is kept even when no dataset of that name is found, so a later lookup can still use
    // it.
    FDataSetName = Value;
    TfrxComponent *found = FHolder->FindDataSet(FDataSet, Value);
    Link(frxIsDataSet(found) ? found : nullptr);
}

void TfrxDataSetLink::Notification(TfrxComponent *AComponent, TfrxComponent::TfrxOperation Operation)
{
    // Only the pointer is cleared; the stored name survives, so DataSetName then falls back to the
    // last name set.
    if (Operation == TfrxComponent::opRemove && AComponent && AComponent == FDataSet)
        FDataSet = nullptr;
}

const TfrxEnumType &frxPrinterOrientationType()
{
    // The order of the names gives the ordinal values; the table is built once, on the first call.
    static const TfrxEnumType t{QStringLiteral("TPrinterOrientation"),
                                {QStringLiteral("poPortrait"), QStringLiteral("poLandscape")}};
    return t;
}

const TfrxEnumType &frxDuplexModeType()
{
    static const TfrxEnumType t{QStringLiteral("TfrxDuplexMode"),
                                {QStringLiteral("dmNone"), QStringLiteral("dmVertical"),
                                 QStringLiteral("dmHorizontal"), QStringLiteral("dmSimplex")}};
    return t;
}

// ---- TfrxPage ----------------------------------------------------------------

FRX_IMPLEMENT_ABSTRACT_COMPONENT(TfrxPage, TfrxComponent)

void TfrxPage::DeclareProperties(TfrxDeclare<TfrxPage> &d)
{
    // The font is written only when IsFontStored says so.
    d.Object("Font", &TfrxComponent::Font).Stored(&TfrxComponent::IsFontStored);
    d.Bool("Visible", &TfrxComponent::Visible, &TfrxComponent::SetVisible).Default(true);
}

TfrxPage::TfrxPage(TfrxComponent *AOwner) : TfrxComponent(AOwner)
{
}

// ---- TfrxReportPage ------------------------------------------------------------

FRX_IMPLEMENT_COMPONENT(TfrxReportPage, TfrxPage)

void TfrxReportPage::DeclareProperties(TfrxDeclare<TfrxReportPage> &d)
{
    using P = TfrxReportPage;
    // The order matters: a stored page sets its orientation first, then the
    // sizes, then the code (which re-reads the table for known papers), and
    // only then the margins.
    d.Ord("Orientation", &P::Orientation, &P::SetOrientation).Enum(frxPrinterOrientationType()).Default(poPortrait);
    d.Float("PaperWidth", &P::PaperWidth, &P::SetPaperWidth);
    d.Float("PaperHeight", &P::PaperHeight, &P::SetPaperHeight);
    d.Ord("PaperSize", &P::PaperSize, &P::SetPaperSize).NoDefault();
    d.Float("LeftMargin", &P::LeftMargin, &P::SetLeftMargin);
    d.Float("RightMargin", &P::RightMargin, &P::SetRightMargin);
    d.Float("TopMargin", &P::TopMargin, &P::SetTopMargin);
    d.Float("BottomMargin", &P::BottomMargin, &P::SetBottomMargin);
    d.Bool("MirrorMargins", &P::MirrorMargins, &P::SetMirrorMargins).Default(false);
    d.Ord("Columns", &P::Columns, &P::SetColumns).Default(0);
    d.Float("ColumnWidth", &P::ColumnWidth, &P::SetColumnWidth);
    // Column positions are one property of CR LF text, one position per line.
    d.Str(
        "ColumnPositions", [](const P &p) { return frxStringListText(p.ColumnPositions()); },
        [](P &p, const QString &v) { p.SetColumnPositions(frxStringListFromText(v)); }, TfrxPropKind::StringList);
    d.Ord("Bin", &P::Bin, &P::SetBin).Default(frxDefaultBinCode);
    d.Ord("BinOtherPages", &P::BinOtherPages, &P::SetBinOtherPages).Default(frxDefaultBinCode);
    d.Object("BackPicture", [](const P &p) -> const TfrxPictureProperty & { return p.FBackPictureProperty; });
    d.Bool("BackPictureVisible", &P::BackPictureVisible, &P::SetBackPictureVisible).Default(true);
    d.Bool("BackPicturePrintable", &P::BackPicturePrintable, &P::SetBackPicturePrintable).Default(true);
    d.Ord("PageCount", &P::PageCount, &P::SetPageCount).Default(1);
    // A page reads as transparent unless a colour was set.
    d.Color("Color", &P::Color, &P::SetColor).Default(std::int32_t(clTransparent));
    // Reference and name are both declared, so a page whose dataset is absent at load still keeps
    // its name.
    d.Ref("DataSet", &P::DataSet, &P::SetDataSet).Type(QStringLiteral("TfrxDataSet"));
    d.Str("DataSetName", &P::DataSetName, &P::SetDataSetName);
    d.Ord("Duplex", &P::Duplex, &P::SetDuplex).Enum(frxDuplexModeType()).Default(dmNone);
    d.Object("Frame", &P::Frame);
    d.Bool("EndlessHeight", &P::EndlessHeight, &P::SetEndlessHeight).Default(false);
    d.Bool("EndlessWidth", &P::EndlessWidth, &P::SetEndlessWidth).Default(false);
    d.Bool("LargeDesignHeight", &P::LargeDesignHeight, &P::SetLargeDesignHeight).Default(false);
    d.Str("OutlineText", &P::OutlineText, &P::SetOutlineText);
    d.Bool("PrintIfEmpty", &P::PrintIfEmpty, &P::SetPrintIfEmpty).Default(true);
    d.Bool("PrintOnPreviousPage", &P::PrintOnPreviousPage, &P::SetPrintOnPreviousPage).Default(false);
    d.Bool("ResetPageNumbers", &P::ResetPageNumbers, &P::SetResetPageNumbers).Default(false);
    d.Bool("TitleBeforeHeader", &P::TitleBeforeHeader, &P::SetTitleBeforeHeader).Default(true);
    d.Str(
        "HGuides", [](const P &p) { return frxStringListText(p.HGuides()); },
        [](P &p, const QString &v) { p.SetHGuides(frxStringListFromText(v)); }, TfrxPropKind::StringList);
    d.Str(
        "VGuides", [](const P &p) { return frxStringListText(p.VGuides()); },
        [](P &p, const QString &v) { p.SetVGuides(frxStringListFromText(v)); }, TfrxPropKind::StringList);
    d.Event("OnAfterPrint", &P::OnAfterPrint, &P::SetOnAfterPrint);
    d.Event("OnBeforePrint", &P::OnBeforePrint, &P::SetOnBeforePrint);
    d.Event("OnManualBuild", &P::OnManualBuild, &P::SetOnManualBuild);
}

TfrxReportPage::TfrxReportPage(TfrxComponent *AOwner) : TfrxPage(AOwner)
{
    // Orientation is set before the paper code so that SetPaperSize does not swap the table sizes.
    FOrientation = poPortrait;
    // Code 9 is the code SetDefaults pairs with 210 x 297 mm; this fills width, height and pixel
    // size from the paper table.
    SetPaperSize(9);
    FBin = frxDefaultBinCode;
    FBinOtherPages = frxDefaultBinCode;
    SetBaseName(QStringLiteral("Page"));
    FPrintIfEmpty = true;
    FTitleBeforeHeader = true;
    FBackPictureVisible = true;
    FBackPicturePrintable = true;
    FPageCount = 1;
    // A picture object, made by class name: the views live above the model.
    if (TfrxComponent *pic = frxCreateByClassName("TfrxPictureView", nullptr)) {
        // An object that is not a background view is freed, and the page then works without one:
        // Color, Frame and BackPicture fall back to their own values.
        if (auto *bg = dynamic_cast<TfrxBackgroundView *>(pic)) {
            bg->SetBackgroundColor(clTransparent);
            bg->SetStretchedToFit();
            FBackPictureObject = static_cast<TfrxReportComponent *>(pic);
        } else {
            delete pic;
        }
    }
}

TfrxBackgroundView *TfrxReportPage::Background() const
{
    // Null when there is no back picture object or it is not a background view.
    return dynamic_cast<TfrxBackgroundView *>(FBackPictureObject);
}

TColor TfrxReportPage::Color() const
{
    // The background view's colour takes precedence over FColor; SetColor writes both so they
    // agree.
    if (const TfrxBackgroundView *v = Background())
        return v->BackgroundColor();
    return FColor;
}

void TfrxReportPage::SetColor(TColor v)
{
    FColor = v;
    if (TfrxBackgroundView *view = Background())
        view->SetBackgroundColor(v);
}

TfrxFrame *TfrxReportPage::Frame() const
{
    // Without a background view a frame is made on first use and kept for the page's lifetime;
    // const_cast makes this lazy creation possible in a const getter.
    if (const TfrxBackgroundView *v = Background())
        return v->BackgroundFrame();
    if (!FOwnFrame)
        const_cast<TfrxReportPage *>(this)->FOwnFrame = std::make_unique<TfrxFrame>();
    return FOwnFrame.get();
}

const TfrxPicture *TfrxReportPage::BackPicture() const
{
    if (const TfrxBackgroundView *v = Background())
        return v->BackgroundPicture();
    // Without a background view the page has no picture.
    return nullptr;
}

void TfrxReportPage::SetBackPicture(const TfrxPicture &v)
{
    // Without a background view the picture is dropped.
    if (TfrxBackgroundView *view = Background())
        view->SetBackgroundPicture(v);
}

void TfrxReportPage::DefineProperties(TfrxFiler &filer)
{
    // Files of an earlier form hold the back picture as the page's own extra
    // value "BackPicture.Data"; it is read, and written as "BackPicture.PropData".
    filer.DefineBinary(
        QStringLiteral("BackPicture.Data"),
        [this](const QByteArray &data) {
            // The stored bytes are decoded into a picture and handed to the background view.
            TfrxPicture pic;
            pic.SetStoredData(data);
            SetBackPicture(pic);
        },
        [] { return QByteArray(); }, false);
}

TfrxReportPage::~TfrxReportPage()
{
    // The page is the only owner of its back picture object.
    delete FBackPictureObject;
}

void TfrxReportPage::Notification(TfrxComponent *AComponent, TfrxOperation Operation)
{
    // The dataset link hears of removals too, so a freed dataset is unlinked.
    TfrxPage::Notification(AComponent, Operation);
    FDataSetLink.Notification(AComponent, Operation);
}

QString TfrxReportPage::GetDescription() const
{
    return frxResources().Get(QStringLiteral("obRepPage"));
}

void TfrxReportPage::UpdateDimensions()
{
    // Width and Height are the paper size in pixel units, rounded by the current rounding mode
    // (halves to even by default).
    SetWidth(std::nearbyint(FPaperWidth * fr01cm));
    SetHeight(std::nearbyint(FPaperHeight * fr01cm));
}

void TfrxReportPage::SetPaperSize(int Value)
{
    FPaperSize = Value;
    // Custom and higher codes keep the current sizes and skip the pixel update.
    if (Value >= frxCustomPaperCode)
        return;
    double w = 0, h = 0;
    if (frxGetPaperDimensions(Value, w, h)) {
        // The table holds portrait sizes; in landscape 210 x 297 becomes width 297, height 210.
        if (FOrientation == poLandscape)
            std::swap(w, h);
        FPaperWidth = w;
        FPaperHeight = h;
    }
    // Unknown codes keep the old sizes but still refresh the pixel dimensions.
    UpdateDimensions();
}

void TfrxReportPage::SetPaperWidth(double Value)
{
    FPaperWidth = Round8(Value);
    // A width set by hand marks the paper as custom; the load order keeps PaperSize after the
    // sizes, so a known code reloads its table sizes.
    FPaperSize = frxCustomPaperCode;
    UpdateDimensions();
}

void TfrxReportPage::SetPaperHeight(double Value)
{
    FPaperHeight = Round8(Value);
    FPaperSize = frxCustomPaperCode;
    UpdateDimensions();
}

void TfrxReportPage::SetSizeAndDimensions(int ASize, double AWidth, double AHeight)
{
    // Sets code and sizes as given, with no table lookup and no orientation swap.
    FPaperSize = ASize;
    FPaperWidth = Round8(AWidth);
    FPaperHeight = Round8(AHeight);
    UpdateDimensions();
}

void TfrxReportPage::RotateMargins(TPrinterOrientation to)
{
    const double l = FLeftMargin, r = FRightMargin, t = FTopMargin, b = FBottomMargin;
    // With left 10, right 20, top 30, bottom 40, landscape gives left 30, right 40, top 20, bottom
    // 10; the portrait branch maps that back to 10, 20, 30, 40, so the two turns undo each other.
    if (to == poLandscape) {
        FLeftMargin = t;
        FRightMargin = b;
        FTopMargin = r;
        FBottomMargin = l;
    } else {
        FLeftMargin = b;
        FRightMargin = t;
        FTopMargin = l;
        FBottomMargin = r;
    }
}

void TfrxReportPage::SetOrientation(TPrinterOrientation Value)
{
    // Sizes and margins turn only on a real change; the paper code stays as it was.
    if (Value != FOrientation) {
        std::swap(FPaperWidth, FPaperHeight);
        RotateMargins(Value);
        UpdateDimensions();
    }
    FOrientation = Value;
}

void TfrxReportPage::SetDefaults()
{
    FLeftMargin = 10;
    FRightMargin = 10;
    FTopMargin = 10;
    FBottomMargin = 10;
    int code = 9;
    double w = 210, h = 297;
    TPrinterOrientation o = poPortrait;
    // A printer that could not be initialised has no defaults worth taking
    // (zero-sized paper); the page then keeps A4 portrait.
    TfrxCustomPrinter *printer = frxPrinters().Printer();
    // Printer values are taken only from an initialised printer with positive paper sizes.
    if (printer && printer->Initialized() && printer->DefPaperWidth() > 0 && printer->DefPaperHeight() > 0) {
        code = printer->DefPaper();
        w = printer->DefPaperWidth();
        h = printer->DefPaperHeight();
        o = printer->DefOrientation();
    }
    FPaperSize = code;
    // Printer sizes are used as given for the orientation, with no swap and no margin rotation.
    FPaperWidth = w;
    FPaperHeight = h;
    FOrientation = o;
    UpdateDimensions();
}

void TfrxReportPage::SetColumns(int Value)
{
    // Values above frxMaxPageColumns throw before anything changes.
    if (Value > frxMaxPageColumns)
        throw EfrxError(QStringLiteral("Invalid number of columns: %1 (at most %2)").arg(Value).arg(frxMaxPageColumns));
    FColumns = Value;
    FColumnPositions.clear();
    if (FColumns > 0) {
        // Paper 210 with margins 10 and 10 and two columns gives width 95 and positions "0" and
        // "95"; any positions set by hand are replaced.
        FColumnWidth = (FPaperWidth - FLeftMargin - FRightMargin) / FColumns;
        // Runs until the list holds FColumns entries; zero or negative columns leave the list
        // empty and the width unchanged.
        for (int n = 0; FColumnPositions.size() < FColumns; ++n)
            FColumnPositions.append(generalFloatText(n * FColumnWidth));
    }
}

void TfrxReportPage::SetPageCount(int v)
{
    // Counts below 1 are ignored.
    if (v > 0)
        FPageCount = v;
}

void TfrxReportPage::ClearGuides()
{
    FHGuides.clear();
    FVGuides.clear();
}

TfrxBand *TfrxReportPage::FindBand(const TfrxClassInfo &BandClass) const
{
    // The first matching child in Objects order is returned.
    for (TfrxComponent *c : Objects())
        if (c->InheritsFrom(BandClass) && c->InheritsFrom(TfrxBand::StaticClassInfo()))
            return static_cast<TfrxBand *>(c);
    return nullptr;
}

double TfrxReportPage::PrintableWidth() const
{
    // Millimetres between the side margins, turned into pixel units.
    return (FPaperWidth - FLeftMargin - FRightMargin) * fr01cm;
}

double TfrxReportPage::PrintableHeight() const
{
    return (FPaperHeight - FTopMargin - FBottomMargin) * fr01cm;
}

void TfrxReportPage::AlignChildren()
{
    const double w = PrintableWidth();
    const double h = PrintableHeight();
    // The page takes the printable size only for the walk; UpdateDimensions at the end restores
    // the full paper size.
    SetWidth(w);
    SetHeight(h);
    TfrxComponent::AlignChildren();
    // The base alignment may not touch Objects, but a band's own alignment
    // must not be able to invalidate this walk either.
    const QList<TfrxComponent *> children = Objects();
    for (TfrxComponent *c : children) {
        TfrxBand *band = frx_cast<TfrxBand>(c);
        if (!band)
            continue;
        // Vertical bands stretch down to the printable bottom; with two or more columns, bands
        // other than the page-wide kinds listed take the column width; all others stretch to the
        // printable right edge.
        if (band->Vertical())
            band->SetHeight(h - band->Top());
        else if (FColumns > 1 && !frx_cast<TfrxNullBand>(band) && !frx_cast<TfrxReportSummary>(band) &&
                 !frx_cast<TfrxPageHeader>(band) && !frx_cast<TfrxPageFooter>(band) &&
                 !frx_cast<TfrxReportTitle>(band) && !frx_cast<TfrxOverlay>(band))
            band->SetWidth(FColumnWidth * fr01cm);
        else
            band->SetWidth(w - band->Left());
        // Each band aligns its own children after its size is set.
        band->AlignChildren();
    }
    UpdateDimensions();
}

void TfrxReportPage::SetBackPictureObject(TfrxReportComponent *obj)
{
    // Setting the current object again must not free it.
    if (obj == FBackPictureObject)
        return;
    delete FBackPictureObject;
    FBackPictureObject = obj;
    // The page is its only owner: it is neither a child of anything nor
    // freed by another owner.
    if (obj) {
        obj->SetParent(nullptr);
        obj->ChangeOwner(nullptr);
    }
}

bool TfrxReportPage::BackPictureShown() const
{
    if (!FBackPictureVisible)
        return false;
    if (IsPrinting() && !FBackPicturePrintable)
        return false;
    return true;
}

void TfrxReportPage::Draw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY)
{
    // Nothing is drawn without a back object or canvas, or when the picture is hidden.
    if (!FBackPictureObject || !Canvas || !BackPictureShown())
        return;
    // The picture covers the printable area, and the draw offsets add the scaled margins: left
    // margin 10 at ScaleX 2 shifts it by 10 * fr01cm * 2.
    FBackPictureObject->SetBounds(0, 0, PrintableWidth(), PrintableHeight());
    FBackPictureObject->Draw(Canvas, ScaleX, ScaleY, OffsetX + FLeftMargin * fr01cm * ScaleX,
                             OffsetY + FTopMargin * fr01cm * ScaleY);
}

// ---- TfrxDMPPage -----------------------------------------------------------------

FRX_IMPLEMENT_COMPONENT(TfrxDMPPage, TfrxReportPage)

void TfrxDMPPage::DeclareProperties(TfrxDeclare<TfrxDMPPage> &d)
{
    (void)d;
}

TfrxDMPPage::TfrxDMPPage(TfrxComponent *AOwner) : TfrxReportPage(AOwner)
{
}

// ---- TfrxDataPage ----------------------------------------------------------------

FRX_IMPLEMENT_COMPONENT(TfrxDataPage, TfrxPage)

void TfrxDataPage::DeclareProperties(TfrxDeclare<TfrxDataPage> &d)
{
    // Unlike a report page, whose size follows the paper, a data page stores its position and size
    // directly.
    d.Float("Left", &TfrxComponent::Left, &TfrxComponent::SetLeft);
    d.Float("Top", &TfrxComponent::Top, &TfrxComponent::SetTop);
    d.Float("Width", &TfrxComponent::Width, &TfrxComponent::SetWidth);
    d.Float("Height", &TfrxComponent::Height, &TfrxComponent::SetHeight);
}

TfrxDataPage::TfrxDataPage(TfrxComponent *AOwner) : TfrxPage(AOwner)
{
    // A new data page starts at 1000 x 1000.
    SetWidth(1000);
    SetHeight(1000);
}

QString TfrxDataPage::GetDescription() const
{
    return frxResources().Get(QStringLiteral("obDataPage"));
}

// ---- Registration ----------------------------------------------------------------

void frxRegisterPageAndBandClasses()
{
    // Report and data pages, every band listed by frxBands, and the null band are registered, in
    // that order.
    TfrxClassRegistry &r = TfrxClassRegistry::Instance();
    r.Register(TfrxReportPage::StaticClassInfo());
    r.Register(TfrxDataPage::StaticClassInfo());
    for (const TfrxClassInfo *band : frxBands())
        r.Register(*band);
    r.Register(TfrxNullBand::StaticClassInfo());
}
