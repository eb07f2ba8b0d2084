// SPDX-License-Identifier: MIT
// A file's name, or any outside text, as a message shows it: what could
// move the terminal's cursor, start a line of its own or forge a colour
// (control bytes, bytes that are not UTF-8) shows as \xHH, as key script
// words do. For every message that names a file or repeats a word.
#pragma once

#include <string>
#include <string_view>

#include "os/os.h"

namespace glyph::os {

std::string shownText(std::string_view text);
std::string shownPath(const Path& path);

} // namespace glyph::os
