// SPDX-License-Identifier: MIT
#include "hall/verify.h"

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

#include "frontends/headless/headless_host.h"
#include "game/base/game.h"
#include "game/base/rules_version.h"
#include "game/flow/game_flow.h"
#include "game/progression/score_file.h"
#include "hall/sha256.h"
#include "pc/file_bytes.h"
#include "replay/key_replayer.h"

namespace glyph::hall {

namespace {

namespace fs = std::filesystem;

// The status a replay stopped for its budget ends with; no recording holds it.
constexpr int overBudgetStatus = 1000;
// The CPU clock is read once in this many waits.
constexpr std::uint64_t waitsPerClockRead = 256;

std::chrono::nanoseconds threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A folder for one replay's SCORE.DAT: made empty, and only what the game
// writes into it is removed again.
class ScratchFolder {
  public:
    explicit ScratchFolder(const fs::path& parent) {
        std::string pattern = (parent / "glyph-hall-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        if (path_.empty()) return;
        std::error_code ignored;
        fs::remove(path_ / scoreFileName, ignored);
        fs::remove(path_ / scoreLockName, ignored);
        fs::remove(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Counts the reads the replay answers, so that a game's key covers the reads
// up to its end.
class ReadCounter : public KeySource {
  public:
    ReadCounter(KeySource& inner, std::function<void()> beforeRead)
        : inner_(inner), beforeRead_(std::move(beforeRead)) {}
    std::optional<Supplied> supply(Op op) override {
        beforeRead_();
        std::optional<Supplied> supplied = inner_.supply(op);
        if (supplied) ++reads_;
        return supplied;
    }
    void observe(Op op, const std::string& key) override { inner_.observe(op, key); }
    std::uint64_t reads() const { return reads_; }

  private:
    KeySource& inner_;
    std::function<void()> beforeRead_;
    std::uint64_t reads_ = 0;
};

// Between the replay's clock and the headless one: sees each game end, and
// stops the replay when it goes over its budget.
class GameWatch : public Host {
  public:
    GameWatch(Host& inner, const Game& game, const VerifyLimits& limits)
        : inner_(inner), game_(game), limits_(limits), cpuStart_(threadCpuTime()) {}
    void countReadsWith(const ReadCounter& reads) { reads_ = &reads; }

    std::uint64_t now() override { return inner_.now(); }
    void waitUntil(std::uint64_t deadline, bool wakeOnKey) override {
        watch();
        inner_.waitUntil(deadline, wakeOnKey);
    }
    // Before each read too: a recording may end in the question after a
    // game over, before any wait.
    void look() {
        const GameState& s = game_.state;
        if (s.gameOver != 0 && !inGameOver_) {
            inGameOver_ = true;
            VerifiedGame game;
            game.score = s.score;
            game.level = int(s.level);
            game.skill = int(s.skill);
            game.passes = game_.passCount - gameStart_;
            ended.push_back({game, reads_ ? reads_->reads() : 0});
        } else if (s.gameOver == 0 && inGameOver_) {
            inGameOver_ = false;
            gameStart_ = game_.passCount;
        }
    }

    struct Ended {
        VerifiedGame game;
        std::uint64_t reads = 0; // answered before its game-over question
    };
    std::vector<Ended> ended;
    bool overBudget = false;
    bool inGameOver() const { return inGameOver_; }

  private:
    void watch() {
        look();
        if (game_.passCount > limits_.maxPasses) stop();
        if (++waits_ % waitsPerClockRead == 0 && threadCpuTime() - cpuStart_ > limits_.cpuTime)
            stop();
    }
    [[noreturn]] void stop() {
        overBudget = true;
        throw ProgramExit{overBudgetStatus};
    }

    Host& inner_;
    const Game& game_;
    const ReadCounter* reads_ = nullptr;
    const VerifyLimits& limits_;
    std::chrono::nanoseconds cpuStart_;
    std::uint64_t waits_ = 0;
    std::uint64_t gameStart_ = 0;
    bool inGameOver_ = false;
};

int skillPlayed(const Game& game) {
    const int skill = int(game.state.skill);
    return skill >= SkillLevel::master && skill <= SkillLevel::beginner ? skill : 0;
}

// The digest of the header and of the reads before `reads`: the same in
// every recording of the session that goes on past it.
std::string gameKey(const Recording& recording, std::uint64_t reads) {
    Sha256 digest;
    digest.add(recording.header.programVersion);
    digest.addNumber(recording.header.rulesVersion);
    digest.addNumber(std::uint64_t(recording.header.skillAnswer));
    std::uint64_t counted = 0;
    for (const KeyRecord& record : recording.records) {
        if (counted >= reads) break;
        const std::uint64_t count = std::min(readsOf(record), reads - counted);
        digest.addNumber(std::uint64_t(record.op));
        digest.addNumber(record.key.size());
        digest.add(record.key);
        digest.addNumber(record.time);
        digest.addNumber(count);
        counted += count;
    }
    for (const Silence& silence : recording.silences) {
        if (silence.afterReads > reads) break;
        digest.addNumber(silence.afterReads);
        digest.addNumber(silence.time);
    }
    return digest.hex();
}

struct Replay {
    std::vector<GameWatch::Ended> ended;
    std::string refusal;
    // The new-record question came at a game over where the recording has
    // none: the record at the start was at least this.
    std::optional<float> recordAtLeast;
    std::uint64_t passes = 0;
};

// One replay with `startRecord` in SCORE.DAT. Stands in for the host's
// session runner until it can take a watch of its own.
Replay replayOnce(const Recording& recording, float startRecord, const fs::path& assetsDir,
                  const fs::path& scratchDir, const VerifyLimits& limits) {
    Replay out;
    ScratchFolder scratch(scratchDir);
    if (scratch.path().empty()) {
        out.refusal = "the server cannot make a scratch folder";
        return out;
    }
    if (startRecord > 0) {
        const std::vector<std::uint8_t> file = formatScoreFile(startRecord, "");
        std::ofstream record(scratch.path() / scoreFileName, std::ios::binary);
        record.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        if (!record.flush()) {
            out.refusal = "the server cannot write a scratch file";
            return out;
        }
    }

    Pc pc;
    HeadlessHost headless(pc, HeadlessConfig{});
    Game game(pc);
    GameWatch watch(headless, game, limits);
    KeyReplayer replayer(pc, watch, recording);
    ReadCounter reads(replayer, [&watch] { watch.look(); });
    watch.countReadsWith(reads);
    pc.host = &replayer.host();
    pc.keySource = &reads;
    game.settings.assetsDir = assetsDir;
    game.settings.dataDir = scratch.path();
    game.settings.legacyScoreDir.clear();
    if (replayer.skillAnswer() != 0) game.settings.skillAnswer = replayer.skillAnswer();

    try {
        runGame(game);
        if (const std::string difference = replayer.checkEnd(skillPlayed(game));
            !difference.empty())
            throw ReplayMismatch(difference);
    } catch (const ProgramExit&) {
        if (watch.overBudget) out.refusal = "over the budget of a replay";
    } catch (const ReplayMismatch& mismatch) {
        if (watch.inGameOver() && game.state.score > game.state.highScore)
            out.recordAtLeast = game.state.score;
        out.refusal = std::string("the game does not follow the recording: ") + mismatch.what();
    }
    pc.sound.stopAll();
    out.ended = std::move(watch.ended);
    out.passes = game.passCount;
    return out;
}

} // namespace

Verification verifyRecording(std::span<const std::uint8_t> bytes, const fs::path& assetsDir,
                             const fs::path& scratchDir, const VerifyLimits& limits) {
    Verification result;
    if (bytes.size() > maxRecordingFileSize) {
        result.refusal = "too large for a key recording";
        return result;
    }
    ParsedRecording parsed = parseRecording(bytes, CutRecord::endBefore);
    if (!parsed.recording) {
        result.refusal = "damaged: " + parsed.error;
        return result;
    }
    const Recording& recording = *parsed.recording;
    result.rulesVersion = recording.header.rulesVersion;
    if (const std::string refusal = replayRefusal(recording.header, rulesVersion, GLYPH_VERSION);
        !refusal.empty()) {
        result.refusal = refusal;
        return result;
    }
    // The record at the start is in no recording, yet it decides where the
    // game asks for a name: from none, it is raised to each score at whose
    // game over the replay asked and the recording did not.
    float startRecord = 0;
    Replay replay;
    for (int tries = 0;; ++tries) {
        replay = replayOnce(recording, startRecord, assetsDir, scratchDir, limits);
        if (!replay.recordAtLeast || tries + 1 >= limits.maxStartRecords ||
            !(*replay.recordAtLeast > startRecord))
            break;
        startRecord = *replay.recordAtLeast;
    }
    result.passes = replay.passes;
    result.startRecord = startRecord;
    if (!replay.refusal.empty()) {
        result.refusal = replay.refusal;
        return result;
    }
    if (replay.ended.empty()) {
        result.refusal = "no game ended in the recording";
        return result;
    }
    for (GameWatch::Ended& ended : replay.ended) {
        ended.game.key = gameKey(recording, ended.reads);
        result.games.push_back(std::move(ended.game));
    }
    return result;
}

} // namespace glyph::hall
