// SPDX-License-Identifier: MIT
// The recordings' check sum, made here on its own so that the reader's is
// checked too, and a crafted input with its last four bytes made to match it:
// most inputs fail the check sum, and a mended copy reaches what lies past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace glyph::fuzz {

// CRC-32 as zip files use it.
inline std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

// The input with its last four bytes the little-endian check sum of the rest
// (at least four bytes).
inline std::vector<std::uint8_t> withCheckSumMended(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> mended(bytes.begin(), bytes.end());
    const std::size_t size = mended.size();
    const std::uint32_t crc = crc32(mended.data(), size - 4);
    for (std::size_t i = 0; i < 4; ++i) mended[size - 4 + i] = std::uint8_t(crc >> (8 * i));
    return mended;
}

} // namespace glyph::fuzz
