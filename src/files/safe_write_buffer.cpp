// SPDX-License-Identifier: MIT
#include "files/safe_write_buffer.h"

#include <algorithm>

namespace glyph {

// Gathers a stream's characters in one array and hands them to the safe writer when it fills, on a
// flush and at the commit.
SafeWriteBuffer::SafeWriteBuffer(const std::filesystem::path& target,
                                 const SafeWriteOptions& options, std::size_t bufferSize)
    : out_(target, options), buffer_(std::max<std::size_t>(bufferSize, 1)) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool SafeWriteBuffer::writeGathered() {
    const std::size_t size = std::size_t(pptr() - pbase());
    // Emptied before the write, so bytes that fail to go out are not tried again.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return size == 0 || out_.write(buffer_.data(), size);
}

SafeWriteBuffer::int_type SafeWriteBuffer::overflow(int_type c) {
    if (!writeGathered()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    // There is room even for a bufferSize of 0, which the constructor raises to 1.
    pbump(1);
    return c;
}

int SafeWriteBuffer::sync() {
    return writeGathered() ? 0 : -1;
}

bool SafeWriteBuffer::commit() {
    // A failure here stays in out_, whose commit then returns false.
    writeGathered();
    return out_.commit();
}

} // namespace glyph
