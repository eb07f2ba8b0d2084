// SPDX-License-Identifier: MIT
#include "frontends/sdl/sdl_keys.h"

#include "pc/keys/key_feed.h"
#include "pc/keys/layout_keys.h"

namespace glyph {

// SDL's scancodes are the key positions of the shared table (pc/keys/key_feed.h).
static_assert(SDL_NUM_SCANCODES == keyPositionLimit);
// These checks let biosKey turn a scancode into a KeyPosition by a plain cast, with no translation
// table. If a position on either side moves, the build stops here instead of the game answering
// the wrong key.
static_assert(SDL_SCANCODE_A == keypos::a);
static_assert(SDL_SCANCODE_Z == keypos::z);
static_assert(SDL_SCANCODE_1 == keypos::digit1);
// The digit row counts from 1, so 0 comes after 9 and not before 1.
static_assert(SDL_SCANCODE_0 == keypos::digit0);
static_assert(SDL_SCANCODE_RETURN == keypos::enter);
static_assert(SDL_SCANCODE_ESCAPE == keypos::escape);
static_assert(SDL_SCANCODE_BACKSPACE == keypos::backspace);
static_assert(SDL_SCANCODE_TAB == keypos::tab);
static_assert(SDL_SCANCODE_SPACE == keypos::space);
static_assert(SDL_SCANCODE_MINUS == keypos::minus);
static_assert(SDL_SCANCODE_EQUALS == keypos::equals);
static_assert(SDL_SCANCODE_LEFTBRACKET == keypos::leftBracket);
static_assert(SDL_SCANCODE_RIGHTBRACKET == keypos::rightBracket);
static_assert(SDL_SCANCODE_BACKSLASH == keypos::backslash);
static_assert(SDL_SCANCODE_NONUSHASH == keypos::nonUsHash);
static_assert(SDL_SCANCODE_SEMICOLON == keypos::semicolon);
static_assert(SDL_SCANCODE_APOSTROPHE == keypos::apostrophe);
static_assert(SDL_SCANCODE_GRAVE == keypos::grave);
static_assert(SDL_SCANCODE_COMMA == keypos::comma);
static_assert(SDL_SCANCODE_PERIOD == keypos::period);
static_assert(SDL_SCANCODE_SLASH == keypos::slash);
static_assert(SDL_SCANCODE_CAPSLOCK == keypos::capsLock);
static_assert(SDL_SCANCODE_F1 == keypos::f1);
static_assert(SDL_SCANCODE_F10 == keypos::f10);
static_assert(SDL_SCANCODE_SCROLLLOCK == keypos::scrollLock);
static_assert(SDL_SCANCODE_PAUSE == keypos::pause);
static_assert(SDL_SCANCODE_INSERT == keypos::insert);
static_assert(SDL_SCANCODE_HOME == keypos::home);
static_assert(SDL_SCANCODE_PAGEUP == keypos::pageUp);
static_assert(SDL_SCANCODE_DELETE == keypos::del);
static_assert(SDL_SCANCODE_END == keypos::end);
static_assert(SDL_SCANCODE_PAGEDOWN == keypos::pageDown);
static_assert(SDL_SCANCODE_RIGHT == keypos::right);
static_assert(SDL_SCANCODE_LEFT == keypos::left);
static_assert(SDL_SCANCODE_DOWN == keypos::down);
static_assert(SDL_SCANCODE_UP == keypos::up);
static_assert(SDL_SCANCODE_NUMLOCKCLEAR == keypos::numLock);
static_assert(SDL_SCANCODE_KP_DIVIDE == keypos::keypadDivide);
static_assert(SDL_SCANCODE_KP_MULTIPLY == keypos::keypadMultiply);
static_assert(SDL_SCANCODE_KP_MINUS == keypos::keypadMinus);
static_assert(SDL_SCANCODE_KP_PLUS == keypos::keypadPlus);
static_assert(SDL_SCANCODE_KP_ENTER == keypos::keypadEnter);
static_assert(SDL_SCANCODE_KP_1 == keypos::keypad1);
static_assert(SDL_SCANCODE_KP_2 == keypos::keypad2);
static_assert(SDL_SCANCODE_KP_3 == keypos::keypad3);
static_assert(SDL_SCANCODE_KP_4 == keypos::keypad4);
static_assert(SDL_SCANCODE_KP_5 == keypos::keypad5);
static_assert(SDL_SCANCODE_KP_6 == keypos::keypad6);
static_assert(SDL_SCANCODE_KP_7 == keypos::keypad7);
static_assert(SDL_SCANCODE_KP_8 == keypos::keypad8);
static_assert(SDL_SCANCODE_KP_9 == keypos::keypad9);
static_assert(SDL_SCANCODE_KP_0 == keypos::keypad0);
static_assert(SDL_SCANCODE_KP_PERIOD == keypos::keypadPeriod);
static_assert(SDL_SCANCODE_NONUSBACKSLASH == keypos::nonUsBackslash);
static_assert(SDL_SCANCODE_LCTRL == keypos::leftCtrl);
static_assert(SDL_SCANCODE_LSHIFT == keypos::leftShift);
static_assert(SDL_SCANCODE_LALT == keypos::leftAlt);
static_assert(SDL_SCANCODE_LGUI == keypos::leftGui);
static_assert(SDL_SCANCODE_RCTRL == keypos::rightCtrl);
static_assert(SDL_SCANCODE_RSHIFT == keypos::rightShift);
static_assert(SDL_SCANCODE_RALT == keypos::rightAlt);
static_assert(SDL_SCANCODE_RGUI == keypos::rightGui);
// A key SDL cannot identify casts to the table's own unknown position, so it needs no test before
// the cast.
static_assert(SDL_SCANCODE_UNKNOWN == keypos::unknown);

// Gathers two views of one press: the key's own character from sym, and the typed one from the
// text. Zero in own means that the key has no character of its own, as with F1 or the cursor keys.
LayoutPress layoutPressOf(const SdlPress& press) {
    // SDL sets the SDLK_SCANCODE_MASK bit in the codes of keys without a character, so those fall
    // outside the range and give 0, as does SDLK_UNKNOWN. The A key's 0x61 passes as U+0061, while
    // F1 becomes 0. Return and Escape lie below the mask and pass as the control characters 13 and
    // 27.
    const char32_t own =
        press.sym > 0 && press.sym < SDLK_SCANCODE_MASK ? static_cast<char32_t>(press.sym) : 0;
    return {.own = own, .typed = textCharacter(press.text)};
}

std::optional<std::string> biosKey(SDL_Scancode scancode, const KeyboardToggles& toggles) {
    // The cast selects the shared table's overload; passing the SDL_Scancode on unchanged would
    // call this function again without end.
    return biosKey(KeyPosition(scancode), toggles);
}

} // namespace glyph
