// SPDX-License-Identifier: MIT
// The least an SDL2 program showing a 320 x 200 picture can do: the yardstick
// for the game's window front end. It opens the same kind of window and sound
// device (48 kHz mono, 512-sample buffer, silent), and presents its texture
// only when the picture changes.
//
//   bare_sdl key SECONDS          waits for events only (a key wait)
//   bare_sdl frames SECONDS TICKS changes the picture every TICKS clock ticks
//                                 and sleeps on the event queue in between,
//                                 then prints how late each change came
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int pictureWidth = 320;
constexpr int pictureHeight = 200;
// 65536 / 1193180 is about 0.0549 s, or 18.2 ticks a second.
constexpr double tickSeconds = 65536.0 / 1193180.0;

// length counts bytes, not samples: 512 mono samples of 16 bits make 1024. Zero is silence in a
// signed format.
void SDLCALL silence(void*, Uint8* stream, int length) {
    std::memset(stream, 0, std::size_t(length));
}

// Draws diagonal bands 16 pixels wide. On row 0, frame 0 colours x from 16 to 31 and frame 1 from
// 15 to 30, so each new frame really changes the picture.
void paint(SDL_Texture* texture, int frame) {
    static std::array<std::uint32_t, pictureWidth * pictureHeight> pixels;
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x)
            pixels[std::size_t(y * pictureWidth + x)] = ((x + y + frame) & 16) != 0 ? 0x55ffffU : 0;
    SDL_UpdateTexture(texture, nullptr, pixels.data(), pictureWidth * 4);
}

// The null rectangles stretch the texture over the whole window. With vsync asked for, the last
// call may block until the display's refresh.
void present(SDL_Renderer* renderer, SDL_Texture* texture) {
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "key";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 20.0;
    const int ticks = argc > 3 ? std::atoi(argv[3]) : 1;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("bare_sdl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    // A failed step leaves null for the next one, so the single texture check below covers window,
    // renderer and texture.
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     pictureWidth, pictureHeight)
                 : nullptr;
    if (texture == nullptr) {
        std::fprintf(stderr, "window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = 48000;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    wanted.callback = silence;
    // Sound is started apart from video, so a machine without a device still runs the probe.
    // Allowing no format changes makes SDL convert if needed, and the callback keeps the format
    // asked for.
    const SDL_AudioDeviceID audio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0
                                        ? SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0)
                                        : 0;
    // SDL opens a device paused; the callback runs only from here on.
    if (audio != 0) SDL_PauseAudioDevice(audio, 0);
    std::fprintf(stderr, "audio device %s\n", audio != 0 ? "open" : "missing");

    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 start = SDL_GetPerformanceCounter();
    const Uint64 end = start + Uint64(seconds * double(frequency));
    const Uint64 frameCounts = Uint64(ticks * tickSeconds * double(frequency));
    Uint64 nextFrame = start + frameCounts;
    int frame = 0;
    paint(texture, frame);
    present(renderer, texture);
    std::vector<double> lateness; // microseconds after each due change
    bool running = true;
    while (running) {
        const Uint64 now = SDL_GetPerformanceCounter();
        if (now >= end) break;
        // A key wait has no picture due, so it sleeps towards the end of the run.
        const Uint64 wake = mode == "frames" ? std::min(nextFrame, end) : end;
        // The division cuts off part of a millisecond, and the added one makes the sleep end after
        // the due time rather than just before it: 54.9 ms left gives 55.
        const int timeout = wake > now ? int((wake - now) * 1000 / frequency) + 1 : 1;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, timeout) != 0) {
            // Empties the queue in one go. An event can wake the loop early; the next round then
            // works out the remaining sleep afresh.
            do {
                if (event.type == SDL_QUIT) running = false;
            } while (SDL_PollEvent(&event) != 0);
        }
        const Uint64 woke = SDL_GetPerformanceCounter();
        if (mode == "frames" && woke >= nextFrame) {
            // Lateness is taken before painting, so drawing and vsync are not part of it.
            lateness.push_back(double(woke - nextFrame) * 1e6 / double(frequency));
            paint(texture, ++frame);
            present(renderer, texture);
            // Steps from the due time, not from the waking time, so one late change does not push
            // back those after it.
            nextFrame += frameCounts;
        }
    }
    if (audio != 0) SDL_CloseAudioDevice(audio);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    // The first picture, shown before the loop, is not counted.
    std::printf("frames %d\n", frame);
    // A key wait records no lateness and prints only the line above.
    if (!lateness.empty()) {
        std::sort(lateness.begin(), lateness.end());
        const auto at = [&](double share) {
            return lateness[std::min(lateness.size() - 1,
                                     std::size_t(share * double(lateness.size())))];
        };
        std::printf("late us: median %.1f p99 %.1f max %.1f\n", at(0.5), at(0.99), lateness.back());
    }
    return 0;
}
