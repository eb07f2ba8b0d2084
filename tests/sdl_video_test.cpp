// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frontends/sdl/sdl_overlay.h"
#include "frontends/sdl/sdl_scaling.h"
#include "frontends/sdl/sdl_video.h"
#include "window_pixels.h"

namespace glyph {
namespace {

using test::expectedWindow;
using test::windowPixels;

// The dummy display has no graphics card: the window is drawn by our own
// scaling, only where the picture changed, and must still show every pixel
// as a full drawing would, through resizes that give it a blank surface.
// The GL renderers that draw on the CPU, where SDL's own software renderer
// costs less, by the names they give; a GPU's is kept.
TEST(SdlWindow, SoftwareRasterisersAreKnownByName) {
    const std::pair<const char*, bool> cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11", true}, // Mesa's Xlib driver
        {"Software Rasterizer", true},
        {"swrast", true},
        {"GDI Generic", true},
        {"Google SwiftShader", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"AMD Radeon RX 580 (radeonsi, polaris10, LLVM 15.0.6, DRM 3.49)", false},
        {"", false},
    };
    for (const auto& [name, software] : cases)
        EXPECT_EQ(rasterisesInSoftware(name), software) << name;
}

TEST(SdlWindow, DrawsOnlyChangesYetShowsTheWholePicture) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    SdlVideo video(WindowSettings{.scale = 3}, {});
    ASSERT_EQ(windowPixels(video.window()), expectedWindow(RgbImage{}, 960, 720));

    struct Size {
        int width, height;
    };
    RgbImage picture{320, 200, std::vector<std::uint32_t>(320 * 200, 0x0000aa)};
    std::uint32_t state = 99;
    const auto next = [&] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    // The default window, odd sizes with bars below and beside, whole multiples.
    for (const Size size :
         {Size{960, 720}, Size{961, 733}, Size{1000, 701}, Size{1600, 1200}, Size{640, 480}}) {
        SDL_SetWindowSize(video.window(), size.width, size.height);
        for (int step = 0; step < 12; ++step) {
            const int x = int(next() % 320);
            const int y = int(next() % 200);
            const std::uint32_t colour = (next() % 16) * 0x0f0a05u;
            std::vector<std::uint8_t> rows(200, 0);
            for (int yy = y; yy < std::min(y + 1 + int(next() % 9), 200); ++yy) {
                rows[std::size_t(yy)] = 1;
                for (int xx = x; xx < std::min(x + 1 + int(next() % 20), 320); ++xx)
                    picture.pixels[std::size_t(yy * 320 + xx)] = colour;
            }
            video.show(picture, rows, false);
            ASSERT_EQ(windowPixels(video.window()),
                      expectedWindow(picture, size.width, size.height))
                << size.width << "x" << size.height << ", step " << step;
        }
    }
    // 80-column text is twice as wide; an empty picture leaves the window black.
    const RgbImage text{640, 200, std::vector<std::uint32_t>(640 * 200, 0xaaaaaa)};
    video.show(text, std::vector<std::uint8_t>(200, 0), false);
    EXPECT_EQ(windowPixels(video.window()), expectedWindow(text, 640, 480));
    video.show(RgbImage{}, {}, false);
    EXPECT_EQ(windowPixels(video.window()), expectedWindow(RgbImage{}, 640, 480));
}

// The window's boxes lie over the scaled picture, whole, at a whole
// enlargement of the font, and leave nothing behind once they go.
TEST(SdlWindow, OverlaysCoverOnlyTheirPlaceAndOnlyWhileShown) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    SdlVideo video(WindowSettings{.scale = 3}, {});
    RgbImage picture{320, 200, std::vector<std::uint32_t>(320 * 200, 0x00aa00)};
    std::vector<std::uint8_t> rows(200, 0);
    video.show(picture, rows, false);
    const std::vector<std::uint32_t> plain = expectedWindow(picture, 960, 720);
    ASSERT_EQ(windowPixels(video.window()), plain);

    const OverlayBox boxes[] = {pauseOverlay(false),
                                screenshotOverlay("/home/ann/Pictures", "glyph-leaps-1.png")};
    EXPECT_TRUE(video.setOverlays({boxes[0], boxes[1]}));
    EXPECT_FALSE(video.setOverlays({boxes[0], boxes[1]})); // the same: nothing to do
    for (int step = 0; step < 2; ++step) {
        // The second time a picture row under the pause box has changed.
        if (step == 1) {
            for (int x = 0; x < 320; ++x) picture.pixels[std::size_t(100 * 320 + x)] = 0xaa0000;
            rows[100] = 1;
        }
        video.show(picture, rows, false);
        std::vector<std::uint32_t> expected = expectedWindow(picture, 960, 720);
        const SDL_Rect area = layoutPicture(960, 720, 320, 200).area;
        for (const OverlayBox& box : boxes) {
            const RgbImage image = drawOverlayBox(box);
            const OverlayPlacement place = placeOverlay(area, image.width, image.height, box.place);
            ASSERT_EQ(place.factor, 3); // the picture's own pixels at 960 x 720
            const std::vector<std::uint32_t> big = enlarge(image, place.factor);
            for (int y = 0; y < place.rect.h; ++y)
                std::copy_n(big.begin() + y * place.rect.w, place.rect.w,
                            expected.begin() + (place.rect.y + y) * 960 + place.rect.x);
        }
        EXPECT_EQ(windowPixels(video.window()), expected) << "step " << step;
    }
    EXPECT_TRUE(video.setOverlays({}));
    rows.assign(200, 0);
    video.show(picture, rows, false);
    EXPECT_EQ(windowPixels(video.window()), expectedWindow(picture, 960, 720));
}

// A record not saved: the heading and the reason in lines the smallest
// picture area holds whole, a reason too long for two ending in "...".
TEST(SdlWindow, TheRecordBoxWrapsItsReasonToFit) {
    const std::string heading = "The record could not be kept";
    const struct {
        const char* reason;
        std::vector<std::string> lines;
    } cases[] = {
        {"No space left on device", {heading, "No space left on device"}},
        {"", {heading}},
        {"it cannot be read (Permission denied) because the folder is not ours at all, not at all",
         {heading, "it cannot be read (Permission denied)",
          "because the folder is not ours at a..."}},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         {heading, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa..."}},
    };
    for (const auto& c : cases) {
        const OverlayBox box = recordOverlay(c.reason);
        EXPECT_EQ(box.lines, c.lines) << c.reason;
        const RgbImage image = drawOverlayBox(box);
        EXPECT_GT(
            placeOverlay(SDL_Rect{0, 0, 320, 240}, image.width, image.height, box.place).factor, 0)
            << c.reason;
    }
}

// F1's box names each jump key with its letter in one column, as the
// instructions page and the steering have them.
TEST(SdlWindow, TheKeysBoxNamesEveryJump) {
    const std::vector<std::string> expected = {
        "KEYS",
        "",
        "Cursor up    or I  jump up-right",
        "Cursor right or X  jump down-right",
        "Cursor down  or Z  jump down-left",
        "Cursor left  or U  jump up-left",
        "",
        "Pause       pause and play on",
        "Ctrl+Pause  Ctrl-Break",
        "F10         sound off and on",
        "F11         fullscreen and back",
        "Alt+Enter   fullscreen and back",
        "F12         save a screenshot",
        "",
        "F1 or Esc: back to the game.",
        "Close the window to quit.",
    };
    const OverlayBox box = keysOverlay();
    EXPECT_EQ(box.lines, expected);
    EXPECT_EQ(box.place, OverlayPlace::centre);
}

// The pause box of a window without the focus offers no F1, which it cannot
// hear; the screenshot's notice names the folder, its end when it is long.
TEST(SdlWindow, BoxesSayOnlyWhatWorks) {
    const auto hasF1 = [](const OverlayBox& box) {
        return std::find(box.lines.begin(), box.lines.end(), "F1 shows the keys.") !=
               box.lines.end();
    };
    EXPECT_TRUE(hasF1(pauseOverlay(false)));
    EXPECT_FALSE(hasF1(pauseOverlay(true)));
    EXPECT_EQ(screenshotOverlay("/home/ann/Pictures", "glyph-leaps-1.png").lines,
              (std::vector<std::string>{"Screenshot saved in", "/home/ann/Pictures",
                                        "glyph-leaps-1.png"}));
    const std::string deep = "/home/ann/" + std::string(60, 'x') + "/Pictures";
    const OverlayBox notice = screenshotOverlay(deep, "");
    EXPECT_EQ(notice.lines[0], "No screenshot: cannot write it in");
    EXPECT_EQ(notice.lines[1].size(), 38u);
    EXPECT_EQ(notice.lines[1].substr(notice.lines[1].size() - 9), "/Pictures");
}

} // namespace
} // namespace glyph
