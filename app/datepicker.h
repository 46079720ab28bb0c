#pragma once

// The date field of the certificate window. Qt's date edit spends one Tab
// stop on each of its sections (day, month, year); here the field is one Tab
// stop, as every other control of the window, and the keys a clerk uses
// inside a date field move between its parts: Left and Right go to the
// previous and next part, typing fills a part and goes on to the next one
// when it is complete. However the field gets the focus (the window opens
// with it, or the clerk comes back to the window), a part is selected, so
// typing goes into it.

#include <QDateEdit>

class TDatePicker : public QDateEdit
{
    Q_OBJECT

public:
    explicit TDatePicker(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
};
