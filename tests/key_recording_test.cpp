// SPDX-License-Identifier: MIT
#include "replay/key_recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/headless/headless_host.h"
#include "game/base/rules_version.h"
#include "pc/pc.h"
#include "program_run.h"
#include "replay/key_recorder.h"
#include "replay/key_replayer.h"

namespace glyph {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::ProgramRun;
using test::runProgram;
using test::scratchDir;

constexpr std::uint64_t tick = unitsPerTick;

KeyRecord emptyPolls(std::uint64_t count) {
    return KeyRecord{KeyOp::poll, "", 0, count};
}
KeyRecord poll(std::string key) {
    return KeyRecord{KeyOp::poll, std::move(key), 0, 1};
}
KeyRecord wait(std::string key, std::uint64_t time) {
    return KeyRecord{KeyOp::wait, std::move(key), time, 1};
}
KeyRecord line(std::string key, std::uint64_t time) {
    return KeyRecord{KeyOp::line, std::move(key), time, 1};
}

// Every kind of record, a cursor key with its scan code, a lone 0 and a
// Ctrl-Break among the keys, and silences of the speaker.
Recording sampleRecording() {
    Recording r;
    r.header = {GLYPH_VERSION, 0, rulesVersion, 250.0f};
    r.records = {wait("C", 0),
                 wait("1", 3),
                 wait(extendedKey(scan::down), 900),
                 emptyPolls(5),
                 poll(extendedKey(scan::right)),
                 emptyPolls(maxEmptyPolls),
                 poll("I"),
                 line("A", 100'000),
                 line(std::string(1, '\0'), 100'000),
                 line(charKey(ctrlBreakChar), 100'032)};
    std::uint64_t reads = 0;
    for (const KeyRecord& record : r.records) reads += readsOf(record);
    r.silences = {{3, 900}, {3, 950}, {reads, 100'032}};
    r.end = RecordingEnd{1, 100'032, breakExitStatus};
    return r;
}

// The file written a piece at a time, as the recorder does, with its size
// after the header and after each record.
struct Pieces {
    Bytes file;
    std::vector<std::size_t> ends;
};
Pieces writePieces(const Recording& r) {
    RecordingEncoder encoder(r.header);
    Pieces pieces;
    const auto take = [&] {
        const Bytes piece = encoder.take();
        pieces.file.insert(pieces.file.end(), piece.begin(), piece.end());
        pieces.ends.push_back(pieces.file.size());
    };
    take();
    std::uint64_t reads = 0;
    auto silence = r.silences.begin();
    const auto addSilences = [&] {
        for (; silence != r.silences.end() && silence->afterReads == reads; ++silence) {
            encoder.addSilence(silence->time);
            take();
        }
    };
    for (const KeyRecord& record : r.records) {
        addSilences();
        encoder.add(record);
        take();
        reads += readsOf(record);
    }
    addSilences();
    encoder.finish(*r.end);
    take();
    return pieces;
}

void expectSame(const Recording& a, const Recording& b) {
    EXPECT_EQ(a.header.programVersion, b.header.programVersion);
    EXPECT_EQ(a.header.skillAnswer, b.header.skillAnswer);
    EXPECT_EQ(a.header.rulesVersion, b.header.rulesVersion);
    EXPECT_EQ(a.header.startRecord, b.header.startRecord);
    EXPECT_EQ(a.records, b.records);
    EXPECT_EQ(a.silences, b.silences);
    ASSERT_EQ(a.end.has_value(), b.end.has_value());
    if (a.end) {
        EXPECT_EQ(a.end->skill, b.end->skill);
        EXPECT_EQ(a.end->time, b.end->time);
        EXPECT_EQ(a.end->exitStatus, b.end->exitStatus);
    }
}

TEST(KeyRecordingTest, ReadsBackWhatWasWritten) {
    for (const bool finished : {true, false}) {
        // With a start record, none, and a header from before start records.
        for (const std::optional<float> record :
             {std::optional<float>(12345.5f), std::optional<float>(0.0f), std::optional<float>()}) {
            Recording r = sampleRecording();
            if (!finished) r.end.reset();
            r.header.skillAnswer = finished ? 0 : 3;
            r.header.rulesVersion = finished ? 1 : 300; // a number of two bytes
            r.header.startRecord = record;
            const Bytes bytes = encodeRecording(r);
            EXPECT_EQ(bytes[8], record ? 3 : 2);
            const ParsedRecording parsed = parseRecording(bytes);
            ASSERT_TRUE(parsed.recording) << parsed.error;
            expectSame(*parsed.recording, r);
        }
    }
}

// A long recording takes what its records need and no spare room: a 16 MB
// file of empty polls once took 480 MB before its first read was replayed.
TEST(KeyRecordingTest, ARecordingReadTakesNoSpareRoom) {
    Recording r = sampleRecording();
    for (int i = 0; i < 5000; ++i) r.records.push_back(poll("x"));
    const ParsedRecording parsed = parseRecording(encodeRecording(r));
    ASSERT_TRUE(parsed.recording) << parsed.error;
    expectSame(*parsed.recording, r);
    EXPECT_EQ(parsed.recording->records.capacity(), parsed.recording->records.size());
}

TEST(KeyRecordingTest, WrittenPieceByPieceIsTheSameFile) {
    const Recording r = sampleRecording();
    EXPECT_EQ(writePieces(r).file, encodeRecording(r));
}

// A file cut anywhere is refused, except where a whole record ends: that is a
// file whose program stopped short, and it holds the records up to there.
TEST(KeyRecordingTest, AFileCutShortIsRefusedUnlessItEndsBetweenRecords) {
    const Pieces pieces = writePieces(sampleRecording());
    const Bytes& whole = pieces.file;
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const ParsedRecording parsed = parseRecording(std::span(whole.data(), size));
        const auto at = std::find(pieces.ends.begin(), pieces.ends.end(), size);
        if (at == pieces.ends.end()) {
            EXPECT_FALSE(parsed.recording) << size;
            EXPECT_NE(parsed.error.find("cut short"), std::string::npos) << parsed.error;
        } else {
            ASSERT_TRUE(parsed.recording) << size << ": " << parsed.error;
            EXPECT_FALSE(parsed.recording->end);
            EXPECT_EQ(parsed.recording->records.size() + parsed.recording->silences.size(),
                      std::size_t(at - pieces.ends.begin()));
        }
    }
}

// For a replay a file cut anywhere after its header (a full disk stops the
// recorder in the middle of a record) holds the records before the cut, as a
// file whose program stopped short does.
TEST(KeyRecordingTest, AFileCutInsideARecordReplaysTheRecordsBeforeIt) {
    const Recording r = sampleRecording();
    const Pieces pieces = writePieces(r);
    const Bytes& whole = pieces.file;
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const ParsedRecording parsed =
            parseRecording(std::span(whole.data(), size), CutRecord::endBefore);
        if (size < pieces.ends.front()) {
            EXPECT_FALSE(parsed.recording) << size;
            EXPECT_NE(parsed.error.find("cut short in its header"), std::string::npos)
                << parsed.error;
            continue;
        }
        ASSERT_TRUE(parsed.recording) << size << ": " << parsed.error;
        EXPECT_FALSE(parsed.recording->end);
        const auto kept =
            std::size_t(std::upper_bound(pieces.ends.begin(), pieces.ends.end(), size) -
                        pieces.ends.begin() - 1);
        const Recording& got = *parsed.recording;
        EXPECT_EQ(got.records.size() + got.silences.size(), kept) << size;
        EXPECT_TRUE(std::equal(got.records.begin(), got.records.end(), r.records.begin())) << size;
        EXPECT_TRUE(std::equal(got.silences.begin(), got.silences.end(), r.silences.begin()))
            << size;
    }
    // Damage that is no cut is still refused.
    Bytes damaged = whole;
    damaged[pieces.ends[3]] = 'q';
    EXPECT_FALSE(parseRecording(damaged, CutRecord::endBefore).recording);
}

TEST(KeyRecordingTest, AnyChangedByteOfAClosedFileIsRefused) {
    const Bytes whole = encodeRecording(sampleRecording());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        for (const std::uint8_t flip :
             {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
            Bytes damaged = whole;
            damaged[i] ^= flip;
            const ParsedRecording parsed = parseRecording(damaged);
            EXPECT_FALSE(parsed.recording) << "byte " << i << " ^ " << int(flip);
            EXPECT_FALSE(parsed.error.empty());
        }
    }
}

// What a replay reads: the one-pass check refuses what the whole read
// refuses, with the same reason, and its cursors decode the same records.
void expectCheckedAsRead(const Bytes& file, CutRecord cut) {
    const ParsedRecording parsed = parseRecording(file, cut);
    const CheckedRecording checked = checkRecording(file, cut);
    ASSERT_EQ(checked.recording.has_value(), parsed.recording.has_value());
    EXPECT_EQ(checked.error, parsed.error);
    if (!parsed.recording) return;
    const Recording& r = *parsed.recording;
    const RecordingFile& f = *checked.recording;
    EXPECT_EQ(f.header.programVersion, r.header.programVersion);
    EXPECT_EQ(f.header.skillAnswer, r.header.skillAnswer);
    ASSERT_EQ(f.end.has_value(), r.end.has_value());
    if (r.end) {
        EXPECT_EQ(f.end->time, r.end->time);
    }
    RecordCursor records(f);
    std::uint64_t reads = 0;
    for (const KeyRecord& record : r.records) {
        EXPECT_EQ(records.nextRecord(), record);
        reads += readsOf(record);
    }
    EXPECT_FALSE(records.nextRecord());
    EXPECT_EQ(f.reads, reads);
    RecordCursor silences(f);
    for (const Silence& silence : r.silences) EXPECT_EQ(silences.nextSilence(), silence);
    EXPECT_FALSE(silences.nextSilence());
}

TEST(KeyRecordingTest, TheOnePassCheckTakesWhatTheWholeReadTakes) {
    const Bytes whole = encodeRecording(sampleRecording());
    for (const CutRecord cut : {CutRecord::refuse, CutRecord::endBefore}) {
        for (std::size_t size = 0; size <= whole.size(); ++size) {
            SCOPED_TRACE("cut at " + std::to_string(size));
            expectCheckedAsRead(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(size)), cut);
        }
        for (std::size_t i = 0; i < whole.size(); ++i) {
            SCOPED_TRACE("byte " + std::to_string(i) + " changed");
            Bytes damaged = whole;
            damaged[i] ^= 0x01;
            expectCheckedAsRead(damaged, cut);
        }
    }
}

// The header, then raw record bytes, without an end.
Bytes fileWith(const Bytes& records) {
    Bytes file = RecordingEncoder(RecordingHeader{GLYPH_VERSION, 0, rulesVersion}).take();
    file.insert(file.end(), records.begin(), records.end());
    return file;
}

// A header as raw bytes: the format, the bytes of the rules version, the program.
Bytes headerWith(std::uint8_t format, const Bytes& rules, const std::string& program = "1.0.0") {
    Bytes file = {'G', 'L', 'Y', 'P', 'H', 'K', 'E', 'Y', format};
    file.insert(file.end(), rules.begin(), rules.end());
    file.push_back(std::uint8_t(program.size()));
    file.insert(file.end(), program.begin(), program.end());
    file.push_back(0);
    return file;
}

TEST(KeyRecordingTest, RefusesDamagedFilesWithAReason) {
    const Bytes good = encodeRecording(sampleRecording());
    Bytes otherFormat = good;
    otherFormat[8] = 4;
    Bytes badSkill = good;
    badSkill[8 + 1 + 1 + 1 + std::string_view(GLYPH_VERSION).size()] = 4;
    Bytes trailing = good;
    trailing.push_back(0);
    const std::size_t recordAt = 8 + 1 + 1 + 1 + std::string_view(GLYPH_VERSION).size() + 1;
    const auto withStartRecord = [&](float record) {
        Bytes file = good;
        const auto bits = std::bit_cast<std::uint32_t>(record);
        for (std::size_t i = 0; i < 4; ++i) file[recordAt + i] = std::uint8_t(bits >> (8 * i));
        return file;
    };
    const Bytes headerCutInStartRecord(good.begin(), good.begin() + std::ptrdiff_t(recordAt + 2));
    const Bytes hugeNumber = {'e', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    Bytes tooManyPolls = {'e'};
    for (std::uint64_t v = maxEmptyPolls + 1; v; v >>= 7)
        tooManyPolls.push_back(std::uint8_t((v & 0x7F) | (v >= 0x80 ? 0x80 : 0)));
    Bytes lateTime = {'w'};
    for (std::uint64_t v = maxRecordedTime + 1; v; v >>= 7)
        lateTime.push_back(std::uint8_t((v & 0x7F) | (v >= 0x80 ? 0x80 : 0)));
    lateTime.insert(lateTime.end(), {1, 'C'});

    const struct {
        const char* name;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"empty", {}, "cut short in its header"},
        {"another kind of file", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0}, "not a glyph-leaps"},
        {"half the magic", {'G', 'L', 'Y'}, "cut short in its header"},
        {"another format", otherFormat, "recording format (4)"},
        {"rules version 0", headerWith(2, {0}), "a bad rules version"},
        {"a rules version past 32 bits", headerWith(2, {0xFF, 0xFF, 0xFF, 0xFF, 0x1F}),
         "a bad rules version"},
        {"a rules version of six groups", headerWith(2, {0x81, 0x80, 0x80, 0x80, 0x80, 0}),
         "a bad rules version"},
        {"header cut in the rules version",
         {'G', 'L', 'Y', 'P', 'H', 'K', 'E', 'Y', 2, 0x81},
         "cut short in its header"},
        {"header cut in the version", Bytes(good.begin(), good.begin() + 12),
         "cut short in its header"},
        {"a skill beyond Beginner", badSkill, "a bad skill"},
        {"a negative start record", withStartRecord(-1.0f), "a bad start record"},
        {"a start record past any number", withStartRecord(std::numeric_limits<float>::infinity()),
         "a bad start record"},
        {"a start record that is no number", withStartRecord(std::nanf("")), "a bad start record"},
        {"header cut in the start record", headerCutInStartRecord, "cut short in its header"},
        {"no polls counted", fileWith({'e', 0}), "a bad count of polls"},
        {"a count past 64 bits", fileWith(hugeNumber), "a number too large"},
        {"a count no game reaches", fileWith(tooManyPolls), "a bad count of polls"},
        {"a time no game reaches", fileWith(lateTime), "a time too large"},
        {"an empty key", fileWith({'p', 0}), "a bad key"},
        {"a key of three codes", fileWith({'p', 3, 0, 72, 72}), "a bad key"},
        {"two codes not starting with 0", fileWith({'p', 2, 'A', 'B'}), "a bad key"},
        {"an unknown record", fileWith({'q'}), "an unknown record at byte"},
        {"a wait cut in its key", fileWith({'w', 5, 1}), "cut short"},
        {"a silence cut in its time", fileWith({'s', 0x80}), "cut short"},
        {"bytes after the end", trailing, "bytes after the end record"},
    };
    for (const auto& c : cases) {
        const ParsedRecording parsed = parseRecording(c.file);
        EXPECT_FALSE(parsed.recording) << c.name;
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << c.name << ": " << parsed.error;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << c.name;
    }
}

// The files of 1.0.0 have no rules version: they were made under rules 1.
TEST(KeyRecordingTest, AFileOfTheFirstFormatIsReadAsRulesOne) {
    Bytes file = headerWith(1, {});
    file.insert(file.end(), {'w', 0, 1, 'C', 'e', 3});
    const ParsedRecording parsed = parseRecording(file);
    ASSERT_TRUE(parsed.recording) << parsed.error;
    EXPECT_EQ(parsed.recording->header.rulesVersion, 1u);
    EXPECT_EQ(parsed.recording->header.programVersion, "1.0.0");
    EXPECT_EQ(parsed.recording->records, (std::vector<KeyRecord>{wait("C", 0), emptyPolls(3)}));
}

// Replays go by the rules, not by the program's version.
TEST(KeyRecordingTest, OnlyARecordingOfOtherRulesIsRefused) {
    const struct {
        const char* madeBy;
        std::uint32_t madeUnder;
        const char* refusal; // empty: replayed
    } cases[] = {
        {"1.0.1", 1, ""},
        {"1.0.0", 1, ""},
        {"2.3.0", 1, ""},
        {"1.0.0", 2,
         "made by glyph-leaps 1.0.0 under rules version 2; this is glyph-leaps 1.0.1 under rules "
         "version 1"},
        {"1.0.1", 7, "made by glyph-leaps 1.0.1 under rules version 7; this is glyph-leaps 1.0.1"},
    };
    for (const auto& c : cases) {
        const std::string refusal =
            replayRefusal(RecordingHeader{c.madeBy, 0, c.madeUnder}, 1, "1.0.1");
        if (*c.refusal == '\0')
            EXPECT_EQ(refusal, "") << c.madeBy;
        else
            EXPECT_TRUE(refusal.starts_with(c.refusal)) << refusal;
        EXPECT_EQ(refusal.find('\n'), std::string::npos);
    }
}

// --- The recorder and the replayer on the headless PC ---

struct HeadlessPc {
    explicit HeadlessPc(const std::string& keys) {
        HeadlessConfig config;
        config.script = parseKeyScript(keys, "test-keys");
        host = std::make_unique<HeadlessHost>(pc, std::move(config));
        pc.host = host.get();
    }
    Pc pc;
    std::unique_ptr<HeadlessHost> host;
};

Bytes readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(KeyRecorderTest, RecordsEveryReadWithTheTimeTheWaitsReturned) {
    const fs::path file = scratchDir() / "keys.rec";
    HeadlessPc h("3 C\n10 RIGHT\n20 \"AB\" ENTER");
    KeyRecorder recorder(h.pc, file, RecordingHeader{GLYPH_VERSION, 0, rulesVersion});
    h.pc.keySource = &recorder;
    waitKey(h.pc);
    pollKey(h.pc);
    pollKey(h.pc);
    h.host->waitUntil(11 * tick, false);
    pollKey(h.pc);
    pollKey(h.pc);
    EXPECT_EQ(readLine(h.pc, "?"), "AB");
    ASSERT_TRUE(recorder.finish(RecordingEnd{2, h.pc.now(), 0}));

    const ParsedRecording parsed = parseRecording(readFile(file));
    ASSERT_TRUE(parsed.recording) << parsed.error;
    const std::vector<KeyRecord> expected = {
        wait("C", 3 * tick),  emptyPolls(2),        poll(extendedKey(scan::right)), emptyPolls(1),
        line("A", 20 * tick), line("B", 20 * tick), line("\r", 20 * tick)};
    EXPECT_EQ(parsed.recording->records, expected);
    EXPECT_EQ(parsed.recording->end->skill, 2);
    EXPECT_EQ(parsed.recording->end->time, 20 * tick);
}

// A program that stops without closing the file keeps what it had read,
// the polls of a long quiet stretch among it.
TEST(KeyRecorderTest, AFileNeverClosedHoldsEveryReadSoFar) {
    const fs::path file = scratchDir() / "keys.rec";
    HeadlessPc h("1 Y");
    {
        KeyRecorder recorder(h.pc, file, RecordingHeader{GLYPH_VERSION, 1, rulesVersion});
        h.pc.keySource = &recorder;
        waitKey(h.pc);
        for (int i = 0; i < 100; ++i) {
            pollKey(h.pc);
            h.host->waitUntil(h.pc.now() + tick, false);
        }
        const ParsedRecording sofar = parseRecording(readFile(file));
        ASSERT_TRUE(sofar.recording) << sofar.error;
        EXPECT_GE(sofar.recording->records.size(), 5u); // written as they go, about once a second
    }
    const ParsedRecording parsed = parseRecording(readFile(file));
    ASSERT_TRUE(parsed.recording) << parsed.error;
    EXPECT_FALSE(parsed.recording->end);
    EXPECT_EQ(parsed.recording->header.skillAnswer, 1);
    std::uint64_t polls = 0;
    for (const KeyRecord& record : parsed.recording->records)
        if (record.op == KeyOp::poll) polls += readsOf(record);
    EXPECT_EQ(polls, 100u);
}

// A recording of this program's rules, made field by field: GCC 12 at -O3
// takes the moved-from name of an aggregate's temporary for one never made.
Recording recordingOf(std::vector<KeyRecord> records, std::optional<RecordingEnd> end) {
    Recording recording;
    recording.header.programVersion = GLYPH_VERSION;
    recording.header.rulesVersion = rulesVersion;
    recording.records = std::move(records);
    recording.end = end;
    return recording;
}

struct Replay {
    explicit Replay(Recording recording, const std::string& keys = "")
        : h(keys), replayer(h.pc, *h.host, std::move(recording)) {
        h.pc.host = &replayer.host();
        h.pc.keySource = &replayer;
    }
    Replay(const std::vector<KeyRecord>& records, std::optional<RecordingEnd> end,
           const std::string& keys = "")
        : Replay(recordingOf(records, end), keys) {}
    HeadlessPc h;
    KeyReplayer replayer;
};

TEST(KeyReplayerTest, AnswersFromTheRecordingAtItsTimesAndNeverFromTheKeyboard) {
    Replay r({wait(extendedKey(scan::left), 7 * tick), emptyPolls(2), poll("X"),
              line("O", 9 * tick), line("K", 9 * tick), line("\r", 12 * tick)},
             RecordingEnd{1, 15 * tick, 0}, "0 Y N\n8 Q W E\n");
    Pc& pc = r.h.pc;
    EXPECT_EQ(waitKey(pc), std::string(1, '\0'));
    EXPECT_EQ(pc.now(), 7 * tick);
    EXPECT_EQ(pollKey(pc), "");
    EXPECT_EQ(pollKey(pc), "");
    EXPECT_EQ(pollKey(pc), "X");
    EXPECT_EQ(readLine(pc, ""), "OK");
    EXPECT_EQ(pc.now(), 12 * tick);
    EXPECT_EQ(r.replayer.checkEnd(1), "");
    // The recorded program ended in its next key wait, at its own time.
    try {
        waitKey(pc);
        FAIL() << "the replay went on past its end";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, 0);
    }
    EXPECT_EQ(pc.now(), 15 * tick);
}

TEST(KeyReplayerTest, EndsAWaitPastTheRecordedEndThere) {
    Replay r({emptyPolls(1)}, RecordingEnd{0, 40 * tick, 7});
    pollKey(r.h.pc);
    r.h.pc.host->waitUntil(40 * tick, false); // up to the end is allowed
    try {
        r.h.pc.host->waitUntil(41 * tick, false);
        FAIL();
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, 7);
    }
    EXPECT_EQ(r.h.pc.now(), 40 * tick);
}

TEST(KeyReplayerTest, AGameThatGoesItsOwnWayIsStopped) {
    {
        Replay r({emptyPolls(1), wait("Y", 5)}, RecordingEnd{0, 50, 0});
        EXPECT_THROW(waitKey(r.h.pc), ReplayMismatch); // a wait where a poll was recorded
    }
    {
        Replay r({wait("Y", 5)}, RecordingEnd{0, 50, 0});
        waitKey(r.h.pc);
        r.h.host->waitUntil(60, false); // the front end's clock alone, past the end
        try {
            pollKey(r.h.pc);
            FAIL() << "a poll after the last read and the end was taken";
        } catch (const ReplayMismatch& mismatch) {
            EXPECT_STREQ(mismatch.what(), "the game polls the keyboard at tick 1 after the last "
                                          "recorded read and the recorded end at tick 1");
        }
    }
    {
        Replay r({wait("Y", 5), emptyPolls(3)}, RecordingEnd{0, 50, 0});
        waitKey(r.h.pc);
        EXPECT_THROW(r.h.pc.host->waitUntil(60, false), ReplayMismatch); // reads left at the end
        EXPECT_NE(r.replayer.checkEnd(0).find("3 recorded reads left"), std::string::npos);
    }
    {
        Replay r({}, RecordingEnd{2, 50, 0});
        EXPECT_NE(r.replayer.checkEnd(1).find("skill 1"), std::string::npos);
    }
}

// A poll after the last read, by the recorded end, follows the wait in which
// the recorded program ended; the replay ends there as it did.
TEST(KeyReplayerTest, APollAfterTheLastReadByTheEndEndsAtTheEnd) {
    // The waits of a front end on a busy machine return late.
    struct LateWaits : Host {
        LateWaits(Host& inner, std::uint64_t lateness) : inner_(inner), lateness_(lateness) {}
        std::uint64_t now() override { return inner_.now(); }
        void waitUntil(std::uint64_t deadline, bool wakeOnKey) override {
            inner_.waitUntil(deadline + lateness_, wakeOnKey);
        }
        Host& inner_;
        std::uint64_t lateness_;
    };
    const struct {
        const char* what;
        std::uint64_t waitBefore; // the deadline of a wait before the poll; 0: none
        std::uint64_t lateness;
        std::uint64_t endsAt;
    } cases[] = {
        {"right after the last read", 0, 0, 50 * tick},
        {"after a wait short of the end", 40 * tick, 0, 50 * tick},
        {"after a wait up to the end", 50 * tick, 0, 50 * tick},
        {"after a wait for before the end that returned after it", 49 * tick, 3 * tick, 52 * tick},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessPc h("");
        LateWaits frontEnd(*h.host, c.lateness);
        KeyReplayer replayer(h.pc, frontEnd,
                             recordingOf({wait("Y", 5 * tick)}, RecordingEnd{0, 50 * tick, 7}));
        h.pc.host = &replayer.host();
        h.pc.keySource = &replayer;
        waitKey(h.pc);
        if (c.waitBefore != 0) h.pc.host->waitUntil(c.waitBefore, false);
        try {
            pollKey(h.pc);
            ADD_FAILURE() << "the replay went on past its end";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.status, 7);
        } catch (const ReplayMismatch& mismatch) {
            ADD_FAILURE() << mismatch.what();
        }
        EXPECT_EQ(h.pc.now(), c.endsAt);
    }
}

TEST(KeyReplayerTest, ARecordingNeverClosedEndsAtItsLastRead) {
    Replay r({wait("Y", 5)}, std::nullopt);
    waitKey(r.h.pc);
    r.h.pc.host->waitUntil(1000 * tick, false); // no end time to stop at
    try {
        pollKey(r.h.pc);
        FAIL();
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, 0);
    }
}

// Ctrl-Break cuts a background tune short, and a foreground tone after it
// then starts at once instead of after the tune: no read shows that, so the
// recording keeps the silence and the replay repeats it.
std::uint64_t tuneCutShort(Pc& pc) {
    playMusic(pc, "MB T120 L4 CDEFGAB"); // 3.5 seconds
    waitForTick(pc, 10);
    pollKey(pc);
    playMusic(pc, "MF L16 CC");
    return pc.now();
}

TEST(KeyRecorderTest, ASilenceFromCtrlBreakIsReplayed) {
    const fs::path file = scratchDir() / "keys.rec";
    HeadlessPc h("5 CTRL-BREAK");
    std::uint64_t recordedEnd = 0;
    {
        KeyRecorder recorder(h.pc, file, RecordingHeader{GLYPH_VERSION, 0, rulesVersion});
        h.pc.host = &recorder.watch(*h.host);
        h.pc.keySource = &recorder;
        recordedEnd = tuneCutShort(h.pc);
        ASSERT_TRUE(recorder.finish(RecordingEnd{0, h.pc.now(), 0}));
    }
    EXPECT_LT(recordedEnd, 20 * tick);
    ParsedRecording parsed = parseRecording(readFile(file));
    ASSERT_TRUE(parsed.recording) << parsed.error;
    EXPECT_EQ(parsed.recording->silences, (std::vector<Silence>{{0, 10 * tick}}));

    Replay replay(*parsed.recording);
    EXPECT_EQ(tuneCutShort(replay.h.pc), recordedEnd);
    // Without the silence the replay would wait for the whole tune.
    parsed.recording->silences.clear();
    Replay unsilenced(*parsed.recording);
    EXPECT_THROW(tuneCutShort(unsilenced.h.pc), ProgramExit); // past the recorded end
}

// --- The real program, recorded and replayed ---

// The program, headless, in `dir` with a data folder of its own.
ProgramRun runGlyph(const fs::path& dir, const std::string& arguments) {
    fs::create_directories(dir / "data");
    return runProgram(dir, "--headless --data-dir data " + arguments);
}

std::string quoted(const fs::path& file) {
    return "'" + file.string() + "'";
}

// A game from the questions to the high-score name and a second game: every
// kind of read, long quiet stretches, a line edited with Backspace and the
// death tune silenced by Ctrl-Break.
constexpr const char* scriptedGame = R"(0 "C" "1" "N"
+5 DOWN
+4 RIGHT
+4 DOWN
+4 LEFT
+4 CTRL-BREAK
+6 DOWN
+10 RIGHT
+30 UP
+100 "ANNA" BACKSPACE "E" ENTER
+100 "Y"
+20 DOWN
+7 RIGHT RIGHT
+300 "N"
)";

struct RecordedGame {
    explicit RecordedGame(const std::string& extra = "")
        : dir(scratchDir()), recording(dir / "game.rec") {
        std::ofstream(dir / "keys.txt") << scriptedGame;
        recorded = runGlyph(dir / "recorded",
                            "--keys " + quoted(dir / "keys.txt") + " --record " +
                                quoted(recording) + " --trace " + quoted(dir / "recorded.jsonl") +
                                " --screenshot " + quoted(dir / "recorded.png") + " " + extra);
    }
    ProgramRun replay(const std::string& name, const std::string& arguments = "") const {
        return runGlyph(dir / name, "--replay " + quoted(recording) + " --trace " +
                                        quoted(dir / (name + ".jsonl")) + " --screenshot " +
                                        quoted(dir / (name + ".png")) + " " + arguments);
    }
    fs::path dir;
    fs::path recording;
    ProgramRun recorded;
};

TEST(KeyReplayProgramTest, AReplayedGameIsTheRecordedGame) {
    const RecordedGame game;
    ASSERT_EQ(game.recorded.status, 0) << game.recorded.printed;
    // The script's keys and its screenshot do not change the replayed game.
    std::ofstream(game.dir / "other_keys.txt")
        << "0 B 3 Y\n+5 UP UP\n+40 shot:" << (game.dir / "middle.png").string() << " LEFT\n";
    const ProgramRun replayed =
        game.replay("replayed", "--keys " + quoted(game.dir / "other_keys.txt"));
    const ParsedRecording parsed = parseRecording(readFile(game.recording));
    ASSERT_TRUE(parsed.recording) << parsed.error;
    EXPECT_EQ(parsed.recording->silences.size(), 1u);
    ASSERT_EQ(replayed.status, 0) << replayed.printed;
    EXPECT_EQ(replayed.printed, "");
    const Bytes trace = readFile(game.dir / "recorded.jsonl");
    EXPECT_GT(trace.size(), 1000u);
    EXPECT_EQ(readFile(game.dir / "replayed.jsonl"), trace);
    EXPECT_EQ(readFile(game.dir / "replayed.png"), readFile(game.dir / "recorded.png"));
    EXPECT_TRUE(fs::exists(game.dir / "middle.png"));
}

TEST(KeyReplayProgramTest, AReplayEndsWhereARunEndedByItsEndTimeDid) {
    const RecordedGame game("--until 45");
    ASSERT_EQ(game.recorded.status, 0) << game.recorded.printed;
    const ProgramRun replayed = game.replay("replayed");
    ASSERT_EQ(replayed.status, 0) << replayed.printed;
    EXPECT_EQ(readFile(game.dir / "replayed.jsonl"), readFile(game.dir / "recorded.jsonl"));
    EXPECT_EQ(readFile(game.dir / "replayed.png"), readFile(game.dir / "recorded.png"));
}

// A window's wait that starts late takes a closing of the window before it
// sees its deadline has passed: the recorded program ended inside that wait,
// before the poll that follows it and after that poll's time. Made here from
// a run ended by its end time, without its last poll.
TEST(KeyReplayProgramTest, AReplayEndsAtTheRecordedEndWhenALateWaitTookIt) {
    const RecordedGame game("--until 45");
    ASSERT_EQ(game.recorded.status, 0) << game.recorded.printed;
    ParsedRecording parsed = parseRecording(readFile(game.recording));
    ASSERT_TRUE(parsed.recording) << parsed.error;
    Recording& recording = *parsed.recording;
    ASSERT_TRUE(recording.end);
    KeyRecord& last = recording.records.back();
    ASSERT_TRUE(last.op == KeyOp::poll && last.key.empty() && last.count > 1);
    --last.count;
    // A status of its own, to tell that the replay ends with the recorded one.
    recording.end->exitStatus = 9;
    writeFile(game.recording, encodeRecording(recording));

    const ProgramRun replayed = game.replay("replayed");
    EXPECT_EQ(replayed.status, 9) << replayed.printed;
    EXPECT_EQ(replayed.printed, "");
    // The game as recorded up to that poll, and its end at the recorded time.
    const Bytes whole = readFile(game.dir / "recorded.jsonl");
    const Bytes part = readFile(game.dir / "replayed.jsonl");
    const std::string text(part.begin(), part.end());
    const std::size_t lastLine = text.rfind('\n', text.size() - 2) + 1;
    EXPECT_EQ(text.substr(lastLine), "{\"ev\":\"end\",\"t\":45}\n");
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + std::ptrdiff_t(lastLine), whole.begin()));
}

TEST(KeyReplayProgramTest, AGarbledFileIsRefusedBeforeTheGameStarts) {
    const RecordedGame game;
    Bytes bytes = readFile(game.recording);
    ASSERT_GT(bytes.size(), 40u);
    bytes[bytes.size() / 2] ^= 0x5A;
    writeFile(game.dir / "garbled.rec", bytes);
    const ProgramRun run =
        runGlyph(game.dir / "run", "--replay " + quoted(game.dir / "garbled.rec") + " --trace " +
                                       quoted(game.dir / "t.jsonl"));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.printed.find("garbled.rec: "), std::string::npos) << run.printed;
    EXPECT_EQ(std::count(run.printed.begin(), run.printed.end(), '\n'), 1) << run.printed;
    EXPECT_FALSE(fs::exists(game.dir / "t.jsonl")); // nothing was started
}

TEST(KeyReplayProgramTest, AReplayThatNoLongerMatchesStopsWithItsOwnStatus) {
    const RecordedGame game;
    ParsedRecording parsed = parseRecording(readFile(game.recording));
    ASSERT_TRUE(parsed.recording) << parsed.error;
    // The instructions question answered with a poll instead of a wait.
    std::vector<KeyRecord>& records = parsed.recording->records;
    ASSERT_EQ(records[2].op, KeyOp::wait);
    records[2] = poll("N");
    writeFile(game.dir / "changed.rec", encodeRecording(*parsed.recording));
    const ProgramRun run =
        runGlyph(game.dir / "run", "--replay " + quoted(game.dir / "changed.rec"));
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.printed.find("read 3 at tick 0 is a key wait, the recording has a key poll"),
              std::string::npos)
        << run.printed;
}

TEST(KeyReplayProgramTest, ARecordingNeverClosedReplaysAsFarAsItGoes) {
    const RecordedGame game;
    ParsedRecording parsed = parseRecording(readFile(game.recording));
    ASSERT_TRUE(parsed.recording) << parsed.error;
    parsed.recording->end.reset();
    parsed.recording->records.resize(6);
    std::uint64_t reads = 0;
    for (const KeyRecord& record : parsed.recording->records) reads += readsOf(record);
    std::erase_if(parsed.recording->silences,
                  [reads](const Silence& silence) { return silence.afterReads > reads; });
    writeFile(game.recording, encodeRecording(*parsed.recording));
    const ProgramRun replayed = game.replay("replayed");
    EXPECT_EQ(replayed.status, 0);
    EXPECT_NE(replayed.printed.find("was not closed"), std::string::npos) << replayed.printed;
    // The same game up to the first read the file does not hold.
    const Bytes whole = readFile(game.dir / "recorded.jsonl");
    const Bytes part = readFile(game.dir / "replayed.jsonl");
    const std::string text(part.begin(), part.end());
    const std::size_t lastLine = text.rfind('\n', text.size() - 2) + 1;
    EXPECT_TRUE(text.substr(lastLine).starts_with("{\"ev\":\"end\"")) << text.substr(lastLine);
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + std::ptrdiff_t(lastLine), whole.begin()));
}

// A recording cut inside a record, as a full disk leaves it, replays the
// game as far as its last whole record, with the warning of a file never closed.
TEST(KeyReplayProgramTest, ARecordingCutInsideARecordReplaysAsFarAsItGoes) {
    const RecordedGame game;
    ParsedRecording parsed = parseRecording(readFile(game.recording));
    ASSERT_TRUE(parsed.recording) << parsed.error;
    Recording& recording = *parsed.recording;
    recording.end.reset();
    recording.records.resize(7);
    std::uint64_t reads = 0;
    for (std::size_t i = 0; i < 6; ++i) reads += readsOf(recording.records[i]);
    std::erase_if(recording.silences,
                  [reads](const Silence& silence) { return silence.afterReads > reads; });
    // The file of seven records, cut one byte into the seventh.
    Bytes seven = encodeRecording(recording);
    recording.records.resize(6);
    const Bytes six = encodeRecording(recording);
    ASSERT_GT(seven.size(), six.size() + 1);
    seven.resize(six.size() + 1);
    writeFile(game.recording, seven);
    const ProgramRun cut = game.replay("cut");
    writeFile(game.recording, six);
    const ProgramRun whole = game.replay("six");
    EXPECT_EQ(cut.status, 0) << cut.printed;
    EXPECT_EQ(cut.printed, whole.printed);
    EXPECT_NE(cut.printed.find("was not closed"), std::string::npos) << cut.printed;
    EXPECT_EQ(readFile(game.dir / "cut.jsonl"), readFile(game.dir / "six.jsonl"));
}

TEST(KeyReplayProgramTest, ASkillGivenOnTheCommandLineIsRecorded) {
    const RecordedGame game("--skill 3");
    ASSERT_EQ(game.recorded.status, 0) << game.recorded.printed;
    const ParsedRecording parsed = parseRecording(readFile(game.recording));
    ASSERT_TRUE(parsed.recording) << parsed.error;
    EXPECT_EQ(parsed.recording->header.skillAnswer, 3);
    EXPECT_EQ(parsed.recording->end->skill, 3);
    const ProgramRun replayed = game.replay("replayed");
    ASSERT_EQ(replayed.status, 0) << replayed.printed;
    EXPECT_EQ(readFile(game.dir / "replayed.jsonl"), readFile(game.dir / "recorded.jsonl"));
    EXPECT_EQ(game.replay("again", "--skill 3").status, 2);
}

// A recording made by another program version under the same rules is the
// same game; one of other rules is refused before anything starts.
TEST(KeyReplayProgramTest, ARecordingReplaysOnAnyProgramVersionOfTheSameRules) {
    const RecordedGame game;
    ASSERT_EQ(game.recorded.status, 0) << game.recorded.printed;
    ParsedRecording parsed = parseRecording(readFile(game.recording));
    ASSERT_TRUE(parsed.recording) << parsed.error;
    Recording& recording = *parsed.recording;

    recording.header.programVersion = "1.0.0";
    writeFile(game.recording, encodeRecording(recording));
    const ProgramRun replayed = game.replay("older");
    ASSERT_EQ(replayed.status, 0) << replayed.printed;
    EXPECT_EQ(replayed.printed, "");
    EXPECT_EQ(readFile(game.dir / "older.jsonl"), readFile(game.dir / "recorded.jsonl"));

    recording.header.rulesVersion = rulesVersion + 1;
    writeFile(game.dir / "other_rules.rec", encodeRecording(recording));
    const ProgramRun refused =
        runGlyph(game.dir / "refused", "--replay " + quoted(game.dir / "other_rules.rec") +
                                           " --trace " + quoted(game.dir / "refused.jsonl"));
    EXPECT_EQ(refused.status, 2);
    const std::string expected = "other_rules.rec: made by glyph-leaps 1.0.0 under rules version " +
                                 std::to_string(rulesVersion + 1) + "; this is glyph-leaps " +
                                 GLYPH_VERSION + " under rules version " +
                                 std::to_string(rulesVersion);
    EXPECT_NE(refused.printed.find(expected), std::string::npos) << refused.printed;
    EXPECT_EQ(std::count(refused.printed.begin(), refused.printed.end(), '\n'), 1)
        << refused.printed;
    EXPECT_FALSE(fs::exists(game.dir / "refused.jsonl"));
}

// A game recorded by the program of 1.0.0, in the file format of its day,
// replays to its recorded end.
TEST(KeyReplayProgramTest, AGameRecordedByTheFirstReleaseReplays) {
    const fs::path dir = scratchDir();
    const ProgramRun run =
        runGlyph(dir, "--replay " + quoted(fs::path(GLYPH_TEST_DATA) / "recorded_by_1.0.0.rec") +
                          " --trace " + quoted(dir / "replayed.jsonl"));
    EXPECT_EQ(run.status, 0) << run.printed;
    EXPECT_EQ(run.printed, "");
    const Bytes trace = readFile(dir / "replayed.jsonl");
    const std::string text(trace.begin(), trace.end());
    EXPECT_NE(text.find("{\"ev\":\"gameover\""), std::string::npos);
}

} // namespace
} // namespace glyph
