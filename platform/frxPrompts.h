#pragma once

// Every message box, file dialog and password prompt of the program goes
// through one replaceable object, so that tests can drive the real windows
// with scripted answers. Callers use the free functions below (frxShowMessage,
// frxMessageBox, frxOpenFileDialog, ...); they apply the shared rules (default
// caption, relative names, default extension) and then ask the current
// prompts object, which is the Qt implementation unless a test installed its
// own with frxSetPrompts().

#include "platform/frxColor.h"

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

// Buttons of a message box; a set of them is a bit mask (TfrxMsgButtons).
enum TfrxMsgButton : unsigned {
    mbNone = 0,
    mbOK = 0x001,
    mbCancel = 0x002,
    mbYes = 0x004,
    mbNo = 0x008,
    mbAbort = 0x010,
    mbRetry = 0x020,
    mbIgnore = 0x040,
    mbYesToAll = 0x080,
    mbNoToAll = 0x100,
    mbClose = 0x200,
    mbAll = 0x400,
};
using TfrxMsgButtons = unsigned;

enum class TfrxMsgIcon { None, Information, Warning, Error, Question };

struct TfrxFileDialogOptions
{
    QString Title;           // empty: the toolkit's default title
    QString InitialDir;      // folder shown first; relative answers are resolved against it
    // Filter as pairs "Description|pattern[;pattern...]" joined with "|",
    // e.g. "Report files|*.fr3|All files|*.*". Empty: every file is listed.
    QString Filter;
    int FilterIndex = 1;     // 1-based entry of Filter selected first
    QString DefaultExt;      // without the dot; added to a name typed without an extension
    QString FileName;        // name proposed in the dialog
    bool MustExist = false;  // open dialog: only an existing file is accepted
    bool OverwritePrompt = false; // save dialog: ask before choosing an existing file
};

// A font as the font dialog proposes and answers it.
struct TfrxFontChoice
{
    QString Name = QStringLiteral("Arial");
    int Size = 10;      // points
    unsigned Style = 0; // bits 0..3: bold, italic, underline, strike-out
    TColor Color = clBlack;
};

// The settings of the print dialog, proposed and answered.
struct TfrxPrintChoice
{
    enum TRange { All, Selection, Pages };
    int Copies = 1;
    bool Collate = false;
    int FromPage = 0, ToPage = 0, MinPage = 0, MaxPage = 0;
    TRange Range = All;
    bool PrintToFile = false;
    // What the dialog offers.
    bool AllowPages = false, AllowSelection = false, AllowPrintToFile = false;
};

// The replaceable prompts object.
class TfrxPrompts
{
public:
    virtual ~TfrxPrompts() = default;

    // Shows a modal message box and answers the button that was pressed
    // (closing the box answers its cancelling button: Cancel, No, or OK).
    virtual TfrxMsgButton MessageBox(QWidget *parent, const QString &caption, const QString &text,
                                     TfrxMsgIcon icon, TfrxMsgButtons buttons,
                                     TfrxMsgButton defaultButton) = 0;

    // File dialogs: false when the user cancelled; otherwise fileName holds
    // the chosen path as the dialog gives it (see frxOpenFileDialog for the
    // rules applied afterwards).
    virtual bool OpenFileDialog(QWidget *parent, const TfrxFileDialogOptions &options,
                                QString &fileName) = 0;
    virtual bool SaveFileDialog(QWidget *parent, const TfrxFileDialogOptions &options,
                                QString &fileName) = 0;

    // A password prompt: false when cancelled. Empty button texts take the
    // toolkit's own OK and Cancel.
    virtual bool PasswordDialog(QWidget *parent, const QString &caption, const QString &prompt,
                                const QString &okText, const QString &cancelText, QString &password) = 0;

    // The prompts below answer "cancelled" (and show nothing) unless an
    // implementation offers them.

    // A line of text: value holds the proposed text and receives the answer.
    virtual bool InputQuery(QWidget *parent, const QString &caption, const QString &prompt, QString &value);
    // The standard colour, font, print and printer set-up dialogs.
    virtual bool ColorDialog(QWidget *parent, TColor &color);
    virtual bool FontDialog(QWidget *parent, TfrxFontChoice &font);
    virtual bool PrintDialog(QWidget *parent, TfrxPrintChoice &choice);
    virtual bool PrinterSetupDialog(QWidget *parent);

    // Windows that a script builds: shown without waiting (false when the
    // window is not shown), or shown modally, answering the dialog's result
    // code (0 when it is not shown).
    virtual bool ShowWindow(QWidget *window);
    virtual int ExecDialog(QDialog *dialog);

    // The progress window of a long run (preparing, printing, exporting),
    // shown without waiting; false when it is not shown. By default it is
    // shown like any window a program builds (ShowWindow).
    virtual bool ShowProgress(QWidget *window) { return ShowWindow(window); }
};

// The standard implementation on Qt dialogs.
class TfrxQtPrompts : public TfrxPrompts
{
public:
    TfrxMsgButton MessageBox(QWidget *parent, const QString &caption, const QString &text,
                             TfrxMsgIcon icon, TfrxMsgButtons buttons,
                             TfrxMsgButton defaultButton) override;
    bool OpenFileDialog(QWidget *parent, const TfrxFileDialogOptions &options,
                        QString &fileName) override;
    bool SaveFileDialog(QWidget *parent, const TfrxFileDialogOptions &options,
                        QString &fileName) override;
    bool PasswordDialog(QWidget *parent, const QString &caption, const QString &prompt,
                        const QString &okText, const QString &cancelText, QString &password) override;
    bool InputQuery(QWidget *parent, const QString &caption, const QString &prompt, QString &value) override;
    bool ColorDialog(QWidget *parent, TColor &color) override;
    bool FontDialog(QWidget *parent, TfrxFontChoice &font) override;
    bool PrintDialog(QWidget *parent, TfrxPrintChoice &choice) override;
    bool PrinterSetupDialog(QWidget *parent) override;
    bool ShowWindow(QWidget *window) override;
    int ExecDialog(QDialog *dialog) override;
};

// Prompts of a program without windows (command-line tools, batch runs): a
// message goes to standard error as one line (its line breaks turned into
// "; "), a question is answered "no" (or its cancelling button), every
// dialog is cancelled, and a window a script builds is not shown (a line
// says so). Nothing ever waits for a user.
class TfrxConsolePrompts : public TfrxPrompts
{
public:
    // `prefix` starts every line written ("frx draw: ").
    explicit TfrxConsolePrompts(const QString &prefix = QString()) : FPrefix(prefix) {}
    TfrxMsgButton MessageBox(QWidget *parent, const QString &caption, const QString &text,
                             TfrxMsgIcon icon, TfrxMsgButtons buttons,
                             TfrxMsgButton defaultButton) override;
    bool OpenFileDialog(QWidget *, const TfrxFileDialogOptions &, QString &) override { return false; }
    bool SaveFileDialog(QWidget *, const TfrxFileDialogOptions &, QString &) override { return false; }
    bool PasswordDialog(QWidget *, const QString &, const QString &, const QString &, const QString &,
                        QString &) override
    {
        return false;
    }
    bool ShowWindow(QWidget *window) override;
    int ExecDialog(QDialog *dialog) override;
    // A run without windows has no one to watch or cancel it: no window
    // and no line.
    bool ShowProgress(QWidget *) override { return false; }

private:
    QString FPrefix;
};

// The current prompts object (the Qt implementation by default).
TfrxPrompts &frxPrompts();

// Installs another prompts object (not owned); nullptr restores the Qt
// implementation. Answers the previously installed object (nullptr when it
// was the Qt implementation).
TfrxPrompts *frxSetPrompts(TfrxPrompts *prompts);

// The caption of the program's own message boxes: the application's display
// name.
QString frxApplicationTitle();

// A plain message box with an OK button, captioned with the application title.
void frxShowMessage(const QString &text, QWidget *parent = nullptr);

// The application's error box: error icon, OK button, application title.
void frxShowError(const QString &text, QWidget *parent = nullptr);

// A message box with a caption of its own (empty caption: the application title).
TfrxMsgButton frxMessageBox(const QString &text, const QString &caption, TfrxMsgIcon icon,
                            TfrxMsgButtons buttons, TfrxMsgButton defaultButton = mbNone,
                            QWidget *parent = nullptr);

// File dialogs through the current prompts object. On success fileName is an
// absolute path: a relative answer is taken inside options.InitialDir (or the
// current folder), and for the save dialog a name without an extension gets
// "." + options.DefaultExt.
bool frxOpenFileDialog(QWidget *parent, const TfrxFileDialogOptions &options, QString &fileName);
bool frxSaveFileDialog(QWidget *parent, const TfrxFileDialogOptions &options, QString &fileName);

bool frxPasswordDialog(QWidget *parent, const QString &caption, const QString &prompt,
                       QString &password, const QString &okText = {}, const QString &cancelText = {});

// The name with "." + ext added when its last path component has no
// extension (ext empty: unchanged).
QString frxApplyDefaultExt(const QString &fileName, const QString &ext);

// "Desc|*.a;*.b|Desc 2|*.*" as Qt name filters: {"Desc (*.a *.b)", "Desc 2 (*)"}.
QStringList frxFilterToQt(const QString &filter);
