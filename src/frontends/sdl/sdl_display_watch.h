// SPDX-License-Identifier: MIT
// The window's display going away under the program: the X connection
// killed or broken, the X server ending, the window destroyed by another
// client. Xlib's own handlers would end the program there and then (status 1,
// the record and the settings lost); instead the display is marked lost, and
// Xlib goes quiet on it, so that the program ends as when it is asked to.
#pragma once

#include <SDL.h>

namespace glyph {

class DisplayWatch {
  public:
    // Watches the window's display when it is an X11 one; otherwise nothing.
    explicit DisplayWatch(SDL_Window* window);
    ~DisplayWatch();
    DisplayWatch(const DisplayWatch&) = delete;
    DisplayWatch& operator=(const DisplayWatch&) = delete;

    // Every event the window gets: SDL's word of the window destroyed.
    void seen(const SDL_Event& event);
    // The display is gone: nothing may be drawn or asked of it any more.
    bool lost() const;

  private:
    void* library_ = nullptr; // Xlib, SDL's own, held while the handlers are ours
    void* previousError_ = nullptr;
    void* previousIoError_ = nullptr;
};

} // namespace glyph
