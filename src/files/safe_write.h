// SPDX-License-Identifier: MIT
// Files written whole or not at all. A regular file (or a new one) is written
// under a temporary name in its own folder and renamed over the target only
// once every byte is on the disk; a target that is not a regular file (a
// device, a FIFO) is written in place and never replaced or removed. A file
// that cannot be written (mode 0444) is refused as a shell redirection would
// refuse it; one that can be written in a folder that takes no new file is
// written in place. A name that stands for a file the program was handed
// (/dev/stdout, /dev/fd/N) is written where it stands too. The first write
// that fails gives the file up at once: its temporary goes, and with it the
// room it took on the disk. Nothing this code did not create is ever
// removed, and its own leftovers of killed runs go at the next write into
// their folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "os/os.h"

namespace glyph {

struct SafeWriteOptions {
    // With dontWait a FIFO that nobody reads fails at once instead of waiting
    // for a reader.
    os::Pipes pipes = os::Pipes::wait;
    // A new file's mode (less the umask); a replaced one keeps its own.
    unsigned newMode = 0666;
    // A target that is a link: the file it leads to is replaced and the link
    // stays; without, the link itself is replaced and what it leads to is
    // never touched (a file in a folder others can write, as SCORE.DAT).
    bool followLinks = true;
    // The file is written under its own name as it goes (a trace that can be
    // followed, a recording that keeps what was played up to a crash): the
    // file that was there waits beside it under a temporary name, goes at
    // the commit and comes back in its place when the new one is given up.
    bool asItGoes = false;
};

class SafeWrite {
  public:
    // Opens the temporary file (or the target itself, when it is no regular
    // file); failed() tells whether that worked.
    explicit SafeWrite(const std::filesystem::path& target, const SafeWriteOptions& options = {});
    // Without a commit the temporary file goes again; the target is as it was.
    ~SafeWrite();
    SafeWrite(const SafeWrite&) = delete;
    SafeWrite& operator=(const SafeWrite&) = delete;

    // Each is a no-op once anything has failed; a write that fails gives the
    // file up, as abandon() does.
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
    void fail(const std::error_code& error);
    void discard();
    void openInPlace(const SafeWriteOptions& options);
    void openAsItGoes(const os::FileInfo& old, os::File inPlace, const SafeWriteOptions& options);
    void writeOver(os::File inPlace);

    std::filesystem::path target_; // where the file ends up
    std::filesystem::path temp_;   // empty when written in place
    std::filesystem::path kept_;   // the old file, while one is written as it goes
    bool madeTarget_ = false;      // the file at the target is the one made here
    os::File file_;
    bool canSeek_ = false;
    bool committed_ = false;
    // A regular file written over in place: cut to what was written at the end.
    bool overRegular_ = false;
    std::uint64_t position_ = 0;
    std::uint64_t end_ = 0;
    std::string error_;
};

// Whether two names lead to the same file: the same file on the same device
// for files that exist, the same place for names still to be made. Two names
// of one character device (/dev/null) do not count: nothing is lost there.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace glyph
