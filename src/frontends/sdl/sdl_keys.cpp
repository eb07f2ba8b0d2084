// SPDX-License-Identifier: MIT
#include "frontends/sdl/sdl_keys.h"

#include <algorithm>
#include <array>
#include <utility>

#include "pc/host.h"
#include "pc/keys/layout_keys.h"
#include "pc/pc.h"

namespace glyph {

namespace {

// Extended codes of the PC BIOS besides those the game knows by name.
constexpr unsigned char shiftTab = 15;
constexpr unsigned char ctrlTwo = 3; // Ctrl-2 delivers 0 and 3
constexpr unsigned char shiftF1 = 84;
constexpr unsigned char ctrlF1 = 94;
constexpr unsigned char altF1 = 104;
constexpr unsigned char ctrlPageDown = 118;
constexpr unsigned char altOne = 120; // Alt-1 to Alt-0, then Alt-minus, Alt-equals
constexpr unsigned char ctrlPageUp = 132;
constexpr unsigned char none = 0;

constexpr char enter = 13;
constexpr char ctrlEnter = 10;
constexpr char backspace = 8;
constexpr char ctrlBackspace = 127;
constexpr char escape = 27;
constexpr char tab = 9;
constexpr char ctrlSix = 30;

// The scan codes of the letter keys a to z, which Alt delivers.
constexpr std::array<unsigned char, 26> letterScanCodes = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                           36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                           31, 20, 22, 47, 17, 45, 21, 44};
constexpr char shiftedDigits[] = ")!@#$%^&*(";

struct PunctuationKey {
    SDL_Scancode scancode;
    char normal;
    char shifted;
    char control; // 0: Ctrl gives nothing
};
constexpr PunctuationKey punctuationKeys[] = {
    {SDL_SCANCODE_MINUS, '-', '_', 31},
    {SDL_SCANCODE_EQUALS, '=', '+', 0},
    {SDL_SCANCODE_LEFTBRACKET, '[', '{', 27},
    {SDL_SCANCODE_RIGHTBRACKET, ']', '}', 29},
    {SDL_SCANCODE_BACKSLASH, '\\', '|', 28},
    {SDL_SCANCODE_NONUSHASH, '\\', '|', 28},
    {SDL_SCANCODE_NONUSBACKSLASH, '\\', '|', 28},
    {SDL_SCANCODE_SEMICOLON, ';', ':', 0},
    {SDL_SCANCODE_APOSTROPHE, '\'', '"', 0},
    {SDL_SCANCODE_GRAVE, '`', '~', 0},
    {SDL_SCANCODE_COMMA, ',', '<', 0},
    {SDL_SCANCODE_PERIOD, '.', '>', 0},
    {SDL_SCANCODE_SLASH, '/', '?', 0},
    {SDL_SCANCODE_SPACE, ' ', ' ', ' '},
};

struct CursorKey {
    SDL_Scancode scancode;
    unsigned char code;
    unsigned char ctrlCode; // 0: Ctrl gives nothing
};
constexpr CursorKey cursorKeys[] = {
    {SDL_SCANCODE_UP, scan::up, none},
    {SDL_SCANCODE_DOWN, scan::down, none},
    {SDL_SCANCODE_LEFT, scan::left, scan::ctrlLeft},
    {SDL_SCANCODE_RIGHT, scan::right, scan::ctrlRight},
    {SDL_SCANCODE_HOME, scan::home, scan::ctrlHome},
    {SDL_SCANCODE_END, scan::end, scan::ctrlEnd},
    {SDL_SCANCODE_PAGEUP, scan::pageUp, ctrlPageUp},
    {SDL_SCANCODE_PAGEDOWN, scan::pageDown, ctrlPageDown},
    {SDL_SCANCODE_INSERT, scan::insert, none},
    {SDL_SCANCODE_DELETE, scan::del, none},
};

// The keypad: digits with Num Lock on (Shift inverts it), cursor keys with it off.
struct KeypadKey {
    SDL_Scancode scancode;
    char digit;
    CursorKey cursor;
};
constexpr KeypadKey keypadKeys[] = {
    {SDL_SCANCODE_KP_7, '7', cursorKeys[4]},
    {SDL_SCANCODE_KP_8, '8', cursorKeys[0]},
    {SDL_SCANCODE_KP_9, '9', cursorKeys[6]},
    {SDL_SCANCODE_KP_4, '4', cursorKeys[2]},
    {SDL_SCANCODE_KP_5, '5', {SDL_SCANCODE_KP_5, none, none}},
    {SDL_SCANCODE_KP_6, '6', cursorKeys[3]},
    {SDL_SCANCODE_KP_1, '1', cursorKeys[5]},
    {SDL_SCANCODE_KP_2, '2', cursorKeys[1]},
    {SDL_SCANCODE_KP_3, '3', cursorKeys[7]},
    {SDL_SCANCODE_KP_0, '0', cursorKeys[8]},
    {SDL_SCANCODE_KP_PERIOD, '.', cursorKeys[9]},
};

std::optional<std::string> extended(unsigned char code) {
    if (code == none) return std::nullopt;
    return extendedKey(code);
}

std::optional<std::string> character(char c) {
    if (c == 0) return std::nullopt;
    return charKey(c);
}

std::optional<std::string> cursorKey(const CursorKey& key, const KeyboardToggles& toggles) {
    if (toggles.alt) return std::nullopt;
    return extended(toggles.ctrl ? key.ctrlCode : key.code);
}

template <typename Key, std::size_t n>
const Key* find(const Key (&keys)[n], SDL_Scancode scancode) {
    const auto it = std::find_if(std::begin(keys), std::end(keys),
                                 [scancode](const Key& key) { return key.scancode == scancode; });
    return it == std::end(keys) ? nullptr : it;
}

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

// The keys of the main block that carry a character, the only ones whose
// character the layout decides; the rest (keypad included) go by position.
bool isCharacterKey(SDL_Scancode scancode) {
    return (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_0) ||
           find(punctuationKeys, scancode) != nullptr;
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
    if (!isCharacterKey(scancode)) return {};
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
    const bool alt = toggles.alt;
    const bool ctrl = toggles.ctrl && !alt;
    const bool shift = toggles.shift && !ctrl && !alt;

    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        const int letter = scancode - SDL_SCANCODE_A;
        if (alt) return extendedKey(letterScanCodes[std::size_t(letter)]);
        if (ctrl) return charKey(char(letter + 1));
        return charKey(char((toggles.capsLock != shift ? 'A' : 'a') + letter));
    }
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        const int position = scancode - SDL_SCANCODE_1; // 1 to 9, then 0
        const int digit = (position + 1) % 10;
        if (alt) return extendedKey(static_cast<unsigned char>(altOne + position));
        if (ctrl) {
            if (digit == 2) return extendedKey(ctrlTwo);
            if (digit == 6) return charKey(ctrlSix);
            return std::nullopt;
        }
        return charKey(shift ? shiftedDigits[digit] : char('0' + digit));
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
        const int n = scancode - SDL_SCANCODE_F1;
        const unsigned char base = alt ? altF1 : ctrl ? ctrlF1 : shift ? shiftF1 : scan::f1;
        return extendedKey(static_cast<unsigned char>(base + n));
    }
    if (const PunctuationKey* key = find(punctuationKeys, scancode)) {
        if (alt) {
            if (scancode == SDL_SCANCODE_MINUS) return extendedKey(altOne + 10);
            if (scancode == SDL_SCANCODE_EQUALS) return extendedKey(altOne + 11);
            return std::nullopt;
        }
        return character(ctrl ? key->control : shift ? key->shifted : key->normal);
    }
    if (const CursorKey* key = find(cursorKeys, scancode)) return cursorKey(*key, toggles);
    if (const KeypadKey* key = find(keypadKeys, scancode)) {
        // Shift inverts Num Lock on the keypad, so it is read from the toggles themselves.
        if (!alt && !ctrl && toggles.numLock != toggles.shift) return charKey(key->digit);
        return cursorKey(key->cursor, toggles);
    }

    switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        if (alt) return std::nullopt;
        return charKey(ctrl ? ctrlEnter : enter);
    case SDL_SCANCODE_BACKSPACE:
        if (alt) return std::nullopt;
        return charKey(ctrl ? ctrlBackspace : backspace);
    case SDL_SCANCODE_ESCAPE:
        if (alt) return std::nullopt;
        return charKey(escape);
    case SDL_SCANCODE_TAB:
        if (alt || ctrl) return std::nullopt;
        return shift ? extendedKey(shiftTab) : charKey(tab);
    case SDL_SCANCODE_KP_PLUS:
        return alt || ctrl ? std::nullopt : character('+');
    case SDL_SCANCODE_KP_MINUS:
        return alt || ctrl ? std::nullopt : character('-');
    case SDL_SCANCODE_KP_MULTIPLY:
        return alt || ctrl ? std::nullopt : character('*');
    case SDL_SCANCODE_KP_DIVIDE:
        return alt || ctrl ? std::nullopt : character('/');
    default:
        return std::nullopt;
    }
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
