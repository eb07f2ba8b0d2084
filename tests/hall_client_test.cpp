// SPDX-License-Identifier: MIT
// The window's hall client against halls of the test's own on 127.0.0.1 that
// misbehave (an answer without end, one byte at a time, none at all) or
// answer as a hall with claims does; and what it makes of each answer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/hall_client.h"

namespace glyph {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A hall on 127.0.0.1 that reads each request's headers and then does what
// `answer` says with the connection, until the test ends.
class FakeHall {
  public:
    using Answer = std::function<void(int connection, const std::string& request, FakeHall& hall)>;
    // The answer is stored by value and called from one thread per connection, so whatever it
    // captures by reference must outlive the hall, and shared data it changes needs its own lock.
    explicit FakeHall(Answer answer) : answer_(std::move(answer)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        const auto* any = reinterpret_cast<sockaddr*>(&address);
        // The port was left at 0, so the kernel picks a free one at bind, and getsockname writes
        // it back into `address` for url() to use. Test programs running side by side therefore
        // don't collide.
        if (::bind(listener_, any, size) != 0 || ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("no socket for the fake hall");
        port_ = ntohs(address.sin_port);
        // Started last, because acceptAll uses listener_ from its first step.
        acceptor_ = std::thread([this] { acceptAll(); });
    }
    ~FakeHall() {
        // The order matters. The flag ends answers that loop, the shutdown wakes the blocked
        // accept so that acceptAll returns, and only after the acceptor is joined can handlers_ no
        // longer grow while it is walked.
        stopping = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        acceptor_.join();
        for (std::thread& handler : handlers_) handler.join();
    }
    FakeHall(const FakeHall&) = delete;
    FakeHall& operator=(const FakeHall&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> requests() {
        // Returns a copy made under the lock, since handler threads may still be appending.
        const std::lock_guard hold(lock_);
        return requests_;
    }
    // Sends all of `text`; false once the client has gone.
    static bool put(int connection, const std::string& text) {
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and end the whole test program instead of returning an error.
        return ::send(connection, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    // Written by the destructor while handler threads read it, hence atomic. An answer that loops
    // has to check it, or the join in the destructor would not return.
    std::atomic<bool> stopping = false;

  private:
    void acceptAll() {
        for (;;) {
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) return;
            // Each connection gets its own thread, so an answer that dawdles doesn't keep the next
            // connection from being accepted. Capturing `this` holds because the destructor joins
            // every handler.
            handlers_.emplace_back([this, connection] {
                const std::string request = headersOf(connection);
                {
                    // Stored before the answer goes out: once a client has its answer, requests()
                    // already holds the request that led to it. The lock is released before
                    // answer_, which may run until the test ends.
                    const std::lock_guard hold(lock_);
                    requests_.push_back(request);
                }
                answer_(connection, request, *this);
                ::close(connection);
            });
        }
    }
    static std::string headersOf(int connection) {
        std::string read;
        char buffer[4096];
        while (read.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            read.append(buffer, std::size_t(got));
        }
        // Drops the blank line and any part of the body that came with it. If the peer closed
        // before the blank line, find gives npos and the result is all that was read.
        return read.substr(0, read.find("\r\n\r\n"));
    }

    Answer answer_;
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> handlers_;
    std::mutex lock_;
    std::vector<std::string> requests_;
};

FakeHall::Answer answering(int status, const std::string& body) {
    // Captures copies, because the returned function runs on a handler thread long after this call
    // is over. The length is counted from the body, so the client can tell where the answer ends.
    return [status, body](int connection, const std::string&, FakeHall&) {
        FakeHall::put(connection, "HTTP/1.1 " + std::to_string(status) +
                                      " X\r\nContent-Type: application/json\r\nContent-Length: " +
                                      std::to_string(body.size()) +
                                      "\r\nConnection: close\r\n\r\n" + body);
    };
}

// The lines the client shows for its submission, waited for up to `wait`.
std::vector<std::string> noticeOf(HallClient& client, std::chrono::milliseconds wait = 10s) {
    // Asks every 10 ms, taking an empty notice to mean that nothing is ready yet. After `wait` the
    // result is empty as well, so a caller sees a timeout as no lines.
    const auto end = Clock::now() + wait;
    while (Clock::now() < end) {
        std::vector<std::string> lines = client.takeNotice();
        if (!lines.empty()) return lines;
        std::this_thread::sleep_for(10ms);
    }
    return {};
}

const std::vector<std::uint8_t> someGame(300, 7); // what is sent does not matter here

// A hall that never stops answering, or answers one byte at a time, or not
// at all: each submission ends with a line by its deadline, the client
// holding no more than its cap.
TEST(HallClientTest, AHallThatMisbehavesEndsTheSubmissionWithALine) {
    // Stops short of the blank line that ends the headers; each case adds its own length header
    // and then that line.
    const std::string endless = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    const struct {
        const char* name;
        FakeHall::Answer answer;
        const char* line;
    } cases[] = {
        {"an endless chunked body",
         [&](int c, const std::string&, FakeHall& hall) {
             FakeHall::put(c, endless + "Transfer-Encoding: chunked\r\n\r\n");
             // Chunk sizes are written in hex, so 4000 announces the 0x4000 (16384) bytes that
             // follow. The zero-sized chunk that would end the body is never sent.
             const std::string chunk = "4000\r\n" + std::string(0x4000, '[') + "\r\n";
             while (!hall.stopping && FakeHall::put(c, chunk)) {
             }
         },
         "THE HALL'S ANSWER IS TOO LONG"},
        {"a body longer than it says and without end",
         [&](int c, const std::string&, FakeHall& hall) {
             FakeHall::put(c, endless + "Content-Length: 99999999999\r\n\r\n");
             const std::string block(0x10000, ' ');
             while (!hall.stopping && FakeHall::put(c, block)) {
             }
         },
         "THE HALL'S ANSWER IS TOO LONG"},
        {"one byte at a time",
         [&](int c, const std::string&, FakeHall& hall) {
             // The text is 73 bytes, so at 100 ms a byte the headers alone would take over 7
             // seconds. The 1.5 second deadline falls within the status line, and since bytes keep
             // arriving, only a limit on the whole submission can end it, not one on each read.
             const std::string answer = endless + "Content-Length: 1000\r\n\r\n";
             for (std::size_t i = 0;
                  !hall.stopping && FakeHall::put(c, answer.substr(i % answer.size(), 1)); ++i)
                 std::this_thread::sleep_for(100ms);
         },
         "THE HALL DID NOT ANSWER IN TIME"},
        {"no answer at all",
         [&](int, const std::string&, FakeHall& hall) {
             while (!hall.stopping) std::this_thread::sleep_for(20ms);
         },
         "THE HALL DID NOT ANSWER IN TIME"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHall hall(c.answer);
        // Declared after the hall, so it is destroyed first, while the hall still runs.
        HallClient client(hall.url(), "ann", {}, 1500ms);
        const auto start = Clock::now();
        client.send(someGame);
        const std::vector<std::string> lines = noticeOf(client);
        // noticeOf waits up to 10 seconds, longer than this bound, so a line that comes late fails
        // here rather than looking like no line at all.
        EXPECT_LT(Clock::now() - start, 5s) << "the submission's deadline holds";
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.line);
        client.finish(0ms);
    }
}

// The program's end waits a second at most for a hall that does not
// answer, and says the game was not sent.
TEST(HallClientTest, TheEndWaitsForTheHallASecondAtMost) {
    FakeHall hall([](int, const std::string&, FakeHall& fake) {
        while (!fake.stopping) std::this_thread::sleep_for(20ms);
    });
    HallClient client(hall.url(), "ann"); // the whole deadline, as the window's
    client.send(someGame);
    // Gives the submission time to get under way, so that finish() meets one still waiting for its
    // answer.
    std::this_thread::sleep_for(200ms);
    testing::internal::CaptureStderr();
    const auto start = Clock::now();
    client.finish();
    // Measured before the captured text is fetched, so only finish() is timed. The 3 second bound
    // leaves room for a slow machine.
    const auto waited = Clock::now() - start;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_LT(waited, 3s);
    EXPECT_NE(said.find("the last game was not sent to the hall"), std::string::npos) << said;
}

// A name's first submission gets a claim, kept and sent from then on (and
// only a claim that looks like one); a claim held is sent with the first.
TEST(HallClientTest, AClaimIsTakenOnceAndSentFromThenOn) {
    const std::string token = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_abcde";
    // Ends inside the open claim string; hallFor appends the claim and the closing quote and
    // brace.
    const std::string answer =
        R"({"games":[{"id":4,"name":"ann","score":120,"skill":1}],"claim":")";
    // Game 4 is second in this list, which is where NUMBER 2 comes from; the skill in that line is
    // the one in the game's own answer.
    const std::string ranking = R"({"scores":[{"id":9,"score":900},{"id":4,"score":120}]})";
    const auto hallFor = [&](const std::string& claim) {
        // Captures by copy, since the handler outlives this call and `claim` is only a reference
        // to the caller's string.
        return [=](int c, const std::string& request, FakeHall& hall) {
            // The space at the end makes the match cover the whole request target, so a query with
            // anything added would get the submission's answer instead.
            if (request.starts_with("GET /api/scores?limit=100&skill=1 "))
                answering(200, ranking)(c, request, hall);
            else
                answering(201, answer + claim + "\"}")(c, request, hall);
        };
    };
    {
        FakeHall hall(hallFor(token));
        HallClient client(hall.url(), "ann", {}, 5s);
        client.send(someGame);
        EXPECT_EQ(noticeOf(client),
                  (std::vector<std::string>{"HALL OF FAME", "VERIFIED: 120 POINTS",
                                            "NUMBER 2 AT SKILL 1"}));
        EXPECT_EQ(client.takeNewClaim(), token);
        EXPECT_EQ(client.takeNewClaim(), "") << "once";
        client.send(someGame);
        // Waits for the second submission to end, so that its requests are all in the list read
        // next.
        noticeOf(client);
        const std::vector<std::string> requests = hall.requests();
        // Each submission makes two requests, the game and then the ranking, so index 0 is the
        // first game sent and index 2 the second.
        ASSERT_EQ(requests.size(), 4u);
        EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
        EXPECT_NE(requests[2].find("Authorization: Bearer " + token), std::string::npos)
            << requests[2];
    }
    // One too short, one with foreign characters, one too long. In the second, the backslash and n
    // reach the client as a JSON escape, so the decoded claim would hold a line break followed by
    // a hall= line.
    for (const std::string& bad : {std::string("short"), std::string("a/b\\nhall=http://x") + token,
                                   std::string(200, 'a')}) {
        FakeHall hall(hallFor(bad));
        HallClient client(hall.url(), "ann", {}, 5s);
        client.send(someGame);
        noticeOf(client);
        EXPECT_EQ(client.takeNewClaim(), "") << bad;
    }
    {
        FakeHall hall(answering(401, R"({"error":"the name is claimed"})"));
        HallClient client(hall.url(), "ann", token, 5s);
        client.send(someGame);
        EXPECT_EQ(noticeOf(client)[1], "THE HALL REFUSED THIS NAME'S CLAIM");
        // A refused game has no rank to look up, so no ranking request follows.
        ASSERT_EQ(hall.requests().size(), 1u);
        EXPECT_NE(hall.requests()[0].find("Authorization: Bearer " + token), std::string::npos);
        EXPECT_NE(hall.requests()[0].find("POST /api/games?name=ann "), std::string::npos);
    }
}

// What each answer of a hall shows at the foot of the window.
TEST(HallClientTest, EachAnswerHasItsLines) {
    const std::string game = R"({"games":[{"id":2,"name":"bo","score":3450,"skill":2}]})";
    const struct {
        int status;
        std::string body;
        // Changes the wording of a 401: with a claim held, the claim was refused; without one, the
        // name is someone else's.
        bool heldClaim;
        std::vector<std::string> lines;
    } cases[] = {
        {201, game, false, {"HALL OF FAME", "VERIFIED: 3450 POINTS"}},
        {200, game, false, {"HALL OF FAME", "ALREADY IN THE HALL: 3450 POINTS"}},
        {201, R"({"games":[]})", false, {"HALL OF FAME", "THE HALL KEPT NO GAME"}},
        {201, "[[[[", false, {"HALL OF FAME", "THE HALL KEPT NO GAME"}},
        {201,
         R"({"games":[{"id":"2","score":1,"skill":1}]})",
         false,
         {"HALL OF FAME", "THE HALL KEPT NO GAME"}},
        {401,
         R"({"error":"x"})",
         false,
         {"HALL OF FAME", "THE NAME BELONGS TO ANOTHER PLAYER", "THE GAME IS NOT RANKED"}},
        {401,
         R"({"error":"x"})",
         true,
         {"HALL OF FAME", "THE HALL REFUSED THIS NAME'S CLAIM", "THE GAME IS NOT RANKED"}},
        {409,
         R"({"error":"x"})",
         false,
         {"HALL OF FAME", "THE NAME IS TOO LIKE A CLAIMED ONE", "THE GAME IS NOT RANKED"}},
        {410, R"({"error":"x"})", false, {"HALL OF FAME", "THE HALL REMOVED THIS GAME"}},
        {400,
         R"({"error":"name has a control character"})",
         false,
         {"HALL OF FAME", "THE HALL REFUSED THE GAME", "NAME HAS A CONTROL CHARACTER"}},
        {429,
         "slow down\nplease",
         false,
         {"HALL OF FAME", "THE HALL REFUSED THE GAME", "SLOW DOWN"}},
        {500,
         "\x1b[2Jwiped \xc3\xa9 and a reason longer than a line holds",
         false,
         {"HALL OF FAME", "THE HALL REFUSED THE GAME", "?[2JWIPED ?? AND A REASON LONGER ..."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        // Unreadable JSON and an id that is a string both count as no game kept. A refusal shows
        // the JSON error, or else the body's first line, in capitals. In the 500 case the escape
        // byte and both bytes of the accented letter each become a question mark, and the text is
        // cut to 33 characters plus three dots, 36 in all.
        EXPECT_EQ(readHallAnswer(c.status, c.body, c.heldClaim).lines, c.lines);
    }
    const HallVerdict ranked = readHallAnswer(201, game, false);
    // The id and skill are numbers in the JSON but are handed on as text, the form rankLine takes.
    EXPECT_EQ(ranked.rankedId, "2");
    EXPECT_EQ(ranked.rankedSkill, "2");
    // The rank is the 1-based place of the id in the list. An id not listed, or a ranking that
    // can't be parsed, gives an empty line rather than an error.
    EXPECT_EQ(rankLine(R"({"scores":[{"id":2}]})", "2", "2"), "NUMBER 1 AT SKILL 2");
    EXPECT_EQ(rankLine(R"({"scores":[{"id":3}]})", "2", "2"), "");
    EXPECT_EQ(rankLine("{", "2", "2"), "");
}

} // namespace
} // namespace glyph
