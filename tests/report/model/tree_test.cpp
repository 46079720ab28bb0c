// The component tree: creation, ownership, parents and children, pre-order,
// page/report queries, absolute positions, clearing and destruction.
#include <gtest/gtest.h>

#include "tests/report/model/tree_fixture.h"

namespace {

// Collects Name() of each component in list order, so comparing the result checks order as well as
// membership; an empty list gives an empty QStringList.
QStringList namesOf(const QList<TfrxComponent *> &list)
{
    QStringList r;
    for (TfrxComponent *c : list)
        r << c->Name();
    return r;
}

// Records the notifications it receives.
class TWatcher : public TfrxComponent
{
    FRX_DECLARE_CLASS(TWatcher, TfrxComponent)
public:
    explicit TWatcher(TfrxComponent *AOwner) : TfrxComponent(AOwner) {}
    // Last component reported with opRemove; stays nullptr until the first such notification, and
    // each later one overwrites it.
    TfrxComponent *Removed = nullptr;
    // Only opRemove is recorded; every other operation is ignored.
    void Notification(TfrxComponent *c, TfrxOperation op) override
    {
        if (op == opRemove)
            Removed = c;
    }
};
// Registered without a way to create it from class info; DeclareProperties below adds nothing, so
// the watcher stores only what its base declares.
FRX_IMPLEMENT_ABSTRACT_COMPONENT(TWatcher, TfrxComponent)
void TWatcher::DeclareProperties(TfrxDeclare<TWatcher> &) {}

} // namespace

TEST(ComponentTree, CreationDefaults)
{
    // frxCharset is a global read while the report builds its font. It is restored right after
    // construction, so other tests keep their value, and the check at the end shows the font took
    // the value in force when it was built.
    const std::uint8_t savedCharset = frxCharset;
    frxCharset = RUSSIAN_CHARSET;
    TfrxReport report;
    frxCharset = savedCharset;
    EXPECT_EQ(report.Font()->Name(), QStringLiteral("Arial"));
    EXPECT_EQ(report.Font()->Size(), 10);
    EXPECT_EQ(report.Font()->Color(), clBlack);
    EXPECT_EQ(report.Font()->Charset(), RUSSIAN_CHARSET);
    EXPECT_TRUE(report.ParentFont());
    EXPECT_TRUE(report.Visible());
    // ComponentStyle is a bit set; csPreviewVisible is the only bit a new report carries.
    EXPECT_EQ(report.ComponentStyle(), frxBit(csPreviewVisible));
    EXPECT_EQ(report.Left() + report.Top() + report.Width() + report.Height(), 0.0);
    EXPECT_EQ(report.Owner(), nullptr);
    EXPECT_EQ(report.Parent(), nullptr);
    EXPECT_FALSE(report.IsDesigning() || report.IsLoading() || report.IsPrinting() || report.IsWriting() ||
                 report.IsAncestor());
    // Only Tag is stored by the base; Description comes with printable objects.
    ASSERT_EQ(TfrxComponent::StaticClassInfo().Props.size(), 1u);
    // The ASSERT above stops the test before this index when the property count is not exactly
    // one.
    EXPECT_EQ(TfrxComponent::StaticClassInfo().Props[0].Name, QStringLiteral("Tag"));
    EXPECT_NE(TfrxReportComponent::StaticClassInfo().FindProp(u"Description"), nullptr);
    EXPECT_EQ(TfrxComponent::StaticClassInfo().FindProp(u"Name"), nullptr);
}

TEST(ComponentTree, BaseNameFromClassName)
{
    TfrxReport report;
    struct Case
    {
        TfrxComponent *Obj;
        const char *Expected;
    };
    // Each object is created with its parent; the report takes ownership and destroys them when it
    // goes out of scope.
    auto *page = new TfrxPage(&report);
    auto *band = new TfrxBand(page);
    auto *memo = new TfrxMemoView(band);
    auto *view = new TfrxView(band);
    auto *shape = new TTestShape(band);
    // Library classes map to short names, TfrxView to an empty one, and a test-only class keeps
    // its full class name.
    for (const Case &c : {Case{&report, "Report"}, Case{page, "Page"}, Case{band, "Band"}, Case{memo, "Memo"},
                          Case{view, ""}, Case{shape, "TTestShape"}})
        EXPECT_EQ(c.Obj->BaseName(), QString::fromLatin1(c.Expected)) << c.Expected;
    // An explicit base name replaces the one derived from the class.
    memo->SetBaseName(QStringLiteral("Text"));
    EXPECT_EQ(memo->BaseName(), QStringLiteral("Text"));
}

TEST(ComponentTree, OwnerIsTheReportOfTheGivenOwner)
{
    // The fixture's report holds Page1 with MasterData1 (Band1: Memo1, Memo2) and Page2 with
    // PageHeader1 (Band2: Memo3), as the name lists below show.
    TReportFixture f;
    EXPECT_EQ(f.Memo1->Owner(), f.Report.get());
    EXPECT_EQ(f.Page1->Owner(), f.Report.get());
    // All seven objects belong to the report, listed in creation order, which here matches the
    // tree's pre-order.
    EXPECT_EQ(f.Report->ComponentCount(), 7);
    EXPECT_EQ(namesOf(f.Report->Components()),
              (QStringList{"Page1", "MasterData1", "Memo1", "Memo2", "Page2", "PageHeader1", "Memo3"}));
    // Name lookup ignores letter case; an unknown name returns nullptr.
    EXPECT_EQ(f.Report->FindComponent(QStringLiteral("MEMO2")), f.Memo2);
    EXPECT_EQ(f.Report->FindComponent(QStringLiteral("Memo9")), nullptr);
    // A given owner without a report: no owner, but still the parent.
    TfrxPage loose(nullptr);
    // The band's given owner has no report, so it gets no owner, yet it is still added to the
    // page's children.
    auto *band = new TfrxBand(&loose);
    EXPECT_EQ(band->Owner(), nullptr);
    EXPECT_EQ(band->Parent(), &loose);
}

TEST(ComponentTree, SetParentMovesToTheEnd)
{
    TReportFixture f;
    EXPECT_EQ(namesOf(f.Band1->Objects()), (QStringList{"Memo1", "Memo2"}));
    // Moving removes Memo1 from Band1 and appends it after Band2's existing child, Memo3.
    f.Memo1->SetParent(f.Band2);
    EXPECT_EQ(namesOf(f.Band1->Objects()), (QStringList{"Memo2"}));
    EXPECT_EQ(namesOf(f.Band2->Objects()), (QStringList{"Memo3", "Memo1"}));
    // Setting the current parent again does not move the object to the end.
    f.Memo1->SetParent(f.Band2); // same parent: nothing changes
    EXPECT_EQ(namesOf(f.Band2->Objects()), (QStringList{"Memo3", "Memo1"}));
    // A null parent takes the object out of the tree. Report() follows the parent chain, so it
    // becomes null, while the owner stays.
    f.Memo1->SetParent(nullptr);
    EXPECT_EQ(f.Memo1->Parent(), nullptr);
    EXPECT_EQ(f.Memo1->Report(), nullptr);
    EXPECT_EQ(f.Memo1->Owner(), f.Report.get()); // ownership is separate from the tree
    EXPECT_EQ(namesOf(f.Band2->Objects()), (QStringList{"Memo3"}));
}

TEST(ComponentTree, SetParentRefusesCycles)
{
    TReportFixture f;
    // Memo1 lies below Page1, so making it Page1's parent would close a loop; SetParent throws.
    EXPECT_THROW(f.Page1->SetParent(f.Memo1), EfrxError);
    // An object as its own parent is the shortest such loop and is refused the same way.
    EXPECT_THROW(f.Page1->SetParent(f.Page1), EfrxError);
    // After both refusals the tree is unchanged: same parent, still seven objects.
    EXPECT_EQ(f.Page1->Parent(), f.Report.get());
    EXPECT_EQ(f.Report->AllObjects().size(), 7);
}

TEST(ComponentTree, AllObjectsPreOrderAndQueries)
{
    TReportFixture f;
    // Pre-order: each object comes before its subtree, and the object asked is not in its own
    // list.
    EXPECT_EQ(namesOf(f.Report->AllObjects()),
              (QStringList{"Page1", "MasterData1", "Memo1", "Memo2", "Page2", "PageHeader1", "Memo3"}));
    EXPECT_EQ(namesOf(f.Page2->AllObjects()), (QStringList{"PageHeader1", "Memo3"}));
    EXPECT_TRUE(f.Memo3->AllObjects().isEmpty());
    // Page() climbs to the nearest page; a page returns itself and the report, above all pages,
    // returns nullptr.
    EXPECT_EQ(f.Memo3->Page(), f.Page2);
    EXPECT_EQ(f.Page2->Page(), f.Page2);
    EXPECT_EQ(f.Report->Page(), nullptr);
    EXPECT_EQ(f.Memo3->Report(), f.Report.get());
    EXPECT_EQ(f.Report->Report(), f.Report.get());
    // A memo has no container list of its own, so it gives an empty one.
    EXPECT_EQ(f.Memo1->GetContainerObjects().size(), 0);
    // Comparing addresses shows the band returns its own Objects() list, not a copy.
    EXPECT_EQ(&f.Band1->GetContainerObjects(), &f.Band1->Objects());
}

TEST(ComponentTree, AbsolutePositions)
{
    TReportFixture f;
    f.Page1->SetBounds(1000, 2000, 0, 0);
    f.Band1->SetBounds(10, 20, 100, 50);
    f.Memo1->SetBounds(3, 4, 5, 6);
    // Absolute positions add the Left and Top of every ancestor: 1000 + 10 + 3 = 1013 and 2000 +
    // 20 + 4 = 2024.
    EXPECT_DOUBLE_EQ(f.Memo1->AbsLeft(), 1013);
    EXPECT_DOUBLE_EQ(f.Memo1->AbsTop(), 2024);
    // Children of a dialog page are positioned relative to nothing above it.
    auto *dialog = new TfrxDialogPage(f.Report.get());
    dialog->SetBounds(500, 500, 0, 0);
    auto *button = new TfrxMemoView(dialog);
    button->SetBounds(7, 8, 1, 1);
    // The dialog page's own 500, 500 is not added, so the button keeps 7, 8.
    EXPECT_DOUBLE_EQ(button->AbsLeft(), 7);
    EXPECT_DOUBLE_EQ(button->AbsTop(), 8);
    auto *inner = new TfrxMemoView(button);
    inner->SetBounds(1, 2, 1, 1);
    // Below the button the sums resume: 7 + 1 = 8 and 8 + 2 = 10.
    EXPECT_DOUBLE_EQ(inner->AbsLeft(), 8);
    EXPECT_DOUBLE_EQ(inner->AbsTop(), 10);
}

TEST(ComponentTree, GeometryRestrictionsOnlyInDesigner)
{
    struct Case
    {
        bool Designing;
        TfrxRestrictions Restrictions;
        bool Moves, Sizes;
    };
    // Restrictions apply only while designing: outside the designer both flags are ignored; in it,
    // rfDontMove keeps 1, 2 but takes the new size, and rfDontSize keeps 3, 4 but takes the new
    // position.
    for (const Case &c : {Case{false, TfrxRestrictions(frxBit(rfDontMove) | frxBit(rfDontSize)), true, true},
                          Case{true, 0, true, true},
                          Case{true, TfrxRestrictions(frxBit(rfDontMove)), false, true},
                          Case{true, TfrxRestrictions(frxBit(rfDontSize)), true, false}}) {
        TfrxMemoView m(nullptr);
        // These first bounds are set before designing and restrictions are turned on, so they
        // always apply and are the values a refused change keeps.
        m.SetBounds(1, 2, 3, 4);
        m.SetIsDesigning(c.Designing);
        m.SetRestrictions(c.Restrictions);
        m.SetBounds(10, 20, 30, 40);
        EXPECT_EQ(m.Left(), c.Moves ? 10 : 1);
        EXPECT_EQ(m.Top(), c.Moves ? 20 : 2);
        EXPECT_EQ(m.Width(), c.Sizes ? 30 : 3);
        EXPECT_EQ(m.Height(), c.Sizes ? 40 : 4);
    }
    // Created as a designer creates it: designing from the constructor on.
    TfrxReport report;
    // frxDesignCreate builds the object from its class info, parented to the report and designing
    // from construction; the unique_ptr frees it at the end of the test.
    std::unique_ptr<TfrxComponent> d(frxDesignCreate(TfrxMemoView::StaticClassInfo(), &report));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->IsDesigning());
    EXPECT_EQ(d->Parent(), &report);
    TfrxMemoView plain(nullptr);
    EXPECT_FALSE(plain.IsDesigning());
    // For TfrxReportComponent's class info no object is created and nullptr comes back.
    EXPECT_EQ(frxDesignCreate(TfrxReportComponent::StaticClassInfo(), &report), nullptr);
}

TEST(ComponentTree, ClearKeepsAncestorChildrenAndEmptiesThem)
{
    TReportFixture f;
    // Page1 and its band came from an ancestor report; Memo1 too; Memo2 did not.
    f.Page1->SetAncestor(true);
    f.Band1->SetAncestor(true);
    f.Memo1->SetAncestor(true);
    // Own is not an ancestor object, even though its parent Memo1 is.
    auto *own = new TfrxMemoView(f.Memo1); // added below an ancestor object
    own->SetName(QStringLiteral("Own"));
    // Clear destroys every non-ancestor object, including Own below ancestor Memo1, plus Memo2 and
    // all of Page2; the survivors also leave the report's component list in tree order.
    f.Report->Clear();
    EXPECT_EQ(namesOf(f.Report->AllObjects()), (QStringList{"Page1", "MasterData1", "Memo1"}));
    EXPECT_EQ(namesOf(f.Report->Components()), (QStringList{"Page1", "MasterData1", "Memo1"}));
    // The names of destroyed objects are free again.
    EXPECT_EQ(f.Report->FindObject(QStringLiteral("Memo3")), nullptr);
    auto *again = new TfrxMemoView(f.Band1);
    // Destroyed objects free their names: the new memo can take Memo3, then rename itself to Own.
    EXPECT_NO_THROW(again->SetName(QStringLiteral("Memo3")));
    EXPECT_NO_THROW(again->SetName(QStringLiteral("Own")));
}

namespace {

// A view that looks its owner's components up while it is destroyed.
class TLookingView : public TfrxMemoView
{
public:
    using TfrxMemoView::TfrxMemoView;
    // Runs while Clear destroys this view: if Seen is set and an owner remains, it looks up the
    // lower-case "detached" and stores what the owner returns.
    ~TLookingView() override
    {
        if (Seen && Owner())
            *Seen = Owner()->FindComponent(QStringLiteral("detached"));
    }
    // Where the destructor writes its lookup result; nullptr means no lookup is made.
    TfrxComponent **Seen = nullptr;
};

} // namespace

// A report emptied whole lets go of its table of owned names at once: what
// stays owned (ancestor objects, objects outside the tree) is found by name
// during and after the clearing, and their names stay taken.
TEST(ComponentTree, OwnedNamesStayFoundAcrossAWholeClear)
{
    TReportFixture f;
    f.Page1->SetAncestor(true);
    auto *detached = TReportFixture::make<TfrxMemoView>(f.Band2, "Detached");
    // Taken out of the tree but still owned, so Clear, which destroys tree objects, leaves it
    // alone.
    detached->SetParent(nullptr);
    TfrxComponent *seen = nullptr;
    auto *looking = new TLookingView(f.Band2);
    looking->SetName(QStringLiteral("Looking"));
    looking->Seen = &seen;
    f.Report->Clear();
    // The lookup made during Clear still found the detached object.
    EXPECT_EQ(seen, detached);
    // Lookups ignore letter case. Page1 survives as an ancestor; MasterData1 and its Memo1 are not
    // ancestors and go, as do Looking and all of Page2.
    const struct { const char *name; TfrxComponent *expected; } cases[] = {
        {"DETACHED", detached}, {"page1", f.Page1}, {"Memo1", nullptr}, {"Looking", nullptr}, {"Page2", nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(f.Report->FindComponent(QString::fromLatin1(c.name)), c.expected) << c.name;
    auto *again = new TfrxMemoView(f.Page1);
    // The surviving detached object still holds its name, so taking it again throws.
    EXPECT_THROW(again->SetName(QStringLiteral("Detached")), EComponentError);
    // Page2 was destroyed, so its name is free and is then found case-insensitively.
    EXPECT_NO_THROW(again->SetName(QStringLiteral("Page2")));
    EXPECT_EQ(f.Report->FindComponent(QStringLiteral("page2")), again);
    delete detached;
    // Deleting the detached object releases its name.
    EXPECT_EQ(f.Report->FindComponent(QStringLiteral("Detached")), nullptr);
}

TEST(ComponentTree, ClearOnAnInheritedPage)
{
    TReportFixture f;
    f.Page1->SetAncestor(true);
    f.Band1->SetAncestor(true);
    // Clearing the page keeps ancestor Band1 but destroys its non-ancestor memos: seven components
    // minus Memo1 and Memo2 leaves five.
    f.Page1->Clear();
    EXPECT_EQ(namesOf(f.Page1->AllObjects()), (QStringList{"MasterData1"}));
    EXPECT_EQ(f.Report->FindObject(QStringLiteral("Memo1")), nullptr);
    EXPECT_EQ(f.Report->ComponentCount(), 5);
}

TEST(ComponentTree, DestructionReleasesChildrenAndOwnedObjects)
{
    TReportFixture f;
    auto *detached = new TfrxMemoView(f.Band1);
    detached->SetName(QStringLiteral("Detached"));
    detached->SetParent(nullptr); // still owned by the report
    // Deleting the band destroys Memo1 and Memo2 with it: eight components (the fixture's seven
    // plus Detached) minus three leaves five, Detached still among them.
    delete f.Band1;
    EXPECT_EQ(namesOf(f.Page1->Objects()), QStringList{});
    EXPECT_EQ(f.Report->FindObject(QStringLiteral("Memo1")), nullptr);
    EXPECT_EQ(f.Report->FindComponent(QStringLiteral("Memo1")), nullptr);
    EXPECT_EQ(f.Report->FindComponent(QStringLiteral("Detached")), detached);
    EXPECT_EQ(f.Report->ComponentCount(), 5);
    f.Report.reset(); // frees the tree and the detached object (checked under ASan)
}

TEST(ComponentTree, FreeNotification)
{
    TReportFixture f;
    auto *watcher = new TWatcher(f.Report.get());
    // Registers the watcher to be told when Memo1 is destroyed.
    watcher->FreeNotification(f.Memo1);
    delete f.Memo1;
    // Only the stored pointer value is compared; Memo1 is not touched after its deletion.
    EXPECT_EQ(watcher->Removed, f.Memo1);
    // The link goes both ways: destroying the watcher first is safe too.
    watcher->FreeNotification(f.Memo2);
    delete watcher;
    // The watcher is already gone, so Memo2's destruction must not notify it.
    delete f.Memo2;
}

TEST(ComponentTree, ChangeOwnerKeepsNamesUnique)
{
    TReportFixture f;
    TfrxReport other;
    auto *m = new TfrxMemoView(&other);
    m->SetName(QStringLiteral("memo1"));
    // m keeps its lower-case name but leaves other's tree, so only ownership is moved below.
    m->SetParent(nullptr);
    // The target report already holds Memo1, and names compare ignoring case, so the move throws
    // and m stays with other.
    EXPECT_THROW(m->ChangeOwner(f.Report.get()), EComponentError);
    EXPECT_EQ(m->Owner(), &other);
    m->SetName(QStringLiteral("Memo9"));
    m->ChangeOwner(f.Report.get());
    EXPECT_EQ(f.Report->FindComponent(QStringLiteral("memo9")), m);
    // m was other's only component, so after the move other owns none.
    EXPECT_EQ(other.ComponentCount(), 0);
}
