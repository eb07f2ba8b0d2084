// SPDX-License-Identifier: MIT
#include "frontends/headless/headless_host.h"

#include <algorithm>
#include <csignal>
#include <iostream>
#include <string>
#include <utility>

#include "media/png_file.h"
#include "os/shown_text.h"
#include "pc/pc.h"

namespace glyph {

namespace {

// Samples are made and handed on at most this far at a time, so that a long
// wait needs no more memory than a short one.
constexpr std::uint64_t largestStretchUnits = 16 * unitsPerTick; // under a second

std::uint64_t lineTime(const ScriptLine& line) {
    return line.tick * unitsPerTick;
}

} // namespace

HeadlessHost::HeadlessHost(Pc& pc, HeadlessConfig config)
    : pc_(pc), config_(std::move(config)),
      speaker_(pc.sound, config_.sampleRate, config_.loudness) {}

void HeadlessHost::deliverLine(const ScriptLine& line) {
    for (const ScriptItem& item : config_.script.itemsOf(line)) {
        if (!item.isShot()) {
            pressKey(pc_, item.key(),
                     item.breakKey); // lost when the type-ahead is full, as on the PC
            continue;
        }
        const std::filesystem::path shot = config_.script.shotOf(item);
        std::string why;
        if (!shots_.write(shot, renderRgb(pc_.screen), &why)) {
            std::cerr << "glyph-leaps: cannot write the screenshot \"" << os::shownPath(shot)
                      << "\": " << os::shownText(why) << '\n';
            ++failedShots_;
        }
    }
}

void HeadlessHost::deliverDueLines() {
    const auto& lines = config_.script.lines;
    while (nextLine_ < lines.size() && lineTime(lines[nextLine_]) <= now_)
        deliverLine(lines[nextLine_++]);
}

// Plays the sound up to `units` and sets the clock there.
namespace {

volatile std::sig_atomic_t stopSignal = 0;

void noteStopSignal(int signal) {
    stopSignal = signal;
}

// Asked to stop: the run ends here as at its end time, every file closed,
// with the shell's status for the signal.
void stopIfAsked() {
    if (stopSignal != 0) throw ProgramExit{128 + int(stopSignal)};
}

} // namespace

void HeadlessHost::moveClock(std::uint64_t units) {
    if (!config_.soundOut) {
        if (units > now_) speaker_.renderUntil(units * pitClocksPerUnit, nullptr);
        now_ = std::max(now_, units);
        return;
    }
    while (now_ < units) {
        stopIfAsked(); // a long stretch of sound is written in steps
        const std::uint64_t to =
            units - now_ > largestStretchUnits ? now_ + largestStretchUnits : units;
        samples_.clear();
        speaker_.renderUntil(to * pitClocksPerUnit, &samples_);
        now_ = to;
        if (!config_.soundOut(samples_)) {
            config_.soundOut = nullptr;
            moveClock(units);
            return;
        }
    }
}

// Moves the clock forward to `units`, playing the sound meanwhile and
// delivering each scripted line at its own time. Past the end time the run
// ends there instead.
void HeadlessHost::advanceTo(std::uint64_t units) {
    bool ending = false;
    if (config_.untilTick) {
        const std::uint64_t end = *config_.untilTick > noDeadline / unitsPerTick
                                      ? noDeadline
                                      : *config_.untilTick * unitsPerTick;
        if (units > end) {
            units = end;
            ending = true;
        }
    }
    const auto& lines = config_.script.lines;
    while (nextLine_ < lines.size() && lineTime(lines[nextLine_]) <= units) {
        moveClock(lineTime(lines[nextLine_]));
        deliverLine(lines[nextLine_++]);
    }
    moveClock(units);
    if (ending) throw ProgramExit{0};
}

void catchStopSignals() {
    int signals[] = {
        SIGINT,
        SIGTERM,
#if defined(SIGHUP)
        SIGHUP
#endif
    };
    for (const int signal : signals)
        // One ignored from the start (nohup, a background job) stays ignored.
        if (std::signal(signal, noteStopSignal) == SIG_IGN) std::signal(signal, SIG_IGN);
}

void HeadlessHost::waitUntil(std::uint64_t deadline, bool wakeOnKey) {
    stopIfAsked();
    const auto& lines = config_.script.lines;
    deliverDueLines();
    if (wakeOnKey && pc_.keyboard.hasKey()) return;

    if (deadline == noDeadline) {
        // Nothing but a scripted key can end this wait; without one the run is over.
        while (!wakeOnKey || !pc_.keyboard.hasKey()) {
            if (nextLine_ >= lines.size()) throw ProgramExit{0};
            advanceTo(lineTime(lines[nextLine_]));
        }
        return;
    }

    while (now_ < deadline) {
        std::uint64_t target = deadline;
        // A wait that a key may end stops at each scripted line to look.
        if (wakeOnKey && nextLine_ < lines.size())
            target = std::min(target, lineTime(lines[nextLine_]));
        advanceTo(target);
        if (wakeOnKey && pc_.keyboard.hasKey()) return;
    }
}

void HeadlessHost::playOut() {
    if (pc_.sound.idle()) return;
    // Every tone lasts whole units from a unit of the clock; one unit more
    // lets the last edge ring out.
    while (!pc_.sound.idle()) {
        const std::uint64_t units =
            (pc_.sound.pitUntilIdle() + pitClocksPerUnit - 1) / pitClocksPerUnit;
        moveClock(now_ + std::max<std::uint64_t>(units, 1));
    }
    moveClock(now_ + 1);
}

} // namespace glyph
