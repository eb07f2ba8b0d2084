// SPDX-License-Identifier: MIT
#include "frontends/headless/headless_host.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "files/png_file.h"
#include "pc/pc.h"

namespace glyph {

namespace {

std::uint64_t lineTime(const ScriptLine& line) {
    return line.tick * unitsPerTick;
}

void deliverLine(Pc& pc, const ScriptLine& line) {
    for (const ScriptItem& item : line.items) {
        if (!item.key.empty()) {
            pressKey(pc, item.key, item.breakKey); // lost when the type-ahead is full, as on the PC
        } else if (!writePng(item.shot, renderRgb(pc.screen))) {
            std::cerr << "cannot write the screenshot " << item.shot.string() << '\n';
        }
    }
}

} // namespace

HeadlessHost::HeadlessHost(Pc& pc, HeadlessConfig config)
    : pc_(pc), config_(std::move(config)), speaker_(pc.sound, config_.sampleRate) {}

void HeadlessHost::deliverDueLines() {
    const auto& lines = config_.script.lines;
    while (nextLine_ < lines.size() && lineTime(lines[nextLine_]) <= now_)
        deliverLine(pc_, lines[nextLine_++]);
}

// Moves the clock forward to `units`, playing the sound meanwhile and
// delivering each scripted line at its own time. Past the end time the run
// ends there instead.
void HeadlessHost::advanceTo(std::uint64_t units) {
    bool ending = false;
    if (config_.untilTick) {
        const std::uint64_t end = *config_.untilTick * unitsPerTick;
        if (units > end) {
            units = end;
            ending = true;
        }
    }
    const auto& lines = config_.script.lines;
    auto moveClock = [&](std::uint64_t to) {
        if (to <= now_) return;
        speaker_.renderUntil(to * pitClocksPerUnit, config_.keepAudio ? &audio_ : nullptr);
        now_ = to;
    };
    while (nextLine_ < lines.size() && lineTime(lines[nextLine_]) <= units) {
        moveClock(lineTime(lines[nextLine_]));
        deliverLine(pc_, lines[nextLine_++]);
    }
    moveClock(units);
    if (ending) throw ProgramExit{0};
}

void HeadlessHost::waitUntil(std::uint64_t deadline, bool wakeOnKey) {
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

} // namespace glyph
