/*
 * Gives scripts the classic form controls, from TControl to TForm, on top of Qt widgets.
 * FormsClasses builds the class tree, its published properties and a maker per class. Each maker
 * creates the widget and installs ControlFilter, which turns Qt mouse, key, resize, focus and
 * window events into calls of the script's handlers through the event adapters. Events that come
 * from signals (button clicks, list items, combo changes) are connected in
 * TfsControlClass::SetEventHandler instead. State the classic controls have and Qt widgets lack
 * (script visibility, alignment, anchors, colour, hint, cursor) lives in "_fs..." dynamic
 * properties, and every geometry change goes through GeometryChanged so aligned, anchored and
 * scroll-box children stay laid out. An error raised by a handler inside a loop the script started
 * (ShowModal, ProcessMessages) is kept, ends the innermost modal form and is raised again when
 * that loop returns.
 */
#include "script/fs_iformsrtti.h"
#include "script/fs_iclassesrtti.h"
#include "script/fs_igraphicsrtti.h"

#include "platform/frxPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QTimer>

#include <optional>

namespace {

// Modal results in the numbering of the mrNone, mrOk and mrCancel constants that TfsFormsFunctions
// gives the script.
enum : int { mrNone = 0, mrOk = 1, mrCancel = 2 };
// Close actions in the order of the script's TCloseAction enum, so the action a handler leaves in
// its var parameter compares directly.
enum : int { caNone = 0, caHide = 1, caFree = 2, caMinimize = 3 };

// ---- handler errors inside the script's own event loops -----------------------

struct ScriptLoops
{
    // Number of script-run event loops now nested; 0 means a handler was called from the
    // application's own loop, so HandlerFailed shows its error instead of keeping it.
    int Depth = 0;
    // The modal forms of the open loops, innermost last; QPointer reads null once a form is freed,
    // and HandlerFailed skips such entries.
    std::vector<QPointer<TfsForm>> Modals;
    // The first handler error waiting to be raised, as message and exception class name; further
    // errors that arrive while one waits are dropped.
    std::optional<std::pair<QString, const char *>> Pending;
};

// A function-local static, so one record serves every script in the program and exists from first
// use on.
ScriptLoops &Loops()
{
    static ScriptLoops loops;
    return loops;
}

// One event loop the script runs (ShowModal, ProcessMessages): an error of a
// handler inside it ends it and is raised again by Done.
class LoopScope
{
public:
    // Counts the loop as open and, for ShowModal, records its form so HandlerFailed can end it.
    explicit LoopScope(TfsForm *modal) : FModal(modal != nullptr)
    {
        ++Loops().Depth;
        if (modal)
            Loops().Modals.emplace_back(modal);
    }
    // Undoes the constructor, also when the loop is left by an exception, so Depth and Modals
    // match the loops really running.
    ~LoopScope()
    {
        --Loops().Depth;
        if (FModal)
            Loops().Modals.pop_back();
    }
    // Must be called after the loop returns. It raises the kept error there, in the script code
    // that started the loop, instead of inside the event loop that was running the handler.
    void Done()
    {
        auto &pending = Loops().Pending;
        if (!pending)
            return;
        // Copied out before reset destroys the stored pair, and reset before raising so an outer
        // loop does not raise the same error a second time.
        const auto error = *pending;
        pending.reset();
        fsRaise(error.first, error.second);
    }

private:
    bool FModal;
};

// Outside every script loop the error is only shown and the program keeps running. Inside one it
// is kept, and the innermost modal form still alive is aborted so its ShowModal returns and
// LoopScope::Done raises the error. A ProcessMessages loop has no form to abort; processEvents
// returns by itself.
void HandlerFailed(const QString &message, const char *className)
{
    ScriptLoops &loops = Loops();
    if (loops.Depth == 0) {
        frxShowError(message);
        return;
    }
    if (!loops.Pending)
        loops.Pending.emplace(message, className);
    // Walks from the innermost loop outwards and stops at the first form that still exists.
    for (auto it = loops.Modals.rbegin(); it != loops.Modals.rend(); ++it)
        if (*it) {
            (*it)->AbortModal();
            break;
        }
}

// Key events the adapters send themselves (a changed key) reach no handler.
bool gReplayingKey = false;

// ---- keys and shift states ----------------------------------------------------

struct KeyPair
{
    // The Qt key code.
    int Qt;
    // The virtual-key number the script sees, as in the VK_ constants registered by
    // TfsFormsFunctions.
    int Vk;
};

// Read in both directions, and the first match wins. So QtKeyOf turns 9 into Key_Tab, never
// Key_Backtab, 13 into Key_Return and 91 into Key_Super_L, while VkOf maps both members of each
// such pair to the same number.
const KeyPair kKeys[] = {
    {Qt::Key_Backspace, 8},  {Qt::Key_Tab, 9},       {Qt::Key_Backtab, 9},    {Qt::Key_Return, 13},
    {Qt::Key_Enter, 13},     {Qt::Key_Shift, 16},    {Qt::Key_Control, 17},   {Qt::Key_Alt, 18},
    {Qt::Key_Pause, 19},     {Qt::Key_CapsLock, 20}, {Qt::Key_Escape, 27},    {Qt::Key_Space, 32},
    {Qt::Key_PageUp, 33},    {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},       {Qt::Key_Home, 36},
    {Qt::Key_Left, 37},      {Qt::Key_Up, 38},       {Qt::Key_Right, 39},     {Qt::Key_Down, 40},
    {Qt::Key_Insert, 45},    {Qt::Key_Delete, 46},   {Qt::Key_Help, 47},      {Qt::Key_Super_L, 91},
    {Qt::Key_Meta, 91},      {Qt::Key_Super_R, 92},  {Qt::Key_Menu, 93},      {Qt::Key_NumLock, 144},
    {Qt::Key_ScrollLock, 145}, {Qt::Key_Semicolon, 186}, {Qt::Key_Equal, 187}, {Qt::Key_Comma, 188},
    {Qt::Key_Minus, 189},    {Qt::Key_Period, 190},  {Qt::Key_Slash, 191},    {Qt::Key_QuoteLeft, 192},
    {Qt::Key_BracketLeft, 219}, {Qt::Key_Backslash, 220}, {Qt::Key_BracketRight, 221}, {Qt::Key_Apostrophe, 222},
};

// The virtual-key code of a key; 0 when it has none.
int VkOf(int key, Qt::KeyboardModifiers mods)
{
    // Keypad keys are checked first because the same Qt key codes serve the main keyboard. Keypad
    // 7 gives 96 + 7 = 103 (VK_NUMPAD7), and keypad "+" gives 107 (VK_ADD) where the main "+" key
    // has no number.
    const bool keypad = mods & Qt::KeypadModifier;
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return 96 + (key - Qt::Key_0);
        switch (key) {
        case Qt::Key_Asterisk: return 106;
        case Qt::Key_Plus: return 107;
        case Qt::Key_Minus: return 109;
        case Qt::Key_Period: return 110;
        case Qt::Key_Slash: return 111;
        default: break;
        }
    }
    // Qt's codes for A..Z and 0..9 equal their ASCII codes, which are also the virtual-key
    // numbers, so they pass through unchanged.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;
    // F1..F12 map to 112..123; F5 gives 112 + 4 = 116 (VK_F5).
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return 112 + (key - Qt::Key_F1);
    // Every other key is looked up in kKeys; a key found nowhere gives 0, and KeyEvent then fires
    // no OnKeyDown or OnKeyUp for it.
    for (const KeyPair &k : kKeys)
        if (k.Qt == key)
            return k.Vk;
    return 0;
}

// The inverse of VkOf. It adds KeypadModifier to mods for the numeric keypad digits 96..105, so a
// replayed key lands on the keypad again; 0 comes back for a number with no Qt key.
int QtKeyOf(int vk, Qt::KeyboardModifiers &mods)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return vk;
    if (vk >= 96 && vk <= 105) {
        mods |= Qt::KeypadModifier;
        return Qt::Key_0 + (vk - 96);
    }
    if (vk >= 112 && vk <= 123)
        return Qt::Key_F1 + (vk - 112);
    for (const KeyPair &k : kKeys)
        if (k.Vk == vk)
            return k.Qt;
    return 0;
}

// Builds the TShiftState bits in the order the script's enum set declares them: ssShift 1, ssAlt
// 2, ssCtrl 4, ssLeft 8, ssRight 16, ssMiddle 32, ssDouble 64. Ctrl held with the left button down
// gives 4 | 8 = 12.
int ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = Qt::NoButton, bool dbl = false)
{
    int s = 0;
    if (mods & Qt::ShiftModifier)
        s |= 1;
    if (mods & Qt::AltModifier)
        s |= 2;
    if (mods & Qt::ControlModifier)
        s |= 4;
    if (buttons & Qt::LeftButton)
        s |= 8;
    if (buttons & Qt::RightButton)
        s |= 16;
    if (buttons & Qt::MiddleButton)
        s |= 32;
    if (dbl)
        s |= 64;
    return s;
}

// TMouseButton order is mbLeft 0, mbRight 1, mbMiddle 2; any other button is reported as the left
// one.
int ButtonOf(Qt::MouseButton b)
{
    return b == Qt::RightButton ? 1 : b == Qt::MiddleButton ? 2 : 0;
}

} // namespace

// ---- adapters -----------------------------------------------------------------

Variant TfsWindowEvent::SenderValue(QObject *sender) const
{
    // The Sender argument, passed first to every handler.
    return fsQObjectToVariant(sender);
}

// Runs the script handler with the given arguments. On success the values after the call (the var
// parameters changed by the handler) go to *after when the caller wants them. Every error is
// caught and passed to HandlerFailed, and false tells the Fire methods to keep their own values.
bool TfsWindowEvent::Call(QObject *sender, const std::vector<Variant> &values, std::vector<Variant> *after)
{
    TfsBusyScope busy(sender);
    try {
        std::vector<Variant> out = CallHandler(values);
        // A handler the budget stopped ends the script's modal loop too.
        if (Handler)
            Handler->Program()->CheckStepBudget();
        if (after)
            *after = std::move(out);
        return true;
    } catch (const EfsError &e) {
        HandlerFailed(e.Message(), e.ClassName());
    } catch (const EfrxError &e) {
        HandlerFailed(e.Message(), "Exception");
    } catch (const std::exception &e) {
        HandlerFailed(QString::fromUtf8(e.what()), "Exception");
    }
    return false;
}

// Handlers of this kind take only Sender.
void TfsNotifyEvent::Fire(QObject *sender)
{
    Call(sender, {SenderValue(sender)}, nullptr);
}

// Sender, button (ButtonOf), shift state (ShiftOf), then x and y in the control's coordinates.
void TfsMouseEvent::Fire(QObject *sender, int button, int shift, int x, int y)
{
    Call(sender, {SenderValue(sender), Variant(button), Variant(shift), Variant(x), Variant(y)}, nullptr);
}

void TfsMouseMoveEvent::Fire(QObject *sender, int shift, int x, int y)
{
    Call(sender, {SenderValue(sender), Variant(shift), Variant(x), Variant(y)}, nullptr);
}

// after[1] is the Key var parameter. Setting it to 0 makes KeyEvent swallow the key; any other new
// value is replayed as a different key.
void TfsKeyEvent::Fire(QObject *sender, int &key, int shift)
{
    std::vector<Variant> after;
    if (Call(sender, {SenderValue(sender), Variant(key), Variant(shift)}, &after) && after.size() > 1)
        key = after[1].ToInt32();
}

// The character goes in as a one-character string. A handler that empties it gives a null QChar,
// which KeyEvent takes as swallowing the key.
void TfsKeyPressEvent::Fire(QObject *sender, QChar &key)
{
    std::vector<Variant> after;
    if (Call(sender, {SenderValue(sender), Variant(QString(key))}, &after) && after.size() > 1) {
        const QString s = after[1].ToString();
        key = s.isEmpty() ? QChar() : s[0];
    }
}

// The Action var parameter; TfsForm::closeEvent starts it at caHide.
void TfsCloseEvent::Fire(QObject *sender, int &action)
{
    std::vector<Variant> after;
    if (Call(sender, {SenderValue(sender), Variant(action)}, &after) && after.size() > 1)
        action = after[1].ToInt32();
}

// The CanClose var parameter; false keeps the form open.
void TfsCloseQueryEvent::Fire(QObject *sender, bool &canClose)
{
    std::vector<Variant> after;
    if (Call(sender, {SenderValue(sender), Variant(canClose)}, &after) && after.size() > 1)
        canClose = after[1].ToBool();
}

// Three var parameters follow Sender, so more than three values must come back before any of them
// is read.
void TfsCanResizeEvent::Fire(QObject *sender, int &newWidth, int &newHeight, bool &resize)
{
    std::vector<Variant> after;
    if (Call(sender, {SenderValue(sender), Variant(newWidth), Variant(newHeight), Variant(resize)}, &after) &&
        after.size() > 3) {
        newWidth = after[1].ToInt32();
        newHeight = after[2].ToInt32();
        resize = after[3].ToBool();
    }
}

namespace {

// Fires the notify handler the script set for the event, if there is one; events with no handler
// cost only the lookup.
void FireNotify(QObject *obj, const char *event)
{
    if (auto *a = fsEventAdapter<TfsNotifyEvent>(obj, event))
        a->Fire(obj);
}

// ---- geometry, parents and alignment ------------------------------------------

const char *const kVisible = "_fsVisible";
// kAlign holds the TAlign value 0..5 (alNone, alTop, alBottom, alLeft, alRight, alClient); unset
// reads as 0, alNone.
const char *const kAlign = "_fsAlign";
// Set on a scroll box's inner widget only, holding the QScrollArea as an integer pointer.
const char *const kClientOf = "_fsClientOf";
// The TColor last assigned, so Color reads back what the script wrote.
const char *const kColor = "_fsColor";
// The script's TCursor number, so Cursor reads back the constant and not the Qt shape.
const char *const kCursor = "_fsCursor";
// Set while this file places a control itself, so the resize handling does not treat that as a
// change to react to again.
const char *const kAdjusting = "_fsAdjusting";
// The script's Hint text, kept apart from the tool tip.
const char *const kHint = "_fsHint";
// True after ShowHint was set to False.
const char *const kNoHint = "_fsNoHint";
const char *const kAnchors = "_fsAnchors";     // unset: akLeft + akTop
const char *const kAnchorSize = "_fsAnchorSize"; // the size its anchored children follow

// Where the children of a container go (a scroll box's inner widget).
QWidget *ClientOf(QWidget *container)
{
    // A scroll box keeps its children in an inner widget; every other control holds them directly.
    if (auto *area = qobject_cast<QScrollArea *>(container))
        return area->widget();
    return container;
}

// The control a widget parent stands for.
QWidget *ControlOf(QWidget *parent)
{
    // Maps a scroll box's inner widget back to the scroll box, so the script sees the scroll box
    // as the parent and never the inner widget.
    if (!parent)
        return nullptr;
    const QVariant v = parent->property(kClientOf);
    return v.isValid() ? reinterpret_cast<QWidget *>(v.value<quintptr>()) : parent;
}

// A window (a form, or a control whose parent was cleared) has no parent control.
QWidget *ParentControl(QWidget *w)
{
    return w->isWindow() ? nullptr : ControlOf(w->parentWidget());
}

// A scroll box's inner widget covers its children.
void FitScrollClient(QWidget *client)
{
    // Only an inner widget carries kClientOf, so all other widgets return at once. The inner
    // widget grows to cover its children: one at (10, 10) of size 50 x 20 has right() 59 and
    // bottom() 29, giving 60 x 30. It is never smaller than 1 x 1.
    if (!client || !client->property(kClientOf).isValid())
        return;
    const QRect r = client->childrenRect();
    client->resize(std::max(r.right() + 1, 1), std::max(r.bottom() + 1, 1));
}

// The Visible the script set, not Qt's isVisible, which is false for every child of a hidden form.
// When never set, a control counts as visible and a window as hidden.
bool ControlVisible(const QWidget *w)
{
    const QVariant v = w->property(kVisible);
    return v.isValid() ? v.toBool() : !w->isWindow();
}

// Lays out the aligned children of a container: top, bottom, left and
// right ones in the order they joined it, then the client one.
void Realign(QWidget *container)
{
    // The area to share out is the whole client. For a scroll box it is the viewport's size, since
    // the inner widget is sized by its children.
    QWidget *client = ClientOf(container);
    QRect r = client->rect();
    if (client != container)
        r = QRect(QPoint(0, 0), qobject_cast<QScrollArea *>(container)->viewport()->size());
    QWidget *fill = nullptr;
    // children() keeps the order children were added in, so the first aligned control takes the
    // outer edge. With a 300 x 200 client, an alTop control 30 high gets (0, 0, 300, 30) and the
    // rest starts at y 30; an alLeft control 50 wide then gets (0, 30, 50, 170).
    for (QObject *o : client->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || w->isWindow())
            continue;
        const int a = w->property(kAlign).toInt();
        // Hidden controls take no space.
        if (a == 0 || !ControlVisible(w))
            continue;
        // Marks the control as placed by layout, so its Resize handling skips OnCanResize and
        // GeometryChanged does not realign again from inside.
        w->setProperty(kAdjusting, true);
        switch (a) {
        case 1: w->setGeometry(r.left(), r.top(), r.width(), w->height()); r.setTop(r.top() + w->height()); break;
        case 2: w->setGeometry(r.left(), r.bottom() + 1 - w->height(), r.width(), w->height()); r.setBottom(r.bottom() - w->height()); break;
        case 3: w->setGeometry(r.left(), r.top(), w->width(), r.height()); r.setLeft(r.left() + w->width()); break;
        case 4: w->setGeometry(r.right() + 1 - w->width(), r.top(), w->width(), r.height()); r.setRight(r.right() - w->width()); break;
        // alClient waits until every edge control is placed; with more than one, the last in child
        // order gets the remaining area.
        default: fill = w; break;
        }
        w->setProperty(kAdjusting, QVariant());
    }
    // When the edge controls leave no room, the remainder is invalid and the client control gets
    // zero size at its top-left corner.
    if (fill) {
        fill->setProperty(kAdjusting, true);
        fill->setGeometry(r.isValid() ? r : QRect(r.topLeft(), QSize(0, 0)));
        fill->setProperty(kAdjusting, QVariant());
    }
}

// Declared ahead because Reanchor and GeometryChanged call each other.
void GeometryChanged(QWidget *w);

// Children anchored to the right or bottom edge (or to neither side of an
// axis) follow the container's change of size; one anchored to both sides
// stretches. Aligned children are placed by Realign instead.
void Reanchor(QWidget *container)
{
    // The size its children were last laid out for. The new size is stored before the early
    // return, so the next change is measured from now, and the first call only records a size.
    const QSize now = container->size();
    const QSize before = container->property(kAnchorSize).toSize();
    container->setProperty(kAnchorSize, now);
    // No stored size reads as an invalid QSize, and an unchanged size needs no work.
    if (!before.isValid() || before == now)
        return;
    const int dx = now.width() - before.width(), dy = now.height() - before.height();
    for (QObject *o : ClientOf(container)->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        const QVariant anchors = w ? w->property(kAnchors) : QVariant();
        // Only children with explicit anchors move. Left + top is never stored (see the Anchors
        // setter), so such children stay put, and aligned children are left to Realign.
        if (!w || w->isWindow() || !anchors.isValid() || w->property(kAlign).toInt() != 0)
            continue;
        const int a = anchors.toInt();
        QRect g = w->geometry();
        // Both sides anchored stretches the size, limited to 0..32767; only the far side moves the
        // position by the full change; neither side moves it by half. With a growth of 40: akRight
        // alone adds 40 to x, akLeft with akRight adds 40 to the width, and neither anchor adds 20
        // to x.
        auto follow = [](int lowSide, int highSide, int delta, int &pos, int &size) {
            if (lowSide && highSide)
                size = std::clamp(size + delta, 0, 32767);
            else if (highSide)
                pos += delta;
            else if (!lowSide)
                pos += delta / 2;
        };
        int x = g.x(), y = g.y(), width = g.width(), height = g.height();
        // Horizontally the sides are akLeft (1) and akRight (4), vertically akTop (2) and akBottom
        // (8), as in TAnchors.
        follow(a & 1, a & 4, dx, x, width);
        follow(a & 2, a & 8, dy, y, height);
        if (QRect(x, y, width, height) != g) {
            w->setGeometry(x, y, width, height);
            // Recursing lets a moved or stretched child lay out its own anchored and aligned
            // children in turn.
            GeometryChanged(w);
        }
    }
}

// True as soon as one child of the client has any alignment other than alNone.
bool HasAlignedChildren(QWidget *container)
{
    for (QObject *o : ClientOf(container)->children())
        if (auto *w = qobject_cast<QWidget *>(o); w && w->property(kAlign).toInt() != 0)
            return true;
    return false;
}

// After a control's geometry changed: its scroll box's inner widget, its
// own aligned children, and its place among its parent's aligned ones.
void GeometryChanged(QWidget *w)
{
    // First the scroll box that may contain w grows to cover it, then w's own anchored children
    // follow its new size. When the layout itself is placing w, the function stops there, so
    // Realign does not start again from inside.
    FitScrollClient(w->parentWidget());
    Reanchor(w);
    if (w->property(kAdjusting).toBool())
        return;
    // w's own aligned children are laid out for its new size.
    if (HasAlignedChildren(w))
        Realign(w);
    // An aligned control moved by the script is put back into place among its siblings.
    if (QWidget *p = ParentControl(w); p && w->property(kAlign).toInt() != 0)
        Realign(p);
}

// Moves a control under another one and keeps its position and size. With no parent it becomes a
// hidden top-level widget; Qt hides a widget whose parent changes, so its visibility is set again
// from the script's flag afterwards.
void SetParentControl(QWidget *w, QWidget *parent)
{
    const QRect g = w->geometry();
    if (!parent) {
        w->hide();
        w->setParent(nullptr);
        w->setGeometry(g);
        return;
    }
    QWidget *client = ClientOf(parent);
    // Qt::Widget makes it a child widget even if it was a window before.
    w->setParent(client, Qt::Widget);
    w->setGeometry(g);
    w->setVisible(ControlVisible(w));
    FitScrollClient(client);
    if (w->property(kAlign).toInt() != 0)
        Realign(parent);
}

// ---- the control filter -------------------------------------------------------

bool ClickBySignal(QObject *control)
{
    // These controls get OnClick from signals connected in TfsControlClass::Connect, so the filter
    // must not fire it a second time.
    return qobject_cast<QAbstractButton *>(control) || qobject_cast<QListWidget *>(control) ||
           qobject_cast<QComboBox *>(control);
}

// Returns true when the original key event must not reach the control. A key that OnKeyDown or
// OnKeyUp set to 0 is swallowed. A changed key is sent again in its new form and the original is
// dropped. gReplayingKey keeps that replacement away from every handler. Example: a handler turns
// 65 into 66 with Shift up, so Key_B goes out with the text "b".
bool KeyEvent(QWidget *control, QKeyEvent *e)
{
    if (gReplayingKey)
        return false;
    const bool down = e->type() == QEvent::KeyPress;
    int vk = VkOf(e->key(), e->modifiers());
    const int shift = ShiftOf(e->modifiers());
    if (vk != 0) {
        if (auto *a = fsEventAdapter<TfsKeyEvent>(control, down ? "ONKEYDOWN" : "ONKEYUP")) {
            const int before = vk;
            a->Fire(control, vk, shift);
            if (vk == 0)
                return true;
            if (vk != before) {
                // The keypad flag is removed; QtKeyOf sets it again only when the new number is a
                // keypad digit.
                Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
                const int key = QtKeyOf(vk, mods);
                QString text;
                // Only letters and digits get text, with the case following Shift; other replaced
                // keys type nothing.
                if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
                    text = (mods & Qt::ShiftModifier) ? QString(QChar(vk)) : QString(QChar(vk)).toLower();
                QKeyEvent replacement(e->type(), key, mods, text);
                gReplayingKey = true;
                // Sent to the widget that holds the focus inside the control, if there is one.
                // sendEvent delivers at once, so the flag can be cleared right afterwards.
                QCoreApplication::sendEvent(control->focusWidget() ? control->focusWidget() : control, &replacement);
                gReplayingKey = false;
                return true;
            }
        }
    }
    // OnKeyPress fires only on a press that produces text, and sees only its first character.
    if (down && !e->text().isEmpty())
        if (auto *a = fsEventAdapter<TfsKeyPressEvent>(control, "ONKEYPRESS")) {
            QChar ch = e->text()[0];
            const QChar before = ch;
            a->Fire(control, ch);
            if (ch.isNull())
                return true;
            if (ch != before) {
                // For a letter or digit the key code is the upper-case character, which is Qt's
                // key code for it; other characters go out with key 0 and the new text.
                QKeyEvent replacement(QEvent::KeyPress, ch.isLetterOrNumber() ? ch.toUpper().unicode() : 0,
                                      e->modifiers(), QString(ch));
                gReplayingKey = true;
                QCoreApplication::sendEvent(control->focusWidget() ? control->focusWidget() : control, &replacement);
                gReplayingKey = false;
                return true;
            }
        }
    return false;
}

// watched is the control itself or its scroll area's viewport, whose mouse events must reach the
// same handlers. A true result stops the event from reaching the widget.
bool ControlFilter(QWidget *control, QObject *watched, QEvent *e)
{
    const bool self = watched == control;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(e);
        // Viewport positions are mapped to the control, so handlers always get control
        // coordinates.
        QPoint pos = me->position().toPoint();
        if (!self)
            pos = static_cast<QWidget *>(watched)->mapTo(control, pos);
        const bool dbl = e->type() == QEvent::MouseButtonDblClick;
        // A press already lists its button in buttons(); a release no longer lists the released
        // one, so a left release with Ctrl held gives just 4, and a left press 4 | 8 = 12.
        const int shift = ShiftOf(me->modifiers(), me->buttons() | (e->type() == QEvent::MouseButtonRelease ? Qt::NoButton : me->button()), dbl);
        // A move fires OnMouseMove alone, and the event still reaches the widget.
        if (e->type() == QEvent::MouseMove) {
            if (auto *a = fsEventAdapter<TfsMouseMoveEvent>(control, "ONMOUSEMOVE"))
                a->Fire(control, shift, pos.x(), pos.y());
            return false;
        }
        // List boxes get OnDblClick from itemDoubleClicked instead, so it is not fired twice.
        if (dbl && !qobject_cast<QListWidget *>(control))
            FireNotify(control, "ONDBLCLICK");
        if (auto *a = fsEventAdapter<TfsMouseEvent>(control, e->type() == QEvent::MouseButtonRelease ? "ONMOUSEUP" : "ONMOUSEDOWN")) {
            // A handler may free the control; the QPointer then reads null and the event is
            // swallowed so it is not handed to a deleted widget.
            QPointer<QWidget> guard(control);
            a->Fire(control, ButtonOf(me->button()), shift, pos.x(), pos.y());
            if (!guard)
                return true;
        }
        // OnClick here only for controls without a click signal, on a left release inside the
        // control; pressing on a label and releasing outside it does not click.
        if (e->type() == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton && !ClickBySignal(control) &&
            control->rect().contains(pos))
            FireNotify(control, "ONCLICK");
        return false;
    }
    case QEvent::Resize: {
        // The viewport's own resizes are not the control's.
        if (!self)
            return false;
        auto *re = static_cast<QResizeEvent *>(e);
        // A size this file sets itself (kAdjusting) skips OnCanResize. The handler may change the
        // width and height, with negatives limited to 0, or refuse, which goes back to the old
        // size. The old size is invalid on the first resize, so nothing is restored then.
        if (!control->property(kAdjusting).toBool())
            if (auto *a = fsEventAdapter<TfsCanResizeEvent>(control, "ONCANRESIZE")) {
                int w = re->size().width(), h = re->size().height();
                bool resize = true;
                a->Fire(control, w, h, resize);
                const QSize want = resize ? QSize(std::max(0, w), std::max(0, h)) : re->oldSize();
                if (want.isValid() && want != re->size()) {
                    // The nested resize carries the flag, so it does not ask OnCanResize again.
                    control->setProperty(kAdjusting, true);
                    control->resize(want);
                    control->setProperty(kAdjusting, QVariant());
                }
            }
        // Anchored children follow, then aligned ones, and OnResize comes last, seeing the final
        // layout.
        Reanchor(control);
        if (HasAlignedChildren(control))
            Realign(control);
        FireNotify(control, "ONRESIZE");
        return false;
    }
    case QEvent::FocusIn:
        if (self)
            FireNotify(control, "ONENTER");
        return false;
    case QEvent::FocusOut:
        if (self)
            FireNotify(control, "ONEXIT");
        return false;
    case QEvent::KeyPress:
    // Only the control's own key events go to KeyEvent, whose result decides whether the key is
    // swallowed.
    case QEvent::KeyRelease: return self && KeyEvent(control, static_cast<QKeyEvent *>(e));
    case QEvent::Show:
        // OnShow and OnHide are form events, so they fire only for windows.
        if (self && control->isWindow())
            FireNotify(control, "ONSHOW");
        return false;
    case QEvent::Hide:
        if (self && control->isWindow())
            FireNotify(control, "ONHIDE");
        return false;
    case QEvent::WindowActivate:
        if (self)
            FireNotify(control, "ONACTIVATE");
        return false;
    case QEvent::WindowDeactivate:
        if (self)
            FireNotify(control, "ONDEACTIVATE");
        return false;
    default: return false;
    }
}

// Prepares a new control: its bookkeeping, the filter of its events, its
// size as the classic controls have it, and no parent yet (hidden).
void InitControl(QWidget *w, QObject *owner, int width, int height)
{
    // Every event the control receives goes through ControlFilter. For a scroll area the hub also
    // watches the viewport, since mouse events arrive there and not at the area.
    TfsObjectHub *hub = TfsObjectHub::Of(w);
    hub->Filter = [w](QObject *watched, QEvent *e) { return ControlFilter(w, watched, e); };
    if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
        area->viewport()->installEventFilter(hub);
    w->resize(width, height);
    // Seeds the anchor size, so the first later resize already moves anchored children by the
    // difference.
    w->setProperty(kAnchorSize, w->size());
    // A non-window control owned by a widget becomes that widget's Qt child. It stays hidden
    // whatever its Visible flag says, until a Parent is set or it is shown.
    if (!w->isWindow()) {
        if (auto *ownerWidget = qobject_cast<QWidget *>(owner))
            w->setParent(ownerWidget, Qt::Widget);
        w->hide();
    }
}

void NeedWidgets()
{
    // Controls need a QApplication (not just a core or GUI application), and must be made on the
    // application's thread; both failures raise EInvalidOperation.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        fsRaise(QStringLiteral("Forms need a window system: the program has no application object for widgets"),
                "EInvalidOperation");
    if (QThread::currentThread() != app->thread())
        fsRaise(QStringLiteral("Forms can only be used on the program's main thread"), "EInvalidOperation");
}

// A maker for controls that need no setup beyond their default size; the class argument is not
// used.
template <class T>
TfsQObjectClass::Maker ControlMaker(int width, int height)
{
    return [width, height](const TfsQObjectClass *, QObject *owner) -> QObject * {
        NeedWidgets();
        auto *w = new T;
        InitControl(w, owner, width, height);
        return w;
    };
}

} // namespace

// ---- combo box and form -------------------------------------------------------

TfsScrollBarView::TfsScrollBarView(QScrollArea *area, Qt::Orientation o) : TfsPersistent(area), Area(area), Orientation(o)
{
}

// The scroll bar of the area in this view's orientation.
QScrollBar *TfsScrollBarView::Bar() const
{
    return Orientation == Qt::Horizontal ? Area->horizontalScrollBar() : Area->verticalScrollBar();
}

// OnDropDown fires before the list opens, so a handler can still fill it.
void TfsComboBox::showPopup()
{
    FireNotify(this, "ONDROPDOWN");
    QComboBox::showPopup();
}

// OnCloseUp fires after the list has closed.
void TfsComboBox::hidePopup()
{
    QComboBox::hidePopup();
    FireNotify(this, "ONCLOSEUP");
}

// A new form counts as hidden for the script until Show or Visible := True.
TfsForm::TfsForm(QWidget *parent) : QDialog(parent)
{
    setProperty(kVisible, false);
}

// FDestroying stops paintEvent from running OnPaint while the form is being destroyed.
TfsForm::~TfsForm()
{
    FDestroying = true;
    FireNotify(this, "ONDESTROY");
}

// Always stores the result. Only a form shown with ShowModal, with a result other than mrNone,
// closes, and a close already scheduled is not scheduled twice. The timer belongs to the form, so
// it is dropped if the form is freed first. When it fires it checks again, since a handler may
// have set mrNone meanwhile; close() then goes through OnCloseQuery and OnClose.
void TfsForm::SetModalResult(int result)
{
    FModalResult = result;
    if (!FInModal || result == mrNone || FClosePending)
        return;
    // Closed once the event that set it is over, so a handler running now
    // (a button's OnClick after its ModalResult) still runs.
    FClosePending = true;
    QTimer::singleShot(0, this, [this] {
        FClosePending = false;
        if (FInModal && FModalResult != mrNone)
            close();
    });
}

// Runs the form modally and returns its result: the ModalResult set during the loop, else the
// dialog's nonzero return code, else mrCancel. A form freed during the loop gives mrCancel. A
// handler error kept during the loop is raised only after the form has left the modal state, and
// it replaces the result.
int TfsForm::ShowModal()
{
    if (FInModal)
        fsRaise(QStringLiteral("Cannot make a visible window modal"), "EInvalidOperation");
    if (property(kVisible).toBool() && isVisible())
        hide();
    FModalResult = mrNone;
    FInModal = true;
    setModal(true);
    // A caFree close can delete the form inside the loop, so nothing of it is touched afterwards
    // unless the pointer is still set.
    QPointer<TfsForm> self(this);
    LoopScope loop(this);
    // The return code matters only when no ModalResult was set.
    const int code = frxPrompts().ExecDialog(this);
    int result = mrCancel;
    if (self) {
        FInModal = false;
        setProperty(kVisible, false);
        result = FModalResult != mrNone ? FModalResult : code != 0 ? code : mrCancel;
        FModalResult = result;
    }
    loop.Done();
    return result;
}

// Called by HandlerFailed. It ends the loop straight through QDialog::done, so OnCloseQuery and
// OnClose do not run for it, with mrCancel when no result was set.
void TfsForm::AbortModal()
{
    if (!FInModal)
        return;
    if (FModalResult == mrNone)
        FModalResult = mrCancel;
    QDialog::done(FModalResult);
}

// Made on first use. It draws into FBuffer, an image the size of the form (at least 1 x 1). When
// the form's size changes, a new image filled with the window colour takes over the old drawing at
// its top-left. A change repaints the form, except during OnPaint, where paintEvent copies the
// image anyway.
TfsCanvas *TfsForm::Canvas()
{
    if (!FCanvas) {
        FCanvas = new TfsCanvas(this);
        fsTagObject(FCanvas, fsCanvasClass());
        FCanvas->ImageTarget = [this] {
            if (FBuffer.size() != size()) {
                QImage next(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
                next.fill(palette().color(QPalette::Window));
                QPainter p(&next);
                p.drawImage(0, 0, FBuffer);
                p.end();
                FBuffer = next;
            }
            return &FBuffer;
        };
        FCanvas->OnChanged = [this] {
            if (!FPainting)
                update();
        };
    }
    return FCanvas;
}

// OnCloseQuery may refuse; ModalResult then goes back to mrNone, so a button's mrOk does not stay
// set on a form that remains open. OnClose picks the action, caHide by default: caNone keeps the
// form open, and caMinimize minimizes it, keeping any modal loop running. Otherwise the form
// hides, or ends its modal loop with its result or mrCancel, and caFree also frees it after the
// current event.
void TfsForm::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    if (auto *q = fsEventAdapter<TfsCloseQueryEvent>(this, "ONCLOSEQUERY"))
        q->Fire(this, canClose);
    if (!canClose) {
        FModalResult = mrNone;
        event->ignore();
        return;
    }
    int action = caHide;
    if (auto *c = fsEventAdapter<TfsCloseEvent>(this, "ONCLOSE"))
        c->Fire(this, action);
    if (action == caNone) {
        FModalResult = mrNone;
        event->ignore();
        return;
    }
    if (action == caMinimize) {
        showMinimized();
        event->ignore();
        return;
    }
    event->accept();
    setProperty(kVisible, false);
    if (FInModal) {
        if (FModalResult == mrNone)
            FModalResult = mrCancel;
        QDialog::done(FModalResult);
    } else {
        hide();
    }
    if (action == caFree) {
        fsObjectDestroyed(static_cast<QObject *>(this));
        deleteLater();
    }
}

// QDialog's own reject would end the dialog without asking the script, so close() is used; it
// arrives in closeEvent above.
void TfsForm::reject()
{
    // The window's close button and the Escape key go through OnCloseQuery
    // and OnClose like Close does.
    close();
}

// Escape with no modifiers clicks the first visible, enabled button marked Cancel, whose
// ModalResult then closes the form. Without such a button the key is ignored rather than given to
// QDialog, which would close the dialog. All other keys, Enter included, get QDialog's default
// handling.
void TfsForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape presses the cancel button, if there is one; a form without
        // one stays open.
        for (QPushButton *b : findChildren<QPushButton *>())
            if (b->property("_fsCancel").toBool() && b->isVisible() && b->isEnabled()) {
                b->click();
                return;
            }
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The form paints itself first, then OnPaint draws on the canvas; FPainting keeps the canvas from
// asking for another paint meanwhile. The canvas image is then drawn over the form.
void TfsForm::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    if (FDestroying)
        return;
    FPainting = true;
    FireNotify(this, "ONPAINT");
    FPainting = false;
    if (FCanvas) {
        QPainter p(this);
        p.drawImage(0, 0, FBuffer);
    }
}

void TfsForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
}

// ---- string lists over controls -----------------------------------------------

namespace {

// The items of a combo box or list box, and the lines of a memo, as a
// TStrings object (a child of the control).
class TfsControlStrings : public TfsStrings
{
public:
    // One class serves combo boxes, list boxes and memos, checking the control's kind on every
    // call. Any control that is neither combo nor list is treated as a memo, and one that is no
    // QPlainTextEdit reads as empty.
    explicit TfsControlStrings(QWidget *control) : TfsStrings(control), FControl(control) {}

    int Count() const override
    {
        if (auto *c = qobject_cast<QComboBox *>(FControl))
            return c->count();
        if (auto *l = qobject_cast<QListWidget *>(FControl))
            return l->count();
        // A memo's lines are split from its whole text on each call.
        return int(MemoLines().size());
    }
    QString Get(int index) const override
    {
        CheckIndex(index);
        if (auto *c = qobject_cast<QComboBox *>(FControl))
            return c->itemText(index);
        if (auto *l = qobject_cast<QListWidget *>(FControl))
            return l->item(index)->text();
        return MemoLines()[index];
    }
    // A memo line is changed by rewriting the whole text.
    void Put(int index, const QString &s) override
    {
        CheckIndex(index);
        if (auto *c = qobject_cast<QComboBox *>(FControl)) {
            c->setItemText(index, s);
        } else if (auto *l = qobject_cast<QListWidget *>(FControl)) {
            l->item(index)->setText(s);
        } else {
            QStringList lines = MemoLines();
            lines[index] = s;
            SetMemoLines(lines);
        }
    }
    // Objects are kept as a 64-bit handle in the item data (UserRole for list items); an item
    // without one, and every memo line, gives 0.
    Variant GetObject(int index) const override
    {
        CheckIndex(index);
        QVariant data;
        if (auto *c = qobject_cast<QComboBox *>(FControl))
            data = c->itemData(index);
        else if (auto *l = qobject_cast<QListWidget *>(FControl))
            data = l->item(index)->data(Qt::UserRole);
        return data.isValid() ? Variant::Handle(data.value<quint64>()) : Variant(0);
    }
    // Anything that is not an object clears the item's object; memo lines keep none.
    void PutObject(int index, const Variant &obj) override
    {
        CheckIndex(index);
        const Variant ref = fsCastToObject(obj);
        const QVariant data = ref.IsObject() ? QVariant::fromValue(quint64(ref.RawHandle())) : QVariant();
        if (auto *c = qobject_cast<QComboBox *>(FControl))
            c->setItemData(index, data);
        else if (auto *l = qobject_cast<QListWidget *>(FControl))
            l->item(index)->setData(Qt::UserRole, data);
    }
    // index may equal Count, which appends. A sorted list box has sorting turned off so the item
    // goes in at index, then back on, and IndexAfterInsert finds where it went. Null and integer 0
    // mean no object.
    void Insert(int index, const QString &s, const Variant &obj) override
    {
        if (index < 0 || index > Count())
            fsRaise(QStringLiteral("List index out of bounds (%1)").arg(index), "EListError");
        if (Count() >= fsMaxListCount)
            fsRaise(QStringLiteral("List capacity exceeded (%1 items)").arg(fsMaxListCount), "EListError");
        if (auto *c = qobject_cast<QComboBox *>(FControl)) {
            c->insertItem(index, s);
        } else if (auto *l = qobject_cast<QListWidget *>(FControl)) {
            const bool sorting = l->isSortingEnabled();
            l->setSortingEnabled(false);
            l->insertItem(index, s);
            l->setSortingEnabled(sorting);
        } else {
            QStringList lines = MemoLines();
            lines.insert(index, s);
            SetMemoLines(lines);
            return;
        }
        if (!obj.IsNull() && !(obj.IsInteger() && obj.ToInt64() == 0))
            PutObject(IndexAfterInsert(index, s), obj);
    }
    // Returns where the new string ended up, which differs from Count in a sorted list box.
    int Add(const QString &s, const Variant &obj) override
    {
        const int n = Count();
        Insert(n, s, obj);
        return IndexAfterInsert(n, s);
    }
    void Delete(int index) override
    {
        CheckIndex(index);
        if (auto *c = qobject_cast<QComboBox *>(FControl)) {
            c->removeItem(index);
        } else if (auto *l = qobject_cast<QListWidget *>(FControl)) {
            // takeItem hands the item over, and delete frees it.
            delete l->takeItem(index);
        } else {
            QStringList lines = MemoLines();
            lines.removeAt(index);
            SetMemoLines(lines);
        }
    }
    void Clear() override
    {
        if (auto *c = qobject_cast<QComboBox *>(FControl))
            c->clear();
        else if (auto *l = qobject_cast<QListWidget *>(FControl))
            l->clear();
        else
            SetMemoLines({});
    }
    // A memo gets all lines as one new text instead of line by line through the base class.
    void SetLines(const QStringList &lines) override
    {
        if (auto *m = qobject_cast<QPlainTextEdit *>(FControl)) {
            SetMemoLines(lines);
            (void)m;
            return;
        }
        TfsStrings::SetLines(lines);
    }

private:
    // A sorted list box puts a new item in its order.
    int IndexAfterInsert(int index, const QString &s) const
    {
        auto *l = qobject_cast<QListWidget *>(FControl);
        if (!l || !l->isSortingEnabled())
            return index;
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->text() == s)
                return i;
        return index;
    }
    // Empty text is zero lines, not one empty line. "x\ny" gives two lines, and so does "x\n", the
    // second one empty.
    QStringList MemoLines() const
    {
        auto *m = qobject_cast<QPlainTextEdit *>(FControl);
        const QString text = m ? m->toPlainText() : QString();
        return text.isEmpty() ? QStringList() : text.split(u'\n');
    }
    void SetMemoLines(const QStringList &lines)
    {
        if (auto *m = qobject_cast<QPlainTextEdit *>(FControl))
            m->setPlainText(lines.join(u'\n'));
    }
    QWidget *FControl;
};

// Each control gets one strings object, made on first use and cached as a pointer in "_fsStrings".
// Items, Lines and their setters therefore all work on the same object.
TfsStrings *ControlStrings(QWidget *control)
{
    const char *key = "_fsStrings";
    const QVariant v = control->property(key);
    if (v.isValid())
        return reinterpret_cast<TfsStrings *>(v.value<quintptr>());
    auto *s = new TfsControlStrings(control);
    fsTagObject(s, fsStringsClass());
    control->setProperty(key, QVariant::fromValue(quintptr(s)));
    return s;
}

// ---- fonts and colours of controls --------------------------------------------

void ApplyFont(QWidget *w, const TfsFont *f)
{
    // Height is negative for a pixel height; its absolute value is used, at least 1. Style bits: 1
    // bold, 2 italic, 4 underline, 8 strike-out. The colour is applied only when it converts to a
    // valid QColor.
    QFont font = w->font();
    font.setFamily(f->Name);
    font.setPixelSize(std::max(1, std::abs(f->Height)));
    font.setBold(f->Style & 1u);
    font.setItalic(f->Style & 2u);
    font.setUnderline(f->Style & 4u);
    font.setStrikeOut(f->Style & 8u);
    w->setFont(font);
    QPalette pal = w->palette();
    const QColor c = frxToQColor(frxColorToRGB(f->Color));
    if (c.isValid()) {
        pal.setColor(QPalette::WindowText, c);
        pal.setColor(QPalette::Text, c);
        pal.setColor(QPalette::ButtonText, c);
    }
    w->setPalette(pal);
}

// Made on first use from the widget's font. A point size becomes pixels at 96 dpi, so 12 pt gives
// Height -16. Each change of the font object is applied to the widget; the connection uses the
// widget as context, so it ends with it.
TfsFont *ControlFont(QWidget *w)
{
    const char *key = "_fsFont";
    const QVariant v = w->property(key);
    if (v.isValid())
        return reinterpret_cast<TfsFont *>(v.value<quintptr>());
    auto *f = new TfsFont(w);
    fsTagObject(f, fsFontClass());
    const QFont font = w->font();
    f->Name = font.family();
    if (font.pixelSize() > 0)
        f->Height = -font.pixelSize();
    else if (font.pointSizeF() > 0)
        f->Height = -int(std::lround(font.pointSizeF() * 96 / 72));
    f->Style = (font.bold() ? 1u : 0u) | (font.italic() ? 2u : 0u) | (font.underline() ? 4u : 0u) |
               (font.strikeOut() ? 8u : 0u);
    f->Color = frxFromQColor(w->palette().color(QPalette::WindowText));
    QObject::connect(f, &TfsFont::Changed, w, [w, f] { ApplyFont(w, f); });
    w->setProperty(key, QVariant::fromValue(quintptr(f)));
    return f;
}

// Edit-like controls paint their background with the Base role and default to clWindow; the others
// use Window and default to clBtnFace.
bool IsWindowColored(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractScrollArea *>(w) ||
           qobject_cast<const QComboBox *>(w);
}

TColor ControlColor(const QWidget *w)
{
    const QVariant v = w->property(kColor);
    if (v.isValid())
        return TColor(v.toUInt());
    // Without a stored colour the control reports the default for its kind.
    return IsWindowColored(w) ? clWindow : clBtnFace;
}

// The colour is stored even when it has no QColor, so Color reads back what was written. Non-edit
// controls fill their background so the Window colour shows.
void SetControlColor(QWidget *w, TColor c)
{
    w->setProperty(kColor, uint(c));
    QPalette pal = w->palette();
    const QColor qc = frxToQColor(frxColorToRGB(c));
    if (qc.isValid()) {
        pal.setColor(IsWindowColored(w) ? QPalette::Base : QPalette::Window, qc);
        if (!IsWindowColored(w))
            pal.setColor(QPalette::Button, qc);
    }
    w->setPalette(pal);
    w->setAutoFillBackground(!IsWindowColored(w));
}

// Maps the cr constants registered in TfsFormsFunctions: crHourGlass (-11) and crSQLWait (-17)
// both give the wait cursor, crNoDrop (-13) and crNo (-18) the forbidden one, and crArrow with any
// unknown number the arrow.
Qt::CursorShape CursorShape(int cr)
{
    switch (cr) {
    case -1: return Qt::BlankCursor;
    case -3: return Qt::CrossCursor;
    case -4: return Qt::IBeamCursor;
    case -6: return Qt::SizeBDiagCursor;
    case -7: return Qt::SizeVerCursor;
    case -8: return Qt::SizeFDiagCursor;
    case -9: return Qt::SizeHorCursor;
    case -10: return Qt::UpArrowCursor;
    case -11:
    case -17: return Qt::WaitCursor;
    case -12: return Qt::DragMoveCursor;
    case -13:
    case -18: return Qt::ForbiddenCursor;
    case -14: return Qt::SplitHCursor;
    case -15: return Qt::SplitVCursor;
    case -16: return Qt::DragCopyCursor;
    case -19: return Qt::BusyCursor;
    case -20: return Qt::WhatsThisCursor;
    case -21: return Qt::PointingHandCursor;
    case -22: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

// The tool tip shows the hint only while ShowHint is on.
void ShowHintOf(QWidget *w)
{
    w->setToolTip(w->property(kNoHint).toBool() ? QString() : w->property(kHint).toString());
}

// Booleans are handed to the script as integer 0 or 1, and the setters read them back with
// ToInt32() != 0.
Variant Bool(bool b)
{
    return Variant(b ? 1 : 0);
}

// Buttons and labels keep their caption as text, group boxes as title, and every other control
// (forms above all) as window title.
QString Caption(QWidget *w)
{
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return g->title();
    return w->windowTitle();
}

// An auto-sized label fits itself to the new text.
void SetCaption(QWidget *w, const QString &s)
{
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        b->setText(s);
    } else if (auto *l = qobject_cast<QLabel *>(w)) {
        l->setText(s);
        if (l->property("_fsAutoSize").toBool())
            l->adjustSize();
    } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
        g->setTitle(s);
    } else {
        w->setWindowTitle(s);
    }
}

// Stores the script's flag first. A form is hidden, or shown unless it is running modally. Another
// control applies the flag only when it has a parent control, so a parentless one just records it
// until it gets a parent. A parent with aligned children is laid out again, since a hidden aligned
// control gives up its space.
void SetControlVisible(QWidget *w, bool visible)
{
    w->setProperty(kVisible, visible);
    if (auto *form = qobject_cast<TfsForm *>(w); form && form->isWindow()) {
        if (!visible)
            form->hide();
        else if (!form->InModal())
            frxPrompts().ShowWindow(form);
        return;
    }
    if (w->parentWidget() && ParentControl(w))
        w->setVisible(visible);
    if (QWidget *p = ParentControl(w); p && w->property(kAlign).toInt() != 0)
        Realign(p);
}

// ---- the classes --------------------------------------------------------------

// Controls: their events, connected to signals or to the control filter.
class TfsControlClass : public TfsQObjectClass
{
public:
    // Every control class is marked as user interface.
    TfsControlClass(const QString &name, const TfsHostClass *parent, QStringList events = {})
        : TfsQObjectClass(name, parent), Events(std::move(events))
    {
        UserInterface = true;
    }
    // The upper-case names of the events this class adds itself; inherited ones are found through
    // Declares.
    QStringList Events; // upper case

    // Walks up the parents; ancestors that are no control class declare nothing.
    bool Declares(const QString &key) const
    {
        for (const TfsHostClass *c = this; c; c = c->Parent())
            if (auto *cc = dynamic_cast<const TfsControlClass *>(c); cc && cc->Events.contains(key))
                return true;
        return false;
    }

    // false for an event no control class in the chain declares. Otherwise any earlier handler of
    // that event is dropped together with its signal connections, and a null adapter leaves the
    // event with no handler. The new adapter is stored in the hub, along with the signal
    // connections Connect makes for it.
    bool SetEventHandler(void *obj, const QString &event, TfsCustomEvent *adapter) const override
    {
        const QString key = event.toUpper();
        if (!Declares(key))
            return false;
        auto *o = static_cast<QObject *>(obj);
        TfsObjectHub *hub = TfsObjectHub::Of(o);
        auto it = hub->Events.find(key);
        if (it != hub->Events.end()) {
            for (const QMetaObject::Connection &c : it->Connections)
                QObject::disconnect(c);
            hub->Events.erase(it);
        }
        if (!adapter)
            return true;
        TfsObjectHub::EventSlot slot;
        slot.Adapter = adapter;
        Connect(o, hub, key, adapter, slot.Connections);
        hub->Events.insert(key, slot);
        return true;
    }

    // Removes the handler only when it is still this adapter, so removing an adapter that was
    // already replaced keeps the newer one. An object with no hub has no handlers.
    void RemoveEventHandler(void *obj, const QString &event, TfsCustomEvent *adapter) const override
    {
        TfsObjectHub *hub = TfsObjectHub::Of(static_cast<QObject *>(obj), false);
        if (!hub)
            return;
        auto it = hub->Events.find(event.toUpper());
        if (it == hub->Events.end() || it->Adapter != adapter)
            return;
        for (const QMetaObject::Connection &c : it->Connections)
            QObject::disconnect(c);
        hub->Events.erase(it);
    }

private:
    // Only signal-driven events get connections: button clicks, list item clicks, and a combo
    // box's activated (a choice by the user) give OnClick. List items also give OnDblClick, and
    // any change of the combo text gives OnChange. OnMouseMove turns on mouse tracking, viewport
    // included, so moves without a pressed button reach ControlFilter. Other events need nothing
    // here.
    static void Connect(QObject *o, TfsObjectHub *hub, const QString &key, TfsCustomEvent *adapter,
                        QList<QMetaObject::Connection> &out)
    {
        auto *notify = dynamic_cast<TfsNotifyEvent *>(adapter);
        auto fire = [o, notify] {
            if (notify)
                notify->Fire(o);
        };
        if (key == u"ONCLICK") {
            if (auto *b = qobject_cast<QAbstractButton *>(o))
                out << QObject::connect(b, &QAbstractButton::clicked, hub, fire);
            else if (auto *l = qobject_cast<QListWidget *>(o))
                out << QObject::connect(l, &QListWidget::itemClicked, hub, fire);
            else if (auto *c = qobject_cast<QComboBox *>(o))
                out << QObject::connect(c, &QComboBox::activated, hub, fire);
        } else if (key == u"ONDBLCLICK") {
            if (auto *l = qobject_cast<QListWidget *>(o))
                out << QObject::connect(l, &QListWidget::itemDoubleClicked, hub, fire);
        } else if (key == u"ONCHANGE") {
            if (auto *c = qobject_cast<QComboBox *>(o))
                out << QObject::connect(c, &QComboBox::currentTextChanged, hub, fire);
        } else if (key == u"ONMOUSEMOVE") {
            if (auto *w = qobject_cast<QWidget *>(o)) {
                w->setMouseTracking(true);
                if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
                    area->viewport()->setMouseTracking(true);
            }
        }
    }
};

// Upper-case names for the Events lists, which SetEventHandler compares with upper-cased event
// names.
QStringList Upper(std::initializer_list<const char *> names)
{
    QStringList l;
    for (const char *n : names)
        l << QString::fromLatin1(n).toUpper();
    return l;
}

// The form class tree, created once. Each member names earlier members as its parent, so the
// declaration order is the order they must be built in.
struct FormsClasses
{
    TfsControlClass Control{QStringLiteral("TControl"), fsComponentClass(),
                            Upper({"OnCanResize", "OnClick", "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp",
                                   "OnResize"})};
    TfsControlClass WinControl{QStringLiteral("TWinControl"), &Control,
                               Upper({"OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp"})};
    TfsControlClass CustomControl{QStringLiteral("TCustomControl"), &WinControl};
    TfsControlClass GraphicControl{QStringLiteral("TGraphicControl"), &Control};
    TfsControlClass GroupBox{QStringLiteral("TGroupBox"), &WinControl};
    TfsControlClass Label{QStringLiteral("TLabel"), &Control};
    TfsControlClass Edit{QStringLiteral("TEdit"), &WinControl};
    TfsControlClass Memo{QStringLiteral("TMemo"), &WinControl};
    TfsControlClass CustomComboBox{QStringLiteral("TCustomComboBox"), &WinControl,
                                   Upper({"OnChange", "OnDropDown", "OnCloseUp"})};
    TfsControlClass ComboBox{QStringLiteral("TComboBox"), &CustomComboBox};
    TfsControlClass Button{QStringLiteral("TButton"), &WinControl};
    TfsControlClass CheckBox{QStringLiteral("TCheckBox"), &WinControl};
    TfsControlClass RadioButton{QStringLiteral("TRadioButton"), &WinControl};
    TfsControlClass CustomListBox{QStringLiteral("TCustomListBox"), &WinControl};
    TfsControlClass ListBox{QStringLiteral("TListBox"), &CustomListBox};
    TfsQObjectClass ControlScrollBar{QStringLiteral("TControlScrollBar"), fsPersistentClass()};
    TfsControlClass ScrollingWinControl{QStringLiteral("TScrollingWinControl"), &WinControl};
    TfsControlClass ScrollBox{QStringLiteral("TScrollBox"), &ScrollingWinControl};
    TfsControlClass CustomForm{QStringLiteral("TCustomForm"), &ScrollingWinControl,
                               Upper({"OnActivate", "OnClose", "OnCloseQuery", "OnCreate", "OnDestroy", "OnDeactivate",
                                      "OnHide", "OnPaint", "OnShow"})};
    TfsControlClass Form{QStringLiteral("TForm"), &CustomForm};
    TfsQObjectClass DataModule{QStringLiteral("TDataModule"), fsComponentClass()};
    TfsQObjectClass Application{QStringLiteral("TApplication"), fsComponentClass()};

    FormsClasses();
};

template <class T>
using Setter = void (*)(T *, const Variant &);

// Sets each class's maker with its default size, then the published properties.
FormsClasses::FormsClasses()
{
    Control.Make = ControlMaker<QWidget>(185, 41);
    WinControl.Make = ControlMaker<QWidget>(185, 41);
    CustomControl.Make = ControlMaker<QWidget>(185, 41);
    GraphicControl.Make = ControlMaker<QWidget>(105, 105);
    GroupBox.Make = ControlMaker<QGroupBox>(185, 105);
    Label.Make = [](const TfsQObjectClass *, QObject *owner) -> QObject * {
        NeedWidgets();
        auto *l = new QLabel;
        l->setTextFormat(Qt::PlainText); // a caption is text, never markup
        // Labels size themselves to their caption until AutoSize is turned off.
        l->setProperty("_fsAutoSize", true);
        InitControl(l, owner, 65, 17);
        return l;
    };
    Edit.Make = ControlMaker<QLineEdit>(121, 21);
    Memo.Make = ControlMaker<QPlainTextEdit>(185, 89);
    CustomComboBox.Make = ControlMaker<TfsComboBox>(145, 21);
    ComboBox.Make = ControlMaker<TfsComboBox>(145, 21);
    Button.Make = [](const TfsQObjectClass *, QObject *owner) -> QObject * {
        NeedWidgets();
        auto *b = new QPushButton;
        // Off so a button does not become the default just by taking focus; only the Default
        // property makes one.
        b->setAutoDefault(false);
        // A button with a modal result gives it to its form before its OnClick runs.
        QObject::connect(b, &QAbstractButton::clicked, b, [b] {
            const int mr = b->property("_fsModalResult").toInt();
            if (mr != 0)
                if (auto *form = qobject_cast<TfsForm *>(b->window()))
                    form->SetModalResult(mr);
        });
        // Set up after the clicked connection, so that connection comes before any OnClick
        // connection made later.
        InitControl(b, owner, 75, 25);
        return b;
    };
    CheckBox.Make = ControlMaker<QCheckBox>(97, 17);
    RadioButton.Make = ControlMaker<QRadioButton>(113, 17);
    CustomListBox.Make = ControlMaker<QListWidget>(121, 97);
    ListBox.Make = ControlMaker<QListWidget>(121, 97);
    // A scroll box is a QScrollArea whose inner widget records its area in kClientOf. The inner
    // widget is not resized with the viewport; FitScrollClient sizes it to its children.
    auto scrollMaker = [](const TfsQObjectClass *, QObject *owner) -> QObject * {
        NeedWidgets();
        auto *area = new QScrollArea;
        auto *client = new QWidget;
        client->setProperty(kClientOf, QVariant::fromValue(quintptr(static_cast<QWidget *>(area))));
        area->setWidget(client);
        area->setWidgetResizable(false);
        InitControl(area, owner, 185, 41);
        return area;
    };
    ScrollingWinControl.Make = scrollMaker;
    ScrollBox.Make = scrollMaker;
    auto formMaker = [](const TfsQObjectClass *, QObject *owner) -> QObject * {
        NeedWidgets();
        (void)owner; // a form is a window of its own; its owner only frees it
        // InitControl gets no owner, so the form stays a window of its own.
        auto *f = new TfsForm;
        InitControl(f, nullptr, 320, 240);
        return f;
    };
    CustomForm.Make = formMaker;
    Form.Make = formMaker;
    DataModule.Make = fsMakerOf<TfsComponent>();
    Application.Permanent = true;

    // ---- published properties
    Control.AddProp(fsProp<QWidget>("Left", TfsPropKind::Integer, "Integer", [](QWidget *w) { return w->x(); },
                                    [](QWidget *w, const Variant &v) {
                                        // Every geometry setter goes through GeometryChanged, so
                                        // anchored and aligned children follow.
                                        w->move(v.ToInt32(), w->y());
                                        GeometryChanged(w);
                                    }));
    Control.AddProp(fsProp<QWidget>("Top", TfsPropKind::Integer, "Integer", [](QWidget *w) { return w->y(); },
                                    [](QWidget *w, const Variant &v) {
                                        w->move(w->x(), v.ToInt32());
                                        GeometryChanged(w);
                                    }));
    Control.AddProp(fsProp<QWidget>("Width", TfsPropKind::Integer, "Integer", [](QWidget *w) { return w->width(); },
                                    [](QWidget *w, const Variant &v) {
                                        // Sizes are limited to 0..32767.
                                        w->resize(std::clamp(v.ToInt32(), 0, 32767), w->height());
                                        GeometryChanged(w);
                                    }));
    Control.AddProp(fsProp<QWidget>("Height", TfsPropKind::Integer, "Integer", [](QWidget *w) { return w->height(); },
                                    [](QWidget *w, const Variant &v) {
                                        w->resize(w->width(), std::clamp(v.ToInt32(), 0, 32767));
                                        GeometryChanged(w);
                                    }));
    // Reads and writes the script's flag, which can differ from Qt's visibility.
    Control.AddProp(fsProp<QWidget>("Visible", TfsPropKind::Enum, "Boolean", [](QWidget *w) { return Bool(ControlVisible(w)); },
                                    [](QWidget *w, const Variant &v) { SetControlVisible(w, v.ToInt32() != 0); }));
    Control.AddProp(fsProp<QWidget>("Enabled", TfsPropKind::Enum, "Boolean", [](QWidget *w) { return Bool(w->isEnabled()); },
                                    [](QWidget *w, const Variant &v) { w->setEnabled(v.ToInt32() != 0); }));
    // The hint is kept apart from the tool tip, which shows it only while
    // ShowHint is on (as it is unless a script turns it off).
    Control.AddProp(fsProp<QWidget>("Hint", TfsPropKind::String, "String",
                                    [](QWidget *w) { return w->property(kHint).toString(); },
                                    [](QWidget *w, const Variant &v) {
                                        w->setProperty(kHint, v.ToString());
                                        ShowHintOf(w);
                                    }));
    Control.AddProp(fsProp<QWidget>("ShowHint", TfsPropKind::Enum, "Boolean",
                                    [](QWidget *w) { return Bool(!w->property(kNoHint).toBool()); },
                                    [](QWidget *w, const Variant &v) {
                                        // Stores the opposite, so an unset property means hints
                                        // are on.
                                        w->setProperty(kNoHint, v.ToInt32() == 0);
                                        ShowHintOf(w);
                                    }));
    // Stored as an unsigned 32-bit value and read back through int32, so the same bit pattern
    // comes back, possibly as a negative number.
    Control.AddProp(fsProp<QWidget>("Color", TfsPropKind::Integer, "TColor",
                                    [](QWidget *w) { return int(std::int32_t(ControlColor(w))); },
                                    [](QWidget *w, const Variant &v) { SetControlColor(w, TColor(std::uint32_t(v.ToInt64()))); }));
    Control.AddProp(fsProp<QWidget>("Font", TfsPropKind::Class, "TFont", [](QWidget *w) { return fsQObjectToVariant(ControlFont(w)); },
                                    [](QWidget *w, const Variant &v) {
                                        // Copies the given font into the control's own font
                                        // object, which stays the same object; a value that is no
                                        // font changes nothing.
                                        if (auto *f = fsVariantAs<TfsFont>(v))
                                            ControlFont(w)->AssignFrom(f);
                                    }));
    Control.AddProp(fsProp<QWidget>("Cursor", TfsPropKind::Integer, "TCursor",
                                    [](QWidget *w) { return w->property(kCursor).toInt(); },
                                    [](QWidget *w, const Variant &v) {
                                        // 0 (crDefault) drops the control's cursor, so its
                                        // parent's cursor shows.
                                        const int cr = v.ToInt32();
                                        w->setProperty(kCursor, cr);
                                        if (cr == 0)
                                            w->unsetCursor();
                                        else
                                            w->setCursor(CursorShape(cr));
                                    }));
    Control.AddProp(fsProp<QWidget>("Anchors", TfsPropKind::Set, "TAnchors",
                                    [](QWidget *w) {
                                        const QVariant a = w->property(kAnchors);
                                        return a.isValid() ? a.toInt() : 3;
                                    },
                                    [](QWidget *w, const Variant &v) {
                                        const int a = v.ToInt32() & 15;
                                        w->setProperty(kAnchors, a == 3 ? QVariant() : QVariant(a));
                                    }));
    // Limited to the TAlign range. The parent is laid out again at once, but setting alNone leaves
    // the control where the layout last put it.
    Control.AddProp(fsProp<QWidget>("Align", TfsPropKind::Enum, "TAlign", [](QWidget *w) { return w->property(kAlign).toInt(); },
                                    [](QWidget *w, const Variant &v) {
                                        w->setProperty(kAlign, std::clamp(v.ToInt32(), 0, 5));
                                        if (QWidget *p = ParentControl(w))
                                            Realign(p);
                                    }));

    // A control left out of the Tab chain still takes the focus on a click.
    WinControl.AddProp(fsProp<QWidget>("TabStop", TfsPropKind::Enum, "Boolean",
                                       [](QWidget *w) { return Bool(w->focusPolicy() & Qt::TabFocus); },
                                       [](QWidget *w, const Variant &v) {
                                           // On adds Tab focus to the current policy; off keeps
                                           // click focus unless the control takes no focus at all.
                                           if (v.ToInt32() != 0)
                                               w->setFocusPolicy(Qt::FocusPolicy(w->focusPolicy() | Qt::TabFocus));
                                           else if (w->focusPolicy() != Qt::NoFocus)
                                               w->setFocusPolicy(Qt::ClickFocus);
                                       }));

    // Caption is published only on controls that show a caption or title.
    auto caption = [](TfsQObjectClass &c) {
        c.AddProp(fsProp<QWidget>("Caption", TfsPropKind::String, "TCaption", [](QWidget *w) { return Caption(w); },
                                  [](QWidget *w, const Variant &v) { SetCaption(w, v.ToString()); }));
    };
    for (TfsQObjectClass *c : {&GroupBox, &Label, &Button, &CheckBox, &RadioButton, &CustomForm})
        caption(*c);

    // TAlignment: taLeftJustify 0, taRightJustify 1, taCenter 2; the vertical part of the
    // alignment is kept.
    Label.AddProp(fsProp<QLabel>("Alignment", TfsPropKind::Enum, "TAlignment",
                                 [](QLabel *l) {
                                     const Qt::Alignment a = l->alignment();
                                     return a & Qt::AlignRight ? 1 : a & Qt::AlignHCenter ? 2 : 0;
                                 },
                                 [](QLabel *l, const Variant &v) {
                                     const int a = v.ToInt32();
                                     l->setAlignment((l->alignment() & Qt::AlignVertical_Mask) |
                                                     (a == 1 ? Qt::AlignRight : a == 2 ? Qt::AlignHCenter : Qt::AlignLeft));
                                 }));
    // Turning AutoSize on fits the label at once; turning it off keeps the current size.
    Label.AddProp(fsProp<QLabel>("AutoSize", TfsPropKind::Enum, "Boolean",
                                 [](QLabel *l) { return Bool(l->property("_fsAutoSize").toBool()); },
                                 [](QLabel *l, const Variant &v) {
                                     l->setProperty("_fsAutoSize", v.ToInt32() != 0);
                                     if (v.ToInt32() != 0)
                                         l->adjustSize();
                                 }));
    // TTextLayout: tlTop 0, tlCenter 1, tlBottom 2; the horizontal part of the alignment is kept.
    Label.AddProp(fsProp<QLabel>("Layout", TfsPropKind::Enum, "TTextLayout",
                                 [](QLabel *l) {
                                     const Qt::Alignment a = l->alignment();
                                     return a & Qt::AlignBottom ? 2 : a & Qt::AlignVCenter ? 1 : 0;
                                 },
                                 [](QLabel *l, const Variant &v) {
                                     const int a = v.ToInt32();
                                     l->setAlignment((l->alignment() & Qt::AlignHorizontal_Mask) |
                                                     (a == 2 ? Qt::AlignBottom : a == 1 ? Qt::AlignVCenter : Qt::AlignTop));
                                 }));
    Label.AddProp(fsProp<QLabel>("WordWrap", TfsPropKind::Enum, "Boolean", [](QLabel *l) { return Bool(l->wordWrap()); },
                                 [](QLabel *l, const Variant &v) { l->setWordWrap(v.ToInt32() != 0); }));

    Edit.AddProp(fsProp<QLineEdit>("Text", TfsPropKind::String, "TCaption", [](QLineEdit *e) { return e->text(); },
                                   [](QLineEdit *e, const Variant &v) { e->setText(v.ToString()); }));
    // 32767, QLineEdit's own limit, is shown as 0, which means no limit; 0 or less sets it back to
    // 32767.
    Edit.AddProp(fsProp<QLineEdit>("MaxLength", TfsPropKind::Integer, "Integer",
                                   [](QLineEdit *e) { return e->maxLength() >= 32767 ? 0 : e->maxLength(); },
                                   [](QLineEdit *e, const Variant &v) {
                                       const int n = v.ToInt32();
                                       e->setMaxLength(n <= 0 ? 32767 : n);
                                   }));
    Edit.AddProp(fsProp<QLineEdit>("ReadOnly", TfsPropKind::Enum, "Boolean", [](QLineEdit *e) { return Bool(e->isReadOnly()); },
                                   [](QLineEdit *e, const Variant &v) { e->setReadOnly(v.ToInt32() != 0); }));
    // A non-empty, non-null first character turns password echo on; QLineEdit shows its own mask,
    // and the character is only kept for reading back.
    Edit.AddProp(fsProp<QLineEdit>("PasswordChar", TfsPropKind::Char, "Char",
                                   [](QLineEdit *e) { return e->property("_fsPasswordChar").toString(); },
                                   [](QLineEdit *e, const Variant &v) {
                                       const QString s = v.ToString();
                                       const bool on = !s.isEmpty() && !s[0].isNull();
                                       e->setProperty("_fsPasswordChar", on ? s.left(1) : QString());
                                       e->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
                                   }));
    // The textChanged connection is made only the first time, so setting CharCase again does not
    // stack connections. apply turns the whole text to the chosen case and keeps the cursor, so
    // "abc" with ecUpperCase becomes "ABC". Its own setText emits textChanged again, but then the
    // text is unchanged and it stops.
    Edit.AddProp(fsProp<QLineEdit>("CharCase", TfsPropKind::Enum, "TEditCharCase",
                                   [](QLineEdit *e) { return e->property("_fsCharCase").toInt(); },
                                   [](QLineEdit *e, const Variant &v) {
                                       const int cc = std::clamp(v.ToInt32(), 0, 2);
                                       const bool first = !e->property("_fsCharCase").isValid();
                                       e->setProperty("_fsCharCase", cc);
                                       auto apply = [e] {
                                           const int c = e->property("_fsCharCase").toInt();
                                           const QString t = e->text();
                                           const QString u = c == 1 ? t.toUpper() : c == 2 ? t.toLower() : t;
                                           if (u != t) {
                                               const int pos = e->cursorPosition();
                                               e->setText(u);
                                               e->setCursorPosition(pos);
                                           }
                                       };
                                       if (first)
                                           QObject::connect(e, &QLineEdit::textChanged, e, apply);
                                       apply();
                                   }));

    // Lines and Text work on the same memo text.
    Memo.AddProp(fsProp<QPlainTextEdit>("Lines", TfsPropKind::Class, "TStrings",
                                        [](QPlainTextEdit *m) { return fsQObjectToVariant(ControlStrings(m)); },
                                        [](QPlainTextEdit *m, const Variant &v) {
                                            if (auto *s = fsVariantAs<TfsStrings>(v))
                                                ControlStrings(m)->AssignFrom(s);
                                        }));
    // The script sees CR LF between lines. The setter accepts CR LF, lone CR and LF, so
    // "a\r\nb\rc" becomes "a\nb\nc".
    Memo.AddProp(fsProp<QPlainTextEdit>("Text", TfsPropKind::String, "TCaption",
                                        [](QPlainTextEdit *m) { return m->toPlainText().replace(u'\n', QStringLiteral("\r\n")); },
                                        [](QPlainTextEdit *m, const Variant &v) {
                                            QString t = v.ToString();
                                            t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
                                            m->setPlainText(t);
                                        }));
    Memo.AddProp(fsProp<QPlainTextEdit>("ReadOnly", TfsPropKind::Enum, "Boolean",
                                        [](QPlainTextEdit *m) { return Bool(m->isReadOnly()); },
                                        [](QPlainTextEdit *m, const Variant &v) { m->setReadOnly(v.ToInt32() != 0); }));
    Memo.AddProp(fsProp<QPlainTextEdit>("WordWrap", TfsPropKind::Enum, "Boolean",
                                        [](QPlainTextEdit *m) { return Bool(m->lineWrapMode() != QPlainTextEdit::NoWrap); },
                                        [](QPlainTextEdit *m, const Variant &v) {
                                            m->setLineWrapMode(v.ToInt32() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
                                        }));
    // TScrollStyle as bits: ssHorizontal 1, ssVertical 2, ssBoth 3. A bar left out is always off,
    // not shown when needed.
    Memo.AddProp(fsProp<QPlainTextEdit>("ScrollBars", TfsPropKind::Enum, "TScrollStyle",
                                        [](QPlainTextEdit *m) {
                                            return (m->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? 1 : 0) |
                                                   (m->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? 2 : 0);
                                        },
                                        [](QPlainTextEdit *m, const Variant &v) {
                                            const int s = v.ToInt32();
                                            m->setHorizontalScrollBarPolicy(s & 1 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
                                            m->setVerticalScrollBarPolicy(s & 2 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
                                        }));

    CustomComboBox.AddProp(fsProp<QComboBox>("Items", TfsPropKind::Class, "TStrings",
                                             [](QComboBox *c) { return fsQObjectToVariant(ControlStrings(c)); },
                                             [](QComboBox *c, const Variant &v) {
                                                 if (auto *s = fsVariantAs<TfsStrings>(v))
                                                     ControlStrings(c)->AssignFrom(s);
                                             }));
    // An editable combo takes any text. Otherwise the first item matching without regard to case
    // is selected, and no match clears the selection (-1).
    CustomComboBox.AddProp(fsProp<QComboBox>("Text", TfsPropKind::String, "TCaption", [](QComboBox *c) { return c->currentText(); },
                                             [](QComboBox *c, const Variant &v) {
                                                 const QString t = v.ToString();
                                                 if (c->isEditable())
                                                     c->setEditText(t);
                                                 else
                                                     c->setCurrentIndex(c->findText(t, Qt::MatchFixedString));
                                             }));
    // csDropDown (0) and csSimple (1) make the combo editable, the other styles don't; the style
    // is kept for reading back.
    CustomComboBox.AddProp(fsProp<QComboBox>("Style", TfsPropKind::Enum, "TComboBoxStyle",
                                             [](QComboBox *c) { return c->property("_fsStyle").toInt(); },
                                             [](QComboBox *c, const Variant &v) {
                                                 const int s = std::clamp(v.ToInt32(), 0, 4);
                                                 c->setProperty("_fsStyle", s);
                                                 c->setEditable(s == 0 || s == 1);
                                             }));
    CustomComboBox.AddProp(fsProp<QComboBox>("DropDownCount", TfsPropKind::Integer, "Integer",
                                             [](QComboBox *c) { return c->maxVisibleItems(); },
                                             [](QComboBox *c, const Variant &v) { c->setMaxVisibleItems(std::clamp(v.ToInt32(), 1, 1000)); }));

    Button.AddProp(fsProp<QPushButton>("Default", TfsPropKind::Enum, "Boolean", [](QPushButton *b) { return Bool(b->isDefault()); },
                                       [](QPushButton *b, const Variant &v) { b->setDefault(v.ToInt32() != 0); }));
    // Read by TfsForm::keyPressEvent when Escape is pressed.
    Button.AddProp(fsProp<QPushButton>("Cancel", TfsPropKind::Enum, "Boolean",
                                       [](QPushButton *b) { return Bool(b->property("_fsCancel").toBool()); },
                                       [](QPushButton *b, const Variant &v) { b->setProperty("_fsCancel", v.ToInt32() != 0); }));
    // Read by the clicked connection made in the Button maker.
    Button.AddProp(fsProp<QPushButton>("ModalResult", TfsPropKind::Integer, "TModalResult",
                                       [](QPushButton *b) { return b->property("_fsModalResult").toInt(); },
                                       [](QPushButton *b, const Variant &v) { b->setProperty("_fsModalResult", v.ToInt32()); }));

    CheckBox.AddProp(fsProp<QCheckBox>("Checked", TfsPropKind::Enum, "Boolean", [](QCheckBox *c) { return Bool(c->isChecked()); },
                                       [](QCheckBox *c, const Variant &v) { c->setChecked(v.ToInt32() != 0); }));
    // TCheckBoxState: cbUnchecked 0, cbChecked 1, cbGrayed 2; grayed turns on the third state
    // first, since a box without it can't hold it.
    CheckBox.AddProp(fsProp<QCheckBox>("State", TfsPropKind::Enum, "TCheckBoxState",
                                       [](QCheckBox *c) {
                                           const Qt::CheckState s = c->checkState();
                                           return s == Qt::Checked ? 1 : s == Qt::PartiallyChecked ? 2 : 0;
                                       },
                                       [](QCheckBox *c, const Variant &v) {
                                           const int s = v.ToInt32();
                                           if (s == 2)
                                               c->setTristate(true);
                                           c->setCheckState(s == 1 ? Qt::Checked : s == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
                                       }));
    CheckBox.AddProp(fsProp<QCheckBox>("AllowGrayed", TfsPropKind::Enum, "Boolean", [](QCheckBox *c) { return Bool(c->isTristate()); },
                                       [](QCheckBox *c, const Variant &v) { c->setTristate(v.ToInt32() != 0); }));
    RadioButton.AddProp(fsProp<QRadioButton>("Checked", TfsPropKind::Enum, "Boolean",
                                             [](QRadioButton *r) { return Bool(r->isChecked()); },
                                             [](QRadioButton *r, const Variant &v) { r->setChecked(v.ToInt32() != 0); }));

    CustomListBox.AddProp(fsProp<QListWidget>("Items", TfsPropKind::Class, "TStrings",
                                              [](QListWidget *l) { return fsQObjectToVariant(ControlStrings(l)); },
                                              [](QListWidget *l, const Variant &v) {
                                                  if (auto *s = fsVariantAs<TfsStrings>(v))
                                                      ControlStrings(l)->AssignFrom(s);
                                              }));
    CustomListBox.AddProp(fsProp<QListWidget>("MultiSelect", TfsPropKind::Enum, "Boolean",
                                              [](QListWidget *l) { return Bool(l->selectionMode() == QAbstractItemView::MultiSelection); },
                                              [](QListWidget *l, const Variant &v) {
                                                  l->setSelectionMode(v.ToInt32() ? QAbstractItemView::MultiSelection
                                                                                  : QAbstractItemView::SingleSelection);
                                              }));
    // Turning sorting on also sorts the items present, ascending.
    CustomListBox.AddProp(fsProp<QListWidget>("Sorted", TfsPropKind::Enum, "Boolean", [](QListWidget *l) { return Bool(l->isSortingEnabled()); },
                                              [](QListWidget *l, const Variant &v) {
                                                  l->setSortingEnabled(v.ToInt32() != 0);
                                                  if (v.ToInt32() != 0)
                                                      l->sortItems();
                                              }));
    CustomListBox.AddProp(fsProp<QListWidget>("Style", TfsPropKind::Enum, "TListBoxStyle",
                                              [](QListWidget *l) { return l->property("_fsStyle").toInt(); },
                                              [](QListWidget *l, const Variant &v) { l->setProperty("_fsStyle", std::clamp(v.ToInt32(), 0, 2)); }));

    ControlScrollBar.AddProp(fsProp<TfsScrollBarView>("Position", TfsPropKind::Integer, "Integer",
                                                      [](TfsScrollBarView *s) { return s->Bar()->value(); },
                                                      [](TfsScrollBarView *s, const Variant &v) { s->Bar()->setValue(v.ToInt32()); }));
    // On means shown when needed, off never shown.
    ControlScrollBar.AddProp(fsProp<TfsScrollBarView>("Visible", TfsPropKind::Enum, "Boolean",
                                                      [](TfsScrollBarView *s) {
                                                          const Qt::ScrollBarPolicy p = s->Orientation == Qt::Horizontal
                                                                                            ? s->Area->horizontalScrollBarPolicy()
                                                                                            : s->Area->verticalScrollBarPolicy();
                                                          return Bool(p != Qt::ScrollBarAlwaysOff);
                                                      },
                                                      [](TfsScrollBarView *s, const Variant &v) {
                                                          const Qt::ScrollBarPolicy p = v.ToInt32() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
                                                          if (s->Orientation == Qt::Horizontal)
                                                              s->Area->setHorizontalScrollBarPolicy(p);
                                                          else
                                                              s->Area->setVerticalScrollBarPolicy(p);
                                                      }));
    // One view per scroll box and orientation, made on first use and cached as a pointer, so
    // HorzScrollBar returns the same object every time.
    auto scrollBar = [this](QScrollArea *a, Qt::Orientation o) {
        const char *key = o == Qt::Horizontal ? "_fsHorzBar" : "_fsVertBar";
        const QVariant v = a->property(key);
        if (v.isValid())
            return fsQObjectToVariant(reinterpret_cast<QObject *>(v.value<quintptr>()));
        auto *view = new TfsScrollBarView(a, o);
        fsTagObject(view, &ControlScrollBar);
        a->setProperty(key, QVariant::fromValue(quintptr(static_cast<QObject *>(view))));
        return fsQObjectToVariant(view);
    };
    // Read-only: these properties have no setter.
    ScrollingWinControl.AddProp(fsProp<QScrollArea>("HorzScrollBar", TfsPropKind::Class, "TControlScrollBar",
                                                    [=](QScrollArea *a) { return scrollBar(a, Qt::Horizontal); }));
    ScrollingWinControl.AddProp(fsProp<QScrollArea>("VertScrollBar", TfsPropKind::Class, "TControlScrollBar",
                                                    [=](QScrollArea *a) { return scrollBar(a, Qt::Vertical); }));

    // Unset reads as bsSizeable (2). bsNone is frameless, bsToolWindow and bsSizeToolWin are tool
    // windows, and the rest are dialogs. Only the two sizeable styles get a size grip. Changing
    // the window flags hides a window that was shown.
    CustomForm.AddProp(fsProp<TfsForm>("BorderStyle", TfsPropKind::Enum, "TFormBorderStyle",
                                       [](TfsForm *f) { return f->property("_fsBorderStyle").isValid() ? f->property("_fsBorderStyle").toInt() : 2; },
                                       [](TfsForm *f, const Variant &v) {
                                           const int b = std::clamp(v.ToInt32(), 0, 5);
                                           f->setProperty("_fsBorderStyle", b);
                                           Qt::WindowFlags flags = Qt::Dialog;
                                           if (b == 0)
                                               flags = Qt::Dialog | Qt::FramelessWindowHint;
                                           else if (b == 4 || b == 5)
                                               flags = Qt::Tool;
                                           f->setWindowFlags(flags);
                                           f->setSizeGripEnabled(b == 2 || b == 5);
                                       }));
    // Only stored; Show and ShowModal center the form for poScreenCenter and poDesktopCenter (4,
    // 5).
    CustomForm.AddProp(fsProp<TfsForm>("Position", TfsPropKind::Enum, "TPosition",
                                       [](TfsForm *f) { return f->property("_fsPosition").toInt(); },
                                       [](TfsForm *f, const Variant &v) { f->setProperty("_fsPosition", std::clamp(v.ToInt32(), 0, 5)); }));
    CustomForm.AddProp(fsProp<TfsForm>("WindowState", TfsPropKind::Enum, "TWindowState",
                                       [](TfsForm *f) { return f->isMinimized() ? 1 : f->isMaximized() ? 2 : 0; },
                                       [](TfsForm *f, const Variant &v) {
                                           const int s = v.ToInt32();
                                           f->setWindowState(s == 1 ? Qt::WindowMinimized : s == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
                                       }));
    // Of the TFormStyle values only fsStayOnTop (3) changes the window.
    CustomForm.AddProp(fsProp<TfsForm>("FormStyle", TfsPropKind::Enum, "TFormStyle",
                                       [](TfsForm *f) { return f->property("_fsFormStyle").toInt(); },
                                       [](TfsForm *f, const Variant &v) {
                                           const int s = std::clamp(v.ToInt32(), 0, 3);
                                           f->setProperty("_fsFormStyle", s);
                                           f->setWindowFlag(Qt::WindowStaysOnTopHint, s == 3);
                                       }));
    // Unset reads as 7: system menu, minimize and maximize. Bits as in TBorderIcons: 1 system
    // menu, 2 minimize, 4 maximize, 8 help.
    CustomForm.AddProp(fsProp<TfsForm>("BorderIcons", TfsPropKind::Set, "TBorderIcons",
                                       [](TfsForm *f) {
                                           const QVariant b = f->property("_fsBorderIcons");
                                           return b.isValid() ? b.toInt() : 7;
                                       },
                                       [](TfsForm *f, const Variant &v) {
                                           const int b = v.ToInt32() & 15;
                                           f->setProperty("_fsBorderIcons", b);
                                           f->setWindowFlag(Qt::WindowSystemMenuHint, b & 1);
                                           f->setWindowFlag(Qt::WindowMinimizeButtonHint, b & 2);
                                           f->setWindowFlag(Qt::WindowMaximizeButtonHint, b & 4);
                                           f->setWindowFlag(Qt::WindowContextHelpButtonHint, b & 8);
                                       }));
    // ClientWidth and ClientHeight set the form's whole size, like Width and Height.
    CustomForm.AddProp(fsProp<TfsForm>("ClientWidth", TfsPropKind::Integer, "Integer", [](TfsForm *f) { return f->width(); },
                                       [](TfsForm *f, const Variant &v) {
                                           f->resize(std::clamp(v.ToInt32(), 0, 32767), f->height());
                                           GeometryChanged(f);
                                       }));
    CustomForm.AddProp(fsProp<TfsForm>("ClientHeight", TfsPropKind::Integer, "Integer", [](TfsForm *f) { return f->height(); },
                                       [](TfsForm *f, const Variant &v) {
                                           f->resize(f->width(), std::clamp(v.ToInt32(), 0, 32767));
                                           GeometryChanged(f);
                                       }));

    // The title is the application's display name.
    Application.AddProp(fsProp<QApplication>("Title", TfsPropKind::String, "String",
                                             [](QApplication *) { return QGuiApplication::applicationDisplayName(); },
                                             [](QApplication *, const Variant &v) { QGuiApplication::setApplicationDisplayName(v.ToString()); }));
}

// Built on first use and never freed, so the classes stay valid for every object that refers to
// them.
const FormsClasses &F()
{
    static const FormsClasses *f = new FormsClasses;
    return *f;
}

// Tags of the extra properties and methods registered in TfsFormsFunctions, dispatched by
// CallMethod, GetProp and SetProp.
enum Tag : int {
    tParent, tHide, tShow, tSetBounds, tSetFocus, tDroppedDown, tComboItemIndex, tListItemIndex, tSelCount, tSelected,
    tClose, tFormHide, tFormShow, tShowModal, tCanvas, tModalResult, tMinimize, tProcessMessages, tRestore, tExeName,
};

// The factory the script uses to make an adapter of type A when a handler is assigned to an event.
template <class A>
TfsEventClass EventOf()
{
    return [](TfsInstance inst, TfsProcVariable *handler) -> TfsCustomEvent * { return new A(inst, handler); };
}

// Centers within the screen's available area, using the widget's own screen or else the primary
// one; without any screen it does nothing.
void CenterOnScreen(QWidget *w)
{
    QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect a = screen->availableGeometry();
    w->move(a.center() - QPoint(w->width() / 2, w->height() / 2));
}

// Centers for poScreenCenter and poDesktopCenter, then shows through SetControlVisible, which
// leaves a modal form alone.
void ShowForm(TfsForm *f)
{
    const int pos = f->property("_fsPosition").toInt();
    if (pos == 4 || pos == 5)
        CenterOnScreen(f);
    SetControlVisible(f, true);
}

} // namespace

// The TControl class, for other modules that need it.
const TfsQObjectClass *fsControlClass()
{
    return &F().Control;
}

const TfsQObjectClass *fsFormClass()
{
    return &F().Form;
}

// Registers the constants, types and enums the controls use, the Application object, and the
// classes with their extra properties, methods and events. The enum values follow the order of
// their names, matching the numbers used throughout this file.
TfsFormsFunctions::TfsFormsFunctions(TfsScript *script) : TfsBridgeModule(script)
{
    const FormsClasses &k = F();
    Consts("Integer", {{"mrNone", 0}, {"mrOk", 1}, {"mrCancel", 2}, {"mrAbort", 3}, {"mrRetry", 4}, {"mrIgnore", 5},
                       {"mrYes", 6}, {"mrNo", 7}, {"mrAll", 12}, {"mrNoToAll", 13}, {"mrYesToAll", 14}});
    Consts("Integer", {{"crDefault", 0},     {"crNone", -1},     {"crArrow", -2},    {"crCross", -3},
                       {"crIBeam", -4},      {"crSize", -22},    {"crSizeNESW", -6}, {"crSizeNS", -7},
                       {"crSizeNWSE", -8},   {"crSizeWE", -9},   {"crUpArrow", -10}, {"crHourGlass", -11},
                       {"crDrag", -12},      {"crNoDrop", -13},  {"crHSplit", -14},  {"crVSplit", -15},
                       {"crMultiDrag", -16}, {"crSQLWait", -17}, {"crNo", -18},      {"crAppStart", -19},
                       {"crHelp", -20},      {"crHandPoint", -21}, {"crSizeAll", -22}});
    Consts("Integer", {{"bsNone", 0}, {"bsSingle", 1}, {"bsSizeable", 2}, {"bsDialog", 3}, {"bsToolWindow", 4},
                       {"bsSizeToolWin", 5}});
    // The virtual-key numbers VkOf produces and QtKeyOf reads.
    Consts("Integer", {{"VK_RBUTTON", 2},  {"VK_CANCEL", 3},   {"VK_MBUTTON", 4},   {"VK_BACK", 8},
                       {"VK_TAB", 9},      {"VK_RETURN", 13},  {"VK_SHIFT", 16},    {"VK_CONTROL", 17},
                       {"VK_MENU", 18},    {"VK_PAUSE", 19},   {"VK_CAPITAL", 20},  {"VK_ESCAPE", 27},
                       {"VK_SPACE", 32},   {"VK_PRIOR", 33},   {"VK_NEXT", 34},     {"VK_END", 35},
                       {"VK_HOME", 36},    {"VK_LEFT", 37},    {"VK_UP", 38},       {"VK_RIGHT", 39},
                       {"VK_DOWN", 40},    {"VK_INSERT", 45},  {"VK_DELETE", 46},   {"VK_HELP", 47},
                       {"VK_LWIN", 91},    {"VK_RWIN", 92},    {"VK_APPS", 93},     {"VK_NUMPAD0", 96},
                       {"VK_NUMPAD1", 97}, {"VK_NUMPAD2", 98}, {"VK_NUMPAD3", 99},  {"VK_NUMPAD4", 100},
                       {"VK_NUMPAD5", 101}, {"VK_NUMPAD6", 102}, {"VK_NUMPAD7", 103}, {"VK_NUMPAD8", 104},
                       {"VK_NUMPAD9", 105}, {"VK_MULTIPLY", 106}, {"VK_ADD", 107},  {"VK_SEPARATOR", 108},
                       {"VK_SUBTRACT", 109}, {"VK_DECIMAL", 110}, {"VK_DIVIDE", 111}, {"VK_F1", 112},
                       {"VK_F2", 113},     {"VK_F3", 114},     {"VK_F4", 115},      {"VK_F5", 116},
                       {"VK_F6", 117},     {"VK_F7", 118},     {"VK_F8", 119},      {"VK_F9", 120},
                       {"VK_F10", 121},    {"VK_F11", 122},    {"VK_F12", 123},     {"VK_NUMLOCK", 144},
                       {"VK_SCROLL", 145}});
    Consts("Integer", {{"taLeftJustify", 0}, {"taRightJustify", 1}, {"taCenter", 2}});
    // These types are plain Integers for the script.
    for (const char *t : {"TFormBorderStyle", "TBorderStyle", "TAlignment", "TLeftRight"})
        script->AddType(QString::fromLatin1(t), fvtInt);
    // The bit order matches ShiftOf, so a handler can test Shift with the set members.
    script->AddEnumSet(QStringLiteral("TShiftState"),
                       QStringLiteral("ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble"));
    script->AddEnum(QStringLiteral("TAlign"), QStringLiteral("alNone, alTop, alBottom, alLeft, alRight, alClient"));
    script->AddEnum(QStringLiteral("TMouseButton"), QStringLiteral("mbLeft, mbRight, mbMiddle"));
    script->AddEnumSet(QStringLiteral("TAnchors"), QStringLiteral("akLeft, akTop, akRight, akBottom"));
    script->AddEnum(QStringLiteral("TBevelCut"), QStringLiteral("bvNone, bvLowered, bvRaised, bvSpace"));
    script->AddEnum(QStringLiteral("TTextLayout"), QStringLiteral("tlTop, tlCenter, tlBottom"));
    script->AddEnum(QStringLiteral("TEditCharCase"), QStringLiteral("ecNormal, ecUpperCase, ecLowerCase"));
    script->AddEnum(QStringLiteral("TScrollStyle"), QStringLiteral("ssNone, ssHorizontal, ssVertical, ssBoth"));
    script->AddEnum(QStringLiteral("TComboBoxStyle"),
                    QStringLiteral("csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable"));
    script->AddEnum(QStringLiteral("TCheckBoxState"), QStringLiteral("cbUnchecked, cbChecked, cbGrayed"));
    script->AddEnum(QStringLiteral("TListBoxStyle"), QStringLiteral("lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable"));
    script->AddEnum(QStringLiteral("TWindowState"), QStringLiteral("wsNormal, wsMinimized, wsMaximized"));
    script->AddEnum(QStringLiteral("TFormStyle"), QStringLiteral("fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop"));
    script->AddEnumSet(QStringLiteral("TBorderIcons"), QStringLiteral("biSystemMenu, biMinimize, biMaximize, biHelp"));
    script->AddEnum(QStringLiteral("TPosition"), QStringLiteral("poDesigned, poDefault, poDefaultPosOnly, "
                                                                "poDefaultSizeOnly, poScreenCenter, poDesktopCenter"));
    script->AddEnum(QStringLiteral("TCloseAction"), QStringLiteral("caNone, caHide, caFree, caMinimize"));
    // Without a widget application there is no object to expose, and Application is an empty
    // TApplication variable.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        script->AddObject(QStringLiteral("Application"), static_cast<QObject *>(app), &k.Application);
    else
        script->AddVariable(QStringLiteral("Application"), QStringLiteral("TApplication"), Variant(0));

    // Hide, Show and Parent are on TControl; Show on a form goes its own way in CallMethod.
    TfsClassVariable *c = AddClass(&k.Control, "TComponent");
    Property(c, "Parent", "TWinControl", tParent);
    Method(c, "procedure Hide", tHide);
    Method(c, "procedure Show", tShow);
    Method(c, "procedure SetBounds(ALeft, ATop, AWidth, AHeight: Integer)", tSetBounds);
    if (c) {
        c->AddEvent(QStringLiteral("OnCanResize"), EventOf<TfsCanResizeEvent>());
        c->AddEvent(QStringLiteral("OnClick"), EventOf<TfsNotifyEvent>());
        c->AddEvent(QStringLiteral("OnDblClick"), EventOf<TfsNotifyEvent>());
        c->AddEvent(QStringLiteral("OnMouseDown"), EventOf<TfsMouseEvent>());
        c->AddEvent(QStringLiteral("OnMouseMove"), EventOf<TfsMouseMoveEvent>());
        c->AddEvent(QStringLiteral("OnMouseUp"), EventOf<TfsMouseEvent>());
        c->AddEvent(QStringLiteral("OnResize"), EventOf<TfsNotifyEvent>());
    }
    c = AddClass(&k.WinControl, "TControl");
    Method(c, "procedure SetFocus", tSetFocus);
    if (c) {
        c->AddEvent(QStringLiteral("OnEnter"), EventOf<TfsNotifyEvent>());
        c->AddEvent(QStringLiteral("OnExit"), EventOf<TfsNotifyEvent>());
        c->AddEvent(QStringLiteral("OnKeyDown"), EventOf<TfsKeyEvent>());
        c->AddEvent(QStringLiteral("OnKeyPress"), EventOf<TfsKeyPressEvent>());
        c->AddEvent(QStringLiteral("OnKeyUp"), EventOf<TfsKeyEvent>());
    }
    AddClass(&k.CustomControl, "TWinControl");
    AddClass(&k.GraphicControl, "TControl");
    AddClass(&k.GroupBox, "TWinControl");
    AddClass(&k.Label, "TControl");
    AddClass(&k.Edit, "TWinControl");
    AddClass(&k.Memo, "TWinControl");
    c = AddClass(&k.CustomComboBox, "TWinControl");
    Property(c, "DroppedDown", "Boolean", tDroppedDown);
    Property(c, "ItemIndex", "Integer", tComboItemIndex);
    if (c) {
        c->AddEvent(QStringLiteral("OnChange"), EventOf<TfsNotifyEvent>());
        c->AddEvent(QStringLiteral("OnDropDown"), EventOf<TfsNotifyEvent>());
        c->AddEvent(QStringLiteral("OnCloseUp"), EventOf<TfsNotifyEvent>());
    }
    AddClass(&k.ComboBox, "TCustomComboBox");
    AddClass(&k.Button, "TWinControl");
    AddClass(&k.CheckBox, "TWinControl");
    AddClass(&k.RadioButton, "TWinControl");
    c = AddClass(&k.CustomListBox, "TWinControl");
    Property(c, "ItemIndex", "Integer", tListItemIndex);
    Property(c, "SelCount", "Integer", tSelCount, true);
    IndexProperty(c, "Selected", "Integer", "Boolean", tSelected);
    AddClass(&k.ListBox, "TCustomListBox");
    AddClass(&k.ControlScrollBar, "TPersistent");
    AddClass(&k.ScrollingWinControl, "TWinControl");
    AddClass(&k.ScrollBox, "TScrollingWinControl");
    c = AddClass(&k.CustomForm, "TScrollingWinControl");
    Method(c, "procedure Close", tClose);
    Method(c, "procedure Hide", tFormHide);
    Method(c, "procedure Show", tFormShow);
    Method(c, "function ShowModal: Integer", tShowModal);
    if (c) {
        c->AddEvent(QStringLiteral("OnActivate"), EventOf<TfsNotifyEvent>());
        c->AddEvent(QStringLiteral("OnClose"), EventOf<TfsCloseEvent>());
        c->AddEvent(QStringLiteral("OnCloseQuery"), EventOf<TfsCloseQueryEvent>());
        for (const char *e : {"OnCreate", "OnDestroy", "OnDeactivate", "OnHide", "OnPaint", "OnShow"})
            c->AddEvent(QString::fromLatin1(e), EventOf<TfsNotifyEvent>());
    }
    // Canvas is read-only; the form creates it on first use.
    Property(c, "Canvas", "TCanvas", tCanvas, true);
    Property(c, "ModalResult", "Integer", tModalResult);
    AddClass(&k.Form, "TCustomForm");
    AddClass(&k.DataModule, "TComponent");
    c = AddClass(&k.Application, "TComponent");
    Method(c, "procedure Minimize", tMinimize);
    Method(c, "procedure ProcessMessages", tProcessMessages);
    Method(c, "procedure Restore", tRestore);
    Property(c, "ExeName", "String", tExeName, true);
}

// Runs the extra methods, and the Selected index property, by tag. Showing a form, ShowModal,
// Minimize and Restore first check the script's user-interface access.
Variant TfsFormsFunctions::CallMethod(int tag, TfsInstance inst, const TfsHostClass *, TfsMethodHelper *m, bool write)
{
    auto ui = [&](const char *what) {
        CheckAccess(m, TfsAccess::UserInterface, QStringLiteral("user interface (%1)").arg(QLatin1String(what)));
    };
    switch (tag) {
    case tHide: SetControlVisible(fsInstanceAs<QWidget>(inst), false); return Variant();
    // A form is shown through ShowForm, which also centers it; other controls only get their
    // Visible flag set.
    case tShow: {
        auto *w = fsInstanceAs<QWidget>(inst);
        if (auto *f = qobject_cast<TfsForm *>(w)) {
            ui("Show");
            ShowForm(f);
        } else {
            SetControlVisible(w, true);
        }
        return Variant();
    }
    case tSetBounds: {
        auto *w = fsInstanceAs<QWidget>(inst);
        auto i = [m](int k) { return m->GetVParam(k).ToInt32(); };
        // Width and height are limited to 0..32767, as in the Width and Height setters.
        w->setGeometry(i(0), i(1), std::clamp(i(2), 0, 32767), std::clamp(i(3), 0, 32767));
        GeometryChanged(w);
        return Variant();
    }
    case tSetFocus: fsInstanceAs<QWidget>(inst)->setFocus(Qt::OtherFocusReason); return Variant();
    // Reads or writes the selection of one list item; an index outside 0..count-1 raises
    // EListError.
    case tSelected: {
        auto *l = fsInstanceAs<QListWidget>(inst);
        const int i = m->GetVParam(0).ToInt32();
        if (i < 0 || i >= l->count())
            fsRaise(QStringLiteral("List index out of bounds (%1)").arg(i), "EListError");
        if (write) {
            l->item(i)->setSelected(m->GetVParam(1).ToBool());
            return Variant();
        }
        return Variant(l->item(i)->isSelected());
    }
    // close() goes through OnCloseQuery and OnClose like the window's close button.
    case tClose: fsInstanceAs<TfsForm>(inst)->close(); return Variant();
    case tFormHide: SetControlVisible(fsInstanceAs<TfsForm>(inst), false); return Variant();
    case tFormShow:
        ui("Show");
        ShowForm(fsInstanceAs<TfsForm>(inst));
        return Variant();
    // Centers again here, since ShowModal skips ShowForm.
    case tShowModal: {
        ui("ShowModal");
        auto *f = fsInstanceAs<TfsForm>(inst);
        const int pos = f->property("_fsPosition").toInt();
        if (pos == 4 || pos == 5)
            CenterOnScreen(f);
        return Variant(f->ShowModal());
    }
    // Acts on every visible form of the program, not only the forms of this script.
    case tMinimize:
    case tRestore:
        ui(tag == tMinimize ? "Minimize" : "Restore");
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TfsForm *>(w); f && f->isVisible()) {
                if (tag == tMinimize)
                    f->showMinimized();
                else
                    f->showNormal();
            }
        return Variant();
    // Opens a loop scope with no modal form, so handler errors from these events are kept and
    // raised here after processEvents returns.
    case tProcessMessages: {
        LoopScope loop(nullptr);
        QCoreApplication::processEvents();
        loop.Done();
        return Variant();
    }
    }
    // An unknown tag returns 0.
    return Variant(0);
}

Variant TfsFormsFunctions::GetProp(int tag, TfsInstance inst)
{
    switch (tag) {
    // For a child of a scroll box this is the scroll box, not its inner widget.
    case tParent: return fsQObjectToVariant(ParentControl(fsInstanceAs<QWidget>(inst)));
    case tDroppedDown: {
        auto *c = fsInstanceAs<QComboBox>(inst);
        // The combo counts as dropped down while its popup view is shown.
        return Variant(c->view() && c->view()->isVisible());
    }
    case tComboItemIndex: return Variant(fsInstanceAs<QComboBox>(inst)->currentIndex());
    case tListItemIndex: return Variant(fsInstanceAs<QListWidget>(inst)->currentRow());
    case tSelCount: return Variant(int(fsInstanceAs<QListWidget>(inst)->selectedItems().size()));
    case tCanvas: return fsQObjectToVariant(fsInstanceAs<TfsForm>(inst)->Canvas());
    case tModalResult: return Variant(fsInstanceAs<TfsForm>(inst)->ModalResult());
    case tExeName: return Variant(QCoreApplication::applicationFilePath());
    }
    return Variant(0);
}

void TfsFormsFunctions::SetProp(int tag, TfsInstance inst, const Variant &value)
{
    switch (tag) {
    // nil makes the control parentless and hides it. A non-widget raises EInvalidCast. A parent
    // that is the control itself or lies inside it raises, found by walking up from the new
    // parent, and a form can't be placed in another control.
    case tParent: {
        auto *w = fsInstanceAs<QWidget>(inst);
        QObject *p = fsVariantToQObject(value);
        auto *pw = qobject_cast<QWidget *>(p);
        if (p && !pw)
            fsRaise(QStringLiteral("Invalid class typecast: a control is needed"), "EInvalidCast");
        for (QWidget *a = pw; a; a = a->parentWidget())
            if (a == w)
                fsRaise(QStringLiteral("A control cannot be its own parent"), "EInvalidOperation");
        if (qobject_cast<TfsForm *>(w) && pw)
            fsRaise(QStringLiteral("A form cannot be placed in another control"), "EInvalidOperation");
        SetParentControl(w, pw);
        break;
    }
    case tDroppedDown: {
        auto *c = fsInstanceAs<QComboBox>(inst);
        if (value.ToBool())
            c->showPopup();
        else
            c->hidePopup();
        break;
    }
    case tComboItemIndex: {
        auto *c = fsInstanceAs<QComboBox>(inst);
        const int i = value.ToInt32();
        // An index outside the items clears the selection (-1) instead of raising.
        c->setCurrentIndex(i >= 0 && i < c->count() ? i : -1);
        break;
    }
    case tListItemIndex: {
        auto *l = fsInstanceAs<QListWidget>(inst);
        const int i = value.ToInt32();
        l->setCurrentRow(i >= 0 && i < l->count() ? i : -1);
        break;
    }
    // Setting a result other than mrNone on a form shown with ShowModal closes it once the current
    // event is over.
    case tModalResult: fsInstanceAs<TfsForm>(inst)->SetModalResult(value.ToInt32()); break;
    }
}
