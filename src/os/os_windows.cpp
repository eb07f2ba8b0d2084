// SPDX-License-Identifier: MIT
// The operating-system seam on Windows. Paths reach the system as UTF-16
// (the W calls); handles are binary by nature and opened not inheritable.
// Windows has no permission bits, no owners in the POSIX sense and no
// folder flush: those read as "not applicable", and MOVEFILE_WRITE_THROUGH
// stands in for flushing the folder after a replace. Errors the program
// names to a person are mapped to the POSIX ones, so that a message reads
// the same on every system.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "os/os.h"

namespace glyph::os {

namespace {

// How long a replace waits out another program (a virus scanner, an
// indexer, a second copy reading the record) that holds the target open.
constexpr auto sharingPatience = std::chrono::milliseconds(1000);
constexpr auto sharingRetry = std::chrono::milliseconds(50);

std::error_code errorOf(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return std::make_error_code(std::errc::permission_denied);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return std::make_error_code(std::errc::file_exists);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_WRITE_PROTECT:
        return std::make_error_code(std::errc::read_only_file_system);
    case ERROR_DIRECTORY:
        return std::make_error_code(std::errc::not_a_directory);
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_BAD_PATHNAME:
        return std::make_error_code(std::errc::invalid_argument);
    case ERROR_FILENAME_EXCED_RANGE:
        return std::make_error_code(std::errc::filename_too_long);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return std::make_error_code(std::errc::not_enough_memory);
    default:
        return {int(code), std::system_category()};
    }
}

std::error_code lastError() {
    return errorOf(::GetLastError());
}

bool isFolder(const Path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Windows refuses a folder opened or replaced as a file with "access
// denied"; POSIX says what it is, and so do we.
std::error_code lastErrorAt(const Path& path) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_ACCESS_DENIED && isFolder(path))
        return std::make_error_code(std::errc::is_a_directory);
    return errorOf(code);
}

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t valueOf(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

// Every open of ours shares reading, writing and deleting, so that another
// copy of the game can read the record while this one replaces it.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE openHandle(const Path& path, DWORD access, DWORD disposition, DWORD flags) {
    // No SECURITY_ATTRIBUTES: the handle is not inherited by programs we start.
    return ::CreateFileW(path.c_str(), access, shareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

// Symbolic links and junctions are links; other reparse points (OneDrive's
// files on demand in a synced Documents or Pictures folder, deduplicated
// files) are the files they stand for.
bool isLink(const Path& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE find = ::FindFirstFileW(path.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    ::FindClose(find);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
            found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

FileInfo infoOfHandle(HANDLE handle) {
    switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION information{};
        if (!::GetFileInformationByHandle(handle, &information)) return {};
        FileInfo info;
        info.kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::folder
                                                                              : Kind::regular;
        info.size = (std::uint64_t(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
        return info;
    }
    case FILE_TYPE_CHAR:
    case FILE_TYPE_PIPE:
        return {Kind::other, std::nullopt, std::nullopt, 0};
    default:
        return {};
    }
}

Path knownFolder(REFKNOWNFOLDERID id) {
    PWSTR wide = nullptr;
    Path folder;
    if (::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &wide) == S_OK && wide)
        folder = Path(std::wstring(wide));
    ::CoTaskMemFree(wide);
    return folder;
}

} // namespace

FileInfo fileInfo(const Path& path, bool followLinks) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLink(path);
        if (link && !followLinks) return {Kind::link, std::nullopt, std::nullopt, 0};
        if (!link && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return {Kind::folder, std::nullopt, std::nullopt, 0};
        if (!link)
            return {Kind::regular, std::nullopt, std::nullopt,
                    (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow};
    }
    // A device (NUL, COM1), a named pipe, or a link followed: ask an open handle.
    const HANDLE handle = openHandle(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) return {};
    const FileInfo info = infoOfHandle(handle);
    ::CloseHandle(handle);
    return info;
}

File::~File() {
    if (isOpen()) ::CloseHandle(handleOf(handle_));
}

File::File(File&& other) noexcept : handle_(other.handle_) {
    other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (isOpen()) ::CloseHandle(handleOf(handle_));
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

// Windows keeps its named pipes out of the folders (\\.\pipe\...): a file the
// program finds by itself is never one, so there is nothing to wait for.
File File::openToRead(const Path& path, Pipes /*pipes*/, std::error_code& error) {
    const HANDLE handle = openHandle(path, GENERIC_READ, OPEN_EXISTING, 0);
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastErrorAt(path);
        return {};
    }
    return File(valueOf(handle));
}

File File::createNew(const Path& path, unsigned /*mode: Windows has none*/,
                     std::error_code& error) {
    // CREATE_NEW fails on any name that is taken, a link included.
    const HANDLE handle = openHandle(path, GENERIC_WRITE, CREATE_NEW, 0);
    if (handle == INVALID_HANDLE_VALUE) error = lastError();
    return File(valueOf(handle));
}

File File::openInPlace(const Path& path, bool create, bool followLinks, Pipes /*pipes*/,
                       std::error_code& error) {
    if (!followLinks && isLink(path)) {
        error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        return {};
    }
    const HANDLE handle = openHandle(path, GENERIC_WRITE, create ? OPEN_ALWAYS : OPEN_EXISTING, 0);
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastErrorAt(path);
        return {};
    }
    return File(valueOf(handle));
}

File File::openLock(const Path& path, std::error_code& error) {
    if (isLink(path)) {
        error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        return {};
    }
    HANDLE handle = openHandle(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, 0);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED)
        handle = openHandle(path, GENERIC_READ, OPEN_EXISTING, 0); // locking needs reading only
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastErrorAt(path);
        return {};
    }
    File file(valueOf(handle));
    if (file.info().kind != Kind::regular) {
        error = std::make_error_code(std::errc::invalid_argument);
        return {};
    }
    return file;
}

FileInfo File::info() const {
    return isOpen() ? infoOfHandle(handleOf(handle_)) : FileInfo{};
}

std::optional<std::size_t> File::read(void* data, std::size_t size, std::error_code& error) {
    const HANDLE handle = handleOf(handle_);
    DWORD got = 0;
    const DWORD want = DWORD(std::min<std::size_t>(size, 1u << 30));
    if (::ReadFile(handle, data, want, &got, nullptr)) return std::size_t(got);
    const DWORD code = ::GetLastError();
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
    error = errorOf(code);
    return std::nullopt;
}

bool File::write(const void* data, std::size_t size, std::optional<std::uint64_t> offset,
                 std::error_code& error) {
    const char* bytes = static_cast<const char*>(data);
    const HANDLE handle = handleOf(handle_);
    while (size > 0) {
        const DWORD want = DWORD(std::min<std::size_t>(size, 1u << 30));
        DWORD put = 0;
        OVERLAPPED at{};
        if (offset) {
            at.Offset = DWORD(*offset & 0xffffffffu);
            at.OffsetHigh = DWORD(*offset >> 32);
        }
        if (!::WriteFile(handle, bytes, want, &put, offset ? &at : nullptr)) {
            error = lastError();
            return false;
        }
        if (put == 0) {
            error = std::make_error_code(std::errc::no_space_on_device);
            return false;
        }
        bytes += put;
        size -= put;
        if (offset) *offset += put;
    }
    return true;
}

bool File::canSeek() const {
    return isOpen() && ::GetFileType(handleOf(handle_)) == FILE_TYPE_DISK;
}

bool File::resize(std::uint64_t size, std::error_code& error) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = LONGLONG(size);
    if (::SetFileInformationByHandle(handleOf(handle_), FileEndOfFileInfo, &end, sizeof end))
        return true;
    error = lastError();
    return false;
}

bool File::setMode(unsigned /*mode*/, std::error_code& /*error*/) {
    return true; // no permission bits to set
}

bool File::flush(std::error_code& error) {
    if (::FlushFileBuffers(handleOf(handle_))) return true;
    error = lastError();
    return false;
}

bool File::close(std::error_code& error) {
    if (!isOpen()) return true;
    const HANDLE handle = handleOf(handle_);
    handle_ = -1;
    if (::CloseHandle(handle)) return true;
    error = lastError();
    return false;
}

File::Lock File::tryLock(std::error_code& error) {
    // The whole range, beyond the end too; the lock goes with the handle.
    OVERLAPPED at{};
    if (::LockFileEx(handleOf(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                     MAXDWORD, MAXDWORD, &at))
        return Lock::taken;
    const DWORD code = ::GetLastError();
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return Lock::busy;
    error = errorOf(code);
    return Lock::failed;
}

bool replaceFile(const Path& from, const Path& to, std::error_code& error) {
    // A folder in its place is named as one, at once (Windows says "access
    // denied", which would be waited out below).
    const DWORD attributes = ::GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    // A read-only target is the player's "leave this alone": refused, as
    // Windows itself does (and Wine does not).
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        error = std::make_error_code(std::errc::permission_denied);
        return false;
    }
    // One that another program has open is given a moment to be let go.
    const auto giveUp = std::chrono::steady_clock::now() + sharingPatience;
    for (;;) {
        if (::MoveFileExW(from.c_str(), to.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD code = ::GetLastError();
        if ((code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED) ||
            std::chrono::steady_clock::now() >= giveUp) {
            error = errorOf(code);
            return false;
        }
        std::this_thread::sleep_for(sharingRetry);
    }
}

void flushFolder(const Path& /*folder*/) {
    // Nothing of the kind: replaceFile's MOVEFILE_WRITE_THROUGH does this.
}

std::uint64_t processId() {
    return std::uint64_t(::GetCurrentProcessId());
}

bool processRuns(std::uint64_t id) {
    if (id > 0xFFFFFFFFu) return false;
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(id));
    if (!process) return ::GetLastError() == ERROR_ACCESS_DENIED; // another user's
    DWORD code = 0;
    const bool runs = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return runs;
}

std::optional<std::uint32_t> userId() {
    return std::nullopt; // as FileInfo::owner is there
}

Path programFolder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got = ::GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
        if (got == 0) return Path(".");
        if (got < name.size()) {
            name.resize(got);
            return Path(name).parent_path();
        }
        if (name.size() >= 32768) return Path(".");
        name.resize(name.size() * 2);
    }
}

std::vector<Path> programDataFolders(const Path& /*installed: no prefix here*/) {
    return {programFolder()};
}

Path homeFolder() {
    return knownFolder(FOLDERID_Profile);
}

// The record and the settings roam with the player's account: %APPDATA%.
Path dataHome() {
    return knownFolder(FOLDERID_RoamingAppData);
}

Path configHome() {
    return knownFolder(FOLDERID_RoamingAppData);
}

Path picturesFolder() {
    const Path pictures = knownFolder(FOLDERID_Pictures);
    return pictures.empty() ? Path(".") : pictures;
}

std::tm localTime(std::time_t seconds) {
    std::tm local{};
    ::localtime_s(&local, &seconds);
    return local;
}

// A window program (the GUI subsystem, so that Explorer opens no console
// beside the window) has no standard handles unless its starter gave some.
// When one is missing and the starter has a console, the C library's stream
// is pointed at that console; it takes UTF-8.
void useStartingConsole() {
    const auto missing = [](DWORD which) {
        const HANDLE handle = ::GetStdHandle(which);
        return handle == nullptr || handle == INVALID_HANDLE_VALUE ||
               ::GetFileType(handle) == FILE_TYPE_UNKNOWN;
    };
    const bool out = missing(STD_OUTPUT_HANDLE);
    const bool err = missing(STD_ERROR_HANDLE);
    if (!(out || err) || !::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (out && std::freopen("CONOUT$", "w", stdout)) std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (err && std::freopen("CONOUT$", "w", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
    ::SetConsoleOutputCP(CP_UTF8);
}

// No signal ends a Windows program for a broken pipe: a write fails there.
void ignoreBrokenPipes() {}

// The console and the standard handles are devices there (CON), written in
// place as every device is.
bool standsForOpenFile(const Path&) {
    return false;
}

} // namespace glyph::os
