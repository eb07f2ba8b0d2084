// SPDX-License-Identifier: MIT
#include "frontends/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "frontends/sdl/sdl_audio.h"
#include "frontends/sdl/sdl_clock.h"
#include "frontends/sdl/sdl_controller.h"
#include "frontends/sdl/sdl_keys.h"
#include "frontends/sdl/sdl_overlay.h"
#include "frontends/sdl/sdl_scaling.h"
#include "frontends/sdl/sdl_screenshot.h"
#include "frontends/sdl/sdl_video.h"
#include "game/base/pad_keys.h"
#include "os/os.h"
#include "os/shown_text.h"
#include "pc/pc.h"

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
constexpr int playOutLookMs = 10;                // how often the end of the sound is looked for
constexpr std::uint64_t noticeSeconds = 3;       // a screenshot's notice stays this long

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
    SdlHost(Pc& pc, const SdlSettings& config);

    std::uint64_t now() override;
    void waitUntil(std::uint64_t deadline, bool wakeOnKey) override;
    void playOut() override;

  private:
    bool endsPlayOut(const SDL_Event& event);
    void handle(const SDL_Event& event);
    void handleKeyDown(const SDL_KeyboardEvent& key);
    std::string textOfPress();
    void handleWindowEvent(const SDL_WindowEvent& window);
    void handlePending();
    void updatePause();
    void updateTitle();
    void waitWhilePaused();
    void saveScreenshot();
    void updateOverlays();
    void expireNotice();
    void flushTrace(bool evenIfRecent);
    void reportSettings();
    void keepUp();
    void presentIfDue();
    bool presentPending() const;
    void syncSound(std::uint64_t units);
    void sleepUntil(std::uint64_t wake, std::uint64_t deadline);
    void updateRefreshRate();

    Pc& pc_;
    SdlLibrary library_;
    SdlVideo video_;
    SdlAudio audio_;
    SdlControllers controllers_;
    SdlClock clock_; // the program's time starts once the window and the sound are ready
    PositionKeyFeed keys_;
    PadFeed pad_;
    // The game stands still while either holds: the Pause key, or the window
    // without the keyboard's focus.
    bool pausedByKey_ = false;
    bool pausedByFocus_ = false;
    bool keysShown_ = false; // F1: the keys over the picture, the game paused meanwhile
    std::optional<OverlayBox> notice_;
    std::uint64_t noticeUntil_ = 0; // counter value
    std::uint64_t lastFlush_ = 0;   // counter value of the trace's last flush
    SdlSettings settings_;          // as the player has them now, for `changed_`
    std::function<void(const SdlSettings&)> changed_;
    std::uint64_t presentedVersion_ = 0;
    bool redraw_ = true;    // the window needs drawing again though the picture is the same
    bool reupload_ = false; // the renderer lost the picture
    bool presented_ = false;
    std::uint64_t lastPresent_ = 0;     // counter value
    std::uint64_t presentInterval_ = 0; // counts per display refresh
};

SdlHost::SdlHost(Pc& pc, const SdlSettings& config)
    : pc_(pc), video_(config), audio_(pc.sound, config), keys_(pc),
      pad_(pc.keyboard, gamePadKeys()), settings_(config) {
    settings_.icon.clear();
    settings_.changed = nullptr;
    changed_ = config.changed;
    // Text input tells the character a key gives with Shift or AltGr in the
    // player's layout; nothing of the mouse or a controller's touchpad.
    SDL_StartTextInput();
    for (const Uint32 type :
         {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_FINGERDOWN,
          SDL_FINGERUP, SDL_FINGERMOTION, SDL_TEXTEDITING, SDL_DROPFILE, SDL_DROPTEXT,
          SDL_CONTROLLERTOUCHPADDOWN, SDL_CONTROLLERTOUCHPADMOTION, SDL_CONTROLLERTOUCHPADUP,
          SDL_CONTROLLERSENSORUPDATE})
        SDL_EventState(type, SDL_IGNORE);
    updateRefreshRate();
    updateTitle();
    syncSound(clock_.now());
    // The size it opened with, which the desktop may have made smaller.
    if (!settings_.fullscreen) video_.windowSize(settings_.width, settings_.height);
    reportSettings();
}

std::uint64_t SdlHost::now() {
    const std::uint64_t units = clock_.now();
    syncSound(units);
    return units;
}

void SdlHost::waitUntil(std::uint64_t deadline, bool wakeOnKey) {
    handlePending();
    // A key wait may last long: what the trace holds is on disk before it.
    flushTrace(wakeOnKey);
    for (;;) {
        if (clock_.paused()) {
            waitWhilePaused();
            continue;
        }
        keepUp();
        // Again on every turn: a pause meanwhile moves the deadline's moment on.
        const std::uint64_t target = clock_.counterAt(deadline);
        if (clock_.counter() >= target || (wakeOnKey && pc_.keyboard.hasKey())) {
            syncSound(clock_.now());
            return;
        }
        // Sleep until the deadline, or earlier for a key repeat or a picture
        // held back by the refresh rate; events wake us at any time.
        std::uint64_t wake = target;
        for (const std::uint64_t due : {keys_.nextRepeat(), pad_.nextDue()})
            if (due != noDeadline) wake = std::min(wake, clock_.counterAt(due));
        if (presentPending()) wake = std::min(wake, lastPresent_ + presentInterval_);
        if (notice_) wake = std::min(wake, noticeUntil_);
        sleepUntil(wake, target);
    }
}

void SdlHost::playOut() {
    // The game is over: nothing is kept from it by a pause any more.
    pausedByKey_ = false;
    pausedByFocus_ = false;
    updatePause();
    for (;;) {
        syncSound(clock_.now());
        if (pc_.sound.idle()) return;
        presentIfDue();
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, playOutLookMs) == 0) continue;
        do {
            if (endsPlayOut(event)) return;
        } while (SDL_PollEvent(&event) != 0);
    }
}

// A key, a button or closing the window ends the last sound; the window is
// drawn again whenever it needs it.
bool SdlHost::endsPlayOut(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
    case SDL_CONTROLLERBUTTONDOWN:
        return true;
    case SDL_KEYDOWN:
        return event.key.repeat == 0;
    case SDL_WINDOWEVENT:
        if (event.window.event != SDL_WINDOWEVENT_FOCUS_LOST &&
            event.window.event != SDL_WINDOWEVENT_FOCUS_GAINED)
            handleWindowEvent(event.window);
        return false;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        handle(event);
        return false;
    default:
        return false;
    }
}

void SdlHost::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        throw ProgramExit{0};
    case SDL_KEYDOWN:
        handleKeyDown(event.key);
        break;
    case SDL_KEYUP:
        keys_.keyUp(KeyPosition(event.key.keysym.scancode));
        break;
    case SDL_CONTROLLERDEVICEADDED:
        controllers_.added(event.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        controllers_.removed(event.cdevice.which);
        pad_.releaseAll();
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        // Nothing reaches the game while it stands still.
        if (!clock_.paused())
            pad_.buttonDown(SDL_GameControllerButton(event.cbutton.button), clock_.now());
        break;
    case SDL_CONTROLLERBUTTONUP:
        if (!clock_.paused())
            pad_.buttonUp(SDL_GameControllerButton(event.cbutton.button), clock_.now());
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (!clock_.paused())
            pad_.axisMotion(SDL_GameControllerAxis(event.caxis.axis), event.caxis.value,
                            clock_.now());
        break;
    case SDL_WINDOWEVENT:
        handleWindowEvent(event.window);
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

void SdlHost::handleKeyDown(const SDL_KeyboardEvent& key) {
    if (key.repeat != 0) return; // the typematic repeat is ours
    const SDL_Scancode scancode = key.keysym.scancode;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0 || pc_.keyboard.toggles.ctrl;
    // The window's own keys, which the game never sees, paused or not.
    if (scancode == SDL_SCANCODE_F11 ||
        (alt && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER))) {
        video_.toggleFullscreen();
        redraw_ = true;
        settings_.fullscreen = (SDL_GetWindowFlags(video_.window()) & SDL_WINDOW_FULLSCREEN) != 0;
        reportSettings();
        return;
    }
    if (scancode == SDL_SCANCODE_F12) {
        saveScreenshot();
        return;
    }
    if (scancode == SDL_SCANCODE_F10) {
        audio_.setMuted(!audio_.muted());
        updateTitle();
        settings_.mute = audio_.muted();
        reportSettings();
        return;
    }
    // F1 shows the keys and pauses; F1 again or Esc goes back to the game.
    if (scancode == SDL_SCANCODE_F1 || (keysShown_ && scancode == SDL_SCANCODE_ESCAPE)) {
        keysShown_ = scancode == SDL_SCANCODE_F1 && !keysShown_;
        updatePause();
        return;
    }
    // Pause; with Ctrl it is Ctrl-Break, a key of the game's.
    if (scancode == SDL_SCANCODE_PAUSE && !ctrl) {
        pausedByKey_ = !pausedByKey_;
        updatePause();
        return;
    }
    if (clock_.paused()) return;
    keys_.keyDown(KeyPosition(scancode), clock_.now(),
                  layoutPressOf(SdlPress{key.keysym.sym, textOfPress()}));
}

std::string SdlHost::textOfPress() {
    // SDL queues the text a press gives right behind the press itself; text
    // anywhere else (a composition finished later, SDL's own repeats) is
    // dropped where it comes (handle()).
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 ||
        next.type != SDL_TEXTINPUT)
        return {};
    SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    return next.text.text;
}

void SdlHost::handleWindowEvent(const SDL_WindowEvent& window) {
    switch (window.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
        keys_.releaseAll();
        pad_.releaseAll();
        pausedByFocus_ = true;
        updatePause();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        pausedByFocus_ = false;
        updatePause();
        break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
    case SDL_WINDOWEVENT_MOVED:
        updateRefreshRate();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        video_.sizeChanged();
        redraw_ = true;
        // The size to open with next time is the one out of fullscreen.
        if ((SDL_GetWindowFlags(video_.window()) & SDL_WINDOW_FULLSCREEN) == 0) {
            video_.windowSize(settings_.width, settings_.height);
            reportSettings();
        }
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
        redraw_ = true;
        break;
    default:
        break;
    }
}

void SdlHost::handlePending() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) handle(event);
}

void SdlHost::updatePause() {
    const bool paused = pausedByKey_ || pausedByFocus_ || keysShown_;
    updateOverlays();
    if (paused == clock_.paused()) return;
    const std::uint64_t count = clock_.counter();
    if (paused) {
        // The silent queue catches up to the moment of the pause, then the
        // clock and the speaker stop together.
        syncSound(clock_.unitsAt(count));
        clock_.pause(count);
        audio_.setPaused(true);
        keys_.releaseAll();
        pad_.releaseAll();
    } else {
        clock_.resume(count);
        audio_.setPaused(false);
    }
    updateTitle();
}

void SdlHost::updateTitle() {
    video_.setTitle(windowTitle(clock_.paused(), audio_.muted()));
}

void SdlHost::waitWhilePaused() {
    // The picture does not change, but the window may need drawing again.
    expireNotice();
    flushTrace(false);
    presentIfDue();
    int ms = int(longestSleepMs);
    if (presentPending()) {
        const std::uint64_t count = clock_.counter();
        const std::uint64_t due = lastPresent_ + presentInterval_;
        const std::uint64_t ns =
            due > count ? nanosecondsFromCounter(due - count, clock_.frequency()) : 0;
        ms = int(std::clamp<std::uint64_t>(ns / nanosecondsPerMillisecond + 1, 1, longestSleepMs));
    }
    if (notice_) {
        const std::uint64_t count = clock_.counter();
        const std::uint64_t ns =
            noticeUntil_ > count ? nanosecondsFromCounter(noticeUntil_ - count, clock_.frequency())
                                 : 0;
        ms = std::min(ms, int(std::clamp<std::uint64_t>(ns / nanosecondsPerMillisecond + 1, 1,
                                                        longestSleepMs)));
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, ms) != 0) {
        handle(event);
        handlePending();
    }
}

void SdlHost::saveScreenshot() {
    const std::time_t seconds = std::time(nullptr);
    const std::tm local = os::localTime(seconds);
    const std::filesystem::path dir = os::picturesFolder();
    const std::optional<std::filesystem::path> file =
        glyph::saveScreenshot(dir, screenshotPicture(renderRgb(pc_.screen)), local);
    if (file)
        std::cerr << "glyph-leaps: screenshot saved as " << os::shownPath(*file) << '\n';
    else
        std::cerr << "glyph-leaps: cannot save a screenshot in " << os::shownPath(dir) << '\n';
    // Said in the window too: a desktop launch shows no terminal.
    notice_ = screenshotOverlay(file ? file->filename().string() : std::string());
    noticeUntil_ = clock_.counter() + noticeSeconds * clock_.frequency();
    updateOverlays();
}

void SdlHost::updateOverlays() {
    std::vector<OverlayBox> boxes;
    if (keysShown_)
        boxes.push_back(keysOverlay());
    else if (pausedByKey_ || pausedByFocus_)
        boxes.push_back(pauseOverlay(!pausedByKey_));
    if (notice_) boxes.push_back(*notice_);
    if (video_.setOverlays(boxes)) redraw_ = true;
}

void SdlHost::expireNotice() {
    if (notice_ && clock_.counter() >= noticeUntil_) {
        notice_.reset();
        updateOverlays();
    }
}

void SdlHost::flushTrace(bool evenIfRecent) {
    if (pc_.trace == nullptr) return;
    const std::uint64_t count = clock_.counter();
    // At least once a second, so that the trace can be followed as it grows.
    if (!evenIfRecent && count - lastFlush_ < clock_.frequency()) return;
    pc_.trace->flush();
    lastFlush_ = count;
}

void SdlHost::reportSettings() {
    if (changed_) changed_(settings_);
}

void SdlHost::keepUp() {
    expireNotice();
    flushTrace(false);
    const std::uint64_t units = clock_.now();
    keys_.repeatUntil(units);
    pad_.repeatUntil(units);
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
    presentedVersion_ = pc_.screen.version();
    video_.show(renderRgb(pc_.screen), redraw_ || reupload_);
    reupload_ = false;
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

std::unique_ptr<Host> makeSdlHost(Pc& pc, const SdlSettings& config) {
    return std::make_unique<SdlHost>(pc, config);
}

} // namespace glyph
