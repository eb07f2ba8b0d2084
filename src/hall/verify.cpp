// SPDX-License-Identifier: MIT
#include "hall/verify.h"

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#include "files/read_file.h"
#include "frontends/headless/headless_host.h"
#include "game/base/game.h"
#include "game/base/rules_version.h"
#include "game/progression/score_store.h"
#include "game/progression/score_text.h"
#include "hall/sha256.h"
#include "host/session.h"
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

// Between the replay's clock and the headless one: stops the replay when it
// goes past its budget of game time or of CPU time.
class Budget : public Host {
  public:
    Budget(Host& inner, const VerifyLimits& limits, std::chrono::nanoseconds cpuStart)
        : inner_(inner), cpuTime_(limits.cpuTime), cpuStart_(cpuStart),
          // A pass takes two ticks at the fastest skill, more at the others.
          lastUnit_(std::min(limits.maxPasses, maxClockUnits / unitsPerTick / 2) * 2 *
                    unitsPerTick) {}

    std::uint64_t now() override { return inner_.now(); }
    void waitUntil(std::uint64_t deadline, bool wakeOnKey) override {
        if (deadline > lastUnit_ && deadline != noDeadline) stop();
        if (++waits_ % waitsPerClockRead == 0 && threadCpuTime() - cpuStart_ > cpuTime_) stop();
        inner_.waitUntil(deadline, wakeOnKey);
    }
    void playOut() override {} // no sound is heard

    bool overBudget = false;

  private:
    [[noreturn]] void stop() {
        overBudget = true;
        throw ProgramExit{overBudgetStatus};
    }

    Host& inner_;
    std::chrono::nanoseconds cpuTime_;
    std::chrono::nanoseconds cpuStart_;
    std::uint64_t lastUnit_;
    std::uint64_t waits_ = 0;
};

// A game's identity, as its replay shows it: the state of its chance at its
// start, every read the game made from there to its GAME OVER (what it returned and when, counted
// from that start), the rules and the outcome. Nothing of the file's own (its program text, its
// skill answer, the time before the game began) goes into it, so that any recording of the same
// game gives the same identity.
class GameIdentities {
  public:
    GameIdentities(const Pc& pc, std::uint32_t rules, std::size_t maxGames)
        : pc_(pc), rules_(rules), maxGames_(maxGames) {}

    void started() {
        reads_ = Sha256();
        // The chance the game starts with: games of one session played
        // with the same keys are games of their own.
        reads_.addNumber(pc_.random.state);
        start_ = pc_.now();
        playing_ = true;
    }
    void read(KeyOp op, const std::string& key) {
        if (!playing_) return;
        reads_.addNumber(std::uint64_t(op));
        reads_.addNumber(key.size());
        reads_.add(key);
        reads_.addNumber(pc_.now() - start_);
    }
    void ended(const GameResult& game) {
        if (keys.size() == maxGames_) {
            tooMany = true;
            throw ProgramExit{overBudgetStatus};
        }
        Sha256 identity;
        identity.add("glyph-leaps game");
        identity.addNumber(rules_);
        identity.add(playing_ ? reads_.hex() : std::string());
        identity.addNumber(game.time - start_);
        identity.addNumber(std::bit_cast<std::uint64_t>(game.score));
        identity.addNumber(std::bit_cast<std::uint64_t>(game.level));
        identity.addNumber(std::uint64_t(game.skill));
        identity.addNumber(game.passes);
        keys.push_back(identity.hex());
        playing_ = false;
    }

    std::vector<std::string> keys; // one a game, in the order they ended
    bool tooMany = false;          // the replay was stopped at a game past the cap

  private:
    const Pc& pc_;
    std::uint32_t rules_;
    std::size_t maxGames_;
    Sha256 reads_;
    std::uint64_t start_ = 0;
    bool playing_ = false;
};

// The replayer, with each read it answered told to the identities.
class WatchedReplayer : public KeyReplayer {
  public:
    WatchedReplayer(Pc& pc, Host& frontEnd, const RecordingFile& recording,
                    GameIdentities& identities)
        : KeyReplayer(pc, frontEnd, recording), identities_(identities) {}
    void observe(Op op, const std::string& key) override { identities_.read(op, key); }

  private:
    GameIdentities& identities_;
};

struct Replay {
    SessionEnd end;
    std::vector<std::string> keys; // the games' identities
    std::string refusal;
};

// One replay, with `startRecord` in SCORE.DAT, through the session runner
// on the headless front end with no outputs.
// The CPU time counts from `cpuStart`, for all the tries of one recording.
Replay replayOnce(const RecordingFile& recording, float startRecord, const fs::path& assetsDir,
                  const fs::path& scratchDir, const VerifyLimits& limits,
                  std::chrono::nanoseconds cpuStart) {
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
    Budget budget(headless, limits, cpuStart);
    GameIdentities identities(pc, recording.header.rulesVersion, limits.maxGames);
    WatchedReplayer replayer(pc, budget, recording, identities);
    GameSettings settings;
    settings.assetsDir = assetsDir;
    settings.dataDir = scratch.path();
    settings.legacyScoreDir.clear();
    out.end =
        runSession(pc, budget, std::move(settings),
                   SessionLogs{.replayer = &replayer,
                               .gameEnded = [&](const GameResult& game) { identities.ended(game); },
                               .gameStarted = [&] { identities.started(); }});
    out.keys = std::move(identities.keys);
    if (identities.tooMany)
        out.refusal = "more than " + std::to_string(limits.maxGames) + " games in one recording";
    else if (budget.overBudget)
        out.refusal = "over the budget of a replay";
    else if (!out.end.mismatch.empty())
        out.refusal = "the game does not follow the recording: " + out.end.mismatch;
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
    CheckedRecording parsed =
        checkRecording(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), CutRecord::endBefore);
    if (!parsed.recording) {
        result.refusal = "damaged: " + parsed.error;
        return result;
    }
    const RecordingFile& recording = *parsed.recording;
    result.rulesVersion = recording.header.rulesVersion;
    if (const std::string refusal = replayRefusal(recording.header, rulesVersion, GLYPH_VERSION);
        !refusal.empty()) {
        result.refusal = refusal;
        return result;
    }
    // The record at the start decides where the game asks for a name. A
    // recording of before it held that record says nothing of it: from none, it is raised to the
    // score of the game whose end the replay left the recording at (it asked for a name there and
    // the recording did not), as long as that goes higher: a record with which the whole recording
    // replays is one it was played with.
    float startRecord = recording.header.startRecord.value_or(0.0f);
    Replay replay;
    const std::chrono::nanoseconds cpuStart = threadCpuTime();
    // A recording that holds its start record is replayed once, from it.
    const int maxTries = recording.header.startRecord ? 1 : limits.maxStartRecords;
    for (int tries = 0;; ++tries) {
        replay = replayOnce(recording, startRecord, assetsDir, scratchDir, limits, cpuStart);
        ++result.replays;
        if (replay.end.mismatch.empty() || replay.end.games.empty() || tries + 1 >= maxTries) break;
        const float last = float(replay.end.games.back().score);
        if (!(last > startRecord)) break;
        startRecord = last;
    }
    result.startRecord = startRecord;
    for (const GameResult& game : replay.end.games) result.passes += game.passes;
    if (!replay.refusal.empty()) {
        result.refusal = replay.refusal;
        return result;
    }
    if (replay.end.games.empty()) {
        result.refusal = "no game ended in the recording";
        return result;
    }
    for (std::size_t i = 0; i < replay.end.games.size(); ++i) {
        const GameResult& game = replay.end.games[i];
        result.games.push_back(VerifiedGame{.score = float(game.score),
                                            .level = int(game.level),
                                            .skill = game.skill,
                                            .passes = game.passes,
                                            .key = replay.keys.at(i)});
    }
    return result;
}

} // namespace glyph::hall
