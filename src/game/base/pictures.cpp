// SPDX-License-Identifier: MIT
#include "game/base/pictures.h"

#include <iterator>
#include <span>

namespace glyph {

// The archaeologist: 23 x 23 pixels, width in bits, height, then the rows of
// six bytes taken in pairs, the first byte of a pair as the low byte.
const std::uint16_t playerShapeWords[71] = {
    46,     23,                                     //
    0x0000, 0xF0FF, 0x0000, 0x0300, 0xFCFF, 0x0000, // rows 1-2
    0x0F00, 0xFFFF, 0x0000, 0x3300, 0xCC3F, 0x00C0, // rows 3-4
    0xFF03, 0xFFFF, 0x00FC, 0xFF3F, 0xFFFF, 0xC0FF, // rows 5-6
    0xC000, 0x0000, 0x0030, 0xC0FC, 0xC0C0, 0xF033, // rows 7-8
    0x30EB, 0xF0F0, 0xB0CE, 0xF0EA, 0x0000, 0xB0FA, // rows 9-10
    0xBC3A, 0x030F, 0xC0EA, 0xAB0E, 0x0E0F, 0x00AB, // rows 11-12
    0xAA03, 0x3AC0, 0x00AC, 0xEA03, 0xEABF, 0x00B0, // rows 13-14
    0x3A00, 0xAAAA, 0x00C0, 0x3000, 0x0000, 0x00C0, // rows 15-16
    0x3A00, 0xAAAF, 0x00C0, 0x3A00, 0xFAF0, 0x00C0, // rows 17-18
    0x3F00, 0x3FC0, 0x00C0, 0x0F00, 0x3FC0, 0x0000, // rows 19-20
    0x3C00, 0x33C0, 0x00F0, 0xFC3F, 0x33C0, 0xF0FF, // rows 21-22
    0xFFFF, 0x3FC0, 0xFCFF,                         // row 23
};

void buildPlayerShape(ShapeImage& image) {
    std::span<std::uint8_t> store = image.store();
    for (std::size_t i = 0; i < std::size(playerShapeWords) && 2 * i + 1 < store.size(); ++i) {
        store[2 * i] = std::uint8_t(playerShapeWords[i] & 0xFF);
        store[2 * i + 1] = std::uint8_t(playerShapeWords[i] >> 8);
    }
}

} // namespace glyph
