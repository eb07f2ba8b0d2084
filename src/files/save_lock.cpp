// SPDX-License-Identifier: MIT
#include "files/save_lock.h"

#include <system_error>
#include <thread>

namespace glyph {

// Looks at the lock again and again until it is taken, fails or waitTurn ends the waiting; each
// way out but the first sets error_.
SaveLock::SaveLock(const std::filesystem::path& file, const WaitTurn& waitTurn) {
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
    std::chrono::milliseconds waited{0};
    for (;;) {
        switch (file_.tryLock(error)) {
        case os::File::Lock::taken:
            held_ = true;
            return;
        case os::File::Lock::failed:
            error_ = error.message();
            return;
        case os::File::Lock::busy:
            // Leaves only the switch; the loop goes on to wait.
            break;
        }
        if (!waitTurn) {
            std::this_thread::sleep_for(retry);
        } else if (!waitTurn(waited)) {
            givenUp_ = true;
            error_ = "another copy of the game holds it";
            return;
        }
        // Adds the nominal wait, not measured time: the third busy look passes 20 ms to waitTurn.
        waited += retry;
    }
}

} // namespace glyph
