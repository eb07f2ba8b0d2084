// SPDX-License-Identifier: MIT
#include "frontends/libretro/libretro_input.h"

#include <libretro.h>

#include <utility>

namespace glyph {

namespace {

// The keys whose codes follow no run of the other numbering.
constexpr std::pair<unsigned, KeyPosition> singleKeys[] = {
    {RETROK_RETURN, keypos::enter},
    {RETROK_ESCAPE, keypos::escape},
    {RETROK_BACKSPACE, keypos::backspace},
    {RETROK_TAB, keypos::tab},
    {RETROK_SPACE, keypos::space},
    {RETROK_MINUS, keypos::minus},
    {RETROK_EQUALS, keypos::equals},
    {RETROK_LEFTBRACKET, keypos::leftBracket},
    {RETROK_RIGHTBRACKET, keypos::rightBracket},
    {RETROK_BACKSLASH, keypos::backslash},
    {RETROK_SEMICOLON, keypos::semicolon},
    {RETROK_QUOTE, keypos::apostrophe},
    {RETROK_BACKQUOTE, keypos::grave},
    {RETROK_COMMA, keypos::comma},
    {RETROK_PERIOD, keypos::period},
    {RETROK_SLASH, keypos::slash},
    {RETROK_CAPSLOCK, keypos::capsLock},
    {RETROK_F11, keypos::f11},
    {RETROK_F12, keypos::f12},
    {RETROK_SCROLLOCK, keypos::scrollLock},
    {RETROK_PAUSE, keypos::pause},
    {RETROK_BREAK, keypos::pause},
    {RETROK_INSERT, keypos::insert},
    {RETROK_HOME, keypos::home},
    {RETROK_PAGEUP, keypos::pageUp},
    {RETROK_DELETE, keypos::del},
    {RETROK_END, keypos::end},
    {RETROK_PAGEDOWN, keypos::pageDown},
    {RETROK_RIGHT, keypos::right},
    {RETROK_LEFT, keypos::left},
    {RETROK_DOWN, keypos::down},
    {RETROK_UP, keypos::up},
    {RETROK_NUMLOCK, keypos::numLock},
    {RETROK_KP_DIVIDE, keypos::keypadDivide},
    {RETROK_KP_MULTIPLY, keypos::keypadMultiply},
    {RETROK_KP_MINUS, keypos::keypadMinus},
    {RETROK_KP_PLUS, keypos::keypadPlus},
    {RETROK_KP_ENTER, keypos::keypadEnter},
    {RETROK_KP0, keypos::keypad0},
    {RETROK_KP_PERIOD, keypos::keypadPeriod},
    {RETROK_OEM_102, keypos::nonUsBackslash},
    {RETROK_LCTRL, keypos::leftCtrl},
    {RETROK_LSHIFT, keypos::leftShift},
    {RETROK_LALT, keypos::leftAlt},
    {RETROK_LSUPER, keypos::leftGui},
    {RETROK_RCTRL, keypos::rightCtrl},
    {RETROK_RSHIFT, keypos::rightShift},
    {RETROK_RALT, keypos::rightAlt},
    {RETROK_RSUPER, keypos::rightGui},
};

// The keys in a row in both numberings: the first of each.
struct KeyRun {
    unsigned first;
    // Inclusive: the last key still belongs to the run, and a run of one key has first equal to
    // last.
    unsigned last;
    KeyPosition position;
};
// Each run holds only while both numberings count up together without a gap. 0 stands apart
// because its libretro code comes before that of 1, while digit0 has an entry of its own. F11, F12
// and keypad 0 are in singleKeys.
constexpr KeyRun keyRuns[] = {
    {RETROK_a, RETROK_z, keypos::a},           {RETROK_1, RETROK_9, keypos::digit1},
    {RETROK_0, RETROK_0, keypos::digit0},      {RETROK_F1, RETROK_F10, keypos::f1},
    {RETROK_KP1, RETROK_KP9, keypos::keypad1},
};

// The RetroPad's buttons by their place on the controller (pad_feed.h
// numbers them as the window's controllers name them).
constexpr std::pair<unsigned, PadButton> padButtons[] = {
    {RETRO_DEVICE_ID_JOYPAD_B, padbutton::a},
    {RETRO_DEVICE_ID_JOYPAD_A, padbutton::b},
    {RETRO_DEVICE_ID_JOYPAD_Y, padbutton::x},
    {RETRO_DEVICE_ID_JOYPAD_X, padbutton::y},
    {RETRO_DEVICE_ID_JOYPAD_L, padbutton::leftShoulder},
    {RETRO_DEVICE_ID_JOYPAD_R, padbutton::rightShoulder},
    {RETRO_DEVICE_ID_JOYPAD_START, padbutton::start},
    {RETRO_DEVICE_ID_JOYPAD_SELECT, padbutton::back},
    {RETRO_DEVICE_ID_JOYPAD_UP, padbutton::dpadUp},
    {RETRO_DEVICE_ID_JOYPAD_DOWN, padbutton::dpadDown},
    {RETRO_DEVICE_ID_JOYPAD_LEFT, padbutton::dpadLeft},
    {RETRO_DEVICE_ID_JOYPAD_RIGHT, padbutton::dpadRight},
};

} // namespace

// Within a run the distance from its first key carries over: RETROK_c is 2 past RETROK_a, so it
// gives keypos::a + 2. Other keys are looked up one by one. No code is in both tables, so the
// order of the two searches doesn't change the result.
KeyPosition keyPositionOfRetroKey(unsigned keycode) {
    for (const KeyRun& run : keyRuns)
        if (keycode >= run.first && keycode <= run.last)
            return run.position + KeyPosition(keycode - run.first);
    for (const auto& [code, position] : singleKeys)
        if (code == keycode) return position;
    // keyboardEvent drops the keys that end up here.
    return keypos::unknown;
}

LayoutPress layoutPressOfRetroKey(unsigned keycode, unsigned character) {
    // Space to tilde, 0x20 to 0x7E. Delete, 0x7F, is left out.
    const auto printable = [](unsigned c) { return c >= 0x20 && c < 0x7f; };
    // The two fields are worked out apart, as modifiers change only what was typed: Shift with A
    // has key code 97 and character 65, so own is 'a' and typed is 'A'. A character of 0 means
    // that nothing was typed and gives 0; any other one outside the printable range gives
    // beyondAscii. The arrow keys' codes lie above ASCII, so their own is 0.
    return {.own = printable(keycode) ? char32_t(keycode) : 0,
            .typed = printable(character) ? char32_t(character)
                     : character != 0     ? beyondAscii
                                          : 0};
}

// Place counts, not the letter: the RetroPad's B, at the bottom, becomes padbutton::a, and its A,
// on the right, padbutton::b.
std::optional<PadButton> padButtonOfRetroPad(unsigned id) {
    for (const auto& [retroId, button] : padButtons)
        if (retroId == id) return button;
    // Of the 16 ids that readPad goes through, 12 are in the table. L2, R2, L3 and R3 end here.
    return std::nullopt;
}

} // namespace glyph
