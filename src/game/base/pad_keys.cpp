// SPDX-License-Identifier: MIT
#include "game/base/pad_keys.h"

#include "game/base/jump_keys.h"
#include "pc/keys/keyboard.h"

namespace glyph {

namespace {

// Builds the table that turns gamepad input into keys: the jump letters go on the diagonals, the
// cursor keys on the straight directions, and the answer keys on the buttons.
constexpr char enter = 13;
constexpr char escape = 27;

// Each cursor key where its arrow points.
struct CursorArrow {
    unsigned char scanCode;
    int x;
    int y;
};
// y grows downwards, as map rows do, so up is -1.
constexpr CursorArrow cursorArrows[] = {
    {scan::up, 0, -1}, {scan::right, 1, 0}, {scan::down, 0, 1}, {scan::left, -1, 0}};

// Never gives 0, so each half-step lands on a diagonal: the 0.5, -0.5 of 'I' becomes 1, -1.
int sign(float value) {
    return value < 0 ? -1 : 1;
}

} // namespace

PadKeys gamePadKeys() {
    PadKeys keys;
    for (const JumpKey& jump : jumpKeys)
        keys.directions[PadKeys::directionIndex(sign(jump.col), sign(jump.row))] =
            charKey(jump.letter);
    for (const CursorArrow& arrow : cursorArrows)
        keys.directions[PadKeys::directionIndex(arrow.x, arrow.y)] = extendedKey(arrow.scanCode);
    // Returns a reference, so the assignments below write into keys itself.
    const auto button = [&keys](PadButton b) -> std::string& {
        return keys.buttons[std::size_t(b)];
    };
    // The answers of the questions: play again, the monitor, the skill.
    button(padbutton::a) = charKey('Y');
    button(padbutton::b) = charKey('N');
    button(padbutton::x) = charKey('C');
    button(padbutton::y) = charKey('3');
    button(padbutton::leftShoulder) = charKey('1');
    button(padbutton::rightShoulder) = charKey('2');
    button(padbutton::start) = charKey(enter);
    button(padbutton::back) = charKey(escape);
    return keys;
}

} // namespace glyph
