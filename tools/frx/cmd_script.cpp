// frx script FILE [--lang NAME] [--sandbox] [--max-steps N]: compile and
// run a script with the standard library. ShowMessage writes its text and a
// line break to standard output. A compile error prints
// "FILE:line:col: message" and exits with 2; a run-time error prints its
// message and exits with 3.
//
// --sandbox runs a script that is not trusted: no file access (streams,
// LoadFromFile/SaveToFile, ini files, include units), no user interface
// (ShowMessage included) and a step budget (--max-steps, by default
// kSandboxSteps), so an endless loop stops with an error.
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

#include "platform/frxPrompts.h"
#include "script/fs_iilparser.h"
#include "script/fs_iinterpreter.h"
#include "script/fs_isysrtti.h"
#include "tools/frx/frxCommands.h"

namespace {

// Writes the text as UTF-8 bytes and flushes at once, so script messages and error lines come out
// in the order they were produced.
void WriteOut(FILE *to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
    std::fflush(to);
}

// Message boxes become lines of standard output; nothing waits for a user.
class TfrxConsolePrompts : public TfrxPrompts
{
public:
    // Returns defaultButton when one is given. Otherwise it returns mbOK when buttons includes OK
    // or is empty. Failing that, buttons & -buttons keeps only the lowest set bit, so the offered
    // button with the lowest flag value is the answer.
    TfrxMsgButton MessageBox(QWidget *, const QString &, const QString &text, TfrxMsgIcon, TfrxMsgButtons buttons,
                             TfrxMsgButton defaultButton) override
    {
        WriteOut(stdout, text + u'\n');
        if (defaultButton != mbNone)
            return defaultButton;
        return (buttons & mbOK) || buttons == mbNone ? mbOK : TfrxMsgButton(buttons & -buttons);
    }
    // File and password dialogs always answer false, as if cancelled.
    bool OpenFileDialog(QWidget *, const TfrxFileDialogOptions &, QString &) override { return false; }
    bool SaveFileDialog(QWidget *, const TfrxFileDialogOptions &, QString &) override { return false; }
    bool PasswordDialog(QWidget *, const QString &, const QString &, const QString &, const QString &,
                        QString &) override
    {
        return false;
    }
};

// Chooses the script language from the extension, compared case-insensitively; for example, "x.JS"
// gives JScript. Any other or missing extension gives PascalScript.
QString LanguageOfExtension(const QString &fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == u"cpp")
        return QStringLiteral("C++Script");
    if (ext == u"vb")
        return QStringLiteral("BasicScript");
    if (ext == u"js")
        return QStringLiteral("JScript");
    return QStringLiteral("PascalScript");
}

// The text's lines, whatever line ends it uses.
QStringList SplitLines(const QString &text)
{
    // "\r\n" counts as one break, and a lone "\r" or "\n" as one each. A final break adds no empty
    // line. For example, "a\r\nb\n" gives ["a", "b"] and "a\n\nb" gives ["a", "", "b"].
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

// About a second of a tight loop on a slow machine.
constexpr std::int64_t kSandboxSteps = 20'000'000;

// Parses the arguments and reads the file. Then it installs console prompts, sets the sandbox
// policy, and compiles and runs the script. Usage and compile problems exit with 2, run-time
// errors with 3, success with 0.
int runScript(const QStringList &args)
{
    const char *usage = "usage: frx script FILE [--lang PascalScript|C++Script|BasicScript|JScript] [--sandbox] "
                        "[--max-steps N]\n";
    QString file, language;
    bool sandbox = false;
    std::int64_t maxSteps = 0;
    // Accepts only a positive integer. A failed parse leaves maxSteps at 0, but the usage error
    // that follows ends the run anyway.
    auto stepsArg = [&](const QString &text) {
        bool ok = false;
        maxSteps = text.toLongLong(&ok);
        return ok && maxSteps > 0;
    };
    // --lang and --max-steps each take either a following word or an "=" value, and the first word
    // without "--" is the file. Anything else is a usage error: a second file, --lang as the last
    // word, or a step count that is not positive.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--lang" && i + 1 < args.size())
            language = args[++i];
        else if (args[i].startsWith(QLatin1String("--lang=")))
            language = args[i].mid(7);
        else if (args[i] == u"--sandbox")
            sandbox = true;
        else if ((args[i] == u"--max-steps" && i + 1 < args.size() && stepsArg(args[++i])) ||
                 (args[i].startsWith(QLatin1String("--max-steps=")) && stepsArg(args[i].mid(12))))
            ;
        else if (file.isEmpty() && !args[i].startsWith(QLatin1String("--")))
            file = args[i];
        else {
            WriteOut(stderr, QString::fromLatin1(usage));
            return 2;
        }
    }
    if (file.isEmpty()) {
        WriteOut(stderr, QString::fromLatin1(usage));
        return 2;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        WriteOut(stderr, QStringLiteral("%1: cannot open: %2\n").arg(file, f.errorString()));
        return 2;
    }
    QByteArray bytes = f.readAll();
    // Strips a UTF-8 byte order mark so that it does not reach the script's first line.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);

    // The standard library is registered before a script is compiled against it.
    fsRegisterScriptLibrary();
    TfrxConsolePrompts prompts;
    // Restore puts the previous prompts back on every return from here on, since prompts lives
    // only until this function returns.
    TfrxPrompts *previous = frxSetPrompts(&prompts);
    struct Restore
    {
        TfrxPrompts *P;
        ~Restore() { frxSetPrompts(P); }
    } restore{previous};

    TfsScript script;
    // A policy is set only with --sandbox or --max-steps. --max-steps alone keeps file and
    // user-interface access but limits the steps, and --sandbox without a count uses
    // kSandboxSteps.
    if (sandbox || maxSteps > 0) {
        TfsScriptPolicy policy;
        policy.AllowFiles = !sandbox;
        policy.AllowUserInterface = !sandbox;
        policy.StepBudget = maxSteps > 0 ? maxSteps : kSandboxSteps;
        script.SetPolicy(policy);
    }
    // --lang overrides the language chosen from the extension.
    script.SyntaxType = language.isEmpty() ? LanguageOfExtension(file) : language;
    script.Lines = SplitLines(QString::fromUtf8(bytes));
    // Include units are looked up in the script file's own folder.
    script.IncludePath = QStringList{QFileInfo(file).absolutePath()};
    try {
        script.AddRTTI();
        if (!script.Compile()) {
            // A compile error inside an include unit names that unit instead of the script file,
            // and ErrorPos fills the second field.
            const QString where = script.ErrorUnit.isEmpty() ? file : script.ErrorUnit;
            WriteOut(stderr, QStringLiteral("%1:%2: %3\n").arg(where, script.ErrorPos, script.ErrorMsg));
            return 2;
        }
    } catch (const std::exception &e) {
        WriteOut(stderr, QStringLiteral("%1: %2\n").arg(file, QString::fromUtf8(e.what())));
        return 2;
    }
    try {
        script.Execute();
    } catch (const EfrxError &e) {
        WriteOut(stderr, e.Message() + u'\n');
        return 3;
    } catch (const std::exception &e) {
        WriteOut(stderr, QString::fromUtf8(e.what()) + u'\n');
        return 3;
    }
    return 0;
}

const TfrxCommandRegistration reg({"script", "script FILE [--lang LANGUAGE] [--sandbox] [--max-steps N]",
                                   "compile and run a script; ShowMessage prints to standard output", runScript,
                                   "--sandbox     no files, no user interface and a step budget: for scripts that\n"
                                   "              are not trusted (refused access is an error)\n"
                                   "--max-steps N stop the script with an error after N statements and loop turns\n"
                                   "Exit codes of the script: 2 it does not compile, 3 it failed while running.\n"});

} // namespace
