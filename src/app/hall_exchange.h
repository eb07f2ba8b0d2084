// SPDX-License-Identifier: MIT
// One HTTP exchange with a hall of fame, made by a small module of the
// game's own (glyph-leaps-hall-client.so) that the window loads only once a
// hall is set: the HTTP and TLS libraries it needs cost a window without a
// hall nothing. app/hall_client.cpp loads it; app/hall_exchange.cpp is it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

namespace glyph {

// Ends an exchange early: its deadline passed, or the program is ending.
// The exchange waits on it beside the network and gives up once it fires.
class HallCancel {
  public:
    explicit HallCancel(std::chrono::steady_clock::time_point deadline) : deadline_(deadline) {}
    void cancel() {
        {
            const std::lock_guard hold(lock_);
            cancelled_ = true;
        }
        changed_.notify_all();
    }
    bool cancelled() {
        const std::lock_guard hold(lock_);
        return cancelled_ || std::chrono::steady_clock::now() >= deadline_;
    }
    // One exchange's watch: waitForEnd() returns once cancelled, at the
    // deadline, or once the exchange begun has called finish().
    void begin() {
        const std::lock_guard hold(lock_);
        done_ = false;
    }
    void waitForEnd() {
        std::unique_lock hold(lock_);
        changed_.wait_until(hold, deadline_, [this] { return cancelled_ || done_; });
    }
    void finish() {
        {
            const std::lock_guard hold(lock_);
            done_ = true;
        }
        changed_.notify_all();
    }
    std::chrono::steady_clock::time_point deadline() const { return deadline_; }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::chrono::steady_clock::time_point deadline_;
    bool cancelled_ = false;
    bool done_ = false;
};

struct HallRequest {
    std::string origin; // scheme://host[:port]
    std::string method; // "POST" or "GET"
    std::string path;   // with its query
    std::string claim;  // sent as a bearer token when not empty
    std::string body;   // the recording, for a POST
    std::size_t mostAnswerBytes = 0;
};

struct HallAnswer {
    int status = 0;        // 0: no answer (see error)
    std::string body;      // at most mostAnswerBytes
    bool tooLong = false;  // the hall sent more than that: the exchange was given up
    bool timedOut = false; // the deadline passed, or the exchange was cancelled
    std::string error;     // why there is no answer, for a line on stderr
};

// The module's one entry: makes the exchange, never throws, and ends by the
// cancel's deadline (a name lookup aside, which the system does not bound).
extern "C" void glyph_hall_exchange(const HallRequest* request, HallCancel* cancel,
                                    HallAnswer* answer);
using HallExchangeFunction = void (*)(const HallRequest*, HallCancel*, HallAnswer*);

} // namespace glyph
