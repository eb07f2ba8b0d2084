// SPDX-License-Identifier: MIT
// The libretro core's costs in our test host (bench/run): the time of one
// retro_run at a key wait and in play (median, 99th percentile, worst), and
// the size and load time of a state that holds a recorded game.
//
//   libretro_probe CORE WORK_DIR frames FRAMES
//   libretro_probe CORE WORK_DIR state RECORDING
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../tests/libretro/retro_host.h"
#include "replay/key_replayer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

glyph::test::RetroHost::Options options(const fs::path& work) {
    glyph::test::RetroHost::Options o;
    o.saveDir = work / "saves";
    o.systemDir = work / "system";
    fs::create_directories(o.saveDir);
    fs::create_directories(o.systemDir);
    if (const char* trace = std::getenv("LIBRETRO_PROBE_TRACE")) o.tracePath = trace;
    return o;
}

void report(const char* what, std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) { return micros[std::size_t(q * double(micros.size() - 1))]; };
    std::printf("   %s: %zu frames, median %.1f us, p99 %.1f us, worst %.1f us\n", what,
                micros.size(), at(0.5), at(0.99), micros.back());
}

// Each frame of a game: at the title's key wait, then jumping in play.
int frames(const fs::path& core, const fs::path& work, int count) {
    glyph::test::RetroHost host(core, options(work));
    if (!host.load()) return 1;
    host.run();
    host.tap(RETROK_c, 'c');
    host.tap(RETROK_1, '1');
    const auto timed = [&host](int n, bool jumping) {
        std::vector<double> micros;
        for (int i = 0; i < n; ++i) {
            if (jumping && i % 8 == 0) host.key(true, i % 16 ? RETROK_x : RETROK_z);
            if (jumping && i % 8 == 1) host.key(false, i % 16 ? RETROK_x : RETROK_z);
            const auto start = Clock::now();
            host.run();
            micros.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        return micros;
    };
    report("at the title's key wait", timed(count, false));
    host.tap(RETROK_n, 'n');
    report("in play, jumping", timed(count, true));
    return 0;
}

// A state of the recorded game at its last frame, loaded into the core.
int state(const fs::path& core, const fs::path& work, const fs::path& file) {
    std::vector<std::uint8_t> bytes;
    {
        std::FILE* in = std::fopen(file.c_str(), "rb");
        if (in == nullptr) return 1;
        for (int c; (c = std::fgetc(in)) != EOF;) bytes.push_back(std::uint8_t(c));
        std::fclose(in);
    }
    glyph::ParsedRecording parsed = glyph::parseRecording(bytes);
    if (!parsed.recording || !parsed.recording->end) return 1;
    const std::uint64_t endTime = parsed.recording->end->time;
    parsed.recording->end.reset();
    const std::vector<std::uint8_t> keys = glyph::encodeRecording(*parsed.recording);
    // The first frame at or after the recorded end: every read is made by then.
    const std::uint64_t frames =
        (endTime * glyph::pitClocksPerUnit * 60 + glyph::pitClockHz - 1) / glyph::pitClockHz;
    std::vector<std::uint8_t> st = {'G', 'L', 'Y', 'P', 'H', 'R', 'A', 'S', 1};
    for (int i = 0; i < 8; ++i) st.push_back(std::uint8_t(frames >> (8 * i)));
    for (int i = 0; i < 4; ++i) st.push_back(0); // no record as it began
    for (int i = 0; i < 4; ++i) st.push_back(std::uint8_t(keys.size() >> (8 * i)));
    st.insert(st.end(), keys.begin(), keys.end());

    glyph::test::RetroHost host(core, options(work));
    if (!host.load()) return 1;
    host.run();
    const auto start = Clock::now();
    const bool loaded = host.unserialize(st);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::vector<std::uint8_t> again = host.serialize();
    std::printf("   a game of %.1f min (%llu frames): state %zu bytes (%.1f bytes a second), "
                "loaded in %.3f s%s; saved again %zu bytes\n",
                double(frames) / 3600, static_cast<unsigned long long>(frames), st.size(),
                double(st.size()) * 60 / double(frames), seconds, loaded ? "" : " (REFUSED)",
                again.size());
    return loaded ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: libretro_probe CORE WORK_DIR frames N | state RECORDING\n");
        return 2;
    }
    const std::string mode = argv[3];
    if (mode == "frames") return frames(argv[1], argv[2], std::atoi(argv[4]));
    if (mode == "state") return state(argv[1], argv[2], argv[4]);
    return 2;
}
