// SPDX-License-Identifier: MIT
// SCORE.DAT's text: the record and its holder's name, one line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glyph {

constexpr std::size_t scoreFieldLimit = 255;

struct ScoreRecord {
    float score = 0;
    std::string name;
};

// Reads the record from a file's bytes by the reading rules; fields that are
// not there keep 0 and the empty text. Any bytes are safe.
ScoreRecord parseScoreFile(std::span<const std::uint8_t> bytes);
// The bytes of a file holding the record: score, comma, quoted name, CR LF, 0x1A.
std::vector<std::uint8_t> formatScoreFile(float score, std::string_view name);

} // namespace glyph
