// SPDX-License-Identifier: MIT
// The game's seven pictures: six read from the shape files, the
// archaeologist's built from words the game holds.
#pragma once

#include <cstdint>

#include "pc/video/shape_image.h"

namespace glyph {

// The seven pictures, each in a store of its fixed room.
struct Pictures {
    ShapeImage PlayerShape{162};
    ShapeImage GhostShape{362};
    ShapeImage CobraShape{362};
    ShapeImage SideShape{2526};
    ShapeImage CarpetShape{324};
    ShapeImage UrnShape{324};
    ShapeImage ScorpionShape{162};
};

// The archaeologist's picture, as the game holds it: 71 words.
extern const std::uint16_t playerShapeWords[71];
void buildPlayerShape(ShapeImage& image);

} // namespace glyph
