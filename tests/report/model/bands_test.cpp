// Bands: numbers and names, which options each class publishes and their
// defaults, the child chain and its cycle check, the row counter, snapping
// to the character grid of dot-matrix pages, page columns of data bands,
// and a page of bands written and read back; fills of bands and the fill
// object the engine asks for.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <functional>
#include <memory>

#include "platform/frxCanvasQt.h"
#include "report/model/frxBands.h"
#include "report/model/frxDataSets.h"
#include "report/model/frxPages.h"
#include "report/views/frxMemoView.h"

namespace {

// Builds a band of class B with no parent and hands ownership to the caller, so each table row can
// make a fresh band that is freed at the end of its loop pass.
template <class B>
std::unique_ptr<TfrxBand> make()
{
    return std::make_unique<B>(nullptr);
}

// One row of expected identity for a band class: its class name, a factory, the number it reports,
// and the name it reports.
struct TBandCase
{
    const char *ClassName;
    std::function<std::unique_ptr<TfrxBand>()> Create;
    int Number;
    const char *BandName;
};

// The first eighteen rows follow the numbering 0 to 17. TfrxNullBand and TfrxDataBand also report
// 0, the same as TfrxReportTitle.
const TBandCase kBands[] = {
    {"TfrxReportTitle", make<TfrxReportTitle>, 0, "ReportTitle"},
    {"TfrxReportSummary", make<TfrxReportSummary>, 1, "ReportSummary"},
    {"TfrxPageHeader", make<TfrxPageHeader>, 2, "PageHeader"},
    {"TfrxPageFooter", make<TfrxPageFooter>, 3, "PageFooter"},
    {"TfrxHeader", make<TfrxHeader>, 4, "Header"},
    {"TfrxFooter", make<TfrxFooter>, 5, "Footer"},
    {"TfrxMasterData", make<TfrxMasterData>, 6, "MasterData"},
    {"TfrxDetailData", make<TfrxDetailData>, 7, "DetailData"},
    {"TfrxSubdetailData", make<TfrxSubdetailData>, 8, "SubdetailData"},
    {"TfrxDataBand4", make<TfrxDataBand4>, 9, "Data4"},
    {"TfrxDataBand5", make<TfrxDataBand5>, 10, "Data5"},
    {"TfrxDataBand6", make<TfrxDataBand6>, 11, "Data6"},
    {"TfrxGroupHeader", make<TfrxGroupHeader>, 12, "GroupHeader"},
    {"TfrxGroupFooter", make<TfrxGroupFooter>, 13, "GroupFooter"},
    {"TfrxChild", make<TfrxChild>, 14, "Child"},
    {"TfrxColumnHeader", make<TfrxColumnHeader>, 15, "ColumnHeader"},
    {"TfrxColumnFooter", make<TfrxColumnFooter>, 16, "ColumnFooter"},
    {"TfrxOverlay", make<TfrxOverlay>, 17, "Overlay"},
    {"TfrxNullBand", make<TfrxNullBand>, 0, "Null"},
    {"TfrxDataBand", make<TfrxDataBand>, 0, "Data"},
};

// Collects the published property names in declared order, so the tests can check order as well as
// membership.
QStringList propNames(const TfrxClassInfo &ci)
{
    QStringList r;
    for (const TfrxPropInfo &p : ci.Props)
        r << p.Name;
    return r;
}

} // namespace

TEST(Bands, NumbersAndNames)
{
    // The band table holds exactly eighteen class infos, indexed by band number 0 to 17.
    ASSERT_EQ(frxBands().size(), 18);
    for (const TBandCase &c : kBands) {
        std::unique_ptr<TfrxBand> b = c.Create();
        EXPECT_EQ(b->ClassName(), QString::fromLatin1(c.ClassName));
        EXPECT_EQ(b->BandNumber(), c.Number) << c.ClassName;
        EXPECT_EQ(b->GetBandName(), QString::fromLatin1(c.BandName)) << c.ClassName;
        // Number 0 is shared by TfrxReportTitle, TfrxNullBand and TfrxDataBand, so the table
        // lookup is checked only for the classes numbered above 0.
        if (c.Number > 0) {
            EXPECT_EQ(frxBands()[c.Number], &b->ClassInfo()) << c.ClassName;
        }
    }
}

TEST(Bands, EveryBandPublishesTheCommonPropertiesFirst)
{
    // The common list is compared as a prefix, so a class may add its own properties after these
    // without breaking the check.
    const QStringList common{"Tag",         "Description", "FillType", "Fill", "FillGap", "Font", "Height", "Left",
                             "ParentFont",  "Restrictions", "Top",    "Vertical", "Visible", "Width",
                             "OnAfterCalcHeight", "OnAfterPrint", "OnBeforePrint"};
    for (const TBandCase &c : kBands) {
        std::unique_ptr<TfrxBand> b = c.Create();
        // mid(0, n) on a shorter list gives the whole list, so a class that lacks a common
        // property fails here rather than reading out of range.
        EXPECT_EQ(propNames(b->ClassInfo()).mid(0, common.size()), common) << c.ClassName;
    }
    const TfrxClassInfo &ci = TfrxBand::StaticClassInfo();
    // A default ordinal of 1 on these flags agrees with their creation values. A property with a
    // default is treated as one that need not be written while it holds that value.
    EXPECT_EQ(ci.FindProp(u"ParentFont")->DefaultOrd, 1);
    EXPECT_EQ(ci.FindProp(u"Visible")->DefaultOrd, 1);
    EXPECT_EQ(ci.FindProp(u"Restrictions")->Kind, TfrxPropKind::Set);
    EXPECT_FALSE(ci.FindProp(u"FillType")->HasDefault); // always written
    EXPECT_EQ(ci.FindProp(u"Fill")->Kind, TfrxPropKind::Object);
    // The fill gaps are always written.
    for (const TfrxPropInfo &p : TfrxFillGaps::StaticClassInfo().Props)
        EXPECT_FALSE(p.HasDefault) << p.Name.toStdString();
    // The fill gaps publish their four sides in this order: Top, Left, Bottom, Right.
    EXPECT_EQ(propNames(TfrxFillGaps::StaticClassInfo()), (QStringList{"Top", "Left", "Bottom", "Right"}));
}

// Which class publishes which option (1 = published).
TEST(Bands, EachClassPublishesItsOwnOptions)
{
    // The order of this list is the column order of each flag string below. The header initials
    // over the table are the first letters of these names.
    const QStringList opts{"AllowSplit",   "Child",        "KeepChild",       "PrintChildIfInvisible",
                           "StartNewPage", "Stretched",    "OutlineText",     "ReprintOnNewPage",
                           "KeepTogether", "PrintOnFirstPage", "PrintOnLastPage", "PrintOnTop",
                           "HideIfSingleDataRecord", "Condition", "DrillDown", "DrillName",
                           "RowCount",     "DataSetName",  "OnMasterDetail"};
    struct TCase
    {
        const char *ClassName;
        const char *Flags; // one character per option above
    };
    // Each flag string must be exactly as long as the option list, nineteen characters, because
    // the loop indexes it by option position. TfrxDataBand6 matches TfrxMasterData, so the
    // numbered data bands publish the same options.
    const TCase cases[] = {
        //                     AChKPSSORKFLTHCDDRDO
        {"TfrxReportTitle",   "1111110000000000000"},
        {"TfrxReportSummary", "1111110000000000000"},
        {"TfrxPageHeader",    "0101010001000000000"},
        {"TfrxPageFooter",    "0000000001100000000"},
        {"TfrxHeader",        "1111110100000000000"},
        {"TfrxFooter",        "1111010000000000000"},
        {"TfrxMasterData",    "1111111010000000111"},
        {"TfrxDataBand6",     "1111111010000000111"},
        {"TfrxGroupHeader",   "1111111110000111000"},
        {"TfrxGroupFooter",   "1111010000001000000"},
        {"TfrxChild",         "1111110000000000000"},
        {"TfrxColumnHeader",  "0100010000000000000"},
        {"TfrxColumnFooter",  "0000000000000000000"},
        {"TfrxOverlay",       "0000000000010000000"},
    };
    // Registration makes the classes findable by name. Several tests in one run call it, so
    // repeated calls must do no harm.
    frxRegisterPageAndBandClasses();
    for (const TCase &c : cases) {
        const TfrxClassInfo *ci = TfrxClassRegistry::Instance().Find(QString::fromLatin1(c.ClassName));
        ASSERT_NE(ci, nullptr) << c.ClassName;
        // Both directions are checked: an option marked 1 must be found, and an option marked 0
        // must not be published at all.
        for (int i = 0; i < opts.size(); ++i)
            EXPECT_EQ(ci->FindProp(opts[i]) != nullptr, c.Flags[i] == '1') << c.ClassName << " " << opts[i].toStdString();
    }
}

// Creation values are checked against the storage defaults of the class table. When the two agree,
// a freshly made band writes nothing for that flag.
TEST(Bands, CreationValuesAndStorageDefaults)
{
    TfrxPageHeader ph(nullptr);
    TfrxPageFooter pf(nullptr);
    TfrxMasterData md(nullptr);
    EXPECT_TRUE(ph.PrintOnFirstPage());
    EXPECT_TRUE(pf.PrintOnFirstPage());
    EXPECT_TRUE(pf.PrintOnLastPage());
    EXPECT_EQ(TfrxPageHeader::StaticClassInfo().FindProp(u"PrintOnFirstPage")->DefaultOrd, 1);
    EXPECT_EQ(TfrxPageFooter::StaticClassInfo().FindProp(u"PrintOnLastPage")->DefaultOrd, 1);
    EXPECT_EQ(md.RowCount(), 0);
    // RowCount starts at 0 yet has no storage default. That is why the saved page later contains
    // RowCount="5" and would contain a zero too.
    EXPECT_FALSE(TfrxMasterData::StaticClassInfo().FindProp(u"RowCount")->HasDefault); // always written
    EXPECT_EQ(md.Columns(), 0);
    EXPECT_EQ(md.Child(), nullptr);
    EXPECT_EQ(md.FillGap().Top, 0);
    EXPECT_EQ(md.BaseName(), QStringLiteral("MasterData"));
    EXPECT_TRUE(md.HasComponentStyle(csPreviewVisible));
}

// The chain master, c1, c2, c3 is built first. Each refused link below is checked against it.
TEST(Bands, ChildChainRefusesCycles)
{
    TfrxReportPage page(nullptr);
    auto *master = new TfrxMasterData(&page);
    auto *c1 = new TfrxChild(&page);
    auto *c2 = new TfrxChild(&page);
    auto *c3 = new TfrxChild(&page);

    master->SetChild(c1);
    c1->SetChild(c2);
    c2->SetChild(c3);
    EXPECT_EQ(master->Child(), c1);

    struct TCase
    {
        const char *Title;
        TfrxBand *Band;
        TfrxChild *Child;
        TfrxChild *Kept;
    };
    // Each row names the band to change, the child offered, and the child the band must still hold
    // after the refusal. Offering c3 its own chain members c2 or c1 would close a loop through c2
    // to c3, or through c1, c2 and c3.
    const TCase cases[] = {
        {"own child", c3, c3, nullptr},
        {"two-band cycle", c3, c2, nullptr},
        {"three-band cycle", c3, c1, nullptr},
        {"self after a change", c1, c1, c2},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title);
        try {
            c.Band->SetChild(c.Child);
            // Reached only when SetChild returned without throwing. A refused link must raise an
            // error and not pass silently.
            ADD_FAILURE() << "no error";
        } catch (const EfrxError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Circular child reference is not allowed"));
        }
        // A refused call leaves the earlier link in place. c3 keeps none, and c1 keeps c2 after
        // trying to point at itself.
        EXPECT_EQ(c.Band->Child(), c.Kept);
    }
    // A band that is not in the chain may share it.
    auto *other = new TfrxHeader(&page);
    // c2 is now the child of both c1 and the header. Sharing a child is allowed, and only a loop
    // back into the band's own chain is refused.
    other->SetChild(c2);
    EXPECT_EQ(other->Child(), c2);

    // Through the class table (as a file sets it): a band that is not a child
    // band is not taken, and a cycle is refused with the same error.
    const TfrxPropInfo *p = c1->ClassInfo().FindProp(u"Child");
    // master is a data band and not a child band. The reference is ignored without an error, and
    // c1 keeps c2.
    p->SetRef(*c1, master);
    EXPECT_EQ(c1->Child(), c2);
    // Linking c3 to c1 would close c1, c2, c3, c1. The class-table path throws just like SetChild
    // and leaves c3 unlinked.
    EXPECT_THROW(p->SetRef(*c3, c1), EfrxError);
    EXPECT_EQ(c3->Child(), nullptr);
    // Null is accepted and clears the link.
    p->SetRef(*c1, nullptr);
    EXPECT_EQ(c1->Child(), nullptr);
}

TEST(Bands, DestroyingTheChildClearsTheLink)
{
    TfrxReportPage page(nullptr);
    auto *master = new TfrxMasterData(&page);
    auto *header = new TfrxHeader(&page);
    auto *child = new TfrxChild(&page);
    master->SetChild(child);
    header->SetChild(child);
    // Two bands link the same child. Destroying the child must clear the link in every band that
    // holds it, not just the last one set.
    delete child;
    EXPECT_EQ(master->Child(), nullptr);
    EXPECT_EQ(header->Child(), nullptr);

    // The other way round: a band that goes first leaves nothing dangling.
    auto *child2 = new TfrxChild(&page);
    header->SetChild(child2);
    master->SetChild(child2);
    master->SetChild(nullptr); // unlinking stops the notification
    // The header still links child2 when it is deleted. Its destruction must withdraw that link so
    // that deleting child2 next does not reach the freed header.
    delete header;
    delete child2;
    EXPECT_EQ(master->Child(), nullptr);
}

TEST(Bands, RowCounter)
{
    TfrxMasterData md(nullptr);
    md.SetRowCount(3);
    EXPECT_EQ(md.RowCount(), 3);
    const TfrxPropInfo *p = md.ClassInfo().FindProp(u"RowCount");
    // The setter and the class-table ordinal read and write the same counter. A value set one way
    // reads back the other way.
    p->SetOrd(md, 12);
    EXPECT_EQ(md.RowCount(), 12);
    EXPECT_EQ(p->GetOrd(md), 12);
}

TEST(Bands, DotMatrixPageSnapsToTheCharacterGrid)
{
    struct TCase
    {
        const char *Prop;
        double Value;
        double Snapped;
    };
    // The expected values are multiples of 17 for Top and Height and of 9.6 for Left. The nearest
    // multiple is taken, with halves going to the even multiple. Examples: 26/17 = 1.53 gives 2
    // rows, so 34. 25.5/17 = 1.5 also gives 34. 8.5/17 = 0.5 goes to 0. 30/9.6 = 3.125 gives 3, so
    // 28.8.
    const TCase cases[] = {
        {"Top", 20, 17},   {"Top", 26, 34},      {"Top", 8.5, 0}, // half a row: ties to even
        {"Top", 25.5, 34}, {"Height", 40, 34},   {"Height", 3, 0},
        {"Left", 10, 9.6}, {"Left", 4.8, 0},     {"Left", 30, 28.8},
    };
    TfrxDMPPage dmp(nullptr);
    TfrxReportPage plain(nullptr);
    for (const TCase &c : cases) {
        // Each value is tried on a dot-matrix page, where it must snap, and on a plain report
        // page, where it must come back unchanged.
        for (TfrxReportPage *page : {static_cast<TfrxReportPage *>(&dmp), &plain}) {
            auto band = std::make_unique<TfrxMasterData>(page);
            const TfrxPropInfo *p = band->ClassInfo().FindProp(QString::fromLatin1(c.Prop));
            p->SetFloat(*band, c.Value);
            const double expected = page == &dmp ? c.Snapped : c.Value;
            EXPECT_NEAR(p->GetFloat(*band), expected, 1e-9) << c.Prop << " " << c.Value;
        }
    }
    // Width is not snapped.
    TfrxHeader h(&dmp);
    // On the dot-matrix page 33 is not a multiple of 9.6, so getting 33 back shows Width is left
    // off the grid.
    h.SetWidth(33);
    EXPECT_DOUBLE_EQ(h.Width(), 33);
    h.SetParent(nullptr);
}

TEST(Bands, SetCurColumnMovesTheDataBand)
{
    TfrxMasterData md(nullptr);
    md.SetColumns(3);
    md.SetColumnWidth(100);
    md.SetColumnGap(10);
    // MaxY is set so the test can see which column moves reset it.
    md.MaxY = 50;
    // With width 100 and gap 10, column n starts at (n - 1) * 110. Column 2 gives 110 and column 3
    // gives 220.
    md.SetCurColumn(2);
    EXPECT_EQ(md.CurColumn(), 2);
    EXPECT_DOUBLE_EQ(md.Left(), 110);
    EXPECT_DOUBLE_EQ(md.MaxY, 50); // kept within the row
    md.SetCurColumn(3);
    EXPECT_DOUBLE_EQ(md.Left(), 220);
    // Three columns are set, so column 4 wraps to column 1 at Left 0. Starting a new row also
    // resets MaxY to 0, unlike moves within the row.
    md.SetCurColumn(4); // past the last column: back to the first
    EXPECT_EQ(md.CurColumn(), 1);
    EXPECT_DOUBLE_EQ(md.Left(), 0);
    EXPECT_DOUBLE_EQ(md.MaxY, 0);
}

TEST(Bands, GroupHeaderDiffCarriesTheDrillName)
{
    TfrxGroupHeader a(nullptr), b(nullptr);
    a.SetDrillName(QStringLiteral("g1"));
    // b keeps its defaults, so the drill name alone is not a difference. It is written only once
    // DrillDown is on.
    EXPECT_FALSE(a.Diff(&b).contains(QStringLiteral("DrillName")));
    a.SetDrillDown(true);
    // The drill name is appended at the end of the difference text, with a leading space.
    EXPECT_TRUE(a.Diff(&b).endsWith(QStringLiteral(" DrillName=\"g1\"")));
}

TEST(Bands, PageOfBandsWrittenAndReadBack)
{
    frxRegisterPageAndBandClasses();
    TfrxReportPage a(nullptr);
    auto *title = new TfrxReportTitle(&a);
    title->SetName(QStringLiteral("ReportTitle1"));
    // The bounds are Left, Top, Width, Height, as the Top 20 and Height 40 read back below show.
    // The page is plain, so no snapping applies.
    title->SetBounds(0, 20, 718, 40);
    title->SetAllowSplit(true);
    title->FillGap().SetLeft(3);
    auto *child = new TfrxChild(&a);
    child->SetName(QStringLiteral("Child1"));
    title->SetChild(child);
    auto *group = new TfrxGroupHeader(&a);
    group->SetName(QStringLiteral("GroupHeader1"));
    group->SetCondition(QStringLiteral("[Line] div 10"));
    group->SetDrillDown(true);
    auto *data = new TfrxMasterData(&a);
    data->SetName(QStringLiteral("MasterData1"));
    data->SetRowCount(5);
    data->SetColumns(2);
    data->SetColumnGap(4.5);
    data->OnBeforePrint = QStringLiteral("MasterData1OnBeforePrint");
    auto *footer = new TfrxPageFooter(&a);
    footer->SetName(QStringLiteral("PageFooter1"));
    footer->SetPrintOnLastPage(false);

    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    a.SaveToStream(&buf);
    const QByteArray xml = buf.data();
    // The child is written as its component name. FillGap.Top appears even at 0, because the gap
    // sides have no storage default.
    EXPECT_TRUE(xml.contains("Child=\"Child1\"")) << xml.constData();
    EXPECT_TRUE(xml.contains("RowCount=\"5\"")) << xml.constData();
    EXPECT_TRUE(xml.contains("FillGap.Top=\"0\"")) << xml.constData();
    // Rewinds the buffer so LoadFromStream reads from the first byte written.
    buf.seek(0);

    TfrxReportPage b(nullptr);
    b.LoadFromStream(&buf);
    // The five bands come back in creation order, which the casts below rely on by index.
    ASSERT_EQ(b.Objects().size(), 5);
    auto *t = frx_cast<TfrxReportTitle>(b.Objects()[0]);
    auto *ch = frx_cast<TfrxChild>(b.Objects()[1]);
    auto *g = frx_cast<TfrxGroupHeader>(b.Objects()[2]);
    auto *d = frx_cast<TfrxMasterData>(b.Objects()[3]);
    auto *f = frx_cast<TfrxPageFooter>(b.Objects()[4]);
    ASSERT_TRUE(t && ch && g && d && f);
    // The child reference is resolved by name after loading, so it points at the new page's Child1
    // and not the old one.
    EXPECT_EQ(t->Child(), ch);
    EXPECT_TRUE(t->AllowSplit());
    EXPECT_EQ(t->FillGap().Left, 3);
    EXPECT_DOUBLE_EQ(t->Top(), 20);
    EXPECT_DOUBLE_EQ(t->Height(), 40);
    EXPECT_EQ(g->Condition(), QStringLiteral("[Line] div 10"));
    EXPECT_TRUE(g->DrillDown());
    EXPECT_EQ(d->RowCount(), 5);
    EXPECT_EQ(d->Columns(), 2);
    EXPECT_DOUBLE_EQ(d->ColumnGap(), 4.5);
    EXPECT_EQ(d->OnBeforePrint, QStringLiteral("MasterData1OnBeforePrint"));
    // PrintOnFirstPage was left at its creation value of true. It comes back true from the class
    // default, while the false PrintOnLastPage must have been written.
    EXPECT_TRUE(f->PrintOnFirstPage());
    EXPECT_FALSE(f->PrintOnLastPage());

    // Writing the copy gives the same text.
    QBuffer again;
    again.open(QIODevice::ReadWrite);
    b.SaveToStream(&again);
    // A byte-for-byte match shows reading loses nothing that writing emits, and that writing gives
    // the same text for equal content.
    EXPECT_EQ(again.data(), xml);
}

// Pages and data bands link to a data source the same way.
TEST(Bands, DataSourceLinkOfDataBandsAndPages)
{
    // Each holder is made fresh, so the page and the data band run the same checks from a clean
    // state.
    struct THolder
    {
        const char *Title;
        std::function<std::unique_ptr<TfrxComponent>()> Create;
    };
    const THolder holders[] = {
        {"page", [] { return std::unique_ptr<TfrxComponent>(new TfrxReportPage(nullptr)); }},
        {"data band", [] { return std::unique_ptr<TfrxComponent>(new TfrxDetailData(nullptr)); }},
    };
    for (const THolder &h : holders) {
        SCOPED_TRACE(h.Title);
        std::unique_ptr<TfrxComponent> holder = h.Create();
        const TfrxClassInfo &ci = holder->ClassInfo();
        const TfrxPropInfo *ds = ci.FindProp(u"DataSet");
        const TfrxPropInfo *dsName = ci.FindProp(u"DataSetName");
        ASSERT_TRUE(ds && dsName);
        EXPECT_EQ(ds->Kind, TfrxPropKind::Reference);
        EXPECT_EQ(ds->TypeName, QStringLiteral("TfrxDataSet"));

        // The source has no owner. It is deleted explicitly at the end of the pass, which also
        // tests the unlink on destruction.
        auto *source = new TfrxUserDataSet(nullptr);
        source->SetUserName(QStringLiteral("Customers"));
        ds->SetRef(*holder, source);
        EXPECT_EQ(ds->GetRef(*holder), source);
        // The name is read through the linked source, which is why renaming the source changes
        // what DataSetName returns.
        EXPECT_EQ(dsName->GetStr(*holder), QStringLiteral("Customers"));
        source->SetUserName(QStringLiteral("Clients")); // the name follows the source
        EXPECT_EQ(dsName->GetStr(*holder), QStringLiteral("Clients"));

        // Something that is not a data source is not linked.
        TfrxChild notASource(nullptr);
        // A TfrxChild is not a TfrxDataSet, so the reference is ignored and the earlier link
        // stays.
        ds->SetRef(*holder, &notASource);
        EXPECT_EQ(ds->GetRef(*holder), source);

        // Without a report a non-empty name keeps the link; an empty one drops it.
        dsName->SetStr(*holder, QStringLiteral("Orders"));
        EXPECT_EQ(ds->GetRef(*holder), source);
        // An empty name clears both the link and the stored name.
        dsName->SetStr(*holder, QString());
        EXPECT_EQ(ds->GetRef(*holder), nullptr);
        EXPECT_EQ(dsName->GetStr(*holder), QString());

        // A destroyed source is unlinked; the name it had stays.
        ds->SetRef(*holder, source);
        delete source;
        EXPECT_EQ(ds->GetRef(*holder), nullptr);
        EXPECT_EQ(dsName->GetStr(*holder), QStringLiteral("Clients"));
    }
}

// ---- Fills ---------------------------------------------------------------------

namespace {

// Writes the page to a fresh in-memory buffer and returns the bytes, so the tests can compare two
// saves directly.
QByteArray savePage(TfrxReportPage &page)
{
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    page.SaveToStream(&buf);
    return buf.data();
}

void loadPage(TfrxReportPage &page, const QByteArray &xml)
{
    QBuffer buf;
    // The data is set before the buffer is opened read-only, so reading starts at position 0.
    buf.setData(xml);
    buf.open(QIODevice::ReadOnly);
    page.LoadFromStream(&buf);
}

} // namespace

TEST(BandFill, NewBandHasADefaultBrushFill)
{
    TfrxMasterData md(nullptr);
    EXPECT_EQ(md.FillType(), ftBrush);
    auto *b = frx_cast<TfrxBrushFill>(md.Fill());
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->IsDefault());
    // No fill object exists until CreateFillMemo is called.
    EXPECT_EQ(md.FillMemo(), nullptr);

    // Changing the kind replaces the fill by a default one of that kind; the
    // same kind keeps the values.
    md.SetFillType(ftGradient);
    auto *g = frx_cast<TfrxGradientFill>(md.Fill());
    ASSERT_NE(g, nullptr);
    g->SetStartColor(clRed);
    md.SetFillType(ftGradient);
    EXPECT_EQ(frx_cast<TfrxGradientFill>(md.Fill())->StartColor(), clRed);
    // SetFill takes the kind and copies; null is ignored.
    TfrxGlassFill glass;
    glass.SetBlend(0.25);
    md.SetFill(&glass);
    ASSERT_EQ(md.FillType(), ftGlass);
    // The band holds its own copy, so the stack object glass can go out of scope without leaving
    // the band dangling.
    EXPECT_NE(md.Fill(), &glass);
    EXPECT_DOUBLE_EQ(frx_cast<TfrxGlassFill>(md.Fill())->Blend(), 0.25);
    md.SetFill(nullptr);
    EXPECT_EQ(md.FillType(), ftGlass);
}

// Each kind of fill is written and read back; the kind is always written, the
// fill's own defaults are not (beyond what the fill always writes).
TEST(BandFill, FillTypeAndFillRoundTrip)
{
    // Setup changes the band before saving, and Check runs on the band read back. Every Written
    // fragment must appear in the saved text and no NotWritten fragment may.
    struct TCase
    {
        const char *Title;
        std::function<void(TfrxBand &)> Setup;
        std::function<void(const TfrxBand &)> Check;
        QStringList Written;
        QStringList NotWritten;
    };
    // Only values that differ from the fill's defaults are expected in the text. The brush's
    // ForeColor stays clBlack, the gradient's StartColor stays clWhite, and the glass Color stays
    // clGray, so none of these is written. The glass Blend is written at its default 0.5.
    const TCase cases[] = {
        {"default brush",
         [](TfrxBand &) {},
         [](const TfrxBand &b) {
             ASSERT_EQ(b.FillType(), ftBrush);
             EXPECT_TRUE(frx_cast<TfrxBrushFill>(b.Fill())->IsDefault());
         },
         {"FillType=\"ftBrush\""},
         {"Fill.BackColor", "Fill.ForeColor", "Fill.Style"}},
        {"hatched brush",
         [](TfrxBand &b) {
             auto *f = frx_cast<TfrxBrushFill>(b.Fill());
             f->SetBackColor(clRed);
             f->SetStyle(bsCross);
         },
         [](const TfrxBand &b) {
             ASSERT_EQ(b.FillType(), ftBrush);
             auto *f = frx_cast<TfrxBrushFill>(b.Fill());
             EXPECT_EQ(f->BackColor(), clRed);
             EXPECT_EQ(f->ForeColor(), clBlack);
             EXPECT_EQ(f->Style(), bsCross);
         },
         {"FillType=\"ftBrush\"", "Fill.BackColor=", "Fill.Style="},
         {"Fill.ForeColor"}},
        {"gradient",
         [](TfrxBand &b) {
             b.SetFillType(ftGradient);
             auto *f = frx_cast<TfrxGradientFill>(b.Fill());
             f->SetEndColor(clRed);
             f->SetGradientStyle(gsElliptic);
         },
         [](const TfrxBand &b) {
             ASSERT_EQ(b.FillType(), ftGradient);
             auto *f = frx_cast<TfrxGradientFill>(b.Fill());
             EXPECT_EQ(f->StartColor(), clWhite);
             EXPECT_EQ(f->EndColor(), clRed);
             EXPECT_EQ(f->GradientStyle(), gsElliptic);
         },
         {"FillType=\"ftGradient\"", "Fill.EndColor=", "Fill.GradientStyle="},
         {"Fill.StartColor"}},
        {"glass",
         [](TfrxBand &b) {
             b.SetFillType(ftGlass);
             auto *f = frx_cast<TfrxGlassFill>(b.Fill());
             f->SetHatch(true);
             f->SetOrientation(foVerticalMirror);
         },
         [](const TfrxBand &b) {
             ASSERT_EQ(b.FillType(), ftGlass);
             auto *f = frx_cast<TfrxGlassFill>(b.Fill());
             EXPECT_EQ(f->Color(), clGray);
             EXPECT_DOUBLE_EQ(f->Blend(), 0.5);
             EXPECT_TRUE(f->Hatch());
             EXPECT_EQ(f->Orientation(), foVerticalMirror);
         },
         {"FillType=\"ftGlass\"", "Fill.Hatch=", "Fill.Orientation=", "Fill.Blend="},
         {"Fill.Color"}},
    };
    frxRegisterPageAndBandClasses();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title);
        TfrxReportPage a(nullptr);
        // A group footer is the only object on the page. Its name lets the page be read back and
        // written again unchanged.
        auto *band = new TfrxGroupFooter(&a);
        band->SetName(QStringLiteral("GroupFooter1"));
        c.Setup(*band);
        const QByteArray xml = savePage(a);
        for (const QString &w : c.Written)
            EXPECT_TRUE(xml.contains(w.toUtf8())) << w.toStdString() << "\n" << xml.constData();
        for (const QString &w : c.NotWritten)
            EXPECT_FALSE(xml.contains(w.toUtf8())) << w.toStdString() << "\n" << xml.constData();

        TfrxReportPage b(nullptr);
        loadPage(b, xml);
        ASSERT_EQ(b.Objects().size(), 1);
        auto *read = frx_cast<TfrxGroupFooter>(b.Objects()[0]);
        ASSERT_NE(read, nullptr);
        c.Check(*read);
        // Writing the read-back page must reproduce the first text exactly for every kind of fill.
        EXPECT_EQ(savePage(b), xml);
    }
}

// What the engine's call gives for each fill, and where the object lies.
TEST(BandFill, CreateFillMemo)
{
    // NullBand picks TfrxNullBand over TfrxMasterData. Made says whether a fill object is expected
    // after the call.
    struct TCase
    {
        const char *Title;
        bool NullBand;
        std::function<void(TfrxBand &)> Setup;
        bool Made;
    };
    // A brush makes an object only once any of its values differs from the default, while gradient
    // and glass make one even at defaults. A null band never makes one.
    const TCase cases[] = {
        {"default brush", false, [](TfrxBand &) {}, false},
        {"brush colour", false, [](TfrxBand &b) { frx_cast<TfrxBrushFill>(b.Fill())->SetBackColor(clRed); }, true},
        {"brush fore colour", false, [](TfrxBand &b) { frx_cast<TfrxBrushFill>(b.Fill())->SetForeColor(clRed); }, true},
        {"brush style", false, [](TfrxBand &b) { frx_cast<TfrxBrushFill>(b.Fill())->SetStyle(bsClear); }, true},
        {"default gradient", false, [](TfrxBand &b) { b.SetFillType(ftGradient); }, true},
        {"default glass", false, [](TfrxBand &b) { b.SetFillType(ftGlass); }, true},
        {"null band with a gradient", true, [](TfrxBand &b) { b.SetFillType(ftGradient); }, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title);
        TfrxReportPage page(nullptr);
        TfrxBand *band = c.NullBand ? static_cast<TfrxBand *>(new TfrxNullBand(&page)) : new TfrxMasterData(&page);
        // The band sits 40 down the page and is 700 by 50. The fill object is expected at
        // band-local 0, 0 with the full size, since no gaps are set.
        band->SetBounds(0, 40, 700, 50);
        auto *m1 = new TfrxMemoView(band);
        auto *m2 = new TfrxMemoView(band);
        c.Setup(*band);
        band->CreateFillMemo();
        if (!c.Made) {
            EXPECT_EQ(band->FillMemo(), nullptr);
            // When nothing is made, the band's own objects must be left exactly as they were, in
            // order.
            EXPECT_EQ(band->Objects(), (QList<TfrxComponent *>{m1, m2}));
            continue;
        }
        TfrxMemoView *fm = frx_cast<TfrxMemoView>(band->FillMemo());
        ASSERT_NE(fm, nullptr);
        EXPECT_EQ(fm->Parent(), band);
        // First, under the band's own objects, which keep their order.
        EXPECT_EQ(band->Objects(), (QList<TfrxComponent *>{fm, m1, m2}));
        EXPECT_EQ(fm->FillType(), band->FillType());
        EXPECT_NE(fm->Fill(), band->Fill()); // a copy
        // A Diff of the copy against the band's fill, with the Fill prefix, is empty, so every
        // fill value was copied.
        EXPECT_EQ(fm->Fill()->Diff(band->Fill(), QStringLiteral("Fill")), QString());
        EXPECT_DOUBLE_EQ(fm->Left(), 0);
        EXPECT_DOUBLE_EQ(fm->Top(), 0);
        EXPECT_DOUBLE_EQ(fm->Width(), 700);
        EXPECT_DOUBLE_EQ(fm->Height(), 50);
    }
}

TEST(BandFill, FillMemoIsMadeOnceAndFollowsTheBand)
{
    TfrxReportPage page(nullptr);
    auto *band = new TfrxHeader(&page);
    band->SetBounds(0, 0, 700, 50);
    band->SetFillType(ftGradient);
    band->FillGap().SetLeft(3);
    band->FillGap().SetTop(2);
    band->FillGap().SetRight(5);
    band->FillGap().SetBottom(7);
    band->CreateFillMemo();
    TfrxMemoView *fm = frx_cast<TfrxMemoView>(band->FillMemo());
    ASSERT_NE(fm, nullptr);
    // The gaps inset each side by their own amount.
    EXPECT_DOUBLE_EQ(fm->Left(), 3);
    EXPECT_DOUBLE_EQ(fm->Top(), 2);
    EXPECT_DOUBLE_EQ(fm->Width(), 692);
    EXPECT_DOUBLE_EQ(fm->Height(), 41);

    // A second call reuses the object and takes the band's current state.
    band->SetHeight(30);
    band->SetFillType(ftGlass);
    band->CreateFillMemo();
    EXPECT_EQ(band->FillMemo(), fm);
    EXPECT_EQ(band->Objects().size(), 1);
    EXPECT_EQ(fm->FillType(), ftGlass);
    // After the height drops to 30, the same gaps give 30 - 2 - 7 = 21.
    EXPECT_DOUBLE_EQ(fm->Height(), 21);

    // Gaps larger than the band give an empty object, not a negative size.
    band->FillGap().SetBottom(100);
    band->CreateFillMemo();
    // 30 - 2 - 100 is negative, so the height is held at 0.
    EXPECT_DOUBLE_EQ(fm->Height(), 0);

    // Destroying it clears the link; the next call makes a new one.
    delete fm;
    EXPECT_EQ(band->FillMemo(), nullptr);
    band->CreateFillMemo();
    EXPECT_NE(band->FillMemo(), nullptr);
    // A fresh object replaces the destroyed one, and the band still holds only one object.
    EXPECT_EQ(band->Objects().size(), 1);
}

// Only a designer shows the band's fill.
TEST(BandFill, DrawPaintsTheFillOnlyInADesigner)
{
    // The band draws the same way in both passes except for the designing flag, so any difference
    // in the pixels comes from that flag.
    for (bool designing : {false, true}) {
        SCOPED_TRACE(designing ? "designing" : "not designing");
        TfrxMasterData band(nullptr);
        band.SetBounds(10, 5, 20, 10);
        frx_cast<TfrxBrushFill>(band.Fill())->SetBackColor(clRed);
        band.SetIsDesigning(designing);
        TfrxImageCanvas canvas(60, 60);
        // Bounds 10, 5, 20, 10 map to that device rectangle, as with a scale of 2 and an offset of
        // 1: 10 * 2 + 1 = 21 and (10 + 20) * 2 + 1 = 61. The right edge falls past the 60-pixel
        // canvas.
        band.Draw(&canvas, 2, 2, 1, 1); // device rectangle (21, 11) .. (61, 31)
        const QImage &img = canvas.Image();
        // (30, 20) lies inside the device rectangle. It is red only when designing.
        const QColor inside = img.pixelColor(30, 20);
        EXPECT_EQ(inside == QColor(Qt::red), designing) << inside.name().toStdString();
        // (15, 20) lies left of x = 21 and (30, 40) lies below y = 31. Both stay white in either
        // mode, so nothing is painted outside the band.
        EXPECT_EQ(img.pixelColor(15, 20), QColor(Qt::white));
        EXPECT_EQ(img.pixelColor(30, 40), QColor(Qt::white));
    }
}
