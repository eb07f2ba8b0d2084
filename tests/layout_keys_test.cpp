// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pc/keys/keyboard.h"
#include "pc/keys/layout_keys.h"

namespace glyph {
namespace {

// Checks the two steps that turn a press on the host's keyboard into a key for the PC.
// layoutCharOf picks the character a press stands for under the current shift state, and layoutKey
// either delivers that character or returns nothing, which leaves the key to be taken by position.
// textCharacter reduces a host's text to the single character these steps work with. The toggle
// constants here are shared by both tables.
constexpr KeyboardToggles plain{};
constexpr KeyboardToggles caps{.capsLock = true};
constexpr KeyboardToggles shift{.shift = true};
constexpr KeyboardToggles capsShift{.capsLock = true, .shift = true};
constexpr KeyboardToggles ctrl{.ctrl = true};
constexpr KeyboardToggles alt{.alt = true};
constexpr KeyboardToggles ctrlAlt{.ctrl = true, .alt = true};

TEST(LayoutKeys, PrintableAsciiCharactersAreDeliveredTheRestGoByPosition) {
    struct Case {
        const char* what;
        LayoutChar layout;
        KeyboardToggles toggles;
        std::optional<std::string> expected; // nothing: by position
    };
    // The case of a letter is worked out from the toggles, not taken from the host: Caps Lock and
    // Shift together cancel out, so z stays z. Other characters pass unchanged. Ctrl or Alt
    // rejects a character unless the second field marks it as coming from AltGr.
    const std::vector<Case> cases = {
        {"Caps Lock makes a capital", {U'z'}, caps, "Z"},
        {"Shift inverts Caps Lock", {U'z'}, capsShift, "z"},
        {"a small letter without either", {U'z'}, plain, "z"},
        {"the case the host gave does not count", {U'Z'}, caps, "Z"},
        {"a capital from the host, Caps Lock off", {U'A'}, plain, "a"},
        {"Caps Lock leaves other characters alone", {U'/'}, caps, "/"},
        {"a shifted character as the layout gave it", {U'&'}, capsShift, "&"},
        {"space", {U' '}, caps, " "},
        {"tilde, the last printable", {U'~'}, plain, "~"},
        {"no character", {0}, caps, std::nullopt},
        {"a control character", {U'\r'}, plain, std::nullopt},
        {"rub-out", {U'\x7f'}, plain, std::nullopt},
        {"an accented letter", {U'é'}, caps, std::nullopt},
        {"a Cyrillic letter", {U'й'}, caps, std::nullopt},
        {"a text that was no one ASCII character", {beyondAscii}, plain, std::nullopt},
        {"Ctrl keeps the PC's codes", {U'z'}, ctrl, std::nullopt},
        {"Alt keeps the PC's codes", {U'z'}, alt, std::nullopt},
        {"AltGr's character", {U'@', true}, alt, "@"},
        {"AltGr that a browser reports as Ctrl and Alt", {U'{', true}, ctrlAlt, "{"},
        {"AltGr with a character outside ASCII", {U'€', true}, alt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(layoutKey(c.layout, c.toggles), c.expected) << c.what;
}

// A press as each front end knows it: the window has the key's own character
// and the text typed; a browser only the text, and the key's own character
// when neither Shift nor AltGr was held.
TEST(LayoutKeys, APressGivesItsCharacterForTheShiftHeldNow) {
    struct Case {
        const char* what;
        // Holds the key's own character, then the typed text, then a flag for a front end that
        // reports AltGr itself. A zero means the character is not known.
        LayoutPress press;
        KeyboardToggles toggles;
        bool altGrHeld;
        char32_t expected;
        bool expectedAltGr = false;
    };
    // Letters prefer the key's own character, since layoutKey sets their case later. Other keys
    // use the typed text under Shift and their own character without it. AltGr counts only if it
    // typed something printable that differs from the key's own character, so q typed with a US
    // right Alt keeps altGr false.
    const std::vector<Case> cases = {
        {"a letter from the key's own character", {U'z', U'z'}, plain, false, U'z'},
        {"a shifted letter is still the key's own", {U'z', U'Z'}, shift, false, U'z'},
        {"a browser's shifted letter", {0, U'Z'}, shift, false, U'Z'},
        {"without Shift the key's own character", {U'7', U'7'}, plain, false, U'7'},
        {"with Shift what was typed", {U'7', U'/'}, shift, false, U'/'},
        {"Shift let go during a repeat", {U'7', U'/'}, plain, false, U'7'},
        {"a browser's key held while Shift is let go", {0, U'/'}, plain, false, 0},
        {"AltGr's character", {U'q', U'@'}, plain, true, U'@', true},
        {"a browser's AltGr, whatever else is held", {0, U'@', true}, ctrlAlt, false, U'@', true},
        {"a US right Alt types the key's own letter", {U'q', U'q'}, alt, true, U'q'},
        {"AltGr that typed nothing printable", {U'e', beyondAscii}, plain, true, U'e'},
    };
    for (const Case& c : cases) {
        const LayoutChar got = layoutCharOf(c.press, c.toggles, c.altGrHeld);
        EXPECT_EQ(got.character, c.expected) << c.what;
        // The flag matters as much as the character: without it, layoutKey would refuse the
        // character while Ctrl or Alt is held.
        EXPECT_EQ(got.altGr, c.expectedAltGr) << c.what;
    }
}

TEST(LayoutKeys, TextGivesOneAsciiCharacterOrNone) {
    // Zero stands for no text at all, which is kept apart from beyondAscii, text that is not one
    // ASCII character.
    EXPECT_EQ(textCharacter(""), 0u);
    EXPECT_EQ(textCharacter("/"), U'/');
    EXPECT_EQ(textCharacter("é"), beyondAscii);
    EXPECT_EQ(textCharacter("\xff"), beyondAscii);
    EXPECT_EQ(textCharacter("ab"), beyondAscii);
    EXPECT_EQ(textCharacter("Enter"), beyondAscii); // a browser's name of a key
    // Both steps together: a key's name is not mistaken for typed letters, so the arrow key goes
    // by position.
    EXPECT_EQ(layoutKey({textCharacter("ArrowLeft")}, caps), std::nullopt);
}

} // namespace
} // namespace glyph
