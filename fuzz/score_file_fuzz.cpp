// SPDX-License-Identifier: MIT
// Any bytes as SCORE.DAT: the reader must take them all without reading past
// them, and what it reads must be a record the game can hold and write again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "game/progression/score_store.h"
#include "game/progression/score_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const glyph::ScoreRecord record = glyph::parseScoreFile(std::span(data, size));
    if (record.name.size() > glyph::scoreFieldLimit) std::abort();

    // The record as a save would write it reads back with the same name, up
    // to its first quote (a quote ends a quoted name).
    const std::vector<std::uint8_t> saved = glyph::formatScoreFile(record.score, record.name);
    const glyph::ScoreRecord again = glyph::parseScoreFile(saved);
    if (again.name != record.name.substr(0, record.name.find('"'))) std::abort();
    return 0;
}
