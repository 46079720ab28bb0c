// The report object: defaults, Clear and option resets, copying of options,
// loading and saving (options kept across loads, version, data page,
// passwords, missing files, error list and reporting), inheritance and the
// run entry points without an engine.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/frxIniFile.h"
#include "platform/frxSettings.h"
#include "report/frxRegistration.h"
#include "report/model/frxBands.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/views/frxGraphicUtils.h"
#include "report/views/frxMemoView.h"
#include "tests/support/frxTestPrompts.h"

// Readable failure output for texts.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// XML declaration put in front of the hand-written report documents below, so the loader gets a
// complete UTF-8 XML file and not a bare element.
const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Fixture shared by every report test. gtest builds a new instance for each test, so each test
// gets its own empty temporary folder. It also gets helpers that save a report to bytes or load it
// from bytes without touching the disk, and helpers that read or write real files inside that
// folder.
class ReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registration comes before any load. The loader creates objects from class names found in
        // the XML, and a name it cannot resolve ends up as a "Cannot find class" error.
        frxRegisterReportClasses();
        // An ASSERT in SetUp stops the test when the temporary folder could not be made, so path()
        // never hands out names inside a folder that does not exist.
        ASSERT_TRUE(dir.isValid());
    }

    // Only joins the name onto the temporary folder. A name with a subfolder, such as
    // "sub/derived.fr3", works only after that subfolder has been created.
    QString path(const QString &name) const { return dir.filePath(name); }

    // Returns exactly what SaveToStream wrote into the in-memory buffer. When compressor or
    // encryptor hooks are installed, that includes their wrapping.
    static QByteArray save(TfrxReport &r)
    {
        QBuffer b;
        b.open(QIODevice::ReadWrite);
        r.SaveToStream(&b);
        return b.data();
    }

    // The buffer is read-only and starts at position 0. Load problems do not come back from this
    // helper; they show up in Errors(), in message boxes or as exceptions, depending on
    // NewSilentMode.
    static void load(TfrxReport &r, const QByteArray &bytes)
    {
        QBuffer b;
        b.setData(bytes);
        b.open(QIODevice::ReadOnly);
        r.LoadFromStream(&b);
    }

    // An ASSERT inside a void helper returns only from the helper. The failure is still recorded,
    // but the calling test keeps running.
    static void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Uses EXPECT rather than ASSERT so the helper can still return. When the open fails, readAll
    // gives an empty array.
    static QByteArray readFile(const QString &name)
    {
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    // A report with a data page, a report page with two bands (the first
    // naming the second as its child), variables, styles and a data source entry.
    static void build(TfrxReport &r)
    {
        // Each object is constructed with its parent as the argument, which attaches it to the
        // report tree, so FindObject can reach it later. No delete is done here.
        auto *page = new TfrxReportPage(&r);
        page->SetName(QStringLiteral("Page1"));
        page->SetOrientation(poLandscape);
        auto *title = new TfrxReportTitle(page);
        title->SetName(QStringLiteral("ReportTitle1"));
        title->SetHeight(30);
        auto *child = new TfrxChild(page);
        child->SetName(QStringLiteral("Child1"));
        child->SetTop(40);
        child->SetHeight(20);
        // The band refers to Child1 by object. The round-trip and inheritance tests check that
        // after a load this link points at the object found under the name "Child1".
        title->SetChild(child);
        TfrxVariable *v = r.Variables()->Add();
        v->Name = QStringLiteral("Total");
        // The value is an expression text with its own quotes. The inheritance test searches the
        // saved file for "'0'" to show that the inherited variable is not written again.
        v->Value = QStringLiteral("'0'");
        TfrxStyleItem *s = r.Styles()->Add();
        s->SetName(QStringLiteral("Heading"));
        s->Color = clNavy;
        s->Font()->SetName(QStringLiteral("Liberation Serif"));
        s->Font()->SetStyle(fsBoldBit);
        TfrxDataSetItem *d = r.DataSets()->Add();
        d->SetDataSetName(QStringLiteral("Customers"));
    }

    // A fresh QTemporaryDir for each test. It removes itself and everything written into it when
    // the fixture is destroyed.
    QTemporaryDir dir;
};

// ---- Defaults, Clear, Assign -----------------------------------------------------

TEST_F(ReportTest, CreationDefaults)
{
    TfrxReport r;
    // The version is fixed by the library and does not come from any file or setter.
    EXPECT_EQ(r.Version(), "5.1.1");
    EXPECT_EQ(r.IniFile(), "\\Software\\Velmora");
    EXPECT_TRUE(r.ShowProgress());
    EXPECT_TRUE(r.StoreInDFM());
    EXPECT_EQ(r.ScriptLanguage(), "PascalScript");
    // The default script is a three-line empty program body. Clear restores this same list.
    EXPECT_EQ(r.ScriptText(), (QStringList{"begin", "", "end."}));
    EXPECT_EQ(r.SysVariables(), (QStringList{"Date", "Time", "Page", "Page#", "TotalPages", "TotalPages#",
                                             "Line", "Line#", "CopyName#"}));
    EXPECT_TRUE(r.HasComponentStyle(csHandlesNestedProperties));
    EXPECT_EQ(r.PagesCount(), 0);
    // Compared with an unsigned literal because Buttons is unsigned.
    EXPECT_EQ(r.PreviewOptions()->Buttons, 4095u);
    EXPECT_EQ(r.PrintOptions()->Printer, "Default");
    EXPECT_EQ(r.EngineOptions()->MaxMemSize, 10);
    EXPECT_EQ(r.EngineOptions()->NewSilentMode, simMessageBoxes);
    // Only a lower bound is checked, because the creation date is taken from the clock when the
    // report is built.
    EXPECT_GT(r.ReportOptions()->CreateDate, 40000.0);
    // Setting the version has no effect.
    r.SetVersion(QStringLiteral("4.0"));
    EXPECT_EQ(r.Version(), "5.1.1");
}

TEST_F(ReportTest, OwnsTheTextLayoutOfItsMemos)
{
    // frxDrawText() gives one shared layout object. Each report must get a separate one, so text
    // laid out for one report cannot change another report's layout.
    const TfrxDrawText *shared = &frxDrawText();
    TfrxReport r, other;
    const TfrxDrawText *mine = &frxReportDrawText(&r);
    EXPECT_NE(mine, shared);
    // Two reports get two different layout objects, not one object per process. A null report
    // falls back to the shared instance.
    EXPECT_NE(&frxReportDrawText(&other), mine);
    // Objects outside any report use the shared one.
    EXPECT_EQ(&frxReportDrawText(nullptr), shared);
}

// Every option is first set away from its default. After Clear, each field then shows whether it
// was reset or kept. The option objects are reached through references taken before Clear, so the
// test also relies on Clear resetting those objects in place instead of replacing them.
TEST_F(ReportTest, ClearResetsWhatTheTablesSayAndKeepsTheRest)
{
    TfrxReport r;
    build(r);
    // This reference stays in use after r.Clear() further down.
    TfrxEngineOptions &e = *r.EngineOptions();
    e.ConvertNulls = false;
    e.DoublePass = true;
    e.IgnoreDevByZero = true;
    e.MaxMemSize = 99;
    e.PrintIfEmpty = false;
    e.NewSilentMode = simReThrow;
    e.TempDir = QStringLiteral("/tmp/x");
    e.UseFileCache = true;
    TfrxPreviewOptions &p = *r.PreviewOptions();
    p.OutlineExpand = false;
    p.OutlineVisible = true;
    p.OutlineWidth = 7;
    p.PagesInCache = 8;
    p.ThumbnailVisible = true;
    p.Modal = false;
    p.Zoom = 2.5;
    p.Buttons = 3;
    TfrxPrintOptions &pr = *r.PrintOptions();
    pr.Copies = 4;
    pr.Collate = false;
    pr.PageNumbers = QStringLiteral("1-3");
    pr.Printer = QStringLiteral("Office");
    pr.PrintMode = pmScale;
    pr.PrintOnSheet = 3;
    pr.PrintPages = ppOdd;
    pr.Reverse = true;
    pr.ShowDialog = false;
    TfrxReportOptions &o = *r.ReportOptions();
    o.Author = QStringLiteral("A");
    o.Compressed = true;
    o.ConnectionName = QStringLiteral("C");
    o.Description = {QStringLiteral("D")};
    o.InitString = QStringLiteral("I");
    o.Name = QStringLiteral("N");
    o.Password = QStringLiteral("P");
    o.PrevPassword = QStringLiteral("PP");
    o.VersionMajor = QStringLiteral("3");
    o.CreateDate = o.LastChange = 1.0;
    // The picture is given content here, so that IsEmpty() after Clear really shows a reset.
    o.Picture()->SetGraphic(QStringLiteral("TIcon"), QByteArray("x"));
    r.SetDotMatrixReport(true);
    r.SetDataSetName(QStringLiteral("Customers"));
    r.SetScriptLanguage(QStringLiteral("C++Script"));
    r.SetScriptText({QStringLiteral("x")});
    // Event handlers are stored as procedure names in plain strings.
    r.OnStartReport = QStringLiteral("S");
    r.OnReportPrint = QStringLiteral("RP");
    r.SetFileName(QStringLiteral("f.fr3"));
    r.SetIniFile(QStringLiteral("my.ini"));
    r.SetOldStyleProgress(true);
    r.SetShowProgress(false);
    r.SetStoreInDFM(false);

    // Clear also removes the pages, variables, styles and data set entries that build() added.
    r.Clear();

    EXPECT_EQ(r.PagesCount(), 0);
    EXPECT_EQ(r.Variables()->Count(), 0);
    EXPECT_EQ(r.Styles()->Count(), 0);
    EXPECT_EQ(r.DataSets()->Count(), 0);
    // engine: three reset, the rest kept
    EXPECT_TRUE(e.ConvertNulls);
    EXPECT_FALSE(e.DoublePass);
    EXPECT_FALSE(e.IgnoreDevByZero);
    EXPECT_EQ(e.MaxMemSize, 99);
    EXPECT_FALSE(e.PrintIfEmpty);
    EXPECT_EQ(e.NewSilentMode, simReThrow);
    EXPECT_EQ(e.TempDir, "/tmp/x");
    EXPECT_TRUE(e.UseFileCache);
    // preview: outline and cache values reset, the rest kept
    EXPECT_TRUE(p.OutlineExpand);
    EXPECT_FALSE(p.OutlineVisible);
    EXPECT_EQ(p.OutlineWidth, 120);
    EXPECT_EQ(p.PagesInCache, 50);
    EXPECT_FALSE(p.ThumbnailVisible);
    EXPECT_FALSE(p.Modal);
    EXPECT_EQ(p.Zoom, 2.5);
    EXPECT_EQ(p.Buttons, 3u);
    // print: everything reset
    EXPECT_EQ(pr.Copies, 1);
    EXPECT_TRUE(pr.Collate);
    EXPECT_EQ(pr.PageNumbers, "");
    EXPECT_EQ(pr.Printer, "Default");
    EXPECT_EQ(pr.PrintMode, pmDefault);
    EXPECT_EQ(pr.PrintOnSheet, 0);
    EXPECT_EQ(pr.PrintPages, ppAll);
    EXPECT_FALSE(pr.Reverse);
    EXPECT_TRUE(pr.ShowDialog);
    // report options: all reset (Info not set), dates now
    EXPECT_EQ(o.Author, "");
    EXPECT_FALSE(o.Compressed);
    EXPECT_EQ(o.ConnectionName, "");
    EXPECT_TRUE(o.Description.isEmpty());
    EXPECT_EQ(o.InitString, "");
    EXPECT_EQ(o.Name, "");
    EXPECT_EQ(o.Password, "");
    EXPECT_EQ(o.PrevPassword, "");
    EXPECT_EQ(o.VersionMajor, "");
    EXPECT_TRUE(o.Picture()->IsEmpty());
    EXPECT_GT(o.CreateDate, 40000.0);
    EXPECT_GT(o.LastChange, 40000.0);
    // report properties
    EXPECT_FALSE(r.DotMatrixReport());
    EXPECT_EQ(r.DataSetName(), "");
    EXPECT_EQ(r.ScriptLanguage(), "PascalScript");
    EXPECT_EQ(r.ScriptText(), (QStringList{"begin", "", "end."}));
    EXPECT_EQ(r.OnStartReport, "");
    EXPECT_EQ(r.OnReportPrint, ""); // a later definition must not run this one's procedure
    // kept
    EXPECT_EQ(r.FileName(), "f.fr3");
    EXPECT_EQ(r.IniFile(), "my.ini");
    EXPECT_TRUE(r.OldStyleProgress());
    EXPECT_FALSE(r.ShowProgress());
    EXPECT_FALSE(r.StoreInDFM());
}

// With Info set, Clear keeps Author, Description, VersionMinor and CreateDate. It still empties
// Name and Password.
TEST_F(ReportTest, ClearInInfoModeKeepsTheDescriptiveOptions)
{
    TfrxReport r;
    TfrxReportOptions &o = *r.ReportOptions();
    o.Info = true;
    o.Author = QStringLiteral("A");
    o.Description = {QStringLiteral("D")};
    o.VersionMinor = QStringLiteral("2");
    o.CreateDate = 5;
    o.Name = QStringLiteral("N");
    o.Password = QStringLiteral("P");
    r.Clear();
    EXPECT_EQ(o.Author, "A");
    EXPECT_EQ(o.Description, QStringList{"D"});
    EXPECT_EQ(o.VersionMinor, "2");
    EXPECT_EQ(o.CreateDate, 5);
    EXPECT_EQ(o.Name, "");
    EXPECT_EQ(o.Password, "");
}

// Each pair is set on the source and then assigned. A field set on the source but still at its
// default on the target is one that Assign does not copy.
TEST_F(ReportTest, AssignCopiesOnlyTheListedMembers)
{
    TfrxEngineOptions e1, e2;
    e1.ConvertNulls = false;
    e1.MaxMemSize = 3;
    e1.NewSilentMode = simSilent;
    e1.TempDir = QStringLiteral("t");
    e1.DestroyForms = false;
    e1.EnableThreadSafe = true;
    e1.UseGlobalDataSetList = false;
    // DestroyForms, EnableThreadSafe and UseGlobalDataSetList are set on e1 but, as the checks
    // below show, they keep e2's own values.
    e2.Assign(&e1);
    EXPECT_FALSE(e2.ConvertNulls);
    EXPECT_EQ(e2.MaxMemSize, 3);
    EXPECT_EQ(e2.NewSilentMode, simSilent);
    EXPECT_EQ(e2.TempDir, "t");
    EXPECT_TRUE(e2.DestroyForms);
    EXPECT_FALSE(e2.EnableThreadSafe);
    EXPECT_TRUE(e2.UseGlobalDataSetList);

    TfrxPreviewOptions p1, p2;
    p1.RTLPreview = true;
    p1.ZoomMode = zmPageWidth;
    p1.Modal = false;
    p2.Assign(&p1);
    EXPECT_TRUE(p2.RTLPreview);
    EXPECT_EQ(p2.ZoomMode, zmPageWidth);
    EXPECT_FALSE(p2.Modal);

    TfrxPrintOptions r1, r2;
    r1.Copies = 5;
    r1.SplicingLine = 9;
    r1.PagesOnSheet = 4;
    r1.SwapPageSize = true;
    r1.Duplex = dmVertical;
    r1.PrintToFileName = QStringLiteral("out.prn");
    // Copies and SplicingLine are copied. PagesOnSheet, SwapPageSize, Duplex and PrintToFileName
    // are not.
    r2.Assign(&r1);
    EXPECT_EQ(r2.Copies, 5);
    EXPECT_EQ(r2.SplicingLine, 9);
    EXPECT_EQ(r2.PagesOnSheet, 0);
    EXPECT_FALSE(r2.SwapPageSize);
    EXPECT_EQ(r2.Duplex, dmNone);
    EXPECT_EQ(r2.PrintToFileName, "");

    TfrxReportOptions o1, o2;
    o1.Author = QStringLiteral("A");
    o1.Password = QStringLiteral("P");
    o1.PrevPassword = QStringLiteral("PP");
    o1.HiddenPassword = QStringLiteral("H");
    o1.Info = true;
    o1.LastChange = 3;
    // Author, Password and LastChange are copied. PrevPassword, HiddenPassword and the Info flag
    // stay at o2's defaults.
    o2.Assign(&o1);
    EXPECT_EQ(o2.Author, "A");
    EXPECT_EQ(o2.Password, "P");
    EXPECT_EQ(o2.LastChange, 3);
    EXPECT_EQ(o2.PrevPassword, "");
    EXPECT_EQ(o2.HiddenPassword, "");
    EXPECT_FALSE(o2.Info);

    // From an object of another class nothing is copied.
    e2.Assign(&p1);
    EXPECT_EQ(e2.MaxMemSize, 3);
}

// The bool setter writes NewSilentMode: true gives simSilent and false gives simMessageBoxes.
// simReThrow reads back as not silent.
TEST_F(ReportTest, SilentModeIsAViewOfNewSilentMode)
{
    TfrxEngineOptions e;
    e.SetSilentMode(true);
    EXPECT_EQ(e.NewSilentMode, simSilent);
    e.NewSilentMode = simReThrow;
    EXPECT_FALSE(e.SilentMode());
    e.SetSilentMode(false);
    EXPECT_EQ(e.NewSilentMode, simMessageBoxes);
}

// ---- Loading and saving ----------------------------------------------------------

TEST_F(ReportTest, RoundTripKeepsPagesBandsAndSections)
{
    TfrxReport r;
    // simReThrow turns any load error into an exception, which fails the test instead of opening a
    // message box.
    r.EngineOptions()->NewSilentMode = simReThrow;
    build(r);
    // A non-ASCII author checks that UTF-8 text survives the XML write and read.
    r.ReportOptions()->Author = QStringLiteral("Автор");
    r.ReportOptions()->Description = {QStringLiteral("first"), QStringLiteral("second")};
    // The explicit length of 3 is needed because the literal starts with a zero byte; without it
    // the QByteArray would be empty. The zero byte checks that binary picture data is stored
    // safely.
    r.ReportOptions()->Picture()->SetGraphic(QStringLiteral("TIcon"), QByteArray("\x00\x01\x02", 3));
    r.SetScriptText({QStringLiteral("begin"), QStringLiteral("  ShowMessage('x');"), QStringLiteral("end.")});
    const QByteArray bytes = save(r);
    const QString text = QString::fromUtf8(bytes);
    EXPECT_TRUE(text.contains(QStringLiteral("<Datasets>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<Variables>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<Styles>")));
    EXPECT_TRUE(text.contains(QStringLiteral("Version=\"5.1.1\"")));
    EXPECT_FALSE(text.contains(QStringLiteral(" Name=\"\""))); // the root carries no name

    TfrxReport r2;
    r2.EngineOptions()->NewSilentMode = simReThrow;
    load(r2, bytes);
    // On failure, all error lines are joined into the test output.
    EXPECT_TRUE(r2.Errors().isEmpty()) << r2.Errors().join('\n').toStdString();
    // A data page was added in front of the report page.
    ASSERT_EQ(r2.PagesCount(), 2);
    // The data page is inserted at index 0, so the saved report page now sits at index 1.
    EXPECT_TRUE(r2.Pages(0)->InheritsFrom(TfrxDataPage::StaticClassInfo()));
    EXPECT_EQ(r2.Pages(0)->Name(), "Data");
    auto *page = frx_cast<TfrxReportPage>(r2.Pages(1));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Orientation(), poLandscape);
    auto *title = frx_cast<TfrxReportTitle>(r2.FindObject(QStringLiteral("ReportTitle1")));
    ASSERT_NE(title, nullptr);
    // After loading, the child link must resolve to the same object that lookup by name returns,
    // not to a copy or to null.
    EXPECT_EQ(title->Child(), r2.FindObject(QStringLiteral("Child1")));
    ASSERT_EQ(r2.Variables()->Count(), 1);
    EXPECT_EQ(r2.Variables()->Items(0)->Name, "Total");
    EXPECT_EQ(r2.Variables()->Items(0)->Value, "'0'");
    ASSERT_EQ(r2.Styles()->Count(), 1);
    EXPECT_EQ(r2.Styles()->Items(0)->Name(), "Heading");
    EXPECT_EQ(r2.Styles()->Items(0)->Color, clNavy);
    EXPECT_EQ(r2.Styles()->Items(0)->Font()->Name(), "Liberation Serif");
    EXPECT_EQ(r2.Styles()->Items(0)->Font()->Style(), fsBoldBit);
    ASSERT_EQ(r2.DataSets()->Count(), 1);
    EXPECT_EQ(r2.DataSets()->Items(0)->DataSetName(), "Customers");
    EXPECT_EQ(r2.ReportOptions()->Author, "Автор");
    EXPECT_EQ(r2.ReportOptions()->Description, (QStringList{"first", "second"}));
    // The picture's stored bytes are compared with the source report's, zero byte included.
    EXPECT_EQ(r2.ReportOptions()->Picture()->StoredData(), r.ReportOptions()->Picture()->StoredData());
    EXPECT_EQ(r2.ScriptText(), r.ScriptText());
    // Saving again and loading that gives the same bytes.
    TfrxReport r3;
    r3.EngineOptions()->NewSilentMode = simReThrow;
    load(r3, save(r2));
    // The comparison starts from r2, not r. The first save had no data page, while r2 gained one
    // on load, so only the second generation can be expected to match byte for byte. Converting to
    // std::string makes a failure print both texts.
    EXPECT_EQ(QString::fromUtf8(save(r3)).toStdString(), QString::fromUtf8(save(r2)).toStdString());
}

TEST_F(ReportTest, LoadKeepsOptionsThatFilesDoNotSet)
{
    TfrxReport src;
    src.PreviewOptions()->Modal = false;
    src.PreviewOptions()->Maximized = false;
    src.PreviewOptions()->OutlineVisible = true;
    src.PreviewOptions()->OutlineWidth = 200;
    src.EngineOptions()->ConvertNulls = false;
    src.EngineOptions()->DoublePass = true;
    src.EngineOptions()->MaxMemSize = 77;
    src.EngineOptions()->NewSilentMode = simSilent;
    src.SetOldStyleProgress(true);
    src.SetIniFile(QStringLiteral("other.ini"));
    const QByteArray bytes = save(src);
    // This confirms that Modal=False really is in the file. Modal reading true after the load then
    // proves the loader ignores that attribute, rather than the attribute never having been
    // written.
    ASSERT_TRUE(QString::fromUtf8(bytes).contains(QStringLiteral("PreviewOptions.Modal=\"False\"")));

    // A fresh report, so every option the file does not set shows its constructor default.
    TfrxReport r;
    load(r, bytes);
    // Not taken from the file:
    EXPECT_TRUE(r.PreviewOptions()->Modal);
    EXPECT_TRUE(r.PreviewOptions()->Maximized);
    EXPECT_EQ(r.EngineOptions()->MaxMemSize, 10);
    EXPECT_EQ(r.EngineOptions()->NewSilentMode, simMessageBoxes);
    EXPECT_FALSE(r.OldStyleProgress());
    EXPECT_EQ(r.IniFile(), "\\Software\\Velmora");
    // Taken from the file:
    EXPECT_TRUE(r.PreviewOptions()->OutlineVisible);
    EXPECT_EQ(r.PreviewOptions()->OutlineWidth, 200);
    EXPECT_FALSE(r.EngineOptions()->ConvertNulls);
    EXPECT_TRUE(r.EngineOptions()->DoublePass);
}

TEST_F(ReportTest, VersionStaysAndDataPageIsAdded)
{
    // The prompts object records every dialog raised while it exists. An empty Calls list means
    // the older file was loaded without asking anything.
    TfrxTestPrompts prompts;
    TfrxReport r;
    load(r, kHeader + "<TfrxReport Version=\"4.9.3\"><TfrxReportPage Name=\"Page1\"/></TfrxReport>");
    EXPECT_TRUE(prompts.Calls.empty());
    // The file's own version attribute is ignored. Both the in-memory version and the saved one
    // stay the library's own version.
    EXPECT_EQ(r.Version(), "5.1.1");
    ASSERT_EQ(r.PagesCount(), 2);
    EXPECT_EQ(r.Pages(0)->ClassName(), "TfrxDataPage");
    EXPECT_EQ(r.Pages(0)->Name(), "Data");
    EXPECT_EQ(r.Pages(1)->Name(), "Page1");
    EXPECT_TRUE(QString::fromUtf8(save(r)).contains(QStringLiteral("Version=\"5.1.1\"")));

    // Another object already called "Data": the page gets a generated name.
    TfrxReport r2;
    load(r2, kHeader + "<TfrxReport><TfrxReportPage Name=\"Data\"/></TfrxReport>");
    ASSERT_EQ(r2.PagesCount(), 2);
    EXPECT_EQ(r2.Pages(0)->ClassName(), "TfrxDataPage");
    // The page must still get a name, because the report page already holds "Data". The name is
    // generated, so the test only checks that it differs and is not empty.
    EXPECT_NE(r2.Pages(0)->Name(), "Data");
    EXPECT_FALSE(r2.Pages(0)->Name().isEmpty());
    EXPECT_EQ(r2.Pages(1)->Name(), "Data");
}

TEST_F(ReportTest, PasswordIsStoredLoweredByTenAndAskedForOnLoad)
{
    TfrxReport r;
    build(r);
    // SaveToStream writes the password in encoded form and then puts the plain text back.
    // PrevPassword takes the value that was saved.
    r.ReportOptions()->Password = QStringLiteral("secret");
    const QByteArray bytes = save(r);
    EXPECT_EQ(r.ReportOptions()->Password, "secret"); // restored after the write
    EXPECT_EQ(r.ReportOptions()->PrevPassword, "secret");
    // "secret" lowered by 10: i[Yh[j
    EXPECT_TRUE(QString::fromUtf8(bytes).contains(QStringLiteral("ReportOptions.Password=\"i[Yh[j\"")));
    // The free encode and decode functions are inverses of each other. The file holds the encoded
    // text.
    EXPECT_EQ(frxEncodePassword(QStringLiteral("secret")), "i[Yh[j");
    EXPECT_EQ(frxDecodePassword(QStringLiteral("i[Yh[j")), "secret");

    {   // the right password
        TfrxTestPrompts prompts;
        // One queued answer is enough. Exactly one password prompt is expected, and no error
        // message.
        prompts.QueuePassword(QStringLiteral("secret"));
        TfrxReport r2;
        load(r2, bytes);
        EXPECT_EQ(prompts.CallsOf(TfrxTestPrompts::TKind::Password).size(), 1u);
        EXPECT_TRUE(prompts.Messages().isEmpty());
        EXPECT_TRUE(r2.Errors().isEmpty());
        EXPECT_EQ(r2.ReportOptions()->Password, "secret");
        EXPECT_EQ(r2.ReportOptions()->PrevPassword, "secret");
        EXPECT_NE(r2.FindObject(QStringLiteral("ReportTitle1")), nullptr);
    }
    // A wrong guess and a cancelled prompt must end the same way: the report is left empty,
    // exactly one error line is recorded, one error box is shown, and the typed guess is not kept
    // as the password.
    for (bool cancel : {false, true}) {   // a wrong password, or none
        TfrxTestPrompts prompts;
        if (cancel)
            prompts.QueuePasswordCancel();
        else
            prompts.QueuePassword(QStringLiteral("guess"));
        TfrxReport r2;
        load(r2, bytes);
        EXPECT_EQ(r2.Errors(), QStringList{"Invalid password"});
        EXPECT_EQ(r2.PagesCount(), 0);
        EXPECT_EQ(r2.FindObject(QStringLiteral("ReportTitle1")), nullptr);
        EXPECT_EQ(r2.Variables()->Count(), 0);
        EXPECT_EQ(r2.ReportOptions()->Password, "");
        ASSERT_EQ(prompts.Messages().size(), 1);
        // The box text is a fixed header followed by each error line, separated by "\r\n".
        EXPECT_EQ(prompts.Messages().at(0), "The following error(s) have occured:\r\nInvalid password");
        // The error box comes after the password prompt, so it is the last recorded call.
        EXPECT_EQ(prompts.Calls.back().Caption, "Error");
        EXPECT_EQ(prompts.Calls.back().Icon, TfrxMsgIcon::Error);
    }
    {   // the host's hidden password opens it without a prompt
        TfrxTestPrompts prompts;
        TfrxReport r2;
        // A HiddenPassword set by the host before the load matches the stored password, so the
        // report opens with no prompt at all.
        r2.ReportOptions()->HiddenPassword = QStringLiteral("secret");
        load(r2, bytes);
        EXPECT_TRUE(prompts.Calls.empty());
        EXPECT_NE(r2.FindObject(QStringLiteral("ReportTitle1")), nullptr);
    }
}

TEST_F(ReportTest, PasswordsWithAnyPrintableCharacterSurviveTheRoundTrip)
{
    // Lowering by ten turns blanks, quotes and brackets into control
    // characters; the file must still carry them.
    for (const QString &pw : {QStringLiteral("a b(c)"), QStringLiteral("\"'&<>"), QStringLiteral("пароль 1"),
                              QStringLiteral("!#$%")}) {
        // The same password is queued as the prompt's answer, so the load succeeds only if the
        // stored text decodes back to exactly pw.
        TfrxTestPrompts prompts;
        prompts.QueuePassword(pw);
        TfrxReport r;
        r.ReportOptions()->Password = pw;
        TfrxReport r2;
        load(r2, save(r));
        EXPECT_EQ(r2.ReportOptions()->Password, pw) << pw.toStdString();
        EXPECT_TRUE(r2.Errors().isEmpty()) << pw.toStdString();
    }
}

TEST_F(ReportTest, MissingFile)
{
    TfrxTestPrompts prompts;
    TfrxReport r;
    build(r);
    r.SetFileName(QStringLiteral("old.fr3"));
    // Loading a missing file returns false with no dialog. It still clears the report's contents
    // and its file name.
    EXPECT_FALSE(r.LoadFromFile(path(QStringLiteral("none.fr3"))));
    EXPECT_EQ(r.PagesCount(), 0);
    EXPECT_EQ(r.FileName(), "");
    EXPECT_TRUE(prompts.Calls.empty());

    // The report is rebuilt so that clearing by the throwing variant can be seen. With the second
    // argument true, the missing file raises EfrxError instead of returning false.
    build(r);
    EXPECT_THROW(r.LoadFromFile(path(QStringLiteral("none.fr3")), true), EfrxError);
    EXPECT_EQ(r.PagesCount(), 0);
}

TEST_F(ReportTest, FilesRoundTripAtomically)
{
    TfrxReport r;
    build(r);
    const QString name = path(QStringLiteral("a.fr3"));
    // SaveToFile records the name it was given as the report's FileName, and LoadFromFile does the
    // same below.
    r.SaveToFile(name);
    EXPECT_EQ(r.FileName(), name);
    const QByteArray first = readFile(name);

    TfrxReport r2;
    EXPECT_TRUE(r2.LoadFromFile(name));
    EXPECT_EQ(r2.FileName(), name);
    EXPECT_NE(r2.FindObject(QStringLiteral("Child1")), nullptr);

    // A failing write leaves the old file as it was.
    frxSetAtomicWriteHook([](const QString &) { return false; });
    r.FindObject(QStringLiteral("Child1"))->SetHeight(99);
    EXPECT_THROW(r.SaveToFile(name), EfrxError);
    // The hook is global, so it is reset before the checks. This way a failing check cannot leave
    // later tests with a failing writer.
    frxSetAtomicWriteHook({});
    EXPECT_EQ(readFile(name), first);
    // Only a.fr3 is in the folder, so the failed write left no temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.fr3"});
}

TEST_F(ReportTest, ErrorLinesAreSortedUniqueAndReportedOnce)
{
    TfrxReport r;
    // AddError keeps the list sorted and drops repeats, so b, a, c, b gives a, b, c.
    r.AddError(QStringLiteral("b"));
    r.AddError(QStringLiteral("a"));
    r.AddError(QStringLiteral("c"));
    r.AddError(QStringLiteral("b"));
    EXPECT_EQ(r.Errors(), (QStringList{"a", "b", "c"}));

    TfrxTestPrompts prompts;
    // The earlier a, b, c lines are absent from the result below, so a load starts with an empty
    // error list. Two TfrxZed elements give a single line, and the unknown children do not stop
    // page P from being created.
    load(r, kHeader + "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxZed Name=\"z1\"/><TfrxYak Name=\"y\"/>"
            "<TfrxZed Name=\"z2\"/></TfrxReportPage></TfrxReport>");
    EXPECT_EQ(r.Errors(), (QStringList{"Cannot find class TfrxYak", "Cannot find class TfrxZed"}));
    // All errors of one load are shown in a single message box.
    ASSERT_EQ(prompts.Messages().size(), 1);
    EXPECT_EQ(prompts.Messages().at(0),
              "The following error(s) have occured:\r\nCannot find class TfrxYak\r\nCannot find class TfrxZed");
    EXPECT_EQ(r.FindObject(QStringLiteral("P"))->ClassName(), "TfrxReportPage");
}

TEST_F(ReportTest, ErrorReportingFollowsNewSilentMode)
{
    const QByteArray bad = kHeader + "<TfrxReport><TfrxNope/></TfrxReport>";
    {
        TfrxTestPrompts prompts;
        TfrxReport r;
        // simSilent records the error and shows nothing.
        r.EngineOptions()->NewSilentMode = simSilent;
        load(r, bad);
        EXPECT_TRUE(prompts.Calls.empty());
        EXPECT_EQ(r.Errors(), QStringList{"Cannot find class TfrxNope"});
    }
    {
        TfrxTestPrompts prompts;
        TfrxReport r;
        r.EngineOptions()->NewSilentMode = simReThrow;
        try {
            // simReThrow throws instead of showing a box. The exception carries the same header
            // and lines a box would show.
            load(r, bad);
            // Reached only when load returned normally. It records a failure because an exception
            // was expected.
            ADD_FAILURE() << "no exception";
        } catch (const EfrxError &e) {
            EXPECT_EQ(e.Message(), "The following error(s) have occured:\r\nCannot find class TfrxNope");
        }
        EXPECT_TRUE(prompts.Calls.empty());
        // the silent mode is the one the report had, not one from the file
        EXPECT_EQ(r.EngineOptions()->NewSilentMode, simReThrow);
    }
    {   // malformed XML: the XML layer's message, what was read stays
        TfrxTestPrompts prompts;
        TfrxReport r;
        r.EngineOptions()->NewSilentMode = simSilent;
        // Truncated XML gives exactly one error line, with no dialog in silent mode.
        load(r, kHeader + "<TfrxReport><TfrxReportPage Name=\"P\"");
        EXPECT_EQ(r.Errors().size(), 1);
        EXPECT_TRUE(prompts.Calls.empty());
    }
}

TEST_F(ReportTest, RunEntryPointsReportAMissingEngine)
{
    // A program that did not install the engine library (nor the preview
    // window above it).
    struct TNoEngine
    {
        // Copies the whole services table. The destructor puts it back even when a check leaves
        // the test early, so later tests still have an engine.
        TfrxReportServices Saved = frxReportServices();
        TNoEngine()
        {
            frxReportServices().CreateEngine = nullptr;
            frxReportServices().CreatePreviewWindow = nullptr;
        }
        ~TNoEngine() { frxReportServices() = Saved; }
    } noEngine;
    TfrxTestPrompts prompts;
    TfrxReport r;
    build(r);
    // Data set entries are removed, so the missing engine is the only error this first run can
    // report.
    r.DataSets()->Clear();
    EXPECT_FALSE(r.PrepareReport());
    EXPECT_EQ(r.Errors(), QStringList{"The report engine is not available"});
    ASSERT_EQ(prompts.Messages().size(), 1);
    EXPECT_EQ(prompts.Messages().at(0), "The following error(s) have occured:\r\nThe report engine is not available");

    // Clearing the recorded prompts means the count below covers only what ShowReport raised.
    prompts.Clear();
    r.ShowReport();
    ASSERT_EQ(prompts.Messages().size(), 1);
    EXPECT_TRUE(prompts.Messages().at(0).startsWith("The following error(s) have occured:"));
    EXPECT_FALSE(r.Print());
    EXPECT_FALSE(r.Export(nullptr));

    // Data sources that do not exist are listed first and stop the run.
    r.DataSets()->Add()->SetDataSetName(QStringLiteral("Orders"));
    // Silent mode keeps this run from showing a box. Errors holds only the data set line: the
    // engine line from the earlier run is gone, and the engine is not reached once a data set is
    // missing.
    r.EngineOptions()->NewSilentMode = simSilent;
    EXPECT_FALSE(r.PrepareReport());
    EXPECT_EQ(r.Errors(), QStringList{"Dataset \"Orders\" does not exist"});
}

// ---- Inheritance ----------------------------------------------------------------------

TEST_F(ReportTest, InheritedReportWritesOnlyDifferences)
{
    TfrxTestPrompts prompts;
    const QString base = path(QStringLiteral("base.fr3"));
    {
        TfrxReport b;
        build(b);
        // The base report is saved inside its own scope, so it is written and destroyed before the
        // derived report reads it.
        b.SaveToFile(base);
    }
    TfrxReport d;
    // FileName is set before ParentReport because the relative ancestor name "base.fr3" is
    // resolved against the derived report's folder.
    d.SetFileName(path(QStringLiteral("derived.fr3")));
    d.SetParentReport(QStringLiteral("base.fr3"));
    EXPECT_TRUE(d.Errors().isEmpty());
    ASSERT_NE(d.ParentReportObject(), nullptr);
    EXPECT_TRUE(d.IsAncestor());
    TfrxComponent *title = d.FindObject(QStringLiteral("ReportTitle1"));
    ASSERT_NE(title, nullptr);
    // Objects that come from the ancestor carry the ancestor flag, which decides what gets written
    // as a difference.
    EXPECT_TRUE(title->IsAncestor());
    // The ancestor copy's report pages get the custom paper code.
    auto *ancPage = frx_cast<TfrxReportPage>(d.ParentReportObject()->FindObject(QStringLiteral("Page1")));
    ASSERT_NE(ancPage, nullptr);
    EXPECT_EQ(ancPage->PaperSize(), 256);

    // One inherited band is changed and one new band is added. The saved file should hold the
    // changed height under an inherited element and the new footer as a full element.
    title->SetHeight(55);
    auto *extra = new TfrxPageFooter(d.FindObject(QStringLiteral("Page1")));
    extra->SetName(QStringLiteral("PageFooter1"));
    extra->SetHeight(12);
    d.SaveToFile(path(QStringLiteral("derived.fr3")));
    const QString text = QString::fromUtf8(readFile(path(QStringLiteral("derived.fr3"))));

    // Inherited objects are written as "inherited" elements naming the object, followed only by
    // the attributes that differ. Child1, which is unchanged, carries its name alone.
    EXPECT_TRUE(text.contains(QStringLiteral("<inherited ParentReport=\"base.fr3\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<inherited Name=\"Page1\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("<inherited Name=\"ReportTitle1\" Height=\"55\"/>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<inherited Name=\"Child1\"/>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<TfrxPageFooter Name=\"PageFooter1\"")));
    EXPECT_FALSE(text.contains(QStringLiteral("PaperWidth"))); // unchanged page attributes are not repeated
    // The inherited variable is matched by its inherited name and not rewritten.
    EXPECT_FALSE(text.contains(QStringLiteral("'0'")));

    TfrxReport d2;
    // Loading rebuilds the report from base.fr3 and then applies the differences. The changed
    // height, the ancestor flags and the child link must all come back.
    EXPECT_TRUE(d2.LoadFromFile(path(QStringLiteral("derived.fr3"))));
    EXPECT_TRUE(d2.Errors().isEmpty()) << d2.Errors().join('\n').toStdString();
    EXPECT_EQ(d2.ParentReport(), "base.fr3");
    EXPECT_EQ(d2.FileName(), path(QStringLiteral("derived.fr3")));
    ASSERT_NE(d2.FindObject(QStringLiteral("ReportTitle1")), nullptr);
    EXPECT_EQ(d2.FindObject(QStringLiteral("ReportTitle1"))->Height(), 55);
    EXPECT_TRUE(d2.FindObject(QStringLiteral("ReportTitle1"))->IsAncestor());
    ASSERT_NE(d2.FindObject(QStringLiteral("PageFooter1")), nullptr);
    EXPECT_FALSE(d2.FindObject(QStringLiteral("PageFooter1"))->IsAncestor());
    // The inherited variable and style appear once each, so applying the differences does not
    // duplicate them.
    EXPECT_EQ(d2.Variables()->Count(), 1);
    EXPECT_EQ(d2.Styles()->Count(), 1);
    EXPECT_EQ(frx_cast<TfrxBand>(d2.FindObject(QStringLiteral("ReportTitle1")))->Child(),
              d2.FindObject(QStringLiteral("Child1")));

    // Emptying ParentReport drops the ancestor and every ancestor flag.
    d2.SetParentReport(QString());
    EXPECT_EQ(d2.ParentReportObject(), nullptr);
    EXPECT_FALSE(d2.FindObject(QStringLiteral("ReportTitle1"))->IsAncestor());
}

TEST_F(ReportTest, AReportThatIsItsOwnAncestorIsRefused)
{
    TfrxTestPrompts prompts;
    // Each file names the other as its ancestor, so following the chain would loop back to a.fr3.
    writeFile(path(QStringLiteral("a.fr3")), kHeader + "<TfrxReport ParentReport=\"b.fr3\"/>");
    writeFile(path(QStringLiteral("b.fr3")), kHeader + "<TfrxReport ParentReport=\"a.fr3\"/>");
    TfrxReport r;
    r.EngineOptions()->NewSilentMode = simSilent;
    r.LoadFromFile(path(QStringLiteral("a.fr3")));
    // Returning from the load is the whole check. Silent mode keeps any error from opening a box.
    SUCCEED(); // no endless recursion
}

TEST_F(ReportTest, AncestorLinksAreStoredRelativeAndAMissingAncestorIsAnError)
{
    TfrxTestPrompts prompts;
    QDir(dir.path()).mkpath(QStringLiteral("sub"));
    {
        TfrxReport b;
        build(b);
        b.SaveToFile(path(QStringLiteral("base.fr3")));
    }
    TfrxReport d;
    // An absolute ancestor path is accepted when set.
    d.SetParentReport(path(QStringLiteral("base.fr3"))); // absolute
    ASSERT_NE(d.ParentReportObject(), nullptr);
    d.SaveToFile(path(QStringLiteral("sub/derived.fr3")));
    // Saving rewrites the link relative to the saved file's folder. base.fr3, seen from
    // sub/derived.fr3, becomes "../base.fr3", both in memory and in the file.
    EXPECT_EQ(d.ParentReport(), "../base.fr3");
    EXPECT_TRUE(QString::fromUtf8(readFile(path(QStringLiteral("sub/derived.fr3"))))
                    .contains(QStringLiteral("ParentReport=\"../base.fr3\"")));
    TfrxReport d2;
    // On load, the relative link is resolved from the sub folder, so the ancestor's Child1 is
    // found.
    EXPECT_TRUE(d2.LoadFromFile(path(QStringLiteral("sub/derived.fr3"))));
    EXPECT_NE(d2.FindObject(QStringLiteral("Child1")), nullptr);

    TfrxReport lost;
    lost.EngineOptions()->NewSilentMode = simSilent;
    lost.SetFileName(path(QStringLiteral("x.fr3")));
    // The ancestor is missing. The given name is kept as it was, no ancestor object is made,
    // exactly one error line is recorded, and the report's own file name is not changed.
    lost.SetParentReport(QStringLiteral("nowhere.fr3"));
    EXPECT_EQ(lost.ParentReportObject(), nullptr);
    EXPECT_EQ(lost.ParentReport(), "nowhere.fr3");
    EXPECT_EQ(lost.Errors(), QStringList{"Cannot find the ancestor report \"nowhere.fr3\""});
    EXPECT_EQ(lost.FileName(), path(QStringLiteral("x.fr3")));
}

// Each test in this fixture starts with template.fr3 on disk. It holds the build() contents plus a
// one-line script body, so tests can see how scripts and clashing names are merged.
class InheritFromTemplateTest : public ReportTest
{
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        TfrxReport t;
        build(t);
        t.SetScriptText({QStringLiteral("begin"), QStringLiteral("  T;"), QStringLiteral("end.")});
        t.SaveToFile(path(QStringLiteral("template.fr3")));
    }

    // A report of its own: a page named like the template's, with a title band
    // named like the template's one and a band of its own child.
    void own(TfrxReport &r)
    {
        auto *page = new TfrxReportPage(&r);
        page->SetName(QStringLiteral("Page1"));
        auto *title = new TfrxReportTitle(page);
        title->SetName(QStringLiteral("ReportTitle1"));
        auto *child = new TfrxChild(page);
        child->SetName(QStringLiteral("OwnChild"));
        title->SetChild(child);
        r.SetScriptText({QStringLiteral("begin"), QStringLiteral("  Own;"), QStringLiteral("end.")});
        r.SetFileName(path(QStringLiteral("own.fr3")));
    }

    // A member, so prompts are captured for the whole test and the answers queued in it reach
    // InheritFromTemplate.
    TfrxTestPrompts prompts;
};

TEST_F(InheritFromTemplateTest, DeleteDropsObjectsTheTemplateHas)
{
    TfrxReport r;
    own(r);
    ASSERT_TRUE(r.InheritFromTemplate(path(QStringLiteral("template.fr3")), imDelete));
    // The ancestor link is stored relative to own.fr3's folder. Both files sit in the temporary
    // folder, so only the bare file name remains.
    EXPECT_EQ(r.ParentReport(), "template.fr3");
    // Page1 existed in the template: dropped with its contents; the template's objects stay.
    EXPECT_EQ(r.FindObject(QStringLiteral("OwnChild")), nullptr);
    ASSERT_NE(r.FindObject(QStringLiteral("ReportTitle1")), nullptr);
    EXPECT_TRUE(r.FindObject(QStringLiteral("ReportTitle1"))->IsAncestor());
    // The report's own script comes first. The template's script follows, wrapped in PascalScript
    // comment braces and marked by a banner line, so it does not run twice.
    EXPECT_EQ(r.ScriptText(), (QStringList{"begin", "  Own;", "end.", "{", "**********Script from parent report**********",
                                           "begin", "  T;", "end.", "}"}));
    // Inheriting does not change the report's own file name.
    EXPECT_EQ(r.FileName(), path(QStringLiteral("own.fr3")));
}

TEST_F(InheritFromTemplateTest, RenameKeepsObjectsUnderNewNamesWithReferencesFollowing)
{
    TfrxReport r;
    own(r);
    // With imRename, the report's clashing objects stay but get new names. References between them
    // still point at the same objects.
    ASSERT_TRUE(r.InheritFromTemplate(path(QStringLiteral("template.fr3")), imRename));
    // The template's objects and the report's own, renamed.
    TfrxComponent *ownChild = r.FindObject(QStringLiteral("OwnChild"));
    ASSERT_NE(ownChild, nullptr);
    EXPECT_FALSE(ownChild->IsAncestor());
    TfrxComponent *ownPage = ownChild->Parent();
    EXPECT_NE(ownPage->Name(), "Page1");
    EXPECT_FALSE(ownPage->IsAncestor());
    TfrxBand *ownTitle = nullptr;
    // The own title's new name is not known, so it is found by class on the own page.
    for (TfrxComponent *c : ownPage->Objects())
        if (c->InheritsFrom(u"TfrxReportTitle"))
            ownTitle = static_cast<TfrxBand *>(c);
    ASSERT_NE(ownTitle, nullptr);
    EXPECT_NE(ownTitle->Name(), "ReportTitle1");
    EXPECT_EQ(ownTitle->Child(), ownChild);
    auto *tmplTitle = frx_cast<TfrxBand>(r.FindObject(QStringLiteral("ReportTitle1")));
    ASSERT_NE(tmplTitle, nullptr);
    EXPECT_EQ(tmplTitle->Child(), r.FindObject(QStringLiteral("Child1")));
}

TEST_F(InheritFromTemplateTest, DefaultAsksAndCancelLeavesTheReportUnchanged)
{
    TfrxReport r;
    own(r);
    // A save and reload adds the data page. The "before" bytes then describe a report as it comes
    // from a file, so the unchanged comparison holds.
    load(r, save(r)); // as read from a file: with its data page
    const QByteArray before = save(r);
    // Cancel at the question returns false and leaves the report byte for byte as it was, with no
    // ancestor link.
    prompts.QueueButton(mbCancel);
    EXPECT_FALSE(r.InheritFromTemplate(path(QStringLiteral("template.fr3")), imDefault));
    EXPECT_EQ(prompts.Messages().size(), 1);
    EXPECT_EQ(r.ParentReport(), "");
    EXPECT_EQ(QString::fromUtf8(save(r)).toStdString(), QString::fromUtf8(before).toStdString());

    // Answering No drops the clashing objects, as imDelete does.
    prompts.QueueButton(mbNo); // drop
    EXPECT_TRUE(r.InheritFromTemplate(path(QStringLiteral("template.fr3")), imDefault));
    EXPECT_EQ(r.FindObject(QStringLiteral("OwnChild")), nullptr);
}

TEST_F(InheritFromTemplateTest, CommentBracketsByLanguageAndSameFileRefused)
{
    // The template's script is wrapped in the comment brackets of the report's language. With a
    // one-line own script "x", the list reads "x", the opening bracket, then the template lines,
    // and ends with the closing bracket.
    const struct { const char *lang, *open, *close; } cases[] = {
        {"C++Script", "/*", "*/"}, {"JScript", "/*", "*/"}, {"BasicScript", "/\\", "/\\"}};
    for (const auto &c : cases) {
        TfrxReport r;
        r.SetScriptLanguage(QString::fromLatin1(c.lang));
        r.SetScriptText({QStringLiteral("x")});
        ASSERT_TRUE(r.InheritFromTemplate(path(QStringLiteral("template.fr3")), imDelete));
        // Inheriting does not replace the report's script language with the template's.
        EXPECT_EQ(r.ScriptLanguage(), c.lang);
        EXPECT_EQ(r.ScriptText().value(1), c.open);
        EXPECT_EQ(r.ScriptText().last(), c.close);
    }
    TfrxReport r;
    // Once loaded from the template itself, the report refuses to inherit from that same file, and
    // the call returns false.
    r.LoadFromFile(path(QStringLiteral("template.fr3")));
    EXPECT_FALSE(r.InheritFromTemplate(path(QStringLiteral("template.fr3")), imDelete));
}

// ---- Settings store ---------------------------------------------------------------------

TEST_F(ReportTest, SettingsStoreMapsRegistryKeysUnderTheUserFolder)
{
    // The settings root points into the temporary folder, so these writes cannot touch the user's
    // real settings.
    frxSetSettingsRoot(dir.path());
    TfrxReport r;
    {
        // The default backslash key turns into folders under the root, with ".ini" added. The
        // store is destroyed at the end of the block. A second store made afterwards must still
        // read the value, so the value reached the file.
        std::unique_ptr<TfrxSettingsStore> s = r.GetIniFile();
        EXPECT_EQ(s->FileName(), dir.path() + "/Software/Velmora.ini");
        EXPECT_TRUE(s->WriteInteger(QStringLiteral("Form.TfrxDesignerForm"), QStringLiteral("Units"), 2));
    }
    EXPECT_EQ(r.GetIniFile()->ReadInteger(QStringLiteral("Form.TfrxDesignerForm"), QStringLiteral("Units"), 0), 2);
    // A key never leaves the settings folder.
    EXPECT_EQ(frxSettingsFileName(QStringLiteral("\\Software\\..\\..\\etc\\passwd")),
              dir.path() + "/Software/etc/passwd.ini");
    // Any other name is an INI file of that name.
    r.SetIniFile(path(QStringLiteral("prefs.ini")));
    EXPECT_TRUE(r.GetIniFile()->WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v")));
    // The plain INI reader finds the value, so the store writes an ordinary INI file.
    EXPECT_EQ(frxGetPrivateProfileString(QStringLiteral("S"), QStringLiteral("K"), QString(), path(QStringLiteral("prefs.ini"))), "v");
    // An empty root is set before the test ends. GetApplicationFolder() must always end with a
    // slash, so callers can append file names directly.
    frxSetSettingsRoot(QString());
    EXPECT_TRUE(r.GetApplicationFolder().endsWith('/'));
}

} // namespace

namespace {

// ---- Compression and encryption hooks ------------------------------------------------------

// A stand-in encryptor: "ENC:" + the key + ":" + the bytes reversed.
class ReverseCrypter : public TfrxCustomCrypter
{
public:
    // Serves both sides. The report writes plain bytes into Buf before Crypt, and reads plain
    // bytes from Buf after Decrypt.
    QIODevice *Stream() override { return &Buf; }
    bool Decrypt(QIODevice *Source, const QByteArray &Key) override
    {
        const QByteArray all = Source->readAll();
        // Data without the "ENC:" prefix is refused with false.
        if (!all.startsWith("ENC:"))
            return false;
        const QByteArray head = "ENC:" + Key + ":";
        // With a matching key only the header is stripped. Otherwise only "ENC:" goes, so the key
        // text is reversed together with the body. For example, "ENC:x:garbage" read with another
        // key gives "egabrag:x", which is no report.
        QByteArray body = all.startsWith(head) ? all.mid(head.size()) : all.mid(4);
        std::reverse(body.begin(), body.end());
        // QBuffer::setData does nothing while the buffer is open, so it is closed first. It is
        // then reopened read-only at position 0 for the reader.
        Buf.close();
        Buf.setData(body);
        Buf.open(QIODevice::ReadOnly);
        return true;
    }
    void Crypt(QIODevice *Dest, const QByteArray &Key) override
    {
        QByteArray body = Buf.data();
        std::reverse(body.begin(), body.end());
        // The layout is "ENC:", then the key, a colon, and the reversed plain bytes.
        Dest->write("ENC:" + Key + ":" + body);
    }
    QBuffer Buf;
    // Opened read-write at construction, so the report can write into Stream() before Crypt is
    // called.
    ReverseCrypter() { Buf.open(QIODevice::ReadWrite); }
};

// A stand-in compressor: "Z" + the bytes.
class PrefixCompressor : public TfrxCustomCompressor
{
public:
    // Opened at construction for the same reason as the encryptor's buffer.
    PrefixCompressor() { Buf.open(QIODevice::ReadWrite); }
    QIODevice *Stream() override { return &Buf; }
    // Only the leading 'Z' is removed. The rest is handed on unchanged, which here is the
    // encryptor's output.
    bool Decompress(QIODevice *Source) override
    {
        const QByteArray all = Source->readAll();
        if (!all.startsWith('Z'))
            return false;
        Buf.close();
        Buf.setData(all.mid(1));
        Buf.open(QIODevice::ReadOnly);
        return true;
    }
    // Writes a single 'Z' in front of whatever the report or the encryptor put into Buf.
    void Compress(QIODevice *Dest) override { Dest->write("Z" + Buf.data()); }
    QBuffer Buf;
};

TEST_F(ReportTest, EncryptorAndCompressorHooksWrapTheStream)
{
    // The previous factories are kept and put back at the end. The block holds only EXPECT checks,
    // so the restore always runs.
    TfrxCrypterFactory prevC = frxSetCrypterClass([] { return std::make_unique<ReverseCrypter>(); });
    TfrxCompressorFactory prevZ = frxSetCompressorClass([] { return std::make_unique<PrefixCompressor>(); });
    {
        TfrxTestPrompts prompts;
        TfrxReport r;
        build(r);
        r.ReportOptions()->Compressed = true;
        r.ReportOptions()->Password = QStringLiteral("key");
        const QByteArray bytes = save(r);
        // The compressor wraps the encrypted bytes. Its "Z" comes first, then "ENC:key:", which
        // makes 1 + 4 + 4 = 9 prefix bytes before the reversed document.
        EXPECT_TRUE(bytes.startsWith("ZENC:key:"));
        // With an encryptor the password is stored as it is.
        QByteArray plain = bytes.mid(9);
        std::reverse(plain.begin(), plain.end());
        EXPECT_TRUE(plain.contains("ReportOptions.Password=\"key\""));

        TfrxReport r2;
        // The hidden password serves as the decryption key, so the load needs no prompt.
        r2.ReportOptions()->HiddenPassword = QStringLiteral("key");
        load(r2, bytes);
        EXPECT_TRUE(r2.Errors().isEmpty()) << r2.Errors().join('\n').toStdString();
        EXPECT_NE(r2.FindObject(QStringLiteral("Child1")), nullptr);
        EXPECT_EQ(r2.ReportOptions()->Password, "key");
        EXPECT_TRUE(prompts.Calls.empty());

        // Decrypted bytes that are no report: the wrong key.
        TfrxReport r3;
        r3.EngineOptions()->NewSilentMode = simSilent;
        load(r3, "ZENC:x:garbage");
        EXPECT_EQ(r3.Errors(), QStringList{"Invalid password"});
    }
    // Both hooks are restored, so later tests save and load plain XML again.
    frxSetCrypterClass(prevC);
    frxSetCompressorClass(prevZ);
}

} // namespace
