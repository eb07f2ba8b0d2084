// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pc/keys/keyboard.h"
#include "pc/keys/layout_keys.h"

namespace glyph {
namespace {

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

TEST(LayoutKeys, TextGivesOneAsciiCharacterOrNone) {
    EXPECT_EQ(textCharacter(""), 0u);
    EXPECT_EQ(textCharacter("/"), U'/');
    EXPECT_EQ(textCharacter("é"), beyondAscii);
    EXPECT_EQ(textCharacter("\xff"), beyondAscii);
    EXPECT_EQ(textCharacter("ab"), beyondAscii);
    EXPECT_EQ(textCharacter("Enter"), beyondAscii); // a browser's name of a key
    EXPECT_EQ(layoutKey({textCharacter("ArrowLeft")}, caps), std::nullopt);
}

} // namespace
} // namespace glyph
