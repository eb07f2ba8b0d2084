// SPDX-License-Identifier: MIT
// Positions and values become whole numbers by rounding halves away from
// zero, without the library's call: the same as std::round everywhere.
#include "pc/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace glyph {
namespace {

TEST(Rounding, HalvesGoAwayFromZero) {
    struct Case {
        double value;
        int rounded;
    };
    const Case cases[] = {
        {152.5, 153},
        {-1.5, -2},
        {0.5, 1},
        {-0.5, -1},
        {0.49999999999999994, 0}, // the largest double below a half
        {-0.49999999999999994, 0},
        {2.5000000000000004, 3},
        {-0.0, 0},
        {7.25, 7},
        {-7.75, -8},
        {2147483646.5, 2147483647},
        {-2147483647.5, -2147483648},
    };
    for (const Case& c : cases) EXPECT_EQ(roundHalfAway(c.value), c.rounded) << c.value;
}

TEST(Rounding, AsTheLibraryRoundsThem) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> spread(-5000, 5000);
    // MinGW's std::round adds a half first and so takes the largest double
    // below a half for a half; that value is in the table above instead.
    const double belowHalf = std::nextafter(0.5, 0.0);
    for (int i = 0; i < 100000; ++i) {
        // Quarters and halves, as the figures' positions are, and their neighbours.
        const double quarter = std::round(spread(random) * 4) / 4;
        for (const double v :
             {quarter, std::nextafter(quarter, -1e9), std::nextafter(quarter, 1e9), spread(random)})
            if (std::fabs(v) != belowHalf) {
                ASSERT_EQ(roundHalfAway(v), int(std::round(v))) << v;
            }
    }
}

} // namespace
} // namespace glyph
