// SPDX-License-Identifier: MIT
#include "files/wav_file.h"

#include <fstream>

namespace glyph {

// Writes a 44-byte header and then the samples, low byte first whatever the machine's own order. A
// null path, a rate below 1 or data too long for the 32-bit size fields returns false before the
// file is opened, so an existing file keeps its contents.
bool writeWav(const char* path, const std::vector<std::int16_t>& samples, int sampleRate) {
    constexpr std::uint64_t headerBytes = 44;
    const std::uint64_t dataBytes = std::uint64_t(samples.size()) * 2;
    if (!path || sampleRate <= 0 || dataBytes + headerBytes - 8 > 0xFFFFFFFFu) return false;
    std::ofstream file(path, std::ios::binary);
    if (!file) return false;
    auto put16 = [&file](std::uint32_t v) {
        const char bytes[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
        file.write(bytes, 2);
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    file.write("RIFF", 4);
    // Counts what follows this field: 3 samples give 6 + 44 - 8 = 42.
    put32(std::uint32_t(dataBytes + headerBytes - 8));
    file.write("WAVEfmt ", 8);
    put32(16);                            // fmt chunk size
    put16(1);                             // PCM
    put16(1);                             // mono
    put32(std::uint32_t(sampleRate));     // samples a second
    put32(std::uint32_t(sampleRate) * 2); // bytes a second
    put16(2);                             // bytes a sample frame
    put16(16);                            // bits a sample
    file.write("data", 4);
    put32(std::uint32_t(dataBytes));
    for (std::int16_t s : samples) put16(std::uint16_t(s));
    // A failed stream stays failed, so this one result covers the earlier writes too.
    return bool(file.flush());
}

} // namespace glyph
