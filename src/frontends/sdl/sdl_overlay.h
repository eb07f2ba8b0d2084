// SPDX-License-Identifier: MIT
// The window's own boxes of text over the picture: the pause, the keys (F1),
// a screenshot's notice, a record not saved. They are drawn into the window only, never into the
// PC's screen or a screenshot, in the PC's own 8 x 8 font.
#pragma once

#include <SDL_rect.h>

#include <string>
#include <string_view>
#include <vector>

#include "pc/video/screen.h"

namespace glyph {

enum class OverlayPlace { centre, bottom };

struct OverlayBox {
    std::vector<std::string> lines; // the first one is the heading
    OverlayPlace place = OverlayPlace::centre;
    bool operator==(const OverlayBox&) const = default;
};

// The box at one pixel per font pixel: a frame, the heading in yellow and
// centred, the rest in white in one column, on black.
RgbImage drawOverlayBox(const OverlayBox& box);

// Where a box of that size stands in the picture's area, enlarged by the
// largest whole factor that keeps it within the area and no larger than the
// picture's own pixels (a 960 x 720 picture shows the font three times over).
struct OverlayPlacement {
    SDL_Rect rect{};
    int factor = 0; // 0: nothing fits
};
OverlayPlacement placeOverlay(const SDL_Rect& area, int boxWidth, int boxHeight,
                              OverlayPlace place);

// `image` enlarged `factor` times, as 32-bit pixels of its own.
std::vector<std::uint32_t> enlarge(const RgbImage& image, int factor);

// What the window shows over the picture while the game is paused, while the
// keys are shown, and after a screenshot.
OverlayBox pauseOverlay(bool byFocus);
OverlayBox keysOverlay();
// The folder and the file's name in it (empty: it could not be written).
OverlayBox screenshotOverlay(const std::string& folder, const std::string& savedName);
// The new record could not be kept on disk, and why (wrapped to fit).
OverlayBox recordOverlay(std::string_view reason);
// The record was saved without waiting longer for another copy, and why.
OverlayBox recordUnlockedOverlay(std::string_view reason);
// While the save waits for another copy's.
OverlayBox recordWaitsOverlay();
// No shape files in any of the folders looked in: the game has no pictures.
OverlayBox noShapesOverlay(const std::vector<std::string>& folders);
// A heading over `reason` wrapped to fit in at most `reasonLines` lines.
OverlayBox wrappedOverlay(std::string heading, std::string_view reason, std::size_t reasonLines);
// After a close that the game took as an answer, while the record is unsaved.
OverlayBox closeOverlay();
// While the last tunes of a game that ended by itself play out.
OverlayBox endOverlay();

} // namespace glyph
