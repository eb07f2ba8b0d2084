// SPDX-License-Identifier: MIT
// Any bytes as a key recording for --replay: read, or refused with a reason;
// never anything else. A recording that was read holds only what the game can
// replay, and written out again it reads back the same.
//
// Mutated files nearly always fail their check sum, which would keep the
// fuzzer out of everything behind it; so a refused file is read a second time
// with the right sum for the bytes before its last four put in those four.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <vector>

#include "check_sum.h"
#include "replay/key_recording.h"

namespace {

void checkRecording(const glyph::Recording& r) {
    if (r.header.programVersion.empty() || r.header.programVersion.size() > glyph::maxVersionLength)
        std::abort();
    if (r.header.skillAnswer < 0 || r.header.skillAnswer > glyph::maxSkill) std::abort();
    if (r.header.rulesVersion == 0) std::abort();
    // A start record is one SCORE.DAT can hold.
    if (r.header.startRecord &&
        !(*r.header.startRecord >= 0 && *r.header.startRecord <= std::numeric_limits<float>::max()))
        std::abort();
    std::uint64_t lastTime = 0;
    std::uint64_t reads = 0;
    for (const glyph::KeyRecord& k : r.records) {
        reads += glyph::readsOf(k);
        if (k.op == glyph::KeyOp::poll && k.key.empty()) {
            if (k.count < 1 || k.count > glyph::maxEmptyPolls) std::abort();
            continue;
        }
        if (!(k.key.size() == 1 || (k.key.size() == 2 && k.key[0] == '\0'))) std::abort();
        if (k.op == glyph::KeyOp::poll) continue;
        if (k.time < lastTime || k.time > glyph::maxRecordedTime) std::abort();
        lastTime = k.time;
    }
    // Silences come in the order of the reads they follow, at times that
    // never go back either.
    std::uint64_t lastSilenceReads = 0;
    std::uint64_t lastSilenceTime = 0;
    for (const glyph::Silence& silence : r.silences) {
        if (silence.afterReads < lastSilenceReads || silence.time < lastSilenceTime ||
            silence.time > glyph::maxRecordedTime || silence.afterReads > reads)
            std::abort();
        lastSilenceReads = silence.afterReads;
        lastSilenceTime = silence.time;
    }
    if (r.end) {
        if (r.end->skill < 0 || r.end->skill > glyph::maxSkill) std::abort();
        if (r.end->exitStatus < 0 || r.end->exitStatus > glyph::maxExitStatus) std::abort();
        if (r.end->time < std::max(lastTime, lastSilenceTime) ||
            r.end->time > glyph::maxRecordedTime)
            std::abort();
    }
    // Written again, it reads back the same.
    const glyph::ParsedRecording again = glyph::parseRecording(glyph::encodeRecording(r));
    if (!again.recording || again.recording->records != r.records ||
        again.recording->silences != r.silences ||
        again.recording->header.programVersion != r.header.programVersion ||
        again.recording->header.skillAnswer != r.header.skillAnswer ||
        again.recording->header.rulesVersion != r.header.rulesVersion ||
        again.recording->header.startRecord != r.header.startRecord ||
        again.recording->end.has_value() != r.end.has_value())
        std::abort();
    if (r.end &&
        (again.recording->end->skill != r.end->skill || again.recording->end->time != r.end->time ||
         again.recording->end->exitStatus != r.end->exitStatus))
        std::abort();
}

// The one-pass check takes and refuses what the whole read does, and its
// cursors decode the same records and silences.
void checkStreamed(std::span<const std::uint8_t> bytes, glyph::CutRecord cut) {
    const glyph::ParsedRecording parsed = glyph::parseRecording(bytes, cut);
    const glyph::CheckedRecording checked =
        glyph::checkRecording(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), cut);
    if (parsed.recording.has_value() != checked.recording.has_value() ||
        parsed.error != checked.error)
        std::abort();
    if (!parsed.recording) return;
    const glyph::Recording& r = *parsed.recording;
    const glyph::RecordingFile& file = *checked.recording;
    if (file.end.has_value() != r.end.has_value() || (r.end && file.end->time != r.end->time))
        std::abort();
    glyph::RecordCursor records(file);
    std::uint64_t reads = 0;
    for (const glyph::KeyRecord& record : r.records) {
        if (records.nextRecord() != record) std::abort();
        reads += glyph::readsOf(record);
    }
    if (records.nextRecord() || reads != file.reads) std::abort();
    glyph::RecordCursor silences(file);
    for (const glyph::Silence& silence : r.silences)
        if (silences.nextSilence() != silence) std::abort();
    if (silences.nextSilence()) std::abort();
}

// True when the bytes were read as a recording.
bool readAndCheck(std::span<const std::uint8_t> bytes) {
    checkStreamed(bytes, glyph::CutRecord::refuse);
    checkStreamed(bytes, glyph::CutRecord::endBefore);
    const glyph::ParsedRecording parsed = glyph::parseRecording(bytes);
    if (parsed.recording) {
        if (!parsed.error.empty()) std::abort();
        checkRecording(*parsed.recording);
        return true;
    }
    if (parsed.error.empty()) std::abort(); // a refusal says why
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (readAndCheck(std::span(data, size)) || size < 4) return 0;

    readAndCheck(glyph::fuzz::withCheckSumMended(std::span(data, size)));
    return 0;
}
