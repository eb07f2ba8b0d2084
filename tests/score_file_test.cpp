// SPDX-License-Identifier: MIT
// SCORE.DAT: reading any bytes by the file's rules, writing the one-line
// record, and where the file is kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "files/file_calls.h"
#include "files/leftovers.h"
#include "game/progression/score_store.h"
#include "game/progression/score_text.h"
#include "game_fixture.h"
#include "posix_only.h"
#include "program_run.h"
#ifndef _WIN32
#include "ordinary_user.h"
#endif

namespace glyph::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// The names in a folder, in order.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct ParseCase {
    const char* what;
    std::string file;
    float score;
    std::string name;
};

// The score field is read as a single-precision number: its leading
// numeric part counts ("12AB" is 12, "AB" is 0), the exponent form included,
// and a number beyond single precision reads as 0.
const ParseCase parseCases[] = {
    {"the record as the game writes it", "700,\"ANN\"\r\n\x1A", 700, "ANN"},
    {"an empty file", "", 0, ""},
    {"a comma inside the quotes", "700,\"SMITH, J\"\r\n\x1A", 700, "SMITH, J"},
    {"a quote inside the name ends it", "700,\"AB\"CD\"\r\n\x1A", 700, "AB"},
    {"blanks at the start of a quoted name stay", "700,\"  ANN\"\r\n\x1A", 700, "  ANN"},
    {"an empty name", "700,\"\"\r\n\x1A", 700, ""},
    {"a negative score", "-100,\"X\"\r\n\x1A", -100, "X"},
    {"ten million in exponent form", "1E+07,\"X\"\r\n\x1A", 10000000, "X"},
    {"a quoted name running to the end of the file", "700,\"ANN", 700, "ANN"},
    {"line ends and blanks inside quotes", "700,\"A B\r\nC\"", 700, "A B\r\nC"},
    {"unquoted: line feeds left out, trailing blanks dropped", "700,AN\nN  \r\nXYZ", 700, "ANN"},
    {"unquoted: a line feed then a carriage return does not end it", "700,AB\n\rCD\r\n", 700,
     "ABCD"},
    {"unquoted: a comma ends it", "700,ANN,BOB", 700, "ANN"},
    {"unquoted: blanks before it are skipped", "700,   ANN\r\n", 700, "ANN"},
    {"0x1A ends the file inside a name", "700,\"AN\x1AXYZ\"", 700, "AN"},
    {"0x1A ends the file inside the score",
     "7\x1A"
     "00,\"ANN\"",
     7, ""},
    {"a file ending after the score", "700", 700, ""},
    {"a file ending after the score's line end", "700\r\n", 700, ""},
    {"the name on the line after the score", "700\r\n\"ANN\"", 700, "ANN"},
    {"blanks around the score", "   700  ,\"ANN\"", 700, "ANN"},
    {"a score ended by a blank, then the name", "700 ANN", 700, "ANN"},
    {"garbage bytes", std::string("\xFF\xFE\x00\x01\x80zz", 7), 0, ""},
    {"a score with letters after its digits", "12AB,\"X\"", 12, "X"},
    {"a score without digits", "AB,\"X\"", 0, "X"},
    {"a sign alone", "-,\"X\"", 0, "X"},
    {"a plus sign and a point", "+.5,\"X\"", 0.5f, "X"},
    {"a decimal exponent without sign", "1.5E3,\"X\"", 1500, "X"},
    {"the double-precision exponent letter", "1D2,\"X\"", 100, "X"},
    {"an exponent letter without digits", "1E,\"X\"", 1, "X"},
    {"a number beyond single precision", "1E+39,\"X\"", 0, "X"},
};

void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.what;
}

class ScoreFileParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ScoreFileParseTest, ReadsTheRecord) {
    const ParseCase& c = GetParam();
    const ScoreRecord record = parseScoreFile(bytesOf(c.file));
    EXPECT_EQ(record.score, c.score) << c.what;
    EXPECT_EQ(record.name, c.name) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Files, ScoreFileParseTest, ::testing::ValuesIn(parseCases));

TEST(ScoreFileTest, FieldsAreCutAt255Characters) {
    const std::string longName(300, 'A');
    EXPECT_EQ(parseScoreFile(bytesOf("7,\"" + longName + "\"")).name, std::string(255, 'A'));
    EXPECT_EQ(parseScoreFile(bytesOf("7," + longName + "\r\n")).name, std::string(255, 'A'));
    // The cut-off rest of an overlong score is dropped, not read as the name.
    const ScoreRecord longScore = parseScoreFile(bytesOf("7" + std::string(299, '0') + ",\"ANN\""));
    EXPECT_EQ(longScore.score, 0); // 7 and 254 zeros: far beyond single precision
    EXPECT_EQ(longScore.name, "ANN");
    const ScoreRecord zeros = parseScoreFile(bytesOf(std::string(300, '0') + "5,\"ANN\""));
    EXPECT_EQ(zeros.score, 0);
    EXPECT_EQ(zeros.name, "ANN");
}

TEST(ScoreFileTest, AnyBytesAreSafe) {
    // Every short file over a few awkward bytes: nothing is read outside them.
    const std::uint8_t alphabet[] = {'"', ',', ' ', '\r', '\n', 0x1A, '7', 'E', '-', 'A', 0};
    std::vector<std::uint8_t> file;
    for (int n = 0; n < 11 * 11 * 11 * 11; ++n) {
        file.clear();
        for (int k = n; k > 0; k /= 11) file.push_back(alphabet[k % 11]);
        const ScoreRecord record = parseScoreFile(file);
        EXPECT_LE(record.name.size(), file.size());
    }
}

struct FormatCase {
    float score;
    std::string name;
    std::string bytes;
};

const FormatCase formatCases[] = {
    {700, "ANN", "\x37\x30\x30\x2C\x22\x41\x4E\x4E\x22\x0D\x0A\x1A"},
    {0, "", "0,\"\"\r\n\x1A"},
    {-100, "X", "-100,\"X\"\r\n\x1A"},
    {10000000, "BIG", "1E+07,\"BIG\"\r\n\x1A"},
    {1234567, " A, B", "1234567,\" A, B\"\r\n\x1A"},
};

TEST(ScoreFileTest, WritesOneLineWithTheEndMark) {
    for (const FormatCase& c : formatCases)
        EXPECT_EQ(formatScoreFile(c.score, c.name), bytesOf(c.bytes)) << c.name;
}

TEST(ScoreFileTest, WrittenRecordsReadBack) {
    for (const FormatCase& c : formatCases) {
        const ScoreRecord record = parseScoreFile(formatScoreFile(c.score, c.name));
        EXPECT_EQ(record.score, c.score) << c.name;
        EXPECT_EQ(record.name, c.name);
    }
    // A quote typed into the name comes back only up to it.
    EXPECT_EQ(parseScoreFile(formatScoreFile(5, "DR \"X\" NO")).name, "DR ");
}

struct ScoreFolders {
    ScoreFolders() : root(scratchDir()) {
        f.game.settings.dataDir = root / "data" / "glyph-leaps";
        f.game.settings.legacyScoreDir = root / "old";
        fs::create_directories(root / "old");
    }
    fs::path root;
    GameFixture f;
};

TEST(ScoreFileTest, LoadPrefersTheDataFolderAndFallsBackToTheOldPlace) {
    ScoreFolders s;
    GameState& state = s.f.game.state;
    loadScoreFile(s.f.game); // neither folder has a file
    EXPECT_EQ(state.highScore, 0);
    EXPECT_EQ(state.highScoreName, "");

    writeFile(s.root / "old" / scoreFileName, "800,\"OLD\"\r\n\x1A");
    loadScoreFile(s.f.game);
    EXPECT_EQ(state.highScore, 800);
    EXPECT_EQ(state.highScoreName, "OLD");

    fs::create_directories(s.f.game.settings.dataDir);
    writeFile(s.f.game.settings.dataDir / scoreFileName, "900,\"NEW\"\r\n\x1A");
    loadScoreFile(s.f.game);
    EXPECT_EQ(state.highScore, 900);
    EXPECT_EQ(state.highScoreName, "NEW");
}

TEST(ScoreFileTest, SaveCreatesTheDataFolderAndLeavesTheOldFileAlone) {
    ScoreFolders s;
    const std::string old = "800,\"OLD\"\r\n\x1A";
    writeFile(s.root / "old" / scoreFileName, old);
    s.f.game.state.score = 700;
    s.f.game.state.highScoreName = "ANN";
    ASSERT_TRUE(saveScoreFile(s.f.game));

    EXPECT_EQ(readFile(s.f.game.settings.dataDir / scoreFileName), formatScoreFile(700, "ANN"));
    EXPECT_EQ(readFile(s.root / "old" / scoreFileName), bytesOf(old));
    // Only the record and its lock are left in the folder, no temporary file.
    EXPECT_EQ(namesIn(s.f.game.settings.dataDir),
              (std::vector<std::string>{scoreFileName, scoreLockName}));

    s.f.game.state.highScore = 0;
    loadScoreFile(s.f.game);
    EXPECT_EQ(s.f.game.state.highScore, 700);
}

TEST(ScoreFileTest, FailedSavesLeaveWhatWasThere) {
    ScoreFolders s;
    GameState& state = s.f.game.state;
    state.score = 900; // beats the old record below
    state.highScoreName = "ANN";

    // A data folder that cannot be made (under a plain file): nothing written.
    writeFile(s.root / "plain", "x");
    s.f.game.settings.dataDir = s.root / "plain" / "sub";
    EXPECT_FALSE(saveScoreFile(s.f.game));

    // No temporary file can be made, and there is no SCORE.DAT to write in
    // place: nothing is written.
    s.f.game.settings.dataDir = s.root / "data";
    fs::create_directories(s.root / "data");
    const FileCalls calls = fileCalls();
    fileCalls().createNew = [](const fs::path&, unsigned, std::error_code& error) {
        error = std::make_error_code(std::errc::permission_denied);
        return os::File();
    };
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(saveScoreFile(s.f.game));
    fileCalls() = calls;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "glyph-leaps: cannot save the record in \"" +
                  (s.root / "data" / scoreFileName).string() + "\": Permission denied\n");
    EXPECT_FALSE(fs::exists(s.root / "data" / scoreFileName));

    // The new file cannot take the old one's place: the temporary file goes.
    s.f.game.settings.dataDir = s.root / "blocked";
    fs::create_directories(s.root / "blocked" / scoreFileName / "inside");
    EXPECT_FALSE(saveScoreFile(s.f.game));
    EXPECT_EQ(namesIn(s.root / "blocked"),
              (std::vector<std::string>{scoreFileName, scoreLockName}));
    EXPECT_TRUE(fs::is_directory(s.root / "blocked" / scoreFileName / "inside"));
}

// The front end hears of a record that could not be kept, with the reason in
// a few words, once per failed save; a save that kept it (or kept a higher
// one) says nothing to it.
class TellingHost : public Host {
  public:
    explicit TellingHost(Host& inner) : inner_(inner) {}
    std::uint64_t now() override { return inner_.now(); }
    void waitUntil(std::uint64_t deadline, bool wakeOnKey) override {
        inner_.waitUntil(deadline, wakeOnKey);
    }
    void recordNotSaved(std::string_view reason) override { told.emplace_back(reason); }
    std::vector<std::string> told;

  private:
    Host& inner_;
};

TEST(ScoreFileTest, TheHostIsToldOfARecordNotSaved) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir)> plant;
        std::vector<std::string> told;
    };
    const std::vector<Case> cases = {
        {"saved", [](const fs::path&) {}, {}},
        {"higher one kept",
         [](const fs::path& dir) { writeFile(dir / scoreFileName, "9999,\"ROOT\"\r\n\x1A"); },
         {}},
        {"folder in its place",
         [](const fs::path& dir) { fs::create_directories(dir / scoreFileName / "inside"); },
         {"Is a directory"}},
    };
    for (const Case& c : cases) {
        ScoreFolders s;
        const fs::path dir = s.f.game.settings.dataDir;
        fs::create_directories(dir);
        c.plant(dir);
        TellingHost host(s.f.host);
        s.f.pc.host = &host;
        s.f.game.state.score = 700;
        s.f.game.state.highScoreName = "ANN";
        ::testing::internal::CaptureStderr();
        saveScoreFile(s.f.game);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(host.told, c.told) << c.name;
    }
}

// While another copy of the game holds the record's lock, the save waits
// through the front end (which goes on drawing and answering meanwhile),
// says so after a second, and waits at most ten seconds in all, or until the
// program is asked to end. Then it saves without the lock, keeping a higher
// record it finds, and says so.
class WaitingHost : public Host {
  public:
    explicit WaitingHost(Host& inner, int endAfter = -1) : inner_(inner), endAfter_(endAfter) {}
    std::uint64_t now() override { return inner_.now(); }
    void waitUntil(std::uint64_t deadline, bool wakeOnKey) override {
        inner_.waitUntil(deadline, wakeOnKey);
    }
    // At once: the bound counts the waits asked for, not the time they took.
    bool waitAside(std::chrono::milliseconds wait) override {
        waited += wait;
        return ++waits != endAfter_;
    }
    void recordWaits(bool on) override { told.push_back(on ? "waits" : "waits no more"); }
    void recordSavedUnlocked(std::string_view reason) override { told.emplace_back(reason); }
    std::chrono::milliseconds waited{0};
    int waits = 0;
    std::vector<std::string> told;

  private:
    Host& inner_;
    int endAfter_;
};

TEST(ScoreFileTest, ASaveWaitsForAnotherCopysLockThroughTheFrontEndAndNotForEver) {
    struct Case {
        const char* name;
        int endAfter; // the program is asked to end at this wait; -1: never
        const char* onDisk;
        std::chrono::milliseconds waited;
        std::vector<std::string> told;
        float highScore;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"past the bound",
         -1,
         nullptr,
         std::chrono::seconds(10),
         {"waits", "waits no more", "another copy of the game held the record's lock for 10 s"},
         700,
         "another copy of the game held the record's lock for 10 s; saving"},
        {"past the bound, a higher record kept",
         -1,
         "900,\"BOB\"\r\n\x1A",
         std::chrono::seconds(10),
         {"waits", "waits no more", "another copy of the game held the record's lock for 10 s"},
         900,
         "held the record's lock for 10 s"},
        {"asked to end before a second",
         5,
         nullptr,
         std::chrono::milliseconds(50),
         {"the program was asked to end while another copy of the game saved"},
         700,
         "the program was asked to end while another copy of the game saved; saving"},
    };
    for (const Case& c : cases) {
        ScoreFolders s;
        const fs::path dir = s.f.game.settings.dataDir;
        fs::create_directories(dir);
        if (c.onDisk) writeFile(dir / scoreFileName, c.onDisk);
        std::error_code error;
        os::File otherCopy = os::File::openLock(dir / scoreLockName, error);
        ASSERT_TRUE(otherCopy.isOpen()) << error.message();
        ASSERT_EQ(otherCopy.tryLock(error), os::File::Lock::taken);
        WaitingHost host(s.f.host, c.endAfter);
        s.f.pc.host = &host;
        s.f.game.state.score = 700;
        s.f.game.state.highScore = 700; // as the new record's screen sets it
        s.f.game.state.highScoreName = "ANN";
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(saveScoreFile(s.f.game)) << c.name;
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(host.waited, c.waited) << c.name;
        EXPECT_EQ(host.told, c.told) << c.name;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.name << ": " << said;
        EXPECT_EQ(s.f.game.state.highScore, c.highScore) << c.name;
        EXPECT_EQ(readFile(dir / scoreFileName),
                  formatScoreFile(c.highScore, c.highScore == 700.0f ? "ANN" : "BOB"))
            << c.name;
    }
}

TEST(ScoreFileTest, AScoreFileThatIsNoFileReadsAsNone) {
    ScoreFolders s;
    fs::create_directories(s.f.game.settings.dataDir / scoreFileName);
    writeFile(s.root / "old" / scoreFileName, "800,\"OLD\"");
    loadScoreFile(s.f.game);
    EXPECT_EQ(s.f.game.state.highScore, 0);
    EXPECT_EQ(s.f.game.state.highScoreName, "");
}

// The save touches nothing in the data folder but SCORE.DAT, its lock and
// its own first file: a link planted under a name a save once used is never
// followed, files that only look like leftovers stay, and SCORE.DAT keeps
// its mode (a record kept private stays private).
struct SaveBeside {
    const char* name;
    std::function<void(const fs::path& dir)> plant;
    std::function<void(const fs::path& dir)> check;
    const char* posixOnly = nullptr; // what Windows lacks for the case
};

std::string readText(const fs::path& file) {
    const std::vector<std::uint8_t> bytes = readFile(file);
    return std::string(bytes.begin(), bytes.end());
}

// A file written an hour ago.
void writeOld(const fs::path& file, const std::string& text) {
    writeFile(file, text);
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

fs::perms permsOf(const fs::path& file) {
    return fs::status(file).permissions() & fs::perms::mask;
}

const SaveBeside saveBesides[] = {
    {"ALinkUnderTheOldTemporaryName",
     [](const fs::path& d) {
         writeFile(d / "victim.txt", "mine");
         fs::create_symlink(d / "victim.txt", d / ("SCORE.DAT.tmp-" + std::to_string(::getpid())));
     },
     [](const fs::path& d) {
         EXPECT_EQ(readText(d / "victim.txt"), "mine");
         EXPECT_TRUE(fs::is_symlink(d / ("SCORE.DAT.tmp-" + std::to_string(::getpid()))));
     },
     "symbolic links"},
    {"APrivateRecordStaysPrivate",
     [](const fs::path& d) {
         writeFile(d / scoreFileName, "100,\"OLD\"\r\n\x1A");
         fs::permissions(d / scoreFileName, fs::perms::owner_read | fs::perms::owner_write);
     },
     [](const fs::path& d) {
         EXPECT_EQ(permsOf(d / scoreFileName), fs::perms::owner_read | fs::perms::owner_write);
     },
     "permission bits"},
    {"AGroupWritableRecordStaysSo", // wider than the usual file creation mask lets through
     [](const fs::path& d) {
         writeFile(d / scoreFileName, "100,\"OLD\"\r\n\x1A");
         fs::permissions(d / scoreFileName, fs::perms(0664));
     },
     [](const fs::path& d) { EXPECT_EQ(permsOf(d / scoreFileName), fs::perms(0664)); },
     "permission bits"},
    {"OldLeftoversOfKilledRunsGo",
     [](const fs::path& d) {
         writeOld(d / "SCORE.DAT.tmp-12345", "999,\"OLD SAVE\"");
         writeOld(d / "SCORE.DAT.tmp-Ab3dE9x1", "999,\"KILLED\"");
         writeOld(d / ".SCORE.DAT.tmp-999999999-Ab3dE9x1", "999,\"KILLED\"");
         writeOld(d / ".shot.png.tmp-999999999-0", "PNG");
     },
     [](const fs::path& d) {
         EXPECT_EQ(namesIn(d), (std::vector<std::string>{"SCORE.DAT", "SCORE.DAT.lock"}));
     }},
    {"AnotherCopysWritesInProgressStay",
     [](const fs::path& d) {
         // Just begun, by a copy no longer running here (another machine's)...
         writeFile(d / ".SCORE.DAT.tmp-999999999-Fresh123", "900,\"FRESH\"");
         // ...and long going, by one that still runs (this one: a WAV of hours).
         writeOld(d / (".long.wav.tmp-" + std::to_string(::getpid()) + "-Ab3dE9x1"), "RIFF");
     },
     [](const fs::path& d) {
         EXPECT_TRUE(fs::exists(d / ".SCORE.DAT.tmp-999999999-Fresh123"));
         EXPECT_TRUE(fs::exists(d / (".long.wav.tmp-" + std::to_string(::getpid()) + "-Ab3dE9x1")));
     }},
    {"LookAlikesStay",
     [](const fs::path& d) {
         writeFile(d / "target.txt", "mine");
         writeFile(d / "SCORE.DAT.tmp-", "a");
         writeFile(d / "SCORE.DAT.tmp-x.bak", "b");
         writeFile(d / "SCORE.DAT.tmp-12345678901234567", "c");
         writeFile(d / "SCORE.DAT.bak", "d");
         fs::create_symlink(d / "target.txt", d / "SCORE.DAT.tmp-LINK");
         fs::create_directory(d / "SCORE.DAT.tmp-DIR");
     },
     [](const fs::path& d) {
         EXPECT_EQ(namesIn(d), (std::vector<std::string>{
                                   "SCORE.DAT", "SCORE.DAT.bak", "SCORE.DAT.lock", "SCORE.DAT.tmp-",
                                   "SCORE.DAT.tmp-12345678901234567", "SCORE.DAT.tmp-DIR",
                                   "SCORE.DAT.tmp-LINK", "SCORE.DAT.tmp-x.bak", "target.txt"}));
         EXPECT_EQ(readText(d / "target.txt"), "mine");
     },
     "symbolic links"},
    {"ALinkAtTheLockIsNotFollowed",
     [](const fs::path& d) {
         writeFile(d / "victim.txt", "mine");
         fs::create_symlink(d / "victim.txt", d / scoreLockName);
     },
     [](const fs::path& d) {
         EXPECT_EQ(readText(d / "victim.txt"), "mine");
         EXPECT_TRUE(fs::is_symlink(d / scoreLockName));
     },
     "symbolic links"},
};

void PrintTo(const SaveBeside& p, std::ostream* out) {
    *out << p.name;
}

class SaveBesideTest : public ::testing::TestWithParam<SaveBeside> {};

TEST_P(SaveBesideTest, TouchesOnlyItsOwnFiles) {
    if (GetParam().posixOnly) {
        GLYPH_POSIX_ONLY(GetParam().posixOnly);
    }
    ScoreFolders s;
    const fs::path dir = s.f.game.settings.dataDir;
    fs::create_directories(dir);
    GetParam().plant(dir);
    s.f.game.state.score = 700;
    s.f.game.state.highScoreName = "ANN";
    ASSERT_TRUE(saveScoreFile(s.f.game));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / scoreFileName)));
    EXPECT_EQ(readFile(dir / scoreFileName), formatScoreFile(700, "ANN"));
    GetParam().check(dir);
}

INSTANTIATE_TEST_SUITE_P(Files, SaveBesideTest, ::testing::ValuesIn(saveBesides),
                         [](const auto& test) { return std::string(test.param.name); });

#ifdef _WIN32
TEST(ScoreFileTest, PipesLocksAndModesArePosixOnly) {
    GTEST_SKIP() << "POSIX only: a FIFO as SCORE.DAT or as its lock, permission bits of files "
                    "and folders";
}
#else
// A SCORE.DAT that is a pipe is written into, never replaced, and a save
// with nobody reading it fails at once instead of waiting.
TEST(ScoreFileTest, APipeAsTheScoreFileIsWrittenInPlace) {
    ScoreFolders s;
    const fs::path dir = s.f.game.settings.dataDir;
    fs::create_directories(dir);
    const fs::path pipe = dir / scoreFileName;
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    s.f.game.state.score = 700;
    s.f.game.state.highScoreName = "ANN";
    EXPECT_FALSE(saveScoreFile(s.f.game)) << "nobody reads the pipe";
    EXPECT_TRUE(fs::is_fifo(pipe));

    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(saveScoreFile(s.f.game));
    std::vector<std::uint8_t> got(64);
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    got.resize(std::size_t(std::max<ssize_t>(n, 0)));
    EXPECT_EQ(got, formatScoreFile(700, "ANN"));
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{scoreFileName, scoreLockName}));
}

// A lock that cannot be taken for what is at its name: the save says so in
// one line and goes on without it, touching nothing at that name.
struct BadLock {
    const char* name;
    std::function<void(const fs::path& lock)> plant;
    const char* reason;
};

const BadLock badLocks[] = {
    {"ALink",
     [](const fs::path& lock) {
         writeFile(lock.parent_path() / "victim.txt", "mine");
         fs::create_symlink(lock.parent_path() / "victim.txt", lock);
     },
     "Too many levels of symbolic links"},
    {"AFolder", [](const fs::path& lock) { fs::create_directory(lock); }, "Is a directory"},
    {"APipe", [](const fs::path& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); },
     "not a plain file"},
};

// ctest shows a case by its name, not by its bytes.
void PrintTo(const BadLock& lock, std::ostream* out) {
    *out << lock.name;
}

class BadLockTest : public ::testing::TestWithParam<BadLock> {};

TEST_P(BadLockTest, IsToldAndTheRecordSaved) {
    ScoreFolders s;
    const fs::path dir = s.f.game.settings.dataDir;
    fs::create_directories(dir);
    GetParam().plant(dir / scoreLockName);
    const fs::file_type kind = fs::symlink_status(dir / scoreLockName).type();
    s.f.game.state.score = 700;
    s.f.game.state.highScoreName = "ANN";
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(saveScoreFile(s.f.game));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "glyph-leaps: cannot lock \"" + (dir / scoreLockName).string() +
                  "\": " + GetParam().reason + "; saved without it\n");
    EXPECT_EQ(readFile(dir / scoreFileName), formatScoreFile(700, "ANN"));
    EXPECT_EQ(fs::symlink_status(dir / scoreLockName).type(), kind);
    if (fs::exists(dir / "victim.txt")) {
        EXPECT_EQ(readText(dir / "victim.txt"), "mine");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BadLockTest, ::testing::ValuesIn(badLocks),
                         [](const auto& test) { return std::string(test.param.name); });

// A data folder that takes neither the lock nor the record is one line: the
// record not saved, with why; the lock, which failed for the same reason, is
// not a line of its own.
TEST(ScoreFileTest, AReadOnlyDataFolderIsOneLine) {
    ScoreFolders s;
    const fs::path dir = s.f.game.settings.dataDir;
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0555);
    s.f.game.state.score = 700;
    s.f.game.state.highScoreName = "ANN";
    bool saved = true;
    std::string said;
    {
        const AsOrdinaryUser ordinary;
        ASSERT_TRUE(ordinary.holds()) << ordinary.whyNot();
        ::testing::internal::CaptureStderr();
        saved = saveScoreFile(s.f.game);
        said = ::testing::internal::GetCapturedStderr();
    }
    ::chmod(dir.c_str(), 0755);
    EXPECT_FALSE(saved);
    EXPECT_EQ(said, "glyph-leaps: cannot save the record in \"" + (dir / scoreFileName).string() +
                        "\": Permission denied\n");
}

// A SCORE.DAT that cannot be read is never replaced, even by a higher score:
// the record in it is not known. One that can be read but not written is
// refused as a shell's redirection would refuse it.
TEST(ScoreFileTest, AScoreFileThatCannotBeReadOrWrittenIsKept) {
    const AsOrdinaryUser ordinary;
    ASSERT_TRUE(ordinary.holds()) << ordinary.whyNot();
    ScoreFolders s;
    const fs::path dir = s.f.game.settings.dataDir;
    fs::create_directories(dir);
    const fs::path file = dir / scoreFileName;
    s.f.game.state.score = 10000; // beats the record in the file
    s.f.game.state.highScoreName = "ANN";
    for (const auto& [mode, says] : {std::pair{0200u, "it cannot be read (Permission denied)"},
                                     std::pair{0444u, "Permission denied"}}) {
        writeFile(file, "9999,\"ROOT\"\r\n\x1A");
        ::chmod(file.c_str(), mode);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(saveScoreFile(s.f.game));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "glyph-leaps: cannot save the record in \"" + file.string() + "\": " + says +
                      "\n");
        ::chmod(file.c_str(), 0600);
        EXPECT_EQ(readText(file), "9999,\"ROOT\"\r\n\x1A");
        EXPECT_EQ(s.f.game.recordSave.result, RecordSave::Result::failed);
    }
}

// The shared layout of old: a folder nobody may add files to, with SCORE.DAT
// and its lock writable by all. The record is written into SCORE.DAT where it
// is, and nothing else appears in the folder.
TEST(ScoreFileTest, AFolderThatTakesNoNewFileHasTheRecordWrittenInPlace) {
    const AsOrdinaryUser ordinary;
    ASSERT_TRUE(ordinary.holds()) << ordinary.whyNot();
    ScoreFolders s;
    const fs::path dir = s.f.game.settings.dataDir;
    fs::create_directories(dir);
    writeFile(dir / scoreFileName, "100,\"A LONGER OLD NAME\"\r\n\x1A");
    writeFile(dir / scoreLockName, "");
    ::chmod((dir / scoreFileName).c_str(), 0666);
    ::chmod((dir / scoreLockName).c_str(), 0666);
    ::chmod(dir.c_str(), 0555);
    s.f.game.state.score = 700;
    s.f.game.state.highScoreName = "ANN";
    ::testing::internal::CaptureStderr();
    const bool saved = saveScoreFile(s.f.game);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ::chmod(dir.c_str(), 0755);
    EXPECT_TRUE(saved);
    EXPECT_EQ(said, "");
    EXPECT_EQ(readFile(dir / scoreFileName), formatScoreFile(700, "ANN"));
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{scoreFileName, scoreLockName}));
}
#endif

} // namespace
} // namespace glyph::test
