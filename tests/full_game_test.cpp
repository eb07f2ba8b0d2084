// SPDX-License-Identifier: MIT
// Whole games through the program itself, headless: from the monitor question
// through a new high score, the PLAY AGAIN answer and a second game, checked
// through the trace, the score file and screenshots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game_fixture.h"
#include "golden.h"
#include "media/png_file.h"
#include "program_run.h"

namespace glyph::test {
namespace {

namespace fs = std::filesystem;

// One run of the program with its trace cut down to the events that mark the course of a game, so
// a test can index them by position.
struct GameRun {
    ProgramRun program;
    std::vector<std::string> trace; // "kind line" for each event but passes, tones and keys
};

// The script is written through a temporary stream, which closes at the end of the statement, so
// the text is on disk before the program starts. A missing trace reads as empty text and gives an
// empty event list.
GameRun runGameProgram(const fs::path& dir, const std::string& keys,
                       const std::string& extra = "") {
    std::ofstream(dir / "keys.txt") << keys;
    GameRun run{
        runProgram(dir, "--headless --keys keys.txt --trace trace.jsonl --data-dir data " + extra),
        {}};
    std::istringstream in(readText(dir / "trace.jsonl"));
    for (std::string line; std::getline(in, line);)
        if (line.find("\"pass\"") == std::string::npos &&
            line.find("\"tone\"") == std::string::npos && line.find("\"key\"") == std::string::npos)
            run.trace.push_back(field(line, "ev") + " " + line);
    return run;
}

// Cuts each entry at its first space, where runGameProgram joined kind and line. Kinds keep their
// JSON quotes, hence "\"board\"" in the expected list.
std::vector<std::string> kinds(const GameRun& run) {
    std::vector<std::string> out;
    for (const std::string& line : run.trace) out.push_back(line.substr(0, line.find(' ')));
    return out;
}

// The screenshot is read first, so a missing one fails even when the golden pictures are being
// rewritten.
bool shotMatches(const fs::path& file, const std::string& golden) {
    RgbImage image;
    if (!readPng(file, image)) return false;
    RgbImage expected;
    const fs::path path = fs::path(GLYPH_TEST_DATA).parent_path() / "golden" / (golden + ".png");
    // Only a value beginning with 1 rewrites the golden picture; the comparison is then skipped
    // and the result is true.
    if (const char* update = std::getenv("GLYPH_UPDATE_GOLDEN"); update && *update == '1') {
        writePng(path, image);
        return true;
    }
    return readPng(path, expected) && expected.pixels == image.pixels;
}

// Game 1: a block, the top block, then three jumps up off the pyramid; the
// record is beaten and ANN types her name; Y starts game 2, three falls
// again, and N ends the program.
std::string twoGames(const fs::path& dir) {
    std::string k = "0 C\n1 1\n2 shot:" + (dir / "title.png").string() +
                    "\n3 Y\n4 shot:" + (dir / "instructions.png").string() + "\n5 SPACE\n6 DOWN\n";
    // The UP presses stop at 300, well before the screenshot at 400, so that none is left to
    // answer the question that follows.
    for (int t = 7; t <= 300; ++t) k += std::to_string(t) + " UP\n";
    k += "400 shot:" + (dir / "gameover.png").string() +
         "\n401 Y\n402 shot:" + (dir / "highscore.png").string() + "\n403 \"ANN\" ENTER\n";
    for (int t = 405; t <= 700; ++t) k += std::to_string(t) + " UP\n";
    k += "800 N\n";
    return k;
}

TEST(FullGameTest, NewRecordPlayAgainAndSecondGame) {
    const fs::path dir = scratchDir();
    const GameRun run =
        runGameProgram(dir, twoGames(dir), "--screenshot " + (dir / "end.png").string());
    ASSERT_EQ(run.program.status, 0) << run.program.printed;
    const std::vector<std::string> expected = {
        "\"board\"", "\"fill\"", "\"fill\"",     "\"fall\"",      "\"board\"",    "\"fall\"",
        "\"board\"", "\"fall\"", "\"gameover\"", "\"highscore\"", "\"board\"",    "\"fall\"",
        "\"board\"", "\"fall\"", "\"board\"",    "\"fall\"",      "\"gameover\"", "\"end\""};
    // This must be an ASSERT: it proves there are 18 entries before the fixed indexes below are
    // used, the highest being 16.
    ASSERT_EQ(kinds(run), expected);
    EXPECT_EQ(field(run.trace[1], "at"), "[5,2]");
    EXPECT_EQ(field(run.trace[2], "at"), "[6,1]");
    EXPECT_EQ(field(run.trace[3], "from"), "[7,0]");
    EXPECT_EQ(field(run.trace[8], "score"), "200");
    EXPECT_EQ(field(run.trace[9], "name"), "\"ANN\"");
    EXPECT_EQ(field(run.trace[10], "lives"), "2") << "the second game starts afresh";
    // The second game has falls but no fill, so it ends on 0, does not beat 200 and brings no
    // second "highscore" event.
    EXPECT_EQ(field(run.trace[16], "score"), "0");
    // Read after both games, so it also shows that the second one left the record alone. The bytes
    // are compared exactly, with CR LF and the DOS end-of-file mark 0x1A.
    EXPECT_EQ(readText(dir / "data" / "SCORE.DAT"), std::string("200,\"ANN\"\r\n\x1a"));

    EXPECT_TRUE(shotMatches(dir / "title.png", "title_no_record"));
    EXPECT_TRUE(shotMatches(dir / "instructions.png", "instructions"));
    EXPECT_TRUE(shotMatches(dir / "gameover.png", "gameover"));
    EXPECT_TRUE(shotMatches(dir / "highscore.png", "highscore_name"));
    RgbImage end;
    ASSERT_TRUE(readPng(dir / "end.png", end));
    EXPECT_EQ(end.width, 640) << "the program ends on the 80-column text screen";

    // The next start shows the record on its title screen.
    const fs::path again = dir / "again";
    // The parent must exist first, as fs::copy creates only the last directory of its target.
    fs::create_directories(again);
    fs::copy(dir / "data", again / "data");
    const GameRun second =
        runGameProgram(again, "0 C\n1 1\n2 shot:" + (again / "title.png").string() + "\n");
    EXPECT_EQ(second.program.status, 0) << second.program.printed;
    EXPECT_TRUE(shotMatches(again / "title.png", "title_with_record"));
}

TEST(FullGameTest, BadKeyScriptIsAClearErrorBeforeTheGameStarts) {
    const fs::path dir = scratchDir();
    std::ofstream(dir / "keys.txt") << "0 C\n1 NOSUCHKEY\n";
    const ProgramRun run = runProgram(dir, "--headless --keys keys.txt --data-dir data");
    EXPECT_NE(run.status, 0);
    const std::string& out = run.printed;
    // The bad key stands on the script's second line, and the message must name both file and
    // line.
    EXPECT_NE(out.find("keys.txt:2"), std::string::npos) << out;
    // Exactly one newline means the error is a single line with no other output around it.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

} // namespace
} // namespace glyph::test
