// SPDX-License-Identifier: MIT
// The speaker's sound: a square wave at the timer's divided frequency,
// 1,193,180 / floor(1,193,180 / f) Hz, band-limited so that it does not alias,
// rendered from the tone queue on an integer sample clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/sound/sound_queue.h"

namespace glyph {

// The count loaded into timer channel 2 for a tone of `frequency` Hz (at least 1).
std::uint32_t timerDivisor(int frequency);
// The frequency the speaker really sounds at: 40 Hz gives 40.0007 Hz.
double soundingFrequency(int frequency);

// The volume setting when none is given: the loudness of 0.25.
constexpr int defaultVolume = 50;
// The speaker's loudness for a volume of 0-100. A band-limited edge rings
// past the level it steps to, and the rings of close edges add up: the
// game's notes and clicks swing up to about 1.9 times the wave's height from
// the middle. So the loudest volume makes the wave half the sample range
// high, and even then no sample reaches the rails.
float speakerLoudness(int volume);

class Speaker {
  public:
    // sampleRate is kept within 1,000-384,000 Hz.
    Speaker(SoundQueue& queue, int sampleRate, float loudness = 0.25f);

    // Builds the band-limited edge once for the program (a matter of
    // milliseconds): a sound device calls it before its first callback, so
    // that the callback never waits; otherwise the first samples build it, and
    // a run that renders none never pays for it.
    static void prepare();
    static bool prepared();

    // Renders the next `count` samples, advancing the queue with them.
    void render(std::int16_t* out, std::size_t count);
    // Advances the queue to exactly pitTime and appends the samples up to
    // floor(pitTime * rate / 1,193,180) (the headless runner's virtual clock);
    // with out == nullptr nothing is synthesised, only the queue moves.
    void renderUntil(std::uint64_t pitTime, std::vector<std::int16_t>* out);

    void setLoudness(float loudness) { loudness_ = loudness; }
    int sampleRate() const { return sampleRate_; }
    std::uint64_t samplesRendered() const { return samples_; }

  private:
    void advance(std::uint64_t pitTime, std::uint64_t target, std::int16_t* out);
    void synthesise(const ToneSegment& segment);
    void step(std::uint64_t pitTime, int level); // an edge of the wave at pitTime
    void emitUntil(std::uint64_t sample);
    void forgetWave();
    std::uint64_t samplesAt(std::uint64_t pitTime) const;

    SoundQueue& queue_;
    int sampleRate_;
    float loudness_;            // the wave's height, 0-0.5 of the sample range
    std::uint64_t samples_ = 0; // samples rendered so far
    std::uint64_t pit_ = 0;     // where this speaker has moved the queue to
    std::vector<ToneSegment> segments_;
    // The wave: -1 or +1 while a tone sounds, 0 when silent; a tone's cycles
    // count from `origin_` in steps of the timer's count. `level_` is the level
    // after the last edge read, `heard_` the level at the next sample.
    int level_ = 0;
    float heard_ = 0;
    bool toneOn_ = false;
    std::uint32_t divisor_ = 0;
    std::uint64_t origin_ = 0;
    // Band-limited step residues, and the edges themselves, reaching ahead of
    // the next sample: rings indexed by the sample number.
    std::vector<float> pending_;
    std::vector<float> edgesAhead_;
    // From this sample on no edge rings (both rings are 0): every sample is
    // the level heard, which silence and the long halves of low notes are.
    std::uint64_t quietFrom_ = 0;
    // The call under way: where its samples go and how far it renders.
    std::int16_t* out_ = nullptr;
    std::uint64_t outBase_ = 0;
    std::uint64_t target_ = 0;
};

} // namespace glyph
