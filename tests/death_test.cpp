// SPDX-License-Identifier: MIT
// A catch and its wobble, the lost life, the fresh board, the game-over
// question and the new-high-score screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include "game/actors/ghost.h"
#include "game/actors/player.h"
#include "game/base/urn.h"
#include "game/flow/main_loop.h"
#include "game/progression/death.h"
#include "game/progression/high_score.h"
#include "game/progression/score_store.h"
#include "game/progression/score_text.h"
#include "game_fixture.h"
#include "media/png_file.h"
#include "pc/rounding.h"
#include "program_run.h"
#include "screen_text.h"

namespace glyph::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

Screen withPlayerAt(Screen screen, const Game& game, int x, int y) {
    screen.putImage(x, y, game.pictures.PlayerShape, PutMode::exclusiveOr);
    return screen;
}

bool shotEquals(const fs::path& shot, const Screen& expected) {
    RgbImage seen;
    return readPng(shot, seen) && seen.pixels == renderRgb(expected).pixels;
}

struct WobbleCase {
    const char* what;
    float col, row;
    int x, y; // the unshifted place
    Outcome cause;
    const char* by;
};

const WobbleCase wobbles[] = {
    {"standing", 6, 1, 143, 18, Outcome::caughtByGhost, "\"ghost\""},
    {"in mid-jump", 6.5f, 1.5f, 150, 31, Outcome::caughtByCobra, "\"cobra\""},
    {"on the scorpion's block", 6, 3, 143, 70, Outcome::caughtByScorpion, "\"scorpion\""},
};

TEST(DeathTest, TheFigureTremblesTwoAndThenThreePixelsToTheRight) {
    for (const WobbleCase& c : wobbles) {
        SCOPED_TRACE(c.what);
        const fs::path dir = scratchDir();
        GameFixture f("1 shot:" + (dir / "k1.png").string() +
                      "\n2 shot:" + (dir / "k2.png").string() + "\n");
        f.startBoard();
        GameState& s = f.game.state;
        // The catch shows the player where he was caught.
        putPlayer(f.game);
        const Screen without = f.pc.screen;
        s.playerCol = c.col;
        s.playerRow = c.row;
        putPlayer(f.game);
        s.lives = 0; // the board stays on view after the last life

        EXPECT_EQ(playerDies(f.game, c.cause), Phase::gameOver);
        EXPECT_EQ(tickCount(f.pc), 2u); // each shifted figure stays one tick
        EXPECT_TRUE(shotEquals(dir / "k1.png", withPlayerAt(without, f.game, c.x + 2, c.y)));
        EXPECT_TRUE(shotEquals(dir / "k2.png", withPlayerAt(without, f.game, c.x + 3, c.y)));
        // The figure is gone and the wobble has not moved him.
        EXPECT_EQ(f.pc.screen.raster(), without.raster());
        EXPECT_FLOAT_EQ(s.playerCol, c.col);
        EXPECT_EQ(s.gameOver, 1);

        const auto caught = f.events("caught");
        ASSERT_EQ(caught.size(), 1u);
        EXPECT_EQ(field(caught[0], "by"), c.by);
        // The death tune is started twice, in the background.
        EXPECT_FALSE(f.events("tone").empty());
        EXPECT_TRUE(f.pc.music.background);
    }
}

TEST(DeathTest, ALostLifeStartsTheLevelAgainOnAFreshBoard) {
    GameFixture f;
    f.startBoard();
    GameState& s = f.game.state;
    s.score = 1200;
    s.level = 3;
    s.lives = 2;
    drawStatusLine(f.game);
    fillBlock(f.game, 5, 2);
    fillBlock(f.game, 7, 2);
    // An urn standing at the top when the life is lost.
    f.pc.screen.putImage(urnX, urnY, f.game.pictures.UrnShape, PutMode::exclusiveOr);
    s.urnPresent = 1;
    s.urnTimer = 12;

    EXPECT_EQ(loseLife(f.game), Phase::play);
    EXPECT_EQ(s.lives, 1);
    EXPECT_EQ(s.urnDone, 1);    // no urn comes up again on this level
    EXPECT_EQ(s.urnPresent, 0); // its picture went with the wiped board
    EXPECT_EQ(s.urnTimer, 12);
    EXPECT_EQ(s.filledCount, 0);
    EXPECT_EQ(s.gameOver, 0);
    EXPECT_EQ(s.score, 1200);
    EXPECT_EQ(s.level, 3);
    EXPECT_EQ(f.game.map.at(5, 2), cellUnfilled);

    // The same picture as a new board with that status line: the top bar kept,
    // the urn wiped, every block unfilled.
    GameFixture fresh;
    fresh.startBoard();
    fresh.game.state.score = 1200;
    fresh.game.state.lives = 2;
    fresh.game.state.level = 3;
    drawStatusLine(fresh.game);
    EXPECT_EQ(f.pc.screen.raster(), fresh.pc.screen.raster());
}

// The redrawn board repaints the top bar only from y = 16 down: a ghost put
// higher, in the first half of a hop from the top block (row 0.5, y = 12),
// must leave nothing there when a death or a fall wipes the board under it.
TEST(DeathTest, AGhostOverTheTopBarLeavesNoTraceThereAfterALostLife) {
    struct Case {
        const char* what;
        float ghostCol;
        Outcome cause; // carryOn: a fall off the top
    };
    const Case cases[] = {
        {"caught by the cobra, ghost rising to the left", 5.5f, Outcome::caughtByCobra},
        {"caught by the scorpion, ghost rising to the right", 6.5f, Outcome::caughtByScorpion},
        {"a fall, ghost rising to the left", 5.5f, Outcome::carryOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFixture f;
        f.startBoard();
        GameState& s = f.game.state;
        s.score = 2300;
        s.lives = 2;
        drawStatusLine(f.game);
        putGhost(f.game);
        s.ghostCol = c.ghostCol;
        s.ghostRow = 0.5f;
        putGhost(f.game);
        ASSERT_EQ(roundHalfAway(-1 + 26 * s.ghostRow), 12);

        if (c.cause == Outcome::carryOn) {
            putPlayer(f.game); // he has taken off upwards, off the top block
            s.playerCol = 6.5f;
            s.playerRow = 0.5f;
            EXPECT_EQ(fallOff(f.game), Phase::play);
        } else {
            EXPECT_EQ(playerDies(f.game, c.cause), Phase::play);
        }

        GameFixture fresh;
        fresh.startBoard();
        fresh.game.state.score = 2300;
        fresh.game.state.lives = 2; // the status line as it stood before the death
        drawStatusLine(fresh.game);
        const auto& seen = f.pc.screen.raster();
        const auto& expected = fresh.pc.screen.raster();
        constexpr std::size_t topBar = std::size_t(screenWidth) * 21; // pixel rows 0-20
        EXPECT_TRUE(std::equal(seen.begin(), seen.begin() + topBar, expected.begin()))
            << "the top bar differs";
        EXPECT_TRUE(seen == expected) << "the board differs";
    }
}

TEST(DeathTest, TheLastLifeEndsTheGameWithTheBoardUnchanged) {
    GameFixture f;
    f.startBoard();
    f.game.state.lives = 0;
    const Screen before = f.pc.screen;
    EXPECT_EQ(loseLife(f.game), Phase::gameOver);
    EXPECT_EQ(f.game.state.lives, -1);
    EXPECT_EQ(f.game.state.gameOver, 1);
    EXPECT_TRUE(samePicture(f.pc.screen, before));
}

// A game that has just lost its last life, waiting at the game-over question.
struct GameOverFixture {
    explicit GameOverFixture(const std::string& keys, float score, float highScore)
        : dir(scratchDir()), f(keys), seen(f.pc) {
        f.startBoard();
        f.game.settings.dataDir = dir;
        GameState& s = f.game.state;
        s.score = score;
        s.highScore = highScore;
        s.highScoreName = "OLD";
        s.skill = 2;
        s.lives = -1;
        s.gameOver = 1;
        s.level = 4;
    }
    fs::path dir;
    GameFixture f;
    ScreenAtKeys seen;
};

TEST(GameOverTest, OnlyYesOrNoAnswersAndKeysTypedAheadAreDropped) {
    // Q is no answer; the N typed with it is thrown away before the next wait.
    GameOverFixture g("1 \"QN\"\n2 LEFT\n3 \"y\"\n", 100, 500);
    EXPECT_EQ(gameOverScreen(g.f.game), Phase::newGame);
    ASSERT_EQ(g.seen.keys, (std::vector<std::string>{"Q", std::string(1, '\0'), "y"}));
    const Screen& asked = g.seen.screens[0];
    EXPECT_EQ(textAt(asked, 17, 16, 9), "GAME OVER");
    EXPECT_EQ(textAt(asked, 20, 13, 15), "PLAY AGAIN? Y/N");
    EXPECT_TRUE(samePicture(g.seen.screens[1], asked));
    EXPECT_TRUE(samePicture(g.seen.screens[2], asked));

    const auto over = g.f.events("gameover");
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(field(over[0], "score"), "100");
}

TEST(GameOverTest, YesStartsANewGameKeepingSkillAndRecord) {
    GameOverFixture g("1 \"Y\"\n", 100, 500);
    g.f.pc.random.state = 5913727;
    EXPECT_EQ(gameOverScreen(g.f.game), Phase::newGame);
    const GameState& s = g.f.game.state;
    EXPECT_EQ(s.score, 0);
    EXPECT_EQ(s.level, 1);
    EXPECT_EQ(s.lives, 2);
    EXPECT_EQ(s.gameOver, 0);
    EXPECT_EQ(s.urnVanishTick, 70);
    EXPECT_EQ(s.skill, 2);
    EXPECT_EQ(s.highScore, 500);
    EXPECT_EQ(s.highScoreName, "OLD");
    EXPECT_EQ(g.f.pc.random.state, 127u); // reseeded with 0: the low byte stays
    const auto& raster = g.f.pc.screen.raster();
    EXPECT_TRUE(std::all_of(raster.begin(), raster.end(), [](auto p) { return p == 0; }));
    EXPECT_FALSE(fs::exists(g.dir / scoreFileName));
}

TEST(GameOverTest, NoEndsOnTheWideTextScreen) {
    GameOverFixture g("1 \"n\"\n", 500, 500); // equal to the record: no new record
    EXPECT_EQ(gameOverScreen(g.f.game), Phase::quit);
    EXPECT_EQ(g.f.pc.screen.mode(), DisplayMode::text80);
    EXPECT_FALSE(fs::exists(g.dir / scoreFileName));
    EXPECT_EQ(g.f.game.state.highScoreName, "OLD");
}

TEST(GameOverTest, ANewRecordIsTakenBeforeTheAnswerIsActedOn) {
    GameOverFixture g("1 \"N\"\n2 \"ANN\" ENTER\n", 700, 500);
    EXPECT_EQ(gameOverScreen(g.f.game), Phase::quit);
    const GameState& s = g.f.game.state;
    EXPECT_EQ(s.highScore, 700);
    EXPECT_EQ(s.highScoreName, "ANN");
    EXPECT_EQ(readFile(g.dir / scoreFileName), formatScoreFile(700, "ANN"));
    EXPECT_EQ(g.f.pc.screen.mode(), DisplayMode::text80);
}

TEST(GameOverTest, AScoreOfZeroAgainstNoRecordIsNoRecord) {
    GameOverFixture g("1 \"N\"\n", 0, 0);
    EXPECT_EQ(gameOverScreen(g.f.game), Phase::quit);
    EXPECT_FALSE(fs::exists(g.dir / scoreFileName));
}

// The window as a player closes it: at the key waits counted in `closeAt`
// (1 is the first key wait). A close the game has given no key for ends the
// program, as closing the window does.
struct ClosingHost final : Host {
    ClosingHost(Pc& machine, std::vector<int> closes)
        : pc(machine), inner(*machine.host), closeAt(std::move(closes)) {
        machine.host = this;
    }
    std::uint64_t now() override { return inner.now(); }
    void waitUntil(std::uint64_t deadline, bool wakeOnKey) override {
        if (deadline == noDeadline && wakeOnKey &&
            std::find(closeAt.begin(), closeAt.end(), ++keyWaits) != closeAt.end()) {
            if (pc.close.key.empty()) throw ProgramExit{0};
            pc.close.pending = true;
            return;
        }
        inner.waitUntil(deadline, wakeOnKey);
    }
    Pc& pc;
    Host& inner;
    std::vector<int> closeAt;
    int keyWaits = 0;
};

TEST(GameOverTest, ClosingTheWindowNeverThrowsABeatenRecordAwayUnseen) {
    struct Case {
        const char* name;
        std::string keys;
        std::vector<int> closeAt;
        Phase phase;
        std::string holder;
        std::vector<std::string> read; // the trace's keys: what a recording keeps
    };
    const Case cases[] = {
        // The first close answers N, the second ends the name as typed so far.
        {"closed at the question, then in the name",
         "2 \"ANN\"\n",
         {1, 3},
         Phase::quit,
         "ANN",
         {"N", "A", "N", "N", "ENTER"}},
        // The name entry asked for by the answer: a close ends it, and the
        // window, closed, ends the new game at its first wait.
        {"closed in the name after Y",
         "1 Y\n2 \"BO\"\n",
         {3},
         Phase::newGame,
         "BO",
         {"Y", "B", "O", "ENTER"}},
        {"closed at once in the name", "1 N\n", {2}, Phase::quit, "", {"N", "ENTER"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameOverFixture g(c.keys, 700, 500);
        ClosingHost closing(g.f.pc, c.closeAt);
        EXPECT_EQ(gameOverScreen(g.f.game), c.phase);
        EXPECT_EQ(readFile(g.dir / scoreFileName), formatScoreFile(700, c.holder));
        EXPECT_EQ(g.f.game.state.highScoreName, c.holder);
        EXPECT_TRUE(g.f.pc.close.key.empty()) << "once saved, a close ends the program";
        std::vector<std::string> read;
        for (const std::string& line : g.f.events("key")) {
            const std::string key = field(line, "key");
            read.push_back(key.substr(1, key.size() - 2));
        }
        EXPECT_EQ(read, c.read);
    }
}

// A page being closed cannot wait for the game: at the first key wait where
// `closeNow` holds it keeps the record at once and the program ends.
TEST(GameOverTest, AClosingPageKeepsTheRecordAtOnceWithTheNameTypedSoFar) {
    struct PageHost final : Host {
        PageHost(Pc& machine, bool (*closes)(const Pc&))
            : pc(machine), inner(*machine.host), closeNow(closes) {
            machine.host = this;
        }
        std::uint64_t now() override { return inner.now(); }
        void waitUntil(std::uint64_t deadline, bool wakeOnKey) override {
            if (deadline == noDeadline && wakeOnKey && closeNow(pc)) {
                pc.close.keepNow(pc.close.typed ? *pc.close.typed : std::string());
                throw ProgramExit{0};
            }
            inner.waitUntil(deadline, wakeOnKey);
        }
        Pc& pc;
        Host& inner;
        bool (*closeNow)(const Pc&);
    };
    struct Case {
        const char* name;
        std::string keys;
        bool (*closeNow)(const Pc&);
        std::string holder;
    };
    const Case cases[] = {
        {"at the question", "", [](const Pc& pc) { return pc.close.key == "N"; }, ""},
        {"in the name", "1 N\n2 \"ZQ\"\n",
         [](const Pc& pc) { return pc.close.typed && *pc.close.typed == "ZQ"; }, "ZQ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameOverFixture g(c.keys, 700, 500);
        PageHost page(g.f.pc, c.closeNow);
        EXPECT_THROW(gameOverScreen(g.f.game), ProgramExit);
        EXPECT_EQ(readFile(g.dir / scoreFileName), formatScoreFile(700, c.holder));
    }
}

TEST(GameOverTest, WithoutANewRecordClosingEndsTheProgramAtTheQuestion) {
    GameOverFixture g("", 500, 500);
    ClosingHost closing(g.f.pc, {1});
    EXPECT_THROW(gameOverScreen(g.f.game), ProgramExit);
    EXPECT_FALSE(fs::exists(g.dir / scoreFileName));
}

TEST(HighScoreTest, BoxesTheNameAndWritesTheRecord) {
    GameOverFixture g("1 \"A, \\\"B\" ENTER\n", 700, 500);
    Screen& screen = g.f.pc.screen;
    screen.clearScreen();
    newHighScoreScreen(g.f.game);
    const GameState& s = g.f.game.state;
    EXPECT_EQ(s.highScoreName, "A, \"B");
    EXPECT_EQ(s.highScore, 700);
    EXPECT_EQ(readFile(g.dir / scoreFileName), formatScoreFile(700, "A, \"B"));

    EXPECT_EQ(textAt(screen, 11, 12, 18), "NEW HIGH SCORE!!!!");
    EXPECT_EQ(textAt(screen, 12, 12, 16), "Enter your name!");
    EXPECT_EQ(textAt(screen, 14, 12, 12), " 700 - A, \"B");
    // 36 boxes two pixels apart, back in colour 2, under the normal colours.
    EXPECT_EQ(screen.pixel(0, 100), 2);
    EXPECT_EQ(screen.pixel(1, 100), 0);
    EXPECT_EQ(screen.pixel(70, 100), 2);
    EXPECT_EQ(screen.pixel(71, 100), 0);
    EXPECT_EQ(screen.pixel(72, 100), 0);
    EXPECT_EQ(screen.pixel(319 - 70, 100), 2);
    EXPECT_EQ(screen.pixel(100, 5), 2);
    EXPECT_EQ(screen.pixel(100, 4), 0);
    EXPECT_EQ(screen.colours(), (ColourState{0, 0, false, true}));

    const auto records = g.f.events("highscore");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(field(records[0], "score"), "700");
    EXPECT_EQ(field(records[0], "name"), "\"A, \\\"B\"");
    // The celebration tune twice, still queued when the screen returns.
    EXPECT_TRUE(g.f.pc.music.background);
    EXPECT_FALSE(g.f.pc.sound.idle());
}

TEST(HighScoreTest, ARecordThatCannotBeWrittenStillHolds) {
    GameOverFixture g("1 \"ANN\" ENTER\n", 700, 500);
    std::ofstream(g.dir / "plain") << "x";
    g.f.game.settings.dataDir = g.dir / "plain" / "data";
    newHighScoreScreen(g.f.game);
    EXPECT_EQ(g.f.game.state.highScore, 700);
    EXPECT_EQ(g.f.game.state.highScoreName, "ANN");
}

} // namespace
} // namespace glyph::test
