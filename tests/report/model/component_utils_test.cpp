// Names of referenced components as seen from another component, finding a
// component by such a name, and the rectangle builder.
#include <gtest/gtest.h>

#include "report/model/frxComponentUtils.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"

TEST(ComponentUtils, RectKeepsItsEdges)
{
    // The four values are kept as given, with no reordering even when the last one is negative.
    const TfrxRect r = frxRect(1.5, 2, 30.25, -4);
    EXPECT_EQ(r, (TfrxRect{1.5, 2, 30.25, -4}));
}

namespace {

// An outer owner (as a host holds a report), its report, a page of that
// report and a loose page, each owning named objects.
struct TTree
{
    // Host is the outer owner of Report. Loose is an unrelated owner, so LooseItem stays out of
    // reach from Report.
    TfrxDataPage Host{nullptr};
    TfrxReport Report;
    TfrxDataPage Loose{nullptr};
    // The two items live on the heap; the destructor deletes them itself after detaching Report
    // from Host.
    TfrxDataPage *HostItem = new TfrxDataPage(nullptr);
    TfrxDataPage *LooseItem = new TfrxDataPage(nullptr);
    TfrxReportPage *Page = nullptr;

    TTree()
    {
        Host.SetName(QStringLiteral("Host"));
        Report.SetName(QStringLiteral("Report1"));
        // With Host owning Report, objects owned by Host become reachable from Report.
        Report.ChangeOwner(&Host);
        HostItem->SetName(QStringLiteral("Shared"));
        HostItem->ChangeOwner(&Host);
        LooseItem->SetName(QStringLiteral("Other"));
        LooseItem->ChangeOwner(&Loose);
        Page = new TfrxReportPage(&Report);
        Page->SetName(QStringLiteral("Page1"));
    }
    ~TTree()
    {
        Report.ChangeOwner(nullptr);
        delete HostItem;
        delete LooseItem;
    }
};

} // namespace

TEST(ComponentUtils, FullName)
{
    TTree t;
    TfrxDataPage unowned(nullptr);
    unowned.SetName(QStringLiteral("Free1"));
    ASSERT_EQ(t.Page->Owner(), &t.Report);

    struct TCase
    {
        const char *Title;
        const TfrxComponent *Owner;
        const TfrxComponent *C;
        const char *Expected;
    };
    // The name comes back only for a null-owner component or one owned by Owner or, when Owner is
    // a report, by that report's owner; otherwise it is empty.
    const TCase cases[] = {
        {"none", &t.Report, nullptr, ""},
        {"no owner", &t.Report, &unowned, "Free1"},
        {"owned by Owner", &t.Report, t.Page, "Page1"},
        {"owned by the report's owner", &t.Report, t.HostItem, "Shared"},
        {"owned elsewhere", &t.Report, t.LooseItem, ""},
        {"Owner is no report: its owner's objects are out of reach", t.Page, t.HostItem, ""},
        {"no Owner, owned object", nullptr, t.Page, ""},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(frxGetFullName(c.Owner, c.C), QString::fromLatin1(c.Expected)) << c.Title;
}

TEST(ComponentUtils, FindComponent)
{
    TTree t;
    EXPECT_EQ(frxFindComponent(&t.Report, QStringLiteral("Page1")), t.Page);
    // Names match without regard to Latin letter case. A name owned by the report's owner, here
    // Shared, is also found.
    EXPECT_EQ(frxFindComponent(&t.Report, QStringLiteral("page1")), t.Page); // Latin letters without case
    EXPECT_EQ(frxFindComponent(&t.Report, QStringLiteral("Shared")), t.HostItem);
    EXPECT_EQ(frxFindComponent(&t.Loose, QStringLiteral("Other")), t.LooseItem);

    struct TCase
    {
        const char *Title;
        const TfrxComponent *Owner;
        QString Name;
    };
    // Each miss must throw EClassNotFound with "Missing " plus the name. Dotted names, a long
    // dotted name, an empty name and a null owner all count as misses.
    const TCase misses[] = {
        {"unknown name", &t.Report, QStringLiteral("Nothing")},
        {"owned elsewhere", &t.Report, QStringLiteral("Other")},
        {"not a report: its owner is not searched", &t.Loose, QStringLiteral("Shared")},
        {"window and component", &t.Report, QStringLiteral("Form1.Shared")},
        {"window, frame and component", &t.Report, QStringLiteral("Form1.Frame1.Page1")},
        {"long dotted name", &t.Report, QStringLiteral("Form1.") + QString(600, u'x')},
        {"empty name", &t.Report, QString()},
        {"no owner", nullptr, QStringLiteral("Page1")},
    };
    for (const TCase &c : misses) {
        SCOPED_TRACE(c.Title);
        try {
            frxFindComponent(c.Owner, c.Name);
            // Reaching this line means the lookup returned instead of throwing.
            ADD_FAILURE() << "found";
        } catch (const EClassNotFound &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Missing ") + c.Name);
        }
    }
}
