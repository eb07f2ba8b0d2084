// SPDX-License-Identifier: MIT
// Submissions an address may make: a bucket of `burst` that fills again at
// `perMinute`. Kept here, or in a database several servers share (share()),
// so that an address has one limit whichever server it reaches.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace glyph::hall {

class RateLimit {
  public:
    using Clock = std::chrono::steady_clock;
    RateLimit(double perMinute, double burst) : perMinute_(perMinute), burst_(burst) {}

    // Takes one from the address's bucket; false when it is empty.
    bool take(const std::string& address, Clock::time_point now = Clock::now());

    // The buckets elsewhere: `take(address, burst, perSecond, now)` with
    // `now` in seconds since 1970. One that throws leaves the submission to
    // this server's own bucket.
    using SharedTake = std::function<bool(const std::string&, double, double, double)>;
    void share(SharedTake shared) { shared_ = std::move(shared); }

  private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point filled;
    };
    void forgetFullBuckets(Clock::time_point now);

    double perMinute_;
    double burst_;
    SharedTake shared_;
    std::mutex lock_;
    std::unordered_map<std::string, Bucket> buckets_;
};

} // namespace glyph::hall
