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
        glyph::SdlSettings settings{.scale = config.scale,
                                    .width = config.width,
                                    .height = config.height,
                                    .fullscreen = config.fullscreen,
                                    .volume = config.volume,
                                    .mute = config.mute,
                                    .icon = config.icon,
                                    .iconSize = config.iconSize};
        if (config.changed)
            settings.changed = [config](const glyph::SdlSettings& now) {
                glyph::WindowConfig changed = config;
                changed.width = now.width;
                changed.height = now.height;
                changed.fullscreen = now.fullscreen;
                changed.volume = now.volume;
                changed.mute = now.mute;
                config.changed(changed);
            };
        return glyph::makeSdlHost(pc, settings);
    });
}
