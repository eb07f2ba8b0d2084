// SPDX-License-Identifier: MIT
// The Colour/Graphics Adapter as the game sees it: one 320 x 200 raster of
// 2-bit colour indices with a 40 x 25 text grid laid over it, two text screens,
// the colour state, and the drawing operations the game uses.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glyph {

class ShapeImage;

constexpr int screenWidth = 320;
constexpr int screenHeight = 200;
constexpr int textRows = 25;
constexpr int scrollRows = 24; // rows 1-24 scroll; row 25 never does

enum class DisplayMode { text40, graphics, text80 };

// `xor` itself is a reserved word in C++, hence the longer name.
enum class PutMode { exclusiveOr, copy };

struct ColourState {
    int background = 0; // 0-15, shown for index 0
    int palette = 1;    // 0 or 1
    bool bright = true; // indices 1-3 show their bright variants
    bool burst = true;  // colour burst: off on a black-and-white monitor
    bool operator==(const ColourState&) const = default;
};

struct Point {
    std::int16_t x = 0;
    std::int16_t y = 0;
    bool operator==(const Point&) const = default;
};

// Where the picture changed since the marks were last cleared: on each row
// of the picture (renderRgb's pixels), the columns [first, end) that may
// differ (first == end: none of the row).
struct ScreenMarks {
    std::array<std::int16_t, screenHeight> first{};
    std::array<std::int16_t, screenHeight> end{};
    bool any = false;
};

class Screen {
  public:
    Screen();

    // Modes and colours.
    void setTextMode(int columns);                // 40 or 80
    void setGraphicsMode(bool colourBurst);       // clears, palette 1 bright, background 0
    bool setColours(int background, int palette); // false when refused
    void clearScreen();
    DisplayMode mode() const { return mode_; }
    ColourState colours() const { return colours_; }
    int columns() const { return mode_ == DisplayMode::text80 ? 80 : 40; }

    // Text.
    bool locate(int row, int column); // false (cursor unchanged) when refused
    void printText(std::string_view text, bool endLine);
    void printNumber(float value, bool endLine);
    void putChar(unsigned char c); // character output: draw, advance, wrap, scroll
    void newLine();                // column 1 of the next row, with the scrolling rule
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    // The line editor's cursor mark: an 8 x 8 block (lower half in insert mode)
    // put by exclusive-or in index 3 at the cursor cell; a second call removes it.
    void xorCursorMark(bool insertMode);
    // The character in a text cell; rows and columns from 1, a blank outside
    // the grid. In graphics mode it is the last character printed there
    // (lines, boxes, fills and puts leave it alone).
    unsigned char cell(int row, int column) const;

    // Graphics.
    void drawLine(int x1, int y1, int x2, int y2, int colour);
    void drawLineTo(int x2, int y2, int colour);
    void drawBox(int x1, int y1, int x2, int y2, int colour);
    void fillBox(int x1, int y1, int x2, int y2, int colour);
    void paint(int x, int y, int paintColour, int borderColour);
    bool putImage(int x, int y, const ShapeImage& image, PutMode mode); // false when refused
    Point currentPoint() const { return currentPoint_; }

    std::uint8_t pixel(int x, int y) const { return raster_[std::size_t(y * screenWidth + x)]; }
    void setPixel(int x, int y, int colour) {
        raster_[std::size_t(y * screenWidth + x)] = std::uint8_t(colour & 3);
        forgetGlyphs(x, y, x, y);
        if (markCount_ > 0) {
            const MarkedArea& last = marked_[std::size_t(markCount_ - 1)];
            if (x >= last.left && x <= last.right && y >= last.top && y <= last.bottom) {
                ++version_;
                return;
            }
        }
        mark(x, y, x, y);
    }
    // The pixels at raster places y * 320 + x (others left out) in one colour.
    void setPixels(std::span<const std::uint32_t> places, int colour);
    const std::array<std::uint8_t, screenWidth * screenHeight>& raster() const { return raster_; }
    // Puts whole rows back from a kept copy, `first` onwards (rows that would
    // lie below the screen are left out), and the current point a drawing
    // left: a picture drawn once is shown again this way.
    void copyRows(int first, std::span<const std::uint8_t> rows);
    void moveTo(Point point) { currentPoint_ = point; }

    // Grows with every change that can alter the picture (pixels, cells, mode,
    // colours).
    std::uint64_t version() const { return version_; }
    // Where the picture changed since clearChanges(), marked as it is drawn,
    // so that a front end presents only that.
    bool changed() const { return markCount_ > 0; }
    ScreenMarks marks() const;
    void clearChanges() { markCount_ = 0; }
    // The picture's width in pixels: 640 for 80-column text, else 320.
    int pictureWidth() const { return mode_ == DisplayMode::text80 ? 640 : screenWidth; }

  private:
    // Marks the rectangle from (x1, y1) to (x2, y2), corners included, in the
    // picture's pixels, whose pixels were drawn over; clipped to the picture.
    void mark(int x1, int y1, int x2, int y2) {
        forgetGlyphs(x1, y1, x2, y2);
        markArea(x1, y1, x2, y2);
    }
    // The same for pixels that the text cells' glyphs keep track of.
    void markArea(int x1, int y1, int x2, int y2) {
        ++version_;
        // Within the first area, where everything goes once the room is full
        // (and stays while no one clears the marks): nothing new.
        if (markCount_ > 0) {
            const MarkedArea& m = marked_[0];
            if (std::min(x1, x2) >= m.left && std::max(x1, x2) <= m.right &&
                std::min(y1, y2) >= m.top && std::max(y1, y2) <= m.bottom)
                return;
        }
        addMark(x1, y1, x2, y2);
    }
    void addMark(int x1, int y1, int x2, int y2);
    // The cells over the rectangle (any corners, any size) no longer show
    // their glyphs as drawn.
    void forgetGlyphs(int x1, int y1, int x2, int y2) {
        const int top = std::max(std::min(y1, y2), 0);
        const int bottom = std::min(std::max(y1, y2), screenHeight - 1);
        const int left = std::max(std::min(x1, x2), 0);
        const int right = std::min(std::max(x1, x2), screenWidth - 1);
        if (left > right || top > bottom) return;
        const std::uint64_t cells =
            ((std::uint64_t(2) << (right / 8)) - 1) & ~((std::uint64_t(1) << (left / 8)) - 1);
        for (int row = top / 8; row <= bottom / 8; ++row) glyphsIntact_[std::size_t(row)] &= ~cells;
    }
    void markAll();
    void markCells(int row, int column, int count); // cells of a row, from column on
    void advanceRow();
    void scrollUp();
    // Puts the character into the cell and, in graphics mode, draws it unless
    // the cell shows it already; false when no pixel changed.
    bool drawGlyph(int row, int column, unsigned char c);
    void plotLine(int x1, int y1, int x2, int y2, std::uint8_t colour); // ends on screen
    void blankCells();

    DisplayMode mode_ = DisplayMode::text40;
    ColourState colours_{};
    // Aligned so that its rows are whole 16-byte chunks for the puts.
    alignas(64) std::array<std::uint8_t, screenWidth * screenHeight> raster_{};
    std::array<unsigned char, textRows * 80> cells_{};
    // For each text row of the graphics picture, the cells (bit column - 1)
    // whose pixels are still the glyph drawn there last: the status line,
    // printed again every pass, is drawn only where something changed it.
    std::array<std::uint64_t, textRows> glyphsIntact_{};
    int row_ = 1;
    int column_ = 1;
    Point currentPoint_{160, 100};
    std::uint64_t version_ = 1;
    // The rectangles marked, as drawn: a drawing beside the last one on the
    // same rows (a line of text) widens it; past the room they become one.
    struct MarkedArea {
        std::int16_t left, top, right, bottom; // corners included
    };
    static constexpr int markRoom = 32;
    std::array<MarkedArea, markRoom> marked_{};
    int markCount_ = 0;
};

// The scan-line flood fill behind Screen::paint on a bare raster, from an
// on-screen point, with room for at most pendingRoom runs waiting at once
// (paint allows 4096; the fill stops early when they do not fit). Returns
// the rectangle it filled in (left > right when none).
struct FillExtent {
    int left = screenWidth;
    int top = screenHeight;
    int right = -1;
    int bottom = -1;
};
FillExtent floodFill(std::array<std::uint8_t, screenWidth * screenHeight>& raster, int x, int y,
                     std::uint8_t paint, std::uint8_t border, std::size_t pendingRoom);

// The text printNumber prints: sign position, at most seven significant digits
// (exponent form from ten million on), one trailing blank. " 300 ", "-100 ".
std::string formatNumber(float value);
// The same digits without the blanks around them (the score file's form).
std::string formatNumberBare(float value);

// 8 x 8 glyphs of code page 437: row bytes, top row first, bit 7 leftmost.
const std::array<std::uint8_t, 8>& glyph(unsigned char code);

// The sixteen CGA colours as 0xRRGGBB.
std::uint32_t cgaColour(int index);
// The RGB picture the monitor shows: 320 x 200 for graphics and text40,
// 640 x 200 for text80. Burst off shows grey levels, as a monochrome monitor does.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, row by row
};
RgbImage renderRgb(const Screen& screen);

} // namespace glyph
