// The prompts interface: the rules the wrappers apply to dialog answers, the
// replaceable prompts object, and the Qt message box answering the pressed
// button.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/frxPrompts.h"
#include "tests/support/frxTestPrompts.h"

// frxApplyDefaultExt adds the extension only when the file part has none, and a dot in a folder
// name does not count. A leading dot on the extension is not doubled. An empty name or an empty
// extension leaves the name unchanged.
TEST(Prompts, DefaultExtension)
{
    const struct
    {
        const char *Name, *Ext, *Expected;
    } cases[] = {
        {"/d/cert", "vod", "/d/cert.vod"},       {"/d/cert.vod", "vod", "/d/cert.vod"},
        {"/d/cert.txt", "vod", "/d/cert.txt"},   {"/d.x/cert", "vod", "/d.x/cert.vod"},
        {"/d/cert", ".vod", "/d/cert.vod"},      {"/d/cert", "", "/d/cert"},
        {"", "vod", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(frxApplyDefaultExt(c.Name, c.Ext), QString(c.Expected)) << c.Name << " " << c.Ext;
}

// Filters come as "description|patterns" pairs and each pair becomes a Qt entry "description
// (patterns)". ';' between patterns becomes a space and "*.*" becomes "*". An empty filter gives
// no entries.
TEST(Prompts, FilterToQt)
{
    EXPECT_EQ(frxFilterToQt("файл свидетельства|*.vod"), QStringList{"файл свидетельства (*.vod)"});
    EXPECT_EQ(frxFilterToQt("Reports|*.fr3;*.fp3|All files|*.*"),
              (QStringList{"Reports (*.fr3 *.fp3)", "All files (*)"}));
    EXPECT_TRUE(frxFilterToQt("").isEmpty());
}

// Answers are taken from the queue in order. A relative name is joined to InitialDir and given the
// default extension. An absolute name that has its own extension is kept as it is. A cancel
// returns false and leaves the name as it was. Each of the three calls is recorded with the
// options that were passed.
TEST(Prompts, SaveDialogAnswerIsResolvedAndGetsExtension)
{
    TfrxTestPrompts prompts;
    prompts.QueueFile("cert");
    prompts.QueueFile("/abs/other.txt");
    prompts.QueueCancel();
    TfrxFileDialogOptions options;
    options.InitialDir = "/data/certs/";
    options.DefaultExt = "vod";
    QString name;
    ASSERT_TRUE(frxSaveFileDialog(nullptr, options, name));
    EXPECT_EQ(name, QString("/data/certs/cert.vod"));
    ASSERT_TRUE(frxSaveFileDialog(nullptr, options, name));
    EXPECT_EQ(name, QString("/abs/other.txt"));
    name = "unchanged";
    EXPECT_FALSE(frxSaveFileDialog(nullptr, options, name));
    EXPECT_EQ(name, QString("unchanged"));
    ASSERT_EQ(prompts.CallsOf(TfrxTestPrompts::TKind::Save).size(), 3u);
    EXPECT_EQ(prompts.Calls[0].Options.InitialDir, QString("/data/certs/"));
}

// Constructing TfrxTestPrompts installs it as frxPrompts(), and its destruction restores the
// object that was there before. The queued button answers the first box. The second box, with
// nothing left in the queue, returns its given default mbYes. An empty caption is replaced by the
// application title, and frxShowError is recorded with the error icon.
TEST(Prompts, TestObjectIsInstalledAndRemoved)
{
    TfrxPrompts *before = &frxPrompts();
    {
        TfrxTestPrompts prompts;
        EXPECT_EQ(&frxPrompts(), &prompts);
        prompts.QueueButton(mbNo);
        EXPECT_EQ(frxMessageBox("Q?", "", TfrxMsgIcon::Question, mbYes | mbNo), mbNo);
        EXPECT_EQ(frxMessageBox("Q?", "Own", TfrxMsgIcon::Question, mbYes | mbNo, mbYes), mbYes);
        frxShowError("bad");
        ASSERT_EQ(prompts.Calls.size(), 3u);
        EXPECT_EQ(prompts.Calls[0].Caption, frxApplicationTitle());
        EXPECT_EQ(prompts.Calls[1].Caption, QString("Own"));
        EXPECT_EQ(prompts.Calls[2].Icon, TfrxMsgIcon::Error);
        EXPECT_EQ(prompts.Messages(), (QStringList{"Q?", "Q?", "bad"}));
    }
    EXPECT_EQ(&frxPrompts(), before);
}

TEST(Prompts, QtMessageBoxAnswersThePressedButton)
{
    const struct
    {
        QMessageBox::StandardButton Press;
        TfrxMsgButton Expected;
    } cases[] = {{QMessageBox::Yes, mbYes}, {QMessageBox::No, mbNo}, {QMessageBox::Cancel, mbCancel}};
    for (const auto &c : cases) {
        // The zero-delay timer fires once the modal box runs its event loop. It finds the box,
        // checks its text and clicks the case's button. MessageBox must then return the matching
        // TfrxMsgButton.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), QString("Сохранить?"));
            box->button(c.Press)->click();
        });
        TfrxQtPrompts qt;
        EXPECT_EQ(qt.MessageBox(nullptr, "T", "Сохранить?", TfrxMsgIcon::Question, mbYes | mbNo | mbCancel,
                                mbYes),
                  c.Expected);
    }
}

// With console prompts installed, each box returns at once. It answers No when No is offered, and
// otherwise Cancel or Abort, with OK for OK alone or for no buttons. The dialogs return false and
// leave the answer as it was. The earlier prompts object is put back at the end.
TEST(Prompts, ConsolePromptsAnswerWithoutWaitingAndChangeNothing)
{
    TfrxConsolePrompts console(QStringLiteral("tool: "));
    TfrxPrompts *previous = frxSetPrompts(&console);
    const struct { TfrxMsgButtons Buttons; TfrxMsgButton Answer; } cases[] = {
        {mbYes | mbNo | mbCancel, mbNo},
        {mbYes | mbNo, mbNo},
        {mbOK | mbCancel, mbCancel},
        {mbAbort | mbRetry | mbIgnore, mbAbort},
        {mbOK, mbOK},
        {mbNone, mbOK},
    };
    for (const auto &c : cases)
        EXPECT_EQ(frxMessageBox(QStringLiteral("Go on?"), QStringLiteral("Q"), TfrxMsgIcon::Question, c.Buttons),
                  c.Answer);
    QString answer = QStringLiteral("unchanged");
    EXPECT_FALSE(frxPasswordDialog(nullptr, QStringLiteral("Password"), QStringLiteral("Type it"), answer));
    EXPECT_FALSE(frxOpenFileDialog(nullptr, TfrxFileDialogOptions(), answer));
    EXPECT_FALSE(frxSaveFileDialog(nullptr, TfrxFileDialogOptions(), answer));
    EXPECT_EQ(answer, QStringLiteral("unchanged"));
    frxSetPrompts(previous);
}

// For both outcomes, a timer inspects the modal window: its title, its fixed size, its label, a
// masked line edit, and exactly two buttons. It then types a password and presses OK or Cancel.
// Only OK hands back the typed text, and Cancel leaves the answer unchanged.
TEST(Prompts, QtPasswordWindowMasksTheTextAndAnswersIt)
{
    for (const bool ok : {true, false}) {
        QTimer::singleShot(0, [&] {
            QWidget *w = QApplication::activeModalWidget();
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->windowTitle(), QString("Password"));
            EXPECT_EQ(w->size(), QSize(252, 92));
            QStringList labels;
            for (QLabel *l : w->findChildren<QLabel *>())
                labels << l->text();
            EXPECT_TRUE(labels.contains(QString("Enter the password:"))) << labels.join(", ").toStdString();
            auto *edit = w->findChild<QLineEdit *>();
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            edit->setText(QString("s3cret"));
            QList<QPushButton *> buttons = w->findChildren<QPushButton *>();
            ASSERT_EQ(buttons.size(), 2);
            // OK is the default button, Cancel the other.
            QPushButton *okB = buttons[0]->isDefault() ? buttons[0] : buttons[1];
            QPushButton *cancelB = okB == buttons[0] ? buttons[1] : buttons[0];
            EXPECT_EQ(okB->text(), QString("ОК"));
            EXPECT_EQ(cancelB->text(), QString("Отмена"));
            (ok ? okB : cancelB)->click();
        });
        TfrxQtPrompts qt;
        QString answer = QString("unchanged");
        EXPECT_EQ(qt.PasswordDialog(nullptr, "Password", "Enter the password:", "ОК", "Отмена", answer), ok);
        EXPECT_EQ(answer, ok ? QString("s3cret") : QString("unchanged"));
    }
}
