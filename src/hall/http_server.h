// SPDX-License-Identifier: MIT
// The hall over HTTP (libmicrohttpd, event-driven: a few threads serve every
// connection), with the limits a public server needs: connections at once
// and per address, a whole deadline for each request's headers, a least
// rate for its body, a declared oversize body refused before it is read,
// and the submissions' verification fair between addresses (worker_pool.h).
// TLS and the public address are a reverse proxy's (README).
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "hall/hall.h"

namespace glyph::hall {

struct ServerLimits {
    std::size_t connections = 1024;         // at once, over every address
    std::size_t connectionsPerAddress = 16; // at once from one address (not behind a proxy)
    std::size_t threads = 4;                // serving the connections
    // A request's headers arrive within this of its connection (or of the
    // answer before it on a kept connection, after `keepAlive`).
    std::chrono::seconds headerTime{5};
    // Its body at this many bytes a second at least, after the first `bodyGrace`.
    std::size_t bodyBytesPerSecond = 4096;
    std::chrono::seconds bodyGrace{5};
    std::chrono::seconds answerTime{20}; // to take an answer once it is sent
    // The bodies being received or verified at once, in bytes: past it a
    // submission gets 503 at its headers (or is cut, without a declared size).
    std::size_t bodiesBytes = std::size_t(64) << 20;
    std::chrono::seconds keepAlive{5}; // a kept connection idle
    // Behind a reverse proxy: the sender's address is the proxy's X-Real-IP.
    bool behindProxy = false;
};

class HttpServer {
  public:
    // `webDir`, when not empty, is served under /play/ (the browser page).
    // Each request is logged as one line on `log`. `databaseSeconds`, when
    // given, is the time spent in the database so far, for /metrics.
    HttpServer(Hall& hall, const ServerLimits& limits, const std::filesystem::path& webDir,
               std::ostream& log, std::function<double()> databaseSeconds = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The port bound (the one asked for, or any free one for 0); -1 when
    // the address cannot be bound, with the reason in bindError().
    int bind(const std::string& host, int port);
    const std::string& bindError() const;
    // Serves until stop(); false when it could not.
    bool serve();
    // From any thread.
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace glyph::hall
