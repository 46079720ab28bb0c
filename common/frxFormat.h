#pragma once

// Number and date-time formatting: printf-style Format, pattern FormatFloat
// and FormatDateTime, with names and separators from one locale-settings
// structure (TFormatSettings). Format strings are parsed here, character by
// character; they never reach the C library's formatting functions. A
// malformed format string, or one whose specifiers do not match the
// arguments, raises EConvertError (frxUtils.h). Widths are capped at
// frxMaxFormatWidth, precisions at frxMaxFormatPrecision (digits of a float
// at 18).
//
// Floats are formatted from their shortest round-trip decimal digits and
// rounded half away from zero (2.675 with two decimals is 2.68); digits past
// the seventeenth significant one are zeros.

#include <QChar>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <span>

using TDateTime = double;

inline constexpr int frxMaxFormatWidth = 4096;
inline constexpr int frxMaxFormatPrecision = 4096;
inline constexpr int frxMaxFloatDigits = 18;

struct TFormatSettings
{
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QChar ListSeparator = u',';
    QString CurrencyString = QStringLiteral("$");
    // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    int CurrencyFormat = 0;
    // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-",
    // 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $",
    // 14 "($ 1)", 15 "(1 $)".
    int NegCurrFormat = 0;
    int CurrencyDecimals = 2;
    // Date-time patterns in FormatDateTime's own letters.
    QString ShortDateFormat = QStringLiteral("m/d/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
    QString ShortTimeFormat = QStringLiteral("h:nn AMPM");
    QString LongTimeFormat = QStringLiteral("h:nn:ss AMPM");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QString ShortMonthNames[12];
    QString LongMonthNames[12];
    // Index 0 is Sunday.
    QString ShortDayNames[7];
    QString LongDayNames[7];

    // United States English, fixed (tests pin it).
    static TFormatSettings English();
    // Separators, names and patterns of a Qt locale.
    static TFormatSettings FromLocale(const QLocale &locale);
};

// The process-wide settings: filled from the system locale on first use.
const TFormatSettings &frxFormatSettings();
void frxSetFormatSettings(const TFormatSettings &settings);

// Qt date/time pattern ("dd.MM.yyyy HH:mm") -> FormatDateTime pattern.
QString frxQtToDateTimePattern(const QString &qtPattern);

// One argument of Format.
class TfrxFormatArg
{
public:
    enum Kind { Int32, Int64, Float, Currency, String, Pointer };

    TfrxFormatArg(int v) : FKind(Int32), FInt(v) {}
    TfrxFormatArg(unsigned v) : FKind(Int64), FInt(qint64(v)) {}
    TfrxFormatArg(long v) : FKind(Int64), FInt(qint64(v)) {}
    TfrxFormatArg(long long v) : FKind(Int64), FInt(qint64(v)) {}
    // Unsigned 64-bit values above the signed range wrap (shown by %u and %x as given).
    TfrxFormatArg(unsigned long v) : FKind(Int64), FInt(qint64(v)) {}
    TfrxFormatArg(unsigned long long v) : FKind(Int64), FInt(qint64(v)) {}
    TfrxFormatArg(double v) : FKind(Float), FFloat(v) {}
    TfrxFormatArg(float v) : FKind(Float), FFloat(v) {}
    TfrxFormatArg(const QString &v) : FKind(String), FString(v) {}
    TfrxFormatArg(const char *v) : FKind(String), FString(QString::fromUtf8(v)) {}
    TfrxFormatArg(QChar v) : FKind(String), FString(v) {}
    TfrxFormatArg(const void *v) : FKind(Pointer), FPointer(v) {}
    TfrxFormatArg(std::nullptr_t) : FKind(Pointer) {}
    static TfrxFormatArg FromCurrency(double v)
    {
        TfrxFormatArg a(v);
        a.FKind = Currency;
        return a;
    }

    Kind kind() const { return FKind; }
    qint64 toInt() const { return FInt; }
    double toFloat() const { return FFloat; }
    const QString &toString() const { return FString; }
    const void *toPointer() const { return FPointer; }

private:
    Kind FKind;
    qint64 FInt = 0;
    double FFloat = 0;
    QString FString;
    const void *FPointer = nullptr;
};

// printf-style: "%" [index ":"] ["-"] [width] ["." precision] type, and "%%".
// Types (either case): d decimal, u unsigned, x hexadecimal (integers;
// precision = minimum digits); e scientific (precision = significant digits,
// default 15; "1.50000000000000E+003"); f fixed, n fixed with thousands
// separators (precision = decimals, default 2); g general (shortest of fixed
// and scientific, precision = significant digits, default 15); m money
// (default CurrencyDecimals); p pointer (16 hexadecimal digits); s string
// (precision = maximum characters). Width and precision may be "*" (taken
// from the next argument, an integer). Width pads with spaces on the left,
// or on the right with "-". An index sets the argument of this specifier;
// the following ones continue after it.
QString Format(const QString &Fmt, std::span<const TfrxFormatArg> Args, const TFormatSettings &Settings);
QString Format(const QString &Fmt, std::initializer_list<TfrxFormatArg> Args);
QString Format(const QString &Fmt, const QList<TfrxFormatArg> &Args);

// Pattern style: "0" a digit or zero, "#" a digit or nothing, "." the
// decimal separator, "," anywhere before it turns on thousands grouping,
// "E+", "E-", "e+", "e-" followed by "0"s scientific notation with at least
// that many exponent digits, text in '...' or "..." literal, any other
// character literal. Up to three sections separated by ";": positive,
// negative (written without a sign), zero; an empty section falls back to
// the first. A value that rounds to zero uses the zero section. An empty
// pattern, or a value of 1E18 and more, gives FloatToStr.
QString FormatFloat(const QString &Fmt, double Value, const TFormatSettings &Settings);
QString FormatFloat(const QString &Fmt, double Value);

// c (short date, then the long time unless it is below one second), d ..
// dddddd, m .. mmmm (minutes when the letter before was an hour), yy, yyyy,
// h, hh (12-hour when an am/pm form follows), n, nn, s, ss, z, zzz, t, tt,
// am/pm and a/p (written in the case given), ampm (the locale's texts), "/",
// ":", quoted literals; other characters are literal. An empty pattern means "c". Raises
// EConvertError for a value outside the years 1 .. 9999 or not a number.
QString FormatDateTime(const QString &Fmt, TDateTime DateTime, const TFormatSettings &Settings);
QString FormatDateTime(const QString &Fmt, TDateTime DateTime);

// General format, 15 significant digits ("3", "0.1", "1E20", "1.5E-7").
QString FloatToStr(double Value, const TFormatSettings &Settings);
QString FloatToStr(double Value);
// The general float text with "." whatever the user's settings: the form of
// numbers in stored files ("12.5", "1E-5", "NAN").
QString frxFloatToInvariantStr(double Value);

// Calendar helpers (proleptic Gregorian; TDateTime days from 1899-12-30).
// A QDateTime's date and time of day (its time zone ignored) as a TDateTime,
// and back (as UTC, so that no local clock change can move it; invalid for
// a value that is not a number or lies beyond the year 9999). For a negative
// value the fraction counts forward from the whole day (-1.25 is
// 1899-12-29 06:00).
TDateTime frxQDateTimeToTDateTime(const QDateTime &Value);
QDateTime frxTDateTimeToQDateTime(TDateTime Value);
bool TryEncodeDate(int Year, int Month, int Day, TDateTime &Result);
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
// The value rounded to milliseconds; raises EConvertError outside 1 .. 9999.
void DecodeDateTime(TDateTime Value, int &Year, int &Month, int &Day, int &Hour, int &Min, int &Sec,
                    int &MSec, int &DayOfWeek /* 1 = Sunday */);

// Reading dates and times as the settings write them. A date is two or three
// numbers separated by the DateSeparator (or "/", "-", "."), in the order of
// the day, month and year letters of ShortDateFormat; two numbers are day and
// month of the current year; a year below 100 is taken within fifty years of
// the current one. A time is hours[:minutes[:seconds[.milliseconds]]] with
// the TimeSeparator (or ":"), optionally followed by AM/PM (the settings'
// texts or "AM"/"PM", any case). A date-time is a date, optionally followed
// by spaces and a time. Surrounding spaces are allowed; anything else, or a
// value that does not exist (31.02), fails.
bool TryStrToDate(const QString &S, TDateTime &Value, const TFormatSettings &Settings);
bool TryStrToTime(const QString &S, TDateTime &Value, const TFormatSettings &Settings);
bool TryStrToDateTime(const QString &S, TDateTime &Value, const TFormatSettings &Settings);
// As above with the process-wide settings; raise EConvertError "'S' is not a
// valid date" / "... time" / "... date and time".
TDateTime StrToDate(const QString &S);
TDateTime StrToTime(const QString &S);
TDateTime StrToDateTime(const QString &S);

// The value laid into an edit mask "mask[;save literals[;blank]]". Mask
// characters: 0 a required and 9 an optional digit, # an optional digit or
// sign, L a required and l an optional letter, A a required and a an optional
// letter or digit, C a required and c an optional character of any kind; the
// directives ">" (upper case from here), "<" (lower case), "<>" (as typed)
// and "!" (no effect on the result); a backslash makes the next character a
// literal; every other character is a literal. The characters of the value
// fill the mask characters in order; with save literals "1" (the default)
// the value also holds the literals, which are then skipped in it. A value
// character that does not fit its mask character, or a missing one, gives
// the blank character ("_" by default).
QString FormatMaskText(const QString &EditMask, const QString &Value);
