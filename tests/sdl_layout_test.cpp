// SPDX-License-Identifier: MIT
// The window's keys on US, German (QWERTZ), French (AZERTY) and Russian
// keyboards: the events pushed are those SDL gives on X for such a keyboard
// (key position, the layout's key code, and the text that follows the press).
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "frontends/sdl/sdl_host.h"
#include "frontends/sdl/sdl_keys.h"
#include "game/actors/player.h"
#include "game/base/game.h"
#include "game/progression/high_score.h"
#include "game/progression/score_store.h"
#include "game/progression/score_text.h"
#include "pc/pc.h"

namespace glyph {
namespace {

// The modifier held around a press. altGr and alt are kept apart because they are different keys,
// the right and the left Alt, and the right one can produce characters on some layouts.
enum class Held { nothing, shift, altGr, ctrl, alt };

// One press as a keyboard of a layout sends it.
struct Press {
    // Position and key code are given separately because they differ between layouts: the German Z
    // has scancode Y and key code 'z'. A null text means that no text event follows the press, as
    // with the cursor keys.
    SDL_Scancode scancode;
    SDL_Keycode sym;
    Held held = Held::nothing;
    const char* text = nullptr; // what text input gives with the press
};

enum class Layout { us, german, french };
// Names the layout in failure messages. The final return is there for a value outside the
// enumeration, so that every path returns a string.
const char* layoutName(Layout layout) {
    switch (layout) {
    case Layout::us:
        return "US";
    case Layout::german:
        return "German";
    case Layout::french:
        return "French";
    }
    return "?";
}
// The layouts the tests loop over. Another layout needs an entry here, a case in both switches and
// a column in TypedKey.
constexpr Layout layouts[] = {Layout::us, Layout::german, Layout::french};

// A key by the character a player of the layout types with it (capitals with
// the game's Caps Lock; the host's own Caps Lock is off, so text is small).
struct TypedKey {
    char wanted;
    Press us, german, french;
};
// Each row gives US, German and French in that order. The same character can need another position
// or modifier: '@' is Shift-2 on the US keyboard, AltGr-Q on the German and AltGr-0 on the French.
// Every character in the jump letters and the names typed below needs a row. The French '1' comes
// with the text "&", so its row demands that text alone does not decide an unshifted key.
const std::vector<TypedKey> typedKeys = {
    {'A',
     {SDL_SCANCODE_A, 'a', Held::nothing, "a"},
     {SDL_SCANCODE_A, 'a', Held::nothing, "a"},
     {SDL_SCANCODE_Q, 'a', Held::nothing, "a"}},
    {'Q',
     {SDL_SCANCODE_Q, 'q', Held::nothing, "q"},
     {SDL_SCANCODE_Q, 'q', Held::nothing, "q"},
     {SDL_SCANCODE_A, 'q', Held::nothing, "q"}},
    {'Z',
     {SDL_SCANCODE_Z, 'z', Held::nothing, "z"},
     {SDL_SCANCODE_Y, 'z', Held::nothing, "z"},
     {SDL_SCANCODE_W, 'z', Held::nothing, "z"}},
    {'Y',
     {SDL_SCANCODE_Y, 'y', Held::nothing, "y"},
     {SDL_SCANCODE_Z, 'y', Held::nothing, "y"},
     {SDL_SCANCODE_Y, 'y', Held::nothing, "y"}},
    {'W',
     {SDL_SCANCODE_W, 'w', Held::nothing, "w"},
     {SDL_SCANCODE_W, 'w', Held::nothing, "w"},
     {SDL_SCANCODE_Z, 'w', Held::nothing, "w"}},
    {'M',
     {SDL_SCANCODE_M, 'm', Held::nothing, "m"},
     {SDL_SCANCODE_M, 'm', Held::nothing, "m"},
     {SDL_SCANCODE_SEMICOLON, 'm', Held::nothing, "m"}},
    {'N',
     {SDL_SCANCODE_N, 'n', Held::nothing, "n"},
     {SDL_SCANCODE_N, 'n', Held::nothing, "n"},
     {SDL_SCANCODE_N, 'n', Held::nothing, "n"}},
    {'E',
     {SDL_SCANCODE_E, 'e', Held::nothing, "e"},
     {SDL_SCANCODE_E, 'e', Held::nothing, "e"},
     {SDL_SCANCODE_E, 'e', Held::nothing, "e"}},
    {'I',
     {SDL_SCANCODE_I, 'i', Held::nothing, "i"},
     {SDL_SCANCODE_I, 'i', Held::nothing, "i"},
     {SDL_SCANCODE_I, 'i', Held::nothing, "i"}},
    {'U',
     {SDL_SCANCODE_U, 'u', Held::nothing, "u"},
     {SDL_SCANCODE_U, 'u', Held::nothing, "u"},
     {SDL_SCANCODE_U, 'u', Held::nothing, "u"}},
    {'X',
     {SDL_SCANCODE_X, 'x', Held::nothing, "x"},
     {SDL_SCANCODE_X, 'x', Held::nothing, "x"},
     {SDL_SCANCODE_X, 'x', Held::nothing, "x"}},
    {'/',
     {SDL_SCANCODE_SLASH, '/', Held::nothing, "/"},
     {SDL_SCANCODE_7, '7', Held::shift, "/"},
     {SDL_SCANCODE_PERIOD, ':', Held::shift, "/"}},
    {'@',
     {SDL_SCANCODE_2, '2', Held::shift, "@"},
     {SDL_SCANCODE_Q, 'q', Held::altGr, "@"},
     {SDL_SCANCODE_0, '0', Held::altGr, "@"}},
    {'-',
     {SDL_SCANCODE_MINUS, '-', Held::nothing, "-"},
     {SDL_SCANCODE_SLASH, '-', Held::nothing, "-"},
     {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, Held::nothing, "-"}},
    {'1', // the top row of AZERTY gives its digits, as SDL reports them
     {SDL_SCANCODE_1, '1', Held::nothing, "1"},
     {SDL_SCANCODE_1, '1', Held::nothing, "1"},
     {SDL_SCANCODE_1, '1', Held::nothing, "&"}},
};

// Looks the character up by what the game should read, so letters have to be asked for as
// capitals.
Press keyFor(Layout layout, char wanted) {
    for (const TypedKey& key : typedKeys) {
        if (key.wanted != wanted) continue;
        switch (layout) {
        case Layout::us:
            return key.us;
        case Layout::german:
            return key.german;
        case Layout::french:
            return key.french;
        }
    }
    // ADD_FAILURE marks the test as failed without leaving the function, which has to return a
    // Press. The fatal gtest macros cannot be used in a function that returns a value.
    ADD_FAILURE() << "no key for " << wanted;
    return {SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN};
}

// The real host on SDL's window-less video driver, with the game's Caps Lock.
class SdlLayoutTest : public ::testing::Test {
  protected:
    // The hints have to be set before the host is made, as SDL reads them when it starts its
    // subsystems. Override priority makes them win over the environment of the machine running the
    // tests. The audio name matches no SDL driver, so no real device is opened.
    SdlLayoutTest() {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "no-such-device", SDL_HINT_OVERRIDE);
        host = makeSdlHost(pc, WindowSettings{});
        // pc gets a plain pointer while the fixture keeps ownership through the unique_ptr.
        pc.host = host.get();
        pc.keyboard.setKeyboardToggles(KeyboardToggles{.capsLock = true});
    }

    // The event starts zeroed, so its modifier field stays empty and it does not count as a
    // repeat. Shift, Ctrl and Alt therefore reach the host just through key events of their own,
    // which pushPress sends.
    static void pushKey(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = sym;
        SDL_PushEvent(&event);
    }
    static void pushText(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // The event holds its text in an array of fixed size, so the string is copied into it, cut
        // to fit if need be and terminated.
        SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
        SDL_PushEvent(&event);
    }
    // SDL_SCANCODE_UNKNOWN is the answer for no modifier, and pushPress tests for it before it
    // sends the outer key events.
    static SDL_Scancode modifier(Held held) {
        switch (held) {
        case Held::shift:
            return SDL_SCANCODE_LSHIFT;
        case Held::altGr:
            return SDL_SCANCODE_RALT;
        case Held::ctrl:
            return SDL_SCANCODE_LCTRL;
        case Held::alt:
            return SDL_SCANCODE_LALT;
        case Held::nothing:
            break;
        }
        return SDL_SCANCODE_UNKNOWN;
    }
    // Down and up, with its modifier around it, as the keyboard sends it.
    static void pushPress(const Press& press) {
        // The order matters: the text follows its key press directly, before the release. A German
        // '/' becomes left Shift down, 7 down, text "/", 7 up, left Shift up. Releasing the
        // modifier last keeps it in force for the whole press and out of the next one.
        const SDL_Scancode held = modifier(press.held);
        if (held != SDL_SCANCODE_UNKNOWN) pushKey(SDL_KEYDOWN, held, SDL_GetKeyFromScancode(held));
        pushKey(SDL_KEYDOWN, press.scancode, press.sym);
        if (press.text) pushText(press.text);
        pushKey(SDL_KEYUP, press.scancode, press.sym);
        if (held != SDL_SCANCODE_UNKNOWN) pushKey(SDL_KEYUP, held, SDL_GetKeyFromScancode(held));
    }
    // What the game reads for one press.
    std::string read(const Press& press) {
        pushPress(press);
        // The events are already queued when the wait begins. It has no deadline, so the press
        // itself has to end it, and this helper suits just presses that deliver a key.
        host->waitUntil(noDeadline, true);
        std::string key = pc.keyboard.take();
        // One press must give exactly one key. A host that took both the key event and its text
        // event as input would leave a second one here.
        EXPECT_FALSE(pc.keyboard.hasKey());
        return key;
    }

    // host is made from pc and declared after it, so it is destroyed first, while pc still exists.
    Pc pc;
    std::unique_ptr<Host> host;
};

// Letter and cursor key are read through the host and decoded separately, and both must give the
// same direction.
TEST_F(SdlLayoutTest, TheJumpLettersAreThoseOnTheKeysOnEveryLayout) {
    struct Jump {
        char letter;
        SDL_Scancode cursor;
        SDL_Keycode cursorSym;
        float col, row;
    };
    const std::vector<Jump> jumps = {
        {'I', SDL_SCANCODE_UP, SDLK_UP, 0.5f, -0.5f},
        {'U', SDL_SCANCODE_LEFT, SDLK_LEFT, -0.5f, -0.5f},
        {'Z', SDL_SCANCODE_DOWN, SDLK_DOWN, -0.5f, 0.5f}, // left and down
        {'X', SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0.5f, 0.5f},
    };
    for (const Layout layout : layouts) {
        for (const Jump& jump : jumps) {
            // The letter is looked up for the layout, so its position varies: Z is pushed as
            // scancode Y on the German keyboard and as W on the French. Going by position would
            // give "Y" or "W" and fail the comparison below.
            const std::string letter = read(keyFor(layout, jump.letter));
            const std::string cursor = read({jump.cursor, jump.cursorSym});
            const JumpDirection byLetter = decodeJumpKey(letter);
            const JumpDirection byCursor = decodeJumpKey(cursor);
            const std::string what = std::string(layoutName(layout)) + " " + jump.letter;
            EXPECT_EQ(letter, std::string(1, jump.letter)) << what;
            EXPECT_TRUE(byLetter.valid && byCursor.valid) << what;
            EXPECT_EQ(byLetter.col, jump.col) << what;
            EXPECT_EQ(byLetter.row, jump.row) << what;
            EXPECT_EQ(byCursor.col, jump.col) << what;
            EXPECT_EQ(byCursor.row, jump.row) << what;
        }
    }
}

TEST_F(SdlLayoutTest, KeysWithoutACharacterAndCtrlOrAltGoByPosition) {
    struct Case {
        const char* what;
        Press press;
        std::string expected;
    };
    // The right Alt rows show how AltGr is told from Alt. Q with the text "q" is just the key's
    // own letter, so it counts as Alt-Q, scan code 16, whereas typedKeys has Q with the text "@"
    // giving that character. The euro sign is not ASCII, so that press falls back to Alt-E, 18.
    // Shifted Russian Q gives "q" because Shift inverts the game's Caps Lock, and shifted sharp s
    // gives its text "?" where the position would give "_".
    const std::vector<Case> cases = {
        {"Enter", {SDL_SCANCODE_RETURN, SDLK_RETURN}, charKey(13)},
        {"Backspace", {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE}, charKey(8)},
        {"Tab", {SDL_SCANCODE_TAB, SDLK_TAB, Held::nothing, "\t"}, charKey(9)},
        {"Esc", {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE}, charKey(27)},
        {"Del", {SDL_SCANCODE_DELETE, SDLK_DELETE}, extendedKey(scan::del)},
        {"Home", {SDL_SCANCODE_HOME, SDLK_HOME}, extendedKey(scan::home)},
        // F2, as F1 is the window's own (it shows the keys).
        {"F2", {SDL_SCANCODE_F2, SDLK_F2}, extendedKey(static_cast<unsigned char>(scan::f1 + 1))},
        {"keypad 8, Num Lock off", {SDL_SCANCODE_KP_8, SDLK_KP_8}, extendedKey(scan::up)},
        // German keys: Z sits where a US keyboard has Y.
        {"Ctrl with German Z is Ctrl-Y", {SDL_SCANCODE_Y, 'z', Held::ctrl}, charKey(25)},
        {"Alt with German Z is Alt-Y", {SDL_SCANCODE_Y, 'z', Held::alt, "z"}, extendedKey(21)},
        {"right Alt of a US keyboard is Alt",
         {SDL_SCANCODE_Q, 'q', Held::altGr, "q"},
         extendedKey(16)},
        {"AltGr with a character outside ASCII",
         {SDL_SCANCODE_E, 'e', Held::altGr, "€"},
         extendedKey(18)},
        // Characters outside ASCII: by position.
        {"Russian Q key", {SDL_SCANCODE_Q, 0x439, Held::nothing, "й"}, "Q"},
        {"Russian Q key with Shift", {SDL_SCANCODE_Q, 0x439, Held::shift, "Й"}, "q"},
        {"Russian full stop key", {SDL_SCANCODE_SLASH, '.', Held::nothing, "."}, "."},
        {"German sharp s", {SDL_SCANCODE_MINUS, 0xDF, Held::nothing, "ß"}, "-"},
        {"German Shift and sharp s", {SDL_SCANCODE_MINUS, 0xDF, Held::shift, "?"}, "?"},
        {"German umlaut", {SDL_SCANCODE_APOSTROPHE, 0xE4, Held::nothing, "ä"}, "'"},
        {"German dead key", {SDL_SCANCODE_GRAVE, SDLK_SCANCODE_MASK}, "`"},
        // With Shift the character comes from the text; without it, by position.
        {"German Shift-7", {SDL_SCANCODE_7, '7', Held::shift, "/"}, "/"},
        {"German Shift-7 without text", {SDL_SCANCODE_7, '7', Held::shift}, "&"},
        {"US Shift-7", {SDL_SCANCODE_7, '7', Held::shift, "&"}, "&"},
        {"French Shift and the 1 key", {SDL_SCANCODE_1, '1', Held::shift, "1"}, "1"},
        {"French comma key", {SDL_SCANCODE_M, ',', Held::nothing, ","}, ","},
    };
    // All rows share one host and keyboard, so each press must leave no modifier held for the next
    // row.
    for (const Case& c : cases) EXPECT_EQ(read(c.press), c.expected) << c.what;
}

TEST_F(SdlLayoutTest, CursorKeysAndCtrlBreakAreTheSameOnEveryLayout) {
    // Every layout sends these keys alike; Ctrl-C is the C key of each.
    for (const Layout layout : layouts) {
        const char* name = layoutName(layout);
        EXPECT_EQ(read({SDL_SCANCODE_UP, SDLK_UP}), extendedKey(scan::up)) << name;
        EXPECT_EQ(read({SDL_SCANCODE_DOWN, SDLK_DOWN}), extendedKey(scan::down)) << name;
        EXPECT_EQ(read({SDL_SCANCODE_LEFT, SDLK_LEFT}), extendedKey(scan::left)) << name;
        EXPECT_EQ(read({SDL_SCANCODE_RIGHT, SDLK_RIGHT}), extendedKey(scan::right)) << name;
        for (const Press& breakKey :
             {Press{SDL_SCANCODE_PAUSE, SDLK_PAUSE, Held::ctrl},
              Press{SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, Held::ctrl}}) {
            // A new tone for each break key, since the one before has just emptied the queue and
            // an idle queue would prove nothing.
            pc.sound.push({440, 1000});
            EXPECT_EQ(read(breakKey), charKey(ctrlBreakChar)) << name;
            EXPECT_TRUE(pc.sound.idle()) << name << " Ctrl-Break silences";
        }
        // The last Ctrl-Break left the queue idle, so Ctrl-C needs a tone of its own that can go
        // on sounding. It is stopped afterwards so that it does not carry over into the next
        // layout.
        pc.sound.push({440, 1000});
        EXPECT_EQ(read({SDL_SCANCODE_C, 'c', Held::ctrl}), charKey(ctrlBreakChar)) << name;
        EXPECT_FALSE(pc.sound.idle()) << name << " Ctrl-C leaves the sound alone";
        pc.sound.stopAll();
    }
}

TEST_F(SdlLayoutTest, ANameIsSavedAsTypedOnEveryLayout) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes running at the same time from deleting each
    // other's files.
    const fs::path dir = fs::path(GLYPH_TEST_OUTPUT) / ("sdl_layout-" + std::to_string(getpid()));
    // The second name gathers characters that change position or modifier between the layouts,
    // such as Z, Q, '/' and '@'.
    const std::vector<std::string> names = {"ANNE", "ZQ/MW@Y-1"};
    for (const Layout layout : layouts) {
        for (const std::string& name : names) {
            // Every round saves the same score, so a file left by the round before could pass for
            // this round's result, or stand in the way of a new high score.
            fs::remove_all(dir);
            fs::create_directories(dir);
            Game game(pc);
            // Both directories point to the emptied one, so scores already on the machine neither
            // affect the test nor get overwritten.
            game.settings.dataDir = dir;
            game.settings.legacyScoreDir = dir;
            game.state.score = 4200;
            pc.screen.setGraphicsMode(true);
            // The whole name and the closing Enter are queued before the screen starts, because
            // newHighScoreScreen runs to its end on this thread and nothing could be pushed while
            // it waits for keys.
            for (const char c : name) pushPress(keyFor(layout, c));
            pushPress({SDL_SCANCODE_RETURN, SDLK_RETURN, Held::nothing, nullptr});
            newHighScoreScreen(game);
            // pc is shared by all rounds while each has its own Game, so a tone still queued would
            // otherwise sound on into the next one.
            pc.sound.stopAll();

            const std::string what = std::string(layoutName(layout)) + " " + name;
            EXPECT_EQ(game.state.highScoreName, name) << what;
            std::ifstream file(dir / "SCORE.DAT", std::ios::binary);
            // The empty braces are the end-of-stream iterator, so this reads the whole file. A
            // missing file gives an empty vector and shows up as a mismatch in the comparison,
            // which covers every byte, score and name alike.
            const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
            EXPECT_EQ(bytes, formatScoreFile(4200, name)) << what;
        }
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace glyph
