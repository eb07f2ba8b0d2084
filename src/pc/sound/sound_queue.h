// SPDX-License-Identifier: MIT
// The PC speaker's queue of timed tones. The game adds tones; the sound side
// (the audio callback, or the headless runner's virtual clock) takes them on its
// own clock, counted in cycles of the 1,193,180 Hz timer input. The queue is the
// only data the two sides share; every member is safe to call from either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace glyph {

struct ToneEntry {
    int frequency = 0;       // Hz, whole; 0 is silence
    std::uint32_t units = 0; // thirty-seconds of a tick, 1-65,535
    bool operator==(const ToneEntry&) const = default;
};

// A stretch of constant speaker output, in timer cycles.
struct ToneSegment {
    int frequency = 0; // 0: silent
    std::uint64_t fromPit = 0;
    std::uint64_t toPit = 0;
    bool operator==(const ToneSegment&) const = default;
};

class SoundQueue {
  public:
    static constexpr std::size_t maxWaiting = 256; // besides the tone sounding

    // Game side.
    // Starts the tone at once when nothing sounds, else appends it; never
    // blocks. False (nothing added) when maxWaiting entries already wait or the
    // entry lasts no time at all.
    bool push(ToneEntry entry);
    void stopAll(); // silence at once, queue emptied
    std::size_t waiting() const;
    bool idle() const; // nothing sounding and nothing waiting
    // Timer cycles until everything queued has sounded.
    std::uint64_t pitUntilIdle() const;
    // Timer cycles until the tone now sounding ends (0 when idle).
    std::uint64_t pitUntilNext() const;

    // Sound side: moves the speaker's clock to pitTime (never back), appending
    // what sounded meanwhile to `played` when it is given: contiguous stretches
    // covering the whole time moved over, silences included.
    void advanceTo(std::uint64_t pitTime, std::vector<ToneSegment>* played = nullptr);
    std::uint64_t pitNow() const;

  private:
    // Starts the first waiting entry at `at`, or silences the speaker.
    void startNextLocked(std::uint64_t at);

    mutable std::mutex mutex_;
    std::deque<ToneEntry> waiting_;
    bool sounding_ = false;
    int currentFrequency_ = 0;
    std::uint64_t currentEnd_ = 0;
    std::uint64_t now_ = 0;
};

} // namespace glyph
