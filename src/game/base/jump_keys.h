// SPDX-License-Identifier: MIT
// The four jumps and the keys that make them, written once: the player's
// steering, the instructions page, the window's box of keys and the pad all
// read this table.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "pc/keys/keyboard.h"

namespace glyph {

struct JumpKey {
    unsigned char cursorScan;    // the cursor key, by its scan code
    std::string_view cursorName; // the cursor key as the texts name it: "up"
    char letter;                 // the capital letter that jumps the same way
    float col;                   // the half-step of the jump: playerStepCol
    float row;                   // and playerStepRow
};

// In the order the instructions name them. Each cursor key jumps an eighth of
// a turn clockwise of its arrow: up is up and right, right is down and right.
inline constexpr std::array<JumpKey, 4> jumpKeys = {{
    {scan::up, "up", 'I', 0.5f, -0.5f},
    {scan::right, "right", 'X', 0.5f, 0.5f},
    {scan::down, "down", 'Z', -0.5f, 0.5f},
    {scan::left, "left", 'U', -0.5f, -0.5f},
}};

// The way a jump goes on the screen: "up-right", "down-left"...
inline std::string jumpWay(const JumpKey& jump) {
    return std::string(jump.row < 0 ? "up-" : "down-") + (jump.col < 0 ? "left" : "right");
}

} // namespace glyph
