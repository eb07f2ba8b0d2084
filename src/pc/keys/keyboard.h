// SPDX-License-Identifier: MIT
// The PC keyboard as the BIOS delivers it: a type-ahead buffer of key codes
// (a character, or 0 and a scan code for keys without one) and the toggle
// state. The game-side reads (waitKey, pollKey, readLine) are in pc/keys/input.h.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace glyph {

// Scan codes of keys without a character, as the BIOS reports them.
namespace scan {
constexpr unsigned char f1 = 59; // F1-F10 are 59-68
constexpr unsigned char home = 71;
constexpr unsigned char up = 72;
constexpr unsigned char pageUp = 73;
constexpr unsigned char left = 75;
constexpr unsigned char right = 77;
constexpr unsigned char end = 79;
constexpr unsigned char down = 80;
constexpr unsigned char pageDown = 81;
constexpr unsigned char insert = 82;
constexpr unsigned char del = 83;
constexpr unsigned char ctrlLeft = 115;
constexpr unsigned char ctrlRight = 116;
constexpr unsigned char ctrlEnd = 117;
constexpr unsigned char ctrlHome = 119;
} // namespace scan

constexpr char ctrlBreakChar = 3; // Ctrl-C and Ctrl-Break both deliver 3
// The exit status of a program ended by Ctrl-Break in the line editor: the one
// a shell reports for a program stopped by Ctrl-C.
constexpr int breakExitStatus = 130;

// A key as delivered: one character, or "\0" followed by the scan code.
inline std::string extendedKey(unsigned char scanCode) {
    return std::string{'\0', char(scanCode)};
}
inline std::string charKey(char c) {
    return std::string(1, c);
}

struct KeyboardToggles {
    bool capsLock = false;
    bool numLock = false;
    bool scrollLock = false;
    bool insert = false;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

class Keyboard {
  public:
    static constexpr std::size_t typeAheadLimit = 15; // further presses are lost

    // Front-end side: a key press. False when the buffer was full and the key lost.
    bool press(const std::string& key);

    bool hasKey() const { return !buffer_.empty(); }
    std::size_t waiting() const { return buffer_.size(); }
    std::string take(); // oldest key, or empty text
    void discardTypeAhead() { buffer_.clear(); }

    // The locks and the Shift, Ctrl and Alt states, as the program sets them.
    void setKeyboardToggles(const KeyboardToggles& state) { toggles = state; }
    KeyboardToggles toggles;

  private:
    std::deque<std::string> buffer_;
};

// Names of keys as the key scripts and the trace write them: "LEFT", "F1",
// "CTRL-C", "ENTER", "SPACE"..., or the character itself for printable ones.
std::string keyName(const std::string& key);
// The key for a name of that list; empty text for an unknown name.
std::string keyFromName(const std::string& name);

} // namespace glyph
