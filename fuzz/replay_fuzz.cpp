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

namespace {

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

bool replay(std::span<const std::uint8_t> bytes) {
    glyph::ParsedRecording parsed = glyph::parseRecording(bytes, glyph::CutRecord::endBefore);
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
    std::vector<std::uint8_t> mended(data, data + size);
    const std::uint32_t crc = crc32(mended.data(), size - 4);
    for (std::size_t i = 0; i < 4; ++i) mended[size - 4 + i] = std::uint8_t(crc >> (8 * i));
    replay(mended);
    return 0;
}
