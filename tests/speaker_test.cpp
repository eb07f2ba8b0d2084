// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <span>
#include <vector>

#include "frontends/headless/headless_host.h"
#include "game/base/tunes.h"
#include "media/wav_file.h"
#include "pc/host.h"
#include "pc/pc.h"
#include "pc/sound/music.h"
#include "pc/sound/speaker.h"

namespace glyph {
namespace {

// Drives the PC speaker emulation and checks the 16-bit samples it renders at 48 kHz. Tones go
// into a SoundQueue, a Speaker built on that queue turns them into samples, and the tests compare
// counts, edges, levels and frequencies with values worked out from the timer clock. Rendering can
// be driven by timer time, which may skip sample output, or by blocks of samples, and both must
// agree. Helpers measure the result independently, through a single-frequency spectrum and zero
// crossings. The later tests send samples through a WAV file and play whole tunes through a
// headless host.
constexpr int rate = 48000;
// Tone lengths are counted in units but renderUntil and the queue work in timer clocks, so every
// duration is multiplied by this before it is compared.
constexpr std::uint64_t unit = pitClocksPerUnit;

// Rounds down, so a sample counts only once its whole period has passed. One sample lasts about
// 24.86 clocks: 24 clocks give 0 samples and 25 give 1. Multiplying before dividing keeps that
// fraction from being lost.
std::uint64_t sampleAt(std::uint64_t pitTime) {
    return pitTime * rate / pitClockHz;
}

// The time is absolute from zero, not the sum of the tones. A value longer than the queued tones
// therefore adds a silent tail, which several tests rely on.
std::vector<std::int16_t> renderTones(const std::vector<ToneEntry>& tones, std::uint64_t units) {
    SoundQueue queue;
    Speaker speaker(queue, rate);
    for (const ToneEntry& tone : tones) queue.push(tone);
    std::vector<std::int16_t> out;
    speaker.renderUntil(units * unit, &out);
    return out;
}

// The requested pitch is only approximated, because the divisor is a whole number. For 7902 Hz the
// quotient is just under 151 and is cut to 150, which sounds at 7954.533 Hz. Frequencies above the
// clock still get a divisor of 1, and 0 stands for a rest.
TEST(SpeakerTest, TimerDividesItsClockByAWholeCount) {
    EXPECT_EQ(timerDivisor(40), 29829u);
    EXPECT_NEAR(soundingFrequency(40), 40.0007, 5e-5);
    EXPECT_NEAR(soundingFrequency(7902), 7954.533, 1e-3);
    EXPECT_EQ(timerDivisor(2000000), 1u);
    EXPECT_EQ(soundingFrequency(0), 0.0);
}

TEST(SpeakerTest, SampleCountFollowsTheTimerClockExactly) {
    SoundQueue queue;
    Speaker speaker(queue, rate);
    queue.push({440, 1000});
    std::vector<std::int16_t> out;
    // The times straddle a sample boundary (24 and 25 clocks) and one full second (1193180 clocks,
    // exactly 48000 samples). A rounding error carried from call to call would show up in the
    // total.
    for (std::uint64_t t : {1u, 24u, 25u, 2047u, 2048u, 100000u, 1193180u, 1193181u, 1193205u}) {
        speaker.renderUntil(t, &out);
        EXPECT_EQ(out.size(), sampleAt(t)) << t;
        EXPECT_EQ(speaker.samplesRendered(), sampleAt(t)) << t;
        EXPECT_EQ(queue.pitNow(), t);
    }
    std::vector<std::int16_t> block(1000);
    speaker.render(block.data(), block.size());
    EXPECT_EQ(speaker.samplesRendered(), sampleAt(1193205) + 1000);
}

// One speaker is pulled in blocks of 480 samples with a last one of 200, the other is pushed in
// uneven steps of 2991 clocks. Equal output shows that the call boundaries leave no trace in the
// waveform, even across rests and repeated notes.
TEST(SpeakerTest, AudioCallbackAndVirtualClockRenderTheSameSamples) {
    const std::vector<ToneEntry> tones = {{440, 7}, {0, 3},    {523, 5},
                                          {523, 4}, {7902, 9}, {60, 20}};
    SoundQueue queueA, queueB;
    Speaker a(queueA, rate), b(queueB, rate);
    for (const ToneEntry& tone : tones) {
        queueA.push(tone);
        queueB.push(tone);
    }
    std::vector<std::int16_t> byCallback(5000);
    for (std::size_t at = 0; at < byCallback.size(); at += 480)
        a.render(byCallback.data() + at, std::min<std::size_t>(480, byCallback.size() - at));
    std::vector<std::int16_t> byClock;
    for (std::uint64_t t = 1; byClock.size() < byCallback.size(); t += 3)
        b.renderUntil(t * 997, &byClock);
    // The last clock step can run past 5000 samples, so the surplus is cut before comparing.
    byClock.resize(byCallback.size());
    EXPECT_EQ(byCallback, byClock);
}

// A run that renders no samples (headless without a WAV) does not pay for the
// band-limited edge; the first edge rendered builds it.
TEST(SpeakerTest, TheEdgeIsBuiltOnlyForSamples) {
    // The built edge is shared by the whole process, so this case can only observe the unbuilt
    // state if no earlier case rendered samples.
    if (Speaker::prepared()) GTEST_SKIP() << "another case in this process built it";
    SoundQueue queue;
    Speaker speaker(queue, rate);
    queue.push({440, 40});
    speaker.renderUntil(20 * unit, nullptr);
    EXPECT_FALSE(Speaker::prepared());
    std::vector<std::int16_t> out;
    speaker.renderUntil(40 * unit, &out);
    EXPECT_TRUE(Speaker::prepared());
}

TEST(SpeakerTest, SilenceIsExactlyZero) {
    struct Case {
        const char* name;
        std::vector<ToneEntry> tones;
    };
    // 30000 Hz lies above 24000 Hz, half the sample rate, so not even its fundamental can be
    // represented and it must come out as silence.
    const Case cases[] = {{"nothing queued", {}},
                          {"a rest", {{0, 40}}},
                          {"above half the sample rate", {{30000, 40}}}};
    for (const Case& c : cases) {
        const std::vector<std::int16_t> out = renderTones(c.tones, 40);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t s) { return s == 0; }))
            << c.name;
    }
    // Once a tone is over its edges ring out within a millisecond.
    const std::vector<std::int16_t> out = renderTones({{440, 10}}, 20);
    const std::size_t end = sampleAt(10 * unit);
    // 48 samples are one millisecond at this rate.
    EXPECT_TRUE(std::all_of(out.begin() + long(end) + 48, out.end(),
                            [](std::int16_t s) { return s == 0; }));
    EXPECT_TRUE(
        std::any_of(out.begin(), out.begin() + long(end), [](std::int16_t s) { return s != 0; }));
}

TEST(SpeakerTest, ToneBeginsOnTheSampleWhereItIsDue) {
    const std::vector<std::int16_t> out = renderTones({{0, 5}, {440, 20}}, 20);
    const std::uint64_t due =
        (5 * unit * rate + pitClockHz - 1) / pitClockHz; // first sample at or after
    for (std::uint64_t n = 0; n < due; ++n) ASSERT_EQ(out[n], 0) << n;
    // The first three samples are left out because the band-limited edge is still rising. Half a
    // period of 440 Hz is about 54 samples, so the 40 checked stay within the first high half.
    for (std::uint64_t n = due + 3; n < due + 40; ++n)
        EXPECT_GT(out[n], 4000) << n; // high half first
}

// 10 + 13 units of one pitch must equal 23 units in one piece, so the wave's phase may not restart
// when the next entry has the same divisor.
TEST(SpeakerTest, SameCountAgainCarriesOnWithoutASeam) {
    EXPECT_EQ(renderTones({{440, 10}, {440, 13}, {0, 5}}, 30),
              renderTones({{440, 23}, {0, 5}}, 30));
}

TEST(SpeakerTest, ClockOnlyPassesAreCheapAndRenderingPicksUpAfterThem) {
    SoundQueue queue;
    Speaker speaker(queue, rate);
    queue.push({440, 100});
    queue.push({880, 100});
    // This falls inside the second tone, 50 units less 7 clocks before its end, so the skipped
    // time has to consume one entry fully and another in part.
    const std::uint64_t later = 150 * unit + 7;
    speaker.renderUntil(later, nullptr);
    EXPECT_EQ(queue.pitNow(), later);
    EXPECT_EQ(queue.pitUntilIdle(), 200 * unit - later);
    EXPECT_EQ(speaker.samplesRendered(), sampleAt(later));
    std::vector<std::int16_t> out;
    speaker.renderUntil(300 * unit, &out);
    EXPECT_EQ(out.size(), sampleAt(300 * unit) - sampleAt(later));
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](std::int16_t s) { return s != 0; }));
    EXPECT_TRUE(queue.idle());
}

// Strength of one frequency in a Blackman-Harris windowed stretch.
double power(const std::vector<double>& x, double frequency) {
    std::complex<double> sum = 0, turn = 1;
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi * frequency / rate);
    const std::size_t n = x.size();
    for (std::size_t i = 0; i < n; ++i, turn *= step) {
        const double p = 2 * std::numbers::pi * double(i) / double(n - 1);
        const double w =
            0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
        sum += x[i] * w * turn;
    }
    return std::norm(sum);
}

// The loudest alias below 18 kHz against the fundamental, in dB: the square
// wave's harmonics above half the sample rate folded back into hearing.
double worstAliasDb(int frequency) {
    const std::vector<std::int16_t> out = renderTones({{frequency, 400}}, 400);
    // Skips the start of the tone and takes a fixed window; the tone must supply at least 16192
    // samples.
    const std::vector<double> x(out.begin() + 8000, out.begin() + 8000 + 8192);
    const double f0 = soundingFrequency(frequency);
    const double fundamental = power(x, f0);
    double worst = -400;
    // Only odd harmonics are tried, as an even square wave has no others. For 7902 Hz, f0 is
    // 7954.533: k = 3 stays below 24000 and is no alias, while k = 5 at about 39773 Hz folds to
    // 48000 - 39773 = 8227 Hz and is measured.
    for (int k = 3; k * f0 < 20 * rate; k += 2) {
        if (k * f0 < rate / 2.0) continue;
        double alias = std::fmod(k * f0, double(rate));
        if (alias > rate / 2.0) alias = rate - alias;
        if (alias > 18000) continue;
        // An odd timer count makes the wave a little uneven, so it has faint
        // even harmonics and a trace of DC of its own: those are no aliases.
        bool nearHarmonic = false;
        // Starting at j = 0 covers DC. A bin is about 5.9 Hz wide here, so 40 Hz clears the main
        // lobe of the window around a true harmonic.
        for (int j = 0; j * f0 < rate / 2.0; ++j) nearHarmonic |= std::abs(j * f0 - alias) < 40;
        if (nearHarmonic) continue;
        worst = std::max(worst, 10 * std::log10(power(x, alias) / fundamental));
    }
    return worst;
}

TEST(SpeakerTest, BandLimitingKeepsAliasesFarBelowTheTone) {
    // A plain square wave of these tones has aliases only 14-40 dB down.
    for (int frequency : {1047, 2093, 4186, 7902})
        EXPECT_LT(worstAliasDb(frequency), -70) << frequency;
}

// Reads a little-endian field by starting at its highest byte: 80 BB 00 00 gives 0xBB80, or 48000.
// The bounds are not checked, so callers verify the length first.
std::uint32_t le(const std::vector<unsigned char>& bytes, std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | bytes[at + std::size_t(i)];
    return v;
}

// Both ends are inclusive indices of loud samples. The frequency stays 0 when fewer than two
// rising crossings were found.
struct Stretch {
    std::size_t from = 0, to = 0; // samples
    double frequency = 0;
};

// Tones found back in the samples: loud stretches, and their frequency from
// the rising zero crossings.
std::vector<Stretch> findTones(const std::vector<std::int16_t>& s) {
    std::vector<Stretch> tones;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::abs(s[i]) < 2000) continue;
        // The wave dips below the threshold at each crossing, so only a gap of over 100 samples
        // starts a new tone. Rests have to be longer than that to separate two tones.
        if (tones.empty() || i - tones.back().to > 100) tones.push_back({i, i});
        tones.back().to = i;
    }
    for (Stretch& tone : tones) {
        std::vector<double> rises;
        for (std::size_t i = tone.from + 1; i <= tone.to; ++i)
            if (s[i - 1] < 0 && s[i] >= 0)
                rises.push_back(double(i - 1) + s[i - 1] / double(s[i - 1] - s[i]));
        if (rises.size() >= 2)
            tone.frequency = rate * double(rises.size() - 1) / (rises.back() - rises.front());
    }
    return tones;
}

TEST(SpeakerTest, WavFileHoldsTheTonesAsQueued) {
    const std::vector<ToneEntry> tones = {{440, 64}, {0, 32},   {1047, 48},
                                          {0, 16},   {247, 96}, {0, 20}};
    const std::vector<std::int16_t> samples = renderTones(tones, 276);
    const std::filesystem::path dir = GLYPH_TEST_OUTPUT;
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "speaker_tones.wav";
    ASSERT_TRUE(writeWav(file.string().c_str(), samples, rate));

    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    // Must stop the test on a mismatch, since the reads below index into the bytes unchecked.
    ASSERT_EQ(bytes.size(), 44 + 2 * samples.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(le(bytes, 4, 4), bytes.size() - 8);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le(bytes, 20, 2), 1u); // PCM
    EXPECT_EQ(le(bytes, 22, 2), 1u); // mono
    EXPECT_EQ(le(bytes, 24, 4), std::uint32_t(rate));
    EXPECT_EQ(le(bytes, 34, 2), 16u); // bits
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    EXPECT_EQ(le(bytes, 40, 4), 2 * samples.size());
    std::vector<std::int16_t> back(samples.size());
    // The cast turns the unsigned 16-bit value back into a signed sample, so 65535 becomes -1.
    for (std::size_t i = 0; i < back.size(); ++i) back[i] = std::int16_t(le(bytes, 44 + 2 * i, 2));
    EXPECT_EQ(back, samples);

    const std::vector<Stretch> found = findTones(back);
    ASSERT_EQ(found.size(), 3u);
    std::uint64_t start = 0;
    std::size_t index = 0;
    for (const ToneEntry& tone : tones) {
        const std::uint64_t end = start + tone.units * unit;
        // Rests advance the time but not the index, because findTones reports only sounding
        // stretches.
        if (tone.frequency != 0) {
            const Stretch& got = found[index++];
            EXPECT_NEAR(double(got.from), double(sampleAt(start)), 4) << tone.frequency;
            EXPECT_NEAR(double(got.to), double(sampleAt(end)), 4) << tone.frequency;
            EXPECT_NEAR(got.frequency, soundingFrequency(tone.frequency), 0.02) << tone.frequency;
        }
        start = end;
    }
}

// Widening to int lets -32768 count as 32768, so a sample on either rail reaches at least 32767.
int peakOf(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    for (const std::int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
    return peak;
}

// At the loudest volume no note the music can play, nor a click, reaches the
// rails, whatever tone went before it: the rings of the band-limited edges
// have room. The default sounds as it always did.
TEST(SpeakerTest, TheLoudestVolumeNeverClips) {
    EXPECT_EQ(speakerLoudness(defaultVolume), 0.25f);
    EXPECT_EQ(speakerLoudness(0), 0.0f);
    const float loudest = speakerLoudness(100);
    const int octaveSix[12] = {4186, 4435, 4699, 4978, 5274, 5588,
                               5920, 6272, 6645, 7040, 7459, 7902};
    std::vector<int> tones = {40, 60};
    for (int octave = 0; octave <= 6; ++octave)
        for (const int top : octaveSix)
            tones.push_back(int(std::floor(top / std::pow(2.0, 6 - octave) + 0.5)));
    int peak = 0;
    // Every ordered pair is tried with several short first tones, so the second begins at
    // different points of the first one's wave. The two extra units let the last edge ring out.
    for (const int before : tones)
        for (const int after : tones)
            for (const std::uint32_t units : {1u, 2u, 3u, 5u}) {
                SoundQueue queue;
                Speaker speaker(queue, rate, loudest);
                for (const ToneEntry tone : {ToneEntry{before, units}, ToneEntry{after, 4}})
                    queue.push(tone);
                std::vector<std::int16_t> out;
                speaker.renderUntil((units + 6) * unit, &out);
                peak = std::max(peak, peakOf(out));
            }
    EXPECT_LT(peak, 32767);
    // The lower bound keeps the clipping check from being met by simply making everything quieter.
    EXPECT_GT(peak, 26000) << "no more room left than the rings need";

    // The game's own tunes, in both articulations, with its clicks between them.
    Pc pc;
    std::vector<std::int16_t> played;
    HeadlessConfig config;
    config.loudness = loudest;
    // The callback holds a reference to played, which is declared before the host and so outlives
    // it.
    config.soundOut = [&played](std::span<const std::int16_t> samples) {
        played.insert(played.end(), samples.begin(), samples.end());
        return true;
    };
    HeadlessHost host(pc, std::move(config));
    pc.host = &host;
    const auto clicks = [&pc] {
        playTone(pc, 60, 0.5f);
        playTone(pc, 40, 0.5f);
    };
    for (int round = 0; round < 2; ++round) {
        for (int octave = 1; octave <= 4; ++octave) {
            playMusic(pc, rideTune, float(octave));
            clicks();
        }
        for (const char* tune : {deathTune, levelTune, urnTune, highScoreTune, highScoreTune}) {
            playMusic(pc, tune);
            clicks();
        }
    }
    host.playOut();
    // An empty recording would have a peak of 0 and pass the next check, so over 20 seconds of
    // samples are required first.
    EXPECT_GT(played.size(), std::size_t(20 * rate));
    EXPECT_LT(peakOf(played), 32767);
}

// The parent directory is missing, so the failure has to come back as the return value.
TEST(SpeakerTest, WavFileThatCannotBeWrittenFails) {
    EXPECT_FALSE(writeWav("/nonexistent/dir/x.wav", {1, 2, 3}, rate));
}

} // namespace
} // namespace glyph
