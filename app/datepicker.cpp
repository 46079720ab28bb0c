#include "app/datepicker.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

TDatePicker::TDatePicker(QWidget *parent)
    : QDateEdit(parent)
{
}

bool TDatePicker::event(QEvent *event)
{
    // Tab and Shift+Tab leave the field whatever part is selected. The
    // widget's own focusNextPrevChild walks the parts first, and it is also
    // what the date edit calls when a typed part is complete, so it stays
    // untouched: only the keys are taken here.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            QWidget::focusNextPrevChild(forward);
            return true;
        }
    }
    return QDateEdit::event(event);
}

void TDatePicker::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        const int next = currentSectionIndex() + (event->key() == Qt::Key_Right ? 1 : -1);
        if (next >= 0 && next < sectionCount())
            setSelectedSection(sectionAt(next));
        else
            setSelectedSection(currentSection()); // stay on the first or last part
        event->accept();
        return;
    }
    // A date set from outside (Open, Clear form) while the field has the
    // focus keeps the old selection's length, which may now take in a
    // separator, and typing over it is refused: the part is selected anew.
    if (!event->text().isEmpty() && event->text().front().isPrint() && lineEdit() &&
        lineEdit()->hasSelectedText() && lineEdit()->selectedText() != sectionText(currentSection()))
        setSelectedSection(currentSection());
    QDateEdit::keyPressEvent(event);
}

void TDatePicker::focusInEvent(QFocusEvent *event)
{
    QDateEdit::focusInEvent(event);
    // The date edit selects a part only when it is reached with Tab; coming
    // back to the window or opening it left the cursor where typing is
    // refused. A click keeps the part under the mouse.
    if (event->reason() != Qt::MouseFocusReason && sectionCount() > 0 && lineEdit() &&
        !lineEdit()->hasSelectedText())
        setSelectedSection(sectionAt(qBound(0, currentSectionIndex(), sectionCount() - 1)));
}
