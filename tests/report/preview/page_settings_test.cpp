// The page settings dialog, driven offscreen: lengths in the unit of the
// settings store, the paper box, typing and turning a custom size, OK with
// every field checked first, and the modal entry the preview calls.

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/frxSettings.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPageSettings.h"
#include "report/print/frxPrinter.h"
#include "tests/support/frxTestPrompts.h"

using namespace Qt::StringLiterals;

namespace {

// Types as a user does: the whole text is replaced key by key.
void typeInto(QLineEdit *e, const QString &text)
{
    // Selecting all and pressing Delete clears the field through key events, so the form reacts as
    // to a user's edit, not to setText.
    e->selectAll();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(e, &del);
    for (const QChar c : text) {
        // The key code is the upper-case character; the event text carries the character as typed,
        // so "," and "." arrive unchanged.
        QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(e, &press);
        QKeyEvent release(QEvent::KeyRelease, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(e, &release);
    }
}

// Picks an entry of the paper box as a user does.
void choosePaper(QComboBox *cb, int code)
{
    // The entry is found by its paper code; the ASSERT ends only this helper, not the whole test.
    const int i = cb->findData(code);
    ASSERT_GE(i, 0) << code;
    cb->setCurrentIndex(i);
    // setCurrentIndex does not emit activated, which Qt sends only on user choice, so it is
    // emitted here for the form's handler to run.
    emit cb->activated(i);
}

// What a page holds of its paper.
struct TPaper
{
    int Size;
    // Paper sides and margins are millimetres: a 10 margin shows as 1 cm, and A5 landscape stores
    // 210 x 148.
    double Width, Height;
    TPrinterOrientation Orientation;
    double Left, Top, Right, Bottom;
    // The defaulted comparison checks every field exactly, doubles included.
    bool operator==(const TPaper &) const = default;
};

TPaper paperOf(const TfrxReportPage *p)
{
    return {p->PaperSize(), p->PaperWidth(), p->PaperHeight(), p->Orientation(),
            p->LeftMargin(), p->TopMargin(), p->RightMargin(), p->BottomMargin()};
}

void PrintTo(const TPaper &p, std::ostream *os)
{
    *os << p.Size << " " << p.Width << "x" << p.Height << (p.Orientation == poLandscape ? " landscape" : " portrait")
        << " margins " << p.Left << "," << p.Top << "," << p.Right << "," << p.Bottom;
}

class PageSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The virtual printer is initialised before any form lists its papers.
        Printer.Init();
        // The settings file lives in the test's temporary directory, so stored units never leak
        // between tests.
        R.SetIniFile(Dir.filePath(u"settings.ini"_s));
        Page = new TfrxReportPage(&R);
        Page->SetName(u"Page1"_s);
        // Paper code 9, shown by the form as 21 x 29.70 cm.
        Page->SetPaperSize(9);
        for (auto set : {&TfrxReportPage::SetLeftMargin, &TfrxReportPage::SetTopMargin,
                         &TfrxReportPage::SetRightMargin, &TfrxReportPage::SetBottomMargin})
            (Page->*set)(10);
    }

    void SetUnits(int units)
    {
        // The ASSERT ends only this helper when the write fails.
        ASSERT_TRUE(frxOpenSettings(R.IniFile())->WriteInteger(u"Form.TfrxDesignerForm"_s, u"Units"_s, units));
    }

    // A filled dialog for the page, over the virtual printer.
    std::unique_ptr<TfrxPageSettingsForm> Form()
    {
        auto f = std::make_unique<TfrxPageSettingsForm>();
        f->Page = Page;
        f->Report = &R;
        f->Printer = &Printer;
        // FillFields reads Page, Report and Printer, so all three are set first.
        f->FillFields();
        return f;
    }

    static QStringList Lengths(const TfrxPageSettingsForm &f)
    {
        return {f.WidthE->text(), f.HeightE->text(), f.MarginLeftE->text(), f.MarginTopE->text(),
                f.MarginRightE->text(), f.MarginBottomE->text()};
    }

    QTemporaryDir Dir;
    TfrxReport R;
    TfrxReportPage *Page = nullptr;
    TfrxVirtualPrinter Printer{u"Virtual"_s, QString()};
};

} // namespace

TEST_F(PageSettingsTest, LengthsAreShownInTheUnitOfTheSettingsStore)
{
    const struct
    {
        // 1 gives inches, 0, 2 and 3 give centimetres. Inches: 210 mm / 25.4 = 8.27 and 10 mm =
        // 0.39. Whole centimetre values drop their decimals (21, 1), others keep two (29.70).
        int Units; // -1: nothing stored
        QStringList Lengths;
        QString Unit;
    } cases[] = {
        {1, {u"8.27"_s, u"11.69"_s, u"0.39"_s, u"0.39"_s, u"0.39"_s, u"0.39"_s}, u"in"_s},
        {0, {u"21"_s, u"29.70"_s, u"1"_s, u"1"_s, u"1"_s, u"1"_s}, u"cm"_s},
        {2, {u"21"_s, u"29.70"_s, u"1"_s, u"1"_s, u"1"_s, u"1"_s}, u"cm"_s},
        {3, {u"21"_s, u"29.70"_s, u"1"_s, u"1"_s, u"1"_s, u"1"_s}, u"cm"_s},
        // A value the store should not hold reads as centimetres, not as zeros.
        {7, {u"21"_s, u"29.70"_s, u"1"_s, u"1"_s, u"1"_s, u"1"_s}, u"cm"_s},
        {-1, {u"21"_s, u"29.70"_s, u"1"_s, u"1"_s, u"1"_s, u"1"_s}, u"cm"_s},
    };
    for (const auto &c : cases) {
        // The settings file is removed each round so an entry from the previous case never counts
        // as stored.
        QFile::remove(R.IniFile());
        if (c.Units >= 0)
            SetUnits(c.Units);
        const auto f = Form();
        EXPECT_EQ(Lengths(*f), c.Lengths) << c.Units;
        for (const QLabel *l : f->UnitL)
            EXPECT_EQ(l->text(), c.Unit) << c.Units;
    }
    const auto f = Form();
    EXPECT_EQ(f->windowTitle(), u"Page Settings"_s);
    // The paper box starts with Custom, selects the page's code, and the dialog opens in portrait
    // applying to the current page only.
    EXPECT_EQ(f->SizeCB->itemText(0), u"Custom"_s);
    EXPECT_EQ(f->SizeCB->currentData().toInt(), 9);
    EXPECT_TRUE(f->PortraitRB->isChecked());
    EXPECT_TRUE(f->ApplyToCurRB->isChecked());
    EXPECT_FALSE(f->PortraitImg->isHidden());
    EXPECT_TRUE(f->LandscapeImg->isHidden());
}

TEST_F(PageSettingsTest, APaperUnknownToThePrinterShowsCustom)
{
    // Code 999 is not in the printer's list, so the box falls back to Custom.
    Page->SetPaperSize(999);
    EXPECT_EQ(Form()->SizeCB->currentData().toInt(), frxCustomPaperCode);
}

TEST_F(PageSettingsTest, ChoosingAPaperShowsItsSizeInTheChosenOrientation)
{
    const auto f = Form();
    choosePaper(f->SizeCB, 11); // A5
    EXPECT_EQ(f->WidthE->text(), u"14.80"_s);
    EXPECT_EQ(f->HeightE->text(), u"21"_s);
    // Landscape swaps the two size fields and which picture is shown.
    f->LandscapeRB->click();
    EXPECT_EQ(f->WidthE->text(), u"21"_s);
    EXPECT_EQ(f->HeightE->text(), u"14.80"_s);
    EXPECT_TRUE(f->PortraitImg->isHidden());
    EXPECT_FALSE(f->LandscapeImg->isHidden());

    QString why;
    ASSERT_TRUE(f->ApplyToPage(why)) << why.toStdString();
    // Stored in millimetres with sides swapped: 210 wide, 148 high, margins unchanged.
    EXPECT_EQ(paperOf(Page), (TPaper{11, 210, 148, poLandscape, 10, 10, 10, 10}));
    // With apply-to-current-page chosen, no rebuild is flagged, unlike the all-pages case below.
    EXPECT_FALSE(f->NeedRebuild());
}

TEST_F(PageSettingsTest, TypingASizeSelectsCustomAndTurningItExchangesTheSides)
{
    for (const int units : {0, 1}) {
        SetUnits(units);
        Page->SetOrientation(poPortrait);
        Page->SetPaperSize(9);
        for (auto set : {&TfrxReportPage::SetLeftMargin, &TfrxReportPage::SetTopMargin,
                         &TfrxReportPage::SetRightMargin, &TfrxReportPage::SetBottomMargin})
            (Page->*set)(10);
        const auto f = Form();
        // Typing a width that matches no paper switches the box to Custom.
        typeInto(f->WidthE, units == 1 ? u"10"_s : u"25"_s);
        EXPECT_EQ(f->SizeCB->currentData().toInt(), frxCustomPaperCode) << units;
        EXPECT_EQ(f->SizeCB->currentText(), u"Custom"_s);
        f->LandscapeRB->click();
        if (units == 1) {
            // Turning swaps the fields: the page's 11.69 in height becomes the width, and the
            // typed 10 becomes the height.
            EXPECT_EQ(f->WidthE->text(), u"11.69"_s);
            EXPECT_EQ(f->HeightE->text(), u"10"_s);
        } else {
            EXPECT_EQ(f->WidthE->text(), u"29.70"_s);
            EXPECT_EQ(f->HeightE->text(), u"25"_s);
        }
        // Choosing "Custom" itself keeps the size shown.
        choosePaper(f->SizeCB, frxCustomPaperCode);
        EXPECT_EQ(f->HeightE->text(), units == 1 ? u"10"_s : u"25"_s);

        typeInto(f->MarginLeftE, units == 1 ? u"0.5"_s : u"2,5"_s);
        QString why;
        ASSERT_TRUE(f->ApplyToPage(why)) << why.toStdString();
        const TPaper got = paperOf(Page);
        EXPECT_EQ(got.Size, frxCustomPaperCode);
        EXPECT_EQ(got.Orientation, poLandscape);
        // The untyped side stays 297 within 0.01, although its field shows 11.69 in (296.93 mm):
        // that side keeps its exact value instead of the rounded text.
        EXPECT_NEAR(got.Width, 297, 0.01) << units;
        EXPECT_NEAR(got.Height, units == 1 ? 254 : 250, 1e-6);
        // 0.5 in gives 12.7 mm; in centimetres "2,5" with a comma is read as 2.5 cm, 25 mm.
        EXPECT_NEAR(got.Left, units == 1 ? 12.7 : 25, 1e-6);
        EXPECT_DOUBLE_EQ(got.Top, 10);
        // The page follows: its size in report units and its bands.
        EXPECT_EQ(Page->Width(), std::nearbyint(got.Width * fr01cm));
    }
}

TEST_F(PageSettingsTest, OkWithoutChangesKeepsTheExactSize)
{
    SetUnits(1);
    Page->SetPaperWidth(123.456);
    Page->SetPaperHeight(200.001);
    Page->SetLeftMargin(7.77);
    const TPaper before = paperOf(Page);
    const auto f = Form();
    // 123.456 mm / 25.4 = 4.86 in; accepting unchanged fields must store 123.456 again, not that
    // rounded text read back.
    EXPECT_EQ(f->WidthE->text(), u"4.86"_s);
    QString why;
    ASSERT_TRUE(f->ApplyToPage(why));
    EXPECT_EQ(paperOf(Page), before);
}

TEST_F(PageSettingsTest, ABadFieldKeepsTheDialogOpenAndThePageUntouched)
{
    const struct
    {
        // A pointer to member picks which field each case types into.
        QLineEdit *TfrxPageSettingsForm::*Edit;
        QString Text;
        QString Message;
    } cases[] = {
        {&TfrxPageSettingsForm::WidthE, u"abc"_s, u"Width (Size): \"abc\" is not a number"_s},
        {&TfrxPageSettingsForm::HeightE, u""_s, u"Height (Size): \"\" is not a number"_s},
        {&TfrxPageSettingsForm::MarginBottomE, u"1..2"_s, u"Bottom (Margins): \"1..2\" is not a number"_s},
        {&TfrxPageSettingsForm::WidthE, u"0"_s, u"Width (Size): a paper side must be above 0 and at most 500 cm"_s},
        {&TfrxPageSettingsForm::HeightE, u"-3"_s, u"Height (Size): a paper side must be above 0 and at most 500 cm"_s},
        {&TfrxPageSettingsForm::WidthE, u"501"_s, u"Width (Size): a paper side must be above 0 and at most 500 cm"_s},
        {&TfrxPageSettingsForm::MarginTopE, u"-0.1"_s, u"Top (Margins): a margin cannot be negative"_s},
        {&TfrxPageSettingsForm::MarginRightE, u"30"_s, u"The margins leave no room on the paper"_s},
    };
    const TPaper before = paperOf(Page);
    for (const auto &c : cases) {
        // The prompts object catches the modal dialog and runs the queued callback in place of a
        // user; its return value is the dialog result.
        TfrxTestPrompts prompts;
        prompts.QueueModal([&](QDialog *d) {
            auto *f = qobject_cast<TfrxPageSettingsForm *>(d);
            EXPECT_NE(f, nullptr);
            if (!f)
                return 0;
            // A good change first, then the bad field: neither reaches the page.
            f->LandscapeRB->click();
            typeInto(f->MarginLeftE, u"2"_s);
            typeInto(f->*c.Edit, c.Text);
            f->OKB->click();
            // OK with a bad field leaves the dialog open, not accepted, and the page untouched.
            EXPECT_NE(f->result(), int(QDialog::Accepted)) << c.Text.toStdString();
            EXPECT_EQ(paperOf(Page), before) << c.Text.toStdString();
            // Cancel then closes it; its result goes back to frxShowPageSettings.
            f->CancelB->click();
            return f->result();
        });
        // Preset to true to show that a cancelled dialog writes false.
        bool rebuild = true;
        EXPECT_FALSE(frxShowPageSettings(Page, &R, rebuild));
        EXPECT_FALSE(rebuild);
        // Exactly one message per bad field. Margins of 20 mm left and 300 mm right exceed the 297
        // mm landscape width, so no room is left.
        EXPECT_EQ(prompts.Messages(), QStringList{c.Message});
        EXPECT_EQ(paperOf(Page), before);
    }
}

TEST_F(PageSettingsTest, ShownModallyThroughThePromptsWithApplyToAllPages)
{
    TfrxTestPrompts prompts;
    prompts.QueueModal([&](QDialog *d) {
        auto *f = qobject_cast<TfrxPageSettingsForm *>(d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return 0;
        EXPECT_EQ(f->WidthE->text(), u"21"_s);
        f->LandscapeRB->click();
        f->ApplyToAllRB->click();
        f->OKB->click();
        return f->result();
    });
    bool rebuild = false;
    EXPECT_TRUE(frxShowPageSettings(Page, &R, rebuild));
    // Applying to all pages asks for a rebuild and reports success.
    EXPECT_TRUE(rebuild);
    EXPECT_EQ(Page->Orientation(), poLandscape);
    EXPECT_TRUE(prompts.Messages().isEmpty());
    // The dialog was shown modally exactly once, under the caption Page Settings.
    ASSERT_EQ(prompts.CallsOf(TfrxTestPrompts::TKind::Modal).size(), 1u);
    EXPECT_EQ(prompts.CallsOf(TfrxTestPrompts::TKind::Modal)[0].Caption, u"Page Settings"_s);
}
