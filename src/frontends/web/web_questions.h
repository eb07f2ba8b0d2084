// SPDX-License-Identifier: MIT
// Which of the game's questions a key wait is for, read from the text on the
// screen: a touch screen shows its answers as buttons (page.js), and the
// name entry the phone's own keyboard.
#pragma once

namespace glyph {

class Screen;

// Numbered as page.js numbers them.
enum class Question : int {
    none = 0,         // no key wait
    anyKey = 1,       // a key wait with no question on view: any key goes on
    monitor = 2,      // C or B
    skill = 3,        // 1, 2 or 3
    instructions = 4, // Y or N
    playAgain = 5,    // Y or N
    name = 6,         // the line editor of the record's name
};

// The question on view at a key wait.
Question questionOn(const Screen& screen);

} // namespace glyph
