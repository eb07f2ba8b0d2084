// SPDX-License-Identifier: MIT
// Builds the PC, the front end and the game from the options and plays.
#pragma once

#include <functional>
#include <memory>

#include "app/options.h"
#include "host/host_core.h"
#include "host/window_settings.h"

namespace glyph {

struct Pc;
// Opens the window's host core; its platform reports the settings at the end.
using WindowHostFactory =
    std::function<std::unique_ptr<HostCore>(Pc&, const WindowSettings&, const WindowIcon&)>;

// Returns the program's exit status.
int runProgram(const Options& options, const WindowHostFactory& makeWindowHost);

} // namespace glyph
