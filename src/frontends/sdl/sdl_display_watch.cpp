// SPDX-License-Identifier: MIT
#include "frontends/sdl/sdl_display_watch.h"

#include <SDL_syswm.h>

#include <atomic>

namespace glyph {

namespace {

// Xlib's handlers are plain functions without a word of ours: what they
// learn goes here. One window, one display, one watch at a time.
std::atomic<bool> displayLost{false};
#if defined(SDL_VIDEO_DRIVER_X11)
std::atomic<unsigned long> watchedWindow{0};

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IoErrorHandler = int (*)(Display*);
using IoExitHandler = void (*)(Display*, void*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
using SetIoExitHandler = void (*)(Display*, IoExitHandler, void*);

extern "C" {
// A request about the window that is no more (another client destroyed it)
// means it is gone; any other failed request is left alone, as the game
// goes on after a failed drawing.
int onXError(Display*, XErrorEvent* error) {
    if (error->resourceid != 0 && error->resourceid == watchedWindow.load()) displayLost = true;
    return 0;
}
// The connection is broken (killed, the server gone). Returning from both
// leaves Xlib with the display marked dead: every later call on it returns
// at once, instead of the program ending inside it.
int onXIoError(Display*) {
    displayLost = true;
    return 0;
}
void onXIoExit(Display*, void*) {
    displayLost = true;
}
}
#endif

} // namespace

DisplayWatch::DisplayWatch(SDL_Window* window) {
    displayLost = false;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11)
        return;
    library_ = SDL_LoadObject("libX11.so.6");
    if (library_ == nullptr) return;
    const auto setError =
        reinterpret_cast<SetErrorHandler>(SDL_LoadFunction(library_, "XSetErrorHandler"));
    const auto setIoError =
        reinterpret_cast<SetIoErrorHandler>(SDL_LoadFunction(library_, "XSetIOErrorHandler"));
    // Xlib 1.7 and later; without it an IO error still ends the program.
    const auto setIoExit =
        reinterpret_cast<SetIoExitHandler>(SDL_LoadFunction(library_, "XSetIOErrorExitHandler"));
    SDL_ClearError();
    if (setError == nullptr || setIoError == nullptr) {
        SDL_UnloadObject(library_);
        library_ = nullptr;
        return;
    }
    watchedWindow = info.info.x11.window;
    previousError_ = reinterpret_cast<void*>(setError(&onXError));
    previousIoError_ = reinterpret_cast<void*>(setIoError(&onXIoError));
    if (setIoExit != nullptr) setIoExit(info.info.x11.display, &onXIoExit, nullptr);
    // What SDL itself learns of the window: it is destroyed.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#else
    (void)window;
#endif
}

DisplayWatch::~DisplayWatch() {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (library_ == nullptr) return;
    // SDL's own handlers back, for its own end; on a display that is gone
    // they would end the program in SDL's farewell to it, so ours stay.
    if (displayLost) return;
    if (const auto setError =
            reinterpret_cast<SetErrorHandler>(SDL_LoadFunction(library_, "XSetErrorHandler")))
        setError(reinterpret_cast<ErrorHandler>(previousError_));
    if (const auto setIoError =
            reinterpret_cast<SetIoErrorHandler>(SDL_LoadFunction(library_, "XSetIOErrorHandler")))
        setIoError(reinterpret_cast<IoErrorHandler>(previousIoError_));
    watchedWindow = 0;
    SDL_UnloadObject(library_);
#endif
}

void DisplayWatch::seen(const SDL_Event& event) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == watchedWindow.load())
        displayLost = true;
#else
    (void)event;
#endif
}

bool DisplayWatch::lost() const {
    return displayLost;
}

} // namespace glyph
