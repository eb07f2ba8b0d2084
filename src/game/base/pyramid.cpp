// SPDX-License-Identifier: MIT
#include "game/base/pyramid.h"

#include <algorithm>
#include <cstring>

#include "game/base/game.h"
#include "pc/rounding.h"

namespace glyph {

namespace {

// Board rows 0 to 7 (map rows 1 to 8), columns 0 to 12.
constexpr std::uint8_t boardTable[mapRows - 1][mapColumns] = {
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, {3, 3, 3, 3, 3, 3, 1, 3, 3, 3, 3, 3, 3},
    {3, 3, 3, 3, 3, 1, 0, 1, 3, 3, 3, 3, 3}, {3, 3, 3, 3, 1, 0, 1, 0, 1, 3, 3, 3, 3},
    {3, 3, 3, 1, 0, 1, 0, 1, 0, 1, 3, 3, 3}, {5, 3, 1, 0, 1, 0, 1, 0, 1, 0, 1, 3, 4},
    {3, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 3}, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
};

constexpr int groundY = 180;
constexpr int stripTop = 16;    // the top bar's lower strip, rows 16-20
constexpr int playAreaTop = 21; // the board below the top bar
constexpr int sideShapeY = 70;
constexpr int leftSideX = 1;
constexpr int rightSideX = 220;

// Six rows from the bottom up, each from left to right.
void drawPyramid(Screen& screen) {
    int row = 0;
    for (int y = 197; y >= 47; y -= 26, ++row) {
        for (int x = 82 + 15 * row; x <= 232 - 15 * row; x += 30) drawCube(screen, x, y);
    }
}

bool playAreaBlank(const Screen& screen) {
    const auto& raster = screen.raster();
    std::uint64_t any = 0;
    for (std::size_t i = std::size_t(playAreaTop) * screenWidth; i < raster.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, raster.data() + i, sizeof word);
        any |= word;
    }
    return any == 0;
}

bool sameStore(const std::vector<std::uint8_t>& kept, const ShapeImage& image) {
    const auto store = image.store();
    return std::equal(kept.begin(), kept.end(), store.begin(), store.end());
}

void makePicture(const ShapeImage& side, BoardPicture& picture) {
    Screen scratch;
    scratch.setGraphicsMode(true); // all pixels 0
    drawScenery(scratch, side);
    const auto& raster = scratch.raster();
    const auto stripStart = raster.begin() + std::ptrdiff_t(stripTop) * screenWidth;
    picture.barPixels.clear();
    for (std::uint32_t i = 0; i < std::uint32_t(stripTop) * screenWidth; ++i) {
        if (raster[i] == 0) continue;
        // Only edges can reach above the strip; anything else and the
        // picture is not made (the board is drawn pixel by pixel instead).
        if (raster[i] != colourEdge) {
            picture.made = false;
            return;
        }
        picture.barPixels.push_back(i);
    }
    picture.rows.assign(stripStart, raster.end());
    picture.currentPoint = scratch.currentPoint();
    picture.sideShape.assign(side.store().begin(), side.store().end());
    picture.made = true;
}

} // namespace

void drawScenery(Screen& screen, const ShapeImage& side) {
    // The lower strip of the top bar: wipes what the urn and a player on the
    // top block left there.
    screen.fillBox(0, stripTop, 319, playAreaTop - 1, colourEdge);
    screen.drawBox(0, 0, 319, 199, colourEdge);
    screen.putImage(leftSideX, sideShapeY, side, PutMode::copy);
    screen.putImage(rightSideX, sideShapeY, side, PutMode::copy);
    drawPyramid(screen);
    screen.drawLine(0, groundY, 66, groundY, colourEdge);
    screen.drawLine(247, groundY, 319, groundY, colourEdge);
    screen.paint(2, 185, colourRightFace, colourEdge);
}

void putScenery(Screen& screen, const ShapeImage& side, BoardPicture& picture) {
    if (screen.mode() != DisplayMode::graphics || !playAreaBlank(screen)) {
        drawScenery(screen, side);
        return;
    }
    if (!picture.made || !sameStore(picture.sideShape, side)) makePicture(side, picture);
    if (!picture.made) {
        drawScenery(screen, side);
        return;
    }
    screen.setPixels(picture.barPixels, colourEdge);
    screen.copyRows(stripTop, picture.rows);
    screen.moveTo(picture.currentPoint);
}

// The ten edges of the cube with its front-bottom corner at (x, y), in a
// fixed order (later lines overwrite earlier ones).
void drawCubeEdges(Screen& screen, int x, int y) {
    screen.drawLine(x, y, x, y - 18, colourEdge);
    screen.drawLine(x, y - 18, x + 15, y - 27, colourEdge);
    screen.drawLine(x + 15, y - 27, x, y - 36, colourEdge);
    screen.drawLine(x, y - 36, x - 15, y - 27, colourEdge);
    screen.drawLine(x - 15, y - 27, x, y - 18, colourEdge);
    screen.drawLine(x, y - 18, x, y, colourEdge);
    screen.drawLine(x, y, x + 15, y - 9, colourEdge);
    screen.drawLine(x + 15, y - 9, x + 15, y - 27, colourEdge);
    screen.drawLine(x, y, x - 15, y - 9, colourEdge);
    screen.drawLine(x - 15, y - 9, x - 15, y - 27, colourEdge);
}

// One cube: its edges, then the two side faces painted.
void drawCube(Screen& screen, int x, int y) {
    drawCubeEdges(screen, x, y);
    screen.paint(x + 7, y - 9, colourRightFace, colourEdge);
    screen.paint(x - 7, y - 9, colourLeftFace, colourEdge);
}

int PyramidMap::at(int c, int r) const {
    if (c < 0 || c >= mapColumns || r + 1 < 0 || r + 1 >= mapRows) return cellOff;
    return cells[std::size_t(r + 1)][std::size_t(c)];
}

void PyramidMap::set(int c, int r, int code) {
    if (c < 0 || c >= mapColumns || r + 1 < 0 || r + 1 >= mapRows) return;
    cells[std::size_t(r + 1)][std::size_t(c)] = std::uint8_t(code);
}

void PyramidMap::reload() {
    for (int row = 1; row < mapRows; ++row)
        for (int c = 0; c < mapColumns; ++c)
            cells[std::size_t(row)][std::size_t(c)] = boardTable[row - 1][c];
}

int cellAt(const Game& game, float c, float r) {
    return game.map.at(static_cast<int>(c), static_cast<int>(r));
}

} // namespace glyph
