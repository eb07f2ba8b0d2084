// SPDX-License-Identifier: MIT
// Any music text with any value for "=": the first four bytes of the input are
// the value (a single-precision number as the PC stores it, NaN and infinity
// included), the rest is the text. Played twice, the second time with the
// settings the first left, as the game's tunes follow one another.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "pc/sound/music.h"

namespace {

constexpr int highestFrequency = 7902; // B of the top octave

void checkTone(glyph::ToneEntry tone) {
    if (tone.units < 1 || tone.units > 65535) std::abort();
    if (tone.frequency < 0 || tone.frequency > highestFrequency) std::abort();
}

void checkState(const glyph::MusicState& s) {
    if (s.octave < 0 || s.octave > 6 || s.length < 1 || s.length > 64 || s.tempo < 32 ||
        s.tempo > 255)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    float value = 0;
    const std::size_t valueBytes = size < sizeof value ? size : sizeof value;
    std::memcpy(&value, data, valueBytes);
    const std::string_view text(reinterpret_cast<const char*>(data) + valueBytes,
                                size - valueBytes);

    // Texts for "X" to play: plain ones, one that plays itself, and two that
    // play each other, so that the nesting limit is reached.
    static const glyph::MusicLibrary library{
        {"TUNE", "T120 L8 O2 CDEFGAB"}, {"SELF", "C XSELF;"}, {"PING", "D XPONG;"},
        {"PONG", "E XPING;"},           {"VALUE", "O= C"},    {"EMPTY", ""},
    };
    glyph::MusicState state;
    for (int pass = 0; pass < 2; ++pass) {
        glyph::interpretMusic(text, value, state, checkTone, &library);
        checkState(state);
    }
    glyph::MusicState fresh;
    glyph::interpretMusic(text, value, fresh, checkTone, nullptr);
    checkState(fresh);
    return 0;
}
