// SPDX-License-Identifier: MIT
#include "game/progression/death.h"

#include <cmath>
#include <string>

#include "game/actors/player.h"
#include "game/base/frame_wait.h"
#include "game/base/game.h"
#include "game/base/tunes.h"
#include "game/progression/high_score.h"
#include "game/progression/level.h"
#include "game/progression/score_store.h"
#include "pc/rounding.h"

namespace glyph {

namespace {

// The fall: up at first, pulled down a little more each frame, drifting aside.
constexpr float fallFirstStepRow = -0.2f;
constexpr float fallStepCol = 0.12f;
constexpr float fallGravity = 0.03f;
constexpr float fallLowestRow = 6;
constexpr float middleCol = 6;
constexpr int wobbleShifts = 2;
constexpr int gameOverRow = 17;
constexpr int gameOverColumn = 16;
constexpr int playAgainRow = 20;
constexpr int playAgainColumn = 13;
// The play area: everything below the top bar.
constexpr int playAreaTop = 21;

std::string_view causeName(Outcome cause) {
    switch (cause) {
    case Outcome::caughtByCobra:
        return "cobra";
    case Outcome::caughtByScorpion:
        return "scorpion";
    default:
        return "ghost";
    }
}

} // namespace

Phase playerDies(Game& game, Outcome cause) {
    GameState& s = game.state;
    if (game.trace()) game.trace()->event("caught", tickCount(game.pc), {{"by", causeName(cause)}});

    // The figure is on view when a catch begins; this takes it off.
    putPlayer(game);
    for (int k = 1; k <= wobbleShifts; ++k) {
        // The figure trembles sideways, by sin(1)/5 and then sin(2)/5 columns.
        const float shift = std::sin(float(k)) / 5.0f;
        s.playerCol = s.playerCol + shift;
        putPlayer(game);
        playMusic(game.pc, deathTune);
        holdAnimationFrame(game);
        putPlayer(game);
        s.playerCol = s.playerCol - shift;
    }
    return loseLife(game);
}

Phase fallOff(Game& game) {
    GameState& s = game.state;
    if (game.trace())
        game.trace()->event("fall", tickCount(game.pc),
                            {{"from", Trace::Pair{s.playerCol, s.playerRow}}});

    Screen& screen = game.pc.screen;
    float fallRow = s.playerRow;
    s.playerStepRow = fallFirstStepRow;
    // Away from the middle of the pyramid; from the middle column, to the right.
    s.playerStepCol = s.playerCol < middleCol ? -fallStepCol : fallStepCol;
    for (;;) {
        // Only a landing below the bottom row starts lower than it.
        if (fallRow > fallLowestRow) fallRow = fallLowestRow;
        fallRow = fallRow + s.playerStepRow;
        s.playerCol = s.playerCol + s.playerStepCol;
        s.playerStepRow = s.playerStepRow + fallGravity;
        const int x = roundHalfAway(47 + 14 * s.playerCol);
        const int y = roundHalfAway(-5 + 26 * fallRow);
        screen.putImage(x, y, game.pictures.PlayerShape, PutMode::exclusiveOr);
        holdAnimationFrame(game);
        screen.putImage(x, y, game.pictures.PlayerShape, PutMode::exclusiveOr);
        if (fallRow > fallLowestRow) break;
    }
    return loseLife(game);
}

Phase loseLife(Game& game) {
    GameState& s = game.state;
    s.lives -= 1;
    if (s.lives < 0) {
        s.gameOver = 1;
        return Phase::gameOver; // the board stays on view under the message
    }
    // No urn comes up again on this level after a lost life.
    s.urnDone = 1;
    resetBoard(game);
    return Phase::play;
}

void resetBoard(Game& game) {
    GameState& s = game.state;
    game.pc.screen.fillBox(0, playAreaTop, screenWidth - 1, screenHeight - 1, 0);
    s.gameOver = 0;
    s.filledCount = 0;
    // The fill has wiped an urn standing at the top; nothing would draw it again.
    s.urnPresent = 0;
    setUpLevel(game, SetUp::redraw);
}

Phase gameOverScreen(Game& game) {
    GameState& s = game.state;
    Screen& screen = game.pc.screen;
    if (game.trace()) game.trace()->event("gameover", tickCount(game.pc), {{"score", s.score}});
    if (game.endedGames)
        game.endedGames->push_back(GameResult{.score = s.score,
                                              .level = s.level,
                                              .skill = int(s.skill),
                                              .passes = game.passCount - game.passesAtLastGameOver,
                                              .time = game.pc.now()});
    if (game.gameEnded && game.endedGames) game.gameEnded(game.endedGames->back());
    game.passesAtLastGameOver = game.passCount;

    // A beaten record is never thrown away unseen: closing the window at the
    // question answers N, so that the name is still asked for.
    const bool newRecord = s.score > s.highScore;
    if (newRecord) {
        game.pc.close.key.assign(1, 'N');
        game.pc.close.keepNow = [&game](const std::string& name) {
            game.state.highScoreName = name;
            game.state.highScore = game.state.score;
            saveScoreFile(game);
        };
    }
    std::string answer;
    for (;;) {
        discardTypeAhead(game.pc);
        screen.locate(gameOverRow, gameOverColumn);
        screen.printText("GAME OVER", true);
        screen.locate(playAgainRow, playAgainColumn);
        screen.printText("PLAY AGAIN? Y/N", true);
        answer = waitKey(game.pc);
        if (answer == "y" || answer == "Y" || answer == "n" || answer == "N") break;
    }

    // The question is answered first; the record is taken before acting on it.
    if (newRecord) {
        screen.clearScreen();
        newHighScoreScreen(game);
    }
    if (answer == "y" || answer == "Y") {
        resetForNewGame(s);
        game.pc.random.randomize(0);
        screen.clearScreen();
        return Phase::newGame;
    }
    screen.setTextMode(80);
    return Phase::quit;
}

} // namespace glyph
