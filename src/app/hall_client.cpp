// SPDX-License-Identifier: MIT
#include "app/hall_client.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <mutex>
#include <thread>
#include <utility>

#include "app/hall_exchange.h"

#ifdef GLYPH_HALL_CLIENT
#include <dlfcn.h>

#include <nlohmann/json.hpp>

#include "os/os.h"
#include "os/shown_text.h"
#endif

namespace glyph {

namespace {

// scheme://host[:port], and the path the hall's API is under.
struct HallAddress {
    std::string origin;
    // Empty, or begins with a slash and does not end with one, so that "/api/..." can be appended
    // as it is.
    std::string path;
};

bool isHostLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-';
}

bool isAddressLetter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == ':' ||
           c == '.';
}

// http[s]://HOST[:PORT][/PATH]: HOST a name or a bracketed IPv6 address,
// PORT one to five digits, PATH printable letters without spaces.
std::optional<HallAddress> addressOf(std::string_view url) {
    if (url.size() > 200) return std::nullopt;
    // The prefix's length doubles as the index where the host begins; 0 means neither prefix
    // matched. The match is case-sensitive.
    const std::size_t scheme = url.starts_with("http://") ? 7 : url.starts_with("https://") ? 8 : 0;
    if (scheme == 0) return std::nullopt;
    const std::string_view rest = url.substr(scheme);
    // Walks along rest, past the host and then the port; whatever it has not passed at the end
    // must be the path.
    std::size_t end = 0;
    if (rest.starts_with('[')) {
        end = 1;
        while (end < rest.size() && isAddressLetter(rest[end])) ++end;
        // Refuses "[]" and a bracket left open. The size test has to come before rest[end] is
        // read.
        if (end == 1 || end == rest.size() || rest[end] != ']') return std::nullopt;
        ++end;
    } else {
        while (end < rest.size() && isHostLetter(rest[end])) ++end;
        if (end == 0) return std::nullopt;
    }
    if (end < rest.size() && rest[end] == ':') {
        // Steps over the colon and remembers the first digit, so a colon with nothing after it
        // leaves end == digits and is refused.
        const std::size_t digits = ++end;
        while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
        if (end == digits || end - digits > 5) return std::nullopt;
    }
    std::string_view path = rest.substr(end);
    // Catches leftovers of the host or port: "h:80x" leaves "x", which is no path.
    if (!path.empty() && path.front() != '/') return std::nullopt;
    if (!std::all_of(path.begin(), path.end(), [](char c) { return c >= '!' && c <= '~'; }))
        return std::nullopt;
    while (path.ends_with('/')) path.remove_suffix(1);
    return HallAddress{std::string(url.substr(0, scheme + end)), std::string(path)};
}

bool isBase64UrlLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

} // namespace

std::string hallUrlRefusal(const std::string& url) {
    if (!addressOf(url))
        return "--hall takes http://HOST[:PORT][/PATH] or https://..., not \"" + url + '"';
    return {};
}

// The length is tested before the letters, so an empty token is refused although all_of would
// accept it.
bool isHallClaim(std::string_view token) {
    return token.size() >= 16 && token.size() <= 128 &&
           std::all_of(token.begin(), token.end(), isBase64UrlLetter);
}

// Shared by the client and its thread. The url, name and deadline are set before the thread starts
// and not changed after, so they are read without the lock; the other fields are touched only
// while holding it.
struct HallClient::State {
    std::string url;
    std::string name;
    std::chrono::milliseconds deadline;
    std::mutex lock;
    std::condition_variable wake; // a recording to send, or the end
    std::condition_variable idle; // a submission ended
    std::string claim;            // the one sent; a new one replaces it
    // A single slot, not a queue: while one recording is being sent, a second and then a third
    // leave only the third to go next.
    std::optional<std::vector<std::uint8_t>> pending;
    // Set in the same locked step that empties pending, so finish() cannot catch a moment when a
    // taken recording shows in neither.
    bool busy = false;
    bool stopping = false;
    std::shared_ptr<HallCancel> current; // the submission under way
    std::vector<std::string> notice;
    // Waits here for takeNewClaim(), while claim keeps its own copy for the requests that follow.
    std::string newClaim;
};

#ifdef GLYPH_HALL_CLIENT

namespace {

using json = nlohmann::json;

constexpr char moduleName[] = "glyph-leaps-hall-client.so";
constexpr std::size_t mostWhyLetters = 36;

// The module, loaded at the first submission: beside the program (a build
// tree, an unpacked archive), else where it was installed.
HallExchangeFunction loadExchange() {
    static std::mutex lock;
    static bool tried = false;
    static HallExchangeFunction exchange = nullptr;
    const std::lock_guard hold(lock);
    if (tried) return exchange;
    // A failure is remembered too: later submissions get nullptr at once, without another search
    // or another line on stderr.
    tried = true;
    const os::Path program = os::programFolder();
    const os::Path places[] = {program / moduleName, program / GLYPH_HALL_MODULE_FROM_PROGRAM,
                               os::Path(GLYPH_HALL_MODULE_INSTALLED)};
    // Stands only if no place holds a regular file; otherwise the last failure met replaces it and
    // is the one printed.
    std::string why = "it is not installed";
    for (const os::Path& place : places) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(place, ec)) continue;
        // RTLD_NOW makes a missing symbol fail here, where the next place can still be tried, and
        // not in the middle of a submission.
        void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* error = ::dlerror();
            why = error != nullptr ? error : "it cannot be loaded";
            continue;
        }
        // Never closed: a submission given up at the end may still be in it.
        if (void* entry = ::dlsym(module, "glyph_hall_exchange")) {
            // dlsym gives an untyped pointer, so the entry's name is all that is checked: the
            // module must be built with the same signature and request types.
            exchange = reinterpret_cast<HallExchangeFunction>(entry);
            return exchange;
        }
        why = place.string() + " is not the hall client";
    }
    std::cerr << "glyph-leaps: cannot send games to the hall: the hall client (" << moduleName
              << ") " << os::shownText(why) << '\n';
    return nullptr;
}

std::string upperAscii(std::string_view text) {
    std::string shown;
    for (char c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        shown += (c >= ' ' && c <= '~') ? c : '?';
    }
    // The dots count towards the limit: 33 letters are kept and 3 dots make 36.
    if (shown.size() > mostWhyLetters) shown = shown.substr(0, mostWhyLetters - 3) + "...";
    return shown;
}

// A hall's reason: its JSON "error", or the first line of a text answer.
std::string reasonOf(std::string_view body) {
    // With false as the third argument a malformed body gives a discarded value instead of an
    // exception; it is not an object, so the text branch below handles it.
    const json answer = json::parse(body, nullptr, false);
    if (answer.is_object() && answer.contains("error") && answer["error"].is_string())
        return upperAscii(answer["error"].get<std::string>());
    return upperAscii(body.substr(0, body.find('\n')));
}

// Percent-encodes whatever could end or split the query value: "A&B" becomes "A%26B", a space
// "%20".
std::string queryEncoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        // Where char is signed, a byte above 127 would be negative and index outside hex.
        const auto byte = static_cast<unsigned char>(c);
        if (isBase64UrlLetter(c) || c == '.' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 15];
        }
    }
    return encoded;
}

// Integers only, so that dump() gives bare digits, with no quotes or decimal point; the skill is
// later put into a query as it stands.
bool isCount(const json& value) {
    return value.is_number_integer();
}

} // namespace

bool hallClientBuilt() {
    return true;
}

// Refusals are settled by the status alone and leave rankedId empty, which is how post() knows
// there is no rank to ask for.
HallVerdict readHallAnswer(int status, std::string_view body, bool heldClaim) {
    HallVerdict verdict;
    verdict.lines.emplace_back("HALL OF FAME");
    if (status == 401) {
        verdict.lines.emplace_back(heldClaim ? "THE HALL REFUSED THIS NAME'S CLAIM"
                                             : "THE NAME BELONGS TO ANOTHER PLAYER");
        verdict.lines.emplace_back("THE GAME IS NOT RANKED");
        return verdict;
    }
    if (status == 409) {
        verdict.lines.emplace_back("THE NAME IS TOO LIKE A CLAIMED ONE");
        verdict.lines.emplace_back("THE GAME IS NOT RANKED");
        return verdict;
    }
    if (status == 410) {
        verdict.lines.emplace_back("THE HALL REMOVED THIS GAME");
        return verdict;
    }
    if (status != 200 && status != 201) {
        verdict.lines.emplace_back("THE HALL REFUSED THE GAME");
        verdict.lines.push_back(reasonOf(body));
        return verdict;
    }
    const json answer = json::parse(body, nullptr, false);
    // Points into answer, so it is good only while answer lives. The loop runs to the end: the
    // last well-formed game wins, and entries lacking a proper id, score or skill are passed over.
    const json* last = nullptr;
    if (answer.is_object() && answer.contains("games") && answer["games"].is_array())
        for (const json& game : answer["games"])
            if (game.is_object() && game.contains("id") && isCount(game["id"]) &&
                game.contains("score") && game["score"].is_number() && game.contains("skill") &&
                isCount(game["skill"]))
                last = &game;
    // Also the way out for a body that is not JSON or has no list of games.
    if (last == nullptr) {
        verdict.lines.emplace_back("THE HALL KEPT NO GAME");
        return verdict;
    }
    const std::string score = (*last)["score"].dump();
    verdict.lines.push_back((status == 201 ? "VERIFIED: " : "ALREADY IN THE HALL: ") + score +
                            " POINTS");
    verdict.rankedId = (*last)["id"].dump();
    verdict.rankedSkill = (*last)["skill"].dump();
    if (status == 201 && answer.contains("claim") && answer["claim"].is_string()) {
        const std::string claim = answer["claim"].get<std::string>();
        // A claim of the wrong form is dropped without spoiling the verdict; the game still counts
        // as verified.
        if (isHallClaim(claim)) verdict.newClaim = claim;
    }
    return verdict;
}

std::string rankLine(std::string_view ranking, const std::string& id, const std::string& skill) {
    const json answer = json::parse(ranking, nullptr, false);
    if (!answer.is_object() || !answer.contains("scores") || !answer["scores"].is_array())
        return {};
    // Counts malformed entries as well, so the rank is the place in the list: a match on the third
    // entry at skill 2 gives "NUMBER 3 AT SKILL 2".
    int rank = 0;
    for (const json& entry : answer["scores"]) {
        ++rank;
        if (entry.is_object() && entry.contains("id") && isCount(entry["id"]) &&
            entry["id"].dump() == id)
            return "NUMBER " + std::to_string(rank) + " AT SKILL " + skill;
    }
    return {};
}

namespace {

// Runs on the hall's thread. The lock is taken only to copy the claim in or out, not during an
// exchange, so that send() and the take functions do not wait on the network.
std::vector<std::string> post(HallClient::State& state, const std::vector<std::uint8_t>& recording,
                              HallCancel& cancel) {
    const std::optional<HallAddress> address = addressOf(state.url);
    if (!address) return {"HALL OF FAME", "NO SUCH ADDRESS"};
    const HallExchangeFunction exchange = loadExchange();
    if (exchange == nullptr) return {"HALL OF FAME", "THIS INSTALLATION CANNOT SEND GAMES"};
    HallRequest request;
    request.origin = address->origin;
    request.method = "POST";
    request.path = address->path + "/api/games?name=" + queryEncoded(state.name);
    {
        const std::lock_guard hold(state.lock);
        request.claim = state.claim;
    }
    request.body.assign(recording.begin(), recording.end());
    request.mostAnswerBytes = mostHallAnswerBytes;
    HallAnswer answer;
    exchange(&request, &cancel, &answer);
    // Tested before the status, so an answer that was cut off is not read as a verdict.
    if (answer.tooLong)
        return {"HALL OF FAME", "THE HALL'S ANSWER IS TOO LONG", "THE GAME GOES ON"};
    if (answer.status == 0)
        return {"HALL OF FAME",
                answer.timedOut ? "THE HALL DID NOT ANSWER IN TIME" : "THE HALL CANNOT BE REACHED",
                "THE GAME GOES ON"};
    // Judged by the claim that went with this request, not by what the state holds now.
    HallVerdict verdict = readHallAnswer(answer.status, answer.body, !request.claim.empty());
    if (!verdict.newClaim.empty()) {
        const std::lock_guard hold(state.lock);
        // Kept in both places: the next submission sends it without the caller's help, and
        // takeNewClaim() hands it out for the settings.
        state.claim = verdict.newClaim;
        state.newClaim = verdict.newClaim;
    }
    if (verdict.rankedId.empty()) return verdict.lines;
    HallRequest ranking;
    ranking.origin = address->origin;
    ranking.method = "GET";
    ranking.path = address->path + "/api/scores?limit=100&skill=" + verdict.rankedSkill;
    ranking.mostAnswerBytes = mostHallAnswerBytes;
    HallAnswer ranked;
    // Uses the same cancel object, so both exchanges share one deadline. If this one fails, only
    // the rank line is missing; the verdict stands.
    exchange(&ranking, &cancel, &ranked);
    if (ranked.status == 200)
        if (std::string line = rankLine(ranked.body, verdict.rankedId, verdict.rankedSkill);
            !line.empty())
            verdict.lines.push_back(std::move(line));
    return verdict.lines;
}

} // namespace

#else

// Without GLYPH_HALL_CLIENT the thread and the client below work unchanged; each submission simply
// ends at once with a notice that this build cannot send.
bool hallClientBuilt() {
    return false;
}

HallVerdict readHallAnswer(int, std::string_view, bool) {
    return {{"HALL OF FAME", "THIS BUILD CANNOT SEND GAMES"}, {}, {}, {}};
}

std::string rankLine(std::string_view, const std::string&, const std::string&) {
    return {};
}

namespace {

std::vector<std::string> post(HallClient::State&, const std::vector<std::uint8_t>&, HallCancel&) {
    return {"HALL OF FAME", "THIS BUILD CANNOT SEND GAMES"};
}

} // namespace

#endif

namespace {

// The hall's thread: one submission at a time; whatever happens in one
// becomes its lines, never an end of the program.
void work(const std::shared_ptr<HallClient::State>& shared) {
    HallClient::State& state = *shared;
    for (;;) {
        std::vector<std::uint8_t> recording;
        std::shared_ptr<HallCancel> cancel;
        {
            std::unique_lock hold(state.lock);
            // The predicate covers a recording stored before the wait began, as well as spurious
            // wakes.
            state.wake.wait(hold, [&state] { return state.stopping || state.pending; });
            // Comes before pending is looked at, so an ending client starts no further submission.
            if (state.stopping) return;
            recording = std::move(*state.pending);
            state.pending.reset();
            state.busy = true;
            // The deadline runs from the moment the recording is taken up, not from send(); time
            // spent waiting behind another submission does not count.
            cancel =
                std::make_shared<HallCancel>(std::chrono::steady_clock::now() + state.deadline);
            state.current = cancel;
        }
        std::vector<std::string> lines;
        // An exception leaving a thread's function would terminate the whole program.
        try {
            lines = post(state, recording, *cancel);
        } catch (...) {
            lines = {"HALL OF FAME", "THE GAME COULD NOT BE SENT"};
        }
        {
            const std::lock_guard hold(state.lock);
            // Replaces a notice the window has not taken yet. It is stored before busy falls, so
            // whoever sees the submission ended also finds its lines.
            state.notice = std::move(lines);
            state.busy = false;
            state.current.reset();
        }
        state.idle.notify_all();
    }
}

// Printable letters only: the name goes in a line of the settings file.
std::string shownName(std::string name) {
    // Bytes from 0x80 up are kept, so UTF-8 names survive; a name with nothing left becomes
    // PLAYER.
    std::erase_if(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    return name.empty() ? std::string("PLAYER") : name;
}

} // namespace

HallClient::HallClient(std::string url, std::string name, std::string claim,
                       std::chrono::milliseconds deadline)
    : state_(std::make_shared<State>()) {
    state_->url = std::move(url);
    state_->name = shownName(std::move(name));
    state_->claim = isHallClaim(claim) ? std::move(claim) : std::string();
    state_->deadline = deadline;
    // The lambda holds its own reference to the state, so the detached thread may outlive the
    // client. It must start last, once the fields it reads without the lock are set.
    std::thread([shared = state_] { work(shared); }).detach();
}

HallClient::~HallClient() {
    if (!finished_) finish();
}

void HallClient::send(std::vector<std::uint8_t> recording) {
    {
        const std::lock_guard hold(state_->lock);
        if (state_->stopping) return;
        state_->pending = std::move(recording);
    }
    state_->wake.notify_all();
}

std::vector<std::string> HallClient::takeNotice() {
    const std::lock_guard hold(state_->lock);
    return std::exchange(state_->notice, {});
}

std::string HallClient::takeNewClaim() {
    const std::lock_guard hold(state_->lock);
    return std::exchange(state_->newClaim, {});
}

// Sets finished_ without the lock, so this and the destructor belong on one thread.
void HallClient::finish(std::chrono::milliseconds wait) {
    if (finished_) return;
    finished_ = true;
    bool unsent = false;
    {
        std::unique_lock hold(state_->lock);
        // Returns at once when nothing is under way. A recording still pending counts as
        // unfinished, so the end of one submission does not stop the wait while another is due.
        state_->idle.wait_for(hold, wait, [this] { return !state_->busy && !state_->pending; });
        unsent = state_->busy || state_->pending;
        state_->stopping = true;
        state_->pending.reset();
        // Asks the exchange under way to give up; the thread then finds stopping set when it comes
        // back to its loop.
        if (state_->current) state_->current->cancel();
    }
    // An idle thread sleeps on wake and would not see stopping without this.
    state_->wake.notify_all();
    // The thread keeps the state it shares: a submission given up (a name
    // lookup the system does not bound) ends on its own or with the program.
    if (unsent)
        std::cerr << "glyph-leaps: the last game was not sent to the hall: it had not answered "
                     "when the program ended\n";
}

} // namespace glyph
