// SPDX-License-Identifier: MIT
// The hall's load figures (bench/hall_load.sh runs it):
//
//   hall_load verify FILE --assets DIR
//       the cost of verifying one recording: its passes, the CPU time and
//       passes a second of the replay without outputs;
//   hall_load load --port P --clients N --readers M --seconds S FILE...
//       N clients send the recordings over and over for S seconds, each
//       copy in bytes of its own (its header's program text, which a replay
//       does not go by) so that every one is verified, under a name of its
//       own; M readers ask GET /api/scores meanwhile. The hall knows a game
//       by its replay, so a copy after the first is answered with the first's
//       entries (200) once verified. Prints the submissions verified a
//       second and the latencies' p50 and p99. Each client is an address of
//       its own (X-Real-IP; the hall runs --behind-proxy), as players are.
//   hall_load kept --port P --clients N --seconds S FILE
//       N clients each on one kept connection send the same recording over
//       and over (the hall answers it from the game it already has): the
//       requests a second the connections carry.
#include <CLI/CLI.hpp>
#include <httplib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/read_file.h"
#include "hall/verify.h"
#include "replay/key_recording.h"

namespace {

using Clock = std::chrono::steady_clock;

// Any status but read ends the process with status 1, so callers use the bytes without a check.
// load calls this before it starts its threads, so the exit never cuts into running requests.
std::vector<std::uint8_t> readRecording(const std::string& file) {
    const glyph::FileBytes read = glyph::readFileBytes(file, std::size_t(64) << 20);
    if (read.status != glyph::FileBytes::Status::read) {
        std::cerr << "hall_load: cannot read " << file << '\n';
        std::exit(1);
    }
    return read.bytes;
}

// The clock counts the calling thread alone. A difference of two readings means something only
// when both come from the same thread, and work handed to other threads would not show in it.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Takes its values by copy, so sorting leaves the caller's order alone. The index is the share of
// the count, cut to a whole number: for 50 values p 0.99 gives 49.5, so index 49, the largest. The
// min keeps p = 1 inside the vector, and an empty one gives 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

int verifyOne(const std::string& file, const std::string& assets) {
    const std::vector<std::uint8_t> bytes = readRecording(file);
    const glyph::ParsedRecording parsed = glyph::parseRecording(bytes);
    glyph::hall::VerifyLimits limits;
    limits.cpuTime = std::chrono::minutes(10);
    limits.maxPasses = std::uint64_t(1) << 40;
    limits.maxGames = std::size_t(1) << 30; // the replay's cost, however many games it holds
    const double start = cpuSeconds();
    const auto wallStart = Clock::now();
    const glyph::hall::Verification v =
        glyph::hall::verifyRecording(bytes, assets, std::filesystem::temp_directory_path(), limits);
    const double cpu = cpuSeconds() - start;
    const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    const double hours = parsed.recording && parsed.recording->end
                             ? double(parsed.recording->end->time) / 32 / 18.2065 / 3600
                             : 0;
    std::printf("verify %s: %zu bytes, %.2f hours of play, %zu games, %llu passes, "
                "%.3f s CPU (%.3f s), %.0f passes/s, %d replays%s%s\n",
                file.c_str(), bytes.size(), hours, v.games.size(),
                static_cast<unsigned long long>(v.passes), cpu, wall, double(v.passes) / cpu,
                v.replays, v.refusal.empty() ? "" : ", refused: ", v.refusal.c_str());
    return v.refusal.empty() ? 0 : 1;
}

// The recording with another program text in its header: the same games,
// other bytes, verified again.
std::string renamed(const std::vector<std::uint8_t>& bytes, std::uint64_t n) {
    glyph::ParsedRecording parsed = glyph::parseRecording(bytes);
    parsed.recording->header.programVersion = "load-" + std::to_string(n);
    const std::vector<std::uint8_t> out = glyph::encodeRecording(*parsed.recording);
    return std::string(out.begin(), out.end());
}

int load(int port, int clients, int readers, double seconds,
         const std::vector<std::string>& files) {
    std::vector<std::vector<std::uint8_t>> recordings;
    for (const std::string& file : files) recordings.push_back(readRecording(file));
    std::atomic<std::uint64_t> copies = 0;
    std::mutex lock;
    std::vector<double> submitMs, scoresMs;
    std::atomic<int> verified = 0, busy = 0, other = 0;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);

    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(120);
            // A player of its own: the hall shares its workers between addresses.
            client.set_default_headers({{"X-Real-IP", "10.0.0." + std::to_string(c + 1)}});
            client.set_tcp_nodelay(true); // its headers and body go out without waiting
            std::size_t next = std::size_t(c);
            while (Clock::now() < end) {
                const std::uint64_t copy = copies++;
                const std::string body = renamed(recordings[next++ % recordings.size()], copy);
                const std::string path = "/api/games?name=load-" + std::to_string(copy);
                const auto start = Clock::now();
                const auto answer = client.Post(path, body, "application/octet-stream");
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                const int status = answer ? answer->status : -1;
                if (status == 201 || status == 200) {
                    ++verified;
                    const std::lock_guard hold(lock);
                    submitMs.push_back(ms);
                } else if (status == 503) {
                    ++busy;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                } else {
                    ++other;
                }
            }
        });
    for (int r = 0; r < readers; ++r)
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            while (Clock::now() < end) {
                const auto start = Clock::now();
                const auto answer = client.Get("/api/scores?skill=1&limit=50");
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (!answer || answer->status != 200) {
                    ++other;
                    continue;
                }
                const std::lock_guard hold(lock);
                scoresMs.push_back(ms);
            }
        });
    for (std::thread& thread : threads) thread.join();
    std::printf("load: %d clients, %d readers, %.0f s: %.1f submissions verified a second "
                "(%d; %d turned away busy, %d other answers); submit p50 %.1f ms p99 %.1f ms; "
                "GET /api/scores %zu answers, p50 %.2f ms p99 %.2f ms\n",
                clients, readers, seconds, double(verified) / seconds, verified.load(), busy.load(),
                other.load(), percentile(submitMs, 0.5), percentile(submitMs, 0.99),
                scoresMs.size(), percentile(scoresMs, 0.5), percentile(scoresMs, 0.99));
    return other == 0 ? 0 : 1;
}

int kept(int port, int clients, double seconds, const std::string& file) {
    const std::vector<std::uint8_t> bytes = readRecording(file);
    const std::string body(bytes.begin(), bytes.end());
    std::string claim;
    // A name of this run's own: the hall gives its claim with the first answer.
    const std::string target = "/api/games?name=kept-" + std::to_string(getpid());
    {
        httplib::Client first("127.0.0.1", port);
        const auto answer = first.Post(target, body, "application/octet-stream");
        if (!answer || (answer->status != 201 && answer->status != 200)) {
            std::cerr << "hall_load: the first submission was not taken\n";
            return 1;
        }
        // The name's claim, which the later submissions send.
        const std::string mark = "\"claim\":\"";
        if (const std::size_t at = answer->body.find(mark); at != std::string::npos) {
            const std::size_t from = at + mark.size();
            claim = "Bearer " + answer->body.substr(from, answer->body.find('"', from) - from);
        }
    }
    std::atomic<int> answered = 0, other = 0;
    std::mutex lock;
    std::vector<double> ms;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            // The client's own two sends (headers, body) wait for no acknowledgement.
            client.set_tcp_nodelay(true);
            if (!claim.empty()) client.set_default_headers({{"Authorization", claim}});
            std::vector<double> mine;
            while (Clock::now() < end) {
                const auto start = Clock::now();
                const auto answer = client.Post(target, body, "application/octet-stream");
                mine.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                if (answer && answer->status == 200)
                    ++answered;
                else
                    ++other;
            }
            const std::lock_guard hold(lock);
            ms.insert(ms.end(), mine.begin(), mine.end());
        });
    for (std::thread& thread : threads) thread.join();
    std::printf("kept: %d clients on kept connections, %.0f s: %.0f answers a second (%d; %d "
                "other), p50 %.2f ms p99 %.2f ms\n",
                clients, seconds, double(answered) / seconds, answered.load(), other.load(),
                percentile(ms, 0.5), percentile(ms, 0.99));
    return other == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"The hall's load figures"};
    app.require_subcommand(1);
    std::string file, assets;
    CLI::App* verify = app.add_subcommand("verify", "the cost of verifying one recording");
    verify->add_option("FILE", file)->required();
    verify->add_option("--assets", assets)->required();
    int port = 0, clients = 8, readers = 2;
    double seconds = 20;
    std::vector<std::string> files;
    CLI::App* loadCommand = app.add_subcommand("load", "clients and readers for a fixed time");
    loadCommand->add_option("--port", port)->required();
    loadCommand->add_option("--clients", clients);
    loadCommand->add_option("--readers", readers);
    loadCommand->add_option("--seconds", seconds);
    loadCommand->add_option("FILES", files)->required();
    CLI::App* keptCommand =
        app.add_subcommand("kept", "one recording over and over on kept connections");
    keptCommand->add_option("--port", port)->required();
    keptCommand->add_option("--clients", clients);
    keptCommand->add_option("--seconds", seconds);
    keptCommand->add_option("FILE", file)->required();
    CLI11_PARSE(app, argc, argv);
    if (verify->parsed()) return verifyOne(file, assets);
    if (keptCommand->parsed()) return kept(port, clients, seconds, file);
    return load(port, clients, readers, seconds, files);
}
