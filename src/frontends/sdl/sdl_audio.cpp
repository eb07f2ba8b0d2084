// SPDX-License-Identifier: MIT
#include "frontends/sdl/sdl_audio.h"

#include <algorithm>

namespace glyph {

float settingsLoudness(const SdlSettings& config) {
    if (config.mute) return 0.0f;
    return speakerLoudness(config.volume);
}

SdlAudio::SdlAudio(SoundQueue& queue, const SdlSettings& config)
    : unmutedLoudness_(settingsLoudness(SdlSettings{.volume = config.volume})), muted_(config.mute),
      loudness_(settingsLoudness(config)),
      speaker_(std::make_unique<Speaker>(queue, audioSampleRate, settingsLoudness(config))) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    started_ = true;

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
    if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
}

SdlAudio::~SdlAudio() {
    // Closing the device stops the callback before the speaker goes.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::setMuted(bool muted) {
    muted_ = muted;
    loudness_.store(muted ? 0.0f : unmutedLoudness_, std::memory_order_relaxed);
}

void SdlAudio::setPaused(bool paused) {
    if (device_ != 0) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void SdlAudio::render(std::int16_t* out, std::size_t count) {
    speaker_->setLoudness(loudness_.load(std::memory_order_relaxed));
    speaker_->render(out, count);
}

void SDLCALL SdlAudio::fill(void* audio, Uint8* stream, int length) {
    static_cast<SdlAudio*>(audio)->render(reinterpret_cast<std::int16_t*>(stream),
                                          std::size_t(std::max(length, 0)) / sizeof(std::int16_t));
}

} // namespace glyph
