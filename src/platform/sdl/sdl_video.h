// The monitor: a resizable window showing the PC's picture in the 4:3 shape
// of a CRT, letterboxed, scaled by "sharp bilinear" so that pixels stay crisp.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "platform/screen.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl/sdl_scaling.h"

namespace glyph {

constexpr int windowUnitWidth = 320; // the window is a multiple of 320 x 240
constexpr int windowUnitHeight = 240;

// The window's title, telling the player the game is paused or the sound muted.
std::string windowTitle(bool paused, bool muted);

class SdlVideo {
  public:
    explicit SdlVideo(const WindowConfig& config); // throws std::runtime_error
    ~SdlVideo();
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;

    // Takes a new picture; shown by the next draw.
    void upload(const RgbImage& image);
    // Scales the last picture into the window and presents it.
    void draw();
    void toggleFullscreen();
    void setTitle(const std::string& title);
    // The renderer lost its textures (device reset): make them again; the
    // picture must be uploaded anew.
    void recreateTextures();
    // Refresh rate of the display the window is on (60 when unknown).
    int refreshRate() const;
    SDL_Window* window() const { return window_; }

  private:
    void drawFiltered(const PictureLayout& layout);
    void drawScaledHere(const PictureLayout& layout);
    SDL_Texture* ensureTexture(SDL_Texture*& texture, int access, int width, int height,
                               SDL_ScaleMode mode);
    void destroyTextures();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool targets_ = false;           // the renderer can draw into textures
    bool software_ = false;          // the renderer filters slowly: we scale ourselves
    SDL_Texture* picture_ = nullptr; // one texel per pixel of the monitor's picture
    SDL_Texture* scaled_ = nullptr;  // the whole-multiple enlargement, or our finished scaling
    // For scaling ourselves: the picture and whether `scaled_` still shows it.
    RgbImage image_;
    bool scaledCurrent_ = false;
    SharpScaler scaler_;
};

} // namespace glyph
