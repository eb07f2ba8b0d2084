// SPDX-License-Identifier: MIT
// Host keys to PC keys: each physical key (by its position, whatever the
// layout) delivers what a US PC keyboard and its BIOS would put in the
// type-ahead, with Caps Lock, Num Lock and the typematic repeat kept by us.
#pragma once

#include <SDL_scancode.h>

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>

#include "pc/keys/keyboard.h"

namespace glyph {

struct Pc;

// The key code the BIOS makes of a press under the given shift and lock
// state, or nothing for keys that deliver nothing (Shift, F12, keypad 5...).
std::optional<std::string> biosKey(SDL_Scancode scancode, const KeyboardToggles& toggles);

// The keyboard's own repeat: a key held down sends itself again after the
// delay, then at the repeat rate, until it is released or another key is pressed.
constexpr std::uint64_t typematicDelayUnits = 291;   // 0.5 s
constexpr std::uint64_t typematicIntervalUnits = 53; // about 11 a second

class KeyFeed {
  public:
    explicit KeyFeed(Pc& pc);

    void keyDown(SDL_Scancode scancode, std::uint64_t now);
    void keyUp(SDL_Scancode scancode);
    // Focus lost: every key counts as released, nothing goes on repeating.
    void releaseAll();

    // Delivers the repeats due by `now`.
    void repeatUntil(std::uint64_t now);
    // When the next repeat is due (noDeadline when no key repeats).
    std::uint64_t nextRepeat() const;

  private:
    void deliver(SDL_Scancode scancode);
    void updateShiftStates();

    Pc& pc_;
    Keyboard& keyboard_;
    std::bitset<SDL_NUM_SCANCODES> held_;
    std::optional<SDL_Scancode> repeating_;
    std::uint64_t nextRepeat_ = 0;
};

} // namespace glyph
