#pragma once

// Print offset calibration: pre-printed blanks sit a little differently in
// every printer, so the clerk moves everything printed on the blank by a few
// millimetres right / down (negative: left / up). The offset is kept in the
// program's per-user settings store, next to the recent files, and moves the
// pages of both layouts in the preview and on paper.

#include <QDialog>

class QDoubleSpinBox;
class TfrxReport;

struct TPrintOffset
{
    double X = 0; // millimetres, to the right
    double Y = 0; // millimetres, down
    bool operator==(const TPrintOffset &) const = default;
};

// The largest offset either way, in millimetres.
constexpr double vodMaxPrintOffset = 20;

// The stored offset; a value that is missing, unreadable or out of bounds
// reads as 0 (or the bound).
TPrintOffset vodReadPrintOffset();
// False when the store cannot be written (the previous values stay).
bool vodWritePrintOffset(const TPrintOffset &offset);

// Moves what every report page prints by `to - from` through its margins:
// left and top grow by the offset, right and bottom shrink by it, so the
// printable area keeps its size and everything on it moves together.
void vodMovePages(TfrxReport *report, const TPrintOffset &from, const TPrintOffset &to);

// The calibration dialog: the two offsets in millimetres.
class TfmPrintOffset : public QDialog
{
    Q_OBJECT

public:
    explicit TfmPrintOffset(const TPrintOffset &offset, QWidget *parent = nullptr);

    TPrintOffset Offset() const;

    QDoubleSpinBox *XEdit = nullptr;
    QDoubleSpinBox *YEdit = nullptr;
};
