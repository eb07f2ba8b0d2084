// The board draw, a block fill and whole main-loop passes on the headless PC.
#include <benchmark/benchmark.h>

#include "core/game.h"
#include "core/main_loop.h"
#include "core/pyramid.h"
#include "core/startup.h"
#include "platform/headless/headless_host.h"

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
    Platform pc;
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

void topFaceFill(benchmark::State& state) {
    BenchGame b;
    for (auto _ : state) {
        fillBlock(b.game, 6, 1);
        // Clear the face again so that every fill has the same work.
        state.PauseTiming();
        setUpLevel(b.game, SetUp::full);
        state.ResumeTiming();
    }
}
BENCHMARK(topFaceFill);

// One pass with its drawing and arithmetic; the waits cost nothing on the
// virtual clock. A pass that hands over starts a fresh board.
void mainLoopPassHeadless(benchmark::State& state) {
    BenchGame b;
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
