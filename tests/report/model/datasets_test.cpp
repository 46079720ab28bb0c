// Data sources: the cursor and range rules, user data sources and their host
// handlers, user names, the report's list, name resolution through the
// report and the process-wide list (also from several threads), the report's
// data-source operations, the data band's row counter, the stored form and
// the design-surface picture of non-visual components.

#include <QBuffer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/frxCanvasQt.h"
#include "report/model/frxBands.h"
#include "report/model/frxDataSets.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/model/frxXMLSerializer.h"

// GoogleTest looks for a PrintTo overload when it shows a value in a failure message. This one
// prints a QString as its text in quotes, converted to a standard string.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A database source as a subclass would make one: fields added by name.
class TTestDBDataSet : public TfrxCustomDBDataSet
{
public:
    // The owner defaults to null, so a test can make one on the stack outside any report. It then
    // stays live in the global list until it goes out of scope.
    explicit TTestDBDataSet(TfrxComponent *AOwner = nullptr) : TfrxCustomDBDataSet(AOwner) {}
    // Lets the tests call AddFieldName, the step a database source uses to record one of its
    // fields. The CustomDBDataSet test shows the list this builds: sorted without letter case,
    // with each name kept once.
    void AddField(const QString &Name) { AddFieldName(Name); }
};

// Makes a source with no owner, owned by the returned pointer, so it leaves the global list when
// the test ends. An empty UserName skips SetUserName, because a blank user name is refused with an
// EfrxError.
std::unique_ptr<TfrxUserDataSet> userSource(const QString &UserName)
{
    auto ds = std::make_unique<TfrxUserDataSet>(nullptr);
    if (!UserName.isEmpty())
        ds->SetUserName(UserName);
    return ds;
}

// The record numbers a source delivers from First until Eof (at most `limit`).
QList<int> walk(TfrxDataSet &ds, int limit = 20)
{
    // RecNo is read before each Next, so the list holds the records the cursor stood on. The limit
    // stops sources that never report Eof. The reLast and reCurrent cases below end with exactly
    // 20 rows for this reason.
    QList<int> rows;
    ds.First();
    while (!ds.Eof() && rows.size() < limit) {
        rows.append(ds.RecNo());
        ds.Next();
    }
    return rows;
}

// A report with a data page holding a user source of that name.
struct TReportWithSource
{
    // Declared before Source, so the report exists when the constructor body builds the page and
    // the source on it.
    TfrxReport Report;
    // The pointer does not own the source. It belongs to the data page, and the page belongs to
    // Report, so both go when Report does.
    TfrxUserDataSet *Source;
    explicit TReportWithSource(const QString &UserName)
    {
        // The page is owned by the report and is never deleted here.
        auto *page = new TfrxDataPage(&Report);
        Source = new TfrxUserDataSet(page);
        Source->SetUserName(UserName);
    }
};

} // namespace

// ---- Cursor and range ------------------------------------------------------------------------

TEST(DataSetRange, CountedRangesDeliverTheirRecordsAndOthersNeverEnd)
{
    struct TCase
    {
        // Title goes into SCOPED_TRACE, so a failure names its case.
        const char *Title;
        TfrxRangeEnd End;
        int Count;
        // Rows lists the record numbers walk must return for the case.
        QList<int> Rows;
    };
    // With reCount and a count of 0, Eof holds right after First, so no row is read. reLast and
    // reCurrent never end through the range alone, so walk stops at its limit of 20 whatever the
    // count.
    const TCase cases[] = {
        {"count 0 ends at once", reCount, 0, {}},
        {"count 3", reCount, 3, {0, 1, 2}},
        {"count 1", reCount, 1, {0}},
        {"last never ends by itself", reLast, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"current never ends by itself", reCurrent, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title);
        auto ds = userSource(QString());
        ds->SetRangeEnd(c.End);
        ds->SetRangeEndCount(c.Count);
        // Each case uses a fresh source, so a cursor left at Eof by one case cannot affect the
        // next.
        EXPECT_EQ(walk(*ds), c.Rows);
    }
}

// Traced: First gives record 0 and the next two calls give 1 and 2. The third Next would go to 3,
// which is outside a count of 3. So it stays on 2, sets Eof and calls no handler, which is why the
// log holds no third "next".
TEST(DataSetRange, NextPastACountedRangeStaysOnItsLastRecordWithoutNotifying)
{
    auto ds = userSource(QString());
    ds->SetRangeEnd(reCount);
    ds->SetRangeEndCount(3);
    QStringList calls;
    // Each handler logs RecNo as it stands inside the handler, so the log shows the record after
    // the move.
    ds->OnFirst = [&](TfrxDataSet *s) { calls << QStringLiteral("first %1").arg(s->RecNo()); };
    ds->OnNext = [&](TfrxDataSet *s) { calls << QStringLiteral("next %1").arg(s->RecNo()); };
    ds->OnPrior = [&](TfrxDataSet *s) { calls << QStringLiteral("prior %1").arg(s->RecNo()); };
    ds->First();
    ds->Next();
    ds->Next();
    EXPECT_FALSE(ds->Eof());
    ds->Next(); // from record 2
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_TRUE(ds->Eof());
    // Prior still moves and notifies while Eof is set. It goes from 2 to 1.
    ds->Prior();
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_TRUE(ds->Eof()) << "the end flag stays until First or Next";
    EXPECT_EQ(calls, (QStringList{"first 0", "next 1", "next 2", "prior 1"}));
    // First starts over and clears the end flag.
    ds->Next();
    ds->Next();
    EXPECT_TRUE(ds->Eof());
    ds->First();
    EXPECT_FALSE(ds->Eof());
}

TEST(DataSetRange, TheEndHandlerOverrulesTheRange)
{
    auto ds = userSource(QString());
    // No range is set here, yet the handler alone ends the walk after records 0 and 1. RecNo 2
    // makes eof true before that record is added.
    ds->OnCheckEOF = [](TfrxDataSet *s, bool &eof) { eof = s->RecNo() >= 2; };
    EXPECT_EQ(walk(*ds), (QList<int>{0, 1}));
    // It also sees the range's answer and may keep a counted source going.
    ds->SetRangeEnd(reCount);
    ds->SetRangeEndCount(1);
    bool seen = false;
    // The handler gets eof already set from the range's answer. With a count of 1 that answer is
    // true after Next from record 0. Clearing it keeps the source going, and seen shows that the
    // range's true answer arrived.
    ds->OnCheckEOF = [&](TfrxDataSet *, bool &eof) {
        seen = seen || eof;
        eof = false;
    };
    ds->First();
    ds->Next();
    EXPECT_FALSE(ds->Eof());
    EXPECT_TRUE(seen);
}

// RecordCount gives RangeEndCount only for rbFirst with reCount. Every other pairing tried gives
// 0, even though the count is 7 in each case.
TEST(DataSetRange, RecordCountIsTheCountOnlyForAWholeCountedRange)
{
    struct TCase
    {
        TfrxRangeBegin Begin;
        TfrxRangeEnd End;
        int Expected;
    };
    const TCase cases[] = {
        {rbFirst, reCount, 7}, {rbCurrent, reCount, 0}, {rbFirst, reLast, 0},
        {rbFirst, reCurrent, 0}, {rbCurrent, reLast, 0},
    };
    for (const TCase &c : cases) {
        // Joins the two enum values into one number, so a failure shows which pairing failed.
        SCOPED_TRACE(int(c.Begin) * 10 + int(c.End));
        auto ds = userSource(QString());
        ds->SetRangeBegin(c.Begin);
        ds->SetRangeEnd(c.End);
        ds->SetRangeEndCount(7);
        EXPECT_EQ(ds->RecordCount(), c.Expected);
    }
}

TEST(DataSetRange, OpenAndCloseNotifyTheHost)
{
    // A database-source subclass is used here to check that Open and Close each call their host
    // handler once, in the order of the calls.
    TTestDBDataSet ds;
    QStringList calls;
    ds.OnOpen = [&](TfrxDataSet *) { calls << QStringLiteral("open"); };
    ds.OnClose = [&](TfrxDataSet *) { calls << QStringLiteral("close"); };
    ds.Open();
    ds.Close();
    EXPECT_EQ(calls, (QStringList{"open", "close"}));
}

TEST(DataSetRange, TheDataBandCountsItsRowsWithAVirtualSource)
{
    TfrxMasterData band(nullptr);
    // The band owns a user source counted by reCount. Before SetRowCount it gives no rows.
    TfrxUserDataSet *rows = band.VirtualDataSet();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->RangeEnd(), reCount);
    EXPECT_TRUE(walk(*rows).isEmpty());
    // Three rows give records 0, 1 and 2, and RecordCount follows the count.
    band.SetRowCount(3);
    EXPECT_EQ(walk(*rows), (QList<int>{0, 1, 2}));
    EXPECT_EQ(rows->RecordCount(), 3);
    // The virtual source has no field handlers, so any field name reads as null.
    EXPECT_EQ(rows->GetValue(QStringLiteral("Anything")).isNull(), true);
    // Live like any source, but without a user name it is never found or listed.
    EXPECT_TRUE(frxGlobalDataSets().Snapshot().contains(rows));
    TfrxDataSetList list;
    frxGetDataSetList(list);
    for (const TfrxDataSetEntry &e : list)
        EXPECT_NE(e.DataSet, rows);
    EXPECT_EQ(frxFindDataSet(nullptr, QString(), &band), nullptr);
}

// Sources leave the global list in any order (the last made first, the
// first made first, from the middle); the rest stay in creation order.
TEST(GlobalDataSets, SourcesLeaveInAnyOrderAndTheRestKeepTheirs)
{
    const struct
    {
        const char *Label;
        // Each index selects one of the five sources made below, and reset destroys it.
        std::vector<int> Gone; // indices of the five sources, in order of destruction
    } cases[] = {
        {"last made first", {4, 3, 2, 1, 0}},
        {"first made first", {0, 1, 2, 3, 4}},
        {"from the middle", {2, 1, 3}},
        {"alternating ends", {0, 4, 1, 3}},
        {"only the last", {4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Label);
        std::vector<std::unique_ptr<TfrxUserDataSet>> made;
        // The five are made in order, so creation order is their index order.
        for (int i = 0; i < 5; ++i)
            made.push_back(std::make_unique<TfrxUserDataSet>(nullptr));
        for (int i : c.Gone)
            made[size_t(i)].reset();
        // The survivors in creation order: the order the global list must still hold them in.
        QList<TfrxDataSet *> expected;
        for (const auto &ds : made)
            if (ds)
                expected.append(ds.get());
        // The snapshot may hold sources not made here, so it is filtered to this case's survivors
        // before the order is compared.
        QList<TfrxDataSet *> ours;
        for (TfrxDataSet *ds : frxGlobalDataSets().Snapshot())
            for (const auto &m : made)
                if (m && m.get() == ds)
                    ours.append(ds);
        EXPECT_EQ(ours, expected);
        // A survivor must appear exactly once. A removal that left a duplicate or dropped the
        // wrong entry would fail here.
        for (const auto &ds : made)
            if (ds)
                EXPECT_EQ(frxGlobalDataSets().Snapshot().count(ds.get()), 1);
    }
}

// ---- Fields and host handlers ---------------------------------------------------------------

TEST(UserDataSet, ValuesPassThroughBothHandlersInTurn)
{
    auto ds = userSource(QStringLiteral("Customers"));
    // With no handlers set, a value is null and its display text is empty.
    EXPECT_TRUE(frxIsNullValue(ds->GetValue(QStringLiteral("Company"))));
    EXPECT_EQ(ds->GetDisplayText(QStringLiteral("Company")), QString());

    QStringList calls;
    // The first handler gets a null value, which is logged as " null", and replaces it.
    ds->OnGetValue = [&](const QString &name, QVariant &v) {
        calls << QStringLiteral("get ") + name + (frxIsNullValue(v) ? QStringLiteral(" null") : QString());
        v = QStringLiteral("Acme");
    };
    EXPECT_EQ(ds->GetValue(QStringLiteral("Company")), QVariant(QStringLiteral("Acme")));
    // With both set, OnNewGetValue runs after OnGetValue and receives its result, "Acme". Its own
    // result, "Acme Ltd", is what GetValue returns.
    ds->OnNewGetValue = [&](TfrxUserDataSet *sender, const QString &name, QVariant &v) {
        EXPECT_EQ(sender, ds.get());
        calls << QStringLiteral("new ") + name + QStringLiteral(" ") + v.toString();
        v = v.toString() + QStringLiteral(" Ltd");
    };
    calls.clear();
    EXPECT_EQ(ds->GetValue(QStringLiteral("Company")), QVariant(QStringLiteral("Acme Ltd")));
    EXPECT_EQ(calls, (QStringList{"get Company null", "new Company Acme"}));
}

// Unlike GetValue, GetDisplayText does not chain the handlers. Each starts from a fresh null, as
// the two "null" entries show, and the value of the last one, true, is what is shown.
TEST(UserDataSet, DisplayTextGivesEachHandlerAFreshNullAndTheLastWins)
{
    auto ds = userSource(QStringLiteral("Orders"));
    QStringList seen;
    ds->OnGetValue = [&](const QString &, QVariant &v) {
        seen << (frxIsNullValue(v) ? QStringLiteral("null") : v.toString());
        v = 12.5;
    };
    // With only OnGetValue set, its 12.5 becomes the text "12.5".
    EXPECT_EQ(ds->GetDisplayText(QStringLiteral("Amount")), QStringLiteral("12.5"));
    ds->OnNewGetValue = [&](TfrxUserDataSet *, const QString &, QVariant &v) {
        seen << (frxIsNullValue(v) ? QStringLiteral("null") : v.toString());
        v = true;
    };
    seen.clear();
    EXPECT_EQ(ds->GetDisplayText(QStringLiteral("Amount")), QStringLiteral("True"));
    EXPECT_EQ(seen, (QStringList{"null", "null"}));
}

TEST(UserDataSet, FieldsAreListedAndFoundWithoutLetterCase)
{
    auto ds = userSource(QStringLiteral("Customers"));
    EXPECT_EQ(ds->FieldsCount(), 0);
    EXPECT_FALSE(ds->HasField(QStringLiteral("Company")));
    ds->SetFields({QStringLiteral("Company"), QStringLiteral("City")});
    // The list starts with "stale", so the expected result shows GetFieldList replaces the
    // contents rather than appending.
    QStringList list{QStringLiteral("stale")};
    ds->GetFieldList(list);
    EXPECT_EQ(list, (QStringList{"Company", "City"}));
    EXPECT_EQ(ds->FieldsCount(), 2);
    // HasField ignores letter case. "COMPANY" matches "Company".
    EXPECT_TRUE(ds->HasField(QStringLiteral("COMPANY")));
    EXPECT_FALSE(ds->HasField(QStringLiteral("Country")));
    // The base answers of a source that knows nothing about its fields.
    EXPECT_EQ(ds->GetFieldType(QStringLiteral("Company")), fftNumeric);
    EXPECT_EQ(ds->GetDisplayWidth(QStringLiteral("Company")), 10);
    EXPECT_FALSE(ds->IsBlobField(QStringLiteral("Company")));
}

TEST(CustomDBDataSet, AliasesTranslateBothWaysAndFieldNamesStaySortedAndUnique)
{
    TTestDBDataSet ds;
    // "CUST_NAME=Customer" gives field CUST_NAME the alias Customer. "ODD=a=b" is split at its
    // first "=", so the alias is "a=b". "no alias" has no "=", and its name maps to itself.
    ds.SetFieldAliases({QStringLiteral("CUST_NAME=Customer"), QStringLiteral("ODD=a=b"), QStringLiteral("no alias")});
    // ConvertAlias turns an alias back into its field name without letter case. An unknown alias
    // comes back unchanged.
    EXPECT_EQ(ds.ConvertAlias(QStringLiteral("customer")), QStringLiteral("CUST_NAME"));
    EXPECT_EQ(ds.ConvertAlias(QStringLiteral("a=b")), QStringLiteral("ODD")) << "split at the first =";
    EXPECT_EQ(ds.ConvertAlias(QStringLiteral("Unknown")), QStringLiteral("Unknown"));
    // GetAlias goes the other way, also without letter case.
    EXPECT_EQ(ds.GetAlias(QStringLiteral("cust_name")), QStringLiteral("Customer"));
    EXPECT_EQ(ds.GetAlias(QStringLiteral("no alias")), QStringLiteral("no alias"));

    // "city" and "City" differ only in case, so the second is dropped and the first spelling
    // stays. Sorting without case gives Address, city, Zip, so there are 3 fields, not 4.
    ds.AddField(QStringLiteral("Zip"));
    ds.AddField(QStringLiteral("city"));
    ds.AddField(QStringLiteral("City"));
    ds.AddField(QStringLiteral("Address"));
    QStringList fields;
    ds.GetFieldList(fields);
    EXPECT_EQ(fields, (QStringList{"Address", "city", "Zip"}));
    EXPECT_EQ(ds.FieldsCount(), 3);
}

// ---- Names --------------------------------------------------------------------------------------

TEST(DataSetNames, TheFirstNameBecomesTheUserNameAndALaterRenameKeepsIt)
{
    TfrxUserDataSet ds(nullptr);
    // The first SetName fills the empty UserName with the same text.
    ds.SetName(QStringLiteral("Customers"));
    EXPECT_EQ(ds.UserName(), QStringLiteral("Customers"));
    // Once UserName is set, a rename changes only Name.
    ds.SetName(QStringLiteral("Clients"));
    EXPECT_EQ(ds.Name(), QStringLiteral("Clients"));
    EXPECT_EQ(ds.UserName(), QStringLiteral("Customers"));
}

TEST(DataSetNames, ABlankUserNameIsRefusedAndOtherBlanksAreKept)
{
    TfrxUserDataSet ds(nullptr);
    ds.SetUserName(QStringLiteral("Orders"));
    // A null string, spaces and a tab are each refused with the message "prInvProp", and the
    // earlier name "Orders" stays.
    for (const QString &blank : {QString(), QStringLiteral("  "), QStringLiteral("\t")}) {
        try {
            ds.SetUserName(blank);
            ADD_FAILURE() << "a blank user name was taken";
        } catch (const EfrxError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("prInvProp"));
        }
        EXPECT_EQ(ds.UserName(), QStringLiteral("Orders"));
    }
    // Text that is not blank is kept as given, with its outer spaces untrimmed.
    ds.SetUserName(QStringLiteral(" a "));
    EXPECT_EQ(ds.UserName(), QStringLiteral(" a "));
}

// ---- The report's list and resolution ---------------------------------------------------------

TEST(ReportDataSets, ItemsFollowTheirSourceAndGoWithIt)
{
    TfrxReport r;
    auto ds = std::make_unique<TfrxUserDataSet>(nullptr);
    ds->SetUserName(QStringLiteral("Customers"));
    // The item stores the source, not a copy of its name, so a later rename shows through
    // DataSetName.
    TfrxDataSetItem *item = r.DataSets()->Add(ds.get());
    EXPECT_EQ(item->DataSetName(), QStringLiteral("Customers"));
    ds->SetUserName(QStringLiteral("Clients"));
    EXPECT_EQ(item->DataSetName(), QStringLiteral("Clients")) << "the name is read from the source";
    // Found by user name with ASCII letters compared without case, and by object.
    EXPECT_EQ(r.DataSets()->Find(QStringLiteral("CLIENTS")), item);
    EXPECT_EQ(r.DataSets()->Find(QStringLiteral("Customers")), nullptr);
    EXPECT_EQ(r.DataSets()->Find(ds.get()), item);
    // A destroyed source leaves the report's lists.
    r.EnabledDataSets()->Add(ds.get());
    ds.reset();
    EXPECT_EQ(r.DataSets()->Count(), 0);
    EXPECT_EQ(r.EnabledDataSets()->Count(), 0);
}

TEST(ReportDataSets, ItemsWithoutASourceKeepTheirNameAndAreNotFoundByIt)
{
    TfrxReport r;
    r.EngineOptions()->UseGlobalDataSetList = false;
    // An item added without a source keeps the name it is given in its own field.
    TfrxDataSetItem *item = r.DataSets()->Add();
    item->SetDataSetName(QStringLiteral("Orders"));
    EXPECT_EQ(item->DataSet(), nullptr);
    EXPECT_EQ(item->DataSetName(), QStringLiteral("Orders"));
    // Find by name matches only items that have a source. FindByDataSetName matches the stored
    // name without letter case.
    EXPECT_EQ(r.DataSets()->Find(QStringLiteral("Orders")), nullptr);
    EXPECT_EQ(r.DataSets()->FindByDataSetName(QStringLiteral("orders")), item);
    // Delete by name does not remove an item without a source, so the count stays 1.
    r.DataSets()->Delete(QStringLiteral("Orders"));
    EXPECT_EQ(r.DataSets()->Count(), 1) << "Delete goes by the source's name";
    item->SetDataSetName(QString());
    EXPECT_EQ(item->DataSetName(), QString());
}

TEST(ReportDataSets, DeleteByNameRemovesTheFirstMatch)
{
    TfrxReport r;
    auto a = userSource(QStringLiteral("Customers"));
    auto b = userSource(QStringLiteral("Orders"));
    r.DataSets()->Add(a.get());
    r.DataSets()->Add(b.get());
    r.DataSets()->Delete(QStringLiteral("customers"));
    ASSERT_EQ(r.DataSets()->Count(), 1);
    EXPECT_EQ(r.DataSets()->Items(0)->DataSet(), b.get());
    r.DataSets()->Delete(QStringLiteral("Nothing"));
    EXPECT_EQ(r.DataSets()->Count(), 1);
}

TEST(ReportDataSets, InitializeAndFinalizeRunOverTheListedSourcesInOrder)
{
    // The probe logs its Initialize and Finalize calls. a and b are declared before the report, so
    // they outlive it and can be checked after it is gone.
    struct TProbe : TfrxUserDataSet
    {
        QStringList *Log;
        TProbe(const QString &n, QStringList *log) : TfrxUserDataSet(nullptr), Log(log) { SetUserName(n); }
        void Initialize() override { *Log << QStringLiteral("init ") + UserName(); }
        void Finalize() override { *Log << QStringLiteral("fin ") + UserName(); }
    };
    QStringList log;
    TProbe a(QStringLiteral("A"), &log), b(QStringLiteral("B"), &log);
    {
        TfrxReport r;
        r.DataSets()->Add(&a);
        r.DataSets()->Add(); // no source: skipped
        r.DataSets()->Add(&b);
        // The item without a source is skipped. The log shows Initialize runs over A then B, and
        // only then Finalize runs over A then B.
        r.DataSets()->Initialize();
        r.DataSets()->Finalize();
        EXPECT_EQ(log, (QStringList{"init A", "init B", "fin A", "fin B"}));
        // While listed, the source points to the report that is running it.
        EXPECT_EQ(a.ActiveReport(), &r);
    }
    EXPECT_EQ(a.ActiveReport(), nullptr) << "the report is gone";
}

TEST(DataSetResolution, WithTheGlobalListEachReportFindsItsOwnSource)
{
    // Two reports each hold a source named "Customers" on their own data page. With the global
    // list on, each report resolves the name to its own source.
    TReportWithSource one(QStringLiteral("Customers")), two(QStringLiteral("Customers"));
    ASSERT_TRUE(one.Report.EngineOptions()->UseGlobalDataSetList);
    EXPECT_EQ(one.Report.FindDataSet(nullptr, QStringLiteral("customers")), one.Source);
    EXPECT_EQ(two.Report.FindDataSet(nullptr, QStringLiteral("CUSTOMERS")), two.Source);
    // A source of no report is found by any report.
    auto loose = userSource(QStringLiteral("Rates"));
    // "Rates" belongs to no report, so a report not listing it still finds it.
    EXPECT_EQ(one.Report.FindDataSet(nullptr, QStringLiteral("Rates")), loose.get());
    // A missing name leaves the holder's source as it was; an empty one gives none.
    TfrxUserDataSet given(nullptr);
    // An unknown name returns the holder's current source unchanged, while an empty name clears it
    // to null.
    EXPECT_EQ(one.Report.FindDataSet(&given, QStringLiteral("Missing")), &given);
    EXPECT_EQ(one.Report.FindDataSet(&given, QString()), nullptr);
    // An object outside any report gets back the source it was given.
    TfrxMasterData band(nullptr);
    // A band with no report cannot resolve names, so it gets back the source it passed in.
    EXPECT_EQ(band.FindDataSet(&given, QStringLiteral("Customers")), &given);
    // A band of the report is linked through the report's rule.
    auto *page = new TfrxReportPage(&two.Report);
    auto *data = new TfrxMasterData(page);
    data->SetDataSetName(QStringLiteral("Customers"));
    // Setting DataSetName on a band of the report page resolves through that report, so two.Source
    // is found and one.Source is not.
    EXPECT_EQ(data->DataSet(), two.Source);
}

TEST(DataSetResolution, WithoutTheGlobalListOnlyTheReportsListCounts)
{
    TReportWithSource one(QStringLiteral("Customers"));
    // With the global list off, the source on the data page is not found until it is added to
    // DataSets. A missing name then gives null, not the holder's source.
    one.Report.EngineOptions()->UseGlobalDataSetList = false;
    TfrxUserDataSet given(nullptr);
    EXPECT_EQ(one.Report.FindDataSet(&given, QStringLiteral("Customers")), nullptr);
    one.Report.DataSets()->Add(one.Source);
    EXPECT_EQ(one.Report.FindDataSet(&given, QStringLiteral("customers")), one.Source);
    // An item named later is resolved through the list.
    auto orders = userSource(QStringLiteral("Orders"));
    one.Report.DataSets()->Add(orders.get());
    // An item in EnabledDataSets that has only a name is linked to the source of that name listed
    // in DataSets.
    TfrxDataSetItem *item = one.Report.EnabledDataSets()->Add();
    item->SetDataSetName(QStringLiteral("Orders"));
    EXPECT_EQ(item->DataSet(), orders.get());
}

TEST(DataSetResolution, TheGlobalListingHoldsEnabledNamedSourcesInCreationOrder)
{
    // The unnamed and the disabled sources must not appear. Only names starting with "List" are
    // kept, since other live sources may be listed too.
    auto a = userSource(QStringLiteral("ListA"));
    auto unnamed = userSource(QString());
    auto b = userSource(QStringLiteral("ListB"));
    auto c = userSource(QStringLiteral("ListC"));
    c->SetEnabled(false);
    TfrxDataSetList list;
    frxGetDataSetList(list);
    QStringList names;
    for (const TfrxDataSetEntry &e : list) {
        EXPECT_FALSE(e.Name.isEmpty());
        if (e.Name.startsWith(QStringLiteral("List")))
            names << e.Name;
        EXPECT_NE(e.DataSet, unnamed.get());
    }
    EXPECT_EQ(names, (QStringList{"ListA", "ListB"}));
    // frxFindDataSet without an owner leaves the given source alone.
    EXPECT_EQ(frxFindDataSet(a.get(), QStringLiteral("ListB"), nullptr), a.get());
    EXPECT_EQ(frxFindDataSet(a.get(), QStringLiteral("listb"), b.get()), b.get());
}

TEST(DataSetResolution, TheGlobalListServesSeveralThreadsAtOnce)
{
    constexpr int kRounds = 2000;
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    // Each worker creates, renames, finds and destroys sources of its own
    // while a reader lists everything.
    auto worker = [&](int id) {
        // A component outside any report, passed as the owner so that each lookup goes through the
        // global list.
        TfrxUserDataSet owner(nullptr);
        for (int i = 0; i < kRounds; ++i) {
            auto ds = std::make_unique<TfrxUserDataSet>(nullptr);
            const QString name = QStringLiteral("Thread%1_%2").arg(id).arg(i);
            ds->SetUserName(name);
            // Each lookup must find the source just named. The renamed lookup uses upper case, so
            // the old entry must be gone and the comparison must ignore case.
            if (frxFindDataSet(nullptr, name, &owner) != ds.get())
                ++failures;
            ds->SetUserName(name + QStringLiteral("_renamed"));
            if (frxFindDataSet(nullptr, name + QStringLiteral("_RENAMED"), &owner) != ds.get())
                ++failures;
            // Toggling Enabled changes what the reader lists while it runs.
            ds->SetEnabled(i % 2 == 0);
        }
    };
    auto reader = [&] {
        TfrxDataSetList list;
        // Every listing taken while the workers change the list must hold only named entries with
        // a source.
        while (!stop) {
            frxGetDataSetList(list);
            for (const TfrxDataSetEntry &e : list)
                if (e.Name.isEmpty() || !e.DataSet)
                    ++failures;
        }
    };
    std::thread r(reader);
    std::thread w1(worker, 1), w2(worker, 2);
    w1.join();
    w2.join();
    // stop is set only after both workers finish, so the reader overlaps their whole run.
    stop = true;
    r.join();
    EXPECT_EQ(failures.load(), 0);
    // Each worker source is destroyed at the end of its round, so none named "Thread..." may stay.
    for (TfrxDataSet *ds : frxGlobalDataSets().Snapshot())
        EXPECT_FALSE(ds->UserName().startsWith(QStringLiteral("Thread"))) << "every worker source is gone";
}

// ---- The report's operations -----------------------------------------------------------------

TEST(ReportDataOperations, SourceAndFieldAreSplitAtPointQuote)
{
    TfrxReport r;
    auto customers = userSource(QStringLiteral("Customers"));
    r.DataSets()->Add(customers.get());
    struct TCase
    {
        QString Name;
        bool Found;
        QString Field;
    };
    // The name is split at the first point followed by a quote. The part before must name a listed
    // source, matched without case. The field runs from after the quote up to, but not including,
    // the last character.
    const TCase cases[] = {
        {QStringLiteral("Customers.\"Company\""), true, QStringLiteral("Company")},
        {QStringLiteral("customers.\"Company Name\""), true, QStringLiteral("Company Name")},
        {QStringLiteral("Customers.\"Company"), true, QStringLiteral("Compan")}, // the last character goes unchecked
        {QStringLiteral("Customers.\""), true, QString()},
        {QStringLiteral("Orders.\"Total\""), false, QStringLiteral("Total")},
        {QStringLiteral("Customers.Company"), false, QString()},
        {QStringLiteral("Customers"), false, QString()},
        {QString(), false, QString()},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        // ds and field start filled, so each case shows both are overwritten, to null and an empty
        // string when nothing matches.
        TfrxDataSet *ds = customers.get();
        QString field = QStringLiteral("stale");
        r.GetDatasetAndField(c.Name, ds, field);
        EXPECT_EQ(ds, c.Found ? customers.get() : nullptr);
        EXPECT_EQ(field, c.Field);
    }
    // GetDataset matches user names without letter case and gives null for a name not in the
    // report.
    EXPECT_EQ(r.GetDataset(QStringLiteral("CUSTOMERS")), customers.get());
    EXPECT_EQ(r.GetDataset(QStringLiteral("Orders")), nullptr);
}

TEST(ReportDataOperations, AliasesListsAndActiveLists)
{
    TfrxReport r;
    auto customers = userSource(QStringLiteral("Customers"));
    auto rates = userSource(QStringLiteral("Rates"));
    TTestDBDataSet db;
    db.SetUserName(QStringLiteral("Orders"));
    r.DataSets()->Add(customers.get());
    r.DataSets()->Add(); // no source
    r.DataSets()->Add(&db);

    // Null gives empty text, and a listed source gives its user name. A live source that is not
    // listed gives the fixed message.
    EXPECT_EQ(r.GetAlias(nullptr), QString());
    EXPECT_EQ(r.GetAlias(customers.get()), QStringLiteral("Customers"));
    EXPECT_EQ(r.GetAlias(rates.get()), QStringLiteral("(dataset is not included in Report.DataSets)"));

    auto names = [](const TfrxDataSetList &l) {
        QStringList n;
        for (const TfrxDataSetEntry &e : l)
            n << e.Name;
        return n;
    };
    TfrxDataSetList list;
    // The item without a source is skipped. Passing true keeps only database sources, so the user
    // source goes.
    r.GetDataSetList(list);
    EXPECT_EQ(names(list), (QStringList{"Customers", "Orders"}));
    r.GetDataSetList(list, true);
    EXPECT_EQ(names(list), QStringList{"Orders"}) << "user data sources are not database sources";

    // Active: the global list, or EnabledDataSets without any name or Enabled test.
    r.GetActiveDataSetList(list);
    EXPECT_TRUE(names(list).contains(QStringLiteral("Rates")));
    r.EngineOptions()->UseGlobalDataSetList = false;
    rates->SetEnabled(false);
    r.EnabledDataSets()->Add(rates.get());
    // With it off, the active list is exactly EnabledDataSets, so the disabled "Rates" is listed.
    r.GetActiveDataSetList(list);
    EXPECT_EQ(names(list), QStringList{"Rates"});
}

// ---- Stored form and design picture ----------------------------------------------------------

TEST(DataSetStoredForm, PropertiesAndPositionOnTheDataPageRoundTrip)
{
    TfrxReport r;
    auto *page = new TfrxDataPage(&r);
    auto *ds = new TfrxUserDataSet(page);
    ds->SetName(QStringLiteral("UserDataSet1"));
    ds->SetUserName(QStringLiteral("Customers"));
    ds->SetRangeEnd(reCount);
    ds->SetRangeEndCount(5);
    ds->SetEnabled(false);
    ds->SetFields({QStringLiteral("Company"), QStringLiteral("City")});
    ds->SetLeft(10.5); // halves go to the even neighbour
    ds->SetTop(11.5);
    ds->OnFirst = [](TfrxDataSet *) {};

    TfrxXMLSerializer s;
    s.SetOwner(&r);
    // The attribute text begins with a space. The two fields are joined by a carriage return and
    // line feed, escaped as character references.
    const QString text = s.ObjToXML(ds);
    EXPECT_TRUE(text.startsWith(QStringLiteral(" Enabled=\"False\" RangeEnd=\"reCount\" RangeEndCount=\"5\" "
                                               "UserName=\"Customers\" Fields.Text=\"Company&#13;&#10;City\"")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("PropData=\""))) << "the position is extra data";
    EXPECT_FALSE(text.contains(QStringLiteral("Left"))) << "the position is not a property";

    auto *copy = new TfrxUserDataSet(page);
    // Reading into a new source on the same page restores every property written, and the position
    // from PropData.
    s.XMLToObj(text, copy);
    EXPECT_EQ(copy->UserName(), QStringLiteral("Customers"));
    EXPECT_EQ(copy->RangeEnd(), reCount);
    EXPECT_EQ(copy->RangeEndCount(), 5);
    EXPECT_FALSE(copy->Enabled());
    EXPECT_EQ(copy->Fields(), (QStringList{"Company", "City"}));
    // 10.5 rounds to the even 10, and 11.5 rounds to the even 12.
    EXPECT_EQ(copy->Left(), 10);
    EXPECT_EQ(copy->Top(), 12);

    // Defaults write nothing; a source of no report keeps no position.
    TfrxUserDataSet fresh(nullptr);
    // A fresh source has only default values and no page, so nothing at all is written.
    EXPECT_EQ(s.ObjToXML(&fresh), QString());
}

TEST(DataSetStoredForm, DatabaseSourcesAlwaysWriteCloseDataSource)
{
    TTestDBDataSet db;
    TfrxXMLSerializer s;
    // CloseDataSource is written even at its value False. OpenDataSource appears only after it is
    // set to false, and the aliases only once they are set.
    EXPECT_EQ(s.ObjToXML(&db), QStringLiteral(" CloseDataSource=\"False\""));
    db.OpenDataSource = false;
    db.SetFieldAliases({QStringLiteral("A=Alpha")});
    EXPECT_EQ(s.ObjToXML(&db),
              QStringLiteral(" CloseDataSource=\"False\" FieldAliases.Text=\"A=Alpha\" OpenDataSource=\"False\""));
}

TEST(DataSetStoredForm, ReportFilesCannotCreateDataSources)
{
    TfrxReport r;
    QBuffer b;
    b.setData("<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport><TfrxDataPage Name=\"Data\">"
              "<TfrxUserDataSet Name=\"UserDataSet1\" UserName=\"X\"/></TfrxDataPage></TfrxReport>");
    b.open(QIODevice::ReadOnly);
    // Silent mode collects the load errors in Errors instead of showing them.
    r.EngineOptions()->NewSilentMode = simSilent;
    r.LoadFromStream(&b);
    EXPECT_TRUE(r.Errors().join(u'\n').contains(QStringLiteral("Cannot find class TfrxUserDataSet")))
        << r.Errors().join(u'\n').toStdString();
    // The element's class cannot be made from a file, so no component of that name exists after
    // loading.
    EXPECT_EQ(r.FindObject(QStringLiteral("UserDataSet1")), nullptr);
}

// A report read without a data page gets one, first and named "Data" (or a
// free name when "Data" is taken); non-visual components found elsewhere in
// the tree move onto it in a row, in the order of the tree.
TEST(DialogComponent, AReportReadWithoutADataPageGetsOneWithTheComponentsFoundElsewhere)
{
    // In the second pass a band already takes "Data", so the new page must get another name.
    for (const bool dataTaken : {false, true}) {
        TfrxReport r;
        // Objects from an ancestor stay when the report is read again.
        auto *page = new TfrxReportPage(&r);
        page->SetName(QStringLiteral("Page1"));
        auto *band = new TfrxMasterData(page);
        band->SetName(dataTaken ? QStringLiteral("Data") : QStringLiteral("MasterData1"));
        auto *first = new TfrxUserDataSet(page);
        first->SetName(QStringLiteral("First"));
        auto *inBand = new TfrxUserDataSet(band);
        inBand->SetName(QStringLiteral("InBand"));
        auto *last = new TfrxUserDataSet(page);
        last->SetName(QStringLiteral("Last"));
        for (TfrxComponent *c : {static_cast<TfrxComponent *>(page), static_cast<TfrxComponent *>(band),
                                 static_cast<TfrxComponent *>(first), static_cast<TfrxComponent *>(inBand),
                                 static_cast<TfrxComponent *>(last)})
            c->SetAncestor(true);
        QBuffer b;
        // The file holds an empty report, so it brings no data page of its own.
        b.setData("<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport/>");
        b.open(QIODevice::ReadOnly);
        r.EngineOptions()->NewSilentMode = simSilent;
        r.LoadFromStream(&b);
        ASSERT_FALSE(r.Objects().isEmpty());
        // The new data page must be the report's first object.
        auto *data = frx_cast<TfrxDataPage>(r.Objects().first());
        ASSERT_NE(data, nullptr) << dataTaken;
        EXPECT_EQ(data->Name() == QStringLiteral("Data"), !dataTaken);
        // The band comes before the two on the page, so the one in it first.
        const QList<TfrxComponent *> moved{inBand, first, last};
        EXPECT_EQ(data->Objects(), moved) << dataTaken;
        // The moved components sit in a row at Top 20, 64 apart from Left 60: 60, 124 and 188.
        for (int i = 0; i < moved.size(); ++i) {
            EXPECT_EQ(moved[i]->Left(), 60 + 64 * i) << i;
            EXPECT_EQ(moved[i]->Top(), 20) << i;
        }
        // The source in the band has left it, so the band is empty.
        EXPECT_TRUE(band->Objects().isEmpty());
    }
}

TEST(DialogComponent, IsANonVisualBoxWithItsNameBelow)
{
    TfrxUserDataSet ds(nullptr);
    ds.SetName(QStringLiteral("Customers"));
    // The component is marked as not visible in preview, and starts as a 28-by-28 box.
    EXPECT_FALSE(ds.HasComponentStyle(csPreviewVisible));
    EXPECT_EQ(ds.Width(), 28);
    EXPECT_EQ(ds.Height(), 28);
    // The bounds are changed to 60 by 70 to check that Draw puts the size back to 28.
    ds.SetBounds(100, 50, 60, 70);
    TfrxRecordingCanvas canvas;
    ds.Draw(&canvas, 1, 1, 0, 0);
    EXPECT_EQ(ds.Width(), 28) << "drawing sets the size back";
    EXPECT_EQ(ds.Height(), 28);
    ASSERT_EQ(canvas.Texts().size(), 1);
    const TfrxTextRecord &t = canvas.Texts().first();
    EXPECT_EQ(t.Text, QStringLiteral("Customers"));
    EXPECT_EQ(t.Font.Name, QStringLiteral("Tahoma"));
    // 8 points times 96 pixels over 72 points per inch is about 10.67, shown as 11. The sign is
    // negative.
    EXPECT_EQ(t.Font.Height, -11); // 8 points at 96 pixels per inch
    canvas.SetFont(t.Font);
    const int width = canvas.TextWidth(QStringLiteral("Customers"));
    // The name is centred under the box: its left edge is moved half the width beyond 28 to the
    // left. It sits 4 pixels below the box bottom, at 50 + 28 + 4 = 82.
    EXPECT_EQ(t.Origin, QPoint(100 - (width - 28) / 2, 50 + 28 + 4));
    EXPECT_FALSE(canvas.Shapes().isEmpty());
}
