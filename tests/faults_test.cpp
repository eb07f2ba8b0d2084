// SPDX-License-Identifier: MIT
// The game under faults it must ride out silently: a data folder that cannot
// be written, a full disk, a score file that changes under it or a save
// killed half-way, damaged shape files, no sound device and no display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "file_text.h"
#include "files/file_calls.h"
#include "files/leftovers.h"
#include "game/base/rules_version.h"
#include "game/flow/game_flow.h"
#include "game/progression/score_store.h"
#include "game/progression/score_text.h"
#include "game_fixture.h"
#include "media/png_file.h"
#include "program_run.h"
#include "replay/key_recording.h"

namespace glyph::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readBytes(const fs::path& file) {
    const std::string text = readText(file);
    return {text.begin(), text.end()};
}

void writeBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// The kinds of the game's own events in a trace, without passes, tones and keys.
std::vector<std::string> eventKinds(const std::string& trace) {
    std::vector<std::string> kinds;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const std::string kind = field(line, "ev");
        if (kind != "\"pass\"" && kind != "\"tone\"" && kind != "\"key\"") kinds.push_back(kind);
    }
    return kinds;
}

// Game 1: a block, the top block and three jumps off the pyramid for 200
// points, a new record for ANN; Y starts game 2, three falls, and N ends the
// program. With shots, the title and the first board are taken as pictures.
std::string twoGames(bool shots = false) {
    std::string k = "0 C\n1 1\n";
    k += shots ? "2 shot:title.png\n3 Y\n5 SPACE\n6 shot:board.png DOWN\n"
               : "3 Y\n5 SPACE\n6 DOWN\n";
    for (int t = 7; t <= 300; ++t) k += std::to_string(t) + " UP\n";
    k += "401 Y\n403 \"ANN\" ENTER\n";
    for (int t = 405; t <= 700; ++t) k += std::to_string(t) + " UP\n";
    return k + "800 N\n";
}

const std::vector<std::string> twoGameEvents = {
    "\"board\"", "\"fill\"", "\"fill\"",     "\"fall\"",      "\"board\"",   "\"fall\"",
    "\"board\"", "\"fall\"", "\"gameover\"", "\"highscore\"", "\"board\"",   "\"fall\"",
    "\"board\"", "\"fall\"", "\"board\"",    "\"fall\"",      "\"gameover\""};

const std::string oldRecord = "100,\"OLD\"\r\n\x1A";

// Files a save left in a folder: anything but the record and its lock.
int strayFiles(const fs::path& dir) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const fs::path name = entry.path().filename();
        count += name != scoreFileName && name != scoreLockName;
    }
    return count;
}

int tempFiles(const fs::path& dir) {
    std::error_code error;
    int count = 0;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
        count += isTempName(it->path().filename().native());
    return count;
}
const std::vector<std::uint8_t> newRecord = formatScoreFile(200, "ANN");

// ---------------------------------------------------------------- in-process

// A headless host that lets a test act at every wait of the game.
class HookHost : public HeadlessHost {
  public:
    using HeadlessHost::HeadlessHost;
    std::function<void()> onWait;
    void waitUntil(std::uint64_t deadline, bool wakeOnKey) override {
        if (onWait) onWait();
        HeadlessHost::waitUntil(deadline, wakeOnKey);
    }
};

// The whole program in-process, from the start-up questions to the N answer,
// with its trace in memory and whatever it prints caught.
struct WholeRun {
    explicit WholeRun(const fs::path& dataDir)
        : host(pc, headlessConfig(twoGames())), game(pc), trace(traceText) {
        pc.host = &host;
        pc.trace = &trace;
        game.settings.assetsDir = GLYPH_TEST_ASSETS;
        game.settings.dataDir = dataDir;
        game.settings.legacyScoreDir = dataDir;
    }

    // Plays to the end; true when the game ended by itself (N answered).
    bool play() {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        bool ended = true;
        try {
            runGame(game);
        } catch (const ProgramExit&) {
            ended = false;
        }
        printed =
            ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
        return ended;
    }

    // Acts once, at the first wait of the first board.
    void atFirstPass(std::function<void()> act) {
        host.onWait = [this, act, done = false]() mutable {
            if (!done && game.passCount > 0) {
                done = true;
                act();
            }
        };
    }

    Pc pc;
    HookHost host;
    Game game;
    std::ostringstream traceText;
    Trace trace;
    std::string printed;
};

// Swaps the safe writer's calls for a test's, and puts them back.
class SwappedCalls {
  public:
    explicit SwappedCalls(const FileCalls& calls) : saved_(fileCalls()) { fileCalls() = calls; }
    ~SwappedCalls() { fileCalls() = saved_; }

  private:
    FileCalls saved_;
};

struct SaveFault {
    const char* name;
    std::errc createError{}; // making the temporary file fails with it
    long room = -1;          // bytes the disk takes; negative: no limit
    std::size_t chunk = 0;   // most bytes one write takes; 0: no limit
    std::errc renameError{}; // the rename fails with it
    bool saved = false;      // the new record gets through all the same
    const char* reason = ""; // else the reason told
};

// A folder that takes no new file: the old SCORE.DAT, which can be written,
// is written in place.
const SaveFault saveFaults[] = {
    {.name = "WriteProtectedFolder",
     .createError = std::errc::read_only_file_system,
     .saved = true},
    {.name = "NoPermission", .createError = std::errc::permission_denied, .saved = true},
    {.name = "DiskFullAtOnce", .room = 0, .reason = "No space left on device"},
    {.name = "DiskFullMidway", .room = 5, .reason = "No space left on device"},
    {.name = "DiskFullAtTheLastByte",
     .room = long(newRecord.size()) - 1,
     .reason = "No space left on device"},
    {.name = "RenameFails", .renameError = std::errc::io_error, .reason = "Input/output error"},
    {.name = "OneByteAtATime", .chunk = 1, .saved = true},
    {.name = "DiskJustLargeEnough", .room = long(newRecord.size()), .saved = true},
};

// The fault in play and the real calls behind it: the stand-in calls are
// plain functions, so what they need lives here.
SaveFault fault;
FileCalls realCalls;

os::File faultyCreate(const fs::path& path, unsigned mode, std::error_code& error) {
    if (fault.createError != std::errc{}) {
        error = std::make_error_code(fault.createError);
        return {};
    }
    return realCalls.createNew(path, mode, error);
}

bool faultyWrite(os::File& file, const void* data, std::size_t size,
                 std::optional<std::uint64_t> offset, std::error_code& error) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        std::size_t part = fault.chunk > 0 ? std::min(size, fault.chunk) : size;
        if (fault.room >= 0) {
            if (fault.room == 0) {
                error = std::make_error_code(std::errc::no_space_on_device);
                return false;
            }
            part = std::min(part, std::size_t(fault.room));
            fault.room -= long(part);
        }
        if (!realCalls.write(file, bytes, part, offset, error)) return false;
        bytes += part;
        size -= part;
        if (offset) *offset += part;
    }
    return true;
}

bool faultyReplace(const fs::path& from, const fs::path& to, std::error_code& error) {
    if (fault.renameError != std::errc{}) {
        error = std::make_error_code(fault.renameError);
        return false;
    }
    return realCalls.replace(from, to, error);
}

void PrintTo(const SaveFault& p, std::ostream* out) {
    *out << p.name;
}

// The one line a record that is not saved is told with.
std::string notSavedLine(const fs::path& dir, const std::string& reason) {
    return "glyph-leaps: cannot save the record in \"" + (dir / scoreFileName).string() +
           "\": " + reason + "\n";
}

class SaveFaultTest : public ::testing::TestWithParam<SaveFault> {};

TEST_P(SaveFaultTest, TheGameGoesOnAndTheOldRecordStays) {
    const bool saved = GetParam().saved;
    const fs::path dir = scratchDir();
    writeText(dir / scoreFileName, oldRecord);

    fault = GetParam();
    realCalls = fileCalls();
    SwappedCalls swapped({faultyCreate, faultyWrite, faultyReplace});

    WholeRun run(dir);
    ASSERT_TRUE(run.play());
    EXPECT_EQ(run.printed, saved ? "" : notSavedLine(dir, GetParam().reason))
        << "a failed save is told in one line";
    EXPECT_EQ(eventKinds(run.traceText.str()), twoGameEvents) << "both games are played";
    // The record holds in memory until the program ends.
    EXPECT_EQ(run.game.state.highScore, 200);
    EXPECT_EQ(run.game.state.highScoreName, "ANN");
    EXPECT_EQ(run.game.recordSave.result,
              saved ? RecordSave::Result::saved : RecordSave::Result::failed);
    if (saved)
        EXPECT_EQ(readBytes(dir / scoreFileName), newRecord);
    else
        EXPECT_EQ(readText(dir / scoreFileName), oldRecord);
    EXPECT_EQ(strayFiles(dir), 0) << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveFaultTest, ::testing::ValuesIn(saveFaults),
                         [](const auto& test) { return std::string(test.param.name); });

// The kernel's full disk, on a device node of the test's own (the real
// /dev/full is left alone): the file the save writes first is opened as that
// node, so every write fails with ENOSPC, and the node keeps its mode.
fs::path fullDisk;

os::File fullDiskCreate(const fs::path& path, unsigned mode, std::error_code& error) {
    if (isTempName(path.filename().string()))
        return os::File::openInPlace(fullDisk, false, false, os::Pipes::dontWait, error);
    return realCalls.createNew(path, mode, error);
}

TEST(FaultsTest, AFullDiskLeavesTheOldRecordAndTheDeviceAsItWas) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root makes device nodes";
    const fs::path dir = scratchDir();
    fullDisk = dir / "full";
    fs::create_directories(dir / "data");
    ASSERT_EQ(::mknod(fullDisk.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << "a full disk node";
    ::chmod(fullDisk.c_str(), 0666);
    writeText(dir / "data" / scoreFileName, oldRecord);
    ::chmod((dir / "data" / scoreFileName).c_str(), 0640);
    realCalls = fileCalls();
    SwappedCalls swapped({fullDiskCreate, realCalls.write, realCalls.replace});

    WholeRun run(dir / "data");
    ASSERT_TRUE(run.play());
    EXPECT_EQ(run.printed, notSavedLine(dir / "data", "No space left on device"));
    EXPECT_EQ(eventKinds(run.traceText.str()), twoGameEvents);
    EXPECT_EQ(run.game.state.highScore, 200);
    EXPECT_EQ(readText(dir / "data" / scoreFileName), oldRecord);
    EXPECT_EQ(strayFiles(dir / "data"), 0);
    struct stat node {};
    ASSERT_EQ(::stat(fullDisk.c_str(), &node), 0);
    EXPECT_TRUE(S_ISCHR(node.st_mode));
    EXPECT_EQ(node.st_mode & 07777, 0666u)
        << "the mode of the old file is set on a plain file only";
}

// The score file is read at the start and again at the save; whatever
// happens to it between, the save writes the record the game holds unless the
// file holds a higher one by then (another copy of the game saved it: it
// stays, and the game takes it), or fails with one line that says why.
struct Meddling {
    const char* name;
    std::function<void(const fs::path& dir)> act;
    bool saved;                      // SCORE.DAT ends with the new record
    const char* left = nullptr;      // else the text it keeps; none: it is a folder
    ScoreRecord held = {200, "ANN"}; // the record the game holds at the end
};

const Meddling meddlings[] = {
    {"Vanishes", [](const fs::path& d) { fs::remove(d / scoreFileName); }, true},
    {"FolderVanishes", [](const fs::path& d) { fs::remove_all(d); }, true},
    {"CutToNothing", [](const fs::path& d) { writeText(d / scoreFileName, ""); }, true},
    {"AnotherRecordTakesItsPlace",
     [](const fs::path& d) { writeText(d / scoreFileName, "5000,\"BOB\"\r\n\x1A"); },
     false,
     "5000,\"BOB\"\r\n\x1A",
     {5000, "BOB"}},
    {"ALowerRecordTakesItsPlace",
     [](const fs::path& d) { writeText(d / scoreFileName, "150,\"BOB\"\r\n\x1A"); }, true},
    {"AnEqualRecordTakesItsPlace",
     [](const fs::path& d) { writeText(d / scoreFileName, "200,\"BOB\"\r\n\x1A"); },
     false,
     "200,\"BOB\"\r\n\x1A",
     {200, "BOB"}},
    {"TurnsToGarbage",
     [](const fs::path& d) {
         std::vector<std::uint8_t> junk(100000);
         std::mt19937 rng(7);
         for (auto& b : junk) b = std::uint8_t(rng());
         writeBytes(d / scoreFileName, junk);
     },
     true},
    {"TurnsIntoAFolder",
     [](const fs::path& d) {
         fs::remove(d / scoreFileName);
         fs::create_directories(d / scoreFileName / "inside");
     },
     false},
    {"TurnsIntoALink",
     [](const fs::path& d) {
         writeText(d / "other.txt", "not a record");
         fs::remove(d / scoreFileName);
         fs::create_symlink(d / "other.txt", d / scoreFileName);
     },
     true},
};

void PrintTo(const Meddling& p, std::ostream* out) {
    *out << p.name;
}

class ScoreFileChangesTest : public ::testing::TestWithParam<Meddling> {};

TEST_P(ScoreFileChangesTest, BetweenStartAndSave) {
    const Meddling& m = GetParam();
    const fs::path dir = scratchDir();
    writeText(dir / scoreFileName, oldRecord);

    WholeRun run(dir);
    run.atFirstPass([&] {
        EXPECT_EQ(run.game.state.highScore, 100) << "the start-up read the record";
        m.act(dir);
    });
    ASSERT_TRUE(run.play());
    EXPECT_EQ(run.printed, m.saved || m.left ? "" : notSavedLine(dir, "Is a directory"));
    EXPECT_EQ(eventKinds(run.traceText.str()), twoGameEvents);
    EXPECT_EQ(run.game.state.highScore, m.held.score);
    EXPECT_EQ(run.game.state.highScoreName, m.held.name);
    if (m.saved) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / scoreFileName)));
        EXPECT_EQ(readBytes(dir / scoreFileName), newRecord);
    } else if (m.left) {
        EXPECT_EQ(readText(dir / scoreFileName), m.left);
    } else {
        EXPECT_TRUE(fs::is_directory(dir / scoreFileName / "inside"));
    }
    if (fs::exists(dir / "other.txt")) {
        EXPECT_EQ(readText(dir / "other.txt"), "not a record") << "the link's file is left alone";
    }
    EXPECT_EQ(tempFiles(dir), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, ScoreFileChangesTest, ::testing::ValuesIn(meddlings),
                         [](const auto& test) { return std::string(test.param.name); });

// A save killed at any moment leaves the old record or the new one: the
// record is written beside SCORE.DAT and takes its place in one step. Every
// save beats the record before it (a lower one would not be written).
TEST(FaultsTest, ASaveKilledAtAnyMomentLeavesOneWholeRecord) {
    const fs::path dir = scratchDir();
    GameFixture f;
    f.game.settings.dataDir = dir;
    f.game.settings.legacyScoreDir = dir;
    const std::string names[2] = {"ANN", std::string(200, 'B') + ",\"LONG\""};
    // The long name reads back up to its quote.
    const std::string longName = names[1].substr(0, names[1].find('"'));
    const auto savedScore = [&] { return parseScoreFile(readBytes(dir / scoreFileName)).score; };
    auto save = [&](int which, float score) {
        f.game.state.score = score;
        f.game.state.highScoreName = names[which];
        return saveScoreFile(f.game);
    };
    ASSERT_TRUE(save(0, 700));

    // How long a save takes here, so that the kills spread over a few of them.
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) save(i % 2, savedScore() + 1);
    const auto perSave = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - started) /
                         10;
    const long longest = std::max(2000L, long(perSave.count()) * 4);

    std::mt19937 rng(2024);
    int seen[2] = {0, 0};
    int landedInside = 0; // kills between the write and the rename leave the first file behind
    int leftBefore = 0;
    float last = savedScore();
    constexpr int kills = 200;
    for (int k = 0; k < kills; ++k) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const float start = savedScore() + 1;
            for (int i = 0;; ++i) save(1 - i % 2, start + float(i));
        }
        ::usleep(useconds_t(std::uniform_int_distribution<long>(0, longest)(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        const std::vector<std::uint8_t> bytes = readBytes(dir / scoreFileName);
        const float score = parseScoreFile(bytes).score;
        const int which = bytes == formatScoreFile(score, names[0])   ? 0
                          : bytes == formatScoreFile(score, names[1]) ? 1
                                                                      : -1;
        ASSERT_NE(which, -1) << "kill " << k
                             << " left a broken file: " << std::string(bytes.begin(), bytes.end());
        ASSERT_GE(score, last) << "kill " << k << " left an older record";
        last = score;
        ++seen[which];
        // A killed save leaves at most its one file, kept until it is old (it
        // could be another running copy's).
        const int left = tempFiles(dir);
        ASSERT_LE(left - leftBefore, 1) << "kill " << k;
        landedInside += left - leftBefore;
        leftBefore = left;
    }
    EXPECT_GT(seen[0], 0) << "the killed saves never got through once";
    EXPECT_GT(seen[1], 0) << "the killed saves never got through once";
    EXPECT_GT(landedInside, 0) << "no kill landed inside a save";

    // What is left does not disturb the next start or the next save, even a
    // stale file under a temporary name.
    writeText(dir / "SCORE.DAT.tmp-STALE0", "999999,\"STALE\"");
    for (fs::directory_iterator it(dir), end; it != end; ++it)
        if (isTempName(it->path().filename().string()))
            fs::last_write_time(it->path(),
                                fs::file_time_type::clock::now() - std::chrono::hours(1));
    sweepLeftovers(dir);
    GameFixture next;
    next.game.settings.dataDir = dir;
    next.game.settings.legacyScoreDir = dir;
    loadScoreFile(next.game);
    const ScoreRecord loaded{next.game.state.highScore, next.game.state.highScoreName};
    EXPECT_EQ(loaded.score, last);
    EXPECT_TRUE(loaded.name == names[0] || loaded.name == longName) << loaded.name;
    next.game.state.score = last + 1;
    next.game.state.highScoreName = "NEXT";
    ASSERT_TRUE(saveScoreFile(next.game));
    EXPECT_EQ(readBytes(dir / scoreFileName), formatScoreFile(last + 1, "NEXT"));
    EXPECT_EQ(strayFiles(dir), 0);
}

// The session recordings a killed window with a hall leaves in the
// temporary folder: those of processes gone, and one under this process's
// own id (an earlier process of that id), go; a running copy's, a link, a
// folder and other names stay.
TEST(Leftovers, TheSweepTakesTheSessionRecordingsOfKilledWindows) {
    const fs::path dir = scratchDir();
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0); // gone, and its id free
    const auto named = [&](auto id) { return dir / sessionRecordingName(std::uint64_t(id)); };
    const fs::path gone = named(child), mine = named(::getpid()), running = named(::getppid());
    for (const fs::path& file : {gone, mine, running, dir / "glyph-leaps-session-12x.rec",
                                 dir / "glyph-leaps-session-.rec", dir / "other.rec"})
        writeText(file, "GLREC");
    const fs::path target = dir / "kept.rec";
    writeText(target, "GLREC");
    fs::create_symlink(target, named(999999999)); // ids past any system's largest
    fs::create_directory(named(999999998));

    sweepSessionRecordings(dir);
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {"glyph-leaps-session-.rec",
                                         "glyph-leaps-session-12x.rec",
                                         named(999999998).filename().string(),
                                         named(999999999).filename().string(),
                                         running.filename().string(),
                                         "kept.rec",
                                         "other.rec"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

// ---------------------------------------------------------------- the program

struct TracedRun : ProgramRun {
    std::string trace;
};

// The program run in `dir` with its trace written to trace.jsonl there.
TracedRun runTraced(const fs::path& dir, const std::string& arguments,
                    const std::string& prefix = "") {
    TracedRun run{runProgram(dir, arguments + " --trace trace.jsonl", prefix), {}};
    run.trace = readText(dir / "trace.jsonl");
    return run;
}

std::vector<std::string> programEvents() {
    std::vector<std::string> kinds = twoGameEvents;
    kinds.push_back("\"end\"");
    return kinds;
}

struct FolderFault {
    const char* name;
    std::function<fs::path(const fs::path& dir)> prepare; // returns the --data-dir
    bool saved;
    const char* reason = ""; // else why not, told in one line
};

const FolderFault folderFaults[] = {
    {"Missing", [](const fs::path& d) { return d / "not" / "there" / "yet"; }, true},
    {"UnderAPlainFile",
     [](const fs::path& d) {
         writeText(d / "plain", "x");
         return d / "plain" / "data";
     },
     false, "Not a directory"},
    {"IsAPlainFile",
     [](const fs::path& d) {
         writeText(d / "plain", "x");
         return d / "plain";
     },
     false, "Not a directory"},
    {"IsAPipe",
     [](const fs::path& d) {
         ::mkfifo((d / "pipe").c_str(), 0600);
         return d / "pipe";
     },
     false, "Not a directory"},
    {"ScoreFileIsAFolder",
     [](const fs::path& d) {
         fs::create_directories(d / "data" / scoreFileName / "inside");
         return d / "data";
     },
     false, "Is a directory"},
    {"PathTooLong", [](const fs::path& d) { return d / std::string(4300, 'd'); }, false,
     "File name too long"},
};

void PrintTo(const FolderFault& p, std::ostream* out) {
    *out << p.name;
}

class DataFolderTest : public ::testing::TestWithParam<FolderFault> {};

TEST_P(DataFolderTest, TheProgramPlaysOnAndTellsWhyTheRecordIsNotSaved) {
    const FolderFault& folder = GetParam();
    const fs::path dir = scratchDir();
    const fs::path data = folder.prepare(dir);
    writeText(dir / "keys.txt", twoGames());
    const TracedRun run =
        runTraced(dir, "--headless --keys keys.txt --data-dir '" + data.string() + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.printed, folder.saved ? "" : notSavedLine(data, folder.reason));
    EXPECT_EQ(eventKinds(run.trace), programEvents());
    std::error_code error;
    if (folder.saved)
        EXPECT_EQ(readBytes(data / scoreFileName), newRecord);
    else
        EXPECT_FALSE(fs::is_regular_file(data / scoreFileName, error));
}

// An older SCORE.DAT in the current folder is the record only for the default
// data folder: a folder named on the command line starts from its own file.
TEST(DataFolder, OnlyTheDefaultFolderTakesTheRecordOfTheCurrentOne) {
    struct Case {
        const char* what;
        bool explicitFolder;
    };
    for (const Case c : {Case{"--data-dir", true}, Case{"the default folder", false}}) {
        SCOPED_TRACE(c.what);
        const fs::path dir = scratchDir();
        writeText(dir / scoreFileName, "700,\"OLD\"\r\n\x1A"); // more than the game's 200
        writeText(dir / "keys.txt", twoGames());
        const fs::path data =
            c.explicitFolder ? dir / "data" : dir / "home/.local/share/glyph-leaps";
        const TracedRun run =
            c.explicitFolder
                ? runTraced(dir, "--headless --keys keys.txt --data-dir data")
                : runTraced(dir, "--headless --keys keys.txt",
                            "env -u XDG_DATA_HOME HOME='" + (dir / "home").string() + "'");
        EXPECT_EQ(run.status, 0) << run.printed;
        if (c.explicitFolder) // no record to beat: the 200 is one
            EXPECT_EQ(readBytes(data / scoreFileName), newRecord);
        else // the 700 stands
            EXPECT_FALSE(fs::exists(data / scoreFileName));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, DataFolderTest, ::testing::ValuesIn(folderFaults),
                         [](const auto& test) { return std::string(test.param.name); });

// Damaged shape files: the game starts, draws every picture it could load,
// and plays exactly as with the good files (pictures never steer the game).
struct ShapeDamage {
    const char* name;
    int file; // 1-6: GSHP1.BAS ... GSHP6.BAS; 0: all six
    std::function<void(const fs::path& file)> damage;
};

void editBytes(const fs::path& file, const std::function<void(std::vector<std::uint8_t>&)>& edit) {
    std::vector<std::uint8_t> bytes = readBytes(file);
    edit(bytes);
    writeBytes(file, bytes);
}

const ShapeDamage shapeDamages[] = {
    {"GhostMissing", 1, [](const fs::path& f) { fs::remove(f); }},
    {"CobraEmpty", 2, [](const fs::path& f) { writeText(f, ""); }},
    {"UrnCutShort", 5,
     [](const fs::path& f) { editBytes(f, [](auto& b) { b.resize(7 + (b.size() - 7) / 2); }); }},
    {"ScorpionCutInTheHeader", 6,
     [](const fs::path& f) { editBytes(f, [](auto& b) { b.resize(4); }); }},
    {"CarpetWrongMarker", 4, [](const fs::path& f) { editBytes(f, [](auto& b) { b[0] = 0; }); }},
    {"SideHugeLength", 3,
     [](const fs::path& f) { editBytes(f, [](auto& b) { b[5] = b[6] = 0xFF; }); }},
    {"GhostZeroLength", 1,
     [](const fs::path& f) { editBytes(f, [](auto& b) { b[5] = b[6] = 0; }); }},
    {"CobraIsAFolder", 2,
     [](const fs::path& f) {
         fs::remove(f);
         fs::create_directory(f);
     }},
    {"AllSixMissing", 0, [](const fs::path& f) { fs::remove(f); }},
    {"GhostIsAPipe", 1,
     [](const fs::path& f) {
         fs::remove(f);
         ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0);
     }},
};

// Where the title's cast list and the board put each file's picture; the
// side decoration is not in the cast, so it is looked for on the board.
struct PicturePlace {
    int x, y;
    ShapeImage Pictures::*picture;
};
const PicturePlace castPlaces[7] = {{0, 0, nullptr},
                                    {200, 60, &Pictures::GhostShape},
                                    {200, 80, &Pictures::CobraShape},
                                    {1, 70, &Pictures::SideShape},
                                    {200, 150, &Pictures::CarpetShape},
                                    {200, 130, &Pictures::UrnShape},
                                    {200, 110, &Pictures::ScorpionShape}};

int pixelOf(const ShapeImage& image, int x, int y) {
    if (!image.drawable() || x >= image.widthPixels() || y >= image.height()) return 0;
    return image.pixel(x, y);
}

// Marks the screen points where two loads of a picture put at (x, y) differ:
// a put by exclusive-or changes a point by the picture's value there.
void markChanges(std::vector<int>& change, const ShapeImage& a, const ShapeImage& b, int x, int y) {
    const int w = std::max(a.drawable() ? a.widthPixels() : 0, b.drawable() ? b.widthPixels() : 0);
    const int h = std::max(a.drawable() ? a.height() : 0, b.drawable() ? b.height() : 0);
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px)
            change[std::size_t((y + py) * screenWidth + x + px)] ^=
                pixelOf(a, px, py) ^ pixelOf(b, px, py);
}

std::vector<int> markedPoints(const std::vector<int>& change) {
    std::vector<int> points;
    for (std::size_t i = 0; i < change.size(); ++i)
        if (change[i] != 0) points.push_back(int(i));
    return points;
}

std::vector<int> differingPoints(const RgbImage& a, const RgbImage& b) {
    std::vector<int> points;
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        if (a.pixels[i] != b.pixels[i]) points.push_back(int(i));
    return points;
}

void PrintTo(const ShapeDamage& p, std::ostream* out) {
    *out << p.name;
}

class ShapeDamageTest : public ::testing::TestWithParam<ShapeDamage> {};

TEST_P(ShapeDamageTest, TheGameStartsDrawsWhatItCanAndPlays) {
    const ShapeDamage& d = GetParam();
    const fs::path dir = scratchDir();
    writeText(dir / "keys.txt", twoGames(true));

    // The game with the good files, then with the damaged ones.
    fs::create_directories(dir / "good");
    const TracedRun good =
        runTraced(dir / "good", "--headless --keys ../keys.txt --data-dir data --assets '" +
                                    std::string(GLYPH_TEST_ASSETS) + "'");
    ASSERT_EQ(good.status, 0) << good.printed;
    fs::create_directories(dir / "bad");
    fs::copy(GLYPH_TEST_ASSETS, dir / "bad" / "assets");
    for (int n = 1; n <= 6; ++n)
        if (d.file == 0 || d.file == n)
            d.damage(dir / "bad" / "assets" / ("GSHP" + std::to_string(n) + ".BAS"));
    const TracedRun bad = runTraced(
        dir / "bad", "--headless --keys ../keys.txt --data-dir data --assets assets", "timeout 60");

    EXPECT_EQ(bad.status, 0);
    // Damage goes unsaid; a folder without any shape file is told, once.
    bool noneLeft = true;
    for (int n = 1; n <= 6; ++n)
        noneLeft =
            noneLeft && !fs::exists(dir / "bad" / "assets" / ("GSHP" + std::to_string(n) + ".BAS"));
    EXPECT_EQ(bad.printed,
              noneLeft ? "glyph-leaps: no shape files in assets: plays without pictures\n" : "");
    EXPECT_EQ(bad.trace, good.trace) << "the game plays as with the good files";
    EXPECT_EQ(eventKinds(bad.trace), programEvents());

    // The pictures that differ from the good ones, and where they are put.
    Pictures goodPictures, badPictures;
    std::vector<int> titleChange(std::size_t(screenWidth * screenHeight), 0);
    std::vector<int> boardChange = titleChange;
    for (int n = 1; n <= 6; ++n) {
        const PicturePlace& place = castPlaces[n];
        const std::string name = "GSHP" + std::to_string(n);
        ASSERT_TRUE(loadShapeFile(GLYPH_TEST_ASSETS, name, goodPictures.*place.picture));
        loadShapeFile(dir / "bad" / "assets", name, badPictures.*place.picture);
        const ShapeImage& g = goodPictures.*place.picture;
        const ShapeImage& b = badPictures.*place.picture;
        if (n == 3) {
            for (int x : {1, 220}) markChanges(boardChange, g, b, x, place.y);
        } else {
            markChanges(titleChange, g, b, place.x, place.y);
        }
    }
    const std::vector<int> expectedTitle = markedPoints(titleChange);
    const std::vector<int> expectedBoard = markedPoints(boardChange);

    RgbImage goodTitle, badTitle, goodBoard, badBoard;
    ASSERT_TRUE(readPng(dir / "good" / "title.png", goodTitle));
    ASSERT_TRUE(readPng(dir / "bad" / "title.png", badTitle));
    ASSERT_TRUE(readPng(dir / "good" / "board.png", goodBoard));
    ASSERT_TRUE(readPng(dir / "bad" / "board.png", badBoard));
    // The title lacks exactly the pixels of the pictures that did not load.
    EXPECT_EQ(differingPoints(goodTitle, badTitle), expectedTitle);
    if (d.file == 3) {
        EXPECT_FALSE(expectedBoard.empty());
        EXPECT_EQ(differingPoints(goodBoard, badBoard), expectedBoard);
    }
    if (d.file != 0 && d.file != 3) {
        EXPECT_FALSE(expectedTitle.empty()) << "the damage left the picture as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ShapeDamageTest, ::testing::ValuesIn(shapeDamages),
                         [](const auto& test) { return std::string(test.param.name); });

bool haveXvfb() {
    return std::system("command -v xvfb-run > /dev/null 2>&1") == 0;
}

// Keys and their order as a trace holds them, without their times.
std::vector<std::string> keysRead(const std::string& trace) {
    std::vector<std::string> keys;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
        if (field(line, "ev") == "\"key\"") keys.push_back(field(line, "op") + field(line, "key"));
    return keys;
}

// Without a sound device the window front end plays silently: a game
// recorded headless replays in the window, to its recorded end.
TEST(FaultsTest, NoSoundDeviceTheWindowPlaysSilently) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path dir = scratchDir();
    writeText(dir / "keys.txt", "0 C\n1 1\n2 N\n6 DOWN\n9 RIGHT\n14 LEFT\n");
    const TracedRun recorded = runTraced(
        dir, "--headless --keys keys.txt --until 70 --record game.rec --data-dir recorded");
    ASSERT_EQ(recorded.status, 0) << recorded.printed;
    ASSERT_NE(recorded.trace.find("\"tone\""), std::string::npos) << "the game sounds";

    // Under the leak checker: what the desktop's message bus library keeps is not ours.
    writeText(dir / "lsan.supp", "leak:libdbus\n");
    // ALSA with a configuration that names no device fails on any machine,
    // and would print each step it tried.
    writeText(dir / "no-devices.conf", "");
    const std::pair<const char*, const char*> drivers[] = {
        {"no such driver", "SDL_AUDIODRIVER=nonexistent"},
        {"ALSA without a device", "SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=no-devices.conf"}};
    for (const auto& [name, driver] : drivers) {
        SCOPED_TRACE(name);
        // The player's own settings are not touched: home and settings in the scratch folder.
        const TracedRun window = runTraced(
            dir, "--scale 1 --replay game.rec --data-dir window",
            "HOME='" + (dir / "home").string() + "' XDG_CONFIG_HOME='" + (dir / "config").string() +
                "' " + "LSAN_OPTIONS=suppressions=lsan.supp:print_suppressions=0 " + driver +
                " SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 timeout 120 "
                "xvfb-run -a -s '-screen 0 1024x768x24'");
        EXPECT_EQ(window.status, 0) << window.printed;
        // One line of ours, none of the sound library's.
        EXPECT_EQ(std::count(window.printed.begin(), window.printed.end(), '\n'), 1)
            << window.printed;
        EXPECT_EQ(window.printed.rfind("glyph-leaps: no sound device (", 0), 0u) << window.printed;
        EXPECT_NE(window.printed.find("): the game plays without sound\n"), std::string::npos)
            << window.printed;
        EXPECT_EQ(keysRead(window.trace), keysRead(recorded.trace));
        EXPECT_EQ(eventKinds(window.trace), eventKinds(recorded.trace));
    }
}

// A hang-up (the terminal closed) ends the window as SIGTERM does: the
// recording gets its end, so it replays without a word.
TEST(FaultsTest, AHangUpClosesTheWindowCleanly) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path dir = scratchDir();
    const std::string command =
        "cd '" + dir.string() + "' && HOME='" + dir.string() + "' XDG_CONFIG_HOME='" +
        (dir / "config").string() + "' XDG_CACHE_HOME='" + (dir / "cache").string() +
        // What the sanitizers' own runtime keeps at an end by a signal is not ours.
        "' LSAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy "
        "SDL_RENDER_DRIVER=software timeout 60 xvfb-run -a -s '-screen 0 1024x768x24' bash -c "
        "'\"$0\" --scale 1 --record window.rec --data-dir data > printed.txt 2>&1 & pid=$!; "
        "sleep 3; kill -HUP $pid; wait $pid; echo $? > status.txt' '" +
        GLYPH_PROGRAM + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readText(dir / "status.txt"), "0\n") << readText(dir / "printed.txt");
    EXPECT_EQ(readText(dir / "printed.txt"), "");
    const ProgramRun replay = runProgram(dir, "--headless --replay window.rec --data-dir replayed");
    EXPECT_EQ(replay.status, 0) << replay.printed;
    EXPECT_EQ(replay.printed, "") << "the recording has its end";
}

// No display: one clear line and a failure status, while --headless plays.
TEST(FaultsTest, NoDisplayIsOneClearLineAndHeadlessStillPlays) {
    const fs::path dir = scratchDir();
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11";
    const TracedRun window = runTraced(dir, "--data-dir data", noDisplay);
    EXPECT_NE(window.status, 0);
    EXPECT_EQ(std::count(window.printed.begin(), window.printed.end(), '\n'), 1) << window.printed;
    EXPECT_EQ(window.printed.rfind("glyph-leaps: ", 0), 0u) << window.printed;
    EXPECT_NE(window.printed.find("--headless"), std::string::npos) << window.printed;

    writeText(dir / "keys.txt", twoGames());
    const TracedRun headless =
        runTraced(dir, "--headless --keys keys.txt --data-dir data", noDisplay);
    EXPECT_EQ(headless.status, 0);
    EXPECT_EQ(headless.printed, "");
    EXPECT_EQ(eventKinds(headless.trace), programEvents());
    EXPECT_EQ(readBytes(dir / "data" / scoreFileName), newRecord);
}

// Without a display and without a driver asked for by name, SDL would take
// one that shows nothing; the program says so in one line instead of playing
// unseen for ever. Asked for by name, such a driver is taken.
TEST(FaultsTest, NoDisplayWithoutTheDriverPinnedIsOneClearLine) {
    const fs::path dir = scratchDir();
    // A desktop session's own folder, where the window system would be found
    // (short: a socket's name in it has to fit 108 bytes).
    char runtime[] = "/tmp/glyph-runtime-XXXXXX";
    ASSERT_NE(::mkdtemp(runtime), nullptr);
    const std::string noDisplay =
        std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "
                    "XDG_RUNTIME_DIR='") +
        runtime + "' SDL_AUDIODRIVER=dummy timeout 20";
    const TracedRun window = runTraced(dir, "--data-dir data", noDisplay);
    EXPECT_EQ(window.status, 1) << window.printed; // timeout's 124 is a game playing unseen
    EXPECT_EQ(std::count(window.printed.begin(), window.printed.end(), '\n'), 1) << window.printed;
    EXPECT_EQ(window.printed.rfind("glyph-leaps: ", 0), 0u) << window.printed;
    EXPECT_NE(window.printed.find("--headless"), std::string::npos) << window.printed;

    writeText(dir / "keys.txt", "0 C\n1 1\n2 N\n");
    ASSERT_EQ(runTraced(dir, "--headless --keys keys.txt --until 10 --record game.rec "
                             "--data-dir data")
                  .status,
              0);
    // (offscreen, taken the same way, draws through EGL, whose leaks are not ours)
    const TracedRun asked = runTraced(dir, "--replay game.rec --data-dir data",
                                      noDisplay + " env SDL_VIDEODRIVER=dummy");
    EXPECT_EQ(asked.status, 0) << asked.printed;
    // The window's settings are kept where a player's home would have them:
    // here in the scratch folder, never in the home of whoever runs the tests.
    EXPECT_TRUE(fs::is_regular_file(dir / "home" / ".config" / "glyph-leaps" / "settings"));
    fs::remove_all(runtime);
}

// Two copies of the game share the data folder. B starts and reads no
// record; when it ends its first game with 100, another copy is in the middle
// of its save (the test holds the lock, as that copy would). B waits for it,
// saying so after a second, while the other copy saves 200. B's save then
// finds 200 in the file: it keeps it, on the disk and in its own memory, so
// B's second game, again 200, is no new record and asks for no name.
TEST(FaultsTest, TwoRunningCopiesKeepTheHigherRecord) {
    const fs::path dir = scratchDir();
    fs::create_directories(dir / "b");
    fs::create_directories(dir / "data");
    std::string lower = "0 C\n1 1\n3 Y\n5 SPACE\n6 DOWN\n";
    for (int t = 7; t <= 300; ++t) lower += std::to_string(t) + " LEFT\n";
    lower += "401 Y\n403 \"BOB\" ENTER\n405 DOWN\n";
    for (int t = 406; t <= 700; ++t) lower += std::to_string(t) + " UP\n";
    lower += "800 N\n810 \"CAT\" ENTER\n";
    writeText(dir / "b" / "keys.txt", lower);

    std::error_code error;
    os::File otherCopy = os::File::openLock(dir / "data" / scoreLockName, error);
    ASSERT_TRUE(otherCopy.isOpen()) << error.message();
    ASSERT_EQ(otherCopy.tryLock(error), os::File::Lock::taken);

    TracedRun b;
    std::thread copyB([&] {
        b = runTraced(dir / "b", "--headless --keys keys.txt --data-dir ../data", "timeout 120");
    });
    const std::string waits = "glyph-leaps: waiting for another copy of the game to save "
                              "\"../data/SCORE.DAT\"\n";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (readText(dir / "b" / "printed.txt") != waits &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool waited = readText(dir / "b" / "printed.txt") == waits;
    EXPECT_TRUE(waited) << "B never said that it waits";
    EXPECT_FALSE(fs::exists(dir / "data" / scoreFileName)) << "B wrote without the lock";
    writeBytes(dir / "data" / scoreFileName, formatScoreFile(200, "ANN"));
    otherCopy.close(error);
    copyB.join();
    ASSERT_TRUE(waited);

    EXPECT_EQ(b.status, 0) << b.printed;
    EXPECT_EQ(b.printed, waits);
    EXPECT_EQ(readBytes(dir / "data" / scoreFileName), formatScoreFile(200, "ANN"));
    const std::vector<std::string> records = traceEvents(b.trace, "highscore");
    ASSERT_EQ(records.size(), 1u) << "B's second game took the name of a record it did not beat";
    EXPECT_EQ(field(records[0], "name"), "\"BOB\"");
    const std::vector<std::string> ends = traceEvents(b.trace, "gameover");
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(field(ends[1], "score"), "200");
}

// Inputs that once made the program hang, grow without bound or print a
// message as long as what it quoted: each ends at once with its status.
struct HostileInput {
    const char* name;
    std::function<std::string(const fs::path& dir)> prepare; // returns the arguments
    int status;
    const char* says; // a part of the one line it prints; "" : it prints nothing
};

std::string recordingPast32BitTicks(const fs::path& dir) {
    // The questions answered at tick 2^32, then a few passes of the board.
    constexpr std::uint64_t late = (std::uint64_t(1) << 32) * unitsPerTick;
    RecordingEncoder encoder(RecordingHeader{GLYPH_VERSION, 0, rulesVersion});
    for (const char* key : {"C", "1", "N"}) encoder.add(KeyRecord{KeyOp::wait, key, late, 1});
    encoder.add(KeyRecord{KeyOp::poll, "", 0, 10});
    writeBytes(dir / "late.rec", encoder.take());
    return "--headless --replay late.rec";
}

const HostileInput hostileInputs[] = {
    {"KeysPast32BitTicks",
     [](const fs::path& d) {
         writeText(d / "k", "4294967296 C 1 N\n");
         return std::string("--headless --keys k");
     },
     0, ""},
    {"ReplayPast32BitTicks", recordingPast32BitTicks, 0, "was not closed"},
    {"KeysPastTheLongestClock",
     [](const fs::path& d) {
         writeText(d / "k", "8796093022209 C\n");
         return std::string("--headless --keys k");
     },
     2, "k:1: time 8796093022209 is too large"},
    {"UntilPastTheLongestClock",
     [](const fs::path&) { return std::string("--headless --until 576460752303423488"); }, 2,
     "--until needs a tick count from 0 to 8796093022208"},
    {"UntilMinusOne", [](const fs::path&) { return std::string("--headless --until -1"); }, 2,
     "--until needs a tick count"},
    {"UntilNegative", [](const fs::path&) { return std::string("--headless --until -500"); }, 2,
     "--until needs a tick count"},
    {"UntilEmpty", [](const fs::path&) { return std::string("--headless --until ''"); }, 2,
     "--until needs a tick count"},
    {"UntilNotANumber", [](const fs::path&) { return std::string("--headless --until 1e3"); }, 2,
     "--until needs a tick count"},
    {"KeysFromAnEndlessDevice",
     [](const fs::path&) { return std::string("--headless --keys /dev/zero"); }, 2,
     "/dev/zero: too large for a key script"},
    {"ReplayFromAnEndlessDevice",
     [](const fs::path&) { return std::string("--headless --replay /dev/zero"); }, 2,
     "/dev/zero: too large for a key recording"},
    {"KeysTooLarge",
     [](const fs::path& d) {
         std::string big;
         while (big.size() <= maxKeyScriptSize) big += "1 A\n";
         writeText(d / "k", big);
         return std::string("--headless --keys k");
     },
     2, "k: too large for a key script"},
    {"KeysWithAHugeBadWord",
     [](const fs::path& d) {
         writeText(d / "k", "1 " + std::string(std::size_t(1) << 20, 'X') + "\n");
         return std::string("--headless --keys k");
     },
     2, "k:1: unknown key name XXXX"},
};

void PrintTo(const HostileInput& p, std::ostream* out) {
    *out << p.name;
}

class HostileInputTest : public ::testing::TestWithParam<HostileInput> {};

TEST_P(HostileInputTest, EndsAtOnceWithOneLine) {
    const HostileInput& input = GetParam();
    const fs::path dir = scratchDir();
    const TracedRun run = runTraced(dir, input.prepare(dir) + " --data-dir data", "timeout 60");
    EXPECT_EQ(run.status, input.status) << run.printed.substr(0, 200);
    if (*input.says == '\0') {
        EXPECT_EQ(run.printed, "");
        return;
    }
    EXPECT_EQ(std::count(run.printed.begin(), run.printed.end(), '\n'), 1)
        << run.printed.substr(0, 200);
    EXPECT_LT(run.printed.size(), 200u) << run.printed.substr(0, 200);
    EXPECT_EQ(run.printed.rfind("glyph-leaps: ", 0), 0u) << run.printed.substr(0, 200);
    EXPECT_NE(run.printed.find(input.says), std::string::npos) << run.printed.substr(0, 200);
}

INSTANTIATE_TEST_SUITE_P(Faults, HostileInputTest, ::testing::ValuesIn(hostileInputs),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace glyph::test
