// Names: renaming rules and errors, lookup by name with Latin-only case
// folding, and generated unique names.
#include <gtest/gtest.h>

#include "tests/report/model/tree_fixture.h"

TEST(ComponentNames, DuplicateInTheReportIsRefused)
{
    TReportFixture f;
    // Memo3 is on another page.
    try {
        f.Memo1->SetName(QStringLiteral("memo3"));
        FAIL() << "no error";
    } catch (const EDuplicateName &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("prDupl"));
    }
    EXPECT_EQ(f.Memo1->Name(), QStringLiteral("Memo1"));
    EXPECT_THROW(f.Memo1->SetName(QStringLiteral("Page2")), EDuplicateName);
    // The report itself may not take a name of one of its objects.
    EXPECT_THROW(f.Report->SetName(QStringLiteral("PAGE1")), EDuplicateName);
    // Renaming to a free name, then the old name is free again.
    f.Memo1->SetName(QStringLiteral("Total"));
    EXPECT_NO_THROW(f.Memo2->SetName(QStringLiteral("Memo1")));
    EXPECT_EQ(f.Report->FindObject(QStringLiteral("memo1")), f.Memo2);
}

TEST(ComponentNames, CaseOnlyRenameIsIgnored)
{
    TReportFixture f;
    f.Memo1->SetName(QStringLiteral("MEMO1"));
    EXPECT_EQ(f.Memo1->Name(), QStringLiteral("Memo1"));
    // Even for an ancestor object (no error, nothing happens).
    f.Memo1->SetAncestor(true);
    EXPECT_NO_THROW(f.Memo1->SetName(QStringLiteral("memo1")));
    EXPECT_EQ(f.Memo1->Name(), QStringLiteral("Memo1"));
}

TEST(ComponentNames, AncestorObjectCannotBeRenamed)
{
    TReportFixture f;
    f.Memo1->SetAncestor(true);
    try {
        f.Memo1->SetName(QStringLiteral("Other"));
        FAIL() << "no error";
    } catch (const EDuplicateName &) {
        FAIL() << "wrong error";
    } catch (const EfrxError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Could not rename Memo1, it was introduced in the ancestor report"));
    }
    EXPECT_EQ(f.Memo1->Name(), QStringLiteral("Memo1"));
    // The duplicate check comes first.
    EXPECT_THROW(f.Memo1->SetName(QStringLiteral("Memo2")), EDuplicateName);
}

TEST(ComponentNames, IdentifierValidity)
{
    struct Case
    {
        const char *Name;
        bool Valid;
    };
    const Case cases[] = {
        {"Memo1", true}, {"_x", true}, {"Memo_date", true}, {"Мемо1", true}, {"a1_2", true},
        {"1abc", false}, {"a b", false}, {"a-b", false}, {"a.b", false}, {" a", false}, {"a\"", false},
        // the characters next to the letters and digits, and non-ASCII after ASCII
        {"Z", true}, {"z9", true}, {"_", true}, {"9", false}, {"a`", false}, {"a{", false}, {"A@", false},
        {"a[", false}, {"a/", false}, {"a:", false}, {"a\x7f", false}, {"aé1", true}, {"1é", false}, {"a€", false},
    };
    for (const Case &c : cases) {
        TReportFixture f;
        const QString name = QString::fromUtf8(c.Name);
        EXPECT_EQ(frxIsValidIdent(name), c.Valid) << c.Name;
        if (c.Valid) {
            EXPECT_NO_THROW(f.Memo1->SetName(name)) << c.Name;
            EXPECT_EQ(f.Memo1->Name(), name);
        } else {
            EXPECT_THROW(f.Memo1->SetName(name), EComponentError) << c.Name;
            EXPECT_EQ(f.Memo1->Name(), QStringLiteral("Memo1"));
        }
    }
    // The empty name is allowed (an unnamed object), and more than once.
    TReportFixture f;
    f.Memo1->SetName(QString());
    f.Memo2->SetName(QString());
    EXPECT_TRUE(f.Memo1->Name().isEmpty());
    // An empty name names nothing: unnamed objects are not found by it.
    EXPECT_EQ(f.Report->FindObject(QString()), nullptr);
    EXPECT_EQ(f.Page1->FindObject(QString()), nullptr);
}

TEST(ComponentNames, NameTakenAmongOwnedComponents)
{
    TReportFixture f;
    // Still owned by the report, but no longer in its tree.
    f.Memo3->SetParent(nullptr);
    EXPECT_EQ(f.Report->FindObject(QStringLiteral("Memo3")), nullptr);
    EXPECT_THROW(f.Memo1->SetName(QStringLiteral("MEMO3")), EComponentError);
    EXPECT_EQ(f.Memo1->Name(), QStringLiteral("Memo1"));
}

TEST(ComponentNames, FindObjectFoldsLatinLettersOnly)
{
    TReportFixture f;
    f.Memo3->SetName(QStringLiteral("Итог_Sum"));
    f.Memo2->SetName(QStringLiteral("Memo_date"));
    struct Case
    {
        const char *Asked;
        int Expected; // 0: none, n: Memo<n>
    };
    const Case cases[] = {
        {"memo1", 1}, {"MEMO1", 1}, {"memo_DATE", 2}, {"Итог_sum", 3},
        {"итог_Sum", 0}, {"Memo1 ", 0}, {"Memo", 0}, {"Memo11", 0},
    };
    for (const Case &c : cases) {
        TfrxComponent *const memos[] = {nullptr, f.Memo1, f.Memo2, f.Memo3};
        TfrxComponent *expected = memos[c.Expected];
        EXPECT_EQ(f.Report->FindObject(QString::fromUtf8(c.Asked)), expected) << c.Asked;
        // The same walk from a page.
        TfrxComponent *fromPage = f.Page1->FindObject(QString::fromUtf8(c.Asked));
        EXPECT_EQ(fromPage, expected && expected->Page() == f.Page1 ? expected : nullptr) << c.Asked;
    }
}

TEST(ComponentNames, FindObjectNeverFindsItself)
{
    TReportFixture f;
    EXPECT_EQ(f.Report->FindObject(QStringLiteral("frxReport1")), nullptr);
    EXPECT_EQ(f.Page1->FindObject(QStringLiteral("Page1")), nullptr);
    EXPECT_EQ(f.Memo1->FindObject(QStringLiteral("Memo1")), nullptr);
    EXPECT_EQ(f.Page1->FindObject(QStringLiteral("Memo2")), f.Memo2);
}

TEST(ComponentNames, FindObjectReturnsTheFirstInPreOrder)
{
    TReportFixture f;
    // Names equal up to case can meet when objects are moved between reports.
    TfrxReport other;
    auto *page = new TfrxPage(&other);
    auto *dup1 = new TfrxMemoView(page);
    dup1->SetName(QStringLiteral("MEMO3"));
    page->SetParent(f.Report.get()); // now after Page2 in pre-order
    TfrxReport third;
    auto *dup2 = new TfrxMemoView(&third);
    dup2->SetName(QStringLiteral("memo3"));
    dup2->SetParent(f.Band1); // before Memo3 in pre-order
    EXPECT_EQ(f.Report->FindObject(QStringLiteral("Memo3")), dup2);
    delete dup2;
    EXPECT_EQ(f.Report->FindObject(QStringLiteral("Memo3")), f.Memo3);
    delete f.Memo3;
    EXPECT_EQ(f.Report->FindObject(QStringLiteral("Memo3")), dup1);
    // Moving the page out takes its object's name out of the report.
    page->SetParent(&other);
    EXPECT_EQ(f.Report->FindObject(QStringLiteral("Memo3")), nullptr);
    EXPECT_EQ(other.FindObject(QStringLiteral("memo3")), dup1);
    EXPECT_NO_THROW(f.Memo1->SetName(QStringLiteral("Memo3")));
}

TEST(ComponentNames, CreateUniqueName)
{
    TReportFixture f;
    // Memo1 .. Memo3 present, Memo2 renamed away: Memo2 is the first free.
    f.Memo2->SetName(QStringLiteral("Other"));
    auto *m = new TfrxMemoView(f.Band2);
    m->CreateUniqueName();
    EXPECT_EQ(m->Name(), QStringLiteral("Memo2"));
    auto *n = new TfrxMemoView(f.Band2);
    n->CreateUniqueName();
    EXPECT_EQ(n->Name(), QStringLiteral("Memo4"));
    // A freed number is taken again.
    delete f.Memo1;
    auto *o = new TfrxMemoView(f.Band2);
    o->CreateUniqueName();
    EXPECT_EQ(o->Name(), QStringLiteral("Memo1"));
    // Lower-case names count.
    f.Memo3->SetName(QStringLiteral("memo5"));
    o->SetName(QStringLiteral("memo3"));
    auto *p = new TfrxMemoView(f.Band2);
    p->CreateUniqueName();
    EXPECT_EQ(p->Name(), QStringLiteral("Memo1"));
    auto *q = new TfrxMemoView(f.Band2);
    q->CreateUniqueName();
    EXPECT_EQ(q->Name(), QStringLiteral("Memo6"));
    // Other kinds have their own numbering.
    auto *b = new TfrxBand(f.Page2);
    b->CreateUniqueName();
    EXPECT_EQ(b->Name(), QStringLiteral("Band1"));
}

TEST(ComponentNames, CreateUniqueNameWithLowerCaseMemo1)
{
    TfrxReport report;
    auto *page = new TfrxPage(&report);
    auto *m1 = new TfrxMemoView(page);
    m1->SetName(QStringLiteral("memo1"));
    auto *m2 = new TfrxMemoView(page);
    m2->CreateUniqueName();
    EXPECT_EQ(m2->Name(), QStringLiteral("Memo2"));
}

TEST(ComponentNames, CreateUniqueNameOutsideAReport)
{
    TfrxPage page(nullptr);
    auto *a = new TfrxMemoView(&page);
    a->SetName(QStringLiteral("Memo1"));
    auto *b = new TfrxMemoView(&page);
    b->CreateUniqueName();
    EXPECT_EQ(b->Name(), QStringLiteral("Memo2"));
    TfrxMemoView alone(nullptr);
    alone.CreateUniqueName();
    EXPECT_EQ(alone.Name(), QStringLiteral("Memo1"));
}

TEST(ComponentNames, NameIndexFollowsMovesAndRenames)
{
    TReportFixture f;
    TfrxReport other;
    // A subtree moved into the report brings its names along.
    auto *page = new TfrxPage(&other);
    page->SetName(QStringLiteral("Page9"));
    auto *band = new TfrxBand(page);
    band->SetName(QStringLiteral("Band9"));
    page->SetParent(f.Report.get());
    EXPECT_THROW(f.Memo1->SetName(QStringLiteral("band9")), EDuplicateName);
    EXPECT_EQ(f.Report->FindObject(QStringLiteral("BAND9")), band);
    // ... and takes them away again.
    page->SetParent(nullptr);
    EXPECT_EQ(f.Report->FindObject(QStringLiteral("Band9")), nullptr);
    EXPECT_NO_THROW(f.Memo1->SetName(QStringLiteral("Band9")));
    delete page;
}

// Names are looked up and given in texts of every kind: owned texts, one
// text shared by several calls, literals, and raw texts over one buffer
// whose characters change between calls (the same place in memory holds
// another name each time). Each call must go by the characters it is given.
TEST(ComponentNames, LookupAndRenameGoByTheCharactersWhateverTheTextHoldsThemIn)
{
    TReportFixture f;
    char16_t buffer[] = u"Memo1";
    const QString raw = QString::fromRawData(reinterpret_cast<const QChar *>(buffer), 5);
    const QString owned = QStringLiteral("Memo%1").arg(2);
    const struct
    {
        const char *Label;
        char16_t Digit;     // written into the buffer before the step
        bool Rename;        // Memo3 takes a copy of the raw text as its name
        TfrxComponent *Expected; // what the report finds by the raw text
    } steps[] = {
        {"Memo1 through the buffer", u'1', false, f.Memo1},
        {"Memo2 through the same buffer", u'2', false, f.Memo2},
        {"Memo3 through it", u'3', false, f.Memo3},
        {"a free name through it", u'7', false, nullptr},
        {"Memo3 renamed through it", u'8', true, f.Memo3},
        {"back to the first", u'1', false, f.Memo1},
        {"the old name of Memo3 is free", u'3', false, nullptr},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.Label);
        buffer[4] = s.Digit;
        if (s.Rename)
            f.Memo3->SetName(QString(raw.constData(), raw.size())); // (the buffer changes later)
        EXPECT_EQ(f.Report->FindObject(raw), s.Expected);
        EXPECT_EQ(f.Report->FindObject(owned), f.Memo2);
        EXPECT_EQ(f.Report->FindObject(QStringLiteral("Memo1")), f.Memo1);
    }
    EXPECT_EQ(f.Memo3->Name(), QStringLiteral("Memo8"));
    // An owned text that was looked up, then renamed to: still found after
    // the object it named is renamed away.
    const QString once = QStringLiteral("Total%1").arg(1);
    EXPECT_EQ(f.Report->FindObject(once), nullptr);
    f.Memo1->SetName(once);
    EXPECT_EQ(f.Report->FindObject(once), f.Memo1);
    f.Memo1->SetName(QStringLiteral("Memo1"));
    EXPECT_EQ(f.Report->FindObject(once), nullptr);
    EXPECT_NO_THROW(f.Memo2->SetName(once));
    EXPECT_EQ(f.Report->FindObject(QStringLiteral("TOTAL1")), f.Memo2);
}
