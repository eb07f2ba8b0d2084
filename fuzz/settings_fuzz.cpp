// SPDX-License-Identifier: MIT
// Any bytes as the window's settings file and as the desktop's user-dirs.dirs:
// both readers take them all without reading past them. Settings that are
// read are within their ranges and come back the same once written again; the
// pictures folder is always one the screenshots can be saved in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "os/user_dirs.h"

namespace {

bool sameSettings(const glyph::WindowSettings& a, const glyph::WindowSettings& b) {
    // A size is written only when both sides are known.
    const bool aSized = a.width > 0 && a.height > 0;
    const bool bSized = b.width > 0 && b.height > 0;
    if (aSized != bSized || (aSized && (a.width != b.width || a.height != b.height))) return false;
    return a.fullscreen == b.fullscreen && a.volume == b.volume && a.mute == b.mute;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::string error;
    if (const std::optional<glyph::WindowSettings> settings = glyph::parseSettings(text, error)) {
        if (settings->volume < 0 || settings->volume > 100) std::abort();
        if (settings->width < 0 || settings->height < 0) std::abort();
        const std::optional<glyph::WindowSettings> again =
            glyph::parseSettings(glyph::formatSettings(*settings), error);
        if (!again || !sameSettings(*settings, *again)) std::abort();
    } else if (error.empty()) {
        std::abort(); // a refused file always says why
    }

    for (const std::filesystem::path& home :
         {std::filesystem::path("/home/ann"), std::filesystem::path()}) {
        const std::filesystem::path pictures = glyph::os::picturesDir(text, home);
        if (pictures.empty()) std::abort();
        // The setting's own absolute path, or one under the home, or the
        // current folder when there is no home.
        if (!pictures.is_absolute() && pictures != ".") std::abort();
    }
    return 0;
}
