// SPDX-License-Identifier: MIT
// The browser front end: the game's waits yield to the page (Asyncify), the
// picture goes to a canvas, the speaker to Web Audio, the keys come from the
// page's keyboard and gamepad events.
#pragma once

#include <memory>

#include "pc/host.h"

namespace glyph {

struct Pc;

std::unique_ptr<Host> makeWebHost(Pc& pc);

} // namespace glyph
