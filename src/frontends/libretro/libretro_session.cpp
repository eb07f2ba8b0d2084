// SPDX-License-Identifier: MIT
#include "frontends/libretro/libretro_session.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "game/base/rules_version.h"
#include "game/progression/score_store.h"
#include "game/progression/score_text.h"
#include "host/host_core.h"
#include "host/session.h"
#include "pc/pc.h"
#include "pc/sound/speaker.h"
#include "replay/key_recorder.h"
#include "replay/key_replayer.h"

namespace glyph {

namespace {

// Two threads, one turn: the front end's or the game's.
class LockStep {
  public:
    // The front end: the game's turn, until it hands the turn back.
    void runGame() {
        std::unique_lock lock(mutex_);
        gameTurn_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !gameTurn_; });
    }
    // The game: the turn back to the front end, until the next frame's.
    void yieldToFrontEnd() {
        std::unique_lock lock(mutex_);
        gameTurn_ = false;
        changed_.notify_all();
        changed_.wait(lock, [this] { return gameTurn_; });
    }
    void waitForTurn() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return gameTurn_; });
    }
    // The game is over: the turn goes back for good.
    void finish() {
        std::lock_guard lock(mutex_);
        gameTurn_ = false;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool gameTurn_ = false;
};

// A loaded state's reads come from its recording until they run out, then
// from the keyboard; every read goes into the session's recording.
class ResumedKeys : public KeySource {
  public:
    ResumedKeys(KeyRecorder& recorder, KeyReplayer* replayer, std::uint64_t reads)
        : recorder_(recorder), replayer_(replayer), left_(replayer ? reads : 0) {}
    std::optional<Supplied> supply(Op op) override {
        if (left_ == 0) return std::nullopt;
        --left_;
        return replayer_->supply(op);
    }
    void observe(Op op, const std::string& key) override { recorder_.observe(op, key); }
    std::uint64_t left() const { return left_; }

  private:
    KeyRecorder& recorder_;
    KeyReplayer* replayer_;
    std::uint64_t left_;
};

// A loaded state's waits go through its replay while it has reads to give
// (and its silences to make), then straight to the host core: a replay's
// waits never end on a key, the game's own do.
class ResumedHost final : public Host {
  public:
    ResumedHost(Host& live, KeyReplayer* replayer, const ResumedKeys& keys, const bool& replaying)
        : live_(live), replayer_(replayer), keys_(keys), replaying_(replaying) {}
    std::uint64_t now() override { return live_.now(); }
    void waitUntil(std::uint64_t deadline, bool wakeOnKey) override {
        if (replayer_ && (keys_.left() > 0 || (replaying_ && !wakeOnKey)))
            replayer_->host().waitUntil(deadline, wakeOnKey);
        else
            live_.waitUntil(deadline, wakeOnKey);
    }
    void recordNotSaved(std::string_view reason) override { live_.recordNotSaved(reason); }

  private:
    Host& live_;
    KeyReplayer* replayer_;
    const ResumedKeys& keys_;
    const bool& replaying_;
};

// A saved state: "GLYPHRAS", its format, the frames run, SCORE.DAT as the
// session began and the recording, each with its length (little-endian).
constexpr char stateMagic[8] = {'G', 'L', 'Y', 'P', 'H', 'R', 'A', 'S'};
constexpr std::uint8_t stateFormat = 1;

void putNumber(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

struct StateReader {
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
    bool failed = false;

    std::uint64_t number(int size) {
        if (bytes.size() - at < std::size_t(size)) {
            failed = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) value |= std::uint64_t(bytes[at++]) << (8 * i);
        return value;
    }
    std::vector<std::uint8_t> block(std::uint64_t limit) {
        const std::uint64_t size = number(4);
        if (failed || size > limit || bytes.size() - at < size) {
            failed = true;
            return {};
        }
        std::vector<std::uint8_t> out(bytes.begin() + std::ptrdiff_t(at),
                                      bytes.begin() + std::ptrdiff_t(at + size));
        at += std::size_t(size);
        return out;
    }
};

// The most a state holds of SCORE.DAT (the game reads no more of it).
constexpr std::uint64_t maxScoreBytes = 64 * 1024;

} // namespace

struct CoreSession::Impl {
    class Platform;

    Impl(const SessionStart& start, std::optional<RecordingFile> resume, std::uint64_t frames);
    ~Impl();
    void play();
    void sleep(std::uint64_t wake);
    void deliverEvents();
    void present(const Screen& screen);
    void playSound(std::uint64_t units);

    GameSettings settings;
    Trace* trace;
    Pc pc;
    std::unique_ptr<HostCore> core;
    std::vector<std::uint8_t> recordingOut;
    std::unique_ptr<KeyRecorder> recorder;
    std::optional<KeyReplayer> replayer;
    std::unique_ptr<ResumedKeys> keys;
    std::unique_ptr<ResumedHost> waits;
    Speaker speaker;
    LockStep lockStep;
    std::thread thread;

    // Written by the front end between turns, read by the game in its turn.
    std::vector<CoreInput> events;
    std::uint64_t frames = 0; // frames the clock has run (it stands while stopped)
    std::uint64_t clock = 0;
    bool clockStopped = false;
    bool started = false;
    bool abandoned = false;
    // The game sleeps in a wait that nothing but an event ends (a key wait,
    // a pause): a frame without events needs no turn of its.
    bool waitsForEvent = false;
    // Written by the game in its turn, read by the front end between turns.
    bool replaying = false;
    std::uint64_t replayUntil = 0;
    bool ended = false;
    RgbImage picture;
    bool pictureChanged = false;
    std::vector<std::int16_t> samples;
    std::vector<std::string> messages;
};

class CoreSession::Impl::Platform final : public HostPlatform {
  public:
    explicit Platform(Impl& session) : s_(session) {}
    void attach(HostCore&) override {}
    std::uint64_t clock() override { return s_.clock; }
    void stopClock(bool stop) override { s_.clockStopped = stop; }
    void pumpEvents() override { s_.deliverEvents(); }
    void sleepUntil(std::uint64_t wake, std::uint64_t, bool) override { s_.sleep(wake); }
    void sleepPaused() override { s_.sleep(noDeadline); }
    bool present(const Screen& screen) override {
        s_.present(screen);
        return true;
    }
    bool playSound(std::uint64_t units) override {
        s_.playSound(units);
        return true;
    }
    void pauseSound(bool) override {}
    void showRecordNotSaved(std::string_view reason) override {
        s_.messages.push_back("The record was not saved: " + std::string(reason));
    }

  private:
    Impl& s_;
};

CoreSession::Impl::Impl(const SessionStart& start, std::optional<RecordingFile> resume,
                        std::uint64_t resumeFrames)
    : settings(start.settings), trace(start.trace),
      speaker(pc.sound, start.sampleRate, start.loudness) {
    RecordingHeader header{GLYPH_VERSION, settings.skillAnswer.value_or(0), rulesVersion};
    if (resume) {
        header = resume->header;
        settings.skillAnswer =
            header.skillAnswer != 0 ? std::optional(header.skillAnswer) : std::nullopt;
        frames = resumeFrames;
        replayUntil = unitsAtFrame(resumeFrames);
        replaying = true;
    }
    // The game starts from the record it found, when played again too, and
    // what it played again saves nothing.
    if (!settings.scoreFileAtStart) settings.scoreFileAtStart = scoreFileBytes(settings);
    settings.savesHeld = &replaying;
    core = std::make_unique<HostCore>(pc, std::make_unique<Platform>(*this));
    recorder = std::make_unique<KeyRecorder>(pc, recordingOut, header);
    // The recording names the record the session began with, as the game reads it.
    recorder->startRecordFrom(
        [score = parseScoreFile(*settings.scoreFileAtStart).score] { return score; });
    std::uint64_t reads = 0;
    if (resume) {
        reads = resume->reads;
        replayer.emplace(pc, *core, std::move(*resume));
    }
    keys = std::make_unique<ResumedKeys>(*recorder, replayer ? &*replayer : nullptr, reads);
    waits = std::make_unique<ResumedHost>(*core, replayer ? &*replayer : nullptr, *keys, replaying);
    if (!replayer && start.monitorAnswer != 0) pressKey(pc, std::string(1, start.monitorAnswer));
    thread = std::thread([this] { play(); });
}

CoreSession::Impl::~Impl() {
    if (!ended) {
        // The game's next turn ends it where it stands.
        abandoned = true;
        lockStep.runGame();
    }
    thread.join();
}

void CoreSession::Impl::play() {
    lockStep.waitForTurn();
    if (!abandoned) try {
            pc.keySource = keys.get();
            Host& host = recorder->watch(*waits);
            SessionLogs logs;
            logs.trace = trace;
            // The session's own keySource stays: runSession sets one only for its logs.
            runSession(pc, host, settings, logs);
        } catch (const ProgramExit&) {
            // Left during the last tunes.
        } catch (const std::exception& error) {
            messages.push_back(std::string("The game stopped: ") + error.what());
        }
    ended = true;
    replaying = false;
    lockStep.finish();
}

void CoreSession::Impl::sleep(std::uint64_t wake) {
    if (replaying) {
        // A loaded state plays on at once up to the frame it was saved at,
        // its waits ending where they did: at the first frame past them.
        if (wake <= clock) return;
        if (wake <= replayUntil) {
            clock = std::min(replayUntil, unitsAtFrame(frameAtOrAfter(wake)));
            return;
        }
        // The saved frame: its sound made up to its end, as it was then.
        clock = replayUntil;
        playSound(clock);
        replaying = false;
        present(pc.screen);
        if (keys->left() != 0) throw ProgramExit{0}; // it no longer plays the saved game
    } else if (wake <= clock) {
        return;
    }
    if (abandoned) throw ProgramExit{0};
    waitsForEvent = wake == noDeadline;
    lockStep.yieldToFrontEnd();
    waitsForEvent = false;
    if (abandoned) throw ProgramExit{0};
}

void CoreSession::Impl::deliverEvents() {
    for (const CoreInput& event : events) {
        switch (event.kind) {
        case CoreInput::Kind::keyDown:
            core->keyDown(event.code, event.layout, event.ctrlHeld);
            break;
        case CoreInput::Kind::keyUp:
            core->keyUp(event.code);
            break;
        case CoreInput::Kind::padButton:
            core->padButton(event.code, event.value != 0);
            break;
        case CoreInput::Kind::padAxis:
            core->padAxis(event.code, event.value);
            break;
        }
    }
    events.clear();
}

void CoreSession::Impl::present(const Screen& screen) {
    // Played again to a loaded state, only the last picture is wanted.
    if (replaying) return;
    picture = renderRgb(screen);
    pictureChanged = true;
}

void CoreSession::Impl::playSound(std::uint64_t units) {
    if (!replaying) {
        speaker.renderUntil(units * pitClocksPerUnit, &samples);
        return;
    }
    // Played again, the queue only moves, but for the last frame before the
    // saved one: its samples are made (and dropped) so that the wave's edges
    // ring on into the next frame exactly as they did when it was saved.
    const std::uint64_t quietUntil = replayUntil - std::min(replayUntil, unitsAtFrame(1));
    speaker.renderUntil(std::min(units, quietUntil) * pitClocksPerUnit, nullptr);
    if (units > quietUntil) {
        speaker.renderUntil(units * pitClocksPerUnit, &samples);
        samples.clear();
    }
}

CoreSession::CoreSession(const SessionStart& start)
    : impl_(std::make_unique<Impl>(start, std::nullopt, 0)) {}

CoreSession::CoreSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CoreSession::~CoreSession() = default;

std::unique_ptr<CoreSession> CoreSession::load(const SessionStart& start,
                                               const std::vector<std::uint8_t>& state) {
    if (state.size() < sizeof stateMagic + 1 ||
        std::memcmp(state.data(), stateMagic, sizeof stateMagic) != 0 ||
        state[sizeof stateMagic] != stateFormat)
        return nullptr;
    StateReader in{state, sizeof stateMagic + 1};
    const std::uint64_t frames = in.number(8);
    std::vector<std::uint8_t> score = in.block(maxScoreBytes);
    std::vector<std::uint8_t> bytes = in.block(maxRecordingFileSize);
    if (in.failed || in.at != state.size() || unitsAtFrame(frames) > maxClockUnits) return nullptr;
    CheckedRecording checked = checkRecording(std::move(bytes));
    if (!checked.recording || checked.recording->end ||
        !replayRefusal(checked.recording->header, rulesVersion, GLYPH_VERSION).empty())
        return nullptr;
    SessionStart resumed = start;
    resumed.settings.scoreFileAtStart = std::move(score);
    auto impl = std::make_unique<Impl>(resumed, std::move(checked.recording), frames);
    // Its first turn plays it again up to its frame.
    impl->started = true;
    impl->lockStep.runGame();
    if (impl->ended) return nullptr;
    impl->samples.clear();
    return std::unique_ptr<CoreSession>(new CoreSession(std::move(impl)));
}

void CoreSession::runFrame(const std::vector<CoreInput>& events) {
    Impl& s = *impl_;
    if (s.ended) {
        // Silence after the end, so that the front end's sound keeps its pace.
        s.samples.resize(s.samples.size() +
                         std::size_t(s.speaker.sampleRate()) / coreFramesPerSecond);
        return;
    }
    s.events.insert(s.events.end(), events.begin(), events.end());
    if (s.started && !s.clockStopped) s.clock = unitsAtFrame(++s.frames);
    s.started = true;
    if (s.waitsForEvent && s.events.empty()) {
        // The turn it would take: the sound brought to the clock (the same
        // samples, made here while its thread waits), the rest unchanged.
        s.playSound(s.clock);
        return;
    }
    s.lockStep.runGame();
}

bool CoreSession::ended() const {
    return impl_->ended;
}

bool CoreSession::takePictureChange() {
    return std::exchange(impl_->pictureChanged, false);
}

const RgbImage& CoreSession::picture() const {
    return impl_->picture;
}

std::vector<std::int16_t> CoreSession::takeSamples() {
    return std::exchange(impl_->samples, {});
}

void CoreSession::setLoudness(float loudness) {
    impl_->speaker.setLoudness(loudness);
}

std::vector<std::string> CoreSession::takeMessages() {
    return std::exchange(impl_->messages, {});
}

std::vector<std::uint8_t> CoreSession::recording() {
    impl_->recorder->flush();
    return impl_->recordingOut;
}

std::vector<std::uint8_t> CoreSession::state() {
    const std::vector<std::uint8_t> keys = recording();
    const std::vector<std::uint8_t>& score = *impl_->settings.scoreFileAtStart;
    std::vector<std::uint8_t> out(std::begin(stateMagic), std::end(stateMagic));
    out.push_back(stateFormat);
    putNumber(out, impl_->frames, 8);
    putNumber(out, score.size(), 4);
    out.insert(out.end(), score.begin(), score.end());
    putNumber(out, keys.size(), 4);
    out.insert(out.end(), keys.begin(), keys.end());
    return out;
}

void CoreSession::keepRecord() {
    CloseRequest& close = impl_->pc.close;
    if (impl_->ended || !close.keepNow) return;
    const std::string name = close.key == "\r" && close.typed ? *close.typed : std::string();
    const auto keep = std::move(close.keepNow);
    close.keepNow = nullptr;
    keep(name);
}

} // namespace glyph
