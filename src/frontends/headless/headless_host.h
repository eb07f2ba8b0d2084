// SPDX-License-Identifier: MIT
// The front end without a window or a sound device: a virtual clock that
// moves only when the game waits, keys from a script, sound into a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "frontends/headless/key_script.h"
#include "media/png_file.h"
#include "pc/host.h"
#include "pc/sound/speaker.h"

namespace glyph {

struct Pc;

struct HeadlessConfig {
    KeyScript script;
    std::optional<std::uint64_t> untilTick; // end when the clock reaches it
    // Takes the speaker's samples as the clock moves (a WAV file), a stretch
    // at a time; without it no samples are made, nor once it returns false
    // (the file is given up: nothing would take them).
    std::function<bool(std::span<const std::int16_t>)> soundOut;
    float loudness = speakerLoudness(defaultVolume);
    int sampleRate = 48000;
};

// SIGINT, SIGTERM and SIGHUP end a headless run at its next wait instead of
// killing it: the recording, the trace, the picture and the WAV file are
// closed as at its end. For the program's start (app/run.cpp).
void catchStopSignals();

class HeadlessHost : public Host {
  public:
    HeadlessHost(Pc& pc, HeadlessConfig config);

    std::uint64_t now() override { return now_; }
    // A frame wait jumps to its deadline; a key wait with an empty type-ahead
    // jumps to the next scripted key (and ends the run when there is none);
    // scripted lines are delivered, and screenshots taken, as the clock passes them.
    void waitUntil(std::uint64_t deadline, bool wakeOnKey) override;
    // Moves the clock on until the sound queued has all been played; the
    // script and the end time have no say any more.
    void playOut() override;

    int sampleRate() const { return speaker_.sampleRate(); }
    // Screenshots of the script that could not be written.
    int failedShots() const { return failedShots_; }

  private:
    void advanceTo(std::uint64_t units);
    void moveClock(std::uint64_t units);
    void deliverDueLines();
    void deliverLine(const ScriptLine& line);

    Pc& pc_;
    HeadlessConfig config_;
    Speaker speaker_;
    std::uint64_t now_ = 0;
    std::size_t nextLine_ = 0;
    std::vector<std::int16_t> samples_; // one stretch at a time
    int failedShots_ = 0;
    PngShots shots_; // the script's screenshots
};

} // namespace glyph
