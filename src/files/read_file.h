// SPDX-License-Identifier: MIT
// The one reader of the program's input files (a key script, a recording, the
// settings, SCORE.DAT): the whole file, with a cap on its size, from any kind
// of file. A pipe or a device such as /dev/zero has no size to check
// beforehand, so the cap is kept while reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "os/os.h"

namespace glyph {

struct FileBytes {
    enum class Status { read, cannotRead, tooLarge };
    Status status = Status::cannotRead;
    std::vector<std::uint8_t> bytes; // the whole file when read
    std::string error;               // why it could not be read: "Permission denied"
};

// Reads at most `limit` bytes; a file with more is tooLarge, and no more than
// one byte past the limit is ever read from it. With os::Pipes::dontWait a
// FIFO is never waited for: without a writer it reads as empty.
FileBytes readFileBytes(const std::filesystem::path& file, std::size_t limit,
                        os::Pipes pipes = os::Pipes::wait);

} // namespace glyph
