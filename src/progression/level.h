// The completed level and the table of what each level brings.
#pragma once

#include "core/outcome.h"

namespace glyph {

struct Game;
struct GameState;

// Pays the bonus, moves to the next level and sets its board up; returns Phase::play.
Phase completeLevel(Game& game);
// Writes the level table's row for `level` into the state (levels above 9 use the last row).
void applyLevelParams(GameState& state, float level);

constexpr const char* levelTune =
    "MB T120MSl8 O0 L8 F G L4G+ G F L8 F G G+ L16O1C P16L16O0GL16G+ P16L8 F";

} // namespace glyph
