// SPDX-License-Identifier: MIT
// GLYPH-LEAPS: the program's entry. Everything else lives in the libraries.
#include <iostream>

#include "app/options.h"
#include "app/run.h"
#include "frontends/sdl/sdl_host.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    glyph::ParsedCommandLine parsed = glyph::parseCommandLine(arguments, std::cout, std::cerr);
    if (!parsed.run) return parsed.exitCode;
    return glyph::runProgram(parsed.options, [](glyph::Pc& pc, const glyph::WindowConfig& config) {
        return glyph::makeSdlHost(pc, glyph::SdlSettings{.scale = config.scale,
                                                         .fullscreen = config.fullscreen,
                                                         .volume = config.volume,
                                                         .mute = config.mute});
    });
}
