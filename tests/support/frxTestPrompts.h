#pragma once

// A prompts object for tests: it records every message box, file dialog and
// password prompt, and answers them from queues filled by the test. While it
// exists it is the program's current prompts object.
//
//   TfrxTestPrompts prompts;
//   prompts.QueueFile("/tmp/a.vod");     // next file dialog chooses this
//   prompts.QueueCancel();               // the one after is cancelled
//   window.N10Click();
//   EXPECT_EQ(prompts.Messages(), QStringList{...});
//
// A message box without a queued answer presses its default button (or OK,
// Yes, the first button it has). A file dialog or password prompt without a
// queued answer is a test failure and answers "cancelled".

#include <QString>
#include <QStringList>
#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include "platform/frxPrompts.h"

class TfrxTestPrompts : public TfrxPrompts
{
public:
    enum class TKind { Message, Open, Save, Password };

    struct TCall
    {
        TKind Kind = TKind::Message;
        QString Caption;
        QString Text;
        TfrxMsgIcon Icon = TfrxMsgIcon::None;
        TfrxMsgButtons Buttons = mbNone;
        TfrxFileDialogOptions Options; // file dialogs
    };

    TfrxTestPrompts() { FPrevious = frxSetPrompts(this); }
    ~TfrxTestPrompts() override { frxSetPrompts(FPrevious); }
    TfrxTestPrompts(const TfrxTestPrompts &) = delete;
    TfrxTestPrompts &operator=(const TfrxTestPrompts &) = delete;

    // Answers, used in order by the kind of prompt they fit.
    void QueueButton(TfrxMsgButton button) { FButtons.push_back(button); }
    void QueueFile(const QString &fileName) { FFiles.push_back(fileName); }
    void QueuePassword(const QString &password) { FPasswords.push_back(password); }
    // The next file dialog is cancelled.
    void QueueCancel() { FFiles.push_back(std::nullopt); }
    void QueuePasswordCancel() { FPasswords.push_back(std::nullopt); }

    std::vector<TCall> Calls;

    // The texts of the message boxes shown so far, in order.
    QStringList Messages() const
    {
        QStringList result;
        for (const TCall &c : Calls)
            if (c.Kind == TKind::Message)
                result << c.Text;
        return result;
    }

    std::vector<TCall> CallsOf(TKind kind) const
    {
        std::vector<TCall> result;
        for (const TCall &c : Calls)
            if (c.Kind == kind)
                result.push_back(c);
        return result;
    }

    void Clear() { Calls.clear(); }

    TfrxMsgButton MessageBox(QWidget *, const QString &caption, const QString &text,
                             TfrxMsgIcon icon, TfrxMsgButtons buttons,
                             TfrxMsgButton defaultButton) override
    {
        Calls.push_back({TKind::Message, caption, text, icon, buttons, {}});
        if (!FButtons.empty()) {
            const TfrxMsgButton b = FButtons.front();
            FButtons.pop_front();
            return b;
        }
        if (defaultButton != mbNone && (buttons & defaultButton))
            return defaultButton;
        for (TfrxMsgButton b : {mbOK, mbYes, mbRetry, mbIgnore, mbNo, mbCancel, mbAbort, mbClose})
            if (buttons & b)
                return b;
        return mbOK;
    }

    bool OpenFileDialog(QWidget *, const TfrxFileDialogOptions &options, QString &fileName) override
    {
        return File(TKind::Open, options, fileName);
    }

    bool SaveFileDialog(QWidget *, const TfrxFileDialogOptions &options, QString &fileName) override
    {
        return File(TKind::Save, options, fileName);
    }

    bool PasswordDialog(QWidget *, const QString &caption, const QString &prompt,
                        QString &password) override
    {
        Calls.push_back({TKind::Password, caption, prompt, TfrxMsgIcon::None, mbNone, {}});
        if (FPasswords.empty()) {
            ADD_FAILURE() << "unexpected password prompt: " << prompt.toStdString();
            return false;
        }
        const std::optional<QString> answer = FPasswords.front();
        FPasswords.pop_front();
        if (!answer)
            return false;
        password = *answer;
        return true;
    }

private:
    bool File(TKind kind, const TfrxFileDialogOptions &options, QString &fileName)
    {
        TCall call;
        call.Kind = kind;
        call.Caption = options.Title;
        call.Options = options;
        Calls.push_back(call);
        if (FFiles.empty()) {
            ADD_FAILURE() << "unexpected file dialog: " << options.Title.toStdString();
            return false;
        }
        const std::optional<QString> answer = FFiles.front();
        FFiles.pop_front();
        if (!answer)
            return false;
        fileName = *answer;
        return true;
    }

    TfrxPrompts *FPrevious = nullptr;
    std::deque<TfrxMsgButton> FButtons;
    std::deque<std::optional<QString>> FFiles;
    std::deque<std::optional<QString>> FPasswords;
};
