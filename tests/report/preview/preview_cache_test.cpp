// Rebuilding pages: the parsed source properties give what reading the
// text gives, the page cache, and the file cache with pages moved out to a
// temporary file and visited again.

#include "platform/frxCanvasQt.h"
#include "report/model/frxXMLSerializer.h"
#include "report/views/frxViews.h"
#include "tests/report/preview/preview_fixture.h"

using namespace Qt::StringLiterals;

namespace {

TfrxXMLItem *pagesSection(TfrxPreviewPages *p)
{
    return p->Document()->Root()->FindItem(u"previewpages"_s);
}

// The object's stored properties as one text (its class first).
QString propsOf(TfrxComponent *c)
{
    TfrxXMLSerializer s;
    return s.WriteComponentStr(c);
}

// Every object of a rebuilt page with its class and stored properties, then
// what drawing the page (as the PDF export does) puts on a canvas.
QStringList pageSnapshot(TfrxPreviewPages *P, int index)
{
    QStringList r;
    TfrxReportPage *page = P->GetPage(index);
    if (!page)
        return r;
    r << propsOf(page);
    for (TfrxComponent *c : page->AllObjects()) {
        r << u"%1/%2: %3"_s.arg(c->Parent() ? c->Parent()->Name() : QString(), c->Name(), propsOf(c));
        if (auto *m = frx_cast<TfrxCustomMemoView>(c))
            r << u"  pages %1 copy %2 scale %3"_s.arg(m->TotalPages()).arg(m->CopyNo()).arg(m->PrintScale());
    }
    TfrxRecordingCanvas canvas(600, 600, nullptr, TfrxCanvasKind::Printer);
    P->DrawPage(index, &canvas, 6.25, 6.25, 0, 0);
    for (const TfrxTextRecord &t : canvas.Texts())
        r << u"  text %1 at %2,%3 colour %4"_s.arg(t.Text).arg(t.Origin.x()).arg(t.Origin.y()).arg(t.Font.Color);
    for (const TfrxShapeRecord &sh : canvas.Shapes())
        r << u"  %1 %2,%3 %4x%5"_s.arg(sh.Op).arg(sh.Bounds.x()).arg(sh.Bounds.y()).arg(sh.Bounds.width()).arg(sh.Bounds.height());
    return r;
}

} // namespace

TEST_F(PreviewPagesTest, RebuiltObjectsGetWhatReadingTheirTextGives)
{
    // Objects whose properties reach into sub-objects, among them fills that
    // change class with FillType, formats, highlights and frame lines.
    Band->SetFillType(ftGradient);
    Memo->Frame()->SetTyp(15);
    Memo->Frame()->SetWidth(2.5);
    Memo->Frame()->Line(ftBottom)->SetColor(clNavy);
    Memo->SetHAlign(haCenter);
    Memo->SetRotation(90);
    Memo->SetFillType(ftGlass);
    Memo->DisplayFormat()->FormatStr = u"%2.2f"_s;
    Memo->Highlight()->Condition = u"Value > 0"_s;
    Memo->Highlight()->Font()->SetColor(clNavy);
    Memo->Hyperlink()->Kind = hkAnchor;
    Memo->Hyperlink()->Value = u"x"_s;
    Memo->SetTagStr(u"tag <&> \"q\""_s);
    auto *shape = new TfrxShapeView(Band);
    shape->SetName(u"Shape1"_s);
    shape->SetBounds(210, 2, 30, 15);
    shape->SetShape(skEllipse);
    auto *line = new TfrxLineView(Band);
    line->SetName(u"Line1"_s);
    line->SetBounds(0, 19, 300, 0);
    line->SetArrowEnd(true);
    auto *pic = new TfrxPictureView(Band);
    pic->SetName(u"Picture1"_s);
    pic->SetBounds(250, 0, 40, 20);
    pic->SetPicture([] {
        TfrxPicture p;
        p.SetBytes(TfrxGraphicKind::Png, frxTestPng(qRgb(200, 10, 10)));
        return p;
    }());
    pic->SetCenter(true);

    Prepare(2, 3);

    TfrxReportPage reference(nullptr);
    TfrxXMLSerializer s;
    s.SetOwner(&reference);
    TfrxReportPage *built = P->GetPage(1);
    TfrxXMLItem *page = P->PageItem(1);
    int compared = 0;
    for (int i = 0; i < page->Count(); ++i) {
        TfrxXMLItem *bandItem = page->Items(i);
        QList<std::pair<TfrxXMLItem *, TfrxComponent *>> items{{bandItem, built->Objects()[i]}};
        for (int k = 0; k < bandItem->Count(); ++k)
            items.append({bandItem->Items(k), built->Objects()[i]->Objects()[k]});
        for (auto [item, rebuilt] : items) {
            TfrxComponent *source = P->GetObject(item->Name());
            ASSERT_NE(source, nullptr) << item->Name().toStdString();
            TfrxComponent *ref = s.ReadComponentStr(&reference, propsOf(source) + u' ' + item->Text(), true);
            ASSERT_NE(ref, nullptr);
            if (auto *rp = frx_cast<TfrxPictureView>(ref))
                P->PictureCache().GetPicture(rp);
            if (frx_cast<TfrxBand>(ref)) // a rebuilt page sizes its bands to the printable width
                ref->SetWidth(rebuilt->Width());
            EXPECT_EQ(propsOf(rebuilt), propsOf(ref)) << item->Name().toStdString();
            ++compared;
        }
    }
    EXPECT_EQ(compared, 1 + 3 * 5);
    EXPECT_TRUE(s.Errors().isEmpty()) << s.Errors().join(u'\n').toStdString();
    // The picture came back from the cache, stored once for all rows.
    auto *rebuiltPic = frx_cast<TfrxPictureView>(built->FindObject(u"Picture1"_s));
    ASSERT_NE(rebuiltPic, nullptr);
    EXPECT_EQ(rebuiltPic->Picture().Bytes(), pic->Picture().Bytes());
    EXPECT_EQ(P->PictureCache().Count(), 1);
}

TEST_F(PreviewPagesTest, RebuiltTextsComeFromTheRowOrElseFromTheSource)
{
    // A row's text is among its differences unless it equals the source's;
    // other attributes may hold text that looks like a text attribute.
    const struct
    {
        QString Text, Tag;
    } rows[] = {{u"row text"_s, QString()},
                {u"design text"_s, QString()},
                {u"design text"_s, u"a Text="_s},
                {u"design text"_s, u" Text=\"x\""_s},
                {u"design text"_s, u"a u="_s},
                {u"design text"_s, u"x=\" u=\"y"_s},
                {QString(), QString()},
                {u"two\r\nlines"_s, u"Text="_s}};
    E.IsRunning = true;
    P->Initialize();
    P->AddSourcePage(Page1);
    P->BeginPass();
    P->AddPage(Page1);
    int top = 40;
    for (const auto &row : rows) {
        Memo->SetTagStr(row.Tag);
        AddRow(row.Text, top += 20);
    }
    Memo->SetTagStr(QString());
    P->Finish();
    E.IsRunning = false;

    QStringList want;
    for (const auto &row : rows)
        want << row.Text;
    EXPECT_EQ(MemoTexts(0), want);
    TfrxReportPage *page = P->GetPage(0);
    ASSERT_NE(page, nullptr);
    int k = 0;
    for (TfrxComponent *c : page->AllObjects()) {
        if (auto *m = frx_cast<TfrxCustomMemoView>(c)) {
            EXPECT_EQ(m->TagStr(), rows[k++].Tag);
        }
    }
}

TEST_F(PreviewPagesTest, PageCacheKeepsTheMostRecentPagesAndNeverRebuildsThem)
{
    Prepare(4, 1);
    R.PreviewOptions()->PagesInCache = 2;
    TfrxReportPage *p0 = P->GetPage(0);
    P->GetPage(1);
    P->GetPage(2); // the third page pushes the first out
    EXPECT_EQ(P->RebuildCount(), 3);
    EXPECT_EQ(P->CachedPages(), (QList<int>{2, 1}));
    TfrxReportPage *p1 = P->GetPage(1);
    EXPECT_EQ(P->GetPage(1), p1);
    EXPECT_EQ(P->RebuildCount(), 3) << "a cached page is never rebuilt";
    EXPECT_EQ(P->CachedPages(), (QList<int>{1, 2}));
    EXPECT_NE(P->GetPage(0), nullptr);
    EXPECT_EQ(P->RebuildCount(), 4);
    EXPECT_EQ(P->CachedPages(), (QList<int>{0, 1}));
    (void)p0;

    // One page leaves per page built.
    R.PreviewOptions()->PagesInCache = 0;
    P->GetPage(3);
    EXPECT_EQ(P->CachedPages(), (QList<int>{3, 0}));
    EXPECT_EQ(MemoTexts(2), QStringList{u"3.1"_s});
    EXPECT_EQ(P->CachedPages(), (QList<int>{2, 3}));

    // While the engine runs, every call builds the page anew.
    E.IsRunning = true;
    const qint64 before = P->RebuildCount();
    P->GetPage(2);
    P->GetPage(2);
    EXPECT_EQ(P->RebuildCount(), before + 2);
    E.IsRunning = false;
    EXPECT_EQ(P->GetPage(-1), nullptr);
    EXPECT_EQ(P->GetPage(4), nullptr);
}

TEST_F(PreviewPagesTest, AReleasedPageLeavesTheCacheAndIsRebuiltWhenAskedFor)
{
    Prepare(4, 1);
    R.EngineOptions()->UseFileCache = true;
    R.EngineOptions()->MaxMemSize = 1000; // nothing leaves while preparing
    R.EngineOptions()->TempDir = Dir.path();
    P->GetPage(0);
    P->GetPage(3);
    P->GetPage(2);
    EXPECT_EQ(P->RebuildCount(), 3);
    P->ReleasePage(3);
    P->ReleasePage(1); // not cached: nothing happens
    EXPECT_EQ(P->CachedPages(), (QList<int>{2, 0}));
    // The released page's element went to the file cache, as an evicted one does.
    EXPECT_FALSE(P->Document()->Root()->FindItem(u"previewpages"_s)->Items(3)->Loaded());
    EXPECT_EQ(MemoTexts(3), QStringList{u"4.1"_s});
    EXPECT_EQ(P->RebuildCount(), 4);
    EXPECT_EQ(P->CachedPages(), (QList<int>{3, 2, 0}));
}

// A walk over the pages (an export) lets go of each page once drawn; the
// next page built from the same source page takes over its objects. Whatever
// the rows before, every page must come out as a page built from nothing:
// the same objects with the same properties, drawn the same.
TEST_F(PreviewPagesTest, PagesBuiltAfterAReleasedOneAreWhatABuildFromNothingGives)
{
    struct TRow
    {
        QString Text;
        TColor Color = clNone;       // the memo's fill at print time (not a place or a text)
        TColor FontColor = clBlack;  // its font's colour likewise
        double BandHeight = 20;
    };
    const QList<QList<TRow>> pages = {
        {{u"1.1"_s}, {u"1.2"_s}, {u"1.3"_s}},
        {{u"2.1"_s, clYellow}, {u"2.2 of [TotalPages#]"_s}},        // a fill; a macro drawing replaces
        {{u"3.1"_s, clNone, clBlack, 35}, {u"3.2"_s}, {u"3.3"_s}, {u"3.4"_s}}, // a taller band; more rows
        {{u"4.1"_s, clNone, clRed}, {u"4.2"_s}},                     // a font colour
        {{u"5.1"_s}, {u"5.2"_s}, {u"5.3"_s}},
        {},                                                          // the header alone
        {{u"7.1"_s}},
    };
    E.IsRunning = true;
    P->Initialize();
    P->AddSourcePage(Page1);
    P->BeginPass();
    for (const QList<TRow> &rows : pages) {
        P->AddPage(Page1);
        P->AddObject(Header);
        int top = 40;
        for (const TRow &row : rows) {
            Memo->SetColor(row.Color);
            Memo->Font()->SetColor(row.FontColor);
            Band->SetHeight(row.BandHeight);
            AddRow(row.Text, top += 40);
        }
        Memo->SetColor(clNone);
        Memo->Font()->SetColor(clBlack);
        Band->SetHeight(20);
    }
    P->Finish();
    E.IsRunning = false;
    ASSERT_EQ(P->GetCount(), int(pages.size()));

    auto snapshot = [&](int index) { return pageSnapshot(P, index); };

    // From nothing: with the file cache on, a page let go is dropped.
    R.EngineOptions()->UseFileCache = true;
    R.EngineOptions()->MaxMemSize = 1000;
    R.EngineOptions()->TempDir = Dir.path();
    QList<QStringList> fresh;
    for (int i = 0; i < P->GetCount(); ++i) {
        fresh << snapshot(i);
        P->ReleasePage(i);
    }
    R.EngineOptions()->UseFileCache = false;

    // Forwards, backwards and each page twice: every page follows others.
    QList<int> order;
    for (int i = 0; i < P->GetCount(); ++i)
        order << i;
    for (int i = P->GetCount() - 1; i >= 0; --i)
        order << i << i;
    const qint64 rebuilt = P->RebuildCount();
    TfrxReportPage *last = nullptr;
    int taken = 0;
    for (const int i : order) {
        SCOPED_TRACE(u"page %1"_s.arg(i + 1).toStdString());
        const QStringList got = snapshot(i);
        EXPECT_EQ(got, fresh[i]);
        taken += P->GetPage(i) == last;
        last = P->GetPage(i);
        P->ReleasePage(i);
        EXPECT_EQ(P->CachedPages(), QList<int>());
    }
    EXPECT_EQ(P->RebuildCount(), rebuilt + order.size());
    EXPECT_EQ(taken, order.size() - 1); // each page after the first took over the one before
    EXPECT_TRUE(R.Errors().isEmpty()) << R.Errors().join(u'\n').toStdString();
}

TEST_F(PreviewPagesTest, FileCacheMovesPagesOutAndEveryOperationLoadsThemFirst)
{
    R.EngineOptions()->UseFileCache = true;
    R.EngineOptions()->MaxMemSize = 0; // any growth moves the finished pages out
    R.EngineOptions()->TempDir = Dir.path();
    R.PreviewOptions()->PagesInCache = 1;

    E.IsRunning = true;
    P->Initialize();
    P->AddSourcePage(Page1);
    P->BeginPass();
    for (int p = 1; p <= 6; ++p) {
        P->AddPage(Page1);
        for (int r = 1; r <= 2; ++r)
            AddRow(u"%1.%2"_s.arg(p).arg(r), 40 + 20 * r);
    }
    TfrxXMLItem *pages = pagesSection(P);
    EXPECT_FALSE(pages->Items(2)->Loaded()) << "a finished page went out to the temporary file";
    EXPECT_FALSE(P->Document()->TempFileName().isEmpty());
    EXPECT_TRUE(pages->Items(0)->Loaded()) << "the first two pages always stay";

    // The engine goes back to an earlier page (a subreport, a column):
    // what it adds and asks there sees the page's objects.
    P->CurPage = 2;
    EXPECT_DOUBLE_EQ(P->GetLastY(), 100);
    EXPECT_TRUE(P->BandExists(Band));
    EXPECT_EQ(P->GetCurPosition(), 2);
    AddRow(u"3.3"_s, 120);
    P->CurPage = 3;
    const int mark = P->GetCurPosition();
    AddRow(u"4.3"_s, 120);
    P->CutObjects(mark);
    P->CurPage = 5;
    P->AddPage(Page1); // unloads again
    P->CurPage = 4;
    P->PasteObjects(0, 40);
    P->Finish();
    E.IsRunning = false;

    const QList<QStringList> expected = {
        {u"1.1"_s, u"1.2"_s}, {u"2.1"_s, u"2.2"_s}, {u"3.1"_s, u"3.2"_s, u"3.3"_s}, {u"4.1"_s, u"4.2"_s},
        {u"5.1"_s, u"5.2"_s, u"4.3"_s}, {u"6.1"_s, u"6.2"_s}, {},
    };
    // Twice round with a cache of one page: each page leaves memory when the
    // next is shown and comes back whole.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < P->GetCount(); ++i)
            EXPECT_EQ(MemoTexts(i), expected[i]) << "page " << i + 1 << ", round " << round + 1;
    int outOfMemory = 0;
    for (int i = 0; i < pages->Count(); ++i)
        outOfMemory += pages->Items(i)->Loaded() ? 0 : 1;
    EXPECT_GE(outOfMemory, 3);

    // Saved, the pages out of memory are written from the temporary file.
    const QString file = Dir.filePath(u"cached.fp3"_s);
    P->SaveToFile(file);
    TfrxReport other;
    auto *loaded = dynamic_cast<TfrxPreviewPages *>(other.PreviewPages());
    ASSERT_TRUE(loaded->LoadFromFile(file));
    for (int i = 0; i < loaded->GetCount(); ++i) {
        QStringList texts;
        for (TfrxComponent *c : loaded->GetPage(i)->AllObjects())
            if (auto *m = frx_cast<TfrxCustomMemoView>(c))
                texts << m->Text().trimmed();
        EXPECT_EQ(texts, expected[i]) << "loaded page " << i + 1;
    }
}

TEST_F(PreviewPagesTest, WithoutTheFileCacheNothingLeavesMemory)
{
    R.EngineOptions()->UseFileCache = false;
    R.EngineOptions()->MaxMemSize = 0;
    R.PreviewOptions()->PagesInCache = 1;
    Prepare(5, 3);
    for (int i = 0; i < P->GetCount(); ++i)
        P->GetPage(i);
    TfrxXMLItem *pages = pagesSection(P);
    for (int i = 0; i < pages->Count(); ++i)
        EXPECT_TRUE(pages->Items(i)->Loaded());
    EXPECT_TRUE(P->Document()->TempFileName().isEmpty());
}
