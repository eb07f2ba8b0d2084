// SPDX-License-Identifier: MIT
#include "game/progression/high_score.h"

#include "game/base/game.h"
#include "game/base/tunes.h"
#include "game/progression/score_store.h"

namespace glyph {

namespace {

constexpr int boxColour = 2;
constexpr int frameTop = 5;
// Boxes nested two pixels apart, from the screen's edge 70 pixels inwards.
constexpr int nestedStep = 2;
constexpr int nestedDepth = 70;
constexpr int textColumn = 12;
constexpr int headingRow = 11;
constexpr int requestRow = 12;
constexpr int scoreRow = 14;
// Background 8 brightens the picture while the player is celebrated.
constexpr int celebrationBackground = 8;
constexpr int normalBackground = 0;
constexpr int celebrationPalette = 0;

void drawNestedBoxes(Screen& screen, int colour) {
    for (int i = 0; i <= nestedDepth; i += nestedStep)
        screen.drawBox(i, frameTop + i, screenWidth - 1 - i, screenHeight - 1 - i, colour);
}

} // namespace

void newHighScoreScreen(Game& game) {
    Screen& screen = game.pc.screen;
    GameState& s = game.state;

    screen.drawBox(0, frameTop, screenWidth - 1, screenHeight - 1, boxColour);
    drawNestedBoxes(screen, boxColour);
    screen.locate(headingRow, textColumn);
    screen.printText("NEW HIGH SCORE!!!!", true);
    screen.locate(requestRow, textColumn);
    screen.printText("Enter your name!", true);
    screen.locate(scoreRow, textColumn);
    screen.printNumber(s.score, false);
    screen.printText("-", false);

    // The line as typed, commas and quotes included, is the holder's name.
    // Closing the window meanwhile ends the line: the record is kept with the
    // name typed so far.
    game.pc.close.key.assign(1, '\r');
    s.highScoreName = readLine(game.pc, " ");
    game.pc.close.key.clear();
    game.pc.close.keepNow = nullptr;
    if (game.trace())
        game.trace()->event("highscore", tickCount(game.pc),
                            {{"score", s.score}, {"name", std::string_view(s.highScoreName)}});
    // A record that cannot be written still holds until the program ends (the
    // person is told, and game.recordSave says so to the front end). A higher
    // one that another copy of the game saved meanwhile takes its place.
    s.highScore = s.score;
    saveScoreFile(game);

    screen.setColours(celebrationBackground, celebrationPalette);
    for (int colour = 1; colour <= 2; ++colour) {
        // Background music: the second start queues behind the first.
        playMusic(game.pc, highScoreTune);
        drawNestedBoxes(screen, colour);
        screen.setColours(celebrationBackground, celebrationPalette);
    }
    screen.setColours(normalBackground, celebrationPalette);
}

} // namespace glyph
