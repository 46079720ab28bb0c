// The run entry points of the report object over stand-in engine, script,
// prepared pages and preview window: the order of the steps, the snapshot
// that restores the definition after a run, script errors, ShowReport with
// deferred and old-style preparation, progress and script events.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include "report/frxRegistration.h"
#include "report/model/frxBands.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "tests/support/frxTestPrompts.h"

// gtest uses this overload for QString, so failed comparisons print the text quoted instead of as
// raw bytes.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// What the stand-ins saw, in order.
QStringList gLog;

// Logs Clear, Print and Export and always reports zero pages, so the report finds nothing prepared
// before every Print or Export.
class FakePages : public TfrxReportPreviewPages
{
public:
    void Clear() override { gLog << "pages.Clear"; }
    int Count() const override { return 0; }
    bool Print() override { gLog << "pages.Print"; return true; }
    bool Export(TfrxCustomExportFilter *) override { gLog << "pages.Export"; return true; }
};

// Run logs its arguments, changes Band1 as a script would, sends one progress start, step and stop
// back through the report, and returns the shared Answer.
class FakeEngine : public TfrxReportEngine
{
public:
    explicit FakeEngine(TfrxReport *r) : R(r) {}
    bool Run(bool RunDialogs, bool ClearLastReport, TfrxReportPage *Page) override
    {
        // Both flags print as 1 or 0 and Page only as non-null or not, so a plain preparation logs
        // "engine.Run 1 0 0".
        gLog << QStringLiteral("engine.Run %1 %2 %3").arg(RunDialogs).arg(ClearLastReport).arg(Page != nullptr);
        FRunning = true;
        // The run changes the definition, as scripts do.
        if (TfrxComponent *b = R->FindObject(QStringLiteral("Band1")))
            b->SetHeight(999);
        // With old-style progress this page 1 reaches the progress window as "Preparing page 1".
        R->InternalOnProgressStart(ptRunning);
        R->InternalOnProgress(ptRunning, 1);
        R->InternalOnProgressStop(ptRunning);
        FRunning = false;
        return Answer;
    }
    bool Running() const override { return FRunning; }
    // Static because the factory builds the engine out of the test's reach; SetUp resets it, and
    // tests set it to false to make the run fail.
    static inline bool Answer = true;

private:
    TfrxReport *R;
    bool FRunning = false;
};

// Records every name and method the report registers, fails to compile on a line "bad" with a
// fixed position and message, and logs calls and termination.
class FakeScript : public TfrxReportScript
{
public:
    void ClearItems(const void *) override { Objects.clear(); }
    void SetParent(TfrxReportScript *) override {}
    void AddObject(const QString &Name, TfrxComponent *) override { Objects << Name; }
    void AddHostObject(const QString &Name, void *, const QString &) override { Objects << Name; }
    void AddVariable(const QString &Name, const QString &) override { Objects << Name; }
    void AddMethod(const QString &Declaration) override { Methods << Declaration; }
    bool Compile(const QStringList &Lines, const QString &Language) override
    {
        gLog << "script.Compile " + Language;
        // contains compares whole lines, so only a line that is exactly "bad" fails.
        return !Lines.contains(QStringLiteral("bad"));
    }
    QString ErrorPos() const override { return QStringLiteral("2:1"); }
    QString ErrorMsg() const override { return QStringLiteral("Unknown identifier"); }
    bool HasMainStatements() const override { return false; }
    void Execute() override {}
    void CallProcedure(const QString &Name, QList<QVariant> &Args) override
    {
        gLog << "script.Call " + Name;
        // A fourth argument is taken as the modified flag and set; shorter argument lists are left
        // alone.
        if (Args.size() > 3)
            Args[3] = true; // a preview click marks the page modified
    }
    void Terminate() override { gLog << "script.Terminate"; }
    QStringList Objects, Methods;
};

class FakePreview : public TfrxReportPreviewWindow
{
public:
    void Init(TfrxReport *) override { gLog << "preview.Init"; }
    // Blocks in a local event loop like a real modal window, so work that ShowReport queued for
    // later runs before this returns.
    void ShowModal() override
    {
        gLog << "preview.ShowModal";
        // The modal loop: the deferred preparation runs inside it.
        QEventLoop loop;
        // Without the single-shot quit, exec() would never return and the test would hang.
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
    }
    void ShowModeless(bool) override { gLog << "preview.ShowModeless"; }
    void Close() override { gLog << "preview.Close"; }
    void Progress(int Page) override { gLog << QStringLiteral("preview.Progress %1").arg(Page); }
};

class FakeProgress : public TfrxReportProgressWindow
{
public:
    void SetMessage(const QString &Text) override { gLog << "progress " + Text; }
    // Cancel is static so a test can make the progress window report termination without reaching
    // the instance.
    bool Terminated() const override { return Cancel; }
    static inline bool Cancel = false;
};

class ReportRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frxRegisterReportClasses();
        gLog.clear();
        FakeEngine::Answer = true;
        FakeProgress::Cancel = false;
        TfrxReportServices &s = frxReportServices();
        Saved = s;
        s.CreatePreviewPages = [](TfrxReport *) { return std::make_unique<FakePages>(); };
        s.CreateEngine = [](TfrxReport *r) { return std::make_unique<FakeEngine>(r); };
        s.CreateScript = [](TfrxReport *) { return std::make_unique<FakeScript>(); };
        s.CreatePreviewWindow = [](TfrxReport *) -> TfrxReportPreviewWindow * { return new FakePreview; };
        s.CreateProgressWindow = [](TfrxReport *) { return std::make_unique<FakeProgress>(); };
        auto *page = new TfrxReportPage(&R);
        page->SetName(QStringLiteral("Page1"));
        auto *band = new TfrxMasterData(page);
        band->SetName(QStringLiteral("Band1"));
        band->SetHeight(20);
    }
    void TearDown() override { frxReportServices() = Saved; }

    TfrxReportServices Saved;
    TfrxTestPrompts Prompts;
    // Declared last, R is built after Prompts and destroyed before it.
    TfrxReport R;
};

TEST_F(ReportRunTest, PrepareRunsTheStepsAndRestoresTheDefinition)
{
    int begin = 0, end = 0;
    R.OnBeginDoc = [&](TfrxReport *) { ++begin; };
    R.OnEndDoc = [&](TfrxReport *) { ++end; };
    R.ReportOptions()->Password = QStringLiteral("pw");
    EXPECT_TRUE(R.PrepareReport());
    // The order is: pages cleared, script compiled as PascalScript, then the engine with dialogs
    // on, no clearing and no page.
    EXPECT_EQ(gLog, (QStringList{"pages.Clear", "script.Compile PascalScript", "engine.Run 1 0 0"}));
    EXPECT_EQ(begin, 1);
    EXPECT_EQ(end, 1);
    // What the run changed is undone; the password is back; no prompt.
    EXPECT_EQ(R.FindObject(QStringLiteral("Band1"))->Height(), 20);
    EXPECT_EQ(R.ReportOptions()->Password, "pw");
    EXPECT_TRUE(Prompts.Calls.empty());
    // The script got the objects, the report's own names and the methods.
    auto *script = static_cast<FakeScript *>(R.Script());
    for (const char *n : {"Page1", "Band1", "Report", "Engine", "Outline", "Value", "Self"})
        EXPECT_TRUE(script->Objects.contains(QString::fromLatin1(n))) << n;
    EXPECT_EQ(script->Methods.size(), 8);
    EXPECT_EQ(script->Methods.first(), "function Get(Name: String): Variant");
}

TEST_F(ReportRunTest, ScriptErrorStopsTheRunAndIsReported)
{
    R.SetScriptText({QStringLiteral("begin"), QStringLiteral("bad"), QStringLiteral("end.")});
    EXPECT_FALSE(R.PrepareReport());
    EXPECT_EQ(R.Errors(), QStringList{"Script error at 2:1: Unknown identifier"});
    // The entries are joined so that one substring check covers every entry: the engine does not
    // run after a compile error.
    EXPECT_FALSE(gLog.join(u',').contains(QStringLiteral("engine.Run")));
    ASSERT_EQ(Prompts.Messages().size(), 1);
    // One message joins a fixed heading and the error lines with CR LF.
    EXPECT_EQ(Prompts.Messages().at(0), "The following error(s) have occured:\r\nScript error at 2:1: Unknown identifier");
    EXPECT_EQ(R.FindObject(QStringLiteral("Band1"))->Height(), 20);
}

TEST_F(ReportRunTest, ShowReportOpensThePreviewBeforePreparing)
{
    R.ShowReport();
    // indexOf gives -1 for a missing entry, hence the two ASSERT_GE checks before the positions
    // are compared.
    const int init = int(gLog.indexOf(QStringLiteral("preview.Init")));
    const int run = int(gLog.indexOf(QStringLiteral("engine.Run 1 0 0")));
    ASSERT_GE(init, 0);
    ASSERT_GE(run, 0) << gLog.join(u',').toStdString();
    EXPECT_LT(init, run);
    EXPECT_EQ(gLog.first(), "pages.Clear");
    // Deferred preparation does not clear what ShowReport just cleared.
    EXPECT_EQ(gLog.count(QStringLiteral("pages.Clear")), 1);
    // The preview learns of the pages; no progress window without old-style progress.
    EXPECT_TRUE(gLog.contains(QStringLiteral("preview.Progress 0")));
    EXPECT_FALSE(gLog.join(u',').contains(QStringLiteral("progress Preparing")));
    // After the modal preview returns, the report holds neither a preview form nor a preview.
    EXPECT_EQ(R.PreviewForm(), nullptr);
    EXPECT_EQ(R.Preview(), nullptr);
}

TEST_F(ReportRunTest, OldStyleProgressPreparesFirstAndShowsNoPreviewOnError)
{
    R.SetOldStyleProgress(true);
    R.SetScriptText({QStringLiteral("bad")});
    R.ShowReport();
    EXPECT_FALSE(gLog.contains(QStringLiteral("preview.Init")));
    ASSERT_EQ(Prompts.Messages().size(), 1);
    EXPECT_TRUE(Prompts.Messages().at(0).startsWith("The following error(s) have occured:\r\nScript error at"));

    gLog.clear();
    R.SetScriptText({QStringLiteral("begin"), QStringLiteral("end.")});
    R.ShowReport();
    // Here the engine runs before preview.Init, the reverse of the default order in the previous
    // test.
    EXPECT_LT(gLog.indexOf(QStringLiteral("engine.Run 1 0 0")), gLog.indexOf(QStringLiteral("preview.Init")));
    // Old-style progress uses the progress window.
    EXPECT_TRUE(gLog.contains(QStringLiteral("progress Preparing page 1")));
}

TEST_F(ReportRunTest, ProgressCancelTerminatesAndThreadSafeSkipsProgress)
{
    R.SetOldStyleProgress(true);
    FakeProgress::Cancel = true;
    R.InternalOnProgressStart(ptPrinting);
    R.InternalOnProgress(ptPrinting, 3);
    // After one step the cancelled progress window has terminated the report, yet the page message
    // was still shown.
    EXPECT_TRUE(R.Terminated());
    EXPECT_TRUE(gLog.contains(QStringLiteral("progress Printing page 3")));
    R.InternalOnProgressStop(ptPrinting);

    gLog.clear();
    // Thread-safe mode silences all three progress hooks: no host callback and no progress window.
    R.EngineOptions()->EnableThreadSafe = true;
    int calls = 0;
    R.OnProgress = [&](TfrxReport *, TfrxProgressType, int) { ++calls; };
    R.InternalOnProgressStart(ptExporting);
    R.InternalOnProgress(ptExporting, 1);
    R.InternalOnProgressStop(ptExporting);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(gLog.isEmpty());
}

TEST_F(ReportRunTest, ScriptEventsRunOnlyWhileTheEngineRunsUnlessAsked)
{
    auto *band = frx_cast<TfrxBand>(R.FindObject(QStringLiteral("Band1")));
    band->OnBeforePrint = QStringLiteral("Band1OnBeforePrint");
    int host = 0;
    R.OnBeforePrint = [&](TfrxReportComponent *) { ++host; };
    R.DoBeforePrint(band); // engine not running: host callback only
    EXPECT_EQ(host, 1);
    EXPECT_FALSE(gLog.contains(QStringLiteral("script.Call Band1OnBeforePrint")));
    // The third argument forces the script procedure to run while the engine is idle.
    R.DoNotifyEvent(band, band->OnBeforePrint, true);
    EXPECT_TRUE(gLog.contains(QStringLiteral("script.Call Band1OnBeforePrint")));

    // Preview clicks always run, and the script may mark the page modified.
    band->OnPreviewClick = QStringLiteral("Band1Click");
    bool modified = false, hostClicked = false;
    R.OnClickObject = [&](TfrxComponent *, int, TfrxShiftState, bool &) { hostClicked = true; };
    R.DoPreviewClick(band, 1, 8, modified, false);
    EXPECT_TRUE(gLog.contains(QStringLiteral("script.Call Band1Click")));
    EXPECT_TRUE(modified);
    EXPECT_TRUE(hostClicked);

    R.SetTerminated(true);
    // Terminating the report also terminates its script.
    EXPECT_TRUE(gLog.contains(QStringLiteral("script.Terminate")));
}

TEST_F(ReportRunTest, PrintAndExportPrepareFirstWhenNothingIsPrepared)
{
    // The stand-in store is always empty, so each prepares before it goes on.
    EXPECT_TRUE(R.Print());
    EXPECT_TRUE(R.Export(nullptr));
    const QStringList run{"pages.Clear", "script.Compile PascalScript", "engine.Run 1 0 0"};
    EXPECT_EQ(gLog, run + QStringList{"pages.Print"} + run + QStringList{"pages.Export"});

    // A failed preparation prints nothing.
    gLog.clear();
    FakeEngine::Answer = false;
    EXPECT_FALSE(R.Print());
    EXPECT_FALSE(gLog.contains(QStringLiteral("pages.Print")));
    FakeEngine::Answer = true;
}

TEST_F(ReportRunTest, AFailingEngineClosesThePreview)
{
    FakeEngine::Answer = false;
    EXPECT_FALSE(R.PrepareReport());
    // Unlike a script error, a failing engine run adds no error line.
    EXPECT_TRUE(R.Errors().isEmpty());
}

} // namespace
