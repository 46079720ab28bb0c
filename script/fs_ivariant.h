#pragma once

// Variant: the value type of the script interpreter and of every report
// expression. A tagged 16-byte value: empty, null, boolean, 32- and 64-bit
// integers, double, currency (a 64-bit count of ten-thousandths), date-time
// (a double, days from 1899-12-30), string, array of variants, or an object
// handle.
//
// Strings and arrays are implicitly shared: copying a Variant copies a
// pointer and bumps a count; a change copies first when the value is shared
// (so arrays keep value semantics). A string that is not shared is appended
// to in place, which keeps `s := s + t` in a loop linear.
//
// Object handles are not pointers: they name an entry of the registry of
// live host objects (fs_iobjects.h). A handle whose object is gone, or any
// integer that is not a live handle, raises "invalid object" when it is
// used as an object.
//
// The operators follow the usual dynamic-typing rules:
//   - integers stay integral under + - * div mod; a 32-bit result that
//     overflows becomes a 64-bit integer, a 64-bit overflow raises
//     "Integer overflow";
//   - "/" always gives a double; division by zero raises "Floating point
//     division by zero", div and mod by zero raise "Division by zero";
//   - "+" on two strings concatenates; a string meeting a number in
//     arithmetic or comparison is converted to a number (a string that is
//     not one raises a conversion error);
//   - Null in arithmetic or logic gives Null; comparisons treat Null as
//     equal only to Null and smaller than every other value;
//   - and, or, xor, not are logical on booleans and bitwise on integers.

#include "common/frxErrors.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

// Every error a script can raise and catch with try/except. ClassName is
// what the script sees in ExceptionClassName.
class EfsError : public EfrxError
{
public:
    explicit EfsError(const QString &message, const char *className = "Exception")
        : EfrxError(message), FClassName(className) {}
    const char *ClassName() const noexcept { return FClassName; }

private:
    const char *FClassName;
};

// Raises the standard errors of the run time.
[[noreturn]] void fsRaise(const QString &message, const char *className = "Exception");
[[noreturn]] void fsRaiseDivByZero();       // "Division by zero"
[[noreturn]] void fsRaiseFloatDivByZero();  // "Floating point division by zero"
[[noreturn]] void fsRaiseIntOverflow();     // "Integer overflow"
[[noreturn]] void fsRaiseInvalidOp();       // "Invalid variant operation"

enum class TfsVariantKind : std::uint8_t {
    Empty, Null, Bool, Int32, Int64, Double, Currency, Date, Object,
    String, Array, // the shared kinds: keep them last
};

// Variant type codes as VarType reports them.
enum : int {
    varEmpty = 0, varNull = 1, varSmallint = 2, varInteger = 3, varSingle = 4, varDouble = 5,
    varCurrency = 6, varDate = 7, varOleStr = 8, varDispatch = 9, varError = 10, varBoolean = 11,
    varVariant = 12, varUnknown = 13, varShortInt = 16, varByte = 17, varWord = 18, varLongWord = 19,
    varInt64 = 20, varStrArg = 72, varString = 256, varAny = 257, varTypeMask = 4095, varArray = 8192,
    varByRef = 16384,
};

// Largest number of elements of one array, and of characters of one string.
inline constexpr std::int64_t fsMaxArrayElements = std::int64_t(1) << 24;
inline constexpr std::int64_t fsMaxStringLength = std::int64_t(1) << 28;

struct TfsStrRep;
struct TfsArrayRep;

class Variant
{
public:
    Variant() noexcept { FU.I64 = 0; }
    Variant(bool v) noexcept : FKind(TfsVariantKind::Bool) { FU.I64 = 0; FU.B = v; }
    Variant(int v) noexcept : FKind(TfsVariantKind::Int32) { FU.I64 = 0; FU.I32 = v; }
    Variant(std::int64_t v) noexcept : FKind(TfsVariantKind::Int64) { FU.I64 = v; }
    Variant(long long v) noexcept : FKind(TfsVariantKind::Int64) { FU.I64 = std::int64_t(v); }
    Variant(double v) noexcept : FKind(TfsVariantKind::Double) { FU.D = v; }
    Variant(const QString &s);
    Variant(QString &&s);
    Variant(const char16_t *s) : Variant(QString::fromUtf16(s)) {}
    Variant(const char *s) = delete; // say which encoding: QStringLiteral / QString::fromUtf8

    static Variant Null() noexcept { Variant v; v.FKind = TfsVariantKind::Null; return v; }
    static Variant Currency(std::int64_t scaledBy10000) noexcept
    {
        Variant v; v.FKind = TfsVariantKind::Currency; v.FU.I64 = scaledBy10000; return v;
    }
    static Variant CurrencyFromDouble(double value);
    static Variant Date(double value) noexcept { Variant v; v.FKind = TfsVariantKind::Date; v.FU.D = value; return v; }
    // The decimal text of an integer (as IntToStr writes it), in a recycled
    // buffer when a short text was freed on this thread before.
    static Variant IntText(std::int64_t v);
    // An integer: 32-bit when it fits, 64-bit otherwise.
    static Variant Int(std::int64_t v) noexcept
    {
        return v >= INT32_MIN && v <= INT32_MAX ? Variant(int(v)) : Variant(v);
    }
    // An object handle (see fs_iobjects.h: Variant::FromObject lives there).
    static Variant Handle(std::uint64_t handle) noexcept
    {
        Variant v; v.FKind = TfsVariantKind::Object; v.FU.H = handle; return v;
    }
    // A one-dimensional array of Count elements (Low .. Low + Count - 1), all empty.
    static Variant NewArray(int low, int high) { return NewArray(std::vector<std::pair<int, int>>{{low, high}}); }
    // An array with the given low/high bounds per dimension; raises "Array too large".
    static Variant NewArray(const std::vector<std::pair<int, int>> &bounds, int elemType = varVariant);

    Variant(const Variant &o) noexcept : FKind(o.FKind), FU(o.FU) { if (IsShared()) Retain(); }
    Variant(Variant &&o) noexcept : FKind(o.FKind), FU(o.FU) { o.FKind = TfsVariantKind::Empty; }
    Variant &operator=(const Variant &o) noexcept
    {
        if (o.IsShared())
            o.Retain();
        if (IsShared())
            Release();
        FKind = o.FKind;
        FU = o.FU;
        return *this;
    }
    Variant &operator=(Variant &&o) noexcept
    {
        if (this != &o) {
            if (IsShared())
                Release();
            FKind = o.FKind;
            FU = o.FU;
            o.FKind = TfsVariantKind::Empty;
        }
        return *this;
    }
    ~Variant() { if (IsShared()) Release(); }

    TfsVariantKind Kind() const noexcept { return FKind; }
    bool IsEmpty() const noexcept { return FKind == TfsVariantKind::Empty; }
    bool IsNull() const noexcept { return FKind == TfsVariantKind::Null; }
    bool IsBool() const noexcept { return FKind == TfsVariantKind::Bool; }
    bool IsInt32() const noexcept { return FKind == TfsVariantKind::Int32; }
    bool IsInteger() const noexcept { return FKind == TfsVariantKind::Int32 || FKind == TfsVariantKind::Int64; }
    // The value of a 32- or 64-bit integer; only valid when IsInteger().
    std::int64_t RawInteger() const noexcept { return FKind == TfsVariantKind::Int32 ? FU.I32 : FU.I64; }
    bool IsDouble() const noexcept { return FKind == TfsVariantKind::Double; }
    bool IsNumber() const noexcept { return FKind >= TfsVariantKind::Int32 && FKind <= TfsVariantKind::Date; }
    bool IsString() const noexcept { return FKind == TfsVariantKind::String; }
    bool IsArray() const noexcept { return FKind == TfsVariantKind::Array; }
    bool IsObject() const noexcept { return FKind == TfsVariantKind::Object; }
    // VarType code (varArray | varVariant for arrays).
    int VarType() const noexcept;
    // The kind's name in conversion messages ("Integer", "String" ...).
    static const char *KindName(TfsVariantKind kind) noexcept;

    // Raw payloads; only valid for the matching kind.
    bool RawBool() const noexcept { return FU.B; }
    int RawInt32() const noexcept { return FU.I32; }
    std::int64_t RawInt64() const noexcept { return FU.I64; }
    double RawDouble() const noexcept { return FU.D; }
    std::uint64_t RawHandle() const noexcept { return FU.H; }
    [[gnu::always_inline]] void SetInt32(int v) noexcept
    {
        if (IsShared())
            Release();
        FKind = TfsVariantKind::Int32;
        FU.I64 = 0;
        FU.I32 = v;
    }
    // 32-bit when the value fits, 64-bit otherwise.
    [[gnu::always_inline]] void SetInt(std::int64_t v) noexcept
    {
        if (IsShared())
            Release();
        const bool narrow = v >= INT32_MIN && v <= INT32_MAX;
        FKind = narrow ? TfsVariantKind::Int32 : TfsVariantKind::Int64;
        FU.I64 = narrow ? std::int64_t(std::uint32_t(v)) : v;
    }
    [[gnu::always_inline]] void SetDouble(double v) noexcept
    {
        if (IsShared())
            Release();
        FKind = TfsVariantKind::Double;
        FU.D = v;
    }
    [[gnu::always_inline]] void SetBool(bool v) noexcept
    {
        if (IsShared())
            Release();
        FKind = TfsVariantKind::Bool;
        FU.I64 = 0;
        FU.B = v;
    }

    // Conversions; an impossible one raises EfsError (class EVariantTypeCastError
    // or EConvertError).
    bool ToBool() const;
    // Rounded to the nearest integer (halves to even) for floats; raises
    // "Integer overflow" when the value does not fit into 32 bits.
    int ToInt32() const;
    std::int64_t ToInt64() const;
    // 32-bit when the value fits, 64-bit otherwise (the form integer variables keep).
    Variant ToInteger() const;
    double ToDouble() const;
    // Text of the value; Null and Empty give the empty text.
    QString ToString() const;
    // The string payload without a copy; only for IsString().
    const QString &StringRef() const noexcept;

    // Appends the text of `tail` to this string in place (copying first when
    // the text is shared with another value); raises "String too long".
    void AppendString(const QString &tail);

    // ---- arrays (raise "Variant is not an array" on other kinds) ----
    int ArrayDimCount() const;
    int ArrayLowBound(int dim) const;  // dim counts from 1
    int ArrayHighBound(int dim) const;
    int ArrayElemType() const;
    std::int64_t ArrayElementCount() const;
    // Element at the indexes (one per dimension); raises "Array index out of bounds".
    const Variant &ArrayGet(const int *indexes, int count) const;
    // Writable element; unshares the array first.
    Variant &ArrayAt(const int *indexes, int count);
    // Changes the high bound of the last dimension, keeping the elements.
    void ArrayRedim(int high);
    // Element `index` of a one-dimensional array without a check raising:
    // nullptr when this is no such array or the index is out of bounds (the
    // general ArrayGet/ArrayAt then raise the right error). The writable
    // form unshares the array first.
    inline const Variant *ArrayElement1(int index) const noexcept;
    inline Variant *ArrayElement1Mut(int index);

    // Same kind and same value (strings by text, arrays element by element);
    // no conversions. For tests and caches.
    bool Identical(const Variant &o) const;
    // Same kind and same payload: for texts and arrays the very same shared copy.
    bool IsSameValue(const Variant &o) const noexcept { return FKind == o.FKind && FU.I64 == o.FU.I64; }

private:
    friend struct TfsVariantOps;
    bool IsShared() const noexcept { return FKind >= TfsVariantKind::String; }
    void Retain() const noexcept;
    void Release() noexcept;
    TfsArrayRep *Arr() const;
    void DetachArray();

    union Payload {
        bool B;
        int I32;
        std::int64_t I64;
        double D;
        std::uint64_t H;
        TfsStrRep *S;
        TfsArrayRep *A;
    };
    TfsVariantKind FKind = TfsVariantKind::Empty;
    Payload FU;
};

static_assert(sizeof(Variant) == 16, "Variant must stay a compact 16-byte value");

struct TfsStrRep
{
    std::atomic<int> Ref{1};
    QString S;
    // From a small per-thread cache of freed ones: every text value takes
    // one, so a loop making texts would otherwise allocate twice per value.
    static void *operator new(std::size_t size);
    static void operator delete(void *p) noexcept;
};

struct TfsArrayRep
{
    std::atomic<int> Ref{1};
    int ElemType = varVariant;
    std::vector<std::pair<int, int>> Bounds;
    std::vector<Variant> Items;
};

inline const Variant *Variant::ArrayElement1(int index) const noexcept
{
    if (FKind != TfsVariantKind::Array || FU.A->Bounds.size() != 1)
        return nullptr;
    const std::pair<int, int> &b = FU.A->Bounds.front();
    if (index < b.first || index > b.second)
        return nullptr;
    return &FU.A->Items[std::size_t(index - b.first)];
}

inline Variant *Variant::ArrayElement1Mut(int index)
{
    if (!ArrayElement1(index))
        return nullptr;
    if (FU.A->Ref.load(std::memory_order_acquire) != 1)
        DetachArray();
    return &FU.A->Items[std::size_t(index - FU.A->Bounds.front().first)];
}

inline void Variant::Retain() const noexcept
{
    if (FKind == TfsVariantKind::String)
        FU.S->Ref.fetch_add(1, std::memory_order_relaxed);
    else
        FU.A->Ref.fetch_add(1, std::memory_order_relaxed);
}

// ---- operators --------------------------------------------------------------

enum class TfsCompare : std::int8_t { Less = -1, Equal = 0, Greater = 1, Unordered = 2 };

Variant fsVarAddSlow(const Variant &a, const Variant &b);
Variant fsVarSubSlow(const Variant &a, const Variant &b);
Variant fsVarMulSlow(const Variant &a, const Variant &b);
Variant fsVarDivFloat(const Variant &a, const Variant &b);
Variant fsVarDivInt(const Variant &a, const Variant &b);
Variant fsVarMod(const Variant &a, const Variant &b);
Variant fsVarAnd(const Variant &a, const Variant &b);
Variant fsVarOr(const Variant &a, const Variant &b);
Variant fsVarXor(const Variant &a, const Variant &b);
Variant fsVarShl(const Variant &a, const Variant &b);
Variant fsVarShr(const Variant &a, const Variant &b);
Variant fsVarNeg(const Variant &a);
Variant fsVarNot(const Variant &a);
// Ordering of two values (Null smallest and equal only to Null).
TfsCompare fsVarCompare(const Variant &a, const Variant &b);
// Left text followed by the right value as text; Variant addition when the
// left value is not a text.
Variant fsVarStrCat(const Variant &a, const Variant &b);

// ---- fast paths -------------------------------------------------------------
//
// The common operand pairs computed in line, each giving exactly what the
// general operators give: two integers (32- or 64-bit) with the 32-bit
// result widening and a 64-bit overflow raising, and doubles with doubles
// or 32-bit integers. Each returns false for every other pair, which the
// caller hands to the general operator.

// Both operands are integers; their values.
inline bool fsBothIntegers(const Variant &a, const Variant &b, std::int64_t &x, std::int64_t &y) noexcept
{
    if (!a.IsInteger() || !b.IsInteger())
        return false;
    x = a.RawInteger();
    y = b.RawInteger();
    return true;
}

// A double with a double or a 32-bit integer on either side; their values.
inline bool fsFloatPair(const Variant &a, const Variant &b, double &x, double &y) noexcept
{
    if (a.IsDouble()) {
        if (b.IsDouble())
            y = b.RawDouble();
        else if (b.IsInt32())
            y = b.RawInt32();
        else
            return false;
        x = a.RawDouble();
        return true;
    }
    if (b.IsDouble() && a.IsInt32()) {
        x = a.RawInt32();
        y = b.RawDouble();
        return true;
    }
    return false;
}

enum class TfsArithOp : std::uint8_t { Add, Sub, Mul, Div };
using TfsBinaryOperator = Variant (*)(const Variant &, const Variant &);

// x op y into `out` for the pairs above; false for any other pair. Not for Div.
inline bool fsArithFast(TfsArithOp op, const Variant &a, const Variant &b, Variant &out)
{
    std::int64_t x, y;
    if (fsBothIntegers(a, b, x, y)) {
        std::int64_t r;
        const bool over = op == TfsArithOp::Add   ? __builtin_add_overflow(x, y, &r)
                          : op == TfsArithOp::Sub ? __builtin_sub_overflow(x, y, &r)
                                                  : __builtin_mul_overflow(x, y, &r);
        if (over)
            fsRaiseIntOverflow(); // 32-bit operands never get here: their result fits 64 bits
        out.SetInt(r);
        return true;
    }
    double dx, dy;
    if (fsFloatPair(a, b, dx, dy)) {
        out.SetDouble(op == TfsArithOp::Add ? dx + dy : op == TfsArithOp::Sub ? dx - dy : dx * dy);
        return true;
    }
    return false;
}

// x / y into `out` for the float pairs and two 32-bit integers, y not 0;
// false otherwise.
inline bool fsDivFloatFast(const Variant &a, const Variant &b, Variant &out)
{
    double x, y;
    if (fsFloatPair(a, b, x, y)) {
        if (y == 0)
            return false;
    } else if (a.IsInt32() && b.IsInt32() && b.RawInt32() != 0) {
        x = a.RawInt32();
        y = b.RawInt32();
    } else {
        return false;
    }
    out.SetDouble(x / y);
    return true;
}

// x mod y and x div y of two integers into `out`; false for any other pair.
inline bool fsIntDivFast(bool mod, const Variant &a, const Variant &b, Variant &out)
{
    std::int64_t x, y;
    if (!fsBothIntegers(a, b, x, y))
        return false;
    if (y == 0)
        fsRaiseDivByZero();
    if (y == -1) {
        // x mod -1 is 0 for every x; only MinInt64 div -1 leaves the range.
        if (!mod && x == INT64_MIN)
            fsRaiseIntOverflow();
        out.SetInt(mod ? 0 : -x);
        return true;
    }
    out.SetInt(mod ? x % y : x / y);
    return true;
}

// Ordering of two integers or of the float pairs above; false for any other pair.
inline bool fsCompareFast(const Variant &a, const Variant &b, TfsCompare &c) noexcept
{
    std::int64_t x, y;
    if (fsBothIntegers(a, b, x, y)) {
        c = x < y ? TfsCompare::Less : (y < x ? TfsCompare::Greater : TfsCompare::Equal);
        return true;
    }
    double dx, dy;
    if (fsFloatPair(a, b, dx, dy)) {
        c = dx < dy ? TfsCompare::Less : dy < dx ? TfsCompare::Greater : dx == dy ? TfsCompare::Equal : TfsCompare::Unordered;
        return true;
    }
    return false;
}

// ---- numbers without Variants -----------------------------------------------
//
// Pure numeric expressions are computed on TfsNum (an integer or a double)
// first. Each operation here gives exactly the value the Variant operators
// give for such operands, or returns false where it cannot (an overflow that
// raises, a division by zero, a rounding conversion): the caller then takes
// the Variant path, which gives the result or the error.

struct TfsNum
{
    union {
        std::int64_t I;
        double D;
    };
    bool IsFloat;
};

// The number a value holds: integers and doubles only.
inline bool fsNumOf(const Variant &v, TfsNum &n) noexcept
{
    if (v.IsInt32()) [[likely]] {
        n.I = v.RawInt32();
        n.IsFloat = false;
        return true;
    }
    if (v.IsDouble()) {
        n.D = v.RawDouble();
        n.IsFloat = true;
        return true;
    }
    if (v.Kind() == TfsVariantKind::Int64) {
        n.I = v.RawInt64();
        n.IsFloat = false;
        return true;
    }
    return false;
}

// The value the Variant operators give for the number: an integer 32-bit
// when it fits.
inline void fsNumStore(const TfsNum &n, Variant &v) noexcept
{
    if (n.IsFloat)
        v.SetDouble(n.D);
    else
        v.SetInt(n.I);
}

inline double fsNumAsDouble(const TfsNum &n) noexcept { return n.IsFloat ? n.D : double(n.I); }

inline bool fsNumArith(TfsArithOp op, const TfsNum &a, const TfsNum &b, TfsNum &r) noexcept
{
    if (!a.IsFloat && !b.IsFloat) {
        r.IsFloat = false;
        switch (op) {
        case TfsArithOp::Add: return !__builtin_add_overflow(a.I, b.I, &r.I);
        case TfsArithOp::Sub: return !__builtin_sub_overflow(a.I, b.I, &r.I);
        case TfsArithOp::Mul: return !__builtin_mul_overflow(a.I, b.I, &r.I);
        case TfsArithOp::Div: break;
        }
    }
    const double x = fsNumAsDouble(a), y = fsNumAsDouble(b);
    r.IsFloat = true;
    switch (op) {
    case TfsArithOp::Add: r.D = x + y; return true;
    case TfsArithOp::Sub: r.D = x - y; return true;
    case TfsArithOp::Mul: r.D = x * y; return true;
    case TfsArithOp::Div:
        if (y == 0)
            return false;
        r.D = x / y;
        return true;
    }
    return false;
}

// div and mod: integers only.
inline bool fsNumIntDiv(bool mod, const TfsNum &a, const TfsNum &b, TfsNum &r) noexcept
{
    if (a.IsFloat || b.IsFloat || b.I == 0 || (!mod && b.I == -1 && a.I == INT64_MIN))
        return false;
    r.IsFloat = false;
    r.I = b.I == -1 ? (mod ? 0 : -a.I) : (mod ? a.I % b.I : a.I / b.I);
    return true;
}

inline TfsCompare fsNumCompare(const TfsNum &a, const TfsNum &b) noexcept
{
    if (!a.IsFloat && !b.IsFloat)
        return a.I < b.I ? TfsCompare::Less : (b.I < a.I ? TfsCompare::Greater : TfsCompare::Equal);
    const double x = fsNumAsDouble(a), y = fsNumAsDouble(b);
    return x < y ? TfsCompare::Less : y < x ? TfsCompare::Greater : x == y ? TfsCompare::Equal : TfsCompare::Unordered;
}

inline Variant fsVarAdd(const Variant &a, const Variant &b)
{
    Variant r;
    if (fsArithFast(TfsArithOp::Add, a, b, r))
        return r;
    return fsVarAddSlow(a, b);
}
inline Variant fsVarSub(const Variant &a, const Variant &b)
{
    Variant r;
    if (fsArithFast(TfsArithOp::Sub, a, b, r))
        return r;
    return fsVarSubSlow(a, b);
}
inline Variant fsVarMul(const Variant &a, const Variant &b)
{
    Variant r;
    if (fsArithFast(TfsArithOp::Mul, a, b, r))
        return r;
    return fsVarMulSlow(a, b);
}
inline bool fsVarEquals(const Variant &a, const Variant &b)
{
    TfsCompare c;
    if (fsCompareFast(a, b, c))
        return c == TfsCompare::Equal;
    return fsVarCompare(a, b) == TfsCompare::Equal;
}

// ---- text to number ---------------------------------------------------------

// Strict readers used by the conversions: surrounding spaces allowed; an
// integer is decimal or hexadecimal after "$" or "0x"; a float takes "." or
// the locale's decimal separator. They return false instead of raising.
bool fsTryStrToInt64(QStringView s, std::int64_t &out);
bool fsTryStrToFloat(QStringView s, double &out);
// A double rounded (halves to even) into the 64-bit range; false for NaN,
// infinities and values out of range.
bool fsTryDoubleToInt64(double d, std::int64_t &out);
