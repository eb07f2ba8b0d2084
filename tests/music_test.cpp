// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "game/actors/player.h"
#include "game/base/tunes.h"
#include "game/progression/death.h"
#include "game/progression/high_score.h"
#include "game/progression/level.h"
#include "pc/pc.h"
#include "pc/sound/music.h"

namespace glyph {
namespace {

// Checks how music text becomes speaker tones, first in the interpreter alone and then through the
// PC's speaker queue. The read helpers gather each tone or silence the interpreter emits, and the
// caller's MusicState carries octave, tempo, length and articulation from one text to the next.
// The playback tests send texts and single tones to a Pc whose fake host moves the clock only when
// the game waits, so the clock shows exactly how long a call held the game. Durations are in
// units, 32 to a timer tick, and the queue counts pitClocksPerUnit timer clocks for each.
struct Reading {
    bool accepted = false;
    std::vector<ToneEntry> entries;
    std::uint32_t units() const {
        return std::accumulate(entries.begin(), entries.end(), 0u,
                               [](std::uint32_t sum, const ToneEntry& e) { return sum + e.units; });
    }
};

// The state is taken by reference so that a test can see what a text leaves behind, or feed it to
// the next text. Entries emitted before a refusal stay in the reading, so a refused text may still
// have some.
Reading read(std::string_view text, MusicState& state, float value = 0,
             const MusicLibrary* library = nullptr) {
    Reading reading;
    reading.accepted = interpretMusic(
        text, value, state, [&](ToneEntry e) { reading.entries.push_back(e); }, library);
    return reading;
}

// Starts from a default state each time, so no setting leaks from one call to the next.
Reading read(std::string_view text, float value = 0) {
    MusicState state;
    return read(text, state, value);
}

TEST(MusicTest, GameTunesHaveTheirLengthsWhateverTheTunesBeforeLeft) {
    struct Tune {
        const char* name;
        const char* text;
        std::size_t entries;
        std::uint32_t units;
    };
    const Tune tunes[] = {{"level complete", levelTune, 26, 2094},
                          {"urn", urnTune, 31, 1249},
                          {"high score", highScoreTune, 23, 1097},
                          {"death", deathTune, 17, 422}};
    // The program's start, and what each of the game's tunes leaves behind
    // (the death tune follows whatever articulation the others set).
    std::vector<std::pair<std::string, MusicState>> starts = {{"program start", MusicState{}}};
    for (const char* before : {urnTune, levelTune, highScoreTune, deathTune, rideTune}) {
        MusicState state;
        // Only the state is wanted here; the reading is dropped. The 3 stands in for a value
        // reference, which the ride tune uses to set its octave.
        read(before, state, 3);
        starts.emplace_back(std::string("after ") + before, state);
    }
    for (const Tune& tune : tunes) {
        for (const auto& [label, start] : starts) {
            // A copy, because reading the tune changes the state and the same start serves the
            // other tunes too.
            MusicState state = start;
            const Reading reading = read(tune.text, state);
            EXPECT_TRUE(reading.accepted) << tune.name;
            EXPECT_EQ(reading.entries.size(), tune.entries) << tune.name << ", " << label;
            EXPECT_EQ(reading.units(), tune.units) << tune.name << ", " << label;
        }
    }
}

TEST(MusicTest, DeathTuneOpensWithBOfOctaveOneInEitherArticulation) {
    struct Case {
        Articulation articulation;
        std::uint32_t sounding, silent;
    };
    // Both splits add up to 20 units: 18 + 2 when 7/8 of the note sounds, 15 + 5 when 3/4 does.
    // The articulation moves the gap inside a note but not the start of the next one.
    for (const Case& c : {Case{Articulation::normal, 18, 2}, Case{Articulation::staccato, 15, 5}}) {
        MusicState state;
        state.articulation = c.articulation;
        const Reading reading = read(deathTune, state);
        ASSERT_GE(reading.entries.size(), 2u);
        EXPECT_EQ(reading.entries[0], (ToneEntry{247, c.sounding}));
        EXPECT_EQ(reading.entries[1], (ToneEntry{0, c.silent}));
    }
}

TEST(MusicTest, ArticulationDotsAndRestsShapeTheDuration) {
    // Quarter notes at tempo 120: 291 units.
    struct Case {
        const char* text;
        std::vector<ToneEntry> entries;
    };
    const int c4 = noteFrequency(4, 0);
    // Sound and silence are each cut to whole units, so C gives 254 + 36 = 290, one less than the
    // 291 of the legato note. Each dot makes the note half as long again: 291, 436, 654. A note
    // length of 0 means the current length (C0 after L8 is 145), while P0 adds nothing, dots or
    // not. N0 is a rest of the current length, and N1 to N84 count semitones from octave 0, so N37
    // is the C of octave 3.
    const Case cases[] = {
        {"C", {{c4, 254}, {0, 36}}},
        {"MSC", {{c4, 218}, {0, 72}}},
        {"MLC", {{c4, 291}}},
        {"MLC.", {{c4, 436}}},
        {"MLC . .", {{c4, 654}}},
        {"MLC8", {{c4, 145}}},
        {"ML L8 C0", {{c4, 145}}},
        {"P4", {{0, 291}}},
        {"P4..", {{0, 654}}},
        {"P0..", {}},
        {"P-0", {}},
        {"N0", {{0, 291}}},
        {"MLN1", {{65, 291}}},
        {"MLN37", {{523, 291}}},
        {"MLN84", {{7902, 291}}},
        // Long dotted notes are clamped to the longest entry a queue takes.
        {"ML T32 C1.......", {{c4, 65535}}},
        {"T32 C1...............................................", {{c4, 65535}, {0, 65535}}},
    };
    for (const Case& c : cases) {
        const Reading reading = read(c.text);
        EXPECT_TRUE(reading.accepted) << c.text;
        EXPECT_EQ(reading.entries, c.entries) << c.text;
    }
}

// Going down an octave halves the pitch and the result is rounded to whole hertz: C is 1046.5 in
// octave 4, giving 1047, and 261.6 in octave 2, giving 262. Octaves end at 6 and semitones at 11;
// beyond either the answer is 0.
TEST(MusicTest, NoteFrequenciesHalveFromTheTopOctave) {
    struct Case {
        int octave, semitone, hz;
    };
    const Case cases[] = {
        {0, 0, 65},   {2, 0, 262},   {1, 11, 247}, {4, 0, 1047}, // 1046.5 rounds up
        {5, 9, 3520}, {6, 11, 7902}, {3, 9, 880},  {0, 1, 69}};
    for (const Case& c : cases)
        EXPECT_EQ(noteFrequency(c.octave, c.semitone), c.hz) << c.octave << " " << c.semitone;
    EXPECT_EQ(noteFrequency(7, 0), 0);
    EXPECT_EQ(noteFrequency(0, 12), 0);
}

TEST(MusicTest, SharpsAndFlatsNameTheNeighbouringSemitone) {
    const char* sameNotes[][2] = {{"D-", "C#"}, {"E-", "D+"}, {"G-", "F#"}, {"A-", "G#"},
                                  {"B-", "A#"}, {"c#", "C+"}, {"F#", "G-"}};
    for (const auto& pair : sameNotes) {
        const Reading a = read(pair[0]), b = read(pair[1]);
        ASSERT_EQ(a.entries.size(), 2u) << pair[0];
        EXPECT_EQ(a.entries, b.entries) << pair[0] << " " << pair[1];
    }
    // The pairs above only show that two spellings agree; this ties one of them to its actual
    // pitch.
    EXPECT_EQ(read("D-").entries[0].frequency, noteFrequency(4, 1));
}

TEST(MusicTest, ValueReferenceRoundsHalvesAwayFromZero) {
    struct Case {
        float value;
        bool accepted;
        int octave;
    };
    // 2.5 gives 3, where rounding halves to even would give 2. 6.5 becomes 7 and -0.5 becomes -1,
    // both outside octaves 0 to 6, so they are refused and the default octave 4 stays. -0.4 rounds
    // to 0 and is accepted.
    const Case cases[] = {{2.5f, true, 3},  {1.25f, true, 1},  {-0.4f, true, 0},
                          {6.5f, false, 4}, {-0.5f, false, 4}, {1e30f, false, 4}};
    for (const Case& c : cases) {
        MusicState state;
        EXPECT_EQ(read("O=", state, c.value).accepted, c.accepted) << c.value;
        EXPECT_EQ(state.octave, c.octave) << c.value;
    }
    // The carpet ride sets its octave this way and goes straight on with notes.
    const Reading ride = read(rideTune, 2);
    ASSERT_TRUE(ride.accepted);
    EXPECT_EQ(ride.entries.front().frequency, noteFrequency(2, 7));
}

TEST(MusicTest, CaseSpacesAndSemicolonsDoNotMatter) {
    struct Case {
        const char* text;
        int length, tempo, octave;
    };
    // Spaces and semicolons are skipped even between the digits of a number, so "L 1;6" is 16.
    // Leading zeros count as digits, which is why L0016 fits in four.
    const Case cases[] = {
        {"l8", 8, 120, 4},      {"L8", 8, 120, 4},         {"L1 6", 16, 120, 4},
        {"L 1;6", 16, 120, 4},  {"t 2 0 0 o2", 4, 200, 2}, {"L0016", 16, 120, 4},
        {"L00016", 16, 120, 4}, // a fifth digit as the text's last character
    };
    for (const Case& c : cases) {
        MusicState state;
        EXPECT_TRUE(read(c.text, state).accepted) << c.text;
        EXPECT_EQ(state.length, c.length) << c.text;
        EXPECT_EQ(state.tempo, c.tempo) << c.text;
        EXPECT_EQ(state.octave, c.octave) << c.text;
    }
    MusicState state;
    EXPECT_TRUE(read("mb ms", state).accepted);
    EXPECT_TRUE(state.background);
    EXPECT_EQ(state.articulation, Articulation::staccato);
    // Goes on with the state the line above left, so that both settings have something to undo.
    EXPECT_TRUE(read("ml mf", state).accepted);
    EXPECT_FALSE(state.background);
    EXPECT_EQ(state.articulation, Articulation::legato);
    EXPECT_EQ(read("c d e").entries, read("C;D;E").entries);
}

TEST(MusicTest, RefusedTextsStopWithoutChangingTheRefusedSetting) {
    // Most of these lie just outside a range: tempo 32 to 255, octave 0 to 6, length 1 to 64, note
    // number up to 84. Sharps and flats are refused where no black key lies, as in E# or F-.
    // L00016C fails because a fifth digit passes only at the very end of the text, and its C is
    // not played.
    const char* refused[] = {
        "T20", "T31", "T256", "O7",  "O-1",  "O",       "O+",      "L0",     "L65", "L",  "P65",
        "P",   "N85", "N",    "C65", "D#-1", "B#",      "C-",      "E#",     "F-",  "b+", "e+",
        "Z",   "MX",  "M",    ".",   "1",    "L00016C", "L000016", "Xtune;", "C=",
    };
    for (const char* text : refused) {
        MusicState state;
        const Reading reading = read(text, state, 100);
        EXPECT_FALSE(reading.accepted) << text;
        EXPECT_TRUE(reading.entries.empty()) << text;
        EXPECT_EQ(state.tempo, 120) << text;
        EXPECT_EQ(state.octave, 4) << text;
        EXPECT_EQ(state.length, 4) << text;
    }
}

// Settings take effect as they are read and are not rolled back: O2 and MS hold after T20 is
// refused, and only the tempo keeps its old value.
TEST(MusicTest, RefusalKeepsWhatCameBefore) {
    MusicState state;
    const Reading reading = read("MS O2 C T20 D", state);
    EXPECT_FALSE(reading.accepted);
    ASSERT_EQ(reading.entries.size(), 2u); // C and its silence; D is never read
    EXPECT_EQ(reading.entries[0].frequency, noteFrequency(2, 0));
    EXPECT_EQ(state.octave, 2);
    EXPECT_EQ(state.articulation, Articulation::staccato);
    EXPECT_EQ(state.tempo, 120);
}

TEST(MusicTest, XPlaysANamedTextInPlace) {
    // "two" plays C in octave 4, raises the octave through "up" and plays C again, now in octave
    // 5. With D after it that makes three notes of two entries each.
    const MusicLibrary library = {
        {"up", "O5"}, {"two", "CXup;C"}, {"loop", "MLCXloop;"}, {"bad", "C T20"}};
    MusicState state;
    Reading reading = read("Xtwo;D", state, 0, &library);
    EXPECT_TRUE(reading.accepted);
    ASSERT_EQ(reading.entries.size(), 6u);
    EXPECT_EQ(reading.entries[0].frequency, noteFrequency(4, 0));
    EXPECT_EQ(reading.entries[2].frequency, noteFrequency(5, 0)); // the nested text's octave stays
    EXPECT_EQ(reading.entries[4].frequency, noteFrequency(5, 2));

    // A refusal inside stops the whole text.
    state = MusicState{};
    reading = read("Xbad;D", state, 0, &library);
    EXPECT_FALSE(reading.accepted);
    EXPECT_EQ(reading.entries.size(), 2u);

    // A text that plays itself is stopped after 16 levels.
    state = MusicState{};
    // Legato gives one entry for each note, so the number of entries is the number of levels that
    // were played.
    reading = read("Xloop;", state, 0, &library);
    EXPECT_FALSE(reading.accepted);
    EXPECT_EQ(reading.entries.size(), 16u);

    // An unknown name, a name without its closing semicolon and an empty name.
    for (const char* text : {"Xnone;", "Xup", "X;"}) {
        state = MusicState{};
        EXPECT_FALSE(read(text, state, 0, &library).accepted) << text;
    }
}

// A clock that stands still until the game waits, and then moves the speaker
// queue along with it, as the headless runner does.
struct FakeHost : Host {
    explicit FakeHost(Pc& machine) : pc(machine) {}
    std::uint64_t now() override { return clock; }
    void waitUntil(std::uint64_t deadline, bool) override {
        ++waits;
        // A deadline already past must not turn the clock back.
        clock = std::max(clock, deadline);
        pc.sound.advanceTo(clock * pitClocksPerUnit);
    }
    Pc& pc;
    // In units, hence the factor when it is passed on to the queue.
    std::uint64_t clock = 0;
    // Counts calls, so 0 proves that the game was not held at all.
    int waits = 0;
};

class MusicPlaybackTest : public testing::Test {
  protected:
    MusicPlaybackTest() { pc->host = &host; }
    // What sounds from now until the queue is empty.
    std::vector<ToneSegment> drain() {
        std::vector<ToneSegment> played;
        // advanceTo takes a point in time, not a span, so the time left is added to the present.
        pc->sound.advanceTo(pc->sound.pitNow() + pc->sound.pitUntilIdle(), &played);
        return played;
    }

    // Has to be declared before host, whose initialiser dereferences it.
    std::unique_ptr<Pc> pc = std::make_unique<Pc>();
    FakeHost host{*pc};
};

TEST_F(MusicPlaybackTest, ForegroundWaitsForTheQueueToDrain) {
    ASSERT_FALSE(pc->music.background);
    EXPECT_TRUE(playTone(*pc, 40, 0.5f));
    EXPECT_EQ(host.clock, 0u);
    // A foreground call returns when its own tone starts, not when it ends. The first click found
    // the speaker free and took no time; this one waits out the 16 units (half a tick) of the
    // first.
    EXPECT_TRUE(playTone(*pc, 60, 0.5f));
    EXPECT_EQ(host.clock, 16u); // the first click had to end
    EXPECT_EQ(pc->sound.waiting(), 0u);
    EXPECT_EQ(pc->sound.pitUntilNext(), 16 * pitClocksPerUnit);
}

TEST_F(MusicPlaybackTest, WithoutAHostTheQueueRunsOnByItself) {
    pc->host = nullptr;
    EXPECT_TRUE(playMusic(*pc, "MF T120 L4 C D"));
    // Even without a host the call stops at the start of the last entry, leaving D's 36 units of
    // silence to run.
    EXPECT_EQ(pc->sound.pitNow(), (254 + 36 + 254) * pitClocksPerUnit); // D's silence has begun
}

TEST_F(MusicPlaybackTest, ForegroundTuneHoldsTheGameUntilItsLastToneStarts) {
    EXPECT_TRUE(playMusic(*pc, urnTune));
    EXPECT_EQ(host.clock, 1249u - 19u); // the last entry, E's silence, has just begun
    EXPECT_EQ(pc->sound.waiting(), 0u);
    EXPECT_EQ(pc->sound.pitUntilIdle(), 19 * pitClocksPerUnit);
    // The clicks after it are foreground too.
    EXPECT_TRUE(playTone(*pc, 40, 0.5f));
    // The click has to wait for the 19 units of silence still sounding: 1230 + 19 = 1249.
    EXPECT_EQ(host.clock, 1249u);
}

TEST_F(MusicPlaybackTest, BackgroundGoesOnAtOnceAndTonesFollowTheTune) {
    EXPECT_TRUE(playMusic(*pc, deathTune));
    EXPECT_TRUE(pc->music.background);
    EXPECT_TRUE(playTone(*pc, 60, 0.5f));
    EXPECT_EQ(host.waits, 0);
    // The tune has 17 entries. One sounds at once and 16 wait, and the click makes 17.
    EXPECT_EQ(pc->sound.waiting(), 17u); // all but the first tone of the tune, and the click
    const std::vector<ToneSegment> played = drain();
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.back().frequency, 60);
    EXPECT_EQ(played.back().fromPit, 422 * pitClocksPerUnit);
}

TEST_F(MusicPlaybackTest, BackgroundWaitsOnlyForRoom) {
    pc->music.background = true;
    // One tone sounds and the rest fill the waiting places, so nothing has to wait yet. The next
    // tone finds no room until the first has ended, 16 units on.
    for (std::size_t i = 0; i < 1 + SoundQueue::maxWaiting; ++i) playTone(*pc, 100, 0.5f);
    EXPECT_EQ(host.waits, 0);
    playTone(*pc, 200, 0.5f);
    EXPECT_EQ(host.clock, 16u);
    EXPECT_EQ(pc->sound.waiting(), SoundQueue::maxWaiting);
}

TEST_F(MusicPlaybackTest, ToneDurationsRoundToUnits) {
    struct Case {
        int frequency;
        float ticks;
        bool accepted;
        std::uint64_t units; // 0: nothing queued
    };
    // Ticks times 32, rounded, and held to 65535 units: 0.015625 gives 0.5 and so 1, 0.046875
    // gives 1.5 and so 2. 0.01 gives 0.32 and so 0, which is accepted though nothing is queued.
    // Frequencies start at 37, and ticks must be at least 0 and below 65536.
    const Case cases[] = {
        {40, 0.5f, true, 16},        {37, 1, true, 32},
        {36, 1, false, 0},           {0, 1, false, 0},
        {40, 65536, false, 0},       {40, -1, false, 0},
        {40, 65535.5f, true, 65535}, {40, 0.015625f, true, 1}, // half a unit rounds up
        {40, 0.046875f, true, 2},    {40, 0.01f, true, 0},     // too short to sound
    };
    // In the foreground a wait could move the clock and use up part of the duration measured
    // below.
    pc->music.background = true;
    for (const Case& c : cases) {
        // Empties the queue so that the time until idle is that of this case's tone alone.
        pc->sound.stopAll();
        EXPECT_EQ(playTone(*pc, c.frequency, c.ticks), c.accepted) << c.frequency << " " << c.ticks;
        EXPECT_EQ(pc->sound.pitUntilIdle(), c.units * pitClocksPerUnit)
            << c.frequency << " " << c.ticks;
    }
}

TEST_F(MusicPlaybackTest, TicksZeroSilencesAtOnce) {
    playMusic(*pc, levelTune);
    ASSERT_FALSE(pc->sound.idle());
    // A duration of 0 is a command to stop: it drops the playing tune and what is queued behind
    // it, instead of lining up after them.
    EXPECT_TRUE(playTone(*pc, 40, 0));
    EXPECT_TRUE(pc->sound.idle());
    EXPECT_EQ(host.waits, 0);
}

TEST_F(MusicPlaybackTest, EveryQueuedToneIsTraced) {
    std::ostringstream out;
    Trace trace(out);
    pc->trace = &trace;
    // 64 units are tick 2. MB keeps the clock there, so all three entries carry t 2 although they
    // sound one after another: the trace gives the time of queueing. Silences are traced too, with
    // frequency 0.
    host.clock = 64;
    playMusic(*pc, "MB T120 MS L4 C");
    playTone(*pc, 40, 0.5f);
    EXPECT_EQ(out.str(), "{\"ev\":\"tone\",\"t\":2,\"f\":1047,\"units\":218}\n"
                         "{\"ev\":\"tone\",\"t\":2,\"f\":0,\"units\":72}\n"
                         "{\"ev\":\"tone\",\"t\":2,\"f\":40,\"units\":16}\n");
}

} // namespace
} // namespace glyph
