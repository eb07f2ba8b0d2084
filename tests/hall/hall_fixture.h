// SPDX-License-Identifier: MIT
// What the hall's tests share: recordings made by the program itself, a
// hall server started as a child process on 127.0.0.1, and a PostgreSQL
// server of the test's own in a scratch folder.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "replay/key_recording.h"

namespace glyph::hall::test {

namespace fs = std::filesystem;

inline fs::path scratch(const std::string& name) {
    const fs::path dir = fs::path(GLYPH_TEST_OUTPUT) / "hall" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A scratch folder for the test running now: ctest runs each in a process
// of its own, several at once.
inline fs::path testScratch() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
    return scratch(name);
}

inline std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline std::vector<std::uint8_t> readBytes(const fs::path& file) {
    const std::string text = readText(file);
    return {text.begin(), text.end()};
}

// A key script: the colour monitor, skill 1, the instructions, then three
// jumps up off the pyramid a game, with a block and the top block in the
// first (200 points); the record asks for a name; N ends it. Two games.
inline std::string twoGamesKeys() {
    std::string k = "0 C\n1 1\n3 Y\n5 SPACE\n6 DOWN\n";
    for (int t = 7; t <= 300; ++t) k += std::to_string(t) + " UP\n";
    k += "401 Y\n403 \"ANN\" ENTER\n";
    for (int t = 405; t <= 700; ++t) k += std::to_string(t) + " UP\n";
    return k + "800 N\n";
}

// Games one after the other for about `ticks` clock ticks: jumps this way and
// that, and Y whenever the game asks to play again.
inline std::string longKeys(int ticks, int skill = 1) {
    std::string k = "0 C\n1 " + std::to_string(skill) + "\n3 Y\n5 SPACE\n";
    static const char* const moves[] = {"DOWN", "RIGHT", "UP", "LEFT", "Y", "\"-\" ENTER"};
    for (int t = 7, i = 0; t < ticks; t += 3, ++i)
        k += std::to_string(t) + " " + moves[i % 6] + "\n";
    return k + std::to_string(ticks) + " N\n";
}

struct Recorded {
    int status = -1;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> gameOverScores; // from the trace, as the game wrote them
};

// Plays `keys` through the program headless and records it; `record` puts
// a SCORE.DAT with that record in the data folder first.
inline Recorded recordGame(const fs::path& dir, const std::string& keys,
                           std::optional<std::string> record = std::nullopt,
                           const std::string& extra = "") {
    fs::create_directories(dir / "data");
    if (record) std::ofstream(dir / "data" / "SCORE.DAT", std::ios::binary) << *record;
    std::ofstream(dir / "keys.txt") << keys;
    const std::string command =
        std::string(GLYPH_PROGRAM) + " --headless --keys " + (dir / "keys.txt").string() +
        " --record " + (dir / "game.rec").string() + " --trace " + (dir / "trace.jsonl").string() +
        " --data-dir " + (dir / "data").string() + " " + extra + " >/dev/null 2>&1";
    Recorded out;
    out.status = std::system(command.c_str());
    out.bytes = readBytes(dir / "game.rec");
    std::istringstream trace(readText(dir / "trace.jsonl"));
    for (std::string line; std::getline(trace, line);) {
        const std::size_t at = line.find("\"ev\":\"gameover\"");
        if (at == std::string::npos) continue;
        const std::size_t score = line.find("\"score\":") + 8;
        out.gameOverScores.push_back(line.substr(score, line.find('}', score) - score));
    }
    return out;
}

// Copies of a recording whose bytes differ while the games in it stay the
// same: what someone who fetched a game from the hall could send as theirs.
struct SameGameEdit {
    const char* what;
    std::vector<std::uint8_t> bytes;
};

inline std::vector<std::uint8_t> edited(const std::vector<std::uint8_t>& bytes,
                                        void (*edit)(Recording&)) {
    ParsedRecording parsed = parseRecording(bytes);
    if (!parsed.recording) return {};
    edit(*parsed.recording);
    return encodeRecording(*parsed.recording);
}

// `bytes` answers the skill question with the second key wait (as the key
// scripts here do).
inline std::vector<SameGameEdit> sameGameEdits(const std::vector<std::uint8_t>& bytes) {
    return {
        {"another program text",
         edited(bytes, [](Recording& r) { r.header.programVersion = "9.9.9-THIEF"; })},
        {"the skill given in the header",
         edited(bytes,
                [](Recording& r) {
                    int waits = 0;
                    for (auto at = r.records.begin(); at != r.records.end(); ++at)
                        if (at->op == KeyOp::wait && ++waits == 2) {
                            r.header.skillAnswer = at->key[0] - '0';
                            r.records.erase(at);
                            break;
                        }
                })},
        {"every key a tick later", edited(bytes,
                                          [](Recording& r) {
                                              for (KeyRecord& record : r.records)
                                                  if (record.op != KeyOp::poll)
                                                      record.time += unitsPerTick;
                                              for (Silence& silence : r.silences)
                                                  silence.time += unitsPerTick;
                                              if (r.end) r.end->time += unitsPerTick;
                                          })},
    };
}

// A program of the test's own, run in the background and stopped by its pid.
class Child {
  public:
    Child() = default;
    Child(const std::vector<std::string>& arguments, const fs::path& out, const fs::path& err,
          const std::optional<std::string>& user = std::nullopt) {
        std::vector<std::string> all;
        if (user) all = {"runuser", "-u", *user, "--"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        pid_ = fork();
        if (pid_ == 0) {
            std::freopen(out.c_str(), "w", stdout);
            std::freopen(err.c_str(), "w", stderr);
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }
    void signal(int number) const {
        if (pid_ > 0) kill(pid_, number);
    }
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    int stop() {
        if (pid_ <= 0) return status_;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }

  private:
    pid_t pid_ = 0;
    int status_ = -1;
};

// glyph-leaps-hall on a free port of 127.0.0.1.
class HallServer {
  public:
    HallServer(const fs::path& dir, const std::string& database,
               const std::vector<std::string>& extra = {})
        : dir_(dir) {
        fs::create_directories(dir);
        std::vector<std::string> arguments = {GLYPH_HALL_PROGRAM, "--listen",  "127.0.0.1:0",
                                              "--database",       database,    "--assets",
                                              GLYPH_TEST_ASSETS,  "--scratch", dir.string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        child_ = std::make_unique<Child>(arguments, dir / "log.txt", dir / "stderr.txt");
        const std::string mark = "listening on http://127.0.0.1:";
        for (int i = 0; i < 500 && port_ == 0; ++i) {
            const std::string err = readText(dir / "stderr.txt");
            if (const std::size_t at = err.find(mark); at != std::string::npos)
                port_ = std::atoi(err.c_str() + at + mark.size());
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    int port() const { return port_; }
    std::string log() const { return readText(dir_ / "log.txt"); }
    std::string errors() const { return readText(dir_ / "stderr.txt"); }
    int stop() { return child_->stop(); }
    void signal(int number) const { child_->signal(number); }
    bool running() const { return child_->running(); }

  private:
    fs::path dir_;
    std::unique_ptr<Child> child_;
    int port_ = 0;
};

// A PostgreSQL server of the test's own, started on a port of its own and
// stopped at the end. It refuses to run as root, so as root it runs as
// nobody, who may not reach the build tree (a clone inside a home folder or
// a mktemp -d folder, both mode 0700): its data, its socket and its logs go
// in a folder of its own under the system's temporary folder, mode 0755,
// whose logs are copied into `dir` and which is removed at the end.
class ScratchPostgres {
  public:
    explicit ScratchPostgres(const fs::path& dir, int port) : dir_(dir), port_(port) {
        fs::create_directories(dir);
        const fs::path bin = "/usr/lib/postgresql/15/bin";
        if (!fs::exists(bin / "initdb") || !fs::exists(bin / "pg_ctl")) {
            missing_ = "Debian's postgresql package is not installed";
            return;
        }
        bin_ = bin;
        // A socket's path is at most 107 bytes: the folder's name is short.
        std::string place = (fs::temp_directory_path() / "glyph-pg-XXXXXX").string();
        if (!mkdtemp(place.data())) {
            error_ = "no folder for the server under " + fs::temp_directory_path().string();
            return;
        }
        place_ = place;
        fs::permissions(place_, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
        if (geteuid() == 0) {
            if (std::system("command -v runuser >/dev/null") != 0) {
                missing_ = "runuser is missing, and PostgreSQL does not run as root";
                return;
            }
            user_ = "nobody";
            if (std::system(("chown nobody " + place_.string()).c_str()) != 0) {
                error_ = "the server's folder cannot be given to nobody";
                return;
            }
        }
        if (!run("initdb -D " + (place_ / "data").string() +
                 " -U hall --auth=trust -E UTF8 --no-locale --no-sync")) {
            error_ = "initdb failed:\n" + readText(place_ / "initdb.txt");
            return;
        }
        if (!run("pg_ctl -D " + (place_ / "data").string() + " -l " +
                 (place_ / "server.log").string() + " -w -t 30 -o \"-p " + std::to_string(port) +
                 " -k " + place_.string() + " -c listen_addresses='' -c fsync=off\" start")) {
            error_ = "pg_ctl start failed:\n" + readText(place_ / "server.log");
            return;
        }
        started_ = true;
    }
    ~ScratchPostgres() {
        if (started_) run("pg_ctl -D " + (place_ / "data").string() + " -m immediate -w stop");
        if (place_.empty()) return;
        std::error_code ignored;
        for (const char* log : {"initdb.txt", "server.log"})
            fs::copy_file(place_ / log, dir_ / log, fs::copy_options::overwrite_existing, ignored);
        fs::remove_all(place_, ignored);
    }
    ScratchPostgres(const ScratchPostgres&) = delete;
    ScratchPostgres& operator=(const ScratchPostgres&) = delete;

    // Why the server cannot be had here at all: a tool that is not
    // installed. Empty where it can, even if it then failed to start.
    const std::string& missing() const { return missing_; }
    // Why a server that could be had did not start; empty once it runs.
    const std::string& error() const { return error_; }
    bool ready() const { return started_; }
    // A new empty database of this server; its URL, empty when it failed.
    std::string newDatabase(const std::string& name) {
        if (!started_ || !run("createdb -h " + place_.string() + " -p " + std::to_string(port_) +
                                  " -U hall " + name,
                              fs::path("/usr/bin")))
            return {};
        return url(name);
    }
    std::string url(const std::string& name) const {
        return "postgresql:///" + name + "?host=" + place_.string() +
               "&port=" + std::to_string(port_) + "&user=hall";
    }

  private:
    bool run(const std::string& command, std::optional<fs::path> bin = std::nullopt) {
        const std::string as = user_.empty() ? "" : "runuser -u " + user_ + " -- ";
        const std::string line = "cd / && " + as + (bin ? *bin : bin_).string() + "/" + command +
                                 " >>" + (place_ / "initdb.txt").string() + " 2>&1";
        return std::system(line.c_str()) == 0;
    }

    fs::path dir_;
    fs::path place_;
    fs::path bin_;
    int port_;
    std::string user_;
    std::string missing_;
    std::string error_;
    bool started_ = false;
};

} // namespace glyph::hall::test
