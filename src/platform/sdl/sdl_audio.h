// The PC speaker on the host's sound device: an SDL audio callback renders
// the tone queue, which is all it shares with the game.
#pragma once

#include <SDL.h>

#include <memory>

#include "platform/sdl/sdl_host.h"
#include "platform/speaker.h"

namespace glyph {

constexpr int audioSampleRate = 48000;
constexpr int audioBufferSamples = 512; // about 10 ms

// Loudness for the speaker from the window settings: volume 0-100, or mute.
float speakerVolume(const WindowConfig& config);

class SdlAudio {
  public:
    // Plays silently (playing() false) when no sound device can be opened.
    SdlAudio(SoundQueue& queue, const WindowConfig& config);
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // True when the sound device plays the queue; otherwise the host must
    // move the queue on its clock.
    bool playing() const { return device_ != 0; }

  private:
    static void SDLCALL fill(void* speaker, Uint8* stream, int length);

    std::unique_ptr<Speaker> speaker_;
    SDL_AudioDeviceID device_ = 0;
    bool started_ = false;
};

} // namespace glyph
