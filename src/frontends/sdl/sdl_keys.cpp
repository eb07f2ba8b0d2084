// SPDX-License-Identifier: MIT
#include "frontends/sdl/sdl_keys.h"

#include <algorithm>
#include <utility>

#include "pc/host.h"
#include "pc/keys/key_feed.h"
#include "pc/keys/layout_keys.h"
#include "pc/pc.h"

namespace glyph {

// SDL's scancodes are the key positions of the shared table (pc/keys/key_feed.h).
static_assert(SDL_NUM_SCANCODES == keyPositionLimit);
static_assert(SDL_SCANCODE_A == keypos::a);
static_assert(SDL_SCANCODE_Z == keypos::z);
static_assert(SDL_SCANCODE_1 == keypos::digit1);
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
static_assert(SDL_SCANCODE_UNKNOWN == keypos::unknown);

namespace {

bool isModifier(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
        return true;
    default:
        return false;
    }
}

char32_t smallLetter(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

bool isLetter(char32_t c) {
    const char32_t small = smallLetter(c);
    return small >= 'a' && small <= 'z';
}

// The layout's character for the press. SDL's key code is the key's character
// without Shift; with Shift a letter still takes its case from the emulated
// Shift and Caps Lock, any other key needs the character text input reported.
LayoutChar layoutChar(SDL_Scancode scancode, const LayoutPress& press,
                      const KeyboardToggles& toggles, bool altGrHeld) {
    if (!isCharacterKey(KeyPosition(scancode))) return {};
    const char32_t own =
        press.sym > 0 && press.sym < SDLK_SCANCODE_MASK ? static_cast<char32_t>(press.sym) : 0;
    const char32_t text = textCharacter(press.text);
    // AltGr gives a character other than the key's own; the right Alt of a US
    // keyboard gives the key's own letter as text, and stays Alt.
    if (altGrHeld && text >= ' ' && text <= '~' && smallLetter(text) != smallLetter(own))
        return {.character = text, .altGr = true};
    if (toggles.shift && !isLetter(own)) return {.character = text};
    return {.character = own};
}

} // namespace

std::optional<std::string> pcKey(SDL_Scancode scancode, const LayoutPress& press,
                                 const KeyboardToggles& toggles, bool altGrHeld) {
    if (std::optional<std::string> key =
            layoutKey(layoutChar(scancode, press, toggles, altGrHeld), toggles))
        return key;
    return biosKey(scancode, toggles);
}

std::optional<std::string> biosKey(SDL_Scancode scancode, const KeyboardToggles& toggles) {
    return biosKey(KeyPosition(scancode), toggles);
}

KeyFeed::KeyFeed(Pc& pc) : pc_(pc), keyboard_(pc.keyboard) {}

void KeyFeed::keyDown(SDL_Scancode scancode, std::uint64_t now, LayoutPress press) {
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return;
    // The Windows keys are not on a PC keyboard.
    if (scancode == SDL_SCANCODE_LGUI || scancode == SDL_SCANCODE_RGUI) return;

    held_[scancode] = true;
    updateShiftStates();
    // A new key ends the repeat of the one before, as the keyboard itself does.
    repeating_.reset();

    KeyboardToggles& toggles = keyboard_.toggles;
    if (isModifier(scancode)) return;
    switch (scancode) {
    case SDL_SCANCODE_CAPSLOCK:
        toggles.capsLock = !toggles.capsLock;
        return;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        toggles.numLock = !toggles.numLock;
        return;
    case SDL_SCANCODE_SCROLLLOCK:
    case SDL_SCANCODE_PAUSE:
        if (toggles.ctrl && !toggles.alt) {
            // Ctrl-Break: silence at once, and the same code as Ctrl-C.
            pressKey(pc_, charKey(ctrlBreakChar), true);
        } else if (scancode == SDL_SCANCODE_SCROLLLOCK) {
            toggles.scrollLock = !toggles.scrollLock;
        }
        return;
    default:
        break;
    }

    if (biosKey(scancode, toggles) == extendedKey(scan::insert)) toggles.insert = !toggles.insert;
    repeating_ = Press{scancode, std::move(press)};
    deliver(*repeating_);
    nextRepeat_ = now + typematicDelayUnits;
}

void KeyFeed::keyUp(SDL_Scancode scancode) {
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return;
    held_[scancode] = false;
    updateShiftStates();
    if (repeating_ && repeating_->scancode == scancode) repeating_.reset();
}

void KeyFeed::releaseAll() {
    held_.reset();
    updateShiftStates();
    repeating_.reset();
}

void KeyFeed::repeatUntil(std::uint64_t now) {
    if (!repeating_ || now < nextRepeat_) return;
    const std::uint64_t due = (now - nextRepeat_) / typematicIntervalUnits + 1;
    // After a long stall the type-ahead could not hold more than this anyway.
    const std::uint64_t delivered = std::min<std::uint64_t>(due, Keyboard::typeAheadLimit);
    for (std::uint64_t i = 0; i < delivered; ++i) deliver(*repeating_);
    nextRepeat_ += due * typematicIntervalUnits;
}

std::uint64_t KeyFeed::nextRepeat() const {
    return repeating_ ? nextRepeat_ : noDeadline;
}

void KeyFeed::deliver(const Press& press) {
    const bool altGrHeld = held_[SDL_SCANCODE_RALT] && !held_[SDL_SCANCODE_LALT] &&
                           !held_[SDL_SCANCODE_LCTRL] && !held_[SDL_SCANCODE_RCTRL];
    const std::optional<std::string> key =
        pcKey(press.scancode, press.layout, keyboard_.toggles, altGrHeld);
    if (!key) return;
    // Ctrl-C gives the same code as Ctrl-Break but leaves the speaker alone.
    pressKey(pc_, *key);
}

void KeyFeed::updateShiftStates() {
    KeyboardToggles& toggles = keyboard_.toggles;
    toggles.shift = held_[SDL_SCANCODE_LSHIFT] || held_[SDL_SCANCODE_RSHIFT];
    toggles.ctrl = held_[SDL_SCANCODE_LCTRL] || held_[SDL_SCANCODE_RCTRL];
    toggles.alt = held_[SDL_SCANCODE_LALT] || held_[SDL_SCANCODE_RALT];
}

} // namespace glyph
