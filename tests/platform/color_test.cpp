// The named colour constants: one table for text tags and scripts.
#include <gtest/gtest.h>

#include "platform/frxColor.h"

TEST(ColorNames, TheTableHoldsTheFiftyTwoConstantsInTheHostOrder)
{
    const auto names = frxColorNames();
    ASSERT_EQ(names.size(), 52u);
    EXPECT_STREQ(names.front().Name, "clBlack");
    EXPECT_STREQ(names[19].Name, "clMedGray");
    EXPECT_STREQ(names[20].Name, "clActiveBorder");
    EXPECT_STREQ(names.back().Name, "clWindowText");
    // Read as signed 32-bit integers, system colours are negative.
    TColor c = 0;
    ASSERT_TRUE(frxColorFromName(u"CLBTNFACE", c));
    EXPECT_EQ(std::int32_t(c), -16777201);
    ASSERT_TRUE(frxColorFromName(u"clNone", c));
    EXPECT_EQ(std::int32_t(c), 536870911);
    EXPECT_FALSE(frxColorFromName(u"red", c));
    EXPECT_FALSE(frxColorFromName(u"", c));
}
