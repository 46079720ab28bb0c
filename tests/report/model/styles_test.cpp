// Styles: names and lookup, inherited names of new items, applying styles to
// the report's memos (colour, font and frame), the report's Styles property,
// style sheets saved and loaded (their exact form, letter case of the root,
// skipped elements, bad values) and failed loads that change nothing.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include "common/frxXML.h"
#include "platform/frxIniFile.h"
#include "report/model/frxBands.h"
#include "report/model/frxFrames.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/model/frxStyles.h"
#include "report/model/frxXMLSerializer.h"
#include "report/views/frxMemoView.h"

// Lets gtest print QString values as quoted text, so a failed EXPECT_EQ on names or messages shows
// readable strings.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Appends a style, names it and sets its fill. SetName throws EfrxError on a name already taken,
// in any letter case, so each caller passes distinct names and at most one empty name per
// collection.
TfrxStyleItem *addStyle(TfrxStyles &styles, const QString &name, TColor color)
{
    TfrxStyleItem *s = styles.Add();
    s->SetName(name);
    s->Color = color;
    return s;
}

// Serializes into an in-memory buffer, opened for writing first, and returns the raw bytes so
// whole documents can be compared exactly.
QByteArray saved(TfrxStyles &styles)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    styles.SaveToStream(&b);
    return b.data();
}

// setData comes before open so reading starts at position 0 and sees the whole array.
void loadBytes(TfrxStyles &styles, const QByteArray &bytes)
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    styles.LoadFromStream(&b);
}

// Renders a frame as XML text so two frames compare as a whole rather than field by field.
// ObjToXML takes a non-const pointer, hence the cast. A default frame gives an empty string.
QString frameText(const TfrxFrame *f)
{
    TfrxXMLSerializer s;
    return s.ObjToXML(const_cast<TfrxFrame *>(f));
}

// A report with one page, one band and three memos.
struct TStyledReport
{
    TfrxReport Report;
    // Styled gets a style that exists, Missing a name no style has, and Plain none, so each test
    // can check all three paths of Apply.
    TfrxMemoView *Styled, *Missing, *Plain;
    TStyledReport()
    {
        // Each object is created with its parent as constructor argument, building the page, band
        // and memo chain inside Report.
        auto *page = new TfrxReportPage(&Report);
        auto *band = new TfrxMasterData(page);
        Styled = new TfrxMemoView(band);
        Missing = new TfrxMemoView(band);
        Plain = new TfrxMemoView(band);
        // A white fill and frame type 0 give a known baseline, so any change a style makes is
        // visible.
        for (TfrxMemoView *m : {Styled, Missing, Plain}) {
            // The distinct names are needed later when a reloaded report is searched with
            // FindObject.
            m->CreateUniqueName();
            m->SetColor(clWhite);
            m->Frame()->SetTyp(0);
        }
    }
};

} // namespace

TEST(Styles, NamesAreUniqueAndFoundWithoutLetterCase)
{
    TfrxStyles styles;
    TfrxStyleItem *title = addStyle(styles, QStringLiteral("Title"), clNavy);
    TfrxStyleItem *other = addStyle(styles, QStringLiteral("Other"), clNone);
    EXPECT_EQ(styles.Find(QStringLiteral("title")), title);
    EXPECT_EQ(styles.Find(QStringLiteral("Nothing")), nullptr);
    // The rename must throw because names compare without letter case, so "TITLE" clashes with
    // "Title". After the throw the old name must still stand.
    try {
        other->SetName(QStringLiteral("TITLE"));
        ADD_FAILURE() << "a duplicate name was taken";
    } catch (const EfrxError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Duplicate name"));
    }
    EXPECT_EQ(other->Name(), QStringLiteral("Other"));
    // Renaming to its own name in different case is not a clash, because the item itself is
    // skipped in the check.
    title->SetName(QStringLiteral("TITLE")); // its own name in other letters
    EXPECT_EQ(title->Name(), QStringLiteral("TITLE"));

    // An unnamed style is found by the empty name; a second one is refused.
    TfrxStyleItem *unnamed = styles.Add();
    // Find with an empty string returns the unnamed item. A second unnamed item is a duplicate, so
    // the rename must throw.
    EXPECT_EQ(styles.Find(QString()), unnamed);
    EXPECT_THROW(other->SetName(QString()), EfrxError);
    QStringList names;
    styles.GetList(names);
    // GetList keeps the order of addition and gives "" for the unnamed item.
    EXPECT_EQ(names, (QStringList{"TITLE", "Other", ""}));
}

TEST(Styles, ANewStyleHasNoFillAndTheNextFreeInheritedName)
{
    TfrxStyles styles;
    // A style named "Style1" does not take a number from the TfrxStyleItem series, so the first
    // unnamed item gets 1 and the next gets 2.
    addStyle(styles, QStringLiteral("Style1"), clNone);
    styles.Add(); // TfrxStyleItem1
    TfrxStyleItem *s = styles.Add();
    EXPECT_EQ(s->GetInheritedName(), QStringLiteral("TfrxStyleItem2"));
    EXPECT_EQ(s->Color, clNone);
    EXPECT_EQ(s->Font()->Name(), QStringLiteral("Arial"));
    EXPECT_EQ(s->Font()->Size(), 10);
    EXPECT_EQ(s->Font()->Color(), clWindowText);
    s->SetName(QStringLiteral("Named"));
    EXPECT_EQ(s->GetInheritedName(), QStringLiteral("Named")) << "a named style is matched by its name";
}

TEST(Styles, ApplyRestylesNamedMemosClearsMissingNamesAndLeavesUnstyledMemosAlone)
{
    TStyledReport f;
    TfrxStyleItem *title = addStyle(*f.Report.Styles(), QStringLiteral("Title"), clYellow);
    title->Font()->SetStyle(fsBoldBit);
    title->Frame()->SetTyp(15);
    title->Frame()->SetWidth(2);
    // Lookup ignores case: "title" finds the style named "Title", and the memo keeps the Style
    // text exactly as given.
    f.Styled->SetStyle(QStringLiteral("title"));
    EXPECT_EQ(f.Styled->Color(), clYellow) << "setting a style applies it at once";
    EXPECT_EQ(f.Styled->Frame()->Typ(), 15);
    EXPECT_EQ(f.Styled->Frame()->Width(), 2);
    EXPECT_TRUE(f.Styled->Font()->HasStyle(fsBold));
    // A name with no matching style leaves the memo's own colour in place.
    f.Missing->SetStyle(QStringLiteral("Gone"));
    EXPECT_EQ(f.Missing->Color(), clWhite);

    // Changing the style shows only after Apply.
    title->Color = clNavy;
    title->Frame()->SetTyp(1);
    // An unnamed style must not reach memos that have no style.
    addStyle(*f.Report.Styles(), QString(), clGray)->Frame()->SetTyp(8);
    EXPECT_EQ(f.Styled->Color(), clYellow);
    // Apply re-reads each memo's named style, so the navy fill and frame type 1 appear only now. A
    // memo whose name matches nothing loses the name.
    f.Report.Styles()->Apply();
    EXPECT_EQ(f.Styled->Color(), clNavy);
    EXPECT_EQ(f.Styled->Frame()->Typ(), 1);
    EXPECT_EQ(f.Styled->Style(), QStringLiteral("title"));
    EXPECT_EQ(f.Missing->Style(), QString()) << "a style that does not exist is dropped";
    EXPECT_EQ(f.Missing->Color(), clWhite);
    EXPECT_EQ(f.Plain->Color(), clWhite);
    EXPECT_EQ(f.Plain->Frame()->Typ(), 0);
    // Setting an empty Style must not pick up the unnamed grey style added above.
    f.Plain->SetStyle(QString());
    EXPECT_EQ(f.Plain->Color(), clWhite) << "an empty Style never restyles";

    // A style without a fill takes the memo's fill away.
    addStyle(*f.Report.Styles(), QStringLiteral("Bare"), clNone);
    f.Plain->SetStyle(QStringLiteral("Bare"));
    EXPECT_EQ(f.Plain->Color(), clNone);
}

TEST(Styles, TheReportsStylesPropertyCopiesAndApplies)
{
    TStyledReport f;
    f.Styled->SetStyle(QStringLiteral("Body"));
    // The container's own Name is set so the test can show SetStyles leaves it alone.
    f.Report.Styles()->Name = QStringLiteral("Own");
    // This style must be gone after SetStyles, which replaces the items rather than merging, hence
    // Count 1.
    addStyle(*f.Report.Styles(), QStringLiteral("Old"), clRed);

    TfrxStyles sheet;
    sheet.Name = QStringLiteral("Sheet");
    addStyle(sheet, QStringLiteral("Body"), clYellow)->Frame()->SetTyp(4);
    f.Report.SetStyles(&sheet);
    ASSERT_EQ(f.Report.Styles()->Count(), 1);
    EXPECT_NE(f.Report.Styles()->Items(0), sheet.Items(0)) << "copies";
    EXPECT_EQ(f.Report.Styles()->Name, QStringLiteral("Own")) << "the sheet's name is not copied";
    EXPECT_EQ(f.Styled->Color(), clYellow);
    EXPECT_EQ(f.Styled->Frame()->Typ(), 4);
    // Passing nullptr clears the items.
    f.Report.SetStyles(nullptr);
    EXPECT_EQ(f.Report.Styles()->Count(), 0);
}

TEST(StyleSheets, TheSavedFormIsAnIndentedStyleDocument)
{
    TfrxStyles styles;
    TfrxStyleItem *title = addStyle(styles, QStringLiteral("Title"), clYellow);
    title->Font()->SetStyle(fsBoldBit);
    title->Font()->SetSize(14);
    // Exact bytes are compared: CRLF line ends, two-space indent, a fixed attribute order, and an
    // empty root Name because the collection's Name was never set.
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
                                "<style Name=\"\">\r\n"
                                "  <item Name=\"Title\" Color=\"65535\" Font.Charset=\"1\" Font.Color=\"-16777208\" "
                                "Font.Height=\"-19\" Font.Name=\"Arial\" Font.Style=\"1\"/>\r\n"
                                "</style>\r\n";
    EXPECT_EQ(saved(styles).toStdString(), expected.toStdString());
}

TEST(StyleSheets, SavingAndLoadingKeepsNamesColoursFontsAndFrames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sheet.fss"));

    TfrxStyles styles;
    // The ampersand and angle brackets check that attribute escaping survives the round trip.
    styles.Name = QStringLiteral("Corporate & <Co>");
    TfrxStyleItem *a = addStyle(styles, QStringLiteral("Header"), clNavy);
    a->Font()->SetName(QStringLiteral("Liberation Serif"));
    a->Font()->SetStyle(fsItalicBit | fsUnderlineBit);
    a->Frame()->SetTyp(15);
    a->Frame()->SetWidth(1.5);
    a->Frame()->SetColor(clRed);
    addStyle(styles, QStringLiteral("Body"), clNone);
    styles.SaveToFile(path);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The inherited name is computed, so it must not appear in the file.
    EXPECT_FALSE(file.readAll().contains("InheritedName"));

    TfrxStyles loaded;
    // A style already present must be replaced by the load, leaving exactly the two saved items.
    addStyle(loaded, QStringLiteral("Replaced"), clGray);
    loaded.LoadFromFile(path);
    EXPECT_TRUE(loaded.LoadErrors().isEmpty());
    EXPECT_EQ(loaded.Name, styles.Name);
    ASSERT_EQ(loaded.Count(), 2);
    const TfrxStyleItem *h = loaded.Items(0);
    EXPECT_EQ(h->Name(), QStringLiteral("Header"));
    EXPECT_EQ(h->Color, clNavy);
    EXPECT_EQ(h->Font()->Name(), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(h->Font()->Style(), fsItalicBit | fsUnderlineBit);
    // The frames, compared as XML text, carry type, width and colour together.
    EXPECT_EQ(frameText(h->Frame()), frameText(a->Frame()));
    EXPECT_EQ(loaded.Items(1)->Name(), QStringLiteral("Body"));
    EXPECT_EQ(loaded.Items(1)->Color, clNone);
    EXPECT_EQ(frameText(loaded.Items(1)->Frame()), QString()) << "a default frame writes nothing";
}

TEST(StyleSheets, TheRootMayBeWrittenInAnyCaseAndOtherElementsAreSkipped)
{
    TfrxStyles styles;
    // Both root and item tags are written in other letters. The note element is not an item and
    // must be skipped without error.
    loadBytes(styles, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                      "<STYLE Name=\"Mixed\"><Item Name=\"A\" Color=\"255\"/><note Name=\"B\"/>"
                      "<item Name=\"C\" Color=\"0\"/></STYLE>");
    EXPECT_EQ(styles.Name, QStringLiteral("Mixed"));
    ASSERT_EQ(styles.Count(), 2);
    EXPECT_EQ(styles.Items(0)->Name(), QStringLiteral("A"));
    // Colour 255 must load as clRed, as the expectation shows.
    EXPECT_EQ(styles.Items(0)->Color, clRed);
    EXPECT_EQ(styles.Items(1)->Name(), QStringLiteral("C"));
}

TEST(StyleSheets, BadValuesKeepTheInitialValueAndTheLoadGoesOn)
{
    TfrxStyles styles;
    // "red" is not a number, so Color keeps its initial clNone, yet Font.Size on the same element
    // is still read. The second name "a" clashes with "A" without letter case.
    loadBytes(styles, "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                      "<style Name=\"\"><item Name=\"A\" Color=\"red\" Font.Size=\"12\"/>"
                      "<item Name=\"a\" Color=\"255\"/></style>");
    ASSERT_EQ(styles.Count(), 2);
    EXPECT_EQ(styles.Items(0)->Color, clNone);
    EXPECT_EQ(styles.Items(0)->Font()->Size(), 12);
    EXPECT_EQ(styles.Items(1)->Name(), QString()) << "a repeated name leaves the style unnamed";
    EXPECT_EQ(styles.Items(1)->Color, clRed);
    // Bad values are gathered in LoadErrors instead of aborting the load.
    EXPECT_FALSE(styles.LoadErrors().isEmpty());
}

TEST(StyleSheets, AFailedLoadLeavesTheStylesAndTheMemosAsTheyWere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct TCase
    {
        const char *Title;
        QByteArray Bytes; // written to the file; null: no file at all
        std::function<bool(const EfrxError &)> IsExpected;
    };
    // Each case pairs file content with a check on the exception. One case expects a parse error
    // type, one a text match, and one a file that is never written.
    const TCase cases[] = {
        {"malformed document",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><style Name=\"\"><item Name=\"X\"",
         [](const EfrxError &e) { return dynamic_cast<const TfrxInvalidXMLException *>(&e) != nullptr; }},
        {"not a style sheet", "<?xml version=\"1.0\" encoding=\"utf-8\"?><variables><item Name=\"X\"/></variables>",
         [](const EfrxError &e) { return e.Message().contains(QStringLiteral("Not a style sheet")); }},
        {"missing file", QByteArray(),
         [](const EfrxError &e) { return e.Message().startsWith(QStringLiteral("Cannot open file")); }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title);
        TStyledReport f;
        addStyle(*f.Report.Styles(), QStringLiteral("Title"), clYellow);
        f.Report.Styles()->Name = QStringLiteral("Kept");
        f.Styled->SetStyle(QStringLiteral("Title"));
        // The memo is made to differ from its style so any Apply during a failed load would show
        // as yellow.
        f.Styled->SetColor(clWhite); // a local change that an Apply would undo

        // The case title becomes the file name, so each case uses its own path and the
        // missing-file case's path never exists.
        const QString path = dir.filePath(QString::fromLatin1(c.Title) + QStringLiteral(".fss"));
        if (!c.Bytes.isNull()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.Bytes);
        }
        try {
            f.Report.Styles()->LoadFromFile(path);
            ADD_FAILURE() << "the load reported success";
        } catch (const EfrxError &e) {
            EXPECT_TRUE(c.IsExpected(e)) << e.Message().toStdString();
            // Every failure message must include the path so the user can tell which file failed.
            EXPECT_TRUE(e.Message().contains(path)) << "the message names the file";
        }
        // After the failure the old items, the collection Name and the memo's style and colour
        // must be unchanged.
        ASSERT_EQ(f.Report.Styles()->Count(), 1);
        EXPECT_EQ(f.Report.Styles()->Items(0)->Name(), QStringLiteral("Title"));
        EXPECT_EQ(f.Report.Styles()->Name, QStringLiteral("Kept"));
        EXPECT_EQ(f.Styled->Color(), clWhite) << "nothing was applied";
        EXPECT_EQ(f.Styled->Style(), QStringLiteral("Title"));
    }
}

TEST(StyleSheets, LoadingAppliesTheSheetToTheReport)
{
    TStyledReport f;
    f.Styled->SetStyle(QStringLiteral("Body"));
    f.Missing->SetStyle(QStringLiteral("Gone"));
    // A successful load applies the sheet at once. Styled takes the red fill and frame, Missing
    // loses its unmatched name, and Plain stays white.
    loadBytes(*f.Report.Styles(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                  "<style Name=\"\"><item Name=\"Body\" Color=\"255\" Frame.Typ=\"15\"/></style>");
    EXPECT_EQ(f.Styled->Color(), clRed);
    EXPECT_EQ(f.Styled->Frame()->Typ(), 15);
    EXPECT_EQ(f.Missing->Style(), QString());
    EXPECT_EQ(f.Plain->Color(), clWhite);
}

TEST(StyleSheets, AFailedSaveKeepsTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sheet.fss"));
    TfrxStyles styles;
    addStyle(styles, QStringLiteral("A"), clRed);
    // The first save writes the file whose bytes the failed save must leave untouched.
    styles.SaveToFile(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    addStyle(styles, QStringLiteral("B"), clNavy);
    // The hook reports a write failure before the rename, so SaveToFile must throw without
    // touching the target file.
    frxSetAtomicWriteHook([](const QString &) { return false; }); // the disk fails before the rename
    EXPECT_THROW(styles.SaveToFile(path), EfrxError);
    // The hook is cleared right away so later saves in other tests write normally.
    frxSetAtomicWriteHook({});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // Only the original file remains, so the failed save cleaned up its temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"sheet.fss"}) << "no temporary file is left";
}

TEST(Styles, StylesWithFramesTravelWithTheReportFile)
{
    TStyledReport f;
    TfrxStyleItem *s = addStyle(*f.Report.Styles(), QStringLiteral("Boxed"), clYellow);
    s->Frame()->SetTyp(15);
    s->Frame()->SetWidth(2);
    f.Styled->SetStyle(QStringLiteral("Boxed"));
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    // The whole report, styles included, goes into one read-write buffer.
    f.Report.SaveToStream(&b);

    TfrxReport copy;
    // The save left the position at the end, so it is rewound before loading.
    b.seek(0);
    copy.LoadFromStream(&b);
    ASSERT_EQ(copy.Styles()->Count(), 1);
    EXPECT_EQ(frameText(copy.Styles()->Items(0)->Frame()), frameText(s->Frame()));
    // The memo is found by the unique name given in TStyledReport, and ASSERT_NE stops the test
    // before a null is used.
    auto *memo = frx_cast<TfrxMemoView>(copy.FindObject(f.Styled->Name()));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Style(), QStringLiteral("Boxed"));
    // The frame type comes back from the saved memo or its style, so the reloaded memo still shows
    // the style's frame.
    EXPECT_EQ(memo->Frame()->Typ(), 15);
}
