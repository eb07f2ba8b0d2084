// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frontends/sdl/sdl_audio.h"
#include "frontends/sdl/sdl_clock.h"
#include "frontends/sdl/sdl_host.h"
#include "frontends/sdl/sdl_keys.h"
#include "frontends/sdl/sdl_screenshot.h"
#include "frontends/sdl/sdl_video.h"
#include "game/base/game.h"
#include "game/progression/score_store.h"
#include "game/progression/score_text.h"
#include "os/os.h"
#include "media/png_file.h"
#include "pc/pc.h"
#include "pc/trace.h"
#include "posix_only.h"
#include "window_pixels.h"

namespace glyph {
namespace {

using test::expectedWindow;
using test::windowPixels;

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

TEST(SdlClock, StandsStillWhilePausedAndGoesOnWhereItWas) {
    const std::uint64_t start = 5000;
    SdlClock clock(start, pitRateCounter); // one count a timer cycle: a unit is 2048 counts
    const auto at = [&](std::uint64_t cycles) { return start + cycles; };
    EXPECT_EQ(clock.unitsAt(at(10 * pitClocksPerUnit + 5)), 10u);
    EXPECT_EQ(clock.counterAt(12), at(12 * pitClocksPerUnit));

    clock.pause(at(11 * pitClocksPerUnit + 100));
    EXPECT_TRUE(clock.paused());
    EXPECT_EQ(clock.unitsAt(at(500 * pitClocksPerUnit)), 11u);
    EXPECT_EQ(clock.counterAt(12), std::numeric_limits<std::uint64_t>::max()); // never, paused
    clock.pause(at(600 * pitClocksPerUnit)); // already paused: the first moment counts

    // Resumed 989 units later, the clock is 100 cycles into unit 11 again.
    const std::uint64_t resumed = at(1000 * pitClocksPerUnit);
    clock.resume(resumed);
    EXPECT_FALSE(clock.paused());
    EXPECT_EQ(clock.unitsAt(resumed), 11u);
    EXPECT_EQ(clock.unitsAt(resumed + pitClocksPerUnit - 101), 11u);
    EXPECT_EQ(clock.unitsAt(resumed + pitClocksPerUnit - 100), 12u);
    EXPECT_EQ(clock.counterAt(12), resumed + pitClocksPerUnit - 100);
    clock.resume(resumed + 5 * pitClocksPerUnit); // not paused: nothing moves
    EXPECT_EQ(clock.unitsAt(resumed + 2 * pitClocksPerUnit - 100), 13u);
}

TEST(SdlClock, AStallIsNoTimeButASleepAskedForIs) {
    constexpr std::uint64_t frequency = pitClockHz;
    constexpr std::uint64_t unit = pitClocksPerUnit;
    constexpr std::uint64_t stall = 100 * unit;
    SdlClock clock(0, frequency);
    clock.look(10 * unit, stall);
    EXPECT_EQ(clock.unitsAt(10 * unit), 10u);
    // Stopped for 500 units between two looks: the time goes on where it was.
    clock.look(510 * unit, stall);
    EXPECT_EQ(clock.unitsAt(510 * unit), 10u);
    EXPECT_EQ(clock.unitsAt(520 * unit), 20u);
    // Less than the stall's length is time of the game's.
    clock.look(600 * unit, stall);
    EXPECT_EQ(clock.unitsAt(600 * unit), 100u);
    // A sleep asked for counts, however long; a stall within it only beyond its end.
    clock.sleepsUntil(2600 * unit);
    clock.look(2600 * unit, stall);
    EXPECT_EQ(clock.unitsAt(2600 * unit), 2100u);
    clock.sleepsUntil(2700 * unit);
    clock.look(3700 * unit, stall);
    EXPECT_EQ(clock.unitsAt(3700 * unit), 2200u);
    // Woken early, the rest of the sleep is no cover for a stall.
    clock.sleepsUntil(9000 * unit);
    clock.woke(3710 * unit);
    clock.look(4710 * unit, stall);
    EXPECT_EQ(clock.unitsAt(4710 * unit), 2210u);
    // Paused, nothing is taken for a stall; the pause itself stops the time.
    clock.pause(4710 * unit);
    clock.look(9000 * unit, stall);
    clock.resume(9000 * unit);
    clock.look(9000 * unit, stall);
    EXPECT_EQ(clock.unitsAt(9010 * unit), 2220u);
}

// The real host on SDL's window-less video driver and, unless a test asks
// for SDL's dummy one, without a sound device.
class SdlHostTest : public ::testing::Test {
  protected:
    explicit SdlHostTest(const char* audioDriver = "no-such-device") {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, audioDriver, SDL_HINT_OVERRIDE);
        host = makeSdlHost(pc, WindowSettings{});
        pc.host = host.get();
        pc.keyboard.setKeyboardToggles(KeyboardToggles{.capsLock = true});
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
    static void pushButton(Uint32 type, SDL_GameControllerButton button) {
        SDL_Event event{};
        event.type = type;
        event.cbutton.button = Uint8(button);
        event.cbutton.state = type == SDL_CONTROLLERBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&event);
    }
    // The window the host opened: the newest one.
    static SDL_Window* window() {
        SDL_Window* newest = nullptr;
        for (Uint32 id = 1; id < 1000; ++id)
            if (SDL_Window* window = SDL_GetWindowFromID(id)) newest = window;
        return newest;
    }
    static std::string title() {
        SDL_Window* newest = window();
        return newest ? SDL_GetWindowTitle(newest) : "";
    }

    Pc pc;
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

// While the game keeps a record unsaved it names the key a close stands for:
// the close box is that key, the window stays, and once the game names none
// the closed window ends the program at its next wait.
TEST_F(SdlHostTest, ACloseTheGameTakesAsAKeyEndsTheProgramOnceTheRecordIsKept) {
    pc.close.key = "N";
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_EQ(waitKey(pc), "N");
    pc.close.key = "\r";
    pc.keyboard.press("A"); // typed before the close: read first
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_EQ(readKey(pc, KeyOp::line), "A");
    EXPECT_EQ(readKey(pc, KeyOp::line), "\r");
    pc.close.key.clear();
    EXPECT_THROW(host->waitUntil(host->now() + 1, false), ProgramExit);
}

// Asked to end (SIGTERM, SIGINT, SIGHUP: SDL_QUIT), the program takes every
// key the game names at once and ends as soon as the record is kept.
TEST_F(SdlHostTest, AskedToEndTheRecordIsKeptAndTheProgramEnds) {
    pc.close.key = "N";
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(waitKey(pc), "N");
    pc.close.key = "\r";
    EXPECT_EQ(readKey(pc, KeyOp::line), "\r");
    pc.close.key.clear();
    EXPECT_THROW(host->waitUntil(noDeadline, true), ProgramExit);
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

    // Still held when the focus comes back, it counts as let go.
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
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

// Each display mode reaches the window whole, and again once the window has
// taken another size.
TEST_F(SdlHostTest, ShowsEveryDisplayMode) {
    const auto shows = [&](const char* what) {
        host->waitUntil(host->now() + 20, false); // past a display refresh
        const SDL_Surface* surface = SDL_GetWindowSurface(window());
        ASSERT_NE(surface, nullptr) << what;
        const std::vector<std::uint32_t> expected =
            expectedWindow(renderRgb(pc.screen), surface->w, surface->h);
        EXPECT_TRUE(windowPixels(window()) == expected) << what;
    };
    pc.screen.setTextMode(40);
    pc.screen.printText("GLYPH-LEAPS", true);
    shows("40-column text");
    pc.screen.setGraphicsMode(true);
    pc.screen.fillBox(0, 0, 319, 199, 3);
    pc.screen.fillBox(100, 50, 219, 149, 1);
    shows("graphics");
    pc.screen.setTextMode(80);
    pc.screen.printText("80 COLUMNS", true);
    shows("80-column text");
    SDL_SetWindowSize(window(), 1000, 701);
    pushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
    shows("80-column text in a resized window");
}

using Clock = std::chrono::steady_clock;
constexpr auto pauseLength = std::chrono::milliseconds(600); // about 350 units
// Plenty for a loaded machine to end a wait late, and far less than the pause.
constexpr std::uint64_t lateness = 150;

TEST_F(SdlHostTest, FocusLossStopsTheClockAndTheSoundUntilFocusReturns) {
    const std::uint64_t start = host->now();
    pc.sound.push({440, 80});
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    const Clock::time_point before = Clock::now();
    std::thread player([] {
        std::this_thread::sleep_for(pauseLength);
        pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    });
    host->waitUntil(start + 5, false);
    player.join();
    EXPECT_GE(Clock::now() - before, pauseLength);
    const std::uint64_t now = host->now();
    EXPECT_GE(now, start + 5);
    EXPECT_LT(now, start + lateness);
    // The tone of 80 units has not sounded out over the pause.
    if (now < start + 80) {
        EXPECT_FALSE(pc.sound.idle());
    }
    EXPECT_EQ(title(), "GLYPH-LEAPS");
}

TEST_F(SdlHostTest, PauseKeyTogglesAndKeysMeanwhileAreNotDelivered) {
    const std::uint64_t start = host->now();
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_PAUSE);
    pushKey(SDL_KEYUP, SDL_SCANCODE_PAUSE);
    const Clock::time_point before = Clock::now();
    std::thread player([] {
        std::this_thread::sleep_for(pauseLength / 2);
        pushKey(SDL_KEYDOWN, SDL_SCANCODE_X);
        pushKey(SDL_KEYUP, SDL_SCANCODE_X);
        pushButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A);
        // Focus coming back does not end a pause the player asked for.
        pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        std::this_thread::sleep_for(pauseLength / 2);
        pushKey(SDL_KEYDOWN, SDL_SCANCODE_PAUSE);
    });
    host->waitUntil(start + 5, false);
    player.join();
    EXPECT_GE(Clock::now() - before, pauseLength);
    EXPECT_LT(host->now(), start + lateness);
    EXPECT_FALSE(pc.keyboard.hasKey());

    // Ctrl+Pause is the game's Ctrl-Break, no pause.
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_LCTRL);
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_PAUSE);
    host->waitUntil(noDeadline, true);
    EXPECT_EQ(pc.keyboard.take(), charKey(ctrlBreakChar));
}

TEST_F(SdlHostTest, F1ShowsTheKeysAndPausesUntilF1OrEsc) {
    for (const SDL_Scancode back : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_F1}) {
        SCOPED_TRACE(SDL_GetScancodeName(back));
        const std::uint64_t start = host->now();
        pushKey(SDL_KEYDOWN, SDL_SCANCODE_F1);
        pushKey(SDL_KEYUP, SDL_SCANCODE_F1);
        const Clock::time_point before = Clock::now();
        std::thread player([back] {
            std::this_thread::sleep_for(pauseLength / 2);
            pushKey(SDL_KEYDOWN, SDL_SCANCODE_X);
            pushKey(SDL_KEYUP, SDL_SCANCODE_X);
            std::this_thread::sleep_for(pauseLength / 2);
            pushKey(SDL_KEYDOWN, back);
            pushKey(SDL_KEYUP, back);
        });
        host->waitUntil(start + 5, false);
        player.join();
        EXPECT_GE(Clock::now() - before, pauseLength);
        EXPECT_LT(host->now(), start + lateness);
        EXPECT_FALSE(pc.keyboard.hasKey()); // neither the X nor the keys' own keys
    }
    // Without the keys shown, Esc is the game's.
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    host->waitUntil(noDeadline, true);
    EXPECT_TRUE(pc.keyboard.hasKey());
}

// A trace written in the window can be followed as it grows: what the game
// traced is in the file before a key wait, and within a second of play.
TEST_F(SdlHostTest, TheTraceReachesItsFileBeforeAKeyWaitAndEverySecond) {
    namespace fs = std::filesystem;
    const fs::path file =
        fs::path(GLYPH_TEST_OUTPUT) / ("sdl_host_trace-" + std::to_string(getpid()) + ".jsonl");
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    Trace trace(out);
    pc.trace = &trace;
    const auto size = [&file] { return fs::file_size(file); };

    trace.event("board", 1);
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_X);
    host->waitUntil(noDeadline, true);
    EXPECT_GT(size(), 0u);

    const std::uintmax_t before = size();
    trace.event("fill", 2);
    // Frame waits of a tick for a little over a second.
    const std::uint64_t start = host->now();
    for (std::uint64_t units = start; units < start + 700; units += 32)
        host->waitUntil(units, false);
    EXPECT_GT(size(), before);
    pc.trace = nullptr;
    out.close();
    fs::remove(file);
}

// With SDL's dummy sound device, whose callback takes the queue in real time.
class SdlHostSoundTest : public SdlHostTest {
  protected:
    SdlHostSoundTest() : SdlHostTest("dummy") { device = openDevice(); }
    // The window's device (0: none open); opened again, it may have another number.
    static SDL_AudioDeviceID openDevice() {
        for (SDL_AudioDeviceID id = 1; id < 64; ++id)
            if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED) return id;
        return 0;
    }
    SDL_AudioStatus status() const { return SDL_GetAudioDeviceStatus(device); }
    bool asleep() const { return status() == SDL_AUDIO_PAUSED; }
    bool closed() const { return status() == SDL_AUDIO_STOPPED; }

    // A key wait that a player on another thread ends once `cue` holds
    // (looked at every millisecond, for at most 5 s), after doing `then`;
    // true when the cue came.
    bool keyWaitEndedOn(
        const std::function<bool()>& cue, const std::function<void()>& then = [] {}) {
        std::atomic<bool> came{false};
        std::thread player([&] {
            const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(5);
            while (!(came = cue()) && Clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (came) then();
            pushKey(SDL_KEYDOWN, SDL_SCANCODE_A);
            pushKey(SDL_KEYUP, SDL_SCANCODE_A);
        });
        host->waitUntil(noDeadline, true);
        player.join();
        EXPECT_EQ(pc.keyboard.take(), "A");
        return came;
    }
    // Frame waits until the queue is idle, for at most 2 s.
    bool playsOut() {
        for (int i = 0; i < 200 && !pc.sound.idle(); ++i) host->waitUntil(host->now() + 6, false);
        return pc.sound.idle();
    }

    SDL_AudioDeviceID device = 0;
};

struct SleepCase {
    const char* name;
    bool closed; // the key comes once the device is closed, not just asleep
};

void PrintTo(const SleepCase& c, std::ostream* out) {
    *out << c.name;
}

class SdlHostSleepTest : public SdlHostSoundTest, public testing::WithParamInterface<SleepCase> {};

// The device sleeps at a key wait with nothing sounding, is closed after a
// while asleep, and plays again as the wait ends; the queue's clock goes on
// over the sleep as over silence played, and a tone after it sounds.
TEST_P(SdlHostSleepTest, AKeyWaitWithNothingSoundingLetsTheDeviceSleepUntilItEnds) {
    ASSERT_NE(device, 0u) << SDL_GetError();
    ASSERT_EQ(status(), SDL_AUDIO_PLAYING);
    constexpr auto slept = std::chrono::milliseconds(400);
    const std::uint64_t pitBefore = pc.sound.pitNow();
    const Clock::time_point before = Clock::now();
    bool sawAsleep = false, wokeEarly = false;
    EXPECT_TRUE(keyWaitEndedOn(
        [&] {
            if (!GetParam().closed) return asleep();
            if (asleep())
                sawAsleep = true;
            else if (!closed() && sawAsleep)
                wokeEarly = true;
            return closed();
        },
        [&] { std::this_thread::sleep_for(slept); }));
    EXPECT_FALSE(wokeEarly) << "woken before it was closed";
    const double seconds = std::chrono::duration<double>(Clock::now() - before).count();
    if (GetParam().closed) {
        EXPECT_GT(seconds, SdlAudio::closeAfterSeconds) << "closed before its time";
        device = openDevice();
    }
    EXPECT_EQ(status(), SDL_AUDIO_PLAYING) << "awake as soon as the wait ends";
    const double pitSeconds = double(pc.sound.pitNow() - pitBefore) / pitClockHz;
    EXPECT_GT(pitSeconds, seconds - 0.15) << "the queue's clock stood still asleep";
    EXPECT_LT(pitSeconds, seconds + 0.15);

    pc.sound.push({440, 60});
    EXPECT_TRUE(playsOut());
}

INSTANTIATE_TEST_SUITE_P(Cases, SdlHostSleepTest,
                         testing::Values(SleepCase{"Asleep", false}, SleepCase{"Closed", true}),
                         [](const auto& test) { return std::string(test.param.name); });

// The game's music plays on in the background while it waits for a key.
TEST_F(SdlHostSoundTest, ATunePlayingIntoAKeyWaitPlaysToItsEndFirst) {
    ASSERT_NE(device, 0u) << SDL_GetError();
    for (const int frequency : {440, 660, 880}) pc.sound.push({frequency, 80}); // 0.4 s
    bool idleAsleep = false;
    EXPECT_TRUE(keyWaitEndedOn([&] {
        if (!asleep()) return false;
        idleAsleep = pc.sound.idle(); // still while asleep: the callback sleeps too
        return true;
    }));
    EXPECT_TRUE(idleAsleep) << "asleep before the tune's end";
}

// A pause at a key wait (the focus lost) keeps the device asleep, and its
// end does not wake it: only the wait's end does. A pause at any other wait
// stops it for the pause alone.
TEST_F(SdlHostSoundTest, APauseLeavesTheDeviceAsleepAtAKeyWait) {
    ASSERT_NE(device, 0u) << SDL_GetError();
    std::vector<SDL_AudioStatus> seen;
    const auto look = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        seen.push_back(status());
    };
    EXPECT_TRUE(keyWaitEndedOn([&] { return asleep(); },
                               [&] {
                                   pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
                                   look();
                                   pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
                                   look();
                               }));
    EXPECT_EQ(seen, (std::vector<SDL_AudioStatus>{SDL_AUDIO_PAUSED, SDL_AUDIO_PAUSED}));
    EXPECT_EQ(status(), SDL_AUDIO_PLAYING);

    pushKey(SDL_KEYDOWN, SDL_SCANCODE_PAUSE);
    std::thread player([&] {
        look();
        pushKey(SDL_KEYDOWN, SDL_SCANCODE_PAUSE);
    });
    host->waitUntil(host->now() + 5, false);
    player.join();
    EXPECT_EQ(seen.back(), SDL_AUDIO_PAUSED);
    EXPECT_EQ(status(), SDL_AUDIO_PLAYING);
}

TEST(SdlWindow, TitleTellsPausedAndMuted) {
    EXPECT_EQ(windowTitle(false, false), "GLYPH-LEAPS");
    EXPECT_EQ(windowTitle(true, false), "GLYPH-LEAPS (paused)");
    EXPECT_EQ(windowTitle(false, true), "GLYPH-LEAPS (muted)");
    EXPECT_EQ(windowTitle(true, true), "GLYPH-LEAPS (paused, muted)");
}

TEST_F(SdlHostTest, F10MutesAndUnmutesAndIsNoKeyOfTheGame) {
    EXPECT_EQ(title(), "GLYPH-LEAPS");
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_F10);
    pushKey(SDL_KEYUP, SDL_SCANCODE_F10);
    host->waitUntil(host->now() + 3, false);
    EXPECT_EQ(title(), "GLYPH-LEAPS (muted)");
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_F10);
    host->waitUntil(host->now() + 3, false);
    EXPECT_EQ(title(), "GLYPH-LEAPS");
    EXPECT_FALSE(pc.keyboard.hasKey());
}

#ifdef _WIN32
int setenv(const char* name, const char* value, int) {
    return _putenv_s(name, value);
}
int unsetenv(const char* name) {
    return _putenv_s(name, "");
}
#endif

// Sets environment variables for one test and puts them back after it.
class ScopedEnvironment {
  public:
    void set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first, it->second->c_str(), 1);
            else
                unsetenv(it->first);
        }
    }

  private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(SdlHostTest, F12SavesThePictureInThePicturesFolderWithoutReplacingOne) {
    GLYPH_POSIX_ONLY("the pictures folder named by XDG_PICTURES_DIR");
    namespace fs = std::filesystem;
    // One folder for each process, as several test runs may share the build.
    const fs::path home =
        fs::path(GLYPH_TEST_OUTPUT) / ("sdl_host_home-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "config");
    std::ofstream(home / "config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Shots\"\n";
    ScopedEnvironment environment;
    environment.set("HOME", fs::absolute(home).string());
    environment.set("XDG_CONFIG_HOME", fs::absolute(home / "config").string());

    pc.screen.setGraphicsMode(true);
    pc.screen.fillBox(10, 10, 100, 50, 2);
    for (int i = 0; i < 2; ++i) {
        pushKey(SDL_KEYDOWN, SDL_SCANCODE_F12);
        pushKey(SDL_KEYUP, SDL_SCANCODE_F12);
    }
    host->waitUntil(host->now() + 3, false);
    EXPECT_FALSE(pc.keyboard.hasKey());

    std::vector<fs::path> shots;
    for (const fs::directory_entry& entry : fs::directory_iterator(home / "Shots"))
        shots.push_back(entry.path());
    ASSERT_EQ(shots.size(), 2u); // the same second twice: two names
    for (const fs::path& shot : shots) {
        EXPECT_TRUE(shot.filename().string().starts_with("glyph-leaps-")) << shot;
        RgbImage picture;
        ASSERT_TRUE(readPng(shot, picture)) << shot;
        // In the window's 4:3 shape, and without the notice the window shows.
        EXPECT_EQ(picture.width, 960);
        EXPECT_EQ(picture.height, 720);
        EXPECT_EQ(picture.pixels, screenshotPicture(renderRgb(pc.screen)).pixels);
    }
    fs::remove_all(home);
}

// A record the data folder cannot take (SCORE.DAT is a folder there): the
// window says so in a box over the picture, never in the PC's screen, and
// keeps it past a screenshot notice's time until the next key, which is the
// game's as ever.
TEST_F(SdlHostTest, ARecordNotSavedIsToldOverThePictureUntilTheNextKey) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::path(GLYPH_TEST_OUTPUT) / ("sdl_host_record-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / scoreFileName / "inside");
    Game game(pc);
    game.settings.dataDir = dir;
    game.state.score = 700;
    game.state.highScoreName = "ANN";
    pc.screen.setGraphicsMode(true);
    pc.screen.fillBox(10, 10, 100, 50, 2);
    const auto shownAsIs = [&](std::uint64_t units) {
        host->waitUntil(host->now() + units, false);
        const SDL_Surface* surface = SDL_GetWindowSurface(window());
        return surface != nullptr &&
               windowPixels(window()) ==
                   expectedWindow(renderRgb(pc.screen), surface->w, surface->h);
    };
    EXPECT_TRUE(shownAsIs(20));
    const RgbImage before = renderRgb(pc.screen);

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(saveScoreFile(game));
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(shownAsIs(20));
    EXPECT_FALSE(shownAsIs(4 * 18 * unitsPerTick)) << "gone by itself";
    EXPECT_EQ(renderRgb(pc.screen).pixels, before.pixels);

    pushKey(SDL_KEYDOWN, SDL_SCANCODE_X);
    pushKey(SDL_KEYUP, SDL_SCANCODE_X);
    host->waitUntil(noDeadline, true);
    EXPECT_TRUE(pc.keyboard.hasKey());
    EXPECT_TRUE(shownAsIs(20));
    fs::remove_all(dir);
}

// While another copy of the game holds the record's lock the window goes on:
// after a second it says over the picture that it waits, F1 shows the keys,
// and the program asked to end (SDL_QUIT, as SIGTERM gives) stops the wait
// at once, the record saved all the same, and the program ends at its next wait.
class AsideHost : public Host {
  public:
    AsideHost(Host& inner, std::function<void(int)> atWait)
        : inner_(inner), atWait_(std::move(atWait)) {}
    std::uint64_t now() override { return inner_.now(); }
    void waitUntil(std::uint64_t deadline, bool wakeOnKey) override {
        inner_.waitUntil(deadline, wakeOnKey);
    }
    bool waitAside(std::chrono::milliseconds wait) override {
        atWait_(++waits);
        return inner_.waitAside(wait);
    }
    void recordWaits(bool waiting) override { inner_.recordWaits(waiting); }
    int waits = 0;

  private:
    Host& inner_;
    std::function<void(int)> atWait_;
};

TEST_F(SdlHostTest, TheWindowGoesOnWhileTheRecordWaitsForAnotherCopy) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::path(GLYPH_TEST_OUTPUT) / ("sdl_host_lock-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::error_code error;
    os::File otherCopy = os::File::openLock(dir / scoreLockName, error);
    ASSERT_TRUE(otherCopy.isOpen()) << error.message();
    ASSERT_EQ(otherCopy.tryLock(error), os::File::Lock::taken);
    // The old window waited without a word to the front end: the other copy
    // lets go after a while, so that the save ends either way.
    std::atomic<bool> saved{false};
    std::thread letGo([&] {
        const Clock::time_point until = Clock::now() + std::chrono::seconds(5);
        while (!saved && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        otherCopy.close(error);
    });
    Game game(pc);
    game.settings.dataDir = dir;
    game.state.score = 700;
    game.state.highScore = 700;
    game.state.highScoreName = "ANN";
    pc.screen.setGraphicsMode(true);
    pc.screen.fillBox(10, 10, 100, 50, 2);
    const auto shown = [&] { return windowPixels(window()); };
    const auto picture = [&] {
        const SDL_Surface* surface = SDL_GetWindowSurface(window());
        return expectedWindow(renderRgb(pc.screen), surface->w, surface->h);
    };
    host->waitUntil(host->now() + 20, false);
    ASSERT_EQ(shown(), picture());
    std::vector<std::uint32_t> waiting, keys;
    AsideHost aside(*host, [&](int wait) {
        if (wait == 150) {
            waiting = shown();
            pushKey(SDL_KEYDOWN, SDL_SCANCODE_F1);
            pushKey(SDL_KEYUP, SDL_SCANCODE_F1);
        } else if (wait == 170) {
            keys = shown();
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    });
    pc.host = &aside;
    const Clock::time_point start = Clock::now();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(saveScoreFile(game));
    const std::string said = ::testing::internal::GetCapturedStderr();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    saved = true;
    letGo.join();
    EXPECT_GE(aside.waits, 170) << "the save waited without the window";
    EXPECT_LT(seconds, 4.0) << "asked to end, the save went on waiting";
    EXPECT_NE(said.find("asked to end"), std::string::npos) << said;
    EXPECT_FALSE(waiting.empty());
    EXPECT_NE(waiting, picture()) << "no word of the wait";
    EXPECT_FALSE(keys.empty());
    EXPECT_NE(keys, waiting) << "F1 showed nothing";
    EXPECT_EQ(fs::file_size(dir / scoreFileName), formatScoreFile(700, "ANN").size());
    EXPECT_THROW(host->waitUntil(host->now() + 1, false), ProgramExit);
    fs::remove_all(dir);
}

TEST_F(SdlHostTest, ControllerButtonsAndDpadTypeTheGamesKeys) {
    pushButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_X);
    pushButton(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_X);
    host->waitUntil(noDeadline, true);
    EXPECT_EQ(pc.keyboard.take(), "C");

    // A plain direction counts after its settling moment, inside the wait.
    pushButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    host->waitUntil(noDeadline, true);
    EXPECT_EQ(pc.keyboard.take(), extendedKey(scan::down));
    pushButton(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    // Held, it repeats like a key.
    pushButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    pushButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_UP);
    host->waitUntil(noDeadline, true);
    EXPECT_EQ(pc.keyboard.take(), "U");
    host->waitUntil(noDeadline, true);
    EXPECT_EQ(pc.keyboard.take(), "U");
}

TEST_F(SdlHostTest, PluggedInControllerIsOpenedAndPlaysUntilUnplugged) {
    // SDL's own stand-in for a controller, plugged in while the game runs;
    // the dummy window never has the focus, without which SDL drops its input.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    const int index = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
    host->waitUntil(host->now() + 3, false);
    SDL_GameController* opened = SDL_GameControllerFromInstanceID(instance);
    ASSERT_NE(opened, nullptr) << "the host did not open the controller";
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(opened);

    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, 1);
    host->waitUntil(host->now() + 50, true);
    EXPECT_EQ(pc.keyboard.take(), "N");
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, 0);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 30000);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, 30000);
    host->waitUntil(host->now() + 50, true);
    EXPECT_EQ(pc.keyboard.take(), "X");

    SDL_JoystickDetachVirtual(index);
    host->waitUntil(host->now() + 3, false);
    EXPECT_EQ(SDL_GameControllerFromInstanceID(instance), nullptr);
    // Unplugged while pushed: nothing goes on repeating.
    discardTypeAhead(pc);
    host->waitUntil(host->now() + 2 * typematicDelayUnits, false);
    EXPECT_FALSE(pc.keyboard.hasKey());
}

TEST_F(SdlHostTest, ClosingTheWindowWhilePausedEndsTheProgram) {
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_THROW(host->waitUntil(noDeadline, false), ProgramExit);
}

// When the game is over the sound queued plays out, also without the focus;
// a key, a button or closing the window ends it at once.
TEST_F(SdlHostTest, PlayOutLastsUntilTheSoundEndsOrAKeyEndsIt) {
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        bool playsOut;
    };
    const Case cases[] = {
        {"nothing pressed", [] {}, true},
        {"the focus lost", [] { pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST); }, true},
        {"a key", [] { pushKey(SDL_KEYDOWN, SDL_SCANCODE_A); }, false},
        {"a button", [] { pushButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A); }, false},
        {"closing the window",
         [] {
             SDL_Event quit{};
             quit.type = SDL_QUIT;
             SDL_PushEvent(&quit);
         },
         false},
    };
    constexpr std::uint32_t units = 200; // a third of a second
    for (const Case& c : cases) {
        pc.sound.stopAll();
        host->now(); // the queue's clock catches up, as after any wait of the game
        pc.sound.push({440, units});
        c.meanwhile();
        const auto start = std::chrono::steady_clock::now();
        host->playOut();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(pc.sound.idle(), c.playsOut) << c.name;
        if (c.playsOut) {
            // The queue's clock counts whole units: the tone began up to one before now.
            EXPECT_GE(took, std::chrono::microseconds((units - 1) * 1'000'000 * pitClocksPerUnit /
                                                      pitClockHz))
                << c.name;
        }
    }
}

// After the game ends by itself its last tunes play over its last picture
// (not the black text screen it has gone to), with a box saying a key quits.
TEST_F(SdlHostTest, TheLastTunesPlayOverTheLastPictureWithWhatEndsThem) {
    pc.screen.setGraphicsMode(true);
    pc.screen.fillBox(10, 10, 100, 50, 2);
    host->waitUntil(host->now() + 20, false);
    const RgbImage last = renderRgb(pc.screen);
    pc.screen.setGraphicsMode(false); // the game leaves graphics at its end
    const RgbImage black = renderRgb(pc.screen);
    ASSERT_NE(last.pixels, black.pixels);

    host->now();
    pc.sound.push({440, 100});
    host->playOut();
    EXPECT_TRUE(pc.sound.idle());
    const SDL_Surface* surface = SDL_GetWindowSurface(window());
    ASSERT_NE(surface, nullptr);
    const std::vector<std::uint32_t> shown = windowPixels(window());
    const std::vector<std::uint32_t> picture = expectedWindow(last, surface->w, surface->h);
    EXPECT_NE(shown, expectedWindow(black, surface->w, surface->h));
    ASSERT_EQ(shown.size(), picture.size());
    std::size_t boxed = 0;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i] != picture[i]) ++boxed;
    EXPECT_GT(boxed, 0u) << "the box is over the picture";
    EXPECT_LT(boxed, shown.size() / 4) << "the rest is the last picture";

    // A key ends it at once.
    pc.sound.push({440, 20 * unitsPerTick});
    pushKey(SDL_KEYDOWN, SDL_SCANCODE_A);
    host->playOut();
    EXPECT_FALSE(pc.sound.idle());
}

// Without a sound device the speaker is still rendered this way in a test.
TEST(SdlAudio, MutedSpeakerTakesTheQueueSilently) {
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "no-such-device", SDL_HINT_OVERRIDE);
    SoundQueue queue;
    SdlAudio audio(queue, WindowSettings{.volume = 50});
    ASSERT_FALSE(audio.playing());
    queue.push({440, 1000}); // longer than all the samples asked for
    std::vector<std::int16_t> samples(4800);
    const auto loudest = [&] {
        int peak = 0;
        for (const std::int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
        return peak;
    };
    audio.render(samples.data(), samples.size());
    EXPECT_GT(loudest(), 10000); // a quarter of full scale, and the edges' rings
    audio.setMuted(true);
    EXPECT_TRUE(audio.muted());
    const std::uint64_t before = queue.pitNow();
    audio.render(samples.data(), samples.size());
    EXPECT_EQ(loudest(), 0);
    EXPECT_GT(queue.pitNow(), before);
    audio.setMuted(false);
    audio.render(samples.data(), samples.size());
    EXPECT_GT(loudest(), 10000);

    SdlAudio mutedAtStart(queue, WindowSettings{.volume = 50, .mute = true});
    EXPECT_TRUE(mutedAtStart.muted());
    mutedAtStart.render(samples.data(), samples.size());
    EXPECT_EQ(loudest(), 0);
    SdlAudio quiet(queue, WindowSettings{.volume = 0});
    quiet.render(samples.data(), samples.size());
    EXPECT_EQ(loudest(), 0);
}

// --scale and --fullscreen, on the dummy display of 1024 x 768.
TEST(SdlWindow, OpensAtTheAskedScaleOrFullscreen) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    struct Case {
        WindowSettings config;
        int width, height;
        bool fullscreen;
    };
    const std::vector<Case> cases = {
        {WindowSettings{.scale = 1}, 320, 240, false},
        {WindowSettings{.scale = 2}, 640, 480, false},
        {WindowSettings{.scale = 16}, 960, 720, false}, // as large as the display allows
        {WindowSettings{.scale = 2, .fullscreen = true}, 1024, 768, true},
    };
    for (const Case& c : cases) {
        SdlVideo video(c.config, {});
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(video.window(), &width, &height);
        EXPECT_EQ(width, c.width) << c.config.scale;
        EXPECT_EQ(height, c.height) << c.config.scale;
        EXPECT_EQ((SDL_GetWindowFlags(video.window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                      SDL_WINDOW_FULLSCREEN_DESKTOP,
                  c.fullscreen)
            << c.config.scale;
    }
}

} // namespace
} // namespace glyph
