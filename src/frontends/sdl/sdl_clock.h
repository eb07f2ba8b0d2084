// SPDX-License-Identifier: MIT
// The PC's clock on the host's performance counter: time in units of
// 2048 / 1,193,180 s since the window opened, converted exactly and never
// going back. It can be stopped while the player takes a pause, so that the
// game finds itself where it was when it goes on.
#pragma once

#include <algorithm>
#include <cstdint>

namespace glyph {

// Whole units in `ticks` counts of a counter running at `frequency` Hz.
std::uint64_t unitsFromCounter(std::uint64_t ticks, std::uint64_t frequency);
// The fewest counts in which `units` whole units have passed; saturates
// instead of overflowing.
std::uint64_t counterFromUnits(std::uint64_t units, std::uint64_t frequency);
// Counts to nanoseconds and back, saturating.
std::uint64_t nanosecondsFromCounter(std::uint64_t ticks, std::uint64_t frequency);
std::uint64_t counterFromNanoseconds(std::uint64_t nanoseconds, std::uint64_t frequency);

class SdlClock {
  public:
    SdlClock(); // starts counting now; needs no SDL subsystem
    SdlClock(std::uint64_t start, std::uint64_t frequency); // from a given counter value

    std::uint64_t counter() const; // the raw performance counter
    std::uint64_t frequency() const { return frequency_; }

    // Units elapsed at the counter value `count`; never less than before.
    std::uint64_t unitsAt(std::uint64_t count);
    std::uint64_t now() { return unitsAt(counter()); }
    // The first counter value at which `units` have elapsed (the largest value
    // for a time beyond reach, such as noDeadline, and for any time while paused).
    std::uint64_t counterAt(std::uint64_t units) const;

    // Stops the time at the counter value `count`: until resume() the units
    // stay what they were then. Both do nothing when already so.
    void pause(std::uint64_t count);
    // Time goes on from the counter value `count` as it left off.
    void resume(std::uint64_t count);
    bool paused() const { return paused_; }

    // A stall: the program stood still (stopped, the machine suspended, a
    // slow screenshot) while the counter ran on. The program is about to
    // sleep until the counter value `count`: no stall before it. woke(count):
    // the sleep is over at `count`, perhaps early.
    void sleepsUntil(std::uint64_t count) { sleepEnd_ = count; }
    void woke(std::uint64_t count) { sleepEnd_ = std::min(sleepEnd_, count); }
    // Looks at the counter, now at `count`: the counts beyond both the last
    // look and the sleep asked for, when more than `stallCounts`, were a
    // stall, and the time stands still over them as in a pause.
    void look(std::uint64_t count, std::uint64_t stallCounts);

  private:
    std::uint64_t start_; // counter value at time 0, moved on by every pause
    std::uint64_t frequency_;
    std::uint64_t last_ = 0;
    bool paused_ = false;
    std::uint64_t pausedAt_ = 0;
    std::uint64_t lastLook_ = 0;
    std::uint64_t sleepEnd_ = 0;
};

} // namespace glyph
