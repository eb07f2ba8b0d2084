// SPDX-License-Identifier: MIT
#include "files/read_file.h"

#include <system_error>

namespace glyph {

// Opens the file, lets os::readUpTo apply the limit and turns its ending into a status; a failed
// open or read keeps the default cannotRead with the system's message, while tooLarge leaves
// `error` empty for the caller to word.
FileBytes readFileBytes(const std::filesystem::path& file, std::size_t limit, os::Pipes pipes) {
    FileBytes result;
    std::error_code error;
    os::File in = os::File::openToRead(file, pipes, error);
    if (!in.isOpen()) {
        result.error = error.message();
        return result;
    }
    switch (os::readUpTo(in, limit, result.bytes, error)) {
    case os::ReadEnd::whole:
        result.status = FileBytes::Status::read;
        break;
    case os::ReadEnd::tooLarge:
        result.status = FileBytes::Status::tooLarge;
        break;
    case os::ReadEnd::failed:
        result.error = error.message();
        break;
    }
    return result;
}

} // namespace glyph
