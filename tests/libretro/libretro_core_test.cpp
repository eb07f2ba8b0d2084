// SPDX-License-Identifier: MIT
// The libretro core in our own test host: a game through the core is the
// headless program's game, states load and play on identically, a record is
// kept when the core is closed, and the RetroPad and the options answer as
// the keys do.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "../file_text.h"
#include "../program_run.h"
#include "media/png_file.h"
#include "retro_host.h"

namespace glyph::test {
namespace {

namespace fs = std::filesystem;

const fs::path coreFile = GLYPH_LIBRETRO_CORE;

struct CoreDirs {
    fs::path dir, save, system;
};

CoreDirs coreDirs() {
    CoreDirs d{scratchDir(), {}, {}};
    d.save = d.dir / "saves";
    d.system = d.dir / "system";
    fs::create_directories(d.save);
    fs::create_directories(d.system);
    return d;
}

RetroHost::Options optionsFor(const CoreDirs& d,
                              std::map<std::string, std::string> variables = {}) {
    RetroHost::Options o;
    o.saveDir = d.save;
    o.systemDir = d.system;
    o.variables = std::move(variables);
    o.tracePath = (d.dir / "core_trace.jsonl").string();
    return o;
}

// The monitor, the skill, the instructions declined: the board.
void startGame(RetroHost& host) {
    host.run();
    host.tap(RETROK_c, 'c');
    host.tap(RETROK_1, '1');
    host.tap(RETROK_y, 'y');
    host.tap(RETROK_SPACE, ' ');
}

// A block down, then jumps up off the pyramid until the game is over and
// past the keys its end takes: 200 points, the record, at "PLAY AGAIN?".
void scoreAndFall(RetroHost& host) {
    host.tap(RETROK_DOWN);
    for (int i = 0; i < 110; ++i) {
        host.tap(RETROK_UP);
        host.runFrames(2);
    }
}

std::vector<std::string> lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string kindOf(const std::string& line) {
    const auto at = line.find("\"ev\":\"");
    return at == std::string::npos ? "" : line.substr(at + 6, line.find('"', at + 6) - at - 6);
}

std::vector<std::string> kinds(const std::vector<std::string>& trace, const std::string& except) {
    std::vector<std::string> out;
    for (const std::string& line : trace)
        if (const std::string kind = kindOf(line);
            kind != except && kind != "pass" && kind != "tone")
            out.push_back(kind);
    return out;
}

TEST(LibretroCoreTest, TellsRetroArchWhatItIs) {
    const CoreDirs d = coreDirs();
    RetroHost host(coreFile, optionsFor(d));
    EXPECT_TRUE(host.noGameSupported);
    retro_system_av_info av{};
    host.api.avInfo(&av);
    EXPECT_EQ(av.geometry.base_width, 320u);
    EXPECT_EQ(av.geometry.base_height, 200u);
    EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 4.0f / 3.0f);
    EXPECT_EQ(av.timing.fps, 60.0);
    EXPECT_EQ(av.timing.sample_rate, 48000.0);
    EXPECT_EQ(host.optionKeys,
              (std::vector<std::string>{"glyph_leaps_monitor", "glyph_leaps_skill",
                                        "glyph_leaps_sound", "glyph_leaps_volume"}));
    ASSERT_TRUE(host.load());
    EXPECT_TRUE(host.keyboardSet());
    // Every RetroPad button the game uses is named for the remap screen.
    EXPECT_EQ(host.descriptors.size(), 14u);
}

// Where the front end cannot repeat a frame, every frame is given whole;
// where it refuses XRGB8888, the picture comes in RGB565.
TEST(LibretroCoreTest, PicturesForEveryFrontEnd) {
    const CoreDirs d = coreDirs();
    struct Seen {
        std::vector<std::uint32_t> picture;
        int shown, repeats, frames;
    };
    const auto play = [&d](bool canDupe, bool xrgb8888) {
        RetroHost::Options o = optionsFor(d);
        o.canDupe = canDupe;
        o.xrgb8888 = xrgb8888;
        RetroHost host(coreFile, o);
        EXPECT_TRUE(host.load());
        host.runFrames(2);
        host.tap(RETROK_c, 'c');
        host.runFrames(10);
        return Seen{host.picture, host.framesShown, host.repeats, host.frames};
    };
    const Seen usual = play(true, true);
    EXPECT_LT(usual.shown, usual.frames / 2) << "only a changed picture is given";
    EXPECT_EQ(usual.shown + usual.repeats, usual.frames);
    const Seen whole = play(false, true);
    EXPECT_EQ(whole.shown, whole.frames);
    EXPECT_EQ(whole.picture, usual.picture);
    const Seen rgb565 = play(true, false);
    ASSERT_EQ(rgb565.picture.size(), usual.picture.size());
    for (std::size_t i = 0; i < usual.picture.size(); ++i) {
        const std::uint32_t p = usual.picture[i];
        ASSERT_EQ(rgb565.picture[i], p & 0xF8FCF8) << "pixel " << i;
    }
}

// The whole game through the core, against the headless program playing the
// core's recording: the same trace, the same picture, the same SCORE.DAT.
TEST(LibretroCoreTest, PlaysTheHeadlessProgramsGame) {
    const CoreDirs d = coreDirs();
    std::vector<std::uint32_t> atQuestion;
    {
        RetroHost host(coreFile, optionsFor(d));
        ASSERT_TRUE(host.load());
        startGame(host);
        scoreAndFall(host);
        host.tap(RETROK_y, 'y'); // play again: the record's name first
        host.type("ANN");
        host.tap(RETROK_RETURN, '\r');
        // The second game: the ghost catches him three times.
        host.runFrames(400);
        atQuestion = host.picture;
        ASSERT_TRUE(host.api.writeRecording((d.dir / "at_question.rec").c_str()));
        host.tap(RETROK_n, 'n');
        host.runFrames(120); // the last tunes
        EXPECT_TRUE(host.shutdown) << "the game's end closes the content";
        ASSERT_TRUE(host.api.writeRecording((d.dir / "whole.rec").c_str()));
        // Each frame has its 800 samples (48 kHz at 60 Hz), silence after the end.
        EXPECT_NEAR(double(host.samples.size()) / 2 / host.frames, 800.0, 1.0);
        EXPECT_EQ(host.framesShown + host.repeats, host.frames);
    }
    const std::vector<std::string> coreTrace = lines(d.dir / "core_trace.jsonl");
    EXPECT_EQ(kinds(coreTrace, "key"),
              (std::vector<std::string>{"board", "fill", "fill", "fall", "board", "fall", "board",
                                        "fall", "gameover", "highscore", "board", "caught", "board",
                                        "caught", "board", "caught", "gameover", "end"}));
    EXPECT_EQ(readText(d.save / "SCORE.DAT"), std::string("200,\"ANN\"\r\n\x1a"));

    const fs::path whole = d.dir / "whole";
    fs::create_directories(whole);
    const ProgramRun run = runProgram(
        whole, "--headless --replay ../whole.rec --trace trace.jsonl --screenshot end.png");
    ASSERT_EQ(run.status, 0) << run.printed;
    EXPECT_EQ(lines(whole / "trace.jsonl"), coreTrace);
    EXPECT_EQ(readText(whole / "home/.local/share/glyph-leaps/SCORE.DAT"),
              readText(d.save / "SCORE.DAT"));

    const fs::path cut = d.dir / "cut";
    fs::create_directories(cut);
    ASSERT_EQ(runProgram(cut, "--headless --replay ../at_question.rec --screenshot q.png").status,
              0);
    RgbImage shot;
    ASSERT_TRUE(readPng(cut / "q.png", shot));
    EXPECT_EQ(shot.pixels, atQuestion) << "the picture at the last question";
}

// A state saved mid-game and loaded, in the same core or a fresh one, plays
// on frame for frame and sample for sample as the game did after the save.
TEST(LibretroCoreTest, StateLoadedPlaysOnIdentically) {
    const CoreDirs d = coreDirs();
    const auto playOn = [](RetroHost& host) {
        host.picture.clear();
        host.samples.clear();
        std::vector<std::vector<std::uint32_t>> frames;
        for (int i = 0; i < 40; ++i) {
            host.tap(i % 2 ? RETROK_x : RETROK_z, 0);
            host.runFrames(3);
            frames.push_back(host.picture);
        }
        return std::pair(frames, host.samples);
    };
    std::vector<std::uint8_t> state;
    decltype(playOn(std::declval<RetroHost&>())) after, loadedHere;
    {
        RetroHost host(coreFile, optionsFor(d));
        ASSERT_TRUE(host.load());
        startGame(host);
        host.tap(RETROK_DOWN);
        host.runFrames(7);
        state = host.serialize();
        ASSERT_FALSE(state.empty());
        after = playOn(host);
        ASSERT_TRUE(host.unserialize(state));
        loadedHere = playOn(host);
        EXPECT_FALSE(host.unserialize({'G', 'L', 'Y', 'P', 'H', 'R', 'A', 'S', 1, 0}))
            << "a damaged state is refused";
    }
    ASSERT_NE(std::count(after.second.begin(), after.second.end(), 0),
              std::ptrdiff_t(after.second.size()))
        << "the jumps sound";
    EXPECT_EQ(loadedHere.first, after.first);
    ASSERT_EQ(loadedHere.second.size(), after.second.size());
    for (std::size_t i = 0; i < after.second.size(); ++i)
        if (loadedHere.second[i] != after.second[i]) {
            ADD_FAILURE() << "sample " << i << ": " << loadedHere.second[i] << " vs "
                          << after.second[i];
            break;
        }
    EXPECT_EQ(loadedHere.second, after.second);
    RetroHost fresh(coreFile, optionsFor(d));
    ASSERT_TRUE(fresh.load());
    fresh.run();
    ASSERT_TRUE(fresh.unserialize(state));
    const auto loadedFresh = playOn(fresh);
    EXPECT_EQ(loadedFresh.first, after.first);
    EXPECT_EQ(loadedFresh.second, after.second);
}

// RetroArch closing the game while a new record waits for its name keeps
// it, with the name typed so far, or none at the question before it.
TEST(LibretroCoreTest, ClosingKeepsANewRecord) {
    struct Case {
        const char* where;
        bool toNameEntry;
        const char* typed;
        std::string expected;
    };
    const Case cases[] = {
        {"at PLAY AGAIN?", false, "", std::string("200,\"\"\r\n\x1a")},
        {"in the name entry", true, "AN", std::string("200,\"AN\"\r\n\x1a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const CoreDirs d = coreDirs();
        RetroHost host(coreFile, optionsFor(d));
        ASSERT_TRUE(host.load());
        startGame(host);
        scoreAndFall(host);
        if (c.toNameEntry) {
            host.tap(RETROK_y, 'y');
            host.type(c.typed);
        }
        ASSERT_FALSE(fs::exists(d.save / "SCORE.DAT"));
        host.unload();
        EXPECT_EQ(readText(d.save / "SCORE.DAT"), c.expected);
    }
}

// The RetroPad and the options answer the questions as the keys C and 1 do.
TEST(LibretroCoreTest, PadAndOptionsAnswerAsKeys) {
    const auto boardAfter = [](RetroHost& host) {
        host.tap(RETROK_y, 'y');
        host.tap(RETROK_SPACE, ' ');
        host.runFrames(20);
        return host.picture;
    };
    // A skill the option gives is read from no key: the trace's keys aside.
    const auto traceOf = [](const fs::path& dir) {
        return kinds(lines(dir / "core_trace.jsonl"), "key");
    };
    const CoreDirs byKeys = coreDirs();
    std::pair<std::vector<std::string>, std::vector<std::uint32_t>> keys, pad, options;
    {
        RetroHost host(coreFile, optionsFor(byKeys));
        ASSERT_TRUE(host.load());
        host.run();
        host.tap(RETROK_c, 'c');
        host.tap(RETROK_1, '1');
        keys.second = boardAfter(host);
    }
    keys.first = traceOf(byKeys.dir);
    // The RetroPad read button by button, and in one call as RetroArch offers.
    for (const bool bitmasks : {false, true}) {
        SCOPED_TRACE(bitmasks ? "bitmask" : "by button");
        const CoreDirs d{byKeys.dir / (bitmasks ? "mask" : "pad"), byKeys.save, byKeys.system};
        fs::create_directories(d.dir);
        RetroHost::Options o = optionsFor(d);
        o.bitmasks = bitmasks;
        {
            RetroHost host(coreFile, o);
            ASSERT_TRUE(host.load());
            host.run();
            host.run({RETRO_DEVICE_ID_JOYPAD_Y}); // the left face button: C
            host.run();
            host.run({RETRO_DEVICE_ID_JOYPAD_L}); // the left shoulder: 1
            host.run();
            pad.second = boardAfter(host);
        }
        pad.first = traceOf(d.dir);
        EXPECT_EQ(pad.first, keys.first);
        EXPECT_EQ(pad.second, keys.second);
    }
    {
        const CoreDirs d{byKeys.dir / "options", byKeys.save, byKeys.system};
        fs::create_directories(d.dir);
        RetroHost host(coreFile, optionsFor(d, {{"glyph_leaps_monitor", "colour"},
                                                {"glyph_leaps_skill", "1"}}));
        ASSERT_TRUE(host.load());
        host.runFrames(5);
        options.second = boardAfter(host);
    }
    options.first = traceOf(byKeys.dir / "options");
    EXPECT_EQ(options.first, keys.first);
    EXPECT_EQ(options.second, keys.second);
    EXPECT_NE(std::find(keys.first.begin(), keys.first.end(), "board"), keys.first.end());
}

// RetroArch gives a key of the keyboard to the core and, mapped, to the
// RetroPad in the same frame: the key counts once (a name typed with X on
// a keyboard whose X is also the RetroPad's A would get an N after it).
TEST(LibretroCoreTest, AKeyMappedOntoTheRetroPadCountsOnce) {
    const CoreDirs d = coreDirs();
    RetroHost host(coreFile, optionsFor(d));
    ASSERT_TRUE(host.load());
    startGame(host);
    scoreAndFall(host);
    host.tap(RETROK_y, 'y');
    host.key(true, RETROK_x, 'x');
    host.run({RETRO_DEVICE_ID_JOYPAD_A});
    host.key(false, RETROK_x);
    host.run();
    // The pad alone still types: B is Y.
    host.run({RETRO_DEVICE_ID_JOYPAD_B});
    host.runFrames(3);
    host.tap(RETROK_RETURN, '\r');
    host.runFrames(3);
    EXPECT_EQ(readText(d.save / "SCORE.DAT"), std::string("200,\"XY\"\r\n\x1a"));
}

// Without its shape files the core says so on the screen and in a message.
TEST(LibretroCoreTest, SaysWhenTheShapeFilesAreMissing) {
    const CoreDirs d = coreDirs();
    const fs::path lonely = d.dir / "core" / coreFile.filename();
    fs::create_directories(lonely.parent_path());
    fs::copy_file(coreFile, lonely);
    RetroHost host(lonely, optionsFor(d));
    ASSERT_TRUE(host.load());
    host.runFrames(3);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("GSHP1.BAS"), std::string::npos);
    ASSERT_EQ(host.picture.size(), 320u * 200u);
    EXPECT_NE(std::count(host.picture.begin(), host.picture.end(), 0u), 320 * 200)
        << "the text is on the screen";
    EXPECT_EQ(host.framesShown, 1);
}

// A record another copy of the game saves after a state was taken changes
// nothing of the state's game when it is loaded: what it plays again saves
// nothing and reads no SCORE.DAT but the one it began with.
TEST(LibretroCoreTest, StateIgnoresARecordSavedSince) {
    const CoreDirs d = coreDirs();
    RetroHost host(coreFile, optionsFor(d));
    ASSERT_TRUE(host.load());
    startGame(host);
    scoreAndFall(host);
    host.tap(RETROK_y, 'y');
    host.type("ANN");
    host.tap(RETROK_RETURN, '\r');
    host.runFrames(30);
    // The second game: three blocks, for a record of 300.
    const auto secondGame = [&host] {
        std::vector<std::vector<std::uint32_t>> frames;
        for (unsigned key : {RETROK_DOWN, RETROK_UP, RETROK_RIGHT}) {
            host.tap(key);
            host.runFrames(12);
        }
        for (int i = 0; i < 110; ++i) {
            host.tap(RETROK_UP);
            host.runFrames(2);
            frames.push_back(host.picture);
        }
        host.tap(RETROK_n, 'n');
        host.runFrames(5);
        frames.push_back(host.picture);
        return frames;
    };
    const std::vector<std::uint8_t> state = host.serialize();
    const auto played = secondGame();
    // Another copy saves a higher record meanwhile.
    {
        std::ofstream other(d.save / "SCORE.DAT", std::ios::binary | std::ios::trunc);
        other << "900,\"ZED\"\r\n\x1a";
    }
    ASSERT_TRUE(host.unserialize(state));
    const auto again = secondGame();
    ASSERT_EQ(again.size(), played.size());
    for (std::size_t i = 0; i < played.size(); ++i)
        EXPECT_EQ(again[i], played[i]) << "frame " << i << " of " << played.size();
}

} // namespace
} // namespace glyph::test
