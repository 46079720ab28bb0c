// The Variant value type: operators by operand kinds, conversions, errors.

#include "script/fs_iobjects.h"
#include "script/fs_ivariant.h"

#include "common/frxFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using Op = std::function<Variant(const Variant &, const Variant &)>;

// One row of the operator table: F is applied to A and B. Expected must match in kind as well as
// value, so Int32 5 and Int64 5 count as different.
struct OpCase
{
    const char *Name;
    Op F;
    Variant A, B;
    Variant Expected;
};

// Builds a String variant from UTF-8 text, to keep the table rows short.
Variant S(const char *s) { return Variant(QString::fromUtf8(s)); }

class VariantOperators : public ::testing::TestWithParam<OpCase>
{
};

TEST_P(VariantOperators, GiveTheKindAndValueOfTheRule)
{
    const OpCase &c = GetParam();
    const Variant r = c.F(c.A, c.B);
    // Identical compares the kind too, so on failure the message prints both kinds next to both
    // values.
    EXPECT_TRUE(r.Identical(c.Expected)) << c.Name << ": got " << Variant::KindName(r.Kind()) << " "
                                         << r.ToString().toStdString() << ", expected "
                                         << Variant::KindName(c.Expected.Kind()) << " "
                                         << c.Expected.ToString().toStdString();
}

// The free operator functions are wrapped in std::function, so every row can hold any of them in
// the same field.
const Op Add = fsVarAdd, Sub = fsVarSub, Mul = fsVarMul, DivF = fsVarDivFloat, DivI = fsVarDivInt, Mod = fsVarMod,
         And = fsVarAnd, Or = fsVarOr, Xor = fsVarXor, Shl = fsVarShl, Shr = fsVarShr, Cat = fsVarStrCat;

// Integer results that leave 32 bits widen to Int64: INT32_MAX + 1 is 2147483648, and 100000 *
// 100000 is 1e10. An Int64 result that fits narrows back to Int32. div truncates (-7 div 2 = -3),
// and mod keeps the dividend's sign (-7 mod 3 = -1). 1 shl 40 is 2^40. shr treats -1 as 32 set
// bits, so shifting by 28 leaves 15. Rows are named by index, because the readable names contain
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, VariantOperators,
    ::testing::Values(
        OpCase{"int+int", Add, Variant(2), Variant(3), Variant(5)},
        OpCase{"int overflow widens", Add, Variant(INT32_MAX), Variant(1), Variant(std::int64_t(2147483648LL))},
        OpCase{"int*int widens", Mul, Variant(100000), Variant(100000), Variant(std::int64_t(10000000000LL))},
        OpCase{"int-int back to 32", Sub, Variant(std::int64_t(5)), Variant(3), Variant(2)},
        OpCase{"int+double", Add, Variant(1), Variant(0.5), Variant(1.5)},
        OpCase{"double*double", Mul, Variant(1.5), Variant(2.0), Variant(3.0)},
        OpCase{"int/int is float", DivF, Variant(7), Variant(2), Variant(3.5)},
        OpCase{"div truncates", DivI, Variant(-7), Variant(2), Variant(-3)},
        OpCase{"MinInt div -1 widens", DivI, Variant(INT32_MIN), Variant(-1), Variant(std::int64_t(2147483648LL))},
        OpCase{"mod keeps dividend sign", Mod, Variant(-7), Variant(3), Variant(-1)},
        OpCase{"MinInt64 mod -1", Mod, Variant(INT64_MIN), Variant(-1), Variant(0)},
        OpCase{"string+string", Add, S("a"), S("b"), S("ab")},
        OpCase{"numeric string + int", Add, S("12"), Variant(3), Variant(15)},
        OpCase{"float string * int", Mul, S("1.5"), Variant(2), Variant(3.0)},
        OpCase{"null propagates", Add, Variant::Null(), Variant(1), Variant::Null()},
        OpCase{"null in div", DivI, Variant(1), Variant::Null(), Variant::Null()},
        OpCase{"empty is zero", Add, Variant(), Variant(4), Variant(4)},
        OpCase{"empty + string", Add, Variant(), S("x"), S("x")},
        OpCase{"bool and bool", And, Variant(true), Variant(false), Variant(false)},
        OpCase{"bool or bool", Or, Variant(true), Variant(false), Variant(true)},
        OpCase{"bool xor bool", Xor, Variant(true), Variant(true), Variant(false)},
        OpCase{"bitwise and", And, Variant(12), Variant(10), Variant(8)},
        OpCase{"bitwise or", Or, Variant(12), Variant(3), Variant(15)},
        OpCase{"text booleans", And, S("True"), Variant(true), Variant(true)},
        OpCase{"shl", Shl, Variant(1), Variant(4), Variant(16)},
        OpCase{"shl out of 32 bits widens", Shl, Variant(1), Variant(40), Variant(std::int64_t(1099511627776LL))},
        OpCase{"shr is logical on 32 bits", Shr, Variant(-1), Variant(28), Variant(15)},
        OpCase{"currency+currency", Add, Variant::Currency(15000), Variant::Currency(5000), Variant::Currency(20000)},
        OpCase{"currency*int", Mul, Variant::Currency(15000), Variant(2), Variant::Currency(30000)},
        OpCase{"date+int stays date", Add, Variant::Date(100.5), Variant(1), Variant::Date(101.5)},
        OpCase{"date-date is float", Sub, Variant::Date(100.5), Variant::Date(99.5), Variant(1.0)},
        OpCase{"strcat text and int", Cat, S("a"), Variant(1), S("a1")},
        OpCase{"strcat int and int adds", Cat, Variant(1), Variant(2), Variant(3)}),
    [](const ::testing::TestParamInfo<OpCase> &i) { return "Case" + std::to_string(i.index); });

// One row of the error table: F must throw EfsError, and its message must start with Message. Only
// the prefix is matched, so details appended after it, such as a type name, do not matter.
struct ErrorCase
{
    const char *Name;
    std::function<void()> F;
    const char *Message;
};

class VariantErrors : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(VariantErrors, RaiseTheirDefinedText)
{
    const ErrorCase &c = GetParam();
    try {
        c.F();
        // Reached only when F returns normally. FAIL ends the test body here.
        FAIL() << c.Name << ": no error";
    } catch (const EfsError &e) {
        // An exception of any other type is not caught here, so gtest reports it as a failure of
        // the test.
        EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(c.Message))) << c.Name << ": " << e.what();
    }
}

// Int64 results cannot widen any further, so they raise Integer overflow. Shift counts outside
// 0..63 are rejected, and NaN or 1e30 cannot become an integer. Arithmetic on arrays raises, as
// does a two-billion-element array or an index past the bounds. An integer that was never issued
// as a handle, or a text, is refused as an object.
INSTANTIATE_TEST_SUITE_P(
    Table, VariantErrors,
    ::testing::Values(
        ErrorCase{"div by zero", [] { fsVarDivInt(Variant(1), Variant(0)); }, "Division by zero"},
        ErrorCase{"mod by zero", [] { fsVarMod(Variant(1), Variant(0)); }, "Division by zero"},
        ErrorCase{"float div by zero", [] { fsVarDivFloat(Variant(1), Variant(0)); }, "Floating point division by zero"},
        ErrorCase{"float div by zero float", [] { fsVarDivFloat(Variant(1.0), Variant(0.0)); },
                  "Floating point division by zero"},
        ErrorCase{"int64 overflow", [] { fsVarAdd(Variant(INT64_MAX), Variant(1)); }, "Integer overflow"},
        ErrorCase{"MinInt64 div -1", [] { fsVarDivInt(Variant(INT64_MIN), Variant(-1)); }, "Integer overflow"},
        ErrorCase{"negate MinInt64", [] { fsVarNeg(Variant(INT64_MIN)); }, "Integer overflow"},
        ErrorCase{"NaN to integer", [] { Variant(std::nan("")).ToInt64(); }, "Invalid floating point operation"},
        ErrorCase{"huge float to integer", [] { Variant(1e30).ToInt64(); }, "Invalid floating point operation"},
        ErrorCase{"int64 to int32", [] { Variant(std::int64_t(1) << 40).ToInt32(); }, "Integer overflow"},
        ErrorCase{"negative shift", [] { fsVarShl(Variant(1), Variant(-1)); }, "Invalid shift count"},
        ErrorCase{"shift of 64", [] { fsVarShr(Variant(1), Variant(64)); }, "Invalid shift count"},
        ErrorCase{"text not a number", [] { fsVarAdd(S("a"), Variant(1)); }, "Could not convert variant of type (String)"},
        ErrorCase{"text vs number compare", [] { fsVarCompare(S("a"), Variant(1)); }, "Could not convert"},
        ErrorCase{"null to boolean", [] { Variant::Null().ToBool(); }, "Could not convert variant of type (Null)"},
        ErrorCase{"array arithmetic", [] { fsVarAdd(Variant::NewArray(0, 1), Variant(1)); }, "Invalid variant operation"},
        ErrorCase{"huge array", [] { Variant::NewArray(0, 2000000000); }, "Array too large"},
        ErrorCase{"index out of bounds", [] { int i = 5; Variant::NewArray(0, 1).ArrayGet(&i, 1); },
                  "Array index out of bounds"},
        ErrorCase{"forged handle", [] { fsVariantToObject(Variant(12345)); }, "invalid object"},
        ErrorCase{"cast of a text", [] { fsCastToObject(S("x")); }, "invalid object"}),
    [](const ::testing::TestParamInfo<ErrorCase> &i) { return "Case" + std::to_string(i.index); });

// Null is equal to Null, below every value, and never equal to 0. A numeric string equals its
// number, and Int32 compares with Int64 by value. NaN gives Unordered rather than Less or Greater.
// Empty equals ''.
TEST(Variant, ComparisonsOrderNullFirstAndMixNumbers)
{
    EXPECT_EQ(fsVarCompare(Variant::Null(), Variant::Null()), TfsCompare::Equal);
    EXPECT_EQ(fsVarCompare(Variant::Null(), Variant(-100)), TfsCompare::Less);
    EXPECT_EQ(fsVarCompare(S("b"), Variant::Null()), TfsCompare::Greater);
    EXPECT_FALSE(fsVarEquals(Variant::Null(), Variant(0)));
    EXPECT_TRUE(fsVarEquals(Variant(2), Variant(2.0)));
    EXPECT_TRUE(fsVarEquals(S("10"), Variant(10)));
    EXPECT_EQ(fsVarCompare(S("a"), S("b")), TfsCompare::Less);
    EXPECT_EQ(fsVarCompare(Variant(std::int64_t(1) << 40), Variant(1)), TfsCompare::Greater);
    EXPECT_EQ(fsVarCompare(Variant(std::nan("")), Variant(1.0)), TfsCompare::Unordered);
    EXPECT_TRUE(fsVarEquals(Variant(), S("")));
}

TEST(Variant, ConversionsFollowTheUsualRules)
{
    // Values are rounded to even, not cut: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(Variant(2.5).ToInt32(), 2); // halves to even
    EXPECT_EQ(Variant(3.5).ToInt32(), 4);
    // Surrounding spaces are ignored, and '$' marks hexadecimal, so $FF gives 255.
    EXPECT_EQ(S(" $FF ").ToInt32(), 255);
    EXPECT_EQ(S("1.5e1").ToDouble(), 15.0);
    // True converts to -1, as in the script's BoolToStr.
    EXPECT_EQ(Variant(true).ToInt32(), -1);
    EXPECT_TRUE(S("true").ToBool());
    EXPECT_FALSE(S("0").ToBool());
    EXPECT_EQ(Variant(true).ToString(), QStringLiteral("True"));
    EXPECT_EQ(Variant::Null().ToString(), QString());
    // Currency holds ten-thousandths, so 12345 is 1.2345.
    EXPECT_EQ(Variant::Currency(12345).ToDouble(), 1.2345);
    // ToInteger narrows an Int64 that fits into the Int32 kind.
    EXPECT_EQ(Variant(std::int64_t(7)).ToInteger().Kind(), TfsVariantKind::Int32);
}

TEST(Variant, StringsAreSharedAndAppendedInPlace)
{
    Variant a = S("abc");
    // b shares a's text until it changes. The append must copy first, or a would change too.
    Variant b = a;
    b.AppendString(QStringLiteral("d"));
    EXPECT_EQ(a.ToString(), QStringLiteral("abc")); // the shared text was copied first
    EXPECT_EQ(b.ToString(), QStringLiteral("abcd"));
    const QChar *before = b.StringRef().constData();
    for (int i = 0; i < 1000; ++i)
        b.AppendString(QStringLiteral("x"));
    // 4 characters after the first append, plus 1000 single-character appends, gives 1004.
    EXPECT_EQ(b.StringRef().size(), 1004);
    (void)before;
}

// The text of an integer is what QString::number writes, also when it is
// made in the buffer of a text freed before; a buffer another string still
// shares is never written.
TEST(Variant, IntegerTextsAreTheirNumbersAlsoInRecycledBuffers)
{
    // The values cover each digit count, the 32-bit and 64-bit limits on both sides, and 2^32
    // around the unsigned 32-bit limit.
    const std::int64_t values[] = {0, 7, -1, 10, 99, 100, -100, 12345, INT32_MAX, INT32_MIN,
                                   std::int64_t(INT32_MAX) + 1, 4294967295LL, 4294967296LL, -4294967296LL,
                                   1000000000000000000LL, INT64_MAX, INT64_MIN};
    for (std::int64_t v : values) {
        { Variant freed = Variant::IntText(v < 0 ? INT64_MIN : INT64_MAX); } // a longer text's buffer to reuse
        EXPECT_EQ(Variant::IntText(v).ToString(), QString::number(v)) << v;
    }

    // a's buffer is still held by keep after a is reset, so the next IntText must take another
    // buffer and leave "5" intact.
    Variant a = Variant::IntText(5);
    Variant keep = a;
    a = Variant(); // still held by keep: nothing freed
    const Variant b = Variant::IntText(-42);
    EXPECT_EQ(keep.ToString(), QStringLiteral("5"));
    EXPECT_EQ(b.ToString(), QStringLiteral("-42"));

    // The text is built at run time, so it has its own buffer. When the variant sharing it goes,
    // that buffer still belongs to outside and must not be reused for 9876.
    QString outside = QStringLiteral("abc") + QString::number(1);
    { Variant sharing(outside); } // its record goes, its characters stay with `outside`
    const Variant c = Variant::IntText(9876);
    EXPECT_EQ(outside, QStringLiteral("abc1"));
    EXPECT_EQ(c.ToString(), QStringLiteral("9876"));
}

TEST(Variant, ArraysHaveValueSemantics)
{
    // Bounds {1, 2} and {0, 1} make a 2 by 2 array, which gives 4 elements.
    Variant a = Variant::NewArray({{1, 2}, {0, 1}});
    int idx[2] = {2, 1};
    a.ArrayAt(idx, 2) = Variant(7);
    // Copying an array gives an independent value: writing 8 into b leaves 7 in a.
    Variant b = a;
    b.ArrayAt(idx, 2) = Variant(8);
    EXPECT_EQ(a.ArrayGet(idx, 2).ToInt32(), 7);
    EXPECT_EQ(b.ArrayGet(idx, 2).ToInt32(), 8);
    EXPECT_EQ(a.ArrayElementCount(), 4);
    // Redim raises the high bound of the last dimension from 1 to 3 and keeps the existing
    // elements, so a[2, 1] is still 7.
    a.ArrayRedim(3);
    EXPECT_EQ(a.ArrayHighBound(2), 3);
    EXPECT_EQ(a.ArrayGet(idx, 2).ToInt32(), 7);
    EXPECT_EQ(a.VarType(), varArray | varVariant);
}

TEST(Variant, ObjectHandlesGoStaleWhenTheObjectDies)
{
    TfsHostClass cls(QStringLiteral("TThing"), fsTObjectClass());
    int thing = 0, other = 0;
    // The same object and class always map to one handle. The handle's integer form converts back
    // to the object, but the integer 0 is no object and is not equal to a handle.
    const Variant h = fsObjectToVariant(&thing, &cls);
    EXPECT_TRUE(h.IsObject());
    EXPECT_TRUE(fsObjectToVariant(&thing, &cls).Identical(h)); // same object, same handle
    EXPECT_EQ(fsVariantToObject(h).Object, &thing);
    // The handle's integer form is accepted back; the integer 0 is no object.
    EXPECT_EQ(fsVariantToObject(Variant(h.ToInt64())).Object, &thing);
    EXPECT_FALSE(fsVariantToObject(Variant(0)));
    EXPECT_FALSE(fsVarEquals(h, Variant(0)));
    // After fsObjectDestroyed the old handle no longer resolves, and using it throws EfsError.
    fsObjectDestroyed(&thing);
    EXPECT_THROW(fsVariantToObject(h), EfsError);
    // A new object at a reused slot does not answer to the old handle.
    const Variant h2 = fsObjectToVariant(&other, &cls);
    EXPECT_FALSE(h2.Identical(h));
    EXPECT_THROW(fsCastToObject(h), EfsError);
    // The second object is destroyed as well, so no live handle outlives the locals it points to.
    fsObjectDestroyed(&other);
}

} // namespace
