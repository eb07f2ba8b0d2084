// SPDX-License-Identifier: MIT
// SCORE.DAT: the record and its holder's name, one text line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glyph {

struct Game;

constexpr const char* scoreFileName = "SCORE.DAT";
// Beside SCORE.DAT: the file every save locks, so that two running copies of
// the game save one after the other. It is never removed.
constexpr const char* scoreLockName = "SCORE.DAT.lock";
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

// Sets highScore and highScoreName from the data folder's SCORE.DAT (or, when
// it has none yet, the old one in the current directory).
void loadScoreFile(Game& game);
// Writes score and highScoreName as the record, under the lock. When the file
// meanwhile holds a record that the score does not beat (another copy of the
// game saved it), that record stays and becomes highScore and highScoreName.
// The new file replaces the old one in one step, keeping its mode; a failed
// write leaves the old file as it was. False when the record could not be written.
//
// For a test of two running copies: with GLYPH_HOLD_SAVE=FILE in its
// environment, a save first creates FILE.held, then waits (a minute at most)
// until FILE exists.
bool saveScoreFile(Game& game);
// Whether a file name is one that a save writes first, beside SCORE.DAT,
// before it takes SCORE.DAT's place: "SCORE.DAT.tmp-" and up to 16 letters
// or digits. A later save removes such files that killed saves left behind.
bool isScoreTempName(std::string_view fileName);

// The three system calls of a save, as the game makes them. A test swaps them
// to play a write-protected folder, a full disk or a failed rename, which
// cannot be made for real when the tests run as root; the game never changes them.
struct ScoreFileCalls {
    int (*open)(const char* path, int flags, unsigned mode);
    long (*write)(int fd, const void* data, std::size_t size);
    int (*rename)(const char* from, const char* to);
};
ScoreFileCalls& scoreFileCalls();

} // namespace glyph
