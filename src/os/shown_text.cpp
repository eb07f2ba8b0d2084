// SPDX-License-Identifier: MIT
#include "os/shown_text.h"

#include <cstdint>

namespace glyph::os {

namespace {

// The length of the UTF-8 sequence at `at` of a character that prints
// (not C1's controls, U+0080 to U+009F), or 0.
std::size_t printableSequence(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return std::uint8_t(text[at + i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // C0 and C1 could only begin overlong forms of ASCII, and F5 and up lie past U+10FFFF, so
    // those leads, like stray continuation bytes, get 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    // The smallest code each length may carry, indexed by length, so that overlong forms fail: E0
    // 9F BF decodes to 0x7FF, below the 0x800 of three bytes.
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code >= 0x80 && code <= 0x9F) return 0;
    return length;
}

} // namespace

std::string shownText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = std::uint8_t(text[i]);
        if (c >= ' ' && c < 0x7F) {
            shown += char(c);
            ++i;
        } else if (const std::size_t length = printableSequence(text, i); length > 0) {
            shown.append(text.substr(i, length));
            i += length;
        } else {
            constexpr char hex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += hex[c >> 4];
            shown += hex[c & 0xF];
            // Only one byte is passed over, so the next gets its own chance: E2 followed by 41
            // shows as \xE2A.
            ++i;
        }
    }
    return shown;
}

std::string shownPath(const Path& path) {
    return shownText(utf8Of(path));
}

} // namespace glyph::os
