// SPDX-License-Identifier: MIT
// The session: a game from start to end on a front end, with its logs, and
// what every game that ended reached.
#include "host/session.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "game/base/rules_version.h"
#include "game_fixture.h"
#include "program_run.h"
#include "replay/key_recorder.h"
#include "replay/key_replayer.h"

namespace glyph::test {
namespace {

// Game 1: a block, the top block, then jumps up off the pyramid until the
// lives are gone; the record is beaten and ANN types her name; Y starts
// game 2, which ends the same way, and N ends the program.
std::string twoGames() {
    std::string k = "0 C\n1 1\n3 Y\n5 SPACE\n6 DOWN\n";
    for (int t = 7; t <= 300; ++t) k += std::to_string(t) + " UP\n";
    k += "401 Y\n403 \"ANN\" ENTER\n";
    for (int t = 405; t <= 700; ++t) k += std::to_string(t) + " UP\n";
    return k + "800 N\n";
}

struct SessionRig {
    SessionRig(const std::string& keys, const std::filesystem::path& dataDir)
        : host(pc, headlessConfig(keys)) {
        settings.assetsDir = GLYPH_TEST_ASSETS;
        settings.dataDir = dataDir;
        settings.legacyScoreDir.clear();
    }
    Pc pc;
    HeadlessHost host;
    GameSettings settings;
    std::ostringstream traceText;
    Trace trace{traceText};
};

TEST(SessionTest, TellsEveryGameThatEndedAndEndsTheLogs) {
    const std::filesystem::path dir = scratchDir();
    SessionRig rig(twoGames(), dir);
    const SessionEnd end = runSession(rig.pc, rig.host, rig.settings, {.trace = &rig.trace});
    EXPECT_EQ(end.status, 0);
    EXPECT_TRUE(end.byItself);
    EXPECT_TRUE(end.mismatch.empty());
    ASSERT_EQ(end.games.size(), 2u);
    EXPECT_EQ(end.games[0].score, 200);
    EXPECT_EQ(end.games[0].skill, 1);
    EXPECT_EQ(end.games[0].level, 1);
    EXPECT_EQ(end.games[1].score, 0);
    EXPECT_GT(end.games[0].passes, 0u);
    EXPECT_GT(end.games[1].passes, 0u);
    // Each game counts its own passes: together they are every pass traced.
    EXPECT_EQ(end.games[0].passes + end.games[1].passes,
              traceEvents(rig.traceText.str(), "pass").size());
    const std::vector<std::string> ends = traceEvents(rig.traceText.str(), "end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(rig.traceText.str().substr(rig.traceText.str().rfind("{\"ev\"")), ends[0] + "\n");
    EXPECT_TRUE(rig.pc.sound.idle()) << "the speaker is silent at the end";
}

TEST(SessionTest, AProgramExitEndsTheSessionWithItsStatusAndNoPlayOut) {
    // The script runs out of keys at the skill question.
    SessionRig rig("0 C\n", scratchDir());
    const SessionEnd end = runSession(rig.pc, rig.host, rig.settings, {.trace = &rig.trace});
    EXPECT_EQ(end.status, 0);
    EXPECT_FALSE(end.byItself);
    EXPECT_TRUE(end.games.empty());
    EXPECT_EQ(traceEvents(rig.traceText.str(), "end").size(), 1u);
}

TEST(SessionTest, AReplayGivesTheRecordedGamesAndStopsOneThatGoesItsOwnWay) {
    const std::filesystem::path dir = scratchDir();
    const std::filesystem::path file = dir / "two.rec";
    SessionEnd recorded;
    {
        SessionRig rig(twoGames(), dir / "recorded");
        KeyRecorder recorder(rig.pc, file, RecordingHeader{GLYPH_VERSION, 0, rulesVersion});
        recorded = runSession(rig.pc, rig.host, rig.settings, {.recorder = &recorder});
        ASSERT_FALSE(recorded.recordingFailed);
    }
    CheckedRecording parsed = loadRecording(file);
    ASSERT_TRUE(parsed.recording) << parsed.error;
    ASSERT_TRUE(parsed.recording->end);
    {
        SessionRig rig("", dir / "replayed");
        KeyReplayer replayer(rig.pc, rig.host, *parsed.recording);
        const SessionEnd replayed =
            runSession(rig.pc, rig.host, rig.settings, {.replayer = &replayer});
        EXPECT_EQ(replayed.status, 0) << replayed.mismatch;
        EXPECT_EQ(replayed.games, recorded.games);
    }
    {
        // Given a skill, the game never asks the question the recording answers.
        SessionRig rig("", dir / "skill");
        rig.settings.skillAnswer = 2;
        KeyReplayer replayer(rig.pc, rig.host, *parsed.recording);
        const SessionEnd replayed =
            runSession(rig.pc, rig.host, rig.settings, {.replayer = &replayer});
        EXPECT_EQ(replayed.status, replayMismatchStatus);
        EXPECT_FALSE(replayed.mismatch.empty());
        EXPECT_FALSE(replayed.byItself);
    }
}

} // namespace
} // namespace glyph::test
