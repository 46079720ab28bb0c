// Scripts: the compiler of every language, the interpreter running what it
// compiled, and Evaluate.
//
// The first byte chooses what happens to the rest of the input (UTF-8 text):
//   bits 0-1  the language: PascalScript, C++Script, BasicScript, JScript
//   bits 2-3  0  compile only
//             1  compile and run
//             2  Evaluate the text as one expression, in a script that holds
//                only the function library
//             3  compile and run the text before the first NUL byte, then
//                Evaluate the text after it in that script (so that the
//                expression can call the program's own functions)
//
// The script gets the function library and nothing else: no file, dialog or
// report bridges; every include unit is the same small unit of the language,
// defining UnitTwice (as the units of the script tests do). A run stops after
// a fixed number of executed lines (a line listener on the script's parent,
// which Evaluate does not silence) and, for loops that execute no line,
// after a time limit through Terminate from another thread.
#include <QRegularExpression>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/frxErrors.h"
#include "fuzz/frxFuzz.h"
#include "script/fs_iinterpreter.h"
#include "script/fs_isysrtti.h"

namespace {

constexpr int kMaxLines = 20000;
constexpr auto kMaxRunTime = std::chrono::seconds(2);

const char *const kLanguages[] = {"PascalScript", "C++Script", "BasicScript", "JScript"};
const char *const kUnits[] = {
    "function UnitTwice(x: Integer): Integer;\nbegin\n  Result := x * 2;\nend;\n\nbegin\nend.",
    "int UnitTwice(int x)\n{\n  return x * 2;\n}\n{}",
    "Function UnitTwice(x)\n  Return x * 2\nEnd Function",
    "function UnitTwice(x) { return x * 2; }",
};

// Calls Terminate on the script when the run takes longer than the limit.
class TWatchdog
{
public:
    explicit TWatchdog(TfsScript &script)
        : FThread([this, &script] {
              std::unique_lock<std::mutex> lock(FMutex);
              if (!FCondition.wait_for(lock, kMaxRunTime, [this] { return FDone; }))
                  script.Terminate();
          })
    {
    }
    ~TWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FDone = true;
        }
        FCondition.notify_all();
        FThread.join();
    }

private:
    std::mutex FMutex;
    std::condition_variable FCondition;
    bool FDone = false;
    std::thread FThread; // last: starts once the members above exist
};

// Errors of the script (compile errors are in ErrorMsg, run-time errors
// are raised) are answers; anything else escaping is a fault.
template <typename F>
void scriptErrorsAreAnswers(F &&f)
{
    try {
        f();
    } catch (const EfrxError &) {
    }
}

} // namespace

FRX_FUZZ_TARGET(script)
{
    if (Size == 0)
        return;
    fsRegisterScriptLibrary();
    const std::uint8_t header = Data[0];
    const QString language = QString::fromLatin1(kLanguages[header & 3]);
    const QString unit = QString::fromLatin1(kUnits[header & 3]);
    const int mode = (header >> 2) & 3;
    const QByteArray rest = frxFuzzBytes(Data + 1, Size - 1);
    const qsizetype nul = rest.indexOf('\0');
    const QString program = QString::fromUtf8(mode == 3 && nul >= 0 ? rest.left(nul) : rest);
    const QString expression = mode == 3 ? (nul >= 0 ? QString::fromUtf8(rest.mid(nul + 1)) : QString()) : program;

    // The parent holds the line budget and nothing else.
    TfsScript guard;
    TfsScript script(&guard);
    int lines = 0;
    guard.SetOnRunLine([&script, &lines](TfsScript *, const QString &, const QString &) {
        if (++lines > kMaxLines)
            script.Terminate();
    });
    script.SyntaxType = language;
    script.IncludePath.clear();
    script.OnGetUnit = [&unit](TfsScript *, const QString &, QString &text) { text = unit; };
    script.AddRTTI();

    if (mode == 2) {
        TWatchdog watchdog(script);
        scriptErrorsAreAnswers([&] { script.Evaluate(expression); });
        return;
    }
    script.Lines = program.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    bool compiled = false;
    scriptErrorsAreAnswers([&] { compiled = script.Compile(); });
    if (!compiled || mode == 0)
        return;
    TWatchdog watchdog(script);
    scriptErrorsAreAnswers([&] { script.Execute(); });
    if (mode == 3 && !expression.isEmpty()) {
        lines = 0;
        scriptErrorsAreAnswers([&] { script.Evaluate(expression); });
    }
}
