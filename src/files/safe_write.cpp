// SPDX-License-Identifier: MIT
#include "files/safe_write.h"

#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <system_error>

#include "files/file_calls.h"
#include "files/leftovers.h"

namespace glyph {

namespace fs = std::filesystem;

namespace {

constexpr int mostTempAttempts = 100;
constexpr std::size_t tempLetters = 8;

std::string randomLetters() {
    static thread_local std::mt19937_64 random([] {
        std::random_device device;
        return (std::uint64_t(device()) << 32) ^ device() ^ os::processId();
    }());
    constexpr std::string_view letters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string name;
    for (std::size_t i = 0; i < tempLetters; ++i) name += letters[pick(random)];
    return name;
}

fs::path folderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// A folder's flush makes its new names last across a power cut; the files
// themselves are whole on the disk before they get them. Renames into one
// folder within a second of its last flush share the next one (at the next
// rename there a second later, or when the program ends): a key script's
// thousands of shots take one flush a second instead of one each.
class FolderFlushes {
  public:
    void afterRename(const fs::path& folder) {
        const auto now = std::chrono::steady_clock::now();
        const std::lock_guard lock(mutex_);
        const auto last = lastFlush_.find(folder);
        if (last != lastFlush_.end() && now - last->second < interval) {
            pending_.insert(folder);
            return;
        }
        os::flushFolder(folder);
        lastFlush_[folder] = now;
        pending_.erase(folder);
    }
    ~FolderFlushes() {
        for (const fs::path& folder : pending_) os::flushFolder(folder);
    }

  private:
    static constexpr auto interval = std::chrono::seconds(1);
    std::mutex mutex_;
    std::map<fs::path, std::chrono::steady_clock::time_point> lastFlush_;
    std::set<fs::path> pending_;
};

FolderFlushes& folderFlushes() {
    static FolderFlushes flushes;
    return flushes;
}

// A new file under a temporary name beside `target`, made here and only
// here: never a file or a link someone else put there.
os::File createTemp(const fs::path& target, unsigned mode, fs::path& temp, std::error_code& error) {
    const fs::path folder = folderOf(target);
    const std::string name = target.filename().string();
    for (int attempt = 0; attempt < mostTempAttempts; ++attempt) {
        const fs::path candidate = folder / tempNameFor(name, os::processId(), randomLetters());
        error.clear();
        os::File file = fileCalls().createNew(candidate, mode, error);
        if (file.isOpen()) {
            temp = candidate;
            return file;
        }
        if (error != std::errc::file_exists) return {};
    }
    if (!error) error = std::make_error_code(std::errc::file_exists);
    return {};
}

} // namespace

SafeWrite::SafeWrite(const fs::path& target, const SafeWriteOptions& options) : target_(target) {
    const os::FileInfo atName = os::fileInfo(target);
    const bool isLink = atName.kind == os::Kind::link;
    const os::FileInfo old = isLink && options.followLinks ? os::fileInfo(target, true) : atName;
    // Without following, a link is a name to put a new file under.
    const bool exists = old.kind != os::Kind::missing && !(isLink && !options.followLinks);
    const bool dangling = isLink && options.followLinks && old.kind == os::Kind::missing;
    if ((exists && old.kind != os::Kind::regular) || dangling ||
        (options.followLinks && os::standsForOpenFile(target))) {
        // A device, a FIFO, a file handed to the program (or a link to
        // nowhere yet): what the user named is written into as it stands.
        openInPlace(options);
        return;
    }
    std::error_code error;
    os::File inPlace;
    if (exists) {
        // Through a link the file it leads to is replaced, and the link stays.
        if (isLink) {
            const fs::path resolved = fs::canonical(target, error);
            if (!error) target_ = resolved;
        }
        // A file that cannot be written is not replaced either.
        inPlace = os::File::openInPlace(target_, false, false, os::Pipes::dontWait, error);
        if (!inPlace.isOpen()) {
            fail(error);
            return;
        }
    }
    sweepLeftoversOnce(folderOf(target_));
    if (options.asItGoes) {
        openAsItGoes(exists ? old : os::FileInfo{}, std::move(inPlace), options);
        return;
    }
    file_ = createTemp(target_, exists ? 0600 : options.newMode, temp_, error);
    if (!file_.isOpen()) {
        if (!inPlace.isOpen()) {
            fail(error);
            return;
        }
        writeOver(std::move(inPlace));
        return;
    }
    // The new file keeps the old one's mode; never set on anything but the
    // plain file just made.
    if (exists && old.mode && file_.info().kind == os::Kind::regular)
        file_.setMode(*old.mode, error);
    canSeek_ = true;
}

// The folder takes no new file, but the file itself can be written: it is
// written over where it is.
void SafeWrite::writeOver(os::File inPlace) {
    file_ = std::move(inPlace);
    overRegular_ = true;
    canSeek_ = true;
}

void SafeWrite::openAsItGoes(const os::FileInfo& old, os::File inPlace,
                             const SafeWriteOptions& options) {
    std::error_code error;
    const bool exists = old.kind == os::Kind::regular;
    if (exists) {
        // The old file goes aside under a name made for it first, so that the
        // rename takes no file of anybody's.
        fs::path kept;
        os::File reserved = createTemp(target_, 0600, kept, error);
        reserved.close(error);
        if (kept.empty() || !fileCalls().replace(target_, kept, error)) {
            if (!kept.empty()) fs::remove(kept, error);
            writeOver(std::move(inPlace));
            return;
        }
        kept_ = kept;
        inPlace.close(error);
    }
    file_ = fileCalls().createNew(target_, exists ? 0600 : options.newMode, error);
    if (!file_.isOpen()) {
        fail(error);
        discard();
        return;
    }
    madeTarget_ = true;
    if (exists && old.mode) file_.setMode(*old.mode, error);
    canSeek_ = true;
}

void SafeWrite::openInPlace(const SafeWriteOptions& options) {
    std::error_code error;
    file_ = os::File::openInPlace(target_, true, options.followLinks, options.pipes, error);
    if (!file_.isOpen()) {
        fail(error);
        return;
    }
    canSeek_ = file_.canSeek();
}

SafeWrite::~SafeWrite() {
    if (!committed_) discard();
}

void SafeWrite::fail(const std::error_code& error) {
    if (error_.empty()) error_ = error.message();
}

// Gives the file up: the temporary goes, and a file written as it goes makes
// way for the old one again (or for none, when there was none).
void SafeWrite::discard() {
    std::error_code ignored;
    file_.close(ignored);
    if (!temp_.empty()) fs::remove(temp_, ignored);
    temp_.clear();
    if (!kept_.empty())
        fileCalls().replace(kept_, target_, ignored);
    else if (madeTarget_)
        fs::remove(target_, ignored);
    madeTarget_ = false;
    kept_.clear();
}

void SafeWrite::abandon(const std::string& reason) {
    if (error_.empty()) error_ = reason;
    discard();
}

bool SafeWrite::write(const void* data, std::size_t size) {
    return !failed() && writeAll(data, size, std::nullopt);
}

bool SafeWrite::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
    return !failed() && canSeek_ && writeAll(data, size, offset);
}

bool SafeWrite::writeAll(const void* data, std::size_t size, std::optional<std::uint64_t> offset) {
    std::error_code error;
    if (!file_.isOpen()) return false;
    if (!fileCalls().write(file_, data, size, offset, error)) {
        // At once: the room a doomed file holds may be what the record needs.
        fail(error);
        discard();
        return false;
    }
    const std::uint64_t from = offset ? *offset : position_;
    if (!offset) position_ += size;
    end_ = std::max(end_, from + size);
    return true;
}

bool SafeWrite::commit() {
    if (failed()) {
        discard();
        return false;
    }
    std::error_code error;
    // The bytes are on the disk before the new name points at them.
    if (overRegular_ && !file_.resize(end_, error)) fail(error);
    if (!failed() && (!temp_.empty() || overRegular_ || madeTarget_) && !file_.flush(error))
        fail(error);
    if (!file_.close(error)) fail(error);
    if (failed()) {
        discard();
        return false;
    }
    if (!temp_.empty()) {
        if (!fileCalls().replace(temp_, target_, error)) {
            fail(error);
            discard();
            return false;
        }
        temp_.clear();
        folderFlushes().afterRename(folderOf(target_));
    }
    if (!kept_.empty()) fs::remove(kept_, error);
    committed_ = true;
    return true;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ea, eb;
    const fs::file_status sa = fs::status(a, ea);
    const fs::file_status sb = fs::status(b, eb);
    const bool aExists = fs::exists(sa);
    const bool bExists = fs::exists(sb);
    if (aExists != bExists) return false;
    if (aExists) return fs::equivalent(a, b, ea) && !ea && !fs::is_character_file(sa);
    // Neither is there yet: the same name in the same folder.
    const fs::path wa = fs::weakly_canonical(fs::absolute(a, ea), ea);
    const fs::path wb = fs::weakly_canonical(fs::absolute(b, eb), eb);
    return !ea && !eb && wa == wb;
}

} // namespace glyph
