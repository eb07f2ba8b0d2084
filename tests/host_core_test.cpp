// SPDX-License-Identifier: MIT
// The host core's game clock over a platform whose clock the test moves: work
// between two waits takes no game time, and a wait that ends late reads as
// ended at its deadline, so a busy machine plays the ticks of a headless run.
// A key wait ends early for a record the game watches.
#include "host/host_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "game/base/rules_version.h"
#include "game_fixture.h"
#include "host/session.h"
#include "pc/pc.h"
#include "pc/trace.h"
#include "program_run.h"
#include "replay/key_recorder.h"
#include "replay/key_replayer.h"

namespace glyph::test {
namespace {

// A platform whose clock moves only when it sleeps, or when the test says
// that the game's work took time. With `storesRecord`, another page stores a
// record at every turn of a wait; a pause is lifted at its first sleep.
struct StepPlatform final : HostPlatform {
    std::uint64_t time = 0;
    std::uint64_t wakesLate = 0; // units by which every sleep overshoots
    Pc* storesRecord = nullptr;
    HostCore* core = nullptr;
    bool sleptPaused = false;
    void attach(HostCore& c) override { core = &c; }
    std::uint64_t clock() override { return time; }
    void stopClock(bool) override {}
    void pumpEvents() override {
        if (storesRecord) storesRecord->recordNotice.pending = true;
    }
    void sleepUntil(std::uint64_t wake, std::uint64_t, bool) override {
        time = std::max(time, wake + wakesLate);
    }
    void sleepPaused() override {
        sleptPaused = true;
        core->setPaused(pauseKey, false);
    }
    bool present(const Screen&) override { return true; }
    bool playSound(std::uint64_t) override { return false; }
    void pauseSound(bool) override {}
};

struct CoreRig {
    CoreRig() {
        auto owned = std::make_unique<StepPlatform>();
        platform = owned.get();
        core = std::make_unique<HostCore>(pc, std::move(owned));
    }
    Pc pc;
    StepPlatform* platform = nullptr;
    std::unique_ptr<HostCore> core;
};

TEST(HostCoreClockTest, WorkBetweenWaitsTakesNoGameTime) {
    CoreRig rig;
    rig.core->waitUntil(64, false);
    EXPECT_EQ(rig.core->now(), 64u);
    rig.platform->time += 40; // drawing a board on a slow machine
    EXPECT_EQ(rig.core->now(), 64u);
}

// Each step: the work before a wait (platform units), the wait's deadline,
// then what now() says after it and where the platform's clock is.
struct Step {
    std::uint64_t work, deadline, now, platformAfter;
};
struct LateCase {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const LateCase& c, std::ostream* out) {
    *out << c.name;
}

class HostCoreLateTest : public testing::TestWithParam<LateCase> {};

TEST_P(HostCoreLateTest, ALateWaitEndsAtItsDeadline) {
    CoreRig rig;
    for (const Step& step : GetParam().steps) {
        rig.platform->time += step.work;
        rig.core->waitUntil(step.deadline, false);
        EXPECT_EQ(rig.core->now(), step.now) << "deadline " << step.deadline;
        EXPECT_EQ(rig.platform->time, step.platformAfter) << "deadline " << step.deadline;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostCoreLateTest,
    testing::Values(
        // On time: each wait sleeps to its deadline.
        LateCase{"OnTime", {{0, 64, 64, 64}, {10, 128, 128, 128}}},
        // 18 units late: the next wait is that much shorter, and the game is
        // back in step with the clock.
        LateCase{"LessThanATickLateIsMadeUp",
                 {{0, 64, 64, 64}, {50, 96, 96, 114}, {0, 128, 128, 128}}},
        // 68 units late: one tick is made up at once, the rest is given up,
        // as a stall is, and the waits after it keep their length.
        LateCase{"MoreThanATickLateIsGivenUpBeyondOneTick",
                 {{0, 64, 64, 64}, {100, 96, 96, 164}, {0, 128, 128, 164}, {0, 160, 160, 196}}}),
    [](const auto& test) { return std::string(test.param.name); });

// A machine that wakes the window 40 units (about 70 ms) late from every
// sleep still replays a recording to its end, with the recorded ticks: late
// wakes once pushed the game's waits past the recorded end.
TEST(HostCoreReplayTest, AMachineThatWakesLatePlaysTheRecordedTicks) {
    const std::filesystem::path dir = scratchDir();
    const std::filesystem::path file = dir / "game.rec";
    // Off the top at once, board after board, then no second game.
    std::string keys = "0 C\n1 1\n3 N\n";
    for (int t = 5; t <= 300; ++t) keys += std::to_string(t) + " UP\n";
    keys += "401 N\n";
    GameSettings settings;
    settings.assetsDir = GLYPH_TEST_ASSETS;
    settings.legacyScoreDir.clear();

    std::ostringstream recordedTrace;
    {
        Pc pc;
        HeadlessHost host(pc, headlessConfig(keys));
        Trace trace(recordedTrace);
        KeyRecorder recorder(pc, file, RecordingHeader{GLYPH_VERSION, 0, rulesVersion});
        settings.dataDir = dir / "recorded";
        ASSERT_EQ(runSession(pc, host, settings, {.trace = &trace, .recorder = &recorder}).status,
                  0);
    }
    CheckedRecording parsed = loadRecording(file);
    ASSERT_TRUE(parsed.recording) << parsed.error;

    CoreRig rig;
    rig.platform->wakesLate = 40;
    std::ostringstream replayedTrace;
    Trace trace(replayedTrace);
    KeyReplayer replayer(rig.pc, *rig.core, *parsed.recording);
    settings.dataDir = dir / "replayed";
    const SessionEnd end =
        runSession(rig.pc, *rig.core, settings, {.trace = &trace, .replayer = &replayer});
    EXPECT_EQ(end.status, 0) << end.mismatch;
    ASSERT_EQ(traceEvents(recordedTrace.str(), "gameover").size(), 1u);
    // The first line that differs, rather than two whole traces.
    std::istringstream recorded(recordedTrace.str()), replayed(replayedTrace.str());
    int lineNumber = 1;
    for (std::string a, b; std::getline(recorded, a);) {
        std::getline(replayed, b);
        ASSERT_EQ(b, a) << "trace line " << lineNumber;
        ++lineNumber;
    }
    EXPECT_TRUE(replayed.peek() == EOF) << "the replay traced more";
}

struct NoticeCase {
    const char* name;
    bool watched; // the game watches the record (pc.recordNotice.take)
    bool paused;
    std::uint64_t deadline;
    bool endsAtOnce;
};

void PrintTo(const NoticeCase& c, std::ostream* out) {
    *out << c.name;
}

class HostCoreNoticeTest : public testing::TestWithParam<NoticeCase> {};

// Only a key wait in which the game watches the record ends for it, at once,
// paused or not; any other wait runs to its end as it would.
TEST_P(HostCoreNoticeTest, AKeyWaitEndsForARecordTheGameWatches) {
    const NoticeCase& c = GetParam();
    Pc pc;
    auto owned = std::make_unique<StepPlatform>();
    StepPlatform& platform = *owned;
    platform.storesRecord = &pc;
    HostCore core(pc, std::move(owned));
    if (c.watched) pc.recordNotice.take = [] {};
    if (c.paused) core.setPaused(pauseKey, true);
    core.waitUntil(c.deadline, true);
    EXPECT_EQ(platform.time == 0 && !platform.sleptPaused, c.endsAtOnce)
        << "clock " << platform.time << ", slept paused " << platform.sleptPaused;
    EXPECT_TRUE(pc.recordNotice.pending) << "left for the game to take";
}

INSTANTIATE_TEST_SUITE_P(Cases, HostCoreNoticeTest,
                         testing::Values(NoticeCase{"KeyWait", true, false, noDeadline, true},
                                         NoticeCase{"KeyWaitPaused", true, true, noDeadline, true},
                                         NoticeCase{"KeyWaitNotWatched", false, false, noDeadline,
                                                    false},
                                         NoticeCase{"FrameWait", true, false, 64, false}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace glyph::test
