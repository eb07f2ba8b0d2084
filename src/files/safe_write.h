// SPDX-License-Identifier: MIT
// Files written whole or not at all. A regular file (or a new one) is written
// under a temporary name in its own folder and renamed over the target only
// once every byte is on the disk; a target that is not a regular file (a
// device, a FIFO) is written in place and never replaced or removed. Nothing
// this code did not create is ever removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace glyph {

class SafeWrite {
  public:
    // Opens the temporary file (or the target itself, when it is no regular
    // file); failed() tells whether that worked.
    explicit SafeWrite(const std::filesystem::path& target);
    // Without a commit the temporary file goes again; the target is untouched.
    ~SafeWrite();
    SafeWrite(const SafeWrite&) = delete;
    SafeWrite& operator=(const SafeWrite&) = delete;

    // Each is a no-op once anything has failed.
    bool write(const void* data, std::size_t size);
    // Writes over bytes already written (a header whose sizes are known only
    // at the end); false when the target cannot seek.
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size);
    bool canSeek() const { return canSeek_; }
    // Gives up: the temporary file goes at once, with this reason.
    void abandon(const std::string& reason);
    // Closes the file and puts it in place of the target.
    bool commit();

    bool failed() const { return !error_.empty(); }
    // Why it failed: "No space left on device".
    const std::string& error() const { return error_; }

  private:
    bool writeAll(const void* data, std::size_t size, std::optional<std::uint64_t> offset);
    void fail(int errorNumber);
    void discard();

    std::filesystem::path target_; // where the file ends up
    std::filesystem::path temp_;   // empty when written in place
    int fd_ = -1;
    bool canSeek_ = false;
    bool committed_ = false;
    std::string error_;
};

// Whether two names lead to the same file: the same file on the same device
// for files that exist, the same place for names still to be made. Two names
// of one character device (/dev/null) do not count: nothing is lost there.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace glyph
