// The program's command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/sdl/sdl_host.h"

namespace glyph {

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
};

struct ParsedCommandLine {
    Options options;
    bool run = true;  // false: --help, --version or an error; exit with exitCode
    int exitCode = 0;
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                                   std::ostream& err);

} // namespace glyph
