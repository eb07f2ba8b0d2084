// SPDX-License-Identifier: MIT
#include "frontends/sdl/sdl_screenshot.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "files/png_file.h"
#include "frontends/sdl/sdl_scaling.h"

namespace glyph {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view picturesKey = "XDG_PICTURES_DIR";
constexpr std::string_view homeVariable = "$HOME";
constexpr int mostAttempts = 1000; // a thousand shots in one second is not a player

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

void skipBlanks(std::string_view& text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
}

// One line of user-dirs.dirs: XDG_PICTURES_DIR="$HOME/yyy" or ="/yyy", where
// yyy is shell-quoted (a backslash takes the next character as it is).
std::optional<fs::path> picturesSetting(std::string_view line, const fs::path& home) {
    skipBlanks(line);
    if (!line.starts_with(picturesKey)) return std::nullopt;
    line.remove_prefix(picturesKey.size());
    skipBlanks(line);
    if (!line.starts_with('=')) return std::nullopt;
    line.remove_prefix(1);
    skipBlanks(line);
    if (!line.starts_with('"')) return std::nullopt;
    line.remove_prefix(1);

    bool underHome = false;
    if (line.starts_with(homeVariable) &&
        (line.size() == homeVariable.size() || line[homeVariable.size()] == '/' ||
         line[homeVariable.size()] == '"')) {
        underHome = true;
        line.remove_prefix(homeVariable.size());
    } else if (!line.starts_with('/')) {
        return std::nullopt; // no other form is written by the desktop's tools
    }
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            value += line[++i];
        } else if (line[i] == '"') {
            closed = true;
            break;
        } else {
            value += line[i];
        }
    }
    if (!closed) return std::nullopt;
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    if (!underHome) return fs::path(value);
    if (home.empty()) return std::nullopt;
    while (!value.empty() && value.front() == '/') value.erase(0, 1);
    return value.empty() ? home : home / value;
}

std::optional<std::string> readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path homeDir() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir && *user->pw_dir)
        return user->pw_dir;
    return {};
}

} // namespace

fs::path userDirsFile(const char* xdgConfigHome, const fs::path& home) {
    if (xdgConfigHome && *xdgConfigHome == '/') return fs::path(xdgConfigHome) / "user-dirs.dirs";
    return home / ".config" / "user-dirs.dirs";
}

fs::path picturesDir(std::optional<std::string_view> userDirs, const fs::path& home) {
    std::optional<fs::path> found;
    if (userDirs) {
        std::string_view text = *userDirs;
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            const std::string_view line = text.substr(0, end);
            if (std::optional<fs::path> setting = picturesSetting(line, home)) found = setting;
            if (end == std::string_view::npos) break;
            text.remove_prefix(end + 1);
        }
    }
    if (found) return *found;
    // Without a home the current folder is all there is.
    return home.empty() ? fs::path(".") : home / "Pictures";
}

fs::path findPicturesDir() {
    const fs::path home = homeDir();
    const std::optional<std::string> userDirs =
        readText(userDirsFile(std::getenv("XDG_CONFIG_HOME"), home));
    return picturesDir(userDirs ? std::optional<std::string_view>(*userDirs) : std::nullopt, home);
}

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
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        ::close(fd);
        if (writePng(file, image)) return file;
        fs::remove(file, ec);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace glyph
