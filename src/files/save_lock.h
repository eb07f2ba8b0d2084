// SPDX-License-Identifier: MIT
// The lock two running copies of the program take before either writes a
// shared file (SCORE.DAT): the file beside it that every save locks. It is
// made when missing and never removed.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "os/os.h"

namespace glyph {

class SaveLock {
  public:
    // Takes the lock, waiting as long as another copy holds it; `waiting` is
    // called once when that has lasted a second (to tell the person why).
    SaveLock(const std::filesystem::path& file, const std::function<void()>& waiting);
    bool held() const { return held_; }
    // Why it is not held: "Too many levels of symbolic links".
    const std::string& error() const { return error_; }

  private:
    os::File file_;
    bool held_ = false;
    std::string error_;
};

} // namespace glyph
