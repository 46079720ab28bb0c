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
// Yes, the first button it has). A file dialog, password or text prompt,
// colour, font, print or printer set-up dialog, or a modal window without a
// queued answer is a test failure and answers "cancelled". A window shown
// without waiting is shown (on the offscreen platform of the tests).

#include <QString>
#include <QStringList>
#include <QDialog>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include "platform/frxPrompts.h"

class TfrxTestPrompts : public TfrxPrompts
{
public:
    enum class TKind { Message, Open, Save, Password, Input, Color, Font, Print, PrinterSetup, Window, Modal };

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
    // Text prompts: the answer, or nullopt to cancel.
    void QueueInput(std::optional<QString> text) { FInputs.push_back(std::move(text)); }
    void QueueColor(std::optional<TColor> color) { FColors.push_back(color); }
    void QueueFont(std::optional<TfrxFontChoice> font) { FFonts.push_back(std::move(font)); }
    void QueuePrint(std::optional<TfrxPrintChoice> choice) { FPrints.push_back(std::move(choice)); }
    void QueuePrinterSetup(bool accept) { FSetups.push_back(accept); }
    // The next modal window is handed to this function, which answers its
    // result code (it may run the window with exec()).
    void QueueModal(std::function<int(QDialog *)> run) { FModals.push_back(std::move(run)); }
    // What the print dialog was offered last.
    TfrxPrintChoice LastPrintOffer;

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

    bool PasswordDialog(QWidget *, const QString &caption, const QString &prompt, const QString &,
                        const QString &, QString &password) override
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

    bool InputQuery(QWidget *, const QString &caption, const QString &prompt, QString &value) override
    {
        Calls.push_back({TKind::Input, caption, prompt, TfrxMsgIcon::None, mbNone, {}});
        std::optional<QString> answer;
        if (!Take(FInputs, answer, "text prompt"))
            return false;
        value = *answer;
        return true;
    }

    bool ColorDialog(QWidget *, TColor &color) override
    {
        Calls.push_back({TKind::Color, {}, {}, TfrxMsgIcon::None, mbNone, {}});
        std::optional<TColor> answer;
        if (!Take(FColors, answer, "colour dialog"))
            return false;
        color = *answer;
        return true;
    }

    bool FontDialog(QWidget *, TfrxFontChoice &font) override
    {
        Calls.push_back({TKind::Font, {}, font.Name, TfrxMsgIcon::None, mbNone, {}});
        std::optional<TfrxFontChoice> answer;
        if (!Take(FFonts, answer, "font dialog"))
            return false;
        font = *answer;
        return true;
    }

    bool PrintDialog(QWidget *, TfrxPrintChoice &choice) override
    {
        Calls.push_back({TKind::Print, {}, {}, TfrxMsgIcon::None, mbNone, {}});
        LastPrintOffer = choice;
        std::optional<TfrxPrintChoice> answer;
        if (!Take(FPrints, answer, "print dialog"))
            return false;
        choice = *answer;
        return true;
    }

    bool PrinterSetupDialog(QWidget *) override
    {
        Calls.push_back({TKind::PrinterSetup, {}, {}, TfrxMsgIcon::None, mbNone, {}});
        if (FSetups.empty()) {
            ADD_FAILURE() << "unexpected printer set-up dialog";
            return false;
        }
        const bool accept = FSetups.front();
        FSetups.pop_front();
        return accept;
    }

    bool ShowWindow(QWidget *window) override
    {
        Calls.push_back({TKind::Window, window->windowTitle(), {}, TfrxMsgIcon::None, mbNone, {}});
        window->show();
        return true;
    }

    int ExecDialog(QDialog *dialog) override
    {
        Calls.push_back({TKind::Modal, dialog->windowTitle(), {}, TfrxMsgIcon::None, mbNone, {}});
        if (FModals.empty()) {
            ADD_FAILURE() << "unexpected modal window: " << dialog->windowTitle().toStdString();
            return 0;
        }
        const std::function<int(QDialog *)> run = std::move(FModals.front());
        FModals.pop_front();
        return run(dialog);
    }

private:
    template <class T>
    bool Take(std::deque<std::optional<T>> &queue, std::optional<T> &answer, const char *what)
    {
        if (queue.empty()) {
            ADD_FAILURE() << "unexpected " << what;
            return false;
        }
        answer = std::move(queue.front());
        queue.pop_front();
        return answer.has_value();
    }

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
    std::deque<std::optional<QString>> FInputs;
    std::deque<std::optional<TColor>> FColors;
    std::deque<std::optional<TfrxFontChoice>> FFonts;
    std::deque<std::optional<TfrxPrintChoice>> FPrints;
    std::deque<bool> FSetups;
    std::deque<std::function<int(QDialog *)>> FModals;
};
