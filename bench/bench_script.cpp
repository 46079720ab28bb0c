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
// with time.perf_counter, `python3 -`): Loop 631 ms, Fib 31 ms, Concat 36 ms
// (s += str(i)), Array 184 ms (a list of 1,000,000), Float 253 ms.
//
// Figures, CPU time per run (2 cores shared with other builds, so wall
// times were higher; RelWithDebInfo, GCC 12, 2025-06, this machine:
// `./build/bench/bench_script --benchmark_min_time=0.5`):
//            ours      Lua 5.4   ratio   CPython
//   Loop     157-193   82-86     ~2.0    631
//   Fib      44-51     10-12     ~4.5    31
//   Concat   29-34     51-64     0.5     36   (Concat/100000: 15 ms, linear;
//                                              Lua's `..` form: 2.7 s)
//   Array    89-112    25        ~3.8    184
//   Float    67-74     33-35     ~2.1    253
// Not yet reached: Fib is slower than CPython, and Fib and Array are not
// within 2x of Lua.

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
