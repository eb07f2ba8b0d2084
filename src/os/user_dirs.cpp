// SPDX-License-Identifier: MIT
#include "os/user_dirs.h"

#include <string>

namespace glyph::os {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view picturesKey = "XDG_PICTURES_DIR";
constexpr std::string_view homeVariable = "$HOME";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Moves the caller's view itself forward, so picturesSetting can call it between tokens; a view of
// blanks alone ends up empty.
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
    // This also turns away longer names that merely begin with the key, such as XDG_PICTURES_DIRS.
    if (!line.starts_with('=')) return std::nullopt;
    line.remove_prefix(1);
    skipBlanks(line);
    if (!line.starts_with('"')) return std::nullopt;
    line.remove_prefix(1);

    bool underHome = false;
    // The name must end here, so $HOMEX/a is refused; the size test comes first because the line
    // may stop right after $HOME.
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
        // An escaped quote does not close the value: /a\"b" reads as /a"b.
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
    // An absolute right side would replace home, hence the slashes taken off above: $HOME/Pics
    // leaves Pics, and $HOME/ alone means home itself.
    return value.empty() ? home : home / value;
}

} // namespace

fs::path xdgFolder(const char* value, const fs::path& home, const fs::path& fallback) {
    // A relative or empty value counts as unset, just as null does.
    if (value && *value == '/') return fs::path(value);
    if (home.empty()) return {};
    return home / fallback;
}

fs::path userDirsFile(const char* xdgConfigHome, const fs::path& home) {
    const fs::path folder = xdgFolder(xdgConfigHome, home, ".config");
    // An empty folder stays empty; joining would give a file name relative to the current folder.
    return folder.empty() ? folder : folder / "user-dirs.dirs";
}

fs::path picturesDir(std::optional<std::string_view> userDirs, const fs::path& home) {
    std::optional<fs::path> found;
    if (userDirs) {
        std::string_view text = *userDirs;
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            const std::string_view line = text.substr(0, end);
            // A later setting replaces an earlier one, but a malformed line gives nothing and
            // leaves the earlier one standing.
            if (std::optional<fs::path> setting = picturesSetting(line, home)) found = setting;
            if (end == std::string_view::npos) break;
            text.remove_prefix(end + 1);
        }
    }
    if (found) return *found;
    // Without a home the current folder is all there is.
    return home.empty() ? fs::path(".") : home / "Pictures";
}

} // namespace glyph::os
