// SPDX-License-Identifier: MIT
#include "frontends/sdl/sdl_video.h"

#include <SDL_opengl.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>

namespace glyph {

namespace {

// Opens the game's window and puts each picture into it, with the overlay boxes on top. The
// constructor settles on one of two ways to draw: an SDL renderer, which redraws everything each
// time, or the window's own surface, where only rows that changed are scaled and handed on. show
// follows that choice through onSurface_. On the surface, wholeDue_ remembers that a full redraw
// is owed, after a new size, new boxes or a failed update, until one succeeds. Output sizes are
// cut to what the X server reports where that is known.
constexpr char programTitle[] = "GLYPH-LEAPS";
constexpr int defaultRefreshRate = 60;

// SDL keeps only its latest error, so this must be called before any clean-up that could replace
// the message.
std::runtime_error sdlError(const char* what) {
    return std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

struct TextureSize {
    int width = 0;
    int height = 0;
};

// No texture counts as 0 x 0, which lets callers compare sizes without a test for null first.
TextureSize sizeOf(SDL_Texture* texture) {
    TextureSize size;
    if (texture != nullptr) SDL_QueryTexture(texture, nullptr, nullptr, &size.width, &size.height);
    return size;
}

// The GL renderer's own name, asked while its context is current (as SDL
// leaves it once the renderer is made); empty for a renderer not on GL.
std::string glRendererName(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    // Comparing six characters accepts "opengl" as well as the "opengles" names, which all answer
    // glGetString.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr ||
        std::strncmp(info.name, "opengl", 6) != 0)
        return {};
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const GLubyte* name = getString != nullptr ? getString(GL_RENDERER) : nullptr;
    return name != nullptr ? std::string(reinterpret_cast<const char*>(name)) : std::string();
}

// The window's size as the X server has it: Xlib is SDL's own, loaded by
// SDL at run time, so it is asked the same way. False off X11.
bool x11WindowSize(SDL_Window* window, void*& library, int& width, int& height) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL checks this version to know the layout of the struct, so it has to be filled in before
    // the call.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return false;
    // The handle belongs to the caller and is loaded only once; the destructor of SdlVideo unloads
    // it.
    if (library == nullptr) library = SDL_LoadObject("libX11.so.6");
    if (library == nullptr) return false;
    using GetAttributes = int (*)(Display*, Window, XWindowAttributes*);
    const auto get =
        reinterpret_cast<GetAttributes>(SDL_LoadFunction(library, "XGetWindowAttributes"));
    XWindowAttributes attributes{};
    // XGetWindowAttributes returns 0 when it fails.
    if (get == nullptr || get(info.info.x11.display, info.info.x11.window, &attributes) == 0)
        return false;
    width = attributes.width;
    height = attributes.height;
    return width > 0 && height > 0;
#else
    (void)window;
    (void)library;
    (void)width;
    (void)height;
    return false;
#endif
}

} // namespace

// Looks for known names of CPU rasterisers anywhere in the text, ignoring case, so "llvmpipe
// (LLVM, 256 bits)" matches. An empty name, as from a renderer not on GL, gives false.
bool rasterisesInSoftware(std::string_view glRenderer) {
    std::string name(glRenderer);
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                 "mesa x11", "gdi generic", "swiftshader"})
        if (name.find(software) != std::string::npos) return true;
    return false;
}

std::string windowTitle(bool paused, bool muted) {
    std::string title = programTitle;
    if (paused && muted) return title + " (paused, muted)";
    if (paused) return title + " (paused)";
    if (muted) return title + " (muted)";
    return title;
}

// A constructor that throws gets no destructor call, so each failure below has to undo what was
// opened before it: the window first, then the video subsystem.
SdlVideo::SdlVideo(const WindowSettings& config, const WindowIcon& icon) {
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
    int width = scale * windowUnitWidth;
    int height = scale * windowUnitHeight;
    // A remembered size, as long as the desktop still has room for it.
    if (config.width >= windowUnitWidth && config.height >= windowUnitHeight &&
        (usable.w <= 0 || (config.width <= usable.w && config.height <= usable.h))) {
        width = config.width;
        height = config.height;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(programTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, flags);
    if (window_ == nullptr) {
        // The message is copied before the shutdown, which might change SDL's error text.
        const std::runtime_error error = sdlError("cannot open the window");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw error;
    }
    SDL_SetWindowMinimumSize(window_, windowUnitWidth, windowUnitHeight);
    setIcon(icon.pixels, icon.size);

    // The GPU's renderer, unless asked for none, or it is itself a program
    // on the CPU: drawing through it costs two or three times SDL's own.
    if (config.renderer != "software") {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
        // Only "auto" turns down a GL renderer that runs on the CPU; any other setting but
        // "software" keeps what SDL made. The name is asked here because the new renderer's
        // context is still current.
        if (renderer_ != nullptr && config.renderer == "auto" &&
            rasterisesInSoftware(glRendererName(renderer_))) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
    }
    if (renderer_ == nullptr) {
        // The window's own surface, never one SDL would draw through the GPU
        // again (an environment that says otherwise still wins).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr) {
        const std::runtime_error error = sdlError("cannot draw in the window");
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw error;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    // This also catches a software renderer that SDL chose by itself above, not only the one asked
    // for by name.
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
    // This has to come before the first show, which cuts its output size to the real one found
    // here.
    sizeChanged();
    show(RgbImage{}, {}, true); // black until the first picture
}

SdlVideo::~SdlVideo() {
    // Once abandoned, the window, the renderer and SDL itself are all left as they are.
    if (abandoned_) return;
    // Textures belong to the renderer and the renderer to the window, so they are released in that
    // order, and the video subsystem goes last.
    destroyOverlays();
    destroyTextures();
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    if (x11Library_ != nullptr) SDL_UnloadObject(x11Library_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// With a renderer, changedRows and wholeWindow have no effect: SDL does not promise that the back
// buffer survives a present, so every call clears it and draws it all again.
void SdlVideo::show(const RgbImage& picture, const std::vector<std::uint8_t>& changedRows,
                    bool wholeWindow) {
    if (onSurface_) {
        showOnSurface(picture, changedRows, wholeWindow);
        return;
    }
    upload(picture);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer_);
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
    limitToWindow(outputWidth, outputHeight);
    // The layout follows the texture, not the argument: when upload turns a picture down, the last
    // one uploaded is drawn again in its own shape.
    const TextureSize size = sizeOf(picture_);
    const PictureLayout layout = layoutPicture(outputWidth, outputHeight, size.width, size.height);
    drawFiltered(layout);
    if (!overlays_.empty()) drawOverlaysWithRenderer(layout.area);
    SDL_RenderPresent(renderer_);
}

void SdlVideo::upload(const RgbImage& picture) {
    // A picture with fewer pixels than its size claims would make SDL read past the end of the
    // vector.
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
    // For 320 x 200 shown at 1024 x 768, the picture is first copied to 960 x 600 with hard edges,
    // then stretched with filtering. If the card has no render targets or the texture cannot be
    // made, it is stretched in one step without filtering.
    if (targets_ &&
        ensureTexture(scaled_, SDL_TEXTUREACCESS_TARGET, layout.scaledWidth, layout.scaledHeight,
                      SDL_ScaleModeLinear) != nullptr &&
        SDL_SetRenderTarget(renderer_, scaled_) == 0) {
        SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
        // The target must return to the window before the second copy, or scaled_ would be drawn
        // into itself and the overlays would miss the window.
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, scaled_, nullptr, &layout.area);
    } else {
        SDL_RenderCopy(renderer_, picture_, nullptr, &layout.area);
    }
}

// The same on the processor, straight into the window's surface: only the
// rows showing changed picture rows unless the whole window needs drawing,
// and only those are handed on to the display.
void SdlVideo::showOnSurface(const RgbImage& picture, const std::vector<std::uint8_t>& changedRows,
                             bool wholeWindow) {
    // Flags that do not number one per picture row cannot say what changed, so they count as a new
    // picture and everything is drawn.
    const bool newPicture = picture.width != shownWidth_ || picture.height != shownHeight_ ||
                            changedRows.size() != std::size_t(picture.height);
    shownWidth_ = picture.width;
    shownHeight_ = picture.height;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    // Nothing can be drawn now, but the changed rows of this call will not be reported again, so a
    // full redraw is noted for the next one.
    if (surface == nullptr || surface->w <= 0 || surface->h <= 0) {
        wholeDue_ = true;
        return;
    }
    // SDL replaces the surface when the window changes size, and the new one holds nothing drawn
    // so far. The pixel pointer and size are compared too, as a new surface may get the old one's
    // address.
    if (surface != surface_ || surface->pixels != surfacePixels_ || surface->w != surfaceWidth_ ||
        surface->h != surfaceHeight_) {
        surface_ = surface;
        surfacePixels_ = surface->pixels;
        surfaceWidth_ = surface->w;
        surfaceHeight_ = surface->h;
        wholeDue_ = true;
    }
    const bool whole = wholeWindow || wholeDue_ || newPicture;
    int outputWidth = surface->w;
    int outputHeight = surface->h;
    limitToWindow(outputWidth, outputHeight);
    // An empty picture has no rows and is laid out as nothing: all black.
    const PictureLayout layout = picture.height <= 0 ? PictureLayout{}
                                                     : layoutPicture(outputWidth, outputHeight,
                                                                     picture.width, picture.height);
    const SDL_Rect& a = layout.area;
    spans_.clear();
    if (whole) {
        // The black bars beside the picture, drawn once for each size.
        const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
        if (a.w > 0) {
            // Above, below, left and right. In a 1920 x 1080 window a 1440 x 1080 picture starts
            // at x = 240, so the first two bars have no height and are skipped, and the others are
            // 240 wide.
            const SDL_Rect bars[] = {{0, 0, surface->w, a.y},
                                     {0, a.y + a.h, surface->w, surface->h - a.y - a.h},
                                     {0, a.y, a.x, a.h},
                                     {a.x + a.w, a.y, surface->w - a.x - a.w, a.h}};
            for (const SDL_Rect& bar : bars)
                if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
            // Spans count rows from the top of the picture's area, not of the window.
            spans_.push_back({0, a.h});
        } else {
            SDL_FillRect(surface, nullptr, black);
        }
    } else if (a.w > 0) {
        scaler_.rowsShowing(changedRows, a.h, spans_);
    }
    // No row changed and nothing is owed, so the surface and the display are left alone. New
    // overlays do not get lost here, because setOverlays sets wholeDue_.
    if (!whole && spans_.empty()) return;

    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        wholeDue_ = true;
        return;
    }
    for (const RowSpan rows : spans_) scaleOnSurface(*surface, picture, layout, rows);
    // Cleared before the overlays are drawn, because drawOverlaysOnSurface adds the rectangles of
    // its boxes to this list.
    rects_.clear();
    // Over whatever was scaled again, so drawn every time.
    if (!overlays_.empty()) drawOverlaysOnSurface(*surface, a);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);

    if (whole) {
        // The debt is cleared only when the update succeeds; after a failure the next call draws
        // the whole window again.
        wholeDue_ = SDL_UpdateWindowSurface(window_) != 0;
        return;
    }
    // Moves each span into window coordinates: rows 30 to 36 of an area at (240, 0) that is 1440
    // wide become {240, 30, 1440, 6}.
    for (const RowSpan rows : spans_)
        rects_.push_back({a.x, a.y + rows.top, a.w, rows.bottom - rows.top});
    if (SDL_UpdateWindowSurfaceRects(window_, rects_.data(), int(rects_.size())) != 0)
        wholeDue_ = true;
}

// Writes straight into the surface's memory, so the caller must hold the lock if the surface needs
// one.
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
    // Other formats go through a buffer of one row, which is scaled as RGB888 and then converted
    // into its place on the surface.
    row_.resize(std::size_t(a.w));
    for (int y = rows.top; y < rows.bottom; ++y) {
        scaler_.scaleRows(picture, a.w, a.h, y, y + 1, row_.data(), 0);
        SDL_ConvertPixels(a.w, 1, SDL_PIXELFORMAT_RGB888, row_.data(),
                          a.w * int(sizeof(std::uint32_t)), surface.format->format,
                          origin + std::size_t(y) * pitch, surface.pitch);
    }
}

void SdlVideo::toggleFullscreen() {
    // SDL_WINDOW_FULLSCREEN_DESKTOP includes the SDL_WINDOW_FULLSCREEN bit, so this test sees that
    // mode too.
    const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
    sizeChanged();
}

// Has to run after each change of the window's size, as the limits used by limitToWindow and the
// surface's full redraw both depend on it.
void SdlVideo::sizeChanged() {
    int width = 0;
    int height = 0;
    // Never smaller than 320 x 240, though a window manager may not know the
    // minimum SDL asked for.
    SDL_GetWindowSize(window_, &width, &height);
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) == 0 &&
        (width < windowUnitWidth || height < windowUnitHeight))
        SDL_SetWindowSize(window_, std::max(width, windowUnitWidth),
                          std::max(height, windowUnitHeight));
    if (x11WindowSize(window_, x11Library_, width, height)) {
        realWidth_ = width;
        realHeight_ = height;
    } else {
        // Zero stands for "not known", and limitToWindow then leaves SDL's sizes alone. Old values
        // must not stay, or they would hold a window that has grown to its former size.
        realWidth_ = realHeight_ = 0;
    }
    wholeDue_ = true;
}

void SdlVideo::windowSize(int& width, int& height) const {
    SDL_GetWindowSize(window_, &width, &height);
    limitToWindow(width, height);
}

// Can only make a size smaller. If SDL reports 320 x 240 but the X server has the window at 300 x
// 240, the picture is laid out for 300 x 240.
void SdlVideo::limitToWindow(int& width, int& height) const {
    if (realWidth_ > 0) width = std::min(width, realWidth_);
    if (realHeight_ > 0) height = std::min(height, realHeight_);
}

// Returns true only when the boxes differ from those shown, in text, place or order. Their
// pictures are painted once here; the texture or the enlarged copy is made at the first drawing
// that needs it.
bool SdlVideo::setOverlays(const std::vector<OverlayBox>& boxes) {
    bool same = boxes.size() == overlays_.size();
    for (std::size_t i = 0; same && i < boxes.size(); ++i) same = boxes[i] == overlays_[i].box;
    if (same) return false;
    destroyOverlays();
    for (const OverlayBox& box : boxes) {
        Overlay overlay;
        overlay.box = box;
        overlay.image = drawOverlayBox(box);
        overlays_.push_back(std::move(overlay));
    }
    wholeDue_ = true; // what the boxes covered is drawn again
    return true;
}

void SdlVideo::destroyOverlays() {
    // Must run while the renderer still exists, since the textures are its own.
    for (Overlay& overlay : overlays_)
        if (overlay.texture != nullptr) SDL_DestroyTexture(overlay.texture);
    overlays_.clear();
    overlays_.shrink_to_fit();
}

void SdlVideo::drawOverlaysWithRenderer(const SDL_Rect& area) {
    for (Overlay& overlay : overlays_) {
        // Worked out at every drawing, because the area changes with the window while the box's
        // picture stays the same.
        const OverlayPlacement place =
            placeOverlay(area, overlay.image.width, overlay.image.height, overlay.box.place);
        if (place.factor == 0) continue;
        // The texture holds the box at its smallest size and the card enlarges it, so a new factor
        // needs no new texture. If making it fails, the box is left out this time and tried again
        // at the next drawing.
        if (overlay.texture == nullptr) {
            overlay.texture =
                SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC,
                                  overlay.image.width, overlay.image.height);
            if (overlay.texture == nullptr) continue;
            SDL_SetTextureScaleMode(overlay.texture, SDL_ScaleModeNearest);
            SDL_UpdateTexture(overlay.texture, nullptr, overlay.image.pixels.data(),
                              overlay.image.width * int(sizeof(std::uint32_t)));
        }
        SDL_RenderCopy(renderer_, overlay.texture, nullptr, &place.rect);
    }
}

void SdlVideo::drawOverlaysOnSurface(SDL_Surface& surface, const SDL_Rect& area) {
    for (Overlay& overlay : overlays_) {
        const OverlayPlacement place =
            placeOverlay(area, overlay.image.width, overlay.image.height, overlay.box.place);
        if (place.factor == 0) continue;
        // The enlarged pixels are kept until the factor changes, so redrawing a box in a window of
        // the same size costs only the conversion.
        if (overlay.factor != place.factor) {
            overlay.enlarged = enlarge(overlay.image, place.factor);
            overlay.factor = place.factor;
        }
        const SDL_Rect& r = place.rect;
        // SDL_ConvertPixels knows only the memory it is given and does not clip, so a box reaching
        // past the surface would write outside it.
        if (r.x < 0 || r.y < 0 || r.x + r.w > surface.w || r.y + r.h > surface.h) continue;
        std::uint8_t* const origin = static_cast<std::uint8_t*>(surface.pixels) +
                                     std::size_t(r.y) * std::size_t(surface.pitch) +
                                     std::size_t(r.x) * std::size_t(surface.format->BytesPerPixel);
        SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_RGB888, overlay.enlarged.data(),
                          r.w * int(sizeof(std::uint32_t)), surface.format->format, origin,
                          surface.pitch);
        // Partial updates pass these on to the display as well, as a box may cover rows outside
        // the spans that were scaled.
        rects_.push_back(r);
    }
}

void SdlVideo::setIcon(const std::vector<std::uint32_t>& rgba, int size) {
    // Without a full square of pixels the window keeps its default icon.
    if (size <= 0 || rgba.size() < std::size_t(size) * std::size_t(size)) return;
    // 0xRRGGBBAA in a 32-bit word is SDL's RGBA8888.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(rgba.data()), size, size, 32, size * int(sizeof(std::uint32_t)),
        SDL_PIXELFORMAT_RGBA8888);
    if (icon == nullptr) return;
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
}

void SdlVideo::setTitle(const std::string& title) {
    SDL_SetWindowTitle(window_, title.c_str());
}

void SdlVideo::recreateTextures() {
    // The next show makes them again through ensureTexture, at the size it then needs.
    destroyTextures();
    wholeDue_ = true;
}

int SdlVideo::refreshRate() const {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    // Some displays report a rate of 0 for "unknown"; they get 60 like a failed query, so the
    // result is always above zero.
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0)
        return defaultRefreshRate;
    return mode.refresh_rate;
}

// Keeps the texture while its size fits and otherwise replaces it through the reference. Access
// and scale mode are not compared, so each pointer must always be asked for with the same ones.
// After a failure the pointer is null, and the next call tries again.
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
    // Set to null so that a second call does nothing and ensureTexture sees that new ones are
    // needed.
    picture_ = nullptr;
    scaled_ = nullptr;
}

} // namespace glyph
