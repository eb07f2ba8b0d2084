// SPDX-License-Identifier: MIT
// One session of the game inside the libretro core. The game's waits block
// and RetroArch's retro_run must return each frame, so the game runs on a
// thread of its own handed over in lock step: runFrame gives it the turn and
// waits until the game's clock has reached the frame's end and it sleeps
// again. Exactly one of the two threads runs at any time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/base/game.h"
#include "pc/keys/key_feed.h"
#include "pc/keys/pad_feed.h"
#include "pc/video/screen.h"

namespace glyph {

class Trace;

// The core's frame rate: the rate of the displays RetroArch mostly runs on.
// An 18.2 Hz tick lands 3 or 4 frames after the one before, as in the window
// on such a display.
constexpr unsigned coreFramesPerSecond = 60;
// The clock at the start of frame `frames` (in units, pc/host.h): exactly as
// many units as frames of 1/60 s have passed, rounded down, so it never drifts.
constexpr std::uint64_t unitsAtFrame(std::uint64_t frames) {
    return frames * pitClockHz / (pitClocksPerUnit * coreFramesPerSecond);
}

// The first frame whose start is at `units` or later.
constexpr std::uint64_t frameAtOrAfter(std::uint64_t units) {
    constexpr std::uint64_t perUnit = pitClocksPerUnit * coreFramesPerSecond; // frames x pitClockHz
    const std::uint64_t whole = units / pitClockHz;
    const std::uint64_t rest = units % pitClockHz;
    return whole * perUnit + (rest * perUnit + pitClockHz - 1) / pitClockHz;
}

// One event of RetroArch's input, handed to the game at its next turn.
struct CoreInput {
    enum class Kind { keyDown, keyUp, padButton, padAxis };
    Kind kind = Kind::keyDown;
    int code = 0;  // the key position, pad button or axis
    int value = 0; // pressed (1) or let go (0); the axis's value
    LayoutPress layout{};
    bool ctrlHeld = false;
};

struct SessionStart {
    GameSettings settings;
    // The monitor question answered for the player ('C' or 'B'), 0: asked.
    char monitorAnswer = 0;
    int sampleRate = 48000;
    float loudness = 0.25f;
    Trace* trace = nullptr;
};

class CoreSession {
  public:
    // A new game; it begins at the first runFrame.
    explicit CoreSession(const SessionStart& start);
    // The game of a saved state (state()), played again headless from its
    // start to the frame it was saved at; nothing when the state is not one
    // of ours or does not play again to its end.
    static std::unique_ptr<CoreSession> load(const SessionStart& start,
                                             const std::vector<std::uint8_t>& state);
    // A game still running is left where it stands.
    ~CoreSession();
    CoreSession(const CoreSession&) = delete;
    CoreSession& operator=(const CoreSession&) = delete;

    // The clock one frame on (not before the first frame), the events, and
    // the game's turn until it sleeps past the frame's end.
    void runFrame(const std::vector<CoreInput>& events);

    // The game has ended (by itself, or by Ctrl-Break's exit).
    bool ended() const;
    // The picture, and whether it changed since the last call.
    bool takePictureChange();
    const RgbImage& picture() const;
    // The samples of the frames run since the last call (mono).
    std::vector<std::int16_t> takeSamples();
    void setLoudness(float loudness);
    // Lines for the player (a record that could not be saved).
    std::vector<std::string> takeMessages();

    // The session so far as a saved state: the recording of every read, the
    // frames run and SCORE.DAT as the session began.
    std::vector<std::uint8_t> state();
    // The recording so far, as a key recording file holds it.
    std::vector<std::uint8_t> recording();
    // RetroArch is closing the game: a new record not yet saved is saved now
    // under the name typed so far, as a window's close keeps it.
    void keepRecord();

    struct Impl;

  private:
    explicit CoreSession(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace glyph
