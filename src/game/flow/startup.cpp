// SPDX-License-Identifier: MIT
#include "game/flow/startup.h"

#include <functional>
#include <string>
#include <utility>

#include "game/base/game.h"
#include "game/base/jump_keys.h"
#include "game/progression/score_store.h"

namespace glyph {

namespace {

// "up/'I' up-right, right/'X' down-right," for the jumps from `first` on.
std::string jumpKeyLine(std::size_t first, char end) {
    std::string line;
    for (std::size_t i = first; i < first + 2; ++i) {
        const JumpKey& jump = jumpKeys[i];
        if (i > first) line += ", ";
        line += std::string(jump.cursorName) + "/'" + jump.letter + "' " + jumpWay(jump);
    }
    return line + end;
}

} // namespace

const std::array<std::string, 20> instructionText = {
    "The aim of 'GLYPH-LEAPS' is to get the",
    "brave archaeologist 'Dustin Pickax'",
    "to jump from block to block on the",
    "great pyramid, filling in each block",
    "on his way. But there is a problem...",
    "Dustin is chased by the ghost of",
    "'Ozrin Matu' and by the sacred cobra",
    "'Sam', for he disturbed the tomb of",
    "Ozrin Matu. Besides filling in the",
    "blocks, Dustin must also collect the",
    "precious jewelled urns which turn up",
    "at the top of the pyramid from time to",
    "time. Take care not to let Dustin fall",
    "off the pyramid, and do not let him",
    "step on a scorpion.",
    "Dustin can escape to safety on a",
    "magic carpet. He jumps diagonally with",
    "the cursor keys or letters:",
    jumpKeyLine(0, ','),
    jumpKeyLine(2, '.'),
};

namespace {

constexpr int frameColour = 2;
constexpr int frameTop = 5;
constexpr int questionRow = 10;
constexpr int questionColumn = 2;
// 49 characters: too long for the 39 cells left of row 10, so the question
// starts on row 11 and its "(C or B)?" stands at the start of row 12.
constexpr std::string_view monitorQuestion = "Do you have a color or b/w monitor      (C or B)?";

// The graphics colours of the whole game: black background, palette 0.
constexpr int gameBackground = 0;
constexpr int gamePalette = 0;

struct CastMember {
    int row;
    std::string_view text;
    ShapeImage Pictures::*picture;
    int y;
};
constexpr int castColumn = 10;
constexpr int castPictureX = 200;
constexpr CastMember cast[] = {
    {6, "Dustin Pickax-", &Pictures::PlayerShape, 30},
    {9, "Ozrin Matu   -", &Pictures::GhostShape, 60},
    {12, "Sam          -", &Pictures::CobraShape, 80},
    {15, "Scorpion     -", &Pictures::ScorpionShape, 110},
    {17, "Urn          -", &Pictures::UrnShape, 130},
    {19, "Magic carpet -", &Pictures::CarpetShape, 150},
};

bool isOneOf(const std::string& key, std::string_view answers) {
    return key.size() == 1 && answers.find(key[0]) != std::string_view::npos;
}

void askMonitor(Game& game) {
    Screen& screen = game.pc.screen;
    std::string key;
    do {
        // Printed again over itself after a wrong key: nothing changes on view.
        screen.locate(questionRow, questionColumn);
        screen.printText(monitorQuestion, false);
        key = waitKey(game.pc);
    } while (!isOneOf(key, "CcBb"));
    // A black-and-white monitor gets the picture without the colour burst.
    screen.setGraphicsMode(key == "C" || key == "c");
}

void askSkill(Game& game) {
    Screen& screen = game.pc.screen;
    screen.locate(questionRow, questionColumn);
    screen.printText("Are you a   1. Master", true);
    screen.locate(questionRow + 1, questionColumn);
    screen.printText("            2. Expert", true);
    const std::optional<int> given = game.settings.skillAnswer;
    const bool answered = given && *given >= SkillLevel::master && *given <= SkillLevel::beginner;
    std::string key;
    for (;;) {
        screen.locate(questionRow + 2, questionColumn);
        screen.printText("            3. Beginner", true);
        if (answered) {
            game.state.skill = float(*given);
            return;
        }
        key = waitKey(game.pc);
        if (isOneOf(key, "123")) break;
    }
    game.state.skill = float(key[0] - '0');
}

void titleScreen(Game& game) {
    Screen& screen = game.pc.screen;
    GameState& s = game.state;
    frameScreen(game);
    // The title breaks the frame's top edge, one blank cell at each end.
    screen.locate(1, 13);
    screen.printText(" GLYPH-LEAPS ", true);
    screen.locate(21, 4);
    screen.printText(" High score ", false);
    screen.printNumber(s.highScore, false);
    screen.printText("by ", false);
    screen.printText(s.highScoreName, false);
    screen.locate(3, 10);
    screen.printText("CAST OF CHARACTERS", true);
    for (const CastMember& member : cast) {
        screen.locate(member.row, castColumn);
        screen.printText(member.text, true);
        screen.putImage(castPictureX, member.y, game.pictures.*member.picture,
                        PutMode::exclusiveOr);
    }
}

// While it lives, a key wait takes in a higher record that another copy of
// the game stores meanwhile and calls `redraw` (if any) to show it.
class RecordWatch {
  public:
    RecordWatch(Game& game, std::function<void()> redraw) : pc_(game.pc) {
        pc_.recordNotice.take = [&game, redraw = std::move(redraw)] {
            if (takeNewerRecord(game) && redraw) redraw();
        };
    }
    ~RecordWatch() { pc_.recordNotice.take = nullptr; }
    RecordWatch(const RecordWatch&) = delete;
    RecordWatch& operator=(const RecordWatch&) = delete;

  private:
    Pc& pc_;
};

void instructionsPage(Game& game) {
    Screen& screen = game.pc.screen;
    frameScreen(game);
    int row = instructionFirstRow;
    for (std::string_view line : instructionText) {
        screen.locate(row++, instructionColumn);
        screen.printText(line, true);
    }
    // The record is not on view, but the game that follows plays against it.
    const RecordWatch watch(game, nullptr);
    waitKey(game.pc);
}

void askInstructions(Game& game) {
    Screen& screen = game.pc.screen;
    screen.locate(23, 4);
    screen.printText("Would you like instructions? Y/N", true);
}

void offerInstructions(Game& game) {
    askInstructions(game);
    bool wanted = false;
    {
        // The title is drawn afresh with a new record: a shorter line than
        // the old one, or a name that ran onto the next row, leaves nothing.
        const RecordWatch watch(game, [&game] {
            titleScreen(game);
            askInstructions(game);
        });
        // Every other key, N among them, goes straight on to the game.
        wanted = isOneOf(waitKey(game.pc), "Yy");
    }
    if (wanted) instructionsPage(game);
}

} // namespace

void frameScreen(Game& game) {
    Screen& screen = game.pc.screen;
    screen.clearScreen();
    screen.drawBox(0, frameTop, screenWidth - 1, screenHeight - 1, frameColour);
}

void loadPictures(Game& game) {
    Pictures& p = game.pictures;
    const std::filesystem::path& folder = game.settings.assetsDir;
    // A file that cannot be loaded leaves its picture as it was; the game goes on.
    loadShapeFile(folder, "GSHP1", p.GhostShape);
    loadShapeFile(folder, "GSHP2", p.CobraShape);
    loadShapeFile(folder, "GSHP3", p.SideShape);
    loadShapeFile(folder, "GSHP4", p.CarpetShape);
    loadShapeFile(folder, "GSHP5", p.UrnShape);
    loadShapeFile(folder, "GSHP6", p.ScorpionShape);
    buildPlayerShape(p.PlayerShape);
}

void startUp(Game& game) {
    Pc& pc = game.pc;
    setStartValues(game.state);
    pc.random.randomize(0);
    loadScoreFile(game);
    // Caps Lock on, so that the letter keys steer without Shift; Num Lock,
    // Scroll Lock, Insert off; no Shift, Ctrl or Alt held.
    pc.keyboard.setKeyboardToggles(KeyboardToggles{.capsLock = true});
    pc.screen.setTextMode(40);
    askMonitor(game);
    askSkill(game);
    pc.screen.setColours(gameBackground, gamePalette);
    loadPictures(game);
    titleScreen(game);
    offerInstructions(game);
}

} // namespace glyph
