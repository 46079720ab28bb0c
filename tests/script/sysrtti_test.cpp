// The function library: every function with its expected result and its
// errors, the registered names, signatures and categories, var parameters.

#include "tests/script/script_lang_util.h"

#include "script/fs_iclasses.h"

#include <cmath>

using namespace fstest;

namespace {

class SysFunctions : public ::testing::Test
{
protected:
    // The value of a PascalScript expression as text, or "raised: " + the
    // message of the error it raised, or "compile: " + a compile error.
    QString Eval(const QString &expr)
    {
        // Set before every evaluation so the expression is parsed as PascalScript; the tests that
        // call Src.Run pass the language themselves instead.
        Src.S.SyntaxType = QStringLiteral("PascalScript");
        try {
            const Variant v = Src.S.Evaluate(expr);
            // A compile failure does not throw: Evaluate returns a value whose text is the error
            // and sets this flag. The flag must be checked before the value is taken as a result,
            // or a syntax error would pass as an ordinary string.
            if (Src.S.EvaluteRiseError)
                return QStringLiteral("compile: ") + v.ToString();
            return v.ToString();
        } catch (const EfrxError &e) {
            return QStringLiteral("raised: ") + e.Message();
        }
    }
    // Each test gets a fresh fixture and so a fresh script; the prompt calls and output recorded
    // by Src never leak between tests.
    SourceScript Src;
};

// One table row. Expr is PascalScript source and Expected is the exact text Eval must return. Both
// are UTF-8 and converted with fromUtf8, so rows with Cyrillic text compare correctly.
struct CallCase
{
    const char *Expr;
    const char *Expected;
};

class LibraryCalls : public SysFunctions, public ::testing::WithParamInterface<CallCase>
{
};

TEST_P(LibraryCalls, GiveTheirResultOrTheirError)
{
    // The expression is streamed into the failure message, so a failing row names itself among the
    // many instances of this single test.
    EXPECT_EQ(Eval(QString::fromUtf8(GetParam().Expr)), QString::fromUtf8(GetParam().Expected)) << GetParam().Expr;
}

// These rows assume English format settings: month/day/year dates and 12-hour times. In
// 41982.6347830324 the whole part is 12/9/2014, and the fraction times 86400 gives about 54845
// seconds, which is 15:14:05. BoolToStr writes True as -1. StrToInt rejects 3000000000 because it
// exceeds 32 bits, while StrToInt64 accepts it.
INSTANTIATE_TEST_SUITE_P(
    Conversion, LibraryCalls,
    ::testing::Values(CallCase{"IntToStr(-5)", "-5"}, CallCase{"IntToStr(12345678901)", "12345678901"},
                      CallCase{"FloatToStr(2.5)", "2.5"}, CallCase{"FloatToStr(1/3)", "0.333333333333333"},
                      CallCase{"DateToStr(EncodeDate(2014, 12, 9))", "12/9/2014"},
                      CallCase{"TimeToStr(EncodeTime(15, 14, 5, 0))", "3:14:05 PM"},
                      CallCase{"DateTimeToStr(41982.6347830324)", "12/9/2014 3:14:05 PM"},
                      CallCase{"BoolToStr(True)", "-1"}, CallCase{"BoolToStr(False)", "0"},
                      CallCase{"VarToStr(Null) + '|'", "|"}, CallCase{"VarToStr(2.5)", "2.5"},
                      CallCase{"StrToInt(' 42 ')", "42"}, CallCase{"StrToInt('$FF')", "255"},
                      CallCase{"StrToInt('4x')", "raised: '4x' is not a valid integer value"},
                      CallCase{"StrToInt('3000000000')", "raised: '3000000000' is not a valid integer value"},
                      CallCase{"StrToInt64('3000000000')", "3000000000"},
                      CallCase{"StrToFloat('2.5') * 2", "5"},
                      CallCase{"StrToFloat('abc')", "raised: 'abc' is not a valid floating point value"},
                      CallCase{"StrToDate('12/9/2014') = EncodeDate(2014, 12, 9)", "True"},
                      CallCase{"StrToDate('2/30/2014')", "raised: '2/30/2014' is not a valid date"},
                      CallCase{"FormatFloat('0.0000', StrToTime('6:00 PM'))", "0.7500"},
                      CallCase{"StrToTime('25:00')", "raised: '25:00' is not a valid time"},
                      CallCase{"FormatFloat('0.00', StrToDateTime('12/9/2014 12:00'))", "41982.50"},
                      CallCase{"StrToDateTime('x')", "raised: 'x' is not a valid date and time"},
                      CallCase{"StrToBool('false')", "False"}, CallCase{"StrToBool('TRUE')", "True"},
                      CallCase{"StrToBool('0')", "False"}, CallCase{"StrToBool('2')", "True"},
                      CallCase{"StrToBool('maybe')", "raised: 'maybe' is not a valid boolean value"}));

// Errors name the whole format string. FormatFloat picks its section by sign, so -2.5 uses the
// second section '(0.00)'. In FormatMaskText the field after the first ';' decides the input: with
// 0, '5551234567' holds only the digits; with 1, '12/3' already carries the '/'. Empty slots take
// the last field, so '12/3' ends in '_'. '>' uppercases the letters.
INSTANTIATE_TEST_SUITE_P(
    Formatting, LibraryCalls,
    ::testing::Values(CallCase{"Format('%d-%s-%.2f', [7, 'ab', 2.5])", "7-ab-2.50"},
                      CallCase{"Format('%5d|%-4s|', [42, 'x'])", "   42|x   |"},
                      CallCase{"Format('%x %u %%', [255, 3])", "FF 3 %"},
                      CallCase{"Format('%d', ['text'])",
                               "raised: Format '%d' invalid or incompatible with argument"},
                      CallCase{"Format('%d %d', [1])", "raised: No argument for format '%d %d'"},
                      CallCase{"FormatFloat('#,##0.00', 1234567.891)", "1,234,567.89"},
                      CallCase{"FormatFloat('0.00;(0.00);zero', -2.5)", "(2.50)"},
                      CallCase{"FormatDateTime('yyyy-mm-dd hh:nn', EncodeDate(2000, 1, 2) + EncodeTime(3, 4, 0, 0))",
                               "2000-01-02 03:04"},
                      CallCase{"FormatMaskText('(000) 000-0000;0;_', '5551234567')", "(555) 123-4567"},
                      CallCase{"FormatMaskText('>LL-00;0;*', 'ab1')", "AB-1*"},
                      CallCase{"FormatMaskText('00/00;1;_', '12/3')", "12/3_"}));

// Serial day 0 is 12/30/1899, so EncodeDate(2014, 12, 9) is 41982. DayOfWeek counts Sunday as 1: 1
// Jan 2000 was a Saturday and gives 7. 2021 is not a leap year, so 29 February raises. Hour 24 is
// out of range for EncodeTime. Date equals Int(Now), the whole-day part of the current moment.
INSTANTIATE_TEST_SUITE_P(
    Dates, LibraryCalls,
    ::testing::Values(CallCase{"EncodeDate(1899, 12, 30)", "12/30/1899"},
                      CallCase{"FormatFloat('0', EncodeDate(2014, 12, 9))", "41982"},
                      CallCase{"EncodeDate(2021, 2, 29)", "raised: Invalid argument to date encode"},
                      CallCase{"EncodeTime(24, 0, 0, 0)", "raised: Invalid argument to time encode"},
                      CallCase{"DayOfWeek(EncodeDate(2000, 1, 1))", "7"},
                      CallCase{"DayOfWeek(EncodeDate(2000, 1, 2))", "1"},
                      CallCase{"IsLeapYear(2000)", "True"}, CallCase{"IsLeapYear(1900)", "False"},
                      CallCase{"DaysInMonth(2020, 2)", "29"}, CallCase{"DaysInMonth(2021, 2)", "28"},
                      CallCase{"DaysInMonth(2021, 13)", "raised: Invalid month: 13"},
                      CallCase{"Date = Int(Now)", "True"}, CallCase{"(Time >= 0) and (Time < 1)", "True"},
                      CallCase{"Now > EncodeDate(2020, 1, 1)", "True"}));

// Copy is 1-based: a start of 0 behaves as 1, a start past the end gives empty text, and the count
// is clipped to what remains. Length of a number measures its text, and Length of an array counts
// its elements, so [0, 4] gives 5. Chr accepts codes up to 65535, so 65536 raises.
INSTANTIATE_TEST_SUITE_P(
    Strings, LibraryCalls,
    ::testing::Values(CallCase{"Length('abc')", "3"}, CallCase{"Length(12345)", "5"},
                      CallCase{"Length(VarArrayCreate([0, 4], varVariant))", "5"},
                      CallCase{"Copy('abcdef', 2, 3)", "bcd"}, CallCase{"Copy('abc', 5, 1) + '|'", "|"},
                      CallCase{"Copy('abc', 0, 2)", "ab"}, CallCase{"Copy('abc', 2, 100)", "bc"},
                      CallCase{"Pos('c', 'abc')", "3"}, CallCase{"Pos('x', 'abc')", "0"},
                      CallCase{"Uppercase('abc Жук')", "ABC ЖУК"}, CallCase{"Lowercase('ABC Жук')", "abc жук"},
                      CallCase{"'[' + Trim('  a b ' + #9) + ']'", "[a b]"},
                      CallCase{"NameCase('jOHN smith')", "John Smith"},
                      CallCase{"CompareText('abc', 'ABC')", "0"}, CallCase{"CompareText('a', 'b') < 0", "True"},
                      CallCase{"Chr(65) + Chr(1046)", "AЖ"},
                      CallCase{"Chr(65536)", "raised: Chr: character code 65536 out of range"},
                      CallCase{"Ord('A')", "65"}, CallCase{"Ord('')", "0"}));

// Round halves to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. A result beyond the integer
// range raises. Trunc cuts toward zero. Int also cuts but keeps a double, and Frac keeps the sign
// of its argument. Ln(-1) yields NaN text rather than an error.
INSTANTIATE_TEST_SUITE_P(
    Mathematics, LibraryCalls,
    ::testing::Values(CallCase{"Round(2.5)", "2"}, CallCase{"Round(3.5)", "4"}, CallCase{"Round(-2.5)", "-2"},
                      CallCase{"Round(1E300)", "raised: Invalid floating point operation"},
                      CallCase{"Trunc(-1.7)", "-1"}, CallCase{"Int(1.7)", "1"},
                      CallCase{"VarType(Int(1.7)) = varDouble", "True"},
                      CallCase{"FormatFloat('0.00', Frac(-1.75))", "-0.75"}, CallCase{"Sqrt(16)", "4"},
                      CallCase{"Abs(-5)", "5"},
                      CallCase{"Abs(-2.5)", "2.5"}, CallCase{"Sin(0)", "0"}, CallCase{"Cos(0)", "1"},
                      CallCase{"FormatFloat('0.0000', ArcTan(1) * 4)", "3.1416"},
                      CallCase{"FormatFloat('0.0000', Tan(Pi / 4))", "1.0000"}, CallCase{"Exp(0)", "1"},
                      CallCase{"Ln(Exp(2))", "2"}, CallCase{"FormatFloat('0.000000', Pi)", "3.141593"},
                      CallCase{"Ln(-1)", "NAN"}));

// The Valid* functions answer False instead of raising. ExtractFilePath accepts both '/' and '\'
// as separators, keeps the trailing separator, and returns empty text when there is none. The
// VarType rows fix the codes: Null 1, Integer 3, Double 5, Date 7, Boolean 11, Int64 20, String
// 256. The last row is 256 + 16384 + 4095 = 20735.
INSTANTIATE_TEST_SUITE_P(
    Other, LibraryCalls,
    ::testing::Values(CallCase{"ValidInt('12')", "True"}, CallCase{"ValidInt('1.5')", "False"},
                      CallCase{"ValidFloat('1.5')", "True"}, CallCase{"ValidFloat('1,5x')", "False"},
                      CallCase{"ValidDate('2/28/2020')", "True"}, CallCase{"ValidDate('2/30/2020')", "False"},
                      CallCase{"ExtractFilePath('/tmp/dir/file.txt')", "/tmp/dir/"},
                      CallCase{"ExtractFilePath('C:\\a\\b.txt')", "C:\\a\\"},
                      CallCase{"ExtractFilePath('file.txt') + '|'", "|"},
                      CallCase{"CreateOleObject('Excel.Application')",
                               "raised: CreateOleObject: automation objects are not supported on this system "
                               "(class 'Excel.Application')"},
                      CallCase{"VarArrayCreate([1, 2, 3], varVariant)",
                               "raised: VarArrayCreate: the bounds must come in pairs"},
                      CallCase{"VarArrayCreate([5, 1], varVariant)", "raised: VarArrayCreate: bounds 5..1 are not valid"},
                      CallCase{"(Random >= 0) and (Random < 1)", "True"},
                      CallCase{"VarType(Null)", "1"}, CallCase{"VarType(1)", "3"}, CallCase{"VarType(2.5)", "5"},
                      CallCase{"VarType('s')", "256"}, CallCase{"VarType(True)", "11"},
                      CallCase{"VarType(3000000000)", "20"}, CallCase{"VarType(EncodeDate(2000, 1, 1))", "7"},
                      CallCase{"VarType(VarArrayCreate([0, 1], varVariant)) = varArray or varVariant", "True"},
                      CallCase{"varString + varByRef + varTypeMask", "20735"}));

// var parameters must change the caller's variables in place. Each ShowMessage appends its text
// and a newline to the text that Run returns.
TEST_F(SysFunctions, VarParametersAndProcedures)
{
    const QString out = Src.Run(QStringLiteral("PascalScript"), QStringLiteral(R"(
var s, t: String; i: Integer; y, m, d, h, n, sec, ms: Integer; a: Variant;
begin
  s := 'abcdef'; Delete(s, 2, 3); ShowMessage(s);
  s := 'abcdef'; DeleteStr(s, 5, 100); ShowMessage(s);
  s := 'abcdef'; Delete(s, 0, 2); ShowMessage(s);
  t := 'ad'; Insert('bc', t, 2); ShowMessage(t);
  t := 'ab'; Insert('z', t, 99); ShowMessage(t);
  i := 1; Inc(i); ShowMessage(i); Inc(i, 5); ShowMessage(i); Dec(i); Dec(i, 3); ShowMessage(i);
  DecodeDate(EncodeDate(2014, 12, 9), y, m, d); ShowMessage(Format('%d.%d.%d', [d, m, y]));
  DecodeTime(EncodeTime(15, 14, 5, 7), h, n, sec, ms); ShowMessage(Format('%d:%d:%d.%d', [h, n, sec, ms]));
  a := 'abc'; SetLength(a, 2); ShowMessage(a); SetLength(a, 4); ShowMessage('[' + a + ']');
  a := VarArrayCreate([0, 1], varVariant); SetLength(a, 5); ShowMessage(Length(a));
  a := VarArrayCreate([1, 3, 0, 1], varInteger); a[3, 1] := 5; ShowMessage(a[3, 1] + a[1, 0]);
  Randomize;
  try
    RaiseException('custom');
  except
    ShowMessage(ExceptionClassName + ': ' + ExceptionMessage);
  end;
end.)"));
    // Traced: Delete(s, 2, 3) removes 'bcd' and leaves 'aef'; a count past the end is clipped;
    // start 0 deletes nothing; Insert at 99 appends. The counter goes 1, then 2, then 7, then 6
    // and finally 3. Growing a string pads it with spaces, giving '[ab  ]'. In the [1..3, 0..1]
    // integer array, a[1, 0] is still 0, so 5 + 0 = 5.
    EXPECT_EQ(out, QStringLiteral("aef\nabcd\nabcdef\nabcd\nabz\n2\n7\n3\n9.12.2014\n15:14:5.7\nab\n[ab  ]\n5\n5\n"
                                  "Exception: custom\n"));
}

TEST_F(SysFunctions, ShowMessageGoesThroughThePrompts)
{
    // ShowMessage goes to the recorded prompts: 1.5 becomes the text "1.5" and Null becomes empty
    // text.
    Src.Run(QStringLiteral("PascalScript"), QStringLiteral("begin ShowMessage(1.5); ShowMessage(Null) end."));
    // ASSERT rather than EXPECT, so that the index accesses below stay in range.
    ASSERT_EQ(Src.Prompts.Calls.size(), 2u);
    EXPECT_EQ(Src.Prompts.Calls[0].Text, QStringLiteral("1.5"));
    EXPECT_EQ(Src.Prompts.Calls[1].Text, QString());
}

TEST_F(SysFunctions, DatesAndNumbersFollowTheFormatSettings)
{
    // Starts from the English settings and changes only the date separator, the decimal separator
    // and the short date format, so every other setting stays as in the table rows.
    TFormatSettings ru = TFormatSettings::English();
    ru.DateSeparator = u'.';
    ru.DecimalSeparator = u',';
    ru.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    // The settings are process-wide: every conversion after this call, in Eval and Run alike, uses
    // day.month.year and a comma.
    frxSetFormatSettings(ru);
    // 31 February does not exist, so the check fails even though the text matches the format; 2020
    // is a leap year, so 29 February passes.
    EXPECT_EQ(Eval(QStringLiteral("ValidDate('31.02.2020')")), QStringLiteral("False"));
    EXPECT_EQ(Eval(QStringLiteral("ValidDate('29.02.2020')")), QStringLiteral("True"));
    // Given a date value rather than text, ValidDate answers True without parsing.
    EXPECT_EQ(Src.Run(QStringLiteral("PascalScript"),
                      QStringLiteral("var d: Variant; begin d := EncodeDate(2020, 2, 29); ShowMessage(ValidDate(d)) end.")),
              QStringLiteral("True\n"));
    // The two-digit year 14 reads as 2014, and the output follows ShortDateFormat, which pads the
    // day to 09.
    EXPECT_EQ(Eval(QStringLiteral("DateToStr(StrToDate('9.12.14'))")), QStringLiteral("09.12.2014"));
    EXPECT_EQ(Eval(QStringLiteral("FloatToStr(2.5)")), QStringLiteral("2,5"));
    EXPECT_EQ(Eval(QStringLiteral("StrToFloat('2,5') * 2")), QStringLiteral("5"));
}

// Constructing TfsSysFunctions on a bare script fills it with the library alone. Its items are
// walked in the order they were registered.
TEST(SysFunctionsRegistration, NamesSignaturesAndCategoriesInOrder)
{
    // Registration has to happen before any script is built, so that the library is available to
    // construct.
    fsRegisterScriptLibrary();
    // The function library alone (AddRTTI adds the class bridges after it).
    TfsScript s;
    TfsSysFunctions library(&s);
    QStringList types, functions;
    for (int i = 0; i < s.Count(); ++i) {
        TfsCustomVariable *item = s.Items(i);
        // Only type entries and function helpers are collected; any other item, such as a
        // constant, is skipped by both casts.
        if (dynamic_cast<TfsTypeVariable *>(item))
            types << item->Name;
        if (auto *m = dynamic_cast<TfsMethodHelper *>(item))
            functions << m->Category + u' ' + m->Syntax;
    }
    EXPECT_EQ(types.join(u','), QStringLiteral("Byte,Word,Integer,Int64,Longint,Cardinal,TColor,TAlphaColor,Boolean,"
                                               "Real,Single,Double,Extended,Currency,TDate,TTime,TDateTime,Char,"
                                               "String,Variant,Pointer,Array,Constructor"));
    // ASSERT guards the fixed indexes used below. The indexes also pin the order of registration,
    // so inserting a function moves every later entry.
    ASSERT_EQ(functions.size(), 68);
    EXPECT_EQ(functions.first(), QStringLiteral("ctConv function IntToStr(i: Integer): String"));
    // The signature is kept verbatim, including its trailing ';'.
    EXPECT_EQ(functions[13], QStringLiteral("ctConv function StrToBool(const S: string): Boolean;"));
    EXPECT_EQ(functions[19], QStringLiteral("ctDate procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word)"));
    EXPECT_EQ(functions[41], QStringLiteral("ctString procedure SetLength(var S: Variant; L: Integer)"));
    EXPECT_EQ(functions[55], QStringLiteral("ctOther procedure Inc(var i: Integer; incr: Integer = 1)"));
    EXPECT_EQ(functions.last(), QStringLiteral("ctOther function VarType(V: Variant): Integer"));
    // Inc is a procedure with a var parameter and an optional step. Its default value 1 is what
    // makes the one-argument calls Inc(i) work.
    auto *inc = dynamic_cast<TfsMethodHelper *>(s.Find(QStringLiteral("Inc")));
    ASSERT_TRUE(inc);
    EXPECT_TRUE(inc->Params(0)->IsVarParam);
    EXPECT_TRUE(inc->Params(1)->IsOptional);
    EXPECT_EQ(inc->Params(1)->DefValue.ToString(), QStringLiteral("1"));
    // The declared result type is checked: Round gives an integer, and EncodeDate gives a float
    // because dates are day counts.
    EXPECT_EQ(s.Find(QStringLiteral("Round"))->Typ, fvtInt);
    EXPECT_EQ(s.Find(QStringLiteral("EncodeDate"))->Typ, fvtFloat);
    // Constants such as varByRef are registered as script variables; 16384 is the value the
    // VarType rows rely on.
    EXPECT_EQ(s.Variables(QStringLiteral("varByRef")).ToString(), QStringLiteral("16384"));
    // The library is in every script once, first, and ClearRTTI takes it out.
    TfsScript all;
    // AddRTTI puts the library first, so item 0 is its first type, Byte, ahead of the class
    // bridges.
    all.AddRTTI();
    ASSERT_GT(all.Count(), 0);
    EXPECT_EQ(all.Items(0)->Name, QStringLiteral("Byte"));
    EXPECT_TRUE(all.Find(QStringLiteral("IntToStr")));
    // After ClearRTTI, name lookup no longer finds library functions.
    all.ClearRTTI();
    EXPECT_EQ(all.Find(QStringLiteral("IntToStr")), nullptr);
}

} // namespace
