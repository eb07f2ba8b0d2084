// SPDX-License-Identifier: MIT
// Reading a whole input file of the program (a key script, a recording) with a
// cap on its size, from any kind of file: a pipe or a device such as /dev/zero
// has no size to check beforehand, so the cap is kept while reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace glyph {

struct FileBytes {
    enum class Status { read, cannotRead, tooLarge };
    Status status = Status::cannotRead;
    std::vector<std::uint8_t> bytes; // the whole file when read
};

// Reads at most `limit` bytes; a file with more is tooLarge, and no more than
// one byte past the limit is ever read from it.
FileBytes readFileBytes(const std::filesystem::path& file, std::size_t limit);

} // namespace glyph
