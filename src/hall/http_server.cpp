// SPDX-License-Identifier: MIT
#include "hall/http_server.h"

#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "hall/names.h"

namespace glyph::hall {

namespace {

using Clock = std::chrono::steady_clock;

// A log line shows this much of a request's target at most.
constexpr std::size_t maxLoggedTarget = 300;
// How often the deadlines are looked at.
constexpr std::chrono::milliseconds sweepEvery{250};
// The kernel lowers this to its own limit (net.core.somaxconn on Linux) without an error.
constexpr int listenBacklog = 511;

// Where a connection is: each stage has its own deadline but `verifying`.
enum class Stage { headers, body, verifying, answering, idle };

// One TCP connection, from MHD's start notice to its close notice.
struct Connection {
    // MHD owns the descriptor and closes it; the sweep only shuts it down.
    int fd = -1;
    std::string peer;
    Stage stage = Stage::headers;
    // When the present stage began. Written together with the stage, since a deadline is the age
    // of the stage, not of the connection.
    Clock::time_point since;
    // Counts the bytes of the present request only; completed() sets it back to 0 for the next one
    // on the same connection.
    std::size_t received = 0; // of the body
    bool cut = false;         // its deadline passed: shut down
};

// One request on a connection.
struct Exchange {
    // Both pointers are null until the first call of access(). A request that ends before that
    // call reaches completed() with no connection to update.
    MHD_Connection* mhd = nullptr;
    Connection* connection = nullptr;
    std::string target; // as sent, the query too
    std::string method;
    std::string address; // the sender's, the proxy's X-Real-IP behind one
    // Taken when the request line has been read, so the logged time includes the upload and the
    // wait for the verification.
    Clock::time_point start = Clock::now();
    // Set by the first call of access(), which comes after the headers and before the body; it
    // separates that call from the later ones for the same request.
    bool started = false;
    bool tooLarge = false;
    // True from the moment a POST to /api/games is accepted for reading until its answer is sent;
    // it chooses the branch that the later calls of access() take.
    bool submitting = false;
    std::string body;
    // Includes the bytes that were dropped, so it can be larger than the body kept.
    std::size_t bodyBytes = 0;
    // What this exchange has added to bodiesHeld. completed() gives back exactly this amount, so
    // every addition has to go through hold().
    std::size_t held = 0; // of the bodies' budget
    std::size_t sent = 0;
    // 0 means that no answer was queued: route() is then still to be called, and completed()
    // writes no log line.
    int status = 0;
    std::mutex lock; // the answer, made on another thread
    std::optional<Answer> answer;
};

// The address in digits, without a port. NI_NUMERICHOST keeps getnameinfo from asking a name
// server, which would hold up the thread that accepts the connection. A null address or a failed
// conversion gives "-".
std::string peerText(const sockaddr* address) {
    if (address == nullptr) return "-";
    char host[NI_MAXHOST] = "";
    const socklen_t size =
        address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (getnameinfo(address, size, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return "-";
    return host;
}

// Null when the request has no such header. The text belongs to MHD and lasts no longer than the
// request, so it is copied where it has to be kept.
const char* header(MHD_Connection* connection, const char* name) {
    return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
}

// A string_view made from a null pointer is undefined behaviour, so a missing header becomes an
// empty view; callers cannot tell it from a header sent empty.
std::string_view headerText(MHD_Connection* connection, const char* name) {
    const char* value = header(connection, name);
    return value != nullptr ? value : "";
}

const char* contentTypeOf(const std::filesystem::path& file) {
    static const std::map<std::string, const char*> types = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
        {".webmanifest", "application/manifest+json"},
    };
    // Only the last extension counts and its case matters: app.min.js is looked up as .js, while
    // PAGE.HTML is not in the table and goes out as application/octet-stream.
    const auto found = types.find(file.extension().string());
    return found != types.end() ? found->second : "application/octet-stream";
}

// Given in two cases: the budget for bodies has no room for a declared size, or as many
// submissions as submitLimit are already taken.
Answer busyRefusal() {
    return refusal(503, "the hall is busy verifying games; try later");
}

Answer tooLargeRefusal(std::size_t cap) {
    return refusal(413, "too large: a recording is " + std::to_string(cap) + " bytes at most");
}

// Requests by their answer's status, and the like, as /metrics tells them.
struct Counters {
    std::mutex lock;
    std::map<int, std::uint64_t> byStatus;
    std::uint64_t cut = 0; // connections shut past a deadline
};

} // namespace

// State shared by three kinds of threads: MHD's own, which run access() and the notices; the
// submission threads; and the sweeper. Where locks nest, the order is stopLock, connectionsLock,
// counters.lock in the sweep, and an exchange's lock before connectionsLock in access(). Code that
// takes them the other way round can deadlock.
struct HttpServer::Impl {
    Impl(Hall& served, const ServerLimits& given, std::filesystem::path web, std::ostream& out,
         std::function<double()> database)
        : hall(served), limits(given), webDir(std::move(web)), log(out),
          databaseSeconds(std::move(database)) {}

    // A reference, so the hall has to outlive the server; the same holds for the log stream.
    Hall& hall;
    ServerLimits limits;
    std::filesystem::path webDir;
    std::ostream& log;
    // May be empty; metrics() then leaves the database figure out.
    std::function<double()> databaseSeconds;
    std::mutex logLock;
    Clock::time_point lastServerLine;
    // Messages dropped since lastServerLine. Both fields are guarded by logLock, like the stream
    // itself.
    std::uint64_t serverLinesSkipped = 0;
    // The reason of the last failure in bind(); a later address that succeeds does not clear it.
    std::string bindError;
    // -1 while nothing is bound, which makes serve() return false at once.
    int listenFd = -1;
    MHD_Daemon* daemon = nullptr;
    // Mutable because metrics() is const and still has to take the lock inside.
    mutable Counters counters;
    // The bytes of bodies held at once, declared or received: their memory's bound.
    std::atomic<std::size_t> bodiesHeld = 0;

    // Counts `bytes` more of the exchange's body against the budget; false
    // (nothing counted) past it.
    bool hold(Exchange& exchange, std::size_t bytes) {
        // A failed exchange loads the current total into `now`, so the limit is tested again
        // before each try and threads that add at once cannot pass it together. With a limit of
        // 100 and 90 held, two calls for 10 give one true and one false.
        std::size_t now = bodiesHeld.load();
        do {
            if (now + bytes > limits.bodiesBytes) return false;
        } while (!bodiesHeld.compare_exchange_weak(now, now + bytes));
        exchange.held += bytes;
        return true;
    }

    // The connections, for the deadlines: a connection leaves the set (on
    // MHD's close notice) before its socket is closed, so that a socket
    // shut from the sweep is always the connection's own.
    std::mutex connectionsLock;
    std::unordered_set<Connection*> connections;

    // Submissions wait for their verification on these threads, their
    // connections suspended meanwhile; a fixed number, more get 503.
    std::mutex submitLock;
    // Waited on for two things: a submission to take, in submitWork(), and the count falling to 0,
    // in serve().
    std::condition_variable submitReady;
    std::deque<Exchange*> submissions;
    // Falls only after the answer is stored and the connection resumed, so it is often larger than
    // the length of the queue.
    std::size_t submitting = 0; // taken by a thread or waiting for one
    // Also the number of threads serve() starts, so a submission that is accepted never waits
    // behind more work than there are threads.
    std::size_t submitLimit = 0;
    std::vector<std::thread> submitThreads;

    std::mutex stopLock;
    std::condition_variable stopped;
    // Guarded by stopLock. It wakes serve() and ends the sweep; the submission threads go by
    // `ending`, which serve() sets later.
    bool stopping = false;
    std::atomic<bool> ending = false;

    // Stage and time change under one lock, or the sweep could measure a new stage from the start
    // of the old one. The exchange must already have its connection, which the first call of
    // access() gives it.
    void toStage(Exchange& exchange, Stage stage) {
        const std::lock_guard hold(connectionsLock);
        exchange.connection->stage = stage;
        exchange.connection->since = Clock::now();
    }

    // The sweep: a connection past its stage's deadline is shut down, and
    // MHD closes it as a connection its peer dropped.
    void sweep() {
        std::unique_lock hold(stopLock);
        while (!stopping) {
            // The wait lets go of stopLock, so stop() can get in. It has no condition: waking
            // early only means one more look at the deadlines, and the loop tests `stopping`
            // again.
            stopped.wait_for(hold, sweepEvery);
            const Clock::time_point now = Clock::now();
            const std::lock_guard holdConnections(connectionsLock);
            for (Connection* connection : connections) {
                // A connection that was cut stays in the set until MHD's close notice; without
                // this test each pass until then would count it again.
                if (connection->cut) continue;
                const auto in = now - connection->since;
                bool late = false;
                switch (connection->stage) {
                case Stage::headers:
                    late = in > limits.headerTime;
                    break;
                case Stage::idle:
                    // Nothing marks the arrival of the next request's first byte, so this stage
                    // covers both the quiet time and the reading of the next headers. With 30 s of
                    // keep-alive and 10 s for headers, the cut comes after 40 s.
                    late = in > limits.keepAlive + limits.headerTime;
                    break;
                case Stage::body: {
                    // Time past the grace; the average rate is asked for over this part only. With
                    // a grace of 5 s and 1000 bytes a second, a body 8 s old must have brought
                    // 3000 bytes: 2900 is late, 3000 is not.
                    const double seconds =
                        std::chrono::duration<double>(in - limits.bodyGrace).count();
                    late = seconds > 0 && double(connection->received) <
                                              seconds * double(limits.bodyBytesPerSecond);
                    break;
                }
                case Stage::answering:
                    late = in > limits.answerTime;
                    break;
                // The wait here is for the hall's own work, not for the peer, so no time limit
                // applies.
                case Stage::verifying:
                    break;
                }
                if (!late) continue;
                connection->cut = true;
                // Shutting down leaves the descriptor open, so its number cannot go to another
                // connection before MHD has noticed the end and closed it.
                shutdown(connection->fd, SHUT_RDWR);
                const std::lock_guard holdCounters(counters.lock);
                ++counters.cut;
            }
        }
    }

    // The loop of one submission thread: take an exchange, let the hall judge it, store the
    // answer, and resume the connection so that access() is called again and sends it. Nothing is
    // sent from here.
    void submitWork() {
        for (;;) {
            Exchange* exchange = nullptr;
            {
                std::unique_lock hold(submitLock);
                submitReady.wait(hold, [this] { return ending || !submissions.empty(); });
                // Reached with an empty queue only when `ending` is set. A queue that still holds
                // work is emptied first, so no suspended connection is left behind.
                if (submissions.empty()) return;
                exchange = submissions.front();
                submissions.pop_front();
            }
            Answer answer;
            try {
                answer = submit(*exchange);
            } catch (const std::exception&) {
                // An exception leaving a thread's function would end the whole process. Turned
                // into a 500, it still gives the connection an answer to be resumed with.
                answer = refusal(500, "the hall could not answer");
            }
            {
                const std::lock_guard hold(exchange->lock);
                exchange->answer = std::move(answer);
            }
            // From here on MHD may send the answer and completed() may delete the exchange, so it
            // must not be touched below this line.
            MHD_resume_connection(exchange->mhd);
            const std::lock_guard hold(submitLock);
            // Counted down after the resume: serve() waits for 0 before it stops the daemon, and
            // MHD wants no suspended connection left at that point.
            --submitting;
            submitReady.notify_all();
        }
    }

    // The hall gets a view of the body, not a copy, so the body must stay unchanged until this
    // returns. The Authorization header is read from the MHD connection, which must still be alive
    // too.
    Answer submit(Exchange& exchange) {
        return hall.submitAt(exchange.target,
                             std::span(reinterpret_cast<const std::uint8_t*>(exchange.body.data()),
                                       exchange.body.size()),
                             exchange.address,
                             headerText(exchange.mhd, MHD_HTTP_HEADER_AUTHORIZATION));
    }

    // Hands a whole submission to a thread; false when every thread is taken.
    bool queueSubmission(Exchange& exchange) {
        const std::lock_guard hold(submitLock);
        // Tested under submitLock, the lock serve() holds when it sets `ending`, so nothing can
        // join the queue once the threads have been told to finish.
        if (ending || submitting >= submitLimit) return false;
        ++submitting;
        submissions.push_back(&exchange);
        // Waking one waiter is enough: serve() waits on the same condition only after `ending` is
        // set, and then this line is not reached.
        submitReady.notify_one();
        return true;
    }

    // The one way out for answers held in memory. `close` is for answers after which the
    // connection is not to be kept, such as one queued while the body is still unread.
    MHD_Result send(Exchange& exchange, const Answer& answer, bool close = false) {
        // Copied, because the answer is often a temporary that is gone before MHD has written it
        // to the socket.
        MHD_Response* response = MHD_create_response_from_buffer(
            answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
        if (response == nullptr) return MHD_NO;
        for (const auto& [name, value] : answer.headers)
            MHD_add_response_header(response, name.c_str(), value.c_str());
        decorate(response, answer.contentType.c_str());
        if (close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        // A status other than 0 also tells access() that the request is answered, and completed()
        // that there is a line to log.
        exchange.status = answer.status;
        exchange.sent = answer.body.size();
        // The answer's deadline starts here and covers the whole transfer, not each piece of it.
        toStage(exchange, Stage::answering);
        const MHD_Result queued =
            MHD_queue_response(exchange.mhd, unsigned(answer.status), response);
        // Drops this function's reference only; a queued response has one of MHD's own and lives
        // until it is sent.
        MHD_destroy_response(response);
        return queued;
    }

    // The headers common to both ways of answering, send() and sendFile().
    static void decorate(MHD_Response* response, const char* contentType) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType);
        MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
        // The browser page may be served from elsewhere: it reads recordings and
        // sends games from there (no cookies, no accounts: nothing to protect).
        MHD_add_response_header(response, "Access-Control-Allow-Origin", "*");
        // A script from another origin can read only a few standard headers; any further one has
        // to be named here.
        MHD_add_response_header(response, "Access-Control-Expose-Headers", "X-Glyph-Start-Record");
    }

    // GET /play/...: a file of the browser page's folder, nothing outside it.
    MHD_Result sendFile(Exchange& exchange, const std::string& path) {
        // The prefix is cut off without a test, so the caller must have checked that the path
        // begins with /play/.
        std::string relative = path.substr(std::strlen("/play/"));
        if (relative.empty()) relative = "index.html";
        const std::filesystem::path file = webDir / relative;
        bool inside = relative.find('\0') == std::string::npos;
        for (const auto& part : std::filesystem::path(relative))
            if (part == ".." || part.string().starts_with(".")) inside = false;
        const int fd = inside ? open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) : -1;
        struct stat status {};
        // The size and the kind are asked of the open descriptor, not of the name, so they belong
        // to the very file that is sent. A directory can be opened for reading as well, hence the
        // test for a regular file.
        if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            if (fd >= 0) close(fd);
            return send(exchange, refusal(404, "nothing here"));
        }
        // On success the response owns the descriptor and closes it when it is destroyed, so it is
        // closed by hand only when this fails.
        MHD_Response* response = MHD_create_response_from_fd(std::size_t(status.st_size), fd);
        if (response == nullptr) {
            close(fd);
            return MHD_NO;
        }
        decorate(response, contentTypeOf(file));
        exchange.status = 200;
        exchange.sent = std::size_t(status.st_size);
        toStage(exchange, Stage::answering);
        const MHD_Result queued = MHD_queue_response(exchange.mhd, 200, response);
        MHD_destroy_response(response);
        return queued;
    }

    Answer metrics() const;
    MHD_Result route(Exchange& exchange, const std::string& path);
    MHD_Result access(MHD_Connection* mhd, const char* url, const char* method, const char* upload,
                      std::size_t* uploadSize, void** context);
    void completed(Exchange* exchange);
};

// Built anew for each request from the counters, the worker pool, the daemon and the kernel. Each
// figure is read at its own moment, so they need not agree exactly with each other.
Answer HttpServer::Impl::metrics() const {
    const WorkerPool& pool = hall.workers();
    std::string text;
    // Writes one metric: its help line, its type line, then the samples, which must already end in
    // a line break.
    const auto add = [&text](const char* name, const char* type, const char* help,
                             const std::string& samples) {
        text += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type +
                "\n" + samples;
    };
    std::string statuses;
    std::uint64_t cut = 0;
    {
        // Held only while the counters are copied into text, so that a slow source further down
        // does not hold up completed().
        const std::lock_guard hold(counters.lock);
        for (const auto& [status, count] : counters.byStatus)
            statuses += "glyph_hall_requests_total{status=\"" + std::to_string(status) + "\"} " +
                        std::to_string(count) + "\n";
        cut = counters.cut;
    }
    add("glyph_hall_requests_total", "counter", "Requests answered, by status.", statuses);
    add("glyph_hall_connections_cut_total", "counter",
        "Connections shut down past a deadline (headers, body rate, answer).",
        "glyph_hall_connections_cut_total " + std::to_string(cut) + "\n");
    const MHD_DaemonInfo* info =
        daemon != nullptr ? MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_CURRENT_CONNECTIONS)
                          : nullptr;
    add("glyph_hall_connections", "gauge", "Connections open.",
        "glyph_hall_connections " + std::to_string(info != nullptr ? info->num_connections : 0) +
            "\n");
    add("glyph_hall_verifications_total", "counter", "Recordings replayed.",
        "glyph_hall_verifications_total " + std::to_string(pool.jobsDone()) + "\n");
    add("glyph_hall_verification_cpu_seconds_total", "counter", "CPU time of the replays.",
        "glyph_hall_verification_cpu_seconds_total " + std::to_string(pool.cpuSeconds()) + "\n");
    add("glyph_hall_verification_queue_length", "gauge", "Recordings waiting for a worker.",
        "glyph_hall_verification_queue_length " + std::to_string(pool.waiting()) + "\n");
    add("glyph_hall_verifications_running", "gauge", "Recordings being replayed.",
        "glyph_hall_verifications_running " + std::to_string(pool.running()) + "\n");
    if (databaseSeconds)
        add("glyph_hall_database_seconds_total", "counter", "Time spent in the database.",
            "glyph_hall_database_seconds_total " + std::to_string(databaseSeconds()) + "\n");
    // The second number in statm is the resident size in pages, and reading twice into the same
    // variable keeps just that one. "5000 1200 ..." leaves 1200, which with pages of 4096 bytes
    // makes 4915200 bytes. If the file cannot be read, the metric is left out.
    long pages = 0;
    if (std::ifstream statm("/proc/self/statm"); statm >> pages >> pages)
        add("process_resident_memory_bytes", "gauge", "Resident memory.",
            "process_resident_memory_bytes " + std::to_string(pages * sysconf(_SC_PAGESIZE)) +
                "\n");
    Answer answer;
    answer.contentType = "text/plain; version=0.0.4; charset=utf-8";
    answer.body = std::move(text);
    return answer;
}

// For all requests but submissions. `path` comes without the query; where the query matters,
// exchange.target is handed on instead.
MHD_Result HttpServer::Impl::route(Exchange& exchange, const std::string& path) {
    // HEAD takes the same way as GET, and MHD leaves the body out when it sends.
    const bool get = exchange.method == "GET" || exchange.method == "HEAD";
    if (exchange.method == "OPTIONS") {
        Answer answer;
        answer.status = 204;
        answer.contentType = "text/plain";
        answer.headers["Access-Control-Allow-Methods"] = "GET, POST";
        // A wildcard does not cover Authorization, which carries a name's claim.
        answer.headers["Access-Control-Allow-Headers"] = "Authorization, Content-Type";
        // In seconds: a browser may reuse this permission for a day, though many keep it for less.
        answer.headers["Access-Control-Max-Age"] = "86400";
        return send(exchange, answer);
    }
    if (!get) return send(exchange, refusal(405, "not a method of this address"));
    if (path == "/") return send(exchange, hall.page());
    if (path == "/healthz") {
        // Alive and reading its database.
        const bool answers = hall.scores("1", "1").status == 200;
        Answer answer;
        answer.status = answers ? 200 : 503;
        answer.contentType = "text/plain; charset=utf-8";
        answer.body = answers ? "ok\n" : "the database does not answer\n";
        return send(exchange, answer);
    }
    if (path == "/metrics") return send(exchange, metrics());
    if (path == "/api/scores") return send(exchange, hall.scoresAt(exchange.target));
    if (path.starts_with("/api/games/")) {
        // For /api/games/42/recording this is first "42/recording"; the ending sets `recording`
        // and is cut off, which leaves "42". The view points into `path` and is valid only as long
        // as that string.
        std::string_view id = std::string_view(path).substr(std::strlen("/api/games/"));
        const bool recording = id.ends_with("/recording");
        if (recording) id.remove_suffix(std::strlen("/recording"));
        // Digits only and 18 at most: the largest, 999999999999999999, still fits a signed 64-bit
        // integer, which 19 digits need not.
        const bool number = !id.empty() && id.size() <= 18 &&
                            id.find_first_not_of("0123456789") == std::string_view::npos;
        if (!number) return send(exchange, refusal(404, "nothing here"));
        return send(exchange, recording ? hall.recording(id) : hall.game(id));
    }
    if (!webDir.empty() && path.starts_with("/play/")) return sendFile(exchange, path);
    if (!webDir.empty() && path == "/play") {
        Answer answer = refusal(301, "the page is at /play/");
        // Relative links in the page are resolved against its address, so it has to be opened with
        // the final slash.
        answer.headers["Location"] = "/play/";
        return send(exchange, answer);
    }
    return send(exchange, refusal(404, "nothing here"));
}

// MHD calls this several times for one request: once after the headers, once for each piece of the
// body, once with a size of 0 at the end, and again after a resume. The flags in the exchange tell
// which call it is. Returning MHD_NO closes the connection.
MHD_Result HttpServer::Impl::access(MHD_Connection* mhd, const char* url, const char* method,
                                    const char* upload, std::size_t* uploadSize, void** context) {
    auto* exchange = static_cast<Exchange*>(*context);
    if (exchange == nullptr) return MHD_NO; // made by the URI notice, always
    if (!exchange->started) {
        exchange->started = true;
        exchange->mhd = mhd;
        exchange->method = method;
        const MHD_ConnectionInfo* socket =
            MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        // The pointer that the start notice in serve() stored; it stays valid until the close
        // notice, which comes after the request's completion.
        exchange->connection = static_cast<Connection*>(socket->socket_context);
        exchange->address = exchange->connection->peer;
        if (limits.behindProxy)
            if (const char* real = header(mhd, "X-Real-IP"); real != nullptr && *real != '\0')
                exchange->address = real;
        // An answer queued now, before the body, closes the connection:
        // only for a body refused unread. The others come at the next call.
        if (std::string_view(url) != "/api/games" || exchange->method != "POST") return MHD_YES;
        // Bytes only: a form's body would be taken apart into fields.
        if (const char* type = header(mhd, MHD_HTTP_HEADER_CONTENT_TYPE);
            type != nullptr && *type != '\0' &&
            !std::string_view(type).starts_with("application/octet-stream"))
            return send(*exchange, refusal(415, "a recording is sent as application/octet-stream"),
                        true);
        // A declared size over the cap is refused before a byte of it is read.
        const std::size_t cap = hall.config().maxRecordingBytes;
        if (const char* length = header(mhd, MHD_HTTP_HEADER_CONTENT_LENGTH); length != nullptr) {
            char* end = nullptr;
            // strtoull reports a number too large for its type only through errno and never clears
            // it, so an old error would otherwise look like a new one.
            errno = 0;
            const unsigned long long declared = std::strtoull(length, &end, 10);
            if (errno != 0 || declared > cap) return send(*exchange, tooLargeRefusal(cap), true);
            // The whole declared size is counted at once, so a body let in here does not run out
            // of budget halfway.
            if (!hold(*exchange, std::size_t(declared)))
                return send(*exchange, busyRefusal(), true);
            // A declared size is only a promise, so 64 KiB at most are set aside for it; the
            // string grows further as bytes really come.
            exchange->body.reserve(std::min<std::size_t>(std::size_t(declared), 64 * 1024));
        }
        exchange->submitting = true;
        // From here the body's rate is watched instead of the headers' deadline.
        toStage(*exchange, Stage::body);
        return MHD_YES;
    }
    if (!exchange->submitting) {
        if (*uploadSize != 0) { // the body of a request that has none: dropped
            *uploadSize = 0;
            return MHD_YES;
        }
        if (exchange->status != 0) return MHD_YES; // answered already
        // The preflight of a page of another origin asks before its POST.
        if (std::string_view(url) == "/api/games" && exchange->method != "OPTIONS")
            return send(*exchange, refusal(405, "a game is sent with POST"));
        return route(*exchange, url);
    }
    if (*uploadSize != 0) {
        // Dropped bytes count too: they decide when an endless body is cut, and the log shows
        // them.
        exchange->bodyBytes += *uploadSize;
        if (exchange->tooLarge ||
            exchange->body.size() + *uploadSize > hall.config().maxRecordingBytes) {
            exchange->tooLarge = true;
            // clear() would keep the memory; swapping with an empty string gives it back. The
            // share of the budget stays counted until completed().
            std::string().swap(exchange->body);
        } else {
            // A body without a declared size is counted as it comes.
            if (exchange->body.size() + *uploadSize > exchange->held &&
                !hold(*exchange, exchange->body.size() + *uploadSize - exchange->held))
                return MHD_NO;
            // By now the budget covers this piece. With 1000 bytes held, 900 kept and a piece of
            // 300, the step above has counted 200 more.
            exchange->body.append(upload, *uploadSize);
        }
        {
            // The sweep reads this number from its own thread to judge the rate.
            const std::lock_guard hold(connectionsLock);
            exchange->connection->received = exchange->bodyBytes;
        }
        *uploadSize = 0;
        // A body without a declared size, or more than it said: the rest is
        // dropped and the answer (413) comes at its end; a body that goes on
        // far past the cap is cut.
        return exchange->bodyBytes > 4 * hall.config().maxRecordingBytes ? MHD_NO : MHD_YES;
    }
    if (exchange->tooLarge) {
        // Later calls then take the branch for answered requests, not the one that starts a
        // verification.
        exchange->submitting = false;
        return send(*exchange, tooLargeRefusal(hall.config().maxRecordingBytes), true);
    }
    // The whole body is here: the verification's answer, or its start.
    {
        // An answer is found here only on the call that follows the resume; on the first call
        // after the body there is none, and the submission is queued below.
        const std::lock_guard hold(exchange->lock);
        if (exchange->answer) {
            exchange->submitting = false;
            const Answer answer = std::move(*exchange->answer);
            exchange->answer.reset();
            return send(*exchange, answer);
        }
    }
    // No waiting for a free thread: this runs on one of MHD's threads, which has other connections
    // to serve.
    if (!queueSubmission(*exchange)) {
        exchange->submitting = false;
        return send(*exchange, busyRefusal());
    }
    toStage(*exchange, Stage::verifying);
    MHD_suspend_connection(mhd);
    return MHD_YES;
}

// One line a request, the body (a recording) never.
void HttpServer::Impl::completed(Exchange* exchange) {
    // MHD's last word on a request, however it ended. It logs, gives back the budget, makes the
    // connection idle and frees the exchange.
    if (exchange == nullptr) return;
    // A request that broke off before an answer was queued is neither logged nor counted by
    // status.
    if (exchange->started && exchange->status != 0) {
        // Whole microseconds, written below as milliseconds: 1234 becomes 1.234000 ms.
        const auto took =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - exchange->start);
        std::string target = exchange->target;
        if (target.size() > maxLoggedTarget) target.resize(maxLoggedTarget);
        const std::string line =
            utcNow() + " " + logSafe(exchange->address) + " " + logSafe(exchange->method) + " \"" +
            logSafe(target) + "\" " + std::to_string(exchange->status) + " in " +
            std::to_string(exchange->bodyBytes) + " out " + std::to_string(exchange->sent) + " " +
            std::to_string(double(took.count()) / 1000.0) + " ms\n";
        {
            const std::lock_guard hold(counters.lock);
            ++counters.byStatus[exchange->status];
        }
        const std::lock_guard hold(logLock);
        log << line << std::flush;
    }
    // Done for every exchange, answered or not; a share not given back would shrink the budget for
    // as long as the server runs.
    bodiesHeld -= exchange->held;
    if (exchange->connection != nullptr) {
        const std::lock_guard hold(connectionsLock);
        // The connection outlives the request when it is kept open, so it goes back to waiting for
        // the next one.
        exchange->connection->stage = Stage::idle;
        exchange->connection->since = Clock::now();
        exchange->connection->received = 0;
    }
    delete exchange;
}

HttpServer::HttpServer(Hall& hall, const ServerLimits& limits, const std::filesystem::path& webDir,
                       std::ostream& log, std::function<double()> databaseSeconds)
    : impl_(std::make_unique<Impl>(hall, limits, webDir, log, std::move(databaseSeconds))) {
    // Every submission that can be in the hall's queue or with its workers
    // has a thread to wait on, and a few more take the quick answers (an
    // earlier game, a refusal).
    impl_->submitLimit = hall.config().workers + hall.config().queueLimit + 8;
    // With 4 workers and a queue of 16 the sum is 28 threads. Large settings stop at 512, and
    // submissions beyond that number get a 503.
    impl_->submitLimit = std::min<std::size_t>(impl_->submitLimit, 512);
}

HttpServer::~HttpServer() {
    // stop() only asks. serve() must have returned in its own thread before the server is
    // destroyed, since it works on the same Impl to its end.
    stop();
    // For a socket that was bound but never served; serve() closes its own and sets the field back
    // to -1.
    if (impl_->listenFd >= 0 && impl_->daemon == nullptr) close(impl_->listenFd);
}

const std::string& HttpServer::bindError() const {
    return impl_->bindError;
}

// Returns the port really bound, or -1 with the reason in bindError(). Port 0 lets the kernel
// choose one, and the result tells which. It must come before serve().
int HttpServer::bind(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int error = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); error != 0) {
        impl_->bindError = gai_strerror(error);
        return -1;
    }
    int fd = -1;
    // The first address that can be bound and listened on wins, so a host name with several
    // addresses is served on one of them only.
    for (addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
        fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) {
            impl_->bindError = std::strerror(errno);
            continue;
        }
        const int on = 1;
        // Lets a restarted server bind again while connections of the one before are still in
        // TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, at->ai_addr, at->ai_addrlen) != 0 || listen(fd, listenBacklog) != 0) {
            // Read before close(), which may change errno.
            impl_->bindError = std::strerror(errno);
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) return -1;
    // Large enough for either family; the family found in it then decides which structure the port
    // is read from. The port is in network byte order, hence ntohs.
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    impl_->listenFd = fd;
    return bound.ss_family == AF_INET6
               ? ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port)
               : ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
}

// Blocks until stop() is called, then ends things in a fixed order: accepting, submissions, their
// threads, the sweep, the daemon. False means that it never served.
bool HttpServer::serve() {
    Impl& impl = *impl_;
    if (impl.listenFd < 0) return false;
    // Called twice for each connection, at its start and at its close. The lambdas here capture
    // nothing, as MHD takes plain function pointers; each gets the Impl through its first
    // argument.
    const auto started = [](void* self, MHD_Connection* mhd, void** context,
                            MHD_ConnectionNotificationCode code) {
        auto* server = static_cast<Impl*>(self);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* connection = new Connection;
            const MHD_ConnectionInfo* fd =
                MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CONNECTION_FD);
            const MHD_ConnectionInfo* peer =
                MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            connection->fd = fd->connect_fd;
            connection->peer = peerText(peer != nullptr ? peer->client_addr : nullptr);
            connection->since = Clock::now();
            // An answer goes out as it is made, not after the peer's
            // acknowledgement of the one before (40 ms on a kept connection).
            const int on = 1;
            setsockopt(connection->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            *context = connection;
            const std::lock_guard hold(server->connectionsLock);
            // Added last, when every field is set, because the sweep may look at it as soon as the
            // lock is free.
            server->connections.insert(connection);
            return;
        }
        auto* connection = static_cast<Connection*>(*context);
        {
            const std::lock_guard hold(server->connectionsLock);
            // Removed before it is deleted, so the sweep cannot meet a pointer to freed memory.
            server->connections.erase(connection);
        }
        delete connection;
        *context = nullptr;
    };
    // Runs before the headers are read. The pointer returned becomes the context that access() and
    // the completion notice receive, and the latter deletes it.
    const auto uriNotice = [](void*, const char* uri, MHD_Connection*) -> void* {
        auto* exchange = new Exchange;
        exchange->target = uri != nullptr ? uri : "";
        return exchange;
    };
    const auto access = [](void* self, MHD_Connection* mhd, const char* url, const char* method,
                           const char*, const char* upload, std::size_t* uploadSize,
                           void** context) {
        return static_cast<Impl*>(self)->access(mhd, url, method, upload, uploadSize, context);
    };
    const auto completed = [](void* self, MHD_Connection*, void** context,
                              MHD_RequestTerminationCode) {
        static_cast<Impl*>(self)->completed(static_cast<Exchange*>(*context));
        *context = nullptr;
    };
    // What libmicrohttpd says (a connection over a limit, mostly): a line a
    // second at most, so that a flood does not fill the log.
    const auto mhdLog = [](void* self, const char* format, va_list list) {
        auto* server = static_cast<Impl*>(self);
        const std::lock_guard hold(server->logLock);
        const Clock::time_point now = Clock::now();
        // Of 50 messages within one second the first is written and 49 are counted; the next one
        // after that second ends in "(and 49 more)".
        if (now - server->lastServerLine < std::chrono::seconds(1)) {
            ++server->serverLinesSkipped;
            return;
        }
        char text[512];
        // Cuts a longer message at 511 characters and always ends the text.
        std::vsnprintf(text, sizeof text, format, list);
        std::string line = text;
        while (!line.empty() && line.back() == '\n') line.pop_back();
        server->log << utcNow() << " http: " << logSafe(line);
        if (server->serverLinesSkipped > 0)
            server->log << " (and " << server->serverLinesSkipped << " more)";
        server->log << '\n' << std::flush;
        server->lastServerLine = now;
        server->serverLinesSkipped = 0;
    };
    using Notify = void (*)(void*, MHD_Connection*, void**, MHD_ConnectionNotificationCode);
    using UriLog = void* (*)(void*, const char*, MHD_Connection*);
    using Completed = void (*)(void*, MHD_Connection*, void**, MHD_RequestTerminationCode);
    using Log = void (*)(void*, const char*, va_list);
    // Behind a proxy every connection comes from the proxy's address, so a limit for each address
    // would hold for all users together. 0 turns it off.
    const unsigned perAddress =
        impl.limits.behindProxy ? 0u : unsigned(impl.limits.connectionsPerAddress);

    // Started before the daemon, so the first submission already finds its threads.
    for (std::size_t i = 0; i < impl.submitLimit; ++i)
        impl.submitThreads.emplace_back([&impl] { impl.submitWork(); });
    std::thread sweeper([&impl] { impl.sweep(); });

    // The options pass through C varargs, where nothing is converted to the type expected: each
    // callback is cast to its pointer type and each number to the type MHD reads. Suspending has
    // to be allowed by its flag for submissions to wait.
    impl.daemon = MHD_start_daemon(
        MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ITC | MHD_USE_ERROR_LOG,
        0, nullptr, nullptr, access, &impl, MHD_OPTION_EXTERNAL_LOGGER, Log(mhdLog), &impl,
        MHD_OPTION_LISTEN_SOCKET, impl.listenFd, MHD_OPTION_THREAD_POOL_SIZE,
        unsigned(std::max<std::size_t>(1, impl.limits.threads)), MHD_OPTION_CONNECTION_LIMIT,
        unsigned(impl.limits.connections), MHD_OPTION_PER_IP_CONNECTION_LIMIT, perAddress,
        MHD_OPTION_CONNECTION_TIMEOUT, unsigned(impl.limits.keepAlive.count()),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, std::size_t(32 * 1024), MHD_OPTION_NOTIFY_CONNECTION,
        Notify(started), &impl, MHD_OPTION_URI_LOG_CALLBACK, UriLog(uriNotice), &impl,
        MHD_OPTION_NOTIFY_COMPLETED, Completed(completed), &impl, MHD_OPTION_END);

    bool served = impl.daemon != nullptr;
    if (served) {
        std::unique_lock hold(impl.stopLock);
        // The condition is tested before waiting, so a stop() that came before this line still
        // ends serve().
        impl.stopped.wait(hold, [&impl] { return impl.stopping; });
    } else {
        // The daemon did not start, but the threads did; setting `stopping` ends the sweep, and
        // the steps below then serve both outcomes.
        const std::lock_guard hold(impl.stopLock);
        impl.stopping = true;
        impl.stopped.notify_all();
    }
    // No new connections; the submissions under way are answered first.
    if (impl.daemon != nullptr) MHD_quiesce_daemon(impl.daemon);
    {
        std::unique_lock hold(impl.submitLock);
        // Wakes the idle threads to leave. The lock is let go during the wait below, so that busy
        // ones can count themselves down.
        impl.ending = true;
        impl.submitReady.notify_all();
        impl.submitReady.wait(hold, [&impl] { return impl.submitting == 0; });
    }
    for (std::thread& thread : impl.submitThreads) thread.join();
    impl.submitThreads.clear();
    sweeper.join();
    if (impl.daemon != nullptr) {
        // Only after the submission threads have been joined, since they resume connections of
        // this daemon. Stopping still brings completion and close notices, which use the Impl.
        MHD_stop_daemon(impl.daemon);
        impl.daemon = nullptr;
        // After MHD_quiesce_daemon the listening socket is the caller's again, so stopping the
        // daemon does not close it.
        close(impl.listenFd);
        impl.listenFd = -1;
    }
    return served;
}

// Only signals; serve() does the rest in its own thread. The flag is set under the lock, so a wait
// about to begin cannot miss it. Calling it twice changes nothing, but as it takes a mutex it does
// not belong in a signal handler.
void HttpServer::stop() {
    const std::lock_guard hold(impl_->stopLock);
    impl_->stopping = true;
    impl_->stopped.notify_all();
}

} // namespace glyph::hall
