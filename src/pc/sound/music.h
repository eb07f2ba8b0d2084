// SPDX-License-Identifier: MIT
// The music notation of the PC's speaker (notes, lengths, tempo, octaves,
// articulation, foreground and background) turned into timed tones.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "pc/sound/sound_queue.h"

namespace glyph {

struct Pc;

enum class Articulation { normal, legato, staccato };

// One for the whole program and never reset: a tune plays with what the
// tunes before it left.
struct MusicState {
    int octave = 4;
    int length = 4;
    int tempo = 120;
    Articulation articulation = Articulation::normal;
    bool background = false;
};

// Named music texts that "X" can play in place: "Xname;" plays library["name"].
using MusicLibrary = std::map<std::string, std::string, std::less<>>;

// Reads a music text, changing `state` and handing each tone to `emit` as it is
// read. `value` is what a bare "=" stands for in place of a number, rounded to
// the nearest whole number ("O=GB-" plays G in octave `value`). "Xname;" plays
// the library's text `name` in place (at most 16 deep). Returns false when
// the text was refused at some point: what was emitted stays, settings already
// changed keep their values, the rest of the text is not read.
bool interpretMusic(std::string_view text, float value, MusicState& state,
                    const std::function<void(ToneEntry)>& emit,
                    const MusicLibrary* library = nullptr);

// Frequency of a semitone (0 = C ... 11 = B) in an octave 0-6.
int noteFrequency(int octave, int semitone);

// Adds the tones of a music text to the speaker queue under the foreground and
// background rules, waiting on the host's clock as they require (in the
// foreground until the queue has drained, in the background only for room).
// Each tone queued is traced as a "tone" event. Without a host (no clock to
// wait on) the queue is simply run on as far as the wait needs.
bool playMusic(Pc& pc, std::string_view text, float value = 0);
// One tone of `ticks` clock ticks (ticks 0 stops all sound). False when refused
// (frequency below 37 Hz, ticks negative or 65,536 and more). A tone so short
// that it rounds to no unit at all is accepted and not queued.
bool playTone(Pc& pc, int frequency, float ticks);

} // namespace glyph
