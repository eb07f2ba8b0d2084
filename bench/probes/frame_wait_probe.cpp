// SPDX-License-Identifier: MIT
// How punctually the window front end ends the game's frame waits. It opens
// the real window host and, measuring with the steady clock:
//
//  1. performs frame waits the way the game does (up to the next tick of the
//     18.2 Hz clock, the picture changed before each) and says how late each
//     returned against the real time of its tick;
//  2. plays whole main-loop passes on a board (the figures drawn, the status
//     line printed, the picture presented) and counts the passes whose length
//     in ticks is not two frame waits of the skill, with the lateness of every
//     wait inside them.
//
//   frame_wait_probe [--waits N] [--passes N] [--skill S] [--assets DIR]
//
// The output is one "key value..." line per figure, for bench/run to read.
// The game's clock moves only in waits, and a wait that ends late says it
// ended at its deadline, so the lateness is taken on the window's own clock
// (the platform's, which runs with real time): it is caught at the moment it
// turns to a new unit, and that unit's start is the reference for the
// steady-clock time of every unit. Catching it again at the end shows how far
// the two clocks drifted apart meanwhile. A deadline of the game lies on the
// window's clock later by the time given up to stalls (beyond a tick of
// lateness), which the probe follows as the host core does.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontends/sdl/sdl_host.h"
#include "game/base/game.h"
#include "game/base/pyramid.h"
#include "game/flow/main_loop.h"
#include "game/flow/startup.h"
#include "game/progression/level.h"
#include "pc/pc.h"

namespace glyph::probe {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr double nanosecondsPerUnit = double(pitClocksPerUnit) * 1e9 / double(pitClockHz);

// The steady-clock time of every moment of the window's clock.
class ClockReference {
  public:
    explicit ClockReference(HostCore& host) : host_(host) { catchUnitStart(units_, start_); }

    SteadyClock::time_point timeOf(std::uint64_t units) const {
        const double ns = (double(units) - double(units_)) * nanosecondsPerUnit;
        return start_ + std::chrono::nanoseconds(std::int64_t(ns));
    }

    // Microseconds by which the steady clock ran ahead of the window's since the start.
    double driftMicroseconds() {
        std::uint64_t units = 0;
        SteadyClock::time_point at;
        catchUnitStart(units, at);
        return double((at - timeOf(units)).count()) / 1e3;
    }

  private:
    // Waits for the window's clock to turn to a new unit and notes both
    // clocks then. The clock stands still while the window is paused: then a
    // wait of the game's lets the host core take its events (a close, the
    // end of the pause) before trying again.
    void catchUnitStart(std::uint64_t& units, SteadyClock::time_point& at) {
        for (;;) {
            const std::uint64_t before = host_.platform().clock();
            const SteadyClock::time_point giveUp =
                SteadyClock::now() + std::chrono::milliseconds(50);
            do {
                units = host_.platform().clock();
                at = SteadyClock::now();
            } while (units == before && at < giveUp);
            if (units != before) return;
            host_.waitUntil(host_.now() + 1, false);
        }
    }

    HostCore& host_;
    std::uint64_t units_ = 0;
    SteadyClock::time_point start_;
};

double microsecondsLate(SteadyClock::time_point returned, SteadyClock::time_point due) {
    return double((returned - due).count()) / 1e3;
}

void printLateness(const char* name, std::vector<double> late) {
    if (late.empty()) {
        std::printf("%s 0\n", name);
        return;
    }
    std::sort(late.begin(), late.end());
    const auto at = [&late](double share) {
        return late[std::min(late.size() - 1, std::size_t(share * double(late.size())))];
    };
    const auto early = std::count_if(late.begin(), late.end(), [](double v) { return v < 0; });
    std::printf("%s %zu late_us median %.1f p99 %.1f max %.1f min %.1f early %td\n", name,
                late.size(), at(0.5), at(0.99), late.back(), late.front(), early);
}

// Passes the host's waits on and notes how late each timed one returned
// against the real time of its deadline.
class LatenessHost final : public Host {
  public:
    LatenessHost(HostCore& inner, const ClockReference& reference)
        : inner_(inner), reference_(reference) {}

    std::uint64_t now() override { return inner_.now(); }
    void waitUntil(std::uint64_t deadline, bool wakeOnKey) override {
        inner_.waitUntil(deadline, wakeOnKey);
        if (wakeOnKey || deadline == noDeadline) return;
        const SteadyClock::time_point returned = SteadyClock::now();
        late_.push_back(microsecondsLate(returned, reference_.timeOf(deadline + givenUp_)));
        // As the host core does: lateness beyond a tick is given up, and the
        // game's later deadlines lie that much later on the window's clock.
        const std::uint64_t window = inner_.platform().clock();
        const std::uint64_t ended = window > givenUp_ ? window - givenUp_ : 0;
        if (ended > deadline + unitsPerTick) givenUp_ += ended - deadline - unitsPerTick;
    }
    void playOut() override { inner_.playOut(); }
    std::vector<double> takeLate() { return std::exchange(late_, {}); }

  private:
    HostCore& inner_;
    const ClockReference& reference_;
    std::vector<double> late_;
    std::uint64_t givenUp_ = 0; // units of the window's clock that are no game time
};

struct Settings {
    int waits = 1000;
    int passes = 1000;
    int skill = 1;
    std::string assets = GLYPH_PROBE_ASSETS;
};

// The first figure: bare frame waits of one tick.
void probeWaits(Pc& pc, LatenessHost& host, int waits) {
    pc.host = &host;
    for (int i = 0; i < waits; ++i) {
        // Something new to present during the wait, as in the game.
        pc.screen.setPixel(i % screenWidth, screenHeight - 1, (i & 1) != 0 ? 3 : 0);
        waitForTick(pc, tickCount(pc) + 1);
    }
    printLateness("waits", host.takeLate());
}

// The second: whole passes on a board where no figure reaches the player (he
// stands on the top row, the cobra stands still), so that they follow each
// other without a hand-over.
void probePasses(Pc& pc, LatenessHost& host, const Settings& settings) {
    pc.host = &host;
    Game game(pc);
    game.settings.assetsDir = settings.assets;
    setStartValues(game.state);
    game.state.skill = float(settings.skill);
    pc.screen.setGraphicsMode(true);
    pc.screen.setColours(0, 0);
    loadPictures(game);
    const auto putOnTop = [&game] {
        setUpLevel(game, SetUp::full);
        game.state.playerCol = 5;
        game.state.playerRow = 0;
        game.state.cobraSpeed = 0;
    };
    putOnTop();

    const std::uint64_t expected = 2 * std::uint64_t(settings.skill);
    std::map<std::uint64_t, int> lengths;
    int measured = 0;
    int handOvers = 0;
    while (measured < settings.passes) {
        const std::uint64_t start = tickCount(pc);
        if (handsOver(mainLoopPass(game))) {
            ++handOvers;
            putOnTop();
            continue; // a pass cut short says nothing about the pace
        }
        ++lengths[tickCount(pc) - start];
        ++measured;
    }
    int offLength = 0;
    std::string histogram;
    for (const auto& [ticks, count] : lengths) {
        if (ticks != expected) offLength += count;
        histogram += " " + std::to_string(ticks) + ":" + std::to_string(count);
    }
    std::printf("passes %d skill %d expected_ticks %llu off_length %d hand_overs %d lengths%s\n",
                measured, settings.skill, static_cast<unsigned long long>(expected), offLength,
                handOvers, histogram.c_str());
    printLateness("pass_waits", host.takeLate());
}

int run(const Settings& settings) {
    Pc pc;
    std::unique_ptr<HostCore> window;
    try {
        window = makeSdlHost(pc, WindowSettings{});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "frame_wait_probe: %s\n", e.what());
        return 1;
    }
    pc.host = window.get();
    pc.screen.setGraphicsMode(true);
    ClockReference reference(*window);
    LatenessHost host(*window, reference);
    if (settings.waits > 0) probeWaits(pc, host, settings.waits);
    if (settings.passes > 0) probePasses(pc, host, settings);
    pc.host = window.get();
    std::printf("clock_drift_us %.1f\n", reference.driftMicroseconds());
    return 0;
}

} // namespace

} // namespace glyph::probe

int main(int argc, char** argv) {
    glyph::probe::Settings settings;
    CLI::App app{"Measures how punctually the window front end ends the game's frame waits"};
    app.add_option("--waits", settings.waits, "Frame waits of one tick to time")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--passes", settings.passes, "Main-loop passes to time")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--skill", settings.skill, "Skill of the passes (ticks per frame wait)")
        ->check(CLI::Range(1, 3));
    app.add_option("--assets", settings.assets, "Folder of the shape files")
        ->check(CLI::ExistingDirectory);
    CLI11_PARSE(app, argc, argv);
    try {
        return glyph::probe::run(settings);
    } catch (const glyph::ProgramExit& exit) {
        return exit.status; // the window was closed
    }
}
