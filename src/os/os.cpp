// SPDX-License-Identifier: MIT
// The seam's parts that are the same on every system.
#include "os/os.h"

#include <algorithm>

namespace glyph::os {

namespace {

constexpr std::size_t chunkSize = std::size_t(1) << 16;

} // namespace

ReadEnd readUpTo(File& file, std::size_t limit, std::vector<std::uint8_t>& bytes,
                 std::error_code& error) {
    bytes.clear();
    // A plain file's size spares the growing (one byte more shows that it
    // ended); anything else, a pipe or a device without end, grows a chunk
    // at a time and never past the cap.
    const FileInfo info = file.info();
    std::size_t room = info.kind == Kind::regular && info.size < limit
                           ? std::size_t(info.size) + 1
                           : std::min(chunkSize, limit + 1);
    std::size_t got = 0;
    for (;;) {
        bytes.resize(room);
        const std::optional<std::size_t> n = file.read(bytes.data() + got, room - got, error);
        if (!n) {
            bytes = {};
            return ReadEnd::failed;
        }
        if (*n == 0) break;
        got += *n;
        if (got > limit) {
            bytes = {};
            return ReadEnd::tooLarge;
        }
        if (got == room) room = std::min(std::max(2 * room, chunkSize), limit + 1);
    }
    bytes.resize(got);
    return ReadEnd::whole;
}

Path pathFromUtf8(std::string_view text) {
    return Path(std::u8string(text.begin(), text.end()));
}

std::string utf8Of(const Path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace glyph::os
