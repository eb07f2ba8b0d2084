// SPDX-License-Identifier: MIT
#include "frontends/sdl/sdl_overlay.h"

#include <algorithm>
#include <string>
#include <utility>

#include "game/base/jump_keys.h"

namespace glyph {

namespace {

// Turns short messages into small framed pictures and works out where they stand over the game's
// picture. The functions that return an OverlayBox only choose the words and the place.
// drawOverlayBox paints those words at one pixel per font pixel, placeOverlay finds a whole factor
// and a position for the result, and enlarge repeats its pixels by that factor. Nothing here keeps
// state between calls, so a box can be built and compared without a window.
constexpr int cell = 8;        // the font's cells
constexpr int lineHeight = 10; // two rows apart
constexpr int margin = 6;      // inside the frame
constexpr std::uint32_t backColour = 0x000000;
constexpr std::uint32_t frameColour = 0xAAAAAA;
constexpr std::uint32_t headingColour = 0xFFFF55;
constexpr std::uint32_t textColour = 0xFFFFFF;
// The picture's own pixels: the box is never drawn larger than they are.
constexpr int pictureHeight = 240;
constexpr int bottomGap = 8; // a box at the bottom stands this far (in box pixels) above the edge

} // namespace

// The text alone sets the size. "Game over" above "Press a key to quit" (19 characters) gives 19 *
// 8 + 12 = 164 pixels across and 2 * 10 - 2 + 12 = 30 down.
RgbImage drawOverlayBox(const OverlayBox& box) {
    std::size_t longest = 0;
    for (const std::string& line : box.lines) longest = std::max(longest, line.size());
    RgbImage image;
    image.width = int(longest) * cell + 2 * margin;
    // The last line needs no gap below it, so two rows are taken off again; otherwise the bottom
    // margin would be deeper than the top one.
    image.height = int(box.lines.size()) * lineHeight - (lineHeight - cell) + 2 * margin;
    image.pixels.assign(std::size_t(image.width) * std::size_t(image.height), backColour);
    const auto at = [&image](int x, int y) -> std::uint32_t& {
        return image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)];
    };
    for (int x = 0; x < image.width; ++x) at(x, 1) = at(x, image.height - 2) = frameColour;
    for (int y = 1; y < image.height - 1; ++y) at(1, y) = at(image.width - 2, y) = frameColour;
    for (std::size_t n = 0; n < box.lines.size(); ++n) {
        const std::string& line = box.lines[n];
        const std::uint32_t ink = n == 0 ? headingColour : textColour;
        // The heading centred, the rest in one column.
        const int left = margin + (n == 0 ? (int(longest - line.size()) * cell) / 2 : 0);
        const int top = margin + int(n) * lineHeight;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // The cast keeps characters above 127 from becoming negative where char is signed. In
            // each font row the top bit, 0x80, is the leftmost pixel.
            const std::array<std::uint8_t, 8>& rows = glyph(static_cast<unsigned char>(line[i]));
            for (int y = 0; y < cell; ++y)
                for (int x = 0; x < cell; ++x)
                    if (rows[std::size_t(y)] & (0x80 >> x))
                        at(left + int(i) * cell + x, top + y) = ink;
        }
    }
    return image;
}

// A factor of 0 comes back when the box has no size or the area is too small for it, and callers
// must then leave the box out.
OverlayPlacement placeOverlay(const SDL_Rect& area, int boxWidth, int boxHeight,
                              OverlayPlace place) {
    OverlayPlacement placement;
    if (boxWidth <= 0 || boxHeight <= 0) return placement;
    const int gap = place == OverlayPlace::bottom ? bottomGap : 0;
    // The smallest of three limits wins: the width, the height with the gap, and the size of the
    // picture's own pixels. A 164 x 30 box at the bottom of a 960 x 720 area has 5, 18 and 3, so
    // it is drawn at 3, and its top lies at 720 - 90 - 24 = 606.
    const int factor = std::min(
        {area.w / boxWidth, area.h / (boxHeight + gap), std::max(1, area.h / pictureHeight)});
    if (factor <= 0) return placement;
    placement.factor = factor;
    SDL_Rect& r = placement.rect;
    r.w = boxWidth * factor;
    r.h = boxHeight * factor;
    r.x = area.x + (area.w - r.w) / 2;
    r.y = place == OverlayPlace::bottom ? area.y + area.h - r.h - gap * factor
                                        : area.y + (area.h - r.h) / 2;
    return placement;
}

// Needs a factor of at least 1, since the loops divide by it. At 3, output columns 0 to 2 all read
// source column 0, and rows repeat in the same way.
std::vector<std::uint32_t> enlarge(const RgbImage& image, int factor) {
    const std::size_t width = std::size_t(image.width * factor);
    std::vector<std::uint32_t> out(width * std::size_t(image.height * factor));
    for (int y = 0; y < image.height * factor; ++y) {
        const std::uint32_t* source =
            image.pixels.data() + std::size_t(y / factor) * std::size_t(image.width);
        std::uint32_t* row = out.data() + std::size_t(y) * width;
        for (std::size_t x = 0; x < width; ++x) row[x] = source[x / std::size_t(factor)];
    }
    return out;
}

OverlayBox pauseOverlay(bool byFocus) {
    // A window without the focus hears no F1.
    if (byFocus)
        return {{"PAUSED", "", "Click on the window to play on.", "Close the window to quit."},
                OverlayPlace::centre};
    return {{"PAUSED", "", "Press Pause to play on.", "F1 shows the keys.",
             "Close the window to quit."},
            OverlayPlace::centre};
}

OverlayBox keysOverlay() {
    OverlayBox box{{"KEYS", ""}, OverlayPlace::centre};
    for (const JumpKey& jump : jumpKeys) {
        // "Cursor up    or I  jump up-right": the letters in one column.
        std::string cursor(jump.cursorName);
        // Names shorter than five characters are padded and longer ones are kept whole, so no name
        // is ever cut.
        cursor.resize(std::max<std::size_t>(cursor.size(), 5), ' ');
        box.lines.push_back("Cursor " + cursor + " or " + jump.letter + "  jump " + jumpWay(jump));
    }
    for (const char* line : {"", "Pause       pause and play on", "Ctrl+Pause  Ctrl-Break",
                             "F10         sound off and on", "F11         fullscreen and back",
                             "Alt+Enter   fullscreen and back", "F12         save a screenshot", "",
                             "F1 or Esc: back to the game.", "Close the window to quit."})
        box.lines.emplace_back(line);
    return box;
}

OverlayBox closeOverlay() {
    return {{"Close again to quit", "The record is kept with", "the name typed so far"},
            OverlayPlace::bottom};
}

OverlayBox endOverlay() {
    return {{"Game over", "Press a key to quit"}, OverlayPlace::bottom};
}

namespace {

// A long folder shows its end, which names it.
std::string shownFolder(const std::string& folder) {
    constexpr std::size_t widest = 38;
    if (folder.size() <= widest) return folder;
    // The dots count towards the limit: 3 of them and the last 35 characters make 38.
    return "..." + folder.substr(folder.size() - (widest - 3));
}

} // namespace

OverlayBox noShapesOverlay(const std::vector<std::string>& folders) {
    OverlayBox box{{"No pictures: no shape files", "The game plays on without them.",
                    "Looked for GSHP1.BAS ... in"},
                   OverlayPlace::centre};
    for (const std::string& folder : folders) box.lines.push_back(shownFolder(folder));
    return box;
}

OverlayBox screenshotOverlay(const std::string& folder, const std::string& savedName) {
    const std::string shown = shownFolder(folder);
    // An empty name is the sign of failure; the folder is still shown, so the player knows which
    // one could not be written.
    if (savedName.empty())
        return {{"No screenshot: cannot write it in", shown}, OverlayPlace::bottom};
    return {{"Screenshot saved in", shown, savedName}, OverlayPlace::bottom};
}

OverlayBox recordOverlay(std::string_view reason) {
    return wrappedOverlay("The record could not be kept", reason, 2);
}

OverlayBox recordUnlockedOverlay(std::string_view reason) {
    return wrappedOverlay("Record saved without waiting", reason, 3);
}

OverlayBox recordWaitsOverlay() {
    return {{"Saving the record", "Waiting for another copy of the game", "to save its own"},
            OverlayPlace::centre};
}

OverlayBox wrappedOverlay(std::string heading, std::string_view reason, std::size_t reasonLines) {
    // Lines of the width the smallest picture area takes at one pixel per
    // font pixel; a longer reason ends in "...".
    constexpr std::size_t width = 38;
    OverlayBox box{{std::move(heading)}, OverlayPlace::centre};
    std::string line;
    std::size_t at = 0;
    // Because the heading is counted in box.lines, "<=" leaves room for exactly reasonLines lines
    // below it.
    while (at < reason.size() && box.lines.size() <= reasonLines) {
        const std::size_t end = std::min(reason.find(' ', at), reason.size());
        const std::string_view word = reason.substr(at, end - at);
        at = end + 1;
        // The 1 is the space before the word. With 30 characters in the line, a word of 7 still
        // fits (38) and one of 8 starts the next line.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            box.lines.push_back(line);
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    if (!line.empty() && box.lines.size() <= reasonLines) {
        box.lines.push_back(line);
        line.clear();
    }
    // Words not yet read, a word left in line for want of room, or a last line that is too wide
    // all mean that text is missing. The last line then keeps at most 35 characters, so the dots
    // still fit within 38.
    if (at < reason.size() || !line.empty() || box.lines.back().size() > width) {
        std::string& last = box.lines.back();
        last = last.substr(0, width - 3) + "...";
    }
    return box;
}

} // namespace glyph
