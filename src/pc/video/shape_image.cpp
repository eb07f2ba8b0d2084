// SPDX-License-Identifier: MIT
#include "pc/video/shape_image.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace glyph {

namespace {

// Converts pictures between packed 2-bit pixels, one-byte pixels and shape files. loadShapeFile
// fills an image's store from disk, and the accessors then read the size from the first four bytes
// of that store at every call, so nothing is kept apart from the bytes themselves. A caller checks
// drawable() before pixel() or unpacked(), which index the store unchecked. makeShapeFile goes the
// other way and packs pixels into the layout that loadShapeFile accepts. Words are little-endian
// throughout.
int word(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return bytes[offset] | (bytes[offset + 1] << 8);
}

// Low byte first, so 0xB800 is stored as 00 B8; bits above the sixteenth are lost, so callers
// check the range first.
void putWord(std::vector<std::uint8_t>& bytes, unsigned value) {
    bytes.push_back(std::uint8_t(value & 0xFF));
    bytes.push_back(std::uint8_t(value >> 8));
}

// The length word sits after the marker, the segment and the offset.
constexpr std::size_t lengthWordOffset = 5;
// Where a picture saved from the CGA's video memory would have come from.
constexpr unsigned videoSegment = 0xB800;
constexpr int maxWord = 0xFFFF;

} // namespace

// A room too small for the word reads as 0 rather than past the end.
int ShapeImage::widthBits() const {
    return room() >= 2 ? word(bytes_, 0) : 0;
}

int ShapeImage::height() const {
    return room() >= 4 ? word(bytes_, 2) : 0;
}

bool ShapeImage::drawable() const {
    if (room() < 4) return false;
    // A picture 10 bits wide and 3 high has rows of 2 bytes and needs 4 + 3 * 2 = 10 bytes.
    const std::size_t need = 4 + std::size_t(height()) * std::size_t(rowBytes());
    return need <= room();
}

int ShapeImage::pixel(int x, int y) const {
    const std::uint8_t byte =
        bytes_[4 + std::size_t(y) * std::size_t(rowBytes()) + std::size_t(x) / 4];
    // The shift runs 6, 4, 2, 0 across a byte, so 0x1B yields the pixels 0, 1, 2, 3.
    return (byte >> (6 - 2 * (x % 4))) & 3;
}

const ShapeImage::Unpacked& ShapeImage::unpacked() const {
    const std::size_t used = 4 + std::size_t(height()) * std::size_t(rowBytes());
    const auto usedBytes = std::span<const std::uint8_t>(bytes_).first(used);
    // The compared bytes include the size words, so a new width or height also forces a rebuild.
    // At least four bytes are in use, so the empty copy of a fresh image never matches.
    if (!std::equal(usedBytes.begin(), usedBytes.end(), rowsMadeFrom_.begin(),
                    rowsMadeFrom_.end())) {
        rowsMadeFrom_.assign(usedBytes.begin(), usedBytes.end());
        const int w = widthPixels();
        const int h = height();
        unpacked_.pitch = Unpacked::margin + w + Unpacked::margin;
        const auto pitch = std::size_t(unpacked_.pitch);
        // Zeroing everything first also clears the margins, which the loops never write.
        unpacked_.pixels.assign(pitch * std::size_t(h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                unpacked_.pixels[std::size_t(y) * pitch + Unpacked::margin + std::size_t(x)] =
                    std::uint8_t(pixel(x, y));
    }
    return unpacked_;
}

bool loadShapeFile(const std::filesystem::path& folder, std::string_view name, ShapeImage& image) {
    std::filesystem::path file = folder / std::filesystem::path(name);
    if (!file.has_extension()) file += ".BAS";

    // Only a plain file is opened: a pipe or a device could keep the start waiting.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;

    std::uint8_t header[shapeFileHeaderSize];
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // The count is tested first because an empty file leaves the header array unset.
    if (in.gcount() < 1 || header[0] != shapeFileMarker) return false;
    if (std::size_t(in.gcount()) < sizeof header) return false;

    // Counts the bytes after the header, the picture's own four size bytes included.
    const std::size_t length = std::size_t(word(header, lengthWordOffset));
    // A length the store cannot hold is refused whole, so that a bad file never
    // leaves half a picture behind and never writes past the room.
    if (length == 0 || length > image.room()) return false;

    std::span<std::uint8_t> store = image.store();
    for (std::size_t i = 0; i < length; ++i) {
        const int byte = in.get();
        if (byte == std::char_traits<char>::eof()) return false;
        store[i] = std::uint8_t(byte);
    }
    return true;
}

std::vector<std::uint8_t> makeShapeFile(int width, int height,
                                        const std::vector<std::uint8_t>& pixels) {
    // The width is stored in bits, two per pixel, so 32767 is the widest that fits a word (65534).
    if (width < 0 || height < 0 || width > maxWord / 2 || height > maxWord) return {};
    if (pixels.size() != std::size_t(width) * std::size_t(height)) return {};
    const std::size_t rowBytes = (std::size_t(2 * width) + 7) / 8;
    const std::size_t length = 4 + rowBytes * std::size_t(height);
    if (length > std::size_t(maxWord)) return {};

    std::vector<std::uint8_t> file;
    file.reserve(shapeFileHeaderSize + length);
    file.push_back(shapeFileMarker);
    putWord(file, videoSegment);
    putWord(file, 0);
    putWord(file, unsigned(length));
    putWord(file, unsigned(2 * width));
    putWord(file, unsigned(height));
    for (int y = 0; y < height; ++y) {
        const std::size_t rowStart = file.size();
        // New rows start at zero because pixels are merged in with OR; padding bits stay 0.
        file.resize(rowStart + rowBytes, 0);
        for (int x = 0; x < width; ++x) {
            const int value = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] & 3;
            file[rowStart + std::size_t(x) / 4] |= std::uint8_t(value << (6 - 2 * (x % 4)));
        }
    }
    return file;
}

} // namespace glyph
