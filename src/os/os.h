// SPDX-License-Identifier: MIT
// What the program asks of the operating system beyond the C++ library. One
// side per system (os_posix.cpp; a Windows side beside it); nothing above this
// header sees a descriptor, a handle or a system header. Paths are
// std::filesystem::path (UTF-8 inside); errors are std::error_code, whose
// message() is the reason a person is shown. What a system does not have
// (links, permission bits) reads as "not applicable" rather than faked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace glyph::os {

using Path = std::filesystem::path;

// What is at a name, its link not followed.
enum class Kind { missing, regular, folder, link, other /* a device, a FIFO, a socket */ };

struct FileInfo {
    Kind kind = Kind::missing;
    // Permission bits (0644); nullopt where the system has none.
    std::optional<unsigned> mode;
    // Who owns it, where the system says: 0 for the superuser.
    std::optional<std::uint32_t> owner;
    std::uint64_t size = 0;
};

// The name itself (a link is a link); fileInfo(path, true) what it leads to.
// For the safe writer, the score store and the reader.
FileInfo fileInfo(const Path& path, bool followLinks = false);

// How a FIFO is met. A key script named as <(...) is waited for; a settings
// file, a folder settings file or a record is not (no writer there, or no
// reader, would stall the program for ever).
enum class Pipes { wait, dontWait };

// One open file; closed when it goes. Every open is binary and not handed to
// programs this one starts.
class File {
  public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // For reading (files/read_file.cpp, the lock).
    static File openToRead(const Path& path, Pipes pipes, std::error_code& error);
    // A new file under a name nobody else has made: fails when the name is
    // taken, by a file or a link (the safe writer's temporaries, screenshots).
    static File createNew(const Path& path, unsigned mode, std::error_code& error);
    // The file as it stands, for writing over its bytes; made when missing
    // and `create` is true. Links are followed only with `followLinks` (the
    // safe writer's devices and FIFOs named on the command line).
    static File openInPlace(const Path& path, bool create, bool followLinks, Pipes pipes,
                            std::error_code& error);
    // SCORE.DAT.lock: made when missing, never through a link, never waiting
    // on a FIFO; opened for reading when it is another user's.
    static File openLock(const Path& path, std::error_code& error);

    bool isOpen() const { return handle_ >= 0; }
    FileInfo info() const;

    // Bytes read: 0 at the end (and from a FIFO with nothing waiting, under
    // Pipes::dontWait); nullopt on failure.
    std::optional<std::size_t> read(void* data, std::size_t size, std::error_code& error);
    // Every byte, through interrupted and short writes; at `offset` when
    // given, else where the file stands.
    bool write(const void* data, std::size_t size, std::optional<std::uint64_t> offset,
               std::error_code& error);
    bool canSeek() const;
    bool resize(std::uint64_t size, std::error_code& error);
    // Sets the permission bits; true where the system has none to set.
    bool setMode(unsigned mode, std::error_code& error);
    // The bytes on the disk (fsync).
    bool flush(std::error_code& error);
    bool close(std::error_code& error);

    // The save lock, exclusive, as long as the file stays open.
    enum class Lock { taken, busy, failed };
    Lock tryLock(std::error_code& error);

  private:
    explicit File(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
};

// Reads the rest of the file into `bytes`, never more than limit + 1 bytes
// (files/read_file.cpp and the desktop's folder settings): `whole` when it
// ended within the limit; `bytes` is empty otherwise.
enum class ReadEnd { whole, tooLarge, failed };
ReadEnd readUpTo(File& file, std::size_t limit, std::vector<std::uint8_t>& bytes,
                 std::error_code& error);

// Whether a name stands for a file the program was handed rather than for a
// file of its own (/dev/stdout, /dev/fd/3, /proc/self/fd/1): the safe writer
// writes into it where it stands, whatever it leads to.
bool standsForOpenFile(const Path& path);

// Puts `from` in place of `to` in one step, `to` replaced when it exists (the
// safe writer's commit).
bool replaceFile(const Path& from, const Path& to, std::error_code& error);
// Makes a rename in `folder` last across a power cut (the safe writer); a
// no-op where the system has nothing of the kind.
void flushFolder(const Path& folder);

// An id of this process for names of its own temporaries (the safe writer),
// and whether the process of such an id still runs (the sweep of leftovers).
std::uint64_t processId();
bool processRuns(std::uint64_t id);
// The user this process runs as, as FileInfo::owner names owners (the sweep
// of a window's leftovers removes only this user's files).
std::optional<std::uint32_t> userId();

// The folder the running program is in; "." when the system cannot say.
Path programFolder();

// The folders the program's own files (the shape files) are looked for in
// when none is named, in order (app/run.cpp); `installed` is the folder the
// build was configured to install them in. On Windows a program keeps them
// beside itself: its own folder alone. Elsewhere its folder's assets/ and
// the folder itself (a build tree, an unpacked archive), then the same data
// folder under the prefix the program lies in now (moved since), then
// `installed`.
std::vector<Path> programDataFolders(const Path& installed);

// The player's folders, as the desktop keeps them (app/run.cpp: the data
// folder; app/settings.cpp: the config folder; frontends/sdl: pictures).
// Empty when the system names none.
Path homeFolder();
Path dataHome();
Path configHome();
Path picturesFolder();

// The local time of a clock reading (the screenshots' names).
std::tm localTime(std::time_t seconds);

// Text inside the program is UTF-8 (the command line too: SDL's WinMain
// hands it over so on Windows). A path made of such text, and the text of a
// path for a message: on Windows a plain std::string would be read in the
// C library's code page, and a name outside it would not convert back.
Path pathFromUtf8(std::string_view text);
std::string utf8Of(const Path& path);

// Before the first word is printed (main.cpp): on Windows, where the program
// is a window program with no console of its own, --help, --version and the
// errors go to the console it was started from, if any; output already sent
// to a file or a pipe stays there. Nothing elsewhere.
void useStartingConsole();

// A write to a pipe whose reader has gone fails (EPIPE) instead of ending the
// program: it is one output that cannot be written (app/run.cpp, at the start).
void ignoreBrokenPipes();

} // namespace glyph::os
