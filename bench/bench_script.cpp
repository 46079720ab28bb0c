// The script interpreter against Lua 5.4 on five workloads.
//
// Each workload is one program written twice: for our interpreter as an
// intermediate program (IL, the form the language front ends produce; the
// s-expressions below are PascalScript read by hand) and for Lua as source
// text run by the embedded Lua library in this same process. Both sides do
// the same work per iteration and are compiled once outside the timing;
// each iteration runs the whole program:
//   Loop    10,000,000 iterations of s := s + (i * 2) mod 7
//   Fib     recursive fib(27)
//   Concat  200,000 appends of IntToStr(i) to a string (Lua: table.concat,
//           since its `..` copies the string each time; ConcatNaive shows
//           that form); Concat/100000 against Concat/200000 shows that the
//           appends are linear in their count
//   Array   fill 1,000,000 integers with (i * 7919) mod 1000003, sum the even ones
//   Float   5,000,000 divisions s := s + 1.0 / i
// IntToStr is a test function registered with AddMethod (the library's own
// IntToStr does the same work through the same call path); keeping it makes
// these figures comparable with the earlier ones.
//
// Machine: AMD EPYC, 2 cores shared with other developers' builds;
// RelWithDebInfo, GCC 12. Command: `./build/bench/bench_script
// --benchmark_min_time=0.5 --benchmark_repetitions=5
// --benchmark_report_aggregates_only=true`; CPU time per run in ms, median
// of 5 repetitions. CPython 3.11.7 runs the same five programs (each the
// same work as ours and Lua's, written as a Python function) in a child
// `python3` per iteration: BM_CPython_* report, as their (manual) time, the
// CPU time the workload took inside that process (time.process_time around
// it, so start-up and compilation are left out), comparable with the CPU
// column of ours and Lua's.
//
// Latest run (2026-12-13, 19:01-19:07 UTC, `uptime` load average 9.4 to
// 5.1, wall times 2-4x the CPU times), with the register form of numeric
// routines (script/fs_inumcode.h), which Fib's routine now runs in:
//            ours          Lua 5.4       ratio      CPython 3.11
//   Loop     244           184           1.33       1004
//   Fib      23.6          19.9          1.19       44.5
//   Concat   33.5          101           0.33       46.5        (Concat/100000: 14.0)
//   Array    84.0          54.4          1.54       238
//   Float    107           69.6          1.54       384
// The run before, on the trees alone (18:19-18:24 UTC, load 5.8-7.5, wall
// about twice the CPU):
//   Loop     225           187           1.20       839
//   Fib      40.0          21.6          1.85       41.0
//   Concat   23.8          136           0.18       39.4        (Concat/100000: 14.3, linear;
//                                                               Lua's `..` form: 7456)
//   Array    72.9          59.6          1.22       195
//   Float    81.5          73.3          1.11       376
// Earlier runs of this bench (ours / Lua only) under similar load gave
// Loop 169-238 / 135-163, Fib 36.4-50.2 / 15.8-20.3, Array 64.2-83.9 /
// 40.6-51.7, Float 81.0-95.7 / 51.6-68.4: the ratios move with the load,
// so the comparison that holds is by instruction count.
//
// Instruction counts (valgrind --tool=callgrind on this program, one run
// of the workload: `--benchmark_filter=<name>$ --benchmark_min_time=1x`,
// minus the 50.5M of a run that runs nothing; repeatable whatever the
// load), 2026-12-13 19:01 UTC, with the register form:
//            ours        Lua 5.4     ratio
//   Loop     1,901M      1,547M      1.23
//   Fib        170M        161M      1.05   (fib(27) makes 635,621 calls:
//                                            267 instructions a call, Lua 253)
//   Concat     192M        566M      0.34
//   Array      632M        436M      1.45
//   Float      751M        666M      1.13
// On the trees alone (18:14 UTC) Fib took 297M, 467 instructions a call
// (1.84x Lua); the other workloads run in the main program, on the trees,
// and stayed within 0.7% (1,891M, 192M, 629M, 746M).
//
// The register form: a routine whose parameters (by value), locals and
// Result are all Integer or Extended and whose body is statement lists,
// if, plain assignments and exit over + - * div mod, comparisons,
// constants, its locals and calls of such routines is compiled at its
// first call into instructions over typed registers, run by one dispatch
// loop; a call copies the arguments straight into the callee's registers
// (on the native stack). Every statement still tells the line listeners
// and asks Terminated (Terminate, step budget), so the trees' rules hold;
// while a line listener is attached a call runs on the trees.
// Call frames of the trees: a routine with up to 8 slots keeps its frame on
// the native stack; a larger one takes it from per-thread blocks kept
// between calls, so no call allocates.
//
// Not yet reached: the main program (Loop, Array, Float) still runs on the
// trees: 1.2-1.5x Lua, well under CPython. The register form could take
// loops (for, while) and global variables next; a routine with texts,
// Booleans, arrays, host calls or var parameters stays on the trees. An
// earlier trial with closures compiled per routine body (function pointers
// instead of virtual calls) ran more instructions, not fewer (515 a call on
// Fib): the gain comes from the single dispatch loop over typed registers.
// Earlier history: before the first run-time work Loop was 157-193 ms
// (2.0x Lua), Fib 44-51 (4.2-4.5x), Concat 27-34, Array 89-112
// (3.6-3.8x), Float 64-74 (1.7-2.1x).
// 2026-12-13 19:53 UTC, main with the register form merged, nothing else
// running (load 1.0), --benchmark_min_time=0.5 --benchmark_repetitions=3,
// CPU medians in ms, ours / Lua / CPython:
//   Loop 225 / 191 / 1060, Fib 21.3 / 23.0 / 50.3, Array 86.7 / 62.6 / 242,
//   Float 96.7 / 86.8 / 408, Concat/200000 30.4 / 120 (table.concat) / 47.8.
// Concat/100000 took 11.9 ms against 30.4 for twice the appends (CPython
// 24.6 against 47.8). Two more runs of the Concat workloads alone (20:01,
// 20:02, load 1.0): 16.2 / 33.4 ms (CPython 23.7 / 44.6), and with
// --benchmark_filter=Ours_Concat --benchmark_min_time=1
// --benchmark_repetitions=5 medians 15.4 / 33.7 ms: twice the appends take
// 2.1-2.2 times as long (the 2.55 above was a fast 100,000 run), no
// quadratic growth (Lua's copying append: 7.8 s at 200,000); what is over 2
// is most likely the string outgrowing the caches (1 MB -> 2.2 MB).

#include "bench/frxBenchMain.h"
#include "tests/script/script_sexpr.h"

#include "script/fs_iinterpreter.h"

#include <QProcess>

#ifdef FRX_HAVE_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

const char *const LoopIL = R"((program (var i s (type Integer))
    (assignstmt (dsgn s) (expr 0))
    (forstmt (ident i) (expr 1) (expr 10000000) (assignstmt (dsgn s) (expr s + lp i * 2 rp mod 7)))))";

const char *const FibIL = R"((program (var r (type Integer))
    (function (name fib) (type Integer) (parameters (var n (type Integer)))
        (compoundstmt (ifstmt (expr n < 2) (thenstmt (assignstmt (dsgn Result) (expr n)))
            (elsestmt (assignstmt (dsgn Result) (expr (dsgn fib (expr n - 1)) + (dsgn fib (expr n - 2))))))))
    (assignstmt (dsgn r) (expr (dsgn fib (expr 27))))))";

QString ConcatIL(int n)
{
    return QStringLiteral(R"((program (var i (type Integer)) (var s (type String))
    (assignstmt (dsgn s) (expr ''))
    (forstmt (ident i) (expr 1) (expr %1) (assignstmt (dsgn s) (expr s + (dsgn IntToStr (expr i)))))))")
        .arg(n);
}

const char *const ArrayIL = R"((program (var a (array (dim (expr 0) (expr 999999))) (type Integer))
    (var i s (type Integer))
    (forstmt (ident i) (expr 0) (expr 999999) (assignstmt (dsgn a [ (expr i)) (expr lp i * 7919 rp mod 1000003)))
    (assignstmt (dsgn s) (expr 0))
    (forstmt (ident i) (expr 0) (expr 999999)
        (ifstmt (expr (dsgn a [ (expr i)) mod 2 = 0) (thenstmt (assignstmt (dsgn s) (expr s + (dsgn a [ (expr i)))))))))";

const char *const FloatIL = R"((program (var i (type Integer)) (var s (type Extended))
    (assignstmt (dsgn s) (expr 0.0))
    (forstmt (ident i) (expr 1) (expr 5000000) (assignstmt (dsgn s) (expr s + 1.0 / i)))))";

struct Script
{
    explicit Script(const QString &il)
    {
        for (auto [name, typ] : {std::pair{"Integer", fvtInt}, {"String", fvtString}, {"Extended", fvtFloat},
                                 {"Variant", fvtVariant}})
            S.AddType(QString::fromLatin1(name), typ);
        S.AddMethod(QStringLiteral("function IntToStr(i: Integer): String"),
                    TfsCallMethodNewEvent([](TfsInstance, const TfsHostClass *, const QString &, TfsMethodHelper *m) {
                        const Variant &v = m->GetVParam(0);
                        return Variant::IntText(v.IsInt32() ? v.RawInt32() : v.ToInt64());
                    }));
        auto doc = fstest::IL(il);
        if (!S.BuildFromIL(*doc, true))
            qFatal("IL does not build: %s at %s", qPrintable(S.ErrorMsg), qPrintable(S.ErrorPos));
    }
    TfsScript S;
};

void RunOurs(benchmark::State &state, const QString &il, const char *check, const char *expected)
{
    Script s(il);
    for (auto _ : state)
        s.S.Execute();
    const QString got = s.S.Variables(QString::fromLatin1(check)).ToString();
    if (expected && got != QLatin1String(expected))
        state.SkipWithError(("wrong result " + got.toStdString()).c_str());
}

void BM_Ours_Loop(benchmark::State &st) { RunOurs(st, QString::fromUtf8(LoopIL), "s", "30000003"); }
void BM_Ours_Fib(benchmark::State &st) { RunOurs(st, QString::fromUtf8(FibIL), "r", "196418"); }
void BM_Ours_Concat(benchmark::State &st) { RunOurs(st, ConcatIL(int(st.range(0))), "i", nullptr); }
void BM_Ours_Array(benchmark::State &st) { RunOurs(st, QString::fromUtf8(ArrayIL), "s", "249999531672"); }
void BM_Ours_Float(benchmark::State &st) { RunOurs(st, QString::fromUtf8(FloatIL), "i", "5000000"); }

BENCHMARK(BM_Ours_Loop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Fib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Concat)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Array)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Float)->Unit(benchmark::kMillisecond);

#ifdef FRX_HAVE_LUA

const char *const LoopLua = "local s = 0 for i = 1, 10000000 do s = s + (i * 2) % 7 end return s";
const char *const FibLua =
    "local function fib(n) if n < 2 then return n else return fib(n - 1) + fib(n - 2) end end return fib(27)";
const char *const ConcatLua =
    "local t = {} for i = 1, 200000 do t[#t + 1] = tostring(i) end local s = table.concat(t) return #s";
const char *const ConcatNaiveLua = "local s = '' for i = 1, 200000 do s = s .. tostring(i) end return #s";
const char *const ArrayLua = "local a = {} for i = 0, 999999 do a[i] = (i * 7919) % 1000003 end "
                             "local s = 0 for i = 0, 999999 do if a[i] % 2 == 0 then s = s + a[i] end end return s";
const char *const FloatLua = "local s = 0.0 for i = 1, 5000000 do s = s + 1.0 / i end return s";

void RunLua(benchmark::State &state, const char *code)
{
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, code) != LUA_OK)
        qFatal("lua: %s", lua_tostring(L, -1));
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK)
            qFatal("lua: %s", lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    lua_close(L);
}

void BM_Lua_Loop(benchmark::State &st) { RunLua(st, LoopLua); }
void BM_Lua_Fib(benchmark::State &st) { RunLua(st, FibLua); }
void BM_Lua_Concat(benchmark::State &st) { RunLua(st, ConcatLua); }
void BM_Lua_ConcatNaive(benchmark::State &st) { RunLua(st, ConcatNaiveLua); }
void BM_Lua_Array(benchmark::State &st) { RunLua(st, ArrayLua); }
void BM_Lua_Float(benchmark::State &st) { RunLua(st, FloatLua); }

BENCHMARK(BM_Lua_Loop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Fib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Concat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_ConcatNaive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Array)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Float)->Unit(benchmark::kMillisecond);

#endif

// ---- CPython ----------------------------------------------------------------
//
// The same five programs in Python, each run by `python3` as a child process
// once per benchmark iteration. The program times its own workload with
// time.process_time (the child's CPU time, start-up and compilation
// excluded) and prints the result and the seconds; the bench checks the
// result and reports the seconds as the iteration's (manual) time. Each
// workload is a function, so its variables are Python's fast locals.

const char *const LoopPy = R"(
def run():
    s = 0
    for i in range(1, 10000001):
        s = s + (i * 2) % 7
    return s
)";

const char *const FibPy = R"(
def fib(n):
    if n < 2:
        return n
    else:
        return fib(n - 1) + fib(n - 2)
def run():
    return fib(27)
)";

const char *const ConcatPy = R"(
def run():
    s = ''
    for i in range(1, N + 1):
        s = s + str(i)
    return len(s)
)";

const char *const ArrayPy = R"(
def run():
    a = [0] * 1000000
    for i in range(0, 1000000):
        a[i] = (i * 7919) % 1000003
    s = 0
    for i in range(0, 1000000):
        if a[i] % 2 == 0:
            s = s + a[i]
    return s
)";

const char *const FloatPy = R"(
def run():
    s = 0.0
    for i in range(1, 5000001):
        s = s + 1.0 / i
    return s
)";

// Runs `program` (which defines run()) in python3 and returns the CPU
// seconds run() took; `result` receives what run() returned, as text.
// A negative time when python3 could not run it.
double RunPython(const QString &program, QString &result)
{
    const QString driver = program + QStringLiteral(R"(
import time
t0 = time.process_time()
r = run()
t1 = time.process_time()
print(r)
print(repr(t1 - t0))
)");
    QProcess py;
    py.start(QStringLiteral("python3"), {QStringLiteral("-c"), driver});
    if (!py.waitForFinished(600000) || py.exitStatus() != QProcess::NormalExit || py.exitCode() != 0)
        return -1;
    const QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() < 2)
        return -1;
    result = lines[0].trimmed();
    bool ok = false;
    const double sec = lines[1].trimmed().toDouble(&ok);
    return ok ? sec : -1;
}

void RunCPython(benchmark::State &state, const QString &program, const char *expected)
{
    for (auto _ : state) {
        QString got;
        const double sec = RunPython(program, got);
        if (sec < 0) {
            state.SkipWithError("python3 did not run the program");
            return;
        }
        if (expected && got != QLatin1String(expected)) {
            state.SkipWithError(("wrong result " + got.toStdString()).c_str());
            return;
        }
        state.SetIterationTime(sec);
    }
}

void BM_CPython_Loop(benchmark::State &st) { RunCPython(st, QString::fromUtf8(LoopPy), "30000003"); }
void BM_CPython_Fib(benchmark::State &st) { RunCPython(st, QString::fromUtf8(FibPy), "196418"); }
void BM_CPython_Concat(benchmark::State &st)
{
    const QString program = QStringLiteral("N = %1\n").arg(st.range(0)) + QString::fromUtf8(ConcatPy);
    RunCPython(st, program, nullptr);
}
void BM_CPython_Array(benchmark::State &st) { RunCPython(st, QString::fromUtf8(ArrayPy), "249999531672"); }
void BM_CPython_Float(benchmark::State &st) { RunCPython(st, QString::fromUtf8(FloatPy), nullptr); }

BENCHMARK(BM_CPython_Loop)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CPython_Fib)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CPython_Concat)->Arg(100000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CPython_Array)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CPython_Float)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

FRX_BENCHMARK_MAIN()
