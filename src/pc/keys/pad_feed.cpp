// SPDX-License-Identifier: MIT
#include "pc/keys/pad_feed.h"

#include <algorithm>

#include "pc/host.h"
#include "pc/keys/key_feed.h"

namespace glyph {

namespace {

// The D-pad's buttons in the order PadFeed keeps them.
constexpr PadButton dpadButtons[4] = {padbutton::dpadUp, padbutton::dpadDown, padbutton::dpadLeft,
                                      padbutton::dpadRight};
// These four index dpad_ as well as dpadButtons, so the array above, the constants and dpad_ must
// keep one order.
constexpr int dpadUp = 0;
constexpr int dpadDown = 1;
constexpr int dpadLeft = 2;
constexpr int dpadRight = 3;

int dpadIndex(PadButton button) {
    const auto it = std::find(std::begin(dpadButtons), std::end(dpadButtons), button);
    return it == std::end(dpadButtons) ? -1 : int(it - std::begin(dpadButtons));
}

} // namespace

std::optional<std::string> PadKeys::button(PadButton button) const {
    if (button < 0 || button >= padButtonCount || buttons[std::size_t(button)].empty())
        return std::nullopt;
    return buttons[std::size_t(button)];
}

std::optional<std::string> PadKeys::direction(int x, int y) const {
    // The range is checked before the index is formed: (1, -1) gives index 2, and the centre (0,
    // 0) gives 4, which types nothing as long as its text is empty.
    if (x < -1 || x > 1 || y < -1 || y > 1) return std::nullopt;
    const std::string& key = directions[directionIndex(x, y)];
    if (key.empty()) return std::nullopt;
    return key;
}

int stickDirection(int value) {
    if (value > stickDeadzone) return 1;
    if (value < -stickDeadzone) return -1;
    return 0;
}

void PadFeed::buttonDown(PadButton button, std::uint64_t now) {
    if (const int i = dpadIndex(button); i >= 0) {
        dpad_[i] = true;
        directionChanged(now);
        return;
    }
    const std::optional<std::string> key = keys_.button(button);
    if (!key) return;
    heldButton_ = button;
    // firstAt equals now, so hold delivers the first press at once. The button takes over the
    // repeat from any direction, while direction_ stays as it was.
    hold(Held::button, *key, now, now);
}

void PadFeed::buttonUp(PadButton button, std::uint64_t now) {
    if (const int i = dpadIndex(button); i >= 0) {
        dpad_[i] = false;
        directionChanged(now);
        return;
    }
    // Letting go of an earlier button must not stop the repeat of the one pressed after it.
    if (held_ == Held::button && heldButton_ == button) held_ = Held::nothing;
}

void PadFeed::axisMotion(PadAxis axis, int value, std::uint64_t now) {
    if (axis == padaxis::leftX)
        stickX_ = stickDirection(value);
    else if (axis == padaxis::leftY)
        stickY_ = stickDirection(value);
    else
        return;
    directionChanged(now);
}

void PadFeed::releaseAll() {
    std::fill(std::begin(dpad_), std::end(dpad_), false);
    stickX_ = 0;
    stickY_ = 0;
    // With direction_ forgotten, the same direction pushed again counts as a change and types
    // anew.
    direction_.reset();
    held_ = Held::nothing;
}

void PadFeed::repeatUntil(std::uint64_t now) {
    if (held_ == Held::nothing || now < due_) return;
    if (!typed_) {
        keyboard_.press(key_);
        typed_ = true;
        due_ += typematicDelayUnits;
        if (now < due_) return;
    }
    // Counts the presses from due_ up to and including now. If the interval were 10, due_ 100 and
    // now 125, that is 25 / 10 + 1 = 3 presses (100, 110, 120), and due_ moves on to 130.
    const std::uint64_t due = (now - due_) / typematicIntervalUnits + 1;
    // After a long stall the type-ahead could not hold more than this anyway.
    const std::uint64_t delivered = std::min<std::uint64_t>(due, Keyboard::typeAheadLimit);
    for (std::uint64_t i = 0; i < delivered; ++i) keyboard_.press(key_);
    // Advances by all that were due, not just those delivered, so presses dropped after a stall
    // are not made up later.
    due_ += due * typematicIntervalUnits;
}

std::uint64_t PadFeed::nextDue() const {
    return held_ == Held::nothing ? noDeadline : due_;
}

void PadFeed::directionChanged(std::uint64_t now) {
    // The D-pad, when any of it is pressed, else the stick.
    const bool dpadUsed = std::find(std::begin(dpad_), std::end(dpad_), true) != std::end(dpad_);
    // Opposite buttons cancel to 0, and the stick stays ignored while they are down.
    const int x = dpadUsed ? int(dpad_[dpadRight]) - int(dpad_[dpadLeft]) : stickX_;
    const int y = dpadUsed ? int(dpad_[dpadDown]) - int(dpad_[dpadUp]) : stickY_;
    std::optional<std::string> key = keys_.direction(x, y);
    // Compares keys, not positions: moving between two directions with the same key neither types
    // again nor restarts the repeat.
    if (key == direction_) return;
    direction_ = key;
    if (!key) {
        if (held_ == Held::direction) held_ = Held::nothing;
        return;
    }
    // A diagonal is what the player means at once; a plain direction may be
    // half of one on its way.
    const bool diagonal = x != 0 && y != 0;
    // Right at 100 is due at 116. If down joins it at 105, the diagonal replaces it and types at
    // 105, and right is never typed.
    hold(Held::direction, std::move(*key), diagonal ? now : now + padSettleUnits, now);
}

void PadFeed::hold(Held what, std::string key, std::uint64_t firstAt, std::uint64_t now) {
    held_ = what;
    key_ = std::move(key);
    typed_ = false;
    due_ = firstAt;
    repeatUntil(now);
}

} // namespace glyph
