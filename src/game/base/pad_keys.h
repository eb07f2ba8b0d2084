// SPDX-License-Identifier: MIT
// The gamepad in this game: the D-pad and the left stick jump, the buttons
// answer the questions. Every input is a key the game already knows.
#pragma once

#include "pc/keys/pad_feed.h"

namespace glyph {

// A diagonal types the letter that jumps that way on the screen (U, I, Z, X);
// a plain direction its cursor key, which jumps as the game turns it (up is
// up and right). The buttons: A "Y", B "N", X "C", Y "3", left shoulder "1",
// right shoulder "2", Start Enter, Back Esc.
PadKeys gamePadKeys();

} // namespace glyph
