// SPDX-License-Identifier: MIT
// The board draw, a block fill and whole main-loop passes on the headless PC.
#include <benchmark/benchmark.h>

#include "frontends/headless/headless_host.h"
#include "game/actors/player.h"
#include "game/base/game.h"
#include "game/base/pyramid.h"
#include "game/flow/main_loop.h"
#include "game/flow/startup.h"
#include "game/progression/level.h"

namespace glyph {
namespace {

struct BenchGame {
    BenchGame() : host(pc, HeadlessConfig{}), game(pc) {
        pc.host = &host;
        game.settings.assetsDir = GLYPH_TEST_ASSETS;
        setStartValues(game.state);
        game.state.skill = 1;
        pc.screen.setGraphicsMode(true);
        pc.screen.setColours(0, 0);
        loadPictures(game);
        setUpLevel(game, SetUp::full);
    }
    Pc pc;
    HeadlessHost host;
    Game game;
};

void boardFullForm(benchmark::State& state) {
    BenchGame b;
    for (auto _ : state) {
        setUpLevel(b.game, SetUp::full);
        benchmark::DoNotOptimize(b.pc.screen.raster().data());
    }
}
BENCHMARK(boardFullForm);

// The same when the board's picture is not kept yet: it is drawn pixel by
// pixel on a blank screen of its own, then copied.
void boardFirstTime(benchmark::State& state) {
    BenchGame b;
    for (auto _ : state) {
        b.game.boardPicture = BoardPicture{};
        setUpLevel(b.game, SetUp::full);
        benchmark::DoNotOptimize(b.pc.screen.raster().data());
    }
}
BENCHMARK(boardFirstTime);

// A fill needs an unfilled face: each iteration puts the board back by a
// plain copy of the screen, whose cost the second benchmark shows alone.
void topFaceFill(benchmark::State& state) {
    BenchGame b;
    putPlayer(b.game); // off the screen whenever a block is filled
    const Screen board = b.pc.screen;
    for (auto _ : state) {
        b.pc.screen = board;
        fillBlock(b.game, 6, 1);
        benchmark::DoNotOptimize(b.pc.screen.raster().data());
    }
}
BENCHMARK(topFaceFill);

void screenCopyAlone(benchmark::State& state) {
    BenchGame b;
    const Screen board = b.pc.screen;
    for (auto _ : state) {
        b.pc.screen = board;
        benchmark::DoNotOptimize(b.pc.screen.raster().data());
    }
}
BENCHMARK(screenCopyAlone);

// One pass with its drawing and arithmetic; the waits cost nothing on the
// virtual clock. The player stands where no figure reaches him (row 0, with
// the cobra standing still), so that passes go on without a hand-over.
void mainLoopPassHeadless(benchmark::State& state) {
    BenchGame b;
    b.game.state.playerCol = 5;
    b.game.state.playerRow = 0;
    b.game.state.cobraSpeed = 0;
    for (auto _ : state) {
        if (handsOver(mainLoopPass(b.game))) {
            state.PauseTiming();
            setUpLevel(b.game, SetUp::full);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(mainLoopPassHeadless);

} // namespace
} // namespace glyph

BENCHMARK_MAIN();
