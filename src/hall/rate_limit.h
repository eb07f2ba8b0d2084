// SPDX-License-Identifier: MIT
// Submissions an address may make: a bucket of `burst` that fills again at
// `perMinute`.
#pragma once

#include <chrono>
#include <cstddef>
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

  private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point filled;
    };
    void forgetFullBuckets(Clock::time_point now);

    double perMinute_;
    double burst_;
    std::mutex lock_;
    std::unordered_map<std::string, Bucket> buckets_;
};

} // namespace glyph::hall
