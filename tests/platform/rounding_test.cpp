// The two roundings of reals to whole pixels: framing and print layout, font heights.
#include <gtest/gtest.h>

#include "platform/rounding.h"

namespace {

TEST(Rounding, NearestTakesAnExactHalfToTheEvenNeighbour) {
    const struct {
        long double x;
        int64_t nearest;
    } cases[] = {{0.5L, 0},    {1.5L, 2},    {2.5L, 2},        {-0.5L, 0},  {-1.5L, -2},
                 {2.4999L, 2}, {2.5001L, 3}, {318.6666L, 319}, {32.52L, 33}};
    for (const auto& c : cases) EXPECT_EQ(Nearest(c.x), c.nearest) << static_cast<double>(c.x);
}

// Font heights round an exact half away from zero: 9 pt at 300 dpi is 37.5 -> 38.
TEST(Rounding, FontHeightsTakeAnExactHalfAwayFromZero) {
    const struct {
        int points, dpi, pixels;
    } cases[] = {{9, 300, 38},  {9, 1200, 150}, {9, 600, 75}, {9, 96, 12},
                 {9, 100, 13},  {9, 72, 9},     {12, 96, 16}, {13, 96, 17},
                 {10, 120, 17}, {3, 96, 4},     {0, 96, 0},   {-9, 300, -38}};
    for (const auto& c : cases)
        EXPECT_EQ(pointsToPixels(c.points, c.dpi), c.pixels) << c.points << " pt at " << c.dpi;
}

}  // namespace
