// SPDX-License-Identifier: MIT
// The hall's small parts: names, escaping, the digest, the rate per address
// and the bounded worker pool.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <future>
#include <mutex>
#include <thread>

#include "hall/names.h"
#include "hall/rate_limit.h"
#include "hall/sha256.h"
#include "hall/worker_pool.h"

namespace glyph::hall {
namespace {

TEST(HallNamesTest, WhatANameMayBe) {
    const struct {
        std::string name;
        bool taken;
    } cases[] = {
        {"ANN", true},
        {"Zoë Ünal", true},
        {"<script>", true}, // shown escaped
        {std::string(32, 'x'), true},
        {std::string(33, 'x'), false},
        {"", false},
        {"a\nb", false},
        {"a\x7f", false},
        {"\xc2\x85", false},     // a C1 control
        {"\xe2\x80\xa8", false}, // the line separator
        {"\xc0\xaf", false},     // an overlong slash
        {"\xed\xa0\x80", false}, // a surrogate
        {"\xe2\x82", false},     // cut short
        {"\xff", false},
    };
    for (const auto& c : cases) EXPECT_EQ(nameRefusal(c.name).empty(), c.taken) << c.name;
}

TEST(HallNamesTest, Escaping) {
    EXPECT_EQ(htmlEscaped("<a href=\"x\">Tom & 'Jo'</a>"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jo&#39;&lt;/a&gt;");
    EXPECT_EQ(logSafe("a b\n\"\\\xff"), "a b\\x0a\\x22\\x5c\\xff");
}

TEST(HallDigestTest, KnownDigests) {
    EXPECT_EQ(sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string abc = "abc";
    EXPECT_EQ(sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), 3)),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Fed in uneven pieces across the 64-byte blocks.
    const std::string text(1000, 'a');
    Sha256 pieces;
    for (std::size_t at = 0; at < text.size(); at += 7) pieces.add(text.substr(at, 7));
    EXPECT_EQ(pieces.hex(), sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                text.size())));
}

TEST(HallRateTest, ABucketPerAddress) {
    RateLimit rate(6, 2); // one every ten seconds, two at once
    const auto start = RateLimit::Clock::now();
    EXPECT_TRUE(rate.take("a", start));
    EXPECT_TRUE(rate.take("a", start));
    EXPECT_FALSE(rate.take("a", start));
    EXPECT_TRUE(rate.take("b", start)) << "another address has its own";
    EXPECT_FALSE(rate.take("a", start + std::chrono::seconds(9)));
    EXPECT_TRUE(rate.take("a", start + std::chrono::seconds(11)));
    EXPECT_FALSE(rate.take("a", start + std::chrono::seconds(12)));
    // A long pause fills the bucket no further than its size.
    const auto later = start + std::chrono::hours(1);
    EXPECT_TRUE(rate.take("a", later));
    EXPECT_TRUE(rate.take("a", later));
    EXPECT_FALSE(rate.take("a", later));
}

TEST(HallPoolTest, BoundedQueue) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> done = 0;
    {
        WorkerPool pool(1, 2);
        std::promise<void> started;
        ASSERT_TRUE(pool.tryRun([&] {
            started.set_value();
            released.wait();
            ++done;
        }));
        started.get_future().wait(); // the worker holds the first job
        EXPECT_TRUE(pool.tryRun([&] { ++done; }));
        EXPECT_TRUE(pool.tryRun([&] { ++done; }));
        EXPECT_FALSE(pool.tryRun([&] { ++done; })) << "two wait already";
        const Pending<int> refused = pool.tryCompute<int>([] { return 1; });
        EXPECT_FALSE(refused);
        release.set_value();
    } // the pool finishes what it took before it goes
    EXPECT_EQ(done, 3);
}

// Addresses take the workers in turn: a greedy one keeps a worker free for
// the others and a share of the queue, and its CPU budget runs out.
TEST(HallPoolTest, FairBetweenAddresses) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex lock;
    std::vector<std::string> order;
    const auto job = [&](const std::string& name, bool hold) {
        return [&, name, hold] {
            if (hold) released.wait();
            const std::lock_guard guard(lock);
            order.push_back(name);
        };
    };
    {
        WorkerPool pool(WorkerLimits{.workers = 2, .queueLimit = 8, .queuePerAddress = 2});
        std::promise<void> started;
        EXPECT_EQ(pool.tryRun("greedy",
                              [&, first = job("g1", true)] {
                                  started.set_value();
                                  first();
                              }),
                  Admission::taken);
        started.get_future().wait();
        for (const char* name : {"g2", "g3"})
            EXPECT_EQ(pool.tryRun("greedy", job(name, false)), Admission::taken) << name;
        EXPECT_EQ(pool.tryRun("greedy", job("g4", false)), Admission::busy) << "its share waits";
        // The second worker is kept for another address: g2 waits for g1.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(pool.running(), 1u);
        EXPECT_EQ(pool.waiting(), 2u);
        std::promise<void> honestDone;
        EXPECT_EQ(pool.tryRun("honest",
                              [&] {
                                  job("h1", false)();
                                  honestDone.set_value();
                              }),
                  Admission::taken);
        honestDone.get_future().wait();
        EXPECT_EQ(order, std::vector<std::string>{"h1"}) << "served while the greedy one holds";
        release.set_value();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"h1", "g1", "g2", "g3"}));

    // CPU a minute per address: a job that spends more leaves nothing for the next.
    WorkerPool pool(WorkerLimits{
        .workers = 1, .queueLimit = 8, .cpuPerAddressPerMinute = std::chrono::milliseconds(5)});
    const auto burn = [] {
        const std::clock_t start = std::clock();
        while (std::clock() - start < CLOCKS_PER_SEC / 50) {
        }
    };
    Pending<int> first = pool.tryCompute<int>("busy", [&] {
        burn();
        return 1;
    });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->get(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // its CPU counted
    EXPECT_EQ(pool.tryRun("busy", [] {}), Admission::overBudget);
    EXPECT_EQ(pool.tryRun("other", [] {}), Admission::taken);
    EXPECT_GE(pool.cpuSeconds(), 0.015);
}

} // namespace
} // namespace glyph::hall
