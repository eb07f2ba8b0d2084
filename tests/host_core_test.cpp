// SPDX-License-Identifier: MIT
// The host core's game clock over a platform whose clock the test moves: work
// between two waits takes no game time, and a wait that ends late reads as
// ended at its deadline, so a busy machine plays the ticks of a headless run.
#include "host/host_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "pc/pc.h"

namespace glyph::test {
namespace {

// A platform whose clock moves only when it sleeps, or when the test says
// that the game's work took time.
struct StepPlatform final : HostPlatform {
    std::uint64_t time = 0;
    void attach(HostCore&) override {}
    std::uint64_t clock() override { return time; }
    void stopClock(bool) override {}
    void pumpEvents() override {}
    void sleepUntil(std::uint64_t wake, std::uint64_t, bool) override {
        time = std::max(time, wake);
    }
    void sleepPaused() override {}
    bool present(const Screen&) override { return true; }
    bool playSound(std::uint64_t) override { return true; }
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

} // namespace
} // namespace glyph::test
