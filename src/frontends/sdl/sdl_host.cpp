// SPDX-License-Identifier: MIT
#include "frontends/sdl/sdl_host.h"

#include <SDL.h>
#if !defined(_WIN32)
#include <signal.h>
#endif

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
#include "frontends/sdl/sdl_display_watch.h"
#include "frontends/sdl/sdl_keys.h"
#include "frontends/sdl/sdl_overlay.h"
#include "frontends/sdl/sdl_screenshot.h"
#include "frontends/sdl/sdl_video.h"
#include "host/host_core.h"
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
constexpr std::uint64_t longestSleepMs = 60'000;  // SDL's millisecond clock must not wrap
constexpr std::uint64_t noticeSeconds = 3;        // a screenshot's notice stays this long
constexpr std::uint64_t outsideNoticeSeconds = 6; // a line from outside (the hall) stays this long
constexpr std::uint64_t outsideNoticeLooks = 4;   // times a second such a line is looked for
// The clock going on this much longer than the program looked or slept for
// is a stall (stopped and continued, the machine suspended): no game time.
constexpr std::uint64_t stallMs = 250;

// A hang-up (the terminal closed) ends the program as SIGTERM does: SDL's own
// handler turns that into SDL_QUIT, so the recording, the trace and the
// settings are closed as after a close of the window.
#if !defined(_WIN32)
void hangUpAsTerm(int) {
    raise(SIGTERM);
}
#endif

void quitOnHangUp() {
#if !defined(_WIN32)
    struct sigaction term {};
    if (sigaction(SIGTERM, nullptr, &term) != 0) return;
    if (term.sa_handler == SIG_DFL || term.sa_handler == SIG_IGN) return;
    struct sigaction hangUp {};
    if (sigaction(SIGHUP, nullptr, &hangUp) != 0 || hangUp.sa_handler != SIG_DFL) return;
    hangUp.sa_handler = hangUpAsTerm;
    sigemptyset(&hangUp.sa_mask);
    hangUp.sa_flags = 0;
    sigaction(SIGHUP, &hangUp, nullptr);
#endif
}

// SDL itself, started before and stopped after all its subsystems.
class SdlLibrary {
  public:
    SdlLibrary() {
        SDL_SetHint(SDL_HINT_APP_NAME, appName);
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, appName);
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
        // The close box is a window event of its own; SDL_QUIT then means
        // the program is asked to end (SIGTERM, SIGINT, the session).
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // On Windows (where the exe's manifest says the same): sharp on each
        // monitor's scaling, with window sizes in the monitor's points, so
        // that the window grows with the scaling and the picture fills its
        // pixels. Other systems ignore both.
        SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
        SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
        if (SDL_Init(SDL_INIT_EVENTS) != 0)
            throw std::runtime_error(std::string("cannot start SDL: ") + SDL_GetError());
        quitOnHangUp();
    }
    ~SdlLibrary() {
        // SDL's end would close the window on a display that is gone, and wait there.
        if (!abandoned) SDL_Quit();
    }
    bool abandoned = false;
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;
};

// The window's platform under the host core: SDL's clock, events, window
// and sound device, and the window's own keys and boxes.
class SdlHost final : public HostPlatform {
  public:
    SdlHost(Pc& pc, const WindowSettings& settings, const WindowIcon& icon);
    ~SdlHost() override {
        if (!displayGone_) return;
        video_.abandon();
        library_.abandoned = true;
    }
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    void attach(HostCore& core) override { core_ = &core; }
    std::uint64_t clock() override;
    void stopClock(bool stop) override;
    void pumpEvents() override;
    void sleepUntil(std::uint64_t wake, std::uint64_t deadline, bool keyWait) override;
    void sleepPaused() override;
    void sleepFor(std::chrono::milliseconds wait) override {
        waitForEvent(std::clamp<std::uint64_t>(std::uint64_t(wait.count()), 1, longestSleepMs));
    }
    void keepUp() override;
    void waitBegins(bool wakeOnKey, bool keyWait) override;
    void waitEnds(bool) override { audio_.wake(); }
    bool present(const Screen& screen) override;
    bool playSound(std::uint64_t units) override;
    void pauseSound(bool paused) override { audio_.setPaused(paused); }
    void playOutBegins() override { updateOverlays(); }
    void showPause(unsigned reasons) override;
    void showNoticesFrom(std::function<std::vector<std::string>()> source) override {
        notices_ = std::move(source);
    }
    void showRecordNotSaved(std::string_view reason) override;
    void showRecordWaits(bool waiting) override;
    void showNoShapes(const std::vector<std::string>& folders) override {
        // Kept until the next key, as a record not saved is.
        recordNotice_ = noShapesOverlay(folders);
        updateOverlays();
    }
    void showRecordSavedUnlocked(std::string_view reason) override;
    std::optional<WindowSettings> settings() const override { return settings_; }

  private:
    void handle(const SDL_Event& event);
    void handleKeyDown(const SDL_KeyboardEvent& key);
    std::string textOfPress();
    void handleWindowEvent(const SDL_WindowEvent& window);
    void updateTitle();
    void saveScreenshot();
    void updateOverlays();
    void expireNotice();
    void takeOutsideNotice();
    std::uint64_t nextNoticeLook() const;
    void dismissRecordNotice();
    void flushTrace(bool evenIfRecent);
    bool presentDue() const;
    void show(const Screen& screen);
    bool screenDue() const; // the PC's screen has changes to show
    void sleepCounter(std::uint64_t wake, std::uint64_t deadline);
    void waitForEvent(std::uint64_t ms);
    void updateRefreshRate();
    // The display is gone: the program ends as when it is asked to.
    bool displayGone();

    Pc& pc_;
    HostCore* core_ = nullptr;
    SdlLibrary library_;
    SdlVideo video_;
    DisplayWatch display_; // watches video_'s display, so goes before it
    bool displayGone_ = false;
    SdlAudio audio_;
    SdlControllers controllers_;
    SdlClock clock_;         // the program's time starts once the window and the sound are ready
    bool keysShown_ = false; // F1: the keys over the picture, the game paused meanwhile
    std::optional<OverlayBox> notice_;
    std::uint64_t noticeUntil_ = 0;                     // counter value
    std::function<std::vector<std::string>()> notices_; // lines from outside the game
    // Kept until the next key or button: the save comes at the end of a
    // game, and a person who looked away would miss a box that goes by itself.
    std::optional<OverlayBox> recordNotice_;
    bool recordWaits_ = false;      // the save waits for another copy's
    bool closeNoticeShown_ = false; // what closing again does, after a close the game took
    std::uint64_t lastFlush_ = 0;   // counter value of the trace's last flush
    WindowSettings settings_;       // as the player has them now
    std::vector<std::uint8_t> changedRows_;
    RgbImage shown_;        // the picture shown last, drawn again while the core keeps it
    bool redraw_ = true;    // the window needs drawing again though the picture is the same
    bool reupload_ = false; // the renderer lost the picture
    bool presented_ = false;
    std::uint64_t lastPresent_ = 0;     // counter value
    std::uint64_t presentInterval_ = 0; // counts per display refresh
};

SdlHost::SdlHost(Pc& pc, const WindowSettings& settings, const WindowIcon& icon)
    : pc_(pc), video_(settings, icon), display_(video_.window()), audio_(pc.sound, settings),
      settings_(settings) {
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
    // The size it opened with, which the desktop may have made smaller.
    if (!settings_.fullscreen) video_.windowSize(settings_.width, settings_.height);
}

std::uint64_t SdlHost::clock() {
    clock_.look(clock_.counter(),
                counterFromNanoseconds(stallMs * nanosecondsPerMillisecond, clock_.frequency()));
    return clock_.now();
}

void SdlHost::stopClock(bool stop) {
    const std::uint64_t count = clock_.counter();
    if (stop)
        clock_.pause(count);
    else
        clock_.resume(count);
    updateTitle();
}

void SdlHost::pumpEvents() {
    if (displayGone()) return;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) handle(event);
    displayGone();
}

bool SdlHost::displayGone() {
    if (displayGone_) return true;
    if (!display_.lost()) return false;
    displayGone_ = true;
    std::cerr << "glyph-leaps: the window's display is gone: the game ends as when asked to\n";
    core_->close(true);
    return true;
}

void SdlHost::waitBegins(bool wakeOnKey, bool) {
    // A wait that a key may end may last long: what the trace holds is on disk before it.
    flushTrace(wakeOnKey);
}

void SdlHost::keepUp() {
    if (displayGone()) return;
    expireNotice();
    takeOutsideNotice();
    if (closeNoticeShown_ != core_->closeTaken()) updateOverlays();
    flushTrace(false);
    // The window lost its contents though the picture is the same.
    if ((redraw_ || reupload_) && !screenDue() && presentDue()) {
        if (core_->pictureKept()) {
            video_.show(shown_, changedRows_, true);
            reupload_ = false;
            redraw_ = false;
            lastPresent_ = clock_.counter();
        } else {
            show(pc_.screen);
        }
    }
}

void SdlHost::handle(const SDL_Event& event) {
    display_.seen(event);
    switch (event.type) {
    case SDL_QUIT:
        core_->close(true);
        break;
    case SDL_KEYDOWN:
        handleKeyDown(event.key);
        break;
    case SDL_KEYUP:
        core_->keyUp(KeyPosition(event.key.keysym.scancode));
        break;
    case SDL_CONTROLLERDEVICEADDED:
        controllers_.added(event.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        controllers_.removed(event.cdevice.which);
        core_->padGone();
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (event.type == SDL_CONTROLLERBUTTONDOWN) dismissRecordNotice();
        core_->padButton(PadButton(event.cbutton.button), event.type == SDL_CONTROLLERBUTTONDOWN);
        break;
    case SDL_CONTROLLERAXISMOTION:
        core_->padAxis(PadAxis(event.caxis.axis), event.caxis.value);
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
    dismissRecordNotice();       // the key itself goes on as ever
    if (core_->endsPlayOut()) return;
    const SDL_Scancode scancode = key.keysym.scancode;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    // The window's own keys, which the game never sees, paused or not.
    if (scancode == SDL_SCANCODE_F11 ||
        (alt && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER))) {
        video_.toggleFullscreen();
        redraw_ = true;
        settings_.fullscreen = (SDL_GetWindowFlags(video_.window()) & SDL_WINDOW_FULLSCREEN) != 0;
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
        return;
    }
    // F1 shows the keys and pauses; F1 again or Esc goes back to the game.
    if (scancode == SDL_SCANCODE_F1 || (keysShown_ && scancode == SDL_SCANCODE_ESCAPE)) {
        keysShown_ = scancode == SDL_SCANCODE_F1 && !keysShown_;
        core_->setPaused(keysBox, keysShown_);
        return;
    }
    if (core_->paused() && scancode != SDL_SCANCODE_PAUSE) return;
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    core_->keyDown(KeyPosition(scancode), layoutPressOf(SdlPress{key.keysym.sym, textOfPress()}),
                   ctrl);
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
    case SDL_WINDOWEVENT_CLOSE:
        core_->close(false);
        updateOverlays();
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        core_->focus(false);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        core_->focus(true);
        break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
    case SDL_WINDOWEVENT_MOVED:
        updateRefreshRate();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        video_.sizeChanged();
        redraw_ = true;
        // The size to open with next time is the one out of fullscreen.
        if ((SDL_GetWindowFlags(video_.window()) & SDL_WINDOW_FULLSCREEN) == 0)
            video_.windowSize(settings_.width, settings_.height);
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

void SdlHost::showPause(unsigned) {
    updateOverlays();
}

void SdlHost::updateTitle() {
    if (displayGone_) return;
    video_.setTitle(windowTitle(clock_.paused(), audio_.muted()));
}

void SdlHost::sleepPaused() {
    // The picture does not change, but the window may need drawing again.
    std::uint64_t wake = noDeadline;
    if (redraw_ || reupload_ || screenDue()) wake = lastPresent_ + presentInterval_;
    if (notice_) wake = std::min(wake, noticeUntil_);
    wake = std::min(wake, nextNoticeLook());
    std::uint64_t ms = longestSleepMs;
    if (wake != noDeadline) {
        const std::uint64_t count = clock_.counter();
        const std::uint64_t ns =
            wake > count ? nanosecondsFromCounter(wake - count, clock_.frequency()) : 0;
        ms = std::clamp<std::uint64_t>(ns / nanosecondsPerMillisecond + 1, 1, longestSleepMs);
    }
    waitForEvent(ms);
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
    notice_ =
        screenshotOverlay(os::shownPath(dir), file ? file->filename().string() : std::string());
    noticeUntil_ = clock_.counter() + noticeSeconds * clock_.frequency();
    updateOverlays();
}

void SdlHost::updateOverlays() {
    if (displayGone_) return;
    const unsigned reasons = core_ ? core_->pauseReasons() : 0;
    std::vector<OverlayBox> boxes;
    closeNoticeShown_ = core_ && core_->closeTaken();
    if (closeNoticeShown_) boxes.push_back(closeOverlay());
    if (keysShown_)
        boxes.push_back(keysOverlay());
    else if ((reasons & (pauseKey | noFocus)) != 0)
        boxes.push_back(pauseOverlay((reasons & pauseKey) == 0));
    else if (recordWaits_)
        boxes.push_back(recordWaitsOverlay());
    else if (recordNotice_)
        boxes.push_back(*recordNotice_); // in the middle too: after a pause it is there again
    if (core_ && core_->pictureKept()) boxes.push_back(endOverlay());
    if (notice_) boxes.push_back(*notice_);
    if (video_.setOverlays(boxes)) redraw_ = true;
}

void SdlHost::takeOutsideNotice() {
    if (!notices_) return;
    std::vector<std::string> lines = notices_();
    if (lines.empty()) return;
    notice_ = OverlayBox{std::move(lines), OverlayPlace::bottom};
    noticeUntil_ = clock_.counter() + outsideNoticeSeconds * clock_.frequency();
    updateOverlays();
}

// Lines from outside come on a thread of their own: looked for a few times a second.
std::uint64_t SdlHost::nextNoticeLook() const {
    return notices_ ? clock_.counter() + clock_.frequency() / outsideNoticeLooks : noDeadline;
}

void SdlHost::showRecordNotSaved(std::string_view reason) {
    recordNotice_ = recordOverlay(reason);
    updateOverlays();
}

void SdlHost::showRecordWaits(bool waiting) {
    recordWaits_ = waiting;
    updateOverlays();
}

void SdlHost::showRecordSavedUnlocked(std::string_view reason) {
    recordNotice_ = recordUnlockedOverlay(reason);
    updateOverlays();
}

void SdlHost::dismissRecordNotice() {
    if (!recordNotice_) return;
    recordNotice_.reset();
    updateOverlays();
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

bool SdlHost::presentDue() const {
    // Once per display refresh at most: without a real display presenting
    // does not wait for one.
    return !presented_ || clock_.counter() - lastPresent_ >= presentInterval_;
}

bool SdlHost::screenDue() const {
    return pc_.screen.changed() && !(core_ && core_->pictureKept());
}

bool SdlHost::present(const Screen& screen) {
    if (displayGone()) return true; // nowhere to show it
    if (!presentDue()) return false;
    show(screen);
    return true;
}

void SdlHost::show(const Screen& screen) {
    const ScreenMarks marks = screen.marks();
    changedRows_.assign(std::size_t(screenHeight), 0);
    for (std::size_t y = 0; y < changedRows_.size(); ++y)
        changedRows_[y] = marks.end[y] > marks.first[y] ? 1 : 0;
    shown_ = renderRgb(screen);
    video_.show(shown_, changedRows_, redraw_ || reupload_);
    reupload_ = false;
    redraw_ = false;
    presented_ = true;
    lastPresent_ = clock_.counter();
}

bool SdlHost::playSound(std::uint64_t) {
    // The device's callback takes the queue on its own clock; a device
    // asleep at a key wait wakes for a tone.
    if (!pc_.sound.idle()) audio_.wake();
    audio_.keepPace();
    return audio_.playing();
}

void SdlHost::sleepUntil(std::uint64_t wake, std::uint64_t deadline, bool keyWait) {
    // Earlier for a picture held back by the refresh rate, or a notice's end.
    std::uint64_t wakeCount = clock_.counterAt(wake);
    // At a key wait the sound device sleeps once what it plays has played
    // out, and is closed after a while asleep.
    if (keyWait) {
        const bool asleep = audio_.sleepIfPlayedOut();
        const std::optional<std::uint64_t> due =
            asleep ? audio_.nanosecondsToClose() : audio_.nanosecondsToPlayOut();
        if (due)
            wakeCount = std::min(wakeCount, clock_.counter() +
                                                counterFromNanoseconds(*due, clock_.frequency()));
    }
    if (redraw_ || reupload_ || screenDue())
        wakeCount = std::min(wakeCount, lastPresent_ + presentInterval_);
    if (notice_) wakeCount = std::min(wakeCount, noticeUntil_);
    wakeCount = std::min(wakeCount, nextNoticeLook());
    sleepCounter(wakeCount, clock_.counterAt(deadline));
}

void SdlHost::sleepCounter(std::uint64_t wake, std::uint64_t deadline) {
    const std::uint64_t count = clock_.counter();
    if (count >= wake) return;
    const std::uint64_t frequency = clock_.frequency();
    const std::uint64_t toWake = nanosecondsFromCounter(wake - count, frequency);
    const std::uint64_t toDeadline = nanosecondsFromCounter(deadline - count, frequency);
    if (toDeadline < coarseMarginNs) {
        // The deadline is near: sleep finely. A repeat or a picture due first
        // needs no precision; the deadline's last moment is waited out.
        if (toDeadline - toWake > spinNs) {
            clock_.sleepsUntil(wake);
            std::this_thread::sleep_for(std::chrono::nanoseconds(toWake));
            clock_.woke(clock_.counter());
            return;
        }
        clock_.sleepsUntil(deadline);
        if (toDeadline > spinNs)
            std::this_thread::sleep_for(std::chrono::nanoseconds(toDeadline - spinNs));
        while (clock_.counter() < deadline) {
        }
        clock_.woke(clock_.counter());
        return;
    }
    // On the event queue, but never so long that the deadline's fine stretch is missed.
    const std::uint64_t ms =
        std::min((toWake + nanosecondsPerMillisecond - 1) / nanosecondsPerMillisecond,
                 (toDeadline - fineMarginNs) / nanosecondsPerMillisecond);
    waitForEvent(std::clamp<std::uint64_t>(ms, 1, longestSleepMs));
}

void SdlHost::waitForEvent(std::uint64_t ms) {
    if (displayGone_) {
        // No events come any more; the game is on its way to its end.
        ms = std::min<std::uint64_t>(ms, 10);
        clock_.sleepsUntil(clock_.counter() + counterFromNanoseconds(ms * nanosecondsPerMillisecond,
                                                                     clock_.frequency()));
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        clock_.woke(clock_.counter());
        return;
    }
    clock_.sleepsUntil(clock_.counter() +
                       counterFromNanoseconds(ms * nanosecondsPerMillisecond, clock_.frequency()));
    SDL_Event event;
    const int got = SDL_WaitEventTimeout(&event, int(ms));
    clock_.woke(clock_.counter());
    // Handled here: an event put back into the queue would end every later wait at once.
    if (got != 0) {
        handle(event);
        pumpEvents();
    }
}

void SdlHost::updateRefreshRate() {
    presentInterval_ = clock_.frequency() / std::uint64_t(video_.refreshRate());
}

} // namespace

std::unique_ptr<HostCore> makeSdlHost(Pc& pc, const WindowSettings& settings,
                                      const WindowIcon& icon) {
    return std::make_unique<HostCore>(pc, std::make_unique<SdlHost>(pc, settings, icon));
}

} // namespace glyph
