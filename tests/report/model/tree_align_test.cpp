// Alignment of child views inside their parent.
#include <gtest/gtest.h>

#include <vector>

#include "tests/report/model/tree_fixture.h"

namespace {

// One child to create for a case: its alignment and its bounds before the band aligns its
// children.
struct ViewSpec
{
    TfrxAlign Align;
    double Left, Top, Width, Height;
};
// Bounds read back after alignment and compared field by field with the expected ones.
struct Bounds
{
    double Left, Top, Width, Height;
};
// Expected is matched to Views by index, so both lists must have the same length and order.
struct AlignCase
{
    const char *Title;
    std::vector<ViewSpec> Views; // in Objects order
    std::vector<Bounds> Expected;
};

// Prints a Bounds as (Left, Top, Width, Height) so a failure message shows the whole rectangle.
std::ostream &operator<<(std::ostream &os, const Bounds &b)
{
    return os << "(" << b.Left << ", " << b.Top << ", " << b.Width << ", " << b.Height << ")";
}

} // namespace

// Each case runs twice, once with memos whose Align is a declared property and once with views
// answering through the virtual hooks, and both passes must give the same bounds. Worked example,
// the baWidth case: the baLeft view goes to 0 with width 20, the baRight view to 200 - 30 = 170,
// and the baWidth view spans 20 to 170, so its width is 150.
TEST(ComponentAlign, Cases)
{
    // The band is 200 x 100; every case starts from these views.
    const AlignCase cases[] = {
        {"two overlapping baLeft views end up side by side from 0",
         {{baLeft, 50, 0, 20, 10}, {baLeft, 100, 5, 30, 10}},
         {{0, 0, 20, 10}, {20, 5, 30, 10}}},
        {"a baLeft view that overlaps nothing moves to 0",
         {{baLeft, 50, 0, 20, 10}, {baNone, 10, 40, 20, 10}},
         {{0, 0, 20, 10}, {10, 40, 20, 10}}},
        {"touching rows do not overlap",
         {{baNone, 0, 0, 40, 10}, {baLeft, 100, 10, 20, 10}},
         {{0, 0, 40, 10}, {0, 10, 20, 10}}},
        {"baWidth between baLeft and baRight fills the gap",
         {{baLeft, 30, 0, 20, 10}, {baRight, 100, 0, 30, 10}, {baWidth, 60, 0, 10, 10}},
         {{0, 0, 20, 10}, {170, 0, 30, 10}, {20, 0, 150, 10}}},
        {"baWidth alone takes the whole width from its neighbour on the left",
         {{baNone, 0, 0, 40, 10}, {baWidth, 60, 0, 10, 10}},
         {{0, 0, 40, 10}, {40, 0, 160, 10}}},
        {"equal Left: the later view in Objects is placed first",
         {{baLeft, 10, 0, 20, 10}, {baLeft, 10, 0, 30, 10}},
         {{30, 0, 20, 10}, {0, 0, 30, 10}}},
        {"baRight views stack from the right edge",
         {{baRight, 10, 0, 20, 10}, {baRight, 50, 0, 30, 10}},
         {{150, 0, 20, 10}, {170, 0, 30, 10}}},
        {"negative positions sort first, the one nearest 0 leading",
         {{baLeft, 10, 0, 10, 10}, {baLeft, -50, 0, 10, 10}, {baLeft, -5, 0, 10, 10}},
         {{20, 0, 10, 10}, {10, 0, 10, 10}, {0, 0, 10, 10}}},
        {"baCenter, baBottom, baClient",
         {{baCenter, 0, 7, 50, 10}, {baBottom, 3, 0, 10, 30}, {baClient, 5, 5, 5, 5}},
         {{75, 7, 50, 10}, {3, 70, 10, 30}, {0, 0, 200, 100}}},
    };
    for (const AlignCase &c : cases) {
        SCOPED_TRACE(c.Title);
        for (bool hooks : {false, true}) {
            SCOPED_TRACE(hooks ? "virtual hooks" : "Align property");
            // A new 200 x 100 band for each pass, so no view left from an earlier case or pass can
            // act as a neighbour.
            TfrxBand band(nullptr);
            band.SetBounds(0, 0, 200, 100);
            std::vector<TfrxComponent *> views;
            for (const ViewSpec &v : c.Views) {
                TfrxComponent *obj;
                if (hooks) {
                    obj = new TTestHookView(&band, v.Align);
                } else {
                    auto *memo = new TfrxMemoView(&band);
                    memo->SetAlign(v.Align);
                    obj = memo;
                }
                obj->SetBounds(v.Left, v.Top, v.Width, v.Height);
                views.push_back(obj);
            }
            // Aligns all views in one call; the result depends on the order the views were created
            // in, as the equal-Left case shows.
            band.AlignChildren();
            for (size_t i = 0; i < views.size(); ++i) {
                const Bounds got{views[i]->Left(), views[i]->Top(), views[i]->Width(), views[i]->Height()};
                const Bounds &e = c.Expected[i];
                // Compares all four fields in one check so that a single message reports the whole
                // rectangle of a failing view.
                EXPECT_TRUE(got.Left == e.Left && got.Top == e.Top && got.Width == e.Width && got.Height == e.Height)
                    << "view " << i << ": got " << got << ", expected " << e;
            }
        }
    }
}

// The shape covers 0 to 50 on the memo's row, yet the memo still moves to 0, so a non-view is not
// treated as a neighbour, and the shape itself stays where it was.
TEST(ComponentAlign, OnlyViewsTakePart)
{
    TfrxBand band(nullptr);
    band.SetBounds(0, 0, 200, 100);
    auto *shape = new TTestShape(&band); // not a view: neither aligned nor a neighbour
    shape->SetBounds(0, 0, 50, 10);
    auto *memo = new TfrxMemoView(&band);
    memo->SetAlign(baLeft);
    memo->SetBounds(80, 0, 20, 10);
    band.AlignChildren();
    EXPECT_EQ(memo->Left(), 0);
    EXPECT_EQ(shape->Left(), 0);
    EXPECT_FALSE(shape->IsAlignView());
    EXPECT_TRUE(memo->IsAlignView());
    EXPECT_EQ(memo->GetAlign(), baLeft);
}

// baClient alone would give 0, 0, 200, 100; with the view in design mode and rfDontSize set, Left
// still moves to 0 but Width stays 10, so alignment changes the view through setters that check
// the restriction.
TEST(ComponentAlign, GoesThroughTheSetters)
{
    // A designer restriction holds the view where it is.
    TfrxBand band(nullptr);
    band.SetBounds(0, 0, 200, 100);
    auto *memo = new TfrxMemoView(&band);
    memo->SetAlign(baClient);
    memo->SetBounds(10, 10, 10, 10);
    memo->SetIsDesigning(true);
    memo->SetRestrictions(frxBit(rfDontSize));
    band.AlignChildren();
    EXPECT_EQ(memo->Left(), 0);
    EXPECT_EQ(memo->Width(), 10);
}
