// SPDX-License-Identifier: MIT
// Host keys to PC keys. A key that gives a printable ASCII character in the
// player's layout delivers that character (pc/keys/layout_keys.h); every other
// key, and Ctrl or Alt with any key, delivers by its position what a US PC
// keyboard and its BIOS would put in the type-ahead. Caps Lock, Num Lock and
// the typematic repeat are kept by us.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <cstdint>
#include <optional>
#include <string>

#include "pc/keys/key_feed.h"
#include "pc/keys/keyboard.h"

namespace glyph {

struct Pc;

// The key code the BIOS makes of a press by the key's position under the given
// shift and lock state, or nothing for keys that deliver nothing (Shift, F12,
// keypad 5...): the shared table's (pc/keys/key_feed.h) for SDL's scancode.
std::optional<std::string> biosKey(SDL_Scancode scancode, const KeyboardToggles& toggles);

// What SDL says of a press about the player's layout.
struct SdlPress {
    // The key's own character (SDL's keysym.sym): the one it gives without
    // Shift; SDL reports the digits for the top row of an AZERTY keyboard.
    SDL_Keycode sym = SDLK_UNKNOWN;
    // The text SDL's text input gave with the press: the character for the
    // Shift and AltGr state, which the key code does not tell.
    std::string text;
};

// The same as the shared rule's press (pc/keys/layout_keys.h).
LayoutPress layoutPressOf(const SdlPress& press);

// The key code of a press: by the layout's character where it has a printable
// ASCII one for the press, else by position (biosKey). `altGrHeld`: the right
// Alt is held without Ctrl or the left Alt; a US keyboard's right Alt gives no
// character of its own, so it stays Alt.
std::optional<std::string> pcKey(SDL_Scancode scancode, const SdlPress& press,
                                 const KeyboardToggles& toggles, bool altGrHeld = false);

// SDL's key events into the shared keyboard feed (pc/keys/key_feed.h), which
// keeps the held keys, the locks and the typematic repeat for every front end.
class KeyFeed {
  public:
    explicit KeyFeed(Pc& pc) : feed_(pc) {}

    void keyDown(SDL_Scancode scancode, std::uint64_t now, const SdlPress& press = {}) {
        feed_.keyDown(KeyPosition(scancode), now, layoutPressOf(press));
    }
    void keyUp(SDL_Scancode scancode) { feed_.keyUp(KeyPosition(scancode)); }
    // Focus lost: every key counts as released, nothing goes on repeating.
    void releaseAll() { feed_.releaseAll(); }

    // Delivers the repeats due by `now`.
    void repeatUntil(std::uint64_t now) { feed_.repeatUntil(now); }
    // When the next repeat is due (noDeadline when no key repeats).
    std::uint64_t nextRepeat() const { return feed_.nextRepeat(); }

  private:
    PositionKeyFeed feed_;
};

} // namespace glyph
