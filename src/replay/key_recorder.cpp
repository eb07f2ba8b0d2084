// SPDX-License-Identifier: MIT
#include "replay/key_recorder.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace glyph {

namespace {

// A run of empty polls is written when a key ends it, and at least this often,
// so that a program that stops short loses no more than about a second of it.
constexpr std::uint64_t emptyPollsWriteUnits = 18 * unitsPerTick;

} // namespace

KeyRecorder::KeyRecorder(Pc& pc, const std::filesystem::path& file, const RecordingHeader& header)
    : pc_(pc), clock_(*this), file_(std::in_place, file, SafeWriteOptions{.asItGoes = true}),
      header_(header) {
    RecordingEncoder{header_}; // a bad header throws here, before anything is written
    if (file_->failed()) fail(file_->error());
    if (failed_) throw std::runtime_error(error_);
}

KeyRecorder::KeyRecorder(Pc& pc, std::vector<std::uint8_t>& bytes, const RecordingHeader& header)
    : pc_(pc), clock_(*this), memory_(&bytes), header_(header) {
    RecordingEncoder{header_};
}

void KeyRecorder::flush() {
    if (finished_) return;
    writeEmptyPolls();
    write();
}

RecordingEncoder& KeyRecorder::encoder() {
    if (!encoder_) {
        if (startRecord_) {
            const float record = startRecord_();
            // A record no file holds is none (the reader refuses it).
            header_.startRecord =
                record >= 0 && record <= std::numeric_limits<float>::max() ? record : 0.0f;
        }
        encoder_.emplace(header_);
    }
    return *encoder_;
}

void KeyRecorder::fail(const std::string& reason) {
    if (!failed_) error_ = reason;
    failed_ = true;
}

KeyRecorder::~KeyRecorder() {
    if (!finished_) {
        writeEmptyPolls();
        write();
        if (file_) file_->commit();
    }
}

void KeyRecorder::observe(Op op, const std::string& key) {
    if (finished_) return;
    const std::uint64_t now = pc_.now();
    if (op == Op::poll && key.empty()) {
        if (emptyPolls_ == 0) emptyPollsSince_ = now;
        ++emptyPolls_;
        // A run of more polls than a file holds is split, like one that lasts long.
        if (now - emptyPollsSince_ >= emptyPollsWriteUnits || emptyPolls_ == maxEmptyPolls) {
            writeEmptyPolls();
            write();
        }
        return;
    }
    writeEmptyPolls();
    try {
        encoder().add(KeyRecord{op, key, op == Op::poll ? 0 : now, 1});
    } catch (const std::invalid_argument&) {
        // A key no keyboard delivers: the file stops before it, unfinished.
        fail("a key no keyboard delivers was read");
    }
    write();
}

// The queue empties before its end only when a key silenced it. A silence that
// the speaker would have reached by itself changes nothing the game sees.
void KeyRecorder::Clock::waitUntil(std::uint64_t deadline, bool wakeOnKey) {
    const SoundQueue& sound = recorder_.pc_.sound;
    const bool sounding = !sound.idle();
    const std::uint64_t soundEnd = sound.pitNow() + sound.pitUntilIdle();
    // A key wait may last long: what was read before it goes into the file first.
    if (deadline == noDeadline) {
        recorder_.writeEmptyPolls();
        recorder_.write();
    }
    frontEnd->waitUntil(deadline, wakeOnKey);
    if (sounding && sound.idle() && sound.pitNow() < soundEnd)
        recorder_.silenced(std::min(deadline, frontEnd->now()));
}

void KeyRecorder::silenced(std::uint64_t time) {
    if (finished_) return;
    writeEmptyPolls();
    try {
        encoder().addSilence(time);
    } catch (const std::invalid_argument&) {
        fail("the recording cannot hold a silence at this time");
    }
    write();
}

bool KeyRecorder::finish(const RecordingEnd& end) {
    if (!finished_) {
        writeEmptyPolls();
        try {
            encoder().finish(end);
        } catch (const std::invalid_argument&) {
            fail("the recording cannot hold its end at this time");
        }
        write();
        if (file_ && !file_->commit()) fail(file_->error());
        finished_ = true;
    }
    return !failed_;
}

void KeyRecorder::writeEmptyPolls() {
    if (emptyPolls_ == 0) return;
    encoder().add(KeyRecord{Op::poll, "", 0, emptyPolls_});
    emptyPolls_ = 0;
}

void KeyRecorder::write() {
    const std::vector<std::uint8_t> bytes = encoder().take();
    if (bytes.empty() || failed_) return;
    if (memory_)
        memory_->insert(memory_->end(), bytes.begin(), bytes.end());
    else if (!file_->write(bytes.data(), bytes.size()))
        fail(file_->error());
}

} // namespace glyph
