// Printing from the certificate window: the check, the data written into the
// layout, the report shown in a preview from which the clerk prints (the
// print dialog answered by the test), errors of the preparation, and the
// certificate reaching the PDF queue of a private CUPS server or a file.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>

#include "tests/app/app_fixture.h"
#include "tests/app/test_preview.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPreviewPages.h"
#include "report/preview/frxPrintDialog.h"
#include "report/print/frxPrinter.h"
#include "report/views/frxMemoView.h"
#include "tests/support/frxCupsFixture.h"
#include "app/printoffset.h"
#include "app/recentfiles.h"
#include "platform/frxSettings.h"

#include <QDoubleSpinBox>
#include <QMenu>
#include <optional>

namespace {

const std::array<QString, 6> kSample = {
    QStringLiteral("МРЭО ГИБДД № 3"), QStringLiteral("77 АБ"),     QStringLiteral("123456"),
    QStringLiteral("B, C"),           QStringLiteral("Инспектор"), QStringLiteral("Иванов И. И."),
};

// Keeps a preview installer alive for each test, so the previews the window opens are counted and
// recorded in TTestPreview's Shown, LastReport and LastPageCount, which the tests read in place of
// a preview on screen.
class CertificatePrintTest : public CertificateWindowTest
{
protected:
    TTestPreviewInstaller Preview;
};

// Runs pdftotext in layout mode with "-" as the output, so the text comes back on standard output;
// waits up to 30 seconds. If the tool is missing or fails, the result is empty and the callers'
// contains checks fail.
QString pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// One word as pdftotext -bbox reports it: the corners of its box in points, and its text as it
// stands in the tool's output.
struct TPdfWord
{
    double X0, Y0, X1, Y1;
    QString Text;
};

// The words of a PDF with their boxes in points, in the order of the file.
QList<TPdfWord> pdfWords(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    QList<TPdfWord> r;
    // Each <word> element gives its four box attributes and its text; the text is taken raw up to
    // the next tag, so an escaped character such as &amp; stays in its escaped form.
    static const QRegularExpression re(QString::fromLatin1(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        r.append({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                  m.captured(4).toDouble(), m.captured(5)});
    }
    return r;
}

// Used for its "Pages:" and "Page size:" lines, which the CUPS test matches with regular
// expressions.
QString pdfInfo(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// With every field empty, only the first field's message comes up, and nothing reaches a preview:
// the check runs before the layout is prepared.
TEST_F(CertificatePrintTest, EmptyFieldStopsBeforeAnythingIsPrepared)
{
    Window->Button1->click();
    EXPECT_EQ(Prompts.Messages(), QStringList{QStringLiteral("Введите наименование ГИБДД!")});
    EXPECT_EQ(TTestPreview::Shown, 0);
}

TEST_F(CertificatePrintTest, CertificateAndTemplateOpenThePreviewOfTheirLayouts)
{
    Fill(kSample);
    // Worked example: 5 May 2015 becomes "«05»  мая  2015 г." in the date object, with a two-digit
    // day in guillemets, the month in the genitive and two spaces on each side of it.
    Window->DateTimePicker1->setDate(QDate(2015, 5, 5));
    Window->N7->trigger();
    EXPECT_TRUE(Prompts.Messages().isEmpty()) << Prompts.Messages().join(u'\n').toStdString();
    EXPECT_EQ(TTestPreview::Shown, 1);
    EXPECT_EQ(TTestPreview::LastReport, Window->frxReport1());
    EXPECT_EQ(TTestPreview::LastPageCount, 1);
    auto *pages = dynamic_cast<TfrxPreviewPages *>(Window->frxReport1()->PreviewPages());
    ASSERT_NE(pages, nullptr);
    TfrxReportPage *page = pages->GetPage(0);
    ASSERT_NE(page, nullptr);
    auto *date = frx_cast<TfrxMemoView>(page->FindObject(QStringLiteral("Memo_date")));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->Text().trimmed(), QStringLiteral("«05»  мая  2015 г."));
    auto *office = frx_cast<TfrxMemoView>(page->FindObject(QStringLiteral("Memo1")));
    ASSERT_NE(office, nullptr);
    EXPECT_EQ(office->Text().trimmed(), kSample[0]);

    // A second certificate shows the second data only.
    Window->Edit_6->setText(QStringLiteral("Петров П. П."));
    // Preparing again replaces the pages rather than adding to them, so there is still one page
    // and it carries the new name only.
    Window->N7->trigger();
    page = pages->GetPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(pages->GetCount(), 1);
    EXPECT_EQ(frx_cast<TfrxMemoView>(page->FindObject(QStringLiteral("Memo6")))->Text().trimmed(),
              QStringLiteral("Петров П. П."));

    // The template needs no data.
    Window->N6->trigger();
    Window->Button3->click();
    EXPECT_TRUE(Prompts.Messages().isEmpty());
    // Three previews in all: the two certificates and one more of the template layout, with no
    // message, since the template is shown without the field check.
    EXPECT_EQ(TTestPreview::Shown, 3);
    EXPECT_EQ(TTestPreview::LastReport, Window->frxReport_shablon());
    EXPECT_EQ(TTestPreview::LastPageCount, 1);
}

TEST_F(CertificatePrintTest, BracketsInAFieldAreExpandedAndASpacePrintsBlank)
{
    // Worked example: "[100 + 23]456" is an expression followed by plain text, so the page shows
    // 123 then 456, "123456"; a single space passes the empty-field check yet prints as nothing
    // once trimmed.
    Fill(kSample);
    Window->Edit_3->setText(QStringLiteral("[100 + 23]456"));
    Window->Edit_5->setText(QStringLiteral(" "));
    Window->DateTimePicker1->setDate(QDate(2014, 12, 31));
    Window->N7->trigger();
    EXPECT_TRUE(Prompts.Messages().isEmpty()) << Prompts.Messages().join(u'\n').toStdString();
    auto *pages = dynamic_cast<TfrxPreviewPages *>(Window->frxReport1()->PreviewPages());
    ASSERT_NE(pages, nullptr);
    TfrxReportPage *page = pages->GetPage(0);
    ASSERT_NE(page, nullptr);
    auto text = [page](const char *name) {
        auto *m = frx_cast<TfrxMemoView>(page->FindObject(QString::fromLatin1(name)));
        return m ? m->Text() : QStringLiteral("(none)");
    };
    EXPECT_EQ(text("Memo3").trimmed(), QStringLiteral("123456"));
    EXPECT_EQ(text("Memo5").trimmed(), QString());
    EXPECT_EQ(text("Memo_date").trimmed(), QStringLiteral("«31»  декабря  2014 г."));
}

TEST_F(CertificatePrintTest, PreparationErrorsShowTheErrorBoxAndTheWindowStaysUsable)
{
    Fill(kSample);
    // An unclosed call to an unknown function makes preparation fail; the engine's error box is
    // expected among the messages, caption "Error".
    Window->Edit_2->setText(QStringLiteral("[NoSuchFunction(1]"));
    Window->N7->trigger();
    ASSERT_FALSE(Prompts.Messages().isEmpty());
    const TfrxTestPrompts::TCall &box = Prompts.CallsOf(TfrxTestPrompts::TKind::Message).front();
    EXPECT_EQ(box.Caption, QStringLiteral("Error"));
    EXPECT_TRUE(box.Text.startsWith(QStringLiteral("The following error(s) have occured:"))) << box.Text.toStdString();

    // Still usable: a good certificate prints afterwards.
    Prompts.Clear();
    Window->Edit_2->setText(QStringLiteral("77 АБ"));
    Window->N7->trigger();
    EXPECT_TRUE(Prompts.Messages().isEmpty()) << Prompts.Messages().join(u'\n').toStdString();
    EXPECT_EQ(TTestPreview::LastPageCount, 1);
}

TEST_F(CertificatePrintTest, ATextWiderThanItsBoxOnTheBlankPrintsOnlyWhenTheClerkAgrees)
{
    // Field is an index into Edits(): 0, 1, 4 and 5 are the office, series, post and name fields.
    // Each text is too wide for its box on the layout.
    const struct
    {
        int Field;
        const char16_t *Text;
    } cases[] = {
        {0, u"Межрайонный регистрационно-экзаменационный отдел ГИБДД ГУ МВД России по г. Москве"},
        {1, u"77 АБ 12 34 56 78"},
        {4, u"Старший государственный инспектор дорожного надзора"},
        {5, u"Константинопольский-Щедрин К. К."},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.Text);
        SCOPED_TRACE(text.toStdString());
        // Refilling with the sample each time leaves exactly one field too wide, so each question
        // names only that field.
        Fill(kSample);
        Edits()[size_t(c.Field)]->setText(text);

        // No: nothing is prepared, and the field to shorten has the focus.
        Prompts.Clear();
        TTestPreview::Shown = 0;
        Prompts.QueueButton(mbNo);
        Window->Button1->click();
        ASSERT_EQ(Prompts.Messages().size(), 1);
        const TfrxTestPrompts::TCall box = Prompts.CallsOf(TfrxTestPrompts::TKind::Message).front();
        EXPECT_EQ(box.Buttons, mbYes | mbNo);
        // The question quotes the field's caption and the text in guillemets, and is asked with
        // Yes and No buttons.
        EXPECT_TRUE(box.Text.contains(certFieldCaption(c.Field) + QStringLiteral(": «") + text + QStringLiteral("»")))
            << box.Text.toStdString();
        EXPECT_TRUE(box.Text.endsWith(QStringLiteral("Печатать всё равно?")));
        EXPECT_EQ(TTestPreview::Shown, 0);
        EXPECT_EQ(Window->focusWidget(), Edits()[size_t(c.Field)]);

        // Yes: printed as it stands.
        Prompts.Clear();
        Prompts.QueueButton(mbYes);
        // The same question comes from this command as from Button1; with Yes the page is prepared
        // and shown despite the overflow.
        Window->N7->trigger();
        EXPECT_EQ(Prompts.Messages().size(), 1);
        EXPECT_EQ(TTestPreview::Shown, 1);
        EXPECT_EQ(TTestPreview::LastPageCount, 1);
    }

    // Several at once: one question naming each, in field order.
    Fill(kSample);
    Window->Edit_6->setText(QString::fromUtf16(cases[3].Text));
    Window->Edit_2->setText(QString::fromUtf16(cases[1].Text));
    Prompts.Clear();
    TTestPreview::Shown = 0;
    Window->N7->trigger(); // unanswered: the default is No
    ASSERT_EQ(Prompts.Messages().size(), 1);
    const QString text = Prompts.Messages().front();
    // Edit_6 was set before Edit_2, yet the series caption comes first in the one question, so the
    // order follows the fields, not the typing.
    const qsizetype series = text.indexOf(certFieldCaption(1)), name = text.indexOf(certFieldCaption(5));
    EXPECT_GE(series, 0);
    EXPECT_GT(name, series);
    EXPECT_EQ(TTestPreview::Shown, 0);

    // The measure is the text object's: the sample fits everywhere. A text
    // with an expression prints what it gives and is not judged as typed.
    EXPECT_EQ(certOverflows(Window->frxReport1()).size(), 2);
    Fill(kSample);
    // The typed text is long, but the object holds an expression; its result is what gets
    // measured, and it fits.
    Window->Edit_2->setText(QStringLiteral("[FormatFloat('0', 1234567890123)] АБ"));
    Window->preprint();
    EXPECT_TRUE(certOverflows(Window->frxReport1()).isEmpty());
}

// Answers the next "Смещение печати..." dialog with the offset (nullopt:
// cancels it) and tells what the dialog showed first.
static void answerOffsetDialog(TfrxTestPrompts &prompts, std::optional<TPrintOffset> answer, TPrintOffset *shown)
{
    // Any other dialog gets 0, the value of QDialog::Rejected. The shown offset is read before the
    // answer is typed in, and the answer goes through the spin boxes, so their bounds apply to it.
    prompts.QueueModal([answer, shown](QDialog *dialog) {
        auto *d = dynamic_cast<TfmPrintOffset *>(dialog);
        if (!d)
            return 0;
        if (shown)
            *shown = d->Offset();
        if (!answer)
            return int(QDialog::Rejected);
        d->XEdit->setValue(answer->X);
        d->YEdit->setValue(answer->Y);
        return int(QDialog::Accepted);
    });
}

TEST_F(CertificatePrintTest, PrintOffsetIsStoredBoundedAndMovesThePagesOfBothLayouts)
{
    EXPECT_EQ(Window->N5->menu()->actions().last(), Window->N13);
    // A fresh settings folder holds no offset, so the zero offset is read.
    EXPECT_EQ(vodReadPrintOffset(), TPrintOffset());

    // Stored values that are not numbers read as 0; out of bounds, as the bound.
    const struct
    {
        const char *X, *Y;
        TPrintOffset Read;
    } stored[] = {
        {"2.5", "-1", {2.5, -1}},
        {"abc", "", {0, 0}},
        {"99", "-1e9", {20, -20}},
        {"nan", "inf", {0, 0}},
    };
    // Worked examples: "99" is above the bound and reads as 20; "-1e9" reads as -20; "nan" and
    // "inf" read as 0, not as a bound; an empty value reads as 0.
    for (const auto &c : stored) {
        auto store = frxOpenSettings(vodSettingsName);
        ASSERT_TRUE(store->WriteStrings(QStringLiteral("PrintOffset"), {{QStringLiteral("X"), QString::fromLatin1(c.X)},
                                                                      {QStringLiteral("Y"), QString::fromLatin1(c.Y)}}));
        EXPECT_EQ(vodReadPrintOffset(), c.Read) << c.X << " " << c.Y;
    }
    // Writing zero makes the dialog part start from a known offset; shown starts at -1, -1 so a
    // dialog that never came up would be seen.
    ASSERT_TRUE(vodWritePrintOffset({}));

    // The dialog shows the stored offset, keeps it on Cancel, stores it on OK.
    TPrintOffset shown{-1, -1};
    answerOffsetDialog(Prompts, TPrintOffset{5, -3.5}, &shown);
    Window->N13->trigger();
    EXPECT_EQ(shown, TPrintOffset());
    EXPECT_EQ(vodReadPrintOffset(), (TPrintOffset{5, -3.5}));
    answerOffsetDialog(Prompts, std::nullopt, &shown);
    Window->N13->trigger();
    EXPECT_EQ(shown, (TPrintOffset{5, -3.5}));
    EXPECT_EQ(vodReadPrintOffset(), (TPrintOffset{5, -3.5}));
    // The spin boxes are bounded.
    answerOffsetDialog(Prompts, TPrintOffset{-50, 50}, nullptr);
    Window->N13->trigger();
    EXPECT_EQ(vodReadPrintOffset(), (TPrintOffset{-20, 20}));
    answerOffsetDialog(Prompts, TPrintOffset{5, -3.5}, nullptr);
    Window->N13->trigger();

    // Both layouts' prepared pages are moved, their printable size kept.
    auto margins = [](TfrxReport *report) {
        auto *pages = dynamic_cast<TfrxPreviewPages *>(report->PreviewPages());
        TfrxReportPage *page = pages ? pages->GetPage(0) : nullptr;
        return page ? QList<double>{page->LeftMargin(), page->TopMargin(), page->RightMargin(), page->BottomMargin()}
                    : QList<double>{};
    };
    Fill(kSample);
    Window->N7->trigger();
    // Worked example: the layout's margins are 10 mm each; X = 5 adds to the left and takes from
    // the right (15 and 5), Y = -3.5 takes from the top and adds to the bottom (6.5 and 13.5), so
    // each pair still sums to 20 and the printable size is kept.
    EXPECT_EQ(margins(Window->frxReport1()), (QList<double>{15, 6.5, 5, 13.5}));
    Window->N11->trigger();
    const QList<double> moved = margins(Window->frxReport_shablon());
    ASSERT_EQ(moved.size(), 4);

    // Back to 0: the layouts print as they stand; printing again moves nothing further.
    answerOffsetDialog(Prompts, TPrintOffset{}, nullptr);
    Window->N13->trigger();
    Window->N7->trigger();
    // Preparing twice at zero gives 10 mm again: the margins are worked out from the layout's own
    // each time, not from the last prepared page, so offsets never add up.
    Window->N7->trigger();
    EXPECT_EQ(margins(Window->frxReport1()), (QList<double>{10, 10, 10, 10}));
    Window->N11->trigger();
    const QList<double> still = margins(Window->frxReport_shablon());
    ASSERT_EQ(still.size(), 4);
    // The template's own margins are not fixed here, so the moved and unmoved pages are compared:
    // +5 left, -3.5 top, -5 right, +3.5 bottom.
    EXPECT_DOUBLE_EQ(moved[0] - still[0], 5);
    EXPECT_DOUBLE_EQ(moved[1] - still[1], -3.5);
    EXPECT_DOUBLE_EQ(moved[2] - still[2], -5);
    EXPECT_DOUBLE_EQ(moved[3] - still[3], 3.5);
    EXPECT_TRUE(Prompts.Messages().isEmpty()) << Prompts.Messages().join(u'\n').toStdString();
}

class CertificateCupsTest : public CertificatePrintTest
{
protected:
    // One private server serves the whole suite. It is created even when Start fails, so Why() can
    // explain the skip, and the printer list is refilled after it starts so its queues are listed.
    static void SetUpTestSuite()
    {
        Server = new TfrxCupsServer;
        if (Server->Start())
            frxPrinters().FillPrinters();
    }
    // Refilling after the server is gone leaves no list entry pointing at its queues for later
    // suites.
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
        frxPrinters().FillPrinters();
    }
    void SetUp() override
    {
        // Skipping before the base SetUp means no window is made and no settings are redirected
        // for a skipped test.
        if (!Server->Running())
            GTEST_SKIP() << "no private CUPS server: " << Server->Why().toStdString();
        CertificatePrintTest::SetUp();
    }

    // Presses "Print" in the preview and answers the print dialog with `answer`.
    void PrintFromPreview(std::function<void(TfrxPrintDialog *)> answer)
    {
        // Installs an action for the test preview that queues an answer for the next print dialog
        // and then prints the report; Printed keeps what Print returned.
        TTestPreview::Action = [this, answer](TfrxReport *report) {
            // The handler lets the test set up the dialog, accepts it and hands back its result,
            // so Print goes on as if OK had been pressed. Any other dialog gets 0.
            Prompts.QueueModal([answer](QDialog *dialog) {
                auto *d = dynamic_cast<TfrxPrintDialog *>(dialog);
                if (!d)
                    return 0;
                answer(d);
                d->accept();
                return d->result();
            });
            Printed = report->Print();
        };
    }

    static inline TfrxCupsServer *Server = nullptr;
    bool Printed = false;
};

TEST_F(CertificateCupsTest, CertificateReachesThePdfQueueAsOneA5LandscapePage)
{
    // The server is shared by the suite, so the jobs already in the PDF queue are noted and only
    // the new one is counted.
    const QList<int> before = Server->Jobs(QString::fromLatin1(TfrxCupsServer::PdfQueue));
    PrintFromPreview([](TfrxPrintDialog *d) {
        const int pdf = frxPrinters().IndexOf(QString::fromLatin1(TfrxCupsServer::PdfQueue));
        d->PrintersCB->setCurrentIndex(pdf);
        // setCurrentIndex alone does not emit activated, which Qt emits only for a user's choice;
        // it is emitted by hand so the dialog reacts as to a pick.
        d->PrintersCB->activated(pdf);
    });
    Fill(kSample);
    Window->DateTimePicker1->setDate(QDate(2015, 5, 5));
    Window->Button1->click();
    ASSERT_TRUE(Printed) << Window->frxReport1()->Errors().join(u'\n').toStdString();
    QList<int> jobs;
    for (int id : Server->Jobs(QString::fromLatin1(TfrxCupsServer::PdfQueue)))
        if (!before.contains(id))
            jobs << id;
    ASSERT_EQ(jobs.size(), 1);
    ASSERT_EQ(Server->WaitJob(QString::fromLatin1(TfrxCupsServer::PdfQueue), jobs.first()), int(IPP_JSTATE_COMPLETED));
    const QString pdf = Server->PdfOf(jobs.first());
    ASSERT_FALSE(pdf.isEmpty());
    const QString info = pdfInfo(pdf);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages: +1\\n")))) << info.toStdString();
    // A5: the queue prints a landscape page across a sheet fed portrait, so
    // the sheet is compared either way round.
    const QRegularExpression size(QStringLiteral("Page size: +([\\d.]+) x ([\\d.]+) pts"));
    const auto m = size.match(info);
    ASSERT_TRUE(m.hasMatch()) << info.toStdString();
    // Worked example: A5 is 148 × 210 mm, which is 419.5 × 595.3 points; rounded, 420 and 595,
    // each checked within one point.
    const int w = int(std::lround(m.captured(1).toDouble())), h = int(std::lround(m.captured(2).toDouble()));
    EXPECT_NEAR(qMin(w, h), 420, 1) << info.toStdString();
    EXPECT_NEAR(qMax(w, h), 595, 1) << info.toStdString();
}

TEST_F(CertificateCupsTest, CertificatePrintedToAFileHoldsTheDateAndTheSixTexts)
{
    const QString file = Path(QStringLiteral("certificate.pdf"));
    PrintFromPreview([](TfrxPrintDialog *d) { d->FileCB->setChecked(true); });
    Prompts.QueueFile(file);
    Fill(kSample);
    Window->DateTimePicker1->setDate(QDate(2015, 5, 5));
    Window->N7->trigger();
    ASSERT_TRUE(Printed) << Window->frxReport1()->Errors().join(u'\n').toStdString();
    // Printing to a file writes the output as certificate.prn beside the .pdf name given to the
    // file dialog, so that is the file read.
    const QString prn = Path(QStringLiteral("certificate.prn"));
    ASSERT_TRUE(QFile::exists(prn));
    const QString text = pdfText(prn);
    // The text extraction rebuilds spaces from the glyph positions, so runs of
    // spaces are compared as one.
    QString words = text;
    words.replace(QRegularExpression(QStringLiteral(" +")), QStringLiteral(" "));
    EXPECT_TRUE(words.contains(QStringLiteral("«05» мая 2015 г."))) << text.toStdString();
    for (const QString &t : kSample)
        EXPECT_TRUE(text.contains(t)) << t.toStdString() << "\n" << text.toStdString();
}

TEST_F(CertificateCupsTest, PrintOffsetMovesEveryTextOnPaper)
{
    // The one print-dialog answer serves all four prints below, since the action stays installed.
    PrintFromPreview([](TfrxPrintDialog *d) { d->FileCB->setChecked(true); });
    Fill(kSample);
    Window->DateTimePicker1->setDate(QDate(2015, 5, 5));
    // Each layout printed to a file, as it stands and moved 5 mm right, 3.5 mm up.
    auto print = [this](QAction *command, const QString &name) {
        Prompts.QueueFile(Path(name + QStringLiteral(".pdf")));
        // Reset before each print, so a command that prints nothing shows as false instead of
        // keeping the previous result.
        Printed = false;
        command->trigger();
        EXPECT_TRUE(Printed);
        return pdfWords(Path(name + QStringLiteral(".prn")));
    };
    const QList<TPdfWord> certificate = print(Window->N7, QStringLiteral("c0"));
    const QList<TPdfWord> blank = print(Window->N11, QStringLiteral("t0"));
    // Stored straight into the settings, not through the dialog; the next two prints must pick it
    // up.
    ASSERT_TRUE(vodWritePrintOffset({5, -3.5}));
    const QList<TPdfWord> certificateMoved = print(Window->N7, QStringLiteral("c1"));
    const QList<TPdfWord> blankMoved = print(Window->N11, QStringLiteral("t1"));

    // Worked example: 5 mm is 5 / 25.4 × 72 ≈ 14.17 points to the right, and 3.5 mm up is ≈ -9.92
    // points, since the boxes' y grows downwards; each edge may differ by half a point.
    const double dx = 5 / 25.4 * 72, dy = -3.5 / 25.4 * 72;
    for (const auto &[before, after] : {std::pair{certificate, certificateMoved}, std::pair{blank, blankMoved}}) {
        ASSERT_FALSE(before.isEmpty());
        // Words are paired by index, so both prints of a layout must give the same words in the
        // same order.
        ASSERT_EQ(before.size(), after.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            SCOPED_TRACE(before[i].Text.toStdString());
            EXPECT_EQ(after[i].Text, before[i].Text);
            EXPECT_NEAR(after[i].X0 - before[i].X0, dx, 0.5);
            EXPECT_NEAR(after[i].X1 - before[i].X1, dx, 0.5);
            EXPECT_NEAR(after[i].Y0 - before[i].Y0, dy, 0.5);
            EXPECT_NEAR(after[i].Y1 - before[i].Y1, dy, 0.5);
        }
    }
}
