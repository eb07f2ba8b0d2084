// SPDX-License-Identifier: MIT
// The dispatcher: phases hand over without growing the stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "game/flow/game_flow.h"
#include "game_fixture.h"

namespace glyph::test {
namespace {

// A headless host that notes how deep the stack is at every wait and lets
// the test act on the game there.
class ProbeHost : public HeadlessHost {
  public:
    using HeadlessHost::HeadlessHost;
    std::function<void()> onWait;
    std::uintptr_t deepest = UINTPTR_MAX;
    std::uintptr_t shallowest = 0;
    std::uint64_t waits = 0;

    void waitUntil(std::uint64_t deadline, bool wakeOnKey) override {
        volatile char marker = 0;
        const auto here = reinterpret_cast<std::uintptr_t>(&marker);
        // Only the frame waits of the main loop: they all stand at one depth
        // when the phases do not nest.
        if (!wakeOnKey && deadline != noDeadline) {
            deepest = std::min(deepest, here);
            shallowest = std::max(shallowest, here);
        }
        ++waits;
        if (onWait) onWait();
        HeadlessHost::waitUntil(deadline, wakeOnKey);
    }
};

TEST(GameFlowTest, ThousandsOfLostLivesAndWonLevelsRunInConstantStack) {
    // The player jumps up off the top block on every board he gets.
    std::string keys;
    for (int t = 1; t < 40000; ++t) keys += std::to_string(t) + " UP\n";
    Pc pc;
    ProbeHost host(pc, headlessConfig(keys));
    pc.host = &host;
    Game game(pc);
    game.settings.assetsDir = GLYPH_TEST_ASSETS;
    setStartValues(game.state);
    game.state.skill = 1;
    game.state.lives = 2000;
    pc.screen.setGraphicsMode(true);
    pc.screen.setColours(0, 0);
    loadPictures(game);

    // Every other board is won at once: all its blocks count as filled.
    int boards = 0;
    float lastLives = game.state.lives;
    float lastLevel = game.state.level;
    int livesLost = 0, levelsWon = 0;
    host.onWait = [&] {
        if (game.state.lives != lastLives || game.state.level != lastLevel) {
            livesLost += game.state.lives < lastLives;
            levelsWon += game.state.level > lastLevel;
            lastLives = game.state.lives;
            lastLevel = game.state.level;
            ++boards;
            if (boards % 2 == 0) game.state.filledCount = blocksPerLevel;
        }
    };
    try {
        runPhases(game, true);
    } catch (const ProgramExit&) {
    }
    EXPECT_GE(livesLost, 1000);
    EXPECT_GE(levelsWon, 1000);
    // A nested hand-over would sink the frame waits by at least a few frames
    // per board; over thousands of boards they stay where they were.
    EXPECT_LT(host.shallowest - host.deepest, 4096u);
}

} // namespace
} // namespace glyph::test
