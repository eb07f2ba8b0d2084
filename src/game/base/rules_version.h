// SPDX-License-Identifier: MIT
// The version of the game's rules: what the game does with the same keys read
// at the same moments (its boards, its chance, its pace, pictures and tunes).
// A key recording carries it and is replayed only under the same rules, so it
// goes up by one with every change that makes a recorded game play otherwise,
// and with nothing else: program versions that keep it replay each other's
// recordings.
#pragma once

#include <cstdint>

namespace glyph {

constexpr std::uint32_t rulesVersion = 1; // the rules of 1.0.0

} // namespace glyph
