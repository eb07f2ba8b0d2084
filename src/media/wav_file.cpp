// SPDX-License-Identifier: MIT
#include "media/wav_file.h"

#include <algorithm>
#include <array>

namespace glyph {

namespace {

// Turns 16-bit mono samples into a WAV byte stream, piece by piece. The constructor puts out a
// header before any sound, append() converts samples through one reused buffer and counts their
// bytes, and finish() goes back to correct the header's sizes before it commits. That count is
// what finish() writes, so it has to come after the last append().
constexpr std::size_t headerBytes = 44;
constexpr std::size_t chunkSamples = 16384;

void put16(char* at, std::uint32_t v) {
    at[0] = char(v & 0xFF);
    at[1] = char((v >> 8) & 0xFF);
}

void put32(char* at, std::uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
}

} // namespace

// The limit is rounded down to an even number, as a sample takes two bytes: 101 becomes 100.
WavWriter::WavWriter(const std::filesystem::path& file, int sampleRate, std::uint64_t largestData)
    : out_(file), sampleRate_(std::uint32_t(std::max(sampleRate, 1))),
      largestData_(std::min(largestData, wavLargestData) & ~std::uint64_t(1)) {
    if (sampleRate <= 0) out_.abandon("no sample rate");
    // A file that cannot seek back (a pipe) says it is as long as a WAV file
    // can be, which players read as "until it ends".
    writeHeader(out_.canSeek() ? 0 : largestData_, false);
}

bool WavWriter::writeHeader(std::uint64_t dataBytes, bool rewrite) {
    std::array<char, headerBytes> h{};
    std::copy_n("RIFF", 4, h.data());
    // The RIFF size leaves out the file's first 8 bytes: 1,000 bytes of sound give 1,036.
    put32(h.data() + 4, std::uint32_t(dataBytes + headerBytes - 8));
    std::copy_n("WAVEfmt ", 8, h.data() + 8);
    put32(h.data() + 16, 16);              // fmt chunk size
    put16(h.data() + 20, 1);               // PCM
    put16(h.data() + 22, 1);               // mono
    put32(h.data() + 24, sampleRate_);     // samples a second
    put32(h.data() + 28, sampleRate_ * 2); // bytes a second
    put16(h.data() + 32, 2);               // bytes a sample frame
    put16(h.data() + 34, 16);              // bits a sample
    std::copy_n("data", 4, h.data() + 36);
    put32(h.data() + 40, std::uint32_t(dataBytes));
    return rewrite ? out_.writeAt(0, h.data(), h.size()) : out_.write(h.data(), h.size());
}

void WavWriter::append(const std::int16_t* samples, std::size_t count) {
    if (out_.failed() || count == 0) return;
    // dataBytes_ never passes largestData_, so the subtraction cannot wrap, and a piece that does
    // not fit is refused before any of it is written.
    if (std::uint64_t(count) * 2 > largestData_ - dataBytes_) {
        out_.abandon("the sound is longer than a WAV file can hold (4 GiB)");
        return;
    }
    dataBytes_ += std::uint64_t(count) * 2;
    while (count > 0) {
        const std::size_t n = std::min(count, chunkSamples);
        bytes_.resize(n * 2);
        // The low byte goes first on any machine: -2 is 0xFFFE and leaves as FE FF.
        for (std::size_t i = 0; i < n; ++i) put16(bytes_.data() + 2 * i, std::uint16_t(samples[i]));
        if (!out_.write(bytes_.data(), bytes_.size())) return;
        samples += n;
        count -= n;
    }
}

bool WavWriter::finish() {
    if (!out_.failed() && out_.canSeek()) writeHeader(dataBytes_, true);
    return out_.commit();
}

bool writeWav(const char* path, const std::vector<std::int16_t>& samples, int sampleRate) {
    if (!path) return false;
    WavWriter wav(path, sampleRate);
    wav.append(samples.data(), samples.size());
    return wav.finish();
}

} // namespace glyph
