// The new-high-score screen: nested boxes, the holder's name, the record
// written, and the celebration.
#pragma once

namespace glyph {

struct Game;

void newHighScoreScreen(Game& game);

constexpr const char* highScoreTune = "MB T250MS O2 L4 CC O0 L8GP8L8G O1L8CP8CP8C O0 L8GP8L8GP8";

} // namespace glyph
