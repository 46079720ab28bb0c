/*
 * Reads, writes and applies the print offset, and builds the dialog that edits it. Each offset is
 * kept as text in the "PrintOffset" section of the vodSettingsName store, keys X and Y, with one
 * decimal; both reading and writing clamp each value to ±vodMaxPrintOffset. vodMovePages shifts
 * page margins by the difference of two offsets, so the caller passes the offset the pages carry
 * now and the one wanted. The dialog starts from a given offset, and Offset reads its spin boxes
 * back.
 */
#include "app/printoffset.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/recentfiles.h"
#include "platform/frxSettings.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"

namespace {

const QString section = QStringLiteral("PrintOffset");
const QString keyX = QStringLiteral("X");
const QString keyY = QStringLiteral("Y");

double readMillimetres(const TfrxSettingsStore &store, const QString &key)
{
    bool ok = false;
    const double v = store.ReadString(section, key, QString()).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return 0;
    return qBound(-vodMaxPrintOffset, v, vodMaxPrintOffset);
}

QString millimetres(double v)
{
    // Tenths of a millimetre, written with a point whatever the locale.
    return QString::number(std::round(v * 10) / 10, 'f', 1);
}

QDoubleSpinBox *newOffsetEdit(QWidget *parent, double value)
{
    auto *edit = new QDoubleSpinBox(parent);
    edit->setRange(-vodMaxPrintOffset, vodMaxPrintOffset);
    edit->setDecimals(1);
    edit->setSingleStep(0.5);
    edit->setSuffix(QStringLiteral(" мм"));
    edit->setValue(value);
    return edit;
}

} // namespace

TPrintOffset vodReadPrintOffset()
{
    const auto store = frxOpenSettings(vodSettingsName);
    return {readMillimetres(*store, keyX), readMillimetres(*store, keyY)};
}

bool vodWritePrintOffset(const TPrintOffset &offset)
{
    // Clamped here as well, so this path never writes a value outside the bounds that reading
    // enforces.
    const double x = qBound(-vodMaxPrintOffset, offset.X, vodMaxPrintOffset);
    const double y = qBound(-vodMaxPrintOffset, offset.Y, vodMaxPrintOffset);
    return frxOpenSettings(vodSettingsName)->WriteStrings(section, {{keyX, millimetres(x)}, {keyY, millimetres(y)}});
}

void vodMovePages(TfrxReport *report, const TPrintOffset &from, const TPrintOffset &to)
{
    const double dx = to.X - from.X, dy = to.Y - from.Y;
    // Equal offsets leave the pages untouched, and so does a null report.
    if (!report || (dx == 0 && dy == 0))
        return;
    for (int i = 0; i < report->PagesCount(); ++i) {
        // Pages that are not report pages are skipped.
        auto *page = frx_cast<TfrxReportPage>(report->Pages(i));
        if (!page)
            continue;
        // E.g. from (0, 0) to (1.5, -2): left grows by 1.5 and right shrinks by 1.5, top shrinks
        // by 2 and bottom grows by 2.
        page->SetLeftMargin(page->LeftMargin() + dx);
        page->SetRightMargin(page->RightMargin() - dx);
        page->SetTopMargin(page->TopMargin() + dy);
        page->SetBottomMargin(page->BottomMargin() - dy);
    }
}

TfmPrintOffset::TfmPrintOffset(const TPrintOffset &offset, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmPrintOffset"));
    setWindowTitle(QStringLiteral("Смещение печати"));
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(QStringLiteral("На сколько сдвинуть всё, что печатается на бланке\n"
                                           "(от %1 до %2 мм):")
                                .arg(-vodMaxPrintOffset)
                                .arg(vodMaxPrintOffset),
                            this);
    layout->addWidget(hint);
    auto *form = new QFormLayout;
    XEdit = newOffsetEdit(this, offset.X);
    XEdit->setObjectName(QStringLiteral("XEdit"));
    YEdit = newOffsetEdit(this, offset.Y);
    YEdit->setObjectName(QStringLiteral("YEdit"));
    form->addRow(QStringLiteral("Вправо (влево со знаком «-»):"), XEdit);
    form->addRow(QStringLiteral("Вниз (вверх со знаком «-»):"), YEdit);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

TPrintOffset TfmPrintOffset::Offset() const
{
    // The spin boxes limit these values to ±vodMaxPrintOffset with one decimal.
    return {XEdit->value(), YEdit->value()};
}
