// SPDX-License-Identifier: MIT
// The window's link to a hall of fame (--hall URL): after each game over the
// session's recording goes to the hall on a thread of its own, and what the
// hall answered becomes a line for the window. Nothing here waits on the
// network: the game plays on whatever the hall does, and the program's end
// waits for it a second at most.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glyph {

// Whether this build can send games to a hall (GLYPH_HALL_CLIENT).
bool hallClientBuilt();
// Empty when `url` names a hall (http:// or https://, a host, maybe a port
// and a path); else why not.
std::string hallUrlRefusal(const std::string& url);
// Whether `token` looks like a claim a hall hands out (base64url letters, of
// a sane length): nothing else is ever kept in the settings.
bool isHallClaim(std::string_view token);

// The most the client reads of one answer (the hall's are a few hundred
// bytes): a hall that sends more is given up at once.
constexpr std::size_t mostHallAnswerBytes = std::size_t(64) << 10;
// One submission's whole time, its ranking included (the hall replays the
// whole session first).
constexpr std::chrono::milliseconds hallDeadline{20000};
// What the program's end waits for a submission under way.
constexpr std::chrono::milliseconds hallEndWait{1000};

// What a hall answered to a submission, read: the lines for the window, the
// claim a first submission of a name gets, and the entry to look up in the
// ranking (its id and skill) when the game is ranked.
struct HallVerdict {
    std::vector<std::string> lines;
    std::string newClaim;
    std::string rankedId;
    std::string rankedSkill;
};
// `body` is at most mostHallAnswerBytes; `heldClaim` whether one was sent.
HallVerdict readHallAnswer(int status, std::string_view body, bool heldClaim);
// The line of the rank of entry `id` in a ranking answer; empty when it is not there.
std::string rankLine(std::string_view ranking, const std::string& id, const std::string& skill);

class HallClient {
  public:
    // `claim`: the one this player holds for `name` at this hall (empty: none).
    HallClient(std::string url, std::string name, std::string claim = {},
               std::chrono::milliseconds deadline = hallDeadline);
    // finish(), when it was not called.
    ~HallClient();
    HallClient(const HallClient&) = delete;
    HallClient& operator=(const HallClient&) = delete;

    // Returns at once; a recording not sent yet is replaced by the newer one.
    void send(std::vector<std::uint8_t> recording);
    // The hall's last answer, once: lines for the window; empty when none came.
    std::vector<std::string> takeNotice();
    // A claim the hall gave this name, once, to be kept (empty when none came).
    std::string takeNewClaim();
    // Waits for a submission under way up to `wait`, then gives it up with a
    // line on stderr saying the game was not sent; nothing is sent after.
    void finish(std::chrono::milliseconds wait = hallEndWait);

    struct State;

  private:
    std::shared_ptr<State> state_;
    bool finished_ = false;
};

} // namespace glyph
