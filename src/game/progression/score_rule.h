// SPDX-License-Identifier: MIT
// Which record stays when two running copies of the game both made one: the
// higher. A score that does not beat the record saved meanwhile leaves it.
#pragma once

#include "game/progression/score_text.h"

namespace glyph {

inline bool beatsSavedRecord(float score, const ScoreRecord& saved) {
    return score > saved.score;
}

} // namespace glyph
