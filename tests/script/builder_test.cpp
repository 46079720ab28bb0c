// Expressions and the program builder: priorities, types, errors with positions.

#include "tests/script/script_test_util.h"

#include <QBuffer>

#include "script/fs_idesignator.h"
#include "script/fs_iexpression.h"
#include "script/fs_istatements.h"

using namespace fstest;

namespace {

// Tests the expression evaluator and the program builder by passing programs, written as bracketed
// node text, to the shared helpers Build and BuildAndRun. Builder gives each test a script S with
// TestLibrary's routines added. Eval wraps one expression in a program that assigns it to r__,
// then reads r__ back after the run. Two parameterised tables cover operator priority and result
// types, and build errors with their messages and line:column positions. The other tests each
// check one builder behaviour, from short-circuit evaluation and statement rewriting to nesting
// limits and the XML form of the IL.
class Builder : public ::testing::Test
{
protected:
    void SetUp() override { Lib.AddTo(S); }
    // The value of one expression, built in its own program.
    Variant Eval(const QString &expr, const QString &decls = QString())
    {
        // decls comes before r__, so the expression can use variables declared there. r__ has no
        // type and takes whatever the expression yields.
        BuildAndRun(S, QStringLiteral("(program %1 (var r__) (assignstmt (dsgn r__) (expr %2)))").arg(decls, expr));
        return S.Variables(QStringLiteral("r__"));
    }
    TfsScript S;
    TestLibrary Lib;
};

struct ExprCase
{
    const char *Expr;
    // Compared with Variant::ToString of the result, so Booleans read as True or False.
    const char *Expected; // the value's text
};

class Expressions : public Builder, public ::testing::WithParamInterface<ExprCase>
{
};

TEST_P(Expressions, EvaluateByPriorityAndType)
{
    const ExprCase &c = GetParam();
    // Every case gets the Integer variables a and b, both initialised to 1.
    EXPECT_EQ(Eval(QString::fromUtf8(c.Expr), QStringLiteral("(var a b (type Integer) (init (expr 1)))"))
                  .ToString(),
              QString::fromUtf8(c.Expected))
        << c.Expr;
}

// Worked cases: 2 + 3 * 4 is 14 because * binds tighter, while lp 2 + 3 rp groups the sum and
// gives 20. 10 - 2 - 3 is 5, grouped from the left. 2147483647 + 1 gives 2147483648 instead of
// wrapping. In 1 < 2 = True, 1 < 2 is evaluated first, and True = True is True.
INSTANTIATE_TEST_SUITE_P(
    Table, Expressions,
    ::testing::Values(ExprCase{"2 + 3 * 4", "14"}, ExprCase{"lp 2 + 3 rp * 4", "20"}, ExprCase{"7 div 2", "3"},
                      ExprCase{"7 mod 3", "1"}, ExprCase{"unminus 2 * 3", "-6"}, ExprCase{"10 - 2 - 3", "5"},
                      ExprCase{"'a' + 'b'", "ab"}, ExprCase{"5 in (set (expr 1) (expr 3) (range) (expr 7))", "True"},
                      ExprCase{"2 in (set (expr 1) (expr 3) (range) (expr 7))", "False"},
                      ExprCase{"'x' in (set (expr 'a') (range) (expr 'z'))", "True"},
                      ExprCase{"not True and True", "False"},
                      ExprCase{"2147483647", "2147483647"}, ExprCase{"2147483647 + 1", "2147483648"},
                      ExprCase{"$10 shl 2", "64"},
                      ExprCase{"1 < 2 = True", "True"}),
    [](const ::testing::TestParamInfo<ExprCase> &i) { return "Case" + std::to_string(i.index); });

TEST_F(Builder, ShortCircuitSkipsTheRightSideOfTwoBooleans)
{
    S.AddMethod(QStringLiteral("function Noisy: Boolean"),
                TfsCallMethodNewEvent([this](TfsInstance, const TfsHostClass *, const QString &, TfsMethodHelper *) {
                    Lib.Log << QStringLiteral("noisy");
                    return Variant(true);
                }));
    // Only the third statement needs Noisy's value. False and ... and True or ... are both decided
    // by their left side, so exactly one 'noisy' is logged.
    BuildAndRun(S, R"((program (var r2 (type Boolean)) (assignstmt (dsgn r2) (expr False and Noisy))
        (assignstmt (dsgn r2) (expr True or Noisy)) (assignstmt (dsgn r2) (expr True and Noisy))))");
    EXPECT_EQ(Lib.Log, QStringList({"noisy"}));
}

TEST_F(Builder, LiteralsBecomeTheRightKinds)
{
    // The largest Int32 stays Int32, and one more becomes Int64. An empty text gives a null
    // Variant.
    EXPECT_EQ(fsParserStringToVariant(QStringLiteral("2147483647")).Kind(), TfsVariantKind::Int32);
    EXPECT_EQ(fsParserStringToVariant(QStringLiteral("2147483648")).Kind(), TfsVariantKind::Int64);
    EXPECT_EQ(fsParserStringToVariant(QStringLiteral("1.5")).ToDouble(), 1.5);
    EXPECT_EQ(fsParserStringToVariant(QStringLiteral("$FF")).ToInt32(), 255);
    EXPECT_EQ(fsParserStringToVariant(QStringLiteral("'it'")).ToString(), QStringLiteral("it"));
    EXPECT_TRUE(fsParserStringToVariant(QString()).IsNull());
}

// Pos is the expected ErrorPos as line:column, and it is empty where the builder reports no
// position.
struct ErrorCase
{
    const char *Program;
    const char *Message;
    const char *Pos;
};

class BuildErrors : public Builder, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P(BuildErrors, StopWithTheMessageAndPosition)
{
    const ErrorCase &c = GetParam();
    // Build returns the error message, which is empty on success.
    EXPECT_EQ(Build(S, QString::fromUtf8(c.Program)), QString::fromUtf8(c.Message)) << c.Program;
    EXPECT_EQ(S.ErrorPos, QString::fromUtf8(c.Pos)) << c.Program;
}

// Positions come from the pos= of the node that is blamed. An operator error reports the
// operator's pos, and an assignment type error reports the expression's. The unknown-type and
// variable-required cases report no position even though a pos is given.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildErrors,
    ::testing::Values(
        ErrorCase{"(program (assignstmt pos=1:7 (dsgn (node x pos=1:8)) (expr 1)))", "Undeclared identifier: 'x'", "1:8"},
        ErrorCase{"(program (var a (type Integer)) (assignstmt pos=1:30 (dsgn a) (expr pos=1:35 'abc')))",
                  "Incompatible types: 'Integer', 'String'", "1:35"},
        ErrorCase{"(program (var i (type Integer)) (assignstmt (dsgn i) (expr pos=2:3 1.5)))",
                  "Incompatible types: 'Integer', 'Extended'", "2:3"},
        ErrorCase{"(program (callstmt (dsgn (node IntToStr pos=3:1) (expr 1) (expr 2))))", "Too many actual parameters",
                  "3:1"},
        ErrorCase{"(program (callstmt (dsgn (node IntToStr pos=3:2))))", "Not enough actual parameters", "3:2"},
        ErrorCase{"(program (var s (type String)) (assignstmt (dsgn s) (expr (op text=+ pos=4:5) 'a' + 1)))",
                  "Incompatible types", "4:5"},
        ErrorCase{"(program (var b (type Boolean)) (assignstmt (dsgn b) (expr b (op text=+ pos=5:3) 1)))",
                  "Incompatible types", "5:3"},
        ErrorCase{"(program (assignstmt pos=6:1 (dsgn True) (expr False)))", "Left side cannot be assigned to", "6:1"},
        ErrorCase{"(program (var s (type String)) (forstmt pos=7:1 (ident s pos=7:5) (expr 1) (expr 2)))",
                  "For loop variable must be numeric variable", "7:5"},
        ErrorCase{"(program (var i (type Integer)) (with (dsgn (node i pos=8:6)) (compoundstmt)))", "Class type required",
                  "8:6"},
        ErrorCase{"(program (var v (type TNoSuchClass pos=9:8)))", "Unknown type: 'TNoSuchClass'", ""},
        ErrorCase{"(program (var s (type String)) (callstmt (dsgn s (node Length pos=9:3))))",
                  "Strings doesn't have properties or methods", "9:3"},
        ErrorCase{"(program (var i (type Integer)) (callstmt (dsgn i (node [ pos=9:4) (expr 1))))",
                  "Array type required", "9:4"},
        ErrorCase{"(program (callstmt (dsgn (addr) (node Obj) (node Method pos=1:2))))", "Variable required", ""},
        ErrorCase{"(program (var a (type Integer)) (var a pos=2:2 (type Integer)))", "Identifier redeclared: 'a'", "2:2"},
        // and binds like *: a = (1 and b) = 2 compares a Boolean with a number
        ErrorCase{"(program (var a b (type Integer)) (var r) (assignstmt (dsgn r) (expr a = 1 and b (op text== pos=1:9) 2)))",
                  "Incompatible types", "1:9"}),
    [](const ::testing::TestParamInfo<ErrorCase> &i) { return "Case" + std::to_string(i.index); });

TEST_F(Builder, UndeclaredNamesBecomeVariantsWhenTheLanguageAllowsIt)
{
    // Built with false as the last argument, the undeclared x is assigned 5 and can then be
    // logged.
    BuildAndRun(S, R"((program (assignstmt (dsgn x) (expr 5)) (callstmt (dsgn Log (expr x)))))", false);
    EXPECT_EQ(Lib.Log, QStringList({"5"}));
}

TEST_F(Builder, AddressOfANameGivesTheName)
{
    // addr of a name yields the name itself as text.
    EXPECT_EQ(Eval(QStringLiteral("(dsgn (addr) (node MyProc))")).ToString(), QStringLiteral("MyProc"));
}

TEST_F(Builder, OpAssignmentRewriteKeepsCallsInPlace)
{
    // x := x + 1 becomes x += 1 whose expression is the constant 1.
    ASSERT_TRUE(Build(S, R"((program (var x (type Integer)) (assignstmt (dsgn x) (expr x + 1))))").isEmpty());
    // Statement(0) is the assignment, which has been rewritten into the in-place add statement.
    auto *plus = dynamic_cast<TfsAssignPlusStmt *>(S.Statement()->Statement(0));
    ASSERT_TRUE(plus);
    // Only the operand node for 1 is added, not the whole x + 1.
    EXPECT_TRUE(dynamic_cast<TfsOperandNode *>(plus->Expression->Node()));
    // A string x := 'a' + x stays a plain assignment.
    ASSERT_TRUE(Build(S, R"((program (var t (type String)) (assignstmt (dsgn t) (expr 'a' + t))))").isEmpty());
    // With t on the right of a string +, the statement keeps its plain assignment type.
    EXPECT_EQ(typeid(*S.Statement()->Statement(1)), typeid(TfsAssignmentStmt));
    // Mended: x := F + x (a call that may change x) is not reordered.
    S.AddMethod(QStringLiteral("function Bump: Integer"),
                TfsCallMethodNewEvent([this](TfsInstance, const TfsHostClass *, const QString &, TfsMethodHelper *) {
                    S.SetVariables(QStringLiteral("y"), Variant(100));
                    return Variant(1);
                }));
    // Worked: y is 5, then Bump sets y to 100 and returns 1. Evaluating Bump before reading y
    // gives 1 + 100 = 101, which the check below requires.
    BuildAndRun(S, R"((program (var y (type Integer)) (assignstmt (dsgn y) (expr 5)) (assignstmt (dsgn y) (expr Bump + y))))");
    // The last statement is y := Bump + y.
    EXPECT_EQ(typeid(*S.Statement()->Statement(S.Statement()->Count() - 1)), typeid(TfsAssignmentStmt));
    EXPECT_EQ(S.Variables(QStringLiteral("y")).ToInt32(), 101);
}

TEST_F(Builder, ArraysWithBoundsAndDimensions)
{
    // The loop fills a[i, 1] with i * 10, so a[2, 1] is 20. The a[3, 0] element was never set and
    // logs as an empty string.
    BuildAndRun(S, R"((program (var a (array (dim (expr 1) (expr 3)) (dim (expr 2))) (type Integer))
        (var i (type Integer))
        (forstmt (ident i) (expr 1) (expr 3) (assignstmt (dsgn a [ (expr i) (expr 1)) (expr i * 10)))
        (callstmt (dsgn Log (expr (dsgn a [ (expr 2) (expr 1)))))
        (callstmt (dsgn Log (expr (dsgn a [ (expr 3) (expr 0)))))))");
    EXPECT_EQ(Lib.Log, QStringList({"20", ""}));
    // Writing a with a first index of 9, outside 1..3, raises EfsError.
    EXPECT_THROW(BuildAndRun(S, R"((program (assignstmt (dsgn a [ (expr 9) (expr 0)) (expr 1))))"), EfsError);
}

TEST_F(Builder, StringIndexingReadsAndReplacesCharacters)
{
    // String indices start at 1, so s[2] := 'X' turns 'abc' into 'aXc'. v is left holding 'hello',
    // which the next program indexes.
    BuildAndRun(S, R"((program (var s (type String)) (var v) (assignstmt (dsgn s) (expr 'abc'))
        (assignstmt (dsgn s [ (expr 2)) (expr 'X'))
        (callstmt (dsgn Log (expr s)))
        (assignstmt (dsgn v) (expr 'hello'))))");
    EXPECT_EQ(Lib.Log, QStringList({"aXc"}));
    // A Variant holding a text at build time is indexed through the string helper.
    BuildAndRun(S, R"((program (callstmt (dsgn Log (expr (dsgn v [ (expr 5)))))))");
    // v[5] is the fifth character, 'o'.
    EXPECT_EQ(Lib.Log.last(), QStringLiteral("o"));
}

TEST_F(Builder, ConstantsAreReadOnly)
{
    // The constant is computed at build time: the build fails on the assignment, yet c already
    // holds 6 * 7 = 42.
    EXPECT_EQ(Build(S, R"((program (const (ident c) (expr 6 * 7)) (assignstmt (dsgn c) (expr 1))))"),
              QStringLiteral("Left side cannot be assigned to"));
    EXPECT_EQ(S.Variables(QStringLiteral("c")).ToInt32(), 42);
}

TEST_F(Builder, ReturnAssignsResultAndExits)
{
    // Return sets F's result to 7 and leaves F, so 'no' is never logged.
    BuildAndRun(S, R"((program (function (name F) (type Integer) (compoundstmt (return (expr 7)) (callstmt (dsgn Log (expr 'no')))))
        (callstmt (dsgn Log (expr F)))))");
    EXPECT_EQ(Lib.Log, QStringList({"7"}));
}

TEST_F(Builder, DefaultParametersAreFilledIn)
{
    // b defaults to 10, so Add(1) is 1 + 10 = 11 and Add(1, 2) is 3.
    BuildAndRun(S, R"((program (function (name Add) (type Integer) (parameters (var a (type Integer)) (var b (type Integer) (init (expr 10))))
            (compoundstmt (assignstmt (dsgn Result) (expr a + b))))
        (callstmt (dsgn Log (expr (dsgn Add (expr 1)))))
        (callstmt (dsgn Log (expr (dsgn Add (expr 1) (expr 2)))))))");
    EXPECT_EQ(Lib.Log, QStringList({"11", "3"}));
}

TEST_F(Builder, DeeplyNestedInputIsRefusedNotCrashed)
{
    QString deep = QStringLiteral("(expr 1)");
    // This gives 1501 nested expr nodes, enough to hit the builder's nesting limit.
    for (int i = 0; i < 1500; ++i)
        deep = QStringLiteral("(expr %1)").arg(deep);
    EXPECT_EQ(Build(S, QStringLiteral("(program (var r) (assignstmt (dsgn r) %1))").arg(deep)),
              QStringLiteral("Stack overflow"));
    QString flat = QStringLiteral("1");
    // A flat sum of 5001 ones is refused in the same way, so long operator chains are limited as
    // well as nested brackets.
    for (int i = 0; i < 5000; ++i)
        flat += QStringLiteral(" + 1");
    EXPECT_EQ(Build(S, QStringLiteral("(program (var r2) (assignstmt (dsgn r2) (expr %1)))").arg(flat)),
              QStringLiteral("Stack overflow"));
}

TEST_F(Builder, ILRoundTripsThroughTheStream)
{
    // The string literal holds a quote, angle brackets and an ampersand, which the XML form must
    // escape on save and restore on load.
    auto doc = IL(R"((program (var a (type Boolean)) (assignstmt (dsgn a) (expr 'x"<>&' = 'y'))))");
    const QByteArray bytes = doc->SaveToBytes();
    TfsXMLDocument back;
    back.LoadFromBytes(bytes);
    // Saving what was loaded gives back the same bytes.
    EXPECT_EQ(back.SaveToBytes(), bytes);
    // An unclosed root and a mismatched closing tag both raise EfsXMLError.
    EXPECT_THROW(back.LoadFromBytes("<program>"), EfsXMLError);
    EXPECT_THROW(back.LoadFromBytes("<?xml version=\"1.0\"?><a><b></a>"), EfsXMLError);
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    TfsScript s2;
    AddStandardTypes(s2);
    // A fresh script with only the standard types must accept the IL read from a device. If it
    // does not, ErrorMsg is printed.
    EXPECT_TRUE(s2.SetILCode(buf)) << s2.ErrorMsg.toStdString();
}

} // namespace
