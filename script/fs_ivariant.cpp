#include "script/fs_ivariant.h"
#include "script/fs_iobjects.h"

#include "common/frxFormat.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

// ---- errors -----------------------------------------------------------------

void fsRaise(const QString &message, const char *className)
{
    // Every script error passes through here with a message and an exception class name such as
    // 'EDivByZero'; the raisers below only fix those two values.
    throw EfsError(message, className);
}

void fsRaiseDivByZero() { fsRaise(QStringLiteral("Division by zero"), "EDivByZero"); }
void fsRaiseFloatDivByZero() { fsRaise(QStringLiteral("Floating point division by zero"), "EZeroDivide"); }
void fsRaiseIntOverflow() { fsRaise(QStringLiteral("Integer overflow"), "EIntOverflow"); }
void fsRaiseInvalidOp() { fsRaise(QStringLiteral("Invalid variant operation"), "EVariantInvalidOpError"); }

namespace {

[[noreturn]] void RaiseCast(TfsVariantKind from, const char *to)
{
    // Names both kinds in the message; for example, a Null converted to Boolean reports types
    // (Null) and (Boolean).
    fsRaise(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                .arg(QLatin1String(Variant::KindName(from)), QLatin1String(to)),
            "EVariantTypeCastError");
}

[[noreturn]] void RaiseStringCast(const QString &s, const char *to)
{
    // Only the first 64 characters of the offending text go into the message.
    fsRaise(QStringLiteral("Could not convert variant of type (String) into type (%1): '%2'")
                .arg(QLatin1String(to), s.left(64)),
            "EVariantTypeCastError");
}

[[noreturn]] void RaiseFloatToInt()
{
    fsRaise(QStringLiteral("Invalid floating point operation"), "EInvalidOp");
}

[[noreturn]] void RaiseNotArray()
{
    fsRaise(QStringLiteral("Variant is not an array"), "EVariantInvalidArgError");
}

[[noreturn]] void RaiseIndex()
{
    fsRaise(QStringLiteral("Array index out of bounds"), "ERangeError");
}

} // namespace

// ---- text to number ---------------------------------------------------------

bool fsTryStrToInt64(QStringView s, std::int64_t &out)
{
    // Accepted forms are an optional sign, then '$' or '0x' for hexadecimal, then at least one
    // digit, with surrounding white space ignored; '+', '$' or '0x' alone fail.
    s = s.trimmed();
    if (s.isEmpty())
        return false;
    qsizetype i = 0;
    bool neg = false;
    if (s[0] == u'+' || s[0] == u'-') {
        neg = s[0] == u'-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size())
        return false;
    std::uint64_t v = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return false;
        // Stops before v*base+d could pass 2^64-1, so an overlong text fails instead of wrapping.
        if (v > (std::numeric_limits<std::uint64_t>::max() - std::uint64_t(d)) / std::uint64_t(base))
            return false;
        v = v * std::uint64_t(base) + std::uint64_t(d);
    }
    if (base == 16) {
        // Hexadecimal texts give the bits: $FFFFFFFFFFFFFFFF is -1.
        out = neg ? -std::int64_t(v) : std::int64_t(v);
        return true;
    }
    // Decimal texts must fit the signed range. '-9223372036854775808' passes because the negative
    // side reaches one further, while '9223372036854775808' fails.
    if (neg) {
        if (v > std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1)
            return false;
        // 0 - v is computed unsigned, giving the two's-complement bits of -v even for 2^63.
        out = std::int64_t(0 - v);
    } else {
        if (v > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return false;
        out = std::int64_t(v);
    }
    return true;
}

bool fsTryStrToFloat(QStringView s, double &out)
{
    s = s.trimmed();
    // White space is trimmed and texts over 400 characters are refused. The number is rebuilt in
    // an ASCII buffer with '.' as the decimal point, so with ',' as the separator both '1,5' and
    // '1.5' read as 1.5.
    if (s.isEmpty() || s.size() > 400)
        return false;
    const QChar dec = frxFormatSettings().DecimalSeparator;
    QByteArray buf;
    buf.reserve(s.size());
    qsizetype i = 0;
    if (s[i] == u'+' || s[i] == u'-')
        buf.append(char(s[i++].unicode()));
    // Integer and fraction digits are counted together, so '5.' and '.5' are numbers but '.' and
    // '-' are not.
    int digits = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
        buf.append(char(s[i++].unicode()));
        ++digits;
    }
    if (i < s.size() && (s[i] == u'.' || s[i] == dec)) {
        buf.append('.');
        ++i;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
            buf.append(char(s[i++].unicode()));
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    // An exponent needs at least one digit: '1e' fails and '1e-3' gives 0.001.
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        buf.append('e');
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            buf.append(char(s[i++].unicode()));
        int expDigits = 0;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
            buf.append(char(s[i++].unicode()));
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Any leftover character, such as a thousands separator or a unit, makes the whole text fail.
    if (i != s.size())
        return false;
    bool ok = false;
    out = QByteArrayView(buf).toDouble(&ok);
    // An overflowing exponent still succeeds when the conversion yields an infinity.
    return ok || std::isinf(out);
}

bool fsTryDoubleToInt64(double d, std::int64_t &out)
{
    if (!std::isfinite(d))
        return false;
    // nearbyint rounds in the current rounding mode, which by default sends ties to even: 2.5
    // gives 2 and -3.5 gives -4.
    const double r = std::nearbyint(d);
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (r >= 9223372036854775808.0 || r < -9223372036854775808.0)
        return false;
    out = std::int64_t(r);
    return true;
}

// ---- construction -----------------------------------------------------------

namespace {

// Freed text records of this thread, handed out again before the heap is asked.
struct StrRepCache
{
    // Up to 64 record blocks are kept per thread; beyond that, freed records go back to the heap.
    static constexpr int Capacity = 64;
    void *Free[Capacity];
    int N = 0;
    // The character buffers of short texts freed here, for the texts made
    // from numbers (Variant::IntText): a loop making one short text per turn
    // then asks the heap for nothing.
    static constexpr int SpareCapacity = 16;
    static constexpr qsizetype SpareMaxChars = 64;
    QString Spare[SpareCapacity];
    int NSpare = 0;
    // Set once the thread's cache is gone: texts freed by later destructors
    // of the exiting thread go straight back to the heap.
    bool Closed = false;
    // Runs at thread exit. It marks the cache closed before freeing the kept blocks, so a record
    // freed afterwards is not parked in a cache that is gone.
    ~StrRepCache()
    {
        Closed = true;
        while (N > 0)
            ::operator delete(Free[--N]);
    }
};

// thread_local, so there is no locking: a block is reused only by the thread that freed it.
thread_local StrRepCache gStrReps;

// Keeps the buffer of a text that is going away when it is short and no
// other text shares it.
inline void KeepSpareBuffer(QString &s) noexcept
{
    StrRepCache &c = gStrReps;
    // isDetached ensures no other QString shares the buffer. The swap leaves the spare slot's
    // empty text in s, so the record is then deleted without a buffer of its own.
    if (c.NSpare < StrRepCache::SpareCapacity && !c.Closed && s.capacity() > 0 &&
        s.capacity() <= StrRepCache::SpareMaxChars && s.isDetached())
        c.Spare[c.NSpare++].swap(s);
}

} // namespace

void *TfsStrRep::operator new(std::size_t size)
{
    StrRepCache &c = gStrReps;
    // Only requests of exactly sizeof(TfsStrRep) are served from the cache; any other size goes to
    // the heap.
    if (c.N > 0 && size == sizeof(TfsStrRep))
        return c.Free[--c.N];
    return ::operator new(size);
}

void TfsStrRep::operator delete(void *p) noexcept
{
    StrRepCache &c = gStrReps;
    // Once the cache is full or closed, the block goes to the global heap.
    if (c.N < StrRepCache::Capacity && !c.Closed) {
        c.Free[c.N++] = p;
        return;
    }
    ::operator delete(p);
}

Variant::Variant(const QString &s) : FKind(TfsVariantKind::String)
{
    FU.S = new TfsStrRep;
    FU.S->S = s;
}

Variant::Variant(QString &&s) : FKind(TfsVariantKind::String)
{
    FU.S = new TfsStrRep;
    FU.S->S = std::move(s);
}

Variant Variant::IntText(std::int64_t v)
{
    // Two digits per step, from the end; through the unsigned value, so the
    // most negative number has its digits too.
    static constexpr char Pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
    char16_t digits[24];
    char16_t *const end = digits + 24;
    char16_t *p = end;
    std::uint64_t u = v < 0 ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
    // Above 32 bits, pairs are produced with 64-bit division until the rest fits. For -1234, u is
    // 1234: the 32-bit loop writes 34, the last step writes 12, and the sign follows, giving
    // '-1234'.
    while (u > 0xFFFFFFFFu) {
        const unsigned d = unsigned(u % 100);
        u /= 100;
        *--p = char16_t(Pairs[2 * d + 1]);
        *--p = char16_t(Pairs[2 * d]);
    }
    std::uint32_t w = std::uint32_t(u); // the rest in 32-bit steps, which are cheaper
    while (w >= 100) {
        const unsigned d = w % 100;
        w /= 100;
        *--p = char16_t(Pairs[2 * d + 1]);
        *--p = char16_t(Pairs[2 * d]);
    }
    // The last one or two digits; a single digit is written directly, so 0 gives '0'.
    if (w >= 10) {
        *--p = char16_t(Pairs[2 * w + 1]);
        *--p = char16_t(Pairs[2 * w]);
    } else {
        *--p = char16_t(u'0' + w);
    }
    if (v < 0)
        *--p = u'-';
    const qsizetype n = end - p;
    Variant r;
    r.FU.S = new TfsStrRep;
    r.FKind = TfsVariantKind::String;
    QString &text = r.FU.S->S;
    StrRepCache &c = gStrReps;
    // A spare buffer kept by KeepSpareBuffer is reused, so resize usually needs no allocation; the
    // spare slot gets the record's empty text in exchange.
    if (c.NSpare > 0 && !c.Closed)
        text.swap(c.Spare[--c.NSpare]);
    text.resize(n);
    // The digits are copied straight into the UTF-16 storage; n is at most 20, the 19 or 20 digits
    // plus a sign.
    std::memcpy(static_cast<void *>(text.data()), p, std::size_t(n) * sizeof(char16_t));
    return r;
}

Variant Variant::CurrencyFromDouble(double value)
{
    std::int64_t v;
    // Currency is a scaled integer with four decimal places, so 1.5 becomes 15000; a value whose
    // scaled form leaves the Int64 range raises EOverflow.
    if (!fsTryDoubleToInt64(value * 10000.0, v))
        fsRaise(QStringLiteral("Floating point overflow"), "EOverflow");
    return Currency(v);
}

Variant Variant::NewArray(const std::vector<std::pair<int, int>> &bounds, int elemType)
{
    // The element count is the product of the dimension sizes, checked against fsMaxArrayElements
    // after each factor so it cannot overflow first: bounds 0..9 and 1..3 give 30 elements. A
    // dimension with high = low-1 is empty and empties the whole array.
    std::int64_t count = 1;
    for (const auto &b : bounds) {
        const std::int64_t n = std::int64_t(b.second) - b.first + 1;
        if (n < 0)
            fsRaise(QStringLiteral("Invalid array bounds"), "ERangeError");
        count *= n;
        if (count > fsMaxArrayElements)
            fsRaise(QStringLiteral("Array too large"), "EOutOfMemory");
    }
    // No bounds at all also means no elements.
    if (bounds.empty())
        count = 0;
    auto *rep = new TfsArrayRep;
    rep->ElemType = elemType;
    rep->Bounds = bounds;
    try {
        rep->Items.resize(std::size_t(count));
    } catch (const std::bad_alloc &) {
        delete rep;
        fsRaise(QStringLiteral("Array too large"), "EOutOfMemory");
    }
    Variant v;
    v.FKind = TfsVariantKind::Array;
    v.FU.A = rep;
    return v;
}

void Variant::Release() noexcept
{
    // Only a String is treated as text here; any other kind is taken as an Array record. The last
    // owner frees the record, after KeepSpareBuffer may have taken its text buffer, and the kind
    // becomes Empty so the union is no longer read as a pointer.
    if (FKind == TfsVariantKind::String) {
        // acq_rel on the decrement makes every owner's writes visible to the owner that frees the
        // record.
        if (FU.S->Ref.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            KeepSpareBuffer(FU.S->S);
            delete FU.S;
        }
    } else {
        if (FU.A->Ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete FU.A;
    }
    FKind = TfsVariantKind::Empty;
}

const char *Variant::KindName(TfsVariantKind kind) noexcept
{
    switch (kind) {
    case TfsVariantKind::Empty: return "Empty";
    case TfsVariantKind::Null: return "Null";
    case TfsVariantKind::Bool: return "Boolean";
    case TfsVariantKind::Int32: return "Integer";
    case TfsVariantKind::Int64: return "Int64";
    case TfsVariantKind::Double: return "Double";
    case TfsVariantKind::Currency: return "Currency";
    case TfsVariantKind::Date: return "Date";
    case TfsVariantKind::Object: return "Object";
    case TfsVariantKind::String: return "String";
    case TfsVariantKind::Array: return "Array Variant";
    }
    return "Unknown";
}

int Variant::VarType() const noexcept
{
    // Objects report varInt64, and arrays report varArray combined with their element type code.
    switch (FKind) {
    case TfsVariantKind::Empty: return varEmpty;
    case TfsVariantKind::Null: return varNull;
    case TfsVariantKind::Bool: return varBoolean;
    case TfsVariantKind::Int32: return varInteger;
    case TfsVariantKind::Int64: return varInt64;
    case TfsVariantKind::Double: return varDouble;
    case TfsVariantKind::Currency: return varCurrency;
    case TfsVariantKind::Date: return varDate;
    // Objects travel as integers in the host's convention.
    case TfsVariantKind::Object: return varInt64;
    case TfsVariantKind::String: return varString;
    case TfsVariantKind::Array: return varArray | FU.A->ElemType;
    }
    return varEmpty;
}

// ---- conversions ------------------------------------------------------------

namespace {

bool TextToBool(const QString &s, bool &out)
{
    // Used by ToBool: 'True' or 'False' in any case after trimming, otherwise any number, with
    // non-zero meaning True.
    const QString t = s.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        out = true;
        return true;
    }
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        out = false;
        return true;
    }
    double d;
    if (fsTryStrToFloat(t, d)) {
        out = d != 0;
        return true;
    }
    return false;
}

} // namespace

bool Variant::ToBool() const
{
    // Null and Array reach the default branch and raise; a text that is neither a boolean word nor
    // a number raises with the text quoted.
    switch (FKind) {
    case TfsVariantKind::Empty: return false;
    case TfsVariantKind::Bool: return FU.B;
    case TfsVariantKind::Int32: return FU.I32 != 0;
    case TfsVariantKind::Int64:
    case TfsVariantKind::Currency: return FU.I64 != 0;
    case TfsVariantKind::Double:
    case TfsVariantKind::Date: return FU.D != 0;
    case TfsVariantKind::Object: return FU.H != 0;
    case TfsVariantKind::String: {
        bool b;
        if (!TextToBool(FU.S->S, b))
            RaiseStringCast(FU.S->S, "Boolean");
        return b;
    }
    default: RaiseCast(FKind, "Boolean");
    }
}

std::int64_t Variant::ToInt64() const
{
    switch (FKind) {
    case TfsVariantKind::Empty: return 0;
    case TfsVariantKind::Bool: return FU.B ? -1 : 0;
    case TfsVariantKind::Int32: return FU.I32;
    case TfsVariantKind::Int64: return FU.I64;
    case TfsVariantKind::Object: return std::int64_t(FU.H);
    case TfsVariantKind::Currency: {
        // Round half to even on the ten-thousandths.
        std::int64_t q = FU.I64 / 10000, r = FU.I64 % 10000;
        if (r > 5000 || (r == 5000 && (q & 1)))
            ++q;
        else if (r < -5000 || (r == -5000 && (q & 1)))
            --q;
        return q;
    }
    case TfsVariantKind::Double:
    case TfsVariantKind::Date: {
        std::int64_t v;
        // NaN, infinities and out-of-range doubles raise EInvalidOp; other values are rounded as
        // fsTryDoubleToInt64 does.
        if (!fsTryDoubleToInt64(FU.D, v))
            RaiseFloatToInt();
        return v;
    }
    case TfsVariantKind::String: {
        std::int64_t v;
        // An integer text is read exactly first, and only then as a float that is rounded, so
        // '$10' gives 16 and '2.5' gives 2.
        if (fsTryStrToInt64(FU.S->S, v))
            return v;
        double d;
        if (fsTryStrToFloat(FU.S->S, d)) {
            if (!fsTryDoubleToInt64(d, v))
                RaiseFloatToInt();
            return v;
        }
        RaiseStringCast(FU.S->S, "Int64");
    }
    default: RaiseCast(FKind, "Int64");
    }
}

int Variant::ToInt32() const
{
    // The Int32 case skips the 64-bit path; other kinds go through ToInt64 and raise EIntOverflow
    // outside the 32-bit range.
    if (FKind == TfsVariantKind::Int32)
        return FU.I32;
    const std::int64_t v = ToInt64();
    if (v < INT32_MIN || v > INT32_MAX)
        fsRaiseIntOverflow();
    return int(v);
}

Variant Variant::ToInteger() const
{
    if (FKind == TfsVariantKind::Int32)
        return *this;
    // Null is refused here so that the message names Integer; other kinds pass through ToInt64 and
    // Variant::Int.
    if (FKind == TfsVariantKind::Null)
        RaiseCast(FKind, "Integer");
    return Variant::Int(ToInt64());
}

double Variant::ToDouble() const
{
    switch (FKind) {
    case TfsVariantKind::Empty: return 0;
    case TfsVariantKind::Bool: return FU.B ? -1 : 0;
    case TfsVariantKind::Int32: return FU.I32;
    case TfsVariantKind::Int64: return double(FU.I64);
    case TfsVariantKind::Currency: return double(FU.I64) / 10000.0;
    case TfsVariantKind::Double:
    case TfsVariantKind::Date: return FU.D;
    case TfsVariantKind::Object: return double(FU.H);
    case TfsVariantKind::String: {
        double d;
        // A float text is tried first, then an integer text, which admits the hexadecimal forms
        // the float reader rejects: '$FF' gives 255.
        if (fsTryStrToFloat(FU.S->S, d))
            return d;
        std::int64_t v;
        if (fsTryStrToInt64(FU.S->S, v))
            return double(v);
        RaiseStringCast(FU.S->S, "Double");
    }
    default: RaiseCast(FKind, "Double");
    }
}

QString Variant::ToString() const
{
    // Empty and Null give the empty text, numbers with fractions go through FloatToStr, and dates
    // go through FormatDateTime, whose conversion error is raised again as a script EConvertError.
    switch (FKind) {
    case TfsVariantKind::Empty:
    case TfsVariantKind::Null: return QString();
    case TfsVariantKind::Bool: return FU.B ? QStringLiteral("True") : QStringLiteral("False");
    case TfsVariantKind::Int32: return QString::number(FU.I32);
    case TfsVariantKind::Int64: return QString::number(FU.I64);
    case TfsVariantKind::Object: return QString::number(FU.H);
    case TfsVariantKind::Currency: return FloatToStr(double(FU.I64) / 10000.0);
    case TfsVariantKind::Double: return FloatToStr(FU.D);
    case TfsVariantKind::Date:
        try {
            return FormatDateTime(QString(), FU.D);
        } catch (const EConvertError &e) {
            fsRaise(e.Message(), "EConvertError");
        }
    case TfsVariantKind::String: return FU.S->S;
    case TfsVariantKind::Array: RaiseCast(FKind, "String");
    }
    return QString();
}

const QString &Variant::StringRef() const noexcept
{
    // Reads the record without checking the kind, so it is only for String variants.
    return FU.S->S;
}

void Variant::AppendString(const QString &tail)
{
    // A non-text value is first turned into text. A shared record is copied with 16 spare
    // characters before appending, so the other holders keep their value.
    if (FKind != TfsVariantKind::String) {
        *this = Variant(ToString() + tail);
        return;
    }
    if (FU.S->S.size() + tail.size() > fsMaxStringLength)
        fsRaise(QStringLiteral("String too long"), "EOutOfMemory");
    if (FU.S->Ref.load(std::memory_order_acquire) != 1) {
        auto *rep = new TfsStrRep;
        rep->S.reserve(FU.S->S.size() + tail.size() + 16);
        rep->S.append(FU.S->S);
        // Release leaves the kind Empty, so it is set back to String before the new record is
        // installed.
        Release();
        FKind = TfsVariantKind::String;
        FU.S = rep;
    }
    FU.S->S.append(tail);
}

// ---- arrays -----------------------------------------------------------------

TfsArrayRep *Variant::Arr() const
{
    // Every array accessor goes through here, so using one on a non-array raises
    // EVariantInvalidArgError.
    if (FKind != TfsVariantKind::Array)
        RaiseNotArray();
    return FU.A;
}

void Variant::DetachArray()
{
    // Copy-on-write: a record held by one Variant is changed in place, while a shared one is
    // copied (type, bounds and items) and this Variant's reference moves to the copy.
    if (FU.A->Ref.load(std::memory_order_acquire) == 1)
        return;
    auto *rep = new TfsArrayRep;
    rep->ElemType = FU.A->ElemType;
    rep->Bounds = FU.A->Bounds;
    rep->Items = FU.A->Items;
    Release();
    FKind = TfsVariantKind::Array;
    FU.A = rep;
}

int Variant::ArrayDimCount() const { return int(Arr()->Bounds.size()); }

int Variant::ArrayLowBound(int dim) const
{
    TfsArrayRep *a = Arr();
    // Dimensions are numbered from 1; other numbers raise ERangeError.
    if (dim < 1 || dim > int(a->Bounds.size()))
        RaiseIndex();
    return a->Bounds[std::size_t(dim - 1)].first;
}

int Variant::ArrayHighBound(int dim) const
{
    TfsArrayRep *a = Arr();
    if (dim < 1 || dim > int(a->Bounds.size()))
        RaiseIndex();
    return a->Bounds[std::size_t(dim - 1)].second;
}

int Variant::ArrayElemType() const { return Arr()->ElemType; }

// Counts the elements over all dimensions, not the size of the first one.
std::int64_t Variant::ArrayElementCount() const { return std::int64_t(Arr()->Items.size()); }

namespace {

std::size_t ElementIndex(const TfsArrayRep *a, const int *indexes, int count)
{
    // The number of indexes must equal the dimension count, and each index must lie within its
    // bounds. The offset is row-major with the last dimension fastest: for bounds 1..2 and 0..2,
    // indexes (2, 1) give (2-1)*3 + (1-0) = 4.
    if (count != int(a->Bounds.size()))
        RaiseIndex();
    std::size_t pos = 0;
    for (int d = 0; d < count; ++d) {
        const auto &b = a->Bounds[std::size_t(d)];
        if (indexes[d] < b.first || indexes[d] > b.second)
            RaiseIndex();
        pos = pos * std::size_t(b.second - b.first + 1) + std::size_t(indexes[d] - b.first);
    }
    return pos;
}

} // namespace

const Variant &Variant::ArrayGet(const int *indexes, int count) const
{
    const TfsArrayRep *a = Arr();
    // Reading does not detach, so the reference stays valid only while the array is unchanged.
    return a->Items[ElementIndex(a, indexes, count)];
}

Variant &Variant::ArrayAt(const int *indexes, int count)
{
    Arr();
    // Detaches before handing out a writable reference, so writes through it never reach other
    // copies.
    DetachArray();
    return FU.A->Items[ElementIndex(FU.A, indexes, count)];
}

void Variant::ArrayRedim(int high)
{
    Arr();
    DetachArray();
    TfsArrayRep *a = FU.A;
    // Only the high bound of the last dimension changes; a record with no dimensions first gets an
    // empty one at 0..-1.
    if (a->Bounds.empty())
        a->Bounds.push_back({0, -1});
    auto &last = a->Bounds.back();
    const std::int64_t n = std::int64_t(high) - last.first + 1;
    if (n < 0)
        fsRaise(QStringLiteral("Invalid array bounds"), "ERangeError");
    std::int64_t rest = 1;
    // rest is the number of rows formed by the other dimensions; rows times the new length is
    // checked against the element limit.
    for (std::size_t i = 0; i + 1 < a->Bounds.size(); ++i)
        rest *= a->Bounds[i].second - a->Bounds[i].first + 1;
    if (rest * n > fsMaxArrayElements)
        fsRaise(QStringLiteral("Array too large"), "EOutOfMemory");
    // Elements are laid out with the last dimension fastest: rebuild rows.
    const std::int64_t oldN = std::int64_t(last.second) - last.first + 1;
    // Each row keeps its first min(old, new) items, and new items start Empty: a 2x3 array cut to
    // 2x2 moves items 0,1 and 3,4 to 0,1 and 2,3.
    std::vector<Variant> items(std::size_t(rest * n));
    for (std::int64_t r = 0; r < rest; ++r)
        for (std::int64_t i = 0; i < std::min(oldN, n); ++i)
            items[std::size_t(r * n + i)] = std::move(a->Items[std::size_t(r * oldN + i)]);
    a->Items = std::move(items);
    last.second = high;
}

bool Variant::Identical(const Variant &o) const
{
    // The kinds must match, so the integer 1 and the double 1.0 are not identical. NaN matches NaN
    // here, and arrays compare their bounds and then every element.
    if (FKind != o.FKind)
        return false;
    switch (FKind) {
    case TfsVariantKind::Empty:
    case TfsVariantKind::Null: return true;
    case TfsVariantKind::Bool: return FU.B == o.FU.B;
    case TfsVariantKind::Int32: return FU.I32 == o.FU.I32;
    case TfsVariantKind::Double:
    case TfsVariantKind::Date: return FU.D == o.FU.D || (std::isnan(FU.D) && std::isnan(o.FU.D));
    case TfsVariantKind::String: return FU.S->S == o.FU.S->S;
    case TfsVariantKind::Array: {
        const TfsArrayRep *a = FU.A, *b = o.FU.A;
        if (a->Bounds != b->Bounds)
            return false;
        for (std::size_t i = 0; i < a->Items.size(); ++i)
            if (!a->Items[i].Identical(b->Items[i]))
                return false;
        return true;
    }
    // The remaining kinds, Int64, Currency and Object, compare the raw 64-bit field.
    default: return FU.I64 == o.FU.I64;
    }
}

// ---- operators --------------------------------------------------------------

namespace {

// The numeric class an operand takes part in arithmetic with.
enum class Num : std::uint8_t { I32, I64, Cur, Dbl, Date };

// A string operand read as a number: an integer text gives an integer.
Variant StringAsNumber(const QString &s)
{
    std::int64_t i;
    // '10' becomes an integer, '1e3' and '2.5' become doubles, and a non-number raises with the
    // text quoted.
    if (fsTryStrToInt64(s, i))
        return Variant::Int(i);
    double d;
    if (fsTryStrToFloat(s, d))
        return Variant(d);
    RaiseStringCast(s, "Double");
}

// Operand prepared for arithmetic: Null stays Null (caller checks), strings
// become numbers, booleans -1/0, empty 0.
Variant Numeric(const Variant &v)
{
    switch (v.Kind()) {
    case TfsVariantKind::Empty: return Variant(0);
    case TfsVariantKind::Bool: return Variant(v.RawBool() ? -1 : 0);
    case TfsVariantKind::String: return StringAsNumber(v.StringRef());
    case TfsVariantKind::Array:
    // Arrays and objects cannot take part in arithmetic and raise EVariantInvalidOpError.
    case TfsVariantKind::Object: fsRaiseInvalidOp();
    default: return v;
    }
}

Num NumClass(const Variant &v)
{
    switch (v.Kind()) {
    case TfsVariantKind::Int32: return Num::I32;
    case TfsVariantKind::Int64: return Num::I64;
    case TfsVariantKind::Currency: return Num::Cur;
    case TfsVariantKind::Date: return Num::Date;
    // Anything other than the integer, currency and date kinds (after Numeric, a Double) counts as
    // Dbl.
    default: return Num::Dbl;
    }
}

std::int64_t CurrencyOf(const Variant &v)
{
    // Integers join currency arithmetic scaled by 10000, so 3 becomes 30000; the multiplication is
    // overflow-checked.
    if (v.Kind() == TfsVariantKind::Currency)
        return v.RawInt64();
    const std::int64_t i = v.ToInt64();
    std::int64_t r;
    if (__builtin_mul_overflow(i, std::int64_t(10000), &r))
        fsRaiseIntOverflow();
    return r;
}

enum class Arith { Add, Sub, Mul };

Variant Arithmetic(Arith op, const Variant &a0, const Variant &b0)
{
    if (a0.IsNull() || b0.IsNull())
        return Variant::Null();
    // Adding two texts, or a text and Empty, concatenates: '2' + '3' is '23', and Empty alone is
    // neutral. With a numeric side the text is read as a number instead, so '2' + 3 is 5.
    if (op == Arith::Add && (a0.IsString() || a0.IsEmpty()) && (b0.IsString() || b0.IsEmpty())) {
        if (a0.IsEmpty() && b0.IsEmpty())
            return Variant();
        if (a0.IsEmpty())
            return b0;
        if (b0.IsEmpty())
            return a0;
        if (a0.StringRef().size() + b0.StringRef().size() > fsMaxStringLength)
            fsRaise(QStringLiteral("String too long"), "EOutOfMemory");
        return Variant(a0.StringRef() + b0.StringRef());
    }
    const Variant a = Numeric(a0), b = Numeric(b0);
    const Num ca = NumClass(a), cb = NumClass(b);
    // Two 32-bit values are combined in 64 bits, where none of the three operations can overflow;
    // Variant::Int receives the result.
    if (ca == Num::I32 && cb == Num::I32) {
        const std::int64_t x = a.RawInt32(), y = b.RawInt32();
        return Variant::Int(op == Arith::Add ? x + y : op == Arith::Sub ? x - y : x * y);
    }
    // Mixed 32-bit and 64-bit integers use checked 64-bit operations and raise EIntOverflow when
    // the result leaves the range.
    if ((ca == Num::I32 || ca == Num::I64) && (cb == Num::I32 || cb == Num::I64)) {
        const std::int64_t x = a.ToInt64(), y = b.ToInt64();
        std::int64_t r;
        const bool over = op == Arith::Add ? __builtin_add_overflow(x, y, &r)
                          : op == Arith::Sub ? __builtin_sub_overflow(x, y, &r)
                                             : __builtin_mul_overflow(x, y, &r);
        if (over)
            fsRaiseIntOverflow();
        return Variant::Int(r);
    }
    if (ca == Num::Date || cb == Num::Date) {
        // For example, a Date minus 0.5 is a Date half a day earlier, while one Date minus another
        // is a Double count of days.
        const double x = a.ToDouble(), y = b.ToDouble();
        const double r = op == Arith::Add ? x + y : op == Arith::Sub ? x - y : x * y;
        // A date moved by a number stays a date; the distance of two dates is a number.
        if (op == Arith::Mul || (op == Arith::Sub && ca == Num::Date && cb == Num::Date))
            return Variant(r);
        return Variant::Date(r);
    }
    if (ca == Num::Dbl || cb == Num::Dbl) {
        // Any double operand makes the whole operation a double.
        const double x = a.ToDouble(), y = b.ToDouble();
        return Variant(op == Arith::Add ? x + y : op == Arith::Sub ? x - y : x * y);
    }
    // Currency with currency or integers.
    const std::int64_t x = CurrencyOf(a), y = CurrencyOf(b);
    std::int64_t r;
    bool over;
    if (op == Arith::Add)
        over = __builtin_add_overflow(x, y, &r);
    else if (op == Arith::Sub)
        over = __builtin_sub_overflow(x, y, &r);
    else {
        // Two scaled values multiplied carry the scale twice, so the 128-bit product is divided by
        // 10000: 1.5 * 2 is 15000 * 20000 / 10000 = 30000, that is 3.0. The range is checked
        // before narrowing.
        const __int128 p = (__int128(x) * y) / 10000;
        over = p > INT64_MAX || p < INT64_MIN;
        r = std::int64_t(p);
    }
    if (over)
        fsRaiseIntOverflow();
    return Variant::Currency(r);
}

// Both operands as integers for div, mod and the bitwise operators.
struct IntPair
{
    std::int64_t x, y;
    bool wide; // either operand was 64-bit
};

IntPair Integers(const Variant &a0, const Variant &b0)
{
    // Both operands pass through Numeric and ToInteger, so doubles are rounded and texts parsed:
    // 7.6 div 2 uses 8.
    const Variant a = Numeric(a0).ToInteger(), b = Numeric(b0).ToInteger();
    return {a.ToInt64(), b.ToInt64(), a.Kind() == TfsVariantKind::Int64 || b.Kind() == TfsVariantKind::Int64};
}

// The logical reading of an operand: booleans, and texts "True"/"False".
bool AsLogical(const Variant &v, bool &out)
{
    // Numbers never read as logical values, so an integer operand sends the operation down the
    // bitwise path.
    if (v.IsBool()) {
        out = v.RawBool();
        return true;
    }
    if (v.IsString()) {
        const QString t = v.StringRef().trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
            out = true;
            return true;
        }
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
            out = false;
            return true;
        }
    }
    return false;
}

enum class Logic { And, Or, Xor };

Variant Logical(Logic op, const Variant &a, const Variant &b)
{
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    bool x, y;
    if (AsLogical(a, x) && AsLogical(b, y))
        return Variant(op == Logic::And ? (x && y) : op == Logic::Or ? (x || y) : (x != y));
    // Both sides become integers and their bits are combined: 6 and 3 is 2, and 1 and True is 1,
    // since True reads as -1.
    const IntPair p = Integers(a, b);
    const std::int64_t r = op == Logic::And ? (p.x & p.y) : op == Logic::Or ? (p.x | p.y) : (p.x ^ p.y);
    // The result is an Int64 when either operand was Int64; otherwise Variant::Int receives it.
    return p.wide ? Variant(r) : Variant::Int(r);
}

template <class T>
TfsCompare Order(T x, T y)
{
    return x < y ? TfsCompare::Less : (y < x ? TfsCompare::Greater : TfsCompare::Equal);
}

TfsCompare OrderDouble(double x, double y)
{
    // NaN on either side gives Unordered instead of an order.
    if (std::isnan(x) || std::isnan(y))
        return TfsCompare::Unordered;
    return Order(x, y);
}

} // namespace

Variant fsVarAddSlow(const Variant &a, const Variant &b) { return Arithmetic(Arith::Add, a, b); }
Variant fsVarSubSlow(const Variant &a, const Variant &b) { return Arithmetic(Arith::Sub, a, b); }
Variant fsVarMulSlow(const Variant &a, const Variant &b) { return Arithmetic(Arith::Mul, a, b); }

Variant fsVarDivFloat(const Variant &a, const Variant &b)
{
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    // The divisor is converted and tested first, so a zero divisor raises EZeroDivide before the
    // dividend is read. The result is always a Double: 7 / 2 is 3.5.
    const double y = Numeric(b).ToDouble();
    if (y == 0)
        fsRaiseFloatDivByZero();
    return Variant(Numeric(a).ToDouble() / y);
}

Variant fsVarDivInt(const Variant &a, const Variant &b)
{
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    if (a.IsInt32() && b.IsInt32()) {
        if (b.RawInt32() == 0)
            fsRaiseDivByZero();
        // Two 32-bit values divide in 64 bits, so -2147483648 div -1 gives 2147483648 without
        // overflow. The quotient truncates toward zero: -7 div 2 is -3.
        return Variant::Int(std::int64_t(a.RawInt32()) / b.RawInt32());
    }
    const IntPair p = Integers(a, b);
    if (p.y == 0)
        fsRaiseDivByZero();
    // The one 64-bit quotient that cannot be represented raises EIntOverflow.
    if (p.x == INT64_MIN && p.y == -1)
        fsRaiseIntOverflow();
    return Variant::Int(p.x / p.y);
}

Variant fsVarMod(const Variant &a, const Variant &b)
{
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    if (a.IsInt32() && b.IsInt32()) {
        if (b.RawInt32() == 0)
            fsRaiseDivByZero();
        // The remainder takes the sign of the dividend: -7 mod 3 is -1.
        return Variant(int(std::int64_t(a.RawInt32()) % b.RawInt32()));
    }
    const IntPair p = Integers(a, b);
    if (p.y == 0)
        fsRaiseDivByZero();
    // Any number mod -1 is 0; returning it directly avoids evaluating INT64_MIN % -1, which is
    // undefined in C++.
    if (p.y == -1)
        return Variant(0);
    return Variant::Int(p.x % p.y);
}

Variant fsVarAnd(const Variant &a, const Variant &b) { return Logical(Logic::And, a, b); }
Variant fsVarOr(const Variant &a, const Variant &b) { return Logical(Logic::Or, a, b); }
Variant fsVarXor(const Variant &a, const Variant &b) { return Logical(Logic::Xor, a, b); }

namespace {

Variant Shift(const Variant &a, const Variant &b, bool left)
{
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    const IntPair p = Integers(a, b);
    // Counts outside 0..63 raise ERangeError.
    if (p.y < 0 || p.y > 63)
        fsRaise(QStringLiteral("Invalid shift count"), "ERangeError");
    const int n = int(p.y);
    if (!p.wide) {
        // 32-bit operands shift their 32 bits; a left shift that leaves the
        // 32-bit range widens like any other overflow.
        const std::uint32_t x = std::uint32_t(std::int32_t(p.x));
        if (left) {
            if (n >= 32)
                return Variant::Int(std::int64_t(std::uint64_t(std::int64_t(std::int32_t(x))) << n));
            return Variant::Int(std::int64_t(std::int32_t(x)) * (std::int64_t(1) << n));
        }
        return Variant::Int(n >= 32 ? 0 : std::int64_t(x >> n));
    }
    // Int64 operands shift all 64 bits logically, and the bits shifted out are lost.
    const std::uint64_t x = std::uint64_t(p.x);
    return Variant(std::int64_t(left ? x << n : x >> n));
}

} // namespace

Variant fsVarShl(const Variant &a, const Variant &b) { return Shift(a, b, true); }
Variant fsVarShr(const Variant &a, const Variant &b) { return Shift(a, b, false); }

Variant fsVarNeg(const Variant &a0)
{
    if (a0.IsNull())
        return a0;
    // Goes through Numeric, so negating '5' gives -5 and negating True gives 1.
    const Variant a = Numeric(a0);
    switch (a.Kind()) {
    // Done in 64 bits, so negating -2147483648 widens instead of overflowing; the Int64 and
    // Currency minimum have no positive counterpart and raise.
    case TfsVariantKind::Int32: return Variant::Int(-std::int64_t(a.RawInt32()));
    case TfsVariantKind::Int64:
        if (a.RawInt64() == INT64_MIN)
            fsRaiseIntOverflow();
        return Variant(-a.RawInt64());
    case TfsVariantKind::Currency:
        if (a.RawInt64() == INT64_MIN)
            fsRaiseIntOverflow();
        return Variant::Currency(-a.RawInt64());
    case TfsVariantKind::Date: return Variant::Date(-a.RawDouble());
    default: return Variant(-a.ToDouble());
    }
}

Variant fsVarNot(const Variant &a)
{
    if (a.IsNull())
        return a;
    bool x;
    // A logical operand is negated as a Boolean; anything else has its bits complemented after
    // integer conversion, so not 0 is -1 and not 5 is -6.
    if (AsLogical(a, x))
        return Variant(!x);
    const Variant n = Numeric(a).ToInteger();
    if (n.IsInt32())
        return Variant(~n.RawInt32());
    return Variant(~n.RawInt64());
}

Variant fsVarStrCat(const Variant &a, const Variant &b)
{
    // With a text on the left, the right side is appended as its text and Null appends nothing, so
    // 'n=' with 5 gives 'n='5 joined as 'n=5'. Any other left operand is handled as addition.
    if (a.IsString()) {
        if (b.IsNull())
            return a;
        const QString tail = b.ToString();
        if (a.StringRef().size() + tail.size() > fsMaxStringLength)
            fsRaise(QStringLiteral("String too long"), "EOutOfMemory");
        return Variant(a.StringRef() + tail);
    }
    return fsVarAdd(a, b);
}

TfsCompare fsVarCompare(const Variant &a, const Variant &b)
{
    const TfsVariantKind ka = a.Kind(), kb = b.Kind();
    // Null sorts below every other value and is equal only to Null.
    if (ka == TfsVariantKind::Null || kb == TfsVariantKind::Null) {
        if (ka == kb)
            return TfsCompare::Equal;
        return ka == TfsVariantKind::Null ? TfsCompare::Less : TfsCompare::Greater;
    }
    if (ka == TfsVariantKind::Int32 && kb == TfsVariantKind::Int32)
        return Order(a.RawInt32(), b.RawInt32());
    if (ka == TfsVariantKind::String && kb == TfsVariantKind::String) {
        // Two texts compare by UTF-16 code units, case-sensitively, so 'B' is less than 'a'.
        const int c = a.StringRef().compare(b.StringRef());
        return c < 0 ? TfsCompare::Less : (c > 0 ? TfsCompare::Greater : TfsCompare::Equal);
    }
    if (ka == TfsVariantKind::Empty || kb == TfsVariantKind::Empty) {
        if (ka == kb)
            return TfsCompare::Equal;
        // Empty reads as the other side's zero: the empty text, False or 0.
        const Variant &o = ka == TfsVariantKind::Empty ? b : a;
        // Empty against 'x' is Less because the empty text sorts first, and Empty against -1 is
        // Greater because 0 exceeds -1.
        Variant zero = o.IsString() ? Variant(QString()) : o.IsBool() ? Variant(false) : Variant(0);
        return ka == TfsVariantKind::Empty ? fsVarCompare(zero, b) : fsVarCompare(a, zero);
    }
    if (ka == TfsVariantKind::Array || kb == TfsVariantKind::Array)
        fsRaiseInvalidOp();
    if (ka == TfsVariantKind::Bool && kb == TfsVariantKind::Bool)
        return Order(int(a.RawBool()), int(b.RawBool()));
    // A text meets a boolean: read the text as a boolean.
    if ((ka == TfsVariantKind::Bool && kb == TfsVariantKind::String) ||
        (ka == TfsVariantKind::String && kb == TfsVariantKind::Bool))
        return Order(int(a.ToBool()), int(b.ToBool()));
    if (ka == TfsVariantKind::Object && kb == TfsVariantKind::Object)
        return Order(a.RawHandle(), b.RawHandle());
    // Everything else is compared as numbers: objects by handle, booleans as -1/0, texts parsed.
    // Two integers compare exactly in 64 bits and two currencies by their scaled values; all other
    // pairs compare as doubles, so True (-1) is less than 0.
    const Variant x = Numeric(a.IsObject() ? Variant(std::int64_t(a.RawHandle())) : a);
    const Variant y = Numeric(b.IsObject() ? Variant(std::int64_t(b.RawHandle())) : b);
    const Num cx = NumClass(x), cy = NumClass(y);
    if ((cx == Num::I32 || cx == Num::I64) && (cy == Num::I32 || cy == Num::I64))
        return Order(x.ToInt64(), y.ToInt64());
    if (cx == Num::Cur && cy == Num::Cur)
        return Order(x.RawInt64(), y.RawInt64());
    return OrderDouble(x.ToDouble(), y.ToDouble());
}
