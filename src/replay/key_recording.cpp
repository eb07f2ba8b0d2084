// SPDX-License-Identifier: MIT
#include "replay/key_recording.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace glyph {

namespace {

// The encoder below writes these marks and RecordingReader compares against them, so a change to
// one of them makes recordings that already exist unreadable.
constexpr std::string_view magic = "GLYPHKEY";
constexpr std::uint8_t formatNumber = 3;
// The files before the start record.
constexpr std::uint8_t formatWithoutStartRecord = 2;
// The files of 1.0.0: no rules version, which was 1.
constexpr std::uint8_t formatWithoutRules = 1;
constexpr std::uint32_t rulesOfFormatWithoutRules = 1;
constexpr std::size_t crcBytes = 4;
// One record adds at most maxEmptyPolls (2 to the 40th) reads. As the reader tests the total after
// every record, the sum stays far below 64 bits and cannot wrap.
constexpr std::uint64_t maxReads = std::uint64_t(1) << 56;

constexpr std::uint8_t emptyPollsTag = 'e';
constexpr std::uint8_t pollTag = 'p';
constexpr std::uint8_t waitTag = 'w';
constexpr std::uint8_t lineTag = 'l';
constexpr std::uint8_t silenceTag = 's';
constexpr std::uint8_t endTag = 'z';

// CRC-32 as zip files use it (reflected polynomial 0xEDB88320).
constexpr std::array<std::uint32_t, 256> crcTable = [] {
    // Entry n is what eight shift steps make of byte n, worked out at compile time so that adding
    // a byte costs one lookup.
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();
constexpr std::uint32_t crcStart = 0xFFFFFFFFu;

// Works on the running value, not yet inverted. Writer and reader both begin at crcStart and
// invert once at the end; a change on one side alone makes every closed file fail its check.
std::uint32_t crcAdd(std::uint32_t crc, std::uint8_t byte) {
    return crcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

// A record SCORE.DAT can hold: a score, never below 0 or past any float.
bool validStartRecord(float record) {
    return std::isfinite(record) && record >= 0;
}

// A single code may be any value, 0 included; with two codes the first must be 0. A key built from
// a longer text reports size 3 and is refused here.
bool validKey(const RecordedKey& key) {
    return key.size() == 1 || (key.size() == 2 && key[0] == '\0');
}

// A poll gets one of two tags, depending on whether it found a key. An empty key under wait or
// line keeps its own tag, so add() then refuses it as a bad key.
std::uint8_t tagOf(const KeyRecord& record) {
    switch (record.op) {
    case KeyOp::poll:
        return record.key.empty() ? emptyPollsTag : pollTag;
    case KeyOp::wait:
        return waitTag;
    case KeyOp::line:
        return lineTag;
    }
    // Reached only by a value outside the enum; the cases above all return.
    return pollTag;
}

} // namespace

// Refuses a header before any byte is made. The header bytes then wait in pending_ like those of
// the records, so the first take() begins with them.
RecordingEncoder::RecordingEncoder(const RecordingHeader& header) : crc_(crcStart) {
    if (header.programVersion.empty() || header.programVersion.size() > maxVersionLength ||
        header.skillAnswer < 0 || header.skillAnswer > maxSkill || header.rulesVersion == 0 ||
        (header.startRecord && !validStartRecord(*header.startRecord)))
        throw std::invalid_argument("bad recording header");
    for (char c : magic) put(std::uint8_t(c));
    put(header.startRecord ? formatNumber : formatWithoutStartRecord);
    putNumber(header.rulesVersion);
    put(std::uint8_t(header.programVersion.size()));
    for (char c : header.programVersion) put(std::uint8_t(c));
    put(std::uint8_t(header.skillAnswer));
    if (header.startRecord) {
        // Its bits as they lie in memory (emscripten's library has no std::bit_cast).
        std::uint32_t bits = 0;
        std::memcpy(&bits, &*header.startRecord, sizeof bits);
        // Shifting the bits out puts the low byte first whatever the machine's own byte order: 1.0
        // is 0x3F800000 and is written 00 00 80 3F.
        for (int i = 0; i < 4; ++i) put(std::uint8_t(bits >> (8 * i)));
    }
}

// Each byte of the file has to pass through here. One appended to pending_ directly would be
// missing from the check sum, and the reader would take the file for damaged.
void RecordingEncoder::put(std::uint8_t byte) {
    pending_.push_back(byte);
    crc_ = crcAdd(crc_, byte);
}

// Writes seven bits at a time, lowest first, with the top bit set while more follow. 300 becomes
// AC 02: its low seven bits are 2C, marked with 80, and 300 >> 7 leaves 2. Zero still takes one
// byte.
void RecordingEncoder::putNumber(std::uint64_t value) {
    while (value >= 0x80) {
        put(std::uint8_t(value | 0x80));
        value >>= 7;
    }
    put(std::uint8_t(value));
}

void RecordingEncoder::putKey(const std::string& key) {
    put(std::uint8_t(key.size()));
    for (char c : key) put(std::uint8_t(c));
}

// The tag decides which fields are written: a run of empty polls gives only its count, a poll with
// a key only the key. The time of a poll and the count of any other record are dropped without
// notice.
void RecordingEncoder::add(const KeyRecord& record) {
    const std::uint8_t tag = tagOf(record);
    if (tag == emptyPollsTag) {
        if (record.count == 0 || record.count > maxEmptyPolls)
            throw std::invalid_argument("bad count of empty polls");
    } else if (!validKey(record.key)) {
        throw std::invalid_argument("bad key");
    }
    put(tag);
    if (tag == emptyPollsTag) {
        putNumber(record.count);
    } else if (tag == pollTag) {
        putKey(record.key);
    } else {
        putTime(record.time);
        putKey(record.key);
    }
    // Kept for the end record, where the reader compares it with its own tally. A run of 500 empty
    // polls adds 500.
    reads_ += readsOf(record);
}

// Leaves reads_ alone. The number of reads before a silence is not stored; the reader gets it from
// where the silence stands among the records.
void RecordingEncoder::addSilence(std::uint64_t time) {
    put(silenceTag);
    putTime(time);
}

// Times 100, 100 and 350 are written as 100, 0 and 250, the first counted from 0. The check comes
// before the subtraction, which would wrap to a huge number if time went back.
void RecordingEncoder::putTime(std::uint64_t time) {
    if (time < lastTime_ || time > maxRecordedTime) throw std::invalid_argument("bad time");
    putNumber(time - lastTime_);
    lastTime_ = time;
}

void RecordingEncoder::finish(const RecordingEnd& end) {
    if (end.skill < 0 || end.skill > maxSkill || end.exitStatus < 0 ||
        end.exitStatus > maxExitStatus || end.time < lastTime_ || end.time > maxRecordedTime)
        throw std::invalid_argument("bad recording end");
    put(endTag);
    put(std::uint8_t(end.skill));
    // Unlike the times in the records, this one is absolute and not a difference from lastTime_.
    putNumber(end.time);
    putNumber(std::uint64_t(end.exitStatus));
    putNumber(reads_);
    // Copied before the loop, because put() goes on changing crc_ while the sum itself is written.
    const std::uint32_t crc = ~crc_;
    for (std::size_t i = 0; i < crcBytes; ++i) put(std::uint8_t(crc >> (8 * i)));
}

// Only the waiting bytes are given up. The check sum, last time and read count carry on, so the
// pieces of successive calls, joined in order, make one valid file.
std::vector<std::uint8_t> RecordingEncoder::take() {
    std::vector<std::uint8_t> bytes;
    bytes.swap(pending_);
    return bytes;
}

// Merges the two lists into one stream: before each record go the silences whose afterReads has
// been reached. Throws std::invalid_argument when the lists do not fit together or the encoder
// refuses a value.
std::vector<std::uint8_t> encodeRecording(const Recording& recording) {
    RecordingEncoder encoder(recording.header);
    std::uint64_t reads = 0;
    auto silence = recording.silences.begin();
    const auto addSilences = [&] {
        for (; silence != recording.silences.end() && silence->afterReads <= reads; ++silence) {
            // A silence can only stand between records. After a single run of 5 empty polls reads
            // jumps from 0 to 5, so a silence after 3 reads has no place and is refused, while one
            // after 5 follows the run. A list out of order ends here too.
            if (silence->afterReads != reads)
                throw std::invalid_argument("a silence inside a run of polls");
            encoder.addSilence(silence->time);
        }
    };
    for (const KeyRecord& record : recording.records) {
        addSilences();
        encoder.add(record);
        reads += readsOf(record);
    }
    // Silences that came after the last read have no record behind them to trigger the call in the
    // loop.
    addSilences();
    if (silence != recording.silences.end()) throw std::invalid_argument("a silence after the end");
    if (recording.end) encoder.finish(*recording.end);
    return encoder.take();
}

namespace {

// Carries a refusal from deep in the reader up to parseRecording() or checkRecording(), which turn
// it into their error text. It is not a std::exception, so a handler for those would miss it.
struct BadFile {
    std::string reason;
    bool cut = false; // the file ended inside a record
};

// What the next bytes of the records hold.
enum class Step { record, silence, end, stop };

// The one decoder behind parseRecording(), checkRecording() and RecordCursor. It does not own the
// bytes, which must outlive it. The last three constructor arguments let a cursor resume between
// two records; read() and check() start with the header and need them left at 0.
class RecordingReader {
  public:
    RecordingReader(std::span<const std::uint8_t> bytes, CutRecord cut, std::size_t pos = 0,
                    std::uint64_t lastTime = 0, std::uint64_t reads = 0)
        : bytes_(bytes), cut_(cut), pos_(pos), lastTime_(lastTime), reads_(reads) {}

    // Counts the records first, so that the list takes what they need and
    // not a growing list's spare room (a long game has millions).
    Recording read() {
        // A damaged file throws in this pass, before any room is reserved for records. The
        // silences are kept even now, as their number is needed below.
        Recording counted = readAll();
        Recording recording;
        recording.records.reserve(recordCount_);
        recording.silences.reserve(counted.silences.size());
        counting_ = false;
        // The second pass starts again at the header, so all running state must go back to its
        // start. A leftover lastTime_ or reads_ would shift every time and make the end record's
        // count fail.
        pos_ = 0;
        lastTime_ = 0;
        reads_ = 0;
        recordCount_ = 0;
        return readAll(std::move(recording));
    }

    // Checks every record and keeps none.
    RecordingFile check() {
        RecordingFile file;
        readHeader(file.header);
        file.recordsAt = pos_;
        KeyRecord record;
        Silence silence;
        Step step = Step::record;
        while (step == Step::record || step == Step::silence)
            step = next(record, silence, file.end);
        // itemAt_ is where the last call of next() began: the tag of the end record, the start of
        // a record that was cut, or the size of the file when it stops cleanly between two
        // records.
        file.recordsEnd = itemAt_;
        file.reads = reads_;
        return file;
    }

    // Reads the record at the current byte. A file cut inside a record, when
    // that is allowed, stops before it.
    Step next(KeyRecord& record, Silence& silence, std::optional<RecordingEnd>& end) {
        itemAt_ = pos_;
        // Running out of bytes exactly between two records is no damage under either CutRecord
        // value: the file just has no end record.
        if (pos_ >= bytes_.size()) return Step::stop;
        try {
            return readRecord(record, silence, end);
        } catch (const BadFile& bad) {
            // Whatever the record was, every one before it is whole.
            if (!bad.cut || cut_ != CutRecord::endBefore) throw;
            // Steps back over the half-read record, so that pos() again names a record boundary.
            pos_ = itemAt_;
            end.reset();
            return Step::stop;
        }
    }

    std::size_t pos() const { return pos_; }
    std::uint64_t lastTime() const { return lastTime_; }
    std::uint64_t reads() const { return reads_; }

  private:
    Recording readAll(Recording recording = {}) {
        readHeader(recording.header);
        KeyRecord record;
        Silence silence;
        for (;;) {
            const Step step = next(record, silence, recording.end);
            if (step == Step::record) {
                ++recordCount_;
                if (!counting_) recording.records.push_back(record);
            } else if (step == Step::silence) {
                recording.silences.push_back(silence);
            } else {
                break;
            }
        }
        return recording;
    }

    Step readRecord(KeyRecord& record, Silence& silence, std::optional<RecordingEnd>& end) {
        const std::size_t start = pos_;
        const std::uint8_t tag = byte();
        if (tag == endTag) {
            end = readEnd(start);
            // The end record must close the file, so anything appended to it is refused.
            if (pos_ != bytes_.size()) fail("bytes after the end record", pos_);
            return Step::end;
        }
        if (tag == silenceTag) {
            lastTime_ = time(start);
            // reads_ counts the records decoded so far, which gives the silence its place. Its
            // time also becomes the base for the next timed record.
            silence = Silence{reads_, lastTime_};
            return Step::silence;
        }
        // Callers pass the same record again and again; without this a key or time of the one
        // before would remain in fields this tag does not set.
        record = KeyRecord{};
        switch (tag) {
        case emptyPollsTag:
            record.count = number();
            if (record.count == 0 || record.count > maxEmptyPolls)
                fail("a bad count of polls", start);
            break;
        case pollTag:
            record.key = key();
            break;
        case waitTag:
        case lineTag:
            record.op = tag == waitTag ? KeyOp::wait : KeyOp::line;
            record.time = time(start);
            lastTime_ = record.time;
            record.key = key();
            break;
        default:
            fail("an unknown record", start);
        }
        reads_ += readsOf(record);
        if (reads_ > maxReads) fail("too many reads", start);
        return Step::record;
    }

    // Leaves cut false, so that damage is refused even when a cut record would be allowed.
    [[noreturn]] void fail(const std::string& what, std::size_t at) const {
        throw BadFile{what + " at byte " + std::to_string(at)};
    }

    std::uint8_t byte() {
        // The only place that marks a failure as a cut, which next() may turn into a normal stop.
        if (pos_ >= bytes_.size()) throw BadFile{"cut short at byte " + std::to_string(pos_), true};
        return bytes_[pos_++];
    }

    std::uint64_t number() {
        const std::size_t start = pos_;
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t b = byte();
            // Ten groups of seven bits hold 64; the tenth may only carry the top bit.
            if (shift == 63 && b > 1) fail("a number too large", start);
            value |= std::uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80)) return value;
        }
    }

    std::uint64_t time(std::size_t start) {
        const std::uint64_t delta = number();
        // Compared by subtraction, since adding a huge delta first could wrap. lastTime_ never
        // exceeds maxRecordedTime, so the difference cannot wrap either.
        if (delta > maxRecordedTime - lastTime_) fail("a time too large", start);
        return lastTime_ + delta;
    }

    RecordedKey key() {
        const std::size_t start = pos_;
        const std::uint8_t length = byte();
        char codes[2] = {0, 0};
        // Takes at most two codes however large the length byte is; a damaged length of 200 is
        // then reported as a bad key and not as a cut.
        for (std::uint8_t i = 0; i < length && i < 2; ++i) codes[i] = char(byte());
        const RecordedKey k(std::string_view(codes, std::min<std::size_t>(length, 2)));
        if (!validKey(k) || length > 2) fail("a bad key", start);
        return k;
    }

  public:
    void readHeader(RecordingHeader& header) {
        // Used in place of byte() because its failure is not marked as a cut: without a whole
        // header there is nothing to replay.
        const auto headerByte = [this] {
            if (pos_ >= bytes_.size()) throw BadFile{"cut short in its header"};
            return bytes_[pos_++];
        };
        for (char c : magic)
            if (headerByte() != std::uint8_t(c)) throw BadFile{"not a glyph-leaps key recording"};
        const std::uint8_t format = headerByte();
        if (format == formatWithoutRules) {
            header.rulesVersion = rulesOfFormatWithoutRules;
        } else if (format == formatNumber || format == formatWithoutStartRecord) {
            // At most five groups of seven bits: a rules version has 32.
            const std::size_t rulesAt = pos_;
            std::uint64_t rules = 0;
            for (int shift = 0;; shift += 7) {
                // Shift 35 means a sixth byte would be needed. Five groups still hold 35 bits, so
                // the range is tested again after the loop.
                if (shift == 35) fail("a bad rules version", rulesAt);
                const std::uint8_t b = headerByte();
                rules |= std::uint64_t(b & 0x7F) << shift;
                if (!(b & 0x80)) break;
            }
            if (rules == 0 || rules > maxRulesVersion) fail("a bad rules version", rulesAt);
            header.rulesVersion = std::uint32_t(rules);
        } else {
            throw BadFile{"a recording format (" + std::to_string(format) +
                          ") this program does not know"};
        }
        const std::size_t length = headerByte();
        if (length == 0 || length > maxVersionLength) fail("a bad version name", pos_ - 1);
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint8_t c = headerByte();
            // Only printable ASCII is taken, as the name is shown in the one-line message of
            // replayRefusal().
            if (c < ' ' || c > '~') fail("a bad version name", pos_ - 1);
            header.programVersion.push_back(char(c));
        }
        header.skillAnswer = headerByte();
        if (header.skillAnswer > maxSkill) fail("a bad skill", pos_ - 1);
        if (format == formatNumber) {
            const std::size_t recordAt = pos_;
            std::uint32_t bits = 0;
            for (int i = 0; i < 4; ++i) bits |= std::uint32_t(headerByte()) << (8 * i);
            float record = 0;
            std::memcpy(&record, &bits, sizeof record);
            // Any four bytes form some float, so damage can show up here as a NaN, an infinity or
            // a negative number.
            if (!validStartRecord(record)) fail("a bad start record", recordAt);
            header.startRecord = record;
        }
    }

  private:
    // Reads the fields in the order RecordingEncoder::finish() writes them; the two must change
    // together.
    RecordingEnd readEnd(std::size_t start) {
        RecordingEnd end;
        end.skill = byte();
        if (end.skill > maxSkill) fail("a bad skill", pos_ - 1);
        const std::size_t timeAt = pos_;
        end.time = number();
        if (end.time < lastTime_ || end.time > maxRecordedTime) fail("a bad end time", timeAt);
        const std::size_t statusAt = pos_;
        const std::uint64_t status = number();
        if (status > std::uint64_t(maxExitStatus)) fail("a bad exit status", statusAt);
        end.exitStatus = int(status);
        const std::size_t readsAt = pos_;
        if (number() != reads_) fail("a count of reads that does not match", readsAt);
        std::uint32_t crc = crcStart;
        // pos_ now stands just before the stored sum, so this covers exactly the bytes the writer
        // had summed. It has to run before the next loop moves pos_, and it needs bytes_ to begin
        // at the first byte of the file.
        for (std::size_t i = 0; i < pos_; ++i) crc = crcAdd(crc, bytes_[i]);
        crc = ~crc;
        std::uint32_t stored = 0;
        for (std::size_t i = 0; i < crcBytes; ++i) stored |= std::uint32_t(byte()) << (8 * i);
        if (stored != crc) fail("a check sum that does not match (the file is damaged)", start);
        return end;
    }

    std::span<const std::uint8_t> bytes_;
    CutRecord cut_;
    std::size_t pos_;
    std::uint64_t lastTime_;
    std::uint64_t reads_;
    std::size_t itemAt_ = 0; // where the last record read began
    bool counting_ = true;   // the first pass of read() only counts the records
    std::size_t recordCount_ = 0;
};

} // namespace

std::string replayRefusal(const RecordingHeader& made, std::uint32_t rules,
                          const std::string& programVersion) {
    // The program versions serve only the message; a different version under the same rules is
    // accepted.
    if (made.rulesVersion == rules) return {};
    return "made by glyph-leaps " + made.programVersion + " under rules version " +
           std::to_string(made.rulesVersion) + "; this is glyph-leaps " + programVersion +
           " under rules version " + std::to_string(rules) + ", which plays another game";
}

ParsedRecording parseRecording(std::span<const std::uint8_t> bytes, CutRecord cut) {
    ParsedRecording parsed;
    try {
        parsed.recording = RecordingReader(bytes, cut).read();
    } catch (const BadFile& bad) {
        parsed.error = bad.reason;
    }
    return parsed;
}

CheckedRecording checkRecording(std::vector<std::uint8_t> bytes, CutRecord cut) {
    CheckedRecording checked;
    try {
        RecordingFile file = RecordingReader(bytes, cut).check();
        // Moved only after the check, while the reader needed them in place. What check() returns
        // holds offsets and no pointers, so it stays right after the move.
        file.bytes = std::move(bytes);
        checked.recording = std::move(file);
    } catch (const BadFile& bad) {
        checked.error = bad.reason;
    }
    return checked;
}

// Encodes and then checks like a file from disk, so a recording that either side refuses throws
// std::invalid_argument.
RecordingFile recordingFile(const Recording& recording) {
    CheckedRecording checked = checkRecording(encodeRecording(recording), CutRecord::refuse);
    if (!checked.recording) throw std::invalid_argument(checked.error);
    return std::move(*checked.recording);
}

// Keeps a view into file.bytes, so the file must outlive the cursor and its bytes must not change.
// The view ends before the end record, which is therefore never decoded again.
RecordCursor::RecordCursor(const RecordingFile& file)
    : bytes_(std::span(file.bytes).first(file.recordsEnd)), pos_(file.recordsAt) {}

RecordCursor::Step RecordCursor::step(KeyRecord& record, Silence& silence) {
    // The bytes were checked: no record before the end can fail.
    RecordingReader reader(bytes_, CutRecord::refuse, pos_, lastTime_, reads_);
    std::optional<RecordingEnd> end;
    const glyph::Step step = reader.next(record, silence, end);
    pos_ = reader.pos();
    lastTime_ = reader.lastTime();
    reads_ = reader.reads();
    if (step == glyph::Step::record) return Step::record;
    // Running out of bytes counts as the end. The position then stays put, so further calls give
    // the end again.
    return step == glyph::Step::silence ? Step::silence : Step::end;
}

// Silences passed on the way are consumed. A caller that wants both lists in full needs two
// cursors, one for each method.
std::optional<KeyRecord> RecordCursor::nextRecord() {
    KeyRecord record;
    Silence silence;
    for (;;) {
        const Step got = step(record, silence);
        if (got == Step::record) return record;
        if (got == Step::end) return std::nullopt;
    }
}

// The records skipped still pass through step(), so their reads and times are counted and the
// silence comes out with the right afterReads and time.
std::optional<Silence> RecordCursor::nextSilence() {
    KeyRecord record;
    Silence silence;
    for (;;) {
        const Step got = step(record, silence);
        if (got == Step::silence) return silence;
        if (got == Step::end) return std::nullopt;
    }
}

} // namespace glyph
