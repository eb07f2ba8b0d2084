// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frontends/sdl/sdl_scaling.h"

namespace glyph {
namespace {

TEST(SdlLayout, FitsTheFourByThreePictureAndTheLargestWholeMultiple) {
    struct Case {
        int outputWidth, outputHeight, pictureWidth, pictureHeight;
        SDL_Rect area;
        int scaledWidth, scaledHeight;
    };
    const std::vector<Case> cases = {
        {960, 720, 320, 200, {0, 0, 960, 720}, 960, 600},         // the default window
        {960, 720, 640, 200, {0, 0, 960, 720}, 640, 600},         // 80-column text
        {1920, 1080, 320, 200, {240, 0, 1440, 1080}, 1280, 1000}, // wide: bars left and right
        {800, 1000, 320, 200, {0, 200, 800, 600}, 640, 600},      // tall: bars above and below
        {1920, 1440, 320, 200, {0, 0, 1920, 1440}, 1920, 1400},   // the default window on HiDPI
        {320, 240, 640, 200, {0, 0, 320, 240}, 640, 200},         // smaller than the picture
        {0, 0, 320, 200, {0, 0, 0, 0}, 0, 0},                     // minimised
    };
    for (const Case& c : cases) {
        const PictureLayout layout =
            layoutPicture(c.outputWidth, c.outputHeight, c.pictureWidth, c.pictureHeight);
        const SDL_Rect& a = layout.area;
        EXPECT_TRUE(a.x == c.area.x && a.y == c.area.y && a.w == c.area.w && a.h == c.area.h)
            << c.outputWidth << "x" << c.outputHeight << ": " << a.x << "," << a.y << " " << a.w
            << "x" << a.h;
        EXPECT_EQ(layout.scaledWidth, c.scaledWidth) << c.outputWidth << "x" << c.outputHeight;
        EXPECT_EQ(layout.scaledHeight, c.scaledHeight) << c.outputWidth << "x" << c.outputHeight;
    }
}

RgbImage patterned(int width, int height) {
    RgbImage image{width, height, {}};
    std::uint32_t state = 12345;
    for (int i = 0; i < width * height; ++i) {
        state = state * 1103515245u + 12345u;
        image.pixels.push_back(state >> 8 & 0xffffff);
    }
    return image;
}

// Sharp bilinear as a graphics card does it: the whole-multiple enlargement
// made explicitly, then sampled with linear filtering at each pixel centre.
std::uint32_t referenceSample(const RgbImage& picture, int width, int height, int x, int y) {
    const int fx = std::max(1, width / picture.width);
    const int fy = std::max(1, height / picture.height);
    const int ew = picture.width * fx;
    const int eh = picture.height * fy;
    const auto enlarged = [&](int ex, int ey) {
        ex = std::clamp(ex, 0, ew - 1);
        ey = std::clamp(ey, 0, eh - 1);
        return picture.pixels[std::size_t((ey / fy) * picture.width + ex / fx)];
    };
    const double u = std::clamp((x + 0.5) * ew / width - 0.5, 0.0, ew - 1.0);
    const double v = std::clamp((y + 0.5) * eh / height - 0.5, 0.0, eh - 1.0);
    const int x0 = int(u);
    const int y0 = int(v);
    const double wx = u - x0;
    const double wy = v - y0;
    std::uint32_t result = 0;
    for (const int shift : {0, 8, 16}) {
        const auto channel = [&](int ex, int ey) {
            return double(enlarged(ex, ey) >> shift & 0xff);
        };
        const double top = channel(x0, y0) * (1 - wx) + channel(x0 + 1, y0) * wx;
        const double bottom = channel(x0, y0 + 1) * (1 - wx) + channel(x0 + 1, y0 + 1) * wx;
        result |= std::uint32_t(std::lround(top * (1 - wy) + bottom * wy)) << shift;
    }
    return result;
}

int channelDistance(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (const int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff)));
    return worst;
}

// Mostly plain, as the game's pictures are: rows that differ in a few pixels.
RgbImage mostlyPlain(int width, int height) {
    RgbImage image{width, height,
                   std::vector<std::uint32_t>(std::size_t(width * height), 0x0000aa)};
    for (int y = 0; y < height; ++y)
        image.pixels[std::size_t(y * width + (y * 3) % width)] = 0xffff55;
    return image;
}

TEST(SdlSharpScaler, MatchesFilteringTheWholeMultipleEnlargement) {
    struct Size {
        int width, height;
    };
    SharpScaler scaler; // one scaler for all, as the window keeps it
    for (const RgbImage& picture : {patterned(5, 3), mostlyPlain(8, 5)}) {
        // Fractional stretches of 1-2 blocks, a stretch of under one block, shrinking.
        for (const Size size : {Size{13, 7}, Size{17, 11}, Size{7, 4}, Size{4, 2}, Size{29, 10}}) {
            std::vector<std::uint32_t> out(std::size_t(size.width * size.height));
            scaler.scale(picture, size.width, size.height, out.data(), size.width);
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x)
                    EXPECT_LE(
                        channelDistance(out[std::size_t(y * size.width + x)],
                                        referenceSample(picture, size.width, size.height, x, y)),
                        2)
                        << picture.width << "x" << picture.height << " to " << size.width << "x"
                        << size.height << " at " << x << "," << y;
        }
    }
}

TEST(SdlLayout, WholeMultiplesBothWaysAreShownWithoutFiltering) {
    struct Case {
        int outputWidth, outputHeight, pictureWidth, pictureHeight;
        bool whole;
    };
    const std::vector<Case> cases = {
        {1600, 1200, 320, 200, true},  // blocks of 5 x 6: the 4:3 shape exactly
        {1600, 1300, 320, 200, true},  // the same with bars above and below
        {1800, 1200, 320, 200, true},  // and beside it
        {3200, 2400, 640, 200, true},  // 80-column text in blocks of 5 x 12
        {3200, 2400, 320, 200, true},  // blocks of 10 x 12
        {1600, 1200, 640, 200, false}, // 2.5 columns a pixel
        {960, 720, 320, 200, false},   // the default window: 3.6 rows a pixel
        {1920, 1080, 320, 200, false}, {0, 0, 320, 200, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isWholeMultiple(layoutPicture(c.outputWidth, c.outputHeight, c.pictureWidth,
                                                c.pictureHeight)),
                  c.whole)
            << c.outputWidth << "x" << c.outputHeight << " for " << c.pictureWidth;
}

TEST(SdlSharpScaler, WholeMultiplesAreExactBlocksAndPitchIsKept) {
    struct Case {
        int factorX, factorY;
    };
    SharpScaler scaler;
    for (const Case c : {Case{3, 3}, Case{5, 6}}) {
        const RgbImage picture = patterned(4, 3);
        const int width = 4 * c.factorX;
        const int height = 3 * c.factorY;
        const int pitch = width + 4;
        std::vector<std::uint32_t> out(std::size_t(pitch * height), 0xdeadbe);
        scaler.scale(picture, width, height, out.data(), pitch);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                EXPECT_EQ(
                    out[std::size_t(y * pitch + x)],
                    picture.pixels[std::size_t((y / c.factorY) * picture.width + x / c.factorX)])
                    << x << "," << y << " in blocks of " << c.factorX << "x" << c.factorY;
            for (int x = width; x < pitch; ++x)
                EXPECT_EQ(out[std::size_t(y * pitch + x)], 0xdeadbeu);
        }
    }
}

// A picture of the game's kind: a few colours, changed a few rectangles at a time.
class PaintedPicture {
  public:
    PaintedPicture(int width, int height)
        : image{width, height,
                std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height), 0x0000aa)} {}
    std::uint32_t next() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
    // From single pixels to whole-width bands, in one of sixteen colours.
    void paint() {
        const int x = int(next() % std::uint32_t(image.width));
        const int y = int(next() % std::uint32_t(image.height));
        const int w = 1 + int(next() % std::uint32_t(next() % 4 == 0 ? image.width : 12));
        const int h = 1 + int(next() % 10);
        const std::uint32_t colour = (next() % 16) * 0x0f0a05u;
        for (int yy = y; yy < std::min(y + h, image.height); ++yy)
            for (int xx = x; xx < std::min(x + w, image.width); ++xx)
                image.pixels[std::size_t(yy * image.width + xx)] = colour;
    }

    RgbImage image;
    std::uint32_t state = 777;
};

// The rows of `after` that differ from `before` (the same size), one flag a row.
std::vector<std::uint8_t> rowsThatDiffer(const RgbImage& before, const RgbImage& after) {
    std::vector<std::uint8_t> changed(std::size_t(after.height), 0);
    const auto width = std::ptrdiff_t(after.width);
    for (std::size_t y = 0; y < changed.size(); ++y)
        changed[y] = std::equal(before.pixels.begin() + std::ptrdiff_t(y) * width,
                                before.pixels.begin() + std::ptrdiff_t(y + 1) * width,
                                after.pixels.begin() + std::ptrdiff_t(y) * width)
                         ? 0
                         : 1;
    return changed;
}

// What the window does: after each change, rescale only the output rows that
// show changed picture rows. The result must be the full scaling, exactly.
TEST(SdlSharpScaler, RescalingChangedRowsGivesTheFullScaling) {
    struct Case {
        int pictureWidth, width, height;
    };
    const std::vector<Case> cases = {
        {320, 960, 720},                    // the default window: 3 columns, 3.6 rows a pixel
        {320, 1600, 1200},                  // whole multiples: blocks only
        {320, 961, 721},                    // odd sizes
        {320, 333, 250},                    // under two blocks a pixel
        {320, 1440, 1080}, {640, 960, 720}, // 80-column text
        {320, 240, 180},                    // smaller than the picture
    };
    for (const Case& c : cases) {
        PaintedPicture picture(c.pictureWidth, 200);
        SharpScaler partial;
        SharpScaler full;
        std::vector<std::uint8_t> changed;
        std::vector<RowSpan> spans;
        const std::size_t size = std::size_t(c.width) * std::size_t(c.height);
        std::vector<std::uint32_t> shown(size);
        std::vector<std::uint32_t> expected(size);
        partial.scale(picture.image, c.width, c.height, shown.data(), c.width);
        int rewritten = 0;
        for (int step = 0; step < 40; ++step) {
            const int changes = step % 5 == 4 ? 0 : 1 + int(picture.next() % 3);
            const RgbImage before = picture.image;
            for (int i = 0; i < changes; ++i) picture.paint();
            changed = rowsThatDiffer(before, picture.image);
            partial.rowsShowing(changed, c.height, spans);
            for (const RowSpan rows : spans) {
                partial.scaleRows(picture.image, c.width, c.height, rows.top, rows.bottom,
                                  shown.data(), c.width);
                rewritten += rows.bottom - rows.top;
            }
            full.scale(picture.image, c.width, c.height, expected.data(), c.width);
            ASSERT_TRUE(shown == expected)
                << c.pictureWidth << " to " << c.width << "x" << c.height << ", step " << step;
        }
        EXPECT_LT(rewritten, 40 * c.height / 2) << "rescaled nearly everything";
    }
}

TEST(SdlSharpScaler, ChangedRowsShowWhereTheyAreMixedIn) {
    SharpScaler scaler;
    std::vector<RowSpan> spans;
    std::vector<std::uint8_t> changed(200, 0);
    scaler.rowsShowing(changed, 720, spans);
    EXPECT_TRUE(spans.empty());
    // Picture row 10 fills output rows 36-39 and is mixed into 35 and 40;
    // rows 11 and 12 join it into one run.
    changed[10] = changed[11] = changed[12] = 1;
    changed[199] = 1; // the last row: to the bottom
    scaler.rowsShowing(changed, 720, spans);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].top, 35);
    EXPECT_EQ(spans[0].bottom, 47);
    EXPECT_EQ(spans[1].top, 716);
    EXPECT_EQ(spans[1].bottom, 720);
}

} // namespace
} // namespace glyph
