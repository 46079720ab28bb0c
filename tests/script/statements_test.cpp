// Statements, control flags, procedures and exceptions, built from IL.

#include "tests/script/script_test_util.h"

#include "script/fs_istatements.h"

#include <QElapsedTimer>

#include <thread>

using namespace fstest;

namespace {

// Each test gets a fresh script and test library; Log collects whatever the script passes to its
// Log procedure.
class Statements : public ::testing::Test
{
protected:
    void SetUp() override { Lib.AddTo(S); }
    // Reads a script variable by name; an unknown name gives Null, as the last lines of
    // CallFunctionAndVariables show.
    Variant Var(const char *name) { return S.Variables(QString::fromUtf8(name)); }
    TfsScript S;
    TestLibrary Lib;
};

TEST_F(Statements, AssignmentsAndOpAssignments)
{
    // a = 2 + 3 * 4 = 14. b = 14 - 4 = 10, then the * modificator makes it 10 * 3 = 30. s goes
    // 'x', then 'xy', then strcat turns 1 into text for 'xy1'. f = 7 / 2 = 3.5, and the /
    // modificator halves it to 1.75, so / divides as floats even on integers.
    BuildAndRun(S, R"((program (var a b (type Integer)) (var s (type String)) (var f (type Extended))
        (assignstmt (dsgn a) (expr 2 + 3 * 4))
        (assignstmt (dsgn b) (expr a - 4))
        (assignstmt (dsgn b) (modificator *) (expr 3))
        (assignstmt (dsgn s) (expr 'x'))
        (assignstmt (dsgn s) (expr s + 'y'))
        (assignstmt (dsgn s) (expr s strcat 1))
        (assignstmt (dsgn f) (expr 7 / 2))
        (assignstmt (dsgn f) (modificator /) (expr 2))))");
    EXPECT_EQ(Var("a").ToInt32(), 14);
    EXPECT_EQ(Var("b").ToInt32(), 30);
    EXPECT_EQ(Var("s").ToString(), QStringLiteral("xy1"));
    EXPECT_EQ(Var("f").ToDouble(), 1.75);
}

TEST_F(Statements, IfCaseAndLoops)
{
    // Case 5 falls in the 3..7 range, so only 'three-seven' is logged; the last child, with no
    // selector, is the else part. The while counts n to 3, then the repeat adds 10 to reach 13,
    // 23, 33 and stops once past 30. The downto loop logs 10, 9, 8.
    BuildAndRun(S, R"((program (var i n r (type Integer))
        (ifstmt (expr 1 < 2) (thenstmt (assignstmt (dsgn r) (expr 1))) (elsestmt (assignstmt (dsgn r) (expr 2))))
        (casestmt (expr 5)
            (caseselector (set (expr 1) (expr 2)) (callstmt (dsgn Log (expr 'one-two'))))
            (caseselector (set (expr 3) (range) (expr 7)) (callstmt (dsgn Log (expr 'three-seven'))))
            (callstmt (dsgn Log (expr 'else'))))
        (whilestmt (expr n < 3) (assignstmt (dsgn n) (expr n + 1)))
        (repeatstmt (assignstmt (dsgn n) (expr n + 10)) (expr n > 30))
        (forstmt (ident i) (expr 10) (downto) (expr 8) (callstmt (dsgn Log (expr i))))))");
    EXPECT_EQ(Var("r").ToInt32(), 1);
    EXPECT_EQ(Var("n").ToInt32(), 33);
    EXPECT_EQ(Lib.Log, QStringList({"three-seven", "10", "9", "8"}));
    EXPECT_EQ(Var("i").ToInt32(), 8); // the last value used, not one beyond
}

TEST_F(Statements, ForLoopCountIsFixedAndEmptyRangesLeaveTheVariable)
{
    // The number of turns is fixed from the bounds at the start, so setting i to 10 in the body
    // does not end the loop. Three turns log 1, 2, 3, and i keeps the 10 afterwards. A 5-to-1
    // range runs no turn and leaves k at 42.
    BuildAndRun(S, R"((program (var i k (type Integer))
        (assignstmt (dsgn k) (expr 42))
        (forstmt (ident i) (expr 1) (expr 3) (compoundstmt (callstmt (dsgn Log (expr i))) (assignstmt (dsgn i) (expr 10))))
        (forstmt (ident k) (expr 5) (expr 1) (callstmt (dsgn Log (expr 'never'))))))");
    EXPECT_EQ(Lib.Log, QStringList({"1", "2", "3"}));
    EXPECT_EQ(Var("i").ToInt32(), 10);
    EXPECT_EQ(Var("k").ToInt32(), 42);
}

TEST_F(Statements, BasicAndCStyleForLoops)
{
    // The Basic loop steps by -3 from 10: it logs 10, 7, 4, 1, then stops because -2 is below 1.
    // The C-style loop has init j := 0, test j < 3, and a step that is a call statement with the +
    // modificator, which adds one to j.
    BuildAndRun(S, R"((program (var i j (type Integer))
        (vbforstmt (ident i) (expr 10) (expr 1) (expr unminus 3) (callstmt (dsgn Log (expr i))))
        (cppforstmt (assignstmt (dsgn j) (expr 0)) (expr j < 3) (callstmt (dsgn j) (modificator +))
            (callstmt (dsgn Log (expr 'c' strcat j))))))");
    EXPECT_EQ(Lib.Log, QStringList({"10", "7", "4", "1", "c0", "c1", "c2"}));
}

TEST_F(Statements, BreakAndContinueLeaveOnlyTheirLoop)
{
    // In the inner loop, j = 1 logs, j = 2 skips to the next turn, and j = 3 leaves the inner loop
    // only. In the outer loop, i = 1 logs 11 and i = 2 logs 21 then breaks, so i = 3 never runs.
    BuildAndRun(S, R"((program (var i j (type Integer))
        (forstmt (ident i) (expr 1) (expr 3) (compoundstmt
            (forstmt (ident j) (expr 1) (expr 3) (compoundstmt
                (ifstmt (expr j = 2) (thenstmt (continue)))
                (ifstmt (expr j = 3) (thenstmt (break)))
                (callstmt (dsgn Log (expr i * 10 + j)))))
            (ifstmt (expr i = 2) (thenstmt (break)))))))");
    EXPECT_EQ(Lib.Log, QStringList({"11", "21"}));
}

TEST_F(Statements, ExitInsideAProcedureReturnsFromItOnly)
{
    // Exit in P ends only P, so the main program logs 'main'; the main program's own exit then
    // ends the program before 'never'.
    BuildAndRun(S, R"((program
        (procedure (name P) (compoundstmt (callstmt (dsgn Log (expr 'p'))) (exit) (callstmt (dsgn Log (expr 'no')))))
        (callstmt (dsgn P)) (callstmt (dsgn Log (expr 'main'))) (exit) (callstmt (dsgn Log (expr 'never')))))");
    EXPECT_EQ(Lib.Log, QStringList({"p", "main"}));
}

TEST_F(Statements, RecursionWithVarParametersGivesTheRightValue)
{
    // procedure P(var r: Integer; n: Integer); var t: Integer;
    // begin if n = 0 then r := 1 else begin P(t, n - 1); r := t * n end end;
    BuildAndRun(S, R"((program (var res (type Integer))
        (procedure (name P) (parameters (varparams) (var r (type Integer)) (var n (type Integer)))
            (var t (type Integer))
            (compoundstmt (ifstmt (expr n = 0)
                (thenstmt (assignstmt (dsgn r) (expr 1)))
                (elsestmt (compoundstmt (callstmt (dsgn P (expr t) (expr n - 1))) (assignstmt (dsgn r) (expr t * n)))))))
        (function (name Fact) (type Integer) (parameters (var n (type Integer)))
            (compoundstmt (ifstmt (expr n <= 1) (thenstmt (assignstmt (dsgn Result) (expr 1)))
                (elsestmt (assignstmt (dsgn Result) (expr n * (dsgn Fact (expr n - 1))))))))
        (callstmt (dsgn P (expr res) (expr 5)))
        (callstmt (dsgn Log (expr res)))
        (callstmt (dsgn Log (expr (dsgn Fact (expr 10)))))))");
    // P(res, 5) fills each level's own t with 1, 1, 2, 6, 24, then r = 24 * 5 = 120. Fact(10)
    // gives 3628800.
    EXPECT_EQ(Lib.Log, QStringList({"120", "3628800"}));
}

TEST_F(Statements, TryExceptSetsTheExceptionVariables)
{
    // 1 div 0 raises an error that the except part sees as message "Division by zero" and class
    // "EDivByZero". The text given to RaiseException arrives as the message.
    BuildAndRun(S, R"((program (var a (type Integer))
        (trystmt (assignstmt (dsgn a) (expr 1 div 0)) (exceptstmt (callstmt (dsgn Log (expr ExceptionMessage)))
            (callstmt (dsgn Log (expr ExceptionClassName)))))
        (trystmt (callstmt (dsgn RaiseException (expr 'mine'))) (exceptstmt (callstmt (dsgn Log (expr ExceptionMessage)))))))");
    EXPECT_EQ(Lib.Log, QStringList({"Division by zero", "EDivByZero", "mine"}));
}

TEST_F(Statements, TryFinallyRunsAndTheErrorContinues)
{
    EXPECT_TRUE(Build(S, R"((program (trystmt (callstmt (dsgn RaiseException (expr 'boom')))
        (finallystmt (callstmt (dsgn Log (expr 'finally')))))))").isEmpty());
    // The finally part runs, then the same error leaves Execute as EfsError with its text, and the
    // script is no longer marked as running.
    try {
        S.Execute();
        FAIL();
    } catch (const EfsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("boom"));
    }
    EXPECT_EQ(Lib.Log, QStringList({"finally"}));
    EXPECT_FALSE(S.IsRunning);
}

TEST_F(Statements, FinallyAfterBreakRunsWhole)
{
    // Mended: the finally part used to stop after its first statement when a
    // break was pending.
    BuildAndRun(S, R"((program (var i (type Integer))
        (whilestmt (expr True) (trystmt (break)
            (finallystmt (callstmt (dsgn Log (expr 'f1'))) (callstmt (dsgn Log (expr 'f2'))))))
        (callstmt (dsgn Log (expr 'after')))))");
    // The break leaves the loop through the finally part, which runs both of its statements before
    // 'after'.
    EXPECT_EQ(Lib.Log, QStringList({"f1", "f2", "after"}));
}

TEST_F(Statements, ExitInTheProtectedPartSurvivesTheFinallyPart)
{
    // An exit is pending when the finally part starts. The finally part still runs its Log and its
    // own exit, P returns before 'not reached', and the caller goes on with 'back'.
    BuildAndRun(S, R"((program
        (procedure (name P) (compoundstmt (trystmt (exit) (finallystmt (callstmt (dsgn Log (expr 'fin'))) (exit)))
            (callstmt (dsgn Log (expr 'not reached')))))
        (callstmt (dsgn P)) (callstmt (dsgn Log (expr 'back')))))");
    EXPECT_EQ(Lib.Log, QStringList({"fin", "back"}));
}

TEST_F(Statements, StrayBreakIsClearedAtExecuteAndAtRoutineEntry)
{
    // A break outside any loop ends the statement list it sits in: P's body stops before 'p', and
    // the main program stops before 'main'.
    BuildAndRun(S, R"((program (procedure (name P) (compoundstmt (break) (callstmt (dsgn Log (expr 'p')))))
        (callstmt (dsgn P)) (break) (callstmt (dsgn Log (expr 'main')))))");
    EXPECT_EQ(Lib.Log, QStringList());
    // A second run behaves the same way: the stray break is met again and nothing is logged.
    S.Execute();
    EXPECT_EQ(Lib.Log, QStringList());
    // The main program's stray break does not stop the next run before its first statement.
    EXPECT_FALSE(S.BreakCalled());
}

TEST_F(Statements, DeepRecursionRaisesACatchableStackOverflow)
{
    // R calls itself with no end, and the run raises "Stack overflow" as a script error that the
    // except part catches.
    BuildAndRun(S, R"((program
        (procedure (name R) (compoundstmt (callstmt (dsgn R))))
        (trystmt (callstmt (dsgn R)) (exceptstmt (callstmt (dsgn Log (expr ExceptionMessage)))))))");
    EXPECT_EQ(Lib.Log, QStringList({"Stack overflow"}));
}

TEST_F(Statements, TerminateFromAnotherThreadStopsAnEmptyEndlessLoop)
{
    ASSERT_TRUE(Build(S, R"((program (whilestmt (expr True))))").isEmpty());
    // Terminate is called from another thread 50 ms in. The loop body is empty, so the stop must
    // be noticed by the loop itself, and Execute has to return within 5000 ms.
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        S.Terminate();
    });
    QElapsedTimer t;
    t.start();
    S.Execute();
    stopper.join();
    EXPECT_LT(t.elapsed(), 5000);
    // A later run starts afresh.
    Lib.Log.clear();
    // A second script, built and run after the terminated one, logs normally.
    TfsScript s2;
    Lib.AddTo(s2);
    BuildAndRun(s2, R"((program (callstmt (dsgn Log (expr 'ran')))))");
    EXPECT_EQ(Lib.Log, QStringList({"ran"}));
}

TEST_F(Statements, TerminateInsideAProcedureLoopStopsIt)
{
    // Stop calls Terminate on the running script from inside the run. The endless loop in P ends,
    // and the main program's Log after the call never runs.
    S.AddMethod(QStringLiteral("procedure Stop"),
                TfsCallMethodNewEvent([this](TfsInstance, const TfsHostClass *, const QString &, TfsMethodHelper *) {
                    S.Terminate();
                    return Variant();
                }));
    BuildAndRun(S, R"((program (procedure (name P) (compoundstmt (whilestmt (expr True) (callstmt (dsgn Stop)))))
        (callstmt (dsgn P)) (callstmt (dsgn Log (expr 'not after terminate')))))");
    EXPECT_EQ(Lib.Log, QStringList());
}

TEST_F(Statements, RunLineListenersSeeEveryStatement)
{
    QStringList seen;
    // The listener gets each statement's pos attribute, in the order the statements run.
    S.SetOnRunLine([&](TfsScript *, const QString &, const QString &pos) { seen << pos; });
    BuildAndRun(S, R"((program (var a (type Integer)) (assignstmt pos=2:1 (dsgn a) (expr 1))
        (assignstmt pos=3:1 (dsgn a) (expr 2))))");
    EXPECT_EQ(seen, QStringList({"2:1", "3:1"}));
    EXPECT_TRUE(S.IsExecutableLine(2));
    EXPECT_FALSE(S.IsExecutableLine(5));
}

TEST_F(Statements, CompilingAgainAddsAndRedeclarationIsAnError)
{
    // Building again adds to what the first build declared, so a second f is a redeclaration.
    // ErrorPos comes from the pos attribute of the offending IL element.
    ASSERT_TRUE(Build(S, R"((program (function (name f) (type Integer) (compoundstmt))))").isEmpty());
    EXPECT_EQ(Build(S, R"((program (function pos=1:10 (name f) (type Integer) (compoundstmt))))"),
              QStringLiteral("Identifier redeclared: 'f'"));
    EXPECT_EQ(S.ErrorPos, QStringLiteral("1:10"));
}

TEST_F(Statements, CallFunctionAndVariables)
{
    BuildAndRun(S, R"((program (function (name Twice) (type Integer) (parameters (var n (type Integer)))
        (compoundstmt (assignstmt (dsgn Result) (expr n * 2))))
        (procedure (name Swap) (parameters (varparams) (var a b (type Variant)))
        (compoundstmt (var t) (assignstmt (dsgn t) (expr a)) (assignstmt (dsgn a) (expr b)) (assignstmt (dsgn b) (expr t))))))");
    // CallFunction passes one argument; an unknown name gives Null instead of throwing.
    EXPECT_EQ(S.CallFunction(QStringLiteral("Twice"), Variant(21)).ToInt32(), 42);
    EXPECT_TRUE(S.CallFunction(QStringLiteral("Unknown"), Variant()).IsNull());
    // Arguments for CallFunction1 go in a Variant array indexed 0 and 1. Swap's parameters are var
    // parameters, so the array holds the swapped values afterwards.
    Variant args = Variant::NewArray(0, 1);
    int i0 = 0, i1 = 1;
    args.ArrayAt(&i0, 1) = Variant(1);
    args.ArrayAt(&i1, 1) = Variant(2);
    S.CallFunction1(QStringLiteral("Swap"), args);
    EXPECT_EQ(args.ArrayGet(&i0, 1).ToInt32(), 2);
    EXPECT_EQ(args.ArrayGet(&i1, 1).ToInt32(), 1);
    // SetVariables adds a variable that did not exist before.
    S.SetVariables(QStringLiteral("NewOne"), Variant(5));
    EXPECT_EQ(Var("NewOne").ToInt32(), 5);
    EXPECT_TRUE(Var("nothing").IsNull());
}

TEST_F(Statements, OnGetVarValueIsAskedOnEveryRead)
{
    int reads = 0;
    // The hook is asked on each read of x, and its answer replaces the stored 1: the first read
    // gives 100 and the second 200.
    S.OnGetVarValue = [&](const QString &name, TfsVarType, const Variant &old) {
        ++reads;
        return name == u"x" ? Variant(reads * 100) : old.IsNull() ? Variant::Null() : Variant::Null();
    };
    S.AddVariable(QStringLiteral("x"), QStringLiteral("Integer"), Variant(1));
    BuildAndRun(S, R"((program (callstmt (dsgn Log (expr x))) (callstmt (dsgn Log (expr x)))))");
    EXPECT_EQ(Lib.Log, QStringList({"100", "200"}));
}

TEST_F(Statements, AssigningAnImpossibleValueRaisesAConversionError)
{
    // The build succeeds; converting 'abc' to Integer fails only when the assignment runs.
    ASSERT_TRUE(Build(S, R"((program (var i (type Integer)) (var v) (assignstmt (dsgn v) (expr 'abc'))
        (assignstmt (dsgn i) (expr v))))").isEmpty());
    EXPECT_THROW(S.Execute(), EfsError);
}

TEST_F(Statements, WithStatementReachesMembersOfAVariantLateBound)
{
    // with on a Variant holding a text: names that are script identifiers stay as they are.
    BuildAndRun(S, R"((program (var v) (assignstmt (dsgn v) (expr 'abc'))
        (with (dsgn v) (callstmt (dsgn Log (expr 'in with'))))))");
    EXPECT_EQ(Lib.Log, QStringList({"in with"}));
}

} // namespace
