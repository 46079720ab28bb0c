/*
 * A small frameless, always-on-top progress window with a message, an optional bar and an optional
 * Cancel button, plus its registration as the report's progress window. While it is in use it
 * disables the window that was active when it was created. It enables that window again when
 * hidden or destroyed, and Execute disables it again for the next run. Cancel sets the terminated
 * flag that the report polls and closes the window. A left-button press anywhere lets the user
 * drag it.
 */
#include "report/preview/frxProgress.h"

#include <QApplication>
#include <QHideEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>

#include "common/frxRes.h"
#include "platform/frxPrompts.h"
#include "report/model/frxReport.h"
#include "report/model/frxReportInterfaces.h"

namespace {

// Without an application object there is no event loop, and nothing is done.
void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace

TfrxProgress::TfrxProgress(QWidget *ActiveForm)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frxProgress"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(271, 101);

    LMessage = new QLabel(this);
    LMessage->setGeometry(16, 11, 237, 20);
    LMessage->setAlignment(Qt::AlignCenter);
    Bar = new QProgressBar(this);
    Bar->setGeometry(16, 37, 237, 17);
    Bar->setTextVisible(false);
    Bar->setRange(0, 100);
    Bar->setValue(0);
    CancelB = new QPushButton(this);
    CancelB->setGeometry(100, 64, 75, 25);
    CancelB->setText(frxGet(2));
    connect(CancelB, &QPushButton::clicked, this, [this] { CancelBClick(); });
    // Placed by hand, so mirrored by hand for a right-to-left application.
    if (QApplication::isRightToLeft())
        for (QWidget *w : {static_cast<QWidget *>(LMessage), static_cast<QWidget *>(Bar), static_cast<QWidget *>(CancelB)})
            w->move(width() - w->x() - w->width(), w->y());

    // Only the progress window stays usable while the run goes on.
    FActiveForm = ActiveForm ? ActiveForm : QApplication::activeWindow();
    // If the progress window itself is the active one, it must not disable itself, so it keeps no
    // form.
    if (FActiveForm == this)
        FActiveForm = nullptr;
    // Only an enabled form is disabled, and the flag records it, so EnableActiveForm re-enables
    // only what this window disabled.
    if (FActiveForm && FActiveForm->isEnabled()) {
        FActiveForm->setEnabled(false);
        FDisabledActiveForm = true;
    }
}

TfrxProgress::~TfrxProgress()
{
    EnableActiveForm();
}

void TfrxProgress::EnableActiveForm()
{
    // Safe to call more than once: the flag is cleared, so a hide followed by destruction enables
    // the form only once.
    if (FDisabledActiveForm && FActiveForm)
        FActiveForm->setEnabled(true);
    FDisabledActiveForm = false;
}

bool TfrxProgress::Execute(int MaxValue, const QString &Msg, bool Canceled, bool Progress)
{
    FTerminated = false;
    FProgress = Progress;
    CancelB->setVisible(Canceled);
    Bar->setVisible(Progress);
    // Without a bar, the message moves down into the space the bar would use.
    LMessage->move(LMessage->x(), Progress ? 15 : 35);
    // A negative maximum is clamped to a 0..0 range, and Tick then never moves the bar.
    Bar->setRange(0, std::max(0, MaxValue));
    Bar->setValue(0);
    SetMessage(Msg);
    // A window hidden by Cancel disabled nothing since; the next run does.
    if (!FDisabledActiveForm && FActiveForm && FActiveForm->isEnabled()) {
        FActiveForm->setEnabled(false);
        FDisabledActiveForm = true;
    }
    PlaceOnScreen();
    // Answers false when the prompts did not show the window, and the registration then gives the
    // report no window.
    const bool shown = frxPrompts().ShowProgress(this);
    processEvents();
    return shown;
}

void TfrxProgress::PlaceOnScreen()
{
    QScreen *screen = FActiveForm ? FActiveForm->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect r(QPoint(0, 0), size());
    r.moveCenter(area.center());
    // Fully on that screen, even when the screen is smaller than the window.
    r.moveLeft(std::max(area.left(), std::min(r.left(), area.right() - r.width() + 1)));
    r.moveTop(std::max(area.top(), std::min(r.top(), area.bottom() - r.height() + 1)));
    move(r.topLeft());
}

void TfrxProgress::SetMessage(const QString &Value)
{
    FMessage = Value;
    LMessage->setText(Value);
    // Repaints at once, because the caller may be busy and no paint event would reach the window
    // until later.
    if (isVisible())
        LMessage->repaint();
}

int TfrxProgress::Position() const
{
    return Bar->value();
}

void TfrxProgress::SetPosition(int Value)
{
    Bar->setValue(Value);
    // The offscreen platform of tests has no stacking order to change.
    if (isVisible() && QGuiApplication::platformName() != u"offscreen")
        raise();
    processEvents();
}

void TfrxProgress::Tick()
{
    const int p = Position();
    // Advances one step, stopping at the maximum.
    if (p >= Bar->minimum() && p < Bar->maximum())
        SetPosition(p + 1);
}

void TfrxProgress::CancelBClick()
{
    // close() hides the window, and hideEvent then enables the disabled form again.
    FTerminated = true;
    close();
}

void TfrxProgress::hideEvent(QHideEvent *event)
{
    EnableActiveForm();
    QWidget::hideEvent(event);
}

void TfrxProgress::paintEvent(QPaintEvent *)
{
    // The raised panel with a bevel of two pixels.
    QPainter p(this);
    const QPalette &pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Window));
    const QRect r = rect();
    for (int i = 0; i < 2; ++i) {
        const QRect b = r.adjusted(i, i, -i - 1, -i - 1);
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(b.topLeft(), b.topRight());
        p.drawLine(b.topLeft(), b.bottomLeft());
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(b.bottomLeft(), b.bottomRight());
        p.drawLine(b.topRight(), b.bottomRight());
    }
}

// A press anywhere on the window moves it, as its title bar would.
void TfrxProgress::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        FDragging = true;
        // Keeps the distance between the cursor and the window corner, so the window moves with
        // the cursor without jumping.
        FDragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TfrxProgress::mouseMoveEvent(QMouseEvent *event)
{
    if (FDragging) {
        move(event->globalPosition().toPoint() - FDragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TfrxProgress::mouseReleaseEvent(QMouseEvent *event)
{
    FDragging = false;
    QWidget::mouseReleaseEvent(event);
}

// ---- The report's progress window --------------------------------------------------------

namespace {

// Adapts the window to the report's interface, and owns it.
class TfrxReportProgress : public TfrxReportProgressWindow
{
public:
    TfrxProgress Window;
    void SetMessage(const QString &Text) override { Window.SetMessage(Text); }
    bool Terminated() const override { return Window.Terminated(); }
};

} // namespace

void frxRegisterProgressWindow()
{
    frxReportServices().CreateProgressWindow = [](TfrxReport *) -> std::unique_ptr<TfrxReportProgressWindow> {
        // A non-widget application gets no window, and the factory returns null.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return nullptr;
        auto progress = std::make_unique<TfrxReportProgress>();
        // No bar, an empty message, Cancel shown; the steps bring the messages.
        if (!progress->Window.Execute(0, QString(), true, false))
            return nullptr;
        return progress;
    };
}
