// SPDX-License-Identifier: MIT
#include "hall/worker_pool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace glyph::hall {

namespace {

constexpr int workerNice = 10;

} // namespace

WorkerPool::WorkerPool(std::size_t workers, std::size_t queueLimit) : queueLimit_(queueLimit) {
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard hold(lock_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

bool WorkerPool::tryRun(std::function<void()> job) {
    {
        const std::lock_guard hold(lock_);
        if (queue_.size() >= queueLimit_) return false;
        queue_.push_back(std::move(job));
    }
    ready_.notify_one();
    return true;
}

void WorkerPool::work() {
    // Replays give way to the threads that answer requests: a busy pool
    // leaves the rankings quick to read.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), workerNice);
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock hold(lock_);
            ready_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return; // stopping, with nothing left to do
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
    }
}

} // namespace glyph::hall
