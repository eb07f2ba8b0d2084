// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/headless/headless_host.h"
#include "game_fixture.h"
#include "pc/pc.h"

namespace glyph {
namespace {

// Exercises the keyboard from the type-ahead buffer up to the line editor. Keys are pressed
// straight into the buffer, scripted through the headless host of a HeadlessPc, or handed out one
// per wait by PeekingHost. Results are read back from returned strings, from the trace text
// HeadlessPc collects and from the screen. For the screen, a test prints the expected text on a
// second Screen and compares rasters, so a leftover cursor mark or stale character counts as a
// failure.
TEST(KeyboardTest, TypeAheadKeepsFifteenKeysAndLosesTheRest) {
    Keyboard keyboard;
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(keyboard.press(charKey(char('A' + i))));
    EXPECT_FALSE(keyboard.press("Z"));
    EXPECT_EQ(keyboard.waiting(), 15u);
    EXPECT_EQ(keyboard.take(), "A");
    EXPECT_TRUE(keyboard.press("Z")); // room again after a read
    std::string rest;
    while (keyboard.hasKey()) rest += keyboard.take();
    // A left before the second Z came in, so the buffer is full again with fifteen keys: B to O,
    // then Z in last place.
    EXPECT_EQ(rest, "BCDEFGHIJKLMNOZ");
    EXPECT_EQ(keyboard.take(), "");
}

TEST(KeyboardTest, KeyNamesReadBack) {
    struct Case {
        std::string key;
        const char* name;
    };
    // Each pair must hold in both directions. F1 to F10 are scan codes 59 to 68; a scan code such
    // as 30 that has no name is written as SCAN and its number.
    const Case cases[] = {
        {extendedKey(scan::left), "LEFT"},
        {extendedKey(scan::up), "UP"},
        {extendedKey(scan::ctrlHome), "CTRL-HOME"},
        {extendedKey(59), "F1"},
        {extendedKey(68), "F10"},
        {extendedKey(30), "SCAN30"},
        {charKey(13), "ENTER"},
        {charKey(27), "ESC"},
        {charKey(8), "BACKSPACE"},
        {charKey(9), "TAB"},
        {" ", "SPACE"},
        {charKey(ctrlBreakChar), "CTRL-C"},
        {charKey(1), "CTRL-A"},
        {charKey(26), "CTRL-Z"},
        {"Y", "Y"},
        {"y", "y"},
        {"#", "#"},
        {std::string(1, '\0'), "CHR0"},
        {charKey(char(200)), "CHR200"},
        {charKey(127), "CHR127"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyName(c.key), c.name);
        EXPECT_EQ(keyFromName(c.name), c.key) << c.name;
    }
    // Aliases go one way: keyName spells these first two keys CTRL-C and BACKSPACE. Lower case is
    // accepted in pgdn, while the single letters Y and y stay different keys.
    EXPECT_EQ(keyFromName("CTRL-BREAK"), charKey(ctrlBreakChar));
    EXPECT_EQ(keyFromName("CTRL-H"), charKey(8));
    EXPECT_EQ(keyFromName("pgdn"), extendedKey(scan::pageDown));
    // An empty result means no such key. F0 and F11 lie just outside F1 to F10, F01 has a leading
    // zero, CHR256 is one past a byte, and SCAN lacks its number.
    for (const char* unknown : {"", "FOO", "F0", "F11", "F01", "CHR256", "SCAN", "CTRL-1", "AB"})
        EXPECT_EQ(keyFromName(unknown), "") << unknown;
}

// A Pc on the headless front end whose keys come from a script.
struct HeadlessPc {
    explicit HeadlessPc(const std::string& keys) : HeadlessPc(parseKeyScript(keys, "keys")) {}
    // The host is built on pc, and pc then points at the host and at the trace member. The object
    // must therefore stay where it was built; the fixture below holds it through a unique_ptr.
    explicit HeadlessPc(KeyScript script) {
        HeadlessConfig config;
        config.script = std::move(script);
        host = std::make_unique<HeadlessHost>(pc, std::move(config));
        pc.host = host.get();
        pc.trace = &trace;
    }

    // The trace lines of one kind of event.
    std::vector<std::string> events(const std::string& ev) const {
        return test::traceEvents(traceText.str(), ev);
    }

    Pc pc;
    std::unique_ptr<HeadlessHost> host;
    std::ostringstream traceText;
    // Must stay below traceText: members are built in declaration order, and the trace is given
    // that stream.
    Trace trace{traceText};
};

// Set as pc.keySource, it records the whole key of each read reported to it, even where the reader
// was handed less.
struct RecordingObserver : KeySource {
    void observe(Op op, const std::string& key) override { reads.push_back({op, key}); }
    std::vector<std::pair<Op, std::string>> reads;
};

// A cursor key is two characters, a zero and a scan code. waitKey hands back just the zero, and
// the next read moves on to Y, while the observer and the trace still get the whole key.
TEST(KeyboardTest, WaitKeyDropsTheScanCodeOfACursorKey) {
    HeadlessPc h("10 LEFT Y");
    RecordingObserver observer;
    h.pc.keySource = &observer;
    EXPECT_EQ(waitKey(h.pc), std::string(1, '\0'));
    EXPECT_EQ(waitKey(h.pc), "Y"); // the scan code 75 never arrives
    EXPECT_EQ(h.pc.now(), 10 * unitsPerTick);
    EXPECT_EQ(h.events("key"), (std::vector<std::string>{
                                   "{\"ev\":\"key\",\"t\":10,\"op\":\"wait\",\"key\":\"LEFT\"}",
                                   "{\"ev\":\"key\",\"t\":10,\"op\":\"wait\",\"key\":\"Y\"}"}));
    ASSERT_EQ(observer.reads.size(), 2u);
    EXPECT_EQ(observer.reads[0].first, KeySource::Op::wait);
    EXPECT_EQ(observer.reads[0].second, extendedKey(scan::left));
}

TEST(KeyboardTest, PollKeyReadsOneKeyWithoutWaiting) {
    HeadlessPc h("");
    RecordingObserver observer;
    h.pc.keySource = &observer;
    EXPECT_EQ(pollKey(h.pc), "");
    h.pc.keyboard.press(extendedKey(scan::right));
    h.pc.keyboard.press("U");
    // Unlike waitKey, pollKey returns both characters of an extended key. It still takes just one
    // key, so U remains in the buffer.
    EXPECT_EQ(pollKey(h.pc), extendedKey(scan::right));
    EXPECT_EQ(h.pc.keyboard.waiting(), 1u);
    EXPECT_EQ(pollKey(h.pc), "U");
    EXPECT_EQ(h.pc.now(), 0u);
    // The empty poll is shown to the observer but not traced.
    EXPECT_EQ(observer.reads.size(), 3u);
    EXPECT_EQ(observer.reads[0].second, "");
    EXPECT_EQ(h.events("key").size(), 2u);
    EXPECT_EQ(h.events("key")[0], "{\"ev\":\"key\",\"t\":0,\"op\":\"poll\",\"key\":\"RIGHT\"}");
}

TEST(KeyboardTest, DiscardTypeAheadEmptiesTheBuffer) {
    HeadlessPc h("");
    h.pc.keyboard.press("A");
    h.pc.keyboard.press("B");
    discardTypeAhead(h.pc);
    EXPECT_EQ(pollKey(h.pc), "");
}

// ---- The line editor ----

constexpr int startRow = 5;

// Each item of `items` (key script syntax) arrives on its own tick.
KeyScript oneKeyPerTick(const std::string& items) {
    // The prefix makes the items one script line at tick 1; the loop then deals them out again,
    // one line per item. For A LEFT ENTER that gives ticks 1, 2 and 3. Spreading the keys keeps
    // long lines clear of the fifteen-key limit of the buffer.
    const KeyScript parsed = parseKeyScript("1 " + items, "case");
    KeyScript script;
    std::uint64_t tick = 1;
    for (const ScriptItem& item : parsed.itemsOf(parsed.lines.at(0))) {
        script.addLine(tick++, 1);
        script.addKey(item.key(), item.breakKey);
    }
    return script;
}

// The graphics screen with `text` printed at the line's start.
Screen printedLine(const std::string& text) {
    Screen screen;
    screen.setGraphicsMode(true);
    screen.locate(startRow, 1);
    for (char c : text) screen.putChar(static_cast<unsigned char>(c));
    return screen;
}

class LineEditorTest : public ::testing::Test {
  protected:
    // Every call builds a new machine, so no screen, sound or trace carries over from the case
    // before. It stays in h after the return for the checks that follow.
    std::string typeLine(const std::string& items, const std::string& prompt = "") {
        h = std::make_unique<HeadlessPc>(oneKeyPerTick(items));
        h->pc.screen.setGraphicsMode(true);
        h->pc.screen.locate(startRow, 1);
        return readLine(h->pc, prompt);
    }

    // Frequencies of the tones queued, in order.
    std::vector<std::string> tones() const {
        // Keeps the tail of each trace line from the f field on, such as "f":1000,"units":32},
        // which drops the time. A tone line without that field would make substr throw.
        std::vector<std::string> out;
        for (const std::string& line : h->events("tone"))
            out.push_back(line.substr(line.find("\"f\"")));
        return out;
    }

    std::unique_ptr<HeadlessPc> h;
};

TEST_F(LineEditorTest, EditingKeys) {
    struct Case {
        const char* name;
        std::string items;
        std::string line;
        int beeps = 0;
    };
    // In overwrite, two LEFTs put the cursor on B and X replaces it. In the case where a cursor
    // move ends insert, X goes in before B, LEFT steps back onto X, and Y replaces it: AYBC. Tab
    // stops are columns 8 and 16, so TAB after seven characters, already at column 8, adds eight
    // blanks. Moving or deleting past either end is silent; the beep is for refused keys.
    const Case cases[] = {
        {"typing", "\"ABC\" ENTER", "ABC"},
        {"overwrite", "\"ABC\" LEFT LEFT X ENTER", "AXC"},
        {"insert", "\"ABC\" LEFT LEFT INS \"XY\" ENTER", "AXYBC"},
        {"insert at the end appends", "\"AB\" INS C ENTER", "ABC"},
        {"cursor move ends insert", "\"ABC\" LEFT LEFT INS X LEFT Y ENTER", "AYBC"},
        {"ins twice is overwrite", "\"ABC\" LEFT LEFT INS INS X ENTER", "AXC"},
        {"backspace", "\"ABC\" LEFT BACKSPACE ENTER", "AC"},
        {"backspace at start", "BACKSPACE \"AB\" LEFT LEFT BACKSPACE ENTER", "AB"},
        {"del", "\"ABC\" LEFT LEFT DEL ENTER", "AC"},
        {"del at end", "\"AB\" DEL ENTER", "AB"},
        {"left stops at start", "\"AB\" LEFT LEFT LEFT X ENTER", "XB"},
        {"right stops at end", "\"AB\" LEFT RIGHT RIGHT C ENTER", "ABC"},
        {"end", "\"ABC\" LEFT LEFT END D ENTER", "ABCD"},
        {"ctrl-end", "\"ABCD\" LEFT LEFT CTRL-END ENTER", "AB"},
        {"ctrl-e", "\"ABCD\" LEFT LEFT LEFT CTRL-E ENTER", "A"},
        {"esc blanks the line", "\"ABC\" ESC D ENTER", "D"},
        {"tab to column 8", "TAB X ENTER", std::string(7, ' ') + "X"},
        {"tab at a stop goes to the next", "\"1234567\" TAB X ENTER",
         "1234567" + std::string(8, ' ') + "X"},
        {"tab inserts", "\"AB\" LEFT INS TAB ENTER", "A" + std::string(6, ' ') + "B"},
        {"enter inside the line", "\"ABC\" LEFT LEFT ENTER", "ABC"},
        {"empty line", "ENTER", ""},
        {"line filling its row", "\"" + std::string(40, 'W') + "\" ENTER", std::string(40, 'W')},
        {"refused keys beep", "A HOME CTRL-HOME UP DOWN CTRL-LEFT CTRL-RIGHT B ENTER", "AB", 6},
        {"refused control keys beep", "CTRL-B CTRL-F CTRL-J CTRL-K CTRL-L CTRL-A F1 PGUP ENTER", "",
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(typeLine(c.items), c.line);
        // The echo shows the line and nothing else: no cursor mark, no leftovers.
        EXPECT_TRUE(h->pc.screen.raster() == printedLine(c.line).raster());
        // This covers the forty-character line too: a line that exactly fills its row ends one row
        // down, not two.
        EXPECT_EQ(h->pc.screen.cursorRow(), startRow + 1);
        EXPECT_EQ(h->pc.screen.cursorColumn(), 1);
        const std::string high = "\"f\":1000,\"units\":32}";
        const std::string low = "\"f\":500,\"units\":32}";
        std::vector<std::string> beeps;
        // One beep is two tones, the high one first, so six refused keys queue twelve tones.
        for (int i = 0; i < c.beeps; ++i) beeps.insert(beeps.end(), {high, low});
        EXPECT_EQ(tones(), beeps);
    }
}

TEST_F(LineEditorTest, FullLineRefusesTheNextCharacterWithTheBeep) {
    const std::string full(255, 'A');
    // The B is character 256. It is dropped with a single beep, and ENTER still returns the 255
    // before it.
    EXPECT_EQ(typeLine("\"" + full + "B\" ENTER"), full);
    EXPECT_EQ(tones(),
              (std::vector<std::string>{"\"f\":1000,\"units\":32}", "\"f\":500,\"units\":32}"}));
    EXPECT_TRUE(h->pc.screen.raster() == printedLine(full).raster());
}

TEST_F(LineEditorTest, InsertingIntoAFullLinePushesOutItsLastCharacter) {
    // The line is exactly 255 characters. Two LEFTs from its end put the cursor at index 253, on
    // the last A; X goes in there, that A moves to index 254 and Z falls off. Unlike typing at the
    // end, this makes no beep.
    const std::string full = "B" + std::string(253, 'A') + "Z";
    std::string expected = full;
    expected.insert(253, "X");
    expected.pop_back();
    EXPECT_EQ(typeLine("\"" + full + "\" LEFT LEFT INS X ENTER"), expected);
    EXPECT_TRUE(tones().empty());
    EXPECT_TRUE(h->pc.screen.raster() == printedLine(expected).raster());
}

TEST_F(LineEditorTest, LineThatScrollsTheWindowIsEditedWhereItMovedTo) {
    struct Case {
        const char* items;
        std::string line;
        std::string shown; // what the screen holds from row 24, column 30, scrolled alike
        bool enterScrolls; // the line ends on row 24
    };
    // From column 30, eleven characters fit on row 24; the other four wrap and scroll the window,
    // so the line now starts on row 23. Five LEFTs reach K, and BACKSPACE removes J. Both shown
    // strings have fifteen characters, with blanks for erased ones, so printing them scrolls the
    // same way. After ESC the short line XY ends on row 23, and ENTER moves down without
    // scrolling.
    const Case cases[] = {
        {"\"ABCDEFGHIJKLMNO\" LEFT LEFT LEFT LEFT LEFT BACKSPACE ENTER", "ABCDEFGHIKLMNO",
         "ABCDEFGHIKLMNO ", true},
        {"\"ABCDEFGHIJKLMNO\" ESC \"XY\" ENTER", "XY", "XY" + std::string(13, ' '), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        h = std::make_unique<HeadlessPc>(oneKeyPerTick(c.items));
        h->pc.screen.setGraphicsMode(true);
        h->pc.screen.locate(24, 30);
        EXPECT_EQ(readLine(h->pc, ""), c.line);
        Screen expected;
        expected.setGraphicsMode(true);
        expected.locate(24, 30);
        for (char ch : c.shown) expected.putChar(static_cast<unsigned char>(ch));
        if (c.enterScrolls) expected.newLine();
        EXPECT_TRUE(h->pc.screen.raster() == expected.raster());
        EXPECT_EQ(h->pc.screen.cursorRow(), 24);
        EXPECT_EQ(h->pc.screen.cursorColumn(), 1);
    }
}

TEST_F(LineEditorTest, PromptIsPrintedWithoutTheFitTest) {
    // 45 characters from column 1 wrap onto the next row; printText would do the
    // same, but from column 30 it would move to the next row first.
    const std::string prompt = "Your name, please, for the record of the day:";
    h = std::make_unique<HeadlessPc>(oneKeyPerTick("A ENTER"));
    h->pc.screen.setGraphicsMode(true);
    h->pc.screen.locate(startRow, 30);
    EXPECT_EQ(readLine(h->pc, prompt), "A");
    Screen expected;
    expected.setGraphicsMode(true);
    expected.locate(startRow, 30);
    // From column 30, eleven characters of the prompt stay on the first row and 34 go to the next,
    // so the typed A lands in column 35. The prompt is not part of the returned line.
    for (char c : prompt + "A") expected.putChar(static_cast<unsigned char>(c));
    EXPECT_TRUE(h->pc.screen.raster() == expected.raster());
}

TEST_F(LineEditorTest, KeysAreTracedAsLineReads) {
    EXPECT_EQ(typeLine("A LEFT ENTER"), "A");
    EXPECT_EQ(h->events("key"), (std::vector<std::string>{
                                    "{\"ev\":\"key\",\"t\":1,\"op\":\"line\",\"key\":\"A\"}",
                                    "{\"ev\":\"key\",\"t\":2,\"op\":\"line\",\"key\":\"LEFT\"}",
                                    "{\"ev\":\"key\",\"t\":3,\"op\":\"line\",\"key\":\"ENTER\"}"}));
}

TEST_F(LineEditorTest, CtrlCEndsTheProgram) {
    h = std::make_unique<HeadlessPc>(oneKeyPerTick("A B CTRL-C C ENTER"));
    h->pc.screen.setGraphicsMode(true);
    h->pc.sound.push({440, 10000}); // a tune still playing
    // readLine has to leave by ProgramExit; a normal return is reported as a failure.
    try {
        readLine(h->pc, "");
        ADD_FAILURE() << "readLine returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, breakExitStatus);
    }
    // The break tidies up before the exception arrives here: the tune is cut off, the display is
    // back in text mode and the type-ahead is empty.
    EXPECT_TRUE(h->pc.sound.idle());
    EXPECT_EQ(h->pc.screen.mode(), DisplayMode::text40);
    EXPECT_EQ(h->pc.keyboard.waiting(), 0u);
    EXPECT_EQ(h->pc.now(), 3 * unitsPerTick); // the keys after it were never read
}

// A front end that hands out one key per wait and remembers what the screen
// showed while the editor waited.
class PeekingHost : public Host {
  public:
    PeekingHost(Pc& pc, std::vector<std::string> keys) : pc_(pc), keys_(std::move(keys)) {}
    std::uint64_t now() override { return 0; }
    void waitUntil(std::uint64_t deadline, bool) override {
        // A wait with a deadline returns at once and uses up no key; just the open-ended waits
        // deliver one.
        if (deadline != noDeadline) return;
        // With no keys left, returning would leave the editor waiting for a key that never comes,
        // so the exception ends the read.
        if (next_ >= keys_.size()) throw ProgramExit{};
        // The copy is taken before the key goes in, so seen[i] is the screen as it stood before
        // key i had any effect.
        seen.push_back(pc_.screen);
        pc_.keyboard.press(keys_[next_++]);
    }
    std::vector<Screen> seen;

  private:
    Pc& pc_;
    std::vector<std::string> keys_;
    std::size_t next_ = 0;
};

TEST(LineEditorMarkTest, MarkIsShownAtTheCursorWhileWaiting) {
    Pc pc;
    PeekingHost host(pc, {"A", extendedKey(scan::insert), charKey(27), charKey(13)});
    pc.host = &host;
    pc.screen.setGraphicsMode(true);
    pc.screen.locate(startRow, 1);
    EXPECT_EQ(readLine(pc, ""), "");
    ASSERT_EQ(host.seen.size(), 4u);
    // The cell of the cursor: column 1 at first, column 2 after "A".
    auto markRows = [](const Screen& screen, int column) {
        std::string rows;
        // A row becomes # when all eight of its pixels have colour 3; one other pixel makes it a
        // dot. For column 2 the cell covers x 8 to 15 and y 32 to 39.
        for (int y = 0; y < 8; ++y) {
            bool full = true;
            for (int x = 0; x < 8; ++x)
                full = full && screen.pixel((column - 1) * 8 + x, (startRow - 1) * 8 + y) == 3;
            rows += full ? '#' : '.';
        }
        return rows;
    };
    EXPECT_EQ(markRows(host.seen[0], 1), "########");
    EXPECT_EQ(markRows(host.seen[1], 2), "########");
    EXPECT_EQ(markRows(host.seen[2], 2), "....####"); // insert mode: the lower half
    EXPECT_EQ(markRows(host.seen[3], 1), "########"); // Esc ended insert mode
    EXPECT_TRUE(pc.screen.raster() == printedLine("").raster());
}

} // namespace
} // namespace glyph
