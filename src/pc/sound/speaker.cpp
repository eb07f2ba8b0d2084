// SPDX-License-Identifier: MIT
#include "pc/sound/speaker.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "pc/host.h"

namespace glyph {

namespace {

// The band-limited step: a windowed-sinc low-pass at the output's Nyquist
// frequency turned minimum-phase, so that each edge of the square wave rings
// only after it and a tone begins exactly where it is due; then integrated.
constexpr int stepZeroCrossings = 16;              // each side of the sinc
constexpr int stepOversampling = 64;               // table points a sample
constexpr int stepSamples = 2 * stepZeroCrossings; // how far a step reaches
constexpr int stepPoints = stepSamples * stepOversampling + 1;
constexpr std::size_t fftSize = 1 << 15;
constexpr std::size_t pendingSize = 64; // a power of two above stepSamples + 1
static_assert(pendingSize > stepSamples + 1);

constexpr int minSampleRate = 1000;
constexpr int maxSampleRate = 384000;

using Complex = std::complex<double>;

void fft(std::vector<Complex>& a, bool inverse) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = 2 * std::numbers::pi / double(len) * (inverse ? 1 : -1);
        const Complex unit(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            Complex w(1);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const Complex u = a[i + k];
                const Complex v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= unit;
            }
        }
    }
    if (inverse)
        for (Complex& x : a) x /= double(n);
}

std::vector<float> makeMinimumPhaseStep() {
    std::vector<Complex> spectrum(fftSize);
    const int centre = stepPoints / 2;
    for (int i = 0; i < stepPoints; ++i) {
        const double x = double(i - centre) / stepOversampling; // in output samples
        const double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double phase = 2 * std::numbers::pi * i / (stepPoints - 1);
        const double blackman = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2 * phase);
        spectrum[std::size_t(i)] = sinc * blackman;
    }
    // Minimum phase through the real cepstrum: log magnitude, fold the
    // anticausal half onto the causal one, back through the exponential.
    fft(spectrum, false);
    double peak = 0;
    for (const Complex& x : spectrum) peak = std::max(peak, std::abs(x));
    for (Complex& x : spectrum) x = std::log(std::max(std::abs(x), peak * 1e-9));
    fft(spectrum, true);
    for (std::size_t i = 1; i < fftSize / 2; ++i) {
        spectrum[i] *= 2;
        spectrum[fftSize - i] = 0;
    }
    fft(spectrum, false);
    for (Complex& x : spectrum) x = std::exp(x);
    fft(spectrum, true);

    std::vector<float> step(stepPoints);
    double sum = 0;
    for (int i = 0; i < stepPoints; ++i) {
        sum += spectrum[std::size_t(i)].real();
        step[std::size_t(i)] = float(sum);
    }
    for (float& v : step) v = float(v / sum);
    return step;
}

bool stepBuilt = false;

const std::vector<float>& minimumPhaseStep() {
    static const std::vector<float> table = [] {
        stepBuilt = true;
        return makeMinimumPhaseStep();
    }();
    return table;
}

// A sample value: rounded to the nearest, halves away from zero, within the
// 16-bit range.
std::int16_t sampleValue(float value) {
    value = std::clamp(value, -32768.0f, 32767.0f);
    const int whole = int(value); // towards zero, exactly
    const float fraction = value - float(whole);
    return std::int16_t(whole + (fraction >= 0.5f) - (fraction <= -0.5f));
}

// The band-limited step's value `x` samples after its edge, less the ideal step.
float stepResidue(const std::vector<float>& table, double x) {
    const double at = x * stepOversampling;
    const std::size_t i = std::size_t(at);
    if (i + 1 >= table.size()) return 0;
    const double f = at - double(i);
    return float(table[i] + (table[i + 1] - table[i]) * f) - 1.0f;
}

} // namespace

std::uint32_t timerDivisor(int frequency) {
    if (frequency <= 0) return 0;
    return std::max<std::uint32_t>(1, std::uint32_t(pitClockHz / std::uint64_t(frequency)));
}

float speakerLoudness(int volume) {
    return float(std::clamp(volume, 0, 100)) / 200.0f;
}

double soundingFrequency(int frequency) {
    const std::uint32_t divisor = timerDivisor(frequency);
    return divisor == 0 ? 0.0 : double(pitClockHz) / divisor;
}

Speaker::Speaker(SoundQueue& queue, int sampleRate, float loudness)
    : queue_(queue), sampleRate_(std::clamp(sampleRate, minSampleRate, maxSampleRate)),
      loudness_(loudness), pending_(pendingSize, 0.0f), edgesAhead_(pendingSize, 0.0f) {
    pit_ = queue_.pitNow();
    samples_ = samplesAt(pit_);
}

void Speaker::prepare() {
    minimumPhaseStep();
}

bool Speaker::prepared() {
    return stepBuilt;
}

std::uint64_t Speaker::samplesAt(std::uint64_t pitTime) const {
    // floor(pitTime * rate / clock) without overflowing.
    const std::uint64_t rate = std::uint64_t(sampleRate_);
    return pitTime / pitClockHz * rate + pitTime % pitClockHz * rate / pitClockHz;
}

void Speaker::render(std::int16_t* out, std::size_t count) {
    if (count == 0) return;
    const std::uint64_t target = samples_ + count;
    // The first timer cycle at or after the end of the last sample asked for:
    // ceil(target * clock / rate), which renders exactly `count` samples.
    const std::uint64_t rate = std::uint64_t(sampleRate_);
    const std::uint64_t pitTime =
        target / rate * pitClockHz + (target % rate * pitClockHz + rate - 1) / rate;
    advance(std::max(pitTime, pit_), target, out);
}

void Speaker::renderUntil(std::uint64_t pitTime, std::vector<std::int16_t>* out) {
    if (pitTime <= pit_) return;
    const std::uint64_t target = samplesAt(pitTime);
    if (!out) {
        advance(pitTime, target, nullptr);
        return;
    }
    const std::size_t old = out->size();
    out->resize(old + std::size_t(target - samples_));
    advance(pitTime, target, out->data() + old);
}

void Speaker::forgetWave() {
    level_ = 0;
    heard_ = 0;
    toneOn_ = false;
    std::fill(pending_.begin(), pending_.end(), 0.0f);
    std::fill(edgesAhead_.begin(), edgesAhead_.end(), 0.0f);
}

void Speaker::advance(std::uint64_t pitTime, std::uint64_t target, std::int16_t* out) {
    if (!out) {
        // Only the clock moves; the wave picks up afresh when samples are next wanted.
        queue_.advanceTo(pitTime, nullptr);
        pit_ = std::max(pit_, pitTime);
        samples_ = std::max(samples_, target);
        forgetWave();
        return;
    }
    out_ = out;
    outBase_ = samples_;
    target_ = target;
    segments_.clear();
    queue_.advanceTo(pitTime, &segments_);
    for (const ToneSegment& segment : segments_) synthesise(segment);
    emitUntil(target);
    pit_ = std::max(pit_, pitTime);
    out_ = nullptr;
}

void Speaker::synthesise(const ToneSegment& segment) {
    const std::uint32_t divisor = timerDivisor(segment.frequency);
    // A tone at or above half the sample rate has nothing left below it once
    // band-limited: it renders as silence.
    const bool audible =
        divisor != 0 && 2 * pitClockHz < std::uint64_t(divisor) * std::uint64_t(sampleRate_);
    if (!audible) {
        step(segment.fromPit, 0);
        toneOn_ = false;
        return;
    }
    if (!toneOn_ || divisor != divisor_) {
        // The timer's new count starts a fresh cycle, high first; the same
        // count again carries on without a seam.
        toneOn_ = true;
        divisor_ = divisor;
        origin_ = segment.fromPit;
    }
    // In the timer's square-wave mode an odd count stays high one cycle longer.
    const std::uint64_t high = (divisor + 1) / 2;
    const std::uint64_t into = (segment.fromPit - origin_) % divisor;
    std::uint64_t edge;
    int level;
    if (into == 0) {
        edge = segment.fromPit;
        level = 1;
    } else if (into <= high) {
        edge = segment.fromPit + (high - into);
        level = -1;
    } else {
        edge = segment.fromPit + (divisor - into);
        level = 1;
    }
    while (edge < segment.toPit) {
        step(edge, level);
        edge += level > 0 ? high : divisor - high;
        level = -level;
    }
}

void Speaker::step(std::uint64_t pitTime, int level) {
    if (level == level_) return;
    // The first sample at or after the edge, and how far after it lies.
    const std::uint64_t rate = std::uint64_t(sampleRate_);
    const std::uint64_t whole = pitTime / pitClockHz;
    const std::uint64_t part = pitTime % pitClockHz * rate; // < clock * rate
    const std::uint64_t partSamples = (part + pitClockHz - 1) / pitClockHz;
    const std::uint64_t first = std::max(whole * rate + partSamples, samples_);
    const double offset = double(partSamples * pitClockHz - part) / double(pitClockHz);

    emitUntil(std::min(first, target_));
    const float delta = float(level - level_);
    level_ = level;
    // The edge may fall after the last sample of this call: it is heard from
    // its own first sample on, whichever call renders that.
    edgesAhead_[first & (pendingSize - 1)] += delta;
    quietFrom_ = std::max(quietFrom_, first + stepSamples);
    const std::vector<float>& table = minimumPhaseStep();
    for (int k = 0; k < stepSamples; ++k)
        pending_[(first + std::uint64_t(k)) & (pendingSize - 1)] +=
            delta * stepResidue(table, k + offset);
}

void Speaker::emitUntil(std::uint64_t sample) {
    const float scale = loudness_ * 32767.0f;
    for (; samples_ < sample && samples_ < quietFrom_; ++samples_) {
        const std::size_t slot = samples_ & (pendingSize - 1);
        heard_ += edgesAhead_[slot];
        edgesAhead_[slot] = 0;
        out_[samples_ - outBase_] = sampleValue((heard_ + pending_[slot]) * scale);
        pending_[slot] = 0;
    }
    if (samples_ < sample) {
        // What the rings would add is 0 (heard_ + 0 is heard_, and a -0 gives
        // the same sample as a 0).
        std::fill(out_ + (samples_ - outBase_), out_ + (sample - outBase_),
                  sampleValue(heard_ * scale));
        samples_ = sample;
    }
}

} // namespace glyph
