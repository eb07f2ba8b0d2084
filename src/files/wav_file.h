// SPDX-License-Identifier: MIT
// The speaker's sound as a WAV file: mono, 16-bit PCM.
#pragma once

#include <cstdint>
#include <vector>

namespace glyph {

bool writeWav(const char* path, const std::vector<std::int16_t>& samples, int sampleRate);

} // namespace glyph
