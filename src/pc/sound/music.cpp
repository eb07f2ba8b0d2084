// SPDX-License-Identifier: MIT
#include "pc/sound/music.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "pc/pc.h"

namespace glyph {

namespace {

// A whole note at one quarter note a minute lasts four minutes: 240 s of the
// 18.2 clock ticks a second that the notation counts with, 32 units a tick.
constexpr std::uint64_t wholeNoteUnitsAtTempo1 = 139776;
constexpr std::uint32_t maxUnits = 65535;
// Octave 6, C to B; lower octaves halve these.
constexpr std::array<int, 12> topOctaveHz = {4186, 4435, 4699, 4978, 5274, 5588,
                                             5920, 6272, 6645, 7040, 7459, 7902};
constexpr int topOctave = 6;
constexpr int semitonesPerOctave = 12;
// Seven octaves of twelve semitones, numbered from 1 because N0 is a rest.
constexpr long highestNoteNumber = 84; // B of octave 6
constexpr long shortestLength = 64;    // a sixty-fourth note
constexpr long slowestTempo = 32;
constexpr long fastestTempo = 255;
// Semitones of the letters A to G.
constexpr std::array<int, 7> letterSemitone = {9, 11, 0, 2, 4, 5, 7};
// Also ends the recursion of a text that plays itself.
constexpr int maxNesting = 16; // "X" inside "X" ...
constexpr int maxDigits = 4;
constexpr int minSoundFrequency = 37;
constexpr float maxTicks = 65536;

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Absent and invalid are kept apart because a note may go without a length but not with a
// malformed one; required() refuses both.
struct Number {
    enum Kind { absent, valid, invalid } kind = absent;
    long value = 0;
};

// Reads the text once from left to right, emitting each tone as soon as its command is complete.
// Every handler starts with pos_ just past the command letter and leaves it past what it used; a
// false from any of them ends run() at once. state_, emit_ and library_ are references or pointers
// to the caller's objects, and text_ is a view, so all of them must outlive the reader.
class MusicReader {
  public:
    MusicReader(std::string_view text, float value, MusicState& state,
                const std::function<void(ToneEntry)>& emit, const MusicLibrary* library, int depth)
        : text_(text), value_(value), state_(state), emit_(emit), library_(library), depth_(depth) {
    }

    bool run() {
        while (true) {
            skipBlanks();
            if (atEnd()) return true;
            if (!command(upper(text_[pos_++]))) return false;
        }
    }

  private:
    bool atEnd() const { return pos_ >= text_.size(); }
    void skipBlanks() {
        while (!atEnd() && (text_[pos_] == ' ' || text_[pos_] == ';')) ++pos_;
    }
    // The next character that is not a blank, upper-cased; '\0' at the end.
    char peek() {
        // Moves pos_ itself past the blanks, so a ++pos_ after peek() consumes exactly the
        // character it returned. It also means blanks and semicolons may stand inside a number:
        // "L1 6" reads as L16.
        skipBlanks();
        return atEnd() ? '\0' : upper(text_[pos_]);
    }

    // An optional number: digits, or "=" for the value given with the text,
    // either optionally signed.
    Number number() {
        Number result;
        long sign = 1;
        char c = peek();
        bool signed_ = false;
        if (c == '+' || c == '-') {
            sign = c == '-' ? -1 : 1;
            signed_ = true;
            ++pos_;
            c = peek();
        }
        if (c == '=') {
            ++pos_;
            // The test below is written as a negation so that a NaN, for which every comparison is
            // false, is refused too.
            const double rounded = std::round(double(value_));
            // Anything this large is out of every command's range.
            if (!(std::fabs(rounded) <= 1e6)) return {Number::invalid, 0};
            return {Number::valid, sign * long(rounded)};
        }
        if (!isDigit(c)) return {signed_ ? Number::invalid : Number::absent, 0};
        int digits = 0;
        long value = 0;
        // "L00016" reads as 16 because the fifth digit ends the text, while "L00016C" is refused.
        // The value therefore stays below 100,000 and cannot overflow.
        while (isDigit(c)) {
            // A fifth digit passes only as the very last character of the text.
            if (digits == maxDigits && pos_ + 1 != text_.size()) return {Number::invalid, 0};
            value = value * 10 + (c - '0');
            ++digits;
            ++pos_;
            c = peek();
        }
        result.kind = Number::valid;
        result.value = sign * value;
        return result;
    }

    // A number that must be there and lie in [low, high].
    bool required(long low, long high, long& out) {
        const Number n = number();
        if (n.kind != Number::valid || n.value < low || n.value > high) return false;
        out = n.value;
        return true;
    }

    int dots() {
        int count = 0;
        while (peek() == '.') {
            ++pos_;
            ++count;
        }
        return count;
    }

    std::uint64_t duration(long length, int dotCount) const {
        // At tempo 120 a quarter note is 139776 / 480 = 291 units, the fraction dropped. Each dot
        // multiplies the result so far by 3/2, so one dot gives 436 and two give 654. T and L keep
        // tempo and length above zero, which the division relies on.
        std::uint64_t d = wholeNoteUnitsAtTempo1 / std::uint64_t(state_.tempo * length);
        // Past this every entry is clamped to the longest anyway.
        constexpr std::uint64_t cap = std::uint64_t(1) << 32;
        for (int i = 0; i < dotCount && d < cap; ++i) d = d * 3 / 2;
        return d;
    }

    void emit(int frequency, std::uint64_t units) {
        if (units == 0) return;
        emit_(ToneEntry{frequency, std::uint32_t(std::min<std::uint64_t>(units, maxUnits))});
    }

    void rest(std::uint64_t d) { emit(0, d); }

    void note(int octave, int semitone, std::uint64_t d) {
        const int frequency = noteFrequency(octave, semitone);
        // The sounding part and the silence after it share the note's time. For 291 units, normal
        // gives 254 and 36, staccato 218 and 72, and legato all 291 with no gap. Both parts round
        // down, so their sum can fall a unit short of d. emit() clamps each part on its own.
        switch (state_.articulation) {
        case Articulation::legato:
            emit(frequency, d);
            break;
        case Articulation::normal:
            emit(frequency, std::max<std::uint64_t>(1, 7 * d / 8));
            emit(0, d / 8);
            break;
        case Articulation::staccato:
            emit(frequency, std::max<std::uint64_t>(1, 3 * d / 4));
            emit(0, d / 4);
            break;
        }
    }

    bool letterNote(char letter) {
        int semitone = letterSemitone[std::size_t(letter - 'A')];
        const char accidental = peek();
        if (accidental == '#' || accidental == '+') {
            // Refusing these keeps semitone within 0 to 11. B sharp would otherwise be 12, for
            // which noteFrequency returns 0, and the note would turn into silence.
            if (letter == 'B' || letter == 'E') return false;
            ++semitone;
            ++pos_;
        } else if (accidental == '-') {
            if (letter == 'C' || letter == 'F') return false;
            --semitone;
            ++pos_;
        }
        const Number n = number();
        long length = state_.length;
        if (n.kind == Number::invalid ||
            (n.kind == Number::valid && (n.value < 0 || n.value > shortestLength)))
            return false;
        // The length holds for this note alone and leaves state_.length as it is; an explicit 0
        // means the current length, like no number at all.
        if (n.kind == Number::valid && n.value != 0) length = n.value;
        note(state_.octave, semitone, duration(length, dots()));
        return true;
    }

    bool play() {
        std::string name;
        // The name keeps its case but loses its blanks, so "Xmy tune;" looks up "mytune". The
        // closing ';' is required: a name that runs to the end of the text is refused.
        while (!atEnd() && text_[pos_] != ';') {
            if (text_[pos_] != ' ') name += text_[pos_];
            ++pos_;
        }
        if (atEnd() || name.empty() || !library_ || depth_ >= maxNesting) return false;
        ++pos_; // the ';'
        const auto found = library_->find(name);
        if (found == library_->end()) return false;
        // The nested reader shares state_, so an octave or tempo set inside the named text still
        // holds after it. A refusal inside also ends the outer text.
        return MusicReader(found->second, value_, state_, emit_, library_, depth_ + 1).run();
    }

    bool command(char c) {
        long n = 0;
        switch (c) {
        case 'A':
        case 'B':
        case 'C':
        case 'D':
        case 'E':
        case 'F':
        case 'G':
            return letterNote(c);
        case 'N':
            if (!required(0, highestNoteNumber, n)) return false;
            if (n == 0)
                rest(duration(state_.length, 0));
            else
                note(int((n - 1) / semitonesPerOctave), int((n - 1) % semitonesPerOctave),
                     duration(state_.length, 0));
            return true;
        case 'O':
            if (!required(0, topOctave, n)) return false;
            state_.octave = int(n);
            return true;
        case 'L':
            if (!required(1, shortestLength, n)) return false;
            state_.length = int(n);
            return true;
        case 'T':
            if (!required(slowestTempo, fastestTempo, n)) return false;
            state_.tempo = int(n);
            return true;
        case 'P': {
            if (!required(0, shortestLength, n)) return false;
            // The dots are read even for P0, since one left behind would reach command() and be
            // refused.
            const int dotCount = dots();
            if (n != 0) rest(duration(n, dotCount));
            return true;
        }
        case 'M': {
            const char mode = peek();
            // At the end of the text peek() gives '\0' and this steps pos_ past the end, which
            // atEnd() allows for; the default case then refuses it.
            ++pos_;
            switch (mode) {
            case 'N':
                state_.articulation = Articulation::normal;
                return true;
            case 'L':
                state_.articulation = Articulation::legato;
                return true;
            case 'S':
                state_.articulation = Articulation::staccato;
                return true;
            case 'F':
                state_.background = false;
                return true;
            case 'B':
                state_.background = true;
                return true;
            default:
                return false;
            }
        }
        case 'X':
            return play();
        default:
            return false;
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    float value_;
    MusicState& state_;
    const std::function<void(ToneEntry)>& emit_;
    const MusicLibrary* library_;
    int depth_;
};

// The game goes on while the speaker plays; every wait for the speaker is a
// wait on the host's clock, which the sound side runs alongside.
void waitFor(Pc& pc, std::uint64_t pitCycles) {
    if (!pc.host) {
        // No clock to wait on: let the time pass on the speaker alone.
        pc.sound.advanceTo(pc.sound.pitNow() + std::max<std::uint64_t>(1, pitCycles));
        return;
    }
    // Rounded up so that the wait does not fall short of the tone's end, and at least one unit so
    // that the loops in addTone make progress.
    const std::uint64_t units =
        std::max<std::uint64_t>(1, (pitCycles + pitClocksPerUnit - 1) / pitClocksPerUnit);
    pc.host->waitUntil(pc.host->now() + units, false);
}

void addTone(Pc& pc, ToneEntry entry) {
    if (entry.units == 0) return;
    // The mode is looked up for each tone, so MF or MB takes effect from the next one. The
    // foreground waits before it adds, not after, so playMusic returns while its last tone is
    // still sounding.
    if (pc.music.background) {
        while (pc.sound.waiting() >= SoundQueue::maxWaiting) waitFor(pc, pc.sound.pitUntilNext());
    } else {
        while (!pc.sound.idle()) waitFor(pc, pc.sound.pitUntilIdle());
    }
    pc.sound.push(entry);
    if (pc.trace && pc.host)
        pc.trace->event(
            "tone", tickCount(pc),
            {{"f", std::int64_t(entry.frequency)}, {"units", std::int64_t(entry.units)}});
}

} // namespace

bool interpretMusic(std::string_view text, float value, MusicState& state,
                    const std::function<void(ToneEntry)>& emit, const MusicLibrary* library) {
    return MusicReader(text, value, state, emit, library, 0).run();
}

int noteFrequency(int octave, int semitone) {
    if (octave < 0 || octave > topOctave || semitone < 0 || semitone >= int(topOctaveHz.size()))
        return 0;
    // Each octave down doubles the divisor. C of octave 4 is 4186 / 4 = 1046.5, computed as (8372
    // + 4) / 8 = 1047.
    const int divisor = 1 << (topOctave - octave);
    // Nearest whole number, a half rounded up.
    return (2 * topOctaveHz[std::size_t(semitone)] + divisor) / (2 * divisor);
}

bool playMusic(Pc& pc, std::string_view text, float value) {
    // No library is passed, so "X" is refused here.
    return interpretMusic(
        text, value, pc.music, [&pc](ToneEntry entry) { addTone(pc, entry); }, nullptr);
}

bool playTone(Pc& pc, int frequency, float ticks) {
    // The frequency is checked first, so even a call with 0 ticks needs one of at least 37 to stop
    // the sound. The negated comparison refuses a NaN as well.
    if (frequency < minSoundFrequency || !(ticks >= 0) || ticks >= maxTicks) return false;
    if (ticks == 0) {
        pc.sound.stopAll();
        return true;
    }
    // At 32 units a tick, half a tick is 16 units, and anything from 2048 ticks up is cut to
    // 65,535 units.
    const double units = std::round(double(ticks) * double(unitsPerTick));
    // A tone shorter than half a unit rounds to nothing and is not queued.
    addTone(pc, ToneEntry{frequency, std::uint32_t(std::min(units, double(maxUnits)))});
    return true;
}

} // namespace glyph
