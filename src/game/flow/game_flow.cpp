// SPDX-License-Identifier: MIT
#include "game/flow/game_flow.h"

#include "game/actors/carpets.h"
#include "game/base/game.h"
#include "game/flow/main_loop.h"
#include "game/flow/startup.h"
#include "game/progression/death.h"
#include "game/progression/level.h"

namespace glyph {

namespace {

// What follows a board whose main loop handed over.
Phase afterBoard(Game& game, Outcome outcome) {
    switch (outcome) {
    case Outcome::caughtByGhost:
    case Outcome::caughtByCobra:
    case Outcome::caughtByScorpion:
        return playerDies(game, outcome);
    case Outcome::fellOff:
        return fallOff(game);
    case Outcome::levelComplete:
        return completeLevel(game);
    case Outcome::carryOn:
        break;
    }
    return Phase::play;
}

} // namespace

void runPhases(Game& game, bool newGame) {
    // Every phase returns here with the next one, so a game of any number of
    // boards runs in constant stack.
    Phase phase = newGame ? Phase::newGame : Phase::play;
    while (phase != Phase::quit) {
        switch (phase) {
        case Phase::newGame:
            if (game.gameStarted) game.gameStarted();
            setUpLevel(game, SetUp::full);
            phase = Phase::play;
            break;
        case Phase::play:
            phase = afterBoard(game, mainLoop(game));
            break;
        case Phase::gameOver:
            phase = gameOverScreen(game);
            break;
        case Phase::quit:
            break;
        }
    }
}

void runGame(Game& game) {
    startUp(game);
    runPhases(game, true);
}

} // namespace glyph
