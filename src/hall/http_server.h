// SPDX-License-Identifier: MIT
// The hall over HTTP (cpp-httplib), with the limits a public server needs:
// request and header size, connections at once, time per request. TLS and
// the public address are a reverse proxy's (README).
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
    std::size_t connectionThreads = 32; // requests served at once
    std::size_t connectionQueue = 64;   // connections waiting for a thread; more get 503
    std::chrono::seconds readTimeout{10};
    std::chrono::seconds writeTimeout{10};
    std::chrono::seconds keepAlive{5};
    std::size_t keepAliveRequests = 100;
    // Behind a reverse proxy: the sender's address is the proxy's X-Real-IP.
    bool behindProxy = false;
};

class HttpServer {
  public:
    // `webDir`, when not empty, is served under /play/ (the browser page).
    // Each request is logged as one line on `log`.
    HttpServer(Hall& hall, const ServerLimits& limits, const std::filesystem::path& webDir,
               std::ostream& log);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The port bound (the one asked for, or any free one for 0); -1 when
    // the address cannot be bound.
    int bind(const std::string& host, int port);
    // Serves until stop(); false when it could not.
    bool serve();
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace glyph::hall
