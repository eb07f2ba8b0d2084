// SPDX-License-Identifier: MIT
// Keys by the player's keyboard layout: a key that gives a printable ASCII
// character in the layout delivers that character, as a PC set up for that
// keyboard would; every other key (and Ctrl or Alt with any key) goes by its
// position, which each front end maps itself. The same rule for every front end.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pc/keys/keyboard.h"

namespace glyph {

// What the key gives for this press, as the front end learns it from the layout.
struct LayoutChar {
    // The character for the Shift state of the press (letters in either case),
    // or 0 when the layout gives none or the front end does not know it.
    char32_t character = 0;
    // The character is the layout's AltGr one: AltGr picks a character and is
    // neither the PC's Alt nor its Ctrl (a browser on Windows reports both).
    bool altGr = false;
};

// What a front end learns of a press from the player's layout.
struct LayoutPress {
    // The key's own character, the one it gives without Shift or AltGr
    // (0 when the front end does not know it).
    char32_t own = 0;
    // The character the press typed, with the Shift and AltGr held then
    // (0 when the front end does not know it).
    char32_t typed = 0;
    // The front end saw AltGr with the press (a browser reports it apart).
    bool altGr = false;
};

// The layout character of a press under the Shift held now. A letter comes
// from the key's own character (its case is the emulated Shift's and Caps
// Lock's); AltGr gives its own character where it typed one other than the
// key's; any other key gives its own character without Shift and the one it
// typed with Shift. A repeat asks again, so a key held while Shift is let go
// repeats its own character, as a PC's keyboard repeats the key, not the text.
LayoutChar layoutCharOf(const LayoutPress& press, const KeyboardToggles& toggles, bool altGrHeld);

// The key code for a layout character under the emulated Shift and Caps Lock:
// a letter takes its case from them (Caps Lock touches letters only), any other
// character is delivered as it is. Nothing when the key must go by its position
// instead: no character, one outside printable ASCII, or Ctrl or Alt held.
std::optional<std::string> layoutKey(const LayoutChar& layout, const KeyboardToggles& toggles);

// A UTF-8 text that a front end has for a press (SDL's text input, a
// browser's KeyboardEvent.key) as a layout character: the character when the
// text is one ASCII character, `beyondAscii` for anything else (a character
// outside ASCII, several characters, a key name such as "Enter"), 0 when empty.
constexpr char32_t beyondAscii = 0xFFFD;
char32_t textCharacter(std::string_view text);

} // namespace glyph
