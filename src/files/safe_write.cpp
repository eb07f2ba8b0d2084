// SPDX-License-Identifier: MIT
#include "files/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace glyph {

namespace fs = std::filesystem;

namespace {

constexpr int mostTempAttempts = 100;

std::atomic<unsigned> tempCounter{0};

// Makes the rename itself last across a power cut; failing here loses nothing.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

SafeWrite::SafeWrite(const fs::path& target) : target_(target) {
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    struct stat link {};
    const bool dangling = !exists && ::lstat(target.c_str(), &link) == 0;
    if ((exists && !S_ISREG(old.st_mode)) || dangling) {
        // A device, a FIFO (or a link to nowhere yet): what the user named is
        // written into as it stands.
        fd_ = ::open(target.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            fail(errno);
            return;
        }
        canSeek_ = ::lseek(fd_, 0, SEEK_CUR) >= 0;
        return;
    }
    if (exists) {
        // Through a link the file it leads to is replaced, and the link stays.
        std::error_code ec;
        const fs::path resolved = fs::canonical(target, ec);
        if (!ec) target_ = resolved;
    }
    const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    const std::string name = target_.filename().string();
    for (int attempt = 0; attempt < mostTempAttempts; ++attempt) {
        const fs::path temp = folder / ("." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(tempCounter++));
        // Made here and only here: never a file or a link someone else put there.
        fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     exists ? 0600 : 0666);
        if (fd_ >= 0) {
            temp_ = temp;
            break;
        }
        if (errno != EEXIST) {
            fail(errno);
            return;
        }
    }
    if (fd_ < 0) {
        fail(EEXIST);
        return;
    }
    if (exists) ::fchmod(fd_, old.st_mode & 07777); // the new file keeps the old one's mode
    canSeek_ = true;
}

SafeWrite::~SafeWrite() {
    if (!committed_) discard();
}

void SafeWrite::fail(int errorNumber) {
    if (error_.empty()) error_ = std::strerror(errorNumber);
}

void SafeWrite::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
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

// Every byte, through interrupted and short writes; at `offset` when given,
// else where the file stands.
bool SafeWrite::writeAll(const void* data, std::size_t size, std::optional<std::uint64_t> offset) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n =
            offset ? ::pwrite(fd_, bytes, size, off_t(*offset)) : ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail(n < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += n;
        size -= std::size_t(n);
        if (offset) *offset += std::uint64_t(n);
    }
    return true;
}

bool SafeWrite::commit() {
    if (failed()) {
        discard();
        return false;
    }
    // The bytes are on the disk before the new name points at them.
    if (!temp_.empty() && ::fsync(fd_) != 0) fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(errno);
    if (failed()) {
        discard();
        return false;
    }
    if (!temp_.empty()) {
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            fail(errno);
            discard();
            return false;
        }
        temp_.clear();
        syncFolder(target_.has_parent_path() ? target_.parent_path() : fs::path("."));
    }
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
