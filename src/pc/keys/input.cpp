// SPDX-License-Identifier: MIT
// The game's side of the keyboard: key reads with and without waiting.
#include "pc/keys/input.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pc/pc.h"

namespace glyph {

namespace {

std::string_view opName(KeySource::Op op) {
    switch (op) {
    case KeySource::Op::poll:
        return "poll";
    case KeySource::Op::wait:
        return "wait";
    case KeySource::Op::line:
        return "line";
    }
    return "?";
}

} // namespace

std::string readKey(Pc& pc, KeySource::Op op) {
    std::string key;
    std::optional<KeySource::Supplied> supplied;
    if (pc.keySource) supplied = pc.keySource->supply(op);
    if (supplied) {
        // A replay takes no key from a close: a close ends it at once.
        if (pc.close.pending) throw ProgramExit{0};
        const std::string closeKey = std::exchange(pc.close.key, std::string());
        while (pc.host->now() < supplied->time) pc.host->waitUntil(supplied->time, false);
        pc.close.key = closeKey;
        key = std::move(supplied->key);
    } else if (op == KeySource::Op::poll) {
        key = pc.keyboard.take();
    } else {
        while (!pc.keyboard.hasKey() && !pc.close.pending) {
            if (pc.recordNotice.due()) {
                pc.recordNotice.pending = false;
                pc.recordNotice.take();
                continue;
            }
            pc.host->waitUntil(noDeadline, true);
        }
        // A close marked by the front end comes before the keys typed ahead.
        key = pc.close.pending ? pc.close.key : pc.keyboard.take();
        pc.close.pending = false;
    }
    if (pc.trace && !key.empty()) {
        const std::string name = keyName(key);
        pc.trace->event("key", tickCount(pc),
                        {{"op", opName(op)}, {"key", std::string_view(name)}});
    }
    if (pc.keySource) pc.keySource->observe(op, key);
    return key;
}

std::string waitKey(Pc& pc) {
    // A key without a character gives its 0 alone; the scan code is dropped.
    return readKey(pc, KeySource::Op::wait).substr(0, 1);
}

std::string pollKey(Pc& pc) {
    return readKey(pc, KeySource::Op::poll);
}

void discardTypeAhead(Pc& pc) {
    pc.keyboard.discardTypeAhead();
}

bool pressKey(Pc& pc, const std::string& key, bool ctrlBreak) {
    if (ctrlBreak) silenceForBreak(pc);
    return pc.keyboard.press(key);
}

void silenceForBreak(Pc& pc) {
    pc.sound.stopAll();
}

} // namespace glyph
