// SPDX-License-Identifier: MIT
// Any bytes as a recording given to --replay, played through the whole game
// on the headless front end: the replay ends, at the recorded end, where the
// file does or where the game goes its own way, and never hangs, however
// late the times the file names.
//
// As in the recording target, a refused file is tried again with the check
// sum its bytes need, so that mutations get past it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bounded_game.h"
#include "check_sum.h"

namespace {

bool replay(std::span<const std::uint8_t> bytes) {
    glyph::CheckedRecording parsed = glyph::checkRecording(
        std::vector<std::uint8_t>(bytes.begin(), bytes.end()), glyph::CutRecord::endBefore);
    if (!parsed.recording) return false;
    glyph::Pc pc;
    glyph::HeadlessHost headless(pc, glyph::HeadlessConfig{});
    glyph::fuzz::BoundedHost bounded(headless);
    glyph::KeyReplayer replayer(pc, bounded, std::move(*parsed.recording));
    pc.host = &replayer.host();
    pc.keySource = &replayer;
    glyph::fuzz::playBounded(pc, &replayer);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (replay(std::span(data, size)) || size < 4) return 0;
    replay(glyph::fuzz::withCheckSumMended(std::span(data, size)));
    return 0;
}
