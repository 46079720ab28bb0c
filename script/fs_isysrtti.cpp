/*
 * Builds the standard script library and installs it into a TfsScript. The TfsSysFunctions
 * constructor registers type names, constants, two indexing helpers, two exception variables, one
 * method helper per row of kFunctions, and the var-type constants. The signatures are parsed from
 * kFunctions once and shared by every script. Each helper stores its row index as Tag and shares
 * one callback. That callback checks user-interface access for ShowMessage and then hands the
 * helper to Call, which reads arguments with GetVParam and writes var parameters back with
 * SetVParam. fsRegisterScriptLibrary puts the factory at the front of the RTTI module list inside
 * a once-only block.
 */
#include "script/fs_isysrtti.h"
#include "script/fs_ibridge.h"
#include "script/fs_iilparser.h"
#include "script/fs_iinterpreter.h"

#include "common/frxFormat.h"
#include "platform/frxPrompts.h"

#include <QDateTime>

#include <cmath>
#include <limits>
#include <mutex>
#include <random>

// Category texts stored on each registered helper through CategoryName, one per Cat value.
const QString TfsSysFunctions::CatStr = QStringLiteral("ctString");
const QString TfsSysFunctions::CatDate = QStringLiteral("ctDate");
const QString TfsSysFunctions::CatConv = QStringLiteral("ctConv");
const QString TfsSysFunctions::CatFormat = QStringLiteral("ctFormat");
const QString TfsSysFunctions::CatMath = QStringLiteral("ctMath");
const QString TfsSysFunctions::CatOther = QStringLiteral("ctOther");

namespace {

// The functions, in registration order; the enum value is the helper's Tag.
enum FuncId : int {
    // The rows of kFunctions must follow this order exactly. The constructor sets each helper's
    // Tag to its row index and Call switches on that Tag, so a name added here without a matching
    // row shifts every later function.
    fIntToStr, fFloatToStr, fDateToStr, fTimeToStr, fDateTimeToStr, fBoolToStr, fVarToStr,
    fStrToInt, fStrToInt64, fStrToFloat, fStrToDate, fStrToTime, fStrToDateTime, fStrToBool,
    fFormat, fFormatFloat, fFormatDateTime, fFormatMaskText,
    fEncodeDate, fDecodeDate, fEncodeTime, fDecodeTime, fDate, fTime, fNow, fDayOfWeek, fIsLeapYear,
    fDaysInMonth,
    fLength, fCopy, fPos, fDelete, fDeleteStr, fInsert, fUppercase, fLowercase, fTrim, fNameCase,
    fCompareText, fChr, fOrd, fSetLength,
    fRound, fTrunc, fInt, fFrac, fSqrt, fAbs, fSin, fCos, fArcTan, fTan, fExp, fLn, fPi,
    fInc, fDec, fRaiseException, fShowMessage, fRandomize, fRandom, fValidInt, fValidFloat, fValidDate,
    fExtractFilePath, fCreateOleObject, fVarArrayCreate, fVarType,
    // fCount is the number of functions: it sizes kFunctions and bounds the registration loop in
    // the constructor.
    fCount
};

enum Cat { cConv, cFormat, cDate, cStr, cMath, cOther };

// One row per function: the category it is listed under and the declaration text that
// fsParseSignature turns into the helper's signature, name included.
struct FuncDef
{
    Cat Category;
    const char *Syntax;
};

// Row i describes FuncId i. Call relies on this: DecodeDate's row declares its var parameters at
// positions 1 to 3, which is exactly where Call writes them back.
const FuncDef kFunctions[fCount] = {
    {cConv, "function IntToStr(i: Integer): String"},
    {cConv, "function FloatToStr(e: Extended): String"},
    {cConv, "function DateToStr(e: Extended): String"},
    {cConv, "function TimeToStr(e: Extended): String"},
    {cConv, "function DateTimeToStr(e: Extended): String"},
    {cConv, "function BoolToStr(B: Boolean): string;"},
    {cConv, "function VarToStr(v: Variant): String"},
    {cConv, "function StrToInt(s: String): Integer"},
    {cConv, "function StrToInt64(s: String): Int64"},
    {cConv, "function StrToFloat(s: String): Extended"},
    {cConv, "function StrToDate(s: String): Extended"},
    {cConv, "function StrToTime(s: String): Extended"},
    {cConv, "function StrToDateTime(s: String): Extended"},
    {cConv, "function StrToBool(const S: string): Boolean;"},
    {cFormat, "function Format(Fmt: String; Args: array): String"},
    {cFormat, "function FormatFloat(Fmt: String; Value: Extended): String"},
    {cFormat, "function FormatDateTime(Fmt: String; DateTime: TDateTime): String"},
    {cFormat, "function FormatMaskText(EditMask: string; Value: string): string"},
    {cDate, "function EncodeDate(Year, Month, Day: Word): TDateTime"},
    {cDate, "procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word)"},
    {cDate, "function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime"},
    {cDate, "procedure DecodeTime(Time: TDateTime; var Hour, Min, Sec, MSec: Word)"},
    {cDate, "function Date: TDateTime"},
    {cDate, "function Time: TDateTime"},
    {cDate, "function Now: TDateTime"},
    {cDate, "function DayOfWeek(aDate: TDateTime): Integer"},
    {cDate, "function IsLeapYear(Year: Word): Boolean"},
    {cDate, "function DaysInMonth(nYear, nMonth: Integer): Integer"},
    {cStr, "function Length(s: Variant): Integer"},
    {cStr, "function Copy(s: String; from, count: Integer): String"},
    {cStr, "function Pos(substr, s: String): Integer"},
    {cStr, "procedure Delete(var s: String; from, count: Integer)"},
    {cStr, "procedure DeleteStr(var s: String; from, count: Integer)"},
    {cStr, "procedure Insert(s: String; var s2: String; pos: Integer)"},
    {cStr, "function Uppercase(s: String): String"},
    {cStr, "function Lowercase(s: String): String"},
    {cStr, "function Trim(s: String): String"},
    {cStr, "function NameCase(s: String): String"},
    {cStr, "function CompareText(s, s1: String): Integer"},
    {cStr, "function Chr(i: Integer): Char"},
    {cStr, "function Ord(ch: Char): Integer"},
    {cStr, "procedure SetLength(var S: Variant; L: Integer)"},
    {cMath, "function Round(e: Extended): Integer"},
    {cMath, "function Trunc(e: Extended): Integer"},
    {cMath, "function Int(e: Extended): Integer"},
    {cMath, "function Frac(X: Extended): Extended"},
    {cMath, "function Sqrt(e: Extended): Extended"},
    {cMath, "function Abs(e: Extended): Extended"},
    {cMath, "function Sin(e: Extended): Extended"},
    {cMath, "function Cos(e: Extended): Extended"},
    {cMath, "function ArcTan(X: Extended): Extended"},
    {cMath, "function Tan(X: Extended): Extended"},
    {cMath, "function Exp(X: Extended): Extended"},
    {cMath, "function Ln(X: Extended): Extended"},
    {cMath, "function Pi: Extended"},
    {cOther, "procedure Inc(var i: Integer; incr: Integer = 1)"},
    {cOther, "procedure Dec(var i: Integer; decr: Integer = 1)"},
    {cOther, "procedure RaiseException(Param: String)"},
    {cOther, "procedure ShowMessage(Msg: Variant)"},
    {cOther, "procedure Randomize"},
    {cOther, "function Random: Extended"},
    {cOther, "function ValidInt(cInt: String): Boolean"},
    {cOther, "function ValidFloat(cFlt: String): Boolean"},
    {cOther, "function ValidDate(cDate: String): Boolean"},
    {cOther, "function ExtractFilePath(const FileName: string): string;"},
    {cOther, "function CreateOleObject(ClassName: String): Variant"},
    {cOther, "function VarArrayCreate(Bounds: Array; Typ: Integer): Variant"},
    {cOther, "function VarType(V: Variant): Integer"},
};

// Returns a reference to one of the static category strings, so the stored text outlives the call;
// cOther and any value outside the enum fall through to CatOther.
const QString &CategoryName(Cat c)
{
    switch (c) {
    case cConv: return TfsSysFunctions::CatConv;
    case cFormat: return TfsSysFunctions::CatFormat;
    case cDate: return TfsSysFunctions::CatDate;
    case cStr: return TfsSysFunctions::CatStr;
    case cMath: return TfsSysFunctions::CatMath;
    case cOther: break;
    }
    return TfsSysFunctions::CatOther;
}

// The signature texts, read once per process.
const std::vector<TfsSignature> &Signatures()
{
    // A function-local static initialised by a lambda: the language guarantees the parse runs once
    // even if several threads register the library at the same time, and later calls return the
    // same vector.
    static const std::vector<TfsSignature> sigs = [] {
        std::vector<TfsSignature> v;
        v.reserve(fCount);
        for (const FuncDef &f : kFunctions)
            v.push_back(fsParseSignature(QString::fromLatin1(f.Syntax)));
        return v;
    }();
    return sigs;
}

struct TypeDef
{
    const char *Name;
    TfsVarType Typ;
};

// Several names share one internal type: all integer widths and TColor are fvtInt, Pointer is a
// Variant, and dates and times are plain floats, so a TDateTime holds days with the time as a
// fraction.
const TypeDef kTypes[] = {
    {"Byte", fvtInt},        {"Word", fvtInt},      {"Integer", fvtInt},    {"Int64", fvtInt64},
    {"Longint", fvtInt},     {"Cardinal", fvtInt},  {"TColor", fvtInt},     {"TAlphaColor", fvtInt},
    {"Boolean", fvtBool},    {"Real", fvtFloat},    {"Single", fvtFloat},   {"Double", fvtFloat},
    {"Extended", fvtFloat},  {"Currency", fvtFloat}, {"TDate", fvtFloat},   {"TTime", fvtFloat},
    {"TDateTime", fvtFloat}, {"Char", fvtChar},     {"String", fvtString},  {"Variant", fvtVariant},
    {"Pointer", fvtVariant}, {"Array", fvtArray},   {"Constructor", fvtConstructor},
};

struct VarTypeDef
{
    const char *Name;
    int Code;
};

// Each name becomes an Integer constant at the end of the constructor, so scripts can compare the
// result of VarType against varString, varArray and the rest.
const VarTypeDef kVarTypes[] = {
    {"varEmpty", varEmpty},       {"varNull", varNull},       {"varSmallint", varSmallint},
    {"varInteger", varInteger},   {"varSingle", varSingle},   {"varDouble", varDouble},
    {"varCurrency", varCurrency}, {"varDate", varDate},       {"varOleStr", varOleStr},
    {"varDispatch", varDispatch}, {"varError", varError},     {"varBoolean", varBoolean},
    {"varVariant", varVariant},   {"varUnknown", varUnknown}, {"varShortInt", varShortInt},
    {"varByte", varByte},         {"varWord", varWord},       {"varLongWord", varLongWord},
    {"varInt64", varInt64},       {"varStrArg", varStrArg},   {"varString", varString},
    {"varAny", varAny},           {"varTypeMask", varTypeMask}, {"varArray", varArray},
    {"varByRef", varByRef},
};

// ---- helpers of the functions -------------------------------------------------

[[noreturn]] void ConvertError(const QString &message)
{
    // Thrown as EConvertError directly rather than through fsRaise; used for the conversion
    // failures below, such as StrToInt on a non-number.
    throw EConvertError(message);
}

bool TryStrToInt64(const QString &s, std::int64_t &v)
{
    return fsTryStrToInt64(s, v);
}

bool TryStrToInt32(const QString &s, std::int64_t &v)
{
    // Parses the full 64-bit range and then rejects anything that does not fit 32 bits:
    // '$FFFFFFFF' reads as 4294967295 and fails here, while StrToInt64 accepts it.
    return TryStrToInt64(s, v) && v >= INT32_MIN && v <= INT32_MAX;
}

bool TryStrToFloatLocale(const QString &s, double &d)
{
    return fsTryStrToFloat(s, d);
}

double FloatArg(const Variant &v)
{
    return v.ToDouble();
}

std::int64_t RoundedInteger(double d)
{
    // Rounds to the nearest integer through fsTryDoubleToInt64; NaN, infinities and values outside
    // the Int64 range raise EInvalidOp instead of wrapping.
    std::int64_t r;
    if (!fsTryDoubleToInt64(d, r))
        fsRaise(QStringLiteral("Invalid floating point operation"), "EInvalidOp");
    return r;
}

std::int64_t TruncatedInteger(double d)
{
    // Same range as RoundedInteger, but cuts toward zero: -2.7 gives -2 and 2.7 gives 2. The check
    // runs first, so the cast never sees a value that does not fit.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
        fsRaise(QStringLiteral("Invalid floating point operation"), "EInvalidOp");
    return std::int64_t(std::trunc(d));
}

std::mt19937_64 &Generator()
{
    // One generator per thread with a fixed seed, so each thread's Random sequence repeats from
    // run to run until Randomize reseeds it.
    thread_local std::mt19937_64 gen(0x5eed);
    return gen;
}

// Format's arguments: the elements of the array (or the one value given).
std::vector<TfrxFormatArg> FormatArgs(const Variant &args)
{
    std::vector<Variant> values;
    // Only the first dimension is walked, from its low bound to its high bound; Empty and Null
    // give no arguments, and any other single value gives one argument.
    if (args.IsArray()) {
        const int low = args.ArrayLowBound(1), high = args.ArrayHighBound(1);
        for (int i = low; i <= high; ++i)
            values.push_back(args.ArrayGet(&i, 1));
    } else if (!args.IsEmpty() && !args.IsNull()) {
        values.push_back(args);
    }
    std::vector<TfrxFormatArg> out;
    out.reserve(values.size());
    for (const Variant &v : values) {
        // Integers and doubles pass as numbers, Currency goes through FromCurrency, dates become
        // plain doubles, and every other kind (booleans, texts, objects) is passed as its ToString
        // text.
        switch (v.Kind()) {
        case TfsVariantKind::Int32: out.emplace_back(v.RawInt32()); break;
        case TfsVariantKind::Int64: out.emplace_back(static_cast<long long>(v.RawInt64())); break;
        case TfsVariantKind::Double:
        case TfsVariantKind::Date: out.emplace_back(v.ToDouble()); break;
        case TfsVariantKind::Currency: out.push_back(TfrxFormatArg::FromCurrency(v.ToDouble())); break;
        // An element that is itself an array raises EConvertError; ConvertError does not return,
        // so no break is needed.
        case TfsVariantKind::Array: ConvertError(QStringLiteral("Format: an array cannot be an argument"));
        default: out.emplace_back(v.ToString()); break;
        }
    }
    return out;
}

QString NameCase(const QString &s)
{
    // Lowercases everything, then capitalises the first character and each character after a
    // space. Only a space starts a word, so 'big-city NEWS' becomes 'Big-city News'.
    QString r = s.toLower();
    for (qsizetype i = 0; i < r.size(); ++i)
        if (i == 0 || r[i - 1] == u' ')
            r[i] = r[i].toUpper();
    return r;
}

QString TrimControls(const QString &s)
{
    // Strips every code unit up to 32 from both ends, so tabs, line breaks and other control
    // characters go too: "\t ab \r\n" gives "ab", and an all-blank text gives the empty text.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

Variant DeleteChars(const QString &s, int from, int count)
{
    // Positions are 1-based. A start outside 1..length, or a count of zero or less, leaves the
    // text unchanged; a count past the end is clipped, so 'abcdef' from 5 with count 10 removes 2
    // characters and gives 'abcd'.
    if (from < 1 || from > s.size() || count <= 0)
        return Variant(s);
    QString r = s;
    r.remove(from - 1, std::min<qsizetype>(count, s.size() - from + 1));
    return Variant(r);
}

TDateTime NowValue()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // Local wall-clock time, built as the date's day number plus the time's day fraction, with
    // millisecond precision.
    return EncodeDate(d.year(), d.month(), d.day()) + EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

Variant Call(TfsMethodHelper *m)
{
    // Every case either returns or raises. p fetches argument i through GetVParam each time it is
    // called, and the final return covers Tag values outside the switch.
    auto p = [m](int i) { return m->GetVParam(i); };
    const TFormatSettings &fs = frxFormatSettings();
    switch (m->Tag) {
    // ---- conversion
    case fIntToStr: return Variant::IntText(p(0).ToInt64());
    case fFloatToStr: return Variant(FloatToStr(FloatArg(p(0)), fs));
    case fDateToStr: return Variant(FormatDateTime(fs.ShortDateFormat, FloatArg(p(0)), fs));
    case fTimeToStr: return Variant(FormatDateTime(fs.LongTimeFormat, FloatArg(p(0)), fs));
    case fDateTimeToStr: return Variant(FormatDateTime(QStringLiteral("c"), FloatArg(p(0)), fs));
    // True gives '-1' and False gives '0', matching the -1/0 integer reading of booleans in
    // Variant.
    case fBoolToStr: return Variant(p(0).ToBool() ? QStringLiteral("-1") : QStringLiteral("0"));
    case fVarToStr: return Variant(p(0).ToString());
    case fStrToInt:
    case fStrToInt64: {
        const QString s = p(0).ToString();
        std::int64_t v = 0;
        // One parser with two ranges: StrToInt checks the 32-bit range and returns an Integer,
        // StrToInt64 allows the full range; the message quotes the text as given.
        if (m->Tag == fStrToInt ? !TryStrToInt32(s, v) : !TryStrToInt64(s, v))
            ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
        return m->Tag == fStrToInt ? Variant(int(v)) : Variant(v);
    }
    case fStrToFloat: {
        const QString s = p(0).ToString();
        double d = 0;
        if (!TryStrToFloatLocale(s, d))
            ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
        return Variant(d);
    }
    // The parsed value is tagged as a Date, so VarType reports varDate and arithmetic with numbers
    // keeps it a date.
    case fStrToDate: return Variant::Date(StrToDate(p(0).ToString()));
    case fStrToTime: return Variant::Date(StrToTime(p(0).ToString()));
    case fStrToDateTime: return Variant::Date(StrToDateTime(p(0).ToString()));
    case fStrToBool: {
        const Variant v = p(0);
        // 'true' and 'false' in any case, after trimming, are tried first. Otherwise any number is
        // accepted, with zero meaning False, so '0.0' gives False and '-1' gives True; anything
        // else raises.
        const QString s = v.ToString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return Variant(true);
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return Variant(false);
        double d = 0;
        if (fsTryStrToFloat(s, d))
            return Variant(d != 0);
        ConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(v.ToString()));
    }
    // ---- formatting
    case fFormat: {
        // The argument vector is built before the call, so the span passed to Format stays valid
        // for the whole formatting run.
        const std::vector<TfrxFormatArg> args = FormatArgs(p(1));
        return Variant(Format(p(0).ToString(), std::span<const TfrxFormatArg>(args), fs));
    }
    case fFormatFloat: return Variant(FormatFloat(p(0).ToString(), FloatArg(p(1)), fs));
    case fFormatDateTime: return Variant(FormatDateTime(p(0).ToString(), FloatArg(p(1)), fs));
    case fFormatMaskText: return Variant(FormatMaskText(p(0).ToString(), p(1).ToString()));
    // ---- dates
    case fEncodeDate: return Variant::Date(EncodeDate(p(0).ToInt32(), p(1).ToInt32(), p(2).ToInt32()));
    case fEncodeTime:
        return Variant::Date(EncodeTime(p(0).ToInt32(), p(1).ToInt32(), p(2).ToInt32(), p(3).ToInt32()));
    case fDecodeDate:
    case fDecodeTime:
    case fDayOfWeek: {
        int y, mo, d, h, mi, s, ms, dow;
        // One decode serves all three functions. For the two procedures, argument 0 is the date
        // and the var parameters from 1 onwards receive the parts through SetVParam, with Empty as
        // the procedure result.
        DecodeDateTime(FloatArg(p(0)), y, mo, d, h, mi, s, ms, dow);
        if (m->Tag == fDayOfWeek)
            return Variant(dow);
        if (m->Tag == fDecodeDate) {
            m->SetVParam(1, Variant(y));
            m->SetVParam(2, Variant(mo));
            m->SetVParam(3, Variant(d));
        } else {
            m->SetVParam(1, Variant(h));
            m->SetVParam(2, Variant(mi));
            m->SetVParam(3, Variant(s));
            m->SetVParam(4, Variant(ms));
        }
        return Variant();
    }
    // floor keeps the whole days of the current moment, giving midnight today; Time below keeps
    // only the fraction, where 0.75 is 18:00.
    case fDate: return Variant::Date(std::floor(NowValue()));
    case fTime: {
        const TDateTime now = NowValue();
        return Variant::Date(now - std::floor(now));
    }
    case fNow: return Variant::Date(NowValue());
    case fIsLeapYear: {
        const int y = p(0).ToInt32();
        // Gregorian rule: 1996 and 2000 are leap years, 1900 is not.
        return Variant((y % 4 == 0 && y % 100 != 0) || y % 400 == 0);
    }
    case fDaysInMonth: {
        const int y = p(0).ToInt32(), mo = p(1).ToInt32();
        // Months outside 1..12 raise before days is indexed, since the table has only 12 entries.
        if (mo < 1 || mo > 12)
            ConvertError(QStringLiteral("Invalid month: %1").arg(mo));
        static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        // February gains a day in leap years: DaysInMonth(2000, 2) is 29 and DaysInMonth(1900, 2)
        // is 28.
        return Variant(days[mo - 1] + (mo == 2 && leap ? 1 : 0));
    }
    // ---- strings
    case fLength: {
        const Variant v = p(0);
        // For an array only the first dimension is counted, so bounds 1..5 give 5; any other value
        // is measured as its text, so Length(12345) is 5.
        if (v.IsArray())
            return Variant(v.ArrayHighBound(1) - v.ArrayLowBound(1) + 1);
        return Variant(int(v.ToString().size()));
    }
    case fCopy: {
        const QString s = p(0).ToString();
        std::int64_t from = p(1).ToInt64(), count = p(2).ToInt64();
        // A start below 1 is treated as 1, with 1-based positions: Copy('hello', 2, 3) is 'ell'
        // and Copy('hello', 0, 2) is 'he'.
        if (from < 1)
            from = 1;
        if (from > s.size() || count <= 0)
            return Variant(QString());
        // mid clips the count at the end of the text, so a count larger than what remains returns
        // the tail.
        return Variant(s.mid(qsizetype(from - 1), qsizetype(std::min<std::int64_t>(count, s.size()))));
    }
    case fPos: {
        const QString sub = p(0).ToString();
        // An empty substring gives 0. Otherwise indexOf's -1 for not found becomes 0, and a match
        // at index 0 becomes position 1.
        if (sub.isEmpty())
            return Variant(0);
        return Variant(int(p(1).ToString().indexOf(sub)) + 1);
    }
    case fDelete:
    case fDeleteStr:
        // Delete and DeleteStr share DeleteChars; the result replaces var parameter 0.
        m->SetVParam(0, DeleteChars(p(0).ToString(), p(1).ToInt32(), p(2).ToInt32()));
        return Variant();
    case fInsert: {
        QString s2 = p(1).ToString();
        // Out-of-range positions are clamped rather than rejected: 0 or less inserts at the front,
        // and anything past length+1 appends.
        const std::int64_t pos = std::clamp<std::int64_t>(p(2).ToInt64(), 1, s2.size() + 1);
        const QString s = p(0).ToString();
        if (s2.size() + s.size() > fsMaxStringLength)
            fsRaise(QStringLiteral("String too long"));
        s2.insert(qsizetype(pos - 1), s);
        m->SetVParam(1, Variant(s2));
        return Variant();
    }
    case fUppercase: return Variant(p(0).ToString().toUpper());
    case fLowercase: return Variant(p(0).ToString().toLower());
    // TrimControls is used rather than QString::trimmed, so Trim removes every code unit up to 32
    // rather than Unicode white space.
    case fTrim: return Variant(TrimControls(p(0).ToString()));
    case fNameCase: return Variant(NameCase(p(0).ToString()));
    case fCompareText: {
        // Both texts are case-folded first so case is ignored, then compared by the current
        // locale; the result is narrowed to -1, 0 or 1.
        const int c = QString::localeAwareCompare(p(0).ToString().toCaseFolded(), p(1).ToString().toCaseFolded());
        return Variant(c < 0 ? -1 : c > 0 ? 1 : 0);
    }
    case fChr: {
        const std::int64_t code = p(0).ToInt64();
        // Only codes 0..65535 fit one UTF-16 unit; larger values raise instead of being cut down.
        if (code < 0 || code > 0xFFFF)
            ConvertError(QStringLiteral("Chr: character code %1 out of range").arg(code));
        return Variant(QString(QChar(char16_t(code))));
    }
    case fOrd: {
        const Variant v = p(0);
        // An integer argument is returned unchanged, so Ord(65) is 65. A text gives the code of
        // its first unit, and the empty text gives 0.
        if (v.IsInteger())
            return v;
        const QString s = v.ToString();
        return Variant(s.isEmpty() ? 0 : int(s[0].unicode()));
    }
    case fSetLength: {
        const Variant v = p(0);
        // Negative lengths count as 0.
        const std::int64_t len = std::max<std::int64_t>(p(1).ToInt64(), 0);
        if (v.IsArray()) {
            Variant a = v;
            // For an array, the last dimension's high bound becomes low+len-1, checked against the
            // 32-bit range first. An array 0..9 with SetLength 3 becomes 0..2, and len 0 leaves it
            // empty at 0..-1.
            if (len - 1 + a.ArrayLowBound(a.ArrayDimCount()) > INT32_MAX)
                fsRaise(QStringLiteral("Array too large"));
            a.ArrayRedim(int(a.ArrayLowBound(a.ArrayDimCount()) + len - 1));
            m->SetVParam(0, a);
            return Variant();
        }
        if (len > fsMaxStringLength)
            fsRaise(QStringLiteral("String too long"));
        QString s = v.ToString();
        // A text is cut, or padded with spaces: SetLength('ab', 4) gives 'ab  '.
        if (len <= s.size())
            s.truncate(qsizetype(len));
        else
            s.append(QString(qsizetype(len - s.size()), u' '));
        m->SetVParam(0, Variant(s));
        return Variant();
    }
    // ---- mathematics
    case fRound: return Variant::Int(RoundedInteger(FloatArg(p(0))));
    case fTrunc: return Variant::Int(TruncatedInteger(FloatArg(p(0))));
    // Int keeps the value as a double with the fraction cut: Int(-3.7) is -3.0.
    case fInt: return Variant(std::trunc(FloatArg(p(0))));
    case fFrac: {
        const double d = FloatArg(p(0));
        // The fraction keeps the sign of the argument: Frac(-3.7) is about -0.7.
        return Variant(d - std::trunc(d));
    }
    case fSqrt: return Variant(std::sqrt(FloatArg(p(0))));
    case fAbs: return Variant(std::fabs(FloatArg(p(0))));
    case fSin: return Variant(std::sin(FloatArg(p(0))));
    case fCos: return Variant(std::cos(FloatArg(p(0))));
    case fArcTan: return Variant(std::atan(FloatArg(p(0))));
    case fTan: {
        const double d = FloatArg(p(0));
        // Computed as the sine over the cosine of the same argument.
        return Variant(std::sin(d) / std::cos(d));
    }
    case fExp: return Variant(std::exp(FloatArg(p(0))));
    case fLn: return Variant(std::log(FloatArg(p(0))));
    case fPi: return Variant(3.1415926535897932385);
    // ---- other
    case fInc: m->SetVParam(0, fsVarAdd(p(0), p(1))); return Variant();
    case fDec: m->SetVParam(0, fsVarSub(p(0), p(1))); return Variant();
    // fsRaise does not return, so this case needs no return.
    case fRaiseException: fsRaise(p(0).ToString());
    case fShowMessage: frxShowMessage(p(0).ToString()); return Variant();
    // Reseeds only the calling thread's generator, from std::random_device.
    case fRandomize: Generator().seed(std::random_device{}()); return Variant();
    case fRandom: return Variant(std::uniform_real_distribution<double>(0.0, 1.0)(Generator()));
    case fValidInt: {
        std::int64_t v;
        // The same 32-bit test that StrToInt uses, so ValidInt('$FFFFFFFF') is False.
        return Variant(TryStrToInt32(p(0).ToString(), v));
    }
    case fValidFloat: {
        double d;
        return Variant(TryStrToFloatLocale(p(0).ToString(), d));
    }
    case fValidDate: {
        const Variant v = p(0);
        const QString s =
            v.Kind() == TfsVariantKind::Date ? FormatDateTime(fs.ShortDateFormat, v.RawDouble(), fs) : v.ToString();
        TDateTime d;
        return Variant(TryStrToDate(s, d, fs));
    }
    case fExtractFilePath: {
        const QString s = p(0).ToString();
        qsizetype i = s.size();
        // Walks back to the last '/', '\' or ':' and keeps everything up to and including it:
        // 'C:\dir\a.txt' gives 'C:\dir\', and a bare file name gives the empty text.
        while (i > 0 && s[i - 1] != u'/' && s[i - 1] != u'\\' && s[i - 1] != u':')
            --i;
        return Variant(s.left(i));
    }
    case fCreateOleObject:
        // Raises EOleError naming the requested class, for every argument.
        fsRaise(QStringLiteral("CreateOleObject: automation objects are not supported on this system (class '%1')")
                    .arg(p(0).ToString()),
                "EOleError");
    case fVarArrayCreate: {
        const Variant b = p(0);
        if (!b.IsArray())
            ConvertError(QStringLiteral("VarArrayCreate: the bounds must be an array"));
        const int low = b.ArrayLowBound(1), high = b.ArrayHighBound(1);
        const int count = high - low + 1;
        // The bounds array holds low and high values in pairs, one pair per dimension: [0, 9]
        // makes one dimension of 10 elements, and [1, 2, 0, 3] makes a 2 by 4 array. An odd or
        // empty list raises.
        if (count < 2 || count % 2 != 0)
            ConvertError(QStringLiteral("VarArrayCreate: the bounds must come in pairs"));
        std::vector<std::pair<int, int>> bounds;
        for (int i = low; i < high; i += 2) {
            const int j = i + 1;
            const int lo = b.ArrayGet(&i, 1).ToInt32(), hi = b.ArrayGet(&j, 1).ToInt32();
            // high may equal low-1, giving an empty dimension; anything lower raises ERangeError.
            if (hi < lo - 1)
                fsRaise(QStringLiteral("VarArrayCreate: bounds %1..%2 are not valid").arg(lo).arg(hi), "ERangeError");
            bounds.push_back({lo, hi});
        }
        // Argument 1 is the element type code stored in the array; Variant::VarType later reports
        // it combined with varArray.
        return Variant::NewArray(bounds, p(1).ToInt32());
    }
    case fVarType: return Variant(p(0).VarType());
    }
    return Variant();
}

} // namespace

// Types are registered before the constants and variables that name Boolean, Variant, String and
// Integer. The function helpers follow, then the var-type constants.
TfsSysFunctions::TfsSysFunctions(TfsScript *script) : ZevIVORAvirov(script)
{
    for (const TypeDef &t : kTypes)
        script->AddType(QString::fromLatin1(t.Name), t.Typ);

    script->AddConst(QStringLiteral("True"), QStringLiteral("Boolean"), Variant(true));
    script->AddConst(QStringLiteral("False"), QStringLiteral("Boolean"), Variant(false));
    // nil is the integer 0, not Empty or Null.
    script->AddConst(QStringLiteral("nil"), QStringLiteral("Variant"), Variant(0));
    script->AddConst(QStringLiteral("Null"), QStringLiteral("Variant"), Variant::Null());

    script->Add(QStringLiteral("__StringHelper"), new TfsStringHelper);
    script->Add(QStringLiteral("__ArrayHelper"),
                new TfsArrayHelper(QStringLiteral("__ArrayHelper"), -1, fvtVariant, QStringLiteral("Variant")));

    // Both exception variables start as empty texts.
    script->AddVariable(QStringLiteral("ExceptionClassName"), QStringLiteral("String"), Variant(QString()));
    script->AddVariable(QStringLiteral("ExceptionMessage"), QStringLiteral("String"), Variant(QString()));

    const std::vector<TfsSignature> &sigs = Signatures();
    // One callback serves every helper. It captures the script so that ShowMessage first passes
    // fsCheckAccess with the user-interface access kind; every other function goes straight to
    // Call.
    const TfsCallMethodNewEvent call = [script](TfsInstance, const TfsHostClass *, const QString &, TfsMethodHelper *m) {
        if (m->Tag == fShowMessage)
            fsCheckAccess(script, m, TfsAccess::UserInterface, QStringLiteral("message box (ShowMessage)"));
        return Call(m);
    };
    for (int i = 0; i < fCount; ++i) {
        // Helper i gets row i's signature and Tag i, tying the name parsed from the signature to
        // the FuncId that Call switches on.
        auto *m = new TfsMethodHelper(sigs[std::size_t(i)], script);
        m->Category = CategoryName(kFunctions[i].Category);
        m->Tag = i;
        m->OnCallNew = call;
        script->Add(m->Name, m);
    }

    for (const VarTypeDef &v : kVarTypes)
        script->AddConst(QString::fromLatin1(v.Name), QStringLiteral("Integer"), Variant(v.Code));
}

void fsRegisterScriptLibrary()
{
    static std::once_flag once;
    // std::call_once runs the body once even when several threads call this at the same time.
    std::call_once(once, [] {
        std::vector<TfsRTTIModuleClass> &modules = fsRTTIModules();
        // Inserted at the front, ahead of the modules already in the list; the factory creates a
        // new TfsSysFunctions for each script.
        modules.insert(modules.begin(), [](TfsScript *s) -> ZevIVORAvirov * { return new TfsSysFunctions(s); });
        fsRegisterStandardLanguages();
        fsRegisterScriptBridges();
    });
}
