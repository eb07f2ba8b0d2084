// SPDX-License-Identifier: MIT
#include "hall/hall.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <vector>

#include "hall/names.h"
#include "hall/sha256.h"

namespace glyph::hall {

namespace {

using nlohmann::json;

constexpr int maxLimit = 100;
constexpr int defaultLimit = 50;
constexpr int pageRows = 10;
constexpr const char* skillNames[] = {"", "master", "expert", "beginner"};

// A score as the game keeps it: single precision, shown as an integer when it is one.
json scoreJson(float score) {
    const double value = double(score);
    if (value == double(std::int64_t(value))) return std::int64_t(value);
    return value;
}

json gameJson(const GameEntry& game) {
    return {{"id", game.id},
            {"name", game.name},
            {"score", scoreJson(game.score)},
            {"level", game.level},
            {"skill", game.skill},
            {"passes", game.passes},
            {"date", game.date},
            {"recording", "/api/games/" + std::to_string(game.id) + "/recording"}};
}

Answer jsonAnswer(int status, const json& body) {
    Answer answer;
    answer.status = status;
    // Names may hold anything UTF-8: the dump keeps it, escaping what JSON needs.
    answer.body = body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    return answer;
}

Answer gamesAnswer(int status, const std::vector<GameEntry>& games) {
    json list = json::array();
    for (const GameEntry& game : games) list.push_back(gameJson(game));
    return jsonAnswer(status, {{"games", list}});
}

// A new game is 201; a game the hall has already is answered with its entry.
Answer keptAnswer(const Kept& kept) {
    switch (kept.result) {
    case Kept::Result::stored:
        return gamesAnswer(201, kept.games);
    case Kept::Result::known:
        return gamesAnswer(200, kept.games);
    case Kept::Result::removed:
        break;
    }
    return refusal(410, "this game was taken out of the hall and is not ranked again");
}

std::optional<std::int64_t> numberOf(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end || text.empty()) return std::nullopt;
    return value;
}

} // namespace

Answer refusal(int status, const std::string& reason) {
    return jsonAnswer(status, {{"error", reason}});
}

Hall::Hall(HallStore& store, HallConfig config)
    : store_(store), config_(std::move(config)),
      rate_(config_.submissionsPerMinute, config_.submissionBurst),
      pool_(config_.workers, config_.queueLimit) {}

Answer Hall::submit(std::string_view name, std::span<const std::uint8_t> bytes,
                    const std::string& address) {
    if (const std::string why = nameRefusal(name); !why.empty()) return refusal(400, why);
    if (bytes.size() > config_.maxRecordingBytes)
        return refusal(413, "a recording of more than " +
                                std::to_string(config_.maxRecordingBytes) + " bytes");
    if (!rate_.take(address))
        return refusal(429, "too many submissions from this address; try later");
    const std::string digest = sha256Hex(bytes);
    if (std::optional<Kept> earlier = store_.earlierResult(digest)) return keptAnswer(*earlier);

    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    std::optional<std::future<Verification>> pending =
        pool_.tryCompute<Verification>([&copy, this] {
            return verifyRecording(copy, config_.assetsDir, config_.scratchDir, config_.limits);
        });
    if (!pending) return refusal(503, "the hall is busy verifying games; try later");
    const Verification verified = pending->get();
    if (!verified.refusal.empty()) return refusal(422, verified.refusal);
    NewRecording recording{digest, std::string(name), utcNow(), &copy, &verified};
    return keptAnswer(store_.add(recording));
}

Answer Hall::scores(std::string_view skill, std::string_view limit) {
    std::optional<int> skillWanted;
    if (!skill.empty()) {
        const std::optional<std::int64_t> value = numberOf(skill);
        if (!value || *value < 1 || *value > 3) return refusal(400, "skill is 1, 2 or 3");
        skillWanted = int(*value);
    }
    int count = defaultLimit;
    if (!limit.empty()) {
        const std::optional<std::int64_t> value = numberOf(limit);
        if (!value || *value < 1 || *value > maxLimit)
            return refusal(400, "limit is 1 to " + std::to_string(maxLimit));
        count = int(*value);
    }
    json list = json::array();
    for (const GameEntry& game : store_.best(skillWanted, count)) {
        json entry = gameJson(game);
        entry.erase("passes");
        entry.erase("recording");
        list.push_back(entry);
    }
    return jsonAnswer(200, {{"scores", list}});
}

Answer Hall::game(std::string_view id) {
    const std::optional<std::int64_t> number = numberOf(id);
    const std::optional<GameEntry> found = number ? store_.game(*number) : std::nullopt;
    if (!found) return refusal(404, "no such game");
    return jsonAnswer(200, gameJson(*found));
}

Answer Hall::recording(std::string_view id) {
    const std::optional<std::int64_t> number = numberOf(id);
    const std::optional<StoredRecording> found =
        number ? store_.recordingOf(*number) : std::nullopt;
    if (!found) return refusal(404, "no such game");
    Answer answer;
    answer.contentType = "application/octet-stream";
    answer.body.assign(found->bytes.begin(), found->bytes.end());
    // The record SCORE.DAT held when it was played, for a replay that asks
    // for a name where the game did.
    answer.headers["X-Glyph-Start-Record"] = json(scoreJson(found->startRecord)).dump();
    return answer;
}

Answer Hall::page() {
    std::string html = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>GLYPH-LEAPS hall of fame</title>
<style>
body { background: #000; color: #5ff; font-family: monospace; margin: 2em; }
h1 { color: #f5f; } h2 { color: #fff; }
table { border-collapse: collapse; margin-bottom: 2em; }
td, th { padding: 0.2em 1em; text-align: left; } td.n { text-align: right; }
a { color: #ff5; }
</style>
</head>
<body>
<h1>GLYPH-LEAPS hall of fame</h1>
<p>Every game here was played again by the hall from its recording before it was ranked.</p>
)";
    for (int skill = 1; skill <= 3; ++skill) {
        html += "<h2>Skill " + std::to_string(skill) + " (" + skillNames[skill] + ")</h2>\n";
        const std::vector<GameEntry> games = store_.best(skill, pageRows);
        if (games.empty()) {
            html += "<p>No games yet.</p>\n";
            continue;
        }
        html += "<table>\n<tr><th>#</th><th>name</th><th>score</th><th>level</th><th>date</th>"
                "<th></th></tr>\n";
        int rank = 0;
        for (const GameEntry& game : games) {
            const std::string recording = "/api/games/" + std::to_string(game.id) + "/recording";
            html += "<tr><td class=n>" + std::to_string(++rank) + "</td><td>" +
                    htmlEscaped(game.name) + "</td><td class=n>" +
                    htmlEscaped(scoreJson(game.score).dump()) + "</td><td class=n>" +
                    std::to_string(game.level) + "</td><td>" + htmlEscaped(game.date) +
                    "</td><td><a href=\"" + htmlEscaped(config_.pageUrl) +
                    "?watch=" + htmlEscaped(recording) + "\">watch</a></td></tr>\n";
        }
        html += "</table>\n";
    }
    html += "</body>\n</html>\n";
    Answer answer;
    answer.contentType = "text/html; charset=utf-8";
    answer.body = std::move(html);
    return answer;
}

} // namespace glyph::hall
