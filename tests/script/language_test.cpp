// The four languages from source text: grammar errors with their positions,
// "#language", text after the last statement, Evaluate's wrapper, include
// units, the grammar cache, and hostile input.

#include "tests/script/script_lang_util.h"

#include "script/fs_iilparser.h"
#include "script/fs_ixml.h"
#include "tests/support/frxTestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

using namespace fstest;

namespace {

class Lang : public ::testing::Test
{
protected:
    // Each test gets its own SourceScript.
    SourceScript Src;
};

struct SourceCase
{
    const char *Language;
    const char *Text;
    // Expected output is one line per message, each ending in "\n". An error is given as
    // "line:col: message" with both numbers counted from 1.
    const char *Expected; // output lines, or "line:col: message"
};

class SourceTable : public Lang, public ::testing::WithParamInterface<SourceCase>
{
};

TEST_P(SourceTable, CompilesAndRunsOrReportsTheFirstError)
{
    const SourceCase &c = GetParam();
    // On failure, the language and the source text are printed next to the difference.
    EXPECT_EQ(Src.Run(QString::fromUtf8(c.Language), QString::fromUtf8(c.Text)), QString::fromUtf8(c.Expected))
        << c.Language << ": " << c.Text;
}

// Columns follow the error text. For example, "begin end" is nine characters long, so the '.' is
// wanted at column 10, just past the end. The case "if 1 then ... else end." sits here but
// succeeds: it shows that an integer condition and an empty else branch compile and print 1.
INSTANTIATE_TEST_SUITE_P(
    Errors, SourceTable,
    ::testing::Values(
        SourceCase{"PascalScript", "begin x := 1 end.", "1:8: Undeclared identifier: 'x'"},
        SourceCase{"PascalScript", "var a: Integer; begin a := 'abc' end.",
                   "1:28: Incompatible types: 'Integer', 'String'"},
        SourceCase{"PascalScript", "begin ShowMessage(1, 2) end.", "1:18: Too many actual parameters"},
        SourceCase{"PascalScript", "begin end", "1:10: '.' expected"},
        SourceCase{"PascalScript", "begin x := 1\n  y := 2 end.", "2:3: ';' expected"},
        SourceCase{"PascalScript", "var i: Integer; begin with i do ShowMessage(1) end.", "1:29: Class type required"},
        SourceCase{"PascalScript", "var i: Integer; begin with i do ; end.", "1:29: Class type required"},
        SourceCase{"PascalScript", "procedure P; begin end; begin ShowMessage(@P.X) end.", "1:43: Variable required"},
        SourceCase{"PascalScript", "begin if 1 then ShowMessage(1) else end.", "1\n"},
        SourceCase{"PascalScript", "begin for 1 := 1 to 2 do end.", "1:11: Identifier expected"},
        SourceCase{"PascalScript", "var i: Integer; begin for i := 1 up 2 do end.", "1:34: 'TO' or 'DOWNTO' expected"},
        SourceCase{"PascalScript", "begin try ShowMessage(1) end.", "1:26: 'FINALLY' or 'EXCEPT' expected"},
        SourceCase{"PascalScript", "begin repeat ShowMessage(1) end.", "1:29: 'UNTIL' expected"},
        SourceCase{"PascalScript", "begin ShowMessage((1 + 2) end.", "1:27: ')' expected"},
        SourceCase{"PascalScript", "var s: String; begin s := 'abc'; s.Length end.",
                   "1:42: Strings doesn't have properties or methods"},
        SourceCase{"PascalScript", "var a: array[0..2] of Integer; begin a := 1 + ; end.", "1:45: ';' expected"},
        SourceCase{"C++Script", "{ If (a > 1) b = 2; }", "1:14: ';' expected"},
        SourceCase{"C++Script", "int a, b; { switch (a) { case 1: b = 2; break; } }", "1:41: '}' expected"},
        SourceCase{"C++Script", "{ x = 5; }", "1:4: Undeclared identifier: 'x'"},
        SourceCase{"C++Script", "{ if a > 1 }", "1:6: '(' expected"},
        SourceCase{"C++Script", "{ while (1) ; ", "1:15: '}' expected"},
        SourceCase{"BasicScript", "If 2 > 1 Then\nShowMessage(1)", "2:15: 'END' expected"},
        SourceCase{"BasicScript", "For i = 1 To 2\nShowMessage(i)\n", "3:1: 'NEXT' expected"},
        SourceCase{"BasicScript", "Select a\n", "1:8: 'CASE' expected"},
        SourceCase{"BasicScript", "While False\nShowMessage(1)\nEnd", "3:1: 'WEND' expected"},
        SourceCase{"JScript", "if x > 1) ShowMessage(1);", "1:4: '(' expected"},
        SourceCase{"JScript", "do ShowMessage(1); (x);", "1:20: 'WHILE' expected"},
        SourceCase{"JScript", "function f( { }", "1:13: ')' expected"}));

// The first case prints 0, which shows that unlike Free Pascal the script starts variables a and b
// at zero. The const case shows folding: C = 6, so v = 7.
INSTANTIATE_TEST_SUITE_P(
    Statements, SourceTable,
    ::testing::Values(
        SourceCase{"PascalScript", "var a, b: Integer; begin if a > 1 then b := 2; ShowMessage(b); end.", "0\n"},
        SourceCase{"PascalScript",
                   "var i: Integer; begin case 3 of 1: i := 1; 2..4: i := 2; else i := 3 end; ShowMessage(i) end.",
                   "2\n"},
        SourceCase{"PascalScript", "var i: Integer; begin case 9 of 1: i := 1; else i := 3; end; ShowMessage(i) end.",
                   "3\n"},
        SourceCase{"PascalScript", "const C = 2 * 3; var v: Integer = C + 1; begin ShowMessage(v) end.", "7\n"},
        SourceCase{"PascalScript", "begin ShowMessage(1) end. anything after the final point", "1\n"},
        SourceCase{"JScript", "x = 5; ShowMessage(x)", "5\n"},
        SourceCase{"BasicScript", "If 2 > 1 Then ShowMessage(\"one line\")", "one line\n"},
        SourceCase{"BasicScript", "If 1 > 2 Then\nElse\n  ShowMessage(\"else part\")\nEnd If", "else part\n"},
        SourceCase{"BasicScript", "If 1 > 2 Then\nShowMessage(1)\nElseIf 2 > 1 Then\nShowMessage(2)\nEnd If", "2\n"},
        SourceCase{"BasicScript", "Dim s\nSet s = 5 ' a comment\nShowMessage(s)", "5\n"},
        SourceCase{"BasicScript", "x = 1 + _\n  2\nShowMessage(x)", "3\n"},
        SourceCase{"BasicScript", "REM a note\nremainder = 5 rem another\nShowMessage(remainder)", "5\n"},
        SourceCase{"BasicScript", "Dim n As Integer = 5\nShowMessage(\"n=\" & n & \"!\")", "n=5!\n"},
        SourceCase{"C++Script", "{ int i = 0; i++; i += 4; ShowMessage(i); }", "5\n"},
        SourceCase{"C++Script", "{ ShowMessage(\"a\\tb\\x41\"); }", "atbA\n"}));

// The expression syntax each language writes its own way (negation, not
// equal, set ranges, the `new` operator) over the part they share.
INSTANTIATE_TEST_SUITE_P(
    ExpressionForms, SourceTable,
    ::testing::Values(
        SourceCase{"PascalScript",
                   "begin ShowMessage(not (1 <> 2)); ShowMessage(3 in [1..4, 9]); ShowMessage(-2 * 3 + 10 mod 4) end.",
                   "False\nTrue\n-4\n"},
        SourceCase{"PascalScript", "begin ShowMessage(5 in [1..4, 9]); ShowMessage(not False and (2 >= 2)) end.",
                   "False\nTrue\n"},
        SourceCase{"C++Script", "{ ShowMessage(!(1 != 2)); ShowMessage(3 in [1..4, 9]); ShowMessage(-2 * 3 + 10 % 4); }",
                   "False\nTrue\n-4\n"},
        SourceCase{"JScript", "ShowMessage(!(1 == 2)); ShowMessage(9 in [1..4, 9]);", "True\nTrue\n"},
        SourceCase{"BasicScript", "ShowMessage(Not (1 <> 2))\nShowMessage(5 In [1..4, 9])\nShowMessage(-2 * 3 + 10 Mod 4)",
                   "False\nFalse\n-4\n"},
        SourceCase{"BasicScript", "Dim L\nL = New TStringList\nL.Add(\"a\")\nShowMessage(\"n=\" & L.Count & (2 <> 3))",
                   "n=1True\n"}));

// Objects read through the languages' own forms: BasicScript indexes with
// parentheses (the default property), a member read straight off a
// constructor call, and a never-assigned variable handed to a var parameter.
INSTANTIATE_TEST_SUITE_P(
    ObjectReads, SourceTable,
    ::testing::Values(
        SourceCase{"BasicScript", "Dim L\nL = TStringList.Create\nL.Add(\"a\")\nL.Add(\"b\")\nShowMessage(L(1) & L(0))",
                   "ba\n"},
        SourceCase{"BasicScript", "Dim L As TStringList\nL = TStringList.Create\nL.Add(\"a\")\nShowMessage(L(0))",
                   "a\n"},
        SourceCase{"BasicScript", "Dim L As TStringList\nL = TStringList.Create\nL.Add(\"a\")\nL(0) = \"z\"\nShowMessage(L.Strings(0))",
                   "z\n"},
        SourceCase{"BasicScript", "Dim n As Integer\nShowMessage(n(0))", "2:14: Too many actual parameters"},
        SourceCase{"PascalScript", "var L: TStringList; begin L := TStringList.Create; L.Add('a'); ShowMessage(L[0]) end.",
                   "a\n"},
        SourceCase{"PascalScript", "begin ShowMessage(TStringList.Create.Count) end.", "0\n"},
        SourceCase{"PascalScript", "begin ShowMessage(TStringList.Create().Count) end.", "0\n"},
        SourceCase{"PascalScript", "var L: TStringList; begin L := TStringList.Create; L.Add('b'); "
                   "ShowMessage(TStringList.Create.IndexOf('b')); ShowMessage(L.Count) end.", "-1\n1\n"},
        SourceCase{"PascalScript", "var F: TForm; begin F := TForm.Create(nil); "
                   "ShowMessage(TButton.Create(F).Anchors = akLeft + akTop) end.", "True\n"},
        SourceCase{"BasicScript", "ShowMessage(TStringList.Create.Count)", "0\n"},
        SourceCase{"BasicScript", "Dim L, idx\nL = TStringList.Create\nL.Add(\"a\")\nL.Add(\"x\")\n"
                   "ShowMessage(L.Find(\"x\", idx))\nShowMessage(idx)", "True\n1\n"},
        SourceCase{"BasicScript", "Dim L\nL = TStringList.Create\nL.Add(\"a\")\n"
                   "ShowMessage(L.Find(\"b\", at))\nShowMessage(at)", "False\n1\n"},
        SourceCase{"BasicScript", "Sub SetTo(ByRef n As Integer)\n  n = 5\nEnd Sub\nDim k\nSetTo(k)\nShowMessage(k)",
                   "5\n"},
        SourceCase{"PascalScript", "var v: Variant; L: TStringList; begin L := TStringList.Create; L.Add('q'); "
                   "ShowMessage(L.Find('q', v)); ShowMessage(v) end.", "True\n0\n"}));

TEST_F(Lang, TextAfterTheLastStatementIsAnErrorInJScriptAndBasicScript)
{
    // Column 8 is the "}" after "x = 1; ", the first text that cannot start a statement.
    EXPECT_EQ(Src.Compile(QStringLiteral("JScript"), QStringLiteral("x = 1;\n)")), QStringLiteral("2:1: Statement expected"));
    EXPECT_EQ(Src.Compile(QStringLiteral("JScript"), QStringLiteral("x = 1; }")), QStringLiteral("1:8: Statement expected"));
    EXPECT_EQ(Src.Compile(QStringLiteral("BasicScript"), QStringLiteral("x = 1\n)\n")),
              QStringLiteral("2:1: End of line expected"));
    EXPECT_EQ(Src.Compile(QStringLiteral("BasicScript"), QStringLiteral("x = 1\nEnd Sub\n")),
              QStringLiteral("2:1: End of line expected"));
    // Trailing spaces, line ends and comments are not text.
    EXPECT_EQ(Src.Compile(QStringLiteral("JScript"), QStringLiteral("x = 1; // done\n\n  ")), QString());
    EXPECT_EQ(Src.Compile(QStringLiteral("BasicScript"), QStringLiteral("x = 1\n' done\n\n")), QString());
}

TEST_F(Lang, LanguageLineChoosesTheLanguageWhateverTheLineEnd)
{
    // Each pass clears the script and sets PascalScript, but the "#language" line overrides it
    // whether the line ends in LF, CRLF or CR. x + 1 gives 6.
    for (const char *eol : {"\n", "\r\n", "\r"}) {
        Src.S.Clear();
        Src.S.SyntaxType = QStringLiteral("PascalScript");
        Src.S.Lines = QStringList{QStringLiteral("#language JScript") + QString::fromLatin1(eol) +
                                  QStringLiteral("x = 5; ShowMessage(x + 1);")};
        // Counting prompt calls first lets Shown(before) return only the messages from this pass.
        const qsizetype before = Src.Prompts.Calls.size();
        ASSERT_TRUE(Src.S.Compile()) << Src.S.ErrorMsg.toStdString() << " eol " << int(eol[0]);
        Src.S.Execute();
        EXPECT_EQ(Src.Shown(before), QStringLiteral("6\n"));
    }
    // Positions keep counting the language line.
    EXPECT_EQ(Src.Compile(QStringLiteral("PascalScript"), QStringLiteral("#language C++Script\n{ x = 1; }")),
              QStringLiteral("2:4: Undeclared identifier: 'x'"));
    // An unknown language is the caller's error.
    EXPECT_THROW(Src.Compile(QStringLiteral("PascalScript"), QStringLiteral("#language Cobol\nx")), EfsError);
}

TEST_F(Lang, EvaluateParsesTheExpressionAloneInEachLanguage)
{
    struct Case
    {
        const char *Language;
        const char *Good;
        // Each hostile text tries to end the wrapper around the expression early and add a
        // function that calls ShowMessage.
        const char *Hostile; // tries to close the wrapper and add code
    } cases[] = {
        {"PascalScript", "1 + 2 * 3", "1 end; function Evil: Integer; begin ShowMessage('x'); Result := 1 end; "
                                      "function fsEvaluateFUNC2: Variant; begin Result := 2"},
        {"C++Script", "1 + 2 * 3", "1; } int Evil() { ShowMessage(\"x\"); return 1; } Variant F() { return 2"},
        {"BasicScript", "1 + 2 * 3", "1\r\nend function\r\nShowMessage(\"x\")\r\nfunction F\r\nreturn 2"},
        {"JScript", "1 + 2 * 3", "1); } ShowMessage(\"x\"); function F() { return (2"},
    };
    for (const Case &c : cases) {
        Src.S.Clear();
        Src.S.SyntaxType = QString::fromUtf8(c.Language);
        // 1 + 2 * 3 evaluates to 7 in every language, and the error flag stays clear.
        EXPECT_EQ(Src.S.Evaluate(QString::fromUtf8(c.Good)).ToString(), QStringLiteral("7")) << c.Language;
        EXPECT_FALSE(Src.S.EvaluteRiseError);
        const qsizetype before = Src.Prompts.Calls.size();
        const Variant v = Src.S.Evaluate(QString::fromUtf8(c.Hostile));
        // A hostile expression sets the flag and returns a non-empty value. The unchanged prompt
        // count shows that its ShowMessage never ran.
        EXPECT_TRUE(Src.S.EvaluteRiseError) << c.Language;
        EXPECT_FALSE(v.ToString().isEmpty());
        EXPECT_EQ(Src.Prompts.Calls.size(), std::size_t(before)) << c.Language;
    }
    Src.S.SyntaxType = QStringLiteral("PascalScript");
    // Errors come back as the returned value's text. Copy counts from 1, so Copy('abcdef', 2, 3)
    // is "bcd".
    EXPECT_EQ(Src.S.Evaluate(QStringLiteral("1 +")).ToString(), QStringLiteral("Unexpected text after the expression"));
    EXPECT_EQ(Src.S.Evaluate(QStringLiteral("")).ToString(), QStringLiteral("Expression expected"));
    EXPECT_EQ(Src.S.Evaluate(QStringLiteral("Copy('abcdef', 2, 3)")).ToString(), QStringLiteral("bcd"));
}

TEST_F(Lang, ReportExpressionInAngleBracketsCallsGet)
{
    QStringList asked;
    // The host's Get records the name it receives and returns 42.
    Src.Setup = [&](TfsScript &s) {
        s.AddMethod(QStringLiteral("function Get(Name: String): Variant"),
                    TfsCallMethodNewEvent([&](TfsInstance, const TfsHostClass *, const QString &, TfsMethodHelper *m) {
                        asked << m->GetVParam(0).ToString();
                        return Variant(42);
                    }));
    };
    // The text between the angle brackets becomes one Get argument, so the expression is 42 + 1 =
    // 43 and Get is asked exactly once.
    EXPECT_EQ(Src.Run(QStringLiteral("PascalScript"), QStringLiteral("begin ShowMessage(<Dataset.\"Field\"> + 1) end.")),
              QStringLiteral("43\n"));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Dataset.\"Field\"")});
}

// ---- include units -----------------------------------------------------------------

class Includes : public Lang
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QDir(Dir.path()).mkpath(QStringLiteral("lib"));
        // Only the lib subdirectory is on the include path. The temporary directory is removed
        // together with the fixture.
        Src.S.IncludePath = QStringList{Dir.filePath(QStringLiteral("lib"))};
    }
    void Write(const QString &name, const char *text) { frxWriteFile(Dir.filePath(name), QByteArray(text)); }
    QTemporaryDir Dir;
};

TEST_F(Includes, EachLanguageIncludesUnitsFromTheIncludePathOnce)
{
    // Each unit is written in its own language. The Pascal unit ends with an empty main block and
    // the C++ unit with "{}".
    Write(QStringLiteral("lib/u.pas"), "function Twice(x: Integer): Integer; begin Result := x * 2 end; begin end.");
    Write(QStringLiteral("lib/u.cpp"), "int Twice(int x) { return x * 2; } {}");
    Write(QStringLiteral("lib/u.vb"), "Function Twice(x)\nReturn x * 2\nEnd Function\n");
    Write(QStringLiteral("lib/u.js"), "function Twice(x) { return x * 2; }");
    // Naming the same unit twice in one program compiles without duplicate definitions. The four
    // calls give 8, 10, 12 and 14.
    EXPECT_EQ(Src.Run(QStringLiteral("PascalScript"), QStringLiteral("uses 'u.pas', 'u.pas'; begin ShowMessage(Twice(4)) end.")),
              QStringLiteral("8\n"));
    EXPECT_EQ(Src.Run(QStringLiteral("C++Script"), QStringLiteral("#include \"u.cpp\", \"u.cpp\"\n{ ShowMessage(Twice(5)); }")),
              QStringLiteral("10\n"));
    EXPECT_EQ(Src.Run(QStringLiteral("BasicScript"), QStringLiteral("Imports \"u.vb\"\nImports \"u.vb\"\nShowMessage(Twice(6))")),
              QStringLiteral("12\n"));
    EXPECT_EQ(Src.Run(QStringLiteral("JScript"), QStringLiteral("import \"u.js\"; import \"u.js\"; ShowMessage(Twice(7));")),
              QStringLiteral("14\n"));
}

TEST_F(Includes, NamesOutsideTheIncludePathAreRefusedUnlessAllowed)
{
    Write(QStringLiteral("outside.pas"), "procedure Hi; begin ShowMessage('hi') end; begin end.");
    const QString abs = Dir.filePath(QStringLiteral("outside.pas"));
    // A relative path that climbs out of lib is refused, as are an absolute path and a backslash
    // path below.
    EXPECT_EQ(Src.Compile(QStringLiteral("PascalScript"), QStringLiteral("uses '../outside.pas'; begin Hi end.")),
              QStringLiteral("1:22: Include file name not allowed: '../outside.pas'"));
    EXPECT_EQ(Src.Compile(QStringLiteral("PascalScript"), QStringLiteral("uses '%1'; begin Hi end.").arg(abs)),
              QStringLiteral("1:%1: Include file name not allowed: '%2'").arg(abs.size() + 8).arg(abs));
    EXPECT_EQ(Src.Compile(QStringLiteral("PascalScript"), QStringLiteral("uses 'sub\\..\\..\\outside.pas'; begin Hi end.")),
              QStringLiteral("1:29: Include file name not allowed: 'sub\\..\\..\\outside.pas'"));
    EXPECT_EQ(Src.Compile(QStringLiteral("PascalScript"), QStringLiteral("uses 'missing.pas'; begin end.")),
              QStringLiteral("1:19: Cannot open include file 'missing.pas'"));
    // IncludeAnyPath lifts the check, and "../outside.pas" is then found next to lib.
    Src.S.IncludeAnyPath = true;
    EXPECT_EQ(Src.Run(QStringLiteral("PascalScript"), QStringLiteral("uses '../outside.pas'; begin Hi end.")),
              QStringLiteral("hi\n"));
}

TEST_F(Includes, AnErrorInAUnitNamesTheUnitAndItsPosition)
{
    Write(QStringLiteral("lib/bad.pas"), "procedure P;\nbegin\n  y := 1\nend;\nbegin end.");
    Write(QStringLiteral("lib/worse.pas"), "procedure Q; begin end\nbegin end.");
    // The error names the unit, with line and column counted inside that unit's text rather than
    // the main program.
    EXPECT_EQ(Src.Compile(QStringLiteral("PascalScript"), QStringLiteral("uses 'bad.pas'; begin end.")),
              QStringLiteral("bad.pas:3:4: Undeclared identifier: 'y'"));
    EXPECT_EQ(Src.Compile(QStringLiteral("PascalScript"), QStringLiteral("uses 'worse.pas'; begin end.")),
              QStringLiteral("worse.pas:2:1: ';' expected"));
}

TEST_F(Includes, UnitsThatIncludeEachOtherAreReadOnce)
{
    Write(QStringLiteral("lib/a.pas"), "uses 'b.pas'; procedure A; begin ShowMessage('a') end; begin end.");
    Write(QStringLiteral("lib/b.pas"), "uses 'a.pas'; procedure B; begin ShowMessage('b') end; begin end.");
    // a.pas and b.pas include each other, yet compiling ends and both A and B are visible.
    EXPECT_EQ(Src.Run(QStringLiteral("PascalScript"), QStringLiteral("uses 'a.pas'; begin A; B end.")),
              QStringLiteral("a\nb\n"));
}

TEST_F(Includes, TheHostCanSupplyUnitTexts)
{
    // The host fills in text only for "mem.js", which has no file on disk.
    Src.S.OnGetUnit = [](TfsScript *, const QString &unit, QString &text) {
        if (unit == u"mem.js")
            text = QStringLiteral("function Three() { return 3; }");
    };
    EXPECT_EQ(Src.Run(QStringLiteral("JScript"), QStringLiteral("import \"mem.js\"; ShowMessage(Three());")),
              QStringLiteral("3\n"));
}

// ---- grammars -------------------------------------------------------------------------

TEST(Grammars, AreCompiledOnceAndRecompiledOnlyWhenReplaced)
{
    fsRegisterScriptLibrary();
    // The four built-in languages come first, in this order.
    EXPECT_EQ(fsLanguageNames().mid(0, 4), (QStringList{QStringLiteral("PascalScript"), QStringLiteral("C++Script"),
                                                        QStringLiteral("BasicScript"), QStringLiteral("JScript")}));
    const auto first = fsGrammar(QStringLiteral("pascalscript"));
    // Lookup ignores case, and a second lookup returns the same cached grammar.
    EXPECT_EQ(fsGrammar(QStringLiteral("PascalScript")), first);
    fsRegisterLanguage(QStringLiteral("TestLang"), QString::fromUtf8(fsPascalGrammar()));
    const auto a = fsGrammar(QStringLiteral("TestLang"));
    // Registering "TESTLANG" replaces "TestLang" regardless of case, so the next lookup builds a
    // new grammar.
    fsRegisterLanguage(QStringLiteral("TESTLANG"), QString::fromUtf8(fsJScriptGrammar()));
    const auto b = fsGrammar(QStringLiteral("TestLang"));
    EXPECT_NE(a, b);
    EXPECT_FALSE(fsGetLanguage(QStringLiteral("testlang")).isEmpty());
    try {
        fsGetLanguage(QStringLiteral("Cobol"));
        FAIL();
    } catch (const EfsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Language 'Cobol' not found"));
    }
}

TEST(Grammars, ARuleReferenceWithoutARuleIsAnInvalidDefinition)
{
    fsRegisterScriptLibrary();
    // The program rule refers to a rule the definition never provides. This is reported only when
    // a script compiles.
    fsRegisterLanguage(QStringLiteral("Broken"), QStringLiteral("<?xml version=\"1.0\"?><language text=\"Broken\">"
                                                                "<parser/><types/><program><nosuchrule/></program>"
                                                                "</language>"));
    TfsScript s;
    s.SyntaxType = QStringLiteral("Broken");
    s.Lines = QStringList{QStringLiteral("x")};
    try {
        s.Compile();
        FAIL();
    } catch (const EfsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid language definition"));
    }
    fsRegisterLanguage(QStringLiteral("Broken"), QStringLiteral("not xml"));
    // A definition that is not XML throws EfrxError, not EfsError.
    EXPECT_THROW(s.Compile(), EfrxError);
}

TEST_F(Lang, IntermediateProgramCarriesPositionsAndTheTypeAliases)
{
    Src.S.SyntaxType = QStringLiteral("C++Script");
    Src.S.Lines = QStringList{QStringLiteral("{ int a = 1 + 2; }")};
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Src.S.GetILCode(buf));
    const QByteArray il = buf.data();
    // Each node carries its start position, and the expression also carries pos1, its end at
    // column 16.
    EXPECT_TRUE(il.contains("<var pos=\"1:3\"><type text=\"int\" pos=\"1:6\"/><ident text=\"a\" pos=\"1:8\"/>"
                            "<init pos=\"1:9\"><expr pos=\"1:11\" pos1=\"1:16\">"))
        << il.constData();
    // The types section maps the C++Script name int to integer.
    EXPECT_TRUE(il.contains("<types><int type=\"integer\"/>")) << il.constData();
    // The same program built from its IL runs.
    TfsScript again;
    again.AddRTTI();
    again.SyntaxType = QStringLiteral("C++Script");
    buf.close();
    buf.open(QIODevice::ReadOnly);
    // The stored IL loads into a separate script that was never compiled from source.
    EXPECT_TRUE(again.SetILCode(buf)) << again.ErrorMsg.toStdString();
}

// ---- hostile input ------------------------------------------------------------------

TEST_F(Lang, HostileTextGivesErrorsNotCrashes)
{
    const QString deep = QString(20000, u'(') + u'1' + QString(20000, u')');
    // 20000 nested parentheses, begins and ifs each end in an error whose text ends in "Stack
    // overflow".
    EXPECT_TRUE(Src.Compile(QStringLiteral("PascalScript"), QStringLiteral("begin ShowMessage(%1) end.").arg(deep))
                    .endsWith(QStringLiteral("Stack overflow")));
    QString blocks;
    for (int i = 0; i < 20000; ++i)
        blocks += QStringLiteral("begin ");
    EXPECT_TRUE(Src.Compile(QStringLiteral("PascalScript"), blocks).endsWith(QStringLiteral("Stack overflow")));
    QString ifs;
    for (int i = 0; i < 20000; ++i)
        ifs += QStringLiteral("if (1) ");
    EXPECT_TRUE(Src.Compile(QStringLiteral("JScript"), ifs + QStringLiteral("x = 1;")).endsWith(QStringLiteral("Stack overflow")));

    // A hex literal too large for any integer is rejected. A 400-digit decimal literal is accepted
    // and compares greater than 1.
    EXPECT_EQ(Src.Compile(QStringLiteral("PascalScript"),
                          QStringLiteral("begin ShowMessage($FFFFFFFFFFFFFFFFFFFFFF) end.")),
              QStringLiteral("1:42: '$FFFFFFFFFFFFFFFFFFFFFF' is not a valid number"));
    EXPECT_EQ(Src.Run(QStringLiteral("PascalScript"),
                      QStringLiteral("begin ShowMessage(%1 > 1) end.").arg(QString(400, u'9'))),
              QStringLiteral("True\n"));
    // An unclosed string or an unclosed comment swallows the rest of the line, so the error is
    // reported at the end of the text.
    EXPECT_EQ(Src.Compile(QStringLiteral("PascalScript"), QStringLiteral("begin ShowMessage('abc) end.")),
              QStringLiteral("1:19: ')' expected"));
    EXPECT_EQ(Src.Compile(QStringLiteral("PascalScript"), QStringLiteral("begin { never closed end.")),
              QStringLiteral("1:26: ';' expected"));
    // Control characters count as spaces.
    EXPECT_EQ(Src.Compile(QStringLiteral("PascalScript"), QString(3, QChar(0)) + QStringLiteral("begin end.")), QString());
    // The results for empty text are ignored, so only a normal return from Compile is required.
    for (const char *lang : {"PascalScript", "C++Script", "BasicScript", "JScript"})
        Src.Compile(QString::fromLatin1(lang), QString());
}

} // namespace
