// The script policy for scripts that are not trusted: every file access
// and every window refused with "Access denied: <what>", and a step budget
// that stops endless programs with an error no script can catch.

#include "tests/script/script_lang_util.h"

#include "tests/support/frxTestFiles.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "script/fs_ibridge.h"

using namespace fstest;

namespace {

// A statement run with files and windows refused, and the text expected after "Access denied: ".
struct DeniedCase
{
    const char *Statement;
    const char *Message; // after "Access denied: "; %1 is the temporary folder
};

// gtest calls this overload to name a failing case, so the report shows the statement.
void PrintTo(const DeniedCase &c, std::ostream *os)
{
    *os << c.Statement;
}

// Each case gets its own temporary folder holding only in.txt, so the check that nothing was
// written can compare the whole listing.
class Denied : public ::testing::TestWithParam<DeniedCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // in.txt exists, so each load case fails on the refusal and not on a missing file.
        frxWriteFile(Dir.filePath(QStringLiteral("in.txt")), "x\r\n");
        // Compile calls Setup after each Clear, so the policy and the Dir variable are set again
        // for every compile.
        Src.Setup = [this](TfsScript &s) {
            TfsScriptPolicy policy;
            policy.AllowFiles = false;
            policy.AllowUserInterface = false;
            s.SetPolicy(policy);
            // The trailing slash lets the script append file names directly, and the expected
            // message fills %1 with the same text.
            s.AddVariable(QStringLiteral("Dir"), QStringLiteral("String"), Variant(Dir.path() + u'/'));
        };
    }
    QTemporaryDir Dir;
    SourceScript Src;
};

TEST_P(Denied, RefusedAccessRaisesAccessDenied)
{
    const DeniedCase &c = GetParam();
    // The objects are created before the statement, so the one raised message must come from the
    // statement itself.
    const QString out = Src.Run(QStringLiteral("PascalScript"),
                                QStringLiteral("var L: TStringList; M: TMemoryStream; B: TBitmap; D: TfsXMLDocument; "
                                               "O: TOpenDialog; P: TPicture; s: String;\nbegin\n  L := TStringList.Create;\n"
                                               "  M := TMemoryStream.Create;\n  B := TBitmap.Create;\n"
                                               "  D := TfsXMLDocument.Create;\n  O := TOpenDialog.Create(nil);\n"
                                               "  P := TPicture.Create;\n  ") +
                                    QString::fromUtf8(c.Statement) + QStringLiteral(";\nend."));
    // The whole output must equal one raised message, so nothing was shown before the refusal.
    EXPECT_EQ(out, QStringLiteral("raised: Access denied: ") + QString::fromUtf8(c.Message).arg(Dir.path() + u'/'))
        << c.Statement;
    // Nothing was written.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList({"in.txt"}));
    // Refused message and input boxes never reach the recorded prompts.
    EXPECT_TRUE(Src.Prompts.Calls.empty());
}

// File loads and saves name the file, and ini files say "ini file". Message and input boxes name
// their routine, and other windows name the class or method.
INSTANTIATE_TEST_SUITE_P(
    FilesAndWindows, Denied,
    ::testing::Values(DeniedCase{"TFileStream.Create(Dir + 'in.txt', fmOpenRead)", "file '%1in.txt'"},
                      DeniedCase{"L.LoadFromFile(Dir + 'in.txt')", "file '%1in.txt'"},
                      DeniedCase{"L.SaveToFile(Dir + 'out.txt')", "file '%1out.txt'"},
                      DeniedCase{"M.LoadFromFile(Dir + 'in.txt')", "file '%1in.txt'"},
                      DeniedCase{"M.SaveToFile(Dir + 'out.txt')", "file '%1out.txt'"},
                      DeniedCase{"B.SaveToFile(Dir + 'out.bmp')", "file '%1out.bmp'"},
                      DeniedCase{"D.LoadFromFile(Dir + 'in.txt')", "file '%1in.txt'"},
                      DeniedCase{"D.SaveToFile(Dir + 'out.xml')", "file '%1out.xml'"},
                      DeniedCase{"P.LoadFromFile(Dir + 'in.txt')", "file '%1in.txt'"},
                      DeniedCase{"B.LoadFromFile(Dir + 'in.txt')", "file '%1in.txt'"},
                      DeniedCase{"TIniFile.Create(Dir + 'out.ini')", "ini file '%1out.ini'"},
                      DeniedCase{"TMemIniFile.Create(Dir + 'in.txt')", "ini file '%1in.txt'"},
                      DeniedCase{"ShowMessage('hi')", "message box (ShowMessage)"},
                      DeniedCase{"MessageDlg('hi', mtInformation, mbOK, 0)", "message box (MessageDlg)"},
                      DeniedCase{"InputBox('a', 'b', 'c')", "input box (InputBox)"},
                      DeniedCase{"InputQuery('a', 'b', s)", "input box (InputQuery)"},
                      DeniedCase{"O.Execute", "user interface (TOpenDialog.Execute)"},
                      DeniedCase{"TForm.Create(nil)", "user interface (TForm)"},
                      DeniedCase{"TButton.Create(nil)", "user interface (TButton)"},
                      DeniedCase{"Application.Minimize", "user interface (Minimize)"}),
    [](const ::testing::TestParamInfo<DeniedCase> &i) { return "Case" + std::to_string(i.index); });

// Work that needs no file or window still runs: the ini file with an empty name lives in memory
// and is read back through a stream. The result leaves the script through RaiseException, because
// ShowMessage is refused.
TEST(Policy, WhatNeedsNoFileOrWindowStaysAllowedAndParentsNarrowChildren)
{
    SourceScript src;
    src.Setup = [](TfsScript &s) {
        TfsScriptPolicy policy;
        policy.AllowFiles = false;
        policy.AllowUserInterface = false;
        s.SetPolicy(policy);
    };
    EXPECT_EQ(src.Run(QStringLiteral("PascalScript"), QStringLiteral(R"(
var I: TMemIniFile; M: TMemoryStream; L: TStringList;
begin
  I := TMemIniFile.Create('');
  I.WriteString('S', 'k', 'v');
  M := TMemoryStream.Create;
  I.SaveIniFileToStream(M);
  L := TStringList.Create;
  M.Position := 0;
  L.LoadFromStream(M);
  RaiseException(L.CommaText);
end.)")),
              QStringLiteral("raised: [S],k=v"));
    EXPECT_TRUE(src.S.Allows(TfsAccess::Files) == false);
    // The child gets the parent script and no policy of its own, yet it refuses both kinds of
    // access, so the parent's refusals apply to it. CheckAccess throws EfsError.
    TfsScript child(&src.S);
    EXPECT_FALSE(child.Allows(TfsAccess::UserInterface));
    EXPECT_THROW(child.CheckAccess(TfsAccess::Files, QStringLiteral("x")), EfsError);
    // With no parent and no SetPolicy, both kinds of access are allowed.
    TfsScript free;
    EXPECT_TRUE(free.Allows(TfsAccess::Files) && free.Allows(TfsAccess::UserInterface));
}

TEST(Policy, IncludeUnitsAreFilesToo)
{
    QTemporaryDir dir;
    frxWriteFile(dir.filePath(QStringLiteral("unit.pas")), "procedure P; begin end;\n");
    SourceScript src;
    src.Setup = [&](TfsScript &s) {
        TfsScriptPolicy policy;
        policy.AllowFiles = false;
        s.SetPolicy(policy);
        s.IncludePath = QStringList{dir.path()};
    };
    // The refusal comes at compile time. Column 16 is the ";" just after the quoted name in "uses
    // 'unit.pas';".
    EXPECT_EQ(src.Compile(QStringLiteral("PascalScript"), QStringLiteral("uses 'unit.pas';\nbegin\nend.")),
              QStringLiteral("1:16: Access denied: include file 'unit.pas'"));
}

// Only the step budget is set here, so files and windows keep what a default TfsScriptPolicy
// allows; the form test below depends on that.
class Budget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Src.Setup = [](TfsScript &s) {
            TfsScriptPolicy policy;
            policy.StepBudget = 10000;
            s.SetPolicy(policy);
        };
    }
    SourceScript Src;
};

TEST_F(Budget, EndlessProgramsStopWithAClearError)
{
    const QString stopped = QStringLiteral("raised: Step budget exhausted: the script was stopped after 10000 steps");
    // The cases are a while, a repeat, a for up to 2147483647, a procedure that calls itself twice
    // per level (over 2^40 calls for P(40)), a recursive Fibonacci of 40, and an endless loop with
    // try/except in its body. Each one passes 10000 steps long before it could end.
    for (const char *text : {"begin while True do; end.", "begin repeat until False; end.",
                             "var i: Integer; begin for i := 0 to MaxInt do; end.",
                             "procedure P(n: Integer); begin if n > 0 then begin P(n - 1); P(n - 1); end; end; begin P(40); end.",
                             "function F(n: Integer): Integer; begin if n < 2 then Result := n "
                             "else Result := F(n - 1) + F(n - 2); end; begin F(40); end.",
                             "var i: Integer; begin while True do try i := i + 1; except end; end."}) {
        const QString src = QString::fromLatin1(text).replace(QStringLiteral("MaxInt"), QStringLiteral("2147483647"));
        EXPECT_EQ(Src.Run(QStringLiteral("PascalScript"), src), stopped) << text;
    }
    // The same budget stops the C++Script and BasicScript loops.
    EXPECT_EQ(Src.Run(QStringLiteral("C++Script"), QStringLiteral("{ while (true) { } }")), stopped);
    EXPECT_EQ(Src.Run(QStringLiteral("BasicScript"), QStringLiteral("while true\nwend")), stopped);
}

TEST_F(Budget, NoTryExceptCatchesTheStopAndEachRunHasTheWholeBudget)
{
    // Neither 'caught' nor 'after' appears in the output, so the except part never ran and the
    // stop reached the host.
    EXPECT_EQ(Src.Run(QStringLiteral("PascalScript"), QStringLiteral(R"(
var n: Integer;
begin
  try
    while True do n := n + 1;
  except
    ShowMessage('caught');
  end;
  ShowMessage('after');
end.)")),
              QStringLiteral("raised: Step budget exhausted: the script was stopped after 10000 steps"));
    // A run that stays within the budget, twice: the budget starts afresh.
    ASSERT_EQ(Src.Compile(QStringLiteral("PascalScript"),
                          QStringLiteral("var i, n: Integer; begin n := 0; for i := 1 to 3000 do n := n + i; ShowMessage(IntToStr(n)); end.")),
              QString());
    // Each run sums 1 to 3000, giving 4501500. At two steps a turn, as counted for Spin below, one
    // run takes about 6000 steps, so two runs sharing one budget would pass 10000.
    Src.S.Execute();
    Src.S.Execute();
    EXPECT_EQ(Src.Prompts.Messages(), QStringList({"4501500", "4501500"}));
}

TEST_F(Budget, CalledFunctionsAreRunsOfTheirOwn)
{
    ASSERT_EQ(Src.Compile(QStringLiteral("PascalScript"), QStringLiteral(R"(
function Spin(n: Integer): Integer;
var i: Integer;
begin
  for i := 1 to n do Result := Result + 1;
end;
begin
end.)")),
              QString());
    // Two steps a turn: the loop's and its statement's.
    EXPECT_EQ(Src.S.CallFunction(QStringLiteral("Spin"), Variant(4000)).ToInt32(), 4000);
    // 4000 turns at two steps each is 8000 steps, under 10000. A second call passes too, so each
    // call counts from zero.
    EXPECT_EQ(Src.S.CallFunction(QStringLiteral("Spin"), Variant(4000)).ToInt32(), 4000);
    try {
        // 50000 turns need about 100000 steps, so the budget throws EfsError out of CallFunction
        // to the host.
        Src.S.CallFunction(QStringLiteral("Spin"), Variant(50000));
        FAIL() << "the budget did not stop the call";
    } catch (const EfsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Step budget exhausted: the script was stopped after 10000 steps"));
    }
    // After a stopped call, the next small call runs normally.
    EXPECT_EQ(Src.S.CallFunction(QStringLiteral("Spin"), Variant(10)).ToInt32(), 10);
}

TEST_F(Budget, AnEndlessHandlerStopsTheModalRunOrReachesTheErrorBox)
{
    // When the form is shown modally, a push button in the dialog is clicked on the next
    // event-loop turn inside exec, so Spin runs during ShowModal.
    Src.Prompts.QueueModal([](QDialog *d) {
        QTimer::singleShot(0, d, [d] { d->findChild<QPushButton *>()->click(); });
        return d->exec();
    });
    // The stop inside the button's handler ends the whole run, so 'not reached' is never shown.
    EXPECT_EQ(Src.Run(QStringLiteral("PascalScript"), QStringLiteral(R"(
var F: TForm; B: TButton; C: TCheckBox;
procedure Spin(Sender: TObject);
begin
  while True do;
end;
begin
  F := TForm.Create(nil);
  B := TButton.Create(F);
  B.Parent := F;
  B.OnClick := @Spin;
  C := TCheckBox.Create(F);
  C.Parent := F;
  C.OnClick := @Spin;
  F.ShowModal;
  ShowMessage('not reached');
end.)")),
              QStringLiteral("raised: Step budget exhausted: the script was stopped after 10000 steps"));
    // Fired by the window system after the run: a run of its own, stopped the same way.
    auto *form = qobject_cast<QWidget *>(fsVariantToQObject(Src.S.Variables(QStringLiteral("F"))));
    ASSERT_TRUE(form);
    // The form exists after the run. Clicking its check box runs Spin outside Execute, and the
    // expected result shows that stop as one shown message rather than a raised error.
    form->findChild<QCheckBox *>()->click();
    EXPECT_EQ(Src.Prompts.Messages(),
              QStringList({"Step budget exhausted: the script was stopped after 10000 steps"}));
}

} // namespace
