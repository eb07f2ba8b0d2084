// SPDX-License-Identifier: MIT
// GLYPH-LEAPS: the program's entry. Everything else lives in the libraries.
#include <iostream>

#include "app/options.h"
#include "app/run.h"
#include "frontends/sdl/sdl_host.h"
#include "os/os.h"

#if defined(_WIN32) && defined(main)
// On Windows sdl2.pc turns main into SDL_main (-Dmain=SDL_main), which SDL's
// WinMain calls by its C name with the command line in UTF-8.
extern "C" int main(int argc, char** argv);
#endif

int main(int argc, char** argv) {
    glyph::os::useStartingConsole();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    glyph::ParsedCommandLine parsed = glyph::parseCommandLine(arguments, std::cout, std::cerr);
    if (!parsed.run) return parsed.exitCode;
    return glyph::runProgram(parsed.options, glyph::makeSdlHost);
}
