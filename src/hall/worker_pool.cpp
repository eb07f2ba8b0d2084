// SPDX-License-Identifier: MIT
#include "hall/worker_pool.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace glyph::hall {

namespace {

constexpr int workerNice = 10;
// Past this many addresses, those with nothing waiting or running and a
// full budget are let go.
constexpr std::size_t addressesKept = 10'000;

std::uint64_t threadCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::uint64_t(now.tv_sec) * 1'000'000 + std::uint64_t(now.tv_nsec) / 1000;
}

WorkerLimits plainLimits(std::size_t workers, std::size_t queueLimit) {
    WorkerLimits limits;
    limits.workers = workers;
    limits.queueLimit = queueLimit;
    limits.queuePerAddress = std::max<std::size_t>(queueLimit, 1);
    limits.cpuPerAddressPerMinute = std::chrono::milliseconds::max();
    limits.keepWorkerForOthers = false;
    return limits;
}

} // namespace

WorkerPool::WorkerPool(const WorkerLimits& limits)
    : limits_(limits), perAddressQueue_(limits.queuePerAddress != 0
                                            ? limits.queuePerAddress
                                            : std::max<std::size_t>(1, limits.queueLimit / 2)),
      runningPerAddress_(limits.keepWorkerForOthers && limits.workers > 1 ? limits.workers - 1
                                                                          : limits.workers),
      budget_(limits.cpuPerAddressPerMinute == std::chrono::milliseconds::max()
                  ? std::numeric_limits<double>::infinity()
                  : double(limits.cpuPerAddressPerMinute.count()) / 1000.0) {
    for (std::size_t i = 0; i < limits.workers; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::WorkerPool(std::size_t workers, std::size_t queueLimit)
    : WorkerPool(plainLimits(workers, queueLimit)) {}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard hold(lock_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::refill(Sender& sender, Clock::time_point now) const {
    const double minutes =
        std::chrono::duration<double, std::ratio<60>>(now - sender.filled).count();
    sender.cpuLeft = std::min(budget_, sender.cpuLeft + std::max(0.0, minutes) * budget_);
    sender.filled = now;
}

Admission WorkerPool::tryRun(const std::string& address, std::function<void()> job,
                             Clock::time_point now) {
    {
        const std::lock_guard hold(lock_);
        if (senders_.size() >= addressesKept) forgetIdleSenders(now);
        auto [place, added] = senders_.try_emplace(address);
        Sender& sender = place->second;
        if (added) {
            sender.cpuLeft = budget_;
            sender.filled = now;
        } else {
            refill(sender, now);
        }
        if (sender.cpuLeft <= 0) return Admission::overBudget;
        // A job that a free worker takes at once does not wait.
        const bool startsNow = running_ + waiting_ < limits_.workers &&
                               sender.running < runningPerAddress_ && sender.jobs.empty();
        if (!startsNow &&
            (waiting_ >= limits_.queueLimit || sender.jobs.size() >= perAddressQueue_))
            return Admission::busy;
        sender.jobs.push_back(std::move(job));
        ++waiting_;
        if (!sender.inTurn) {
            sender.inTurn = true;
            turns_.push_back(address);
        }
    }
    ready_.notify_one();
    return Admission::taken;
}

void WorkerPool::forgetIdleSenders(Clock::time_point now) {
    for (auto at = senders_.begin(); at != senders_.end();) {
        Sender& sender = at->second;
        const bool idle = sender.jobs.empty() && sender.running == 0;
        if (idle) refill(sender, now);
        at = idle && sender.cpuLeft >= budget_ ? senders_.erase(at) : std::next(at);
    }
}

std::size_t WorkerPool::waiting() const {
    const std::lock_guard hold(lock_);
    return waiting_;
}

std::size_t WorkerPool::running() const {
    const std::lock_guard hold(lock_);
    return running_;
}

void WorkerPool::work() {
    // Replays give way to the threads that answer requests: a busy pool
    // leaves the rankings quick to read.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), workerNice);
    std::unique_lock hold(lock_);
    for (;;) {
        // The first address in turn that may have another worker.
        auto next = turns_.end();
        ready_.wait(hold, [&] {
            next = std::find_if(turns_.begin(), turns_.end(), [&](const std::string& address) {
                return senders_[address].running < runningPerAddress_;
            });
            return next != turns_.end() || (stopping_ && waiting_ == 0);
        });
        if (next == turns_.end()) return; // stopping, with nothing left to do
        const std::string address = *next;
        turns_.erase(next);
        Sender& sender = senders_[address];
        std::function<void()> job = std::move(sender.jobs.front());
        sender.jobs.pop_front();
        --waiting_;
        ++sender.running;
        ++running_;
        if (sender.jobs.empty()) {
            sender.inTurn = false;
        } else {
            turns_.push_back(address); // its next job after the others'
        }
        hold.unlock();

        const std::uint64_t cpuStart = threadCpuMicroseconds();
        job();
        job = nullptr;
        const std::uint64_t cpu = threadCpuMicroseconds() - cpuStart;
        cpuMicroseconds_ += cpu;
        ++jobsDone_;

        // Once nothing waits, the replays' memory goes back to the system
        // rather than staying in malloc's arenas (under load it is used
        // again at once, and giving it back each time costs a replay in
        // five its page faults).
        if (waiting() == 0) malloc_trim(0);
        hold.lock();
        Sender& ran = senders_[address];
        --ran.running;
        --running_;
        refill(ran, Clock::now());
        ran.cpuLeft -= double(cpu) / 1e6;
        // A worker may now be free for an address that had its fill.
        ready_.notify_all();
    }
}

} // namespace glyph::hall
