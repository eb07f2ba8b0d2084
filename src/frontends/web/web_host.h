// SPDX-License-Identifier: MIT
// The browser front end: the game's waits yield to the page (Asyncify), the
// picture goes to a canvas, the speaker to Web Audio, the keys come from the
// page's keyboard and gamepad events.
#pragma once

#include <memory>

#include "host/host_core.h"

namespace glyph {

struct Pc;

// The host core on the page, paused until the page's first click or key.
std::unique_ptr<HostCore> makeWebHost(Pc& pc);

// SCORE.DAT's bytes into the browser's storage, unless the storage holds a
// record at least as high: true when it does (the higher one stays).
bool storeRecordInPage();

} // namespace glyph
