// SPDX-License-Identifier: MIT
// The host core: what every front end with a real clock does the same way.
// The game's waits, the pause (the Pause key, the focus, a front end's own
// reasons), the keyboard and gamepad feeds with their repeats, presenting only
// what changed, the sound queue run by the clock when no device plays it, the
// play-out at the end, and closing. A front end supplies only its platform
// (HostPlatform): a clock, a sleep that events wake, an event pump, a present
// call and a sound device.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/window_settings.h"
#include "pc/host.h"
#include "pc/keys/key_feed.h"
#include "pc/keys/pad_feed.h"

namespace glyph {

class HostCore;
class Screen;
struct Pc;

// Why the game stands still; any of them pauses it.
enum PauseReason : unsigned {
    pauseKey = 1,   // the Pause key (without Ctrl)
    noFocus = 2,    // the window or the page without the keyboard's focus
    keysBox = 4,    // the window's box of keys (F1)
    notStarted = 8, // the page waits for its first click or key
};

// What one platform does for the host core: the window's SDL, the browser page.
class HostPlatform {
  public:
    virtual ~HostPlatform() = default;

    // Called once by the core that runs on it, before anything else: the
    // platform hands its events to it.
    virtual void attach(HostCore& core) = 0;

    // The platform's clock in units (pc/host.h), never going back; it stands
    // still while stopped. A plain read.
    virtual std::uint64_t clock() = 0;
    virtual void stopClock(bool stop) = 0;

    // Hands the events that came meanwhile to the core (keys, focus, pad,
    // close) and handles the platform's own.
    virtual void pumpEvents() = 0;
    // Sleeps until the clock reaches `wake`, an event comes or the platform's
    // own next business is due; `deadline` (noDeadline: none) is the wait's
    // own, never to be overslept. `keyWait`: nothing but a key ends the wait.
    virtual void sleepUntil(std::uint64_t wake, std::uint64_t deadline, bool keyWait) = 0;
    // The clock stands still: sleeps until an event or the platform's own business.
    virtual void sleepPaused() = 0;
    // Sleeps about `wait` of real time, or until an event comes, whatever the
    // clock does (a wait outside the game's, HostCore::waitAside).
    virtual void sleepFor(std::chrono::milliseconds wait) {
        (void)wait;
        sleepPaused();
    }
    // The platform's own business, on every turn of a wait.
    virtual void keepUp() {}
    // A wait of the game begins or ends.
    virtual void waitBegins(bool wakeOnKey, bool keyWait) {
        (void)wakeOnKey;
        (void)keyWait;
    }
    virtual void waitEnds(bool keyWait) { (void)keyWait; }

    // Shows the screen, which changed where its marks say. False when it
    // cannot be shown yet (held back by the display's refresh): asked again.
    virtual bool present(const Screen& screen) = 0;

    // Lets the sound device take the tone queue up to `units` of the clock;
    // false when no device plays it (none, muted, stalled), and the core
    // moves the queue on by the clock instead.
    virtual bool playSound(std::uint64_t units) = 0;
    virtual void pauseSound(bool paused) = 0;

    // The game is over by itself: its last tunes play out now, over its last
    // picture (HostCore::pictureKept), with what ends them told.
    virtual void playOutBegins() {}

    // The new record could not be kept on disk (HostCore::recordNotSaved):
    // tell the person, in a few words.
    virtual void showRecordNotSaved(std::string_view reason) { (void)reason; }
    // The save waits for another copy of the game's (HostCore::recordWaits),
    // and the record saved without waiting longer (recordSavedUnlocked).
    virtual void showRecordWaits(bool waiting) { (void)waiting; }
    virtual void showRecordSavedUnlocked(std::string_view reason) { (void)reason; }

    // The game found no shape files and plays without pictures: tell the
    // person, naming the folders looked in.
    virtual void showNoShapes(const std::vector<std::string>& folders) { (void)folders; }

    // The pause reasons changed (PauseReason bits): show them.
    virtual void showPause(unsigned reasons) { (void)reasons; }

    // Lines from outside the game (a hall of fame's answer, app/run.cpp)
    // to show for a moment: `source` is asked a few times a second and gives
    // nothing when there is nothing new. A platform without such lines
    // leaves them.
    virtual void showNoticesFrom(std::function<std::vector<std::string>()> source) { (void)source; }

    // The window's settings as the player left them, for the next start;
    // nothing for a platform that keeps none.
    virtual std::optional<WindowSettings> settings() const { return std::nullopt; }
};

class HostCore final : public Host {
  public:
    // Starts paused for `initialPause` (the platform's clock stopped then).
    HostCore(Pc& pc, std::unique_ptr<HostPlatform> platform, unsigned initialPause = 0);

    // The game's clock moves only in waits: the work between two waits takes
    // no game time, as in a headless run, so a busy or slow machine plays the
    // same ticks as any other.
    std::uint64_t now() override { return gameNow_; }
    void waitUntil(std::uint64_t deadline, bool wakeOnKey) override;
    void playOut() override;
    void recordNotSaved(std::string_view reason) override { platform_->showRecordNotSaved(reason); }
    // The window goes on drawing and answering, a close or SIGTERM ending
    // the wait; the game's clock stands still over it.
    bool waitAside(std::chrono::milliseconds wait) override;
    void recordWaits(bool waiting) override { platform_->showRecordWaits(waiting); }
    void recordSavedUnlocked(std::string_view reason) override {
        platform_->showRecordSavedUnlocked(reason);
    }

    // Events, from the platform.
    // A key pressed; `ctrlHeld`: the platform knows Ctrl is down (the Pause
    // key with Ctrl is Ctrl-Break, a key of the game's).
    void keyDown(KeyPosition position, LayoutPress layout, bool ctrlHeld = false);
    void keyUp(KeyPosition position);
    void padButton(PadButton button, bool down);
    void padAxis(PadAxis axis, int value);
    void padGone(); // a controller went away
    void focus(bool has);
    void setPaused(PauseReason reason, bool on);
    // The player closed the window (or the page): the program ends at the
    // next wait, unless the game names a key a close stands for (a record
    // not yet saved, pc.close): then the close is that key, and the program
    // ends once the game names none. `ending`: the program is asked to end
    // (SIGTERM, SIGINT, SIGHUP), and every key the game names is taken at once.
    void close(bool ending = false);
    // A close was taken as a key and the record is not saved yet: the
    // platform tells that closing again quits, keeping what was typed.
    bool closeTaken() const;
    // During the play-out any key or button ends it: true when this press did.
    bool endsPlayOut();

    // Brings the tone queue to `units` of the clock: the device takes it on,
    // or without one the clock does.
    void syncSound(std::uint64_t units);

    unsigned pauseReasons() const { return reasons_; }
    bool paused() const { return reasons_ != 0; }
    bool closed() const { return closed_; }
    // The game has ended by itself: the picture shown last stays, whatever
    // the PC's screen does after (it leaves graphics for a black text screen).
    bool pictureKept() const { return pictureKept_; }
    HostPlatform& platform() { return *platform_; }
    const HostPlatform& platform() const { return *platform_; }

  private:
    // The wait loop; false when it ended because the window was closed.
    bool wait(std::uint64_t deadline, bool wakeOnKey);
    bool finished(std::uint64_t units, std::uint64_t deadline, bool wakeOnKey) const;
    void keepUp(std::uint64_t units);
    void presentIfChanged();
    // The platform's clock less the time the game could not keep up with.
    std::uint64_t gameClock();

    Pc& pc_;
    std::unique_ptr<HostPlatform> platform_;
    PositionKeyFeed keys_;
    PadFeed pad_;
    unsigned reasons_ = 0;
    bool closed_ = false;
    bool closing_ = false; // a close was taken as the game's key
    bool ending_ = false;
    bool playingOut_ = false;
    bool playOutEnded_ = false;
    bool pictureKept_ = false;
    std::uint64_t gameNow_ = 0; // what now() says, set as each wait ends
    std::uint64_t lag_ = 0;     // units of the platform's clock that are no game time
};

} // namespace glyph
