// SPDX-License-Identifier: MIT
// The one narrow interface between the emulated PC and the operating system.
// A front end (the SDL window, or the headless runner with its virtual clock)
// implements it; everything above it is the same code under both.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <string_view>
#include <thread>

namespace glyph {

// Time is counted in thirty-seconds of a clock tick (2048 / 1,193,180 s).
constexpr std::uint64_t unitsPerTick = 32;
constexpr std::uint64_t pitClockHz = 1193180;    // the PC's timer input clock
constexpr std::uint64_t pitClocksPerUnit = 2048; // 65,536 / 32
constexpr std::uint64_t noDeadline = std::numeric_limits<std::uint64_t>::max();
// The latest time any input may name (a key script's line, a recorded read, an
// end time): about 15 years. Every time the game computes from one, in units or
// in cycles of the timer input, stays far from overflowing.
constexpr std::uint64_t maxClockUnits = std::uint64_t(1) << 48;

// Thrown when the program must end at once: the window was closed, a headless
// run has no scripted keys left or reached its end time, or Ctrl-Break was
// pressed in the line editor. Caught in one place, where the program ends.
struct ProgramExit {
    int status = 0;
};

class Host {
  public:
    virtual ~Host() = default;

    // Time since the program started, in units; it never goes back.
    virtual std::uint64_t now() = 0;

    // Returns once now() >= deadline or, when wakeOnKey, once the keyboard's
    // type-ahead holds a key. Meanwhile the front end keeps the picture on view
    // (presenting it when the screen changed), handles its events and feeds
    // key presses into the type-ahead. waitUntil(noDeadline, true) is a key wait;
    // a front end that hears of a changed record (pc.recordNotice) may end one
    // early, without a key, for the game to show it.
    virtual void waitUntil(std::uint64_t deadline, bool wakeOnKey) = 0;

    // Called once the game is over by itself: lets the sound still queued play
    // out before the program ends (the window keeps its last picture
    // meanwhile; a key or closing it ends this at once).
    virtual void playOut() {}

    // Called by saveScoreFile when the new record could not be kept on disk,
    // with the reason in a few words: a front end with a screen tells the
    // person, who may have launched it without a terminal for the stderr line.
    virtual void recordNotSaved(std::string_view reason) { (void)reason; }

    // Saving the record waits for another copy of the game's save (its lock
    // is held): the front end goes on for about `wait` of real time, keeping
    // its picture and answering its events, while the game's clock stands
    // still. False when the program is asked to end meanwhile (the window
    // closed, SIGTERM): the game waits no longer.
    virtual bool waitAside(std::chrono::milliseconds wait) {
        std::this_thread::sleep_for(wait);
        return true;
    }
    // The save has waited a moment and goes on waiting (`waiting`), or waits
    // no more: a front end with a screen says so.
    virtual void recordWaits(bool waiting) { (void)waiting; }
    // The record was saved without waiting longer for the other copy, and why
    // in a few words; a higher record found on disk was kept.
    virtual void recordSavedUnlocked(std::string_view reason) { (void)reason; }
};

} // namespace glyph
