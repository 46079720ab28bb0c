// The progress window, driven offscreen: the active window is disabled while
// it exists, Cancel sets Terminated, the bar and the layout follow Execute,
// and a report run shows it when its options ask for it and stops when
// Cancel is pressed.

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include "report/model/frxBands.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/preview/frxProgress.h"
#include "report/views/frxMemoView.h"
#include "tests/support/frxTestPrompts.h"

using namespace Qt::StringLiterals;

namespace {

// The progress windows on screen now.
QList<TfrxProgress *> shownProgress()
{
    // Only visible top-level TfrxProgress windows are counted. A hidden window left over from an
    // earlier step never adds to the 0 or 1 the tests compare against.
    QList<TfrxProgress *> r;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<TfrxProgress *>(w); p && p->isVisible())
            r << p;
    return r;
}

} // namespace

TEST(Progress, DisablesTheActiveWindowUntilCancelledOrDestroyed)
{
    // The prompts object lives for the whole test. Its record of Window calls is read once the
    // first Execute has shown the progress window.
    TfrxTestPrompts prompts;
    QWidget main;
    main.show();
    {
        // Building the window is already enough to disable the active window `main`. Execute is
        // not needed for that.
        TfrxProgress progress(&main);
        EXPECT_EQ(progress.ActiveForm(), &main);
        EXPECT_FALSE(main.isEnabled());
        EXPECT_TRUE(progress.Execute(10, u"Working"_s, true, true));
        EXPECT_TRUE(progress.isVisible());
        ASSERT_EQ(prompts.CallsOf(TfrxTestPrompts::TKind::Window).size(), 1u);
        EXPECT_TRUE(progress.isEnabled());
        EXPECT_FALSE(progress.Terminated());
        // Cancel does three things at once: it sets Terminated, hides the window and re-enables
        // main. It does not wait for the destructor to re-enable main.
        progress.CancelB->click();
        EXPECT_TRUE(progress.Terminated());
        EXPECT_FALSE(progress.isVisible());
        EXPECT_TRUE(main.isEnabled());

        // Started again: not terminated, the window disabled again.
        EXPECT_TRUE(progress.Execute(10, u"Again"_s, true, false));
        EXPECT_FALSE(progress.Terminated());
        EXPECT_FALSE(main.isEnabled());
    }
    // Leaving the scope destroys the second window. That is what re-enables main here, because
    // Cancel was not pressed on the second run.
    EXPECT_TRUE(main.isEnabled());

    // A window that was disabled before stays disabled.
    main.setEnabled(false);
    {
        // Destroying the window puts back the state main had before the window was built, not
        // simply "enabled". So a main that was already disabled stays disabled.
        TfrxProgress progress(&main);
        progress.Execute(0, QString(), true, false);
    }
    EXPECT_FALSE(main.isEnabled());
}

TEST(Progress, ExecuteLaysOutMessageBarAndCancel)
{
    TfrxTestPrompts prompts;
    TfrxProgress progress(nullptr);
    EXPECT_EQ(progress.CancelB->text(), u"Cancel"_s);
    // Before any Execute the window is 271 by 101. The right-to-left test at the end derives its
    // mirrored x positions from the same width of 271.
    EXPECT_EQ(progress.size(), QSize(271, 101));

    // As the calls in this file use them, the arguments are: the maximum, the message, whether
    // Cancel shows, and whether the bar shows. Here Cancel is hidden and the bar is shown.
    progress.Execute(3, u"Printing page 1"_s, false, true);
    EXPECT_TRUE(progress.CancelB->isHidden());
    EXPECT_FALSE(progress.Bar->isHidden());
    // With the bar shown, the message sits at y 15. With the bar hidden (the Execute further
    // down), it moves down to y 35.
    EXPECT_EQ(progress.LMessage->y(), 15);
    EXPECT_EQ(progress.LMessage->text(), u"Printing page 1"_s);
    EXPECT_EQ(progress.Message(), u"Printing page 1"_s);
    EXPECT_EQ(progress.Bar->maximum(), 3);
    EXPECT_EQ(progress.Position(), 0);
    // Five ticks against a maximum of 3 check the clamp. The position goes 1, 2, 3, 3, 3.
    for (int i = 0; i < 5; ++i)
        progress.Tick();
    EXPECT_EQ(progress.Position(), 3); // never past the maximum
    progress.Reset();
    EXPECT_EQ(progress.Position(), 0);
    progress.SetPosition(2);
    EXPECT_EQ(progress.Position(), 2);

    // Execute resets the position. The 2 set just above reads as 0 after this call.
    progress.Execute(0, u"Preparing"_s, true, false);
    EXPECT_FALSE(progress.CancelB->isHidden());
    EXPECT_TRUE(progress.Bar->isHidden());
    EXPECT_EQ(progress.LMessage->y(), 35);
    EXPECT_EQ(progress.Position(), 0);

    // On the screen, whole.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The whole geometry of the window must lie inside the available area of the primary screen.
    // On failure the message prints x,y.
    EXPECT_TRUE(screen.contains(progress.geometry())) << progress.x() << "," << progress.y();
}

TEST(Progress, AProgramWithoutWindowsGetsNone)
{
    // With console prompts installed, starting progress for printing shows no window even though
    // old-style progress is on. frxSetPrompts returns the prompts it replaces, and they are put
    // back on the last line.
    TfrxConsolePrompts console;
    TfrxPrompts *previous = frxSetPrompts(&console);
    TfrxReport report;
    report.SetOldStyleProgress(true);
    report.InternalOnProgressStart(ptPrinting);
    EXPECT_TRUE(shownProgress().isEmpty());
    report.InternalOnProgressStop(ptPrinting);
    frxSetPrompts(previous);
}

class ReportProgressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        R.EngineOptions()->NewSilentMode = simSilent;
        auto *page = new TfrxReportPage(&R);
        page->SetName(u"Page1"_s);
        auto *data = new TfrxMasterData(page);
        data->SetName(u"MasterData1"_s);
        data->SetHeight(20);
        // With 200 rows and StartNewPage, each row gets its own preview page. The later runs check
        // for 200 pages, and the count leaves room to cancel at page 3.
        data->SetRowCount(200);
        data->SetStartNewPage(true);
        auto *memo = new TfrxMemoView(data);
        memo->SetName(u"Memo1"_s);
        memo->SetBounds(0, 0, 200, 18);
        memo->SetText(u"[Line]"_s);
    }

    TfrxTestPrompts Prompts;
    TfrxReport R;
};

TEST_F(ReportProgressTest, ShownWhenTheOptionsAskAndCancelStopsTheRun)
{
    QStringList messages;
    int cancelledAt = 0;
    R.SetOldStyleProgress(true);
    // PrepareReport calls this handler for each progress step. After it has pressed Cancel it
    // returns at once, so later steps neither assert on the window nor record a message.
    R.OnProgress = [&](TfrxReport *, TfrxProgressType, int page) {
        if (cancelledAt)
            return;
        const QList<TfrxProgress *> shown = shownProgress();
        ASSERT_EQ(shown.size(), 1);
        messages << shown[0]->Message();
        if (page == 3) {
            // The number of preview pages at the moment of Cancel is saved. It is the limit
            // checked once PrepareReport returns.
            cancelledAt = R.PreviewPages()->Count();
            shown[0]->CancelB->click();
        }
    };
    R.PrepareReport();
    EXPECT_TRUE(R.Terminated());
    ASSERT_GT(cancelledAt, 0);
    // The run stops after the page it was on.
    EXPECT_LE(R.PreviewPages()->Count(), cancelledAt + 1);
    EXPECT_EQ(messages.first(), u""_s); // shown empty, then the steps
    EXPECT_TRUE(messages.contains(u"Preparing page 2"_s)) << messages.join(u", ").toStdString();
    EXPECT_TRUE(shownProgress().isEmpty()); // gone when the run ends
    // Exactly one Window prompt is made for the whole run: the window is shown once and reused for
    // every step.
    ASSERT_EQ(Prompts.CallsOf(TfrxTestPrompts::TKind::Window).size(), 1u);

    // New-style progress (the preview shows the pages) and ShowProgress off: no window.
    for (const bool oldStyle : {false, true}) {
        Prompts.Clear();
        R.SetOldStyleProgress(oldStyle);
        // When oldStyle is false the run has ShowProgress on; when it is true ShowProgress is off.
        // Each setting keeps the window away on its own, and each run still completes all 200
        // pages.
        R.SetShowProgress(oldStyle ? false : true);
        R.OnProgress = [&](TfrxReport *, TfrxProgressType, int) { EXPECT_TRUE(shownProgress().isEmpty()); };
        EXPECT_TRUE(R.PrepareReport());
        EXPECT_EQ(R.PreviewPages()->Count(), 200);
        EXPECT_TRUE(Prompts.CallsOf(TfrxTestPrompts::TKind::Window).empty());
    }

    // Printing and exporting show it unless ShowProgress is off.
    R.SetShowProgress(true);
    R.OnProgress = nullptr;
    // Calling the Internal hooks directly drives the window without a report run. The message
    // follows the type and page number, here "Exporting page 7".
    R.InternalOnProgressStart(ptExporting);
    ASSERT_EQ(shownProgress().size(), 1);
    R.InternalOnProgress(ptExporting, 7);
    EXPECT_EQ(shownProgress()[0]->Message(), u"Exporting page 7"_s);
    R.InternalOnProgressStop(ptExporting);
    EXPECT_TRUE(shownProgress().isEmpty());
}

TEST(Progress, APressAnywhereDragsTheWindowAndRightToLeftMirrorsIt)
{
    TfrxTestPrompts prompts;
    TfrxProgress progress(nullptr);
    progress.Execute(0, u"Working"_s, true, false);
    const QPoint start = progress.pos();
    // The press is at local point (20, 80) and global point start+(20,80). Moving the global point
    // by (-30, -15) must move the window by the same amount.
    const QPoint grab = start + QPoint(20, 80);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 80), QPointF(grab), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&progress, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 80), QPointF(grab - QPoint(30, 15)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&progress, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 80), QPointF(grab - QPoint(30, 15)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&progress, &release);
    EXPECT_EQ(progress.pos(), start - QPoint(30, 15));

    // The direction is switched only while the mirrored window is built, then put back at once so
    // later tests keep left-to-right. The positions checked afterwards show that the layout is
    // fixed when the window is constructed.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    TfrxProgress mirrored(nullptr);
    QApplication::setLayoutDirection(Qt::LeftToRight);
    // Each expected x is the window width 271 minus two numbers. 271-100-75 gives 96 for Cancel,
    // and 271-16-237 gives 18 for the bar.
    EXPECT_EQ(mirrored.CancelB->x(), 271 - 100 - 75);
    EXPECT_EQ(mirrored.Bar->x(), 271 - 16 - 237);
}
