// SPDX-License-Identifier: MIT
// The window's settings: what the command line and the remembered settings
// file give, what the window opens with and what it reports at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/sound/speaker.h"

namespace glyph {

struct WindowSettings {
    int scale = 3; // window size as a multiple of 320 x 240
    int width = 0; // the window's size out of fullscreen when both are set, else from scale
    int height = 0;
    bool fullscreen = false;
    int volume = defaultVolume; // 0-100, the window's and the WAV file's
    bool mute = false;
    std::string hall{}; // the hall of fame the window sends its games to (--hall); empty: none
    // Which of SDL's renderers draws the window (--renderer): "auto", the
    // GPU's unless that is a software rasteriser, where SDL's own software
    // renderer costs less; "software"; "gpu", the GPU's whatever it is.
    std::string renderer = "auto";
    bool operator==(const WindowSettings&) const = default;
};

// The window's icon: size x size pixels, 0xRRGGBBAA (none when empty).
struct WindowIcon {
    std::vector<std::uint32_t> pixels;
    int size = 0;
};

} // namespace glyph
