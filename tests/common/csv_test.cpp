// The CSV reader: records, quoting, line breaks of every kind, blank lines,
// the byte order mark, delimiters, and broken records reported with the line
// they start on while reading goes on.

#include <gtest/gtest.h>

#include "common/frxCSV.h"

namespace {

// Collects everything one pass returned. Lines runs parallel to Records, one entry per record, and
// Problems is the reader's list after it stopped.
struct TRead
{
    QList<QStringList> Records;
    QList<int> Lines;
    QList<TfrxCSVProblem> Problems;
};

// RecordLine is read right after each successful ReadRecord, so it belongs to that record.
// Problems are taken only once ReadRecord returns false.
TRead readAll(const QByteArray &data, char delimiter = ',')
{
    TfrxCSVReader reader(data, delimiter);
    TRead r;
    QStringList fields;
    while (reader.ReadRecord(fields)) {
        r.Records.append(fields);
        r.Lines.append(reader.RecordLine());
    }
    r.Problems = reader.Problems();
    return r;
}

// Renders records as "[a|b][c]" so that a mismatch prints as readable text. A "|" inside a field
// looks the same as the separator.
std::string show(const QList<QStringList> &records)
{
    std::string s;
    for (const QStringList &r : records)
        s += "[" + r.join(QStringLiteral("|")).toStdString() + "]";
    return s;
}

} // namespace

TEST(CSVReader, GoodTextGivesItsRecordsAndTheLinesTheyStartOn)
{
    struct TCase
    {
        const char *Title;
        QByteArray Data;
        QList<QStringList> Records;
        QList<int> Lines;
    };
    const TCase cases[] = {
        {"plain", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"every line break, none at the end", "a,b\r\n1,2\r3,4\n5,6", {{"a", "b"}, {"1", "2"}, {"3", "4"}, {"5", "6"}},
         {1, 2, 3, 4}},
        {"quoted delimiter", "\"x,y\",z\n", {{"x,y", "z"}}, {1}},
        {"doubled quotes", "\"say \"\"hi\"\"\",\"\"\"\"\n", {{"say \"hi\"", "\""}}, {1}},
        {"line breaks inside quotes are kept", "\"l1\r\nl2\",x\n\"a\nb\rc\",y\nnext,z",
         {{"l1\r\nl2", "x"}, {"a\nb\rc", "y"}, {"next", "z"}}, {1, 3, 6}},
        {"empty fields", ",,\n\"\"\na,\n", {{"", "", ""}, {""}, {"a", ""}}, {1, 2, 3}},
        {"blank lines are no records", "\n\r\na\n\n\r\n\nb\n\n", {{"a"}, {"b"}}, {3, 7}},
        {"spaces belong to the field", " a , b \n", {{" a ", " b "}}, {1}},
        {"byte order mark", "\xEF\xBB\xBFname,city\nx,y", {{"name", "city"}, {"x", "y"}}, {1, 2}},
        {"UTF-8 text", "Имя,Город\n\"Пётр, мл.\",Тверь\n", {{"Имя", "Город"}, {"Пётр, мл.", "Тверь"}}, {1, 2}},
        {"nothing", "", {}, {}},
        {"a byte order mark alone", "\xEF\xBB\xBF", {}, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title);
        const TRead r = readAll(c.Data);
        EXPECT_EQ(show(r.Records), show(c.Records));
        EXPECT_EQ(r.Lines, c.Lines);
        // value(0) gives a default problem when the list is empty, so the message can be streamed
        // without an index check.
        EXPECT_TRUE(r.Problems.isEmpty()) << r.Problems.value(0).Text.toStdString();
    }
}

TEST(CSVReader, AnotherDelimiterSplitsInsteadOfTheComma)
{
    EXPECT_EQ(show(readAll("a;b,c;\"d;e\"\n", ';').Records), show({{"a", "b,c", "d;e"}}));
    EXPECT_EQ(show(readAll("a\tb\n", '\t').Records), show({{"a", "b"}}));
    // A delimiter that cannot work falls back to the comma.
    EXPECT_EQ(show(readAll("a,b\n", '"').Records), show({{"a", "b"}}));
}

TEST(CSVReader, BrokenRecordsAreReportedWithTheirLineAndSkipped)
{
    struct TCase
    {
        const char *Title;
        QByteArray Data;
        QList<QStringList> Records;
        QList<int> ProblemLines;
        const char *ProblemText;
    };
    const TCase cases[] = {
        {"quote inside an unquoted field", "h\nab\"c,d\nok\n", {{"h"}, {"ok"}}, {2}, "quotation mark inside"},
        {"text after a closing quote", "\"ab\"c,d\nok\n", {{"ok"}}, {1}, "after the closing quotation mark"},
        {"a broken record that spans lines", "\"x\ny\"z\nok\n", {{"ok"}}, {1}, "after the closing quotation mark"},
        {"not UTF-8", "a,\xFF\nb,c\n\"\xC3\x28\"\n", {{"b", "c"}}, {1, 3}, "not UTF-8"},
        {"a quote left open ends the reading", "a,b\nc,\"open\n\nmore,1\n", {{"a", "b"}}, {2}, "not closed"},
        {"the open field is reported where it starts", "x,\"a\nb\",\"open\nmore\n", {}, {2}, "not closed"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title);
        const TRead r = readAll(c.Data);
        EXPECT_EQ(show(r.Records), show(c.Records));
        QList<int> lines;
        for (const TfrxCSVProblem &p : r.Problems) {
            lines.append(p.Line);
            EXPECT_TRUE(p.Text.contains(QLatin1String(c.ProblemText))) << p.Text.toStdString();
        }
        EXPECT_EQ(lines, c.ProblemLines);
    }
}

TEST(CSVReader, KeepsTheFirstHundredProblemsAndCountsTheRest)
{
    QByteArray data;
    for (int i = 0; i < 150; ++i)
        data += "a\"b\n";
    TfrxCSVReader reader(data);
    QStringList fields;
    EXPECT_FALSE(reader.ReadRecord(fields));
    EXPECT_EQ(reader.Problems().size(), TfrxCSVReader::MaxKeptProblems);
    EXPECT_EQ(reader.ProblemCount(), 150);
    EXPECT_EQ(reader.Problems().last().Line, 100);
}
