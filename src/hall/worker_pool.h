// SPDX-License-Identifier: MIT
// The replays run here: a fixed number of threads and a bounded queue, so
// that however many submissions arrive, no more than this many games are
// played at once and the rest are turned away at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace glyph::hall {

class WorkerPool {
  public:
    WorkerPool(std::size_t workers, std::size_t queueLimit);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // False when `queueLimit` jobs already wait.
    bool tryRun(std::function<void()> job);

    template <typename Result>
    std::optional<std::future<Result>> tryCompute(std::function<Result()> work) {
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
        std::future<Result> result = task->get_future();
        if (!tryRun([task] { (*task)(); })) return std::nullopt;
        return result;
    }

  private:
    void work();

    std::size_t queueLimit_;
    std::deque<std::function<void()>> queue_;
    std::mutex lock_;
    std::condition_variable ready_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace glyph::hall
