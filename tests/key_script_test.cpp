// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "frontends/headless/key_script.h"
#include "pc/keys/keyboard.h"

namespace glyph {
namespace {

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
    const std::uint64_t ticks[] = {5, 20, 20, 27};
    const int lineNumbers[] = {1, 4, 5, 6};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(script.lines[i].tick, ticks[i]) << i;
        EXPECT_EQ(script.lines[i].lineNumber, lineNumbers[i]) << i;
        EXPECT_EQ(script.itemsOf(script.lines[i]).size(), 1u) << i;
    }
}

TEST(KeyScriptTest, ItemsAreKeyNamesCharactersStringsAndShots) {
    const KeyScript script =
        parseKeyScript("10 LEFT y 1 ctrl-end F10 SPACE CTRL-Z \"a \\\"b\\\\ #c\" shot:out/x.png\n"
                       "11 \"\" # an empty string types nothing\n",
                       "keys.txt");
    ASSERT_EQ(script.lines.size(), 2u);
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
    EXPECT_TRUE(script.itemsOf(script.lines[1]).empty());
}

TEST(KeyScriptTest, OnlyCtrlBreakSilencesTheSpeaker) {
    const KeyScript script = parseKeyScript("1 CTRL-BREAK CTRL-C", "keys.txt");
    ASSERT_EQ(script.itemsOf(script.lines.at(0)).size(), 2u);
    const ScriptItem& breakItem = script.itemsOf(script.lines[0])[0];
    const ScriptItem& ctrlC = script.itemsOf(script.lines[0])[1];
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
        EXPECT_NE(std::string(e.what()).find("/nonexistent/keys.txt"), std::string::npos);
    }
}

} // namespace
} // namespace glyph
