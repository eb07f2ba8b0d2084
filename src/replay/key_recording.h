// SPDX-License-Identifier: MIT
// The key recording file: what every keyboard read of a game returned, so that
// the game can be played again exactly (its chance is fixed by its seeds and its
// pace by its passes; only the keys come from outside).
//
// Layout (numbers are unsigned LEB128 unless said otherwise):
//   "GLYPHKEY" format-byte             3
//   rules-version                      the rules the game was played under
//   version-length-byte version-text   the program that made the recording
//   skill-answer-byte                  the skill given on the command line, 0: asked
//   start-record                       4 bytes, little-endian: the record SCORE.DAT
//                                      held as the session began (IEEE single), 0: none
//   records...
//   'z' skill-byte end-time exit-status read-count crc32 (4 bytes, little-endian)
// Records:
//   'e' count          that many polls in a row that found no key
//   'p' key            a poll that took a key
//   'w' delta key      a key wait; it returned `delta` units after the previous timed record
//   'l' delta key      a key of the line editor, timed the same way
//   's' delta          Ctrl-Break silenced the speaker during the wait that ended
//                      at that time (timed the same way): no read shows it, yet
//                      a foreground tune waits for the speaker
// A key is its length byte (1 or 2) and its codes. The check sum covers every
// byte before it. A file without the end record is one whose program
// stopped without closing it; it is read as far as it goes.
// The format byte is 3. Format 2 is format 3 without the start record;
// format 1, the files of 1.0.0, is format 2 without the rules version (it is
// read as rules version 1). Both are read; a header without a start record
// is written as format 2.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host.h"
#include "pc/keys/input.h"

namespace glyph {

// What a read returned: nothing, one code, or 0 and a scan code, kept inside
// the record (a long game has millions of records). A longer text keeps its
// first two codes and reads as no valid key.
class RecordedKey {
  public:
    RecordedKey() = default;
    RecordedKey(std::string_view key)
        : length_(std::uint8_t(std::min<std::size_t>(key.size(), tooLong))) {
        for (std::size_t i = 0; i < key.size() && i < 2; ++i) codes_[i] = key[i];
    }
    RecordedKey(const char* key) : RecordedKey(std::string_view(key)) {}
    RecordedKey(const std::string& key) : RecordedKey(std::string_view(key)) {}

    bool empty() const { return length_ == 0; }
    std::size_t size() const { return length_; }
    char operator[](std::size_t i) const { return codes_[i]; }
    operator std::string() const { return std::string(codes_, std::min<std::size_t>(length_, 2)); }
    bool operator==(const RecordedKey&) const = default;

  private:
    static constexpr std::size_t tooLong = 3;
    char codes_[2] = {0, 0};
    std::uint8_t length_ = 0;
};

struct KeyRecord {
    KeyOp op = KeyOp::poll;
    RecordedKey key;         // what the read returned; empty for polls that found none
    std::uint64_t time = 0;  // key waits and line keys: the clock (units) when the read returned
    std::uint64_t count = 1; // polls without a key: how many in a row

    bool operator==(const KeyRecord&) const = default;
};
// A 16 MB recording holds up to 8 million records.
static_assert(sizeof(KeyRecord) <= 24, "a record stays small");

struct RecordingHeader {
    std::string programVersion;     // for people: replays go by the rules version
    int skillAnswer = 0;            // 1-3 when the skill was given on the command line
    std::uint32_t rulesVersion = 0; // of the game that made it (game/base/rules_version.h)
    // SCORE.DAT's record as the session began, which decides where a game
    // over asks for a name; none in files of format 1 and 2.
    std::optional<float> startRecord = std::nullopt;
};

// The speaker silenced by Ctrl-Break during a wait of the game, after
// `afterReads` reads; `time` is the deadline of that wait (for a key wait, the
// time it returned). The game sees the silence only once the wait is over.
struct Silence {
    std::uint64_t afterReads = 0;
    std::uint64_t time = 0;
    bool operator==(const Silence&) const = default;
};

struct RecordingEnd {
    int skill = 0;          // the skill the game was played at; 0 when it was never chosen
    std::uint64_t time = 0; // when the program ended, in units
    int exitStatus = 0;
};

struct Recording {
    RecordingHeader header;
    std::vector<KeyRecord> records;
    std::vector<Silence> silences;   // in order, each between two records
    std::optional<RecordingEnd> end; // missing when the program stopped without closing the file
};

// Limits that keep every number of a file sensible; anything beyond is damage.
constexpr std::size_t maxVersionLength = 64;
constexpr std::uint32_t maxRulesVersion = 0xFFFFFFFFu;
constexpr std::uint64_t maxRecordedTime = maxClockUnits; // units: about 15 years
constexpr std::uint64_t maxEmptyPolls = std::uint64_t(1) << 40;
constexpr int maxExitStatus = 255;
constexpr int maxSkill = 3;

// Makes the bytes of a recording as the game goes: the header first, then each
// record as it is added, then the end. take() hands over what was made since
// the last take, so that a writer can put it in the file at once.
class RecordingEncoder {
  public:
    explicit RecordingEncoder(const RecordingHeader& header);

    // Keys are one code, or 0 and a scan code; times never go back; an
    // empty-poll record counts at least one poll.
    void add(const KeyRecord& record);
    void addSilence(std::uint64_t time); // after the records added so far
    void finish(const RecordingEnd& end);
    std::vector<std::uint8_t> take();

  private:
    void put(std::uint8_t byte);
    void putNumber(std::uint64_t value);
    void putKey(const std::string& key);
    void putTime(std::uint64_t time);

    std::vector<std::uint8_t> pending_;
    std::uint32_t crc_;
    std::uint64_t lastTime_ = 0;
    std::uint64_t reads_ = 0;
};

std::vector<std::uint8_t> encodeRecording(const Recording& recording);

// Reads a whole file; a file cut short or damaged gives no recording and a
// one-line reason. Whatever rules it was made under, it is read.
struct ParsedRecording {
    std::optional<Recording> recording;
    std::string error;
};
// A file that ends inside a record (its program's disk filled up, or the file
// was cut) is damaged; or, for a replay, a file that holds the records before
// the cut and was never closed. A cut in the header is damage either way.
enum class CutRecord { refuse, endBefore };
ParsedRecording parseRecording(std::span<const std::uint8_t> bytes,
                               CutRecord cut = CutRecord::refuse);

// A file checked whole in one pass that keeps no records: a replay decodes
// them from its bytes as the game reads them, so that it takes no more memory
// for a ten-hour game than for a short one.
struct RecordingFile {
    RecordingHeader header;
    std::optional<RecordingEnd> end; // missing when the program stopped without closing the file
    std::uint64_t reads = 0;         // the reads its records answer
    std::vector<std::uint8_t> bytes;
    std::size_t recordsAt = 0;  // the first record
    std::size_t recordsEnd = 0; // the end record, or the cut
};
struct CheckedRecording {
    std::optional<RecordingFile> recording;
    std::string error;
};
CheckedRecording checkRecording(std::vector<std::uint8_t> bytes, CutRecord cut = CutRecord::refuse);
// The same records as a checked file (they must be ones the encoder takes).
RecordingFile recordingFile(const Recording& recording);

// Decodes the records of a checked file one at a time, in order.
class RecordCursor {
  public:
    explicit RecordCursor(const RecordingFile& file);
    // The next record, skipping silences; none after the last.
    std::optional<KeyRecord> nextRecord();
    // The next silence, skipping records; none after the last.
    std::optional<Silence> nextSilence();

  private:
    enum class Step { record, silence, end };
    Step step(KeyRecord& record, Silence& silence);

    std::span<const std::uint8_t> bytes_; // up to the end record or the cut
    std::size_t pos_;
    std::uint64_t lastTime_ = 0;
    std::uint64_t reads_ = 0;
};

// Why a program under `rules` cannot replay a recording with this header, in
// one line naming both sides' program and rules versions; empty when it can
// (same rules, whatever the program versions).
std::string replayRefusal(const RecordingHeader& made, std::uint32_t rules,
                          const std::string& programVersion);

// The number of reads a record answers.
inline std::uint64_t readsOf(const KeyRecord& record) {
    return record.op == KeyOp::poll && record.key.empty() ? record.count : 1;
}

} // namespace glyph
