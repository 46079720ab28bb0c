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
// IntToStr is a test function registered with AddMethod until the function
// library exists.
//
// CPython 3.11.7 on the same machine, same programs as functions (best of 3
// by process time, `python3 -`, run right after each bench run below):
// Loop 434-556 ms, Fib 23-27 ms, Concat 22-29 ms (s += str(i)), Array 122-173 ms
// (a list of 1,000,000), Float 167-244 ms.
//
// Figures, CPU time per run, median of 5 repetitions, two runs (2026-12-13,
// AMD EPYC, 2 cores shared with other developers' builds: load average 6-7,
// so wall times were higher and a figure moves by 10-20% between runs;
// RelWithDebInfo, GCC 12; `./build/bench/bench_script --benchmark_min_time=0.5
// --benchmark_repetitions=5 --benchmark_report_aggregates_only=true`):
//            ours       Lua 5.4     ratio      CPython
//   Loop     108-128    94-97       1.1-1.4    434-556
//   Fib      22.4-24.9  11.2-12.5   1.8-2.2    23-27
//   Concat   21.6-24.5  74-84       0.3        22-29   (Concat/100000: 9.6-9.8 ms,
//                                                       linear; Lua's `..` form: 3.0-3.5 s)
//   Array    40.6-47.6  26.2-34.5   1.4-1.6    122-173
//   Float    56.8-58.3  39.1-54.9   1.1-1.5    167-244
// Before the run-time work (the figures recorded earlier; a run on the same
// day gave the same ratios): Loop 157-193 ms (2.0x Lua), Fib 44-51 (4.2-4.5x),
// Concat 27-34, Array 89-112 (3.6-3.8x), Float 64-74 (1.7-2.1x).
// Not yet reached: Fib is within 2x of Lua only in the quieter run (1.8x;
// 2.2x in the other), and Fib and Concat are level with CPython rather than
// clearly faster. What a call costs now is mostly the tree's own machinery
// (a frame of Variants, the saved run state, a virtual call per statement
// and operator); Concat's is the host-method call path and one allocation
// per text value.
//
// Instruction counts (valgrind --tool=callgrind, one run of each, whole
// program with about 50M of start-up; repeatable whatever the load):
//   Loop 2,552M -> 1,882M, Fib 539M -> 368M, Concat/200000 ~520M -> 333M,
//   Array 1,250M -> 675M, Float 1,007M -> 767M.

#include "bench/frxBenchMain.h"
#include "tests/script/script_sexpr.h"

#include "script/fs_iinterpreter.h"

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
                        return Variant(QString::number(v.IsInt32() ? v.RawInt32() : v.ToInt64()));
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

} // namespace

FRX_BENCHMARK_MAIN()
