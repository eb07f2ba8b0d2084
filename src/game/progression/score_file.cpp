// SPDX-License-Identifier: MIT
#include "game/progression/score_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <thread>

#include "game/base/game.h"
#include "pc/float_text.h"
#include "pc/video/screen.h"

namespace glyph {

namespace {

constexpr std::uint8_t endOfFileMark = 0x1A;
constexpr std::uint8_t carriageReturn = 0x0D;
constexpr std::uint8_t lineFeed = 0x0A;
constexpr std::uint8_t blank = ' ';
constexpr std::uint8_t comma = ',';
constexpr std::uint8_t quote = '"';

// A score file is one short line; nothing beyond this much is looked at.
constexpr std::size_t readLimit = 64 * 1024;

constexpr std::string_view tempPrefix = "SCORE.DAT.tmp-";
constexpr std::size_t tempNameLetters = 8;     // made by a save
constexpr std::size_t maxTempNameLetters = 16; // taken for a leftover (older saves used the pid)
constexpr int tempNameTries = 100;
// A copy of the game holds the lock only while it writes a few bytes; one that
// holds it longer is stuck, and the save goes on without it.
constexpr auto lockPatience = std::chrono::seconds(5);
constexpr auto lockRetry = std::chrono::milliseconds(10);
constexpr auto holdPatience = std::chrono::seconds(60);

// Walks the file's bytes as a sequential file of the PC is read: the mark
// 0x1A, or the last byte, is the end of the file.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
        for (std::size_t i = 0; i < bytes_.size(); ++i) {
            if (bytes_[i] == endOfFileMark) {
                bytes_ = bytes_.first(i);
                break;
            }
        }
    }
    bool atEnd() const { return pos_ >= bytes_.size(); }
    std::uint8_t peek() const { return bytes_[pos_]; }
    std::uint8_t next() { return bytes_[pos_++]; }
    void skipBlanks() {
        while (!atEnd() && peek() == blank) ++pos_;
    }
    // A carriage return that ends a field takes a line feed after it along.
    void takeLineEnd() {
        if (!atEnd() && peek() == carriageReturn) {
            ++pos_;
            if (!atEnd() && peek() == lineFeed) ++pos_;
        } else if (!atEnd() && peek() == lineFeed) {
            ++pos_;
        }
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

bool endsScoreField(std::uint8_t c) {
    return c == comma || c == blank || c == carriageReturn || c == lineFeed;
}

// The score field is read as a decimal number in single precision: its leading numeric part counts
// (an optional sign, digits with at most one point, an optional exponent E or D with its own sign
// and digits) and the first character that does not fit ends it, so "12AB" reads 12 and "AB" 0. A
// number beyond the range of single precision reads as 0, as a failed read.
float readDecimal(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    std::string number;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            number += c;
            digits = true;
        } else if (c == '.' && !point) {
            number += c;
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return 0;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
        const std::size_t firstDigit = j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') exponent += text[j++];
        if (j > firstDigit) number += exponent; // "1E" alone is just 1
    }

    float value = 0;
    if (!readFloat(number.data(), number.data() + number.size(), value) || !std::isfinite(value))
        return 0;
    return negative ? -value : value;
}

// The score field: blanks before it skipped, ended by a comma, a blank or a
// line end. A field longer than the limit is cut; the rest of it is dropped.
float readScoreField(Reader& in) {
    in.skipBlanks();
    std::string field;
    while (!in.atEnd() && !endsScoreField(in.peek())) {
        const std::uint8_t c = in.next();
        if (field.size() < scoreFieldLimit) field += char(c);
    }
    // What ended the field: blanks after it, then a comma or a line end, belong to it.
    in.skipBlanks();
    if (!in.atEnd() && in.peek() == comma)
        in.next();
    else
        in.takeLineEnd();
    return readDecimal(field);
}

// The name field: between double quotes everything counts up to the closing
// quote (or the end of the file); without quotes it runs to a comma or a
// carriage return, line feeds left out and trailing blanks dropped. A line feed
// followed by a carriage return is left out as a pair and does not end the name.
std::string readNameField(Reader& in) {
    in.skipBlanks();
    std::string name;
    if (in.atEnd()) return name;
    if (in.peek() == quote) {
        in.next();
        while (!in.atEnd() && in.peek() != quote && name.size() < scoreFieldLimit)
            name += char(in.next());
        return name;
    }
    while (!in.atEnd() && name.size() < scoreFieldLimit) {
        const std::uint8_t c = in.peek();
        if (c == comma || c == carriageReturn) break;
        in.next();
        if (c == lineFeed) {
            if (!in.atEnd() && in.peek() == carriageReturn) in.next();
            continue;
        }
        name += char(c);
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

std::vector<std::uint8_t> readUpTo(const std::filesystem::path& file, std::size_t limit) {
    std::vector<std::uint8_t> bytes;
    std::error_code error;
    // Only a plain file is opened: a pipe or a device could keep the read waiting.
    if (!std::filesystem::is_regular_file(file, error)) return bytes;
    std::ifstream in(file, std::ios::binary);
    if (!in) return bytes;
    bytes.resize(limit);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(limit));
    bytes.resize(std::size_t(in.gcount()));
    return bytes;
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long n = scoreFileCalls().write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// Makes the rename itself last across a power cut; failing here loses nothing.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

ScoreRecord parseScoreFile(std::span<const std::uint8_t> bytes) {
    Reader in(bytes);
    ScoreRecord record;
    if (in.atEnd()) return record;
    record.score = readScoreField(in);
    record.name = readNameField(in);
    return record;
}

std::vector<std::uint8_t> formatScoreFile(float score, std::string_view name) {
    std::string text = formatNumberBare(score);
    text += ",\"";
    text += name;
    text += "\"\r\n";
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(endOfFileMark); // the end-of-file mark closes a sequential file
    return bytes;
}

ScoreFileCalls& scoreFileCalls() {
    static ScoreFileCalls calls{
        [](const char* path, int flags, unsigned mode) {
            return ::open(path, flags, mode_t(mode));
        },
        [](int fd, const void* data, std::size_t size) { return long(::write(fd, data, size)); },
        [](const char* from, const char* to) { return std::rename(from, to); }};
    return calls;
}

namespace {

// The file the record is read from: the data folder's, or, when it has none
// yet, the old one in the current directory.
std::filesystem::path scoreFileToRead(const Game& game) {
    std::filesystem::path file = game.settings.dataDir / scoreFileName;
    std::error_code error;
    if (!std::filesystem::exists(file, error) && !game.settings.legacyScoreDir.empty())
        file = game.settings.legacyScoreDir / scoreFileName;
    return file;
}

bool isLetterOrDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The exclusive lock on SCORE.DAT.lock, for as long as this lives. Without it
// (a folder that cannot be written, a file system without locks, a copy stuck
// in its save) the save goes on as it would alone.
class ScoreLock {
  public:
    explicit ScoreLock(const std::filesystem::path& folder) {
        const std::filesystem::path file = folder / scoreLockName;
        // Never through a link, and never waiting on a pipe planted there.
        constexpr int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        fd_ = scoreFileCalls().open(file.c_str(), O_RDWR | flags, 0644);
        if (fd_ < 0 && errno == EACCES) // another user's lock file: reading is enough to lock
            fd_ = scoreFileCalls().open(file.c_str(), O_RDONLY | flags, 0644);
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return;
        const auto giveUp = std::chrono::steady_clock::now() + lockPatience;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() >= giveUp)
                return;
            std::this_thread::sleep_for(lockRetry);
        }
        held_ = true;
    }
    ~ScoreLock() {
        if (fd_ >= 0) ::close(fd_); // lets the lock go
    }
    ScoreLock(const ScoreLock&) = delete;
    ScoreLock& operator=(const ScoreLock&) = delete;
    bool held() const { return held_; }

  private:
    int fd_ = -1;
    bool held_ = false;
};

// Removes what killed saves left behind: plain files under the temporary
// names, nothing else. Only under the lock, where no other save is writing one.
void removeLeftovers(const std::filesystem::path& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path name = it->path().filename();
        std::error_code ignored;
        if (isScoreTempName(name.native()) && it->is_regular_file(ignored) &&
            !it->is_symlink(ignored))
            std::filesystem::remove(it->path(), ignored);
    }
}

std::string tempNameLettersFrom(std::mt19937_64& random) {
    constexpr std::string_view letters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string name;
    for (std::size_t i = 0; i < tempNameLetters; ++i) name += letters[pick(random)];
    return name;
}

std::uint64_t randomSeed() {
    try {
        std::random_device device;
        return (std::uint64_t(device()) << 32) ^ device();
    } catch (const std::exception&) {
        return std::uint64_t(::getpid()) ^
               std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}

// Creates the file the record is written to first, under a name of its own
// that nobody else can have made (a link planted under it is never followed).
int createTemp(const std::filesystem::path& folder, mode_t mode, std::filesystem::path& temp) {
    std::mt19937_64 random(randomSeed());
    for (int attempt = 0; attempt < tempNameTries; ++attempt) {
        temp = folder / (std::string(tempPrefix) + tempNameLettersFrom(random));
        const int fd = scoreFileCalls().open(
            temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, unsigned(mode));
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// A SCORE.DAT that is a pipe or a device is written as it is, never replaced.
bool writeInPlace(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    const int fd =
        scoreFileCalls().open(file.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes);
    ok = ::close(fd) == 0 && ok;
    return ok;
}

void holdForTest() {
    const char* gate = std::getenv("GLYPH_HOLD_SAVE");
    if (!gate || !*gate) return;
    std::ofstream(std::string(gate) + ".held") << "held\n";
    const auto giveUp = std::chrono::steady_clock::now() + holdPatience;
    std::error_code error;
    while (!std::filesystem::exists(gate, error) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(lockRetry);
}

} // namespace

bool isScoreTempName(std::string_view fileName) {
    if (!fileName.starts_with(tempPrefix)) return false;
    const std::string_view letters = fileName.substr(tempPrefix.size());
    return !letters.empty() && letters.size() <= maxTempNameLetters &&
           std::all_of(letters.begin(), letters.end(), isLetterOrDigit);
}

void loadScoreFile(Game& game) {
    const std::vector<std::uint8_t> bytes = readUpTo(scoreFileToRead(game), readLimit);
    if (bytes.empty()) return; // missing, unreadable or empty: 0 and no name stay
    const ScoreRecord record = parseScoreFile(bytes);
    game.state.highScore = record.score;
    game.state.highScoreName = record.name;
}

bool saveScoreFile(Game& game) {
    holdForTest();
    const std::filesystem::path& folder = game.settings.dataDir;
    std::error_code error;
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
        if (error) return false;
    }
    const std::filesystem::path here = folder.empty() ? std::filesystem::path(".") : folder;
    const std::filesystem::path file = folder / scoreFileName;
    const ScoreLock lock(here);

    // Another copy of the game may have saved a record since this one read
    // the file: a record the score does not beat stays, here too. (Saves go to
    // the data folder only, so the old place's file cannot have changed.)
    if (const std::vector<std::uint8_t> bytes = readUpTo(file, readLimit); !bytes.empty()) {
        const ScoreRecord saved = parseScoreFile(bytes);
        if (!(game.state.score > saved.score)) {
            game.state.highScore = saved.score;
            game.state.highScoreName = saved.name;
            return true;
        }
    }
    if (lock.held()) removeLeftovers(here);

    const std::vector<std::uint8_t> record =
        formatScoreFile(game.state.score, game.state.highScoreName);
    struct stat old {};
    const bool exists = ::lstat(file.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode) && !S_ISDIR(old.st_mode))
        return writeInPlace(file, record);

    // The record goes into a file of its own first and replaces SCORE.DAT only
    // once it is safely on the disk, so a full disk or a crash never leaves a
    // half-written record behind. It keeps the old file's mode (a record kept
    // private stays private).
    const bool keepMode = exists && S_ISREG(old.st_mode);
    const mode_t mode = keepMode ? mode_t(old.st_mode & 07777) : mode_t(0644);
    std::filesystem::path temp;
    const int fd = createTemp(here, mode, temp);
    if (fd < 0) return false;
    bool ok = !keepMode || ::fchmod(fd, mode) == 0;
    ok = ok && writeAll(fd, record);
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = scoreFileCalls().rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) {
        std::filesystem::remove(temp, error);
        return false;
    }
    syncFolder(here);
    return true;
}

} // namespace glyph
