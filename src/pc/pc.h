// SPDX-License-Identifier: MIT
// The emulated PC: screen, keyboard, speaker, clock and random numbers, behind
// one record that the game is handed by reference. Nothing here knows the
// operating system; waits go through the Host.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

// Closing the window (or the page) while the game holds what it must not
// lose unseen, a record not yet saved: the game names the key a close stands
// for, the front end marks the close instead of ending the program, and the
// next key read takes that key as if it had been typed (so a recording logs
// it like any other, and a replay plays it back).
struct CloseRequest {
    std::string key;      // set by the game; empty: a close ends the program at once
    bool pending = false; // set by the front end, taken by the next key read
    // For a front end that cannot wait for the game (a page being closed):
    // keeps the record at once with the given name. Set with `key`.
    std::function<void(const std::string& name)> keepNow;
    const std::string* typed = nullptr; // the line being typed, while one is
};

// The record on disk changed while the game waits for a key (another page of
// the game stored a higher one): the front end marks it, and a key wait
// during which the game watches the record (`take`, set by the game) calls
// `take` and goes on waiting. The keys read stay as they were, so a recording
// does not see it, and a replay, which waits for no keys, never calls it.
struct RecordNotice {
    bool pending = false;       // set by the front end, cleared when taken
    std::function<void()> take; // set by the game; never waits
    bool due() const { return pending && take; }
};

struct Pc {
    Screen screen;
    Keyboard keyboard;
    SoundQueue sound;
    MusicState music;
    RandomState random;
    Host* host = nullptr;
    Trace* trace = nullptr;
    KeySource* keySource = nullptr; // a test's observer, the recording or the replay
    CloseRequest close;
    RecordNotice recordNotice;

    std::uint64_t now() const { return host->now(); }
};

} // namespace glyph
