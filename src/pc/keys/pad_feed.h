// SPDX-License-Identifier: MIT
// A gamepad played like the keyboard: each button, and each direction of the
// D-pad or the left stick, types the key the program maps it to into the same
// type-ahead, with the keyboard's repeat.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/keys/keyboard.h"

namespace glyph {

// A pad's buttons and stick axes, numbered as SDL numbers a game controller's;
// a browser's standard gamepad layout is turned into these by the page.
using PadButton = int;
namespace padbutton {
constexpr PadButton none = -1;
constexpr PadButton a = 0;
constexpr PadButton b = 1;
constexpr PadButton x = 2;
constexpr PadButton y = 3;
constexpr PadButton back = 4;
constexpr PadButton guide = 5;
constexpr PadButton start = 6;
constexpr PadButton leftStick = 7;
constexpr PadButton rightStick = 8;
constexpr PadButton leftShoulder = 9;
constexpr PadButton rightShoulder = 10;
constexpr PadButton dpadUp = 11;
constexpr PadButton dpadDown = 12;
constexpr PadButton dpadLeft = 13;
constexpr PadButton dpadRight = 14;
} // namespace padbutton
constexpr int padButtonCount = 15;
using PadAxis = int;
namespace padaxis {
constexpr PadAxis leftX = 0;
constexpr PadAxis leftY = 1;
} // namespace padaxis

// The stick counts as pushed past 40 % of its travel; both axes past it
// make a diagonal.
constexpr int stickDeadzone = 13107; // of 32767

// A short wait before a plain direction counts, because a D-pad or a stick
// pushed (or let go) diagonally reaches one axis a moment before the other:
// without it a diagonal would type its plain direction first. About 28 ms.
constexpr std::uint64_t padSettleUnits = 16;

// One stick axis as -1, 0 or +1 (left/up, centre, right/down).
int stickDirection(int value);

// What each input of the pad types: the mapping a program hands its PadFeed.
// Empty text types nothing.
struct PadKeys {
    // By PadButton. The D-pad's buttons make directions, never keys of their own.
    std::array<std::string, padButtonCount> buttons;
    // By direction (x: -1 left, +1 right; y: -1 up, +1 down), at directionIndex.
    std::array<std::string, 9> directions;

    static constexpr std::size_t directionIndex(int x, int y) {
        return std::size_t((y + 1) * 3 + (x + 1));
    }
    // The key a button types; nothing for a button without one or no button.
    std::optional<std::string> button(PadButton button) const;
    // The key a direction types; nothing for the centre.
    std::optional<std::string> direction(int x, int y) const;
};

// The controller's keys with the PC keyboard's typematic repeat: a held
// direction or button types itself again after the delay, then at the rate,
// until it is let go or another one is pressed.
class PadFeed {
  public:
    PadFeed(Keyboard& keyboard, PadKeys keys) : keyboard_(keyboard), keys_(std::move(keys)) {}

    void buttonDown(PadButton button, std::uint64_t now);
    void buttonUp(PadButton button, std::uint64_t now);
    void axisMotion(PadAxis axis, int value, std::uint64_t now);
    // Focus lost, a pause, or a controller gone: everything counts as let go.
    void releaseAll();

    // Delivers what is due by `now`.
    void repeatUntil(std::uint64_t now);
    // When something is next due (noDeadline when nothing is held).
    std::uint64_t nextDue() const;

  private:
    enum class Held { nothing, direction, button };

    void directionChanged(std::uint64_t now);
    void hold(Held what, std::string key, std::uint64_t firstAt, std::uint64_t now);

    Keyboard& keyboard_;
    PadKeys keys_;
    // The D-pad's four buttons (up, down, left, right) and the stick's axes.
    bool dpad_[4] = {};
    int stickX_ = 0;
    int stickY_ = 0;
    std::optional<std::string> direction_; // the key the direction gives now

    Held held_ = Held::nothing;
    PadButton heldButton_ = padbutton::none;
    std::string key_;
    bool typed_ = false; // the held key's first press is delivered
    std::uint64_t due_ = 0;
};

} // namespace glyph
