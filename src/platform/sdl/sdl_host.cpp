#include "platform/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_clock.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_video.h"

namespace glyph {

namespace {

constexpr char appName[] = "GLYPH-LEAPS";

// The event queue's timeout counts whole milliseconds and may wake early or a
// little late, so a wait for a deadline stops sleeping on it this long before
// the deadline, sleeps most of the rest finely and waits out the last moment.
constexpr std::uint64_t coarseMarginNs = 2'000'000;
constexpr std::uint64_t fineMarginNs = 1'000'000;
constexpr std::uint64_t spinNs = 150'000;
constexpr std::uint64_t nanosecondsPerMillisecond = 1'000'000;
constexpr std::uint64_t longestSleepMs = 60'000; // SDL's millisecond clock must not wrap

// SDL itself, started before and stopped after all its subsystems.
class SdlLibrary {
  public:
    SdlLibrary() {
        SDL_SetHint(SDL_HINT_APP_NAME, appName);
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, appName);
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
        if (SDL_Init(SDL_INIT_EVENTS) != 0)
            throw std::runtime_error(std::string("cannot start SDL: ") + SDL_GetError());
    }
    ~SdlLibrary() { SDL_Quit(); }
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;
};

class SdlHost final : public Host {
  public:
    SdlHost(Platform& pc, const WindowConfig& config);

    std::uint64_t now() override;
    void waitUntil(std::uint64_t deadline, bool wakeOnKey) override;

  private:
    void handle(const SDL_Event& event);
    void handlePending();
    void keepUp();
    void presentIfDue();
    bool presentPending() const;
    void syncSound(std::uint64_t units);
    void sleepUntil(std::uint64_t wake, std::uint64_t deadline);
    void updateRefreshRate();

    Platform& pc_;
    SdlLibrary library_;
    SdlVideo video_;
    SdlAudio audio_;
    SdlClock clock_; // the program's time starts once the window and the sound are ready
    KeyFeed keys_;
    std::uint64_t presentedVersion_ = 0;
    bool redraw_ = true;    // the window needs drawing again though the picture is the same
    bool reupload_ = false; // the renderer lost the picture
    bool presented_ = false;
    std::uint64_t lastPresent_ = 0;     // counter value
    std::uint64_t presentInterval_ = 0; // counts per display refresh
};

SdlHost::SdlHost(Platform& pc, const WindowConfig& config)
    : pc_(pc), video_(config), audio_(pc.sound, config), keys_(pc.keyboard, pc.sound) {
    // Keys come from their positions only; nothing of the host's text input.
    SDL_StopTextInput();
    for (const Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP,
                              SDL_MOUSEWHEEL, SDL_FINGERDOWN, SDL_FINGERUP, SDL_FINGERMOTION,
                              SDL_TEXTINPUT, SDL_TEXTEDITING, SDL_DROPFILE, SDL_DROPTEXT})
        SDL_EventState(type, SDL_IGNORE);
    updateRefreshRate();
    syncSound(clock_.now());
}

std::uint64_t SdlHost::now() {
    const std::uint64_t units = clock_.now();
    syncSound(units);
    return units;
}

void SdlHost::waitUntil(std::uint64_t deadline, bool wakeOnKey) {
    const std::uint64_t target = clock_.counterAt(deadline);
    handlePending();
    for (;;) {
        keepUp();
        if (clock_.counter() >= target || (wakeOnKey && pc_.keyboard.hasKey())) {
            syncSound(clock_.now());
            return;
        }
        // Sleep until the deadline, or earlier for a key repeat or a picture
        // held back by the refresh rate; events wake us at any time.
        std::uint64_t wake = target;
        if (keys_.nextRepeat() != noDeadline)
            wake = std::min(wake, clock_.counterAt(keys_.nextRepeat()));
        if (presentPending()) wake = std::min(wake, lastPresent_ + presentInterval_);
        sleepUntil(wake, target);
    }
}

void SdlHost::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        throw ProgramExit{0};
    case SDL_KEYDOWN: {
        if (event.key.repeat != 0) break; // the typematic repeat is ours
        const SDL_Scancode scancode = event.key.keysym.scancode;
        const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
        if (scancode == SDL_SCANCODE_F11 ||
            (alt && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER))) {
            video_.toggleFullscreen();
            redraw_ = true;
            break;
        }
        keys_.keyDown(scancode, clock_.now());
        break;
    }
    case SDL_KEYUP:
        keys_.keyUp(event.key.keysym.scancode);
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            keys_.releaseAll();
            break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        case SDL_WINDOWEVENT_MOVED:
            updateRefreshRate();
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            redraw_ = true;
            break;
        default:
            break;
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
        redraw_ = true;
        break;
    case SDL_RENDER_DEVICE_RESET:
        video_.recreateTextures();
        reupload_ = true;
        break;
    default:
        break;
    }
}

void SdlHost::handlePending() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) handle(event);
}

void SdlHost::keepUp() {
    const std::uint64_t units = clock_.now();
    keys_.repeatUntil(units);
    syncSound(units);
    presentIfDue();
}

bool SdlHost::presentPending() const {
    return redraw_ || reupload_ || pc_.screen.version() != presentedVersion_;
}

void SdlHost::presentIfDue() {
    if (!presentPending()) return;
    const std::uint64_t count = clock_.counter();
    // Once per display refresh at most: without a real display presenting
    // does not wait for one.
    if (presented_ && count - lastPresent_ < presentInterval_) return;
    if (reupload_ || pc_.screen.version() != presentedVersion_) {
        presentedVersion_ = pc_.screen.version();
        video_.upload(renderRgb(pc_.screen));
        reupload_ = false;
    }
    video_.draw();
    redraw_ = false;
    presented_ = true;
    lastPresent_ = count;
}

void SdlHost::syncSound(std::uint64_t units) {
    // Without a sound device the queue still has to play out in real time,
    // or a tune in the foreground would hold the game for ever.
    if (!audio_.playing()) pc_.sound.advanceTo(units * pitClocksPerUnit);
}

void SdlHost::sleepUntil(std::uint64_t wake, std::uint64_t deadline) {
    const std::uint64_t count = clock_.counter();
    if (count >= wake) return;
    const std::uint64_t frequency = clock_.frequency();
    const std::uint64_t toWake = nanosecondsFromCounter(wake - count, frequency);
    const std::uint64_t toDeadline = nanosecondsFromCounter(deadline - count, frequency);
    if (toDeadline < coarseMarginNs) {
        // The deadline is near: sleep finely. A repeat or a picture due first
        // needs no precision; the deadline's last moment is waited out.
        if (toDeadline - toWake > spinNs) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(toWake));
            return;
        }
        if (toDeadline > spinNs)
            std::this_thread::sleep_for(std::chrono::nanoseconds(toDeadline - spinNs));
        while (clock_.counter() < deadline) {
        }
        return;
    }
    // On the event queue, but never so long that the deadline's fine stretch is missed.
    const std::uint64_t ms =
        std::min((toWake + nanosecondsPerMillisecond - 1) / nanosecondsPerMillisecond,
                 (toDeadline - fineMarginNs) / nanosecondsPerMillisecond);
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, int(std::clamp<std::uint64_t>(ms, 1, longestSleepMs))) != 0) {
        // Handled here: an event put back into the queue would end every later wait at once.
        handle(event);
        handlePending();
    }
}

void SdlHost::updateRefreshRate() {
    presentInterval_ = clock_.frequency() / std::uint64_t(video_.refreshRate());
}

} // namespace

std::unique_ptr<Host> makeSdlHost(Platform& pc, const WindowConfig& config) {
    return std::make_unique<SdlHost>(pc, config);
}

} // namespace glyph
