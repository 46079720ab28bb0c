// Font inheritance down the tree.
#include <gtest/gtest.h>

#include "tests/report/model/tree_fixture.h"

TEST(ComponentFont, ChildFollowsParentUntilItsOwnFontIsSet)
{
    TReportFixture f;
    // Every level follows from creation on.
    f.Report->Font()->SetName(QStringLiteral("Times New Roman"));
    EXPECT_FALSE(f.Report->ParentFont()) << "a change of the own font stops following";
    for (TfrxComponent *c : {static_cast<TfrxComponent *>(f.Page1), static_cast<TfrxComponent *>(f.Band1),
                             static_cast<TfrxComponent *>(f.Memo1), static_cast<TfrxComponent *>(f.Memo3)}) {
        EXPECT_EQ(c->Font()->Name(), QStringLiteral("Times New Roman")) << c->Name().toStdString();
        EXPECT_TRUE(c->ParentFont());
        EXPECT_FALSE(c->IsFontStored());
    }
    // The memo takes a font of its own: it stops following.
    TFont own;
    own.SetName(QStringLiteral("Courier New"));
    own.SetStyle(fsBoldBit);
    f.Memo1->SetFont(&own);
    EXPECT_FALSE(f.Memo1->ParentFont());
    EXPECT_TRUE(f.Memo1->IsFontStored());
    f.Band1->Font()->SetSize(14);
    EXPECT_EQ(f.Memo1->Font()->Name(), QStringLiteral("Courier New"));
    EXPECT_EQ(f.Memo1->Font()->Size(), 10);
    EXPECT_EQ(f.Memo2->Font()->Size(), 14);
    EXPECT_EQ(f.Memo2->Font()->Name(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(f.Memo3->Font()->Size(), 10) << "another branch";
    // Following again takes the parent's font at once.
    f.Memo1->SetParentFont(true);
    EXPECT_TRUE(f.Memo1->ParentFont());
    EXPECT_TRUE(f.Memo1->Font()->SameAs(*f.Band1->Font()));
}

TEST(ComponentFont, ChangeOfAnAttributeCascades)
{
    TReportFixture f;
    f.Page1->Font()->SetColor(clNavy);
    f.Page1->Font()->SetStyle(fsItalicBit | fsUnderlineBit);
    f.Page1->Font()->SetCharset(RUSSIAN_CHARSET);
    EXPECT_EQ(f.Memo2->Font()->Color(), clNavy);
    EXPECT_EQ(f.Memo2->Font()->Style(), fsItalicBit | fsUnderlineBit);
    EXPECT_EQ(f.Memo2->Font()->Charset(), RUSSIAN_CHARSET);
    EXPECT_TRUE(f.Memo2->ParentFont());
    EXPECT_EQ(f.Memo3->Font()->Color(), clBlack);
}

TEST(ComponentFont, ReparentingTakesTheNewParentsFont)
{
    TReportFixture f;
    f.Band2->Font()->SetName(QStringLiteral("Tahoma"));
    f.Memo1->SetParent(f.Band2);
    EXPECT_EQ(f.Memo1->Font()->Name(), QStringLiteral("Tahoma"));
    EXPECT_TRUE(f.Memo1->ParentFont());
    // An object with its own font keeps it when moved.
    TFont own;
    own.SetName(QStringLiteral("Courier New"));
    f.Memo2->SetFont(&own);
    f.Memo2->SetParent(f.Band2);
    EXPECT_EQ(f.Memo2->Font()->Name(), QStringLiteral("Courier New"));
    // Created under a parent: takes its font at creation.
    auto *m = new TfrxMemoView(f.Band2);
    EXPECT_EQ(m->Font()->Name(), QStringLiteral("Tahoma"));
}
