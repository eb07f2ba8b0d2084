// SPDX-License-Identifier: MIT
// The emulated PC: screen, keyboard, speaker, clock and random numbers, behind
// one record that the game is handed by reference. Nothing here knows the
// operating system; waits go through the Host.
#pragma once

#include <cstdint>

#include "pc/clock.h"
#include "pc/host.h"
#include "pc/keys/input.h"
#include "pc/keys/keyboard.h"
#include "pc/random.h"
#include "pc/sound/music.h"
#include "pc/sound/sound_queue.h"
#include "pc/trace.h"
#include "pc/video/screen.h"

namespace glyph {

struct Pc {
    Screen screen;
    Keyboard keyboard;
    SoundQueue sound;
    MusicState music;
    RandomState random;
    Host* host = nullptr;
    Trace* trace = nullptr;
    KeySource* keySource = nullptr; // a test's observer, the recording or the replay

    std::uint64_t now() const { return host->now(); }
};

} // namespace glyph
