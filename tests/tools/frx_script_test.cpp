// frx script: the corpus of small programs in tests/data/script, one per
// language feature set and error kind, each with the transcript it must give
// (standard output, then standard error lines marked "stderr: ", then the
// exit code) in NAME.expect beside it; the shared algorithms give the same
// transcript in all four languages.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/frxTestFiles.h"

namespace {

// The folder is fixed when the test is built, so every corpus run reads the same tree whatever the
// working directory.
QString CorpusDir()
{
    return QStringLiteral(FRX_TEST_DATA "/script");
}

// Text is the whole transcript in the .expect layout: standard output, then each standard error
// line prefixed "stderr: ", then "exit N". It stays empty when Finished is false.
struct Transcript
{
    QString Text;
    bool Finished = false;
};

// Runs frx script in the folder of the file, so messages name it as given.
Transcript RunScript(const QString &dir, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the tool start without a display, so the tests also run on
    // headless machines.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral(FRX_TOOL_PATH), QStringList{QStringLiteral("script")} + args);
    Transcript t;
    // A crash counts like a timeout: only a normal exit within 60 seconds sets Finished. Comparing
    // output from a crashed run would mean nothing.
    t.Finished = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit;
    if (!t.Finished) {
        // The child is killed here so a hung script does not outlive the test.
        p.kill();
        return t;
    }
    t.Text = QString::fromUtf8(p.readAllStandardOutput());
    // Blank stderr lines are dropped and lines starting with "QStandardPaths:" are filtered out,
    // so neither ever reaches the comparison.
    for (const QString &line : QString::fromUtf8(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts))
        if (!line.startsWith(QLatin1String("QStandardPaths:")))
            t.Text += QStringLiteral("stderr: ") + line + u'\n';
    // The exit code always comes last, so a transcript that matches in text but not in outcome
    // still fails.
    t.Text += QStringLiteral("exit %1\n").arg(p.exitCode());
    return t;
}

// Only the four script extensions count. The .expect files beside them are skipped, and sorting by
// name keeps the order of test cases stable.
std::vector<std::string> CorpusFiles()
{
    std::vector<std::string> files;
    const QStringList names = QDir(CorpusDir()).entryList(
        {QStringLiteral("*.pas"), QStringLiteral("*.cpp"), QStringLiteral("*.vb"), QStringLiteral("*.js")}, QDir::Files,
        QDir::Name);
    for (const QString &n : names)
        files.push_back(n.toStdString());
    return files;
}

class ScriptCorpus : public ::testing::TestWithParam<std::string>
{
};

// Each corpus file is run by its bare name in the corpus folder and compared with its transcript
// as a whole.
TEST_P(ScriptCorpus, GivesItsTranscript)
{
    const QString name = QString::fromStdString(GetParam());
    // A language-specific transcript comes first. Otherwise the name up to its first dot is used,
    // so "sort.pas" falls back to "sort.expect", the transcript shared by every language of that
    // algorithm.
    QString expectFile = CorpusDir() + u'/' + name + QStringLiteral(".expect");
    if (!QFile::exists(expectFile))
        expectFile = CorpusDir() + u'/' + name.section(u'.', 0, 0) + QStringLiteral(".expect");
    const QString expected = QString::fromUtf8(frxReadFile(expectFile));
    // The test stops when the transcript it read is empty, rather than comparing against nothing.
    ASSERT_FALSE(expected.isEmpty()) << "no transcript for " << GetParam();
    const Transcript t = RunScript(CorpusDir(), {name});
    ASSERT_TRUE(t.Finished) << GetParam();
    EXPECT_EQ(t.Text.toStdString(), expected.toStdString()) << GetParam();
}

// gtest test names allow only letters, digits and underscores, so "sort.pas" becomes "sort_pas".
// Two files differing only in punctuation would map to the same name.
INSTANTIATE_TEST_SUITE_P(Files, ScriptCorpus, ::testing::ValuesIn(CorpusFiles()),
                         [](const ::testing::TestParamInfo<std::string> &i) {
                             std::string n = i.param;
                             for (char &c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

TEST(FrxScript, LanguageComesFromTheOptionTheExtensionOrTheFirstLine)
{
    QTemporaryDir dir;
    frxWriteFile(dir.filePath(QStringLiteral("prog.txt")), "x = 6 * 7; ShowMessage(x);");
    // The option outranks the .txt extension.
    EXPECT_EQ(RunScript(dir.path(), {QStringLiteral("prog.txt"), QStringLiteral("--lang"), QStringLiteral("JScript")}).Text,
              QStringLiteral("42\nexit 0\n"));
    // Without the option a text is PascalScript.
    EXPECT_EQ(RunScript(dir.path(), {QStringLiteral("prog.txt")}).Text,
              QStringLiteral("stderr: prog.txt:1:1: 'BEGIN' expected\nexit 2\n"));
    // The first line overrides the .pas extension. CRLF line ends must be accepted after it.
    frxWriteFile(dir.filePath(QStringLiteral("prog.pas")), "#language BasicScript\r\nShowMessage(\"basic\")\r\n");
    EXPECT_EQ(RunScript(dir.path(), {QStringLiteral("prog.pas")}).Text, QStringLiteral("basic\nexit 0\n"));
    // The first line also outranks the option: even an unknown language given with "--lang=" is
    // ignored.
    EXPECT_EQ(RunScript(dir.path(), {QStringLiteral("prog.pas"), QStringLiteral("--lang=Cobol")}).Text,
              QStringLiteral("basic\nexit 0\n"));
    frxWriteFile(dir.filePath(QStringLiteral("other.js")), "ShowMessage(1)");
    // With no first line to override it, the option outranks the .js extension, and an unknown
    // language is a usage error naming the file.
    EXPECT_EQ(RunScript(dir.path(), {QStringLiteral("other.js"), QStringLiteral("--lang"), QStringLiteral("Cobol")}).Text,
              QStringLiteral("stderr: other.js: Language 'Cobol' not found\nexit 2\n"));
    // Only the exit line is checked, since the message for a missing file is not fixed here.
    EXPECT_EQ(RunScript(dir.path(), {QStringLiteral("missing.pas")}).Text.right(7), QStringLiteral("exit 2\n"));
    EXPECT_EQ(RunScript(dir.path(), {}).Text,
              QStringLiteral("stderr: usage: frx script FILE [--lang PascalScript|C++Script|BasicScript|JScript] "
                             "[--sandbox] [--max-steps N]\nexit 2\n"));
    // A negative step budget is rejected as a usage error before anything runs.
    EXPECT_EQ(RunScript(dir.path(), {QStringLiteral("other.js"), QStringLiteral("--max-steps"), QStringLiteral("-3")})
                  .Text.right(7),
              QStringLiteral("exit 2\n"));
}

TEST(FrxScript, TheSandboxRefusesFilesAndWindowsAndStopsEndlessLoops)
{
    QTemporaryDir dir;
    frxWriteFile(dir.filePath(QStringLiteral("loop.pas")), "var n: Integer;\nbegin\n  while True do;\nend.\n");
    frxWriteFile(dir.filePath(QStringLiteral("file.pas")),
                 "var L: TStringList;\nbegin\n  L := TStringList.Create;\n  L.Add('x');\n"
                 "  L.SaveToFile('written.txt');\nend.\n");
    frxWriteFile(dir.filePath(QStringLiteral("box.pas")), "begin\n  ShowMessage('hello');\nend.\n");
    frxWriteFile(dir.filePath(QStringLiteral("unit.pas")), "procedure P; begin end;\nbegin end.\n");
    frxWriteFile(dir.filePath(QStringLiteral("uses.pas")), "uses 'unit.pas';\nbegin\n  P;\nend.\n");
    const QString sandbox = QStringLiteral("--sandbox");
    // Running out of the step budget, like any sandbox refusal while running, ends with exit 3,
    // not the exit 2 of errors found before the script starts.
    EXPECT_EQ(RunScript(dir.path(), {QStringLiteral("loop.pas"), sandbox, QStringLiteral("--max-steps=5000")}).Text,
              QStringLiteral("stderr: Step budget exhausted: the script was stopped after 5000 steps\nexit 3\n"));
    // The default budget stops it too, within about a second.
    EXPECT_EQ(RunScript(dir.path(), {QStringLiteral("loop.pas"), sandbox}).Text,
              QStringLiteral("stderr: Step budget exhausted: the script was stopped after 20000000 steps\nexit 3\n"));
    EXPECT_EQ(RunScript(dir.path(), {QStringLiteral("file.pas"), sandbox}).Text,
              QStringLiteral("stderr: Access denied: file 'written.txt'\nexit 3\n"));
    // The refusal happens before anything reaches the disk.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("written.txt"))));
    EXPECT_EQ(RunScript(dir.path(), {QStringLiteral("box.pas"), sandbox}).Text,
              QStringLiteral("stderr: Access denied: message box (ShowMessage)\nexit 3\n"));
    EXPECT_EQ(RunScript(dir.path(), {QStringLiteral("uses.pas"), sandbox}).Text,
              QStringLiteral("stderr: uses.pas:1:16: Access denied: include file 'unit.pas'\nexit 2\n"));
    // Without the sandbox the same scripts may do what they do.
    EXPECT_EQ(RunScript(dir.path(), {QStringLiteral("file.pas")}).Text, QStringLiteral("exit 0\n"));
    // The saved list ends its line with CRLF.
    EXPECT_EQ(frxReadFile(dir.filePath(QStringLiteral("written.txt"))), QByteArray("x\r\n"));
    EXPECT_EQ(RunScript(dir.path(), {QStringLiteral("uses.pas")}).Text, QStringLiteral("exit 0\n"));
}

TEST(FrxScript, AScriptWindowIsNeverShown)
{
    QTemporaryDir dir;
    frxWriteFile(dir.filePath(QStringLiteral("form.pas")),
                 "var F: TForm;\nbegin\n  F := TForm.Create(nil);\n  F.Caption := 'Mine';\n"
                 "  ShowMessage(IntToStr(F.ShowModal));\n  F.Show;\n  F.Free;\nend.\n");
    // ShowModal returns at once with the value 2, which the script prints, and Show leaves the run
    // free to finish with exit 0.
    EXPECT_EQ(RunScript(dir.path(), {QStringLiteral("form.pas")}).Text,
              QStringLiteral("2\nexit 0\n"));
}

} // namespace
