// The paper table, the virtual printer and the printer list without a print
// server.
#include <gtest/gtest.h>

#include "report/print/frxPrinter.h"

#include <QSet>

#include <cups/cups.h>

namespace {

// One row of the paper-table check: a code, whether the lookup should find it, and the size
// expected when it does.
struct PaperCase
{
    int Code;
    bool Found;
    double Width;
    double Height;
};

TEST(PrinterPapers, TableDimensions)
{
    // The misses are 48 and 49 between found codes, 0 below them, 256, and 69 just past the found
    // 68.
    const PaperCase cases[] = {
        {9, true, 210, 297},     {1, true, 215.9, 279.4}, {11, true, 148, 210},  {4, true, 431.8, 279.4},
        {35, true, 176, 125},    {68, true, 322, 445},    {66, true, 420, 594},  {48, false, 0, 0},
        {49, false, 0, 0},       {0, false, 0, 0},        {256, false, 0, 0},    {69, false, 0, 0},
    };
    for (const PaperCase &c : cases) {
        // Both outputs start at -1, so a failed lookup can be seen to leave them unchanged.
        double w = -1, h = -1;
        EXPECT_EQ(frxGetPaperDimensions(c.Code, w, h), c.Found) << c.Code;
        if (c.Found) {
            EXPECT_DOUBLE_EQ(w, c.Width) << c.Code;
            EXPECT_DOUBLE_EQ(h, c.Height) << c.Code;
        } else {
            EXPECT_EQ(w, -1) << "left alone for " << c.Code;
        }
    }
}

TEST(PrinterPapers, TableHasUniqueCodesAndNames)
{
    // Distinct codes and names are gathered in sets. If either set ends up smaller than
    // frxPaperCount, some entry repeats.
    QSet<int> codes;
    QSet<QString> names;
    for (const TfrxPaperInfo &p : PaperInfo) {
        codes.insert(p.Typ);
        // Name is a plain character string, so it is read as Latin-1.
        const QString name = QString::fromLatin1(p.Name);
        EXPECT_FALSE(name.isEmpty()) << p.Typ;
        names.insert(name);
    }
    EXPECT_EQ(codes.size(), frxPaperCount);
    EXPECT_EQ(names.size(), frxPaperCount);
    // Codes 48 and 49 must stay out of the table, which matches the lookup misses checked above.
    EXPECT_FALSE(codes.contains(48));
    EXPECT_FALSE(codes.contains(49));
}

TEST(VirtualPrinter, Facts)
{
    TfrxVirtualPrinter p(QStringLiteral("Virtual"), QString());
    EXPECT_FALSE(p.Initialized());
    // Both lists start with their fixed first entry.
    ASSERT_EQ(p.Papers().Count(), 1);
    EXPECT_EQ(p.Papers().Name(0), QStringLiteral("Custom"));
    EXPECT_EQ(p.Papers().Code(0), 256);
    ASSERT_EQ(p.Bins().Count(), 1);
    EXPECT_EQ(p.Bins().Name(0), QStringLiteral("Default"));
    EXPECT_EQ(p.Bins().Code(0), 7);

    // Init is what fills in the defaults and appends the table papers after the fixed Custom row.
    p.Init();
    EXPECT_TRUE(p.Initialized());
    EXPECT_EQ(p.DPI(), QPoint(600, 600));
    EXPECT_EQ(p.DefPaper(), 9);
    EXPECT_EQ(p.DefOrientation(), poPortrait);
    EXPECT_DOUBLE_EQ(p.DefPaperWidth(), 210);
    EXPECT_DOUBLE_EQ(p.DefPaperHeight(), 297);
    EXPECT_EQ(p.Paper(), 9);
    EXPECT_DOUBLE_EQ(p.PaperWidth(), 210);
    EXPECT_DOUBLE_EQ(p.PaperHeight(), 297);
    EXPECT_DOUBLE_EQ(p.LeftMargin(), 5);
    EXPECT_DOUBLE_EQ(p.BottomMargin(), 5);
    EXPECT_EQ(p.Bin(), -1);
    EXPECT_EQ(p.Duplex(), -1);
    EXPECT_EQ(p.Papers().Count(), 1 + frxPaperCount);
    // PaperIndex maps a code to its row: code 9 is at row 9, an absent code gives -1, and 256
    // gives row 0, the fixed Custom row.
    EXPECT_EQ(p.PaperIndex(9), 9);
    EXPECT_EQ(p.PaperIndex(48), -1);
    EXPECT_EQ(p.PaperIndex(256), 0);
    // The virtual printer has no properties dialog, so it reports false.
    EXPECT_FALSE(p.PropertiesDlg());
}

// Choosing a paper by name must give that paper, never the first row.
TEST(VirtualPrinter, PaperNamesResolveToTheirOwnCodes)
{
    TfrxVirtualPrinter p(QStringLiteral("Virtual"), QString());
    p.Init();
    // Each row's name must map back to that same row's code. A lookup that stopped at the first
    // row would fail here.
    for (int i = 0; i < p.Papers().Count(); ++i)
        EXPECT_EQ(p.PaperNameToNumber(p.Papers().Name(i)), p.Papers().Code(i)) << p.Papers().Name(i).toStdString();
    EXPECT_EQ(p.PaperNameToNumber(QStringLiteral("A5")), 11);
    EXPECT_EQ(p.PaperNameToNumber(QStringLiteral("envelope dl")), 27);
    // An unknown or empty paper name falls back to 256, and an unknown bin falls back to 7, the
    // Default bin's code.
    EXPECT_EQ(p.PaperNameToNumber(QStringLiteral("no such paper")), 256);
    EXPECT_EQ(p.PaperNameToNumber(QString()), 256);
    EXPECT_EQ(p.BinNameToNumber(QStringLiteral("no such bin")), 7);
}

struct ViewCase
{
    int Code;
    double Width, Height;
    TPrinterOrientation Orientation;
    int Paper;
    double ExpWidth, ExpHeight;
};

TEST(VirtualPrinter, SetViewParams)
{
    // A5 (11) gives 148 x 210, swapped to 210 x 148 for landscape. 256 keeps the given size in
    // both orientations. 48 is not in the table, so it is recorded as 256 with the given size.
    const ViewCase cases[] = {
        {11, 0, 0, poLandscape, 11, 210, 148},
        {11, 0, 0, poPortrait, 11, 148, 210},
        {256, 100, 50, poPortrait, 256, 100, 50},
        {256, 100, 50, poLandscape, 256, 100, 50},
        {48, 120, 80, poPortrait, 256, 120, 80}, // not in the table: a custom size
        {4, 0, 0, poPortrait, 4, 431.8, 279.4},  // stored wider than high, used as stored
    };
    for (const ViewCase &c : cases) {
        // A fresh printer for each case keeps one case's settings from leaking into the next.
        TfrxVirtualPrinter p(QStringLiteral("Virtual"), QString());
        p.Init();
        p.SetViewParams(c.Code, c.Width, c.Height, c.Orientation);
        EXPECT_EQ(p.Paper(), c.Paper) << c.Code;
        EXPECT_DOUBLE_EQ(p.PaperWidth(), c.ExpWidth) << c.Code;
        EXPECT_DOUBLE_EQ(p.PaperHeight(), c.ExpHeight) << c.Code;
        EXPECT_EQ(p.Orientation(), c.Orientation);
        // The margins come out at 5 whichever paper or orientation was set.
        for (double m : {p.LeftMargin(), p.TopMargin(), p.RightMargin(), p.BottomMargin()})
            EXPECT_DOUBLE_EQ(m, 5);
    }
}

TEST(VirtualPrinter, SetPrintParamsKeepsTheBinAndJobsDoNothing)
{
    TfrxVirtualPrinter p(QStringLiteral("Virtual"), QString());
    p.Init();
    // A5 in landscape, bin 15, two copies. The width of 210 shows the same rotation as
    // SetViewParams, and the bin is kept as given.
    p.SetPrintParams(11, 0, 0, poLandscape, 15, dmVertical, 2);
    EXPECT_EQ(p.Paper(), 11);
    EXPECT_DOUBLE_EQ(p.PaperWidth(), 210);
    EXPECT_EQ(p.Bin(), 15);
    // On the virtual printer a job has no canvas, even inside a page, and does not count as
    // printing once it ends.
    p.BeginDoc();
    p.BeginPage();
    EXPECT_EQ(p.Canvas(), nullptr);
    p.EndPage();
    p.EndDoc();
    EXPECT_FALSE(p.Printing());
}

// A print server that does not answer: no printers, the virtual one stands in.
TEST(Printers, NoServerGivesTheVirtualPrinter)
{
    // Both the value and whether it was set are saved, so an unset variable is restored as unset
    // rather than empty.
    const QByteArray old = qgetenv("CUPS_SERVER");
    const bool had = qEnvironmentVariableIsSet("CUPS_SERVER");
    qputenv("CUPS_SERVER", "/nonexistent/frx-no-cups.sock");
    cupsSetServer(nullptr); // read CUPS_SERVER again
    // The list is built while the dead socket is configured; the environment is restored straight
    // after, so later tests see the real setting.
    TfrxPrinters printers;
    if (had)
        qputenv("CUPS_SERVER", old);
    else
        qunsetenv("CUPS_SERVER");
    // Run again after the restore, so later CUPS calls stop using the dead socket.
    cupsSetServer(nullptr);
    EXPECT_FALSE(printers.HasPhysicalPrinters());
    ASSERT_EQ(printers.Count(), 1);
    EXPECT_EQ(printers.Printers(), QStringList{QStringLiteral("Virtual")});
    EXPECT_EQ(printers.PrinterIndex(), 0);
    ASSERT_NE(printers.Printer(), nullptr);
    EXPECT_NE(dynamic_cast<TfrxVirtualPrinter *>(printers.Printer()), nullptr);
    EXPECT_TRUE(printers.Printer()->Initialized());
    EXPECT_EQ(printers.Printer()->Port(), QString());
    // Indexes outside the list give nullptr on either side.
    EXPECT_EQ(printers.Items(-1), nullptr);
    EXPECT_EQ(printers.Items(1), nullptr);
    // "VIRTUAL" finds "Virtual", so name lookup ignores case; an unknown name gives -1.
    EXPECT_EQ(printers.IndexOf(QStringLiteral("VIRTUAL")), 0);
    EXPECT_EQ(printers.IndexOf(QStringLiteral("other")), -1);
}

} // namespace
