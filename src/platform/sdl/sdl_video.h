// The monitor: a resizable window showing the PC's picture in the 4:3 shape
// of a CRT, letterboxed, scaled by "sharp bilinear" so that pixels stay crisp.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/screen.h"
#include "platform/sdl/sdl_host.h"

namespace glyph {

// The picture's place in an output of the given size, and the size of the
// whole-multiple enlargement it is first scaled to without filtering.
struct PictureLayout {
    SDL_Rect area{};    // the 4:3 picture, centred; empty when nothing fits
    int scaledWidth = 0;  // picture width times the largest whole factor that fits
    int scaledHeight = 0;
};
PictureLayout layoutPicture(int outputWidth, int outputHeight, int pictureWidth,
                            int pictureHeight);

// A CRT shows 320 x 200 on a 4:3 tube: each pixel is 1.2 times taller than wide.
constexpr int displayAspectWidth = 4;
constexpr int displayAspectHeight = 3;
constexpr int windowUnitWidth = 320; // the window is a multiple of 320 x 240
constexpr int windowUnitHeight = 240;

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
    // The renderer lost its textures (device reset): make them again; the
    // picture must be uploaded anew.
    void recreateTextures();
    // Refresh rate of the display the window is on (60 when unknown).
    int refreshRate() const;

  private:
    bool ensureScaled(int width, int height);
    void destroyTextures();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* picture_ = nullptr; // one texel per pixel of the monitor's picture
    SDL_Texture* scaled_ = nullptr;  // the whole-multiple enlargement, filtered when drawn
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    int scaledWidth_ = 0;
    int scaledHeight_ = 0;
    bool targets_ = false; // the renderer can draw into textures
};

} // namespace glyph
