// Format, FormatFloat and FormatDateTime against results worked out by hand
// from their grammars, with the English settings pinned.
#include <gtest/gtest.h>

#include <cmath>

#include "common/frxFormat.h"
#include "common/frxUtils.h"

namespace {

// Built once on first use, so every case formats with the same separators, currency and names,
// whatever locale the machine has.
const TFormatSettings &en()
{
    static const TFormatSettings s = TFormatSettings::English();
    return s;
}

// The brace list's elements live until fmt returns, so the span over them stays valid for the
// call.
QString fmt(const char *f, std::initializer_list<TfrxFormatArg> args)
{
    return Format(QString::fromUtf8(f), std::span<const TfrxFormatArg>(args.begin(), args.size()), en());
}

// 9 December 2014 (a Tuesday), 15:04:05.007
TDateTime sample() { return EncodeDate(2014, 12, 9) + EncodeTime(15, 4, 5, 7); }

} // namespace

// Width pads on the left, and '-' pads on the right. A precision on %d zero-pads the digits after
// the sign. %u and %x show the argument's bits as unsigned at its own width: 32 bits for int, 64
// for long long. %f defaults to two decimals and rounds halves away from zero, so 2.5 gives 3 and
// -2.5 gives -3; a result that rounds to zero loses its minus. An index like "1:" moves the
// position, so a following plain %s takes argument 2. '*' takes the width or precision from the
// next argument.
TEST(FormatPrintf, Cases)
{
    struct Case { const char *format; std::initializer_list<TfrxFormatArg> args; const char *expected; };
    const Case cases[] = {
        {"%d", {42}, "42"},
        {"%5d", {42}, "   42"},
        {"%-5d|", {42}, "42   |"},
        {"%.4d", {-42}, "-0042"},
        {"%D", {7}, "7"},
        {"%u", {-1}, "4294967295"},
        {"%x", {255}, "FF"},
        {"%.4x", {255}, "00FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%x", {-1LL}, "FFFFFFFFFFFFFFFF"},
        {"%d", {-9223372036854775807LL - 1}, "-9223372036854775808"},
        {"%s", {"abc"}, "abc"},
        {"%.2s", {"abc"}, "ab"},
        {"%5s|%-5s|", {"abc", "de"}, "  abc|de   |"},
        {"%f", {1234.5}, "1234.50"},
        {"%.3f", {2.0005}, "2.001"},
        {"%.0f", {2.5}, "3"},
        {"%.0f", {-2.5}, "-3"},
        {"%.2f", {-0.001}, "0.00"},
        {"%5.1f", {3.14159}, "  3.1"},
        {"%2.2f", {0.125}, "0.13"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%.0n", {999.5}, "1,000"},
        {"%m", {1234.5}, "$1,234.50"},
        {"%m", {-1234.5}, "($1,234.50)"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%.3e", {1234.5}, "1.23E+003"},
        {"%.3e", {0.00012345}, "1.23E-004"},
        {"%.2e", {0.0}, "0.0E+000"},
        {"%g", {1234.5}, "1234.5"},
        {"%g", {1e20}, "1E20"},
        {"%g", {0.0001}, "0.0001"},
        {"%g", {0.00001}, "1E-5"},
        {"%.3g", {1234.5}, "1.23E3"},
        {"%g", {0.1 + 0.2}, "0.3"},
        {"%f", {1.0 / 0.0}, "INF"},
        {"%p", {nullptr}, "0000000000000000"},
        {"%1:s %0:s", {"a", "b"}, "b a"},
        {"%1:s %s", {"a", "b", "c"}, "b c"},
        {"%*d", {5, 42}, "   42"},
        {"%-*d|", {4, 1}, "1   |"},
        {"%.*f", {1, 2.25}, "2.3"},
        {"100%%", {}, "100%"},
        {"no specifiers", {1}, "no specifiers"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fmt(c.format, c.args), QString::fromUtf8(c.expected)) << c.format;
}

// Values with no more decimals than asked for are written without
// expanding them; they must read as the exact decimal text does (grouped
// for "n"), signs, zeros and large values included.
TEST(FormatPrintf, ExactValuesReadAsTheirDecimalText)
{
    // Inserts ',' every three digits left of the point, stopping before a leading minus. For
    // example, "-1234567.5" gives "-1234,567.5" and then "-1,234,567.5".
    auto grouped = [](QString t) {
        const qsizetype dot = t.indexOf(u'.');
        const qsizetype start = t.startsWith(u'-') ? 1 : 0;
        for (qsizetype at = (dot < 0 ? t.size() : dot) - 3; at > start; at -= 3)
            t.insert(at, u',');
        return t;
    };
    // Only the first ten mismatches are printed, so one wrong rule does not flood the output.
    // checked shows that enough values passed the exactness filter.
    int wrong = 0, checked = 0;
    auto check = [&](double v, int decimals) {
        // Only values that are whole once scaled are exact at this precision. For example, 12.5 at
        // 0 decimals gives 12.5 and is skipped, while at 1 decimal it gives 125 and is checked.
        const double m = v * std::pow(10.0, decimals);
        if (m != std::trunc(m))
            return; // a value that rounds: the cases above
        QString expected = QString::number(v, 'f', decimals);
        // A zero of either sign must be written without a minus, so it is removed from the
        // expected text.
        if (v == 0)
            expected.remove(u'-');
        const std::initializer_list<TfrxFormatArg> arg{v};
        // The "%.Nf" and "%.Nn" formats are built for the current precision, so both paths see the
        // same value.
        const QString f = fmt(QStringLiteral("%.%1f").arg(decimals).toUtf8().constData(), arg);
        const QString n = fmt(QStringLiteral("%.%1n").arg(decimals).toUtf8().constData(), arg);
        ++checked;
        if ((f != expected || n != grouped(expected)) && ++wrong <= 10)
            ADD_FAILURE() << v << " with " << decimals << ": " << qPrintable(f) << " / " << qPrintable(n)
                          << ", expected " << qPrintable(expected);
    };
    // The value families are multiples of 12.5, k*7919 shifted right by the precision, large
    // values ending in a half, and zeros: -0.0*k is negative zero for positive k and positive zero
    // for negative k.
    for (int decimals = 0; decimals <= 6; ++decimals)
        for (long long k = -3000; k <= 3000; ++k) {
            check(double(k) * 12.5, decimals);                           // amounts
            check(double(k * 7919) / std::pow(10.0, decimals), decimals); // exact in the last decimal
            check(double(k) * 1e9 + 0.5, decimals);                       // large, with a half
            check(-0.0 * double(k), decimals);
        }
    // These are large exact values: a fifteen-digit integer, one ending in .25, a negative quarter
    // and 1e14 plus a half.
    for (double v : {999999999999999.0, 123456789012.25, -0.25, 1e14 + 0.5})
        for (int decimals = 0; decimals <= 6; ++decimals)
            check(v, decimals);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(checked, 50000);
}

// Each format must raise EConvertError. The causes are a cut-off specifier, an unknown letter, an
// argument of the wrong kind (%d with a string or double, %p with an int), too few arguments, an
// index past the end, and a non-integer for '*'. The two try blocks pin the message texts, the
// second quoting the whole format.
TEST(FormatPrintf, MalformedOrMismatchedRaise)
{
    struct Case { const char *format; std::initializer_list<TfrxFormatArg> args; };
    const Case cases[] = {
        {"%", {1}},        {"abc%", {1}},     {"%5", {1}},      {"%-", {1}},      {"%q", {1}},
        {"%d", {"x"}},     {"%s", {5}},       {"%f", {5}},      {"%d", {2.5}},    {"%p", {1}},
        {"%d", {}},        {"%d %d", {1}},    {"%2:d", {1}},    {"%*d", {"w", 1}}, {"%.*f", {1.5, 2.0}},
        {"%ы", {1}},
    };
    for (const Case &c : cases)
        EXPECT_THROW(fmt(c.format, c.args), EConvertError) << c.format;
    try {
        fmt("%d", {});
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No argument for format '%d'"));
    }
    try {
        fmt("[%s]", {1});
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Format '[%s]' invalid or incompatible with argument"));
    }
}

// Widths and precisions beyond the limits are clamped, not used as given. A 20-digit width gives
// exactly frxMaxFormatWidth characters. A string precision beyond its length changes nothing.
// "%.500f" of 1.5 gives "1." and then frxMaxFloatDigits digits: a 5 and zeros.
TEST(FormatPrintf, WidthsAndPrecisionsAreCapped)
{
    EXPECT_EQ(fmt("%99999999999999999999d", {1}).size(), frxMaxFormatWidth);
    EXPECT_EQ(fmt("%.99999999s", {"abc"}), QStringLiteral("abc"));
    const QString big = fmt("%.500f", {1.5});
    EXPECT_EQ(big, QStringLiteral("1.") + QString("5") + QString(frxMaxFloatDigits - 1, u'0'));
    EXPECT_EQ(fmt("%*d", {1000000000, 1}).size(), frxMaxFormatWidth);
}

// In a pattern, '0' always prints a digit and '#' only a significant one, so "#.##" of 0 is empty.
// ',' turns on grouping. Sections split by ';' give the positive, negative and zero forms. A
// negative that rounds to zero uses the first section, and an empty negative section means the
// first one with a minus. "E+" always signs the exponent, while "E-" signs only negative
// exponents. -1.005 is expected to round to -1.01. An empty pattern gives general form, 1e20 falls
// back to "1E20", and NaN prints "NAN".
TEST(FormatPattern, Cases)
{
    struct Case { const char *format; double value; const char *expected; };
    const Case cases[] = {
        {"0.00", 1234.5, "1234.50"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0", 999.6, "1,000"},
        {"#.##", 0, ""},
        {"0.##", 5, "5"},
        {"0.##", 5.1, "5.1"},
        {"0.0#", 5, "5.0"},
        {"000", 7, "007"},
        {"#", 0.4, ""},
        {"0", 0.5, "1"},
        {"0.00", -1.005, "-1.01"},
        {"0.00;(0.00)", -5, "(5.00)"},
        {"0.00;(0.00);'zero'", 0, "zero"},
        {"0.00;(0.00)", -0.001, "0.00"},
        {"0.00;;'zero'", -5, "-5.00"},
        {"0.00E+00", 1234.5, "1.23E+03"},
        {"0.00E-00", 1234.5, "1.23E03"},
        {"0.00E-00", 0.0012345, "1.23E-03"},
        {"00.0E+0", 1234.5, "12.3E+2"},
        {"0.00E+00", 0, "0.00E+00"},
        {"\"$\"#,##0.00", -1234.5, "-$1,234.50"},
        {"0.0 'kg'", 2.25, "2.3 kg"},
        {"00-00", 12345, "123-45"},
        {".00", 12.5, "12.50"},
        {"abc", 5, "abc"},
        {"", 0.1, "0.1"},
        {"0.0", 1e20, "1E20"},
        {"0.0", 0.0 / 0.0, "NAN"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value, en()), QString::fromUtf8(c.expected))
            << c.format << " " << c.value;
}

// In the pattern, ',' and '.' stay placeholders and print as the settings' ThousandSeparator and
// DecimalSeparator. %n in Format uses the same two.
TEST(FormatPattern, SeparatorsComeFromTheSettings)
{
    TFormatSettings de = en();
    de.DecimalSeparator = u',';
    de.ThousandSeparator = u'.';
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, de), QStringLiteral("1.234,50"));
    const QList<TfrxFormatArg> args{1234.5};
    EXPECT_EQ(Format("%n", std::span<const TfrxFormatArg>(args.constData(), 1), de), QStringLiteral("1.234,50"));
}

TEST(FormatPattern, MalformedRaise)
{
    // An unclosed quote of either kind raises, and so does a fourth section.
    for (const char *bad : {"'unterminated", "0;0;0;0", "\"0.00"})
        EXPECT_THROW(FormatFloat(QString::fromUtf8(bad), 1, en()), EConvertError) << bad;
    // A very long pattern is simply long output.
    EXPECT_EQ(FormatFloat(QString(10000, u'0'), 1, en()).size(), 10000);
}

// Day 0 is 1899-12-30, and the range runs from 0001-01-01 to 9999-12-31. 0.6347830324 of a day is
// about 15.23 hours, which is 15:14. dow 3 for a Tuesday means the week starts with Sunday as 1.
TEST(FormatDates, Calendar)
{
    EXPECT_EQ(EncodeDate(2014, 12, 9), 41982.0);
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593.0);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465.0);
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    int y, m, d, h, n, s, ms, dow;
    DecodeDateTime(41982.6347830324, y, m, d, h, n, s, ms, dow);
    EXPECT_EQ(QString("%1-%2-%3 %4:%5 dow %6").arg(y).arg(m).arg(d).arg(h).arg(n).arg(dow),
              QStringLiteral("2014-12-9 15:14 dow 3"));
}

// "m" or "mm" right after an hour token means minutes, and otherwise means the month: "hh dd mm"
// gives the month. am/pm forms switch to 12-hour and keep their case. "c" and an empty pattern
// show the date alone when hours, minutes and seconds are zero, even with 500 ms. For -1.25, the
// whole part picks 1899-12-29 and the fraction's size gives 06:00. 0.99999999999 rounds to the
// next midnight.
TEST(FormatDates, Cases)
{
    struct Case { const char *format; TDateTime value; const char *expected; };
    const TDateTime t = sample();
    const TDateTime midnight = EncodeDate(2014, 12, 9);
    const Case cases[] = {
        {"yyyy-mm-dd", t, "2014-12-09"},
        {"d/m/yy", t, "9/12/14"},
        {"y", t, "14"},
        {"dddd, mmmm d", t, "Tuesday, December 9"},
        {"ddd mmm", t, "Tue Dec"},
        {"hh:mm:ss.zzz", t, "15:04:05.007"},
        {"h:m:s.z", t, "15:4:5.7"},
        {"zz|zzzz", t, "7|007"},
        {"c", midnight + EncodeTime(0, 0, 0, 500), "12/9/2014"},
        {"hh:nn am/pm", t, "03:04 pm"},
        {"h AM/PM", t, "3 PM"},
        {"h a/p", t, "3 p"},
        {"h ampm", t, "3 PM"},
        {"mm/dd hh mm", t, "12/09 15 04"},
        {"hh dd mm", t, "15 09 12"},
        {"c", t, "12/9/2014 3:04:05 PM"},
        {"", t, "12/9/2014 3:04:05 PM"},
        {"c", midnight, "12/9/2014"},
        {"ddddd", t, "12/9/2014"},
        {"dddddd", t, "Tuesday, December 9, 2014"},
        {"t", t, "3:04 PM"},
        {"tt", t, "3:04:05 PM"},
        {"'yyyy' yyyy", t, "yyyy 2014"},
        {"\"at\" hh", t, "at 15"},
        {"h:nn am/pm", EncodeTime(0, 30, 0, 0), "12:30 am"},
        {"h:nn a/p", EncodeTime(12, 0, 0, 0), "12:00 p"},
        {"yyyy-mm-dd hh:nn", -1.25, "1899-12-29 06:00"},
        {"yyyy-mm-dd hh:nn", -693593.25, "0001-01-01 06:00"},
        {"yyyy-mm-dd hh:nn", 2958465.5, "9999-12-31 12:00"},
        {"yyyy-mm-dd hh:nn:ss", 0.99999999999, "1899-12-31 00:00:00"},
        {"x! q", t, "x! q"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), c.value, en()), QString::fromUtf8(c.expected))
            << c.format;
}

TEST(FormatDates, BadValuesAndPatternsRaise)
{
    // NaN and values outside the supported range raise, including ones a hair past either end.
    for (double bad : {0.0 / 0.0, 3e6, -700000.0, 1e300, -693593.9999999999, 2958465.99999999999})
        EXPECT_THROW(FormatDateTime("yyyy", bad, en()), EConvertError) << bad;
    EXPECT_THROW(FormatDateTime("'open", sample(), en()), EConvertError);
    // A locale pattern that refers to itself ends.
    TFormatSettings loop = en();
    loop.ShortDateFormat = "ddddd";
    EXPECT_NO_THROW(FormatDateTime("c", sample(), loop));
}

TEST(FormatSettings, FromRussianLocale)
{
    const TFormatSettings ru = TFormatSettings::FromLocale(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(ru.DecimalSeparator, QChar(u','));
    EXPECT_EQ(ru.DateSeparator, QChar(u'.'));
    EXPECT_EQ(ru.ShortDateFormat, QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(FormatDateTime("ddddd", sample(), ru), QStringLiteral("09.12.2014"));
    EXPECT_EQ(FormatDateTime("hh:mm", sample(), ru), QStringLiteral("15:04"));
    EXPECT_EQ(ru.LongDayNames[2], QStringLiteral("вторник"));
    const QList<TfrxFormatArg> args{2.5};
    EXPECT_EQ(Format("%.2f", std::span<const TfrxFormatArg>(args.constData(), 1), ru), QStringLiteral("2,50"));
    // Qt patterns map to this grammar. mm becomes nn for minutes, single-quoted text becomes
    // double-quoted with the doubled quote undone, and AP becomes ampm.
    EXPECT_EQ(frxQtToDateTimePattern("HH:mm:ss 'o''clock' AP"), QStringLiteral("hh:nn:ss \"o'clock\" ampm"));
}

// Random format strings made of the grammar's own characters either format
// or raise EConvertError; nothing else happens.
TEST(FormatRobustness, RandomFormatStrings)
{
    // Repeated characters such as '%' are drawn more often. Each random string of 0 to 11
    // characters goes to Format, FormatFloat and FormatDateTime in turn. Any exception other than
    // EConvertError escapes and fails the test.
    const QString alphabet = QStringLiteral("%%%:-.*0123456789dDuxefgnmpsS#,;E+e'\"hHmMnNsSzZtTcaApP/ yd");
    quint32 seed = 12345;
    auto next = [&] {
        // A linear congruential generator with a fixed seed makes every run repeat exactly. Bits
        // 16 to 30 give values from 0 to 32767.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    // Five arguments of different kinds let most specifiers meet both a matching and a mismatching
    // kind.
    const QList<TfrxFormatArg> args{1, 2.5, QStringLiteral("s"), -7LL, nullptr};
    int ok = 0, errors = 0;
    for (int i = 0; i < 20000; ++i) {
        QString f;
        const int len = int(next() % 12);
        for (int k = 0; k < len; ++k)
            f += alphabet.at(int(next() % alphabet.size()));
        for (int kind = 0; kind < 3; ++kind) {
            try {
                QString r;
                if (kind == 0)
                    r = Format(f, std::span<const TfrxFormatArg>(args.constData(), size_t(args.size())), en());
                else if (kind == 1)
                    r = FormatFloat(f, (next() % 2 ? -1 : 1) * double(next()) / 7.0, en());
                else
                    r = FormatDateTime(f, double(next()) + double(next()) / 32768.0, en());
                // The bound shows that no random pattern produces runaway output. Both counts must
                // be positive, so both the success path and the error path were reached.
                EXPECT_LT(r.size(), 100000);
                ++ok;
            } catch (const EConvertError &) {
                ++errors;
            }
        }
    }
    EXPECT_GT(ok, 0);
    EXPECT_GT(errors, 0);
}
