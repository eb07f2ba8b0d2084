// SPDX-License-Identifier: MIT
// What an SDL window on the window-less dummy driver shows, and what it must
// show: black, with the picture's full scaling in its area.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "frontends/sdl/sdl_scaling.h"

namespace glyph::test {

inline std::vector<std::uint32_t> expectedWindow(const RgbImage& picture, int width, int height) {
    std::vector<std::uint32_t> window(std::size_t(width) * std::size_t(height), 0);
    if (picture.width <= 0) return window;
    const SDL_Rect area = layoutPicture(width, height, picture.width, picture.height).area;
    SharpScaler scaler;
    scaler.scale(picture, area.w, area.h, window.data() + area.y * width + area.x, width);
    return window;
}

// The window surface's pixels, row by row (empty when it has none of ours).
inline std::vector<std::uint32_t> windowPixels(SDL_Window* window) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    std::vector<std::uint32_t> pixels;
    if (surface == nullptr || surface->format->format != SDL_PIXELFORMAT_RGB888) return pixels;
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch);
        pixels.insert(pixels.end(), row, row + surface->w);
    }
    return pixels;
}

} // namespace glyph::test
