// SPDX-License-Identifier: MIT
#include "hall/hall.h"

#include <sys/random.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "hall/names.h"
#include "hall/sha256.h"

namespace glyph::hall {

namespace {

using nlohmann::json;

// Builds the status, headers and body the hall sends back, out of its store, its worker pool and
// its rate limit. A submission passes checks that go from cheap to dear: name, size, rate, claim,
// digest of an earlier copy, then a replay in the pool, whose result goes to the store. The calls
// that take a target parse its query and hand the texts on to the plain ones. JSON replies,
// refusals among them, go through jsonAnswer, while the recording and the page fill an Answer by
// hand. What the store decides becomes a status in keptAnswer, before a replay as well as after
// one.
constexpr int maxLimit = 100;
// Used when the limit text is empty; a limit that is given has to lie in 1 to maxLimit.
constexpr int defaultLimit = 50;
constexpr int pageRows = 10;
// Indexed by the skill number itself, 1 to 3, so the empty text at 0 keeps the places right.
constexpr const char* skillNames[] = {"", "master", "expert", "beginner"};

// A score as the game keeps it: single precision, shown as an integer when it is one.
json scoreJson(float score) {
    // Widening to double is exact, so the digits are those of the float: 0.1f is shown as
    // 0.10000000149011612.
    const double value = double(score);
    // A whole score goes out as an integer, since a JSON double would be written with its point:
    // 1200, not 1200.0.
    if (value == double(std::int64_t(value))) return std::int64_t(value);
    return value;
}

// The full entry of a game. Hall::scores takes two fields out of it again, so a field added here
// shows up in the rankings too.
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

// Writes compact JSON on one line with a line feed after it. With the replace handler a broken
// UTF-8 sequence comes out as U+FFFD, where the default handler would throw.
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

// A new game is 201 (with the name's claim when this made it); a game the
// hall has already is answered with its entry.
Answer keptAnswer(const Kept& kept, bool claimSent, const std::string& claim = {}) {
    // Takes a result of checkClaim, earlierResult or add alike. A caller that has made no claim
    // leaves the last argument empty.
    switch (kept.result) {
    case Kept::Result::stored: {
        Answer answer = gamesAnswer(201, kept.games);
        if (kept.claimed) {
            // The claim is added to the finished body, so that the list of games is built in one
            // place. jsonAnswer makes a new Answer, which is why the status is given again.
            json body = json::parse(answer.body);
            body["claim"] = claim;
            answer = jsonAnswer(201, body);
        }
        return answer;
    }
    case Kept::Result::known:
        return gamesAnswer(200, kept.games);
    case Kept::Result::removed:
        return refusal(410, "this game was taken out of the hall and is not ranked again");
    case Kept::Result::wrongClaim:
        // One status for two cases: a token was sent and does not match, or none was sent and the
        // name needs one.
        return refusal(401, claimSent ? "the claim sent for this name is not its claim"
                                      : "this name belongs to someone else: it is sent with "
                                        "its claim (Authorization: Bearer CLAIM)");
    // Leaves the switch for the 409 below it, which names the lookalike the store found.
    case Kept::Result::confusable:
        break;
    }
    return refusal(409, "this name looks like \"" + kept.lookalike +
                            "\", which belongs to someone else");
}

// Hashes both the token a sender brings and a claim just made; the two have to go through the same
// function to be comparable in the store.
std::string textHash(std::string_view text) {
    Sha256 digest;
    digest.add(text);
    return digest.hex();
}

// "Bearer TOKEN"; empty when there is none.
std::string bearerToken(std::string_view authorization) {
    constexpr std::string_view scheme = "bearer ";
    // A header no longer than the scheme and its blank has no room for a token.
    if (authorization.size() <= scheme.size()) return {};
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(authorization[i])) != scheme[i]) return {};
    // Blanks around the token are dropped, so "Bearer  abc " gives "abc"; blanks within it stay.
    std::string_view token = authorization.substr(scheme.size());
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    return std::string(token);
}

// 32 random bytes, base64url without padding.
std::string newClaim() {
    std::array<std::uint8_t, 32> bytes{};
    for (std::size_t got = 0; got < bytes.size();) {
        // getrandom may give fewer bytes than asked or be interrupted by a signal. The loop asks
        // for the rest until 32 are there, and an error other than EINTR throws.
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0 && errno != EINTR) throw std::runtime_error("no random bytes for a claim");
        if (n > 0) got += std::size_t(n);
    }
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t bits = 0;
    int held = 0;
    for (const std::uint8_t byte : bytes) {
        // New bits come in at the right and at most 12 are waiting at once (4 left over and 8
        // new). Older ones drift left and are masked off by 63.
        bits = bits << 8 | byte;
        for (held += 8; held >= 6; held -= 6) out += digits[(bits >> (held - 6)) & 63];
    }
    // The 256 bits give 42 digits of six and leave 4 bits, which are shifted left by 2 to fill a
    // last digit: 43 characters in all.
    if (held > 0) out += digits[(bits << (6 - held)) & 63];
    return out;
}

// Takes a whole decimal integer or nothing: "12a", " 5", "+5" and a number too big for 64 bits
// give none. "-3" is read as -3, so the range is left to the callers.
std::optional<std::int64_t> numberOf(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end || text.empty()) return std::nullopt;
    return value;
}

// Gives -1 for a character that is no hex digit, which decoded relies on to tell a broken escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A query's part with its %XX and + decoded; none when a % is not followed
// by two hex digits.
std::optional<std::string> decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] != '%') {
            out += text[i];
        } else {
            // Both digits have to lie within the text. When the first fails the second is not
            // looked at, so "%4" at the end is refused without reading past it.
            const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
            const int low = high < 0 ? -1 : hexValue(text[i + 2]);
            if (low < 0) return std::nullopt;
            // For "%3D" this is 3 * 16 + 13 = 61, the character "=".
            out += char(high * 16 + low);
            i += 2;
        }
    }
    return out;
}

} // namespace

// A target without "?" gives no values and no refusal. A refused query may still hold the
// parameters read before the bad one, so callers look at refusal first.
Query parseQuery(std::string_view target) {
    Query query;
    const std::size_t mark = target.find('?');
    if (mark == std::string_view::npos) return query;
    std::string_view rest = target.substr(mark + 1);
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view part = rest.substr(0, amp);
        // Without the test for npos the last part would never go away: npos + 1 wraps to 0, and
        // substr(0) is the same text again.
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        // Empty parts, as in "a=1&&b=2" or after a last "&", are passed over.
        if (part.empty()) continue;
        // A second = is no part of a value: "skill=2=3" means nothing.
        const std::size_t equals = part.find('=');
        if (equals == std::string_view::npos ||
            part.find('=', equals + 1) != std::string_view::npos) {
            query.refusal = "a query parameter is not NAME=VALUE (an = in a value is sent as %3D)";
            return query;
        }
        // Decoding comes after the splitting, so that an encoded "&" or "=" stays part of a name
        // or value.
        const std::optional<std::string> key = decoded(part.substr(0, equals));
        const std::optional<std::string> value = decoded(part.substr(equals + 1));
        if (!key || !value) {
            query.refusal = "a query parameter holds a % not followed by two hex digits";
            return query;
        }
        // Names are compared once decoded, so "skill=1&%73kill=2" counts as naming skill twice.
        if (!query.values.emplace(*key, *value).second) {
            query.refusal = "the query names " + *key + " twice";
            return query;
        }
    }
    return query;
}

Answer refusal(int status, const std::string& reason) {
    return jsonAnswer(status, {{"error", reason}});
}

// The rate limit and the pool are set up from config_, not from the parameter, which has been
// moved from by then. This needs config_ to stay declared before them in the class. The store is
// held by reference and has to outlive the hall.
Hall::Hall(HallStore& store, HallConfig config)
    : store_(store), config_(std::move(config)),
      rate_(config_.submissionsPerMinute, config_.submissionBurst),
      pool_(WorkerLimits{.workers = config_.workers,
                         .queueLimit = config_.queueLimit,
                         .cpuPerAddressPerMinute = config_.cpuPerAddressPerMinute}) {
    // With a shared store the buckets are kept there instead of in this process. The function
    // holds this, so the hall must stay at its address.
    if (store_.shared())
        rate_.share([this](const std::string& address, double burst, double perSecond, double now) {
            return store_.takeFromBucket(address, burst, perSecond, now);
        });
}

Answer Hall::submit(std::string_view givenName, std::span<const std::uint8_t> bytes,
                    const std::string& address, std::string_view authorization) {
    // From here on the checked name and its skeleton are used, not the text as given.
    const CheckedName name = checkName(givenName);
    if (!name.refusal.empty()) return refusal(400, name.refusal);
    if (bytes.size() > config_.maxRecordingBytes)
        return refusal(413, "a recording of more than " +
                                std::to_string(config_.maxRecordingBytes) + " bytes");
    // Comes after the name and size checks, so a submission refused by those takes nothing from
    // the address's bucket.
    if (!rate_.take(address))
        return refusal(429, "too many submissions from this address; try later");
    const std::string token = bearerToken(authorization);
    // Without a token the hash stays empty; it is not the hash of an empty text.
    const std::string claimHash = token.empty() ? std::string() : textHash(token);
    // A name that is not the sender's is refused before any replay.
    if (const Kept claim = store_.checkClaim(name.name, name.skeleton, claimHash);
        claim.result != Kept::Result::stored)
        return keptAnswer(claim, !token.empty());
    // The digest is of the recording's bytes, so the same file sent again is answered from the
    // store without a replay.
    const std::string digest = sha256Hex(bytes);
    if (std::optional<Kept> earlier = store_.earlierResult(digest))
        return keptAnswer(*earlier, !token.empty());

    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    // The job refers to copy on this stack frame, so copy must live until get() returns. The wait
    // there also keeps this thread until the replay is over.
    Pending<Verification> pending = pool_.tryCompute<Verification>(address, [&copy, this] {
        return verifyRecording(copy, config_.assetsDir, config_.scratchDir, config_.limits);
    });
    // Tested before the general case so that a spent budget is told apart from a full queue: 429
    // here, 503 below.
    if (pending.admission == Admission::overBudget)
        return refusal(429, "this address has had its share of the hall's time; try later");
    if (!pending) return refusal(503, "the hall is busy verifying games; try later");
    const Verification verified = pending->get();
    if (!verified.refusal.empty()) return refusal(422, verified.refusal);
    // A claim is made for each verified game, before it is known whether the name is new. The
    // store gets its hash, and the text goes out only if add reports the name as claimed.
    const std::string claim = newClaim();
    const NewRecording recording{.digest = digest,
                                 .name = name.name,
                                 .skeleton = name.skeleton,
                                 .claimHash = claimHash,
                                 .newClaimHash = textHash(claim),
                                 .date = utcNow(),
                                 .bytes = &copy,
                                 .verified = &verified};
    return keptAnswer(store_.add(recording), !token.empty(), claim);
}

Answer Hall::submitAt(std::string_view target, std::span<const std::uint8_t> bytes,
                      const std::string& address, std::string_view authorization) {
    const Query query = parseQuery(target);
    if (!query.refusal.empty()) return refusal(400, query.refusal);
    // A missing name goes on as an empty text and is judged by checkName like any other. The view
    // points into query, which lives until submit is done.
    const auto name = query.values.find("name");
    return submit(name == query.values.end() ? std::string_view() : name->second, bytes, address,
                  authorization);
}

Answer Hall::scoresAt(std::string_view target) {
    const Query query = parseQuery(target);
    if (!query.refusal.empty()) return refusal(400, query.refusal);
    // A parameter that is absent and one that is empty both become an empty text. The views point
    // into query, so it has to outlive the call to scores.
    const auto value = [&](const char* key) {
        const auto found = query.values.find(key);
        return found == query.values.end() ? std::string_view() : std::string_view(found->second);
    };
    return scores(value("skill"), value("limit"));
}

Answer Hall::scores(std::string_view skill, std::string_view limit) {
    std::optional<int> skillWanted;
    if (!skill.empty()) {
        const std::optional<std::int64_t> value = numberOf(skill);
        // The range is checked on the 64-bit value, before it is narrowed to int.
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
        // The ranking's rows are the full entry less its pass count and its link.
        json entry = gameJson(game);
        entry.erase("passes");
        entry.erase("recording");
        list.push_back(entry);
    }
    return jsonAnswer(200, {{"scores", list}});
}

Answer Hall::game(std::string_view id) {
    const std::optional<std::int64_t> number = numberOf(id);
    // A text that is no number gets the same 404 as an unknown id, without asking the store.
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
    // The body is raw bytes, zeros among them, and its length is the string's size.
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
        // Each skill has its heading even when there is nothing to list under it.
        const std::vector<GameEntry> games = store_.best(skill, pageRows);
        if (games.empty()) {
            html += "<p>No games yet.</p>\n";
            continue;
        }
        html += "<table>\n<tr><th>#</th><th>name</th><th>score</th><th>level</th><th>date</th>"
                "<th></th></tr>\n";
        // The rank is the place in the order the store gave; equal scores still get different
        // numbers.
        int rank = 0;
        for (const GameEntry& game : games) {
            const std::string recording = "/api/games/" + std::to_string(game.id) + "/recording";
            // Texts are escaped before they go into the markup, the configured page address too;
            // plain integers go in as they are.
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
