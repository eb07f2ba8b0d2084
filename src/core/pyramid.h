// The pyramid of 21 blocks: its map of cell codes and the drawing of a board.
#pragma once

#include <array>
#include <cstdint>

namespace glyph {

struct Game;
class Screen;

enum CellCode : std::uint8_t {
    cellFilled = 0, // a filled block, or a place between blocks
    cellUnfilled = 1,
    cellOff = 3, // off the pyramid: landing here is a fall
    cellRightStand = 4,
    cellLeftStand = 5,
};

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

enum class SetUp { full, redraw };

// Draws a board, places the figures and empties the type-ahead.
void setUpLevel(Game& game, SetUp form);
// Fills the top face of the block at (c, r) and marks its cell filled.
void fillBlock(Game& game, int c, int r);
// The cell under a whole position (c, r).
int cellAt(const Game& game, float c, float r);

// One cube of the pyramid with its front-bottom corner at (x, y): its ten
// edges in colour 2, its right face painted 3 and its left face 1.
void drawCube(Screen& screen, int x, int y);

// Pixel corner of the block (c, r): its front-bottom point.
constexpr int blockX(int c) {
    return 67 + 15 * c;
}
constexpr int blockY(int r) {
    return 41 + 26 * r;
}

} // namespace glyph
