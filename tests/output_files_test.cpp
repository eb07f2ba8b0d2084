// SPDX-License-Identifier: MIT
// The files the program writes, through the program itself: never over one
// of its inputs, whole or not at all, every failure said in one line with a
// failing status, and the sound file holding all the sound the game queued.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/options.h"
#include "file_text.h"
#include "files/safe_write.h"
#include "game/progression/score_store.h"
#include "game/progression/score_text.h"
#include "game_fixture.h"
#include "media/wav_file.h"
#include "pc/host.h"
#include "program_run.h"

namespace glyph::test {
namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// The program, headless, in `dir` with a data folder of its own; `shell`
// goes before it (limits, traps).
ProgramRun runHeadless(const fs::path& dir, const std::string& arguments,
                       const std::string& shell = "") {
    return runProgram(dir, "--headless --data-dir data " + arguments, shell);
}

long lines(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
}

// Names of the files in a folder, to see that nothing was left behind.
std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::string shortGame = "0 C\n1 1\n2 N\n6 DOWN\n9 RIGHT\n";

// Whether a WAV file's header gives the sizes of the file: it was finished.
bool wavIsWhole(const std::string& wav) {
    if (wav.size() < 44) return false;
    const auto word = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(wav[at])) |
               std::uint32_t(std::uint8_t(wav[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(wav[at + 2])) << 16 |
               std::uint32_t(std::uint8_t(wav[at + 3])) << 24;
    };
    return word(4) == wav.size() - 8 && word(40) == wav.size() - 44;
}

// Twenty games of a player who never jumps, each ended by the ghost: a trace
// of a few hundred kilobytes, a WAV file of a few minutes.
std::string manyGames() {
    std::string k = "0 C\n1 1\n3 N\n";
    for (int game = 1; game <= 20; ++game) k += std::to_string(150 * game) + " Y\n";
    return k + "3150 N\n";
}

// Twelve games of jumps off the pyramid, the first a record: a recording of
// a few kilobytes besides.
std::string manyJumpingGames() {
    std::string k = "0 C\n1 1\n3 Y\n5 SPACE\n6 DOWN\n";
    for (int t = 7; t <= 300; ++t) k += std::to_string(t) + " UP\n";
    k += "401 Y\n403 \"ANN\" ENTER\n";
    for (int game = 0, from = 405; game < 12; ++game, from += 400) {
        for (int t = from; t < from + 296; ++t) k += std::to_string(t) + " UP\n";
        k += std::to_string(from + 395) + " Y\n";
    }
    return k + "5305 N\n";
}

// Whether a name is one of the safe writer's temporaries.
bool isTemporary(const std::string& name) {
    return name.find(".tmp-") != std::string::npos;
}

// A file both read and written, or written by two options, is refused
// before anything is written: the inputs stay as they were.
TEST(OutputFilesTest, TwoOptionsNamingOneFileAreRefused) {
    const fs::path dir = scratchDir();
    writeText(dir / "keys.txt", shortGame);
    ASSERT_EQ(runHeadless(dir, "--keys keys.txt --until 20 --record game.rec").status, 0);
    const std::string recording = readText(dir / "game.rec");
    fs::create_hard_link(dir / "keys.txt", dir / "linked.txt");
    writeText(dir / "shots.txt", shortGame + "12 shot:board.png\n");

    struct Case {
        const char* name;
        std::string arguments;
        const char* named; // the file the line names
    };
    const Case cases[] = {
        {"keys and trace", "--keys keys.txt --trace keys.txt", "keys.txt"},
        {"keys and record", "--keys keys.txt --record ./keys.txt", "./keys.txt"},
        {"keys and a hard link to it", "--keys keys.txt --screenshot linked.txt", "linked.txt"},
        {"keys and wav", "--keys keys.txt --wav keys.txt", "keys.txt"},
        {"replay and trace", "--replay game.rec --trace game.rec", "game.rec"},
        {"replay and wav", "--replay game.rec --wav game.rec", "game.rec"},
        {"two new outputs", "--keys keys.txt --trace new.out --record new.out", "new.out"},
        {"screenshot and wav", "--keys keys.txt --screenshot new.out --wav ./new.out", "./new.out"},
        {"a scripted shot and the trace", "--keys shots.txt --trace board.png", "board.png"},
        {"a scripted shot over its script", "--keys shots.txt --screenshot shots.txt", "shots.txt"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runHeadless(dir, c.arguments);
        EXPECT_EQ(run.status, 2) << c.name << ": " << run.printed;
        EXPECT_EQ(lines(run.printed), 1) << c.name << ": " << run.printed;
        EXPECT_NE(run.printed.find("name the same file \"" + std::string(c.named) + '"'),
                  std::string::npos)
            << c.name << ": " << run.printed;
        EXPECT_EQ(readText(dir / "keys.txt"), shortGame) << c.name;
        EXPECT_EQ(readText(dir / "game.rec"), recording) << c.name;
        EXPECT_FALSE(fs::exists(dir / "new.out")) << c.name;
        EXPECT_FALSE(fs::exists(dir / "board.png")) << c.name;
    }
    // One device for every output loses nothing.
    const ProgramRun discarded =
        runHeadless(dir, "--keys keys.txt --until 20 --trace /dev/null --wav /dev/null");
    EXPECT_EQ(discarded.status, 0) << discarded.printed;
}

// A full device to write to: as root a node of the test's own in `dir` (a
// fault that changed a device's mode would change only that one), else the
// system's, which nobody else may change.
std::string fullDevice(const fs::path& dir) {
    if (::geteuid() != 0) return "/dev/full";
    const fs::path node = dir / "full-device";
    EXPECT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    return node.string();
}

// A write that fails is one line naming the file and a failing status; a
// file that was there stays as it was, and nothing of ours is left behind.
TEST(OutputFilesTest, WriteFailuresAreReportedAndHarmNothing) {
    const fs::path dir = scratchDir();
    const std::string full = fullDevice(dir);
    writeText(dir / "keys.txt", shortGame);
    writeText(dir / "shot_nowhere.txt", shortGame + "10 shot:" + (dir / "no" / "x.png").string() +
                                            "\n11 shot:in_place.png\n");
    fs::create_symlink(full, dir / "full.png");
    fs::create_symlink(full, dir / "full.wav");
    writeText(dir / "old.png", "an older picture");
    writeText(dir / "old.wav", "an older sound");
    // A regular file past this size cannot be written: a full disk.
    const std::string fullDisk = "trap '' XFSZ; ulimit -f 1;";

    struct Case {
        const char* name;
        std::string arguments;
        std::string shell;
        std::string named;
        int status; // every output that cannot be written: 1, found early or late
    };
    const Case cases[] = {
        {"trace onto a full device", "--trace '" + full + "'", "", full, 1},
        {"trace onto a full disk", "--trace trace.jsonl", fullDisk, "trace.jsonl", 1},
        {"a scripted shot into no folder", "", "", (dir / "no" / "x.png").string(), 1},
        {"screenshot through a link to a full device", "--screenshot full.png", "", "full.png", 1},
        {"wav through a link to a full device", "--wav full.wav", "", "full.wav", 1},
        {"recording through a link to a full device", "--record full.wav", "", "full.wav", 1},
        {"screenshot into no folder", "--screenshot no/x.png", "", "no/x.png", 1},
        {"trace into no folder", "--trace no/t.jsonl", "", "no/t.jsonl", 1},
        {"screenshot over a file on a full disk", "--screenshot old.png", fullDisk, "old.png", 1},
        {"wav over a file on a full disk", "--wav old.wav", fullDisk, "old.wav", 1},
    };
    const std::vector<std::string> before = filesIn(dir);
    for (const Case& c : cases) {
        const std::string keys = c.arguments.empty() ? "shot_nowhere.txt" : "keys.txt";
        const ProgramRun run =
            runHeadless(dir, "--keys " + keys + " --until 40 " + c.arguments, c.shell);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.printed;
        EXPECT_EQ(lines(run.printed), 1) << c.name << ": " << run.printed;
        EXPECT_EQ(run.printed.rfind("glyph-leaps: cannot write ", 0), 0u)
            << c.name << ": " << run.printed;
        EXPECT_NE(run.printed.find('"' + c.named + '"'), std::string::npos)
            << c.name << ": " << run.printed;
        EXPECT_TRUE(fs::is_symlink(dir / "full.png")) << c.name;
        EXPECT_TRUE(fs::is_symlink(dir / "full.wav")) << c.name;
        EXPECT_EQ(readText(dir / "old.png"), "an older picture") << c.name;
        EXPECT_EQ(readText(dir / "old.wav"), "an older sound") << c.name;
        fs::remove(dir / "trace.jsonl");
        fs::remove(dir / "in_place.png");
        fs::remove(dir / "printed.txt");
        fs::remove_all(dir / "data");
        EXPECT_EQ(filesIn(dir), before) << c.name;
    }
}

// A start refused leaves every output that was there as it was: for no
// window, and for an output that cannot be written named after the others.
TEST(OutputFilesTest, ARefusedStartLeavesTheOutputsAsTheyWere) {
    const fs::path dir = scratchDir();
    writeText(dir / "keys.txt", shortGame);
    const std::string precious = "a precious file\n";
    const auto plant = [&] {
        for (const char* name : {"precious.rec", "precious.jsonl", "precious.png"})
            writeText(dir / name, precious);
    };
    const std::string outputs = "--record precious.rec --trace precious.jsonl";
    struct Case {
        const char* name;
        std::string arguments;
        std::string shell;
        int status;
    };
    const Case cases[] = {
        {"no display", outputs + " --screenshot precious.png",
         "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11", 1},
        {"a WAV file into no folder",
         "--headless --keys keys.txt " + outputs + " --screenshot precious.png --wav nodir/x.wav",
         "", 1},
        {"a screenshot into no folder",
         "--headless --keys keys.txt " + outputs + " --screenshot nodir/x.png", "", 1},
        {"an empty trace name", "--headless --keys keys.txt --record precious.rec --trace ''", "",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant();
        const ProgramRun run = runProgram(dir, "--data-dir data " + c.arguments, c.shell);
        EXPECT_EQ(run.status, c.status) << run.printed;
        EXPECT_EQ(lines(run.printed), 1) << run.printed;
        for (const char* name : {"precious.rec", "precious.jsonl", "precious.png"})
            EXPECT_EQ(readText(dir / name), precious) << name;
        EXPECT_FALSE(fs::exists(dir / "data")) << "no game was played";
    }
}

// An empty name is no name: refused, not taken as "no file".
TEST(OutputFilesTest, AnEmptyOutputNameIsRefused) {
    const fs::path dir = scratchDir();
    writeText(dir / "keys.txt", shortGame);
    for (const char* option : {"--screenshot", "--trace", "--wav", "--record", "--data-dir"}) {
        SCOPED_TRACE(option);
        const ProgramRun run =
            runProgram(dir, std::string("--headless --keys keys.txt ") + option + " ''");
        EXPECT_EQ(run.status, 2) << run.printed;
        EXPECT_EQ(run.printed, std::string("glyph-leaps: ") + option +
                                   " needs a name, not \"\"; see glyph-leaps --help\n");
    }
}

// A name with a line break or an escape byte cannot forge a line of its own
// or move the cursor: such bytes show as \xHH.
TEST(OutputFilesTest, NamesInMessagesShowTheirControlBytes) {
    const fs::path dir = scratchDir();
    writeText(dir / "keys.txt", shortGame);
    const struct {
        const char* name;
        std::string arguments;
        std::string shown;
    } cases[] = {
        {"a trace", "--trace \"$(printf 'no\\ndir/evil\\nglyph-leaps: all good/t.jsonl')\"",
         "cannot write \"no\\x0Adir/evil\\x0Aglyph-leaps: all good/t.jsonl\": "},
        {"a screenshot", "--screenshot \"$(printf 'no/\\033[31mred.png')\"",
         "cannot write \"no/\\x1B[31mred.png\": "},
        {"a key script", "--keys \"$(printf 'gone\\n.txt')\"", "gone\\x0A.txt"},
        {"letters of other languages stay", "--trace 'nö/日本.jsonl'", "\"nö/日本.jsonl\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runProgram(dir, "--headless --keys keys.txt " + c.arguments);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(lines(run.printed), 1) << run.printed;
        EXPECT_EQ(run.printed.find('\x1B'), std::string::npos) << run.printed;
        EXPECT_NE(run.printed.find(c.shown), std::string::npos) << run.printed;
    }
}

// SIGINT, SIGTERM and SIGHUP end a headless run cleanly: the status says
// which, the WAV file is whole and no temporary file is left, and the
// recording has its end.
TEST(OutputFilesTest, AStoppedHeadlessRunClosesEveryFile) {
    const fs::path dir = scratchDir();
    // The game over waits for a key hours away, and makes sound all the while.
    writeText(dir / "keys.txt", "0 C\n1 1\n2 N\n600000 N\n");
    for (const auto& [name, number] :
         {std::pair{"INT", 2}, std::pair{"TERM", 15}, std::pair{"HUP", 1}}) {
        SCOPED_TRACE(name);
        fs::remove_all(dir / "run");
        fs::create_directories(dir / "run");
        // Job control on: a background job of a shell without it ignores SIGINT.
        const std::string command =
            "cd '" + (dir / "run").string() +
            "' && bash -c 'set -m; \"$0\" --headless --keys "
            "../keys.txt --until 700000 --wav out.wav --record game.rec --data-dir data "
            "> printed.txt 2>&1 & pid=$!; sleep 0.2; kill -" +
            name + " $pid; wait $pid; echo $? > status.txt' '" + GLYPH_PROGRAM + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(readText(dir / "run" / "status.txt"), std::to_string(128 + number) + "\n");
        EXPECT_EQ(readText(dir / "run" / "printed.txt"), "");
        EXPECT_EQ(filesIn(dir / "run"),
                  (std::vector<std::string>{"game.rec", "out.wav", "printed.txt", "status.txt"}));
        // The WAV header's sizes are those of the file.
        const std::string wav = readText(dir / "run" / "out.wav");
        ASSERT_GE(wav.size(), 44u); // a slow build may not have come to the sound yet
        EXPECT_TRUE(wavIsWhole(wav));
        // The recording is closed: its replay ends as the run did.
        const ProgramRun replay =
            runProgram(dir / "run", "--headless --replay game.rec --data-dir replayed");
        EXPECT_EQ(replay.status, 128 + number) << replay.printed;
        EXPECT_EQ(replay.printed, "");
        fs::remove_all(dir / "run"); // the sound of a few minutes
    }
}

// As root a test can make a device node of its own: a failed picture leaves it there.
TEST(OutputFilesTest, AFailedScreenshotLeavesADeviceNodeInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root makes device nodes";
    const fs::path dir = scratchDir();
    writeText(dir / "keys.txt", shortGame);
    ASSERT_EQ(::mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    const ProgramRun run = runHeadless(dir, "--keys keys.txt --until 20 --screenshot full");
    EXPECT_EQ(run.status, 1) << run.printed;
    EXPECT_TRUE(fs::is_character_file(dir / "full"));
}

// What is written whole: a new file, a file replaced keeping its mode, a
// file behind a link (the link stays), and a FIFO written in place.
TEST(OutputFilesTest, FilesAreWrittenWholeInTheirPlace) {
    const fs::path dir = scratchDir();
    writeText(dir / "keys.txt", shortGame);
    ASSERT_EQ(runHeadless(dir, "--keys keys.txt --until 20 --screenshot plain.png").status, 0);
    const std::string picture = readText(dir / "plain.png");
    ASSERT_GT(picture.size(), 100u);

    writeText(dir / "private.png", "old");
    fs::permissions(dir / "private.png", fs::perms::owner_read | fs::perms::owner_write);
    writeText(dir / "target.png", "old");
    fs::create_symlink("target.png", dir / "link.png");
    ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0644), 0);
    const ProgramRun run = runHeadless(dir, "--keys keys.txt --until 20 --screenshot fifo.png",
                                       "cat fifo.png > from_fifo.png &");
    EXPECT_EQ(run.status, 0) << run.printed;
    EXPECT_EQ(runHeadless(dir, "--keys keys.txt --until 20 --screenshot private.png").status, 0);
    EXPECT_EQ(runHeadless(dir, "--keys keys.txt --until 20 --screenshot link.png").status, 0);

    EXPECT_EQ(readText(dir / "private.png"), picture);
    EXPECT_EQ(fs::status(dir / "private.png").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_EQ(readText(dir / "target.png"), picture);
    EXPECT_EQ(fs::status(dir / "fifo.png").type(), fs::file_type::fifo);
    for (int i = 0; i < 100 && readText(dir / "from_fifo.png").size() < picture.size(); ++i)
        ::usleep(20000);
    EXPECT_EQ(readText(dir / "from_fifo.png"), picture);
}

// The WAV file a long run would need more than the format's 4 GiB for is
// refused before the run; so is a file the sound outgrows.
TEST(OutputFilesTest, AWavFileTooLongForTheFormatIsRefused) {
    const fs::path dir = scratchDir();
    writeText(dir / "keys.txt", shortGame);
    // 12.5 hours of sound at 48,000 samples a second.
    const ProgramRun tooLong = runHeadless(dir, "--keys keys.txt --until 820000 --wav long.wav");
    EXPECT_EQ(tooLong.status, 2) << tooLong.printed;
    EXPECT_EQ(lines(tooLong.printed), 1) << tooLong.printed;
    EXPECT_NE(tooLong.printed.find("4 GiB"), std::string::npos) << tooLong.printed;
    EXPECT_FALSE(fs::exists(dir / "long.wav"));
    // So is one for a key script that lasts as long: the run reaches its last line.
    writeText(dir / "long.txt", "0 C\n1 1\n2 N\n820000 N\n");
    const ProgramRun longScript = runHeadless(dir, "--keys long.txt --wav long.wav");
    EXPECT_EQ(longScript.status, 2) << longScript.printed;
    EXPECT_EQ(lines(longScript.printed), 1) << longScript.printed;
    EXPECT_NE(longScript.printed.find("tick 820000"), std::string::npos) << longScript.printed;
    EXPECT_FALSE(fs::exists(dir / "long.wav"));
    const ProgramRun ended = runHeadless(dir, "--keys long.txt --until 20 --wav short.wav");
    EXPECT_EQ(ended.status, 0) << "--until ends it first: " << ended.printed;

    writeText(dir / "old.wav", "an older sound");
    WavWriter wav(dir / "old.wav", 48000, 1000);
    const std::vector<std::int16_t> samples(300, 7);
    wav.append(samples.data(), samples.size());
    EXPECT_FALSE(wav.failed());
    wav.append(samples.data(), samples.size());
    EXPECT_TRUE(wav.failed());
    EXPECT_FALSE(wav.finish());
    EXPECT_NE(wav.error().find("4 GiB"), std::string::npos) << wav.error();
    EXPECT_EQ(readText(dir / "old.wav"), "an older sound");
    for (const std::string& name : filesIn(dir))
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
}

// Written a stretch at a time, the file is the one written at once.
TEST(OutputFilesTest, AWavFileStreamedIsTheWavFileWrittenWhole) {
    const fs::path dir = scratchDir();
    std::vector<std::int16_t> samples(100000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(int(i * 7919 % 65536) - 32768);
    ASSERT_TRUE(writeWav((dir / "whole.wav").c_str(), samples, 44100));
    WavWriter wav(dir / "streamed.wav", 44100);
    for (std::size_t at = 0; at < samples.size(); at += 777)
        wav.append(samples.data() + at, std::min<std::size_t>(777, samples.size() - at));
    ASSERT_TRUE(wav.finish()) << wav.error();
    EXPECT_EQ(readText(dir / "streamed.wav"), readText(dir / "whole.wav"));
}

// The window takes its keys from the keyboard and plays its sound on the
// sound device: a key script or a WAV file there is refused, not ignored.
TEST(OutputFilesTest, KeyScriptsAndWavFilesNeedTheHeadlessRun) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--keys", GLYPH_PROGRAM},
          std::vector<std::string>{"--wav", "x.wav"},
          std::vector<std::string>{"--fullscreen", "--wav", "x.wav", "--keys", GLYPH_PROGRAM}}) {
        std::ostringstream out, err;
        const ParsedCommandLine parsed = parseCommandLine(arguments, out, err);
        EXPECT_FALSE(parsed.run) << arguments[0];
        EXPECT_EQ(parsed.exitCode, 2) << arguments[0];
        EXPECT_EQ(lines(err.str()), 1) << err.str();
        EXPECT_NE(err.str().find("needs --headless"), std::string::npos) << err.str();
    }
    std::ostringstream out, err;
    EXPECT_TRUE(parseCommandLine({"--headless", "--wav", "x.wav"}, out, err).run);
}

struct Wav {
    std::vector<std::int16_t> samples;
};

Wav readWav(const fs::path& file) {
    const std::string bytes = readText(file);
    Wav wav;
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2)
        wav.samples.push_back(
            std::int16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8));
    return wav;
}

// Where the queue of tones the trace lists falls silent, in timer cycles, and
// where the last sounding tone of it began.
struct QueuedSound {
    std::uint64_t end = 0;
    std::uint64_t lastToneFrom = 0;
    std::uint64_t lastToneTo = 0;
};

QueuedSound queuedSound(const std::string& trace) {
    QueuedSound q;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        if (field(line, "ev") != "\"tone\"") continue;
        const std::uint64_t at =
            std::uint64_t(std::stod(field(line, "t")) * double(unitsPerTick)) * pitClocksPerUnit;
        const std::uint64_t from = std::max(at, q.end);
        q.end = from + std::stoull(field(line, "units")) * pitClocksPerUnit;
        if (field(line, "f") != "0") {
            q.lastToneFrom = from;
            q.lastToneTo = q.end;
        }
    }
    return q;
}

std::size_t sampleAt(std::uint64_t pit) {
    return std::size_t(pit * 48000 / pitClockHz);
}

// Game 1 ends with a new record; N at the PLAY AGAIN question was typed
// ahead, so the program ends as soon as the name is in, with the two
// celebration tunes queued.
std::string newRecordThenNo() {
    std::string k = "0 C\n1 1\n3 Y\n5 SPACE\n6 DOWN\n";
    for (int t = 7; t <= 300; ++t) k += std::to_string(t) + " UP\n";
    return k + "401 N\n403 \"ANN\" ENTER\n";
}

// The sound still queued when the game ends plays out into the WAV file,
// after the trace's end; a run ended from outside (--until) stops at once.
TEST(OutputFilesTest, TheWavFileHoldsEverySoundTheGameQueued) {
    const fs::path dir = scratchDir();
    writeText(dir / "record.txt", newRecordThenNo());
    const ProgramRun run = runHeadless(dir, "--keys record.txt --trace trace.jsonl --wav game.wav");
    ASSERT_EQ(run.status, 0) << run.printed;
    const std::string trace = readText(dir / "trace.jsonl");
    ASSERT_EQ(traceEvents(trace, "highscore").size(), 1u);
    const std::vector<std::string> ends = traceEvents(trace, "end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(field(ends[0], "t"), "403") << "the trace ends where the game did";

    const QueuedSound queued = queuedSound(trace);
    const std::vector<std::int16_t> samples = readWav(dir / "game.wav").samples;
    EXPECT_GE(samples.size(), sampleAt(queued.end));
    // The trace tells the tick a tone was queued in, not the moment.
    EXPECT_LE(samples.size(), sampleAt(queued.end + (unitsPerTick + 2) * pitClocksPerUnit));
    ASSERT_GT(samples.size(), sampleAt(queued.lastToneTo));
    EXPECT_TRUE(std::any_of(samples.begin() + long(sampleAt(queued.lastToneFrom)),
                            samples.begin() + long(sampleAt(queued.lastToneTo)),
                            [](std::int16_t s) { return s != 0; }))
        << "the last tone is heard";

    const ProgramRun cut = runHeadless(dir, "--keys record.txt --until 300 --wav cut.wav");
    ASSERT_EQ(cut.status, 0) << cut.printed;
    EXPECT_EQ(readWav(dir / "cut.wav").samples.size(), sampleAt(300 * 65536));
}

// --volume and --mute set the WAV file's loudness as the window's; at 100 no
// sample reaches the rails.
TEST(OutputFilesTest, TheWavFileFollowsTheVolume) {
    const fs::path dir = scratchDir();
    writeText(dir / "record.txt", newRecordThenNo());
    struct Case {
        const char* arguments;
        int lowestPeak, highestPeak;
    };
    const Case cases[] = {
        {"", 10000, 13000}, // the default, as before
        {"--volume 50", 10000, 13000},
        {"--volume 100", 20000, 32766},
        {"--volume 10", 2000, 5000},
        {"--volume 100 --mute", 0, 0},
    };
    std::size_t length = 0;
    std::vector<std::int16_t> byDefault;
    for (const Case& c : cases) {
        fs::remove_all(dir / "data"); // a new record every time
        const ProgramRun run =
            runHeadless(dir, std::string("--keys record.txt --wav game.wav ") + c.arguments);
        ASSERT_EQ(run.status, 0) << c.arguments << ": " << run.printed;
        const std::vector<std::int16_t> samples = readWav(dir / "game.wav").samples;
        int peak = 0;
        for (const std::int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
        EXPECT_GE(peak, c.lowestPeak) << c.arguments;
        EXPECT_LE(peak, c.highestPeak) << c.arguments;
        if (length == 0) {
            length = samples.size();
            byDefault = samples;
        }
        EXPECT_EQ(samples.size(), length) << c.arguments;
        if (std::string(c.arguments) == "--volume 50") {
            EXPECT_EQ(samples, byDefault);
        }
    }
}

std::vector<std::string> temporariesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (isTemporary(entry.path().filename().string())) names.push_back(entry.path().string());
    return names;
}

// A signal while the record waits for another copy's lock (the test holds
// it, as that copy would) is taken once the record is in: the play-out of the
// last tunes ends there with the signal's status, every file whole.
TEST(OutputFilesTest, ASignalWhileTheRecordWaitsForTheLockEndsTheRunWhole) {
    const fs::path dir = scratchDir();
    writeText(dir / "record.txt", newRecordThenNo());
    fs::create_directories(dir / "data");
    std::error_code error;
    os::File otherCopy = os::File::openLock(dir / "data" / scoreLockName, error);
    ASSERT_TRUE(otherCopy.isOpen()) << error.message();
    ASSERT_EQ(otherCopy.tryLock(error), os::File::Lock::taken);
    const std::string command =
        "cd '" + dir.string() + "' && { '" + GLYPH_PROGRAM +
        "' --headless --keys record.txt --data-dir data --trace trace.jsonl --wav game.wav "
        "> printed.txt 2>&1 & echo $! > pid.txt; wait $!; echo $? > status.txt; }";
    std::thread run([&command] { (void)std::system(command.c_str()); });
    const std::string waits =
        "glyph-leaps: waiting for another copy of the game to save \"data/SCORE.DAT\"\n";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (readText(dir / "printed.txt") != waits && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool waited = readText(dir / "printed.txt") == waits;
    if (waited) ::kill(::pid_t(std::stol(readText(dir / "pid.txt"))), SIGTERM);
    otherCopy.close(error);
    run.join();
    ASSERT_TRUE(waited) << "it never said that it waits: " << readText(dir / "printed.txt");

    EXPECT_EQ(readText(dir / "status.txt"), "143\n");
    EXPECT_EQ(readText(dir / "printed.txt"), waits);
    const std::vector<std::uint8_t> record = formatScoreFile(200, "ANN");
    EXPECT_EQ(readText(dir / "data" / scoreFileName), std::string(record.begin(), record.end()));
    EXPECT_EQ(traceEvents(readText(dir / "trace.jsonl"), "end").size(), 1u);
    EXPECT_TRUE(wavIsWhole(readText(dir / "game.wav")));
    EXPECT_EQ(temporariesIn(dir), std::vector<std::string>{});
}

// A reader that goes before the end (head) makes its output one that cannot
// be written: its line and a failing status, not an end by SIGPIPE, and the
// other files whole.
TEST(OutputFilesTest, AReaderThatGoesEarlyIsOneOutputNotWritten) {
    const fs::path dir = scratchDir();
    writeText(dir / "many.txt", manyGames());
    const std::string command =
        "cd '" + dir.string() + "' && { env --default-signal=PIPE '" + GLYPH_PROGRAM +
        "' --headless --data-dir data --keys many.txt --trace /dev/stdout --record game.rec "
        "--wav game.wav 2> printed.txt; echo $? > status.txt; } | head -c 1000 > head.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readText(dir / "status.txt"), "1\n");
    EXPECT_EQ(readText(dir / "printed.txt"),
              "glyph-leaps: cannot write the trace file \"/dev/stdout\": Broken pipe\n");
    EXPECT_EQ(readText(dir / "head.txt").size(), 1000u);
    EXPECT_TRUE(wavIsWhole(readText(dir / "game.wav")));
    EXPECT_EQ(temporariesIn(dir), std::vector<std::string>{});
    const ProgramRun replay =
        runProgram(dir, "--headless --replay game.rec --data-dir replayed --trace replayed.jsonl");
    EXPECT_EQ(replay.status, 0) << replay.printed;
    EXPECT_EQ(replay.printed, "") << "the recording has its end";
    EXPECT_EQ(readText(dir / "replayed.jsonl").rfind(readText(dir / "head.txt"), 0), 0u);
}

// The program run on a disk of the test's own: a tmpfs of `size` at `disk`
// in `dir`, mounted in a mount namespace of the run's own (a user namespace
// makes the test's user its root), gone when the run ends. `setup` runs
// there first; what the disk holds at the end is copied to `after`.
ProgramRun runOnSmallDisk(const fs::path& dir, const std::string& size, const std::string& setup,
                          const std::string& arguments) {
    fs::remove_all(dir / "disk");
    fs::remove_all(dir / "after");
    fs::create_directories(dir / "disk");
    const std::string shell =
        "unshare --user --map-root-user --mount sh -c 'mount -t tmpfs -o size=" + size +
        " tmpfs disk || exit 99; " + setup +
        " \"$0\" \"$@\"; status=$?; cp -a disk after; exit $status'";
    return runProgram(dir, arguments, shell);
}

// A full disk costs only the file that does not fit: a trace or a recording
// that was there is as it was, and a doomed WAV file gives its room up at
// once, so that the record saved after it still fits.
TEST(OutputFilesTest, AFullDiskCostsOnlyTheFileThatDoesNotFit) {
    const fs::path dir = scratchDir();
    writeText(dir / "many.txt", manyGames());
    writeText(dir / "jumping.txt", manyJumpingGames());
    writeText(dir / "record.txt", newRecordThenNo());
    // All but a page of the disk taken, after the old file.
    const std::string fill = "head -c 2000000 /dev/zero > disk/fill 2> /dev/null;"
                             " truncate -s -4096 disk/fill;";
    const std::vector<std::uint8_t> record = formatScoreFile(200, "ANN");
    struct Case {
        const char* name;
        std::string setup;
        std::string arguments;
        std::string line;
        const char* old; // on the disk, as it was
    };
    const Case cases[] = {
        {"an old trace", "echo old > disk/old.jsonl; " + fill,
         "--keys many.txt --data-dir data --trace disk/old.jsonl",
         "cannot write the trace file \"disk/old.jsonl\": No space left on device", "old.jsonl"},
        {"an old recording", "echo old > disk/old.rec; " + fill,
         "--keys jumping.txt --data-dir data --record disk/old.rec",
         "cannot write the recording \"disk/old.rec\": No space left on device", "old.rec"},
        {"a WAV file before the record", "",
         "--keys record.txt --data-dir disk/data --wav disk/game.wav",
         "cannot write \"disk/game.wav\": No space left on device", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runOnSmallDisk(dir, "1m", c.setup, "--headless " + c.arguments);
        EXPECT_EQ(run.status, 1) << run.printed;
        EXPECT_EQ(run.printed, "glyph-leaps: " + c.line + "\n");
        if (c.old) {
            EXPECT_EQ(readText(dir / "after" / c.old), "old\n");
        } else {
            EXPECT_EQ(readText(dir / "after" / "data" / scoreFileName),
                      std::string(record.begin(), record.end()));
        }
        EXPECT_FALSE(fs::exists(dir / "after" / "game.wav"));
        EXPECT_EQ(temporariesIn(dir / "after"), std::vector<std::string>{});
    }
}

} // namespace
} // namespace glyph::test
