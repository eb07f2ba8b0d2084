// SPDX-License-Identifier: MIT
// --record: writes every keyboard read of the game into a key recording file
// while the game plays, so that what was played up to a crash is kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "files/safe_write.h"
#include "pc/host.h"
#include "pc/pc.h"
#include "replay/key_recording.h"

namespace glyph {

class KeyRecorder : public KeySource {
  public:
    // Creates the file; throws std::runtime_error with the reason ("Permission
    // denied") when it cannot be made. Attach it as pc.keySource, and the
    // clock of watch() as pc.host. The file grows under its own name as the
    // game goes; one that was there is kept aside until the recording is
    // done, and put back if it cannot be written whole (a full disk). The
    // header goes in before the first read, with the start record that
    // startRecordFrom() gives then.
    KeyRecorder(Pc& pc, const std::filesystem::path& file, const RecordingHeader& header);
    // The same into bytes the caller keeps (a recording held in memory).
    KeyRecorder(Pc& pc, std::vector<std::uint8_t>& bytes, const RecordingHeader& header);
    // What SCORE.DAT's record is once the game has read it (the session's
    // game, which reads it before any key).
    void startRecordFrom(std::function<float()> record) { startRecord_ = std::move(record); }
    // Without finish() the file keeps every read so far but no end record,
    // as if the program had stopped short.
    ~KeyRecorder() override;
    KeyRecorder(const KeyRecorder&) = delete;
    KeyRecorder& operator=(const KeyRecorder&) = delete;

    void observe(Op op, const std::string& key) override;
    // The front end's clock, watching each wait for a Ctrl-Break that silences
    // the speaker.
    Host& watch(Host& frontEnd) {
        clock_.frontEnd = &frontEnd;
        return clock_;
    }
    // The end record, once the program has ended: the skill played, the time
    // and the exit status. False when some of the file could not be written.
    bool finish(const RecordingEnd& end);
    // Puts every read so far into the output, the run of empty polls under
    // way included (it goes on as a run of its own).
    void flush();
    // Why the file could not be written whole ("No space left on device").
    const std::string& error() const { return error_; }

  private:
    class Clock : public Host {
      public:
        explicit Clock(KeyRecorder& recorder) : recorder_(recorder) {}
        std::uint64_t now() override { return frontEnd->now(); }
        void waitUntil(std::uint64_t deadline, bool wakeOnKey) override;
        void recordNotSaved(std::string_view reason) override { frontEnd->recordNotSaved(reason); }
        bool waitAside(std::chrono::milliseconds wait) override {
            return frontEnd->waitAside(wait);
        }
        void recordWaits(bool waiting) override { frontEnd->recordWaits(waiting); }
        void recordSavedUnlocked(std::string_view reason) override {
            frontEnd->recordSavedUnlocked(reason);
        }
        Host* frontEnd = nullptr;

      private:
        KeyRecorder& recorder_;
    };

    void silenced(std::uint64_t time);
    void writeEmptyPolls();
    void write();
    void fail(const std::string& reason);

    RecordingEncoder& encoder();

    Pc& pc_;
    Clock clock_;
    std::optional<SafeWrite> file_;
    std::vector<std::uint8_t>* memory_ = nullptr; // instead of the file
    RecordingHeader header_;
    std::function<float()> startRecord_;
    std::optional<RecordingEncoder> encoder_; // made with the header, at the first read
    std::uint64_t emptyPolls_ = 0;            // the run of empty polls not written yet
    std::uint64_t emptyPollsSince_ = 0;       // the clock when that run began
    bool finished_ = false;
    bool failed_ = false;
    std::string error_;
};

} // namespace glyph
