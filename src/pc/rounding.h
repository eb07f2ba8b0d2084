// SPDX-License-Identifier: MIT
// Computed positions, frequencies and music values become whole numbers by
// rounding to the nearest, halves away from zero (152.5 -> 153, -1.5 -> -2).
#pragma once

#include <cmath>

namespace glyph {

inline int roundHalfAway(double value) {
    // Within int's range the truncation is exact and so is the fraction left
    // (no call into the library for every sprite put).
    constexpr double intRange = 2147483647.0;
    if (!(std::fabs(value) < intRange)) return static_cast<int>(std::round(value));
    const int whole = static_cast<int>(value);
    const double fraction = value - whole;
    return whole + (fraction >= 0.5) - (fraction <= -0.5);
}

inline bool isWhole(float value) {
    return value == std::trunc(value);
}

} // namespace glyph
