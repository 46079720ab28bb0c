// Report variables as a collection: lookups, categories, the file form and
// its failures, arrays keyed by any value, and the global variables.

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/frxXML.h"
#include "report/model/frxDataSets.h"
#include "report/model/frxReportCollections.h"

// Lets gtest print QString values as quoted text in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Names in collection order, category headers included with their leading space.
QStringList names(const TfrxVariables &v)
{
    QStringList r;
    for (int i = 0; i < v.Count(); ++i)
        r << v.Items(i)->Name;
    return r;
}

// " Sales": Total, Count; " Dates": First; and Loose before any category.
void fill(TfrxVariables &v)
{
    v.Add()->Name = QStringLiteral("Loose");
    v.Add()->Name = QStringLiteral(" Sales");
    // SetValue on a name not yet present appends it, so the call order decides which header a
    // variable falls under.
    v.SetValue(QStringLiteral("Total"), QStringLiteral("1 + 2"));
    v.SetValue(QStringLiteral("Count"), 3);
    v.Add()->Name = QStringLiteral(" Dates");
    v.SetValue(QStringLiteral("First"), QStringLiteral("'2024-01-01'"));
}

TEST(Variables, ANewVariableIsNullAndLookupsIgnoreLetterCase)
{
    TfrxVariables v;
    EXPECT_TRUE(frxIsNullValue(v.Add()->Value));
    v.Items(0)->Name = QStringLiteral("Total");
    EXPECT_EQ(v.IndexOf(QStringLiteral("TOTAL")), 0);
    EXPECT_EQ(v.IndexOf(QStringLiteral("Other")), -1);
    EXPECT_TRUE(frxIsNullValue(v.Value(QStringLiteral("Other"))));
    // A missing name is appended, hence two items, and reading it back ignores letter case.
    v.SetValue(QStringLiteral("other"), 5);
    EXPECT_EQ(v.Count(), 2);
    EXPECT_EQ(v.Value(QStringLiteral("OTHER")), 5);
}

TEST(Variables, CategoriesGroupTheVariablesThatFollowTheirHeader)
{
    TfrxVariables v;
    fill(v);
    QStringList list{QStringLiteral("kept")};
    // With false, the list keeps what it held and categories are appended without their leading
    // space; the default clears it first.
    v.GetCategoriesList(list, false);
    EXPECT_EQ(list, (QStringList{"kept", "Sales", "Dates"}));
    v.GetCategoriesList(list);
    EXPECT_EQ(list, (QStringList{"Sales", "Dates"}));
    v.GetVariablesList(QStringLiteral("Sales"), list);
    EXPECT_EQ(list, (QStringList{"Total", "Count"}));
    // An empty category name gives the variables before the first header.
    v.GetVariablesList(QString(), list);
    EXPECT_EQ(list, QStringList{QStringLiteral("Loose")});
    // An unknown category leaves the list cleared, not unchanged.
    v.GetVariablesList(QStringLiteral("Missing"), list);
    EXPECT_TRUE(list.isEmpty());

    // Added at the end of its category; an existing name anywhere takes the value.
    v.AddVariable(QStringLiteral("Sales"), QStringLiteral("Average"), QStringLiteral("<Total> / <Count>"));
    // Total already exists under Sales, so only its value changes; nothing is added to Dates.
    v.AddVariable(QStringLiteral("Dates"), QStringLiteral("Total"), 9);
    // No Missing category exists, so Lost is not added anywhere.
    v.AddVariable(QStringLiteral("Missing"), QStringLiteral("Lost"), 1);
    EXPECT_EQ(names(v), (QStringList{"Loose", " Sales", "Total", "Count", "Average", " Dates", "First"}));
    EXPECT_EQ(v.Value(QStringLiteral("Total")), 9);

    // Removes the header together with every variable under it.
    v.DeleteCategory(QStringLiteral("Sales"));
    EXPECT_EQ(names(v), (QStringList{"Loose", " Dates", "First"}));
    // Deleting by name ignores letter case: first removes First.
    v.DeleteVariable(QStringLiteral("first"));
    EXPECT_EQ(names(v), (QStringList{"Loose", " Dates"}));
}

TEST(Variables, TheFileFormRoundTripsAndAFailedLoadChangesNothing)
{
    TfrxVariables v;
    fill(v);
    v.SetValue(QStringLiteral("Half"), 0.5);
    v.SetValue(QStringLiteral("Yes"), true);
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    // Written as XML under a variables root, one item element per entry with Name and Value
    // attributes.
    v.SaveToStream(&buf);
    const QString xml = QString::fromUtf8(buf.data());
    EXPECT_TRUE(xml.contains(QStringLiteral("<variables>"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<item Name=\"Total\" Value=\"1 + 2\"/>"))) << xml.toStdString();

    TfrxVariables loaded;
    // Gone exists before loading; afterwards the names equal v's, so a load replaces the whole
    // collection.
    loaded.SetValue(QStringLiteral("Gone"), 1);
    buf.seek(0);
    loaded.LoadFromStream(&buf);
    EXPECT_EQ(names(loaded), names(v));
    // Values come back as the texts they are stored as.
    EXPECT_EQ(loaded.Value(QStringLiteral("Count")), "3");
    EXPECT_EQ(loaded.Value(QStringLiteral("Half")), "0.5");
    EXPECT_EQ(loaded.Value(QStringLiteral("Yes")), "True");
    // A category header has no value and loads back as null.
    EXPECT_TRUE(frxIsNullValue(loaded.Value(QStringLiteral(" Sales"))));

    // Another root is ignored; malformed XML raises and keeps what was there.
    QBuffer other;
    other.setData("<?xml version=\"1.0\" encoding=\"utf-8\"?><style><item Name=\"X\"/></style>");
    other.open(QIODevice::ReadOnly);
    loaded.LoadFromStream(&other);
    EXPECT_EQ(names(loaded), names(v));
    QBuffer broken;
    broken.setData("<?xml version=\"1.0\" encoding=\"utf-8\"?><variables><item Name=\"X\"");
    broken.open(QIODevice::ReadOnly);
    // The truncated document throws, and the names checked next show the collection was left as it
    // was.
    EXPECT_THROW(loaded.LoadFromStream(&broken), TfrxInvalidXMLException);
    EXPECT_EQ(names(loaded), names(v));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("vars.xml"));
    v.SaveToFile(file);
    TfrxVariables fromFile;
    fromFile.LoadFromFile(file);
    EXPECT_EQ(names(fromFile), names(v));
    // A missing file throws EfrxError whose message names the file; fromFile keeps its earlier
    // content.
    try {
        fromFile.LoadFromFile(dir.filePath(QStringLiteral("missing.xml")));
        ADD_FAILURE() << "a missing file loads";
    } catch (const EfrxError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("missing.xml"))) << e.Message().toStdString();
    }
    EXPECT_EQ(names(fromFile), names(v));
}

TEST(Variables, AnArrayIsKeyedByTheTextOfAnyValue)
{
    TfrxArray a;
    a.SetValue(1, QStringLiteral("one"));
    // Keys compare by text, so "1" hits the same entry as 1 and overwrites it; three entries
    // remain.
    a.SetValue(QStringLiteral("1"), QStringLiteral("uno"));
    a.SetValue(2.5, QStringLiteral("two and a half"));
    a.SetValue(true, QStringLiteral("yes"));
    EXPECT_EQ(a.Count(), 3);
    EXPECT_EQ(a.Value(1), "uno");
    EXPECT_EQ(a.Value(QStringLiteral("2.5")), "two and a half");
    EXPECT_EQ(a.Value(QStringLiteral("TRUE")), "yes");
    // A key never set gives a null value.
    EXPECT_TRUE(frxIsNullValue(a.Value(3)));
}

TEST(Variables, GlobalVariablesAreSharedUnderOneLock)
{
    frxSetGlobalVariable(QStringLiteral("CopyName1"), QStringLiteral("Original"));
    QVariant v;
    // Global lookup ignores letter case; an unknown name returns false.
    EXPECT_TRUE(frxGetGlobalVariable(QStringLiteral("copyname1"), v));
    EXPECT_EQ(v, "Original");
    EXPECT_FALSE(frxGetGlobalVariable(QStringLiteral("CopyName2"), v));
    // The store is cleared under its lock so later tests start without this variable.
    std::lock_guard lock(frxGlobalVariablesLock());
    frxGlobalVariables().Clear();
}

} // namespace
