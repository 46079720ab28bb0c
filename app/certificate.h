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
