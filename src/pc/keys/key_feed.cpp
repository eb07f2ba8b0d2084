// SPDX-License-Identifier: MIT
#include "pc/keys/key_feed.h"

#include <algorithm>
#include <array>

#include "pc/host.h"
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
// Indexed by the digit itself, not by the key's place in the row, so the ')' of the 0 key comes
// first.
constexpr char shiftedDigits[] = ")!@#$%^&*(";

struct PunctuationKey {
    KeyPosition position;
    char normal;
    char shifted;
    char control; // 0: Ctrl gives nothing
};
constexpr PunctuationKey punctuationKeys[] = {
    {keypos::minus, '-', '_', 31},
    {keypos::equals, '=', '+', 0},
    {keypos::leftBracket, '[', '{', 27},
    {keypos::rightBracket, ']', '}', 29},
    {keypos::backslash, '\\', '|', 28},
    {keypos::nonUsHash, '\\', '|', 28},
    {keypos::nonUsBackslash, '\\', '|', 28},
    {keypos::semicolon, ';', ':', 0},
    {keypos::apostrophe, '\'', '"', 0},
    {keypos::grave, '`', '~', 0},
    {keypos::comma, ',', '<', 0},
    {keypos::period, '.', '>', 0},
    {keypos::slash, '/', '?', 0},
    {keypos::space, ' ', ' ', ' '},
};

struct CursorKey {
    KeyPosition position;
    unsigned char code;
    unsigned char ctrlCode; // 0: Ctrl gives nothing
};
// The order matters: keypadKeys below picks its rows from here by index, so a row put in the
// middle would shift the keypad's meanings.
constexpr CursorKey cursorKeys[] = {
    {keypos::up, scan::up, none},
    {keypos::down, scan::down, none},
    {keypos::left, scan::left, scan::ctrlLeft},
    {keypos::right, scan::right, scan::ctrlRight},
    {keypos::home, scan::home, scan::ctrlHome},
    {keypos::end, scan::end, scan::ctrlEnd},
    {keypos::pageUp, scan::pageUp, ctrlPageUp},
    {keypos::pageDown, scan::pageDown, ctrlPageDown},
    {keypos::insert, scan::insert, none},
    {keypos::del, scan::del, none},
};

// The keypad: digits with Num Lock on (Shift inverts it), cursor keys with it off.
struct KeypadKey {
    KeyPosition position;
    char digit;
    // Copied from cursorKeys, position included, so for keypad 7 it names Home; only the two codes
    // are used from it.
    CursorKey cursor;
};
constexpr KeypadKey keypadKeys[] = {
    {keypos::keypad7, '7', cursorKeys[4]},
    {keypos::keypad8, '8', cursorKeys[0]},
    {keypos::keypad9, '9', cursorKeys[6]},
    {keypos::keypad4, '4', cursorKeys[2]},
    {keypos::keypad5, '5', {keypos::keypad5, none, none}},
    {keypos::keypad6, '6', cursorKeys[3]},
    {keypos::keypad1, '1', cursorKeys[5]},
    {keypos::keypad2, '2', cursorKeys[1]},
    {keypos::keypad3, '3', cursorKeys[7]},
    {keypos::keypad0, '0', cursorKeys[8]},
    {keypos::keypadPeriod, '.', cursorKeys[9]},
};

std::optional<std::string> extended(unsigned char code) {
    if (code == none) return std::nullopt;
    return extendedKey(code);
}

std::optional<std::string> character(char c) {
    if (c == 0) return std::nullopt;
    return charKey(c);
}

// Shift plays no part here, and Alt with a cursor key gives nothing, on the keypad too.
std::optional<std::string> cursorKey(const CursorKey& key, const KeyboardToggles& toggles) {
    if (toggles.alt) return std::nullopt;
    return extended(toggles.ctrl ? key.ctrlCode : key.code);
}

// Works for each table whose rows have a position; the pointer leads into the table itself, null
// when no row matches.
template <typename Key, std::size_t n> const Key* find(const Key (&keys)[n], KeyPosition position) {
    const auto it = std::find_if(std::begin(keys), std::end(keys),
                                 [position](const Key& key) { return key.position == position; });
    return it == std::end(keys) ? nullptr : it;
}

bool isModifier(KeyPosition position) {
    switch (position) {
    case keypos::leftShift:
    case keypos::rightShift:
    case keypos::leftCtrl:
    case keypos::rightCtrl:
    case keypos::leftAlt:
    case keypos::rightAlt:
        return true;
    default:
        return false;
    }
}

} // namespace

// The keys whose meaning the layout may change; deliver asks the layout about these alone. The
// range test relies on the letters and then the digits having consecutive positions, 0 last.
bool isCharacterKey(KeyPosition position) {
    return (position >= keypos::a && position <= keypos::digit0) ||
           find(punctuationKeys, position) != nullptr;
}

// Turns a key into the text the game reads, or nothing where the combination has no code. Alt
// outranks Ctrl and Ctrl outranks Shift, so at most one of the three locals is true and the
// branches need not test for mixtures.
std::optional<std::string> biosKey(KeyPosition position, const KeyboardToggles& toggles) {
    const bool alt = toggles.alt;
    const bool ctrl = toggles.ctrl && !alt;
    const bool shift = toggles.shift && !ctrl && !alt;

    if (position >= keypos::a && position <= keypos::z) {
        const int letter = position - keypos::a;
        if (alt) return extendedKey(letterScanCodes[std::size_t(letter)]);
        // Ctrl with a letter gives its number in the alphabet: for C, letter is 2 and the
        // character 3.
        if (ctrl) return charKey(char(letter + 1));
        // Caps Lock and Shift cancel each other out, so both together give a small letter.
        return charKey(char((toggles.capsLock != shift ? 'A' : 'a') + letter));
    }
    if (position >= keypos::digit1 && position <= keypos::digit0) {
        const int place = position - keypos::digit1; // 1 to 9, then 0
        // The 1 key has place 0 and digit 1; the 0 key has place 9 and digit 10 % 10 = 0. Alt
        // codes follow the place, so Alt-0 gives 120 + 9 = 129.
        const int digit = (place + 1) % 10;
        if (alt) return extendedKey(static_cast<unsigned char>(altOne + place));
        if (ctrl) {
            if (digit == 2) return extendedKey(ctrlTwo);
            if (digit == 6) return charKey(ctrlSix);
            return std::nullopt;
        }
        return charKey(shift ? shiftedDigits[digit] : char('0' + digit));
    }
    if (position >= keypos::f1 && position <= keypos::f10) {
        const int n = position - keypos::f1;
        const unsigned char base = alt ? altF1 : ctrl ? ctrlF1 : shift ? shiftF1 : scan::f1;
        return extendedKey(static_cast<unsigned char>(base + n));
    }
    if (const PunctuationKey* key = find(punctuationKeys, position)) {
        if (alt) {
            if (position == keypos::minus) return extendedKey(altOne + 10);
            if (position == keypos::equals) return extendedKey(altOne + 11);
            return std::nullopt;
        }
        return character(ctrl ? key->control : shift ? key->shifted : key->normal);
    }
    if (const CursorKey* key = find(cursorKeys, position)) return cursorKey(*key, toggles);
    if (const KeypadKey* key = find(keypadKeys, position)) {
        // Shift inverts Num Lock on the keypad, so it is read from the toggles themselves.
        if (!alt && !ctrl && toggles.numLock != toggles.shift) return charKey(key->digit);
        // Ctrl skips the digit even with Num Lock on, so Ctrl with keypad 7 acts as Ctrl-Home.
        // Keypad 5 has no cursor codes and gives nothing here.
        return cursorKey(key->cursor, toggles);
    }

    switch (position) {
    case keypos::enter:
    case keypos::keypadEnter:
        if (alt) return std::nullopt;
        return charKey(ctrl ? ctrlEnter : enter);
    case keypos::backspace:
        if (alt) return std::nullopt;
        return charKey(ctrl ? ctrlBackspace : backspace);
    case keypos::escape:
        if (alt) return std::nullopt;
        return charKey(escape);
    case keypos::tab:
        if (alt || ctrl) return std::nullopt;
        return shift ? extendedKey(shiftTab) : charKey(tab);
    case keypos::keypadPlus:
        return alt || ctrl ? std::nullopt : character('+');
    case keypos::keypadMinus:
        return alt || ctrl ? std::nullopt : character('-');
    case keypos::keypadMultiply:
        return alt || ctrl ? std::nullopt : character('*');
    case keypos::keypadDivide:
        return alt || ctrl ? std::nullopt : character('/');
    default:
        return std::nullopt;
    }
}

PositionKeyFeed::PositionKeyFeed(Pc& pc) : pc_(pc), keyboard_(pc.keyboard) {}

// Records the key as held, then sorts it: modifiers and locks only change state, Ctrl-Break goes
// straight to pressKey, and the rest is delivered once and set to repeat.
void PositionKeyFeed::keyDown(KeyPosition position, std::uint64_t now, LayoutPress layout) {
    // Positions index held_, so those out of range must be turned away before anything is touched.
    if (position <= keypos::unknown || position >= keyPositionLimit) return;
    // The Windows keys are not on a PC keyboard.
    if (position == keypos::leftGui || position == keypos::rightGui) return;

    // held_ must change first, because updateShiftStates works the toggles out from it.
    held_[std::size_t(position)] = true;
    updateShiftStates();
    // A new key ends the repeat of the one before, as the keyboard itself does.
    repeating_.reset();

    KeyboardToggles& toggles = keyboard_.toggles;
    // The repeat is already ended by now, so pressing Shift while A is held stops the run of
    // letters.
    if (isModifier(position)) return;
    switch (position) {
    case keypos::capsLock:
        toggles.capsLock = !toggles.capsLock;
        return;
    case keypos::numLock:
        toggles.numLock = !toggles.numLock;
        return;
    case keypos::scrollLock:
    case keypos::pause:
        if (toggles.ctrl && !toggles.alt) {
            // Ctrl-Break: silence at once, and the same code as Ctrl-C.
            pressKey(pc_, charKey(ctrlBreakChar), true);
        } else if (position == keypos::scrollLock) {
            toggles.scrollLock = !toggles.scrollLock;
        }
        return;
    default:
        break;
    }

    // Asking biosKey for the result covers keypad 0 acting as Insert as well, and leaves out
    // Ctrl-Insert, which gives nothing.
    if (biosKey(position, toggles) == extendedKey(scan::insert)) toggles.insert = !toggles.insert;
    // The layout's answer is kept with the position so that repeats can use it; the toggles are
    // read afresh at each delivery.
    repeating_ = Press{position, layout};
    deliver(*repeating_);
    nextRepeat_ = now + typematicDelayUnits;
}

void PositionKeyFeed::keyUp(KeyPosition position) {
    if (position <= keypos::unknown || position >= keyPositionLimit) return;
    held_[std::size_t(position)] = false;
    updateShiftStates();
    if (repeating_ && repeating_->position == position) repeating_.reset();
}

// Acts as if each held key were let go at once; the lock toggles stay as they are.
void PositionKeyFeed::releaseAll() {
    held_.reset();
    updateShiftStates();
    repeating_.reset();
}

void PositionKeyFeed::repeatUntil(std::uint64_t now) {
    if (!repeating_ || now < nextRepeat_) return;
    // Counts the repeat at nextRepeat_ plus one for each full interval since. If the interval were
    // 3, with nextRepeat_ at 100 and now at 107, due would be 3 (100, 103, 106) and the next
    // repeat 109.
    const std::uint64_t due = (now - nextRepeat_) / typematicIntervalUnits + 1;
    // After a long stall the type-ahead could not hold more than this anyway.
    const std::uint64_t delivered = std::min<std::uint64_t>(due, Keyboard::typeAheadLimit);
    for (std::uint64_t i = 0; i < delivered; ++i) deliver(*repeating_);
    // Moves on by due, not delivered, so repeats dropped by the cap are not made up in later
    // calls.
    nextRepeat_ += due * typematicIntervalUnits;
}

// With nothing repeating the answer is noDeadline, the largest time there is, so taking the
// minimum with another deadline leaves that one as it is.
std::uint64_t PositionKeyFeed::nextRepeat() const {
    return repeating_ ? nextRepeat_ : noDeadline;
}

void PositionKeyFeed::deliver(const Press& press) {
    const KeyboardToggles& toggles = keyboard_.toggles;
    // AltGr is the right Alt alone; with Ctrl or the left Alt it is the PC's Alt.
    const auto held = [this](KeyPosition position) { return held_[std::size_t(position)]; };
    const bool altGrHeld = held(keypos::rightAlt) && !held(keypos::leftAlt) &&
                           !held(keypos::leftCtrl) && !held(keypos::rightCtrl);
    std::optional<std::string> key;
    if (isCharacterKey(press.position))
        key = layoutKey(layoutCharOf(press.layout, toggles, altGrHeld), toggles);
    // Keys outside the layout's reach, and character keys for which layoutKey gives nothing, fall
    // back to the PC's own table.
    if (!key) key = biosKey(press.position, toggles);
    if (!key) return;
    // Ctrl-C gives the same code as Ctrl-Break but leaves the speaker alone.
    pressKey(pc_, *key);
}

void PositionKeyFeed::updateShiftStates() {
    KeyboardToggles& toggles = keyboard_.toggles;
    // Either side is enough, so letting go of one Shift while the other is down keeps the state.
    toggles.shift = held_[std::size_t(keypos::leftShift)] || held_[std::size_t(keypos::rightShift)];
    toggles.ctrl = held_[std::size_t(keypos::leftCtrl)] || held_[std::size_t(keypos::rightCtrl)];
    toggles.alt = held_[std::size_t(keypos::leftAlt)] || held_[std::size_t(keypos::rightAlt)];
}

} // namespace glyph
