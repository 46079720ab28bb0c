// Printing hooks of printable objects, the numeric helpers of the report
// units, difference texts, and copying.
#include <gtest/gtest.h>

#include <QBuffer>

#include <cmath>
#include <thread>

#include "tests/report/model/tree_fixture.h"

// BeforePrint saves the bounds in OriginalRect, and AfterPrint puts them back after layout has
// moved and stretched the object.
TEST(ReportComponent, BeforePrintAfterPrintRestoreBounds)
{
    TReportFixture f;
    f.Memo1->SetBounds(1.5, 2.5, 30, 40);
    f.Memo1->BeforePrint();
    EXPECT_EQ(f.Memo1->OriginalRect(), (TfrxRect{1.5, 2.5, 30, 40}));
    f.Memo1->SetBounds(100, 200, 300, 400); // the engine stretches and moves it
    f.Memo1->AfterPrint();
    EXPECT_EQ(f.Memo1->Left(), 1.5);
    EXPECT_EQ(f.Memo1->Top(), 2.5);
    EXPECT_EQ(f.Memo1->Width(), 30);
    EXPECT_EQ(f.Memo1->Height(), 40);
    EXPECT_TRUE(f.Memo1->GetComponentText().isEmpty());
}

TEST(ReportComponent, GetRealBoundsIsAbsolute)
{
    TReportFixture f;
    f.Band1->SetBounds(10, 100, 500, 50);
    f.Memo1->SetBounds(5, 6, 70, 80);
    // The result holds absolute left, top, right and bottom: 10 + 5 = 15, 100 + 6 = 106, 15 + 70 =
    // 85, 106 + 80 = 186.
    EXPECT_EQ(f.Memo1->GetRealBounds(), (TfrxRect{15, 106, 85, 186}));
}

TEST(ReportUnits, Constants)
{
    // These compare exactly, so each constant must be that literal value.
    EXPECT_EQ(fr01cm, 3.77953);
    EXPECT_EQ(fr1cm, 37.7953);
    EXPECT_EQ(fr01in, 9.6);
    EXPECT_EQ(fr1in, 96);
    EXPECT_EQ(fr1CharX, 9.6);
    EXPECT_EQ(fr1CharY, 17);
    EXPECT_EQ(frxCharset, DEFAULT_CHARSET);
    EXPECT_EQ(clTransparent, TColor(0x1FFFFFFF));
}

TEST(ReportUnits, Round8TiesToEven)
{
    // Ordinary values.
    EXPECT_EQ(Round8(210.0), 210.0);
    // Round8 keeps eight decimal places: 296.999999996 becomes 297.
    EXPECT_EQ(Round8(296.999999996), 297.0);
    EXPECT_EQ(Round8(1.000000004), 1.0);
    EXPECT_NEAR(Round8(fr01cm * 210), 793.7013, 1e-12);
    EXPECT_EQ(Round8(0.123456781), 0.12345678);
    EXPECT_EQ(Round8(-0.123456789), -0.12345679);
    // Ties: values whose scaled product is exactly m + 0.5 go to the even
    // neighbour (half away from zero would give m + 1 for every m >= 0).
    int ties = 0;
    for (double m : {0.0, 1.0, 2.0, 3.0, 6.0, 7.0, 100.0, 101.0, 12345678.0, 12345679.0, -3.0, -4.0}) {
        // In binary most (m + 0.5) / 1e8 values do not scale back to exactly m + 0.5. Only those
        // that do are ties.
        const double x = (m + 0.5) / 1e8;
        if (x * 1e8 != m + 0.5)
            continue; // not an exact tie after scaling
        ++ties;
        // The even neighbour: m = 3 gives 4, m = 6 gives 6, and m = -3 gives -2, because fmod(-3,
        // 2) is -1.
        const double even = std::fmod(m, 2.0) == 0 ? m : m + 1;
        EXPECT_EQ(Round8(x), even / 1e8) << m;
    }
    // At least four exact ties must occur, so the tie rule is actually exercised.
    EXPECT_GE(ties, 4);
}

TEST(ReportUnits, FloatDiff)
{
    struct Case
    {
        double A, B;
        bool Differs;
    };
    // Differences at or below 0.0001 do not count (0 against 0.0001), while 0.0002 and 0.00011 do.
    // Each pair is also checked in reverse order.
    const Case cases[] = {
        {1.0, 1.0, false}, {1.0, 1.00009, false}, {1.0, 1.0002, true}, {-5, -5.00011, true}, {0, 0.0001, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FloatDiff(c.A, c.B), c.Differs) << c.A << " " << c.B;
        EXPECT_EQ(FloatDiff(c.B, c.A), c.Differs) << c.A << " " << c.B;
    }
}

TEST(ComponentDiff, ListsTheDifferencesInOrder)
{
    TfrxMemoView a(nullptr), b(nullptr);
    // Two equal objects give a null string, not just an empty one.
    EXPECT_EQ(a.Diff(&b), QString());
    a.SetBounds(10.5, 20, 30, 40.25);
    a.SetVisible(false);
    a.SetTag(7);
    // Bounds come first as l, t, w, h in their shortest decimal form, then Visible and Tag, each
    // with a leading space.
    EXPECT_EQ(a.Diff(&b), QStringLiteral(" l=\"10.5\" t=\"20\" w=\"30\" h=\"40.25\" Visible=\"0\" Tag=\"7\""));
    // Differences below 0.0001 are none.
    b.SetBounds(10.50005, 20, 30, 40.25);
    b.SetVisible(false);
    b.SetTag(7);
    EXPECT_EQ(a.Diff(&b), QString());
    // Font differences only when the font is the object's own.
    TFont font;
    font.SetName(QStringLiteral("A&B"));
    font.SetStyle(fsBoldBit | fsUnderlineBit);
    font.SetColor(clNavy);
    a.SetFont(&font);
    // The ampersand is written as a character reference, and bold plus underline give Style 5.
    // ParentFont="0" follows, because setting a font makes it the object's own.
    EXPECT_EQ(a.Diff(&b), QStringLiteral(" Font.Name=\"A&#38;B\" Font.Color=\"8388608\" Font.Style=\"5\""
                                         " ParentFont=\"0\""));
    // A band always writes its top.
    TfrxBand band1(nullptr), band2(nullptr);
    // A band's top is written even when both bands are equal.
    EXPECT_EQ(band1.Diff(&band2), QStringLiteral(" t=\"0\""));
}

TEST(ComponentCopy, AssignKeepsNameAndDropsOwnChildren)
{
    TReportFixture f;
    f.Memo2->SetBounds(1, 2, 3, 4);
    f.Memo2->SetTag(5);
    f.Memo2->SetDescription(QStringLiteral("описание"));
    auto *child = new TfrxMemoView(f.Memo1);
    child->SetName(QStringLiteral("Child"));
    f.Memo1->Assign(f.Memo2);
    // Assign keeps the target's own name, takes Tag and Description, and destroys the target's
    // children; the report then no longer finds "Child".
    EXPECT_EQ(f.Memo1->Name(), QStringLiteral("Memo1"));
    EXPECT_EQ(f.Memo1->Tag(), 5);
    EXPECT_EQ(f.Memo1->Description(), QStringLiteral("описание"));
    EXPECT_TRUE(f.Memo1->Objects().isEmpty());
    EXPECT_EQ(f.Report->FindObject(QStringLiteral("Child")), nullptr);
    // Not a component: nothing happens.
    TFont font;
    // The source is not a component, so Assign leaves the target unchanged.
    f.Memo1->Assign(&font);
    EXPECT_EQ(f.Memo1->Tag(), 5);
}

namespace {

// Tells whether frxCS was held while it was being loaded.
class TLockProbe : public TfrxMemoView
{
    // Loaded probes frxCS from a second thread, so a lock held by the loading thread shows as
    // taken. The join makes the flag final before Loaded returns.
    FRX_DECLARE_CLASS(TLockProbe, TfrxMemoView)
public:
    explicit TLockProbe(TfrxComponent *AOwner) : TfrxMemoView(AOwner) {}
    bool LockedWhileLoading = false;
    void Loaded() override
    {
        std::thread t([this] {
            LockedWhileLoading = !frxCS.try_lock();
            if (!LockedWhileLoading)
                frxCS.unlock();
        });
        t.join();
    }
};
FRX_IMPLEMENT_COMPONENT(TLockProbe, TfrxMemoView)
void TLockProbe::DeclareProperties(TfrxDeclare<TLockProbe> &) {}

// Wraps the bytes in a read-only buffer and loads the component from it.
void loadText(TfrxComponent *c, const QByteArray &xml)
{
    QBuffer buf;
    buf.setData(xml);
    buf.open(QIODevice::ReadOnly);
    c->LoadFromStream(&buf);
}

} // namespace

TEST(ComponentCopy, LoadErrorsReachTheReportAndTheLockIsTaken)
{
    TReportFixture f;
    auto *probe = new TLockProbe(f.Band1);
    // Tag "abc" is not an integer and must give exactly one report error, while Description still
    // loads.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><TLockProbe Tag=\"abc\" Description=\"d\"/>";
    loadText(probe, xml);
    EXPECT_EQ(probe->Description(), QStringLiteral("d"));
    EXPECT_EQ(f.Report->Errors.size(), 1) << f.Report->Errors.join(u'|').toStdString();
    EXPECT_FALSE(probe->LockedWhileLoading);
    // Only with EnableThreadSafe set is frxCS held during loading. It must be free again once
    // loading ends.
    f.Report->EnableThreadSafe = true;
    loadText(probe, xml);
    EXPECT_TRUE(probe->LockedWhileLoading);
    EXPECT_TRUE(frxCS.try_lock()) << "released afterwards";
    frxCS.unlock();
    // A malformed document: the error passes on, the lock is released.
    EXPECT_THROW(loadText(probe, "<TLockProbe Tag="), EfrxError);
    EXPECT_TRUE(frxCS.try_lock());
    frxCS.unlock();
}

TEST(ComponentDataSet, FindDataSetWithoutAReportOfItsOwn)
{
    // The stand-in report does not override the lookup: the default rule.
    TReportFixture f;
    TfrxMemoView source(nullptr);
    TfrxMemoView loose(nullptr);
    // A memo inside a report and a loose memo follow one rule: an empty name gives null, a name
    // with a source gives the source, and a null source gives null.
    for (TfrxComponent *c : {static_cast<TfrxComponent *>(f.Memo1), static_cast<TfrxComponent *>(&loose)}) {
        EXPECT_EQ(c->FindDataSet(&source, QString()), nullptr);
        EXPECT_EQ(c->FindDataSet(&source, QStringLiteral("Customers")), &source);
        EXPECT_EQ(c->FindDataSet(nullptr, QStringLiteral("Customers")), nullptr);
    }
}
