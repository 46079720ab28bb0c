// The store of prepared pages filled through its engine API: source pages
// and aliases, differences, passes, keeping blocks together, the last y,
// band lookups and logical page numbers.

#include "tests/report/preview/preview_fixture.h"

using namespace Qt::StringLiterals;

namespace {

TfrxXMLItem *section(TfrxPreviewPages *p, const QString &name)
{
    const int i = p->Document()->Root()->Find(name);
    return i >= 0 ? p->Document()->Root()->Items(i) : nullptr;
}

QString attr(const TfrxXMLItem *item, const QString &name)
{
    return item->Prop(name);
}

} // namespace

TEST(PreviewDictionary, UniqueNamesSearchDownFromTenThousandThenUp)
{
    TfrxDictionary d;
    EXPECT_EQ(d.CreateUniqueName(u"m"_s), u"m1"_s);
    for (int i = 1; i <= 3; ++i)
        d.Add(u"m"_s + QString::number(i), u"Page0.M"_s + QString::number(i), nullptr);
    EXPECT_EQ(d.CreateUniqueName(u"m"_s), u"m4"_s);
    EXPECT_EQ(d.CreateUniqueName(u"b"_s), u"b1"_s);
    // Aliases are compared without case; the halving stops at the first in use.
    d.Add(u"M5000"_s, u"Page0.X"_s, nullptr);
    EXPECT_TRUE(d.Contains(u"m5000"_s));
    EXPECT_EQ(d.CreateUniqueName(u"m"_s), u"m5001"_s);
    // A long run in use is crossed (and later crossed at once).
    for (int i = 0; i < 3000; ++i)
        d.AddUnique(u"m"_s, u"Page0.Y"_s, nullptr);
    EXPECT_TRUE(d.Contains(u"m8000"_s));
    EXPECT_FALSE(d.Contains(u"m8001"_s));
    EXPECT_EQ(d.CreateUniqueName(u"m"_s), u"m8001"_s);
}

TEST_F(PreviewPagesTest, SourcePagesGiveAliasesAndSourceNames)
{
    auto *page2 = new TfrxReportPage(&R);
    page2->SetName(u"Page2"_s);
    auto *title = new TfrxReportTitle(page2);
    title->SetName(u"ReportTitle1"_s);
    title->SetHeight(25);
    auto *memo2 = new TfrxMemoView(title);
    memo2->SetName(u"Memo2"_s);
    memo2->SetBounds(0, 0, 100, 20);

    P->Initialize();
    P->AddSourcePage(Page1);
    P->AddSourcePage(page2);
    P->BeginPass();
    P->AddPage(Page1);
    P->AddObject(Band);
    P->AddPage(page2);
    P->AddObject(title);
    P->Finish();

    ASSERT_EQ(P->SourcePageCount(), 2);
    // The first band gets b1, the first text object m1.
    EXPECT_EQ(Header->AliasName(), u"b1"_s);
    EXPECT_EQ(Band->AliasName(), u"b2"_s);
    EXPECT_EQ(Memo->AliasName(), u"m1"_s);
    EXPECT_EQ(title->AliasName(), u"b3"_s);
    EXPECT_EQ(memo2->AliasName(), u"m2"_s);
    EXPECT_EQ(P->Dictionary().GetSourceName(u"m1"_s), u"Page0.Memo1"_s);
    EXPECT_EQ(P->Dictionary().GetSourceName(u"M2"_s), u"Page1.Memo2"_s);
    EXPECT_EQ(P->GetObject(u"m1"_s)->Name(), u"Memo1"_s);
    // Template and copy point at each other; the copy of a text object has
    // no data.
    EXPECT_EQ(Memo->OriginalComponent()->OriginalComponent(), Memo);
    // Pages from the second template page are named page1.
    EXPECT_EQ(P->Document()->Root()->FindItem(u"previewpages"_s)->Items(1)->Name(), u"page1"_s);
}

TEST_F(PreviewPagesTest, ObjectsAreStoredAsTheirDifferences)
{
    Prepare(1, 2);
    TfrxXMLItem *page = P->PageItem(0);
    ASSERT_EQ(page->Count(), 3);
    EXPECT_EQ(page->Name(), u"page0"_s);
    const TfrxXMLItem *row = page->Items(1);
    EXPECT_EQ(row->Name(), u"b2"_s);
    // A band always writes its top; the memo only what differs, and its text.
    EXPECT_EQ(attr(row, u"t"_s), u"60"_s);
    EXPECT_FALSE(row->PropExists(u"h"_s));
    ASSERT_EQ(row->Count(), 1);
    EXPECT_EQ(row->Items(0)->Name(), u"m1"_s);
    EXPECT_EQ(attr(row->Items(0), u"u"_s), u"1.1"_s);
    EXPECT_FALSE(row->Items(0)->PropExists(u"Font.Size"_s));

    // An object created during the run has no source: stored by class, whole.
    auto *extra = new TfrxMemoView(nullptr);
    extra->SetName(u"Extra"_s);
    extra->SetText(u"made at run time"_s);
    extra->SetParent(Band);
    P->CurPage = 0;
    P->AddObject(Band);
    const TfrxXMLItem *last = page->Items(page->Count() - 1);
    ASSERT_EQ(last->Count(), 2);
    EXPECT_EQ(last->Items(1)->Name(), u"TfrxMemoView"_s);
    EXPECT_TRUE(attr(last->Items(1), u"Text"_s).contains(u"made at run time"_s));
    delete extra;

    // Invisible objects are not stored, nor is anything inside them.
    Band->SetVisible(false);
    const int before = page->Count();
    P->AddObject(Band);
    EXPECT_EQ(page->Count(), before);
    Band->SetVisible(true);

    // Rebuilt, the page has the source's properties and the differences.
    EXPECT_EQ(MemoTexts(0), (QStringList{u"1.1"_s, u"1.2"_s, u"design text"_s, u"made at run time"_s}));
    TfrxReportPage *built = P->GetPage(0);
    auto *m = frx_cast<TfrxMemoView>(built->FindObject(u"Memo1"_s));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Font()->Size(), 12);
    EXPECT_EQ(m->Font()->Name(), u"Liberation Sans"_s);
    EXPECT_DOUBLE_EQ(m->Width(), 200);
    EXPECT_DOUBLE_EQ(m->Parent()->Top(), 60);
}

TEST_F(PreviewPagesTest, AnObjectRunTimeRegisteredIsStoredAsDifferences)
{
    P->Initialize();
    P->AddSourcePage(Page1);
    P->BeginPass();
    P->AddPage(Page1);
    auto *made = new TfrxMemoView(nullptr);
    made->SetBounds(5, 0, 50, 10);
    made->SetText(u"x"_s);
    made->SetParent(Band);
    P->AddToSourcePage(made);
    EXPECT_EQ(made->AliasName(), u"m2"_s);
    EXPECT_EQ(P->Dictionary().GetSourceName(u"m2"_s).left(6), u"Page0."_s);
    made->SetText(u"y"_s);
    P->AddObject(Band);
    const TfrxXMLItem *stored = P->PageItem(0)->Items(0)->Items(1);
    EXPECT_EQ(stored->Name(), u"m2"_s);
    EXPECT_EQ(attr(stored, u"u"_s), u"y"_s);
    EXPECT_FALSE(stored->PropExists(u"l"_s));
    P->Finish();
    delete made;
}

TEST_F(PreviewPagesTest, AddPageWritesOverOrAppends)
{
    P->Initialize();
    P->AddSourcePage(Page1);
    P->BeginPass();
    P->AddPage(Page1);
    P->AddPage(Page1);
    P->CurPage = 0;
    P->AddPage(Page1); // page 1 exists: becomes current
    EXPECT_EQ(P->GetCount(), 2);
    EXPECT_EQ(P->CurPage, 1);
    P->CurPage = 0;
    P->AddPageAction = apAdd;
    P->AddPage(Page1); // appended at the end; the action resets
    EXPECT_EQ(P->GetCount(), 3);
    EXPECT_EQ(P->CurPage, 2);
    EXPECT_EQ(P->AddPageAction, apWriteOver);
    // The first two pages are never unloadable.
    TfrxXMLItem *pages = section(P, u"previewpages"_s);
    EXPECT_FALSE(pages->Items(0)->Unloadable());
    EXPECT_FALSE(pages->Items(1)->Unloadable());
    EXPECT_TRUE(pages->Items(2)->Unloadable());
    P->Finish();
}

TEST_F(PreviewPagesTest, TwoPassRollbackKeepsAnchorsAndNumbering)
{
    R.EngineOptions()->DoublePass = true;
    // First pass: three pages, an anchor and an outline item on each.
    E.IsFirstPass = true;
    P->Initialize();
    P->AddSourcePage(Page1);
    P->BeginPass();
    for (int p = 0; p < 3; ++p) {
        P->AddPage(Page1);
        E.Y = 10 * p + 5;
        P->AddAnchor(u"Chapter %1"_s.arg(p + 1));
        P->Outline()->LevelRoot();
        P->Outline()->AddItem(u"first pass %1"_s.arg(p), 0);
        P->Outline()->LevelUp();
        AddRow(u"pass1 %1"_s.arg(p), 60);
    }
    // Differences of the first pass hold only geometry and such, no text.
    EXPECT_FALSE(P->PageItem(0)->Items(0)->Items(0)->PropExists(u"u"_s));
    E.Total = P->GetCount();

    P->CurPage = P->GetCount() - 1;
    P->ClearFirstPassPages();
    EXPECT_EQ(P->GetCount(), 0);
    EXPECT_EQ(section(P, u"outline"_s)->Count(), 0);
    // Anchors of the first pass stay for the final pass to look up.
    EXPECT_EQ(P->GetAnchorPage(u"chapter 3"_s), 3);

    E.IsFirstPass = false;
    P->BeginPass();
    for (int p = 0; p < 3; ++p) {
        P->AddPage(Page1);
        // The final pass keeps the first pass's logical numbers.
        EXPECT_EQ(P->GetLogicalPageNo(), p + 1);
        EXPECT_EQ(P->GetLogicalTotalPages(), 3);
        P->Outline()->LevelRoot();
        P->Outline()->AddItem(u"final %1"_s.arg(p), 7);
        P->Outline()->LevelUp();
        AddRow(u"pass2 %1"_s.arg(p), 60);
    }
    P->ResetLogicalPageNumber();
    P->Finish();
    E.IsRunning = false;

    EXPECT_EQ(P->GetCount(), 3);
    EXPECT_EQ(section(P, u"logicalpagenumbers"_s)->Count(), 3);
    EXPECT_EQ(MemoTexts(2), QStringList{u"pass2 2"_s});
    TfrxCustomOutline *o = P->Outline();
    o->LevelRoot();
    ASSERT_EQ(o->GetCount(), 3);
    QString text;
    int page = -1, top = -1;
    o->GetItem(2, text, page, top);
    EXPECT_EQ(text, u"final 2"_s);
    EXPECT_EQ(page, 2);
    EXPECT_EQ(top, 7);
}

TEST_F(PreviewPagesTest, ASecondReportRollsBackOnlyItsOwnPart)
{
    Prepare(2, 2);
    E.IsRunning = true;
    P->FirstPage = 2;
    P->BeginPass(); // the second report starts on the last page
    AddRow(u"second report"_s, 200);
    P->AddPage(Page1);
    P->Outline()->LevelRoot();
    P->Outline()->AddItem(u"second"_s, 0);
    P->ClearFirstPassPages();
    EXPECT_EQ(P->GetCount(), 2);
    EXPECT_EQ(P->CurPage, 1);
    EXPECT_EQ(MemoTexts(1), (QStringList{u"2.1"_s, u"2.2"_s}));
    EXPECT_EQ(section(P, u"outline"_s)->Count(), 0);
}

TEST_F(PreviewPagesTest, CutAndPasteMoveABlockWithItsOutlineAndAnchors)
{
    P->Initialize();
    P->AddSourcePage(Page1);
    P->BeginPass();
    P->AddPage(Page1);
    AddRow(u"stays"_s, 100);
    // A kept-together block starts here.
    const int position = P->GetCurPosition();
    P->Outline()->LevelRoot();
    P->Outline()->AddItem(u"before"_s, 90);
    P->Outline()->LevelUp();
    const TfrxOutlinePosition outlineMark = P->Outline()->GetCurPosition();
    const int anchorMark = P->GetAnchorCurPosition();
    E.Y = 500;
    P->AddAnchor(u"block"_s);
    E.Y = 530;
    P->AddAnchor(u"block end"_s);
    P->Outline()->AddItem(u"block"_s, 500);
    P->Outline()->AddItem(u"inner"_s, 520);
    P->Outline()->LevelUp();
    P->Outline()->LevelUp();
    AddRow(u"moves 1"_s, 500);
    AddRow(u"moves 2"_s, 520);

    // It does not fit: cut, new page, paste at the top, shift what followed.
    P->CutObjects(position);
    EXPECT_EQ(P->PageItem(0)->Count(), 1);
    EXPECT_EQ(section(P, u"cutted"_s)->Count(), 2);
    P->AddPage(Page1);
    P->PasteObjects(0, 30);
    EXPECT_EQ(section(P, u"cutted"_s), nullptr);
    P->Outline()->ShiftItems(outlineMark, 30);
    P->ShiftAnchors(anchorMark, 30);

    EXPECT_EQ(MemoTexts(1), (QStringList{u"moves 1"_s, u"moves 2"_s}));
    const TfrxXMLItem *moved = P->PageItem(1);
    EXPECT_EQ(attr(moved->Items(0), u"t"_s), u"30"_s);
    EXPECT_EQ(attr(moved->Items(1), u"t"_s), u"50"_s);
    EXPECT_EQ(attr(moved->Items(1), u"l"_s), u"0"_s);
    // The block's outline item and its child moved; the one before did not.
    TfrxCustomOutline *o = P->Outline();
    o->LevelRoot();
    QString text;
    int page = -1, top = -1;
    o->GetItem(0, text, page, top);
    EXPECT_EQ((QList<int>{page, top}), (QList<int>{0, 90}));
    o->GetItem(1, text, page, top);
    EXPECT_EQ((QList<int>{page, top}), (QList<int>{1, 30}));
    o->LevelDown(1);
    o->GetItem(0, text, page, top);
    EXPECT_EQ((QList<int>{page, top}), (QList<int>{1, 50}));
    EXPECT_EQ(P->GetAnchorPage(u"BLOCK"_s), 2);
    EXPECT_EQ(attr(P->FindAnchor(u"block end"_s), u"top"_s), u"60"_s);

    // Pasting with nothing cut only removes the section.
    P->CutObjects(99);
    P->PasteObjects(10, 10);
    EXPECT_EQ(section(P, u"cutted"_s), nullptr);
    EXPECT_EQ(P->PageItem(1)->Count(), 2);
    P->Finish();
}

TEST_F(PreviewPagesTest, LastYAndBandExistsReadTheCurrentPage)
{
    auto *footer = new TfrxPageFooter(Page1);
    footer->SetName(u"PageFooter1"_s);
    footer->SetTop(900);
    footer->SetHeight(30);
    P->Initialize();
    P->AddSourcePage(Page1);
    P->BeginPass();
    P->AddPage(Page1);
    EXPECT_EQ(P->GetLastY(), 0);
    EXPECT_FALSE(P->BandExists(Band));
    P->AddObject(Header);
    AddRow(u"a"_s, 100);
    P->AddObject(footer);
    // The footer does not count; band bottoms do (the source height when
    // the element gives none).
    EXPECT_DOUBLE_EQ(P->GetLastY(), 120);
    EXPECT_DOUBLE_EQ(P->GetLastY(333), 30); // another column: only the header
    EXPECT_TRUE(P->BandExists(Band));
    auto *otherFooter = new TfrxPageFooter(nullptr);
    EXPECT_TRUE(P->BandExists(otherFooter)); // both are page footers
    delete otherFooter;
    P->AddPage(Page1);
    EXPECT_FALSE(P->BandExists(Band));
    P->Finish();
}

TEST_F(PreviewPagesTest, NumberedCutBlocksMoveApartAndKeepTheirDistance)
{
    P->Initialize();
    P->AddSourcePage(Page1);
    P->BeginPass();
    P->AddPage(Page1);
    AddRow(u"stays"_s, 100);
    AddRow(u"moves"_s, 500);
    P->AddPage(Page1); // the page beside it
    AddRow(u"beside stays"_s, 100);
    AddRow(u"beside moves"_s, 520);
    P->CurPage = 0;
    P->CutObjects(1);
    P->CurPage = 1;
    P->CutObjects(1, 1);
    double x = -1, y = -1;
    ASSERT_TRUE(P->CutOrigin(1, x, y));
    EXPECT_EQ((QList<double>{x, y}), (QList<double>{0, 520}));
    ASSERT_TRUE(P->CutOrigin(0, x, y));
    EXPECT_EQ(y, 500);
    EXPECT_FALSE(P->CutOrigin(2, x, y));
    EXPECT_EQ(section(P, u"cutted"_s)->Count(), 1);
    EXPECT_EQ(section(P, u"cutted1"_s)->Count(), 1);

    P->AddPage(Page1);
    P->PasteObjects(0, 30);
    P->AddPage(Page1);
    P->PasteObjects(0, 50, 1); // block 1 keeps 20 below block 0
    EXPECT_EQ(section(P, u"cutted"_s), nullptr);
    EXPECT_EQ(section(P, u"cutted1"_s), nullptr);
    EXPECT_EQ(MemoTexts(0), (QStringList{u"stays"_s}));
    EXPECT_EQ(MemoTexts(1), (QStringList{u"beside stays"_s}));
    EXPECT_EQ(MemoTexts(2), (QStringList{u"moves"_s}));
    EXPECT_EQ(MemoTexts(3), (QStringList{u"beside moves"_s}));
    EXPECT_EQ(attr(P->PageItem(3)->Items(0), u"t"_s), u"50"_s);
    P->Finish();
}

TEST_F(PreviewPagesTest, RemovingTheLastPagesTakesTheirLogicalNumbersAlong)
{
    P->Initialize();
    P->AddSourcePage(Page1);
    P->BeginPass();
    for (int i = 0; i < 4; ++i)
        P->AddPage(Page1);
    P->RemoveLastPages(2);
    EXPECT_EQ(P->GetCount(), 2);
    EXPECT_EQ(P->CurPage, 1);
    P->AddPage(Page1);
    P->ResetLogicalPageNumber();
    QList<int> numbers, totals;
    for (int i = 0; i < P->GetCount(); ++i) {
        P->CurPage = i;
        numbers << P->GetLogicalPageNo();
        totals << P->GetLogicalTotalPages();
    }
    EXPECT_EQ(numbers, (QList<int>{1, 2, 3}));
    EXPECT_EQ(totals, (QList<int>{3, 3, 3}));
    // Never more than the pass made, never below nothing.
    P->RemoveLastPages(10);
    EXPECT_EQ(P->GetCount(), 0);
    P->RemoveLastPages(1);
    EXPECT_EQ(P->GetCount(), 0);
    P->Finish();
}

TEST_F(PreviewPagesTest, LogicalPageNumbersRestartAndGetTheirTotals)
{
    P->Initialize();
    P->AddSourcePage(Page1);
    P->BeginPass();
    for (int i = 0; i < 3; ++i)
        P->AddPage(Page1);
    P->ResetLogicalPageNumber(); // a group restarts the numbering here
    for (int i = 0; i < 2; ++i)
        P->AddPage(Page1);
    P->ResetLogicalPageNumber();
    QList<int> numbers, totals;
    for (int i = 0; i < P->GetCount(); ++i) {
        P->CurPage = i;
        numbers << P->GetLogicalPageNo();
        totals << P->GetLogicalTotalPages();
    }
    EXPECT_EQ(numbers, (QList<int>{1, 2, 3, 1, 2}));
    EXPECT_EQ(totals, (QList<int>{3, 3, 3, 2, 2}));
    // Without elements: the page index from the first page, the engine's total.
    P->CurPage = 9;
    P->FirstPage = 2;
    E.Total = 12;
    EXPECT_EQ(P->GetLogicalPageNo(), 8);
    EXPECT_EQ(P->GetLogicalTotalPages(), 10);
    P->Finish();
}

TEST_F(PreviewPagesTest, PageDimensionsFollowTheSourcePage)
{
    P->Initialize();
    P->AddSourcePage(Page1);
    P->BeginPass();
    P->AddPage(Page1);
    EXPECT_EQ(P->GetPageSize(0), QPoint(qRound(210 * fr01cm), qRound(297 * fr01cm)));
    P->UpdatePageDimensions(Page1, 500, 2000);
    P->Finish();
    EXPECT_EQ(P->GetPageSize(0), QPoint(500, 2000));
    TfrxReportPage *page = P->GetPage(0);
    EXPECT_EQ(page->PaperSize(), 256);
    EXPECT_NEAR(page->PaperHeight(), 2000 / fr01cm, 1e-6);
    EXPECT_EQ(page->Name(), u"Page1"_s);
    EXPECT_EQ(P->GetPageSize(5), QPoint(0, 0));
}

TEST_F(PreviewPagesTest, AfterClearTheTemplatesAreStoredWholeUntilCopiedAgain)
{
    Prepare(1, 1);
    P->Clear();
    // The templates still name copies that went with Clear: those are
    // never used, the objects are stored by class.
    E.IsRunning = true;
    P->AddPage(Page1);
    AddRow(u"after clear"_s, 10);
    EXPECT_EQ(P->PageItem(0)->Name(), u"page-1"_s);
    EXPECT_EQ(P->PageItem(0)->Items(0)->Name(), u"TfrxMasterData"_s);
    P->Finish();
    E.IsRunning = false;
    EXPECT_EQ(MemoTexts(0), QStringList{u"after clear"_s});
    EXPECT_TRUE(R.Errors().join(u'\n').contains(u"names no source page"_s));
    // A new preparation links them again.
    P->Clear();
    Prepare(1, 1);
    EXPECT_EQ(P->PageItem(0)->Items(1)->Name(), u"b2"_s);
}
