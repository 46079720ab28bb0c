// PascalScript against Free Pascal: random programs in the subset the two
// share (32-bit integers with + - * div mod, comparisons, and/or/not,
// if/else, for/while/repeat, case, recursive helper functions, IntToStr,
// Length, Abs, string concatenation, ShowMessage) are run by our
// interpreter and compiled by fpc in {$mode objfpc}; the outputs must be
// equal. All programs of a run are compiled as one Free Pascal program (one
// procedure per seed) so the compiler runs once.
//
// Values stay far from the 32-bit limits by construction (multiplication
// only by small literals, results reduced with mod), divisors are non-zero
// literals, loops and recursion are bounded, and every variable is assigned
// before it is read, since Free Pascal leaves locals undefined.

#include "tests/script/script_lang_util.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "tests/support/frxTestFiles.h"

using namespace fstest;

namespace {

// A small deterministic generator (SplitMix64).
class Rng
{
public:
    // The seed is transformed before it becomes the state, and the generator is fully
    // deterministic, so a seed number reported by the test always rebuilds the same program.
    explicit Rng(std::uint64_t seed) : S(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t Next()
    {
        // Each call first advances the state by a fixed step and then mixes a copy of it, so the
        // state moves in a simple sequence while the returned values do not.
        std::uint64_t z = (S += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Returns a value in the inclusive range [lo, hi] and needs hi >= lo. For example, Int(-50,
    // 50) takes Next() % 101, which gives 0..100, and shifts that to -50..50.
    int Int(int lo, int hi) { return lo + int(Next() % std::uint64_t(hi - lo + 1)); }
    // Chance(30) is true when Int(1, 100) falls in 1..30, which is 30 of the 100 equally drawn
    // values.
    bool Chance(int percent) { return Int(1, 100) <= percent; }

private:
    std::uint64_t S;
};

// One generated program: helper functions, declarations and a body, in the
// text both compilers read.
struct Program
{
    QString Helpers;
    QString Vars;
    QString Body;

    // Builds the PascalScript form: helpers, declarations and a main block ending in "end." so
    // that our interpreter runs it as a whole program.
    QString Script() const { return Helpers + Vars + QStringLiteral("begin\n") + Body + QStringLiteral("end.\n"); }
    QString FpcProcedure(int seed) const
    {
        // Builds the Free Pascal form from the same text, nested inside procedure SeedN and closed
        // by "end;". Each seed's helpers H0.. and variables v0.. stay local to its own procedure,
        // so the names never clash when all seeds share one compiled program.
        return QStringLiteral("procedure Seed%1;\n").arg(seed) + Helpers + Vars + QStringLiteral("begin\n") + Body +
               QStringLiteral("end;\n\n");
    }
};

class Generator
{
public:
    // Every random choice comes from R in a fixed call order. Reordering or adding R calls
    // anywhere here changes the program that every seed produces.
    explicit Generator(std::uint64_t seed) : R(seed) {}

    Program Make()
    {
        Program p;
        // The helper count is drawn first because IntExpr may only call helpers H0..H(FHelpers-1)
        // that already exist.
        FHelpers = R.Int(0, 2);
        for (int h = 0; h < FHelpers; ++h)
            p.Helpers += Helper(h);
        // Fixed declarations: v0-v3 hold the main values, i0-i2 are counters for up to three
        // nested for loops, w and r count while and repeat passes, and s0 and s1 are the strings.
        p.Vars = QStringLiteral("var\n  v0, v1, v2, v3, i0, i1, i2, w, r: Integer;\n  s0, s1: String;\n");
        QString body;
        // Everything is assigned before it is read.
        for (int v = 0; v < 4; ++v)
            body += QStringLiteral("  v%1 := %2;\n").arg(v).arg(R.Int(-50, 50));
        // s0 starts as one lowercase letter ('a' plus 0..25) and s1 starts empty, so every string
        // is assigned before it is read.
        body += QStringLiteral("  s0 := '%1';\n  s1 := '';\n").arg(QChar(u'a' + R.Int(0, 25)));
        // The program gets 6 to 14 top-level statements at indent level 1 and nesting 0.
        const int statements = R.Int(6, 14);
        for (int i = 0; i < statements; ++i)
            body += Statement(1, 0);
        // The final message prints all the state, so a difference that no earlier ShowMessage
        // exposed still shows in the output.
        body += QStringLiteral("  ShowMessage(IntToStr(v0) + ' ' + IntToStr(v1) + ' ' + IntToStr(v2) + ' ' + "
                               "IntToStr(v3) + ' ' + s0 + '|' + s1);\n");
        p.Body = body;
        return p;
    }

private:
    QString Indent(int level) const { return QString(2 * level, u' '); }

    // The step expression is generated with FInHelper set, so Leaf yields only x or literals 0..20
    // and no helper calls. A helper therefore never reads main-program variables or strings. In
    // the template, %1 is the name, %2 a multiplier from 2 to 9, %3 an addend from 0 to 9 and %4
    // the step, and each level reduces with mod 1000.
    QString Helper(int h)
    {
        // H(n, x): recursion on n (at most 6 deep), values reduced.
        const QString name = QStringLiteral("H%1").arg(h);
        FInHelper = true;
        const QString step = IntExpr(2);
        FInHelper = false;
        return QStringLiteral("function %1(n: Integer; x: Integer): Integer;\nbegin\n"
                              "  if n <= 0 then\n    Result := x mod 1000\n  else\n"
                              "    Result := (%1(n - 1, (x * %2 + %3) mod 1000) + %4) mod 1000;\nend;\n\n")
            .arg(name)
            .arg(R.Int(2, 9))
            .arg(R.Int(0, 9))
            .arg(step);
    }

    // Leaf choices: inside a helper, x or a small literal. Otherwise k 0..3 gives v0..v3. k 4..5
    // gives an enclosing for counter only while a loop is open, because a counter is read only
    // inside its loop. Otherwise k 4..5 falls through to a literal. k 6 gives Length, and the rest
    // give a literal from -9 to 99.
    QString Leaf()
    {
        if (FInHelper)
            return R.Chance(50) ? QStringLiteral("x") : QString::number(R.Int(0, 20));
        const int k = R.Int(0, 9);
        if (k < 4)
            return QStringLiteral("v%1").arg(k);
        if (k < 6 && FLoops > 0)
            return QStringLiteral("i%1").arg(R.Int(0, FLoops - 1));
        if (k == 6)
            return QStringLiteral("Length(s%1)").arg(R.Int(0, 1));
        const int lit = R.Int(-9, 99);
        // A negative literal is parenthesised, as in "(v1 * (-3))", so it never sits directly
        // after another operator.
        return lit < 0 ? QStringLiteral("(%1)").arg(lit) : QString::number(lit);
    }

    QString IntExpr(int depth)
    {
        // depth limits the number of operator levels, and the 30% early stop keeps many trees
        // shallower than that limit.
        if (depth <= 0 || R.Chance(30))
            return Leaf();
        switch (R.Int(0, 6)) {
        case 0: return QStringLiteral("(%1 + %2)").arg(IntExpr(depth - 1), IntExpr(depth - 1));
        case 1: return QStringLiteral("(%1 - %2)").arg(IntExpr(depth - 1), IntExpr(depth - 1));
        // Multiplication is only by a literal: -3 when the first draw is negative (9 of 19
        // values), otherwise a second draw from 0..9. A factor of at most 9 per level keeps the
        // values small.
        case 2: return QStringLiteral("(%1 * %2)").arg(IntExpr(depth - 1)).arg(R.Int(-9, 9) < 0 ? QStringLiteral("(-3)") : QString::number(R.Int(0, 9)));
        case 3: return QStringLiteral("(%1 div %2)").arg(IntExpr(depth - 1), Divisor());
        case 4: return QStringLiteral("(%1 mod %2)").arg(IntExpr(depth - 1), Divisor());
        case 5:
            // Helper calls appear only outside helpers and only when at least one helper exists.
            // The first argument, 0..6, bounds the recursion depth. Otherwise this case becomes a
            // negation.
            if (FHelpers > 0 && !FInHelper)
                return QStringLiteral("H%1(%2, %3)").arg(R.Int(0, FHelpers - 1)).arg(R.Int(0, 6)).arg(IntExpr(depth - 1));
            return QStringLiteral("(-%1)").arg(IntExpr(depth - 1));
        default: return QStringLiteral("(-%1)").arg(Leaf());
        }
    }

    QString Divisor()
    {
        // Divisors have a magnitude from 1 to 9 and are never zero. A quarter of them are negative
        // and parenthesised, which exercises div and mod with negative operands in both
        // implementations.
        const int d = R.Int(1, 9);
        return R.Chance(25) ? QStringLiteral("(-%1)").arg(d) : QString::number(d);
    }

    QString BoolExpr(int depth)
    {
        // A leaf is a comparison of two depth-1 integer expressions. Comparisons of s0 and s1 are
        // made only outside helpers, because helpers have no strings. At depth 2 an expression
        // holds up to four comparisons.
        if (depth <= 0 || R.Chance(50)) {
            static const char *ops[] = {"<", ">", "=", "<>", "<=", ">="};
            if (!FInHelper && R.Chance(15))
                return QStringLiteral("(s%1 %2 s%3)").arg(R.Int(0, 1)).arg(QLatin1String(ops[R.Int(0, 5)])).arg(R.Int(0, 1));
            return QStringLiteral("(%1 %2 %3)").arg(IntExpr(1), QLatin1String(ops[R.Int(0, 5)]), IntExpr(1));
        }
        switch (R.Int(0, 2)) {
        case 0: return QStringLiteral("(%1 and %2)").arg(BoolExpr(depth - 1), BoolExpr(depth - 1));
        case 1: return QStringLiteral("(%1 or %2)").arg(BoolExpr(depth - 1), BoolExpr(depth - 1));
        default: return QStringLiteral("(not %1)").arg(BoolExpr(depth - 1));
        }
    }

    // Emits "begin", one to three statements one level deeper, and "end" without a semicolon. The
    // caller appends ";" or a following "else", and Pascal rejects a semicolon before else.
    QString Block(int level, int nesting)
    {
        QString b = Indent(level) + QStringLiteral("begin\n");
        const int n = R.Int(1, 3);
        for (int i = 0; i < n; ++i)
            b += Statement(level + 1, nesting);
        return b + Indent(level) + QStringLiteral("end");
    }

    QString Statement(int level, int nesting)
    {
        const QString in = Indent(level);
        // At nesting 2 or deeper, only kinds 0..4 are drawn. These are one-line statements with no
        // blocks or loops, which bounds how deep the nesting goes. The fallbacks below call
        // Statement(level, 2) to get such a statement.
        const int kind = nesting >= 2 ? R.Int(0, 4) : R.Int(0, 10);
        switch (kind) {
        case 0:
        case 1:
            // Storing "mod 10007" keeps every v within -10006..10006, because mod takes the sign
            // of the dividend. Later depth-3 expressions over these values stay far below the
            // 32-bit limits.
            return in + QStringLiteral("v%1 := %2 mod 10007;\n").arg(R.Int(0, 3)).arg(IntExpr(3));
        case 2: {
            const int s = R.Int(0, 1);
            switch (R.Int(0, 2)) {
            case 0: return in + QStringLiteral("s%1 := s%1 + IntToStr(%2);\n").arg(s).arg(IntExpr(2));
            case 1: return in + QStringLiteral("s%1 := s%2 + 'x';\n").arg(s).arg(1 - s);
            default: return in + QStringLiteral("if Length(s%1) > 30 then s%1 := '';\n").arg(s);
            }
        }
        case 3:
            switch (R.Int(0, 3)) {
            // The four forms reach the prelude's String and Integer overloads of ShowMessage. Abs
            // gives an Integer.
            case 0: return in + QStringLiteral("ShowMessage(IntToStr(%1));\n").arg(IntExpr(3));
            case 1: return in + QStringLiteral("ShowMessage(%1);\n").arg(IntExpr(2));
            case 2: return in + QStringLiteral("ShowMessage(Abs(%1));\n").arg(IntExpr(2));
            default: return in + QStringLiteral("ShowMessage(s%1 + '.' + IntToStr(Length(s%1)));\n").arg(R.Int(0, 1));
            }
        case 4:
            // A Boolean argument uses the Boolean overload, which prints True or False.
            return in + QStringLiteral("ShowMessage(%1);\n").arg(BoolExpr(2));
        case 5:
        case 6: {
            QString t = in + QStringLiteral("if %1 then\n").arg(BoolExpr(2)) + Block(level, nesting + 1);
            if (R.Chance(50))
                t += QStringLiteral("\n") + in + QStringLiteral("else\n") + Block(level, nesting + 1);
            return t + QStringLiteral(";\n");
        }
        case 7: {
            // At most three for loops can be open at once, matching the declared counters i0..i2.
            // Deeper requests fall back to a simple statement.
            if (FLoops >= 3)
                return Statement(level, 2);
            // The counter index equals the number of enclosing loops, so nested loops use i0, i1
            // and i2 in order. The decrement after the body lets sibling loops reuse the same
            // counter.
            const int var = FLoops++;
            const bool down = R.Chance(30);
            // b lies between a-1 and a+4. When b is a-1 the loop runs zero times, and it runs at
            // most six times. downto swaps the bounds and walks the same range backward.
            const int a = R.Int(-2, 3), b = a + R.Int(-1, 4);
            QString t = in + QStringLiteral("for i%1 := %2 %3 %4 do\n")
                                 .arg(var)
                                 .arg(down ? b : a)
                                 .arg(down ? QStringLiteral("downto") : QStringLiteral("to"))
                                 .arg(down ? a : b) +
                        Block(level, nesting + 1) + QStringLiteral(";\n");
            --FLoops;
            return t;
        }
        case 8: {
            // w is shared, so a while loop never nests inside another while loop. w is reset
            // before the loop and raised once per pass, so the loop runs at most 1..4 times even
            // if the condition stays true.
            if (FWhile)
                return Statement(level, 2);
            FWhile = true;
            QString t = in + QStringLiteral("w := 0;\n") + in +
                        QStringLiteral("while (w < %1) and %2 do\n").arg(R.Int(1, 4)).arg(BoolExpr(1)) + in +
                        QStringLiteral("begin\n") + Statement(level + 1, nesting + 1) + Indent(level + 1) +
                        QStringLiteral("w := w + 1;\n") + in + QStringLiteral("end;\n");
            FWhile = false;
            return t;
        }
        case 9: {
            // r is shared in the same way as w. The body runs at least once, and the loop ends
            // when r reaches the drawn limit of 1..4 or when the condition is true.
            if (FRepeat)
                return Statement(level, 2);
            FRepeat = true;
            QString t = in + QStringLiteral("r := 0;\n") + in + QStringLiteral("repeat\n") +
                        Statement(level + 1, nesting + 1) + Indent(level + 1) + QStringLiteral("r := r + 1;\n") + in +
                        QStringLiteral("until (r >= %1) or %2;\n").arg(R.Int(1, 4)).arg(BoolExpr(1));
            FRepeat = false;
            return t;
        }
        default: {
            // "mod 6" gives -5..5. A negative selector, for example -7 mod 6 = -1, matches no
            // label and takes the else branch if there is one, or does nothing.
            QString t = in + QStringLiteral("case %1 mod 6 of\n").arg(IntExpr(2));
            // Statement(0, 2) gives a one-line simple statement ending in ';'. trimmed() removes
            // its indent and newline so it fits after the label.
            t += in + QStringLiteral("  0: ") + Statement(0, 2).trimmed() + u'\n';
            t += in + QStringLiteral("  1, 2: ") + Statement(0, 2).trimmed() + u'\n';
            t += in + QStringLiteral("  3..5: ") + Statement(0, 2).trimmed() + u'\n';
            if (R.Chance(60))
                t += in + QStringLiteral("else\n") + Statement(level + 1, 2);
            return t + in + QStringLiteral("end;\n");
        }
        }
    }

    Rng R;
    // FHelpers counts helpers, FLoops counts open for loops, FWhile and FRepeat mark an open while
    // or repeat loop, and FInHelper marks generation of a helper's step.
    int FHelpers = 0;
    int FLoops = 0;
    bool FWhile = false;
    bool FRepeat = false;
    bool FInHelper = false;
};

QString FpcPrelude()
{
    // {$H+} makes String a long string. The three overloads write one line per call, so each
    // message appears as one output line in both implementations.
    return QStringLiteral("{$mode objfpc}{$H+}\nprogram diff;\nuses SysUtils;\n\n"
                          "procedure ShowMessage(const s: String); overload; begin WriteLn(s); end;\n"
                          "procedure ShowMessage(i: Integer); overload; begin WriteLn(i); end;\n"
                          "procedure ShowMessage(b: Boolean); overload;\n"
                          "begin if b then WriteLn('True') else WriteLn('False'); end;\n\n");
}

// Our output for one program: the messages, or the error.
QString RunOurs(SourceScript &src, const QString &text)
{
    return src.Run(QStringLiteral("PascalScript"), text);
}

class FreePascal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test is skipped when no fpc executable is found on PATH.
        Fpc = QStandardPaths::findExecutable(QStringLiteral("fpc"));
        if (Fpc.isEmpty())
            GTEST_SKIP() << "Free Pascal (fpc, Debian package fp-compiler) is not installed";
    }

    // Compiles the programs as one Free Pascal program and returns each
    // program's output.
    std::vector<QString> RunFpc(const std::vector<Program> &programs)
    {
        QString text = FpcPrelude();
        // The procedures are numbered from 0, so Seed0 holds the program for seed 1. The main
        // block prints "#i" before calling each procedure, so the output can be split per program.
        for (std::size_t i = 0; i < programs.size(); ++i)
            text += programs[i].FpcProcedure(int(i));
        text += QStringLiteral("begin\n");
        for (std::size_t i = 0; i < programs.size(); ++i)
            text += QStringLiteral("  WriteLn('#%1');\n  Seed%1;\n").arg(i);
        text += QStringLiteral("end.\n");
        // The temporary directory holding the source and the executable is removed when dir goes
        // out of scope on return.
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("diff.pas"));
        frxWriteFile(src, text.toUtf8());
        QProcess fpc;
        fpc.setWorkingDirectory(dir.path());
        // -v0 silences compiler messages, -O- turns optimisation off, and -Mobjfpc sets the mode.
        // The executable is named after diff.pas and is written to the working directory.
        fpc.start(Fpc, {QStringLiteral("-v0"), QStringLiteral("-O-"), QStringLiteral("-Mobjfpc"), QStringLiteral("diff.pas")});
        fpc.waitForFinished(300000);
        // This is EXPECT, not ASSERT, so the test continues. If compilation fails, the run
        // produces no output, every result stays empty and every seed then mismatches.
        EXPECT_EQ(fpc.exitCode(), 0) << fpc.readAllStandardOutput().constData() << fpc.readAllStandardError().constData();
        QProcess run;
        run.start(dir.filePath(QStringLiteral("diff")), QStringList());
        run.waitForFinished(120000);
        QString out = QString::fromUtf8(run.readAllStandardOutput());
        // Dropping the final newline stops split() from producing an empty last line that would
        // add an extra "\n" to the last program.
        if (out.endsWith(u'\n'))
            out.chop(1);
        std::vector<QString> results(programs.size());
        int current = -1;
        // A line starting with '#' selects the program whose output follows. Lines before the
        // first marker are ignored. Every other line is stored with '\n', the same per-line format
        // that Src.Run returns.
        for (const QString &line : out.split(u'\n')) {
            if (line.startsWith(u'#')) {
                current = line.mid(1).toInt();
                continue;
            }
            if (current >= 0 && std::size_t(current) < results.size())
                results[std::size_t(current)] += line + u'\n';
        }
        return results;
    }

    QString Fpc;
    SourceScript Src;
};

TEST_F(FreePascal, RandomProgramsGiveTheSameOutput)
{
    // FRX_FPC_SEEDS=N runs more seeds when hunting for differences.
    const int kSeeds = qEnvironmentVariableIntValue("FRX_FPC_SEEDS") > 0 ? qEnvironmentVariableIntValue("FRX_FPC_SEEDS")
                                                                          : 300;
    std::vector<Program> programs;
    for (int seed = 1; seed <= kSeeds; ++seed)
        programs.push_back(Generator(std::uint64_t(seed)).Make());
    // Free Pascal compiles all programs in one run before any comparison starts.
    const std::vector<QString> theirs = RunFpc(programs);
    int mismatches = 0;
    for (int i = 0; i < kSeeds; ++i) {
        const QString ours = RunOurs(Src, programs[std::size_t(i)].Script());
        // Every mismatch is counted, but only the first three print their program and both
        // outputs, which keeps the log readable.
        if (ours != theirs[std::size_t(i)] && ++mismatches <= 3)
            ADD_FAILURE() << "seed " << i + 1 << "\n--- program\n"
                          << programs[std::size_t(i)].Script().toStdString() << "--- ours\n"
                          << ours.toStdString() << "--- Free Pascal\n"
                          << theirs[std::size_t(i)].toStdString();
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
