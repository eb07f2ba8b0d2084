// SPDX-License-Identifier: MIT
// How the hall stands up to slow and greedy clients, on 127.0.0.1 with raw
// sockets from addresses of their own (127.0.0.N): deadlines for headers and
// bodies, connections per address, an oversize body refused before it is
// sent, and the operator's routes (/healthz, /metrics, SIGHUP).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <nlohmann/json.hpp>

#include "hall_fixture.h"

namespace glyph::hall::test {
namespace {

using Clock = std::chrono::steady_clock;

// A TCP connection to the hall from `source`, read and written by hand.
class RawClient {
  public:
    RawClient(int port, const std::string& source) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(std::uint16_t(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~RawClient() {
        if (fd_ >= 0) close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool write(const std::string& text) const {
        return fd_ >= 0 &&
               send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
    }
    // What the hall sent within `wait`, until it closed or went quiet; `closed`
    // tells which.
    std::string read(std::chrono::milliseconds wait, bool* closed = nullptr) const {
        std::string got;
        const auto end = Clock::now() + wait;
        bool ended = false;
        while (fd_ >= 0 && Clock::now() < end) {
            pollfd ready{fd_, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (poll(&ready, 1, int(std::max<long>(1, left.count()))) <= 0) continue;
            char buffer[4096];
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ended = true;
                break;
            }
            got.append(buffer, std::size_t(n));
        }
        if (closed != nullptr) *closed = ended;
        return got;
    }

  private:
    int fd_ = -1;
};

class HallServingTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = testScratch(); }
    std::unique_ptr<HallServer> start(const std::vector<std::string>& extra) {
        auto server =
            std::make_unique<HallServer>(dir_ / "server", (dir_ / "hall.sqlite").string(), extra);
        EXPECT_NE(server->port(), 0) << server->errors();
        return server;
    }
    fs::path dir_;
};

// Connections that never finish their request are closed at their deadline,
// and meanwhile every other client is answered at once.
TEST_F(HallServingTest, SlowClientsAreCutAtTheirDeadline) {
    const auto server = start({"--header-seconds", "1", "--body-rate", "1000"});
    const int port = server->port();
    RawClient slowHeaders(port, "127.0.0.2");
    RawClient slowBody(port, "127.0.0.3");
    RawClient idle(port, "127.0.0.4");
    ASSERT_TRUE(slowHeaders.connected() && slowBody.connected() && idle.connected());
    slowHeaders.write("POST /api/games?name=slow HTTP/1.1\r\nHost: x\r\n");
    slowBody.write("POST /api/games?name=slow HTTP/1.1\r\nHost: x\r\n"
                   "Content-Type: application/octet-stream\r\nContent-Length: 100000\r\n\r\n");
    const auto start = Clock::now();
    bool headersCut = false, bodyCut = false, idleCut = false;
    for (int i = 0; i < 40 && !(headersCut && bodyCut && idleCut); ++i) {
        // A header line and a byte of the body every 100 ms: each side alive,
        // neither ever done.
        if (!headersCut) slowHeaders.write("X-Slow: " + std::to_string(i) + "\r\n");
        if (!bodyCut) slowBody.write("x");
        headersCut = headersCut ||
                     (slowHeaders.read(std::chrono::milliseconds(30), &headersCut), headersCut);
        bodyCut = bodyCut || (slowBody.read(std::chrono::milliseconds(30), &bodyCut), bodyCut);
        idleCut = idleCut || (idle.read(std::chrono::milliseconds(30), &idleCut), idleCut);
        httplib::Client client("127.0.0.1", port);
        const auto quick = client.Get("/api/scores");
        ASSERT_TRUE(quick);
        EXPECT_EQ(quick->status, 200);
    }
    EXPECT_TRUE(headersCut) << "headers a line at a time for ever";
    EXPECT_TRUE(bodyCut) << "a body of 10 bytes a second, under the least rate";
    EXPECT_TRUE(idleCut) << "a connection that never sent a byte";
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
}

// An address may hold so many connections; others have theirs.
TEST_F(HallServingTest, ConnectionsPerAddress) {
    const auto server = start({"--connections-per-address", "3"});
    const int port = server->port();
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<RawClient>(port, "127.0.0.5"));
    held.back()->write("GET /api/scores HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_NE(held.back()->read(std::chrono::milliseconds(500)).find("200 OK"), std::string::npos)
        << "the third is served";
    RawClient fourth(port, "127.0.0.5");
    fourth.write("GET /api/scores HTTP/1.1\r\nHost: x\r\n\r\n");
    bool closed = false;
    EXPECT_EQ(fourth.read(std::chrono::milliseconds(2000), &closed), "");
    EXPECT_TRUE(closed) << "the fourth from the same address is closed unanswered";
    RawClient other(port, "127.0.0.6");
    other.write("GET /api/scores HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_NE(other.read(std::chrono::milliseconds(500)).find("200 OK"), std::string::npos);
}

// A body declared over the cap is answered 413 before any of it is sent; one
// without a declared size when it ends.
TEST_F(HallServingTest, OversizeBodiesAreRefusedAtOnce) {
    const auto server = start({"--max-bytes", "4096"});
    const struct {
        const char* what;
        std::string request;
        bool reason = true; // the hall's own; libmicrohttpd refuses a size past 64 bits itself
    } cases[] = {
        {"declared", "POST /api/games?name=big HTTP/1.1\r\nHost: x\r\n"
                     "Content-Type: application/octet-stream\r\nContent-Length: 104857600\r\n\r\n"},
        {"declared with Expect", "POST /api/games?name=big HTTP/1.1\r\nHost: x\r\n"
                                 "Content-Length: 5000\r\nExpect: 100-continue\r\n\r\n"},
        {"a size no number holds",
         "POST /api/games?name=big HTTP/1.1\r\nHost: x\r\n"
         "Content-Length: 99999999999999999999999\r\n\r\n",
         false},
        {"chunked", "POST /api/games?name=big HTTP/1.1\r\nHost: x\r\n"
                    "Transfer-Encoding: chunked\r\n\r\n2000\r\n" +
                        std::string(0x2000, 'z') + "\r\n0\r\n\r\n"},
    };
    for (const auto& c : cases) {
        RawClient client(server->port(), "127.0.0.7");
        ASSERT_TRUE(client.write(c.request)) << c.what;
        const std::string answer = client.read(std::chrono::milliseconds(1500));
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << c.what << ": " << answer;
        if (c.reason) {
            EXPECT_NE(answer.find("4096 bytes at most"), std::string::npos) << c.what;
        }
    }
}

// The bodies held at once have a bound: a submission past it is turned away
// at its headers, and taken again once the body before it has gone.
TEST_F(HallServingTest, BodiesHeldAtOnceAreBounded) {
    const auto server = start({"--max-bytes", "8000", "--bodies-bytes", "10000"});
    const std::string head = "POST /api/games?name=ann HTTP/1.1\r\nHost: x\r\n"
                             "Content-Type: application/octet-stream\r\nContent-Length: 6000\r\n"
                             "Connection: close\r\n"
                             "\r\n";
    auto first = std::make_unique<RawClient>(server->port(), "127.0.0.8");
    ASSERT_TRUE(first->write(head + std::string(100, 'x'))); // 6000 held, the rest to come
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RawClient second(server->port(), "127.0.0.9");
    second.write(head);
    EXPECT_TRUE(second.read(std::chrono::milliseconds(1500)).starts_with("HTTP/1.1 503"));
    first.reset(); // its 6000 bytes given back once the hall sees it gone
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RawClient third(server->port(), "127.0.0.10");
    third.write(head + std::string(6000, 'x'));
    EXPECT_TRUE(third.read(std::chrono::milliseconds(3000)).starts_with("HTTP/1.1 422"));
}

TEST_F(HallServingTest, OperatorsRoutesAndSignals) {
    const auto server = start({});
    httplib::Client client("127.0.0.1", server->port());
    const auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(health->body, "ok\n");
    EXPECT_EQ(client.Post("/api/games?name=ann", "x", "application/octet-stream")->status, 422);
    EXPECT_EQ(client.Get("/api/games/999")->status, 404);

    // SIGHUP is a reload to a service manager: the hall goes on.
    server->signal(SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(server->running());
    const auto metrics = client.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->status, 200);
    EXPECT_TRUE(metrics->get_header_value("Content-Type").starts_with("text/plain; version=0.0.4"));
    const std::string& text = metrics->body;
    for (const char* line :
         {"glyph_hall_requests_total{status=\"200\"} 1\n",
          "glyph_hall_requests_total{status=\"404\"} 1\n",
          "glyph_hall_requests_total{status=\"422\"} 1\n", "glyph_hall_verifications_total 1\n",
          "glyph_hall_verification_queue_length 0\n",
          "# TYPE glyph_hall_database_seconds_total "
          "counter\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    EXPECT_NE(text.find("\nprocess_resident_memory_bytes "), std::string::npos);
    EXPECT_NE(server->errors().find("SIGHUP"), std::string::npos);
    EXPECT_EQ(server->stop(), 0);
}

// A page served from elsewhere than the hall sends its claim in an
// Authorization header, which a browser sends only once the preflight's
// answer names it: a wildcard does not cover it.
TEST_F(HallServingTest, APageOfAnotherOriginMaySendItsClaim) {
    const auto server = start({});
    httplib::Client client("127.0.0.1", server->port());
    const auto preflight = client.Options(
        "/api/games?name=ann", {{"Origin", "https://elsewhere.example"},
                                {"Access-Control-Request-Method", "POST"},
                                {"Access-Control-Request-Headers", "authorization,content-type"}});
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "*");
    std::string allowed = preflight->get_header_value("Access-Control-Allow-Headers");
    std::transform(allowed.begin(), allowed.end(), allowed.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    EXPECT_NE(allowed.find("authorization"), std::string::npos) << allowed;
    EXPECT_NE(allowed.find("content-type"), std::string::npos) << allowed;
}

} // namespace
} // namespace glyph::hall::test
