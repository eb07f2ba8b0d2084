// SPDX-License-Identifier: MIT
// The PC speaker on the host's sound device: an SDL audio callback renders
// the tone queue, which is all it shares with the game besides the loudness.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "host/window_settings.h"
#include "pc/sound/speaker.h"

namespace glyph {

constexpr int audioSampleRate = 48000;
constexpr int audioBufferSamples = 512; // about 10 ms

// Loudness for the speaker from the window settings: volume 0-100, or mute.
float settingsLoudness(const WindowSettings& config);

class SdlAudio {
  public:
    // Plays silently (playing() false) when no sound device can be opened,
    // and says so in one line.
    SdlAudio(SoundQueue& queue, const WindowSettings& config);
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // True when the sound device plays the queue; otherwise the host must
    // move the queue on its clock.
    bool playing() const { return device_ != 0 || closed_; }

    // Muted, the speaker goes on taking the queue at its pace, unheard.
    void setMuted(bool muted);
    bool muted() const { return muted_; }
    // Paused, the device asks for no samples, so the queue stands still.
    void setPaused(bool paused);

    // At a key wait nothing new sounds before a key comes, so once the queue
    // is idle and what the device was given has played, the device sleeps
    // (SdlHost::sleepUntil). True when it sleeps now, or there is none.
    // Asleep for closeAfterSeconds, it is closed: a paused SDL device still
    // wakes its thread a hundred times a second, a closed one costs nothing.
    bool sleepIfPlayedOut();
    static constexpr double closeAfterSeconds = 2.0;
    // How long until it may sleep, at the earliest.
    std::uint64_t nanosecondsToPlayOut() const;
    // How long until it is closed; none while awake or closed.
    std::optional<std::uint64_t> nanosecondsToClose() const;
    // Awake again (the wait's end, a tone queued), the queue's clock moved
    // on by the time slept, as if the device had played silence meanwhile.
    // A closed device is opened again; where it no longer opens the game
    // plays on without sound, as with none from the start.
    void wake();

    // On every turn of a wait: a device that does not call back in time (the
    // first callback of a device just opened may come seconds late, a device
    // may run slow) never holds the game. While a tone is queued the queue's
    // clock is kept within lagLimitSeconds of the time passed, the clock
    // moving it as without a device; the device plays on from there.
    void keepPace();
    static constexpr double lagLimitSeconds = 0.05;

    // The next `count` samples at the loudness of the moment: what the
    // device's callback asks for.
    void render(std::int16_t* out, std::size_t count);

  private:
    static void SDLCALL fill(void* audio, Uint8* stream, int length);
    bool openDevice(); // paused; false (and device_ 0) when none opens
    void runDevice();  // plays unless paused or asleep
    void moveClockOn();
    // keepPace() counts the time passed from here: the counter and the queue's clock.
    void anchor();
    // One line on stderr: the game goes on without sound.
    static void sayNoDevice();

    SoundQueue& queue_;
    float unmutedLoudness_; // as configured; muting does not change it
    bool muted_;
    // What the callback plays at, written by the game's thread.
    std::atomic<float> loudness_;
    std::unique_ptr<Speaker> speaker_; // used by the callback alone while the device runs
    // Samples rendered in a row with the queue idle and nothing heard, by the callback.
    std::atomic<std::uint64_t> silentRun_{0};
    SDL_AudioDeviceID device_ = 0;
    bool paused_ = false;
    bool asleep_ = false;
    std::uint64_t asleepSince_ = 0; // SDL's performance counter, while asleep and not paused
    std::uint64_t fellAsleep_ = 0;  // the counter when it went to sleep
    bool closed_ = false;           // asleep long enough to be closed (device_ 0)
    bool started_ = false;
    std::uint64_t anchorCounter_ = 0;
    std::uint64_t anchorPit_ = 0;
    void* alsa_ = nullptr; // the sound library held while SDL may use it
};

} // namespace glyph
