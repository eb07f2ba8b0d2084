#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_clock.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl/sdl_keys.h"

namespace glyph {
namespace {

constexpr std::uint64_t nanosecondCounter = 1'000'000'000; // Linux
constexpr std::uint64_t pitRateCounter = pitClockHz;

TEST(SdlClock, ConvertsCounterToUnitsExactly) {
    struct Case {
        std::uint64_t ticks, frequency, units;
    };
    const std::vector<Case> cases = {
        {0, nanosecondCounter, 0},
        {pitClocksPerUnit - 1, pitRateCounter, 0},
        {pitClocksPerUnit, pitRateCounter, 1},
        {nanosecondCounter, nanosecondCounter, 582}, // 582.6 units in a second
        // A year on a nanosecond counter: the product needs more than 64 bits.
        {31'536'000'000'000'000, nanosecondCounter, 18'373'107'656},
        {std::numeric_limits<std::uint64_t>::max(), 1, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unitsFromCounter(c.ticks, c.frequency), c.units)
            << c.ticks << " at " << c.frequency;
}

TEST(SdlClock, DeadlineCounterIsTheFirstCountReachingIt) {
    for (const std::uint64_t frequency : {nanosecondCounter, std::uint64_t(10'000'000)}) {
        for (const std::uint64_t units : {std::uint64_t(1), std::uint64_t(32), std::uint64_t(12345),
                                          std::uint64_t(18'373'107'656)}) {
            const std::uint64_t count = counterFromUnits(units, frequency);
            EXPECT_EQ(unitsFromCounter(count, frequency), units) << units;
            EXPECT_EQ(unitsFromCounter(count - 1, frequency), units - 1) << units;
        }
    }
    EXPECT_EQ(counterFromUnits(noDeadline, nanosecondCounter),
              std::numeric_limits<std::uint64_t>::max());
}

// The real host on SDL's window-less video driver and without a sound device.
class SdlHostTest : public ::testing::Test {
  protected:
    SdlHostTest() {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "no-such-device", SDL_HINT_OVERRIDE);
        host = makeSdlHost(pc, WindowConfig{});
        pc.host = host.get();
        pc.keyboard.setKeyboardToggles();
    }

    static void pushKey(Uint32 type, SDL_Scancode scancode, Uint8 repeat = 0) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.scancode = scancode;
        SDL_PushEvent(&event);
    }
    static void pushWindowEvent(Uint8 what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        SDL_PushEvent(&event);
    }

    Platform pc;
    std::unique_ptr<Host> host;
};

TEST_F(SdlHostTest, ClosingTheWindowEndsTheProgram) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    try {
        host->waitUntil(noDeadline, true);
        FAIL() << "the wait went on";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, 0);
    }
}

TEST_F(SdlHostTest, FrameWaitsNeverEndEarly) {
    for (int i = 0; i < 5; ++i) {
        const std::uint64_t deadline = host->now() + 3;
        host->waitUntil(deadline, false);
        EXPECT_GE(host->now(), deadline);
    }
}

TEST_F(SdlHostTest, KeyWaitEndsOnAKeyAndHostRepeatsAreIgnored) {
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_A, 1); // SDL's own repeat
    host->waitUntil(host->now() + 5, true);
    EXPECT_FALSE(pc.keyboard.hasKey());

    pushKey(SDL_KEYDOWN, SDL_SCANCODE_LEFT);
    pushKey(SDL_KEYUP, SDL_SCANCODE_LEFT);
    host->waitUntil(noDeadline, true);
    EXPECT_EQ(pc.keyboard.take(), extendedKey(scan::left));
}

TEST_F(SdlHostTest, HeldKeyRepeatsDuringAKeyWaitUntilFocusIsLost) {
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_I);
    host->waitUntil(noDeadline, true);
    EXPECT_EQ(pc.keyboard.take(), "I");
    host->waitUntil(host->now() + 2 * typematicDelayUnits, true);
    EXPECT_EQ(pc.keyboard.take(), "I");

    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    host->waitUntil(host->now() + 2 * typematicDelayUnits, true);
    EXPECT_FALSE(pc.keyboard.hasKey());
}

TEST_F(SdlHostTest, WithoutASoundDeviceTheQueuePlaysOutInRealTime) {
    const std::uint64_t start = host->now();
    pc.sound.push({440, 20});
    host->waitUntil(start + 5, false);
    // A loaded machine may wake the wait late; the tone is still sounding as
    // long as the clock has not passed its end.
    if (host->now() < start + 20) {
        EXPECT_FALSE(pc.sound.idle());
    }
    host->waitUntil(start + 21, false);
    EXPECT_TRUE(pc.sound.idle());
}

TEST_F(SdlHostTest, ShowsEveryDisplayMode) {
    pc.screen.setTextMode(40);
    pc.screen.printText("GLYPH-LEAPS", true);
    host->waitUntil(host->now() + 20, false);
    pc.screen.setGraphicsMode(true);
    pc.screen.fillBox(0, 0, 319, 199, 3);
    host->waitUntil(host->now() + 20, false);
    pc.screen.setTextMode(80);
    host->waitUntil(host->now() + 20, false);
    pushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
    host->waitUntil(host->now() + 20, false);
}

} // namespace
} // namespace glyph
