#include "platform/sdl/sdl_video.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace glyph {

namespace {

constexpr char windowTitle[] = "GLYPH-LEAPS";
constexpr int defaultRefreshRate = 60;

std::runtime_error sdlError(const char* what) {
    return std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

} // namespace

PictureLayout layoutPicture(int outputWidth, int outputHeight, int pictureWidth,
                            int pictureHeight) {
    PictureLayout layout;
    if (outputWidth <= 0 || outputHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
        return layout;
    int width = outputWidth;
    int height = outputWidth * displayAspectHeight / displayAspectWidth;
    if (height > outputHeight) {
        height = outputHeight;
        width = outputHeight * displayAspectWidth / displayAspectHeight;
    }
    layout.area = {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
    layout.scaledWidth = pictureWidth * std::max(1, width / pictureWidth);
    layout.scaledHeight = pictureHeight * std::max(1, height / pictureHeight);
    return layout;
}

SdlVideo::SdlVideo(const WindowConfig& config) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw sdlError("cannot start SDL video");

    const int scale = std::max(1, config.scale);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(windowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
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
    targets_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
    draw(); // black until the first picture
}

SdlVideo::~SdlVideo() {
    destroyTextures();
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlVideo::upload(const RgbImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < std::size_t(image.width) * std::size_t(image.height))
        return;
    if (picture_ == nullptr || image.width != pictureWidth_ || image.height != pictureHeight_) {
        if (picture_ != nullptr) SDL_DestroyTexture(picture_);
        // 0xRRGGBB in a 32-bit word is exactly SDL's RGB888.
        picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                     SDL_TEXTUREACCESS_STREAMING, image.width, image.height);
        if (picture_ == nullptr) return;
        SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
        pictureWidth_ = image.width;
        pictureHeight_ = image.height;
    }
    SDL_UpdateTexture(picture_, nullptr, image.pixels.data(),
                      image.width * int(sizeof(std::uint32_t)));
}

void SdlVideo::draw() {
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer_);

    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
    const PictureLayout layout =
        layoutPicture(outputWidth, outputHeight, pictureWidth_, pictureHeight_);
    if (picture_ != nullptr && layout.area.w > 0) {
        // Sharp bilinear: whole-multiple blocks first, then a filtered stretch
        // of less than one block to the window's size.
        if (targets_ && ensureScaled(layout.scaledWidth, layout.scaledHeight) &&
            SDL_SetRenderTarget(renderer_, scaled_) == 0) {
            SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_RenderCopy(renderer_, scaled_, nullptr, &layout.area);
        } else {
            SDL_RenderCopy(renderer_, picture_, nullptr, &layout.area);
        }
    }
    SDL_RenderPresent(renderer_);
}

void SdlVideo::toggleFullscreen() {
    const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlVideo::recreateTextures() {
    destroyTextures();
    pictureWidth_ = 0;
    pictureHeight_ = 0;
}

int SdlVideo::refreshRate() const {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0)
        return defaultRefreshRate;
    return mode.refresh_rate;
}

bool SdlVideo::ensureScaled(int width, int height) {
    if (scaled_ != nullptr && width == scaledWidth_ && height == scaledHeight_) return true;
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                width, height);
    if (scaled_ == nullptr) return false;
    SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
    scaledWidth_ = width;
    scaledHeight_ = height;
    return true;
}

void SdlVideo::destroyTextures() {
    if (picture_ != nullptr) SDL_DestroyTexture(picture_);
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    picture_ = nullptr;
    scaled_ = nullptr;
}

} // namespace glyph
