// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "frontends/headless/headless_host.h"
#include "pc/pc.h"

namespace glyph {
namespace {

constexpr std::uint64_t tick = unitsPerTick;

struct HeadlessRun {
    explicit HeadlessRun(const std::string& keys, std::optional<std::uint64_t> untilTick = {},
                         bool keepAudio = false) {
        HeadlessConfig config;
        config.script = parseKeyScript(keys, "keys");
        config.untilTick = untilTick;
        if (keepAudio)
            config.soundOut = [this](std::span<const std::int16_t> samples) {
                audio.insert(audio.end(), samples.begin(), samples.end());
                return true;
            };
        host = std::make_unique<HeadlessHost>(pc, std::move(config));
        pc.host = host.get();
    }
    Pc pc;
    std::unique_ptr<HeadlessHost> host;
    std::vector<std::int16_t> audio; // what the host handed on
};

TEST(HeadlessHostTest, FrameWaitJumpsToItsDeadline) {
    HeadlessRun run("50 A\n");
    EXPECT_EQ(run.host->now(), 0u);
    run.host->waitUntil(100 * tick, false);
    EXPECT_EQ(run.host->now(), 100 * tick);
    EXPECT_TRUE(run.pc.keyboard.hasKey()); // delivered on the way, at its own time
    run.host->waitUntil(30 * tick, false); // a deadline passed already
    EXPECT_EQ(run.host->now(), 100 * tick);
}

TEST(HeadlessHostTest, WaitForTickReachesTheTickCount) {
    HeadlessRun run("");
    waitForTick(run.pc, 7);
    EXPECT_EQ(tickCount(run.pc), 7u);
    EXPECT_EQ(run.pc.now(), 7 * tick);
}

TEST(HeadlessHostTest, WaitThatAKeyMayEndStopsAtTheFirstScriptedKey) {
    const std::string shot = std::string(GLYPH_TEST_OUTPUT) + "/headless_host_shot.png";
    std::filesystem::create_directories(GLYPH_TEST_OUTPUT);
    std::filesystem::remove(shot);
    HeadlessRun run("30 shot:" + shot + "\n50 A\n60 B\n");
    run.host->waitUntil(100 * tick, true);
    EXPECT_EQ(run.host->now(), 50 * tick); // the screenshot alone did not end the wait
    EXPECT_TRUE(std::filesystem::exists(shot));
    EXPECT_EQ(run.pc.keyboard.take(), "A");
    EXPECT_FALSE(run.pc.keyboard.hasKey());
}

TEST(HeadlessHostTest, KeyWaitJumpsToTheNextScriptedKey) {
    HeadlessRun run("20 A\n+5\n+5 B C\n");
    run.host->waitUntil(noDeadline, true);
    EXPECT_EQ(run.host->now(), 20 * tick);
    run.host->waitUntil(noDeadline, true); // a key is waiting: no time passes
    EXPECT_EQ(run.host->now(), 20 * tick);
    run.pc.keyboard.take();
    run.host->waitUntil(noDeadline, true); // the empty line at 25 does not end it
    EXPECT_EQ(run.host->now(), 30 * tick);
    EXPECT_EQ(run.pc.keyboard.waiting(), 2u);
}

TEST(HeadlessHostTest, RunEndsWhenAKeyIsAwaitedAndNoneIsLeft) {
    HeadlessRun run("5 A\n");
    run.host->waitUntil(noDeadline, true);
    run.pc.keyboard.take();
    EXPECT_THROW(run.host->waitUntil(noDeadline, true), ProgramExit);
    EXPECT_THROW(HeadlessRun("").host->waitUntil(noDeadline, true), ProgramExit);
}

TEST(HeadlessHostTest, EndlessWaitWithoutKeysEndsTheRun) {
    HeadlessRun run("5 A\n");
    EXPECT_THROW(run.host->waitUntil(noDeadline, false), ProgramExit);
}

TEST(HeadlessHostTest, RunEndsAtTheEndTime) {
    HeadlessRun run("50 A\n", 40);
    run.host->waitUntil(40 * tick, false); // reaching the end time is allowed
    EXPECT_EQ(run.host->now(), 40 * tick);
    try {
        run.host->waitUntil(41 * tick, false);
        ADD_FAILURE() << "went past the end time";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, 0);
    }
    EXPECT_EQ(run.host->now(), 40 * tick);

    HeadlessRun keyWait("50 A\n", 40);
    EXPECT_THROW(keyWait.host->waitUntil(noDeadline, true), ProgramExit);
    EXPECT_EQ(keyWait.host->now(), 40 * tick);
    EXPECT_FALSE(keyWait.pc.keyboard.hasKey());
}

TEST(HeadlessHostTest, SoundPlaysOnTheVirtualClock) {
    HeadlessRun run("", {}, true);
    run.pc.sound.push({440, 64});
    run.host->waitUntil(63, false);
    EXPECT_FALSE(run.pc.sound.idle());
    run.host->waitUntil(64, false);
    EXPECT_TRUE(run.pc.sound.idle());
    EXPECT_FALSE(run.audio.empty());

    HeadlessRun silent("");
    silent.pc.sound.push({440, 64});
    silent.host->waitUntil(64, false);
    EXPECT_TRUE(silent.pc.sound.idle());
    EXPECT_TRUE(silent.audio.empty()); // no samples unless asked for
}

// A long wait hands the sound on a short stretch at a time, so that a WAV
// file of any length needs no more memory than a second of it.
TEST(HeadlessHostTest, SoundIsHandedOnInShortStretches) {
    Pc pc;
    HeadlessConfig config;
    config.script = parseKeyScript("20000 A\n", "keys");
    std::size_t total = 0;
    std::size_t longest = 0;
    config.soundOut = [&](std::span<const std::int16_t> samples) {
        total += samples.size();
        longest = std::max(longest, samples.size());
        return true;
    };
    HeadlessHost host(pc, std::move(config));
    pc.host = &host;
    pc.sound.push({440, 64});
    host.waitUntil(noDeadline, true);
    EXPECT_EQ(host.now(), 20000 * tick);
    EXPECT_EQ(total, std::size_t(20000 * 65536ull * 48000 / pitClockHz));
    EXPECT_LE(longest, std::size_t(48000));
}

// A file that gives up (full, or past the 4 GiB a WAV file holds) is handed
// no more sound, and none is made for it: the clock moves on without it.
TEST(HeadlessHostTest, NoSoundIsMadeOnceItsFileGivesUp) {
    Pc pc;
    HeadlessConfig config;
    config.script = parseKeyScript("20000 A\n", "keys");
    int stretches = 0;
    config.soundOut = [&](std::span<const std::int16_t>) { return ++stretches < 3; };
    HeadlessHost host(pc, std::move(config));
    pc.host = &host;
    pc.sound.push({440, 64});
    host.waitUntil(noDeadline, true);
    EXPECT_EQ(host.now(), 20000 * tick);
    EXPECT_EQ(stretches, 3);
}

// Played out, the clock moves on until the queue is empty, past the end
// time and without the script: the run is over.
TEST(HeadlessHostTest, PlayOutSoundsWhatIsQueued) {
    HeadlessRun run("5 A\n", 10, true);
    run.host->waitUntil(10 * tick, false);
    run.pc.sound.push({440, 100});
    run.pc.sound.push({0, 60});
    run.host->playOut();
    EXPECT_TRUE(run.pc.sound.idle());
    EXPECT_EQ(run.host->now(), 10 * tick + 160 + 1); // and a unit for the last edge's ring
    EXPECT_EQ(run.audio.size(),
              std::size_t((10 * tick + 161) * pitClocksPerUnit * 48000 / pitClockHz));
    run.host->playOut(); // nothing queued: nothing moves
    EXPECT_EQ(run.host->now(), 10 * tick + 161);
}

TEST(HeadlessHostTest, CtrlBreakSilencesTheSpeakerButCtrlCDoesNot) {
    for (const char* key : {"CTRL-BREAK", "CTRL-C"}) {
        HeadlessRun run(std::string("5 ") + key + "\n");
        run.pc.sound.push({440, std::uint32_t(100 * tick)});
        run.host->waitUntil(10 * tick, false);
        EXPECT_EQ(run.pc.sound.idle(), std::string(key) == "CTRL-BREAK") << key;
        EXPECT_EQ(run.pc.keyboard.take(), charKey(ctrlBreakChar)) << key;
    }
}

} // namespace
} // namespace glyph
