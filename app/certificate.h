#pragma once

// The data of one certificate and how it goes into the certificate layout:
// the six texts into the text objects Memo1 ... Memo6, the date as the date
// line "«05»  мая  2015 г." into Memo_date. Shared by the certificate window
// and the batch printing of a roster.

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

#include <array>

class TfrxReport;

struct TCertificateData
{
    std::array<QString, 6> Texts; // Edit_1 ... Edit_6
    QDate Date;
};

// One piece of a date's text: kind "day" (two digits), "month" (the month's
// name in the genitive) or "year" (four digits); empty for another kind.
QString certMonthstr(const QString &kind, const QDate &date);
// «DD»  month  YYYY г.
QString certDateText(const QDate &date);

// (text object name, text) for Memo1 ... Memo6 and Memo_date, in that order.
QList<QPair<QString, QString>> certTexts(const TCertificateData &data);

// Writes the texts into the certificate layout, each as the one line of its
// text object. Raises EfrxError naming the object when the layout lacks one
// (nothing is changed then).
void certFill(TfrxReport *report, const TCertificateData &data);

// A field whose text is wider than its text object on the blank: printed, it
// would be cut at the object's edge (or wrapped below it).
struct TCertOverflow
{
    int Field = 0;          // 0 ... 5 for Edit_1 ... Edit_6
    QString Memo;           // Memo1 ... Memo6
    double TextWidth = 0;   // what the text needs, in report units
    double BoxWidth = 0;    // what the object gives it
};

// The fields of the filled certificate layout (see certFill) whose texts do
// not fit their text objects, in field order; each is measured with its
// object's font, gaps and frame. Objects missing from the layout, and texts
// holding an expression ("[...]", printed as what it gives), are skipped.
QList<TCertOverflow> certOverflows(TfrxReport *report);

// How the window names a field to the clerk ("серия ВУ", ...).
QString certFieldCaption(int field);
