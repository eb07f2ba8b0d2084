// SPDX-License-Identifier: MIT
// Reading a long recording for a replay: the one-pass check before the game
// starts, and the records decoded one by one as the game reads them, beside
// the whole list of records the file once became.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "replay/key_recording.h"

namespace glyph {
namespace {

// About a careful player's hour: runs of empty polls between steering keys,
// a key wait now and then, a silence.
const std::vector<std::uint8_t>& longRecording() {
    static const std::vector<std::uint8_t> bytes = [] {
        RecordingEncoder encoder(RecordingHeader{"bench", 0, 1});
        std::uint64_t time = 0;
        for (std::uint64_t i = 0; i < 1'000'000; ++i) {
            encoder.add(KeyRecord{KeyOp::poll, {}, 0, 1 + i % 7});
            encoder.add(KeyRecord{KeyOp::poll, i % 3 ? "z" : "x", 0, 1});
            if (i % 50 == 0) {
                time += 32 * 40;
                encoder.add(KeyRecord{KeyOp::wait, "Y", time, 1});
            }
            if (i % 5000 == 0) encoder.addSilence(time);
        }
        return encoder.take();
    }();
    return bytes;
}

void recordingCheckedWhole(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = longRecording();
    for (auto _ : state) {
        CheckedRecording checked = checkRecording(bytes, CutRecord::endBefore);
        benchmark::DoNotOptimize(checked.recording->reads);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(recordingCheckedWhole)->Unit(benchmark::kMillisecond);

void recordingDecodedByCursor(benchmark::State& state) {
    const RecordingFile file = *checkRecording(longRecording(), CutRecord::endBefore).recording;
    std::int64_t records = 0;
    for (auto _ : state) {
        RecordCursor cursor(file);
        while (const std::optional<KeyRecord> record = cursor.nextRecord()) {
            benchmark::DoNotOptimize(record->count);
            ++records;
        }
    }
    state.SetItemsProcessed(records);
}
BENCHMARK(recordingDecodedByCursor)->Unit(benchmark::kMillisecond);

void recordingParsedIntoRecords(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = longRecording();
    for (auto _ : state) {
        ParsedRecording parsed = parseRecording(bytes, CutRecord::endBefore);
        benchmark::DoNotOptimize(parsed.recording->records.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(recordingParsedIntoRecords)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace glyph
