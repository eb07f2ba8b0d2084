// SPDX-License-Identifier: MIT
#include "frontends/sdl/sdl_controller.h"

#include <algorithm>

namespace glyph {

// A failed start is remembered: added() then opens nothing, and the destructor leaves the
// subsystem alone.
SdlControllers::SdlControllers() : started_(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {}

SdlControllers::~SdlControllers() {
    // Controllers are closed while their subsystem still runs.
    for (SDL_GameController* controller : open_) SDL_GameControllerClose(controller);
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlControllers::added(int deviceIndex) {
    if (!started_ || SDL_IsGameController(deviceIndex) != SDL_TRUE) return;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr) return;
    // Opening one already open only counts it again.
    if (std::find(open_.begin(), open_.end(), controller) != open_.end()) {
        // Gives back the extra count, so that the single close in removed() really closes the
        // controller.
        SDL_GameControllerClose(controller);
        return;
    }
    open_.push_back(controller);
}

// Removal names an instance id, not the device index added() takes, so each open controller is
// asked for its own. An id not found is ignored.
void SdlControllers::removed(SDL_JoystickID instance) {
    const auto it = std::find_if(open_.begin(), open_.end(), [instance](SDL_GameController* c) {
        return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == instance;
    });
    if (it == open_.end()) return;
    SDL_GameControllerClose(*it);
    open_.erase(it);
}

} // namespace glyph
