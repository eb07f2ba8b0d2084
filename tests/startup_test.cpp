// SPDX-License-Identifier: MIT
// From the program's start to the first board: the two questions, the
// pictures, the title screen with the record and the cast, the instructions.
// The screen is looked at as it stood whenever the start-up took a key.
#include <gtest/gtest.h>

#include <fstream>

#include "game/actors/player.h"
#include "game/flow/startup.h"
#include "game/progression/score_store.h"
#include "game/progression/score_text.h"
#include "game_fixture.h"
#include "pc/keys/keyboard.h"
#include "program_run.h"
#include "screen_text.h"

namespace glyph::test {
namespace {

namespace fs = std::filesystem;

struct StartUpFixture {
    explicit StartUpFixture(const std::string& keys, bool withShapes = true)
        : dir(scratchDir()), f(keys, withShapes), seen(f.pc) {
        f.game.settings.dataDir = dir / "data";
        f.game.settings.legacyScoreDir = dir / "old";
    }
    void writeScoreFile(const std::string& text) {
        fs::create_directories(f.game.settings.dataDir);
        std::ofstream(f.game.settings.dataDir / scoreFileName, std::ios::binary) << text;
    }
    fs::path dir;
    GameFixture f;
    ScreenAtKeys seen;
};

std::string nul() {
    return std::string(1, '\0');
}

struct MonitorCase {
    const char* key;
    bool colourBurst;
};

TEST(StartUpTest, MonitorQuestionTakesCOrBInEitherCase) {
    for (const MonitorCase c : {MonitorCase{"C", true}, MonitorCase{"c", true},
                                MonitorCase{"B", false}, MonitorCase{"b", false}}) {
        SCOPED_TRACE(c.key);
        StartUpFixture s(std::string("0 \"X\" LEFT \"") + c.key + "1N\"\n");
        startUp(s.f.game);
        ASSERT_EQ(s.seen.keys, (std::vector<std::string>{"X", nul(), c.key, "1", "N"}));
        const Screen& asked = s.seen.screens[0];
        EXPECT_EQ(asked.mode(), DisplayMode::text40);
        // The question does not fit after column 2 of row 10, so it starts on row 11.
        EXPECT_EQ(rowText(asked, 10, 1, 40), "");
        EXPECT_EQ(textAt(asked, 11, 1, 40), "Do you have a color or b/w monitor      ");
        EXPECT_EQ(rowText(asked, 12, 1, 40), "(C or B)?");
        // Wrong keys leave the question as it stands.
        EXPECT_TRUE(samePicture(s.seen.screens[1], asked));
        EXPECT_TRUE(samePicture(s.seen.screens[2], asked));
        EXPECT_EQ(s.f.pc.screen.mode(), DisplayMode::graphics);
        EXPECT_EQ(s.f.pc.screen.colours().burst, c.colourBurst);
    }
}

TEST(StartUpTest, SkillQuestionWaitsForOneTwoOrThree) {
    StartUpFixture s("0 \"C50\" F1 \"2N\"\n");
    startUp(s.f.game);
    ASSERT_EQ(s.seen.keys, (std::vector<std::string>{"C", "5", "0", nul(), "2", "N"}));
    const Screen& asked = s.seen.screens[1];
    EXPECT_EQ(rowText(asked, 10, 2), "Are you a   1. Master");
    EXPECT_EQ(rowText(asked, 11, 2), "            2. Expert");
    EXPECT_EQ(rowText(asked, 12, 2), "            3. Beginner");
    for (int i = 2; i <= 4; ++i) EXPECT_TRUE(samePicture(s.seen.screens[std::size_t(i)], asked));
    EXPECT_EQ(s.f.game.state.skill, SkillLevel::expert);
}

TEST(StartUpTest, AGivenSkillAnswersWithoutAKey) {
    StartUpFixture s("0 \"CN\"\n");
    s.f.game.settings.skillAnswer = 3;
    startUp(s.f.game);
    EXPECT_EQ(s.seen.keys, (std::vector<std::string>{"C", "N"}));
    EXPECT_EQ(s.f.game.state.skill, SkillLevel::beginner);
}

TEST(StartUpTest, LeavesTheStartValuesTheColoursAndThePictures) {
    StartUpFixture s("0 \"B3N\"\n");
    startUp(s.f.game);
    const GameState& st = s.f.game.state;
    EXPECT_EQ(st.level, 1);
    EXPECT_EQ(st.lives, 2);
    EXPECT_EQ(st.cobraSpeed, 0.25f);
    EXPECT_EQ(st.urnAppearTick, 10);
    EXPECT_EQ(st.urnVanishTick, 50);
    EXPECT_EQ(st.urnTallyX, 120);
    EXPECT_EQ(st.score, 0);
    EXPECT_EQ(st.skill, SkillLevel::beginner);
    EXPECT_EQ(st.highScore, 0);
    EXPECT_EQ(st.highScoreName, "");
    EXPECT_EQ(s.f.pc.random.state, RandomState::startValue);
    EXPECT_TRUE(s.f.pc.keyboard.toggles.capsLock);
    EXPECT_FALSE(s.f.pc.keyboard.toggles.numLock);
    EXPECT_EQ(s.f.pc.screen.colours(), (ColourState{0, 0, false, false}));
    const Pictures& p = s.f.game.pictures;
    for (const ShapeImage* image : {&p.PlayerShape, &p.GhostShape, &p.CobraShape, &p.SideShape,
                                    &p.CarpetShape, &p.UrnShape, &p.ScorpionShape}) {
        EXPECT_TRUE(image->drawable());
        EXPECT_GT(image->widthPixels() * image->height(), 0);
    }
}

TEST(StartUpTest, MissingShapeFilesDoNotStopTheStart) {
    StartUpFixture s("0 \"C1N\"\n", false);
    startUp(s.f.game);
    EXPECT_EQ(s.seen.keys.size(), 3u);
    EXPECT_GT(s.f.game.pictures.PlayerShape.height(), 0); // the game's own picture
    EXPECT_EQ(s.f.game.pictures.GhostShape.height(), 0);
}

TEST(StartUpTest, TitleShowsTheRecordAndTheCast) {
    StartUpFixture s("0 \"C1N\"\n");
    s.writeScoreFile("700,\"ANN\"\r\n\x1A");
    startUp(s.f.game);
    ASSERT_EQ(s.seen.keys.size(), 3u);
    const Screen& title = s.seen.screens[2];
    EXPECT_EQ(textAt(title, 1, 13, 13), " GLYPH-LEAPS ");
    EXPECT_EQ(title.pixel(95, 5), 2); // the frame's top edge...
    EXPECT_EQ(title.pixel(96, 5), 0); // ...broken under the title
    EXPECT_EQ(title.pixel(200, 5), 2);
    EXPECT_EQ(rowText(title, 3, 10), "CAST OF CHARACTERS");
    EXPECT_EQ(rowText(title, 21), "   High score  700 by ANN");
    EXPECT_EQ(rowText(title, 23), "  Would you like instructions? Y/N");
    const std::pair<int, const char*> castRows[] = {{6, "Dustin Pickax-"},  {9, "Ozrin Matu   -"},
                                                    {12, "Sam          -"}, {15, "Scorpion     -"},
                                                    {17, "Urn          -"}, {19, "Magic carpet -"}};
    for (const auto& [row, text] : castRows) EXPECT_EQ(textAt(title, row, 10, 14), text);

    // Taking the six pictures off again at their places leaves the column of
    // pictures empty between the heading and the record's row.
    Screen undone = title;
    const Pictures& p = s.f.game.pictures;
    const std::pair<const ShapeImage*, int> pictures[] = {
        {&p.PlayerShape, 30},    {&p.GhostShape, 60}, {&p.CobraShape, 80},
        {&p.ScorpionShape, 110}, {&p.UrnShape, 130},  {&p.CarpetShape, 150}};
    for (const auto& [image, y] : pictures) undone.putImage(200, y, *image, PutMode::exclusiveOr);
    int left = 0;
    for (int y = 24; y < 160; ++y)
        for (int x = 200; x < 319; ++x) left += undone.pixel(x, y) != 0;
    EXPECT_EQ(left, 0);
    EXPECT_EQ(s.f.game.state.highScore, 700);
}

TEST(StartUpTest, ANameTooLongForTheRecordRowStartsOnTheNextRow) {
    StartUpFixture s("0 \"C1N\"\n");
    const std::string name = "BARTHOLOMEW THE MAGNIFICENT";
    s.writeScoreFile("700,\"" + name + "\"");
    startUp(s.f.game);
    ASSERT_EQ(s.seen.keys.size(), 3u);
    EXPECT_EQ(rowText(s.seen.screens[2], 21), "   High score  700 by");
    EXPECT_EQ(rowText(s.seen.screens[2], 22, 1), name);
}

// Another copy of the game stores a record while this one waits for a key
// on the screen `when` names: the next key wait ends at once, no key typed.
enum class Moment { monitorQuestion, title, instructions };

class StoredMeanwhile final : public Host {
  public:
    StoredMeanwhile(StartUpFixture& s, Moment when, std::string record)
        : s_(s), when_(when), record_(std::move(record)) {
        s.f.pc.host = this;
    }
    ~StoredMeanwhile() override { s_.f.pc.host = &s_.f.host; }
    std::uint64_t now() override { return s_.f.host.now(); }
    void waitUntil(std::uint64_t deadline, bool wakeOnKey) override {
        if (!stored_ && deadline == noDeadline && wakeOnKey && showing()) {
            stored_ = true;
            s_.writeScoreFile(record_);
            s_.f.pc.recordNotice.pending = true;
            return;
        }
        s_.f.host.waitUntil(deadline, wakeOnKey);
    }
    bool stored() const { return stored_; }

  private:
    bool showing() const {
        const Screen& screen = s_.f.pc.screen;
        switch (when_) {
        case Moment::monitorQuestion:
            return screen.mode() == DisplayMode::text40;
        case Moment::title:
            return rowText(screen, 23) == "  Would you like instructions? Y/N";
        case Moment::instructions:
            return rowText(screen, instructionFirstRow) == instructionText[0];
        }
        return false;
    }

    StartUpFixture& s_;
    Moment when_;
    std::string record_;
    bool stored_ = false;
};

struct NoticeCase {
    const char* name;
    const char* keys;
    const char* before; // SCORE.DAT at the start ("": none)
    Moment when;
    const char* stored;
    const char* shownAs; // the pictures are a start's with this SCORE.DAT
    float highScore;     // and the game goes on against this record
    const char* holder;
};

void PrintTo(const NoticeCase& c, std::ostream* out) {
    *out << c.name;
}

class StartUpNoticeTest : public testing::TestWithParam<NoticeCase> {};

// The screens and the keys as a start with the record on disk from the first
// would have them; the trace the same, the record taken only when higher.
TEST_P(StartUpNoticeTest, ARecordStoredMeanwhileShowsAsIfItWereThereAtTheStart) {
    const NoticeCase& c = GetParam();
    StartUpFixture s(c.keys);
    if (*c.before != '\0') s.writeScoreFile(c.before);
    StoredMeanwhile host(s, c.when, c.stored);
    startUp(s.f.game);
    ASSERT_TRUE(host.stored());
    EXPECT_FALSE(s.f.pc.recordNotice.take) << "watched after the start";

    StartUpFixture shown(c.keys);
    shown.writeScoreFile(c.shownAs);
    startUp(shown.f.game);
    ASSERT_EQ(s.seen.keys, shown.seen.keys);
    for (std::size_t i = 0; i < s.seen.screens.size(); ++i)
        EXPECT_TRUE(samePicture(s.seen.screens[i], shown.seen.screens[i])) << "at key " << i;
    EXPECT_EQ(s.f.traceText.str(), shown.f.traceText.str());
    EXPECT_EQ(s.f.game.state.highScore, c.highScore);
    EXPECT_EQ(s.f.game.state.highScoreName, c.holder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpNoticeTest,
    testing::Values(NoticeCase{"HigherAtTheTitle", "0 C 1\n1 N\n", "99999,\"AAA\"", Moment::title,
                               "100000,\"Z\"", "100000,\"Z\"", 100000, "Z"},
                    // The old name ran onto row 22, over the frame: the title is drawn afresh.
                    NoticeCase{"ShorterThanANameOnTwoRows", "0 C 1\n1 N\n",
                               "700,\"BARTHOLOMEW THE MAGNIFICENT\"", Moment::title, "800,\"AL\"",
                               "800,\"AL\"", 800, "AL"},
                    NoticeCase{"LowerStaysOut", "0 C 1\n1 N\n", "700,\"ANN\"", Moment::title,
                               "600,\"BOB\"", "700,\"ANN\"", 700, "ANN"},
                    NoticeCase{"EqualStaysOut", "0 C 1\n1 N\n", "700,\"ANN\"", Moment::title,
                               "700,\"BOB\"", "700,\"ANN\"", 700, "ANN"},
                    // Heard before the title is drawn: the title's wait takes it at once.
                    NoticeCase{"BeforeTheTitle", "0 C 1\n1 N\n", "", Moment::monitorQuestion,
                               "900,\"EVE\"", "900,\"EVE\"", 900, "EVE"},
                    // Not on view there, yet the game that follows plays against it.
                    NoticeCase{"OnTheInstructionsPage", "0 C 1\n1 Y\n2 N\n", "700,\"ANN\"",
                               Moment::instructions, "900,\"EVE\"", "700,\"ANN\"", 900, "EVE"}),
    [](const auto& test) { return std::string(test.param.name); });

struct InstructionsCase {
    const char* key;
    bool shown;
};

TEST(StartUpTest, OnlyYShowsTheInstructions) {
    for (const InstructionsCase c : {InstructionsCase{"Y", true}, InstructionsCase{"y", true},
                                     InstructionsCase{"N", false}, InstructionsCase{"Q", false}}) {
        SCOPED_TRACE(c.key);
        StartUpFixture s(std::string("0 \"C1") + c.key + "Z\"\n");
        startUp(s.f.game);
        ASSERT_EQ(s.seen.keys.size(), c.shown ? 4u : 3u);
        if (!c.shown) {
            // The key left over is the first board's to discard.
            EXPECT_EQ(s.f.pc.keyboard.waiting(), 1u);
            continue;
        }
        const Screen& page = s.seen.screens[3];
        EXPECT_EQ(page.pixel(0, 5), 2);
        EXPECT_EQ(rowText(page, 2), "");
        for (std::size_t i = 0; i < instructionText.size(); ++i)
            EXPECT_EQ(rowText(page, instructionFirstRow + int(i)), instructionText[i]);
        EXPECT_EQ(rowText(page, 23), "");
    }
}

TEST(StartUpTest, InstructionRowsFitTheFrameAndBreakBetweenWords) {
    for (std::string_view line : instructionText) {
        EXPECT_LE(line.size(), 38u) << line;
        EXPECT_FALSE(line.empty());
        EXPECT_NE(line.front(), ' ') << line;
        EXPECT_NE(line.back(), ' ') << line;
    }
}

// The page's last rows name each jump key and the way it jumps on the screen:
// "up/'I' up-right" and so on, which must be the way the game moves him.
TEST(StartUpTest, InstructionsNameEachJumpKeyAndItsDiagonal) {
    struct Jump {
        const char* cursor;
        unsigned char code;
        char letter;
    };
    const Jump jumps[] = {{"up", scan::up, 'I'},
                          {"right", scan::right, 'X'},
                          {"down", scan::down, 'Z'},
                          {"left", scan::left, 'U'}};
    std::string keysText;
    for (std::size_t i = instructionText.size() - 2; i < instructionText.size(); ++i)
        keysText += std::string(instructionText[i]) + ' ';
    EXPECT_NE(std::string(instructionText[instructionText.size() - 4]).find("diagonally"),
              std::string::npos);
    for (const Jump& j : jumps) {
        SCOPED_TRACE(j.cursor);
        const JumpDirection way = decodeJumpKey(std::string{'\0', char(j.code)});
        ASSERT_TRUE(way.valid);
        EXPECT_EQ(decodeJumpKey(std::string(1, j.letter)).col, way.col);
        const std::string named = std::string(j.cursor) + "/'" + j.letter + "' " +
                                  (way.row < 0 ? "up-" : "down-") +
                                  (way.col < 0 ? "left" : "right");
        EXPECT_NE(keysText.find(named), std::string::npos) << named << " in: " << keysText;
    }
}

} // namespace
} // namespace glyph::test
