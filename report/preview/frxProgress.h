#pragma once

// The progress window of long runs (preparing with old-style progress,
// printing, exporting): a borderless box with a message, an optional bar and
// an optional Cancel button. While it exists the window that was active when
// it was made is disabled, so that the user can only watch or cancel; it is
// enabled again when the progress window hides or goes away.
//
// The run polls Terminated after each step; every position change and every
// message processes pending window events, which is how a click on Cancel
// reaches the run.
//
// The report reaches it through TfrxReportServices::CreateProgressWindow,
// installed by frxRegisterProgressWindow(); the window is shown through the
// prompts object, so a program without windows (the frx tool) gets none.

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

class TfrxProgress : public QWidget
{
    Q_OBJECT
public:
    // Remembers and disables the active window (ActiveForm: the window to
    // disable; by default the application's active window).
    explicit TfrxProgress(QWidget *ActiveForm = nullptr);
    ~TfrxProgress() override;

    // Starts showing: Terminated cleared, Cancel shown when Canceled, the bar
    // (range 0 .. MaxValue, at 0) when Progress, then Msg. A second Execute
    // restarts the window. Answers whether the window is shown (the prompts
    // object may refuse, as in a program without windows).
    bool Execute(int MaxValue, const QString &Msg, bool Canceled, bool Progress);

    const QString &Message() const { return FMessage; }
    // Shows the text at once (repainted before the call returns).
    void SetMessage(const QString &Value);
    int Position() const;
    // Moves the bar, brings the window to the front and processes pending events.
    void SetPosition(int Value);
    // One step forward while the bar is inside its range.
    void Tick();
    void Reset() { SetPosition(0); }
    bool ShowProgress() const { return FProgress; }
    bool Terminated() const { return FTerminated; }
    // The window disabled while this one exists (null when none was active).
    QWidget *ActiveForm() const { return FActiveForm; }

    QLabel *LMessage = nullptr;
    QProgressBar *Bar = nullptr;
    QPushButton *CancelB = nullptr;

protected:
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void CancelBClick();
    void EnableActiveForm();
    // Moves the window fully onto the screen of the remembered window.
    void PlaceOnScreen();

    QPointer<QWidget> FActiveForm;
    bool FDisabledActiveForm = false;
    QString FMessage;
    bool FProgress = false;
    bool FTerminated = false;
    bool FDragging = false;
    QPoint FDragOffset;
};

// Installs the report's progress window factory (a TfrxProgress shown with
// no bar and a Cancel button, as the report asks at the start of a run).
// Without a widget application the report gets no progress window.
void frxRegisterProgressWindow();
