// SPDX-License-Identifier: MIT
#include "frontends/web/web_host.h"

#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/read_file.h"
#include "files/safe_write.h"
#include "frontends/web/web_page.h"
#include "frontends/web/web_questions.h"
#include "game/progression/score_text.h"
#include "host/host_core.h"
#include "pc/pc.h"
#include "pc/sound/speaker.h"
#include "pc/video/screen.h"

namespace glyph {

namespace {

constexpr double unitsPerMillisecond =
    double(pitClockHz) / double(pitClocksPerUnit) / 1000.0; // about 0.58

// The speaker renders this far ahead of what the sound device plays, and is
// woken again when less than half of it is left: with the device's 20 ms
// buffers (page.js) a tone is due at the device within 50 ms of the game
// queueing it.
constexpr double audioLeadSeconds = 0.030;
constexpr double audioRefillSeconds = 0.015;
// How long the band-limited edges ring after the last one (the speaker's step reaches 32 samples).
constexpr double speakerRingSamples = 64;
// A sound device's clock that has not moved for this long (about 0.25 s) has stalled.
constexpr std::uint64_t deviceStallUnits = 146;
// SCORE.DAT is one short line; a save never makes more.
constexpr std::size_t recordLimit = 64 * 1024;
// A gamepad is read this often while one is connected (the page has no events for it).
constexpr std::uint64_t padPollUnits = 10; // about 17 ms

// The page's platform under the host core: the page's clock, its events and
// sleeps, the canvas, the sound device and the record in the browser's storage.
class WebHost final : public HostPlatform {
  public:
    explicit WebHost(Pc& pc);

    void attach(HostCore& core) override { core_ = &core; }
    std::uint64_t clock() override;
    void stopClock(bool stop) override;
    void pumpEvents() override;
    void sleepUntil(std::uint64_t wake, std::uint64_t deadline, bool keyWait) override;
    void sleepPaused() override { pageSleep(-1); }
    void keepUp() override;
    void waitBegins(bool wakeOnKey, bool keyWait) override;
    void waitEnds(bool keyWait) override;
    bool present(const Screen& screen) override;
    bool playSound(std::uint64_t units) override;
    void pauseSound(bool paused) override;
    void showPause(unsigned reasons) override;
    void playOutBegins() override;
    void showRecordNotSaved(std::string_view reason) override;

  private:
    double playedMs() const;
    std::uint64_t clockNow() const;
    void setSpeed(double speed);
    void handle(const PageEvent& event);
    void handleKeyDown(KeyPosition position, char32_t character, bool altGr);
    void persistRecord();
    void takeStoredRecord();
    double playedOutMs() const;
    std::uint64_t pitAtSample(std::uint64_t sample) const;
    void wakeDevice();
    void setSpeaker(bool on);
    bool watchDevice(std::uint64_t units, double deviceFrame);

    Pc& pc_;
    HostCore* core_ = nullptr;
    // The clock: milliseconds of the page's clock, less the time spent paused.
    double startMs_ = 0;
    double pausedMs_ = 0;
    double pausedAt_ = 0;
    std::uint64_t lastNow_ = 0;
    bool paused_ = true; // the page waits for its first click or key
    bool shownPaused_ = true;
    // Watching a recording: the clock goes `speed_` times as fast from the
    // moment it was set (`speedFromMs_` of the clock above, `speedGameMs_` of
    // the game's); the sound is heard only at the speed it was played.
    double speed_ = 1;
    double speedFromMs_ = 0;
    double speedGameMs_ = 0;
    bool padConnected_ = false;
    std::uint64_t nextPadPoll_ = 0;

    std::vector<std::int32_t> markedSpans_;
    std::vector<std::uint8_t> rgba_;

    std::unique_ptr<Speaker> speaker_;
    std::vector<std::int16_t> samples_;
    double frameOffset_ = 0;    // device frame of the speaker's sample 0
    double sentEnd_ = 0;        // device frame after the last sample sent
    bool deviceAsleep_ = false; // suspended at a key wait, while nothing sounds
    int deviceRate_ = 0;        // the sound device's sample rate, once it plays
    double lastDeviceFrame_ = -1;
    std::uint64_t deviceMovedAt_ = 0;
    bool deviceStalled_ = false;
    double stalledFrame_ = 0;
    int volume_ = defaultVolume;
    bool muted_ = false;

    struct stat recordStat_ {};
    bool recordKnown_ = false;
    // The game is over: its last picture stays on view.
};

WebHost::WebHost(Pc& pc) : pc_(pc) {
    // The record the page brought along is already stored.
    recordKnown_ = ::stat(webRecordPath, &recordStat_) == 0;
    startMs_ = pageNowMs();
    pausedAt_ = startMs_;
    pageShowStart();
}

double WebHost::playedMs() const {
    return (paused_ ? pausedAt_ : pageNowMs()) - startMs_ - pausedMs_;
}

std::uint64_t WebHost::clockNow() const {
    const double ms = speedGameMs_ + (playedMs() - speedFromMs_) * speed_;
    return std::uint64_t(std::max(0.0, std::floor(ms * unitsPerMillisecond)));
}

std::uint64_t WebHost::clock() {
    // Never back, though the page's clock may be coarsened.
    lastNow_ = std::max(lastNow_, clockNow());
    return lastNow_;
}

void WebHost::stopClock(bool stop) {
    const double ms = pageNowMs();
    if (stop) {
        pausedAt_ = ms;
    } else {
        pausedMs_ += ms - pausedAt_;
    }
    paused_ = stop;
}

void WebHost::waitBegins(bool, bool keyWait) {
    if (keyWait) pageSetWaitingForKey(true, int(questionOn(pc_.screen)));
}

void WebHost::waitEnds(bool keyWait) {
    if (keyWait) pageSetWaitingForKey(false);
    wakeDevice();
}

void WebHost::sleepUntil(std::uint64_t wake, std::uint64_t, bool keyWait) {
    // Also for the pad's next reading or the sound's next block; any page
    // event wakes us at once.
    const std::uint64_t units = clock();
    if (padConnected_) wake = std::min(wake, nextPadPoll_);
    double sleepMs = -1; // until an event
    if (wake != noDeadline) sleepMs = double(wake > units ? wake - units : 0) / unitsPerMillisecond;
    double soundMs = -1;
    if (speaker_ && !pc_.sound.idle()) soundMs = audioRefillSeconds * 1000;
    // A key wait lets the sound device sleep once what was sent has
    // played: nothing new sounds before a key comes.
    if (keyWait && speaker_ && !deviceAsleep_ && pc_.sound.idle()) {
        const double left = playedOutMs();
        if (left <= 0) {
            deviceAsleep_ = true;
            pageSetAudioRunning(false);
        } else {
            soundMs = left;
        }
    }
    if (soundMs >= 0) sleepMs = sleepMs < 0 ? soundMs : std::min(sleepMs, soundMs);
    pageSleep(sleepMs);
}

double WebHost::playedOutMs() const {
    // The last sample sent, and the speaker's ringing after it.
    return (sentEnd_ + speakerRingSamples - pageAudioFrame()) * 1000 / speaker_->sampleRate();
}

bool WebHost::watchDevice(std::uint64_t units, double deviceFrame) {
    // A sound device whose clock stands still while it should play (a
    // browser that did not let it resume) would hold every tune in the
    // foreground for ever: the queue goes by the clock until it moves again.
    if (deviceFrame != lastDeviceFrame_) {
        lastDeviceFrame_ = deviceFrame;
        deviceMovedAt_ = units;
        return false;
    }
    if (units < deviceMovedAt_ + deviceStallUnits) return false;
    // The speaker goes (not through setSpeaker, whose catching up would come
    // back here); the device keeps running, so that it is seen to move again.
    speaker_.reset();
    deviceAsleep_ = false;
    deviceStalled_ = true;
    stalledFrame_ = deviceFrame;
    pageSetAudioRunning(!paused_);
    return true;
}

void WebHost::setSpeaker(bool on) {
    if (deviceRate_ == 0) return;
    if (on == bool(speaker_)) {
        // Muted before the device came: it starts running, and must sleep.
        if (!on) pageSetAudioRunning(false);
        return;
    }
    // The queue is brought to the moment on the clock it was played to, then
    // the speaker (or, muted, the clock) takes it on from there. Muted, the
    // sound device sleeps: it costs the browser a thread even in silence.
    core_->syncSound(clockNow());
    if (on) {
        Speaker::prepare(); // here rather than in the first block
        speaker_ = std::make_unique<Speaker>(pc_.sound, deviceRate_, 0);
        frameOffset_ = -1; // set with the first block
        lastDeviceFrame_ = -1;
        deviceMovedAt_ = clockNow();
    } else {
        speaker_.reset();
    }
    deviceAsleep_ = false;
    pageSetAudioRunning(on && !paused_);
}

void WebHost::wakeDevice() {
    if (!deviceAsleep_) return;
    deviceAsleep_ = false;
    deviceMovedAt_ = clockNow(); // it stood still on purpose
    if (!paused_) pageSetAudioRunning(true);
}

void WebHost::pumpEvents() {
    PageEvent event;
    while (pageTakeEvent(event)) handle(event);
}

void WebHost::handle(const PageEvent& event) {
    switch (event.type) {
    case PageEvent::keyDown:
        handleKeyDown(event.a, char32_t(event.b & 0xFFFFFF), (event.b >> 24 & 1) != 0);
        break;
    case PageEvent::keyUp:
        core_->keyUp(event.a);
        break;
    case PageEvent::focus:
        core_->focus(event.a != 0);
        break;
    case PageEvent::started:
        core_->setPaused(notStarted, false);
        break;
    case PageEvent::audio:
        deviceRate_ = event.a;
        setSpeaker(!muted_ && speed_ == 1);
        break;
    case PageEvent::speed:
        setSpeed(std::clamp(event.a, 1, 4));
        break;
    case PageEvent::volume:
        volume_ = std::clamp(event.a, 0, 100);
        break;
    case PageEvent::mute:
        muted_ = event.a != 0;
        setSpeaker(!muted_ && speed_ == 1);
        break;
    case PageEvent::padButton:
        core_->padButton(event.a, event.b != 0);
        break;
    case PageEvent::padAxis:
        core_->padAxis(event.a, event.b);
        break;
    case PageEvent::record:
        takeStoredRecord();
        break;
    case PageEvent::padConnected:
        padConnected_ = event.a != 0;
        if (!padConnected_) core_->padGone();
        break;
    default:
        break;
    }
}

// `character`: the browser's KeyboardEvent.key for the press, the character
// for the Shift and AltGr held then; without either it is the key's own.
void WebHost::handleKeyDown(KeyPosition position, char32_t character, bool altGr) {
    const bool plain = !pc_.keyboard.toggles.shift && !altGr;
    core_->keyDown(position,
                   LayoutPress{.own = plain ? character : 0, .typed = character, .altGr = altGr});
}

void WebHost::setSpeed(double speed) {
    if (speed == speed_) return;
    // The speaker goes before the clock speeds up, and comes back once it is
    // at the speed of the sound again.
    if (speed != 1) setSpeaker(false);
    const double ms = playedMs();
    speedGameMs_ += (ms - speedFromMs_) * speed_;
    speedFromMs_ = ms;
    speed_ = speed;
    if (speed == 1) setSpeaker(!muted_);
}

void WebHost::pauseSound(bool paused) {
    if (speaker_ && !deviceAsleep_) pageSetAudioRunning(!paused);
}

void WebHost::showPause(unsigned reasons) {
    // Told when the game stops or goes on; the page's first click is no pause.
    const bool paused = reasons != 0;
    if (paused == shownPaused_) return;
    shownPaused_ = paused;
    pageShowPause(paused && (reasons & notStarted) == 0);
}

void WebHost::keepUp() {
    if (!paused_ && padConnected_) {
        const std::uint64_t units = clock();
        if (units >= nextPadPoll_) {
            pagePollPads();
            nextPadPoll_ = units + padPollUnits;
        }
    }
    persistRecord();
}

void WebHost::playOutBegins() {
    // The game's last tunes are heard over its last picture, which the core
    // no longer presents over.
    pageShowEnd();
}

bool WebHost::present(const Screen& screen) {
    // Only what changed is drawn again: a step of the game usually moves a
    // figure or two and changes the status line.
    const ScreenMarks marks = screen.marks();
    markedSpans_.resize(std::size_t(screenHeight) * 2);
    for (std::size_t y = 0; y < std::size_t(screenHeight); ++y) {
        markedSpans_[2 * y] = marks.first[y];
        markedSpans_[2 * y + 1] = marks.end[y];
    }
    const RgbImage picture = renderRgb(screen);
    toRgba(picture, rgba_);
    pagePresent(rgba_.data(), picture.width, picture.height, markedSpans_.data());
    return true;
}

bool WebHost::playSound(std::uint64_t units) {
    if (deviceStalled_ && pageAudioFrame() != stalledFrame_) {
        deviceStalled_ = false; // it plays again
        setSpeaker(!muted_);
    }
    // No sound device (yet): the core runs the queue by the clock.
    if (!speaker_) return false;
    if (paused_) return true;
    const double rate = speaker_->sampleRate();
    const double deviceFrame = pageAudioFrame();
    if (!deviceAsleep_ && watchDevice(units, deviceFrame)) return false;
    if (frameOffset_ < 0) {
        frameOffset_ = std::ceil(deviceFrame) - double(speaker_->samplesRendered());
        sentEnd_ = deviceFrame;
    }
    const double next = double(speaker_->samplesRendered()) + frameOffset_;
    const double want = deviceFrame + audioLeadSeconds * rate;
    if (next >= want) return true;
    // While nothing sounds and what was sent has played, the device plays
    // silence of its own: the speaker only moves its clock on, keeping the
    // lead, so that the next tone is sent before it is due. So it does
    // after a stall long enough to have lost the time anyway.
    const bool idle = pc_.sound.idle();
    if ((idle && deviceFrame >= sentEnd_ + speakerRingSamples) || want - next > rate) {
        speaker_->renderUntil(pitAtSample(std::uint64_t(want - frameOffset_)), nullptr);
        return true;
    }
    const std::size_t count = std::size_t(std::ceil(want - next));
    samples_.resize(count);
    speaker_->setLoudness(speakerLoudness(volume_));
    speaker_->render(samples_.data(), count);
    if (!idle ||
        std::any_of(samples_.begin(), samples_.end(), [](std::int16_t s) { return s != 0; })) {
        pagePlaySamples(samples_.data(), count, next);
        sentEnd_ = next + double(count);
    }
    return true;
}

std::uint64_t WebHost::pitAtSample(std::uint64_t sample) const {
    // The first timer cycle at or after the sample: ceil(sample * clock / rate).
    const auto rate = std::uint64_t(speaker_->sampleRate());
    return sample / rate * pitClockHz + (sample % rate * pitClockHz + rate - 1) / rate;
}

void WebHost::showRecordNotSaved(std::string_view reason) {
    pageShowNote(("The record could not be kept: " + std::string(reason)).c_str());
}

void WebHost::persistRecord() {
    // Saves write a whole new file and rename it into place between two
    // waits, so here the record is always complete.
    struct stat now {};
    const bool exists = ::stat(webRecordPath, &now) == 0;
    if (!exists) return;
    if (recordKnown_ && now.st_ino == recordStat_.st_ino && now.st_size == recordStat_.st_size &&
        now.st_mtime == recordStat_.st_mtime)
        return;
    recordStat_ = now;
    recordKnown_ = true;
    if (storeRecordInPage()) takeStoredRecord();
}

void WebHost::takeStoredRecord() {
    // The record another page stored, put where the game's next save reads
    // it (it keeps the higher of that and its own) and where a title
    // waiting for a key reads it again.
    const std::vector<std::uint8_t> stored = pageLoadRecord();
    if (stored.empty()) return;
    SafeWrite out(webRecordPath);
    if (!out.write(stored.data(), stored.size()) || !out.commit()) return;
    recordKnown_ = ::stat(webRecordPath, &recordStat_) == 0;
    // A title on view shows it at once.
    pc_.recordNotice.pending = true;
}

} // namespace

void toRgba(const RgbImage& picture, std::vector<std::uint8_t>& rgba) {
    rgba.resize(picture.pixels.size() * 4);
    std::uint8_t* out = rgba.data();
    for (const std::uint32_t rgb : picture.pixels) {
        *out++ = std::uint8_t(rgb >> 16);
        *out++ = std::uint8_t(rgb >> 8);
        *out++ = std::uint8_t(rgb);
        *out++ = 255;
    }
}

bool storeRecordInPage() {
    const std::vector<std::uint8_t> bytes = readFileBytes(webRecordPath, recordLimit).bytes;
    if (bytes.empty()) return false;
    // Another page of the game may have stored a record since this one took
    // it in: as a save under the lock does, the higher one stays.
    const std::vector<std::uint8_t> stored = pageLoadRecord();
    if (stored == bytes) return false;
    if (!stored.empty() && parseScoreFile(stored).score >= parseScoreFile(bytes).score) return true;
    pageStoreRecord(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return false;
}

std::unique_ptr<HostCore> makeWebHost(Pc& pc) {
    return std::make_unique<HostCore>(pc, std::make_unique<WebHost>(pc), notStarted);
}

} // namespace glyph
