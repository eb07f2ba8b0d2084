// SPDX-License-Identifier: MIT
// The lock two running copies of the program take before either writes a
// shared file (SCORE.DAT): the file beside it that every save locks. It is
// made when missing and never removed.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "os/os.h"

namespace glyph {

class SaveLock {
  public:
    // How long one look at a lock another copy holds waits before the next.
    static constexpr std::chrono::milliseconds retry{10};
    // Waits a moment after a look that found the lock held by another copy,
    // told how long it has waited so far (the looks' waits added up); false:
    // no more waiting, the lock is given up.
    using WaitTurn = std::function<bool(std::chrono::milliseconds waited)>;

    // Takes the lock, waiting as long as `waitTurn` lets it; without one it
    // sleeps `retry` between looks for as long as another copy holds the lock.
    SaveLock(const std::filesystem::path& file, const WaitTurn& waitTurn);
    bool held() const { return held_; }
    // Another copy held it, and the waiting was given up.
    bool givenUp() const { return givenUp_; }
    // Why it is not held: "Too many levels of symbolic links".
    const std::string& error() const { return error_; }

  private:
    os::File file_;
    bool held_ = false;
    bool givenUp_ = false;
    std::string error_;
};

} // namespace glyph
