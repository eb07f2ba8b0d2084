// SPDX-License-Identifier: MIT
// The drawing operations against a plain, pixel-at-a-time form of the same
// rules kept here as the reference: lines, boxes, fills and puts on random
// rasters must leave the same pixels and the same current point.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>

#include "pc/video/screen.h"
#include "pc/video/shape_image.h"

namespace glyph {
namespace {

using Raster = std::array<std::uint8_t, screenWidth * screenHeight>;

// ---- The reference: one pixel at a time ----

bool validColour(int colour) {
    return colour >= 0 && colour <= 3;
}

// A coordinate outside 16 bits makes the drawing methods below refuse the whole call, so it never
// reaches toPoint, whose narrowing would change its value.
bool validCoordinate(int v) {
    return v >= std::numeric_limits<std::int16_t>::min() &&
           v <= std::numeric_limits<std::int16_t>::max();
}

Point toPoint(int x, int y) {
    return Point{std::int16_t(x), std::int16_t(y)};
}

// Each end of a line or box is clamped separately, so a line running off the screen is bent and
// not clipped: (-100, 0) to (100, 100) is drawn from (0, 0) to (100, 100).
int clampX(int x) {
    return std::clamp(x, 0, screenWidth - 1);
}
int clampY(int y) {
    return std::clamp(y, 0, screenHeight - 1);
}

int sign(int v) {
    return (v > 0) - (v < 0);
}

// A stretch of columns on a row the fill has reached, with the direction to look from there: the
// row to be examined is row + direction, not row itself.
struct PendingRun {
    std::int16_t row;
    std::int16_t left;
    std::int16_t right;
    std::int8_t direction;
};

// The ring's indices wrap at this size whatever limit a fill is given, so room must not exceed it
// or waiting runs would be overwritten.
constexpr std::size_t pendingRunCapacity = 4096;

// A flood fill bounded by the border colour, working in whole horizontal stretches. Waiting runs
// are taken first in, first out. That order decides which pixels are painted before a full list
// stops the fill, so it is part of the rules being compared.
class ReferenceFill {
  public:
    ReferenceFill(std::uint8_t* raster, std::uint8_t paint, std::uint8_t border,
                  std::size_t room = pendingRunCapacity)
        : raster_(raster), paint_(paint), border_(border), room_(room) {}

    // False when the fill stopped because its pending list was full.
    bool run(int x, int y) {
        std::uint8_t* line = raster_ + y * screenWidth;
        // A start on the border paints nothing and counts as a finished fill.
        if (line[x] == border_) return true;
        bool changed = false;
        // The start pixel belongs to the rightward pass, so the leftward one begins a column
        // before it. The changed flag is not consulted here: the first row spreads even if it
        // already has the paint colour.
        const int right = fillRight(line, x, changed);
        const int left = fillLeft(line, x - 1, changed);
        // The downward run waits in the queue while the upward one is processed at once, without
        // taking a slot. With a room of 1 the queue is therefore already full when the upward step
        // wants to add its first run.
        if (!add(y, left, right, +1)) return false;
        if (!process(PendingRun{std::int16_t(y), std::int16_t(left), std::int16_t(right), -1}))
            return false;
        while (count_ > 0) {
            const PendingRun next = queue_[head_];
            // The run is removed before it is processed, so its slot is free for the runs it adds.
            head_ = (head_ + 1) % pendingRunCapacity;
            --count_;
            if (!process(next)) return false;
        }
        return true;
    }

  private:
    // Returns the last column painted, or x - 1 if x is already on the border. The flag is only
    // ever raised, so callers must start it at false.
    int fillRight(std::uint8_t* line, int x, bool& changed) const {
        while (x < screenWidth && line[x] != border_) {
            // The comparison has to come before the write, or no pixel would ever count as
            // changed.
            changed |= line[x] != paint_;
            line[x] = paint_;
            ++x;
        }
        return x - 1;
    }

    // The mirror of fillRight. Callers pass the column before a painted one, which may be -1; the
    // loop then does nothing and the result is 0, the column they started from.
    int fillLeft(std::uint8_t* line, int x, bool& changed) const {
        while (x >= 0 && line[x] != border_) {
            changed |= line[x] != paint_;
            line[x] = paint_;
            --x;
        }
        return x + 1;
    }

    // Appends behind the newest run, wrapping round the ring. A false result leaves the queue as
    // it was and is passed up through process to run, which ends the fill with the pixels painted
    // so far kept.
    bool add(int row, int left, int right, int direction) {
        if (count_ == room_) return false;
        queue_[(head_ + count_) % pendingRunCapacity] = PendingRun{
            std::int16_t(row), std::int16_t(left), std::int16_t(right), std::int8_t(direction)};
        ++count_;
        return true;
    }

    // Paints what can be reached on the row next to the run and queues the runs that follow from
    // it. If the parent covers 10 to 20 and the paint reaches 5 to 30, it queues 5 to 9 looking
    // back, 5 to 30 looking onward, then 22 to 30 looking back.
    bool process(const PendingRun& run) {
        const int row = run.row + run.direction;
        // Beyond the top or bottom row there is nothing to paint, which is success and not a full
        // queue.
        if (row < 0 || row >= screenHeight) return true;
        std::uint8_t* line = raster_ + row * screenWidth;
        const int l = run.left;
        const int r = run.right;
        const int d = run.direction;

        int x = l;
        while (x <= r && line[x] == border_) ++x;
        if (x > r) return true;

        bool changedRight = false;
        bool changedLeft = false;
        int right = fillRight(line, x, changedRight);
        // This can pass l only when x is still l. If border pixels were skipped, the one just
        // before x stops it at once and left equals x.
        const int left = fillLeft(line, x - 1, changedLeft);
        if (left < l - 1 && changedLeft && !add(row, left, l - 1, -d)) return false;
        // Going onward only after a change is what brings the fill to an end, since an area
        // already in the paint colour queues no further onward runs.
        if ((changedLeft || changedRight) && !add(row, left, right, d)) return false;
        // This run needs no change to be queued. A chain of such runs still ends, because each
        // reaches at least two columns further right than its parent.
        if (right > r + 1 && !add(row, r + 2, right, -d)) return false;

        // Border pixels may split the parent's span into several stretches. With a parent of 10 to
        // 20 and border at 14, the first stretch ends at 13 and the next starts at 15. No leftward
        // pass is needed here, as the pixel before x is border.
        while (right < r) {
            x = right + 1;
            while (x <= r && line[x] == border_) ++x;
            if (x > r) break;
            bool changed = false;
            right = fillRight(line, x, changed);
            if (changed && !add(row, x, right, d)) return false;
            if (right > r + 1 && !add(row, r + 2, right, -d)) return false;
        }
        return true;
    }

    std::uint8_t* raster_;
    std::uint8_t paint_;
    std::uint8_t border_;
    std::size_t room_;
    // Left uninitialised; a slot is read only after add has written it.
    std::array<PendingRun, pendingRunCapacity> queue_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

struct ReferenceScreen {
    Raster raster{};
    // Must equal the point a new Screen reports, because same() compares the two even if the first
    // call was refused.
    Point currentPoint{160, 100};
    int overflowedFills = 0;

    // Steps along the longer axis and moves on the shorter one whenever the error reaches the
    // major length. From (0, 0) to (4, 2) the error starts at 2 and the pixels are (0, 0), (1, 1),
    // (2, 1), (3, 2), (4, 2). From the other end, (3, 1) and (1, 0) replace two of them, so the
    // ends must not be swapped.
    void plotLine(int x1, int y1, int x2, int y2, std::uint8_t colour) {
        const int dx = std::abs(x2 - x1);
        const int dy = std::abs(y2 - y1);
        const int sx = sign(x2 - x1);
        const int sy = sign(y2 - y1);
        const bool xMajor = dx > dy;
        const int major = xMajor ? dx : dy;
        const int minor = xMajor ? dy : dx;
        const int majorStep = (xMajor ? sx : sy * screenWidth);
        const int minorStep = (xMajor ? sy * screenWidth : sx);
        int err = major / 2;
        // Nothing in the loop checks bounds, so both ends must already be clamped to the screen.
        int at = y1 * screenWidth + x1;
        // Both ends are included, so a line whose ends coincide still plots one pixel.
        for (int i = 0; i <= major; ++i) {
            raster[std::size_t(at)] = colour;
            err += minor;
            if (err >= major) {
                err -= major;
                at += minorStep;
            }
            at += majorStep;
        }
    }

    void drawLine(int x1, int y1, int x2, int y2, int colour) {
        if (!validColour(colour) || !validCoordinate(x1) || !validCoordinate(y1) ||
            !validCoordinate(x2) || !validCoordinate(y2))
            return;
        plotLine(clampX(x1), clampY(y1), clampX(x2), clampY(y2), std::uint8_t(colour));
        // The point keeps the end as given, not the clamped one. A later drawLineTo starts from
        // there and clamps it afresh.
        currentPoint = toPoint(x2, y2);
    }

    void drawLineTo(int x2, int y2, int colour) {
        drawLine(currentPoint.x, currentPoint.y, x2, y2, colour);
    }

    void drawBox(int x1, int y1, int x2, int y2, int colour) {
        if (!validColour(colour) || !validCoordinate(x1) || !validCoordinate(y1) ||
            !validCoordinate(x2) || !validCoordinate(y2))
            return;
        const std::uint8_t c = std::uint8_t(colour);
        const int ax = clampX(x1), ay = clampY(y1), bx = clampX(x2), by = clampY(y2);
        plotLine(ax, ay, bx, ay, c);
        plotLine(bx, ay, bx, by, c);
        plotLine(bx, by, ax, by, c);
        plotLine(ax, by, ax, ay, c);
        // The second corner becomes the current point, although the last side drawn ends at the
        // first.
        currentPoint = toPoint(x2, y2);
    }

    void fillBox(int x1, int y1, int x2, int y2, int colour) {
        if (!validColour(colour) || !validCoordinate(x1) || !validCoordinate(y1) ||
            !validCoordinate(x2) || !validCoordinate(y2))
            return;
        // The corners may come in any order. A box wholly off the screen still paints a strip at
        // the edge: x from -50 to -10 clamps to column 0 at both ends.
        const int left = std::min(clampX(x1), clampX(x2));
        const int right = std::max(clampX(x1), clampX(x2));
        const int top = std::min(clampY(y1), clampY(y2));
        const int bottom = std::max(clampY(y1), clampY(y2));
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                raster[std::size_t(y * screenWidth + x)] = std::uint8_t(colour);
        currentPoint = toPoint(x2, y2);
    }

    void paint(int x, int y, int paintColour, int borderColour) {
        if (!validColour(paintColour) || !validColour(borderColour) || !validCoordinate(x) ||
            !validCoordinate(y))
            return;
        // Set before the fill runs, so the point moves even when the start lies on the border and
        // nothing is painted.
        currentPoint = toPoint(x, y);
        auto fill = std::make_unique<ReferenceFill>(raster.data(), std::uint8_t(paintColour),
                                                    std::uint8_t(borderColour));
        if (!fill->run(clampX(x), clampY(y))) ++overflowedFills;
    }

    bool putImage(int x, int y, const ShapeImage& image, PutMode mode) {
        if (!validCoordinate(x) || !validCoordinate(y)) return false;
        // From here on a refused put still moves the current point; only a coordinate outside 16
        // bits leaves it alone.
        currentPoint = toPoint(x, y);
        if (!image.drawable()) return false;
        const int w = image.widthPixels();
        const int h = image.height();
        const int farX = x + w - 1;
        const int farY = y + h - 1;
        // Only the far corner has to be on the screen. This test precedes the one for an empty
        // picture, so a zero-width picture at x = 0 has a far column of -1 and is refused, while
        // at x = 5 it succeeds without drawing.
        if (farX < 0 || farY < 0 || farX >= screenWidth || farY >= screenHeight) return false;
        if (w == 0 || h == 0) return true;
        // A picture hanging over the left or top edge is moved onto the screen, not cropped: at x
        // = -3 with a width of 10 it fills columns 0 to 9.
        const int left = std::max(x, 0);
        const int top = std::max(y, 0);
        // The move can push the far side off again. On a screen 320 wide, a picture 330 wide at x
        // = -20 passes the first test with a far column of 309, then fails here.
        if (left + w > screenWidth || top + h > screenHeight) return false;
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                std::uint8_t& target = raster[std::size_t((top + row) * screenWidth + left + col)];
                const std::uint8_t value = std::uint8_t(image.pixel(col, row));
                target = mode == PutMode::exclusiveOr ? std::uint8_t(target ^ value) : value;
            }
        return true;
    }
};

// ---- Random rasters and calls ----

class Pair {
  public:
    Pair() { screen.setGraphicsMode(true); }

    // Pixels drawn from a mix of noise and patterns, the same in both.
    void scatter(std::mt19937& random) {
        // The styles are even noise, specks of one ink on 0, noise scattered over one ink, and
        // blocks of 8 by 5 alternating between ink and random 0 or 1. A density of 0 gives a
        // raster of a single colour.
        const int style = int(random() % 4);
        const int density = int(random() % 70);
        const int ink = int(random() % 4);
        for (int y = 0; y < screenHeight; ++y)
            for (int x = 0; x < screenWidth; ++x) {
                int value = 0;
                switch (style) {
                case 0:
                    value = int(random() % 4);
                    break;
                case 1:
                    value = int(random() % 100) < density ? ink : 0;
                    break;
                case 2:
                    value = int(random() % 100) < density ? int(random() % 4) : ink;
                    break;
                default:
                    value = (x / 8 + y / 5) % 2 ? ink : int(random() % 2);
                    break;
                }
                set(x, y, value);
            }
    }

    // Writes both sides, so a difference found later comes from the calls under test and not from
    // the starting pixels.
    void set(int x, int y, int value) {
        screen.setPixel(x, y, value);
        reference.raster[std::size_t(y * screenWidth + x)] = std::uint8_t(value);
    }

    ::testing::AssertionResult same() const {
        if (screen.currentPoint() != reference.currentPoint)
            return ::testing::AssertionFailure()
                   << "current point " << screen.currentPoint().x << "," << screen.currentPoint().y
                   << " against " << reference.currentPoint.x << "," << reference.currentPoint.y;
        for (std::size_t k = 0; k < reference.raster.size(); ++k)
            if (screen.raster()[k] != reference.raster[k])
                return ::testing::AssertionFailure()
                       << "pixel " << k % screenWidth << "," << k / screenWidth << " is "
                       << int(screen.raster()[k]) << ", not " << int(reference.raster[k]);
        return ::testing::AssertionSuccess();
    }

    Screen screen;
    ReferenceScreen reference;
};

// A coordinate mostly on the screen, sometimes beyond its edges, now and
// then outside the 16-bit range.
int coordinate(std::mt19937& random, int size) {
    switch (random() % 8) {
    case 0:
        return int(random() % 2000) - 1000;
    case 1:
        return random() % 2 ? size - 1 : 0;
    case 2:
        // About one coordinate in 800 is 40000, above the 16-bit maximum of 32767, which exercises
        // the refusal of a whole call.
        return random() % 100 ? int(random() % unsigned(size + 40)) - 20 : 40000;
    default:
        return int(random() % unsigned(size));
    }
}

// Mostly a colour index, now and then one out of range.
int colour(std::mt19937& random) {
    return random() % 40 ? int(random() % 4) : int(random() % 3) * 5 - 5; // -5, 0 or 5
}

TEST(ScreenEquivalence, LinesAndBoxes) {
    // The fixed seed repeats the same calls on each run, so the round and call in a failure
    // message are enough to find the case again.
    std::mt19937 random(2024);
    for (int round = 0; round < 60; ++round) {
        Pair pair;
        pair.scatter(random);
        for (int call = 0; call < 200; ++call) {
            // Each value is drawn in its own initialiser, which fixes the order of the draws.
            // Inside one argument list the order would be up to the compiler.
            const int x1 = coordinate(random, screenWidth), y1 = coordinate(random, screenHeight);
            int x2 = coordinate(random, screenWidth), y2 = coordinate(random, screenHeight);
            // Straight lines and short ones take their own ways through the code.
            switch (random() % 6) {
            case 0:
                y2 = y1;
                break;
            case 1:
                x2 = x1;
                break;
            case 2:
                x2 = x1 + int(random() % 9) - 4;
                y2 = y1 + int(random() % 9) - 4;
                break;
            default:
                break;
            }
            const int c = colour(random);
            switch (random() % 8) {
            case 0:
                pair.screen.drawBox(x1, y1, x2, y2, c);
                pair.reference.drawBox(x1, y1, x2, y2, c);
                break;
            case 1:
                pair.screen.fillBox(x1, y1, x2, y2, c);
                pair.reference.fillBox(x1, y1, x2, y2, c);
                break;
            case 2:
                // Ignores x1 and y1 and starts from the point left by earlier calls, which may lie
                // off the screen.
                pair.screen.drawLineTo(x2, y2, c);
                pair.reference.drawLineTo(x2, y2, c);
                break;
            default:
                pair.screen.drawLine(x1, y1, x2, y2, c);
                pair.reference.drawLine(x1, y1, x2, y2, c);
                break;
            }
            // Comparing after each call makes the failure name the first call that differs, before
            // later drawing covers it.
            ASSERT_TRUE(pair.same()) << "round " << round << " call " << call;
        }
    }
}

TEST(ScreenEquivalence, Paints) {
    std::mt19937 random(77);
    for (int round = 0; round < 400; ++round) {
        Pair pair;
        pair.scatter(random);
        // Some lines too, so that fills meet long edges as well as noise.
        for (int k = int(random() % 12); k > 0; --k) {
            const int x1 = coordinate(random, screenWidth), y1 = coordinate(random, screenHeight);
            const int x2 = coordinate(random, screenWidth), y2 = coordinate(random, screenHeight);
            const int c = int(random() % 4);
            pair.reference.drawLine(x1, y1, x2, y2, c);
            pair.screen.drawLine(x1, y1, x2, y2, c);
        }
        for (int call = 0; call < 3; ++call) {
            const int x = coordinate(random, screenWidth), y = coordinate(random, screenHeight);
            const int border = random() % 30 ? int(random() % 4) : colour(random);
            // One time in four the paint is the border colour itself, so painted pixels become
            // barriers for the rest of the fill.
            const int paintColour = random() % 4 ? colour(random) : border;
            pair.screen.paint(x, y, paintColour, border);
            pair.reference.paint(x, y, paintColour, border);
            ASSERT_TRUE(pair.same()) << "round " << round << " call " << call;
        }
    }
}

// With little room for waiting runs a fill stops part way; it must stop
// after the same pixel as the reference. (Screen rasters hardly ever need
// more than a few hundred of paint's 4096.)
TEST(ScreenEquivalence, FillsThatRunOutOfRoomForPendingRuns) {
    std::mt19937 random(5);
    int stopped = 0;
    for (int round = 0; round < 300; ++round) {
        Pair pair;
        pair.scatter(random);
        const std::size_t room = std::size_t(1) << (random() % 9); // 1 to 256
        const int x = int(random() % screenWidth), y = int(random() % screenHeight);
        const auto border = std::uint8_t(random() % 4);
        const auto paintColour = std::uint8_t(random() % 4);
        // The copy is taken before either fill runs, because the reference paints the pair's
        // raster in place.
        Raster fast = pair.reference.raster;
        floodFill(fast, x, y, paintColour, border, room);
        auto fill = std::make_unique<ReferenceFill>(pair.reference.raster.data(), paintColour,
                                                    border, room);
        stopped += fill->run(x, y) ? 0 : 1;
        ASSERT_TRUE(fast == pair.reference.raster) << "round " << round << " room " << room;
    }
    // Without enough stopped fills the comparisons above could pass while hardly testing the limit
    // on waiting runs.
    EXPECT_GT(stopped, 100) << "too few fills ran out of room";
}

// A picture of random size and pixels; now and then one whose header claims
// more rows than its store holds.
ShapeImage randomImage(std::mt19937& random) {
    const int widthBits = random() % 10 ? int(random() % 200) : int(random() % 700);
    const int height = random() % 10 ? int(random() % 40) : int(random() % 250);
    const int rowBytes = (widthBits + 7) / 8;
    std::size_t room = 4 + std::size_t(rowBytes) * std::size_t(height);
    // Cuts between 1 and room - 4 bytes, so the four header bytes written below always fit. The
    // check on room also keeps the remainder from dividing by zero.
    if (random() % 12 == 0 && room > 4) room -= 1 + random() % (room - 4);
    ShapeImage image(room);
    auto bytes = image.store();
    // Width and height are stored low byte first: a width of 699 becomes 187, then 2.
    bytes[0] = std::uint8_t(widthBits & 0xFF);
    bytes[1] = std::uint8_t(widthBits >> 8);
    bytes[2] = std::uint8_t(height & 0xFF);
    bytes[3] = std::uint8_t(height >> 8);
    for (std::size_t k = 4; k < room; ++k) bytes[k] = std::uint8_t(random());
    return image;
}

TEST(ScreenEquivalence, Puts) {
    std::mt19937 random(9);
    for (int round = 0; round < 60; ++round) {
        Pair pair;
        pair.scatter(random);
        for (int call = 0; call < 60; ++call) {
            const ShapeImage image = randomImage(random);
            // An empty picture is placed as if it were one pixel in size, so it too lands around
            // the edges.
            const int w = std::max(image.widthPixels(), 1);
            const int h = std::max(image.height(), 1);
            int x = 0, y = 0;
            // Near each edge, where the refusal and the move onto the edge apply.
            switch (random() % 5) {
            case 0:
                // Puts the far column, x + w - 1, between -3 and 2, on both sides of the refusal
                // at 0.
                x = -w - 2 + int(random() % 6);
                y = int(random() % 220) - 10;
                break;
            case 1:
                // Here the far column falls from three before screenWidth to two past it, so some
                // puts just fit and others are just refused.
                x = screenWidth - w - 2 + int(random() % 6);
                y = int(random() % 200);
                break;
            case 2:
                y = -h - 2 + int(random() % 6);
                x = int(random() % 340) - 10;
                break;
            case 3:
                y = screenHeight - h - 2 + int(random() % 6);
                x = int(random() % 320);
                break;
            default:
                x = coordinate(random, screenWidth);
                y = coordinate(random, screenHeight);
                break;
            }
            const PutMode mode = random() % 2 ? PutMode::copy : PutMode::exclusiveOr;
            const bool put = pair.screen.putImage(x, y, image, mode);
            // The result is checked as well as the pixels, since a refused put and a successful
            // put of an empty picture leave the same raster and current point.
            ASSERT_EQ(put, pair.reference.putImage(x, y, image, mode))
                << "round " << round << " call " << call;
            ASSERT_TRUE(pair.same()) << "round " << round << " call " << call;
        }
    }
}

} // namespace
} // namespace glyph
