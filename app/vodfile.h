#pragma once

// The certificate data file ("*.vod"): an INI file with one section, the six
// texts of the certificate window and the date of issue.

#include <QDate>
#include <QLocale>
#include <QString>
#include <array>

#include "platform/frxIniFile.h"

// Section and keys of the file.
extern const QString vodSection;            // "Слева"
extern const std::array<QString, 6> vodEditKeys; // "edit_1" ... "edit_6"
extern const QString vodDateKey;            // "date1"
// What a missing key reads as.
extern const QString vodReadErrorText;      // "Ошибка при чтении!"

using TVodTexts = std::array<QString, 6>;

// The texts and date read from a file.
struct TVodContents
{
    TfrxIniStatus Status = TfrxIniStatus::Ok; // of reading the file
    TVodTexts Texts;  // "edit_1" ... "edit_6"; vodReadErrorText where missing
    QString Caption;  // "edit_5" again, for the window caption
    QDate Date;       // invalid when "date1" is missing, empty or unreadable
};

// The user's short date format with the year always in four digits.
QString vodDateFormat(const QLocale &locale = QLocale());

// The locale's long date format without the weekday: the form the date
// field of the window shows.
QString vodLongDateFormat(const QLocale &locale = QLocale());

// The date part as the short date text; and back (invalid date when the text
// is not a date of that format). Reading accepts one-digit days and months,
// blanks around the text, and a two-digit year (taken within 50 years of now).
QString vodDateToStr(const QDate &date, const QLocale &locale = QLocale());
QDate vodStrToDate(const QString &text, const QLocale &locale = QLocale());

// Reads the keys in the order the window takes them. A missing file, an
// unreadable one or one without the section reads as all defaults (Status
// tells which); a file above the size cap is not read (Status TooLarge).
TVodContents vodRead(const QString &fileName);

// Writes the seven keys in one atomic rewrite of the file; other sections
// and keys of an existing file are kept. Line breaks in the texts are
// dropped.
TfrxIniStatus vodWrite(const QString &fileName, const TVodTexts &texts, const QDate &date,
                       QString *errorText = nullptr);
