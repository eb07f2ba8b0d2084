// SPDX-License-Identifier: MIT
#include "hall/rate_limit.h"

#include <algorithm>
#include <exception>

namespace glyph::hall {

namespace {

// Past this many addresses, those whose buckets are full again are let go.
constexpr std::size_t addressesKept = 10'000;

} // namespace

bool RateLimit::take(const std::string& address, Clock::time_point now) {
    if (shared_) {
        try {
            // Wall-clock time, since steady clocks of different servers have no common start;
            // `now` serves only the local bucket.
            const double seconds =
                std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                    .count();
            return shared_(address, burst_, perMinute_ / 60, seconds);
        } catch (const std::exception&) {
            // The database does not answer: this server's bucket meanwhile.
        }
    }
    const std::lock_guard hold(lock_);
    // Forgetting a full bucket loses nothing, because an address seen for the first time starts
    // with `burst_` tokens anyway.
    if (buckets_.size() >= addressesKept) forgetFullBuckets(now);
    auto [place, added] = buckets_.try_emplace(address, Bucket{burst_, now});
    Bucket& bucket = place->second;
    if (!added) {
        const double minutes =
            std::chrono::duration<double, std::ratio<60>>(now - bucket.filled).count();
        // With a burst of 5 and 6 a minute, 0.5 tokens become 1.5 after ten seconds, and taking
        // one leaves 0.5. The clamp keeps a `now` older than `filled`, read before another thread
        // got the lock, from removing tokens.
        bucket.tokens = std::min(burst_, bucket.tokens + std::max(0.0, minutes) * perMinute_);
        bucket.filled = now;
    }
    if (bucket.tokens < 1) return false;
    bucket.tokens -= 1;
    return true;
}

void RateLimit::forgetFullBuckets(Clock::time_point now) {
    std::erase_if(buckets_, [&](const auto& entry) {
        const double minutes =
            std::chrono::duration<double, std::ratio<60>>(now - entry.second.filled).count();
        return entry.second.tokens + minutes * perMinute_ >= burst_;
    });
}

} // namespace glyph::hall
