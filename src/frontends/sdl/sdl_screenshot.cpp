// SPDX-License-Identifier: MIT
#include "frontends/sdl/sdl_screenshot.h"

#include <system_error>

#include "frontends/sdl/sdl_scaling.h"
#include "media/png_file.h"
#include "os/os.h"

namespace glyph {

namespace {

namespace fs = std::filesystem;

// Turns the PC's picture into a 4:3 image and stores it as a PNG named after the time.
// saveScreenshot first claims a name by creating an empty file, closes it, and then has writePng
// fill it by path. A name already taken moves on to the next attempt number; another error ends
// the save.
constexpr int mostAttempts = 1000; // a thousand shots in one second is not a player

} // namespace

RgbImage screenshotPicture(const RgbImage& picture) {
    RgbImage shot;
    if (picture.width <= 0 || picture.height <= 0) return shot;
    shot.width = screenshotWidth;
    shot.height = screenshotHeight;
    shot.pixels.resize(std::size_t(shot.width) * std::size_t(shot.height));
    SharpScaler scaler;
    scaler.scale(picture, shot.width, shot.height, shot.pixels.data(), shot.width);
    return shot;
}

std::string screenshotName(const std::tm& time, int attempt) {
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &time);
    std::string name = std::string("glyph-leaps-") + stamp;
    // The first attempt carries no number, so a second shot in the same second ends in -2.
    if (attempt > 1) {
        name += '-';
        name += std::to_string(attempt);
    }
    name += ".png";
    return name;
}

std::optional<fs::path> saveScreenshot(const fs::path& dir, const RgbImage& image,
                                       const std::tm& time) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (int attempt = 1; attempt <= mostAttempts; ++attempt) {
        const fs::path file = dir / screenshotName(time, attempt);
        // Made here and only here, so no other program's file is written over.
        os::File made = os::File::createNew(file, 0644, ec);
        if (!made.isOpen()) {
            if (ec == std::errc::file_exists) continue;
            return std::nullopt;
        }
        made.close(ec);
        if (writePng(file, image)) return file;
        // The file was claimed above, so a failed write removes it instead of leaving a broken
        // picture under that name.
        fs::remove(file, ec);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace glyph
