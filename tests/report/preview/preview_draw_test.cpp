// Drawing prepared pages, the preview's hit test with its hyperlinks, and
// the export walk.

#include <QUrl>

#include "platform/frxCanvasQt.h"
#include "platform/frxShell.h"
#include "report/views/frxViews.h"
#include "tests/report/preview/preview_fixture.h"

using namespace Qt::StringLiterals;

namespace {

// Gathers the text of each recorded text draw, in drawing order, so a test can compare what a
// canvas drew with an expected list.
QStringList texts(const TfrxRecordingCanvas &c)
{
    QStringList r;
    for (const TfrxTextRecord &t : c.Texts())
        r << t.Text;
    return r;
}

// What the store asked of the preview.
class TRecordingPreview : public TfrxPreviewPagesClient
{
public:
    // Each override appends one entry to Calls, so the order of callbacks from the store can be
    // checked as a whole; only the hint's text is kept, not its position.
    void ShowHint(const QString &Text, int, int) override { Calls << u"hint "_s + Text; }
    void SetPosition(int PageNo, int Top) override { Calls << u"position %1 %2"_s.arg(PageNo).arg(Top); }
    void SetPageNo(int PageNo) override { Calls << u"page %1"_s.arg(PageNo); }
    void RepaintWorkspace() override { Calls << u"repaint"_s; }
    void ToggleDrillDown(const QString &DrillName) override { Calls << u"drill "_s + DrillName; }
    void Lock() override { Calls << u"lock"_s; }
    void Unlock() override { Calls << u"unlock"_s; }
    // Ordered callback log, e.g. SetPosition(1, 15) is stored as "position 1 15".
    QStringList Calls;
};

// Remembers the addresses handed to the desktop instead of opening them.
struct TUrlRecorder
{
    // Each address passed to the opener, in order, as QUrl::toString gives it.
    QStringList Opened;
    // The opener that was installed before this recorder, as returned by frxSetUrlOpener; the
    // destructor puts it back.
    TfrxUrlOpener Saved;
    TUrlRecorder()
    {
        // The lambda captures this, so the recorder must outlive every click that can open a link;
        // returning true reports the open as done.
        Saved = frxSetUrlOpener([this](const QUrl &u) {
            Opened << u.toString();
            return true;
        });
    }
    // Restoring the previous opener keeps the lambda from being called after the recorder is gone.
    ~TUrlRecorder() { frxSetUrlOpener(Saved); }
};

// Export filter that logs each callback instead of writing output, so the order of start, pages,
// objects and finish can be checked.
class TRecordingFilter : public TfrxCustomExportFilter
{
public:
    TRecordingFilter() : TfrxCustomExportFilter(true) { ShowDialog = false; }
    bool Start() override
    {
        Log << u"start"_s;
        return true;
    }
    // Index is zero-based and the log adds one, so Index 1 logs "page 2".
    void StartPage(TfrxComponent *, int Index) override { Log << u"page %1"_s.arg(Index + 1); }
    void ExportObject(TfrxComponent *Obj) override
    {
        // Text objects log their trimmed text, any other object its name; this is how
        // "_pagebackground" and band names appear in the expected logs.
        const auto *m = frx_cast<TfrxCustomMemoView>(Obj);
        Log << (m ? m->Text().trimmed() : Obj->Name());
    }
    void FinishPage(TfrxComponent *, int) override { Log << u"end page"_s; }
    void Finish() override { Log << u"finish"_s; }
    QStringList Log;
};

} // namespace

TEST_F(PreviewPagesTest, MirroredMarginsSwapOnEverySecondPageOnly)
{
    // Right margin 30 against the left margin of 10, so swapping the two moves content on the
    // swapped pages.
    Page1->SetMirrorMargins(true);
    Page1->SetRightMargin(30);
    Prepare(3, 1);
    QList<int> lefts;
    for (int i = 0; i < 3; ++i) {
        TfrxRecordingCanvas canvas;
        P->DrawPage(i, &canvas, 1, 1, 0, 0);
        ASSERT_FALSE(canvas.Texts().isEmpty());
        // The x origin of the last text shows which left margin this page was drawn with.
        lefts << canvas.Texts().last().Origin.x();
        EXPECT_DOUBLE_EQ(P->GetPage(i)->LeftMargin(), 10) << "the margins are put back";
    }
    EXPECT_EQ(lefts[0], lefts[2]);
    // At scale 1 the shift on page 1 is the margin difference in pixels: qRound(30 * fr01cm) -
    // qRound(10 * fr01cm).
    EXPECT_EQ(lefts[1] - lefts[0], qRound(30 * fr01cm) - qRound(10 * fr01cm));
}

TEST_F(PreviewPagesTest, DrawingSkipsWhatIsNotSeenOrNotForThisDevice)
{
    auto *printOnly = new TfrxMemoView(Band);
    printOnly->SetName(u"PrintOnly"_s);
    printOnly->SetBounds(300, 0, 100, 18);
    printOnly->SetText(u"for paper"_s);
    // Visible only on printers, so the screen and the plain recording leave it out.
    printOnly->SetVisibility(frxBit(vsPrint));
    E.IsRunning = true;
    P->Initialize();
    P->AddSourcePage(Page1);
    P->BeginPass();
    P->AddPage(Page1);
    AddRow(u"top row"_s, 20);
    // At y 900 this row lies below the 300-pixel clip, so the screen draw skips it.
    AddRow(u"low row"_s, 900);
    P->Finish();
    E.IsRunning = false;

    TfrxRecordingCanvas screen(96, 96, nullptr, TfrxCanvasKind::Screen);
    screen.IntersectClipRect(QRect(0, 0, 800, 300)); // the visible part of a workspace
    P->DrawPage(0, &screen, 1, 1, 0, 0);
    EXPECT_EQ(texts(screen), QStringList{u"top row"_s});
    // DrawPage must leave the canvas clip as it found it.
    EXPECT_EQ(screen.SaveClip().Region, QRegion(QRect(0, 0, 800, 300))) << "the clip is put back";

    // A metafile-like recording draws everything; a printer what prints.
    TfrxRecordingCanvas all;
    P->DrawPage(0, &all, 1, 1, 0, 0);
    EXPECT_EQ(texts(all), (QStringList{u"top row"_s, u"low row"_s}));
    TfrxRecordingCanvas printer(300, 300, nullptr, TfrxCanvasKind::Printer);
    P->DrawPage(0, &printer, 300 / 96.0, 300 / 96.0, 0, 0);
    // The print-only memo appears once for each row added.
    EXPECT_EQ(texts(printer), (QStringList{u"top row"_s, u"for paper"_s, u"low row"_s, u"for paper"_s}));
    // The printing state is switched off again after the printer draw.
    EXPECT_FALSE(P->GetPage(0)->IsPrinting());
}

TEST_F(PreviewPagesTest, HyperlinksActByTheirKind)
{
    R.EngineOptions()->NewSilentMode = simSilent;
    E.IsRunning = true;
    P->Initialize();
    P->AddSourcePage(Page1);
    P->BeginPass();
    P->AddPage(Page1);
    // The anchor takes its top from E.Y, so the anchor link later leads to "position 1 15" on the
    // second page.
    E.Y = 15;
    P->AddAnchor(u"Target"_s);
    P->AddPage(Page1);
    const struct
    {
        TfrxHyperlinkKind kind;
        const char *value;
    } links[] = {
        {hkURL, "https://example.org/a?b=1"}, {hkURL, "file:///etc/passwd"}, {hkURL, "mailto:clerk@example.org"},
        {hkURL, "javascript:alert(1)"},       {hkURL, "/usr/bin/xterm"},    {hkAnchor, "target"},
        {hkPageNumber, "3"},                  {hkCustom, "x"},
    };
    for (int i = 0; i < int(std::size(links)); ++i) {
        Memo->Hyperlink()->Kind = links[i].kind;
        Memo->Hyperlink()->Value = QString::fromLatin1(links[i].value);
        // Row i sits at y 20 * i, so click(i) lands 5 units inside it.
        AddRow(u"link %1"_s.arg(i), 20 * i);
    }
    // Clears the template memo's hyperlink so it no longer carries the last entry of the table.
    Memo->Hyperlink()->Kind = hkURL;
    Memo->Hyperlink()->Value.clear();
    P->Finish();
    E.IsRunning = false;

    TUrlRecorder urls;
    TRecordingPreview preview;
    P->SetPreview(&preview);
    // ox and oy are the 10-unit page margins in pixels at scale 1, where band coordinates start.
    const int ox = qRound(10 * fr01cm), oy = qRound(10 * fr01cm);
    auto click = [&](int row) {
        std::int16_t cursor = crDefault;
        P->ObjectOver(1, ox + 5, oy + 20 * row + 5, 1, 0, 1, 0, 0, cursor, meClick);
        return cursor;
    };
    for (int i = 0; i < int(std::size(links)); ++i)
        EXPECT_EQ(click(i), crHandPoint) << links[i].value;
    // Only web and mail addresses reach the desktop.
    EXPECT_EQ(urls.Opened, (QStringList{u"https://example.org/a?b=1"_s, u"mailto:clerk@example.org"_s}));
    // Only the anchor and page-number links call the preview: "target" finds "Target" without
    // regard to case, and "3" gives page 3; the custom link makes no preview call.
    EXPECT_EQ(preview.Calls, (QStringList{u"position 1 15"_s, u"page 3"_s}));
    // Detaches the recorder before it goes out of scope.
    P->SetPreview(nullptr);
}

TEST_F(PreviewPagesTest, TheHitTestFollowsTheMouseAndClicksOnlyOnClicks)
{
    // The hint holds two parts split by '|'; only the first, "Short", reaches ShowHint.
    Memo->SetHint(u"Short|The long hint"_s);
    Memo->SetShowHint(true);
    Memo->SetCursor(-14);
    auto *drill = new TfrxGroupHeader(Page1);
    drill->SetName(u"GroupHeader1"_s);
    drill->SetTop(300);
    drill->SetHeight(20);
    drill->SetDrillDown(true);
    drill->SetDrillName(u"MasterData1.1.GroupHeader1.1"_s);
    E.IsRunning = true;
    P->Initialize();
    P->AddSourcePage(Page1);
    P->BeginPass();
    P->AddPage(Page1);
    AddRow(u"row"_s, 20);
    P->AddObject(drill);
    P->Finish();
    E.IsRunning = false;

    QStringList events;
    R.OnMouseEnter = [&](TfrxComponent *c, TfrxReport *) { events << u"enter "_s + c->Name(); };
    R.OnMouseLeave = [&](TfrxComponent *c, TfrxReport *) { events << u"leave "_s + c->Name(); };
    R.OnClickObject = [&](TfrxComponent *c, int, TfrxShiftState, bool &Modified) {
        events << u"click "_s + c->Name();
        if (auto *m = frx_cast<TfrxCustomMemoView>(c)) {
            m->SetText(u"clicked"_s);
            Modified = true;
        }
    };
    TRecordingPreview preview;
    P->SetPreview(&preview);
    const int ox = qRound(10 * fr01cm), oy = qRound(10 * fr01cm);
    auto over = [&](int x, int y, TfrxMouseEvent e) {
        std::int16_t cursor = crDefault;
        P->ObjectOver(0, ox + x, oy + y, 1, 0, 1, 0, 0, cursor, e);
        return cursor;
    };
    EXPECT_EQ(over(5, 25, meMouseMove), -14) << "the view's own cursor";
    // A second move over the same memo sends the hint again but raises no second enter event.
    over(6, 26, meMouseMove);
    EXPECT_EQ(events, QStringList{u"enter Memo1"_s});
    EXPECT_EQ(preview.Calls, (QStringList{u"hint Short"_s, u"hint Short"_s}));
    over(700, 25, meMouseMove); // beside every object
    // Staying beside every object gives exactly one leave event.
    over(700, 26, meMouseMove);
    EXPECT_EQ(events, (QStringList{u"enter Memo1"_s, u"leave Memo1"_s}));

    // A click runs the click handlers; a handler that changed the object has
    // the page written back.
    over(5, 25, meClick);
    EXPECT_TRUE(events.contains(u"click Memo1"_s));
    EXPECT_TRUE(preview.Calls.contains(u"repaint"_s));
    // The handler set Modified, so the store wrote the page back and the rebuilt page shows the
    // new text.
    EXPECT_EQ(MemoTexts(0), QStringList{u"clicked"_s});
    // After the write-back the page item is named by its class rather than by its alias.
    EXPECT_EQ(P->PageItem(0)->Name(), u"TfrxReportPage"_s);

    // A drill-down group header: the hand, and a left click toggles it.
    EXPECT_EQ(over(5, 305, meMouseMove), crHandPoint);
    // y 305 falls on the group header at top 300 with height 20, so the click toggles its drill
    // name.
    over(5, 305, meClick);
    EXPECT_EQ(preview.Calls.last(), u"drill MasterData1.1.GroupHeader1.1"_s);
    P->SetPreview(nullptr);
}

TEST_F(PreviewPagesTest, ExportWalksThePagesTheFilterAsksFor)
{
    auto *footer = new TfrxPageFooter(Page1);
    footer->SetName(u"PageFooter1"_s);
    footer->SetTop(1000);
    footer->SetHeight(20);
    auto *hidden = new TfrxMemoView(Band);
    hidden->SetName(u"NotExported"_s);
    hidden->SetBounds(300, 0, 50, 18);
    // Visible in preview and print only, so the export filter never receives it.
    hidden->SetVisibility(frxBit(vsPreview) | frxBit(vsPrint));
    E.IsRunning = true;
    P->Initialize();
    P->AddSourcePage(Page1);
    P->BeginPass();
    for (int p = 1; p <= 3; ++p) {
        P->AddPage(Page1);
        P->AddObject(Header);
        AddRow(u"%1.1"_s.arg(p), 60);
        P->AddObject(footer);
    }
    P->Finish();
    E.IsRunning = false;

    TRecordingFilter f;
    f.PageNumbers = u"2-3"_s;
    f.SuppressPageHeadersFooters = true;
    EXPECT_TRUE(P->Export(&f));
    // With header and footer suppression no header is exported, and the footer appears only on the
    // last exported page, 3.
    EXPECT_EQ(f.Log, (QStringList{u"start"_s, u"page 2"_s, u"_pagebackground"_s, u"MasterData1"_s, u"2.1"_s,
                                  u"end page"_s, u"page 3"_s, u"_pagebackground"_s, u"MasterData1"_s, u"3.1"_s,
                                  u"PageFooter1"_s, u"end page"_s, u"finish"_s}));
    // Export sets the filter's Report to the store's report.
    EXPECT_EQ(f.Report, &R);

    TRecordingFilter current;
    current.CurPage = true;
    // Only the current page is exported, and with DataOnly its footer is left out as well.
    current.DataOnly = true;
    EXPECT_TRUE(P->Export(&current));
    EXPECT_EQ(current.Log, (QStringList{u"start"_s, u"page 1"_s, u"_pagebackground"_s, u"MasterData1"_s, u"1.1"_s,
                                        u"end page"_s, u"finish"_s}));

    TRecordingFilter bad;
    // "x" is not a page number, so Export fails and records an error on the report.
    bad.PageNumbers = u"1,x"_s;
    EXPECT_FALSE(P->Export(&bad));
    EXPECT_FALSE(R.Errors().isEmpty());
    // A null filter makes Export return false.
    EXPECT_FALSE(P->Export(nullptr));
}

