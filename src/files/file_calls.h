// SPDX-License-Identifier: MIT
// The three calls of the safe writer that a test swaps to play a
// write-protected folder, a full disk or a failed rename, which cannot be
// made for real when the tests run as root. The program never changes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "os/os.h"

namespace glyph {

struct FileCalls {
    os::File (*createNew)(const std::filesystem::path& path, unsigned mode, std::error_code& error);
    bool (*write)(os::File& file, const void* data, std::size_t size,
                  std::optional<std::uint64_t> offset, std::error_code& error);
    bool (*replace)(const std::filesystem::path& from, const std::filesystem::path& to,
                    std::error_code& error);
};
FileCalls& fileCalls();

} // namespace glyph
