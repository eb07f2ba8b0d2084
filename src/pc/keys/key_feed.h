// SPDX-License-Identifier: MIT
// Keys by their place to PC keys, for every front end (each numbers its keys
// by position): a key that gives a printable ASCII character in the player's
// layout delivers it (pc/keys/layout_keys.h), every other key what a US PC
// keyboard and its BIOS would put in the type-ahead for that position; Caps
// Lock, Num Lock and the typematic repeat are kept by us.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>

#include "pc/keys/keyboard.h"
#include "pc/keys/layout_keys.h"

namespace glyph {

struct Pc;

// A key's place on the keyboard, numbered as USB keyboards number their keys
// (usage page 7): SDL's scancodes and the browser's KeyboardEvent.code names
// follow the same numbering, so each front end hands its keys on as they come.
using KeyPosition = int;
constexpr KeyPosition keyPositionLimit = 512;
namespace keypos {
constexpr KeyPosition unknown = 0;
constexpr KeyPosition a = 4;
constexpr KeyPosition z = 29;
constexpr KeyPosition digit1 = 30;
constexpr KeyPosition digit0 = 39;
constexpr KeyPosition enter = 40;
constexpr KeyPosition escape = 41;
constexpr KeyPosition backspace = 42;
constexpr KeyPosition tab = 43;
constexpr KeyPosition space = 44;
constexpr KeyPosition minus = 45;
constexpr KeyPosition equals = 46;
constexpr KeyPosition leftBracket = 47;
constexpr KeyPosition rightBracket = 48;
constexpr KeyPosition backslash = 49;
constexpr KeyPosition nonUsHash = 50;
constexpr KeyPosition semicolon = 51;
constexpr KeyPosition apostrophe = 52;
constexpr KeyPosition grave = 53;
constexpr KeyPosition comma = 54;
constexpr KeyPosition period = 55;
constexpr KeyPosition slash = 56;
constexpr KeyPosition capsLock = 57;
constexpr KeyPosition f1 = 58;
constexpr KeyPosition f10 = 67;
constexpr KeyPosition f11 = 68;
constexpr KeyPosition f12 = 69;
constexpr KeyPosition scrollLock = 71;
constexpr KeyPosition pause = 72;
constexpr KeyPosition insert = 73;
constexpr KeyPosition home = 74;
constexpr KeyPosition pageUp = 75;
constexpr KeyPosition del = 76;
constexpr KeyPosition end = 77;
constexpr KeyPosition pageDown = 78;
constexpr KeyPosition right = 79;
constexpr KeyPosition left = 80;
constexpr KeyPosition down = 81;
constexpr KeyPosition up = 82;
constexpr KeyPosition numLock = 83;
constexpr KeyPosition keypadDivide = 84;
constexpr KeyPosition keypadMultiply = 85;
constexpr KeyPosition keypadMinus = 86;
constexpr KeyPosition keypadPlus = 87;
constexpr KeyPosition keypadEnter = 88;
constexpr KeyPosition keypad1 = 89;
constexpr KeyPosition keypad2 = 90;
constexpr KeyPosition keypad3 = 91;
constexpr KeyPosition keypad4 = 92;
constexpr KeyPosition keypad5 = 93;
constexpr KeyPosition keypad6 = 94;
constexpr KeyPosition keypad7 = 95;
constexpr KeyPosition keypad8 = 96;
constexpr KeyPosition keypad9 = 97;
constexpr KeyPosition keypad0 = 98;
constexpr KeyPosition keypadPeriod = 99;
constexpr KeyPosition nonUsBackslash = 100;
constexpr KeyPosition leftCtrl = 224;
constexpr KeyPosition leftShift = 225;
constexpr KeyPosition leftAlt = 226;
constexpr KeyPosition leftGui = 227;
constexpr KeyPosition rightCtrl = 228;
constexpr KeyPosition rightShift = 229;
constexpr KeyPosition rightAlt = 230;
constexpr KeyPosition rightGui = 231;
} // namespace keypos

// The key code the BIOS makes of a press under the given shift and lock
// state, or nothing for keys that deliver nothing (Shift, F12, keypad 5...).
std::optional<std::string> biosKey(KeyPosition position, const KeyboardToggles& toggles);
// The keys of the main block that carry a character, the only ones whose
// character the layout decides; the rest (keypad included) go by position.
bool isCharacterKey(KeyPosition position);

// The keyboard's own repeat: a key held down sends itself again after the
// delay, then at the repeat rate, until it is released or another key is pressed.
constexpr std::uint64_t typematicDelayUnits = 291;   // 0.5 s
constexpr std::uint64_t typematicIntervalUnits = 53; // about 11 a second

// The keyboard's held keys, locks and repeat, fed by key position: every front
// end hands its key presses and releases on to one of these.
class PositionKeyFeed {
  public:
    explicit PositionKeyFeed(Pc& pc);

    // `layout`: what the player's layout gives for the press, as far as the
    // front end knows it (pc/keys/layout_keys.h); else the key goes by position.
    void keyDown(KeyPosition position, std::uint64_t now, LayoutPress layout = {});
    void keyUp(KeyPosition position);
    // Focus lost: every key counts as released, nothing goes on repeating.
    void releaseAll();

    // Delivers the repeats due by `now`.
    void repeatUntil(std::uint64_t now);
    // When the next repeat is due (noDeadline when no key repeats).
    std::uint64_t nextRepeat() const;

  private:
    struct Press {
        KeyPosition position;
        LayoutPress layout; // kept, so that a repeat gives the same character
    };
    void deliver(const Press& press);
    void updateShiftStates();

    Pc& pc_;
    Keyboard& keyboard_;
    std::bitset<keyPositionLimit> held_;
    std::optional<Press> repeating_;
    std::uint64_t nextRepeat_ = 0;
};

} // namespace glyph
