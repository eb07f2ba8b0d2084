// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frontends/sdl/sdl_controller.h"
#include "frontends/sdl/sdl_keys.h"
#include "game/base/pad_keys.h"
#include "pc/host.h"
#include "pc/keys/keyboard.h"

namespace glyph {
namespace {

using Keys = std::vector<std::string>;
// Cursor keys as the strings the keyboard hands out, so a whole run of typed keys can be compared
// at once.
const std::string up = extendedKey(scan::up);
const std::string down = extendedKey(scan::down);
const std::string left = extendedKey(scan::left);
const std::string right = extendedKey(scan::right);

TEST(SdlPadMapping, DirectionsGiveTheJumpsOnTheScreen) {
    struct Case {
        int x, y;
        std::optional<std::string> key;
    };
    // y grows downwards, as SDL's stick axes do, so {0, -1} is up and {-1, 1} is down and left.
    // The centre gives no key at all, not an empty string.
    const std::vector<Case> cases = {
        {-1, -1, "U"},        {1, -1, "I"},  {-1, 1, "Z"}, {1, 1, "X"},   // diagonals
        {0, -1, up},          {1, 0, right}, {0, 1, down}, {-1, 0, left}, // cursor keys
        {0, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gamePadKeys().direction(c.x, c.y), c.key) << c.x << "," << c.y;
}

TEST(SdlPadMapping, ButtonsAnswerTheQuestions) {
    struct Case {
        SDL_GameControllerButton button;
        std::optional<std::string> key;
    };
    // SDL_CONTROLLER_BUTTON_INVALID is -1, so the lookup has to hold for a value below the first
    // button as well as for one past the last mapped.
    const std::vector<Case> cases = {
        {SDL_CONTROLLER_BUTTON_A, "Y"},
        {SDL_CONTROLLER_BUTTON_B, "N"},
        {SDL_CONTROLLER_BUTTON_X, "C"},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "1"},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "2"},
        {SDL_CONTROLLER_BUTTON_Y, "3"},
        {SDL_CONTROLLER_BUTTON_START, charKey(13)},
        {SDL_CONTROLLER_BUTTON_BACK, charKey(27)},
        {SDL_CONTROLLER_BUTTON_GUIDE, std::nullopt},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, std::nullopt},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, std::nullopt}, // a direction, not a key of its own
        {SDL_CONTROLLER_BUTTON_INVALID, std::nullopt},
        {SDL_CONTROLLER_BUTTON_TOUCHPAD, std::nullopt}, // past the buttons mapped
    };
    for (const Case& c : cases) EXPECT_EQ(gamePadKeys().button(c.button), c.key) << int(c.button);
}

TEST(SdlPadMapping, StickCountsPastItsDeadzone) {
    EXPECT_EQ(stickDirection(0), 0);
    // The edge itself still counts as centred; the first value beyond it, on either side, gives a
    // direction.
    EXPECT_EQ(stickDirection(stickDeadzone), 0);
    EXPECT_EQ(stickDirection(-stickDeadzone), 0);
    EXPECT_EQ(stickDirection(stickDeadzone + 1), 1);
    EXPECT_EQ(stickDirection(-stickDeadzone - 1), -1);
    EXPECT_EQ(stickDirection(32767), 1);
    // The lowest axis value has no positive counterpart in 16 bits, so it is tried apart from
    // 32767.
    EXPECT_EQ(stickDirection(-32768), -1);
}

// Drives the feed with times passed in by hand, so no test waits or depends on a real clock.
class SdlPadFeed : public ::testing::Test {
  protected:
    // Empties the keyboard, so each check sees just the keys typed since the one before.
    Keys takeAll() {
        Keys keys;
        while (keyboard.hasKey()) keys.push_back(keyboard.take());
        return keys;
    }

    // Declared before the feed, which is built on it and types into it.
    Keyboard keyboard;
    PadFeed feed{keyboard, gamePadKeys()};
    static constexpr std::uint64_t t = 1000;
};

TEST_F(SdlPadFeed, DiagonalPressedOneButtonAfterTheOtherJumpsOnlyDiagonally) {
    feed.buttonDown(SDL_CONTROLLER_BUTTON_DPAD_UP, t);
    // One unit short of the settling time, a lone direction is still held back in case a second
    // button makes it a diagonal.
    feed.repeatUntil(t + padSettleUnits - 1);
    EXPECT_TRUE(takeAll().empty());
    feed.buttonDown(SDL_CONTROLLER_BUTTON_DPAD_LEFT, t + 5);
    EXPECT_EQ(takeAll(), Keys{"U"});
    // Let go one at a time: the half left over for a moment types nothing.
    feed.buttonUp(SDL_CONTROLLER_BUTTON_DPAD_LEFT, t + 100);
    // Up, left over from the diagonal, settles anew from t + 100 and is let go one unit before it
    // would be typed.
    feed.repeatUntil(t + 100 + padSettleUnits - 1);
    feed.buttonUp(SDL_CONTROLLER_BUTTON_DPAD_UP, t + 100 + padSettleUnits - 1);
    feed.repeatUntil(t + 10000);
    EXPECT_TRUE(takeAll().empty());
    EXPECT_EQ(feed.nextDue(), noDeadline);
}

TEST_F(SdlPadFeed, HeldDirectionRepeatsLikeAHeldKey) {
    feed.buttonDown(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, t);
    // The settling time's end is a deadline too, so a caller waiting for nextDue() wakes in time
    // to type the key.
    EXPECT_EQ(feed.nextDue(), t + padSettleUnits);
    feed.repeatUntil(t + padSettleUnits);
    EXPECT_EQ(takeAll(), Keys{right});
    // The repeat delay runs from the moment the key was typed, not from the press.
    const std::uint64_t first = t + padSettleUnits;
    feed.repeatUntil(first + typematicDelayUnits - 1);
    EXPECT_TRUE(takeAll().empty());
    // Three keys: one at the end of the delay, then one after each of two intervals, the last
    // falling exactly on the time given.
    feed.repeatUntil(first + typematicDelayUnits + 2 * typematicIntervalUnits);
    EXPECT_EQ(takeAll(), (Keys{right, right, right}));
    // Turning it into a diagonal types the diagonal at once.
    feed.buttonDown(SDL_CONTROLLER_BUTTON_DPAD_DOWN, first + 1000);
    EXPECT_EQ(takeAll(), Keys{"X"});
    feed.releaseAll();
    feed.repeatUntil(first + 100000);
    EXPECT_TRUE(takeAll().empty());
}

TEST_F(SdlPadFeed, StickNeedsBothAxesPastTheDeadzoneForADiagonal) {
    const Sint16 pushed = 20000;  // 61 %
    const Sint16 slightly = 9000; // 27 %
    feed.axisMotion(SDL_CONTROLLER_AXIS_LEFTX, pushed, t);
    // Inside the deadzone, so y counts as 0 and the direction stays plain right.
    feed.axisMotion(SDL_CONTROLLER_AXIS_LEFTY, -slightly, t + 1);
    feed.repeatUntil(t + padSettleUnits);
    EXPECT_EQ(takeAll(), Keys{right});
    feed.axisMotion(SDL_CONTROLLER_AXIS_LEFTY, Sint16(-pushed), t + 50);
    EXPECT_EQ(takeAll(), Keys{"I"});
    // Movement within the same direction types nothing new.
    feed.axisMotion(SDL_CONTROLLER_AXIS_LEFTX, 30000, t + 60);
    EXPECT_TRUE(takeAll().empty());
    // The right stick and the triggers are not directions.
    feed.axisMotion(SDL_CONTROLLER_AXIS_RIGHTX, Sint16(-pushed), t + 61);
    feed.axisMotion(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, t + 62);
    EXPECT_TRUE(takeAll().empty());
    // With x centred first, up stands alone for one unit; y follows before that settles, so
    // nothing is typed.
    feed.axisMotion(SDL_CONTROLLER_AXIS_LEFTX, 0, t + 70);
    feed.axisMotion(SDL_CONTROLLER_AXIS_LEFTY, 0, t + 71);
    feed.repeatUntil(t + 10000);
    EXPECT_TRUE(takeAll().empty());
}

TEST_F(SdlPadFeed, DpadWinsOverTheStick) {
    feed.axisMotion(SDL_CONTROLLER_AXIS_LEFTX, -20000, t);
    feed.axisMotion(SDL_CONTROLLER_AXIS_LEFTY, 20000, t);
    EXPECT_EQ(takeAll(), Keys{"Z"});
    feed.buttonDown(SDL_CONTROLLER_BUTTON_DPAD_UP, t + 10);
    feed.buttonDown(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, t + 11);
    EXPECT_EQ(takeAll(), Keys{"I"});
    feed.buttonUp(SDL_CONTROLLER_BUTTON_DPAD_UP, t + 20);
    feed.buttonUp(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, t + 21);
    EXPECT_EQ(takeAll(), Keys{"Z"}); // the stick, still held, is back
}

TEST_F(SdlPadFeed, ButtonTakesOverTheRepeatAndRepeatsItself) {
    feed.buttonDown(SDL_CONTROLLER_BUTTON_DPAD_UP, t);
    feed.buttonDown(SDL_CONTROLLER_BUTTON_DPAD_LEFT, t);
    feed.buttonDown(SDL_CONTROLLER_BUTTON_A, t + 10);
    // U comes as left joins up, Y at the press at t + 10, and the second Y exactly one delay
    // later. U gets no repeat, since the button has taken it over.
    feed.repeatUntil(t + 10 + typematicDelayUnits);
    EXPECT_EQ(takeAll(), (Keys{"U", "Y", "Y"}));
    feed.buttonUp(SDL_CONTROLLER_BUTTON_B, t + 400); // not the one held
    EXPECT_NE(feed.nextDue(), noDeadline);
    // Repeats are typed as repeatUntil() runs, so one that fell due before this release is not
    // made up for afterwards.
    feed.buttonUp(SDL_CONTROLLER_BUTTON_A, t + 400);
    feed.repeatUntil(t + 10000);
    EXPECT_TRUE(takeAll().empty()); // the older direction does not come back
    feed.buttonDown(SDL_CONTROLLER_BUTTON_GUIDE, t + 10001);
    EXPECT_TRUE(takeAll().empty());
}

TEST_F(SdlPadFeed, AStallDeliversNoBurstLater) {
    feed.buttonDown(SDL_CONTROLLER_BUTTON_START, t);
    // A single call spanning about half an hour at some 582 units a second: the repeats fill the
    // keyboard to its limit and the rest are dropped.
    feed.repeatUntil(t + 1'000'000);
    EXPECT_EQ(takeAll().size(), Keyboard::typeAheadLimit);
    // The next repeat is counted from the end of the stall, so one interval more brings one key
    // and no backlog.
    feed.repeatUntil(t + 1'000'000 + typematicIntervalUnits);
    EXPECT_EQ(takeAll().size(), 1u);
}

} // namespace
} // namespace glyph
