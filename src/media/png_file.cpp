// SPDX-License-Identifier: MIT
#include "media/png_file.h"

#include <png.h>

#include <cstring>

#include "files/read_file.h"
#include "files/safe_write.h"

namespace glyph {

namespace {

// Turns RGB pictures into PNG files and reads them back, using libpng's simplified interface.
// Writing has two stages, encoding in memory and then a SafeWrite to disk, and an empty byte
// vector between them stands for failure. PngShots keeps the last picture, its encoded bytes and
// the file last written, so a repeated picture is not encoded again, nor written again while that
// file still holds the same bytes.
constexpr int bytesPerPixel = 3;
// Screen pictures are a few hundred pixels wide; anything far larger is not one.
constexpr png_uint_32 largestSide = 16384;

} // namespace

namespace {

// The PNG file's bytes, empty when the picture cannot be made (with why).
std::vector<std::uint8_t> encodePng(const RgbImage& image, std::string& error) {
    const auto failed = [&error](const std::string& why) {
        error = why;
        return std::vector<std::uint8_t>();
    };
    // The signs are tested before the casts, as a negative side would become a huge size_t. The
    // pixel count must match exactly, since libpng reads width times height pixels from the
    // buffer: 320 x 240 needs 76,800.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != std::size_t(image.width) * std::size_t(image.height))
        return failed("not a picture");
    std::vector<png_byte> bytes(image.pixels.size() * bytesPerPixel);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint32_t rgb = image.pixels[i];
        // Each cast keeps the low eight bits: 0xFF8040 gives 255, 128 and 64, and anything above
        // bit 23 is dropped.
        bytes[i * 3] = png_byte(rgb >> 16);
        bytes[i * 3 + 1] = png_byte(rgb >> 8);
        bytes[i * 3 + 2] = png_byte(rgb);
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGB;
    // Made in memory, then written like every file of ours: libpng's own file
    // writer removes the path it was given when it fails.
    png_alloc_size_t size = 0;
    // With no buffer this call only works out the size needed; the second call does the writing.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, bytes.data(), 0, nullptr)) {
        png_image_free(&png);
        return failed("cannot make the picture");
    }
    std::vector<std::uint8_t> encoded(size);
    const bool made =
        png_image_write_to_memory(&png, encoded.data(), &size, 0, bytes.data(), 0, nullptr) != 0;
    png_image_free(&png);
    if (!made) return failed("cannot make the picture");
    // The second call sets size to the bytes really written, so nothing unused stays at the end.
    encoded.resize(size);
    return encoded;
}

bool writeBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes,
                std::string* error) {
    SafeWrite out(file);
    // A failed write never reaches commit.
    if (out.write(bytes.data(), bytes.size()) && out.commit()) return true;
    if (error) *error = out.error();
    return false;
}

} // namespace

bool writePng(const std::filesystem::path& file, const RgbImage& image, std::string* error) {
    std::string why;
    const std::vector<std::uint8_t> encoded = encodePng(image, why);
    if (encoded.empty()) {
        if (error) *error = why;
        return false;
    }
    return writeBytes(file, encoded, error);
}

bool PngShots::write(const std::filesystem::path& file, const RgbImage& image, std::string* error) {
    // The sides are compared too, since 2 x 3 and 3 x 2 pictures can hold equal pixel lists.
    const bool same = !encoded_.empty() && image.width == picture_.width &&
                      image.height == picture_.height && image.pixels == picture_.pixels;
    if (!same) {
        std::string why;
        encoded_ = encodePng(image, why);
        // After a failed encoding both are empty, so the next call encodes afresh.
        picture_ = encoded_.empty() ? RgbImage{} : image;
        if (encoded_.empty()) {
            if (error) *error = why;
            return false;
        }
    }
    // The same picture again into the file it was just written to: the file
    // already holds these very bytes, whole, unless someone changed it since.
    if (file == lastFile_ && holds(file, encoded_)) return true;
    // Forgotten before writing, so that a failed write leaves no file to be taken as up to date.
    lastFile_.clear();
    if (!writeBytes(file, encoded_, error)) return false;
    lastFile_ = file;
    return true;
}

bool PngShots::holds(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    if (os::fileInfo(file).kind != os::Kind::regular) return false; // a FIFO takes each shot
    const FileBytes read = readFileBytes(file, bytes.size(), os::Pipes::dontWait);
    return read.status == FileBytes::Status::read && read.bytes == bytes;
}

bool readPng(const std::filesystem::path& file, RgbImage& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, file.string().c_str())) {
        png_image_free(&png);
        return false;
    }
    // Checked on the header alone, before any pixel memory is taken: at the limit the buffer is
    // 16384 x 16384 x 3 = 805,306,368 bytes.
    if (png.width == 0 || png.height == 0 || png.width > largestSide || png.height > largestSide) {
        png_image_free(&png);
        return false;
    }
    // Set after the header is read, which fills in the file's own format; libpng then converts to
    // three bytes a pixel.
    png.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    RgbImage result;
    result.width = int(png.width);
    result.height = int(png.height);
    result.pixels.resize(std::size_t(png.width) * std::size_t(png.height));
    for (std::size_t i = 0; i < result.pixels.size(); ++i) {
        result.pixels[i] = (std::uint32_t(bytes[i * 3]) << 16) |
                           (std::uint32_t(bytes[i * 3 + 1]) << 8) | bytes[i * 3 + 2];
    }
    png_image_free(&png);
    // The caller's image changes only here, so a failed read leaves it as it was.
    image = std::move(result);
    return true;
}

} // namespace glyph
