// SPDX-License-Identifier: MIT
// The command line as a new user meets it: what --help names each value, and
// what a word that is no option is told with.
#include "app/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/hall_client.h"

namespace glyph::test {
namespace {

// Each option's value by what it is, as the man page and the README name it.
TEST(OptionsTest, HelpNamesEveryValue) {
    std::ostringstream out, err;
    ASSERT_FALSE(parseCommandLine({"--help"}, out, err).run);
    const std::string help = out.str();
    for (const char* shown :
         {"--keys FILE ", "--screenshot FILE.png ", "--wav FILE.wav ", "--trace FILE ",
          "--until TICK ", "--skill N ", "--assets DIR ", "--data-dir DIR ", "--scale N ",
          "--volume N ", "--hall URL ", "--renderer WHICH ", "--record FILE ", "--replay FILE "})
        EXPECT_NE(help.find(shown), std::string::npos) << shown << " in\n" << help;
    EXPECT_EQ(help.find("TEXT"), std::string::npos) << help;
}

TEST(OptionsTest, AWordThatIsNoOptionIsToldAsSuch) {
    const struct {
        std::vector<std::string> words;
        const char* said;
    } cases[] = {
        {{"-s", "1"}, "-s is not an option (did you mean --screenshot, --skill or --scale?)"},
        {{"--headless", "-u", "5"}, "-u is not an option (did you mean --until?)"},
        {{"-q"}, "-q is not an option"},
        {{"--skil", "1"}, "--skil is not an option"},
        {{"game.rec"}, "\"game.rec\" is not an option (options begin with --)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        std::ostringstream out, err;
        const ParsedCommandLine parsed = parseCommandLine(c.words, out, err);
        EXPECT_FALSE(parsed.run);
        EXPECT_EQ(parsed.exitCode, 2);
        EXPECT_EQ(err.str(), std::string("glyph-leaps: ") + c.said + "; see glyph-leaps --help\n");
    }
}

// --hall takes http[s]://HOST[:PORT][/PATH] and nothing near it.
TEST(OptionsTest, AHallIsNamedByAnAddressOfItsOwnShape) {
    for (const char* good :
         {"http://127.0.0.1:8080", "https://hall.example.org", "http://h/", "http://h:1/a/b/",
          "http://[::1]:8080", "https://[fe80::1.2.3.4]/x", "http://a-b.c:65535/~x!?q=1"})
        EXPECT_EQ(hallUrlRefusal(good), "") << good;
    for (const char* bad :
         {"", "ftp://h", "http://", "http:/h", "HTTP://h", "http://h:", "http://h:123456",
          "http://h:8a", "http://h b", "http://h/a b", "http://h?x", "http://user@h", "http://[]",
          "http://[::1", "http://[::g]", "http://[::1]x", "http://h_1", "http://h/\x7f",
          "https://http://h"})
        EXPECT_NE(hallUrlRefusal(bad), "") << bad;
    EXPECT_EQ(hallUrlRefusal("http://" + std::string(193, 'h')), "");
    EXPECT_NE(hallUrlRefusal("http://" + std::string(194, 'h')), "") << "longer than 200";
}

} // namespace
} // namespace glyph::test
