// SPDX-License-Identifier: MIT
// Computed positions, frequencies and music values become whole numbers by
// rounding to the nearest, halves away from zero (152.5 -> 153, -1.5 -> -2).
#pragma once

#include <cmath>

namespace glyph {

inline int roundHalfAway(double value) {
    return static_cast<int>(std::round(value));
}

inline bool isWhole(float value) {
    return value == std::trunc(value);
}

} // namespace glyph
