// SPDX-License-Identifier: MIT
// The window front end: SDL2 for the picture, the speaker and the keys.
#pragma once

#include <memory>

#include "host/host_core.h"
#include "host/window_settings.h"

namespace glyph {

struct Pc;

// Opens the window and the audio device (the game plays silently when no
// audio device can be opened) and runs the host core on them; the core's
// platform reports the settings as the player left them. Throws
// std::runtime_error when no window can be made.
std::unique_ptr<HostCore> makeSdlHost(Pc& pc, const WindowSettings& settings,
                                      const WindowIcon& icon = {});

} // namespace glyph
