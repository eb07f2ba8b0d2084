// SPDX-License-Identifier: MIT
// Builds the PC, the front end and the game from the options and plays.
#pragma once

#include <functional>
#include <memory>

#include "app/options.h"
#include "pc/host.h"

namespace glyph {

struct Pc;
using WindowHostFactory = std::function<std::unique_ptr<Host>(Pc&, const WindowConfig&)>;

// Returns the program's exit status.
int runProgram(const Options& options, const WindowHostFactory& makeWindowHost);

} // namespace glyph
