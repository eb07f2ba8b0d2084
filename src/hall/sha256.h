// SPDX-License-Identifier: MIT
// SHA-256, for the digests that tell a recording (or a game in one) sent
// again from a new one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace glyph::hall {

class Sha256 {
  public:
    Sha256();
    void add(std::span<const std::uint8_t> bytes);
    void add(std::string_view text);
    void addNumber(std::uint64_t value); // eight bytes, little-endian
    // The digest in lower-case hex; the object is spent afterwards.
    std::string hex();

  private:
    void block(const std::uint8_t* data);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t length_ = 0; // bytes added
};

std::string sha256Hex(std::span<const std::uint8_t> bytes);

} // namespace glyph::hall
