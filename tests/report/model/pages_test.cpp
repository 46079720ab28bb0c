// Report pages: creation values and storage defaults, paper sizes by code,
// the orientation rule with its margin rotation, the order in which a stored
// page applies its properties, columns, band sizing, the back picture hook,
// the data page and the registration of the page and band classes.
#include <gtest/gtest.h>

#include <QBuffer>

#include <memory>

#include "platform/frxCanvasQt.h"
#include "report/model/frxBands.h"
#include "report/model/frxPages.h"
#include "report/print/frxPrinter.h"

namespace {

// Margins in left, right, top, bottom order, in the same millimetre units as PaperWidth.
struct TMargins
{
    double L, R, T, B;
};

void setMargins(TfrxReportPage &p, TMargins m)
{
    p.SetLeftMargin(m.L);
    p.SetRightMargin(m.R);
    p.SetTopMargin(m.T);
    p.SetBottomMargin(m.B);
}

// Exact double comparisons hold because rotation and reading only move margin values around and
// never compute new ones.
void expectMargins(const TfrxReportPage &p, TMargins m)
{
    EXPECT_DOUBLE_EQ(p.LeftMargin(), m.L);
    EXPECT_DOUBLE_EQ(p.RightMargin(), m.R);
    EXPECT_DOUBLE_EQ(p.TopMargin(), m.T);
    EXPECT_DOUBLE_EQ(p.BottomMargin(), m.B);
}

// Applies attribute values through the class table, in the order given, as
// the report reader does.
void applyInOrder(TfrxPersistent &obj, const QList<std::pair<QString, QString>> &attrs)
{
    // Enum values are matched by name through the property's enum type, floats are parsed as
    // doubles, and every other kind is parsed as an integer. An ASSERT failure here returns only
    // from this helper, not from the calling test.
    const TfrxClassInfo &ci = obj.ClassInfo();
    for (const auto &[name, value] : attrs) {
        const TfrxPropInfo *p = ci.FindProp(name);
        ASSERT_NE(p, nullptr) << name.toStdString();
        switch (p->Kind) {
        case TfrxPropKind::Float: p->SetFloat(obj, value.toDouble()); break;
        case TfrxPropKind::Enum: p->SetOrd(obj, p->EnumType->IndexOf(value)); break;
        default: p->SetOrd(obj, value.toLongLong()); break;
        }
    }
}

// Records how the page asks it to draw.
class TRecordingPicture : public TfrxReportComponent
{
    // Stands in for a back picture so the tests can see whether, where and at what scale the page
    // draws it.
    FRX_DECLARE_CLASS(TRecordingPicture, TfrxReportComponent)
public:
    TRecordingPicture() : TfrxReportComponent(nullptr) {}
    int Draws = 0;
    double X = 0, Y = 0, W = 0, H = 0, SX = 0, SY = 0;
    // Records the absolute position as offset plus Left/Top times scale, and keeps the size
    // unscaled. For example, Left = 10 * fr01cm with scale 2 and offset 7 gives X = 7 + 10 *
    // fr01cm * 2.
    void Draw(TfrxCanvas *, double ScaleX, double ScaleY, double OffsetX, double OffsetY) override
    {
        ++Draws;
        X = OffsetX + Left() * ScaleX;
        Y = OffsetY + Top() * ScaleY;
        W = Width();
        H = Height();
        SX = ScaleX;
        SY = ScaleY;
    }
};
FRX_IMPLEMENT_ABSTRACT_COMPONENT(TRecordingPicture, TfrxReportComponent)
void TRecordingPicture::DeclareProperties(TfrxDeclare<TRecordingPicture> &) {}

} // namespace

// 210 mm × 297 mm become 793.70 and 1122.52 report units, which is about 3.78 units per
// millimetre, and are rounded to whole units. Bin 7 is the same for the first and the other pages.
TEST(ReportPage, CreationIsA4PortraitWithoutMargins)
{
    TfrxReportPage p(nullptr);
    EXPECT_EQ(p.Orientation(), poPortrait);
    EXPECT_EQ(p.PaperSize(), 9);
    EXPECT_DOUBLE_EQ(p.PaperWidth(), 210);
    EXPECT_DOUBLE_EQ(p.PaperHeight(), 297);
    expectMargins(p, {0, 0, 0, 0});
    EXPECT_DOUBLE_EQ(p.Width(), 794);  // 793.70... rounded
    EXPECT_DOUBLE_EQ(p.Height(), 1123); // 1122.52... rounded
    EXPECT_EQ(p.Bin(), 7);
    EXPECT_EQ(p.BinOtherPages(), 7);
    EXPECT_TRUE(p.PrintIfEmpty());
    EXPECT_TRUE(p.TitleBeforeHeader());
    EXPECT_TRUE(p.BackPictureVisible());
    EXPECT_TRUE(p.BackPicturePrintable());
    EXPECT_EQ(p.PageCount(), 1);
    EXPECT_EQ(p.Color(), clTransparent);
    EXPECT_EQ(p.Columns(), 0);
    EXPECT_EQ(p.BaseName(), QStringLiteral("Page"));
    EXPECT_FALSE(p.IsSubReport());
}

TEST(ReportPage, DeclaredPropertiesInOrderWithStorageDefaults)
{
    // The class table lists properties in declaration order, and a reader applies them in that
    // order, so the position of each paper property decides which one wins.
    const TfrxClassInfo &ci = TfrxReportPage::StaticClassInfo();
    QStringList names;
    for (const TfrxPropInfo &p : ci.Props)
        names << p.Name;
    // Orientation before the sizes, the code after them, the margins last of
    // the paper group: the order a stored page is read in.
    EXPECT_EQ(names.mid(0, 12), (QStringList{"Tag", "Font", "Visible", "Orientation", "PaperWidth", "PaperHeight",
                                             "PaperSize", "LeftMargin", "RightMargin", "TopMargin", "BottomMargin",
                                             "MirrorMargins"}));

    struct TCase
    {
        const char *Name;
        bool HasDefault;
        std::int64_t Default;
    };
    // PaperSize has no storage default, so a page at code 9 still writes it, as the file test
    // expects. Most flags default to their creation values, so an untouched page writes almost
    // nothing else.
    const TCase cases[] = {
        {"Orientation", true, poPortrait}, {"PaperSize", false, 0},      {"Columns", true, 0},
        {"Bin", true, 7},                  {"BinOtherPages", true, 7},   {"PageCount", true, 1},
        {"Color", true, 0x1FFFFFFF},       {"Duplex", true, dmNone},     {"PrintIfEmpty", true, 1},
        {"TitleBeforeHeader", true, 1},    {"BackPictureVisible", true, 1}, {"BackPicturePrintable", true, 1},
        {"MirrorMargins", true, 0},        {"EndlessHeight", true, 0},   {"EndlessWidth", true, 0},
        {"LargeDesignHeight", true, 0},    {"PrintOnPreviousPage", true, 0}, {"ResetPageNumbers", true, 0},
        {"Visible", true, 1},
    };
    for (const TCase &c : cases) {
        const TfrxPropInfo *p = ci.FindProp(QString::fromLatin1(c.Name));
        ASSERT_NE(p, nullptr) << c.Name;
        EXPECT_EQ(p->HasDefault, c.HasDefault) << c.Name;
        if (c.HasDefault) {
            EXPECT_EQ(p->DefaultOrd, c.Default) << c.Name;
        }
    }
    // List-valued and event properties are checked by kind only; their defaults are not part of
    // this table.
    for (const char *kind : {"ColumnPositions", "HGuides", "VGuides"})
        EXPECT_EQ(ci.FindProp(QString::fromLatin1(kind))->Kind, TfrxPropKind::StringList) << kind;
    for (const char *ev : {"OnAfterPrint", "OnBeforePrint", "OnManualBuild"})
        EXPECT_EQ(ci.FindProp(QString::fromLatin1(ev))->Kind, TfrxPropKind::Event) << ev;
    // The font is stored only when it does not follow the parent.
    TfrxReportPage page(nullptr);
    // A fresh page's font is not stored; changing its size makes it stored.
    EXPECT_FALSE(ci.FindProp(u"Font")->IsStored(page));
    page.Font()->SetSize(14);
    EXPECT_TRUE(ci.FindProp(u"Font")->IsStored(page));
}

TEST(ReportPage, PaperSizeByCode)
{
    struct TCase
    {
        int Code;
        TPrinterOrientation Orientation;
        double W, H;       // mm after SetPaperSize
        double Width, Height; // report units
    };
    // Known codes reset the millimetre sides, and landscape swaps them. For example, A5 (code 11)
    // landscape gives 210 × 148 mm, and 210 × 3.78 ≈ 793.7 rounds to 794 while 148 × 3.78 ≈ 559.4
    // rounds to 559. Code 4 is kept wider than high even in portrait.
    const TCase cases[] = {
        {9, poPortrait, 210, 297, 794, 1123},
        {9, poLandscape, 297, 210, 1123, 794},
        {11, poPortrait, 148, 210, 559, 794},
        {11, poLandscape, 210, 148, 794, 559},
        {1, poPortrait, 215.9, 279.4, 816, 1056},
        {4, poPortrait, 431.8, 279.4, 1632, 1056}, // stored wider than high, used as stored
        {66, poPortrait, 420, 594, 1587, 2245},
    };
    for (const TCase &c : cases) {
        TfrxReportPage p(nullptr);
        p.SetOrientation(c.Orientation);
        p.SetPaperSize(c.Code);
        EXPECT_EQ(p.PaperSize(), c.Code);
        EXPECT_DOUBLE_EQ(p.PaperWidth(), c.W) << c.Code;
        EXPECT_DOUBLE_EQ(p.PaperHeight(), c.H) << c.Code;
        EXPECT_DOUBLE_EQ(p.Width(), c.Width) << c.Code;
        EXPECT_DOUBLE_EQ(p.Height(), c.Height) << c.Code;
    }
}

TEST(ReportPage, UnknownAndCustomCodesKeepTheSize)
{
    // Code 48 has no size row, so the 100 × 50 mm sides stay: 100 × 3.78 ≈ 378 units. Code 256
    // (custom) and a printer-specific 300 are stored with the sides unchanged.
    TfrxReportPage p(nullptr);
    p.SetPaperWidth(100);
    p.SetPaperHeight(50);
    p.SetPaperSize(48); // no table row
    EXPECT_EQ(p.PaperSize(), 48);
    EXPECT_DOUBLE_EQ(p.PaperWidth(), 100);
    EXPECT_DOUBLE_EQ(p.PaperHeight(), 50);
    EXPECT_DOUBLE_EQ(p.Width(), 378);
    p.SetPaperSize(256);
    EXPECT_EQ(p.PaperSize(), 256);
    EXPECT_DOUBLE_EQ(p.PaperWidth(), 100);
    p.SetPaperSize(300); // a printer's own code: stored, nothing else changes
    EXPECT_EQ(p.PaperSize(), 300);
    EXPECT_DOUBLE_EQ(p.PaperHeight(), 50);
}

// A direct width is rounded to 8 decimals (100.123456789 becomes 100.12345679) and turns the code
// into custom 256. SetSizeAndDimensions applies the same rounding, so 148.000000004 becomes
// exactly 148 and the width 559.
TEST(ReportPage, PaperWidthAndHeightMakeTheSizeCustom)
{
    TfrxReportPage p(nullptr);
    p.SetPaperWidth(100.123456789);
    EXPECT_DOUBLE_EQ(p.PaperWidth(), 100.12345679);
    EXPECT_EQ(p.PaperSize(), 256);
    EXPECT_DOUBLE_EQ(p.Width(), 378); // 378.41... rounded
    p.SetSizeAndDimensions(11, 148.000000004, 210);
    EXPECT_EQ(p.PaperSize(), 11);
    EXPECT_DOUBLE_EQ(p.PaperWidth(), 148);
    EXPECT_DOUBLE_EQ(p.Width(), 559);
}

// Going to landscape rotates the margins: the new left is the old top, the new right the old
// bottom, the new top the old right and the new bottom the old left, so (10, 5, 20, 15) becomes
// (20, 15, 5, 10). Going back to portrait applies the reverse rotation.
TEST(ReportPage, OrientationSwapsSidesAndRotatesMargins)
{
    TfrxReportPage p(nullptr);
    setMargins(p, {10, 5, 20, 15});
    p.SetOrientation(poLandscape);
    EXPECT_EQ(p.Orientation(), poLandscape);
    EXPECT_EQ(p.PaperSize(), 9);
    EXPECT_DOUBLE_EQ(p.PaperWidth(), 297);
    EXPECT_DOUBLE_EQ(p.PaperHeight(), 210);
    EXPECT_DOUBLE_EQ(p.Width(), 1123);
    EXPECT_DOUBLE_EQ(p.Height(), 794);
    expectMargins(p, {20, 15, 5, 10});
    // Setting the same orientation again changes nothing.
    p.SetOrientation(poLandscape);
    expectMargins(p, {20, 15, 5, 10});
    EXPECT_DOUBLE_EQ(p.PaperWidth(), 297);
    p.SetOrientation(poPortrait);
    expectMargins(p, {10, 5, 20, 15});
    EXPECT_DOUBLE_EQ(p.PaperWidth(), 210);
    EXPECT_DOUBLE_EQ(p.PaperHeight(), 297);
}

// A stored page applies Orientation, then the sizes (custom), then the code
// (which re-reads known papers), then the margins as stored.
TEST(ReportPage, OrientationBeforeSizesInFileOrder)
{
    // Because Orientation comes first, the later sizes and margins are taken as stored and are not
    // rotated again. The code then re-reads known papers in the current orientation: stale sides
    // of 1 × 2 under code 11 become A5's 148 × 210.
    struct TCase
    {
        const char *Title;
        QList<std::pair<QString, QString>> Attrs;
        int Code;
        double W, H, Width, Height;
        TMargins Margins;
    };
    // In "custom landscape", 256 keeps 100 × 50 mm without a swap, giving 378 × 189 units (50 ×
    // 3.78 ≈ 189).
    const TCase cases[] = {
        {"A5 landscape",
         {{"Orientation", "poLandscape"}, {"PaperWidth", "210"}, {"PaperHeight", "148"}, {"PaperSize", "11"},
          {"LeftMargin", "10"}, {"RightMargin", "10"}, {"TopMargin", "5"}, {"BottomMargin", "5"}},
         11, 210, 148, 794, 559, {10, 10, 5, 5}},
        {"A4 portrait",
         {{"PaperWidth", "210"}, {"PaperHeight", "297"}, {"PaperSize", "9"}, {"LeftMargin", "0"},
          {"RightMargin", "0"}, {"TopMargin", "0"}, {"BottomMargin", "0"}},
         9, 210, 297, 794, 1123, {0, 0, 0, 0}},
        {"A4 landscape",
         {{"Orientation", "poLandscape"}, {"PaperWidth", "297"}, {"PaperHeight", "210"}, {"PaperSize", "9"},
          {"LeftMargin", "7"}, {"RightMargin", "8"}, {"TopMargin", "9"}, {"BottomMargin", "11"}},
         9, 297, 210, 1123, 794, {7, 8, 9, 11}},
        {"custom landscape",
         {{"Orientation", "poLandscape"}, {"PaperWidth", "100"}, {"PaperHeight", "50"}, {"PaperSize", "256"}},
         256, 100, 50, 378, 189, {0, 0, 0, 0}},
        {"A5 code with stale sizes",
         {{"PaperWidth", "1"}, {"PaperHeight", "2"}, {"PaperSize", "11"}}, 11, 148, 210, 559, 794, {0, 0, 0, 0}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title);
        TfrxReportPage p(nullptr);
        applyInOrder(p, c.Attrs);
        EXPECT_EQ(p.PaperSize(), c.Code);
        EXPECT_DOUBLE_EQ(p.PaperWidth(), c.W);
        EXPECT_DOUBLE_EQ(p.PaperHeight(), c.H);
        EXPECT_DOUBLE_EQ(p.Width(), c.Width);
        EXPECT_DOUBLE_EQ(p.Height(), c.Height);
        expectMargins(p, c.Margins);
    }
}

// Saves a landscape A5 page with margins, columns and guides to a stream, then loads it into a new
// page. Each value must come back without rotation or a size reset, including the guide text
// "20.5".
TEST(ReportPage, StoredPageReadsBackTheSamePaper)
{
    TfrxReportPage a(nullptr);
    a.SetOrientation(poLandscape);
    a.SetPaperSize(11);
    setMargins(a, {10, 12, 5, 6});
    a.SetColumns(2);
    a.SetHGuides({"10", "20.5"});
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    a.SaveToStream(&buf);
    const QByteArray xml = buf.data();
    EXPECT_TRUE(xml.contains("Orientation=\"poLandscape\"")) << xml.constData();
    EXPECT_TRUE(xml.contains("PaperSize=\"11\"")) << xml.constData();
    buf.seek(0);
    TfrxReportPage b(nullptr);
    b.LoadFromStream(&buf);
    EXPECT_EQ(b.Orientation(), poLandscape);
    EXPECT_EQ(b.PaperSize(), 11);
    EXPECT_DOUBLE_EQ(b.PaperWidth(), 210);
    EXPECT_DOUBLE_EQ(b.PaperHeight(), 148);
    expectMargins(b, {10, 12, 5, 6});
    EXPECT_EQ(b.Columns(), 2);
    EXPECT_EQ(b.ColumnPositions(), a.ColumnPositions());
    EXPECT_EQ(b.HGuides(), (QStringList{"10", "20.5"}));
    EXPECT_DOUBLE_EQ(b.Width(), 794);
    EXPECT_DOUBLE_EQ(b.Height(), 559);
}

// The printable width is 210 - 10 - 10 = 190 mm, and 190 / 3 gives a column width of 63.33. The
// positions are stored as text: 0, 63.333… and 126.666… with 15 significant digits.
TEST(ReportPage, ColumnsDivideThePrintableWidth)
{
    TfrxReportPage p(nullptr);
    setMargins(p, {10, 10, 0, 0});
    p.SetColumns(3);
    EXPECT_EQ(p.Columns(), 3);
    EXPECT_NEAR(p.ColumnWidth(), 190.0 / 3, 1e-12);
    EXPECT_EQ(p.ColumnPositions(), (QStringList{"0", "63.3333333333333", "126.666666666667"}));
    // Zero columns clears the position list but keeps the last column width.
    p.SetColumns(0);
    EXPECT_TRUE(p.ColumnPositions().isEmpty());
    EXPECT_NEAR(p.ColumnWidth(), 190.0 / 3, 1e-12); // kept

    // A column count that would make a huge position list is refused.
    p.SetColumns(2);
    // The refused count throws EfrxError and leaves both the count and the two positions as they
    // were.
    EXPECT_THROW(p.SetColumns(2000000000), EfrxError);
    EXPECT_EQ(p.Columns(), 2);
    EXPECT_EQ(p.ColumnPositions().size(), 2);
}

TEST(ReportPage, PageCountIgnoresValuesBelowOne)
{
    TfrxReportPage p(nullptr);
    for (int v : {0, -3})
        p.SetPageCount(v);
    EXPECT_EQ(p.PageCount(), 1);
    p.SetPageCount(4);
    EXPECT_EQ(p.PageCount(), 4);
}

// SetDefaults sets 10 mm on every side. The paper depends on whether a printer with a default
// paper is available; without one the page stays at A4.
TEST(ReportPage, SetDefaultsTakesThePrintersDefaultPaper)
{
    TfrxReportPage p(nullptr);
    p.SetPaperSize(11);
    p.SetDefaults();
    expectMargins(p, {10, 10, 10, 10});
    TfrxCustomPrinter *printer = frxPrinters().Printer();
    if (printer && printer->Initialized() && printer->DefPaperWidth() > 0) {
        EXPECT_EQ(p.PaperSize(), printer->DefPaper());
        EXPECT_DOUBLE_EQ(p.PaperWidth(), printer->DefPaperWidth());
        EXPECT_DOUBLE_EQ(p.PaperHeight(), printer->DefPaperHeight());
        EXPECT_EQ(p.Orientation(), printer->DefOrientation());
    } else {
        EXPECT_EQ(p.PaperSize(), 9);
        EXPECT_DOUBLE_EQ(p.PaperWidth(), 210);
    }
    // In either branch, Width is the millimetre width converted with fr01cm and rounded to a whole
    // number.
    EXPECT_DOUBLE_EQ(p.Width(), std::nearbyint(p.PaperWidth() * fr01cm));
}

TEST(ReportPage, AlignChildrenSizesBandsToThePrintableArea)
{
    // The printable area is 210 - 20 = 190 by 297 - 40 = 257 mm. Two columns give 95 mm each.
    TfrxReportPage p(nullptr);
    setMargins(p, {10, 10, 20, 20});
    p.SetColumns(2); // column width 95 mm
    auto *title = new TfrxReportTitle(&p);
    auto *data = new TfrxMasterData(&p);
    auto *header = new TfrxHeader(&p);
    auto *vertical = new TfrxMasterData(&p);
    title->SetBounds(0, 0, 10, 30);
    data->SetBounds(5, 40, 10, 30);
    header->SetBounds(0, 80, 10, 30);
    vertical->SetBounds(0, 100, 50, 10);
    vertical->SetVertical(true);
    // A title band spans the whole printable width, while data and header bands take one column.
    // The vertical band keeps its width and reaches from its Top of 100 to the printable bottom.
    // After aligning, the page again reports the full sheet size.
    p.AlignChildren();

    const double printW = 190 * fr01cm, printH = 257 * fr01cm;
    EXPECT_DOUBLE_EQ(title->Width(), printW);             // single-column band
    EXPECT_DOUBLE_EQ(data->Width(), 95 * fr01cm);         // a page column
    EXPECT_DOUBLE_EQ(header->Width(), 95 * fr01cm);
    EXPECT_DOUBLE_EQ(vertical->Height(), printH - 100);   // vertical band: down to the bottom
    EXPECT_DOUBLE_EQ(vertical->Width(), 50);
    EXPECT_DOUBLE_EQ(p.Width(), 794); // the sheet again
    EXPECT_DOUBLE_EQ(p.Height(), 1123);

    p.SetColumns(1);
    p.AlignChildren();
    // With one column the data band fills the printable width less its own Left of 5.
    EXPECT_DOUBLE_EQ(data->Width(), printW - 5); // full width less its own Left
}

TEST(ReportPage, FindBandFindsTheFirstOfAClassOrDerived)
{
    // Bands are searched in child order, and a match may be of a derived class: TfrxDetailData
    // counts as a TfrxDataBand and comes before TfrxMasterData, and every band is a TfrxBand, so
    // the header is found first.
    TfrxReportPage p(nullptr);
    auto *header = new TfrxPageHeader(&p);
    auto *first = new TfrxDetailData(&p);
    new TfrxMasterData(&p);
    EXPECT_EQ(p.FindBand<TfrxPageHeader>(), header);
    EXPECT_EQ(p.FindBand(TfrxDataBand::StaticClassInfo()), first);
    EXPECT_EQ(p.FindBand<TfrxBand>(), header);
    EXPECT_EQ(p.FindBand<TfrxOverlay>(), nullptr);
}

TEST(ReportPage, BackPictureDrawsOverThePrintableArea)
{
    struct TCase
    {
        bool Visible, Printable, Printing, Drawn;
    };
    // The picture is drawn when it is visible and either printable or not being printed. A hidden
    // picture is never drawn, and a non-printable one is skipped only while printing.
    const TCase cases[] = {
        {true, true, false, true},   {false, true, false, false}, {true, false, false, true},
        {true, false, true, false},  {true, true, true, true},
    };
    for (const TCase &c : cases) {
        TfrxReportPage p(nullptr);
        setMargins(p, {10, 20, 5, 15});
        auto *pic = new TRecordingPicture;
        p.SetBackPictureObject(pic);
        p.SetBackPictureVisible(c.Visible);
        p.SetBackPicturePrintable(c.Printable);
        p.SetIsPrinting(c.Printing);
        TfrxImageCanvas canvas(100, 100);
        p.Draw(&canvas, 2, 3, 7, 11);
        EXPECT_EQ(pic->Draws, c.Drawn ? 1 : 0) << c.Visible << c.Printable << c.Printing;
        if (!c.Drawn)
            continue;
        // The picture starts at the scaled left and top margins plus the offset. Its size is the
        // printable area, 210 - 10 - 20 = 180 by 297 - 5 - 15 = 277 mm in report units, left
        // unscaled, while the scales are passed on.
        EXPECT_DOUBLE_EQ(pic->X, 7 + 10 * fr01cm * 2);
        EXPECT_DOUBLE_EQ(pic->Y, 11 + 5 * fr01cm * 3);
        EXPECT_DOUBLE_EQ(pic->W, 180 * fr01cm);
        EXPECT_DOUBLE_EQ(pic->H, 277 * fr01cm);
        EXPECT_EQ(pic->SX, 2);
        EXPECT_EQ(pic->SY, 3);
        // The picture object is not a child: it is never written as one.
        EXPECT_TRUE(p.Objects().isEmpty());
    }

    // An object that had a parent leaves it; the page alone frees it.
    TfrxReportPage p(nullptr);
    // The picture's former parent loses it as a child, and the page keeps it only as its back
    // picture.
    TfrxReportPage other(nullptr);
    auto *pic = new TRecordingPicture;
    pic->SetParent(&other);
    p.SetBackPictureObject(pic);
    EXPECT_EQ(pic->Parent(), nullptr);
    EXPECT_TRUE(other.Objects().isEmpty());
}

TEST(DataPage, CreationAndStoredGeometry)
{
    // A data page starts at 1000 × 1000 units and stores only the common properties plus its
    // geometry, with none of the paper properties.
    TfrxDataPage d(nullptr);
    EXPECT_DOUBLE_EQ(d.Width(), 1000);
    EXPECT_DOUBLE_EQ(d.Height(), 1000);
    QStringList names;
    for (const TfrxPropInfo &p : TfrxDataPage::StaticClassInfo().Props)
        names << p.Name;
    EXPECT_EQ(names, (QStringList{"Tag", "Font", "Visible", "Left", "Top", "Width", "Height"}));
}

TEST(PageAndBandClasses, RegisteredByClassNameAndCreatable)
{
    // Registers the page and band classes. Each listed name must be found, have a Create function,
    // and produce an object that reports that same class name.
    frxRegisterPageAndBandClasses();
    const TfrxClassRegistry &r = TfrxClassRegistry::Instance();
    const QStringList names{"TfrxReportPage",   "TfrxDataPage",      "TfrxReportTitle",   "TfrxReportSummary",
                            "TfrxPageHeader",   "TfrxPageFooter",    "TfrxHeader",        "TfrxFooter",
                            "TfrxMasterData",   "TfrxDetailData",    "TfrxSubdetailData", "TfrxDataBand4",
                            "TfrxDataBand5",    "TfrxDataBand6",     "TfrxGroupHeader",   "TfrxGroupFooter",
                            "TfrxColumnHeader", "TfrxColumnFooter",  "TfrxChild",         "TfrxOverlay",
                            "TfrxNullBand"};
    TfrxReportPage owner(nullptr);
    for (const QString &n : names) {
        const TfrxClassInfo *ci = r.Find(n);
        ASSERT_NE(ci, nullptr) << n.toStdString();
        ASSERT_NE(ci->Create, nullptr) << n.toStdString();
        std::unique_ptr<TfrxComponent> obj(ci->Create(&owner));
        EXPECT_EQ(obj->ClassName(), n);
    }
    // Abstract bases and the dot-matrix page are not names a report file uses.
    for (const char *n : {"TfrxPage", "TfrxBand", "TfrxDataBand", "TfrxDMPPage"})
        EXPECT_EQ(r.Find(QString::fromLatin1(n)), nullptr) << n;
}
