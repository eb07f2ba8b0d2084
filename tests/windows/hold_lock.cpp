// SPDX-License-Identifier: MIT
// Holds the save lock of a data folder as another copy of the game would in
// the middle of its save (tests/windows/compare_test.sh): takes LOCK, makes
// LOCK.held, and lets go once GATE exists (or after two minutes).
//
//   hold_lock LOCK GATE
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "os/os.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hold_lock LOCK GATE\n");
        return 2;
    }
    const std::filesystem::path lock = glyph::os::pathFromUtf8(argv[1]);
    const std::filesystem::path gate = glyph::os::pathFromUtf8(argv[2]);
    std::error_code error;
    glyph::os::File file = glyph::os::File::openLock(lock, error);
    if (!file.isOpen() || file.tryLock(error) != glyph::os::File::Lock::taken) {
        std::fprintf(stderr, "hold_lock: cannot take %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }
    std::ofstream(std::filesystem::path(lock) += ".held") << "held\n";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!std::filesystem::exists(gate, error) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return file.close(error) ? 0 : 1;
}
