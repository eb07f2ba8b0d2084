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

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace glyph {

// A key script is read whole before the game starts, so it is kept small: one
// line takes 16 bytes and one item 8, whatever its text (a screenshot also
// keeps its file name), in lists sized exactly. That is at most 8 bytes for
// each byte of the script's text.
struct ScriptItem {
    std::array<char, 2> codes{}; // the key as delivered: one code, or 0 and a scan code
    std::uint8_t length = 0;     // of the key; 0: a screenshot
    bool breakKey = false;       // Ctrl-Break: also silences the speaker at once
    std::uint32_t shot = 0;      // a screenshot's file, by its number in the script

    std::string key() const { return std::string(codes.data(), length); } // empty for a screenshot
    bool isShot() const { return length == 0; }
};

struct ScriptLine {
    std::uint64_t tick = 0;
    std::uint32_t lineNumber = 0; // a script has far fewer lines than 2^32 (see maxKeyScriptSize)
    std::uint32_t firstItem = 0;  // its items: up to the next line's first one
};

// Larger than any script a person or a program of ours writes.
constexpr std::size_t maxKeyScriptSize = std::size_t(16) << 20;

struct KeyScript {
    std::vector<ScriptLine> lines; // in order of time (times never go back)
    std::vector<ScriptItem> items; // of every line, in order
    std::string shotNames;         // the screenshots' file names, one after the other
    std::vector<std::uint32_t> shotEnds;

    std::span<const ScriptItem> itemsOf(const ScriptLine& line) const;
    std::filesystem::path shotOf(const ScriptItem& item) const;
    std::string_view shotName(const ScriptItem& item) const; // the same, as written

    // Adds a line; the items added next belong to it.
    void addLine(std::uint64_t tick, std::uint32_t lineNumber = 0);
    void addKey(const std::string& key, bool breakKey = false); // one or two codes
    void addShot(std::string_view file);
    // A replay takes only the screenshots of its script.
    void keepShotsOnly();
};

// A bad line is a KeyScriptError whose message names the file and the line:
// "keys.txt:3: unknown key name FOO". What it quotes of the line is cut short
// and shows control characters as \xNN, so the message stays one short line.
struct KeyScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

KeyScript parseKeyScript(std::string_view text, std::string_view fileName);
// Any kind of file, a pipe or a device too; one of more than maxKeyScriptSize
// bytes is refused. Throws KeyScriptError.
KeyScript loadKeyScript(const std::filesystem::path& file);

} // namespace glyph
