// The two built-in layouts: report settings, pages, and every text object's
// geometry, font, alignment and text as the program's tables give them; the
// window owns both and writes the entered data into the certificate.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <gtest/gtest.h>

#include "app/layouts.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/views/frxMemoView.h"
#include "report/views/frxPictureView.h"
#include "tests/app/app_fixture.h"
#include "tests/app/test_preview.h"

// Lets Google Test print a QString in a failed expectation as quoted UTF-8 text. It is declared at
// global scope, beside QString itself, so the framework's lookup for that type finds it.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// One expected text object: its name, bounds, font style letters, alignment and single line of
// text. checkMemos compares rows to the page's objects by position, so a table's order must match
// the stored order.
struct TMemoRow
{
    const char *Name;
    double Left, Top, Width, Height;
    const char *Style; // "I", "U", "IU" or ""
    // True expects centred text; false expects left-aligned text.
    bool Center;
    // The line without the CR LF that the object's Text adds after it.
    QString Text;
};

// A blank of n underscores, as the template prints in place of each field. For example, under(66)
// is Memo1's 66-character line.
QString under(int n)
{
    return QString(n, u'_');
}

// Shared by both tables, because the heading text is the same in the certificate and the template.
const QString kGibdd = QStringLiteral("Государственной инспекцией безопасности дорожного движения");

const std::vector<TMemoRow> &certificateRows()
{
    // Built once on first call and kept for the program's life, so the returned reference stays
    // valid in every test.
    static const std::vector<TMemoRow> rows = {
        {"Memo1", 11.33859, 40.4409448818898, 325.03958, 15.11811024, "IU", true, QStringLiteral("мемо 1")},
        {"Memo2", 49.1338582677165, 86.92913386, 60.47248, 15.11811024, "IU", true, QStringLiteral("мемо 2")},
        {"Memo3", 143.622047244094, 86.92913386, 173.85838, 15.11811024, "IU", true, QStringLiteral("мемо 3")},
        {"Memo4", 75.5905511811024, 113.38582677, 234.33086, 15.11811024, "U", false, QStringLiteral("4444")},
        {"Memo5", 3.779527559055118, 139.84251969, 143.62214, 15.11811024, "IU", true, QStringLiteral("мемо 5")},
        {"Memo6", 199.31509, 139.84251969, 132.28355, 15.11811024, "IU", true, QStringLiteral("06")},
        {"Memo7", 11.33859, 15.11812, 325.03958, 18.89765, "", true, kGibdd},
        {"Memo8", 11.33859, 64.2519685, 325.03958, 18.89765, "", false, QStringLiteral("выдано водительское удостоверение")},
        {"Memo9", 11.33859, 86.9291338582677, 45.35436, 18.89765, "", false, QStringLiteral("серии")},
        {"Memo10", 128.50393701, 86.92913386, 22.67718, 18.89765, "", false, QStringLiteral("№")},
        {"Memo11", 11.33859, 113.385826771654, 71.81107, 18.89765, "", false, QStringLiteral("категории")},
        {"Memo_date", 219.21274, 192.755905511811, 113.3859, 15.11811024, "IU", true, QStringLiteral("дата")},
        {"Memo26", 11.33859, 151.181102362205, 71.81107, 18.89765, "", true, QStringLiteral("должность")},
        {"Memo27", 105.82684, 151.181102362205, 71.81107, 18.89765, "", true, QStringLiteral("подпись")},
        {"Memo28", 207.87415, 151.181102362205, 120.94496, 18.89765, "", false, QStringLiteral("Фамилия, инициалы")},
        {"Memo30", 49.13389, 230.55133, 249.44898, 15.11811024, "I", true, QStringLiteral("Дополнительные сведения")},
    };
    return rows;
}

const std::vector<TMemoRow> &templateRows()
{
    // The template's fields are underscore blanks. Memo6 and Memo16 sit last because checkMemos
    // compares by position and the page stores them last. Memo_date spells out the printed date
    // frame.
    static const std::vector<TMemoRow> rows = {
        {"Memo1", 11.33859, 40.57483, 313.70099, 15.11811024, "I", true, under(66)},
        {"Memo2", 41.57483, 86.92913386, 75.5906, 15.11811024, "I", true, under(17)},
        {"Memo3", 143.62214, 86.92913386, 173.85838, 15.11811024, "I", true, under(56)},
        {"Memo4", 73.81107, 113.38582677, 238.11039, 15.11811024, "", true, under(73)},
        {"Memo5", 3.77953, 139.8425196850394, 90.70872, 18.89764024, "I", true, under(35)},
        {"Memo7", 11.33859, 15.11812, 328.81911, 18.89765, "", true, kGibdd},
        {"Memo8", 11.33859, 64.25201, 325.03958, 18.89765, "", false, QStringLiteral("выдано водительское удостоверение")},
        {"Memo9", 11.33859, 86.92919, 34.01577, 18.89765, "", false, QStringLiteral("серии")},
        {"Memo10", 128.50402, 86.92913385826772, 22.67718, 18.89765, "", false, QStringLiteral("№")},
        {"Memo11", 11.33859, 113.3859, 71.81107, 18.89765, "", false, QStringLiteral("категории")},
        {"Memo12", 15.11812, 151.1812, 71.81107, 18.89765, "", true, QStringLiteral("должность")},
        {"Memo13", 109.60637, 151.1812, 71.81107, 18.89765, "", true, QStringLiteral("подпись")},
        {"Memo14", 211.65368, 151.1812, 120.94496, 18.89765, "", false, QStringLiteral("Фамилия, инициалы")},
        {"Memo_date", 147.40167, 192.75603, 185.19697, 15.11811024, "I", true,
         QStringLiteral("«") + under(6) + QStringLiteral("»") + under(17) + QStringLiteral("201") + under(2) +
             QStringLiteral(" г.")},
        {"Memo15", 45.35436, 230.55133, 249.44898, 15.11811024, "I", true, QStringLiteral("Дополнительные сведения")},
        {"Memo6", 102.26778, 139.8425196850394, 90.70872, 18.89764024, "I", true, under(35)},
        {"Memo16", 204.09462, 139.8425196850394, 124.72449, 18.89764024, "I", true, under(35)},
    };
    return rows;
}

// Checks the report-wide settings that both layouts share. Only the last-change stamp differs, so
// it is passed in. An ASSERT_ failure here leaves only this helper, and the calling test goes on
// to checkMemos.
void checkSettings(TfrxReport &r, double lastChange)
{
    // If the list is not empty, any load error is printed one per line.
    EXPECT_TRUE(r.Errors().isEmpty()) << r.Errors().join(u'\n').toStdString();
    EXPECT_EQ(r.Version(), "5.1.1");
    EXPECT_FALSE(r.DotMatrixReport());
    EXPECT_EQ(r.IniFile(), "\\Software\\Velmora");
    EXPECT_EQ(r.PreviewOptions()->Buttons, 4095u);
    EXPECT_EQ(r.PreviewOptions()->Zoom, 1.0);
    EXPECT_EQ(r.PrintOptions()->Printer, "Default");
    EXPECT_EQ(r.PrintOptions()->PrintOnSheet, 0);
    EXPECT_NEAR(r.ReportOptions()->CreateDate, 41982.6347830324, 1e-9);
    EXPECT_NEAR(r.ReportOptions()->LastChange, lastChange, 1e-9);
    EXPECT_EQ(r.ReportOptions()->Description,
              QStringList{QStringLiteral("Модуль для печати бланков о профессии водителя")});
    EXPECT_EQ(r.ReportOptions()->VersionMajor, "1");
    EXPECT_EQ(r.ReportOptions()->VersionMinor, "0");
    EXPECT_EQ(r.ScriptLanguage(), "PascalScript");
    EXPECT_EQ(r.ScriptText(), (QStringList{"begin", "", "end."}));
    EXPECT_EQ(r.DataSets()->Count(), 0);
    EXPECT_EQ(r.Variables()->Count(), 0);
    EXPECT_EQ(r.Styles()->Count(), 0);
    // The picture: an icon of 64 x 64 with alpha.
    EXPECT_EQ(r.ReportOptions()->Picture()->GraphicClass(), "TIcon");
    const QImage icon = r.ReportOptions()->Picture()->Image();
    EXPECT_EQ(icon.size(), QSize(64, 64));
    EXPECT_TRUE(icon.hasAlphaChannel());

    // Page 0 is the data page and page 1 the printed page. checkMemos reads objects from Pages(1)
    // alone.
    ASSERT_EQ(r.PagesCount(), 2);
    auto *data = frx_cast<TfrxDataPage>(r.Pages(0));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Name(), "Data");
    EXPECT_EQ(data->Width(), 1000);
    EXPECT_EQ(data->Height(), 1000);
    // The data page holds no objects at all.
    EXPECT_TRUE(data->Objects().isEmpty());
    auto *page = frx_cast<TfrxReportPage>(r.Pages(1));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Name(), "Page1");
    EXPECT_EQ(page->Orientation(), poLandscape);
    EXPECT_EQ(page->PaperWidth(), 210);
    EXPECT_EQ(page->PaperHeight(), 148);
    EXPECT_EQ(page->PaperSize(), 11);
    EXPECT_EQ(page->LeftMargin(), 10);
    EXPECT_EQ(page->RightMargin(), 10);
    EXPECT_EQ(page->TopMargin(), 10);
    EXPECT_EQ(page->BottomMargin(), 10);
    // The page font. Each text object has its own font, checked in checkMemos, since none of them
    // uses the parent font.
    EXPECT_EQ(page->Font()->Name(), "Times New Roman");
    EXPECT_EQ(page->Font()->Height(), -11);
    EXPECT_EQ(page->Font()->Color(), clBlack);
    EXPECT_EQ(page->Font()->Style(), 0);
    EXPECT_EQ(page->Font()->Charset(), 0);
}

// Coordinates as written; after a save (15 significant digits) within `tol`.
void checkMemos(TfrxReport &r, const std::vector<TMemoRow> &rows, double tol = 0)
{
    TfrxComponent *page = r.Pages(1);
    ASSERT_NE(page, nullptr);
    // An exact count: an object added to or dropped from the layout fails here, before any row is
    // compared.
    ASSERT_EQ(page->Objects().size(), qsizetype(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const TMemoRow &row = rows[i];
        // Names the row in every failure below.
        SCOPED_TRACE(row.Name);
        // Objects are matched by index, not by name, so a reordered layout fails even when every
        // geometry is right.
        auto *m = frx_cast<TfrxMemoView>(page->Objects().at(qsizetype(i)));
        ASSERT_NE(m, nullptr); // a text object, in stored order
        EXPECT_EQ(m->Name(), row.Name);
        // With tol 0, the coordinates must equal the table's doubles exactly as parsed from the
        // layout file. An example is Top 40.4409448818898 of the certificate's Memo1.
        if (tol == 0)
            EXPECT_EQ(m->Left(), row.Left);
        else
            EXPECT_NEAR(m->Left(), row.Left, tol);
        if (tol == 0)
            EXPECT_EQ(m->Top(), row.Top);
        else
            EXPECT_NEAR(m->Top(), row.Top, tol);
        if (tol == 0)
            EXPECT_EQ(m->Width(), row.Width);
        else
            EXPECT_NEAR(m->Width(), row.Width, tol);
        if (tol == 0)
            EXPECT_EQ(m->Height(), row.Height);
        else
            EXPECT_NEAR(m->Height(), row.Height, tol);
        // Each object carries its own font rather than the page's.
        EXPECT_FALSE(m->ParentFont());
        EXPECT_EQ(m->Font()->Name(), "Times New Roman");
        EXPECT_EQ(m->Font()->Height(), -11);
        EXPECT_EQ(m->Font()->Size(), 8);
        EXPECT_EQ(m->Font()->Color(), clBlack);
        EXPECT_EQ(m->Font()->Charset(), 204);
        // The style letters map to flags: "IU" expects italic and underline, and "" expects
        // neither. Bold is never expected.
        const QString style = QString::fromLatin1(row.Style);
        EXPECT_EQ(m->Font()->HasStyle(fsItalic), style.contains(u'I'));
        EXPECT_EQ(m->Font()->HasStyle(fsUnderline), style.contains(u'U'));
        EXPECT_FALSE(m->Font()->HasStyle(fsBold));
        EXPECT_EQ(m->HAlign(), row.Center ? haCenter : haLeft);
        // There is one memo line, so Text is that line plus a trailing CR LF. For example, "мемо
        // 1" reads back as "мемо 1" followed by CR LF.
        EXPECT_EQ(m->Memo().Count(), 1);
        EXPECT_EQ(m->Text(), row.Text + QStringLiteral("\r\n")); // one line
        // Every object allows expressions and wraps words.
        EXPECT_TRUE(m->AllowExpressions());
        EXPECT_TRUE(m->WordWrap());
    }
}

TEST(Layouts, CertificateLayoutAsItsTableGivesIt)
{
    // The second argument becomes the report's name, checked next. The loaded report keeps no file
    // name.
    std::unique_ptr<TfrxReport> r = frxLoadLayout(frxCertificateLayoutPath, QStringLiteral("frxReport1"));
    EXPECT_EQ(r->Name(), "frxReport1");
    EXPECT_EQ(r->FileName(), "");
    // 42164.60854431713 is the certificate's last-change stamp; the template passes its own value.
    checkSettings(*r, 42164.60854431713);
    checkMemos(*r, certificateRows());
}

TEST(Layouts, TemplateLayoutAsItsTableGivesIt)
{
    std::unique_ptr<TfrxReport> r = frxLoadLayout(frxTemplateLayoutPath, QStringLiteral("frxReport_shablon"));
    checkSettings(*r, 42164.58191719907);
    checkMemos(*r, templateRows());
    // The date line: «, 6 underscores, », 17 underscores, 201, 2 underscores, " г."
    auto *date = frx_cast<TfrxMemoView>(r->FindObject(QStringLiteral("Memo_date")));
    ASSERT_NE(date, nullptr);
    // The composed line has 1 + 6 + 1 + 17 + 3 + 2 + 3 = 33 characters. Adding 2 for the trailing
    // CR LF gives 35.
    EXPECT_EQ(date->Text().size(), 1 + 6 + 1 + 17 + 3 + 2 + 3 + 2);
}

TEST(Layouts, ObjectsAreFoundByNameIgnoringCase)
{
    std::unique_ptr<TfrxReport> r = frxLoadLayout(frxCertificateLayoutPath, QStringLiteral("frxReport1"));
    // Lookup ignores case: "memo_date" returns the object whose stored name is "Memo_date".
    TfrxComponent *date = r->FindObject(QStringLiteral("memo_date"));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->Name(), "Memo_date");
    // The six fields and the date that the window fills all resolve to text objects, even when the
    // name is given in capitals.
    for (const char *n : {"Memo1", "Memo2", "Memo3", "Memo4", "Memo5", "Memo6", "MEMO_DATE"})
        EXPECT_NE(frx_cast<TfrxMemoView>(r->FindObject(QString::fromLatin1(n))), nullptr) << n;
}

TEST(Layouts, SavingALayoutAgainLosesNothing)
{
    std::unique_ptr<TfrxReport> r = frxLoadLayout(frxCertificateLayoutPath, QStringLiteral("frxReport1"));
    // An in-memory buffer, opened for both writing and reading, holds the saved report.
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    r->SaveToStream(&b);
    TfrxReport r2;
    r2.EngineOptions()->NewSilentMode = simReThrow;
    // Writing leaves the position at the end of the buffer. Without this rewind, the load would
    // read nothing.
    b.seek(0);
    r2.LoadFromStream(&b);
    // The reloaded report must pass the same checks as the file it came from.
    checkSettings(r2, 42164.60854431713);
    // Coordinates such as 40.4409448818898 may change in their last digits through the save, hence
    // the 1e-9 tolerance.
    checkMemos(r2, certificateRows(), 1e-9);
}

// A report file with memos and a picture object keeps them through a save and a load.
TEST(Layouts, ReportWithMemosAndPicturesRoundTrips)
{
    frxRegisterLayoutClasses();
    TfrxReport r;
    r.EngineOptions()->NewSilentMode = simReThrow;
    // Each object is created with its parent and is not deleted here. The page is given r, and the
    // memo and picture are given the page.
    auto *page = new TfrxReportPage(&r);
    page->SetName(QStringLiteral("Page1"));
    auto *memo = new TfrxMemoView(page);
    memo->SetName(QStringLiteral("Memo1"));
    // Left 10, top 20, width 100, height 18; the top is checked after the reload.
    memo->SetBounds(10, 20, 100, 18);
    // The bracketed expression is kept as typed. The round trip compares the raw text, not a
    // computed value.
    memo->SetText(QStringLiteral("Итого: [Total]"));
    memo->SetHAlign(haCenter);
    auto *pic = new TfrxPictureView(page);
    pic->SetName(QStringLiteral("Picture1"));
    pic->SetBounds(0, 40, 64, 64);
    // An icon file from the source tree supplies the picture bytes that are compared after the
    // reload.
    QFile ico(QStringLiteral(FRX_SOURCE_DIR "/app/layouts/report.ico"));
    ASSERT_TRUE(ico.open(QIODevice::ReadOnly));
    pic->LoadPictureFromBytes(ico.readAll());
    // Stops the test if the bytes gave no picture, since an empty picture would round-trip without
    // proving anything.
    ASSERT_FALSE(pic->Picture().IsEmpty());
    // The value is stored with its own quotes and must come back unchanged.
    r.Variables()->SetValue(QStringLiteral("Total"), QStringLiteral("'5'"));
    r.Styles()->Add()->SetName(QStringLiteral("Bold"));

    QBuffer b;
    b.open(QIODevice::ReadWrite);
    r.SaveToStream(&b);
    TfrxReport r2;
    r2.EngineOptions()->NewSilentMode = simReThrow;
    b.seek(0);
    r2.LoadFromStream(&b);
    auto *memo2 = frx_cast<TfrxMemoView>(r2.FindObject(QStringLiteral("Memo1")));
    ASSERT_NE(memo2, nullptr);
    EXPECT_EQ(memo2->Text(), "Итого: [Total]\r\n");
    EXPECT_EQ(memo2->HAlign(), haCenter);
    EXPECT_EQ(memo2->Top(), 20);
    auto *pic2 = frx_cast<TfrxPictureView>(r2.FindObject(QStringLiteral("Picture1")));
    ASSERT_NE(pic2, nullptr);
    EXPECT_EQ(pic2->Picture().Width(), 64);
    // The loaded picture must hold exactly the bytes that were loaded into the original.
    EXPECT_EQ(pic2->Picture().Bytes(), pic->Picture().Bytes());
    EXPECT_EQ(r2.Variables()->Value(QStringLiteral("Total")), "'5'");
    // Style lookup ignores case: "bold" finds the style named "Bold".
    EXPECT_NE(r2.Styles()->Find(QStringLiteral("bold")), nullptr);
}

// The window owns both layouts and writes the entered data into the certificate.
class LayoutsWindowTest : public CertificateWindowTest
{
};

TEST_F(LayoutsWindowTest, WindowOwnsBothLayoutsAndFillsTheCertificate)
{
    // The window holds two separate reports. Memo16 exists only in the template, which tells the
    // two apart.
    ASSERT_NE(Window->frxReport1(), nullptr);
    ASSERT_NE(Window->frxReport_shablon(), nullptr);
    EXPECT_EQ(Window->frxReport1()->Name(), "frxReport1");
    EXPECT_EQ(Window->frxReport_shablon()->Name(), "frxReport_shablon");
    EXPECT_NE(Window->frxReport_shablon()->FindObject(QStringLiteral("Memo16")), nullptr);

    TfrxTestPrompts prompts;
    TTestPreviewInstaller preview;
    // The six texts go to the six fields in order and reappear in Memo1 to Memo6 below.
    Fill({QStringLiteral("ГИБДД"), QStringLiteral("77 АА"), QStringLiteral("123456"), QStringLiteral("B, C"),
          QStringLiteral("инспектор"), QStringLiteral("Иванов И.И.")});
    Window->DateTimePicker1->setDate(QDate(2015, 5, 5));
    // Prints the certificate. Before that, the entered texts and the date are written into
    // frxReport1.
    Window->N7Click();
    // The date text for 5 May 2015 is the day padded to two digits inside guillemets, two spaces,
    // the month name, two spaces, then the year and " г.".
    const struct { const char *name; QString text; } expected[] = {
        {"Memo1", QStringLiteral("ГИБДД")},       {"Memo2", QStringLiteral("77 АА")},
        {"Memo3", QStringLiteral("123456")},      {"Memo4", QStringLiteral("B, C")},
        {"Memo5", QStringLiteral("инспектор")},   {"Memo6", QStringLiteral("Иванов И.И.")},
        {"Memo_date", QStringLiteral("«05»  мая  2015 г.")},
    };
    for (const auto &e : expected) {
        auto *m = frx_cast<TfrxMemoView>(Window->frxReport1()->FindObject(QString::fromLatin1(e.name)));
        ASSERT_NE(m, nullptr) << e.name;
        EXPECT_EQ(m->Text(), e.text + QStringLiteral("\r\n")) << e.name;
        // Each field is written as exactly one line, replacing the layout's own text.
        EXPECT_EQ(m->Memo().Count(), 1) << e.name;
    }
    // The template is never changed.
    auto *t = frx_cast<TfrxMemoView>(Window->frxReport_shablon()->FindObject(QStringLiteral("Memo1")));
    ASSERT_NE(t, nullptr);
    // Filling the certificate leaves the template's 66-underscore blank untouched, because the two
    // are separate report objects.
    EXPECT_EQ(t->Text(), under(66) + QStringLiteral("\r\n"));
}

} // namespace

// A layout file beside the program (or in its installed data folder) is
// printed in place of the built-in one; a file that does not load, or lacks
// a text object the program fills, is named and the built-in copy is used.
TEST(Layouts, LayoutFilesFoundBesideTheProgram)
{
    QFile builtIn(frxCertificateLayoutPath);
    ASSERT_TRUE(builtIn.open(QIODevice::ReadOnly));
    // The built-in layout's bytes are the base for each variant written below.
    const QByteArray original = builtIn.readAll();
    QByteArray adjusted = original;
    // Marks the copy by giving Memo1 Tag 77. The check at the end of each case reads the tag back
    // to tell which file was loaded.
    adjusted.replace("Name=\"Memo1\" Left=\"", "Name=\"Memo1\" Tag=\"77\" Left=\"");
    // Guards the mark: without the pattern in the file, the copy would equal the original and the
    // tag checks would prove nothing.
    ASSERT_NE(adjusted, original);
    QByteArray lacking = original;
    // Renames Memo3, so the copy lacks one of the required text objects.
    lacking.replace("Name=\"Memo3\"", "Name=\"MemoX\"");

    // The text objects the program fills. A candidate file lacking any of them is rejected.
    const QStringList fields = {"Memo1", "Memo2", "Memo3", "Memo4", "Memo5", "Memo6", "Memo_date"};
    struct Case {
        const char *what;
        QByteArray first, second; // layouts/certificate.fr3 in each folder (empty: none)
        int used;                 // 0 built-in, 1 first folder, 2 second folder
        int rejected;             // the folder whose file was passed over, or 0
        QString reason;           // a part of the reason
    };
    // A null array writes no file, while QByteArray("") writes an empty one. In "a text object
    // missing", the second folder holds a good file, yet the built-in layout is used: a rejected
    // first file does not fall through to the second folder.
    const Case cases[] = {
        {"no layout files", {}, {}, 0, 0, {}},
        {"installed only", {}, adjusted, 2, 0, {}},
        {"beside the program first", adjusted, original, 1, 0, {}},
        {"not XML", "<TfrxReport", {}, 0, 1, {}},
        {"a text object missing", lacking, adjusted, 0, 1, "it has no text object Memo3"},
        {"empty file", QByteArray(""), {}, 0, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh folders for each case are removed when the case ends, so no file carries over into
        // the next case.
        QTemporaryDir first, second;
        const QStringList folders = {first.path(), second.path()};
        for (int i = 0; i < 2; ++i) {
            const QByteArray &bytes = i == 0 ? c.first : c.second;
            // This uses isNull, not isEmpty. An empty brace {} means no file, but QByteArray("")
            // is empty yet not null, so it is written as an empty file.
            if (bytes.isNull())
                continue;
            ASSERT_TRUE(QDir().mkpath(folders[i] + "/layouts"));
            QFile f(folders[i] + "/layouts/certificate.fr3");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The QFile closes at the end of each loop pass, so the bytes are on disk before the
            // load.
            f.write(bytes);
        }
        // The folders are searched in list order: first beside the program, then the installed
        // data folder.
        const TfrxProgramLayout layout =
            frxLoadProgramLayout(frxCertificateLayoutPath, QStringLiteral("frxReport1"), fields, folders);
        ASSERT_NE(layout.Report, nullptr);
        EXPECT_EQ(layout.Report->Name(), "frxReport1");
        // For example, used 2 expects second.path() plus "/layouts/certificate.fr3", and used 0
        // expects the built-in path.
        const QString expectedPath =
            c.used == 0 ? frxCertificateLayoutPath : folders[c.used - 1] + "/layouts/certificate.fr3";
        EXPECT_EQ(layout.Path, expectedPath);
        EXPECT_EQ(layout.RejectedPath,
                  c.rejected == 0 ? QString() : folders[c.rejected - 1] + "/layouts/certificate.fr3");
        // A reason is given exactly when a file was rejected, and only then.
        EXPECT_EQ(layout.Reason.isEmpty(), c.rejected == 0) << layout.Reason.toStdString();
        if (!c.reason.isEmpty()) {
            EXPECT_TRUE(layout.Reason.contains(c.reason)) << layout.Reason.toStdString();
        }
        // What was loaded is what the path says: the adjusted file carries its mark.
        auto *memo1 = frx_cast<TfrxMemoView>(layout.Report->FindObject(QStringLiteral("Memo1")));
        ASSERT_NE(memo1, nullptr);
        // In "beside the program first", used is 1 and first is the adjusted copy, so the tag is
        // 77. In "installed only", used is 2 and second is adjusted, so the tag is also 77. Every
        // built-in case expects 0.
        const bool fromAdjusted = c.used != 0 && (c.used == 1 ? c.first : c.second) == adjusted;
        EXPECT_EQ(memo1->Tag(), fromAdjusted ? 77 : 0);
        // Whichever file is used, every required field is present in it.
        for (const QString &field : fields)
            EXPECT_NE(layout.Report->FindObject(field), nullptr) << field.toStdString();
    }
}
