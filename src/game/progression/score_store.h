// SPDX-License-Identifier: MIT
// SCORE.DAT in the data folder: read at the start, written at a new record
// under the lock that two running copies of the game share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glyph {

struct Game;
struct GameSettings;

constexpr const char* scoreFileName = "SCORE.DAT";
// Beside SCORE.DAT: the file every save locks, so that two running copies of
// the game save one after the other. It is never removed.
constexpr const char* scoreLockName = "SCORE.DAT.lock";

// Sets highScore and highScoreName from the data folder's SCORE.DAT (or, when
// it has none yet, the old one in the current directory).
void loadScoreFile(Game& game);

// The bytes loadScoreFile would read now (empty: no record), for a front end
// that keeps them as its session's start (GameSettings::scoreFileAtStart).
std::vector<std::uint8_t> scoreFileBytes(const GameSettings& settings);

// Reads SCORE.DAT again, as loadScoreFile does, while the record is on view:
// a record higher than highScore (another copy of the game stored it
// meanwhile) becomes highScore and highScoreName. True when it did.
bool takeNewerRecord(Game& game);

// Writes score and highScoreName as the record, under the lock (waiting for
// another copy's save, and saying so after a second). When the file
// meanwhile holds a record that the score does not beat, that record stays
// and becomes highScore and highScoreName. A SCORE.DAT that exists is
// replaced only when it could be read. The new file replaces the old one in
// one step, keeping its mode; a failed write leaves the old file as it was.
// A record that is not saved is told on stderr in one line, with the file
// and the reason; the result is also left in game.recordSave.
bool saveScoreFile(Game& game);

} // namespace glyph
