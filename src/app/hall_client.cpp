// SPDX-License-Identifier: MIT
#include "app/hall_client.h"

#include <regex>
#include <utility>

#ifdef GLYPH_HALL_CLIENT
#include <httplib.h>
#endif

namespace glyph {

namespace {

// Sends finished recordings to a hall of fame over HTTP and turns its replies into short lines of
// text. The constructor starts a thread running work(), which sleeps until send() leaves a
// recording or the destructor sets stopping_, then calls post() and stores the lines for
// takeNotice(). lock_ guards pending_, notice_ and stopping_, while url_ and name_ are set before
// the thread starts and stay unchanged. Without GLYPH_HALL_CLIENT the thread still runs, but
// post() gives a fixed answer.
constexpr int connectSeconds = 3;
constexpr int answerSeconds = 20; // the hall replays the whole session first

// scheme://host[:port], and the path the hall's API is under.
struct HallAddress {
    std::string origin;
    std::string path;
};

std::optional<HallAddress> addressOf(const std::string& url) {
    static const std::regex form(
        R"(^(https?://[A-Za-z0-9.\-]+(:[0-9]{1,5})?|https?://\[[0-9A-Fa-f:.]+\](:[0-9]{1,5})?)(/[!-~]*)?$)");
    std::smatch parts;
    // The length test comes first, so the regex sees at most 200 characters.
    if (url.size() > 200 || !std::regex_match(url, parts, form)) return std::nullopt;
    std::string path = parts[4].str();
    while (!path.empty() && path.back() == '/') path.pop_back();
    return HallAddress{parts[1].str(), path};
}

#ifdef GLYPH_HALL_CLIENT
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}
#endif

} // namespace

std::string hallUrlRefusal(const std::string& url) {
    if (!addressOf(url))
        return "--hall takes http://HOST[:PORT][/PATH] or https://..., not \"" + url + '"';
    return {};
}

HallClient::HallClient(std::string url, std::string name)
    : url_(std::move(url)), name_(std::move(name)), thread_([this] { work(); }) {}

HallClient::~HallClient() {
    {
        // Set under the lock, or the worker could test the flag, miss the wake-up and sleep on
        // while join() waits.
        const std::lock_guard hold(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void HallClient::send(std::vector<std::uint8_t> recording) {
    {
        const std::lock_guard hold(lock_);
        pending_ = std::move(recording);
    }
    wake_.notify_all();
}

std::vector<std::string> HallClient::takeNotice() {
    const std::lock_guard hold(lock_);
    return std::exchange(notice_, {});
}

void HallClient::work() {
    for (;;) {
        std::vector<std::uint8_t> recording;
        {
            std::unique_lock hold(lock_);
            wake_.wait(hold, [this] { return stopping_ || pending_; });
            // Stopping is tested before the recording is taken, so one still pending at shutdown
            // is dropped.
            if (stopping_) return;
            recording = std::move(*pending_);
            // Moving out of the optional leaves it engaged; without the reset the next wait would
            // return at once with a stale recording.
            pending_.reset();
        }
        // The lock is not held here, so send() and takeNotice() do not wait for the network.
        std::vector<std::string> notice = post(recording);
        const std::lock_guard hold(lock_);
        notice_ = std::move(notice);
    }
}

#ifdef GLYPH_HALL_CLIENT

bool hallClientBuilt() {
    return true;
}

std::vector<std::string> HallClient::post(const std::vector<std::uint8_t>& recording) {
    const std::optional<HallAddress> address = addressOf(url_);
    if (!address) return {"HALL OF FAME", "NO SUCH ADDRESS"};
    httplib::Client client(address->origin);
    client.set_connection_timeout(connectSeconds);
    client.set_read_timeout(answerSeconds);
    client.set_write_timeout(answerSeconds);
    const std::string body(recording.begin(), recording.end());
    const auto answer = client.Post(
        (address->path + "/api/games?name=" + httplib::detail::encode_query_param(name_)).c_str(),
        body, "application/octet-stream");
    if (!answer) return {"HALL OF FAME", "THE HALL CANNOT BE REACHED", "THE GAME GOES ON"};
    if (answer->status != 200 && answer->status != 201) {
        std::string why = answer->body.substr(0, answer->body.find('\n'));
        // Cut to 36 characters in all: 33 kept and three dots.
        if (why.size() > 36) why = why.substr(0, 33) + "...";
        return {"HALL OF FAME", "THE HALL REFUSED THE GAME", upper(why)};
    }
    // The last game's score and where it ranks: "score":N and "id":N of the
    // last entry, read without a JSON library of the game's own.
    static const std::regex entry(
        R"re("id":([0-9]+)[^}]*"score":(-?[0-9.eE+]+)[^}]*"skill":([0-9]))re");
    std::string id, score, skill;
    // Each match overwrites the last, so the final entry remains; with no match id stays empty.
    for (std::sregex_iterator it(answer->body.begin(), answer->body.end(), entry), end; it != end;
         ++it) {
        id = (*it)[1];
        score = (*it)[2];
        skill = (*it)[3];
    }
    if (id.empty()) return {"HALL OF FAME", "THE HALL KEPT NO GAME"};
    std::vector<std::string> lines = {"HALL OF FAME", "VERIFIED: " + score + " POINTS"};
    // The rank is an extra: without a reply, or without this id in it, the score line is returned
    // alone. A match on the third entry gives NUMBER 3.
    if (const auto ranking =
            client.Get((address->path + "/api/scores?limit=100&skill=" + skill).c_str())) {
        int rank = 0;
        for (std::sregex_iterator it(ranking->body.begin(), ranking->body.end(), entry), end;
             it != end; ++it) {
            ++rank;
            if ((*it)[1] == id) {
                lines.push_back("NUMBER " + std::to_string(rank) + " AT SKILL " + skill);
                break;
            }
        }
    }
    return lines;
}

#else

bool hallClientBuilt() {
    return false;
}

std::vector<std::string> HallClient::post(const std::vector<std::uint8_t>&) {
    return {"HALL OF FAME", "THIS BUILD CANNOT SEND GAMES"};
}

#endif

} // namespace glyph
