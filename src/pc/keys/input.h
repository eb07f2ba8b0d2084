// SPDX-License-Identifier: MIT
// The keyboard as the game and the front ends reach it: a front end presses
// keys into the type-ahead, the game reads them. Every read passes through
// one place, so that a recording can log its answer or a replay supply it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glyph {

struct Pc;

// The three kinds of keyboard read.
enum class KeyOp : std::uint8_t { poll, wait, line };

// The hook every read goes through: a test's observer, the recording or the replay.
class KeySource {
  public:
    virtual ~KeySource() = default;
    using Op = KeyOp;

    // What a replay hands a read instead of the keyboard: the key (empty text
    // for an empty poll) and the clock time the read returns at (polls return
    // at once).
    struct Supplied {
        std::string key;
        std::uint64_t time = 0;
    };
    // Asked before each read; nothing lets the keyboard answer.
    virtual std::optional<Supplied> supply(Op) { return std::nullopt; }

    // Called after each read with what it returned (empty text for an empty poll).
    // waitKey reports the key as taken, scan code included; the line editor
    // reports every key it reads.
    virtual void observe(Op op, const std::string& key) = 0;
};

// Front-end side: a key press into the type-ahead; false when it was full and
// the key lost. Ctrl-Break (`ctrlBreak`) silences the speaker at once, before
// any read sees the key.
bool pressKey(Pc& pc, const std::string& key, bool ctrlBreak = false);
// What Ctrl-Break does to the speaker; a replay repeats it where the recording has it.
void silenceForBreak(Pc& pc);

// Game side.
// Every keyboard read of the game, the one place where a replay answers
// instead of the keyboard and where the trace and a recording see the answer.
// A replayed key wait returns at the time the recorded one did; a replay never
// looks at the keyboard, so keys typed meanwhile do not reach the game.
std::string readKey(Pc& pc, KeyOp op);
std::string waitKey(Pc& pc); // one character, no echo; an extended key gives "\0" alone
std::string pollKey(Pc& pc); // "", one character, or "\0" and the scan code
void discardTypeAhead(Pc& pc);
// Prints the prompt, then reads one edited line with echo (at most 255
// characters). Ctrl-C or Ctrl-Break ends the program (throws ProgramExit).
std::string readLine(Pc& pc, std::string_view prompt);

} // namespace glyph
