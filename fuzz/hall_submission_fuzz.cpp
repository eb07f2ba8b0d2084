// SPDX-License-Identifier: MIT
// Any bytes as a submission to the hall: its handler checks the name and
// the size, replays the recording within its budget and keeps what it
// verified in a database in memory, and never crashes, leaks or hangs. The
// first byte picks one of a few names, good and bad.
//
// As in the replay target, a refused file is tried again with the check sum
// its bytes need, so that mutations reach the replay.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "check_sum.h"
#include "hall/hall.h"
#include "hall/store.h"

namespace {

glyph::hall::Hall& hall() {
    static glyph::hall::HallStore store(glyph::hall::openSqlite(":memory:"));
    static glyph::hall::Hall hall(store, [] {
        glyph::hall::HallConfig config;
        config.assetsDir = GLYPH_FUZZ_ASSETS;
        config.scratchDir = std::filesystem::temp_directory_path();
        config.limits.maxPasses = 20'000;
        config.limits.cpuTime = std::chrono::seconds(5);
        config.submissionBurst = 1e12;
        return config;
    }());
    return hall;
}

constexpr const char* names[] = {"ANN",          "",
                                 "a\nb",         "\xff\xfe",
                                 "<b>&amp;</b>", "a name far longer than any name the hall takes"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char* name = names[data[0] % (sizeof names / sizeof names[0])];
    const std::span bytes(data + 1, size - 1);
    const glyph::hall::Answer answer = hall().submit(name, bytes, "192.0.2.1");
    if (answer.status == 422 && bytes.size() >= 4)
        hall().submit(name, glyph::fuzz::withCheckSumMended(bytes), "192.0.2.1");
    return 0;
}
