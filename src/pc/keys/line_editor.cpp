// SPDX-License-Identifier: MIT
// The line editor: one line read with echo, as the PC's screen editor edits it.
#include <string>
#include <string_view>
#include <vector>

#include "pc/keys/input.h"
#include "pc/pc.h"

namespace glyph {

namespace {

constexpr std::size_t maxLineLength = 255;
constexpr int tabStop = 8;
constexpr char enterChar = 13;
constexpr char backspaceChar = 8;
constexpr char tabChar = 9;
constexpr char escChar = 27;
constexpr char ctrlEChar = 5; // erases to the end of the line, like Ctrl-End
constexpr char rubOutChar = 127;

// The beep of the line editor when it refuses a key.
constexpr int beepHighHz = 1000;
constexpr int beepLowHz = 500;
constexpr float beepTicks = 1;

constexpr std::string_view breakMessage = "*Break*";
constexpr int startTextColumns = 40; // the text mode the program starts in

bool isPrintable(unsigned char c) {
    return c >= ' ' && c != rubOutChar;
}

// The screen editor for one line. The line is drawn with the ordinary character
// output, so it wraps at the row end and scrolls the text window; the editor
// keeps the screen cell of every position of the line, and of the one after
// its end, and moves those cells up when the window scrolls.
class LineEditor {
  public:
    explicit LineEditor(Pc& pc) : pc_(pc), screen_(pc.screen) {}

    std::string run(std::string_view prompt) {
        // What is typed so far, for a close that keeps it at once.
        pc_.close.typed = &line_;
        struct Unpublish {
            Pc& pc;
            ~Unpublish() { pc.close.typed = nullptr; }
        } unpublish{pc_};
        for (char c : prompt) screen_.putChar(static_cast<unsigned char>(c));
        cells_.push_back({screen_.cursorRow(), screen_.cursorColumn()});
        for (;;) {
            const std::string key = nextKey();
            if (key == charKey(enterChar)) {
                finish();
                return line_;
            }
            if (key == charKey(ctrlBreakChar)) breakOut();
            handle(key);
        }
    }

  private:
    struct Cell {
        int row;
        int column;
    };

    bool onScreen(Cell cell) const {
        return cell.row >= 1 && cell.row <= textRows && cell.column >= 1 &&
               cell.column <= screen_.columns();
    }

    // Shows the cursor mark while the editor waits for a key.
    std::string nextKey() {
        const bool shown = locate(cursor_);
        if (shown) screen_.xorCursorMark(insert_);
        std::string key = readKey(pc_, KeySource::Op::line);
        if (shown) screen_.xorCursorMark(insert_);
        return key;
    }

    bool locate(std::size_t index) {
        const Cell cell = cells_[index];
        return onScreen(cell) && screen_.locate(cell.row, cell.column);
    }

    // Draws one character at a position of the line.
    void put(std::size_t index, unsigned char c) {
        if (index >= cells_.size()) return;
        const Cell at = cells_[index];
        Cell after{at.row, at.column + 1};
        if (after.column > screen_.columns()) after = {at.row + 1, 1};
        // A part of the line scrolled off the top cannot be drawn again.
        if (locate(index)) {
            const bool scrolls = at.row >= scrollRows && at.column == screen_.columns();
            screen_.putChar(c);
            if (scrolls) {
                for (Cell& cell : cells_)
                    if (cell.row <= scrollRows) --cell.row;
            }
            after = {screen_.cursorRow(), screen_.cursorColumn()};
        }
        if (index + 1 == cells_.size()) cells_.push_back(after);
    }

    // Redraws the line from `index` on, then blanks the cells it no longer covers.
    void redrawFrom(std::size_t index, std::size_t blanks) {
        for (std::size_t i = index; i < line_.size(); ++i)
            put(i, static_cast<unsigned char>(line_[i]));
        for (std::size_t i = 0; i < blanks; ++i) put(line_.size() + i, ' ');
    }

    void beep() {
        playTone(pc_, beepHighHz, beepTicks);
        playTone(pc_, beepLowHz, beepTicks);
    }

    // A typed character; false (with the beep) when the line is full.
    bool type(unsigned char c) {
        if (insert_ && cursor_ < line_.size()) {
            // A full line makes room by losing its last character.
            if (line_.size() >= maxLineLength) line_.pop_back();
            line_.insert(cursor_, 1, char(c));
            redrawFrom(cursor_, 0);
        } else {
            if (cursor_ == line_.size()) {
                if (line_.size() >= maxLineLength) {
                    beep();
                    return false;
                }
                line_.push_back(char(c));
            } else {
                line_[cursor_] = char(c);
            }
            put(cursor_, c);
        }
        ++cursor_;
        return true;
    }

    void tab() {
        do {
            if (!type(' ')) return;
        } while (cells_[cursor_].column % tabStop != 0);
    }

    void eraseTo(std::size_t length) {
        const std::size_t blanks = line_.size() - length;
        line_.resize(length);
        redrawFrom(length, blanks);
    }

    void handle(const std::string& key) {
        const auto first = static_cast<unsigned char>(key[0]);
        if (first == 0 && key.size() >= 2) {
            handleExtended(static_cast<unsigned char>(key[1]));
            return;
        }
        switch (first) {
        case backspaceChar:
            if (cursor_ > 0) {
                --cursor_;
                line_.erase(cursor_, 1);
                redrawFrom(cursor_, 1);
            }
            return;
        case tabChar:
            tab();
            return;
        case escChar:
            cursor_ = 0;
            eraseTo(0);
            insert_ = false;
            return;
        case ctrlEChar:
            eraseTo(cursor_);
            insert_ = false;
            return;
        default:
            // Other control characters (Ctrl-B, Ctrl-F, Ctrl-J, Ctrl-K, Ctrl-L
            // among them) and a lone 0 are refused.
            if (isPrintable(first))
                type(first);
            else
                beep();
        }
    }

    void handleExtended(unsigned char scanCode) {
        switch (scanCode) {
        case scan::del:
            if (cursor_ < line_.size()) {
                line_.erase(cursor_, 1);
                redrawFrom(cursor_, 1);
            }
            return;
        case scan::left:
            if (cursor_ > 0) --cursor_;
            insert_ = false;
            return;
        case scan::right:
            if (cursor_ < line_.size()) ++cursor_;
            insert_ = false;
            return;
        case scan::end:
            cursor_ = line_.size();
            insert_ = false;
            return;
        case scan::ctrlEnd:
            eraseTo(cursor_);
            insert_ = false;
            return;
        case scan::insert:
            insert_ = !insert_;
            return;
        default:
            // Home, Ctrl-Home, up, down, Ctrl-left, Ctrl-right, function keys...
            beep();
        }
    }

    // Enter: the cursor goes to column 1 of the row after the line (a line that
    // ends at the row end has already put it there).
    void finish() {
        locate(line_.size());
        if (screen_.cursorColumn() != 1 || line_.empty()) screen_.newLine();
    }

    [[noreturn]] void breakOut() {
        locate(cursor_);
        screen_.newLine();
        for (char c : breakMessage) screen_.putChar(static_cast<unsigned char>(c));
        pc_.sound.stopAll();
        screen_.setTextMode(startTextColumns);
        throw ProgramExit{breakExitStatus};
    }

    Pc& pc_;
    Screen& screen_;
    std::string line_;
    std::size_t cursor_ = 0;
    bool insert_ = false; // the editor starts in overwrite mode
    std::vector<Cell> cells_;
};

} // namespace

std::string readLine(Pc& pc, std::string_view prompt) {
    return LineEditor(pc).run(prompt);
}

} // namespace glyph
