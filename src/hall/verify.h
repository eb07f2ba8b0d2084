// SPDX-License-Identifier: MIT
// Verification: a submitted recording is played again on a headless game
// with no outputs, and each game that ended in it is taken as the replay
// shows it. Nothing else in the submission says what was scored.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace glyph::hall {

// What one replay may cost.
struct VerifyLimits {
    std::uint64_t maxPasses = 4'000'000;       // main-loop passes over all its games
    std::chrono::milliseconds cpuTime{20'000}; // CPU time of the replaying thread
    // Records at the start tried for a recording that does not hold its own
    // (see below).
    int maxStartRecords = 16;
    // Games in one recording: each is a row and a line of the answer, and
    // thousands of games of a jump off the pyramid fit in a megabyte.
    std::size_t maxGames = 300;
};

struct VerifiedGame {
    float score = 0;
    int level = 0;
    int skill = 0;
    std::uint64_t passes = 0; // main-loop passes of this game
    // The game's identity, the same in any recording that holds it (a
    // session sent again once a later game ended, or a copy with its header
    // or its wait before the game changed): a digest of the reads from the
    // game's own start to its end, with their times from that start, and of
    // its outcome.
    std::string key;
};

struct Verification {
    std::vector<VerifiedGame> games; // in the order they ended
    std::string refusal;             // one line; empty when verified
    // SCORE.DAT's record when the recording was made: the one it holds, or,
    // in a recording of before, as far as the replay needs to know it: the
    // lowest record with which every new-record question of the recording
    // comes where it came.
    float startRecord = 0;
    std::uint64_t passes = 0; // over the whole replay
    std::uint32_t rulesVersion = 0;
    int replays = 0; // the recording was played through this often
};

// Plays the recording through. A recording that was never closed (sent
// while its session went on) is taken as far as it goes. `assetsDir` holds
// the shape files; `scratchDir`, an existing folder, gets a folder of its own
// for the replay's SCORE.DAT, removed again.
Verification verifyRecording(std::span<const std::uint8_t> bytes,
                             const std::filesystem::path& assetsDir,
                             const std::filesystem::path& scratchDir, const VerifyLimits& limits);

} // namespace glyph::hall
