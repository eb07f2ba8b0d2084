// SPDX-License-Identifier: MIT
// A stream's buffer over the safe writer, for text written line by line as
// the game goes (the trace): the lines gather in a large buffer, which spares
// most of the system calls of a long headless game.
#pragma once

#include <cstddef>
#include <filesystem>
#include <streambuf>
#include <string>
#include <vector>

#include "files/safe_write.h"

namespace glyph {

class SafeWriteBuffer : public std::streambuf {
  public:
    SafeWriteBuffer(const std::filesystem::path& target, const SafeWriteOptions& options,
                    std::size_t bufferSize);
    // Writes what is gathered and puts the file in place.
    bool commit();
    bool failed() const { return out_.failed(); }
    const std::string& error() const { return out_.error(); }

  protected:
    int_type overflow(int_type c) override;
    int sync() override;

  private:
    bool writeGathered();

    SafeWrite out_;
    std::vector<char> buffer_;
};

} // namespace glyph
