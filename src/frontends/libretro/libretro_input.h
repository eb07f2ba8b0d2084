// SPDX-License-Identifier: MIT
// RetroArch's keys and RetroPad as the host core's keys and pad.
#pragma once

#include <optional>

#include "pc/keys/key_feed.h"
#include "pc/keys/pad_feed.h"

namespace glyph {

// A libretro key code (RETROK_*) as the place of the key; unknown for keys
// the PC keyboard has no place for.
KeyPosition keyPositionOfRetroKey(unsigned keycode);

// What a press gives in the player's layout: libretro's key codes of the
// printable keys are their own ASCII characters, and the press's character
// is what it typed.
LayoutPress layoutPressOfRetroKey(unsigned keycode, unsigned character);

// A RetroPad button (RETRO_DEVICE_ID_JOYPAD_*) as the pad button in the same
// place on the controller: the RetroPad names its face buttons as the SNES
// pad does (B at the bottom, A on the right, Y on the left, X on top).
std::optional<PadButton> padButtonOfRetroPad(unsigned id);

// The RetroPad buttons read each frame, in order.
constexpr unsigned retroPadButtons = 16;

} // namespace glyph
