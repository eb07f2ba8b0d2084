// SPDX-License-Identifier: MIT
// A careful player for the headless benchmark: he looks where he jumps, keeps
// away from the ghost and the cobra, goes for the blocks still to fill, and
// plays game after game until a number of main-loop passes is reached. Every
// keyboard read is written into a key recording, which `glyph-leaps --replay`
// plays again exactly (headless or in the window).
//
//   careful_player --passes N --record FILE --data-dir DIR [--seed S] [--skill K]
//
// DIR's SCORE.DAT is read at the start as the game reads it, and written when
// a game beats it: the replay must start from the same file.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include "frontends/headless/headless_host.h"
#include "game/actors/cobra.h"
#include "game/base/game.h"
#include "game/base/pyramid.h"
#include "game/base/rules_version.h"
#include "game/flow/game_flow.h"
#include "pc/keys/keyboard.h"
#include "pc/pc.h"
#include "replay/key_recorder.h"

namespace glyph::careful {

namespace fs = std::filesystem;

constexpr char enterChar = 13;
constexpr std::uint64_t answerDelayTicks = 10; // a player reads the question first

struct Jump {
    unsigned char scanCode;
    int dc, dr;
};
constexpr Jump jumps[] = {
    {scan::right, 1, 1}, {scan::down, -1, 1}, {scan::up, 1, -1}, {scan::left, -1, -1}};

// The player's hands: before the second frame wait of each pass (the ghost has
// just moved) he decides his next jump and presses its key, which the next
// pass's poll takes. Key waits get their answer after a pause.
class PlayerHost : public HeadlessHost {
  public:
    PlayerHost(Pc& pc, std::uint64_t passes, std::uint64_t seed, int skill)
        : HeadlessHost(pc, HeadlessConfig{}), pc_(pc), passes_(passes), rng_(seed),
          skillKey_(charKey(char('0' + skill))) {}
    void attach(Game& game) { game_ = &game; }
    void waitUntil(std::uint64_t deadline, bool wakeOnKey) override;

  private:
    void answer();
    void decide();
    // How good it is to stand on (c, r) after the next pass: minus for a fall
    // or the scorpion, more the farther from both hunters, a bonus for a block
    // still to fill.
    double value(int c, int r, bool jumping);

    Pc& pc_;
    Game* game_ = nullptr;
    std::uint64_t passes_;
    std::mt19937_64 rng_;
    std::string skillKey_;
    int startAnswers_ = 0;
    bool answeredAgain_ = false; // "PLAY AGAIN?" answered, the game not yet restarted
    std::uint64_t pass_ = 0;
    int waitInPass_ = 0;
};

double PlayerHost::value(int c, int r, bool jumping) {
    const GameState& s = game_->state;
    const int cell = game_->map.at(c, r);
    if (cell == cellOff || cell == cellRightStand || cell == cellLeftStand) return -1000;
    if (s.scorpionOn == 1 && c == scorpionCol && r == scorpionRow && cell == cellUnfilled)
        return -1000;
    const auto distance = [&](float hc, float hr) {
        return std::max(std::fabs(hc - float(c)), std::fabs(hr - float(r)));
    };
    const double nearest = std::min(
        3.0f, std::min(distance(s.ghostCol, s.ghostRow), distance(s.cobraCol, s.cobraRow)));
    double v = 10 * nearest;
    if (jumping && cell == cellUnfilled) v += 6;
    return v + std::uniform_real_distribution<double>(0, 1)(rng_);
}

void PlayerHost::decide() {
    const GameState& s = game_->state;
    // Where he stands once a jump under way has landed.
    const int c = int(std::lround(s.playerCol + s.playerStepCol));
    const int r = int(std::lround(s.playerRow + s.playerStepRow));
    int best = -1;
    double bestValue = value(c, r, false);
    for (int j = 0; j < 4; ++j) {
        const double v = value(c + jumps[j].dc, r + jumps[j].dr, true);
        if (v > bestValue) {
            best = j;
            bestValue = v;
        }
    }
    if (best >= 0) pc_.keyboard.press(extendedKey(jumps[best].scanCode));
}

void PlayerHost::answer() {
    const GameState& s = game_->state;
    if (s.gameOver != 0) {
        pc_.keyboard.press(charKey('Y'));
        answeredAgain_ = true;
        return;
    }
    // The monitor, the skill, the instructions; later questions get an N.
    switch (startAnswers_++) {
    case 0:
        pc_.keyboard.press(charKey('C'));
        return;
    case 1:
        pc_.keyboard.press(skillKey_);
        return;
    default:
        pc_.keyboard.press(charKey('N'));
    }
}

void PlayerHost::waitUntil(std::uint64_t deadline, bool wakeOnKey) {
    if (game_->passCount >= passes_) throw ProgramExit{0};
    if (game_->state.gameOver == 0) answeredAgain_ = false;
    if (deadline == noDeadline) {
        HeadlessHost::waitUntil(now() + answerDelayTicks * unitsPerTick, false);
        if (!pc_.keyboard.hasKey()) {
            // The name for a new record (asked once "play again" is answered),
            // or the answer to a question.
            if (answeredAgain_ && game_->state.score > game_->state.highScore) {
                for (char ch : std::string("CAREFUL")) pc_.keyboard.press(charKey(ch));
                pc_.keyboard.press(charKey(enterChar));
            } else {
                answer();
            }
        }
        HeadlessHost::waitUntil(deadline, wakeOnKey);
        return;
    }
    if (game_->passCount != pass_) {
        pass_ = game_->passCount;
        waitInPass_ = 0;
    }
    if (++waitInPass_ == 2 && game_->state.gameOver == 0 && !pc_.keyboard.hasKey()) decide();
    HeadlessHost::waitUntil(deadline, wakeOnKey);
}

int run(int argc, char** argv) {
    CLI::App app{"A careful player's games, recorded for the headless benchmark"};
    std::uint64_t passes = 300000;
    std::uint64_t seed = 1;
    int skill = 3;
    fs::path recordFile;
    fs::path dataDir;
    fs::path assetsDir = GLYPH_PLAYER_ASSETS;
    app.add_option("--passes", passes, "Main-loop passes to play");
    app.add_option("--seed", seed, "Seed of the player's choices between equal moves");
    app.add_option("--skill", skill, "Skill answered at the question")->check(CLI::Range(1, 3));
    app.add_option("--record", recordFile, "Key recording to write")->required();
    app.add_option("--data-dir", dataDir, "Folder of SCORE.DAT")->required();
    app.add_option("--assets", assetsDir, "Folder of the shape files");
    CLI11_PARSE(app, argc, argv);

    Pc pc;
    PlayerHost host(pc, passes, seed, skill);
    KeyRecorder recorder(pc, recordFile, RecordingHeader{GLYPH_VERSION, 0, rulesVersion});
    pc.keySource = &recorder;
    pc.host = &recorder.watch(host);
    Game game(pc);
    game.settings.assetsDir = assetsDir;
    game.settings.dataDir = dataDir;
    game.settings.legacyScoreDir = dataDir;
    host.attach(game);

    int status = 0;
    try {
        runGame(game);
    } catch (const ProgramExit& exit) {
        status = exit.status;
    }
    if (!recorder.finish(RecordingEnd{int(game.state.skill), pc.now(), status})) {
        std::cerr << "careful_player: cannot write " << recordFile << '\n';
        return 1;
    }
    std::cout << "careful_player: " << game.passCount << " passes, level " << game.state.level
              << " reached last\n";
    return 0;
}

} // namespace glyph::careful

int main(int argc, char** argv) {
    try {
        return glyph::careful::run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "careful_player: " << e.what() << '\n';
        return 1;
    }
}
