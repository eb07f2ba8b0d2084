// SPDX-License-Identifier: MIT
// Reading the game's tunes, and the speaker's two ways of keeping up with the
// clock: the headless runner's clock-only passes and real synthesis.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/actors/player.h"
#include "game/base/tunes.h"
#include "game/progression/death.h"
#include "game/progression/high_score.h"
#include "game/progression/level.h"
#include "pc/host.h"
#include "pc/sound/music.h"
#include "pc/sound/speaker.h"

namespace glyph {
namespace {

void readGameTunes(benchmark::State& state) {
    const char* tunes[] = {levelTune, urnTune, highScoreTune, deathTune, rideTune};
    std::size_t entries = 0;
    for (auto _ : state) {
        for (const char* tune : tunes) {
            MusicState music;
            interpretMusic(tune, 3, music, [&entries](ToneEntry) { ++entries; });
        }
    }
    benchmark::DoNotOptimize(entries);
    state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(readGameTunes);

// One main-loop pass of a headless run: two clicks queued, two waits of a tick.
void clockOnlyPass(benchmark::State& state) {
    SoundQueue queue;
    Speaker speaker(queue, 48000);
    std::uint64_t units = 0;
    for (auto _ : state) {
        queue.push({60, 16});
        queue.push({40, 16});
        for (int wait = 0; wait < 2; ++wait) {
            units += unitsPerTick;
            speaker.renderUntil(units * pitClocksPerUnit, nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(clockOnlyPass);

// The same pass synthesised, as a headless run with a WAV renders it: the two
// clicks, then silence to the end of its two ticks. Items are samples.
void synthesisedPass(benchmark::State& state) {
    SoundQueue queue;
    Speaker speaker(queue, 48000);
    std::vector<std::int16_t> samples;
    std::uint64_t units = 0;
    std::size_t rendered = 0;
    for (auto _ : state) {
        queue.push({60, 16});
        queue.push({40, 16});
        for (int wait = 0; wait < 2; ++wait) {
            units += unitsPerTick;
            samples.clear();
            speaker.renderUntil(units * pitClocksPerUnit, &samples);
            rendered += samples.size();
        }
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetItemsProcessed(std::int64_t(rendered));
}
BENCHMARK(synthesisedPass);

// A second of the highest note the notation plays, in audio-callback blocks.
void synthesiseHighestNote(benchmark::State& state) {
    SoundQueue queue;
    Speaker speaker(queue, 48000);
    std::vector<std::int16_t> block(1024);
    for (auto _ : state) {
        if (queue.idle()) queue.push({7902, 65535});
        for (int i = 0; i < 47; ++i) speaker.render(block.data(), block.size());
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * 47 * 1024);
}
BENCHMARK(synthesiseHighestNote)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace glyph
