// SPDX-License-Identifier: MIT
#include "files/save_lock.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace glyph {

namespace {

// Polls a non-waiting lock attempt with short sleeps, so the constructor returns either holding
// the lock or with the reason in error_. There is no time limit: a lock that stays busy keeps the
// caller here.
constexpr auto retry = std::chrono::milliseconds(10);
constexpr auto patience = std::chrono::seconds(1); // before the person is told

} // namespace

SaveLock::SaveLock(const std::filesystem::path& file, const std::function<void()>& waiting) {
    std::error_code error;
    file_ = os::File::openLock(file, error);
    if (!file_.isOpen()) {
        error_ = error.message();
        return;
    }
    if (file_.info().kind != os::Kind::regular) {
        error_ = "not a plain file";
        return;
    }
    const auto tell = std::chrono::steady_clock::now() + patience;
    bool told = false;
    for (;;) {
        switch (file_.tryLock(error)) {
        case os::File::Lock::taken:
            held_ = true;
            return;
        case os::File::Lock::failed:
            error_ = error.message();
            return;
        // Leaves the switch, not the loop: a busy lock goes on to the notice and the sleep below.
        case os::File::Lock::busy:
            break;
        }
        // told keeps the callback to a single call however long the wait lasts.
        if (!told && std::chrono::steady_clock::now() >= tell) {
            told = true;
            if (waiting) waiting();
        }
        std::this_thread::sleep_for(retry);
    }
}

} // namespace glyph
