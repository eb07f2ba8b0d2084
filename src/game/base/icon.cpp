// SPDX-License-Identifier: MIT
#include "game/base/icon.h"

#include <memory>

#include "game/base/pictures.h"
#include "game/base/pyramid.h"
#include "pc/video/screen.h"
#include "pc/video/shape_image.h"

namespace glyph {

namespace {

constexpr int canvas = 64;
constexpr std::size_t playerRoom = 162;

// The same cube the board draws, with its top face filled.
void drawBlock(Screen& s, int x, int y) {
    drawCube(s, x, y);
    s.paint(x - 8, y - 27, 2, 2);
}

} // namespace

std::vector<std::uint32_t> drawIcon(int size) {
    if (size <= 0) return {};
    // Off the stack: a screen is large, and the icon is drawn once.
    const auto canvasScreen = std::make_unique<Screen>();
    Screen& screen = *canvasScreen;
    screen.setGraphicsMode(true);
    screen.setColours(0, 0);
    ShapeImage player(playerRoom);
    buildPlayerShape(player);
    // Block and figure as they stand on the top of the pyramid, centred.
    const int blockX = 32;
    const int blockY = 60;
    drawBlock(screen, blockX, blockY);
    screen.putImage(blockX - 14, blockY - 49, player, PutMode::exclusiveOr);

    const RgbImage rgb = renderRgb(screen);
    std::vector<std::uint32_t> rgba(std::size_t(size) * std::size_t(size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int sx = x * canvas / size;
            const int sy = y * canvas / size;
            const bool clear = screen.pixel(sx, sy) == 0;
            const std::uint32_t c = rgb.pixels[std::size_t(sy * rgb.width + sx)];
            rgba[std::size_t(y * size + x)] = clear ? 0 : (c << 8) | 0xFF;
        }
    }
    return rgba;
}

} // namespace glyph
