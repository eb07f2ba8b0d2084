// SPDX-License-Identifier: MIT
// The program's icon, drawn from the game's own pictures: the archaeologist
// on a filled block of the pyramid, in the board's colours, on a transparent
// background. The icon files and the window's icon are the same picture.
#pragma once

#include <cstdint>
#include <vector>

namespace glyph {

// size x size pixels, 0xRRGGBBAA, row by row.
std::vector<std::uint32_t> drawIcon(int size);

} // namespace glyph
