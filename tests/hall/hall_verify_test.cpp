// SPDX-License-Identifier: MIT
// The hall's verification: a recording gives the scores its replay shows,
// whatever its bytes claim.
#include <gtest/gtest.h>

#include "../../fuzz/check_sum.h"
#include "hall/verify.h"
#include "hall_fixture.h"

namespace glyph::hall::test {
namespace {

class VerifyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testScratch();
        twoGames_ = recordGame(dir_ / "two", twoGamesKeys());
    }

    static Verification verify(const std::vector<std::uint8_t>& bytes,
                               const VerifyLimits& limits = {}) {
        return verifyRecording(bytes, GLYPH_TEST_ASSETS, fs::path(GLYPH_TEST_OUTPUT) / "hall",
                               limits);
    }

    fs::path dir_;
    Recorded twoGames_;
};

TEST_F(VerifyTest, AKnownGameGivesItsScores) {
    ASSERT_EQ(twoGames_.status, 0);
    ASSERT_EQ(twoGames_.gameOverScores, (std::vector<std::string>{"200", "0"}));
    const Verification v = verify(twoGames_.bytes);
    ASSERT_EQ(v.refusal, "");
    ASSERT_EQ(v.games.size(), 2u);
    EXPECT_EQ(v.games[0].score, 200);
    EXPECT_EQ(v.games[1].score, 0);
    for (const VerifiedGame& game : v.games) {
        EXPECT_EQ(game.skill, 1);
        EXPECT_EQ(game.level, 1);
        EXPECT_GT(game.passes, 0u);
    }
    EXPECT_NE(v.games[0].key, v.games[1].key);
    EXPECT_EQ(v.startRecord, 0) << "it was played with no SCORE.DAT";
    EXPECT_EQ(v.replays, 1);
}

// Played beside a record the first game did not beat: the game asked for no
// name. The recording holds that record, and is replayed once from it; a
// recording of before, which does not, is replayed until a record fits.
TEST_F(VerifyTest, ARecordAtTheStartThatWasNotBeaten) {
    const Recorded played =
        recordGame(dir_ / "record", twoGamesKeys(), std::string("500,\"BOB\"\r\n\x1a"));
    ASSERT_EQ(played.gameOverScores, (std::vector<std::string>{"200", "0"}));
    const std::optional<Recording> parsed = parseRecording(played.bytes).recording;
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->header.startRecord, 500.0f);
    const std::vector<std::uint8_t> before =
        edited(played.bytes, [](Recording& r) { r.header.startRecord.reset(); });
    ASSERT_EQ(before[8], 2) << "the format without a start record";
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int replays;
        float lowest, highest; // what the start record may be
    } cases[] = {
        {"holding its start record", played.bytes, 1, 500, 500},
        {"a recording of before", before, 2, 200, 500},
    };
    for (const auto& c : cases) {
        const Verification v = verify(c.bytes);
        ASSERT_EQ(v.refusal, "") << c.what;
        ASSERT_EQ(v.games.size(), 2u) << c.what;
        EXPECT_EQ(v.games[0].score, 200) << c.what;
        EXPECT_EQ(v.replays, c.replays) << c.what;
        EXPECT_GE(v.startRecord, c.lowest) << c.what;
        EXPECT_LE(v.startRecord, c.highest) << c.what;
    }
    // The same games either way.
    EXPECT_EQ(verify(played.bytes).games[1].key, verify(before).games[1].key);
}

TEST_F(VerifyTest, RefusedRecordings) {
    std::vector<std::uint8_t> otherRules = twoGames_.bytes;
    otherRules[9] = 2; // the rules version follows "GLYPHKEY" and the format byte
    std::vector<std::uint8_t> flipped = twoGames_.bytes;
    flipped[flipped.size() / 2] ^= 0x40;
    std::vector<std::uint8_t> titleOnly;
    {
        titleOnly =
            recordGame(dir_ / "title", "0 C\n1 1\n3 Y\n5 SPACE\n", std::nullopt, "--until 20")
                .bytes;
    }
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"other rules", fuzz::withCheckSumMended(otherRules), "rules"},
        {"a byte changed", flipped, "damaged"},
        {"no bytes", {}, "damaged"},
        {"not a recording", {'h', 'e', 'l', 'l', 'o'}, "damaged"},
        {"no game ended", titleOnly, "no game ended"},
    };
    for (const auto& c : cases) {
        const Verification v = verify(c.bytes);
        EXPECT_TRUE(v.games.empty()) << c.what;
        EXPECT_NE(v.refusal.find(c.reason), std::string::npos) << c.what << ": " << v.refusal;
    }
}

// A key changed with the check sum mended to match: the hall either sees the
// game leave the recording or ranks what the changed keys really score,
// which is what the program's own replay of the same bytes shows.
TEST_F(VerifyTest, ChangedKeysAreRankedAtWhatTheyScore) {
    const fs::path dir = dir_ / "changed";
    fs::create_directories(dir);
    const std::vector<std::uint8_t>& bytes = twoGames_.bytes;
    int refused = 0, ranked = 0;
    // Up and down turned round in about 23 keys of the arrows (0 and a scan
    // code) over the recording.
    std::vector<std::size_t> arrows;
    for (std::size_t at = 2; at + 20 < bytes.size(); ++at)
        if (bytes[at - 2] == 2 && bytes[at - 1] == 0 && (bytes[at] == 'H' || bytes[at] == 'P'))
            arrows.push_back(at);
    ASSERT_GE(arrows.size(), 23u);
    for (std::size_t i = 0; i < arrows.size(); i += arrows.size() / 23) {
        const std::size_t at = arrows[i];
        std::vector<std::uint8_t> changed = bytes;
        changed[at] = changed[at] == 'H' ? 'P' : 'H'; // up or down
        changed = fuzz::withCheckSumMended(changed);
        const Verification v = verify(changed);
        const fs::path file = dir / ("changed-" + std::to_string(at) + ".rec");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(changed.data()), std::streamsize(changed.size()));
        const fs::path trace = dir / ("trace-" + std::to_string(at) + ".jsonl");
        const std::string command = std::string(GLYPH_PROGRAM) + " --headless --replay " +
                                    file.string() + " --trace " + trace.string() + " --data-dir " +
                                    (dir / ("data-" + std::to_string(at))).string() +
                                    " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        if (!v.refusal.empty()) {
            ++refused;
            continue;
        }
        ++ranked;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the program's replay left the recording at " << at;
        std::vector<float> traced;
        std::istringstream lines(readText(trace));
        for (std::string line; std::getline(lines, line);)
            if (line.find("\"ev\":\"gameover\"") != std::string::npos)
                traced.push_back(std::stof(line.substr(line.find("\"score\":") + 8)));
        ASSERT_EQ(v.games.size(), traced.size()) << at;
        for (std::size_t g = 0; g < traced.size(); ++g)
            EXPECT_EQ(v.games[g].score, traced[g]) << at;
    }
    EXPECT_GT(refused + ranked, 10);
    EXPECT_GT(ranked, 0) << "no change kept to the recording";
    EXPECT_GT(refused, 0) << "every change kept to the recording";
}

TEST_F(VerifyTest, OverTheBudget) {
    VerifyLimits few;
    few.maxPasses = 5;
    EXPECT_NE(verify(twoGames_.bytes, few).refusal.find("budget"), std::string::npos);
    VerifyLimits quick;
    quick.cpuTime = std::chrono::milliseconds(0);
    const Recorded longer = recordGame(dir_ / "long", longKeys(20'000));
    EXPECT_NE(verify(longer.bytes, quick).refusal.find("budget"), std::string::npos);

    // At most so many games: the two games pass two, not one.
    VerifyLimits games;
    games.maxGames = 2;
    EXPECT_EQ(verify(twoGames_.bytes, games).refusal, "");
    games.maxGames = 1;
    EXPECT_EQ(verify(twoGames_.bytes, games).refusal, "more than 1 games in one recording");
}

// A game is known by what its replay shows: a copy with its header or the
// time before the game changed is the same game, a changed key in play is not.
TEST_F(VerifyTest, AGameIsItsReplayNotItsBytes) {
    const Verification original = verify(twoGames_.bytes);
    ASSERT_EQ(original.refusal, "");
    ASSERT_EQ(original.games.size(), 2u);
    for (const SameGameEdit& edit : sameGameEdits(twoGames_.bytes)) {
        ASSERT_NE(edit.bytes, twoGames_.bytes) << edit.what;
        const Verification copy = verify(edit.bytes);
        ASSERT_EQ(copy.refusal, "") << edit.what;
        ASSERT_EQ(copy.games.size(), 2u) << edit.what;
        for (std::size_t g = 0; g < 2; ++g)
            EXPECT_EQ(copy.games[g].key, original.games[g].key) << edit.what << ", game " << g;
    }

    // Another game: the second game's first jump a tick later.
    std::string keys = twoGamesKeys();
    keys.erase(keys.find("\n405 UP\n"), 7);
    const Verification other = verify(recordGame(dir_ / "other", keys).bytes);
    ASSERT_EQ(other.refusal, "");
    ASSERT_EQ(other.games.size(), 2u);
    EXPECT_EQ(other.games[0].key, original.games[0].key) << "the first game is the same";
    EXPECT_NE(other.games[1].key, original.games[1].key);
}

// The window sends its session's recording after every game: the same game in
// a longer recording keeps its key, and a recording not closed yet counts
// the games that ended in it.
TEST_F(VerifyTest, ASessionSentAgainKeepsItsGames) {
    const Recorded longer = recordGame(dir_ / "session", longKeys(6'000));
    ASSERT_EQ(longer.status, 0);
    const Verification whole = verify(longer.bytes);
    ASSERT_EQ(whole.refusal, "");
    ASSERT_GE(whole.games.size(), 3u);
    ASSERT_EQ(whole.games.size(), longer.gameOverScores.size());
    for (std::size_t g = 0; g < whole.games.size(); ++g)
        EXPECT_EQ(whole.games[g].score, std::stof(longer.gameOverScores[g]));

    // Cut before the end record, in the middle: what ended by then.
    std::vector<std::uint8_t> cut(longer.bytes.begin(),
                                  longer.bytes.begin() + std::ptrdiff_t(longer.bytes.size() / 2));
    const Verification part = verify(cut);
    ASSERT_EQ(part.refusal, "");
    ASSERT_GE(part.games.size(), 1u);
    ASSERT_LT(part.games.size(), whole.games.size());
    for (std::size_t g = 0; g < part.games.size(); ++g) {
        EXPECT_EQ(part.games[g].key, whole.games[g].key) << g;
        EXPECT_EQ(part.games[g].score, whole.games[g].score) << g;
    }
}

} // namespace
} // namespace glyph::hall::test
