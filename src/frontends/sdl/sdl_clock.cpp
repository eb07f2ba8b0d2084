// SPDX-License-Identifier: MIT
#include "frontends/sdl/sdl_clock.h"

#include <SDL.h>

#include <algorithm>
#include <limits>

#include "pc/host.h"

namespace glyph {

namespace {

// Products of a 64-bit count and a 41-bit factor need more than 64 bits.
__extension__ typedef unsigned __int128 Wide;

constexpr std::uint64_t maxCount = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t nanosecondsPerSecond = 1'000'000'000;

// Clamping matters because a plain cast would keep only the low 64 bits and turn a huge time into
// a small one.
std::uint64_t saturate(Wide value) {
    return value > maxCount ? maxCount : std::uint64_t(value);
}

} // namespace

// Multiplying before the single division loses nothing but the final fraction: one second at
// 1,000,000 Hz is 582.6 units and gives 582.
std::uint64_t unitsFromCounter(std::uint64_t ticks, std::uint64_t frequency) {
    return saturate(Wide(ticks) * pitClockHz / (Wide(frequency) * pitClocksPerUnit));
}

// Rounds up, so that converting the result back never falls short of `units`: at 1,000,000 Hz one
// unit is 1716.4 counts, so 1717.
std::uint64_t counterFromUnits(std::uint64_t units, std::uint64_t frequency) {
    const Wide scaled = Wide(units) * pitClocksPerUnit * frequency;
    return saturate((scaled + pitClockHz - 1) / pitClockHz);
}

std::uint64_t nanosecondsFromCounter(std::uint64_t ticks, std::uint64_t frequency) {
    return saturate(Wide(ticks) * nanosecondsPerSecond / frequency);
}

std::uint64_t counterFromNanoseconds(std::uint64_t nanoseconds, std::uint64_t frequency) {
    return saturate(Wide(nanoseconds) * frequency / nanosecondsPerSecond);
}

SdlClock::SdlClock() : SdlClock(SDL_GetPerformanceCounter(), SDL_GetPerformanceFrequency()) {}

// The frequency is a divisor, hence at least 1.
SdlClock::SdlClock(std::uint64_t start, std::uint64_t frequency)
    : start_(start), frequency_(std::max<std::uint64_t>(frequency, 1)), lastLook_(start) {}

void SdlClock::look(std::uint64_t count, std::uint64_t stallCounts) {
    const std::uint64_t expected = std::max(lastLook_, sleepEnd_);
    // With the last look at 1000, a sleep until 5000 and a count of 9000, 4000 counts are excess.
    // Skipped while paused, since resume() moves start_ over the whole pause.
    if (!paused_ && count > expected && count - expected > stallCounts) start_ += count - expected;
    lastLook_ = std::max(lastLook_, count);
}

std::uint64_t SdlClock::counter() const {
    return SDL_GetPerformanceCounter();
}

std::uint64_t SdlClock::unitsAt(std::uint64_t count) {
    if (paused_) count = std::min(count, pausedAt_);
    const std::uint64_t units = count > start_ ? unitsFromCounter(count - start_, frequency_) : 0;
    // look() may move start_ past time already reported; the maximum holds the result until the
    // count catches up.
    last_ = std::max(last_, units);
    return last_;
}

std::uint64_t SdlClock::counterAt(std::uint64_t units) const {
    if (paused_) return maxCount;
    const std::uint64_t ticks = counterFromUnits(units, frequency_);
    // Compares with the room left above start_, as the sum itself could wrap.
    return ticks > maxCount - start_ ? maxCount : start_ + ticks;
}

void SdlClock::pause(std::uint64_t count) {
    if (paused_) return;
    paused_ = true;
    pausedAt_ = count;
    lastLook_ = std::max(lastLook_, count);
}

void SdlClock::resume(std::uint64_t count) {
    if (!paused_) return;
    paused_ = false;
    // Time 0 moves on by the length of the pause.
    if (count > pausedAt_) start_ += count - pausedAt_;
    // Without this the next look() would take the pause for a stall and move start_ twice.
    lastLook_ = std::max(lastLook_, count);
}

} // namespace glyph
