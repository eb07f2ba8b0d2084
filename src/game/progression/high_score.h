// SPDX-License-Identifier: MIT
// The new-high-score screen: nested boxes, the holder's name, the record
// written, and the celebration.
#pragma once

namespace glyph {

struct Game;

void newHighScoreScreen(Game& game);

} // namespace glyph
