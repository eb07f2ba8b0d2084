// SPDX-License-Identifier: MIT
// Scripted keys for headless runs: one line per moment, a tick count (or +N
// after the previous line's time) followed by key names, quoted strings typed
// one character at a time, and shot:FILE.png screenshots. '#' starts a comment.
//
//   0    C 1              # colour monitor, skill 1
//   +40  RIGHT RIGHT shot:board.png
//   900  "DUSTIN \"D\"" ENTER
//
// Key names (either case): LEFT RIGHT UP DOWN HOME END PGUP PGDN INS DEL ENTER
// ESC BACKSPACE TAB SPACE F1-F10 CTRL-END CTRL-HOME CTRL-LEFT CTRL-RIGHT CTRL-C
// CTRL-BREAK CTRL-A-CTRL-Z, and CHRn / SCANn (n 0-255) for any other character
// or scan code. A single printable character stands for itself, case kept
// (Y and y differ); '#' and '"' can only be typed inside a string, whose
// escapes are \" and \\. Times never go back; keys that find the 15-key
// type-ahead full are lost, as on the PC.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace glyph {

struct ScriptItem {
    std::string key;            // the key as delivered; empty for a screenshot
    std::filesystem::path shot; // screenshot file, when key is empty
    bool breakKey = false;      // Ctrl-Break: also silences the speaker at once
};

struct ScriptLine {
    std::uint64_t tick = 0;
    std::vector<ScriptItem> items;
    int lineNumber = 0;
};

struct KeyScript {
    std::vector<ScriptLine> lines; // in order of time (times never go back)
};

// A bad line is a KeyScriptError whose message names the file and the line:
// "keys.txt:3: unknown key name FOO".
struct KeyScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

KeyScript parseKeyScript(std::string_view text, std::string_view fileName);
KeyScript loadKeyScript(const std::filesystem::path& file); // throws KeyScriptError

} // namespace glyph
