// SPDX-License-Identifier: MIT
#include "pc/sound/sound_queue.h"

#include "pc/host.h"

namespace glyph {

// Plays queued tones back to back on a clock of timer cycles. push starts a tone or lines it up,
// and advanceTo alone moves the clock, so the times from pitUntilIdle and pitUntilNext shrink only
// as the sound side advances. Entries wait only while a tone sounds, so a silent speaker means an
// empty queue. Every public method takes the mutex, which is not recursive; startNextLocked takes
// none and needs its caller to hold it.
bool SoundQueue::push(ToneEntry entry) {
    if (entry.units == 0) return false;
    std::lock_guard lock(mutex_);
    if (!sounding_ && waiting_.empty()) {
        sounding_ = true;
        currentFrequency_ = entry.frequency;
        currentEnd_ = now_ + std::uint64_t(entry.units) * pitClocksPerUnit;
        return true;
    }
    if (waiting_.size() >= maxWaiting) return false;
    waiting_.push_back(entry);
    return true;
}

void SoundQueue::stopAll() {
    std::lock_guard lock(mutex_);
    waiting_.clear();
    sounding_ = false;
    currentFrequency_ = 0;
    currentEnd_ = now_;
}

std::size_t SoundQueue::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

bool SoundQueue::idle() const {
    std::lock_guard lock(mutex_);
    return !sounding_ && waiting_.empty();
}

std::uint64_t SoundQueue::pitUntilIdle() const {
    std::lock_guard lock(mutex_);
    if (!sounding_) return 0;
    std::uint64_t total = currentEnd_ - now_;
    for (const ToneEntry& entry : waiting_) total += std::uint64_t(entry.units) * pitClocksPerUnit;
    return total;
}

std::uint64_t SoundQueue::pitUntilNext() const {
    std::lock_guard lock(mutex_);
    return sounding_ ? currentEnd_ - now_ : 0;
}

std::uint64_t SoundQueue::pitNow() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void SoundQueue::startNextLocked(std::uint64_t at) {
    if (waiting_.empty()) {
        sounding_ = false;
        currentFrequency_ = 0;
        currentEnd_ = at;
        return;
    }
    const ToneEntry next = waiting_.front();
    waiting_.pop_front();
    sounding_ = true;
    currentFrequency_ = next.frequency;
    currentEnd_ = at + std::uint64_t(next.units) * pitClocksPerUnit;
}

void SoundQueue::advanceTo(std::uint64_t pitTime, std::vector<ToneSegment>* played) {
    std::lock_guard lock(mutex_);
    if (pitTime <= now_) return;
    // Each tone that runs out before pitTime hands over to the next at the
    // very cycle it ends, as the BIOS-driven queue of the PC did.
    while (sounding_ && currentEnd_ <= pitTime) {
        // Takes a tone ending at 100 and a next one of 50 cycles: advanceTo(120) from 0 records 0
        // to 100 here and 100 to 120 after the loop, leaving 30 cycles. The next tone starts at
        // the old one's end, not at pitTime, so late calls add no gaps.
        if (played && currentEnd_ > now_) played->push_back({currentFrequency_, now_, currentEnd_});
        now_ = currentEnd_;
        startNextLocked(now_);
    }
    if (played && pitTime > now_)
        played->push_back({sounding_ ? currentFrequency_ : 0, now_, pitTime});
    now_ = pitTime;
}

} // namespace glyph
