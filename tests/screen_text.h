// SPDX-License-Identifier: MIT
// Reading what the game shows: the characters of text cells (also on the
// graphics screen, by matching the drawn glyphs), pictures seen at the moments
// the game waits for a key.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/video/screen.h"

namespace glyph::test {

// The character drawn in a text cell: the cell's own character on a text
// screen, the matching glyph on the graphics screen ('?' when none matches).
inline char charAt(const Screen& screen, int row, int column) {
    if (screen.mode() != DisplayMode::graphics) return char(screen.cell(row, column));
    std::array<std::uint8_t, 8> drawn{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (screen.pixel(8 * (column - 1) + x, 8 * (row - 1) + y) != 0)
                drawn[std::size_t(y)] |= std::uint8_t(0x80 >> x);
    for (int code = 32; code < 127; ++code)
        if (glyph(static_cast<unsigned char>(code)) == drawn) return char(code);
    return '?';
}

inline std::string textAt(const Screen& screen, int row, int column, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += charAt(screen, row, column + i);
    return text;
}

// The text of a row from column `first` to `last`, blanks at its end dropped.
// On the graphics screen the frame runs through columns 1 and 40.
inline std::string rowText(const Screen& screen, int row, int first = 2, int last = 39) {
    std::string text = textAt(screen, row, first, last - first + 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Keeps a copy of the screen as it stood whenever the game took a key, so
// that a test can see what was on view while the game waited.
class ScreenAtKeys : public KeySource {
  public:
    explicit ScreenAtKeys(Pc& pc) : pc_(pc) { pc.keySource = this; }
    ~ScreenAtKeys() override { pc_.keySource = nullptr; }
    void observe(Op op, const std::string& key) override {
        if (op == Op::poll) return;
        // What a key wait hands the game: a key without a character gives its 0 alone.
        keys.push_back(op == Op::wait ? key.substr(0, 1) : key);
        screens.push_back(pc_.screen);
    }
    std::vector<std::string> keys;
    std::vector<Screen> screens;

  private:
    Pc& pc_;
};

inline bool samePicture(const Screen& a, const Screen& b) {
    if (a.mode() != b.mode() || !(a.colours() == b.colours()) || a.raster() != b.raster())
        return false;
    for (int row = 1; row <= textRows; ++row)
        for (int column = 1; column <= 80; ++column)
            if (a.cell(row, column) != b.cell(row, column)) return false;
    return true;
}

} // namespace glyph::test
