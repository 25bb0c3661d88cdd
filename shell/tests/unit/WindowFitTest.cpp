/*
 * Checks that gx::fittedInnerSize returns a size only when a window must shrink, and std::nullopt
 * otherwise.
 */
#include <gtest/gtest.h>

#include "app/WindowFit.h"

namespace {

TEST(FitToScreen, ShrinksOnlyWindowsLargerThanTheWorkArea)
{
    const QSize workArea(1920, 1040);
    EXPECT_EQ(gx::fittedInnerSize({2500, 1500}, workArea), QSize(1920, 1040));
    // Each axis is clamped separately: 2500 drops to 1920, 900 stays.
    EXPECT_EQ(gx::fittedInnerSize({2500, 900}, workArea), QSize(1920, 900));
    EXPECT_EQ(gx::fittedInnerSize({1000, 1100}, workArea), QSize(1000, 1040));
    EXPECT_EQ(gx::fittedInnerSize({1900, 1000}, workArea), std::nullopt);
    // An exact fit needs no resize.
    EXPECT_EQ(gx::fittedInnerSize({1920, 1040}, workArea), std::nullopt);
}

TEST(FitToScreen, LeavesTheWindowAloneWithoutAUsableMonitor)
{
    EXPECT_EQ(gx::fittedInnerSize({2500, 1500}, std::nullopt), std::nullopt);
    // One zero dimension disables fitting; clamping would give zero width.
    EXPECT_EQ(gx::fittedInnerSize({2500, 1500}, QSize(0, 1040)), std::nullopt);
    EXPECT_EQ(gx::fittedInnerSize({2500, 1500}, QSize(1920, 0)), std::nullopt);
}

} // namespace
