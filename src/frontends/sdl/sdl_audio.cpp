// SPDX-License-Identifier: MIT
#include "frontends/sdl/sdl_audio.h"

#include <algorithm>
#include <iostream>

#include "pc/host.h"

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace glyph {

namespace {

// A tenth of a second of silence before the device sleeps at a key wait:
// more than SDL and a sound server hold, so that what the device was given
// has played, whatever the driver does with its buffers on a pause.
constexpr std::uint64_t playedOutSamples = audioSampleRate / 10;
constexpr double nanosecondsPerSecond = 1e9;

double secondsSince(std::uint64_t counter) {
    return double(SDL_GetPerformanceCounter() - counter) / double(SDL_GetPerformanceFrequency());
}

#if defined(__linux__)
extern "C" {
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler);
// SDL says once why a device failed; ALSA would print every step it tried.
void alsaSaysNothing(const char*, int, const char*, int, const char*, ...) {}
}

// The ALSA library SDL is about to load, loaded first to quieten its
// messages; null where there is none.
void* quietAlsa() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return nullptr;
    if (void* set = dlsym(alsa, "snd_lib_error_set_handler"))
        reinterpret_cast<AlsaSetErrorHandler>(set)(&alsaSaysNothing);
    return alsa;
}

void releaseAlsa(void* alsa) {
    if (alsa != nullptr) dlclose(alsa);
}
#else
void* quietAlsa() {
    return nullptr;
}
void releaseAlsa(void*) {}
#endif

} // namespace

float settingsLoudness(const WindowSettings& config) {
    if (config.mute) return 0.0f;
    return speakerLoudness(config.volume);
}

SdlAudio::SdlAudio(SoundQueue& queue, const WindowSettings& config)
    : queue_(queue), unmutedLoudness_(settingsLoudness(WindowSettings{.volume = config.volume})),
      muted_(config.mute), loudness_(settingsLoudness(config)),
      speaker_(std::make_unique<Speaker>(queue, audioSampleRate, settingsLoudness(config))) {
    Speaker::prepare(); // here rather than in the first callback
    alsa_ = quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        sayNoDevice();
        return;
    }
    started_ = true;
    anchor();
    if (openDevice())
        SDL_PauseAudioDevice(device_, 0);
    else
        sayNoDevice();
}

bool SdlAudio::openDevice() {
    SDL_AudioSpec wanted{};
    wanted.freq = audioSampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = audioBufferSamples;
    wanted.callback = &SdlAudio::fill;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the device plays, so the
    // callback always renders this format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    return device_ != 0;
}

void SdlAudio::sayNoDevice() {
    std::cerr << "glyph-leaps: no sound device (" << SDL_GetError()
              << "): the game plays without sound\n";
}

SdlAudio::~SdlAudio() {
    // Closing the device stops the callback before the speaker goes.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    releaseAlsa(alsa_);
}

void SdlAudio::setMuted(bool muted) {
    muted_ = muted;
    loudness_.store(muted ? 0.0f : unmutedLoudness_, std::memory_order_relaxed);
}

void SdlAudio::setPaused(bool paused) {
    if (paused == paused_) return;
    // Asleep, the time paused is no time slept: the queue's clock stands still over it.
    if (asleep_) {
        if (paused)
            moveClockOn();
        else
            asleepSince_ = SDL_GetPerformanceCounter();
    }
    paused_ = paused;
    if (!paused) anchor();
    runDevice();
}

bool SdlAudio::sleepIfPlayedOut() {
    if (asleep_ && !closed_ && nanosecondsToClose() == std::uint64_t{0}) {
        // No callback after this: the speaker is the game thread's alone.
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        closed_ = true;
    }
    if (device_ == 0 || asleep_) return true;
    // With the device locked no callback is half-way through: the silence
    // counted and the queue tell of the same samples.
    SDL_LockAudioDevice(device_);
    const bool playedOut =
        queue_.idle() && silentRun_.load(std::memory_order_relaxed) >= playedOutSamples;
    SDL_UnlockAudioDevice(device_);
    if (!playedOut) return false;
    asleep_ = true;
    asleepSince_ = SDL_GetPerformanceCounter();
    fellAsleep_ = asleepSince_;
    runDevice();
    return true;
}

std::optional<std::uint64_t> SdlAudio::nanosecondsToClose() const {
    if (!asleep_ || closed_) return std::nullopt;
    const double slept = secondsSince(fellAsleep_);
    if (slept >= closeAfterSeconds) return 0;
    return std::uint64_t((closeAfterSeconds - slept) * nanosecondsPerSecond) + 1;
}

std::uint64_t SdlAudio::nanosecondsToPlayOut() const {
    // The queue's rest, the silence still wanted and a buffer for the
    // callback to count it.
    const std::uint64_t run = silentRun_.load(std::memory_order_relaxed);
    const std::uint64_t samples =
        (run < playedOutSamples ? playedOutSamples - run : 0) + audioBufferSamples;
    return std::uint64_t(double(queue_.pitUntilIdle()) * nanosecondsPerSecond / pitClockHz +
                         double(samples) * nanosecondsPerSecond / audioSampleRate);
}

void SdlAudio::wake() {
    if (!asleep_) return;
    if (!paused_) moveClockOn();
    asleep_ = false;
    if (closed_) {
        closed_ = false;
        if (!openDevice()) sayNoDevice();
    }
    anchor();
    runDevice();
}

void SdlAudio::anchor() {
    anchorCounter_ = SDL_GetPerformanceCounter();
    anchorPit_ = queue_.pitNow();
}

void SdlAudio::keepPace() {
    // Paused or asleep, the device plays nothing and the queue's clock is
    // moved on as the wait ends.
    if (device_ == 0 || paused_ || asleep_) return;
    // Nothing to keep in step: the device's own clock may drift from ours.
    if (queue_.idle()) {
        anchor();
        return;
    }
    const std::uint64_t due = anchorPit_ + std::uint64_t(secondsSince(anchorCounter_) * pitClockHz);
    const auto lagLimit = std::uint64_t(lagLimitSeconds * pitClockHz);
    if (due <= lagLimit || queue_.pitNow() >= due - lagLimit) return;
    // Locked, no callback is half-way through the speaker.
    SDL_LockAudioDevice(device_);
    speaker_->renderUntil(due - lagLimit, nullptr);
    SDL_UnlockAudioDevice(device_);
}

void SdlAudio::moveClockOn() {
    // The device is paused, so the callback leaves the speaker alone.
    speaker_->renderUntil(queue_.pitNow() + std::uint64_t(secondsSince(asleepSince_) * pitClockHz),
                          nullptr);
}

void SdlAudio::runDevice() {
    if (device_ != 0) SDL_PauseAudioDevice(device_, paused_ || asleep_ ? 1 : 0);
}

void SdlAudio::render(std::int16_t* out, std::size_t count) {
    // A tone waiting may sound in these samples: before the queue can be
    // seen idle, the silence is broken.
    if (!queue_.idle()) silentRun_.store(0, std::memory_order_relaxed);
    speaker_->setLoudness(loudness_.load(std::memory_order_relaxed));
    speaker_->render(out, count);
    const bool silent =
        queue_.idle() && std::all_of(out, out + count, [](std::int16_t s) { return s == 0; });
    silentRun_.store(silent ? silentRun_.load(std::memory_order_relaxed) + count : 0,
                     std::memory_order_relaxed);
}

void SDLCALL SdlAudio::fill(void* audio, Uint8* stream, int length) {
    static_cast<SdlAudio*>(audio)->render(reinterpret_cast<std::int16_t*>(stream),
                                          std::size_t(std::max(length, 0)) / sizeof(std::int16_t));
}

} // namespace glyph
