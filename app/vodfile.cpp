#include "app/vodfile.h"

#include <QRegularExpression>

#include <functional>

const QString vodSection = QStringLiteral("Слева");
const std::array<QString, 6> vodEditKeys = {
    QStringLiteral("edit_1"), QStringLiteral("edit_2"), QStringLiteral("edit_3"),
    QStringLiteral("edit_4"), QStringLiteral("edit_5"), QStringLiteral("edit_6"),
};
const QString vodDateKey = QStringLiteral("date1");
const QString vodReadErrorText = QStringLiteral("Ошибка при чтении!");

namespace {

// Rewrites the runs of one pattern letter outside quoted literals.
QString mapLetterRuns(const QString &format, QChar letter,
                      const std::function<QString(int)> &replace)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        if (!quoted && c == letter) {
            qsizetype j = i;
            while (j < format.size() && format[j] == letter)
                ++j;
            out += replace(int(j - i));
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// The year of a two-digit year (its last two digits count) within 50 years
// of now.
int nearYear(int twoDigits)
{
    const int current = QDate::currentDate().year();
    int year = current - current % 100 + twoDigits % 100;
    if (year > current + 50)
        year -= 100;
    else if (year <= current - 50)
        year += 100;
    return year;
}

// Reads a date of a numeric format (day and month of one or two digits, a
// two-digit year) written as `format` with its year letters "yy"; invalid
// for other formats or texts.
QDate shortYearDate(const QString &text, const QString &format)
{
    QString pattern;
    int order[3] = {-1, -1, -1}; // capture group of day, month, year
    int group = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < format.size() && format[j] == c)
            ++j;
        const qsizetype run = j - i;
        const int part = quoted ? -1 : c == QLatin1Char('d') ? 0 : c == QLatin1Char('M') ? 1 : c == QLatin1Char('y') ? 2 : -1;
        if (part >= 0) {
            if ((part < 2 && run > 2) || (part == 2 && run != 2) || order[part] >= 0)
                return {}; // names of months or days, or a four-digit year
            order[part] = ++group;
            pattern += part == 2 ? QStringLiteral("(\\d{2})") : QStringLiteral("(\\d{1,2})");
        } else if (!quoted && c.isLetter()) {
            return {}; // some other field (a weekday, an era)
        } else {
            pattern += QRegularExpression::escape(format.mid(i, run));
        }
        i = j;
    }
    if (order[0] < 0 || order[1] < 0 || order[2] < 0)
        return {};
    const QRegularExpressionMatch m =
        QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text);
    if (!m.hasMatch())
        return {};
    return QDate(nearYear(m.captured(order[2]).toInt()), m.captured(order[1]).toInt(),
                 m.captured(order[0]).toInt());
}

} // namespace

QString vodDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    format = mapLetterRuns(format, QLatin1Char('y'), [](int) { return QStringLiteral("yyyy"); });
    if (!format.contains(QLatin1String("yyyy")))
        format = QStringLiteral("dd.MM.yyyy");
    return format;
}

QString vodLongDateFormat(const QLocale &locale)
{
    // Without the weekday, which a date field of this width cannot show.
    QString format = mapLetterRuns(locale.dateFormat(QLocale::LongFormat), QLatin1Char('d'),
                                   [](int n) { return n >= 3 ? QString() : QString(n, QLatin1Char('d')); });
    auto separator = [](QChar c) { return c == QLatin1Char(',') || c == QLatin1Char(' '); };
    while (!format.isEmpty() && separator(format.front()))
        format.remove(0, 1);
    while (!format.isEmpty() && separator(format.back()))
        format.chop(1);
    format.replace(QLatin1String(" ,"), QLatin1String(","));
    return format.isEmpty() ? vodDateFormat(locale) : format;
}

QString vodDateToStr(const QDate &date, const QLocale &locale)
{
    return locale.toString(date, vodDateFormat(locale));
}

QDate vodStrToDate(const QString &text, const QLocale &locale)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QString format = vodDateFormat(locale);
    // Two-digit days and months may be written with one digit.
    const QString lenient = mapLetterRuns(
        mapLetterRuns(format, QLatin1Char('d'),
                      [](int n) { return n <= 2 ? QStringLiteral("d") : QString(n, QLatin1Char('d')); }),
        QLatin1Char('M'),
        [](int n) { return n <= 2 ? QStringLiteral("M") : QString(n, QLatin1Char('M')); });
    for (const QString &f : {format, lenient}) {
        const QDate d = locale.toDate(t, f);
        if (d.isValid())
            return d;
    }
    // A two-digit year, as older short formats wrote it, taken within 50
    // years of now. The year is chosen before the day is checked, so
    // 29.02.00 is 29 February 2000, not a day of 1900 that never was.
    const QString shortYear =
        mapLetterRuns(lenient, QLatin1Char('y'), [](int) { return QStringLiteral("yy"); });
    if (const QDate d = shortYearDate(t, shortYear); d.isValid())
        return d;
    // Formats with names in them: the toolkit reads those (in the 1900s).
    QDate d = locale.toDate(t, shortYear);
    if (d.isValid())
        d = QDate(nearYear(d.year()), d.month(), d.day());
    return d;
}

TVodContents vodRead(const QString &fileName)
{
    TVodContents result;
    TfrxIniFile ini;
    result.Status = ini.Load(fileName);
    if (result.Status == TfrxIniStatus::TooLarge)
        return result;
    for (int i = 0; i < 6; ++i) {
        result.Texts[i] = ini.ReadString(vodSection, vodEditKeys[i], vodReadErrorText);
        if (i == 4)
            result.Caption = ini.ReadString(vodSection, vodEditKeys[4], vodReadErrorText);
    }
    result.Date = vodStrToDate(ini.ReadString(vodSection, vodDateKey, QString()));
    return result;
}

TfrxIniStatus vodWrite(const QString &fileName, const TVodTexts &texts, const QDate &date,
                       QString *errorText)
{
    QList<QPair<QString, QString>> values;
    for (int i = 0; i < 6; ++i)
        values.append({vodEditKeys[i], texts[i]});
    values.append({vodDateKey, vodDateToStr(date)});
    return frxWritePrivateProfileStrings(vodSection, values, fileName, errorText);
}
