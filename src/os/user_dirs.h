// SPDX-License-Identifier: MIT
// The desktop's folder rules on Linux and the BSDs (the XDG base and user
// folders), as plain functions of the environment's values, so that they can
// be tested and fuzzed without touching the environment.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace glyph::os {

// $VARIABLE when it holds an absolute path, else home / fallback; empty when
// neither is there ("XDG_CONFIG_HOME", ".config").
std::filesystem::path xdgFolder(const char* value, const std::filesystem::path& home,
                                const std::filesystem::path& fallback);

// Where the desktop keeps its folder settings: $XDG_CONFIG_HOME/user-dirs.dirs
// (when that is an absolute path), else ~/.config/user-dirs.dirs.
std::filesystem::path userDirsFile(const char* xdgConfigHome, const std::filesystem::path& home);

// The pictures folder: XDG_PICTURES_DIR from the text of user-dirs.dirs (its
// last setting, "$HOME/..." or an absolute path, shell-quoted), else ~/Pictures,
// else "." without a home. Any text is safe.
std::filesystem::path picturesDir(std::optional<std::string_view> userDirs,
                                  const std::filesystem::path& home);

} // namespace glyph::os
