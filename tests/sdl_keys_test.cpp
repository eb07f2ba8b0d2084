// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontends/sdl/sdl_keys.h"
#include "pc/host.h"
#include "pc/keys/key_feed.h"
#include "pc/keys/keyboard.h"
#include "pc/pc.h"
#include "pc/sound/sound_queue.h"

namespace glyph {
namespace {

// Gives the expected value the optional type that biosKey's result is compared with, so a table
// row can hold either a key or std::nullopt in the same column. The number is a scan code: ext(45)
// stands for Alt-X.
std::optional<std::string> ext(unsigned char code) {
    return extendedKey(code);
}
// The counterpart of ext for keys that give a character. Control characters go in by number, so
// chr(1) is what Ctrl-A has to deliver.
std::optional<std::string> chr(char c) {
    return charKey(c);
}

// One row of the table below. An expected value of std::nullopt means that the press must deliver
// no key at all, which differs from delivering an empty string.
struct KeyCase {
    const char* what;
    SDL_Scancode scancode;
    KeyboardToggles toggles;
    std::optional<std::string> expected;
};

// Members left out of these initialisers keep their defaults, so each constant turns on just the
// states it names. The keypad rows rely on this: plain has to mean that Num Lock is off.
constexpr KeyboardToggles plain{};
constexpr KeyboardToggles caps{.capsLock = true};
constexpr KeyboardToggles capsShift{.capsLock = true, .shift = true};
constexpr KeyboardToggles shift{.shift = true};
constexpr KeyboardToggles ctrl{.ctrl = true};
constexpr KeyboardToggles alt{.alt = true};
constexpr KeyboardToggles ctrlAlt{.ctrl = true, .alt = true};
constexpr KeyboardToggles num{.numLock = true};
constexpr KeyboardToggles numShift{.numLock = true, .shift = true};

// Checks the mapping by itself: biosKey gets a scancode and the toggles and no feed is involved,
// so no row can depend on the one before it.
TEST(SdlKeys, DeliversWhatAUsPcKeyboardGives) {
    // Some rows fix precedence. Ctrl with a letter gives its place in the alphabet (A is 1, Z is
    // 26), but with Alt held too the scan code wins. On the keypad Shift and Num Lock cancel out:
    // with both, 8 is cursor up, and with either one alone it is the digit.
    const std::vector<KeyCase> cases = {
        {"Caps Lock gives capitals", SDL_SCANCODE_I, caps, chr('I')},
        {"Shift inverts Caps Lock", SDL_SCANCODE_I, capsShift, chr('i')},
        {"small letters without Caps Lock", SDL_SCANCODE_Z, plain, chr('z')},
        {"Shift alone gives capitals", SDL_SCANCODE_Z, shift, chr('Z')},
        {"Ctrl-A", SDL_SCANCODE_A, ctrl, chr(1)},
        {"Ctrl-Z", SDL_SCANCODE_Z, ctrl, chr(26)},
        {"Ctrl-C", SDL_SCANCODE_C, ctrl, chr(ctrlBreakChar)},
        {"Alt-X gives its scan code", SDL_SCANCODE_X, alt, ext(45)},
        {"Alt wins over Ctrl", SDL_SCANCODE_A, ctrlAlt, ext(30)},
        {"digit", SDL_SCANCODE_1, caps, chr('1')},
        {"Caps Lock leaves digits alone", SDL_SCANCODE_0, caps, chr('0')},
        {"Shift-1", SDL_SCANCODE_1, shift, chr('!')},
        {"Shift-2", SDL_SCANCODE_2, shift, chr('@')},
        {"Shift-0", SDL_SCANCODE_0, shift, chr(')')},
        {"Ctrl-2 is NUL", SDL_SCANCODE_2, ctrl, ext(3)},
        {"Ctrl-6", SDL_SCANCODE_6, ctrl, chr(30)},
        {"Ctrl-1 gives nothing", SDL_SCANCODE_1, ctrl, std::nullopt},
        {"Alt-1", SDL_SCANCODE_1, alt, ext(120)},
        {"Alt-0", SDL_SCANCODE_0, alt, ext(129)},
        {"minus", SDL_SCANCODE_MINUS, plain, chr('-')},
        {"Shift-minus", SDL_SCANCODE_MINUS, shift, chr('_')},
        {"Shift-equals", SDL_SCANCODE_EQUALS, shift, chr('+')},
        {"Alt-equals", SDL_SCANCODE_EQUALS, alt, ext(131)},
        {"Shift-quote", SDL_SCANCODE_APOSTROPHE, shift, chr('"')},
        {"Shift-slash", SDL_SCANCODE_SLASH, shift, chr('?')},
        {"Caps Lock leaves punctuation alone", SDL_SCANCODE_SEMICOLON, caps, chr(';')},
        {"Ctrl-[ is Esc", SDL_SCANCODE_LEFTBRACKET, ctrl, chr(27)},
        {"space", SDL_SCANCODE_SPACE, caps, chr(' ')},
        {"Enter", SDL_SCANCODE_RETURN, caps, chr(13)},
        {"Ctrl-Enter", SDL_SCANCODE_RETURN, ctrl, chr(10)},
        {"keypad Enter", SDL_SCANCODE_KP_ENTER, plain, chr(13)},
        {"Backspace", SDL_SCANCODE_BACKSPACE, plain, chr(8)},
        {"Esc", SDL_SCANCODE_ESCAPE, plain, chr(27)},
        {"Tab", SDL_SCANCODE_TAB, plain, chr(9)},
        {"Shift-Tab", SDL_SCANCODE_TAB, shift, ext(15)},
        {"F1", SDL_SCANCODE_F1, plain, ext(scan::f1)},
        {"F10", SDL_SCANCODE_F10, caps, ext(68)},
        {"Shift-F1", SDL_SCANCODE_F1, shift, ext(84)},
        {"Ctrl-F1", SDL_SCANCODE_F1, ctrl, ext(94)},
        {"Alt-F10", SDL_SCANCODE_F10, alt, ext(113)},
        {"F12 is not on the PC", SDL_SCANCODE_F12, plain, std::nullopt},
        {"cursor up", SDL_SCANCODE_UP, plain, ext(scan::up)},
        {"cursor left", SDL_SCANCODE_LEFT, plain, ext(scan::left)},
        {"cursor right", SDL_SCANCODE_RIGHT, plain, ext(scan::right)},
        {"cursor down", SDL_SCANCODE_DOWN, plain, ext(scan::down)},
        {"cursor keys ignore Shift", SDL_SCANCODE_UP, shift, ext(scan::up)},
        {"cursor keys ignore Num Lock", SDL_SCANCODE_DOWN, num, ext(scan::down)},
        {"Home", SDL_SCANCODE_HOME, plain, ext(scan::home)},
        {"End", SDL_SCANCODE_END, plain, ext(scan::end)},
        {"Page Up", SDL_SCANCODE_PAGEUP, plain, ext(scan::pageUp)},
        {"Page Down", SDL_SCANCODE_PAGEDOWN, plain, ext(scan::pageDown)},
        {"Ins", SDL_SCANCODE_INSERT, plain, ext(scan::insert)},
        {"Del", SDL_SCANCODE_DELETE, plain, ext(scan::del)},
        {"Ctrl-Home", SDL_SCANCODE_HOME, ctrl, ext(scan::ctrlHome)},
        {"Ctrl-End", SDL_SCANCODE_END, ctrl, ext(scan::ctrlEnd)},
        {"Ctrl-Left", SDL_SCANCODE_LEFT, ctrl, ext(scan::ctrlLeft)},
        {"Ctrl-Right", SDL_SCANCODE_RIGHT, ctrl, ext(scan::ctrlRight)},
        {"Ctrl-Up gives nothing", SDL_SCANCODE_UP, ctrl, std::nullopt},
        {"keypad 8 without Num Lock", SDL_SCANCODE_KP_8, plain, ext(scan::up)},
        {"keypad 4 without Num Lock", SDL_SCANCODE_KP_4, caps, ext(scan::left)},
        {"keypad 6 without Num Lock", SDL_SCANCODE_KP_6, plain, ext(scan::right)},
        {"keypad 2 without Num Lock", SDL_SCANCODE_KP_2, plain, ext(scan::down)},
        {"keypad 7 without Num Lock", SDL_SCANCODE_KP_7, plain, ext(scan::home)},
        {"keypad 1 without Num Lock", SDL_SCANCODE_KP_1, plain, ext(scan::end)},
        {"keypad 9 without Num Lock", SDL_SCANCODE_KP_9, plain, ext(scan::pageUp)},
        {"keypad 3 without Num Lock", SDL_SCANCODE_KP_3, plain, ext(scan::pageDown)},
        {"keypad 0 without Num Lock", SDL_SCANCODE_KP_0, plain, ext(scan::insert)},
        {"keypad point without Num Lock", SDL_SCANCODE_KP_PERIOD, plain, ext(scan::del)},
        {"keypad 5 without Num Lock", SDL_SCANCODE_KP_5, plain, std::nullopt},
        {"keypad 8 with Num Lock", SDL_SCANCODE_KP_8, num, chr('8')},
        {"keypad point with Num Lock", SDL_SCANCODE_KP_PERIOD, num, chr('.')},
        {"Shift turns Num Lock off", SDL_SCANCODE_KP_8, numShift, ext(scan::up)},
        {"Shift turns Num Lock on", SDL_SCANCODE_KP_8, shift, chr('8')},
        {"Ctrl-keypad 7 is Ctrl-Home", SDL_SCANCODE_KP_7, ctrl, ext(scan::ctrlHome)},
        {"keypad plus", SDL_SCANCODE_KP_PLUS, plain, chr('+')},
        {"keypad times", SDL_SCANCODE_KP_MULTIPLY, num, chr('*')},
        {"Shift itself", SDL_SCANCODE_LSHIFT, plain, std::nullopt},
        {"Caps Lock itself", SDL_SCANCODE_CAPSLOCK, plain, std::nullopt},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong row, each by
    // its description.
    for (const KeyCase& c : cases) EXPECT_EQ(biosKey(c.scancode, c.toggles), c.expected) << c.what;
}

// A keyboard with Caps Lock on, as the game sets it, and a tone sounding.
class SdlKeyFeed : public ::testing::Test {
  protected:
    // With Caps Lock on, a plain letter press arrives as a capital, which is why the tests below
    // expect "A" or "Z" from an unshifted key.
    SdlKeyFeed() {
        keyboard.setKeyboardToggles(KeyboardToggles{.capsLock = true});
        sound.push({440, 1000});
    }

    // Empties the keyboard as it collects, so each expectation covers just the keys delivered
    // since the previous call. hasKey is asked before each take, and an idle keyboard gives an
    // empty list.
    std::vector<std::string> takeAll() {
        std::vector<std::string> keys;
        while (keyboard.hasKey()) keys.push_back(keyboard.take());
        return keys;
    }

    // pc has to stay the first member: members are initialised in the order of declaration, and
    // the two references and the feed all bind to it.
    Pc pc;
    Keyboard& keyboard = pc.keyboard;
    SoundQueue& sound = pc.sound;
    PositionKeyFeed feed{pc};

    // As the window hands its key events to the feed.
    void down(SDL_Scancode scancode, std::uint64_t now, const SdlPress& press = {}) {
        // The time comes from the test and not from a clock, so the repeats are exact. With the
        // default press there is no layout character and the key goes by its position.
        feed.keyDown(KeyPosition(scancode), now, layoutPressOf(press));
    }
    void up(SDL_Scancode scancode) { feed.keyUp(KeyPosition(scancode)); }
};

using Keys = std::vector<std::string>;
const std::string right = extendedKey(scan::right);
const std::string left = extendedKey(scan::left);

// The press queues one key at once. The first repeat is due a full delay later and the following
// ones an interval apart, and a repeat due exactly at the time given to repeatUntil is delivered.
TEST_F(SdlKeyFeed, HeldKeyRepeatsAfterTheDelayThenAtTheRate) {
    down(SDL_SCANCODE_RIGHT, 1000);
    // One unit short of the delay, so the single key found here is the press itself.
    feed.repeatUntil(1000 + typematicDelayUnits - 1);
    EXPECT_EQ(takeAll(), Keys{right});
    feed.repeatUntil(1000 + typematicDelayUnits);
    EXPECT_EQ(takeAll(), Keys{right});
    EXPECT_EQ(feed.nextRepeat(), 1000 + typematicDelayUnits + typematicIntervalUnits);
    // Covers the repeats due one, two and three intervals after the first one, hence three keys
    // from a single call.
    feed.repeatUntil(1000 + typematicDelayUnits + 3 * typematicIntervalUnits);
    EXPECT_EQ(takeAll(), (Keys{right, right, right}));
    up(SDL_SCANCODE_RIGHT);
    // With no key held there is no repeat to wait for, and noDeadline says so. Even a much later
    // time must then deliver nothing.
    EXPECT_EQ(feed.nextRepeat(), noDeadline);
    feed.repeatUntil(100000);
    EXPECT_TRUE(takeAll().empty());
}

// Just one key repeats at a time, the one pressed last. Right's first repeat would have been due
// 100 units before left's, so its absence from the first list shows that left's press ended it.
TEST_F(SdlKeyFeed, NewerKeyTakesOverTheRepeatAndTheOlderOneDoesNotResume) {
    down(SDL_SCANCODE_RIGHT, 0);
    down(SDL_SCANCODE_LEFT, 100);
    feed.repeatUntil(100 + typematicDelayUnits);
    EXPECT_EQ(takeAll(), (Keys{right, left, left}));

    up(SDL_SCANCODE_RIGHT); // releasing the older key changes nothing
    feed.repeatUntil(100 + typematicDelayUnits + typematicIntervalUnits);
    EXPECT_EQ(takeAll(), Keys{left});

    // Right takes the repeat over from left and is released at once. One key is expected: left
    // repeats that fell due before this press are not made up, and left does not start again
    // afterwards.
    down(SDL_SCANCODE_RIGHT, 1000);
    up(SDL_SCANCODE_RIGHT);
    feed.repeatUntil(5000); // left still held, but it no longer repeats
    EXPECT_EQ(takeAll(), Keys{right});
}

// No key-up events come for these three keys, as when the window loses the focus while they are
// held. releaseAll has to clear the modifiers and stop the repeat by itself.
TEST_F(SdlKeyFeed, FocusLossReleasesEveryKey) {
    down(SDL_SCANCODE_LSHIFT, 0);
    down(SDL_SCANCODE_LCTRL, 0);
    down(SDL_SCANCODE_A, 0);
    EXPECT_TRUE(keyboard.toggles.shift);
    feed.releaseAll();
    EXPECT_FALSE(keyboard.toggles.shift);
    EXPECT_FALSE(keyboard.toggles.ctrl);
    feed.repeatUntil(10000);
    // This press tells whether a modifier stuck: Ctrl would give charKey(1) again, and Shift would
    // turn the capital into "a". The first key in the list is the earlier press, where Ctrl wins
    // over Shift.
    down(SDL_SCANCODE_A, 10000);
    EXPECT_EQ(takeAll(), (Keys{charKey(1), "A"}));
}

// After a long gap the overdue repeats fill the keyboard up to its limit and the rest are dropped.
TEST_F(SdlKeyFeed, AStallDeliversNoBurstLater) {
    down(SDL_SCANCODE_X, 0);
    feed.repeatUntil(1'000'000);
    EXPECT_EQ(keyboard.waiting(), Keyboard::typeAheadLimit);
    // The keys themselves do not matter here. The buffer is emptied so that the last check can see
    // just what the second repeatUntil adds.
    takeAll();
    // The next repeat must lie beyond the time already handled. If it moved on by one interval per
    // key delivered, it would still be far in the past, and the next call would fill the buffer
    // again.
    EXPECT_GT(feed.nextRepeat(), 1'000'000u);
    feed.repeatUntil(1'000'001);
    EXPECT_FALSE(keyboard.hasKey());
}

TEST_F(SdlKeyFeed, LockKeysToggleOnEachPressAndDeliverNothing) {
    down(SDL_SCANCODE_CAPSLOCK, 0);
    EXPECT_FALSE(keyboard.toggles.capsLock);
    up(SDL_SCANCODE_CAPSLOCK);
    down(SDL_SCANCODE_I, 10);
    up(SDL_SCANCODE_I);
    down(SDL_SCANCODE_CAPSLOCK, 20);
    up(SDL_SCANCODE_CAPSLOCK);
    down(SDL_SCANCODE_NUMLOCKCLEAR, 30);
    down(SDL_SCANCODE_KP_8, 40);
    EXPECT_TRUE(keyboard.toggles.capsLock);
    EXPECT_TRUE(keyboard.toggles.numLock);
    EXPECT_EQ(takeAll(), (Keys{"i", "8"}));
}

// Both combinations deliver the same key, so the sound queue is what tells them apart.
TEST_F(SdlKeyFeed, CtrlBreakAndCtrlCDeliverThreeButOnlyCtrlBreakSilences) {
    struct Case {
        SDL_Scancode key;
        bool silences;
    };
    const std::vector<Case> cases = {
        {SDL_SCANCODE_PAUSE, true},
        {SDL_SCANCODE_SCROLLLOCK, true},
        {SDL_SCANCODE_C, false}, // Ctrl-C is an ordinary key of the game's
    };
    for (const Case& c : cases) {
        // Each case has to begin with a tone sounding, whatever the case before it did to the
        // queue. Otherwise a queue that was already idle would pass for one that was silenced.
        sound.stopAll();
        sound.push({440, 1000});
        down(SDL_SCANCODE_RCTRL, 0);
        down(c.key, 0);
        EXPECT_EQ(sound.idle(), c.silences) << c.key;
        EXPECT_EQ(takeAll(), Keys{charKey(ctrlBreakChar)}) << c.key;
        // Lets go of Ctrl and the tested key, so that the next case starts with fresh presses.
        feed.releaseAll();
    }
    // With Ctrl held, Scroll Lock acts as a break key and must not also flip its lock state.
    EXPECT_FALSE(keyboard.toggles.scrollLock);
}

TEST_F(SdlKeyFeed, AHeldLayoutCharacterRepeatsAsItself) {
    // German keys: Z where a US keyboard has Y, Shift-7 gives "/".
    down(SDL_SCANCODE_Y, 0, SdlPress{'z', "z"});
    // The press and its first repeat must both give the layout's letter, raised to a capital by
    // the game's Caps Lock. A repeat that went by position would give "Y".
    feed.repeatUntil(typematicDelayUnits);
    EXPECT_EQ(takeAll(), (Keys{"Z", "Z"}));
    up(SDL_SCANCODE_Y);

    down(SDL_SCANCODE_LSHIFT, 1000);
    // The repeat has to keep the character that came with the press as long as Shift is held: by
    // position, Shift-7 would be "&".
    down(SDL_SCANCODE_7, 1000, SdlPress{'7', "/"});
    feed.repeatUntil(1000 + typematicDelayUnits);
    EXPECT_EQ(takeAll(), (Keys{"/", "/"}));
    // Shift let go while 7 goes on repeating: the key's own character, as the
    // PC's keyboard repeats the key and its BIOS reads the Shift state anew.
    up(SDL_SCANCODE_LSHIFT);
    feed.repeatUntil(1000 + typematicDelayUnits + typematicIntervalUnits);
    EXPECT_EQ(takeAll(), Keys{"7"});
}

// The press turns insert on. Were the repeat to toggle as well, the second check would find it off
// again, although both keys are delivered.
TEST_F(SdlKeyFeed, InsertTogglesOnPressNotOnRepeat) {
    down(SDL_SCANCODE_INSERT, 0);
    EXPECT_TRUE(keyboard.toggles.insert);
    feed.repeatUntil(typematicDelayUnits);
    EXPECT_TRUE(keyboard.toggles.insert);
    EXPECT_EQ(takeAll(), (Keys{extendedKey(scan::insert), extendedKey(scan::insert)}));
    up(SDL_SCANCODE_INSERT);
    // A second press, from another key with the same meaning, turns the state off, so both keys
    // work on one flag.
    down(SDL_SCANCODE_KP_0, 1000); // the keypad's Ins, Num Lock being off
    EXPECT_FALSE(keyboard.toggles.insert);
}

} // namespace
} // namespace glyph
