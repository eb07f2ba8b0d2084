// SPDX-License-Identifier: MIT
// Where the urn stands when it is shown at the top of the pyramid.
#pragma once

namespace glyph {

constexpr int urnX = 152;
constexpr int urnY = 19;

} // namespace glyph
