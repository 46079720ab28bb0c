// The run time's fast paths (numbers computed without Variants, direct
// calls into the callee's frame, one-dimensional array elements,
// op-assignments in place) against the rules the general paths keep:
// widening, overflow and division errors, conversions on assignment and
// on parameters, recursion, exceptions crossing calls, Terminate and the
// stack guard.

#include "tests/script/script_test_util.h"

using namespace fstest;

namespace {

// Fixture for the single-program tests: SetUp adds Lib to S before any program is built, so the
// script's Log calls land in Lib.Log, which each test then compares. Each test gets a fresh S and
// Lib, so the log starts empty.
class FastPaths : public ::testing::Test
{
protected:
    void SetUp() override { Lib.AddTo(S); }
    // Reads a variable of S by its UTF-8 name once the program has run. Tests use it to check both
    // the value and the Variant type a variable holds.
    Variant Var(const char *name) { return S.Variables(QString::fromUtf8(name)); }
    TfsScript S;
    TestLibrary Lib;
};

// One row of the arithmetic table. Statements are spliced into a program that declares the listed
// variables and nothing else.
struct ArithCase
{
    const char *Statements; // run with i, k: Integer; x: Int64; f: Extended; v, r: Variant
    const char *Expected;   // r as text, or the error message
    int VarType;            // of r; -1 when an error is expected
};

class FastArithmetic : public ::testing::TestWithParam<ArithCase>
{
};

// Builds the row's program in its own script, so no state leaks between rows. It then either
// expects Execute to raise the row's message or compares r's text and VarType.
TEST_P(FastArithmetic, GivesWhatTheVariantOperatorsGive)
{
    const ArithCase &c = GetParam();
    TfsScript s;
    TestLibrary lib;
    lib.AddTo(s);
    // The statements run with every variable unassigned at first. Rows such as "7 div i" depend on
    // an unassigned Integer being 0, giving Division by zero.
    const QString program = QStringLiteral("(program (var i k (type Integer)) (var x (type Int64)) (var f (type Extended)) "
                                           "(var v r) %1)")
                                .arg(QString::fromUtf8(c.Statements));
    // Build returns the error text, which is empty when the program compiles. On failure ErrorPos
    // is printed to show where.
    ASSERT_EQ(Build(s, program), QString()) << s.ErrorPos.toStdString();
    // A negative VarType marks an error row. Execute must throw EfsError, and returning normally
    // fails the row. The return skips reading r, which the error left unassigned.
    if (c.VarType < 0) {
        try {
            s.Execute();
            FAIL() << "no error for " << c.Statements;
        } catch (const EfsError &e) {
            // The message must match exactly, so the fast paths have to raise the same texts as
            // the Variant operators.
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Expected)) << c.Statements;
        }
        return;
    }
    s.Execute();
    // r is read only after Execute returns.
    const Variant r = s.Variables(QStringLiteral("r"));
    EXPECT_EQ(r.ToString(), QString::fromUtf8(c.Expected)) << c.Statements;
    // The type matters as much as the text. For example, "2" as varDouble and "2" as varInteger
    // are different results.
    EXPECT_EQ(r.VarType(), c.VarType) << c.Statements;
}

// Traces: 2147483647 + 1 = 2147483648 no longer fits 32 bits, so r becomes varInt64. The for loop
// adds 2147483647 three times to i (0), giving 6442450941 in the Integer variable. 100000 * 100000
// = 10^10 mod 7 = 4, which fits again and is varInteger. -9223372036854775808 div -1 overflows,
// but mod -1 gives 0. i + v = 0 + 2.5 is stored in i as 2, by half to even. Null + 1 stays Null
// and '5' * 2 gives 10. With i = 0, "i > 0 and 10 div i > 1" never evaluates the div, so r is 2.
INSTANTIATE_TEST_SUITE_P(
    Table, FastArithmetic,
    ::testing::Values(
        // 32-bit results that overflow widen, in expressions and op-assignments.
        ArithCase{"(assignstmt (dsgn i) (expr 2147483647)) (assignstmt (dsgn r) (expr i + 1))", "2147483648", varInt64},
        ArithCase{"(assignstmt (dsgn i) (expr 2147483647)) (assignstmt (dsgn i) (expr i + 1)) (assignstmt (dsgn r) (expr i))",
                  "2147483648", varInt64},
        ArithCase{"(forstmt (ident k) (expr 1) (expr 3) (assignstmt (dsgn i) (expr i + 2147483647))) (assignstmt (dsgn r) (expr i))",
                  "6442450941", varInt64},
        ArithCase{"(assignstmt (dsgn i) (expr 100000)) (assignstmt (dsgn r) (expr lp i * i rp mod 7))", "4", varInteger},
        ArithCase{"(assignstmt (dsgn i) (expr 100000)) (assignstmt (dsgn r) (expr i * i - i * i))", "0", varInteger},
        // 64-bit overflow raises.
        ArithCase{"(assignstmt (dsgn x) (expr 9223372036854775807)) (assignstmt (dsgn r) (expr x + 1))", "Integer overflow", -1},
        ArithCase{"(assignstmt (dsgn x) (expr 9223372036854775807)) (assignstmt (dsgn x) (modificator *) (expr 2))",
                  "Integer overflow", -1},
        ArithCase{"(assignstmt (dsgn x) (expr unminus 9223372036854775807 - 1)) (assignstmt (dsgn r) (expr x div unminus 1))",
                  "Integer overflow", -1},
        ArithCase{"(assignstmt (dsgn x) (expr unminus 9223372036854775807 - 1)) (assignstmt (dsgn r) (expr x mod unminus 1))", "0",
                  varInteger},
        // Division errors keep their texts.
        ArithCase{"(assignstmt (dsgn r) (expr 7 div i))", "Division by zero", -1},
        ArithCase{"(assignstmt (dsgn r) (expr 7 mod i))", "Division by zero", -1},
        ArithCase{"(assignstmt (dsgn r) (expr 1.0 / lp i - i rp))", "Floating point division by zero", -1},
        ArithCase{"(assignstmt (dsgn f) (expr 1.0)) (assignstmt (dsgn f) (modificator /) (expr i))",
                  "Floating point division by zero", -1},
        // Types of the stored values.
        ArithCase{"(assignstmt (dsgn f) (expr f + 1)) (assignstmt (dsgn r) (expr f))", "1", varDouble},
        ArithCase{"(assignstmt (dsgn x) (expr 5)) (assignstmt (dsgn x) (expr x + 1)) (assignstmt (dsgn r) (expr x))", "6",
                  varInt64},
        ArithCase{"(assignstmt (dsgn r) (expr 1 / 4))", "0.25", varDouble},
        ArithCase{"(assignstmt (dsgn f) (expr 0.5)) (assignstmt (dsgn r) (expr f * 2 + 1))", "2", varDouble},
        // A float reaching an Integer variable is rounded half to even.
        ArithCase{"(assignstmt (dsgn v) (expr 2.5)) (assignstmt (dsgn i) (expr i + v)) (assignstmt (dsgn r) (expr i))", "2",
                  varInteger},
        // Values that are no numbers take the general path.
        ArithCase{"(assignstmt (dsgn v) (expr Null)) (assignstmt (dsgn r) (expr v + 1))", "", varNull},
        ArithCase{"(assignstmt (dsgn v) (expr '5')) (assignstmt (dsgn r) (expr v * 2))", "10", varInteger},
        ArithCase{"(assignstmt (dsgn v) (expr 'a')) (assignstmt (dsgn v) (modificator +) (expr 'b')) (assignstmt (dsgn r) (expr v))",
                  "ab", varString},
        // Conditions: short circuit with Booleans, not, and numbers of both kinds.
        ArithCase{"(ifstmt (expr lp i > 0 rp and lp 10 div i > 1 rp) (thenstmt (assignstmt (dsgn r) (expr 1)))"
                  " (elsestmt (assignstmt (dsgn r) (expr 2))))",
                  "2", varInteger},
        ArithCase{"(ifstmt (expr not lp i < 3 rp or lp 2.5 > i rp) (thenstmt (assignstmt (dsgn r) (expr 1))))", "1", varInteger},
        ArithCase{"(assignstmt (dsgn x) (expr 3000000000)) (ifstmt (expr x > 2147483647) (thenstmt (assignstmt (dsgn r) (expr 1))))",
                  "1", varInteger}));

// Checks that arguments passed directly into a callee's frame still pass through the parameter's
// type.
TEST_F(FastPaths, DirectCallsConvertArgumentsByTheParametersTypes)
{
    // Twice(v) with v = 2.5 turns n into 2 (half to even), giving 4. Twice(1073741824) gives 2^31
    // = 2147483648, which widens past Int32 even though Result is declared Integer. Text(42)
    // receives '42' and returns '42!'.
    BuildAndRun(S, R"((program (var v) (var t (type String))
        (function (name Twice) (type Integer) (parameters (var n (type Integer)))
            (compoundstmt (assignstmt (dsgn Result) (expr n * 2))))
        (function (name Text) (type String) (parameters (var s (type String)))
            (compoundstmt (assignstmt (dsgn Result) (expr s strcat '!'))))
        (assignstmt (dsgn v) (expr 2.5))
        (callstmt (dsgn Log (expr (dsgn Twice (expr v)))))
        (callstmt (dsgn Log (expr (dsgn Twice (expr 1073741824)))))
        (assignstmt (dsgn v) (expr 42))
        (callstmt (dsgn Log (expr (dsgn Text (expr v)))))))");
    // The log order follows the three Log calls in the program.
    EXPECT_EQ(Lib.Log, QStringList({"4", "2147483648", "42!"}));
}

// Checks that each activation has its own parameters, locals and Result.
TEST_F(FastPaths, RecursionKeepsEachCallsOwnLocals)
{
    // Fib(20) = 6765 needs two nested calls per activation to keep n apart. Sum(1, 100) keeps t
    // per level while the call below it runs: 1 + 2 + … + 100 = 5050. Fib(Fib(6)) = Fib(8) = 21
    // checks a call used as another call's argument.
    BuildAndRun(S, R"((program (var r (type Integer))
        (function (name Fib) (type Integer) (parameters (var n (type Integer)))
            (compoundstmt (ifstmt (expr n < 2) (thenstmt (assignstmt (dsgn Result) (expr n)))
                (elsestmt (assignstmt (dsgn Result) (expr (dsgn Fib (expr n - 1)) + (dsgn Fib (expr n - 2))))))))
        (function (name Sum) (type Integer) (parameters (var a b (type Integer))) (var t (type Integer))
            (compoundstmt (assignstmt (dsgn t) (expr a))
                (ifstmt (expr a < b) (thenstmt (assignstmt (dsgn t) (expr t + (dsgn Sum (expr a + 1) (expr b))))))
                (assignstmt (dsgn Result) (expr t))))
        (assignstmt (dsgn r) (expr (dsgn Fib (expr 20))))
        (callstmt (dsgn Log (expr r)))
        (callstmt (dsgn Log (expr (dsgn Sum (expr 1) (expr 100)))))
        (callstmt (dsgn Log (expr (dsgn Fib (expr (dsgn Fib (expr 6)))))))))");
    EXPECT_EQ(Lib.Log, QStringList({"6765", "5050", "21"}));
}

// Checks that an exception raised deep inside calls unwinds them all and leaves the script usable.
TEST_F(FastPaths, AnExceptionCrossingCallsLeavesTheFramesSound)
{
    // Depth raises at the bottom of a recursion, while arguments with texts
    // are being evaluated; the except part runs in the main program and
    // later calls see their own values again.
    BuildAndRun(S, R"((program (var r (type Integer)) (var z (type Integer))
        (function (name Depth) (type Integer) (parameters (var n (type Integer)) (var tag (type String)))
            (compoundstmt (ifstmt (expr n = 0) (thenstmt (assignstmt (dsgn Result) (expr 1 div n)))
                (elsestmt (assignstmt (dsgn Result) (expr (dsgn Depth (expr n - 1) (expr tag strcat 'x')) + 1))))))
        (function (name Pair) (type Integer) (parameters (var a b (type Integer)))
            (compoundstmt (assignstmt (dsgn Result) (expr a * 10 + b))))
        (trystmt (assignstmt (dsgn r) (expr (dsgn Depth (expr 5) (expr 't'))))
            (exceptstmt (callstmt (dsgn Log (expr ExceptionMessage)))))
        (trystmt (assignstmt (dsgn r) (expr (dsgn Pair (expr (dsgn Log (expr 'first'))) (expr 1 div z))))
            (exceptstmt (callstmt (dsgn Log (expr ExceptionMessage)))))
        (trystmt (callstmt (dsgn Log (expr (dsgn Depth (expr 2) (expr 'a')))))
            (exceptstmt (callstmt (dsgn Log (expr ExceptionMessage)))))
        (callstmt (dsgn Log (expr (dsgn Pair (expr 1) (expr 2)))))))");
    // Reading the log: the first "Division by zero" comes from Depth(5, 't') at n = 0. "first"
    // shows that Pair's arguments are evaluated left to right: the Log in the first argument runs
    // before 1 div z (z is 0) raises. Then Depth(2, 'a') raises again, and Pair(1, 2) = 1 * 10 + 2
    // = 12 shows later frames are intact.
    EXPECT_EQ(Lib.Log, QStringList({"Division by zero", "first", "Division by zero", "Division by zero", "12"}));
    // Once the run has ended, even after the caught errors, the script no longer reports itself as
    // running.
    EXPECT_FALSE(S.IsRunning);
}

// Stresses frame storage with deep recursion and a raise at the bottom, then repeats the run.
TEST_F(FastPaths, DeepCallsWithManyLocalsKeepEachFrameAcrossFrameBlocks)
{
    // Twelve locals per call, 300 calls deep: the frames fill several of
    // the blocks the frames are taken from. Each activation checks its own
    // locals after the call below it returned (or raised at the bottom),
    // and a second run after the error finds the frames sound.
    const char *program = R"((program (var r (type Integer)) (var bottom (type Integer))
        (function (name Deep) (type Integer) (parameters (var n (type Integer)))
            (var a b c d e f (type Integer)) (var s t u v w x (type String))
            (compoundstmt
                (assignstmt (dsgn a) (expr n)) (assignstmt (dsgn b) (expr n * 2)) (assignstmt (dsgn c) (expr n * 3))
                (assignstmt (dsgn d) (expr n + 1)) (assignstmt (dsgn e) (expr n + 2)) (assignstmt (dsgn f) (expr n + 3))
                (assignstmt (dsgn s) (expr 's' strcat n)) (assignstmt (dsgn x) (expr 'x' strcat n))
                (ifstmt (expr n = bottom) (thenstmt (assignstmt (dsgn Result) (expr 1 div lp n - bottom rp)))
                    (elsestmt (ifstmt (expr n = 0) (thenstmt (assignstmt (dsgn Result) (expr 0)))
                        (elsestmt (assignstmt (dsgn Result) (expr (dsgn Deep (expr n - 1)) + 1))))))
                (ifstmt (expr lp a <> n rp or lp b <> n * 2 rp or lp c <> n * 3 rp or lp f <> n + 3 rp or
                              lp s <> 's' strcat n rp or lp x <> 'x' strcat n rp or lp t <> '' rp)
                    (thenstmt (assignstmt (dsgn Result) (expr unminus 1000000))))))
        (assignstmt (dsgn bottom) (expr 7))
        (trystmt (assignstmt (dsgn r) (expr (dsgn Deep (expr 300))))
            (exceptstmt (callstmt (dsgn Log (expr ExceptionMessage)))))
        (assignstmt (dsgn bottom) (expr unminus 1))
        (callstmt (dsgn Log (expr (dsgn Deep (expr 300)))))
        (callstmt (dsgn Log (expr (dsgn Deep (expr 3)))))))";
    // First call: bottom = 7, so levels 300 down to 7 recurse and level 7 raises with 1 div (7 -
    // 7). Second call: bottom = -1 is never reached, so n = 0 returns 0 and each of the 300 levels
    // adds 1, giving 300. Deep(3) gives 3. Any level that finds a local changed, or t not empty,
    // returns -1000000 and shows up in the log.
    BuildAndRun(S, program);
    EXPECT_EQ(Lib.Log, QStringList({"Division by zero", "300", "3"}));
    // Clearing the log lets the second Execute be compared on its own. The program sets bottom
    // itself, so the rerun follows the same path.
    Lib.Log.clear();
    S.Execute();
    EXPECT_EQ(Lib.Log, QStringList({"Division by zero", "300", "3"}));
}

// Routines of Integer and Extended values run in the register form unless a
// line listener is attached; each program must give the same log both ways.
struct NumericRoutineCase
{
    // The function declarations, placed before Main in the program.
    const char *Routines;
    // The main statements, which call the routines and log their results.
    const char *Main;
    const char *Expected; // the log, joined with "|"
};

class NumericRoutines : public ::testing::TestWithParam<NumericRoutineCase>
{
};

// Each row runs twice in fresh scripts, first with no line listener and then with one. Both runs
// must log the same text.
TEST_P(NumericRoutines, GiveWhatTheTreesGive)
{
    const NumericRoutineCase &c = GetParam();
    // Every program declares an untyped v, which rows use to pass a Variant argument.
    const QString program = QStringLiteral("(program (var v) %1 %2)").arg(QString::fromUtf8(c.Routines), QString::fromUtf8(c.Main));
    for (const bool listen : {false, true}) {
        TfsScript s;
        TestLibrary lib;
        lib.AddTo(s);
        // Counts the lines the listener was told about.
        int lines = 0;
        if (listen)
            s.SetOnRunLine([&lines](TfsScript *, const QString &, const QString &) { ++lines; });
        BuildAndRun(s, program);
        EXPECT_EQ(lib.Log.join(QLatin1Char('|')), QString::fromUtf8(c.Expected)) << c.Main << (listen ? " (listened)" : "");
        // A positive count shows the listener really ran, so the second run did take the other
        // path.
        if (listen)
            EXPECT_GT(lines, 0);
    }
}

// Traces: Fib(15) = 610. Mix(3, 2.5): t = 5.5 and 5.5 * 0.5 - 3 = -0.25. UseHalf(4) = Half(5) =
// 2.5. Sq(Sq(1000)) passes 10^6 back in and gives 10^12. Big(100000) = 10^10 * 10^10 overflows
// Int64. D(-17, 5) = -3 * 10 + -2 = -32, so div and mod truncate toward zero. D(7, -1) = -70.
// E(-1) never assigns Result and logs 0. E(1) returns 2 because exit skips the rest.
INSTANTIATE_TEST_SUITE_P(
    Table, NumericRoutines,
    ::testing::Values(
        // Recursion with a local.
        NumericRoutineCase{R"((function (name Fib) (type Integer) (parameters (var n (type Integer)))
            (compoundstmt (ifstmt (expr n < 2) (thenstmt (assignstmt (dsgn Result) (expr n)))
                (elsestmt (assignstmt (dsgn Result) (expr (dsgn Fib (expr n - 1)) + (dsgn Fib (expr n - 2))))))))
            (function (name Sum) (type Integer) (parameters (var a b (type Integer))) (var t (type Integer))
                (compoundstmt (assignstmt (dsgn t) (expr a))
                    (ifstmt (expr a < b) (thenstmt (assignstmt (dsgn t) (expr t + (dsgn Sum (expr a + 1) (expr b))))))
                    (assignstmt (dsgn Result) (expr t)))))",
                           "(callstmt (dsgn Log (expr (dsgn Fib (expr 15))))) (callstmt (dsgn Log (expr (dsgn Sum (expr 1) (expr 100)))))",
                           "610|5050"},
        // Extended locals, an Integer argument to an Extended parameter, mixed operands.
        NumericRoutineCase{R"((function (name Mix) (type Extended) (parameters (var a (type Integer)) (var b (type Extended)))
                (var t (type Extended))
                (compoundstmt (assignstmt (dsgn t) (expr a + b)) (assignstmt (dsgn Result) (expr t * 0.5 - a))))
            (function (name Half) (type Extended) (parameters (var x (type Extended)))
                (compoundstmt (assignstmt (dsgn Result) (expr x * 0.5))))
            (function (name UseHalf) (type Extended) (parameters (var n (type Integer)))
                (compoundstmt (assignstmt (dsgn Result) (expr (dsgn Half (expr n + 1))))))
            (function (name Cmp) (type Integer) (parameters (var x (type Extended)) (var n (type Integer)))
                (compoundstmt (assignstmt (dsgn Result) (expr 0))
                    (ifstmt (expr x <= n) (thenstmt (assignstmt (dsgn Result) (expr 1)))
                        (elsestmt (ifstmt (expr x <> n) (thenstmt (assignstmt (dsgn Result) (expr 2)))))))))",
                           "(callstmt (dsgn Log (expr (dsgn Mix (expr 3) (expr 2.5))))) (callstmt (dsgn Log (expr (dsgn UseHalf (expr 4)))))"
                           "(callstmt (dsgn Log (expr (dsgn Cmp (expr 1.5) (expr 2))))) (callstmt (dsgn Log (expr (dsgn Cmp (expr 2.5) (expr 2)))))",
                           "-0.25|2.5|1|2"},
        // 32-bit results widen; a 64-bit overflow raises; a Variant argument
        // is converted by the parameter's type first.
        NumericRoutineCase{R"((function (name Sq) (type Integer) (parameters (var n (type Integer)))
                (compoundstmt (assignstmt (dsgn Result) (expr n * n))))
            (function (name Big) (type Integer) (parameters (var n (type Integer)))
                (compoundstmt (assignstmt (dsgn Result) (expr (dsgn Sq (expr n)) * (dsgn Sq (expr n)))))))",
                           "(callstmt (dsgn Log (expr (dsgn Sq (expr 100000))))) (callstmt (dsgn Log (expr (dsgn Sq (expr (dsgn Sq (expr 1000)))))))"
                           "(trystmt (callstmt (dsgn Log (expr (dsgn Big (expr 100000))))) (exceptstmt (callstmt (dsgn Log (expr ExceptionMessage)))))"
                           "(assignstmt (dsgn v) (expr 2.5)) (callstmt (dsgn Log (expr (dsgn Sq (expr v)))))",
                           "10000000000|1000000000000|Integer overflow|4"},
        // div and mod, their errors.
        NumericRoutineCase{R"((function (name D) (type Integer) (parameters (var a b (type Integer)))
                (compoundstmt (assignstmt (dsgn Result) (expr a div b * 10 + a mod b)))))",
                           "(callstmt (dsgn Log (expr (dsgn D (expr 17) (expr 5))))) (callstmt (dsgn Log (expr (dsgn D (expr 0 - 17) (expr 5)))))"
                           "(callstmt (dsgn Log (expr (dsgn D (expr 7) (expr 0 - 1)))))"
                           "(trystmt (callstmt (dsgn Log (expr (dsgn D (expr 1) (expr 0))))) (exceptstmt (callstmt (dsgn Log (expr ExceptionMessage)))))",
                           "32|-32|-70|Division by zero"},
        // exit, a Result never assigned, a recursion that raises at its bottom.
        NumericRoutineCase{R"((function (name E) (type Integer) (parameters (var n (type Integer)))
                (compoundstmt (ifstmt (expr n > 0) (thenstmt (compoundstmt (assignstmt (dsgn Result) (expr 2)) (exit))))
                    (ifstmt (expr n = 0) (thenstmt (assignstmt (dsgn Result) (expr 3))))))
            (function (name Down) (type Integer) (parameters (var n (type Integer)))
                (compoundstmt (ifstmt (expr n = 0) (thenstmt (assignstmt (dsgn Result) (expr 1 div n)))
                    (elsestmt (assignstmt (dsgn Result) (expr (dsgn Down (expr n - 1)) + 1)))))))",
                           "(callstmt (dsgn Log (expr (dsgn E (expr 1))))) (callstmt (dsgn Log (expr (dsgn E (expr 0)))))"
                           "(callstmt (dsgn Log (expr (dsgn E (expr 0 - 1)))))"
                           "(trystmt (callstmt (dsgn Log (expr (dsgn Down (expr 50))))) (exceptstmt (callstmt (dsgn Log (expr ExceptionMessage)))))"
                           "(callstmt (dsgn Log (expr (dsgn E (expr 5)))))",
                           "2|3|0|Division by zero|2"},
        // An endless recursion stops with a catchable error.
        NumericRoutineCase{R"((function (name R) (type Integer) (parameters (var n (type Integer)))
                (compoundstmt (assignstmt (dsgn Result) (expr (dsgn R (expr n + 1)) + 1)))))",
                           "(trystmt (callstmt (dsgn Log (expr (dsgn R (expr 0))))) (exceptstmt (callstmt (dsgn Log (expr ExceptionMessage)))))"
                           "(callstmt (dsgn Log (expr 'still running')))",
                           "Stack overflow|still running"}));

// Checks that the Variant type of a routine's result follows its value and declared type.
TEST_F(FastPaths, NumericRoutinesKeepTheKindOfTheirResult)
{
    // Sq(3) = 9 stays an Integer, while Sq(100000) = 10^10 widens to Int64. Half(4) = 4 * 0.5 is a
    // double printed as "2".
    BuildAndRun(S, R"((program (var a b c)
        (function (name Sq) (type Integer) (parameters (var n (type Integer)))
            (compoundstmt (assignstmt (dsgn Result) (expr n * n))))
        (function (name Half) (type Extended) (parameters (var n (type Integer)))
            (compoundstmt (assignstmt (dsgn Result) (expr n * 0.5))))
        (assignstmt (dsgn a) (expr (dsgn Sq (expr 3))))
        (assignstmt (dsgn b) (expr (dsgn Sq (expr 100000))))
        (assignstmt (dsgn c) (expr (dsgn Half (expr 4))))))");
    EXPECT_EQ(Var("a").VarType(), varInteger);
    EXPECT_EQ(Var("b").VarType(), varInt64);
    EXPECT_EQ(Var("c").VarType(), varDouble);
    EXPECT_EQ(Var("c").ToString(), QStringLiteral("2"));
}

// Checks that a Terminate raised inside nested calls stops the whole run, not just the innermost
// call.
TEST_F(FastPaths, TerminateInsideARecursionStopsEveryActivation)
{
    // The host procedure is registered from its declaration text. The lambda captures this so it
    // can reach S.
    S.AddMethod(QStringLiteral("procedure Stop"),
                TfsCallMethodNewEvent([this](TfsInstance, const TfsHostClass *, const QString &, TfsMethodHelper *) {
                    S.Terminate();
                    // Stop is a procedure, so its empty Variant result is never used.
                    return Variant();
                }));
    // Down(3) recurses to n = 0 and calls Stop there. The 'after' Log in all four activations and
    // the 'main' Log must then be skipped.
    BuildAndRun(S, R"((program
        (procedure (name Down) (parameters (var n (type Integer)))
            (compoundstmt (ifstmt (expr n = 0) (thenstmt (callstmt (dsgn Stop)))
                (elsestmt (callstmt (dsgn Down (expr n - 1)))))
                (callstmt (dsgn Log (expr 'after')))))
        (callstmt (dsgn Down (expr 3))) (callstmt (dsgn Log (expr 'main')))))");
    // An empty log shows that no activation resumed after Terminate.
    EXPECT_EQ(Lib.Log, QStringList());
    EXPECT_FALSE(S.IsRunning);
}

// Here each level also copies a String parameter into a String local, so every frame owns text
// that must be released while the overflow unwinds.
TEST_F(FastPaths, EndlessRecursionWithArgumentsRaisesACatchableStackOverflow)
{
    BuildAndRun(S, R"((program
        (function (name R) (type Integer) (parameters (var n (type Integer)) (var s (type String))) (var t (type String))
            (compoundstmt (assignstmt (dsgn t) (expr s)) (assignstmt (dsgn Result) (expr (dsgn R (expr n + 1) (expr t))))))
        (trystmt (callstmt (dsgn R (expr 0) (expr 'x'))) (exceptstmt (callstmt (dsgn Log (expr ExceptionMessage)))))
        (callstmt (dsgn Log (expr 'still running')))))");
    // The stack guard raises a catchable "Stack overflow". After the except part logs it, the
    // program goes on to log 'still running'.
    EXPECT_EQ(Lib.Log, QStringList({"Stack overflow", "still running"}));
}

TEST_F(FastPaths, OpAssignmentReadsTheVariableBeforeTheRightSideRuns)
{
    // x := x + F() where F changes x: the old x is added, as x + F() reads it first.
    BuildAndRun(S, R"((program (var x (type Integer)) (var s (type String)) (var f (type Extended))
        (function (name SetX) (type Integer) (compoundstmt (assignstmt (dsgn x) (expr 100)) (assignstmt (dsgn Result) (expr 1))))
        (function (name SetS) (type String) (compoundstmt (assignstmt (dsgn s) (expr 'zzz')) (assignstmt (dsgn Result) (expr 'b'))))
        (function (name SetF) (type Extended) (compoundstmt (assignstmt (dsgn f) (expr 10.0)) (assignstmt (dsgn Result) (expr 0.5))))
        (assignstmt (dsgn x) (expr 5)) (assignstmt (dsgn x) (expr x + (dsgn SetX)))
        (assignstmt (dsgn s) (expr 'a')) (assignstmt (dsgn s) (expr s + (dsgn SetS)))
        (assignstmt (dsgn f) (expr 2.0)) (assignstmt (dsgn f) (expr f * (dsgn SetF)))))");
    // x = 5 is read before SetX sets x to 100, so the result is 5 + 1 = 6, not 101.
    EXPECT_EQ(Var("x").ToInt32(), 6);
    // 'a' is read before SetS stores 'zzz', so the result is 'ab', not 'zzzb'.
    EXPECT_EQ(Var("s").ToString(), QStringLiteral("ab"));
    // 2.0 is read before SetF stores 10.0, so the result is 2.0 * 0.5 = 1.0, not 5.0.
    EXPECT_EQ(Var("f").ToDouble(), 1.0);
}

// Checks appends where the right operand is the target variable itself, or a number converted to
// text.
TEST_F(FastPaths, AppendingATextToItselfOrANumberGivesTheWholeText)
{
    // 'ab' doubles to 'abab' and then to 'abababab'. v becomes 'x' strcat 7 = 'x7', then 'x7x7'
    // when appended to itself.
    BuildAndRun(S, R"((program (var s (type String)) (var v) (var i (type Integer))
        (assignstmt (dsgn s) (expr 'ab')) (assignstmt (dsgn s) (expr s + s)) (assignstmt (dsgn s) (expr s + s))
        (assignstmt (dsgn v) (expr 'x')) (assignstmt (dsgn i) (expr 7)) (assignstmt (dsgn v) (expr v strcat i))
        (assignstmt (dsgn v) (expr v strcat v))))");
    EXPECT_EQ(Var("s").ToString(), QStringLiteral("abababab"));
    EXPECT_EQ(Var("v").ToString(), QStringLiteral("x7x7"));
}

// Checks element access for arrays of one dimension alongside an array of two.
TEST_F(FastPaths, OneDimensionalArraysKeepBoundsAndValueSemantics)
{
    // a is filled with 1, 4 and 9. b := a takes a copy, so after a[1] := 50 the sum a[1] + a[3] is
    // 59 while b[1] stays 1. m takes two indices and logs 7 for m[1, 0]. a[0] and a[4] lie outside
    // 1..3 and raise. c := w is taken before w[1] := w, so c[1] is still empty and logs "".
    BuildAndRun(S, R"((program (var a (array (dim (expr 1) (expr 3))) (type Integer)) (var m (array (dim (expr 2)) (dim (expr 2))) (type Integer))
        (var w (array (dim (expr 2))) (type Variant)) (var b c) (var i (type Integer))
        (forstmt (ident i) (expr 1) (expr 3) (assignstmt (dsgn a [ (expr i)) (expr i * i)))
        (assignstmt (dsgn b) (expr a))
        (assignstmt (dsgn a [ (expr 1)) (expr 50))
        (callstmt (dsgn Log (expr (dsgn a [ (expr 1)) + (dsgn a [ (expr 3)))))
        (callstmt (dsgn Log (expr (dsgn b [ (expr 1)))))
        (assignstmt (dsgn m [ (expr 1) (expr 0)) (expr 7))
        (callstmt (dsgn Log (expr (dsgn m [ (expr 1) (expr 0)))))
        (trystmt (callstmt (dsgn Log (expr (dsgn a [ (expr 0)))))
            (exceptstmt (callstmt (dsgn Log (expr ExceptionMessage)))))
        (trystmt (assignstmt (dsgn a [ (expr 4)) (expr 1))
            (exceptstmt (callstmt (dsgn Log (expr ExceptionMessage)))))
        (assignstmt (dsgn w [ (expr 0)) (expr 'first'))
        (assignstmt (dsgn c) (expr w))
        (assignstmt (dsgn w [ (expr 1)) (expr w))
        (callstmt (dsgn Log (expr (dsgn c [ (expr 1)))))))");
    EXPECT_EQ(Lib.Log, QStringList({"59", "1", "7", "Array index out of bounds", "Array index out of bounds", ""}));
    // The array stored into its own element is the array as it was.
    const Variant w = Var("w");
    // ArrayGet is given the address of an index and a count of 1, for one index per level.
    const int zero = 0, one = 1;
    // w[1] holds a copy of w from before the assignment: its element 0 is 'first'.
    EXPECT_EQ(w.ArrayGet(&one, 1).ArrayGet(&zero, 1).ToString(), QStringLiteral("first"));
    // Element 1 of that copy is empty, which shows w was not stored inside itself.
    EXPECT_TRUE(w.ArrayGet(&one, 1).ArrayGet(&one, 1).IsEmpty());
}

// Checks host functions called with nested calls, Variant arguments and a text result.
TEST_F(FastPaths, HostFunctionsTakeTheirArgumentsAsTheGeneralCallDoes)
{
    // Every argument is computed before any parameter is set (an argument
    // may call the same function), and each is converted by its parameter's
    // type; a text result is a value of its own once the call returns.
    S.AddMethod(QStringLiteral("function Join(a: Integer; b: String): String"),
                TfsCallMethodNewEvent([](TfsInstance, const TfsHostClass *, const QString &, TfsMethodHelper *m) {
                    // Reads both parameters as Variants. The test expects '12' to arrive as the
                    // number 12 and 7 as the text '7'.
                    const Variant a = m->GetVParam(0), b = m->GetVParam(1);
                    return Variant(QString::number(a.RawInt32()) + u'|' + b.StringRef());
                }));
    // Join(1, Join(2, 'z')) gives '1|2|z' only if the inner call ends before the outer call's
    // parameters are set. Join(v, w) gives '12|7'. s := '3|a' and t := s, so appending '4' to s
    // leaves t as '3|a'.
    BuildAndRun(S, R"((program (var s t (type String)) (var v w)
        (callstmt (dsgn Log (expr (dsgn Join (expr 1) (expr (dsgn Join (expr 2) (expr 'z')))))))
        (assignstmt (dsgn v) (expr '12')) (assignstmt (dsgn w) (expr 7))
        (callstmt (dsgn Log (expr (dsgn Join (expr v) (expr w)))))
        (assignstmt (dsgn s) (expr (dsgn Join (expr 3) (expr 'a'))))
        (assignstmt (dsgn t) (expr s))
        (assignstmt (dsgn s) (expr s + (dsgn IntToStr (expr 4))))
        (callstmt (dsgn Log (expr t)))
        (callstmt (dsgn Log (expr s)))))");
    // The log order follows the four Log calls in the program.
    EXPECT_EQ(Lib.Log, QStringList({"1|2|z", "12|7", "3|a", "3|a4"}));
}

// Checks a call made by the host after the run has ended.
TEST_F(FastPaths, ProcedureLocalsOutsideACallAreTheirStaticValues)
{
    // Twice(4): t = 4 and the result is 4 + 4 = 8.
    BuildAndRun(S, R"((program
        (function (name Twice) (type Integer) (parameters (var n (type Integer))) (var t (type Integer))
            (compoundstmt (assignstmt (dsgn t) (expr n)) (assignstmt (dsgn Result) (expr t + n))))
        (callstmt (dsgn Log (expr (dsgn Twice (expr 4)))))))");
    EXPECT_EQ(Lib.Log, QStringList({"8"}));
    // Calling from the host after the run still computes with the call's own locals: t = 21 and
    // the result is 21 + 21 = 42.
    EXPECT_EQ(S.CallFunction(QStringLiteral("Twice"), Variant(21)).ToInt32(), 42);
}

} // namespace
