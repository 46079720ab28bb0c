// The report's expressions: plain names in their order of sources, the
// system variables, report variables holding expressions, the expression
// cache and its four language wrappers, error texts, IIF, the script's Get
// and Set, host functions, script events, and the faults mended on the way
// (cache keys, self-referencing variables, wrapper-closing text,
// unterminated brackets, hostile nesting).

#include <QDateTime>
#include <QThread>

#include "common/frxFormat.h"
#include "report/engine/frxReportScript.h"
#include "report/engine/frxVariables.h"
#include "report/model/frxCustomPreviewPages.h"
#include "tests/report/engine/standin_engine.h"

namespace {

class ExpressionTest : public StandInReportTest
{
protected:
    void SetUp() override
    {
        StandInReportTest::SetUp();
        SetRows({{10}, {20}});
        // The memo starts empty; its name Memo1 is the prefix that error texts carry when it is
        // the current object.
        Memo = AddMemo(AddDataBand(), QStringLiteral("Memo1"), QString());
    }
    void TearDown() override
    {
        // The FR2 event hooks and the global variables live outside the report, so a hook or value
        // left by one test would answer names in the next; the global list is cleared under its
        // lock.
        frxFR2Events() = TfrxFR2Events();
        {
            std::lock_guard lock(frxGlobalVariablesLock());
            frxGlobalVariables().Clear();
        }
        StandInReportTest::TearDown();
    }
    // Prepares the script as a run does (an empty program of the language
    // when no text is given).
    void Prepare(const QString &Language = QStringLiteral("PascalScript"), const QStringList &Script = {})
    {
        R->SetScriptLanguage(Language);
        // With no script text, each language gets a program that compiles but does nothing, so
        // PrepareScript can succeed and the expression cache is ready.
        if (!Script.isEmpty())
            R->SetScriptText(Script);
        else if (Language == u"C++Script")
            R->SetScriptText({QStringLiteral("{}")});
        else if (Language == u"PascalScript")
            R->SetScriptText({QStringLiteral("begin"), QString(), QStringLiteral("end.")});
        else if (Language == u"BasicScript")
            R->SetScriptText({QStringLiteral("Dim Unused")}); // an empty Basic program does not compile
        else
            R->SetScriptText({QString()});
        // The compile errors are joined into the failure message so a broken preparation shows
        // why.
        ASSERT_TRUE(R->PrepareScript()) << R->Errors().join(u'\n').toStdString();
    }
    TfrxReportProgram *Program() { return TfrxReportProgram::Of(R.get()); }
    // The cache keeps the compiled wrapper functions in its own script, apart from
    // Program()->Script(), so wrapper names are looked up here.
    TfsScript *CacheScript() { return Program()->ExpressionCache().Script(); }
    QVariant Calc(const QString &Expr) { return R->Calc(Expr); }
    // The message Calc raises (empty: none).
    QString CalcError(const QString &Expr)
    {
        // Only EfrxError is caught; any other exception still fails the test.
        try {
            R->Calc(Expr);
        } catch (const EfrxError &e) {
            return e.Message();
        }
        return QString();
    }
    // The memo's text after the engine's evaluation steps.
    QString Evaluate(const QString &Text)
    {
        // Setting the current object makes errors raised during evaluation carry the memo's name
        // as a prefix.
        R->CurObject = Memo->Name();
        Memo->SetText(Text);
        Memo->BeforePrint();
        // AfterPrint runs on the error path too, so the memo gets its design text back before the
        // error moves on, as the error test checks.
        try {
            Memo->GetData();
        } catch (...) {
            Memo->AfterPrint();
            throw;
        }
        const QString t = Memo->Text();
        Memo->AfterPrint();
        // The memo's text ends in CRLF after evaluation, and that tail is dropped so the checks
        // can compare bare strings.
        return t.endsWith(QStringLiteral("\r\n")) ? t.chopped(2) : t;
    }

    TfrxMemoView *Memo = nullptr;
};

// ---- Plain names --------------------------------------------------------------------------

TEST_F(ExpressionTest, APlainNameIsTakenFromTheFirstSourceThatHasItInTheDocumentedOrder)
{
    // The order of the enum values must match the order of the names in what[], because what[] is
    // indexed by a Source.
    enum Source { Hook, Field, System, Event, NewEvent, Variable, Global, Script };
    const char *const what[] = {"hook", "field", "system", "event", "newevent", "variable", "global", "script"};
    // The name, and the sources that can answer it, in the order they are asked.
    const struct
    {
        QString Name;
        QList<Source> Sources;
    } names[] = {
        {QStringLiteral("DS.\"N\""), {Hook, Field, Event, NewEvent, Variable, Global, Script}},
        {QStringLiteral("Line"), {Hook, System}},
        {QStringLiteral("Total"), {Hook, Event, NewEvent, Variable, Global, Script}},
    };
    for (const auto &n : names) {
        // For each start index, only the sources from that index onward are installed, so the
        // earliest one installed must win. For Line with first 0, the hook and the system variable
        // both answer and "from hook" is expected; with first 1, only the engine answers, with
        // CurLine 7.
        for (int first = 0; first < n.Sources.size(); ++first) {
            // Every source from the one under test on knows the name.
            R->OnGetValue = nullptr;
            R->OnNewGetValue = nullptr;
            R->Variables()->Clear();
            R->DataSets()->Clear();
            frxFR2Events() = TfrxFR2Events();
            {
                std::lock_guard lock(frxGlobalVariablesLock());
                frxGlobalVariables().Clear();
            }
            Prepare();
            // CurLine 7 is the value the system source should give for Line.
            Engine()->CurLine = 7;
            // The cursor is on the first row, so the field answers 10.
            DS->First();
            const QString name = n.Name;
            for (int k = first; k < n.Sources.size(); ++k) {
                const QString v = QStringLiteral("from ") + QLatin1StringView(what[n.Sources[k]]);
                switch (n.Sources[k]) {
                case Hook:
                    frxFR2Events().OnGetValue = [name, v](const QString &nm, QVariant &val) {
                        if (nm == name)
                            val = v;
                    };
                    break;
                // The field only becomes visible once its dataset is in the report's list; the
                // next test shows an unlisted source falling through.
                case Field: R->DataSets()->Add(DS.get()); break;
                // The system variables come from the engine and need no setup.
                case System: break;
                case Event:
                    R->OnGetValue = [name, v](const QString &nm, QVariant &val) {
                        if (nm == name)
                            val = v;
                    };
                    break;
                case NewEvent:
                    R->OnNewGetValue = [name, v](TfrxReport *, const QString &nm, QVariant &val) {
                        if (nm == name)
                            val = v;
                    };
                    break;
                // The value is wrapped in quotes because a report variable holds an expression,
                // and the quoted text evaluates to the plain string.
                case Variable: R->Variables()->SetValue(name, QString(u'\'' + v + u'\'')); break;
                case Global: frxSetGlobalVariable(name, v); break;
                case Script: Program()->Script()->AddVariable(name, QStringLiteral("Variant"), Variant(v)); break;
                }
            }
            const Source s = n.Sources[first];
            // A field answer is the row's 10 and a system answer is CurLine's 7; every other
            // source answers "from" followed by its own name.
            const QVariant expected = s == Field    ? QVariant(10)
                                      : s == System ? QVariant(7)
                                                    : QVariant(QStringLiteral("from ") + QLatin1StringView(what[s]));
            QVariant got;
            EXPECT_TRUE(R->DoGetValue(name, got)) << name.toStdString() << " from " << what[s];
            EXPECT_EQ(got, expected) << name.toStdString() << " from " << what[s];
        }
    }
}

TEST_F(ExpressionTest, AFieldOfASourceNotInTheReportsListFallsThroughToTheLaterSources)
{
    Prepare();
    // Other is no dataset of the report, so the lookup goes on to the report variables, where the
    // whole dotted name is a variable whose expression "5" gives 5.
    R->Variables()->SetValue(QStringLiteral("Other.\"N\""), QStringLiteral("5"));
    EXPECT_EQ(Calc(QStringLiteral("Other.\"N\"")), 5);
    QVariant v;
    // DoGetValue returns false when no source knows the name.
    EXPECT_FALSE(R->DoGetValue(QStringLiteral("Nothing"), v));
}

TEST_F(ExpressionTest, ConvertNullsReplacesANullFieldValueByTheEmptyValueOfItsType)
{
    const struct
    {
        TfrxFieldType Type;
        QVariant Converted;
    } cases[] = {{fftString, QString()}, {fftBoolean, false}, {fftNumeric, 0}, {fftDateTime, 0}};
    // A single row whose N is null.
    SetRows({{QVariant()}});
    Prepare();
    DS->First();
    for (const auto &c : cases) {
        // The field type decides which empty value the null becomes.
        DS->Type = c.Type;
        R->EngineOptions()->ConvertNulls = true;
        const QVariant v = Calc(QStringLiteral("DS.\"N\""));
        EXPECT_EQ(v, c.Converted) << int(c.Type);
        // The type is checked as well as the value, so for example false and 0 cannot stand in for
        // each other.
        EXPECT_EQ(v.typeId(), c.Converted.typeId()) << int(c.Type);
        R->EngineOptions()->ConvertNulls = false;
        // With the option off, the null comes back unchanged.
        EXPECT_TRUE(frxIsNullValue(Calc(QStringLiteral("DS.\"N\"")))) << int(c.Type);
    }
    // A memo shows 0 for an empty number and nothing for an empty text.
    R->EngineOptions()->ConvertNulls = true;
    DS->Type = fftNumeric;
    EXPECT_EQ(Evaluate(QStringLiteral("[DS.\"N\"]")), "0");
    DS->Type = fftString;
    EXPECT_EQ(Evaluate(QStringLiteral("[DS.\"N\"]")), "");
}

TEST_F(ExpressionTest, SystemVariablesComeFromTheEngineAndThePreparedPagesInAnyLetterCase)
{
    Prepare();
    TfrxStandInEngine *e = Engine();
    // StartDate and StartTime are what Date and Time report; the checks convert the returned
    // QDateTime back into these numbers.
    e->StartDate = 45000;
    e->StartTime = 0.25;
    // The engine's total of 9 answers TotalPages#, while TotalPages counts the three prepared
    // pages.
    e->SetTotalPages(9);
    e->CurLine = 4;
    e->CurLineThrough = 12;
    // CopyName# is answered from the global variable CopyName0.
    frxSetGlobalVariable(QStringLiteral("CopyName0"), QStringLiteral("Copy"));
    TfrxCustomPreviewPages *pages = frxPreviewPagesOf(R.get());
    ASSERT_NE(pages, nullptr);
    // Three prepared pages are built from one source page; after ResetLogicalPageNumber, Page and
    // Page# both report 3 while the current page is the last one added.
    pages->Initialize();
    pages->AddSourcePage(Page);
    pages->BeginPass();
    for (int i = 0; i < 3; ++i)
        pages->AddPage(Page);
    pages->ResetLogicalPageNumber();

    const QVariant date = Calc(QStringLiteral("Date"));
    EXPECT_EQ(date.typeId(), QMetaType::QDateTime);
    EXPECT_EQ(frxQDateTimeToTDateTime(date.toDateTime()), 45000);
    EXPECT_EQ(frxQDateTimeToTDateTime(Calc(QStringLiteral("TIME")).toDateTime()), 0.25);
    const struct
    {
        const char *Name;
        QVariant Value;
    } cases[] = {{"page#", 3}, {"Page", 3},  {"TotalPages", 3},       {"TOTALPAGES#", 9},
                 {"Line", 4},  {"line#", 12}, {"CopyName#", "Copy"}};
    for (const auto &c : cases) {
        const QVariant v = Calc(QString::fromLatin1(c.Name));
        EXPECT_EQ(v, c.Value) << c.Name;
        // The type is checked too, so these numbers must come back as integers.
        EXPECT_EQ(v.typeId(), c.Value.typeId()) << c.Name;
    }
    // Moving to the first page changes Page and Page# to 1.
    pages->CurPage = 0;
    EXPECT_EQ(Calc(QStringLiteral("Page#")), 1);
    EXPECT_EQ(Calc(QStringLiteral("Page")), 1);
}

TEST_F(ExpressionTest, AReportVariableHoldsAnExpressionUnlessItsTextHasALineBreak)
{
    Prepare();
    TfrxVariables *v = R->Variables();
    // "2+3" is evaluated, so reading Sum gives 5 and not the text.
    v->SetValue(QStringLiteral("Sum"), QStringLiteral("2+3"));
    v->SetValue(QStringLiteral("Text"), QStringLiteral("'quoted'"));
    // Text holding a line break is returned as it stands, not evaluated.
    v->SetValue(QStringLiteral("Lines"), QStringLiteral("one\r\ntwo"));
    // A non-text value is returned as it is.
    v->SetValue(QStringLiteral("Number"), 7);
    // Twice refers to Sum, so reading it gives (2+3)*2 = 10.
    v->SetValue(QStringLiteral("Twice"), QStringLiteral("<Sum> * 2"));
    // A variable added with no value reads as null.
    v->Add()->Name = QStringLiteral("Unset");
    EXPECT_EQ(Calc(QStringLiteral("Sum")), 5);
    EXPECT_EQ(Calc(QStringLiteral("sum")), 5);
    EXPECT_EQ(Calc(QStringLiteral("Text")), "quoted");
    EXPECT_EQ(Calc(QStringLiteral("Lines")), "one\r\ntwo");
    EXPECT_EQ(Calc(QStringLiteral("Number")), 7);
    EXPECT_EQ(Calc(QStringLiteral("Twice")), 10);
    EXPECT_TRUE(frxIsNullValue(Calc(QStringLiteral("Unset"))));
    // The memo evaluates each bracket: [Sum] gives 5 and [<Twice> + 1] gives 10 + 1 = 11.
    EXPECT_EQ(Evaluate(QStringLiteral("Total: [Sum], [<Twice> + 1]")), "Total: 5, 11");
    EXPECT_TRUE(R->Errors().isEmpty()) << R->Errors().join(u'\n').toStdString();
}

// ---- The expression cache ---------------------------------------------------------------------

TEST_F(ExpressionTest, AnExpressionIsCompiledOnceAndEachNewOneGetsTheNextWrapperName)
{
    Prepare();
    TfrxExpressionCache &cache = Program()->ExpressionCache();
    EXPECT_EQ(Calc(QStringLiteral("1 + 1")), 2);
    // The same text again is served from the cache, so the count stays at 1.
    EXPECT_EQ(Calc(QStringLiteral("1 + 1")), 2);
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(Calc(QStringLiteral("2 * 3")), 6);
    EXPECT_EQ(cache.Count(), 2);
    // The second distinct expression was given index 1, hence the wrapper fr3f1.
    EXPECT_NE(CacheScript()->FindLocal(QStringLiteral("fr3f1")), nullptr);
    // Preparing the script again starts afresh.
    Prepare();
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(CacheScript()->FindLocal(QStringLiteral("fr3f0")), nullptr);
}

TEST_F(ExpressionTest, TheCacheKeysOnTheExactTextSoExpressionsDifferingInCaseStayApart)
{
    Prepare();
    EXPECT_EQ(Calc(QStringLiteral("'abc'")), "abc");
    EXPECT_EQ(Calc(QStringLiteral("'ABC'")), "ABC");
    // The memo's brackets hit the entries Calc created, so the count is still 2 and not 4.
    EXPECT_EQ(Evaluate(QStringLiteral("['abc'] ['ABC']")), "abc ABC");
    EXPECT_EQ(Program()->ExpressionCache().Count(), 2);
}

TEST_F(ExpressionTest, EachLanguageWrapsTheExpressionInItsOwnFunctionTemplate)
{
    const struct
    {
        const char *Language;
        const char *Wrapper;
        const char *Expr;
        QVariant Value;
    } cases[] = {
        {"PascalScript", "function fr3f0: Variant; begin Result := E end; begin end.", "(7 mod 4 = 3) and (1 <> 2)",
         true},
        {"C++Script", "Variant fr3f0() { return E; } {}", "(7 % 4 == 3) && (1 != 2)", true},
        {"BasicScript", "function fr3f0\r\nreturn E\r\nend function", "(7 Mod 4 = 3) And (1 <> 2)", true},
        {"JScript", "function fr3f0() { return E; }", "(7 % 4 == 3) && (1 != 2)", true},
        {"Unknown", "function fr3f0: Variant; begin Result := E end; begin end.", "7 mod 4", 3},
    };
    for (const auto &c : cases) {
        const QString lang = QString::fromLatin1(c.Language);
        // Index 0 gives the name fr3f0 in each template.
        EXPECT_EQ(TfrxExpressionCache::WrapperText(lang, 0, QStringLiteral("E")), QString::fromLatin1(c.Wrapper));
        if (lang == u"Unknown") {
            // The report's script fails to compile; its expressions still work, in Pascal.
            R->SetScriptLanguage(lang);
            EXPECT_FALSE(R->PrepareScript());
            R->ClearErrors();
        } else {
            Prepare(lang);
        }
        // For the unknown language, "7 mod 4" is compiled as Pascal and gives 3.
        EXPECT_EQ(Calc(QString::fromLatin1(c.Expr)), c.Value) << c.Language;
        EXPECT_NE(CacheScript()->FindLocal(QStringLiteral("fr3f0")), nullptr) << c.Language;
        EXPECT_TRUE(R->Errors().isEmpty()) << c.Language << ": " << R->Errors().join(u'\n').toStdString();
        R->ClearErrors();
    }
}

TEST_F(ExpressionTest, TextThatWouldCloseTheWrapperIsAnErrorInTheExpressionAndNeverRuns)
{
    const struct
    {
        const char *Language;
        const char *Expr;
    } cases[] = {
        {"PascalScript", "1 end; procedure Evil; begin Set('Injected', 1) end; function fr3f9: Variant; begin Result := 2"},
        {"C++Script", "1; } void Evil() { Set(\"Injected\", 1); } Variant g() { return 2"},
        {"BasicScript", "1\r\nend function\r\nsub Evil\r\nSet(\"Injected\", 1)\r\nend sub\r\nfunction g\r\nreturn 2"},
        {"JScript", "1; } function Evil() { Set(\"Injected\", 1); } function g() { return 2"},
    };
    for (const auto &c : cases) {
        Prepare(QString::fromLatin1(c.Language));
        // Errors from preparing are cleared so the single listed error can be matched against the
        // raised one.
        R->ClearErrors();
        const QString expr = QString::fromLatin1(c.Expr);
        const QString error = CalcError(expr);
        // The message begins with the whole expression text in quotes, followed by the compiler's
        // text.
        EXPECT_TRUE(error.startsWith(QStringLiteral("Error in expression '") + expr + QStringLiteral("': ")))
            << c.Language << ": " << error.toStdString();
        EXPECT_EQ(R->Errors(), QStringList{error}) << c.Language;
        // Evil must not exist in the cache's script, and the failed text must not be counted as a
        // cache entry.
        EXPECT_EQ(CacheScript()->Find(QStringLiteral("Evil")), nullptr) << c.Language;
        EXPECT_EQ(Program()->ExpressionCache().Count(), 0) << c.Language;
        // The failed text left nothing behind: the next expression is fr3f0.
        EXPECT_EQ(Calc(QStringLiteral("2")), 2) << c.Language;
        EXPECT_NE(CacheScript()->FindLocal(QStringLiteral("fr3f0")), nullptr) << c.Language;
        // Injected was never set, so the injected Set call never ran.
        EXPECT_EQ(R->Variables()->IndexOf(QStringLiteral("Injected")), -1) << c.Language;
    }
}

// ---- Errors -----------------------------------------------------------------------------------

TEST_F(ExpressionTest, AnErrorInAMemoNamesTheMemoAndGoesToTheReportsErrors)
{
    Prepare();
    QString raised;
    try {
        Evaluate(QStringLiteral("Total: [1 +]"));
    } catch (const EfrxError &e) {
        raised = e.Message();
    }
    EXPECT_TRUE(raised.startsWith(QStringLiteral("Memo1: Error in expression '1 +': "))) << raised.toStdString();
    // Something must follow the prefix, namely the compiler's message.
    EXPECT_GT(raised.size(), QStringLiteral("Memo1: Error in expression '1 +': ").size());
    // The error that was raised is also the one entry in the report's error list.
    EXPECT_EQ(R->Errors(), QStringList{raised});
    // The memo keeps its design text.
    EXPECT_EQ(Memo->Text(), QStringLiteral("Total: [1 +]\r\n"));

    R->ClearErrors();
    R->CurObject = QStringLiteral("Memo1");
    // A runtime error gets the memo prefix but not the "Error in expression" wording that a
    // compile error gets.
    EXPECT_EQ(CalcError(QStringLiteral("10 div 0")), "Memo1: Division by zero");
    // With no current object, the message carries no prefix.
    R->CurObject.clear();
    R->ClearErrors();
    const QString plain = CalcError(QStringLiteral("1 +"));
    EXPECT_TRUE(plain.startsWith(QStringLiteral("Error in expression '1 +': "))) << plain.toStdString();
    EXPECT_EQ(R->Errors(), QStringList{plain});
}

TEST_F(ExpressionTest, AnErrorInTheScriptsOwnCalcIsRaisedWithItsPrefixAndNotListed)
{
    Prepare();
    R->CurObject = QStringLiteral("Memo1");
    QString raised;
    try {
        // Calc called from the script wraps the message in its own prefix, and the memo name does
        // not appear even though CurObject is set.
        R->CalcFromScript(QStringLiteral("1 +"));
    } catch (const EfrxError &e) {
        raised = e.Message();
    }
    EXPECT_TRUE(raised.startsWith(QStringLiteral("Error in Calc expression:Error in expression '1 +': ")))
        << raised.toStdString();
    // That error is raised but not added to the report's list.
    EXPECT_TRUE(R->Errors().isEmpty());
}

TEST_F(ExpressionTest, DivisionByZeroIsIgnoredOnlyWhenTheReportSaysSo)
{
    Prepare();
    // A floating-point division by zero is raised by default.
    EXPECT_EQ(CalcError(QStringLiteral("1 / 0")), "Floating point division by zero");
    R->ClearErrors();
    R->EngineOptions()->IgnoreDevByZero = true;
    // With IgnoreDevByZero, the result is null and nothing is listed.
    EXPECT_TRUE(frxIsNullValue(Calc(QStringLiteral("1 / 0"))));
    EXPECT_TRUE(R->Errors().isEmpty());
    // Only that error: others still count.
    EXPECT_EQ(CalcError(QStringLiteral("1 div 0")), "Division by zero");
}

TEST_F(ExpressionTest, ANameInAngleBracketsThatNothingHasIsListedAndNull)
{
    Prepare();
    // An unknown name in angle brackets gives null and lists one "Unknown variable or datafield"
    // error.
    EXPECT_TRUE(frxIsNullValue(Calc(QStringLiteral("<Nowhere>"))));
    EXPECT_EQ(R->Errors(), QStringList{QStringLiteral("Unknown variable or datafield: Nowhere")});
    // The application's hook may answer it instead.
    R->ClearErrors();
    // The hook gets the name as its first parameter; its answer replaces the null and no error is
    // listed.
    frxFR2Events().OnGetScriptValue = [](const QVariantList &p, QVariant &v) { v = p.value(0).toString() + u'!'; };
    EXPECT_EQ(Calc(QStringLiteral("<Nowhere>")), "Nowhere!");
    EXPECT_TRUE(R->Errors().isEmpty());
}

// ---- Script functions -------------------------------------------------------------------------

TEST_F(ExpressionTest, IIFEvaluatesOnlyTheChosenBranch)
{
    QStringList touched;
    R->AddFunction(QStringLiteral("function Touch(Tag: String): String"));
    // The user-function event sees the function name upper-cased, and here it records each
    // argument it is called with.
    R->OnUserFunction = [&touched](const QString &Name, QList<QVariant> &Params) -> QVariant {
        EXPECT_EQ(Name, "TOUCH");
        touched << Params.value(0).toString();
        return Params.value(0);
    };
    Prepare();
    EXPECT_EQ(Calc(QStringLiteral("IIF(1 < 2, Touch('yes'), Touch('no'))")), "yes");
    // Only the branch that was chosen called Touch.
    EXPECT_EQ(touched, QStringList{QStringLiteral("yes")});
    touched.clear();
    EXPECT_EQ(Calc(QStringLiteral("IIF(1 > 2, Touch('yes'), Touch('no'))")), "no");
    EXPECT_EQ(touched, QStringList{QStringLiteral("no")});
    // Only the Boolean True chooses the first branch.
    EXPECT_EQ(Calc(QStringLiteral("IIF(1, 'a', 'b')")), "b");
    // An error inside leaves Null.
    EXPECT_TRUE(frxIsNullValue(Calc(QStringLiteral("IIF(True, 1 div 0, 2)"))));
}

TEST_F(ExpressionTest, AHostFunctionOfTheReportIsAnsweredByItsUserFunctionEvent)
{
    R->AddFunction(QStringLiteral("function Twice(X: Integer): Integer"), QStringLiteral("Mine"));
    R->OnUserFunction = [](const QString &Name, QList<QVariant> &Params) -> QVariant {
        // The name arrives upper-cased, so the check uses TWICE.
        return Name == u"TWICE" ? QVariant(Params.value(0).toInt() * 2) : QVariant();
    };
    Prepare();
    EXPECT_EQ(Calc(QStringLiteral("Twice(21)")), 42);
    R->OnUserFunction = nullptr;
    // With no event handler, the host function gives null.
    EXPECT_TRUE(frxIsNullValue(Calc(QStringLiteral("Twice(1)"))));
}

TEST_F(ExpressionTest, TheScriptSetsReportVariablesAndExpressionsSeeItsVariables)
{
    Prepare(QStringLiteral("PascalScript"),
            {QStringLiteral("var Counter: Integer;"), QStringLiteral("procedure Keep(V: Variant);"),
             QStringLiteral("begin"), QStringLiteral("  Set('Kept', V);"), QStringLiteral("end;"),
             QStringLiteral("procedure Bump(var N: Integer);"), QStringLiteral("begin"),
             QStringLiteral("  N := N + <Kept>;"), QStringLiteral("end;"),
             QStringLiteral("procedure Note(Sender: Variant);"), QStringLiteral("begin"),
             QStringLiteral("  Counter := Counter + 1;"), QStringLiteral("end;"), QStringLiteral("begin"),
             QStringLiteral("  Counter := 41;"), QStringLiteral("end.")});
    // The main block sets Counter to 41, and Execute runs it before the expressions read Counter.
    ASSERT_TRUE(R->Script()->HasMainStatements());
    R->Script()->Execute();
    // The expressions see the script's global Counter: 41 + 1 = 42.
    EXPECT_EQ(Calc(QStringLiteral("Counter + 1")), 42);
    EXPECT_EQ(Calc(QStringLiteral("Counter")), 41);

    QList<QVariant> args{5};
    // The true argument runs the event even though no engine is running; Keep uses Set to store 5
    // in the report variable Kept.
    R->DoParamEvent(QStringLiteral("Keep"), args, true);
    EXPECT_EQ(R->Variables()->Value(QStringLiteral("Kept")), 5);
    args = {1};
    // Bump's var parameter is written back into args: 1 + <Kept> = 1 + 5 = 6.
    R->DoParamEvent(QStringLiteral("Bump"), args, true);
    EXPECT_EQ(args.value(0), 6);
    // Note raises Counter from 41 to 42.
    R->DoNotifyEvent(Memo, QStringLiteral("Note"), true);
    EXPECT_EQ(Calc(QStringLiteral("Counter")), 42);
    // Events wait for a running engine unless told otherwise.
    R->DoNotifyEvent(Memo, QStringLiteral("Note"));
    EXPECT_EQ(Calc(QStringLiteral("Counter")), 42);
}

TEST_F(ExpressionTest, AMemoPublishesItsValueAndItselfToTheScript)
{
    Prepare(QStringLiteral("PascalScript"),
            {QStringLiteral("procedure Look(Sender: Variant);"), QStringLiteral("begin"),
             QStringLiteral("  Set('SeenValue', Value);"), QStringLiteral("  Set('SelfIsSender', Self = Sender);"),
             QStringLiteral("end;"), QStringLiteral("begin"), QStringLiteral("end.")});
    // Evaluating the memo leaves 42 as its value for the script to read.
    EXPECT_EQ(Evaluate(QStringLiteral("[40 + 2]")), "42");
    // Inside Look, Value is the memo's value and Self is the memo, the same object as Sender.
    R->DoNotifyEvent(Memo, QStringLiteral("Look"), true);
    EXPECT_EQ(R->Variables()->Value(QStringLiteral("SeenValue")), 42);
    EXPECT_EQ(R->Variables()->Value(QStringLiteral("SelfIsSender")), true);
}

// ---- Mended faults and hostile input ------------------------------------------------------------

TEST_F(ExpressionTest, AVariableThatNamesItselfIsAnUnknownNameAndNullNotAStackOverflow)
{
    Prepare();
    const struct
    {
        QList<std::pair<QString, QString>> Vars;
        QString Read;
        QString Error;
    } cases[] = {
        {{{QStringLiteral("V"), QStringLiteral("V")}}, QStringLiteral("V"), QStringLiteral("V")},
        {{{QStringLiteral("V"), QStringLiteral("<V> + 1")}}, QStringLiteral("V"), QStringLiteral("V")},
        {{{QStringLiteral("A"), QStringLiteral("<B>")}, {QStringLiteral("B"), QStringLiteral("<A>")}},
         QStringLiteral("A"),
         QStringLiteral("A")},
    };
    for (const auto &c : cases) {
        // Variables and errors are reset so each case sees only its own cycle and its own error.
        R->Variables()->Clear();
        R->ClearErrors();
        for (const auto &[name, value] : c.Vars)
            R->Variables()->SetValue(name, value);
        // The cycle ends with a null and exactly one unknown-name error, not endless recursion.
        EXPECT_TRUE(frxIsNullValue(Calc(c.Read))) << c.Read.toStdString();
        EXPECT_EQ(R->Errors(), QStringList{QStringLiteral("Unknown variable or datafield: ") + c.Error});
    }
}

TEST_F(ExpressionTest, AnUnterminatedBracketStaysLiteralTextWithNoCharacterLost)
{
    Prepare();
    // With no closing bracket, the text is kept as it stands, bracket included.
    EXPECT_EQ(Evaluate(QStringLiteral("Total: [abc")), "Total: [abc");
    // A complete bracket before an unclosed one is still evaluated.
    EXPECT_EQ(Evaluate(QStringLiteral("[1 + 1] and [abc")), "2 and [abc");
    EXPECT_TRUE(R->Errors().isEmpty());
}

TEST_F(ExpressionTest, BracketExtractionFollowsNestingQuotesAndTheGivenDelimiters)
{
    const struct
    {
        const char *Text;
        int Start;
        const char *Open, *Close;
        bool Found;
        const char *Expr;
        int End;
    } cases[] = {
        {"[a]", 0, "[", "]", true, "a", 2},
        {"x [a] y", 2, "[", "]", true, "a", 4},
        {"[a[b]c]", 0, "[", "]", true, "a[b]c", 6},
        {"['a]b']", 0, "[", "]", true, "'a]b'", 6},
        {"[\"it's ]\"]", 0, "[", "]", true, "\"it's ]\"", 9},
        {"[]", 0, "[", "]", true, "", 1},
        {"<%a%>", 0, "<%", "%>", true, "a", 4},
        {"|a|b|", 0, "|", "|", true, "a", 2},
        {"[abc", 0, "[", "]", false, "", 0},
        {"a[b]", 0, "[", "]", false, "", 0},
        {"[a'b]", 0, "[", "]", false, "", 0},
    };
    for (const auto &c : cases) {
        // Sentinel values show that a failed search clears expr and sets end back to Start.
        int end = -5;
        QString expr = QStringLiteral("junk");
        EXPECT_EQ(frxGetBrackedVariableW(QString::fromLatin1(c.Text), QString::fromLatin1(c.Open),
                                         QString::fromLatin1(c.Close), c.Start, end, expr),
                  c.Found)
            << c.Text;
        EXPECT_EQ(expr, QString::fromLatin1(c.Expr)) << c.Text;
        EXPECT_EQ(end, c.Found ? c.End : c.Start) << c.Text;
    }
}

TEST_F(ExpressionTest, HostileNestingEndsInAnErrorNotACrash)
{
    Prepare();
    // Parentheses far deeper than any report needs.
    const QString deep = QString(20000, u'(') + u'1' + QString(20000, u')');
    EXPECT_TRUE(CalcError(deep).startsWith(QStringLiteral("Error in expression '((("))) << CalcError(deep).left(200).toStdString();
    // An unclosed text of brackets is scanned in one go.
    int end = 0;
    QString expr;
    // 200000 unclosed openers must end in false.
    EXPECT_FALSE(frxGetBrackedVariableW(QString(200000, u'['), QStringLiteral("["), QStringLiteral("]"), 0, end, expr));

    // A long chain of variables, each naming the next, evaluated on a
    // thread with a small stack: the stack guard ends it with an error.
    const int n = 1500;
    for (int i = 0; i < n; ++i)
        R->Variables()->SetValue(QStringLiteral("V%1").arg(i), QStringLiteral("<V%1>").arg(i + 1));
    R->Variables()->SetValue(QStringLiteral("V%1").arg(n), QStringLiteral("1"));
    R->ClearErrors();
    QString error;
    // The lambda uses R and error by reference; error is read only after wait has confirmed that
    // the thread is done.
    std::unique_ptr<QThread> t(QThread::create([&] {
        try {
            R->Calc(QStringLiteral("V0"));
        } catch (const EfrxError &e) {
            error = e.Message();
        }
    }));
    // A 512 KiB stack makes the chain run into the stack guard.
    t->setStackSize(512 * 1024);
    t->start();
    // A 60-second limit keeps the test from blocking forever.
    ASSERT_TRUE(t->wait(60000));
    // The guard's message contains "Stack overflow", and the error is listed as well.
    EXPECT_TRUE(error.contains(QStringLiteral("Stack overflow"))) << error.toStdString();
    EXPECT_FALSE(R->Errors().isEmpty());
}

} // namespace
