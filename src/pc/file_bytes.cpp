// SPDX-License-Identifier: MIT
#include "pc/file_bytes.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace glyph {

namespace {

constexpr std::size_t chunkSize = std::size_t(1) << 20;

} // namespace

FileBytes readFileBytes(const std::filesystem::path& file, std::size_t limit) {
    FileBytes result;
    std::ifstream in(file, std::ios::binary);
    if (!in) return result;
    // A plain file's size spares the growing; anything else grows a chunk at a time.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // The extra byte lets the first read meet the end of the file: for 100 bytes it asks for 101,
    // gets 100 and sets eof, so no second pass is needed.
    const std::size_t first = !error && size <= limit ? std::size_t(size) + 1 : chunkSize;
    std::vector<std::uint8_t>& bytes = result.bytes;
    std::size_t got = 0;
    // Room stops at limit + 1, where one surplus byte is enough to prove the file too large. With
    // a limit of 3 MiB it goes 1 MiB, 2 MiB, 3 MiB + 1 when the size is unknown.
    for (std::size_t room = std::min(first, limit + 1);; room = std::min(2 * room, limit + 1)) {
        bytes.resize(room);
        in.read(reinterpret_cast<char*>(bytes.data() + got), std::streamsize(room - got));
        got += std::size_t(in.gcount());
        if (in.bad()) {
            bytes = {};
            return result;
        }
        if (got > limit) {
            bytes = {};
            result.status = FileBytes::Status::tooLarge;
            return result;
        }
        if (in.eof()) break;
    }
    bytes.resize(got);
    result.status = FileBytes::Status::read;
    return result;
}

} // namespace glyph
