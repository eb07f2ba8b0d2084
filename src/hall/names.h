// SPDX-License-Identifier: MIT
// Players' names as the hall takes them, and text made safe for its pages
// and its log.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace glyph::hall {

constexpr std::size_t maxNameBytes = 32;

// Empty when the name is taken; else why not: empty, longer than
// maxNameBytes, not UTF-8, or holding a control character.
std::string nameRefusal(std::string_view name);
// A name as the hall keeps it, and what tells it from the names it could be
// mistaken for.
struct CheckedName {
    std::string name;     // NFC
    std::string skeleton; // the same for names that look alike (Unicode's confusables)
    std::string refusal;  // empty when taken
};
// nameRefusal's refusals, and also a name that holds an invisible format or
// direction character (a zero-width space, a right-to-left override), or
// nothing but spaces.
CheckedName checkName(std::string_view name);
// For HTML text and attribute values.
std::string htmlEscaped(std::string_view text);
// One log field: bytes outside printable ASCII, backslashes and quotes as \xNN.
std::string logSafe(std::string_view text);
// The time now in UTC, as the hall writes it: 2026-12-19T04:50:26Z.
std::string utcNow();

} // namespace glyph::hall
