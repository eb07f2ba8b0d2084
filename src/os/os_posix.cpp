// SPDX-License-Identifier: MIT
// The operating-system seam on Linux, the BSDs and macOS (and the page's
// emulated file system).
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "os/os.h"
#include "os/user_dirs.h"

namespace glyph::os {

namespace {

// A folder settings file is a few lines; anything larger is not one.
constexpr std::size_t mostUserDirsBytes = 64 * 1024;

// Call it right after the failing call, before anything else can overwrite errno. The generic
// category lets codes compare equal to std::errc values.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

Kind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return Kind::regular;
    if (S_ISDIR(mode)) return Kind::folder;
    // Only the lstat branch of fileInfo() can report this; stat and fstat describe what the link
    // leads to.
    if (S_ISLNK(mode)) return Kind::link;
    return Kind::other;
}

FileInfo infoOf(const struct stat& st) {
    // The mask drops the file type bits that kindOf() has already read: 0100644 becomes 0644.
    // Set-user-ID, set-group-ID and sticky bits stay.
    return {kindOf(st.st_mode), unsigned(st.st_mode & 07777), std::uint32_t(st.st_uid),
            std::uint64_t(st.st_size)};
}

int fdOf(std::intptr_t handle) {
    return int(handle);
}

// A FIFO opened without waiting reads as it would with a writer gone.
void clearNonBlocking(int fd, Pipes pipes) {
    if (pipes == Pipes::dontWait) return;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

} // namespace

FileInfo fileInfo(const Path& path, bool followLinks) {
    struct stat st {};
    const int result = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    // Whatever the reason for the failure, the default Kind::missing comes back, so a name behind
    // an unsearchable folder reads as missing too.
    if (result != 0) return {};
    return infoOf(st);
}

File::~File() {
    // An error from this close is lost; a caller who must know of it calls close() first, which
    // leaves nothing to do here.
    if (isOpen()) ::close(fdOf(handle_));
}

File::File(File&& other) noexcept : handle_(other.handle_) {
    // Without this both objects would close the same descriptor.
    other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept {
    // Moving a file onto itself would otherwise close the descriptor it is meant to keep.
    if (this != &other) {
        if (isOpen()) ::close(fdOf(handle_));
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

File File::openToRead(const Path& path, Pipes pipes, std::error_code& error) {
    // Without waiting a FIFO with no writer reads as empty at once; with it
    // the open waits for the writer, as a shell's <(...) needs.
    const int nonBlocking = pipes == Pipes::dontWait ? O_NONBLOCK : 0;
    // O_NONBLOCK stays set on the descriptor, which is why read() has to deal with EAGAIN.
    const int fd = ::open(path.c_str(), O_RDONLY | nonBlocking | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = lastError();
        return {};
    }
    return File(fd);
}

File File::createNew(const Path& path, unsigned mode, std::error_code& error) {
    // O_EXCL makes the check and the creation one step, and a dangling link counts as taken. The
    // umask still trims the mode: 0666 under umask 022 gives 0644.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
    if (fd < 0) error = lastError();
    return fd < 0 ? File() : File(fd);
}

File File::openInPlace(const Path& path, bool create, bool followLinks, Pipes pipes,
                       std::error_code& error) {
    // There is no O_TRUNC, so old bytes past those written remain until resize() cuts them.
    int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    if (create) flags |= O_CREAT;
    if (!followLinks) flags |= O_NOFOLLOW;
    // Opening a FIFO for writing this way fails at once when it has no reader.
    if (pipes == Pipes::dontWait) flags |= O_NONBLOCK;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        error = lastError();
        return {};
    }
    clearNonBlocking(fd, pipes);
    return File(fd);
}

File File::openLock(const Path& path, std::error_code& error) {
    // Never through a link, and never waiting on a pipe planted there.
    constexpr int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_RDWR | flags, 0644);
    if (fd < 0 && errno == EACCES) // another user's lock file: reading is enough to lock
        fd = ::open(path.c_str(), O_RDONLY | flags, 0644);
    if (fd < 0) {
        error = lastError();
        return {};
    }
    return File(fd);
}

FileInfo File::info() const {
    struct stat st {};
    if (!isOpen() || ::fstat(fdOf(handle_), &st) != 0) return {};
    return infoOf(st);
}

std::optional<std::size_t> File::read(void* data, std::size_t size, std::error_code& error) {
    for (;;) {
        const ssize_t n = ::read(fdOf(handle_), data, size);
        // A count below `size` is no error and does not mean the end; readUpTo() keeps calling
        // until it gets 0.
        if (n >= 0) return std::size_t(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0; // a FIFO with nothing in it
        error = lastError();
        return std::nullopt;
    }
}

bool File::write(const void* data, std::size_t size, std::optional<std::uint64_t> offset,
                 std::error_code& error) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // pwrite leaves the file position alone, so the offset is advanced by hand below. If 4 of
        // 10 bytes go out at offset 100, the next round writes 6 at 104.
        const ssize_t n = offset ? ::pwrite(fdOf(handle_), bytes, size, off_t(*offset))
                                 : ::write(fdOf(handle_), bytes, size);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 sets no errno and would loop for ever if retried, so it is reported as a
        // full disk.
        if (n <= 0) {
            error = n < 0 ? lastError() : std::make_error_code(std::errc::no_space_on_device);
            return false;
        }
        bytes += n;
        size -= std::size_t(n);
        if (offset) *offset += std::uint64_t(n);
    }
    return true;
}

bool File::canSeek() const {
    // Seeking by 0 moves nothing, but fails on a pipe, a FIFO or a socket.
    return isOpen() && ::lseek(fdOf(handle_), 0, SEEK_CUR) >= 0;
}

bool File::resize(std::uint64_t size, std::error_code& error) {
    if (::ftruncate(fdOf(handle_), off_t(size)) == 0) return true;
    error = lastError();
    return false;
}

bool File::setMode(unsigned mode, std::error_code& error) {
    // Unlike the mode given at creation, this one is not trimmed by the umask.
    if (::fchmod(fdOf(handle_), mode_t(mode)) == 0) return true;
    error = lastError();
    return false;
}

bool File::flush(std::error_code& error) {
    if (::fsync(fdOf(handle_)) == 0) return true;
    error = lastError();
    return false;
}

bool File::close(std::error_code& error) {
    if (!isOpen()) return true;
    const int fd = fdOf(handle_);
    // Forgotten before the close, even if that fails: the number may soon belong to another open
    // file, which the destructor must not close.
    handle_ = -1;
    if (::close(fd) == 0) return true;
    error = lastError();
    return false;
}

File::Lock File::tryLock(std::error_code& error) {
    for (;;) {
        // flock also accepts a read-only descriptor, which openLock()'s second attempt relies on.
        if (::flock(fdOf(handle_), LOCK_EX | LOCK_NB) == 0) return Lock::taken;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return Lock::busy;
        error = lastError();
        return Lock::failed;
    }
}

bool replaceFile(const Path& from, const Path& to, std::error_code& error) {
    // rename is atomic only within one file system; across two it fails.
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    error = lastError();
    return false;
}

void flushFolder(const Path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return; // failing here loses nothing
    ::fsync(fd);
    ::close(fd);
}

std::uint64_t processId() {
    return std::uint64_t(::getpid());
}

bool processRuns(std::uint64_t id) {
    const pid_t pid = pid_t(id);
    // The id must survive the narrowing: with a 32-bit pid_t, 2^32 + 5 would turn into 5 and is
    // refused. Zero and negative values would make kill address groups of processes.
    if (pid <= 0 || std::uint64_t(pid) != id) return false;
    // Signal 0 only checks for existence; EPERM means that the process is there but belongs to
    // another user.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::optional<std::uint32_t> userId() {
    return std::uint32_t(::getuid());
}

Path programFolder() {
    std::error_code error;
    const Path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // Where there is no such link to read, the answer is the current folder.
    return error ? Path(".") : exe.parent_path();
}

std::vector<Path> programDataFolders(const Path& installed) {
    const Path program = programFolder(); // a read of /proc/self/exe: once
    // With the program in /opt/g/bin and `installed` /usr/share/x, the order is /opt/g/bin/assets,
    // /opt/g/bin, /opt/g/share/x, /usr/share/x.
    return {program / "assets", program, program.parent_path() / "share" / installed.filename(),
            installed};
}

Path homeFolder() {
    // An empty HOME counts as unset, and the user database is asked next.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && *user->pw_dir)
        return user->pw_dir;
    return {};
}

Path dataHome() {
    return xdgFolder(std::getenv("XDG_DATA_HOME"), homeFolder(), Path(".local") / "share");
}

Path configHome() {
    return xdgFolder(std::getenv("XDG_CONFIG_HOME"), homeFolder(), ".config");
}

Path picturesFolder() {
    const Path home = homeFolder();
    const Path settings = userDirsFile(std::getenv("XDG_CONFIG_HOME"), home);
    std::error_code error;
    File file = File::openToRead(settings, Pipes::dontWait, error);
    std::vector<std::uint8_t> bytes;
    // A missing, unreadable or oversized file gives nullopt, while an empty one is passed on as
    // empty text.
    if (!file.isOpen() || readUpTo(file, mostUserDirsBytes, bytes, error) != ReadEnd::whole)
        return picturesDir(std::nullopt, home);
    const std::string text(bytes.begin(), bytes.end());
    return picturesDir(text, home);
}

std::tm localTime(std::time_t seconds) {
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return local;
}

void useStartingConsole() {}

// This holds for the whole process; File::write() then returns false with EPIPE.
void ignoreBrokenPipes() {
    ::signal(SIGPIPE, SIG_IGN);
}

bool standsForOpenFile(const Path& path) {
    std::error_code error;
    // Made absolute and tidied as text only: resolving links would turn /dev/stdout into its
    // target and lose the name tested below.
    const Path name = std::filesystem::absolute(path, error).lexically_normal();
    if (error) return false;
    const Path folder = name.parent_path();
    if (folder == "/dev")
        return name.filename() == "stdout" || name.filename() == "stderr" ||
               name.filename() == "stdin";
    // /dev/fd/N, /proc/self/fd/N, /proc/PID/fd/N
    return folder == "/dev/fd" || (folder.filename() == "fd" && *std::next(name.begin()) == "proc");
}

} // namespace glyph::os
