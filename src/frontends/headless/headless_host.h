// SPDX-License-Identifier: MIT
// The front end without a window or a sound device: a virtual clock that
// moves only when the game waits, keys from a script, sound into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "frontends/headless/key_script.h"
#include "pc/host.h"
#include "pc/sound/speaker.h"

namespace glyph {

struct Pc;

struct HeadlessConfig {
    KeyScript script;
    std::optional<std::uint64_t> untilTick; // end when the clock reaches it
    bool keepAudio = false;                 // synthesise samples for a WAV file
    int sampleRate = 48000;
};

class HeadlessHost : public Host {
  public:
    HeadlessHost(Pc& pc, HeadlessConfig config);

    std::uint64_t now() override { return now_; }
    // A frame wait jumps to its deadline; a key wait with an empty type-ahead
    // jumps to the next scripted key (and ends the run when there is none);
    // scripted lines are delivered, and screenshots taken, as the clock passes them.
    void waitUntil(std::uint64_t deadline, bool wakeOnKey) override;

    const std::vector<std::int16_t>& audio() const { return audio_; }
    int sampleRate() const { return config_.sampleRate; }

  private:
    void advanceTo(std::uint64_t units);
    void deliverDueLines();

    Pc& pc_;
    HeadlessConfig config_;
    Speaker speaker_;
    std::uint64_t now_ = 0;
    std::size_t nextLine_ = 0;
    std::vector<std::int16_t> audio_;
};

} // namespace glyph
