// SPDX-License-Identifier: MIT
// The speaker's sound as a WAV file: mono, 16-bit PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/safe_write.h"

namespace glyph {

// The most sound bytes a WAV file holds: its sizes are 32-bit, the RIFF one
// counting 36 bytes of header besides (about 12.4 hours at 48,000 Hz).
constexpr std::uint64_t wavLargestData = 0xFFFFFFFFu - 36 - 1;

// A WAV file written as the sound comes, so that a run of any length needs no
// more memory than a few samples; its sizes are filled in when it is
// finished. Written whole or not at all, like every file of ours.
class WavWriter {
  public:
    WavWriter(const std::filesystem::path& file, int sampleRate,
              std::uint64_t largestData = wavLargestData);

    // Past the largest size the file is given up (finish() fails).
    void append(const std::int16_t* samples, std::size_t count);
    bool finish();

    bool failed() const { return out_.failed(); }
    const std::string& error() const { return out_.error(); }

  private:
    bool writeHeader(std::uint64_t dataBytes, bool rewrite);

    SafeWrite out_;
    std::uint32_t sampleRate_;
    std::uint64_t largestData_;
    std::uint64_t dataBytes_ = 0;
    std::vector<char> bytes_; // little-endian samples on their way out
};

bool writeWav(const char* path, const std::vector<std::int16_t>& samples, int sampleRate);

} // namespace glyph
