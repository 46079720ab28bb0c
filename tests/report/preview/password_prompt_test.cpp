// A password-protected report asks for its password in the real window of
// the Qt prompts, captioned from the string table, and opens only with the
// right answer.

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/frxPrompts.h"
#include "report/model/frxBands.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"

using namespace Qt::StringLiterals;

namespace {

// Builds a one-page report with a single title band and the password "secret", and returns its
// saved bytes; every case below loads these same bytes.
QByteArray protectedReport()
{
    TfrxReport r;
    auto *page = new TfrxReportPage(&r);
    page->SetName(u"Page1"_s);
    auto *band = new TfrxReportTitle(page);
    band->SetName(u"ReportTitle1"_s);
    r.ReportOptions()->Password = u"secret"_s;
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    r.SaveToStream(&b);
    return b.data();
}

struct TSeen
{
    QString Caption, Prompt, Error;
    bool Masked = false;
};

// Answers the password window (OK with `text`, or Cancel when empty), then
// closes the error box that a refused password brings.
void answerPasswordWindow(const QString &text, TSeen &seen)
{
    // The zero timer fires only once an event loop runs, which is the modal prompt that loading
    // opens; with no modal window it does nothing.
    QTimer::singleShot(0, [text, &seen] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        seen.Caption = w->windowTitle();
        // The last non-empty label is taken as the prompt text.
        for (const QLabel *l : w->findChildren<QLabel *>())
            if (!l->text().isEmpty())
                seen.Prompt = l->text();
        auto *edit = w->findChild<QLineEdit *>();
        if (edit) {
            seen.Masked = edit->echoMode() == QLineEdit::Password;
            edit->setText(text);
        }
        // The button whose default flag matches "has an answer" is clicked: the default button for
        // a typed answer, the first non-default one for an empty answer.
        for (QPushButton *b : w->findChildren<QPushButton *>())
            if (b->isDefault() == !text.isEmpty()) {
                b->click();
                break;
            }
        // Queued after the click, so it runs inside the loop of the next modal window; it closes
        // the error box only if that window is a QMessageBox.
        QTimer::singleShot(0, [&seen] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                seen.Error = box->text();
                box->accept();
            }
        });
    });
}

} // namespace

TEST(PasswordPrompt, AProtectedReportAsksInTheRealWindowWithTheTableTexts)
{
    const QByteArray bytes = protectedReport();
    TfrxQtPrompts qt;
    // Routes prompts to the Qt windows; the previous prompts are put back at the end.
    TfrxPrompts *previous = frxSetPrompts(&qt);
    const struct
    {
        QString Answer; // empty: Cancel
        bool Opens;
    } cases[] = {{u"secret"_s, true}, {u"guess"_s, false}, {QString(), false}};
    for (const auto &c : cases) {
        TSeen seen;
        answerPasswordWindow(c.Answer, seen);
        TfrxReport r;
        QBuffer b;
        b.setData(bytes);
        b.open(QIODevice::ReadOnly);
        r.LoadFromStream(&b);
        EXPECT_EQ(seen.Caption, u"Password"_s);
        EXPECT_EQ(seen.Prompt, u"Enter the password:"_s);
        EXPECT_TRUE(seen.Masked);
        // The title band is found only when loading accepted the password.
        EXPECT_EQ(r.FindObject(u"ReportTitle1"_s) != nullptr, c.Opens) << c.Answer.toStdString();
        EXPECT_EQ(seen.Error.contains(u"Invalid password"_s), !c.Opens) << seen.Error.toStdString();
    }
    frxSetPrompts(previous);
}
