// SPDX-License-Identifier: MIT
// The monitor: a resizable window showing the PC's picture in the 4:3 shape
// of a CRT, letterboxed, scaled by "sharp bilinear" so that pixels stay crisp.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/sdl/sdl_overlay.h"
#include "frontends/sdl/sdl_scaling.h"
#include "host/window_settings.h"
#include "pc/video/screen.h"

namespace glyph {

constexpr int windowUnitWidth = 320; // the window is a multiple of 320 x 240
constexpr int windowUnitHeight = 240;

// The window's title, telling the player the game is paused or the sound muted.
std::string windowTitle(bool paused, bool muted);

// A GL renderer's name (GL_RENDERER) that says it draws on the CPU (Mesa's
// llvmpipe, softpipe, swrast and Xlib driver, Windows' GDI Generic,
// SwiftShader): SDL's software renderer costs less there.
bool rasterisesInSoftware(std::string_view glRenderer);

class SdlVideo {
  public:
    SdlVideo(const WindowSettings& config, const WindowIcon& icon); // throws std::runtime_error
    ~SdlVideo();
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;

    // Shows `picture` in the window (an empty one: black). With `wholeWindow`
    // false only the rows flagged in `changedRows` (one flag a picture row:
    // what changed since the last picture) are drawn again; true when the
    // window lost its contents (exposed, resized, shown anew).
    void show(const RgbImage& picture, const std::vector<std::uint8_t>& changedRows,
              bool wholeWindow);
    void toggleFullscreen();
    // The display is gone: nothing of the window is asked of it again, not
    // even its end (SDL would wait there for the display's answer for ever).
    void abandon() { abandoned_ = true; }
    // The window changed its size (or may have): the picture is laid out
    // again for the size the display really gives it.
    void sizeChanged();
    // The window's size as it really is (see sizeChanged).
    void windowSize(int& width, int& height) const;
    // The boxes drawn over the picture from the next show on (none: the
    // picture alone). A change draws the whole window again: true then.
    bool setOverlays(const std::vector<OverlayBox>& boxes);
    void setTitle(const std::string& title);
    void setIcon(const std::vector<std::uint32_t>& rgba, int size); // 0xRRGGBBAA
    // The renderer lost its textures (device reset): make them again; the
    // next picture is to be shown with the whole window.
    void recreateTextures();
    // Refresh rate of the display the window is on (60 when unknown).
    int refreshRate() const;
    SDL_Window* window() const { return window_; }

  private:
    struct Overlay {
        OverlayBox box;
        RgbImage image;                      // one pixel per font pixel
        int factor = 0;                      // of `enlarged`
        std::vector<std::uint32_t> enlarged; // for drawing on the surface
        SDL_Texture* texture = nullptr;      // for the renderer
    };
    void upload(const RgbImage& picture);
    // The output size to lay the picture out in: the renderer's or the
    // surface's, but never more than the window really has.
    void limitToWindow(int& width, int& height) const;
    void drawOverlaysWithRenderer(const SDL_Rect& area);
    void drawOverlaysOnSurface(SDL_Surface& surface, const SDL_Rect& area);
    void destroyOverlays();
    void drawFiltered(const PictureLayout& layout);
    void showOnSurface(const RgbImage& picture, const std::vector<std::uint8_t>& changedRows,
                       bool wholeWindow);
    void scaleOnSurface(SDL_Surface& surface, const RgbImage& picture, const PictureLayout& layout,
                        RowSpan rows);
    SDL_Texture* ensureTexture(SDL_Texture*& texture, int access, int width, int height,
                               SDL_ScaleMode mode);
    void destroyTextures();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr; // none when we draw on the window's surface
    bool targets_ = false;             // the renderer can draw into textures
    SDL_Texture* picture_ = nullptr;   // one texel per pixel of the monitor's picture
    SDL_Texture* scaled_ = nullptr;    // the whole-multiple enlargement

    // Without a graphics card SDL's renderer would only copy our scaling
    // about: we scale straight into the window's surface instead, and only
    // the rows the picture changed in. The surface keeps the picture.
    bool onSurface_ = false;
    bool abandoned_ = false;
    int shownWidth_ = 0; // the picture last shown: another size is drawn throughout
    int shownHeight_ = 0;
    bool wholeDue_ = true; // the next picture is drawn throughout
    // The surface last drawn on: a new one (after resizing) starts out blank.
    SDL_Surface* surface_ = nullptr;
    void* surfacePixels_ = nullptr;
    int surfaceWidth_ = 0;
    int surfaceHeight_ = 0;
    SharpScaler scaler_;
    std::vector<RowSpan> spans_;
    std::vector<SDL_Rect> rects_;
    std::vector<std::uint32_t> row_; // one output row, for surfaces of another pixel format

    std::vector<Overlay> overlays_; // empty while none is shown: nothing to do
    // The window's size as the X server has it (0: as SDL has it). A switch
    // to fullscreen that no window manager carries out leaves the window as
    // it was, while SDL counts it as the display's size.
    int realWidth_ = 0;
    int realHeight_ = 0;
    void* x11Library_ = nullptr;
};

} // namespace glyph
