// SPDX-License-Identifier: MIT
#include "frontends/sdl/sdl_controller.h"

#include <algorithm>

#include "frontends/sdl/sdl_keys.h"
#include "pc/host.h"

namespace glyph {

namespace {

constexpr char enter = 13;
constexpr char escape = 27;

// The D-pad's buttons in the order PadFeed keeps them.
constexpr SDL_GameControllerButton dpadButtons[4] = {
    SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
constexpr int dpadUp = 0;
constexpr int dpadDown = 1;
constexpr int dpadLeft = 2;
constexpr int dpadRight = 3;

int dpadIndex(SDL_GameControllerButton button) {
    const auto it = std::find(std::begin(dpadButtons), std::end(dpadButtons), button);
    return it == std::end(dpadButtons) ? -1 : int(it - std::begin(dpadButtons));
}

} // namespace

std::optional<std::string> padButtonKey(SDL_GameControllerButton button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
        return charKey('Y');
    case SDL_CONTROLLER_BUTTON_B:
        return charKey('N');
    case SDL_CONTROLLER_BUTTON_X:
        return charKey('C');
    case SDL_CONTROLLER_BUTTON_Y:
        return charKey('3');
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return charKey('1');
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return charKey('2');
    case SDL_CONTROLLER_BUTTON_START:
        return charKey(enter);
    case SDL_CONTROLLER_BUTTON_BACK:
        return charKey(escape);
    default:
        return std::nullopt;
    }
}

int stickDirection(Sint16 value) {
    if (value > stickDeadzone) return 1;
    if (value < -stickDeadzone) return -1;
    return 0;
}

std::optional<std::string> padDirectionKey(int x, int y) {
    if (x < 0 && y < 0) return charKey('U');
    if (x > 0 && y < 0) return charKey('I');
    if (x < 0 && y > 0) return charKey('Z');
    if (x > 0 && y > 0) return charKey('X');
    if (y < 0) return extendedKey(scan::up);
    if (y > 0) return extendedKey(scan::down);
    if (x < 0) return extendedKey(scan::left);
    if (x > 0) return extendedKey(scan::right);
    return std::nullopt;
}

void PadFeed::buttonDown(SDL_GameControllerButton button, std::uint64_t now) {
    if (const int i = dpadIndex(button); i >= 0) {
        dpad_[i] = true;
        directionChanged(now);
        return;
    }
    const std::optional<std::string> key = padButtonKey(button);
    if (!key) return;
    heldButton_ = button;
    hold(Held::button, *key, now, now);
}

void PadFeed::buttonUp(SDL_GameControllerButton button, std::uint64_t now) {
    if (const int i = dpadIndex(button); i >= 0) {
        dpad_[i] = false;
        directionChanged(now);
        return;
    }
    if (held_ == Held::button && heldButton_ == button) held_ = Held::nothing;
}

void PadFeed::axisMotion(SDL_GameControllerAxis axis, Sint16 value, std::uint64_t now) {
    if (axis == SDL_CONTROLLER_AXIS_LEFTX)
        stickX_ = stickDirection(value);
    else if (axis == SDL_CONTROLLER_AXIS_LEFTY)
        stickY_ = stickDirection(value);
    else
        return;
    directionChanged(now);
}

void PadFeed::releaseAll() {
    std::fill(std::begin(dpad_), std::end(dpad_), false);
    stickX_ = 0;
    stickY_ = 0;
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
    const std::uint64_t due = (now - due_) / typematicIntervalUnits + 1;
    // After a long stall the type-ahead could not hold more than this anyway.
    const std::uint64_t delivered = std::min<std::uint64_t>(due, Keyboard::typeAheadLimit);
    for (std::uint64_t i = 0; i < delivered; ++i) keyboard_.press(key_);
    due_ += due * typematicIntervalUnits;
}

std::uint64_t PadFeed::nextDue() const {
    return held_ == Held::nothing ? noDeadline : due_;
}

void PadFeed::directionChanged(std::uint64_t now) {
    // The D-pad, when any of it is pressed, else the stick.
    const bool dpadUsed = std::find(std::begin(dpad_), std::end(dpad_), true) != std::end(dpad_);
    const int x = dpadUsed ? int(dpad_[dpadRight]) - int(dpad_[dpadLeft]) : stickX_;
    const int y = dpadUsed ? int(dpad_[dpadDown]) - int(dpad_[dpadUp]) : stickY_;
    std::optional<std::string> key = padDirectionKey(x, y);
    if (key == direction_) return;
    direction_ = key;
    if (!key) {
        if (held_ == Held::direction) held_ = Held::nothing;
        return;
    }
    // A diagonal is what the player means at once; a plain direction may be
    // half of one on its way.
    const bool diagonal = x != 0 && y != 0;
    hold(Held::direction, std::move(*key), diagonal ? now : now + padSettleUnits, now);
}

void PadFeed::hold(Held what, std::string key, std::uint64_t firstAt, std::uint64_t now) {
    held_ = what;
    key_ = std::move(key);
    typed_ = false;
    due_ = firstAt;
    repeatUntil(now);
}

SdlControllers::SdlControllers() : started_(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {}

SdlControllers::~SdlControllers() {
    for (SDL_GameController* controller : open_) SDL_GameControllerClose(controller);
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlControllers::added(int deviceIndex) {
    if (!started_ || SDL_IsGameController(deviceIndex) != SDL_TRUE) return;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr) return;
    // Opening one already open only counts it again.
    if (std::find(open_.begin(), open_.end(), controller) != open_.end()) {
        SDL_GameControllerClose(controller);
        return;
    }
    open_.push_back(controller);
}

void SdlControllers::removed(SDL_JoystickID instance) {
    const auto it = std::find_if(open_.begin(), open_.end(), [instance](SDL_GameController* c) {
        return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == instance;
    });
    if (it == open_.end()) return;
    SDL_GameControllerClose(*it);
    open_.erase(it);
}

} // namespace glyph
