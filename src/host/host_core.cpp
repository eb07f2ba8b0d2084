// SPDX-License-Identifier: MIT
#include "host/host_core.h"

#include <algorithm>
#include <utility>

#include "game/base/pad_keys.h"
#include "pc/pc.h"

namespace glyph {

namespace {

// A wait that ends late (the work before it took longer than the time to its
// deadline, or the machine woke us late) says it ended at its deadline, and
// the waits after it end early to make up for it, up to this much: beyond,
// the time is given up, as in a stall, so that the game never races to catch up.
constexpr std::uint64_t maxCatchUp = unitsPerTick;

} // namespace

HostCore::HostCore(Pc& pc, std::unique_ptr<HostPlatform> platform, unsigned initialPause)
    : pc_(pc), platform_(std::move(platform)), keys_(pc), pad_(pc.keyboard, gamePadKeys()),
      reasons_(initialPause) {
    platform_->attach(*this);
    syncSound(platform_->clock());
    gameNow_ = gameClock();
}

std::uint64_t HostCore::gameClock() {
    const std::uint64_t units = platform_->clock();
    return units > lag_ ? units - lag_ : 0;
}

void HostCore::waitUntil(std::uint64_t deadline, bool wakeOnKey) {
    // The one place a closed window ends the program.
    if (!wait(deadline, wakeOnKey)) throw ProgramExit{0};
}

bool HostCore::wait(std::uint64_t deadline, bool wakeOnKey) {
    const bool keyWait = wakeOnKey && deadline == noDeadline;
    // The deadline on the platform's clock.
    const std::uint64_t due = deadline >= noDeadline - lag_ ? noDeadline : deadline + lag_;
    platform_->waitBegins(wakeOnKey, keyWait);
    for (;;) {
        platform_->pumpEvents();
        // Once the record is kept, a close taken as a key ends the program.
        if (closing_ && pc_.close.key.empty()) closed_ = true;
        if (closed_) return false;
        if (ending_) pc_.close.pending = true;
        // A changed record is the game's to show at once, paused or not.
        if (keyWait && pc_.recordNotice.due()) break;
        if (paused()) {
            // The picture may still change (a box over it), the clock does not.
            platform_->keepUp();
            presentIfChanged();
            platform_->sleepPaused();
            continue;
        }
        const std::uint64_t units = platform_->clock();
        keepUp(units);
        if (finished(units, due, wakeOnKey)) break;
        // Sleep until the deadline, or earlier for a key or pad repeat; events
        // wake us at any time.
        std::uint64_t wake = due;
        for (const std::uint64_t repeat : {keys_.nextRepeat(), pad_.nextDue()})
            wake = std::min(wake, repeat);
        platform_->sleepUntil(wake, due, keyWait);
    }
    syncSound(platform_->clock());
    const std::uint64_t ended = gameClock();
    if (deadline != noDeadline && ended > deadline) {
        if (ended - deadline > maxCatchUp) lag_ += ended - deadline - maxCatchUp;
        gameNow_ = std::max(gameNow_, deadline);
    } else {
        gameNow_ = std::max(gameNow_, ended);
    }
    platform_->waitEnds(keyWait);
    return true;
}

bool HostCore::waitAside(std::chrono::milliseconds wait) {
    platform_->pumpEvents();
    if (closed_) return false;
    // Real time, none of the game's: it is taken off the game's clock as a
    // stall's is. Paused, the picture may still change (a box over it).
    const std::uint64_t start = platform_->clock();
    if (paused()) {
        platform_->keepUp();
        presentIfChanged();
    } else {
        keepUp(start);
    }
    platform_->sleepFor(wait);
    platform_->pumpEvents();
    lag_ += platform_->clock() - start;
    return !closed_;
}

bool HostCore::finished(std::uint64_t units, std::uint64_t deadline, bool wakeOnKey) const {
    if (playingOut_ && playOutEnded_) return true;
    return units >= deadline || (wakeOnKey && (pc_.keyboard.hasKey() || pc_.close.pending));
}

void HostCore::close(bool ending) {
    if (playingOut_ || pc_.close.key.empty()) {
        closed_ = true;
        return;
    }
    closing_ = true;
    ending_ = ending_ || ending;
    pc_.close.pending = true;
    // The answer is wanted now: the Pause key's pause gives way.
    setPaused(pauseKey, false);
}

bool HostCore::closeTaken() const {
    return closing_ && !closed_ && !pc_.close.key.empty();
}

void HostCore::keepUp(std::uint64_t units) {
    keys_.repeatUntil(units);
    pad_.repeatUntil(units);
    syncSound(units);
    platform_->keepUp();
    presentIfChanged();
}

void HostCore::presentIfChanged() {
    Screen& screen = pc_.screen;
    if (!screen.changed() || pictureKept_) return;
    if (platform_->present(screen)) screen.clearChanges();
}

void HostCore::syncSound(std::uint64_t units) {
    // Without a sound device the queue still has to play out in real time,
    // or a tune in the foreground would hold the game for ever.
    if (!platform_->playSound(units)) pc_.sound.advanceTo(units * pitClocksPerUnit);
}

void HostCore::playOut() {
    // The game is over: nothing holds its last tunes back any more, and any
    // key, button or closing ends them at once.
    if (closing_) return; // the player has closed it already
    playingOut_ = true;
    pictureKept_ = true;
    setPaused(PauseReason(reasons_), false);
    platform_->playOutBegins();
    while (!pc_.sound.idle() && !playOutEnded_) {
        const std::uint64_t left = pc_.sound.pitUntilIdle() / pitClocksPerUnit;
        if (!wait(gameClock() + std::max<std::uint64_t>(left, 1), false)) break;
    }
    playingOut_ = false;
}

bool HostCore::endsPlayOut() {
    if (!playingOut_) return false;
    playOutEnded_ = true;
    return true;
}

void HostCore::keyDown(KeyPosition position, LayoutPress layout, bool ctrlHeld) {
    if (endsPlayOut()) return;
    // Pause; with Ctrl it is Ctrl-Break, a key of the game's.
    if (position == keypos::pause && !ctrlHeld && !pc_.keyboard.toggles.ctrl) {
        setPaused(pauseKey, (reasons_ & pauseKey) == 0);
        return;
    }
    // Nothing reaches the game while it stands still.
    if (paused()) return;
    keys_.keyDown(position, platform_->clock(), layout);
}

void HostCore::keyUp(KeyPosition position) {
    keys_.keyUp(position);
}

void HostCore::padButton(PadButton button, bool down) {
    if (down && endsPlayOut()) return;
    if (paused()) return;
    if (down)
        pad_.buttonDown(button, platform_->clock());
    else
        pad_.buttonUp(button, platform_->clock());
}

void HostCore::padAxis(PadAxis axis, int value) {
    if (!paused()) pad_.axisMotion(axis, value, platform_->clock());
}

void HostCore::padGone() {
    pad_.releaseAll();
}

void HostCore::focus(bool has) {
    // The last tunes play on, the window's focus or not.
    if (playingOut_) return;
    if (!has) {
        keys_.releaseAll();
        pad_.releaseAll();
    }
    setPaused(noFocus, !has);
}

void HostCore::setPaused(PauseReason reason, bool on) {
    const bool was = paused();
    reasons_ = on ? reasons_ | reason : reasons_ & ~unsigned(reason);
    platform_->showPause(reasons_);
    if (paused() == was) return;
    if (paused()) {
        // The silent queue catches up to the moment of the pause, then the
        // clock and the speaker stop together.
        syncSound(platform_->clock());
        platform_->stopClock(true);
        platform_->pauseSound(true);
        keys_.releaseAll();
        pad_.releaseAll();
    } else {
        platform_->stopClock(false);
        platform_->pauseSound(false);
    }
}

} // namespace glyph
