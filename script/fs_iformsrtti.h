#pragma once

// The forms module: forms and controls a script builds on Qt widgets, the
// application object, their constants and enumerations, and the event
// adapters that let the window system call script procedures.
//
//   TControl, TWinControl, TCustomControl,   QWidget (a plain panel)
//   TGraphicControl
//   TLabel, TEdit, TMemo, TButton,           QLabel (plain text), QLineEdit,
//   TCheckBox, TRadioButton, TGroupBox       QPlainTextEdit, QPushButton,
//                                            QCheckBox, QRadioButton, QGroupBox
//   TCustomComboBox, TComboBox               TfsComboBox (a QComboBox)
//   TCustomListBox, TListBox                 QListWidget
//   TScrollingWinControl, TScrollBox         QScrollArea (children go on its
//                                            inner widget)
//   TControlScrollBar                        a view of a scroll area's bar
//   TCustomForm, TForm                       TfsForm (a QDialog)
//   TDataModule                              a plain component
//   TApplication                             the QApplication (Application)
//
// Controls are placed by absolute geometry in their Parent; the owner
// (TComponent.Create(AOwner)) frees them. A control without a Parent is
// never shown. Windows are shown through the prompts object
// (platform/frxPrompts.h), so tests and programs without windows decide what
// showing means; ShowModal returns the form's ModalResult (mrCancel when the
// window was closed otherwise or could not be shown).
//
// Events: each adapter class stands for one host event signature; the
// window system's signal or event reaches the adapter's Fire, which calls
// the script procedure and copies by-reference values back (Key, Action,
// CanClose, sizes). OnCreate is accepted but never fires: a form a script
// builds exists before the script can assign it. A handler that sets Key to
// 0 swallows the key; one that changes it sends the new key instead. An
// error raised by a handler never crosses the window system: inside the
// script's own ShowModal or ProcessMessages it closes the modal window and
// is raised again from that call; otherwise the application's error box
// shows it.

#include "script/fs_ibridge.h"

#include <QComboBox>
#include <QDialog>
#include <QImage>

class TfsCanvas;

// ---- event adapters -----------------------------------------------------------

// Calls the handler, catching its errors (see above); false when it failed.
class TfsWindowEvent : public TfsCustomEvent
{
public:
    using TfsCustomEvent::TfsCustomEvent;

protected:
    bool Call(QObject *sender, const std::vector<Variant> &values, std::vector<Variant> *after);
    Variant SenderValue(QObject *sender) const;
};

class TfsNotifyEvent : public TfsWindowEvent
{
public:
    using TfsWindowEvent::TfsWindowEvent;
    void Fire(QObject *sender);
};

class TfsMouseEvent : public TfsWindowEvent
{
public:
    using TfsWindowEvent::TfsWindowEvent;
    void Fire(QObject *sender, int button, int shift, int x, int y);
};

class TfsMouseMoveEvent : public TfsWindowEvent
{
public:
    using TfsWindowEvent::TfsWindowEvent;
    void Fire(QObject *sender, int shift, int x, int y);
};

class TfsKeyEvent : public TfsWindowEvent
{
public:
    using TfsWindowEvent::TfsWindowEvent;
    void Fire(QObject *sender, int &key, int shift);
};

class TfsKeyPressEvent : public TfsWindowEvent
{
public:
    using TfsWindowEvent::TfsWindowEvent;
    // An empty text handed back swallows the key (key becomes a null character).
    void Fire(QObject *sender, QChar &key);
};

class TfsCloseEvent : public TfsWindowEvent
{
public:
    using TfsWindowEvent::TfsWindowEvent;
    void Fire(QObject *sender, int &action);
};

class TfsCloseQueryEvent : public TfsWindowEvent
{
public:
    using TfsWindowEvent::TfsWindowEvent;
    void Fire(QObject *sender, bool &canClose);
};

class TfsCanResizeEvent : public TfsWindowEvent
{
public:
    using TfsWindowEvent::TfsWindowEvent;
    void Fire(QObject *sender, int &newWidth, int &newHeight, bool &resize);
};

// The adapter connected to an event of an object (nullptr when none), as
// its adapter class.
template <class T>
T *fsEventAdapter(QObject *obj, const char *upperName)
{
    TfsObjectHub *hub = TfsObjectHub::Of(obj, false);
    if (!hub)
        return nullptr;
    auto it = hub->Events.constFind(QLatin1String(upperName));
    return it == hub->Events.constEnd() ? nullptr : dynamic_cast<T *>(it->Adapter);
}

// ---- widgets with script behaviour --------------------------------------------

class TfsComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
    void hidePopup() override;
};

class QScrollArea;
class QScrollBar;

// A scroll bar of a scroll box as TControlScrollBar.
class TfsScrollBarView : public TfsPersistent
{
    Q_OBJECT
public:
    TfsScrollBarView(QScrollArea *area, Qt::Orientation o);
    QScrollBar *Bar() const;
    QScrollArea *Area;
    Qt::Orientation Orientation;
};

class TfsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TfsForm(QWidget *parent = nullptr);
    ~TfsForm() override;

    int ModalResult() const { return FModalResult; }
    // A result other than 0 closes a modal form once the current event is
    // over (a handler may still set it back to 0).
    void SetModalResult(int result);
    // Runs the form modally through the prompts object; its result.
    int ShowModal();
    bool InModal() const { return FInModal; }
    // Ends a modal run at once (a handler failed).
    void AbortModal();
    TfsCanvas *Canvas();

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    int FModalResult = 0;
    bool FInModal = false;
    bool FClosePending = false;
    bool FPainting = false;
    bool FDestroying = false;
    QImage FBuffer;
    TfsCanvas *FCanvas = nullptr;
};

const TfsQObjectClass *fsControlClass();
const TfsQObjectClass *fsFormClass();

class TfsFormsFunctions : public TfsBridgeModule
{
public:
    explicit TfsFormsFunctions(TfsScript *script);

protected:
    Variant CallMethod(int tag, TfsInstance inst, const TfsHostClass *classType, TfsMethodHelper *m,
                       bool write) override;
    Variant GetProp(int tag, TfsInstance inst) override;
    void SetProp(int tag, TfsInstance inst, const Variant &value) override;
};
