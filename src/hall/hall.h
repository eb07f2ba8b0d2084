// SPDX-License-Identifier: MIT
// What the hall answers, apart from HTTP itself (http_server.h carries it):
// submissions verified in the worker pool and kept, the rankings, a game,
// its recording and the hall's page.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "hall/rate_limit.h"
#include "hall/store.h"
#include "hall/verify.h"
#include "hall/worker_pool.h"

namespace glyph::hall {

struct HallConfig {
    std::filesystem::path assetsDir;  // the game's shape files
    std::filesystem::path scratchDir; // where replays keep their SCORE.DAT meanwhile
    VerifyLimits limits;
    std::size_t workers = 2;     // replays at once
    std::size_t queueLimit = 16; // submissions waiting for a worker
    // CPU time the replays of one address may take a minute.
    std::chrono::milliseconds cpuPerAddressPerMinute{60'000};
    std::size_t maxRecordingBytes = std::size_t(1) << 20;
    double submissionsPerMinute = 12; // per address
    double submissionBurst = 6;
    // The browser page that plays a recording (?watch=URL), for the page's
    // "watch" links.
    std::string pageUrl = "/play/";
};

struct Answer {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::map<std::string, std::string> headers;
};

class Hall {
  public:
    Hall(HallStore& store, HallConfig config);

    // POST /api/games?name=NAME, the recording's bytes as the body;
    // `authorization`, the request's Authorization header ("Bearer CLAIM"
    // for a claimed name).
    Answer submit(std::string_view name, std::span<const std::uint8_t> bytes,
                  const std::string& address, std::string_view authorization = {});
    // The same, from the request's target as sent (its query read here, each
    // parameter once and NAME=VALUE: "skill=2=3" is refused, not taken as 3).
    Answer submitAt(std::string_view target, std::span<const std::uint8_t> bytes,
                    const std::string& address, std::string_view authorization);
    // GET /api/scores?skill=S&limit=N; the texts as given, empty when not.
    Answer scores(std::string_view skill, std::string_view limit);
    Answer scoresAt(std::string_view target);
    // GET /api/games/ID and /api/games/ID/recording.
    Answer game(std::string_view id);
    Answer recording(std::string_view id);
    // GET /: the best games of each skill.
    Answer page();

    const HallConfig& config() const { return config_; }
    const WorkerPool& workers() const { return pool_; }

  private:
    HallStore& store_;
    HallConfig config_;
    RateLimit rate_;
    WorkerPool pool_;
};

// A request target's query: its parameters decoded, or why it is refused.
struct Query {
    std::map<std::string, std::string> values;
    std::string refusal;
};
Query parseQuery(std::string_view target);

// A refusal with its one-line reason, as JSON: {"error": "..."}.
Answer refusal(int status, const std::string& reason);

} // namespace glyph::hall
