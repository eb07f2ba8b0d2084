// SPDX-License-Identifier: MIT
#include "pc/video/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pc/video/shape_image.h"

namespace glyph {
namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Every pixel that is not index 0.
PixelSet litPixels(const Screen& screen) {
    PixelSet lit;
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x)
            if (screen.pixel(x, y) != 0) lit.insert({x, y});
    return lit;
}

// Row and columns count from 1 and both ends are included, so from 1 to 40 gives a full row of 40
// characters.
std::string rowText(const Screen& screen, int row, int from, int to) {
    std::string text;
    for (int c = from; c <= to; ++c) text += char(screen.cell(row, c));
    return text;
}

// A picture of w x h pixels whose values come from valueAt(x, y), laid out
// in its store as the game stores pictures.
template <typename ValueAt> ShapeImage makeImage(int w, int h, ValueAt valueAt) {
    // Two bits a pixel, rounded up to whole bytes: 23 pixels take 46 bits, so (46 + 7) / 8 = 6
    // bytes a row, with the last 2 bits unused.
    const int rowBytes = (2 * w + 7) / 8;
    // Four header bytes come before the rows, so a 23 x 23 picture has 4 + 6 * 23 = 142 bytes.
    ShapeImage image(4 + std::size_t(rowBytes) * std::size_t(h));
    auto bytes = image.store();
    // The header holds the width in bits, not pixels, and then the height in rows, both low byte
    // first. A width of 400 pixels is stored as 800, the bytes 0x20 and 0x03.
    bytes[0] = std::uint8_t((2 * w) & 0xFF);
    bytes[1] = std::uint8_t((2 * w) >> 8);
    bytes[2] = std::uint8_t(h & 0xFF);
    bytes[3] = std::uint8_t(h >> 8);
    // Four pixels share a byte, the leftmost in the top two bits: x = 5 goes into byte 1 of its
    // row, shifted left by 6 - 2 = 4. The values are merged with OR, which needs the bytes to
    // start at zero.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bytes[4 + std::size_t(y * rowBytes + x / 4)] |=
                std::uint8_t((valueAt(x, y) & 3) << (6 - 2 * (x % 4)));
    return image;
}

// Rows run 0, 1, 2, 3 and then 2, 3, 0, 1 in turn, so a picture drawn one column or one row out of
// place does not match. Zeros are among the values, which lets a put over other drawings show how
// it treats them.
int patternValue(int x, int y) {
    return (x + 2 * y) % 4;
}

// Each test gets a new screen already in graphics mode: nothing lit, and the current point at the
// centre (160, 100), which several tests rely on.
class ScreenGraphics : public ::testing::Test {
  protected:
    void SetUp() override { screen.setGraphicsMode(true); }
    Screen screen;
};

// ---- Lines, boxes, filled boxes ----

struct LineCase {
    // The ends may lie off the screen; expected holds the pixels after clamping. As a set it says
    // nothing of the order in which they are drawn.
    const char* name;
    int x1, y1, x2, y2;
    PixelSet expected;
};

class LineCases : public ::testing::TestWithParam<LineCase> {};

// ctest shows a case by its name, not by its bytes.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

// Comparing the whole lit set catches stray pixels as well as missing ones. The current point must
// become the end as it was passed, even where the drawing was clamped.
TEST_P(LineCases, SetsExactlyThesePixels) {
    const LineCase& c = GetParam();
    Screen screen;
    screen.setGraphicsMode(true);
    screen.drawLine(c.x1, c.y1, c.x2, c.y2, 2);
    EXPECT_EQ(litPixels(screen), c.expected);
    EXPECT_EQ(screen.currentPoint(), (Point{std::int16_t(c.x2), std::int16_t(c.y2)}));
}

// Direction matters where a line passes halfway between two pixels. From (0,0) to (4,1) the height
// at x = 2 is 0.5 and the step is already taken, giving (2,1); from (4,1) back it is taken there
// too, giving (2,0). In the last case both ends clamp, 400 to 319 and 300 to 199, which leaves one
// pixel.
INSTANTIATE_TEST_SUITE_P(
    Screen, LineCases,
    ::testing::Values(LineCase{"shallow", 0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
                      LineCase{
                          "shallowReversed", 4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 0}, {1, 0}, {0, 0}}},
                      LineCase{"steep", 0, 0, 1, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}},
                      LineCase{"tieIsDiagonal", 3, 3, 0, 0, {{3, 3}, {2, 2}, {1, 1}, {0, 0}}},
                      LineCase{"singlePoint", 7, 9, 7, 9, {{7, 9}}},
                      LineCase{"offScreenEndsClamped", -5, -3, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
                      LineCase{"bottomRightCorner", 400, 300, 319, 199, {{319, 199}}}),
    [](const auto& test) { return std::string(test.param.name); });

// The end is clamped before the slope is worked out. The line covers 9 columns in 20 rows and ends
// at (319,120); merely cutting off the 20 by 20 diagonal would have it leave the screen at row
// 109.
TEST_F(ScreenGraphics, LineOffTheEdgeIsDrawnToTheClampedPointWithItsNewSlope) {
    Screen clamped;
    clamped.setGraphicsMode(true);
    clamped.drawLine(310, 100, 319, 120, 1);
    screen.drawLine(310, 100, 330, 120, 1);
    EXPECT_EQ(screen.raster(), clamped.raster());
    EXPECT_EQ(screen.currentPoint(), (Point{330, 120}));
}

TEST_F(ScreenGraphics, LineToStartsAtTheCurrentPoint) {
    screen.drawLineTo(163, 100, 1); // from the centre set by the mode change
    EXPECT_EQ(litPixels(screen), (PixelSet{{160, 100}, {161, 100}, {162, 100}, {163, 100}}));
    // This one starts at (163,100), where the line before it ended, so it is vertical.
    screen.drawLineTo(163, 102, 1);
    EXPECT_EQ(screen.pixel(163, 102), 1);
    EXPECT_EQ(screen.currentPoint(), (Point{163, 102}));
}

// Pixel values run from 0 to 3. A colour outside them must be refused before anything happens, so
// the current point also stays at the centre.
TEST_F(ScreenGraphics, BadColourAbandonsTheDrawing) {
    screen.drawLine(0, 0, 10, 0, 4);
    screen.drawBox(0, 0, 10, 10, -1);
    screen.fillBox(0, 0, 10, 10, 7);
    screen.paint(5, 5, 4, 0);
    EXPECT_TRUE(litPixels(screen).empty());
    EXPECT_EQ(screen.currentPoint(), (Point{160, 100}));
}

// The corners are passed lower right first. The current point becomes the second corner as given,
// (2,3), not the larger one.
TEST_F(ScreenGraphics, BoxIsTheOutlineOnly) {
    screen.drawBox(6, 5, 2, 3, 3);
    PixelSet outline;
    // The loop gives the two horizontal sides with their corners, so just the middle row's two end
    // pixels are left to add: 12 in all.
    for (int x = 2; x <= 6; ++x) outline.insert({x, 3}), outline.insert({x, 5});
    outline.insert({2, 4});
    outline.insert({6, 4});
    EXPECT_EQ(litPixels(screen), outline);
    EXPECT_EQ(screen.currentPoint(), (Point{2, 3}));
}

TEST_F(ScreenGraphics, BoxCornersAreClampedButTheCurrentPointIsNot) {
    screen.drawBox(-10, -10, 400, 250, 1);
    EXPECT_EQ(screen.pixel(0, 0), 1);
    EXPECT_EQ(screen.pixel(319, 199), 1);
    EXPECT_EQ(screen.pixel(160, 0), 1);
    EXPECT_EQ(screen.pixel(0, 100), 1);
    EXPECT_EQ(screen.pixel(1, 1), 0);
    // Top and bottom are 320 pixels each and already hold the corners, so the two sides add 198
    // each: 1036 pixels.
    EXPECT_EQ(litPixels(screen).size(), std::size_t(2 * 320 + 2 * 198));
    EXPECT_EQ(screen.currentPoint(), (Point{400, 250}));
}

// The x range 315 to 330 is cut to 315 to 319 and the rows 5 to 2 are taken as 2 to 5, leaving 5 x
// 4 = 20 pixels. The current point keeps the uncut 330.
TEST_F(ScreenGraphics, FillBoxTakesEitherCornerOrderAndClamps) {
    screen.fillBox(315, 5, 330, 2, 2);
    PixelSet solid;
    for (int y = 2; y <= 5; ++y)
        for (int x = 315; x <= 319; ++x) solid.insert({x, y});
    EXPECT_EQ(litPixels(screen), solid);
    EXPECT_EQ(screen.currentPoint(), (Point{330, 2}));
}

// ---- Flood fill ----

TEST_F(ScreenGraphics, PaintInsideAnOutlineOfItsOwnColourStopsThere) {
    screen.drawBox(10, 10, 50, 40, 2);
    // Taken before the fill, to serve as the expected picture for the second screen below.
    const auto outlineOnly = screen.raster();
    screen.paint(30, 25, 2, 2);
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            // The outline counts as inside, because it has the same colour as the fill.
            const bool inside = x >= 10 && x <= 50 && y >= 10 && y <= 40;
            ASSERT_EQ(screen.pixel(x, y), inside ? 2 : 0) << x << "," << y;
        }
    EXPECT_EQ(screen.currentPoint(), (Point{30, 25}));

    // A fill that starts on a border pixel changes nothing, yet still moves the current point to
    // its start.
    Screen onOutline;
    onOutline.setGraphicsMode(true);
    onOutline.drawBox(10, 10, 50, 40, 2);
    onOutline.paint(10, 25, 2, 2);
    EXPECT_EQ(onOutline.raster(), outlineOnly);
    EXPECT_EQ(onOutline.currentPoint(), (Point{10, 25}));
}

// The start (-50,500) becomes (0,199), below the line across row 20. That part is filled up to the
// line and the part above it stays empty.
TEST_F(ScreenGraphics, PaintStartOffTheScreenIsClamped) {
    screen.drawLine(0, 20, 319, 20, 1);
    screen.paint(-50, 500, 3, 1);
    EXPECT_EQ(screen.pixel(0, 199), 3);
    EXPECT_EQ(screen.pixel(319, 21), 3);
    EXPECT_EQ(screen.pixel(5, 19), 0);
    EXPECT_EQ(screen.currentPoint(), (Point{-50, 500}));
}

TEST_F(ScreenGraphics, PaintCrossesButDoesNotCarryOnThroughItsOwnColour) {
    // A band already in the paint colour across the whole inside of the box:
    // the fill from above reaches it, finds nothing to change and stops.
    screen.drawBox(10, 10, 50, 40, 2);
    // The band spans columns 11 to 49, everything between the sides at 10 and 50, so there is no
    // way round it to the rows below.
    screen.fillBox(11, 20, 49, 22, 1);
    screen.paint(30, 15, 1, 2);
    EXPECT_EQ(screen.pixel(30, 11), 1);
    EXPECT_EQ(screen.pixel(30, 19), 1);
    // Row 23 lies just under the band. A plain flood fill bounded by colour 2 alone would have
    // reached it.
    EXPECT_EQ(screen.pixel(30, 23), 0);
    EXPECT_EQ(screen.pixel(30, 39), 0);
}

TEST_F(ScreenGraphics, PaintTurnsBackIntoPocketsBelowAndAbove) {
    // A serpent corridor: the fill must run down, back up and down again.
    screen.drawBox(0, 0, 100, 60, 2);
    // The walls leave gaps in turn at the bottom (rows 51 to 59), the top (rows 1 to 9) and the
    // bottom again. A fill that only worked away from its start, never turning back, would miss a
    // corridor.
    screen.drawLine(25, 0, 25, 50, 2);
    screen.drawLine(50, 10, 50, 60, 2);
    screen.drawLine(75, 0, 75, 50, 2);
    screen.paint(10, 5, 1, 2);
    // The points follow the path: down the first corridor, up the second, over into the third,
    // then down and under the last wall to the far top corner.
    for (auto [x, y] : {std::pair{10, 59}, {40, 55}, {40, 1}, {60, 1}, {90, 59}, {99, 1}})
        EXPECT_EQ(screen.pixel(x, y), 1) << x << "," << y;
}

// Over random scatterings of border pixels the fill paints exactly the
// region a plain four-way flood fill reaches, and nothing else.
TEST(ScreenPaint, MatchesAFourWayFloodFillOnRandomPatterns) {
    // The fixed seed gives the same patterns on every run, so a failing round can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 40; ++round) {
        Screen screen;
        screen.setGraphicsMode(true);
        // Border pixels become denser from round to round, from 5 to 44 in a hundred, so both open
        // areas and small closed pockets occur.
        const int density = 5 + round % 50;
        for (int y = 0; y < screenHeight; ++y)
            for (int x = 0; x < screenWidth; ++x)
                if (int(random() % 100) < density) screen.setPixel(x, y, round % 2 ? 3 : 2);
        const int border = round % 2 ? 3 : 2;
        // Every third round paints in the border's own colour. The others use 1, which is nowhere
        // on the screen before the fill, so the special stop at pixels already in the paint colour
        // does not come into play and a plain flood fill is a fair model.
        const int paintColour = round % 3 == 0 ? border : 1;
        const int sx = int(random() % screenWidth);
        const int sy = int(random() % screenHeight);
        const auto before = screen.raster();

        // The model is a breadth-first search over the picture before painting. A pixel is marked
        // when it is queued, not when it is taken out, so none is queued twice.
        std::vector<bool> reached(before.size(), false);
        std::deque<int> open;
        // With the start on a border pixel nothing is reached, and the paint is then expected to
        // leave the whole picture unchanged.
        if (before[std::size_t(sy * screenWidth + sx)] != border) {
            reached[std::size_t(sy * screenWidth + sx)] = true;
            open.push_back(sy * screenWidth + sx);
        }
        while (!open.empty()) {
            const int p = open.front();
            open.pop_front();
            const int x = p % screenWidth, y = p / screenWidth;
            const std::pair<int, int> next[] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
            for (auto [nx, ny] : next) {
                // This has to come before the index is worked out: x = -1 would otherwise stand
                // for the last pixel of the row above.
                if (nx < 0 || nx >= screenWidth || ny < 0 || ny >= screenHeight) continue;
                const std::size_t k = std::size_t(ny * screenWidth + nx);
                if (!reached[k] && before[k] != border) {
                    reached[k] = true;
                    open.push_back(int(k));
                }
            }
        }

        screen.paint(sx, sy, paintColour, border);
        // Both directions are checked: reached pixels must have the paint colour, and the rest
        // must be as they were.
        for (std::size_t k = 0; k < before.size(); ++k)
            ASSERT_EQ(screen.raster()[k], reached[k] ? paintColour : before[k])
                << "round " << round << " pixel " << k % screenWidth << "," << k / screenWidth;
    }
}

// ---- Image puts ----

struct PutCase {
    // The position asked for may be off the screen; drawnX and drawnY say where the picture must
    // appear and mean nothing when accepted is false.
    const char* name;
    int x, y;
    bool accepted;
    int drawnX, drawnY;
};

class PutCases : public ::testing::TestWithParam<PutCase> {};

void PrintTo(const PutCase& c, std::ostream* out) {
    *out << c.name;
}

TEST_P(PutCases, RefusesOrMovesOntoTheEdge) {
    const PutCase& c = GetParam();
    const ShapeImage image = makeImage(23, 23, patternValue);
    Screen screen;
    screen.setGraphicsMode(true);
    EXPECT_EQ(screen.putImage(c.x, c.y, image, PutMode::exclusiveOr), c.accepted);
    // The current point moves to the position asked for, even when the put is refused or the
    // picture is moved.
    EXPECT_EQ(screen.currentPoint(), (Point{std::int16_t(c.x), std::int16_t(c.y)}));
    if (!c.accepted) {
        EXPECT_TRUE(litPixels(screen).empty());
        return;
    }
    // On an empty screen an exclusive-or put leaves the picture's own values, so setting them
    // pixel by pixel gives the expected result.
    Screen expected;
    expected.setGraphicsMode(true);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 23; ++x)
            expected.setPixel(c.drawnX + x, c.drawnY + y, patternValue(x, y));
    EXPECT_EQ(screen.raster(), expected.raster());
}

// A picture 23 wide at x = -10 has its far column at 12, on the screen, so all of it is moved to x
// = 0 rather than cut. At -23 the far column is -1 and the put is refused. On the other side 297 +
// 22 = 319 just fits, while 298 is refused instead of being moved back.
INSTANTIATE_TEST_SUITE_P(Screen, PutCases,
                         ::testing::Values(PutCase{"leftOfScreen", -10, 50, true, 0, 50},
                                           PutCase{"aboveAndLeft", -5, -22, true, 0, 0},
                                           PutCase{"wholeWidthOff", -23, 50, false, 0, 0},
                                           PutCase{"fitsExactly", 297, 177, true, 297, 177},
                                           PutCase{"oneTooFarRight", 298, 50, false, 0, 0},
                                           PutCase{"oneTooFarDown", 0, 178, false, 0, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ScreenGraphics, ExclusiveOrPutTwiceRestoresTheScreen) {
    const ShapeImage image = makeImage(23, 23, patternValue);
    // The drawings below the picture matter: on an empty screen, a put that simply stored its
    // values first and cleared them the second time could not be told from a true exclusive or.
    screen.fillBox(0, 40, 60, 80, 2);
    screen.drawLine(0, 0, 319, 199, 1);
    const auto before = screen.raster();
    // Two of the places hang over the left or top edge. Both puts of a pair must move the picture
    // the same way, or the second would not undo the first.
    for (auto [x, y] : {std::pair{30, 45}, {-10, 50}, {-3, -7}}) {
        ASSERT_TRUE(screen.putImage(x, y, image, PutMode::exclusiveOr));
        EXPECT_NE(screen.raster(), before);
        ASSERT_TRUE(screen.putImage(x, y, image, PutMode::exclusiveOr));
        EXPECT_EQ(screen.raster(), before) << x << "," << y;
    }
}

TEST_F(ScreenGraphics, CopyPutStoresZerosToo) {
    // Column 2 of the picture is 0 and the rest 3. Put at x = 4, that column lands on 6 and must
    // replace the 1 there, while x = 9 is the first column past the picture.
    const ShapeImage image = makeImage(5, 3, [](int x, int) { return x == 2 ? 0 : 3; });
    screen.fillBox(0, 0, 20, 20, 1);
    ASSERT_TRUE(screen.putImage(4, 4, image, PutMode::copy));
    EXPECT_EQ(screen.pixel(6, 5), 0);
    EXPECT_EQ(screen.pixel(5, 5), 3);
    EXPECT_EQ(screen.pixel(9, 5), 1);
}

TEST_F(ScreenGraphics, PutsThatCannotBeDrawnLeaveTheScreenAlone) {
    screen.fillBox(0, 0, 319, 199, 1);
    // The screen is filled with 1 first, so that a stored 0 would show as well as any other stray
    // value.
    const auto before = screen.raster();

    ShapeImage empty(4); // width and height 0
    screen.putImage(100, 100, empty, PutMode::copy);
    const ShapeImage flat = makeImage(8, 0, patternValue);
    screen.putImage(100, 100, flat, PutMode::copy);

    // A 4 x 4 picture has one byte a row, 8 bytes with the header. With 200 rows claimed, drawing
    // it would need 204.
    ShapeImage overclaiming = makeImage(4, 4, patternValue);
    overclaiming.store()[2] = 200; // claims more rows than its store holds
    EXPECT_FALSE(screen.putImage(10, 10, overclaiming, PutMode::copy));

    // Far corner on the screen, but too wide to fit once moved onto the edge.
    const ShapeImage wide = makeImage(400, 2, patternValue);
    // From x = -100 the far column is 299, which passes the check that refuses pictures wholly off
    // the left. Moved to x = 0 it would end at 399, so it has to be refused for its width.
    EXPECT_FALSE(screen.putImage(-100, 10, wide, PutMode::copy));

    EXPECT_EQ(screen.raster(), before);
    EXPECT_EQ(screen.currentPoint(), (Point{-100, 10}));
}

// ---- Numbers ----

struct NumberCase {
    float value;
    const char* printed;
};

void PrintTo(const NumberCase& c, std::ostream* out) {
    *out << c.value;
}

class NumberCases : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberCases, PrintsWithSignPositionAndTrailingBlank) {
    EXPECT_EQ(formatNumber(GetParam().value), GetParam().printed);
}

// The cases mark where the form changes. Up to seven digits are printed plainly, so 9999999 is
// whole and 10000000 becomes 1E+07; 12345678 is rounded to seven digits, 1.234568E+07. No zero
// stands before the point, and negative zero prints without a sign.
INSTANTIATE_TEST_SUITE_P(
    Screen, NumberCases,
    ::testing::Values(NumberCase{0.0f, " 0 "}, NumberCase{-0.0f, " 0 "},
                      NumberCase{300.0f, " 300 "}, NumberCase{-100.0f, "-100 "},
                      NumberCase{1234567.0f, " 1234567 "}, NumberCase{9999999.0f, " 9999999 "},
                      NumberCase{1000000.0f, " 1000000 "}, NumberCase{10000000.0f, " 1E+07 "},
                      NumberCase{-10000000.0f, "-1E+07 "},
                      NumberCase{12345678.0f, " 1.234568E+07 "},
                      NumberCase{250000000.0f, " 2.5E+08 "}, NumberCase{1.5f, " 1.5 "},
                      NumberCase{0.5f, " .5 "}, NumberCase{0.001f, " .001 "},
                      NumberCase{1.0f / 3.0f, " .3333333 "}, NumberCase{0.0125f, " .0125 "},
                      NumberCase{1.2e-7f, " 1.2E-07 "}));

// The blank in the sign's place and the one at the end go, but a minus stays.
TEST(ScreenNumber, BareFormDropsOnlyTheBlanks) {
    EXPECT_EQ(formatNumberBare(700.0f), "700");
    EXPECT_EQ(formatNumberBare(-100.0f), "-100");
    EXPECT_EQ(formatNumberBare(10000000.0f), "1E+07");
}

// ---- Text output ----

TEST(ScreenText, QuestionTooLongForTheRowStartsOnTheNextAndFillsIt) {
    Screen screen;
    screen.setTextMode(40);
    const std::string question = "Do you have a color or b/w monitor      (C or B)?";
    // The checks below depend on this length: 40 characters fill row 11 and the other 9 end in
    // column 9 of row 12, leaving the cursor at column 10.
    ASSERT_EQ(question.size(), 49u);
    // From column 2 just 39 cells are left, too few for the text, so row 10 stays blank.
    ASSERT_TRUE(screen.locate(10, 2));
    screen.printText(question, false);
    EXPECT_EQ(rowText(screen, 10, 1, 40), std::string(40, ' '));
    EXPECT_EQ(rowText(screen, 11, 1, 40), question.substr(0, 40));
    EXPECT_EQ(rowText(screen, 12, 1, 9), "(C or B)?");
    EXPECT_EQ(screen.cursorRow(), 12);
    EXPECT_EQ(screen.cursorColumn(), 10);
}

TEST(ScreenText, FillingARowLeavesTheCursorOnTheNextOne) {
    Screen screen;
    ASSERT_TRUE(screen.locate(3, 31));
    screen.printText("0123456789", false); // fits exactly
    EXPECT_EQ(rowText(screen, 3, 31, 40), "0123456789");
    // The cursor moves on as soon as column 40 is filled, not when the next character comes. The
    // text printed next therefore starts in row 4, and its line end leads to row 5 without an
    // empty row between.
    EXPECT_EQ(screen.cursorRow(), 4);
    EXPECT_EQ(screen.cursorColumn(), 1);
    screen.printText("AB", true);
    EXPECT_EQ(screen.cursorRow(), 5);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(ScreenText, NumberAtTheCursor) {
    Screen screen;
    ASSERT_TRUE(screen.locate(25, 2));
    // The number prints as five characters, with the sign's blank and the trailing one, in columns
    // 2 to 6. Column 1 was never written, hence the two blanks at the front of the expected text.
    screen.printNumber(300.0f, false);
    EXPECT_EQ(rowText(screen, 25, 1, 7), "  300  ");
    EXPECT_EQ(screen.cursorColumn(), 7);
}

TEST(ScreenText, LocateRefusesCellsOffTheGrid) {
    Screen screen;
    ASSERT_TRUE(screen.locate(5, 6));
    // One step past each edge of the 25 x 40 grid. A refused call must leave the cursor where it
    // was, not at the nearest cell.
    for (auto [row, column] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 41}}) {
        EXPECT_FALSE(screen.locate(row, column));
        EXPECT_EQ(screen.cursorRow(), 5);
        EXPECT_EQ(screen.cursorColumn(), 6);
    }
    screen.setTextMode(80);
    EXPECT_TRUE(screen.locate(25, 80));
}

TEST_F(ScreenGraphics, CharacterReplacesItsWholeCellWithGlyphInIndexThree) {
    // The fill covers the first two cells. The character goes into the second, so the pixels
    // around its strokes must turn from 1 to 0, and pixel 7 of the first cell must keep its 1.
    screen.fillBox(0, 0, 15, 7, 1);
    ASSERT_TRUE(screen.locate(1, 2));
    screen.putChar('A');
    const auto& rows = glyph('A');
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(screen.pixel(8 + x, y), (rows[std::size_t(y)] & (0x80 >> x)) ? 3 : 0);
    EXPECT_EQ(screen.pixel(7, 0), 1);
    EXPECT_EQ(screen.cell(1, 2), 'A');
}

// Text printed again where it stands is not drawn again (the status line,
// every pass), so every drawing over a cell must have it drawn anew: after
// each of them, a line printed twice over itself shows its glyphs whole.
TEST(ScreenText, TextPrintedAgainOverAnyDrawingShowsItsGlyphs) {
    // The text tested stands in row 2, columns 2 to 10, which is pixels 8 to 79 of rows 8 to 15.
    // Everything drawn in the cases has to touch that area; these three are shared by several of
    // them.
    const ShapeImage image = makeImage(23, 23, [](int, int) { return 1; });
    const std::vector<std::uint8_t> rows(screenWidth * 8, 2);
    // An offset into the whole picture: column 21 of pixel row 9, inside the text's second
    // character.
    const std::uint32_t place[] = {9 * screenWidth + 21};
    struct Case {
        const char* what;
        std::function<void(Screen&)> draw;
    };
    const std::vector<Case> cases = {
        {"nothing", [](Screen&) {}},
        {"exclusive-or put", [&](Screen& s) { s.putImage(12, 2, image, PutMode::exclusiveOr); }},
        {"copy put", [&](Screen& s) { s.putImage(30, 0, image, PutMode::copy); }},
        {"line", [](Screen& s) { s.drawLine(0, 12, 100, 12, 1); }},
        {"box", [](Screen& s) { s.drawBox(20, 9, 40, 30, 1); }},
        {"filled box", [](Screen& s) { s.fillBox(60, 10, 61, 10, 0); }},
        {"paint", [](Screen& s) { s.paint(0, 8, 1, 2); }},
        {"pixel", [](Screen& s) { s.setPixel(17, 9, 2); }},
        {"pixels", [&](Screen& s) { s.setPixels(place, 1); }},
        {"rows put back", [&](Screen& s) { s.copyRows(8, rows); }},
        {"cursor mark",
         [](Screen& s) {
             s.locate(2, 4);
             s.xorCursorMark(true);
         }},
        {"clear", [](Screen& s) { s.clearScreen(); }},
        {"graphics mode", [](Screen& s) { s.setGraphicsMode(false); }},
        {"scroll from below",
         [](Screen& s) {
             // The same text is put in row 3 so that the scroll brings it up to row 2. Even with
             // matching characters there, the next print is expected to draw.
             s.locate(3, 1);
             s.printText("SCORE 300", false);
             s.locate(24, 1);
             s.newLine();
         }},
    };
    const std::string text = "SCORE 300";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screen screen;
        screen.setGraphicsMode(true);
        // The second print is the one that leaves the text known to be standing there, ready to be
        // skipped next time.
        for (int i = 0; i < 2; ++i) {
            screen.locate(2, 2);
            screen.printText(text, false);
        }
        c.draw(screen);
        // Clearing the marks after the drawing makes changed() below report on the last print
        // alone.
        screen.clearChanges();
        screen.locate(2, 2);
        screen.printText(text, false);
        int wrong = 0;
        for (int i = 0; i < int(text.size()); ++i) {
            const auto& glyphRows = glyph(static_cast<unsigned char>(text[std::size_t(i)]));
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    wrong += screen.pixel(8 * (i + 1) + x, 8 + y) !=
                             ((glyphRows[std::size_t(y)] & (0x80 >> x)) ? 3 : 0);
        }
        EXPECT_EQ(wrong, 0) << "pixels of the text not its glyphs'";
        // This proves the skipping itself: with nothing drawn in between, the last print must
        // change nothing, and after any other case it must draw. The name is made a string because
        // comparing the pointers would not compare the text.
        EXPECT_EQ(screen.changed(), std::string(c.what) != "nothing");
    }
}

TEST_F(ScreenGraphics, PrintingPastRow24ScrollsTheWindowButNotRow25) {
    // Neighbouring text rows get different colours from 1 to 3, so a scroll by the wrong distance
    // shows, and 0 can only come from the scroll or the printed blank.
    for (int row = 1; row <= 25; ++row)
        screen.fillBox(0, 8 * (row - 1), 319, 8 * row - 1, row % 3 + 1);
    const auto before = screen.raster();
    // Row 24, column 40 is the last cell of the scrolling window. Filling it sends the cursor to a
    // new row, which forces the scroll.
    ASSERT_TRUE(screen.locate(24, 40));
    screen.putChar(' ');
    EXPECT_EQ(screen.cursorRow(), 24);
    EXPECT_EQ(screen.cursorColumn(), 1);
    // Rows 2-24 moved up by one text row; the blank just printed at row 24,
    // column 40 went up with them.
    for (int y = 0; y < 184; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            // The printed blank moves from row 24 to row 23, pixel rows 176 to 183, in the last
            // eight columns.
            const bool printedCell = y >= 176 && x >= 312;
            ASSERT_EQ(screen.pixel(x, y),
                      printedCell ? 0 : before[std::size_t((y + 8) * screenWidth + x)])
                << x << "," << y;
        }
    // Row 24 is left blank by the scroll, while the eight pixel rows of row 25 keep their colour.
    for (int y = 184; y < 192; ++y) EXPECT_EQ(screen.pixel(100, y), 0);
    for (int y = 192; y < 200; ++y)
        EXPECT_EQ(screen.pixel(100, y), before[std::size_t(y * 320 + 100)]);
}

TEST(ScreenText, NewLineFromRow25ScrollsAndStaysOnRow24) {
    Screen screen;
    screen.locate(2, 1);
    screen.printText("SECOND", false);
    screen.locate(25, 1);
    // The line end is given while the cursor is in row 25, outside the window. The window scrolls,
    // bringing SECOND up to row 1, and STATUS stays where it is.
    screen.printText("STATUS", true);
    EXPECT_EQ(screen.cursorRow(), 24);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(rowText(screen, 1, 1, 6), "SECOND");
    EXPECT_EQ(rowText(screen, 25, 1, 6), "STATUS");
}

TEST_F(ScreenGraphics, CursorMarkIsRemovedBySecondCall) {
    screen.locate(3, 4);
    screen.putChar('X');
    // Printing moved the cursor one column on, so it is set back to put the mark over the
    // character. Row 3, column 4 starts at pixel (24,16).
    screen.locate(3, 4);
    const auto before = screen.raster();
    screen.xorCursorMark(false);
    EXPECT_EQ(screen.pixel(24 + 1, 16), 3 ^ before[std::size_t(16 * 320 + 25)]);
    screen.xorCursorMark(false);
    EXPECT_EQ(screen.raster(), before);
    screen.xorCursorMark(true); // insert mode: lower half only
    EXPECT_EQ(screen.pixel(24, 16 + 3), before[std::size_t(19 * 320 + 24)]);
    EXPECT_EQ(screen.pixel(24, 16 + 4), 3 ^ before[std::size_t(20 * 320 + 24)]);
}

// ---- Modes and colours ----

TEST(ScreenModes, GraphicsModeStartsBrightPaletteOneAtTheCentre) {
    Screen screen;
    // The cursor is moved away first, so that finding it at row 1, column 1 shows that the mode
    // change put it there.
    screen.locate(5, 5);
    screen.setGraphicsMode(false);
    EXPECT_EQ(screen.mode(), DisplayMode::graphics);
    EXPECT_EQ(screen.colours(),
              (ColourState{.background = 0, .palette = 1, .bright = true, .burst = false}));
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(screen.currentPoint(), (Point{160, 100}));
}

TEST_F(ScreenGraphics, ColourChangesKeepEveryPixelValue) {
    screen.drawLine(0, 0, 319, 199, 1);
    screen.fillBox(10, 10, 20, 20, 2);
    screen.printText("HIGH", false);
    const auto before = screen.raster();
    // Background 8 turns the bright colours on and background 0 turns them off. These calls change
    // how pixel values are shown, never the values themselves.
    ASSERT_TRUE(screen.setColours(8, 0));
    EXPECT_TRUE(screen.colours().bright);
    ASSERT_TRUE(screen.setColours(0, 0));
    EXPECT_FALSE(screen.colours().bright);
    EXPECT_EQ(screen.colours().palette, 0);
    EXPECT_EQ(screen.raster(), before);
    // The first value past each range: backgrounds end at 15 and palettes at 1.
    EXPECT_FALSE(screen.setColours(16, 0));
    EXPECT_FALSE(screen.setColours(0, 2));
}

// A new screen is not in graphics mode. The refused call must leave the palette at its starting
// value, 1.
TEST(ScreenModes, ColoursAreOnlySetInGraphicsMode) {
    Screen screen;
    EXPECT_FALSE(screen.setColours(0, 0));
    EXPECT_EQ(screen.colours().palette, 1);
}

TEST_F(ScreenGraphics, ClearScreenKeepsTheColours) {
    screen.setColours(3, 0);
    screen.fillBox(0, 0, 50, 50, 3);
    screen.locate(7, 7);
    // This moves the current point to (2,2), so that the clear can be seen to bring it back to the
    // centre.
    screen.drawLine(1, 1, 2, 2, 1);
    screen.clearScreen();
    EXPECT_TRUE(litPixels(screen).empty());
    EXPECT_EQ(screen.colours().background, 3);
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.currentPoint(), (Point{160, 100}));
}

TEST_F(ScreenGraphics, VersionGrowsWithEveryDrawing) {
    const ShapeImage image = makeImage(2, 2, patternValue);
    std::uint64_t last = screen.version();
    // Each call compares with the version at the call before and then takes the new one as its
    // base, so every check covers just the drawing made since.
    auto grew = [&] {
        const bool g = screen.version() > last;
        last = screen.version();
        return g;
    };
    screen.drawLine(0, 0, 5, 5, 1);
    EXPECT_TRUE(grew());
    screen.paint(100, 100, 2, 1);
    EXPECT_TRUE(grew());
    screen.putImage(3, 3, image, PutMode::exclusiveOr);
    EXPECT_TRUE(grew());
    screen.putChar('Z');
    EXPECT_TRUE(grew());
    // The version must grow here too, although no pixel value changes: what is shown does.
    screen.setColours(0, 0);
    EXPECT_TRUE(grew());
}

// Every pixel of the picture that changed lies within the marks, and the
// marks of a small drawing stay near it.
TEST(ScreenMarksTest, MarkEveryChangedPixelAndLittleElse) {
    const ShapeImage image = makeImage(23, 23, patternValue);
    struct Step {
        const char* what;
        std::function<void(Screen&)> draw;
        // An upper bound, worked out from the shape: the box from row 20 to 40 may mark 21 rows,
        // and the fill inside it 19.
        int mostRows; // of the picture the marks may touch
    };
    // The steps share one screen and run in this order, so some depend on earlier ones: the fill
    // needs the box before it, and the text at column 70 needs the 80-column mode. The line off
    // the screen is clamped to rows 0 to 3, hence 4.
    const std::vector<Step> steps = {
        {"graphics mode", [](Screen& s) { s.setGraphicsMode(true); }, screenHeight},
        {"box", [](Screen& s) { s.drawBox(10, 20, 60, 40, 3); }, 21},
        {"fill of the box", [](Screen& s) { s.paint(30, 30, 2, 3); }, 19},
        {"line", [](Screen& s) { s.drawLine(300, 190, 250, 150, 1); }, 41},
        {"line off the screen", [](Screen& s) { s.drawLine(-50, -5, 400, 3, 1); }, 4},
        {"filled box", [](Screen& s) { s.fillBox(100, 100, 120, 104, 1); }, 5},
        {"put", [&](Screen& s) { s.putImage(200, 60, image, PutMode::exclusiveOr); }, 23},
        {"put again", [&](Screen& s) { s.putImage(200, 60, image, PutMode::copy); }, 23},
        {"pixel", [](Screen& s) { s.setPixel(5, 199, 3); }, 1},
        {"pixels",
         [](Screen& s) {
             // The last place is far past the end of the picture and must be ignored. The other
             // two are in rows 10 and 12, and the bound of 3 allows the row between them to be
             // marked as well.
             const std::uint32_t places[] = {10 * 320 + 4, 12 * 320 + 300, 99999999};
             s.setPixels(places, 2);
         },
         3},
        {"character", [](Screen& s) { s.putChar('W'); }, 8},
        {"cursor", [](Screen& s) { s.xorCursorMark(false); }, 8},
        {"fill of the whole screen", [](Screen& s) { s.paint(5, 150, 1, 2); }, screenHeight},
        {"colours", [](Screen& s) { s.setColours(4, 0); }, screenHeight},
        {"scroll",
         [](Screen& s) {
             s.locate(24, 1);
             s.newLine();
         },
         scrollRows * 8},
        {"rows put back",
         [](Screen& s) { s.copyRows(190, std::vector<std::uint8_t>(screenWidth * 30, 2)); }, 10},
        {"80 columns", [](Screen& s) { s.setTextMode(80); }, screenHeight},
        {"text",
         [](Screen& s) {
             s.locate(3, 70);
             s.printText("SCORE", false);
         },
         8},
        {"40 columns", [](Screen& s) { s.setTextMode(40); }, screenHeight},
    };
    Screen screen;
    for (const Step& step : steps) {
        screen.clearChanges();
        // The comparison uses rendered colours, not pixel values, so that a change of colours or
        // of mode counts as a change of the picture.
        const RgbImage before = renderRgb(screen);
        step.draw(screen);
        const RgbImage after = renderRgb(screen);
        const ScreenMarks marks = screen.marks();
        int rows = 0;
        for (int y = 0; y < after.height; ++y) {
            // A row's marks run from first up to but not including end; when end is not greater
            // than first the row is unmarked.
            const int first = marks.first[std::size_t(y)];
            const int end = marks.end[std::size_t(y)];
            rows += end > first;
            for (int x = 0; x < after.width; ++x) {
                const std::size_t at = std::size_t(y * after.width + x);
                // After a change of width the old pixels cannot be matched to the new ones, so
                // every pixel counts as changed. Testing the width first also keeps the old
                // picture from being read with the new one's offsets.
                const bool differs =
                    before.width != after.width || before.pixels[at] != after.pixels[at];
                if (differs && (x < first || x >= end)) {
                    ADD_FAILURE() << step.what << ": (" << x << ", " << y << ") changed unmarked";
                    // Ends the outer loop as well, so that a step reports its first unmarked pixel
                    // and not thousands.
                    y = after.height;
                    break;
                }
            }
        }
        EXPECT_LE(rows, step.mostRows) << step.what;
        EXPECT_EQ(screen.changed(), rows > 0) << step.what;
    }
}

// ---- What the monitor shows ----

TEST(ScreenRender, ColourSetsOfTheGraphicsMode) {
    Screen screen;
    screen.setGraphicsMode(true);
    // The first four pixels hold the four values in order, so shown() below returns the whole
    // colour set.
    for (int i = 0; i < 4; ++i) screen.setPixel(i, 0, i);
    auto shown = [&] {
        const RgbImage image = renderRgb(screen);
        return std::vector<std::uint32_t>(image.pixels.begin(), image.pixels.begin() + 4);
    };
    EXPECT_EQ(shown(), (std::vector<std::uint32_t>{0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF}));
    screen.setColours(0, 0);
    EXPECT_EQ(shown(), (std::vector<std::uint32_t>{0x000000, 0x00AA00, 0xAA0000, 0xAA5500}));
    screen.setColours(8, 0);
    EXPECT_EQ(shown(), (std::vector<std::uint32_t>{0x555555, 0x55FF55, 0xFF5555, 0xFFFF55}));

    // Without colour burst: grey levels, brighter for white than for the
    // others, and the same for either palette.
    screen.setGraphicsMode(false);
    for (int i = 0; i < 4; ++i) screen.setPixel(i, 0, i);
    const std::vector<std::uint32_t> grey = shown();
    // Multiplying the low byte by 0x010101 repeats it in all three channels, 0x55 giving 0x555555,
    // so equality means the colour is a grey.
    for (std::uint32_t c : grey) EXPECT_EQ(c, (c & 0xFF) * 0x010101);
    EXPECT_EQ(grey[3], 0xFFFFFFu);
    EXPECT_LT(grey[2], grey[1]);
    screen.setColours(0, 0);
    EXPECT_EQ(shown()[0], 0u);
    // Background 0 turned the bright colours off, so the same pixel value now gives a darker grey.
    EXPECT_LT(shown()[1], grey[1]);
}

// A black-and-white monitor: the four greys of every colour set the game
// shows keep the order of the colours' brightness and stand well apart.
TEST(ScreenRender, BlackAndWhiteGreysKeepTheColoursOrderWellApart) {
    // The usual weights for red, green and blue add up to 1, so the result lies between 0 and 255,
    // on the same scale as the grey levels.
    const auto luminance = [](std::uint32_t rgb) {
        return 0.299 * double((rgb >> 16) & 0xFF) + 0.587 * double((rgb >> 8) & 0xFF) +
               0.114 * double(rgb & 0xFF);
    };
    struct Case {
        const char* what;
        int background;
        // When false, the colours stay as the mode switch left them, bright ones included.
        bool colours; // setColours(background, 0) after the mode switch
    };
    const Case cases[] = {
        {"the skill question", 0, false},
        {"play", 0, true},
        {"the record's celebration", 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screen grey;
        grey.setGraphicsMode(false);
        if (c.colours) grey.setColours(c.background, 0);
        // The colours of the burst-off set: cyan, red and light grey (or bright).
        const std::uint32_t bright = grey.colours().bright ? 8 : 0;
        const std::uint32_t shownColours[4] = {cgaColour(c.background), cgaColour(int(3 + bright)),
                                               cgaColour(int(4 + bright)),
                                               cgaColour(int(7 + bright))};
        for (int i = 0; i < 4; ++i) grey.setPixel(i, 0, i);
        const RgbImage image = renderRgb(grey);
        std::vector<std::pair<double, int>> order; // (colour's luminance, grey level)
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t level = image.pixels[std::size_t(i)];
            EXPECT_EQ(level, (level & 0xFF) * 0x010101u);
            order.emplace_back(luminance(shownColours[i]), int(level & 0xFF));
        }
        // Sorting by the colours' luminance puts the greys in the order they ought to have. A gap
        // of at least 60 between neighbours then checks order and distance together, since a grey
        // out of order would give a negative gap.
        std::sort(order.begin(), order.end());
        for (std::size_t i = 1; i < order.size(); ++i)
            EXPECT_GE(order[i].second - order[i - 1].second, 60)
                << "between levels " << order[i - 1].second << " and " << order[i].second;
    }
}

TEST(ScreenRender, TextScreensAreGlyphsInLightGreyOnBlack) {
    Screen screen;
    screen.setTextMode(40);
    // Row 2, column 3 starts at pixel row 8 and pixel column 16, the offsets used in the
    // comparison below.
    screen.locate(2, 3);
    screen.putChar('H');
    RgbImage image = renderRgb(screen);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    const auto& rows = glyph('H');
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(image.pixels[std::size_t((8 + y) * 320 + 16 + x)],
                      (rows[std::size_t(y)] & (0x80 >> x)) ? 0xAAAAAAu : 0u);

    // The change to 80 columns doubles the width but not the height, and the character printed
    // before must be gone.
    screen.setTextMode(80);
    image = renderRgb(screen);
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 200);
    for (std::uint32_t p : image.pixels) ASSERT_EQ(p, 0u);
}

TEST(ScreenRender, CgaColoursAndGlyphTable) {
    // Colour 6 is the exception in the CGA set: its green is halved, which makes it brown instead
    // of dark yellow. Its bright form, 14, is a true yellow.
    EXPECT_EQ(cgaColour(6), 0xAA5500u);
    EXPECT_EQ(cgaColour(8), 0x555555u);
    EXPECT_EQ(cgaColour(14), 0xFFFF55u);
    EXPECT_EQ(glyph('A'),
              (std::array<std::uint8_t, 8>{0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00}));
    // Codes without a glyph give eight empty rows, so printing them blanks a cell.
    EXPECT_EQ(glyph(0), (std::array<std::uint8_t, 8>{}));
    EXPECT_EQ(glyph(158), (std::array<std::uint8_t, 8>{})); // not in the font: blank
}

} // namespace
} // namespace glyph
