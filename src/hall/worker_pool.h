// SPDX-License-Identifier: MIT
// The replays run here: a fixed number of threads and a bounded queue, so
// that however many submissions arrive, no more than this many games are
// played at once and the rest are turned away at once.
//
// The queue is shared fairly between the addresses that send: each has a
// queue of its own and the workers take from them in turn; one address
// never holds every worker (one is kept for the others when there are
// several), never fills more than its share of the queue, and has a budget
// of CPU time a minute for its replays.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace glyph::hall {

struct WorkerLimits {
    std::size_t workers = 2;
    std::size_t queueLimit = 16; // jobs waiting, over every address
    // Jobs one address may have waiting; 0: half the queue (at least one).
    std::size_t queuePerAddress = 0;
    // CPU time an address's jobs may take a minute (and at once, after a quiet minute).
    std::chrono::milliseconds cpuPerAddressPerMinute{60'000};
    // With several workers, one address may hold all but one of them.
    bool keepWorkerForOthers = true;
};

enum class Admission { taken, busy, overBudget };

// What the pool made of a job: taken, or why not; the result to come when taken.
template <typename Result> struct Pending {
    Admission admission = Admission::busy;
    std::future<Result> result;
    explicit operator bool() const { return admission == Admission::taken; }
    std::future<Result>* operator->() { return &result; }
};

class WorkerPool {
  public:
    using Clock = std::chrono::steady_clock;
    explicit WorkerPool(const WorkerLimits& limits);
    // One address, no budget: a plain bounded pool.
    WorkerPool(std::size_t workers, std::size_t queueLimit);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    Admission tryRun(const std::string& address, std::function<void()> job,
                     Clock::time_point now = Clock::now());
    // False when `queueLimit` jobs already wait.
    bool tryRun(std::function<void()> job) {
        return tryRun({}, std::move(job)) == Admission::taken;
    }

    template <typename Result>
    Pending<Result> tryCompute(const std::string& address, std::function<Result()> work) {
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
        Pending<Result> pending;
        pending.result = task->get_future();
        pending.admission = tryRun(address, [task] { (*task)(); });
        return pending;
    }
    template <typename Result> Pending<Result> tryCompute(std::function<Result()> work) {
        return tryCompute<Result>({}, std::move(work));
    }

    // For the metrics.
    std::size_t waiting() const;
    std::size_t running() const;
    std::uint64_t jobsDone() const { return jobsDone_; }
    double cpuSeconds() const { return double(cpuMicroseconds_) / 1e6; }

  private:
    struct Sender {
        std::deque<std::function<void()>> jobs;
        std::size_t running = 0;
        double cpuLeft = 0; // seconds of the budget
        Clock::time_point filled;
        bool inTurn = false;
    };
    void work();
    void refill(Sender& sender, Clock::time_point now) const;
    void forgetIdleSenders(Clock::time_point now);

    WorkerLimits limits_;
    std::size_t perAddressQueue_;
    std::size_t runningPerAddress_;
    double budget_; // seconds a minute
    mutable std::mutex lock_;
    std::condition_variable ready_;
    std::unordered_map<std::string, Sender> senders_;
    std::list<std::string> turns_; // addresses with jobs waiting, the next first
    std::size_t waiting_ = 0;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::atomic<std::uint64_t> jobsDone_ = 0;
    std::atomic<std::uint64_t> cpuMicroseconds_ = 0;
    std::vector<std::thread> threads_;
};

} // namespace glyph::hall
