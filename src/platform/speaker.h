// The speaker's sound: a square wave at the timer's divided frequency,
// 1,193,180 / floor(1,193,180 / f) Hz, band-limited so that it does not alias,
// rendered from the tone queue on an integer sample clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sound_queue.h"

namespace glyph {

class Speaker {
  public:
    Speaker(SoundQueue& queue, int sampleRate, float volume = 0.25f);

    // Renders the next `count` samples, advancing the queue with them.
    void render(std::int16_t* out, std::size_t count);
    // Advances the queue to exactly pitTime and appends the samples up to it
    // (the headless runner's virtual clock); with out == nullptr nothing is
    // synthesised, only the queue moves.
    void renderUntil(std::uint64_t pitTime, std::vector<std::int16_t>* out);

    void setVolume(float volume) { volume_ = volume; }
    int sampleRate() const { return sampleRate_; }
    std::uint64_t samplesRendered() const { return samples_; }

  private:
    SoundQueue& queue_;
    int sampleRate_;
    float volume_;
    std::uint64_t samples_ = 0;
    std::vector<ToneSegment> segments_;
    // Synthesis state of the band-limited square wave.
    double phase_ = 0.0;
    int level_ = -1;
    std::vector<float> pending_; // band-limited step residues reaching ahead
};

// Mono 16-bit PCM WAV file.
bool writeWav(const char* path, const std::vector<std::int16_t>& samples, int sampleRate);

} // namespace glyph
