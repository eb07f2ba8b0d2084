// SPDX-License-Identifier: MIT
// Pictures as the game stores them: a fixed room of bytes holding a 16-bit
// width in bits (two per pixel), a 16-bit height and rows of 2-bit pixels, four
// to a byte, leftmost pixel in the high bits, each row padded to a whole byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace glyph {

class ShapeImage {
  public:
    explicit ShapeImage(std::size_t room) : bytes_(room, 0) {}

    std::size_t room() const { return bytes_.size(); }
    std::span<std::uint8_t> store() { return bytes_; }
    std::span<const std::uint8_t> store() const { return bytes_; }

    int widthBits() const;
    int widthPixels() const { return widthBits() / 2; }
    int height() const;
    int rowBytes() const { return (widthBits() + 7) / 8; }
    // True when the header's size fits in the room; a picture that claims more
    // than its store holds is never drawn, so a put never reads past the store.
    bool drawable() const;
    // Pixel value 0-3; only for a drawable image and x, y inside it.
    int pixel(int x, int y) const;
    // The picture one byte a pixel, for drawing it a word at a time: each row
    // with `margin` bytes of 0 before and after it. Only for a drawable image.
    // Made again when the store's bytes are not those it was made from,
    // however they changed.
    struct Unpacked {
        static constexpr int margin = 32;
        int pitch = 0; // bytes from one row to the next
        std::vector<std::uint8_t> pixels;
        const std::uint8_t* row(int y) const {
            return pixels.data() + std::size_t(y) * std::size_t(pitch) + margin;
        }
    };
    const Unpacked& unpacked() const;

  private:
    std::vector<std::uint8_t> bytes_;
    mutable std::vector<std::uint8_t> rowsMadeFrom_; // the store's bytes in use then
    mutable Unpacked unpacked_;
};

constexpr std::uint8_t shapeFileMarker = 0xFD;
constexpr std::size_t shapeFileHeaderSize = 7;

// Reads a shape file into the image's store. A name without an extension is
// completed with ".BAS". Returns false when the load failed: the file could
// not be opened, its marker is wrong, its length word is 0 or above the room
// (the image is left as it was), or it ended early (the bytes read stay).
bool loadShapeFile(const std::filesystem::path& folder, std::string_view name, ShapeImage& image);

// Builds the bytes of a shape file (header, then the image) from a picture
// given as pixel values 0-3, row by row; used by the asset tool and by tests.
// Returns nothing when the pixel count is not width x height or the picture is
// too large for the header's 16-bit words.
std::vector<std::uint8_t> makeShapeFile(int width, int height,
                                        const std::vector<std::uint8_t>& pixels);

} // namespace glyph
