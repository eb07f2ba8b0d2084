// SPDX-License-Identifier: MIT
// The window's link to a hall of fame (--hall URL): after each game over the
// session's recording goes to the hall on a thread of its own, and what the
// hall answered becomes a line for the window. Nothing here waits on the
// network: the game plays on whatever the hall does.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace glyph {

// Whether this build can send games to a hall (it needs cpp-httplib).
bool hallClientBuilt();
// Empty when `url` names a hall (http:// or https://, a host, maybe a port
// and a path); else why not.
std::string hallUrlRefusal(const std::string& url);

class HallClient {
  public:
    HallClient(std::string url, std::string name);
    // Waits for a send already under way (its timeouts bound that).
    ~HallClient();
    HallClient(const HallClient&) = delete;
    HallClient& operator=(const HallClient&) = delete;

    // Returns at once; a recording not sent yet is replaced by the newer one.
    void send(std::vector<std::uint8_t> recording);
    // The hall's last answer, once: lines for the window; empty when none came.
    std::vector<std::string> takeNotice();

  private:
    void work();
    std::vector<std::string> post(const std::vector<std::uint8_t>& recording);

    std::string url_;
    std::string name_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::optional<std::vector<std::uint8_t>> pending_;
    std::vector<std::string> notice_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace glyph
