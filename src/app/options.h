// SPDX-License-Identifier: MIT
// The program's command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/window_settings.h"

namespace glyph {

// Which of the window's options the command line gave: they win over the
// remembered settings.
struct WindowGiven {
    bool scale = false;
    bool fullscreen = false;
    bool volume = false;
    bool mute = false;
    bool hall = false;
    bool renderer = false;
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
    WindowSettings window; // the window's options, also the WAV file's volume and mute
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
