// The PC the game was written for: screen, keyboard, speaker, clock and
// random numbers, behind one record that the game is handed by reference.
// Nothing here knows the operating system; waits go through the Host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/key_recording.h"
#include "platform/keyboard.h"
#include "platform/music.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/sound_queue.h"
#include "platform/trace.h"

namespace glyph {

// Every keyboard read of the game passes through here, so that a recording
// can log its answer or a replay supply it.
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

struct Platform {
    Screen screen;
    Keyboard keyboard;
    SoundQueue sound;
    MusicState music;
    RandomState random;
    Host* host = nullptr;
    Trace* trace = nullptr;
    KeySource* keyObserver = nullptr; // a test's observer, the recording or the replay

    std::uint64_t now() const { return host->now(); }
    std::uint64_t traceTick() const { return host->now() / unitsPerTick; }
};

// The clock tick count: about 18.2 ticks a second, read as one value. It never
// goes back (the PC's count restarts at midnight; ours does not).
std::uint32_t tickCount(Platform& pc);
// Returns at the first moment the tick count is at least `tick`.
void waitForTick(Platform& pc, std::uint32_t tick);

// Keyboard reads.
std::string waitKey(Platform& pc); // one character, no echo; an extended key gives "\0" alone
std::string pollKey(Platform& pc); // "", one character, or "\0" and the scan code
void discardTypeAhead(Platform& pc);
// Prints the prompt, then reads one edited line with echo (at most 255
// characters). Ctrl-C or Ctrl-Break ends the program (throws ProgramExit).
std::string readLine(Platform& pc, std::string_view prompt);

} // namespace glyph
