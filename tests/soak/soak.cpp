// SPDX-License-Identifier: MIT
// The long soak: a bot plays the whole game headless at full virtual speed,
// program run after program run, for a given number of main-loop passes, and
// checks after every game that the score file holds what the game holds and
// that the memory in use does not grow.
//
//   soak [--passes N] [--seed S] [--data-dir DIR] [--assets DIR]
//
// DIR's SCORE.DAT is removed first; without --data-dir a temporary folder is
// used and removed at the end. The exit status is 0 when every check held.
//
// Keys come from one random generator with a fixed seed, so a run can be
// repeated exactly: direction keys and stray keys while the board is played,
// bursts that overfill the 15-key type-ahead, Ctrl-C, answers (good and bad) to
// every question, and odd names for the record: long, empty, with commas,
// quotes, leading blanks and bytes 128-255. A Ctrl-C in the name editor ends
// the program run, as it ends the program; the next run starts afresh.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLYPH_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GLYPH_SOAK_ASAN 1
#endif
#if defined(GLYPH_SOAK_ASAN)
// The sanitizer runtime's count (declared here: GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>

#include <atomic>
#include <new>
#endif

#include "files/leftovers.h"
#include "frontends/headless/headless_host.h"
#include "game/base/game.h"
#include "game/flow/game_flow.h"
#include "game/progression/score_store.h"
#include "game/progression/score_text.h"
#include "pc/keys/keyboard.h"
#include "pc/pc.h"

namespace glyph::soak {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- memory

// Bytes handed out by the allocator and not given back. Under the address
// sanitizer its allocator counts them. Otherwise the soak counts what
// operator new hands out itself: glibc's own figure also counts the chunks
// its per-thread cache keeps for reuse, which grows in steps as new sizes
// come along and would hide a small leak.
#if defined(GLYPH_SOAK_ASAN)
std::size_t heapInUse() {
    return __sanitizer_get_current_allocated_bytes();
}
#else
std::atomic<std::size_t> bytesInUse{0};
std::size_t heapInUse() {
    return bytesInUse.load(std::memory_order_relaxed);
}
#endif

std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * std::size_t(::sysconf(_SC_PAGESIZE));
}

// Memory in use at comparable moments: the start of each new game within a
// program run, and the end of each program run once its PC is gone. After the
// warm-up each kind has a baseline (the highest seen in the warm-up) and may
// not rise above it by more than the slack.
class MemoryWatch {
  public:
    static constexpr std::size_t slack = 16 * 1024;

    void warmedUp() { warm_ = true; }
    bool isWarm() const { return warm_; }

    // False when the memory has grown past its baseline and the slack.
    bool note(bool atRunEnd, std::size_t bytes) {
        Kind& k = atRunEnd ? runEnd_ : gameStart_;
        if (!warm_) {
            k.baseline = std::max(k.baseline, bytes);
            k.seen = true;
            return true;
        }
        if (!k.seen) { // nothing of this kind came before the warm-up ended
            k.baseline = bytes;
            k.seen = true;
        }
        k.highest = std::max(k.highest, bytes);
        k.last = bytes;
        return bytes <= k.baseline + slack;
    }

    void report(std::ostream& out) const {
        report(out, "at the start of a game", gameStart_);
        report(out, "at the end of a program run", runEnd_);
    }

  private:
    struct Kind {
        bool seen = false;
        std::size_t baseline = 0;
        std::size_t highest = 0;
        std::size_t last = 0;
    };
    static void report(std::ostream& out, const char* when, const Kind& k) {
        out << "soak: heap in use " << when << ": " << k.baseline
            << " bytes after warm-up, highest later " << k.highest << " ("
            << static_cast<long long>(k.highest) - static_cast<long long>(k.baseline) << "), last "
            << k.last << '\n';
    }

    bool warm_ = false;
    Kind gameStart_;
    Kind runEnd_;
};

// ---------------------------------------------------------------- keys

struct NameStats {
    std::uint64_t names = 0;
    std::uint64_t long300 = 0;
    std::uint64_t withQuote = 0;
    std::uint64_t withComma = 0;
    std::uint64_t highBytes = 0;
    std::uint64_t edited = 0;
    std::uint64_t broken = 0;
};

// What the bot does with its keys. One generator for the whole soak.
class Bot {
  public:
    explicit Bot(std::uint64_t seed) : rng_(seed) {}

    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // A key of any kind: any character code 1-255, or any extended key.
    std::string anyKey() {
        if (chance(0.3)) return extendedKey(static_cast<unsigned char>(below(256)));
        return charKey(char(between(1, 255)));
    }

    // A key a player would press on the board: mostly the steering keys.
    std::string playKey() {
        static const unsigned char arrows[] = {scan::up, scan::down, scan::left, scan::right};
        static const char letters[] = "IUZXiuzx";
        const int pick = below(100);
        if (pick < 60) return extendedKey(arrows[below(4)]);
        if (pick < 85) return charKey(letters[below(8)]);
        if (pick < 87) return charKey(ctrlBreakChar);
        return anyKey();
    }

    // An answer at a question: right ones mostly, wrong ones too. N is rare, so
    // that a program run holds several games.
    std::string answerKey() {
        const int pick = below(100);
        if (pick < 30) return charKey("Yy"[below(2)]);
        if (pick < 34) return charKey("Nn"[below(2)]);
        if (pick < 50) return charKey("CcBb"[below(4)]);
        if (pick < 70) return charKey(char('1' + below(3)));
        if (pick < 75) return charKey(ctrlBreakChar);
        if (pick < 80) return charKey(' ');
        return anyKey();
    }

    // The keys of one name for the record, ENTER at the end. Some names are
    // edited on the way, and a few are broken off with Ctrl-C.
    std::deque<std::string> nameKeys(NameStats& stats);

  private:
    std::mt19937_64 rng_;
};

std::deque<std::string> Bot::nameKeys(NameStats& stats) {
    std::string name;
    const int kind = below(10);
    switch (kind) {
    case 0:
        break; // an empty name
    case 1:    // far longer than the editor keeps
        for (int i = 0; i < 300; ++i) name += char(between(32, 126));
        ++stats.long300;
        break;
    case 2: // bytes of the upper half of the character set
        for (int i = between(1, 40); i > 0; --i) name += char(between(128, 255));
        ++stats.highBytes;
        break;
    case 3: // quotes and commas, where the file's fields begin and end
        name = std::string(std::size_t(below(3)), ' ') + "A,\"B\",C" +
               std::string(std::size_t(below(3)), ' ') + "\"";
        break;
    case 4: // a name that begins with blanks and holds a comma
        name = "   O'BRIEN, JR.";
        break;
    default:
        for (int i = between(1, 24); i > 0; --i) {
            const int pick = below(20);
            name += pick == 0   ? '"'
                    : pick == 1 ? ','
                    : pick == 2 ? char(between(128, 255))
                                : char(between(32, 126));
        }
    }
    ++stats.names;
    if (name.find('"') != std::string::npos) ++stats.withQuote;
    if (name.find(',') != std::string::npos) ++stats.withComma;

    std::deque<std::string> keys;
    for (char c : name) keys.push_back(charKey(c));
    if (chance(0.2)) {
        // Editing keys spread over the name: the editor must cope with each.
        static const std::string edits[] = {charKey(8),
                                            charKey(9),
                                            charKey(27),
                                            charKey(5),
                                            charKey(127),
                                            charKey(0),
                                            charKey(10),
                                            extendedKey(scan::left),
                                            extendedKey(scan::right),
                                            extendedKey(scan::insert),
                                            extendedKey(scan::del),
                                            extendedKey(scan::end),
                                            extendedKey(scan::ctrlEnd),
                                            extendedKey(scan::home),
                                            extendedKey(scan::f1),
                                            extendedKey(scan::up)};
        for (int i = between(1, 12); i > 0; --i) {
            const auto at = keys.begin() + below(int(keys.size()) + 1);
            keys.insert(at, edits[below(int(std::size(edits)))]);
        }
        ++stats.edited;
    }
    if (chance(0.05)) {
        keys.insert(keys.begin() + below(int(keys.size()) + 1), charKey(ctrlBreakChar));
        ++stats.broken;
    }
    keys.push_back(charKey(13));
    return keys;
}

// Notes which kind of read the game is waiting in, so that the host knows
// whether it is asking a question or editing a name.
class ReadKind : public KeySource {
  public:
    std::optional<Supplied> supply(Op op) override {
        pending = op;
        return std::nullopt;
    }
    void observe(Op, const std::string&) override {}
    Op pending = Op::poll;
};

// ---------------------------------------------------------------- the soak

struct Totals {
    std::uint64_t passes = 0; // of finished program runs
    std::uint64_t runs = 0;
    std::uint64_t games = 0;
    std::uint64_t gamesBySkill[4] = {};
    std::uint64_t passesBySkill[4] = {};
    std::uint64_t highestLevel = 0;
    std::uint64_t endByAnswer = 0, endByBreak = 0, endByLimit = 0;
    std::uint64_t keysLost = 0;
    std::uint64_t failures = 0;
    NameStats names;
};

struct SoakConfig {
    std::uint64_t passes = 1'000'000;
    std::uint64_t seed = 1;
    fs::path dataDir;
    fs::path assetsDir;
};

class Soak;

// The bot's hands on the keyboard and the clock: frame waits jump ahead as
// on the headless runner, and before each wait the bot may press keys; a key
// wait always gets one, so the game never ends for want of keys. The soak ends
// the run it is in by throwing ProgramExit once the passes are done.
class SoakHost : public HeadlessHost {
  public:
    SoakHost(Pc& pc, Soak& soak) : HeadlessHost(pc, HeadlessConfig{}), pc_(pc), soak_(soak) {}
    void attach(Game& game, ReadKind& reads);
    void waitUntil(std::uint64_t deadline, bool wakeOnKey) override;
    bool stopped() const { return stopped_; }
    std::uint64_t passesThisGame() const { return game_->passCount - gameStartPass_; }

  private:
    void press(const std::string& key);
    void pressGuided();

    Pc& pc_;
    Soak& soak_;
    Game* game_ = nullptr;
    ReadKind* reads_ = nullptr;
    std::deque<std::string> nameKeys_;
    bool wasOver_ = false;
    bool guided_ = false;
    bool stopped_ = false;
    std::uint64_t gameStartPass_ = 0;
};

class Soak {
  public:
    explicit Soak(SoakConfig config) : config_(std::move(config)), bot_(config_.seed) {}

    int run();

    Bot& bot() { return bot_; }
    Totals& totals() { return totals_; }
    bool passesDone(const Game& game) const {
        return totals_.passes + game.passCount >= config_.passes;
    }
    // A game has ended (with the next one begun, or the program run over).
    void gameEnded(const Game& game, std::uint64_t passes, bool newGameBegun);

  private:
    void playProgramRun();
    void checkScoreFile(const Game& game, const char* when);
    void fail(const std::string& what);

    SoakConfig config_;
    Bot bot_;
    Totals totals_;
    MemoryWatch memory_;
};

void SoakHost::attach(Game& game, ReadKind& reads) {
    game_ = &game;
    reads_ = &reads;
    guided_ = soak_.bot().chance(0.5);
}

void SoakHost::press(const std::string& key) {
    if (!pc_.keyboard.press(key)) ++soak_.totals().keysLost;
}

// A player who looks where he jumps: from where he stands or is about to land,
// a jump onto an unfilled block if there is one, else onto any block.
void SoakHost::pressGuided() {
    const GameState& s = game_->state;
    const int c = int(s.playerCol + s.playerStepCol);
    const int r = int(s.playerRow + s.playerStepRow);
    struct Jump {
        unsigned char scanCode;
        int dc, dr;
    };
    static const Jump jumps[] = {
        {scan::right, 1, 1}, {scan::down, -1, 1}, {scan::up, 1, -1}, {scan::left, -1, -1}};
    int best = -1, bestValue = -1;
    const int start = soak_.bot().below(4);
    for (int i = 0; i < 4; ++i) {
        const int j = (start + i) % 4;
        const int cell = game_->map.at(c + jumps[j].dc, r + jumps[j].dr);
        const int value = cell == cellUnfilled ? 2 : cell == cellFilled ? 1 : 0;
        if (value > bestValue) {
            best = j;
            bestValue = value;
        }
    }
    press(extendedKey(jumps[best].scanCode));
}

void SoakHost::waitUntil(std::uint64_t deadline, bool wakeOnKey) {
    Bot& bot = soak_.bot();
    GameState& s = game_->state;

    // The game-over flag falls back to 0 only when the replay answer starts
    // the next game.
    const bool over = s.gameOver != 0;
    if (wasOver_ && !over) {
        soak_.gameEnded(*game_, game_->passCount - gameStartPass_, true);
        gameStartPass_ = game_->passCount;
        guided_ = bot.chance(0.5);
    }
    wasOver_ = over;
    if (soak_.passesDone(*game_)) {
        stopped_ = true;
        throw ProgramExit{0};
    }

    if (deadline == noDeadline) {
        // A key wait: some time passes first (tunes play on), then a key comes.
        HeadlessHost::waitUntil(now() + std::uint64_t(bot.below(40)) * unitsPerTick, false);
        if (reads_->pending == KeySource::Op::line) {
            if (nameKeys_.empty()) nameKeys_ = bot.nameKeys(soak_.totals().names);
            // The name comes in bursts, some longer than the type-ahead holds.
            for (int n = bot.chance(0.1) ? bot.between(16, 30) : bot.between(1, 8);
                 n > 0 && !nameKeys_.empty(); --n) {
                press(nameKeys_.front());
                nameKeys_.pop_front();
            }
        } else {
            nameKeys_.clear();
            if (bot.chance(0.05))
                for (int n = bot.between(16, 30); n > 0; --n) press(bot.answerKey());
            else
                press(bot.answerKey());
        }
        if (!pc_.keyboard.hasKey()) press(charKey(13)); // a burst may have been all lost
        HeadlessHost::waitUntil(deadline, wakeOnKey);
        return;
    }

    if (bot.chance(0.005)) {
        for (int n = bot.between(16, 40); n > 0; --n) press(bot.playKey());
    } else if (guided_ && s.gameOver == 0 && bot.chance(0.5)) {
        if (bot.chance(0.9))
            pressGuided();
        else
            press(bot.playKey());
    } else if (!guided_ && bot.chance(0.3)) {
        press(bot.playKey());
    } else if (bot.chance(0.002)) {
        // Ctrl-Break: the PC silences the speaker at once.
        press(charKey(ctrlBreakChar));
        pc_.sound.stopAll();
    }
    HeadlessHost::waitUntil(deadline, wakeOnKey);
}

void Soak::fail(const std::string& what) {
    if (++totals_.failures <= 20) std::cerr << "soak: " << what << '\n';
}

// The record as the game will read it back: up to a double quote in the
// name, and no field longer than the reader keeps.
ScoreRecord expectedRecord(const GameState& s) {
    std::string name = s.highScoreName.substr(0, s.highScoreName.find('"'));
    if (name.size() > scoreFieldLimit) name.resize(scoreFieldLimit);
    return {s.highScore, name};
}

std::string describe(const ScoreRecord& r) {
    std::ostringstream out;
    out << r.score << ",\"" << r.name << "\" (" << r.name.size() << " characters)";
    return out.str();
}

void Soak::checkScoreFile(const Game& game, const char* when) {
    const fs::path file = config_.dataDir / scoreFileName;
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const ScoreRecord read = parseScoreFile(bytes);
    const ScoreRecord expected = expectedRecord(game.state);
    if (read.score != expected.score || read.name != expected.name) {
        fail("run " + std::to_string(totals_.runs) + ", game " + std::to_string(totals_.games) +
             " (" + when + "): " + scoreFileName + " reads " + describe(read) +
             " but the game holds " + describe(expected));
    }
    std::error_code ec;
    for (fs::directory_iterator it(config_.dataDir, ec), end; !ec && it != end; it.increment(ec))
        if (isTempName(it->path().filename().native()))
            fail(std::string("a temporary score file was left behind ") + when);
}

void Soak::gameEnded(const Game& game, std::uint64_t passes, bool newGameBegun) {
    ++totals_.games;
    const int skill = int(game.state.skill);
    if (skill >= 1 && skill <= 3) {
        ++totals_.gamesBySkill[skill];
        totals_.passesBySkill[skill] += passes;
    }
    checkScoreFile(game, newGameBegun ? "at the replay" : "at the end of the program");
    if (newGameBegun && !memory_.note(false, heapInUse()))
        fail("the memory in use has grown: " + std::to_string(heapInUse()) +
             " bytes at the start of game " + std::to_string(totals_.games + 1));
}

void Soak::playProgramRun() {
    // Now and then the record goes, so that new records (and names) keep coming.
    std::error_code ec;
    if (bot_.chance(0.25)) fs::remove(config_.dataDir / scoreFileName, ec);

    Pc pc;
    SoakHost host(pc, *this);
    ReadKind reads;
    pc.host = &host;
    pc.keySource = &reads;
    Game game(pc);
    game.settings.assetsDir = config_.assetsDir;
    game.settings.dataDir = config_.dataDir;
    game.settings.legacyScoreDir = config_.dataDir; // never the current directory's file
    host.attach(game, reads);

    try {
        // The start-up reads the record; a game begins with the first board.
        runGame(game);
        ++totals_.endByAnswer;
    } catch (const ProgramExit& exit) {
        const int status = exit.status;
        if (host.stopped())
            ++totals_.endByLimit;
        else if (status == breakExitStatus)
            ++totals_.endByBreak;
        else
            fail("a program run ended with status " + std::to_string(status));
    }
    ++totals_.runs;
    totals_.highestLevel = std::max(totals_.highestLevel, std::uint64_t(game.state.level));
    // A run stopped in the start-up played no game.
    if (game.passCount > 0 || game.state.gameOver != 0) {
        gameEnded(game, host.passesThisGame(), false);
    } else {
        checkScoreFile(game, "after the start-up");
    }
    totals_.passes += game.passCount;
}

int Soak::run() {
    std::error_code ec;
    fs::create_directories(config_.dataDir, ec);
    if (ec) {
        std::cerr << "soak: cannot make the data folder " << config_.dataDir << ": " << ec.message()
                  << '\n';
        return 2;
    }
    fs::remove(config_.dataDir / scoreFileName, ec);

    const std::size_t residentAtStart = residentBytes();
    std::size_t residentWarm = 0;
    const std::uint64_t warmUpPasses = config_.passes / 20;
    const auto started = std::chrono::steady_clock::now();
    while (totals_.passes < config_.passes) {
        playProgramRun();
        if (!memory_.isWarm() && totals_.passes >= warmUpPasses && totals_.runs >= 3) {
            memory_.note(true, heapInUse());
            memory_.warmedUp();
            residentWarm = residentBytes();
        } else if (!memory_.note(true, heapInUse())) {
            fail("the memory in use has grown: " + std::to_string(heapInUse()) +
                 " bytes after program run " + std::to_string(totals_.runs));
        }
        if (totals_.failures > 20) break;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const Totals& t = totals_;
    std::cout << "soak: " << t.passes << " main-loop passes in " << seconds
              << " s: " << std::uint64_t(double(t.passes) / seconds) << " passes per second\n"
              << "soak: " << t.games << " games in " << t.runs << " program runs (" << t.endByAnswer
              << " ended by N, " << t.endByBreak << " by Ctrl-C in the name, " << t.endByLimit
              << " by the pass limit); highest level " << t.highestLevel << '\n';
    const char* skillNames[] = {"", "master", "expert", "beginner"};
    std::cout << "soak: games by skill:";
    for (int k = 1; k <= 3; ++k)
        std::cout << ' ' << skillNames[k] << ' ' << t.gamesBySkill[k] << " (" << t.passesBySkill[k]
                  << " passes)";
    std::cout << "\nsoak: " << t.names.names << " new records, their names: " << t.names.long300
              << " of 300 characters, " << t.names.withQuote << " with a quote, "
              << t.names.withComma << " with a comma, " << t.names.highBytes
              << " of bytes 128-255, " << t.names.edited << " edited, " << t.names.broken
              << " broken off by Ctrl-C; " << t.keysLost << " keys lost to a full type-ahead\n";
    memory_.report(std::cout);
    std::cout << "soak: resident " << residentAtStart / 1024 << " KiB at the start, "
              << residentWarm / 1024 << " KiB after warm-up, " << residentBytes() / 1024
              << " KiB at the end\n";

    for (int k = 1; k <= 3; ++k)
        if (t.passes >= 10000 && t.gamesBySkill[k] == 0)
            fail(std::string("no game was played at skill ") + skillNames[k]);
    if (t.failures > 0) {
        std::cout << "soak: FAILED (" << t.failures << " failures)\n";
        return 1;
    }
    std::cout << "soak: passed\n";
    return 0;
}

} // namespace glyph::soak

#if !defined(GLYPH_SOAK_ASAN)
namespace {
void* countedAlloc(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    glyph::soak::bytesInUse.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
    return p;
}
void* countedAlloc(std::size_t size, std::align_val_t align) {
    const std::size_t a = std::max(std::size_t(align), sizeof(void*));
    void* p = std::aligned_alloc(a, (std::max<std::size_t>(size, 1) + a - 1) / a * a);
    if (!p) throw std::bad_alloc();
    glyph::soak::bytesInUse.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
    return p;
}
void countedFree(void* p) noexcept {
    if (!p) return;
    glyph::soak::bytesInUse.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}
} // namespace

void* operator new(std::size_t size) {
    return countedAlloc(size);
}
void* operator new[](std::size_t size) {
    return countedAlloc(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t align) {
    return countedAlloc(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return countedAlloc(size, align);
}
void operator delete(void* p) noexcept {
    countedFree(p);
}
void operator delete[](void* p) noexcept {
    countedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    countedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    countedFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    countedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    countedFree(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    countedFree(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    countedFree(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    countedFree(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    countedFree(p);
}
#endif

int main(int argc, char** argv) {
    using namespace glyph::soak;
    SoakConfig config;
    config.assetsDir = GLYPH_SOAK_ASSETS;
    CLI::App app{"Plays the game headless with random keys for a long time and checks it"};
    app.add_option("--passes", config.passes, "Main-loop passes to play")
        ->check(CLI::PositiveNumber);
    app.add_option("--seed", config.seed, "Seed of the bot's keys");
    app.add_option("--data-dir", config.dataDir,
                   "Folder for SCORE.DAT, emptied of its record first (default: a temporary one)");
    app.add_option("--assets", config.assetsDir, "Folder of the shape files")
        ->check(CLI::ExistingDirectory);
    CLI11_PARSE(app, argc, argv);

    fs::path temporary;
    if (config.dataDir.empty()) {
        std::string pattern = (fs::temp_directory_path() / "glyph-soak-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("soak: cannot make a temporary folder");
            return 2;
        }
        temporary = config.dataDir = pattern;
    }
    const int status = Soak(config).run();
    std::error_code ec;
    if (!temporary.empty()) fs::remove_all(temporary, ec);
    return status;
}
