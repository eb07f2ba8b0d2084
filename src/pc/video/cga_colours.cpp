// SPDX-License-Identifier: MIT
// What the monitor shows of the adapter's memory: the sixteen colours of the
// Colour/Graphics Adapter, the four-colour sets of the graphics mode, and the
// text screens drawn from their character cells.
#include "pc/video/screen.h"

namespace glyph {

namespace {

// The adapter's RGBI output: each gun at 00, AA or FF, and brown with its
// green lowered to 55 by the monitor.
constexpr std::array<std::uint32_t, 16> cgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

constexpr int lightGrey = 7;
constexpr int black = 0;

// Colour numbers of indices 1-3 in each colour set.
constexpr int burstPalette0[3] = {2, 4, 6};
constexpr int burstPalette1[3] = {3, 5, 7};
constexpr int burstOff[3] = {3, 4, 7};
constexpr int brightOffset = 8;

// With the colour burst off a black-and-white monitor shows each colour as a
// grey. The levels follow the colours' brightness (their luminance, 0.299 R +
// 0.587 G + 0.114 B), spread so that the four of every set the game shows
// stand at least 60 levels apart: black, red, cyan and light grey during play;
// dark grey, light red, light cyan and white while a record is celebrated.
// The luminance itself would put red at 51 over black, barely seen.
constexpr std::array<std::uint8_t, 16> monochromeGrey = {
    0,   // black
    30,  // blue
    100, // green
    125, // cyan
    62,  // red
    66,  // magenta
    104, // brown
    190, // light grey
    70,  // dark grey
    108, // light blue
    192, // light green
    195, // light cyan
    130, // light red
    160, // light magenta
    225, // yellow
    255, // white
};

std::uint32_t greyOf(int colourNumber) {
    const std::uint32_t level = colourNumber >= 0 && colourNumber < int(monochromeGrey.size())
                                    ? monochromeGrey[std::size_t(colourNumber)]
                                    : 0;
    return (level << 16) | (level << 8) | level;
}

std::array<std::uint32_t, 4> graphicsColours(const ColourState& state) {
    const int* set = !state.burst ? burstOff : state.palette == 0 ? burstPalette0 : burstPalette1;
    const auto shown = [&state](int colourNumber) {
        return state.burst ? cgaColour(colourNumber) : greyOf(colourNumber);
    };
    std::array<std::uint32_t, 4> colours{shown(state.background)};
    for (int i = 0; i < 3; ++i)
        colours[std::size_t(i + 1)] = shown(set[i] + (state.bright ? brightOffset : 0));
    return colours;
}

RgbImage renderText(const Screen& screen) {
    constexpr int cell = 8;
    const int columns = screen.columns();
    RgbImage image;
    image.width = columns * cell;
    image.height = textRows * cell;
    image.pixels.assign(std::size_t(image.width) * std::size_t(image.height), cgaColour(black));
    const std::uint32_t ink = cgaColour(lightGrey);
    for (int row = 1; row <= textRows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            const std::array<std::uint8_t, 8>& rows = glyph(screen.cell(row, column));
            for (int y = 0; y < cell; ++y) {
                std::uint32_t* p = image.pixels.data() +
                                   std::size_t((row - 1) * cell + y) * std::size_t(image.width) +
                                   std::size_t((column - 1) * cell);
                for (int x = 0; x < cell; ++x)
                    if (rows[std::size_t(y)] & (0x80 >> x)) p[x] = ink;
            }
        }
    }
    return image;
}

} // namespace

std::uint32_t cgaColour(int index) {
    if (index < 0 || index >= int(cgaPalette.size())) return cgaPalette[black];
    return cgaPalette[std::size_t(index)];
}

RgbImage renderRgb(const Screen& screen) {
    if (screen.mode() != DisplayMode::graphics) return renderText(screen);
    const std::array<std::uint32_t, 4> colours = graphicsColours(screen.colours());
    RgbImage image;
    image.width = screenWidth;
    image.height = screenHeight;
    image.pixels.resize(screen.raster().size());
    const auto& raster = screen.raster();
    for (std::size_t i = 0; i < raster.size(); ++i) image.pixels[i] = colours[raster[i] & 3];
    return image;
}

} // namespace glyph
