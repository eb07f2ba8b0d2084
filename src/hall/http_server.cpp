// SPDX-License-Identifier: MIT
#include "hall/http_server.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "hall/names.h"

namespace glyph::hall {

namespace {

// Set while a connection is served only to be turned away: every thread of
// the pool is busy and the queue is full.
thread_local bool refusingConnection = false;
thread_local std::chrono::steady_clock::time_point requestStart;
// A log line shows this much of a request's target at most.
constexpr std::size_t maxLoggedTarget = 300;

// The connections' threads: a fixed number, and a bounded queue. A
// connection beyond it is answered 503 at once by the accepting thread.
class ConnectionQueue : public httplib::TaskQueue {
  public:
    ConnectionQueue(std::size_t threads, std::size_t limit) : limit_(limit) {
        for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    }
    ~ConnectionQueue() override { shutdown(); }
    ConnectionQueue(const ConnectionQueue&) = delete;
    ConnectionQueue& operator=(const ConnectionQueue&) = delete;

    void enqueue(std::function<void()> serve) override {
        {
            const std::lock_guard hold(lock_);
            if (queue_.size() < limit_) {
                queue_.push_back(std::move(serve));
                ready_.notify_one();
                return;
            }
        }
        refusingConnection = true;
        serve();
        refusingConnection = false;
    }

    void shutdown() override {
        {
            const std::lock_guard hold(lock_);
            if (stopping_) return;
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

  private:
    void work() {
        for (;;) {
            std::function<void()> serve;
            {
                std::unique_lock hold(lock_);
                ready_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) return;
                serve = std::move(queue_.front());
                queue_.pop_front();
            }
            serve();
        }
    }

    std::size_t limit_;
    std::deque<std::function<void()>> queue_;
    std::mutex lock_;
    std::condition_variable ready_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

void send(httplib::Response& response, const Answer& answer) {
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    response.set_header("X-Content-Type-Options", "nosniff");
    // The browser page may be served from elsewhere: it reads recordings and
    // sends games from there (no cookies, no accounts: nothing to protect).
    response.set_header("Access-Control-Allow-Origin", "*");
    response.set_header("Access-Control-Expose-Headers", "X-Glyph-Start-Record");
    response.set_content(answer.body, answer.contentType);
}

} // namespace

struct HttpServer::Impl {
    Impl(Hall& served, const ServerLimits& limits, std::ostream& out) : hall(served), log(out) {
        server.new_task_queue = [limits] {
            return new ConnectionQueue(limits.connectionThreads, limits.connectionQueue);
        };
        server.set_read_timeout(limits.readTimeout);
        server.set_write_timeout(limits.writeTimeout);
        server.set_keep_alive_timeout(limits.keepAlive.count());
        server.set_keep_alive_max_count(limits.keepAliveRequests);
        server.set_payload_max_length(served.config().maxRecordingBytes);
    }

    Hall& hall;
    std::ostream& log;
    std::mutex logLock;
    httplib::Server server;
};

HttpServer::HttpServer(Hall& hall, const ServerLimits& limits, const std::filesystem::path& webDir,
                       std::ostream& log)
    : impl_(std::make_unique<Impl>(hall, limits, log)) {
    httplib::Server& server = impl_->server;
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response& response) {
        requestStart = std::chrono::steady_clock::now();
        if (!refusingConnection) return httplib::Server::HandlerResponse::Unhandled;
        send(response, refusal(503, "the hall has too many connections; try later"));
        response.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.Post("/api/games", [&hall, proxied = limits.behindProxy](const httplib::Request& request,
                                                                    httplib::Response& response) {
        // Bytes only: a form's body would be taken apart into fields.
        if (const std::string type = request.get_header_value("Content-Type");
            !type.empty() && !type.starts_with("application/octet-stream")) {
            send(response, refusal(415, "a recording is sent as application/octet-stream"));
            return;
        }
        const std::string& body = request.body;
        send(response,
             hall.submitAt(
                 request.target,
                 std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()),
                 proxied && request.has_header("X-Real-IP") ? request.get_header_value("X-Real-IP")
                                                            : request.remote_addr,
                 request.get_header_value("Authorization")));
    });
    server.Get("/api/scores",
               [&hall](const httplib::Request& request, httplib::Response& response) {
                   send(response, hall.scoresAt(request.target));
               });
    server.Get(R"(/api/games/([0-9]{1,18}))",
               [&hall](const httplib::Request& request, httplib::Response& response) {
                   send(response, hall.game(request.matches[1].str()));
               });
    server.Get(R"(/api/games/([0-9]{1,18})/recording)",
               [&hall](const httplib::Request& request, httplib::Response& response) {
                   send(response, hall.recording(request.matches[1].str()));
               });
    server.Get("/", [&hall](const httplib::Request&, httplib::Response& response) {
        send(response, hall.page());
    });
    if (!webDir.empty()) server.set_mount_point("/play", webDir.string());
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty()) {
            const std::string reason = response.status == 413   ? "the request is too large"
                                       : response.status == 404 ? "nothing here"
                                                                : "the request was refused";
            response.set_content(reason + "\n", "text/plain; charset=utf-8");
        }
    });
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            send(response, refusal(500, "the hall could not answer"));
        });
    // One line a request; the body (a recording) never.
    server.set_logger(
        [impl = impl_.get()](const httplib::Request& request, const httplib::Response& response) {
            const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - requestStart);
            // The target as sent (path and query); a form body's fields never.
            std::string target = request.target.empty() ? request.path : request.target;
            if (target.size() > maxLoggedTarget) target.resize(maxLoggedTarget);
            std::string line = utcNow() + " " + logSafe(request.remote_addr) + " " +
                               logSafe(request.method) + " \"" + logSafe(target);
            line += "\" " + std::to_string(response.status) + " in " +
                    std::to_string(request.body.size()) + " out " +
                    std::to_string(response.body.size()) + " " +
                    std::to_string(double(took.count()) / 1000.0) + " ms\n";
            const std::lock_guard hold(impl->logLock);
            impl->log << line << std::flush;
        });
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string& host, int port) {
    httplib::Server& server = impl_->server;
    if (port == 0) return server.bind_to_any_port(host);
    return server.bind_to_port(host, port) ? port : -1;
}

bool HttpServer::serve() {
    return impl_->server.listen_after_bind();
}

void HttpServer::stop() {
    impl_->server.stop();
}

} // namespace glyph::hall
