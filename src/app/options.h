// SPDX-License-Identifier: MIT
// The program's command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pc/sound/speaker.h"

namespace glyph {

// The window's options; the window front end is opened with them.
struct WindowConfig {
    int scale = 3; // window size as a multiple of 320 x 240
    int width = 0; // a remembered window size, used when both are set
    int height = 0;
    bool fullscreen = false;
    int volume = defaultVolume; // 0-100, the window's and the WAV file's
    bool mute = false;
    std::vector<std::uint32_t> icon{}; // iconSize x iconSize, 0xRRGGBBAA
    int iconSize = 0;
    // The window tells the settings the player changed (size, fullscreen, mute).
    std::function<void(const WindowConfig&)> changed{};
};

// Which of the window's options the command line gave: they win over the
// remembered settings.
struct WindowGiven {
    bool scale = false;
    bool fullscreen = false;
    bool volume = false;
    bool mute = false;
};

struct Options {
    bool headless = false;
    std::filesystem::path keysFile;
    std::filesystem::path screenshotFile;
    std::filesystem::path wavFile;
    std::filesystem::path traceFile;
    std::filesystem::path assetsDir;
    std::filesystem::path dataDir;
    std::filesystem::path recordFile;
    std::filesystem::path replayFile;
    std::optional<std::uint64_t> untilTick;
    std::optional<int> skill;
    WindowConfig window;
    WindowGiven given;
};

struct ParsedCommandLine {
    Options options;
    bool run = true; // false: --help, --version or an error; exit with exitCode
    int exitCode = 0;
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                                   std::ostream& err);

} // namespace glyph
