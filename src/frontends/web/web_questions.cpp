// SPDX-License-Identifier: MIT
#include "frontends/web/web_questions.h"

#include <string>
#include <string_view>

#include "pc/video/screen.h"

namespace glyph {

Question questionOn(const Screen& screen) {
    // The text grid row after row, so that a question wrapped onto the next
    // row reads as one.
    std::string text;
    for (int row = 1; row <= textRows; ++row)
        for (int column = 1; column <= screen.columns(); ++column)
            text += char(screen.cell(row, column));
    const auto shows = [&text](std::string_view words) {
        return text.find(words) != std::string::npos;
    };
    // Later questions first: an earlier one's words may still stand in cells
    // that the pictures since have covered.
    if (shows("Enter your name!")) return Question::name;
    if (shows("PLAY AGAIN? Y/N")) return Question::playAgain;
    if (shows("instructions? Y/N")) return Question::instructions;
    if (shows("1. Master")) return Question::skill;
    if (shows("(C or B)?")) return Question::monitor;
    return Question::anyKey;
}

} // namespace glyph
