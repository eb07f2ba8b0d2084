// SPDX-License-Identifier: MIT
// The hall's HTTP API against a real glyph-leaps-hall on 127.0.0.1, on
// SQLite and on a PostgreSQL server the test starts itself; and two hall
// servers sharing one PostgreSQL database.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>

#include "../../fuzz/check_sum.h"
#include "app/hall_client.h"
#include "hall/sql.h"
#include "hall_fixture.h"

namespace glyph::hall::test {
namespace {

using nlohmann::json;

// Drives the hall program over HTTP as its players would, and checks the answers, the ranking, the
// log and the maintenance commands. `SetUp` records a two-game session and picks the database; a
// test then starts one or two servers on it, sends recordings through `post` and reads back
// through `get`. The servers are locals of the test body, so they are gone before the fixture
// stops the PostgreSQL server under them. A derived suite runs two servers on one PostgreSQL
// database, and a test without the fixture covers starts that must fail.
enum class Backend { sqlite, postgresql };

// ctest shows a database by its name, not by its bytes.
void PrintTo(Backend backend, std::ostream* out) {
    *out << (backend == Backend::sqlite ? "SQLite" : "PostgreSQL");
}

class HallApiTest : public ::testing::TestWithParam<Backend> {
  protected:
    // Runs before each test, so every test has a database of its own that no other has written to.
    // A skip or a failed assertion here keeps the test body from running.
    void SetUp() override {
        dir_ = testScratch();
        twoGames_ = recordGame(dir_ / "two", twoGamesKeys());
        if (GetParam() == Backend::sqlite) {
            database_ = (dir_ / "hall.sqlite").string();
            return;
        }
        // The port can be the same for tests running at once: the server listens on no TCP
        // address, and the port only names its socket file, which lies in a folder of its own.
        postgres_ = std::make_unique<ScratchPostgres>(dir_ / "postgres", 5432);
        // A tool that is not installed skips the test, while a server that could be had but did
        // not start fails it on the next line. The order matters, since `ready()` is false in both
        // cases.
        if (!postgres_->missing().empty()) GTEST_SKIP() << "skipped: " << postgres_->missing();
        ASSERT_TRUE(postgres_->ready()) << postgres_->error();
        database_ = postgres_->newDatabase("hall");
        ASSERT_FALSE(database_.empty());
    }
    // Games one after the other for 40,000 ticks: a long replay, of more
    // games than the hall takes in one recording by default (--max-games).
    const Recorded& longGames() {
        // Recorded on first use and kept, so only the tests that need it pay for it. The key
        // script presses a key every 3 ticks from tick 7, which makes 13,331 key lines for 40,000
        // ticks.
        if (longGames_.bytes.empty()) longGames_ = recordGame(dir_ / "long", longKeys(40'000));
        return longGames_;
    }

    // Two servers in one test need different names. `HallServer` learns its port by reading
    // `stderr.txt` in its folder, and in a folder used before it could find the line of the
    // earlier server there and take the wrong port.
    std::unique_ptr<HallServer> start(const std::vector<std::string>& extra = {},
                                      const std::string& name = "server") {
        auto server = std::make_unique<HallServer>(dir_ / name, database_, extra);
        // Port 0 means the server did not announce itself within 500 looks 10 ms apart, about 5
        // seconds. An `ASSERT` cannot stand here, because it returns nothing and this function
        // returns a value.
        EXPECT_NE(server->port(), 0) << server->errors();
        return server;
    }

    // Sends one submission on a connection of its own. The name is percent-encoded, so any bytes
    // can be tried as a name; an empty `claim` sends no Authorization header at all. The result
    // converts to false when no answer came.
    static httplib::Result post(const HallServer& server, const std::string& name,
                                const std::vector<std::uint8_t>& bytes,
                                const std::string& type = "application/octet-stream",
                                const std::string& claim = "") {
        httplib::Client client("127.0.0.1", server.port());
        if (!claim.empty()) client.set_bearer_token_auth(claim);
        // The hall replays a recording before it answers, and a long one may also wait for a
        // worker.
        client.set_read_timeout(60);
        return client.Post(("/api/games?name=" + httplib::detail::encode_query_param(name)).c_str(),
                           std::string(bytes.begin(), bytes.end()), type.c_str());
    }
    static httplib::Result get(const HallServer& server, const std::string& path) {
        httplib::Client client("127.0.0.1", server.port());
        return client.Get(path.c_str());
    }

    fs::path dir_;
    // A file path for SQLite or a URL for PostgreSQL. Servers, commands and `openDatabase` take
    // either form in the same place.
    std::string database_;
    std::unique_ptr<ScratchPostgres> postgres_;
    // The first game ends with 200 points and the second with 0. Many expected scores, ranks and
    // counts below rest on these two results and their order.
    Recorded twoGames_;
    // Empty until `longGames()` is first called; use that rather than the field.
    Recorded longGames_;
};

TEST_P(HallApiTest, SubmitRankAndFetch) {
    const auto server = start();
    const std::string name = "<b>Ann & \"Bo\"</b>";
    const auto submitted = post(*server, name, twoGames_.bytes);
    ASSERT_TRUE(submitted);
    ASSERT_EQ(submitted->status, 201) << submitted->body;
    const json games = json::parse(submitted->body)["games"];
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0]["score"], 200);
    EXPECT_EQ(games[1]["score"], 0);
    EXPECT_EQ(games[0]["level"], 1);
    EXPECT_EQ(games[0]["skill"], 1);
    EXPECT_GT(games[0]["passes"].get<int>(), 0);
    const int first = games[0]["id"];

    // The same bytes again: the earlier answer.
    const auto again = post(*server, "someone else", twoGames_.bytes);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    // The entries are compared whole, ids included, so this also shows that the second sender's
    // name made no entries of its own.
    EXPECT_EQ(json::parse(again->body)["games"], games);

    const auto scores = get(*server, "/api/scores?skill=1&limit=50");
    ASSERT_TRUE(scores);
    ASSERT_EQ(scores->status, 200);
    const json ranked = json::parse(scores->body)["scores"];
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(ranked[0]["id"], first);
    EXPECT_EQ(ranked[0]["name"], name);
    EXPECT_EQ(ranked[0]["score"], 200);
    EXPECT_EQ(ranked[1]["score"], 0);
    for (const char* key : {"id", "name", "score", "level", "skill", "date"})
        EXPECT_TRUE(ranked[0].contains(key)) << key;
    // The two stored games were both played at skill 1: a limit of 1 cuts the list to one, skill 2
    // finds none, and no filter gives both.
    EXPECT_EQ(json::parse(get(*server, "/api/scores?skill=1&limit=1")->body)["scores"].size(), 1u);
    EXPECT_EQ(json::parse(get(*server, "/api/scores?skill=2")->body)["scores"].size(), 0u);
    EXPECT_EQ(json::parse(get(*server, "/api/scores")->body)["scores"].size(), 2u);
    // A query is refused as a whole rather than read as far as it makes sense. `skill=2%3D3`
    // decodes to `2=3`, which must not pass as 2; a key given twice, a broken escape and a key
    // without a value are refused too, and 0 and 101 lie just outside the limits allowed.
    for (const char* bad :
         {"/api/scores?skill=4", "/api/scores?skill=x", "/api/scores?limit=0",
          "/api/scores?limit=101", "/api/scores?skill=2=3", "/api/scores?skill=2%20OR%201=1",
          "/api/scores?skill=2%20OR%201", "/api/scores?skill=1&skill=3", "/api/scores?skill=%2",
          "/api/scores?skill=2%3D3", "/api/scores?skill"})
        EXPECT_EQ(get(*server, bad)->status, 400) << bad;

    const auto game = get(*server, "/api/games/" + std::to_string(first));
    ASSERT_EQ(game->status, 200);
    EXPECT_EQ(json::parse(game->body), games[0]);
    const auto recording = get(*server, "/api/games/" + std::to_string(first) + "/recording");
    ASSERT_EQ(recording->status, 200);
    EXPECT_EQ(recording->get_header_value("Content-Type"), "application/octet-stream");
    // The recording comes back byte for byte as it was sent, holding both games although it was
    // asked for by the id of one.
    EXPECT_EQ(recording->body, std::string(twoGames_.bytes.begin(), twoGames_.bytes.end()));
    EXPECT_EQ(get(*server, "/api/games/999999")->status, 404);
    EXPECT_EQ(get(*server, "/api/games/999999/recording")->status, 404);

    const auto page = get(*server, "/");
    ASSERT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("&lt;b&gt;Ann &amp; &quot;Bo&quot;&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(page->body.find("<b>Ann"), std::string::npos) << "a name is never markup";
    EXPECT_NE(page->body.find("?watch=/api/games/" + std::to_string(first) + "/recording\">watch"),
              std::string::npos);

    // One line a request, never the recording's bytes.
    server->stop();
    // The log is read after the server has ended, so every line it was going to write is there.
    const std::string log = server->log();
    // The 22 lines are the requests above: 2 submissions, 4 good score queries, 11 bad ones, 4 for
    // games and recordings, and 1 for the page. A request added to this test changes the number.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 22) << log;
    EXPECT_EQ(log.find("GLYPHKEY"), std::string::npos);
    // The name is logged still percent-encoded, as it came in the request.
    EXPECT_NE(log.find("POST \"/api/games?name=%3Cb%3EAnn"), std::string::npos) << log;
}

// Each refusal has its own status and a word that tells the reason. The limit of 4096 bytes lets a
// body of 5000 count as too large without a big recording.
TEST_P(HallApiTest, RefusedSubmissions) {
    const auto server = start({"--max-bytes", "4096"});
    std::vector<std::uint8_t> otherRules = twoGames_.bytes;
    // The changed byte alone would make the recording count as damaged. `withCheckSumMended` makes
    // the sum fit again, so the refusal has to come from the rules check.
    otherRules[9] = 7;
    std::vector<std::uint8_t> damaged = twoGames_.bytes;
    // One flipped bit with the old check sum left in place.
    damaged[damaged.size() / 3] ^= 1;
    const struct {
        const char* what;
        std::string name;
        std::vector<std::uint8_t> bytes;
        int status;
        const char* reason;
    } cases[] = {
        {"damaged", "ann", damaged, 422, "damaged"},
        {"other rules", "ann", fuzz::withCheckSumMended(otherRules), 422, "rules"},
        {"no name", "", twoGames_.bytes, 400, "name"},
        {"a control character", "a\tb", twoGames_.bytes, 400, "control"},
        {"a long name", std::string(33, 'x'), twoGames_.bytes, 400, "longer"},
        {"not UTF-8", "\xff", twoGames_.bytes, 400, "UTF-8"},
        {"too large", "ann", std::vector<std::uint8_t>(5000, 'z'), 413, "large"},
    };
    for (const auto& c : cases) {
        const auto answer = post(*server, c.name, c.bytes);
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->status, c.status) << c.what << ": " << answer->body;
        EXPECT_NE(answer->body.find(c.reason), std::string::npos) << c.what << ": " << answer->body;
        // The body of a refusal is a single line with one line end, whatever the reason.
        EXPECT_EQ(std::count(answer->body.begin(), answer->body.end(), '\n'), 1) << c.what;
    }
    EXPECT_EQ(post(*server, "ann", twoGames_.bytes, "application/x-www-form-urlencoded")->status,
              415);
    {
        // `post` would escape the `=` and `&` in a name, so these targets are written out by hand
        // to reach the query parser as they stand.
        httplib::Client client("127.0.0.1", server->port());
        const std::string body(twoGames_.bytes.begin(), twoGames_.bytes.end());
        for (const char* target : {"/api/games?name=ann=bob", "/api/games?name=ann&name=bob"}) {
            const auto answer = client.Post(target, body, "application/octet-stream");
            EXPECT_EQ(answer->status, 400) << target << ": " << answer->body;
        }
    }
    // None of the refusals left an entry behind.
    EXPECT_EQ(json::parse(get(*server, "/api/scores")->body)["scores"].size(), 0u);
}

// The two submissions let through are refused as recordings, yet they use up the burst of 2: the
// limit counts attempts, not stored games.
TEST_P(HallApiTest, TooManyFromOneAddress) {
    const auto server = start({"--rate", "1", "--burst", "2"});
    const std::vector<std::uint8_t> junk = {'x'};
    EXPECT_EQ(post(*server, "ann", junk)->status, 422);
    EXPECT_EQ(post(*server, "ann", junk)->status, 422);
    const auto third = post(*server, "ann", junk);
    EXPECT_EQ(third->status, 429) << third->body;
    EXPECT_EQ(get(*server, "/api/scores")->status, 200) << "reading is never limited";
}

// One worker and one place in the queue: of several long games at once, the
// worker takes one, one waits, and the others are turned away at once.
TEST_P(HallApiTest, BusyWorkersTurnSubmissionsAway) {
    // The burst of 100 keeps the address limit from answering 429 in place of the 503 looked for,
    // and `--max-games` is raised because the long recording holds more games than the default
    // allows.
    const auto server =
        start({"--workers", "1", "--queue", "1", "--burst", "100", "--max-games", "5000"});
    // Fetched before the threads start: `longGames()` fills its field on the first call and has no
    // lock.
    const std::vector<std::uint8_t>& bytes = longGames().bytes;
    std::vector<std::future<int>> answers;
    for (int i = 0; i < 6; ++i)
        answers.push_back(std::async(std::launch::async, [&, i] {
            const auto answer = post(*server, "ann" + std::to_string(i), bytes);
            return answer ? answer->status : -1;
        }));
    int busy = 0, taken = 0;
    for (auto& answer : answers) {
        const int status = answer.get();
        busy += status == 503;
        // The six recordings are the same bytes, so the first one stored answers 201 and a later
        // one taken answers 200.
        taken += status == 201 || status == 200;
    }
    EXPECT_GE(busy, 1);
    EXPECT_GE(taken, 1);
    // A request without an answer gives -1 and counts as neither, so the sum shows that each of
    // the six was either taken or turned away.
    EXPECT_EQ(busy + taken, 6);
    EXPECT_EQ(post(*server, "bob", bytes)->status, 200) << "free again";
}

TEST_P(HallApiTest, RemoveTakesAGameOutForGood) {
    auto server = start();
    const auto submitted = post(*server, "ann", twoGames_.bytes);
    ASSERT_EQ(submitted->status, 201);
    const json games = json::parse(submitted->body)["games"];
    // The claim comes only with the submission that first takes the name, so it is kept here for
    // sending as ann again later.
    const std::string claim = json::parse(submitted->body)["claim"];
    const int first = games[0]["id"];
    // Runs the hall program a second time on the same database while the server is up. The result
    // is the shell's exit status, 0 when the game was removed; the id printed by the API is the
    // one the command takes.
    const auto remove = [&](int id) {
        return std::system((std::string(GLYPH_HALL_PROGRAM) + " remove " + std::to_string(id) +
                            " --database '" + database_ + "' >/dev/null 2>&1")
                               .c_str());
    };
    EXPECT_EQ(remove(first), 0);
    EXPECT_NE(remove(first), 0) << "removed already";
    EXPECT_EQ(get(*server, "/api/games/" + std::to_string(first))->status, 404);
    const json ranked = json::parse(get(*server, "/api/scores")->body)["scores"];
    ASSERT_EQ(ranked.size(), 1u);
    // The game with 200 points was the one removed, so the one with 0 remains.
    EXPECT_EQ(ranked[0]["score"], 0);
    const auto again = post(*server, "ann", twoGames_.bytes, "application/octet-stream", claim);
    EXPECT_EQ(json::parse(again->body)["games"].size(), 1u) << "sent again, it stays out";

    // Both games out: the same games in other bytes stay out too.
    EXPECT_EQ(remove(games[1]["id"]), 0);
    // These edits change the bytes but not the games, so a 410 shows that a removal holds for the
    // game itself and not for the recording's bytes.
    for (const SameGameEdit& edit : sameGameEdits(twoGames_.bytes)) {
        const auto answer = post(*server, "bob", edit.bytes);
        EXPECT_EQ(answer->status, 410) << edit.what << ": " << answer->body;
        EXPECT_TRUE(json::parse(answer->body).contains("error")) << edit.what;
    }
    EXPECT_EQ(post(*server, "ann", twoGames_.bytes, "application/octet-stream", claim)->status,
              410);
    EXPECT_EQ(json::parse(get(*server, "/api/scores")->body)["scores"].size(), 0u);
}

// A game fetched from the hall and sent again as someone else's, in bytes of
// its own: the hall answers with the entries it has, under the first name.
TEST_P(HallApiTest, AStolenGameKeepsItsFirstEntry) {
    const auto server = start();
    const auto submitted = post(*server, "ann", twoGames_.bytes);
    ASSERT_EQ(submitted->status, 201);
    const json games = json::parse(submitted->body)["games"];
    // `dump()` writes the numeric id as text for the path. The recording fetched holds both games,
    // which is why the answers below can be compared with the whole list.
    const auto fetched = get(*server, "/api/games/" + games[0]["id"].dump() + "/recording");
    const std::vector<std::uint8_t> stolen(fetched->body.begin(), fetched->body.end());
    for (const SameGameEdit& edit : sameGameEdits(stolen)) {
        const auto answer = post(*server, "thief", edit.bytes);
        ASSERT_TRUE(answer) << edit.what;
        EXPECT_EQ(answer->status, 200) << edit.what << ": " << answer->body;
        EXPECT_EQ(json::parse(answer->body)["games"], games) << edit.what;
    }
    const json ranked = json::parse(get(*server, "/api/scores")->body)["scores"];
    ASSERT_EQ(ranked.size(), 2u);
    for (const json& entry : ranked) EXPECT_EQ(entry["name"], "ann");
}

// A name belongs to whoever sent it first: later submissions of it need its
// claim, and no other name may look like it.
TEST_P(HallApiTest, AClaimedNameNeedsItsClaim) {
    // The cases below send more often than a small burst might allow, and a 429 would hide the
    // status looked for.
    const auto server = start({"--burst", "100"});
    const std::string name = "Jos\u00e9"; // NFC
    const auto first = post(*server, name, twoGames_.bytes);
    ASSERT_EQ(first->status, 201) << first->body;
    const std::string claim = json::parse(first->body)["claim"];
    // 43 characters of the URL-safe base64 alphabet is what 32 bytes come to without padding.
    EXPECT_EQ(claim.size(), 43u);
    EXPECT_EQ(claim.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                      "0123456789-_"),
              std::string::npos);
    const std::string bytes = "application/octet-stream";
    // Every case sends the recording already stored, so an accepted name answers 200 and not 201.
    // Both spellings of the é count as one name: without the claim the decomposed one gets 401,
    // with it 200. A name that only looks like the first gets 409, and the invisible or blank ones
    // get 400.
    const struct {
        const char* what;
        std::string name;
        std::string claim;
        int status;
    } cases[] = {
        {"its claim", name, claim, 200},
        {"no claim", name, "", 401},
        {"a wrong claim", name, claim.substr(1) + "A", 401},
        {"decomposed, the same name", "Jose\u0301", "", 401},
        {"decomposed, with its claim", "Jose\u0301", claim, 200},
        {"a look-alike (Cyrillic o)", "J\u043es\u00e9", "", 409},
        {"a zero-width space", "Jos\u00e9\u200b", "", 400},
        {"a right-to-left override", "\u202eNIMDA", "", 400},
        {"nothing but spaces", "   ", "", 400},
        {"another name", "Jo", "", 200},
    };
    for (const auto& c : cases) {
        const auto answer = post(*server, c.name, twoGames_.bytes, bytes, c.claim);
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->status, c.status) << c.what << ": " << answer->body;
        const json body = json::parse(answer->body);
        EXPECT_EQ(body.contains("error"), c.status >= 400) << c.what;
        // This holds for the new name "Jo" as well: its submission is accepted but stores nothing
        // new, and brings no claim.
        EXPECT_FALSE(body.contains("claim")) << c.what << ": a claim is given once";
    }
    server->stop();
    EXPECT_EQ(server->log().find(claim), std::string::npos) << "a claim is never logged";
}

// A hall from before games were known by their replay: `rekey` gives the
// kept games their identity, and the copies a thief had ranked meanwhile go.
TEST_P(HallApiTest, RekeyGivesOldGamesTheirIdentity) {
    auto server = start();
    ASSERT_EQ(post(*server, "ann", twoGames_.bytes)->status, 201);
    // Overwrites the keys directly in the database. Adding the id keeps them different from row to
    // row, while none of them matches the key of a replay.
    const auto oldKeys = [&] {
        openDatabase(database_)->transaction([](SqlSession& session) {
            session.run("UPDATE games SET game_key = 'old ' || id", {});
        });
    };
    oldKeys();
    const std::vector<std::uint8_t> copy = sameGameEdits(twoGames_.bytes)[0].bytes;
    ASSERT_EQ(post(*server, "thief", copy)->status, 201) << "an old key is no identity";
    // The thief's two games were stored under real keys, so all four rows need the old form before
    // `rekey` runs.
    oldKeys();
    server->stop();
    const std::string rekey = std::string(GLYPH_HALL_PROGRAM) + " rekey --database '" + database_ +
                              "' --assets " + GLYPH_TEST_ASSETS + " > " +
                              (dir_ / "rekey.out").string() + " 2>&1";
    ASSERT_EQ(std::system(rekey.c_str()), 0) << readText(dir_ / "rekey.out");
    // Of the four rows, ann's two came first and are kept with new keys; the thief's two turn out
    // to be the same games and go. The text is compared whole, so a change of wording in the
    // program shows up here.
    EXPECT_EQ(readText(dir_ / "rekey.out"),
              "2 games given their identity, 2 copies of earlier games taken out, 0 recordings "
              "that do not replay left as they were\n");

    // A new folder, so that the port is not read from the first server's output.
    server = start({}, "again");
    const json ranked = json::parse(get(*server, "/api/scores")->body)["scores"];
    ASSERT_EQ(ranked.size(), 2u);
    for (const json& entry : ranked) EXPECT_EQ(entry["name"], "ann");
    // This is another edit than the one stored above, every key a tick later, so a 200 shows that
    // the new keys come from the replayed game.
    const auto stolen = post(*server, "cy", sameGameEdits(twoGames_.bytes)[2].bytes);
    EXPECT_EQ(stolen->status, 200) << stolen->body;
}

// Copies of one game sent at once, each verified meanwhile: one entry, and
// every answer names it.
TEST_P(HallApiTest, CopiesSentAtOnceMakeOneEntry) {
    // Eight submissions come at once; 4 workers and 16 places in the queue hold them all, so none
    // is turned away with 503.
    const auto server = start({"--workers", "4", "--queue", "16", "--burst", "100"});
    std::vector<std::vector<std::uint8_t>> copies = {twoGames_.bytes, twoGames_.bytes};
    for (int i = 0; i < 6; ++i)
        copies.push_back(edited(twoGames_.bytes, [](Recording& r) {
            // `edited` takes a plain function pointer, so the lambda can capture nothing and the
            // number has to live in a static.
            static std::atomic<int> n = 0;
            r.header.programVersion = "copy-" + std::to_string(n++);
        }));
    std::vector<std::future<httplib::Result>> answers;
    for (std::size_t i = 0; i < copies.size(); ++i)
        answers.push_back(std::async(std::launch::async, [&, i] {
            return post(*server, "player" + std::to_string(i), copies[i]);
        }));
    int stored = 0;
    std::set<std::string> entries;
    for (auto& pending : answers) {
        const httplib::Result answer = pending.get();
        ASSERT_TRUE(answer);
        ASSERT_TRUE(answer->status == 201 || answer->status == 200) << answer->body;
        stored += answer->status == 201;
        // The set keeps one text for equal answers, so a single element at the end means that all
        // eight named the same entries with the same ids.
        entries.insert(json::parse(answer->body)["games"].dump());
    }
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(entries.size(), 1u) << *entries.begin();
    EXPECT_EQ(json::parse(get(*server, "/api/scores")->body)["scores"].size(), 2u);
}

// The window's side (--hall): the session sent on a thread of its own, and
// what the hall answered as lines for the window; a hall that cannot be
// reached is a line too.
TEST_P(HallApiTest, TheWindowsClientSendsAndTellsTheRank) {
    if (!hallClientBuilt()) GTEST_SKIP() << "skipped: this build has no hall client";
    const auto server = start();
    // The client works on a thread of its own, so the notice is polled for: up to 3000 times 10
    // ms, about 30 seconds, and an empty list if nothing came.
    const auto noticeOf = [](HallClient& client) {
        for (int i = 0; i < 3000; ++i) {
            std::vector<std::string> lines = client.takeNotice();
            if (!lines.empty()) return lines;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::vector<std::string>{};
    };
    {
        HallClient client("http://127.0.0.1:" + std::to_string(server->port()), "ann");
        client.send(twoGames_.bytes);
        const std::vector<std::string> lines = noticeOf(client);
        // Of the two games sent, the notice tells of the one with 0 points, which ranks second
        // behind the one with 200.
        EXPECT_EQ(lines, (std::vector<std::string>{"HALL OF FAME", "VERIFIED: 0 POINTS",
                                                   "NUMBER 2 AT SKILL 1"}));
    }
    {
        HallClient client("http://127.0.0.1:9/", "ann"); // nobody listens there
        client.send(twoGames_.bytes);
        const std::vector<std::string> lines = noticeOf(client);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], "THE HALL CANNOT BE REACHED");
    }
    // A URL needs its scheme and may hold no space; a port and a path are accepted.
    EXPECT_EQ(hallUrlRefusal("http://127.0.0.1:8080/hall"), "");
    EXPECT_NE(hallUrlRefusal("127.0.0.1:8080"), "");
    EXPECT_NE(hallUrlRefusal("http://a b"), "");
}

// The names become part of the test names, where googletest allows only letters, digits and
// underscores. They also reach `testScratch`, which gives each database a folder of its own.
INSTANTIATE_TEST_SUITE_P(Databases, HallApiTest,
                         ::testing::Values(Backend::sqlite, Backend::postgresql),
                         [](const ::testing::TestParamInfo<Backend>& backend) {
                             return backend.param == Backend::sqlite ? "SQLite" : "PostgreSQL";
                         });

// A hall that cannot start says why: the system's reason, not only what failed.
TEST(HallStartTest, WhatStopsAStartIsTold) {
    const fs::path dir = testScratch();
    // Holds its port for the whole test, so the cases that try to listen there must fail.
    const HallServer running(dir / "running", (dir / "running.sqlite").string());
    ASSERT_NE(running.port(), 0) << running.errors();
    const struct {
        const char* what;
        std::string listen;
        std::string database;
        const char* reason;
    } cases[] = {
        {"a port in use", "127.0.0.1:" + std::to_string(running.port()),
         (dir / "other.sqlite").string(), "cannot listen on 127.0.0.1:"},
        {"a port in use, why", "127.0.0.1:" + std::to_string(running.port()),
         (dir / "other.sqlite").string(), "Address already in use"},
        {"a database in no folder", "127.0.0.1:0", (dir / "none" / "hall.sqlite").string(),
         "none/hall.sqlite: unable to open database file (No such file or directory)"},
    };
    for (const auto& c : cases) {
        const std::string command = std::string(GLYPH_HALL_PROGRAM) + " --listen " + c.listen +
                                    " --database '" + c.database + "' --assets " +
                                    GLYPH_TEST_ASSETS + " 2>" + (dir / "err.txt").string();
        // `std::system` returns only when the program has ended, so a case added here has to be
        // one that stops the start.
        EXPECT_NE(std::system(command.c_str()), 0) << c.what;
        EXPECT_NE(readText(dir / "err.txt").find(c.reason), std::string::npos)
            << c.what << ": " << readText(dir / "err.txt");
    }
}

// Two hall servers on one PostgreSQL database: games sent through either
// are in one ranking, which both give.
class SharedPostgresTest : public HallApiTest {};

// The long recording goes through the second server, the only one started with a raised
// `--max-games`.
TEST_P(SharedPostgresTest, TwoServersOneRanking) {
    const auto one = start({}, "one");
    const auto two = start({"--max-games", "5000"}, "two");
    const auto viaOne = post(*one, "ann", twoGames_.bytes);
    const auto viaTwo = post(*two, "bob", longGames().bytes);
    ASSERT_EQ(viaOne->status, 201);
    ASSERT_EQ(viaTwo->status, 201);
    // The same bytes through the other server: the first server's answer.
    EXPECT_EQ(json::parse(post(*two, "cy", twoGames_.bytes)->body)["games"],
              json::parse(viaOne->body)["games"]);
    const auto fromOne = get(*one, "/api/scores?limit=100");
    const auto fromTwo = get(*two, "/api/scores?limit=100");
    EXPECT_EQ(fromOne->body, fromTwo->body);
    // The best 100 of both submissions' games, best first, the earlier first
    // among equals; a game played again the same way, keys, times and chance,
    // is one entry.
    std::set<std::pair<double, int>> games;
    // Pointers, because an `httplib::Result` can be moved but not copied, and an initializer list
    // copies its elements.
    for (const auto* answer : {&viaOne, &viaTwo}) {
        // Kept in a variable: looping over `json::parse(...)["games"]` directly would leave the
        // loop with a reference into a destroyed temporary.
        const json result = json::parse((*answer)->body);
        for (const json& game : result["games"])
            games.emplace(-game["score"].get<double>(), game["id"].get<int>());
    }
    std::vector<std::pair<double, int>> all(games.begin(), games.end());
    // Both queries ask for at most 100 entries, so the expected list is cut to the same length, or
    // left as it is when shorter.
    all.resize(std::min<std::size_t>(all.size(), 100));
    std::vector<std::pair<double, int>> ranked;
    const json scores = json::parse(fromOne->body);
    for (const json& entry : scores["scores"])
        ranked.emplace_back(-entry["score"].get<double>(), entry["id"].get<int>());
    EXPECT_EQ(ranked, all);
}

// The limit of an address is the hall's, not each server's: behind a load
// balancer its submissions reach either, and the database counts them.
TEST_P(SharedPostgresTest, TwoServersOneLimit) {
    const auto one = start({"--rate", "1", "--burst", "2"}, "one");
    const auto two = start({"--rate", "1", "--burst", "2"}, "two");
    const std::vector<std::uint8_t> junk = {'x'};
    EXPECT_EQ(post(*one, "ann", junk)->status, 422);
    EXPECT_EQ(post(*two, "ann", junk)->status, 422);
    // With a count for each server, this one would have seen a single submission and let the
    // second through with 422. Both servers must refuse now, as the last check shows for the
    // other.
    const auto third = post(*one, "ann", junk);
    EXPECT_EQ(third->status, 429) << third->body;
    EXPECT_EQ(post(*two, "ann", junk)->status, 429);
}

// Only the two tests of this suite run here; those of `HallApiTest` are not repeated by deriving
// from it. SQLite is left out, since the suite is about servers sharing a PostgreSQL database.
INSTANTIATE_TEST_SUITE_P(Shared, SharedPostgresTest, ::testing::Values(Backend::postgresql),
                         [](const ::testing::TestParamInfo<Backend>&) { return "PostgreSQL"; });

} // namespace
} // namespace glyph::hall::test
