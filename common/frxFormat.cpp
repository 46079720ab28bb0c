/*
 * Formats numbers and dates as text, and reads dates and times, driven by a settings record of
 * separators, names and patterns. A double is first turned into a string of decimal digits with an
 * exponent (TFloatRec) and rounded on those digits. The result is then laid out in one of three
 * ways: by Format's "%" specifiers, by FormatFloat's sectioned "0#.,E+" patterns, or as currency.
 * Dates are day counts from the base day, with the time of day as the fraction; they are split
 * into fields, written by a recursive pattern writer, and read back by scanners that follow the
 * settings' separators and date order. A process-wide settings record, built from the default
 * QLocale on first use, backs the overloads that take no settings.
 */
#include "common/frxFormat.h"

#include <QDate>

#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/frxUtils.h"

// ---- Settings -----------------------------------------------------------------

TFormatSettings TFormatSettings::English()
{
    // Only the month and day names are filled in; every other setting keeps the struct's defaults.
    // Day names run from Sunday at index 0, which is the order FromLocale and the date writer use.
    TFormatSettings s;
    static const char *const shortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char *const longMonths[12] = {"January", "February", "March",     "April",
                                               "May",     "June",     "July",      "August",
                                               "September", "October", "November", "December"};
    static const char *const shortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const longDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 12; ++i) {
        s.ShortMonthNames[i] = QString::fromLatin1(shortMonths[i]);
        s.LongMonthNames[i] = QString::fromLatin1(longMonths[i]);
    }
    for (int i = 0; i < 7; ++i) {
        s.ShortDayNames[i] = QString::fromLatin1(shortDays[i]);
        s.LongDayNames[i] = QString::fromLatin1(longDays[i]);
    }
    return s;
}

// Turns a Qt date/time pattern into the pattern language appendDateTime reads: "dd.MM.yyyy"
// becomes "dd.mm.yyyy" and "h:mm AP" becomes "h:nn ampm". Month becomes "m" and minutes become "n"
// so the two never clash. Each run of one letter is read as a single specifier.
QString frxQtToDateTimePattern(const QString &qt)
{
    QString r;
    const qsizetype n = qt.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = qt.at(i);
        // Inside quotes, a doubled quote adds one quote to the literal, and the first single quote
        // ends it. The literal is written in double quotes; any double quote inside it is closed
        // off and written as a single-quoted '"', so the writer reads it as text.
        if (c == u'\'') {
            // Quoted literal; '' is a quote character.
            qsizetype j = i + 1;
            QString lit;
            while (j < n) {
                if (qt.at(j) == u'\'') {
                    if (j + 1 < n && qt.at(j + 1) == u'\'') {
                        lit += u'\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                lit += qt.at(j++);
            }
            // A pair of quotes at the start ('') stands for one quote character and becomes "'" in
            // the output; `i` skips both.
            if (i + 1 < n && qt.at(i + 1) == u'\'' && lit.isEmpty()) {
                r += QStringLiteral("\"'\"");
                i += 2;
                continue;
            }
            // An empty literal writes nothing. `i` then moves past the closing quote, or past the
            // end when there is none.
            if (!lit.isEmpty()) {
                lit.replace(u'"', QStringLiteral("\"'\"'\""));
                r += u'"' + lit + u'"';
            }
            i = j + 1;
            continue;
        }
        // The length of a run of the same character picks the width; "yyyy", for example, counts
        // 4.
        qsizetype j = i;
        while (j < n && qt.at(j) == c)
            ++j;
        const qsizetype count = j - i;
        switch (c.unicode()) {
        case u'd':
            r += QString(std::min<qsizetype>(count, 4), u'd');
            break;
        case u'M':
            r += QString(std::min<qsizetype>(count, 4), u'm');
            break;
        case u'y':
            // Qt "y" and "yy" give two digits; any longer run gives four.
            r += count <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            break;
        case u'h':
        case u'H':
            // Qt h and H both map to h. Whether the clock is 12-hour is decided later, by an am/pm
            // specifier in the same pattern.
            r += count == 1 ? QStringLiteral("h") : QStringLiteral("hh");
            break;
        case u'm':
            r += count == 1 ? QStringLiteral("n") : QStringLiteral("nn");
            break;
        case u's':
            r += count == 1 ? QStringLiteral("s") : QStringLiteral("ss");
            break;
        case u'z':
            r += count == 1 ? QStringLiteral("z") : QStringLiteral("zzz");
            break;
        // The writer replaces "ampm" with the settings' AM/PM strings. The "p" of Qt's "AP" or
        // "ap" is consumed along with it.
        case u'a':
        case u'A':
            r += QStringLiteral("ampm");
            if (j < n && (qt.at(j) == u'p' || qt.at(j) == u'P'))
                ++j;
            break;
        case u't':
            break; // time zone: not shown
        default:
            // Other letters are put in double quotes so the writer cannot take them for
            // specifiers; punctuation is copied as is.
            if (c.isLetter() || c == u'"') {
                r += u'"' + QString(count, c) + u'"';
            } else {
                r += QString(count, c);
            }
        }
        i = j;
    }
    // Dropping a time zone can leave a trailing space ("HH:mm:ss t" gives "hh:nn:ss "), so the
    // result is trimmed.
    return r.trimmed();
}

namespace {

// Returns the first character outside single quotes that is neither a letter nor a space, such as
// '.' for "dd.MM.yyyy". A pattern made only of letters and spaces gives the fallback.
QChar firstSeparator(const QString &qtPattern, QChar fallback)
{
    bool quoted = false;
    for (QChar c : qtPattern) {
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && !c.isLetter() && !c.isSpace())
            return c;
    }
    return fallback;
}

} // namespace

// Starts from English() so that every name is set even when the locale gives less. A separator
// that Qt reports as more than one character falls back to '.' or a space.
TFormatSettings TFormatSettings::FromLocale(const QLocale &locale)
{
    TFormatSettings s = English();
    const QString dp = locale.decimalPoint();
    const QString gs = locale.groupSeparator();
    s.DecimalSeparator = dp.size() == 1 ? dp.at(0) : QChar(u'.');
    s.ThousandSeparator = gs.size() == 1 ? gs.at(0) : QChar(u' ');
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString longDate = locale.dateFormat(QLocale::LongFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    const QString longTime = locale.timeFormat(QLocale::LongFormat);
    s.DateSeparator = firstSeparator(shortDate, u'/');
    s.TimeSeparator = firstSeparator(shortTime, u':');
    // With a comma as the decimal separator, the list separator becomes ';' so the two never
    // coincide.
    s.ListSeparator = s.DecimalSeparator == u',' ? QChar(u';') : QChar(u',');
    s.ShortDateFormat = frxQtToDateTimePattern(shortDate);
    s.LongDateFormat = frxQtToDateTimePattern(longDate);
    s.ShortTimeFormat = frxQtToDateTimePattern(shortTime);
    s.LongTimeFormat = frxQtToDateTimePattern(longTime);
    if (!locale.amText().isEmpty())
        s.TimeAMString = locale.amText();
    if (!locale.pmText().isEmpty())
        s.TimePMString = locale.pmText();
    for (int m = 1; m <= 12; ++m) {
        s.ShortMonthNames[m - 1] = locale.standaloneMonthName(m, QLocale::ShortFormat);
        s.LongMonthNames[m - 1] = locale.standaloneMonthName(m, QLocale::LongFormat);
    }
    for (int d = 1; d <= 7; ++d) {
        // Qt numbers days 1 = Monday .. 7 = Sunday. Taking d % 7 puts Sunday at index 0 and
        // Monday..Saturday at 1..6, the order English() uses.
        const int idx = d % 7; // Qt: 1 = Monday .. 7 = Sunday
        s.ShortDayNames[idx] = locale.standaloneDayName(d, QLocale::ShortFormat);
        s.LongDayNames[idx] = locale.standaloneDayName(d, QLocale::LongFormat);
    }
    // Currency: the symbol, its place and the number of decimals, taken from
    // the locale's own rendering of 1 and -1.
    s.CurrencyString = locale.currencySymbol(QLocale::CurrencySymbol);
    // The number of currency decimals is the count of digits after the decimal separator in the
    // locale's rendering of 1. With ',' as the separator, "1,00 €" gives 2; a rendering with no
    // separator gives 0.
    if (!s.CurrencyString.isEmpty()) {
        const QString pos = locale.toCurrencyString(1.0);
        const QString neg = locale.toCurrencyString(-1.0);
        const qsizetype dpPos = pos.indexOf(s.DecimalSeparator);
        if (dpPos >= 0) {
            qsizetype k = dpPos + 1;
            while (k < pos.size() && pos.at(k).isDigit())
                ++k;
            s.CurrencyDecimals = int(k - dpPos - 1);
        } else {
            s.CurrencyDecimals = 0;
        }
        const QString one = s.CurrencyDecimals > 0
                                ? QStringLiteral("1") + s.DecimalSeparator + QString(s.CurrencyDecimals, u'0')
                                : QStringLiteral("1");
        const QString cur = s.CurrencyString;
        // Locale renderings can hold no-break and narrow no-break spaces, a Unicode minus sign and
        // direction marks. These are mapped to the plain characters the templates below use, so a
        // plain string comparison can find the form.
        auto norm = [](QString t) {
            t.replace(QChar(0x00A0), u' ');
            t.replace(QChar(0x202F), u' ');
            t.replace(QChar(0x2212), u'-');
            t.remove(QChar(0x200F));
            t.remove(QChar(0x200E));
            return t;
        };
        const QString p = norm(pos), ng = norm(neg);
        // The index of the matching template is the CurrencyFormat that currencyText understands:
        // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $". If nothing matches, the previous value stays.
        const QString posForms[4] = {cur + one, one + cur, cur + u' ' + one, one + u' ' + cur};
        for (int i = 0; i < 4; ++i)
            if (p == posForms[i])
                s.CurrencyFormat = i;
        const QString negForms[16] = {
            u'(' + cur + one + u')', u'-' + cur + one, cur + u'-' + one, cur + one + u'-',
            u'(' + one + cur + u')', u'-' + one + cur, one + u'-' + cur, one + cur + u'-',
            u'-' + one + u' ' + cur, u'-' + cur + u' ' + one, one + u' ' + cur + u'-',
            cur + u' ' + one + u'-', cur + u' ' + u'-' + one, one + u'-' + u' ' + cur,
            u'(' + cur + u' ' + one + u')', u'(' + one + u' ' + cur + u')'};
        // The first guess puts a minus in front of the positive form (0→1 "-$1", 1→5 "-1$", 2→9
        // "-$ 1", 3→8 "-1 $"). A template that matches the locale's rendering of -1 then overrides
        // it. Template indices are the NegCurrFormat cases of currencyText.
        s.NegCurrFormat = s.CurrencyFormat == 0 ? 1 : s.CurrencyFormat == 1 ? 5 : s.CurrencyFormat == 2 ? 9 : 8;
        for (int i = 0; i < 16; ++i)
            if (ng == negForms[i])
                s.NegCurrFormat = i;
    }
    return s;
}

namespace {
// A function-local static, built from the default QLocale on the first call. frxSetFormatSettings
// assigns into the same object, so every later caller that passes no settings sees the new values.
TFormatSettings &globalSettings()
{
    static TFormatSettings s = TFormatSettings::FromLocale(QLocale());
    return s;
}
} // namespace

const TFormatSettings &frxFormatSettings() { return globalSettings(); }
void frxSetFormatSettings(const TFormatSettings &settings) { globalSettings() = settings; }

// ---- Decimal digits of a double -----------------------------------------------

namespace {

// At most 17 significant digits (and one carried in by rounding): kept in
// place, without allocation.
class TDigits
{
public:
    bool empty() const { return FLen == 0; }
    size_t size() const { return FLen; }
    char &operator[](size_t i) { return FBuf[i]; }
    char operator[](size_t i) const { return FBuf[i]; }
    char back() const { return FBuf[FLen - 1]; }
    void pop_back() { --FLen; }
    // Digits beyond the capacity are dropped without notice.
    void push_back(char c)
    {
        if (FLen < sizeof FBuf)
            FBuf[FLen++] = c;
    }
    // Can only shorten; asking for more than the current length leaves the length as it is.
    void resize(size_t n) { FLen = std::min(n, FLen); }
    void clear() { FLen = 0; }
    // When the buffer is full, the last digit is dropped to make room, so the length never passes
    // the capacity.
    void prepend(char c)
    {
        if (FLen == sizeof FBuf)
            --FLen;
        std::memmove(FBuf + 1, FBuf, FLen);
        FBuf[0] = c;
        ++FLen;
    }
    const char *data() const { return FBuf; }

private:
    // Room for well over the 17 digits to_chars produces, plus a digit carried in by rounding.
    char FBuf[40];
    size_t FLen = 0;
};

// value = 0.d1 d2 d3 ... * 10^Exponent; Digits holds no trailing zeros and is
// empty for zero.
struct TFloatRec
{
    bool Negative = false;
    bool Nan = false;
    bool Inf = false;
    // For example, 123.45 is Digits "12345" with Exponent 3, and 0.05 is "5" with Exponent -1.
    int Exponent = 0;
    TDigits Digits;

    bool IsZero() const { return Digits.empty(); }
};

// to_chars in scientific form with no precision gives the shortest text that reads back as v, such
// as "1.2345e+02" for 123.45. The digits are gathered without the point, and the exponent is
// raised by one to fit the 0.d1d2... form. All later rounding works on these shortest decimal
// digits, not on the binary value.
TFloatRec decompose(double v)
{
    TFloatRec r;
    if (std::isnan(v)) {
        r.Nan = true;
        return r;
    }
    r.Negative = std::signbit(v);
    if (std::isinf(v)) {
        r.Inf = true;
        return r;
    }
    v = std::fabs(v);
    // Zero, including -0, gets an empty digit string and no sign.
    if (v == 0) {
        r.Negative = false;
        return r;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const char *p = buf;
    const char *end = res.ptr;
    while (p < end && *p != 'e') {
        if (*p != '.')
            r.Digits.push_back(*p);
        ++p;
    }
    int e = 0;
    if (p < end)
        e = std::atoi(std::string(p + 1, end).c_str());
    r.Exponent = e + 1;
    // Keeps the no-trailing-zeros rule that IsZero and the rounding below rely on.
    while (!r.Digits.empty() && r.Digits.back() == '0')
        r.Digits.pop_back();
    return r;
}

// Keeps `keep` leading digits, rounding half away from zero.
void roundDigits(TFloatRec &r, int keep)
{
    // When keep is already at least the digit count, there is nothing to round. A negative keep
    // means the whole value lies below the last kept place, so it becomes zero.
    if (r.IsZero() || keep >= int(r.Digits.size()))
        return;
    if (keep < 0) {
        r.Digits.clear();
        r.Exponent = 0;
        return;
    }
    // The first dropped digit alone decides the rounding. Worked example: "995" with Exponent 1
    // (9.95) and keep 2. The '5' rounds up, "99" turns into "00" as the carry runs off the front,
    // '1' is prepended and Exponent becomes 2. The trailing zeros are then removed, leaving "1"
    // with Exponent 2, that is 10.
    const bool up = r.Digits[size_t(keep)] >= '5';
    r.Digits.resize(size_t(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && r.Digits[size_t(i)] == '9') {
            r.Digits[size_t(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++r.Digits[size_t(i)];
        } else {
            r.Digits.prepend('1');
            ++r.Exponent;
        }
    }
    while (!r.Digits.empty() && r.Digits.back() == '0')
        r.Digits.pop_back();
    // With keep 0 and a first digit below 5, nothing is left. The value is zero, and Exponent goes
    // back to 0 as it is for a decomposed zero.
    if (r.Digits.empty())
        r.Exponent = 0;
}

// Turns a number of decimals into a count of significant digits. 123.456 (Exponent 3) at 2
// decimals keeps 5 digits and gives 123.46. 0.004 (Exponent -2) gives keep 0, so its 4 rounds down
// to zero.
void roundToDecimals(TFloatRec &r, int decimals) { roundDigits(r, r.Exponent + decimals); }

// Integer digits ("" for none) and fraction digits (no trailing zeros).
void splitFixed(const TFloatRec &r, QString &intPart, QString &frac)
{
    intPart.clear();
    frac.clear();
    if (r.IsZero())
        return;
    const int n = int(r.Digits.size());
    // Positions past the digits held are zeros: "15" with Exponent 4 gives "1500" and no fraction.
    if (r.Exponent > 0) {
        for (int i = 0; i < r.Exponent; ++i)
            intPart += QLatin1Char(i < n ? r.Digits[size_t(i)] : '0');
        for (int i = r.Exponent; i < n; ++i)
            frac += QLatin1Char(r.Digits[size_t(i)]);
    } else {
        // Below 1, the fraction starts with -Exponent zeros: "5" with Exponent -1 (0.05) gives
        // "05".
        frac = QString(-r.Exponent, u'0');
        for (int i = 0; i < n; ++i)
            frac += QLatin1Char(r.Digits[size_t(i)]);
    }
}

// A separator follows each digit that has a nonzero multiple of three digits to its right, so
// "1234567" with ',' gives "1,234,567". A null separator turns grouping off.
QString groupThousands(const QString &digits, QChar sep)
{
    if (digits.size() <= 3 || sep.isNull())
        return digits;
    QString r;
    r.reserve(digits.size() + digits.size() / 3);
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        r += digits.at(i);
        const qsizetype left = n - 1 - i;
        if (left > 0 && left % 3 == 0)
            r += sep;
    }
    return r;
}

QString specialText(const TFloatRec &r)
{
    if (r.Nan)
        return QStringLiteral("NAN");
    return r.Negative ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Fixed notation with exactly `decimals` decimals; the sign is left out.
QString fixedText(const TFloatRec &rounded, int decimals, bool thousands, const TFormatSettings &fs)
{
    // Expects a value already rounded to `decimals`. An empty integer part becomes "0", and the
    // fraction is padded with zeros to exactly `decimals` digits: 0.5 at 3 decimals gives "0.500".
    QString ip, fp;
    splitFixed(rounded, ip, fp);
    if (ip.isEmpty())
        ip = QStringLiteral("0");
    if (thousands)
        ip = groupThousands(ip, fs.ThousandSeparator);
    if (decimals <= 0)
        return ip;
    if (fp.size() < decimals)
        fp += QString(decimals - fp.size(), u'0');
    return ip + fs.DecimalSeparator + fp.left(decimals);
}

// Fixed notation (sign included) of a value that is a whole number of
// units of its last decimal (12.5 with two decimals, an amount in cents):
// the digits are those of the scaled value and nothing rounds, so the text
// is made without the decimal expansion. False for any other value. The
// scaled value stays below 1E15 (2^50), where doubles a unit of the last
// decimal apart are distinct: the shortest text of v is then these digits.
bool exactFixedText(double v, int decimals, bool thousands, const TFormatSettings &fs, QString &text)
{
    // Worked example: 12.5 at 2 decimals gives m = 1250, so units = 1250 and scale = 100. The
    // integer digits are "12" and the fraction 1250 % 100 = 50, giving "12.50". A value whose
    // scaled form is not whole (such as 1/3), or that does not divide back to itself, returns
    // false and takes the digit path. Only 0..6 decimals are handled here.
    static constexpr double kPow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    if (decimals < 0 || decimals > 6)
        return false;
    const double m = v * kPow10[decimals];
    // The negated comparison also rejects NaN, and the infinities fail the bound.
    if (!(std::fabs(m) < 1e15) || m != std::trunc(m) || m / kPow10[decimals] != v)
        return false;
    const std::uint64_t units = std::uint64_t(std::fabs(m));
    const std::uint64_t scale = std::uint64_t(kPow10[decimals]);
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, units / scale);
    const int n = int(r.ptr - digits);
    const bool group = thousands && n > 3 && !fs.ThousandSeparator.isNull();
    text.clear();
    text.reserve(n + n / 3 + decimals + 2);
    // The sign is written only for a nonzero amount, so -0.0 prints as "0.00".
    if (units != 0 && v < 0)
        text += u'-';
    for (int i = 0; i < n; ++i) {
        text += QLatin1Char(digits[i]);
        const int left = n - 1 - i;
        if (group && left > 0 && left % 3 == 0)
            text += fs.ThousandSeparator;
    }
    if (decimals > 0) {
        text += fs.DecimalSeparator;
        std::uint64_t frac = units % scale;
        char fd[8];
        // The fraction digits are filled from the right, which keeps leading zeros: 0.05 at 2
        // decimals has units 5 and writes "05".
        for (int i = decimals - 1; i >= 0; --i) {
            fd[i] = char('0' + frac % 10);
            frac /= 10;
        }
        text += QLatin1StringView(fd, decimals);
    }
    return true;
}

// e = -5 with no minimum gives "-5"; e = 20 with three digits and plusSign gives "+020".
QString exponentText(int e, int minDigits, bool plusSign)
{
    QString digits = QString::number(std::abs(e));
    if (digits.size() < minDigits)
        digits.prepend(QString(minDigits - digits.size(), u'0'));
    if (e < 0)
        return u'-' + digits;
    return plusSign ? u'+' + digits : digits;
}

// General format: `precision` significant digits, fixed or scientific.
QString generalText(double v, int precision, const TFormatSettings &fs)
{
    TFloatRec r = decompose(v);
    if (r.Nan || r.Inf)
        return specialText(r);
    // Rounding to significant digits can carry into a new leading digit. That raises Exponent
    // before the notation is chosen below.
    roundDigits(r, precision);
    if (r.IsZero())
        return QStringLiteral("0");
    QString out = r.Negative ? QStringLiteral("-") : QString();
    // Scientific form is used when the value needs more integer digits than the precision, or has
    // more than three zeros after the point. With 15 digits, 1E15 (Exponent 16) gives "1E15" and
    // 0.0001 (Exponent -3) gives "0.0001", but 0.00001 (Exponent -4) gives "1E-5".
    if (r.Exponent > precision || r.Exponent < -3) {
        out += QLatin1Char(r.Digits[0]);
        if (r.Digits.size() > 1) {
            out += fs.DecimalSeparator;
            out += QString::fromLatin1(r.Digits.data() + 1, qsizetype(r.Digits.size() - 1));
        }
        out += u'E' + exponentText(r.Exponent - 1, 0, false);
        return out;
    }
    QString ip, fp;
    splitFixed(r, ip, fp);
    out += ip.isEmpty() ? QStringLiteral("0") : ip;
    if (!fp.isEmpty())
        out += fs.DecimalSeparator + fp;
    return out;
}

QString scientificText(double v, int precision, const TFormatSettings &fs)
{
    TFloatRec r = decompose(v);
    if (r.Nan || r.Inf)
        return specialText(r);
    roundDigits(r, precision);
    QString out = (r.Negative && !r.IsZero()) ? QStringLiteral("-") : QString();
    std::string d(r.Digits.data(), r.Digits.size());
    const int exp = r.IsZero() ? 0 : r.Exponent - 1;
    // The mantissa always has exactly `precision` digits, padded with zeros, and the exponent has
    // at least three digits and a sign. 1234.5 at 4 digits rounds "12345" to "1235" and gives
    // "1.235E+003"; zero gives "0.000E+000".
    if (int(d.size()) < precision)
        d.append(size_t(precision - int(d.size())), '0');
    out += QLatin1Char(d[0]);
    if (precision > 1)
        out += fs.DecimalSeparator + QString::fromLatin1(d.data() + 1, precision - 1);
    out += u'E' + exponentText(exp, 3, true);
    return out;
}

QString currencyText(double v, int decimals, const TFormatSettings &fs)
{
    TFloatRec r = decompose(v);
    if (r.Nan || r.Inf)
        return specialText(r);
    // Rounded first, so a value that becomes zero (such as -0.001 at 2 decimals) takes the
    // positive form with no sign.
    roundToDecimals(r, decimals);
    const QString num = fixedText(r, decimals, true, fs);
    const QString &c = fs.CurrencyString;
    if (!r.Negative || r.IsZero()) {
        // The cases match the CurrencyFormat templates in FromLocale; any other value puts the
        // symbol straight before the number.
        switch (fs.CurrencyFormat) {
        case 1: return num + c;
        case 2: return c + u' ' + num;
        case 3: return num + u' ' + c;
        default: return c + num;
        }
    }
    // The cases match the 16 negative templates in FromLocale. Case 0 and any out-of-range value
    // give "(symbol number)".
    switch (fs.NegCurrFormat) {
    case 1: return u'-' + c + num;
    case 2: return c + u'-' + num;
    case 3: return c + num + u'-';
    case 4: return u'(' + num + c + u')';
    case 5: return u'-' + num + c;
    case 6: return num + u'-' + c;
    case 7: return num + c + u'-';
    case 8: return u'-' + num + u' ' + c;
    case 9: return u'-' + c + u' ' + num;
    case 10: return num + u' ' + c + u'-';
    case 11: return c + u' ' + num + u'-';
    case 12: return c + u' ' + u'-' + num;
    case 13: return num + u'-' + u' ' + c;
    case 14: return u'(' + c + u' ' + num + u')';
    case 15: return u'(' + num + u' ' + c + u')';
    default: return u'(' + c + num + u')';
    }
}

} // namespace

// General format with 15 significant digits and the given separators.
QString FloatToStr(double Value, const TFormatSettings &Settings) { return generalText(Value, 15, Settings); }
QString FloatToStr(double Value) { return FloatToStr(Value, frxFormatSettings()); }
QString frxFloatToInvariantStr(double Value)
{
    // The same text as the general format with "." (15 significant digits,
    // fixed notation for exponents -5 < e < 15), by the C library's "%.15g"
    // on a fixed format string: stored files write many numbers.
    if (Value == 0)
        return QStringLiteral("0");
    // NaN and the infinities get the same text that specialText gives.
    if (!std::isfinite(Value))
        return std::isnan(Value) ? QStringLiteral("NAN") : (Value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF"));
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.15g", Value);
    const char *e = static_cast<const char *>(std::memchr(buf, 'e', size_t(n)));
    if (!e)
        return QString::fromLatin1(buf, n);
    // 1.5e+20 -> 1.5E20, 1e-05 -> 1E-5
    QString out = QString::fromLatin1(buf, e - buf);
    out += u'E';
    const char *p = e + 1;
    if (*p == '-')
        out += u'-';
    if (*p == '-' || *p == '+')
        ++p;
    // Leading zeros of the exponent are skipped, but its last digit is always kept.
    while (*p == '0' && p[1])
        ++p;
    out += QLatin1StringView(p);
    return out;
}

// ---- Format -------------------------------------------------------------------

namespace {

[[noreturn]] void invalidFormat(const QString &fmt)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(fmt));
}

[[noreturn]] void noArgument(const QString &fmt)
{
    throw EConvertError(QStringLiteral("No argument for format '%1'").arg(fmt));
}

QString hexText(quint64 v, bool upper = true)
{
    QString s = QString::number(v, 16);
    return upper ? s.toUpper() : s;
}

QString padDigits(QString digits, int minDigits)
{
    if (digits.size() < minDigits)
        digits.prepend(QString(minDigits - digits.size(), u'0'));
    return digits;
}

} // namespace

// Walks the pattern once. Literal runs are copied. Each "%" spec takes the next argument, or the
// one its index names, checks the argument's kind against the type and pads the text to the width.
// A wrong kind or an unknown type raises EConvertError through invalidFormat; running out of
// arguments raises it through noArgument.
QString Format(const QString &Fmt, std::span<const TfrxFormatArg> Args, const TFormatSettings &fs)
{
    QString out;
    out.reserve(Fmt.size() + 16);
    const qsizetype n = Fmt.size();
    size_t argIndex = 0;

    // Raises instead of reading past the end. argIndex moves on, so specs without an index take
    // the arguments in turn.
    auto nextArg = [&]() -> const TfrxFormatArg & {
        if (argIndex >= Args.size())
            noArgument(Fmt);
        return Args[argIndex++];
    };
    // Digits, capped; or "*" for the next argument (an integer).
    auto readNumber = [&](qsizetype &i, int cap, bool &present) -> int {
        // A "*" takes an integer argument clamped to 0..cap, so a negative width counts as 0.
        // Digits accumulate under a ceiling of 2^40, so a long run cannot overflow before the cap
        // is applied.
        present = false;
        if (i < n && Fmt.at(i) == u'*') {
            ++i;
            present = true;
            const TfrxFormatArg &a = nextArg();
            if (a.kind() != TfrxFormatArg::Int32 && a.kind() != TfrxFormatArg::Int64)
                invalidFormat(Fmt);
            return int(std::clamp<qint64>(a.toInt(), 0, cap));
        }
        qint64 v = 0;
        while (i < n && Fmt.at(i).isDigit() && Fmt.at(i).unicode() < 128) {
            present = true;
            v = std::min<qint64>(v * 10 + (Fmt.at(i).unicode() - u'0'), qint64(1) << 40);
            ++i;
        }
        return int(std::min<qint64>(v, cap));
    };

    for (qsizetype i = 0; i < n;) {
        const QChar c = Fmt.at(i);
        if (c != u'%') {
            qsizetype j = i;
            while (j < n && Fmt.at(j) != u'%')
                ++j;
            out += QStringView(Fmt).mid(i, j - i);
            i = j;
            continue;
        }
        ++i;
        // A "%" at the very end has no type and is an error.
        if (i >= n)
            invalidFormat(Fmt);
        if (Fmt.at(i) == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // [index ":"] ["-"] [width] ["." precision] type
        bool present = false;
        bool left = false;
        int width = 0;
        int precision = -1;
        {
            // An index is digits followed by ':'. Without the colon, `j` is dropped and the same
            // digits are read again below as the width. Arguments after an indexed spec continue
            // from that index, so "%1:s %s" uses argument 1 and then argument 2.
            qsizetype j = i;
            if (j < n && Fmt.at(j) != u'*') {
                qint64 v = 0;
                bool digits = false;
                while (j < n && Fmt.at(j).unicode() >= u'0' && Fmt.at(j).unicode() <= u'9') {
                    v = std::min<qint64>(v * 10 + (Fmt.at(j).unicode() - u'0'), qint64(1) << 40);
                    ++j;
                    digits = true;
                }
                if (digits && j < n && Fmt.at(j) == u':') {
                    if (v >= qint64(Args.size()))
                        noArgument(Fmt);
                    argIndex = size_t(v);
                    i = j + 1;
                }
            }
        }
        if (i < n && Fmt.at(i) == u'-') {
            left = true;
            ++i;
        }
        width = readNumber(i, frxMaxFormatWidth, present);
        if (i < n && Fmt.at(i) == u'.') {
            ++i;
            precision = readNumber(i, frxMaxFormatPrecision, present);
        }
        if (i >= n)
            invalidFormat(Fmt);
        // Type letters are case-insensitive.
        const char16_t type = QChar::toLower(Fmt.at(i).unicode());
        ++i;

        QString text;
        switch (type) {
        case u'd':
        case u'u':
        case u'x': {
            const TfrxFormatArg &a = nextArg();
            if (a.kind() != TfrxFormatArg::Int32 && a.kind() != TfrxFormatArg::Int64)
                invalidFormat(Fmt);
            const qint64 v = a.toInt();
            const int minDigits = precision < 0 ? 0 : precision;
            if (type == u'd') {
                // The magnitude is negated in unsigned arithmetic, which is defined even for the
                // smallest qint64. Precision is a minimum digit count: "%.3d" of -5 gives "-005".
                const quint64 mag = v < 0 ? quint64(0) - quint64(v) : quint64(v);
                text = padDigits(QString::number(mag), minDigits);
                if (v < 0)
                    text.prepend(u'-');
            } else {
                quint64 u = quint64(v);
                // An Int32 argument is cut to 32 bits, so -1 prints as 4294967295 with "u" and as
                // FFFFFFFF with "x". An Int64 -1 keeps all 64 bits.
                if (a.kind() == TfrxFormatArg::Int32)
                    u &= 0xFFFFFFFFull;
                text = padDigits(type == u'u' ? QString::number(u) : hexText(u), minDigits);
            }
            break;
        }
        case u'e':
        case u'f':
        case u'g':
        case u'n':
        case u'm': {
            const TfrxFormatArg &a = nextArg();
            if (a.kind() != TfrxFormatArg::Float && a.kind() != TfrxFormatArg::Currency)
                invalidFormat(Fmt);
            const double v = a.toFloat();
            if (type == u'e' || type == u'g') {
                // For e and g, precision counts significant digits: 15 by default, otherwise
                // clamped to 1..frxMaxFloatDigits.
                int p = precision < 0 ? 15 : std::clamp(precision, 1, frxMaxFloatDigits);
                text = type == u'e' ? scientificText(v, p, fs) : generalText(v, p, fs);
            } else {
                // For f, n and m, precision counts decimals: 2 by default, or the settings'
                // currency decimals for m. Only n groups thousands.
                int decimals = precision < 0 ? (type == u'm' ? fs.CurrencyDecimals : 2) : precision;
                decimals = std::clamp(decimals, 0, frxMaxFloatDigits);
                TFloatRec r;
                // The checks run in order. First comes the exact path, for f and n only. Next NaN
                // and infinity, then currency. Values with more integer digits than
                // frxMaxFloatDigits fall back to general format, and everything else is rounded on
                // its digits. The decomposition, assigned inside the condition, is made only when
                // the exact path fails.
                if (type != u'm' && exactFixedText(v, decimals, type == u'n', fs, text)) {
                    // made without expanding the value
                } else if ((r = decompose(v)).Nan || r.Inf) {
                    text = specialText(r);
                } else if (type == u'm') {
                    text = currencyText(v, decimals, fs);
                } else if (!r.IsZero() && r.Exponent > frxMaxFloatDigits) {
                    text = generalText(v, 15, fs);
                } else {
                    roundToDecimals(r, decimals);
                    text = fixedText(r, decimals, type == u'n', fs);
                    // The minus is added only when the rounded value is nonzero, so -0.001 at 2
                    // decimals gives "0.00".
                    if (r.Negative && !r.IsZero())
                        text.prepend(u'-');
                }
            }
            break;
        }
        case u's': {
            const TfrxFormatArg &a = nextArg();
            if (a.kind() != TfrxFormatArg::String)
                invalidFormat(Fmt);
            text = a.toString();
            // For s, precision is a maximum length.
            if (precision >= 0 && text.size() > precision)
                text.truncate(precision);
            break;
        }
        case u'p': {
            const TfrxFormatArg &a = nextArg();
            if (a.kind() != TfrxFormatArg::Pointer)
                invalidFormat(Fmt);
            // The hex text is padded to two digits per byte of a pointer, which is 16 digits on a
            // 64-bit build.
            text = padDigits(hexText(quint64(reinterpret_cast<quintptr>(a.toPointer()))),
                             int(sizeof(void *) * 2));
            break;
        }
        default:
            invalidFormat(Fmt);
        }
        // Width is a minimum: the text is padded with spaces, on the right when "-" was given, and
        // never cut.
        if (text.size() < width) {
            const QString pad(width - text.size(), u' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

// Both list overloads use the process-wide settings.
QString Format(const QString &Fmt, std::initializer_list<TfrxFormatArg> Args)
{
    return Format(Fmt, std::span<const TfrxFormatArg>(Args.begin(), Args.size()), frxFormatSettings());
}

QString Format(const QString &Fmt, const QList<TfrxFormatArg> &Args)
{
    return Format(Fmt, std::span<const TfrxFormatArg>(Args.constData(), size_t(Args.size())),
                  frxFormatSettings());
}

// ---- FormatFloat --------------------------------------------------------------

namespace {

// Splits the pattern into sections at ";" outside quotes.
QList<QStringView> floatSections(QStringView fmt)
{
    // "0.00;(0.00);'zero'" gives three sections. A ";" inside quotes does not split, and each kind
    // of quote is closed only by the same kind. An open quote at the end raises. Empty sections
    // are kept, because FormatFloat reads an empty section as "use the first".
    QList<QStringView> r;
    qsizetype start = 0;
    QChar quote;
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            r.append(fmt.mid(start, i - start));
            start = i + 1;
        }
    }
    if (!quote.isNull())
        throw EConvertError(QStringLiteral("Format '%1' has an unterminated quoted text").arg(fmt));
    r.append(fmt.mid(start));
    return r;
}

struct TFloatPattern
{
    int IntPlaceholders = 0;   // "0" and "#" before the decimal point
    int MinIntDigits = 0;      // placeholders from the first "0" to the point
    int MaxDecimals = 0;       // placeholders after the point
    int MinDecimals = 0;       // up to the last "0" after the point
    bool HasPoint = false;
    bool Thousands = false;
    bool Scientific = false;
};

bool isExponentAt(QStringView s, qsizetype i)
{
    return i + 1 < s.size() && (s.at(i) == u'E' || s.at(i) == u'e') &&
           (s.at(i + 1) == u'+' || s.at(i + 1) == u'-');
}

// "#,##0.0#" gives IntPlaceholders 4, MinIntDigits 1, MaxDecimals 2, MinDecimals 1 and Thousands
// set.
TFloatPattern analyse(QStringView s)
{
    TFloatPattern p;
    bool firstZeroSeen = false;
    QChar quote;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'0' || c == u'#') {
            if (!p.HasPoint) {
                ++p.IntPlaceholders;
                if (c == u'0')
                    firstZeroSeen = true;
                // Once the first '0' has been seen, every later placeholder counts, so "#0#" needs
                // two integer digits.
                if (firstZeroSeen)
                    ++p.MinIntDigits;
            } else {
                ++p.MaxDecimals;
                // MinDecimals runs up to the last '0', so "0.#0" needs two decimals.
                if (c == u'0')
                    p.MinDecimals = p.MaxDecimals;
            }
        } else if (c == u'.') {
            p.HasPoint = true;
        } else if (c == u',') {
            // A comma after the point is ignored.
            if (!p.HasPoint)
                p.Thousands = true;
        } else if (isExponentAt(s, i) && (p.IntPlaceholders + p.MaxDecimals) > 0) {
            // An E+ or E- counts only after a placeholder. The scan stops there, so the zeros of
            // the exponent are not taken as digit placeholders.
            p.Scientific = true;
            break;
        }
    }
    // Decimals are capped at frxMaxFloatDigits, and MinDecimals follows the cap.
    p.MaxDecimals = std::min(p.MaxDecimals, frxMaxFloatDigits);
    p.MinDecimals = std::min(p.MinDecimals, p.MaxDecimals);
    return p;
}

// Writes the section with the digits of |value|.
QString applySection(QStringView s, const TFloatPattern &p, const TFloatRec &value, bool minus,
                     const TFormatSettings &fs)
{
    QString intDigits, fracDigits;
    TFloatRec r = value;
    int exponent = 0;
    // Worked example: "0.00E+00" with 1234.5. The value is rounded to 3 significant digits, "123"
    // with Exponent 4. Exponent is then set to IntPlaceholders (1), giving one integer digit and
    // "23" as the fraction. The written exponent is 4 - 1 = 3, so the text is "1.23E+03".
    if (p.Scientific) {
        // As many significant digits as there are placeholders; the first
        // IntPlaceholders of them go before the point.
        roundDigits(r, std::max(1, p.IntPlaceholders + p.MaxDecimals));
        if (!r.IsZero()) {
            exponent = r.Exponent - p.IntPlaceholders;
            r.Exponent = p.IntPlaceholders;
        }
    } else {
        roundToDecimals(r, p.MaxDecimals);
    }
    splitFixed(r, intDigits, fracDigits);
    // Leading zeros fill the integer part up to MinIntDigits, so 5 under "000" gives "005".
    if (intDigits.size() < p.MinIntDigits)
        intDigits.prepend(QString(p.MinIntDigits - intDigits.size(), u'0'));
    if (fracDigits.size() > p.MaxDecimals)
        fracDigits.truncate(p.MaxDecimals);
    // Trailing zeros beyond MinDecimals are dropped, then the fraction is padded back up to
    // MinDecimals: 2.5 under "0.00#" gives "2.50".
    while (fracDigits.size() > p.MinDecimals && fracDigits.endsWith(u'0'))
        fracDigits.chop(1);
    if (fracDigits.size() < p.MinDecimals)
        fracDigits += QString(p.MinDecimals - fracDigits.size(), u'0');

    QString out;
    out.reserve(s.size() + intDigits.size() + intDigits.size() / 3 + 8);
    if (minus)
        out += u'-';
    const qsizetype nInt = intDigits.size();
    // `extra` is negative when there are more placeholders than digits; the leading placeholders
    // then write nothing.
    const qsizetype extra = nInt - p.IntPlaceholders; // digits beyond the placeholders
    int intPh = 0;     // integer placeholders written so far
    int fracPh = 0;    // fraction placeholders written so far
    bool afterPoint = false;
    QChar quote;
    // The group separator is placed by the digit's position from the right of the whole integer
    // part. So 1234567 under "#,##0" gives "1,234,567", though the pattern shows only one comma.
    auto writeIntDigit = [&](qsizetype idx) {
        out += intDigits.at(idx);
        const qsizetype left = nInt - 1 - idx;
        if (p.Thousands && left > 0 && left % 3 == 0)
            out += fs.ThousandSeparator;
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if ((c == u'0' || c == u'#') && !afterPoint) {
            if (intPh == 0)
                for (qsizetype k = 0; k < extra; ++k)
                    writeIntDigit(k);
            const qsizetype idx = intPh + extra;
            if (idx >= 0 && idx < nInt)
                writeIntDigit(idx);
            ++intPh;
        } else if ((c == u'0' || c == u'#') && afterPoint) {
            if (fracPh < fracDigits.size())
                out += fracDigits.at(fracPh);
            ++fracPh;
        } else if (c == u'.') {
            if (!afterPoint) {
                // With no integer placeholders, as in ".00", all integer digits are written at the
                // point.
                if (p.IntPlaceholders == 0)
                    for (qsizetype k = 0; k < nInt; ++k)
                        writeIntDigit(k);
                afterPoint = true;
                // The separator is written only when fraction digits remain, so 3 under "0.##"
                // gives "3".
                if (!fracDigits.isEmpty())
                    out += fs.DecimalSeparator;
            }
        } else if (c == u',') {
            // grouping marker, not written
        } else if (p.Scientific && isExponentAt(s, i)) {
            // A '+' forces a sign on a positive exponent; a '-' writes only the minus of a
            // negative one. The count of zeros after the sign sets the minimum number of exponent
            // digits, clamped to 1..4.
            out += c;
            const bool plus = s.at(i + 1) == u'+';
            i += 2;
            int zeros = 0;
            while (i < s.size() && s.at(i) == u'0') {
                ++zeros;
                ++i;
            }
            // Steps back once because the loop's ++i then moves past the last zero.
            --i;
            out += exponentText(exponent, std::clamp(zeros, 1, 4), plus);
        } else {
            // Any other character, letters included, is written as it stands.
            out += c;
        }
    }
    return out;
}

} // namespace

// Exponent above 18 means the value is 1E18 or more; such values, and an empty pattern, fall back
// to FloatToStr.
QString FormatFloat(const QString &Fmt, double Value, const TFormatSettings &fs)
{
    TFloatRec value = decompose(Value);
    if (value.Nan || value.Inf)
        return specialText(value);
    if (Fmt.isEmpty() || (!value.IsZero() && value.Exponent > 18))
        return FloatToStr(Value, fs);
    const QList<QStringView> sections = floatSections(Fmt);
    if (sections.size() > 3)
        throw EConvertError(QStringLiteral("Format '%1' has more than three sections").arg(Fmt));

    // A negative value uses the second section when there is one. An empty chosen section falls
    // back to the first.
    int index = (value.Negative && sections.size() > 1) ? 1 : 0;
    if (index < sections.size() && sections[index].isEmpty())
        index = 0;
    QStringView section = sections[index];
    TFloatPattern p = analyse(section);

    // A value that rounds to zero under its section is zero.
    TFloatRec probe = value;
    // The value is rounded the way its section would write it. If nothing is left, the third
    // section is used when it exists and is not empty, otherwise the first, and no sign is
    // written. For example, -0.01 under "0.0;(0.0);'nil'" gives "nil".
    if (p.Scientific)
        roundDigits(probe, std::max(1, p.IntPlaceholders + p.MaxDecimals));
    else
        roundToDecimals(probe, p.MaxDecimals);
    if (probe.IsZero()) {
        value = TFloatRec();
        if (sections.size() > 2 && !sections[2].isEmpty()) {
            section = sections[2];
            p = analyse(section);
        } else if (index != 0) {
            section = sections[0];
            p = analyse(section);
        }
        return applySection(section, p, value, false, fs);
    }
    // The first section writes the sign itself; the negative section does not.
    const bool minus = value.Negative && index == 0;
    // -5 gives "(5)" under "0;(0)" and "-5" under "0".
    return applySection(section, p, value, minus, fs);
}

QString FormatFloat(const QString &Fmt, double Value) { return FormatFloat(Fmt, Value, frxFormatSettings()); }

// ---- Dates --------------------------------------------------------------------

namespace {

// A TDateTime counts days, with the time of day as the fraction. Day 0 is the day at day number
// kDateDelta.
constexpr qint64 kMSecsPerDay = 86400000;
// Days from 0001-01-01 (day 1) to 1899-12-30.
constexpr qint64 kDateDelta = 693594;

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Day number (1 = 0001-01-01) to year, month, day.
void civilFromDays(qint64 dayNumber, int &y, int &m, int &d)
{
    // Algorithm on the 400-year cycle, from 0000-03-01.
    qint64 z = dayNumber + 305; // days since 0000-03-01
    // Shifting the start of the year to March 1 puts the leap day at the end of the year. A
    // 400-year era of 146097 days can then be split into years and months by plain integer
    // division, and `era` rounds down for negative z. Day 1 gives z = 306, which works out to year
    // 1, month 1, day 1.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// The inverse of civilFromDays. January and February count as the end of the previous year, and
// 0001-01-01 gives 1.
qint64 daysFromCivil(int y, int m, int d)
{
    y -= m <= 2 ? 1 : 0;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 305;
}

} // namespace

// Only years 1..9999 and real days of the month pass. The result is the day number minus
// kDateDelta, so the base day is 0 and the day before it is -1.
bool TryEncodeDate(int Year, int Month, int Day, TDateTime &Result)
{
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > daysInMonth(Year, Month))
        return false;
    Result = double(daysFromCivil(Year, Month, Day) - kDateDelta);
    return true;
}

TDateTime EncodeDate(int Year, int Month, int Day)
{
    TDateTime r = 0;
    if (!TryEncodeDate(Year, Month, Day, r))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return r;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec)
{
    if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    // A fraction of a day: 12:00 gives 0.5, 06:00 gives 0.25.
    return double(((qint64(Hour) * 60 + Min) * 60 + Sec) * 1000 + MSec) / double(kMSecsPerDay);
}

void DecodeDateTime(TDateTime Value, int &Year, int &Month, int &Day, int &Hour, int &Min, int &Sec,
                    int &MSec, int &DayOfWeek)
{
    // 0001-01-01 is -693593 (its times of day down to -693593.999...: the
    // fraction of a negative value is the time); 9999-12-31 ends below 2958466.
    if (!std::isfinite(Value) || Value <= -693594.0 || Value >= 2958466.0)
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    // The value is first rounded to whole milliseconds. Days are cut toward zero, and the time
    // comes from the absolute remainder, so the fraction is the time of day whatever the sign.
    // -1.25 gives ms -108000000, days -1 and time 21600000: the day before the base day at 06:00.
    const qint64 ms = std::llround(Value * double(kMSecsPerDay));
    qint64 days = ms / kMSecsPerDay; // toward zero: the fraction is the time of day
    qint64 time = std::llabs(ms) % kMSecsPerDay;
    // Rounding to milliseconds can push a value just inside the bounds to a day outside 1..9999.
    if (days + kDateDelta < 1 || days + kDateDelta > 3652059) // rounded out of 0001-01-01 .. 9999-12-31
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    const qint64 dayNumber = days + kDateDelta;
    civilFromDays(dayNumber, Year, Month, Day);
    // Gives 1 = Sunday .. 7 = Saturday; day 7, for example, gives 1.
    DayOfWeek = int(dayNumber % 7) + 1; // day 1 (0001-01-01) was a Monday: 2
    Hour = int(time / 3600000);
    Min = int(time / 60000 % 60);
    Sec = int(time / 1000 % 60);
    MSec = int(time % 1000);
}

namespace {

struct TDecoded
{
    // Fields as DecodeDateTime gives them; DayOfWeek is 1 = Sunday.
    int Year, Month, Day, Hour, Min, Sec, MSec, DayOfWeek;
    bool HasTime;
};

// number(5, 2) gives "05"; a minDigits of 1 adds no padding.
QString number(int v, int minDigits)
{
    return padDigits(QString::number(v), minDigits);
}

// Scans forward from i for the first unquoted "a" (an am/pm specifier means
// a 12-hour clock) or the next hour.
bool twelveHourAhead(QStringView f, qsizetype i)
{
    // Only the first unquoted 'a' or 'h' after the hour decides. Another hour first means 24-hour,
    // and so does an 'a' that starts none of "am/pm", "a/p" or "ampm".
    bool quoted = false;
    QChar q;
    for (; i < f.size(); ++i) {
        const QChar c = f.at(i);
        if (quoted) {
            if (c == q)
                quoted = false;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quoted = true;
            q = c;
        } else if (c == u'a' || c == u'A') {
            const QStringView rest = f.mid(i);
            return rest.startsWith(u"am/pm", Qt::CaseInsensitive) || rest.startsWith(u"a/p", Qt::CaseInsensitive) ||
                   rest.startsWith(u"ampm", Qt::CaseInsensitive);
        } else if (c == u'h' || c == u'H') {
            return false;
        }
    }
    return false;
}

void appendDateTime(QString &out, QStringView f, const TDecoded &t, const TFormatSettings &fs, int depth)
{
    // Patterns from the settings are nested at most two levels deep. Beyond that nothing is
    // written, so a settings pattern that contains "c" or "ddddd" cannot recurse without end.
    if (depth > 2)
        return; // a locale pattern that refers to itself
    QChar lastToken = u' ';
    bool use12 = false;
    const qsizetype n = f.size();
    qsizetype i = 0;
    auto count = [&](QChar c) {
        qsizetype j = i;
        while (j < n && QChar::toUpper(f.at(j).unicode()) == QChar::toUpper(c.unicode()))
            ++j;
        const int k = int(j - i);
        i = j;
        return k;
    };
    while (i < n) {
        const QChar starter = f.at(i);
        QChar token = QChar(QChar::toUpper(starter.unicode()));
        if (token.isLetter() && token.unicode() < 128) {
            // An M right after an hour token means minutes. Only ASCII letters change lastToken,
            // so the separator in between does not count. "hh:mm" gives hour and minute; "mm/dd"
            // gives month and day.
            if (token == u'M' && lastToken == u'H')
                token = u'N';
            lastToken = token;
        }
        switch (token.unicode()) {
        case u'Y': {
            const int k = count(starter);
            // A run of up to two y's writes the year mod 100 in two digits; a longer run writes
            // all four.
            out += k <= 2 ? number(t.Year % 100, 2) : number(t.Year, 4);
            break;
        }
        case u'M': {
            const int k = count(starter);
            // "m" writes the month unpadded, "mm" in two digits, "mmm" as the short name and any
            // longer run as the long name.
            if (k <= 2)
                out += number(t.Month, k);
            else if (k == 3)
                out += fs.ShortMonthNames[t.Month - 1];
            else
                out += fs.LongMonthNames[t.Month - 1];
            break;
        }
        case u'D': {
            const int k = count(starter);
            switch (k) {
            case 1:
            case 2: out += number(t.Day, k); break;
            // Day names are indexed from Sunday at 0, by DayOfWeek - 1.
            case 3: out += fs.ShortDayNames[t.DayOfWeek - 1]; break;
            case 4: out += fs.LongDayNames[t.DayOfWeek - 1]; break;
            case 5: appendDateTime(out, fs.ShortDateFormat, t, fs, depth + 1); break;
            default: appendDateTime(out, fs.LongDateFormat, t, fs, depth + 1); break;
            }
            break;
        }
        case u'H': {
            // Runs longer than two are consumed whole but still write two digits.
            const int k = std::min(count(starter), 2);
            // On a 12-hour clock, 0 and 12 both write 12 and 13 writes 1.
            use12 = twelveHourAhead(f, i);
            int h = t.Hour;
            if (use12) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += number(h, k);
            break;
        }
        case u'N': {
            const int k = std::min(count(starter), 2);
            out += number(t.Min, k);
            break;
        }
        case u'S': {
            const int k = std::min(count(starter), 2);
            out += number(t.Sec, k);
            break;
        }
        case u'Z': {
            const int k = count(starter);
            // "z" and "zz" write the milliseconds unpadded; longer runs write three digits.
            out += number(t.MSec, k <= 2 ? 1 : 3);
            break;
        }
        case u'T': {
            const int k = count(starter);
            appendDateTime(out, k == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, t, fs, depth + 1);
            break;
        }
        // "c" writes the short date, and adds the long time only when HasTime is set.
        case u'C': {
            count(starter);
            appendDateTime(out, fs.ShortDateFormat, t, fs, depth + 1);
            if (t.HasTime) {
                out += u' ';
                appendDateTime(out, fs.LongTimeFormat, t, fs, depth + 1);
            }
            break;
        }
        case u'A': {
            const QStringView rest = f.mid(i);
            const bool pm = t.Hour >= 12;
            // "am/pm" and "a/p" copy the letters of the pattern itself, keeping their case:
            // "AM/PM" after noon writes "PM". "ampm" writes the settings' strings. An 'a' that
            // starts none of these is written as it stands.
            if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
                out += pm ? rest.mid(3, 2) : rest.mid(0, 2);
                i += 5;
            } else if (rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
                out += pm ? rest.mid(2, 1) : rest.mid(0, 1);
                i += 3;
            } else if (rest.startsWith(u"ampm", Qt::CaseInsensitive)) {
                out += pm ? fs.TimePMString : fs.TimeAMString;
                i += 4;
            } else {
                out += starter;
                ++i;
            }
            break;
        }
        // The separators in the output come from the settings, whatever the pattern holds.
        case u'/':
            out += fs.DateSeparator;
            ++i;
            break;
        case u':':
            out += fs.TimeSeparator;
            ++i;
            break;
        case u'"':
        case u'\'': {
            // Quoted text is copied without its quotes; a missing closing quote raises.
            const qsizetype close = f.indexOf(starter, i + 1);
            if (close < 0)
                throw EConvertError(QStringLiteral("Format '%1' has an unterminated quoted text").arg(f));
            out += f.mid(i + 1, close - i - 1);
            i = close + 1;
            break;
        }
        // Anything else, unknown letters included, is copied as it stands.
        default:
            out += starter;
            ++i;
        }
    }
}

} // namespace

QString FormatDateTime(const QString &Fmt, TDateTime DateTime, const TFormatSettings &fs)
{
    TDecoded t{};
    DecodeDateTime(DateTime, t.Year, t.Month, t.Day, t.Hour, t.Min, t.Sec, t.MSec, t.DayOfWeek);
    // "c" leaves out a time of day below one second.
    t.HasTime = t.Hour != 0 || t.Min != 0 || t.Sec != 0;
    QString out;
    out.reserve(Fmt.size() + 16);
    // DecodeDateTime raises for values outside years 1..9999. An empty pattern means "c".
    appendDateTime(out, Fmt.isEmpty() ? QStringView(u"c") : QStringView(Fmt), t, fs, 0);
    return out;
}

QString FormatDateTime(const QString &Fmt, TDateTime DateTime)
{
    return FormatDateTime(Fmt, DateTime, frxFormatSettings());
}

// ---- reading dates and times ------------------------------------------------

namespace {

// Reads 1..maxDigits ASCII digits. It fails when there are none, or when a digit follows the last
// one read, so "12345" is not read as 1234 followed by 5.
bool readNumber(QStringView s, qsizetype &i, int &value, int maxDigits)
{
    const qsizetype start = i;
    qint64 v = 0;
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128 && i - start < maxDigits) {
        v = v * 10 + (s[i].unicode() - u'0');
        ++i;
    }
    if (i == start || (i < s.size() && s[i].isDigit()))
        return false;
    value = int(v);
    return true;
}

// The settings' separator, '/', '-' and '.' are all accepted.
bool isDateSeparator(QChar c, const TFormatSettings &fs)
{
    return c == fs.DateSeparator || c == u'/' || c == u'-' || c == u'.';
}

// The order of day, month and year in the short date pattern ("dmy", "mdy", "ymd" ...).
QString dateOrder(const QString &pattern)
{
    // "dd.mm.yyyy" gives "dmy" and "yyyy-mm-dd" gives "ymd". A pattern that lacks any of the three
    // letters gives "mdy".
    QString order;
    for (QChar c : pattern) {
        const QChar l = c.toLower();
        if ((l == u'd' || l == u'm' || l == u'y') && !order.contains(l))
            order.append(l);
    }
    return order.size() == 3 ? order : QStringLiteral("mdy");
}

// A date at s[i..]; i moves past it.
bool scanDate(QStringView s, qsizetype &i, TDateTime &value, const TFormatSettings &fs)
{
    int parts[3];
    int digits[3];
    int n = 0;
    // Reads up to three numbers of up to four digits each. A separator ends the date unless a
    // digit follows it, so "1.2." stops before the last dot.
    for (;;) {
        const qsizetype start = i;
        if (!readNumber(s, i, parts[n], 4))
            return false;
        digits[n] = int(i - start);
        ++n;
        if (n == 3 || i >= s.size() || !isDateSeparator(s[i], fs) || i + 1 >= s.size() || !s[i + 1].isDigit())
            break;
        ++i;
    }
    // A single number is not a date; this is how "10:30" fails here and is then read as a time.
    if (n < 2)
        return false;
    const QString order = dateOrder(fs.ShortDateFormat);
    int day = 0, month = 0, year = 0;
    bool yearGiven = false;
    int yearDigits = 4;
    if (n == 3) {
        for (int k = 0; k < 3; ++k) {
            const QChar o = order[k];
            if (o == u'd')
                day = parts[k];
            else if (o == u'm')
                month = parts[k];
            else {
                year = parts[k];
                // Counts digits as typed, so "05" is a two-digit year and "0005" is year 5.
                yearDigits = digits[k];
                yearGiven = true;
            }
        }
    } else {
        // Day and month in their order in the pattern.
        const qsizetype di = order.indexOf(u'd'), mi = order.indexOf(u'm');
        // With two numbers, day and month follow their order in the pattern and the year is the
        // current year.
        day = di < mi ? parts[0] : parts[1];
        month = di < mi ? parts[1] : parts[0];
    }
    const int thisYear = QDate::currentDate().year();
    if (!yearGiven) {
        year = thisYear;
    } else if (yearDigits <= 2) {
        // A year of one or two digits is put into the current century. It is then moved back a
        // century if that lands more than 50 years after the current year, or forward a century if
        // it lands more than 50 years before.
        year += thisYear / 100 * 100;
        if (year > thisYear + 50)
            year -= 100;
        else if (year < thisYear - 50)
            year += 100;
    }
    // Fails for a month or day outside the calendar, such as 31.02.
    return TryEncodeDate(year, month, day, value);
}

bool matchText(QStringView s, qsizetype &i, const QString &t)
{
    // A case-insensitive prefix test. An empty t never matches, so an empty AM or PM string in the
    // settings does not match everything.
    if (t.isEmpty() || !s.mid(i).startsWith(t, Qt::CaseInsensitive))
        return false;
    i += t.size();
    return true;
}

// A time at s[i..]; i moves past it.
bool scanTime(QStringView s, qsizetype &i, TDateTime &value, const TFormatSettings &fs)
{
    int h = 0, m = 0, sec = 0, ms = 0;
    // Accepts h, h:m, h:m:s or h:m:s.f, with at most two digits per part and three for
    // milliseconds. ':' is accepted as well as the settings' separator.
    auto sep = [&](qsizetype k) { return k < s.size() && (s[k] == fs.TimeSeparator || s[k] == u':'); };
    if (!readNumber(s, i, h, 2))
        return false;
    if (sep(i)) {
        ++i;
        if (!readNumber(s, i, m, 2))
            return false;
        if (sep(i)) {
            ++i;
            if (!readNumber(s, i, sec, 2))
                return false;
            // The fraction is read only when a digit follows the point; otherwise the point is
            // left in place for the caller.
            if (i < s.size() && (s[i] == u'.' || s[i] == fs.DecimalSeparator) && i + 1 < s.size() && s[i + 1].isDigit()) {
                ++i;
                if (!readNumber(s, i, ms, 3))
                    return false;
            }
        }
    }
    // Spaces before an AM/PM marker are skipped, and the marker is consumed only when it is found.
    // The settings' strings are tried before "AM" and "PM".
    qsizetype j = i;
    while (j < s.size() && s[j] == u' ')
        ++j;
    bool pm = false, am = false;
    if (matchText(s, j, fs.TimeAMString) || matchText(s, j, QStringLiteral("AM")))
        am = true;
    else if (matchText(s, j, fs.TimePMString) || matchText(s, j, QStringLiteral("PM")))
        pm = true;
    if (am || pm) {
        if (h < 1 || h > 12)
            return false;
        // With a marker, the hour must be 1..12. 12 AM gives 0, 12 PM gives 12 and 7 PM gives 19.
        h = h % 12 + (pm ? 12 : 0);
        i = j;
    }
    if (h > 23 || m > 59 || sec > 59)
        return false;
    value = double(((qint64(h) * 60 + m) * 60 + sec) * 1000 + ms) / double(kMSecsPerDay);
    return true;
}

bool atEnd(QStringView s, qsizetype i)
{
    while (i < s.size() && s[i].isSpace())
        ++i;
    return i == s.size();
}

qsizetype skipSpaces(QStringView s, qsizetype i)
{
    while (i < s.size() && s[i].isSpace())
        ++i;
    return i;
}

} // namespace

bool TryStrToDate(const QString &S, TDateTime &Value, const TFormatSettings &Settings)
{
    // Leading and trailing white space is allowed; Value is left untouched on failure.
    qsizetype i = skipSpaces(S, 0);
    TDateTime d = 0;
    if (!scanDate(S, i, d, Settings) || !atEnd(S, i))
        return false;
    Value = d;
    return true;
}

bool TryStrToTime(const QString &S, TDateTime &Value, const TFormatSettings &Settings)
{
    qsizetype i = skipSpaces(S, 0);
    TDateTime t = 0;
    if (!scanTime(S, i, t, Settings) || !atEnd(S, i))
        return false;
    Value = t;
    return true;
}

bool TryStrToDateTime(const QString &S, TDateTime &Value, const TFormatSettings &Settings)
{
    qsizetype i = skipSpaces(S, 0);
    TDateTime d = 0, t = 0;
    // When no date is found, the whole string is read as a time from its start.
    if (!scanDate(S, i, d, Settings)) {
        // A time alone.
        return TryStrToTime(S, Value, Settings);
    }
    i = skipSpaces(S, i);
    // A time after the date is optional, but anything there that is not a time fails.
    if (i < S.size() && !scanTime(S, i, t, Settings))
        return false;
    if (!atEnd(S, i))
        return false;
    // For negative dates the time is subtracted, matching DecodeDateTime, which reads the fraction
    // of a negative value as the time of day.
    Value = d < 0 ? d - t : d + t;
    return true;
}

namespace {

TDateTime strToDateTimeOrRaise(const QString &S, bool (*reader)(const QString &, TDateTime &, const TFormatSettings &),
                               const char *what)
{
    TDateTime v = 0;
    // Uses the process-wide settings, and raises EConvertError naming the text and what was
    // expected.
    if (!reader(S, v, frxFormatSettings()))
        throw EConvertError(QStringLiteral("'%1' is not a valid %2").arg(S, QLatin1String(what)));
    return v;
}

} // namespace

TDateTime StrToDate(const QString &S) { return strToDateTimeOrRaise(S, TryStrToDate, "date"); }
TDateTime StrToTime(const QString &S) { return strToDateTimeOrRaise(S, TryStrToTime, "time"); }
TDateTime StrToDateTime(const QString &S) { return strToDateTimeOrRaise(S, TryStrToDateTime, "date and time"); }

// ---- edit masks ---------------------------------------------------------------

namespace {

bool fitsMask(QChar m, QChar c)
{
    // '0' and '9' take a digit, '#' a digit or sign, 'L'/'l' a letter and 'A'/'a' a letter or
    // digit. Anything else ('C'/'c') takes any character.
    switch (m.unicode()) {
    case u'0':
    case u'9': return c.isDigit();
    case u'#': return c.isDigit() || c == u'+' || c == u'-';
    case u'L':
    case u'l': return c.isLetter();
    case u'A':
    case u'a': return c.isLetterOrNumber();
    default: return true; // C, c
    }
}

bool isMaskChar(QChar m)
{
    static const QString chars = QStringLiteral("09#LlAaCc");
    return chars.contains(m);
}

} // namespace

// Lays Value out in the mask: each mask character takes the next character of Value, and literals
// are written as they stand. With "00-00;1;_" and Value "12-3": '1' and '2' fill the first two
// places, the '-' literal is written and also skips the '-' in Value, '3' fills the next place,
// and the last place gets the blank, giving "12-3_".
QString FormatMaskText(const QString &EditMask, const QString &Value)
{
    // The mask, then the save-literals and blank fields after unescaped semicolons.
    QString mask;
    QStringList fields;
    {
        QString cur;
        for (qsizetype i = 0; i < EditMask.size(); ++i) {
            const QChar c = EditMask[i];
            // In the mask part only, a backslash is kept together with the character after it, so
            // an escaped ';' does not split the mask.
            if (c == u'\\' && i + 1 < EditMask.size() && fields.isEmpty()) {
                cur.append(c);
                cur.append(EditMask[++i]);
            } else if (c == u';') {
                fields << cur;
                cur.clear();
            } else {
                cur.append(c);
            }
        }
        fields << cur;
        mask = fields.takeFirst();
    }
    // Only a second field of exactly "0" means that Value holds no literals. Otherwise, a Value
    // character equal to the literal at its place is skipped.
    const bool saveLiterals = fields.size() < 1 || fields[0].isEmpty() || fields[0] != u"0";
    // The first character of the third field is the blank; the default is '_'.
    const QChar blank = fields.size() >= 2 && !fields[1].isEmpty() ? fields[1][0] : QChar(u'_');

    QString out;
    qsizetype vi = 0;
    int caseMode = 0; // 1 upper, -1 lower
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar m = mask[i];
        if (m == u'!')
            continue;
        // "<>" turns case conversion off, ">" turns it to upper and "<" to lower; "!" is ignored.
        if (m == u'<' && i + 1 < mask.size() && mask[i + 1] == u'>') {
            caseMode = 0;
            ++i;
            continue;
        }
        if (m == u'>') {
            caseMode = 1;
            continue;
        }
        if (m == u'<') {
            caseMode = -1;
            continue;
        }
        if (m == u'\\' || !isMaskChar(m)) {
            const QChar literal = m == u'\\' && i + 1 < mask.size() ? mask[++i] : m;
            out.append(literal);
            if (saveLiterals && vi < Value.size() && Value[vi] == literal)
                ++vi;
            continue;
        }
        // Once Value runs out, the remaining mask places write the blank, and literals are still
        // written.
        if (vi >= Value.size()) {
            out.append(blank);
            continue;
        }
        QChar c = Value[vi++];
        if (caseMode > 0)
            c = c.toUpper();
        else if (caseMode < 0)
            c = c.toLower();
        // A character that does not fit is replaced by the blank but is still consumed.
        out.append(fitsMask(m, c) ? c : blank);
    }
    return out;
}

TDateTime frxQDateTimeToTDateTime(const QDateTime &Value)
{
    static const QDate base(1899, 12, 30);
    // Uses the date and clock time that Value reports. Before the base day the time is subtracted:
    // 06:00 on the day before gives -1.25.
    const double days = double(base.daysTo(Value.date()));
    const double frac = double(Value.time().msecsSinceStartOfDay()) / 86400000.0;
    return days >= 0 ? days + frac : days - frac;
}

QDateTime frxTDateTimeToQDateTime(TDateTime Value)
{
    static const QDate base(1899, 12, 30);
    // A non-finite value, or one more than 3e6 days from the base, gives an invalid QDateTime.
    if (!std::isfinite(Value) || std::fabs(Value) > 3e6)
        return QDateTime();
    const double whole = std::trunc(Value);
    qint64 ms = qint64(std::llround(std::fabs(Value - whole) * 86400000.0));
    qint64 days = qint64(whole);
    // A fraction that rounds up to a full day carries into the day count.
    if (ms >= 86400000) {
        ms -= 86400000;
        days += Value < 0 ? -1 : 1;
    }
    // The result is given in UTC.
    return QDateTime(base.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}
