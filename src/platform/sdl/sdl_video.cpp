/*
 * Owns the window, the renderer and two textures, and turns an uploaded picture into a presented
 * frame. The constructor finds out whether SDL draws in software, and that choice splits the path:
 * upload either fills picture_ for the graphics card or keeps a copy in image_, and draw then goes
 * through drawFiltered or drawScaledHere. Textures are made on demand by ensureTexture, so a
 * resize or a lost device needs no set-up of its own. A draw without a new upload shows the last
 * picture again.
 */
#include "platform/sdl/sdl_video.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace glyph {

namespace {

constexpr char programTitle[] = "GLYPH-LEAPS";
constexpr int defaultRefreshRate = 60;

// Takes SDL's message at the moment of the call, so build the error before any clean-up call that
// could replace that message.
std::runtime_error sdlError(const char* what) {
    return std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

struct TextureSize {
    int width = 0;
    int height = 0;
};

// A null texture gives 0 x 0, which matches no real picture and so counts as a wrong size.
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

SdlVideo::SdlVideo(const WindowConfig& config) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw sdlError("cannot start SDL video");

    // As large as asked, but not larger than the desktop can show.
    int scale = std::max(1, config.scale);
    // With scale 5 and a usable area of 1920 x 1040, 1600 x 1200 is too high, so the loop stops at
    // 4 (1280 x 960). Scale 1 is kept even when it does not fit.
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
        while (scale > 1 &&
               (scale * windowUnitWidth > usable.w || scale * windowUnitHeight > usable.h))
            --scale;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(programTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               scale * windowUnitWidth, scale * windowUnitHeight, flags);
    // The destructor does not run when a constructor throws, so each failure from here on undoes
    // by hand what was already started.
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
    // Asked of the renderer itself, because the first request does not rule out a software one
    // either.
    software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    targets_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
    SDL_ShowCursor(config.fullscreen ? SDL_DISABLE : SDL_ENABLE);
    draw(); // black until the first picture
}

// Textures go before the renderer, which would free them itself and leave the pointers dangling.
SdlVideo::~SdlVideo() {
    destroyTextures();
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlVideo::upload(const RgbImage& image) {
    // A picture with fewer pixels than its size claims is dropped and the previous one stays,
    // since SDL would read past the end of the vector.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < std::size_t(image.width) * std::size_t(image.height))
        return;
    if (software_) {
        // Only copied here: scaling waits for draw, when the window's size is known.
        image_ = image;
        scaledCurrent_ = false;
        return;
    }
    if (ensureTexture(picture_, SDL_TEXTUREACCESS_STREAMING, image.width, image.height,
                      SDL_ScaleModeNearest) == nullptr)
        return;
    // The pitch is in bytes: a row of 640 pixels is 2560.
    SDL_UpdateTexture(picture_, nullptr, image.pixels.data(),
                      image.width * int(sizeof(std::uint32_t)));
}

void SdlVideo::draw() {
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
    int outputWidth = 0;
    int outputHeight = 0;
    // In pixels, which on a high-DPI display can be more than the window's own units.
    SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
    if (software_) {
        const PictureLayout layout =
            layoutPicture(outputWidth, outputHeight, image_.width, image_.height);
        if (image_.width > 0 && layout.area.w > 0) {
            // Every pixel is drawn: the picture and the black bars beside it.
            const SDL_Rect& a = layout.area;
            // Above, below, left, right. For an area of 800 x 600 at (100, 0) in an output of 1000
            // x 600, the first two have height 0 and are skipped, and the others are 100 x 600
            // each.
            const SDL_Rect bars[] = {{0, 0, outputWidth, a.y},
                                     {0, a.y + a.h, outputWidth, outputHeight - a.y - a.h},
                                     {0, a.y, a.x, a.h},
                                     {a.x + a.w, a.y, outputWidth - a.x - a.w, a.h}};
            for (const SDL_Rect& bar : bars)
                if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer_, &bar);
        } else {
            SDL_RenderClear(renderer_);
        }
        drawScaledHere(layout);
    } else {
        SDL_RenderClear(renderer_);
        const TextureSize picture = sizeOf(picture_);
        drawFiltered(layoutPicture(outputWidth, outputHeight, picture.width, picture.height));
    }
    SDL_RenderPresent(renderer_);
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
    // If any step fails, the picture is stretched straight to the window with nearest-pixel
    // scaling: still visible, but with blocks of uneven size.
    if (targets_ &&
        ensureTexture(scaled_, SDL_TEXTUREACCESS_TARGET, layout.scaledWidth, layout.scaledHeight,
                      SDL_ScaleModeLinear) != nullptr &&
        SDL_SetRenderTarget(renderer_, scaled_) == 0) {
        SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
        // Back to the window before the second copy, or scaled_ would be drawn into itself.
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, scaled_, nullptr, &layout.area);
    } else {
        SDL_RenderCopy(renderer_, picture_, nullptr, &layout.area);
    }
}

// The same on the processor, straight into a texture of the window's size,
// which the renderer then only copies.
void SdlVideo::drawScaledHere(const PictureLayout& layout) {
    if (image_.width <= 0 || layout.area.w <= 0) return;
    const TextureSize size = sizeOf(scaled_);
    // Must come before ensureTexture, which replaces a texture of the wrong size; afterwards the
    // sizes agree and the empty texture would pass for current.
    if (size.width != layout.area.w || size.height != layout.area.h) scaledCurrent_ = false;
    if (ensureTexture(scaled_, SDL_TEXTUREACCESS_STREAMING, layout.area.w, layout.area.h,
                      SDL_ScaleModeNearest) == nullptr)
        return;
    void* pixels = nullptr;
    int pitch = 0;
    // A redraw of the same picture at the same size skips the scaling and only copies.
    if (!scaledCurrent_ && SDL_LockTexture(scaled_, nullptr, &pixels, &pitch) == 0) {
        scaler_.scale(image_, layout.area.w, layout.area.h, static_cast<std::uint32_t*>(pixels),
                      pitch / int(sizeof(std::uint32_t)));
        SDL_UnlockTexture(scaled_);
        scaledCurrent_ = true;
    }
    SDL_RenderCopy(renderer_, scaled_, nullptr, &layout.area);
}

void SdlVideo::toggleFullscreen() {
    // The desktop mode's flag includes this bit, so the test recognises it too.
    const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
}

void SdlVideo::setTitle(const std::string& title) {
    SDL_SetWindowTitle(window_, title.c_str());
}

// Only drops the textures; the next upload or draw makes them again through ensureTexture.
void SdlVideo::recreateTextures() {
    destroyTextures();
    scaledCurrent_ = false;
}

// Always above 0, which the host relies on when it divides by it.
int SdlVideo::refreshRate() const {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0)
        return defaultRefreshRate;
    return mode.refresh_rate;
}

// Works on the caller's member: a new texture replaces it without the old contents, and on failure
// it is left null.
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
    // Nulled so that ensureTexture builds new ones instead of touching freed textures.
    picture_ = nullptr;
    scaled_ = nullptr;
}

} // namespace glyph
