// SPDX-License-Identifier: MIT
#include "pc/keys/layout_keys.h"

#include <string_view>

namespace glyph {

namespace {

constexpr char32_t firstPrintable = ' ';
constexpr char32_t lastPrintable = '~';

bool isSmallLetter(char32_t c) {
    return c >= 'a' && c <= 'z';
}
bool isCapital(char32_t c) {
    return c >= 'A' && c <= 'Z';
}
char32_t smallLetter(char32_t c) {
    return isCapital(c) ? c - 'A' + 'a' : c;
}

} // namespace

std::optional<std::string> layoutKey(const LayoutChar& layout, const KeyboardToggles& toggles) {
    const char32_t c = layout.character;
    if (c < firstPrintable || c > lastPrintable) return std::nullopt;
    if (layout.altGr) return charKey(char(c));
    if (toggles.ctrl || toggles.alt) return std::nullopt;
    if (isSmallLetter(c) || isCapital(c)) {
        const char32_t small = isCapital(c) ? c - 'A' + 'a' : c;
        const bool capital = toggles.capsLock != toggles.shift;
        return charKey(char(capital ? small - 'a' + 'A' : small));
    }
    return charKey(char(c));
}

LayoutChar layoutCharOf(const LayoutPress& press, const KeyboardToggles& toggles, bool altGrHeld) {
    const char32_t own = press.own;
    const char32_t typed = press.typed;
    // AltGr gives a character other than the key's own; the right Alt of a US
    // keyboard types the key's own letter, and stays Alt.
    if ((altGrHeld || press.altGr) && typed >= firstPrintable && typed <= lastPrintable &&
        smallLetter(typed) != smallLetter(own))
        return {.character = typed, .altGr = true};
    if (toggles.shift && !isSmallLetter(smallLetter(own))) return {.character = typed};
    return {.character = own};
}

char32_t textCharacter(std::string_view text) {
    if (text.empty()) return 0;
    if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80) return char32_t(text[0]);
    // A character beyond ASCII, several characters or a key's name ("Enter").
    return beyondAscii;
}

} // namespace glyph
