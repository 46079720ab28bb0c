// Compiling scripts from source text, and registering the function library.
//
//   Compile5000/<lang>   a generated program of about 5,000 lines (procedures,
//                        loops, conditions, assignments, calls) compiled into
//                        a fresh script whose parent holds the library: the
//                        grammar walk, the intermediate tree and the builder
//   Evaluate/<lang>      one report-style bracket expression
//                        (Copy(Name, 1, 3) + IntToStr(Qty * 2 + 1)) through
//                        TfsScript::Evaluate: parse, build, call, free
//   AddRTTI              a new script receiving the whole library (after the
//                        first time, when the signature texts are read)
//   FirstGrammarUse      a grammar text turned into its rule graph (done once
//                        per process and language in the program)
//
// Figures (RelWithDebInfo, GCC 12, 2 cores shared with other builds, load
// average about 5, so wall times were twice the CPU times; CPU time per run;
// 2026-12-13, this machine: `./build/bench/bench_script_compile`):
//   Compile5000  PascalScript 124 ms (5,803 lines), C++Script 135 ms (5,703),
//                BasicScript 119 ms (6,701), JScript 141 ms (5,501)
//   Evaluate     PascalScript 33 us, C++Script 35 us, BasicScript 36 us,
//                JScript 38 us
//   AddRTTI      141 us
//   FirstGrammarUse 309 us
// Targets: Compile5000 well under a second, Evaluate under a millisecond,
// AddRTTI well under a millisecond.

#include "bench/frxBenchMain.h"

#include "script/fs_iilparser.h"
#include "script/fs_iinterpreter.h"
#include "script/fs_isysrtti.h"

namespace {

const char *const kLanguages[] = {"PascalScript", "C++Script", "BasicScript", "JScript"};

// About 5,000 lines of the language: a block of routines and a main part.
QStringList Program5000(int lang)
{
    QStringList l;
    const int blocks = 100; // ~50 lines each
    for (int b = 0; b < blocks; ++b) {
        const QString n = QString::number(b);
        switch (lang) {
        case 0:
            l << QStringLiteral("function F%1(a: Integer; b: Integer): Integer;").arg(n)
              << QStringLiteral("var i, s: Integer; t: String;") << QStringLiteral("begin") << QStringLiteral("  s := 0;")
              << QStringLiteral("  t := '';");
            for (int k = 0; k < 10; ++k)
                l << QStringLiteral("  for i := 1 to a do") << QStringLiteral("  begin")
                  << QStringLiteral("    if (i mod %1 = 0) and (b > i) then s := s + i * %1 else s := s - 1;").arg(k + 2)
                  << QStringLiteral("    t := t + IntToStr(s);") << QStringLiteral("  end;");
            l << QStringLiteral("  Result := s + Length(t);") << QStringLiteral("end;") << QString();
            break;
        case 1:
            l << QStringLiteral("int F%1(int a, int b)").arg(n) << QStringLiteral("{")
              << QStringLiteral("  int i, s = 0;") << QStringLiteral("  string t = \"\";");
            for (int k = 0; k < 10; ++k)
                l << QStringLiteral("  for (i = 1; i <= a; i++)") << QStringLiteral("  {")
                  << QStringLiteral("    if ((i % %1 == 0) && (b > i)) s = s + i * %1; else s = s - 1;").arg(k + 2)
                  << QStringLiteral("    t = t + IntToStr(s);") << QStringLiteral("  }");
            l << QStringLiteral("  return s + Length(t);") << QStringLiteral("}") << QString();
            break;
        case 2:
            l << QStringLiteral("Function F%1(a, b)").arg(n) << QStringLiteral("  Dim i, s, t")
              << QStringLiteral("  s = 0") << QStringLiteral("  t = \"\"");
            for (int k = 0; k < 10; ++k)
                l << QStringLiteral("  For i = 1 To a")
                  << QStringLiteral("    If (i Mod %1 = 0) And (b > i) Then").arg(k + 2)
                  << QStringLiteral("      s = s + i * %1").arg(k + 2) << QStringLiteral("    End If")
                  << QStringLiteral("    t = t & IntToStr(s)") << QStringLiteral("  Next");
            l << QStringLiteral("  Return s + Length(t)") << QStringLiteral("End Function") << QString();
            break;
        default:
            l << QStringLiteral("function F%1(a, b) {").arg(n) << QStringLiteral("  var i, s = 0, t = \"\";");
            for (int k = 0; k < 10; ++k)
                l << QStringLiteral("  for (i = 1; i <= a; i++)") << QStringLiteral("  {")
                  << QStringLiteral("    if ((i % %1 == 0) && (b > i)) s = s + i * %1; else s = s - 1;").arg(k + 2)
                  << QStringLiteral("    t = t + IntToStr(s);") << QStringLiteral("  }");
            l << QStringLiteral("  return s + Length(t);") << QStringLiteral("}") << QString();
            break;
        }
    }
    switch (lang) {
    case 0: l << QStringLiteral("begin") << QStringLiteral("  F0(10, 5);") << QStringLiteral("end."); break;
    case 1: l << QStringLiteral("{") << QStringLiteral("  F0(10, 5);") << QStringLiteral("}"); break;
    case 2: l << QStringLiteral("F0(10, 5)"); break;
    default: l << QStringLiteral("F0(10, 5);"); break;
    }
    return l;
}

TfsScript &Library()
{
    static TfsScript *lib = [] {
        fsRegisterScriptLibrary();
        auto *s = new TfsScript;
        s->AddRTTI();
        return s;
    }();
    return *lib;
}

void BM_Compile5000(benchmark::State &state)
{
    const int lang = int(state.range(0));
    TfsScript &lib = Library();
    const QStringList lines = Program5000(lang);
    for (auto _ : state) {
        TfsScript s(&lib);
        s.SyntaxType = QString::fromLatin1(kLanguages[lang]);
        s.Lines = lines;
        if (!s.Compile()) {
            state.SkipWithError((s.ErrorPos + u' ' + s.ErrorMsg).toUtf8().constData());
            break;
        }
    }
    state.SetLabel(QStringLiteral("%1, %2 lines").arg(QLatin1String(kLanguages[lang])).arg(lines.size()).toStdString());
}
BENCHMARK(BM_Compile5000)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_Evaluate(benchmark::State &state)
{
    const int lang = int(state.range(0));
    TfsScript &lib = Library();
    TfsScript s(&lib);
    s.SyntaxType = QString::fromLatin1(kLanguages[lang]);
    s.AddVariable(QStringLiteral("Name"), QStringLiteral("String"), Variant(QStringLiteral("Widget")));
    s.AddVariable(QStringLiteral("Qty"), QStringLiteral("Integer"), Variant(20));
    const QString expr = QStringLiteral("Copy(Name, 1, 3) + IntToStr(Qty * 2 + 1)");
    for (auto _ : state) {
        const Variant v = s.Evaluate(expr);
        if (s.EvaluteRiseError) {
            state.SkipWithError(v.ToString().toUtf8().constData());
            break;
        }
        benchmark::DoNotOptimize(v);
    }
    state.SetLabel(kLanguages[lang]);
}
BENCHMARK(BM_Evaluate)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_AddRTTI(benchmark::State &state)
{
    Library(); // the first registration (signature texts read) is done
    for (auto _ : state) {
        TfsScript s;
        s.AddRTTI();
        benchmark::DoNotOptimize(s.Count());
    }
}
BENCHMARK(BM_AddRTTI)->Unit(benchmark::kMicrosecond);

void BM_FirstGrammarUse(benchmark::State &state)
{
    fsRegisterScriptLibrary();
    const QString text = QString::fromUtf8(fsPascalGrammar());
    int n = 0;
    for (auto _ : state) {
        // A new name each time: the registry compiles it on first use.
        const QString name = QStringLiteral("BenchLang%1").arg(n++ % 4);
        fsRegisterLanguage(name, text);
        benchmark::DoNotOptimize(fsGrammar(name).get());
    }
}
BENCHMARK(BM_FirstGrammarUse)->Unit(benchmark::kMicrosecond);

} // namespace

FRX_BENCHMARK_MAIN()
