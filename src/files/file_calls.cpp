// SPDX-License-Identifier: MIT
#include "files/file_calls.h"

namespace glyph {

// Keeps one table of function pointers, built at the first call and returned by reference, so an
// entry swapped by one caller is swapped for the whole process.
FileCalls& fileCalls() {
    static FileCalls calls{
        [](const std::filesystem::path& path, unsigned mode, std::error_code& error) {
            return os::File::createNew(path, mode, error);
        },
        [](os::File& file, const void* data, std::size_t size, std::optional<std::uint64_t> offset,
           std::error_code& error) { return file.write(data, size, offset, error); },
        os::replaceFile};
    return calls;
}

} // namespace glyph
