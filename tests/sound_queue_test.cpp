// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "pc/host.h"
#include "pc/sound/sound_queue.h"

namespace glyph {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ToneSegment, outside the unnamed one. Without it a failed comparison would not show segments
// in this readable form.
void PrintTo(const ToneSegment& s, std::ostream* os) {
    *os << "{" << s.frequency << " Hz, " << s.fromPit << "-" << s.toPit << "}";
}

namespace {

constexpr std::uint64_t unit = pitClocksPerUnit;

TEST(SoundQueueTest, ToneStartsAtTheSpeakersClockWhenIdle) {
    SoundQueue queue;
    // Moving the clock off zero first shows that a tone pushed while idle starts at 5000, not at
    // time 0.
    queue.advanceTo(5000);
    EXPECT_TRUE(queue.idle());
    EXPECT_TRUE(queue.push({100, 2}));
    EXPECT_FALSE(queue.idle());
    EXPECT_EQ(queue.pitUntilNext(), 2 * unit);
    std::vector<ToneSegment> played;
    queue.advanceTo(5000 + 3 * unit, &played);
    EXPECT_EQ(played, (std::vector<ToneSegment>{{100, 5000, 5000 + 2 * unit},
                                                {0, 5000 + 2 * unit, 5000 + 3 * unit}}));
    EXPECT_TRUE(queue.idle());
}

TEST(SoundQueueTest, WaitingTonesFollowInOrderWithoutGaps) {
    SoundQueue queue;
    const std::vector<ToneEntry> tones = {{440, 3}, {0, 1}, {440, 2}, {880, 5}};
    for (const ToneEntry& tone : tones) queue.push(tone);
    // Four tones were pushed, but the first went straight to sounding and is not counted as
    // waiting. The time until idle does include it: 3 + 1 + 2 + 5 = 11 units.
    EXPECT_EQ(queue.waiting(), 3u);
    EXPECT_EQ(queue.pitUntilIdle(), 11 * unit);

    // Taken in uneven steps, the stretches still join up exactly.
    std::vector<ToneSegment> played;
    // Each call reports only the time since the previous one, so a tone may arrive in several
    // segments. The step from 7000 to 7001 yields a piece a single clock long.
    for (std::uint64_t t : {1000u, 7000u, 7001u, 10000u}) queue.advanceTo(t, &played);
    EXPECT_EQ(queue.pitUntilIdle(), 11 * unit - 10000);
    EXPECT_EQ(queue.pitUntilNext(), 6 * unit - 10000); // the third tone
    queue.advanceTo(12 * unit, &played);
    std::vector<ToneSegment> merged;
    for (const ToneSegment& s : played) {
        ASSERT_LT(s.fromPit, s.toPit);
        if (!merged.empty()) {
            ASSERT_EQ(merged.back().toPit, s.fromPit);
        }
        // Joining by frequency can't fuse two different tones here, because neighbours in the list
        // differ: the rest keeps the two 440 Hz tones apart.
        if (!merged.empty() && merged.back().frequency == s.frequency)
            merged.back().toPit = s.toPit; // pieces of one stretch
        else
            merged.push_back(s);
    }
    EXPECT_EQ(merged, (std::vector<ToneSegment>{{440, 0, 3 * unit},
                                                {0, 3 * unit, 4 * unit},
                                                {440, 4 * unit, 6 * unit},
                                                {880, 6 * unit, 11 * unit},
                                                {0, 11 * unit, 12 * unit}}));
}

TEST(SoundQueueTest, HoldsAtMost256WaitingBesidesTheOneSounding) {
    SoundQueue queue;
    for (std::size_t i = 0; i < 1 + SoundQueue::maxWaiting; ++i)
        ASSERT_TRUE(queue.push({int(100 + i), 1}));
    EXPECT_FALSE(queue.push({999, 1}));
    EXPECT_EQ(queue.waiting(), SoundQueue::maxWaiting);
    // Reaching the exact end of tone 100 already starts tone 101, which frees one waiting place
    // for the 999 refused above.
    queue.advanceTo(unit);
    EXPECT_TRUE(queue.push({999, 1}));
    std::vector<ToneSegment> played;
    // This stops exactly where the last tone ends, so no trailing silence is added to the count:
    // 101 to 356 and then 999 make 257 segments.
    queue.advanceTo(queue.pitNow() + queue.pitUntilIdle(), &played);
    ASSERT_EQ(played.size(), SoundQueue::maxWaiting + 1);
    EXPECT_EQ(played.front().frequency, 101);
    EXPECT_EQ(played.back().frequency, 999);
}

TEST(SoundQueueTest, StopAllSilencesAtOnce) {
    SoundQueue queue;
    queue.push({440, 100});
    queue.push({880, 100});
    queue.advanceTo(10);
    queue.stopAll();
    EXPECT_TRUE(queue.idle());
    EXPECT_EQ(queue.pitUntilIdle(), 0u);
    std::vector<ToneSegment> played;
    queue.advanceTo(500, &played);
    EXPECT_EQ(played, (std::vector<ToneSegment>{{0, 10, 500}}));
    // The next tone starts where the clock stands.
    queue.push({440, 1});
    EXPECT_EQ(queue.pitUntilIdle(), unit);
}

TEST(SoundQueueTest, ClockNeverGoesBackAndEmptyTonesAreRefused) {
    SoundQueue queue;
    queue.advanceTo(1000);
    std::vector<ToneSegment> played;
    queue.advanceTo(400, &played);
    EXPECT_TRUE(played.empty());
    EXPECT_EQ(queue.pitNow(), 1000u);
    EXPECT_FALSE(queue.push({440, 0}));
    EXPECT_TRUE(queue.idle());
}

// The game fills the queue while the sound device's thread empties it.
TEST(SoundQueueTest, ProducerAndConsumerOnTwoThreadsLoseNothing) {
    SoundQueue queue;
    constexpr int count = 2000;
    std::vector<ToneSegment> played;
    std::atomic<bool> allPushed = false;
    std::thread consumer([&] {
        std::uint64_t t = 0;
        // allPushed must be read before idle(). Once it is true nothing more can be pushed, so an
        // idle queue is then final; in the other order a tone pushed between the two reads could
        // be left behind.
        while (!allPushed || !queue.idle()) {
            t += 700;
            queue.advanceTo(t, &played);
        }
    });
    // The 2000 tones far exceed what the queue holds, so push() may fail. The index moves on only
    // after success, and the same tone is tried again.
    for (int i = 0; i < count;)
        if (queue.push({100 + i, 1}))
            ++i;
        else
            std::this_thread::yield();
    allPushed = true;
    consumer.join();
    // The consumer's clock can outrun the producer, which leaves silences of no fixed number or
    // length. Reading played without a lock is fine after join().
    std::erase_if(played, [](const ToneSegment& s) { return s.frequency == 0; });
    // Stretches of one tone may come in pieces; every tone sounds, in order.
    int last = 99;
    for (const ToneSegment& s : played) {
        if (s.frequency != last) {
            ASSERT_EQ(s.frequency, last + 1);
        }
        last = s.frequency;
    }
    EXPECT_EQ(last, 100 + count - 1);
}

} // namespace
} // namespace glyph
