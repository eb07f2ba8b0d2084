// SPDX-License-Identifier: MIT
// The window front end: SDL2 for the picture, the speaker and the keys.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pc/host.h"
#include "pc/sound/speaker.h"

namespace glyph {

struct Pc;

// What the window is opened with (the program fills it from its options).
struct SdlSettings {
    int scale = 3; // window size as a multiple of 320 x 240
    int width = 0; // the window's size when both are set (a remembered one), else from scale
    int height = 0;
    bool fullscreen = false;
    int volume = defaultVolume; // 0-100
    bool mute = false;
    std::vector<std::uint32_t> icon{}; // iconSize x iconSize pixels, 0xRRGGBBAA
    int iconSize = 0;
    // Told the window's size (out of fullscreen), fullscreen, volume and mute
    // each time the player changes one of them.
    std::function<void(const SdlSettings&)> changed{};
};

// Opens the window and the audio device (the game plays silently when no
// audio device can be opened). Throws std::runtime_error when no window can be made.
std::unique_ptr<Host> makeSdlHost(Pc& pc, const SdlSettings& config);

} // namespace glyph
