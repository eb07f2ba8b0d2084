// SPDX-License-Identifier: MIT
// --replay: answers every keyboard read of the game from a key recording, at
// the times the recorded reads returned, and ends the run where the recorded
// one ended. The game's chance and pace depend on nothing else, so the game
// plays again exactly as it was recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "pc/host.h"
#include "pc/pc.h"
#include "replay/key_recording.h"

namespace glyph {

// The game asked for something other than the recording holds: it no longer
// plays the recorded game.
struct ReplayMismatch : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Recordings are a few bytes a second; a file far larger is not one.
constexpr std::uintmax_t maxRecordingFileSize = std::uintmax_t(16) << 20;

// Reads and checks the whole file; its records are decoded as they are replayed.
CheckedRecording loadRecording(const std::filesystem::path& file);

class KeyReplayer : public KeySource {
  public:
    // Waits go through `frontEnd`; use host() as pc.host and attach this as
    // pc.keySource.
    KeyReplayer(Pc& pc, Host& frontEnd, RecordingFile recording);
    KeyReplayer(Pc& pc, Host& frontEnd, const Recording& recording)
        : KeyReplayer(pc, frontEnd, recordingFile(recording)) {}
    KeyReplayer(const KeyReplayer&) = delete; // the cursors read its own bytes
    KeyReplayer& operator=(const KeyReplayer&) = delete;

    // A read past the last recorded one ends the run: at the recorded end when
    // the file has one (a poll later than that end means the game went its
    // own way), at once with status 0 when the recording program stopped short.
    std::optional<Supplied> supply(Op op) override;
    void observe(Op, const std::string&) override {}

    // The front end's clock, but a wait past the recorded end ends the run
    // there with the recorded exit status, and the speaker is silenced where a
    // Ctrl-Break silenced it. No wait of a replay ends on a key.
    Host& host() { return clock_; }

    // The skill the recorded program was given on its command line; 0: asked.
    int skillAnswer() const { return recording_.header.skillAnswer; }

    // After the game ended by itself: empty text, or how it differs from the recording.
    std::string checkEnd(int skill) const;

  private:
    class Clock : public Host {
      public:
        Clock(KeyReplayer& replay, Host& frontEnd) : replay_(replay), frontEnd_(frontEnd) {}
        std::uint64_t now() override { return frontEnd_.now(); }
        void waitUntil(std::uint64_t deadline, bool wakeOnKey) override;
        void recordNotSaved(std::string_view reason) override { frontEnd_.recordNotSaved(reason); }
        bool waitAside(std::chrono::milliseconds wait) override {
            return frontEnd_.waitAside(wait);
        }
        void recordWaits(bool waiting) override { frontEnd_.recordWaits(waiting); }
        void recordSavedUnlocked(std::string_view reason) override {
            frontEnd_.recordSavedUnlocked(reason);
        }
        [[noreturn]] void endAt(const RecordingEnd& end);

      private:
        KeyReplayer& replay_;
        Host& frontEnd_;
    };

    std::uint64_t readsLeft() const;
    // Silences the speaker for the recorded silences due after the reads so
    // far, up to the wait that ended at `time`.
    void silenceUpTo(std::uint64_t time);

    Pc& pc_;
    RecordingFile recording_;
    Clock clock_;
    RecordCursor records_;
    RecordCursor silences_;
    std::optional<KeyRecord> next_; // the record that answers the next read; none after the last
    std::uint64_t pollsTaken_ = 0;  // polls already answered from that record
    std::uint64_t reads_ = 0;       // reads answered so far
    std::optional<Silence> nextSilence_;
    std::uint64_t waitedFor_ = noDeadline; // the deadline of the last wait since the last read
};

} // namespace glyph
