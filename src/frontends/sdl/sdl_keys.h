// SPDX-License-Identifier: MIT
// SDL's key events in the terms of the shared keyboard feed
// (pc/keys/key_feed.h): a scancode is the key's position, and what SDL says of
// the press about the player's layout becomes the feed's LayoutPress.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <optional>
#include <string>

#include "pc/keys/key_feed.h"
#include "pc/keys/keyboard.h"

namespace glyph {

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

} // namespace glyph
