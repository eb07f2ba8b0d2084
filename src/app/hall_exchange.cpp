// SPDX-License-Identifier: MIT
// The hall client's module: one exchange over cpp-httplib (and OpenSSL for
// https://), bounded in time by the cancel's deadline and in size by the
// request's cap.
#include "app/hall_exchange.h"

#include <algorithm>
#include <exception>
#include <thread>

#include <httplib.h>

namespace glyph {

namespace {

constexpr auto mostConnectTime = std::chrono::seconds(3);
constexpr auto afterDeadline = std::chrono::seconds(1);

// The watchdog that stops the client at the deadline or at a cancel: a read
// waiting on the hall wakes at once when its socket is shut down.
class Watchdog {
  public:
    Watchdog(HallCancel& cancel, httplib::Client& client)
        : cancel_((cancel.begin(), cancel)), thread_([this, &client] {
              cancel_.waitForEnd();
              client.stop();
          }) {}
    ~Watchdog() {
        cancel_.finish();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    HallCancel& cancel_;
    std::thread thread_;
};

void exchange(const HallRequest& request, HallCancel& cancel, HallAnswer& answer) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        cancel.deadline() - std::chrono::steady_clock::now());
    if (left.count() <= 0 || cancel.cancelled()) {
        answer.timedOut = true;
        answer.error = "no time was left";
        return;
    }
    httplib::Client client(request.origin);
    client.set_connection_timeout(std::min<std::chrono::microseconds>(left, mostConnectTime));
    // The watchdog ends the exchange at the deadline, told as a hall that
    // did not answer in time; the library's own timeouts stand behind it,
    // as one set to the deadline itself may fire a little before it and be
    // told as a hall that cannot be reached.
    client.set_read_timeout(left + afterDeadline);
    client.set_write_timeout(left + afterDeadline);
    client.set_keep_alive(false);
    client.set_follow_location(false);
    // No compressed answers: what the cap counts is what was sent.
    client.set_decompress(false);

    httplib::Request sent;
    sent.method = request.method;
    sent.path = request.path;
    if (!request.claim.empty()) sent.headers.emplace("Authorization", "Bearer " + request.claim);
    if (request.method == "POST") {
        sent.headers.emplace("Content-Type", "application/octet-stream");
        sent.body = request.body;
    }
    sent.content_receiver = [&answer, &request](const char* data, std::size_t size, std::uint64_t,
                                                std::uint64_t) {
        if (size > request.mostAnswerBytes - answer.body.size()) {
            answer.tooLong = true;
            return false;
        }
        answer.body.append(data, size);
        return true;
    };
    httplib::Response received;
    httplib::Error error = httplib::Error::Success;
    bool ok = false;
    {
        const Watchdog watchdog(cancel, client);
        ok = client.send(sent, received, error);
    }
    if (answer.tooLong) return;
    if (!ok) {
        answer.body.clear();
        answer.timedOut = cancel.cancelled();
        answer.error = answer.timedOut ? "it did not answer in time" : httplib::to_string(error);
        return;
    }
    answer.status = received.status;
}

} // namespace

extern "C" void glyph_hall_exchange(const HallRequest* request, HallCancel* cancel,
                                    HallAnswer* answer) {
    try {
        exchange(*request, *cancel, *answer);
    } catch (const std::exception& e) {
        *answer = HallAnswer{};
        answer->error = e.what();
    } catch (...) {
        *answer = HallAnswer{};
        answer->error = "the hall client failed";
    }
}

} // namespace glyph
