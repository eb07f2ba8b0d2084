// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "frontends/headless/key_script.h"
#include "pc/keys/keyboard.h"

namespace glyph {
namespace {

// These tests feed key scripts as plain text to parseKeyScript and check the lines, items and
// error messages that come out. Lines carry a tick and a source line number, and their items are
// reached only through the script, with itemsOf for a line and shotOf for a screenshot's path.
// Rejected input arrives as a KeyScriptError, whose whole text is compared in the tables of bad
// lines. The later tests bound the memory a parsed script keeps and check the reduction of a
// script to its screenshots.
std::vector<std::string> keysOf(const KeyScript& script, const ScriptLine& line) {
    std::vector<std::string> keys;
    for (const ScriptItem& item : script.itemsOf(line)) keys.push_back(item.key());
    return keys;
}

TEST(KeyScriptTest, TimesAreAbsoluteOrAfterThePreviousLine) {
    const KeyScript script = parseKeyScript("+5 A\n"
                                            "\n"
                                            "   # a comment line\n"
                                            "20 B\n"
                                            "+0 C\n"
                                            "+7 D # comment after the keys\n",
                                            "keys.txt");
    ASSERT_EQ(script.lines.size(), 4u);
    // The first +5 counts from zero, 20 is absolute, +0 repeats 20 and +7 gives 27. Two lines may
    // therefore share a tick; only going backwards is an error.
    const std::uint64_t ticks[] = {5, 20, 20, 27};
    const int lineNumbers[] = {1, 4, 5, 6};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(script.lines[i].tick, ticks[i]) << i;
        EXPECT_EQ(script.lines[i].lineNumber, lineNumbers[i]) << i;
        EXPECT_EQ(script.itemsOf(script.lines[i]).size(), 1u) << i;
    }
}

TEST(KeyScriptTest, ItemsAreKeyNamesCharactersStringsAndShots) {
    // Names match in either case, as ctrl-end and CTRL-Z show. The 1 after the time is a key,
    // since only the first word of a line is a time, and the # inside the quotes does not start a
    // comment.
    const KeyScript script =
        parseKeyScript("10 LEFT y 1 ctrl-end F10 SPACE CTRL-Z \"a \\\"b\\\\ #c\" shot:out/x.png\n"
                       "11 \"\" # an empty string types nothing\n",
                       "keys.txt");
    ASSERT_EQ(script.lines.size(), 2u);
    // A quoted string becomes one item for each character after its escapes are resolved, so the
    // string here gives eight. The screenshot is an item too and keeps its place in the order,
    // which is why back() finds it below.
    const std::vector<std::string> expected = {extendedKey(scan::left),
                                               "y",
                                               "1",
                                               extendedKey(scan::ctrlEnd),
                                               extendedKey(68),
                                               " ",
                                               charKey(26),
                                               "a",
                                               " ",
                                               "\"",
                                               "b",
                                               "\\",
                                               " ",
                                               "#",
                                               "c",
                                               ""};
    EXPECT_EQ(keysOf(script, script.lines[0]), expected);
    EXPECT_EQ(script.shotOf(script.itemsOf(script.lines[0]).back()),
              std::filesystem::path("out/x.png"));
    // The line is kept although it has no items.
    EXPECT_TRUE(script.itemsOf(script.lines[1]).empty());
}

TEST(KeyScriptTest, OnlyCtrlBreakSilencesTheSpeaker) {
    const KeyScript script = parseKeyScript("1 CTRL-BREAK CTRL-C", "keys.txt");
    ASSERT_EQ(script.itemsOf(script.lines.at(0)).size(), 2u);
    const ScriptItem& breakItem = script.itemsOf(script.lines[0])[0];
    const ScriptItem& ctrlC = script.itemsOf(script.lines[0])[1];
    // Both items give the same key, so the breakKey flag is the one thing checked here that tells
    // them apart.
    EXPECT_EQ(breakItem.key(), charKey(ctrlBreakChar));
    EXPECT_EQ(ctrlC.key(), charKey(ctrlBreakChar));
    EXPECT_TRUE(breakItem.breakKey);
    EXPECT_FALSE(ctrlC.breakKey);
}

TEST(KeyScriptTest, BadLinesNameTheFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"1 A\n2 FOO\n", "keys.txt:2: unknown key name FOO"},
        {"10 A\n\n5 B\n", "keys.txt:3: time 5 is before the previous line's time 10"},
        {"A\n", "keys.txt:1: bad time A"},
        {"\"AB\"\n", "keys.txt:1: the line must start with a tick count or +N"},
        {"+ A\n", "keys.txt:1: bad time +"},
        {"-3 A\n", "keys.txt:1: bad time -3"},
        {"99999999999999999999 A\n", "keys.txt:1: time 99999999999999999999 is too large"},
        {"1 \"abc\n", "keys.txt:1: unterminated string"},
        {"1 \"abc\\", "keys.txt:1: unterminated string"},
        {"1 \"a\\nb\"\n", "keys.txt:1: unknown escape \\n"},
        {"1 shot:\n", "keys.txt:1: shot: needs a file name"},
        {"1 F11\n", "keys.txt:1: unknown key name F11"},
    };
    for (const Case& c : cases) {
        try {
            parseKeyScript(c.text, "keys.txt");
            // Reached only if nothing was thrown. The failure is not fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const KeyScriptError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
}

TEST(KeyScriptTest, AMissingFileIsAnErrorNamingIt) {
    try {
        loadKeyScript("/nonexistent/keys.txt");
        ADD_FAILURE() << "no error";
    } catch (const KeyScriptError& e) {
        // Only the path is required, leaving the rest of the wording free.
        EXPECT_NE(std::string(e.what()).find("/nonexistent/keys.txt"), std::string::npos);
    }
}

// Whatever a bad line holds, its message is one short printable line.
TEST(KeyScriptTest, AMessageQuotesOnlyTheStartOfABadWord) {
    const std::string huge(std::size_t(1) << 20, 'X');
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"1 " + huge, "keys.txt:1: unknown key name XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX..."},
        {huge + " A", "keys.txt:1: bad time XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX..."},
        {std::string(100, '9') + " A",
         "keys.txt:1: time 9999999999999999999999999999999999999999... is too large"},
        {"1 \x1B[2J\x7F\xFF", "keys.txt:1: unknown key name \\x1B[2J\\x7F\\xFF"},
        {"1 \"\\\x07\"", "keys.txt:1: unknown escape \\\\x07"},
        // The latest time a script may name: about 15 years of ticks.
        {"8796093022209 A", "keys.txt:1: time 8796093022209 is too large"},
        {"8796093022208 A\n+1 B", "keys.txt:2: time +1 is too large"},
    };
    for (const auto& c : cases) {
        try {
            parseKeyScript(c.text, "keys.txt");
            // Cut short because some of these texts are a megabyte long.
            ADD_FAILURE() << "accepted: " << c.text.substr(0, 40);
        } catch (const KeyScriptError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// A script is kept in lists sized exactly, 16 bytes a line and 8 an item, so
// it never takes more than 8 bytes for each byte of its text, whatever it holds.
std::size_t bytesKept(const KeyScript& script) {
    // Capacity is counted rather than size, so spare room left by a growing list shows up.
    return script.lines.capacity() * sizeof(ScriptLine) +
           script.items.capacity() * sizeof(ScriptItem) + script.shotNames.capacity() +
           script.shotEnds.capacity() * sizeof(std::uint32_t);
}

TEST(KeyScriptTest, AParsedScriptTakesAtMostEightBytesForEachByteOfText) {
    const auto repeated = [](const std::string& piece, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i) text += piece;
        return text;
    };
    // Some cases sit right at the bound. A line "0\n" is 2 bytes of text and keeps 16, and each
    // character of a typed string is 1 byte and keeps 8.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"lines of a time alone", repeated("0\n", 100000)},
        {"one key a line", repeated("0 A\n", 100000)},
        {"many keys on a line", "0" + repeated(" A", 100000)},
        {"a long typed string", "0 \"" + std::string(200000, 'a') + "\""},
        {"named keys", repeated("+1 CTRL-BREAK LEFT F10\n", 10000)},
        {"screenshots", repeated("+1 shot:a.png shot:some/longer/name/of/a/picture.png\n", 10000)},
        {"comments and blank lines", repeated("# nothing\n\n", 10000) + "0 A"},
    };
    // The bound rests on these sizes: a larger ScriptLine or ScriptItem would break it for the
    // tightest cases.
    static_assert(sizeof(ScriptLine) == 16 && sizeof(ScriptItem) == 8);
    for (const auto& c : cases) {
        const KeyScript script = parseKeyScript(c.text, "keys.txt");
        // (An empty name list holds its room inside the script itself.)
        EXPECT_LE(bytesKept(script), 8 * c.text.size() + sizeof(KeyScript)) << c.what;
        // The byte bound alone would miss some slack. With 100000 lines of "0 A\n", lists grown by
        // doubling to 131072 entries would take 3145728 bytes, still under the 3200000 allowed.
        EXPECT_EQ(script.lines.capacity(), script.lines.size()) << c.what;
        EXPECT_EQ(script.items.capacity(), script.items.size()) << c.what;
    }
}

// A replay takes only its script's screenshots, each on its own line's time.
TEST(KeyScriptTest, KeepingOnlyTheShotsKeepsEveryLine) {
    KeyScript script =
        parseKeyScript("1 A shot:a.png B\n2 C\n3 shot:b.png shot:c.png\n4\n5 D", "k");
    // Works in place, so the script is not const. Dropping A and B moves the items that follow,
    // and itemsOf must still find each line's own.
    script.keepShotsOnly();
    ASSERT_EQ(script.lines.size(), 5u);
    std::vector<std::vector<std::string>> shots;
    for (const ScriptLine& line : script.lines) {
        // Added before the items are looked at, so a line without screenshots leaves an empty list
        // and the positions match the script's lines.
        shots.emplace_back();
        for (const ScriptItem& item : script.itemsOf(line)) {
            EXPECT_TRUE(item.isShot());
            shots.back().push_back(script.shotOf(item).string());
        }
    }
    EXPECT_EQ(shots,
              (std::vector<std::vector<std::string>>{{"a.png"}, {}, {"b.png", "c.png"}, {}, {}}));
}

} // namespace
} // namespace glyph
