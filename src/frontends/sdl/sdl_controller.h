// SPDX-License-Identifier: MIT
// Game controllers on SDL: opened as they come; their buttons and axes are
// numbered as the shared pad mapping (pc/keys/pad_feed.h) numbers them.
#pragma once

#include <SDL.h>

#include <vector>

#include "pc/keys/pad_feed.h"

namespace glyph {

static_assert(SDL_CONTROLLER_BUTTON_INVALID == padbutton::none);
static_assert(SDL_CONTROLLER_BUTTON_A == padbutton::a);
static_assert(SDL_CONTROLLER_BUTTON_B == padbutton::b);
static_assert(SDL_CONTROLLER_BUTTON_X == padbutton::x);
static_assert(SDL_CONTROLLER_BUTTON_Y == padbutton::y);
static_assert(SDL_CONTROLLER_BUTTON_BACK == padbutton::back);
static_assert(SDL_CONTROLLER_BUTTON_GUIDE == padbutton::guide);
static_assert(SDL_CONTROLLER_BUTTON_START == padbutton::start);
static_assert(SDL_CONTROLLER_BUTTON_LEFTSTICK == padbutton::leftStick);
static_assert(SDL_CONTROLLER_BUTTON_RIGHTSTICK == padbutton::rightStick);
static_assert(SDL_CONTROLLER_BUTTON_LEFTSHOULDER == padbutton::leftShoulder);
static_assert(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER == padbutton::rightShoulder);
static_assert(SDL_CONTROLLER_BUTTON_DPAD_UP == padbutton::dpadUp);
static_assert(SDL_CONTROLLER_BUTTON_DPAD_DOWN == padbutton::dpadDown);
static_assert(SDL_CONTROLLER_BUTTON_DPAD_LEFT == padbutton::dpadLeft);
static_assert(SDL_CONTROLLER_BUTTON_DPAD_RIGHT == padbutton::dpadRight);
static_assert(SDL_CONTROLLER_AXIS_LEFTX == padaxis::leftX);
static_assert(SDL_CONTROLLER_AXIS_LEFTY == padaxis::leftY);

// The controllers plugged in, opened as they come and closed as they go.
class SdlControllers {
  public:
    SdlControllers(); // no controllers when SDL cannot look for them
    ~SdlControllers();
    SdlControllers(const SdlControllers&) = delete;
    SdlControllers& operator=(const SdlControllers&) = delete;

    void added(int deviceIndex);
    void removed(SDL_JoystickID instance);

  private:
    bool started_ = false;
    std::vector<SDL_GameController*> open_;
};

} // namespace glyph
