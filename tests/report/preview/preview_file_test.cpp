// Prepared report files: a fixture written by hand, save/load/save round
// trips, the compressor hook, saving that keeps the old file on failure,
// malformed content, and the page editing operations.

#include <QDir>
#include <QFile>

#include "platform/frxCanvasQt.h"
#include "report/model/frxXMLSerializer.h"
#include "tests/report/preview/preview_fixture.h"
#include "tests/support/frxTestFiles.h"

using namespace Qt::StringLiterals;

namespace {

// The XML declaration the fixture puts before the root element; the round-trip test expects the
// saver to write it too, followed by CRLF, the root element and another CRLF.
const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>";

// A prepared report written by hand: a dictionary entry m1 for
// Page0.Memo1, page elements page0 (the third one unloadable), logical page
// numbers, an outline, an anchor and one cached picture.
QByteArray fixture(const QByteArray &pagesPart = QByteArray(), const QByteArray &dictionaryPart = QByteArray(),
                   const QByteArray &picturePart = QByteArray(), const QByteArray &sourcePart = QByteArray())
{
    // The single cached picture, as upper-case hex of a PNG of one colour; the first test compares
    // the loaded picture with a second frxTestPng call, so the colour here and there must match.
    const QByteArray png = frxTestPng(qRgb(0, 128, 255)).toHex().toUpper();
    // A null part keeps the default and a non-null part replaces it, even when empty: the case
    // table passes {} (null) to keep a default and "" to get an empty dictionary element.
    // sourcePart goes inside the source page, after the master data band. In the default pages,
    // page one holds a memo and a picture whose ImageIndex 1 selects the one cache item, and only
    // page three carries ld="0". The logical numbers make pages one and two "1 of 2" and "2 of 2",
    // and page three "1 of 1".
    QByteArray x = kHeader + "\r\n<preparedreport>"
        "<report><TfrxReport DotMatrixReport=\"0\" PreviewOptions.OutlineVisible=\"1\" "
        "PreviewOptions.OutlineWidth=\"150\" ReportOptions.Name=\"Fixture &#38; Co\"/></report>"
        "<sourcepages><TfrxReportPage PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" LeftMargin=\"10\" "
        "RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">"
        "<TfrxMasterData Name=\"MasterData1\" Height=\"20\">"
        "<TfrxMemoView Name=\"Memo1\" Width=\"200\" Height=\"18\" Font.Name=\"Liberation Sans\"/>"
        "<TfrxPictureView Name=\"Picture1\" Left=\"210\" Width=\"40\" Height=\"20\"/>"
        "</TfrxMasterData>" + sourcePart + "</TfrxReportPage></sourcepages>"
        "<dictionary>" + (dictionaryPart.isNull() ? QByteArray("<b1 name=\"Page0.MasterData1\"/><m1 name=\"Page0.Memo1\"/>"
                                                               "<p1 name=\"Page0.Picture1\"/>")
                                                   : dictionaryPart) + "</dictionary>"
        "<picturecache>" + (picturePart.isNull() ? "<item stream=\"" + png + "\"/>" : picturePart) + "</picturecache>"
        "<previewpages>" + (pagesPart.isNull() ? QByteArray("<page0><b1 t=\"0\"><m1 u=\"first\"/><p1 ImageIndex=\"1\"/></b1></page0>"
                                                            "<page0><b1 t=\"0\"><m1 u=\"second\"/></b1></page0>"
                                                            "<page0 ld=\"0\"><b1 t=\"20\"><m1 u=\"third\"/></b1></page0>")
                                               : pagesPart) + "</previewpages>"
        "<outline><item text=\"Chapter\" page=\"2\" top=\"20\"><item text=\"Inner\" page=\"2\" top=\"30\"/></item></outline>"
        "<anchors><item text=\"Start\" page=\"1\" top=\"5\"/></anchors>"
        "<logicalpagenumbers><page n=\"1\" t=\"2\"/><page n=\"2\" t=\"2\"/><page n=\"1\" t=\"1\"/></logicalpagenumbers>"
        "</preparedreport>";
    return x;
}

// A report whose store has loaded the bytes (as a file, with partial loading).
struct TLoaded
{
    // Declared before Pages, so it is built first; Pages points into it.
    TfrxReport Report;
    // The report's own store, cast to the concrete class whose loading and saving the tests call.
    TfrxPreviewPages *Pages = nullptr;
    explicit TLoaded(const QString &file)
    {
        // Silent mode is set before loading, and the tests read load problems from
        // Report.Errors().
        Report.EngineOptions()->NewSilentMode = simSilent;
        Pages = dynamic_cast<TfrxPreviewPages *>(Report.PreviewPages());
        // The true argument asks for partial loading, which the first test checks by finding the
        // third page element not yet Loaded.
        Pages->LoadFromFile(file, true);
    }
};

// Same as the fixture's MemoTexts but for any store, such as a freshly loaded one. It gives an
// empty list when GetPage returns null. Texts are trimmed, so surrounding whitespace plays no part
// in comparisons.
QStringList memoTexts(TfrxPreviewPages *p, int index)
{
    QStringList r;
    if (TfrxReportPage *page = p->GetPage(index))
        for (TfrxComponent *c : page->AllObjects())
            if (auto *m = frx_cast<TfrxCustomMemoView>(c))
                r << m->Text().trimmed();
    return r;
}

// Every page rebuilt and drawn, every outline item read: what a preview does.
void useEverything(TfrxPreviewPages *p)
{
    // Asks each page's size and draws it at a quarter scale into a small image canvas. The
    // malformed-content test calls this after every load, so whatever a damaged file leaves behind
    // must survive being rebuilt and drawn.
    for (int i = 0; i < p->GetCount(); ++i) {
        p->GetPageSize(i);
        TfrxImageCanvas canvas(200, 300);
        p->DrawPage(i, &canvas, 0.25, 0.25, 0, 0);
    }
    TfrxCustomOutline *o = p->Outline();
    // Back to the top level first, so GetCount and GetItem see the root items whatever level an
    // earlier caller left the outline at.
    o->LevelRoot();
    for (int i = 0; i < o->GetCount(); ++i) {
        QString text;
        int page = 0, top = 0;
        o->GetItem(i, text, page, top);
    }
}

// A compressor of our own: a magic word and qCompress'd bytes.
class TTestCompressor : public TfrxCustomCompressor
{
public:
    // The buffer is opened once, for reading and writing, because the store writes plain bytes
    // into Stream() before Compress and reads them back after Decompress.
    TTestCompressor() { FData.open(QIODevice::ReadWrite); }
    QIODevice *Stream() override { return &FData; }
    bool Decompress(QIODevice *Source) override
    {
        const QByteArray all = Source->readAll();
        // Without the magic word the method declines and returns false; the compressor test shows
        // a plain file still loads in that case.
        if (!all.startsWith("FRXZ"))
            return false;
        const QByteArray plain = qUncompress(all.mid(4));
        // A body that qUncompress cannot unpack comes back empty and is turned into an error. The
        // store then reports "Stream decompress error" and keeps no pages.
        if (plain.isEmpty())
            throw EfrxError(u"broken"_s);
        FData.buffer() = plain;
        return true;
    }
    void Compress(QIODevice *Dest) override
    {
        // The throw comes before anything is written to Dest, which the failed-save test relies on
        // to check that the old file is untouched.
        if (FailOnCompress)
            throw EfrxError(u"disk full"_s);
        Dest->write("FRXZ" + qCompress(FData.buffer()));
    }
    // Static, so that a test can switch it before the store creates its compressor through the
    // factory. The guard resets it, so a failing test does not leave it set for the next one.
    static inline bool FailOnCompress = false;

private:
    QBuffer FData;
};

// Installs a factory that makes TTestCompressor objects for as long as the guard lives, and keeps
// the factory it replaced.
struct TCompressorGuard
{
    TfrxCompressorFactory Saved;
    TCompressorGuard() { Saved = frxSetCompressorClass([] { return std::make_unique<TTestCompressor>(); }); }
    ~TCompressorGuard()
    {
        // Restores the earlier factory on every way out of the test, including a failed assertion.
        frxSetCompressorClass(Saved);
        TTestCompressor::FailOnCompress = false;
    }
};

} // namespace

TEST_F(PreviewPagesTest, AFileWrittenByHandLoadsAndSavesAsWritten)
{
    const QString file = Dir.filePath(u"fixture.fp3"_s);
    frxWriteFile(file, fixture());
    TLoaded l(file);
    TfrxPreviewPages *p = l.Pages;
    EXPECT_TRUE(l.Report.Errors().isEmpty()) << l.Report.Errors().join(u'\n').toStdString();
    ASSERT_EQ(p->GetCount(), 3);
    EXPECT_EQ(l.Report.PreviewOptions()->OutlineWidth, 150);
    EXPECT_TRUE(l.Report.PreviewOptions()->OutlineVisible);
    // The character reference in ReportOptions.Name is decoded into a plain ampersand.
    EXPECT_EQ(l.Report.ReportOptions()->Name, u"Fixture & Co"_s);
    // The third page stays in the file until it is asked for.
    TfrxXMLItem *pages = p->Document()->Root()->FindItem(u"previewpages"_s);
    // Items(2) is the third page element. Loading was partial and no page has been asked for yet,
    // so it is still unparsed.
    EXPECT_FALSE(pages->Items(2)->Loaded());
    EXPECT_EQ(memoTexts(p, 0), QStringList{u"first"_s});
    // Asking for the third page parses it on demand from the file.
    EXPECT_EQ(memoTexts(p, 2), QStringList{u"third"_s});
    auto *pic = frx_cast<TfrxPictureView>(p->GetPage(0)->FindObject(u"Picture1"_s));
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->Picture().Bytes(), frxTestPng(qRgb(0, 128, 255)));
    // The prepared p1 element sets only ImageIndex. Left comes from the source object
    // Page0.Picture1, which the dictionary names for the alias p1.
    EXPECT_DOUBLE_EQ(pic->Left(), 210);
    // The t attribute of the band element on page three becomes the band's Top, 20.
    EXPECT_DOUBLE_EQ(p->GetPage(2)->Objects()[0]->Top(), 20);
    // Page two has no size of its own. Its size is the source page's paper size in millimetres,
    // 210 by 297, times fr01cm and rounded.
    EXPECT_EQ(p->GetPageSize(1), QPoint(qRound(210 * fr01cm), qRound(297 * fr01cm)));
    // Looked up as "start" while the file says "Start". The file's page="1" comes back as 2, so
    // the stored number counts from zero and the answer from one.
    EXPECT_EQ(p->GetAnchorPage(u"start"_s), 2);
    p->CurPage = 1;
    // CurPage 1 is the second page, and the second logicalpagenumbers entry gives n="2" t="2".
    EXPECT_EQ(p->GetLogicalPageNo(), 2);
    EXPECT_EQ(p->GetLogicalTotalPages(), 2);

    const QString out = Dir.filePath(u"out.fp3"_s);
    p->SaveToFile(out);
    const QByteArray saved = frxReadFile(out);
    // The saver writes CRLF after the XML declaration and again after the opening root tag.
    EXPECT_TRUE(saved.startsWith(kHeader + "\r\n<preparedreport>\r\n"));
    EXPECT_TRUE(saved.contains("<m1 name=\"Page0.Memo1\"/>"));
    EXPECT_TRUE(saved.contains("<page0 ld=\"0\">"));
    // Pages one and three were rebuilt above, yet ld="0" appears once, on the element that carried
    // it when read.
    EXPECT_EQ(saved.count("ld=\"0\""), 1);
    // The cached picture is written back as the hex stream attribute it was read from.
    EXPECT_TRUE(saved.contains("<item stream=\"89504E47"));
    // The third page's own logical numbering, "1 of 1", survives the round trip.
    EXPECT_TRUE(saved.contains("<page n=\"1\" t=\"1\"/>"));
}

TEST_F(PreviewPagesTest, SaveLoadSaveGivesTheSameBytes)
{
    // A picture on the band, beside the memo. It gets a new colour on each page, so every page
    // adds a picture of its own to the cache.
    auto *pic = new TfrxPictureView(Band);
    pic->SetName(u"Picture1"_s);
    pic->SetBounds(250, 0, 40, 20);
    // The fixture's engine reports Running() from this flag, and the store reads it while pages
    // are being added.
    E.IsRunning = true;
    P->Initialize();
    P->AddSourcePage(Page1);
    P->BeginPass();
    for (int p = 1; p <= 5; ++p) {
        P->AddPage(Page1);
        P->Outline()->LevelRoot();
        // Outline texts with quotes, angle brackets, an ampersand and Cyrillic letters check that
        // escaping and UTF-8 survive save, load and save.
        P->Outline()->AddItem(u"Page \"%1\" <&>"_s.arg(p), 0);
        P->Outline()->AddItem(u"Страница %1"_s.arg(p), 10);
        P->Outline()->LevelUp();
        P->Outline()->LevelUp();
        // CurY is what the store reads as the anchor's position, so anchors get the fractional
        // tops 12.5, 25 and so on up to 62.5.
        E.Y = 12.5 * p;
        P->AddAnchor(u"a%1"_s.arg(p));
        TfrxPicture picture;
        // A different red value per page makes five distinct pictures, which is why five cache
        // items are expected below.
        picture.SetBytes(TfrxGraphicKind::Png, frxTestPng(qRgb(10 * p, 0, 0)));
        pic->SetPicture(picture);
        // The row texts hold XML special characters and a CRLF, and the fractional tops 60.25,
        // 80.5 and 100.75 test that numbers are written back exactly.
        for (int r = 1; r <= 3; ++r)
            AddRow(u"%1.%2 \"quoted\" & <tagged>\r\nsecond line"_s.arg(p).arg(r), 40 + 20.25 * r);
    }
    // A memo built at run time with no parent, attached to the band afterwards, stored once with
    // the band on the last page and then deleted. The stored copy must not depend on the live
    // object.
    auto *made = new TfrxMemoView(nullptr);
    made->SetText(u"run-time object"_s);
    made->SetParent(Band);
    P->AddObject(Band);
    delete made;
    P->Finish();
    E.IsRunning = false;
    // A page changed in the preview is kept whole.
    TfrxReportPage *page = P->GetPage(3);
    frx_cast<TfrxMemoView>(page->FindObject(u"Memo1"_s))->SetText(u"edited"_s);
    // Page index 3 is the fourth page. After ModifyPage it is stored from the edited page object,
    // not from the dictionary form.
    P->ModifyPage(3, page);

    const QString a = Dir.filePath(u"a.fp3"_s), b = Dir.filePath(u"b.fp3"_s);
    P->SaveToFile(a);
    // Partial loading, so the second save writes pages that were never parsed next to pages that
    // were.
    TLoaded l(a);
    EXPECT_TRUE(l.Report.Errors().isEmpty()) << l.Report.Errors().join(u'\n').toStdString();
    l.Pages->SaveToFile(b);
    const QByteArray first = frxReadFile(a);
    // The second save must reproduce the first byte for byte, including the whole edited page and
    // the escaped texts.
    EXPECT_EQ(frxReadFile(b), first);
    // Five pages, each with its own colour, give exactly five cache items.
    EXPECT_EQ(first.count("<item stream="), 5);
    // The pages themselves come back alike.
    for (int i = 0; i < P->GetCount(); ++i)
        EXPECT_EQ(memoTexts(l.Pages, i), MemoTexts(i)) << "page " << i + 1;
    // On the edited fourth page only the first memo changed, from "4.1"; rows 2 and 3 keep their
    // text with the CRLF intact.
    EXPECT_EQ(memoTexts(l.Pages, 3), (QStringList{u"edited"_s, u"4.2 \"quoted\" & <tagged>\r\nsecond line"_s,
                                                  u"4.3 \"quoted\" & <tagged>\r\nsecond line"_s}));
    // Saving again after rebuilding every page changes nothing either.
    l.Pages->SaveToFile(b);
    EXPECT_EQ(frxReadFile(b), first);
}

TEST_F(PreviewPagesTest, TheCompressorHookWrapsTheFile)
{
    // Every save and load in this test goes through TTestCompressor until the guard is destroyed.
    TCompressorGuard guard;
    Prepare(3, 2);
    // With Compressed set, the store saves through the compressor, so the bytes begin with its
    // magic word.
    R.ReportOptions()->Compressed = true;
    const QByteArray packed = Saved();
    EXPECT_TRUE(packed.startsWith("FRXZ"));

    TfrxReport other;
    other.EngineOptions()->NewSilentMode = simSilent;
    auto *p = dynamic_cast<TfrxPreviewPages *>(other.PreviewPages());
    QBuffer in;
    in.setData(packed);
    in.open(QIODevice::ReadOnly);
    // A fresh report's store recognises the magic word and loads the unpacked three pages.
    p->LoadFromStream(&in);
    EXPECT_EQ(p->GetCount(), 3);
    EXPECT_EQ(memoTexts(p, 2), (QStringList{u"3.1"_s, u"3.2"_s}));

    // A plain file still loads with a compressor installed.
    R.ReportOptions()->Compressed = false;
    QBuffer plain;
    plain.setData(Saved());
    plain.open(QIODevice::ReadOnly);
    // Decompress returns false for these bytes, which lack the magic word, and the store reads
    // them as they are.
    p->LoadFromStream(&plain);
    EXPECT_EQ(p->GetCount(), 3);

    // Data the compressor cannot unpack: the message, and nothing loaded.
    QBuffer broken;
    // The magic word is present but the rest is not qCompress output, so Decompress throws.
    broken.setData("FRXZ not compressed");
    broken.open(QIODevice::ReadOnly);
    p->LoadFromStream(&broken);
    // The three pages loaded before are gone; a failed load leaves the store empty rather than
    // keeping the old pages.
    EXPECT_EQ(p->GetCount(), 0);
    // Only one error line, so the two earlier loads into this report added none.
    EXPECT_EQ(other.Errors(), QStringList{u"Stream decompress error"_s});
}

TEST_F(PreviewPagesTest, AFailedSaveKeepsTheOldFile)
{
    TCompressorGuard guard;
    Prepare(2, 1);
    const QString file = Dir.filePath(u"report.fp3"_s);
    // The content is not a report; the test only checks that it is still there after the failed
    // save.
    frxWriteFile(file, "the old file");
    R.ReportOptions()->Compressed = true;
    TTestCompressor::FailOnCompress = true;
    // The compressor's exception reaches the caller of SaveToFile.
    EXPECT_THROW(P->SaveToFile(file), EfrxError);
    EXPECT_EQ(frxReadFile(file), QByteArray("the old file"));
    // No temporary or partly written file is left next to the target.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{u"report.fp3"_s}) << "no half-written file is left";

    TTestCompressor::FailOnCompress = false;
    // With the flag cleared, the same call replaces the old file with a compressed one.
    P->SaveToFile(file);
    EXPECT_TRUE(frxReadFile(file).startsWith("FRXZ"));
    // A folder that does not exist: an error naming the file.
    try {
        // The missing folder makes the save fail, and the error message must contain the file name
        // so the user can tell which file failed.
        P->SaveToFile(Dir.filePath(u"no/such/folder/x.fp3"_s));
        ADD_FAILURE() << "no error";
    } catch (const EfrxError &e) {
        EXPECT_TRUE(e.Message().contains(u"x.fp3"_s)) << e.Message().toStdString();
    }
}

TEST(PreviewPagesFile, MalformedContentIsSkippedWithAnErrorLine)
{
    // 600 nested band elements go past the nesting limit the loader enforces; that case expects no
    // pages at all.
    QByteArray deep;
    for (int i = 0; i < 600; ++i)
        deep += "<b1>";
    // Each case gives the bytes, a piece of one error line, the expected page count and the memo
    // texts of the first page. Dictionary faults keep three pages but drop memo m1, so page one
    // shows no text. Cases that replace the pages part leave one page, where a valid sibling shows
    // that the rest of the page still loads. Hex faults keep page one's text. The truncated file
    // is cut just after "<page" of the third page element. An empty dictionary leaves even b1
    // unknown.
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *error; // a part of one error line
        int pages;
        QStringList firstPageTexts;
    } cases[] = {
        {"a dictionary text too short", fixture({}, "<b1 name=\"Page0.MasterData1\"/><m1/>"), "holds no source name", 3, {}},
        {"a dictionary text without its closing quote", fixture({}, "<b1 name=\"Page0.MasterData1\"/><m1 name=\"Page0.Memo1/>"),
         "holds no source name", 3, {}},
        {"a bad source number", fixture({}, "<b1 name=\"Page0.MasterData1\"/><m1 name=\"Page7.Memo1\"/>"),
         "names no source page", 3, {}},
        {"a source number that is no number", fixture({}, "<b1 name=\"Page0.MasterData1\"/><m1 name=\"PageX.Memo1\"/>"),
         "names no source page", 3, {}},
        {"an object the source page lacks", fixture({}, "<b1 name=\"Page0.MasterData1\"/><m1 name=\"Page0.Memo9\"/>"),
         "has no object", 3, {}},
        {"a page of a source page that does not exist", fixture("<page7><b1><m1 u=\"kept\"/></b1></page7>"),
         "names no source page", 1, {u"kept"_s}},
        {"an alias missing from the dictionary", fixture("<page0><b1><m9 u=\"lost\"/><m1 u=\"kept\"/></b1></page0>"),
         "Cannot find class m9", 1, {u"kept"_s}},
        {"a bad number", fixture("<page0><b1 t=\"abc\"><m1 u=\"kept\" l=\"1,5,5\"/></b1></page0>"),
         "is not a valid floating point value", 1, {u"kept"_s}},
        {"odd hexadecimal", fixture({}, {}, "<item stream=\"ABC\"/>"), "odd number of digits", 3, {u"first"_s}},
        {"hexadecimal that is none", fixture({}, {}, "<item stream=\"ZZ\"/>"), "is left empty", 3, {u"first"_s}},
        {"a picture index out of range", fixture("<page0><b1><p1 ImageIndex=\"7\"/></b1></page0>"),
         "there is no picture 7", 1, {}},
        {"unknown classes", fixture("<page0><TfrxNoSuch u=\"x\"/><b1><m1 u=\"kept\"/></b1></page0>", {}, {},
                                    "<TfrxAlsoNot Name=\"Y\"/>"),
         "Cannot find class TfrxAlsoNot", 1, {u"kept"_s}},
        {"a report inside a page", fixture("<page0><TfrxReport/><TfrxReportPage/><b1><m1 u=\"kept\"/></b1></page0>"),
         "An object of class TfrxReport cannot stand on a prepared page", 1, {u"kept"_s}},
        {"deep nesting", fixture("<page0>" + deep + "</page0>"), "nested more than", 0, {}},
        {"a truncated file", fixture().left(fixture().indexOf("<page0 ld") + 5), "Invalid file format", 0, {}},
        {"another kind of file", kHeader + "<TfrxReport><TfrxReportPage Name=\"P\"/></TfrxReport>",
         "not a prepared report", 0, {}},
        {"no dictionary at all", fixture({}, ""), "Cannot find class b1", 3, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh silent report for each case, so errors and pages from one case cannot mix into
        // the next.
        TfrxReport report;
        report.EngineOptions()->NewSilentMode = simSilent;
        auto *p = dynamic_cast<TfrxPreviewPages *>(report.PreviewPages());
        QBuffer in;
        in.setData(c.bytes);
        in.open(QIODevice::ReadOnly);
        p->LoadFromStream(&in);
        EXPECT_EQ(p->GetCount(), c.pages);
        // The store must survive being rebuilt and drawn whatever a bad file left in it.
        useEverything(p);
        // With no pages there is no first page to read texts from.
        if (c.pages > 0) {
            EXPECT_EQ(memoTexts(p, 0), c.firstPageTexts);
        }
        const QString errors = report.Errors().join(u'\n');
        EXPECT_TRUE(errors.contains(QLatin1String(c.error))) << errors.toStdString();
    }
}

TEST(PreviewPagesFile, AFileChangesNothingOfTheReportButItsFourProperties)
{
    // Replaces the report element with one that sets script text, an event name and
    // DotMatrixReport="1" and holds a report page, followed by a second report element carrying
    // the original remaining attributes.
    const QByteArray hostile = QByteArray(fixture()).replace(
        "<report><TfrxReport DotMatrixReport=\"0\"",
        "<report><TfrxReport ScriptText.Text=\"ShowMessage(1)\" OnStartReport=\"Evil\" DotMatrixReport=\"1\">"
        "<TfrxReportPage Name=\"Injected\"/></TfrxReport><TfrxReport ");
    TfrxReport report;
    report.EngineOptions()->NewSilentMode = simSilent;
    // Snapshots taken before loading, compared afterwards to show that the file left them alone.
    const QStringList script = report.ScriptText();
    const int pagesBefore = report.PagesCount();
    auto *p = dynamic_cast<TfrxPreviewPages *>(report.PreviewPages());
    QBuffer in;
    in.setData(hostile);
    in.open(QIODevice::ReadOnly);
    p->LoadFromStream(&in);
    EXPECT_EQ(p->GetCount(), 3);
    // The first report element's DotMatrixReport="1" is applied.
    EXPECT_TRUE(report.DotMatrixReport());
    // The script text, the event name and the embedded page from the file are not taken over.
    EXPECT_EQ(report.ScriptText(), script);
    EXPECT_TRUE(report.OnStartReport.isEmpty());
    EXPECT_EQ(report.PagesCount(), pagesBefore);
    EXPECT_EQ(report.FindObject(u"Injected"_s), nullptr);
}

TEST_F(PreviewPagesTest, PagesAreAddedDeletedAndWrittenBackWhole)
{
    Prepare(3, 2);
    // Inserts a blank page at index 1, so the old second page moves to index 2.
    P->AddEmptyPage(1);
    ASSERT_EQ(P->GetCount(), 4);
    EXPECT_EQ(MemoTexts(1), QStringList());
    EXPECT_EQ(MemoTexts(2), (QStringList{u"2.1"_s, u"2.2"_s}));
    // Deleting index 1 removes the blank page and brings the old second page back to index 1.
    P->DeletePage(1);
    EXPECT_EQ(MemoTexts(1), (QStringList{u"2.1"_s, u"2.2"_s}));

    // Index 2 is now the third page, with rows "3.1" and "3.2". A memo added at top 500 lands
    // after them in tree order.
    TfrxReportPage *page = P->GetPage(2);
    auto *added = new TfrxMemoView(page);
    added->SetBounds(10, 500, 100, 20);
    added->SetText(u"added in the preview"_s);
    P->ModifyPage(2, page);
    TfrxXMLItem *item = P->PageItem(2);
    // The modified page's element is now stored whole under its class name instead of dictionary
    // aliases, and it is marked as not unloadable.
    EXPECT_EQ(item->Name(), u"TfrxReportPage"_s);
    EXPECT_FALSE(item->Unloadable());
    EXPECT_EQ(MemoTexts(2), (QStringList{u"3.1"_s, u"3.2"_s, u"added in the preview"_s}));
    // Objects added to a whole page are stored with their class, whole.
    E.IsRunning = true;
    // CurPage 2 sends the next AddRow to the modified third page while the engine is running
    // again.
    P->CurPage = 2;
    AddRow(u"3.3"_s, 200);
    P->Finish();
    E.IsRunning = false;
    // A band added to a whole page is appended as its own class element, not as a dictionary
    // alias.
    EXPECT_EQ(item->Items(item->Count() - 1)->Name(), u"TfrxMasterData"_s);
    EXPECT_EQ(MemoTexts(2).last(), u"3.3"_s);

    // The last page is never deleted.
    for (int i = 0; i < 5; ++i)
        P->DeletePage(0);
    EXPECT_EQ(P->GetCount(), 1);
}

TEST_F(PreviewPagesTest, AnotherReportsPagesAreAppendedWithAnchorsAndOutline)
{
    Prepare(2, 1);
    TfrxReport second;
    auto *page = new TfrxReportPage(&second);
    page->SetName(u"Page1"_s);
    auto *band = new TfrxMasterData(page);
    band->SetName(u"MasterData1"_s);
    band->SetHeight(30);
    auto *memo = new TfrxMemoView(band);
    memo->SetName(u"Memo1"_s);
    memo->SetBounds(0, 0, 50, 20);
    auto *p2 = dynamic_cast<TfrxPreviewPages *>(second.PreviewPages());
    // A separate engine for the second report's store; its IsRunning starts true.
    TfrxTestEngine e2;
    p2->SetEngine(&e2);
    p2->Initialize();
    p2->AddSourcePage(page);
    p2->BeginPass();
    for (int i = 0; i < 2; ++i) {
        p2->AddPage(page);
        memo->SetText(u"second %1"_s.arg(i + 1));
        band->SetTop(100);
        // Each page gets the band at top 100 with height 30, so the store's last y ends at 130.
        p2->AddObject(band);
        // The anchors of the second report sit at y 7 on their pages.
        e2.Y = 7;
        p2->AddAnchor(u"s%1"_s.arg(i + 1));
        p2->Outline()->LevelRoot();
        p2->Outline()->AddItem(u"Second %1"_s.arg(i + 1), 3);
        p2->Outline()->AddItem(u"child"_s, 4);
    }
    p2->Finish();
    e2.IsRunning = false;

    // Appends the second report's two pages after the three here, giving four, along with their
    // anchors and outline.
    P->AddFrom(&second);
    ASSERT_EQ(P->GetCount(), 4);
    EXPECT_EQ(MemoTexts(3), QStringList{u"second 2"_s});
    EXPECT_EQ(P->PageItem(2)->Name(), u"TfrxReportPage"_s);
    // Anchor s2 was on the second report's second page; shifted by the two pages already here, it
    // is on page 4 counting from one.
    EXPECT_EQ(P->GetAnchorPage(u"s2"_s), 4);
    TfrxCustomOutline *o = P->Outline();
    o->LevelRoot();
    // Only the appended report made outline items, so the two root items are "Second 1" and
    // "Second 2".
    ASSERT_EQ(o->GetCount(), 2);
    QString text;
    int pageNo = 0, top = 0;
    o->GetItem(1, text, pageNo, top);
    EXPECT_EQ(text, u"Second 2"_s);
    // "Second 2" was on the second report's page index 1; shifted by two pages it is on index 3.
    EXPECT_EQ(pageNo, 3);
    o->LevelDown(1);
    ASSERT_EQ(o->GetCount(), 1);
    o->GetItem(0, text, pageNo, top);
    // The child keeps its own top, 4, and is shifted to the same page index 3.
    EXPECT_EQ((QList<int>{pageNo, top}), (QList<int>{3, 4}));
    // The other report's last y carries over to an empty page here.
    P->AddPage(Page1);
    // The last y of the appended report, band top 100 plus height 30, is the last y of the new
    // empty page.
    EXPECT_DOUBLE_EQ(P->GetLastY(), 130);
}

TEST(PreviewPagesFile, PageNumbersAtTheEndOfTheirRangeStayThereWhenPagesAreAppended)
{
    // A file's anchor and outline may name any page; moving them by the pages
    // already present must not run past the largest number.
    const QByteArray far = QByteArray(fixture())
                               .replace("<item text=\"Start\" page=\"1\"", "<item text=\"Start\" page=\"2147483647\"")
                               .replace("<item text=\"Chapter\" page=\"2\"", "<item text=\"Chapter\" page=\"2147483647\"");
    // Loads bytes into the given report's store as a stream, with silent errors, and returns that
    // store.
    auto load = [](TfrxReport &report, const QByteArray &bytes) {
        report.EngineOptions()->NewSilentMode = simSilent;
        auto *p = dynamic_cast<TfrxPreviewPages *>(report.PreviewPages());
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        p->LoadFromStream(&in);
        return p;
    };
    TfrxReport first, second;
    TfrxPreviewPages *p = load(first, fixture());
    // The file's largest int page number comes back as the largest int; adding one to count from
    // one is capped there.
    EXPECT_EQ(load(second, far)->GetAnchorPage(u"Start"_s), 2147483647);
    p->AddFrom(&second);
    // Three pages from the fixture and three appended from the second report.
    ASSERT_EQ(p->GetCount(), 6);
    // Shifting by three would go past the largest int, so the stored attribute stays at its
    // maximum.
    EXPECT_EQ(p->FindAnchor(u"Start"_s)->Prop(u"page"_s), u"2147483647"_s);
    TfrxCustomOutline *o = p->Outline();
    o->LevelRoot();
    // The first report's "Chapter" and the appended "Chapter" are the two root items.
    ASSERT_EQ(o->GetCount(), 2);
    QString text;
    int pageNo = 0, top = 0;
    o->GetItem(1, text, pageNo, top);
    // The appended "Chapter" keeps the largest page number and its top of 20.
    EXPECT_EQ((QList<int>{pageNo, top}), (QList<int>{2147483647, 20}));
}

TEST_F(PreviewPagesTest, APageWhoseFileChangedUnderneathComesBackEmpty)
{
    // Four pages of two rows each.
    Prepare(4, 2);
    const QString file = Dir.filePath(u"shared.fp3"_s);
    P->SaveToFile(file);
    // Partial loading: the pages that carry the unloaded mark are still read from the file on
    // demand.
    TLoaded l(file);
    ASSERT_EQ(l.Pages->GetCount(), 4);
    // Another program rewrites the file in place while the pages from the
    // third on are still read from it.
    {
        // The offset of the first page element still marked as unloaded; everything from there on
        // is overwritten below.
        const qint64 from = frxReadFile(file).indexOf("<page0 ld=");
        ASSERT_GT(from, 0);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        f.seek(from);
        // The file keeps its size but every byte from that offset to the end becomes '<', so no
        // later page element can be parsed.
        f.write(QByteArray(size - from, '<'));
    }
    // The second page, which was not marked, still comes back whole.
    EXPECT_EQ(memoTexts(l.Pages, 1), (QStringList{u"2.1"_s, u"2.2"_s}));
    // The fourth page comes back empty and the error names it, counting from one.
    EXPECT_EQ(memoTexts(l.Pages, 3), QStringList());
    EXPECT_TRUE(l.Report.Errors().join(u'\n').contains(u"Page 4 cannot be read back"_s))
        << l.Report.Errors().join(u'\n').toStdString();
    // What is left can still be saved.
    const QString copy = Dir.filePath(u"copy.fp3"_s);
    // Saving what is left must not throw, and the copy still holds four pages.
    EXPECT_NO_THROW(l.Pages->SaveToFile(copy));
    TLoaded again(copy);
    EXPECT_EQ(again.Pages->GetCount(), 4);
}
