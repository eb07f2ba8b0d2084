// SPDX-License-Identifier: MIT
#include "frontends/sdl/sdl_video.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace glyph {

namespace {

constexpr char programTitle[] = "GLYPH-LEAPS";
constexpr int defaultRefreshRate = 60;

std::runtime_error sdlError(const char* what) {
    return std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

struct TextureSize {
    int width = 0;
    int height = 0;
};

TextureSize sizeOf(SDL_Texture* texture) {
    TextureSize size;
    if (texture != nullptr) SDL_QueryTexture(texture, nullptr, nullptr, &size.width, &size.height);
    return size;
}

} // namespace

std::string windowTitle(bool paused, bool muted) {
    std::string title = programTitle;
    if (paused && muted) return title + " (paused, muted)";
    if (paused) return title + " (paused)";
    if (muted) return title + " (muted)";
    return title;
}

SdlVideo::SdlVideo(const SdlSettings& config) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw sdlError("cannot start SDL video");
    // Without a display SDL falls back on drivers that show nothing: a game
    // no one can see or end. They are taken only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver && (!asked || !*asked) &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error("no display to open the window on");
    }

    // As large as asked, but not larger than the desktop can show.
    int scale = std::max(1, config.scale);
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
        while (scale > 1 &&
               (scale * windowUnitWidth > usable.w || scale * windowUnitHeight > usable.h))
            --scale;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(programTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               scale * windowUnitWidth, scale * windowUnitHeight, flags);
    if (window_ == nullptr) {
        const std::runtime_error error = sdlError("cannot open the window");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw error;
    }
    SDL_SetWindowMinimumSize(window_, windowUnitWidth, windowUnitHeight);

    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
        const std::runtime_error error = sdlError("cannot draw in the window");
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw error;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) {
        // Software rendering draws on the window's surface anyway: we do it
        // ourselves, so that each picture is scaled and copied only once.
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        onSurface_ = SDL_GetWindowSurface(window_) != nullptr;
        if (!onSurface_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!onSurface_ && renderer_ == nullptr) {
            const std::runtime_error error = sdlError("cannot draw in the window");
            SDL_DestroyWindow(window_);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            throw error;
        }
    }
    if (renderer_ != nullptr) targets_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
    SDL_ShowCursor(config.fullscreen ? SDL_DISABLE : SDL_ENABLE);
    show(RgbImage{}, true); // black until the first picture
}

SdlVideo::~SdlVideo() {
    destroyTextures();
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlVideo::show(const RgbImage& picture, bool wholeWindow) {
    if (onSurface_) {
        showOnSurface(picture, wholeWindow);
        return;
    }
    upload(picture);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer_);
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
    const TextureSize size = sizeOf(picture_);
    drawFiltered(layoutPicture(outputWidth, outputHeight, size.width, size.height));
    SDL_RenderPresent(renderer_);
}

void SdlVideo::upload(const RgbImage& picture) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < std::size_t(picture.width) * std::size_t(picture.height))
        return;
    if (ensureTexture(picture_, SDL_TEXTUREACCESS_STREAMING, picture.width, picture.height,
                      SDL_ScaleModeNearest) == nullptr)
        return;
    SDL_UpdateTexture(picture_, nullptr, picture.pixels.data(),
                      picture.width * int(sizeof(std::uint32_t)));
}

// Sharp bilinear by the graphics card: whole-multiple blocks into a texture,
// then a filtered stretch of that to the window's size.
void SdlVideo::drawFiltered(const PictureLayout& layout) {
    if (picture_ == nullptr || layout.area.w <= 0) return;
    // Whole multiples both ways need no filtered step: the blocks alone.
    if (isWholeMultiple(layout)) {
        SDL_RenderCopy(renderer_, picture_, nullptr, &layout.area);
        return;
    }
    if (targets_ &&
        ensureTexture(scaled_, SDL_TEXTUREACCESS_TARGET, layout.scaledWidth, layout.scaledHeight,
                      SDL_ScaleModeLinear) != nullptr &&
        SDL_SetRenderTarget(renderer_, scaled_) == 0) {
        SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, scaled_, nullptr, &layout.area);
    } else {
        SDL_RenderCopy(renderer_, picture_, nullptr, &layout.area);
    }
}

// The same on the processor, straight into the window's surface: only the
// rows showing changed picture rows unless the whole window needs drawing,
// and only those are handed on to the display.
void SdlVideo::showOnSurface(const RgbImage& picture, bool wholeWindow) {
    // Always, so that the record follows the pictures.
    const bool newPicture = record_.compare(picture, changedRows_);
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->w <= 0 || surface->h <= 0) {
        wholeDue_ = true;
        return;
    }
    if (surface != surface_ || surface->pixels != surfacePixels_ || surface->w != surfaceWidth_ ||
        surface->h != surfaceHeight_) {
        surface_ = surface;
        surfacePixels_ = surface->pixels;
        surfaceWidth_ = surface->w;
        surfaceHeight_ = surface->h;
        wholeDue_ = true;
    }
    const bool whole = wholeWindow || wholeDue_ || newPicture;
    // An empty picture has no rows and is laid out as nothing: all black.
    const PictureLayout layout =
        changedRows_.empty() ? PictureLayout{}
                             : layoutPicture(surface->w, surface->h, picture.width, picture.height);
    const SDL_Rect& a = layout.area;
    spans_.clear();
    if (whole) {
        // The black bars beside the picture, drawn once for each size.
        const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
        if (a.w > 0) {
            const SDL_Rect bars[] = {{0, 0, surface->w, a.y},
                                     {0, a.y + a.h, surface->w, surface->h - a.y - a.h},
                                     {0, a.y, a.x, a.h},
                                     {a.x + a.w, a.y, surface->w - a.x - a.w, a.h}};
            for (const SDL_Rect& bar : bars)
                if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
            spans_.push_back({0, a.h});
        } else {
            SDL_FillRect(surface, nullptr, black);
        }
    } else if (a.w > 0) {
        scaler_.rowsShowing(changedRows_, a.h, spans_);
    }
    if (!whole && spans_.empty()) return;

    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        wholeDue_ = true;
        return;
    }
    for (const RowSpan rows : spans_) scaleOnSurface(*surface, picture, layout, rows);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);

    if (whole) {
        wholeDue_ = SDL_UpdateWindowSurface(window_) != 0;
        return;
    }
    rects_.clear();
    for (const RowSpan rows : spans_)
        rects_.push_back({a.x, a.y + rows.top, a.w, rows.bottom - rows.top});
    if (SDL_UpdateWindowSurfaceRects(window_, rects_.data(), int(rects_.size())) != 0)
        wholeDue_ = true;
}

void SdlVideo::scaleOnSurface(SDL_Surface& surface, const RgbImage& picture,
                              const PictureLayout& layout, RowSpan rows) {
    const SDL_Rect& a = layout.area;
    const std::size_t pitch = std::size_t(surface.pitch);
    std::uint8_t* const origin = static_cast<std::uint8_t*>(surface.pixels) +
                                 std::size_t(a.y) * pitch +
                                 std::size_t(a.x) * std::size_t(surface.format->BytesPerPixel);
    // 0xRRGGBB in a 32-bit word is exactly SDL's RGB888, the usual X11 visual.
    if (surface.format->format == SDL_PIXELFORMAT_RGB888 && pitch % sizeof(std::uint32_t) == 0) {
        scaler_.scaleRows(picture, a.w, a.h, rows.top, rows.bottom,
                          reinterpret_cast<std::uint32_t*>(origin),
                          int(pitch / sizeof(std::uint32_t)));
        return;
    }
    row_.resize(std::size_t(a.w));
    for (int y = rows.top; y < rows.bottom; ++y) {
        scaler_.scaleRows(picture, a.w, a.h, y, y + 1, row_.data(), 0);
        SDL_ConvertPixels(a.w, 1, SDL_PIXELFORMAT_RGB888, row_.data(),
                          a.w * int(sizeof(std::uint32_t)), surface.format->format,
                          origin + std::size_t(y) * pitch, surface.pitch);
    }
}

void SdlVideo::toggleFullscreen() {
    const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
}

void SdlVideo::setTitle(const std::string& title) {
    SDL_SetWindowTitle(window_, title.c_str());
}

void SdlVideo::recreateTextures() {
    destroyTextures();
    wholeDue_ = true;
}

int SdlVideo::refreshRate() const {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0)
        return defaultRefreshRate;
    return mode.refresh_rate;
}

SDL_Texture* SdlVideo::ensureTexture(SDL_Texture*& texture, int access, int width, int height,
                                     SDL_ScaleMode mode) {
    const TextureSize size = sizeOf(texture);
    if (texture != nullptr && size.width == width && size.height == height) return texture;
    if (texture != nullptr) SDL_DestroyTexture(texture);
    // 0xRRGGBB in a 32-bit word is exactly SDL's RGB888.
    texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, access, width, height);
    if (texture != nullptr) SDL_SetTextureScaleMode(texture, mode);
    return texture;
}

void SdlVideo::destroyTextures() {
    if (picture_ != nullptr) SDL_DestroyTexture(picture_);
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    picture_ = nullptr;
    scaled_ = nullptr;
}

} // namespace glyph
