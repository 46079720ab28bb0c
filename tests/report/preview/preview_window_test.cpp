// The preview window driven without a display: a real report prepared by the
// real engine into the real store, shown in TfrxPreviewForm, every answer of
// a dialog scripted through the test prompts.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

#include "report/model/frxBands.h"
#include "report/model/frxFrames.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPreview.h"
#include "report/preview/frxPreviewForm.h"
#include "report/preview/frxPreviewPages.h"
#include "report/preview/frxSearchDialog.h"
#include "report/views/frxMemoView.h"
#include "tests/support/frxTestPrompts.h"

namespace {

// Deletions queued with deleteLater are delivered explicitly, because processEvents does not run
// them here. The tests that expect a QPointer to become null after a close rely on this.
void processEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Press and release are sent straight to the widget, with no window system involved, so clicks
// work without a display. The release carries no held buttons.
void click(QWidget *w, const QPoint &p, Qt::MouseButton b = Qt::LeftButton)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), w->mapToGlobal(QPointF(p)), b, b, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), w->mapToGlobal(QPointF(p)), b, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// Sends only the key press; the handlers under test react to the press.
void key(QWidget *w, int k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, k, m);
    QCoreApplication::sendEvent(w, &e);
}

// An A5 landscape page (210 x 148 mm, 10 mm margins): four data rows of 100
// units fit on a page, each with a memo "Row N".
class PreviewWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The report lives in a unique_ptr so that tests can destroy it early and watch a preview
        // window react.
        R = std::make_unique<TfrxReport>();
        R->EngineOptions()->NewSilentMode = simSilent;
        // Maximized is off; the layout tests depend on the window sizes they pass to Open and
        // resize.
        R->PreviewOptions()->Maximized = false;
        Page = new TfrxReportPage(R.get());
        Page->SetName(QStringLiteral("Page1"));
        Page->SetOrientation(poLandscape);
        Page->SetPaperWidth(210);
        Page->SetPaperHeight(148);
        // One loop sets all four margins to 10 through pointers to the setter members.
        for (auto set : {&TfrxReportPage::SetLeftMargin, &TfrxReportPage::SetTopMargin,
                         &TfrxReportPage::SetRightMargin, &TfrxReportPage::SetBottomMargin})
            (Page->*set)(10);
        Band = new TfrxMasterData(Page);
        Band->SetName(QStringLiteral("MasterData1"));
        // Rows of 100 units: 4 fit on a page, so 8 rows give 2 pages, 12 give 3 and 400 give 100.
        Band->SetHeight(100);
        auto *memo = new TfrxMemoView(Band);
        memo->SetName(QStringLiteral("Memo1"));
        memo->SetBounds(10, 10, 300, 30);
        memo->Font()->SetName(QStringLiteral("Liberation Sans"));
        // [Line] is filled in during the run, which is how memos read "Row 1", "Row 2" and so on,
        // as the search tests expect.
        memo->SetText(QStringLiteral("Row [Line]"));
    }

    void TearDown() override
    {
        // The form is destroyed and its deferred deletions flushed before the report it was shown
        // for goes.
        Form.reset();
        processEvents();
        R.reset();
        processEvents();
    }

    void Prepare(int Rows)
    {
        Band->SetRowCount(Rows);
        // The run must succeed; otherwise the test stops here before opening any window.
        ASSERT_TRUE(R->PrepareReport());
        FindDefinition();
    }

    // A run reloads the definition from its saved form afterwards, so every
    // object of it is new: the fixture's pointers are found again by name.
    void FindDefinition()
    {
        Page = frx_cast<TfrxReportPage>(R->FindObject(QStringLiteral("Page1")));
        Band = frx_cast<TfrxMasterData>(R->FindObject(QStringLiteral("MasterData1")));
        ASSERT_NE(Page, nullptr);
        ASSERT_NE(Band, nullptr);
    }

    TfrxPreviewPages *Store() const { return dynamic_cast<TfrxPreviewPages *>(R->PreviewPages()); }

    // A window over the prepared report, shown at the given size.
    TfrxPreviewForm *Open(int W = 1400, int H = 900)
    {
        Form = std::make_unique<TfrxPreviewForm>();
        Form->Init(R.get());
        Form->resize(W, H);
        Form->show();
        processEvents();
        return Form.get();
    }

    TfrxPreview *P() const { return Form->Preview(); }
    TfrxPreviewWorkspace *WS() const { return Form->Preview()->Workspace(); }

    // Runs the event loop until the report's preparation has stopped.
    void WaitForStop(bool &Stopped)
    {
        QElapsedTimer t;
        t.start();
        while (!Stopped && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(Stopped) << "the preparation did not end";
    }

    // Answers queued modal dialogs and file dialogs with scripted replies, and records the
    // messages and calls made, which the tests read back.
    TfrxTestPrompts Prompts;
    std::unique_ptr<TfrxReport> R;
    std::unique_ptr<TfrxPreviewForm> Form;
    TfrxReportPage *Page = nullptr;
    TfrxMasterData *Band = nullptr;
};

// ---- Zoom ---------------------------------------------------------------------------------------------------

TEST_F(PreviewWindowTest, ZoomBoxTextIsReadClampedOrIgnored)
{
    // Twelve rows: three pages.
    Prepare(12);
    Open();
    // The cases run in order on one window. Ignored input keeps the 0.75 set by the case before
    // it, and the box goes back to showing "75%".
    struct Case
    {
        const char *Typed;
        double Zoom;
        const char *Shown;
    } cases[] = {
        {"20%", 0.25, "25%"},     // below the least zoom
        {"150", 1.5, "150%"},     // without the sign
        {" 75 % ", 0.75, "75%"},  // spaces around
        {"abc", 0.75, "75%"},     // not a number: ignored, the box restored
        {"", 0.75, "75%"},        // empty: ignored
        {"5000%", 20, "2000%"},   // above the greatest zoom
        {"1,5e2", 1.5, "150%"},   // either decimal separator
    };
    for (const Case &c : cases) {
        Form->ZoomCB->setEditText(QString::fromLatin1(c.Typed));
        // Return in the box's line edit applies the typed text.
        key(Form->ZoomCB->lineEdit(), Qt::Key_Return);
        EXPECT_DOUBLE_EQ(P()->Zoom(), c.Zoom) << c.Typed;
        EXPECT_EQ(Form->ZoomCB->currentText(), QString::fromLatin1(c.Shown)) << c.Typed;
        // Typing a value always leaves the fixed-zoom mode, whatever the value.
        EXPECT_EQ(P()->ZoomMode(), zmDefault);
    }
}

TEST_F(PreviewWindowTest, ZoomModesFollowTheWindowSize)
{
    Prepare(12);
    Open(1000, 800);
    // Typing the mode's name selects it as ApplyZoomText is called.
    Form->ZoomCB->setEditText(QStringLiteral("Page width"));
    Form->ApplyZoomText();
    EXPECT_EQ(P()->ZoomMode(), zmPageWidth);
    const int cw = WS()->ClientWidth();
    // 794 is the page's width at zoom 1, as the next check shows, so the zoom is the client width
    // divided by it.
    EXPECT_NEAR(P()->Zoom(), double(cw) / 794, 1e-9);
    EXPECT_EQ(WS()->PageItem(0).Width, frxRound(P()->Zoom() * 794));
    // Resizing computes the zoom again.
    Form->resize(700, 800);
    processEvents();
    EXPECT_NEAR(P()->Zoom(), double(WS()->ClientWidth()) / 794, 1e-9);
    EXPECT_LT(WS()->ClientWidth(), cw);

    // Index 7 of the zoom box selects the whole-page mode.
    Form->ZoomCB->setCurrentIndex(7);
    Form->ApplyZoomText();
    EXPECT_EQ(P()->ZoomMode(), zmWholePage);
    // A landscape page in a tall window: the width decides.
    EXPECT_LE(WS()->PageItem(0).Width, WS()->ClientWidth());
    EXPECT_LE(WS()->PageItem(0).Height, WS()->height() - 26 + 1);
}

TEST_F(PreviewWindowTest, ZoomButtonsAndControlWheel)
{
    Prepare(12);
    Open();
    // Zoom in from 1 by a step of 0.25.
    Form->ZoomPlusB->trigger();
    EXPECT_DOUBLE_EQ(P()->Zoom(), 1.25);
    Form->ZoomMinusB->trigger();
    // Two steps down from 1.25 give 0.75, and the box shows the rounded percentage.
    Form->ZoomMinusB->trigger();
    EXPECT_DOUBLE_EQ(P()->Zoom(), 0.75);
    EXPECT_EQ(Form->ZoomCB->currentText(), "75%");

    // One wheel step of the given vertical angle delta at a fixed point of the viewport, with the
    // given modifiers.
    auto wheel = [&](int delta, Qt::KeyboardModifiers m) {
        const QPointF at(100, 100);
        QWheelEvent e(at, WS()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, m,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(WS()->viewport(), &e);
    };
    wheel(120, Qt::ControlModifier);
    // Ctrl with the wheel forward changes the zoom by 0.1: 0.75 becomes 0.85.
    EXPECT_NEAR(P()->Zoom(), 0.85, 1e-9);
    P()->SetZoom(0.25);
    wheel(-120, Qt::ControlModifier);
    // From 0.25, one step back gives 0.3 rather than 0.15: the wheel lower limit sits above the
    // box's 0.25.
    EXPECT_DOUBLE_EQ(P()->Zoom(), 0.3); // never below 0.3 by the wheel
    // The current page stays in view at another zoom.
    P()->SetZoom(1);
    P()->SetPageNo(2);
    Form->ZoomPlusB->trigger();
    EXPECT_EQ(P()->PageNo(), 2);
    // The page gap of 10 above the page scales with the zoom, so at 1.25 the view starts that far
    // above the second page's top.
    EXPECT_EQ(WS()->ScrollY(), WS()->PageRect(1).top() - frxRound(10 * 1.25));
    // Without Ctrl the wheel scrolls.
    P()->SetZoom(2);
    const int y = WS()->ScrollY();
    wheel(-120, Qt::NoModifier);
    // At zoom 2, one step back without Ctrl scrolls 20 pixels down.
    EXPECT_EQ(WS()->ScrollY(), y + 20);
}

// ---- Layout ----------------------------------------------------------------------------------------------------

TEST_F(PreviewWindowTest, TwoA5LandscapePagesAtHalfZoomFormOneCentredRow)
{
    Prepare(8);
    // Eight rows fill exactly two pages.
    ASSERT_EQ(Store()->Count(), 2);
    Open(1400, 900);
    P()->SetZoom(0.5);
    ASSERT_EQ(WS()->PageListCount(), 2);
    const TfrxPageItem &a = WS()->PageItem(0), &b = WS()->PageItem(1);
    // At zoom 0.5 the page is 397 wide, half of 794, and 280 high.
    EXPECT_EQ(a.Width, 397);
    EXPECT_EQ(a.Height, 280);
    EXPECT_EQ(b.Width, 397);
    EXPECT_EQ(b.Height, 280);
    EXPECT_EQ(a.OffsetY, 10);
    EXPECT_EQ(b.OffsetY, 10);
    // Pages sit side by side with a gap of 10, so the second starts 397 + 10 = 407 further right.
    EXPECT_EQ(b.OffsetX, a.OffsetX + 407);
    // Centred: the row (397 + 10 + 397 + 10 wide) shifted by half the rest.
    const int W = WS()->ClientWidth();
    // Integer halving of the spare width. For example, with W = 1380 the first offset is (1380 -
    // 804) / 2 + 10 = 298.
    EXPECT_EQ(a.OffsetX, (W - 814 + 10) / 2 + 10);

    // In a narrow window each page gets its own row.
    Form->resize(500, 900);
    processEvents();
    // A 500-wide window cannot hold two pages of 397, so the second page starts one page height
    // plus two gaps down: 10 + 280 + 10 = 300.
    EXPECT_EQ(WS()->PageItem(1).OffsetY, 10 + 280 + 10);

    // Right to left: the row is mirrored.
    Form->resize(1400, 900);
    processEvents();
    WS()->SetRightToLeft(true);
    // Mirrored within the same client width W measured before the resizes: the first page's left
    // edge is W minus its width minus its left-to-right offset.
    EXPECT_EQ(WS()->PageRect(0).left(), W - 397 - a.OffsetX);
    EXPECT_GT(WS()->PageRect(0).left(), WS()->PageRect(1).left());
}

TEST_F(PreviewWindowTest, OnlyVisiblePagesAreDrawn)
{
    Prepare(400); // 100 pages
    Open(900, 700);
    QList<int> drawn;
    // The workspace calls this hook with the index of each page it paints.
    WS()->OnPageDrawn = [&](int i) { drawn << i; };
    // repaint paints at once, so the hook has run by the next line.
    WS()->viewport()->repaint();
    EXPECT_FALSE(drawn.isEmpty());
    // Even with 100 pages, painting touches only the few in view.
    EXPECT_LE(drawn.size(), 3);
    EXPECT_EQ(drawn.first(), 0);
    drawn.clear();
    P()->SetPageNo(60);
    WS()->viewport()->repaint();
    // SetPageNo counts from one, so page 60 is painted as index 59.
    EXPECT_TRUE(drawn.contains(59));
    EXPECT_LE(drawn.size(), 3);
}

TEST_F(PreviewWindowTest, PagesAreSharpAtDevicePixelRatioTwo)
{
    Prepare(4);
    Open(1000, 700);
    P()->SetZoom(1);
    const QSize sz = WS()->viewport()->size();
    // A target of twice the viewport's pixels with a device pixel ratio of 2, beside one at ratio
    // 1, both filled black first.
    QImage hi(sz * 2, QImage::Format_ARGB32);
    hi.setDevicePixelRatio(2);
    hi.fill(Qt::black);
    WS()->viewport()->render(&hi);
    QImage lo(sz, QImage::Format_ARGB32);
    lo.fill(Qt::black);
    WS()->viewport()->render(&lo);
    // The low-density picture is scaled up by pixel doubling, so any difference from hi shows
    // detail that only the double-density picture has.
    const QImage up = lo.scaled(sz * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Where the text of the first row lies, the double-density picture has
    // detail of its own instead of doubled pixels.
    const QRect page = WS()->PageRect(0).translated(-WS()->ScrollX(), -WS()->ScrollY());
    // The first row's text box: the page origin plus the 10 mm margin converted with fr01cm, plus
    // the memo's offset of 10, 100 by 30 in size.
    const QRect text(page.left() + frxRound(10 * fr01cm) + 10, page.top() + frxRound(10 * fr01cm) + 10, 100, 30);
    int differ = 0, oddRowsDiffer = 0;
    for (int y = text.top() * 2; y < text.bottom() * 2; ++y)
        for (int x = text.left() * 2; x < text.right() * 2; ++x) {
            if (hi.pixel(x, y) != up.pixel(x, y))
                ++differ;
            // In a picture made by doubling lines, each odd row equals the row above; counting
            // rows that differ shows real double-density lines.
            if (y % 2 == 1 && hi.pixel(x, y) != hi.pixel(x, y - 1))
                ++oddRowsDiffer;
        }
    EXPECT_GT(differ, 50);
    EXPECT_GT(oddRowsDiffer, 20);
}

// ---- Navigation -------------------------------------------------------------------------------------------

TEST_F(PreviewWindowTest, PageBoxIsClampedAndEmptyTextRestored)
{
    Prepare(12);
    // Twelve rows of four per page: three pages.
    ASSERT_EQ(Store()->Count(), 3);
    Open();
    struct Case
    {
        const char *Typed;
        int Page;
    } cases[] = {{"999", 3}, {"0", 1}, {"2", 2}, {"", 2}, {"99999999999999", 3}};
    for (const Case &c : cases) {
        Form->PageE->setText(QString::fromLatin1(c.Typed));
        key(Form->PageE, Qt::Key_Return);
        EXPECT_EQ(P()->PageNo(), c.Page) << c.Typed;
        EXPECT_EQ(Form->StatusText(0), QStringLiteral("Page %1 of 3").arg(c.Page)) << c.Typed;
        // The box is rewritten with the page actually shown, so out-of-range or empty text is
        // replaced.
        EXPECT_EQ(Form->PageE->text(), QString::number(c.Page)) << c.Typed;
        EXPECT_EQ(Form->OfNL->text(), "of 3");
    }
}

TEST_F(PreviewWindowTest, ButtonsAndKeysNavigate)
{
    Prepare(12);
    // A low window, so that a page does not fit and scrolling can be seen.
    Open(1000, 500);
    Form->LastB->trigger();
    EXPECT_EQ(P()->PageNo(), 3);
    Form->PriorB->trigger();
    EXPECT_EQ(P()->PageNo(), 2);
    // Moving to a page scrolls to its top minus the gap of 10, unless the scroll bar's maximum is
    // lower.
    EXPECT_EQ(WS()->ScrollY(), std::min(WS()->verticalScrollBar()->maximum(), WS()->PageRect(1).top() - 10));
    Form->FirstB->trigger();
    EXPECT_EQ(P()->PageNo(), 1);
    Form->NextB->trigger();
    EXPECT_EQ(P()->PageNo(), 2);
    key(WS(), Qt::Key_Home);
    EXPECT_EQ(P()->PageNo(), 1);
    key(WS(), Qt::Key_End);
    EXPECT_EQ(P()->PageNo(), 3);
    // Ctrl+PageUp goes to the previous page rather than scrolling.
    key(WS(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(P()->PageNo(), 2);
    P()->First();
    const int y = WS()->ScrollY();
    key(WS(), Qt::Key_Down);
    // An arrow key scrolls 8 pixels.
    EXPECT_EQ(WS()->ScrollY(), y + 8);
    key(WS(), Qt::Key_PageDown);
    // PageDown adds 300 to the earlier 8.
    EXPECT_EQ(WS()->ScrollY(), y + 308);
}

TEST_F(PreviewWindowTest, ScrollingMovesTheCurrentPageAndDragScrolls)
{
    Prepare(12);
    Open(1000, 500);
    P()->SetZoom(1);
    const QRect second = WS()->PageRect(1);
    // The page becomes current once its top is above the view's top plus a
    // fifth of its height.
    WS()->SetScrollPos(0, second.top() - frxRound(second.height() / 5.0) - 1);
    EXPECT_EQ(P()->PageNo(), 1);
    WS()->SetScrollPos(0, second.top() - frxRound(second.height() / 5.0));
    EXPECT_EQ(P()->PageNo(), 2);
    // The workspace's own page number, which decides the frame around the current page, changes
    // with the preview's.
    EXPECT_EQ(WS()->PageNo(), 2); // its frame follows

    // Dragging with the left button scrolls the other way.
    const int y = WS()->ScrollY();
    QWidget *vp = WS()->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(200, 200), vp->mapToGlobal(QPointF(200, 200)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 150), vp->mapToGlobal(QPointF(200, 150)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    // Moving the mouse 50 up with the left button held drags the content, scrolling 50 down.
    QCoreApplication::sendEvent(vp, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(200, 150), vp->mapToGlobal(QPointF(200, 150)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &release);
    EXPECT_EQ(WS()->ScrollY(), y + 50);
}

TEST_F(PreviewWindowTest, ThumbnailAndOutlineClicksMoveToThePageAndTop)
{
    Prepare(12);
    // An outline item on the second page, 50 units below its top margin.
    Store()->CurPage = 1;
    Store()->Outline()->LevelRoot();
    Store()->Outline()->AddItem(QStringLiteral("Second"), 50);
    Store()->Outline()->LevelUp();
    Open(1400, 900);
    P()->SetZoom(1);

    Form->ThumbB->trigger();
    processEvents();
    ASSERT_TRUE(P()->ThumbnailVisible());
    TfrxPreviewWorkspace *thumbs = P()->Thumbnails();
    // Thumbnails are a second workspace at zoom 0.1, so a page is 79 wide, from 794 times 0.1
    // rounded.
    EXPECT_DOUBLE_EQ(thumbs->Zoom(), 0.1);
    EXPECT_EQ(thumbs->PageItem(0).Width, 79);
    const QRect t2 = thumbs->PageRect(1).translated(-thumbs->ScrollX(), -thumbs->ScrollY());
    // The click point is mapped from workspace coordinates into the thumbnail viewport by removing
    // its scroll.
    click(thumbs->viewport(), t2.center());
    EXPECT_EQ(P()->PageNo(), 2);
    EXPECT_EQ(WS()->ScrollY(), WS()->PageRect(1).top() - 10);

    P()->First();
    Form->OutlineB->trigger();
    processEvents();
    ASSERT_TRUE(P()->OutlineVisible());
    // Showing the outline hides the thumbnails and unchecks their button: only one side panel at a
    // time.
    EXPECT_FALSE(P()->ThumbnailVisible());
    EXPECT_FALSE(Form->ThumbB->isChecked());
    QTreeWidget *tree = P()->OutlineTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *item = tree->topLevelItem(0);
    EXPECT_EQ(item->text(0), "Second");
    // Lets the tree lay out its items so visualItemRect gives a real rectangle to click.
    processEvents();
    click(tree->viewport(), tree->visualItemRect(item).center());
    EXPECT_EQ(P()->PageNo(), 2);
    // The view scrolls to the item's top: page top plus the 10 mm margin plus 50, converted at
    // zoom 1, minus the gap of 10.
    EXPECT_EQ(WS()->ScrollY(), WS()->PageRect(1).top() + frxRound(10 * fr01cm + 50) - 10);
    EXPECT_EQ(P()->GetTopPosition(), 50);
}

// ---- Search -----------------------------------------------------------------------------------------------

TEST_F(PreviewWindowTest, FindMovesToTheHitAndF3FindsTheNext)
{
    Prepare(12);
    Open();
    // Queues one reply to the next modal dialog: it must be the search dialog, gets the text and
    // the from-the-top box, and is accepted. Any other dialog fails the test and is answered with
    // 0.
    auto answer = [this](const QString &text, bool fromTop) {
        Prompts.QueueModal([text, fromTop](QDialog *d) {
            auto *s = dynamic_cast<TfrxSearchDialog *>(d);
            EXPECT_NE(s, nullptr);
            if (!s)
                return 0;
            s->TextE->setText(text);
            s->TopCB->setChecked(fromTop);
            return int(QDialog::Accepted);
        });
    };
    answer(QStringLiteral("row 7"), true);
    Form->FindB->trigger();
    // Without case sensitivity "row 7" matches "Row 7", the third row of the second page (rows 5
    // to 8).
    EXPECT_EQ(P()->PageNo(), 2);
    EXPECT_EQ(WS()->HitPage, 1);
    ASSERT_TRUE(WS()->HitRect.isValid());
    // The hit is shown inverted; clearing the search draws it as before.
    const QRect pr = WS()->PageRect(1).translated(-WS()->ScrollX(), -WS()->ScrollY());
    // HitRect is in page units; scaled by the zoom and moved by the page's viewport position it
    // gives the hit in pixels.
    const QRect hit(pr.left() + frxRound(WS()->HitRect.left() * P()->Zoom()),
                    pr.top() + frxRound(WS()->HitRect.top() * P()->Zoom()), frxRound(WS()->HitRect.width() * P()->Zoom()),
                    frxRound(WS()->HitRect.height() * P()->Zoom()));
    ASSERT_TRUE(WS()->viewport()->rect().contains(hit));
    const QImage marked = WS()->viewport()->grab().toImage();
    P()->FindTextClear();
    const QImage plain = WS()->viewport()->grab().toImage();
    int inverted = 0;
    for (int y = hit.top(); y <= hit.bottom(); ++y)
        for (int x = hit.left(); x <= hit.right(); ++x)
            if ((marked.pixel(x, y) & 0xFFFFFF) == (~plain.pixel(x, y) & 0xFFFFFF))
                ++inverted;
    // More than nine tenths of the hit must be inverted; the rest is rounding at the edges.
    EXPECT_GT(inverted, hit.width() * hit.height() * 9 / 10);

    answer(QStringLiteral("Row 1"), true);
    key(Form.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(P()->PageNo(), 1);
    // "Row 1" also matches "Row 10", "Row 11" and "Row 12", all on page 3.
    for (int page : {3, 3, 3}) { // Row 10, 11, 12
        key(Form.get(), Qt::Key_F3);
        EXPECT_EQ(P()->PageNo(), page);
    }
    EXPECT_TRUE(Prompts.Messages().isEmpty());
    // After "Row 12" nothing else matches, so F3 shows the not-found message.
    key(Form.get(), Qt::Key_F3);
    EXPECT_EQ(Prompts.Messages(), QStringList{"Text not found"});

    // The dialog proposes the text searched for last, selected.
    Prompts.QueueModal([](QDialog *d) {
        auto *s = dynamic_cast<TfrxSearchDialog *>(d);
        EXPECT_EQ(s->TextE->text(), "Row 1");
        EXPECT_EQ(s->TextE->selectedText(), "Row 1");
        s->TextE->setText(QStringLiteral("Nothing like it"));
        return int(QDialog::Accepted);
    });
    Form->FindB->trigger();
    EXPECT_EQ(Prompts.Messages().last(), "Text not found");

    // Case sensitive: "row 7" is not there.
    Prompts.QueueModal([](QDialog *d) {
        auto *s = dynamic_cast<TfrxSearchDialog *>(d);
        s->TextE->setText(QStringLiteral("row 7"));
        s->TopCB->setChecked(true);
        s->CaseCB->setChecked(true);
        return int(QDialog::Accepted);
    });
    // Clears the recorded messages, so the expectation below sees only this search's message.
    Prompts.Clear();
    Form->FindB->trigger();
    EXPECT_EQ(Prompts.Messages(), QStringList{"Text not found"});
}

// ---- Buttons, menus, hooks ----------------------------------------------------------------------------

TEST_F(PreviewWindowTest, ButtonsFollowThePreviewOptions)
{
    Prepare(4);
    // Clears the find, print and navigator bits from the default buttons. The navigator bit covers
    // the first-page button, the page box and a separator.
    R->PreviewOptions()->Buttons = frxDefaultPreviewButtons & ~((1u << pbFind) | (1u << pbPrint) | (1u << pbNavigator));
    Open();
    EXPECT_FALSE(Form->FindB->isVisible());
    EXPECT_FALSE(Form->PrintB->isVisible());
    EXPECT_FALSE(Form->FirstB->isVisible());
    EXPECT_FALSE(Form->PageEAction->isVisible());
    EXPECT_FALSE(Form->Sep5->isVisible());
    EXPECT_TRUE(Form->ZoomPlusB->isVisible());
    EXPECT_TRUE(Form->CancelB->isVisible());
    // Ctrl+F does nothing without its button.
    key(Form.get(), Qt::Key_F, Qt::ControlModifier);
    // With the find button hidden, Ctrl+F opens no modal dialog at all.
    EXPECT_TRUE(Prompts.CallsOf(TfrxTestPrompts::TKind::Modal).empty());

    // pbNoClose hides the close button; Init on the same window applies the new set.
    R->PreviewOptions()->Buttons = frxDefaultPreviewButtons | (1u << pbNoClose);
    Form->Init(R.get());
    EXPECT_TRUE(Form->FindB->isVisible());
    EXPECT_FALSE(Form->CancelB->isVisible());
    Prompts.QueueModal([](QDialog *) { return int(QDialog::Rejected); });
    key(Form.get(), Qt::Key_F, Qt::ControlModifier);
    // This time Ctrl+F opens exactly one modal dialog, the one answered with Rejected.
    EXPECT_EQ(Prompts.CallsOf(TfrxTestPrompts::TKind::Modal).size(), 1u);
}

TEST_F(PreviewWindowTest, ContextMenuMirrorsTheFirstToolbarGroups)
{
    Prepare(4);
    Open();
    QStringList items;
    // Only visible actions are listed, with separators written as "-", so hidden buttons drop out
    // of the menu too.
    for (QAction *a : Form->ContextMenu->actions())
        if (a->isVisible())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{"Print", "Open", "Save", "Export to PDF", "Find", "-", "Zoom In", "Zoom Out", "Full Screen"}));
    EXPECT_EQ(Form->windowTitle(), "Preview");
    R->ReportOptions()->Name = QStringLiteral("Certificates");
    Form->Init(R.get());
    // The title is the report's name once set, and "Preview" without one.
    EXPECT_EQ(Form->windowTitle(), "Certificates");
}

TEST_F(PreviewWindowTest, PageSettingsHookModifiesThePageOrRebuilds)
{
    Prepare(12);
    Open();
    // With no settings hook the page settings button is disabled after UpdateControls.
    Form->PageSettingsDialog = nullptr;
    Form->UpdateControls();
    EXPECT_FALSE(Form->PageSettingsB->isEnabled());

    // This page only: written back into the store.
    Form->PageSettingsDialog = [](TfrxReportPage *page, TfrxReport *, bool &rebuild) {
        page->SetOrientation(poPortrait);
        rebuild = false;
        return true;
    };
    Form->UpdateControls();
    P()->SetPageNo(2);
    Form->PageSettingsB->trigger();
    // Only the second page changed, to portrait; its size is the landscape size 794 by 559
    // swapped.
    EXPECT_EQ(Store()->GetPageSize(1), QPoint(559, 794));
    EXPECT_EQ(Store()->GetPageSize(0), QPoint(794, 559));
    // The workspace lays out the changed page with its new height at the current zoom.
    EXPECT_EQ(WS()->PageItem(1).Height, frxRound(794 * P()->Zoom()));

    // Cancelled: nothing changes.
    Form->PageSettingsDialog = [](TfrxReportPage *page, TfrxReport *, bool &) {
        page->SetTopMargin(50);
        return false;
    };
    Form->PageSettingsB->trigger();
    // The hook returned false: no rebuild, still three pages, and the report's page keeps its top
    // margin.
    EXPECT_EQ(Store()->Count(), 3);
    EXPECT_DOUBLE_EQ(Page->TopMargin(), 10);
}

TEST_F(PreviewWindowTest, PageSettingsRebuildTakesTheNewMargins)
{
    Prepare(12);
    Open();
    // All pages: the definition takes the settings of the (landscape) first
    // page and is prepared again.
    Form->PageSettingsDialog = [](TfrxReportPage *page, TfrxReport *, bool &rebuild) {
        page->SetTopMargin(30);
        page->SetBottomMargin(30);
        rebuild = true;
        return true;
    };
    P()->SetPageNo(1);
    processEvents();
    // The button acts only on a finished, unlocked preview; these checks keep a failure here apart
    // from one in the rebuild.
    ASSERT_FALSE(P()->Running());
    ASSERT_FALSE(P()->Locked());
    ASSERT_EQ(P()->PageNo(), 1);
    ASSERT_TRUE(Form->PageSettingsB->isEnabled());
    Form->PageSettingsB->trigger();
    // The rebuild reloads the definition, so the fixture's pointers are found again.
    FindDefinition(); // prepared again: a new definition
    EXPECT_DOUBLE_EQ(Page->TopMargin(), 30);
    EXPECT_EQ(Page->Orientation(), poLandscape);
    // 20 mm more margin leaves room for 3 rows of 100 instead of 4, so 12 rows take 4 pages.
    EXPECT_EQ(Store()->Count(), 4); // three rows a page now
    EXPECT_EQ(Store()->GetPageSize(1), QPoint(794, 559));
    EXPECT_EQ(Form->StatusText(0), "Page 1 of 4");
}

TEST_F(PreviewWindowTest, PdfEntryCallsTheExportHookAndReportsItsError)
{
    Prepare(12);
    Open();
    QTemporaryDir dir;
    QString seen;
    bool closeRefused = false;
    // Checks what the hook is given and tries to close the window while it runs. Returning false
    // with a reason makes the window show that reason as a message.
    Form->ExportPdf = [&](TfrxPreviewPages *pages, const QString &name, QString &why) {
        seen = name;
        EXPECT_EQ(pages->Count(), 3);
        // The window shows page 2 when the export starts, and the store's CurPreviewPage is 2
        // during it.
        EXPECT_EQ(pages->CurPreviewPage, 2);
        closeRefused = !Form->close(); // locked while exporting
        why = QStringLiteral("The disk is full.");
        return false;
    };
    // Init is called again so the PDF entry's visibility follows the newly set hook.
    Form->Init(R.get());
    EXPECT_TRUE(Form->PdfItem->isVisible());
    P()->SetPageNo(2);
    // The file dialog answers "out" without an extension; the hook receives it with ".pdf" added.
    Prompts.QueueFile(dir.filePath(QStringLiteral("out")));
    Form->PdfItem->trigger();
    EXPECT_EQ(seen, dir.filePath(QStringLiteral("out.pdf")));
    EXPECT_TRUE(closeRefused);
    EXPECT_EQ(Prompts.Messages(), QStringList{"The disk is full."});
    // The window is unlocked again after a failed export.
    EXPECT_FALSE(P()->Locked());
    EXPECT_TRUE(Form->isVisible());

    // Without the hook there is no PDF entry.
    Form->ExportPdf = nullptr;
    Form->Init(R.get());
    EXPECT_FALSE(Form->PdfItem->isVisible());
    // Without a hook, exporting directly also fails.
    EXPECT_FALSE(Form->ExportToPdf(dir.filePath(QStringLiteral("x.pdf"))));
}

TEST_F(PreviewWindowTest, ANewWindowsHooksAreThePdfExportAndThePageSettingsDialog)
{
    Prepare(12);
    Open();
    // A new window comes with both hooks set, so the PDF entry writes a real file.
    ASSERT_TRUE(Form->ExportPdf);
    ASSERT_TRUE(Form->PageSettingsDialog);
    QTemporaryDir dir;
    Prompts.QueueFile(dir.filePath(QStringLiteral("pages")));
    Form->PdfItem->trigger();
    EXPECT_TRUE(Prompts.Messages().isEmpty()) << Prompts.Messages().join(u'\n').toStdString();
    QFile pdf(dir.filePath(QStringLiteral("pages.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // The page count check needs the pdfinfo tool; without it the test stops after the header
    // check.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf.fileName()});
    ASSERT_TRUE(info.waitForFinished(30000));
    // Twelve rows on three pages must give three PDF pages.
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))))
        << "one PDF page per prepared page";
}

TEST_F(PreviewWindowTest, ClosingIsRefusedWhileLocked)
{
    Prepare(4);
    Open();
    P()->Lock();
    // A locked window refuses both close() and Esc.
    EXPECT_FALSE(Form->close());
    key(Form.get(), Qt::Key_Escape);
    EXPECT_TRUE(Form->isVisible());
    P()->Unlock();
    int closed = 0;
    // After unlocking, Esc closes the window and the report's OnClosePreview runs once.
    R->OnClosePreview = [&](TfrxReport *) { ++closed; };
    key(Form.get(), Qt::Key_Escape);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(closed, 1);
}

// ---- Files ------------------------------------------------------------------------------------------------

TEST_F(PreviewWindowTest, PreparedReportIsSavedAndOpened)
{
    Prepare(12);
    Open();
    QTemporaryDir dir;
    // The answer ends in ".txt", yet the file is written as "saved.fp3": the prepared report's
    // extension replaces the chosen one.
    Prompts.QueueFile(dir.filePath(QStringLiteral("saved.txt")));
    Form->SaveItem->trigger();
    const QString file = dir.filePath(QStringLiteral("saved.fp3"));
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(Prompts.CallsOf(TfrxTestPrompts::TKind::Save).at(0).Options.Filter, "Prepared Report (*.fp3)|*.fp3");

    TfrxReport other;
    other.EngineOptions()->NewSilentMode = simSilent;
    TfrxPreviewForm second;
    second.Init(&other);
    second.show();
    // A window over a report with no pages shows page 1 of 0 and cannot print.
    EXPECT_EQ(second.StatusText(0), "Page 1 of 0");
    EXPECT_FALSE(second.PrintB->isEnabled());
    Prompts.QueueFile(file);
    second.OpenB->trigger();
    // Opening the saved file fills the window with its three pages and enables printing.
    EXPECT_EQ(second.Preview()->PageCount(), 3);
    EXPECT_EQ(second.StatusText(0), "Page 1 of 3");
    EXPECT_TRUE(second.PrintB->isEnabled());
    EXPECT_FALSE(second.Preview()->Locked());
    EXPECT_FALSE(second.Preview()->MessageVisible());
    // The pages read back draw the same text.
    Prompts.QueueModal([](QDialog *d) {
        dynamic_cast<TfrxSearchDialog *>(d)->TextE->setText(QStringLiteral("Row 12"));
        return int(QDialog::Accepted);
    });
    second.FindB->trigger();
    // Searching the loaded pages finds "Row 12" on page 3, so the text was read back.
    EXPECT_EQ(second.Preview()->PageNo(), 3);

    // A file that is not a prepared report: an error, nothing locked.
    QFile bad(dir.filePath(QStringLiteral("bad.fp3")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Not well-formed XML; opening it must leave the window unlocked.
    bad.write("<not xml");
    bad.close();
    Prompts.Clear();
    Prompts.QueueFile(bad.fileName());
    second.OpenB->trigger();
    EXPECT_FALSE(second.Preview()->Locked());
    second.close();
}

// ---- The report opens the preview and prepares inside it -------------------------------------------

TEST_F(PreviewWindowTest, ShowReportOpensThePreviewModally)
{
    // The modal test drives the row count directly; ShowReport prepares the report.
    Band->SetRowCount(12);
    QString status, cancelCaption, title;
    int pages = 0;
    bool sawRunning = false;
    // Records that, during preparation, the window exists, is running and labels its close button
    // "Cancel".
    R->OnProgress = [&](TfrxReport *, TfrxProgressType t, int) {
        auto *f = dynamic_cast<TfrxPreviewForm *>(R->PreviewForm());
        if (t == ptRunning && f && f->Preview()->Running() && f->CancelB->text() == "Cancel")
            sawRunning = true;
    };
    // The reply runs while the modal window is shown. It waits inside the dialog for the
    // preparation to finish, then reads the status, caption, title and page count before the
    // window goes.
    Prompts.QueueModal([&](QDialog *d) {
        auto *f = dynamic_cast<TfrxPreviewForm *>(d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return 0;
        bool stopped = false;
        // Installed inside the reply, so the test needs the run to be still going when the modal
        // window appears.
        R->OnProgressStop = [&](TfrxReport *, TfrxProgressType, int) { stopped = true; };
        WaitForStop(stopped);
        status = f->StatusText(0);
        cancelCaption = f->CancelB->text();
        title = f->windowTitle();
        pages = f->Preview()->PageCount();
        return 0;
    });
    R->ShowReport();
    EXPECT_TRUE(sawRunning);
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(status, "Page 1 of 3");
    EXPECT_EQ(cancelCaption, "Close");
    EXPECT_EQ(title, "Preview");
    // Once ShowReport returns, the report no longer refers to a window or a preview.
    EXPECT_EQ(R->PreviewForm(), nullptr);
    EXPECT_EQ(R->Preview(), nullptr);
}

TEST_F(PreviewWindowTest, UnderPromptsThatShowNoWindowShowReportPreparesAndSaysSo)
{
    Band->SetRowCount(9);
    TfrxConsolePrompts console;
    // Console prompts show no window. The earlier prompts are put back right after the call.
    TfrxPrompts *before = frxSetPrompts(&console);
    R->ShowReport();
    frxSetPrompts(before);
    EXPECT_EQ(R->PreviewForm(), nullptr);
    // Nine rows still give three pages (4, 4, 1) with no window.
    EXPECT_EQ(Store()->Count(), 3);
    ASSERT_EQ(R->Errors().size(), 1);
    // The one error line says that no preview window was shown.
    EXPECT_TRUE(R->Errors().first().contains(QStringLiteral("preview window"))) << R->Errors().first().toStdString();
}

TEST_F(PreviewWindowTest, CancelStopsALongPreparationAtOnce)
{
    R->PreviewOptions()->Modal = false;
    // 400,000 rows of four per page would make 100,000 pages.
    Band->SetRowCount(400000); // 100,000 pages unless cancelled
    TfrxPreviewForm *form = nullptr;
    bool stopped = false, cancelled = false, closeRefused = false, pagesShown = false;
    int pagesAtCancel = 0;
    QElapsedTimer sinceCancel;
    qint64 stopMs = -1;
    // Acts once, at the first progress report of page 5 or later. It checks that at least four
    // pages are already laid out while running and that close is refused, then notes the page
    // count and starts the timer before pressing Esc.
    R->OnProgress = [&](TfrxReport *, TfrxProgressType t, int p) {
        if (t != ptRunning || cancelled || p < 5)
            return;
        form = dynamic_cast<TfrxPreviewForm *>(R->PreviewForm());
        ASSERT_NE(form, nullptr);
        pagesShown = form->Preview()->Workspace()->PageListCount() >= 4 && form->Preview()->Running();
        closeRefused = !form->close();
        cancelled = true;
        pagesAtCancel = Store()->Count();
        sinceCancel.start();
        key(form, Qt::Key_Escape); // Esc is the close button: Cancel while preparing
    };
    // Records the time from the Esc key to the end of the run, only for the running progress kind.
    R->OnProgressStop = [&](TfrxReport *, TfrxProgressType t, int) {
        if (t == ptRunning) {
            stopped = true;
            if (sinceCancel.isValid())
                stopMs = sinceCancel.elapsed();
        }
    };
    R->ShowReport();
    WaitForStop(stopped);
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(pagesShown);
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(R->Terminated());
    // The engine stops before the next band: no page is begun after Cancel.
    EXPECT_LE(Store()->Count(), pagesAtCancel + 1);
    // Measured from the key to the end of the run; the bound is generous on
    // purpose (a loaded machine), the page count above is the exact check.
    std::cout << "[ measured ] cancel to stop: " << stopMs << " ms\n";
    EXPECT_GE(stopMs, 0);
    EXPECT_LT(stopMs, 2000);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->Preview()->Running());
    // After stopping, the close button changes back from Cancel to Close.
    EXPECT_EQ(form->CancelB->text(), "Close");
    EXPECT_EQ(form->StatusText(0), QStringLiteral("Page 1 of %1").arg(Store()->Count()));
    QPointer<TfrxPreviewForm> alive(form);
    // Closing is allowed now that the run has ended.
    EXPECT_TRUE(form->close());
    processEvents();
    // The window is deleted by the deferred deletion flushed above.
    EXPECT_TRUE(alive.isNull()); // a modeless window frees itself
    EXPECT_EQ(R->PreviewForm(), nullptr);
}

TEST_F(PreviewWindowTest, AModelessWindowLetsGoOfAReportThatGoes)
{
    R->PreviewOptions()->Modal = false;
    Band->SetRowCount(8);
    bool stopped = false;
    R->OnProgressStop = [&](TfrxReport *, TfrxProgressType, int) { stopped = true; };
    R->ShowReport();
    WaitForStop(stopped);
    // Watched through a QPointer, so its deletion can be seen.
    QPointer<TfrxPreviewForm> form(dynamic_cast<TfrxPreviewForm *>(R->PreviewForm()));
    ASSERT_FALSE(form.isNull());
    EXPECT_EQ(form->Preview()->PageCount(), 2);
    // Destroying the report must destroy its modeless window too, once deferred deletions are
    // flushed.
    R.reset();
    processEvents();
    EXPECT_TRUE(form.isNull());
}

// In a program whose main window holds a document area, an MDI-child preview
// opens inside it and leaves it when closed or when the report goes.
TEST_F(PreviewWindowTest, AnMdiChildPreviewOpensInTheProgramsDocumentArea)
{
    QMainWindow main;
    auto *area = new QMdiArea(&main);
    main.setCentralWidget(area);
    main.resize(1200, 900);
    main.show();
    processEvents();
    R->PreviewOptions()->Modal = false;
    R->PreviewOptions()->MDIChild = true;
    Band->SetRowCount(8);
    // The first pass closes the sub-window itself; the second destroys the report. The report
    // survives the first pass, so the second pass reuses it.
    for (const bool closedByUser : {true, false}) {
        SCOPED_TRACE(closedByUser ? "closed by the user" : "the report goes");
        bool stopped = false;
        R->OnProgressStop = [&](TfrxReport *, TfrxProgressType, int) { stopped = true; };
        R->ShowReport();
        WaitForStop(stopped);
        QPointer<TfrxPreviewForm> form(dynamic_cast<TfrxPreviewForm *>(R->PreviewForm()));
        ASSERT_FALSE(form.isNull());
        ASSERT_EQ(area->subWindowList().size(), 1);
        QPointer<QMdiSubWindow> sub(area->subWindowList().first());
        // The preview is the widget of the only sub-window in the document area.
        EXPECT_EQ(sub->widget(), form.data());
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->Preview()->PageCount(), 2);
        if (closedByUser)
            sub->close();
        else
            R.reset();
        processEvents();
        EXPECT_TRUE(form.isNull());
        EXPECT_TRUE(sub.isNull());
        EXPECT_TRUE(area->subWindowList().isEmpty());
        // After a user close the report still exists and must have forgotten its window.
        if (R)
            EXPECT_EQ(R->PreviewForm(), nullptr);
    }

    // Without a document area the preview is a window of its own.
    R = std::make_unique<TfrxReport>();
    R->PreviewOptions()->Modal = false;
    R->PreviewOptions()->MDIChild = true;
    R->PreviewOptions()->Maximized = false;
    // With the main window closed, the new preview does not open in its document area.
    main.close();
    processEvents();
    auto *page = new TfrxReportPage(R.get());
    page->SetName(QStringLiteral("Page1"));
    bool stopped = false;
    R->OnProgressStop = [&](TfrxReport *, TfrxProgressType, int) { stopped = true; };
    R->ShowReport();
    WaitForStop(stopped);
    auto *form = dynamic_cast<TfrxPreviewForm *>(R->PreviewForm());
    ASSERT_NE(form, nullptr);
    // The preview is a top-level window of its own.
    EXPECT_TRUE(form->isWindow());
}

TEST_F(PreviewWindowTest, HyperlinksShowTheirTargetAndFollowIt)
{
    auto *link = new TfrxMemoView(Band);
    link->SetName(QStringLiteral("Link1"));
    // The link memo spans x 400 to 500 and y 10 to 40 in the band's first row; the point at 450,
    // 25 below lies inside it.
    link->SetBounds(400, 10, 100, 30);
    link->SetText(QStringLiteral("to page 3"));
    link->Hyperlink()->Kind = hkPageNumber;
    link->Hyperlink()->Value = QStringLiteral("3");
    // The hint's part before the bar is the short hint and the part after it the long one.
    link->SetHint(QStringLiteral("Go|Goes to the last page"));
    link->SetShowHint(true);
    R->PreviewOptions()->Modal = false;
    Band->SetRowCount(12);
    bool stopped = false;
    R->OnProgressStop = [&](TfrxReport *, TfrxProgressType, int) { stopped = true; };
    R->ShowReport();
    WaitForStop(stopped);
    auto *form = dynamic_cast<TfrxPreviewForm *>(R->PreviewForm());
    ASSERT_NE(form, nullptr);
    form->resize(1400, 900);
    processEvents();
    TfrxPreviewWorkspace *ws = form->Preview()->Workspace();
    const double z = form->Preview()->Zoom();
    const QRect page = ws->PageRect(0).translated(-ws->ScrollX(), -ws->ScrollY());
    // Page coordinates turn into viewport pixels: the 10 mm margin in units plus the point in the
    // band, times the zoom, plus the page's position.
    const QPoint over(page.left() + frxRound((10 * fr01cm + 450) * z), page.top() + frxRound((10 * fr01cm + 25) * z));
    QWidget *vp = ws->viewport();
    QMouseEvent move(QEvent::MouseMove, QPointF(over), vp->mapToGlobal(QPointF(over)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &move);
    EXPECT_EQ(vp->cursor().shape(), Qt::PointingHandCursor);
    // Status section 1 shows the link's target; section 2 shows the long hint.
    EXPECT_EQ(form->StatusText(1), "3");
    EXPECT_EQ(form->Preview()->HintText(), "Go");
    EXPECT_EQ(form->StatusText(2), "Goes to the last page");
    click(vp, over);
    // A page-number link moves to that page, counting from one.
    EXPECT_EQ(form->Preview()->PageNo(), 3);
    // Elsewhere on the page: the preview's own hand, no target.
    const QPoint off(page.left() + 5, page.top() + 5);
    QMouseEvent away(QEvent::MouseMove, QPointF(off), vp->mapToGlobal(QPointF(off)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &away);
    // Away from the link the target in the status bar is cleared.
    EXPECT_EQ(form->StatusText(1), "");
    form->close();
}

TEST_F(PreviewWindowTest, AnAnchorLinkMovesToItsPage)
{
    auto *link = new TfrxMemoView(Band);
    link->SetName(QStringLiteral("Link1"));
    link->SetBounds(400, 10, 100, 30);
    link->SetText(QStringLiteral("to the end"));
    link->Hyperlink()->Kind = hkAnchor;
    link->Hyperlink()->Value = QStringLiteral("Target");
    // Only one page is kept in the page cache.
    R->PreviewOptions()->PagesInCache = 1; // the page under the mouse is the only one kept
    Prepare(12);
    // The anchor is added after preparation, on the third page.
    Store()->CurPage = 2;
    Store()->AddAnchor(QStringLiteral("Target"));
    Open(1400, 900);
    const double z = P()->Zoom();
    const QRect page = WS()->PageRect(0).translated(-WS()->ScrollX(), -WS()->ScrollY());
    click(WS()->viewport(),
          QPoint(page.left() + frxRound((10 * fr01cm + 450) * z), page.top() + frxRound((10 * fr01cm + 25) * z)));
    // The move to the anchor's page is checked only after pending events have run.
    processEvents();
    EXPECT_EQ(P()->PageNo(), 3);
}

TEST_F(PreviewWindowTest, ADetailReportOpensInItsTabOnce)
{
    auto *link = new TfrxMemoView(Band);
    link->SetName(QStringLiteral("Link1"));
    link->SetBounds(400, 10, 100, 30);
    link->SetText(QStringLiteral("details"));
    link->Hyperlink()->Kind = hkDetailReport;
    link->Hyperlink()->Value = QStringLiteral("Detail A");
    link->Hyperlink()->DetailReport = QStringLiteral("detail.fr3");
    int loads = 0;
    // Called when the link's detail report is needed; it builds a two-row template of 30-unit rows
    // into the report it is given, which fits on one page.
    R->OnLoadDetailTemplate = [&](TfrxReport *d, const QString &name) {
        ++loads;
        EXPECT_EQ(name, "detail.fr3");
        d->EngineOptions()->NewSilentMode = simSilent;
        auto *page = new TfrxReportPage(d);
        page->SetName(QStringLiteral("Page1"));
        auto *band = new TfrxMasterData(page);
        band->SetName(QStringLiteral("MasterData1"));
        band->SetHeight(30);
        band->SetRowCount(2);
        auto *m = new TfrxMemoView(band);
        m->SetName(QStringLiteral("Memo1"));
        m->SetBounds(0, 0, 200, 20);
        m->SetText(QStringLiteral("Detail [Line]"));
    };
    R->PreviewOptions()->Modal = false;
    Band->SetRowCount(12);
    bool stopped = false;
    R->OnProgressStop = [&](TfrxReport *, TfrxProgressType, int) { stopped = true; };
    R->ShowReport();
    WaitForStop(stopped);
    auto *form = dynamic_cast<TfrxPreviewForm *>(R->PreviewForm());
    ASSERT_NE(form, nullptr);
    form->resize(1400, 900);
    processEvents();
    TfrxPreview *p = form->Preview();
    // Goes back to page 1, where the first row holds the link, and clicks the link's middle at the
    // current zoom.
    auto clickLink = [&] {
        TfrxPreviewWorkspace *ws = p->Workspace();
        p->First();
        const double z = p->Zoom();
        const QRect page = ws->PageRect(0).translated(-ws->ScrollX(), -ws->ScrollY());
        click(ws->viewport(),
              QPoint(page.left() + frxRound((10 * fr01cm + 450) * z), page.top() + frxRound((10 * fr01cm + 25) * z)));
        processEvents();
    };
    // The tab bar stays hidden while the report's own tab is the only one.
    EXPECT_FALSE(p->TabBar()->isVisible());
    clickLink();
    EXPECT_EQ(loads, 1);
    ASSERT_EQ(p->TabCount(), 2);
    EXPECT_EQ(p->CurrentTab(), 1);
    EXPECT_TRUE(p->TabBar()->isVisible());
    // The new tab is named after the link's Value and shows the detail's single page.
    EXPECT_EQ(p->TabBar()->tabText(1), "Detail A");
    EXPECT_EQ(p->PageCount(), 1);
    EXPECT_EQ(form->StatusText(0), "Page 1 of 1");

    p->TabBar()->setCurrentIndex(0);
    EXPECT_EQ(p->CurrentTab(), 0);
    EXPECT_EQ(p->PageCount(), 3);
    // A tab for this detail already exists, so the click switches to it and the template is not
    // loaded again.
    clickLink(); // the tab exists: switched to, not opened again
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(p->TabCount(), 2);
    EXPECT_EQ(p->CurrentTab(), 1);

    // Index 0 is the report's own tab and cannot be removed.
    p->RemoveTab(0); // the report's own tab stays
    EXPECT_EQ(p->TabCount(), 2);
    p->RemoveTab(1);
    EXPECT_EQ(p->TabCount(), 1);
    // Removing the detail tab returns to the report's tab and its three pages, and hides the tab
    // bar.
    EXPECT_EQ(p->CurrentTab(), 0);
    EXPECT_EQ(p->PageCount(), 3);
    EXPECT_FALSE(p->TabBar()->isVisible());
    form->close();
}

TEST_F(PreviewWindowTest, ADetailPageIsPreparedIntoATabOfItsOwn)
{
    auto *link = new TfrxMemoView(Band);
    link->SetName(QStringLiteral("Link1"));
    link->SetBounds(400, 10, 100, 30);
    link->SetText(QStringLiteral("details"));
    link->Hyperlink()->Kind = hkDetailPage;
    link->Hyperlink()->Value = QStringLiteral("More");
    // The link names Page2, a second page of the same report.
    link->Hyperlink()->DetailPage = QStringLiteral("Page2");
    auto *page2 = new TfrxReportPage(R.get());
    page2->SetName(QStringLiteral("Page2"));
    auto *band2 = new TfrxMasterData(page2);
    band2->SetName(QStringLiteral("MasterData2"));
    band2->SetHeight(30);
    band2->SetRowCount(2);
    auto *m = new TfrxMemoView(band2);
    m->SetName(QStringLiteral("Memo2"));
    m->SetBounds(0, 0, 200, 20);
    m->SetText(QStringLiteral("Detail [Line]"));
    R->PreviewOptions()->Modal = false;
    Band->SetRowCount(12);
    bool stopped = false;
    R->OnProgressStop = [&](TfrxReport *, TfrxProgressType, int) { stopped = true; };
    R->ShowReport();
    WaitForStop(stopped);
    auto *form = dynamic_cast<TfrxPreviewForm *>(R->PreviewForm());
    ASSERT_NE(form, nullptr);
    form->resize(1400, 900);
    processEvents();
    TfrxPreview *p = form->Preview();
    // The main run prepares Page2 too, after the three pages of rows.
    ASSERT_EQ(p->PageCount(), 4); // three pages of rows, one of the second page
    TfrxPreviewWorkspace *ws = p->Workspace();
    const double z = p->Zoom();
    const QRect page = ws->PageRect(0).translated(-ws->ScrollX(), -ws->ScrollY());
    click(ws->viewport(),
          QPoint(page.left() + frxRound((10 * fr01cm + 450) * z), page.top() + frxRound((10 * fr01cm + 25) * z)));
    processEvents();
    ASSERT_EQ(p->TabCount(), 2);
    EXPECT_EQ(p->PageCount(), 1);
    EXPECT_EQ(p->Report(), R.get());
    // The tab shows the same report through a store of its own, with only Page2's one page.
    EXPECT_NE(p->PreviewPages(), R->PreviewPages());
    // The report keeps its own store.
    EXPECT_EQ(R->PreviewPages()->Count(), 4);
    p->RemoveTab(1);
    // Removing the tab brings back the report's store and its four pages.
    EXPECT_EQ(p->PageCount(), 4);
    EXPECT_EQ(p->PreviewPages(), R->PreviewPages());
    form->close();
}

TEST_F(PreviewWindowTest, FullScreenHidesTheBarsUntilF11OrADoubleClick)
{
    Prepare(4);
    Open();
    // F11 enters full screen and hides the toolbar and status bar; a second F11 leaves it.
    key(Form.get(), Qt::Key_F11);
    EXPECT_TRUE(Form->IsFullScreen());
    EXPECT_FALSE(Form->ToolBar->isVisible());
    EXPECT_FALSE(Form->StatusBar->isVisible());
    key(Form.get(), Qt::Key_F11);
    EXPECT_FALSE(Form->IsFullScreen());
    EXPECT_TRUE(Form->ToolBar->isVisible());
    Form->FullScreenBtn->trigger();
    EXPECT_TRUE(Form->IsFullScreen());
    QWidget *vp = WS()->viewport();
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(50, 50), vp->mapToGlobal(QPointF(50, 50)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    // A double click on the pages also leaves full screen.
    QCoreApplication::sendEvent(vp, &dbl);
    EXPECT_FALSE(Form->IsFullScreen());
    EXPECT_TRUE(Form->StatusBar->isVisible());
}

TEST_F(PreviewWindowTest, MinimisingAModalPreviewMinimisesTheProgram)
{
    Prepare(4);
    QWidget main;
    main.show();
    Open();
    Form->setModal(true);
    // Minimising the modal preview also minimises the other top-level window that is shown.
    Form->setWindowState(Qt::WindowMinimized);
    processEvents();
    EXPECT_TRUE(main.windowState() & Qt::WindowMinimized);
    // A modeless preview minimises alone.
    main.setWindowState(Qt::WindowNoState);
    Form->setWindowState(Qt::WindowNoState);
    Form->setModal(false);
    // As a modeless window the preview minimises alone.
    Form->setWindowState(Qt::WindowMinimized);
    processEvents();
    EXPECT_FALSE(main.windowState() & Qt::WindowMinimized);
}

TEST_F(PreviewWindowTest, TheFirstPassOfADoublePassReportCountsInTheStatus)
{
    // The report runs twice; the first pass counts pages before the pages are kept.
    R->EngineOptions()->DoublePass = true;
    R->PreviewOptions()->Modal = false;
    Band->SetRowCount(12);
    QStringList seen;
    // Records the status text at every progress report, so a first-pass status can be found
    // afterwards.
    R->OnProgress = [&](TfrxReport *r, TfrxProgressType, int) {
        if (auto *f = dynamic_cast<TfrxPreviewForm *>(r->PreviewForm()))
            seen << f->StatusText(0);
    };
    bool stopped = false;
    R->OnProgressStop = [&](TfrxReport *, TfrxProgressType, int) { stopped = true; };
    R->ShowReport();
    WaitForStop(stopped);
    // During the first pass the status reads "First pass: page N".
    EXPECT_TRUE(seen.contains(QStringLiteral("First pass: page 2"))) << seen.join(u'|').toStdString();
    auto *form = dynamic_cast<TfrxPreviewForm *>(R->PreviewForm());
    ASSERT_NE(form, nullptr);
    // After both passes the status counts the kept pages: twelve rows give three.
    EXPECT_EQ(form->StatusText(0), "Page 1 of 3");
    form->close();
}

} // namespace
