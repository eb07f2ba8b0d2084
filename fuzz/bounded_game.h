// SPDX-License-Identifier: MIT
// The whole game on the headless front end for a fuzz target, bounded in
// work whatever the input: a run ends after a fixed number of waits, as a
// headless run ends at its --until time. No limit is put on the clock itself,
// so that inputs naming the latest times still reach the game; a wait loop
// that no longer moves the clock is a hang, and a finding.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <streambuf>

#include "frontends/headless/headless_host.h"
#include "game/base/game.h"
#include "game/flow/game_flow.h"
#include "pc/pc.h"
#include "replay/key_replayer.h"

namespace glyph::fuzz {

constexpr int maxWaits = 3000;
constexpr int maxStalledWaits = 1000;

class BoundedHost : public Host {
  public:
    explicit BoundedHost(Host& inner) : inner_(inner) {}
    std::uint64_t now() override { return inner_.now(); }
    void waitUntil(std::uint64_t deadline, bool wakeOnKey) override {
        if (++waits_ > maxWaits) throw ProgramExit{0};
        const std::uint64_t before = inner_.now();
        inner_.waitUntil(deadline, wakeOnKey);
        // A wait for a time that has passed returns at once; a game that
        // keeps asking for one waits for ever on a real clock.
        if (inner_.now() == before && !wakeOnKey && deadline <= before) {
            if (++stalled_ > maxStalledWaits) std::abort();
        } else {
            stalled_ = 0;
        }
    }

  private:
    Host& inner_;
    int waits_ = 0;
    int stalled_ = 0;
};

// The trace is made and dropped.
class Discard : public std::streambuf {
  protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Plays the game on `pc`, whose host is already set, to its end or its bound.
// The score file is never found nor written: its folder cannot exist.
inline void playBounded(Pc& pc, KeyReplayer* replayer) {
    Discard discard;
    std::ostream out(&discard);
    Trace trace(out);
    pc.trace = &trace;
    Game game(pc);
    game.settings.assetsDir = GLYPH_FUZZ_ASSETS;
    game.settings.dataDir = "/dev/null/glyph-leaps";
    game.settings.legacyScoreDir = "/dev/null/glyph-leaps";
    if (replayer && replayer->skillAnswer() != 0)
        game.settings.skillAnswer = replayer->skillAnswer();
    try {
        runGame(game);
        if (replayer) (void)replayer->checkEnd(int(game.state.skill));
    } catch (const ProgramExit&) {
    } catch (const ReplayMismatch&) {
    }
    pc.sound.stopAll();
    pc.trace = nullptr;
}

} // namespace glyph::fuzz
