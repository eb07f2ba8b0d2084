// SPDX-License-Identifier: MIT
#include "replay/key_replayer.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "files/read_file.h"

namespace glyph {

namespace {

std::string_view readName(KeyOp op) {
    switch (op) {
    case KeyOp::poll:
        return "a key poll";
    case KeyOp::wait:
        return "a key wait";
    case KeyOp::line:
        return "a key of the line editor";
    }
    return "a read";
}

std::string tickText(std::uint64_t units) {
    return "tick " + std::to_string(units / unitsPerTick);
}

} // namespace

CheckedRecording loadRecording(const std::filesystem::path& file) {
    FileBytes read = readFileBytes(file, maxRecordingFileSize);
    CheckedRecording failed;
    if (read.status == FileBytes::Status::tooLarge) {
        failed.error = "too large for a key recording";
        return failed;
    }
    if (read.status != FileBytes::Status::read) {
        failed.error = "cannot be read";
        return failed;
    }
    // A full disk may have cut the file inside a record: what is whole replays.
    return checkRecording(std::move(read.bytes), CutRecord::endBefore);
}

KeyReplayer::KeyReplayer(Pc& pc, Host& frontEnd, RecordingFile recording)
    : pc_(pc), recording_(std::move(recording)), clock_(*this, frontEnd), records_(recording_),
      silences_(recording_), next_(records_.nextRecord()), nextSilence_(silences_.nextSilence()) {}

std::optional<KeySource::Supplied> KeyReplayer::supply(Op op) {
    // On a real clock a read comes a little after the wait before it
    // returned; what the game waited for is the time it reads at.
    const std::uint64_t readTime = std::min(pc_.now(), waitedFor_);
    if (!next_) {
        if (!recording_.end) throw ProgramExit{0};
        // The recorded program ended while it waited for this key, or, before
        // a poll, in the wait before it: one that began late took the closing
        // of the window before it saw its deadline had passed.
        if (op == Op::poll && readTime > recording_.end->time)
            throw ReplayMismatch("the game polls the keyboard at " + tickText(readTime) +
                                 " after the last recorded read and the recorded end at " +
                                 tickText(recording_.end->time));
        clock_.endAt(*recording_.end);
    }
    const KeyRecord record = *next_;
    if (record.op != op)
        throw ReplayMismatch("read " + std::to_string(reads_ + 1) + " at " + tickText(pc_.now()) +
                             " is " + std::string(readName(op)) + ", the recording has " +
                             std::string(readName(record.op)));
    if (op != Op::poll)
        while (clock_.now() < record.time) clock_.waitUntil(record.time, false);
    waitedFor_ = noDeadline;
    // A silence not met by a wait yet happened while the game was in this read
    // or just before it.
    silenceUpTo(noDeadline);
    ++reads_;
    if (op == Op::poll && record.key.empty()) {
        if (++pollsTaken_ == record.count) {
            pollsTaken_ = 0;
            next_ = records_.nextRecord();
        }
        return Supplied{};
    }
    next_ = records_.nextRecord();
    return Supplied{record.key, op == Op::poll ? 0 : record.time};
}

std::uint64_t KeyReplayer::readsLeft() const {
    return recording_.reads - reads_;
}

std::string KeyReplayer::checkEnd(int skill) const {
    if (!recording_.end) return {};
    if (const std::uint64_t left = readsLeft(); left > 0)
        return "the game ended at " + tickText(pc_.now()) + " with " + std::to_string(left) +
               " recorded reads left";
    if (skill != recording_.end->skill)
        return "the game was played at skill " + std::to_string(skill) +
               ", the recorded one at skill " + std::to_string(recording_.end->skill);
    return {};
}

void KeyReplayer::silenceUpTo(std::uint64_t time) {
    for (; nextSilence_ && nextSilence_->afterReads <= reads_ && nextSilence_->time <= time;
         nextSilence_ = silences_.nextSilence())
        silenceForBreak(pc_);
}

void KeyReplayer::Clock::waitUntil(std::uint64_t deadline, bool) {
    const std::optional<RecordingEnd>& end = replay_.recording_.end;
    if (end && deadline > end->time) endAt(*end);
    frontEnd_.waitUntil(deadline, false);
    replay_.waitedFor_ = deadline;
    replay_.silenceUpTo(deadline);
}

void KeyReplayer::Clock::endAt(const RecordingEnd& end) {
    while (frontEnd_.now() < end.time) frontEnd_.waitUntil(end.time, false);
    if (const std::uint64_t left = replay_.readsLeft(); left > 0)
        throw ReplayMismatch("the recording ends at " + tickText(end.time) + " with " +
                             std::to_string(left) + " reads the game has not made");
    throw ProgramExit{end.exitStatus};
}

} // namespace glyph
