// SPDX-License-Identifier: MIT
// The pyramid of 21 blocks: its map of cell codes and the drawing of a board.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/video/screen.h"

namespace glyph {

struct Game;
class ShapeImage;

enum CellCode : std::uint8_t {
    cellFilled = 0, // a filled block, or a place between blocks
    cellUnfilled = 1,
    cellOff = 3, // off the pyramid: landing here is a fall
    cellRightStand = 4,
    cellLeftStand = 5,
};

// The board's colours: cube edges, frame and top bar; the painted faces.
constexpr int colourEdge = 2;
constexpr int colourRightFace = 3;
constexpr int colourLeftFace = 1;

constexpr int mapRows = 9;
constexpr int mapColumns = 13;
constexpr int blocksPerLevel = 21;

struct PyramidMap {
    std::array<std::array<std::uint8_t, mapColumns>, mapRows> cells{};

    // The cell of board position (c, r) is the entry at row r + 1, column c.
    // Positions outside the table read as off the pyramid.
    int at(int c, int r) const;
    void set(int c, int r, int code);
    void reload(); // the constant table, all 21 blocks unfilled
};

// The scenery of a board (the strip under the top bar, the frame, the side
// decorations, the pyramid with its painted faces, the ground) as drawn over
// a blank play area. Its paints are shut in below the top bar by the strip,
// so above the strip the drawing only ever sets the frame's and the top
// block's edge pixels, and below it the result is always the same: a board
// drawn once is copied back after that instead of drawn again.
struct BoardPicture {
    bool made = false;
    std::vector<std::uint8_t> sideShape;  // the decoration's store it was drawn with
    std::vector<std::uint8_t> rows;       // the strip and everything below it
    std::vector<std::uint32_t> barPixels; // above the strip: the pixels set to the edge colour
    Point currentPoint;                   // where the drawing left it
};

// The cell under a whole position (c, r).
int cellAt(const Game& game, float c, float r);

// The scenery drawn pixel by pixel, and the same through the kept picture when
// the play area is blank (the picture is made on first use, and again when the
// decoration changed).
void drawScenery(Screen& screen, const ShapeImage& side);
void putScenery(Screen& screen, const ShapeImage& side, BoardPicture& picture);

// One cube of the pyramid with its front-bottom corner at (x, y): its ten
// edges in colour 2, its right face painted 3 and its left face 1.
void drawCube(Screen& screen, int x, int y);
// Only the ten edges of such a cube, in the order drawCube draws them.
void drawCubeEdges(Screen& screen, int x, int y);

// Pixel corner of the block (c, r): its front-bottom point.
constexpr int blockX(int c) {
    return 67 + 15 * c;
}
constexpr int blockY(int r) {
    return 41 + 26 * r;
}

} // namespace glyph
