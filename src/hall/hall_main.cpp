// SPDX-License-Identifier: MIT
// glyph-leaps-hall: the hall of fame server. It ranks only games it has
// played again itself from their recordings.
//
//   glyph-leaps-hall --listen 127.0.0.1:8080 --database hall.sqlite
//   glyph-leaps-hall remove ID --database hall.sqlite
//   glyph-leaps-hall rekey --database hall.sqlite
#include <CLI/CLI.hpp>
#include <malloc.h>
#include <netdb.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>

#include "hall/hall.h"
#include "hall/http_server.h"
#include "hall/sql.h"
#include "hall/store.h"

namespace {

namespace fs = std::filesystem;
using namespace glyph::hall;

// Reads the command line, opens the database and then does one of three things: takes out a game,
// gives stored games their identity again, or serves until a signal comes. The two subcommands
// return before any socket is opened, and removing needs no shape files. To serve, the signals are
// blocked first, then the address is tried, then the hall and the server are made, and last a
// thread waits for the signals while the main one serves. The exit status is 0 when all went well,
// 1 when the work failed and this one for wrong usage.
constexpr int usageStatus = 2;

// Judges the folder by one file in it. With the error code a folder that is missing or cannot be
// read counts as false and does not throw.
bool hasShapes(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "GSHP1.BAS", ec);
}

// Follows the link the kernel keeps to the running program, so it does not depend on how the
// program was called. When that cannot be read, the current folder is used.
fs::path programDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path(".") : exe.parent_path();
}

// The game's shape files: --assets, else beside the program (a build tree),
// else the hall's or the game's data folder of the prefix it was installed
// in, else the configured ones.
fs::path findAssets(const std::string& given) {
    // A folder that was given is taken without a look at it, and so is the last resort below; main
    // checks the result and names it in its message.
    if (!given.empty()) return given;
    // For a program in /usr/local/bin this is /usr/local/share.
    const fs::path share = programDir().parent_path() / "share";
    // The first folder with the shapes wins, so the order matters. The last entry joins two
    // literals while compiling, which needs the macro to be a string literal.
    for (const fs::path& dir : {programDir() / "assets", share / "glyph-leaps-hall",
                                share / "glyph-leaps", fs::path(GLYPH_INSTALL_DATADIR "-hall")})
        if (hasShapes(dir)) return dir;
    return fs::path(GLYPH_INSTALL_DATADIR);
}

// The host is kept without the brackets of an IPv6 address; main puts them back for its message.
struct Listen {
    std::string host;
    int port = 0;
};

bool parseListen(const std::string& text, Listen& listen) {
    // Split at the last colon, since an IPv6 host has colons of its own: "[::1]:8080" splits at
    // index 5. A colon at 0 means there is no host.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    listen.host = text.substr(0, colon);
    // The size test leaves "[]" as it is, rather than making an empty host of it.
    if (listen.host.size() > 2 && listen.host.front() == '[' && listen.host.back() == ']')
        listen.host = listen.host.substr(1, listen.host.size() - 2);
    try {
        std::size_t used = 0;
        listen.port = std::stoi(text.substr(colon + 1), &used);
        // The whole port text has to be used up: in "80x" stoi stops after 2 of 3 characters, and
        // that is refused. An empty or huge number makes stoi throw and ends in the catch.
        return used == text.size() - colon - 1 && listen.port >= 0 && listen.port <= 65535;
    } catch (const std::exception&) {
        return false;
    }
}

// Why HOST:PORT cannot be listened on ("Address already in use", "Permission
// denied"); empty when a socket of its own binds there. The server's socket
// may share a port, so this one is asked first.
std::string listenProblem(const Listen& listen) {
    addrinfo hints{};
    // Either IPv4 or IPv6 will do; the socket is then made with the family of the address found.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(listen.port);
    // getaddrinfo has its own error codes, which need gai_strerror and not strerror.
    if (const int error = getaddrinfo(listen.host.c_str(), port.c_str(), &hints, &found); error)
        return gai_strerror(error);
    std::string problem;
    const int fd = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (fd < 0) {
        problem = std::strerror(errno);
    } else {
        const int yes = 1;
        // Lets the bind succeed while old connections of an earlier run are still in TIME_WAIT. On
        // Linux a socket that is listening there still makes it fail.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0) problem = std::strerror(errno);
        // Closed again at once, so that the server can bind the address itself. The reason is
        // taken from errno before this call can change it.
        close(fd);
    }
    freeaddrinfo(found);
    return problem;
}

// The database, timed for /metrics.
class TimedDatabase : public SqlDatabase {
  public:
    explicit TimedDatabase(std::unique_ptr<SqlDatabase> database)
        : database_(std::move(database)) {}
    const SqlDialect& dialect() const override { return database_->dialect(); }
    void transaction(const std::function<void(SqlSession&)>& work) override {
        timed([&] { database_->transaction(work); });
    }
    void read(const std::function<void(SqlSession&)>& work) override {
        timed([&] { database_->read(work); });
    }
    // Passed on without the clock, so time under the migration lock is not in seconds().
    void migrationLock(const std::function<void(SqlSession&)>& work) override {
        database_->migrationLock(work);
    }
    bool shared() const override { return database_->shared(); }
    // A running total since the start, in seconds.
    double seconds() const { return double(microseconds_) / 1e6; }

  private:
    // Measures from the call to the return, so waiting inside the database counts too. Calls that
    // overlap each add their own time, and the total can grow faster than the clock.
    template <typename Work> void timed(const Work& work) {
        const auto start = std::chrono::steady_clock::now();
        // The time is added in a destructor so that it counts even when the work throws.
        struct Add {
            std::atomic<std::uint64_t>& to;
            std::chrono::steady_clock::time_point start;
            ~Add() {
                to += std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
            }
        } add{microseconds_, start};
        work();
    }
    std::unique_ptr<SqlDatabase> database_;
    // Threads may add to it at once while another reads it, hence atomic.
    std::atomic<std::uint64_t> microseconds_ = 0;
};

// As many open files as the system lets this process have: each connection is one.
void raiseOpenFiles() {
    rlimit files{};
    // Raises the soft limit to the hard one, which needs no privilege. If it fails the server goes
    // on with the limit it had.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

// Gives the status back so that main can print and leave in one statement.
int complain(const std::string& message, int status) {
    std::cerr << "glyph-leaps-hall: " << message << '\n';
    return status;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"glyph-leaps-hall: a hall of fame that ranks only the games it has played "
                 "again from their recordings",
                 "glyph-leaps-hall"};
    // The options are bound to these variables, and the help shows what they hold when the option
    // is added. Defaults therefore have to be set before the add_option calls.
    std::string listenText = "127.0.0.1:8080";
    std::string database = "hall.sqlite";
    std::string assets, webDir, scratch;
    HallConfig config;
    ServerLimits limits;
    // Held in seconds so that the option takes fractions; it is turned back into milliseconds once
    // the arguments are parsed.
    double cpuSeconds = double(config.limits.cpuTime.count()) / 1000.0;
    app.add_option("--listen", listenText, "HOST:PORT to serve on (port 0: any free one)")
        ->capture_default_str();
    app.add_option("--database", database,
                   "a SQLite file, or postgresql://... for a PostgreSQL database")
        ->capture_default_str();
    app.add_option("--assets", assets, "the folder of the game's shape files");
    app.add_option("--web-dir", webDir, "the browser page's folder, served under /play/")
        ->check(CLI::ExistingDirectory);
    app.add_option("--page", config.pageUrl, "where the browser page is, for the watch links")
        ->capture_default_str();
    app.add_option("--scratch", scratch, "the folder for the replays' SCORE.DAT (default: TMPDIR)");
    app.add_option("--workers", config.workers, "games replayed at once")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    app.add_option("--queue", config.queueLimit, "submissions waiting for a worker, at most")
        ->check(CLI::Range(0, 100000))
        ->capture_default_str();
    // From 64 bytes up to 16 << 20, which is 16,777,216.
    app.add_option("--max-bytes", config.maxRecordingBytes, "the largest recording taken")
        ->check(CLI::Range(64, 16 << 20))
        ->capture_default_str();
    app.add_option("--rate", config.submissionsPerMinute, "submissions a minute per address")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--burst", config.submissionBurst, "submissions at once per address")
        ->check(CLI::Range(1.0, 1e6))
        ->capture_default_str();
    app.add_option("--max-passes", config.limits.maxPasses, "main-loop passes a replay may take")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--max-games", config.limits.maxGames, "games one recording may hold")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    app.add_option("--cpu-seconds", cpuSeconds, "CPU time a replay may take")
        ->check(CLI::Range(0.01, 3600.0))
        ->capture_default_str();
    double addressCpu = double(config.cpuPerAddressPerMinute.count()) / 1000.0;
    app.add_option("--address-cpu", addressCpu,
                   "CPU seconds a minute the replays of one address may take")
        ->check(CLI::Range(0.01, 1e6))
        ->capture_default_str();
    app.add_option("--connections", limits.connections, "connections at once")
        ->check(CLI::Range(8, 65536))
        ->capture_default_str();
    app.add_option("--connections-per-address", limits.connectionsPerAddress,
                   "connections at once from one address (not behind a proxy)")
        ->check(CLI::Range(1, 65536))
        ->capture_default_str();
    // A plain int for the parser; later it sets both the time for the headers and the grace before
    // the body starts.
    int headerSeconds = int(limits.headerTime.count());
    app.add_option("--header-seconds", headerSeconds,
                   "a request's headers arrive within this; its body starts within it")
        ->check(CLI::Range(1, 600))
        ->capture_default_str();
    app.add_option("--body-rate", limits.bodyBytesPerSecond,
                   "bytes a second a request's body comes at, at least")
        ->check(CLI::Range(1, 1 << 30))
        ->capture_default_str();
    // The bounds are size_t because 1 << 34, or 17,179,869,184, does not fit an int.
    app.add_option("--bodies-bytes", limits.bodiesBytes,
                   "bytes of the bodies received or verified at once, at most")
        ->check(CLI::Range(std::size_t(64), std::size_t(1) << 34))
        ->capture_default_str();
    app.add_option("--threads", limits.threads, "threads serving the connections")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    app.add_flag("--behind-proxy", limits.behindProxy,
                 "take the sender's address from the reverse proxy's X-Real-IP");
    std::int64_t removeId = 0;
    // No subcommand is required; without one the program serves. --database is bound to the same
    // variable here as above, so it may stand before or after the word remove.
    CLI::App* remove = app.add_subcommand("remove", "take a game out of the hall for good");
    remove->add_option("ID", removeId, "the game's id")->required();
    remove->add_option("--database", database, "a SQLite file, or postgresql://...");
    CLI::App* rekey = app.add_subcommand(
        "rekey", "give the games an older hall kept their identity, replaying their recordings");
    rekey->add_option("--database", database, "a SQLite file, or postgresql://...");
    rekey->add_option("--assets", assets, "the folder of the game's shape files");
    app.set_version_flag("--version", std::string(GLYPH_VERSION));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version arrive here as exceptions too, and exit gives 0 for them after
        // printing. Every other code becomes usageStatus.
        const int status = app.exit(e);
        return status == 0 ? 0 : usageStatus;
    }

    // A malloc arena for each worker and two for the serving threads, rather
    // than up to eight a core: the memory a replay leaves is the next one's
    // (fewer arenas cost a quarter of the replays a second in contention).
    mallopt(M_ARENA_MAX, int(config.workers) + 2);
    std::unique_ptr<HallStore> store;
    // A plain pointer to the database that the store is about to own. The server reads the seconds
    // through it, so it is good only while store lives, which is until main ends.
    TimedDatabase* timed = nullptr;
    try {
        auto opened = std::make_unique<TimedDatabase>(openDatabase(database));
        timed = opened.get();
        store = std::make_unique<HallStore>(std::move(opened));
    } catch (const SqlError& e) {
        // An open that fails and a store that cannot be set up on the database both end here.
        return complain(e.what(), 1);
    }
    if (remove->parsed()) {
        try {
            if (!store->remove(removeId))
                return complain("no game " + std::to_string(removeId) + " in the hall", 1);
        } catch (const SqlError& e) {
            return complain(e.what(), 1);
        }
        std::cout << "game " << removeId << " removed\n";
        return 0;
    }

    config.assetsDir = findAssets(assets);
    // One check covers every way the folder was chosen, and comes before both rekey and serving,
    // as each replays games.
    if (!hasShapes(config.assetsDir))
        return complain("no shape files in " + config.assetsDir.string() + " (see --assets)", 1);
    std::error_code ec;
    config.scratchDir = scratch.empty() ? fs::temp_directory_path(ec) : fs::path(scratch);
    if (rekey->parsed()) {
        // The operator's own run: no budget but a generous one.
        VerifyLimits unbounded;
        unbounded.cpuTime = std::chrono::minutes(30);
        // 1 << 40 is about 1.1 million million passes; in practice the 30 minutes of CPU time are
        // the limit to reckon with.
        unbounded.maxPasses = std::uint64_t(1) << 40;
        try {
            // The store hands over a recording's bytes and gets back a key for each game in it, in
            // the order the replay found them. A refused recording gives an empty list.
            const HallStore::Rekeyed done =
                store->rekey([&](const std::vector<std::uint8_t>& bytes) {
                    const Verification verified =
                        verifyRecording(bytes, config.assetsDir, config.scratchDir, unbounded);
                    std::vector<std::string> keys;
                    if (verified.refusal.empty())
                        for (const VerifiedGame& game : verified.games) keys.push_back(game.key);
                    return keys;
                });
            std::cout << done.games << " games given their identity, " << done.copies
                      << " copies of earlier games taken out, " << done.unreplayed
                      << " recordings that do not replay left as they were\n";
        } catch (const SqlError& e) {
            return complain(e.what(), 1);
        }
        return 0;
    }

    Listen listen;
    // Checked only on the way to serving, so the subcommands do not mind what --listen says.
    if (!parseListen(listenText, listen))
        return complain("--listen takes HOST:PORT, not \"" + listenText + '"', usageStatus);
    // 0.5 seconds becomes 500 ms; anything finer than a millisecond is cut off. This has to come
    // before the hall is made, because it takes a copy of config.
    config.limits.cpuTime = std::chrono::milliseconds(std::int64_t(cpuSeconds * 1000));
    config.cpuPerAddressPerMinute = std::chrono::milliseconds(std::int64_t(addressCpu * 1000));
    limits.headerTime = limits.bodyGrace = std::chrono::seconds(headerSeconds);
    raiseOpenFiles();

    // SIGINT and SIGTERM end the server, SIGHUP (a service manager's
    // reload) is noted and nothing more: taken by one thread, every other
    // thread (made after this) has them blocked.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGHUP);
    // A new thread inherits this mask, so the call must stay ahead of the hall, the server and the
    // waiter. If the signals were not blocked, their default action would end the process before
    // sigwait saw them.
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    // Writing to a connection the other side has closed then fails with EPIPE instead of ending
    // the process.
    signal(SIGPIPE, SIG_IGN);

    if (const std::string problem = listenProblem(listen); !problem.empty())
        return complain("cannot listen on " + listenText + ": " + problem, 1);
    // The hall refers to the store, which is declared earlier in main and so is destroyed after
    // it.
    Hall hall(*store, config);
    HttpServer server(hall, limits, webDir, std::cout, [timed] { return timed->seconds(); });
    // The port that comes back is the one to show: with --listen HOST:0 the system picks it. A
    // negative value means the bind failed.
    const int port = server.bind(listen.host, listen.port);
    if (port < 0) return complain("cannot listen on " + listenText + ": " + server.bindError(), 1);
    std::cerr << "glyph-leaps-hall: listening on http://"
              << (listen.host.find(':') != std::string::npos ? "[" + listen.host + "]"
                                                             : listen.host)
              << ':' << port << '\n'
              << std::flush;
    std::thread waiter([&] {
        for (;;) {
            int signalNumber = 0;
            // Takes one pending signal at a time. SIGHUP goes round again, while SIGINT and
            // SIGTERM leave the loop and stop the server, which lets serve() return.
            sigwait(&endSignals, &signalNumber);
            if (signalNumber != SIGHUP) break;
            std::cerr << "glyph-leaps-hall: SIGHUP: nothing to reload; still serving\n"
                      << std::flush;
        }
        server.stop();
    });
    const bool served = server.serve();
    // The waiter would otherwise stay in sigwait for good and the join would hang. If it has
    // already left the loop the signal merely stays pending, as it is blocked there, and the
    // handle is valid until the join.
    pthread_kill(waiter.native_handle(), SIGTERM); // when serve() ended by itself
    // Has to come before main returns: the thread uses server and endSignals by reference, and
    // destroying a std::thread that was not joined calls terminate.
    waiter.join();
    return served ? 0 : 1;
}
